// The XML document object: preparation, the path language and its codes, names, texts,
// attributes, the namespace table and the receiver of the root's declarations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/xml/CodePage.h"
#include "engine/xml/RecordTree.h"
#include "engine/xml/XmlDocument.h"
#include "engine/xml/xmlpimpl.h"

namespace {

using engine::XmlDocument;

// The root holds channel and extra. Channel holds title, dc:creator, an empty item and an item
// with one child x, so "/rss/[1]/[4]/[1]" reaches x, while "item" by name stops at the first,
// childless item. Adding or moving an element shifts the indexes used in the path tests.
constexpr const char* kFeed =
    "<rss xmlns='urn:d' xmlns:dc='urn:dc' version='2.0'>"
    "<channel><title>T</title><dc:creator>c</dc:creator><item/>"
    "<item n='1'><x/></item></channel><extra/></rss>";

class Document : public testing::Test {
  protected:
    // Prepare runs before each parse, so a test may call this repeatedly and start from an empty
    // tree each time. The ASSERT leaves only this helper: after a failed parse the calling test
    // still runs on, already marked as failed.
    void Load(const char* text) {
        document.Prepare();
        ASSERT_EQ(document.Parse(text), 0) << document.LastErrorText();
    }
    // Passing 1252 explicitly keeps the results independent of the machine's own ANSI code page.
    // With it the code page setting is 0, so no byte is taken as the lead byte of a pair.
    XmlDocument document{1252};
};

// A failing path leaves the cursor on the last element it reached: "/rss/channel/nope" gives 208
// and stays on channel. A bad index or malformed step gives 207, an unknown child name 208, and a
// first step that does not name the root 209. No slash is needed after "]", so "[1]abc" looks for
// a child abc of channel.
TEST_F(Document, PathsSelectAndFailWithTheirCodes) {
    Load(kFeed);
    const struct {
        const char* path;
        int code;
        const char* cursor;  // qualified name of the element under the cursor afterwards
    } cases[] = {
        {"/", 0, "rss"},
        {"/rss", 0, "rss"},
        {"/rss/", 0, "rss"},
        {"/urn:drss", 0, "rss"},  // namespace URI followed by the local name
        {"/rss/[2]", 0, "extra"},
        {"/rss/[1]/[2]", 0, "dc:creator"},
        {"/rss/[1]/[2]/", 0, "dc:creator"},
        {"/rss//[1]", 0, "channel"},
        {"/rss/channel/dc:creator", 0, "dc:creator"},
        {"/rss/channel/creator", 0, "dc:creator"},
        {"/rss/channel/urn:dccreator", 0, "dc:creator"},
        {"/rss/channel/item", 0, "item"},
        {"/rss/[1]/[4]/[1]", 0, "x"},
        {"/rss/[1]abc", 208, "channel"},
        {"/rss/[1]/[4]x", 0, "x"},
        {"/rss/[3]", 207, "rss"},
        {"/rss/[0]", 207, "rss"},
        {"/rss/[-1]", 207, "rss"},
        {"/rss/[a]", 207, "rss"},
        {"/rss/[]", 207, "rss"},
        {"/rss/[1", 207, "rss"},
        {"/rss/[99999999999999999999]", 207, "rss"},
        {"/rss/[1]/[1]/[1]", 207, "title"},
        {"/rss/channel/item/[1]", 207, "item"},  // an empty-element tag has no children
        {"/rss/channel/nope", 208, "channel"},
        {"/rss/channel/1x", 207, "channel"},
        {"/feed", 209, "rss"},
        {"/feed/[1]", 209, "rss"},
        {"/1x", 207, "rss"},
        {"//", 207, "rss"},
        {"/[1]", 207, "rss"},
        {"/dc:rss", 209, "rss"},
    };
    // One document serves all the cases without reloading. That works because each path starts
    // with "/" and so begins at the root, whatever the case before it left under the cursor.
    for (const auto& c : cases) {
        EXPECT_EQ(document.SetXPath(c.path), c.code) << c.path;
        EXPECT_EQ(document.QualifiedName(), c.cursor) << c.path;
        // The path is kept exactly as it was given, even when it could not be followed to its end.
        EXPECT_EQ(document.XPath(), c.path);
        if (c.code != 0) {
            EXPECT_EQ(document.LastError(), c.code);
        }
    }
    EXPECT_EQ(document.SetXPath("/feed"), 209);
    EXPECT_EQ(document.LastErrorText(), "Top element does not match start of path.");
    EXPECT_EQ(document.SetXPath("/rss/[7]"), 207);
    EXPECT_EQ(document.LastErrorText(), "Invalid XPath.");
    EXPECT_EQ(document.SetXPath("/rss/none"), 208);
    EXPECT_EQ(document.LastErrorText(), "No such child.");
}

// Each step here depends on the cursor left by the one before, so the order of the calls matters.
// Title has no children, so "[1]" fails with 207 and the cursor stays on title.
TEST_F(Document, RelativePathsMoveOnFromTheCursor) {
    Load(kFeed);
    EXPECT_EQ(document.SetXPath("/rss/"), 0);
    EXPECT_EQ(document.SetXPath("[1]"), 0);
    EXPECT_EQ(document.QualifiedName(), "channel");
    EXPECT_EQ(document.SetXPath("title/"), 0);
    EXPECT_EQ(document.QualifiedName(), "title");
    EXPECT_EQ(document.SetXPath("[1]"), 207);
    EXPECT_EQ(document.QualifiedName(), "title");
    // A leading "/" always starts again from the root.
    EXPECT_EQ(document.SetXPath("//title"), 207);
    // The leading "/" had already put the cursor on the root when the empty step after it failed,
    // so the earlier position on title is lost.
    EXPECT_EQ(document.QualifiedName(), "rss");
    EXPECT_EQ(document.SetXPath("/rss/[1]/title"), 0);
    // An empty path succeeds and leaves the cursor where it is.
    EXPECT_EQ(document.SetXPath(""), 0);
    EXPECT_EQ(document.QualifiedName(), "title");
}

// A parse leaves no element selected; only a path starting with "/" sets the cursor. Until then
// relative steps return 0 without being checked, so even the malformed "[" and "1x" succeed.
TEST_F(Document, WithoutCurrentElementStepsChangeNothing) {
    Load(kFeed);
    EXPECT_FALSE(document.HasCurrent());
    for (const char* path : {"[5]", "nothing", "1x", "[", "a/[2]/b"}) {
        EXPECT_EQ(document.SetXPath(path), 0) << path;
        EXPECT_FALSE(document.HasCurrent());
    }
    EXPECT_EQ(document.QualifiedName(), "");
    // Without a cursor the count is 0, not the -1 that marks an empty-element tag.
    EXPECT_EQ(document.ChildCount(), 0);
    EXPECT_EQ(document.Text(), "");
    EXPECT_EQ(document.AttributeCount(), 0);
}

TEST_F(Document, WithoutElementsEveryPathFailsWith210) {
    for (const char* text : {"", "just text", "<?xml version='1.0'?><!-- c -->"}) {
        Load(text);
        // The empty path succeeds even without a tree. A relative step such as "[1]" gives 210
        // here, whereas with a tree but no cursor it would return 0.
        EXPECT_EQ(document.SetXPath(""), 0);
        EXPECT_EQ(document.SetXPath("/"), 210) << text;
        EXPECT_EQ(document.SetXPath("[1]"), 210);
        EXPECT_EQ(document.LastErrorText(),
                  "DOM tree unavailable (set BuildDOM to true and reparse).");
    }
}

// The unprefixed a takes its URI from the default namespace though its prefix is empty, and
// xmlns='' on c removes that default again. The paths name the root in three ways: as written, by
// local name, and as URI plus local name, "urn:p" followed by "r".
TEST_F(Document, NamesOfTheCurrentElement) {
    Load("<p:r xmlns:p='urn:p' xmlns='urn:d'><a/><p:b/><c xmlns=''/></p:r>");
    const struct {
        const char* path;
        const char* qualified;
        const char* local;
        const char* prefix;
        const char* uri;
    } cases[] = {
        {"/", "p:r", "r", "p", "urn:p"},
        {"/p:r/[1]", "a", "a", "", "urn:d"},
        {"/r/[2]", "p:b", "b", "p", "urn:p"},
        {"/urn:pr/[3]", "c", "c", "", ""},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(document.SetXPath(c.path), 0) << c.path;
        EXPECT_EQ(document.QualifiedName(), c.qualified);
        EXPECT_EQ(document.LocalName(), c.local);
        EXPECT_EQ(document.Prefix(), c.prefix);
        EXPECT_EQ(document.NamespaceURI(), c.uri);
    }
}

// A count of -1 tells <e/> from <f></f>, which has 0, so code that loops over children must allow
// for a negative count. Text on both sides of a child is joined: "t" and "u" around h give "tu".
TEST_F(Document, ChildCountAndText) {
    Load("<r><e/><f></f><g>t<h/>u</g></r>");
    const struct {
        const char* path;
        int32_t children;
        const char* text;
    } cases[] = {{"/", 3, ""}, {"/r/[1]", -1, ""}, {"/r/[2]", 0, ""}, {"/r/[3]", 1, "tu"}};
    for (const auto& c : cases) {
        ASSERT_EQ(document.SetXPath(c.path), 0);
        EXPECT_EQ(document.ChildCount(), c.children) << c.path;
        EXPECT_EQ(document.Text(), c.text) << c.path;
        // This reads one byte past the view. A string_view does not promise a zero there in
        // general, but the text the document returns must have one.
        EXPECT_EQ(document.Text().data()[document.Text().size()], '\0');
    }
}

// The tag has five entries but the count is 4, because xmlns:p is a declaration and not an
// attribute. Indexes start at 1 and follow the written order, hence expected[k - 1].
TEST_F(Document, AttributesByIndexAndByName) {
    Load("<r xmlns:p='urn:p' Version='2.0' p:x='1' xml:lang='en' y=''><e/></r>");
    ASSERT_EQ(document.SetXPath("/"), 0);
    ASSERT_EQ(document.AttributeCount(), 4);
    const struct {
        const char* prefix;
        const char* local;
        const char* value;
    } expected[] = {{"", "Version", "2.0"}, {"p", "x", "1"}, {"xml", "lang", "en"}, {"", "y", ""}};
    for (int k = 1; k <= 4; ++k) {
        std::string_view prefix, local, value;
        EXPECT_EQ(document.AttributePrefix(k, prefix), 0);
        EXPECT_EQ(document.AttributeLocalName(k, local), 0);
        EXPECT_EQ(document.AttributeValue(k, value), 0);
        EXPECT_EQ(prefix, expected[k - 1].prefix);
        EXPECT_EQ(local, expected[k - 1].local);
        EXPECT_EQ(value, expected[k - 1].value);
    }
    // The old value shows that a failed call empties the output rather than leaving it untouched.
    std::string_view out = "stale";
    for (int bad : {0, 5, -1}) {
        EXPECT_EQ(document.AttributeValue(bad, out), 101);
        EXPECT_EQ(out, "");
        EXPECT_EQ(document.LastErrorText(), "Invalid attribute index.");
    }
    // Lookup by name compares whole local names and ignores case. So "LANG" finds xml:lang, while
    // "p:x" finds nothing because the prefix is not part of the name compared, and "versio" is not
    // accepted as a part of "Version".
    EXPECT_EQ(document.AttributeValueByName("version", out), 0);
    EXPECT_EQ(out, "2.0");
    EXPECT_EQ(document.AttributeValueByName("VERSION", out), 0);
    EXPECT_EQ(document.AttributeValueByName("LANG", out), 0);
    EXPECT_EQ(out, "en");
    EXPECT_EQ(document.AttributeValueByName("p:x", out), 107);
    EXPECT_EQ(document.LastErrorText(), "Attribute does not exist.");
    EXPECT_EQ(document.AttributeValueByName("versio", out), 107);

    ASSERT_EQ(document.SetXPath("/r/[1]"), 0);
    // On an element with no attributes the code is 102 whatever the index, so 101 means that
    // attributes exist but the index is outside them.
    for (int k : {0, 1}) {
        EXPECT_EQ(document.AttributeLocalName(k, out), 102);
        EXPECT_EQ(document.LastErrorText(), "No attributes available.");
    }
    EXPECT_EQ(document.AttributeValueByName("version", out), 102);
}

// All three attributes have the local name "a" once case is ignored, so the written order decides
// and the value is "1".
TEST_F(Document, ByNameFindsTheFirstMatch) {
    Load("<r a='1' A='2' p:a='3' xmlns:p='u'/>");
    ASSERT_EQ(document.SetXPath("/"), 0);
    std::string_view out;
    EXPECT_EQ(document.AttributeValueByName("a", out), 0);
    EXPECT_EQ(out, "1");
}

// A failed parse keeps its records. The end tag </c> does not match b, yet b and its text are
// already in the tree and can be reached by path.
TEST_F(Document, ParseFailureGivesTheParserText) {
    document.Prepare();
    EXPECT_EQ(document.Parse("<a><b>x</b></c>"), 201);
    EXPECT_EQ(document.LastError(), 201);
    EXPECT_EQ(document.LastErrorText(), "Unbalanced element tag.");
    // What was recorded up to the failing byte can still be read.
    ASSERT_EQ(document.SetXPath("/a/[1]"), 0);
    EXPECT_EQ(document.Text(), "x");
}

// Without a resolver the document decodes references itself, in place; with one, every
// reference reaches it, and its result is what the element holds.
TEST_F(Document, EntityResolverSeesEveryReferenceWhileItIsSet) {
    constexpr const char* kText = "<a>x&lt;&#8217;&nbsp;y &amp;\nz</a>";
    std::vector<std::string> seen;
    // The name arrives without "&" and ";", and the result already holds the default replacement.
    // Only nbsp is overwritten, so lt still gives "<", and #8217, which does not fit in a byte,
    // stays as written. The callback refers to a local vector, so it must not be called after this
    // test body ends.
    document.SetEntityResolver([&](std::string_view name, std::string& result) {
        seen.emplace_back(name);
        if (name == "nbsp") result = "\xA0";
    });
    Load(kText);
    ASSERT_EQ(document.SetXPath("/a"), 0);
    EXPECT_EQ(document.Text(), "x<&#8217;\xA0y &\nz");
    EXPECT_EQ(seen, (std::vector<std::string>{"lt", "#8217", "nbsp", "amp"}));

    // A null resolver switches back to the built-in decoding. The unknown nbsp then stays as
    // written, and the list of seen names does not grow beyond the four from the first parse.
    document.SetEntityResolver(nullptr);
    Load(kText);
    ASSERT_EQ(document.SetXPath("/a"), 0);
    EXPECT_EQ(document.Text(), "x<&#8217;&nbsp;y &\nz");
    EXPECT_EQ(seen.size(), 4u);
}

// A "<" before a byte that cannot start a name (here 0x88, as a fuzzed feed had it) is
// refused where it stands, so no element without a name reaches the reader.
TEST_F(Document, TagStartingWithAHighByteIsRefused) {
    // The root's record was written before the failing byte, so rss can still be selected after
    // the 204.
    document.Prepare();
    EXPECT_EQ(document.Parse("<rss><channel><\x88\x9axtinput/></channel></rss>"), 204);
    EXPECT_EQ(document.LastErrorText(), "Invalid XML markup.");
    ASSERT_EQ(document.SetXPath("/"), 0);
    EXPECT_EQ(document.LocalName(), "rss");
}

TEST_F(Document, ParseStopsAtTheFirstZeroByte) {
    // The bytes are copied into a string because the next Prepare and Parse replace the tree they
    // come from.
    auto records = [&] {
        const engine::RecordTree& tree = document.Tree();
        return std::string(reinterpret_cast<const char*>(tree.Data()), tree.Size());
    };
    document.Prepare();
    ASSERT_EQ(document.Parse("<a>x"), 0);
    const std::string upToTheZero = records();
    // Read on, the bytes after the zero would give a a child and a text record.
    document.Prepare();
    // The length 13 has to be given: built from the literal alone, the string would end at the
    // zero and hold only "<a>x", and the test would prove nothing.
    const std::string text("<a>x\0<b/></a>", 13);
    EXPECT_EQ(document.Parse(std::string_view(text)), 0);
    EXPECT_EQ(records(), upToTheZero);
    document.Prepare();
    EXPECT_EQ(document.Parse(text.c_str()), 0);
    // A null pointer is accepted like an empty document and returns 0.
    EXPECT_EQ(document.Parse(static_cast<const char*>(nullptr)), 0);
}

// Long documents are searched for their end and parsed in pieces; wherever the zero byte
// falls, the parse and the length it reports end exactly there.
TEST_F(Document, LongDocumentEndsAtItsFirstZeroByte) {
    const std::string open = "<a>", close = "</a>";
    const size_t body = 3 * 65536;
    std::string whole = open + std::string(body, 'x') + close;
    // The zero is placed just before, on and just after 65536, on 131072, on the last byte of the
    // end tag, and right behind the whole document.
    for (const size_t zeroAt : {size_t{65535}, size_t{65536}, size_t{65537}, size_t{131072},
                                whole.size() - 1, whole.size()}) {
        SCOPED_TRACE(zeroAt);
        std::string text = whole;
        if (zeroAt < text.size()) text[zeroAt] = '\0';
        // The five bytes are a zero and an unmatched end tag. In the uncut case, reading past the
        // zero would fail with 201.
        text += std::string("\0</b>", 5);
        document.Prepare();
        // A starting value that matches no expected length shows that the call really sets it.
        size_t length = 7;
        ASSERT_EQ(document.Parse(std::string_view(text), length), 0);
        EXPECT_EQ(length, zeroAt);
        if (zeroAt == whole.size()) {
            ASSERT_EQ(document.SetXPath("/a"), 0);
            EXPECT_EQ(document.Text().size(), body);
        } else {
            // This holds for the last-byte cut too: "</a" without its ">" has not yet closed the
            // element.
            EXPECT_EQ(document.Parser().OpenElementCount(), 1);  // cut inside <a>
        }
    }
    // A failure in a later piece is still reported, with its text.
    std::string bad = open + std::string(body, 'x') + "</b>";
    document.Prepare();
    size_t length = 0;
    EXPECT_EQ(document.Parse(std::string_view(bad), length), 201);
    EXPECT_EQ(document.LastErrorText(), "Unbalanced element tag.");
}

// Prepare alone, with no parse after it, already empties the tree, so "/" gives 210 and not the
// old root.
TEST_F(Document, PrepareForgetsTheTreeAndThePath) {
    Load(kFeed);
    ASSERT_EQ(document.SetXPath("/rss/[1]"), 0);
    document.Prepare();
    EXPECT_EQ(document.XPath(), "");
    EXPECT_FALSE(document.HasCurrent());
    EXPECT_EQ(document.SetXPath("/"), 210);
    Load("<other/>");
    ASSERT_EQ(document.SetXPath("/"), 0);
    EXPECT_EQ(document.QualifiedName(), "other");
}

// Only the root's declarations are handed over, so xmlns:x on item does not appear. The default
// namespace comes with an empty prefix, which is why its entry reads "=urn:d".
TEST(DocumentNamespaces, RootDeclarationsGoToTheReceiverInOrder) {
    XmlDocument document(1252);
    std::vector<std::string> declared;
    int countSeen = -1;
    document.SetNamespaceReceiver([&](std::string_view prefix, std::string_view uri) {
        declared.push_back(std::string(prefix) + "=" + std::string(uri));
        countSeen = document.NamespaceCount();
        return 0;
    });
    document.Prepare();
    ASSERT_EQ(document.Parse("<?xml version='1.0'?><rss xmlns='urn:d' xmlns:dc='urn:dc' "
                             "xmlns:content='urn:c'><item xmlns:x='urn:x'/></rss>"),
              0);
    EXPECT_EQ(declared, (std::vector<std::string>{"=urn:d", "dc=urn:dc", "content=urn:c"}));
    // The value comes from the last call. The built-in xml prefix is not counted, or it would be
    // 4.
    EXPECT_EQ(countSeen, 3);
    // Every scope has ended with the document.
    EXPECT_EQ(document.NamespaceCount(), 0);

    // A second parse hands the declarations again.
    declared.clear();
    document.Prepare();
    ASSERT_EQ(document.Parse("<r xmlns:a='1'/>"), 0);
    EXPECT_EQ(declared, std::vector<std::string>{"a=1"});
}

// An empty end tag is accepted while no element is open, and r must still be treated as the root
// after it.
TEST(DocumentNamespaces, EmptyEndTagBeforeTheRootDoesNotHideItsDeclarations) {
    XmlDocument document(1252);
    int declared = 0;
    document.SetNamespaceReceiver([&](std::string_view, std::string_view) {
        ++declared;
        return 0;
    });
    document.Prepare();
    ASSERT_EQ(document.Parse("</><r xmlns:a='1'/>"), 0);
    EXPECT_EQ(declared, 1);
}

TEST(DocumentNamespaces, TableByIndex) {
    XmlDocument document(1252);
    document.Prepare();
    // The elements are left open on purpose. Scopes end with their elements, so a closed document
    // would leave the table empty.
    ASSERT_EQ(document.Parse("<r xmlns='urn:d' xmlns:p='urn:p'><a xmlns:q='urn:q'>"), 0);
    ASSERT_EQ(document.NamespaceCount(), 3);
    EXPECT_EQ(document.NamespacePrefixAt(0), "");
    EXPECT_EQ(document.NamespaceURIAt(0), "urn:d");
    EXPECT_EQ(document.NamespacePrefixAt(2), "q");
    EXPECT_EQ(document.NamespaceURIAt(2), "urn:q");
    // Unlike attributes, this table counts from 0. An index outside it gives an empty string, the
    // same answer as the default namespace's prefix at index 0, so callers must check the count to
    // tell them apart.
    EXPECT_EQ(document.NamespacePrefixAt(3), "");
    EXPECT_EQ(document.NamespaceURIAt(-1), "");
}

TEST(DocumentNamespaces, ReceiverCodeStopsTheParse) {
    XmlDocument document(1252);
    // Any code other than 0 from the receiver ends the parse and becomes its result. As 229 has no
    // message of its own, the text is the general one.
    document.SetNamespaceReceiver([](std::string_view, std::string_view) { return 229; });
    document.Prepare();
    EXPECT_EQ(document.Parse("<r xmlns:a='1'><b/></r>"), 229);
    EXPECT_EQ(document.LastErrorText(), "xmlpimpl: unknown error");
    // Without declarations the receiver is not called.
    document.Prepare();
    // The receiver is still set and would return 229, so a result of 0 proves it was not called.
    EXPECT_EQ(document.Parse("<r><b/></r>"), 0);
}

TEST(DocumentCodePage, FollowsTheAnsiCodePage) {
    EXPECT_EQ(XmlDocument(932).CodePageSetting(), 1);
    EXPECT_EQ(XmlDocument(1252).CodePageSetting(), 0);
    EXPECT_EQ(XmlDocument(936).CodePageSetting(), 0);
    // The default constructor follows the machine's code page, so the expected value is worked out
    // at run time.
    EXPECT_EQ(XmlDocument().CodePageSetting(), engine::SystemAnsiCodePage() == 932 ? 1 : 0);

    XmlDocument document(932);
    document.Prepare();
    // Under 932 the bytes 0x81 and 0x82 each take the next byte as text, so "<" opens no tag and
    // "&amp;" is not decoded.
    ASSERT_EQ(document.Parse("<a>\x81<\x82&amp;</a>"), 0);
    ASSERT_EQ(document.SetXPath("/"), 0);
    EXPECT_EQ(document.Text(), "\x81<\x82&amp;");
    // The setting is copied into the parser when a parse is prepared.
    document.SetCodePage(1252);
    document.Prepare();
    ASSERT_EQ(document.Parse("<a>\x82&amp;</a>"), 0);
    ASSERT_EQ(document.SetXPath("/"), 0);
    EXPECT_EQ(document.Text(), "\x82&");
}

// Children selected by index in every order give what a walk from the first child gives.
TEST(DocumentChildren, IndexSelectionMatchesAWalkInAnyOrder) {
    std::string text = "<r>";
    for (int i = 1; i <= 300; ++i) {
        text += "<c" + std::to_string(i) + " xmlns:p='u'>";
        for (int j = 1; j <= 3; ++j) text += "<p:g" + std::to_string(j) + "/>";
        text += "</c" + std::to_string(i) + ">";
    }
    text += "</r>";
    XmlDocument document(1252);
    document.Prepare();
    ASSERT_EQ(document.Parse(text), 0);

    std::vector<int> order;
    for (int i = 1; i <= 300; ++i) order.push_back(i);                    // forward
    for (int i = 300; i >= 1; --i) order.push_back(i);                    // backward
    // 7919 leaves 119 when divided by 300, and 119 shares no factor with 300, so each child is
    // visited exactly once: 1, 120, 239 and so on.
    for (int i = 0; i < 300; ++i) order.push_back((i * 7919) % 300 + 1);  // scattered
    for (int i = 0; i < 50; ++i) order.push_back(150);                    // the same again
    for (int i : order) {
        const std::string parent = "/r/[" + std::to_string(i) + "]";
        ASSERT_EQ(document.SetXPath(parent + "/"), 0);
        ASSERT_EQ(document.QualifiedName(), "c" + std::to_string(i));
        for (int j : {1, 2, 3, 2, 1, 3}) {
            ASSERT_EQ(document.SetXPath(parent + "/[" + std::to_string(j) + "]"), 0);
            ASSERT_EQ(document.QualifiedName(), "p:g" + std::to_string(j)) << i << "/" << j;
        }
        // The index just past the last child must fail, and the failure must not spoil the
        // selections that follow it.
        ASSERT_EQ(document.SetXPath(parent + "/[4]"), 207);
    }
    ASSERT_EQ(document.SetXPath("/r/[301]"), 207);
}

// The reader's walk: every item of a channel by index, and every child of each item by index,
// with root, channel and item selected again on every path. One sibling step per element.
TEST(DocumentChildren, SelectingEveryChildInTurnIsLinear) {
    constexpr int kItems = 3000;
    std::string text = "<rss><channel><title>t</title>";
    for (int i = 0; i < kItems; ++i) text += "<item><a/><b/><c/></item>";
    text += "</channel></rss>";
    XmlDocument document(1252);
    document.Prepare();
    ASSERT_EQ(document.Parse(text), 0);
    ASSERT_EQ(document.SetXPath("/rss/[1]"), 0);
    const int32_t children = document.ChildCount();
    ASSERT_EQ(children, kItems + 1);
    for (int32_t i = 1; i <= children; ++i) {
        const std::string item = "/rss/[1]/[" + std::to_string(i) + "]/";
        ASSERT_EQ(document.SetXPath(item), 0);
        for (int32_t j = 1; j <= document.ChildCount(); ++j) {
            ASSERT_EQ(document.SetXPath(item + "[" + std::to_string(j) + "]"), 0);
        }
    }
    // The limit is 2 * 3001 * 4 = 24008 steps. Walking from the first child again for each index
    // would cost about 4.5 million steps on the channel alone.
    EXPECT_LE(document.SiblingSteps(), uint64_t{2} * (kItems + 1) * 4);
}

}  // namespace
