#include "AllocationFailure.h"

#include <execinfo.h>
#include <unistd.h>

#include <cstdlib>
#include <new>

// The engine module is loaded at run time and binds its allocations to the executable's
// operator new, so the replacements must be visible outside it.
#define QUORV_ALLOC_EXPORT __attribute__((visibility("default")))

namespace alloc_failure {
namespace {

thread_local std::size_t remaining = 0;  // 0: not armed
thread_local bool failed = false;
thread_local int counting = 0;

// True when this allocation is the one that must fail.
thread_local std::size_t seen = 0;

bool FailNow() {
    if (counting == 0) return false;
    ++seen;
    if (remaining == 0) return false;
    if (--remaining > 0) return false;
    failed = true;
    // QUORV_ALLOCATION_TRACE shows where the failing allocation was made.
    static const bool trace = std::getenv("QUORV_ALLOCATION_TRACE") != nullptr;
    if (trace) {
        void* frames[32];
        backtrace_symbols_fd(frames, backtrace(frames, 32), STDERR_FILENO);
        static const char line[] = "----\n";
        (void)!write(STDERR_FILENO, line, sizeof line - 1);
    }
    return true;
}

void* Allocate(std::size_t size) {
    if (FailNow()) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
    if (FailNow()) throw std::bad_alloc();
    const std::size_t a = static_cast<std::size_t>(align);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}

}  // namespace

Counted::Counted() {
    ++counting;
}
Counted::~Counted() {
    --counting;
}

void ArmNth(std::size_t n) {
    remaining = n;
    failed = false;
    seen = 0;
}

std::size_t CountedSinceArming() {
    return seen;
}

bool Disarm() {
    remaining = 0;
    const bool was = failed;
    failed = false;
    return was;
}

}  // namespace alloc_failure

using alloc_failure::Allocate;
using alloc_failure::AllocateAligned;

QUORV_ALLOC_EXPORT void* operator new(std::size_t size) {
    return Allocate(size);
}
QUORV_ALLOC_EXPORT void* operator new[](std::size_t size) {
    return Allocate(size);
}
QUORV_ALLOC_EXPORT void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
QUORV_ALLOC_EXPORT void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
QUORV_ALLOC_EXPORT void* operator new(std::size_t size, std::align_val_t align) {
    return AllocateAligned(size, align);
}
QUORV_ALLOC_EXPORT void* operator new[](std::size_t size, std::align_val_t align) {
    return AllocateAligned(size, align);
}
QUORV_ALLOC_EXPORT void operator delete(void* p) noexcept {
    std::free(p);
}
QUORV_ALLOC_EXPORT void operator delete[](void* p) noexcept {
    std::free(p);
}
QUORV_ALLOC_EXPORT void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
QUORV_ALLOC_EXPORT void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
QUORV_ALLOC_EXPORT void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
QUORV_ALLOC_EXPORT void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
QUORV_ALLOC_EXPORT void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
QUORV_ALLOC_EXPORT void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
QUORV_ALLOC_EXPORT void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
QUORV_ALLOC_EXPORT void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
