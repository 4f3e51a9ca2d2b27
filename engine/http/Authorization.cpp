#include "engine/http/Authorization.h"

#include <cstdio>

#include "engine/base/Base64.h"
#include "engine/base/ResultCodes.h"
#include "engine/http/HttpText.h"
#include "engine/http/Md5.h"

namespace engine::http {

std::string BasicCredentials(std::string_view user, std::string_view password) {
    if (user.empty() && password.empty()) return {};
    std::string pair;
    pair.reserve(user.size() + 1 + password.size());
    pair.append(user).append(":").append(password);
    std::string value = "Basic ";
    value.append(Base64Encode(pair));
    return value;
}

std::string MakeCnonce(std::uint32_t seed) {
    char text[9];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", unsigned(seed & 0xff),
                  unsigned((seed >> 8) & 0xff), unsigned((seed >> 16) & 0xff),
                  unsigned((seed >> 24) & 0xff));
    return text;
}

bool ParseDigestChallenge(std::string_view value, std::uint32_t cnonceSeed,
                          DigestChallenge& challenge) {
    const auto space = value.find(' ');
    const std::string_view scheme = value.substr(0, space);
    if (!EqualsNoCase(scheme, "Digest")) return false;
    std::string_view rest =
        space == std::string_view::npos ? std::string_view() : value.substr(space + 1);

    challenge.Clear();
    while (!rest.empty()) {
        while (!rest.empty() && (rest[0] == ' ' || rest[0] == '\t')) rest.remove_prefix(1);
        if (rest.empty()) break;
        const auto equals = rest.find('=');
        const std::string_view name = rest.substr(0, equals);
        std::string_view parameter;
        if (equals == std::string_view::npos) {
            rest = {};
        } else {
            rest.remove_prefix(equals + 1);
            if (rest.starts_with('"')) {
                const auto close = rest.find('"', 1);
                parameter = rest.substr(1, close == std::string_view::npos ? close : close - 1);
                rest =
                    close == std::string_view::npos ? std::string_view() : rest.substr(close + 1);
                if (rest.starts_with(',')) rest.remove_prefix(1);
            } else {
                const auto comma = rest.find(',');
                parameter = rest.substr(0, comma);
                rest =
                    comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            }
        }
        std::string* field = nullptr;
        if (EqualsNoCase(name, "realm")) {
            field = &challenge.realm;
        } else if (EqualsNoCase(name, "qop")) {
            field = &challenge.qop;
        } else if (EqualsNoCase(name, "algorithm")) {
            field = &challenge.algorithm;
        } else if (EqualsNoCase(name, "nonce")) {
            field = &challenge.nonce;
        } else if (EqualsNoCase(name, "opaque")) {
            field = &challenge.opaque;
        }
        if (field) *field = std::string(parameter);
    }

    // Of an offer of several, the stronger protection wins.
    if (ContainsNoCase(challenge.qop, "auth-int")) {
        challenge.qop = "auth-int";
    } else if (ContainsNoCase(challenge.qop, "auth")) {
        challenge.qop = "auth";
    }
    if (!challenge.qop.empty()) challenge.cnonce = MakeCnonce(cnonceSeed);
    challenge.nonceCount = 0;
    return true;
}

int BuildDigestAuthorization(DigestChallenge& challenge, const DigestRequest& request,
                             std::string& value) {
    value.clear();
    if (challenge.nonce.empty() || request.user.empty()) return 0;

    std::string nc;
    if (!challenge.qop.empty()) {
        if (challenge.qop != "auth-int" && challenge.qop != "auth") return kHttpFailed;
        ++challenge.nonceCount;
        char text[16];
        std::snprintf(text, sizeof text, "%08x", unsigned(challenge.nonceCount));
        nc = text;
    }

    std::string a1;
    if (EqualsNoCase(challenge.algorithm, "MD5") || EqualsNoCase(challenge.algorithm, "MD5-sess")) {
        a1.append(request.user)
            .append(":")
            .append(challenge.realm)
            .append(":")
            .append(request.password);
        if (EqualsNoCase(challenge.algorithm, "MD5-sess")) {
            a1 = Md5Hex(a1);
            a1.append(":").append(challenge.nonce).append(":").append(challenge.cnonce);
        }
    }
    std::string a2;
    a2.append(request.verb).append(":").append(request.path);
    if (challenge.qop == "auth-int") a2.append(":").append(Md5Hex(request.uploadBody));

    std::string digest = Md5Hex(a1);
    digest.append(":").append(challenge.nonce).append(":");
    if (!challenge.qop.empty()) {
        digest.append(nc).append(":").append(challenge.cnonce).append(":").append(challenge.qop);
        digest.append(":");
    }
    digest.append(Md5Hex(a2));
    const std::string response = Md5Hex(digest);

    auto quoted = [&value](std::string_view name, std::string_view text) {
        value.append(name).append("=\"").append(text).append("\"");
    };
    value = "Digest ";
    quoted("username", request.user);
    quoted(", realm", challenge.realm);
    quoted(", nonce", challenge.nonce);
    quoted(", uri", request.path);
    quoted(", algorithm", challenge.algorithm);
    if (!challenge.qop.empty()) {
        quoted(", qop", challenge.qop);
        quoted(", nc", nc);
        quoted(", cnonce", challenge.cnonce);
    }
    quoted(", response", response);
    if (!challenge.opaque.empty()) quoted(", opaque", challenge.opaque);
    return 0;
}

}  // namespace engine::http
