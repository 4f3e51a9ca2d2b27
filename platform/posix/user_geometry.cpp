// Window geometry: rectangles, positions, the sibling order, parents and visibility.
#include <algorithm>

#include "platform/posix/user_internal.h"

namespace {

using namespace qwin::user;

// Where a window's corner lies on the screen: its position in the client area of its parent,
// whose client area lies somewhere on the screen in turn.
void ScreenOriginLocked(const Window* w, LONG& x, LONG& y) {
    x = 0;
    y = 0;
    if (w->parent != 0) {
        if (const Window* p = FindLocked(w->parent)) ClientOriginLocked(p, x, y);
    }
    x += w->x;
    y += w->y;
}

void ReorderLocked(Window* w, HWND insertAfter) {
    auto& list = SiblingsLocked(w);
    uint32_t after = FromHwnd(insertAfter);
    uintptr_t raw = reinterpret_cast<uintptr_t>(insertAfter);
    list.erase(std::remove(list.begin(), list.end(), w->handle), list.end());
    if (raw == 1) {  // HWND_BOTTOM
        list.push_back(w->handle);
        return;
    }
    auto it = std::find(list.begin(), list.end(), after);
    if (after != 0 && it != list.end()) {
        list.insert(it + 1, w->handle);
        return;
    }
    list.insert(list.begin(), w->handle);  // HWND_TOP, HWND_TOPMOST, HWND_NOTOPMOST
}

// The client origin of a window (the desktop, for null) on the screen; false when it is none.
bool ClientOrigin(HWND hwnd, LONG& x, LONG& y) {
    x = 0;
    y = 0;
    if (hwnd == nullptr || IsDesktop(hwnd)) return true;
    std::unique_lock<std::mutex> lock(S().mutex);
    Window* w = FindOrFailLocked(lock, hwnd);
    if (w == nullptr) return false;
    ClientOriginLocked(w, x, y);
    return true;
}

}  // namespace

namespace qwin::user {

int BorderInsetLocked(const Window* w) {
    int inset = 0;
    if (w->style & WS_BORDER) inset += 1;
    if (w->exStyle & WS_EX_STATICEDGE) inset += 1;
    if (w->exStyle & WS_EX_CLIENTEDGE) inset += 2;
    return inset;
}

void ClientOriginLocked(const Window* w, LONG& x, LONG& y) {
    ScreenOriginLocked(w, x, y);
    const int inset = BorderInsetLocked(w);
    x += inset;
    y += inset;
}

}  // namespace qwin::user

namespace {

// A window's rectangle: its client area from its own corner, or its whole rectangle on the
// screen; the desktop fills the screen either way.
BOOL WindowRect(HWND hWnd, LPRECT lpRect, bool client) {
    if (lpRect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (IsDesktop(hWnd)) {
        *lpRect = RECT{0, 0, kDesktopWidth, kDesktopHeight};
        return TRUE;
    }
    std::unique_lock<std::mutex> lock(S().mutex);
    Window* w = FindOrFailLocked(lock, hWnd);
    if (w == nullptr) return FALSE;
    if (client) {
        const int inset = BorderInsetLocked(w);
        *lpRect = RECT{0, 0, std::max(0, w->width - 2 * inset), std::max(0, w->height - 2 * inset)};
        return TRUE;
    }
    LONG x = 0, y = 0;
    ScreenOriginLocked(w, x, y);
    *lpRect = RECT{x, y, x + w->width, y + w->height};
    return TRUE;
}

}  // namespace

QWIN_API BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
    return WindowRect(hWnd, lpRect, true);
}

QWIN_API BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect) {
    return WindowRect(hWnd, lpRect, false);
}

QWIN_API BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
    LONG x, y;
    if (lpPoint == nullptr || hWnd == nullptr || !ClientOrigin(hWnd, x, y)) return FALSE;
    lpPoint->x += x;
    lpPoint->y += y;
    return TRUE;
}

QWIN_API BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint) {
    LONG x, y;
    if (lpPoint == nullptr || hWnd == nullptr || !ClientOrigin(hWnd, x, y)) return FALSE;
    lpPoint->x -= x;
    lpPoint->y -= y;
    return TRUE;
}

QWIN_API int WINAPI MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints) {
    LONG fromX, fromY, toX, toY;
    if (!ClientOrigin(hWndFrom, fromX, fromY) || !ClientOrigin(hWndTo, toX, toY)) return 0;
    const LONG dx = fromX - toX;
    const LONG dy = fromY - toY;
    for (UINT i = 0; lpPoints != nullptr && i < cPoints; ++i) {
        lpPoints[i].x += dx;
        lpPoints[i].y += dy;
    }
    SetLastError(0);  // a shift of 0 is a success too
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}
QWIN_API BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy,
                                  UINT uFlags) {
    std::unique_lock<std::mutex> lock(S().mutex);
    Window* w = FindOrFailLocked(lock, hWnd);
    if (w == nullptr) return FALSE;
    WINDOWPOS wp{hWnd, hWndInsertAfter, X, Y, cx, cy, uFlags};
    if (uFlags & SWP_NOMOVE) {
        wp.x = w->x;
        wp.y = w->y;
    }
    if (uFlags & SWP_NOSIZE) {
        wp.cx = w->width;
        wp.cy = w->height;
    }
    lock.unlock();
    if (!(uFlags & SWP_NOSENDCHANGING))
        SendMessageA(hWnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));

    lock.lock();
    w = FindLocked(hWnd);
    if (w == nullptr) return FALSE;
    UINT done = wp.flags;
    wp.cx = std::max(0, wp.cx);
    wp.cy = std::max(0, wp.cy);
    // What did not change is reported as not to be changed, so that WM_SIZE and WM_MOVE follow
    // real changes only.
    if (wp.x == w->x && wp.y == w->y) done |= SWP_NOMOVE;
    if (wp.cx == w->width && wp.cy == w->height) done |= SWP_NOSIZE;
    if (!(done & SWP_NOMOVE)) {
        w->x = wp.x;
        w->y = wp.y;
    }
    if (!(done & SWP_NOSIZE)) {
        w->width = wp.cx;
        w->height = wp.cy;
    }
    if (!(done & SWP_NOZORDER)) ReorderLocked(w, wp.hwndInsertAfter);
    if (done & SWP_SHOWWINDOW)
        w->style |= WS_VISIBLE;
    else if (done & SWP_HIDEWINDOW)
        w->style &= ~static_cast<DWORD>(WS_VISIBLE);
    wp.flags = done;
    wp.x = w->x;
    wp.y = w->y;
    wp.cx = w->width;
    wp.cy = w->height;
    lock.unlock();
    SendMessageA(hWnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    return TRUE;
}

QWIN_API BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0u : static_cast<UINT>(SWP_NOREDRAW));
    return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight, flags);
}

QWIN_API HWND WINAPI SetParent(HWND hWndChild, HWND hWndNewParent) {
    std::unique_lock<std::mutex> lock(S().mutex);
    Window* w = FindOrFailLocked(lock, hWndChild);
    if (w == nullptr) return nullptr;
    uint32_t target = 0;
    if (hWndNewParent != nullptr && hWndNewParent != HWND_MESSAGE && !IsDesktop(hWndNewParent)) {
        Window* p = FindLocked(hWndNewParent);
        if (p == nullptr) return FailUnlocked(lock, ERROR_INVALID_WINDOW_HANDLE, nullptr);
        // A window cannot become a child of itself or of one of its descendants.
        if (p == w || IsDescendantLocked(w->handle, p->handle))
            return FailUnlocked(lock, ERROR_INVALID_PARAMETER, nullptr);
        target = p->handle;
    }
    const uint32_t old = w->parent;
    UnlinkLocked(w);
    w->parent = target;
    SiblingsLocked(w).insert(SiblingsLocked(w).begin(), w->handle);
    return ToHwnd(old != 0 ? old : kDesktop);
}

QWIN_API HWND WINAPI GetParent(HWND hWnd) {
    std::unique_lock<std::mutex> lock(S().mutex);
    Window* w = FindOrFailLocked(lock, hWnd);
    if (w == nullptr) return nullptr;
    if (w->parent != 0) return ToHwnd(w->parent);
    if ((w->style & WS_POPUP) && w->owner != 0) return ToHwnd(w->owner);
    return nullptr;
}

QWIN_API BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
    std::unique_lock<std::mutex> lock(S().mutex);
    Window* w = FindOrFailLocked(lock, hWnd);
    if (w == nullptr) return FALSE;
    const bool was = (w->style & WS_VISIBLE) != 0;
    const bool show = nCmdShow != SW_HIDE;
    const uint32_t focus = w->queue->focus;
    const bool hasFocus =
        focus != 0 && (focus == w->handle || IsDescendantLocked(w->handle, focus));
    const uint32_t parent = w->parent;
    lock.unlock();
    if (show != was) {
        SendMessageA(hWnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
        SetWindowPos(hWnd, nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE |
                         (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
        // A hidden window cannot keep the focus: it goes to the parent.
        if (!show && hasFocus) SetFocus(parent != 0 ? ToHwnd(parent) : nullptr);
    }
    return was ? TRUE : FALSE;
}

QWIN_API BOOL WINAPI IsWindowVisible(HWND hWnd) {
    if (IsDesktop(hWnd)) return TRUE;
    std::lock_guard<std::mutex> lock(S().mutex);
    Window* w = FindLocked(hWnd);
    if (w == nullptr) return FALSE;
    for (; w != nullptr; w = w->parent != 0 ? FindLocked(w->parent) : nullptr)
        if (!(w->style & WS_VISIBLE)) return FALSE;
    return TRUE;
}
