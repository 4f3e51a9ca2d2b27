// The one text a code gets when nothing more specific was said.
#include <gtest/gtest.h>

#include <utility>

#include "engine/base/ResultCodes.h"

namespace engine {
namespace {

TEST(ResultText, CodeInBracketsThenTheDescription) {
    const std::pair<int, const char*> cases[] = {
        {10061, "[10061] Connection refused"},
        {10066, "[10066] Directory not empt"},
        {10093, "[10093] Winsock not loaded yet (WSANOTINITIALISED)"},
        {11002, "[11002] Non-authoritative 'Host not found' (try again or check DNS setup)"},
        {118, "[118] (no description available)"},
        {10010, "[10010] (no description available)"},
        {-1, "[-1] (no description available)"},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(ResultText(code), text);
    EXPECT_EQ(ResultDescription(234), nullptr);
    // The ends of the table.
    EXPECT_STREQ(ResultDescription(10004), "Interrupted system call");
    EXPECT_STREQ(ResultDescription(11004), "Valid name, no data record (check DNS setup)");
    EXPECT_EQ(ResultDescription(10003), nullptr);
    EXPECT_EQ(ResultDescription(11005), nullptr);
}

}  // namespace
}  // namespace engine
