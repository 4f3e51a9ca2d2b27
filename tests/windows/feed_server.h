// A one-thread HTTP server on 127.0.0.1 for the win32 engine check: it answers every request
// with the same reply and closes the connection, until it is stopped or its time runs out; or
// it plays a hostile peer (a tunnel that never ends its reply, a kept connection closed idle).
#pragma once

#include <string>

namespace windows_check {

// How the server answers.
enum class Behaviour {
    kFeed,           // the reply, then the connection is closed
    kEndlessTunnel,  // grants a CONNECT, then sends header lines without end, `gapMs` apart
    kIdleClose,      // the reply kept alive, then the idle connection is closed after `gapMs`
};

class FeedServer {
  public:
    // Listens on a free port and starts serving `body` as an RSS document. Port() is 0 when
    // the server could not start.
    explicit FeedServer(std::string body, Behaviour behaviour = Behaviour::kFeed, int gapMs = 0);
    ~FeedServer();
    FeedServer(const FeedServer&) = delete;
    FeedServer& operator=(const FeedServer&) = delete;

    unsigned short Port() const { return port_; }
    // Requests answered so far, and connections accepted.
    int Served() const;
    int Connections() const;
    // The first request's first line, once Served() has counted it.
    std::string FirstRequestLine() const;

  private:
    static unsigned long __stdcall ThreadMain(void* self);
    void Serve();

    void Answer(unsigned int client, const std::string& head);

    Behaviour behaviour_;
    int gapMs_;
    std::string reply_;
    std::string firstRequestLine_;
    unsigned short port_ = 0;
    unsigned int listener_ = ~0u;
    void* thread_ = nullptr;
    volatile long stop_ = 0;
    volatile long served_ = 0;
    volatile long connections_ = 0;
};

// A loopback port that nothing listens on: bound once, then closed. 0 when none could be had.
unsigned short ClosedPort();

}  // namespace windows_check
