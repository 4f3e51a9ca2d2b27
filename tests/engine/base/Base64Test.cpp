// Base64 against RFC 4648's vectors, and bytes that a signed char would get wrong.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "engine/base/Base64.h"

namespace engine {
namespace {

TEST(Base64, MatchesTheReferenceVectors) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(Base64Encode(in), out) << in;
    EXPECT_EQ(Base64Encode(std::string("\xff\xfe\x00", 3)), "//4A");
}

TEST(Base64, HighBytesAndZerosInEveryPositionOfAGroup) {
    EXPECT_EQ(Base64Encode(std::string("\xff\xff\xff", 3)), "////");
    EXPECT_EQ(Base64Encode(std::string("\x00\x00\x00", 3)), "AAAA");
    EXPECT_EQ(Base64Encode(std::string("\x80", 1)), "gA==");
    EXPECT_EQ(Base64Encode(std::string("\x00\x80", 2)), "AIA=");
    EXPECT_EQ(Base64Encode("user:pa\xE9ss"), "dXNlcjpwYelzcw==");
}

}  // namespace
}  // namespace engine
