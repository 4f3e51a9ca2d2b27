/*
 * Checks the feed document that a FeedModel writes, byte for byte, and the models it refuses to
 * write. A test fills the fixture's model, forces production through Document or Produce, and
 * compares the returned text or the code and error text. Several tests then read the text into a
 * second model, so that writer and reader are held to the same rules. A refused production returns
 * a nonzero code and leaves the previous document text in place, which many tests confirm by
 * comparing with a copy taken before the change.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/feed/feed_model.h"
#include "engine/feed/feed_reader.h"
#include "engine/xml/XmlDocument.h"

namespace engine {
namespace {

using P = FeedProperty;

// The expected documents are assembled from these pieces and compared whole, so the CR LF line
// ends and the two-space steps of indentation are part of what is checked.
const std::string kHead = "<?xml version=\"1.0\"?>\r\n";
// Stands for a line the tests do not set themselves: the model supplies this generator when none
// was given, and its text has to agree with kDefaultGenerator.
const std::string kGenerator = "    <generator>Kavelnet Version 6.0 RSS Component</generator>\r\n";
const std::string kTail = "  </channel>\r\n</rss>\r\n";

// Holds two independent models, one that is written from and one that is read into, each with its
// own error string. A value found in `back` can therefore only have arrived through the document
// text.
class FeedWriterTest : public ::testing::Test {
  protected:
    // The smallest model every version accepts apart from 0.91's language and image.
    void Basic() {
        // A failing ASSERT_ returns from this helper only, not from the test that called it, so
        // the test goes on with a half-filled model and may report further failures.
        ASSERT_EQ(model.SetText(P::ChannelTitle, 0, "T"), 0);
        ASSERT_EQ(model.SetText(P::ChannelLink, 0, "L"), 0);
        ASSERT_EQ(model.SetText(P::ChannelDescription, 0, "D"), 0);
        ASSERT_EQ(model.AddItem("I", "", ""), 0);
    }
    // Marks the model as changed first, since ReadFeedDocument would otherwise hand out text it
    // already has. Code starts at -7, a value no test expects, so a call that never sets it shows
    // up as a failure. `out` receives the text even when production fails, which lets callers
    // check that the old text survived.
    int32_t Produce(std::string& out) {
        model.SetChanged(true);
        int32_t code = -7;
        out = model.ReadFeedDocument(code);
        return code;
    }
    // For models that must be writable. It uses EXPECT_ because ASSERT_ needs a function returning
    // void, so after a failure it still returns whatever text the model handed out.
    std::string Document() {
        std::string out;
        EXPECT_EQ(Produce(out), 0);
        return out;
    }

    // Reads `text` with the engine's reader into `back`, as the engine reads a file it wrote.
    void ReadBack(std::string text) {
        // The error string of `back` is streamed into the failure message, so a refused read says
        // why.
        ASSERT_EQ(ReadFeedText(back, xml, std::move(text)), 0) << backText;
    }

    // Declared before the model that is given its address: members are built in this order and
    // destroyed in reverse, so the string exists for the whole life of the model. The same holds
    // for backText and back.
    std::string errorText;
    FeedModel model{&errorText};
    std::string backText;
    FeedModel back{&backText};
    XmlDocument xml{1252};
};

const std::string kBasicChannel =
    "    <title>T</title>\r\n"
    "    <link>L</link>\r\n"
    "    <description>D</description>\r\n";
const std::string kBasicItem =
    "    <item>\r\n"
    "      <title>I</title>\r\n"
    "    </item>\r\n";

// No version is set here, so the expected "2.0" also fixes version 3 as the one a new model starts
// with.
TEST_F(FeedWriterTest, BasicDocumentAtVersion3) {
    Basic();
    EXPECT_EQ(Document(), kHead + "<rss version=\"2.0\">\r\n  <channel>\r\n" + kBasicChannel +
                              kGenerator + kBasicItem + kTail);
    // The default generator stays in the model; reading the text cleared the flag.
    EXPECT_EQ(model.Channel().Predefined(channel_slot::Generator).Value(), kDefaultGenerator);
    EXPECT_FALSE(model.Changed());
}

TEST_F(FeedWriterTest, BasicDocumentAtVersion0HasNoVersionAttribute) {
    Basic();
    ASSERT_EQ(model.SetVersion(0), 0);
    EXPECT_EQ(Document(),
              kHead + "<rss>\r\n  <channel>\r\n" + kBasicChannel + kGenerator + kBasicItem + kTail);
}

TEST_F(FeedWriterTest, FailedProductionKeepsThePreviousText) {
    Basic();
    const std::string v3 = Document();
    // Changing the version marks the model as changed by itself. That is why the next read
    // attempts a new document without SetChanged, and fails.
    ASSERT_EQ(model.SetVersion(1), 0);  // 0.91 needs a language and an image
    int32_t code = 0;
    EXPECT_EQ(model.ReadFeedDocument(code), v3);
    EXPECT_EQ(code, kFeedRequiredMissing);
    // A failed attempt clears the flag just as a successful one does. Without that, each later
    // read would repeat the attempt and report the same error again.
    EXPECT_FALSE(model.Changed());
    // Nothing changed since: the text is handed out as it is, without a new attempt.
    EXPECT_EQ(model.ReadFeedDocument(code), v3);
    EXPECT_EQ(code, 0);
}

TEST_F(FeedWriterTest, EmptyModelFailsAtVersion3AndGivesTheEmptyText) {
    int32_t code = 0;
    // Nothing was marked as changed, but the document text is empty, and that alone is enough to
    // start an attempt. There is no earlier text to fall back on, so the result is empty.
    EXPECT_EQ(model.ReadFeedDocument(code), "");
    EXPECT_EQ(code, kFeedRequiredMissing);
    EXPECT_FALSE(model.Changed());
}

TEST_F(FeedWriterTest, TextIsOnlyProducedWhenEmptyOrChanged) {
    model.SetDocumentText("<received/>");
    Basic();  // channel writes and AddItem leave the flag alone
    int32_t code = -7;
    EXPECT_EQ(model.ReadFeedDocument(code), "<received/>");
    EXPECT_EQ(code, 0);
    // Item 1 already has the title "I" from Basic. Writing the same value again still raises the
    // flag, so the next read replaces the received text.
    ASSERT_EQ(model.SetText(P::ItemTitle, 1, "I"), 0);
    EXPECT_NE(model.ReadFeedDocument(code), "<received/>");
}

// Which models each version refuses (234) and which it writes.
struct VersionCase {
    // One model and its expected result for four versions. The set-up is a plain function pointer,
    // which the lambdas in the table can convert to because they capture nothing. The index into
    // `code` is the version number itself, so the order of the four values matters.
    const char* name;
    void (*setUp)(FeedModel&);
    int32_t code[4];  // versions 0 ("undefined"), 1 ("0.91"), 2 ("0.92"), 3 ("2.0")
};

// Fills what version 1 demands of the channel, which is also enough for the others. The cases
// start from this and then take away or add one thing, so that a refusal can be traced to that one
// difference.
void FullChannel(FeedModel& m) {
    m.SetText(P::ChannelTitle, 0, "T");
    m.SetText(P::ChannelLink, 0, "L");
    m.SetText(P::ChannelDescription, 0, "D");
    m.SetText(P::ChannelLanguage, 0, "en");
    m.SetText(P::ImageURL, 0, "u");
    m.SetText(P::ImageTitle, 0, "t");
    m.SetText(P::ImageLink, 0, "l");
}

// Version 0 refuses none of these models. Version 1 is the strictest: it alone insists on a
// language and on an item title, while versions 2 and 3 accept an item with a description but no
// title. Only version 3 does without an image, yet an image that is begun must be complete there
// too, and the same goes for a text input in versions 1 to 3.
const VersionCase kVersionCases[] = {
    {"complete channel", [](FeedModel& m) { FullChannel(m); }, {0, 0, 0, 0}},
    {"no language",
     [](FeedModel& m) {
         FullChannel(m);
         m.SetText(P::ChannelLanguage, 0, "");
     },
     {0, 234, 0, 0}},
    {"no title",
     [](FeedModel& m) {
         FullChannel(m);
         m.SetText(P::ChannelTitle, 0, "");
     },
     {0, 234, 234, 234}},
    {"no image",
     [](FeedModel& m) {
         FullChannel(m);
         m.Image().Clear();
     },
     {0, 234, 234, 0}},
    {"image without link",
     [](FeedModel& m) {
         FullChannel(m);
         m.SetText(P::ImageLink, 0, "");
     },
     {0, 234, 234, 234}},
    {"image of extra elements only",
     [](FeedModel& m) {
         FullChannel(m);
         m.Image().Clear();
         // The extra element makes the image count as begun, although it will not be written once
         // extra elements are switched off. Version 3 therefore refuses this model, while it
         // accepts the one above whose image is wholly empty.
         m.SetProperty("image/dc:x", "x");
         m.SetAllowNonRSS(false);
     },
     {0, 234, 234, 234}},
    {"text input with only a title",
     [](FeedModel& m) {
         FullChannel(m);
         m.SetText(P::TextInputTitle, 0, "t");
     },
     {0, 234, 234, 234}},
    {"complete text input",
     [](FeedModel& m) {
         FullChannel(m);
         m.SetText(P::TextInputTitle, 0, "t");
         m.SetText(P::TextInputDescription, 0, "d");
         m.SetText(P::TextInputName, 0, "n");
         m.SetText(P::TextInputLink, 0, "l");
     },
     {0, 0, 0, 0}},
    {"item with a description only",
     [](FeedModel& m) {
         FullChannel(m);
         m.AddItem("", "d", "");
     },
     {0, 234, 0, 0}},
    {"item with a link only",
     [](FeedModel& m) {
         FullChannel(m);
         m.AddItem("", "", "l");
     },
     {0, 234, 234, 234}},
    {"empty item",
     [](FeedModel& m) {
         FullChannel(m);
         // Raising the count creates an item with no fields at all. It is not skipped as empty:
         // versions 1 to 3 refuse the document because of it.
         m.SetItemCount(1);
     },
     {0, 234, 234, 234}},
};

TEST_F(FeedWriterTest, WhatEachVersionRequires) {
    for (const auto& c : kVersionCases) {
        for (int32_t v = 0; v <= 3; ++v) {
            SCOPED_TRACE(std::string(c.name) + " at version " + std::to_string(v));
            // The model is shared by all rounds, so each one starts from a reset. This also
            // empties the document text left by an earlier success, which the check for "" after a
            // refusal depends on.
            ASSERT_EQ(model.Reset(), 0);
            c.setUp(model);
            ASSERT_EQ(model.SetVersion(v), 0);
            EXPECT_EQ(model.ProduceDocument(), c.code[v]);
            if (c.code[v]) {
                EXPECT_EQ(model.DocumentText(), "");
            }
        }
    }
}

TEST_F(FeedWriterTest, ElementsOutsideTheVersionAreLeftOut) {
    FullChannel(model);
    ASSERT_EQ(model.SetProperty("/ttl", "60"), 0);
    ASSERT_EQ(model.SetProperty("/cloud@port", "80"), 0);
    ASSERT_EQ(model.AddItem("I", "Id", ""), 0);
    ASSERT_EQ(model.SetText(P::ItemAuthor, 1, "a@b"), 0);
    ASSERT_EQ(model.SetText(P::ItemSource, 1, "S"), 0);
    ASSERT_EQ(model.SetText(P::ItemSourceURL, 1, "http://s/"), 0);
    // Version 2 has cloud and source but not ttl, the item's author or the default generator, so
    // those three are missing from the expected text without any error.
    ASSERT_EQ(model.SetVersion(2), 0);
    const std::string doc = Document();
    EXPECT_EQ(doc, kHead + "<rss version=\"0.92\">\r\n  <channel>\r\n" + kBasicChannel +
                       "    <language>en</language>\r\n"
                       "    <cloud port=\"80\"/>\r\n"
                       "    <image>\r\n"
                       "      <url>u</url>\r\n"
                       "      <title>t</title>\r\n"
                       "      <link>l</link>\r\n"
                       "    </image>\r\n"
                       "    <item>\r\n"
                       "      <title>I</title>\r\n"
                       "      <description>Id</description>\r\n"
                       "      <source url=\"http://s/\">S</source>\r\n"
                       "    </item>\r\n" +
                       kTail);
    ASSERT_EQ(model.SetVersion(1), 0);
    const std::string v091 = Document();
    EXPECT_EQ(v091.find("cloud"), std::string::npos);
    EXPECT_EQ(v091.find("source"), std::string::npos);
    EXPECT_EQ(v091.find("generator"), std::string::npos);
    // Leaving an element out does not remove it from the model: after two documents without them,
    // author and ttl appear again as soon as the version allows them.
    ASSERT_EQ(model.SetVersion(3), 0);
    const std::string v200 = Document();
    EXPECT_NE(v200.find("      <author>a@b</author>\r\n"), std::string::npos);
    EXPECT_NE(v200.find("    <ttl>60</ttl>\r\n"), std::string::npos);
}

TEST_F(FeedWriterTest, AttributesNamespacesAndExtraElements) {
    Basic();
    // An empty prefix declares the default namespace, which is written as plain xmlns, after the
    // version attribute and ahead of the prefixed declarations.
    ASSERT_EQ(model.Declare("", "http://default/"), 0);
    ASSERT_EQ(model.AddNamespace("dc", "http://purl.org/dc/elements/1.1/"), 0);
    ASSERT_EQ(model.SetProperty("item[1]/enclosure@url", "http://e/a.mp3"), 0);
    ASSERT_EQ(model.SetProperty("item[1]/enclosure@length", "12"), 0);
    ASSERT_EQ(model.SetProperty("item[1]/enclosure@type", "audio/mpeg"), 0);
    ASSERT_EQ(model.SetProperty("item[1]/dc:creator", "Ann"), 0);
    ASSERT_EQ(model.SetProperty("/dc:rights", ""), 0);  // an extra element without content
    const std::string items =
        "    <item>\r\n"
        "      <title>I</title>\r\n"
        "      <enclosure url=\"http://e/a.mp3\" length=\"12\" type=\"audio/mpeg\"/>\r\n"
        "      <dc:creator>Ann</dc:creator>\r\n"
        "    </item>\r\n";
    const std::string root =
        "<rss version=\"2.0\" xmlns=\"http://default/\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\r\n";
    // The expected text has no line for dc:rights: an extra element with neither text nor
    // attributes is dropped. The enclosure has no text either, but its attributes keep it, as a
    // self-closing tag.
    EXPECT_EQ(Document(),
              kHead + root + "  <channel>\r\n" + kBasicChannel + kGenerator + items + kTail);

    // The switch concerns only elements outside the RSS set. The creator disappears from the item,
    // while enclosure, which is an RSS element, stays.
    model.SetAllowNonRSS(false);
    const std::string without = Document();
    EXPECT_EQ(without.find("dc:creator"), std::string::npos);
    EXPECT_NE(without.find("<enclosure "), std::string::npos);
}

TEST_F(FeedWriterTest, MarkupCharactersAreEscaped) {
    Basic();
    ASSERT_EQ(model.SetText(P::ChannelTitle, 0, "Tom & Jerry <b>\"x\"</b> 'y'"), 0);
    ASSERT_EQ(model.SetText(P::ChannelCategoryDomain, 0, "a&b<c>\"d\""), 0);
    ASSERT_EQ(model.SetText(P::ChannelCategory, 0, "c"), 0);
    ASSERT_EQ(model.AddNamespace("x", "urn:a&b"), 0);
    const std::string doc = Document();
    // Text and attribute values are escaped differently. In text &, < and > are replaced and
    // quotes stay as they are; in an attribute &, < and the double quote are replaced and > stays.
    // Namespace URIs go through escaping as well.
    EXPECT_NE(doc.find("<title>Tom &amp; Jerry &lt;b&gt;\"x\"&lt;/b&gt; 'y'</title>"),
              std::string::npos);
    EXPECT_NE(doc.find("<category domain=\"a&amp;b&lt;c>&quot;d&quot;\">c</category>"),
              std::string::npos);
    EXPECT_NE(doc.find("xmlns:x=\"urn:a&amp;b\""), std::string::npos);
}

TEST_F(FeedWriterTest, ExplicitGeneratorIsKept) {
    Basic();
    ASSERT_EQ(model.SetProperty("/generator", "mine"), 0);
    EXPECT_NE(Document().find("    <generator>mine</generator>\r\n"), std::string::npos);
}

// Every name the writer puts into markup enters the model checked, so that nothing written as
// a name turns into markup of its own.
TEST_F(FeedWriterTest, NamesThatAreNotXmlNamesAreRefusedWhereTheyEnter) {
    // The ways by which a name reaches the model in this test. Each is expected to refuse a bad
    // name at once with 233, before any document is produced.
    enum Entry { kAddNamespace, kPrefixWrite, kElement, kAttribute };
    const struct {
        Entry entry;
        std::string name;
        std::string text;
    } cases[] = {
        {kAddNamespace, "a b=\"x\" c",
         "Invalid namespace prefix \"a b=\"x\" c\": a prefix is an XML name without a colon."},
        {kAddNamespace, "",
         "Invalid namespace prefix \"\": a prefix is an XML name without a colon."},
        {kAddNamespace, "dc:x",
         "Invalid namespace prefix \"dc:x\": a prefix is an XML name without a colon."},
        {kAddNamespace, "1dc",
         "Invalid namespace prefix \"1dc\": a prefix is an XML name without a colon."},
        {kAddNamespace, "xmlns",
         "Invalid namespace prefix \"xmlns\": the prefix xmlns is reserved."},
        {kPrefixWrite, "p>q",
         "Invalid namespace prefix \"p>q\": a prefix is an XML name without a colon."},
        {kElement, "bad name",
         "Invalid property name (item[1]/bad name): \"bad name\" is not an XML element name."},
        {kElement, "a:b:c",
         "Invalid property name (item[1]/a:b:c): \"a:b:c\" is not an XML element name."},
        {kElement, ":x", "Invalid property name (item[1]/:x): \":x\" is not an XML element name."},
        {kElement, "x><y",
         "Invalid property name (item[1]/x><y): \"x><y\" is not an XML element name."},
        {kElement, "", "Invalid property name (item[1]/): \"\" is not an XML element name."},
        {kElement, "xmlns:x",
         "Invalid property name (item[1]/xmlns:x): \"xmlns:x\" uses the reserved prefix xmlns."},
        {kAttribute, "a=\"1\"",
         "Invalid property name (item[1]/title@a=\"1\"): \"a=\"1\"\" is not an XML attribute "
         "name."},
        {kAttribute, "xmlns",
         "Invalid property name (item[1]/title@xmlns): \"xmlns\" is reserved for namespace "
         "declarations."},
        // The reader takes any attribute beginning with xmlns for a declaration.
        {kAttribute, "xmlnsx",
         "Invalid property name (item[1]/title@xmlnsx): \"xmlnsx\" is reserved for namespace "
         "declarations."},
    };
    Basic();
    ASSERT_EQ(model.AddNamespace("dc", "http://purl.org/dc/elements/1.1/"), 0);
    const std::string before = Document();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that a message left from the case before cannot pass for this
        // one.
        errorText.clear();
        int32_t code = 0;
        switch (c.entry) {
            case kAddNamespace:
                code = model.AddNamespace(c.name, "urn:x");
                break;
            case kPrefixWrite:
                // Declarations are counted from 1, so this tries to rename the existing dc. The
                // comparison with `before` below shows that a refused rename leaves the old prefix
                // in place.
                code = model.SetNamespacePrefix(1, c.name);
                break;
            case kElement:
                code = model.SetProperty("item[1]/" + c.name, "v");
                break;
            case kAttribute:
                code = model.SetProperty("item[1]/title@" + c.name, "v");
                break;
        }
        EXPECT_EQ(code, 233);
        EXPECT_EQ(errorText, c.text);
        // Nothing was added: no declaration, no element, no attribute.
        EXPECT_EQ(model.NamespaceCount(), 1u);
        EXPECT_EQ(model.Item(1).ExtraCount(), 0u);
        EXPECT_EQ(Document(), before);
    }
}

// What the checks let in is what the engine's own reader takes back.
TEST_F(FeedWriterTest, AcceptedNamesReadBack) {
    Basic();
    ASSERT_EQ(model.AddNamespace("dc", "http://purl.org/dc/elements/1.1/"), 0);
    ASSERT_EQ(model.AddNamespace("_a.b-c1", "urn:x"), 0);
    ASSERT_EQ(model.SetProperty("item[1]/dc:creator", "Ann"), 0);
    ASSERT_EQ(model.SetProperty("item[1]/_a.b-c1:x.y", "1"), 0);
    // The prefix xml is bound by the XML namespaces standard and needs no declaration. It is not
    // counted as one either: only the two added above come back.
    ASSERT_EQ(model.SetProperty("item[1]/title@xml:lang", "en"), 0);
    ASSERT_EQ(model.SetProperty("item[1]/title@_a.b-c1:k", "v"), 0);
    ReadBack(Document());
    int32_t code = 0;
    EXPECT_EQ(back.GetProperty("item[1]/dc:creator", code), "Ann");
    EXPECT_EQ(back.GetProperty("item[1]/_a.b-c1:x.y", code), "1");
    EXPECT_EQ(back.GetProperty("item[1]/title@xml:lang", code), "en");
    EXPECT_EQ(back.GetProperty("item[1]/title@_a.b-c1:k", code), "v");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(back.NamespaceCount(), 2u);
}

// Inside the channel "image", "textInput" and "item" open blocks: an element of the channel so
// named would come back as a block. Inside a block they are ordinary names.
TEST_F(FeedWriterTest, BlockNamesAreNoChannelElements) {
    Basic();
    const std::string before = Document();
    for (const std::string name : {"image", "textInput", "item"}) {
        // Both spellings lead to the channel, since a path beginning with a slash is short for it.
        // The second names only an attribute, which would create the element just the same, so it
        // has to be refused too. The message repeats the path as it was given.
        for (const std::string& path : {"channel/" + name, "/" + name + "@a"}) {
            SCOPED_TRACE(path);
            EXPECT_EQ(model.SetProperty(path, "v"), 233);
            EXPECT_EQ(errorText, "Invalid property name (" + path + "): \"" + name +
                                     "\" names a block, not a channel element.");
        }
    }
    EXPECT_EQ(model.Channel().ExtraCount(), 0u);
    EXPECT_EQ(Document(), before);
    ASSERT_EQ(model.SetProperty("item[1]/image", "v"), 0);
    ReadBack(Document());
    int32_t code = 0;
    EXPECT_EQ(back.GetProperty("item[1]/image", code), "v");
}

// The reader keeps only the root's declarations, yet a name may use a prefix that an element
// below the root declared: the writer declares it on each element written with it, so that the
// document reads back (and to the same declarations).
TEST_F(FeedWriterTest, PrefixesDeclaredBelowTheRootAreDeclaredWhereTheyAreUsed) {
    const std::string doc =
        "<rss version=\"2.0\"><channel><title>T</title><link>L</link><description>D</description>"
        "<item xmlns:media=\"urn:m\"><title>I</title><media:content url=\"u\"/>"
        "<guid xmlns:x=\"urn:x\" x:perma=\"1\">g</guid><media:t>2</media:t></item>"
        "</channel></rss>";
    // The reader is handed a copy because `doc` is const and the text is passed as a temporary.
    ASSERT_EQ(ReadFeedText(model, xml, std::string(doc)), 0) << errorText;
    EXPECT_EQ(model.NamespaceCount(), 0u);
    const std::string out = Document();
    EXPECT_NE(out.find("<media:content xmlns:media=\"urn:m\" url=\"u\"/>"), std::string::npos);
    EXPECT_NE(out.find("<guid xmlns:x=\"urn:x\" x:perma=\"1\">g</guid>"), std::string::npos);
    EXPECT_NE(out.find("<media:t xmlns:media=\"urn:m\">2</media:t>"), std::string::npos);
    ReadBack(out);
    EXPECT_EQ(back.NamespaceCount(), 0u);
    int32_t code = 0;
    EXPECT_EQ(back.GetProperty("item[1]/media:content@url", code), "u");
    EXPECT_EQ(back.GetProperty("item[1]/guid@x:perma", code), "1");
    EXPECT_EQ(code, 0);
    // Without the flag, `back` would hand out the text it has just read, and the comparison would
    // prove nothing. With it, the document is written anew and must come out identical, so writing
    // and reading settle after one round.
    back.SetChanged(true);
    EXPECT_EQ(back.ReadFeedDocument(code), out);
    EXPECT_EQ(code, 0);

    // A prefix the root declares is not declared again.
    ASSERT_EQ(model.AddNamespace("media", "urn:m"), 0);
    EXPECT_NE(Document().find("<media:content url=\"u\"/>"), std::string::npos);

    // Reset forgets them with the rest of the document.
    ASSERT_EQ(model.Reset(), 0);
    Basic();
    // The write succeeds because the name is well formed; whether its prefix is declared is
    // checked only when the document is produced. With the remembered urn:m gone after Reset, that
    // step now fails with 233.
    ASSERT_EQ(model.SetProperty("item[1]/media:content@url", "u"), 0);
    std::string refused;
    EXPECT_EQ(Produce(refused), 233);
}

// A prefix nothing declares: the document would not read back (the reader refuses an unknown
// prefix), so it is not produced, and the text names the element and the name.
TEST_F(FeedWriterTest, AnUndeclaredPrefixStopsTheDocument) {
    const struct {
        const char* path;
        const char* text;
    } cases[] = {
        {"item[1]/x:y",
         "Cannot write element item[1]/x:y: the prefix \"x\" of \"x:y\" is not declared."},
        {"/title@x:a",
         "Cannot write element channel/title: the prefix \"x\" of \"x:a\" is not declared."},
        {"image/url@x:a",
         "Cannot write element image/url: the prefix \"x\" of \"x:a\" is not declared."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_EQ(model.Reset(), 0);
        Basic();
        // The image is filled in completely because version 3 refuses a partial one with 234,
        // which would hide the prefix error that the last case is after.
        ASSERT_EQ(model.SetText(P::ImageURL, 0, "u"), 0);
        ASSERT_EQ(model.SetText(P::ImageTitle, 0, "t"), 0);
        ASSERT_EQ(model.SetText(P::ImageLink, 0, "l"), 0);
        const std::string before = Document();
        ASSERT_EQ(model.SetProperty(c.path, "v"), 0);
        std::string out;
        EXPECT_EQ(Produce(out), 233);
        EXPECT_EQ(errorText, c.text);
        EXPECT_EQ(out, before);
        // Declared, the same model is written and reads back.
        ASSERT_EQ(model.AddNamespace("x", "urn:x"), 0);
        ReadBack(Document());
        int32_t code = 0;
        EXPECT_EQ(back.GetProperty(c.path, code), "v");
    }
}

// Names come into the model from documents too, and the parser takes attribute names that are
// no XML names: such a name stops the document rather than turning into markup.
TEST_F(FeedWriterTest, NamesReadThatAreNotXmlNamesStopTheDocument) {
    const struct {
        const char* element;
        const char* text;
    } cases[] = {
        {"<category domain?=\"d\">c</category>",
         "Cannot write element channel/category: \"domain?\" is not an XML attribute name."},
        {"<x url<i=\"u\">v</x>",
         "Cannot write element channel/x: \"url<i\" is not an XML attribute name."},
        {"<x \"a=\"u\"/>", "Cannot write element channel/x: \"\"a\" is not an XML attribute name."},
        {"<x a\xE9=\"u\"/>",
         "Cannot write element channel/x: \"a\xE9\" is not an XML attribute name."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        const std::string doc =
            std::string(
                "<rss><channel><title>T</title><link>L</link><description>D</description>") +
            c.element + "</channel></rss>";
        // The reader may turn down some of these elements itself, and then there is nothing for
        // the writer to check. The expectations apply only to names that did get into the model.
        if (ReadFeedText(model, xml, std::string(doc)) != 0) continue;  // refused as markup
        std::string out;
        EXPECT_EQ(Produce(out), 233);
        EXPECT_EQ(errorText, c.text);
        // Reading leaves the received text as the model's document text, so that is what a failed
        // production falls back on.
        EXPECT_EQ(out, doc);
    }
}

// A declaration that was counted but never given a prefix has nothing to write after "xmlns:".
TEST_F(FeedWriterTest, ADeclarationWithoutAPrefixStopsTheDocument) {
    Basic();
    const std::string before = Document();
    // Raising the count adds a blank declaration without going through the prefix check, so the
    // writer has to check prefixes itself.
    ASSERT_EQ(model.SetNamespaceCount(1), 0);
    std::string out;
    EXPECT_EQ(Produce(out), 233);
    EXPECT_EQ(
        errorText,
        "Cannot write namespace declaration 1: prefix \"\": a prefix is an XML name without a "
        "colon.");
    EXPECT_EQ(out, before);
    ASSERT_EQ(model.SetNamespacePrefix(1, "p"), 0);
    // The prefix alone is enough to make the declaration writable. Its URI was never set and is
    // written as an empty value.
    EXPECT_NE(Document().find(" xmlns:p=\"\""), std::string::npos);
}

// XML 1.0 cannot carry the control bytes other than tab, line feed and carriage return, not
// even as references: a value holding one stops the document, with a text that names it.
TEST_F(FeedWriterTest, ControlBytesInValuesStopTheDocument) {
    const struct {
        const char* set;  // path, or "ns" / "default" for a namespace URI
        const char* value;
        const char* text;
    } cases[] = {
        {"/title",
         "a\x01"
         "z",
         "Cannot write element channel/title: its text holds the control byte 0x01, which XML 1.0 "
         "cannot carry."},
        {"item[2]/description", "x\x1f",
         "Cannot write element item[2]/description: its text holds the control byte 0x1F, which "
         "XML 1.0 cannot carry."},
        {"item[1]/enclosure@url", "\x1b[0m",
         "Cannot write element item[1]/enclosure: its attribute url holds the control byte 0x1B, "
         "which XML 1.0 cannot carry."},
        {"image/dc:note", "\x08",
         "Cannot write element image/dc:note: its text holds the control byte 0x08, which XML 1.0 "
         "cannot carry."},
        {"ns", "urn:\x0b",
         "Cannot write namespace declaration 1 (dc): its URI holds the control byte 0x0B, which "
         "XML 1.0 cannot carry."},
        {"default", "urn:\x0c",
         "Cannot write the default namespace: its URI holds the control byte 0x0C, which XML 1.0 "
         "cannot carry."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        ASSERT_EQ(model.Reset(), 0);
        // Version 0 has no required parts, so the image that holds only dc:note is not refused for
        // being incomplete. Missing parts also give 234, and only the error text would tell the
        // two apart.
        model.SetVersion(0);
        Basic();
        // A second item is needed for the case that writes to item[2].
        ASSERT_EQ(model.AddItem("J", "", ""), 0);
        // Declared in advance so that image/dc:note fails on its value and not on an unknown
        // prefix. It is also declaration 1, whose URI the "ns" case overwrites.
        ASSERT_EQ(model.AddNamespace("dc", "urn:dc"), 0);
        const std::string before = Document();
        const std::string set = c.set;
        if (set == "ns") {
            ASSERT_EQ(model.SetNamespaceURI(1, c.value), 0);
        } else if (set == "default") {
            // Index 0 stands for the default namespace, while the prefixed declarations start at
            // 1.
            ASSERT_EQ(model.SetNamespaceURI(0, c.value), 0);
        } else {
            ASSERT_EQ(model.SetProperty(set, c.value), 0);
        }
        errorText.clear();
        std::string out;
        EXPECT_EQ(Produce(out), 234);
        EXPECT_EQ(errorText, c.text);
        EXPECT_EQ(out, before);
    }
}

TEST_F(FeedWriterTest, TabLineFeedAndCarriageReturnAreWrittenAndReadBack) {
    Basic();
    ASSERT_EQ(model.SetText(P::ItemTitle, 1, "a\tb\nc"), 0);
    const std::string written = Document();
    // Tab and line feed go into element text as they are, not as character references, and the
    // reader must return them without folding or trimming.
    EXPECT_NE(written.find("<title>a\tb\nc</title>"), std::string::npos);
    ReadBack(written);
    int32_t code = 0;
    EXPECT_EQ(back.GetText(P::ItemTitle, 1, code), "a\tb\nc");
}

}  // namespace
}  // namespace engine
