// The process's table of kernel objects behind HANDLE values, shared by every part of the
// platform layer that hands out handles CloseHandle must accept (files now; events or others
// later). Values are multiples of four, never 0 or INVALID_HANDLE_VALUE, and are not reused
// soon after a close, so a stale handle fails with ERROR_INVALID_HANDLE instead of reaching
// another object.
#pragma once

#include <memory>

#include "platform/posix/types.h"

namespace qwin {

class KernelObject {
  public:
    virtual ~KernelObject() = default;
    // Runs when CloseHandle removes the object from the table; false (with the last error set)
    // makes CloseHandle report failure, although the handle is gone either way.
    virtual bool Close() { return true; }
};

HANDLE InsertHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> FindHandle(HANDLE handle);
// Removes the handle; null when it was not in the table.
std::shared_ptr<KernelObject> RemoveHandle(HANDLE handle);

template <typename T>
std::shared_ptr<T> FindHandleAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(FindHandle(handle));
}

}  // namespace qwin
