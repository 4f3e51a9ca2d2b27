// Base64 with the standard alphabet and "=" padding, no line breaks (Basic credentials for a
// server and for a proxy).
#pragma once

#include <string>
#include <string_view>

namespace engine {

std::string Base64Encode(std::string_view bytes);

}  // namespace engine
