// libFuzzer target: arbitrary bytes as a document followed by paths.
#include <cstddef>
#include <cstdint>

#include "XmlFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return xmlfuzz::FuzzXmlInput(data, size);
}
