// The firewall layer's properties, and what its negotiations do beyond the exchanges of bytes
// in tests/fixtures/net/*.cases (FirewallCasesTest.cpp): a connect that does not wait, texts
// taken from the answer, a firewall that refuses, goes away or falls silent, and a retry.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "FirewallEvents.h"
#include "ScriptedServer.h"
#include "TestConnection.h"
#include "engine/base/ResultCodes.h"

namespace nettest {
namespace {

using namespace scripted;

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

TEST(FirewallTunnel, ProxyRefusalFailsWith118AndTheReply) {
    const std::string reply = "HTTP/1.0 407 Proxy Authentication Required\r\n\r\n";
    ScriptedServer server(
        {{Expect("CONNECT 127.0.0.1:8080 HTTP/1.0\r\n\r\n"), Send(reply), Hold()}});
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
    // Three times the bound, as fast as the client takes it.
    ScriptedServer server(
        {{Expect("CONNECT 127.0.0.1:8080 HTTP/1.0\r\n\r\n"), Send("HTTP/1.0 200 OK\r\n"),
          Send("X-Again: and again and again\r\n", 100000)}});
    TestConnection c;
    Aim(c, Firewall::fwTunnel, server.Port());
    c.SetTimeout(0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(c.ConnectAndWait(), engine::kFirewallFailed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_EQ(c.events, FailedEvents(engine::kFirewallReplyTooLongText));
    EXPECT_FALSE(c.SocketOpen());
}

std::string Repeated(const std::string& bytes, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += bytes;
    return all;
}

struct SlowReplyCase {
    const char* name;
    int type;
    Script script;
};

// Listed by name rather than as raw bytes.
void PrintTo(const SlowReplyCase& c, std::ostream* os) {
    *os << c.name;
}

class FirewallSlowReply : public ::testing::TestWithParam<SlowReplyCase> {};

// Bytes that keep coming do not keep a negotiation going: it has Timeout from its start.
TEST_P(FirewallSlowReply, EndsAtTheDeadlineOfTheNegotiation) {
    ScriptedServer server({GetParam().script});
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
        SlowReplyCase{
            "TunnelHeaderLines",
            Firewall::fwTunnel,
            {Expect("CONNECT 127.0.0.1:8080 HTTP/1.0\r\n\r\n"), Send("HTTP/1.0 200 OK\r\n"),
             SendBytewise(Repeated("X-Slow: 1\r\n", 40), 5)}},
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
    [](const auto& tc) { return std::string(tc.param.name); });

// --- SOCKS 4 --------------------------------------------------------------------------------

// Without connect-and-wait nothing enables receiving afterwards: the layer itself must see to
// the delivery of what came with the grant.
TEST(FirewallSocks4, GrantDataArrivesWhenConnectingWithoutWaiting) {
    ScriptedServer server(
        {{Expect("\x04\x01" + kPort + kLoopbackBytes + std::string(1, '\0')),
          Send(std::string("\x00\x5a\x00\x00\x00\x00\x00\x00", 8) + "early\n"), Hold()}});
    TestConnection c;
    Aim(c, Firewall::fwSOCKS4, server.Port());
    ASSERT_EQ(c.Connect(true), 0);
    ASSERT_TRUE(c.PumpUntil([&] { return !c.pieces.empty(); })) << c.Events();
    EXPECT_EQ(c.pieces[0], (std::pair<std::string, bool>{"early", true}));
    EXPECT_EQ(c.events, kGrantedEvents);
}

TEST(FirewallSocks4, UnresolvableRemoteHostCarriesTheLookupCode) {
    ScriptedServer server({{Hold()}});
    TestConnection c;
    Aim(c, Firewall::fwSOCKS4, server.Port(), "bad..name");
    EXPECT_EQ(c.ConnectAndWait(), engine::kFirewallFailed);
    ASSERT_GE(c.events.size(), 2u);
    EXPECT_EQ(c.events[1].rfind("Error 118 cannot resolve the remote host \"bad..name\": [1100", 0),
              0u)
        << c.events[1];
    EXPECT_FALSE(c.SocketOpen());
}

// --- a firewall that is not what it should be ----------------------------------------------

const std::string kGreetingNone("\x05\x01\x00", 3);

TEST(FirewallProperties, UnknownTypeFailsInsteadOfWaitingForever) {
    ScriptedServer server({{Hold()}});
    TestConnection c;
    Aim(c, 7, server.Port());
    c.SetTimeout(0);
    EXPECT_EQ(c.ConnectAndWait(), engine::kFirewallFailed);
    EXPECT_EQ(c.events, FailedEvents("unknown firewall type: 7"));
}

TEST(FirewallProperties, FirewallThatRefusesTheConnectionReportsItsCode) {
    TestConnection c;
    Aim(c, Firewall::fwSOCKS5, UnusedPort());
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
    ScriptedServer server({{Expect(kGreetingNone), GetParam().end}});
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
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(FirewallSilent, PeerThatNeverAnswersEndsAtTheDeadline) {
    ScriptedServer server({{Expect(kGreetingNone), Hold()}});
    TestConnection c;
    Aim(c, Firewall::fwSOCKS5, server.Port());
    c.SetTimeoutMilliseconds(150);
    c.StartDeadline();
    EXPECT_EQ(c.ConnectAndWait(), engine::kWaitStopped);
    EXPECT_EQ(c.LastErrorText(), "Timeout.");
    EXPECT_FALSE(c.SocketOpen());
}

TEST(FirewallFailure, LeavesNoSocketSoTheNextConnectWorks) {
    ScriptedServer server(
        std::vector<Script>(2, {Expect(kGreetingNone), Send(std::string("\x05\xff", 2)), Hold()}));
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
