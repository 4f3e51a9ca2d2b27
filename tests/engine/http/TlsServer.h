// libssl on the server's side, for the tests of clients that meet misbehaving TLS servers.
// Kept apart from the tests, which see the socket layer's Windows names, not the system's.
#pragma once

#include <memory>
#include <string>

namespace tlstest {

enum class Version { kAny, kTls12, kTls13 };

// What a real server on `certificate`/`key` sends after the ClientHello (its whole first
// flight), from a handshake run in memory between two libssl sessions; "" when it fails.
std::string ServerFlight(const std::string& certificate, const std::string& key, Version version);

// One connection on 127.0.0.1 served on a thread: the handshake, the request head read,
// `reply` written as one record, then the socket closed with no close notification. With an
// empty `certificate` it is the same server in clear, to compare against.
class DroppingServer {
  public:
    DroppingServer(const std::string& certificate, const std::string& key, std::string reply);
    ~DroppingServer();
    DroppingServer(const DroppingServer&) = delete;
    DroppingServer& operator=(const DroppingServer&) = delete;
    // 0 when it could not start.
    int Port() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tlstest
