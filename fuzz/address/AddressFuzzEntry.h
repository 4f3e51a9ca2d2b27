// The request address fuzz entry, shared by the libFuzzer target and the corpus regression test.
#pragma once

#include <cstddef>
#include <cstdint>

namespace addressfuzz {

// Input: a byte that chooses the starting scheme and port (as a redirect keeps the current
// ones), then the address. The parts must come from the text, the path must be one a request
// line can carry, and the address put back together from its parts must parse to the same
// parts. Aborts on a broken invariant; returns 0.
int FuzzAddressInput(const uint8_t* data, size_t size);

}  // namespace addressfuzz
