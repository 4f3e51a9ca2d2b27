// Text conversions the forms and the actions share.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ui {

// Decimal text with an optional sign that fits 32 bits; nothing else (no blanks, no hex, no
// empty text) is a number.
std::optional<int32_t> StrToInt32(std::string_view text);

}  // namespace ui
