// The POSIX side of the socket benchmark: the loopback servers and the plain blocking client it
// is measured against. Plain C++ on the outside, so that it can sit beside the Windows API
// subset in one program.
#pragma once

#include <cstddef>
#include <string>

namespace netbench {

inline constexpr int kReceiveSize = 2048;

// Answers each connection's request with `reply`, then closes it.
class ExchangeServer {
  public:
    explicit ExchangeServer(std::string reply);
    ~ExchangeServer();
    int Port() const { return port_; }

  private:
    struct State;
    State* state_;
    int port_ = 0;
};

// Sends `bytes` bytes to each connection, then closes it.
class BulkServer {
  public:
    explicit BulkServer(std::size_t bytes);
    ~BulkServer();
    int Port() const { return port_; }

  private:
    struct State;
    State* state_;
    int port_ = 0;
};

// One connect / send / receive until the close / close, with blocking POSIX calls and
// kReceiveSize-byte receives. Returns the bytes received.
std::size_t PlainExchange(int port, const std::string& request);

}  // namespace netbench
