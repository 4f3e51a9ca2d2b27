// A TLS client session that carries no socket of its own: the caller moves the encrypted
// bytes between it and the connection, so TLS runs over whatever asynchronous transport (and
// firewall) the caller already has. The system's TLS library does the work: SChannel on
// Windows, libssl on POSIX; callers do not know which.
//
//   session = TlsSession::Create({host, verify, caFile}, error)
//   session->Handshake(out)            send `out`; kWantMore: feed what arrives, call again
//   session->Receive(bytes)            encrypted bytes from the peer
//   session->Decrypt(buffer, got)      plaintext, as much as is ready
//   session->Encrypt(plain, out)       send `out`
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

enum class TlsStatus {
    kOk,        // done (handshake complete; bytes decrypted or encrypted)
    kWantMore,  // nothing (more) until further bytes arrive from the peer
    kClosed,    // the peer ended the session in order
    kFailed,    // the session is unusable; Failure() says why
};

// Why a session failed. kNone while it has not.
enum class TlsFailure {
    kNone,
    kSetup,         // the library or the extra trusted roots could not be set up
    kHandshake,     // protocol failure: no common version or cipher, an alert, bytes not TLS
    kUntrusted,     // the certificate chain leads to no trusted root
    kExpired,       // a certificate of the chain is out of its validity period
    kNameMismatch,  // the certificate does not name the host
    kProtocol,      // a failure after the handshake (a record that does not decrypt)
};

struct TlsOptions {
    // The host as the address names it: sent as the server name (unless it is an IP address)
    // and matched against the certificate.
    std::string host;
    // Off accepts any certificate; the caller must ask for it explicitly.
    bool verify = true;
    // A PEM file of roots trusted in addition to the system's, for this session only.
    std::string caFile;
};

class TlsSession {
  public:
    // A session ready to start its handshake, or null with `error` set.
    static std::unique_ptr<TlsSession> Create(const TlsOptions& options, std::string& error);
    virtual ~TlsSession() = default;

    // Advances the handshake; bytes to send are appended to `out` (also when it fails: an
    // alert for the peer).
    virtual TlsStatus Handshake(std::string& out) = 0;
    // Encrypted bytes from the peer, kept until the handshake or Decrypt takes them.
    virtual void Receive(const char* data, std::size_t length) = 0;
    // Up to `room` bytes of plaintext into `buffer`; `got` says how many (kOk with got > 0).
    // Bytes to send (a key update's answer) may be appended to `out`.
    virtual TlsStatus Decrypt(char* buffer, std::size_t room, std::size_t& got,
                              std::string& out) = 0;
    // Encrypts all of `plain` into records appended to `out`.
    virtual TlsStatus Encrypt(std::string_view plain, std::string& out) = 0;
    virtual TlsFailure Failure() const = 0;
    // The library's reason for the failure, for the error text.
    virtual std::string FailureReason() const = 0;
    // Protocol and cipher once the handshake is done ("TLSv1.3 TLS_AES_256_GCM_SHA384").
    virtual std::string Info() const = 0;
};

}  // namespace platform
