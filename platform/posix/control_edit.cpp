// "Edit", single line: a text with a selection (anchor and caret), typed into byte by byte
// through WM_CHAR. Every change of the text, typed or set, is EN_UPDATE then EN_CHANGE to the
// parent.
#include <algorithm>

#include "platform/posix/control_internal.h"

namespace qwin::controls {
namespace {

constexpr size_t kDefaultLimit = 30000;  // Windows' limit for a single-line edit

struct Edit : Base {
    // Byte offsets; the selection runs between them, the caret is at `caret`.
    size_t anchor = 0;
    size_t caret = 0;
    size_t limit = kDefaultLimit;
    bool modified = false;

    size_t Start() const { return std::min(anchor, caret); }
    size_t End() const { return std::max(anchor, caret); }
};

void Changed(HWND hwnd) {
    NotifyCommand(hwnd, EN_UPDATE);
    NotifyCommand(hwnd, EN_CHANGE);
}

// Puts `insert` in place of the selection, as far as the limit allows; the caret ends after it.
// False when nothing changed.
bool ReplaceSelection(HWND hwnd, Edit* e, std::string insert) {
    std::string text = TextOf(hwnd);
    const size_t start = std::min(e->Start(), text.size());
    const size_t end = std::min(e->End(), text.size());
    const size_t kept = text.size() - (end - start);
    const size_t room = e->limit > kept ? e->limit - kept : 0;
    if (insert.size() > room) {
        insert.resize(room);
        NotifyCommand(hwnd, EN_MAXTEXT);
    }
    if (start == end && insert.empty()) return false;
    text.replace(start, end - start, insert);
    DefWindowProcA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    e->anchor = e->caret = start + insert.size();
    e->modified = true;
    return true;
}

void Type(HWND hwnd, Edit* e, unsigned char c) {
    if (GetWindowLongA(hwnd, GWL_STYLE) & ES_READONLY) return;
    if (c == 0x08) {  // backspace: the selection, or the byte before the caret
        if (e->Start() == e->End()) {
            if (e->caret == 0) return;
            e->anchor = e->caret - 1;
        }
        if (ReplaceSelection(hwnd, e, std::string())) Changed(hwnd);
        return;
    }
    if (c < 0x20) return;  // other control characters type nothing in a single line
    if (ReplaceSelection(hwnd, e, std::string(1, static_cast<char>(c)))) Changed(hwnd);
}

void SetSelection(HWND hwnd, Edit* e, WPARAM wParam, LPARAM lParam) {
    const size_t length = TextOf(hwnd).size();
    const auto start = static_cast<INT_PTR>(wParam);
    const auto end = static_cast<INT_PTR>(lParam);
    if (start == -1) {  // no selection: the caret stays where it is
        e->anchor = e->caret;
        return;
    }
    auto clamp = [length](INT_PTR v) {
        return v < 0 || static_cast<size_t>(v) > length ? length : static_cast<size_t>(v);
    };
    e->anchor = clamp(start);
    e->caret = clamp(end);
}

}  // namespace

LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    Edit* e = Begin<Edit>(hwnd, message, wParam, lParam, result);
    if (e == nullptr) return result;
    switch (message) {
        case WM_CHAR:
            Type(hwnd, e, static_cast<unsigned char>(wParam));
            return 0;
        case WM_SETTEXT: {
            LRESULT done = DefWindowProcA(hwnd, message, wParam, lParam);
            e->anchor = e->caret = 0;
            e->modified = false;
            Changed(hwnd);
            return done;
        }
        case EM_GETSEL: {
            const size_t start = e->Start();
            const size_t end = e->End();
            if (wParam != 0) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(start);
            if (lParam != 0) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(end);
            return start > 0xFFFF || end > 0xFFFF ? -1 : MAKELRESULT(start, end);
        }
        case EM_SETSEL:
            SetSelection(hwnd, e, wParam, lParam);
            return 0;
        case EM_REPLACESEL: {
            const char* text = reinterpret_cast<const char*>(lParam);
            if (ReplaceSelection(hwnd, e, text != nullptr ? text : "")) Changed(hwnd);
            return 0;
        }
        case EM_LIMITTEXT:
            e->limit = wParam == 0 ? 0x7FFFFFFE : static_cast<size_t>(wParam);
            return 0;
        case EM_GETLIMITTEXT:
            return static_cast<LRESULT>(e->limit);
        case EM_GETMODIFY:
            return e->modified ? TRUE : FALSE;
        case EM_SETMODIFY:
            e->modified = wParam != 0;
            return 0;
        case EM_SETREADONLY: {
            LONG style = GetWindowLongA(hwnd, GWL_STYLE);
            style = wParam ? (style | ES_READONLY) : (style & ~static_cast<LONG>(ES_READONLY));
            SetWindowLongA(hwnd, GWL_STYLE, style);
            return TRUE;
        }
        case WM_SETFOCUS:
            NotifyCommand(hwnd, EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            NotifyCommand(hwnd, EN_KILLFOCUS);
            return 0;
        case WM_LBUTTONDOWN:
            SetFocus(hwnd);
            return 0;
        default:
            return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

}  // namespace qwin::controls
