// Windows: the table, the window tree, creation and destruction, texts and window data.
#include <algorithm>
#include <cstring>

#include "platform/posix/user_internal.h"

namespace qwin::user {

State& S() {
    static State* state = new State;
    return *state;
}

ThreadQueue::~ThreadQueue() {
    if (!queue) return;
    std::lock_guard<std::mutex> lock(S().mutex);
    DropQueueLocked(queue);
}

thread_local ThreadQueue tThreadQueue;

Window* FindLocked(uint32_t handle) {
    if (handle == 0) return nullptr;
    auto it = S().windows.find(handle);
    return it == S().windows.end() ? nullptr : it->second.get();
}

Window* FindLocked(HWND hwnd) {
    return FindLocked(FromHwnd(hwnd));
}

Window* FindOrFailLocked(std::unique_lock<std::mutex>& lock, HWND hwnd) {
    Window* w = FindLocked(hwnd);
    if (w == nullptr) FailUnlocked(lock, ERROR_INVALID_WINDOW_HANDLE, 0);
    return w;
}

LRESULT CallProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return proc != nullptr ? proc(hwnd, message, wParam, lParam)
                           : DefWindowProcA(hwnd, message, wParam, lParam);
}

int CopyText(const std::string& text, char* out, int capacity) {
    int n = std::min<int>(static_cast<int>(text.size()), capacity - 1);
    std::memcpy(out, text.data(), static_cast<size_t>(n));
    out[n] = '\0';
    return n;
}

std::vector<uint32_t>& SiblingsLocked(Window* w) {
    if (w->parent != 0) {
        if (Window* p = FindLocked(w->parent)) return p->children;
    }
    return S().topLevel;
}

void UnlinkLocked(Window* w) {
    auto& list = SiblingsLocked(w);
    list.erase(std::remove(list.begin(), list.end(), w->handle), list.end());
}

bool IsDescendantLocked(uint32_t ancestor, uint32_t handle) {
    for (Window* w = FindLocked(handle); w != nullptr && w->parent != 0; w = FindLocked(w->parent))
        if (w->parent == ancestor) return true;
    return false;
}

void SubtreeLocked(uint32_t handle, std::vector<uint32_t>& out) {
    Window* w = FindLocked(handle);
    if (w == nullptr) return;
    out.push_back(handle);
    for (uint32_t child : w->children) SubtreeLocked(child, out);
}

uint32_t NewHandleLocked() {
    State& s = S();
    for (;;) {
        uint32_t handle = s.nextHandle;
        s.nextHandle = handle >= kLastHandle ? kFirstHandle : handle + 2;
        if (s.windows.find(handle) == s.windows.end()) return handle;
    }
}

void RemoveSubtreeLocked(uint32_t handle) {
    std::vector<uint32_t> subtree;
    SubtreeLocked(handle, subtree);
    if (subtree.empty()) return;
    Window* top = FindLocked(handle);
    UnlinkLocked(top);
    State& s = S();
    for (uint32_t h : subtree) {
        Window* w = FindLocked(h);
        HWND hwnd = ToHwnd(h);
        auto& posted = w->queue->posted;
        posted.erase(std::remove_if(posted.begin(), posted.end(),
                                    [hwnd](const MSG& m) { return m.hwnd == hwnd; }),
                     posted.end());
        w->cls->windows--;
        if (w->queue->focus == h) w->queue->focus = 0;
    }
    for (auto& entry : s.windows)
        if (std::find(subtree.begin(), subtree.end(), entry.second->owner) != subtree.end())
            entry.second->owner = 0;
    for (uint32_t h : subtree) s.windows.erase(h);
}

void SetTextLocked(Window* w, const char* text) {
    w->text = text != nullptr ? text : "";
}

}  // namespace qwin::user

namespace {

using namespace qwin::user;

LONG_PTR ReadExtra(const Window* w, int index, size_t size, bool& ok) {
    ok = index >= 0 && static_cast<size_t>(index) + size <= w->extra.size();
    if (!ok) return 0;
    if (size == sizeof(LONG)) {
        LONG v;
        std::memcpy(&v, w->extra.data() + index, sizeof v);
        return v;
    }
    LONG_PTR v;
    std::memcpy(&v, w->extra.data() + index, sizeof v);
    return v;
}

void WriteExtra(Window* w, int index, size_t size, LONG_PTR value) {
    if (size == sizeof(LONG)) {
        LONG v = static_cast<LONG>(value);
        std::memcpy(w->extra.data() + index, &v, sizeof v);
    } else {
        std::memcpy(w->extra.data() + index, &value, sizeof value);
    }
}

// The window-data access behind Get/SetWindowLong(Ptr)A. `wide` selects pointer-sized values.
LONG_PTR WindowLong(HWND hwnd, int index, bool wide, bool set, LONG_PTR value) {
    std::unique_lock<std::mutex> lock(S().mutex);
    Window* w = FindOrFailLocked(lock, hwnd);
    if (w == nullptr) return 0;
    LONG_PTR old = 0;
    if (index >= 0) {
        bool ok;
        size_t size = wide ? sizeof(LONG_PTR) : sizeof(LONG);
        old = ReadExtra(w, index, size, ok);
        if (!ok) return FailUnlocked(lock, ERROR_INVALID_INDEX, 0);
        if (set) WriteExtra(w, index, size, value);
        return old;
    }
    switch (index) {
        case GWL_STYLE:
            old = static_cast<LONG>(w->style);
            if (set) w->style = static_cast<DWORD>(value);
            return old;
        case GWL_EXSTYLE:
            old = static_cast<LONG>(w->exStyle);
            if (set) w->exStyle = static_cast<DWORD>(value);
            return old;
        case GWLP_ID:
            old = wide ? w->id : static_cast<LONG>(w->id);
            if (set) w->id = value;
            return old;
        case GWLP_USERDATA:
            old = wide ? w->userData : static_cast<LONG>(w->userData);
            if (set) w->userData = value;
            return old;
        default:
            break;
    }
    if (wide) {
        switch (index) {
            case GWLP_WNDPROC:
                old = reinterpret_cast<LONG_PTR>(w->proc);
                if (set) w->proc = reinterpret_cast<WNDPROC>(value);
                return old;
            case GWLP_HINSTANCE:
                old = reinterpret_cast<LONG_PTR>(w->instance);
                if (set) w->instance = reinterpret_cast<HINSTANCE>(value);
                return old;
            case GWLP_HWNDPARENT:
                old = static_cast<LONG_PTR>(w->parent != 0 ? w->parent : w->owner);
                if (set) {
                    Window* owner = FindLocked(reinterpret_cast<HWND>(value));
                    w->owner = owner != nullptr ? owner->handle : 0;
                }
                return old;
            default:
                break;
        }
    }
    return FailUnlocked(lock, ERROR_INVALID_INDEX, 0);
}

// A new style or extended style: the window hears of it before (and may still change it, in
// the STYLESTRUCT) and after, as on Windows, even when nothing changes. The old value.
DWORD SetStyle(HWND hwnd, int index, DWORD value) {
    STYLESTRUCT change{};
    {
        std::unique_lock<std::mutex> lock(S().mutex);
        Window* w = FindOrFailLocked(lock, hwnd);
        if (w == nullptr) return 0;
        change.styleOld = index == GWL_STYLE ? w->style : w->exStyle;
    }
    change.styleNew = value;
    const auto param = reinterpret_cast<LPARAM>(&change);
    SendMessageA(hwnd, WM_STYLECHANGING, static_cast<WPARAM>(index), param);
    {
        std::unique_lock<std::mutex> lock(S().mutex);
        Window* w = FindOrFailLocked(lock, hwnd);
        if (w == nullptr) return 0;
        DWORD& field = index == GWL_STYLE ? w->style : w->exStyle;
        change.styleOld = field;
        field = change.styleNew;
    }
    SendMessageA(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(index), param);
    return change.styleOld;
}

}  // namespace

using namespace qwin::user;
using qwin::detail::CurrentQueueLocked;

QWIN_API HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName,
                                     DWORD dwStyle, int X, int Y, int nWidth, int nHeight,
                                     HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                                     LPVOID lpParam) {
    std::unique_lock<std::mutex> lock(S().mutex);
    auto cls = FindClassLocked(lpClassName, hInstance);
    if (!cls) return FailUnlocked(lock, ERROR_CANNOT_FIND_WND_CLASS, nullptr);
    uint32_t parent = 0;
    uint32_t owner = 0;
    if (hWndParent != nullptr && hWndParent != HWND_MESSAGE && !IsDesktop(hWndParent)) {
        Window* p = FindLocked(hWndParent);
        if (p == nullptr || p->destroying)
            return FailUnlocked(lock, ERROR_INVALID_WINDOW_HANDLE, nullptr);
        if (dwStyle & WS_CHILD) {
            parent = p->handle;
        } else {
            // An owner is always a top-level window.
            while (p->parent != 0) p = FindLocked(p->parent);
            owner = p->handle;
        }
    } else if (dwStyle & WS_CHILD) {
        return FailUnlocked(lock, 1406, nullptr);  // ERROR_TLW_WITH_WSCHILD
    }
    if (X == CW_USEDEFAULT) X = Y = 0;
    if (nWidth == CW_USEDEFAULT) nWidth = nHeight = 0;
    auto w = std::make_unique<Window>();
    w->handle = NewHandleLocked();
    w->cls = cls;
    w->queue = tThreadQueue.queue;
    if (!w->queue) {
        CurrentQueueLocked();
        w->queue = tThreadQueue.queue;
    }
    w->proc = cls->info.lpfnWndProc;
    w->style = dwStyle;
    w->exStyle = dwExStyle;
    w->instance = hInstance;
    w->id = (dwStyle & WS_CHILD) ? reinterpret_cast<LONG_PTR>(hMenu) : 0;
    w->parent = parent;
    w->owner = owner;
    w->x = X;
    w->y = Y;
    w->width = std::max(0, nWidth);
    w->height = std::max(0, nHeight);
    w->extra.assign(static_cast<size_t>(cls->info.cbWndExtra), 0);
    cls->windows++;
    Window* raw = w.get();
    S().windows.emplace(w->handle, std::move(w));
    // A new child goes to the bottom of its siblings, so that they stay in the order they were
    // made (the order dialogs and EnumChildWindows rely on); a new top-level window goes on top.
    auto& siblings = SiblingsLocked(raw);
    if (parent != 0)
        siblings.push_back(raw->handle);
    else
        siblings.insert(siblings.begin(), raw->handle);
    const HWND hwnd = ToHwnd(raw->handle);
    lock.unlock();

    CREATESTRUCTA cs{lpParam,
                     hInstance,
                     hMenu,
                     hWndParent,
                     nHeight,
                     nWidth,
                     Y,
                     X,
                     static_cast<LONG>(dwStyle),
                     lpWindowName,
                     lpClassName,
                     dwExStyle};
    if (!SendMessageA(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        if (IsWindow(hwnd)) {
            SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
            std::lock_guard<std::mutex> relock(S().mutex);
            RemoveSubtreeLocked(FromHwnd(hwnd));
        }
        return nullptr;
    }
    if (SendMessageA(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (!IsWindow(hwnd)) return nullptr;
    RECT r;
    GetClientRect(hwnd, &r);
    SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(r.right, r.bottom));
    SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(X, Y));
    return IsWindow(hwnd) ? hwnd : nullptr;
}

QWIN_API BOOL WINAPI DestroyWindow(HWND hWnd) {
    std::unique_lock<std::mutex> lock(S().mutex);
    Window* w = FindOrFailLocked(lock, hWnd);
    if (w == nullptr) return FALSE;
    if (w->queue != tThreadQueue.queue) return FailUnlocked(lock, ERROR_ACCESS_DENIED, FALSE);
    if (w->destroying) return FALSE;
    const uint32_t handle = w->handle;
    // Owned windows go first, as their owner cannot outlive them.
    std::vector<uint32_t> owned;
    for (auto& entry : S().windows)
        if (entry.second->owner == handle && !entry.second->destroying)
            owned.push_back(entry.first);
    lock.unlock();
    for (uint32_t h : owned) DestroyWindow(ToHwnd(h));

    // The focus leaves for the parent (a top-level window leaves none) before anything goes.
    lock.lock();
    w = FindLocked(handle);
    if (w == nullptr) return TRUE;
    const uint32_t focus = w->queue->focus;
    const bool hasFocus = focus != 0 && (focus == handle || IsDescendantLocked(handle, focus));
    const uint32_t parent = w->parent;
    lock.unlock();
    if (hasFocus) SetFocus(parent != 0 ? ToHwnd(parent) : nullptr);

    lock.lock();
    std::vector<uint32_t> subtree;
    SubtreeLocked(handle, subtree);
    if (subtree.empty()) return TRUE;
    for (uint32_t h : subtree) FindLocked(h)->destroying = true;
    lock.unlock();
    // WM_DESTROY reaches the parent before its children, WM_NCDESTROY the children first.
    for (uint32_t h : subtree) SendMessageA(ToHwnd(h), WM_DESTROY, 0, 0);
    lock.lock();
    subtree.clear();
    SubtreeLocked(handle, subtree);
    lock.unlock();
    for (auto it = subtree.rbegin(); it != subtree.rend(); ++it)
        SendMessageA(ToHwnd(*it), WM_NCDESTROY, 0, 0);
    lock.lock();
    RemoveSubtreeLocked(handle);
    return TRUE;
}

QWIN_API BOOL WINAPI IsWindow(HWND hWnd) {
    if (IsDesktop(hWnd)) return TRUE;
    std::lock_guard<std::mutex> lock(S().mutex);
    return FindLocked(hWnd) != nullptr ? TRUE : FALSE;
}

QWIN_API HWND WINAPI GetDesktopWindow(void) {
    return ToHwnd(kDesktop);
}

QWIN_API BOOL WINAPI IsChild(HWND hWndParent, HWND hWnd) {
    std::lock_guard<std::mutex> lock(S().mutex);
    uint32_t parent = FromHwnd(hWndParent);
    return parent != 0 && IsDescendantLocked(parent, FromHwnd(hWnd)) ? TRUE : FALSE;
}

QWIN_API HWND WINAPI GetWindow(HWND hWnd, UINT uCmd) {
    std::unique_lock<std::mutex> lock(S().mutex);
    Window* w = FindOrFailLocked(lock, hWnd);
    if (w == nullptr) return nullptr;
    if (uCmd == GW_CHILD) return w->children.empty() ? nullptr : ToHwnd(w->children.front());
    if (uCmd == GW_OWNER) return w->owner != 0 ? ToHwnd(w->owner) : nullptr;
    const auto& list = SiblingsLocked(w);
    auto it = std::find(list.begin(), list.end(), w->handle);
    switch (uCmd) {
        case GW_HWNDFIRST:
            return ToHwnd(list.front());
        case GW_HWNDLAST:
            return ToHwnd(list.back());
        case GW_HWNDNEXT:
            return it + 1 == list.end() ? nullptr : ToHwnd(*(it + 1));
        case GW_HWNDPREV:
            return it == list.begin() ? nullptr : ToHwnd(*(it - 1));
        default:
            return FailUnlocked(lock, ERROR_INVALID_PARAMETER, nullptr);
    }
}

QWIN_API LONG WINAPI GetWindowLongA(HWND hWnd, int nIndex) {
    return static_cast<LONG>(WindowLong(hWnd, nIndex, false, false, 0));
}

QWIN_API LONG WINAPI SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong) {
    if (nIndex == GWL_STYLE || nIndex == GWL_EXSTYLE)
        return static_cast<LONG>(SetStyle(hWnd, nIndex, static_cast<DWORD>(dwNewLong)));
    return static_cast<LONG>(WindowLong(hWnd, nIndex, false, true, dwNewLong));
}

QWIN_API LONG_PTR WINAPI GetWindowLongPtrA(HWND hWnd, int nIndex) {
    return WindowLong(hWnd, nIndex, true, false, 0);
}

QWIN_API LONG_PTR WINAPI SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    if (nIndex == GWL_STYLE || nIndex == GWL_EXSTYLE)
        return static_cast<LONG>(SetStyle(hWnd, nIndex, static_cast<DWORD>(dwNewLong)));
    return WindowLong(hWnd, nIndex, true, true, dwNewLong);
}

QWIN_API int WINAPI GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
    if (lpString == nullptr || nMaxCount <= 0) return 0;
    std::unique_lock<std::mutex> lock(S().mutex);
    Window* w = FindOrFailLocked(lock, hWnd);
    if (w == nullptr) {
        lpString[0] = '\0';
        return 0;
    }
    if (w->queue == tThreadQueue.queue) {
        lock.unlock();
        return static_cast<int>(SendMessageA(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount),
                                             reinterpret_cast<LPARAM>(lpString)));
    }
    // Another thread's window: its text is read directly, without asking that thread.
    return CopyText(w->text, lpString, nMaxCount);
}

QWIN_API int WINAPI GetWindowTextLengthA(HWND hWnd) {
    std::unique_lock<std::mutex> lock(S().mutex);
    Window* w = FindOrFailLocked(lock, hWnd);
    if (w == nullptr) return 0;
    if (w->queue == tThreadQueue.queue) {
        lock.unlock();
        return static_cast<int>(SendMessageA(hWnd, WM_GETTEXTLENGTH, 0, 0));
    }
    return static_cast<int>(w->text.size());
}

QWIN_API BOOL WINAPI SetWindowTextA(HWND hWnd, LPCSTR lpString) {
    if (!IsWindow(hWnd) || IsDesktop(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return SendMessageA(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)) ? TRUE : FALSE;
}

QWIN_API LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    switch (Msg) {
        case WM_NCCREATE: {
            auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
            if (cs != nullptr && cs->lpszName != nullptr && !IS_INTRESOURCE(cs->lpszName)) {
                std::lock_guard<std::mutex> lock(S().mutex);
                if (Window* w = FindLocked(hWnd)) SetTextLocked(w, cs->lpszName);
            }
            return TRUE;
        }
        case WM_CLOSE:
            DestroyWindow(hWnd);
            return 0;
        case WM_SETTEXT: {
            std::lock_guard<std::mutex> lock(S().mutex);
            Window* w = FindLocked(hWnd);
            if (w == nullptr) return FALSE;
            SetTextLocked(w, reinterpret_cast<const char*>(lParam));
            return TRUE;
        }
        case WM_GETTEXT: {
            char* out = reinterpret_cast<char*>(lParam);
            if (out == nullptr || wParam == 0) return 0;
            std::lock_guard<std::mutex> lock(S().mutex);
            Window* w = FindLocked(hWnd);
            size_t n = w == nullptr ? 0 : std::min<size_t>(w->text.size(), wParam - 1);
            if (n > 0) std::memcpy(out, w->text.data(), n);
            out[n] = '\0';
            return static_cast<LRESULT>(n);
        }
        case WM_GETTEXTLENGTH: {
            std::lock_guard<std::mutex> lock(S().mutex);
            Window* w = FindLocked(hWnd);
            return w == nullptr ? 0 : static_cast<LRESULT>(w->text.size());
        }
        case WM_WINDOWPOSCHANGED: {
            auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
            if (wp == nullptr) return 0;
            int x, y, cx, cy;
            {
                std::lock_guard<std::mutex> lock(S().mutex);
                Window* w = FindLocked(hWnd);
                if (w == nullptr) return 0;
                const int inset = BorderInsetLocked(w);
                x = w->x;
                y = w->y;
                cx = std::max(0, w->width - 2 * inset);
                cy = std::max(0, w->height - 2 * inset);
            }
            if (!(wp->flags & SWP_NOSIZE))
                SendMessageA(hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cx, cy));
            if (!(wp->flags & SWP_NOMOVE)) SendMessageA(hWnd, WM_MOVE, 0, MAKELPARAM(x, y));
            return 0;
        }
        default:
            return 0;
    }
}

QWIN_API LRESULT WINAPI CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam,
                                        LPARAM lParam) {
    return lpPrevWndFunc != nullptr ? lpPrevWndFunc(hWnd, Msg, wParam, lParam) : 0;
}
