// A scripted HTTP server on 127.0.0.1 for the engine and component tests: each accepted
// connection has its request read up to the blank line (and a PUT's body) and recorded, then
// gets the next scripted reply and is closed. It runs on a thread of its own and stops by
// itself. An empty reply stands for a server that never answers. The sockets live in
// loopback_server.cpp, away from the platform layer's names.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace testing_loopback {

class LoopbackServer {
  public:
    // `delayMs`: how long each reply waits after its request has arrived (a slow server).
    explicit LoopbackServer(std::vector<std::string> replies, int delayMs = 0);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int Port() const;
    std::string Url(const std::string& path = "/feed.xml") const {
        return "http://127.0.0.1:" + std::to_string(Port()) + path;
    }
    // The requests received so far, in order.
    std::vector<std::string> Requests() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// A complete HTTP/1.0 reply with a Content-Length.
inline std::string Reply(const std::string& body, const std::string& status = "200 OK",
                         const std::string& headers = "") {
    return "HTTP/1.0 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
           headers + "\r\n" + body;
}

}  // namespace testing_loopback
