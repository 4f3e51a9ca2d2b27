// What the user part's message queues share with the Winsock part inside libqwin.so; not for use
// above platform/. Includes no system header, so that either side may include it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/posix/types.h"

namespace qwin::detail {

// One lock guards the window table, every queue and the Winsock part's socket table. Nothing
// blocks and no window procedure runs while it is held.
std::mutex& GlobalMutex();

struct Queue;

// All of the following expect GlobalMutex() to be held.

// The queue of the calling thread, created on first use.
Queue* CurrentQueueLocked();
// The queue of the thread that owns `hwnd`, or null when it is not a window.
Queue* WindowQueueLocked(HWND hwnd);
// Appends a posted message to the queue of the window's thread and wakes that thread when it is
// not the calling one. False when `hwnd` is not a window.
bool PostLocked(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Makes a wait of the queue's thread look at its sources again.
void WakeLocked(Queue* queue);

// A descriptor for poll(), and whose it is (`key`, the Winsock part's socket handle).
struct PollFd {
    int fd;
    short events;
    short revents;
    std::uintptr_t key;
};

// Supplied by the Winsock part. Collect appends the sockets whose notifications go to windows of
// `queue` and that have something to wait for; Dispatch turns the readiness poll() reported for
// them into posted notifications.
void CollectSocketPollsLocked(Queue* queue, std::vector<PollFd>& fds);
void DispatchSocketPollsLocked(Queue* queue, const PollFd* fds, std::size_t count);

}  // namespace qwin::detail
