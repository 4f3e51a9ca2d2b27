#include "ScriptedServer.h"

#ifdef _WIN32
// Plain Winsock 2 on purpose: the engine under test brings its own socket layer over wsock32,
// and its peer must not share any of it. winsock2.h brings windows.h in itself, in the order
// that keeps the old winsock.h out.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <thread>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

namespace scripted {
namespace {

// --- the few system services the peer needs, on Winsock or on POSIX sockets --------------------

#ifdef _WIN32
using Socket = SOCKET;
using AddressLength = int;
const Socket kNoSocket = INVALID_SOCKET;
constexpr int kSendFlags = 0;
constexpr int kShutWrite = SD_SEND;

bool StartSockets() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}
void CloseSocket(Socket s) {
    closesocket(s);
}
bool Readable(Socket s, int timeoutMs) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    timeval wait{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    return select(0, &readable, nullptr, nullptr, &wait) > 0;
}
void SleepMs(int ms) {
    Sleep(static_cast<DWORD>(ms));
}

// The MinGW runtime in use has no std::thread or std::mutex.
class Mutex {
  public:
    Mutex() { InitializeCriticalSection(&section_); }
    ~Mutex() { DeleteCriticalSection(&section_); }
    void lock() { EnterCriticalSection(&section_); }
    void unlock() { LeaveCriticalSection(&section_); }

  private:
    CRITICAL_SECTION section_;
};

class Worker {
  public:
    void Start(std::function<void()> body) {
        body_ = std::move(body);
        handle_ = CreateThread(nullptr, 0, &Worker::Main, this, 0, nullptr);
    }
    bool Running() const { return handle_ != nullptr; }
    void Join() {
        if (!handle_) return;
        WaitForSingleObject(handle_, INFINITE);
        CloseHandle(handle_);
        handle_ = nullptr;
    }

  private:
    static DWORD WINAPI Main(LPVOID self) {
        static_cast<Worker*>(self)->body_();
        return 0;
    }
    std::function<void()> body_;
    HANDLE handle_ = nullptr;
};
#else
using Socket = int;
using AddressLength = socklen_t;
constexpr Socket kNoSocket = -1;
constexpr int kSendFlags = MSG_NOSIGNAL;
constexpr int kShutWrite = SHUT_WR;

bool StartSockets() {
    return true;
}
void CloseSocket(Socket s) {
    close(s);
}
bool Readable(Socket s, int timeoutMs) {
    pollfd p{s, POLLIN, 0};
    return poll(&p, 1, timeoutMs) > 0;
}
void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

using Mutex = std::mutex;

class Worker {
  public:
    void Start(std::function<void()> body) { thread_ = std::thread(std::move(body)); }
    bool Running() const { return thread_.joinable(); }
    void Join() {
        if (thread_.joinable()) thread_.join();
    }

  private:
    std::thread thread_;
};
#endif

class Guard {
  public:
    explicit Guard(Mutex& mutex) : mutex_(mutex) { mutex_.lock(); }
    ~Guard() { mutex_.unlock(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

  private:
    Mutex& mutex_;
};

// A socket bound to 127.0.0.1 on a free port, or kNoSocket.
Socket BoundLoopbackSocket(int& port) {
    port = 0;
    if (!StartSockets()) return kNoSocket;
    const Socket s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == kNoSocket) return s;
#ifndef _WIN32
    // On Windows the option would let another socket take the port away.
    const int on = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
#endif
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    AddressLength length = sizeof address;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        CloseSocket(s);
        return kNoSocket;
    }
    port = ntohs(address.sin_port);
    return s;
}

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

Clock::time_point DeadlineIn(int ms) {
    return Clock::now() + std::chrono::milliseconds(ms);
}

// How often a wait looks at the stop flag.
constexpr int kSliceMs = 20;
// How long an orderly close waits for the client to close in turn.
constexpr int kCloseWaitMs = 500;

}  // namespace

Step Expect(std::string bytes) {
    return {Step::kExpect, std::move(bytes)};
}
Step ExpectRequest(std::string pattern) {
    return {Step::kExpectRequest, std::move(pattern)};
}
Step ExpectClose(int withinMs) {
    return {Step::kExpectClose, {}, withinMs};
}
Step Send(std::string bytes, std::size_t times) {
    return {Step::kSend, std::move(bytes), 0, times};
}
Step SendBytewise(std::string bytes, int gapMs) {
    return {Step::kSend, std::move(bytes), std::max(gapMs, 1)};
}
Step Pause(int ms) {
    return {Step::kPause, {}, ms};
}
Step Close() {
    return {Step::kClose, {}};
}
Step Reset() {
    return {Step::kReset, {}};
}
Step Hold(int atMostMs) {
    return {Step::kHold, {}, atMostMs};
}
Step Echo(int atMostMs) {
    return {Step::kEcho, {}, atMostMs};
}

bool ReadWholeFile(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::string HttpReply(const std::string& body, const std::string& status,
                      const std::string& headers) {
    return "HTTP/1.0 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
           headers + "\r\n" + body;
}

std::vector<Script> Replies(const std::vector<std::string>& replies, int delayMs) {
    std::vector<Script> scripts;
    for (const std::string& reply : replies) {
        if (reply.empty()) {
            scripts.push_back({ExpectRequest(), Hold(3000)});
        } else {
            scripts.push_back({ExpectRequest(), Pause(delayMs), Send(reply), Close()});
        }
    }
    return scripts;
}

bool MatchesPattern(const std::string& pattern, const std::string& actual) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const auto star = pattern.find("{*}", from);
        parts.push_back(pattern.substr(from, star - from));
        if (star == std::string::npos) break;
        from = star + 3;
    }
    if (parts.size() == 1) return pattern == actual;
    if (!actual.starts_with(parts.front()) || !actual.ends_with(parts.back())) return false;
    if (parts.front().size() + parts.back().size() > actual.size()) return false;
    std::size_t at = parts.front().size();
    const std::size_t end = actual.size() - parts.back().size();
    for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
        const auto found = actual.find(parts[i], at);
        if (found == std::string::npos || found + parts[i].size() > end) return false;
        at = found + parts[i].size();
    }
    return true;
}

std::string Visible(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n\n";
        } else if (c < 32 || c > 126) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int UnusedPort() {
    int port = 0;
    const Socket s = BoundLoopbackSocket(port);
    if (s == kNoSocket) return 0;
    CloseSocket(s);
    return port;
}

struct ScriptedServer::State {
    Socket listener = kNoSocket;
    int port = 0;
    std::vector<Script> connections;
    Options options;
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::atomic<int> accepted{0};
    Worker worker;
    mutable Mutex mutex;
    std::vector<std::string> received;
    std::vector<std::string> problems;

    class Connection;
    void Serve();
    void Play(Socket s, const Script& script, std::size_t index);
    void Fail(const std::string& why) {
        Guard guard(mutex);
        problems.push_back(why);
    }
    void CloseListener() {
        if (listener != kNoSocket) CloseSocket(listener);
        listener = kNoSocket;
    }
};

// One accepted connection: what has arrived and not been taken by a step yet.
class ScriptedServer::State::Connection {
  public:
    Connection(Socket s, std::size_t index, State& state)
        : socket_(s), index_(index), state_(state) {}

    bool PeerClosed() const { return peerClosed_; }

    // Waits for more bytes until the deadline; false when none came or the client is gone.
    bool Fill(Clock::time_point deadline) {
        while (!peerClosed_ && !state_.stop) {
            const int left = MillisecondsLeft(deadline);
            if (left == 0) return false;
            if (!Readable(socket_, std::min(left, kSliceMs))) continue;
            char buffer[65536];
            const int n = static_cast<int>(recv(socket_, buffer, sizeof buffer, 0));
            if (n <= 0) {
                peerClosed_ = true;
                return false;
            }
            pending_.append(buffer, static_cast<std::size_t>(n));
            if (state_.options.record) {
                Guard guard(state_.mutex);
                state_.received[index_].append(buffer, static_cast<std::size_t>(n));
            }
            return true;
        }
        return false;
    }

    // Up to `count` bytes, waiting (bounded) for them.
    std::string Take(std::size_t count) {
        const auto deadline = DeadlineIn(kStepWaitMs);
        while (pending_.size() < count && Fill(deadline)) {
        }
        return TakeFront(std::min(count, pending_.size()));
    }

    // One request: the head up to its blank line and as many body bytes as its Content-Length
    // announces; what arrived when the wait ended otherwise.
    std::string TakeRequest() {
        const auto deadline = DeadlineIn(kStepWaitMs);
        for (;;) {
            const auto end = pending_.find("\r\n\r\n");
            if (end != std::string::npos) {
                std::size_t body = 0;
                const auto field = pending_.find("\r\nContent-Length: ");
                if (field != std::string::npos && field < end) {
                    // A length beyond anything a test sends only makes the wait run out.
                    body = std::min<std::size_t>(
                        std::strtoul(pending_.c_str() + field + 18, nullptr, 10), 1u << 30);
                }
                if (pending_.size() >= end + 4 + body) return TakeFront(end + 4 + body);
            }
            if (!Fill(deadline)) return TakeFront(pending_.size());
        }
    }

    // Everything until the client closes or the time is up; with `echo` sent straight back.
    std::string TakeUntilClose(int atMostMs, bool echo) {
        const auto deadline = DeadlineIn(atMostMs);
        std::string all;
        do {
            if (echo && !pending_.empty() && !SendAll(pending_)) break;
            all += TakeFront(pending_.size());
        } while (Fill(deadline));
        return all;
    }

    bool SendAll(const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const int n = static_cast<int>(send(
                socket_, bytes.data() + sent,
                static_cast<int>(std::min<std::size_t>(bytes.size() - sent, 1 << 20)), kSendFlags));
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Pauses in slices, so that a stopping server does not wait for the pause to end.
    void PauseFor(int ms) {
        const auto deadline = DeadlineIn(ms);
        for (int left = ms; left > 0 && !state_.stop; left = MillisecondsLeft(deadline)) {
            SleepMs(std::min(left, kSliceMs));
        }
    }

    void OrderlyClose() {
        shutdown(socket_, kShutWrite);
        // Let the client read to the end before the socket goes, so that the close is orderly.
        TakeUntilClose(kCloseWaitMs, false);
        CloseSocket(socket_);
    }

    void ResetClose() {
        linger hard{1, 0};
        setsockopt(socket_, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard),
                   sizeof hard);
        CloseSocket(socket_);
    }

  private:
    std::string TakeFront(std::size_t count) {
        std::string front = pending_.substr(0, count);
        pending_.erase(0, count);
        return front;
    }

    Socket socket_;
    std::size_t index_;
    State& state_;
    std::string pending_;
    bool peerClosed_ = false;
};

void ScriptedServer::State::Serve() {
    const bool repeat = options.after == After::kRepeatLast && !connections.empty();
    for (std::size_t i = 0; !stop; ++i) {
        if (i >= connections.size() && !repeat) break;
        const Script& script = connections[std::min(i, connections.size() - 1)];
        // A server that serves for ever waits as long as it runs; a scripted one not.
        const auto deadline = DeadlineIn(repeat ? 0 : kStepWaitMs);
        Socket s = kNoSocket;
        while (!stop && (repeat || MillisecondsLeft(deadline) > 0)) {
            if (!Readable(listener, kSliceMs)) continue;
            s = accept(listener, nullptr, nullptr);
            if (s != kNoSocket) break;
        }
        if (s == kNoSocket) {
            if (!stop) Fail("connection " + std::to_string(i + 1) + " never came");
            break;
        }
        // Sends and receives that block are bounded too.
#ifdef _WIN32
        const DWORD timeout = kStepWaitMs;
#else
        const timeval timeout{kStepWaitMs / 1000, 0};
#endif
        setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout),
                   sizeof timeout);
        if (options.record) {
            Guard guard(mutex);
            received.emplace_back();
        }
        ++accepted;
        Play(s, script, options.record ? i : 0);
        if (i + 1 == connections.size()) done = true;
    }
    done = true;
    if (options.after == After::kRefuse) CloseListener();
}

void ScriptedServer::State::Play(Socket s, const Script& script, std::size_t index) {
    const std::string which = "connection " + std::to_string(accepted) + ": ";
    Connection c(s, index, *this);
    for (const Step& step : script) {
        if (stop) break;
        switch (step.kind) {
            case Step::kExpect: {
                const std::string got = c.Take(step.bytes.size());
                if (got != step.bytes) {
                    Fail(which + "received differs; expected\n" + Visible(step.bytes) +
                         "\nreceived\n" + Visible(got));
                }
                break;
            }
            case Step::kExpectRequest: {
                const std::string got = c.TakeRequest();
                if (!MatchesPattern(step.bytes, got)) {
                    Fail(which + "request differs; expected\n" + Visible(step.bytes) +
                         "\nreceived\n" + Visible(got));
                }
                break;
            }
            case Step::kExpectClose: {
                const std::string more = c.TakeUntilClose(step.ms, false);
                if (!more.empty()) Fail(which + "further bytes came\n" + Visible(more));
                if (!c.PeerClosed() && !stop) {
                    Fail(which + "the client did not close within " + std::to_string(step.ms) +
                         " ms");
                }
                break;
            }
            case Step::kSend:
                if (step.ms > 0) {
                    for (char byte : step.bytes) {
                        if (!c.SendAll(std::string(1, byte))) return c.OrderlyClose();
                        c.PauseFor(step.ms);
                    }
                } else {
                    for (std::size_t i = 0; i < step.count; ++i) {
                        // The client went away; that may be what the test is about.
                        if (!c.SendAll(step.bytes)) return c.OrderlyClose();
                    }
                }
                break;
            case Step::kPause:
                c.PauseFor(step.ms);
                break;
            case Step::kClose:
                return c.OrderlyClose();
            case Step::kReset:
                return c.ResetClose();
            case Step::kHold:
            case Step::kEcho:
                c.TakeUntilClose(step.ms, step.kind == Step::kEcho);
                break;
        }
    }
    c.OrderlyClose();
}

ScriptedServer::ScriptedServer() : state_(new State) {
    state_->listener = BoundLoopbackSocket(state_->port);
    if (state_->listener != kNoSocket && listen(state_->listener, 128) != 0) {
        state_->CloseListener();
        state_->port = 0;
    }
}

ScriptedServer::ScriptedServer(std::vector<Script> connections, Options options)
    : ScriptedServer() {
    Start(std::move(connections), options);
}

ScriptedServer::~ScriptedServer() {
    state_->stop = true;
    state_->worker.Join();
    state_->CloseListener();
}

int ScriptedServer::Port() const {
    return state_->port;
}

std::string ScriptedServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(Port()) + path;
}

void ScriptedServer::Start(std::vector<Script> connections, Options options) {
    State& s = *state_;
    if (s.worker.Running()) return s.Fail("started twice");
    s.connections = std::move(connections);
    s.options = options;
    if (s.listener == kNoSocket) {
        s.done = true;
        return s.Fail("no port to listen on");
    }
    s.worker.Start([&s] { s.Serve(); });
}

int ScriptedServer::Connections() const {
    return state_->accepted;
}

std::vector<std::string> ScriptedServer::Received() const {
    Guard guard(state_->mutex);
    return state_->received;
}

std::string ScriptedServer::Received(std::size_t connection) const {
    Guard guard(state_->mutex);
    return connection < state_->received.size() ? state_->received[connection] : std::string();
}

std::string ScriptedServer::Failure() const {
    Guard guard(state_->mutex);
    std::string all;
    for (const auto& problem : state_->problems) all += (all.empty() ? "" : "\n") + problem;
    return all;
}

bool ScriptedServer::WaitDone(int timeoutMs) const {
    const auto deadline = DeadlineIn(timeoutMs);
    while (!state_->done && MillisecondsLeft(deadline) > 0) SleepMs(5);
    return state_->done;
}

std::vector<std::string> ScriptedServer::Finish() {
    State& s = *state_;
    if (s.options.after == After::kRepeatLast) s.stop = true;
    s.worker.Join();
    // The client is done: a connection still waiting to be accepted is one too many.
    if (s.listener != kNoSocket && Readable(s.listener, 0)) {
        s.Fail("an unexpected further connection");
    }
    s.stop = true;
    Guard guard(s.mutex);
    return s.problems;
}

}  // namespace scripted
