// Real servers for tests: each starts on a free 127.0.0.1 port with its configuration and data
// in a temporary folder of its own, and is stopped by its process id when the test ends.
//
//   QUORV_START_PEER(squid, peers::StartSquid({}));
//   ... connect to 127.0.0.1:squid.Port() ...
//
// A missing binary skips the test, unless QUORV_REQUIRE_PEERS is set: then it fails, as does a
// peer that is installed but does not start.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace peers {

class Peer {
  public:
    Peer(std::string name, int pid, int port, std::string dir);
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    const std::string& Name() const { return name_; }
    int Port() const { return port_; }
    int Pid() const { return pid_; }
    // The temporary folder with the configuration, logs and data; removed by Stop.
    const std::string& Dir() const { return dir_; }
    bool Running() const;
    // Ends the process (and what it spawned in its process group) and removes the folder.
    void Stop();
    // The logs the peer wrote, for failure messages.
    std::string Logs() const;
    // The signal Stop sends first (SIGTERM unless the launcher chose otherwise).
    void SetStopSignal(int signal) { stopSignal_ = signal; }
    // Files in /dev/shm whose names begin with `prefix` are removed by Stop (a server stopped
    // hard leaves its shared memory segments behind).
    void SetSharedMemoryPrefix(std::string prefix) { shmPrefix_ = std::move(prefix); }

  private:
    std::string name_;
    int pid_;
    int port_;
    std::string dir_;
    int stopSignal_ = 15;
    std::string shmPrefix_;
};

struct StartResult {
    std::unique_ptr<Peer> peer;
    bool missing = false;  // the binary is not installed
    std::string why;
};

// True when QUORV_REQUIRE_PEERS is set (to anything but "" or "0").
bool PeersRequired();
// The binary's full path, or empty when it is not installed.
std::string FindBinary(const std::string& name);
// A TCP port on 127.0.0.1 that nobody listens on right now.
int FreePort();
// Whether something accepts connections on 127.0.0.1:port within the time.
bool WaitForPort(int port, int timeoutMs);
// Whether the current process runs as root (some peers need a system user for logins).
bool RunningAsRoot();

// Files written into the peer's folder before it starts (name relative to the folder), and
// text added to its configuration. In both, "@DIR@" becomes the folder and "@PORT@" the port.
struct PeerFiles {
    std::vector<std::pair<std::string, std::string>> files;
    std::string extraConfig;
};

// Dante as a SOCKS 4 and SOCKS 5 server. With `usernameMethod` SOCKS 5 clients must log in
// with a system user's name and password (see EnsureSystemUser).
struct DanteOptions {
    bool usernameMethod = false;
};
StartResult StartDante(const DanteOptions& options);
// Creates (or resets the password of) a system user for Dante's username method. Root only;
// false with `why` otherwise.
bool EnsureSystemUser(const std::string& user, const std::string& password, std::string* why);

// microsocks as a SOCKS 5 server, with credentials when `user` is not empty.
struct MicrosocksOptions {
    std::string user;
    std::string password;
};
StartResult StartMicrosocks(const MicrosocksOptions& options);

// Squid as an HTTP proxy (forward and CONNECT to any port). With `user` set it demands Basic
// proxy authentication (407) and accepts that user and password.
struct SquidOptions {
    std::string user;
    std::string password;
    PeerFiles extra;
};
StartResult StartSquid(const SquidOptions& options);

// nginx serving `docRoot` (files in the folder's "www" when empty). `extra.extraConfig` goes
// into the server block. With a certificate it speaks TLS (only the protocols listed, when
// `tlsProtocols` is set, e.g. "TLSv1").
struct NginxOptions {
    std::string docRoot;
    PeerFiles extra;
    std::string tlsCertificate;  // PEM file paths
    std::string tlsKey;
    std::string tlsProtocols;
};
StartResult StartNginx(const NginxOptions& options);

// Apache httpd serving `docRoot` (files in the folder's "www" when empty), with the modules for
// Basic and Digest authentication loaded. `extra.extraConfig` goes into the main configuration
// (an htdigest file is one line "user:realm:" + MD5 hex of "user:realm:password").
struct ApacheOptions {
    std::string docRoot;
    PeerFiles extra;
    std::string tlsCertificate;  // PEM file paths; with them the server speaks TLS
    std::string tlsKey;
};
StartResult StartApache(const ApacheOptions& options);

// A test CA and server certificates made with the `openssl` command into a folder of the
// build tree of their own, removed with the object. Every server certificate is for
// "localhost" and 127.0.0.1 and signed by the CA, except where its name says otherwise.
class TestCertificates {
  public:
    // Empty Dir() (and `why`) when the openssl command is missing or fails.
    explicit TestCertificates(std::string* why);
    ~TestCertificates();
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    const std::string& Dir() const { return dir_; }
    std::string CaFile() const { return dir_ + "/ca.pem"; }
    // "good", "expired", "othername" (for another host only), "selfsigned" (no CA); the
    // certificate file is Dir()/name.pem and the key Dir()/name.key.
    std::string Certificate(const std::string& name) const { return dir_ + "/" + name + ".pem"; }
    std::string Key(const std::string& name) const { return dir_ + "/" + name + ".key"; }

  private:
    std::string dir_;
};

// nginx with TLS on `certificate` ("good", ...) of `certs`, serving the options' files.
NginxOptions WithTls(NginxOptions options, const TestCertificates& certs,
                     const std::string& certificate);

}  // namespace peers

// Makes test certificates into `var`, or skips / fails the test like QUORV_START_PEER.
#define QUORV_MAKE_CERTIFICATES(var)                             \
    std::string var##Why;                                        \
    ::peers::TestCertificates var(&var##Why);                    \
    if (var.Dir().empty()) {                                     \
        if (!::peers::PeersRequired()) GTEST_SKIP() << var##Why; \
        FAIL() << var##Why;                                      \
    }

// Starts a peer into `var` (a peers::Peer&), or skips / fails the test as described above.
#define QUORV_START_PEER(var, start)                             \
    auto var##Started = (start);                                 \
    if (!var##Started.peer) {                                    \
        if (var##Started.missing && !::peers::PeersRequired()) { \
            GTEST_SKIP() << var##Started.why;                    \
        }                                                        \
        FAIL() << var##Started.why;                              \
    }                                                            \
    ::peers::Peer& var = *var##Started.peer
