// A test-only allocation hook: the test executable that links AllocationFailure.cpp replaces the
// global operator new and delete. Once armed on a thread, the N-th allocation made on that
// thread inside a Counted scope fails (std::bad_alloc, or null from the nothrow forms) and the
// hook disarms itself. The test's own allocations (outside Counted) and other threads (a
// loopback server) are never touched.
#pragma once

#include <cstddef>

namespace alloc_failure {

// The `n`-th allocation from now on this thread fails (n >= 1).
void ArmNth(std::size_t n);
// How many allocations were made inside Counted scopes since the last ArmNth (a failure
// armed at a number never reached counts them all).
std::size_t CountedSinceArming();
// Disarms; true when the armed allocation was reached (and so failed).
bool Disarm();

// Allocations count (and may fail) only while one of these lives.
class Counted {
  public:
    Counted();
    ~Counted();
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
};

// Arms for the life of the object; Hit() tells whether the failure happened.
class Armed {
  public:
    explicit Armed(std::size_t n) { ArmNth(n); }
    ~Armed() { Disarm(); }
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;
    bool Hit() {
        hit_ = hit_ || Disarm();
        return hit_;
    }

  private:
    bool hit_ = false;
};

}  // namespace alloc_failure
