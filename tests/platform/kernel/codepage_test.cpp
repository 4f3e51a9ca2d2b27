#include <gtest/gtest.h>

#include <string>

#include "platform/win32.h"

namespace {

using Wide = std::u16string;

Wide ToWide(unsigned codePage, const std::string& bytes, DWORD flags = 0) {
    const int need = MultiByteToWideChar(codePage, flags, bytes.data(),
                                         static_cast<int>(bytes.size()), nullptr, 0);
    if (need <= 0) return u"<fail>";
    Wide out(static_cast<size_t>(need), u'\0');
    EXPECT_EQ(MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()),
                                  out.data(), need),
              need);
    return out;
}

std::string FromWide(unsigned codePage, const Wide& wide, BOOL* usedDefault = nullptr,
                     DWORD flags = 0) {
    const int need =
        WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                            nullptr, usedDefault);
    if (need <= 0) return "<fail>";
    std::string out(static_cast<size_t>(need), '\0');
    EXPECT_EQ(WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()),
                                  out.data(), need, nullptr, usedDefault),
              need);
    return out;
}

struct PageCase {
    unsigned codePage;
    std::string bytes;
    Wide wide;
};

// Each one converts both ways, byte for byte.
const PageCase kRoundTrips[] = {
    {65001, "A\xC3\xA9\xE2\x80\x99\xF0\x9F\x98\x80", u"A\u00E9\u2019\U0001F600"},
    {28591, "A\xE9\x92\xFF", u"A\u00E9\u0092\u00FF"},
    {1252, "A\xE9\x92\x80\x9F\x81", u"A\u00E9\u2019\u20AC\u0178\u0081"},
    {932, "A\x93\xFA\x96\x7B\x8C\xEA\xB1\x81\x66\x5C", u"A\u65E5\u672C\u8A9E\uFF71\u2019\\"},
};

TEST(CodePageConversion, EachPageConvertsBothWays) {
    for (const PageCase& c : kRoundTrips) {
        SCOPED_TRACE(c.codePage);
        EXPECT_TRUE(IsValidCodePage(c.codePage));
        EXPECT_EQ(ToWide(c.codePage, c.bytes), c.wide);
        BOOL used = TRUE;
        EXPECT_EQ(FromWide(c.codePage, c.wide, c.codePage == 65001 ? nullptr : &used), c.bytes);
        if (c.codePage != 65001) {
            EXPECT_FALSE(used);
        }
    }
}

TEST(CodePageConversion, InvalidUtf8BecomesReplacementCharactersOrFails) {
    const std::pair<std::string, Wide> kCases[] = {
        {"a\x80z", u"a\uFFFDz"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
        {"\xE2\x80", u"\uFFFD"},                            // cut short
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
    };
    for (const auto& [bytes, wide] : kCases) {
        EXPECT_EQ(ToWide(CP_UTF8, bytes), wide);
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                      static_cast<int>(bytes.size()), nullptr, 0),
                  0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    }
    // A lone surrogate goes out as the replacement character.
    EXPECT_EQ(FromWide(CP_UTF8, Wide(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
}

TEST(CodePageConversion, MissingCharactersTakeABestFitOrTheDefault) {
    BOOL used = FALSE;
    // No fit for a Chinese character in 1252; a plain letter for one with a mark.
    EXPECT_EQ(FromWide(1252, u"\u4E2D\u0101", &used), "?a");
    EXPECT_TRUE(used);
    EXPECT_EQ(FromWide(28591, u"\u2019\u201C\u2014", &used), "'\"-");
    EXPECT_FALSE(used);
    EXPECT_EQ(FromWide(28591, u"\u2019", &used, WC_NO_BEST_FIT_CHARS), "?");
    EXPECT_TRUE(used);
    char out[4] = {};
    EXPECT_EQ(WideCharToMultiByte(1252, 0, u"\u4E2D", 1, out, 4, "*", nullptr), 1);
    EXPECT_EQ(out[0], '*');
    EXPECT_EQ(FromWide(932, u"\u00E9\u4E2D"), "e\x92\x86");
    // 932 fits the Latin-1 letters only, and has no bytes of its own for a look-alike of one
    // of its characters (the em dash beside the horizontal bar it has).
    EXPECT_EQ(FromWide(1252, u"\u0141\u2014"), "L\x97");
    EXPECT_EQ(FromWide(932, u"\u0141\u2014\u2015", &used), "??\x81\x5C");
    EXPECT_TRUE(used);
}

TEST(CodePageConversion, CountsAndBuffersFollowWindows) {
    // -1 counts the terminator in and converts it.
    WCHAR wide[8] = {};
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "ab", -1, nullptr, 0), 3);
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "ab", -1, wide, 8), 3);
    EXPECT_EQ(wide[2], 0);
    char bytes[8] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00E9", -1, bytes, 8, nullptr, nullptr), 3);
    EXPECT_EQ(std::string(bytes), "\xC3\xA9");

    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 3, wide, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    const struct {
        int result;
    } kInvalid[] = {
        {MultiByteToWideChar(12345, 0, "a", 1, wide, 8)},
        {MultiByteToWideChar(1252, 0, "a", 0, wide, 8)},
        {MultiByteToWideChar(1252, 0, nullptr, 1, wide, 8)},
        {WideCharToMultiByte(CP_UTF8, 0, u"a", 1, bytes, 8, "?", nullptr)},
        {WideCharToMultiByte(1201, 0, u"a", 1, bytes, 8, nullptr, nullptr)},
    };
    for (const auto& c : kInvalid) EXPECT_EQ(c.result, 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(IsValidCodePage(1200));
}

TEST(CodePageConversion, TheAnsiPageFollowsQwinAcp) {
    setenv("QWIN_ACP", "932", 1);
    EXPECT_EQ(ToWide(CP_ACP, "\x93\xFA"), u"\u65E5");
    unsetenv("QWIN_ACP");
    EXPECT_EQ(ToWide(CP_ACP, "\x93\xFA"), u"\u201C\u00FA");
}

}  // namespace
