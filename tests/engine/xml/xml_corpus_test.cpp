// Every file of the fuzz corpus goes through the fuzz entry again: what the fuzzer once
// found stays fixed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/xml/XmlFuzzEntry.h"

TEST(FuzzCorpus, EveryInputRunsClean) {
    const std::filesystem::path dir = std::filesystem::path(QUORV_SOURCE_DIR) / "fuzz/corpus/xml";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                      std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_EQ(
            xmlfuzz::FuzzXmlInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
        ++files;
    }
    EXPECT_GT(files, 0);
}
