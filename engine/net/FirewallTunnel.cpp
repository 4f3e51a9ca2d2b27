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

#include <algorithm>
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
    if (state_ == Negotiation::kTunnelReply && reply_.size() > 9) {
        std::size_t p = reply_.find(' ');
        if (p == std::string::npos) return Fail(reply_);
        // The spaces searched before need not be searched again.
        p = reply_.find_first_not_of(' ', std::max(p, searched_));
        if (p == std::string::npos) {
            // Still inside the spaces: the status code has not arrived yet.
            searched_ = reply_.size();
            if (reply_.size() > kMaxFirewallReplyBytes) return Fail(kFirewallReplyTooLongText);
            return 0;
        }
        if (reply_[p] != '2') return Fail(reply_);
        Become(Negotiation::kTunnelHead);
    }
    // Only what came since the last search is searched, with the three bytes before it that
    // may begin an empty line.
    const std::size_t from = searched_ > 3 ? searched_ - 3 : 0;
    searched_ = reply_.size();
    const std::size_t end = reply_.find("\r\n\r\n", from);
    std::size_t headLength = end == std::string::npos ? 0 : end + 4;
    const std::size_t lf = reply_.find("\n\n", from);
    if (lf != std::string::npos && (end == std::string::npos || lf < end)) headLength = lf + 2;
    if (headLength != 0) {
        Grant(headLength, false);
    } else if (reply_.size() > kMaxFirewallReplyBytes) {
        Fail(kFirewallReplyTooLongText);
    }
    return 0;
}

}  // namespace engine
