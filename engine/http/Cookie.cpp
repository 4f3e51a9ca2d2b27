#include "engine/http/Cookie.h"

#include "engine/http/HttpText.h"

namespace engine::http {
namespace {

void SkipBlanks(std::string_view& text) {
    while (!text.empty() && (text[0] == ' ' || text[0] == '\t')) text.remove_prefix(1);
}

// Takes text up to (not including) the first of `stops`, and the stop byte after it.
std::string_view TakeUntil(std::string_view& text, std::string_view stops, char* stop = nullptr) {
    const auto end = text.find_first_of(stops);
    const std::string_view taken = text.substr(0, end);
    if (stop) *stop = end == std::string_view::npos ? '\0' : text[end];
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    return taken;
}

}  // namespace

Cookie ParseSetCookie(std::string_view text) {
    Cookie cookie;
    char stop = '\0';
    cookie.name = std::string(TakeUntil(text, "=;", &stop));
    if (stop == '=') cookie.value = std::string(TakeUntil(text, ";"));
    SkipBlanks(text);
    while (!text.empty()) {
        // An attribute without "=" (Secure, HttpOnly) ends at its ";".
        const std::string_view name = TakeUntil(text, "=;", &stop);
        std::string_view value;
        if (stop == '=') value = TakeUntil(text, ";");
        if (EqualsNoCase(name, "expires")) {
            cookie.expires = std::string(value);
        } else if (EqualsNoCase(name, "domain")) {
            cookie.domain = std::string(value);
        } else if (EqualsNoCase(name, "path")) {
            cookie.path = std::string(value);
        } else if (EqualsNoCase(name, "secure")) {
            cookie.secure = true;
        }
        SkipBlanks(text);
    }
    return cookie;
}

}  // namespace engine::http
