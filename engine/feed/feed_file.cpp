// Feed documents in local files, through the system's file functions.
#include <new>
#include <string>

#include "engine/feed/feed_reader.h"
#include "platform/large_pages.h"
#include "platform/win32.h"

namespace engine {
namespace {

// A file is read in one call of its whole size; only what one call cannot count (4 GiB and
// more, which only a 64-bit build can hold) takes more than one.
constexpr DWORD kMaxRead = 0x40000000;

// Owns one Win32 handle and closes it on scope exit, so the early returns below need no cleanup of
// their own. Copying is deleted because two owners would close the same handle twice.
class FileHandle {
  public:
    explicit FileHandle(HANDLE h) : h_(h) {}
    ~FileHandle() {
        if (valid()) CloseHandle(h_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    HANDLE get() const { return h_; }
    void Close() {
        if (valid()) CloseHandle(h_);
        // Forgetting the handle keeps the destructor from closing it a second time.
        h_ = INVALID_HANDLE_VALUE;
    }

  private:
    HANDLE h_;
};

// One WriteFile call takes a 32-bit count.
template <typename Size>
bool FitsOneWrite(Size n) {
    // Where sizes have 32 bits each value fits, so the comparison is compiled only for wider
    // types. There 0xFFFFFFFF passes and 0x100000000 does not.
    if constexpr (sizeof(Size) > sizeof(DWORD)) {
        return n <= static_cast<Size>(0xFFFFFFFFu);
    } else {
        return true;
    }
}

}  // namespace

int32_t ReadFeedFile(FeedModel& model, XmlDocument& xml, const std::string& path,
                     const FeedReset& reset) {
    FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        model.ErrorText() = "Can't open file for reading.";
        return kCannotOpen;
    }
    DWORD high = 0;
    // 0xFFFFFFFF is both the failure value and a legal low half: a file of 0x1FFFFFFFF bytes gives
    // high 1 and that low. Only the last error tells them apart, so a stale one has to be cleared
    // first.
    SetLastError(NO_ERROR);
    const DWORD low = GetFileSize(file.get(), &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
        // Without a size there is no knowing what to read: the same failure as a read.
        model.ErrorText() = "Error reading from local file.";
        return kReadCallFailed;
    }
    const uint64_t size = (uint64_t{high} << 32) | low;
    std::string buffer;
    try {
        // Checked before the casts below, which would cut a size of 4 GiB or more down to its low
        // half where size_t has 32 bits.
        if (size > buffer.max_size()) throw std::bad_alloc();
        platform::ReserveWithLargePages(buffer, static_cast<size_t>(size));
        buffer.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        model.ErrorText() = "Out of memory.";
        return kOutOfMemory;
    }
    size_t done = 0;
    while (done < buffer.size()) {
        const size_t left = buffer.size() - done;
        // With kMaxRead at 1 GiB, a 2.5 GiB file takes three calls: 1 GiB, 1 GiB and 512 MiB. An
        // empty file skips the loop.
        const DWORD want = left < kMaxRead ? static_cast<DWORD>(left) : kMaxRead;
        DWORD got = 0;
        int32_t rc = 0;
        if (!file.valid()) {
            rc = kFileNotOpen;
        } else if (!ReadFile(file.get(), &buffer[done], want, &got, nullptr)) {
            rc = kReadCallFailed;
        } else if (got < want) {
            rc = kShortRead;
        }
        if (rc) {
            model.ErrorText() = "Error reading from local file.";
            return rc;
        }
        done += got;
    }
    file.Close();
    return ReadFeedText(model, xml, std::move(buffer), reset);
}

int32_t WriteFeedFile(FeedModel& model, const std::string& path) {
    int32_t code = 0;
    // The document is produced before the file is opened, since CREATE_ALWAYS empties an existing
    // file: a model that can't give a document leaves the old file alone.
    const std::string& text = model.ReadFeedDocument(code);
    if (code) return code;
    FileHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        model.ErrorText() = "Can't open file for writing.";
        return kCannotOpen;
    }
    DWORD written = 0;
    if (!FitsOneWrite(text.size()) ||
        !WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size()) {
        model.ErrorText() = "Error writing to local file.";
        return kWriteFailed;
    }
    return 0;
}

}  // namespace engine
