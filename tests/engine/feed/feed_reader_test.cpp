/*
 * Reads feed documents, from text and from local files, into a model and checks what the model
 * then holds, writes back and reports on failure. The fixture owns one model, one parser and one
 * error string, and a test usually reads a document, then looks at the model through property
 * paths or directly through its sections and elements. The table kLayouts feeds the plain read,
 * the round trip, the truncation and the damage tests, so a new row is exercised by these four.
 * Many tests read several documents into the same model, which makes them depend on a read
 * replacing what the last one left. The file tests add a temporary folder that is created before
 * and removed after the test.
 */
#include "engine/feed/feed_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/xml/XmlDocument.h"
#include "platform/large_pages.h"

namespace engine {
namespace {

using P = FeedProperty;

// Opened as binary because the bytes are later compared with the model's DocumentText. A file that
// can't be opened gives an empty string rather than an error here, so a caller that wants a clear
// failure checks for that itself.
std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(QUORV_FIXTURES_DIR) + "/feed/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The model as text, for comparing two models. Extra elements without content are left out:
// the writer has nothing to write for them, so they cannot survive a round trip.
void DumpSection(std::ostringstream& out, const char* label, const FeedSection& s) {
    // Predefined elements pass through the same filter, so a slot that is unset and one left
    // without content dump alike. Attributes are listed in their stored order, which makes a
    // reordering show up as a difference.
    auto element = [&](const FeedElement& e) {
        if (!e.HasContent()) return;
        out << label << '/' << e.Name() << " = [" << e.Value() << "]";
        for (uint32_t k = 0; k < e.AttributeCount(); ++k)
            out << " @" << e.AttributeNames().Get(k) << "=[" << e.AttributeValues().Get(k) << "]";
        out << '\n';
    };
    // Known elements come first in slot order, then the extra ones in stored order. The dump
    // therefore doesn't show how the two kinds were mixed in the document, but it does show a
    // change of order among the extra ones.
    for (size_t i = 0; i < s.PredefinedCount(); ++i) element(s.Predefined(i));
    for (size_t i = 0; i < s.ExtraCount(); ++i) element(s.Extra(i));
}

std::string Dump(const FeedModel& m) {
    std::ostringstream out;
    out << "version " << m.Version() << "\nxmlns [" << m.DefaultNamespace() << "]\n";
    for (uint32_t k = 0; k < m.NamespaceCount(); ++k)
        out << "xmlns:" << m.Prefixes().Get(k) << " [" << m.URIs().Get(k) << "]\n";
    DumpSection(out, "channel", m.Channel());
    DumpSection(out, "image", m.Image());
    DumpSection(out, "textInput", m.TextInput());
    // Items are numbered from 1, unlike the prefixes, URIs, predefined slots and extra elements,
    // which are numbered from 0.
    for (size_t i = 1; i <= m.ItemCount(); ++i) {
        const std::string label = "item[" + std::to_string(i) + "]";
        out << label << '\n';
        DumpSection(out, label.c_str(), m.Item(i));
    }
    return out.str();
}

// What a written document holds of the model: the generator the writer fills in goes out only
// in the versions that have the element.
std::string DumpAsWritten(const FeedModel& m) {
    // Call it after ReadFeedDocument has produced the text, since it is the writer that fills the
    // generator in. For versions 0 and 3 the dump is returned as it is.
    std::string d = Dump(m);
    if (m.Version() == 1 || m.Version() == 2) {
        // The line is matched whole, up to its newline: a generator with another text, or with
        // attributes after the closing bracket, stays in the dump and would make the comparison
        // fail.
        const std::string line = "channel/generator = [" + std::string(kDefaultGenerator) + "]\n";
        if (const size_t at = d.find(line); at != std::string::npos) d.erase(at, line.size());
    }
    return d;
}

class FeedReaderTest : public ::testing::Test {
  protected:
    // Returns the reader's code, 0 for success. A failed read also leaves its message in errorText
    // through the model.
    int32_t Read(std::string text) { return ReadFeedText(model, xml, std::move(text)); }
    // Looks a value up by path and records a test failure if the lookup gives a code other than 0,
    // so a mistyped path isn't mistaken for an empty value. The result is a string of its own and
    // stays valid when the model is changed or read again.
    std::string Path(std::string_view path) {
        int32_t code = 0;
        std::string v(model.GetProperty(path, code));
        EXPECT_EQ(code, 0) << path << ": " << errorText;
        return v;
    }

    // Declared before the model, which is given its address: members are destroyed in reverse
    // order, so the string outlives the model that points at it.
    std::string errorText;
    FeedModel model{&errorText};
    XmlDocument xml{1252};
};

// One fixture with what the model must hold after reading it. The version is the model's own
// number, not the text of the attribute: "0.91" is 1 and "0.92" is 2. In the paths a leading slash
// means the channel, item[n] counts from 1, and @name after an element selects one of its
// attributes.
struct LayoutCase {
    const char* file;
    int32_t version;
    size_t items;
    std::vector<std::pair<const char*, const char*>> values;  // path, value
};

// An expected "" for a predefined element doesn't tell an element without text from one that is
// absent, because an unset one also reads as empty with code 0. The item counts are used again by
// the truncation test, for cuts that fall after the root.
const LayoutCase kLayouts[] = {
    {"rss091.xml",
     1,
     2,
     {{"/title", "Harbour Notes"},
      {"/description", "Tides & ships, weekly."},
      {"/language", "en-gb"},
      {"/rating", "(PICS-1.1 \"http://127.0.0.1/rating\" l r (n 0))"},
      {"/skipHours", ""},
      {"image/url", "http://127.0.0.1/harbour/logo.gif"},
      {"image/width", "88"},
      {"item[1]/title", "Spring tides"},
      {"item[2]/description", "It is 14 m long."},
      {"textInput/name", "q"},
      {"textInput/link", "http://127.0.0.1/harbour/search"}}},
    {"rss092.xml",
     2,
     2,
     {{"/lastBuildDate", "Mon, 21 Dec 2026 23:00:00 GMT"},
      {"/cloud@registerProcedure", "notify"},
      {"image/link", "http://127.0.0.1/radio/"},
      {"item[1]/title", ""},
      {"item[1]/source", "Radio Source"},
      {"item[1]/source@url", "http://127.0.0.1/radio/src.xml"},
      {"item[1]/enclosure@length", "12216320"},
      {"item[1]/category@domain", "http://127.0.0.1/genres"},
      {"item[2]/title", "News"}}},
    {"rss20.xml",
     3,
     2,
     {{"/generator", "Hand-written"},
      {"/ttl", "30"},
      {"/category", "tools"},
      {"/category@domain", "http://127.0.0.1/topics"},
      {"/dc:publisher", "Workshop <North>"},
      {"item[1]/description", "<p>The belt was <b>replaced</b> & aligned.</p>"},
      {"item[1]/guid", "log-1001"},
      {"item[1]/guid@isPermaLink", "false"},
      {"item[1]/category", "lathe"},
      {"item[1]/category@domain", "http://127.0.0.1/machines"},
      {"item[1]/dc:creator", "Mira"},
      {"item[1]/content:encoded", "<p>Belt <i>and</i> pulley.</p>"},
      {"item[1]/enclosure", ""},
      {"item[2]/title", "Inventory A\xE9"},
      {"item[2]/dc:creator", "Jonas"}}},
    {"rdf.xml",
     0,
     2,
     {{"/title", "Garden Diary"},
      {"/description", "Seeds, soil and weather"},
      {"/textinput@rdf:resource", "http://127.0.0.1/garden/search"},
      {"/items", ""},
      {"image/url", "http://127.0.0.1/garden/g.png"},
      {"item[1]/title", "Tomatoes sown"},
      {"item[1]/dc:date", "2026-03-01"},
      {"item[2]/description", "Covered the beds."},
      {"textInput/name", "s"}}},
    {"other-root.xml",
     3,
     2,
     {{"/title", "Club Bulletin"},
      {"item[1]/title", "Annual meeting"},
      {"item[2]/description", "We won."}}},
};

TEST_F(FeedReaderTest, EveryLayoutFillsTheModel) {
    for (const auto& c : kLayouts) {
        SCOPED_TRACE(c.file);
        const std::string doc = Fixture(c.file);
        // Catches a missing fixture here, where the cause is plain; an empty text would otherwise
        // fail below with the code for a document that has no tree.
        ASSERT_FALSE(doc.empty());
        ASSERT_EQ(Read(doc), 0) << errorText;
        EXPECT_EQ(model.Version(), c.version);
        EXPECT_EQ(model.ItemCount(), c.items);
        // The input is kept byte for byte, and filling the model from it doesn't count as a
        // change.
        EXPECT_EQ(model.DocumentText(), doc);
        EXPECT_FALSE(model.Changed());
        for (const auto& [path, value] : c.values) EXPECT_EQ(Path(path), value) << path;
    }
}

TEST_F(FeedReaderTest, RoundTripGivesTheSameModel) {
    for (const auto& c : kLayouts) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(Read(Fixture(c.file)), 0) << errorText;
        // Without this the next call would hand back the stored input, and the writer would not be
        // tested at all.
        model.SetChanged(true);
        // Starts at a value other than 0, so that the check for 0 proves the call has set it.
        int32_t code = -7;
        const std::string written = model.ReadFeedDocument(code);
        ASSERT_EQ(code, 0);
        // Must stand between the write and the next read: the writer may have filled in the
        // generator by now, and Read(written) replaces the model.
        const std::string before = DumpAsWritten(model);
        ASSERT_EQ(Read(written), 0) << errorText << "\n" << written;
        EXPECT_EQ(Dump(model), before) << written;
        // And the text it produces again is the same, byte for byte.
        model.SetChanged(true);
        // Produced from the model that was read back, so a value that changes a little with each
        // pass, such as one escaped twice, would show here.
        EXPECT_EQ(model.ReadFeedDocument(code), written);
    }
}

TEST_F(FeedReaderTest, RdfLayoutKeepsTheChannelReferencesAsExtraElements) {
    ASSERT_EQ(Read(Fixture("rdf.xml")), 0);
    const FeedSection& ch = model.Channel();
    ASSERT_EQ(ch.ExtraCount(), 2u);
    EXPECT_EQ(ch.Extra(0).Name(), "items");
    EXPECT_EQ(ch.Extra(1).Name(), "textinput");
    // The image reference inside the channel was replaced by the full image beside it.
    EXPECT_EQ(Path("image/title"), "Garden Diary");
    EXPECT_EQ(model.DefaultNamespace(), "http://purl.org/rss/1.0/");
    // The default namespace is held apart and not counted. The two lists start at 0, whereas
    // NamespacePrefix and NamespaceURI keep number 0 for the default and start the prefixed ones
    // at 1.
    ASSERT_EQ(model.NamespaceCount(), 2u);
    EXPECT_EQ(model.Prefixes().Get(0), "rdf");
    EXPECT_EQ(model.Prefixes().Get(1), "dc");
}

// The declaration of media on the item is not added to the root's list, yet the element still
// keeps its prefixed name and can be reached by it.
TEST_F(FeedReaderTest, RootNamespacesInDeclarationOrderAndNoInnerOnes) {
    ASSERT_EQ(Read("<rss xmlns=\"urn:d\" xmlns:dc=\"urn:dc\" xmlns:content=\"urn:c\"><channel>"
                   "<item xmlns:media=\"urn:m\"><media:x>1</media:x></item></channel></rss>"),
              0);
    int32_t code = 0;
    EXPECT_EQ(model.NamespaceURI(0, code), "urn:d");
    // Here 2 stands for dc and content, while NamespaceURI answers for the numbers 0, 1 and 2. A
    // loop over the prefixed ones therefore runs from 1 up to and including the count.
    EXPECT_EQ(model.GetInteger(P::NamespaceCount), 2);
    EXPECT_EQ(model.NamespacePrefix(1, code), "dc");
    EXPECT_EQ(model.NamespaceURI(1, code), "urn:dc");
    EXPECT_EQ(model.NamespacePrefix(2, code), "content");
    EXPECT_EQ(model.NamespaceURI(2, code), "urn:c");
    EXPECT_EQ(Path("item[1]/media:x"), "1");
    EXPECT_FALSE(model.Changed());
}

TEST_F(FeedReaderTest, VersionAttribute) {
    // A missing or empty attribute gives 0, "0.91" gives 1, "0.92" gives 2, and other texts give
    // 3. The leading space in the last case makes it such another text, because the value is
    // compared without trimming.
    const std::pair<const char*, int32_t> cases[] = {
        {"<rss version=\"2.0\"><channel/></rss>", 3},
        {"<rss><channel/></rss>", 0},
        {"<rss version=\"\"><channel/></rss>", 0},
        {"<rss version=\"0.93\"><channel/></rss>", 3},
        {"<rss version=\"0.91\"><channel/></rss>", 1},
        {"<rss version=\"0.92\"/>", 2},
        {"<rss VERSION=\"0.91\"><channel/></rss>", 1},   // the name in any case
        {"<rss version=\" 0.91\"><channel/></rss>", 3},  // the value exactly
    };
    for (const auto& [doc, version] : cases) {
        SCOPED_TRACE(doc);
        // Leaves a version behind on purpose: a document without the attribute must bring it back
        // to 0, not keep the 2.
        ASSERT_EQ(model.SetVersion(2), 0);
        ASSERT_EQ(Read(doc), 0) << errorText;
        EXPECT_EQ(model.Version(), version);
    }
}

TEST_F(FeedReaderTest, RepeatedElementsAndBlocks) {
    ASSERT_EQ(Read("<rss><channel>"
                   "<image><url>first</url><title>t1</title></image>"
                   "<item><category domain=\"a\" x=\"1\">one</category>"
                   "<category domain=\"b\">two</category></item>"
                   "<image><url>second</url></image>"
                   "<TEXTINPUT><name>kept as extra</name></TEXTINPUT>"
                   "</channel><TextInput><name>n</name></TextInput></rss>"),
              0);
    // A block read again is cleared first: the last one wins whole.
    EXPECT_EQ(Path("image/url"), "second");
    // The second image has no title. Had the two blocks been merged, "t1" from the first would
    // still be here.
    EXPECT_EQ(Path("image/title"), "");
    // An element read again takes the later text; attributes merge by name.
    EXPECT_EQ(Path("item[1]/category"), "two");
    // The second category gives domain again and replaces "a" with "b"; it doesn't mention x, so
    // the 1 from the first category stays.
    EXPECT_EQ(Path("item[1]/category@domain"), "b");
    EXPECT_EQ(Path("item[1]/category@x"), "1");
    // Only the exact name is a text input inside the channel; beside it any case is.
    EXPECT_EQ(model.Channel().ExtraCount(), 1u);
    // This shows that the refused name isn't lost: the whole block becomes one ordinary extra
    // element of the channel.
    EXPECT_EQ(model.Channel().Extra(0).Name(), "TEXTINPUT");
    EXPECT_EQ(Path("textInput/name"), "n");
}

// An extra element named again in the same item, its prefix declared once or twice, in a
// default namespace or none, is one element that takes the later text; in a block of many children
// too.
TEST_F(FeedReaderTest, ExtraElementsNamedAgainAreOne) {
    std::string many;
    // Gives 60 elements under 40 names: e0 to e19 occur twice, with i and then i + 40, and e20 to
    // e39 once.
    for (int i = 0; i < 60; ++i)
        many += "<e" + std::to_string(i % 40) + ">" + std::to_string(i) + "</e" +
                std::to_string(i % 40) + ">";
    ASSERT_EQ(Read("<rss xmlns:dc=\"urn:dc\"><channel><item>"
                   "<dc:x>1</dc:x><y>2</y><dc:x a=\"b\">3</dc:x>"
                   "<dc:x xmlns:dc=\"urn:other\">4</dc:x><z xmlns=\"urn:z\">5</z><z>6</z>"
                   "</item><item>" +
                   many + "</item></channel></rss>"),
              0)
        << errorText;
    const FeedSection& item = model.Item(1);
    // Seven children would be six here and three remain: dc:x, y and z. Names are matched as
    // written, so dc:x stays one element even where its prefix is bound to another URI.
    ASSERT_EQ(item.ExtraCount(), 3u);
    EXPECT_EQ(item.Extra(0).Name(), "dc:x");
    EXPECT_EQ(item.Extra(0).Value(), "4");
    // The attribute comes from the second dc:x. The third one has no attribute a, and taking its
    // text must not drop the one already held.
    EXPECT_EQ(item.Extra(0).Attribute("a"), "b");
    EXPECT_EQ(item.Extra(1).Name(), "y");
    EXPECT_EQ(item.Extra(2).Name(), "z");
    EXPECT_EQ(item.Extra(2).Value(), "6");
    const FeedSection& second = model.Item(2);
    // A repeated name keeps its first position and takes the later text: e0 goes from 0 to 40 and
    // e19 from 19 to 59, while e39 occurs once and keeps 39.
    ASSERT_EQ(second.ExtraCount(), 40u);
    EXPECT_EQ(second.Extra(0).Value(), "40");
    EXPECT_EQ(second.Extra(19).Value(), "59");
    EXPECT_EQ(second.Extra(39).Value(), "39");
}

TEST_F(FeedReaderTest, EnclosureKeepsItsAttributesInOrder) {
    ASSERT_EQ(Read("<rss><channel><item><enclosure url=\"http://e/\" length=\"5\" "
                   "type=\"audio/mpeg\"/></item></channel></rss>"),
              0);
    // An element with no text still counts as read, and its attributes are checked by position
    // because the order is part of what is promised.
    const FeedElement& e = model.Item(1).Predefined(item_slot::Enclosure);
    EXPECT_EQ(e.Value(), "");
    ASSERT_EQ(e.AttributeCount(), 3u);
    EXPECT_EQ(e.AttributeNames().Get(0), "url");
    EXPECT_EQ(e.AttributeNames().Get(1), "length");
    EXPECT_EQ(e.AttributeNames().Get(2), "type");
    EXPECT_EQ(e.AttributeValues().Get(2), "audio/mpeg");
}

// Attributes read where the document's records hold them behave as copied ones: an element
// read again takes more, a change leaves the other items alone, and a code page converts them.
TEST_F(FeedReaderTest, AttributesReadInPlaceChangeLikeAnyOther) {
    ASSERT_EQ(Read("<rss><channel>"
                   "<item><category domain=\"d1\">a</category><category x=\"2\">b</category>"
                   "</item><item><category domain=\"d1\">c</category></item>"
                   "</channel></rss>"),
              0);
    // Both categories of the first item end up in this one slot: "b" replaces "a", domain stays
    // from the first and x is added by the second.
    const FeedElement& first = model.Item(1).Predefined(item_slot::Category);
    EXPECT_EQ(first.Value(), "b");
    ASSERT_EQ(first.AttributeCount(), 2u);
    EXPECT_EQ(first.Attribute("domain"), "d1");
    EXPECT_EQ(first.Attribute("x"), "2");
    FeedElement* second = model.Item(2).MutablePredefined(item_slot::Category, 0);
    ASSERT_NE(second, nullptr);
    // Both items were read with the same name and value, "d1". The change must give the second
    // item a value of its own and not write through to storage that the first one uses.
    ASSERT_EQ(second->SetAttribute("domain", "changed"), 0);
    EXPECT_EQ(second->Attribute("domain"), "changed");
    // Looked at after the change to the other item, which is the point where shared storage would
    // show.
    EXPECT_EQ(first.Attribute("domain"), "d1");
    // Written and read again, as the document was.
    model.SetChanged(true);
    int32_t code = -7;
    const std::string written = model.ReadFeedDocument(code);
    ASSERT_EQ(code, 0);
    ASSERT_EQ(Read(written), 0) << errorText << "\n" << written;
    EXPECT_EQ(model.Item(2).Predefined(item_slot::Category).Attribute("domain"), "changed");
}

// A name given twice on one element keeps one attribute, with the later value, where the first
// stood; a prefixed name is kept as written.
TEST_F(FeedReaderTest, AttributeNamesStayDistinct) {
    // XML itself forbids the same attribute twice on an element, but the reader accepts it. Here
    // a, m:a, b, a becomes three attributes: a with 4 in first place, m:a with 2, then b with 3.
    ASSERT_EQ(Read("<rss xmlns:m=\"urn:m\"><channel><item>"
                   "<guid a=\"1\" m:a=\"2\" b=\"3\" a=\"4\">g</guid>"
                   "<m:x m:a=\"5\" a=\"6\"/></item></channel></rss>"),
              0);
    const FeedElement& guid = model.Item(1).Predefined(item_slot::Guid);
    ASSERT_EQ(guid.AttributeCount(), 3u);
    EXPECT_EQ(guid.AttributeNames().Get(0), "a");
    EXPECT_EQ(guid.AttributeValues().Get(0), "4");
    EXPECT_EQ(guid.AttributeNames().Get(1), "m:a");
    EXPECT_EQ(guid.AttributeValues().Get(1), "2");
    EXPECT_EQ(guid.AttributeNames().Get(2), "b");
    ASSERT_EQ(model.Item(1).ExtraCount(), 1u);
    // The prefix on the element makes no difference to its attributes: on m:x too, m:a and a
    // remain two names.
    const FeedElement& extra = model.Item(1).Extra(0);
    EXPECT_EQ(extra.Name(), "m:x");
    ASSERT_EQ(extra.AttributeCount(), 2u);
    EXPECT_EQ(extra.Attribute("m:a"), "5");
    EXPECT_EQ(extra.Attribute("a"), "6");
}

// Without prefixes, whether two attributes share a name is told from the whole name: one name
// that begins another is a different name, one given twice is the same.
TEST_F(FeedReaderTest, UnprefixedAttributeNamesAreComparedWhole) {
    // The kept pairs are in the order the element must list them, so both the merging and the
    // position are checked.
    struct Case {
        const char* attributes;
        std::vector<std::pair<std::string, std::string>> kept;
    };
    // In the first row a third attribute, a, must find the first one and not ab: a becomes 3 in
    // its old place and ab stays 2. The second row has the longer name first. In the last row the
    // later value is empty and still replaces the 1.
    const Case cases[] = {
        {"a=\"1\" ab=\"2\" a=\"3\"", {{"a", "3"}, {"ab", "2"}}},
        {"ab=\"1\" a=\"2\"", {{"ab", "1"}, {"a", "2"}}},
        {"width=\"1\" height=\"2\" width=\"3\"", {{"width", "3"}, {"height", "2"}}},
        {"x=\"1\" x=\"\"", {{"x", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        ASSERT_EQ(Read(std::string("<rss><channel><item><guid ") + c.attributes +
                       ">g</guid></item></channel></rss>"),
                  0);
        const FeedElement& guid = model.Item(1).Predefined(item_slot::Guid);
        ASSERT_EQ(guid.AttributeCount(), c.kept.size());
        for (uint32_t k = 0; k < c.kept.size(); ++k) {
            EXPECT_EQ(guid.AttributeNames().Get(k), c.kept[k].first);
            EXPECT_EQ(guid.AttributeValues().Get(k), c.kept[k].second);
        }
    }
}

TEST_F(FeedReaderTest, ReadReplacesTheWholeModelAndItsSettings) {
    ASSERT_EQ(Read(Fixture("rss20.xml")), 0);
    // This setting and the docs text are made by hand, not by a document, so the checks below show
    // that a read also clears what no earlier document put there.
    model.SetAllowNonRSS(false);
    // The second argument is 0 for a channel property; for an item property it is the item's
    // number, counted from 1.
    ASSERT_EQ(model.SetText(P::ChannelDocs, 0, "docs"), 0);
    ASSERT_EQ(Read("<rss><channel><title>only</title></channel></rss>"), 0);
    EXPECT_TRUE(model.AllowNonRSS());
    EXPECT_EQ(Path("/docs"), "");
    EXPECT_EQ(model.ItemCount(), 0u);
    EXPECT_EQ(model.NamespaceCount(), 0u);
    EXPECT_EQ(model.DefaultNamespace(), "");
}

TEST_F(FeedReaderTest, DocumentTextIsTheInputUntilTheModelChanges) {
    const std::string doc =
        "<rss version=\"2.0\"><channel><title>T</title><link>L</link>"
        "<description>D</description><item><title>I</title></item>"
        "</channel></rss>";
    // The length 9 is given because the literal starts with a zero byte: built from a plain
    // pointer, the string would be empty. It counts that byte and the eight letters after it.
    ASSERT_EQ(Read(doc + std::string("\0trailing", 9)), 0);
    int32_t code = -7;
    EXPECT_EQ(model.ReadFeedDocument(code), doc);  // up to the first zero byte
    EXPECT_EQ(code, 0);
    ASSERT_EQ(model.SetText(P::ChannelTitle, 0, "T2"), 0);
    // A channel text set on its own doesn't cause a new document to be produced, so the old text
    // comes back although the title is now T2. The item text set next does cause it, and the
    // document produced then contains both changes.
    EXPECT_EQ(model.ReadFeedDocument(code), doc);
    ASSERT_EQ(model.SetText(P::ItemTitle, 1, "I2"), 0);
    const std::string produced = model.ReadFeedDocument(code);
    EXPECT_EQ(code, 0);
    EXPECT_NE(produced.find("<title>T2</title>"), std::string::npos);
    EXPECT_NE(produced.find("<title>I2</title>"), std::string::npos);
}

TEST_F(FeedReaderTest, TheGivenResetRunsFirst) {
    int calls = 0;
    // A caller's reset has to do the whole job, clearing the model and preparing the parser, and
    // return 0 for the read to go on.
    const FeedReset reset = [&] {
        ++calls;
        model.Reset();
        xml.Prepare();
        return 0;
    };
    ASSERT_EQ(ReadFeedText(model, xml, "<rss/>", reset), 0);
    EXPECT_EQ(calls, 1);
    // A code other than 0 from the reset becomes the result of the read, unchanged.
    const FeedReset failing = [] { return 301; };
    EXPECT_EQ(ReadFeedText(model, xml, "<rss/>", failing), 301);
}

// A document that must be refused, with the code and the exact message expected. The document is a
// std::string because some are built at run time.
struct BadInput {
    const char* name;
    std::string doc;
    int32_t code;
    const char* text;
};

// The outermost element counts as a level: Nested(2) is an e inside an e, two levels.
std::string Nested(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<e>";
    for (int i = 0; i < depth; ++i) s += "</e>";
    return s;
}

// The names are numbered a0, a1 and so on because repeated names would be merged into one
// attribute, and the limit would not be reached.
std::string WithAttributes(int n) {
    std::string s = "<rss><channel><title";
    for (int i = 0; i < n; ++i) s += " a" + std::to_string(i) + "=\"v\"";
    return s + ">t</title></channel></rss>";
}

TEST_F(FeedReaderTest, BadInputGivesACodeAndText) {
    // Hides the engine's constant of the same name within this test: here it is the message, while
    // HugeTextsArriveWhole uses the constant as the code.
    const char* kOutOfMemory = "Out of memory.";
    // The first two parse but hold no element to read from, which gives 210. The others fail while
    // parsing. The last two go one past a limit of 128, for nesting and for attributes on one
    // element, and are reported as out of memory.
    const BadInput cases[] = {
        {"empty", "", 210, "DOM tree unavailable (set BuildDOM to true and reparse)."},
        {"no element", "<?xml version=\"1.0\"?>\n<!-- none -->\n", 210,
         "DOM tree unavailable (set BuildDOM to true and reparse)."},
        {"mismatched end tag", "<rss><channel></rss>", 201, "Unbalanced element tag."},
        {"bad markup", "<rss><channel><title b=>x</title></channel></rss>", 204,
         "Invalid XML markup."},
        {"unknown element prefix", "<rss><channel><dc:creator>x</dc:creator></channel></rss>", 202,
         "Unknown element prefix (can't find namespace)."},
        {"unknown attribute prefix", "<rss><channel><title q:a=\"1\">x</title></channel></rss>",
         203, "Unknown attribute prefix (can't find namespace)."},
        {"cut inside an element", "<rss version=\"2.0\"><channel><title>x</title><item>", 206,
         "Document contains unbalanced elements."},
        {"cut inside the last end tag", "<rss><channel><title>x</title></channel></rs", 206,
         "Document contains unbalanced elements."},
        {"cut inside a start tag", "<rss><channel><item><title", 206,
         "Document contains unbalanced elements."},
        {"129 levels", Nested(129), 200, kOutOfMemory},
        {"129 attributes", WithAttributes(129), 200, kOutOfMemory},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that the message left by the case before can't pass for this one's.
        errorText.clear();
        EXPECT_EQ(Read(c.doc), c.code);
        EXPECT_EQ(errorText, c.text);
        // Some of the documents break off after an item has begun; what was read up to there must
        // not remain in the model.
        EXPECT_EQ(model.ItemCount(), 0u);
        // A document that parsed is kept even when it has nothing to select.
        EXPECT_EQ(model.DocumentText(), c.code == 210 ? c.doc : "");
    }
    // The limits themselves are fine.
    ASSERT_EQ(Read(Nested(128)), 0) << errorText;
    ASSERT_EQ(Read(WithAttributes(128)), 0) << errorText;
    // Checks that the 128 attributes were kept and not merely accepted.
    EXPECT_EQ(model.Channel().Predefined(channel_slot::Title).AttributeCount(), 128u);
}

// Every document cut short inside its root element is refused; cut after it, it reads whole.
TEST_F(FeedReaderTest, EveryTruncationInsideTheRootFails) {
    for (const auto& c : kLayouts) {
        SCOPED_TRACE(c.file);
        const std::string doc = Fixture(c.file);
        // One past the last '>', which is the end of the root as long as a fixture has no comment
        // or instruction after it. A cut of exactly rootEnd is the shortest one that holds the
        // whole root.
        const size_t rootEnd = doc.find_last_of('>') + 1;
        // Starts with the empty text. Bytes after the root, such as a final newline, are what the
        // second branch runs on.
        for (size_t cut = 0; cut < doc.size(); ++cut) {
            errorText.clear();
            const int32_t rc = Read(doc.substr(0, cut));
            if (cut < rootEnd) {
                ASSERT_NE(rc, 0) << "cut at " << cut;
                EXPECT_FALSE(errorText.empty()) << "cut at " << cut;
            } else {
                ASSERT_EQ(rc, 0) << "cut at " << cut;
                EXPECT_EQ(model.ItemCount(), c.items);
            }
        }
    }
}

// Damaged bytes anywhere give a result with a code and a text, or a model; never a crash.
TEST_F(FeedReaderTest, DamagedDocumentsNeverCrash) {
    // The start value is fixed, so the damage is the same on each run and a failure can be
    // repeated. The multiplication wraps around at 32 bits, which is well defined for unsigned
    // numbers.
    uint32_t state = 12345;
    auto next = [&] {
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short cycles, and the callers take a
        // remainder by small numbers, so the lowest eight are dropped.
        return state >> 8;
    };
    // Characters that matter to markup, one plain letter, and a zero byte, which ends the document
    // early. The elements are single bytes with no terminator, so sizeof is their number.
    const char replacements[] = {'<', '>', '/', '&', '"', '\'', '=', ':', ' ', 'x', '\0', '!'};
    for (const auto& c : kLayouts) {
        SCOPED_TRACE(c.file);
        const std::string doc = Fixture(c.file);
        for (int round = 0; round < 300; ++round) {
            std::string damaged = doc;
            // Replaces one to four bytes; the number is drawn once, before the loop. The same
            // position may be hit twice.
            for (int k = 0, n = 1 + static_cast<int>(next() % 4); k < n; ++k)
                damaged[next() % damaged.size()] = replacements[next() % sizeof replacements];
            errorText.clear();
            const int32_t rc = Read(damaged);
            // Both outcomes are right, because damage to plain text can leave a document that
            // still reads. What is checked is that a refusal has a message and a success leaves an
            // unchanged model.
            if (rc != 0) {
                EXPECT_FALSE(errorText.empty()) << rc;
            } else {
                EXPECT_FALSE(model.Changed());
            }
        }
    }
}

TEST_F(FeedReaderTest, HugeTextsArriveWhole) {
    // 20 MiB is 20,971,520 bytes, more than the 16,777,215 that a 3-byte length can express, so
    // the text of an element must not be bound by the limit on attributes further down.
    std::string big(20 * 1024 * 1024, 'x');
    // Different ends make a text that is shifted by a single byte compare unequal, which a run of
    // one letter would hide.
    big[0] = 'A';
    big.back() = 'Z';
    ASSERT_EQ(
        Read("<rss><channel><item><description>" + big + "</description></item></channel></rss>"),
        0);
    EXPECT_EQ(model.Item(1).Predefined(item_slot::Description).Value(), big);

    // An attribute is kept in a packed list, whose entries have a 3-byte length.
    const std::string tooLong(PackedStringList::kMaxEntry + 1, 'v');
    errorText.clear();
    // One byte over the limit refuses the whole document; the value is not shortened.
    EXPECT_EQ(Read("<rss><channel><item><guid a=\"" + tooLong +
                   "\">g</guid></item>"
                   "</channel></rss>"),
              kOutOfMemory);
    EXPECT_EQ(errorText, "Out of memory.");
}

TEST_F(FeedReaderTest, ManyItemsInOrder) {
    std::string doc = "<rss><channel>";
    // The extra element changes its name from item to item, x0 to x6 in turn, so neighbours don't
    // have the same children.
    for (int i = 1; i <= 5000; ++i)
        doc += "<item><title>" + std::to_string(i) + "</title><x" + std::to_string(i % 7) +
               ">e</x" + std::to_string(i % 7) + "></item>";
    doc += "</channel></rss>";
    ASSERT_EQ(Read(doc), 0);
    ASSERT_EQ(model.ItemCount(), 5000u);
    for (size_t i : {size_t{1}, size_t{2}, size_t{2500}, size_t{5000}})
        EXPECT_EQ(model.Item(i).Predefined(item_slot::Title).Value(), std::to_string(i));
}

TEST_F(FeedReaderTest, ReadingAgainReusesNothingButMemory) {
    // Item storage of one read is lent to the next: items larger, smaller and more numerous
    // than the last ones must all come out whole.
    auto feed = [](int items, size_t textSize, char fill) {
        // The number in x:y counts from 0, so it is one less than the item's number in a path. The
        // prefix is declared on the element itself and needs nothing from the root.
        std::string doc = "<rss><channel>";
        for (int i = 0; i < items; ++i)
            doc += "<item><title>" + std::string(textSize, fill) + "</title><enclosure a=\"" +
                   std::string(textSize, fill) + "\"/><x:y xmlns:x=\"urn:x\">" + std::to_string(i) +
                   "</x:y></item>";
        return doc + "</channel></rss>";
    };
    // The order matters, as each read follows on from the one before: from 3 items to 5 larger
    // ones, to 2 larger still, to 6 tiny ones, to none at all, and then to 4 after the empty read.
    const struct {
        int items;
        size_t size;
        char fill;
    } reads[] = {{3, 5, 'a'}, {5, 90, 'b'}, {2, 300, 'c'}, {6, 1, 'd'}, {0, 0, 'e'}, {4, 20, 'f'}};
    for (const auto& r : reads) {
        SCOPED_TRACE(r.fill);
        ASSERT_EQ(Read(feed(r.items, r.size, r.fill)), 0) << errorText;
        ASSERT_EQ(model.ItemCount(), static_cast<size_t>(r.items));
        for (int i = 1; i <= r.items; ++i) {
            const std::string item = "item[" + std::to_string(i) + "]";
            EXPECT_EQ(Path(item + "/title"), std::string(r.size, r.fill));
            EXPECT_EQ(Path(item + "/enclosure@a"), std::string(r.size, r.fill));
            EXPECT_EQ(Path(item + "/x:y"), std::to_string(i - 1));
        }
        // Items added afterwards by hand have storage of their own.
        ASSERT_EQ(model.AddItem("new", std::string(150, 'n'), "l"), 0);
        // The added item becomes item 1 and moves the ones read up by one, which is why those are
        // checked before it is added.
        EXPECT_EQ(Path("item[1]/description"), std::string(150, 'n'));
    }
    // A read that fails after the reset lends nothing to the one after it.
    ASSERT_NE(Read(feed(3, 300, 'g').substr(0, 200)), 0);
    ASSERT_EQ(Read(feed(2, 300, 'h')), 0) << errorText;
    ASSERT_EQ(model.ItemCount(), 2u);
    EXPECT_EQ(Path("item[2]/title"), std::string(300, 'h'));
    EXPECT_EQ(Path("item[2]/x:y"), "1");
}

TEST_F(FeedReaderTest, ValuesReadAreTheModelsOwn) {
    // The texts read are kept where the parse put them: they must outlive the parser, take a
    // shorter or longer value in their place, and stay untouched by the next parse.
    const std::string doc =
        "<rss><channel><title>Channel one</title><item><title>First title</title>"
        "<description>" +
        std::string(300, 'd') +
        "</description><category>a</category><category>second category</category>"
        "<dc:x xmlns:dc=\"urn:dc\">extra</dc:x></item><item><title>Second</title></item>"
        "</channel></rss>";
    {
        // The parser is destroyed at the end of this block, before the checks, so a value that
        // still relied on it would be read from freed memory.
        XmlDocument parser{1252};
        ASSERT_EQ(ReadFeedText(model, parser, std::string(doc)), 0) << errorText;
    }
    EXPECT_EQ(Path("/title"), "Channel one");
    EXPECT_EQ(Path("item[1]/description"), std::string(300, 'd'));
    EXPECT_EQ(Path("item[1]/category"), "second category");
    EXPECT_EQ(Path("item[1]/dc:x"), "extra");
    // The order matters: the second change to the title starts from "Short", not from the text
    // read. The description becomes one byte shorter than its 300, dc:x becomes empty, and the
    // channel title grows from 11 bytes to 50.
    const struct {
        const char* path;
        std::string value;
    } changes[] = {
        {"item[1]/title", "Short"},                // in the place of the text read
        {"item[1]/title", std::string(200, 'L')},  // no longer fits there
        {"item[1]/description", std::string(299, 'e')},
        {"item[1]/dc:x", ""},
        {"/title", std::string(50, 'c')},
    };
    for (const auto& c : changes) {
        ASSERT_EQ(model.SetProperty(c.path, c.value), 0) << c.path << ": " << errorText;
        EXPECT_EQ(Path(c.path), c.value) << c.path;
    }
    EXPECT_EQ(Path("item[2]/title"), "Second");  // its neighbour in the text untouched
    // The engine's parser may parse something else in between; the model is unaffected.
    xml.Prepare();
    ASSERT_EQ(xml.Parse(std::string_view("<a><b>overwrite</b></a>")), 0);
    // This value was not among the changes, so it is still the text that was read from the
    // document.
    EXPECT_EQ(Path("item[1]/category"), "second category");
    ASSERT_EQ(Read("<rss><channel><item><title>Next</title></item></channel></rss>"), 0);
    EXPECT_EQ(model.ItemCount(), 1u);
    EXPECT_EQ(Path("item[1]/title"), "Next");
    // The item before had a description of 299 bytes; nothing of it may show in the new item 1.
    EXPECT_EQ(Path("item[1]/description"), "");
}

// ---- local files ---------------------------------------------------------------------------

class FeedFileTest : public FeedReaderTest {
  protected:
    void SetUp() override {
        // The test's name in the path keeps apart tests that use the same file names, such as
        // out.xml.
        dir = std::filesystem::temp_directory_path() /
              ("quorv-feed-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    // GoogleTest calls this after a failed assertion too, so the files don't stay behind.
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string File(const char* name) { return (dir / name).string(); }

    std::filesystem::path dir;
};

TEST_F(FeedFileTest, ReadsAFileWhole) {
    // Several read chunks long and not a whole number of them; and with records enough to
    // outgrow what the document's size led the tree to expect, past the large-page block.
    for (const size_t items : {300u, 500000u}) {
        SCOPED_TRACE(items);
        std::string doc = "<rss version=\"0.92\"><channel>";
        for (size_t i = 0; i < items; ++i)
            doc += "<item><title>n" + std::to_string(i) + "</title></item>";
        doc += "</channel></rss>";
        // These two guard the test's own premise. With 300 items the document has 9,535 bytes,
        // four chunks of 2048 and a rest of 1,343; a change to the markup above could silently
        // make it a whole number of chunks.
        ASSERT_GT(doc.size(), 3 * 2048u);
        ASSERT_NE(doc.size() % 2048, 0u);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the file is read.
        std::ofstream(File("feed.xml"), std::ios::binary) << doc;
        ASSERT_EQ(ReadFeedFile(model, xml, File("feed.xml")), 0) << errorText;
        EXPECT_EQ(model.DocumentText(), doc);
        EXPECT_EQ(model.ItemCount(), items);
        EXPECT_EQ(model.Version(), 2);
        // Titles are numbered from 0 and items from 1, so item 300 is "n299". The last item is the
        // one that a lost final chunk would take away.
        EXPECT_EQ(Path("item[" + std::to_string(items) + "]/title"),
                  "n" + std::to_string(items - 1));
    }
    // The model still holds the larger document here. This makes sure it is big enough for the
    // large-page case to be reached at all.
    EXPECT_GT(model.DocumentText().size(), platform::kLargePageBlock / 2);
}

TEST_F(FeedFileTest, MissingAndEmptyFiles) {
    // Opening for writing fails with the same code, 302, so the message is what tells the two
    // apart.
    EXPECT_EQ(ReadFeedFile(model, xml, File("absent.xml")), 302);
    EXPECT_EQ(errorText, "Can't open file for reading.");
    std::ofstream(File("empty.xml")).close();
    // The file opens and reads without trouble; the refusal comes from its having no element, just
    // as for an empty text.
    EXPECT_EQ(ReadFeedFile(model, xml, File("empty.xml")), 210);
    EXPECT_EQ(errorText, "DOM tree unavailable (set BuildDOM to true and reparse).");
    EXPECT_EQ(model.DocumentText(), "");
}

TEST_F(FeedFileTest, WritesTheCurrentDocument) {
    ASSERT_EQ(ReadFeedFile(model, xml, std::string(QUORV_FIXTURES_DIR) + "/feed/rss092.xml"), 0);
    // An item's text marks the model as changed, so the file gets a newly produced document and
    // not a copy of the input.
    ASSERT_EQ(model.SetText(P::ItemTitle, 2, "Late news"), 0);
    ASSERT_EQ(WriteFeedFile(model, File("out.xml")), 0) << errorText;
    // Writing settles the change, and the text written becomes the model's document text, as the
    // comparison below shows.
    EXPECT_FALSE(model.Changed());
    std::ifstream in(File("out.xml"), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), model.DocumentText());
    EXPECT_NE(s.str().find("<title>Late news</title>"), std::string::npos);

    // The written file reads back into the same model.
    const std::string before = DumpAsWritten(model);
    ASSERT_EQ(ReadFeedFile(model, xml, File("out.xml")), 0);
    EXPECT_EQ(Dump(model), before);
}

TEST_F(FeedFileTest, WriteFailures) {
    ASSERT_EQ(Read(Fixture("rss20.xml")), 0);
    // The writer doesn't create missing folders.
    EXPECT_EQ(WriteFeedFile(model, File("no-such-folder/out.xml")), 302);
    EXPECT_EQ(errorText, "Can't open file for writing.");
    // A production that fails is reported and nothing is written.
    ASSERT_EQ(model.SetText(P::ChannelTitle, 0, ""), 0);
    // A channel text alone would leave the stored document in use, which still has its title.
    // Setting the version, though it is 3 already, has the document produced again, and that fails
    // on the empty title.
    ASSERT_EQ(model.SetVersion(3), 0);
    EXPECT_EQ(WriteFeedFile(model, File("out.xml")), kFeedRequiredMissing);
    // The document must be produced before the file is opened, or a failure would leave an empty
    // file or wipe an existing one.
    EXPECT_FALSE(std::filesystem::exists(File("out.xml")));
}

TEST_F(FeedFileTest, AWriteThatFailsIsReported) {
    // A device that refuses every write: the file opens, the write fails.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ASSERT_EQ(Read(Fixture("rss20.xml")), 0);
    // Code 128 stands for a failed write, apart from the 302 of a file that can't be opened.
    EXPECT_EQ(WriteFeedFile(model, "/dev/full"), 128);
    EXPECT_EQ(errorText, "Error writing to local file.");
}

}  // namespace
}  // namespace engine
