// bench_compare: our engine against its peers, as ratios of time ours / time peer measured in
// this one process, interleaved round by round (Rounds.h). Every side is cold: each iteration
// makes its objects afresh (an engine by RSS_Create, an XmlDocument, a pugixml document, a curl
// handle, a socket) and destroys them, so neither side profits from memory a previous
// iteration left warm.
//
//   bench_compare write DIR            writes the feeds of every shape and size into DIR
//   bench_compare run DIR [PORT] [WHAT...]
//                                      prints the ratio table; WHAT picks among parse, read,
//                                      peak, fetch (all when none); fetch needs PORT, an HTTP
//                                      server on 127.0.0.1 serving DIR
//   bench_compare peak-ours FILE | peak-pugixml FILE
//                                      (a fresh child) the peak memory a read added, in KiB
//
// The exit status is 1 when a figure missed its bar or could not be measured.
#include <curl/curl.h>
#include <expat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "FeedGen.h"
#include "Rounds.h"
#include "Shared.h"
#include "bench/feed/PeakRss.h"
#include "engine/api/kvlrss_api.h"
#include "engine/xml/RecordTree.h"
#include "engine/xml/XmlDocument.h"

namespace {

using namespace compare;

// --- pugixml: the DOM and a walk that copies what a reader shows of every item.

struct PugiItem {
    std::string title, link, description, pubDate;
};

size_t PugiWalk(const pugi::xml_document& dom) {
    std::vector<PugiItem> items;
    for (pugi::xml_node item : dom.child("rss").child("channel").children("item"))
        items.push_back({item.child_value("title"), item.child_value("link"),
                         item.child_value("description"), item.child_value("pubDate")});
    return items.size();
}

// load_buffer copies the bytes, as our parse does not own them either.
bool PugiParseWalk(const std::string& feed, size_t items) {
    pugi::xml_document dom;
    if (!dom.load_buffer(feed.data(), feed.size())) return false;
    return PugiWalk(dom) == items;
}

// A reader owns the bytes it read, so pugixml may parse them in place.
bool PugiReadCopy(std::string bytes, size_t items) {
    pugi::xml_document dom;
    if (!dom.load_buffer_inplace(bytes.data(), bytes.size())) return false;
    return PugiWalk(dom) == items;
}

// --- expat with empty handlers: the cost of the tokenizer alone.

void XMLCALL NoStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL NoEnd(void*, const XML_Char*) {}
void XMLCALL NoText(void*, const XML_Char*, int) {}

bool ExpatParse(const std::string& feed, size_t slice) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetElementHandler(parser, NoStart, NoEnd);
    XML_SetCharacterDataHandler(parser, NoText);
    bool ok = true;
    for (size_t at = 0; ok && at < feed.size(); at += slice) {
        const size_t n = std::min(slice, feed.size() - at);
        ok = XML_Parse(parser, feed.data() + at, static_cast<int>(n), 0) == XML_STATUS_OK;
    }
    ok = ok && XML_Parse(parser, nullptr, 0, 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return ok;
}

// --- HTTP peers.

// Both HTTP peers size the body from Content-Length before it arrives, as our client does: a
// body grown by doubling spends most of a large fetch in page faults and copies.
struct CurlBody {
    CURL* curl;
    std::string bytes;
};

size_t AppendBody(char* data, size_t size, size_t count, void* user) {
    CurlBody& body = *static_cast<CurlBody*>(user);
    if (body.bytes.empty()) {
        curl_off_t length = -1;
        if (curl_easy_getinfo(body.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
            length > 0)
            body.bytes.reserve(static_cast<size_t>(length));
    }
    body.bytes.append(data, size * count);
    return size * count;
}

// libcurl as it comes (its default receive buffer), a fresh easy handle and so a fresh
// connection each time.
bool CurlGet(const std::string& url, std::string& out) {
    CurlBody body{curl_easy_init(), {}};
    if (!body.curl) return false;
    curl_easy_setopt(body.curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(body.curl, CURLOPT_WRITEFUNCTION, AppendBody);
    curl_easy_setopt(body.curl, CURLOPT_WRITEDATA, &body);
    long status = 0;
    const bool ok = curl_easy_perform(body.curl) == CURLE_OK &&
                    curl_easy_getinfo(body.curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK &&
                    status == 200;
    curl_easy_cleanup(body.curl);
    out = std::move(body.bytes);
    return ok;
}

// --- The figures.

Row MakeRow(const char* figure, const Input& in, double bar, const char* peer) {
    return Row{figure, feedgen::ShapeName(in.shape), in.size->label, "cold", bar, peer};
}

bool ParseFigures(const std::vector<Input>& inputs) {
    bool all = true;
    for (const Input& in : inputs) {
        const std::string& feed = in.bytes;
        const compare::Step ours = [&] { return OursParse(feed); };
        // The bar holds at 5 MB and up; at 50 KB the figure is for information.
        const double bar = in.size->bytes >= 5000000 ? 1.0 : 0;
        all &= PrintRow(MakeRow("parse vs pugixml DOM+walk", in, bar, "pugixml"),
                        Interleave(
                            ours, [&] { return PugiParseWalk(feed, in.items); }, in.size->rounds,
                            kRoundSeconds));
        PrintRow(MakeRow("parse vs expat, one call", in, 0, "expat"),
                 Interleave(
                     ours, [&] { return ExpatParse(feed, feed.size() + 1); }, in.size->rounds,
                     kRoundSeconds));
        PrintRow(
            MakeRow("parse vs expat, 64 KiB slices", in, 0, "expat"),
            Interleave(
                ours, [&] { return ExpatParse(feed, 64 * 1024); }, in.size->rounds, kRoundSeconds));
    }
    return all;
}

bool ReadFigures(const std::vector<Input>& inputs) {
    bool all = true;
    for (const Input& in : inputs) {
        // Both read the file from the (warm) page cache: ReadFeedFile opens it, the peer reads
        // it whole into a buffer it then parses in place.
        const compare::Step ours = [&] {
            return OursCall(kvlrss::Method::ReadFeedFile, in.path, in.items, true);
        };
        const compare::Step peer = [&] {
            std::string bytes;
            return ReadWhole(in.path, bytes) && PugiReadCopy(std::move(bytes), in.items);
        };
        all &= PrintRow(MakeRow("ReadFeedFile vs file+pugixml+copy", in, 1.25, "pugixml"),
                        Interleave(ours, peer, in.size->rounds, kRoundSeconds));
    }
    return all;
}

// Runs `self mode path` in a fresh process; the KiB it printed, or -1.
long ChildPeak(const char* self, const char* mode, const std::string& path) {
    std::string printed;
    if (!feedbench::RunChild(self, {mode, path}, printed) || printed.empty()) return -1;
    return std::strtol(printed.c_str(), nullptr, 10);
}

bool PeakFigures(const char* self, const std::vector<Input>& inputs) {
    std::printf(
        "\n| peak memory a read adds (fresh process) | shape | size | ours x input | bar | "
        "verdict | pugixml+copy x input |\n|---|---|---|---|---|---|---|\n");
    bool all = true;
    for (const Input& in : inputs) {
        if (in.size->bytes < 5000000) continue;
        const long ours = ChildPeak(self, "peak-ours", in.path);
        const long peer = ChildPeak(self, "peak-pugixml", in.path);
        const double input = static_cast<double>(in.bytes.size());
        const double oursX = static_cast<double>(ours) * 1024 / input;
        const double peerX = static_cast<double>(peer) * 1024 / input;
        const bool pass = ours >= 0 && oursX <= 3.0;
        all &= pass;
        std::printf("| ReadFeedFile | %s | %s | %.2f | <= 3.00 | %s | %.2f |\n",
                    feedgen::ShapeName(in.shape), in.size->label, oursX,
                    ours < 0 ? "FAIL" : (pass ? "PASS" : "MISS"), peerX);
        std::fflush(stdout);
    }
    return all;
}

int PeakChild(const char* mode, const char* path) {
    if (std::strcmp(mode, "peak-ours") == 0) {
        const intptr_t engine = Engine().Create(nullptr, 0, 0);
        if (!engine) return 1;
        const long before = feedbench::PeakRssKiB();
        if (Do(engine, kvlrss::Method::ReadFeedFile, path) != 0) return 1;
        std::printf("%ld\n", feedbench::PeakRssKiB() - before);
        Engine().Destroy(engine);
        return 0;
    }
    const long before = feedbench::PeakRssKiB();
    std::string bytes;
    if (!ReadWhole(path, bytes)) return 1;
    const size_t items = feedgen::ItemCountOf(bytes);
    if (!PugiReadCopy(std::move(bytes), items)) return 1;
    std::printf("%ld\n", feedbench::PeakRssKiB() - before);
    return 0;
}

bool FetchFigures(int port, const std::vector<Input>& inputs) {
    bool all = true;
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";
    for (const Input& in : inputs) {
        const std::string name = FileName(in.shape, *in.size);
        const std::string url = base + name;
        if (in.shape == feedgen::Shape::kPlain) {
            std::string body;
            if (OursFetchedSize(url) != in.bytes.size() || !CurlGet(url, body) ||
                body != in.bytes) {
                std::printf("| FetchDocument | %s | %s | the clients disagree on the body |\n",
                            name.c_str(), in.size->label);
                all = false;
                continue;
            }
            const compare::Step ours = [&] {
                return OursCall(kvlrss::Method::FetchDocument, url, 0, false);
            };
            all &= PrintRow(MakeRow("FetchDocument vs libcurl", in, 1.0, "libcurl"),
                            Interleave(
                                ours,
                                [&] {
                                    std::string b;
                                    return CurlGet(url, b) && b.size() == in.bytes.size();
                                },
                                in.size->rounds, kRoundSeconds));
            PrintRow(MakeRow("FetchDocument vs plain client 64 KiB", in, 0, "plain"),
                     Interleave(
                         ours,
                         [&] {
                             std::string b;
                             return PlainGet(port, "/" + name, b) && b.size() == in.bytes.size();
                         },
                         in.size->rounds, kRoundSeconds));
        }
        const compare::Step ours = [&] {
            return OursCall(kvlrss::Method::FetchFeed, url, in.items, true);
        };
        const compare::Step peer = [&] {
            std::string b;
            return CurlGet(url, b) && PugiReadCopy(std::move(b), in.items);
        };
        all &= PrintRow(MakeRow("FetchFeed vs libcurl+pugixml+copy", in, 1.2, "curl+pugi"),
                        Interleave(ours, peer, in.size->rounds, kRoundSeconds));
    }
    return all;
}

bool Wants(const std::vector<std::string>& what, const char* name) {
    return what.empty() || std::find(what.begin(), what.end(), name) != what.end();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strncmp(argv[1], "peak-", 5) == 0) return PeakChild(argv[1], argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "write") == 0) return Write(argv[2]);
    if (argc < 3 || std::strcmp(argv[1], "run") != 0) {
        std::fprintf(
            stderr, "usage: bench_compare write DIR | run DIR [PORT] [parse|read|peak|fetch...]\n");
        return 2;
    }
    const std::string dir = argv[2];
    int port = 0;
    std::vector<std::string> what;
    for (int i = 3; i < argc; ++i) {
        if (std::strspn(argv[i], "0123456789") == std::strlen(argv[i]))
            port = std::atoi(argv[i]);
        else
            what.push_back(argv[i]);
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::vector<Input> inputs = LoadInputs(dir);
    bool all = true;
    if (Wants(what, "read") || Wants(what, "fetch")) PrintEngineCost();
    if (Wants(what, "parse") || Wants(what, "read") || Wants(what, "fetch")) PrintHeader();
    if (Wants(what, "parse")) all &= ParseFigures(inputs);
    if (Wants(what, "read")) all &= ReadFigures(inputs);
    if (Wants(what, "fetch")) {
        if (port == 0) {
            std::fprintf(stderr, "bench_compare: fetch needs the server's PORT\n");
            all = false;
        } else {
            all &= FetchFigures(port, inputs);
        }
    }
    if (Wants(what, "peak")) all &= PeakFigures(argv[0], inputs);
    curl_global_cleanup();
    return all ? 0 : 1;
}
