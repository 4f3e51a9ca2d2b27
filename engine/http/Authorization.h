// Authorization header values: Basic credentials, and Digest answers to a server's challenge.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine::http {

struct DigestChallenge {
    std::string realm;
    std::string qop;
    std::string algorithm = "md5";
    std::string nonce;
    std::string opaque;
    std::string cnonce;
    std::uint32_t nonceCount = 0;

    void Clear() { *this = DigestChallenge(); }
};

// "Basic " and the Base64 of user ":" password; empty when both are empty.
std::string BasicCredentials(std::string_view user, std::string_view password);

// Reads a WWW-Authenticate value. Returns false, leaving `challenge` as it was, when the scheme
// is not Digest. `cnonceSeed` varies between clients and calls (tick count plus an instance
// value) and becomes the client nonce when the server asks for a qop.
bool ParseDigestChallenge(std::string_view value, std::uint32_t cnonceSeed,
                          DigestChallenge& challenge);

// Eight lowercase hexadecimal digits: the seed's four bytes, least significant first.
std::string MakeCnonce(std::uint32_t seed);

struct DigestRequest {
    std::string_view user;
    std::string_view password;
    std::string_view verb;        // of the request being repeated
    std::string_view path;        // never the absolute form sent to a proxy
    std::string_view uploadBody;  // hashed for qop auth-int
};

inline constexpr std::string_view kDigestQopErrorText =
    "Digest authentication error: unknown qop value.";

// Builds the Digest Authorization value into `value` (left empty without a nonce or user).
// Each answer with a qop advances the challenge's nonce count. Returns 0, or kHttpFailed
// for a qop other than "auth" and "auth-int".
int BuildDigestAuthorization(DigestChallenge& challenge, const DigestRequest& request,
                             std::string& value);

}  // namespace engine::http
