// Plain Winsock 2 on purpose: the engine under test brings its own socket layer over wsock32,
// and the server must not share any of it.
#include "feed_server.h"

// winsock2.h brings windows.h in itself, in the order that keeps the old winsock.h out.
#include <winsock2.h>

#include <cstring>

namespace windows_check {
namespace {

// Nothing here may wait for ever: the whole check has a few seconds per step.
constexpr DWORD kLifetimeMs = 20000;
constexpr long kPollMicroseconds = 50000;
constexpr DWORD kClientTimeoutMs = 3000;

bool StartWinsock() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

SOCKET BoundLoopbackSocket(unsigned short& port) {
    port = 0;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return s;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    int length = sizeof address;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    port = ntohs(address.sin_port);
    return s;
}

// Reads the request head; the engine sends no body with a GET, nor with a CONNECT.
bool ReadRequestHead(SOCKET client, std::string& head) {
    char buffer[1024];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        const int got = recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) return false;
        head.append(buffer, static_cast<size_t>(got));
    }
    return head.compare(0, 4, "GET ") == 0 || head.compare(0, 8, "CONNECT ") == 0;
}

bool SendAll(SOCKET client, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        const int n = send(client, data.data() + sent, static_cast<int>(data.size() - sent), 0);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

FeedServer::FeedServer(std::string body, Behaviour behaviour, int gapMs)
    : behaviour_(behaviour), gapMs_(gapMs) {
    reply_ = "HTTP/1.0 200 OK\r\nContent-Type: application/rss+xml\r\nContent-Length: " +
             std::to_string(body.size()) +
             (behaviour == Behaviour::kIdleClose ? "\r\nConnection: keep-alive"
                                                 : "\r\nConnection: close") +
             "\r\n\r\n" + body;
    if (!StartWinsock()) return;
    unsigned short port = 0;
    SOCKET s = BoundLoopbackSocket(port);
    if (s == INVALID_SOCKET) return;
    if (listen(s, 8) != 0) {
        closesocket(s);
        return;
    }
    listener_ = static_cast<unsigned int>(s);
    thread_ = CreateThread(nullptr, 0, &FeedServer::ThreadMain, this, 0, nullptr);
    if (!thread_) {
        closesocket(s);
        listener_ = ~0u;
        return;
    }
    port_ = port;
}

FeedServer::~FeedServer() {
    InterlockedExchange(&stop_, 1);
    if (thread_) {
        // The thread looks at the stop flag at least every poll interval.
        WaitForSingleObject(static_cast<HANDLE>(thread_), 5000);
        CloseHandle(static_cast<HANDLE>(thread_));
    }
    if (listener_ != ~0u) closesocket(static_cast<SOCKET>(listener_));
}

int FeedServer::Served() const {
    return static_cast<int>(InterlockedCompareExchange(const_cast<long*>(&served_), 0, 0));
}

int FeedServer::Connections() const {
    return static_cast<int>(InterlockedCompareExchange(const_cast<long*>(&connections_), 0, 0));
}

std::string FeedServer::FirstRequestLine() const {
    return Served() > 0 ? firstRequestLine_ : std::string();
}

unsigned long __stdcall FeedServer::ThreadMain(void* self) {
    static_cast<FeedServer*>(self)->Serve();
    return 0;
}

void FeedServer::Serve() {
    const SOCKET listener = static_cast<SOCKET>(listener_);
    const DWORD started = GetTickCount();
    while (!InterlockedCompareExchange(&stop_, 0, 0) && GetTickCount() - started < kLifetimeMs) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(listener, &readable);
        timeval wait{0, kPollMicroseconds};
        if (select(0, &readable, nullptr, nullptr, &wait) <= 0) continue;
        SOCKET client = accept(listener, nullptr, nullptr);
        if (client == INVALID_SOCKET) continue;
        const DWORD timeout = kClientTimeoutMs;
        setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
                   sizeof timeout);
        setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout),
                   sizeof timeout);
        InterlockedIncrement(&connections_);
        std::string head;
        if (ReadRequestHead(client, head)) {
            if (served_ == 0) firstRequestLine_ = head.substr(0, head.find("\r\n"));
            Answer(static_cast<unsigned int>(client), head);
            // The interlocked count publishes the line to the thread that reads it.
            InterlockedIncrement(&served_);
        }
        shutdown(client, SD_SEND);
        closesocket(client);
    }
}

void FeedServer::Answer(unsigned int socket, const std::string& head) {
    const SOCKET client = static_cast<SOCKET>(socket);
    switch (behaviour_) {
        case Behaviour::kFeed:
            SendAll(client, reply_);
            break;
        case Behaviour::kEndlessTunnel: {
            if (head.compare(0, 8, "CONNECT ") != 0 || !SendAll(client, "HTTP/1.0 200 OK\r\n")) {
                break;
            }
            // Until the client gives up (a send then fails or times out) or the time runs out.
            const DWORD started = GetTickCount();
            while (!InterlockedCompareExchange(&stop_, 0, 0) &&
                   GetTickCount() - started < kLifetimeMs &&
                   SendAll(client, "X-Again: and again and again\r\n")) {
                if (gapMs_ > 0) Sleep(static_cast<DWORD>(gapMs_));
            }
            break;
        }
        case Behaviour::kIdleClose:
            SendAll(client, reply_);
            // The connection stays open for a while, as a kept one does, then the server ends it.
            Sleep(static_cast<DWORD>(gapMs_));
            break;
    }
}

unsigned short ClosedPort() {
    if (!StartWinsock()) return 0;
    unsigned short port = 0;
    SOCKET s = BoundLoopbackSocket(port);
    if (s == INVALID_SOCKET) return 0;
    closesocket(s);
    return port;
}

}  // namespace windows_check
