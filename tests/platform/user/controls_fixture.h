// A parent window for the system controls' tests: it records what its controls tell it
// (WM_COMMAND and WM_NOTIFY, with the notification's contents copied while they exist).
#pragma once

#include <string>
#include <vector>

#include "recorder.h"

namespace usertest {

// One notification as the parent saw it. For WM_COMMAND `code` is the high word of wParam and
// `id` the low word; for WM_NOTIFY they come from the NMHDR, and list view notifications fill
// the rest.
struct Note {
    UINT message;
    UINT code;
    UINT_PTR id;
    HWND from;
    int item = -1;
    UINT newState = 0;
    UINT oldState = 0;
    UINT changed = 0;
    POINT pt{0, 0};
};

class ControlTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        notes_.clear();
        parent_ = Make(WS_VISIBLE, nullptr, 0, 0, 400, 300);
        ASSERT_NE(parent_, nullptr);
        SetHook([this](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
            if (hwnd != parent_) return false;
            if (message == WM_COMMAND) {
                notes_.push_back(
                    Note{message, HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam)});
            } else if (message == WM_NOTIFY) {
                auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
                Note note{message, hdr->code, hdr->idFrom, hdr->hwndFrom};
                if (IsListViewNote(hdr->code)) {
                    auto* nm = reinterpret_cast<const NMLISTVIEW*>(lParam);
                    note.item = nm->iItem;
                    note.newState = nm->uNewState;
                    note.oldState = nm->uOldState;
                    note.changed = nm->uChanged;
                    note.pt = nm->ptAction;
                }
                notes_.push_back(note);
                result = answer_(hdr->code);
                return true;
            }
            return false;
        });
    }

    void TearDown() override {
        SetHook(nullptr);
        for (HWND control : controls_)
            if (IsWindow(control)) DestroyWindow(control);
        WindowTest::TearDown();
    }

    HWND MakeControl(const char* cls, const char* text, DWORD style, int id = 7, int x = 0,
                     int y = 0, int w = 200, int h = 100, DWORD exStyle = 0) {
        HWND hwnd =
            CreateWindowExA(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent_,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
        if (hwnd != nullptr) controls_.push_back(hwnd);
        return hwnd;
    }

    std::vector<UINT> Codes() const {
        std::vector<UINT> out;
        for (const Note& n : notes_) out.push_back(n.code);
        return out;
    }

    // What the parent answers to a WM_NOTIFY, by code; 0 unless a test says otherwise.
    std::function<LRESULT(UINT)> answer_ = [](UINT) { return LRESULT{0}; };
    std::vector<Note> notes_;
    HWND parent_ = nullptr;
    std::vector<HWND> controls_;

  private:
    static bool IsListViewNote(UINT code) {
        return code == LVN_ITEMCHANGING || code == LVN_ITEMCHANGED || code == LVN_INSERTITEM ||
               code == LVN_DELETEITEM || code == LVN_DELETEALLITEMS || code == NM_CLICK ||
               code == NM_DBLCLK || code == LVN_ITEMACTIVATE;
    }
};

inline std::string Text(HWND hwnd) {
    char buffer[512];
    GetWindowTextA(hwnd, buffer, sizeof buffer);
    return buffer;
}

inline std::string ClassOf(HWND hwnd) {
    char buffer[64];
    return GetClassNameA(hwnd, buffer, sizeof buffer) > 0 ? buffer : "";
}

}  // namespace usertest
