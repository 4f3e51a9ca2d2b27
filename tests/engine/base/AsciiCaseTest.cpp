// Only A to Z fold; every other byte, including the code page's upper half and the neighbours
// of the letter ranges, compares as it stands.
#include <gtest/gtest.h>

#include <string>

#include "engine/base/AsciiCase.h"

namespace engine {
namespace {

TEST(AsciiCase, EqualsFoldsOnlyAsciiLetters) {
    struct Case {
        std::string a;
        std::string b;
        bool equal;
    };
    const Case cases[] = {
        {"Content-Length", "content-length", true},
        {"CHUNKED", "chunked", true},
        {"", "", true},
        {"abc", "abcd", false},
        {"abc", "abd", false},
        // '@' and '[' sit next to 'A' and 'Z', '`' and '{' next to 'a' and 'z'.
        {"@", "`", false},
        {"[", "{", false},
        // Bytes above 0x7F are not letters here, whatever the code page says.
        {"\xC4", "\xE4", false},
        {std::string("a\0b", 3), std::string("A\0B", 3), true},
        {std::string("a\0b", 3), std::string("a\0c", 3), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EqualsNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(EqualsNoCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
    }
}

TEST(AsciiCase, ContainsFindsThePartAnywhere) {
    EXPECT_TRUE(ContainsNoCase("auth,AUTH-INT", "auth-int"));
    EXPECT_TRUE(ContainsNoCase("xAuth", "auth"));
    EXPECT_TRUE(ContainsNoCase("anything", ""));
    EXPECT_FALSE(ContainsNoCase("aut", "auth"));
    EXPECT_FALSE(ContainsNoCase("", "a"));
}

static_assert(AsciiLower('A') == 'a' && AsciiLower('Z') == 'z' && AsciiLower('a') == 'a');
static_assert(AsciiLower('@') == '@' && AsciiLower('[') == '[' && AsciiLower('\xC0') == '\xC0');

}  // namespace
}  // namespace engine
