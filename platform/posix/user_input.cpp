// Focus, enabling, invalidation, dialog-style lookups, enumeration and the cursor. Nothing is
// painted and there is no keyboard: these keep and report state, and send the messages Windows
// sends when that state changes.
#include <algorithm>

#include "platform/posix/user_internal.h"

namespace {

using namespace qwin::user;

// The cursor shapes LoadCursorA knows, each with a handle of its own that stays the same.
constexpr WORD kCursors[] = {32512, 32513, 32514, 32515, 32516, 32640, 32641, 32642,
                             32643, 32644, 32645, 32646, 32648, 32649, 32650, 32651};
constexpr uintptr_t kCursorBase = 0x00020000;

thread_local HCURSOR tCursor = nullptr;

}  // namespace

using qwin::detail::CurrentQueueLocked;

QWIN_API HWND WINAPI SetFocus(HWND hWnd) {
    std::unique_lock<std::mutex> lock(S().mutex);
    Queue* q = CurrentQueueLocked();
    const uint32_t old = q->focus;
    uint32_t target = 0;
    if (hWnd != nullptr) {
        Window* w = FindOrFailLocked(lock, hWnd);
        if (w == nullptr) return nullptr;
        // Only the thread's own windows, and none that is disabled or inside a disabled one.
        if (w->queue.get() != q) return FailUnlocked(lock, ERROR_ACCESS_DENIED, nullptr);
        for (Window* p = w; p != nullptr; p = p->parent != 0 ? FindLocked(p->parent) : nullptr)
            if (p->style & WS_DISABLED) {
                lock.unlock();
                return nullptr;
            }
        target = w->handle;
    }
    if (target == old) return old != 0 ? ToHwnd(old) : nullptr;
    q->focus = target;
    lock.unlock();
    const HWND previous = old != 0 ? ToHwnd(old) : nullptr;
    if (previous != nullptr && IsWindow(previous))
        SendMessageA(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
    if (hWnd != nullptr && IsWindow(hWnd) && GetFocus() == hWnd)
        SendMessageA(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    return previous;
}

QWIN_API HWND WINAPI GetFocus(void) {
    std::lock_guard<std::mutex> lock(S().mutex);
    const uint32_t focus = CurrentQueueLocked()->focus;
    return focus != 0 ? ToHwnd(focus) : nullptr;
}

QWIN_API BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable) {
    std::unique_lock<std::mutex> lock(S().mutex);
    Window* w = FindOrFailLocked(lock, hWnd);
    if (w == nullptr) return FALSE;
    const bool wasDisabled = (w->style & WS_DISABLED) != 0;
    const bool disable = !bEnable;
    if (wasDisabled == disable) return wasDisabled ? TRUE : FALSE;
    const uint32_t focus = w->queue->focus;
    const bool hasFocus =
        focus != 0 && (focus == w->handle || IsDescendantLocked(w->handle, focus));
    if (disable)
        w->style |= WS_DISABLED;
    else
        w->style &= ~static_cast<DWORD>(WS_DISABLED);
    lock.unlock();
    // A disabled window cannot keep the focus.
    if (disable && hasFocus) SetFocus(nullptr);
    SendMessageA(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
    return wasDisabled ? TRUE : FALSE;
}

QWIN_API BOOL WINAPI IsWindowEnabled(HWND hWnd) {
    std::unique_lock<std::mutex> lock(S().mutex);
    Window* w = FindOrFailLocked(lock, hWnd);
    return w != nullptr && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

QWIN_API BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase) {
    (void)lpRect;
    (void)bErase;
    // NULL stands for every window; anything else must be one.
    return hWnd == nullptr || IsWindow(hWnd) ? TRUE : FALSE;
}

QWIN_API BOOL WINAPI UpdateWindow(HWND hWnd) {
    return IsWindow(hWnd) ? TRUE : FALSE;
}

QWIN_API int WINAPI GetDlgCtrlID(HWND hWnd) {
    std::unique_lock<std::mutex> lock(S().mutex);
    Window* w = FindOrFailLocked(lock, hWnd);
    if (w == nullptr) return 0;
    return w->parent != 0 ? static_cast<int>(w->id) : 0;
}

QWIN_API HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem) {
    std::unique_lock<std::mutex> lock(S().mutex);
    Window* w = FindOrFailLocked(lock, hDlg);
    if (w == nullptr) return nullptr;
    for (uint32_t child : w->children) {
        Window* c = FindLocked(child);
        if (c != nullptr && static_cast<int>(c->id) == nIDDlgItem) return ToHwnd(child);
    }
    return FailUnlocked(lock, 1421, nullptr);  // ERROR_CONTROL_ID_NOT_FOUND
}

QWIN_API BOOL WINAPI EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam) {
    if (lpEnumFunc == nullptr) return FALSE;
    // The list is taken first: the procedure may create or destroy windows as it goes.
    std::vector<uint32_t> list;
    {
        std::unique_lock<std::mutex> lock(S().mutex);
        if (hWndParent == nullptr || IsDesktop(hWndParent)) {
            for (uint32_t top : S().topLevel) SubtreeLocked(top, list);
        } else {
            Window* w = FindOrFailLocked(lock, hWndParent);
            if (w == nullptr) return FALSE;
            for (uint32_t child : w->children) SubtreeLocked(child, list);
        }
    }
    for (uint32_t h : list) {
        if (!IsWindow(ToHwnd(h))) continue;
        if (!lpEnumFunc(ToHwnd(h), lParam)) return FALSE;
    }
    return TRUE;
}

QWIN_API HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName) {
    // Only the system's shapes: there are no cursor resources.
    if (hInstance == nullptr && IS_INTRESOURCE(lpCursorName)) {
        const WORD id = LOWORD(lpCursorName);
        for (size_t i = 0; i < sizeof kCursors / sizeof kCursors[0]; ++i)
            if (kCursors[i] == id) return reinterpret_cast<HCURSOR>(kCursorBase + 4 * (i + 1));
    }
    SetLastError(1813);  // ERROR_RESOURCE_TYPE_NOT_FOUND
    return nullptr;
}

QWIN_API HCURSOR WINAPI SetCursor(HCURSOR hCursor) {
    HCURSOR previous = tCursor;
    tCursor = hCursor;
    return previous;
}

QWIN_API HCURSOR WINAPI GetCursor(void) {
    return tCursor;
}
