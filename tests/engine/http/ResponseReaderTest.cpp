// The response state machine fed through the socket layer's line reader: a buffer of fixed
// capacity cut at the current marker, a full buffer handed on as a partial piece, and
// everything left handed on at the close. Whatever the split of the bytes on the wire, the
// events must be the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/http/ResponseReader.h"
#include "support/LineReaderDriver.h"

namespace engine::http {
namespace {

class Recorder : public ResponseEvents {
  public:
    std::vector<std::string> log;
    engine::LineReader* lineReader = nullptr;
    int failures = 0;

    void SetLineMarker(std::string_view m) override {
        if (lineReader) lineReader->SetMarker(m);
        log.push_back("Marker " + Visible(m));
    }
    void ResponseStatus(const std::string& v, std::int32_t code, const std::string& r) override {
        log.push_back("Status " + v + " " + std::to_string(code) + " " + r);
    }
    void ResponseHeader(const std::string& f, const std::string& v) override {
        log.push_back("Header " + f + "|" + v);
    }
    void ResponseAuthenticate(const std::string& v) override { log.push_back("Authenticate " + v); }
    void ResponseCookie(const Cookie& c) override {
        log.push_back("Cookie " + c.name + "=" + c.value + " path=" + c.path +
                      (c.secure ? " secure" : ""));
    }
    void ResponseStartTransfer() override { log.push_back("Start"); }
    void ResponseTransfer(std::int32_t count, const char* d, std::size_t n) override {
        // Pieces of a raw body depend on how the bytes arrived; runs of them are merged.
        const std::string data(d, n);
        if (!log.empty() && log.back().starts_with("Transfer ")) {
            const auto space = log.back().find(' ', 9);
            log.back() =
                "Transfer " + std::to_string(count) + " " + log.back().substr(space + 1) + data;
        } else {
            log.push_back("Transfer " + std::to_string(count) + " " + data);
        }
    }
    void ResponseComplete() override { log.push_back("Complete"); }
    void ResponseAppendFailed() override { log.push_back("AppendFailed"); }
    void ResponseFailed(int code, std::string_view text) override {
        ++failures;
        log.push_back("Failed " + std::to_string(code) + " " + std::string(text));
    }

    static std::string Visible(std::string_view m) {
        std::string out;
        for (char c : m)
            out += c == '\r'   ? std::string("CR")
                   : c == '\n' ? std::string("LF")
                               : std::string(1, c);
        return out.empty() ? "raw" : out;
    }
};

// The response reader behind the socket layer's own line reader, wired as in the HTTP client:
// the reader's marker changes reach the line reader at once, and the body bytes it takes as
// they come skip the line buffer, `rawReceive` bytes at most at a time.
class Wire {
  public:
    Wire(ResponseReader& reader, Recorder& events, int capacity, std::size_t rawReceive = 64000)
        : driver_(capacity,
                  [&reader](std::string_view piece, bool lineEnded) {
                      reader.OnResponseData(piece.data(), piece.size(), lineEnded);
                  },
                  {[&reader] { return reader.RawBytesWanted(); }, rawReceive}) {
        events.lineReader = &driver_.Reader();
        // A new request head sets "\n" for the status line and headers.
        driver_.Reader().SetMarker("\n");
    }

    void Receive(std::string_view bytes) { driver_.Receive(bytes); }
    void Close() { driver_.Close(); }
    engine::LineReader& Reader() { return driver_.Reader(); }

  private:
    testsupport::LineReaderDriver driver_;
};

struct Outcome {
    std::vector<std::string> log;
    std::string body;
    std::int64_t bodyCount;
};

struct Options {
    std::size_t capacity = 2048;
    std::int32_t maxTransferredData = 0;
    bool captureLocation = false;
    std::size_t rawReceive = 64000;
};

Outcome Feed(const std::vector<std::string_view>& pieces, const Options& options) {
    Recorder events;
    ResponseReader reader(events);
    reader.SetCaptureLocation(options.captureLocation);
    reader.SetMaxTransferredData(options.maxTransferredData);
    reader.ClearStatus();
    reader.StartResponse();
    Wire wire(reader, events, int(options.capacity), options.rawReceive);
    for (auto piece : pieces) wire.Receive(piece);
    wire.Close();
    return {events.log, reader.TransferredData(), reader.BodyCount()};
}

std::string Join(const std::vector<std::string>& log) {
    std::string out;
    for (const auto& line : log) out += line + "\n";
    return out;
}

// The whole response at once, in two pieces at every split point and one byte at a time must
// give the same events, body and count.
Outcome FeedEverySplit(std::string_view response, const Options& options = {}) {
    const Outcome whole = Feed({response}, options);
    for (std::size_t i = 1; i < response.size(); ++i) {
        const Outcome split = Feed({response.substr(0, i), response.substr(i)}, options);
        EXPECT_EQ(Join(split.log), Join(whole.log)) << "split at " << i;
        EXPECT_EQ(split.body, whole.body) << "split at " << i;
        EXPECT_EQ(split.bodyCount, whole.bodyCount) << "split at " << i;
        if (::testing::Test::HasFailure()) return whole;
    }
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < response.size(); ++i) bytes.push_back(response.substr(i, 1));
    const Outcome single = Feed(bytes, options);
    EXPECT_EQ(Join(single.log), Join(whole.log)) << "one byte at a time";
    return whole;
}

struct Case {
    const char* name;
    std::string response;
    std::vector<std::string> events;
    std::string body;
    Options options = {};
};

TEST(ResponseReader, EverySplitGivesTheSameEvents) {
    const Case cases[] = {
        {"length-framed body",
         "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello",
         {"Status HTTP/1.0 200 OK", "Header Content-Length|5", "Start", "Marker raw",
          "Transfer 5 hello", "Complete"},
         "hello"},
        {"chunked, a CR LF inside the chunk, an extension, a trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n5;x=1\r\nab\r\nc\r\n3\r\nxyz\r\n"
         "0\r\nTrailer: t\r\n\r\n",
         {"Status HTTP/1.1 200 OK", "Header Transfer-Encoding|Chunked", "Start", "Marker CRLF",
          "Transfer 8 ab\r\ncxyz", "Complete"},
         "ab\r\ncxyz"},
        {"interim responses are not reported",
         "HTTP/1.1 100 Continue\r\nX-Interim: 1\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n"
         "HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok",
         {"Status HTTP/1.1 201 Created", "Header Content-Length|2", "Start", "Marker raw",
          "Transfer 2 ok", "Complete"},
         "ok"},
        {"no status line: the document runs to the close",
         "<rss version=\"2.0\">\r\n<channel/></rss>",
         {"Transfer 21 <rss version=\"2.0\">\r\n", "Marker raw", "Transfer 37 <channel/></rss>"},
         "<rss version=\"2.0\">\r\n<channel/></rss>"},
        {"continuation lines, a line without colon, cookies, a challenge, no reason",
         "HTTP/1.0 404\r\nX-Long: a\r\n\tb\r\nNoColon\r\nSet-Cookie: s=1; Path=/; Secure\r\n"
         "WWW-Authenticate: Basic realm=\"r\"\r\n\r\nnot found",
         {"Status HTTP/1.0 404 ", "Header X-Long|a", "Header |b", "Header NoColon|",
          "Header Set-Cookie|s=1; Path=/; Secure", "Cookie s=1 path=/ secure",
          "Header WWW-Authenticate|Basic realm=\"r\"", "Authenticate Basic realm=\"r\"", "Start",
          "Marker raw", "Transfer 9 not found"},
         "not found"},
        {"a later Transfer-Encoding line does not undo chunked",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n\r\n"
         "3\r\nabc\r\n0\r\n\r\n",
         {"Status HTTP/1.1 200 OK", "Header Transfer-Encoding|chunked",
          "Header Transfer-Encoding|identity", "Start", "Marker CRLF", "Transfer 3 abc",
          "Complete"},
         "abc"},
        {"Content-Length 0 ends at the headers",
         "HTTP/1.0 204 No Content\r\nContent-Length: 0\r\n\r\n",
         {"Status HTTP/1.0 204 No Content", "Header Content-Length|0", "Start", "Complete",
          "Marker raw"},
         ""},
        {"a kept amount, the count of all",
         "HTTP/1.0 200 OK\r\nContent-Length: 25\r\n\r\n0123456789abcdefghijklmno",
         {"Status HTTP/1.0 200 OK", "Header Content-Length|25", "Start", "Marker raw",
          "Transfer 25 0123456789abcdefghijklmno", "Complete"},
         "0123456789",
         {.maxTransferredData = 10}},
        {"a redirect's body is dropped when its Location is captured",
         "HTTP/1.0 301 Moved\r\nLocation: /next\r\nContent-Length: 4\r\n\r\nmove",
         {"Status HTTP/1.0 301 Moved", "Header Location|/next", "Header Content-Length|4",
          "Marker raw", "Complete"},
         "",
         {.captureLocation = true}},
        {"header lines longer than the line buffer arrive in pieces",
         "HTTP/1.0 200 OK\r\nX-Big: 0123456789012345678901234567890123456789\r\n\r\nb",
         {"Status HTTP/1.0 200 OK", "Header X-Big|0123456789012", "Header 34567890123456789012|",
          "Header 3456789|", "Start", "Marker raw", "Transfer 1 b"},
         "b",
         {.capacity = 20}},
        {"a full line buffer parts a header line's CR from its LF",
         "HTTP/1.1 200 OK\r\nX-Edge: 01234567890123456789012\r\nX-After: 1\r\n"
         "Content-Length: 2\r\n\r\nok",
         {"Status HTTP/1.1 200 OK", "Header X-Edge|01234567890123456789012", "Header X-After|1",
          "Header Content-Length|2", "Start", "Marker raw", "Transfer 2 ok", "Complete"},
         "ok",
         {.capacity = 32}},
        {"a full line buffer parts the status line's CR from its LF",
         "HTTP/1.1 200 Fine and very long\r\nContent-Length: 2\r\n\r\nok",
         {"Status HTTP/1.1 200 Fine and very long", "Header Content-Length|2", "Start",
          "Marker raw", "Transfer 2 ok", "Complete"},
         "ok",
         {.capacity = 32}},
        {"a document without status line keeps a CR that a full line buffer parted from its LF",
         "<rss version=\"2.0\"><channel>abc\r\n</channel></rss>",
         {"Transfer 32 <rss version=\"2.0\"><channel>abc\r", "Marker raw",
          "Transfer 49 \n</channel></rss>"},
         "<rss version=\"2.0\"><channel>abc\r\n</channel></rss>",
         {.capacity = 32}},
        {"a full line buffer parts a chunk's closing CR from its LF",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1f\r\n"
         "0123456789012345678901234567890\r\n2\r\nab\r\n0\r\n\r\n",
         {"Status HTTP/1.1 200 OK", "Header Transfer-Encoding|chunked", "Start", "Marker CRLF",
          "Transfer 33 0123456789012345678901234567890ab", "Complete"},
         "0123456789012345678901234567890ab",
         {.capacity = 32}},
        {"chunks longer than the line buffer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n28\r\n"
         "0123456789012345678901234567890123456789\r\n0\r\n\r\n",
         {"Status HTTP/1.1 200 OK", "Header Transfer-Encoding|chunked", "Start", "Marker CRLF",
          "Transfer 40 0123456789012345678901234567890123456789", "Complete"},
         "0123456789012345678901234567890123456789",
         {.capacity = 32}},
        {"bytes behind the Content-Length are not the body's",
         "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello, and more",
         {"Status HTTP/1.0 200 OK", "Header Content-Length|5", "Start", "Marker raw",
          "Transfer 5 hello", "Complete"},
         "hello"},
        {"chunked framing wins over a Content-Length",
         "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n"
         "5\r\nhello\r\n0\r\n\r\n",
         {"Status HTTP/1.1 200 OK", "Header Content-Length|3", "Header Transfer-Encoding|chunked",
          "Start", "Marker CRLF", "Transfer 5 hello", "Complete"},
         "hello"},
        {"a chunk's data is its size in bytes, whatever line ends it holds",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6\r\n\r\n\r\n\r\n\r\n"
         "2\r\n\r\r\r\n0\r\n\r\n",
         {"Status HTTP/1.1 200 OK", "Header Transfer-Encoding|chunked", "Start", "Marker CRLF",
          "Transfer 8 \r\n\r\n\r\n\r\r", "Complete"},
         "\r\n\r\n\r\n\r\r"},
        {"a full line buffer parts the CR LF after what a chunk size left out",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab"
         "0123456789012345678901234567890\r\n0\r\n\r\n",
         {"Status HTTP/1.1 200 OK", "Header Transfer-Encoding|chunked", "Start", "Marker CRLF",
          "Transfer 33 ab0123456789012345678901234567890", "Complete"},
         "ab0123456789012345678901234567890",
         {.capacity = 32}},
        {"what a chunk size leaves out before the line end is body still",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcd\r\n0\r\n\r\n",
         {"Status HTTP/1.1 200 OK", "Header Transfer-Encoding|chunked", "Start", "Marker CRLF",
          "Transfer 4 abcd", "Complete"},
         "abcd"},
    };
    // Body bytes come in receives of their own as well as with the head: some as large as
    // they come, some a byte or a few at a time.
    for (const std::size_t rawReceive : {std::size_t(64000), std::size_t(1), std::size_t(3)}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", receives of " + std::to_string(rawReceive));
            Options options = c.options;
            options.rawReceive = rawReceive;
            const Outcome run = FeedEverySplit(c.response, options);
            EXPECT_EQ(Join(run.log), Join(c.events));
            EXPECT_EQ(run.body, c.body);
        }
    }
}

// Line buffers and the lengths of a long line to try with each: every length around the first
// three multiples of a small buffer, and the edges of the usual one.
struct LineSizes {
    std::size_t capacity;
    std::vector<std::size_t> lengths;
};
const std::vector<LineSizes> kLineSizes = [] {
    std::vector<std::size_t> aroundMultiples;
    for (std::size_t multiple = 32; multiple <= 96; multiple += 32) {
        for (std::size_t length = multiple - 2; length <= multiple + 2; ++length) {
            aroundMultiples.push_back(length);
        }
    }
    return std::vector<LineSizes>{{32, aroundMultiples}, {2048, {2047, 2048, 2049, 4096}}};
}();

// A line that fills the line buffer exactly leaves it whole without a line end, and its CR LF
// (or bare LF) then comes as a piece of its own: that piece ends the long line, it is not the
// blank line that ends a header section. Every line kind of the head, at every length around
// every multiple of the buffer, at every split.
TEST(ResponseReader, LinesAroundEveryMultipleOfTheLineBufferEndOnlyThemselves) {
    const std::string after = "X-After: 1\r\nContent-Length: 2\r\n\r\nok";
    const std::string final = "HTTP/1.1 200 OK\r\n" + after;
    struct Shape {
        const char* name;
        std::string prefix;  // the long line starts with it and is padded to its length
        std::string before, afterLine;
    };
    const Shape shapes[] = {
        {"header line", "X-Long: ", "HTTP/1.1 200 OK\r\n", after},
        {"status line", "HTTP/1.1 200 ", "", after},
        {"interim status line", "HTTP/1.1 100 ", "", "\r\n" + final},
        {"interim header line", "X-Long: ", "HTTP/1.1 100 Continue\r\n", "\r\n" + final},
    };
    for (const LineSizes& size : kLineSizes) {
        for (const Shape& shape : shapes) {
            for (const char* lineEnd : {"\r\n", "\n"}) {
                // The full-size buffer once per shape: every split of 4 KiB is slow enough.
                if (size.capacity > 32 && std::string_view(lineEnd) == "\n") continue;
                for (const std::size_t length : size.lengths) {
                    std::string line = shape.prefix;
                    line.resize(length, 'a');
                    const std::string response = shape.before + line + lineEnd + shape.afterLine;
                    SCOPED_TRACE(std::string(shape.name) + ", " + std::to_string(length) +
                                 " bytes, buffer " + std::to_string(size.capacity) +
                                 (std::string_view(lineEnd) == "\n" ? ", LF" : ", CR LF"));
                    const Outcome run = FeedEverySplit(response, {.capacity = size.capacity});
                    const std::string log = Join(run.log);
                    EXPECT_EQ(run.body, "ok") << log;
                    EXPECT_NE(log.find("Header X-After|1\nHeader Content-Length|2\nStart\n"),
                              std::string::npos)
                        << log;
                    EXPECT_TRUE(log.ends_with("Transfer 2 ok\nComplete\n")) << log;
                    EXPECT_EQ(run.log[0].rfind("Status HTTP/1.1 200 ", 0), 0u) << log;
                    if (::testing::Test::HasFailure()) return;
                }
            }
        }
    }
}

// A chunk size line with a long extension arrives in pieces too: the size is read from its
// first piece, and nothing of the rest, nor its line end, is taken for chunk data.
TEST(ResponseReader, ChunkSizeLinesAroundEveryMultipleOfTheLineBuffer) {
    for (const LineSizes& size : kLineSizes) {
        for (const std::size_t length : size.lengths) {
            std::string line = "2;x=";
            line.resize(length, 'a');
            const std::string response = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
                                         line + "\r\nok\r\n3\r\nabc\r\n0\r\n\r\n";
            SCOPED_TRACE(std::to_string(length) + " bytes, buffer " +
                         std::to_string(size.capacity));
            const Outcome run = FeedEverySplit(response, {.capacity = size.capacity});
            EXPECT_EQ(run.body, "okabc") << Join(run.log);
            EXPECT_EQ(run.log.back(), "Complete") << Join(run.log);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

TEST(ResponseReader, KeepsStatusFieldsAndFraming) {
    Recorder events;
    ResponseReader reader(events);
    reader.ClearStatus();
    reader.StartResponse();
    Wire wire(reader, events, 2048);
    wire.Receive(
        "HTTP/1.1 301 Moved  Permanently\r\nLocation: http://h/x\r\nContent-Length: 3\r\n\r\n");
    EXPECT_TRUE(reader.StatusLineReceived());
    EXPECT_EQ(reader.Version(), "HTTP/1.1");
    EXPECT_EQ(reader.StatusCode(), 301);
    EXPECT_EQ(reader.Reason(), "Moved  Permanently");  // spaces of the reason kept
    EXPECT_FALSE(reader.LocationCaptured());           // not asked to
    EXPECT_EQ(wire.Reader().Marker(), "");             // the body is read raw
    EXPECT_FALSE(reader.BodyFramingComplete());
    wire.Receive("abc");
    EXPECT_TRUE(reader.BodyFramingComplete());
}

struct BadCase {
    const char* name;
    std::string response;
    std::int32_t code;
    std::int32_t contentLength;
    bool framingComplete;
};

TEST(ResponseReader, HostileResponsesEndCleanly) {
    const BadCase cases[] = {
        {"garbage status line", "HTTP garbage\r\n\r\nbody", 0, -1, true},
        {"status code of twenty digits", "HTTP/1.0 99999999999999999999 Big\r\n\r\n", 2147483647,
         -1, true},
        {"negative Content-Length", "HTTP/1.0 200 OK\r\nContent-Length: -7\r\n\r\nabc", 200, -7,
         true},
        {"huge Content-Length, body cut short",
         "HTTP/1.0 200 OK\r\nContent-Length: 99999999999999\r\n\r\nabc", 200, 2147483647, false},
        {"bad chunk size ends the chunks",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n", 200, -1, true},
        {"negative chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n-5\r\nab\r\n",
         200, -1, true},
        {"chunk size of twenty digits, cut short",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffffff\r\nab", 200, -1,
         false},
        {"chunked, cut in the middle",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc", 200, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder events;
        ResponseReader reader(events);
        reader.ClearStatus();
        reader.StartResponse();
        Wire wire(reader, events, 64);
        wire.Receive(c.response);
        wire.Close();
        EXPECT_EQ(reader.StatusCode(), c.code);
        EXPECT_EQ(reader.ContentLength(), c.contentLength);
        EXPECT_EQ(reader.BodyFramingComplete(), c.framingComplete);
        EXPECT_LE(reader.TransferredData().capacity(), kMaxBodyReservation);
        EXPECT_EQ(events.failures, 0);
    }
}

TEST(ResponseReader, EndlessHeadersAndInterimResponsesFailOnce) {
    const std::pair<const char*, const char*> floods[] = {
        {"HTTP/1.1 200 OK\r\n", "X-Again: and again and again\r\n"},
        {"", "HTTP/1.1 100 Continue\r\n\r\n"}};
    for (const auto& [start, repeated] : floods) {
        const std::string line = repeated;
        Recorder events;
        ResponseReader reader(events);
        reader.ClearStatus();
        reader.StartResponse();
        Wire wire(reader, events, 2048);
        wire.Receive(start);
        std::string block;
        for (int i = 0; i < 1000; ++i) block += line;
        for (std::size_t sent = 0; sent < 2 * kMaxHeaderBytes; sent += block.size())
            wire.Receive(block);
        EXPECT_EQ(events.failures, 1) << line;
        EXPECT_EQ(events.log.back().rfind("Failed 151", 0), 0u) << line;
        EXPECT_EQ(reader.FailureCode(), 151) << line;
    }
}

TEST(ResponseReader, ReservesTheBodyOnlyUpToTheBound) {
    Recorder events;
    ResponseReader reader(events);
    reader.ClearStatus();
    reader.StartResponse();
    Wire wire(reader, events, 2048);
    wire.Receive("HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\nx");
    EXPECT_GE(reader.TransferredData().capacity(), 100000u);
    reader.StartResponse();
    wire.Reader().SetMarker("\n");
    wire.Receive("HTTP/1.0 200 OK\r\nContent-Length: 2000000000\r\n\r\nx");
    EXPECT_LE(reader.TransferredData().capacity(), kMaxBodyReservation);
}

// A body larger than the first reservation grows to its announced length in one step instead
// of doubling, which at the copy would hold nearly twice the body; a claim far beyond what has
// arrived is taken only a bounded step at a time.
TEST(ResponseReader, ALargeBodyGrowsToItsAnnouncedLengthInOneStep) {
    // Counts the body instead of logging it.
    struct Quiet : Recorder {
        void ResponseTransfer(std::int32_t, const char*, std::size_t) override {}
    };
    const std::string block(1 << 20, 'b');
    const struct {
        std::size_t announced;
        std::size_t sent;
        std::size_t capacityAtLeast;
        std::size_t capacityAtMost;
    } cases[] = {
        {80000000, 80000000, 80000000, 80000000 + 64},
        {2000000000, kMaxBodyReservation + block.size(), kMaxBodyReservation + block.size(),
         kBodyGrowthFactor * kMaxBodyReservation + 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.announced);
        Quiet events;
        ResponseReader reader(events);
        reader.ClearStatus();
        reader.StartResponse();
        Wire wire(reader, events, 2048);
        wire.Receive("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(c.announced) +
                     "\r\n\r\n");
        for (std::size_t sent = 0; sent < c.sent; sent += block.size())
            wire.Receive(std::string_view(block).substr(0, std::min(block.size(), c.sent - sent)));
        EXPECT_EQ(reader.TransferredData().size(), c.sent);
        EXPECT_GE(reader.TransferredData().capacity(), c.capacityAtLeast);
        EXPECT_LE(reader.TransferredData().capacity(), c.capacityAtMost);
    }
}

// Mangled responses (bytes replaced, dropped, repeated) through small and normal line buffers:
// the reader must never fail on its own, and must keep no more than it was given.
TEST(ResponseReader, MangledResponsesStayWithinBounds) {
    const std::string seeds[] = {
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab\r\nc\r\n0\r\n\r\n",
        "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabc",
        "HTTP/1.0 301 Moved\r\nLocation: /x\r\nSet-Cookie: a=b; Secure\r\n\tmore\r\n\r\nbody"};
    const char alphabet[] = "\r\n :;-0123456789abcdefHTP/\"=\t";
    std::uint32_t random = 12345;
    auto next = [&random] {
        random = random * 1103515245u + 12345u;
        return random >> 8;
    };
    for (int round = 0; round < 3000; ++round) {
        std::string response = seeds[round % 3];
        for (int edits = 1 + int(next() % 6); edits > 0; --edits) {
            const std::size_t at = next() % response.size();
            switch (next() % 3) {
                case 0:
                    response[at] = alphabet[next() % (sizeof alphabet - 1)];
                    break;
                case 1:
                    response.erase(at, 1 + next() % 4);
                    break;
                default:
                    response.insert(at, response.substr(at, 1 + next() % 8));
                    break;
            }
            if (response.empty()) response = "H";
        }
        Options options;
        options.capacity = round % 2 ? 8 : 2048;
        options.captureLocation = round % 3 == 0;
        options.maxTransferredData = round % 5 == 0 ? 4 : 0;
        const Outcome outcome = Feed({response}, options);
        EXPECT_LE(outcome.body.size(), response.size() + 2) << response;
        for (const auto& line : outcome.log) ASSERT_FALSE(line.starts_with("Failed")) << response;
    }
}

}  // namespace
}  // namespace engine::http
