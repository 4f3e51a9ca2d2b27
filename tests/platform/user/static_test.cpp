// "Static": the class as Windows names it, its text and font, and the click of SS_NOTIFY.
#include "controls_fixture.h"

namespace usertest {
namespace {

using StaticTest = ControlTest;

TEST_F(StaticTest, ClassTextAndFont) {
    HWND label = MakeControl("static", "Feed URL:", SS_LEFT | SS_NOPREFIX);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(ClassOf(label), "Static");  // looked up without regard to case
    EXPECT_EQ(Text(label), "Feed URL:");
    EXPECT_EQ(GetWindowTextLengthA(label), 9);
    EXPECT_EQ(GetWindowLongA(label, GWL_STYLE) & SS_NOPREFIX, SS_NOPREFIX);

    EXPECT_TRUE(SetWindowTextA(label, "Other"));
    EXPECT_EQ(Text(label), "Other");

    EXPECT_EQ(SendMessageA(label, WM_GETFONT, 0, 0), 0);
    HGDIOBJ font = GetStockObject(DEFAULT_GUI_FONT);
    SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    EXPECT_EQ(SendMessageA(label, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(font));
    EXPECT_TRUE(notes_.empty());
}

TEST_F(StaticTest, ClicksAreToldOnlyWithNotify) {
    HWND quiet = MakeControl("Static", "a", SS_LEFT, 1);
    HWND loud = MakeControl("Static", "b", SS_NOTIFY, 2);
    for (HWND h : {quiet, loud}) {
        SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        SendMessageA(h, WM_LBUTTONUP, 0, 0);
    }
    ASSERT_EQ(notes_.size(), 1u);
    EXPECT_EQ(notes_[0].from, loud);
    EXPECT_EQ(notes_[0].code, static_cast<UINT>(STN_CLICKED));
    EXPECT_EQ(notes_[0].id, 2u);
}

TEST_F(StaticTest, SystemClassesCannotBeUnregistered) {
    WNDCLASSA button{};
    ASSERT_TRUE(GetClassInfoA(nullptr, "Button", &button));
    EXPECT_NE(button.lpfnWndProc, nullptr);
    EXPECT_FALSE(UnregisterClassA("Edit", nullptr));
    EXPECT_NE(MakeControl("Edit", "", 0), nullptr);

    // A module may still have an "Edit" of its own, which its windows get instead.
    WNDCLASSA own{};
    own.lpfnWndProc = &DefWindowProcA;
    own.hInstance = reinterpret_cast<HINSTANCE>(0x5000);
    own.lpszClassName = "Edit";
    ASSERT_NE(RegisterClassA(&own), 0);
    WNDCLASSA info{};
    ASSERT_TRUE(GetClassInfoA(own.hInstance, "EDIT", &info));
    EXPECT_EQ(info.lpfnWndProc, &DefWindowProcA);
    ASSERT_TRUE(GetClassInfoA(nullptr, "EDIT", &info));
    EXPECT_NE(info.lpfnWndProc, &DefWindowProcA);
    EXPECT_TRUE(UnregisterClassA("Edit", own.hInstance));
}

}  // namespace
}  // namespace usertest
