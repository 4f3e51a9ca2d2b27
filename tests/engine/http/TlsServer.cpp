#include "TlsServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace tlstest {

namespace {

// Every wait of the server is bounded, as the scripted peer's are.
constexpr int kWaitMs = 5000;

struct CtxFree {
    void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
struct SslFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};
using Ctx = std::unique_ptr<SSL_CTX, CtxFree>;
using Ssl = std::unique_ptr<SSL, SslFree>;

Ctx ServerContext(const std::string& certificate, const std::string& key, Version version) {
    Ctx ctx(SSL_CTX_new(TLS_server_method()));
    if (!ctx) return ctx;
    if (version == Version::kTls12) SSL_CTX_set_max_proto_version(ctx.get(), TLS1_2_VERSION);
    if (version == Version::kTls13) SSL_CTX_set_min_proto_version(ctx.get(), TLS1_3_VERSION);
    if (SSL_CTX_use_certificate_chain_file(ctx.get(), certificate.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx.get(), key.c_str(), SSL_FILETYPE_PEM) != 1) {
        ctx.reset();
    }
    ERR_clear_error();
    return ctx;
}

// Everything `from` has written, handed to `to` as what it receives.
std::string Move(SSL* from, SSL* to) {
    std::string bytes;
    char buffer[4096];
    int got;
    while ((got = BIO_read(SSL_get_wbio(from), buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<std::size_t>(got));
    BIO_write(SSL_get_rbio(to), bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
}

}  // namespace

std::string ServerFlight(const std::string& certificate, const std::string& key, Version version) {
    Ctx serverCtx = ServerContext(certificate, key, version);
    Ctx clientCtx(SSL_CTX_new(TLS_client_method()));
    if (!serverCtx || !clientCtx) return {};
    Ssl client(SSL_new(clientCtx.get()));
    Ssl server(SSL_new(serverCtx.get()));
    SSL_set_bio(client.get(), BIO_new(BIO_s_mem()), BIO_new(BIO_s_mem()));
    SSL_set_bio(server.get(), BIO_new(BIO_s_mem()), BIO_new(BIO_s_mem()));
    SSL_set_connect_state(client.get());
    SSL_set_accept_state(server.get());
    SSL_do_handshake(client.get());
    Move(client.get(), server.get());
    SSL_do_handshake(server.get());
    std::string flight = Move(server.get(), client.get());
    ERR_clear_error();
    return flight;
}

struct DroppingServer::State {
    Ctx ctx;
    std::string reply;
    int listener = -1;
    int port = 0;
    std::thread thread;

    void Serve() {
        pollfd ready{listener, POLLIN, 0};
        if (poll(&ready, 1, kWaitMs) != 1) return;
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0) return;
        timeval bound{kWaitMs / 1000, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
        Ssl ssl;
        if (ctx) {
            ssl.reset(SSL_new(ctx.get()));
            SSL_set_fd(ssl.get(), fd);
            if (SSL_accept(ssl.get()) != 1) ssl.reset();
        }
        if (!ctx || ssl) {
            std::string head;
            char buffer[4096];
            while (head.find("\r\n\r\n") == std::string::npos) {
                const int got = ssl ? SSL_read(ssl.get(), buffer, sizeof buffer)
                                    : static_cast<int>(recv(fd, buffer, sizeof buffer, 0));
                if (got <= 0) break;
                head.append(buffer, static_cast<std::size_t>(got));
            }
            if (ssl) {
                SSL_write(ssl.get(), reply.data(), static_cast<int>(reply.size()));
            } else {
                send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
        }
        // No SSL_shutdown: the session is left open as the connection goes.
        close(fd);
        ERR_clear_error();
    }
};

DroppingServer::DroppingServer(const std::string& certificate, const std::string& key,
                               std::string reply)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.reply = std::move(reply);
    if (!certificate.empty()) {
        s.ctx = ServerContext(certificate, key, Version::kAny);
        if (!s.ctx) return;
    }
    s.listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (s.listener < 0 || bind(s.listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(s.listener, 1) != 0 ||
        getsockname(s.listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        return;
    }
    s.port = ntohs(address.sin_port);
    s.thread = std::thread([&s] { s.Serve(); });
}

DroppingServer::~DroppingServer() {
    if (state_->thread.joinable()) state_->thread.join();
    if (state_->listener >= 0) close(state_->listener);
}

int DroppingServer::Port() const {
    return state_->port;
}

}  // namespace tlstest
