// Memory running out at every allocation of a call in turn: the feed read, a fetch from a
// loopback server, the write and a sequence of Config calls are each repeated with the first,
// second, third ... allocation failing until the call no longer reaches the failing one. Every
// run must end with a code (200 where the failure could not be absorbed), leave the instance
// usable, and leak nothing (the sanitizer build checks leaks at exit).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "AllocationFailure.h"
#include "engine/base/ResultCodes.h"
#include "engine_module.h"
#include "ScriptedServer.h"

namespace engine_api_test {
namespace {


// The export called with the hook counting only inside it; the arguments and the result's copy
// are the test's own allocations.
int32_t CountedDo(Instance& engine, M method, const std::vector<std::string>& inputs,
                  std::string* result = nullptr) {
    std::vector<intptr_t> args;
    for (const std::string& input : inputs)
        args.push_back(reinterpret_cast<intptr_t>(input.c_str()));
    args.push_back(0);
    std::vector<int32_t> lengths(args.size(), 0);
    int32_t code;
    {
        alloc_failure::Counted counted;
        code = Engine().Do(engine.Handle(), Number(method), static_cast<int32_t>(inputs.size()),
                           args.data(), lengths.data());
    }
    if (result) {
        const char* text = reinterpret_cast<const char*>(args.back());
        *result = text ? text : "";
    }
    return code;
}

// What a scenario does with an instance, and what a run that succeeded must have left.
struct Scenario {
    const char* name;
    std::function<void(Instance&)> prepare;  // unarmed
    std::function<int32_t(Instance&)> run;   // armed, calling through CountedDo
    std::function<std::string(Instance&)> result;
    // The codes a run may end with when memory ran out: 200, and where the call has a code of
    // its own for it, that one.
    std::set<int32_t> memoryCodes = {engine::kOutOfMemory};
};

// Runs the scenario with the n-th allocation failing for n = 1, 2, ... Returns how many runs
// there were.
std::size_t Sweep(const Scenario& scenario) {
    const std::size_t kBound = 50000;  // a call of a small input allocates far less
    std::string expected;
    std::size_t allocations = 0;
    {
        Instance engine;
        scenario.prepare(engine);
        alloc_failure::Armed never(kBound);
        EXPECT_EQ(scenario.run(engine), 0) << scenario.name << ": " << engine.LastError();
        allocations = alloc_failure::CountedSinceArming();
        EXPECT_FALSE(never.Hit());
        expected = scenario.result(engine);
    }
    for (std::size_t n = 1; n < kBound; ++n) {
        Instance engine;
        EXPECT_NE(engine.Handle(), 0);
        scenario.prepare(engine);
        int32_t code;
        bool hit;
        {
            alloc_failure::Armed armed(n);
            code = scenario.run(engine);
            hit = armed.Hit();
        }
        SCOPED_TRACE(std::string(scenario.name) + ", allocation " + std::to_string(n) +
                     " failing, code " + std::to_string(code) + " " + engine.LastError());
        if (!hit) {
            // This run needed fewer allocations (how many a fetch makes depends on how often
            // it polls); past the count of the first run, every one has failed once.
            EXPECT_EQ(code, 0);
            if (n > allocations) {
                std::printf("%s: %zu allocations, each failed once\n", scenario.name, allocations);
                return n;
            }
            continue;
        }
        if (code == 0) {
            // Absorbed (a reservation that was only a hint): the result must be whole.
            EXPECT_EQ(scenario.result(engine), expected);
        } else {
            EXPECT_TRUE(scenario.memoryCodes.count(code));
            EXPECT_EQ(engine.LastErrorCode(), code);
            EXPECT_FALSE(engine.LastError().empty());
        }
        // The instance goes on as if nothing had happened.
        const int32_t again = scenario.run(engine);
        EXPECT_EQ(again, 0) << engine.LastError();
        if (again == 0) {
            EXPECT_EQ(scenario.result(engine), expected);
        }
        if (::testing::Test::HasFailure()) return n;
    }
    ADD_FAILURE() << scenario.name << " still allocating after " << kBound << " allocations";
    return kBound;
}

std::string Summary(Instance& engine) {
    return std::to_string(engine.Value(P::ItemCount)) + "|" + engine.Text(P::ChannelTitle) + "|" +
           engine.Text(P::ItemTitle, 1) + "|" + engine.Text(P::FeedDocument);
}

TEST(AllocationFailure, FeedRead) {
    const std::string path = FixturePath("feed.xml");
    const std::size_t runs =
        Sweep({"ReadFeedFile",
               [](Instance&) {},
               [&](Instance& e) { return CountedDo(e, M::ReadFeedFile, {path}); },
               Summary,
               // An item or an extra element that cannot be created; the file that cannot be
               // opened when the system's open runs out.
               {engine::kOutOfMemory, engine::kFeedNoSection, engine::kCannotOpen}});
    EXPECT_GT(runs, 2u);
}

TEST(AllocationFailure, FeedWrite) {
    const std::string source = FixturePath("full.xml");
    const std::string target = ::testing::TempDir() + "quorv-allocation-write.xml";
    const std::size_t runs =
        Sweep({"WriteFeedFile",
               [&](Instance& e) {
                   ASSERT_EQ(e.Do(M::ReadFeedFile, {source}), 0);
                   // A change, so that the document is produced again rather than copied.
                   ASSERT_EQ(e.Do(M::AddItem, {"Added", "Its text", "http://127.0.0.1/added"}), 0);
               },
               [&](Instance& e) { return CountedDo(e, M::WriteFeedFile, {target}); },
               [&](Instance&) { return ReadWholeFile(target); },
               // The file cannot be created when the system's open runs out of memory.
               {engine::kOutOfMemory, engine::kCannotOpen}});
    std::remove(target.c_str());
    EXPECT_GT(runs, 2u);
}

TEST(AllocationFailure, ConfigSequence) {
    const std::size_t runs =
        Sweep({"Config", [](Instance&) {},
               [](Instance& e) {
                   static const char* const kSettings[] = {"UserAgent=Quorv allocation test",
                                                           "UserAgent",
                                                           "HTTPVersion=1.1",
                                                           "MaxLineLength=512",
                                                           "MaxLineLength",
                                                           "ProxyUser=someone",
                                                           "ProxyPassword=secret",
                                                           "ProxyAuthorization",
                                                           "AllowNonRSS=no",
                                                           "FirewallData=abc",
                                                           "WinsockInfo",
                                                           "KeepAlive"};
                   for (const char* setting : kSettings) {
                       if (const int32_t code = CountedDo(e, M::Config, {setting})) return code;
                   }
                   return 0;
               },
               [](Instance& e) {
                   return e.Config("UserAgent") + "|" + e.Config("MaxLineLength") + "|" +
                          e.Config("ProxyAuthorization") + "|" + e.Config("AllowNonRSS");
               }});
    EXPECT_GT(runs, 2u);
}

// Creating an instance: a failure gives no handle (and leaks nothing); an instance that came
// into being works.
TEST(AllocationFailure, Create) {
    const EngineExports& exports = Engine();  // loaded unarmed
    ASSERT_NE(exports.Create, nullptr);
    std::size_t n = 1;
    for (; n < 10000; ++n) {
        intptr_t handle = 0;
        bool hit = false;
        {
            alloc_failure::Armed armed(n);
            alloc_failure::Counted counted;
            handle = exports.Create(nullptr, 0, 0);
            hit = armed.Hit();
        }
        if (handle != 0) {
            const std::string setting = "UserAgent";
            intptr_t args[2] = {reinterpret_cast<intptr_t>(setting.c_str()), 0};
            int32_t lengths[2] = {};
            EXPECT_EQ(exports.Do(handle, Number(M::Config), 1, args, lengths), 0) << n;
            exports.Destroy(handle);
        }
        if (!hit) break;
    }
    EXPECT_GT(n, 2u);
    std::printf("RSS_Create: %zu allocations, each failed once\n", n - 1);
}

const char kFeed[] =
    "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Wire</title>"
    "<link>http://127.0.0.1/</link><description>D</description>"
    "<item><title>Only</title></item></channel></rss>";

// One server for every fetch of the sweep: each connection is answered with the feed, and
// nothing is kept of what it received.
class ServerPool {
  public:
    std::string Url() {
        if (!server_) {
            server_ = std::make_unique<scripted::ScriptedServer>(
                std::vector<scripted::Script>{{scripted::ExpectRequest(),
                                               scripted::Send(scripted::HttpReply(kFeed)),
                                               scripted::Close()}},
                scripted::Options{scripted::After::kRepeatLast, false});
        }
        return server_->Url("/feed.xml");
    }

  private:
    std::unique_ptr<scripted::ScriptedServer> server_;
};

TEST(AllocationFailure, Fetch) {
    ServerPool pool;
    const std::size_t runs =
        Sweep({"FetchFeed",
               [](Instance&) {},
               [&](Instance& e) { return CountedDo(e, M::FetchFeed, {pool.Url()}); },
               Summary,
               // The system's socket() out of buffers (WSAENOBUFS); an item that cannot be
               // created.
               {engine::kOutOfMemory, 10055, engine::kFeedNoSection}});
    EXPECT_GT(runs, 2u);
}

}  // namespace
}  // namespace engine_api_test
