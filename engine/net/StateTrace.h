// Tracing of the protocol machines' state changes. Each machine names its states in a table and
// sends every change through one function, which calls this; a build made with
// QUORV_TRACE_STATES defined prints every change to the standard error stream.
#pragma once

#include <cstddef>

#ifdef QUORV_TRACE_STATES
#include <cstdio>
#endif

namespace engine {

// The name of `state` in a machine's table of state names, listed in the enum's order.
template <typename State, std::size_t N>
const char* NameIn(const char* const (&names)[N], State state) {
    const auto index = static_cast<std::size_t>(state);
    return index < N ? names[index] : "(unknown)";
}

inline void TraceState([[maybe_unused]] const char* machine, [[maybe_unused]] const char* from,
                       [[maybe_unused]] const char* to) {
#ifdef QUORV_TRACE_STATES
    std::fprintf(stderr, "%s: %s -> %s\n", machine, from, to);
#endif
}

}  // namespace engine
