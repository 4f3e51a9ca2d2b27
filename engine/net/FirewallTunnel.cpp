// The HTTP CONNECT tunnel through a proxy.
//
//   request (one send):
//   +------------------------------------------------------------------+
//   | "CONNECT " RemoteHost ":" RemotePort " HTTP/1.0" CR LF            |
//   | [ "Proxy-authorization: Basic " Base64(user ":" password) CR LF ] |  when either is set
//   | CR LF                                                            |
//   +------------------------------------------------------------------+
//
//   answer: a status line and header lines up to the empty line.
//   +---------------------------------------------+
//   | version SP+ status SP reason CR LF          |  status "2xx": granted, else refused
//   | header lines ...                            |
//   | CR LF  (a bare LF LF is taken as well)      |  bytes behind it are ordinary data
//   +---------------------------------------------+

#include <string>
#include <string_view>

#include "engine/base/Base64.h"
#include "engine/net/Firewall.h"
#include "engine/net/SocketConnection.h"

namespace engine {

void Firewall::StartTunnel() {
    // The host goes into the request line as it stands: a space or a line break in it would
    // let the text add lines of its own to what the proxy reads.
    for (unsigned char ch : owner_.RemoteHost()) {
        if (ch <= 0x20 || ch == 0x7F) {
            Fail("the remote host name contains bytes a CONNECT request cannot carry");
            return;
        }
    }
    std::string request = "CONNECT " + owner_.RemoteHost() + ":" +
                          std::to_string(owner_.RemotePort()) + " HTTP/1.0\r\n";
    if (!user_.empty() || !password_.empty()) {
        request += "Proxy-authorization: Basic " + Base64Encode(user_ + ":" + password_) + "\r\n";
    }
    request += "\r\n";
    SendRaw(request);
}

int Firewall::TunnelStep(bool lineEnded) {
    // The line reader took the marker off; the answer is read as it came.
    if (lineEnded) reply_ += owner_.EndOfLineMarker();
    // The status decides as soon as it can be seen: past the version and its spaces.
    if (reply_.size() > 9) {
        std::size_t p = reply_.find(' ');
        if (p == std::string::npos) p = reply_.size();
        while (p < reply_.size() && reply_[p] == ' ') ++p;
        // Still inside the spaces: the status code has not arrived yet.
        if (p == reply_.size() && reply_.find(' ') != std::string::npos) return 0;
        if (p >= reply_.size() || reply_[p] != '2') return Fail(reply_);
    }
    const std::size_t end = reply_.find("\r\n\r\n");
    std::size_t headLength = end == std::string::npos ? 0 : end + 4;
    const std::size_t lf = reply_.find("\n\n");
    if (lf != std::string::npos && (end == std::string::npos || lf < end)) headLength = lf + 2;
    if (headLength != 0) Grant(headLength, false);
    return 0;
}

}  // namespace engine
