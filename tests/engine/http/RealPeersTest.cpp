// The client against real servers started on 127.0.0.1 for the test: nginx with static feeds
// and redirects, Apache httpd with Basic and Digest authentication, and Squid as a forward
// proxy and as a CONNECT tunnel.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "PeerFetch.h"
#include "engine/http/Md5.h"
#include "support/peers.h"

namespace {

using httptest::Get;
using httptest::RecordingClient;

std::string FeedText() {
    return httptest::PeerFeedText();
}

std::string Url(int port, const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

// As the feed engine configures its client.
void Configure(RecordingClient& client) {
    ASSERT_TRUE(client.Start(true));
    client.SetMaxTransferredData(0);
    client.SetHTTPVersion("1.0");
    client.SetTimeout(10);
}

peers::NginxOptions NginxWithFeeds() {
    peers::NginxOptions options;
    options.extra.files = {{"www/feed.xml", FeedText()}, {"www/news/today.xml", FeedText()}};
    options.extra.extraConfig =
        "location = /moved { return 301 /feed.xml; }\n"
        "    location = /elsewhere { return 302 /news/today.xml; }\n"
        "    location = /loop { return 302 /loop2; }\n"
        "    location = /loop2 { return 302 /loop; }";
    return options;
}

TEST(Nginx, StaticFeedsRedirectsAndMissingFiles) {
    QUORV_START_PEER(nginx, peers::StartNginx(NginxWithFeeds()));
    RecordingClient client;
    Configure(client);

    ASSERT_EQ(Get(client, Url(nginx.Port(), "/feed.xml")), 0) << client.LastErrorText();
    EXPECT_EQ(client.TransferredData(), FeedText());
    EXPECT_EQ(client.StatusCode(), 200);

    EXPECT_EQ(Get(client, Url(nginx.Port(), "/no/such/feed.xml")), engine::kHttpFailed);
    EXPECT_EQ(client.LastErrorText(), "Not Found");
    EXPECT_NE(client.TransferredData().find("404"), std::string::npos);  // the error page

    EXPECT_EQ(Get(client, Url(nginx.Port(), "/moved")), engine::kHttpFailed);
    EXPECT_EQ(client.LastErrorText(), "Moved Permanently");

    client.SetFollowRedirects(engine::frAlways);
    for (const char* path : {"/moved", "/elsewhere"}) {
        client.events.clear();
        ASSERT_EQ(Get(client, Url(nginx.Port(), path)), 0)
            << path << ": " << client.LastErrorText();
        EXPECT_EQ(client.TransferredData(), FeedText()) << path;
        int redirects = 0;
        for (const auto& e : client.events) redirects += e.starts_with("Redirect ");
        EXPECT_EQ(redirects, 1) << path;
    }
    EXPECT_EQ(client.Path(), "/news/today.xml");

    EXPECT_EQ(Get(client, Url(nginx.Port(), "/loop")), engine::kHttpFailed);
    EXPECT_EQ(client.LastErrorText(), engine::kHttpTooManyRedirectsText);
}

TEST(Nginx, KeepAliveReusesTheConnection) {
    QUORV_START_PEER(nginx, peers::StartNginx(NginxWithFeeds()));
    RecordingClient client;
    Configure(client);
    client.SetHTTPVersion("1.1");
    client.SetKeepAlive(true);
    ASSERT_EQ(Get(client, Url(nginx.Port(), "/feed.xml")), 0) << client.LastErrorText();
    ASSERT_TRUE(client.SocketOpen());
    const auto socket = client.SocketHandle();
    ASSERT_EQ(Get(client, Url(nginx.Port(), "/news/today.xml")), 0) << client.LastErrorText();
    EXPECT_EQ(client.SocketHandle(), socket);
    EXPECT_EQ(client.TransferredData(), FeedText());
}

// nginx closes a kept-alive connection once it has been idle for its keep-alive time; the
// client finds out only when it sends the next request, which must then go on a new one.
TEST(Nginx, KeptConnectionClosedWhileIdleIsReplaced) {
    peers::NginxOptions options = NginxWithFeeds();
    options.extra.extraConfig += "\n    keepalive_timeout 100ms;";
    QUORV_START_PEER(nginx, peers::StartNginx(options));
    RecordingClient client;
    Configure(client);
    client.SetHTTPVersion("1.1");
    client.SetKeepAlive(true);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(Get(client, Url(nginx.Port(), "/feed.xml")), 0) << client.LastErrorText();
        EXPECT_EQ(client.TransferredData(), FeedText());
        EXPECT_TRUE(client.SocketOpen());
        // No messages are pumped meanwhile, as between two calls of a script.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
}

// One line of an htdigest file: user:realm:MD5(user:realm:password).
std::string DigestUserLine(const std::string& user, const std::string& realm,
                           const std::string& password) {
    return user + ":" + realm + ":" + engine::http::Md5Hex(user + ":" + realm + ":" + password);
}

peers::ApacheOptions ApacheWithLogins(const std::string& basicUsers) {
    peers::ApacheOptions options;
    options.extra.files = {{"www/digest/feed.xml", FeedText()},
                           {"www/basic/feed.xml", FeedText()},
                           {"digest.users", DigestUserLine("reader", "quorv", "s3cret") + "\n"},
                           {"basic.users", basicUsers}};
    options.extra.extraConfig =
        "<Location /digest>\n"
        "  AuthType Digest\n  AuthName \"quorv\"\n  AuthDigestProvider file\n"
        "  AuthUserFile @DIR@/digest.users\n  AuthDigestQop auth\n  Require valid-user\n"
        "</Location>\n"
        "<Location /basic>\n"
        "  AuthType Basic\n  AuthName \"quorv\"\n  AuthBasicProvider file\n"
        "  AuthUserFile @DIR@/basic.users\n  Require valid-user\n"
        "</Location>\n";
    return options;
}

// An htpasswd line made by the tool that ships with the server; empty when it is missing.
std::string HtpasswdLine(const std::string& user, const std::string& password) {
    const std::string tool = peers::FindBinary("htpasswd");
    if (tool.empty()) return {};
    const std::string command = tool + " -nbB '" + user + "' '" + password + "' 2>/dev/null";
    std::string line;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe)) line += buffer;
        pclose(pipe);
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line.empty() ? line : line + "\n";
}

TEST(Apache, DigestWithQopAuth) {
    QUORV_START_PEER(apache, peers::StartApache(ApacheWithLogins("")));
    RecordingClient client;
    Configure(client);
    client.SetAuthScheme(engine::authDigest);
    ASSERT_EQ(client.SetUser("reader"), 0);
    ASSERT_EQ(client.SetPassword("s3cret"), 0);

    ASSERT_EQ(Get(client, Url(apache.Port(), "/digest/feed.xml")), 0)
        << client.LastErrorText() << "\n"
        << apache.Logs();
    EXPECT_EQ(client.TransferredData(), FeedText());
    EXPECT_EQ(client.DigestChallenge().qop, "auth");
    EXPECT_EQ(client.DigestChallenge().nonceCount, 1u);
    EXPECT_TRUE(client.DigestAttempted());

    // The address's own credentials win; a wrong password gets one retry, then the 401.
    EXPECT_EQ(Get(client, "http://reader:wrong@127.0.0.1:" + std::to_string(apache.Port()) +
                              "/digest/feed.xml"),
              engine::kHttpFailed);
    EXPECT_EQ(client.LastErrorText(), "Unauthorized");
}

TEST(Apache, BasicAuthentication) {
    const std::string users = HtpasswdLine("reader", "open sesame");
    if (users.empty()) {
        if (peers::PeersRequired()) FAIL() << "htpasswd is not installed";
        GTEST_SKIP() << "htpasswd is not installed";
    }
    QUORV_START_PEER(apache, peers::StartApache(ApacheWithLogins(users)));
    RecordingClient client;
    Configure(client);
    EXPECT_EQ(Get(client, Url(apache.Port(), "/basic/feed.xml")), engine::kHttpFailed);
    EXPECT_EQ(client.LastErrorText(), "Unauthorized");

    ASSERT_EQ(client.SetUser("reader"), 0);
    ASSERT_EQ(client.SetPassword("open sesame"), 0);
    ASSERT_EQ(Get(client, Url(apache.Port(), "/basic/feed.xml")), 0)
        << client.LastErrorText() << "\n"
        << apache.Logs();
    EXPECT_EQ(client.TransferredData(), FeedText());
}

TEST(Squid, ForwardProxyAndConnectTunnel) {
    QUORV_START_PEER(nginx, peers::StartNginx(NginxWithFeeds()));
    QUORV_START_PEER(squid, peers::StartSquid({}));
    const std::string origin = Url(nginx.Port(), "/feed.xml");
    {
        RecordingClient client;
        Configure(client);
        client.SetProxyServer("127.0.0.1");
        client.SetProxyPort(squid.Port());
        ASSERT_EQ(Get(client, origin), 0) << client.LastErrorText() << "\n" << squid.Logs();
        EXPECT_EQ(client.TransferredData(), FeedText());
        EXPECT_EQ(client.RemotePort(), squid.Port());
    }
    {
        RecordingClient client;
        Configure(client);
        auto& firewall = client.GetFirewall();
        firewall.SetFirewallType(engine::Firewall::fwTunnel);
        ASSERT_EQ(firewall.SetFirewallHost("127.0.0.1"), 0);
        firewall.SetFirewallPort(squid.Port());
        ASSERT_EQ(Get(client, origin), 0) << client.LastErrorText() << "\n" << squid.Logs();
        EXPECT_EQ(client.TransferredData(), FeedText());
    }
}

TEST(Squid, ProxyCredentialsAnswerTheProxysDemand) {
    QUORV_START_PEER(nginx, peers::StartNginx(NginxWithFeeds()));
    peers::SquidOptions options;
    options.user = "gate";
    options.password = "keeper";
    QUORV_START_PEER(squid, peers::StartSquid(options));
    RecordingClient client;
    Configure(client);
    client.SetProxyServer("127.0.0.1");
    client.SetProxyPort(squid.Port());
    EXPECT_EQ(Get(client, Url(nginx.Port(), "/feed.xml")), engine::kHttpFailed);
    EXPECT_EQ(client.StatusCode(), 407);

    engine::ConfigRequest user = engine::ParseConfigRequest("ProxyUser=gate");
    engine::ConfigRequest password = engine::ParseConfigRequest("ProxyPassword=keeper");
    ASSERT_EQ(client.Config(user), 0);
    ASSERT_EQ(client.Config(password), 0);
    ASSERT_EQ(Get(client, Url(nginx.Port(), "/feed.xml")), 0) << client.LastErrorText() << "\n"
                                                              << squid.Logs();
    EXPECT_EQ(client.TransferredData(), FeedText());
}

}  // namespace
