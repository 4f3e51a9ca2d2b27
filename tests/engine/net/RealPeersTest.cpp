// Through real firewalls started on loopback ports: Dante (SOCKS 4 and 5, with and without a
// login), microsocks (SOCKS 5, with and without credentials) and Squid (CONNECT, open and with
// proxy authentication). Each test exchanges bytes both ways with an echo server of its own.
#include <gtest/gtest.h>

#include <string>

#include "ScriptedServer.h"
#include "TestConnection.h"
#include "support/peers.h"

namespace nettest {
namespace {

using namespace scripted;

using engine::Firewall;

struct Through {
    int type;
    int firewallPort;
    std::string remoteHost;
    std::string user;
    std::string password;
};

Through Via(int type, int firewallPort, std::string remoteHost = "127.0.0.1", std::string user = "",
            std::string password = "") {
    return {type, firewallPort, std::move(remoteHost), std::move(user), std::move(password)};
}

int ConnectThrough(TestConnection& c, const Through& t, int echoPort) {
    c.GetFirewall().SetFirewallType(t.type);
    EXPECT_EQ(c.GetFirewall().SetFirewallHost("127.0.0.1"), 0);
    c.GetFirewall().SetFirewallPort(t.firewallPort);
    c.GetFirewall().SetFirewallUser(t.user);
    c.GetFirewall().SetFirewallPassword(t.password);
    EXPECT_EQ(c.SetRemoteHost(t.remoteHost), 0);
    EXPECT_EQ(c.SetRemotePort(echoPort), 0);
    c.SetEndOfLineMarker("\n");
    c.StartDeadline();
    return c.ConnectAndWait();
}

// Lines out, the same lines back, and a block bigger than any socket buffer.
void ExpectEcho(TestConnection& c) {
    ASSERT_TRUE(c.IsConnected());
    EXPECT_EQ(c.SendAll("first line\nsecond line\n"), 0);
    ASSERT_TRUE(c.PumpUntil([&] { return c.pieces.size() >= 2; })) << c.Events();
    EXPECT_EQ(c.pieces[0], (std::pair<std::string, bool>{"first line", true}));
    EXPECT_EQ(c.pieces[1], (std::pair<std::string, bool>{"second line", true}));

    c.SetEndOfLineMarker("");
    c.data.clear();
    std::string block;
    for (int i = 0; block.size() < 400000; ++i) block += std::to_string(i) + ",";
    EXPECT_EQ(c.SendAll(block), 0);
    ASSERT_TRUE(c.PumpUntil([&] { return c.data.size() >= block.size(); }, 8000));
    EXPECT_TRUE(c.data == block);
    c.Disconnect(0);
}

TEST(RealDante, Socks4) {
    QUORV_START_PEER(dante, peers::StartDante({}));
    ScriptedServer echo({{Echo()}}, {.after = After::kRepeatLast});
    TestConnection c;
    ASSERT_EQ(ConnectThrough(c, Via(Firewall::fwSOCKS4, dante.Port()), echo.Port()), 0)
        << c.Events() << dante.Logs();
    ExpectEcho(c);
}

TEST(RealDante, Socks5ByAddressAndByName) {
    QUORV_START_PEER(dante, peers::StartDante({}));
    ScriptedServer echo({{Echo()}}, {.after = After::kRepeatLast});
    for (const char* host : {"127.0.0.1", "*127.0.0.1"}) {
        SCOPED_TRACE(host);
        TestConnection c;
        ASSERT_EQ(ConnectThrough(c, Via(Firewall::fwSOCKS5, dante.Port(), host), echo.Port()), 0)
            << c.Events() << dante.Logs();
        ExpectEcho(c);
    }
}

TEST(RealDante, Socks5WithUserNameAndPassword) {
    if (!peers::RunningAsRoot()) GTEST_SKIP() << "Dante's username method needs a system user";
    std::string why;
    ASSERT_TRUE(peers::EnsureSystemUser("quorvsocks", "Quorv-s5-pass", &why)) << why;
    QUORV_START_PEER(dante, peers::StartDante({.usernameMethod = true}));
    ScriptedServer echo({{Echo()}}, {.after = After::kRepeatLast});
    {
        TestConnection c;
        ASSERT_EQ(ConnectThrough(c,
                                 Via(Firewall::fwSOCKS5, dante.Port(), "127.0.0.1", "quorvsocks",
                                     "Quorv-s5-pass"),
                                 echo.Port()),
                  0)
            << c.Events() << dante.Logs();
        ExpectEcho(c);
    }
    TestConnection wrong;
    EXPECT_EQ(ConnectThrough(wrong,
                             Via(Firewall::fwSOCKS5, dante.Port(), "127.0.0.1", "quorvsocks",
                                 "not-the-password"),
                             echo.Port()),
              engine::kFirewallFailed);
    EXPECT_TRUE(wrong.Has("Error 118 firewall authentication failed: ")) << wrong.Events();
    EXPECT_FALSE(wrong.SocketOpen());
}

TEST(RealMicrosocks, Socks5WithoutCredentials) {
    QUORV_START_PEER(socks, peers::StartMicrosocks({}));
    ScriptedServer echo({{Echo()}}, {.after = After::kRepeatLast});
    TestConnection c;
    ASSERT_EQ(ConnectThrough(c, Via(Firewall::fwSOCKS5, socks.Port(), "*127.0.0.1"), echo.Port()),
              0)
        << c.Events() << socks.Logs();
    ExpectEcho(c);
}

TEST(RealMicrosocks, Socks5WithCredentials) {
    QUORV_START_PEER(socks, peers::StartMicrosocks({"feeder", "pa55"}));
    ScriptedServer echo({{Echo()}}, {.after = After::kRepeatLast});
    {
        TestConnection c;
        ASSERT_EQ(
            ConnectThrough(c, Via(Firewall::fwSOCKS5, socks.Port(), "127.0.0.1", "feeder", "pa55"),
                           echo.Port()),
            0)
            << c.Events() << socks.Logs();
        ExpectEcho(c);
    }
    TestConnection wrong;
    EXPECT_EQ(
        ConnectThrough(wrong, Via(Firewall::fwSOCKS5, socks.Port(), "127.0.0.1", "feeder", "nope"),
                       echo.Port()),
        engine::kFirewallFailed);
    EXPECT_TRUE(wrong.Has("Error 118 firewall authentication failed: ")) << wrong.Events();
    // Without credentials microsocks accepts none of the offered methods.
    TestConnection none;
    EXPECT_EQ(ConnectThrough(none, Via(Firewall::fwSOCKS5, socks.Port()), echo.Port()),
              engine::kFirewallFailed);
    EXPECT_TRUE(none.Has("Error 118 no acceptable firewall authentication methods"))
        << none.Events();
}

TEST(RealSquid, ConnectTunnel) {
    QUORV_START_PEER(squid, peers::StartSquid({}));
    ScriptedServer echo({{Echo()}}, {.after = After::kRepeatLast});
    TestConnection c;
    ASSERT_EQ(ConnectThrough(c, Via(Firewall::fwTunnel, squid.Port()), echo.Port()), 0)
        << c.Events() << squid.Logs();
    ExpectEcho(c);
}

TEST(RealSquid, ConnectTunnelWithProxyAuthentication) {
    QUORV_START_PEER(squid, peers::StartSquid({"feeder", "pr0xy-pass", {}}));
    ScriptedServer echo({{Echo()}}, {.after = After::kRepeatLast});
    {
        TestConnection refused;
        EXPECT_EQ(ConnectThrough(refused, Via(Firewall::fwTunnel, squid.Port()), echo.Port()),
                  engine::kFirewallFailed);
        EXPECT_TRUE(refused.Has("Error 118 HTTP/1.1 407")) << refused.Events();
        EXPECT_FALSE(refused.SocketOpen());
    }
    TestConnection c;
    ASSERT_EQ(ConnectThrough(
                  c, Via(Firewall::fwTunnel, squid.Port(), "127.0.0.1", "feeder", "pr0xy-pass"),
                  echo.Port()),
              0)
        << c.Events() << squid.Logs();
    ExpectEcho(c);
}

}  // namespace
}  // namespace nettest
