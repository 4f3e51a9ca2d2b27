// Large pages on POSIX: transparent huge pages where the system has them (Linux, in "madvise"
// or "always" mode), nothing elsewhere.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "platform/large_pages.h"

namespace platform {

namespace {

// Applies `advice` to the pages wholly inside [data, data + bytes): advice must not reach
// memory the allocator gave to someone else.
void AdviseWholePages(void* data, std::size_t bytes, int advice) {
    static const long pageSize = sysconf(_SC_PAGESIZE);
    if (data == nullptr || pageSize <= 0) return;
    const auto page = static_cast<std::uintptr_t>(pageSize);
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
    const std::uintptr_t last = (begin + bytes) & ~(page - 1);
    if (last <= first) return;
    // A refusal (no huge page support, an old kernel) leaves the pages as they were.
    madvise(reinterpret_cast<void*>(first), last - first, advice);
}

}  // namespace

void PreferLargePages(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes >= kLargePageBlock) AdviseWholePages(data, bytes, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

void ReleaseUnusedPages(void* data, std::size_t bytes) {
#if defined(__linux__)
    // Linux frees such pages at once; elsewhere the advice may only mark them as idle.
    AdviseWholePages(data, bytes, MADV_DONTNEED);
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace platform
