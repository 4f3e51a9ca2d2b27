// Digits from outside in any number: the readers stop at their bound instead of overflowing,
// and stop at the first byte that is not a digit of theirs.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/base/NumberParse.h"

namespace engine {
namespace {

TEST(ScanDecimal, CountsTheLeadingDigitsAndSaturatesAtTheLimit) {
    struct Case {
        const char* text;
        uint64_t limit;
        uint64_t value;
        size_t digits;
    };
    const Case cases[] = {
        {"", 100, 0, 0},
        {"x12", 100, 0, 0},
        {"0", 100, 0, 1},
        {"42", 100, 42, 2},
        {"42;", 100, 42, 2},
        {"100", 100, 100, 3},
        {"101", 100, 100, 3},
        {"99999999999999999999999999", 1000, 1000, 26},
        // The limit itself may be near the top of 64 bits.
        {"18446744073709551615", UINT64_MAX, UINT64_MAX, 20},
        {"18446744073709551616", UINT64_MAX, UINT64_MAX, 20},
        {"18446744073709551614", UINT64_MAX, UINT64_MAX - 1, 20},
        // A limit below a single digit.
        {"7", 5, 5, 1},
        {"0", 0, 0, 1},
    };
    for (const Case& c : cases) {
        uint64_t value = 12345;
        EXPECT_EQ(ScanDecimal(c.text, c.limit, value), c.digits) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(ParseDecimal, SignDigitsAndThirtyTwoBitEnds) {
    const std::pair<const char*, int32_t> cases[] = {
        {"", 0},
        {"-", 0},
        {"abc", 0},
        {"200 OK", 200},
        {"0042", 42},
        {"-17", -17},
        {"+5", 0},  // a plus sign is not a digit
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        {"99999999999999999999", INT32_MAX},
        {"-99999999999999999999", INT32_MIN},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(ParseDecimal(text), value) << text;
}

TEST(ParseHex, EitherCaseStopsAtTheExtensionAndSaturates) {
    const std::pair<const char*, int32_t> cases[] = {
        {"0", 0},
        {"1a", 26},
        {"1A;name=value", 26},
        {"ff\r\n", 255},
        {"g", 0},
        {"-10", -16},
        {"7fffffff", INT32_MAX},
        {"80000000", INT32_MAX},
        {"-80000000", INT32_MIN},
        {"ffffffffffffffffffffffff", INT32_MAX},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(ParseHex(text), value) << text;
}

static_assert(ParseDecimal("123") == 123 && ParseHex("10") == 16);

}  // namespace
}  // namespace engine
