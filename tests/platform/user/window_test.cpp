// Window classes, creating and destroying windows, window data and text.
#include <cstdint>
#include <cstring>
#include <thread>

#include "recorder.h"

namespace usertest {
namespace {

LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

WNDCLASSA PlainClass(const char* name, UINT style = 0, HINSTANCE instance = nullptr) {
    WNDCLASSA wc{};
    wc.style = style;
    wc.lpfnWndProc = &PlainProc;
    wc.hInstance = instance;
    wc.lpszClassName = name;
    return wc;
}

HINSTANCE Instance(uintptr_t value) {
    return reinterpret_cast<HINSTANCE>(value);
}

TEST(WindowClassTest, RegisterFindAndUnregister) {
    WNDCLASSA wc = PlainClass("QuorvClassA", CS_HREDRAW | CS_VREDRAW);
    wc.cbWndExtra = 12;
    ATOM atom = RegisterClassA(&wc);
    ASSERT_NE(atom, 0);

    // A second class of the same name and module is refused; names ignore case.
    WNDCLASSA again = PlainClass("QUORVCLASSA");
    SetLastError(0);
    EXPECT_EQ(RegisterClassA(&again), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));

    WNDCLASSA info{};
    ASSERT_TRUE(GetClassInfoA(nullptr, "quorvclassa", &info));
    EXPECT_EQ(info.style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW));
    EXPECT_EQ(info.cbWndExtra, 12);
    EXPECT_EQ(info.lpfnWndProc, &PlainProc);

    // By name and by atom alike.
    HWND byName =
        CreateWindowExA(0, "quorvCLASSa", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    HWND byAtom = CreateWindowExA(0, MAKEINTATOM(atom), "", 0, 0, 0, 0, 0, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(byName, nullptr);
    ASSERT_NE(byAtom, nullptr);
    char name[64];
    EXPECT_EQ(GetClassNameA(byAtom, name, sizeof name), 11);
    EXPECT_STREQ(name, "QuorvClassA");

    // A class with windows cannot go.
    SetLastError(0);
    EXPECT_FALSE(UnregisterClassA("QuorvClassA", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
    EXPECT_TRUE(DestroyWindow(byName));
    EXPECT_TRUE(DestroyWindow(byAtom));
    EXPECT_TRUE(UnregisterClassA("QuorvClassA", nullptr));

    SetLastError(0);
    EXPECT_EQ(
        CreateWindowExA(0, "QuorvClassA", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
    EXPECT_FALSE(UnregisterClassA("QuorvClassA", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
}

TEST(WindowClassTest, GlobalAndModuleClasses) {
    // A global class serves every module; a module's own class of the same name comes first.
    WNDCLASSA global = PlainClass("QuorvShared", CS_GLOBALCLASS, Instance(0x1000));
    WNDCLASSA local = PlainClass("QuorvShared", 0, Instance(0x2000));
    local.cbWndExtra = 8;
    ASSERT_NE(RegisterClassA(&global), 0);
    ASSERT_NE(RegisterClassA(&local), 0);
    WNDCLASSA otherGlobal = PlainClass("QuorvShared", CS_GLOBALCLASS, Instance(0x3000));
    EXPECT_EQ(RegisterClassA(&otherGlobal), 0);

    WNDCLASSA info{};
    ASSERT_TRUE(GetClassInfoA(Instance(0x2000), "QuorvShared", &info));
    EXPECT_EQ(info.cbWndExtra, 8);
    ASSERT_TRUE(GetClassInfoA(Instance(0x9000), "QuorvShared", &info));
    EXPECT_EQ(info.cbWndExtra, 0);
    EXPECT_EQ(info.style, static_cast<UINT>(CS_GLOBALCLASS));

    // Unregistering wants the module that registered the class.
    EXPECT_FALSE(UnregisterClassA("QuorvShared", Instance(0x9000)));
    EXPECT_TRUE(UnregisterClassA("QuorvShared", Instance(0x2000)));
    EXPECT_TRUE(UnregisterClassA("QuorvShared", Instance(0x1000)));
}

TEST(WindowClassTest, RejectsBadClasses) {
    WNDCLASSA noName = PlainClass(nullptr);
    EXPECT_EQ(RegisterClassA(&noName), 0);
    WNDCLASSA empty = PlainClass("");
    EXPECT_EQ(RegisterClassA(&empty), 0);
    WNDCLASSA negative = PlainClass("QuorvNegative");
    negative.cbWndExtra = -4;
    EXPECT_EQ(RegisterClassA(&negative), 0);
    EXPECT_EQ(RegisterClassA(nullptr), 0);
}

using CreateTest = WindowTest;

TEST_F(CreateTest, SendsNcCreateThenCreateWithTheParameters) {
    int parameter = 42;
    const void* seenParameter = nullptr;
    std::string seenName;
    SetHook([&](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT&) {
        if (message == WM_CREATE) {
            auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
            seenParameter = cs->lpCreateParams;
            seenName = cs->lpszName;
        }
        return false;
    });
    HWND hwnd = CreateWindowExA(0, kClass, "Title", WS_OVERLAPPED, 10, 20, 300, 200, nullptr,
                                nullptr, nullptr, &parameter);
    ASSERT_NE(hwnd, nullptr);
    created_.push_back(hwnd);
    EXPECT_TRUE(IsWindow(hwnd));
    // The host passes handles as decimal text of a 32-bit number.
    EXPECT_LE(reinterpret_cast<uintptr_t>(hwnd), 0x7fffffffu);

    auto sequence = Messages(hwnd, {WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE});
    EXPECT_EQ(sequence, (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}));
    EXPECT_EQ(seenParameter, &parameter);
    EXPECT_EQ(seenName, "Title");

    char title[16];
    EXPECT_EQ(GetWindowTextA(hwnd, title, sizeof title), 5);
    EXPECT_STREQ(title, "Title");
}

TEST_F(CreateTest, CreationRefusedByTheProcedure) {
    struct Case {
        UINT message;
        LRESULT answer;
    };
    for (Case c : {Case{WM_NCCREATE, FALSE}, Case{WM_CREATE, -1}}) {
        SCOPED_TRACE(c.message);
        Clear();
        SetHook([c](HWND, UINT message, WPARAM, LPARAM, LRESULT& result) {
            if (message != c.message) return false;
            result = c.answer;
            return true;
        });
        EXPECT_EQ(Make(), nullptr);
        SetHook(nullptr);
        // The half-made window is gone again, and said so.
        auto log = Log();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back().message, static_cast<UINT>(WM_NCDESTROY));
        EXPECT_FALSE(IsWindow(log.front().hwnd));
    }
}

TEST_F(CreateTest, ChildNeedsAValidParent) {
    SetLastError(0);
    EXPECT_EQ(Make(WS_CHILD, nullptr), nullptr);
    EXPECT_NE(GetLastError(), 0u);
    HWND gone = Make();
    ASSERT_TRUE(DestroyWindow(gone));
    SetLastError(0);
    EXPECT_EQ(Make(WS_CHILD, gone), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

using DestroyTest = WindowTest;

TEST_F(DestroyTest, DestroysChildrenInOrderAndInvalidatesHandles) {
    HWND parent = Make();
    HWND child = Make(WS_CHILD, parent);
    HWND grandchild = Make(WS_CHILD, child);
    HWND sibling = Make(WS_CHILD, parent);
    ASSERT_TRUE(parent && child && grandchild && sibling);
    PostMessageA(child, WM_USER + 1, 0, 0);
    PostMessageA(parent, WM_USER + 2, 0, 0);
    Clear();

    ASSERT_TRUE(DestroyWindow(parent));
    // WM_DESTROY: parents before their children; WM_NCDESTROY: children first.
    auto destroys = Sequence({WM_DESTROY});
    ASSERT_EQ(destroys.size(), 4u);
    EXPECT_EQ(destroys[0].first, parent);
    auto at = [&](HWND h) {
        return std::find(destroys.begin(), destroys.end(), std::make_pair(h, (UINT)WM_DESTROY)) -
               destroys.begin();
    };
    EXPECT_LT(at(child), at(grandchild));
    auto finals = Sequence({WM_NCDESTROY});
    ASSERT_EQ(finals.size(), 4u);
    EXPECT_EQ(finals.back().first, parent);
    // Every WM_DESTROY comes before the first WM_NCDESTROY.
    auto all = Sequence({WM_DESTROY, WM_NCDESTROY});
    EXPECT_EQ(all[3].second, static_cast<UINT>(WM_DESTROY));
    EXPECT_EQ(all[4].second, static_cast<UINT>(WM_NCDESTROY));

    for (HWND h : {parent, child, grandchild, sibling}) EXPECT_FALSE(IsWindow(h));
    // Their posted messages went with them.
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    SetLastError(0);
    EXPECT_FALSE(DestroyWindow(parent));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(PostMessageA(child, WM_USER, 0, 0));
    EXPECT_EQ(SendMessageA(child, WM_USER, 0, 0), 0);

    // Handles are not handed out again soon after.
    HWND next = Make();
    for (HWND h : {parent, child, grandchild, sibling}) EXPECT_NE(next, h);
}

TEST_F(DestroyTest, DestroyingTheOwnerDestroysOwnedWindows) {
    HWND owner = Make();
    HWND owned = Make(WS_POPUP, owner);
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(GetWindow(owned, GW_OWNER), owner);
    EXPECT_EQ(GetParent(owned), owner);  // a pop-up's GetParent is its owner
    EXPECT_TRUE(DestroyWindow(owner));
    EXPECT_FALSE(IsWindow(owned));
}

TEST_F(DestroyTest, CloseDestroysByDefaultAndOnlyTheOwnerThreadDestroys) {
    HWND hwnd = Make();
    std::thread other([&] {
        SetLastError(0);
        EXPECT_FALSE(DestroyWindow(hwnd));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    });
    other.join();
    EXPECT_TRUE(IsWindow(hwnd));
    SendMessageA(hwnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(DestroyTest, AThreadThatEndsTakesItsWindowsWithIt) {
    HWND made = nullptr;
    std::thread other([&] { made = Make(); });
    other.join();
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(IsWindow(made));
}

using WindowDataTest = WindowTest;

TEST_F(WindowDataTest, ExtraBytesAreZeroedAndBounded) {
    HWND hwnd = Make();
    for (int offset = 0; offset + 4 <= kExtraBytes; offset += 4) {
        EXPECT_EQ(GetWindowLongA(hwnd, offset), 0);
    }
    EXPECT_EQ(SetWindowLongA(hwnd, 4, 0x12345678), 0);
    EXPECT_EQ(SetWindowLongA(hwnd, 4, -7), 0x12345678);
    EXPECT_EQ(GetWindowLongA(hwnd, 4), -7);
    // Unaligned offsets are fine as long as the value lies inside.
    EXPECT_EQ(SetWindowLongA(hwnd, kExtraBytes - 4, 99), 0);
    EXPECT_EQ(GetWindowLongA(hwnd, kExtraBytes - 4), 99);

    for (int bad : {kExtraBytes - 3, kExtraBytes, 1000}) {
        SCOPED_TRACE(bad);
        SetLastError(0);
        EXPECT_EQ(GetWindowLongA(hwnd, bad), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
        EXPECT_EQ(SetWindowLongA(hwnd, bad, 1), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
    }
    // The neighbours of a written value are untouched.
    EXPECT_EQ(GetWindowLongA(hwnd, 0), 0);
    EXPECT_EQ(GetWindowLongA(hwnd, 8), 0);
}

TEST_F(WindowDataTest, PointerSizedValues) {
    HWND hwnd = Make();
    int object = 0;
    const LONG_PTR pointer = reinterpret_cast<LONG_PTR>(&object);
    EXPECT_EQ(SetWindowLongPtrA(hwnd, 0, pointer), 0);
    EXPECT_EQ(GetWindowLongPtrA(hwnd, 0), pointer);
    SetLastError(0);
    EXPECT_EQ(GetWindowLongPtrA(hwnd, kExtraBytes - 4), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));

    EXPECT_EQ(SetWindowLongPtrA(hwnd, GWLP_USERDATA, pointer), 0);
    EXPECT_EQ(GetWindowLongPtrA(hwnd, GWLP_USERDATA), pointer);

    // A 32-bit read cannot carry the window procedure.
    SetLastError(0);
    EXPECT_EQ(GetWindowLongA(hwnd, GWLP_WNDPROC), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
    EXPECT_EQ(GetWindowLongPtrA(hwnd, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&Proc));
}

LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER + 5) return 555;
    auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    return CallWindowProcA(previous, hwnd, message, wParam, lParam);
}

TEST_F(WindowDataTest, ReplacingTheProcedure) {
    HWND hwnd = Make();
    LONG_PTR previous =
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProc));
    EXPECT_EQ(previous, reinterpret_cast<LONG_PTR>(&Proc));
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, previous);
    SetHook([](HWND, UINT message, WPARAM, LPARAM, LRESULT& result) {
        if (message != WM_USER + 6) return false;
        result = 666;
        return true;
    });
    EXPECT_EQ(SendMessageA(hwnd, WM_USER + 5, 0, 0), 555);
    EXPECT_EQ(SendMessageA(hwnd, WM_USER + 6, 0, 0), 666);
    PostMessageA(hwnd, WM_USER + 5, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(DispatchMessageA(&msg), 555);
}

TEST_F(WindowDataTest, StyleIdAndText) {
    HWND parent = Make(WS_VISIBLE);
    HWND child =
        CreateWindowExA(WS_EX_TOOLWINDOW, kClass, "", WS_CHILD, 0, 0, 10, 10, parent,
                        reinterpret_cast<HMENU>(static_cast<uintptr_t>(17)), nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    created_.push_back(child);
    EXPECT_EQ(GetWindowLongA(child, GWL_ID), 17);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(child, GWL_STYLE)), static_cast<DWORD>(WS_CHILD));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(child, GWL_EXSTYLE)),
              static_cast<DWORD>(WS_EX_TOOLWINDOW));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(parent, GWL_STYLE)),
              static_cast<DWORD>(WS_VISIBLE));

    EXPECT_TRUE(SetWindowTextA(child, "Feed URL:"));
    EXPECT_EQ(GetWindowTextLengthA(child), 9);
    char small[5];
    EXPECT_EQ(GetWindowTextA(child, small, sizeof small), 4);  // cut to the buffer
    EXPECT_STREQ(small, "Feed");
    EXPECT_TRUE(SetWindowTextA(child, nullptr));
    EXPECT_EQ(GetWindowTextLengthA(child), 0);
}

}  // namespace
}  // namespace usertest
