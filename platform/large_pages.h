// Large pages for large buffers. A buffer of tens of megabytes that is filled once (a file's
// text, a parse's records, a response body) costs one page fault per 4 KiB page on its first
// touch, and on POSIX every such buffer is a fresh mapping, so it pays them on every use: at
// 50 MB that is more time in the kernel than in the work. Backed by 2 MiB pages it costs a few
// dozen.
#pragma once

#include <cstddef>

namespace platform {

// Blocks smaller than this are left as they are: they come from memory the heap already holds,
// and a large page would round a small block's footprint up for no gain.
constexpr std::size_t kLargePageBlock = std::size_t{8} << 20;

// Asks the system to back the whole pages inside [data, data + bytes) with large pages when
// they are first touched; call it after allocating and before writing. Only a hint: where the
// system cannot or will not, memory behaves as before, and the block is used and freed as
// usual. Blocks below kLargePageBlock are not touched.
#ifdef _WIN32
// Windows gives large pages only to processes that hold the lock-pages privilege, which a
// plug-in cannot count on.
inline void PreferLargePages(void*, std::size_t) {}
#else
// Exported from the platform library, which the engine and the host share.
__attribute__((visibility("default"))) void PreferLargePages(void* data, std::size_t bytes);
#endif

}  // namespace platform
