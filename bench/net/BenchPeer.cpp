#include "BenchPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace netbench {

namespace {

int Listen(int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd, 128);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
    port = ntohs(addr.sin_port);
    return fd;
}

// Accepts until stopped; `serve` runs on each connection in turn.
template <typename Serve>
void AcceptLoop(int listenFd, const std::atomic<bool>& stop, Serve serve) {
    while (!stop) {
        pollfd p{listenFd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        const int fd = accept(listenFd, nullptr, nullptr);
        if (fd < 0) continue;
        serve(fd);
        close(fd);
    }
}

}  // namespace

struct ExchangeServer::State {
    int listenFd;
    std::atomic<bool> stop{false};
    std::thread thread;
};

ExchangeServer::ExchangeServer(std::string reply) : state_(new State) {
    state_->listenFd = Listen(port_);
    state_->thread = std::thread([this, reply = std::move(reply)] {
        AcceptLoop(state_->listenFd, state_->stop, [&](int fd) {
            // The request ends with an empty line.
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) return;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        });
    });
}

ExchangeServer::~ExchangeServer() {
    state_->stop = true;
    state_->thread.join();
    close(state_->listenFd);
    delete state_;
}

struct BulkServer::State {
    int listenFd;
    std::atomic<bool> stop{false};
    std::thread thread;
};

BulkServer::BulkServer(std::size_t bytes) : state_(new State) {
    state_->listenFd = Listen(port_);
    state_->thread = std::thread([this, bytes] {
        std::vector<char> chunk(256 * 1024, 'b');
        AcceptLoop(state_->listenFd, state_->stop, [&](int fd) {
            std::size_t left = bytes;
            while (left > 0) {
                const ssize_t n =
                    send(fd, chunk.data(), std::min(left, chunk.size()), MSG_NOSIGNAL);
                if (n <= 0) return;
                left -= static_cast<std::size_t>(n);
            }
        });
    });
}

BulkServer::~BulkServer() {
    state_->stop = true;
    state_->thread.join();
    close(state_->listenFd);
    delete state_;
}

std::size_t PlainExchange(int port, const std::string& request) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    std::size_t total = 0;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char buffer[kReceiveSize];
        for (;;) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            total += static_cast<std::size_t>(n);
        }
    }
    close(fd);
    return total;
}

}  // namespace netbench
