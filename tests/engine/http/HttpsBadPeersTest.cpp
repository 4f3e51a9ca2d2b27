// https against servers that misbehave inside or around TLS: a handshake cut at every byte, a
// connection dropped without the close notification, records larger than the line buffer.
// The server here is libssl itself over a socket of the test's own, so it can do what a sound
// server never does (close the TCP connection behind an unfinished session).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "PeerFetch.h"
#include "ScriptedServer.h"
#include "TlsServer.h"
#include "support/peers.h"

namespace {

using httptest::Get;
using httptest::RecordingClient;

void Configure(RecordingClient& client, const peers::TestCertificates& certs) {
    ASSERT_TRUE(client.Start(true));
    client.SetMaxTransferredData(0);
    client.SetHTTPVersion("1.1");
    client.SetTimeout(5);
    client.SetTLSCAFile(certs.CaFile());
}

std::string Address(int port, bool tls) {
    return std::string(tls ? "https" : "http") + "://localhost:" + std::to_string(port) + "/";
}

TEST(HttpsBadPeers, AHandshakeCutAtEveryByteFailsAtOnce) {
    QUORV_MAKE_CERTIFICATES(certs);
    for (const auto version : {tlstest::Version::kTls12, tlstest::Version::kTls13}) {
        // Another session's flight: whole, it still cannot complete this client's handshake.
        const std::string flight =
            tlstest::ServerFlight(certs.Certificate("good"), certs.Key("good"), version);
        ASSERT_GT(flight.size(), 500u);
        std::vector<scripted::Script> scripts;
        for (std::size_t n = 0; n <= flight.size(); ++n) {
            scripts.push_back({scripted::Expect(std::string(1, '\x16')),
                               scripted::Send(flight.substr(0, n)), scripted::Close()});
        }
        scripted::ScriptedServer server(scripts);
        RecordingClient client;
        Configure(client, certs);
        for (std::size_t n = 0; n <= flight.size(); ++n) {
            const auto start = std::chrono::steady_clock::now();
            ASSERT_EQ(Get(client, Address(server.Port(), true)), engine::kTlsHandshakeFailed)
                << static_cast<int>(version) << " cut at " << n << " of " << flight.size() << ": "
                << client.LastErrorText();
            ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << n;
            ASSERT_TRUE(client.events.empty()) << n << ": " << client.events[0];
            ASSERT_EQ(client.TransferredData(), "") << n;
            ASSERT_FALSE(client.SocketOpen()) << n;
        }
        EXPECT_EQ(server.Failure(), "");
        server.Finish();
    }
}

TEST(HttpsBadPeers, AHandshakeCutAndThenHeldEndsAtTheDeadline) {
    QUORV_MAKE_CERTIFICATES(certs);
    const std::string flight = tlstest::ServerFlight(certs.Certificate("good"), certs.Key("good"),
                                                     tlstest::Version::kTls12);
    ASSERT_GT(flight.size(), 500u);
    // Cut before the server's key exchange is whole, the client can only wait; once it is,
    // its signature (over another session's randoms) fails at once.
    const struct {
        std::size_t cut;
        int code;
        const char* text;
    } cases[] = {
        {0, engine::kWaitStopped, "Timeout."},
        {3, engine::kWaitStopped, "Timeout."},
        {5, engine::kWaitStopped, "Timeout."},
        {100, engine::kWaitStopped, "Timeout."},
        {flight.size() / 2, engine::kWaitStopped, "Timeout."},
        {flight.size() - 1, engine::kTlsHandshakeFailed, "TLS handshake failed: bad signature"},
    };
    std::vector<scripted::Script> scripts;
    for (const auto& c : cases) {
        scripts.push_back({scripted::Expect(std::string(1, '\x16')),
                           scripted::Send(flight.substr(0, c.cut)), scripted::Hold(3000)});
    }
    scripted::ScriptedServer server(scripts);
    for (const auto& c : cases) {
        RecordingClient client;
        Configure(client, certs);
        client.SetTimeout(1);
        EXPECT_EQ(Get(client, Address(server.Port(), true)), c.code) << c.cut;
        EXPECT_EQ(client.LastErrorText(), c.text) << c.cut;
        EXPECT_FALSE(client.SocketOpen()) << c.cut;
        EXPECT_EQ(client.TransferredData(), "") << c.cut;
    }
    server.Finish();
}

// The close notification is missing after every one of these: what the framing says is
// complete is kept, what it says is cut short is an error, exactly as in clear.
TEST(HttpsBadPeers, AConnectionDroppedWithoutCloseNotifyEndsAsInClear) {
    QUORV_MAKE_CERTIFICATES(certs);
    const std::string body = "<rss version=\"2.0\"><channel></channel></rss>\n";
    const struct {
        const char* name;
        std::string reply;
        int code;
        std::string data;
        std::string text;
    } cases[] = {
        {"Content-Length, whole",
         "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body, 0,
         body, ""},
        {"Content-Length, cut short",
         "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size() + 10) + "\r\n\r\n" +
             body,
         engine::kHttpFailed, body, engine::kHttpBodyCutShortText},
        {"chunked, to its last chunk",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n" + body.substr(0, 16) +
             "\r\n0\r\n\r\n",
         0, body.substr(0, 16), ""},
        {"chunked, cut inside a chunk",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n20\r\n" + body.substr(0, 16),
         engine::kHttpFailed, body.substr(0, 16), engine::kHttpBodyCutShortText},
        {"head cut short", "HTTP/1.1 200 OK\r\nContent-Le", engine::kHttpFailed, "",
         engine::kHttpBodyCutShortText},
    };
    for (const auto& c : cases) {
        for (const bool tls : {false, true}) {
            tlstest::DroppingServer server(tls ? certs.Certificate("good") : "", certs.Key("good"),
                                           c.reply);
            ASSERT_NE(server.Port(), 0);
            RecordingClient client;
            Configure(client, certs);
            const int code = Get(client, Address(server.Port(), tls));
            const std::string where = std::string(c.name) + (tls ? " (TLS)" : " (clear)");
            EXPECT_EQ(code, c.code) << where << ": " << client.LastErrorText();
            if (c.code != 0) {
                EXPECT_EQ(client.LastErrorText(), c.text) << where;
            }
            EXPECT_EQ(client.TransferredData(), c.data) << where;
            EXPECT_FALSE(client.SocketOpen()) << where;
        }
    }
}

TEST(HttpsBadPeers, ARecordLargerThanTheLineBufferIsReadWhole) {
    QUORV_MAKE_CERTIFICATES(certs);
    std::string body;
    while (body.size() < 16000) body += "<item>" + std::to_string(body.size()) + "</item>\n";
    // Head and body in one record of nearly the largest size a record may have.
    std::string reply =
        "HTTP/1.1 200 OK\r\nX-A: 1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    body.resize(16384 - reply.size());
    reply = "HTTP/1.1 200 OK\r\nX-A: 1\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\n\r\n" + body;
    ASSERT_EQ(reply.size(), 16384u);
    tlstest::DroppingServer server(certs.Certificate("good"), certs.Key("good"), reply);
    RecordingClient client;
    Configure(client, certs);
    ASSERT_EQ(client.SetMaxLineLength(32), 0);
    ASSERT_EQ(Get(client, Address(server.Port(), true)), 0) << client.LastErrorText();
    EXPECT_EQ(client.StatusCode(), 200);
    EXPECT_TRUE(client.TransferredData() == body) << client.TransferredData().size();
}

// Certificates of the test CA's for the odd cases, made with the openssl command into the
// certificates' folder (and gone with it). EC keys: thirty intermediates stay quick to make.
class OddCertificates {
  public:
    explicit OddCertificates(const peers::TestCertificates& certs)
        : dir_(certs.Dir()), openssl_(peers::FindBinary("openssl")) {}

    // A leaf signed by `issuer` ("ca" or an earlier one), with these extensions; true when made.
    bool Make(const std::string& name, const std::string& subject, const std::string& extensions,
              const std::string& issuer = "ca") {
        std::ofstream(dir_ + "/" + name + ".ext") << extensions << "\n";
        const std::string file = dir_ + "/" + name;
        return Run("req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout '" + file +
                   ".key' -subj '" + subject + "' -out '" + file + ".csr'") &&
               Run("x509 -req -in '" + file + ".csr' -CA '" + dir_ + "/" + issuer +
                   ".pem' -CAkey '" + dir_ + "/" + issuer + ".key' -CAcreateserial -days 2 " +
                   "-extfile '" + file + ".ext' -out '" + file + ".pem'");
    }
    // `name`'s certificate followed by `more`'s, as the server sends them.
    std::string Chain(const std::string& name, const std::vector<std::string>& more) const {
        std::string chain = Read(name);
        for (const auto& m : more) chain += Read(m);
        const std::string path = dir_ + "/" + name + ".chain.pem";
        std::ofstream(path) << chain;
        return path;
    }
    std::string Certificate(const std::string& name) const { return dir_ + "/" + name + ".pem"; }
    std::string Key(const std::string& name) const { return dir_ + "/" + name + ".key"; }

  private:
    bool Run(const std::string& arguments) const {
        const std::string command =
            "'" + openssl_ + "' " + arguments + " >>'" + dir_ + "/odd.log' 2>&1";
        return std::system(command.c_str()) == 0;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(Certificate(name));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string dir_;
    std::string openssl_;
};

const char* kLeaf = "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth";

TEST(HttpsBadPeers, CertificatesWithOddNamesAreJudgedAsABrowserWould) {
    QUORV_MAKE_CERTIFICATES(certs);
    OddCertificates odd(certs);
    const struct {
        const char* name;
        const char* subject;
        std::string extensions;
        const char* host;
        int code;
    } cases[] = {
        // A wildcard stands for one label, never for none.
        {"wildcard", "/CN=wildcard", std::string("subjectAltName=DNS:*.localhost\n") + kLeaf,
         "localhost", engine::kTlsNameMismatch},
        // The trailing dot of an absolute host name is not part of the name matched; in the
        // certificate, where names never have one, it makes a name that matches nothing.
        {"trailingdot", "/CN=trailingdot", std::string("subjectAltName=DNS:localhost.\n") + kLeaf,
         "localhost", engine::kTlsNameMismatch},
        {"trailingdot-host", "/CN=trailingdot-host",
         std::string("subjectAltName=DNS:localhost\n") + kLeaf, "localhost.", 0},
        // An address is matched against address entries only, and a name against names.
        {"dnsaddress", "/CN=dnsaddress", std::string("subjectAltName=DNS:127.0.0.1\n") + kLeaf,
         "127.0.0.1", engine::kTlsNameMismatch},
        {"ipaddress", "/CN=ipaddress", std::string("subjectAltName=IP:127.0.0.1\n") + kLeaf,
         "127.0.0.1", 0},
        {"ipaddress-byname", "/CN=localhost", std::string("subjectAltName=IP:127.0.0.1\n") + kLeaf,
         "localhost", engine::kTlsNameMismatch},
        // The common name is no name: only the subject alternative names are.
        {"cnonly", "/CN=localhost", kLeaf, "localhost", engine::kTlsNameMismatch},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(odd.Make(c.name, c.subject, c.extensions)) << c.name;
        tlstest::DroppingServer server(odd.Certificate(c.name), odd.Key(c.name),
                                       scripted::HttpReply("ok"));
        RecordingClient client;
        Configure(client, certs);
        const std::string address =
            "https://" + std::string(c.host) + ":" + std::to_string(server.Port()) + "/";
        EXPECT_EQ(Get(client, address), c.code) << c.name << ": " << client.LastErrorText();
        EXPECT_EQ(client.TransferredData(), c.code == 0 ? "ok" : "") << c.name;
        EXPECT_FALSE(client.SocketOpen()) << c.name;
        // A server refused before it hears the request waits for it in vain: end its wait.
        if (c.code != 0) client.Disconnect();
    }
}

TEST(HttpsBadPeers, ALongChainOfIntermediatesIsFollowed) {
    QUORV_MAKE_CERTIFICATES(certs);
    OddCertificates odd(certs);
    constexpr int kIntermediates = 30;
    std::vector<std::string> intermediates;
    for (int i = 0; i < kIntermediates; ++i) {
        const std::string name = "intermediate" + std::to_string(i);
        ASSERT_TRUE(odd.Make(name, "/CN=" + name,
                             "basicConstraints=critical,CA:TRUE\n"
                             "keyUsage=critical,keyCertSign,cRLSign",
                             i == 0 ? "ca" : intermediates.back()));
        intermediates.insert(intermediates.begin(), name);
    }
    ASSERT_TRUE(odd.Make("deepleaf", "/CN=deepleaf",
                         std::string("subjectAltName=DNS:localhost\n") + kLeaf,
                         intermediates.front()));
    tlstest::DroppingServer server(odd.Chain("deepleaf", intermediates), odd.Key("deepleaf"),
                                   scripted::HttpReply("ok"));
    RecordingClient client;
    Configure(client, certs);
    EXPECT_EQ(Get(client, Address(server.Port(), true)), 0) << client.LastErrorText();
    EXPECT_EQ(client.TransferredData(), "ok");
}

}  // namespace
