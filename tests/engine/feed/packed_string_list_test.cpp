#include "engine/feed/packed_string_list.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/xml/RecordTree.h"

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

// Lists reading attribute records where the tree keeps them: one element with three
// attributes, an empty value among them; its names and its values share one view storage.
class RecordViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        element = tree.AppendElement("e", 0, 0, false);
        ASSERT_NE(element, 0u);
        ASSERT_TRUE(tree.AppendAttribute("url", "http://e/", 0));
        ASSERT_TRUE(tree.AppendAttribute("n", "", 0));
        ASSERT_TRUE(tree.AppendAttribute("type", "audio/mpeg", 0));
        first = tree.Data() + element + tree.Length(element);
        ASSERT_TRUE(names.ViewRecords(view, first, 3, PackedStringList::RecordPart::Names));
        ASSERT_TRUE(values.ViewRecords(view, first, 3, PackedStringList::RecordPart::Values));
    }
    std::string Entries(const PackedStringList& list) {
        std::string out;
        for (uint32_t k = 0; k < list.Count(); ++k) out += "[" + std::string(list.Get(k)) + "]";
        return out;
    }

    RecordTree tree;
    uint32_t element = 0;
    const uint8_t* first = nullptr;
    alignas(8) unsigned char view[PackedStringList::kViewBytes];
    PackedStringList names;
    PackedStringList values;
};

TEST_F(RecordViewTest, ReadsNamesAndValuesWhereTheyLie) {
    EXPECT_EQ(Entries(names), "[url][n][type]");
    EXPECT_EQ(Entries(values), "[http://e/][][audio/mpeg]");
    EXPECT_EQ(values.Get(3), "");
    EXPECT_EQ(names.Find("type"), 2);
    EXPECT_EQ(names.Find("ur"), -1);
    EXPECT_EQ(values.Find(""), 1);
    EXPECT_EQ(names.Get(0).data()[3], '\0');
    EXPECT_EQ(names.ByteSize(), (3 + 3 + 1) + (3 + 1 + 1) + (3 + 4 + 1));
    EXPECT_FALSE(names.OwnsBuffer());
    // A list that reads records is not empty: it takes no other storage.
    unsigned char more[64];
    EXPECT_FALSE(names.UseStorage(more, sizeof more));
    EXPECT_FALSE(names.ViewRecords(more, first, 1, PackedStringList::RecordPart::Names));
}

// Every change first copies the entries into the list's own buffer; the records, and the other
// lists viewing them through the same storage, stay as they were.
TEST_F(RecordViewTest, ChangesCopyTheEntriesFirst) {
    const std::string before(reinterpret_cast<const char*>(tree.Data()), tree.Size());
    struct Case {
        const char* what;
        int32_t (*change)(PackedStringList&);
        const char* entries;
    };
    const Case cases[] = {
        {"set", [](PackedStringList& l) { return l.Set(1, "a longer one"); },
         "[http://e/][a longer one][audio/mpeg]"},
        {"set from itself", [](PackedStringList& l) { return l.Set(0, l.Get(2)); },
         "[audio/mpeg][][audio/mpeg]"},
        {"append", [](PackedStringList& l) { return l.Append("x"); },
         "[http://e/][][audio/mpeg][x]"},
        {"append joined", [](PackedStringList& l) { return l.AppendJoined("p", "l"); },
         "[http://e/][][audio/mpeg][p:l]"},
        {"cut", [](PackedStringList& l) { return l.SetCount(1); }, "[http://e/]"},
        {"pad", [](PackedStringList& l) { return l.SetCount(4); }, "[http://e/][][audio/mpeg][]"},
        {"empty", [](PackedStringList& l) { return l.SetCount(0); }, ""},
    };
    for (const Case& c : cases) {
        PackedStringList list;
        ASSERT_TRUE(list.ViewRecords(view, first, 3, PackedStringList::RecordPart::Values));
        ASSERT_EQ(c.change(list), 0) << c.what;
        EXPECT_EQ(Entries(list), c.entries) << c.what;
        EXPECT_EQ(list.OwnsBuffer(), list.Count() != 0) << c.what;
        ASSERT_EQ(list.Append("after"), 0) << c.what;
        EXPECT_EQ(list.Get(list.Count() - 1), "after") << c.what;
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(tree.Data()), tree.Size()), before);
    EXPECT_EQ(Entries(values), "[http://e/][][audio/mpeg]");
    EXPECT_EQ(Entries(names), "[url][n][type]");
    EXPECT_FALSE(values.OwnsBuffer());
}

}  // namespace
}  // namespace engine
