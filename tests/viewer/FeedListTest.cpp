// The lines of the feed list: number, title padded to a column, and the date when there is one.
#include <gtest/gtest.h>

#include <string>

#include "viewer/Main.h"

namespace {

TEST(FeedListLine, NumberTitlePaddingAndDate) {
    const std::string forty(40, 't');
    const std::string fortyFive(45, 'u');
    struct Case {
        const char* name;
        int32_t number;
        std::string title;
        std::string date;
        std::string line;
    };
    const Case cases[] = {
        {"short title with date", 1, "A", "Mon, 01 Jan 2024",
         "0001 A" + std::string(39, ' ') + "|Mon, 01 Jan 2024"},
        {"no date: padding and nothing after it", 2, "B", "", "0002 B" + std::string(39, ' ')},
        {"exactly forty: no padding", 3, forty, "d", "0003 " + forty + "|d"},
        {"longer than forty: whole, no padding", 4, fortyFive, "", "0004 " + fortyFive},
        {"empty title", 5, "", "", "0005 " + std::string(40, ' ')},
        {"five digits stay five", 12345, "x", "", "12345 x" + std::string(39, ' ')},
        {"six digits", 100000, "x", "y", "100000 x" + std::string(39, ' ') + "|y"},
        // Bytes go through as they are; a line break inside a title stays in it.
        {"control bytes", 6, "a\tb\r\nc", "", "0006 a\tb\r\nc" + std::string(34, ' ')},
        {"high bytes count as one character each", 7, "Caf\xe9", "",
         "0007 Caf\xe9" + std::string(36, ' ')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(viewer::FeedListLine(c.number, c.title, c.date), c.line) << c.name;
}

}  // namespace
