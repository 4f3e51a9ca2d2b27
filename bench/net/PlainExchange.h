// The plain blocking POSIX client the socket benchmark measures the socket connection
// against. Plain C++ on the outside, so that it can sit beside the Windows API subset in one
// program.
#pragma once

#include <cstddef>
#include <string>

namespace netbench {

inline constexpr int kReceiveSize = 2048;

// One connect / send / receive until the close / close, with blocking POSIX calls and
// kReceiveSize-byte receives. Returns the bytes received.
std::size_t PlainExchange(int port, const std::string& request);

}  // namespace netbench
