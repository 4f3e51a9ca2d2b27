// Winsock sockets over POSIX sockets: the socket table and the calls on its sockets. Addresses
// and names are in winsock_address.cpp, error codes in winsock_errors.cpp, and the
// notifications of WSAAsyncSelect in winsock_poll.cpp.
#include "platform/posix/winsock_sys.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/posix/winsock_sys_internal.h"

namespace qwin::net {

using namespace internal;

namespace {

// Winsock's option numbers and commands.
constexpr int kSolSocket = 0xffff;
constexpr int kIpProtoTcp = 6;
constexpr int kSoDebug = 0x0001;
constexpr int kSoAcceptConn = 0x0002;
constexpr int kSoReuseAddr = 0x0004;
constexpr int kSoKeepAlive = 0x0008;
constexpr int kSoDontRoute = 0x0010;
constexpr int kSoBroadcast = 0x0020;
constexpr int kSoLinger = 0x0080;
constexpr int kSoOobInline = 0x0100;
constexpr int kSoDontLinger = ~kSoLinger;
constexpr int kSoSndBuf = 0x1001;
constexpr int kSoRcvBuf = 0x1002;
constexpr int kSoSndTimeo = 0x1005;
constexpr int kSoRcvTimeo = 0x1006;
constexpr int kSoError = 0x1007;
constexpr int kSoType = 0x1008;
constexpr int kTcpNoDelay = 0x0001;
constexpr uint32_t kFionRead = 0x4004667Fu;
constexpr uint32_t kFionBio = 0x8004667Eu;
constexpr uint32_t kSiocAtMark = 0x40047307u;
constexpr int kAfInet = 2;
constexpr int kSockStream = 1;
constexpr int kSockDgram = 2;
constexpr int kWinsockMsgOob = 0x1;
constexpr int kWinsockMsgPeek = 0x2;
constexpr int kWinsockMsgDontRoute = 0x4;

// Socket handles are numbers of their own, not descriptors: the system hands a closed
// descriptor out again at once, and a notification still queued for a closed socket must never
// look as if it were meant for the next one. Handles go up in steps of four and come round
// again only after about half a billion sockets.
constexpr uintptr_t kFirstSocket = 0x104;
constexpr uintptr_t kLastSocket = 0x7ffffffc;
uintptr_t gNextSocket = kFirstSocket;

uintptr_t NewHandleLocked() {
    for (;;) {
        uintptr_t handle = gNextSocket;
        gNextSocket = handle >= kLastSocket ? kFirstSocket : handle + 4;
        if (Table().find(handle) == Table().end()) return handle;
    }
}

// The descriptor behind a handle, for a call that needs nothing else of the socket; -1 with
// WSAENOTSOCK when there is no such socket.
int FdOf(uintptr_t s) {
    std::lock_guard<std::mutex> lock(GlobalMutex());
    Sock* sock = FindLocked(s);
    return sock != nullptr ? sock->fd : Fail(kENotSock);
}

// Reads a Winsock BOOL or int option value; Winsock accepts a single byte for a BOOL.
bool ReadInt(const char* value, int length, int& out) {
    if (value == nullptr || length < 1) return false;
    if (length >= static_cast<int>(sizeof(int))) {
        std::memcpy(&out, value, sizeof out);
    } else {
        out = static_cast<unsigned char>(value[0]);
    }
    return true;
}

int WriteInt(char* value, int* length, int v) {
    if (value == nullptr || length == nullptr || *length < static_cast<int>(sizeof(int)))
        return Fail(kEFault);
    std::memcpy(value, &v, sizeof v);
    *length = sizeof v;
    return 0;
}

// The POSIX level and name of a plain int option, or false.
bool PlainOption(int level, int name, int& sysLevel, int& sysName) {
    if (level == kIpProtoTcp) {
        if (name != kTcpNoDelay) return false;
        sysLevel = IPPROTO_TCP;
        sysName = TCP_NODELAY;
        return true;
    }
    if (level != kSolSocket) return false;
    sysLevel = SOL_SOCKET;
    switch (name) {
        case kSoDebug:
            sysName = SO_DEBUG;
            return true;
        case kSoReuseAddr:
            sysName = SO_REUSEADDR;
            return true;
        case kSoKeepAlive:
            sysName = SO_KEEPALIVE;
            return true;
        case kSoDontRoute:
            sysName = SO_DONTROUTE;
            return true;
        case kSoBroadcast:
            sysName = SO_BROADCAST;
            return true;
        case kSoOobInline:
            sysName = SO_OOBINLINE;
            return true;
        case kSoSndBuf:
            sysName = SO_SNDBUF;
            return true;
        case kSoRcvBuf:
            sysName = SO_RCVBUF;
            return true;
        default:
            return false;
    }
}

}  // namespace

namespace internal {

bool SetNonBlocking(int fd, bool on) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return false;
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(fd, F_SETFL, flags) == 0;
}

}  // namespace internal

int64_t Socket(int af, int type, int protocol) {
    if (af != kAfInet) return Fail(kEAfNoSupport);
    if (type != kSockStream && type != kSockDgram) return Fail(kESockTNoSupport);
    const bool stream = type == kSockStream;
    if (protocol != 0 && protocol != (stream ? IPPROTO_TCP : IPPROTO_UDP))
        return Fail(kEProtoNoSupport);
    int fd = ::socket(AF_INET, (stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
    if (fd < 0) return FailErrno();
    Sock sock;
    sock.fd = fd;
    sock.stream = stream;
    try {
        std::lock_guard<std::mutex> lock(GlobalMutex());
        const uintptr_t handle = NewHandleLocked();
        Table()[handle] = sock;
        return static_cast<int64_t>(handle);
    } catch (const std::bad_alloc&) {
        // A system function reports running out of buffers; it neither throws nor keeps the
        // descriptor.
        ::close(fd);
        return Fail(kENoBufs);
    }
}

int Bind(uintptr_t s, const Endpoint& local) {
    const int fd = FdOf(s);
    if (fd < 0) return -1;
    sockaddr_in a = ToSockaddr(local);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return FailErrno();
    return 0;
}

int Connect(uintptr_t s, const Endpoint& remote) {
    int fd;
    {
        std::lock_guard<std::mutex> lock(GlobalMutex());
        Sock* sock = FindLocked(s);
        if (sock == nullptr) return Fail(kENotSock);
        if (sock->listening) return Fail(kEInval);
        fd = sock->fd;
    }
    sockaddr_in a = ToSockaddr(remote);
    int result = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    const int err = result == 0 ? 0 : errno;

    std::lock_guard<std::mutex> lock(GlobalMutex());
    Sock* sock = FindSameLocked(s, fd);
    if (sock == nullptr) return Fail(kENotSock);
    const bool async = sock->events != 0;
    if (result == 0) {
        sock->connected = true;
        sock->readArmed = true;
        if (async) {
            // Notified sockets learn of the connection from their notifications, as always.
            NotifyLocked(*sock, s, kFdConnect, 0);
            NotifyLocked(*sock, s, kFdWrite, 0);
            return Fail(kEWouldBlock);
        }
        return 0;
    }
    if (err == EINPROGRESS) {
        sock->connecting = true;
        WakeOwnerLocked(*sock);
        return Fail(kEWouldBlock);
    }
    if (async && (err == ECONNREFUSED || err == ETIMEDOUT || err == ENETUNREACH ||
                  err == EHOSTUNREACH || err == ECONNRESET)) {
        // Refused at once (loopback): still reported through FD_CONNECT.
        NotifyLocked(*sock, s, kFdConnect, ErrorFromErrno(err));
        return Fail(kEWouldBlock);
    }
    return Fail(ErrorFromErrno(err));
}

int Listen(uintptr_t s, int backlog) {
    std::lock_guard<std::mutex> lock(GlobalMutex());
    Sock* sock = FindLocked(s);
    if (sock == nullptr) return Fail(kENotSock);
    if (!sock->stream) return Fail(kEOpNotSupp);
    if (sock->connected || sock->connecting) return Fail(10056);
    // Winsock wants an explicit bind first.
    sockaddr_in a{};
    socklen_t length = sizeof a;
    if (::getsockname(sock->fd, reinterpret_cast<sockaddr*>(&a), &length) != 0 || a.sin_port == 0)
        return Fail(kEInval);
    if (::listen(sock->fd, std::max(backlog, 1)) != 0) return FailErrno();
    sock->listening = true;
    sock->acceptArmed = true;
    WakeOwnerLocked(*sock);
    return 0;
}

int64_t Accept(uintptr_t s, Endpoint* peer) {
    int fd;
    bool nonBlocking;
    {
        std::lock_guard<std::mutex> lock(GlobalMutex());
        Sock* sock = FindLocked(s);
        if (sock == nullptr) return Fail(kENotSock);
        if (!sock->listening) return Fail(kEInval);
        fd = sock->fd;
        nonBlocking = sock->nonBlocking;
    }
    sockaddr_in a{};
    socklen_t length = sizeof a;
    int client;
    do {
        client = ::accept4(fd, reinterpret_cast<sockaddr*>(&a), &length,
                           SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0));
    } while (client < 0 && errno == EINTR && !nonBlocking);
    const int err = errno;

    std::lock_guard<std::mutex> lock(GlobalMutex());
    Sock* sock = FindSameLocked(s, fd);
    if (sock != nullptr) {
        sock->acceptArmed = true;
        WakeOwnerLocked(*sock);
    }
    if (client < 0) return Fail(ErrorFromErrno(err));
    Sock accepted;
    accepted.fd = client;
    accepted.connected = true;
    if (sock != nullptr) {
        // The new socket has the listening socket's properties, notifications included.
        accepted.nonBlocking = sock->nonBlocking;
        accepted.hwnd = sock->hwnd;
        accepted.message = sock->message;
        accepted.events = sock->events;
        accepted.writeArmed = (sock->events & kFdWrite) != 0;
    }
    const uintptr_t handle = NewHandleLocked();
    Table()[handle] = accepted;
    if (peer != nullptr) *peer = FromSockaddr(a);
    return static_cast<int64_t>(handle);
}

static int Name(uintptr_t s, Endpoint& out, bool local) {
    const int fd = FdOf(s);
    if (fd < 0) return -1;
    sockaddr_in a{};
    socklen_t length = sizeof a;
    int r = local ? ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length)
                  : ::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &length);
    if (r != 0) return FailErrno();
    if (local && a.sin_port == 0 && a.sin_addr.s_addr == 0) return Fail(kEInval);  // not bound
    out = FromSockaddr(a);
    return 0;
}

int LocalName(uintptr_t s, Endpoint& out) {
    return Name(s, out, true);
}
int PeerName(uintptr_t s, Endpoint& out) {
    return Name(s, out, false);
}

int Send(uintptr_t s, const char* data, int length, int flags) {
    if (length < 0 || (data == nullptr && length > 0)) return Fail(kEFault);
    int fd;
    {
        std::lock_guard<std::mutex> lock(GlobalMutex());
        Sock* sock = FindLocked(s);
        if (sock == nullptr) return Fail(kENotSock);
        if (sock->sendShut) return Fail(kEShutdown);
        fd = sock->fd;
    }
    int sysFlags = MSG_NOSIGNAL;  // a closed peer is an error code, never a signal
    if (flags & kWinsockMsgOob) sysFlags |= MSG_OOB;
    if (flags & kWinsockMsgDontRoute) sysFlags |= MSG_DONTROUTE;
    ssize_t sent;
    do {
        sent = ::send(fd, data, static_cast<size_t>(length), sysFlags);
    } while (sent < 0 && errno == EINTR);
    const int err = errno;
    if (sent >= 0) return static_cast<int>(sent);

    std::lock_guard<std::mutex> lock(GlobalMutex());
    Sock* sock = FindSameLocked(s, fd);
    if (sock != nullptr) {
        if (err == EAGAIN || err == EWOULDBLOCK) {
            sock->writeArmed = true;  // FD_WRITE once there is room again
            WakeOwnerLocked(*sock);
        } else if (err == EPIPE && sock->sendShut) {
            return Fail(kEShutdown);
        } else if (err == EPIPE && !sock->connected && !sock->connecting) {
            return Fail(10057);  // never connected
        } else if ((err == EPIPE || err == ECONNRESET) && sock->resetError != 0) {
            return Fail(sock->resetError);
        } else if (err == ECONNRESET) {
            sock->resetError = kEConnReset;  // the close notice that follows reports it
        }
    }
    return Fail(ErrorFromErrno(err));
}

int Recv(uintptr_t s, char* data, int length, int flags) {
    if (length < 0 || (data == nullptr && length > 0)) return Fail(kEFault);
    const int fd = FdOf(s);
    if (fd < 0) return -1;
    int sysFlags = 0;
    if (flags & kWinsockMsgOob) sysFlags |= MSG_OOB;
    if (flags & kWinsockMsgPeek) sysFlags |= MSG_PEEK;
    ssize_t got;
    do {
        got = ::recv(fd, data, static_cast<size_t>(length), sysFlags);
    } while (got < 0 && errno == EINTR);
    const int err = errno;

    std::lock_guard<std::mutex> lock(GlobalMutex());
    Sock* sock = FindSameLocked(s, fd);
    if (sock != nullptr) {
        // Any recv re-enables FD_READ; if data remains, the next look posts it again.
        if (!sock->readArmed) {
            sock->readArmed = true;
            WakeOwnerLocked(*sock);
        }
        if (got == 0 && length > 0 && sock->resetError != 0) return Fail(sock->resetError);
        // The system reports a reset once; the close notice that follows and later calls
        // report it too.
        if (got < 0 && (err == ECONNRESET || err == ECONNABORTED))
            sock->resetError = ErrorFromErrno(err);
    }
    if (got < 0) return Fail(ErrorFromErrno(err));
    return static_cast<int>(got);
}

int Shutdown(uintptr_t s, int how) {
    if (how < 0 || how > 2) return Fail(kEInval);
    std::lock_guard<std::mutex> lock(GlobalMutex());
    Sock* sock = FindLocked(s);
    if (sock == nullptr) return Fail(kENotSock);
    if (::shutdown(sock->fd, how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : SHUT_RDWR) != 0)
        return FailErrno();
    if (how != 0) sock->sendShut = true;
    return 0;
}

int Close(uintptr_t s) {
    int fd;
    {
        std::lock_guard<std::mutex> lock(GlobalMutex());
        Sock* sock = FindLocked(s);
        if (sock == nullptr) return Fail(kENotSock);
        fd = sock->fd;
        WakeOwnerLocked(*sock);
        Table().erase(s);
    }
    // Outside the lock: with lingering on, close waits for the data to leave.
    ::close(fd);
    return 0;
}

void CloseAll() {
    std::vector<int> fds;
    {
        std::lock_guard<std::mutex> lock(GlobalMutex());
        for (auto& entry : Table()) {
            WakeOwnerLocked(entry.second);
            fds.push_back(entry.second.fd);
        }
        Table().clear();
    }
    for (int fd : fds) ::close(fd);
}

int SetOption(uintptr_t s, int level, int name, const char* value, int length) {
    std::lock_guard<std::mutex> lock(GlobalMutex());
    Sock* sock = FindLocked(s);
    if (sock == nullptr) return Fail(kENotSock);
    if (value == nullptr) return Fail(kEFault);
    if (level != kSolSocket && level != kIpProtoTcp) return Fail(kEInval);
    int v = 0;
    if (level == kSolSocket && (name == kSoLinger || name == kSoDontLinger)) {
        struct linger l {};
        socklen_t size = sizeof l;
        ::getsockopt(sock->fd, SOL_SOCKET, SO_LINGER, &l, &size);
        if (name == kSoLinger) {
            // Winsock's linger is two 16-bit fields.
            if (length < 4) return Fail(kEFault);
            uint16_t fields[2];
            std::memcpy(fields, value, sizeof fields);
            l.l_onoff = fields[0] != 0;
            l.l_linger = fields[1];
        } else {
            if (!ReadInt(value, length, v)) return Fail(kEFault);
            l.l_onoff = v == 0;
        }
        if (::setsockopt(sock->fd, SOL_SOCKET, SO_LINGER, &l, sizeof l) != 0) return FailErrno();
        return 0;
    }
    if (level == kSolSocket && (name == kSoSndTimeo || name == kSoRcvTimeo)) {
        if (!ReadInt(value, length, v)) return Fail(kEFault);
        timeval tv{v / 1000, static_cast<suseconds_t>((v % 1000) * 1000)};
        if (::setsockopt(sock->fd, SOL_SOCKET, name == kSoSndTimeo ? SO_SNDTIMEO : SO_RCVTIMEO, &tv,
                         sizeof tv) != 0)
            return FailErrno();
        return 0;
    }
    int sysLevel, sysName;
    if (!PlainOption(level, name, sysLevel, sysName)) return Fail(kENoProtoOpt);
    if (!ReadInt(value, length, v)) return Fail(kEFault);
    if (::setsockopt(sock->fd, sysLevel, sysName, &v, sizeof v) != 0) return FailErrno();
    return 0;
}

int GetOption(uintptr_t s, int level, int name, char* value, int* length) {
    std::lock_guard<std::mutex> lock(GlobalMutex());
    Sock* sock = FindLocked(s);
    if (sock == nullptr) return Fail(kENotSock);
    if (value == nullptr || length == nullptr) return Fail(kEFault);
    if (level != kSolSocket && level != kIpProtoTcp) return Fail(kEInval);
    if (level == kSolSocket) {
        switch (name) {
            case kSoAcceptConn:
                return WriteInt(value, length, sock->listening ? 1 : 0);
            case kSoType:
                return WriteInt(value, length, sock->stream ? kSockStream : kSockDgram);
            case kSoError: {
                int err = 0;
                socklen_t size = sizeof err;
                if (::getsockopt(sock->fd, SOL_SOCKET, SO_ERROR, &err, &size) != 0)
                    return FailErrno();
                return WriteInt(value, length, ErrorFromErrno(err));
            }
            case kSoLinger:
            case kSoDontLinger: {
                struct linger l {};
                socklen_t size = sizeof l;
                if (::getsockopt(sock->fd, SOL_SOCKET, SO_LINGER, &l, &size) != 0)
                    return FailErrno();
                if (name == kSoDontLinger) return WriteInt(value, length, l.l_onoff ? 0 : 1);
                if (*length < 4) return Fail(kEFault);
                uint16_t fields[2] = {static_cast<uint16_t>(l.l_onoff ? 1 : 0),
                                      static_cast<uint16_t>(l.l_linger)};
                std::memcpy(value, fields, sizeof fields);
                *length = sizeof fields;
                return 0;
            }
            case kSoSndTimeo:
            case kSoRcvTimeo: {
                timeval tv{};
                socklen_t size = sizeof tv;
                if (::getsockopt(sock->fd, SOL_SOCKET,
                                 name == kSoSndTimeo ? SO_SNDTIMEO : SO_RCVTIMEO, &tv, &size) != 0)
                    return FailErrno();
                return WriteInt(value, length,
                                static_cast<int>(tv.tv_sec * 1000 + tv.tv_usec / 1000));
            }
            default:
                break;
        }
    }
    int sysLevel, sysName;
    if (!PlainOption(level, name, sysLevel, sysName)) return Fail(kENoProtoOpt);
    int v = 0;
    socklen_t size = sizeof v;
    if (::getsockopt(sock->fd, sysLevel, sysName, &v, &size) != 0) return FailErrno();
#ifdef __linux__
    // Linux reports twice the buffer size it was given (the rest is its bookkeeping); give back
    // the size a program asked for.
    if (sysLevel == SOL_SOCKET && (sysName == SO_SNDBUF || sysName == SO_RCVBUF)) v /= 2;
#endif
    if (sysName != SO_SNDBUF && sysName != SO_RCVBUF) v = v != 0 ? 1 : 0;
    return WriteInt(value, length, v);
}

int Control(uintptr_t s, uint32_t command, unsigned long* argument) {
    std::lock_guard<std::mutex> lock(GlobalMutex());
    Sock* sock = FindLocked(s);
    if (sock == nullptr) return Fail(kENotSock);
    if (argument == nullptr) return Fail(kEFault);
    switch (command) {
        case kFionBio: {
            const bool on = *argument != 0;
            // A socket with notifications stays non-blocking until they are switched off.
            if (!on && sock->events != 0) return Fail(kEInval);
            if (!SetNonBlocking(sock->fd, on)) return FailErrno();
            sock->nonBlocking = on;
            return 0;
        }
        case kFionRead: {
            int n = 0;
            if (sock->listening) {
                *argument = 0;
                return 0;
            }
            if (::ioctl(sock->fd, FIONREAD, &n) != 0) return FailErrno();
            *argument = static_cast<unsigned long>(std::max(n, 0));
            return 0;
        }
        case kSiocAtMark:
            *argument = 1;  // urgent data is never pending apart from the stream
            return 0;
        default:
            return Fail(kEInval);
    }
}

int MaxSockets() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 32767;
    return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 32767));
}

}  // namespace qwin::net
