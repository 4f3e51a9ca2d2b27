// A window class whose procedure records every message, for the user part's tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <ostream>
#include <vector>

#include "platform/win32.h"

// RECT lives in the global namespace; so must its comparison for the checks to find it.
inline bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline std::ostream& operator<<(std::ostream& out, const RECT& r) {
    return out << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}

namespace usertest {

struct Recorded {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class WindowTest : public ::testing::Test {
  protected:
    static constexpr const char* kClass = "QuorvUserTestWindow";
    static constexpr int kExtraBytes = 16;

    // Lets a test answer a message itself: return true and set the result.
    using Hook = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)>;

    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        Hook hook;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            log_.push_back(Recorded{hwnd, message, wParam, lParam});
            hook = hook_;
        }
        LRESULT result = 0;
        if (hook && hook(hwnd, message, wParam, lParam, result)) return result;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }

    void SetUp() override {
        WNDCLASSA wc{};
        wc.lpfnWndProc = &Proc;
        wc.cbWndExtra = kExtraBytes;
        wc.hInstance = nullptr;
        wc.lpszClassName = kClass;
        ASSERT_NE(RegisterClassA(&wc), 0);
        Clear();
        SetHook(nullptr);
    }

    void TearDown() override {
        SetHook(nullptr);
        for (auto it = created_.rbegin(); it != created_.rend(); ++it)
            if (IsWindow(*it)) DestroyWindow(*it);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        EXPECT_TRUE(UnregisterClassA(kClass, nullptr));
    }

    HWND Make(DWORD style = 0, HWND parent = nullptr, int x = 0, int y = 0, int w = 100, int h = 50,
              const char* title = "") {
        HWND hwnd =
            CreateWindowExA(0, kClass, title, style, x, y, w, h, parent, nullptr, nullptr, nullptr);
        if (hwnd != nullptr) created_.push_back(hwnd);
        return hwnd;
    }

    static void SetHook(Hook hook) {
        std::lock_guard<std::mutex> lock(mutex_);
        hook_ = std::move(hook);
    }

    static void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        log_.clear();
    }

    static std::vector<Recorded> Log() {
        std::lock_guard<std::mutex> lock(mutex_);
        return log_;
    }

    // The messages a window received, in order, keeping only those in `wanted` when it is given.
    static std::vector<UINT> Messages(HWND hwnd, std::vector<UINT> wanted = {}) {
        std::vector<UINT> out;
        for (const Recorded& r : Log()) {
            if (hwnd != nullptr && r.hwnd != hwnd) continue;
            if (!wanted.empty() &&
                std::find(wanted.begin(), wanted.end(), r.message) == wanted.end())
                continue;
            out.push_back(r.message);
        }
        return out;
    }

    // (window, message) pairs for the given messages, across all windows.
    static std::vector<std::pair<HWND, UINT>> Sequence(std::vector<UINT> wanted) {
        std::vector<std::pair<HWND, UINT>> out;
        for (const Recorded& r : Log())
            if (std::find(wanted.begin(), wanted.end(), r.message) != wanted.end())
                out.emplace_back(r.hwnd, r.message);
        return out;
    }

    std::vector<HWND> created_;

  private:
    static inline std::mutex mutex_;
    static inline std::vector<Recorded> log_;
    static inline Hook hook_;
};

}  // namespace usertest
