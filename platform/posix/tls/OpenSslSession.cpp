// The TLS session on POSIX: libssl over two memory buffers, one for what arrives and one for
// what is to be sent, so that the caller's own asynchronous socket carries the bytes.
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/tls.h"

namespace platform {

namespace {

// A dotted IPv4 address or an IPv6 literal: matched against the certificate's IP addresses,
// and never sent as a server name.
bool IsIpLiteral(const std::string& host) {
    if (host.find(':') != std::string::npos) return true;
    if (host.empty()) return false;
    for (const char c : host) {
        if ((c < '0' || c > '9') && c != '.') return false;
    }
    return true;
}

// The most recent reason the library queued, in its own words, or `fallback`.
std::string LibraryReason(const char* fallback) {
    unsigned long code = 0;
    unsigned long last = 0;
    while ((code = ERR_get_error()) != 0) last = code;
    if (last == 0) return fallback;
    const char* reason = ERR_reason_error_string(last);
    if (reason) return reason;
    char text[256];
    ERR_error_string_n(last, text, sizeof text);
    return text;
}

// Loading the system's trusted roots costs tens of milliseconds, more than a whole handshake on
// a fast network, so a context (settings and roots) is made once per process for each choice
// of verification and extra roots file, and made again when that file changes. The system's
// own roots are taken as they were when the first context was made.
struct SharedContext {
    bool verify;
    std::string caFile;
    std::filesystem::file_time_type stamp;
    std::uintmax_t size;
    SSL_CTX* context;
};

constexpr std::size_t kMaxContexts = 8;

// The contexts stay for the process's life (they are still referred to at its end).
std::vector<SharedContext>& Contexts() {
    static auto* contexts = new std::vector<SharedContext>();
    return *contexts;
}

// The system's roots. Its folder of hashed certificates is read on demand, one file per issuer
// a chain needs, where the bundle file would be parsed whole for every process; the bundle is
// taken when the folder is missing or the environment names a file of its own.
bool LoadSystemRoots(SSL_CTX* context) {
    const char* fileFromEnvironment = std::getenv(X509_get_default_cert_file_env());
    const char* dirFromEnvironment = std::getenv(X509_get_default_cert_dir_env());
    const std::string dir = dirFromEnvironment ? dirFromEnvironment : X509_get_default_cert_dir();
    std::error_code ec;
    if (fileFromEnvironment || !std::filesystem::is_directory(dir, ec)) {
        return SSL_CTX_set_default_verify_paths(context) == 1;
    }
    return SSL_CTX_load_verify_locations(context, nullptr, dir.c_str()) == 1;
}

// A new reference to the context for `options`, or null with `why` set.
SSL_CTX* ContextFor(const TlsOptions& options, std::string& why) {
    std::error_code ec;
    std::filesystem::file_time_type stamp{};
    std::uintmax_t size = 0;
    if (!options.caFile.empty()) {
        stamp = std::filesystem::last_write_time(options.caFile, ec);
        size = ec ? 0 : std::filesystem::file_size(options.caFile, ec);
    }
    auto& contexts = Contexts();
    for (auto it = contexts.begin(); it != contexts.end(); ++it) {
        if (it->verify != options.verify || it->caFile != options.caFile) continue;
        if (!ec && it->stamp == stamp && it->size == size) {
            SSL_CTX_up_ref(it->context);
            return it->context;
        }
        SSL_CTX_free(it->context);
        contexts.erase(it);
        break;
    }
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (!context) {
        why = "the TLS library could not start";
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_verify(context, options.verify ? SSL_VERIFY_PEER : SSL_VERIFY_NONE, nullptr);
    if (!LoadSystemRoots(context)) {
        why = "the system's trusted roots could not be loaded";
        SSL_CTX_free(context);
        return nullptr;
    }
    if (!options.caFile.empty() &&
        SSL_CTX_load_verify_locations(context, options.caFile.c_str(), nullptr) != 1) {
        why = "the file of trusted roots \"" + options.caFile +
              "\" could not be read: " + LibraryReason("unknown reason");
        SSL_CTX_free(context);
        return nullptr;
    }
    if (contexts.size() >= kMaxContexts) {
        SSL_CTX_free(contexts.front().context);
        contexts.erase(contexts.begin());
    }
    contexts.push_back({options.verify, options.caFile, stamp, size, context});
    SSL_CTX_up_ref(context);
    return context;
}

class OpenSslSession final : public TlsSession {
  public:
    ~OpenSslSession() override {
        if (ssl_) SSL_free(ssl_);  // frees both buffers with it
        if (context_) SSL_CTX_free(context_);
    }

    bool Set(const TlsOptions& options, std::string& error) {
        ERR_clear_error();
        verify_ = options.verify;
        std::string why;
        context_ = ContextFor(options, why);
        if (!context_) return SetupFailed(why, error);
        ssl_ = SSL_new(context_);
        if (!ssl_) return SetupFailed("the TLS library could not start", error);
        BIO* in = BIO_new(BIO_s_mem());
        BIO* out = BIO_new(BIO_s_mem());
        if (!in || !out) {
            BIO_free(in);
            BIO_free(out);
            return SetupFailed("out of memory", error);
        }
        // Empty means "more later", not the end of the stream.
        BIO_set_mem_eof_return(in, -1);
        BIO_set_mem_eof_return(out, -1);
        SSL_set_bio(ssl_, in, out);
        in_ = in;
        out_ = out;
        X509_VERIFY_PARAM* param = SSL_get0_param(ssl_);
        if (IsIpLiteral(options.host)) {
            if (X509_VERIFY_PARAM_set1_ip_asc(param, options.host.c_str()) != 1) {
                return SetupFailed("\"" + options.host + "\" is not a valid IP address", error);
            }
        } else {
            // Only the subject alternative names name a host, as browsers have it: the
            // library would otherwise take the common name of a certificate without DNS names
            // (also one that names only addresses).
            X509_VERIFY_PARAM_set_hostflags(
                param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
            // "localhost." is the same host as "localhost": the trailing dot of an absolute name
            // is neither sent as the server name nor matched against the certificate.
            std::string name = options.host;
            if (name.size() > 1 && name.back() == '.') name.pop_back();
            // The name goes out as SNI; the library's macro for this casts the old way.
            if (SSL_ctrl(ssl_, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                         name.data()) != 1 ||
                SSL_set1_host(ssl_, name.c_str()) != 1) {
                return SetupFailed("the host name \"" + options.host + "\" cannot be used", error);
            }
        }
        SSL_set_connect_state(ssl_);
        return true;
    }

    TlsStatus Handshake(std::string& out) override {
        if (failure_ != TlsFailure::kNone) return TlsStatus::kFailed;
        ERR_clear_error();
        const int result = SSL_do_handshake(ssl_);
        const int error = result == 1 ? SSL_ERROR_NONE : SSL_get_error(ssl_, result);
        TakeOutput(out);
        if (result == 1) return TlsStatus::kOk;
        if (error == SSL_ERROR_WANT_READ) return TlsStatus::kWantMore;
        const long verdict = SSL_get_verify_result(ssl_);
        if (verify_ && verdict != X509_V_OK) {
            ERR_clear_error();
            reason_ = X509_verify_cert_error_string(verdict);
            switch (verdict) {
                case X509_V_ERR_CERT_HAS_EXPIRED:
                case X509_V_ERR_CERT_NOT_YET_VALID:
                    failure_ = TlsFailure::kExpired;
                    break;
                case X509_V_ERR_HOSTNAME_MISMATCH:
                case X509_V_ERR_IP_ADDRESS_MISMATCH:
                    failure_ = TlsFailure::kNameMismatch;
                    break;
                default:
                    failure_ = TlsFailure::kUntrusted;
                    break;
            }
            return TlsStatus::kFailed;
        }
        failure_ = TlsFailure::kHandshake;
        reason_ = LibraryReason("the server ended the handshake");
        return TlsStatus::kFailed;
    }

    void Receive(const char* data, std::size_t length) override {
        if (length > 0) BIO_write(in_, data, static_cast<int>(length));
    }

    TlsStatus Decrypt(char* buffer, std::size_t room, std::size_t& got, std::string& out) override {
        got = 0;
        if (failure_ != TlsFailure::kNone) return TlsStatus::kFailed;
        ERR_clear_error();
        const int result = SSL_read_ex(ssl_, buffer, room, &got);
        const int error = result == 1 ? SSL_ERROR_NONE : SSL_get_error(ssl_, result);
        TakeOutput(out);
        if (result == 1) return TlsStatus::kOk;
        if (error == SSL_ERROR_WANT_READ) return TlsStatus::kWantMore;
        if (error == SSL_ERROR_ZERO_RETURN) return TlsStatus::kClosed;
        failure_ = TlsFailure::kProtocol;
        reason_ = LibraryReason("the session failed");
        return TlsStatus::kFailed;
    }

    TlsStatus Encrypt(std::string_view plain, std::string& out) override {
        if (failure_ != TlsFailure::kNone) return TlsStatus::kFailed;
        ERR_clear_error();
        while (!plain.empty()) {
            std::size_t written = 0;
            // The output buffer grows as needed, so a write goes whole or fails.
            if (SSL_write_ex(ssl_, plain.data(), plain.size(), &written) != 1) {
                failure_ = TlsFailure::kProtocol;
                reason_ = LibraryReason("the session failed");
                TakeOutput(out);
                return TlsStatus::kFailed;
            }
            plain.remove_prefix(written);
        }
        TakeOutput(out);
        return TlsStatus::kOk;
    }

    TlsFailure Failure() const override { return failure_; }
    std::string FailureReason() const override { return reason_; }

    std::string Info() const override {
        if (!SSL_is_init_finished(ssl_)) return {};
        return std::string(SSL_get_version(ssl_)) + " " + SSL_get_cipher_name(ssl_);
    }

  private:
    bool SetupFailed(const std::string& why, std::string& error) {
        failure_ = TlsFailure::kSetup;
        reason_ = why;
        error = why;
        ERR_clear_error();
        return false;
    }

    void TakeOutput(std::string& out) {
        char chunk[16384];
        int n;
        while ((n = BIO_read(out_, chunk, sizeof chunk)) > 0) out.append(chunk, std::size_t(n));
    }

    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
    BIO* in_ = nullptr;
    BIO* out_ = nullptr;
    bool verify_ = true;
    TlsFailure failure_ = TlsFailure::kNone;
    std::string reason_;
};

}  // namespace

std::unique_ptr<TlsSession> TlsSession::Create(const TlsOptions& options, std::string& error) {
    auto session = std::make_unique<OpenSslSession>();
    if (!session->Set(options, error)) return nullptr;
    return session;
}

}  // namespace platform
