#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/feed/feed_model.h"

namespace engine {
namespace {

using P = FeedProperty;

const std::string kHead = "<?xml version=\"1.0\"?>\r\n";
const std::string kGenerator = "    <generator>Kavelnet Version 6.0 RSS Component</generator>\r\n";
const std::string kTail = "  </channel>\r\n</rss>\r\n";

class FeedWriterTest : public ::testing::Test {
  protected:
    // The smallest model every version accepts apart from 0.91's language and image.
    void Basic() {
        ASSERT_EQ(model.SetText(P::ChannelTitle, 0, "T"), 0);
        ASSERT_EQ(model.SetText(P::ChannelLink, 0, "L"), 0);
        ASSERT_EQ(model.SetText(P::ChannelDescription, 0, "D"), 0);
        ASSERT_EQ(model.AddItem("I", "", ""), 0);
    }
    int32_t Produce(std::string& out) {
        model.SetChanged(true);
        int32_t code = -7;
        out = model.ReadFeedDocument(code);
        return code;
    }
    std::string Document() {
        std::string out;
        EXPECT_EQ(Produce(out), 0);
        return out;
    }

    std::string errorText;
    FeedModel model{&errorText};
};

const std::string kBasicChannel =
    "    <title>T</title>\r\n"
    "    <link>L</link>\r\n"
    "    <description>D</description>\r\n";
const std::string kBasicItem =
    "    <item>\r\n"
    "      <title>I</title>\r\n"
    "    </item>\r\n";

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
    ASSERT_EQ(model.SetVersion(1), 0);  // 0.91 needs a language and an image
    int32_t code = 0;
    EXPECT_EQ(model.ReadFeedDocument(code), v3);
    EXPECT_EQ(code, kFeedRequiredMissing);
    EXPECT_FALSE(model.Changed());
    // Nothing changed since: the text is handed out as it is, without a new attempt.
    EXPECT_EQ(model.ReadFeedDocument(code), v3);
    EXPECT_EQ(code, 0);
}

TEST_F(FeedWriterTest, EmptyModelFailsAtVersion3AndGivesTheEmptyText) {
    int32_t code = 0;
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
    ASSERT_EQ(model.SetText(P::ItemTitle, 1, "I"), 0);
    EXPECT_NE(model.ReadFeedDocument(code), "<received/>");
}

// Which models each version refuses (234) and which it writes.
struct VersionCase {
    const char* name;
    void (*setUp)(FeedModel&);
    int32_t code[4];  // versions 0 ("undefined"), 1 ("0.91"), 2 ("0.92"), 3 ("2.0")
};

void FullChannel(FeedModel& m) {
    m.SetText(P::ChannelTitle, 0, "T");
    m.SetText(P::ChannelLink, 0, "L");
    m.SetText(P::ChannelDescription, 0, "D");
    m.SetText(P::ChannelLanguage, 0, "en");
    m.SetText(P::ImageURL, 0, "u");
    m.SetText(P::ImageTitle, 0, "t");
    m.SetText(P::ImageLink, 0, "l");
}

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
         m.SetItemCount(1);
     },
     {0, 234, 234, 234}},
};

TEST_F(FeedWriterTest, WhatEachVersionRequires) {
    for (const auto& c : kVersionCases) {
        for (int32_t v = 0; v <= 3; ++v) {
            SCOPED_TRACE(std::string(c.name) + " at version " + std::to_string(v));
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
    ASSERT_EQ(model.SetVersion(3), 0);
    const std::string v200 = Document();
    EXPECT_NE(v200.find("      <author>a@b</author>\r\n"), std::string::npos);
    EXPECT_NE(v200.find("    <ttl>60</ttl>\r\n"), std::string::npos);
}

TEST_F(FeedWriterTest, AttributesNamespacesAndExtraElements) {
    Basic();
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
    EXPECT_EQ(Document(),
              kHead + root + "  <channel>\r\n" + kBasicChannel + kGenerator + items + kTail);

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

}  // namespace
}  // namespace engine
