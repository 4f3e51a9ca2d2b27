#include "engine/feed/feed_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

using P = FeedProperty;

class FeedModelTest : public ::testing::Test {
  protected:
    std::string Get(P p, int32_t index = 0) {
        int32_t code = -7;
        std::string v(model.GetText(p, index, code));
        lastCode = code;
        return v;
    }
    std::string Path(std::string_view path) {
        int32_t code = -7;
        std::string v(model.GetProperty(path, code));
        lastCode = code;
        return v;
    }

    std::string errorText;
    FeedModel model{&errorText};
    int32_t lastCode = 0;
};

// Every element property reads and writes the element (or attribute) its path names.
struct PropertyPath {
    P property;
    const char* path;  // item paths are given for item 2
};

const PropertyPath kPropertyPaths[] = {
    {P::ChannelTitle, "channel/title"},
    {P::ChannelLink, "channel/link"},
    {P::ChannelDescription, "channel/description"},
    {P::ChannelLanguage, "channel/language"},
    {P::ChannelCopyright, "channel/copyright"},
    {P::ChannelManagingEditor, "channel/managingEditor"},
    {P::ChannelWebMaster, "channel/webMaster"},
    {P::ChannelPubDate, "channel/pubDate"},
    {P::ChannelLastBuildDate, "channel/lastBuildDate"},
    {P::ChannelDocs, "channel/docs"},
    {P::ChannelCategory, "channel/category"},
    {P::ChannelCategoryDomain, "channel/category@domain"},
    {P::ImageURL, "image/url"},
    {P::ImageTitle, "image/title"},
    {P::ImageLink, "image/link"},
    {P::TextInputTitle, "textInput/title"},
    {P::TextInputDescription, "textInput/description"},
    {P::TextInputName, "textInput/name"},
    {P::TextInputLink, "textInput/link"},
    {P::ItemTitle, "item[2]/title"},
    {P::ItemDescription, "item[2]/description"},
    {P::ItemLink, "item[2]/link"},
    {P::ItemAuthor, "item[2]/author"},
    {P::ItemComments, "item[2]/comments"},
    {P::ItemPubDate, "item[2]/pubDate"},
    {P::ItemSource, "item[2]/source"},
    {P::ItemSourceURL, "item[2]/source@url"},
    {P::ItemCategory, "item[2]/category"},
    {P::ItemCategoryDomain, "item[2]/category@domain"},
    {P::ItemGuid, "item[2]/guid"},
};

TEST_F(FeedModelTest, EveryElementPropertyIsTheElementItsPathNames) {
    ASSERT_EQ(model.SetItemCount(3), 0);
    int n = 0;
    for (const auto& c : kPropertyPaths) {
        SCOPED_TRACE(c.path);
        const bool item = IsItemProperty(c.property);
        const std::string value = "value " + std::to_string(n++);
        EXPECT_EQ(ModelPropertyType(c.property), FeedPropertyType::Text);
        model.SetChanged(false);
        ASSERT_EQ(model.SetText(c.property, item ? 2 : 0, value), 0);
        // Only item writes mark the model changed.
        EXPECT_EQ(model.Changed(), item);
        EXPECT_EQ(Get(c.property, item ? 2 : 0), value);
        EXPECT_EQ(lastCode, 0);
        EXPECT_EQ(Path(c.path), value);
        EXPECT_EQ(lastCode, 0);
        if (item) {
            EXPECT_EQ(Get(c.property, 1), "");
            EXPECT_EQ(Get(c.property, 3), "");
        }
    }
    // Writing through a path is seen by the property.
    ASSERT_EQ(model.SetProperty("item[3]/category@domain", "d3"), 0);
    EXPECT_EQ(Get(P::ItemCategoryDomain, 3), "d3");
    EXPECT_EQ(Get(P::ItemCategory, 3), "");
}

TEST_F(FeedModelTest, ItemIndexOutsideTheListFails) {
    for (int32_t index : {0, 1, -1}) {
        errorText.clear();
        EXPECT_EQ(Get(P::ItemTitle, index), "");
        EXPECT_EQ(lastCode, kFeedBadIndex);
        EXPECT_EQ(errorText, "Invalid item index.");
        errorText.clear();
        EXPECT_EQ(model.SetText(P::ItemTitle, index, "x"), kFeedBadIndex);
        EXPECT_EQ(errorText, "Invalid item index.");
    }
    ASSERT_EQ(model.AddItem("t", "d", "l"), 0);
    EXPECT_EQ(Get(P::ItemTitle, 1), "t");
    EXPECT_EQ(lastCode, 0);
    EXPECT_EQ(Get(P::ItemTitle, 2), "");
    EXPECT_EQ(lastCode, kFeedBadIndex);
    EXPECT_FALSE(model.Changed());
}

TEST_F(FeedModelTest, ItemCountWrites) {
    EXPECT_EQ(model.SetItemCount(-1), kFeedBadIndex);
    EXPECT_EQ(errorText, "ItemCount cannot be negative.");
    EXPECT_FALSE(model.Changed());

    ASSERT_EQ(model.SetItemCount(3), 0);
    EXPECT_EQ(model.GetInteger(P::ItemCount), 3);
    EXPECT_TRUE(model.Changed());
    ASSERT_EQ(model.SetText(P::ItemTitle, 1, "first"), 0);
    ASSERT_EQ(model.SetText(P::ItemTitle, 3, "third"), 0);

    model.SetChanged(false);
    ASSERT_EQ(model.SetInteger(P::ItemCount, 3), 0);  // same count: only the flag
    EXPECT_TRUE(model.Changed());
    EXPECT_EQ(Get(P::ItemTitle, 3), "third");

    ASSERT_EQ(model.SetItemCount(2), 0);
    ASSERT_EQ(model.SetItemCount(3), 0);
    EXPECT_EQ(Get(P::ItemTitle, 1), "first");
    EXPECT_EQ(Get(P::ItemTitle, 3), "");  // a new, empty item
    ASSERT_EQ(model.SetItemCount(0), 0);
    EXPECT_EQ(model.ItemCount(), 0u);
}

TEST_F(FeedModelTest, AddItemGoesFirstWithoutMarkingTheModelChanged) {
    ASSERT_EQ(model.AddItem("old", "", ""), 0);
    ASSERT_EQ(model.AddItem("older", "", ""), 0);
    ASSERT_EQ(model.AddItem("new", "desc", "http://l/"), 0);
    ASSERT_EQ(model.ItemCount(), 3u);
    EXPECT_EQ(Get(P::ItemTitle, 1), "new");
    EXPECT_EQ(Get(P::ItemDescription, 1), "desc");
    EXPECT_EQ(Get(P::ItemLink, 1), "http://l/");
    EXPECT_EQ(Get(P::ItemTitle, 2), "older");
    EXPECT_EQ(Get(P::ItemTitle, 3), "old");
    EXPECT_FALSE(model.Changed());
}

TEST_F(FeedModelTest, RSSVersionAcceptsZeroToThree) {
    for (int32_t v : {0, 1, 2, 3}) {
        model.SetChanged(false);
        ASSERT_EQ(model.SetInteger(P::RSSVersion, v), 0);
        EXPECT_EQ(model.GetInteger(P::RSSVersion), v);
        EXPECT_TRUE(model.Changed());
    }
    for (int32_t v : {-1, 4, 1000}) {
        model.SetChanged(false);
        EXPECT_EQ(model.SetVersion(v), kFeedBadVersion);
        EXPECT_EQ(errorText, "Invalid RSS version.");
        EXPECT_EQ(model.Version(), 3);
        EXPECT_FALSE(model.Changed());
    }
}

TEST_F(FeedModelTest, NamespaceLists) {
    EXPECT_EQ(model.SetNamespaceCount(-1), kFeedBadNamespaceCount);
    EXPECT_EQ(errorText, "Namespace count cannot be negative.");
    EXPECT_FALSE(model.Changed());

    ASSERT_EQ(model.AddNamespace("dc", "http://purl.org/dc/elements/1.1/"), 0);
    ASSERT_EQ(model.AddNamespace("dc", "urn:twice"), 0);  // the same prefix may come twice
    EXPECT_TRUE(model.Changed());
    EXPECT_EQ(model.GetInteger(P::NamespaceCount), 2);
    EXPECT_EQ(Get(P::NamespacePrefix, 1), "dc");
    EXPECT_EQ(Get(P::NamespaceURI, 1), "http://purl.org/dc/elements/1.1/");
    EXPECT_EQ(Get(P::NamespaceURI, 2), "urn:twice");

    // Position 0: the prefix reads empty and ignores writes; the URI is the default namespace.
    model.SetChanged(false);
    EXPECT_EQ(model.SetText(P::NamespacePrefix, 0, "ignored"), 0);
    EXPECT_FALSE(model.Changed());
    EXPECT_EQ(Get(P::NamespacePrefix, 0), "");
    EXPECT_EQ(lastCode, 0);
    ASSERT_EQ(model.SetText(P::NamespaceURI, 0, "urn:default"), 0);
    EXPECT_TRUE(model.Changed());
    EXPECT_EQ(Get(P::NamespaceURI, 0), "urn:default");
    EXPECT_EQ(model.DefaultNamespace(), "urn:default");

    for (int32_t bad : {3, -1}) {
        errorText.clear();
        EXPECT_EQ(Get(P::NamespacePrefix, bad), "");
        EXPECT_EQ(lastCode, kFeedBadIndex);
        EXPECT_EQ(errorText, "Invalid namespace index.");
        EXPECT_EQ(Get(P::NamespaceURI, bad), "");
        EXPECT_EQ(lastCode, kFeedBadIndex);
        EXPECT_EQ(model.SetText(P::NamespacePrefix, bad, "p"), kFeedBadIndex);
        EXPECT_EQ(model.SetText(P::NamespaceURI, bad, "u"), kFeedBadIndex);
    }

    ASSERT_EQ(model.SetText(P::NamespacePrefix, 2, "content"), 0);
    ASSERT_EQ(model.SetInteger(P::NamespaceCount, 3), 0);
    EXPECT_EQ(Get(P::NamespacePrefix, 3), "");
    EXPECT_EQ(Get(P::NamespaceURI, 3), "");
    ASSERT_EQ(model.SetNamespaceCount(1), 0);
    EXPECT_EQ(Get(P::NamespacePrefix, 2), "");
    EXPECT_EQ(lastCode, kFeedBadIndex);
    EXPECT_EQ(model.URIs().Count(), 1u);
}

TEST_F(FeedModelTest, DeclareSetsDefaultReplacesKnownPrefixesAndAddsNewOnes) {
    ASSERT_EQ(model.Declare("", "urn:default"), 0);
    ASSERT_EQ(model.Declare("dc", "urn:dc-1"), 0);
    ASSERT_EQ(model.Declare("content", "urn:content"), 0);
    ASSERT_EQ(model.Declare("dc", "urn:dc-2"), 0);
    EXPECT_TRUE(model.Changed());
    EXPECT_EQ(model.DefaultNamespace(), "urn:default");
    ASSERT_EQ(model.NamespaceCount(), 2u);
    EXPECT_EQ(Get(P::NamespacePrefix, 1), "dc");
    EXPECT_EQ(Get(P::NamespaceURI, 1), "urn:dc-2");
    EXPECT_EQ(Get(P::NamespacePrefix, 2), "content");
}

struct PathCase {
    const char* path;
    int32_t code;
    const char* value;      // expected result when code is 0
    const char* errorText;  // expected text when code is not 0
};

TEST_F(FeedModelTest, GetPropertyPaths) {
    ASSERT_EQ(model.SetText(P::ChannelTitle, 0, "T"), 0);
    ASSERT_EQ(model.SetText(P::ImageURL, 0, "http://i/"), 0);
    ASSERT_EQ(model.SetItemCount(2), 0);
    ASSERT_EQ(model.SetText(P::ItemCategory, 2, "cat"), 0);
    ASSERT_EQ(model.SetText(P::ItemCategoryDomain, 2, "dom"), 0);
    ASSERT_EQ(model.SetProperty("item[1]/dc:creator", "someone"), 0);

    const PathCase cases[] = {
        {"/title", 0, "T", nullptr},
        {"channel/title", 0, "T", nullptr},
        {"/title@lang", 0, "", nullptr},  // no such attribute: empty, no failure
        {"image/url", 0, "http://i/", nullptr},
        {"item[2]/category", 0, "cat", nullptr},
        {"item[2]/category@domain", 0, "dom", nullptr},
        {"item[2]]junk/category", 0, "cat", nullptr},  // after "]" nothing is examined
        {"item[1]/dc:creator", 0, "someone", nullptr},
        {"item[1]/enclosure", 0, "", nullptr},
        {"title", kFeedBadPath, nullptr, "Cannot find root level element: title."},
        {"Channel/title", kFeedBadPath, nullptr, "Cannot find root level element: Channel."},
        {"textinput/title", kFeedBadPath, nullptr, "Cannot find root level element: textinput."},
        {"item[0]/title", kFeedBadIndex, nullptr, "Invalid item index."},
        {"item[3]/title", kFeedBadIndex, nullptr, "Invalid item index."},
        {"item[-1]/title", kFeedBadIndex, nullptr, "Invalid item index."},
        {"item[x]/title", kFeedBadIndex, nullptr, "Invalid item index."},
        {"item[]/title", kFeedBadIndex, nullptr, "Invalid item index."},
        {"item[1/title", kFeedBadIndex, nullptr, "Invalid item index."},
        {"item/title", kFeedBadIndex, nullptr, "Invalid item index."},
        {"items/title", kFeedBadIndex, nullptr, "Invalid item index."},
        {"item[99999999999999999999]/title", kFeedBadIndex, nullptr, "Invalid item index."},
        {"channel/nothing", kFeedBadPath, nullptr, "Invalid property name (channel/nothing)."},
        {"/Title", kFeedBadPath, nullptr, "Invalid property name (/Title)."},
        {"item[2]/dc:creator", kFeedBadPath, nullptr,
         "Invalid property name (item[2]/dc:creator)."},
        {"channel", kFeedBadPath, nullptr, "Invalid property name (channel)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        errorText.clear();
        const std::string v = Path(c.path);
        EXPECT_EQ(lastCode, c.code);
        if (c.code == 0) {
            EXPECT_EQ(v, c.value);
        } else {
            EXPECT_EQ(v, "");
            EXPECT_EQ(errorText, c.errorText);
        }
    }
    EXPECT_EQ(Path("/title"), Get(P::ChannelTitle));
}

TEST_F(FeedModelTest, SetPropertyAddsExtraElementsOnceAndMarksTheModelChanged) {
    ASSERT_EQ(model.SetProperty("channel/dc:creator", "first"), 0);
    EXPECT_TRUE(model.Changed());
    ASSERT_EQ(model.SetProperty("/dc:creator", "second"), 0);
    ASSERT_EQ(model.Channel().ExtraCount(), 1u);
    EXPECT_EQ(model.Channel().Extra(0).Name(), "dc:creator");
    EXPECT_EQ(model.Channel().Extra(0).Versions(), 0u);
    EXPECT_EQ(model.Channel().Extra(0).Required(), 0u);
    EXPECT_EQ(Path("channel/dc:creator"), "second");

    // A predefined element is never duplicated as an extra one.
    ASSERT_EQ(model.SetProperty("channel/title", "T"), 0);
    EXPECT_EQ(model.Channel().ExtraCount(), 1u);
    EXPECT_EQ(Get(P::ChannelTitle), "T");

    // Attributes by path: the later write of a name replaces, new names are appended.
    ASSERT_EQ(model.SetProperty("image/x@a", "1"), 0);
    ASSERT_EQ(model.SetProperty("image/x@b", "2"), 0);
    ASSERT_EQ(model.SetProperty("image/x@a", "3"), 0);
    const FeedElement* x = model.Image().Find("x");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->Value(), "");
    ASSERT_EQ(x->AttributeCount(), 2u);
    EXPECT_EQ(x->AttributeNames().Get(0), "a");
    EXPECT_EQ(x->AttributeValues().Get(0), "3");
    EXPECT_EQ(x->AttributeValues().Get(1), "2");

    errorText.clear();
    model.SetChanged(false);
    EXPECT_EQ(model.SetProperty("nowhere/x", "v"), kFeedBadPath);
    EXPECT_EQ(model.SetProperty("item[1]/title", "v"), kFeedBadIndex);
    EXPECT_FALSE(model.Changed());
}

TEST_F(FeedModelTest, ManyExtraElementsAreFoundInOrder) {
    // Past a handful of extra elements the section indexes them; the first of a name wins.
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(model.SetProperty("channel/x" + std::to_string(i), std::to_string(i)), 0);
    EXPECT_EQ(model.Channel().ExtraCount(), 40u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(Path("/x" + std::to_string(i)), std::to_string(i));
    EXPECT_EQ(model.Channel().AddExtra("x7", 0)->SetValue("duplicate"), 0);
    EXPECT_EQ(Path("/x7"), "7");
}

TEST_F(FeedModelTest, ValuesAroundTheInlineLimitKeepTheirBytes) {
    // Short texts live in the element, long ones outside it; growing and shrinking across the
    // boundary must keep every byte.
    const size_t lengths[] = {0, 1, 98, 99, 100, 101, 150, 1000, 99, 5, 0, 70000, 3};
    for (size_t n : lengths) {
        std::string v(n, 'a');
        for (size_t i = 0; i < n; ++i) v[i] = static_cast<char>('a' + i % 26);
        ASSERT_EQ(model.SetText(P::ChannelTitle, 0, v), 0);
        const std::string_view got = model.Channel().Predefined(channel_slot::Title).Value();
        EXPECT_EQ(got, v);
        EXPECT_EQ(got.data()[got.size()], '\0');
    }
    // A value set from itself.
    FeedElement* title = model.Channel().MutablePredefined(channel_slot::Title, 0);
    ASSERT_EQ(title->SetValue(std::string(300, 'z')), 0);
    ASSERT_EQ(title->SetValue(title->Value().substr(10, 50)), 0);
    EXPECT_EQ(title->Value(), std::string(50, 'z'));
}

// A borrowed value is rewritten where it lies while it fits, then moves to the element's own
// memory; an extra element's name, kept after the value's room, never changes with it.
TEST_F(FeedModelTest, BorrowedValuesOfExtraElementsKeepTheName) {
    char borrowed[] = "borrowed text";
    FeedElement* e = model.Channel().AddExtra("dc", "creator", 0);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->BorrowValue(borrowed), 0);
    EXPECT_EQ(e->Value().data(), borrowed);
    const std::string longer(500, 'q');
    const std::string values[] = {
        "borrowed tex", "borrowed text", "now longer than the borrowed room", longer, "", "x"};
    for (const std::string& v : values) {
        ASSERT_EQ(e->SetValue(v), 0) << v;
        EXPECT_EQ(e->Value(), v);
        EXPECT_EQ(e->Value().data()[e->Value().size()], '\0');
        EXPECT_EQ(e->Name(), "dc:creator") << v;
        if (&v == &values[0]) {
            EXPECT_EQ(e->Value().data(), borrowed);
        }
    }
    EXPECT_STREQ(borrowed, "borrowed tex");  // rewritten where it lay only while it fitted there
    EXPECT_EQ(model.Channel().Find("dc:creator"), e);
}

TEST_F(FeedModelTest, ResetEmptiesEverythingAndRestoresTheDefaults) {
    ASSERT_EQ(model.SetText(P::ChannelTitle, 0, "T"), 0);
    ASSERT_EQ(model.SetText(P::ChannelDocs, 0, "docs"), 0);
    ASSERT_EQ(model.SetText(P::ImageURL, 0, "u"), 0);
    ASSERT_EQ(model.SetText(P::TextInputName, 0, "n"), 0);
    ASSERT_EQ(model.SetProperty("/dc:x", "x"), 0);
    ASSERT_EQ(model.AddItem("i", "", ""), 0);
    ASSERT_EQ(model.Declare("", "urn:d"), 0);
    ASSERT_EQ(model.AddNamespace("p", "urn:p"), 0);
    ASSERT_EQ(model.SetVersion(1), 0);
    model.SetAllowNonRSS(false);
    model.SetDocumentText("<rss/>");

    ASSERT_EQ(model.Reset(), 0);
    EXPECT_EQ(model.Version(), 3);
    EXPECT_FALSE(model.Changed());
    EXPECT_TRUE(model.AllowNonRSS());
    EXPECT_EQ(model.ItemCount(), 0u);
    EXPECT_EQ(model.NamespaceCount(), 0u);
    EXPECT_EQ(model.DefaultNamespace(), "");
    EXPECT_EQ(model.DocumentText(), "");
    EXPECT_EQ(Get(P::ChannelTitle), "");
    EXPECT_EQ(Get(P::ChannelDocs), "");
    EXPECT_EQ(Get(P::ImageURL), "");
    EXPECT_EQ(Get(P::TextInputName), "");
    EXPECT_FALSE(model.Channel().HasContent());
    EXPECT_EQ(model.Channel().ExtraCount(), 0u);
    // The predefined elements keep their names and masks.
    EXPECT_EQ(model.Channel().Predefined(channel_slot::Cloud).Name(), "cloud");
    EXPECT_EQ(model.Channel().Predefined(channel_slot::Cloud).Versions(), 6u);
}

TEST(FeedSectionTables, NamesAndMasksInOrder) {
    struct Expected {
        SectionKind kind;
        std::vector<std::string> names;
        std::vector<uint32_t> versions;
        std::vector<uint32_t> required;
    };
    const Expected tables[] = {
        {SectionKind::Channel,
         {"title", "link", "description", "language", "copyright", "managingEditor", "webMaster",
          "pubDate", "lastBuildDate", "docs", "ttl", "generator", "rating", "skipHours", "skipDays",
          "category", "cloud"},
         {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 4, 4, 7, 7, 7, 4, 6},
         {7, 7, 7, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {SectionKind::Image,
         {"url", "title", "link", "width", "height"},
         {7, 7, 7, 7, 7},
         {7, 7, 7, 0, 0}},
        {SectionKind::TextInput,
         {"title", "description", "name", "link"},
         {7, 7, 7, 7},
         {7, 7, 7, 7}},
        {SectionKind::Item,
         {"title", "description", "link", "author", "comments", "pubDate", "source", "category",
          "guid", "enclosure"},
         {7, 7, 7, 4, 4, 4, 6, 6, 4, 6},
         {1, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& t : tables) {
        auto section = FeedSection::Create(t.kind);
        ASSERT_NE(section, nullptr);
        ASSERT_EQ(section->PredefinedCount(), t.names.size());
        for (size_t i = 0; i < t.names.size(); ++i) {
            const FeedElement& e = section->Predefined(i);
            EXPECT_EQ(e.Name(), t.names[i]);
            EXPECT_EQ(e.Versions(), t.versions[i]) << t.names[i];
            EXPECT_EQ(e.Required(), t.required[i]) << t.names[i];
            EXPECT_FALSE(e.HasContent());
            EXPECT_TRUE(e.MatchesName(t.names[i]));
        }
        EXPECT_FALSE(section->MatchesName("title"));
        EXPECT_FALSE(section->HasContent());
    }
}

}  // namespace
}  // namespace engine
