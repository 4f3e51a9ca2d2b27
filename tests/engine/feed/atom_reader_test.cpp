#include "engine/feed/atom_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/feed/feed_reader.h"
#include "engine/xml/XmlDocument.h"
#include "model_fixture.h"

namespace engine {
namespace {

std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(QUORV_FIXTURES_DIR) + "/feed/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Feed(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<feed xmlns=\"http://www.w3.org/2005/Atom\">\n" +
           body + "\n</feed>\n";
}

class AtomReaderTest : public ModelFixture {
  protected:
    int32_t Read(std::string text, std::string_view address = {}) {
        return ReadFeedText(model, xml, std::move(text), {}, address);
    }
};

struct AtomCase {
    const char* name;
    std::string document;
    const char* address;
    std::vector<std::pair<const char*, const char*>> values;  // path, value
};

const char* const kAtom = "http://www.w3.org/2005/Atom";

std::vector<AtomCase> Cases() {
    return {
        {"every channel mapping",
         Feed("<title>Shed</title><subtitle>Tools and dust</subtitle>"
              "<link href=\"http://127.0.0.1/shed/\"/><updated>2026-12-01T10:00:00Z</updated>"
              "<rights>(c) Shed</rights><logo>http://127.0.0.1/logo.png</logo>"
              "<generator>Hand</generator><category term=\"wood\" scheme=\"http://s/\"/>"
              "<id>urn:shed</id>"),
         "",
         {{"/title", "Shed"},
          {"/link", "http://127.0.0.1/shed/"},
          {"/description", "Tools and dust"},
          {"/lastBuildDate", "2026-12-01T10:00:00Z"},
          {"/copyright", "(c) Shed"},
          {"/generator", "Hand"},
          {"/category", "wood"},
          {"/category@domain", "http://s/"},
          {"/atom:id", "urn:shed"},
          {"image/url", "http://127.0.0.1/logo.png"},
          {"image/title", "Shed"},
          {"image/link", "http://127.0.0.1/shed/"}}},
        {"every entry mapping",
         Feed("<title>T</title><entry><title>One</title>"
              "<link rel=\"alternate\" href=\"http://127.0.0.1/1\"/>"
              "<summary>Short</summary><content>Long</content>"
              "<published>2026-12-02T00:00:00Z</published><updated>2026-12-03T00:00:00Z</updated>"
              "<id>tag:x,2026:1</id><author><name>Ann</name><email>a@x</email></author>"
              "<category term=\"news\"/></entry>"),
         "",
         {{"item[1]/title", "One"},
          {"item[1]/link", "http://127.0.0.1/1"},
          {"item[1]/description", "Short"},
          {"item[1]/atom:content", "Long"},
          {"item[1]/pubDate", "2026-12-02T00:00:00Z"},
          {"item[1]/atom:updated", "2026-12-03T00:00:00Z"},
          {"item[1]/guid", "tag:x,2026:1"},
          {"item[1]/guid@isPermaLink", "false"},
          {"item[1]/author", "Ann"},
          {"item[1]/category", "news"}}},
        {"missing optional parts: content and updated stand in, no subtitle",
         Feed("<title>Bare</title><icon>http://127.0.0.1/i.ico</icon>"
              "<entry><title>E</title><content>Body</content>"
              "<updated>2026-12-04T00:00:00Z</updated><id>http://127.0.0.1/e</id>"
              "<link href=\"http://127.0.0.1/e\"/></entry>"),
         "",
         {{"/description", "Bare"},
          {"/link", ""},
          {"image/url", "http://127.0.0.1/i.ico"},
          {"item[1]/description", "Body"},
          {"item[1]/pubDate", "2026-12-04T00:00:00Z"},
          {"item[1]/guid", "http://127.0.0.1/e"},
          {"item[1]/guid@isPermaLink", ""},
          {"item[1]/author", ""}}},
        {"relative links resolve against the address and xml:base",
         Feed("<title>R</title><link href=\"../index.html\"/>"
              "<entry><link href=\"posts/1.html\"/><title>a</title></entry>"
              "<entry xml:base=\"http://127.0.0.2/other/dir/\"><link href=\"2.html?x=1\"/>"
              "<title>b</title></entry>"
              "<entry><link href=\"/root.html\"/><title>c</title></entry>"
              "<entry><link href=\"http://127.0.0.3/abs\"/><title>d</title></entry>"),
         "http://127.0.0.1/blog/feeds/atom.xml",
         {{"/link", "http://127.0.0.1/blog/index.html"},
          {"item[1]/link", "http://127.0.0.1/blog/feeds/posts/1.html"},
          {"item[2]/link", "http://127.0.0.2/other/dir/2.html?x=1"},
          {"item[3]/link", "http://127.0.0.1/root.html"},
          {"item[4]/link", "http://127.0.0.3/abs"}}},
        {"relative links stay as written without an address",
         Feed("<title>R</title><entry><link href=\"posts/1.html\"/><title>a</title></entry>"),
         "",
         {{"item[1]/link", "posts/1.html"}}},
        {"several links: the first alternate one wins, the others stay as atom:link",
         Feed("<title>L</title><entry><title>x</title>"
              "<link rel=\"self\" href=\"http://127.0.0.1/self\"/>"
              "<link rel=\"alternate\" type=\"text/html\" href=\"http://127.0.0.1/html\"/>"
              "<link href=\"http://127.0.0.1/second\"/>"
              "<link rel=\"enclosure\" href=\"http://127.0.0.1/a.mp3\" length=\"9\"/></entry>"),
         "",
         {{"item[1]/link", "http://127.0.0.1/html"},
          {"item[1]/atom:link@rel", "enclosure"},
          {"item[1]/atom:link@href", "http://127.0.0.1/a.mp3"},
          {"item[1]/atom:link@length", "9"}}},
        {"html and xhtml text",
         Feed("<title type=\"html\">A &amp;lt;b&amp;gt; &lt;i&gt;x&lt;/i&gt;</title>"
              "<entry><title type=\"xhtml\"><div xmlns=\"http://www.w3.org/1999/xhtml\">"
              "Top <b>bold</b></div></title>"
              "<summary><![CDATA[<b>cdata</b>]]></summary></entry>"
              "<!-- <entry> in a comment -->"
              "<entry><title>second</title><summary type=\"xhtml\">"
              "<div xmlns=\"http://www.w3.org/1999/xhtml\"><p a='&gt;'>One &amp; <br/>two</p>"
              "<div>inner</div></div></summary></entry>"),
         "",
         {{"/title", "A &lt;b&gt; <i>x</i>"},
          {"item[1]/title", "Top <b>bold</b>"},
          {"item[1]/description", "<b>cdata</b>"},
          {"item[2]/description", "<p a='&gt;'>One &amp; <br/>two</p><div>inner</div>"}}},
        {"an entry without a title",
         Feed("<title>N</title><entry><summary>Only a summary</summary></entry>"),
         "",
         {{"item[1]/title", ""}, {"item[1]/description", "Only a summary"}}},
        {"Atom under a prefix of its own",
         "<a:feed xmlns:a=\"http://www.w3.org/2005/Atom\"><a:title>P</a:title>"
         "<a:id>urn:p</a:id><a:entry><a:title>e</a:title></a:entry></a:feed>",
         "",
         {{"/title", "P"}, {"/a:id", "urn:p"}, {"item[1]/title", "e"}}},
    };
}

TEST_F(AtomReaderTest, MapsEachPartOfTheFeed) {
    for (const AtomCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Read(c.document, c.address), 0) << errorText;
        EXPECT_EQ(model.Version(), 3);
        EXPECT_EQ(model.SourceFormat(), "Atom 1.0");
        EXPECT_FALSE(model.Changed());
        EXPECT_EQ(model.DocumentText(), c.document);
        for (const auto& [path, value] : c.values) EXPECT_EQ(Path(path), value) << path;
    }
}

TEST_F(AtomReaderTest, AtomMovesFromTheDefaultNamespaceToAPrefix) {
    ASSERT_EQ(Read(Feed("<title>x</title>")), 0);
    EXPECT_EQ(model.DefaultNamespace(), "");
    ASSERT_EQ(model.NamespaceCount(), 1u);
    EXPECT_EQ(model.Prefixes().Get(0), "atom");
    EXPECT_EQ(model.URIs().Get(0), kAtom);

    // A prefix the feed already gives Atom is used; one it gives another namespace is not.
    ASSERT_EQ(Read("<feed xmlns='http://www.w3.org/2005/Atom' xmlns:atom='urn:other'>"
                   "<title>x</title><id>i</id></feed>"),
              0);
    EXPECT_EQ(Path("/atom10:id"), "i");
}

TEST_F(AtomReaderTest, SourceFormatNamesEveryLayout) {
    const std::pair<const char*, const char*> kCases[] = {
        {"rss091.xml", "RSS 0.91"}, {"rss092.xml", "RSS 0.92"},    {"rss20.xml", "RSS 2.0"},
        {"rdf.xml", "RSS 1.0"},     {"other-root.xml", "RSS 2.0"}, {"atom-blog.xml", "Atom 1.0"},
    };
    for (const auto& [file, format] : kCases) {
        ASSERT_EQ(Read(Fixture(file)), 0) << file << ": " << errorText;
        EXPECT_EQ(model.SourceFormat(), format) << file;
    }
    // A root named feed outside Atom's namespace is no Atom feed.
    ASSERT_EQ(Read("<feed><channel><title>t</title></channel></feed>"), 0);
    EXPECT_EQ(model.SourceFormat(), "RSS 2.0");
    EXPECT_EQ(Path("/title"), "t");
    EXPECT_EQ(model.Reset(), 0);
    EXPECT_EQ(model.SourceFormat(), "");
}

// A feed as each common kind of producer writes it, read and then written as RSS 2.0 that
// reads back to the same items.
TEST_F(AtomReaderTest, ProducerStyleFeedsConvertToRss) {
    struct Producer {
        const char* file;
        size_t items;
        std::vector<std::pair<const char*, const char*>> values;
    };
    const Producer kProducers[] = {
        {"atom-blog.xml",
         2,
         {{"/title", "Allotment Notes"},
          {"/link", "http://127.0.0.1/blog"},
          {"/generator", "Blog Engine"},
          {"/atom:link@rel", "self"},
          {"image/url", "http://127.0.0.1/blog/icon-32.png"},
          {"item[1]/title", "Frost &#038; the broad beans"},
          {"item[1]/author", "Ruth"},
          {"item[1]/pubDate", "2026-12-19T07:30:00Z"},
          {"item[1]/category", "Weather"},
          {"item[1]/description", "The beans survived. Mostly."},
          {"item[1]/atom:content", "<p>The beans survived. <em>Mostly.</em></p>"},
          {"item[1]/thr:total", "3"},
          {"item[2]/link", "http://127.0.0.1/blog/2026/12/seeds/"}}},
        {"atom-code.xml",
         2,
         {{"/title", "Recent Commits to lathe:main"},
          {"/description", "Recent Commits to lathe:main"},
          {"/link", "http://127.0.0.1/octo/lathe/commits/main"},
          {"item[1]/title", "Fix spindle speed rounding"},
          {"item[1]/media:thumbnail@url", "http://127.0.0.1/avatars/mira.png"},
          {"item[1]/description",
           "<pre style='white-space:pre-wrap;width:81ex'>Fix spindle speed rounding\n\n"
           "Speeds below 1 rpm were shown as 0.</pre>"},
          {"item[2]/author", "jonas"}}},
        {"atom-video.xml",
         1,
         {{"/title", "Workshop Channel"},
          {"/link", "http://127.0.0.1/channel/UC42"},
          {"/yt:channelId", "UC42"},
          {"/atom:author", "Workshop Channel"},
          {"item[1]/title", "Truing a grinding wheel"},
          {"item[1]/link", "http://127.0.0.1/watch?v=abc123"},
          {"item[1]/pubDate", "2026-12-18T15:00:07+00:00"},
          {"item[1]/yt:videoId", "abc123"},
          {"item[1]/guid", "yt:video:abc123"}}},
    };
    for (const Producer& p : kProducers) {
        SCOPED_TRACE(p.file);
        ASSERT_EQ(Read(Fixture(p.file)), 0) << errorText;
        ASSERT_EQ(model.ItemCount(), p.items);
        for (const auto& [path, value] : p.values) EXPECT_EQ(Path(path), value) << path;

        std::vector<std::string> before;
        for (const auto& [path, value] : p.values) before.push_back(Path(path));
        const std::string rss = Written();
        EXPECT_EQ(rss.find("<rss version=\"2.0\""), rss.find("<rss"));
        EXPECT_NE(rss.find(" xmlns:atom=\"http://www.w3.org/2005/Atom\""), std::string::npos);
        ASSERT_EQ(Read(rss), 0) << errorText << "\n" << rss;
        EXPECT_EQ(model.SourceFormat(), "RSS 2.0");
        ASSERT_EQ(model.ItemCount(), p.items);
        size_t k = 0;
        for (const auto& [path, value] : p.values) EXPECT_EQ(Path(path), before[k++]) << path;
    }
}

TEST_F(AtomReaderTest, AFeedWithoutEntriesOrTitleStillReads) {
    ASSERT_EQ(Read(Feed("")), 0);
    EXPECT_EQ(model.ItemCount(), 0u);
    EXPECT_EQ(Path("/title"), "");
    // Nothing to stand for the channel's title: the RSS writer refuses, as for any feed.
    model.SetChanged(true);
    int32_t code = 0;
    model.ReadFeedDocument(code);
    EXPECT_EQ(code, 234);
}

// Inputs built to be costly: they must end, with a code or with the feed read.
TEST_F(AtomReaderTest, ThousandsOfLinksAndDeepContentEnd) {
    std::string links;
    for (int i = 0; i < 5000; ++i)
        links += "<link rel=\"related\" href=\"r" + std::to_string(i) + "\"/>";
    std::string entries;
    for (int e = 0; e < 20; ++e)
        entries += "<entry><title>e" + std::to_string(e) + "</title>" + links +
                   "<link href=\"http://127.0.0.1/" + std::to_string(e) + "\"/>" + links +
                   "</entry>";
    ASSERT_EQ(Read(Feed("<title>many</title>" + entries), "http://127.0.0.1/f/"), 0);
    ASSERT_EQ(model.ItemCount(), 20u);
    EXPECT_EQ(Path("item[20]/link"), "http://127.0.0.1/19");
    EXPECT_EQ(Path("item[20]/atom:link@href"), "r4999");

    auto deep = [](int depth) {
        std::string open, close;
        for (int i = 0; i < depth; ++i) {
            open += "<span>";
            close += "</span>";
        }
        return Feed("<title>deep</title><entry><content type=\"xhtml\"><div>" + open + "x" + close +
                    "</div></content></entry>");
    };
    ASSERT_EQ(Read(deep(100)), 0) << errorText;
    EXPECT_EQ(Path("item[1]/description").size(), 100u * 13 + 1);
    // Deeper than the parser nests: out of memory, as for any document.
    EXPECT_EQ(Read(deep(200)), 200);
}

// Every cut and every damaged byte of real-shaped feeds, read as bytes and for a code page:
// a code or a model, never a crash (the sanitizer builds run this too).
TEST_F(AtomReaderTest, DamagedFeedsNeverCrash) {
    for (const char* file : {"atom-blog.xml", "atom-code.xml"}) {
        const std::string whole = Fixture(file);
        for (uint32_t codePage : {0u, 1252u}) {
            model.SetTextCodePage(codePage);
            for (size_t cut = 0; cut < whole.size(); cut += 7) Read(whole.substr(0, cut));
            for (size_t at = 0; at < whole.size(); at += 5) {
                for (char damage : {'<', '>', '"', '\0', '\xE9'}) {
                    std::string damaged = whole;
                    damaged[at] = damage;
                    if (Read(damaged) == 0) {
                        EXPECT_FALSE(model.SourceFormat().empty());
                    }
                }
            }
        }
    }
}

TEST(ResolveReferenceTest, Forms) {
    const std::pair<const char*, const char*> kCases[] = {
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g",
         "http:/"
         "/g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../../../g", "http://a/g"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"https://other/x", "https://other/x"},
        {"mailto:a@b", "mailto:a@b"},
    };
    for (const auto& [reference, expected] : kCases)
        EXPECT_EQ(ResolveReference("http://a/b/c/d;p?q", reference), expected) << reference;
    EXPECT_EQ(ResolveReference("", "x/y"), "x/y");
    EXPECT_EQ(ResolveReference("http://h", "x"), "http://h/x");
}

}  // namespace
}  // namespace engine
