// Window geometry: positions, sizes, visibility, parents and the sibling order.
#include "recorder.h"

namespace usertest {
namespace {

using GeometryTest = WindowTest;

RECT Client(HWND hwnd) {
    RECT r{-1, -1, -1, -1};
    EXPECT_TRUE(GetClientRect(hwnd, &r));
    return r;
}

TEST_F(GeometryTest, SetWindowPosMovesSizesAndNotifies) {
    HWND hwnd = Make(0, nullptr, 5, 6, 100, 50);
    EXPECT_EQ(Client(hwnd), (RECT{0, 0, 100, 50}));
    Clear();

    struct Case {
        const char* what;
        int x, y, cx, cy;
        UINT flags;
        RECT window;  // afterwards, in screen coordinates
        std::vector<UINT> notices;
    };
    const std::vector<UINT> kNotices = {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_SIZE,
                                        WM_MOVE};
    const Case cases[] = {
        {"size only",
         0,
         0,
         300,
         200,
         SWP_NOMOVE | SWP_NOZORDER,
         {5, 6, 305, 206},
         {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_SIZE}},
        {"move only",
         10,
         20,
         0,
         0,
         SWP_NOSIZE | SWP_NOZORDER,
         {10, 20, 310, 220},
         {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE}},
        {"both",
         0,
         0,
         517,
         328,
         SWP_NOZORDER,
         {0, 0, 517, 328},
         {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE}},
        {"nothing changes",
         0,
         0,
         517,
         328,
         SWP_NOZORDER,
         {0, 0, 517, 328},
         {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}},
        {"negative size is empty",
         0,
         0,
         -5,
         -5,
         SWP_NOZORDER | SWP_NOMOVE,
         {0, 0, 0, 0},
         {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_SIZE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clear();
        ASSERT_TRUE(SetWindowPos(hwnd, nullptr, c.x, c.y, c.cx, c.cy, c.flags));
        RECT r;
        ASSERT_TRUE(GetWindowRect(hwnd, &r));
        EXPECT_EQ(r, c.window);
        EXPECT_EQ(Messages(hwnd, kNotices), c.notices);
    }
    // WM_SIZE carries the new client size.
    Clear();
    SetWindowPos(hwnd, nullptr, 0, 0, 640, 480, SWP_NOMOVE | SWP_NOZORDER);
    for (const Recorded& r : Log()) {
        if (r.message == WM_SIZE) {
            EXPECT_EQ(r.lParam, MAKELPARAM(640, 480));
        }
    }
    EXPECT_TRUE(MoveWindow(hwnd, 1, 2, 3, 4, TRUE));
    RECT r;
    ASSERT_TRUE(GetWindowRect(hwnd, &r));
    EXPECT_EQ(r, (RECT{1, 2, 4, 6}));
}

TEST_F(GeometryTest, TheProcedureMayChangeTheNewPosition) {
    HWND hwnd = Make();
    SetHook([](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT&) {
        if (message == WM_WINDOWPOSCHANGING) reinterpret_cast<WINDOWPOS*>(lParam)->cx = 77;
        return false;
    });
    SetWindowPos(hwnd, nullptr, 0, 0, 10, 10, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(Client(hwnd), (RECT{0, 0, 77, 10}));
}

TEST_F(GeometryTest, ChildFitsItsParentsClientArea) {
    // What a viewer does when it is embedded: become a child, then cover the parent at 0, 0.
    HWND rectangle = Make(WS_VISIBLE, nullptr, 40, 30, 517, 328);
    HWND viewer = Make(WS_CHILD);
    EXPECT_EQ(viewer, nullptr);  // a child needs its parent from the start
    viewer = Make(WS_POPUP);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(SetParent(viewer, rectangle), GetDesktopWindow());
    EXPECT_EQ(GetParent(viewer), rectangle);
    EXPECT_TRUE(IsChild(rectangle, viewer));

    for (RECT area : {RECT{0, 0, 517, 328}, RECT{0, 0, 800, 600}, RECT{0, 0, 0, 0}}) {
        SetWindowPos(rectangle, nullptr, 0, 0, area.right, area.bottom, SWP_NOMOVE | SWP_NOZORDER);
        RECT parentArea = Client(rectangle);
        ASSERT_TRUE(SetWindowPos(viewer, HWND_TOP, 0, 0, parentArea.right, parentArea.bottom,
                                 SWP_SHOWWINDOW));
        EXPECT_EQ(Client(viewer), area);
        RECT onScreen;
        GetWindowRect(viewer, &onScreen);
        EXPECT_EQ(onScreen.left, 40);  // the parent's position plus 0, 0
        EXPECT_EQ(onScreen.top, 30);
        EXPECT_TRUE(IsWindowVisible(viewer));
    }
}

TEST_F(GeometryTest, VisibilityFollowsTheParent) {
    HWND parent = Make();
    HWND child = Make(WS_CHILD | WS_VISIBLE, parent);
    EXPECT_FALSE(IsWindowVisible(child));  // the parent is hidden
    Clear();
    EXPECT_FALSE(ShowWindow(parent, SW_SHOW));  // was hidden
    EXPECT_EQ(Messages(parent, {WM_SHOWWINDOW}), (std::vector<UINT>{WM_SHOWWINDOW}));
    EXPECT_TRUE(IsWindowVisible(parent));
    EXPECT_TRUE(IsWindowVisible(child));
    EXPECT_TRUE(ShowWindow(parent, SW_SHOWNORMAL));  // was visible; nothing more is sent
    EXPECT_EQ(Messages(parent, {WM_SHOWWINDOW}).size(), 1u);
    EXPECT_TRUE(ShowWindow(child, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(child));
    EXPECT_TRUE(SetWindowPos(child, nullptr, 0, 0, 0, 0,
                             SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW));
    EXPECT_TRUE(IsWindowVisible(child));
    EXPECT_TRUE(SetWindowPos(child, nullptr, 0, 0, 0, 0,
                             SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_HIDEWINDOW));
    EXPECT_FALSE(IsWindowVisible(child));
}

TEST_F(GeometryTest, ParentsAndTheSiblingOrder) {
    HWND parent = Make();
    HWND a = Make(WS_CHILD, parent);
    HWND b = Make(WS_CHILD, parent);
    HWND c = Make(WS_CHILD, parent);
    // A new child goes below its siblings, so that they stay in the order they were made.
    EXPECT_EQ(GetWindow(parent, GW_CHILD), a);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
    EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), c);
    EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), nullptr);

    SetWindowPos(c, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(parent, GW_CHILD), c);
    SetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(c, GW_HWNDFIRST), a);
    EXPECT_EQ(GetWindow(a, GW_HWNDLAST), c);
    SetWindowPos(c, a, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);  // just below a
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), c);
    SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(GetWindow(parent, GW_CHILD), a);  // SWP_NOZORDER keeps the order

    // Moving a child to another parent; a window cannot go below itself.
    HWND other = Make();
    EXPECT_EQ(SetParent(b, other), parent);
    EXPECT_EQ(GetParent(b), other);
    EXPECT_EQ(GetWindow(other, GW_CHILD), b);
    EXPECT_FALSE(IsChild(parent, b));
    SetLastError(0);
    EXPECT_EQ(SetParent(other, b), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(SetParent(other, other), nullptr);
    EXPECT_EQ(SetParent(b, nullptr), other);  // back to the top level
    EXPECT_EQ(GetParent(b), nullptr);

    RECT desktop;
    EXPECT_TRUE(GetClientRect(GetDesktopWindow(), &desktop));
    EXPECT_GT(desktop.right, 0);
}

TEST_F(GeometryTest, InvalidWindows) {
    HWND gone = Make();
    DestroyWindow(gone);
    RECT r;
    SetLastError(0);
    EXPECT_FALSE(GetClientRect(gone, &r));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(SetWindowPos(gone, nullptr, 0, 0, 1, 1, 0));
    EXPECT_FALSE(ShowWindow(gone, SW_SHOW));
    EXPECT_FALSE(IsWindowVisible(gone));
    EXPECT_EQ(GetParent(gone), nullptr);
    EXPECT_EQ(SetParent(gone, nullptr), nullptr);
}

}  // namespace
}  // namespace usertest

namespace usertest {
namespace {

using BorderTest = WindowTest;

TEST_F(BorderTest, TheBorderComesOffTheClientArea) {
    struct Case {
        const char* what;
        DWORD style;
        DWORD exStyle;
        int inset;
    };
    const Case cases[] = {
        {"no border", 0, 0, 0},
        {"WS_BORDER", WS_BORDER, 0, 1},
        {"WS_EX_STATICEDGE", 0, WS_EX_STATICEDGE, 1},
        {"WS_EX_CLIENTEDGE", 0, WS_EX_CLIENTEDGE, 2},
        {"both", WS_BORDER, WS_EX_CLIENTEDGE, 3},
    };
    HWND parent = Make(0, nullptr, 100, 50, 400, 300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clear();
        HWND hwnd = CreateWindowExA(c.exStyle, kClass, "", WS_CHILD | c.style, 10, 20, 120, 80,
                                    parent, nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
        created_.push_back(hwnd);
        RECT client;
        ASSERT_TRUE(GetClientRect(hwnd, &client));
        EXPECT_EQ(client, (RECT{0, 0, 120 - 2 * c.inset, 80 - 2 * c.inset}));
        RECT window;
        ASSERT_TRUE(GetWindowRect(hwnd, &window));
        EXPECT_EQ(window, (RECT{110, 70, 230, 150}));

        // The client origin is inside the border, on the screen and for a child's position.
        POINT pt{0, 0};
        ASSERT_TRUE(ClientToScreen(hwnd, &pt));
        EXPECT_EQ(pt.x, 110 + c.inset);
        EXPECT_EQ(pt.y, 70 + c.inset);
        ASSERT_TRUE(ScreenToClient(hwnd, &pt));
        EXPECT_EQ(pt.x, 0);
        EXPECT_EQ(pt.y, 0);
        HWND child =
            CreateWindowExA(0, kClass, "", WS_CHILD, 5, 6, 10, 10, hwnd, nullptr, nullptr, nullptr);
        created_.push_back(child);
        ASSERT_TRUE(GetWindowRect(child, &window));
        EXPECT_EQ(window.left, 110 + c.inset + 5);
        EXPECT_EQ(window.top, 70 + c.inset + 6);

        // WM_SIZE tells the client size, at creation and after a change.
        Clear();
        MoveWindow(hwnd, 10, 20, 60, 40, FALSE);
        bool sized = false;
        for (const Recorded& r : Log())
            if (r.hwnd == hwnd && r.message == WM_SIZE) {
                sized = true;
                EXPECT_EQ(LOWORD(r.lParam), 60 - 2 * c.inset);
                EXPECT_EQ(HIWORD(r.lParam), 40 - 2 * c.inset);
            }
        EXPECT_TRUE(sized);
    }
}

TEST_F(BorderTest, MapWindowPointsBetweenClientAreas) {
    HWND parent = Make(0, nullptr, 100, 50, 400, 300);
    HWND a = CreateWindowExA(WS_EX_CLIENTEDGE, kClass, "", WS_CHILD, 10, 10, 100, 100, parent,
                             nullptr, nullptr, nullptr);
    HWND b = CreateWindowExA(0, kClass, "", WS_CHILD | WS_BORDER, 200, 30, 100, 100, parent,
                             nullptr, nullptr, nullptr);
    created_.push_back(a);
    created_.push_back(b);
    // a's client origin is at (112, 62) on the screen, b's at (301, 81).
    POINT pts[2] = {{0, 0}, {5, 7}};
    int shift = MapWindowPoints(a, b, pts, 2);
    EXPECT_EQ(static_cast<SHORT>(LOWORD(shift)), 112 - 301);
    EXPECT_EQ(static_cast<SHORT>(HIWORD(shift)), 62 - 81);
    EXPECT_EQ(pts[0].x, 112 - 301);
    EXPECT_EQ(pts[1].y, 7 + 62 - 81);

    POINT onScreen{0, 0};
    MapWindowPoints(a, nullptr, &onScreen, 1);
    EXPECT_EQ(onScreen.x, 112);
    EXPECT_EQ(onScreen.y, 62);
    POINT back = onScreen;
    MapWindowPoints(GetDesktopWindow(), a, &back, 1);
    EXPECT_EQ(back.x, 0);
    EXPECT_EQ(back.y, 0);

    HWND gone = Make();
    DestroyWindow(gone);
    POINT p{1, 1};
    EXPECT_EQ(MapWindowPoints(gone, a, &p, 1), 0);
    EXPECT_EQ(p.x, 1);
    EXPECT_FALSE(ClientToScreen(gone, &p));
}

}  // namespace
}  // namespace usertest
