#include "engine/feed/text_code_page.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/feed/feed_reader.h"
#include "engine/xml/XmlDocument.h"
#include "model_fixture.h"

namespace engine {
namespace {

std::string Rss(const std::string& declaration, const std::string& title,
                const std::string& more = "") {
    return declaration + "<rss version=\"2.0\"><channel><title>" + title +
           "</title><link>http://127.0.0.1/</link><description>d</description><item><title>" +
           title + "</title><category domain=\"" + title + "\">c</category></item>" + more +
           "</channel></rss>";
}

// The same text as UTF-16 code units, with the byte order mark first.
std::string Utf16(const std::string& ascii, bool little, const std::u16string& insert = {}) {
    std::u16string units = u"\uFEFF";
    for (char c : ascii) {
        if (c == '@') {
            units += insert;
        } else {
            units.push_back(static_cast<unsigned char>(c));
        }
    }
    std::string out;
    for (char16_t u : units) {
        const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        out.push_back(little ? lo : hi);
        out.push_back(little ? hi : lo);
    }
    return out;
}

class TextCodePageTest : public ModelFixture {
  protected:
    // The lead-byte rule of a 932 system must stay out of a decoded document's way.
    TextCodePageTest() : ModelFixture(932) {}
    int32_t Read(std::string text, unsigned codePage) {
        model.SetTextCodePage(codePage);
        return ReadFeedText(model, xml, std::move(text));
    }
};

struct ReadCase {
    const char* name;
    std::string document;
    unsigned codePage;
    std::string title;  // the channel title, the item title and the category's domain
};

const std::string kUtf8Decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

std::vector<ReadCase> ReadCases() {
    return {
        {"UTF-8 accents and curly quotes into 1252",
         Rss(kUtf8Decl, "Caf\xC3\xA9 \xE2\x80\x99quoted\xE2\x80\x9D"), 1252,
         "Caf\xE9 \x92quoted\x94"},
        {"a character 1252 lacks, and one with a best fit", Rss("", "\xE4\xB8\xAD \xC4\x81"), 1252,
         "? a"},
        {"UTF-8 with a byte order mark and no declaration", "\xEF\xBB\xBF" + Rss("", "\xC3\xA9"),
         1252, "\xE9"},
        {"UTF-8 into 932", Rss(kUtf8Decl, "\xE6\x97\xA5\xE6\x9C\xAC \xE2\x80\x99"), 932,
         "\x93\xFA\x96\x7B \x81\x66"},
        {"UTF-8 into UTF-8 stays", Rss(kUtf8Decl, "\xE6\x97\xA5"), 65001, "\xE6\x97\xA5"},
        {"Windows-1252 into 1252 and into 932",
         Rss("<?xml version='1.0' encoding='windows-1252'?>", "\x92\xE9"), 932,
         "\x81\x66"
         "e"},
        {"ISO-8859-1 into 1252", Rss("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "\xE9"),
         1252, "\xE9"},
        {"Shift-JIS into 1252", Rss("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>", "\x93\xFA"),
         1252, "?"},
        {"references in both forms, any code point",
         Rss("", "&#8217;&#x2019;&#X201C;&#233;&#xE9;&#65;&#x1F600;&amp;&lt;"), 1252,
         "\x92\x92\x93\xE9\xE9"
         "A?&<"},
        {"a stray Latin-1 byte in UTF-8", Rss(kUtf8Decl, "a\xE9z"), 1252, "a?z"},
        {"references into UTF-8", Rss("", "&#8217;&#x1F600;"), 65001,
         "\xE2\x80\x99\xF0\x9F\x98\x80"},
        {"UTF-16 LE",
         Utf16(Rss("<?xml version=\"1.0\" encoding=\"UTF-16\"?>", "@"), true, u"\u00E9\u2019"),
         1252, "\xE9\x92"},
        {"UTF-16 BE", Utf16(Rss("", "@"), false, u"\u65E5"), 932, "\x93\xFA"},
    };
}

TEST_F(TextCodePageTest, TextsArriveInTheCodePage) {
    for (const ReadCase& c : ReadCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Read(c.document, c.codePage), 0) << errorText;
        EXPECT_EQ(Path("/title"), c.title);
        EXPECT_EQ(Path("item[1]/title"), c.title);
        EXPECT_EQ(Path("item[1]/category@domain"), c.title);
        // The document as received, whatever it was made of.
        EXPECT_EQ(model.DocumentText(), c.document);
    }
}

TEST_F(TextCodePageTest, ExtraElementsAndLoneAttributesConvertToo) {
    // Elements an RSS version does not define, and an attribute beside an ASCII value.
    const std::string more =
        "<item><x:e xmlns:x=\"urn:x\" a=\"\xC3\xA9\">\xE2\x80\x99</x:e>"
        "<enclosure url=\"u\" type=\"caf\xC3\xA9\"/></item>";
    ASSERT_EQ(Read(Rss(kUtf8Decl, "ascii", more), 1252), 0) << errorText;
    EXPECT_EQ(Path("item[2]/x:e"), "\x92");
    EXPECT_EQ(Path("item[2]/x:e@a"), "\xE9");
    EXPECT_EQ(Path("item[2]/enclosure@type"), "caf\xE9");
    EXPECT_EQ(Path("item[1]/title"), "ascii");
}

TEST_F(TextCodePageTest, WithoutACodePageTextsStayBytes) {
    const std::string doc = Rss(kUtf8Decl, "Caf\xC3\xA9 &#8217;&#233;");
    ASSERT_EQ(Read(doc, 0), 0);
    EXPECT_EQ(Path("/title"), "Caf\xC3\xA9 &#8217;\xE9");
    // As before: UTF-16 is not read as bytes.
    EXPECT_EQ(Read(Utf16(Rss("", "x"), true), 0), 210);
}

TEST_F(TextCodePageTest, AnAtomFeedConvertsToo) {
    ASSERT_EQ(Read("<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>\xC3\xA9</title><entry>"
                   "<title type=\"xhtml\"><div><b>\xE2\x80\x99</b></div></title></entry></feed>",
                   1252),
              0);
    EXPECT_EQ(Path("/title"), "\xE9");
    EXPECT_EQ(Path("item[1]/title"), "<b>\x92</b>");
}

// An ASCII document still gets texts from elsewhere that need converting: a link made from the
// address it came from.
TEST_F(TextCodePageTest, AnAddressOutsideAsciiConvertsAnAsciiAtomFeed) {
    model.SetTextCodePage(1252);
    ASSERT_EQ(ReadFeedText(model, xml,
                           "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>t</title><entry>"
                           "<link href=\"1.html\"/><title>a</title></entry></feed>",
                           {}, "http://127.0.0.1/caf\xC3\xA9/atom.xml"),
              0);
    EXPECT_EQ(Path("item[1]/link"), "http://127.0.0.1/caf\xE9/1.html");
}

TEST_F(TextCodePageTest, TheWriterGoesBackToUtf8AndSaysSo) {
    ASSERT_EQ(Read(Rss("<?xml version=\"1.0\" encoding=\"windows-1252\"?>", "\x92\xE9"), 1252), 0);
    const std::string text = Written();
    EXPECT_TRUE(text.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    EXPECT_NE(text.find("<title>\xE2\x80\x99\xC3\xA9</title>"), std::string::npos) << text;
    // What was written reads back to the same texts.
    ASSERT_EQ(Read(text, 1252), 0);
    EXPECT_EQ(Path("/title"), "\x92\xE9");

    // Texts an author sets are in the code page as well.
    ASSERT_EQ(model.Reset(), 0);
    model.SetTextCodePage(932);
    ASSERT_EQ(model.SetProperty("/title", "\x93\xFA"), 0);
    ASSERT_EQ(model.SetProperty("/link", "l"), 0);
    ASSERT_EQ(model.SetProperty("/description", "d"), 0);
    EXPECT_NE(Written().find("<title>\xE6\x97\xA5</title>"), std::string::npos);
}

TEST_F(TextCodePageTest, BytesGoBackUnderTheEncodingTheyCameIn) {
    // A Latin-1 feed, changed and written, keeps its bytes and says what they are. (Bytes are
    // read with the system's lead-byte rule, which a 932 system would apply to them.)
    xml.SetCodePage(1252);
    ASSERT_EQ(Read(Rss("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "\xE9"), 0), 0);
    std::string text = Written();
    EXPECT_TRUE(text.starts_with("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n")) << text;
    EXPECT_NE(text.find("<title>\xE9</title>"), std::string::npos);
    // A declared value that is no encoding name is not written back: it would break the
    // declaration of the document produced.
    for (const char* odd : {"UTF-7<image>", "a b", "", "8859-1", "x\"y"}) {
        ASSERT_EQ(Read(Rss(std::string("<?xml version=\"1.0\" encoding='") + odd + "'?>", "x"), 0),
                  0)
            << odd;
        EXPECT_TRUE(Written().starts_with("<?xml version=\"1.0\"?>\r\n")) << odd;
    }
    // No declaration read, none written; nor for a model that never read a document.
    ASSERT_EQ(Read(Rss("", "x"), 0), 0);
    EXPECT_TRUE(Written().starts_with("<?xml version=\"1.0\"?>\r\n"));
    ASSERT_EQ(Read(Rss(kUtf8Decl, "x"), 0), 0);
    ASSERT_EQ(model.Reset(), 0);
    ASSERT_EQ(model.SetProperty("/title", "t"), 0);
    ASSERT_EQ(model.SetProperty("/link", "l"), 0);
    ASSERT_EQ(model.SetProperty("/description", "d"), 0);
    EXPECT_TRUE(Written().starts_with("<?xml version=\"1.0\"?>\r\n"));
}

TEST(IsUtf8, WellFormedOnly) {
    EXPECT_TRUE(IsUtf8(""));
    EXPECT_TRUE(IsUtf8("a\xC3\xA9\xE2\x80\x99\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"));
    for (const char* bad : {"\xC3", "\xC0\xAF", "\xE0\x9F\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                            "\xE2\x80", "\x80", "\xFF", "\xE2\x28\xA1"})
        EXPECT_FALSE(IsUtf8(bad)) << bad;
}

TEST(HasCharacterReference, AnAmpersandRightBeforeAHash) {
    for (const char* yes : {"&#", "x&#65;", "&&#x41;", "a#b&#1"})
        EXPECT_TRUE(HasCharacterReference(yes)) << yes;
    for (const char* no : {"", "#", "&", "#&", "a#b&c", "&amp;#1", "& #1"})
        EXPECT_FALSE(HasCharacterReference(no)) << no;
}

// Long ASCII blocks on either side of what the checks look for, which they read in blocks.
TEST(IsAscii, FindsOneHighByteAnywhereInALongText) {
    const std::string plain(1000, 'a');
    EXPECT_TRUE(IsAscii(plain));
    for (size_t at : {size_t{0}, size_t{255}, size_t{256}, size_t{511}, size_t{999}}) {
        std::string text = plain;
        text[at] = '\xE9';
        EXPECT_FALSE(IsAscii(text)) << at;
        text[at] = '#';
        if (at > 0) text[at - 1] = '&';
        EXPECT_EQ(HasCharacterReference(text), at > 0) << at;
    }
}

// A zero byte or a high one anywhere, next to every byte value that a word-wide test could
// mistake for one (0x01 and 0x7F border them, 0x80 and 0xFF are high themselves).
TEST(IsAsciiWithoutZero, FindsAZeroOrHighByteAnywhereInALongText) {
    const std::string plain(1000, 'a');
    EXPECT_TRUE(IsAsciiWithoutZero(plain));
    EXPECT_TRUE(IsAsciiWithoutZero(""));
    EXPECT_TRUE(IsAsciiWithoutZero(std::string(200, '\x01') + std::string(200, '\x7F')));
    for (size_t at : {size_t{0}, size_t{7}, size_t{63}, size_t{64}, size_t{511}, size_t{999}}) {
        for (char bad : {'\0', '\x80', '\xE9', '\xFF'}) {
            std::string text = plain;
            text[at] = bad;
            EXPECT_FALSE(IsAsciiWithoutZero(text)) << at << " " << static_cast<int>(bad);
            // A neighbour that borrows or carries must not hide it, nor be taken for it.
            if (at > 0) text[at - 1] = '\x01';
            if (at + 1 < text.size()) text[at + 1] = '\x7F';
            EXPECT_FALSE(IsAsciiWithoutZero(text)) << at << " " << static_cast<int>(bad);
        }
    }
}

TEST(DocumentCodePage, MarkLayoutDeclarationOrUtf8) {
    const std::pair<std::string, unsigned> kCases[] = {
        {"\xEF\xBB\xBF<?xml version='1.0' encoding='iso-8859-1'?>", 65001},
        {"\xFF\xFE<\0", 1200},
        {"\xFE\xFF\0<", 1201},
        {std::string("<\0?\0x\0", 6), 1200},
        {std::string("\0<\0?\0x", 6), 1201},
        {"<?xml version=\"1.0\" encoding = \"Windows-1252\" ?><a/>", 1252},
        {"<?xml version=\"1.0\" encoding=\"cp932\"?>", 932},
        {"<?xml version=\"1.0\" encoding=\"latin1\"?>", 28591},
        {"<?xml version=\"1.0\" encoding=\"utf-16\"?>", 65001},
        {"<?xml version=\"1.0\" encoding=\"x-unknown\"?>", 65001},
        {"<?xml version=\"1.0\"?><a encoding='1252'/>", 65001},
        {"<rss/>", 65001},
    };
    for (const auto& [document, codePage] : kCases)
        EXPECT_EQ(DocumentCodePage(document), codePage) << document;
}

}  // namespace
}  // namespace engine
