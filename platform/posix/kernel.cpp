// The small kernel services: last error, global heap, tick count, sleeping, code page.
#include "platform/posix/kernel.h"

#include <errno.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>

#include "platform/posix/kernel_internal.h"
#include "platform/posix/kernel_module.h"

namespace qwin {
namespace {

thread_local DWORD lastError = ERROR_SUCCESS;

// A global block starts with a header that remembers its size and marks it as ours, so that
// GlobalSize works and GlobalFree can refuse a pointer it never handed out.
struct alignas(std::max_align_t) BlockHeader {
    SIZE_T size;
    uint64_t magic;
};
constexpr uint64_t kBlockMagic = 0x516b776e476c6f62ULL;
constexpr uint64_t kFreedMagic = 0x516b776e46726565ULL;

BlockHeader* HeaderOf(HGLOBAL block) {
    return reinterpret_cast<BlockHeader*>(static_cast<char*>(block) - sizeof(BlockHeader));
}

std::mutex attachLock;
std::set<HMODULE>& AttachFailures() {
    static auto* failures = new std::set<HMODULE>;
    return *failures;
}

}  // namespace

DWORD ErrorFromErrno(int err, const char* path) {
    switch (err) {
        case 0:
            return ERROR_SUCCESS;
        case ENOENT: {
            if (path != nullptr) {
                // Windows says "path not found" when the folder, not the file, is missing.
                std::string folder(path);
                size_t slash = folder.find_last_of('/');
                if (slash != std::string::npos && slash != 0) {
                    folder.resize(slash);
                    struct stat st;
                    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                        return ERROR_PATH_NOT_FOUND;
                    }
                }
            }
            return ERROR_FILE_NOT_FOUND;
        }
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EISDIR:
        case ELOOP:
        case EROFS:
        case ETXTBSY:
            return ERROR_ACCESS_DENIED;
        case EBADF:
            return ERROR_INVALID_HANDLE;
        case EEXIST:
            return ERROR_FILE_EXISTS;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case EMFILE:
        case ENFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return ERROR_DISK_FULL;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EXDEV:
            return ERROR_NOT_SAME_DEVICE;
        case ENOTEMPTY:
            return ERROR_DIR_NOT_EMPTY;
        case EBUSY:
            return ERROR_SHARING_VIOLATION;
        case EPIPE:
            return ERROR_BROKEN_PIPE;
        case EINVAL:
        default:
            return ERROR_INVALID_PARAMETER;
    }
}

std::string AsciiUpper(const char* text) {
    std::string upper(text != nullptr ? text : "");
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

bool EqualsNoCase(const char* a, const char* b) {
    return AsciiUpper(a) == AsciiUpper(b);
}

bool TakeAttachFailure(HMODULE handle) {
    std::lock_guard<std::mutex> guard(attachLock);
    return AttachFailures().erase(handle) != 0;
}

}  // namespace qwin

using namespace qwin;

QWIN_API DWORD WINAPI GetLastError(void) {
    return lastError;
}

QWIN_API void WINAPI SetLastError(DWORD dwErrCode) {
    lastError = dwErrCode;
}

QWIN_API void WINAPI QwinNoteAttachFailure(HMODULE module) {
    std::lock_guard<std::mutex> guard(attachLock);
    AttachFailures().insert(module);
}

// Every block is fixed: a movable block is handed out the same way and "locking" it gives its
// address, which is all a caller of the moveable form may rely on.
QWIN_API HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
    if (dwBytes > SIZE_MAX - sizeof(BlockHeader) - 1)
        return Fail(ERROR_NOT_ENOUGH_MEMORY, HGLOBAL{});
    // One spare byte so that a zero-byte block still has an address of its own.
    SIZE_T total = sizeof(BlockHeader) + (dwBytes == 0 ? 1 : dwBytes);
    void* raw = (uFlags & GMEM_ZEROINIT) != 0 ? std::calloc(1, total) : std::malloc(total);
    if (raw == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY, HGLOBAL{});
    auto* header = static_cast<BlockHeader*>(raw);
    header->size = dwBytes;
    header->magic = kBlockMagic;
    return header + 1;
}

QWIN_API HGLOBAL WINAPI GlobalFree(HGLOBAL hMem) {
    if (hMem == nullptr) return nullptr;
    BlockHeader* header = HeaderOf(hMem);
    if (header->magic != kBlockMagic) return Fail(ERROR_INVALID_HANDLE, hMem);
    header->magic = kFreedMagic;
    std::free(header);
    return nullptr;
}

QWIN_API SIZE_T WINAPI GlobalSize(HGLOBAL hMem) {
    if (hMem == nullptr || HeaderOf(hMem)->magic != kBlockMagic) {
        return Fail(ERROR_INVALID_HANDLE, SIZE_T{0});
    }
    return HeaderOf(hMem)->size;
}

QWIN_API LPVOID WINAPI GlobalLock(HGLOBAL hMem) {
    if (hMem == nullptr || HeaderOf(hMem)->magic != kBlockMagic) {
        return Fail(ERROR_INVALID_HANDLE, LPVOID{});
    }
    return hMem;
}

QWIN_API BOOL WINAPI GlobalUnlock(HGLOBAL hMem) {
    // A fixed block has no lock count; Windows answers FALSE with no error for it.
    (void)hMem;
    SetLastError(NO_ERROR);
    return FALSE;
}

// Milliseconds of a monotonic clock, wrapping after about 49.7 days like the Windows count.
// QWIN_TICK_OFFSET (decimal) is added, so that tests can start the count just before the wrap.
QWIN_API DWORD WINAPI GetTickCount(void) {
    static const uint64_t offset = [] {
        const char* text = std::getenv("QWIN_TICK_OFFSET");
        return text != nullptr ? std::strtoull(text, nullptr, 10) : 0ULL;
    }();
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    return static_cast<DWORD>(static_cast<uint64_t>(ms) + offset);
}

QWIN_API void WINAPI Sleep(DWORD dwMilliseconds) {
    if (dwMilliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    if (dwMilliseconds == INFINITE) {
        for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}

// The ANSI code page: 1252 (Western) unless QWIN_ACP names another, so that tests can run the
// code-page dependent paths (932 and the other double-byte pages) on any machine.
QWIN_API UINT WINAPI GetACP(void) {
    const char* text = std::getenv("QWIN_ACP");
    if (text != nullptr && *text != '\0') {
        char* end = nullptr;
        unsigned long value = std::strtoul(text, &end, 10);
        if (*end == '\0' && value > 0 && value <= 65535) return static_cast<UINT>(value);
    }
    return 1252;
}

QWIN_API int WINAPI lstrlenA(LPCSTR lpString) {
    return lpString == nullptr ? 0 : static_cast<int>(std::strlen(lpString));
}
