// The notifications of WSAAsyncSelect, bridged to the message queue's poll() wait.
//
// Winsock posts a notification once and re-enables it only when the program acts on it: FD_READ
// again after a recv, FD_ACCEPT after an accept, FD_WRITE after a send that would have blocked.
// poll() is level-triggered, so each socket carries "armed" flags and is only polled for what
// is armed; a socket with nothing armed stays out of the poll set, which keeps a wait from
// spinning on data nobody has read yet.
#include <poll.h>
#include <sys/socket.h>

#include <vector>

#include "platform/posix/winsock_sys_internal.h"

namespace qwin::net {

namespace internal {

void NotifyLocked(Sock& sock, uintptr_t s, LONG event, int error) {
    if (sock.events == 0 || !(sock.events & event)) return;
    LPARAM reply = static_cast<LPARAM>(static_cast<DWORD>(
        (static_cast<DWORD>(error & 0xffff) << 16) | static_cast<DWORD>(event & 0xffff)));
    qwin::detail::PostLocked(sock.hwnd, sock.message, static_cast<WPARAM>(s), reply);
}

void WakeOwnerLocked(const Sock& sock) {
    if (sock.events != 0) qwin::detail::WakeLocked(qwin::detail::WindowQueueLocked(sock.hwnd));
}

}  // namespace internal

using namespace internal;

int AsyncSelect(uintptr_t s, HWND hwnd, UINT message, LONG events) {
    std::lock_guard<std::mutex> lock(GlobalMutex());
    Sock* sock = FindLocked(s);
    if (sock == nullptr) return Fail(kENotSock);
    if (events != 0 && qwin::detail::WindowQueueLocked(hwnd) == nullptr) return Fail(kEInval);
    // The socket is non-blocking from now on, whatever the events.
    if (!SetNonBlocking(sock->fd, true)) return FailErrno();
    sock->nonBlocking = true;
    WakeOwnerLocked(*sock);  // the previous window's thread, if it was another one
    sock->hwnd = events != 0 ? hwnd : nullptr;
    sock->message = message;
    sock->events = events;
    // Conditions that already hold are reported afresh.
    sock->readArmed = true;
    sock->acceptArmed = true;
    sock->closeSent = false;
    sock->writeArmed = sock->connected && (events & kFdWrite) != 0;
    WakeOwnerLocked(*sock);
    return 0;
}

}  // namespace qwin::net

// ---- the queue's side ------------------------------------------------------------------------

namespace qwin::detail {

void CollectSocketPollsLocked(Queue* queue, std::vector<PollFd>& fds) {
    using qwin::net::kFdAccept;
    using qwin::net::kFdClose;
    using qwin::net::kFdRead;
    using qwin::net::kFdWrite;
    for (auto& entry : qwin::net::internal::Table()) {
        auto& sock = entry.second;
        if (sock.events == 0 || WindowQueueLocked(sock.hwnd) != queue) continue;
        short events = 0;
        if (sock.connecting) {
            events = POLLOUT;
        } else if (sock.listening) {
            if ((sock.events & kFdAccept) && sock.acceptArmed) events = POLLIN;
        } else if (sock.connected && !sock.closeSent) {
            if ((sock.events & (kFdRead | kFdClose)) && sock.readArmed) events |= POLLIN;
            if ((sock.events & kFdWrite) && sock.writeArmed) events |= POLLOUT;
        }
        if (events != 0) fds.push_back(PollFd{sock.fd, events, 0, entry.first});
    }
}

void DispatchSocketPollsLocked(Queue* queue, const PollFd* fds, std::size_t count) {
    using namespace qwin::net;
    using namespace qwin::net::internal;
    for (std::size_t i = 0; i < count; ++i) {
        const short revents = fds[i].revents;
        if (revents == 0) continue;
        const uintptr_t s = fds[i].key;
        Sock* sock = FindLocked(s);
        if (sock == nullptr || sock->fd != fds[i].fd || sock->events == 0 ||
            WindowQueueLocked(sock->hwnd) != queue)
            continue;
        if (sock->connecting) {
            if (!(revents & (POLLOUT | POLLERR | POLLHUP))) continue;
            int err = 0;
            socklen_t size = sizeof err;
            ::getsockopt(sock->fd, SOL_SOCKET, SO_ERROR, &err, &size);
            sock->connecting = false;
            if (err == 0) {
                sock->connected = true;
                sock->readArmed = true;
                NotifyLocked(*sock, s, kFdConnect, 0);
                NotifyLocked(*sock, s, kFdWrite, 0);
            } else {
                NotifyLocked(*sock, s, kFdConnect, ErrorFromErrno(err));
            }
            continue;
        }
        if (sock->listening) {
            if ((revents & POLLIN) && sock->acceptArmed) {
                sock->acceptArmed = false;
                NotifyLocked(*sock, s, kFdAccept, 0);
            }
            continue;
        }
        if (!sock->connected || sock->closeSent) continue;
        if ((revents & (POLLIN | POLLERR | POLLHUP)) && sock->readArmed) {
            // Data, the peer's close, or a reset: a one-byte look tells which.
            char byte;
            ssize_t r = ::recv(sock->fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
            if (r > 0) {
                sock->readArmed = false;  // until the program calls recv
                NotifyLocked(*sock, s, kFdRead, 0);
            } else if (r == 0) {
                sock->closeSent = true;
                NotifyLocked(*sock, s, kFdClose, sock->resetError);
            } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                int code = ErrorFromErrno(errno);
                if (code == kEConnReset || code == kEConnAborted) sock->resetError = code;
                sock->closeSent = true;
                NotifyLocked(*sock, s, kFdClose, code);
            }
        }
        if ((revents & POLLOUT) && sock->writeArmed && !sock->closeSent) {
            sock->writeArmed = false;
            NotifyLocked(*sock, s, kFdWrite, 0);
        }
    }
}

}  // namespace qwin::detail
