// What an https address adds to a request: the connection is opened as for http (directly,
// through the firewall, or to the proxy), then, through a proxy, a CONNECT tunnel to the host
// is asked for, and the TLS handshake runs over it. The request and its response then travel
// inside the session unchanged. A proxy cannot take an https request-URI in clear, so with TLS
// the proxy only ever sees the CONNECT.
#include <string>

#include "engine/base/AsciiCase.h"
#include "engine/base/NumberParse.h"
#include "engine/http/HttpClient.h"

namespace engine {

namespace {

constexpr const char* kTextTunnelHostInvalid =
    "The host name contains bytes a CONNECT request cannot carry.";
constexpr const char* kTextTunnelClosed =
    "The proxy closed the connection before it opened the tunnel.";

}  // namespace

bool HttpClient::Secure() const {
    return allowHttps_ && EqualsNoCase(scheme_, "https");
}

int HttpClient::OpenSecureChannel() {
    // No response has begun: a connection that closes now ends no transfer.
    done_ = true;
    if (!proxyServer_.empty()) {
        if (int result = OpenTunnel()) return result;
    }
    platform::TlsOptions options;
    options.host = host_;
    options.verify = tlsVerify_;
    options.caFile = tlsCaFile_;
    const int result = SecureAndWait(options);
    if (result == 0) done_ = false;
    return result;
}

int HttpClient::OpenTunnel() {
    for (const char c : host_) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f) {
            Disconnect();
            return Fail(kHttpFailed, kTextTunnelHostInvalid);
        }
    }
    const std::string authority = host_ + ":" + std::to_string(port_);
    std::string request = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n";
    auto header = [&request](std::string_view name, std::string_view value) {
        request.append(name).append(": ");
        for (const char c : value) {
            if (c != '\r' && c != '\n') request += c;
        }
        request.append("\r\n");
    };
    if (!proxyAuthorization_.empty()) header("Proxy-Authorization", proxyAuthorization_);
    if (!userAgent_.empty()) header("User-Agent", userAgent_);
    request.append("\r\n");

    tunnel_ = TunnelReply::kStatus;
    tunnelStatus_ = 0;
    tunnelReason_.clear();
    SetEndOfLineMarker("\n");
    int result = SendAll(request);
    while (result == 0 && tunnel_ != TunnelReply::kGranted && tunnel_ != TunnelReply::kRefused) {
        if (!SocketOpen()) {
            result = Fail(kHttpFailed, kTextTunnelClosed);
        } else if (!Wait(10)) {
            result = kWaitStopped;
        }
    }
    if (result == 0 && tunnel_ == TunnelReply::kRefused) {
        // As for a 407 to a request in clear: the status line's reason.
        result = Fail(kHttpFailed, tunnelReason_);
    }
    // The rest of a refusal (its page) is the proxy's, not a response to the request.
    if (result != 0 && SocketOpen()) Disconnect();
    tunnel_ = TunnelReply::kNone;
    return result;
}

void HttpClient::TunnelReplyLine(std::string_view line) {
    if (tunnel_ != TunnelReply::kStatus && tunnel_ != TunnelReply::kHeaders) return;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (tunnel_ == TunnelReply::kStatus) {
        // "HTTP/1.1 200 Connection established": the status decides, the reason explains.
        const std::size_t first = line.find(' ');
        std::string_view rest = first == line.npos ? std::string_view() : line.substr(first + 1);
        tunnelStatus_ = ParseDecimal(rest);
        const std::size_t second = rest.find(' ');
        tunnelReason_.assign(second == rest.npos ? std::string_view() : rest.substr(second + 1));
        tunnel_ = TunnelReply::kHeaders;
        return;
    }
    if (!line.empty()) return;  // the proxy's header lines say nothing the client needs
    tunnel_ = tunnelStatus_ >= 200 && tunnelStatus_ <= 299 ? TunnelReply::kGranted
                                                           : TunnelReply::kRefused;
}

int HttpClient::ConfigTls(ConfigRequest& request, int& result) {
    result = 0;
    auto truth = [&request](bool& setting) {
        if (request.read) {
            request.value = ConfigTruthText(setting);
        } else {
            setting = ConfigTruthValue(request.value);
        }
    };
    if (ConfigNameIs(request, "AllowHTTPS")) {
        truth(allowHttps_);
    } else if (ConfigNameIs(request, "TLSVerify")) {
        truth(tlsVerify_);
    } else if (ConfigNameIs(request, "TLSCAFile")) {
        if (request.read) {
            request.value = tlsCaFile_;
        } else {
            tlsCaFile_ = request.value;
        }
    } else if (request.read && ConfigNameIs(request, "TLSInfo")) {
        request.value = TlsInfo();
    } else {
        return 0;
    }
    return 1;
}

}  // namespace engine
