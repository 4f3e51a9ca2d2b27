// Firewall negotiations against scripted loopback servers: the exact bytes the layer sends,
// the replies in pieces, every failure text, and the order of the events.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "LoopbackServer.h"
#include "TestConnection.h"
#include "engine/base/ResultCodes.h"

namespace nettest {
namespace {

using engine::Firewall;
using Strings = std::vector<std::string>;

constexpr int kTargetPort = 8080;
const std::string kPort = PortBytes(kTargetPort);

// A connection pointed at a firewall of the given type on the script server.
void Aim(TestConnection& c, int type, int firewallPort,
         const std::string& remoteHost = "127.0.0.1") {
    c.GetFirewall().SetFirewallType(type);
    ASSERT_EQ(c.GetFirewall().SetFirewallHost("127.0.0.1"), 0);
    c.GetFirewall().SetFirewallPort(firewallPort);
    ASSERT_EQ(c.SetRemoteHost(remoteHost), 0);
    ASSERT_EQ(c.SetRemotePort(kTargetPort), 0);
    c.SetEndOfLineMarker("\n");
    c.StartDeadline();
}

const Strings kGrantedEvents = {"Status Firewall connection complete. 0 OK",
                                "Status Remote host connection complete. 0 OK", "Connected 0 OK"};

// A failed negotiation: the Error event with its text, Connected 118, then the close.
Strings FailedEvents(const std::string& text) {
    return {
        "Status Firewall connection complete. 0 OK",      "Error 118 " + text,
        "Connected 118 [118] (no description available)", "Status Firewall host disconnected. 0 OK",
        "Status Remote host disconnected. 0 OK",          "Disconnected 0 OK"};
}

TEST(FirewallProperties, TypeSetsThePortAndHostReadsDotted) {
    TestConnection c;
    Firewall& fw = c.GetFirewall();
    EXPECT_EQ(fw.FirewallPort(), 80);
    fw.SetFirewallType(Firewall::fwSOCKS5);
    EXPECT_EQ(fw.FirewallPort(), 1080);
    fw.SetFirewallType(Firewall::fwNone);
    EXPECT_EQ(fw.FirewallPort(), 80);
    fw.SetFirewallType(Firewall::fwSOCKS4);
    EXPECT_EQ(fw.FirewallPort(), 1080);
    fw.SetFirewallType(Firewall::fwTunnel);
    EXPECT_EQ(fw.FirewallPort(), 80);
    EXPECT_EQ(fw.FirewallHost(), "");
    EXPECT_EQ(fw.SetFirewallHost("10.1.2.3"), 0);
    EXPECT_EQ(fw.FirewallHost(), "10.1.2.3");
    EXPECT_EQ(fw.SetFirewallHost(""), 0);
    EXPECT_EQ(fw.FirewallHost(), "");
    fw.SetFirewallUser(std::string(300, 'u'));
    fw.SetFirewallPassword(std::string(256, 'p'));
    EXPECT_EQ(fw.FirewallUser().size(), 255u);
    EXPECT_EQ(fw.FirewallPassword().size(), 255u);
}

TEST(FirewallProperties, RemoteHostStaysTextWithAFirewall) {
    TestConnection c;
    c.GetFirewall().SetFirewallType(Firewall::fwTunnel);
    EXPECT_EQ(c.SetRemoteHost("feeds.example"), 0);
    EXPECT_EQ(c.RemoteAddress(), 0u);
    EXPECT_EQ(c.RemoteHost(), "feeds.example");
}

// --- tunnel ---------------------------------------------------------------------------------

TEST(FirewallTunnel, ConnectRequestAndReplyInPieces) {
    ScriptServer server({Expect("CONNECT feeds.example:8080 HTTP/1.0\r\n\r\n"),
                         Send("HTTP/1.0 200 Connection established\r\n"), Sleep(40),
                         Send("Proxy-agent: test\r\n"), Sleep(40), Send("\r\nwelcome\n"),
                         Expect("ping"), Send("pong\n"), Hold()});
    TestConnection c;
    Aim(c, Firewall::fwTunnel, server.Port(), "feeds.example");
    EXPECT_EQ(c.ConnectAndWait(), 0);
    EXPECT_EQ(c.events, kGrantedEvents);
    EXPECT_EQ(c.SendAll("ping"), 0);
    ASSERT_TRUE(c.PumpUntil([&] { return c.pieces.size() >= 2; })) << c.Events();
    // Whatever followed the empty line is the tunnelled server's data.
    EXPECT_EQ(c.pieces[0].first, "welcome");
    EXPECT_EQ(c.pieces[1].first, "pong");
    EXPECT_EQ(server.Failure(), "");
}

struct TunnelAuthCase {
    const char* name;
    std::string user, password, header;
};

// Listed by name rather than as raw bytes.
void PrintTo(const TunnelAuthCase& c, std::ostream* os) {
    *os << c.name;
}

class FirewallTunnelAuth : public ::testing::TestWithParam<TunnelAuthCase> {};

TEST_P(FirewallTunnelAuth, BasicProxyAuthorizationWhenUserOrPasswordIsSet) {
    const TunnelAuthCase& k = GetParam();
    ScriptServer server({Expect("CONNECT 127.0.0.1:8080 HTTP/1.0\r\n" + k.header + "\r\n"),
                         Send("HTTP/1.1 200 OK\r\n\r\n"), Hold()});
    TestConnection c;
    Aim(c, Firewall::fwTunnel, server.Port());
    c.GetFirewall().SetFirewallUser(k.user);
    c.GetFirewall().SetFirewallPassword(k.password);
    EXPECT_EQ(c.ConnectAndWait(), 0);
    EXPECT_EQ(server.Failure(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirewallTunnelAuth,
    ::testing::Values(
        TunnelAuthCase{"None", "", "", ""},
        TunnelAuthCase{"UserOnly", "user", "", "Proxy-authorization: Basic dXNlcjo=\r\n"},
        TunnelAuthCase{"PasswordOnly", "", "pw", "Proxy-authorization: Basic OnB3\r\n"},
        TunnelAuthCase{"Both", "Aladdin", "open sesame",
                       "Proxy-authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FirewallTunnel, ProxyRefusalFailsWith118AndTheReply) {
    const std::string reply = "HTTP/1.0 407 Proxy Authentication Required\r\n\r\n";
    ScriptServer server(
        {Expect("CONNECT 127.0.0.1:8080 HTTP/1.0\r\n\r\n"), Send(reply), ReadUntilClose()});
    TestConnection c;
    Aim(c, Firewall::fwTunnel, server.Port());
    EXPECT_EQ(c.ConnectAndWait(), engine::kFirewallFailed);
    EXPECT_FALSE(c.SocketOpen());
    ASSERT_EQ(c.events.size(), 6u) << c.Events();
    // The text is the reply as far as it had arrived when the status was read.
    EXPECT_EQ(c.events[1].rfind("Error 118 HTTP/1.0 407", 0), 0u) << c.events[1];
    EXPECT_EQ(c.events[1].substr(0, 10 + reply.size()),
              ("Error 118 " + reply).substr(0, 10 + reply.size()));
    EXPECT_EQ(c.events[2], "Connected 118 [118] (no description available)");
    EXPECT_EQ(c.events.back(), "Disconnected 0 OK");
}

// A proxy that grants and then never ends its reply. Every piece used to restart the deadline
// and was added to a reply that had no bound and was searched in full each time.
TEST(FirewallTunnel, ReplyWithoutEndFailsAtItsBoundWithoutADeadline) {
    ScriptServer server({Expect("CONNECT 127.0.0.1:8080 HTTP/1.0\r\n\r\n"),
                         Send("HTTP/1.0 200 OK\r\n"), Flood("X-Again: and again and again\r\n")});
    TestConnection c;
    Aim(c, Firewall::fwTunnel, server.Port());
    c.SetTimeout(0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(c.ConnectAndWait(), engine::kFirewallFailed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_EQ(c.events, FailedEvents(engine::kFirewallReplyTooLongText));
    EXPECT_FALSE(c.SocketOpen());
}

struct SlowReplyCase {
    const char* name;
    int type;
    std::vector<Step> script;
};

// Listed by name rather than as raw bytes.
void PrintTo(const SlowReplyCase& c, std::ostream* os) {
    *os << c.name;
}

class FirewallSlowReply : public ::testing::TestWithParam<SlowReplyCase> {};

// Bytes that keep coming do not keep a negotiation going: it has Timeout from its start.
TEST_P(FirewallSlowReply, EndsAtTheDeadlineOfTheNegotiation) {
    ScriptServer server(GetParam().script);
    TestConnection c;
    Aim(c, GetParam().type, server.Port());
    c.SetTimeoutMilliseconds(300);
    c.StartDeadline();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(c.ConnectAndWait(), engine::kWaitStopped) << c.Events();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(c.LastErrorText(), "Timeout.");
    EXPECT_FALSE(c.SocketOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirewallSlowReply,
    ::testing::Values(
        SlowReplyCase{"TunnelHeaderLines",
                      Firewall::fwTunnel,
                      {Expect("CONNECT 127.0.0.1:8080 HTTP/1.0\r\n\r\n"),
                       Send("HTTP/1.0 200 OK\r\n"), Flood("X-Slow: 1\r\n", 40)}},
        SlowReplyCase{
            "Socks5ReplyByteByByte",
            Firewall::fwSOCKS5,
            {Expect(std::string("\x05\x01\x00", 3)), Send(std::string("\x05\x00", 2)),
             Expect(std::string("\x05\x01\x00\x01", 4) + kLoopbackBytes + kPort),
             SendBytewise(std::string("\x05\x00\x00\x01", 4) + kLoopbackBytes + PortBytes(1234),
                          100),
             Hold()}},
        SlowReplyCase{
            "Socks4ReplyByteByByte",
            Firewall::fwSOCKS4,
            {Expect("\x04\x01" + kPort + kLoopbackBytes + std::string(1, '\0')),
             SendBytewise(std::string("\x00\x5a\x00\x00\x00\x00\x00\x00", 8), 100), Hold()}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- SOCKS 4 --------------------------------------------------------------------------------

TEST(FirewallSocks4, GrantFollowedByDataDeliversTheData) {
    ScriptServer server({Expect("\x04\x01" + kPort + kLoopbackBytes + std::string("bob\0", 4)),
                         Send(std::string("\x00\x5a\x00\x00\x00\x00\x00\x00", 8) + "hello\nwor"),
                         Sleep(20), Send("ld\n"), Hold()});
    TestConnection c;
    Aim(c, Firewall::fwSOCKS4, server.Port());
    c.GetFirewall().SetFirewallUser("bob");
    EXPECT_EQ(c.ConnectAndWait(), 0);
    EXPECT_EQ(c.events, kGrantedEvents);
    ASSERT_TRUE(c.PumpUntil([&] { return c.pieces.size() >= 2; }));
    EXPECT_EQ(c.pieces,
              (std::vector<std::pair<std::string, bool>>{{"hello", true}, {"world", true}}));
    EXPECT_EQ(server.Failure(), "");
}

// Without connect-and-wait nothing enables receiving afterwards: the layer itself must see to
// the delivery of what came with the grant.
TEST(FirewallSocks4, GrantDataArrivesWhenConnectingWithoutWaiting) {
    ScriptServer server({Expect("\x04\x01" + kPort + kLoopbackBytes + std::string(1, '\0')),
                         Send(std::string("\x00\x5a\x00\x00\x00\x00\x00\x00", 8) + "early\n"),
                         Hold()});
    TestConnection c;
    Aim(c, Firewall::fwSOCKS4, server.Port());
    ASSERT_EQ(c.Connect(true), 0);
    ASSERT_TRUE(c.PumpUntil([&] { return !c.pieces.empty(); })) << c.Events();
    EXPECT_EQ(c.pieces[0], (std::pair<std::string, bool>{"early", true}));
    EXPECT_EQ(c.events, kGrantedEvents);
}

struct RejectCase {
    const char* name;
    char code;
    std::string text;
};

// Listed by name rather than as raw bytes.
void PrintTo(const RejectCase& c, std::ostream* os) {
    *os << c.name;
}

class FirewallSocks4Reject : public ::testing::TestWithParam<RejectCase> {};

TEST_P(FirewallSocks4Reject, FailsWithTheTextForTheByte) {
    const RejectCase& k = GetParam();
    // The reply comes one byte at a time: nothing may be decided before all eight are in.
    ScriptServer server({Expect("\x04\x01" + kPort + kLoopbackBytes + std::string(1, '\0')),
                         SendBytewise(std::string("\x00", 1) + k.code + std::string(6, '\0')),
                         ReadUntilClose()});
    TestConnection c;
    Aim(c, Firewall::fwSOCKS4, server.Port());
    EXPECT_EQ(c.ConnectAndWait(), engine::kFirewallFailed);
    EXPECT_EQ(c.events, FailedEvents(k.text));
    EXPECT_FALSE(c.SocketOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirewallSocks4Reject,
    ::testing::Values(
        RejectCase{"Rejected", 91, "firewall request rejected or failed"},
        RejectCase{"NoIdentd", 92, "firewall request rejected because identd is not available"},
        RejectCase{"IdentdMismatch", 93,
                   "firewall request rejected because identd reports different user"},
        RejectCase{"Unknown", static_cast<char>(0xC8), "unknown firewall error: -56"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FirewallSocks4, UnresolvableRemoteHostCarriesTheLookupCode) {
    ScriptServer server({ReadUntilClose()});
    TestConnection c;
    Aim(c, Firewall::fwSOCKS4, server.Port(), "bad..name");
    EXPECT_EQ(c.ConnectAndWait(), engine::kFirewallFailed);
    ASSERT_GE(c.events.size(), 2u);
    EXPECT_EQ(c.events[1].rfind("Error 118 cannot resolve the remote host \"bad..name\": [1100", 0),
              0u)
        << c.events[1];
    EXPECT_FALSE(c.SocketOpen());
}

// --- SOCKS 5 --------------------------------------------------------------------------------

const std::string kGreetingNone("\x05\x01\x00", 3);
const std::string kGreetingLogin("\x05\x02\x00\x02", 4);
const std::string kRequestLoopback = std::string("\x05\x01\x00\x01", 4) + kLoopbackBytes + kPort;
const std::string kGranted = std::string("\x05\x00\x00\x01", 4) + kLoopbackBytes + PortBytes(1234);

TEST(FirewallSocks5, NoAuthenticationRepliesOneByteAtATime) {
    ScriptServer server({Expect(kGreetingNone), SendBytewise(std::string("\x05\x00", 2)),
                         Expect(kRequestLoopback), SendBytewise(kGranted + "hi\n"), Hold()});
    TestConnection c;
    Aim(c, Firewall::fwSOCKS5, server.Port());
    EXPECT_EQ(c.ConnectAndWait(), 0);
    EXPECT_EQ(c.events, kGrantedEvents);
    ASSERT_TRUE(c.PumpUntil([&] { return !c.pieces.empty(); }));
    EXPECT_EQ(c.pieces[0], (std::pair<std::string, bool>{"hi", true}));
    EXPECT_EQ(server.Failure(), "");
}

TEST(FirewallSocks5, UserNameAndPassword) {
    ScriptServer server({Expect(kGreetingLogin), Send(std::string("\x05\x02", 2)),
                         Expect("\x01\x04user\x06secret"), Send(std::string("\x01\x00", 2)),
                         Expect(kRequestLoopback), Send(kGranted), Hold()});
    TestConnection c;
    Aim(c, Firewall::fwSOCKS5, server.Port());
    c.GetFirewall().SetFirewallUser("user");
    c.GetFirewall().SetFirewallPassword("secret");
    EXPECT_EQ(c.ConnectAndWait(), 0);
    EXPECT_EQ(c.events, kGrantedEvents);
    EXPECT_EQ(server.Failure(), "");
}

TEST(FirewallSocks5, OnlyAUserOffersNoAuthentication) {
    ScriptServer server({Expect(kGreetingNone), Send(std::string("\x05\x00", 2)),
                         Expect(kRequestLoopback), Send(kGranted), Hold()});
    TestConnection c;
    Aim(c, Firewall::fwSOCKS5, server.Port());
    c.GetFirewall().SetFirewallUser("user");
    EXPECT_EQ(c.ConnectAndWait(), 0);
    EXPECT_EQ(server.Failure(), "");
}

TEST(FirewallSocks5, StarHostGoesByNameWithAddressType3) {
    ScriptServer server({Expect(kGreetingNone), Send(std::string("\x05\x00", 2)),
                         Expect(std::string("\x05\x01\x00\x03\x0d", 5) + "feeds.example" + kPort),
                         Send(kGranted), Hold()});
    TestConnection c;
    Aim(c, Firewall::fwSOCKS5, server.Port(), "*feeds.example");
    EXPECT_EQ(c.ConnectAndWait(), 0);
    EXPECT_EQ(server.Failure(), "");
}

TEST(FirewallSocks5, BoundAddressOfAnotherTypeIsNotTakenForData) {
    // An IPv6 bound address makes the answer 22 bytes long.
    const std::string granted6 =
        std::string("\x05\x00\x00\x04", 4) + std::string(16, '\x01') + PortBytes(1234);
    ScriptServer server({Expect(kGreetingNone), Send(std::string("\x05\x00", 2)),
                         Expect(kRequestLoopback), Send(granted6 + "data\n"), Hold()});
    TestConnection c;
    Aim(c, Firewall::fwSOCKS5, server.Port());
    EXPECT_EQ(c.ConnectAndWait(), 0);
    ASSERT_TRUE(c.PumpUntil([&] { return !c.pieces.empty(); }));
    EXPECT_EQ(c.pieces[0].first, "data");
}

struct Socks5FailCase {
    const char* name;
    std::vector<Step> script;
    std::string remoteHost;
    std::string text;
};

// Listed by name rather than as raw bytes.
void PrintTo(const Socks5FailCase& c, std::ostream* os) {
    *os << c.name;
}

class FirewallSocks5Fail : public ::testing::TestWithParam<Socks5FailCase> {};

TEST_P(FirewallSocks5Fail, FailsWith118AndItsText) {
    const Socks5FailCase& k = GetParam();
    ScriptServer server(k.script);
    TestConnection c;
    Aim(c, Firewall::fwSOCKS5, server.Port(), k.remoteHost);
    if (k.script.front().bytes == kGreetingLogin) {
        c.GetFirewall().SetFirewallUser("user");
        c.GetFirewall().SetFirewallPassword("wrong");
    }
    EXPECT_EQ(c.ConnectAndWait(), engine::kFirewallFailed);
    EXPECT_EQ(c.events, FailedEvents(k.text));
    EXPECT_FALSE(c.SocketOpen());
    EXPECT_EQ(server.Failure(), "");
}

Socks5FailCase ConnectFailure(const char* name, char code, const char* text) {
    return {name,
            {Expect(kGreetingNone), Send(std::string("\x05\x00", 2)), Expect(kRequestLoopback),
             Send(std::string("\x05", 1) + code + std::string("\x00\x01", 2) + kLoopbackBytes +
                  PortBytes(0)),
             ReadUntilClose()},
            "127.0.0.1",
            text};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirewallSocks5Fail,
    ::testing::Values(
        Socks5FailCase{"NoAcceptableMethod",
                       {Expect(kGreetingNone), Send(std::string("\x05\xff", 2)), ReadUntilClose()},
                       "127.0.0.1",
                       "no acceptable firewall authentication methods"},
        Socks5FailCase{"UnknownMethod",
                       {Expect(kGreetingNone), Send(std::string("\x05\x03", 2)), ReadUntilClose()},
                       "127.0.0.1",
                       "unknown firewall authentication method"},
        Socks5FailCase{
            "LoginRefused",
            {Expect(kGreetingLogin), Send(std::string("\x05\x02", 2)),
             Expect("\x01\x04user\x05wrong"), Send(std::string("\x01\x01", 2)), ReadUntilClose()},
            "127.0.0.1",
            "firewall authentication failed: 1"},
        Socks5FailCase{
            "LoginRefusedHighByte",
            {Expect(kGreetingLogin), Send(std::string("\x05\x02", 2)),
             Expect("\x01\x04user\x05wrong"), Send(std::string("\x01\xff", 2)), ReadUntilClose()},
            "127.0.0.1",
            "firewall authentication failed: -1"},
        Socks5FailCase{"NameLongerThan255",
                       {Expect(kGreetingNone), Send(std::string("\x05\x00", 2)), ReadUntilClose()},
                       "*" + std::string(256, 'n'),
                       "the remote host name is longer than the 255 bytes SOCKS 5 allows"},
        ConnectFailure("General", 1, "general SOCKS server failure"),
        ConnectFailure("Ruleset", 2, "connection not allowed by ruleset"),
        ConnectFailure("NetUnreachable", 3, "network unreachable"),
        ConnectFailure("HostUnreachable", 4, "host unreachable"),
        ConnectFailure("Refused", 5, "connection refused"), ConnectFailure("Ttl", 6, "TTL expired"),
        ConnectFailure("Command", 7, "command not supported"),
        ConnectFailure("AddressType", 8, "address type not supported"),
        ConnectFailure("Unknown", static_cast<char>(0x80), "unknown firewall error: -128")),
    [](const auto& info) { return std::string(info.param.name); });

// --- what the layer refuses to send -----------------------------------------------------------

TEST(FirewallTunnel, HostWithALineBreakIsRefusedBeforeAnythingIsSent) {
    ScriptServer server({ReadUntilClose()});
    TestConnection c;
    Aim(c, Firewall::fwTunnel, server.Port(), "feeds.example:80 HTTP/1.0\r\nX-Injected: 1\r\n");
    EXPECT_EQ(c.ConnectAndWait(), engine::kFirewallFailed);
    EXPECT_EQ(c.events,
              FailedEvents("the remote host name contains bytes a CONNECT request cannot carry"));
    ASSERT_TRUE(server.WaitDone());
    EXPECT_EQ(server.Received(), "");
}

TEST(FirewallSocks4, UserIdEndsAtItsFirstZeroByte) {
    ScriptServer server({Expect("\x04\x01" + kPort + kLoopbackBytes + std::string("bob\0", 4)),
                         Send(std::string("\x00\x5a\x00\x00\x00\x00\x00\x00", 8)),
                         ReadUntilClose()});
    TestConnection c;
    Aim(c, Firewall::fwSOCKS4, server.Port());
    c.GetFirewall().SetFirewallUser(std::string("bob\0GET / HTTP/1.0\r\n", 21));
    EXPECT_EQ(c.ConnectAndWait(), 0);
    c.Disconnect(0);
    ASSERT_TRUE(server.WaitDone());
    EXPECT_EQ(server.Failure(), "");
    EXPECT_EQ(server.Received(), "\x04\x01" + kPort + kLoopbackBytes + std::string("bob\0", 4));
}

TEST(FirewallProperties, UnknownTypeFailsInsteadOfWaitingForever) {
    ScriptServer server({ReadUntilClose()});
    TestConnection c;
    Aim(c, 7, server.Port());
    c.SetTimeout(0);
    EXPECT_EQ(c.ConnectAndWait(), engine::kFirewallFailed);
    EXPECT_EQ(c.events, FailedEvents("unknown firewall type: 7"));
}

TEST(FirewallProperties, FirewallThatRefusesTheConnectionReportsItsCode) {
    TestConnection c;
    Aim(c, Firewall::fwSOCKS5, ClosedPort());
    EXPECT_EQ(c.ConnectAndWait(), engine::kWsaConnRefused);
    if (!c.events.empty()) {
        EXPECT_EQ(c.events,
                  (Strings{"Status Firewall connection failed. 10061 [10061] Connection refused",
                           "Connected 10061 [10061] Connection refused"}));
    }
    EXPECT_FALSE(c.SocketOpen());
}

// --- the firewall going away ----------------------------------------------------------------

struct GoneCase {
    const char* name;
    Step end;
};

// Listed by name rather than as raw bytes.
void PrintTo(const GoneCase& c, std::ostream* os) {
    *os << c.name;
}

class FirewallGone : public ::testing::TestWithParam<GoneCase> {};

// Without a deadline nothing else would end the wait.
TEST_P(FirewallGone, DuringTheNegotiationEndsTheWaitAtOnceWith118) {
    ScriptServer server({Expect(kGreetingNone), GetParam().end});
    TestConnection c;
    Aim(c, Firewall::fwSOCKS5, server.Port());
    c.SetTimeout(0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(c.ConnectAndWait(), engine::kFirewallFailed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(c.LastErrorText(), "The firewall closed the connection during the negotiation.");
    EXPECT_TRUE(c.Has("Status Firewall host disconnected.")) << c.Events();
    EXPECT_EQ(c.Count("Disconnected"), 1) << c.Events();
    EXPECT_FALSE(c.SocketOpen());
}

INSTANTIATE_TEST_SUITE_P(Cases, FirewallGone,
                         ::testing::Values(GoneCase{"Closes", Close()},
                                           GoneCase{"Resets", Reset()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FirewallSilent, PeerThatNeverAnswersEndsAtTheDeadline) {
    ScriptServer server({Expect(kGreetingNone), Hold()});
    TestConnection c;
    Aim(c, Firewall::fwSOCKS5, server.Port());
    c.SetTimeoutMilliseconds(150);
    c.StartDeadline();
    EXPECT_EQ(c.ConnectAndWait(), engine::kWaitStopped);
    EXPECT_EQ(c.LastErrorText(), "Timeout.");
    EXPECT_FALSE(c.SocketOpen());
}

TEST(FirewallFailure, LeavesNoSocketSoTheNextConnectWorks) {
    ScriptServer server({Expect(kGreetingNone), Send(std::string("\x05\xff", 2)), ReadUntilClose()},
                        2);
    TestConnection c;
    Aim(c, Firewall::fwSOCKS5, server.Port());
    EXPECT_EQ(c.ConnectAndWait(), engine::kFirewallFailed);
    EXPECT_FALSE(c.SocketOpen());
    c.StartDeadline();
    EXPECT_EQ(c.ConnectAndWait(), engine::kFirewallFailed);
    EXPECT_EQ(c.Count("Error 118 no acceptable"), 2);
}

}  // namespace
}  // namespace nettest
