#include "fuzz/http_auth/AuthFuzzEntry.h"

#include <string>
#include <string_view>

#include "engine/base/Base64.h"
#include "engine/base/ResultCodes.h"
#include "engine/http/Authorization.h"
#include "engine/http/Cookie.h"
#include "fuzz/common/FuzzCheck.h"

namespace authfuzz {
namespace {

using fuzzcheck::Within;

[[noreturn]] void Broken(const char* what, std::string_view detail) {
    fuzzcheck::Broken("http_auth", what, detail);
}

void CheckCookie(std::string_view text) {
    const engine::http::Cookie cookie = engine::http::ParseSetCookie(text);
    for (const std::string* part :
         {&cookie.name, &cookie.value, &cookie.expires, &cookie.domain, &cookie.path}) {
        if (!Within(text, *part)) Broken("cookie part not from the text", *part);
        if (part->find(';') != std::string::npos) Broken("cookie part holds its separator", *part);
    }
    if (cookie.name.find('=') != std::string::npos) Broken("cookie name with '='", cookie.name);
}

std::string_view Take(std::string_view& text, char separator) {
    const size_t at = text.find(separator);
    const std::string_view taken = text.substr(0, at);
    text = at == std::string_view::npos ? std::string_view() : text.substr(at + 1);
    return taken;
}

bool IsLowerHex(std::string_view text) {
    return text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

void CheckDigest(std::string_view challengeText, std::string_view credentials,
                 std::string_view requestText, uint32_t seed) {
    engine::http::DigestChallenge challenge;
    challenge.realm = "before";
    if (!engine::http::ParseDigestChallenge(challengeText, seed, challenge)) {
        if (challenge.realm != "before") Broken("a refused challenge changed the old one", "");
        return;
    }
    for (const std::string* part : {&challenge.realm, &challenge.nonce, &challenge.opaque}) {
        if (!Within(challengeText, *part)) Broken("challenge part not from the text", *part);
    }
    if (!challenge.qop.empty() && (challenge.cnonce.size() != 8 || !IsLowerHex(challenge.cnonce))) {
        Broken("client nonce", challenge.cnonce);
    }

    engine::http::DigestRequest request;
    request.user = Take(credentials, ':');
    request.password = credentials;
    request.verb = Take(requestText, ' ');
    request.path = Take(requestText, ' ');
    request.uploadBody = requestText;
    std::string value;
    const uint32_t countBefore = challenge.nonceCount;
    const int code = engine::http::BuildDigestAuthorization(challenge, request, value);
    if (code != 0) {
        if (code != engine::kHttpFailed) Broken("code", std::to_string(code));
        if (challenge.qop == "auth" || challenge.qop == "auth-int") Broken("known qop refused", "");
        return;
    }
    if (challenge.nonce.empty() || request.user.empty()) {
        if (!value.empty()) Broken("an answer without nonce or user", value);
        return;
    }
    if (!challenge.qop.empty() && challenge.nonceCount != countBefore + 1) {
        Broken("nonce count", std::to_string(challenge.nonceCount));
    }
    // A header value: no line ends unless the inputs brought them.
    const bool inputsBreakLines = challengeText.find_first_of("\r\n") != std::string_view::npos ||
                                  request.user.find_first_of("\r\n") != std::string_view::npos ||
                                  request.path.find_first_of("\r\n") != std::string_view::npos;
    if (!inputsBreakLines && value.find_first_of("\r\n") != std::string::npos) {
        Broken("line end in the answer", value);
    }
    // The digest: 32 lowercase hexadecimal digits (echoed texts may hold the name too).
    bool digest = false;
    for (size_t at = value.find(", response=\""); at != std::string::npos && !digest;
         at = value.find(", response=\"", at + 1)) {
        digest = value.size() >= at + 12 + 33 &&
                 IsLowerHex(std::string_view(value).substr(at + 12, 32)) && value[at + 44] == '"';
    }
    if (!digest) Broken("response digest", value);

    // The answer read as a challenge gives back what it echoes, when nothing in it holds a
    // quote (the echo does not escape them).
    const bool quoted = value.find('"', 0) != std::string::npos;
    bool unquotable = false;
    for (std::string_view part :
         {std::string_view(challenge.realm), std::string_view(challenge.nonce),
          std::string_view(challenge.opaque), std::string_view(challenge.algorithm), request.user,
          request.path}) {
        if (part.find('"') != std::string_view::npos) unquotable = true;
    }
    if (quoted && !unquotable) {
        engine::http::DigestChallenge echoed;
        if (!engine::http::ParseDigestChallenge(value, seed, echoed)) Broken("echo scheme", value);
        if (echoed.realm != challenge.realm || echoed.nonce != challenge.nonce ||
            echoed.opaque != challenge.opaque || echoed.algorithm != challenge.algorithm ||
            echoed.qop != challenge.qop) {
            Broken("echo", value);
        }
    }
}

void CheckBasic(std::string_view credentials) {
    std::string_view password = credentials;
    const std::string_view user = Take(password, ':');
    const std::string value = engine::http::BasicCredentials(user, password);
    if (user.empty() && password.empty()) {
        if (!value.empty()) Broken("basic without credentials", value);
        return;
    }
    std::string pair(user);
    pair.append(":").append(password);
    if (value != "Basic " + engine::Base64Encode(pair)) Broken("basic", value);
    if (value.find_first_of("\r\n") != std::string::npos) Broken("line end in basic", value);
}

}  // namespace

int FuzzAuthInput(const uint8_t* data, size_t size) {
    const auto lines = fuzzcheck::Lines(fuzzcheck::AsText(data, size), 4);
    auto line = [&lines](size_t i) { return i < lines.size() ? lines[i] : std::string_view(); };
    CheckCookie(line(0));
    const uint32_t seed = size >= 4 ? uint32_t(data[0]) | uint32_t(data[size - 1]) << 24 : 7;
    CheckDigest(line(1), line(2), line(3), seed);
    CheckBasic(line(2));
    return 0;
}

}  // namespace authfuzz
