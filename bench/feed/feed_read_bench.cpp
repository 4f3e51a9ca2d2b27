// Reading generated feeds into the feed model, against pugixml parsing the same bytes into its
// DOM and collecting each item's title, link, description and pubDate. Prints throughput, the
// ratio between the two and how the time grows from 10,000 to 100,000 items when reading again
// with the same model and XML document, as an engine does; then, each in a fresh child
// process, the time of a first read of both feeds and the peak memory of reading the large one.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "FeedGen.h"
#include "PeakRss.h"
#include "engine/feed/feed_reader.h"
#include "engine/xml/XmlDocument.h"

namespace {

constexpr size_t kSmall = 10000;
constexpr size_t kLarge = 100000;

const std::string& Feed(size_t items) {
    static std::map<size_t, std::string> feeds;
    auto it = feeds.find(items);
    if (it == feeds.end()) it = feeds.emplace(items, feedgen::GenerateFeed(items)).first;
    return it->second;
}

void QuorvRead(benchmark::State& state) {
    const std::string& doc = Feed(static_cast<size_t>(state.range(0)));
    std::string errorText;
    engine::FeedModel model(&errorText);
    engine::XmlDocument xml(1252);
    // An engine reads every feed with the same model and XML document. The first read of a
    // fresh pair also faults in the memory of the record tree and the model, which the timing
    // would count once in about two iterations of the large feed but once in twenty of the
    // small one; that first read is timed on its own in a fresh process below.
    if (engine::ReadFeedText(model, xml, std::string(doc)) != 0) {
        state.SkipWithError(("read failed: " + errorText).c_str());
        return;
    }
    for (auto _ : state) {
        // Both sides get their own copy of the bytes, made outside the measured time.
        state.PauseTiming();
        std::string copy = doc;
        state.ResumeTiming();
        const int32_t rc = engine::ReadFeedText(model, xml, std::move(copy));
        if (rc != 0 || model.ItemCount() != static_cast<size_t>(state.range(0))) {
            state.SkipWithError(("read failed: " + errorText).c_str());
            break;
        }
        benchmark::DoNotOptimize(model.ItemCount());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

struct PugiItem {
    std::string title, link, description, pubDate;
};

void PugiRead(benchmark::State& state) {
    const std::string& doc = Feed(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        std::string copy = doc;
        state.ResumeTiming();
        pugi::xml_document dom;
        if (!dom.load_buffer_inplace(copy.data(), copy.size())) {
            state.SkipWithError("pugixml failed");
            break;
        }
        std::vector<PugiItem> items;
        for (pugi::xml_node item : dom.child("rss").child("channel").children("item")) {
            items.push_back({item.child_value("title"), item.child_value("link"),
                             item.child_value("description"), item.child_value("pubDate")});
        }
        if (items.size() != static_cast<size_t>(state.range(0))) {
            state.SkipWithError("pugixml: wrong item count");
            break;
        }
        benchmark::DoNotOptimize(items.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

// The machines are shared: each figure is the best of several repetitions, which is the least
// disturbed by other work.
double Fastest(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

BENCHMARK(QuorvRead)
    ->Arg(kSmall)
    ->Arg(kLarge)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(5)
    ->ComputeStatistics("min", Fastest)
    ->ReportAggregatesOnly(true);
BENCHMARK(PugiRead)
    ->Arg(kSmall)
    ->Arg(kLarge)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(5)
    ->ComputeStatistics("min", Fastest)
    ->ReportAggregatesOnly(true);

// Keeps each run's time per iteration next to the console output.
class Collector : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Aggregate && r.aggregate_name == "min")
                seconds[r.run_name.function_name + "/" + r.run_name.args] =
                    r.GetAdjustedRealTime() / 1e3;  // ms -> s
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

// In a fresh process: load the file, read it into the model, report the time and, with
// `memory`, the peak.
int MemoryChild(const char* path, bool memory) {
    const long before = feedbench::PeakRssKiB();
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string doc(static_cast<size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(doc.data(), static_cast<std::streamsize>(doc.size()));
    const double mb = static_cast<double>(doc.size()) / 1e6;
    std::string errorText;
    engine::FeedModel model(&errorText);
    engine::XmlDocument xml(1252);
    const auto start = std::chrono::steady_clock::now();
    const int32_t rc = engine::ReadFeedText(model, xml, std::move(doc));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long peak = feedbench::PeakRssKiB();
    std::printf("first read in a fresh process: %zu items in %.1f ms, %.1f MB/s\n",
                model.ItemCount(), seconds * 1e3, mb / seconds);
    if (!memory) return rc == 0 ? 0 : 1;
    const double usedMb = static_cast<double>(peak - before) * 1024.0 / 1e6;
    std::printf(
        "memory: %zu items, document %.1f MB, read rc %d; peak RSS %.1f MB, of which "
        "%.1f MB while loading and reading = %.2f x the document (target <= 4)\n",
        model.ItemCount(), mb, rc, static_cast<double>(peak) * 1024.0 / 1e6, usedMb, usedMb / mb);
    return rc == 0 ? 0 : 1;
}

int MeasureInChild(const char* self, size_t items, bool memory) {
    char path[] = "/tmp/quorv-feed-bench-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return 1;
    {
        const std::string& doc = Feed(items);
        size_t done = 0;
        while (done < doc.size()) {
            const ssize_t n = write(fd, doc.data() + done, doc.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        close(fd);
    }
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        execl(self, self, memory ? "--memory-child" : "--time-child", path,
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    unlink(path);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--memory-child") == 0) return MemoryChild(argv[2], true);
    if (argc == 3 && std::strcmp(argv[1], "--time-child") == 0) return MemoryChild(argv[2], false);

    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    auto at = [&](const char* name, size_t items) {
        auto it = collector.seconds.find(std::string(name) + "/" + std::to_string(items));
        return it == collector.seconds.end() ? 0.0 : it->second;
    };
    std::printf("\nreading again, best of 5 repetitions:\n");
    for (size_t items : {kSmall, kLarge}) {
        const double mb = static_cast<double>(Feed(items).size()) / 1e6;
        const double ours = at("QuorvRead", items), pugi = at("PugiRead", items);
        if (ours <= 0 || pugi <= 0) continue;
        std::printf(
            "%6zu items, %.1f MB: ours %.1f MB/s, pugixml %.1f MB/s, ratio %.2f "
            "(target >= 0.4)\n",
            items, mb, mb / ours, mb / pugi, pugi / ours);
    }
    const double small = at("QuorvRead", kSmall), large = at("QuorvRead", kLarge);
    if (small > 0 && large > 0)
        std::printf("100,000 items take %.2f x the time of 10,000 (target <= 11)\n", large / small);
    std::fflush(stdout);
    const int smallRc = MeasureInChild("/proc/self/exe", kSmall, false);
    return MeasureInChild("/proc/self/exe", kLarge, true) | smallRc;
}
