#include "fuzz/address/AddressFuzzEntry.h"

#include <string>
#include <string_view>

#include "engine/http/Address.h"
#include "fuzz/common/FuzzCheck.h"

namespace addressfuzz {
namespace {

using engine::http::AddressParts;

[[noreturn]] void Broken(const char* what, std::string_view detail) {
    fuzzcheck::Broken("address", what, detail);
}

std::string Describe(const AddressParts& p) {
    return p.scheme + "|" + p.user + "|" + p.password + "|" + p.host + "|" +
           std::to_string(p.port) + "|" + p.path;
}

}  // namespace

int FuzzAddressInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static constexpr std::string_view kSchemes[4] = {"http", "https", "ftp", ""};
    const std::string_view startScheme = kSchemes[data[0] & 3];
    const std::int32_t startPort = (data[0] >> 2) * 1000;
    const std::string_view text = fuzzcheck::AsText(data + 1, size - 1);

    const AddressParts parts = engine::http::ParseAddress(text, startScheme, startPort);
    const std::string whole = Describe(parts);
    if (parts.path.empty() || (parts.path[0] != '/' && parts.path[0] != '?')) {
        Broken("path does not start a request target", whole);
    }
    if (parts.port < 0 || parts.port > 65535) {
        Broken("port out of range", whole);
    }
    if (parts.scheme != startScheme && !fuzzcheck::Within(text, parts.scheme)) {
        Broken("scheme", whole);
    }
    for (const std::string* part : {&parts.host, &parts.user, &parts.password}) {
        if (!fuzzcheck::Within(text, *part)) Broken("part not from the text", whole);
    }
    if (parts.host.find('/') != std::string::npos) Broken("host with a slash", whole);

    // An address with a host, put back together, must read the same. Parts that hold the
    // separators themselves cannot be written back unambiguously and are left out.
    const bool plain = !parts.host.empty() && !parts.scheme.empty() &&
                       parts.scheme.find_first_of(":/?@") == std::string::npos &&
                       parts.host.find_first_of(":/?@") == std::string::npos &&
                       parts.user.find_first_of(":/?@") == std::string::npos &&
                       parts.password.find_first_of("/?@") == std::string::npos &&
                       parts.port <= 99999;
    if (plain) {
        std::string again = parts.scheme + "://";
        if (!parts.user.empty() || !parts.password.empty()) {
            again += parts.user;
            if (!parts.password.empty()) again += ":" + parts.password;
            again += "@";
        }
        again += parts.host + ":" + std::to_string(parts.port) + parts.path;
        const AddressParts reread = engine::http::ParseAddress(again, startScheme, startPort);
        if (Describe(reread) != whole) Broken("round trip", whole + " vs " + Describe(reread));
    }
    return 0;
}

}  // namespace addressfuzz
