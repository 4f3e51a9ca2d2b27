#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/Script.h"

namespace {

using host::ReadScript;
using host::ScriptError;
using host::SplitWords;

std::vector<std::string> Texts(const std::vector<host::Word>& words) {
    std::vector<std::string> out;
    for (const auto& w : words) out.push_back((w.quoted ? "q:" : "w:") + w.text);
    return out;
}

TEST(SplitWords, QuotedTextsKeepBlanksAndNoEscapes) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"QuorvGetFeed \"Rectangle1\" \"http://127.0.0.1:8080/feed.xml\"",
         {"w:QuorvGetFeed", "q:Rectangle1", "q:http://127.0.0.1:8080/feed.xml"}},
        {"  !rect\tRect1  400 300 \r", {"w:!rect", "w:Rect1", "w:400", "w:300"}},
        {"QuorvSetAddressPanelCaptions \"R\" \"Feed URL:\" \"\"",
         {"w:QuorvSetAddressPanelCaptions", "q:R", "q:Feed URL:", "q:"}},
        {"!edit 5 null \"a b\"", {"w:!edit", "w:5", "w:null", "q:a b"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Texts(SplitWords(c.line, 1)), c.words) << c.line;
}

TEST(ReadScript, SkipsCommentsAndBlankLinesAndKeepsLineNumbers) {
    std::istringstream in(
        "# heading\n\n   # indented comment\n!catalogue\r\n\nQuorvDelete \"R\"\n");
    std::vector<host::ScriptLine> lines = ReadScript(in);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].number, 4);
    EXPECT_EQ(lines[0].words[0].text, "!catalogue");
    EXPECT_EQ(lines[1].number, 6);
}

TEST(ReadScript, ErrorsNameTheirLine) {
    struct Case {
        const char* script;
        int line;
        const char* message;
    };
    const Case cases[] = {
        {"!catalogue\nQuorvCreate \"Rect1 \"x\"\n", 2, "a blank must follow a closing quote"},
        {"# one\nQuorvCreate \"Rect1\" \"x\n", 2, "missing closing quote"},
        {"!vars\n!vars\n!frobnicate 1\n", 3, "unknown host command !frobnicate"},
        {"!rect Rect1 400\n", 1, "!rect takes 3 to 5 arguments, got 2"},
        {"\n\n!print\n", 3, "!print takes 1 argument, got 0"},
        {"!catalogue now\n", 1, "!catalogue takes 0 arguments, got 1"},
        {"!edit\n", 1, "!edit takes at least 1 argument, got 0"},
        {"QuorvCreate Rect1 \"x\"\n", 1, "parameter 1 of QuorvCreate is not in quotes: Rect1"},
        {"\"QuorvCreate\" \"x\"\n", 1, "a line must start with an action or a command"},
        {"!echo ab\"c\"\n", 1, "a quote inside a word"},
        // The line a !later runs is checked as any line is, before anything runs.
        {"!later\n", 1, "!later takes at least 1 argument, got 0"},
        {"!later QuorvDelete R\n", 1, "parameter 1 of QuorvDelete is not in quotes: R"},
        {"!later !later !show\n", 1, "!show takes 1 argument, got 0"},
        {"!later \"!echo\"\n", 1, "a line must start with an action or a command"},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.script);
        try {
            ReadScript(in);
            ADD_FAILURE() << "no error for: " << c.script;
        } catch (const ScriptError& e) {
            EXPECT_EQ(e.Line(), c.line) << c.script;
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.script << " gave: " << e.what();
        }
    }
}

}  // namespace
