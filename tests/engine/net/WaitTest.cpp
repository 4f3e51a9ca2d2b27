// The blocking wait: quit and close messages, interruption, the window check, and the deadline
// with and without AbsoluteTimeout.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "ScriptedServer.h"
#include "TestConnection.h"

namespace nettest {
namespace {

using namespace scripted;

using Clock = std::chrono::steady_clock;

// Takes every message left on the thread's queue, so that one test cannot leak into the next.
void DrainQueue() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

TEST(Wait, QuitMessageStopsAndIsPutBack) {
    DrainQueue();
    TestConnection c;
    PostQuitMessage(7);
    EXPECT_FALSE(c.Wait(0));
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 7u);
    DrainQueue();
}

TEST(Wait, QuitDuringConnectAndWaitGives301AndReachesTheHostLoop) {
    DrainQueue();
    ScriptedServer server({{Hold()}});
    TestConnection c;
    c.GetFirewall().SetFirewallType(engine::Firewall::fwSOCKS5);
    ASSERT_EQ(c.GetFirewall().SetFirewallHost("127.0.0.1"), 0);
    c.GetFirewall().SetFirewallPort(server.Port());
    c.SetRemoteHost("127.0.0.1");
    c.SetRemotePort(80);
    c.onEvent = [](const std::string& event) {
        if (event.rfind("Status Firewall connection complete.", 0) == 0) PostQuitMessage(3);
    };
    EXPECT_EQ(c.ConnectAndWait(), engine::kWaitStopped);
    EXPECT_FALSE(c.SocketOpen());
    MSG msg;
    bool sawQuit = false;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) sawQuit |= msg.message == WM_QUIT;
    EXPECT_TRUE(sawQuit);
}

TEST(Wait, InterruptionStopsTheNextWait) {
    TestConnection c;
    c.RequestInterruption();
    EXPECT_FALSE(c.Wait(0));
    EXPECT_TRUE(c.Interrupted());
    EXPECT_EQ(c.LastErrorText(), "Interrupted.");
    // The request is used up.
    EXPECT_TRUE(c.Wait(0));
}

TEST(Wait, InterruptionFromAnEventHandlerEndsConnectAndWait) {
    ScriptedServer server({{Hold()}});
    TestConnection c;
    c.GetFirewall().SetFirewallType(engine::Firewall::fwTunnel);
    ASSERT_EQ(c.GetFirewall().SetFirewallHost("127.0.0.1"), 0);
    c.GetFirewall().SetFirewallPort(server.Port());
    c.SetRemoteHost("feeds.example");
    c.SetRemotePort(80);
    c.onEvent = [&](const std::string& event) {
        if (event.rfind("Status Firewall connection complete.", 0) == 0) c.RequestInterruption();
    };
    EXPECT_EQ(c.ConnectAndWait(), engine::kWaitStopped);
    EXPECT_TRUE(c.Interrupted());
    EXPECT_EQ(c.LastErrorText(), "Interrupted.");
    EXPECT_FALSE(c.SocketOpen());
}

LRESULT CALLBACK KeepOpenProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) return 0;
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeTestWindow() {
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = &KeepOpenProcedure;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "quorv_net_test_window";
        registered = RegisterClassA(&wc) != 0;
    }
    return CreateWindowExA(0, "quorv_net_test_window", "", 0, 0, 0, 0, 0, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

TEST(Wait, CloseMessageStops) {
    DrainQueue();
    TestConnection c;
    HWND other = MakeTestWindow();
    ASSERT_NE(other, nullptr);
    PostMessageA(other, WM_CLOSE, 0, 0);
    EXPECT_FALSE(c.Wait(0));
    EXPECT_TRUE(IsWindow(other));
    EXPECT_TRUE(c.Wait(0));
    DestroyWindow(other);
}

TEST(Wait, GoneWindowStops) {
    TestConnection c;
    HWND other = MakeTestWindow();
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(c.Wait(0, other));
    DestroyWindow(other);
    EXPECT_FALSE(c.Wait(0, other));
}

// What a request leaves queued is dispatched, up to the number of steps asked for, whatever
// the queue then holds; an interruption stops it with the rest still queued.
TEST(Wait, DispatchQueuedTakesWhatIsQueuedUpToItsSteps) {
    const auto queued = [] {
        int count = 0;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ++count;
        return count;
    };
    struct Case {
        const char* what;
        int posted, most;
        bool interrupt;
        bool result;
        int left;
    } const cases[] = {
        {"all of them", 5, 100, false, true, 0},
        {"no more than asked", 5, 3, false, true, 2},
        {"an empty queue", 0, 100, false, true, 0},
        {"interrupted", 5, 100, true, false, 5},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        DrainQueue();
        TestConnection c;
        HWND other = MakeTestWindow();
        ASSERT_NE(other, nullptr);
        for (int i = 0; i < test.posted; ++i) PostMessageA(other, WM_USER + 1, 0, 0);
        if (test.interrupt) c.RequestInterruption();
        EXPECT_EQ(c.DispatchQueued(test.most), test.result);
        EXPECT_EQ(queued(), test.left);
        DestroyWindow(other);
    }
}

// An object whose window was put off makes it for its first wait: without it the pump would
// stop at once, as it does when the window is gone.
TEST(Wait, AWindowPutOffIsMadeByTheFirstWait) {
    DrainQueue();
    struct Deferred : engine::SocketConnection {
        Deferred() { StartWithoutWindow(true); }
    } d;
    EXPECT_TRUE(d.Wait(0));
    EXPECT_TRUE(IsWindow(d.Window()));
}

TEST(Wait, SleepsUntilInputArrives) {
    DrainQueue();
    TestConnection c;
    c.SetTimeout(0);
    // With nothing to do, one step sleeps about as long as asked.
    auto start = Clock::now();
    EXPECT_TRUE(c.Wait(30));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(25));
}

TEST(Deadline, TimeoutInSecondsAndTheDeadline) {
    TestConnection c;
    c.SetTimeout(60);
    EXPECT_EQ(c.Timeout(), 60);
    EXPECT_EQ(c.TimeoutMilliseconds(), 60000);
    c.StartDeadline();
    EXPECT_NE(c.Deadline(), 0u);
    c.SetTimeout(5);  // setting it cancels the running deadline
    EXPECT_EQ(c.Deadline(), 0u);
    c.SetTimeout(0);
    c.StartDeadline();
    EXPECT_EQ(c.Deadline(), 0u);
    EXPECT_TRUE(c.Wait(0));
}

TEST(Deadline, PassedDeadlineStopsWithTimeout) {
    TestConnection c;
    c.SetTimeoutMilliseconds(60);
    c.StartDeadline();
    const auto start = Clock::now();
    while (c.Wait(10)) {
        ASSERT_LT(Clock::now() - start, std::chrono::seconds(3));
    }
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(50));
    EXPECT_EQ(c.LastErrorText(), "Timeout.");
    EXPECT_FALSE(c.Interrupted());
}

class AbsoluteTimeout : public ::testing::TestWithParam<bool> {};

// A server that keeps sending a byte every 30 ms for about 0.6 s, then closes; the deadline is
// 250 ms.
TEST_P(AbsoluteTimeout, DecidesWhetherReceivingRestartsTheDeadline) {
    const bool absolute = GetParam();
    std::vector<Step> script;
    constexpr std::size_t kBytes = 20;
    for (std::size_t i = 0; i < kBytes; ++i) {
        script.push_back(Send("x"));
        script.push_back(Pause(30));
    }
    script.push_back(Close());
    ScriptedServer server({script});
    TestConnection c;
    c.SetEndOfLineMarker("");
    c.SetAbsoluteTimeout(absolute);
    ASSERT_EQ(c.ConnectTo(server.Port()), 0);
    c.SetTimeoutMilliseconds(250);
    c.StartDeadline();
    const auto start = Clock::now();
    bool stopped = false;
    while (c.SocketOpen()) {
        if (!c.Wait(10)) {
            stopped = true;
            break;
        }
        ASSERT_LT(Clock::now() - start, std::chrono::seconds(4));
    }
    if (absolute) {
        EXPECT_TRUE(stopped);
        EXPECT_EQ(c.LastErrorText(), "Timeout.");
        EXPECT_LT(c.data.size(), kBytes);
    } else {
        EXPECT_FALSE(stopped) << c.LastErrorText();
        EXPECT_EQ(c.data, std::string(kBytes, 'x'));
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, AbsoluteTimeout, ::testing::Bool(),
                         [](const auto& tc) { return tc.param ? "Absolute" : "Relative"; });

}  // namespace
}  // namespace nettest
