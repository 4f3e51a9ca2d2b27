// What the user part's sources share inside libqwin.so: the window table, the classes and the
// message queues. Not for use above platform/.
//
// One table of windows serves the process; each window belongs to the queue of the thread that
// created it. Everything here that ends in Locked expects qwin::detail::GlobalMutex() (the
// table's lock) to be held.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/posix/queue_internal.h"
#include "platform/posix/user.h"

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

// A queue holds posted messages, messages sent from other threads, the quit flag and a pipe
// that other threads write to when they post, so that a wait in poll() wakes at once instead of
// at the next timer tick.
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
    // The thread's keyboard focus; 0 for none.
    uint32_t focus = 0;
};

}  // namespace qwin::detail

namespace qwin::user {

using detail::Queue;
using detail::SentMessage;

// Handles are even numbers from kFirstHandle on; the desktop has one of its own below them.
constexpr uint32_t kDesktop = 0x00010010;
constexpr uint32_t kFirstHandle = 0x00010020;
constexpr uint32_t kLastHandle = 0x7ffffffe;
constexpr int kDesktopWidth = 1024;
constexpr int kDesktopHeight = 768;
constexpr int kMaxExtraBytes = 0x10000;

// What a system control keeps, owned by its window so that it goes with it however the window
// ends (even with its thread).
struct ControlState {
    virtual ~ControlState() = default;
};

struct WindowClass {
    std::string name;
    std::string menuName;
    ATOM atom = 0;
    WNDCLASSA info{};
    bool global = false;
    bool system = false;  // one of the system's own classes, which programs cannot unregister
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
    int x = 0;                       // in the parent's client area, or on the screen
    int y = 0;
    int width = 0;
    int height = 0;
    std::string text;
    std::vector<unsigned char> extra;
    std::unique_ptr<ControlState> control;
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
State& S();

// Owns the calling thread's queue; a thread that ends takes its windows with it.
struct ThreadQueue {
    std::shared_ptr<Queue> queue;
    ~ThreadQueue();
};
extern thread_local ThreadQueue tThreadQueue;

inline HWND ToHwnd(uint32_t handle) {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(handle));
}

inline uint32_t FromHwnd(HWND hwnd) {
    uintptr_t value = reinterpret_cast<uintptr_t>(hwnd);
    return value > 0xffffffffu ? 0 : static_cast<uint32_t>(value);
}

inline bool IsDesktop(HWND hwnd) {
    return FromHwnd(hwnd) == kDesktop;
}

// Sets the thread's error after letting go of the table, as every failing call here does.
template <typename T>
T FailUnlocked(std::unique_lock<std::mutex>& lock, DWORD error, T result) {
    lock.unlock();
    SetLastError(error);
    return result;
}

Window* FindLocked(uint32_t handle);
Window* FindLocked(HWND hwnd);
// The window, or null with ERROR_INVALID_WINDOW_HANDLE set and the table let go.
Window* FindOrFailLocked(std::unique_lock<std::mutex>& lock, HWND hwnd);

// Runs the window's procedure, or the default one when it has none.
LRESULT CallProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Copies as much of `text` as fits, always terminated; the count copied.
int CopyText(const std::string& text, char* out, int capacity);

// Classes (user_class.cpp). The standard controls' classes are there from the first lookup on.
std::shared_ptr<WindowClass> FindClassLocked(LPCSTR name, HINSTANCE instance);
// Registers one of the system's classes (global, not for programs to unregister); true when it
// is there afterwards, also when it already was.
bool RegisterSystemClass(const char* name, WNDPROC proc, UINT style);

// The pixels that a window's border takes from each side of its client area.
int BorderInsetLocked(const Window* w);
// Where the window's client area lies on the screen.
void ClientOriginLocked(const Window* w, LONG& x, LONG& y);

// The window tree (user_window.cpp).
std::vector<uint32_t>& SiblingsLocked(Window* w);
void UnlinkLocked(Window* w);
bool IsDescendantLocked(uint32_t ancestor, uint32_t handle);
// The window and all its descendants, parents before their children.
void SubtreeLocked(uint32_t handle, std::vector<uint32_t>& out);
uint32_t NewHandleLocked();
// Removes the windows (each with its descendants) from the table without sending anything.
void RemoveSubtreeLocked(uint32_t handle);
void SetTextLocked(Window* w, const char* text);

// Queues (user_message.cpp).
void WakeWriteLocked(Queue* q);
void DropQueueLocked(const std::shared_ptr<Queue>& queue);
void PushLocked(Queue* q, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace qwin::user
