#include "engine/feed/feed_names.h"

#include <cstdint>

namespace engine {
namespace {

enum : uint8_t { kStart = 1, kFollow = 2 };

struct NameTable {
    uint8_t bits[256] = {};
    constexpr NameTable() {
        for (int c = 0; c < 256; ++c) {
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
            const bool other = (c >= '0' && c <= '9') || c == '.' || c == '-';
            bits[c] = static_cast<uint8_t>((letter ? kStart | kFollow : 0) | (other ? kFollow : 0));
        }
    }
};

constexpr NameTable kNames;

bool Has(char c, uint8_t bit) {
    return (kNames.bits[static_cast<uint8_t>(c)] & bit) != 0;
}

// The parser reads every attribute whose name begins with "xmlns" as a namespace declaration
// ("xmlnsx" declares the prefix x), so no such attribute reads back as one.
bool DeclaresNamespace(std::string_view name) {
    return name.starts_with("xmlns");
}

}  // namespace

bool IsNCName(std::string_view name) {
    if (name.empty() || !Has(name[0], kStart)) return false;
    for (char c : name.substr(1))
        if (!Has(c, kFollow)) return false;
    return true;
}

bool IsQName(std::string_view name) {
    const size_t colon = name.find(':');
    if (colon == std::string_view::npos) return IsNCName(name);
    return IsNCName(name.substr(0, colon)) && IsNCName(name.substr(colon + 1));
}

std::string_view PrefixProblem(std::string_view prefix) {
    if (!IsNCName(prefix)) return "a prefix is an XML name without a colon";
    if (prefix == "xmlns") return "the prefix xmlns is reserved";
    return {};
}

std::string_view ElementNameProblem(std::string_view name) {
    if (!IsQName(name)) return "is not an XML element name";
    if (name.starts_with("xmlns:")) return "uses the reserved prefix xmlns";
    return {};
}

std::string_view AttributeNameProblem(std::string_view name) {
    if (!IsQName(name)) return "is not an XML attribute name";
    if (DeclaresNamespace(name)) return "is reserved for namespace declarations";
    return {};
}

void AppendQuoted(std::string& out, std::string_view name) {
    out.push_back('"');
    out.append(name);
    out.push_back('"');
}

}  // namespace engine
