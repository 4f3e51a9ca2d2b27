#include "ScriptedServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace httptest {
namespace {

constexpr int kAcceptWaitMs = 4000;
constexpr int kRequestWaitMs = 3000;

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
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
            out += char(c);
        }
    }
    return out;
}

// Reads one request: the head up to its blank line and as many body bytes as its
// Content-Length announces.
std::string ReadRequest(int socket, int waitMs, bool& peerClosed) {
    std::string request;
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    std::size_t wanted = std::string::npos;
    peerClosed = false;
    while (request.size() < wanted) {
        pollfd p{socket, POLLIN, 0};
        if (poll(&p, 1, MillisecondsLeft(deadline)) <= 0) break;
        char buffer[4096];
        const ssize_t n = recv(socket, buffer, sizeof buffer, 0);
        if (n <= 0) {
            peerClosed = true;
            break;
        }
        request.append(buffer, std::size_t(n));
        if (wanted == std::string::npos) {
            const auto end = request.find("\r\n\r\n");
            if (end != std::string::npos) {
                std::size_t body = 0;
                const auto field = request.find("\r\nContent-Length: ");
                if (field != std::string::npos && field < end) {
                    body = std::strtoul(request.c_str() + field + 18, nullptr, 10);
                }
                wanted = end + 4 + body;
            }
        }
    }
    return request;
}

}  // namespace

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

ScriptedServer::ScriptedServer() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 8);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
}

ScriptedServer::~ScriptedServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
}

void ScriptedServer::Start(std::vector<ConnectionScript> connections) {
    connections_ = std::move(connections);
    thread_ = std::thread([this] { Serve(); });
}

std::vector<std::string> ScriptedServer::Finish() {
    if (thread_.joinable()) thread_.join();
    // The client is done: a connection still waiting to be accepted is one too many.
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, 0) > 0) problems_.push_back("an unexpected further connection");
    return problems_;
}

void ScriptedServer::Serve() {
    for (std::size_t i = 0; i < connections_.size() && !stop_; ++i) {
        const ConnectionScript& script = connections_[i];
        pollfd p{listener_, POLLIN, 0};
        if (poll(&p, 1, kAcceptWaitMs) <= 0) {
            problems_.push_back("connection " + std::to_string(i + 1) + " never came");
            return;
        }
        const int connection = accept(listener_, nullptr, nullptr);
        if (connection < 0) {
            problems_.push_back("accept failed");
            return;
        }
        ServeOne(connection, script, int(i) + 1);
    }
}

void ScriptedServer::ServeOne(int connection, const ConnectionScript& script, int index) {
    const std::string which = "connection " + std::to_string(index) + ": ";
    bool peerClosed = false;
    for (const Exchange& exchange : script.exchanges) {
        if (!exchange.expect.empty()) {
            const std::string request = ReadRequest(connection, kRequestWaitMs, peerClosed);
            if (!MatchesPattern(exchange.expect, request)) {
                problems_.push_back(which + "request differs; expected\n" +
                                    Visible(exchange.expect) + "\nreceived\n" + Visible(request));
            }
        }
        bool gone = false;
        for (const Piece& piece : exchange.pieces) {
            if (piece.pauseBeforeMs > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(piece.pauseBeforeMs));
            }
            std::size_t sent = 0;
            while (sent < piece.bytes.size()) {
                const ssize_t n = send(connection, piece.bytes.data() + sent,
                                       piece.bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;  // the client went away; that may be what the case is about
                sent += std::size_t(n);
            }
            if (sent < piece.bytes.size()) {
                gone = true;
                break;
            }
        }
        if (gone) break;
    }

    switch (script.ending) {
        case Ending::kClose:
            shutdown(connection, SHUT_WR);
            // Let the client read to the end before the socket goes, so that the close is orderly.
            {
                const auto deadline = Clock::now() + std::chrono::milliseconds(500);
                char sink[4096];
                for (;;) {
                    pollfd p{connection, POLLIN, 0};
                    if (poll(&p, 1, MillisecondsLeft(deadline)) <= 0) break;
                    if (recv(connection, sink, sizeof sink, 0) <= 0) break;
                }
            }
            break;
        case Ending::kReset: {
            linger hard{1, 0};
            setsockopt(connection, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            break;
        }
        case Ending::kSilence: {
            // Quiet until the client gives up (it closes) or the time runs out.
            const auto deadline = Clock::now() + std::chrono::milliseconds(script.silenceMs);
            char sink[4096];
            while (!stop_) {
                pollfd p{connection, POLLIN, 0};
                const int left = MillisecondsLeft(deadline);
                if (left == 0 || poll(&p, 1, std::min(left, 100)) < 0) break;
                if ((p.revents & POLLIN) && recv(connection, sink, sizeof sink, 0) <= 0) break;
            }
            break;
        }
    }
    close(connection);
}

}  // namespace httptest
