// "Edit", single line: the selection, typing through WM_CHAR, and EN_CHANGE to the parent.
#include <algorithm>

#include "controls_fixture.h"

namespace usertest {
namespace {

class EditTest : public ControlTest {
  protected:
    HWND Edit(const char* text = "", DWORD style = ES_LEFT | ES_AUTOHSCROLL) {
        HWND edit =
            MakeControl("Edit", text, style | WS_BORDER, 5, 0, 0, 200, 21, WS_EX_CLIENTEDGE);
        EXPECT_NE(edit, nullptr);
        notes_.clear();
        return edit;
    }

    static std::pair<DWORD, DWORD> Selection(HWND edit) {
        DWORD start = 99, end = 99;
        LRESULT both = SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                                    reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(LOWORD(both), start);
        EXPECT_EQ(HIWORD(both), end);
        return {start, end};
    }

    static void Type(HWND edit, const std::string& keys) {
        for (char c : keys) SendMessageA(edit, WM_CHAR, static_cast<unsigned char>(c), 1);
    }
};

TEST_F(EditTest, ClassBordersAndTheCreationText) {
    HWND edit = Edit("http://x/");
    EXPECT_EQ(ClassOf(edit), "Edit");
    EXPECT_EQ(Text(edit), "http://x/");
    RECT r;
    GetClientRect(edit, &r);
    EXPECT_EQ(r, (RECT{0, 0, 194, 15}));  // WS_BORDER and WS_EX_CLIENTEDGE: 3 pixels a side
    EXPECT_EQ(Selection(edit), (std::pair<DWORD, DWORD>{0, 0}));
    EXPECT_TRUE(notes_.empty());  // creating with a text announces nothing
}

TEST_F(EditTest, SetSelCases) {
    HWND edit = Edit("abcdef");
    struct Case {
        const char* what;
        INT_PTR start, end;
        DWORD gotStart, gotEnd;
    };
    const Case cases[] = {
        {"a range", 1, 3, 1, 3},
        {"all", 0, -1, 0, 6},
        {"backwards reads forwards", 4, 2, 2, 4},
        {"past the end is the end", 2, 100, 2, 6},
        {"-1 keeps the caret (the end), drops the selection", -1, 0, 6, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SendMessageA(edit, EM_SETSEL, static_cast<WPARAM>(c.start), c.end);
        EXPECT_EQ(Selection(edit), (std::pair<DWORD, DWORD>{c.gotStart, c.gotEnd}));
    }
    EXPECT_TRUE(notes_.empty());
}

TEST_F(EditTest, TypingReplacesTheSelectionAndTellsTheParent) {
    struct Case {
        const char* what;
        const char* text;
        INT_PTR start, end;
        std::string keys;
        const char* after;
        DWORD caret;
        size_t changes;
    };
    const Case cases[] = {
        {"into an empty edit", "", 0, 0, "abc", "abc", 3, 3},
        {"over the whole text", "old", 0, -1, "n", "n", 1, 1},
        {"in the middle", "acd", 1, 1, "b", "abcd", 2, 1},
        {"backspace deletes before the caret", "abc", 3, 3, "\b", "ab", 2, 1},
        {"backspace deletes the selection", "abcd", 1, 3, "\b", "ad", 1, 1},
        {"backspace at the start does nothing", "abc", 0, 0, "\b", "abc", 0, 0},
        {"control characters type nothing", "ab", 2, 2, "\r\n\t\x1b", "ab", 2, 0},
        {"bytes above 127 are typed", "", 0, 0, "\xe9", "\xe9", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND edit = Edit(c.text);
        SendMessageA(edit, EM_SETSEL, static_cast<WPARAM>(c.start), c.end);
        Type(edit, c.keys);
        EXPECT_EQ(Text(edit), c.after);
        EXPECT_EQ(Selection(edit), (std::pair<DWORD, DWORD>{c.caret, c.caret}));
        size_t changes = 0;
        for (const Note& n : notes_) {
            if (n.code != EN_CHANGE) continue;
            ++changes;
            EXPECT_EQ(n.id, 5u);
            EXPECT_EQ(n.from, edit);
        }
        EXPECT_EQ(changes, c.changes);
        DestroyWindow(edit);
    }
}

TEST_F(EditTest, SetTextAnnouncesTheChangeAndPutsTheCaretFirst) {
    HWND edit = Edit("abc");
    SendMessageA(edit, EM_SETSEL, 0, -1);
    EXPECT_TRUE(SetWindowTextA(edit, "http://feed/"));
    EXPECT_EQ(Text(edit), "http://feed/");
    EXPECT_EQ(Codes(), (std::vector<UINT>{EN_UPDATE, EN_CHANGE}));
    EXPECT_EQ(Selection(edit), (std::pair<DWORD, DWORD>{0, 0}));
}

TEST_F(EditTest, ReadOnlyAndTheLimit) {
    HWND edit = Edit("abc", ES_READONLY);
    Type(edit, "x\b");
    EXPECT_EQ(Text(edit), "abc");
    EXPECT_TRUE(notes_.empty());

    SendMessageA(edit, EM_SETREADONLY, FALSE, 0);
    SendMessageA(edit, EM_LIMITTEXT, 4, 0);
    EXPECT_EQ(SendMessageA(edit, EM_GETLIMITTEXT, 0, 0), 4);
    SendMessageA(edit, EM_SETSEL, 3, 3);
    Type(edit, "de");
    EXPECT_EQ(Text(edit), "abcd");
    const std::vector<UINT> codes = Codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), static_cast<UINT>(EN_MAXTEXT)), 1);
}

TEST_F(EditTest, FocusIsToldToTheParent) {
    HWND edit = Edit();
    SetFocus(edit);
    SetFocus(nullptr);
    EXPECT_EQ(Codes(), (std::vector<UINT>{EN_SETFOCUS, EN_KILLFOCUS}));
}

}  // namespace
}  // namespace usertest
