// "Button", as a push button: a click (the mouse pressed and let go over it, or BM_CLICK) is
// BN_CLICKED to the parent.
#include "platform/posix/control_internal.h"

namespace qwin::controls {
namespace {

struct Button : Base {
    bool pushed = false;
    bool pressing = false;  // the left button went down over it and has not come up yet
    WPARAM check = BST_UNCHECKED;
};

}  // namespace

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    Button* b = Begin<Button>(hwnd, message, wParam, lParam, result);
    if (b == nullptr) return result;
    switch (message) {
        case WM_LBUTTONDOWN:
            SetFocus(hwnd);
            b->pressing = true;
            b->pushed = true;
            return 0;
        case WM_LBUTTONUP: {
            if (!b->pressing) return 0;
            b->pressing = false;
            b->pushed = false;
            RECT client;
            GetClientRect(hwnd, &client);
            const LONG x = static_cast<SHORT>(LOWORD(lParam));
            const LONG y = static_cast<SHORT>(HIWORD(lParam));
            // Let go outside: no click.
            if (x < client.left || x >= client.right || y < client.top || y >= client.bottom)
                return 0;
            NotifyCommand(hwnd, BN_CLICKED);
            return 0;
        }
        case BM_CLICK:
            // As Windows does it: a press and a release at the button's corner.
            SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
            SendMessageA(hwnd, WM_LBUTTONUP, 0, 0);
            return 0;
        case BM_GETSTATE: {
            LRESULT state = static_cast<LRESULT>(b->check);
            if (b->pushed) state |= BST_PUSHED;
            if (GetFocus() == hwnd) state |= BST_FOCUS;
            return state;
        }
        case BM_SETSTATE:
            b->pushed = wParam != 0;
            return 0;
        case BM_GETCHECK:
            return static_cast<LRESULT>(b->check);
        case BM_SETCHECK:
            b->check = wParam;
            return 0;
        case WM_SETFOCUS:
            if (GetWindowLongA(hwnd, GWL_STYLE) & BS_NOTIFY) NotifyCommand(hwnd, BN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            b->pressing = false;
            b->pushed = false;
            if (GetWindowLongA(hwnd, GWL_STYLE) & BS_NOTIFY) NotifyCommand(hwnd, BN_KILLFOCUS);
            return 0;
        default:
            return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

}  // namespace qwin::controls
