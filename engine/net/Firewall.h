// Firewall traversal: an HTTP CONNECT tunnel, SOCKS 4 or SOCKS 5 between the TCP connection and
// the layer above. While it negotiates it takes every received byte for itself; the connection
// counts as complete only once the firewall has granted it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/ResultCodes.h"

namespace engine {

class SocketConnection;

class Firewall {
  public:
    enum Type : std::uint8_t { fwNone = 0, fwTunnel = 1, fwSOCKS4 = 2, fwSOCKS5 = 3 };

    explicit Firewall(SocketConnection& owner) : owner_(owner) {}

    // Also sets the port: 1080 for SOCKS 4 and 5, 80 otherwise.
    void SetFirewallType(int type);
    int FirewallType() const { return type_; }
    // Resolved when written (blocking lookup); read back in dotted form, empty for none.
    int SetFirewallHost(std::string_view host);
    std::string FirewallHost() const;
    std::uint32_t FirewallAddress() const { return address_; }  // network byte order
    void SetFirewallPort(int port) { port_ = port; }
    int FirewallPort() const { return port_; }
    // Both are cut to 255 bytes.
    void SetFirewallUser(std::string_view user);
    const std::string& FirewallUser() const { return user_; }
    void SetFirewallPassword(std::string_view password);
    const std::string& FirewallPassword() const { return password_; }

    bool Negotiating() const { return negotiating_; }
    // Connected and not negotiating.
    bool IsConnected() const;

    // Called by the socket layer.
    void ConnectHandler(int code);
    int DataHandler(const char* data, int length, bool lineEnded);
    void CloseHandler(int code);
    void ErrorPassThrough(int code, const std::string& text);
    void ReadyToSendPassThrough();

  private:
    enum Step : std::uint8_t {
        kNoStep = 0,
        kGreetingSent = 1,
        kCredentialsSent = 2,
        kRequestSent = 3
    };

    int Tunnel(bool lineEnded);
    int Socks4(bool lineEnded);
    int Socks5(bool lineEnded);
    void SendSocks5Request();
    bool ResolveRemote(std::uint32_t& address);
    int Fail(const std::string& text);
    void Grant(std::size_t consumed, bool lineEnded);
    void SendRaw(const std::string& bytes);

    SocketConnection& owner_;
    std::uint8_t type_ = fwNone;
    std::uint8_t step_ = kNoStep;
    bool negotiating_ = false;
    int port_ = 80;
    std::string reply_;
    std::string user_;
    std::string password_;
    std::uint32_t address_ = 0;
};

}  // namespace engine
