// The parse of request addresses and of Set-Cookie values.
#include <gtest/gtest.h>

#include "engine/http/Address.h"
#include "engine/http/Cookie.h"

namespace engine::http {
namespace {

struct AddressCase {
    const char* text;
    const char* scheme;
    const char* host;
    int port;
    const char* path;
    const char* user;
    const char* password;
};

TEST(ParseAddress, SplitsEveryPart) {
    const AddressCase cases[] = {
        {"http://example.test/feed.xml", "http", "example.test", 80, "/feed.xml", "", ""},
        {"HTTP://h", "HTTP", "h", 80, "/", "", ""},
        {"https://h/x", "https", "h", 443, "/x", "", ""},
        {"http://bob:secret@h:8080/p?q=1", "http", "h", 8080, "/p?q=1", "bob", "secret"},
        {"http://bob@h:81/", "http", "h", 81, "/", "bob", ""},
        {"http://h?x=1", "http", "h", 80, "?x=1", "", ""},
        {"http://h/a#frag?b", "http", "h", 80, "/a#frag?b", "", ""},
        // A port no connection can use reads as none given.
        {"http://h:-5/", "http", "h", 0, "/", "", ""},
        {"http://h:-1", "http", "h", 0, "/", "", ""},
        {"http://h:65535/", "http", "h", 65535, "/", "", ""},
        {"http://h:65536/", "http", "h", 0, "/", "", ""},
        {"http://h:99999999999999999999/", "http", "h", 0, "/", "", ""},
        // The user information ends at the last "@"; its first ":" ends the user.
        {"http://user:pa:ss@h/x", "http", "h", 80, "/x", "user", "pa:ss"},
        {"http://user:pa:ss@h:8080/x", "http", "h", 8080, "/x", "user", "pa:ss"},
        {"http://us:p@ss@h:81/", "http", "h", 81, "/", "us", "p@ss"},
        {"http://:secret@h/", "http", "h", 80, "/", "", "secret"},
        {"http://[::1]:8080/x", "http", "[::1]", 8080, "/x", "", ""},
        {"http://[h:81/x", "http", "[h", 81, "/x", "", ""},
        {"http://h:/", "http", "h", 0, "/", "", ""},
        {"/only/path", "http", "", 80, "/only/path", "", ""},
        {"host.test/feed", "http", "", 80, "/host.test/feed", "", ""},
        {"ftp://h/x", "ftp", "h", 80, "/x", "", ""},
        {"mailto:someone", "mailto", "", 80, "/someone", "", ""},
        {"http:/rel", "http", "", 80, "/rel", "", ""},
        {"//h/x", "http", "h", 80, "/x", "", ""},
    };
    for (const auto& c : cases) {
        const AddressParts p = ParseAddress(c.text);
        EXPECT_EQ(p.scheme, c.scheme) << c.text;
        EXPECT_EQ(p.host, c.host) << c.text;
        EXPECT_EQ(p.port, c.port) << c.text;
        EXPECT_EQ(p.path, c.path) << c.text;
        EXPECT_EQ(p.user, c.user) << c.text;
        EXPECT_EQ(p.password, c.password) << c.text;
    }
}

TEST(ParseAddress, StartsFromTheGivenSchemeAndPort) {
    AddressParts p = ParseAddress("next.html", "https", 8443);
    EXPECT_EQ(p.scheme, "https");
    EXPECT_EQ(p.port, 8443);
    EXPECT_EQ(p.path, "/next.html");
    p = ParseAddress("//other/x", "https", 8443);  // another host, the same scheme
    EXPECT_EQ(p.scheme, "https");
    EXPECT_EQ(p.host, "other");
    EXPECT_EQ(p.path, "/x");
    p = ParseAddress("gopher://g/", "https", 8443);
    EXPECT_EQ(p.port, 8443);  // an unknown scheme keeps the port it started with
}

TEST(ParseSetCookie, ReadsNameValueAndAttributes) {
    Cookie c = ParseSetCookie(
        "id=a3fWa; Expires=Wed, 21 Oct 2015 07:28:00 GMT; Domain=.example.test; path=/docs; "
        "Secure; HttpOnly");
    EXPECT_EQ(c.name, "id");
    EXPECT_EQ(c.value, "a3fWa");
    EXPECT_EQ(c.expires, "Wed, 21 Oct 2015 07:28:00 GMT");
    EXPECT_EQ(c.domain, ".example.test");
    EXPECT_EQ(c.path, "/docs");
    EXPECT_TRUE(c.secure);

    c = ParseSetCookie("k=v=w");
    EXPECT_EQ(c.name, "k");
    EXPECT_EQ(c.value, "v=w");
    EXPECT_FALSE(c.secure);
    EXPECT_EQ(c.path, "");

    c = ParseSetCookie("flag;secure");
    EXPECT_EQ(c.name, "flag");
    EXPECT_EQ(c.value, "");
    EXPECT_TRUE(c.secure);

    c = ParseSetCookie("");
    EXPECT_EQ(c.name, "");
}

}  // namespace
}  // namespace engine::http
