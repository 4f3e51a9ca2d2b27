// Window classes, windows, message queues and geometry for the POSIX build.
//
// One table of windows serves the process; each window belongs to the queue of the thread that
// created it. A queue holds posted messages, messages sent from other threads, the quit flag and
// a pipe that other threads write to when they post, so that a wait in poll() wakes at once
// instead of at the next timer tick. Sockets registered with WSAAsyncSelect join that poll().
#include "platform/posix/user.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/posix/queue_internal.h"

namespace qwin::detail {

// A message sent from another thread, waiting for this queue's thread to run the procedure.
struct SentMessage {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result = 0;
    bool done = false;
};

struct Queue {
    std::thread::id owner;
    std::deque<MSG> posted;
    std::deque<SentMessage*> incoming;
    bool quit = false;
    int quitCode = 0;
    // Bumped by every arrival; GetMessageA sleeps only until something arrives that it has not
    // looked at yet.
    uint64_t arrivals = 0;
    uint64_t seenArrivals = 0;
    int wakeRead = -1;
    int wakeWrite = -1;
    bool wakePending = false;
    bool dead = false;
};

}  // namespace qwin::detail

namespace {

using qwin::detail::PollFd;
using qwin::detail::Queue;
using qwin::detail::SentMessage;

// Handles are even numbers from here on; the desktop has one of its own below them.
constexpr uint32_t kDesktop = 0x00010010;
constexpr uint32_t kFirstHandle = 0x00010020;
constexpr uint32_t kLastHandle = 0x7ffffffe;
constexpr int kDesktopWidth = 1024;
constexpr int kDesktopHeight = 768;
constexpr int kMaxExtraBytes = 0x10000;

struct WindowClass {
    std::string name;
    std::string menuName;
    ATOM atom = 0;
    WNDCLASSA info{};
    bool global = false;
    int windows = 0;
};

struct Window {
    uint32_t handle = 0;
    std::shared_ptr<WindowClass> cls;
    std::shared_ptr<Queue> queue;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    HINSTANCE instance = nullptr;
    LONG_PTR id = 0;
    LONG_PTR userData = 0;
    uint32_t parent = 0;  // 0: top-level
    uint32_t owner = 0;
    std::vector<uint32_t> children;  // the top of the sibling order first
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::string text;
    std::vector<unsigned char> extra;
    bool destroying = false;
};

struct State {
    std::mutex mutex;
    std::condition_variable sentDone;
    std::unordered_map<uint32_t, std::unique_ptr<Window>> windows;
    std::vector<uint32_t> topLevel;
    std::vector<std::shared_ptr<WindowClass>> classes;
    uint32_t nextHandle = kFirstHandle;
    ATOM nextAtom = 0xC000;
};

// Never destroyed: thread exit handlers and late callers may still reach it.
State& S() {
    static State* state = new State;
    return *state;
}

void DropQueueLocked(const std::shared_ptr<Queue>& queue);

// Owns the calling thread's queue; a thread that ends takes its windows with it.
struct ThreadQueue {
    std::shared_ptr<Queue> queue;
    ~ThreadQueue() {
        if (!queue) return;
        std::lock_guard<std::mutex> lock(S().mutex);
        DropQueueLocked(queue);
    }
};
thread_local ThreadQueue tThreadQueue;

HWND ToHwnd(uint32_t handle) {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(handle));
}

uint32_t FromHwnd(HWND hwnd) {
    uintptr_t value = reinterpret_cast<uintptr_t>(hwnd);
    return value > 0xffffffffu ? 0 : static_cast<uint32_t>(value);
}

bool IsDesktop(HWND hwnd) {
    return FromHwnd(hwnd) == kDesktop;
}

Window* FindLocked(uint32_t handle) {
    if (handle == 0) return nullptr;
    auto it = S().windows.find(handle);
    return it == S().windows.end() ? nullptr : it->second.get();
}

Window* FindLocked(HWND hwnd) {
    return FindLocked(FromHwnd(hwnd));
}

// Sets the thread's error after letting go of the table, as every failing call here does.
template <typename T>
T FailUnlocked(std::unique_lock<std::mutex>& lock, DWORD error, T result) {
    lock.unlock();
    SetLastError(error);
    return result;
}

// The window, or null with ERROR_INVALID_WINDOW_HANDLE set and the table let go.
Window* FindOrFailLocked(std::unique_lock<std::mutex>& lock, HWND hwnd) {
    Window* w = FindLocked(hwnd);
    if (w == nullptr) FailUnlocked(lock, ERROR_INVALID_WINDOW_HANDLE, 0);
    return w;
}

// Runs the window's procedure, or the default one when it has none.
LRESULT CallProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return proc != nullptr ? proc(hwnd, message, wParam, lParam)
                           : DefWindowProcA(hwnd, message, wParam, lParam);
}

// Copies as much of `text` as fits, always terminated; the count copied.
int CopyText(const std::string& text, char* out, int capacity) {
    int n = std::min<int>(static_cast<int>(text.size()), capacity - 1);
    std::memcpy(out, text.data(), static_cast<size_t>(n));
    out[n] = '\0';
    return n;
}

bool EqualsNoCase(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

std::shared_ptr<WindowClass> FindClassLocked(LPCSTR name, HINSTANCE instance) {
    if (name == nullptr) return nullptr;
    if (IS_INTRESOURCE(name)) {
        ATOM atom = LOWORD(name);
        for (auto& c : S().classes)
            if (c->atom == atom) return c;
        return nullptr;
    }
    // A class of the module comes before a global class of the same name.
    for (auto& c : S().classes)
        if (!c->global && c->info.hInstance == instance && EqualsNoCase(c->name, name)) return c;
    for (auto& c : S().classes)
        if (c->global && EqualsNoCase(c->name, name)) return c;
    return nullptr;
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

// The window and all its descendants, parents before their children.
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

void WakeWriteLocked(Queue* q) {
    if (q->wakeWrite < 0 || q->wakePending) return;
    char byte = 1;
    if (::write(q->wakeWrite, &byte, 1) == 1) q->wakePending = true;
}

void DrainWakeLocked(Queue* q) {
    if (q->wakeRead < 0 || !q->wakePending) return;
    char buffer[64];
    while (::read(q->wakeRead, buffer, sizeof buffer) > 0) {
    }
    q->wakePending = false;
}

// Removes the windows (each with its descendants) from the table without sending anything.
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
    }
    for (auto& entry : s.windows)
        if (std::find(subtree.begin(), subtree.end(), entry.second->owner) != subtree.end())
            entry.second->owner = 0;
    for (uint32_t h : subtree) s.windows.erase(h);
}

void DropQueueLocked(const std::shared_ptr<Queue>& queue) {
    std::vector<uint32_t> mine;
    for (auto& entry : S().windows)
        if (entry.second->queue == queue) mine.push_back(entry.first);
    for (uint32_t h : mine) RemoveSubtreeLocked(h);
    queue->dead = true;
    for (SentMessage* sent : queue->incoming) sent->done = true;
    queue->incoming.clear();
    S().sentDone.notify_all();
    if (queue->wakeRead >= 0) ::close(queue->wakeRead);
    if (queue->wakeWrite >= 0) ::close(queue->wakeWrite);
    queue->wakeRead = queue->wakeWrite = -1;
}

// Runs the procedures of messages that other threads sent to this one.
void ProcessIncoming(std::unique_lock<std::mutex>& lock, Queue* q) {
    while (!q->incoming.empty()) {
        SentMessage* sent = q->incoming.front();
        q->incoming.pop_front();
        Window* w = FindLocked(sent->hwnd);
        bool valid = w != nullptr;
        WNDPROC proc = valid ? w->proc : nullptr;
        lock.unlock();
        LRESULT result = 0;
        if (valid) result = CallProc(proc, sent->hwnd, sent->message, sent->wParam, sent->lParam);
        lock.lock();
        sent->result = result;
        sent->done = true;
        S().sentDone.notify_all();
    }
}

// Turns socket readiness into notifications without waiting.
void PollSocketsNowLocked(Queue* q) {
    std::vector<PollFd> fds;
    qwin::detail::CollectSocketPollsLocked(q, fds);
    if (fds.empty()) return;
    std::vector<pollfd> pfds(fds.size());
    for (size_t i = 0; i < fds.size(); ++i) pfds[i] = pollfd{fds[i].fd, fds[i].events, 0};
    if (::poll(pfds.data(), pfds.size(), 0) <= 0) return;
    for (size_t i = 0; i < fds.size(); ++i) fds[i].revents = pfds[i].revents;
    qwin::detail::DispatchSocketPollsLocked(q, fds.data(), fds.size());
}

bool HasInputLocked(Queue* q, bool newOnly) {
    if (!q->incoming.empty()) return true;
    if (newOnly) return q->arrivals != q->seenArrivals;
    return !q->posted.empty() || q->quit;
}

// Sleeps in poll() over the wake-up pipe and the queue's sockets until input is there or the
// milliseconds pass. True when input is there.
bool WaitLocked(std::unique_lock<std::mutex>& lock, Queue* q, DWORD milliseconds, bool newOnly) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    std::vector<PollFd> fds;
    std::vector<pollfd> pfds;
    for (;;) {
        DrainWakeLocked(q);
        if (HasInputLocked(q, newOnly)) return true;
        int timeout = -1;
        if (milliseconds != INFINITE) {
            auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
            long long left = static_cast<long long>(milliseconds) - elapsed.count();
            if (left < 0) left = 0;
            timeout = static_cast<int>(std::min<long long>(left, INT_MAX));
        }
        fds.clear();
        if (q->wakeRead >= 0) fds.push_back(PollFd{q->wakeRead, POLLIN, 0, 0});
        const size_t firstSocket = fds.size();
        qwin::detail::CollectSocketPollsLocked(q, fds);
        // Without a pipe nobody can wake us: look again every few milliseconds.
        if (q->wakeRead < 0 && (timeout < 0 || timeout > 10)) timeout = 10;
        pfds.resize(fds.size());
        for (size_t i = 0; i < fds.size(); ++i) pfds[i] = pollfd{fds[i].fd, fds[i].events, 0};
        lock.unlock();
        int ready = ::poll(pfds.data(), pfds.size(), timeout);
        lock.lock();
        if (ready > 0 && fds.size() > firstSocket) {
            for (size_t i = firstSocket; i < fds.size(); ++i) fds[i].revents = pfds[i].revents;
            qwin::detail::DispatchSocketPollsLocked(q, fds.data() + firstSocket,
                                                    fds.size() - firstSocket);
        }
        if (HasInputLocked(q, newOnly)) return true;
        if (milliseconds != INFINITE) {
            auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
            if (elapsed.count() >= static_cast<long long>(milliseconds)) return false;
        }
    }
}

bool Matches(const MSG& m, HWND filter, UINT low, UINT high) {
    if (filter == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1))) {
        if (m.hwnd != nullptr) return false;
    } else if (filter != nullptr) {
        if (m.hwnd != filter && !IsDescendantLocked(FromHwnd(filter), FromHwnd(m.hwnd)))
            return false;
    }
    if (low != 0 || high != 0) return m.message >= low && m.message <= high;
    return true;
}

void PushLocked(Queue* q, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    q->posted.push_back(MSG{hwnd, message, wParam, lParam, GetTickCount(), POINT{0, 0}});
    q->arrivals++;
    if (q->owner != std::this_thread::get_id()) WakeWriteLocked(q);
}

void SetTextLocked(Window* w, const char* text) {
    w->text = text != nullptr ? text : "";
}

// Where a window lies on the screen: its position plus that of every ancestor.
void ScreenOriginLocked(Window* w, LONG& x, LONG& y) {
    x = 0;
    y = 0;
    for (Window* p = w; p != nullptr; p = p->parent != 0 ? FindLocked(p->parent) : nullptr) {
        x += p->x;
        y += p->y;
    }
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

}  // namespace

namespace qwin::detail {

std::mutex& GlobalMutex() {
    return S().mutex;
}

Queue* CurrentQueueLocked() {
    if (!tThreadQueue.queue) {
        auto q = std::make_shared<Queue>();
        q->owner = std::this_thread::get_id();
        int fds[2];
        if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
            q->wakeRead = fds[0];
            q->wakeWrite = fds[1];
        }
        tThreadQueue.queue = std::move(q);
    }
    return tThreadQueue.queue.get();
}

Queue* WindowQueueLocked(HWND hwnd) {
    Window* w = FindLocked(hwnd);
    return w != nullptr && !w->queue->dead ? w->queue.get() : nullptr;
}

bool PostLocked(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Queue* q = WindowQueueLocked(hwnd);
    if (q == nullptr) return false;
    PushLocked(q, hwnd, message, wParam, lParam);
    return true;
}

void WakeLocked(Queue* queue) {
    if (queue != nullptr && queue->owner != std::this_thread::get_id()) WakeWriteLocked(queue);
}

}  // namespace qwin::detail

using qwin::detail::CurrentQueueLocked;

// ---- classes -------------------------------------------------------------------------------

QWIN_API ATOM WINAPI RegisterClassA(const WNDCLASSA* wc) {
    if (wc == nullptr || wc->lpszClassName == nullptr || IS_INTRESOURCE(wc->lpszClassName) ||
        wc->lpszClassName[0] == '\0' || wc->cbWndExtra < 0 || wc->cbWndExtra > kMaxExtraBytes ||
        wc->cbClsExtra < 0 || wc->cbClsExtra > kMaxExtraBytes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const bool global = (wc->style & CS_GLOBALCLASS) != 0;
    std::unique_lock<std::mutex> lock(S().mutex);
    for (auto& c : S().classes) {
        if (!EqualsNoCase(c->name, wc->lpszClassName)) continue;
        if ((global && c->global) || c->info.hInstance == wc->hInstance)
            return FailUnlocked(lock, ERROR_CLASS_ALREADY_EXISTS, 0);
    }
    auto c = std::make_shared<WindowClass>();
    c->name = wc->lpszClassName;
    c->info = *wc;
    if (wc->lpszMenuName != nullptr && !IS_INTRESOURCE(wc->lpszMenuName)) {
        c->menuName = wc->lpszMenuName;
        c->info.lpszMenuName = c->menuName.c_str();
    }
    c->info.lpszClassName = c->name.c_str();
    c->global = global;
    // Atoms are unique among the classes registered at a time.
    State& s = S();
    for (;;) {
        ATOM atom = s.nextAtom;
        s.nextAtom = atom == 0xFFFF ? 0xC000 : static_cast<ATOM>(atom + 1);
        bool used = false;
        for (auto& other : s.classes) used = used || other->atom == atom;
        if (!used) {
            c->atom = atom;
            break;
        }
    }
    s.classes.push_back(c);
    return c->atom;
}

QWIN_API BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance) {
    std::unique_lock<std::mutex> lock(S().mutex);
    auto& classes = S().classes;
    for (auto it = classes.begin(); it != classes.end(); ++it) {
        WindowClass& c = **it;
        bool named = lpClassName != nullptr &&
                     (IS_INTRESOURCE(lpClassName) ? c.atom == LOWORD(lpClassName)
                                                  : EqualsNoCase(c.name, lpClassName));
        if (!named || c.info.hInstance != hInstance) continue;
        if (c.windows > 0) return FailUnlocked(lock, ERROR_CLASS_HAS_WINDOWS, FALSE);
        classes.erase(it);
        return TRUE;
    }
    return FailUnlocked(lock, ERROR_CLASS_DOES_NOT_EXIST, FALSE);
}

QWIN_API BOOL WINAPI GetClassInfoA(HINSTANCE hInstance, LPCSTR lpClassName, LPWNDCLASSA out) {
    std::unique_lock<std::mutex> lock(S().mutex);
    auto c = FindClassLocked(lpClassName, hInstance);
    if (!c || out == nullptr)
        return FailUnlocked(lock, c ? ERROR_INVALID_PARAMETER : ERROR_CLASS_DOES_NOT_EXIST, FALSE);
    *out = c->info;
    return TRUE;
}

QWIN_API int WINAPI GetClassNameA(HWND hWnd, LPSTR lpClassName, int nMaxCount) {
    std::unique_lock<std::mutex> lock(S().mutex);
    Window* w = FindLocked(hWnd);
    if (w == nullptr || lpClassName == nullptr || nMaxCount <= 0)
        return FailUnlocked(
            lock, w == nullptr ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INSUFFICIENT_BUFFER, 0);
    return CopyText(w->cls->name, lpClassName, nMaxCount);
}

// ---- windows -------------------------------------------------------------------------------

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
    SiblingsLocked(raw).insert(SiblingsLocked(raw).begin(), raw->handle);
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
    return static_cast<LONG>(WindowLong(hWnd, nIndex, false, true, dwNewLong));
}

QWIN_API LONG_PTR WINAPI GetWindowLongPtrA(HWND hWnd, int nIndex) {
    return WindowLong(hWnd, nIndex, true, false, 0);
}

QWIN_API LONG_PTR WINAPI SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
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
                x = w->x;
                y = w->y;
                cx = w->width;
                cy = w->height;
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

// ---- messages ------------------------------------------------------------------------------

QWIN_API BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    std::unique_lock<std::mutex> lock(S().mutex);
    if (hWnd == nullptr) {  // a message for the calling thread itself
        PushLocked(CurrentQueueLocked(), nullptr, Msg, wParam, lParam);
        return TRUE;
    }
    if (!qwin::detail::PostLocked(hWnd, Msg, wParam, lParam))
        return FailUnlocked(lock, ERROR_INVALID_WINDOW_HANDLE, FALSE);
    return TRUE;
}

QWIN_API LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    std::unique_lock<std::mutex> lock(S().mutex);
    Window* w = FindOrFailLocked(lock, hWnd);
    if (w == nullptr) return 0;
    Queue* mine = CurrentQueueLocked();
    if (w->queue.get() == mine) {
        WNDPROC proc = w->proc;
        lock.unlock();
        return CallProc(proc, hWnd, Msg, wParam, lParam);
    }
    // Another thread's window: that thread runs the procedure when it next looks at its queue.
    // Meanwhile this thread answers what others send to it, so two threads sending to each
    // other do not wait for ever.
    std::shared_ptr<Queue> target = w->queue;
    if (target->dead) return 0;
    SentMessage sent{hWnd, Msg, wParam, lParam};
    target->incoming.push_back(&sent);
    target->arrivals++;
    WakeWriteLocked(target.get());
    S().sentDone.notify_all();
    while (!sent.done) {
        if (!mine->incoming.empty()) {
            ProcessIncoming(lock, mine);
            continue;
        }
        S().sentDone.wait_for(lock, std::chrono::milliseconds(50));
    }
    return sent.result;
}

QWIN_API BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                                  UINT wRemoveMsg) {
    if (lpMsg == nullptr) return FALSE;
    std::unique_lock<std::mutex> lock(S().mutex);
    Queue* q = CurrentQueueLocked();
    ProcessIncoming(lock, q);
    PollSocketsNowLocked(q);
    q->seenArrivals = q->arrivals;
    for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
        if (!Matches(*it, hWnd, wMsgFilterMin, wMsgFilterMax)) continue;
        *lpMsg = *it;
        if (wRemoveMsg & PM_REMOVE) q->posted.erase(it);
        return TRUE;
    }
    // The quit request comes after every posted message, whatever the filter.
    if (q->quit) {
        *lpMsg =
            MSG{nullptr, WM_QUIT,        static_cast<WPARAM>(static_cast<INT_PTR>(q->quitCode)),
                0,       GetTickCount(), POINT{0, 0}};
        if (wRemoveMsg & PM_REMOVE) q->quit = false;
        return TRUE;
    }
    return FALSE;
}

QWIN_API BOOL WINAPI GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
    if (lpMsg == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    for (;;) {
        if (PeekMessageA(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, PM_REMOVE))
            return lpMsg->message == WM_QUIT ? FALSE : TRUE;
        if (hWnd != nullptr && hWnd != reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)) &&
            !IsWindow(hWnd)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return -1;
        }
        std::unique_lock<std::mutex> lock(S().mutex);
        // Messages left in the queue did not match the filter: wait for a new arrival.
        WaitLocked(lock, CurrentQueueLocked(), INFINITE, true);
    }
}

QWIN_API BOOL WINAPI TranslateMessage(const MSG* lpMsg) {
    // There is no keyboard, so nothing is ever turned into characters; key messages still
    // count as handled, as they would be.
    if (lpMsg == nullptr) return FALSE;
    return lpMsg->message == WM_KEYDOWN || lpMsg->message == WM_KEYUP ? TRUE : FALSE;
}

QWIN_API LRESULT WINAPI DispatchMessageA(const MSG* lpMsg) {
    if (lpMsg == nullptr || lpMsg->hwnd == nullptr) return 0;
    std::unique_lock<std::mutex> lock(S().mutex);
    Window* w = FindLocked(lpMsg->hwnd);
    if (w == nullptr || w->queue != tThreadQueue.queue)
        return FailUnlocked(lock, w == nullptr ? ERROR_INVALID_WINDOW_HANDLE : ERROR_ACCESS_DENIED,
                            0);
    WNDPROC proc = w->proc;
    lock.unlock();
    return CallProc(proc, lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

QWIN_API void WINAPI PostQuitMessage(int nExitCode) {
    std::lock_guard<std::mutex> lock(S().mutex);
    Queue* q = CurrentQueueLocked();
    q->quit = true;
    q->quitCode = nExitCode;
    q->arrivals++;
}

QWIN_API DWORD WINAPI GetQueueStatus(UINT flags) {
    std::lock_guard<std::mutex> lock(S().mutex);
    Queue* q = CurrentQueueLocked();
    DWORD now = 0;
    if (!q->posted.empty() || q->quit) now |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    if (!q->incoming.empty()) now |= QS_SENDMESSAGE;
    DWORD fresh = q->arrivals != q->seenArrivals ? now : 0;
    return MAKELONG(now & flags, fresh & flags);
}

QWIN_API DWORD WINAPI MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll,
                                                DWORD dwMilliseconds, DWORD dwWakeMask) {
    (void)pHandles;
    (void)fWaitAll;
    (void)dwWakeMask;  // every kind of input counts
    if (nCount != 0) {
        // Waiting for kernel objects is not offered; nothing in the system needs it.
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::unique_lock<std::mutex> lock(S().mutex);
    return WaitLocked(lock, CurrentQueueLocked(), dwMilliseconds, false) ? WAIT_OBJECT_0 + nCount
                                                                         : WAIT_TIMEOUT;
}

// ---- geometry ------------------------------------------------------------------------------

namespace {

// A window's rectangle, from its own corner or on the screen; the desktop fills the screen.
BOOL WindowRect(HWND hWnd, LPRECT lpRect, bool onScreen) {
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
    LONG x = 0, y = 0;
    if (onScreen) ScreenOriginLocked(w, x, y);
    *lpRect = RECT{x, y, x + w->width, y + w->height};
    return TRUE;
}

}  // namespace

QWIN_API BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
    return WindowRect(hWnd, lpRect, false);
}

QWIN_API BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect) {
    return WindowRect(hWnd, lpRect, true);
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
    lock.unlock();
    if (show != was) {
        SendMessageA(hWnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
        SetWindowPos(hWnd, nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE |
                         (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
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
