// A small HTTP server on 127.0.0.1 inside the host, driven by socket notifications to a hidden
// window of its own: it serves while some message pump runs, such as the engine's during a
// fetch, and needs no thread. Every GET is answered with the same document, then the
// connection is closed.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace host {

class LoopbackServer {
  public:
    LoopbackServer() = default;
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Listens on a free port and serves `body` as an RSS document from then on; a second call
    // only changes the document. False with `error` when no port could be had.
    bool Serve(std::string body, std::string& error);
    // "127.0.0.1:PORT", empty before Serve succeeded.
    const std::string& HostAndPort() const { return hostAndPort_; }
    // The first line of every request answered so far.
    const std::vector<std::string>& Requests() const { return requests_; }

  private:
    struct Client {
        std::string received;
        std::string reply;
        std::size_t sent = 0;
        bool answering = false;
    };

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void OnSocket(SOCKET socket, int event);
    void Accept();
    void Receive(SOCKET socket, Client& client);
    void Send(SOCKET socket, Client& client);
    void Drop(SOCKET socket);

    HWND window_ = nullptr;
    SOCKET listener_ = INVALID_SOCKET;
    std::string hostAndPort_;
    std::string reply_;
    std::map<SOCKET, Client> clients_;
    std::vector<std::string> requests_;
};

}  // namespace host
