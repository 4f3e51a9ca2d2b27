// The negotiation machine common to every firewall type: its properties, the socket layer's
// calls into it, and how a negotiation ends. The protocols' own requests and steps are in
// FirewallTunnel.cpp and FirewallSocks.cpp.
#include "engine/net/Firewall.h"

#include <cstdio>
#include <iterator>

#include "engine/base/ResultCodes.h"
#include "engine/net/SocketConnection.h"
#include "engine/net/StateTrace.h"

namespace engine {

namespace {

constexpr std::size_t kMaxCredentialLength = 255;

constexpr const char* kStateNames[] = {
    "kNone",         "kOpened",     "kTunnelReply", "kTunnelHead", "kSocks4Reply",
    "kSocks5Method", "kSocks5Auth", "kSocks5Reply", "kGranted",    "kFailed",
};
static_assert(std::size(kStateNames) == std::size_t(Negotiation::kFailed) + 1);

}  // namespace

const char* NegotiationName(Negotiation state) {
    return NameIn(kStateNames, state);
}

void Firewall::Become(Negotiation next) {
    if (next == state_) return;
    TraceState("Firewall", NegotiationName(state_), NegotiationName(next));
    state_ = next;
}

bool Firewall::Negotiating() const {
    return state_ != Negotiation::kNone && state_ != Negotiation::kGranted &&
           state_ != Negotiation::kFailed;
}

// --- properties ----------------------------------------------------------------------------

void Firewall::SetFirewallType(int type) {
    type_ = static_cast<std::uint8_t>(type);
    port_ = (type_ == fwSOCKS4 || type_ == fwSOCKS5) ? 1080 : 80;
}

int Firewall::SetFirewallHost(std::string_view host) {
    return owner_.Resolve(std::string(host), address_);
}

std::string Firewall::FirewallHost() const {
    if (address_ == 0) return {};
    const auto* b = reinterpret_cast<const unsigned char*>(&address_);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return text;
}

void Firewall::SetFirewallUser(std::string_view user) {
    user_.assign(user.substr(0, kMaxCredentialLength));
}

void Firewall::SetFirewallPassword(std::string_view password) {
    password_.assign(password.substr(0, kMaxCredentialLength));
}

bool Firewall::IsConnected() const {
    return owner_.Connected() && !Negotiating();
}

// --- the socket layer's calls --------------------------------------------------------------

void Firewall::ConnectHandler(int code) {
    reply_.clear();
    searched_ = 0;
    if (code != 0) {
        Become(Negotiation::kNone);
        if (type_ != fwNone) owner_.OnConnectionStatus("Firewall connection failed.", code);
        owner_.OnConnectionCompleted(code);
        return;
    }
    if (type_ == fwNone) {
        Become(Negotiation::kNone);
        owner_.OnConnectionCompleted(0);
        return;
    }
    // The negotiation has Timeout from here on as a whole: what the firewall sends while it
    // negotiates does not restart the deadline (a firewall that never finishes its answer
    // would otherwise keep the connect going for ever).
    owner_.TouchDeadline();
    // A tunnel's or SOCKS 4 server's answer is read from the moment the connection is up; a
    // SOCKS 5 server's only once the greeting is out.
    Become(type_ == fwTunnel   ? Negotiation::kTunnelReply
           : type_ == fwSOCKS4 ? Negotiation::kSocks4Reply
                               : Negotiation::kOpened);
    // This reports the TCP connection to the firewall, before any negotiation.
    owner_.OnConnectionStatus("Firewall connection complete.", 0);
    switch (type_) {
        case fwTunnel:
            StartTunnel();
            break;
        case fwSOCKS4:
            StartSocks4();
            break;
        case fwSOCKS5:
            StartSocks5();
            break;
        default:
            // Nothing would ever complete the connection, and without a deadline the wait for
            // it would not end.
            Fail("unknown firewall type: " + std::to_string(type_));
            break;
    }
}

int Firewall::DataHandler(const char* data, int length, bool lineEnded) {
    if (type_ == fwNone || !Negotiating()) return owner_.OnDataReceived(data, length, lineEnded);
    reply_.append(data, static_cast<std::size_t>(length));
    switch (state_) {
        case Negotiation::kTunnelReply:
        case Negotiation::kTunnelHead:
            return TunnelStep(lineEnded);
        case Negotiation::kSocks4Reply:
            return Socks4Step(lineEnded);
        case Negotiation::kSocks5Method:
        case Negotiation::kSocks5Auth:
        case Negotiation::kSocks5Reply:
            return Socks5Step(lineEnded);
        default:
            return 0;
    }
}

void Firewall::CloseHandler(int code) {
    const bool wasNegotiating = Negotiating();
    Become(Negotiation::kNone);
    reply_.clear();
    if (type_ != fwNone) owner_.OnConnectionStatus("Firewall host disconnected.", code);
    if (wasNegotiating) owner_.closedDuringNegotiation_ = true;
    owner_.OnConnectionClosed(code);
}

void Firewall::ErrorPassThrough(int code, const std::string& text) {
    owner_.OnError(code, text);
}

void Firewall::ReadyToSendPassThrough() {
    owner_.OnReadyToSend();
}

// --- how a negotiation goes on and ends ----------------------------------------------------

void Firewall::SendRaw(const std::string& bytes) {
    const int code = owner_.Send(bytes.data(), static_cast<int>(bytes.size()), 0, false);
    // A request that did not go whole would leave the negotiation waiting for ever.
    if (code != 0 && Negotiating()) {
        Fail("could not send the firewall request: " + ResultText(code));
    }
}

int Firewall::Fail(const std::string& text) {
    // The Error event comes first, while the negotiation is still what it was.
    owner_.OnError(kFirewallFailed, text);
    Become(Negotiation::kFailed);
    owner_.OnConnectionCompleted(kFirewallFailed);
    owner_.Disconnect(0);
    return 0;
}

void Firewall::Grant(std::size_t consumed, bool lineEnded) {
    Become(Negotiation::kGranted);
    std::string rest = reply_.size() > consumed ? reply_.substr(consumed) : std::string();
    reply_.clear();
    owner_.OnConnectionCompleted(0);
    // Whatever the server sent right behind the grant is ordinary data.
    if (lineEnded && !rest.empty()) rest += owner_.EndOfLineMarker();
    if (!rest.empty() && owner_.SocketOpen()) {
        owner_.PushReceived(rest.data(), static_cast<int>(rest.size()));
    }
}

}  // namespace engine
