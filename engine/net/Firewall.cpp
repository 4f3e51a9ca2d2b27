#include "engine/net/Firewall.h"

#include <cstdio>

#include "engine/base/Base64.h"
#include "engine/base/ResultCodes.h"
#include "engine/net/SocketConnection.h"

namespace engine {

namespace {

constexpr std::size_t kMaxCredentialLength = 255;

// Reply bytes name their codes as signed 8-bit numbers.
std::string WithCode(const char* format, char byte) {
    char text[96];
    std::snprintf(text, sizeof text, format, static_cast<int>(static_cast<signed char>(byte)));
    return text;
}

const char* Socks5Failure(unsigned char code) {
    switch (code) {
        case 1:
            return "general SOCKS server failure";
        case 2:
            return "connection not allowed by ruleset";
        case 3:
            return "network unreachable";
        case 4:
            return "host unreachable";
        case 5:
            return "connection refused";
        case 6:
            return "TTL expired";
        case 7:
            return "command not supported";
        case 8:
            return "address type not supported";
        default:
            return nullptr;
    }
}

}  // namespace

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
    return owner_.connected_ && !negotiating_;
}

void Firewall::SendRaw(const std::string& bytes) {
    const int code = owner_.Send(bytes.data(), static_cast<int>(bytes.size()), 0, false);
    // A request that did not go whole would leave the negotiation waiting for ever.
    if (code != 0 && negotiating_) {
        Fail("could not send the firewall request: " + ResultText(code));
    }
}

void Firewall::ConnectHandler(int code) {
    reply_.clear();
    step_ = kNoStep;
    if (code != 0) {
        negotiating_ = false;
        if (type_ != fwNone) owner_.OnConnectionStatus("Firewall connection failed.", code);
        owner_.OnConnectionCompleted(code);
        return;
    }
    negotiating_ = true;
    if (type_ != fwNone) owner_.OnConnectionStatus("Firewall connection complete.", 0);
    switch (type_) {
        case fwNone:
            negotiating_ = false;
            owner_.OnConnectionCompleted(0);
            break;
        case fwTunnel: {
            // The host goes into the request line as it stands: a space or a line break in it
            // would let the text add lines of its own to what the proxy reads.
            for (unsigned char ch : owner_.RemoteHost()) {
                if (ch <= 0x20 || ch == 0x7F) {
                    Fail("the remote host name contains bytes a CONNECT request cannot carry");
                    return;
                }
            }
            std::string request = "CONNECT " + owner_.RemoteHost() + ":" +
                                  std::to_string(owner_.RemotePort()) + " HTTP/1.0\r\n";
            if (!user_.empty() || !password_.empty()) {
                request +=
                    "Proxy-authorization: Basic " + Base64Encode(user_ + ":" + password_) + "\r\n";
            }
            request += "\r\n";
            SendRaw(request);
            break;
        }
        case fwSOCKS4: {
            std::uint32_t address = 0;
            if (!ResolveRemote(address)) return;
            const int port = owner_.RemotePort();
            std::string request;
            request += '\x04';
            request += '\x01';
            request += static_cast<char>((port >> 8) & 0xFF);
            request += static_cast<char>(port & 0xFF);
            request.append(reinterpret_cast<const char*>(&address), 4);
            // The user id ends at its first zero byte; anything after it would reach the
            // server as the start of the tunnelled data.
            request += user_.substr(0, user_.find('\0'));
            request += '\0';
            SendRaw(request);
            break;
        }
        case fwSOCKS5:
            step_ = kGreetingSent;
            if (!user_.empty() && !password_.empty()) {
                SendRaw(std::string("\x05\x02\x00\x02", 4));
            } else {
                SendRaw(std::string("\x05\x01\x00", 3));
            }
            break;
        default:
            // Nothing would ever complete the connection, and without a deadline the wait for
            // it would not end.
            Fail("unknown firewall type: " + std::to_string(type_));
            break;
    }
}

bool Firewall::ResolveRemote(std::uint32_t& address) {
    const int code = owner_.Resolve(owner_.RemoteHost(), address);
    if (code == 0 && address != 0) return true;
    // The lookup's own code says why; 118 alone would not.
    std::string text = "cannot resolve the remote host \"" + owner_.RemoteHost() + "\": ";
    text += code != 0 ? ResultText(code) : std::string("no address");
    Fail(text);
    return false;
}

void Firewall::SendSocks5Request() {
    const std::string& host = owner_.RemoteHost();
    std::string request("\x05\x01\x00", 3);
    if (!host.empty() && host[0] == '*') {
        const std::string name = host.substr(1);
        if (name.size() > 255) {
            Fail("the remote host name is longer than the 255 bytes SOCKS 5 allows");
            return;
        }
        request += '\x03';
        request += static_cast<char>(name.size());
        request += name;
    } else {
        std::uint32_t address = 0;
        if (!ResolveRemote(address)) return;
        request += '\x01';
        request.append(reinterpret_cast<const char*>(&address), 4);
    }
    const int port = owner_.RemotePort();
    request += static_cast<char>((port >> 8) & 0xFF);
    request += static_cast<char>(port & 0xFF);
    step_ = kRequestSent;
    SendRaw(request);
}

int Firewall::Fail(const std::string& text) {
    owner_.OnError(kFirewallFailed, text);
    negotiating_ = false;
    step_ = kNoStep;
    owner_.OnConnectionCompleted(kFirewallFailed);
    owner_.Disconnect(0);
    return 0;
}

void Firewall::Grant(std::size_t consumed, bool lineEnded) {
    negotiating_ = false;
    step_ = kNoStep;
    std::string rest = reply_.size() > consumed ? reply_.substr(consumed) : std::string();
    reply_.clear();
    owner_.OnConnectionCompleted(0);
    // Whatever the server sent right behind the grant is ordinary data.
    if (lineEnded && !rest.empty()) rest += owner_.EndOfLineMarker();
    if (!rest.empty() && owner_.SocketOpen()) {
        owner_.PushReceived(rest.data(), static_cast<int>(rest.size()));
    }
}

int Firewall::DataHandler(const char* data, int length, bool lineEnded) {
    if (type_ == fwNone || !negotiating_) return owner_.OnDataReceived(data, length, lineEnded);
    reply_.append(data, static_cast<std::size_t>(length));
    switch (type_) {
        case fwTunnel:
            return Tunnel(lineEnded);
        case fwSOCKS4:
            return Socks4(lineEnded);
        case fwSOCKS5:
            return Socks5(lineEnded);
        default:
            return 0;
    }
}

int Firewall::Tunnel(bool lineEnded) {
    if (lineEnded) reply_ += owner_.EndOfLineMarker();
    if (reply_.size() > 9) {
        std::size_t p = reply_.find(' ');
        if (p == std::string::npos) p = reply_.size();
        while (p < reply_.size() && reply_[p] == ' ') ++p;
        // Still inside the spaces: the status code has not arrived yet.
        if (p == reply_.size() && reply_.find(' ') != std::string::npos) return 0;
        if (p >= reply_.size() || reply_[p] != '2') return Fail(reply_);
    }
    std::size_t end = reply_.find("\r\n\r\n");
    std::size_t headLength = end == std::string::npos ? 0 : end + 4;
    const std::size_t lf = reply_.find("\n\n");
    if (lf != std::string::npos && (end == std::string::npos || lf < end)) headLength = lf + 2;
    if (headLength != 0) Grant(headLength, false);
    return 0;
}

int Firewall::Socks4(bool lineEnded) {
    if (reply_.size() < 8) return 0;
    negotiating_ = false;
    switch (static_cast<unsigned char>(reply_[1])) {
        case 90:
            Grant(8, lineEnded);
            return 0;
        case 91:
            return Fail("firewall request rejected or failed");
        case 92:
            return Fail("firewall request rejected because identd is not available");
        case 93:
            return Fail("firewall request rejected because identd reports different user");
        default:
            return Fail(WithCode("unknown firewall error: %d", reply_[1]));
    }
}

int Firewall::Socks5(bool lineEnded) {
    // Each answer may arrive in pieces, and more than one step may be satisfied by one piece.
    while (negotiating_) {
        switch (step_) {
            case kGreetingSent: {
                if (reply_.size() < 2) return 0;
                const unsigned char method = static_cast<unsigned char>(reply_[1]);
                if (method == 0x00) {
                    reply_.erase(0, 2);
                    SendSocks5Request();
                } else if (method == 0x02) {
                    reply_.erase(0, 2);
                    std::string credentials;
                    credentials += '\x01';
                    credentials += static_cast<char>(user_.size());
                    credentials += user_;
                    credentials += static_cast<char>(password_.size());
                    credentials += password_;
                    step_ = kCredentialsSent;
                    SendRaw(credentials);
                } else if (method == 0xFF) {
                    return Fail("no acceptable firewall authentication methods");
                } else {
                    return Fail("unknown firewall authentication method");
                }
                break;
            }
            case kCredentialsSent: {
                if (reply_.size() < 2) return 0;
                if (reply_[1] != 0)
                    return Fail(WithCode("firewall authentication failed: %d", reply_[1]));
                reply_.clear();
                SendSocks5Request();
                break;
            }
            case kRequestSent: {
                // The bound address in the answer is 4 bytes for IPv4, 16 for IPv6 or a
                // counted name; only the whole answer may be taken off the stream.
                if (reply_.size() < 5) return 0;
                std::size_t answerLength = 10;
                if (reply_[3] == 0x04) answerLength = 22;
                if (reply_[3] == 0x03) answerLength = 7 + static_cast<unsigned char>(reply_[4]);
                if (reply_.size() < answerLength) return 0;
                negotiating_ = false;
                const unsigned char code = static_cast<unsigned char>(reply_[1]);
                if (code == 0) {
                    Grant(answerLength, lineEnded);
                    return 0;
                }
                if (const char* text = Socks5Failure(code)) return Fail(text);
                return Fail(WithCode("unknown firewall error: %d", reply_[1]));
            }
            default:
                return 0;
        }
        if (reply_.empty()) return 0;
    }
    return 0;
}

void Firewall::CloseHandler(int code) {
    const bool wasNegotiating = negotiating_;
    negotiating_ = false;
    step_ = kNoStep;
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

}  // namespace engine
