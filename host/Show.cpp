#include "host/Show.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace host {

namespace {

// A large list is shown by its first rows and its last one.
constexpr int kRowsShown = 20;
// A column past this one means the list answers every index; stop there.
constexpr int kMaxColumns = 64;
// Long texts (a hidden store may hold a whole feed listing) are cut here, with their length.
constexpr std::size_t kTextShown = 200;

std::string ClassOf(HWND window) {
    char name[256] = {};
    int n = GetClassNameA(window, name, static_cast<int>(sizeof name));
    return std::string(name, static_cast<std::size_t>(std::max(n, 0)));
}

bool SameClass(const std::string& a, const char* b) {
    std::string_view other(b);
    if (a.size() != other.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(other[i])) return false;
    }
    return true;
}

bool IsListView(HWND window) {
    return SameClass(ClassOf(window), "SysListView32");
}

std::string TextOf(HWND window) {
    // WM_GETTEXT rather than GetWindowTextA: the control's own text, whoever made it.
    LRESULT length = SendMessageA(window, WM_GETTEXTLENGTH, 0, 0);
    if (length <= 0) return std::string();
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1, '\0');
    LRESULT got = SendMessageA(window, WM_GETTEXT, static_cast<WPARAM>(buffer.size()),
                               reinterpret_cast<LPARAM>(buffer.data()));
    return std::string(buffer.data(), static_cast<std::size_t>(std::max<LRESULT>(got, 0)));
}

LONG StyleOf(HWND window) {
    return GetWindowLongA(window, GWL_STYLE);
}

bool OwnVisible(HWND window) {
    return (StyleOf(window) & WS_VISIBLE) != 0;
}

std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> children;
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    return children;
}

// Depth first in Z order; a list view's own children are its business.
template <typename Visit>
HWND FindInside(HWND parent, Visit visit) {
    for (HWND child : Children(parent)) {
        if (visit(child)) return child;
        if (IsListView(child)) continue;
        if (HWND found = FindInside(child, visit)) return found;
    }
    return nullptr;
}

std::string Shown(const std::string& text) {
    if (text.size() <= kTextShown) return QuotedText(text);
    return QuotedText(std::string_view(text).substr(0, kTextShown)) + "... (" +
           std::to_string(text.size()) + " bytes)";
}

std::string ItemText(HWND list, int row, int column) {
    std::vector<char> buffer(1024);
    while (true) {
        LVITEMA item{};
        item.iSubItem = column;
        item.pszText = buffer.data();
        item.cchTextMax = static_cast<int>(buffer.size());
        LRESULT n = SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row),
                                 reinterpret_cast<LPARAM>(&item));
        std::size_t got = static_cast<std::size_t>(std::max<LRESULT>(n, 0));
        // A text that filled the buffer may have been cut: ask again with more room.
        if (got + 1 < buffer.size() || buffer.size() >= (1u << 20))
            return std::string(buffer.data(), std::min(got, buffer.size() - 1));
        buffer.resize(buffer.size() * 4);
    }
}

void DrawList(std::ostream& out, HWND list, const std::string& indent) {
    int columns = 0;
    out << indent << "columns:";
    for (; columns < kMaxColumns; ++columns) {
        char text[260] = {};
        LVCOLUMNA column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = text;
        column.cchTextMax = static_cast<int>(sizeof text);
        if (!SendMessageA(list, LVM_GETCOLUMNA, static_cast<WPARAM>(columns),
                          reinterpret_cast<LPARAM>(&column)))
            break;
        out << (columns > 0 ? ", " : " ") << QuotedText(text) << " " << column.cx;
    }
    if (columns == 0) out << " none";
    out << "\n";
    LRESULT extended = SendMessageA(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
    out << indent << "header " << ((StyleOf(list) & LVS_NOCOLUMNHEADER) ? "hidden" : "shown")
        << ((extended & LVS_EX_FULLROWSELECT) ? ", full-row selection" : "") << "\n";

    int count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    out << indent << "rows " << count << "\n";
    auto row = [&](int index) {
        out << indent << "  " << index + 1 << ":";
        for (int c = 0; c < std::max(columns, 1); ++c)
            out << " " << Shown(ItemText(list, index, c));
        out << "\n";
    };
    for (int i = 0; i < count && i < kRowsShown; ++i) row(i);
    if (count > kRowsShown) {
        if (count > kRowsShown + 1) out << indent << "  ...\n";
        row(count - 1);
    }

    out << indent << "selected";
    int selected = 0;
    for (int i = -1; selected <= count;) {
        i = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(i),
                                          MAKELPARAM(LVNI_SELECTED, 0)));
        if (i < 0) break;
        out << " " << i + 1;
        ++selected;
    }
    if (selected == 0) out << " none";
    out << "\n";
}

void DrawChildren(std::ostream& out, HWND parent, int depth) {
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    for (HWND child : Children(parent)) {
        RECT r{};
        GetWindowRect(child, &r);
        // Relative to the parent's client area, as the window was placed.
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
        LONG style = StyleOf(child);
        out << indent << ClassOf(child) << " " << Shown(TextOf(child)) << " " << r.left << ","
            << r.top << " " << r.right - r.left << "x" << r.bottom - r.top
            << ((style & WS_VISIBLE) ? " visible" : " hidden")
            << ((style & WS_DISABLED) ? " disabled" : "") << "\n";
        if (IsListView(child))
            DrawList(out, child, indent + "  ");
        else
            DrawChildren(out, child, depth + 1);
    }
}

}  // namespace

std::string QuotedText(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7f) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

void DrawWindows(std::ostream& out, HWND rectangle) {
    DrawChildren(out, rectangle, 1);
}

HWND FindListView(HWND rectangle) {
    return FindInside(rectangle, [](HWND w) { return OwnVisible(w) && IsListView(w); });
}

HWND FindAddressEdit(HWND rectangle) {
    return FindInside(rectangle, [](HWND w) {
        return OwnVisible(w) && SameClass(ClassOf(w), "Edit") && !(StyleOf(w) & ES_MULTILINE);
    });
}

HWND FindButton(HWND rectangle, const std::string& caption) {
    return FindInside(rectangle, [&](HWND w) {
        return OwnVisible(w) && SameClass(ClassOf(w), "Button") && TextOf(w) == caption;
    });
}

bool ClickRow(HWND list, int row) {
    int count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    if (row < 0 || row >= count) return false;
    SendMessageA(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
    RECT bounds{};
    bounds.left = LVIR_BOUNDS;
    if (!SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(row),
                      reinterpret_cast<LPARAM>(&bounds)))
        return false;
    // Within the first column and the visible part of the list, so that the click lands on
    // the row with or without whole-row selection.
    RECT client{};
    GetClientRect(list, &client);
    LRESULT firstWidth = SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0);
    LONG right = bounds.right;
    if (firstWidth > 0) right = std::min<LONG>(right, bounds.left + static_cast<LONG>(firstWidth));
    right = std::min(right, client.right);
    LONG left = std::max(bounds.left, client.left);
    int x = static_cast<int>((left + right) / 2);
    int y = static_cast<int>((bounds.top + bounds.bottom) / 2);
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(list, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    return true;
}

void TypeText(HWND edit, std::string_view text) {
    SendMessageA(edit, EM_SETSEL, 0, -1);
    for (char c : text) SendMessageA(edit, WM_CHAR, static_cast<unsigned char>(c), 1);
}

std::string CursorShape() {
    HCURSOR current = GetCursor();
    if (current == nullptr) return "none";
    if (current == LoadCursorA(nullptr, IDC_WAIT)) return "wait";
    if (current == LoadCursorA(nullptr, IDC_ARROW)) return "arrow";
    return "other";
}

}  // namespace host
