// Parse throughput on generated RSS 2.0 feeds of about 5 MB and 50 MB: our parse into the
// record tree against expat (one XML_Parse call, empty handlers) and pugixml (load_buffer
// and a walk of channel/item reading title, link, description and pubDate), on the same
// bytes in one run. Prints MB/s, our ratio to each peer and the record-tree size against the
// document size.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdio>
#include <map>
#include <pugixml.hpp>
#include <string>

#include "FeedGen.h"
#include "engine/xml/RecordTree.h"
#include "engine/xml/XmlDocument.h"

namespace {

const std::string& Feed(size_t items) {
    static std::map<size_t, std::string> feeds;
    auto it = feeds.find(items);
    if (it == feeds.end()) it = feeds.emplace(items, feedgen::GenerateFeed(items)).first;
    return it->second;
}

void SetRate(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void Quorv(benchmark::State& state) {
    const std::string& feed = Feed(static_cast<size_t>(state.range(0)));
    engine::XmlDocument document(1252);
    for (auto _ : state) {
        document.Prepare();
        if (document.Parse(feed) != 0) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(document.Tree().Size());
    }
    SetRate(state, feed.size());
    state.counters["tree/doc"] =
        static_cast<double>(document.Tree().Size()) / static_cast<double>(feed.size());
}

void XMLCALL NoStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL NoEnd(void*, const XML_Char*) {}
void XMLCALL NoText(void*, const XML_Char*, int) {}

void Expat(benchmark::State& state) {
    const std::string& feed = Feed(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetElementHandler(parser, NoStart, NoEnd);
        XML_SetCharacterDataHandler(parser, NoText);
        if (XML_Parse(parser, feed.data(), static_cast<int>(feed.size()), 1) != XML_STATUS_OK) {
            state.SkipWithError("expat failed");
        }
        XML_ParserFree(parser);
    }
    SetRate(state, feed.size());
}

void Pugixml(benchmark::State& state) {
    const std::string& feed = Feed(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        pugi::xml_document document;
        if (!document.load_buffer(feed.data(), feed.size())) state.SkipWithError("pugi failed");
        size_t sink = 0;
        for (pugi::xml_node item : document.child("rss").child("channel").children("item")) {
            sink += std::char_traits<char>::length(item.child_value("title"));
            sink += std::char_traits<char>::length(item.child_value("link"));
            sink += std::char_traits<char>::length(item.child_value("description"));
            sink += std::char_traits<char>::length(item.child_value("pubDate"));
        }
        benchmark::DoNotOptimize(sink);
    }
    SetRate(state, feed.size());
}

// The reader's way through a channel by paths: every item by index, then every child of it
// by index. Selecting [1], [2], ... in turn must cost the same per item on 10,000 items as
// on 100,000.
void SelectByPath(benchmark::State& state) {
    const size_t items = static_cast<size_t>(state.range(0));
    const std::string& feed = Feed(items);
    engine::XmlDocument document(1252);
    document.Prepare();
    if (document.Parse(feed) != 0) state.SkipWithError("parse failed");
    document.SetXPath("/rss/[1]/");
    const int32_t children = document.ChildCount();
    char path[64];
    size_t sink = 0;
    for (auto _ : state) {
        for (int32_t i = 1; i <= children; ++i) {
            std::snprintf(path, sizeof path, "/rss/[1]/[%d]", i);
            document.SetXPath(path);
            const int32_t fields = document.ChildCount();
            for (int32_t j = 1; j <= fields; ++j) {
                std::snprintf(path, sizeof path, "/rss/[1]/[%d]/[%d]", i, j);
                document.SetXPath(path);
                sink += document.Text().size();
            }
        }
    }
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * children);
}

BENCHMARK(SelectByPath)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK(Quorv)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(Expat)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(Pugixml)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Keeps each run's rate so that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto rate = run.counters.find("MB/s");
            if (rate != run.counters.end()) rates[run.benchmark_name()] = rate->second.value;
            const auto tree = run.counters.find("tree/doc");
            if (tree != run.counters.end()) trees[run.benchmark_name()] = tree->second.value;
        }
    }
    std::map<std::string, double> rates;
    std::map<std::string, double> trees;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-8s %9s %10s %10s %10s %12s %14s %10s\n", "items", "MB", "ours MB/s", "expat",
                "pugixml", "ours/expat", "ours/pugixml", "tree/doc");
    for (size_t items : {size_t{10000}, size_t{100000}}) {
        auto rate = [&](const char* name, std::map<std::string, double>& table) {
            char key[64];
            std::snprintf(key, sizeof key, "%s/%zu/min_time:1.000", name, items);
            return table[key];
        };
        const double ours = rate("Quorv", reporter.rates);
        const double expat = rate("Expat", reporter.rates);
        const double pugi = rate("Pugixml", reporter.rates);
        if (ours == 0) continue;
        std::printf("%-8zu %9.1f %10.0f %10.0f %10.0f %11.2fx %13.2fx %10.2f\n", items,
                    static_cast<double>(Feed(items).size()) / 1e6, ours, expat, pugi,
                    expat > 0 ? ours / expat : 0.0, pugi > 0 ? ours / pugi : 0.0,
                    rate("Quorv", reporter.trees));
    }
    std::printf("targets: ours/expat >= 1.5, ours/pugixml >= 0.5, tree/doc <= 1.5\n");
    benchmark::Shutdown();
    return 0;
}
