// TLS over the socket layer's own asynchronous connection. The platform's session encrypts
// and decrypts; this file moves its bytes: what the socket receives goes into the session and
// comes out as the plaintext the line reader cuts, and what the layer above sends is
// encrypted on its way to the socket. The handshake runs inside the same message pump, so the
// deadline and interruptions end it like any other wait.
#include "engine/base/ResultCodes.h"
#include "engine/net/SocketConnection.h"
#include "engine/net/WinsockLoader.h"

namespace engine {

namespace {

// Plaintext encrypted per Send: one TLS record's worth keeps partial sends cheap to resume.
constexpr int kPlainChunk = 16384;

constexpr const char* kTextClosedInHandshake = "the server closed the connection";

}  // namespace

int SocketConnection::TlsFailed(platform::TlsFailure failure, const std::string& reason) {
    int code = kTlsHandshakeFailed;
    std::string text;
    switch (failure) {
        case platform::TlsFailure::kUntrusted:
            code = kTlsUntrusted;
            text = "The server's certificate is not trusted: " + reason;
            break;
        case platform::TlsFailure::kNameMismatch:
            code = kTlsNameMismatch;
            text = "The server's certificate does not name the host " + tlsHost_ + ": " + reason;
            break;
        case platform::TlsFailure::kExpired:
            code = kTlsExpired;
            text = "The server's certificate has expired or is not yet valid: " + reason;
            break;
        case platform::TlsFailure::kSetup:
            code = kTlsSetupFailed;
            text = "TLS could not be set up: " + reason;
            break;
        case platform::TlsFailure::kProtocol:
            text = "The TLS session failed: " + reason;
            break;
        default:
            text = "TLS handshake failed: " + reason;
            break;
    }
    SetLastError(code, text);
    return code;
}

void SocketConnection::RecordTlsFailure() {
    if (tlsFailureCode_ != 0) return;
    tlsFailureCode_ = TlsFailed(tls_->Failure(), tls_->FailureReason());
    tlsFailureText_ = LastErrorText();
}

int SocketConnection::SecureAndWait(const platform::TlsOptions& options) {
    tlsFailureCode_ = 0;
    tlsFailureText_.clear();
    tlsHost_ = options.host;
    tlsEstablished_ = false;
    tlsOutput_.clear();
    // Bytes that came in clear (a proxy's answer) are not the session's.
    lineReader_.Clear();
    std::string why;
    tls_ = platform::TlsSession::Create(options, why);
    if (!tls_) {
        Disconnect(0);
        return TlsFailed(platform::TlsFailure::kSetup, why);
    }
    if (tls_->Handshake(tlsOutput_) == platform::TlsStatus::kFailed) {
        RecordTlsFailure();
        Disconnect(0);
        SetLastError(tlsFailureCode_, tlsFailureText_);
        return tlsFailureCode_;
    }
    if (!FlushTlsOutput()) {
        const int code = Winsock().WSAGetLastError_();
        Disconnect(0);
        return code;
    }
    for (;;) {
        if (tlsEstablished_) break;
        if (tlsFailureCode_ != 0) {
            Disconnect(0);
            SetLastError(tlsFailureCode_, tlsFailureText_);
            return tlsFailureCode_;
        }
        if (!SocketOpen() || !tls_) {
            return TlsFailed(platform::TlsFailure::kHandshake, kTextClosedInHandshake);
        }
        if (!Wait(10)) {
            Disconnect(0);
            return kWaitStopped;
        }
    }
    // Turning verification off is never silent: every session says so.
    OnConnectionStatus(options.verify ? "TLS session established."
                                      : "TLS session established (certificate not verified).",
                       0);
    return 0;
}

std::string SocketConnection::TlsInfo() const {
    if (!tls_ || !tlsEstablished_ || !SocketOpen()) return {};
    return tls_->Info();
}

bool SocketConnection::FlushTlsOutput() {
    const auto& ws = Winsock();
    std::size_t done = 0;
    bool ok = true;
    while (done < tlsOutput_.size() && SocketOpen()) {
        const int sent = ws.send_(socket_, tlsOutput_.data() + done,
                                  static_cast<int>(tlsOutput_.size() - done), 0);
        if (sent == SOCKET_ERROR) {
            // Would-block: the write notification brings us back for the rest.
            ok = ws.WSAGetLastError_() == kWsaWouldBlock;
            if (ok) ws.WSASetLastError_(kWsaWouldBlock);
            break;
        }
        done += static_cast<std::size_t>(sent);
    }
    tlsOutput_.erase(0, done);
    return ok;
}

int SocketConnection::SendBytes(const char* data, int length, int flags) {
    const auto& ws = Winsock();
    if (!tls_) return ws.send_(socket_, data, length, flags);
    // Earlier records go first; until they have, nothing more is taken.
    if (!FlushTlsOutput()) return SOCKET_ERROR;
    if (!tlsOutput_.empty()) {
        ws.WSASetLastError_(kWsaWouldBlock);
        return SOCKET_ERROR;
    }
    // Record by record, for as long as the socket takes them all.
    int taken = 0;
    while (taken < length && tlsOutput_.empty()) {
        const int chunk = length - taken < kPlainChunk ? length - taken : kPlainChunk;
        if (tls_->Encrypt({data + taken, static_cast<std::size_t>(chunk)}, tlsOutput_) !=
            platform::TlsStatus::kOk) {
            RecordTlsFailure();
            ws.WSASetLastError_(kWsaConnAborted);
            return SOCKET_ERROR;
        }
        taken += chunk;
        // The plaintext is taken; what the socket does not take now goes at the next chance.
        if (!FlushTlsOutput()) return SOCKET_ERROR;
    }
    return taken;
}

int SocketConnection::ReceiveBytes(char* buffer, int room) {
    const auto& ws = Winsock();
    if (!tls_) return ws.recv_(socket_, buffer, room, 0);
    for (;;) {
        if (tls_->Failure() != platform::TlsFailure::kNone) {
            ws.WSASetLastError_(kWsaConnAborted);
            return SOCKET_ERROR;
        }
        platform::TlsStatus status;
        if (tlsEstablished_) {
            std::size_t got = 0;
            status = tls_->Decrypt(buffer, static_cast<std::size_t>(room), got, tlsOutput_);
            FlushTlsOutput();
            if (status == platform::TlsStatus::kOk && got > 0) return static_cast<int>(got);
            // The peer's close notification ends the stream as a close of the socket does.
            if (status == platform::TlsStatus::kClosed) return 0;
            if (status == platform::TlsStatus::kFailed) {
                RecordTlsFailure();
                OnError(tlsFailureCode_, tlsFailureText_);
                // Taken as the end of the stream: the connection closes behind it.
                return 0;
            }
        } else {
            status = tls_->Handshake(tlsOutput_);
            FlushTlsOutput();
            if (status == platform::TlsStatus::kOk) {
                tlsEstablished_ = true;
                continue;
            }
            // SecureAndWait reports it; the session goes when the connection closes.
            if (status == platform::TlsStatus::kFailed) {
                RecordTlsFailure();
                ws.WSASetLastError_(kWsaConnAborted);
                return SOCKET_ERROR;
            }
        }
        char raw[kPlainChunk + 512];
        const int received = ws.recv_(socket_, raw, static_cast<int>(sizeof raw), 0);
        if (received <= 0) return received;
        tls_->Receive(raw, static_cast<std::size_t>(received));
    }
}

}  // namespace engine
