#include "engine/http/Address.h"

#include "engine/http/HttpText.h"

namespace engine::http {
namespace {

// The digits after the port's ":", up to the first other byte. A sign or a number past 65535
// names no port a connection can use (a negative one would wrap to a high port): such a port
// reads as 0, as an empty one does, and the caller's current port stands in for it.
std::int32_t ParsePort(std::string_view text) {
    if (text.starts_with('-')) return 0;
    const std::int32_t port = ParseDecimal(text);
    return port <= 65535 ? port : 0;
}

}  // namespace

AddressParts ParseAddress(std::string_view text, std::string_view startScheme,
                          std::int32_t startPort) {
    AddressParts parts;
    parts.scheme = std::string(startScheme);
    parts.port = startPort;
    std::string_view rest = text;

    if (!text.starts_with('/')) {
        const auto colon = text.find(':');
        if (colon != std::string_view::npos) {
            parts.scheme = std::string(text.substr(0, colon));
            rest = text.substr(colon + 1);
            if (EqualsNoCase(parts.scheme, "http")) {
                parts.port = 80;
            } else if (EqualsNoCase(parts.scheme, "https")) {
                parts.port = 443;
            }
        }
    }

    if (!rest.starts_with("//")) {
        if (!rest.starts_with('/')) parts.path.push_back('/');
        parts.path.append(rest);
        return parts;
    }

    rest.remove_prefix(2);
    std::string_view authority = rest;
    auto end = rest.find('/');
    if (end == std::string_view::npos) end = rest.find('?');
    if (end != std::string_view::npos) {
        parts.path = std::string(rest.substr(end));
        authority = rest.substr(0, end);
    }

    // The user information ends at the last "@": a password may hold ":" (the first ":"
    // separates it from the user) and even "@", while a host never holds "@".
    const auto at = authority.rfind('@');
    if (at != std::string_view::npos) {
        std::string_view userInfo = authority.substr(0, at);
        authority = authority.substr(at + 1);
        const auto colon = userInfo.find(':');
        if (colon != std::string_view::npos) {
            parts.password = std::string(userInfo.substr(colon + 1));
            userInfo = userInfo.substr(0, colon);
        }
        parts.user = std::string(userInfo);
    }

    // The port's ":" is the first one of the host part, past the brackets of an IPv6 literal
    // (a "[" that no "]" closes is no literal).
    size_t bracket = authority.starts_with('[') ? authority.find(']') : 0;
    if (bracket == std::string_view::npos) bracket = 0;
    const auto portColon = authority.find(':', bracket);
    if (portColon != std::string_view::npos) {
        parts.port = ParsePort(authority.substr(portColon + 1));
        authority = authority.substr(0, portColon);
    }
    parts.host = std::string(authority);
    if (parts.path.empty()) parts.path.push_back('/');
    return parts;
}

}  // namespace engine::http
