// Casts between FARPROC and the functions a module exports or registers.
#pragma once

#include "platform/posix/kernel.h"

// Function pointers pass through void*: GCC warns about casts between unrelated function types.
template <typename T>
T Proc(FARPROC proc) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(proc));
}
template <typename F>
FARPROC Far(F* function) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(function));
}
