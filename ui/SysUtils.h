// Text conversions the forms and the actions share.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/win32.h"

namespace ui {

// Decimal text with an optional sign that fits 32 bits; nothing else (no blanks, no hex, no
// empty text) is a number.
std::optional<int32_t> StrToInt32(std::string_view text);

// The module (the plug-in, or a test program) that this code was linked into: the one whose
// resources and window classes are ours.
HMODULE OwnModule();

}  // namespace ui
