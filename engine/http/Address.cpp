#include "engine/http/Address.h"

#include "engine/http/HttpText.h"

namespace engine::http {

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

    // A ':' that comes before an '@' separates user and password; the port's ':' is the next one.
    auto portColon = authority.find(':');
    if (portColon != std::string_view::npos &&
        authority.find('@', portColon) != std::string_view::npos) {
        portColon = authority.find(':', portColon + 1);
    }
    if (portColon != std::string_view::npos) {
        parts.port = ParseDecimal(authority.substr(portColon + 1));
        authority = authority.substr(0, portColon);
    }

    const auto at = authority.find('@');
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
    parts.host = std::string(authority);
    if (parts.path.empty()) parts.path.push_back('/');
    return parts;
}

}  // namespace engine::http
