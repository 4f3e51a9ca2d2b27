// Prints how the system's controls and window functions answer on the points where the POSIX
// platform layer had to choose, one "name: answer" line each. Built for win32 and run under
// Wine; the same source builds against the POSIX layer, so the two outputs can be compared.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace {

// One message received by the parent. The item stays -1 and the states 0 where the message carries
// no such data.
struct Note {
    UINT message;
    UINT code;
    int item;
    UINT oldState, newState, changed;
};
// Shared by ParentProc, which appends, and the probes, which clear it before a step and print it
// after. A forgotten clear would credit earlier messages to the next line of output.
std::vector<Note> gNotes;
// Still null while main's CreateWindowExA runs, so the messages of the parent's own creation fail
// the comparison in ParentProc and are not noted.
HWND gParent = nullptr;

// Runs inside the SendMessageA calls of the probes, so the notes a sent message causes are in
// gNotes by the time that call returns.
LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The high word of wParam is the control's notification code. The message still goes on to
    // DefWindowProcA.
    if (hwnd == gParent && message == WM_COMMAND)
        gNotes.push_back(Note{message, HIWORD(wParam), -1, 0, 0, 0});
    if (hwnd == gParent && message == WM_NOTIFY) {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        if (hdr->code == LVN_GETDISPINFOA) {
            // Only what an owner-data list asks for text is noted: other fields it may ask
            // about on its own account (the indent, for a rectangle).
            LVITEMA& item = reinterpret_cast<NMLVDISPINFOA*>(lParam)->item;
            if (!(item.mask & LVIF_TEXT)) return 0;
            gNotes.push_back(Note{message, hdr->code, item.iItem, 0, 0, 0});
            // Static because the list reads the text through this pointer after the procedure has
            // returned.
            static char own[32];
            std::snprintf(own, sizeof own, "r%dc%d", item.iItem, item.iSubItem);
            // Odd rows answer with a pointer to the parent's own text, even rows by copying into
            // the list's buffer, so both permitted ways are exercised. For row 2, column 0 and
            // room for 3, the copy is cut to "r2" plus its terminator.
            if (item.iItem % 2 != 0) {
                item.pszText = own;
            } else if (item.pszText != nullptr && item.cchTextMax > 0) {
                std::snprintf(item.pszText, static_cast<size_t>(item.cchTextMax), "%s", own);
            }
            return 0;
        }
        Note n{message, hdr->code, -1, 0, 0, 0};
        // Only these codes come with a structure that has the row and state fields. A focus
        // notification, for example, brings just the NMHDR, and reading further would run past it.
        if (hdr->code == LVN_ITEMCHANGING || hdr->code == LVN_ITEMCHANGED ||
            hdr->code == LVN_INSERTITEM || hdr->code == LVN_DELETEITEM ||
            hdr->code == LVN_DELETEALLITEMS || hdr->code == NM_CLICK || hdr->code == NM_DBLCLK ||
            hdr->code == LVN_ITEMACTIVATE) {
            auto* nm = reinterpret_cast<NMLISTVIEW*>(lParam);
            n.item = nm->iItem;
            n.oldState = nm->uOldState;
            n.newState = nm->uNewState;
            n.changed = nm->uChanged;
        }
        gNotes.push_back(n);
        // Zero matters for two codes: it permits the change announced by LVN_ITEMCHANGING, and it
        // asks for the separate LVN_DELETEITEM notes after LVN_DELETEALLITEMS.
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Gives null for a code without a name here; PrintNotes then prints the number instead.
const char* CodeName(UINT code) {
    switch (code) {
        case LVN_ITEMCHANGING:
            return "CHANGING";
        case LVN_ITEMCHANGED:
            return "CHANGED";
        case LVN_INSERTITEM:
            return "INSERT";
        case LVN_DELETEITEM:
            return "DELETE";
        case LVN_DELETEALLITEMS:
            return "DELETEALL";
        case NM_CLICK:
            return "CLICK";
        case NM_SETFOCUS:
            return "SETFOCUS";
        case NM_KILLFOCUS:
            return "KILLFOCUS";
        case NM_DBLCLK:
            return "DBLCLK";
        case LVN_ITEMACTIVATE:
            return "ACTIVATE";
        case LVN_GETDISPINFOA:
            return "DISPINFO";
        default:
            return nullptr;
    }
}

// The notes so far, as one line, and forgets them.
void PrintNotes(const char* name) {
    std::printf("%s:", name);
    for (const Note& n : gNotes) {
        if (n.message == WM_COMMAND) {
            std::printf(" cmd%04x", n.code);
            continue;
        }
        const char* code = CodeName(n.code);
        // Notification codes are negative numbers kept in an unsigned field. The cast brings the
        // sign back, so NM_RCLICK would print as nm-5.
        if (code == nullptr)
            std::printf(" nm%d", static_cast<int>(n.code));
        else
            std::printf(" %s", code);
        // A row of -1 is normally left out, but for these codes it is an answer in itself:
        // CLICK(-1) is a click that hit no row.
        const bool item = n.item != -1 || n.code == NM_CLICK || n.code == NM_DBLCLK ||
                          n.code == LVN_DELETEALLITEMS || n.code == LVN_GETDISPINFOA;
        if (item) std::printf("(%d", n.item);
        // Prints old state, new state and changed fields in hex. Row 1 gaining focus (1) and
        // selection (2) reads CHANGED(1,0>3,c8), where 8 is LVIF_STATE. For row -1 the parentheses
        // are missing: CHANGED,0>3,c8.
        if (n.code == LVN_ITEMCHANGING || n.code == LVN_ITEMCHANGED || n.code == LVN_ITEMACTIVATE)
            std::printf(",%x>%x,c%x", n.oldState, n.newState, n.changed);
        if (item) std::printf(")");
    }
    std::printf("\n");
    gNotes.clear();
}

// The casts make %ld right whatever integer type the platform header uses for LONG.
void PrintRect(const char* name, const RECT& r) {
    std::printf("%s: %ld,%ld,%ld,%ld\n", name, static_cast<long>(r.left), static_cast<long>(r.top),
                static_cast<long>(r.right), static_cast<long>(r.bottom));
}

// The buffer starts empty, so a failed query gives an empty string.
std::string ClassName(HWND hwnd) {
    char buffer[64] = "";
    GetClassNameA(hwnd, buffer, sizeof buffer);
    return buffer;
}

// Creates a visible child at 10,10 in gParent, which must already exist. For a child window the
// menu argument carries the control id. The result is null on failure, which ListView uses as an
// answer.
HWND Child(const char* cls, const char* text, DWORD style, DWORD exStyle = 0, int id = 7,
           int w = 300, int h = 200) {
    return CreateWindowExA(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, 10, 10, w, h, gParent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

// The mask names the fields that count. The structure also serves for reading text back, hence a
// non-const pointer; inserting only reads it, so the const_cast does no harm.
void AddColumn(HWND list, int at, const char* text, int cx, int fmt) {
    LVCOLUMNA col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    col.pszText = const_cast<char*>(text);
    col.cx = cx;
    col.fmt = fmt;
    SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&col));
}

// Sets the text of the first column only; the other columns stay empty.
void AddRow(HWND list, int at, const char* text) {
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    item.iItem = at;
    item.pszText = const_cast<char*>(text);
    SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

// Changes only the bits in mask, so state 0 with mask LVIS_SELECTED deselects and leaves the focus
// alone. Row -1 addresses all rows at once.
BOOL SetState(HWND list, int row, UINT state, UINT mask) {
    LVITEMA item{};
    item.state = state;
    item.stateMask = mask;
    return static_cast<BOOL>(SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                                          reinterpret_cast<LPARAM>(&item)));
}

// Probes sibling order, the room borders take from the client area, coordinate mapping, and where
// the focus goes when its window is destroyed.
void Windows() {
    // Created in the order a, b, c, so the first child found tells whether new siblings go to the
    // bottom or the top.
    HWND a = Child("Static", "a", 0);
    HWND b = Child("Static", "b", 0);
    HWND c = Child("Static", "c", 0);
    HWND first = GetWindow(gParent, GW_CHILD);
    std::printf("zorder.first: %s\n", first == a ? "a" : first == c ? "c" : "other");
    std::printf("zorder.next: %s\n", GetWindow(a, GW_HWNDNEXT) == b ? "b" : "other");
    struct Border {
        const char* name;
        DWORD style, exStyle;
    };
    const Border borders[] = {{"none", 0, 0},
                              {"border", WS_BORDER, 0},
                              {"staticedge", 0, WS_EX_STATICEDGE},
                              {"clientedge", 0, WS_EX_CLIENTEDGE},
                              {"border+clientedge", WS_BORDER, WS_EX_CLIENTEDGE},
                              {"border+staticedge", WS_BORDER, WS_EX_STATICEDGE}};
    for (const Border& k : borders) {
        // The same 100 by 50 outer size is used for each border, so the printed client size shows
        // directly what the border takes.
        HWND h = Child("Static", "", k.style, k.exStyle, 1, 100, 50);
        RECT r;
        GetClientRect(h, &r);
        std::printf("client.%s: %ldx%ld\n", k.name, static_cast<long>(r.right),
                    static_cast<long>(r.bottom));
        // Starting from 0,0, the mapped point is the child's client origin in the parent, borders
        // included. Without a border that is the 10,10 given by Child.
        POINT p{0, 0};
        // The return value packs the horizontal shift in the low word and the vertical one in the
        // high word, both signed; the SHORT casts below keep a negative shift negative.
        int shift = MapWindowPoints(h, gParent, &p, 1);
        std::printf("map.%s: %ld,%ld shift %d,%d\n", k.name, static_cast<long>(p.x),
                    static_cast<long>(p.y), static_cast<SHORT>(LOWORD(shift)),
                    static_cast<SHORT>(HIWORD(shift)));
        DestroyWindow(h);
    }
    std::printf("dlgctrlid.toplevel: %d\n", GetDlgCtrlID(gParent));
    // b must hold the focus before it is destroyed, or the next line would show nothing about
    // focus passing on.
    SetFocus(b);
    DestroyWindow(b);
    std::printf("focus.afterdestroy: %s\n", GetFocus() == gParent   ? "parent"
                                            : GetFocus() == nullptr ? "none"
                                                                    : "other");
    DestroyWindow(a);
    DestroyWindow(c);
}

// Prints system colours, the default GUI font, cursor handling and the state of a fresh device
// context.
void Gdi() {
    const int colors[] = {COLOR_BTNFACE,       COLOR_WINDOW,   COLOR_WINDOWTEXT, COLOR_HIGHLIGHT,
                          COLOR_HIGHLIGHTTEXT, COLOR_GRAYTEXT, COLOR_BTNTEXT};
    for (int c : colors)
        std::printf("syscolor.%d: %06lx\n", c, static_cast<unsigned long>(GetSysColor(c)));
    LOGFONTA lf{};
    // The result is the number of bytes stored, or 0 on failure, in which case the zeroed
    // structure is what gets printed.
    int got = GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    std::printf("guifont: %d h%ld w%ld weight%ld charset%d pitch%d q%d out%d '%s'\n", got,
                static_cast<long>(lf.lfHeight), static_cast<long>(lf.lfWidth),
                static_cast<long>(lf.lfWeight), lf.lfCharSet, lf.lfPitchAndFamily, lf.lfQuality,
                lf.lfOutPrecision, lf.lfFaceName);
    std::printf("cursor.initial: %s\n", GetCursor() == nullptr ? "null" : "set");
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    // Prints 1 if loading the same system cursor twice gives one shared handle.
    std::printf("cursor.same: %d\n", LoadCursorA(nullptr, IDC_ARROW) == arrow);
    // Nothing is set on this context, so the values printed are its defaults.
    HDC dc = GetDC(gParent);
    std::printf("dc.bk: %06lx mode %d text %06lx\n", static_cast<unsigned long>(GetBkColor(dc)),
                GetBkMode(dc), static_cast<unsigned long>(GetTextColor(dc)));
    ReleaseDC(gParent, dc);
    // Stock objects belong to the system; what counts here is the return value for trying to
    // delete one.
    std::printf("deletestock: %d\n", DeleteObject(GetStockObject(DEFAULT_GUI_FONT)));
}

// Sends messages straight to a static, an edit and a button, and prints their answers and the
// WM_COMMAND codes that reach the parent.
void Controls() {
    // The class names are written in lower case here, so the "class" line shows whether the system
    // answers with the caller's spelling or the registered one.
    HWND s = Child("static", "Feed URL:", SS_LEFT | SS_NOPREFIX);
    HWND e =
        Child("edit", "abc", ES_LEFT | ES_AUTOHSCROLL | WS_BORDER, WS_EX_CLIENTEDGE, 5, 200, 21);
    HWND b = Child("button", "OK", BS_PUSHBUTTON, 0, 6, 75, 23);
    std::printf("class: %s %s %s\n", ClassName(s).c_str(), ClassName(e).c_str(),
                ClassName(b).c_str());
    std::printf("style.static: %08lx\n", static_cast<unsigned long>(GetWindowLongA(s, GWL_STYLE)));
    std::printf("style.edit: %08lx ex %08lx\n",
                static_cast<unsigned long>(GetWindowLongA(e, GWL_STYLE)),
                static_cast<unsigned long>(GetWindowLongA(e, GWL_EXSTYLE)));
    std::printf("style.button: %08lx\n", static_cast<unsigned long>(GetWindowLongA(b, GWL_STYLE)));
    RECT r;
    GetClientRect(e, &r);
    PrintRect("edit.client", r);
    std::printf("font.static: %s\n", SendMessageA(s, WM_GETFONT, 0, 0) == 0 ? "null" : "set");
    // Drops whatever creating the controls sent, so that "edit.settext" covers only the text
    // change.
    gNotes.clear();
    // The starting 9,9 lies beyond the three letters of "abc", so an unanswered query is easy to
    // tell from a real selection.
    DWORD from = 9, to = 9;
    SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    std::printf("edit.sel.created: %lu,%lu\n", static_cast<unsigned long>(from),
                static_cast<unsigned long>(to));
    SetWindowTextA(e, "hello");
    SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    std::printf("edit.sel.settext: %lu,%lu\n", static_cast<unsigned long>(from),
                static_cast<unsigned long>(to));
    PrintNotes("edit.settext");
    // Runs past the end of the five letters of "hello". A start of -1 then drops the selection,
    // and the position read back shows where the caret was left.
    SendMessageA(e, EM_SETSEL, 2, 100);
    SendMessageA(e, EM_SETSEL, static_cast<WPARAM>(-1), 0);
    SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    std::printf("edit.sel.minus1: %lu,%lu\n", static_cast<unsigned long>(from),
                static_cast<unsigned long>(to));
    // Start lies after end here, to see whether the control puts them in order.
    SendMessageA(e, EM_SETSEL, 4, 1);
    SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    std::printf("edit.sel.backwards: %lu,%lu\n", static_cast<unsigned long>(from),
                static_cast<unsigned long>(to));
    gNotes.clear();
    // The selection from the backwards probe is still in place, so the letter acts on it. If that
    // is 1 to 4, "hello" becomes "hXo" and the backspace below leaves "ho".
    SendMessageA(e, WM_CHAR, 'X', 1);
    PrintNotes("edit.char");
    SendMessageA(e, WM_CHAR, 0x08, 1);
    PrintNotes("edit.backspace");
    char text[64];
    GetWindowTextA(e, text, sizeof text);
    std::printf("edit.text: %s\n", text);
    // Enter and Tab have no place in a single-line edit; reading the text again shows whether they
    // were inserted or ignored.
    SendMessageA(e, WM_CHAR, '\r', 1);
    SendMessageA(e, WM_CHAR, '\t', 1);
    GetWindowTextA(e, text, sizeof text);
    std::printf("edit.controlchars: %s\n", text);
    PrintNotes("edit.controlchars.notes");
    // Focus is given and taken away before printing, so both notifications appear on one line in
    // order.
    SetFocus(e);
    SetFocus(nullptr);
    PrintNotes("edit.focus");
    // A click sent by message may also move the focus, which is why button.focus is printed next.
    SendMessageA(b, BM_CLICK, 0, 0);
    PrintNotes("button.click");
    std::printf("button.focus: %d\n", GetFocus() == b);
    // Removes the focus and forgets the notes, so the disabled click starts from a clean state.
    SetFocus(nullptr);
    gNotes.clear();
    EnableWindow(b, FALSE);
    SendMessageA(b, BM_CLICK, 0, 0);
    PrintNotes("button.click.disabled");
    DestroyWindow(s);
    DestroyWindow(e);
    DestroyWindow(b);
}

// Walks one report list through columns, rows, selection, hit-testing, scrolling and the mouse.
// Later steps build on the rows, widths and selection left by earlier ones, so moving a step
// changes the answers after it.
void ListView() {
    // Has to come before the InitCommonControlsEx call below, since the question is whether the
    // class can be used without it.
    HWND before = Child(WC_LISTVIEWA, "", LVS_REPORT);
    std::printf("listview.beforeinit: %s\n", before == nullptr ? "fails" : "works");
    if (before != nullptr) DestroyWindow(before);
    INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES};
    std::printf("icc: %d\n", InitCommonControlsEx(&icc));
    HWND list = Child(WC_LISTVIEWA, "", LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                      WS_EX_CLIENTEDGE, 9, 300, 200);
    std::printf("listview.class: %s\n", ClassName(list).c_str());
    std::printf("listview.style: %08lx\n",
                static_cast<unsigned long>(GetWindowLongA(list, GWL_STYLE)));
    // The column header is a child window of the list; null means that there is none.
    HWND header = GetWindow(list, GW_CHILD);
    std::printf("listview.child: %s\n", header ? ClassName(header).c_str() : "none");
    RECT r;
    GetClientRect(list, &r);
    PrintRect("listview.client", r);
    // Both columns ask for right alignment, so reading the formats back shows whether column 0 is
    // treated differently from column 1.
    AddColumn(list, 0, "Title", 100, LVCFMT_RIGHT);
    AddColumn(list, 1, "Date", 80, LVCFMT_RIGHT);
    LVCOLUMNA col{};
    col.mask = LVCF_FMT | LVCF_SUBITEM | LVCF_WIDTH;
    // AddColumn sets no sub-item, and 77 is a marker: if it is printed, the field was not filled
    // in. It is set again before column 1 is read.
    col.iSubItem = 77;
    SendMessageA(list, LVM_GETCOLUMNA, 0, reinterpret_cast<LPARAM>(&col));
    std::printf("column0: fmt %d sub %d cx %d\n", col.fmt, col.iSubItem, col.cx);
    col.iSubItem = 77;
    SendMessageA(list, LVM_GETCOLUMNA, 1, reinterpret_cast<LPARAM>(&col));
    std::printf("column1: fmt %d sub %d cx %d\n", col.fmt, col.iSubItem, col.cx);
    // Only columns 0 and 1 exist so far, so this asks for one past the end.
    std::printf("column.past: %d\n", static_cast<int>(SendMessageA(
                                         list, LVM_GETCOLUMNA, 2, reinterpret_cast<LPARAM>(&col))));
    AddColumn(list, 2, "Link", 50, LVCFMT_LEFT);
    // The width travels in the low word of the parameter. Column 2 is the last one, where this
    // setting may fill the rest of the list instead of only fitting the heading.
    SendMessageA(list, LVM_SETCOLUMNWIDTH, 2, MAKELPARAM(LVSCW_AUTOSIZE_USEHEADER, 0));
    std::printf("column.useheader.last: %d\n",
                static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, 2, 0)));
    // No rows exist yet, so there is no text to fit the width to.
    SendMessageA(list, LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(LVSCW_AUTOSIZE, 0));
    std::printf("column.autosize.empty: %d\n",
                static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, 1, 0)));
    // Puts the layout back to two columns, 100 and 80 wide. The hit tests rely on this: x 150
    // falls in the second column and x 250 right of both.
    SendMessageA(list, LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(80, 0));
    SendMessageA(list, LVM_DELETECOLUMN, 2, 0);
    gNotes.clear();
    // More rows than a 200-pixel list can show, which the scrolling probes need.
    for (int i = 0; i < 30; ++i) AddRow(list, i, "row");
    std::printf("notes.insert: %d first %s\n", static_cast<int>(gNotes.size()),
                gNotes.empty() ? "-" : CodeName(gNotes[0].code));
    gNotes.clear();
    // The left field tells the list which rectangle is wanted and is then overwritten with the
    // coordinate, so it has to be set again before each query.
    RECT item{LVIR_BOUNDS, 0, 0, 0};
    SendMessageA(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    PrintRect("item0.bounds", item);
    item.left = LVIR_LABEL;
    SendMessageA(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    PrintRect("item0.label", item);
    item.left = LVIR_ICON;
    SendMessageA(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
    PrintRect("item1.icon", item);
    std::printf("perpage: %d\n", static_cast<int>(SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0)));

    // Selection notifications.
    SetState(list, 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    PrintNotes("select1");
    // The list allows a single selection, so the notes also show how and in which order row 1
    // loses its state.
    SetState(list, 3, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    PrintNotes("select3");
    // Selecting all rows contradicts LVS_SINGLESEL; both the return value and the notes are of
    // interest.
    std::printf("setall.select: %d\n", SetState(list, -1, LVIS_SELECTED, LVIS_SELECTED));
    PrintNotes("setall.select.notes");
    std::printf("setall.deselect: %d\n", SetState(list, -1, 0, LVIS_SELECTED));
    PrintNotes("setall.deselect.notes");
    // Row 3 must be selected again because the deletion below is meant to hit the selected row.
    SetState(list, 3, LVIS_SELECTED, LVIS_SELECTED);
    gNotes.clear();
    // For this message the row comes from wParam, here 0, and the structure supplies the column
    // and the text.
    LVITEMA t{};
    t.iSubItem = 0;
    t.pszText = const_cast<char*>("new");
    SendMessageA(list, LVM_SETITEMTEXTA, 0, reinterpret_cast<LPARAM>(&t));
    PrintNotes("settext.main");
    t.iSubItem = 1;
    SendMessageA(list, LVM_SETITEMTEXTA, 0, reinterpret_cast<LPARAM>(&t));
    PrintNotes("settext.sub");
    // Only columns 0 and 1 exist at this point.
    t.iSubItem = 5;
    std::printf(
        "settext.pastcolumns: %d\n",
        static_cast<int>(SendMessageA(list, LVM_SETITEMTEXTA, 0, reinterpret_cast<LPARAM>(&t))));
    gNotes.clear();
    SendMessageA(list, LVM_DELETEITEM, 3, 0);
    PrintNotes("delete.selected");
    // Starting from -1 makes the search include row 0; a result of -1 means no row has the flag.
    std::printf("after.delete: next.sel %d next.focus %d\n",
                static_cast<int>(
                    SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)),
                static_cast<int>(
                    SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED)));

    // Hit-testing.
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    // Client coordinates: the header area, a row in its first and second column, right of the
    // columns, left of the window, below it, and near its bottom edge.
    const POINT points[] = {{5, 0}, {5, 30}, {150, 30}, {250, 30}, {-1, 30}, {5, 500}, {5, 190}};
    for (const POINT& p : points) {
        LVHITTESTINFO hit{};
        hit.pt = p;
        int row =
            static_cast<int>(SendMessageA(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        std::printf("hit(%ld,%ld): %d flags %x sub %d\n", static_cast<long>(p.x),
                    static_cast<long>(p.y), row, hit.flags, hit.iSubItem);
    }
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, 0);
    {
        LVHITTESTINFO hit{};
        // The point 150,30 was also tested with full-row selection on, so comparing the two lines
        // shows what that style changes outside the first column.
        hit.pt = POINT{150, 30};
        int row =
            static_cast<int>(SendMessageA(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        std::printf("hit.nofullrow(150,30): %d flags %x\n", row, hit.flags);
    }

    // Scrolling.
    SendMessageA(list, LVM_ENSUREVISIBLE, 20, FALSE);
    std::printf("ensure20.top: %d\n", static_cast<int>(SendMessageA(list, LVM_GETTOPINDEX, 0, 0)));
    SendMessageA(list, LVM_ENSUREVISIBLE, 5, FALSE);
    std::printf("ensure5.top: %d\n", static_cast<int>(SendMessageA(list, LVM_GETTOPINDEX, 0, 0)));
    // Scrolls back to the top, because the rectangles and mouse positions below assume an
    // unscrolled list.
    SendMessageA(list, LVM_ENSUREVISIBLE, 0, FALSE);

    // The header toggled by style.
    LONG style = GetWindowLongA(list, GWL_STYLE);
    // Row 0 is measured with the header hidden, to compare with item0.bounds. The old style is put
    // back before the mouse probes.
    SetWindowLongA(list, GWL_STYLE, style | LVS_NOCOLUMNHEADER);
    item.left = LVIR_BOUNDS;
    SendMessageA(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    PrintRect("item0.noheader", item);
    SetWindowLongA(list, GWL_STYLE, style);

    // The mouse. The list view follows the mouse until a button message arrives, so the
    // release is posted before the press is sent.
    gNotes.clear();
    // The assignment resets the request to LVIR_BOUNDS and yields item itself, so the answer lands
    // in item and its top is that of row 2.
    SendMessageA(list, LVM_GETITEMRECT, 2,
                 reinterpret_cast<LPARAM>(&(item = RECT{LVIR_BOUNDS, 0, 0, 0})));
    const LPARAM at = MAKELPARAM(10, item.top + 2);
    PostMessageA(list, WM_LBUTTONUP, 0, at);
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PrintNotes("mouse.down");
    // Sent directly as well, in case the press did not consume the posted release. Printing after
    // each step shows which one caused which notes.
    SendMessageA(list, WM_LBUTTONUP, 0, at);
    PrintNotes("mouse.up");
    // Empties the queue, so a leftover release cannot end the next press early.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    PrintNotes("mouse.rest");
    // The hit test at 5,190 above tells whether a row lies at this height.
    const LPARAM off = MAKELPARAM(10, 190);
    PostMessageA(list, WM_LBUTTONUP, 0, off);
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, off);
    PrintNotes("mouse.off.down");
    SendMessageA(list, WM_LBUTTONUP, 0, off);
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    PrintNotes("mouse.off.up");
    // Row 2 was the one clicked before, so its state shows whether the second click took away its
    // selection or focus.
    std::printf("mouse.off.state2: %x\n",
                static_cast<unsigned>(
                    SendMessageA(list, LVM_GETITEMSTATE, 2, LVIS_SELECTED | LVIS_FOCUSED)));

    // One of the 30 rows was deleted earlier, so a DELETEALL followed by one DELETE for each
    // remaining row would count 30 notes. The -9 stands for no second note and cannot be mistaken
    // for a row of -1.
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    std::printf("deleteall: %d notes, first %s, second item %d\n", static_cast<int>(gNotes.size()),
                gNotes.empty() ? "-" : CodeName(gNotes[0].code),
                gNotes.size() > 1 ? gNotes[1].item : -9);
    gNotes.clear();
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    PrintNotes("deleteall.empty");
    DestroyWindow(list);
}

// A short list: clicks below the rows, repeated states, a font of the host's.
void ListViewShort() {
    // Relies on ListView having run first, since the common controls are initialised there and not
    // here.
    HWND list = Child(WC_LISTVIEWA, "", LVS_REPORT | LVS_SINGLESEL, WS_EX_CLIENTEDGE, 9, 300, 200);
    // A negative height asks for a character height of 11 rather than a line height.
    HFONT font =
        CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
    // Set before the columns and rows go in, so the rectangles printed below are measured with
    // this font.
    SendMessageA(list, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    AddColumn(list, 0, "Title", 100, LVCFMT_LEFT);
    AddColumn(list, 1, "Date", 80, LVCFMT_LEFT);
    // Three rows leave most of the list empty, so y 150 lies below the last one.
    for (int i = 0; i < 3; ++i) AddRow(list, i, "row");
    RECT item{LVIR_BOUNDS, 0, 0, 0};
    SendMessageA(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    PrintRect("font.item0.bounds", item);
    item.left = LVIR_SELECTBOUNDS;
    SendMessageA(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    PrintRect("font.item0.selectbounds", item);
    gNotes.clear();
    SetState(list, 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    gNotes.clear();
    // Row 1 already has this state; any note would mean the list reports changes that change
    // nothing.
    SetState(list, 1, LVIS_SELECTED, LVIS_SELECTED);
    PrintNotes("samestate");
    LVITEMA t{};
    // The same question for text: the row already reads "row".
    t.pszText = const_cast<char*>("row");
    SendMessageA(list, LVM_SETITEMTEXTA, 1, reinterpret_cast<LPARAM>(&t));
    PrintNotes("sametext");
    // The mask holds only the focus bit, so the selection of row 1 is not touched.
    SetState(list, -1, 0, LVIS_FOCUSED);
    PrintNotes("setall.unfocus");
    // Gives row 1 both states back, so the click below the rows has something to clear.
    SetState(list, 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    gNotes.clear();
    const LPARAM off = MAKELPARAM(10, 150);
    PostMessageA(list, WM_LBUTTONUP, 0, off);
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, off);
    SendMessageA(list, WM_LBUTTONUP, 0, off);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    PrintNotes("short.off");
    RECT row1{LVIR_BOUNDS, 0, 0, 0};
    SendMessageA(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row1));
    // Sent without a preceding press, so the notes belong to the double-click message alone.
    SendMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, row1.top + 2));
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    PrintNotes("dblclick.row");
    SendMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, off);
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    PrintNotes("dblclick.off");
    std::printf("short.off.state1: %x\n",
                static_cast<unsigned>(
                    SendMessageA(list, LVM_GETITEMSTATE, 1, LVIS_SELECTED | LVIS_FOCUSED)));
    // Removing row 2 makes row 1 the last. It then gets the focus and is deleted too, so the
    // answer is either row 0, the only one left, or -1.
    SendMessageA(list, LVM_DELETEITEM, 2, 0);
    SetState(list, 1, LVIS_FOCUSED, LVIS_FOCUSED);
    SendMessageA(list, LVM_DELETEITEM, 1, 0);
    std::printf("focus.after.deletelast: %d\n",
                static_cast<int>(
                    SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED)));
    // Inserts a row that is selected from the start, to see whether that brings a state note
    // besides the insert note, and whether the row counts as selected.
    LVITEMA ins{};
    ins.mask = LVIF_TEXT | LVIF_STATE;
    ins.iItem = 0;
    ins.pszText = const_cast<char*>("new");
    ins.state = LVIS_SELECTED;
    ins.stateMask = LVIS_SELECTED;
    gNotes.clear();
    SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins));
    PrintNotes("insert.selected");
    std::printf("insert.selected.state: %x count %d\n",
                static_cast<unsigned>(
                    SendMessageA(list, LVM_GETITEMSTATE, 0, LVIS_SELECTED | LVIS_FOCUSED)),
                static_cast<int>(SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0)));
    // The list goes before the font, because a control goes on using the font it was given and
    // does not own it.
    DestroyWindow(list);
    DeleteObject(font);
    for (int c = 0; c <= 30; ++c)
        std::printf("allcolor.%d: %06lx\n", c, static_cast<unsigned long>(GetSysColor(c)));
}

// A list whose parent keeps the rows (LVS_OWNERDATA): the count, the texts asked for, what
// inserting, setting texts and shrinking do.
void OwnerData() {
    // The style makes the list keep only a count and ask the parent for text through
    // LVN_GETDISPINFOA, which ParentProc answers.
    HWND list = Child(WC_LISTVIEWA, "", LVS_REPORT | LVS_SINGLESEL | LVS_OWNERDATA,
                      WS_EX_CLIENTEDGE, 9, 300, 200);
    AddColumn(list, 0, "Title", 100, LVCFMT_LEFT);
    AddColumn(list, 1, "Date", 80, LVCFMT_LEFT);
    gNotes.clear();
    // Declares rows 0 to 4 without adding any.
    std::printf("od.setcount: %d\n",
                static_cast<int>(SendMessageA(list, LVM_SETITEMCOUNT, 5, LVSICF_NOSCROLL)));
    std::printf("od.count: %d\n", static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)));
    PrintNotes("od.setcount.notes");
    // Room for the whole text, for two letters and the terminator, and for the terminator alone.
    const int rooms[] = {256, 3, 1};
    // Row 2 is even and row 3 odd, so both ways in which ParentProc supplies text are used. With
    // room for 3, row 2 is cut by the parent's copy, while the list itself has to shorten the
    // "r3c0" it gets by pointer. Column 2 does not exist.
    for (int row = 2; row <= 3; ++row)
        for (int column = 0; column <= 2; ++column)
            for (int room : rooms) {
                // The text survives if the list writes nothing, which tells an untouched buffer
                // from an emptied one.
                char buffer[256] = "unchanged";
                LVITEMA item{};
                item.iSubItem = column;
                item.pszText = buffer;
                item.cchTextMax = room;
                const int n =
                    static_cast<int>(SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row),
                                                  reinterpret_cast<LPARAM>(&item)));
                std::printf("od.text.%d.%d.%d: %d '%s'\n", row, column, room, n, buffer);
            }
    PrintNotes("od.text.notes");
    LVITEMA t{};
    t.iSubItem = 1;
    t.pszText = const_cast<char*>("mine");
    // The texts belong to the parent, so this asks what the list answers when told to store one.
    std::printf("od.settext: %d\n", static_cast<int>(SendMessageA(list, LVM_SETITEMTEXTA, 2,
                                                                  reinterpret_cast<LPARAM>(&t))));
    // Tries to add a row to a list that only knows a count; the count printed next shows the
    // effect.
    AddRow(list, 0, "ignored");
    std::printf("od.insert.count: %d\n",
                static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)));
    PrintNotes("od.insert.notes");
    // Row `row` selected and focused; then `message` with `count`; what is left.
    auto after = [list](const char* name, int row, UINT message, int count) {
        SetState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        gNotes.clear();
        SendMessageA(list, message, static_cast<WPARAM>(count), 0);
        // Gives the first row with the flag, or -1 if there is none.
        auto first = [list](UINT flags) {
            return static_cast<int>(
                SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), flags));
        };
        std::printf("%s: count %d sel %d focus %d selcount %d\n", name,
                    static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)),
                    first(LVNI_SELECTED), first(LVNI_FOCUSED),
                    static_cast<int>(SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0)));
        PrintNotes((std::string(name) + ".notes").c_str());
    };
    // Row 4 is selected and then falls outside the new range of 0 to 2, which shows whether
    // selection and focus vanish with it and whether the parent is told.
    after("od.shrunk", 4, LVM_SETITEMCOUNT, 3);
    after("od.cleared", 1, LVM_DELETEALLITEMS, 0);
    DestroyWindow(list);
}

}  // namespace

int main() {
    // Whoever runs it bounds its time: the list view follows the mouse in a loop of its own.
    WNDCLASSA wc{};
    wc.lpfnWndProc = &ParentProc;
    wc.lpszClassName = "QuorvProbeParent";
    RegisterClassA(&wc);
    // A popup without border or caption keeps the system's frame sizes out of the numbers. At 400
    // by 300 it holds the largest children, 300 by 200 at 10,10. Assigning gParent here is what
    // makes ParentProc start noting.
    gParent = CreateWindowExA(0, "QuorvProbeParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                              nullptr, nullptr, nullptr, nullptr);
    // The order is part of the probe: ListView must be the first to use the list class, and the
    // two after it depend on its initialisation.
    Windows();
    Gdi();
    Controls();
    ListView();
    ListViewShort();
    OwnerData();
    DestroyWindow(gParent);
    std::fflush(stdout);
    return 0;
}
