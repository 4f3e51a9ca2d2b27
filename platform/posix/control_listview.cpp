// "SysListView32" in report view: columns, rows of texts with item states, the selection and
// focus, scrolling by whole rows, and the notifications to the parent in the order Windows sends
// them. Rows are in one vector, each with its texts in one buffer, so that appending is amortised
// constant work, a row costs one allocation, and memory grows with the texts alone. A list made
// with LVS_OWNERDATA keeps only the rows' states: its parent keeps the texts and gives them on
// LVN_GETDISPINFO, and LVM_SETITEMCOUNT says how many rows there are.
#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/posix/control_internal.h"

namespace qwin::controls {
namespace {

// Nothing is drawn, so there are no font metrics: rows and the header have the heights Wine's
// list view gives them with an 8-point font, and hit-testing and item rectangles use them
// alike. Autosized columns and label rectangles count kCharWidth pixels a byte.
constexpr int kRowHeight = 13;
constexpr int kHeaderHeight = 16;
constexpr int kLabelIndent = 2;  // where a row's label starts, past its (empty) icon
constexpr int kSmallIconHeight = 16;
constexpr int kCharWidth = 6;
constexpr int kTextMargin = 12;
constexpr size_t kShortTextRoom = 40;  // bytes kept for each subitem of a new row
constexpr int kDispTextSize = 260;     // the room a text is asked into for measuring
constexpr UINT kStateBits = LVIS_FOCUSED | LVIS_SELECTED | LVIS_CUT | LVIS_DROPHILITED |
                            LVIS_STATEIMAGEMASK | 0x0F00;  // the overlay image bits

struct Column {
    int fmt = LVCFMT_LEFT;
    int cx = 0;
    std::string text;
    int subItem = 0;  // as given with LVCF_SUBITEM; 0 otherwise
    int image = 0;
};

// A row's texts by column, each ended by a NUL in one buffer (they come as C strings, so none
// holds one); missing ones are empty.
class RowTexts {
  public:
    size_t Count() const { return count_; }
    void Reserve(size_t bytes) { packed_.reserve(bytes); }
    std::string_view At(size_t column) const {
        if (column >= count_) return {};
        const size_t begin = Begin(column);
        return std::string_view(packed_).substr(begin, packed_.find('\0', begin) - begin);
    }
    void Set(size_t column, std::string_view text) {
        if (column >= count_) {
            packed_.append(column - count_, '\0');
            packed_ += text;
            packed_ += '\0';
            count_ = column + 1;
            return;
        }
        const size_t begin = Begin(column);
        packed_.replace(begin, packed_.find('\0', begin) - begin, text);
    }
    // An empty text before `column`'s; nothing when there is no text there.
    void InsertEmpty(size_t column) {
        if (column >= count_) return;
        packed_.insert(Begin(column), 1, '\0');
        ++count_;
    }
    void Erase(size_t column) {
        if (column >= count_) return;
        const size_t begin = Begin(column);
        packed_.erase(begin, packed_.find('\0', begin) - begin + 1);
        --count_;
    }

  private:
    size_t Begin(size_t column) const {
        size_t at = 0;
        for (size_t i = 0; i < column; ++i) at = packed_.find('\0', at) + 1;
        return at;
    }
    std::string packed_;
    size_t count_ = 0;
};

struct Row {
    RowTexts texts;
    UINT state = 0;
    int image = 0;
    int indent = 0;
    LPARAM lParam = 0;
};

struct ListView : Base {
    std::vector<Column> columns;
    std::vector<Row> rows;
    DWORD exStyle = 0;
    bool ownerData = false;  // fixed when the window is made, as on Windows
    int focused = -1;
    int selected = 0;  // how many rows are selected
    int mark = -1;
    int top = 0;
    bool pressing = false;
    COLORREF bkColor = RGB(255, 255, 255);
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF textBkColor = RGB(255, 255, 255);

    int Count() const { return static_cast<int>(rows.size()); }
    bool Valid(int i) const { return i >= 0 && i < Count(); }
};

bool Report(HWND hwnd) {
    return (GetWindowLongA(hwnd, GWL_STYLE) & LVS_TYPEMASK) == LVS_REPORT;
}

int HeaderHeight(HWND hwnd) {
    const LONG style = GetWindowLongA(hwnd, GWL_STYLE);
    return (style & LVS_TYPEMASK) == LVS_REPORT && !(style & LVS_NOCOLUMNHEADER) ? kHeaderHeight
                                                                                 : 0;
}

// Whole rows that fit below the header.
int PerPage(HWND hwnd) {
    RECT client;
    GetClientRect(hwnd, &client);
    return std::max(0, (client.bottom - HeaderHeight(hwnd)) / kRowHeight);
}

void ClampTop(HWND hwnd, ListView* lv) {
    lv->top = std::max(0, std::min(lv->top, lv->Count() - PerPage(hwnd)));
}

int TotalWidth(const ListView* lv) {
    int width = 0;
    for (const Column& c : lv->columns) width += c.cx;
    return width;
}

std::string_view TextAt(const Row& row, int column) {
    return column >= 0 ? row.texts.At(static_cast<size_t>(column)) : std::string_view();
}

int CopyOut(std::string_view text, char* out, int capacity) {
    if (out == nullptr || capacity <= 0) return 0;
    const int n = std::min<int>(static_cast<int>(text.size()), capacity - 1);
    // An empty view may have no address at all.
    if (n > 0) std::memcpy(out, text.data(), static_cast<size_t>(n));
    out[n] = '\0';
    return n;
}

// The text of row i's column into `out` (`capacity` bytes, always ended); its length. A list
// whose parent keeps the texts asks the parent, which may also point pszText at its own copy.
int CopyItemText(HWND hwnd, const ListView* lv, int i, int column, char* out, int capacity) {
    if (!lv->ownerData) return CopyOut(TextAt(lv->rows[i], column), out, capacity);
    if (out == nullptr || capacity <= 0) return 0;
    *out = '\0';
    NMLVDISPINFOA info{};
    info.item.mask = LVIF_TEXT;
    info.item.iItem = i;
    info.item.iSubItem = column;
    info.item.pszText = out;
    info.item.cchTextMax = capacity;
    NotifyParent(hwnd, LVN_GETDISPINFOA, &info.hdr);
    const char* given = info.item.pszText;
    if (given != out) {
        const bool text = given != nullptr && given != LPSTR_TEXTCALLBACKA;
        return CopyOut(text ? std::string_view(given) : std::string_view(), out, capacity);
    }
    out[capacity - 1] = '\0';
    return static_cast<int>(std::strlen(out));
}

// The same as a string, as far as a text is measured.
std::string ItemText(HWND hwnd, const ListView* lv, int i, int column) {
    if (!lv->ownerData) return std::string(TextAt(lv->rows[i], column));
    char buffer[kDispTextSize];
    const int n = CopyItemText(hwnd, lv, i, column, buffer, kDispTextSize);
    return std::string(buffer, static_cast<size_t>(n));
}

void SetTextAt(Row& row, int column, const char* text) {
    // A text to be asked for later is not offered: there is nothing to ask it for.
    row.texts.Set(static_cast<size_t>(column),
                  text != nullptr && text != LPSTR_TEXTCALLBACKA ? text : "");
}

bool SubItemValid(const ListView* lv, int subItem) {
    // A list whose parent keeps the rows asks it about any column at all.
    if (lv->ownerData) return subItem >= 0;
    return subItem >= 0 && subItem < std::max<int>(1, static_cast<int>(lv->columns.size()));
}

LRESULT Notify(HWND hwnd, UINT code, int item, UINT newState, UINT oldState, UINT changed,
               LPARAM lParam) {
    NMLISTVIEW nm{};
    nm.iItem = item;
    nm.uNewState = newState;
    nm.uOldState = oldState;
    nm.uChanged = changed;
    nm.lParam = lParam;
    return NotifyParent(hwnd, code, &nm.hdr);
}

bool SetMain(HWND hwnd, ListView* lv, int i, const LVITEMA& item);

bool SetState(HWND hwnd, ListView* lv, int i, UINT state, UINT mask) {
    LVITEMA item{};
    item.mask = LVIF_STATE;
    item.state = state;
    item.stateMask = mask;
    return SetMain(hwnd, lv, i, item);
}

// Deselects every row but `keep`, each with its notifications.
void DeselectAllBut(HWND hwnd, ListView* lv, int keep) {
    for (int i = 0; i < lv->Count() && lv->selected > 0; ++i) {
        if (i == keep || !(lv->rows[i].state & LVIS_SELECTED)) continue;
        if (lv->selected == 1 && lv->Valid(keep) && (lv->rows[keep].state & LVIS_SELECTED)) break;
        SetState(hwnd, lv, i, 0, LVIS_SELECTED);
    }
}

// Changes what `item` asks of row i's own item (not its subitems): LVN_ITEMCHANGING first,
// which the parent may refuse, then the change, then LVN_ITEMCHANGED. Selecting a row in a
// single-selection list deselects the others, and focusing one takes the focus from the row
// that had it, each with notifications of their own, between the two.
bool SetMain(HWND hwnd, ListView* lv, int i, const LVITEMA& given) {
    if (!lv->Valid(i)) return false;
    // A list whose parent keeps the rows keeps their states alone (SetItem refuses the rest).
    LVITEMA item = given;
    if (lv->ownerData) item.mask &= LVIF_STATE;
    const Row& row = lv->rows[i];
    const UINT oldState = row.state;
    UINT newState = oldState;
    UINT changed = 0;
    if (item.mask & LVIF_STATE) {
        newState = (oldState & ~item.stateMask) | (item.state & item.stateMask & kStateBits);
        if (newState != oldState) changed |= LVIF_STATE;
    }
    const char* text = nullptr;
    if (item.mask & LVIF_TEXT) {
        text = item.pszText != nullptr && item.pszText != LPSTR_TEXTCALLBACKA ? item.pszText : "";
        if (TextAt(row, 0) != text) changed |= LVIF_TEXT;
    }
    if ((item.mask & LVIF_PARAM) && item.lParam != row.lParam) changed |= LVIF_PARAM;
    if ((item.mask & LVIF_IMAGE) && item.iImage != row.image) changed |= LVIF_IMAGE;
    if ((item.mask & LVIF_INDENT) && item.iIndent != row.indent) changed |= LVIF_INDENT;
    // LVN_ITEMCHANGING goes even when nothing changes, naming what was asked instead; the
    // states are told only when they were asked about.
    const LPARAM param = row.lParam;
    const bool states = (item.mask & LVIF_STATE) != 0;
    if (Notify(hwnd, LVN_ITEMCHANGING, i, states ? newState : 0, states ? oldState : 0,
               changed != 0 ? changed : item.mask, param))
        return false;
    if (changed == 0) return true;
    if (!lv->Valid(i)) return false;

    if (changed & LVIF_STATE) {
        const UINT gained = newState & ~oldState;
        const UINT lost = oldState & ~newState;
        if ((gained & LVIS_SELECTED) && (GetWindowLongA(hwnd, GWL_STYLE) & LVS_SINGLESEL))
            DeselectAllBut(hwnd, lv, i);
        if (gained & LVIS_FOCUSED) {
            if (lv->Valid(lv->focused) && lv->focused != i)
                SetState(hwnd, lv, lv->focused, 0, LVIS_FOCUSED);
            lv->focused = i;
        } else if ((lost & LVIS_FOCUSED) && lv->focused == i) {
            lv->focused = -1;
        }
        if (!lv->Valid(i)) return false;
        if (gained & LVIS_SELECTED) lv->selected++;
        if (lost & LVIS_SELECTED) lv->selected--;
    }
    Row& r = lv->rows[i];
    if (changed & LVIF_STATE) r.state = newState;
    if (changed & LVIF_TEXT) SetTextAt(r, 0, text);
    if (changed & LVIF_PARAM) r.lParam = item.lParam;
    if (changed & LVIF_IMAGE) r.image = item.iImage;
    if (changed & LVIF_INDENT) r.indent = item.iIndent;
    Notify(hwnd, LVN_ITEMCHANGED, i, states ? newState : 0, states ? oldState : 0, changed,
           r.lParam);
    return true;
}

// LVM_SETITEMSTATE: one row, or with -1 every row (never focusing them all, nor selecting them
// all in a single-selection list).
bool SetItemState(HWND hwnd, ListView* lv, int i, UINT state, UINT mask) {
    if (i != -1) return SetState(hwnd, lv, i, state, mask);
    const UINT wanted = state & mask;
    if (wanted & LVIS_FOCUSED) return false;
    if ((wanted & LVIS_SELECTED) && (GetWindowLongA(hwnd, GWL_STYLE) & LVS_SINGLESEL)) return false;
    // Deselecting all when nothing is selected is nothing at all; otherwise every row hears of
    // it, changed or not.
    if (mask == LVIS_SELECTED && wanted == 0 && lv->selected == 0) return true;
    bool ok = true;
    for (int k = 0; k < lv->Count(); ++k) ok = SetState(hwnd, lv, k, state, mask) && ok;
    return ok;
}

int InsertItem(HWND hwnd, ListView* lv, const LVITEMA* item) {
    if (item == nullptr || item->iSubItem != 0) return -1;
    // A list whose parent keeps the rows only counts one more, at the end, without a word.
    if (lv->ownerData) {
        lv->rows.emplace_back();
        return lv->Count() - 1;
    }
    const int at = std::max(0, std::min(item->iItem, lv->Count()));
    Row row;
    // Where subitems may follow, room for a short text (a date, a size) in each of them,
    // taken before the row's own text so that a row like that allocates once.
    if ((item->mask & LVIF_TEXT) && lv->columns.size() > 1 && item->pszText != nullptr &&
        item->pszText != LPSTR_TEXTCALLBACKA)
        row.texts.Reserve(std::strlen(item->pszText) + 1 +
                          kShortTextRoom * (lv->columns.size() - 1));
    if (item->mask & LVIF_TEXT) SetTextAt(row, 0, item->pszText);
    if (item->mask & LVIF_PARAM) row.lParam = item->lParam;
    if (item->mask & LVIF_IMAGE) row.image = item->iImage;
    if (item->mask & LVIF_INDENT) row.indent = item->iIndent;
    UINT state = (item->mask & LVIF_STATE) ? item->state & item->stateMask & kStateBits : 0;
    if (lv->focused >= at) lv->focused++;
    if (lv->mark >= at) lv->mark++;
    const LPARAM param = row.lParam;
    lv->rows.insert(lv->rows.begin() + at, std::move(row));
    // A new row's state is taken as it comes, without notifications of its own.
    if (state & LVIS_SELECTED) {
        if (GetWindowLongA(hwnd, GWL_STYLE) & LVS_SINGLESEL) DeselectAllBut(hwnd, lv, at);
        lv->selected++;
    }
    if (state & LVIS_FOCUSED) {
        if (lv->Valid(lv->focused)) lv->rows[lv->focused].state &= ~static_cast<UINT>(LVIS_FOCUSED);
        lv->focused = at;
    }
    lv->rows[at].state = state;
    // A row that comes with a state is told as having changed to it, before it is told as new.
    if (state != 0) {
        Notify(hwnd, LVN_ITEMCHANGING, at, state, 0, LVIF_STATE, param);
        Notify(hwnd, LVN_ITEMCHANGED, at, state, 0, LVIF_STATE, param);
    }
    Notify(hwnd, LVN_INSERTITEM, at, 0, 0, 0, param);
    return at;
}

// After row i went: the indexes after it move up. The focus of a row that went passes,
// silently, to the row that took its place (or the new last one).
void Removed(HWND hwnd, ListView* lv, int i, bool hadFocus) {
    if (hadFocus && lv->Count() > 0) {
        lv->focused = std::min(i, lv->Count() - 1);
        lv->rows[lv->focused].state |= LVIS_FOCUSED;
    } else if (lv->focused == i) {
        lv->focused = -1;
    } else if (lv->focused > i) {
        lv->focused--;
    }
    if (lv->mark == i)
        lv->mark = -1;
    else if (lv->mark > i)
        lv->mark--;
    ClampTop(hwnd, lv);
}

bool DeleteItem(HWND hwnd, ListView* lv, int i) {
    if (!lv->Valid(i)) return false;
    // The row lets go of its selection and focus, with notifications, before it goes.
    const bool hadFocus = lv->focused == i;
    SetState(hwnd, lv, i, 0, LVIS_SELECTED | LVIS_FOCUSED);
    if (!lv->Valid(i)) return false;
    Notify(hwnd, LVN_DELETEITEM, i, 0, 0, 0, lv->rows[i].lParam);
    if (!lv->Valid(i)) return false;
    if (lv->rows[i].state & LVIS_SELECTED) lv->selected--;
    lv->rows.erase(lv->rows.begin() + i);
    Removed(hwnd, lv, i, hadFocus);
    return true;
}

// The selection and focus go silently; then the rows.
void DeleteAllItems(HWND hwnd, ListView* lv) {
    for (Row& r : lv->rows) r.state &= ~static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED);
    lv->selected = 0;
    lv->mark = -1;
    lv->focused = -1;
    // A parent that answers TRUE to LVN_DELETEALLITEMS does without one LVN_DELETEITEM a row,
    // and the parent of a list whose rows it keeps never hears of them one by one.
    const bool quiet = Notify(hwnd, LVN_DELETEALLITEMS, -1, 0, 0, 0, 0) != 0 || lv->ownerData;
    if (!quiet)
        for (int i = lv->Count() - 1; i >= 0; --i) {
            if (!lv->Valid(i)) continue;
            Notify(hwnd, LVN_DELETEITEM, i, 0, 0, 0, lv->rows[i].lParam);
        }
    lv->rows.clear();
    lv->rows.shrink_to_fit();
    lv->selected = 0;
    lv->top = 0;
}

bool EnsureVisible(HWND hwnd, ListView* lv, int i);

// The count of a list whose parent keeps the rows: rows that go take their selection and focus
// with them, silently; unless told not to, the focused row is scrolled into view.
bool SetOwnerDataCount(HWND hwnd, ListView* lv, int count, LPARAM flags) {
    count = std::max(0, count);
    for (int i = count; i < lv->Count(); ++i)
        if (lv->rows[i].state & LVIS_SELECTED) lv->selected--;
    if (lv->focused >= count) lv->focused = -1;
    lv->rows.resize(static_cast<size_t>(count));
    ClampTop(hwnd, lv);
    if (!(flags & LVSICF_NOSCROLL) && lv->Valid(lv->focused)) EnsureVisible(hwnd, lv, lv->focused);
    return true;
}

int NextItem(const ListView* lv, int start, UINT flags) {
    const UINT need = flags & (LVNI_FOCUSED | LVNI_SELECTED | LVNI_CUT | LVNI_DROPHILITED);
    auto matches = [&](int i) { return (lv->rows[i].state & need) == need; };
    if (flags & LVNI_ABOVE) {
        for (int i = start - 1; i >= 0; --i)
            if (lv->Valid(i) && matches(i)) return i;
        return -1;
    }
    // The focused row is known at once; with nothing selected there is nothing to look for.
    if ((need & LVNI_FOCUSED) &&
        !(lv->Valid(lv->focused) && lv->focused > start && matches(lv->focused)))
        return -1;
    if (need & LVNI_FOCUSED) return lv->focused;
    if ((need & LVNI_SELECTED) && lv->selected == 0) return -1;
    for (int i = std::max(0, start + 1); i < lv->Count(); ++i)
        if (matches(i)) return i;
    return -1;
}

RECT RowRect(HWND hwnd, const ListView* lv, int i) {
    const int top = HeaderHeight(hwnd) + (i - lv->top) * kRowHeight;
    return RECT{0, top, TotalWidth(lv), top + kRowHeight};
}

bool ItemRect(HWND hwnd, const ListView* lv, int i, RECT* out) {
    if (out == nullptr || !lv->Valid(i)) return false;
    RECT r = RowRect(hwnd, lv, i);
    const int first = lv->columns.empty() ? 0 : lv->columns.front().cx;
    switch (out->left) {
        case LVIR_BOUNDS:
            break;
        case LVIR_ICON:  // no image list: no width, the height of a small icon
            r.left = r.right = kLabelIndent;
            r.bottom = r.top + kSmallIconHeight;
            break;
        case LVIR_LABEL:
            r.left = kLabelIndent;
            r.right = first;
            break;
        case LVIR_SELECTBOUNDS:
            // Without full-row selection, the label's text only.
            if (!(lv->exStyle & LVS_EX_FULLROWSELECT)) {
                const int text =
                    static_cast<int>(ItemText(hwnd, lv, i, 0).size()) * kCharWidth + kTextMargin;
                r.left = kLabelIndent;
                r.right = std::min(first, kLabelIndent + text);
            }
            break;
        default:
            return false;
    }
    *out = r;
    return true;
}

int HitTest(HWND hwnd, const ListView* lv, LVHITTESTINFO* info) {
    if (info == nullptr) return -1;
    info->flags = 0;
    info->iItem = -1;
    info->iSubItem = 0;
    RECT client;
    GetClientRect(hwnd, &client);
    const POINT pt = info->pt;
    if (pt.x < client.left) info->flags |= LVHT_TOLEFT;
    if (pt.x >= client.right) info->flags |= LVHT_TORIGHT;
    if (pt.y < client.top) info->flags |= LVHT_ABOVE;
    if (pt.y >= client.bottom) info->flags |= LVHT_BELOW;
    if (info->flags != 0) return -1;
    const int header = HeaderHeight(hwnd);
    if (pt.y < header) {  // the header is above the rows
        info->flags = LVHT_ABOVE;
        return -1;
    }
    info->flags = LVHT_NOWHERE;
    const int row = lv->top + (pt.y - header) / kRowHeight;
    if (!lv->Valid(row)) return -1;
    int left = 0;
    int column = -1;
    for (size_t c = 0; c < lv->columns.size(); ++c) {
        if (pt.x >= left && pt.x < left + lv->columns[c].cx) column = static_cast<int>(c);
        left += lv->columns[c].cx;
    }
    // Without full-row selection only the first column's label is the item; with it the rest
    // of the row is on the item, though not on its label. LVM_HITTEST names no subitem.
    if (column < 0 || (column > 0 && !(lv->exStyle & LVS_EX_FULLROWSELECT))) return -1;
    info->flags = column == 0 ? LVHT_ONITEMLABEL : LVHT_ONITEM;
    info->iItem = row;
    return row;
}

int AutoWidth(HWND hwnd, const ListView* lv, int column, bool useHeader) {
    size_t longest = 0;
    for (int i = 0; i < lv->Count(); ++i)
        longest = std::max(longest, ItemText(hwnd, lv, i, column).size());
    if (useHeader) longest = std::max(longest, lv->columns[column].text.size());
    return static_cast<int>(longest) * kCharWidth + kTextMargin;
}

bool SetColumnWidth(HWND hwnd, ListView* lv, int column, int cx) {
    if (column < 0 || column >= static_cast<int>(lv->columns.size())) return false;
    if (cx == LVSCW_AUTOSIZE || cx == LVSCW_AUTOSIZE_USEHEADER) {
        const bool useHeader = cx == LVSCW_AUTOSIZE_USEHEADER;
        cx = AutoWidth(hwnd, lv, column, useHeader);
        // The last column, sized to its header, fills what is left of the width.
        if (useHeader && column + 1 == static_cast<int>(lv->columns.size())) {
            RECT client;
            GetClientRect(hwnd, &client);
            cx = std::max(
                cx, static_cast<int>(client.right) - (TotalWidth(lv) - lv->columns[column].cx));
        }
    }
    lv->columns[column].cx = std::max(0, cx);
    return true;
}

void ApplyColumn(Column& c, const LVCOLUMNA& in) {
    if (in.mask & LVCF_FMT) c.fmt = in.fmt;
    if (in.mask & LVCF_WIDTH) c.cx = std::max(0, in.cx);
    if ((in.mask & LVCF_TEXT) && in.pszText != nullptr) c.text = in.pszText;
    if (in.mask & LVCF_SUBITEM) c.subItem = in.iSubItem;
    if (in.mask & LVCF_IMAGE) c.image = in.iImage;
}

int InsertColumn(ListView* lv, int at, const LVCOLUMNA* in) {
    if (in == nullptr || at < 0) return -1;
    at = std::min(at, static_cast<int>(lv->columns.size()));
    Column c;
    ApplyColumn(c, *in);
    lv->columns.insert(lv->columns.begin() + at, c);
    // The rows' own texts stay in the first column; subitems from there on move right.
    const size_t from = static_cast<size_t>(std::max(at, 1));
    if (lv->columns.size() > 1)
        for (Row& r : lv->rows) r.texts.InsertEmpty(from);
    return at;
}

bool DeleteColumn(ListView* lv, int at) {
    if (at < 0 || at >= static_cast<int>(lv->columns.size())) return false;
    lv->columns.erase(lv->columns.begin() + at);
    for (Row& r : lv->rows) r.texts.Erase(static_cast<size_t>(at));
    return true;
}

bool GetColumn(const ListView* lv, int at, LVCOLUMNA* out) {
    if (out == nullptr || at < 0 || at >= static_cast<int>(lv->columns.size())) return false;
    const Column& c = lv->columns[at];
    if (out->mask & LVCF_FMT) out->fmt = c.fmt;
    if (out->mask & LVCF_WIDTH) out->cx = c.cx;
    if (out->mask & LVCF_TEXT) CopyOut(c.text, out->pszText, out->cchTextMax);
    if (out->mask & LVCF_SUBITEM) out->iSubItem = c.subItem;
    if (out->mask & LVCF_IMAGE) out->iImage = c.image;
    if (out->mask & LVCF_ORDER) out->iOrder = at;
    return true;
}

bool SetItem(HWND hwnd, ListView* lv, const LVITEMA* item) {
    if (item == nullptr || !lv->Valid(item->iItem) || !SubItemValid(lv, item->iSubItem))
        return false;
    // A list whose parent keeps the rows keeps their states, nothing else.
    if (lv->ownerData && (item->iSubItem != 0 || (item->mask & ~static_cast<UINT>(LVIF_STATE))))
        return false;
    if (item->iSubItem == 0) return SetMain(hwnd, lv, item->iItem, *item);
    // Subitems have a text only, and their changes go unannounced.
    if ((item->mask & LVIF_TEXT) && !lv->ownerData)
        SetTextAt(lv->rows[item->iItem], item->iSubItem, item->pszText);
    return true;
}

bool GetItem(HWND hwnd, const ListView* lv, LVITEMA* item) {
    if (item == nullptr || !lv->Valid(item->iItem) || !SubItemValid(lv, item->iSubItem))
        return false;
    if (item->mask & LVIF_TEXT)
        CopyItemText(hwnd, lv, item->iItem, item->iSubItem, item->pszText, item->cchTextMax);
    if (!lv->Valid(item->iItem)) return false;
    const Row& r = lv->rows[item->iItem];
    if (item->mask & LVIF_STATE) item->state = r.state & item->stateMask;
    if (item->mask & LVIF_PARAM) item->lParam = r.lParam;
    if (item->mask & LVIF_IMAGE) item->iImage = r.image;
    if (item->mask & LVIF_INDENT) item->iIndent = r.indent;
    return true;
}

bool EnsureVisible(HWND hwnd, ListView* lv, int i) {
    if (!lv->Valid(i)) return false;
    const int page = std::max(1, PerPage(hwnd));
    if (i < lv->top)
        lv->top = i;
    else if (i >= lv->top + page)
        lv->top = i - page + 1;
    ClampTop(hwnd, lv);
    return true;
}

// A press on a row selects and focuses it alone, scrolls it wholly into view and takes the
// keyboard focus; a press off the rows takes the focus and clears the selection. Both begin
// with NM_RELEASEDCAPTURE, the end of Windows' own wait for a drag; NM_CLICK follows when the
// button comes up.
void Press(HWND hwnd, ListView* lv, LPARAM lParam) {
    NMHDR released{};
    NotifyParent(hwnd, NM_RELEASEDCAPTURE, &released);
    LVHITTESTINFO hit{};
    hit.pt = POINT{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
    const int row = HitTest(hwnd, lv, &hit);
    lv->pressing = true;
    if (row < 0) {
        if (GetFocus() != hwnd) SetFocus(hwnd);
        DeselectAllBut(hwnd, lv, -1);
        return;
    }
    DeselectAllBut(hwnd, lv, row);
    SetState(hwnd, lv, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    lv->mark = row;
    EnsureVisible(hwnd, lv, row);
    if (GetFocus() != hwnd) SetFocus(hwnd);
}

// The keys held with a click, as NMITEMACTIVATE tells them.
UINT KeyFlags(WPARAM keys) {
    UINT flags = 0;
    if (keys & MK_CONTROL) flags |= 0x0001;  // LVKF_CONTROL
    if (keys & MK_SHIFT) flags |= 0x0002;    // LVKF_SHIFT
    return flags;
}

void Release(HWND hwnd, ListView* lv, WPARAM keys, LPARAM lParam) {
    if (!lv->pressing) return;
    lv->pressing = false;
    NMITEMACTIVATE nm{};
    LVHITTESTINFO hit{};
    hit.pt = POINT{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
    nm.iItem = HitTest(hwnd, lv, &hit);
    nm.iSubItem = hit.iSubItem;
    nm.ptAction = hit.pt;
    if (lv->Valid(nm.iItem)) nm.lParam = lv->rows[nm.iItem].lParam;
    nm.uKeyFlags = KeyFlags(keys);
    NotifyParent(hwnd, NM_CLICK, &nm.hdr);
}

// A double click: NM_DBLCLK, and over a row LVN_ITEMACTIVATE too. The selection was made by
// the press before it.
void DoubleClick(HWND hwnd, ListView* lv, WPARAM keys, LPARAM lParam) {
    NMHDR released{};
    NotifyParent(hwnd, NM_RELEASEDCAPTURE, &released);
    LVHITTESTINFO hit{};
    hit.pt = POINT{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
    NMITEMACTIVATE nm{};
    nm.iItem = HitTest(hwnd, lv, &hit);
    nm.ptAction = hit.pt;
    nm.uKeyFlags = KeyFlags(keys);
    if (lv->Valid(nm.iItem)) nm.lParam = lv->rows[nm.iItem].lParam;
    NotifyParent(hwnd, NM_DBLCLK, &nm.hdr);
    if (!lv->Valid(nm.iItem)) return;
    NMITEMACTIVATE activate = nm;
    activate.uOldState = lv->rows[nm.iItem].state;
    activate.uNewState = activate.uOldState | LVIS_ACTIVATING;
    activate.uChanged = LVIF_STATE;
    NotifyParent(hwnd, LVN_ITEMACTIVATE, &activate.hdr);
}

}  // namespace

LRESULT CALLBACK ListViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    ListView* lv = Begin<ListView>(hwnd, message, wParam, lParam, result);
    if (lv == nullptr) return result;
    const int index = static_cast<int>(static_cast<INT_PTR>(wParam));
    switch (message) {
        case LVM_GETITEMCOUNT:
            return lv->Count();
        case LVM_SETITEMCOUNT:
            if (lv->ownerData) return SetOwnerDataCount(hwnd, lv, index, lParam);
            lv->rows.reserve(static_cast<size_t>(std::max(0, index)));
            return TRUE;
        case LVM_INSERTITEMA:
            return InsertItem(hwnd, lv, reinterpret_cast<const LVITEMA*>(lParam));
        case LVM_SETITEMA:
            return SetItem(hwnd, lv, reinterpret_cast<const LVITEMA*>(lParam));
        case LVM_GETITEMA:
            return GetItem(hwnd, lv, reinterpret_cast<LVITEMA*>(lParam));
        case LVM_SETITEMTEXTA: {
            auto* in = reinterpret_cast<const LVITEMA*>(lParam);
            if (in == nullptr) return FALSE;
            LVITEMA item{};
            item.mask = LVIF_TEXT;
            item.iItem = index;
            item.iSubItem = in->iSubItem;
            item.pszText = in->pszText;
            return SetItem(hwnd, lv, &item);
        }
        case LVM_GETITEMTEXTA: {
            auto* out = reinterpret_cast<LVITEMA*>(lParam);
            if (out == nullptr) return 0;
            if (!lv->Valid(index) || !SubItemValid(lv, out->iSubItem))
                return CopyOut(std::string_view(), out->pszText, out->cchTextMax);
            return CopyItemText(hwnd, lv, index, out->iSubItem, out->pszText, out->cchTextMax);
        }
        case LVM_DELETEITEM:
            return DeleteItem(hwnd, lv, index);
        case LVM_DELETEALLITEMS:
            DeleteAllItems(hwnd, lv);
            return TRUE;
        case LVM_GETNEXTITEM:
            return NextItem(lv, index, static_cast<UINT>(LOWORD(lParam)));
        case LVM_SETITEMSTATE: {
            auto* in = reinterpret_cast<const LVITEMA*>(lParam);
            return in != nullptr && SetItemState(hwnd, lv, index, in->state, in->stateMask);
        }
        case LVM_GETITEMSTATE:
            return lv->Valid(index) ? lv->rows[index].state & static_cast<UINT>(lParam) : 0;
        case LVM_GETSELECTEDCOUNT:
            return lv->selected;
        case LVM_GETSELECTIONMARK:
            return lv->mark;
        case LVM_SETSELECTIONMARK: {
            const int old = lv->mark;
            lv->mark = static_cast<int>(lParam);
            return old;
        }
        case LVM_ENSUREVISIBLE:
            return EnsureVisible(hwnd, lv, index);
        case LVM_GETTOPINDEX:
            return Report(hwnd) ? lv->top : 0;
        case LVM_GETCOUNTPERPAGE:
            return PerPage(hwnd);
        case LVM_SCROLL:
            lv->top += static_cast<int>(lParam) / kRowHeight;
            ClampTop(hwnd, lv);
            return TRUE;
        case LVM_GETITEMRECT:
            return ItemRect(hwnd, lv, index, reinterpret_cast<RECT*>(lParam));
        case LVM_HITTEST:
            return HitTest(hwnd, lv, reinterpret_cast<LVHITTESTINFO*>(lParam));
        case LVM_INSERTCOLUMNA:
            return InsertColumn(lv, index, reinterpret_cast<const LVCOLUMNA*>(lParam));
        case LVM_SETCOLUMNA: {
            auto* in = reinterpret_cast<const LVCOLUMNA*>(lParam);
            if (in == nullptr || index < 0 || index >= static_cast<int>(lv->columns.size()))
                return FALSE;
            ApplyColumn(lv->columns[index], *in);
            return TRUE;
        }
        case LVM_GETCOLUMNA:
            return GetColumn(lv, index, reinterpret_cast<LVCOLUMNA*>(lParam));
        case LVM_DELETECOLUMN:
            return DeleteColumn(lv, index);
        case LVM_GETCOLUMNWIDTH:
            return index >= 0 && index < static_cast<int>(lv->columns.size())
                       ? lv->columns[index].cx
                       : 0;
        case LVM_SETCOLUMNWIDTH:
            return SetColumnWidth(hwnd, lv, index, static_cast<SHORT>(LOWORD(lParam)));
        case LVM_SETEXTENDEDLISTVIEWSTYLE: {
            const DWORD old = lv->exStyle;
            const DWORD mask = wParam != 0 ? static_cast<DWORD>(wParam) : 0xFFFFFFFF;
            lv->exStyle = (old & ~mask) | (static_cast<DWORD>(lParam) & mask);
            return static_cast<LRESULT>(old);
        }
        case LVM_GETEXTENDEDLISTVIEWSTYLE:
            return static_cast<LRESULT>(lv->exStyle);
        case LVM_GETHEADER:
            return 0;  // there is no header window
        case LVM_REDRAWITEMS:
            return TRUE;
        case LVM_SETBKCOLOR:
            lv->bkColor = static_cast<COLORREF>(lParam);
            return TRUE;
        case LVM_GETBKCOLOR:
            return static_cast<LRESULT>(lv->bkColor);
        case LVM_SETTEXTCOLOR:
            lv->textColor = static_cast<COLORREF>(lParam);
            return TRUE;
        case LVM_GETTEXTCOLOR:
            return static_cast<LRESULT>(lv->textColor);
        case LVM_SETTEXTBKCOLOR:
            lv->textBkColor = static_cast<COLORREF>(lParam);
            return TRUE;
        case LVM_GETTEXTBKCOLOR:
            return static_cast<LRESULT>(lv->textBkColor);
        case WM_LBUTTONDOWN:
            Press(hwnd, lv, lParam);
            return 0;
        case WM_LBUTTONUP:
            Release(hwnd, lv, wParam, lParam);
            return 0;
        case WM_LBUTTONDBLCLK:
            DoubleClick(hwnd, lv, wParam, lParam);
            return 0;
        case WM_SETFOCUS: {
            NMHDR nm{};
            NotifyParent(hwnd, NM_SETFOCUS, &nm);
            return 0;
        }
        case WM_KILLFOCUS: {
            NMHDR nm{};
            NotifyParent(hwnd, NM_KILLFOCUS, &nm);
            return 0;
        }
        case WM_CREATE: {
            auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
            lv->ownerData = create != nullptr && (create->style & LVS_OWNERDATA) != 0;
            return 0;
        }
        case WM_SIZE:
            ClampTop(hwnd, lv);
            return 0;
        default:
            return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

}  // namespace qwin::controls

QWIN_API BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce) {
    if (picce == nullptr || picce->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
    if (picce->dwICC & ICC_LISTVIEW_CLASSES)
        if (!qwin::user::RegisterSystemClass(WC_LISTVIEWA, &qwin::controls::ListViewProc,
                                             CS_DBLCLKS))
            return FALSE;
    return TRUE;
}

QWIN_API void WINAPI InitCommonControls(void) {
    INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
}
