// Files on POSIX with the Windows open semantics the system relies on: the five creation
// dispositions, sharing modes between the process's own handles, and Windows error codes.
//
// Safety: the last component of a name is never followed when it is a symbolic link, so a link
// planted where a file is expected (in a shared temporary folder, say) cannot redirect a read
// or, worse, a truncating write. Names are used exactly as given.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/kernel.h"
#include "platform/posix/kernel_handle.h"
#include "platform/posix/kernel_internal.h"

namespace qwin {
namespace {

constexpr DWORD kReadAccess = GENERIC_READ | GENERIC_ALL;
constexpr DWORD kWriteAccess = GENERIC_WRITE | GENERIC_ALL;

using FileId = std::pair<dev_t, ino_t>;

struct OpenRecord {
    uint64_t serial;
    DWORD access;
    DWORD share;
};

// Who has which file open, and how they agreed to share it.
struct ShareTable {
    std::mutex lock;
    std::map<FileId, std::vector<OpenRecord>> files;
    uint64_t nextSerial = 1;
};

ShareTable& Shares() {
    static auto* table = new ShareTable;
    return *table;
}

bool Wants(DWORD access, DWORD bits) {
    return (access & bits) != 0;
}

// Whether a new open with (access, share) may coexist with an existing one: each side must
// allow what the other one does.
bool Compatible(const OpenRecord& open, DWORD access, DWORD share) {
    if (Wants(access, kReadAccess) && !Wants(open.share, FILE_SHARE_READ)) return false;
    if (Wants(access, kWriteAccess) && !Wants(open.share, FILE_SHARE_WRITE)) return false;
    if (Wants(open.access, kReadAccess) && !Wants(share, FILE_SHARE_READ)) return false;
    if (Wants(open.access, kWriteAccess) && !Wants(share, FILE_SHARE_WRITE)) return false;
    return true;
}

// Registers an open; 0 when it conflicts with one already there.
uint64_t AddOpen(const FileId& id, DWORD access, DWORD share) {
    ShareTable& table = Shares();
    std::lock_guard<std::mutex> guard(table.lock);
    auto& opens = table.files[id];
    for (const OpenRecord& open : opens) {
        if (!Compatible(open, access, share)) return 0;
    }
    uint64_t serial = table.nextSerial++;
    try {
        opens.push_back(OpenRecord{serial, access, share});
    } catch (const std::bad_alloc&) {
        if (opens.empty()) table.files.erase(id);
        throw;
    }
    return serial;
}

void RemoveOpen(const FileId& id, uint64_t serial) {
    ShareTable& table = Shares();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.files.find(id);
    if (it == table.files.end()) return;
    auto& opens = it->second;
    for (size_t i = 0; i < opens.size(); ++i) {
        if (opens[i].serial == serial) {
            opens.erase(opens.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    if (opens.empty()) table.files.erase(it);
}

// Deleting or renaming a file needs every open handle to have allowed it.
bool DeleteAllowed(const char* path) {
    struct stat st;
    if (lstat(path, &st) != 0) return true;  // the operation itself reports the error
    ShareTable& table = Shares();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.files.find(FileId{st.st_dev, st.st_ino});
    if (it == table.files.end()) return true;
    for (const OpenRecord& open : it->second) {
        if (!Wants(open.share, FILE_SHARE_DELETE)) return false;
    }
    return true;
}

class FileObject : public KernelObject {
  public:
    FileObject(int fd, FileId id, uint64_t serial, DWORD access, std::string deleteOnClose)
        : fd_(fd),
          id_(id),
          serial_(serial),
          access_(access),
          deleteOnClose_(std::move(deleteOnClose)) {}

    ~FileObject() override {
        if (!deleteOnClose_.empty()) {
            // Only if the name still leads to our file: never remove what replaced it.
            struct stat st;
            if (lstat(deleteOnClose_.c_str(), &st) == 0 && st.st_dev == id_.first &&
                st.st_ino == id_.second) {
                unlink(deleteOnClose_.c_str());
            }
        }
        RemoveOpen(id_, serial_);
        close(fd_);
    }

    int fd() const { return fd_; }
    bool CanRead() const { return Wants(access_, kReadAccess); }
    bool CanWrite() const { return Wants(access_, kWriteAccess); }

  private:
    int fd_;
    FileId id_;
    uint64_t serial_;
    DWORD access_;
    std::string deleteOnClose_;
};

std::shared_ptr<FileObject> FileFromHandle(HANDLE handle) {
    auto file = FindHandleAs<FileObject>(handle);
    if (file == nullptr) SetLastError(ERROR_INVALID_HANDLE);
    return file;
}

// open(2) that retries on EINTR; never follows a final symbolic link and never blocks on a
// FIFO or a device that would make open wait.
int OpenNoFollow(const char* path, int flags, mode_t mode) {
    int fd;
    do {
        fd = open(path, flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int OpenFlagsFor(DWORD access) {
    bool read = Wants(access, kReadAccess);
    bool write = Wants(access, kWriteAccess);
    if (read && write) return O_RDWR;
    if (write) return O_WRONLY;
    return O_RDONLY;
}

// Where the search for a free temporary name starts: unpredictable where the system can say.
UINT StartingNumber() {
    try {
        std::random_device random;
        return random() & 0xffffu;
    } catch (...) {
        return (static_cast<UINT>(getpid()) * 2654435761u ^ GetTickCount()) & 0xffffu;
    }
}

}  // namespace
}  // namespace qwin

using namespace qwin;

QWIN_API HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                   LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                                   HANDLE hTemplateFile) {
    (void)lpSecurityAttributes;
    (void)hTemplateFile;
    if (lpFileName == nullptr || *lpFileName == '\0') {
        return Fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
    }
    if (dwCreationDisposition < CREATE_NEW || dwCreationDisposition > TRUNCATE_EXISTING) {
        return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    }
    const bool truncateExisting =
        dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == TRUNCATE_EXISTING;
    if (truncateExisting && dwCreationDisposition == TRUNCATE_EXISTING &&
        !Wants(dwDesiredAccess, kWriteAccess)) {
        return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    }
    // CREATE_ALWAYS has to write even when the caller asked only to read; the handle itself
    // still refuses writes it was not opened for.
    int flags = OpenFlagsFor(dwDesiredAccess | (truncateExisting ? GENERIC_WRITE : 0));
    const mode_t mode = (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;

    int fd = -1;
    bool existed = false;
    switch (dwCreationDisposition) {
        case CREATE_NEW:
            fd = OpenNoFollow(lpFileName, flags | O_CREAT | O_EXCL, mode);
            break;
        case OPEN_EXISTING:
        case TRUNCATE_EXISTING:
            fd = OpenNoFollow(lpFileName, flags, 0);
            existed = fd >= 0;
            break;
        case CREATE_ALWAYS:
        case OPEN_ALWAYS:
            // Create exclusively first, so that we know whether the file was there, and open the
            // existing one otherwise; a file removed in between is simply created on the retry.
            for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
                fd = OpenNoFollow(lpFileName, flags | O_CREAT | O_EXCL, mode);
                if (fd >= 0 || errno != EEXIST) break;
                fd = OpenNoFollow(lpFileName, flags, 0);
                if (fd >= 0)
                    existed = true;
                else if (errno != ENOENT)
                    break;
            }
            break;
    }
    if (fd < 0) return Fail(ErrorFromErrno(errno, lpFileName), INVALID_HANDLE_VALUE);

    struct stat st;
    if (fstat(fd, &st) != 0) {
        int err = errno;
        close(fd);
        return Fail(ErrorFromErrno(err), INVALID_HANDLE_VALUE);
    }
    // A folder is not a file; Windows refuses it the same way without backup semantics.
    if (S_ISDIR(st.st_mode)) {
        close(fd);
        return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
    }
    int fileFlags = fcntl(fd, F_GETFL);
    if (fileFlags >= 0) fcntl(fd, F_SETFL, fileFlags & ~O_NONBLOCK);

    FileId id{st.st_dev, st.st_ino};
    // No exception leaves a system function: memory that runs out fails the call, and neither
    // the descriptor nor the sharing record may stay behind (a later open would be refused).
    uint64_t serial = 0;
    try {
        serial = AddOpen(id, dwDesiredAccess, dwShareMode);
    } catch (const std::bad_alloc&) {
        close(fd);
        return Fail(ERROR_NOT_ENOUGH_MEMORY, INVALID_HANDLE_VALUE);
    }
    if (serial == 0) {
        // Nothing of the file has changed yet: sharing is checked before any truncation.
        close(fd);
        return Fail(ERROR_SHARING_VIOLATION, INVALID_HANDLE_VALUE);
    }
    if (existed && truncateExisting && S_ISREG(st.st_mode) && st.st_size != 0 &&
        ftruncate(fd, 0) != 0) {
        int err = errno;
        RemoveOpen(id, serial);
        close(fd);
        return Fail(ErrorFromErrno(err), INVALID_HANDLE_VALUE);
    }

    std::shared_ptr<FileObject> object;
    try {
        std::string deleteOnClose;
        if ((dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0) deleteOnClose = lpFileName;
        object =
            std::make_shared<FileObject>(fd, id, serial, dwDesiredAccess, std::move(deleteOnClose));
    } catch (const std::bad_alloc&) {
        RemoveOpen(id, serial);
        close(fd);
        return Fail(ERROR_NOT_ENOUGH_MEMORY, INVALID_HANDLE_VALUE);
    }
    HANDLE handle;
    try {
        // From here the object owns the descriptor and the record; its end releases both.
        handle = InsertHandle(std::move(object));
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY, INVALID_HANDLE_VALUE);
    }
    // Windows reports "already exists" on success when these dispositions met an existing file.
    bool reportExisting =
        existed && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS);
    SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

namespace {

// ReadFile and WriteFile: the whole request moves unless an error stops it (or, reading, the
// end of the file comes first); what moved is reported either way.
template <bool kWrite, typename Buffer>
BOOL Transfer(HANDLE hFile, Buffer buffer, DWORD count, LPDWORD done, LPOVERLAPPED overlapped) {
    if (done != nullptr) *done = 0;
    auto file = FileFromHandle(hFile);
    if (file == nullptr) return FALSE;
    if (overlapped != nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    if (!(kWrite ? file->CanWrite() : file->CanRead())) return Fail(ERROR_ACCESS_DENIED, FALSE);
    if (buffer == nullptr && count != 0) return Fail(ERROR_NOACCESS, FALSE);
    DWORD total = 0;
    while (total < count) {
        ssize_t n;
        if constexpr (kWrite)
            n = write(file->fd(), static_cast<const char*>(buffer) + total, count - total);
        else
            n = read(file->fd(), static_cast<char*>(buffer) + total, count - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (done != nullptr) *done = total;
            return Fail(ErrorFromErrno(errno), FALSE);
        }
        if (!kWrite && n == 0) break;
        total += static_cast<DWORD>(n);
    }
    if (done != nullptr) *done = total;
    return TRUE;
}

}  // namespace

QWIN_API BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                              LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped) {
    return Transfer<false>(hFile, lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead,
                           lpOverlapped);
}

QWIN_API BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                               LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) {
    return Transfer<true>(hFile, lpBuffer, nNumberOfBytesToWrite, lpNumberOfBytesWritten,
                          lpOverlapped);
}

QWIN_API DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
    auto file = FileFromHandle(hFile);
    if (file == nullptr) return INVALID_FILE_SIZE;
    struct stat st;
    if (fstat(file->fd(), &st) != 0) return Fail(ErrorFromErrno(errno), INVALID_FILE_SIZE);
    uint64_t size = static_cast<uint64_t>(st.st_size);
    if (lpFileSizeHigh != nullptr) *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
    DWORD low = static_cast<DWORD>(size);
    // A real size whose low half looks like the failure value is told apart by the last error.
    if (low == INVALID_FILE_SIZE) SetLastError(NO_ERROR);
    return low;
}

QWIN_API DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                                     DWORD dwMoveMethod) {
    auto file = FileFromHandle(hFile);
    if (file == nullptr) return INVALID_SET_FILE_POINTER;
    int whence;
    switch (dwMoveMethod) {
        case FILE_BEGIN:
            whence = SEEK_SET;
            break;
        case FILE_CURRENT:
            whence = SEEK_CUR;
            break;
        case FILE_END:
            whence = SEEK_END;
            break;
        default:
            return Fail(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
    }
    // Without the high half the distance is a signed 32-bit value; with it, a signed 64-bit one.
    int64_t distance = lDistanceToMove;
    if (lpDistanceToMoveHigh != nullptr) {
        distance = static_cast<int64_t>(
            (static_cast<uint64_t>(static_cast<uint32_t>(*lpDistanceToMoveHigh)) << 32) |
            static_cast<uint32_t>(lDistanceToMove));
    }
    off_t base = 0;
    if (whence == SEEK_CUR) base = lseek(file->fd(), 0, SEEK_CUR);
    if (whence == SEEK_END) {
        struct stat st;
        base = fstat(file->fd(), &st) == 0 ? st.st_size : -1;
    }
    if (base < 0) return Fail(ErrorFromErrno(errno), INVALID_SET_FILE_POINTER);
    int64_t wanted = 0;
    if (__builtin_add_overflow(static_cast<int64_t>(base), distance, &wanted)) {
        return Fail(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
    }
    if (wanted < 0) return Fail(ERROR_NEGATIVE_SEEK, INVALID_SET_FILE_POINTER);
    // Without the high half the result has to fit the signed 32-bit distance; refuse before
    // moving, so that a failed call leaves the position where it was.
    if (lpDistanceToMoveHigh == nullptr && wanted > 0x7fffffff) {
        return Fail(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
    }
    off_t target = lseek(file->fd(), static_cast<off_t>(wanted), SEEK_SET);
    if (target < 0) return Fail(ErrorFromErrno(errno), INVALID_SET_FILE_POINTER);
    uint64_t position = static_cast<uint64_t>(target);
    if (lpDistanceToMoveHigh != nullptr) {
        *lpDistanceToMoveHigh = static_cast<LONG>(static_cast<uint32_t>(position >> 32));
    }
    DWORD low = static_cast<DWORD>(position);
    if (low == INVALID_SET_FILE_POINTER) SetLastError(NO_ERROR);
    return low;
}

QWIN_API BOOL WINAPI SetEndOfFile(HANDLE hFile) {
    auto file = FileFromHandle(hFile);
    if (file == nullptr) return FALSE;
    if (!file->CanWrite()) return Fail(ERROR_ACCESS_DENIED, FALSE);
    off_t position = lseek(file->fd(), 0, SEEK_CUR);
    if (position < 0 || ftruncate(file->fd(), position) != 0) {
        return Fail(ErrorFromErrno(errno), FALSE);
    }
    return TRUE;
}

QWIN_API BOOL WINAPI FlushFileBuffers(HANDLE hFile) {
    auto file = FileFromHandle(hFile);
    if (file == nullptr) return FALSE;
    if (fsync(file->fd()) != 0 && errno != EINVAL) return Fail(ErrorFromErrno(errno), FALSE);
    return TRUE;
}

QWIN_API BOOL WINAPI DeleteFileA(LPCSTR lpFileName) {
    if (lpFileName == nullptr || *lpFileName == '\0') return Fail(ERROR_PATH_NOT_FOUND, FALSE);
    struct stat st;
    if (lstat(lpFileName, &st) != 0) return Fail(ErrorFromErrno(errno, lpFileName), FALSE);
    if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED, FALSE);
    if (!DeleteAllowed(lpFileName)) return Fail(ERROR_SHARING_VIOLATION, FALSE);
    // A symbolic link is removed itself; what it points to is left alone.
    if (unlink(lpFileName) != 0) return Fail(ErrorFromErrno(errno, lpFileName), FALSE);
    return TRUE;
}

QWIN_API BOOL WINAPI MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) {
    if (lpExistingFileName == nullptr || *lpExistingFileName == '\0') {
        return Fail(ERROR_PATH_NOT_FOUND, FALSE);
    }
    if ((dwFlags & MOVEFILE_DELAY_UNTIL_REBOOT) != 0) {
        // There is no list of renames run at start-up here; say so rather than pretend.
        return Fail(ERROR_NOT_SUPPORTED, FALSE);
    }
    if (lpNewFileName == nullptr || *lpNewFileName == '\0') {
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    }
    struct stat st;
    if (lstat(lpExistingFileName, &st) != 0) {
        return Fail(ErrorFromErrno(errno, lpExistingFileName), FALSE);
    }
    if (!DeleteAllowed(lpExistingFileName)) return Fail(ERROR_SHARING_VIOLATION, FALSE);
    struct stat target;
    bool targetExists = lstat(lpNewFileName, &target) == 0;
    if (targetExists) {
        if ((dwFlags & MOVEFILE_REPLACE_EXISTING) == 0) return Fail(ERROR_ALREADY_EXISTS, FALSE);
        if (S_ISDIR(target.st_mode)) return Fail(ERROR_ACCESS_DENIED, FALSE);
        if (!DeleteAllowed(lpNewFileName)) return Fail(ERROR_SHARING_VIOLATION, FALSE);
    }
    int rc;
    if ((dwFlags & MOVEFILE_REPLACE_EXISTING) != 0) {
        rc = rename(lpExistingFileName, lpNewFileName);
    } else {
        // Refuse to replace a file that appeared after the check above.
        rc = renameat2(AT_FDCWD, lpExistingFileName, AT_FDCWD, lpNewFileName, RENAME_NOREPLACE);
        if (rc != 0 && errno == EINVAL) {
            rc = link(lpExistingFileName, lpNewFileName);
            if (rc == 0) unlink(lpExistingFileName);
        }
        if (rc != 0 && errno == EEXIST) return Fail(ERROR_ALREADY_EXISTS, FALSE);
    }
    if (rc != 0) return Fail(ErrorFromErrno(errno, lpNewFileName), FALSE);
    return TRUE;
}

QWIN_API DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName) {
    if (lpFileName == nullptr || *lpFileName == '\0') {
        return Fail(ERROR_PATH_NOT_FOUND, INVALID_FILE_ATTRIBUTES);
    }
    struct stat st;
    if (lstat(lpFileName, &st) != 0) {
        return Fail(ErrorFromErrno(errno, lpFileName), INVALID_FILE_ATTRIBUTES);
    }
    DWORD attributes = 0;
    if (S_ISLNK(st.st_mode)) {
        attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
        struct stat pointee;
        if (stat(lpFileName, &pointee) == 0 && S_ISDIR(pointee.st_mode)) {
            attributes |= FILE_ATTRIBUTE_DIRECTORY;
        }
    } else if (S_ISDIR(st.st_mode)) {
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    } else if (access(lpFileName, W_OK) != 0 && errno == EACCES) {
        attributes |= FILE_ATTRIBUTE_READONLY;
    }
    // Dot names are the hidden files of POSIX.
    const char* base = std::strrchr(lpFileName, '/');
    base = base != nullptr ? base + 1 : lpFileName;
    if (base[0] == '.' && std::strcmp(base, ".") != 0 && std::strcmp(base, "..") != 0) {
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    }
    return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
}

QWIN_API DWORD WINAPI GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer) {
    const char* dir = std::getenv("TMPDIR");
    std::string path = dir != nullptr && *dir != '\0' ? dir : "/tmp";
    if (path.back() != '/') path += '/';
    // Too small a buffer: the size needed, terminator included, and the buffer untouched.
    if (lpBuffer == nullptr || path.size() >= nBufferLength) {
        return static_cast<DWORD>(path.size() + 1);
    }
    std::memcpy(lpBuffer, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

QWIN_API UINT WINAPI GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique,
                                      LPSTR lpTempFileName) {
    if (lpPathName == nullptr || lpTempFileName == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER, UINT{0});
    }
    std::string base = lpPathName;
    if (!base.empty() && base.back() != '/') base += '/';
    if (lpPrefixString != nullptr) base.append(lpPrefixString, strnlen(lpPrefixString, 3));

    auto nameFor = [&base](UINT number) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%X.tmp", number & 0xffffu);
        return base + hex;
    };
    // The caller's buffer is MAX_PATH characters.
    if (nameFor(0xffff).size() >= MAX_PATH) return Fail(ERROR_BUFFER_OVERFLOW, UINT{0});

    if (uUnique != 0) {
        // A given number only makes the name; nothing is created or checked.
        std::string name = nameFor(uUnique);
        std::memcpy(lpTempFileName, name.c_str(), name.size() + 1);
        return uUnique;
    }
    // Start at a number nobody can predict and walk on until a name is free; the file is made
    // exclusively and readable by its owner only, so nobody can swap it or look inside.
    UINT number = StartingNumber();
    for (UINT tries = 0; tries < 0x10000u; ++tries, number = (number + 1) & 0xffffu) {
        if (number == 0) continue;
        std::string name = nameFor(number);
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            std::memcpy(lpTempFileName, name.c_str(), name.size() + 1);
            return number;
        }
        if (errno == EEXIST || errno == EINTR) continue;
        DWORD code = errno == ENOENT || errno == ENOTDIR ? ERROR_DIRECTORY : ErrorFromErrno(errno);
        return Fail(code, UINT{0});
    }
    return Fail(ERROR_FILE_EXISTS, UINT{0});
}
