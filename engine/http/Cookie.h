// Set-Cookie header values, reported to the owner and never stored or sent back.
#pragma once

#include <string>
#include <string_view>

namespace engine::http {

struct Cookie {
    std::string name;
    std::string value;
    std::string expires;
    std::string domain;
    std::string path;
    bool secure = false;
};

Cookie ParseSetCookie(std::string_view text);

}  // namespace engine::http
