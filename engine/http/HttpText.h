// Small text helpers shared by the HTTP client's parsers. Names in the protocol compare without
// regard to ASCII case; numbers are read with an overflow check, since a server or an address
// may carry any number of digits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine::http {

inline char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

inline bool ContainsNoCase(std::string_view text, std::string_view part) {
    if (part.size() > text.size()) return false;
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
        if (EqualsNoCase(text.substr(i, part.size()), part)) return true;
    }
    return false;
}

// An optional "-", then digits up to the first other byte; no digits give 0. Values beyond the
// 32-bit range stay at its end instead of wrapping.
inline std::int32_t ParseDecimal(std::string_view text) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) i = 1;
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT32_MAX) value = std::int64_t(INT32_MAX) + 1;
    }
    if (negative) return value > INT32_MAX ? INT32_MIN : std::int32_t(-value);
    return value > INT32_MAX ? INT32_MAX : std::int32_t(value);
}

// The same for hexadecimal digits (chunk sizes); a chunk extension after the digits is ignored.
inline std::int32_t ParseHex(std::string_view text) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) i = 1;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = AsciiLower(text[i]);
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else {
            break;
        }
        value = value * 16 + digit;
        if (value > INT32_MAX) value = std::int64_t(INT32_MAX) + 1;
    }
    if (negative) return value > INT32_MAX ? INT32_MIN : std::int32_t(-value);
    return value > INT32_MAX ? INT32_MAX : std::int32_t(value);
}

}  // namespace engine::http
