// feedgen ITEMS OUT: writes a deterministic RSS 2.0 feed with ITEMS items to the file OUT.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FeedGen.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: feedgen ITEMS OUT\n");
        return 2;
    }
    char* end = nullptr;
    const unsigned long long items = std::strtoull(argv[1], &end, 10);
    if (end == argv[1] || *end != '\0') {
        std::fprintf(stderr, "feedgen: ITEMS must be a number\n");
        return 2;
    }
    const std::string feed = feedgen::GenerateFeed(static_cast<size_t>(items));
    std::FILE* file = std::fopen(argv[2], "wb");
    if (file == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    const bool ok = std::fwrite(feed.data(), 1, feed.size(), file) == feed.size();
    if (std::fclose(file) != 0 || !ok) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
