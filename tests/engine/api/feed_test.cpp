// A feed read from a local file, then read back property by property and method by method,
// as an outside program drives the engine.
#include <gtest/gtest.h>

#include <cstdio>

#include "engine_module.h"

namespace engine_api_test {
namespace {

class EngineFeedFile : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(engine.Handle(), 0);
        ASSERT_EQ(engine.Do(M::ReadFeedFile, {FixturePath("feed.xml")}), 0) << engine.LastError();
    }
    Instance engine;
};

TEST_F(EngineFeedFile, ChannelAndItemsReadByNumber) {
    EXPECT_EQ(engine.Text(P::ChannelTitle), "Loopback News");
    EXPECT_EQ(engine.Text(P::ChannelLink), "http://127.0.0.1/");
    EXPECT_EQ(engine.Text(P::ChannelDescription), "Two items for the engine tests");
    EXPECT_EQ(engine.Text(P::ChannelLanguage), "en");
    // A read replaces the whole model, the default of ChannelDocs included.
    EXPECT_EQ(engine.Text(P::ChannelDocs), "");
    EXPECT_EQ(engine.Value(P::RSSVersion), 3);
    ASSERT_EQ(engine.Value(P::ItemCount), 2);
    EXPECT_EQ(engine.Text(P::ItemTitle, 1), "First item");
    EXPECT_EQ(engine.Text(P::ItemLink, 1), "http://127.0.0.1/1");
    EXPECT_EQ(engine.Text(P::ItemDescription, 1), "One");
    EXPECT_EQ(engine.Text(P::ItemPubDate, 1), "Mon, 21 Dec 2026 10:00:00 GMT");
    EXPECT_EQ(engine.Text(P::ItemCategory, 1), "News");
    EXPECT_EQ(engine.Text(P::ItemCategoryDomain, 1), "http://127.0.0.1/cat");
    EXPECT_EQ(engine.Text(P::ItemTitle, 2), "Second item");
    EXPECT_EQ(engine.Text(P::ItemPubDate, 2), "");
    EXPECT_EQ(engine.LastErrorCode(), 0);
    EXPECT_EQ(engine.Value(P::NamespaceCount), 1);
    EXPECT_EQ(engine.Text(P::NamespacePrefix, 1), "dc");
    EXPECT_EQ(engine.Text(P::NamespaceURI, 1), "http://purl.org/dc/elements/1.1/");
}

TEST_F(EngineFeedFile, PathAccessReachesExtraElements) {
    std::string value;
    EXPECT_EQ(engine.Do(M::GetProperty, {"item[1]/dc:creator"}, &value), 0);
    EXPECT_EQ(value, "Ann");
    EXPECT_EQ(engine.Do(M::GetProperty, {"/title"}, &value), 0);
    EXPECT_EQ(value, "Loopback News");
    EXPECT_EQ(engine.Do(M::GetProperty, {"item[3]/title"}, &value), 232);
    EXPECT_EQ(value, "");
    EXPECT_EQ(engine.LastError(), "Invalid item index.");
    EXPECT_EQ(engine.Do(M::SetProperty, {"channel/dc:rights", "Free"}), 0);
    EXPECT_EQ(engine.Do(M::GetProperty, {"channel/dc:rights"}, &value), 0);
    EXPECT_EQ(value, "Free");
}

TEST_F(EngineFeedFile, FeedDocumentIsTheFileUntilTheModelChanges) {
    const std::string original = ReadWholeFile(FixturePath("feed.xml"));
    EXPECT_EQ(engine.Text(P::FeedDocument), original);
    // Channel writes do not mark the model changed; item writes do.
    EXPECT_EQ(engine.SetText(P::ChannelTitle, "Renamed"), 0);
    EXPECT_EQ(engine.Text(P::FeedDocument), original);
    EXPECT_EQ(engine.SetText(P::ItemTitle, "First, renamed", 1), 0);
    const std::string produced = engine.Text(P::FeedDocument);
    EXPECT_NE(produced, original);
    EXPECT_NE(produced.find("<title>Renamed</title>"), std::string::npos);
    EXPECT_NE(produced.find("First, renamed"), std::string::npos);
}

TEST_F(EngineFeedFile, ItemWritesOutsideTheListFailWith232) {
    EXPECT_EQ(engine.SetText(P::ItemTitle, "x", 3), 232);
    EXPECT_EQ(engine.LastError(), "Invalid item index.");
    EXPECT_EQ(engine.SetValue(P::ItemCount, -1), 232);
    EXPECT_EQ(engine.LastError(), "ItemCount cannot be negative.");
    EXPECT_EQ(engine.Value(P::ItemCount), 2);
}

TEST_F(EngineFeedFile, WrittenFileReadsBackIntoTheSameChannel) {
    const std::string path = std::string(QUORV_BIN_DIR) + "/engine_api_written.xml";
    ASSERT_EQ(engine.Do(M::WriteFeedFile, {path}), 0) << engine.LastError();
    Instance again;
    ASSERT_EQ(again.Do(M::ReadFeedFile, {path}), 0) << again.LastError();
    EXPECT_EQ(again.Text(P::ChannelTitle), "Loopback News");
    EXPECT_EQ(again.Value(P::ItemCount), 2);
    EXPECT_EQ(again.Text(P::ItemTitle, 2), "Second item");
    std::remove(path.c_str());
}

// What the engine writes it can read again: names that would be markup are refused where they
// come in, and a value XML cannot carry stops the writing instead of going out raw.
TEST_F(EngineFeedFile, TheEngineReadsEveryFileItWrites) {
    EXPECT_EQ(engine.Do(M::AddNamespace, {"a b=\"x\" c", "urn:x"}), 233);
    EXPECT_EQ(engine.LastError(),
              "Invalid namespace prefix \"a b=\"x\" c\": a prefix is an XML name without a colon.");
    EXPECT_EQ(engine.Value(P::NamespaceCount), 1);
    EXPECT_EQ(engine.SetText(P::NamespacePrefix, "x y", 1), 233);
    EXPECT_EQ(engine.Do(M::SetProperty, {"item[1]/bad name", "v"}), 233);
    EXPECT_EQ(engine.LastError(),
              "Invalid property name (item[1]/bad name): \"bad name\" is not an XML element name.");
    ASSERT_EQ(engine.Do(M::SetProperty, {"item[1]/dc:subject", "ok"}), 0);

    const std::string path = std::string(QUORV_BIN_DIR) + "/engine_api_names.xml";
    ASSERT_EQ(engine.Do(M::WriteFeedFile, {path}), 0) << engine.LastError();
    Instance again;
    ASSERT_EQ(again.Do(M::ReadFeedFile, {path}), 0) << again.LastError();
    std::string value;
    EXPECT_EQ(again.Do(M::GetProperty, {"item[1]/dc:subject"}, &value), 0);
    EXPECT_EQ(value, "ok");

    // The file is left as it was, and so is the document text.
    ASSERT_EQ(engine.SetText(P::ItemTitle, "bell\x07", 2), 0);
    EXPECT_EQ(engine.Do(M::WriteFeedFile, {path}), 234);
    EXPECT_EQ(engine.LastError(),
              "Cannot write element item[2]/title: its text holds the control byte 0x07, which XML "
              "1.0 cannot carry.");
    EXPECT_EQ(engine.Text(P::FeedDocument), ReadWholeFile(path));
    std::remove(path.c_str());
}

// Every readable property by number, against a document that fills each one: a row of the
// table wired to the wrong field shows here.
TEST(EngineFeedFileAllProperties, EveryNumberReadsItsOwnField) {
    Instance engine;
    ASSERT_EQ(engine.Do(M::ReadFeedFile, {FixturePath("full.xml")}), 0) << engine.LastError();
    const struct {
        int32_t property;
        int32_t index;
        const char* text;
    } texts[] = {
        {3, 0, "Channel category"},
        {4, 0, "http://127.0.0.1/chcat"},
        {5, 0, "Copy 2026"},
        {6, 0, "One of each"},
        {7, 0, "http://127.0.0.1/docs"},
        {8, 0, "de"},
        {9, 0, "Mon, 21 Dec 2026 00:00:00 GMT"},
        {10, 0, "http://127.0.0.1/all"},
        {11, 0, "editor@127.0.0.1"},
        {12, 0, "Sun, 20 Dec 2026 00:00:00 GMT"},
        {13, 0, "Every Field"},
        {14, 0, "web@127.0.0.1"},
        {23, 0, "http://127.0.0.1/home"},
        {24, 0, "Logo"},
        {25, 0, "http://127.0.0.1/logo.png"},
        {26, 1, "author@127.0.0.1"},
        {27, 1, "Item category"},
        {28, 1, "http://127.0.0.1/itcat"},
        {29, 1, "http://127.0.0.1/comments"},
        {31, 1, "Item description"},
        {32, 1, "guid-1"},
        {33, 1, "http://127.0.0.1/item"},
        {34, 1, "Tue, 22 Dec 2026 12:00:00 GMT"},
        {35, 1, "Source name"},
        {36, 1, "http://127.0.0.1/source.xml"},
        {37, 1, "Item title"},
        {39, 1, "dc"},
        {40, 0, "http://example.invalid/default"},
        {40, 1, "http://purl.org/dc/elements/1.1/"},
        {44, 0, "Search the feed"},
        {45, 0, "http://127.0.0.1/search"},
        {46, 0, "q"},
        {47, 0, "Search"},
    };
    for (const auto& row : texts) {
        EXPECT_EQ(engine.Text(row.property, row.index), row.text)
            << "property " << row.property << " [" << row.index << "]";
        EXPECT_EQ(engine.LastErrorCode(), 0) << row.property;
    }
    EXPECT_EQ(engine.Value(P::ItemCount), 1);
    EXPECT_EQ(engine.Value(P::NamespaceCount), 1);
    EXPECT_EQ(engine.Value(P::RSSVersion), 2);
    EXPECT_EQ(engine.Text(P::FeedDocument), ReadWholeFile(FixturePath("full.xml")));
}

TEST(EngineFeedFileAllProperties, EveryWritableTextReadsBackWhatWasWritten) {
    Instance engine;
    ASSERT_EQ(engine.Do(M::AddItem, {"", "", ""}), 0);
    ASSERT_EQ(engine.Do(M::AddNamespace, {"p", "u"}), 0);
    // Every text row but the firewall host (resolved and shown as an address) and the
    // read-only document.
    for (int32_t property :
         {1,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 17, 20, 23, 24, 25, 26,
          27, 28, 29, 31, 32, 33, 34, 35, 36, 37, 39, 40, 41, 44, 45, 46, 47, 49}) {
        const int32_t index = (property >= 26 && property <= 40) ? 1 : 0;
        // One that is also a namespace prefix (39).
        const std::string value = "value_of_" + std::to_string(property);
        EXPECT_EQ(engine.SetText(property, value, index), 0) << property;
        EXPECT_EQ(engine.Text(property, index), value) << property;
    }
}

TEST(EngineFeedFileErrors, AMissingFileFailsWith302) {
    Instance engine;
    EXPECT_EQ(engine.Do(M::ReadFeedFile, {FixturePath("no-such-feed.xml")}), 302);
    EXPECT_EQ(engine.LastError(), "Can't open file for reading.");
    EXPECT_EQ(engine.LastErrorCode(), 302);
}

TEST(EngineFeedFileErrors, ResetEmptiesTheModelAndKeepsTheInstanceUsable) {
    Instance engine;
    ASSERT_EQ(engine.Do(M::ReadFeedFile, {FixturePath("feed.xml")}), 0);
    EXPECT_EQ(engine.Do(M::Reset), 0);
    EXPECT_EQ(engine.Value(P::ItemCount), 0);
    EXPECT_EQ(engine.Value(P::NamespaceCount), 0);
    EXPECT_EQ(engine.Text(P::ChannelTitle), "");
    EXPECT_EQ(engine.Value(P::RSSVersion), 3);
}

}  // namespace
}  // namespace engine_api_test
