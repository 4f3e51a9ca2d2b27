#include "engine/net/Config.h"

#include <cstdio>
#include <limits>

namespace engine {

namespace {

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

}  // namespace

ConfigRequest ParseConfigRequest(std::string_view text) {
    ConfigRequest request;
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) {
        request.name.assign(text);
        request.read = true;
    } else {
        request.name.assign(text.substr(0, eq));
        request.value.assign(text.substr(eq + 1));
        request.read = false;
    }
    return request;
}

bool ConfigNameIs(const ConfigRequest& request, std::string_view name) {
    return EqualsIgnoringAsciiCase(request.name, name);
}

bool ConfigTruthValue(std::string_view text) {
    return EqualsIgnoringAsciiCase(text, "true") || EqualsIgnoringAsciiCase(text, "yes") ||
           text == "1";
}

std::int32_t ConfigIntegerValue(std::string_view text) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) i = 1;
    // Accumulate in 64 bits and stop growing past the 32-bit range, so that twenty digits
    // saturate instead of overflowing.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > kLimit) value = kLimit;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(value);
}

std::string ConfigTruthText(bool value) {
    return value ? "True" : "False";
}

std::string ConfigIntegerText(std::int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    return text;
}

}  // namespace engine
