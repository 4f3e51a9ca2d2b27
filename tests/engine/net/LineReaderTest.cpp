// The line reader on its own, driven as the read loop drives it: the same bytes whole, split at
// every point and one byte at a time must come out as the same pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/net/LineReader.h"
#include "support/LineReaderDriver.h"

namespace {

using Pieces = std::vector<std::pair<std::string, bool>>;

struct Collector {
    Pieces pieces;
    explicit Collector(int maxLineLength)
        : driver(maxLineLength, [this](std::string_view piece, bool lineEnded) {
              pieces.emplace_back(std::string(piece), lineEnded);
          }) {}
    testsupport::LineReaderDriver driver;
};

Pieces Cut(std::string_view marker, int maxLineLength, const std::vector<std::string_view>& parts) {
    Collector run(maxLineLength);
    run.driver.Reader().SetMarker(marker);
    for (auto part : parts) run.driver.Receive(part);
    run.driver.Close();
    return run.pieces;
}

struct CutCase {
    const char* name;
    std::string marker;
    int maxLineLength;
    std::string sent;
    Pieces pieces;
};

void PrintTo(const CutCase& c, std::ostream* os) {
    *os << c.name;
}

class LineReaderCuts : public ::testing::TestWithParam<CutCase> {};

TEST_P(LineReaderCuts, WhateverTheSplitOfTheBytes) {
    const CutCase& k = GetParam();
    const std::string_view sent = k.sent;
    EXPECT_EQ(Cut(k.marker, k.maxLineLength, {sent}), k.pieces) << "whole";
    for (std::size_t i = 1; i < sent.size(); ++i) {
        EXPECT_EQ(Cut(k.marker, k.maxLineLength, {sent.substr(0, i), sent.substr(i)}), k.pieces)
            << "split at " << i;
    }
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < sent.size(); ++i) bytes.push_back(sent.substr(i, 1));
    EXPECT_EQ(Cut(k.marker, k.maxLineLength, bytes), k.pieces) << "one byte at a time";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineReaderCuts,
    ::testing::Values(
        CutCase{"LfKeepsTheCr",
                "\n",
                2048,
                "HTTP/1.0 200 OK\r\nA: b\r\n\r\n",
                {{"HTTP/1.0 200 OK\r", true}, {"A: b\r", true}, {"\r", true}}},
        CutCase{"TwoByteMarkerSplitAcrossReceives",
                "\r\n",
                2048,
                "5\r\nab\r\nc\r\n\r\n",
                {{"5", true}, {"ab", true}, {"c", true}, {"", true}}},
        CutCase{"LoneCrIsNotTheMarker", "\r\n", 2048, "a\rb\r\n", {{"a\rb", true}}},
        CutCase{
            "TailWithoutMarkerAtTheClose", "\n", 2048, "one\ntwo", {{"one", true}, {"two", false}}},
        CutCase{"LongLineInBufferSizedPieces",
                "\n",
                10,
                "abcdefghijABCDEFGHIJxyz\nok\n",
                {{"abcdefghij", false}, {"ABCDEFGHIJ", false}, {"xyz", true}, {"ok", true}}},
        CutCase{"LineOfExactlyTheBufferSizeGoesBeforeItsMarker",
                "\n",
                4,
                "abcd\nef\n",
                {{"abcd", false}, {"", true}, {"ef", true}}},
        CutCase{"ZeroLineLengthStillMovesOneByteAtATime",
                "\n",
                0,
                "ab\n",
                {{"a", false}, {"b", false}, {"", true}}}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(LineReader, WithoutAMarkerEveryPieceIsWhateverIsUnread) {
    Collector run(2048);
    run.driver.Receive("abc");
    run.driver.Receive("de");
    run.driver.Close();
    EXPECT_EQ(run.pieces, (Pieces{{"abc", true}, {"de", true}}));
}

TEST(LineReader, ANewMarkerCutsWhatIsBuffered) {
    Collector run(2048);
    run.driver.Reader().SetMarker("\n\n");
    run.driver.Receive("a;b;c\n");
    EXPECT_TRUE(run.pieces.empty());
    run.driver.Reader().SetMarker(";");
    run.driver.Close();
    EXPECT_EQ(run.pieces, (Pieces{{"a", true}, {"b", true}, {"c\n", false}}));
}

// A layer above that takes a counted run of bytes as they come (a chunk's data after its size
// line): the run skips the markers it holds and may be longer than the buffer, and what
// follows it is cut at the marker again, whatever the split and however small the receives.
TEST(LineReader, ACountedRunIsTakenAsItComesAndTheRestCutAtTheMarker) {
    const std::string_view sent = "3\r\na\r\n\r\n5\r\nABCDEFGHIJ\r\n";
    const Pieces expected = {{"3", true},      {"a\r\n", false}, {"", true}, {"5", true},
                             {"ABCDE", false}, {"FGHI", false},  {"J", true}};
    auto cut = [&](const std::vector<std::string_view>& parts, std::size_t rawReceive) {
        Pieces pieces;
        std::size_t counted = 0;  // what is left of the run the last size line announced
        testsupport::LineReaderDriver driver(
            4,
            [&](std::string_view piece, bool lineEnded) {
                if (counted > 0) {
                    // The run's pieces depend on the receives;
                    // they are merged.
                    EXPECT_LE(piece.size(), counted);
                    EXPECT_FALSE(lineEnded);
                    counted -= std::min(counted, piece.size());
                    pieces.back().first += piece;
                    return;
                }
                pieces.emplace_back(std::string(piece), lineEnded);
                if (lineEnded && piece.size() == 1 && piece[0] >= '0' && piece[0] <= '9') {
                    counted = std::size_t(piece[0] - '0');
                    pieces.emplace_back("", false);
                }
            },
            {[&] { return counted; }, rawReceive});
        driver.Reader().SetMarker("\r\n");
        for (auto part : parts) driver.Receive(part);
        driver.Close();
        return pieces;
    };
    for (const std::size_t rawReceive : {std::size_t(64000), std::size_t(2)}) {
        SCOPED_TRACE(rawReceive);
        EXPECT_EQ(cut({sent}, rawReceive), expected) << "whole";
        for (std::size_t i = 1; i < sent.size(); ++i) {
            EXPECT_EQ(cut({sent.substr(0, i), sent.substr(i)}, rawReceive), expected)
                << "split at " << i;
        }
        std::vector<std::string_view> bytes;
        for (std::size_t i = 0; i < sent.size(); ++i) bytes.push_back(sent.substr(i, 1));
        EXPECT_EQ(cut(bytes, rawReceive), expected) << "one byte at a time";
    }
}

TEST(LineReader, PushedBytesComeFirstAndMayGrowTheBufferUntilDropped) {
    engine::LineReader reader(4);
    reader.SetMarker("\n");
    reader.Push("ab\ncdefgh");  // more than the buffer holds: it grows
    std::string_view piece;
    ASSERT_TRUE(reader.NextPiece(piece));
    EXPECT_EQ(piece, "ab");
    EXPECT_FALSE(reader.NextPiece(piece));
    EXPECT_EQ(reader.Unread(), 6u);
    EXPECT_EQ(reader.TakeAll(), "cdefgh");
    reader.DropGrowth();
    EXPECT_EQ(reader.Room(), 4u);
    EXPECT_EQ(reader.Unread(), 0u);
}

TEST(LineReader, ANewLineLengthForgetsWhatWasUnread) {
    engine::LineReader reader(8);
    reader.Push("abc");
    ASSERT_TRUE(reader.SetMaxLineLength(16));
    EXPECT_EQ(reader.Unread(), 0u);
    EXPECT_EQ(reader.Room(), 16u);
}

}  // namespace
