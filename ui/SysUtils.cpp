#include "ui/SysUtils.h"

namespace ui {

std::optional<int32_t> StrToInt32(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    // Accumulate towards the sign so that the most negative value fits as well.
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > int64_t{INT32_MAX} + (negative ? 1 : 0)) return std::nullopt;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

HMODULE OwnModule() {
    static const char anchor = 0;
#ifdef _WIN32
    HMODULE module = nullptr;
    GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        &anchor, &module);
    return module;
#else
    return QwinModuleFromAddress(&anchor);
#endif
}

}  // namespace ui
