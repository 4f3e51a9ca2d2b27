#include <gtest/gtest.h>

#include <string>

#include "plugin/PlugInUtils.h"

namespace {

using plugin::AssignHostString;
using plugin::HostStringText;
using plugin::ReleaseHostString;

TEST(HostString, EmptyTextGivesATerminatorOnlyBlockNotANullSlot) {
    nbabi::Slot slot = nullptr;
    AssignHostString(&slot, "");
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot[0], '\0');
    ReleaseHostString(&slot);
    EXPECT_EQ(slot, nullptr);
}

TEST(HostString, AssignReplacesTheBlockAndCopiesUpToTheFirstZero) {
    nbabi::Slot slot = nullptr;
    AssignHostString(&slot, "first");
    AssignHostString(&slot, std::string("ab\0cd", 5));
    EXPECT_EQ(HostStringText(&slot), "ab");
    // The old block went back to the heap; a sanitizer build reports it otherwise.
    ReleaseHostString(&slot);
}

TEST(HostString, NullSlotReadsAsEmptyAndReleasingItIsHarmless) {
    nbabi::Slot slot = nullptr;
    EXPECT_EQ(HostStringText(&slot), "");
    ReleaseHostString(&slot);
    EXPECT_EQ(slot, nullptr);
}

}  // namespace
