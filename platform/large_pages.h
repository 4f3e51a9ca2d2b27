// Large pages for large buffers. A buffer of tens of megabytes that is filled once (a file's
// text, a parse's records, a response body) costs one page fault per 4 KiB page on its first
// touch, and on POSIX every such buffer is a fresh mapping, so it pays them on every use: at
// 50 MB that is more time in the kernel than in the work. Backed by 2 MiB pages it costs a few
// dozen.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Blocks smaller than this are left as they are. The last large page a block touches is
// backed whole, so a block's footprint may grow by up to 2 MiB: from 32 MiB up that is a
// sixteenth at most. Smaller blocks mostly come from heap memory that is already mapped, where
// large pages save nothing.
constexpr std::size_t kLargePageBlock = std::size_t{32} << 20;

// Asks the system to back the whole pages inside [data, data + bytes) with large pages when
// they are first touched; call it after allocating and before writing. Only a hint: where the
// system cannot or will not, memory behaves as before, and the block is used and freed as
// usual. Blocks below kLargePageBlock are not touched.
//
// A block that has them should grow by a fresh block and a copy, not by realloc: realloc moves
// a large block by moving its mapping, and on Linux a mapping moved to an address where its
// large pages no longer line up takes every later page 4 KiB at a time.
//
// When a block is done growing, ReleaseUnusedPages on the part past its end gives back the
// rest of the last large page, which would otherwise stay resident as long as the block.
#ifdef _WIN32
// Windows gives large pages only to processes that hold the lock-pages privilege, which a
// plug-in cannot count on.
constexpr bool kLargePages = false;
inline void PreferLargePages(void*, std::size_t) {}
inline void ReleaseUnusedPages(void*, std::size_t) {}
#else
// Transparent huge pages are Linux's; other POSIX systems take the hints as nothing.
#if defined(__linux__)
constexpr bool kLargePages = true;
#else
constexpr bool kLargePages = false;
#endif
// Exported from the platform library, which the engine and the host share.
__attribute__((visibility("default"))) void PreferLargePages(void* data, std::size_t bytes);
// Gives the system back the whole pages inside [data, data + bytes), which must hold nothing
// the caller still needs: what they held is lost.
__attribute__((visibility("default"))) void ReleaseUnusedPages(void* data, std::size_t bytes);
#endif

// Reserves room for `bytes` in `text` and asks for large pages on it, before anything is
// written there. Throws what reserve throws.
inline void ReserveWithLargePages(std::string& text, std::size_t bytes) {
    text.reserve(bytes);
    PreferLargePages(text.data(), text.capacity());
}

}  // namespace platform
