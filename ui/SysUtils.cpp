#include "ui/SysUtils.h"

#include "engine/base/NumberParse.h"

namespace ui {

std::optional<int32_t> StrToInt32(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::string_view digits = text.substr(i);
    if (digits.empty()) return std::nullopt;
    // Bounded two past the largest value: the most negative value fits, and one beyond it on
    // either side still shows as too large instead of wrapping.
    const uint64_t limit = uint64_t{INT32_MAX} + 2;
    uint64_t value = 0;
    if (engine::ScanDecimal(digits, limit, value) != digits.size()) return std::nullopt;
    if (value > uint64_t{INT32_MAX} + (negative ? 1 : 0)) return std::nullopt;
    return static_cast<int32_t>(negative ? -static_cast<int64_t>(value)
                                         : static_cast<int64_t>(value));
}

HMODULE OwnModule() {
    static const char anchor = 0;
    HMODULE module = nullptr;
    GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        &anchor, &module);
    return module;
}

}  // namespace ui
