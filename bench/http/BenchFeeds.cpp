// http_bench_feeds DIR: writes the generated feeds of about 50 KB, 5 MB and 50 MB that the
// fetch benchmark serves, and prints a free 127.0.0.1 port for the server.
#include <cstdio>
#include <string>

#include "FeedGen.h"
#include "ScriptedServer.h"

namespace {

bool Write(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

// A feed of about `bytes`: the item count from the sizes of two small feeds.
std::string FeedOfSize(std::size_t bytes) {
    const double small = double(feedgen::GenerateFeed(100).size());
    const double large = double(feedgen::GenerateFeed(200).size());
    const double perItem = (large - small) / 100;
    const double fixed = small - 100 * perItem;
    const double items = (double(bytes) - fixed) / perItem;
    return feedgen::GenerateFeed(items < 1 ? 1 : std::size_t(items + 0.5));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: http_bench_feeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const std::pair<const char*, std::size_t> feeds[] = {{"feed-50k.xml", 50 * 1000},
                                                         {"feed-5m.xml", 5 * 1000 * 1000},
                                                         {"feed-50m.xml", 50 * 1000 * 1000}};
    for (const auto& [name, size] : feeds) {
        if (!Write(dir + "/" + name, FeedOfSize(size))) {
            std::perror(name);
            return 1;
        }
    }
    const int port = scripted::UnusedPort();
    if (port == 0) {
        std::fprintf(stderr, "http_bench_feeds: no free port on 127.0.0.1\n");
        return 1;
    }
    std::printf("%d\n", port);
    return 0;
}
