// The peak resident size of this process image, for the benchmarks that measure memory in a
// fresh process.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

namespace feedbench {

// In KiB. VmHWM starts afresh at exec, unlike getrusage's maximum, which a child inherits from
// before it.
inline long PeakRssKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

}  // namespace feedbench
