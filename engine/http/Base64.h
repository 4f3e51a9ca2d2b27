// Base64 with the standard alphabet and "=" padding, no line breaks (for Basic credentials).
#pragma once

#include <string>
#include <string_view>

namespace engine::http {

std::string Base64Encode(std::string_view bytes);

}  // namespace engine::http
