// SOCKS 4 and SOCKS 5 (with the user name and password method). Every answer may arrive in
// pieces; a step takes bytes off the reply only once its whole answer is there. Ports and
// addresses go in network byte order, high byte first.
#include <cstdio>
#include <string>

#include "engine/base/ResultCodes.h"
#include "engine/net/Firewall.h"
#include "engine/net/SocketConnection.h"

namespace engine {

namespace {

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

void AppendPort(std::string& packet, int port) {
    packet += static_cast<char>((port >> 8) & 0xFF);
    packet += static_cast<char>(port & 0xFF);
}

void AppendAddress(std::string& packet, std::uint32_t address) {
    packet.append(reinterpret_cast<const char*>(&address), 4);
}

}  // namespace

bool Firewall::ResolveRemote(std::uint32_t& address) {
    const int code = owner_.Resolve(owner_.RemoteHost(), address);
    if (code == 0 && address != 0) return true;
    // The lookup's own code says why; 118 alone would not.
    std::string text = "cannot resolve the remote host \"" + owner_.RemoteHost() + "\": ";
    text += code != 0 ? ResultText(code) : std::string("no address");
    Fail(text);
    return false;
}

// --- SOCKS 4 -------------------------------------------------------------------------------
//
//   request:
//   +------+------+-----------+-----------------------+-------------+------+
//   | 0x04 | 0x01 | port (2)  | IPv4 address (4)      | user id ... | 0x00 |
//   +------+------+-----------+-----------------------+-------------+------+
//     VN     CD connect
//
//   reply (8 bytes):
//   +------+------+-----------+-----------------------+
//   | 0x00 | code | port (2)  | IPv4 address (4)      |  code 90 granted; 91, 92, 93 refused
//   +------+------+-----------+-----------------------+

void Firewall::StartSocks4() {
    std::uint32_t address = 0;
    if (!ResolveRemote(address)) return;
    std::string request("\x04\x01", 2);
    AppendPort(request, owner_.RemotePort());
    AppendAddress(request, address);
    // The user id ends at its first zero byte; anything after it would reach the server as
    // the start of the tunnelled data.
    request += user_.substr(0, user_.find('\0'));
    request += '\0';
    SendRaw(request);
}

int Firewall::Socks4Step(bool lineEnded) {
    if (reply_.size() < 8) return 0;
    // The reply ends the negotiation, whatever it says.
    switch (static_cast<unsigned char>(reply_[1])) {
        case 90:
            Grant(8, lineEnded);
            return 0;
        case 91:
            Become(Negotiation::kFailed);
            return Fail("firewall request rejected or failed");
        case 92:
            Become(Negotiation::kFailed);
            return Fail("firewall request rejected because identd is not available");
        case 93:
            Become(Negotiation::kFailed);
            return Fail("firewall request rejected because identd reports different user");
        default:
            Become(Negotiation::kFailed);
            return Fail(WithCode("unknown firewall error: %d", reply_[1]));
    }
}

// --- SOCKS 5 -------------------------------------------------------------------------------
//
//   greeting:                             method choice:
//   +------+----------+-----------------+ +------+--------+
//   | 0x05 | nmethods | methods ...     | | 0x05 | method |  0x00 none, 0x02 user name and
//   +------+----------+-----------------+ +------+--------+  password, 0xFF none acceptable
//     0x05 0x01 0x00, or 0x05 0x02 0x00 0x02 with a user name and a password
//
//   credentials (method 0x02):                                      verdict:
//   +------+-----+-----------+-----+---------------+                +------+--------+
//   | 0x01 | len | user name | len | password      |                | 0x01 | status |  0: passed
//   +------+-----+-----------+-----+---------------+                +------+--------+
//
//   connect request:
//   +------+------+------+------+---------------------------+-----------+
//   | 0x05 | 0x01 | 0x00 | type | address                   | port (2)  |
//   +------+------+------+------+---------------------------+-----------+
//     type 0x01: IPv4 (4 bytes); type 0x03: length (1) and name, for a RemoteHost "*name"
//
//   reply:
//   +------+------+------+------+---------------------------+-----------+
//   | 0x05 | code | 0x00 | type | bound address             | port (2)  |  code 0 granted
//   +------+------+------+------+---------------------------+-----------+
//     bound address: 4 bytes (type 0x01), 16 (type 0x04), or length (1) and name (type 0x03)

void Firewall::StartSocks5() {
    Become(Negotiation::kSocks5Method);
    if (!user_.empty() && !password_.empty()) {
        SendRaw(std::string("\x05\x02\x00\x02", 4));
    } else {
        SendRaw(std::string("\x05\x01\x00", 3));
    }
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
        AppendAddress(request, address);
    }
    AppendPort(request, owner_.RemotePort());
    Become(Negotiation::kSocks5Reply);
    SendRaw(request);
}

int Firewall::Socks5Step(bool lineEnded) {
    // One piece may hold the answers of more than one step.
    while (Negotiating()) {
        switch (state_) {
            case Negotiation::kSocks5Method: {
                if (reply_.size() < 2) return 0;
                const unsigned char method = static_cast<unsigned char>(reply_[1]);
                if (method == 0x00) {
                    reply_.erase(0, 2);
                    SendSocks5Request();
                } else if (method == 0x02) {
                    reply_.erase(0, 2);
                    std::string credentials("\x01", 1);
                    credentials += static_cast<char>(user_.size());
                    credentials += user_;
                    credentials += static_cast<char>(password_.size());
                    credentials += password_;
                    Become(Negotiation::kSocks5Auth);
                    SendRaw(credentials);
                } else if (method == 0xFF) {
                    return Fail("no acceptable firewall authentication methods");
                } else {
                    return Fail("unknown firewall authentication method");
                }
                break;
            }
            case Negotiation::kSocks5Auth: {
                if (reply_.size() < 2) return 0;
                if (reply_[1] != 0)
                    return Fail(WithCode("firewall authentication failed: %d", reply_[1]));
                reply_.clear();
                SendSocks5Request();
                break;
            }
            case Negotiation::kSocks5Reply: {
                // Only the whole answer may be taken off the stream: what follows it is data.
                if (reply_.size() < 5) return 0;
                std::size_t answerLength = 10;
                if (reply_[3] == 0x04) answerLength = 22;
                if (reply_[3] == 0x03) answerLength = 7 + static_cast<unsigned char>(reply_[4]);
                if (reply_.size() < answerLength) return 0;
                // The reply ends the negotiation, whatever it says.
                const unsigned char code = static_cast<unsigned char>(reply_[1]);
                if (code == 0) {
                    Grant(answerLength, lineEnded);
                    return 0;
                }
                Become(Negotiation::kFailed);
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

}  // namespace engine
