// The HTTP response fuzz entry, shared by the libFuzzer target and the corpus regression test.
#pragma once

#include <cstddef>
#include <cstdint>

namespace responsefuzz {

// Input: two bytes that choose the line buffer's length (1 to 4096), a byte of settings (bit 0:
// capture Location; bits 1-3: how much body to keep), a byte that chooses a split point, then
// the bytes a server sends. The response goes through the socket layer's line reader into the
// response reader whole, in two pieces and one byte at a time; the three must give the same
// events, body, count and end state. Aborts on a difference or a broken invariant; returns 0.
int FuzzResponseInput(const uint8_t* data, size_t size);

}  // namespace responsefuzz
