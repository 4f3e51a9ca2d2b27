// A scripted HTTP peer on 127.0.0.1 for the client's tests: a thread that accepts the
// connections a case describes, reads each request, compares it with the bytes the case
// expects, and plays back the pieces the case serves (with pauses, and ending with a close,
// a reset or a silence). Every wait is bounded, so a client that misbehaves fails the case
// instead of hanging the suite.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace httptest {

struct Piece {
    std::string bytes;
    int pauseBeforeMs = 0;
};

enum class Ending { kClose, kReset, kSilence };

// One request read from the connection and the pieces served in answer.
struct Exchange {
    std::string expect;  // "{*}" matches any run of bytes; empty: the request is not checked
    std::vector<Piece> pieces;
};

struct ConnectionScript {
    std::vector<Exchange> exchanges;
    Ending ending = Ending::kClose;
    int silenceMs = 0;  // how long a silent ending keeps the connection open at most
};

class ScriptedServer {
  public:
    ScriptedServer();
    ~ScriptedServer();

    int Port() const { return port_; }
    // Serves the connections in order on a thread of its own.
    void Start(std::vector<ConnectionScript> connections);
    // Waits for the thread; returns what went wrong on the server's side.
    std::vector<std::string> Finish();

  private:
    void Serve();
    void ServeOne(int connection, const ConnectionScript& script, int index);

    int listener_ = -1;
    int port_ = 0;
    std::vector<ConnectionScript> connections_;
    std::vector<std::string> problems_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// True when `actual` matches `pattern`, in which "{*}" stands for any run of bytes.
bool MatchesPattern(const std::string& pattern, const std::string& actual);

}  // namespace httptest
