// The scripted peer on 127.0.0.1 that every suite, the Windows check and the benchmarks talk
// to: a thread that accepts connections one after another and plays a script on each — reads
// what the client must send and compares it, sends pieces (whole, one byte at a time, after
// pauses), and ends with an orderly close, a reset, a silence or an echo. Every wait is
// bounded, so a client that misbehaves fails its test instead of hanging the suite.
//
// Plain C++ on the outside: test files that include the Windows API subset use it too, and it
// builds for the win32 target on Winsock.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace scripted {

struct Step {
    enum Kind {
        kExpect,         // exactly `bytes`, read as many bytes as they have
        kExpectRequest,  // an HTTP request (head, then the body its Content-Length announces)
                         // matching `bytes`, in which "{*}" stands for any run of bytes
        kExpectClose,    // the client closes within `ms`, sending nothing more
        kSend,           // `bytes`, `count` times; when ms > 0 once, a byte every `ms`
        kPause,          // `ms` milliseconds
        kClose,          // an orderly close: end of data, then the client's close awaited
        kReset,          // a reset (linger 0, then close)
        kHold,           // silent until the client closes or `ms` have passed
        kEcho,           // everything back until the client closes or `ms` have passed
    };
    Kind kind;
    std::string bytes;
    int ms = 0;
    std::size_t count = 1;
};

// How long any one wait of the peer lasts at most.
constexpr int kStepWaitMs = 5000;

Step Expect(std::string bytes);
Step ExpectRequest(std::string pattern = "{*}");
Step ExpectClose(int withinMs = kStepWaitMs);
Step Send(std::string bytes, std::size_t times = 1);
Step SendBytewise(std::string bytes, int gapMs = 2);
Step Pause(int ms);
Step Close();
Step Reset();
Step Hold(int atMostMs = kStepWaitMs);
Step Echo(int atMostMs = kStepWaitMs);

using Script = std::vector<Step>;

// A file's bytes, to serve it; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string* bytes);
// A complete HTTP/1.0 reply with a Content-Length; `headers` are whole lines.
std::string HttpReply(const std::string& body, const std::string& status = "200 OK",
                      const std::string& headers = "");
// One connection per reply: the request is read, the reply sent `delayMs` later (a slow
// server) and the connection closed. An empty reply stands for a server that never answers.
std::vector<Script> Replies(const std::vector<std::string>& replies, int delayMs = 0);

// What happens to connections beyond the scripted ones.
enum class After {
    kReport,      // left waiting; Finish reports one as a fault
    kRefuse,      // the port closes, so they are refused at once
    kRepeatLast,  // the last script serves every further one until the server stops
};

struct Options {
    After after = After::kReport;
    // Keep what each connection received (a server that runs for ever may not want to).
    bool record = true;
};
// A server whose further connections are refused at once.
inline constexpr Options kRefuseMore{After::kRefuse};

class ScriptedServer {
  public:
    // Listens on a free port; Start serves.
    ScriptedServer();
    // Listens and serves these connections at once.
    explicit ScriptedServer(std::vector<Script> connections, Options options = {});
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    // 0 when no port could be had.
    int Port() const;
    std::string Url(const std::string& path = "/") const;
    // Serves the connections in order on a thread of its own.
    void Start(std::vector<Script> connections, Options options = {});

    // Connections accepted so far.
    int Connections() const;
    // What each accepted connection has received so far, in order.
    std::vector<std::string> Received() const;
    // One connection's bytes ("" for one not accepted).
    std::string Received(std::size_t connection) const;
    // What went wrong on the server's side so far, one line a fault ("" when nothing did).
    std::string Failure() const;
    // Waits (bounded) until every scripted connection has been served.
    bool WaitDone(int timeoutMs = 3 * kStepWaitMs) const;
    // Waits for the scripted connections, stops the server and returns its faults, with a
    // further connection still waiting among them.
    std::vector<std::string> Finish();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// A loopback port nothing listens on (bound once, then closed); 0 when none could be had.
int UnusedPort();

// True when `actual` matches `pattern`, in which "{*}" stands for any run of bytes.
bool MatchesPattern(const std::string& pattern, const std::string& actual);

// Bytes as a failure message shows them: \r, \n (and a line break), \xNN for the others.
std::string Visible(const std::string& bytes);

}  // namespace scripted
