// Selecting every item and every field of a parsed feed by path, on 10,000 and 100,000 items:
// the cost per item must not grow with the feed. The parse itself is compared with pugixml and
// expat in bench/compare.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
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

}  // namespace

BENCHMARK_MAIN();
