// quorv-viewer-bench URL [ROUNDS]: what a viewer adds to a fetch. Each round times, in turns,
// the get-feed action of a viewer attached to a host rectangle (Quorv.nbp loaded by the host,
// as the authoring tool loads it: fetch, list rows, feed list, variables) and the feed
// component's FetchFeed alone, both of URL. Prints the median, minimum and maximum of each in
// milliseconds and the ratio of the medians.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "component/kvlrss.h"
#include "host/PluginHost.h"
#include "host/Script.h"

namespace {

std::vector<host::ScriptLine> Lines(const std::string& text) {
    std::istringstream in(text);
    return host::ReadScript(in);
}

double TimeMs(const std::function<void()>& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    return spent.count();
}

struct Summary {
    double median, min, max;
};

Summary Summarise(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    std::size_t n = times.size();
    double median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    return {median, times.front(), times.back()};
}

std::size_t CountLines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || std::string(argv[1]).find('"') != std::string::npos) {
        std::fprintf(stderr, "usage: quorv-viewer-bench URL [ROUNDS]\n");
        return 2;
    }
    const std::string url = argv[1];
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    std::filesystem::path self(argv[0]);
    const std::string plugin = (self.parent_path() / "Quorv.nbp").string();

    std::ostringstream discard;
    host::PluginHost host(discard);
    std::string error;
    if (!host.Load(plugin, error)) {
        std::fprintf(stderr, "quorv-viewer-bench: %s\n", error.c_str());
        return 2;
    }
    host.Init();
    host.RegisterPlugIn();
    host.RegisterInterfaceAccess();
    const auto fetch = Lines("QuorvGetFeed \"Bench\" \"" + url + "\"\n");
    try {
        host.Run(Lines("!rect Bench 517 328\nQuorvCreate \"Bench\" \"" + url + "\"\n"));
        component::TkvlRSS rss(nullptr);
        rss.SetTimeout(60);

        // Both must have read the same items before their times mean anything; this first
        // round also brings both to their steady state.
        host.Run(fetch);
        rss.FetchFeed(url);
        const std::size_t listed = CountLines(host.Variables().at("[Bench.QuorvFeedList]"));
        if (rss.ItemCount() <= 0 || listed != static_cast<std::size_t>(rss.ItemCount())) {
            std::fprintf(stderr,
                         "quorv-viewer-bench: the viewer listed %zu items, the component read %d\n",
                         listed, rss.ItemCount());
            return 1;
        }

        std::vector<double> viewer, component;
        for (int round = 0; round < rounds; ++round) {
            // Taking turns in both orders, so that neither always runs on the other's heels.
            auto timeViewer = [&] { viewer.push_back(TimeMs([&] { host.Run(fetch); })); };
            auto timeComponent = [&] { component.push_back(TimeMs([&] { rss.FetchFeed(url); })); };
            if (round % 2 == 0) {
                timeViewer();
                timeComponent();
            } else {
                timeComponent();
                timeViewer();
            }
            discard.str("");
        }
        Summary v = Summarise(viewer), c = Summarise(component);
        std::printf("%d items, %zu bytes, %d rounds\n", rss.ItemCount(), rss.FeedDocument().size(),
                    rounds);
        std::printf("%-28s %10s %10s %10s\n", "", "median_ms", "min_ms", "max_ms");
        std::printf("%-28s %10.1f %10.1f %10.1f\n", "QuorvGetFeed (viewer)", v.median, v.min,
                    v.max);
        std::printf("%-28s %10.1f %10.1f %10.1f\n", "FetchFeed (component)", c.median, c.min,
                    c.max);
        std::printf("ratio %.3f\n", v.median / c.median);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorv-viewer-bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
