#include "FeedGen.h"

#include <cstdint>
#include <cstdio>
#include <string>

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

void AppendDate(std::string& out, Random& random, size_t index, const char* zone) {
    char date[48];
    const uint32_t day = static_cast<uint32_t>(index % 28);
    std::snprintf(date, sizeof date, "%s, %02u %s 2024 %02u:%02u:00 %s", kDays[index % 7], day + 1,
                  kMonths[(index / 28) % 12], random.Below(24), random.Below(60), zone);
    out += date;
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
    AppendDate(out, random, index, "GMT");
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

constexpr const char* kTail = "</channel>\n</rss>\n";

void AppendHead(std::string& out, Shape shape) {
    if (shape == Shape::kPlain) {
        out +=
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
            "<rss version=\"2.0\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n";
    } else {
        out +=
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<rss version=\"2.0\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
            "     xmlns:content=\"http://purl.org/rss/1.0/modules/content/\"\n"
            "     xmlns:media=\"http://search.yahoo.com/mrss/\"\n"
            "     xmlns:atom=\"http://www.w3.org/2005/Atom\"\n"
            "     xmlns:slash=\"http://purl.org/rss/1.0/modules/slash/\"\n"
            "     xmlns:wfw=\"http://wellformedweb.org/CommentAPI/\">\n";
    }
    out +=
        "<channel>\n"
        "  <title>Harbour Town Gazette</title>\n"
        "  <link>https://news.example.org/</link>\n"
        "  <description>Stories from the harbour &amp; the hills</description>\n"
        "  <language>en-gb</language>\n"
        "  <copyright>Copyright 2024 Harbour Town Gazette</copyright>\n"
        "  <lastBuildDate>Sun, 31 Dec 2024 23:59:00 GMT</lastBuildDate>\n"
        "  <generator>feedgen</generator>\n";
    if (shape != Shape::kPlain)
        out +=
            "  <atom:link href=\"https://news.example.org/feed/\" rel=\"self\" "
            "type=\"application/rss+xml\"/>\n";
    out +=
        "  <image>\n"
        "    <url>https://news.example.org/logo.png</url>\n"
        "    <title>Harbour Town Gazette</title>\n"
        "    <link>https://news.example.org/</link>\n"
        "  </image>\n";
}

// The head of an item every real-world shape shares: title, link, guid, pubDate.
void AppendItemHead(std::string& out, Random& random, size_t index) {
    out += "  <item>\n    <title>";
    AppendWords(out, random, 3);
    out += " &#8211; report ";
    AppendNumber(out, index + 1);
    out += "</title>\n    <link>https://news.example.org/2024/s/";
    AppendNumber(out, index + 1);
    out += "/?utm_source=rss&amp;utm_medium=rss</link>\n    <pubDate>";
    AppendDate(out, random, index, "+0000");
    out += "</pubDate>\n    <guid isPermaLink=\"false\">https://news.example.org/?p=";
    AppendNumber(out, index + 1);
    out += "</guid>\n";
}

// Paragraphs of HTML as a publishing system writes them. With `escaped` every markup character
// is a reference (&lt;p&gt;, &quot;) and quotes and dashes are numeric references; without it
// the markup is raw (for CDATA) and the typography is UTF-8.
void AppendHtml(std::string& out, Random& random, int paragraphs, bool escaped) {
    const char* lt = escaped ? "&lt;" : "<";
    const char* gt = escaped ? "&gt;" : ">";
    const char* quote = escaped ? "&quot;" : "\"";
    const char* amp = escaped ? "&amp;amp;" : "&amp;";
    const char* apostrophe = escaped ? "&#8217;" : "\xE2\x80\x99";
    const char* rsquo = escaped ? "&#x2019;" : "\xE2\x80\x99";
    const char* nbsp = escaped ? "&amp;nbsp;" : "&nbsp;";
    for (int p = 0; p < paragraphs; ++p) {
        out += lt;
        out += "p";
        out += gt;
        AppendWords(out, random, 6 + static_cast<int>(random.Below(8)));
        out += apostrophe;
        out += "s ";
        out += lt;
        out += "a href=";
        out += quote;
        out += "https://news.example.org/tag/";
        out += kWords[random.Below(kWordCount)];
        out += "/?ref=feed";
        out += amp;
        out += "p=";
        AppendNumber(out, random.Below(10000));
        out += quote;
        out += gt;
        AppendWords(out, random, 2);
        out += lt;
        out += "/a";
        out += gt;
        out += " &amp; ";
        AppendWords(out, random, 4 + static_cast<int>(random.Below(6)));
        out += ' ';
        out += lt;
        out += "em";
        out += gt;
        AppendWords(out, random, 2);
        out += lt;
        out += "/em";
        out += gt;
        out += rsquo;
        out += nbsp;
        AppendWords(out, random, 5 + static_cast<int>(random.Below(10)));
        out += ".";
        out += lt;
        out += "/p";
        out += gt;
        out += '\n';
    }
}

void AppendEntitiesItem(std::string& out, Random& random, size_t index) {
    AppendItemHead(out, random, index);
    out += "    <description>";
    AppendHtml(out, random, 10 + static_cast<int>(random.Below(10)), true);
    out += "</description>\n    <category>";
    out += kCategories[random.Below(sizeof kCategories / sizeof kCategories[0])];
    out += "</category>\n  </item>\n";
}

void AppendCdataItem(std::string& out, Random& random, size_t index) {
    AppendItemHead(out, random, index);
    out += "    <description><![CDATA[";
    AppendHtml(out, random, 2 + static_cast<int>(random.Below(2)), false);
    out += "]]></description>\n    <content:encoded><![CDATA[";
    AppendHtml(out, random, 10 + static_cast<int>(random.Below(10)), false);
    out += "]]></content:encoded>\n  </item>\n";
}

void AppendNamespacedItem(std::string& out, Random& random, size_t index) {
    AppendItemHead(out, random, index);
    out += "    <dc:creator><![CDATA[";
    out += kCreators[random.Below(sizeof kCreators / sizeof kCreators[0])];
    out += "]]></dc:creator>\n";
    for (int c = 0; c < 3; ++c) {
        out += "    <category><![CDATA[";
        out += kCategories[random.Below(sizeof kCategories / sizeof kCategories[0])];
        out += "]]></category>\n";
    }
    out += "    <description><![CDATA[";
    AppendWords(out, random, 20 + static_cast<int>(random.Below(20)));
    out += " [&#8230;]]]></description>\n    <content:encoded><![CDATA[";
    AppendHtml(out, random, 3 + static_cast<int>(random.Below(4)), false);
    out += "]]></content:encoded>\n    <wfw:commentRss>https://news.example.org/?p=";
    AppendNumber(out, index + 1);
    out += "&amp;feed=rss2</wfw:commentRss>\n    <slash:comments>";
    AppendNumber(out, random.Below(200));
    out +=
        "</slash:comments>\n    <atom:link rel=\"replies\" type=\"text/html\" "
        "href=\"https://news.example.org/?p=";
    AppendNumber(out, index + 1);
    out += "#comments\"/>\n    <media:content url=\"https://media.example.org/img/";
    AppendNumber(out, index + 1);
    out +=
        ".jpg\" type=\"image/jpeg\" medium=\"image\" width=\"1200\" height=\"800\">\n"
        "      <media:title type=\"plain\">";
    AppendWords(out, random, 3);
    out += "</media:title>\n      <media:credit role=\"photographer\">";
    out += kCreators[random.Below(sizeof kCreators / sizeof kCreators[0])];
    out +=
        "</media:credit>\n    </media:content>\n    <media:thumbnail "
        "url=\"https://media.example.org/img/";
    AppendNumber(out, index + 1);
    out += "-150x150.jpg\" width=\"150\" height=\"150\"/>\n  </item>\n";
}

}  // namespace

std::string GenerateFeed(size_t items) {
    Random random;
    std::string out;
    out.reserve(1024 + items * 540);
    AppendHead(out, Shape::kPlain);
    for (size_t i = 0; i < items; ++i) AppendItem(out, random, i);
    out += kTail;
    return out;
}

const char* ShapeName(Shape shape) {
    switch (shape) {
        case Shape::kPlain:
            return "plain";
        case Shape::kEntities:
            return "entities";
        case Shape::kCdata:
            return "cdata";
        case Shape::kNamespaced:
            return "namespaced";
    }
    return "?";
}

std::string GenerateFeedOfSize(Shape shape, size_t bytes) {
    Random random;
    std::string out;
    out.reserve(bytes + 16384);
    AppendHead(out, shape);
    const size_t tail = std::char_traits<char>::length(kTail);
    for (size_t i = 0; out.size() + tail < bytes; ++i) {
        switch (shape) {
            case Shape::kPlain:
                AppendItem(out, random, i);
                break;
            case Shape::kEntities:
                AppendEntitiesItem(out, random, i);
                break;
            case Shape::kCdata:
                AppendCdataItem(out, random, i);
                break;
            case Shape::kNamespaced:
                AppendNamespacedItem(out, random, i);
                break;
        }
    }
    out += kTail;
    return out;
}

size_t ItemCountOf(const std::string& feed) {
    size_t count = 0;
    for (size_t at = feed.find("<item>"); at != std::string::npos; at = feed.find("<item>", at + 6))
        ++count;
    return count;
}

}  // namespace feedgen
