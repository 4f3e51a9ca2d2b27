// Helpers shared by the kernel part's sources inside libqwin.so; not for use above platform/.
#pragma once

#include <string>

#include "platform/posix/kernel.h"

namespace qwin {

// Sets the thread's last error and returns `result`, so that a failing path reads
// `return Fail(ERROR_X, FALSE);`.
template <typename T>
inline T Fail(DWORD code, T result) {
    SetLastError(code);
    return result;
}

// The Windows code for an errno value from a file operation. `path` (may be null) lets ENOENT
// tell a missing file from a missing folder, as Windows does.
DWORD ErrorFromErrno(int err, const char* path = nullptr);

// ASCII upper-casing, the comparison Windows uses for module and resource names.
std::string AsciiUpper(const char* text);
bool EqualsNoCase(const char* a, const char* b);

}  // namespace qwin
