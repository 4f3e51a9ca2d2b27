// The XML parser's texts for its result codes (the codes are with all the others).
#pragma once

#include "engine/base/ResultCodes.h"

namespace engine {

// Entries of the attribute table, the element stack and the namespace table.
inline constexpr int kXmlTableLimit = 128;

// The parser's text for a code: 200 to 210 have their own, anything else is
// "xmlpimpl: unknown error". Never null.
const char* XmlErrorText(int code);

// Texts of the attribute access codes 101, 102 and 107.
const char* XmlAttributeErrorText(int code);

}  // namespace engine
