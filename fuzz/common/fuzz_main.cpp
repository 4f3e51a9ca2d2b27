// The libFuzzer entry of every target: QUORV_FUZZ_ENTRY names the target's entry function,
// the one its corpus regression test calls as well.
#include <cstddef>
#include <cstdint>

#include QUORV_FUZZ_HEADER

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return QUORV_FUZZ_ENTRY(data, size);
}
