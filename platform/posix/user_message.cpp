// The thread's message queue: posting, sending across threads, peeking and waiting. Sockets
// registered with WSAAsyncSelect join the wait's poll().
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <new>

#include "platform/posix/user_internal.h"

namespace qwin::user {

void WakeWriteLocked(Queue* q) {
    if (q->wakeWrite < 0 || q->wakePending) return;
    char byte = 1;
    if (::write(q->wakeWrite, &byte, 1) == 1) q->wakePending = true;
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

void PushLocked(Queue* q, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    q->posted.push_back(MSG{hwnd, message, wParam, lParam, GetTickCount(), POINT{0, 0}});
    q->arrivals++;
    if (q->owner != std::this_thread::get_id()) WakeWriteLocked(q);
}

}  // namespace qwin::user

namespace {

using namespace qwin::user;
using qwin::detail::PollFd;

void DrainWakeLocked(Queue* q) {
    if (q->wakeRead < 0 || !q->wakePending) return;
    char buffer[64];
    while (::read(q->wakeRead, buffer, sizeof buffer) > 0) {
    }
    q->wakePending = false;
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
    std::vector<pollfd> pfds;
    try {
        qwin::detail::CollectSocketPollsLocked(q, fds);
        if (fds.empty()) return;
        pfds.resize(fds.size());
    } catch (const std::bad_alloc&) {
        // A message function does not throw; the sockets are looked at again next time.
        return;
    }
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
        size_t firstSocket = 0;
        try {
            if (q->wakeRead >= 0) fds.push_back(PollFd{q->wakeRead, POLLIN, 0, 0});
            firstSocket = fds.size();
            qwin::detail::CollectSocketPollsLocked(q, fds);
            pfds.resize(fds.size());
        } catch (const std::bad_alloc&) {
            // Out of memory for the list: sleep a little and look again, as without a pipe.
            fds.clear();
            pfds.clear();
            firstSocket = 0;
            if (timeout < 0 || timeout > 10) timeout = 10;
        }
        // Without a pipe nobody can wake us: look again every few milliseconds.
        if (q->wakeRead < 0 && (timeout < 0 || timeout > 10)) timeout = 10;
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

}  // namespace

using namespace qwin::user;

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

QWIN_API BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    std::unique_lock<std::mutex> lock(S().mutex);
    try {
        if (hWnd == nullptr) {  // a message for the calling thread itself
            PushLocked(CurrentQueueLocked(), nullptr, Msg, wParam, lParam);
            return TRUE;
        }
        if (!qwin::detail::PostLocked(hWnd, Msg, wParam, lParam))
            return FailUnlocked(lock, ERROR_INVALID_WINDOW_HANDLE, FALSE);
    } catch (const std::bad_alloc&) {
        // A full queue fails the post, as the system's does; nothing is thrown at the caller.
        return FailUnlocked(lock, ERROR_NOT_ENOUGH_MEMORY, FALSE);
    }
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
