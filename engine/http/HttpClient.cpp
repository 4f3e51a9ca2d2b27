#include "engine/http/HttpClient.h"

#include <cstdio>
#include <new>

#include "engine/http/HttpText.h"

namespace engine {

namespace {

inline constexpr int kReceiveBufferSize = 64000;
// A request of the non-blocking mode, once its connection completes, runs with this time-out.
inline constexpr int kNonBlockingRequestSeconds = 10;

std::string PortSuffix(std::int32_t port) {
    // The default port is left out whatever the scheme, so an https address keeps its 443.
    std::string suffix;
    if (port != http::kDefaultPort) suffix.append(":").append(std::to_string(port));
    return suffix;
}

// Address text goes into the request line as it stands, except for the bytes that would end
// the line or split it: an address must not be able to add lines of its own to the request.
void AppendRequestTarget(std::string& head, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f) {
            head += '%';
            head += kHex[byte >> 4];
            head += kHex[byte & 15];
        } else {
            head += c;
        }
    }
}

// Header values lose the line breaks that would start a header of their own.
void AppendHeaderValue(std::string& head, std::string_view text) {
    for (const char c : text) {
        if (c != '\r' && c != '\n') head += c;
    }
}

}  // namespace

HttpClient::HttpClient() {
    SetInBufferSize(kReceiveBufferSize);
    reader_.SetMaxTransferredData(maxTransferredData_);
}

HttpClient::~HttpClient() = default;

// ---- settings ----

int HttpClient::SetUser(std::string_view user) {
    user_.assign(user);
    return BuildAuthorization();
}

int HttpClient::SetPassword(std::string_view password) {
    password_.assign(password);
    return BuildAuthorization();
}

void HttpClient::SetFollowRedirects(int mode) {
    followRedirects_ = mode;
    reader_.SetCaptureLocation(mode != frNever);
}

void HttpClient::SetMaxTransferredData(std::int32_t limit) {
    maxTransferredData_ = limit;
    reader_.SetMaxTransferredData(limit);
}

void HttpClient::SetProxyUser(std::string_view user) {
    proxyUser_.assign(user);
    GetFirewall().SetFirewallUser(user);
    proxyAuthorization_ = http::BasicCredentials(proxyUser_, proxyPassword_);
}

void HttpClient::SetProxyPassword(std::string_view password) {
    proxyPassword_.assign(password);
    GetFirewall().SetFirewallPassword(password);
    proxyAuthorization_ = http::BasicCredentials(proxyUser_, proxyPassword_);
}

int HttpClient::Config(ConfigRequest& request) {
    auto text = [&request](std::string& setting) {
        if (request.read) {
            request.value = setting;
        } else {
            setting = request.value;
        }
    };
    try {
        if (int result = 0; ConfigTls(request, result)) return result;
        if (ConfigNameIs(request, "HTTPVersion")) {
            text(httpVersion_);
        } else if (ConfigNameIs(request, "UserAgent")) {
            text(userAgent_);
        } else if (ConfigNameIs(request, "MaxTransferredData")) {
            if (request.read) {
                request.value = ConfigIntegerText(maxTransferredData_);
            } else {
                SetMaxTransferredData(ConfigIntegerValue(request.value));
            }
        } else if (ConfigNameIs(request, "KeepAlive")) {
            if (request.read) {
                request.value = ConfigTruthText(keepAlive_);
            } else {
                keepAlive_ = ConfigTruthValue(request.value);
            }
        } else if (ConfigNameIs(request, "ProxyServer")) {
            text(proxyServer_);
        } else if (ConfigNameIs(request, "ProxyPort")) {
            if (request.read) {
                request.value = ConfigIntegerText(proxyPort_);
            } else {
                proxyPort_ = ConfigIntegerValue(request.value);
            }
        } else if (ConfigNameIs(request, "ProxyUser")) {
            if (request.read) {
                request.value = proxyUser_;
            } else {
                SetProxyUser(request.value);
            }
        } else if (ConfigNameIs(request, "ProxyPassword")) {
            if (request.read) {
                request.value = proxyPassword_;
            } else {
                SetProxyPassword(request.value);
            }
        } else if (ConfigNameIs(request, "ProxyAuthorization")) {
            text(proxyAuthorization_);
        } else {
            return SocketConnection::Config(request);
        }
    } catch (const std::bad_alloc&) {
        SetLastErrorCode(kOutOfMemory);
        return kOutOfMemory;
    }
    return 0;
}

// ---- address ----

int HttpClient::SetAddress(std::string_view address, bool redirect) {
    if (redirect && address == address_) {
        if (SocketOpen()) Disconnect();
        return Fail(kHttpFailed, kHttpIdenticalRedirectText);
    }
    challenge_.Clear();
    digestAttempted_ = false;
    if (address.empty()) {
        if (SocketOpen() && !host_.empty()) Disconnect();
        address_.clear();
        scheme_ = std::string(http::kDefaultScheme);
        host_.clear();
        port_ = http::kDefaultPort;
        path_.clear();
        addressUser_.clear();
        addressPassword_.clear();
        return 0;
    }

    http::AddressParts parts =
        redirect ? http::ParseAddress(address, scheme_, port_) : http::ParseAddress(address);
    // An address without a host is a path on the previous address's server: its host, and its
    // port and scheme unless the address names them.
    if (parts.host.empty()) {
        parts.host = host_;
        const bool namesScheme = !address.starts_with('/') && address.find(':') != address.npos;
        if (!namesScheme) {
            parts.scheme = scheme_;
            parts.port = port_;
        }
    }
    if (parts.scheme.empty()) parts.scheme = scheme_;
    if (parts.port == 0) parts.port = port_;
    const bool originChanged = !EqualsNoCase(parts.scheme, scheme_) ||
                               !EqualsNoCase(parts.host, host_) || parts.port != port_;
    if (originChanged && SocketOpen()) Disconnect();

    address_.assign(address);
    path_ = std::move(parts.path);
    scheme_ = std::move(parts.scheme);
    host_ = std::move(parts.host);
    port_ = parts.port;
    addressUser_ = std::move(parts.user);
    addressPassword_ = std::move(parts.password);

    // Credentials given for one server must not travel to another: a followed redirect keeps
    // the current ones only while it stays on the same scheme, host and port.
    const bool addressHasCredentials = !addressUser_.empty() || !addressPassword_.empty();
    const bool replace =
        addressHasCredentials || (redirect && (followRedirects_ == frSameScheme || originChanged));
    if (replace) {
        user_ = addressUser_;
        password_ = addressPassword_;
    }
    const int result = BuildAuthorization();
    digestAttempted_ = false;
    return result;
}

int HttpClient::BuildAuthorization() {
    authorization_.clear();
    if (user_.empty() && password_.empty()) return 0;
    if (authScheme_ == authBasic) {
        authorization_ = http::BasicCredentials(user_, password_);
    } else if (authScheme_ == authDigest) {
        const http::DigestRequest request{user_, password_, verb_, path_, uploadBody_};
        const int result = http::BuildDigestAuthorization(challenge_, request, authorization_);
        if (result != 0) return Fail(result, http::kDigestQopErrorText);
    }
    return 0;
}

int HttpClient::Fail(int code, std::string_view text) {
    SetLastError(code, text);
    return code;
}

// ---- the request cycle ----

int HttpClient::RefuseWhileBusy() {
    return method_ != HttpMethod::kNone ? Fail(kHttpBusy, kHttpBusyText) : 0;
}

int HttpClient::SendRequest(HttpMethod method) {
    if (int busy = RefuseWhileBusy()) return busy;
    int result;
    try {
        result = RunRequest(method);
    } catch (...) {
        // Memory that ran out ends the request, not the client: the next one must not be
        // refused as busy, nor find this one's connection half made.
        method_ = HttpMethod::kNone;
        try {
            if (SocketOpen()) Disconnect();
        } catch (...) {
        }
        throw;
    }
    method_ = HttpMethod::kNone;
    return result;
}

int HttpClient::RunRequest(HttpMethod method) {
    // An interruption of an earlier request must not end this one.
    if (Interrupted() && !InterruptionRequested()) {
        RequestInterruption();
        ClearInterruptionRequest();
    }
    redirectHops_ = 0;
    int result;
    do {
        repeat_ = false;
        result = RunCycle(method);
    } while (repeat_ && result == 0);
    return result;
}

int HttpClient::RunCycle(HttpMethod method) {
    StartDeadline();
    ClearLastError();
    reader_.ClearStatus();
    uploadLength_ = 0;
    method_ = method;
    int result = method == HttpMethod::kPut ? SendPut("PUT") : SendGet("GET");
    if (!NonBlocking()) DispatchQueued(100);
    if (Interrupted()) {
        repeat_ = false;
        result = kWaitStopped;
    }
    // A request cut off by its deadline or an interruption leaves its answer unread on the
    // connection; the next request must not take that late answer for its own.
    if (result == kWaitStopped && SocketOpen()) Disconnect();
    return result;
}

std::string HttpClient::RequestHead(bool endOfHead) const {
    std::string head;
    head.reserve(256 + path_.size() + authorization_.size() + accept_.size() + userAgent_.size());
    head.append(verb_).append(" ");
    if (ProxiedInClear()) {
        AppendRequestTarget(head, scheme_);
        head.append("://");
        AppendRequestTarget(head, host_);
        head.append(PortSuffix(port_));
    }
    AppendRequestTarget(head, path_);
    head.append(" HTTP/");
    AppendRequestTarget(head, httpVersion_);
    auto header = [&head](std::string_view name, std::string_view value) {
        head.append("\r\n").append(name).append(": ");
        AppendHeaderValue(head, value);
    };
    header("Host", host_);
    head.append(PortSuffix(port_));
    if (!authorization_.empty()) header("Authorization", authorization_);
    // The proxy's credentials are for the proxy only.
    if (!proxyAuthorization_.empty() && ProxiedInClear()) {
        header("Proxy-Authorization", proxyAuthorization_);
    }
    if (!accept_.empty()) header("Accept", accept_);
    if (!userAgent_.empty()) header("User-Agent", userAgent_);
    if (!keepAlive_) head.append("\r\nConnection: close");
    head.append("\r\n");
    if (endOfHead) head.append("\r\n");
    return head;
}

int HttpClient::WriteRequestHead(std::string_view verb, bool endOfHead) {
    verb_.assign(verb);
    reader_.StartResponse();
    done_ = false;
    headSent_ = false;
    keptConnection_ = false;
    answerBegun_ = false;
    uploadSent_ = false;
    readFailure_ = 0;
    readFailureText_.clear();
    SetEndOfLineMarker("\n");

    if (host_.empty()) return Fail(kHttpNoServer, kHttpNoServerText);
    std::string targetHost;
    std::int32_t targetPort;
    const bool secure = Secure();
    if (!proxyServer_.empty()) {
        targetHost = proxyServer_;
        targetPort = proxyPort_;
    } else {
        if (!secure && !EqualsNoCase(scheme_, "http")) {
            return Fail(kHttpBadScheme, kHttpBadSchemeText);
        }
        targetHost = host_;
        targetPort = port_;
    }

    // A connection in clear may still become a TLS one (a proxy's, or one that has just
    // connected); a TLS connection never carries a request in clear.
    if (SocketOpen() && (!EqualsNoCase(RemoteHost(), targetHost) || RemotePort() != targetPort ||
                         (TlsActive() && !secure))) {
        Disconnect();
    }
    keptConnection_ = SocketOpen();
    if (!SocketOpen()) {
        if (int result = SetRemoteHost(targetHost)) return result;
        if (int result = SetRemotePort(targetPort)) return result;
        if (NonBlocking()) {
            connectPending_ = true;
            const int result = Connect(true);
            if (result != 0) connectPending_ = false;
            return result;
        }
        if (int result = ConnectAndWait()) return result;
    }
    if (secure && !TlsActive()) {
        if (int result = OpenSecureChannel()) return result;
    }

    ClearReplyText();
    // Closes recorded so far belong to connections before this request's.
    closeRecorded_ = false;
    closeCode_ = 0;
    const std::string head = RequestHead(endOfHead);
    const int result = SendAll(head);
    if (result == 0) headSent_ = true;
    return result;
}

int HttpClient::SendGet(std::string_view verb) {
    return Exchange(verb, false);
}

int HttpClient::SendPut(std::string_view verb) {
    uploadLength_ = std::uint32_t(uploadBody_.size());
    return Exchange(verb, true);
}

int HttpClient::Exchange(std::string_view verb, bool withBody) {
    for (;;) {
        int result = WriteRequestHead(verb, !withBody);
        // Non-blocking: the request is sent once the connection completes.
        if (result == 0 && !headSent_) return 0;
        if (result == 0 && withBody) {
            char line[64];
            std::snprintf(line, sizeof line, "Content-Length: %lu\r\n\r\n",
                          static_cast<unsigned long>(uploadLength_));
            EnableReceiving(true);
            result = SendAll(line);
            if (result == 0 && !uploadBody_.empty()) {
                RaiseStartTransfer(kUpload);
                uploadSent_ = true;
                result = SendAll(uploadBody_.data(), int(uploadBody_.size()), false);
                RaiseEndTransfer(kUpload);
            }
        } else if (result == 0) {
            EnableReceiving(true);
        }
        if (result == 0) {
            result = WaitForResponse();
            if (NonBlocking()) return 0;
        } else if (!keptConnection_) {
            return result;
        }
        if (RetryOnFreshConnection(result)) continue;
        if (UnansweredOnKeptConnection() && uploadSent_ && result != kWaitStopped) {
            // An upload that went out is not repeated, and nothing answered it.
            if (SocketOpen()) Disconnect();
            const int code = result != 0 ? result : closeCode_ != 0 ? closeCode_ : kWsaConnAborted;
            return Fail(code, kHttpStaleUploadText);
        }
        if (!headSent_) return result;
        return EndRequest(result);
    }
}

bool HttpClient::UnansweredOnKeptConnection() const {
    return keptConnection_ && !answerBegun_ && method_ != HttpMethod::kNone && !NonBlocking();
}

bool HttpClient::RetryOnFreshConnection(int code) {
    // A server may close a kept-alive connection whenever it is idle, and the client only finds
    // out when it uses it again. A request that nothing answered goes once more, on a fresh
    // connection (which is not a kept one, so this happens once); an upload that went out may
    // have been taken, and is not sent again.
    if (!UnansweredOnKeptConnection() || uploadSent_ || code == kWaitStopped || Interrupted()) {
        return false;
    }
    if (SocketOpen()) Disconnect();
    return true;
}

int HttpClient::WaitForResponse() {
    if (!SocketOpen() || NonBlocking()) {
        // The response may have ended (and its connection closed) while the request was sent.
        return headSent_ ? CloseResult() : 0;
    }
    for (;;) {
        if (!Wait(10)) return kWaitStopped;
        if (done_) return CloseResult();
        if (!SocketOpen() || closeRecorded_) break;
    }
    return closeCode_;
}

int HttpClient::CloseResult() const {
    // A connection that failed cut the response, unless the response's own framing says it was
    // complete before: then the failure came after it (a server resetting a finished connection).
    if (!closeRecorded_ || closeCode_ == 0) return 0;
    return reader_.BodyEndedByFraming() ? 0 : closeCode_;
}

int HttpClient::EndRequest(int waitCode) {
    if (waitCode == kWaitStopped) return waitCode;
    if (Secure() && TlsFailureCode() != 0) return Fail(TlsFailureCode(), TlsFailureText());
    if (readFailure_ != 0) return Fail(readFailure_, readFailureText_);
    // Without a status line the body ran to the close: it is whatever arrived.
    if (!reader_.StatusLineReceived()) return waitCode;
    const std::int32_t status = reader_.StatusCode();
    if (status >= 200 && status <= 299) {
        if (waitCode == 0 && !reader_.BodyFramingComplete()) {
            return Fail(kHttpFailed, kHttpBodyCutShortText);
        }
        return waitCode;
    }
    SetLastError(kHttpFailed, reader_.Reason());
    if (status == 401 && authScheme_ == authDigest) return DigestRetry();
    return Redirect();
}

int HttpClient::DigestRetry() {
    if (digestAttempted_) {
        digestAttempted_ = false;
        return kHttpFailed;
    }
    digestAttempted_ = true;
    if (int result = BuildAuthorization()) return result;
    repeat_ = true;
    return 0;
}

int HttpClient::Redirect() {
    const std::int32_t status = reader_.StatusCode();
    if (followRedirects_ == frNever) return kHttpFailed;
    if (method_ != HttpMethod::kGet && followRedirects_ != frAlways) return kHttpFailed;
    if (status < 300 || status >= 400 || status == 304 || status == 305) return kHttpFailed;
    if (redirectHops_ >= kMaxRedirectHops) {
        if (SocketOpen()) Disconnect();
        return Fail(kHttpFailed, kHttpTooManyRedirectsText);
    }

    const std::string location = reader_.Location();
    const std::string reason = reader_.Reason();
    bool accept = followRedirects_ == frAlways;
    if (followRedirects_ == frSameScheme) {
        std::string target = http::ParseAddress(location, scheme_, port_).scheme;
        if (target.empty()) target = scheme_;
        accept = EqualsNoCase(target, scheme_);
    }
    if (int result = SetAddress(location, true)) return result;
    RaiseRedirect(location, accept);
    if (!accept) return Fail(kHttpFailed, reason);
    DispatchQueued(10);
    ++redirectHops_;
    repeat_ = true;
    return 0;
}

void HttpClient::FinishResponse(bool connectionClosed) {
    if (!keepAlive_ && !connectionClosed && SocketOpen()) Disconnect();
    if (!done_) {
        if (!reader_.DropsBody()) RaiseEndTransfer(kDownload);
        done_ = true;
    }
    if (NonBlocking() && !connectionClosed && SocketOpen()) Disconnect();
}

// ---- socket layer hooks ----

int HttpClient::OnDataReceived(const char* data, int length, bool lineEnded) {
    if (tunnel_ != TunnelReply::kNone) {
        TunnelReplyLine({data, length > 0 ? std::size_t(length) : 0});
        return 0;
    }
    return OnResponseData(data, length, lineEnded);
}

std::size_t HttpClient::RawBytesWanted() {
    // A proxy's answer to CONNECT is read line by line.
    return tunnel_ != TunnelReply::kNone ? 0 : reader_.RawBytesWanted();
}

int HttpClient::OnResponseData(const char* piece, int length, bool lineEnded) {
    answerBegun_ = true;
    reader_.OnResponseData(piece, length > 0 ? std::size_t(length) : 0, lineEnded);
    return 0;
}

void HttpClient::OnConnectionClosed(int code) {
    closeRecorded_ = true;
    closeCode_ = code;
    // A request that will go again on a fresh connection has no response to end here.
    if (!UnansweredOnKeptConnection() || uploadSent_) FinishResponse(true);
    SocketConnection::OnConnectionClosed(code);
}

void HttpClient::OnConnectionCompleted(int code) {
    SocketConnection::OnConnectionCompleted(code);
    if (!connectPending_) return;
    connectPending_ = false;
    if (code != 0 || !NonBlocking()) return;
    const int savedTimeout = TimeoutMilliseconds();
    SetTimeout(kNonBlockingRequestSeconds);
    const HttpMethod method = uploadBody_.empty() ? HttpMethod::kGet : HttpMethod::kPut;
    const HttpMethod outer = method_;
    const int result = RunRequest(method);
    method_ = outer;
    if (result != 0) RaiseError(result, LastErrorText());
    SetTimeoutMilliseconds(savedTimeout);
}

// ---- what the response reader asks of the client ----

void HttpClient::SetLineMarker(std::string_view marker) {
    SetEndOfLineMarker(marker);
}

void HttpClient::ResponseStatus(const std::string& version, std::int32_t code,
                                const std::string& reason) {
    AppendReplyText(reader_.StatusLine());
    RaiseStatus(version, code, reason);
}

void HttpClient::ResponseHeader(const std::string& field, const std::string& value) {
    RaiseHeader(field, value);
}

void HttpClient::ResponseAuthenticate(const std::string& value) {
    authorization_.clear();
    // The client nonce differs between instances and between calls.
    const std::uint32_t seed =
        std::uint32_t(GetTickCount()) + std::uint32_t(reinterpret_cast<std::uintptr_t>(this));
    http::ParseDigestChallenge(value, seed, challenge_);
}

void HttpClient::ResponseCookie(const http::Cookie& cookie) {
    RaiseSetCookie(cookie.name, cookie.value, cookie.expires, cookie.domain, cookie.path,
                   cookie.secure);
}

void HttpClient::ResponseStartTransfer() {
    RaiseStartTransfer(kDownload);
}

void HttpClient::ResponseTransfer(std::int32_t count, const char* data, std::size_t length) {
    RaiseTransfer(kDownload, count, data, length);
}

void HttpClient::ResponseComplete() {
    FinishResponse(false);
}

void HttpClient::ResponseAppendFailed() {
    RaiseError(kOutOfMemory, kHttpAppendFailedText);
}

void HttpClient::ResponseFailed(int code, std::string_view text) {
    readFailure_ = code;
    readFailureText_.assign(text);
    if (SocketOpen()) Disconnect();
}

// ---- notifications: the feed engine overrides them ----

void HttpClient::RaiseEndTransfer(int) {}
void HttpClient::RaiseHeader(const std::string&, const std::string&) {}
void HttpClient::RaiseSetCookie(const std::string&, const std::string&, const std::string&,
                                const std::string&, const std::string&, bool) {}
void HttpClient::RaiseStartTransfer(int) {}
void HttpClient::RaiseTransfer(int, std::int32_t, const char*, std::size_t) {}
void HttpClient::RaiseRedirect(const std::string&, bool&) {}
void HttpClient::RaiseStatus(const std::string&, std::int32_t, const std::string&) {}

}  // namespace engine
