// Addresses and names on POSIX: dotted IPv4 text as inet_addr reads it, host name lookups that
// never ask a name server about a text that cannot be a host name, and the machine's own name.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/posix/winsock_sys_internal.h"

namespace qwin::net {

using internal::Fail;
using internal::FailErrno;

namespace {

bool IsHostNameChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

// A text that could be a host name: labels of 1 to 63 letters, digits, '-' or '_', at most 253
// characters in all, an optional final dot. Anything else never reaches the resolver.
bool IsHostName(const char* name) {
    size_t length = std::strlen(name);
    if (length > 0 && name[length - 1] == '.') --length;
    if (length == 0 || length > 253) return false;
    size_t label = 0;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c == '.') {
            if (label == 0) return false;
            label = 0;
        } else if (IsHostNameChar(c)) {
            if (++label > 63) return false;
        } else {
            return false;
        }
    }
    return label > 0;
}

bool EqualsNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return *a == *b;
}

}  // namespace

bool ParseDotted(const char* text, uint32_t& networkOrder) {
    if (text == nullptr || *text == '\0') return false;
    uint64_t parts[4];
    int count = 0;
    const char* p = text;
    for (;;) {
        if (count == 4) return false;
        uint64_t base = 10;
        if (*p == '0') {
            base = 8;
            if (p[1] == 'x' || p[1] == 'X') {
                base = 16;
                p += 2;
            }
        }
        uint64_t v = 0;
        int digits = 0;
        for (;; ++p, ++digits) {
            int d;
            char c = *p;
            if (c >= '0' && c <= '9') {
                d = c - '0';
            } else if (base == 16 && c >= 'a' && c <= 'f') {
                d = c - 'a' + 10;
            } else if (base == 16 && c >= 'A' && c <= 'F') {
                d = c - 'A' + 10;
            } else {
                break;
            }
            if (d >= static_cast<int>(base)) return false;
            v = v * base + static_cast<uint64_t>(d);
            if (v > 0xffffffffu) return false;
        }
        if (digits == 0 && base != 8) return false;  // "0x" alone, or an empty part
        parts[count++] = v;
        if (*p == '\0') break;
        if (*p != '.') return false;
        ++p;
    }
    // The last part fills the bytes the earlier ones leave.
    uint32_t host = 0;
    for (int i = 0; i < count - 1; ++i) {
        if (parts[i] > 0xff) return false;
        host |= static_cast<uint32_t>(parts[i]) << (24 - 8 * i);
    }
    const uint64_t last = parts[count - 1];
    const uint64_t limit = count == 1 ? 0xffffffffu : (0xffffffffu >> (8 * (count - 1)));
    if (last > limit) return false;
    host |= static_cast<uint32_t>(last);
    networkOrder = htonl(host);
    return true;
}

int Resolve(const char* name, std::string& canonicalName, std::vector<uint32_t>& addresses) {
    addresses.clear();
    if (name == nullptr) return kEFault;
    uint32_t address;
    if (ParseDotted(name, address)) {
        canonicalName = name;
        addresses.push_back(address);
        return 0;
    }
    if (EqualsNoCase(name, "localhost") || EqualsNoCase(name, "localhost.")) {
        canonicalName = "localhost";
        addresses.push_back(htonl(INADDR_LOOPBACK));
        return 0;
    }
    if (!IsHostName(name)) return kHostNotFound;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* list = nullptr;
    int r = ::getaddrinfo(name, nullptr, &hints, &list);
    if (r != 0) {
        switch (r) {
            case EAI_NONAME:
                return kHostNotFound;
            case EAI_AGAIN:
                return kTryAgain;
            case EAI_FAIL:
                return kNoRecovery;
#ifdef EAI_NODATA
            case EAI_NODATA:
                return kNoData;
#endif
#ifdef EAI_ADDRFAMILY
            case EAI_ADDRFAMILY:
                return kNoData;
#endif
            case EAI_MEMORY:
                return kENoBufs;
            default:
                return kNoRecovery;
        }
    }
    canonicalName = list->ai_canonname != nullptr ? list->ai_canonname : name;
    for (addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET || ai->ai_addr == nullptr) continue;
        uint32_t a = reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr;
        if (std::find(addresses.begin(), addresses.end(), a) == addresses.end())
            addresses.push_back(a);
    }
    ::freeaddrinfo(list);
    return addresses.empty() ? kNoData : 0;
}

int HostName(char* buffer, int length) {
    if (buffer == nullptr || length <= 0) return Fail(kEFault);
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return FailErrno();
    size_t n = std::strlen(name);
    if (n + 1 > static_cast<size_t>(length)) return Fail(kEFault);
    std::memcpy(buffer, name, n + 1);
    return 0;
}

}  // namespace qwin::net
