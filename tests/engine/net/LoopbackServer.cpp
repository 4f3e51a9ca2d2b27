#include "LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace nettest {

namespace {

// Every blocking step gives up after this long, so a broken client cannot hang the suite.
constexpr int kStepTimeoutMs = 5000;

int Listen(int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd, 16);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
    port = ntohs(addr.sin_port);
    return fd;
}

bool Readable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, timeoutMs) > 0;
}

int AcceptWithin(int listenFd, const std::atomic<bool>& stop, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs && !stop; waited += 20) {
        if (Readable(listenFd, 20)) return accept(listenFd, nullptr, nullptr);
    }
    return -1;
}

}  // namespace

Step Expect(std::string bytes) {
    return {Step::kExpect, std::move(bytes)};
}
Step Send(std::string bytes) {
    return {Step::kSend, std::move(bytes)};
}
Step SendBytewise(std::string bytes, int gapMs) {
    return {Step::kSendBytewise, std::move(bytes), gapMs};
}
Step Sleep(int ms) {
    return {Step::kSleep, {}, ms};
}
Step Close() {
    return {Step::kClose, {}};
}
Step Reset() {
    return {Step::kReset, {}};
}
Step Hold() {
    return {Step::kHold, {}};
}
Step Echo() {
    return {Step::kEcho, {}};
}
Step ReadUntilClose() {
    return {Step::kReadUntilClose, {}};
}
Step Flood(std::string bytes, int gapMs) {
    return {Step::kFlood, std::move(bytes), gapMs};
}

ScriptServer::ScriptServer(std::vector<Step> script, int connections)
    : script_(std::move(script)), connections_(connections) {
    listenFd_ = Listen(port_);
    thread_ = std::thread([this] { Run(); });
}

ScriptServer::~ScriptServer() {
    stop_ = true;
    thread_.join();
    close(listenFd_);
}

std::string ScriptServer::Received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

std::string ScriptServer::Failure() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
}

bool ScriptServer::WaitDone(int timeoutMs) const {
    for (int waited = 0; waited < timeoutMs; waited += 5) {
        if (done_) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done_;
}

void ScriptServer::Fail(const std::string& why) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failure_.empty()) failure_ = why;
}

void ScriptServer::Run() {
    for (int i = 0; i < connections_ && !stop_; ++i) {
        const int fd = AcceptWithin(listenFd_, stop_, kStepTimeoutMs);
        if (fd < 0) {
            if (!stop_) Fail("no connection came");
            break;
        }
        Play(fd);
    }
    done_ = true;
}

void ScriptServer::Play(int fd) {
    bool open = true;
    for (const Step& step : script_) {
        if (stop_ || !open) break;
        switch (step.kind) {
            case Step::kExpect: {
                std::string got;
                while (got.size() < step.bytes.size() && !stop_) {
                    if (!Readable(fd, kStepTimeoutMs)) break;
                    char buffer[4096];
                    const std::size_t want =
                        std::min(sizeof buffer, step.bytes.size() - got.size());
                    const ssize_t n = recv(fd, buffer, want, 0);
                    if (n <= 0) break;
                    got.append(buffer, static_cast<std::size_t>(n));
                }
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    received_ += got;
                }
                if (got != step.bytes) Fail("expected [" + step.bytes + "], got [" + got + "]");
                break;
            }
            case Step::kSend:
                send(fd, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL);
                break;
            case Step::kSendBytewise:
                for (char c : step.bytes) {
                    send(fd, &c, 1, MSG_NOSIGNAL);
                    std::this_thread::sleep_for(std::chrono::milliseconds(step.ms));
                }
                break;
            case Step::kFlood: {
                const auto until =
                    std::chrono::steady_clock::now() + std::chrono::milliseconds(kStepTimeoutMs);
                while (!stop_ && std::chrono::steady_clock::now() < until) {
                    pollfd p{fd, POLLOUT, 0};
                    if (poll(&p, 1, 20) <= 0) continue;
                    if (p.revents & (POLLERR | POLLHUP)) break;
                    if (send(fd, step.bytes.data(), step.bytes.size(),
                             MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
                        errno != EAGAIN) {
                        break;
                    }
                    if (step.ms > 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(step.ms));
                }
                break;
            }
            case Step::kSleep:
                std::this_thread::sleep_for(std::chrono::milliseconds(step.ms));
                break;
            case Step::kClose:
                close(fd);
                open = false;
                break;
            case Step::kReset: {
                linger hard{1, 0};
                setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                close(fd);
                open = false;
                break;
            }
            case Step::kHold:
            case Step::kEcho:
            case Step::kReadUntilClose: {
                const auto until =
                    std::chrono::steady_clock::now() + std::chrono::milliseconds(kStepTimeoutMs);
                while (!stop_ && std::chrono::steady_clock::now() < until) {
                    if (!Readable(fd, 20)) continue;
                    char buffer[65536];
                    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
                    if (n <= 0) break;
                    if (step.kind != Step::kHold) {
                        std::lock_guard<std::mutex> lock(mutex_);
                        received_.append(buffer, static_cast<std::size_t>(n));
                    }
                    if (step.kind == Step::kEcho)
                        send(fd, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL);
                }
                break;
            }
        }
    }
    if (open) close(fd);
}

EchoServer::EchoServer() {
    listenFd_ = Listen(port_);
    thread_ = std::thread([this] { Run(); });
}

EchoServer::~EchoServer() {
    stop_ = true;
    thread_.join();
    close(listenFd_);
}

void EchoServer::Run() {
    std::vector<int> clients;
    while (!stop_) {
        std::vector<pollfd> fds;
        fds.push_back({listenFd_, POLLIN, 0});
        for (int c : clients) fds.push_back({c, POLLIN, 0});
        if (poll(fds.data(), fds.size(), 20) <= 0) continue;
        if (fds[0].revents & POLLIN) {
            const int c = accept(listenFd_, nullptr, nullptr);
            if (c >= 0) clients.push_back(c);
        }
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[65536];
            const ssize_t n = recv(fds[i].fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                close(fds[i].fd);
                clients.erase(std::find(clients.begin(), clients.end(), fds[i].fd));
                continue;
            }
            send(fds[i].fd, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL);
        }
    }
    for (int c : clients) close(c);
}

StalledListener::StalledListener() {
    listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listenFd_, 0);
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &length);
    port_ = ntohs(addr.sin_port);
    // Fill the accept queue; further connection requests are then dropped unanswered.
    for (int i = 0; i < 3; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        fillers_.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

StalledListener::~StalledListener() {
    for (int fd : fillers_) close(fd);
    close(listenFd_);
}

int ClosedPort() {
    int port = 0;
    const int fd = Listen(port);
    close(fd);
    return port;
}

}  // namespace nettest
