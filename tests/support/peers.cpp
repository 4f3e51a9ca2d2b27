#include "peers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ScriptedServer.h"

namespace peers {

namespace fs = std::filesystem;

namespace {

constexpr int kStartTimeoutMs = 10000;
constexpr int kStopTimeoutMs = 3000;

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t p = text.find(from); p != std::string::npos; p = text.find(from, p)) {
        text.replace(p, from.size(), to);
        p += to.size();
    }
    return text;
}

std::string Expand(const std::string& text, const std::string& dir, int port) {
    return ReplaceAll(ReplaceAll(text, "@DIR@", dir), "@PORT@", std::to_string(port));
}

bool WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    return static_cast<bool>(out);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string MakeDir(const std::string& name) {
    std::string pattern = (fs::temp_directory_path() / ("quorv-" + name + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) return {};
    // Servers started as root drop to an unprivileged user that must still write its logs.
    chmod(pattern.c_str(), 0777);
    return pattern;
}

bool WriteFiles(const PeerFiles& extra, const std::string& dir, int port, std::string* why) {
    for (const auto& [name, content] : extra.files) {
        const fs::path path = fs::path(dir) / name;
        fs::create_directories(path.parent_path());
        if (!WriteFile(path.string(), Expand(content, dir, port))) {
            *why = "cannot write " + path.string();
            return false;
        }
        chmod(path.c_str(), 0644);
    }
    return true;
}

// Runs a helper to its end (bounded), with its output in `log`.
int RunTool(const std::vector<std::string>& argv, const std::string& log,
            const std::string& input = "/dev/null") {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        const int in = open(input.c_str(), O_RDONLY);
        if (in >= 0) dup2(in, 0);
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    for (int waited = 0; waited < kStartTimeoutMs; waited += 10) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// Starts `argv` in its own process group with output in dir/<name>.out, and waits until it
// accepts connections on `port`.
StartResult Launch(const std::string& name, const std::vector<std::string>& argv,
                   const std::string& dir, int port, int stopSignal = SIGTERM,
                   const std::string& shmPrefix = "") {
    StartResult result;
    const std::string out = dir + "/" + name + ".out";
    const pid_t pid = fork();
    if (pid < 0) {
        result.why = name + ": fork failed";
        return result;
    }
    if (pid == 0) {
        setpgid(0, 0);
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, 0);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    setpgid(pid, pid);
    auto peer = std::make_unique<Peer>(name, pid, port, dir);
    peer->SetStopSignal(stopSignal);
    peer->SetSharedMemoryPrefix(shmPrefix);
    for (int waited = 0; waited < kStartTimeoutMs; waited += 20) {
        if (!peer->Running()) break;
        if (WaitForPort(port, 20)) {
            // Some servers listen before they have read all of their configuration.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            if (!peer->Running()) break;
            result.peer = std::move(peer);
            return result;
        }
    }
    result.why = name + " did not start on port " + std::to_string(port) + ":\n" + peer->Logs();
    return result;
}

StartResult Missing(const std::string& binary) {
    StartResult result;
    result.missing = true;
    result.why = binary + " is not installed";
    return result;
}

StartResult Failed(const std::string& why) {
    StartResult result;
    result.why = why;
    return result;
}

}  // namespace

Peer::Peer(std::string name, int pid, int port, std::string dir)
    : name_(std::move(name)), pid_(pid), port_(port), dir_(std::move(dir)) {}

Peer::~Peer() {
    Stop();
}

bool Peer::Running() const {
    if (pid_ <= 0) return false;
    int status = 0;
    return waitpid(pid_, &status, WNOHANG) == 0;
}

void Peer::Stop() {
    if (pid_ > 0) {
        kill(-pid_, stopSignal_);
        int status = 0;
        bool gone = false;
        for (int waited = 0; waited < kStopTimeoutMs; waited += 10) {
            if (waitpid(pid_, &status, WNOHANG) != 0) {
                gone = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!gone) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        // Helpers the server spawned (authenticators, children) share its group.
        kill(-pid_, SIGKILL);
        pid_ = -1;
    }
    if (!shmPrefix_.empty()) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator("/dev/shm", ec)) {
            if (entry.path().filename().string().rfind(shmPrefix_, 0) == 0) {
                fs::remove(entry.path(), ec);
            }
        }
        shmPrefix_.clear();
    }
    if (!dir_.empty()) {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
        dir_.clear();
    }
}

std::string Peer::Logs() const {
    std::string text;
    std::error_code ec;
    if (dir_.empty()) return text;
    for (const auto& entry : fs::recursive_directory_iterator(dir_, ec)) {
        const std::string path = entry.path().string();
        if (entry.is_regular_file() && (path.ends_with(".log") || path.ends_with(".out"))) {
            text += "--- " + path + "\n" + ReadFile(path) + "\n";
        }
    }
    return text;
}

bool PeersRequired() {
    const char* value = std::getenv("QUORV_REQUIRE_PEERS");
    return value && *value && std::strcmp(value, "0") != 0;
}

std::string FindBinary(const std::string& name) {
    std::vector<std::string> dirs = {"/usr/sbin", "/usr/bin",        "/sbin",
                                     "/bin",      "/usr/local/sbin", "/usr/local/bin"};
    if (const char* path = std::getenv("PATH")) {
        std::stringstream list(path);
        std::string dir;
        while (std::getline(list, dir, ':')) {
            if (!dir.empty()) dirs.push_back(dir);
        }
    }
    for (const auto& dir : dirs) {
        const std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

int FreePort() {
    return scripted::UnusedPort();
}

bool WaitForPort(int port, int timeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return false;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        close(fd);
        if (ok) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

bool RunningAsRoot() {
    return geteuid() == 0;
}

bool EnsureSystemUser(const std::string& user, const std::string& password, std::string* why) {
    if (!RunningAsRoot()) {
        *why = "creating a system user needs root";
        return false;
    }
    const std::string log = (fs::temp_directory_path() / "quorv-useradd.log").string();
    const std::string useradd = FindBinary("useradd");
    if (useradd.empty()) {
        *why = "useradd not found";
        return false;
    }
    const std::string chpasswd = FindBinary("chpasswd");
    if (chpasswd.empty()) {
        *why = "chpasswd not found";
        return false;
    }
    if (RunTool({"/usr/bin/id", user}, log) != 0) {
        if (RunTool({useradd, "-M", "-N", "-s", "/usr/sbin/nologin", user}, log) != 0) {
            *why = "useradd failed: " + ReadFile(log);
            return false;
        }
    }
    const std::string input = (fs::temp_directory_path() / "quorv-chpasswd.txt").string();
    if (!WriteFile(input, user + ":" + password + "\n")) {
        *why = "cannot write the chpasswd input";
        return false;
    }
    const int status = RunTool({chpasswd}, log, input);
    fs::remove(input);
    if (status != 0) {
        *why = "chpasswd failed: " + ReadFile(log);
        return false;
    }
    return true;
}

StartResult StartDante(const DanteOptions& options) {
    const std::string binary = FindBinary("danted");
    if (binary.empty()) return Missing("danted");
    const std::string dir = MakeDir("dante");
    const int port = FreePort();
    std::string method = options.usernameMethod ? "username" : "none";
    std::string conf;
    conf += "logoutput: " + dir + "/danted.log\n";
    conf += "internal: 127.0.0.1 port = " + std::to_string(port) + "\n";
    conf += "external: 127.0.0.1\n";
    conf += "clientmethod: none\n";
    conf += "socksmethod: " + method + "\n";
    if (RunningAsRoot()) {
        conf += "user.privileged: root\n";
        conf += "user.unprivileged: nobody\n";
    }
    conf += "client pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n}\n";
    conf +=
        "socks pass {\n  from: 127.0.0.0/8 to: 127.0.0.0/8\n  command: connect\n"
        "  protocol: tcp\n  socksmethod: " +
        method + "\n}\n";
    conf += "socks block {\n  from: 0.0.0.0/0 to: 0.0.0.0/0\n}\n";
    if (!WriteFile(dir + "/danted.conf", conf)) return Failed("cannot write danted.conf");
    return Launch("danted",
                  {binary, "-f", dir + "/danted.conf", "-p", dir + "/danted.pid", "-N", "1"}, dir,
                  port);
}

StartResult StartMicrosocks(const MicrosocksOptions& options) {
    const std::string binary = FindBinary("microsocks");
    if (binary.empty()) return Missing("microsocks");
    const std::string dir = MakeDir("microsocks");
    const int port = FreePort();
    std::vector<std::string> argv = {binary, "-i", "127.0.0.1", "-p", std::to_string(port)};
    if (!options.user.empty()) {
        argv.insert(argv.end(), {"-u", options.user, "-P", options.password});
    }
    return Launch("microsocks", argv, dir, port);
}

StartResult StartSquid(const SquidOptions& options) {
    const std::string binary = FindBinary("squid");
    if (binary.empty()) return Missing("squid");
    const std::string dir = MakeDir("squid");
    const int port = FreePort();
    std::string why;
    if (!WriteFiles(options.extra, dir, port, &why)) return Failed(why);
    std::string conf;
    conf += "http_port 127.0.0.1:" + std::to_string(port) + "\n";
    conf += "pid_filename " + dir + "/squid.pid\n";
    conf += "cache_log " + dir + "/cache.log\n";
    conf += "access_log " + dir + "/access.log\n";
    conf += "coredump_dir " + dir + "\n";
    conf += "cache deny all\n";
    conf += "cache_mem 8 MB\n";
    conf += "shutdown_lifetime 0 seconds\n";
    conf += "dns_nameservers 127.0.0.1\n";
    conf += "netdb_filename none\n";
    if (RunningAsRoot()) conf += "cache_effective_user proxy\n";
    conf += "acl local src 127.0.0.0/8\n";
    if (!options.user.empty()) {
        const std::string helper = "/usr/lib/squid/basic_ncsa_auth";
        if (access(helper.c_str(), X_OK) != 0) return Failed("squid's basic_ncsa_auth is missing");
        const std::string htpasswd = FindBinary("htpasswd");
        if (htpasswd.empty()) return Missing("htpasswd");
        if (RunTool({htpasswd, "-b", "-c", dir + "/passwd", options.user, options.password},
                    dir + "/htpasswd.log") != 0) {
            return Failed("htpasswd failed: " + ReadFile(dir + "/htpasswd.log"));
        }
        chmod((dir + "/passwd").c_str(), 0644);
        conf += "auth_param basic program " + helper + " " + dir + "/passwd\n";
        conf += "auth_param basic children 1 startup=1 idle=1\n";
        conf += "auth_param basic realm quorv\n";
        conf += "acl authed proxy_auth REQUIRED\n";
        conf += "http_access allow local authed\n";
    } else {
        conf += "http_access allow local\n";
    }
    conf += "http_access deny all\n";
    conf += Expand(options.extra.extraConfig, dir, port) + "\n";
    if (!WriteFile(dir + "/squid.conf", conf)) return Failed("cannot write squid.conf");
    // A service name of its own keeps the shared memory segments of Squids running side by
    // side (other suites, parallel tests) apart. Squid keeps no state worth a graceful
    // shutdown, which would cost seconds per test; the segments are removed after it.
    const std::string service = "quorv" + std::to_string(port);
    return Launch("squid", {binary, "-N", "-n", service, "-f", dir + "/squid.conf"}, dir, port,
                  SIGKILL, service + "-");
}

StartResult StartNginx(const NginxOptions& options) {
    const std::string binary = FindBinary("nginx");
    if (binary.empty()) return Missing("nginx");
    const std::string dir = MakeDir("nginx");
    const int port = FreePort();
    std::string why;
    if (!WriteFiles(options.extra, dir, port, &why)) return Failed(why);
    const std::string root = options.docRoot.empty() ? dir + "/www" : options.docRoot;
    fs::create_directories(root);
    std::string conf;
    conf += "daemon off;\nmaster_process off;\n";
    conf += "pid " + dir + "/nginx.pid;\n";
    conf += "error_log " + dir + "/error.log;\n";
    conf += "events { worker_connections 64; }\n";
    conf += "http {\n";
    conf += "  access_log " + dir + "/access.log;\n";
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
        conf += std::string("  ") + temp + "_temp_path " + dir + "/" + temp + ";\n";
    }
    conf += "  server {\n";
    const bool tls = !options.tlsCertificate.empty();
    conf += "    listen 127.0.0.1:" + std::to_string(port) + (tls ? " ssl" : "") + ";\n";
    if (tls) {
        conf += "    ssl_certificate " + options.tlsCertificate + ";\n";
        conf += "    ssl_certificate_key " + options.tlsKey + ";\n";
        if (!options.tlsProtocols.empty()) {
            conf += "    ssl_protocols " + options.tlsProtocols + ";\n";
            // Old protocols need the ciphers the default security level has retired.
            conf += "    ssl_ciphers DEFAULT:@SECLEVEL=0;\n";
        }
    }
    conf += "    root " + root + ";\n";
    conf += "    " + Expand(options.extra.extraConfig, dir, port) + "\n";
    conf += "  }\n}\n";
    if (!WriteFile(dir + "/nginx.conf", conf)) return Failed("cannot write nginx.conf");
    return Launch("nginx", {binary, "-p", dir, "-e", dir + "/error.log", "-c", dir + "/nginx.conf"},
                  dir, port);
}

TestCertificates::TestCertificates(std::string* why) {
    const std::string openssl = FindBinary("openssl");
    if (openssl.empty()) {
        *why = "openssl is not installed";
        return;
    }
    // In the build tree, never in the sources: the keys are made for one test and go with it.
    const fs::path base = fs::path(QUORV_BIN_DIR).parent_path() / "tls-test";
    std::error_code ec;
    fs::create_directories(base, ec);
    std::string pattern = (base / "certs-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        *why = "cannot make a folder in " + base.string();
        return;
    }
    chmod(pattern.c_str(), 0755);
    const std::string dir = pattern;
    const std::string log = dir + "/openssl.log";
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), openssl);
        return RunTool(args, log) == 0;
    };
    auto newKey = [&](const std::string& name, const std::string& subject,
                      std::vector<std::string> more) {
        std::vector<std::string> args = {"req",    "-newkey", "rsa:2048",
                                         "-nodes", "-keyout", dir + "/" + name + ".key",
                                         "-subj",  subject};
        args.insert(args.end(), more.begin(), more.end());
        return run(args);
    };
    auto leaf = [&](const std::string& name, const std::string& names, const std::string& days) {
        const std::string ext = dir + "/" + name + ".ext";
        return WriteFile(ext, "subjectAltName=" + names +
                                  "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n") &&
               newKey(name, "/CN=" + name, {"-out", dir + "/" + name + ".csr"}) &&
               run({"x509", "-req", "-in", dir + "/" + name + ".csr", "-CA", dir + "/ca.pem",
                    "-CAkey", dir + "/ca.key", "-CAcreateserial", "-days", days, "-extfile", ext,
                    "-out", dir + "/" + name + ".pem"});
    };
    const std::string local = "DNS:localhost,IP:127.0.0.1";
    const bool made = newKey("ca", "/CN=Quorv Test CA",
                             {"-x509", "-days", "2", "-out", dir + "/ca.pem", "-addext",
                              "basicConstraints=critical,CA:TRUE", "-addext",
                              "keyUsage=critical,keyCertSign,cRLSign"}) &&
                      leaf("good", local, "2") && leaf("expired", local, "-1") &&
                      leaf("othername", "DNS:other.invalid", "2") &&
                      newKey("selfsigned", "/CN=localhost",
                             {"-x509", "-days", "2", "-out", dir + "/selfsigned.pem", "-addext",
                              "subjectAltName=" + local});
    if (!made) {
        *why = "openssl failed: " + ReadFile(log);
        fs::remove_all(dir, ec);
        return;
    }
    // Servers started as root read their keys as another user.
    for (const auto& entry : fs::directory_iterator(dir, ec)) chmod(entry.path().c_str(), 0644);
    dir_ = dir;
}

TestCertificates::~TestCertificates() {
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
}

NginxOptions WithTls(NginxOptions options, const TestCertificates& certs,
                     const std::string& certificate) {
    options.tlsCertificate = certs.Certificate(certificate);
    options.tlsKey = certs.Key(certificate);
    return options;
}

StartResult StartApache(const ApacheOptions& options) {
    const std::string binary = FindBinary("apache2");
    if (binary.empty()) return Missing("apache2");
    const std::string modules = "/usr/lib/apache2/modules";
    const std::string dir = MakeDir("apache");
    const int port = FreePort();
    std::string why;
    if (!WriteFiles(options.extra, dir, port, &why)) return Failed(why);
    const std::string root = options.docRoot.empty() ? dir + "/www" : options.docRoot;
    fs::create_directories(root);
    std::string conf;
    conf += "ServerRoot " + dir + "\n";
    conf += "ServerName 127.0.0.1\n";
    conf += "Listen 127.0.0.1:" + std::to_string(port) + "\n";
    conf += "PidFile " + dir + "/httpd.pid\n";
    conf += "ErrorLog " + dir + "/error.log\n";
    conf += "Mutex file:" + dir + " default\n";
    conf += "DefaultRuntimeDir " + dir + "\n";
    for (const char* module :
         {"mpm_prefork", "authz_core", "authz_user", "authn_core", "authn_file", "auth_basic",
          "auth_digest", "mime", "dir", "alias", "headers", "rewrite"}) {
        conf +=
            std::string("LoadModule ") + module + "_module " + modules + "/mod_" + module + ".so\n";
    }
    if (!options.tlsCertificate.empty()) {
        conf += "LoadModule socache_shmcb_module " + modules + "/mod_socache_shmcb.so\n";
        conf += "LoadModule ssl_module " + modules + "/mod_ssl.so\n";
        conf += "SSLEngine on\nSSLCertificateFile " + options.tlsCertificate + "\n";
        conf += "SSLCertificateKeyFile " + options.tlsKey + "\n";
        conf += "SSLSessionCache shmcb:" + dir + "/ssl_scache(512000)\n";
    }
    if (RunningAsRoot()) conf += "User nobody\nGroup nogroup\n";
    conf += "TypesConfig /etc/mime.types\n";
    conf += "DocumentRoot " + root + "\n";
    conf += "<Directory " + root + ">\n  Require all granted\n</Directory>\n";
    conf += Expand(options.extra.extraConfig, dir, port) + "\n";
    if (!WriteFile(dir + "/httpd.conf", conf)) return Failed("cannot write httpd.conf");
    return Launch("apache2", {binary, "-X", "-d", dir, "-f", dir + "/httpd.conf"}, dir, port);
}

}  // namespace peers
