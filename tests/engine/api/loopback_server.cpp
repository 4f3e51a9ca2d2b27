#include "loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace testing_loopback {

struct LoopbackServer::State {
    std::vector<std::string> replies;
    int delayMs = 0;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stop{false};
    std::thread thread;
    mutable std::mutex lock;
    std::vector<std::string> requests;

    void Run();
    static std::string ReadRequest(int connection);
};

LoopbackServer::LoopbackServer(std::vector<std::string> replies, int delayMs) : state_(new State) {
    State& s = *state_;
    s.replies = std::move(replies);
    s.delayMs = delayMs;
    s.listener = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(s.listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(s.listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(s.listener, 8);
    socklen_t length = sizeof address;
    ::getsockname(s.listener, reinterpret_cast<sockaddr*>(&address), &length);
    s.port = ntohs(address.sin_port);
    s.thread = std::thread([&s] { s.Run(); });
}

LoopbackServer::~LoopbackServer() {
    state_->stop = true;
    state_->thread.join();
    if (state_->listener >= 0) ::close(state_->listener);
}

int LoopbackServer::Port() const {
    return state_->port;
}

std::vector<std::string> LoopbackServer::Requests() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->requests;
}

void LoopbackServer::State::Run() {
    // Bounded: one reply per connection, and never longer than ten seconds in all.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::size_t served = 0;
    while (!stop && served < replies.size() && std::chrono::steady_clock::now() < end) {
        pollfd waiting{listener, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0) continue;
        const int connection = ::accept(listener, nullptr, nullptr);
        if (connection < 0) continue;
        std::string request = ReadRequest(connection);
        {
            std::lock_guard<std::mutex> guard(lock);
            requests.push_back(request);
        }
        const std::string& reply = replies[served++];
        const auto answerAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
        while (!stop && std::chrono::steady_clock::now() < answerAt)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (reply.empty()) {
            // A server that never answers: hold the connection until the test is done.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (!stop && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::size_t sent = 0;
        while (sent < reply.size()) {
            const ssize_t n =
                ::send(connection, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        ::shutdown(connection, SHUT_WR);
        // Let the client read to the end before the descriptor goes.
        char drain[256];
        pollfd closing{connection, POLLIN, 0};
        for (int i = 0; i < 20 && ::poll(&closing, 1, 50) > 0; ++i) {
            if (::recv(connection, drain, sizeof drain, 0) <= 0) break;
        }
        ::close(connection);
    }
    // Whoever comes after the script is refused at once instead of waiting for a reply.
    ::close(listener);
    listener = -1;
}

std::string LoopbackServer::State::ReadRequest(int connection) {
    std::string request;
    char buffer[1024];
    pollfd reading{connection, POLLIN, 0};
    while (request.find("\r\n\r\n") == std::string::npos && ::poll(&reading, 1, 2000) > 0) {
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    // A PUT carries its body after the head; take what its Content-Length announces.
    const auto head = request.find("\r\n\r\n");
    const auto field = request.find("Content-Length: ");
    if (head != std::string::npos && field != std::string::npos && field < head) {
        const std::size_t length = std::stoul(request.substr(field + 16));
        while (request.size() < head + 4 + length && ::poll(&reading, 1, 2000) > 0) {
            const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request.append(buffer, static_cast<std::size_t>(n));
        }
    }
    return request;
}

}  // namespace testing_loopback
