// The fuzz entry for `Config` texts, shared by the libFuzzer target and the corpus regression
// test.
#pragma once

#include <cstddef>
#include <cstdint>

namespace configfuzz {

// Input: `Config` texts, one a line, run in turn through a fresh HTTP client's settings chain.
// The parse must split each text at its first "="; every call must end with a known code; a
// value written and read back must be a fixed point (writing what was read reads the same).
// Aborts on a broken invariant; returns 0.
int FuzzConfigInput(const uint8_t* data, size_t size);

}  // namespace configfuzz
