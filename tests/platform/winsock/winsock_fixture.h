// Start-up, loopback sockets and a notification window for the Winsock tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace wstest {

inline constexpr UINT kSocketMessage = WM_USER + 0x65;

struct Notice {
    SOCKET socket;
    WORD event;
    WORD error;
};

class WinsockTest : public ::testing::Test {
  protected:
    static constexpr const char* kClass = "QuorvWinsockTestWindow";

    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == kSocketMessage) {
            notices_.push_back(Notice{static_cast<SOCKET>(wParam), WSAGETSELECTEVENT(lParam),
                                      WSAGETSELECTERROR(lParam)});
            if (onNotice_) onNotice_(notices_.back());
            return 0;
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }

    void SetUp() override {
        WSADATA data{};
        ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
        WNDCLASSA wc{};
        wc.lpfnWndProc = &Proc;
        wc.lpszClassName = kClass;
        ASSERT_NE(RegisterClassA(&wc), 0);
        window_ = CreateWindowExA(0, kClass, "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        notices_.clear();
        onNotice_ = nullptr;
    }

    void TearDown() override {
        onNotice_ = nullptr;
        for (SOCKET s : sockets_) closesocket(s);
        DestroyWindow(window_);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        UnregisterClassA(kClass, nullptr);
        EXPECT_EQ(WSACleanup(), 0);
    }

    SOCKET Track(SOCKET s) {
        if (s != INVALID_SOCKET) sockets_.push_back(s);
        return s;
    }

    void Forget(SOCKET s) { std::erase(sockets_, s); }

    SOCKET NewSocket() { return Track(socket(AF_INET, SOCK_STREAM, 0)); }

    static sockaddr_in Loopback(u_short port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = static_cast<ULONG>(htonl(INADDR_LOOPBACK));
        return a;
    }

    static u_short PortOf(SOCKET s) {
        sockaddr_in a{};
        int length = sizeof a;
        EXPECT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&a), &length), 0);
        return ntohs(a.sin_port);
    }

    // A listening socket on a free loopback port.
    SOCKET Listener(u_short* port) {
        SOCKET s = NewSocket();
        sockaddr_in a = Loopback(0);
        EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(listen(s, 5), 0);
        *port = PortOf(s);
        return s;
    }

    // A loopback port that nothing listens on.
    u_short ClosedPort() {
        SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = Loopback(0);
        EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        u_short port = PortOf(s);
        closesocket(s);
        return port;
    }

    // Pumps the thread's messages the way the socket layer does until `done` or the limit.
    bool PumpUntil(const std::function<bool()>& done, int limitMs = 5000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        MSG msg;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
                continue;
            }
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        return true;
    }

    // Pumps for a while, to show that nothing more arrives.
    void PumpFor(int ms) {
        PumpUntil([] { return false; }, ms);
    }

    static int Count(SOCKET s, WORD event) {
        int n = 0;
        for (const Notice& notice : notices_) n += notice.socket == s && notice.event == event;
        return n;
    }

    static const Notice* Find(SOCKET s, WORD event) {
        for (const Notice& notice : notices_)
            if (notice.socket == s && notice.event == event) return &notice;
        return nullptr;
    }

    bool WaitFor(SOCKET s, WORD event, int count = 1) {
        return PumpUntil([=] { return Count(s, event) >= count; });
    }

    static std::vector<WORD> Events(SOCKET s) {
        std::vector<WORD> out;
        for (const Notice& notice : notices_)
            if (notice.socket == s) out.push_back(notice.event);
        return out;
    }

    HWND window_ = nullptr;
    std::vector<SOCKET> sockets_;
    static inline std::vector<Notice> notices_;
    static inline std::function<void(const Notice&)> onNotice_;
};

}  // namespace wstest
