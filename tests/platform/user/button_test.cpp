// "Button" as a push button: BM_CLICK and a mouse click are BN_CLICKED to the parent.
#include "controls_fixture.h"

namespace usertest {
namespace {

using ButtonTest = ControlTest;

TEST_F(ButtonTest, ClickTellsTheParent) {
    HWND button = MakeControl("BUTTON", "Refresh", BS_PUSHBUTTON, 42, 10, 10, 75, 23);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(ClassOf(button), "Button");
    EXPECT_EQ(Text(button), "Refresh");

    SendMessageA(button, BM_CLICK, 0, 0);
    ASSERT_EQ(notes_.size(), 1u);
    EXPECT_EQ(notes_[0].message, static_cast<UINT>(WM_COMMAND));
    EXPECT_EQ(notes_[0].code, static_cast<UINT>(BN_CLICKED));
    EXPECT_EQ(notes_[0].id, 42u);
    EXPECT_EQ(notes_[0].from, button);
    EXPECT_EQ(GetFocus(), button);  // a click takes the focus, as a real one would
}

TEST_F(ButtonTest, MouseClicksCountOnlyWhenLetGoOverTheButton) {
    HWND button = MakeControl("Button", "OK", BS_PUSHBUTTON, 1, 0, 0, 75, 23);
    struct Case {
        const char* what;
        bool press;
        int upX, upY;
        size_t clicks;
    };
    const Case cases[] = {
        {"inside", true, 10, 10, 1},
        {"let go outside", true, 80, 10, 0},
        {"let go below", true, 10, 23, 0},
        {"no press first", false, 10, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        notes_.clear();
        if (c.press) {
            SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
            EXPECT_EQ(SendMessageA(button, BM_GETSTATE, 0, 0) & BST_PUSHED, BST_PUSHED);
        }
        SendMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(c.upX, c.upY));
        EXPECT_EQ(notes_.size(), c.clicks);
        EXPECT_EQ(SendMessageA(button, BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
    }
}

TEST_F(ButtonTest, FontAndBorderedClientArea) {
    HWND button = MakeControl("Button", "OK", BS_PUSHBUTTON, 1, 0, 0, 75, 23);
    HFONT font =
        CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
    SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    EXPECT_EQ(SendMessageA(button, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(font));
    RECT r;
    GetClientRect(button, &r);
    EXPECT_EQ(r.right, 75);
    DestroyWindow(button);
    DeleteObject(font);
}

}  // namespace
}  // namespace usertest
