// Every seed of every fuzz target goes through the target's entry again, in the ordinary
// builds without libFuzzer: what the fuzzers once found stays fixed. Inputs under
// fuzz/<target>/crashes/ reproduce faults reported to the owners of the code and are not run here.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <vector>

#include "fuzz/address/AddressFuzzEntry.h"
#include "fuzz/config/ConfigFuzzEntry.h"
#include "fuzz/feed/FeedFuzzEntry.h"
#include "fuzz/http_auth/AuthFuzzEntry.h"
#include "fuzz/http_response/ResponseFuzzEntry.h"
#include "fuzz/xml/XmlFuzzEntry.h"

namespace {

struct Target {
    const char* name;
    int (*entry)(const uint8_t*, size_t);
};

const Target kTargets[] = {
    {"xml", xmlfuzz::FuzzXmlInput},
    {"http_response", responsefuzz::FuzzResponseInput},
    {"address", addressfuzz::FuzzAddressInput},
    {"http_auth", authfuzz::FuzzAuthInput},
    {"config", configfuzz::FuzzConfigInput},
    {"feed_roundtrip", feedfuzz::FuzzFeedRoundTripInput},
    {"property_path", feedfuzz::FuzzPropertyPathInput},
};

// Listed by their names, not as the bytes of a pair of addresses.
void PrintTo(const Target& target, std::ostream* out) {
    *out << target.name;
}

class FuzzCorpus : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzCorpus, EverySeedRunsClean) {
    const std::filesystem::path dir =
        std::filesystem::path(QUORV_SOURCE_DIR) / "fuzz/corpus" / GetParam().name;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                      std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        // A broken invariant aborts, naming itself on the error output.
        EXPECT_EQ(GetParam().entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                  0);
        ++files;
    }
    EXPECT_GT(files, 0);
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus, ::testing::ValuesIn(kTargets),
                         [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
