#include "engine/feed/packed_string_list.h"

#include <gtest/gtest.h>

#include <string>

namespace engine {
namespace {

TEST(PackedStringList, AppendGetAndPastTheEnd) {
    PackedStringList list;
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.Get(0), "");
    ASSERT_EQ(list.Append("alpha"), 0);
    ASSERT_EQ(list.Append(""), 0);
    ASSERT_EQ(list.Append(std::string("x\0y", 3)), 0);
    EXPECT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.Get(0), "alpha");
    EXPECT_EQ(list.Get(1), "");
    EXPECT_EQ(list.Get(2), std::string("x\0y", 3));
    EXPECT_EQ(list.Get(3), "");
    // Every entry is its 3-byte length, the bytes and a terminator.
    EXPECT_EQ(list.ByteSize(), (3 + 5 + 1) + (3 + 0 + 1) + (3 + 3 + 1));
    EXPECT_EQ(list.Get(0).data()[5], '\0');
}

TEST(PackedStringList, SetMovesTheEntriesAfterIt) {
    PackedStringList list;
    for (const char* s : {"one", "two", "three"}) ASSERT_EQ(list.Append(s), 0);
    ASSERT_EQ(list.Set(0, "a much longer first entry"), 0);
    EXPECT_EQ(list.Get(0), "a much longer first entry");
    EXPECT_EQ(list.Get(1), "two");
    EXPECT_EQ(list.Get(2), "three");
    ASSERT_EQ(list.Set(1, ""), 0);
    EXPECT_EQ(list.Get(1), "");
    EXPECT_EQ(list.Get(2), "three");
    // An entry may be replaced by another entry of the same list.
    ASSERT_EQ(list.Set(1, list.Get(2)), 0);
    EXPECT_EQ(list.Get(1), "three");
    EXPECT_EQ(list.Set(3, "beyond"), kFeedListIndex);
    EXPECT_EQ(list.Count(), 3u);
}

TEST(PackedStringList, SetCountCutsAndPads) {
    PackedStringList list;
    for (const char* s : {"a", "b", "c"}) ASSERT_EQ(list.Append(s), 0);
    ASSERT_EQ(list.SetCount(1), 0);
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.Get(1), "");
    ASSERT_EQ(list.Append("d"), 0);
    EXPECT_EQ(list.Get(1), "d");
    ASSERT_EQ(list.SetCount(4), 0);
    EXPECT_EQ(list.Count(), 4u);
    EXPECT_EQ(list.Get(0), "a");
    EXPECT_EQ(list.Get(3), "");
    ASSERT_EQ(list.SetCount(0), 0);
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.Find("a"), -1);
}

TEST(PackedStringList, FindIsExact) {
    PackedStringList list;
    for (const char* s : {"dc", "DC", "", "dc"}) ASSERT_EQ(list.Append(s), 0);
    EXPECT_EQ(list.Find("dc"), 0);
    EXPECT_EQ(list.Find("DC"), 1);
    EXPECT_EQ(list.Find(""), 2);
    EXPECT_EQ(list.Find("d"), -1);
}

// The length field has three bytes: a longer entry would wrap, so it is refused.
TEST(PackedStringList, EntryLongerThanTheLengthFieldIsRefused) {
    PackedStringList list;
    const std::string largest(PackedStringList::kMaxEntry, 'x');
    ASSERT_EQ(list.Append(largest), 0);
    EXPECT_EQ(list.Get(0).size(), PackedStringList::kMaxEntry);
    const std::string tooLong(PackedStringList::kMaxEntry + 1, 'y');
    EXPECT_EQ(list.Append(tooLong), kOutOfMemory);
    EXPECT_EQ(list.Set(0, tooLong), kOutOfMemory);
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.Get(0).size(), PackedStringList::kMaxEntry);
}

}  // namespace
}  // namespace engine
