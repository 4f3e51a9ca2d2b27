#include "FeedGen.h"

#include <cstdint>
#include <cstdio>

namespace feedgen {
namespace {

constexpr const char* kWords[] = {
    "harbour",  "lantern",     "quarterly", "engine", "meadow",  "signal",   "copper",  "river",
    "archive",  "festival",    "orchard",   "bridge", "council", "forecast", "granite", "market",
    "station",  "timber",      "voyage",    "winter", "beacon",  "circuit",  "delta",   "ember",
    "fjord",    "glacier",     "horizon",   "island", "journal", "kettle",   "library", "mosaic",
    "notebook", "observatory", "pioneer",   "quartz", "relay",   "summit",   "tundra",  "umbrella",
    "valley",   "workshop",    "yarrow",    "zephyr", "ferry",   "plateau",  "compass", "thistle",
};
constexpr size_t kWordCount = sizeof(kWords) / sizeof(kWords[0]);

constexpr const char* kCreators[] = {"Ada Lindqvist", "Bram Okafor",   "Chiara Neumann",
                                     "Dmitri Vale",   "Eun-ji Marsh",  "Farid Castell",
                                     "Greta Oduya",   "Hugo Ferreira", "Ines Kowal"};
constexpr const char* kCategories[] = {"Harbour",   "Weather", "Culture", "Science",
                                       "Transport", "Council", "Markets"};
constexpr const char* kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A fixed-seed xorshift: deterministic on every platform, unlike the standard distributions.
class Random {
  public:
    uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<uint32_t>(state_ >> 16);
    }
    uint32_t Below(uint32_t n) { return Next() % n; }

  private:
    uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

void AppendWords(std::string& out, Random& random, int count) {
    for (int i = 0; i < count; ++i) {
        if (i > 0) out += ' ';
        out += kWords[random.Below(kWordCount)];
    }
}

void AppendNumber(std::string& out, unsigned long long value) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "%llu", value);
    out += digits;
}

void AppendItem(std::string& out, Random& random, size_t index) {
    out += "  <item>\n    <title>";
    AppendWords(out, random, 2);
    out += " report ";
    AppendNumber(out, index + 1);
    out += "</title>\n    <link>https://news.example.org/s/";
    AppendNumber(out, index + 1);
    out += "</link>\n    <description>&lt;p&gt;";
    AppendWords(out, random, 3 + static_cast<int>(random.Below(3)));
    out += " &lt;b&gt;";
    AppendWords(out, random, 1);
    out += "&lt;/b&gt; &amp; &quot;";
    AppendWords(out, random, 1 + static_cast<int>(random.Below(2)));
    out += "&quot;&lt;/p&gt;</description>\n    <pubDate>";
    char date[40];
    const uint32_t day = static_cast<uint32_t>(index % 28);
    std::snprintf(date, sizeof date, "%s, %02u %s 2024 %02u:%02u:00 GMT", kDays[index % 7], day + 1,
                  kMonths[(index / 28) % 12], random.Below(24), random.Below(60));
    out += date;
    out += "</pubDate>\n    <guid isPermaLink=\"false\">urn:x:";
    AppendNumber(out, index + 1);
    out += "</guid>\n    <category domain=\"https://news.example.org/t\">";
    out += kCategories[random.Below(sizeof kCategories / sizeof kCategories[0])];
    out += "</category>\n    <dc:creator>";
    out += kCreators[random.Below(sizeof kCreators / sizeof kCreators[0])];
    out += "</dc:creator>\n    <enclosure url=\"https://media.example.org/";
    AppendNumber(out, index + 1);
    out += ".mp3\" length=\"";
    AppendNumber(out, 100000 + random.Below(9000000));
    out += "\" type=\"audio/mpeg\"/>\n  </item>\n";
}

}  // namespace

std::string GenerateFeed(size_t items) {
    Random random;
    std::string out;
    out.reserve(1024 + items * 540);
    out +=
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
        "<rss version=\"2.0\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
        "<channel>\n"
        "  <title>Harbour Town Gazette</title>\n"
        "  <link>https://news.example.org/</link>\n"
        "  <description>Stories from the harbour &amp; the hills</description>\n"
        "  <language>en-gb</language>\n"
        "  <copyright>Copyright 2024 Harbour Town Gazette</copyright>\n"
        "  <lastBuildDate>Sun, 31 Dec 2024 23:59:00 GMT</lastBuildDate>\n"
        "  <generator>feedgen</generator>\n"
        "  <image>\n"
        "    <url>https://news.example.org/logo.png</url>\n"
        "    <title>Harbour Town Gazette</title>\n"
        "    <link>https://news.example.org/</link>\n"
        "  </image>\n";
    for (size_t i = 0; i < items; ++i) AppendItem(out, random, i);
    out += "</channel>\n</rss>\n";
    return out;
}

}  // namespace feedgen
