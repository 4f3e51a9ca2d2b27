// The parse of a request address into scheme, host, port, path and credentials. Nothing is
// decoded or resolved: the parts are taken as they stand in the text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine::http {

inline constexpr std::int32_t kDefaultPort = 80;
inline constexpr std::string_view kDefaultScheme = "http";

struct AddressParts {
    std::string scheme;
    std::string host;
    std::int32_t port = kDefaultPort;
    std::string path;  // begins with "/" (or "?" for a query without a path); query kept
    std::string user;
    std::string password;
};

// Parses `text` starting from `startScheme` and `startPort` (a redirect keeps the current
// ones). Empty parts are left empty: filling them in from the current address is the caller's.
AddressParts ParseAddress(std::string_view text, std::string_view startScheme = kDefaultScheme,
                          std::int32_t startPort = kDefaultPort);

}  // namespace engine::http
