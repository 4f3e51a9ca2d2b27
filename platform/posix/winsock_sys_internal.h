// What the parts of the POSIX Winsock share: the socket table, the thread's Winsock error, and
// the posting of notifications. Only for platform/posix/winsock_*.cpp.
#pragma once

#include <netinet/in.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "platform/posix/queue_internal.h"
#include "platform/posix/winsock_sys.h"

namespace qwin::net::internal {

using qwin::detail::GlobalMutex;

// A socket of this side. Its notifications are re-armed as Winsock re-enables them (see
// winsock_poll.cpp).
struct Sock {
    int fd = -1;
    bool stream = true;
    bool nonBlocking = false;
    bool listening = false;
    bool connecting = false;
    bool connected = false;
    bool sendShut = false;
    // A reset noticed while looking at the socket for a notification: the error the next recv
    // reports, since the look itself consumed the system's pending error.
    int resetError = 0;
    // WSAAsyncSelect's registration and what is armed.
    HWND hwnd = nullptr;
    UINT message = 0;
    LONG events = 0;
    bool readArmed = true;
    bool writeArmed = false;
    bool acceptArmed = true;
    bool closeSent = false;
};

// Every socket by its handle; guarded by GlobalMutex.
inline std::unordered_map<uintptr_t, Sock>& Table() {
    static auto* table = new std::unordered_map<uintptr_t, Sock>;
    return *table;
}

inline Sock* FindLocked(uintptr_t s) {
    auto it = Table().find(s);
    return it == Table().end() ? nullptr : &it->second;
}

// The socket, if the handle still names the one whose descriptor a call used outside the lock.
inline Sock* FindSameLocked(uintptr_t s, int fd) {
    Sock* sock = FindLocked(s);
    return sock != nullptr && sock->fd == fd ? sock : nullptr;
}

// The thread's Winsock error (winsock_errors.cpp).
inline thread_local int tLastError = 0;

// Sets the thread's Winsock error and gives the -1 a failed call returns.
inline int Fail(int code) {
    tLastError = code;
    return -1;
}

inline int FailErrno() {
    return Fail(ErrorFromErrno(errno));
}

inline sockaddr_in ToSockaddr(const Endpoint& e) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = e.port;
    a.sin_addr.s_addr = e.address;
    return a;
}

inline Endpoint FromSockaddr(const sockaddr_in& a) {
    return Endpoint{a.sin_addr.s_addr, a.sin_port};
}

// Makes a descriptor blocking or not; false when the system refuses.
bool SetNonBlocking(int fd, bool on);

// Posts `event` with `error` to the socket's window when it asked for that event
// (winsock_poll.cpp).
void NotifyLocked(Sock& sock, uintptr_t s, LONG event, int error);
// A registration changed from some thread: let the owner's wait build its poll set again.
void WakeOwnerLocked(const Sock& sock);

}  // namespace qwin::net::internal
