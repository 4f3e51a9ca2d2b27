// The push parser: records, texts, events and codes, and the same outcome for every way of
// cutting the input into pieces.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/xml/XmlCodes.h"
#include "xml_test_util.h"

namespace {

using xmltest::DumpTree;
using xmltest::FailingByte;
using xmltest::Outcome;
using xmltest::ParseBytewise;
using xmltest::ParseInPieces;
using xmltest::ParseWhole;

std::string Records(std::string_view input, int codePageSetting = 0) {
    engine::xmlpimpl parser;
    parser.codePageSetting = codePageSetting;
    parser.Reset();
    const int code = parser.Feed(input);
    std::string dump = DumpTree(parser.Tree());
    if (code != 0) dump += "code " + std::to_string(code) + "\n";
    return dump;
}

struct RecordCase {
    const char* name;
    std::string input;
    std::string records;
};

void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.name;
}

class Records_ : public testing::TestWithParam<RecordCase> {};

TEST_P(Records_, AreWrittenInDocumentOrder) {
    EXPECT_EQ(Records(GetParam().input), GetParam().records) << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(
    Parser, Records_,
    testing::Values(
        RecordCase{"TextComesAfterChildren", "<a>x<b>y</b>z</a>",
                   "E(a children=1 attributes=0)\nE(b children=0 attributes=0)\nT(y)\nT(xz)\n"},
        RecordCase{"DeclarationsBeforeElementAttributesAfter",
                   "<p:a xmlns:p='urn:p' xmlns='urn:d' p:x='1' y=\"2\"><b/></p:a>",
                   "P(p=urn:p)\nP(=urn:d)\nE(a ns=p children=1 attributes=2)\nA(p:x=1)\n"
                   "A(y=2)\nE(b children=-1 attributes=0)\n"},
        RecordCase{"ValuelessAttributes", "<a b c='1'></a>",
                   "E(a children=0 attributes=2)\nA(b=)\nA(c=1)\n"},
        RecordCase{"EmptyElementTag", "<a b='1'/>", "E(a children=-1 attributes=1)\nA(b=1)\n"},
        // An attribute without a value just before "/>" is one attribute, and the "/" of
        // the empty-element tag never becomes an attribute of its own.
        RecordCase{"ValuelessAttributeBeforeSlash", "<a b/>",
                   "E(a children=-1 attributes=1)\nA(b=)\n"},
        RecordCase{"ValuelessAttributeSpaceSlash", "<a b />",
                   "E(a children=-1 attributes=1)\nA(b=)\n"},
        RecordCase{"UnquotedValues", "<a b=1 c=x&amp;y d=2/>",
                   "E(a children=-1 attributes=3)\nA(b=1)\nA(c=x&y)\nA(d=2)\n"},
        RecordCase{"ValueKeepsLineFeedsAndLessThan", "<a b=\"1\n<2\" c='&quot;&#65;'/>",
                   "E(a children=-1 attributes=2)\nA(b=1\n<2)\nA(c=\"A)\n"},
        RecordCase{"XmlPrefixNeedsNoDeclaration", "<a xml:lang='en'/>",
                   "E(a children=-1 attributes=1)\nA(xml:lang=en)\n"},
        RecordCase{"InnerDeclarationScopedToItsElement", "<a><b xmlns:q='u' q:x='1'/><c/></a>",
                   "E(a children=2 attributes=0)\nP(q=u)\nE(b children=-1 attributes=1)\n"
                   "A(q:x=1)\nE(c children=-1 attributes=0)\n"},
        // The byte that ends the name is consumed; what follows it is an attribute name.
        RecordCase{"HighByteEndsElementName",
                   "<ab\xE9"
                   "cd>",
                   "E(ab children=0 attributes=1)\nA(cd=)\n"},
        RecordCase{"ElementsStillOpenAtTheEnd", "<a><b>x",
                   "E(a children=0 attributes=0)\nE(b children=0 attributes=0)\n"},
        RecordCase{"TopLevelTextIsNotRecorded", "x\n<a/>y", "E(a children=-1 attributes=0)\n"},
        RecordCase{"UnknownAttributePrefixWritesNoHalfElement", "<a><b q:x='1'/></a>",
                   "E(a children=0 attributes=0)\ncode 203\n"},
        RecordCase{"UnbalancedEndTagStillEndsTheOpenElement", "<a><b>x</c>",
                   "E(a children=1 attributes=0)\nE(b children=0 attributes=0)\nT(x)\n"
                   "code 201\n"}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(Parser, RecordLayoutIsExact) {
    engine::xmlpimpl parser;
    ASSERT_EQ(parser.Feed("<a xmlns:p=\"u\" p:x=\"1\">t<p:b/></a>"), 0);
    std::string expected;
    auto u32 = [&](uint32_t v) { expected.append(reinterpret_cast<const char*>(&v), 4); };
    auto record = [&](char kind, uint32_t length) {
        expected += kind;
        u32(length);
    };
    auto str = [&](std::string_view s) { expected.append(s).append(1, '\0'); };
    const std::string_view xmlUri = engine::RecordTree::kXmlNamespaceURI;
    const uint32_t xmlLength = static_cast<uint32_t>(9 + 4 + xmlUri.size() + 1);
    // The two records every parse starts with.
    record('P', 11), u32(11), str(""), str("");
    record('P', xmlLength), u32(11 + xmlLength), str("xml"), str(xmlUri);
    const uint32_t p = 11 + xmlLength;
    const uint32_t a = p + 13;
    const uint32_t attr = a + 15;
    const uint32_t b = attr + 13;
    const uint32_t t = b + 19;
    const uint32_t end = t + 7;
    using engine::RecordTree;
    record('P', 13), u32(end), str("p"), str("u");
    // An element that ended with text points at its text record, the last of its subtree.
    record('E', 15), u32(t), u32(RecordTree::kEndedWithText | 1), str("a");
    record('A', 13), u32(p), str("x"), str("1");
    record('E', 19), u32(t), u32(RecordTree::kEmptyElementTag | RecordTree::kHasNamespace), u32(p),
        str("b");
    record('T', 7), str("t");
    const engine::RecordTree& tree = parser.Tree();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(tree.Data()), tree.Size()), expected);
    EXPECT_EQ(tree.Root(), a);
    EXPECT_EQ(tree.FirstChild(a), b);
    EXPECT_EQ(tree.Attribute(a, 1), attr);
    EXPECT_EQ(tree.Attribute(a, 2), 0u);
    EXPECT_EQ(tree.SubtreeEnd(a), end);
    EXPECT_EQ(tree.SubtreeEnd(b), t);
    EXPECT_EQ(tree.ElementText(a), "t");
    EXPECT_EQ(tree.ElementText(b), "");
    EXPECT_EQ(tree.ElementLocalName(b), "b");
    EXPECT_EQ(tree.ElementNamespace(b), p);
    EXPECT_EQ(tree.ElementNamespace(a), 0u);
    EXPECT_EQ(tree.ChildCount(a), 1);
    EXPECT_EQ(tree.ChildCount(b), -1);
    EXPECT_EQ(tree.NextSibling(b), 0u);
    EXPECT_EQ(tree.AttributeCount(a), 1u);
    EXPECT_EQ(tree.AttributeCount(b), 0u);
    EXPECT_EQ(tree.Attribute(b, 1), 0u);
}

// The text of the first element named `name` in the tree, by walking the records.
std::string TextOf(std::string_view input, std::string_view name, int codePageSetting = 0) {
    engine::xmlpimpl parser;
    parser.codePageSetting = codePageSetting;
    parser.Reset();
    const int code = parser.Feed(input);
    const engine::RecordTree& tree = parser.Tree();
    for (uint32_t at = 0; at < tree.Size(); at += tree.Length(at)) {
        if (tree.Kind(at) == engine::RecordTree::kElementKind &&
            tree.ElementLocalName(at) == name) {
            return std::string(tree.ElementText(at)) + (code ? "#" + std::to_string(code) : "");
        }
    }
    return "(no element)";
}

struct TextCase {
    const char* name;
    std::string input;
    std::string element;
    std::string text;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class Texts : public testing::TestWithParam<TextCase> {};

TEST_P(Texts, AreWhatTheElementHolds) {
    EXPECT_EQ(TextOf(GetParam().input, GetParam().element), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Parser, Texts,
    testing::Values(
        TextCase{"DecimalReference", "<a>&#65;</a>", "a", "A"},
        TextCase{"DecimalReferenceHighByte", "<a>&#233;</a>", "a", "\xE9"},
        TextCase{"DecimalReferenceLeadingZeros", "<a>&#00065;</a>", "a", "A"},
        TextCase{"ReferenceAboveByteKeptAsWritten", "<a>&#8217;</a>", "a", "&#8217;"},
        TextCase{"TwentyDigitsKeptAsWritten", "<a>&#99999999999999999999;</a>", "a",
                 "&#99999999999999999999;"},
        TextCase{"NegativeKeptAsWritten", "<a>&#-5;</a>", "a", "&#-5;"},
        TextCase{"EmptyNumberGivesNothing", "<a>x&#;y</a>", "a", "xy"},
        TextCase{"ZeroGivesNothing", "<a>x&#0;y</a>", "a", "xy"},
        TextCase{"UnknownNameKeptAsWritten", "<a>&nbsp;</a>", "a", "&nbsp;"},
        TextCase{"NamesAreCaseSensitive", "<a>&LT;</a>", "a", "&LT;"},
        TextCase{"FiveNames", "<a>&lt;&gt;&amp;&apos;&quot;</a>", "a", "<>&'\""},
        TextCase{"SemicolonIsOptional", "<a>x&lt y</a>", "a", "x< y"},
        TextCase{"NameEndedByTag", "<a>&amp</a>", "a", "&"},
        TextCase{"LoneAmpersand", "<a>a & b</a>", "a", "a & b"},
        TextCase{"UnknownWithoutSemicolon", "<a>&foo bar</a>", "a", "&foo bar"},
        TextCase{"WhitespaceAroundTextDropped", "<a>  x  </a>", "a", "x"},
        TextCase{"LinesKeepInnerWhitespace", "<d>\n  one\n  two\n</d>", "d", "one\n  two"},
        TextCase{"CarriageReturnsKept", "<a>x\r\ny</a>", "a", "x\r\ny"},
        TextCase{"CommentAndInstructionAddNothing", "<a>x<!-- c -->y<?p q?>z</a>", "a", "xyz"},
        TextCase{"CData", "<a><![CDATA[x<y&amp;]]></a>", "a", "x<y&amp;"},
        // The body runs to the first "]]>", past brackets and ">" that do not make one.
        TextCase{"CDataWithBracketsAndMarkup", "<a><![CDATA[<p>[x]</p>]] >]]]]></a>", "a",
                 "<p>[x]</p>]] >]]"},
        TextCase{"CDataWithoutDroppedWhitespace", "<r><d>t</d><c><![CDATA[x]]></c></r>", "c", "x"},
        // Once whitespace before markup has been dropped, later CDATA bodies get a space.
        TextCase{"CDataAfterDroppedWhitespace", "<r><d>t \n</d><c><![CDATA[x]]></c></r>", "c",
                 " x"},
        TextCase{"OtherSectionsAddNothing", "<a><![IGNORE[x]]></a>", "a", ""},
        TextCase{"EntityAtEndOfText", "<a>x &amp;</a>", "a", "x &"},
        TextCase{"TrailingEntitySpaceDropped", "<a>x&#32;</a>", "a", "x"},
        TextCase{"EndTagWithSpaces", "<a>x</a  >", "a", "x"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// Character references in both forms, in text and in quoted and unquoted values: below 256
// the byte, from 256 up (or negative, or too long to read) the reference as written.
TEST(Parser, CharacterReferencesGiveTheByteOrStayAsWritten) {
    struct Case {
        std::string reference;
        std::string result;
    };
    const Case cases[] = {
        {"&#65;", "A"},
        {"&#x41;", "A"},
        {"&#X41;", "A"},
        {"&#x0041;", "A"},
        {"&#255;", "\xFF"},
        {"&#xff;", "\xFF"},
        {"&#xFF;", "\xFF"},
        {"&#256;", "&#256;"},
        {"&#x100;", "&#x100;"},
        {"&#8217;", "&#8217;"},
        {"&#x2019;", "&#x2019;"},
        {"&#X2019;", "&#X2019;"},
        {"&#xFFFFFFFFFFFFFFFFFFFF;", "&#xFFFFFFFFFFFFFFFFFFFF;"},
        {"&#x-41;", "&#x-41;"},
        {"&#x41", "A"},
        {"&#x2019", "&#x2019"},
        // No digits read as 0, which gives nothing, as "&#;" does.
        {"&#x;", ""},
        {"&#xZZ;", ""},
        {"&#x0;", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextOf("<a>x" + c.reference + " y</a>", "a"), "x" + c.result + " y")
            << c.reference;
        const std::string attribute = "A(v=x" + c.result + " y)\n";
        EXPECT_EQ(Records("<a v='x" + c.reference + " y'/>"),
                  "E(a children=-1 attributes=1)\n" + attribute)
            << c.reference;
        EXPECT_EQ(Records("<a v=\"x" + c.reference + " y\"/>"),
                  "E(a children=-1 attributes=1)\n" + attribute)
            << c.reference;
        EXPECT_EQ(Records("<a v=x" + c.reference + "/>"),
                  "E(a children=-1 attributes=1)\nA(v=x" + c.result + ")\n")
            << c.reference;
    }
}

TEST(Parser, LeadBytesTakeTheNextByteAsText) {
    struct Case {
        std::string input;
        std::string with932;
        std::string without;
    };
    const Case cases[] = {
        {"<a>\x81&amp;</a>", "\x81&amp;", "\x81&"},
        {"<a>\x9F<b/></a>", "\x9F<b/>", "\x9F"},
        {"<a>\xE0<x</a>", "\xE0<x", "(no element)"},
        {"<a>\xEF&lt;</a>", "\xEF&lt;", "\xEF<"},
        {"<a>\xA0&lt;\xF0&lt;\x80&lt;</a>", "\xA0<\xF0<\x80<", "\xA0<\xF0<\x80<"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextOf(c.input, "a", 1), c.with932) << c.input;
        if (c.without != "(no element)") {
            EXPECT_EQ(TextOf(c.input, "a", 0), c.without);
        }
    }
    // Attribute values have no lead bytes.
    EXPECT_EQ(Records("<a b='\x81'/>", 1), "E(a children=-1 attributes=1)\nA(b=\x81)\n");
}

struct CodeCase {
    const char* name;
    std::string input;
    int code;
    size_t failingByte;  // npos when the parse succeeds
};

void PrintTo(const CodeCase& c, std::ostream* os) {
    *os << c.name;
}

class Codes : public testing::TestWithParam<CodeCase> {};

TEST_P(Codes, AreRaisedAtTheRightByte) {
    const CodeCase& c = GetParam();
    const Outcome whole = ParseWhole(c.input);
    EXPECT_EQ(whole.code, c.code) << c.input;
    EXPECT_EQ(FailingByte(c.input), c.failingByte) << c.input;
    // The same code, records and events however the input is cut.
    EXPECT_EQ(ParseBytewise(c.input), whole);
    for (size_t cut = 1; cut < c.input.size(); ++cut) {
        ASSERT_EQ(ParseInPieces(c.input, {cut}), whole) << "cut at " << cut;
    }
}

constexpr size_t kNone = std::string::npos;

INSTANTIATE_TEST_SUITE_P(
    Parser, Codes,
    testing::Values(
        CodeCase{"Empty", "", 0, kNone}, CodeCase{"OnlyText", "just text &amp; more", 0, kNone},
        CodeCase{"OnlyMarkup", "<?xml version='1.0'?><!-- c --><!DOCTYPE x>", 0, kNone},
        CodeCase{"EndsInsideTag", "<a b='1", 0, kNone},
        CodeCase{"EndsWithOpenElements", "<a><b>", 0, kNone},
        CodeCase{"WrongEndTag", "<a><b>x</b></c>", 201, 14},
        CodeCase{"EndTagWithoutStart", "</a>", 201, 3},
        // The open element's name must be the whole end tag name, not a part.
        CodeCase{"EndTagLongerThanOpenName", "<item></items>", 201, 13},
        CodeCase{"EndTagShorterThanOpenName", "<items></item>", 201, 13},
        CodeCase{"EndTagNamesAnOuterElement", "<a><b></a>", 201, 9},
        CodeCase{"EmptyEndTagWithOpenElement", "<a></>", 201, 5},
        CodeCase{"EndTagWithAttribute", "<a></a x>", 204, 8},
        CodeCase{"EndTagWithSlash", "<a></a/>", 204, 7}, CodeCase{"NoValue", "<a b=>", 204, 5},
        CodeCase{"HighByteInNameBreaksEndTag",
                 "<ab\xE9"
                 "c></ab\xE9"
                 "c>",
                 204, 11},
        // A tag's name must start with an ASCII name byte; the byte that
        // cannot is refused where it stands, never taken as the name's end.
        CodeCase{"NoNameBeforeGreaterThan", "<a><></a>", 204, 4},
        CodeCase{"NoNameBeforeSpace", "< a>", 204, 1},
        CodeCase{"NoNameBeforeQuote", "<a><\"b\"/></a>", 204, 4},
        CodeCase{"NoNameBeforeEquals", "<=a>", 204, 1},
        CodeCase{"NoNameBeforeHighByte",
                 "<a><\xC3\xA9"
                 "t\xC3\xA9/></a>",
                 204, 4},
        CodeCase{"NoNameBeforeCodePageLeadByte", "<\x81\x40>", 204, 1},
        CodeCase{"UnknownElementPrefix", "<p:x>", 202, 4},
        CodeCase{"UnknownElementPrefixInEndTag", "<a xmlns:p='u'/></p:a>", 202, 21},
        CodeCase{"PrefixOutOfScope", "<a><b xmlns:p='u'/><p:c/></a>", 202, 24},
        // Found inside its scope first: the answer must not outlive the scope.
        CodeCase{"PrefixOutOfScopeAfterUse", "<a><b xmlns:p='u'><p:c/></b><p:d/></a>", 202, 33},
        CodeCase{"AttributePrefixOutOfScopeAfterUse", "<a><b xmlns:p='u' p:x='1'/><c p:y='2'/></a>",
                 203, 38},
        CodeCase{"UnknownAttributePrefix", "<a q:a='1'>", 203, 10},
        CodeCase{"XmlElementPrefixNeedsDeclaration", "<xml:a/>", 202, 7},
        CodeCase{"LongPrefixesDifferAfterEightBytes", "<a xmlns:prefix_one='u'><prefix_two:b/></a>",
                 202, 38},
        CodeCase{"LongPrefixFound", "<a xmlns:prefix_one='u'><prefix_one:b/></a>", 0, kNone},
        CodeCase{"DeclaredPrefixBalanced", "<p:a xmlns:p='u'><p:b/></p:a>", 0, kNone},
        CodeCase{"PrefixedEndTagMustMatchAsWritten", "<p:a xmlns:p='u' xmlns:q='u'></q:a>", 201,
                 34}),
    [](const auto& tc) { return std::string(tc.param.name); });

// Every element and attribute of the tree with the URI of its namespace, in document order.
std::string Bindings(std::string_view input) {
    using engine::RecordTree;
    engine::xmlpimpl parser;
    const int code = parser.Feed(input);
    const RecordTree& tree = parser.Tree();
    std::string out;
    for (uint32_t at = RecordTree::kXmlNamespaceRecord; at < tree.Size(); at += tree.Length(at)) {
        if (tree.Kind(at) == RecordTree::kElementKind) {
            out.append(tree.ElementLocalName(at)).append("=");
            out.append(tree.NamespaceURI(tree.ElementNamespace(at))).append(" ");
        } else if (tree.Kind(at) == RecordTree::kAttributeKind) {
            out.append("@").append(tree.AttributeLocalName(at)).append("=");
            out.append(tree.NamespaceURI(tree.AttributeNamespace(at))).append(" ");
        }
    }
    if (code != 0) out += "code " + std::to_string(code);
    return out;
}

struct BindingCase {
    const char* name;
    std::string input;
    std::string bindings;
};

void PrintTo(const BindingCase& c, std::ostream* os) {
    *os << c.name;
}

class Bindings_ : public testing::TestWithParam<BindingCase> {};

// The parser keeps its last answers for a prefix and for the default namespace; whatever
// comes into scope or leaves it must be seen by the very next name.
TEST_P(Bindings_, FollowEveryChangeOfScope) {
    EXPECT_EQ(Bindings(GetParam().input), GetParam().bindings) << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(
    Parser, Bindings_,
    testing::Values(
        BindingCase{"RedeclaredInAChild",
                    "<a xmlns:p='u1'><p:x p:k='1'/><b xmlns:p='u2'><p:y p:k='2'/></b>"
                    "<p:z p:k='3'/></a>",
                    "a= x=u1 @k=u1 b= y=u2 @k=u2 z=u1 @k=u1 "},
        // The element's own declaration applies to its name, though the name came first.
        BindingCase{"RedeclaredOnTheElementThatUsesIt",
                    "<a xmlns:p='u1'><p:x/><p:y xmlns:p='u2' p:k='1'/><p:z/></a>",
                    "a= x=u1 y=u2 @k=u2 z=u1 "},
        BindingCase{"DefaultRedeclaredAndUndeclared",
                    "<a xmlns='d1'><x/><b xmlns='d2'><y/><c xmlns=''><z/></c><w/></b><v/></a>",
                    "a=d1 x=d1 b=d2 y=d2 c= z= w=d2 v=d1 "},
        BindingCase{"PrefixesTakenInTurn",
                    "<a xmlns:p='u1' xmlns:q='u2' xmlns:long_prefix='u3'><p:x/><q:y/>"
                    "<long_prefix:z q:k='1'/><p:w long_prefix:k='2'/></a>",
                    "a= x=u1 y=u2 z=u3 @k=u2 w=u1 @k=u3 "},
        // One prefix bound to the next URI for the rest of the document.
        BindingCase{"SamePrefixInSiblings",
                    "<a><b xmlns:p='u1'><p:x/></b><c xmlns:p='u2'><p:y/></c></a>",
                    "a= b= x=u1 c= y=u2 "}),
    [](const auto& tc) { return std::string(tc.param.name); });

std::string Attributes(int n) {
    std::string s = "<a";
    for (int i = 0; i < n; ++i) s += " x" + std::to_string(i) + "='v'";
    return s + "/>";
}

std::string Declarations(int n) {
    std::string s = "<a";
    for (int i = 0; i < n; ++i) s += " xmlns:p" + std::to_string(i) + "='u'";
    return s + "/>";
}

std::string Nested(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "<e>";
    return s;
}

TEST(Parser, TablesHold128EntriesAndFailWith200Beyond) {
    EXPECT_EQ(ParseWhole(Attributes(128)).code, 0);
    EXPECT_EQ(ParseWhole(Attributes(129)).code, engine::kOutOfMemory);
    EXPECT_EQ(ParseWhole(Declarations(128)).code, 0);
    EXPECT_EQ(ParseWhole(Declarations(129)).code, engine::kOutOfMemory);
    EXPECT_EQ(ParseWhole(Nested(128)).code, 0);
    EXPECT_EQ(ParseWhole(Nested(129)).code, engine::kOutOfMemory);
    // Declarations count against the namespace table, not the attribute table, and leave
    // it again when their element ends.
    std::string many = "<r>";
    for (int i = 0; i < 200; ++i) many += Declarations(100) + Attributes(100);
    EXPECT_EQ(ParseWhole(many + "</r>").code, 0);
    // Twenty nested elements each declaring seven prefixes: 140 in scope at once.
    std::string deep;
    for (int i = 0; i < 20; ++i)
        deep += Declarations(7).substr(0, Declarations(7).size() - 2) + ">";
    EXPECT_EQ(ParseWhole(deep).code, engine::kOutOfMemory);
}

TEST(Parser, ReportsEveryEventInDocumentOrder) {
    const std::string input =
        "<?xml version='1.0'?>\n<!DOCTYPE r [<!ENTITY e 'x>'>]>\n"
        "<r xmlns='urn:d' xmlns:p='urn:p'>\n <p:a k='&lt;'>one\n two <!--c--></p:a>"
        "<![CDATA[z]]>&nbsp\n</r>";
    const Outcome outcome = ParseWhole(input);
    ASSERT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.events,
              "pi(xml version='1.0')\n"
              "ws(\n)\n"
              "decl(DOCTYPE r [<!ENTITY e 'x>'>])\n"
              "ws(\n)\n"
              "+ns(|urn:d)\n"
              "+ns(p|urn:p)\n"
              "start(urn:d|r|r|)\n"
              "ws(\n )\n"
              "entity(lt|<)\n"
              "start(urn:p|a|p:a|)\n"
              "chars(one)\n"
              "chars(\n two)\n"
              "ws( )\n"
              "comment(c)\n"
              "end(urn:p|a|p:a|)\n"
              "section(CDATA|z)\n"
              "entity(nbsp|&nbsp)\n"
              "chars(&nbsp)\n"
              "ws(\n)\n"
              "end(urn:d|r|r|)\n"
              "-ns(p)\n"
              "-ns()\n");
}

TEST(Parser, EntityHandlerMayReplaceTheResult) {
    struct Replacing : xmltest::RecordingHandler {
        int EntityReference(std::string_view name, std::string& replacement) override {
            if (name == "nbsp") replacement = "\xA0";
            return 0;
        }
    } handler;
    engine::xmlpimpl parser(&handler);
    ASSERT_EQ(parser.Feed("<a>x&nbsp;y</a>"), 0);
    EXPECT_EQ(parser.Tree().ElementText(parser.Tree().Root()), "x\xA0y");
}

// A handler that stops the parse with a code from one named operation.
struct StoppingHandler : xmltest::RecordingHandler {
    std::string stopAt;
    int Note(std::string_view what, std::string_view text) override {
        RecordingHandler::Note(what, text);
        return what == stopAt ? 900 : 0;
    }
};

TEST(Parser, AnyHandlerCodeStopsTheParseExceptWhitespaceAfterATag) {
    const std::string input =
        "<?p?><!DOCTYPE d><r xmlns:p='u'>\n <a>&amp;t <!--c--></a><![CDATA[x]]><b/></r>";
    const struct {
        const char* operation;
        int code;
    } cases[] = {{"pi", 900},    {"decl", 900},    {"+ns", 900}, {"start", 900},   {"entity", 900},
                 {"chars", 900}, {"comment", 900}, {"end", 900}, {"section", 900}, {"-ns", 900}};
    for (const auto& c : cases) {
        StoppingHandler handler;
        handler.stopAt = c.operation;
        engine::xmlpimpl parser(&handler);
        EXPECT_EQ(parser.Feed(input), c.code) << c.operation;
        const std::string last =
            handler.log.substr(handler.log.rfind('\n', handler.log.size() - 2) + 1);
        EXPECT_EQ(last.substr(0, last.find('(')), c.operation);
        EXPECT_EQ(parser.Feed("<more/>"), c.code) << "the parse stays over";
    }
    // Trailing whitespace before markup is delivered by rule B and can stop the parse;
    // whitespace after a tag cannot.
    StoppingHandler handler;
    handler.stopAt = "ws";
    engine::xmlpimpl parser(&handler);
    EXPECT_EQ(parser.Feed("<r>\n <a>x</a>\n</r>"), 0);
    engine::xmlpimpl parser2(&handler);
    EXPECT_EQ(parser2.Feed("<r><a>x </a></r>"), 900);
}

TEST(Parser, RawByteComesBeforeEveryByteAndCanStop) {
    struct Counting : xmltest::RecordingHandler {
        size_t stopAfter = 0;
        int RawByte(uint8_t) override { return ++rawBytes == stopAfter ? 77 : 0; }
    } handler;
    engine::xmlpimpl parser(&handler);
    ASSERT_EQ(parser.Feed("<a>xy</a>"), 0);
    EXPECT_EQ(handler.rawBytes, 9u);

    // The byte whose raw-byte call returns the code is never read.
    const struct {
        size_t stopAfter;
        const char* events;
    } cases[] = {
        {1, ""},
        {4, "start(|a|a|)\n"},             // before "x"
        {9, "start(|a|a|)\nchars(xy)\n"},  // before the ">" of the end tag
    };
    for (const auto& c : cases) {
        Counting stopping;
        stopping.stopAfter = c.stopAfter;
        engine::xmlpimpl stopped(&stopping);
        EXPECT_EQ(stopped.Feed("<a>xy</a>"), 77) << c.stopAfter;
        EXPECT_EQ(stopping.log, c.events) << c.stopAfter;
        EXPECT_EQ(stopped.Feed("</a>"), 77) << "the parse stays over";
        EXPECT_EQ(stopping.rawBytes, c.stopAfter);
        EXPECT_EQ(stopping.log, c.events);
    }
}

struct ConstructCase {
    const char* name;
    std::string input;
    std::string events;
    std::string records;  // as Records() gives them, with the code when there is one
    int codePageSetting = 0;
};

void PrintTo(const ConstructCase& c, std::ostream* os) {
    *os << c.name;
}

class Constructs : public testing::TestWithParam<ConstructCase> {};

// Each construct gives its events and records, and gives exactly the same outcome (code,
// record bytes and events) fed whole, one byte at a time, and cut into three pieces at any
// two places: every state must carry over from one piece to the next.
TEST_P(Constructs, GiveTheSameOutcomeWhereverTheInputIsCut) {
    const ConstructCase& c = GetParam();
    const Outcome whole = ParseWhole(c.input, c.codePageSetting);
    EXPECT_EQ(whole.events, c.events);
    EXPECT_EQ(Records(c.input, c.codePageSetting), c.records);
    EXPECT_EQ(ParseBytewise(c.input, c.codePageSetting), whole);
    for (size_t first = 1; first < c.input.size(); ++first) {
        for (size_t second = first; second < c.input.size(); ++second) {
            ASSERT_EQ(ParseInPieces(c.input, {first, second}, c.codePageSetting), whole)
                << "cut at " << first << " and " << second;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Parser, Constructs,
    testing::Values(
        // Whitespace after a tag is ignorable; at a line feed the text so far is delivered
        // and its trailing whitespace waits to see whether markup follows.
        ConstructCase{"TextAndLineFeeds", "<d>\n  one\n  two \n</d>",
                      "start(|d|d|)\nws(\n  )\nchars(one)\nchars(\n  two)\nws( \n)\n"
                      "end(|d|d|)\n",
                      "E(d children=0 attributes=0)\nT(one\n  two)\n"},
        ConstructCase{"LeadBytesTakeTheNextByte", "<a>\x81<\x82&amp;</a>",
                      "start(|a|a|)\nchars(\x81<\x82&amp;)\nend(|a|a|)\n",
                      "E(a children=0 attributes=0)\nT(\x81<\x82&amp;)\n", 1},
        ConstructCase{"EntitiesInText", "<a>x&lt y&#65;&nbsp;&</a>",
                      "start(|a|a|)\nchars(x)\nentity(lt|<)\nchars(< y)\nentity(#65|A)\n"
                      "chars(A)\nentity(nbsp|&nbsp;)\nchars(&nbsp;)\nentity(|&)\nchars(&)\n"
                      "end(|a|a|)\n",
                      "E(a children=0 attributes=0)\nT(x< yA&nbsp;&)\n"},
        ConstructCase{"EntitiesInValues", "<a u=&lt;1 s='&#65;&gt' d=\"&amp;\"/>",
                      "entity(lt|<)\nentity(#65|A)\nentity(gt|>)\nentity(amp|&)\n"
                      "start(|a|a|empty)\nend(|a|a|empty)\n",
                      "E(a children=-1 attributes=3)\nA(u=<1)\nA(s=A>)\nA(d=&)\n"},
        ConstructCase{"AttributeForms", "<a b c = '1' d=e/ f=2/>",
                      "start(|a|a|empty)\nend(|a|a|empty)\n",
                      "E(a children=-1 attributes=4)\nA(b=)\nA(c=1)\nA(d=e/)\nA(f=2)\n"},
        ConstructCase{"EmptyElementTags", "<r><a/><b x/><c x='1' /><d x=1/></r>",
                      "start(|r|r|)\nstart(|a|a|empty)\nend(|a|a|empty)\n"
                      "start(|b|b|empty)\nend(|b|b|empty)\nstart(|c|c|empty)\n"
                      "end(|c|c|empty)\nstart(|d|d|empty)\nend(|d|d|empty)\nend(|r|r|)\n",
                      "E(r children=4 attributes=0)\nE(a children=-1 attributes=0)\n"
                      "E(b children=-1 attributes=1)\nA(x=)\nE(c children=-1 attributes=1)\n"
                      "A(x=1)\nE(d children=-1 attributes=1)\nA(x=1)\n"},
        ConstructCase{"EndTagWithWhitespace", "<a>x</a \n>", "start(|a|a|)\nchars(x)\nend(|a|a|)\n",
                      "E(a children=0 attributes=0)\nT(x)\n"},
        ConstructCase{"EndTagWithMoreThanWhitespace", "<a>x</a b>",
                      "start(|a|a|)\nchars(x)\nend(|a|a|)\n",
                      "E(a children=0 attributes=0)\nT(x)\ncode 204\n"},
        // Only "?>" ends an instruction, only "-->" a comment, only "]]>" a section.
        ConstructCase{"ProcessingInstruction", "<?p a>b?\?><r/>",
                      "pi(p a>b?)\nstart(|r|r|empty)\nend(|r|r|empty)\n",
                      "E(r children=-1 attributes=0)\n"},
        ConstructCase{"Comments", "<r><!--a->b- -->x<!---->y</r>",
                      "start(|r|r|)\ncomment(a->b- )\nchars(x)\ncomment()\nchars(y)\n"
                      "end(|r|r|)\n",
                      "E(r children=0 attributes=0)\nT(xy)\n"},
        ConstructCase{"DashWithoutCommentIsADeclaration", "<!-x><r/>",
                      "decl(-x)\nstart(|r|r|empty)\nend(|r|r|empty)\n",
                      "E(r children=-1 attributes=0)\n"},
        // ">" ends a declaration only outside its quoted parts and its subset.
        ConstructCase{"DeclarationQuotesAndSubset",
                      "<!DOCTYPE r [<!ENTITY e 'x>'>] 'a>b' \"c>d\"><r/>",
                      "decl(DOCTYPE r [<!ENTITY e 'x>'>] 'a>b' \"c>d\")\n"
                      "start(|r|r|empty)\nend(|r|r|empty)\n",
                      "E(r children=-1 attributes=0)\n"},
        // The text before the "<" is delivered; the parse ends at the byte after it.
        ConstructCase{"TagWithoutAName", "<r>x<\"y\">z</r>", "start(|r|r|)\nchars(x)\n",
                      "E(r children=0 attributes=0)\ncode 204\n"},
        ConstructCase{"TagWithoutANameInCodePage932", "<r>x<\x81\x40>z</r>",
                      "start(|r|r|)\nchars(x)\n", "E(r children=0 attributes=0)\ncode 204\n", 1},
        ConstructCase{"BangInATagNameStartsADeclaration", "<ab!x><r/>",
                      "decl(x)\nstart(|r|r|empty)\nend(|r|r|empty)\n",
                      "E(r children=-1 attributes=0)\n"},
        ConstructCase{"Sections", "<r><![ CDATA [a]]b>c]]]><![IGNORE[x]]></r>",
                      "start(|r|r|)\nsection(CDATA|a]]b>c])\nsection(IGNORE|x)\nend(|r|r|)\n",
                      "E(r children=0 attributes=0)\nT(a]]b>c])\n"},
        // Whitespace dropped in front of markup gives every later CDATA body a leading
        // space; whitespace after a tag, or after text outside the root, does not.
        ConstructCase{"CDataAfterWhitespaceBeforeMarkup",
                      "<r><d>t \n</d><c><![CDATA[x]]></c><e><![CDATA[y]]></e></r>",
                      "start(|r|r|)\nstart(|d|d|)\nchars(t)\nws( \n)\nend(|d|d|)\n"
                      "start(|c|c|)\nsection(CDATA|x)\nend(|c|c|)\nstart(|e|e|)\n"
                      "section(CDATA|y)\nend(|e|e|)\nend(|r|r|)\n",
                      "E(r children=3 attributes=0)\nE(d children=0 attributes=0)\nT(t)\n"
                      "E(c children=0 attributes=0)\nT( x)\nE(e children=0 attributes=0)\n"
                      "T( y)\n"},
        ConstructCase{"CDataAfterWhitespaceAfterATag", "<r>\n<c><![CDATA[x]]></c></r>",
                      "start(|r|r|)\nws(\n)\nstart(|c|c|)\nsection(CDATA|x)\nend(|c|c|)\n"
                      "end(|r|r|)\n",
                      "E(r children=1 attributes=0)\nE(c children=0 attributes=0)\nT(x)\n"},
        ConstructCase{"CDataAfterTopLevelTextAndWhitespace", "x \n<c><![CDATA[y]]></c>",
                      "chars(x)\nstart(|c|c|)\nsection(CDATA|y)\nend(|c|c|)\n",
                      "E(c children=0 attributes=0)\nT(y)\n"},
        ConstructCase{"Namespaces", "<p:a xmlns:p='u' xmlns='d'><b p:x='1'/></p:a>",
                      "+ns(p|u)\n+ns(|d)\nstart(u|a|p:a|)\nstart(d|b|b|empty)\n"
                      "end(d|b|b|empty)\nend(u|a|p:a|)\n-ns()\n-ns(p)\n",
                      "P(p=u)\nP(=d)\nE(a ns=p children=1 attributes=0)\n"
                      "E(b children=-1 attributes=1)\nA(p:x=1)\n"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// Inputs for the piece-by-piece comparison: the tables above and the fixture files.
std::vector<std::string> SampleInputs() {
    std::vector<std::string> inputs = {
        "<a>x<b>y</b>z</a>",
        "<p:a xmlns:p='urn:p' xmlns='urn:d' p:x='1' y=\"2\"><b/></p:a>",
        "<a b c='1' d=e/ f=&amp;g h='&#65;&#x;' i=\"&quot\"></a>",
        "<d>\n  one\n  two\n</d>",
        "<r><d>t \n</d><c><![CDATA[x]]>\n</c><!-- c --- --><?pi ?x?></r>",
        "<!DOCTYPE r [<!ENTITY e 'x>'> \"]\" ]>\n<r>&#8217;&nbsp&lt;&#-1;&</r>",
        "<a><b>x</b></c>",
        "<a></a x>",
        "<ab\xE9"
        "c></ab\xE9"
        "c>",
        "<a>\x81<b\x82&amp;\xE0</a>",
        "<a>x< b='1'/></a>",
        "<r a='&#x41;&#X2019;' b=&#xff;>&#x41;&#x100;&#xZZ;&#x42</r>",
        "<a>\xC3\xA9<\xC3\xA9/></a>",
        "<a><![CDATA[]]]]><![CDATA[]]></a><!---->"
        "<!--->",
        "<a xmlns:p='u'><p:b p:c='1' xml:lang='en'/></a></>",
        // Tags and text that the parser reads where they stand when they lie whole in a
        // piece, next to the forms that make it hand over to the states mid-way.
        "<r><a x=\"1\" =\"2\" y='3' z=\"&amp;\" w = \"4\" v=5>t</a><b/><c />"
        "<d x='1'/><e x='1' / ></e></r >",
        "<r><e>a &#32;</e><f> &amp; </f><g>&#9;\n</g><h>x&lt\n y&#x;z&#0;</h></r>",
        "<r>\n  <t>one\n  two \n</t>\n  <u>&lt;p&gt;x&lt;/p&gt; &amp;\n</u>\n</r>\n",
        "x\n  &amp; <r><c><![CDATA[y]]></c>\n</r>\n&lt;z",
        "<r><a>\x81&amp;\x82<\x83&lt;</a></r>",
        // Elements that end right after their one run of text or one section, beside ones
        // whose text comes in parts or whose end tag does not name them.
        "<r xmlns:p='u'><p:a>x \n</p:a><p:b><![CDATA[y]]></p:b><c>t<![CDATA[z]]></c>"
        "<d><![CDATA[w]]>v</d><e><![CDATA[q]]> </e><f><![CDATA[]]></f><g> </g></r>",
        "<r><a>x</ab></r>",
        "<r><a><![CDATA[x]]></ab></r>",
    };
    const std::filesystem::path dir = std::filesystem::path(QUORV_FIXTURES_DIR) / "xml";
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream file(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        inputs.push_back(bytes.str());
    }
    return inputs;
}

TEST(Parser, SameOutcomeWholeInPiecesAndByteByByte) {
    for (const std::string& input : SampleInputs()) {
        for (int codePage : {0, 1}) {
            const Outcome whole = ParseWhole(input, codePage);
            EXPECT_EQ(ParseBytewise(input, codePage), whole) << input.substr(0, 80);
            if (input.size() <= 400) {
                for (size_t cut = 1; cut < input.size(); ++cut) {
                    ASSERT_EQ(ParseInPieces(input, {cut}, codePage), whole)
                        << "cut at " << cut << " of " << input;
                }
            } else {
                // Large inputs: pieces of every size from 2 to 61 bytes.
                for (size_t piece = 2; piece < 62; ++piece) {
                    std::vector<size_t> splits;
                    for (size_t at = piece; at < input.size(); at += piece) splits.push_back(at);
                    ASSERT_EQ(ParseInPieces(input, splits, codePage), whole) << piece;
                }
            }
        }
    }
}

// A handler that looks at nothing lets the parser keep text whole, decode it in place and
// read plain tags where they stand; one that takes every byte sees the states do all of it.
// The records and the code must not tell them apart, however the input is cut.
class HandlerLookingAtNothing : public engine::XmlHandler {
  public:
    HandlerLookingAtNothing() : XmlHandler(false, false) { ObserveEntities(false); }
};

Outcome ParseUnobserved(std::string_view input, size_t cut, int codePageSetting) {
    HandlerLookingAtNothing handler;
    engine::xmlpimpl parser(&handler);
    parser.codePageSetting = codePageSetting;
    parser.Reset();
    Outcome outcome;
    outcome.code = parser.Feed(input.substr(0, cut));
    if (outcome.code == 0) outcome.code = parser.Feed(input.substr(cut));
    const engine::RecordTree& tree = parser.Tree();
    outcome.tree.assign(reinterpret_cast<const char*>(tree.Data()), tree.Size());
    return outcome;
}

TEST(Parser, SameRecordsForAHandlerThatLooksAtNothing) {
    for (const std::string& input : SampleInputs()) {
        for (int codePage : {0, 1}) {
            Outcome expected = ParseWhole(input, codePage);
            expected.events.clear();
            const size_t step = input.size() <= 400 ? 1 : 97;
            for (size_t cut = 0; cut <= input.size(); cut += step) {
                ASSERT_EQ(ParseUnobserved(input, cut, codePage), expected)
                    << "cut at " << cut << " of " << input.substr(0, 200);
            }
        }
    }
}

TEST(Parser, ResetStartsAFreshParse) {
    engine::xmlpimpl parser;
    EXPECT_EQ(parser.Feed("<a><b "), 0);
    EXPECT_EQ(parser.Feed("c='1'></x>"), engine::kXmlUnbalancedTag);
    parser.Reset();
    EXPECT_EQ(parser.Error(), 0);
    EXPECT_EQ(parser.OpenElementCount(), 0);
    EXPECT_EQ(parser.NamespaceCount(), 0);
    EXPECT_EQ(parser.Feed("<z/>"), 0);
    EXPECT_EQ(DumpTree(parser.Tree()), "E(z children=-1 attributes=0)\n");

    // A parse cut off inside a value, with whitespace dropped before markup, leaves
    // nothing behind: the next parse starts in text and its CDATA gets no space.
    EXPECT_EQ(parser.Feed("<r>x \n</r><a b='"), 0);
    parser.Reset();
    EXPECT_EQ(parser.Feed("'/><c><![CDATA[y]]></c>"), 0);
    EXPECT_EQ(DumpTree(parser.Tree()), "E(c children=0 attributes=0)\nT(y)\n");
}

TEST(Parser, MessagesForEveryCode) {
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {200, "Out of memory."},
        {201, "Unbalanced element tag."},
        {202, "Unknown element prefix (can't find namespace)."},
        {203, "Unknown attribute prefix (can't find namespace)."},
        {204, "Invalid XML markup."},
        {205, "Invalid end state for parser."},
        {206, "Document contains unbalanced elements."},
        {207, "Invalid XPath."},
        {208, "No such child."},
        {209, "Top element does not match start of path."},
        {210, "DOM tree unavailable (set BuildDOM to true and reparse)."},
        {0, "xmlpimpl: unknown error"},
        {199, "xmlpimpl: unknown error"},
        {211, "xmlpimpl: unknown error"},
        {-1, "xmlpimpl: unknown error"},
    };
    for (const auto& c : cases) EXPECT_STREQ(engine::XmlErrorText(c.code), c.text) << c.code;
}

}  // namespace

namespace {

TEST(Parser, SettingsTurnedOffForOtherUsers) {
    engine::xmlpimpl parser;
    parser.strict = false;
    parser.Reset();
    // No namespaces and no balance check: names stay whole, declarations are attributes.
    EXPECT_EQ(parser.Feed("<p:a xmlns:p='u' q:b='1'><c></d></p:a>"), 0);
    EXPECT_EQ(DumpTree(parser.Tree()),
              "E(p:a children=1 attributes=2)\nA(xmlns:p=u)\nA(q:b=1)\n"
              "E(c children=0 attributes=0)\n");

    xmltest::RecordingHandler handler;
    engine::xmlpimpl events(&handler);
    events.buildDOM = false;
    events.Reset();
    EXPECT_EQ(events.Feed("<a xmlns:p='u'><p:b>x</p:b></a>"), 0);
    EXPECT_EQ(DumpTree(events.Tree()), "");
    EXPECT_NE(handler.log.find("start(u|b|p:b|)"), std::string::npos);
}

}  // namespace
