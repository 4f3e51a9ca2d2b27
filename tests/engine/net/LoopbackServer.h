// Loopback servers that the socket tests talk to: a scripted one that plays exact byte
// exchanges, and an echo server. Plain C++ on the outside, so that test files which include the
// Windows API subset can use them.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

struct Step {
    enum Kind {
        kExpect,
        kSend,
        kSendBytewise,
        kSleep,
        kClose,
        kReset,
        kHold,
        kEcho,
        kReadUntilClose,
        kFlood
    };
    Kind kind;
    std::string bytes;
    int ms = 0;
};

// Reads exactly these bytes; a difference is recorded as the script's failure.
Step Expect(std::string bytes);
Step Send(std::string bytes);
// One byte at a time, `gapMs` apart.
Step SendBytewise(std::string bytes, int gapMs = 2);
Step Sleep(int ms);
// An orderly close.
Step Close();
// A reset (linger 0, then close).
Step Reset();
// Keeps the connection open without answering until the client closes it or the server stops.
Step Hold();
// Sends back everything until the client closes.
Step Echo();
// Collects everything until the client closes.
Step ReadUntilClose();
// Sends the bytes again and again, `gapMs` apart (0: as fast as the client takes them), until
// the client closes or the step's time runs out.
Step Flood(std::string bytes, int gapMs = 0);

// Accepts `connections` connections one after the other and plays the script on each.
class ScriptServer {
  public:
    explicit ScriptServer(std::vector<Step> script, int connections = 1);
    ~ScriptServer();
    ScriptServer(const ScriptServer&) = delete;
    ScriptServer& operator=(const ScriptServer&) = delete;

    int Port() const { return port_; }
    // Everything received so far, over all connections.
    std::string Received() const;
    // Empty while the script went as written.
    std::string Failure() const;
    // Waits (bounded) until the script has run on every connection.
    bool WaitDone(int timeoutMs = 3000) const;

  private:
    void Run();
    void Play(int fd);
    void Fail(const std::string& why);

    std::vector<Step> script_;
    int connections_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    mutable std::mutex mutex_;
    std::string received_;
    std::string failure_;
    std::thread thread_;
};

// Echoes on every connection, any number at a time, until destroyed.
class EchoServer {
  public:
    EchoServer();
    ~EchoServer();
    EchoServer(const EchoServer&) = delete;
    EchoServer& operator=(const EchoServer&) = delete;
    int Port() const { return port_; }

  private:
    void Run();
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A loopback port with nobody listening (connecting to it is refused).
int ClosedPort();

// A listener that never accepts and whose queue is already full: a connect to it neither
// completes nor fails until the client gives up.
class StalledListener {
  public:
    StalledListener();
    ~StalledListener();
    StalledListener(const StalledListener&) = delete;
    StalledListener& operator=(const StalledListener&) = delete;
    int Port() const { return port_; }

  private:
    int listenFd_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

}  // namespace nettest
