// The thread's message queue: posting, sending, peeking, quitting and waiting.
#include <atomic>
#include <chrono>
#include <thread>

#include "recorder.h"

namespace usertest {
namespace {

using QueueTest = WindowTest;

std::vector<UINT> Drain(HWND filter = nullptr, UINT low = 0, UINT high = 0) {
    std::vector<UINT> out;
    MSG msg;
    for (int guard = 0; guard < 1000 && PeekMessageA(&msg, filter, low, high, PM_REMOVE); ++guard)
        out.push_back(msg.message);
    return out;
}

TEST_F(QueueTest, PostedMessagesArriveInOrderAndSentOnesAtOnce) {
    HWND hwnd = Make();
    Clear();
    ASSERT_TRUE(PostMessageA(hwnd, WM_USER + 1, 11, 111));
    ASSERT_TRUE(PostMessageA(hwnd, WM_USER + 2, 22, 222));
    SetHook([](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
        if (message != WM_USER + 3) return false;
        result = static_cast<LRESULT>(wParam) * 2;
        return true;
    });
    // SendMessage runs the procedure now, ahead of what was posted, and returns its answer.
    EXPECT_EQ(SendMessageA(hwnd, WM_USER + 3, 21, 0), 42);
    EXPECT_EQ(Messages(hwnd), (std::vector<UINT>{WM_USER + 3}));

    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, hwnd);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 1));
    EXPECT_EQ(msg.wParam, 11u);
    EXPECT_EQ(msg.lParam, 111);
    EXPECT_EQ(TranslateMessage(&msg), FALSE);
    DispatchMessageA(&msg);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 2));
    DispatchMessageA(&msg);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(Messages(hwnd), (std::vector<UINT>{WM_USER + 3, WM_USER + 1, WM_USER + 2}));
}

TEST_F(QueueTest, PeekWithoutRemovingAndFilters) {
    HWND parent = Make();
    HWND child = Make(WS_CHILD, parent);
    HWND other = Make();
    PostMessageA(other, WM_USER + 1, 0, 0);
    PostMessageA(child, WM_USER + 2, 0, 0);
    PostMessageA(nullptr, WM_USER + 3, 0, 0);  // a message for the thread itself
    PostMessageA(parent, WM_APP + 4, 0, 0);

    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 1));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 1));  // still there

    // A window filter takes the window's children along; (HWND)-1 takes thread messages only.
    EXPECT_EQ(Drain(parent, WM_USER, WM_USER + 100), (std::vector<UINT>{WM_USER + 2}));
    EXPECT_EQ(Drain(reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1))),
              (std::vector<UINT>{WM_USER + 3}));
    EXPECT_EQ(Drain(nullptr, WM_APP, WM_APP + 10), (std::vector<UINT>{WM_APP + 4}));
    EXPECT_EQ(Drain(), (std::vector<UINT>{WM_USER + 1}));

    // Dispatching a thread message reaches no procedure.
    PostMessageA(nullptr, WM_USER + 9, 0, 0);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(DispatchMessageA(&msg), 0);
}

TEST_F(QueueTest, PostingToSomethingThatIsNotAWindowFails) {
    SetLastError(0);
    EXPECT_FALSE(
        PostMessageA(reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7ffffff0)), WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(~static_cast<uintptr_t>(0))));
}

TEST_F(QueueTest, QuitComesAfterPostedMessagesAndOnlyOnce) {
    HWND hwnd = Make();
    PostQuitMessage(3);
    PostMessageA(hwnd, WM_USER + 1, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 1));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(static_cast<int>(msg.wParam), 3);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));

    // Put back, it is seen again: a wait loop can hand it on to the loop above it.
    PostQuitMessage(static_cast<int>(msg.wParam));
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
    PostMessageA(hwnd, WM_USER + 2, 0, 0);
    EXPECT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 2));
    EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(static_cast<int>(msg.wParam), 3);
}

TEST_F(QueueTest, WaitReturnsForInputOrAfterTheTimeout) {
    HWND hwnd = Make();
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT),
              static_cast<DWORD>(WAIT_TIMEOUT));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 30, QS_ALLINPUT),
              static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));

    PostMessageA(hwnd, WM_USER, 0, 0);
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 5000, QS_ALLINPUT), WAIT_OBJECT_0);
    EXPECT_EQ(Drain(), (std::vector<UINT>{WM_USER}));

    // Kernel objects are not waited for.
    HANDLE handle = nullptr;
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &handle, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
}

TEST_F(QueueTest, PostFromAnotherThreadWakesTheWait) {
    HWND hwnd = Make();
    std::atomic<bool> waiting{false};
    std::thread poster([&] {
        while (!waiting) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(PostMessageA(hwnd, WM_USER + 7, 1, 2));
    });
    waiting = true;
    // The other thread's post ends the wait long before its 20-second limit.
    DWORD result = MsgWaitForMultipleObjects(0, nullptr, FALSE, 20000, QS_ALLINPUT);
    poster.join();
    EXPECT_EQ(result, WAIT_OBJECT_0);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 7));
    EXPECT_EQ(msg.hwnd, hwnd);
}

TEST_F(QueueTest, ManyThreadsPostingLoseNothing) {
    HWND hwnd = Make();
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([=] {
            for (int i = 0; i < kEach; ++i) PostMessageA(hwnd, WM_USER, t, i);
        });
    std::vector<int> next(kThreads, 0);
    int received = 0;
    MSG msg;
    for (int rounds = 0; received < kThreads * kEach && rounds < 100000; ++rounds) {
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
            continue;
        }
        // Each thread's messages keep their order.
        EXPECT_EQ(msg.lParam, next[msg.wParam]++);
        ++received;
    }
    for (auto& p : posters) p.join();
    EXPECT_EQ(received, kThreads * kEach);
}

TEST_F(QueueTest, SendFromAnotherThreadRunsOnTheWindowsThread) {
    HWND hwnd = Make();
    const auto mainThread = std::this_thread::get_id();
    std::atomic<bool> ranOnMain{false};
    SetHook([&](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
        if (message != WM_USER + 8) return false;
        ranOnMain = std::this_thread::get_id() == mainThread;
        result = static_cast<LRESULT>(wParam) + 1;
        return true;
    });
    std::atomic<LRESULT> answer{0};
    std::atomic<bool> done{false};
    std::thread sender([&] {
        answer = SendMessageA(hwnd, WM_USER + 8, 41, 0);
        done = true;
    });
    // The window's thread answers while it pumps.
    MSG msg;
    for (int rounds = 0; !done && rounds < 500; ++rounds) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    sender.join();
    EXPECT_EQ(answer.load(), 42);
    EXPECT_TRUE(ranOnMain);
}

TEST_F(QueueTest, GetMessageWaitsForAMatchingArrival) {
    HWND first = Make();
    HWND second = Make();
    PostMessageA(first, WM_USER + 1, 0, 0);
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        PostMessageA(second, WM_USER + 2, 0, 0);
    });
    // The message for the first window does not match and must not make this spin or return.
    MSG msg;
    EXPECT_TRUE(GetMessageA(&msg, second, 0, 0));
    poster.join();
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 2));
    EXPECT_EQ(Drain(), (std::vector<UINT>{WM_USER + 1}));
}

}  // namespace
}  // namespace usertest
