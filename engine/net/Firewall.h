// Firewall traversal: an HTTP CONNECT tunnel, SOCKS 4 or SOCKS 5 between the TCP connection and
// the layer above. While it negotiates it takes every received byte for itself; the connection
// counts as complete only once the firewall has granted it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/ResultCodes.h"

namespace engine {

class SocketConnection;

// A firewall that never ends its reply must not make the reply grow without end; a CONNECT
// answer's head gets the room an HTTP response's header section gets.
inline constexpr std::size_t kMaxFirewallReplyBytes = 1024 * 1024;
inline constexpr const char* kFirewallReplyTooLongText =
    "firewall reply too long: no end after 1048576 bytes";

// Where a negotiation with the firewall stands. A connection without a firewall stays kNone.
//
//   kNone --TCP connection to the firewall up--> kTunnelReply | kSocks4Reply | kOpened
//   kTunnelReply --status 2xx--> kTunnelHead
//   kOpened --SOCKS 5 greeting sent--> kSocks5Method --credentials sent--> kSocks5Auth
//   kSocks5Method | kSocks5Auth --connect request sent--> kSocks5Reply
//   kTunnelReply | kTunnelHead | kSocks4Reply | kSocks5Reply --granted--> kGranted
//   any negotiating state --refused, or a request that could not go--> kFailed
//   any --connection closed or failed--> kNone
enum class Negotiation : std::uint8_t {
    kNone,
    kOpened,        // the first request is not out yet: bytes are kept, not read
    kTunnelReply,   // reading the proxy's answer to CONNECT up to its status
    kTunnelHead,    // the status granted; reading up to the empty line that ends the answer
    kSocks4Reply,   // waiting for the 8-byte SOCKS 4 reply
    kSocks5Method,  // greeting sent, waiting for the method the server chose
    kSocks5Auth,    // user name and password sent, waiting for the verdict
    kSocks5Reply,   // connect request sent, waiting for the reply
    kGranted,       // the connection is complete; bytes go to the layer above
    kFailed,        // refused; the connection is being closed
};

// "kSocks5Method" and so on, for traces and test messages.
const char* NegotiationName(Negotiation state);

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

    bool Negotiating() const;
    Negotiation State() const { return state_; }
    // Connected and not negotiating.
    bool IsConnected() const;

    // Called by the socket layer.
    void ConnectHandler(int code);
    int DataHandler(const char* data, int length, bool lineEnded);
    void CloseHandler(int code);
    void ErrorPassThrough(int code, const std::string& text);
    void ReadyToSendPassThrough();

  private:
    // Every change of the negotiation's state goes through here.
    void Become(Negotiation next);

    // Each protocol: the first request, and one step per piece of the firewall's answer
    // (FirewallTunnel.cpp, FirewallSocks.cpp).
    void StartTunnel();
    int TunnelStep(bool lineEnded);
    void StartSocks4();
    int Socks4Step(bool lineEnded);
    void StartSocks5();
    int Socks5Step(bool lineEnded);
    void SendSocks5Request();

    bool ResolveRemote(std::uint32_t& address);
    int Fail(const std::string& text);
    void Grant(std::size_t consumed, bool lineEnded);
    void SendRaw(const std::string& bytes);

    SocketConnection& owner_;
    std::uint8_t type_ = fwNone;
    Negotiation state_ = Negotiation::kNone;
    int port_ = 80;
    std::string reply_;
    // How much of the reply has been searched for the tunnel's empty line already.
    std::size_t searched_ = 0;
    std::string user_;
    std::string password_;
    std::uint32_t address_ = 0;
};

}  // namespace engine
