// Fetches the bundled sample feed from a loopback server through the feed component and prints
// what a publication would read: the channel's fields and a title/date list of the items.
#include <cstdio>
#include <string>

#include "ScriptedServer.h"
#include "component/kvlrss.h"

int main() {
    std::string feed;
    if (!scripted::ReadWholeFile(QUORV_SAMPLE_FEED, &feed)) {
        std::fprintf(stderr, "quorv-feed-demo: cannot read %s\n", QUORV_SAMPLE_FEED);
        return 1;
    }
    scripted::ScriptedServer server(scripted::Replies({scripted::HttpReply(
                                        feed, "200 OK", "Content-Type: application/rss+xml\r\n")}),
                                    scripted::kRefuseMore);
    const std::string url = server.Url("/feed.xml");
    try {
        component::TkvlRSS rss(nullptr);
        rss.SetTimeout(10);
        rss.OnStatus = [](ui::TObject*, const std::string& version, int32_t code,
                          const std::string& reason) {
            std::printf("status:      %s %d %s\n", version.c_str(), code, reason.c_str());
        };
        std::printf("fetching:    %s\n", url.c_str());
        rss.FetchFeed(url);
        std::printf("channel:     %s\n", rss.ChannelTitle().c_str());
        std::printf("description: %s\n", rss.ChannelDescription().c_str());
        std::printf("language:    %s\n", rss.ChannelLanguage().c_str());
        const int32_t count = rss.ItemCount();
        std::printf("document:    %zu bytes, %d items\n\n", rss.FeedDocument().size(), count);
        std::printf("  #  %-40s %s\n", "Title", "Date");
        for (int32_t n = 1; n <= count; ++n) {
            const auto index = static_cast<uint16_t>(n);
            std::printf("%3d  %-40s %s\n", n, rss.ItemTitle(index).c_str(),
                        rss.ItemPubDate(index).c_str());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorv-feed-demo: %s\n", e.what());
        return 1;
    }
    return 0;
}
