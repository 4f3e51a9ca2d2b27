// The names the writer puts into markup: element and attribute names and namespace prefixes.
// The model takes only names that a document can carry, so that what it writes reads back;
// the rules are XML's for ASCII names, which is what the engine's parser reads as a name.
#pragma once

#include <string>
#include <string_view>

namespace engine {

// A name without a colon: a letter or "_", then letters, digits, ".", "-" or "_".
bool IsNCName(std::string_view name);
// An NCName, or two joined by one colon (prefix:local).
bool IsQName(std::string_view name);

// Why `prefix` cannot be declared as a namespace prefix, or the empty text when it can.
std::string_view PrefixProblem(std::string_view prefix);
// Why `name` cannot be an element name ("is not ...", to follow the name), or the empty text
// when it can.
std::string_view ElementNameProblem(std::string_view name);
// Why `name` cannot be an attribute name, as above.
std::string_view AttributeNameProblem(std::string_view name);

// Appends `name` in quotation marks, so that a text naming it shows spaces and emptiness.
void AppendQuoted(std::string& out, std::string_view name);

}  // namespace engine
