// The fuzz entry for the header values the client reads and answers: Set-Cookie, the Digest
// challenge and the Authorization value built from it. Shared by the libFuzzer target and the
// corpus regression test.
#pragma once

#include <cstddef>
#include <cstdint>

namespace authfuzz {

// Input: lines. The first is a Set-Cookie value, the second a WWW-Authenticate value; the third
// is user ":" password, the fourth the request's verb, path and upload body separated by
// spaces. Aborts on a broken invariant; returns 0.
int FuzzAuthInput(const uint8_t* data, size_t size);

}  // namespace authfuzz
