// A large body is held once: fetching it and reading it must not copy it. Every allocation of
// the program goes through the counting operator new below, the engine module's included (its
// references to operator new bind to the program's), so a copy of the body shows as one more
// allocation of exactly its size plus the terminating zero.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "ScriptedServer.h"
#include "engine_module.h"

namespace {

std::atomic<std::size_t> watchedSize{0};
std::atomic<int> watchedCount{0};

void* Allocate(std::size_t size) {
    if (size != 0 && size == watchedSize.load(std::memory_order_relaxed))
        watchedCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
// The forms that do not throw too: a runtime's own forms of some but not all of these would
// pair one family's allocation with the other's release.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return operator new(size, std::nothrow);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace engine_api_test {
namespace {

// Counts the allocations of `size` bytes while it lives.
class AllocationsOfSize {
  public:
    explicit AllocationsOfSize(std::size_t size) {
        watchedCount = 0;
        watchedSize = size;
    }
    ~AllocationsOfSize() { watchedSize = 0; }
    int Count() const { return watchedCount; }
};

// A feed of many small items, so that no text of the model or the parser comes near the size
// of the whole body.
std::string LargeFeed() {
    std::string feed = "<rss version=\"2.0\"><channel><title>Big</title>";
    for (int i = 0; i < 20000; ++i)
        feed += "<item><title>Item " + std::to_string(i) + "</title><link>http://127.0.0.1/" +
                std::to_string(i) + "</link></item>\n";
    feed += "</channel></rss>\n";
    return feed;
}

TEST(EngineBodyMemory, AFetchedOrReadBodyIsAllocatedOnce) {
    const std::string feed = LargeFeed();
    ASSERT_GT(feed.size(), 1000000u);
    const std::string path = ::testing::TempDir() + "quorv-body-memory.xml";
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(feed.data(), 1, feed.size(), file), feed.size());
        std::fclose(file);
    }
    struct Case {
        M method;
        bool fromServer;
    };
    const Case cases[] = {{M::FetchDocument, true}, {M::FetchFeed, true}, {M::ReadFeedFile, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.method));
        Instance engine;
        ASSERT_NE(engine.Handle(), 0);
        scripted::ScriptedServer server(scripted::Replies({scripted::HttpReply(feed)}));
        const std::string argument = c.fromServer ? server.Url() : path;
        int copies = 0;
        {
            AllocationsOfSize body(feed.size() + 1);
            ASSERT_EQ(engine.Do(c.method, {argument}), 0) << engine.LastError();
            copies = body.Count();
        }
        // The buffer the body arrives in, or the file is read into, and nothing more.
        EXPECT_EQ(copies, 1);
        EXPECT_EQ(engine.Text(P::FeedDocument), feed);
        if (c.method != M::FetchDocument) {
            EXPECT_EQ(engine.Value(P::ItemCount), 20000);
        }
    }
    std::remove(path.c_str());
}

}  // namespace
}  // namespace engine_api_test
