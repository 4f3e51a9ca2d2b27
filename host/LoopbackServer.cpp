#include "host/LoopbackServer.h"

namespace host {

namespace {

constexpr const char* kWindowClass = "QuorvHostServer";
constexpr UINT kSocketMessage = WM_USER + 1;
// A request head larger than this is no request of ours.
constexpr std::size_t kMaxHead = 65536;

bool StartSockets() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(1, 1), &data) == 0;
    }();
    return started;
}

}  // namespace

LoopbackServer::~LoopbackServer() {
    for (auto& entry : clients_) closesocket(entry.first);
    clients_.clear();
    if (listener_ != INVALID_SOCKET) closesocket(listener_);
    if (window_ != nullptr) DestroyWindow(window_);
}

bool LoopbackServer::Serve(std::string body, std::string& error) {
    reply_ = "HTTP/1.0 200 OK\r\nContent-Type: application/rss+xml\r\nContent-Length: " +
             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    if (listener_ != INVALID_SOCKET) return true;
    if (!StartSockets()) {
        error = "the sockets cannot be started";
        return false;
    }
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = &LoopbackServer::WindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = kWindowClass;
    RegisterClassA(&wc);  // fails harmlessly when a second server registers it again
    window_ = CreateWindowExA(0, kWindowClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance,
                              nullptr);
    if (window_ == nullptr) {
        error = "cannot create the server's window (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = static_cast<ULONG>(htonl(INADDR_LOOPBACK));
    int length = sizeof address;
    if (s == INVALID_SOCKET ||
        bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        listen(s, SOMAXCONN) != 0 ||
        WSAAsyncSelect(s, window_, kSocketMessage, FD_ACCEPT | FD_READ | FD_WRITE | FD_CLOSE) !=
            0) {
        error = "cannot listen on 127.0.0.1 (error " + std::to_string(WSAGetLastError()) + ")";
        if (s != INVALID_SOCKET) closesocket(s);
        return false;
    }
    listener_ = s;
    hostAndPort_ = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    return true;
}

LRESULT CALLBACK LoopbackServer::WindowProc(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
    if (message != kSocketMessage) return DefWindowProcA(window, message, wParam, lParam);
    auto* self = reinterpret_cast<LoopbackServer*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self != nullptr) self->OnSocket(static_cast<SOCKET>(wParam), WSAGETSELECTEVENT(lParam));
    return 0;
}

void LoopbackServer::OnSocket(SOCKET socket, int event) {
    if (socket == listener_) {
        if (event == FD_ACCEPT) Accept();
        return;
    }
    auto it = clients_.find(socket);
    if (it == clients_.end()) return;
    switch (event) {
        case FD_READ:
            Receive(socket, it->second);
            break;
        case FD_WRITE:
            if (it->second.answering) Send(socket, it->second);
            break;
        case FD_CLOSE:
            // A reply under way goes on until it is sent or fails. Otherwise what arrived with the
            // close may still complete a request; a client that left without one is dropped.
            if (it->second.answering) break;
            Receive(socket, it->second);
            if (auto left = clients_.find(socket);
                left != clients_.end() && !left->second.answering)
                Drop(socket);
            break;
        default:
            break;
    }
}

void LoopbackServer::Accept() {
    // Accepted sockets inherit the listener's notifications.
    for (;;) {
        SOCKET client = accept(listener_, nullptr, nullptr);
        if (client == INVALID_SOCKET) return;
        clients_[client] = Client{};
    }
}

void LoopbackServer::Receive(SOCKET socket, Client& client) {
    char buffer[4096];
    int got = recv(socket, buffer, sizeof buffer, 0);
    if (got > 0 && !client.answering) client.received.append(buffer, static_cast<std::size_t>(got));
    if (got == 0 && !client.answering) {
        Drop(socket);
        return;
    }
    if (client.answering) return;
    std::size_t end = client.received.find("\r\n\r\n");
    if (end == std::string::npos) {
        if (client.received.size() > kMaxHead) Drop(socket);
        return;
    }
    requests_.push_back(client.received.substr(0, client.received.find("\r\n")));
    client.answering = true;
    client.reply = reply_;
    Send(socket, client);
}

void LoopbackServer::Send(SOCKET socket, Client& client) {
    while (client.sent < client.reply.size()) {
        int n = send(socket, client.reply.data() + client.sent,
                     static_cast<int>(client.reply.size() - client.sent), 0);
        if (n == SOCKET_ERROR) {
            // FD_WRITE comes once there is room again.
            if (WSAGetLastError() != WSAEWOULDBLOCK) Drop(socket);
            return;
        }
        client.sent += static_cast<std::size_t>(n);
    }
    shutdown(socket, 1);  // SD_SEND, which the system's Winsock 1.1 header does not define
    Drop(socket);
}

void LoopbackServer::Drop(SOCKET socket) {
    closesocket(socket);
    clients_.erase(socket);
}

}  // namespace host
