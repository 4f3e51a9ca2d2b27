// https against servers that misbehave inside or around TLS: a handshake cut at every byte, a
// connection dropped without the close notification, records larger than the line buffer.
// The server here is libssl itself over a socket of the test's own, so it can do what a sound
// server never does (close the TCP connection behind an unfinished session).
#include <gtest/gtest.h>

#include <chrono>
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

}  // namespace
