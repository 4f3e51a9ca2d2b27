// The Winsock 1.1 functions of the built-in "WSOCK32.DLL" and the module's export table. The
// work is done over POSIX sockets in winsock_sys.cpp and its neighbours (winsock_address.cpp,
// winsock_errors.cpp, winsock_poll.cpp); this file deals in Winsock's structures and
// conventions (SOCKET_ERROR and the thread's error, start-up, per-thread result buffers).
#include "platform/posix/winsock.h"

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/posix/kernel_builtin.h"
#include "platform/posix/queue_internal.h"
#include "platform/posix/winsock_sys.h"

namespace {

namespace sys = qwin::net;

// WSAStartup calls not yet matched by WSACleanup, for the whole process.
int gStarted = 0;

bool Started() {
    std::lock_guard<std::mutex> lock(qwin::detail::GlobalMutex());
    return gStarted > 0;
}

int NotStarted() {
    sys::SetLastError(WSANOTINITIALISED);
    return SOCKET_ERROR;
}

int Result(int r) {
    return r < 0 ? SOCKET_ERROR : 0;
}

// Reads a Winsock IPv4 address; false (with the error set) when it is not one.
bool ReadEndpoint(const sockaddr* name, int length, sys::Endpoint& out) {
    if (name == nullptr || length < static_cast<int>(sizeof(sockaddr_in))) {
        sys::SetLastError(WSAEFAULT);
        return false;
    }
    sockaddr_in a;
    std::memcpy(&a, name, sizeof a);
    if (a.sin_family != AF_INET) {
        sys::SetLastError(WSAEAFNOSUPPORT);
        return false;
    }
    out.address = a.sin_addr.s_addr;
    out.port = a.sin_port;
    return true;
}

bool WriteEndpoint(const sys::Endpoint& e, sockaddr* name, int* length) {
    if (name == nullptr || length == nullptr || *length < static_cast<int>(sizeof(sockaddr_in))) {
        sys::SetLastError(WSAEFAULT);
        return false;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = e.port;
    a.sin_addr.s_addr = e.address;
    std::memcpy(name, &a, sizeof a);
    *length = sizeof a;
    return true;
}

uint32_t Swap32(uint32_t v) {
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap32(v);
    return v;
}

uint16_t Swap16(uint16_t v) {
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap16(v);
    return v;
}

// What gethostbyname returns stays valid until the thread's next call, as in Winsock.
struct HostBuffer {
    hostent entry{};
    std::string name;
    std::vector<std::array<char, 4>> addresses;
    std::vector<char*> addressList;
    char* aliases[1] = {nullptr};
};
thread_local HostBuffer tHost;
thread_local char tDotted[16];

}  // namespace

QWIN_API SOCKET WINAPI accept(SOCKET s, struct sockaddr* addr, int* addrlen) {
    if (!Started()) return NotStarted(), INVALID_SOCKET;
    if (addr != nullptr &&
        (addrlen == nullptr || *addrlen < static_cast<int>(sizeof(sockaddr_in)))) {
        sys::SetLastError(WSAEFAULT);
        return INVALID_SOCKET;
    }
    sys::Endpoint peer;
    int64_t client = sys::Accept(s, &peer);
    if (client < 0) return INVALID_SOCKET;
    if (addr != nullptr) WriteEndpoint(peer, addr, addrlen);
    return static_cast<SOCKET>(client);
}

QWIN_API int WINAPI bind(SOCKET s, const struct sockaddr* name, int namelen) {
    if (!Started()) return NotStarted();
    sys::Endpoint local;
    if (!ReadEndpoint(name, namelen, local)) return SOCKET_ERROR;
    return Result(sys::Bind(s, local));
}

QWIN_API int WINAPI closesocket(SOCKET s) {
    if (!Started()) return NotStarted();
    return Result(sys::Close(s));
}

QWIN_API int WINAPI connect(SOCKET s, const struct sockaddr* name, int namelen) {
    if (!Started()) return NotStarted();
    sys::Endpoint remote;
    if (!ReadEndpoint(name, namelen, remote)) return SOCKET_ERROR;
    if (remote.address == 0 || remote.port == 0) {
        sys::SetLastError(WSAEADDRNOTAVAIL);
        return SOCKET_ERROR;
    }
    return Result(sys::Connect(s, remote));
}

QWIN_API int WINAPI getpeername(SOCKET s, struct sockaddr* name, int* namelen) {
    if (!Started()) return NotStarted();
    sys::Endpoint e;
    if (sys::PeerName(s, e) < 0) return SOCKET_ERROR;
    return WriteEndpoint(e, name, namelen) ? 0 : SOCKET_ERROR;
}

QWIN_API int WINAPI getsockname(SOCKET s, struct sockaddr* name, int* namelen) {
    if (!Started()) return NotStarted();
    sys::Endpoint e;
    if (sys::LocalName(s, e) < 0) return SOCKET_ERROR;
    return WriteEndpoint(e, name, namelen) ? 0 : SOCKET_ERROR;
}

QWIN_API int WINAPI getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen) {
    if (!Started()) return NotStarted();
    return Result(sys::GetOption(s, level, optname, optval, optlen));
}

QWIN_API u_long WINAPI htonl(u_long hostlong) {
    return Swap32(static_cast<uint32_t>(hostlong));
}
QWIN_API u_short WINAPI htons(u_short hostshort) {
    return Swap16(hostshort);
}
QWIN_API u_long WINAPI ntohl(u_long netlong) {
    return Swap32(static_cast<uint32_t>(netlong));
}
QWIN_API u_short WINAPI ntohs(u_short netshort) {
    return Swap16(netshort);
}

QWIN_API u_long WINAPI inet_addr(const char* cp) {
    uint32_t address;
    return sys::ParseDotted(cp, address) ? address : INADDR_NONE;
}

QWIN_API char* WINAPI inet_ntoa(struct in_addr in) {
    const u_char* b = &in.S_un.S_un_b.s_b1;
    std::snprintf(tDotted, sizeof tDotted, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return tDotted;
}

QWIN_API int WINAPI ioctlsocket(SOCKET s, LONG cmd, u_long* argp) {
    if (!Started()) return NotStarted();
    return Result(sys::Control(s, static_cast<uint32_t>(cmd), argp));
}

QWIN_API int WINAPI listen(SOCKET s, int backlog) {
    if (!Started()) return NotStarted();
    return Result(sys::Listen(s, backlog));
}

QWIN_API int WINAPI recv(SOCKET s, char* buf, int len, int flags) {
    if (!Started()) return NotStarted();
    int n = sys::Recv(s, buf, len, flags);
    return n < 0 ? SOCKET_ERROR : n;
}

QWIN_API int WINAPI send(SOCKET s, const char* buf, int len, int flags) {
    if (!Started()) return NotStarted();
    int n = sys::Send(s, buf, len, flags);
    return n < 0 ? SOCKET_ERROR : n;
}

QWIN_API int WINAPI setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
    if (!Started()) return NotStarted();
    return Result(sys::SetOption(s, level, optname, optval, optlen));
}

QWIN_API int WINAPI shutdown(SOCKET s, int how) {
    if (!Started()) return NotStarted();
    return Result(sys::Shutdown(s, how));
}

QWIN_API SOCKET WINAPI socket(int af, int type, int protocol) {
    if (!Started()) return NotStarted(), INVALID_SOCKET;
    int64_t s = sys::Socket(af, type, protocol);
    return s < 0 ? INVALID_SOCKET : static_cast<SOCKET>(s);
}

QWIN_API struct hostent* WINAPI gethostbyname(const char* name) {
    if (!Started()) return NotStarted(), nullptr;
    std::string canonical;
    std::vector<uint32_t> found;
    int code = sys::Resolve(name, canonical, found);
    if (code != 0) {
        sys::SetLastError(code);
        return nullptr;
    }
    HostBuffer& h = tHost;
    h.name = canonical;
    h.addresses.assign(found.size(), {});
    h.addressList.clear();
    for (size_t i = 0; i < found.size(); ++i) {
        std::memcpy(h.addresses[i].data(), &found[i], 4);
        h.addressList.push_back(h.addresses[i].data());
    }
    h.addressList.push_back(nullptr);
    h.entry.h_name = h.name.data();
    h.entry.h_aliases = h.aliases;
    h.entry.h_addrtype = AF_INET;
    h.entry.h_length = 4;
    h.entry.h_addr_list = h.addressList.data();
    return &h.entry;
}

namespace {
int WINAPI GetHostName(char* name, int namelen) {
    if (!Started()) return NotStarted();
    return Result(sys::HostName(name, namelen));
}
}  // namespace

QWIN_API int WINAPI WSAAsyncSelect(SOCKET s, HWND hWnd, u_int wMsg, LONG lEvent) {
    if (!Started()) return NotStarted();
    return Result(sys::AsyncSelect(s, hWnd, wMsg, lEvent));
}

QWIN_API int WINAPI WSAGetLastError(void) {
    return sys::LastError();
}
QWIN_API void WINAPI WSASetLastError(int iError) {
    sys::SetLastError(iError);
}

// Blocking calls here never run a blocking hook, so no call of this thread can be in progress
// while it asks.
QWIN_API int WINAPI WSACancelBlockingCall(void) {
    if (!Started()) return NotStarted();
    sys::SetLastError(WSAEINVAL);
    return SOCKET_ERROR;
}

QWIN_API BOOL WINAPI WSAIsBlocking(void) {
    return FALSE;
}

QWIN_API int WINAPI WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData) {
    if (lpWSAData == nullptr) return WSAEFAULT;
    const BYTE major = LOBYTE(wVersionRequested);
    const BYTE minor = HIBYTE(wVersionRequested);
    std::memset(lpWSAData, 0, sizeof *lpWSAData);
    // 1.1 is the highest version offered; 1.0 is offered as asked.
    lpWSAData->wVersion = (major == 1 && minor == 0) ? MAKEWORD(1, 0) : MAKEWORD(1, 1);
    lpWSAData->wHighVersion = MAKEWORD(1, 1);
    std::snprintf(lpWSAData->szDescription, sizeof lpWSAData->szDescription,
                  "Quorv Windows Sockets 1.1 over POSIX sockets");
    std::snprintf(lpWSAData->szSystemStatus, sizeof lpWSAData->szSystemStatus, "Running");
    lpWSAData->iMaxSockets = static_cast<unsigned short>(sys::MaxSockets());
    lpWSAData->iMaxUdpDg = 65507;  // 65535 less the IPv4 and UDP headers
    lpWSAData->lpVendorInfo = nullptr;
    if (major == 0) return WSAVERNOTSUPPORTED;
    std::lock_guard<std::mutex> lock(qwin::detail::GlobalMutex());
    ++gStarted;
    return 0;
}

QWIN_API int WINAPI WSACleanup(void) {
    bool last;
    {
        std::lock_guard<std::mutex> lock(qwin::detail::GlobalMutex());
        if (gStarted == 0) {
            sys::SetLastError(WSANOTINITIALISED);
            return SOCKET_ERROR;
        }
        last = --gStarted == 0;
    }
    // The last clean-up takes every socket still open with it.
    if (last) sys::CloseAll();
    return 0;
}

// ---- the module ----------------------------------------------------------------------------

namespace {

struct Export {
    WORD ordinal;
    const char* name;
    FARPROC proc;
};

template <typename F>
FARPROC Proc(F* f) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(f));
}

const Export kExports[] = {
    {1, "accept", Proc(&accept)},
    {2, "bind", Proc(&bind)},
    {3, "closesocket", Proc(&closesocket)},
    {4, "connect", Proc(&connect)},
    {5, "getpeername", Proc(&getpeername)},
    {6, "getsockname", Proc(&getsockname)},
    {7, "getsockopt", Proc(&getsockopt)},
    {8, "htonl", Proc(&htonl)},
    {9, "htons", Proc(&htons)},
    {10, "inet_addr", Proc(&inet_addr)},
    {11, "inet_ntoa", Proc(&inet_ntoa)},
    {12, "ioctlsocket", Proc(&ioctlsocket)},
    {13, "listen", Proc(&listen)},
    {14, "ntohl", Proc(&ntohl)},
    {15, "ntohs", Proc(&ntohs)},
    {16, "recv", Proc(&recv)},
    {19, "send", Proc(&send)},
    {21, "setsockopt", Proc(&setsockopt)},
    {22, "shutdown", Proc(&shutdown)},
    {23, "socket", Proc(&socket)},
    {52, "gethostbyname", Proc(&gethostbyname)},
    {57, "gethostname", Proc(&GetHostName)},
    {101, "WSAAsyncSelect", Proc(&WSAAsyncSelect)},
    {111, "WSAGetLastError", Proc(&WSAGetLastError)},
    {112, "WSASetLastError", Proc(&WSASetLastError)},
    {113, "WSACancelBlockingCall", Proc(&WSACancelBlockingCall)},
    {114, "WSAIsBlocking", Proc(&WSAIsBlocking)},
    {115, "WSAStartup", Proc(&WSAStartup)},
    {116, "WSACleanup", Proc(&WSACleanup)},
};

FARPROC ByOrdinal(WORD ordinal) {
    for (const Export& e : kExports)
        if (e.ordinal == ordinal) return e.proc;
    return nullptr;
}

FARPROC ByName(const char* name) {
    if (name == nullptr) return nullptr;
    for (const Export& e : kExports)
        if (std::strcmp(e.name, name) == 0) return e.proc;
    return nullptr;
}

[[maybe_unused]] const HMODULE gModule =
    QwinRegisterBuiltinModule("WSOCK32.DLL", ByOrdinal, ByName);

}  // namespace
