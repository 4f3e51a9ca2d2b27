// MD5 against RFC 1321's test suite, and the Basic and Digest header values built from it
// (Base64 itself is tested with the shared base).
#include <gtest/gtest.h>

#include <string>

#include "engine/base/ResultCodes.h"
#include "engine/http/Authorization.h"
#include "engine/http/Md5.h"

namespace engine::http {
namespace {

struct HashCase {
    const char* input;
    const char* digest;
};

TEST(Md5, MatchesTheReferenceSuite) {
    const HashCase cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) EXPECT_EQ(Md5Hex(c.input), c.digest) << '"' << c.input << '"';
}

TEST(Md5, PiecesGiveTheSameDigestAsTheWhole) {
    // Lengths around the 56- and 64-byte padding boundaries, fed in uneven pieces.
    for (std::size_t length : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 1000u}) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i) text += char('a' + i % 26);
        for (std::size_t step : {1u, 7u, 64u}) {
            Md5 md5;
            for (std::size_t i = 0; i < text.size(); i += step) md5.Update(text.substr(i, step));
            const auto digest = md5.Final();
            std::string hex;
            for (auto b : digest) {
                static const char* kHex = "0123456789abcdef";
                hex += kHex[b >> 4];
                hex += kHex[b & 15];
            }
            EXPECT_EQ(hex, Md5Hex(text)) << length << " in steps of " << step;
        }
    }
}

TEST(BasicCredentials, EncodesUserColonPassword) {
    EXPECT_EQ(BasicCredentials("Aladdin", "open sesame"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    EXPECT_EQ(BasicCredentials("proxy", ""), "Basic cHJveHk6");
    EXPECT_EQ(BasicCredentials("", ""), "");
}

TEST(DigestChallenge, ReadsQuotedAndBareParameters) {
    DigestChallenge c;
    ASSERT_TRUE(ParseDigestChallenge(
        "Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\",\tnonce=\"dcd98b\","
        " opaque=\"5ccc069c\", algorithm=MD5-sess, stale=false",
        0x04030201u, c));
    EXPECT_EQ(c.realm, "testrealm@host.com");
    EXPECT_EQ(c.qop, "auth-int");  // of both offers, the stronger
    EXPECT_EQ(c.nonce, "dcd98b");
    EXPECT_EQ(c.opaque, "5ccc069c");
    EXPECT_EQ(c.algorithm, "MD5-sess");
    EXPECT_EQ(c.cnonce, "01020304");  // least significant byte first
    EXPECT_EQ(c.nonceCount, 0u);
}

TEST(DigestChallenge, OtherSchemesLeaveTheStateAlone) {
    DigestChallenge c;
    c.nonce = "kept";
    EXPECT_FALSE(ParseDigestChallenge("Basic realm=\"x\"", 1, c));
    EXPECT_EQ(c.nonce, "kept");
    ASSERT_TRUE(ParseDigestChallenge("DIGEST realm=\"r\", nonce=\"n\"", 1, c));
    EXPECT_EQ(c.algorithm, "md5");  // absent: the cleared value
    EXPECT_EQ(c.qop, "");
    EXPECT_EQ(c.cnonce, "");  // no qop, no client nonce
}

TEST(DigestChallenge, UnterminatedQuoteAndMissingEqualsEndTheParse) {
    DigestChallenge c;
    ASSERT_TRUE(ParseDigestChallenge("Digest nonce=\"abc", 1, c));
    EXPECT_EQ(c.nonce, "abc");
    ASSERT_TRUE(ParseDigestChallenge("Digest realm", 1, c));
    EXPECT_EQ(c.realm, "");
    ASSERT_TRUE(ParseDigestChallenge("Digest", 1, c));
}

// The worked example of the Digest scheme's own definition (qop auth, MD5).
TEST(DigestAuthorization, AnswersTheReferenceChallenge) {
    DigestChallenge c;
    ASSERT_TRUE(ParseDigestChallenge(
        "Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
        "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"",
        0, c));
    c.qop = "auth";
    c.cnonce = "0a4f113b";
    std::string value;
    ASSERT_EQ(BuildDigestAuthorization(
                  c, {"Mufasa", "Circle Of Life", "GET", "/dir/index.html", ""}, value),
              0);
    EXPECT_EQ(value,
              "Digest username=\"Mufasa\", realm=\"testrealm@host.com\", "
              "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", uri=\"/dir/index.html\", "
              "algorithm=\"md5\", qop=\"auth\", nc=\"00000001\", cnonce=\"0a4f113b\", "
              "response=\"6629fae49393a05397450978507c4ef1\", "
              "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"");
    // Every answer counts.
    ASSERT_EQ(BuildDigestAuthorization(
                  c, {"Mufasa", "Circle Of Life", "GET", "/dir/index.html", ""}, value),
              0);
    EXPECT_NE(value.find("nc=\"00000002\""), std::string::npos);
}

TEST(DigestAuthorization, VariantsOfTheResponse) {
    const std::string ha1 = Md5Hex("u:r:p");
    struct Case {
        const char* name;
        const char* qop;
        const char* algorithm;
        std::string expected;
    } cases[] = {
        {"no qop", "", "md5", Md5Hex(ha1 + ":n:" + Md5Hex("GET:/a"))},
        {"auth-int hashes the upload", "auth-int", "MD5",
         Md5Hex(ha1 + ":n:00000001:c:auth-int:" + Md5Hex("PUT:/a:" + Md5Hex("body")))},
        {"MD5-sess", "auth", "md5-SESS",
         Md5Hex(Md5Hex(ha1 + ":n:c") + ":n:00000001:c:auth:" + Md5Hex("PUT:/a"))},
        {"unknown algorithm: empty A1", "", "SHA-256",
         Md5Hex(Md5Hex("") + ":n:" + Md5Hex("GET:/a"))},
    };
    for (auto& test : cases) {
        DigestChallenge c;
        c.realm = "r";
        c.nonce = "n";
        c.qop = test.qop;
        c.algorithm = test.algorithm;
        c.cnonce = "c";
        const bool put = std::string(test.qop) != "";
        std::string value;
        ASSERT_EQ(BuildDigestAuthorization(c, {"u", "p", put ? "PUT" : "GET", "/a", "body"}, value),
                  0);
        EXPECT_NE(value.find("response=\"" + test.expected + "\""), std::string::npos)
            << test.name << ": " << value;
        EXPECT_EQ(value.find("opaque="), std::string::npos) << test.name;
    }
}

TEST(DigestAuthorization, NothingWithoutNonceOrUserAndUnknownQopFails) {
    DigestChallenge c;
    std::string value = "old";
    EXPECT_EQ(BuildDigestAuthorization(c, {"u", "p", "GET", "/", ""}, value), 0);
    EXPECT_EQ(value, "");
    c.nonce = "n";
    EXPECT_EQ(BuildDigestAuthorization(c, {"", "p", "GET", "/", ""}, value), 0);
    EXPECT_EQ(value, "");
    c.qop = "auth-conf";
    EXPECT_EQ(BuildDigestAuthorization(c, {"u", "p", "GET", "/", ""}, value), kHttpFailed);
    EXPECT_EQ(c.nonceCount, 0u);
}

}  // namespace
}  // namespace engine::http
