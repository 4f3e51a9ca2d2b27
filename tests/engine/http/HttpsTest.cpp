// https addresses against real TLS servers on 127.0.0.1: nginx and Apache httpd with
// certificates made for the test (a CA of its own, trusted through TLSCAFile), Squid for the
// CONNECT tunnel, and scripted peers for servers that stall or do not speak TLS.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#include "PeerFetch.h"
#include "ScriptedServer.h"
#include "engine/http/Md5.h"
#include "support/peers.h"

namespace {

using httptest::Get;
using httptest::RecordingClient;

std::string FeedText() {
    return httptest::PeerFeedText();
}

std::string Https(int port, const std::string& path = "/feed.xml",
                  const std::string& host = "localhost") {
    return "https://" + host + ":" + std::to_string(port) + path;
}

// As the feed engine configures its client, trusting the test CA.
void Configure(RecordingClient& client, const peers::TestCertificates& certs) {
    ASSERT_TRUE(client.Start(true));
    client.SetMaxTransferredData(0);
    client.SetHTTPVersion("1.0");
    client.SetTimeout(10);
    client.SetTLSCAFile(certs.CaFile());
}

std::string ConfigRead(RecordingClient& client, const std::string& name) {
    engine::ConfigRequest request = engine::ParseConfigRequest(name);
    return client.Config(request) == 0 ? request.value : "<failed>";
}

bool SawStatus(const RecordingClient& client) {
    for (const auto& e : client.events) {
        if (e.starts_with("Status ")) return true;
    }
    return false;
}

peers::NginxOptions Feeds() {
    peers::NginxOptions options;
    options.extra.files = {{"www/feed.xml", FeedText()}, {"www/news/today.xml", FeedText()}};
    return options;
}

TEST(Https, FetchesOverVerifiedTlsAndKeepsTheSessionAlive) {
    QUORV_MAKE_CERTIFICATES(certs);
    QUORV_START_PEER(nginx, peers::StartNginx(peers::WithTls(Feeds(), certs, "good")));
    RecordingClient client;
    Configure(client, certs);
    EXPECT_EQ(ConfigRead(client, "TLSVerify"), "True");
    client.SetHTTPVersion("1.1");
    client.SetKeepAlive(true);

    // By name and by address: the certificate names both.
    for (const char* host : {"localhost", "127.0.0.1"}) {
        client.events.clear();
        ASSERT_EQ(Get(client, Https(nginx.Port(), "/feed.xml", host)), 0)
            << host << ": " << client.LastErrorText() << "\n"
            << nginx.Logs();
        EXPECT_EQ(client.TransferredData(), FeedText()) << host;
        EXPECT_EQ(client.StatusCode(), 200);
        const std::string info = ConfigRead(client, "TLSInfo");
        EXPECT_TRUE(info.starts_with("TLSv1.2 ") || info.starts_with("TLSv1.3 ")) << info;
    }
    // The next request to the same server goes over the same session.
    const auto socket = client.SocketHandle();
    ASSERT_EQ(Get(client, Https(nginx.Port(), "/news/today.xml", "127.0.0.1")), 0)
        << client.LastErrorText();
    EXPECT_EQ(client.SocketHandle(), socket);
    EXPECT_EQ(client.TransferredData(), FeedText());
    // Without a connection there is no session to describe.
    client.Disconnect();
    EXPECT_EQ(ConfigRead(client, "TLSInfo"), "");
}

TEST(Https, NonBlockingModeRunsTheHandshakeOnceTheConnectionCompletes) {
    QUORV_MAKE_CERTIFICATES(certs);
    QUORV_START_PEER(nginx, peers::StartNginx(peers::WithTls(Feeds(), certs, "good")));
    RecordingClient client;
    Configure(client, certs);
    client.SetTimeout(-1);
    ASSERT_EQ(Get(client, Https(nginx.Port())), 0) << client.LastErrorText();
    EXPECT_EQ(client.TransferredData(), "");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!client.ResponseDone() && std::chrono::steady_clock::now() < deadline) client.Wait(10);
    EXPECT_TRUE(client.ResponseDone());
    EXPECT_EQ(client.TransferredData(), FeedText());
    // One connection, made secure once it completed.
    EXPECT_EQ(std::count(client.statuses.begin(), client.statuses.end(),
                         "Remote host connection complete."),
              1);
}

TEST(Https, CertificateFailuresHaveCodesOfTheirOwnAndFetchNothing) {
    QUORV_MAKE_CERTIFICATES(certs);
    const struct {
        const char* certificate;
        bool trustCa;
        int code;
        const char* text;
    } cases[] = {
        {"selfsigned", true, engine::kTlsUntrusted, "The server's certificate is not trusted: "},
        // The system's roots alone do not know the test CA.
        {"good", false, engine::kTlsUntrusted, "The server's certificate is not trusted: "},
        {"expired", true, engine::kTlsExpired,
         "The server's certificate has expired or is not yet valid: "},
        {"othername", true, engine::kTlsNameMismatch,
         "The server's certificate does not name the host localhost: "},
    };
    for (const auto& c : cases) {
        QUORV_START_PEER(nginx, peers::StartNginx(peers::WithTls(Feeds(), certs, c.certificate)));
        RecordingClient client;
        Configure(client, certs);
        if (!c.trustCa) client.SetTLSCAFile("");
        EXPECT_EQ(Get(client, Https(nginx.Port())), c.code) << c.certificate;
        EXPECT_TRUE(client.LastErrorText().starts_with(c.text))
            << c.certificate << ": " << client.LastErrorText();
        // Not a single transfer notification: no response ever began.
        EXPECT_TRUE(client.events.empty()) << c.certificate << ": " << client.events[0];
        EXPECT_EQ(client.TransferredData(), "") << c.certificate;
        EXPECT_FALSE(client.SocketOpen()) << c.certificate;
        // Only an explicit choice accepts it.
        client.SetTLSVerify(false);
        EXPECT_EQ(Get(client, Https(nginx.Port())), 0)
            << c.certificate << ": " << client.LastErrorText();
        EXPECT_EQ(client.TransferredData(), FeedText()) << c.certificate;
    }
}

TEST(Https, AnUnreadableCaFileFailsBeforeAnythingIsSent) {
    QUORV_MAKE_CERTIFICATES(certs);
    QUORV_START_PEER(nginx, peers::StartNginx(peers::WithTls(Feeds(), certs, "good")));
    RecordingClient client;
    Configure(client, certs);
    client.SetTLSCAFile(certs.Dir() + "/no-such-file.pem");
    EXPECT_EQ(Get(client, Https(nginx.Port())), engine::kTlsSetupFailed);
    EXPECT_NE(client.LastErrorText().find("no-such-file.pem"), std::string::npos)
        << client.LastErrorText();
}

TEST(Https, ServersThatDoNotCompleteAHandshake) {
    QUORV_MAKE_CERTIFICATES(certs);
    // Only TLS 1.0 on offer (below what the client accepts), and a plain HTTP server that
    // answers the ClientHello with an HTTP error page.
    peers::NginxOptions tls10 = peers::WithTls(Feeds(), certs, "good");
    tls10.tlsProtocols = "TLSv1";
    for (const auto& options : {tls10, Feeds()}) {
        QUORV_START_PEER(nginx, peers::StartNginx(options));
        RecordingClient client;
        Configure(client, certs);
        EXPECT_EQ(Get(client, Https(nginx.Port())), engine::kTlsHandshakeFailed)
            << options.tlsProtocols;
        EXPECT_TRUE(client.LastErrorText().starts_with("TLS handshake failed: "))
            << client.LastErrorText();
        EXPECT_FALSE(SawStatus(client));
    }
    {
        // A server that takes the ClientHello and says nothing: the deadline ends it.
        scripted::ScriptedServer server({{scripted::Hold(5000)}});
        RecordingClient client;
        Configure(client, certs);
        client.SetTimeout(1);
        EXPECT_EQ(Get(client, Https(server.Port())), engine::kWaitStopped);
        EXPECT_EQ(client.LastErrorText(), "Timeout.");
        EXPECT_FALSE(client.SocketOpen());
        server.Finish();
    }
}

TEST(Https, RedirectsFromHttpFollowTheSchemeRule) {
    QUORV_MAKE_CERTIFICATES(certs);
    QUORV_START_PEER(tls, peers::StartNginx(peers::WithTls(Feeds(), certs, "good")));
    peers::NginxOptions plainOptions;
    plainOptions.extra.extraConfig =
        "location = /feed.xml { return 301 " + Https(tls.Port()) + "; }";
    QUORV_START_PEER(plain, peers::StartNginx(plainOptions));
    const std::string start = "http://localhost:" + std::to_string(plain.Port()) + "/feed.xml";

    RecordingClient client;
    Configure(client, certs);
    client.SetFollowRedirects(engine::frAlways);
    // Credentials for the first server stay behind.
    ASSERT_EQ(client.SetUser("reader"), 0);
    ASSERT_EQ(Get(client, start), 0) << client.LastErrorText();
    EXPECT_EQ(client.TransferredData(), FeedText());
    EXPECT_EQ(client.Scheme(), "https");
    EXPECT_EQ(client.User(), "");

    // Same scheme only: the Redirect handler is asked with "no", and its answer stands.
    client.SetFollowRedirects(engine::frSameScheme);
    client.events.clear();
    EXPECT_EQ(Get(client, start), engine::kHttpFailed);
    EXPECT_EQ(client.LastErrorText(), "Moved Permanently");
    EXPECT_NE(std::find(client.events.begin(), client.events.end(),
                        "Redirect " + Https(tls.Port()) + " 0"),
              client.events.end());
    client.answer = true;
    ASSERT_EQ(Get(client, start), 0) << client.LastErrorText();
    EXPECT_EQ(client.TransferredData(), FeedText());
}

TEST(Https, LargeFeedArrivesWhole) {
    QUORV_MAKE_CERTIFICATES(certs);
    std::string big;
    big.reserve(5 * 1024 * 1024 + 64);
    big = "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel>";
    for (int i = 0; big.size() < 5 * 1024 * 1024; ++i) {
        big += "<item><title>Item " + std::to_string(i) + "</title></item>\n";
    }
    big += "</channel></rss>\n";
    peers::NginxOptions options = peers::WithTls({}, certs, "good");
    options.extra.files = {{"www/big.xml", big}};
    QUORV_START_PEER(nginx, peers::StartNginx(options));
    RecordingClient client;
    Configure(client, certs);
    ASSERT_EQ(Get(client, Https(nginx.Port(), "/big.xml")), 0) << client.LastErrorText();
    EXPECT_EQ(client.TransferredData().size(), big.size());
    EXPECT_TRUE(client.TransferredData() == big);
}

TEST(Https, PutUploadsALargeBodyThroughTheSession) {
    QUORV_MAKE_CERTIFICATES(certs);
    peers::NginxOptions options = peers::WithTls({}, certs, "good");
    options.extra.extraConfig =
        "location /upload/ { dav_methods PUT; create_full_put_path on; "
        "client_max_body_size 16m; client_body_temp_path @DIR@/client_body; }";
    QUORV_START_PEER(nginx, peers::StartNginx(options));
    // More than the socket takes at once: the encrypted records wait for the socket in turn.
    std::string body;
    for (int i = 0; body.size() < 3 * 1024 * 1024; ++i)
        body += "<item>" + std::to_string(i) + "</item>\n";
    RecordingClient client;
    Configure(client, certs);
    client.UploadBody() = body;
    ASSERT_EQ(client.SetAddress(Https(nginx.Port(), "/upload/feed.xml")), 0);
    ASSERT_EQ(client.SendRequest(engine::HttpMethod::kPut), 0) << client.LastErrorText() << "\n"
                                                               << nginx.Logs();
    EXPECT_EQ(client.StatusCode(), 201);
    ASSERT_EQ(Get(client, Https(nginx.Port(), "/upload/feed.xml")), 0) << client.LastErrorText();
    EXPECT_TRUE(client.TransferredData() == body) << client.TransferredData().size();
}

TEST(Https, DigestAuthenticationInsideTheSession) {
    QUORV_MAKE_CERTIFICATES(certs);
    peers::ApacheOptions options;
    const std::string user = "reader:quorv:" + engine::http::Md5Hex("reader:quorv:s3cret");
    options.extra.files = {{"www/digest/feed.xml", FeedText()}, {"digest.users", user + "\n"}};
    options.extra.extraConfig =
        "<Location /digest>\n"
        "  AuthType Digest\n  AuthName \"quorv\"\n  AuthDigestProvider file\n"
        "  AuthUserFile @DIR@/digest.users\n  AuthDigestQop auth\n  Require valid-user\n"
        "</Location>\n";
    options.tlsCertificate = certs.Certificate("good");
    options.tlsKey = certs.Key("good");
    QUORV_START_PEER(apache, peers::StartApache(options));
    RecordingClient client;
    Configure(client, certs);
    client.SetAuthScheme(engine::authDigest);
    ASSERT_EQ(client.SetUser("reader"), 0);
    ASSERT_EQ(client.SetPassword("s3cret"), 0);
    ASSERT_EQ(Get(client, Https(apache.Port(), "/digest/feed.xml")), 0)
        << client.LastErrorText() << "\n"
        << apache.Logs();
    EXPECT_EQ(client.TransferredData(), FeedText());
    EXPECT_TRUE(client.DigestAttempted());
}

TEST(Https, ThroughTheProxyTheRequestGoesInsideACONNECTTunnel) {
    QUORV_MAKE_CERTIFICATES(certs);
    QUORV_START_PEER(nginx, peers::StartNginx(peers::WithTls(Feeds(), certs, "good")));
    QUORV_START_PEER(squid,
                     peers::StartSquid({.user = "proxyuser", .password = "pw", .extra = {}}));
    RecordingClient client;
    Configure(client, certs);
    client.SetProxyServer("127.0.0.1");
    client.SetProxyPort(squid.Port());
    // Without the proxy's credentials the tunnel is refused as a request in clear would be.
    EXPECT_EQ(Get(client, Https(nginx.Port())), engine::kHttpFailed);
    EXPECT_EQ(client.LastErrorText(), "Proxy Authentication Required");
    // The proxy's page is not the feed's.
    EXPECT_EQ(client.TransferredData(), "");
    EXPECT_TRUE(client.events.empty()) << client.events[0];

    client.SetProxyUser("proxyuser");
    client.SetProxyPassword("pw");
    ASSERT_EQ(Get(client, Https(nginx.Port())), 0) << client.LastErrorText() << "\n"
                                                   << squid.Logs();
    const std::vector<std::string> established = {"Remote host connection complete.",
                                                  "TLS session established."};
    EXPECT_TRUE(std::search(client.statuses.begin(), client.statuses.end(), established.begin(),
                            established.end()) != client.statuses.end());
    EXPECT_EQ(client.TransferredData(), FeedText());
    EXPECT_EQ(client.RemotePort(), squid.Port());
    // The proxy saw a tunnel, never the request: it cannot read what went inside.
    std::ifstream log(squid.Dir() + "/access.log");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("CONNECT localhost:" + std::to_string(nginx.Port())),
              std::string::npos)
        << text.str();
    EXPECT_EQ(text.str().find("feed.xml"), std::string::npos) << text.str();
}

TEST(Https, TlsRunsOverTheFirewallsTunnelAndSocks) {
    QUORV_MAKE_CERTIFICATES(certs);
    QUORV_START_PEER(nginx, peers::StartNginx(peers::WithTls(Feeds(), certs, "good")));
    QUORV_START_PEER(squid, peers::StartSquid({}));
    QUORV_START_PEER(socks, peers::StartMicrosocks({}));
    const struct {
        int type;
        int port;
    } firewalls[] = {{engine::Firewall::fwTunnel, squid.Port()},
                     {engine::Firewall::fwSOCKS5, socks.Port()}};
    for (const auto& f : firewalls) {
        RecordingClient client;
        Configure(client, certs);
        auto& firewall = client.GetFirewall();
        firewall.SetFirewallType(f.type);
        ASSERT_EQ(firewall.SetFirewallHost("127.0.0.1"), 0);
        firewall.SetFirewallPort(f.port);
        ASSERT_EQ(Get(client, Https(nginx.Port(), "/feed.xml", "127.0.0.1")), 0)
            << f.type << ": " << client.LastErrorText();
        EXPECT_EQ(client.TransferredData(), FeedText()) << f.type;
    }
}

TEST(Https, WithoutTlsAnHttpsAddressIsRefusedOrSentToTheProxyInClear) {
    QUORV_MAKE_CERTIFICATES(certs);
    RecordingClient client;
    Configure(client, certs);
    client.SetAllowHTTPS(false);
    EXPECT_EQ(Get(client, "https://127.0.0.1/feed.xml"), engine::kHttpBadScheme);
    EXPECT_EQ(client.LastErrorText(), engine::kHttpBadSchemeText);

    scripted::ScriptedServer proxy(
        {{scripted::ExpectRequest("GET https://localhost:443/feed.xml HTTP/1.0\r\n{*}"),
          scripted::Send("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"), scripted::Close()}});
    client.SetProxyServer("127.0.0.1");
    client.SetProxyPort(proxy.Port());
    EXPECT_EQ(Get(client, "https://localhost/feed.xml"), 0) << client.LastErrorText();
    EXPECT_EQ(client.TransferredData(), "ok");
    EXPECT_TRUE(proxy.Finish().empty());
}

}  // namespace
