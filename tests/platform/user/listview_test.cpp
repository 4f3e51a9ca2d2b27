// "SysListView32" in report view: registration, columns, rows, selection and focus, the mouse,
// scrolling, and the notifications to the parent.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "controls_fixture.h"

namespace usertest {
namespace {

// First in this file on purpose: once registered, the class stays for the process.
TEST(ListViewClassTest, AbsentUntilCommonControlsAreInitialised) {
    SetLastError(0);
    EXPECT_EQ(CreateWindowExA(0, WC_LISTVIEWA, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));

    INITCOMMONCONTROLSEX wrongSize{sizeof(INITCOMMONCONTROLSEX) + 4, ICC_LISTVIEW_CLASSES};
    EXPECT_FALSE(InitCommonControlsEx(&wrongSize));
    INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES};
    EXPECT_TRUE(InitCommonControlsEx(&icc));
    EXPECT_TRUE(InitCommonControlsEx(&icc));  // again is harmless
    HWND list = CreateWindowExA(0, "syslistview32", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ClassOf(list), "SysListView32");
    DestroyWindow(list);
}

class ListViewTest : public ControlTest {
  protected:
    void SetUp() override {
        ControlTest::SetUp();
        INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES};
        ASSERT_TRUE(InitCommonControlsEx(&icc));
    }

    // A report view of 300x200 (client 296x196 inside its edge) with columns of 100 and 80.
    HWND List(DWORD style = LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS) {
        HWND list = MakeControl(WC_LISTVIEWA, "", style, 9, 10, 10, 300, 200, WS_EX_CLIENTEDGE);
        EXPECT_NE(list, nullptr);
        AddColumn(list, 0, "Title", 100);
        AddColumn(list, 1, "Date", 80);
        notes_.clear();
        return list;
    }

    static int AddColumn(HWND list, int at, const char* text, int width, int fmt = LVCFMT_LEFT) {
        LVCOLUMNA col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        col.pszText = const_cast<char*>(text);
        col.cx = width;
        col.fmt = fmt;
        return static_cast<int>(SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(at),
                                             reinterpret_cast<LPARAM>(&col)));
    }

    static int AddRow(HWND list, int at, const std::string& text, const std::string& date = "",
                      LPARAM param = 0) {
        LVITEMA item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = at;
        item.pszText = const_cast<char*>(text.c_str());
        item.lParam = param;
        int index = static_cast<int>(
            SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
        if (index >= 0 && !date.empty()) SetText(list, index, 1, date);
        return index;
    }

    static BOOL SetText(HWND list, int row, int column, const std::string& text) {
        LVITEMA item{};
        item.iSubItem = column;
        item.pszText = const_cast<char*>(text.c_str());
        return static_cast<BOOL>(SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(row),
                                              reinterpret_cast<LPARAM>(&item)));
    }

    static std::string TextOf(HWND list, int row, int column) {
        char buffer[256] = "unchanged";
        LVITEMA item{};
        item.iSubItem = column;
        item.pszText = buffer;
        item.cchTextMax = sizeof buffer;
        SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&item));
        return buffer;
    }

    static int Count(HWND list) {
        return static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    }

    static BOOL SetState(HWND list, int row, UINT state, UINT mask) {
        LVITEMA item{};
        item.state = state;
        item.stateMask = mask;
        return static_cast<BOOL>(SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                                              reinterpret_cast<LPARAM>(&item)));
    }

    static UINT State(HWND list, int row) {
        return static_cast<UINT>(SendMessageA(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row),
                                              LVIS_SELECTED | LVIS_FOCUSED));
    }

    static int Next(HWND list, int start, UINT flags) {
        return static_cast<int>(
            SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(start), MAKELPARAM(flags, 0)));
    }

    static RECT ItemRect(HWND list, int row, int code = LVIR_BOUNDS) {
        RECT r{code, 0, 0, 0};
        EXPECT_TRUE(SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(row),
                                 reinterpret_cast<LPARAM>(&r)));
        return r;
    }

    static int Hit(HWND list, int x, int y, UINT* flags = nullptr) {
        LVHITTESTINFO hit{};
        hit.pt = POINT{x, y};
        int row =
            static_cast<int>(SendMessageA(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        EXPECT_EQ(row, hit.iItem);
        if (flags != nullptr) *flags = hit.flags;
        return row;
    }

    static void Click(HWND list, int x, int y) {
        SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        SendMessageA(list, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    }

    // The item changes the parent was told of, as (code, item, old state, new state).
    std::vector<std::vector<int>> Changes() const {
        std::vector<std::vector<int>> out;
        for (const Note& n : notes_)
            if (n.code == LVN_ITEMCHANGING || n.code == LVN_ITEMCHANGED)
                out.push_back({n.code == LVN_ITEMCHANGED ? 1 : 0, n.item,
                               static_cast<int>(n.oldState), static_cast<int>(n.newState)});
        return out;
    }
};

constexpr int kSel = LVIS_SELECTED;
constexpr int kFoc = LVIS_FOCUSED;

TEST_F(ListViewTest, Columns) {
    HWND list = List();
    EXPECT_EQ(AddColumn(list, 5, "Link", 120, LVCFMT_RIGHT), 2);  // past the end: appended
    EXPECT_EQ(SendMessageA(list, LVM_GETCOLUMNWIDTH, 2, 0), 120);

    char text[32];
    LVCOLUMNA col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
    col.pszText = text;
    col.cchTextMax = sizeof text;
    ASSERT_TRUE(SendMessageA(list, LVM_GETCOLUMNA, 1, reinterpret_cast<LPARAM>(&col)));
    EXPECT_STREQ(text, "Date");
    EXPECT_EQ(col.cx, 80);
    EXPECT_EQ(col.fmt, LVCFMT_LEFT);
    EXPECT_EQ(col.iSubItem, 0);  // none was given
    EXPECT_FALSE(SendMessageA(list, LVM_GETCOLUMNA, 3, reinterpret_cast<LPARAM>(&col)));

    // A short buffer takes what fits.
    col.mask = LVCF_TEXT;
    col.cchTextMax = 3;
    ASSERT_TRUE(SendMessageA(list, LVM_GETCOLUMNA, 0, reinterpret_cast<LPARAM>(&col)));
    EXPECT_STREQ(text, "Ti");

    LVCOLUMNA rename{};
    rename.mask = LVCF_TEXT;
    rename.pszText = const_cast<char*>("When");
    EXPECT_TRUE(SendMessageA(list, LVM_SETCOLUMNA, 1, reinterpret_cast<LPARAM>(&rename)));
    EXPECT_FALSE(SendMessageA(list, LVM_SETCOLUMNA, 7, reinterpret_cast<LPARAM>(&rename)));
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.cchTextMax = sizeof text;
    SendMessageA(list, LVM_GETCOLUMNA, 1, reinterpret_cast<LPARAM>(&col));
    EXPECT_STREQ(text, "When");
    EXPECT_EQ(col.cx, 80);  // a width not asked to change stays

    EXPECT_TRUE(SendMessageA(list, LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(150, 0)));
    EXPECT_EQ(SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0), 150);
    EXPECT_FALSE(SendMessageA(list, LVM_SETCOLUMNWIDTH, 9, MAKELPARAM(150, 0)));
    EXPECT_EQ(SendMessageA(list, LVM_GETCOLUMNWIDTH, 9, 0), 0);

    // The last column sized to its header fills what the others leave of the client width.
    EXPECT_TRUE(SendMessageA(list, LVM_SETCOLUMNWIDTH, 2, MAKELPARAM(LVSCW_AUTOSIZE_USEHEADER, 0)));
    EXPECT_EQ(SendMessageA(list, LVM_GETCOLUMNWIDTH, 2, 0), 296 - 150 - 80);

    EXPECT_TRUE(SendMessageA(list, LVM_DELETECOLUMN, 1, 0));
    EXPECT_FALSE(SendMessageA(list, LVM_DELETECOLUMN, 2, 0));
    col.mask = LVCF_TEXT;
    SendMessageA(list, LVM_GETCOLUMNA, 1, reinterpret_cast<LPARAM>(&col));
    EXPECT_STREQ(text, "Link");
    EXPECT_TRUE(notes_.empty());
}

TEST_F(ListViewTest, RowsAndTheirTexts) {
    HWND list = List();
    EXPECT_EQ(AddRow(list, 0, "first", "1 Jan", 11), 0);
    EXPECT_EQ(AddRow(list, 99, "third", "3 Jan", 33), 1);  // past the end: appended
    EXPECT_EQ(AddRow(list, 1, "second", "2 Jan", 22), 1);  // in between: the rest move down
    EXPECT_EQ(Count(list), 3);
    EXPECT_EQ(TextOf(list, 0, 0), "first");
    EXPECT_EQ(TextOf(list, 1, 0), "second");
    EXPECT_EQ(TextOf(list, 2, 1), "3 Jan");
    EXPECT_EQ(Codes(), (std::vector<UINT>{LVN_INSERTITEM, LVN_INSERTITEM, LVN_INSERTITEM}));
    EXPECT_EQ(notes_[2].item, 1);

    // LVM_GETITEMA by mask; a row without a subitem text has an empty one.
    AddRow(list, 3, "fourth");
    char buffer[64];
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = 1;
    item.pszText = buffer;
    item.cchTextMax = sizeof buffer;
    ASSERT_TRUE(SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    EXPECT_STREQ(buffer, "second");
    EXPECT_EQ(item.lParam, 22);
    EXPECT_EQ(TextOf(list, 3, 1), "");

    struct Bad {
        const char* what;
        int row, column;
    };
    const Bad bad[] = {{"no such row", 4, 0}, {"negative row", -1, 0}, {"no such column", 0, 2}};
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        EXPECT_FALSE(SetText(list, b.row, b.column, "x"));
        item.iItem = b.row;
        item.iSubItem = b.column;
        EXPECT_FALSE(SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)));
        EXPECT_EQ(TextOf(list, b.row, b.column), "");
    }
    LVITEMA sub{};
    sub.mask = LVIF_TEXT;
    sub.iSubItem = 1;
    EXPECT_EQ(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&sub)), -1);

    // Changing a row's own text is an item change; a subitem's goes unannounced. The same text
    // again is asked about but does not change.
    notes_.clear();
    EXPECT_TRUE(SetText(list, 0, 0, "FIRST"));
    EXPECT_TRUE(SetText(list, 0, 1, "x"));
    EXPECT_TRUE(SetText(list, 0, 0, "FIRST"));
    EXPECT_EQ(Codes(), (std::vector<UINT>{LVN_ITEMCHANGING, LVN_ITEMCHANGED, LVN_ITEMCHANGING}));
    EXPECT_EQ(notes_[1].changed, static_cast<UINT>(LVIF_TEXT));
    EXPECT_EQ(notes_[2].changed, static_cast<UINT>(LVIF_TEXT));
    EXPECT_EQ(TextOf(list, 0, 0), "FIRST");
    EXPECT_EQ(TextOf(list, 0, 1), "x");

    // A column inserted in front keeps the rows' own texts in the first column.
    AddColumn(list, 1, "New", 50);
    EXPECT_EQ(TextOf(list, 0, 0), "FIRST");
    EXPECT_EQ(TextOf(list, 0, 1), "");
    EXPECT_EQ(TextOf(list, 0, 2), "x");
}

// A row's texts share one buffer: changing, emptying or removing one leaves its neighbours.
TEST_F(ListViewTest, ARowsTextsStayApartThroughChanges) {
    HWND list = List();
    AddColumn(list, 2, "Link", 60);
    ASSERT_EQ(AddRow(list, 0, "title", "date"), 0);
    ASSERT_TRUE(SetText(list, 0, 2, "link"));
    struct Step {
        const char* what;
        int column;
        std::string text;
        std::vector<std::string> after;
    };
    const std::string longText(200, 'w');
    const Step steps[] = {
        {"a longer middle text", 1, "a much longer date", {"title", "a much longer date", "link"}},
        {"a shorter middle text", 1, "d", {"title", "d", "link"}},
        {"an empty middle text", 1, "", {"title", "", "link"}},
        {"a long first text", 0, longText, {longText, "", "link"}},
        {"an empty last text", 2, "", {longText, "", ""}},
        {"the middle again", 1, "back", {longText, "back", ""}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(SetText(list, 0, step.column, step.text));
        for (int c = 0; c < 3; ++c) EXPECT_EQ(TextOf(list, 0, c).size(), step.after[c].size());
        EXPECT_EQ(TextOf(list, 0, 1), step.after[1]);
        EXPECT_EQ(TextOf(list, 0, 2), step.after[2]);
    }
    // The middle column goes: the last text moves left, the row's own text stays.
    ASSERT_TRUE(SetText(list, 0, 2, "end"));
    ASSERT_TRUE(SendMessageA(list, LVM_DELETECOLUMN, 1, 0));
    EXPECT_EQ(TextOf(list, 0, 0).size(), longText.size());
    EXPECT_EQ(TextOf(list, 0, 1), "end");
    EXPECT_EQ(TextOf(list, 0, 2), "");
}

TEST_F(ListViewTest, DeletingRows) {
    HWND list = List();
    for (int i = 0; i < 4; ++i) AddRow(list, i, "row " + std::to_string(i), "", 100 + i);
    SetState(list, 2, kSel | kFoc, kSel | kFoc);
    notes_.clear();

    // A selected row lets go of its state, with notifications, before it goes.
    EXPECT_TRUE(SendMessageA(list, LVM_DELETEITEM, 2, 0));
    EXPECT_EQ(Codes(), (std::vector<UINT>{LVN_ITEMCHANGING, LVN_ITEMCHANGED, LVN_DELETEITEM}));
    EXPECT_EQ(Count(list), 3);
    EXPECT_EQ(TextOf(list, 2, 0), "row 3");
    EXPECT_EQ(Next(list, -1, LVNI_SELECTED), -1);
    // The focus passes to the row that took the deleted one's place.
    EXPECT_EQ(Next(list, -1, LVNI_FOCUSED), 2);
    EXPECT_FALSE(SendMessageA(list, LVM_DELETEITEM, 3, 0));

    // Deleting all: the selection goes silently, then one LVN_DELETEALLITEMS, then one
    // LVN_DELETEITEM a row from the last, unless the parent answers TRUE to the first.
    SetState(list, 1, kSel, kSel);
    notes_.clear();
    EXPECT_TRUE(SendMessageA(list, LVM_DELETEALLITEMS, 0, 0));
    EXPECT_EQ(Codes(), (std::vector<UINT>{LVN_DELETEALLITEMS, LVN_DELETEITEM, LVN_DELETEITEM,
                                          LVN_DELETEITEM}));
    EXPECT_EQ(notes_[0].item, -1);
    EXPECT_EQ(notes_[1].item, 2);
    EXPECT_EQ(notes_[3].item, 0);
    EXPECT_EQ(Count(list), 0);

    for (int i = 0; i < 3; ++i) AddRow(list, i, "again");
    notes_.clear();
    answer_ = [](UINT code) { return code == LVN_DELETEALLITEMS ? LRESULT{TRUE} : LRESULT{0}; };
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    EXPECT_EQ(Codes(), (std::vector<UINT>{LVN_DELETEALLITEMS}));
    EXPECT_EQ(Count(list), 0);
}

TEST_F(ListViewTest, SingleSelectionAndFocus) {
    HWND list = List();
    for (int i = 0; i < 5; ++i) AddRow(list, i, "row");
    notes_.clear();

    EXPECT_TRUE(SetState(list, 1, kSel | kFoc, kSel | kFoc));
    EXPECT_EQ(Changes(),
              (std::vector<std::vector<int>>{{0, 1, 0, kSel | kFoc}, {1, 1, 0, kSel | kFoc}}));
    // Selecting another row deselects the first and takes its focus, each told between the
    // new row's LVN_ITEMCHANGING and LVN_ITEMCHANGED.
    notes_.clear();
    EXPECT_TRUE(SetState(list, 3, kSel | kFoc, kSel | kFoc));
    EXPECT_EQ(Changes(), (std::vector<std::vector<int>>{{0, 3, 0, kSel | kFoc},
                                                        {0, 1, kSel | kFoc, kFoc},
                                                        {1, 1, kSel | kFoc, kFoc},
                                                        {0, 1, kFoc, 0},
                                                        {1, 1, kFoc, 0},
                                                        {1, 3, 0, kSel | kFoc}}));
    EXPECT_EQ(State(list, 1), 0u);
    EXPECT_EQ(State(list, 3), static_cast<UINT>(kSel | kFoc));
    EXPECT_EQ(SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0), 1);

    // Setting what is already there is asked about and changes nothing.
    notes_.clear();
    EXPECT_TRUE(SetState(list, 3, kSel, kSel));
    EXPECT_EQ(Changes(), (std::vector<std::vector<int>>{{0, 3, kSel | kFoc, kSel | kFoc}}));

    // -1 stands for every row: selecting them all is refused in a single-selection list, and
    // focusing them all everywhere; deselecting all is fine.
    EXPECT_FALSE(SetState(list, -1, kSel, kSel));
    EXPECT_FALSE(SetState(list, -1, kFoc, kFoc));
    // Every row is asked, only the selected one changes.
    notes_.clear();
    EXPECT_TRUE(SetState(list, -1, 0, kSel));
    EXPECT_EQ(Codes().size(), 6u);
    EXPECT_EQ(Changes()[3], (std::vector<int>{0, 3, kSel | kFoc, kFoc}));
    EXPECT_EQ(Changes()[4], (std::vector<int>{1, 3, kSel | kFoc, kFoc}));
    EXPECT_EQ(Next(list, -1, LVNI_SELECTED), -1);
    EXPECT_EQ(Next(list, -1, LVNI_FOCUSED), 3);  // the focus stays
    notes_.clear();
    EXPECT_TRUE(SetState(list, -1, 0, kSel));  // with nothing selected: nothing at all
    EXPECT_TRUE(notes_.empty());

    // The parent may refuse a change.
    answer_ = [](UINT code) { return code == LVN_ITEMCHANGING ? LRESULT{TRUE} : LRESULT{0}; };
    EXPECT_FALSE(SetState(list, 0, kSel, kSel));
    EXPECT_EQ(State(list, 0), 0u);
}

TEST_F(ListViewTest, GetNextItemCases) {
    HWND list = List(LVS_REPORT);  // several rows may be selected
    for (int i = 0; i < 6; ++i) AddRow(list, i, "row");
    SetState(list, 1, kSel, kSel);
    SetState(list, 4, kSel | kFoc, kSel | kFoc);
    EXPECT_EQ(SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0), 2);
    struct Case {
        int start;
        UINT flags;
        int next;
    };
    const Case cases[] = {
        {-1, LVNI_ALL, 0},
        {0, LVNI_ALL, 1},
        {5, LVNI_ALL, -1},
        {-1, LVNI_SELECTED, 1},
        {1, LVNI_SELECTED, 4},
        {4, LVNI_SELECTED, -1},
        {-1, LVNI_FOCUSED, 4},
        {4, LVNI_FOCUSED, -1},
        {-1, LVNI_SELECTED | LVNI_FOCUSED, 4},
        {5, LVNI_ABOVE | LVNI_SELECTED, 4},
        {4, LVNI_ABOVE | LVNI_SELECTED, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.flags));
        EXPECT_EQ(Next(list, c.start, c.flags), c.next);
    }
    // Selecting all is allowed here.
    EXPECT_TRUE(SetState(list, -1, kSel, kSel));
    EXPECT_EQ(SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0), 6);
}

TEST_F(ListViewTest, RowGeometryAndHitTesting) {
    HWND list = List();
    for (int i = 0; i < 3; ++i) AddRow(list, i, "row");
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    EXPECT_EQ(SendMessageA(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0), LVS_EX_FULLROWSELECT);

    const RECT first = ItemRect(list, 0);
    const RECT second = ItemRect(list, 1);
    EXPECT_EQ(first.left, 0);
    EXPECT_EQ(first.right, 180);  // both columns
    EXPECT_GT(first.top, 0);      // below the header
    EXPECT_EQ(second.top, first.bottom);
    const int height = first.bottom - first.top;
    EXPECT_EQ(ItemRect(list, 0, LVIR_LABEL), (RECT{2, first.top, 100, first.bottom}));
    // Without full-row selection the selectable part is the label's text.
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, 0);
    EXPECT_EQ(ItemRect(list, 0, LVIR_SELECTBOUNDS).left, 2);
    EXPECT_LT(ItemRect(list, 0, LVIR_SELECTBOUNDS).right, 100);
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    EXPECT_EQ(ItemRect(list, 0, LVIR_SELECTBOUNDS), first);
    RECT none{LVIR_BOUNDS, 0, 0, 0};
    EXPECT_FALSE(SendMessageA(list, LVM_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&none)));

    struct Case {
        const char* what;
        int x, y;
        int row;
        UINT flags;
    };
    const Case cases[] = {
        {"first row", 5, first.top, 0, LVHT_ONITEMLABEL},
        {"second column, full row", 150, second.top + 1, 1, LVHT_ONITEM},
        {"last pixel of the third row", 5, first.top + 3 * height - 1, 2, LVHT_ONITEMLABEL},
        {"below the rows", 5, first.top + 3 * height, -1, LVHT_NOWHERE},
        {"right of the columns", 200, first.top, -1, LVHT_NOWHERE},
        {"in the header", 5, 0, -1, LVHT_ABOVE},
        {"left of the list", -1, first.top, -1, LVHT_TOLEFT},
        {"under the list", 5, 500, -1, LVHT_BELOW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UINT flags = 0;
        EXPECT_EQ(Hit(list, c.x, c.y, &flags), c.row);
        EXPECT_EQ(flags, c.flags);
    }
    // Without full-row selection only the first column is the item.
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, 0);
    EXPECT_EQ(Hit(list, 150, second.top + 1), -1);

    // The header goes when LVS_NOCOLUMNHEADER is set later, and the rows move up.
    LONG style = GetWindowLongA(list, GWL_STYLE);
    SetWindowLongA(list, GWL_STYLE, style | LVS_NOCOLUMNHEADER);
    EXPECT_EQ(ItemRect(list, 0).top, 0);
    EXPECT_EQ(Hit(list, 5, 0), 0);
}

TEST_F(ListViewTest, TheMouseSelectsAndClicks) {
    HWND list = List();
    for (int i = 0; i < 3; ++i) AddRow(list, i, "row", "", 100 + i);
    const RECT second = ItemRect(list, 1);
    notes_.clear();

    Click(list, 10, second.top + 2);
    EXPECT_EQ(GetFocus(), list);
    EXPECT_EQ(State(list, 1), static_cast<UINT>(kSel | kFoc));
    EXPECT_EQ(Codes(), (std::vector<UINT>{NM_RELEASEDCAPTURE, LVN_ITEMCHANGING, LVN_ITEMCHANGED,
                                          NM_SETFOCUS, NM_CLICK}));
    const Note& click = notes_.back();
    EXPECT_EQ(click.item, 1);
    EXPECT_EQ(click.pt.x, 10);
    EXPECT_EQ(click.id, 9u);
    EXPECT_EQ(click.from, list);
    EXPECT_EQ(SendMessageA(list, LVM_GETSELECTIONMARK, 0, 0), 1);

    // Off the rows: the selection goes, the focus stays, and the click names no row.
    notes_.clear();
    Click(list, 10, second.top + 100);
    EXPECT_EQ(State(list, 1), static_cast<UINT>(kFoc));
    EXPECT_EQ(Codes(),
              (std::vector<UINT>{NM_RELEASEDCAPTURE, LVN_ITEMCHANGING, LVN_ITEMCHANGED, NM_CLICK}));
    EXPECT_EQ(notes_.back().item, -1);

    // A double click tells the row, and over a row activates it.
    notes_.clear();
    SendMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, second.top + 2));
    EXPECT_EQ(Codes(), (std::vector<UINT>{NM_RELEASEDCAPTURE, NM_DBLCLK, LVN_ITEMACTIVATE}));
    EXPECT_EQ(notes_[1].item, 1);
    EXPECT_EQ(notes_[2].newState, notes_[2].oldState | LVIS_ACTIVATING);
    notes_.clear();
    SendMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, second.top + 100));
    EXPECT_EQ(Codes(), (std::vector<UINT>{NM_RELEASEDCAPTURE, NM_DBLCLK}));
    EXPECT_EQ(notes_[1].item, -1);

    // A press on a row only partly in view scrolls it wholly into view first.
    for (int i = 3; i < 30; ++i) AddRow(list, i, "more");
    const int page = static_cast<int>(SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0));
    const RECT partly = ItemRect(list, page);
    RECT client;
    GetClientRect(list, &client);
    ASSERT_LT(partly.top, client.bottom);
    Click(list, 10, partly.top + 1);
    EXPECT_EQ(SendMessageA(list, LVM_GETTOPINDEX, 0, 0), 1);
    EXPECT_EQ(State(list, page), static_cast<UINT>(kSel | kFoc));
    EXPECT_EQ(notes_.back().item, page + 1);  // the release came over the next row

    // A release without a press first is no click.
    notes_.clear();
    SendMessageA(list, WM_LBUTTONUP, 0, MAKELPARAM(10, second.top));
    EXPECT_TRUE(notes_.empty());
}

TEST_F(ListViewTest, ScrollingByWholeRows) {
    HWND list = List();
    for (int i = 0; i < 50; ++i) AddRow(list, i, "row " + std::to_string(i));
    const int page = static_cast<int>(SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0));
    ASSERT_GT(page, 0);
    ASSERT_LT(page, 50);
    EXPECT_EQ(SendMessageA(list, LVM_GETTOPINDEX, 0, 0), 0);
    const int firstTop = ItemRect(list, 0).top;

    struct Case {
        int ensure;
        int top;
    };
    const Case cases[] = {
        {page - 1, 0},        // already in view
        {page, 1},            // one below the page: one row down
        {40, 40 - page + 1},  // far down: it becomes the last row in view
        {5, 5},               // above: it becomes the first
        {49, 50 - page},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ensure);
        EXPECT_TRUE(SendMessageA(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(c.ensure), FALSE));
        EXPECT_EQ(SendMessageA(list, LVM_GETTOPINDEX, 0, 0), c.top);
        EXPECT_EQ(ItemRect(list, c.top).top, firstTop);
    }
    EXPECT_FALSE(SendMessageA(list, LVM_ENSUREVISIBLE, 50, FALSE));
    // The rows under the point follow the scrolling.
    EXPECT_EQ(Hit(list, 5, firstTop), 50 - page);

    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    EXPECT_EQ(SendMessageA(list, LVM_GETTOPINDEX, 0, 0), 0);
}

TEST_F(ListViewTest, AHundredThousandRows) {
    HWND list = List();
    constexpr int kRows = 100000;
    SendMessageA(list, LVM_SETITEMCOUNT, kRows, 0);
    for (int i = 0; i < kRows; ++i) {
        const std::string n = std::to_string(i);
        ASSERT_EQ(AddRow(list, i, "title " + n, "date " + n), i);
    }
    EXPECT_EQ(Count(list), kRows);
    EXPECT_EQ(TextOf(list, 0, 0), "title 0");
    EXPECT_EQ(TextOf(list, kRows - 1, 1), "date 99999");
    SetState(list, kRows - 2, kSel | kFoc, kSel | kFoc);
    EXPECT_EQ(Next(list, -1, LVNI_SELECTED), kRows - 2);
    EXPECT_TRUE(SendMessageA(list, LVM_ENSUREVISIBLE, kRows - 1, FALSE));
    EXPECT_EQ(Hit(list, 5, ItemRect(list, kRows - 1).top), kRows - 1);
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    EXPECT_EQ(Count(list), 0);
}

}  // namespace
}  // namespace usertest

namespace usertest {
namespace {

// A list whose parent keeps the rows: the parent answers LVN_GETDISPINFOA with "rRcC", into the
// list's buffer for even rows and by pointing at a text of its own for odd ones.
class OwnerDataListTest : public ListViewTest {
  protected:
    void SetUp() override {
        ListViewTest::SetUp();
        SetHook([this](HWND hwnd, UINT message, WPARAM, LPARAM lParam, LRESULT& result) {
            if (hwnd != parent_ || message != WM_NOTIFY) return false;
            auto* hdr = reinterpret_cast<NMHDR*>(lParam);
            codes_.push_back(hdr->code);
            result = 0;
            if (hdr->code != static_cast<UINT>(LVN_GETDISPINFOA)) return true;
            LVITEMA& item = reinterpret_cast<NMLVDISPINFOA*>(hdr)->item;
            if (!(item.mask & LVIF_TEXT)) return true;
            own_ = "r" + std::to_string(item.iItem) + "c" + std::to_string(item.iSubItem);
            if (item.iItem % 2 != 0) {
                item.pszText = own_.data();
            } else if (item.cchTextMax > 0) {
                const size_t n = std::min(own_.size(), static_cast<size_t>(item.cchTextMax) - 1);
                own_.copy(item.pszText, n);
                item.pszText[n] = '\0';
            }
            return true;
        });
    }

    static int TextInto(HWND list, int row, int column, char* buffer, int size) {
        LVITEMA item{};
        item.iSubItem = column;
        item.pszText = buffer;
        item.cchTextMax = size;
        return static_cast<int>(SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row),
                                             reinterpret_cast<LPARAM>(&item)));
    }

    int Asked() const {
        return static_cast<int>(
            std::count(codes_.begin(), codes_.end(), static_cast<UINT>(LVN_GETDISPINFOA)));
    }

    std::vector<UINT> codes_;
    std::string own_;
};

TEST_F(OwnerDataListTest, TheParentGivesTheTextsAndTheCountIsSet) {
    HWND list = List(LVS_REPORT | LVS_SINGLESEL | LVS_OWNERDATA);
    codes_.clear();
    EXPECT_TRUE(SendMessageA(list, LVM_SETITEMCOUNT, 5, LVSICF_NOSCROLL));
    EXPECT_EQ(Count(list), 5);
    EXPECT_TRUE(codes_.empty());  // rows that are only counted are not announced

    struct Case {
        int row, column, room;
        const char* text;
    };
    for (const Case& c : std::vector<Case>{{2, 0, 256, "r2c0"},
                                           {3, 1, 256, "r3c1"},
                                           {2, 1, 3, "r2"},
                                           {3, 0, 3, "r3"},
                                           {4, 0, 1, ""}}) {
        SCOPED_TRACE(c.text);
        char buffer[256] = "unchanged";
        EXPECT_EQ(TextInto(list, c.row, c.column, buffer, c.room),
                  static_cast<int>(std::strlen(c.text)));
        EXPECT_EQ(std::string(buffer), c.text);
    }
    // A row the list does not have is not asked about; a column past its columns is.
    const int asked = Asked();
    EXPECT_EQ(TextOf(list, 5, 0), "");
    EXPECT_EQ(Asked(), asked);
    EXPECT_EQ(TextOf(list, 1, 2), "r1c2");

    // The rows keep no texts of their own; setting one is refused.
    EXPECT_EQ(SetText(list, 2, 0, "mine"), FALSE);
    EXPECT_EQ(SetText(list, 2, 1, "mine"), FALSE);
    EXPECT_EQ(TextOf(list, 2, 0), "r2c0");
    EXPECT_EQ(TextOf(list, 2, 1), "r2c1");

    // An inserted row goes at the end, whatever position it names, without a notification.
    codes_.clear();
    EXPECT_EQ(AddRow(list, 0, "ignored"), 5);
    EXPECT_EQ(Count(list), 6);
    EXPECT_EQ(TextOf(list, 0, 0), "r0c0");
    EXPECT_EQ(std::count(codes_.begin(), codes_.end(), static_cast<UINT>(LVN_INSERTITEM)), 0);
}

TEST_F(OwnerDataListTest, FewerRowsTakeTheirSelectionAndFocus) {
    HWND list = List(LVS_REPORT | LVS_SINGLESEL | LVS_OWNERDATA);
    SendMessageA(list, LVM_SETITEMCOUNT, 10, 0);
    ASSERT_TRUE(SetState(list, 8, kSel | kFoc, kSel | kFoc));
    EXPECT_EQ(Next(list, -1, LVNI_SELECTED), 8);
    EXPECT_EQ(SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0), 1);
    Click(list, 5, ItemRect(list, 1).top + 2);
    EXPECT_EQ(Next(list, -1, LVNI_SELECTED), 1);

    ASSERT_TRUE(SetState(list, 7, kSel | kFoc, kSel | kFoc));
    SendMessageA(list, LVM_SETITEMCOUNT, 7, 0);
    EXPECT_EQ(Count(list), 7);
    EXPECT_EQ(Next(list, -1, LVNI_SELECTED), -1);
    EXPECT_EQ(Next(list, -1, LVNI_FOCUSED), -1);
    EXPECT_EQ(SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0), 0);

    // Emptying it is one notification, none a row.
    ASSERT_TRUE(SetState(list, 3, kSel | kFoc, kSel | kFoc));
    codes_.clear();
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    EXPECT_EQ(codes_, std::vector<UINT>{static_cast<UINT>(LVN_DELETEALLITEMS)});
    EXPECT_EQ(Count(list), 0);
    SendMessageA(list, LVM_SETITEMCOUNT, 4, 0);
    EXPECT_EQ(Next(list, -1, LVNI_SELECTED), -1);
}

}  // namespace
}  // namespace usertest
