// feed_memory_bench [MB]: the peak memory of one engine call on a large body, each call in a
// fresh process through the engine's exports: FetchDocument and FetchFeed of a generated feed
// served from 127.0.0.1, ReadFeedFile of the same feed and of a file of whitespace. Prints, per
// call, the peak resident size the call added over the engine's starting state and that
// figure as a multiple of the body. A fetch should keep the body once; a read should add only
// what the parse and the model take.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "FeedGen.h"
#include "PeakRss.h"
#include "ScriptedServer.h"
#include "engine/api/kvlrss_api.h"

namespace {

struct Case {
    const char* name;
    int32_t method;
};

constexpr Case kCases[] = {
    {"FetchDocument", static_cast<int32_t>(kvlrss::Method::FetchDocument)},
    {"FetchFeed", static_cast<int32_t>(kvlrss::Method::FetchFeed)},
    {"ReadFeedFile", static_cast<int32_t>(kvlrss::Method::ReadFeedFile)},
};

// In the fresh process: one call, then the document text's size as a check that the body
// arrived whole. Prints "extra-KiB text-bytes code".
int Child(const char* method, const char* argument) {
    const intptr_t engine = RSS_Create(nullptr, 0, 0);
    if (!engine) return 1;
    const long before = feedbench::PeakRssKiB();
    intptr_t args[2] = {reinterpret_cast<intptr_t>(argument), 0};
    const int32_t rc = RSS_Do(engine, std::atoi(method), 1, args, nullptr);
    const long peak = feedbench::PeakRssKiB();
    const char* text = reinterpret_cast<const char*>(
        RSS_Get(engine, static_cast<int32_t>(kvlrss::Property::FeedDocument), 0, 0));
    std::printf("%ld %zu %d\n", peak - before, std::strlen(text), rc);
    RSS_Destroy(engine);
    return 0;
}

// Runs one call in a child; false when it did not report.
bool Measure(const char* self, int32_t method, const std::string& argument, long& extraKiB,
             size_t& textBytes, int& code) {
    std::string reply;
    feedbench::RunChild(self, {"--child", std::to_string(method), argument}, reply);
    return std::sscanf(reply.c_str(), "%ld %zu %d", &extraKiB, &textBytes, &code) == 3;
}

std::string WriteTemp(const std::string& bytes) {
    char path[] = "/tmp/quorv-feed-memory-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return {};
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    return path;
}

void Report(const char* name, const char* body, size_t bodyBytes, long extraKiB, size_t text,
            int code) {
    const double bodyMb = static_cast<double>(bodyBytes) / 1e6;
    const double extraMb = static_cast<double>(extraKiB) * 1024.0 / 1e6;
    std::printf("%-14s %-11s %9.1f %12.1f %9.2f %6d %12zu\n", name, body, bodyMb, extraMb,
                extraMb / bodyMb, code, text);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return Child(argv[2], argv[3]);
    const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 50;
    // About 550 bytes an item.
    const std::string feed = feedgen::GenerateFeed(megabytes * 1000000 / 550);
    const std::string blank(megabytes * 1000000, ' ');

    std::printf("%-14s %-11s %9s %12s %9s %6s %12s\n", "call", "body", "body_MB", "added_MB",
                "x_body", "code", "text_bytes");
    int status = 0;
    for (const Case& c : kCases) {
        struct Body {
            const char* name;
            const std::string* bytes;
        };
        std::vector<Body> bodies = {{"feed", &feed}};
        if (c.method == static_cast<int32_t>(kvlrss::Method::ReadFeedFile))
            bodies.push_back({"whitespace", &blank});
        for (const Body& b : bodies) {
            long extra = 0;
            size_t text = 0;
            int code = -1;
            bool ok;
            if (c.method == static_cast<int32_t>(kvlrss::Method::ReadFeedFile)) {
                const std::string path = WriteTemp(*b.bytes);
                ok = !path.empty() && Measure(argv[0], c.method, path, extra, text, code);
                unlink(path.c_str());
            } else {
                scripted::ScriptedServer server(scripted::Replies({scripted::HttpReply(*b.bytes)}));
                ok = Measure(argv[0], c.method, server.Url(), extra, text, code);
            }
            if (!ok) {
                std::printf("%-14s %-11s did not report\n", c.name, b.name);
                status = 1;
                continue;
            }
            Report(c.name, b.name, b.bytes->size(), extra, text, code);
        }
    }
    return status;
}
