// Names in protocols, settings and scripts compare without regard to ASCII case; bytes outside
// A to Z (and a to z) are compared as they stand, so no code page or locale takes part.
#pragma once

#include <cstddef>
#include <string_view>

namespace engine {

constexpr char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

// Whether `part` occurs anywhere in `text`; an empty part occurs in every text.
constexpr bool ContainsNoCase(std::string_view text, std::string_view part) {
    if (part.size() > text.size()) return false;
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
        if (EqualsNoCase(text.substr(i, part.size()), part)) return true;
    }
    return false;
}

}  // namespace engine
