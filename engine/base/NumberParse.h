// Numbers read from outside (a Content-Length, a chunk size, a port, a setting, an index in a
// path, a character reference) may carry any number of digits. Every reader here accumulates
// with a bound, so twenty digits give a large number rather than undefined behaviour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

namespace engine {

// Reads the decimal digits at the start of `text`, up to the first other byte, into `value`. A
// number above `limit` reads as `limit`. Returns how many digits there were (0 when `text` does
// not start with one; `value` is then 0).
constexpr std::size_t ScanDecimal(std::string_view text, std::uint64_t limit,
                                  std::uint64_t& value) {
    value = 0;
    std::size_t n = 0;
    for (; n < text.size() && text[n] >= '0' && text[n] <= '9'; ++n) {
        const auto digit = static_cast<std::uint64_t>(text[n] - '0');
        value = digit > limit || value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    return n;
}

namespace number_parse_detail {

constexpr std::uint64_t kPastInt32 = std::uint64_t{std::numeric_limits<std::int32_t>::max()} + 1;

constexpr std::int32_t ToInt32(bool negative, std::uint64_t magnitude) {
    // `magnitude` is at most kPastInt32, which is exactly the most negative value's size.
    if (negative) return static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude));
    return magnitude >= kPastInt32 ? std::numeric_limits<std::int32_t>::max()
                                   : static_cast<std::int32_t>(magnitude);
}

constexpr int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace number_parse_detail

// An optional "-", then digits up to the first other byte; no digits give 0. Values beyond the
// 32-bit range stay at its end instead of wrapping.
constexpr std::int32_t ParseDecimal(std::string_view text) {
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    std::uint64_t value = 0;
    ScanDecimal(text, number_parse_detail::kPastInt32, value);
    return number_parse_detail::ToInt32(negative, value);
}

// The same for hexadecimal digits in either case (chunk sizes); whatever follows the digits,
// such as a chunk extension, is ignored.
constexpr std::int32_t ParseHex(std::string_view text) {
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    std::uint64_t value = 0;
    for (char c : text) {
        const int digit = number_parse_detail::HexDigit(c);
        if (digit < 0) break;
        value = value * 16 + static_cast<std::uint64_t>(digit);
        if (value > number_parse_detail::kPastInt32) value = number_parse_detail::kPastInt32;
    }
    return number_parse_detail::ToInt32(negative, value);
}

}  // namespace engine
