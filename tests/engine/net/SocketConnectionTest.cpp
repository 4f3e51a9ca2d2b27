// The socket connection against loopback servers of the test: connecting and its failures,
// sending, the line reader, receiving on and off, and closing.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "ScriptedServer.h"
#include "StalledListener.h"
#include "TestConnection.h"
#include "engine/base/ResultCodes.h"
#include "engine/net/WinsockLoader.h"

namespace nettest {
namespace {

using namespace scripted;

using engine::Firewall;

TEST(SocketConnect, CompletesAndRaisesStatusThenConnected) {
    ScriptedServer server({{Hold()}});
    TestConnection c;
    ASSERT_TRUE(c.started);
    EXPECT_EQ(c.ConnectTo(server.Port()), 0);
    EXPECT_TRUE(c.IsConnected());
    EXPECT_TRUE(c.SocketOpen());
    EXPECT_EQ(c.events, (std::vector<std::string>{"Status Remote host connection complete. 0 OK",
                                                  "Connected 0 OK"}));
    // Connecting again while complete is a no-op; a second start is refused.
    EXPECT_EQ(c.ConnectAndWait(), 0);
    EXPECT_EQ(c.Connect(true), engine::kErrAlreadyConnected);
    EXPECT_EQ(c.LastErrorText(),
              "Already connected. If you want to reconnect, close the current connection first.");
    EXPECT_EQ(c.Connect(false), 0);
    EXPECT_FALSE(c.SocketOpen());
    EXPECT_EQ(c.events.back(), "Disconnected 0 OK");
    EXPECT_EQ(c.events[c.events.size() - 2], "Status Remote host disconnected. 0 OK");
}

struct RefusedCase {
    const char* name;
    int firewallType;
    bool setHost;
    bool zeroPort;
    int code;
    const char* text;
};

// Listed by name rather than as raw bytes.
void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class ConnectRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ConnectRefused, FailsWithItsCodeAndText) {
    const RefusedCase& k = GetParam();
    TestConnection c;
    c.GetFirewall().SetFirewallType(k.firewallType);
    if (k.setHost) {
        if (k.firewallType) {
            ASSERT_EQ(c.GetFirewall().SetFirewallHost("127.0.0.1"), 0);
        } else {
            ASSERT_EQ(c.SetRemoteHost("127.0.0.1"), 0);
        }
    }
    if (k.zeroPort) c.GetFirewall().SetFirewallPort(0);
    c.SetRemotePort(k.zeroPort ? 0 : 80);
    EXPECT_EQ(c.ConnectAndWait(), k.code);
    EXPECT_EQ(c.LastErrorText(), k.text);
    EXPECT_FALSE(c.SocketOpen());
    EXPECT_TRUE(c.events.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectRefused,
    ::testing::Values(
        RefusedCase{"NoHost", 0, false, false, 102, "The RemoteHost address is invalid (0.0.0.0)."},
        RefusedCase{"NoFirewallHost", Firewall::fwSOCKS5, false, false, 102,
                    "The FirewallHost address is invalid (0.0.0.0)."},
        RefusedCase{"PortZero", 0, true, true, 116,
                    "RemotePort can't be zero. Please specify a valid service port number."},
        RefusedCase{"FirewallPortZero", Firewall::fwTunnel, true, true, 116,
                    "The FirewallPort is invalid (0)."}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(SocketConnect, RefusedPortGives10061ThroughConnected) {
    TestConnection c;
    EXPECT_EQ(c.ConnectTo(UnusedPort()), engine::kWsaConnRefused);
    EXPECT_FALSE(c.SocketOpen());
    // Refused at once by connect or later by the notification; the latter raises Connected.
    if (!c.events.empty()) {
        EXPECT_EQ(c.events,
                  (std::vector<std::string>{"Connected 10061 [10061] Connection refused"}));
    }
    // The socket is gone, so the next attempt starts afresh.
    ScriptedServer server({{Hold()}});
    c.events.clear();
    c.SetLastErrorText("");
    EXPECT_EQ(c.ConnectTo(server.Port()), 0);
}

TEST(SocketConnect, PeerThatNeverAnswersStopsAtTheDeadline) {
    StalledListener stalled;
    TestConnection c;
    c.SetTimeoutMilliseconds(150);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(c.ConnectTo(stalled.Port()), engine::kWaitStopped);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(140));
    EXPECT_EQ(c.LastErrorText(), "Timeout.");
    EXPECT_FALSE(c.SocketOpen());
    EXPECT_TRUE(c.events.empty()) << c.Events();
}

// Handles come back at once on this platform, so a connect notification may arrive that was
// posted for an earlier socket; it must not make a socket that is still connecting count as
// connected.
TEST(SocketConnect, ConnectNotificationForAStillConnectingSocketIsIgnored) {
    StalledListener stalled;
    TestConnection c;
    ASSERT_EQ(c.SetRemoteHost("127.0.0.1"), 0);
    ASSERT_EQ(c.SetRemotePort(stalled.Port()), 0);
    ASSERT_EQ(c.Connect(true), 0);
    PostMessageA(c.Window(), engine::kSocketMessage, static_cast<WPARAM>(c.SocketHandle()),
                 MAKELPARAM(FD_CONNECT, 0));
    c.PumpFor(40);
    EXPECT_FALSE(c.IsConnected());
    EXPECT_TRUE(c.events.empty()) << c.Events();
    c.Disconnect(0);
}

// A peer that accepts and resets before the connect notification is handled leaves a socket
// without a peer, like one that is still connecting; nothing else would end the wait for it.
TEST(SocketConnect, ResetBeforeTheConnectNotificationIsHandledEndsTheConnect) {
    ScriptedServer server({{Pause(30), Reset()}});
    TestConnection c;
    ASSERT_EQ(c.SetRemoteHost("127.0.0.1"), 0);
    ASSERT_EQ(c.SetRemotePort(server.Port()), 0);
    ASSERT_EQ(c.Connect(true), 0);
    // The queue sees the completed connect and posts its notification, which stays queued.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 200, QS_ALLINPUT);
    ASSERT_TRUE(server.WaitDone());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(c.PumpUntil([&] { return !c.SocketOpen(); }, 1000)) << c.Events();
    EXPECT_FALSE(c.IsConnected());
    EXPECT_EQ(c.events,
              (std::vector<std::string>{"Connected 10054 [10054] Connection reset by peer"}));
}

TEST(SocketConnect, HostThatDoesNotResolveLeavesNoAddress) {
    TestConnection c;
    // An empty label: the resolver refuses it without asking any name server.
    const int code = c.SetRemoteHost("bad..name");
    EXPECT_GE(code, 11001);
    EXPECT_LE(code, 11004);
    EXPECT_EQ(c.RemoteAddress(), 0u);
    EXPECT_EQ(c.RemoteHost(), "bad..name");
    c.SetRemotePort(80);
    EXPECT_EQ(c.ConnectAndWait(), engine::kErrAddressInvalid);
}

TEST(SocketConnect, HostAndPortCannotChangeWhileASocketIsOpen) {
    ScriptedServer server({{Hold()}});
    TestConnection c;
    ASSERT_EQ(c.ConnectTo(server.Port()), 0);
    EXPECT_EQ(c.SetRemoteHost("127.0.0.2"), engine::kErrRemoteHostBusy);
    EXPECT_EQ(c.LastErrorText(),
              "You cannot change the RemoteHost at this time. A connection is in progress.");
    EXPECT_EQ(c.SetRemotePort(81), engine::kErrRemotePortBusy);
    EXPECT_EQ(c.LastErrorText(),
              "You cannot change the RemotePort at this time. A connection is in progress.");
    EXPECT_EQ(c.SetMaxLineLength(100), engine::kErrLineLengthBusy);
    EXPECT_EQ(c.LastErrorText(),
              "You cannot change MaxLineSize at this time. A connection is in progress.");
    EXPECT_EQ(c.RemotePort(), server.Port());
    EXPECT_EQ(c.MaxLineLength(), engine::kDefaultMaxLineLength);
}

TEST(SocketConnect, BufferSizesAboveTheDefaultReachTheOpenSocket) {
    ScriptedServer server({{Hold()}});
    TestConnection c;
    ASSERT_EQ(c.ConnectTo(server.Port()), 0);
    EXPECT_EQ(c.SetInBufferSize(200000), 0);
    EXPECT_EQ(c.SetOutBufferSize(150000), 0);
    int rcv = 0, snd = 0, length = sizeof rcv;
    ASSERT_EQ(engine::Winsock().getsockopt_(c.SocketHandle(), SOL_SOCKET, SO_RCVBUF,
                                            reinterpret_cast<char*>(&rcv), &length),
              0);
    length = sizeof snd;
    ASSERT_EQ(engine::Winsock().getsockopt_(c.SocketHandle(), SOL_SOCKET, SO_SNDBUF,
                                            reinterpret_cast<char*>(&snd), &length),
              0);
    EXPECT_GE(rcv, 200000);
    EXPECT_GE(snd, 150000);
    EXPECT_EQ(c.InBufferSize(), 200000);
}

// Fixing a receive buffer below what the system gave the socket would only cap it (and stop the
// system growing it with the transfer): such a size is kept as the setting, the socket left as
// it was.
TEST(SocketConnect, AReceiveBufferBelowTheSocketsOwnLeavesItAsItIs) {
    ScriptedServer server({{Hold()}});
    TestConnection c;
    ASSERT_EQ(c.ConnectTo(server.Port()), 0);
    const auto received = [&] {
        int value = 0, length = sizeof value;
        EXPECT_EQ(engine::Winsock().getsockopt_(c.SocketHandle(), SOL_SOCKET, SO_RCVBUF,
                                                reinterpret_cast<char*>(&value), &length),
                  0);
        return value;
    };
    const int before = received();
    ASSERT_GT(before, 4096);
    EXPECT_EQ(c.SetInBufferSize(4096), 0);
    EXPECT_EQ(received(), before);
    EXPECT_EQ(c.InBufferSize(), 4096);
}

TEST(SocketSend, NotConnectedGives10057) {
    TestConnection c;
    EXPECT_EQ(c.Send("x", 1, 0, true), engine::kWsaNotConnected);
    EXPECT_EQ(c.SendAll("x"), engine::kWsaNotConnected);
    EXPECT_EQ(c.SendAll(""), 0);
}

TEST(SocketSend, SendAllDeliversABlockLargerThanTheSocketBuffers) {
    ScriptedServer echo({{Echo()}}, {.after = After::kRepeatLast});
    TestConnection c;
    c.SetEndOfLineMarker("");
    ASSERT_EQ(c.ConnectTo(echo.Port()), 0);
    std::string block(3 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7 + i / 251);
    // Receiving runs from the pump while the send waits, so the echo never stalls.
    EXPECT_EQ(c.SendAll(block.data(), static_cast<int>(block.size()), false), 0);
    ASSERT_TRUE(c.PumpUntil([&] { return c.data.size() >= block.size(); }, 5000));
    EXPECT_TRUE(c.data == block);
}

TEST(SocketSend, ProgressIsReportedAndItsAnswerStopsTheSend) {
    // The server reads nothing for a while, so a megabyte cannot go in one send.
    ScriptedServer server({{Pause(300), Hold()}});
    TestConnection c;
    ASSERT_EQ(c.SetOutBufferSize(4096), 0);
    ASSERT_EQ(c.ConnectTo(server.Port()), 0);
    const std::string block(1 << 20, 'p');
    std::vector<int> reports;
    c.onProgress = [&](int sent) {
        reports.push_back(sent);
        return reports.size() == 3 ? 42 : 0;
    };
    EXPECT_EQ(c.SendAll(block.data(), static_cast<int>(block.size()), true), 42);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_GT(reports[0], 0);
    EXPECT_LT(reports[2], static_cast<int>(block.size()));
    EXPECT_LE(reports[0], reports[1]);
    EXPECT_LE(reports[1], reports[2]);
    // Without the flag the hook is never asked.
    reports.clear();
    c.onProgress = [&](int sent) {
        reports.push_back(sent);
        return 0;
    };
    EXPECT_EQ(c.SendAll(block.data(), 1 << 16, false), 0);
    EXPECT_TRUE(reports.empty());
}

// --- the line reader ------------------------------------------------------------------------

struct LineCase {
    const char* name;
    std::string marker;
    int maxLineLength;
    std::string sent;
    std::vector<std::pair<std::string, bool>> pieces;
};

// Listed by name rather than as raw bytes.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class LineReader : public ::testing::TestWithParam<LineCase> {};

// The same bytes whole and one at a time must come out as the same pieces.
TEST_P(LineReader, CutsTheSameWhateverThePieces) {
    const LineCase& k = GetParam();
    for (bool bytewise : {false, true}) {
        SCOPED_TRACE(bytewise ? "one byte at a time" : "whole");
        ScriptedServer server({{bytewise ? SendBytewise(k.sent, 1) : Send(k.sent), Close()}});
        TestConnection c;
        ASSERT_EQ(c.SetMaxLineLength(k.maxLineLength), 0);
        c.SetEndOfLineMarker(k.marker);
        ASSERT_EQ(c.ConnectTo(server.Port()), 0);
        ASSERT_TRUE(c.PumpUntil([&] { return !c.SocketOpen(); }));
        if (k.marker.empty()) {
            // Raw mode: pieces are whatever arrived; only the bytes and the flag are fixed.
            std::string all;
            for (const auto& [bytes, ended] : c.pieces) {
                all += bytes;
                EXPECT_TRUE(ended);
            }
            EXPECT_EQ(all, k.sent);
        } else {
            EXPECT_EQ(c.pieces, k.pieces);
        }
        EXPECT_EQ(c.events.back(), "Disconnected 0 OK");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineReader,
    ::testing::Values(
        LineCase{"LfLines",
                 "\n",
                 2048,
                 "HTTP/1.0 200 OK\r\nA: b\r\n\r\n",
                 {{"HTTP/1.0 200 OK\r", true}, {"A: b\r", true}, {"\r", true}}},
        LineCase{"CrLfMarker",
                 "\r\n",
                 2048,
                 "5\r\nab\r\nc\r\n0\r\n",
                 {{"5", true}, {"ab", true}, {"c", true}, {"0", true}}},
        LineCase{"TailWithoutMarkerFlushedAtClose",
                 "\n",
                 2048,
                 "one\ntwo",
                 {{"one", true}, {"two", false}}},
        LineCase{"LongLineInBufferSizedPieces",
                 "\n",
                 10,
                 "abcdefghijABCDEFGHIJxyz\nok\n",
                 {{"abcdefghij", false}, {"ABCDEFGHIJ", false}, {"xyz", true}, {"ok", true}}},
        LineCase{"ZeroLineLengthStillMovesOneByteAtATime",
                 "\n",
                 0,
                 "ab\n",
                 {{"a", false}, {"b", false}, {"", true}}},
        LineCase{"RawMode", "", 2048, std::string(300, 'r'), {}}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(LineReaderSettings, MaxLineLengthIsCappedAt65536) {
    TestConnection c;
    EXPECT_EQ(c.SetMaxLineLength(100000), 0);
    EXPECT_EQ(c.MaxLineLength(), 65536);
}

TEST(LineReaderSettings, NewMarkerRecutsWhatIsBuffered) {
    ScriptedServer server({{Send("a;b;c\n"), Hold()}});
    TestConnection c;
    c.SetEndOfLineMarker("\n\n");  // nothing complete yet
    ASSERT_EQ(c.ConnectTo(server.Port()), 0);
    c.PumpFor(60);
    EXPECT_TRUE(c.pieces.empty());
    c.SetEndOfLineMarker(";");
    ASSERT_TRUE(c.PumpUntil([&] { return c.pieces.size() >= 2; }));
    EXPECT_EQ(c.pieces[0], (std::pair<std::string, bool>{"a", true}));
    EXPECT_EQ(c.pieces[1], (std::pair<std::string, bool>{"b", true}));
}

// --- receiving on and off, closing ----------------------------------------------------------

TEST(SocketReceive, HeldBackUntilEnabledThenDelivered) {
    ScriptedServer server({{Send("early\n"), Hold()}});
    TestConnection c;
    c.SetEndOfLineMarker("\n");
    ASSERT_EQ(c.ConnectTo(server.Port()), 0);
    c.EnableReceiving(false);
    c.PumpFor(60);
    EXPECT_TRUE(c.pieces.empty());
    c.EnableReceiving(true);
    ASSERT_TRUE(c.PumpUntil([&] { return !c.pieces.empty(); }));
    EXPECT_EQ(c.pieces[0], (std::pair<std::string, bool>{"early", true}));
}

TEST(SocketReceive, DisconnectFromInsideADeliveryIsDeferredUntilItReturns) {
    ScriptedServer server({{Send("one\ntwo\nthree\n"), Hold()}});
    TestConnection c;
    c.SetEndOfLineMarker("\n");
    bool openDuringHandler = false;
    c.onData = [&](const char*, int, bool) {
        c.Disconnect(0);
        openDuringHandler = c.SocketOpen();
        return 0;
    };
    ASSERT_EQ(c.ConnectTo(server.Port()), 0);
    ASSERT_TRUE(c.PumpUntil([&] { return !c.SocketOpen(); }));
    EXPECT_TRUE(openDuringHandler);
    EXPECT_EQ(c.Count("Disconnected"), 1);
    // The lines that were already buffered still arrive in order.
    ASSERT_FALSE(c.pieces.empty());
    EXPECT_EQ(c.pieces[0].first, "one");
}

// The states a connection passes through, as its events and its handlers see them.
TEST(SocketReceive, StatesFollowTheConnectionThroughItsLife) {
    using engine::ConnectionState;
    ScriptedServer server({{Send("line\n"), Hold()}});
    TestConnection c;
    c.SetEndOfLineMarker("\n");
    std::vector<std::string> seen;
    auto note = [&](const std::string& what) {
        seen.push_back(what + " " + engine::ConnectionStateName(c.State()));
    };
    c.onEvent = [&](const std::string& event) { note(event.substr(0, event.find(' '))); };
    c.onData = [&](const char*, int, bool) {
        note("Data");
        c.Disconnect(0);
        note("Disconnect");
        return 0;
    };
    EXPECT_EQ(c.State(), ConnectionState::kNoSocket);
    ASSERT_EQ(c.ConnectTo(server.Port()), 0);
    ASSERT_TRUE(c.PumpUntil([&] { return !c.SocketOpen(); }));
    EXPECT_EQ(c.State(), ConnectionState::kNoSocket);
    EXPECT_EQ(seen, (std::vector<std::string>{"Status kConnected", "Connected kConnected",
                                              "Data kDelivering", "Disconnect kClosePending",
                                              "Status kClosing", "Disconnected kClosing"}));
}

TEST(SocketReceive, ResetEndsWithoutAnErrorEvent) {
    ScriptedServer server({{Send("partial"), Pause(30), Reset()}});
    TestConnection c;
    c.SetEndOfLineMarker("\n");
    ASSERT_EQ(c.ConnectTo(server.Port()), 0);
    ASSERT_TRUE(c.PumpUntil([&] { return !c.SocketOpen(); }));
    EXPECT_FALSE(c.Has("Error")) << c.Events();
    EXPECT_EQ(c.Count("Disconnected"), 1) << c.Events();
    EXPECT_EQ(c.events.back(), "Disconnected 10054 [10054] Connection reset by peer");
}

TEST(SocketReceive, ByteCountsAndHandleFollowTheSocket) {
    ScriptedServer server({{Expect("ping"), Send("pong"), Close()}});
    TestConnection c;
    c.SetEndOfLineMarker("");
    EXPECT_EQ(c.SocketHandle(), INVALID_SOCKET);
    ASSERT_EQ(c.ConnectTo(server.Port()), 0);
    EXPECT_NE(c.SocketHandle(), INVALID_SOCKET);
    EXPECT_EQ(c.SendAll("ping"), 0);
    EXPECT_EQ(c.LastSendCount(), 4);
    ASSERT_TRUE(c.PumpUntil([&] { return !c.SocketOpen(); }));
    EXPECT_EQ(c.data, "pong");
    EXPECT_EQ(c.LastSendCount(), 0);
    EXPECT_EQ(server.Failure(), "");
}

// A closed socket's handle comes back for the next one at once, while notifications posted for
// the old one may still be queued; they must not reach the new connection.
TEST(SocketReceive, BackToBackConnectionsDoNotSeeTheirPredecessorsNotifications) {
    constexpr int kRounds = 2000;
    ScriptedServer server(std::vector<Script>(kRounds, {Expect("q"), Send("answer"), Close()}));
    TestConnection c;
    c.SetEndOfLineMarker("");
    for (int i = 0; i < kRounds; ++i) {
        c.data.clear();
        ASSERT_EQ(c.ConnectTo(server.Port()), 0) << "round " << i << ": " << c.LastErrorText();
        ASSERT_EQ(c.SendAll("q"), 0) << "round " << i;
        ASSERT_TRUE(c.PumpUntil([&] { return !c.SocketOpen(); })) << "round " << i;
        ASSERT_EQ(c.data, "answer") << "round " << i;
    }
    EXPECT_EQ(c.Count("Disconnected"), kRounds);
    EXPECT_EQ(server.Failure(), "");
}

}  // namespace
}  // namespace nettest
