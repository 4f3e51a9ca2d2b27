// Focus, enabling, style changes, dialog-style lookups, enumeration and the cursor.
#include "recorder.h"

namespace usertest {
namespace {

using InputTest = WindowTest;

TEST_F(InputTest, FocusMovesWithKillAndSetFocus) {
    HWND parent = Make(WS_VISIBLE);
    HWND a = Make(WS_CHILD | WS_VISIBLE, parent);
    HWND b = Make(WS_CHILD | WS_VISIBLE, parent);
    Clear();
    EXPECT_EQ(SetFocus(a), nullptr);
    EXPECT_EQ(GetFocus(), a);
    EXPECT_EQ(SetFocus(b), a);
    EXPECT_EQ(GetFocus(), b);
    EXPECT_EQ(SetFocus(b), b);  // again: nothing is sent
    auto seq = Sequence({WM_SETFOCUS, WM_KILLFOCUS});
    EXPECT_EQ(seq, (std::vector<std::pair<HWND, UINT>>{
                       {a, WM_SETFOCUS}, {a, WM_KILLFOCUS}, {b, WM_SETFOCUS}}));
    // wParam names the window at the other end.
    for (const Recorded& r : Log()) {
        if (r.hwnd == a && r.message == WM_KILLFOCUS) {
            EXPECT_EQ(r.wParam, reinterpret_cast<WPARAM>(b));
        }
        if (r.hwnd == b && r.message == WM_SETFOCUS) {
            EXPECT_EQ(r.wParam, reinterpret_cast<WPARAM>(a));
        }
    }

    // Hiding the focused window gives the focus to its parent; destroying it likewise.
    ShowWindow(b, SW_HIDE);
    EXPECT_EQ(GetFocus(), parent);
    SetFocus(a);
    DestroyWindow(a);
    EXPECT_EQ(GetFocus(), parent);
    DestroyWindow(parent);
    EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(InputTest, DisabledWindowsTakeNoFocus) {
    HWND parent = Make(WS_VISIBLE);
    HWND child = Make(WS_CHILD | WS_VISIBLE, parent);
    SetFocus(child);
    Clear();
    EXPECT_FALSE(EnableWindow(child, FALSE));  // it was enabled
    EXPECT_FALSE(IsWindowEnabled(child));
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(GetWindowLongA(child, GWL_STYLE) & WS_DISABLED, WS_DISABLED);
    EXPECT_EQ(Messages(child, {WM_KILLFOCUS, WM_ENABLE}),
              (std::vector<UINT>{WM_KILLFOCUS, WM_ENABLE}));
    EXPECT_EQ(SetFocus(child), nullptr);
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_TRUE(EnableWindow(child, FALSE));  // already disabled: nothing sent
    EXPECT_EQ(Messages(child, {WM_ENABLE}).size(), 1u);
    EXPECT_TRUE(EnableWindow(child, TRUE));
    EXPECT_TRUE(IsWindowEnabled(child));
    EXPECT_EQ(SetFocus(child), nullptr);
    EXPECT_EQ(GetFocus(), child);
}

TEST_F(InputTest, StyleChangesAreAnnouncedAndMayBeAltered) {
    HWND hwnd = Make(WS_CHILD, Make());
    STYLESTRUCT seenBefore{}, seenAfter{};
    SetHook([&](HWND h, UINT message, WPARAM wParam, LPARAM lParam, LRESULT&) {
        if (h != hwnd || wParam != static_cast<WPARAM>(GWL_STYLE)) return false;
        auto* s = reinterpret_cast<STYLESTRUCT*>(lParam);
        if (message == WM_STYLECHANGING) {
            seenBefore = *s;
            s->styleNew |= WS_TABSTOP;  // the window adds one of its own
        }
        if (message == WM_STYLECHANGED) seenAfter = *s;
        return false;
    });
    Clear();
    EXPECT_EQ(static_cast<DWORD>(SetWindowLongA(hwnd, GWL_STYLE, WS_CHILD | WS_BORDER)),
              static_cast<DWORD>(WS_CHILD));
    EXPECT_EQ(Messages(hwnd, {WM_STYLECHANGING, WM_STYLECHANGED}),
              (std::vector<UINT>{WM_STYLECHANGING, WM_STYLECHANGED}));
    EXPECT_EQ(seenBefore.styleOld, static_cast<DWORD>(WS_CHILD));
    EXPECT_EQ(seenBefore.styleNew, static_cast<DWORD>(WS_CHILD | WS_BORDER));
    EXPECT_EQ(seenAfter.styleNew, static_cast<DWORD>(WS_CHILD | WS_BORDER | WS_TABSTOP));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)),
              static_cast<DWORD>(WS_CHILD | WS_BORDER | WS_TABSTOP));

    // The extended style too; other indexes send nothing.
    Clear();
    SetWindowLongA(hwnd, GWL_EXSTYLE, WS_EX_CLIENTEDGE);
    SetWindowLongA(hwnd, GWL_USERDATA, 5);
    EXPECT_EQ(Messages(hwnd, {WM_STYLECHANGING, WM_STYLECHANGED}).size(), 2u);
    EXPECT_EQ(GetWindowLongA(hwnd, GWL_EXSTYLE), WS_EX_CLIENTEDGE);
}

BOOL CALLBACK Collect(HWND hwnd, LPARAM lParam) {
    auto* seen = reinterpret_cast<std::vector<HWND>*>(lParam);
    seen->push_back(hwnd);
    return seen->size() < 100 ? TRUE : FALSE;
}

BOOL CALLBACK StopAtSecond(HWND hwnd, LPARAM lParam) {
    auto* seen = reinterpret_cast<std::vector<HWND>*>(lParam);
    seen->push_back(hwnd);
    return seen->size() < 2 ? TRUE : FALSE;
}

TEST_F(InputTest, EnumChildWindowsIsDepthFirstInCreationOrder) {
    HWND root = Make();
    HWND a = Make(WS_CHILD, root);
    HWND a1 = Make(WS_CHILD, a);
    HWND a2 = Make(WS_CHILD, a);
    HWND b = Make(WS_CHILD, root);
    HWND b1 = Make(WS_CHILD, b);
    std::vector<HWND> seen;
    EXPECT_TRUE(EnumChildWindows(root, &Collect, reinterpret_cast<LPARAM>(&seen)));
    EXPECT_EQ(seen, (std::vector<HWND>{a, a1, a2, b, b1}));

    seen.clear();
    EXPECT_FALSE(EnumChildWindows(root, &StopAtSecond, reinterpret_cast<LPARAM>(&seen)));
    EXPECT_EQ(seen.size(), 2u);

    seen.clear();
    EXPECT_TRUE(EnumChildWindows(a1, &Collect, reinterpret_cast<LPARAM>(&seen)));
    EXPECT_TRUE(seen.empty());
}

TEST_F(InputTest, DialogIdsFindDirectChildren) {
    HWND root = Make();
    HWND ok = CreateWindowExA(0, kClass, "", WS_CHILD, 0, 0, 1, 1, root, reinterpret_cast<HMENU>(1),
                              nullptr, nullptr);
    HWND inner = CreateWindowExA(0, kClass, "", WS_CHILD, 0, 0, 1, 1, ok,
                                 reinterpret_cast<HMENU>(2), nullptr, nullptr);
    created_.push_back(ok);
    created_.push_back(inner);
    EXPECT_EQ(GetDlgCtrlID(ok), 1);
    EXPECT_EQ(GetDlgItem(root, 1), ok);
    EXPECT_EQ(GetDlgItem(root, 2), nullptr);  // a grandchild is not an item of the root
    EXPECT_EQ(GetDlgItem(ok, 2), inner);
    SetWindowLongA(inner, GWL_ID, 9);
    EXPECT_EQ(GetDlgCtrlID(inner), 9);
    EXPECT_EQ(GetDlgCtrlID(root), 0);  // a top-level window has none
}

TEST(CursorTest, SharedShapesAndTheCurrentOne) {
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
    ASSERT_NE(arrow, nullptr);
    ASSERT_NE(wait, nullptr);
    EXPECT_NE(arrow, wait);
    EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW), arrow);
    EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(1)), nullptr);

    HCURSOR before = SetCursor(arrow);
    EXPECT_EQ(SetCursor(wait), arrow);
    EXPECT_EQ(GetCursor(), wait);
    EXPECT_EQ(SetCursor(before), wait);
}

}  // namespace
}  // namespace usertest
