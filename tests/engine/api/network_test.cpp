// The network methods and the events they raise, against a scripted loopback server and a
// real nginx.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "ScriptedServer.h"
#include "engine_module.h"
#include "support/peers.h"

namespace engine_api_test {
namespace {

using scripted::HttpReply;
using scripted::kRefuseMore;
using scripted::Replies;
using scripted::ScriptedServer;

using E = kvlrss::Event;

struct Event {
    E number;
    std::vector<intptr_t> values;
    std::vector<std::string> texts;  // the text at each entry (empty for integers)
    std::vector<int32_t> lengths;
};

// Collects every event; `hook` may answer one (the Redirect accept) or act inside it.
struct Recorder {
    std::vector<Event> events;
    std::function<void(E event, intptr_t* args)> hook;
    // Which entries of each event number carry texts.
    static bool IsText(E event, int32_t i) {
        switch (event) {
            case E::Connected:
            case E::Disconnected:
            case E::Error:
                return i == 1;
            case E::ConnectionStatus:
            case E::Status:
                return i == 0 || i == 2;
            case E::Header:
                return true;
            case E::Redirect:
                return i == 0;
            case E::SetCookie:
                return i < 5;
            default:
                return false;
        }
    }
    std::vector<E> Numbers() const {
        std::vector<E> numbers;
        for (const Event& e : events) numbers.push_back(e.number);
        return numbers;
    }
    const Event* First(E number) const {
        for (const Event& e : events)
            if (e.number == number) return &e;
        return nullptr;
    }
};

intptr_t KVLRSS_CALL RecordEvent(intptr_t owner, int32_t event, int32_t argc, intptr_t* args,
                                 int32_t* lengths) {
    auto* recorder = reinterpret_cast<Recorder*>(owner);
    const E name = static_cast<E>(event);
    Event e{name, {}, {}, {}};
    for (int32_t i = 0; i < argc; ++i) {
        e.values.push_back(args[i]);
        e.lengths.push_back(lengths[i]);
        const char* text = reinterpret_cast<const char*>(args[i]);
        if (name == E::Transfer && i == 1) {
            e.texts.emplace_back(text, static_cast<std::size_t>(lengths[i]));
        } else {
            e.texts.emplace_back(Recorder::IsText(name, i) && text ? text : "");
        }
    }
    recorder->events.push_back(std::move(e));
    if (recorder->hook) recorder->hook(name, args);
    return 0;
}

const char kFeed[] =
    "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Wire</title>"
    "<link>http://127.0.0.1/</link><description>D</description>"
    "<item><title>Only</title></item></channel></rss>";

TEST(EngineFetch, FetchFeedReadsTheReplyAndRaisesTheTransferEvents) {
    ScriptedServer server(Replies({HttpReply(kFeed, "200 OK", "X-Test: yes\r\n")}), kRefuseMore);
    Recorder recorder;
    Instance engine(&RecordEvent, reinterpret_cast<intptr_t>(&recorder));
    ASSERT_EQ(engine.Do(M::FetchFeed, {server.Url("/feed.xml")}), 0) << engine.LastError();
    EXPECT_EQ(engine.Text(P::ChannelTitle), "Wire");
    ASSERT_EQ(engine.Value(P::ItemCount), 1);
    EXPECT_EQ(engine.Text(P::ItemTitle, 1), "Only");
    EXPECT_EQ(engine.Text(P::FeedDocument), kFeed);
    EXPECT_EQ(engine.Value(P::Idle), 1);

    const auto requests = server.Received();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0],
              "GET /feed.xml HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) +
                  "\r\nUser-Agent: Kavelnet HTTP/S Control\r\nConnection: close\r\n\r\n");

    const Event* status = recorder.First(E::Status);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->texts[0], "HTTP/1.0");
    EXPECT_EQ(status->values[1], 200);
    EXPECT_EQ(status->texts[2], "OK");
    bool sawHeader = false;
    for (const Event& e : recorder.events)
        if (e.number == E::Header && e.texts[0] == "X-Test" && e.texts[1] == "yes")
            sawHeader = true;
    EXPECT_TRUE(sawHeader);
    ASSERT_NE(recorder.First(E::StartTransfer), nullptr);
    ASSERT_NE(recorder.First(E::EndTransfer), nullptr);
    EXPECT_EQ(recorder.First(E::StartTransfer)->values.size(), 0u);
    std::string body;
    int32_t lastCount = 0;
    for (const Event& e : recorder.events) {
        if (e.number != E::Transfer) continue;
        body += e.texts[1];
        lastCount = static_cast<int32_t>(e.values[0]);
        EXPECT_EQ(e.lengths[0], 0);
    }
    EXPECT_EQ(body, kFeed);
    EXPECT_EQ(lastCount, static_cast<int32_t>(sizeof kFeed - 1));
}

TEST(EngineFetch, TransferCarriesZeroBytesWithTheirCount) {
    const std::string bytes("a\0b\0c", 5);
    ScriptedServer server(Replies({HttpReply(bytes)}), kRefuseMore);
    Recorder recorder;
    Instance engine(&RecordEvent, reinterpret_cast<intptr_t>(&recorder));
    ASSERT_EQ(engine.Do(M::FetchDocument, {server.Url("/feed.xml")}), 0) << engine.LastError();
    std::string received;
    for (const Event& e : recorder.events)
        if (e.number == E::Transfer) received += e.texts[1];
    EXPECT_EQ(received, bytes);
    // The document text is zero-terminated at the interface: it reads up to the first zero.
    EXPECT_EQ(engine.Text(P::FeedDocument), "a");
}

// A large body is received in reads far larger than the line buffer, whatever its framing;
// every Transfer piece is zero-terminated at its length (the pieces received straight into the
// body are handed over where they lie), and together they are the body, which becomes the
// document text.
TEST(EngineFetch, ALargeBodyArrivesInLargeZeroTerminatedPieces) {
    std::string body(3 << 20, ' ');
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = char('a' + i % 23);
    char size[16];
    std::snprintf(size, sizeof size, "%zx", body.size());
    const struct {
        const char* name;
        std::string reply;
    } framings[] = {
        {"Content-Length", HttpReply(body)},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(size) +
                        "\r\n" + body + "\r\n0\r\n\r\n"},
        {"to the close", "HTTP/1.0 200 OK\r\n\r\n" + body},
    };
    for (const auto& framing : framings) {
        SCOPED_TRACE(framing.name);
        ScriptedServer server(
            {{scripted::ExpectRequest(), scripted::Send(framing.reply), scripted::Close()}},
            kRefuseMore);
        std::string received;
        std::size_t largest = 0, unterminated = 0;
        Recorder recorder;
        recorder.hook = [&](E event, intptr_t* args) {
            if (event != E::Transfer) return;
            const auto length = static_cast<std::size_t>(recorder.events.back().lengths[1]);
            const char* text = reinterpret_cast<const char*>(args[1]);
            if (text[length] != '\0') ++unterminated;
            received.append(text, length);
            largest = std::max(largest, length);
            recorder.events.pop_back();  // three megabytes of them are not kept twice
        };
        Instance engine(&RecordEvent, reinterpret_cast<intptr_t>(&recorder));
        ASSERT_EQ(engine.Do(M::FetchDocument, {server.Url("/big")}), 0) << engine.LastError();
        EXPECT_TRUE(received == body);
        EXPECT_EQ(unterminated, 0u);
        EXPECT_GT(largest, 2048u);   // the line buffer's size
        EXPECT_LE(largest, 64000u);  // the HTTP layer's InBufferSize
        EXPECT_TRUE(engine.Text(P::FeedDocument) == body);
    }
}

TEST(EngineFetch, TheRedirectAnswerIsReadBackFromTheArgumentArray) {
    for (bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        ScriptedServer server(Replies({HttpReply("moved", "302 Found", "Location: /other.xml\r\n"),
                                       HttpReply(kFeed)}),
                              kRefuseMore);
        Recorder recorder;
        recorder.hook = [&](E event, intptr_t* args) {
            if (event == E::Redirect) args[1] = accept ? 1 : 0;
        };
        Instance engine(&RecordEvent, reinterpret_cast<intptr_t>(&recorder));
        ASSERT_EQ(engine.SetValue(P::FollowRedirects, 1), 0);
        const int32_t code = engine.Do(M::FetchFeed, {server.Url("/feed.xml")});
        const Event* redirect = recorder.First(E::Redirect);
        ASSERT_NE(redirect, nullptr);
        EXPECT_EQ(redirect->texts[0], "/other.xml");
        if (accept) {
            EXPECT_EQ(code, 0) << engine.LastError();
            EXPECT_EQ(engine.Text(P::ChannelTitle), "Wire");
            ASSERT_EQ(server.Received().size(), 2u);
            EXPECT_EQ(server.Received()[1].rfind("GET /other.xml ", 0), 0u);
        } else {
            EXPECT_NE(code, 0);
            EXPECT_EQ(server.Received().size(), 1u);
        }
    }
}

TEST(EngineFetch, AFailedFetchDocumentKeepsTheDocumentText) {
    ScriptedServer server(
        Replies({HttpReply(kFeed), HttpReply("<html>gone</html>", "404 Not Found")}), kRefuseMore);
    Instance engine;
    ASSERT_EQ(engine.Do(M::FetchDocument, {server.Url("/feed.xml")}), 0);
    EXPECT_EQ(engine.Text(P::FeedDocument), kFeed);
    // FetchDocument does not read the model.
    EXPECT_EQ(engine.Value(P::ItemCount), 0);
    EXPECT_EQ(engine.Do(M::FetchDocument, {server.Url("/feed.xml")}), 151);
    EXPECT_EQ(engine.LastError(), "Not Found");
    EXPECT_EQ(engine.Text(P::FeedDocument), kFeed);
}

TEST(EngineFetch, ADeadlinePassedFailsWith301AndKeepsTheWaitsText) {
    ScriptedServer server(Replies({""}), kRefuseMore);
    Instance engine;
    ASSERT_EQ(engine.SetValue(P::Timeout, 1), 0);
    EXPECT_EQ(engine.Do(M::FetchFeed, {server.Url("/feed.xml")}), 301);
    EXPECT_EQ(engine.LastErrorCode(), 301);
    EXPECT_EQ(engine.LastError(), "Timeout.");
    EXPECT_EQ(engine.Value(P::Idle), 1);
}

TEST(EngineFetch, ARefusedConnectionReportsTheNetworkCodeAndItsDescription) {
    // A port nothing listens on.
    const std::string url =
        "http://127.0.0.1:" + std::to_string(scripted::UnusedPort()) + "/feed.xml";
    Instance engine;
    ASSERT_EQ(engine.SetValue(P::Timeout, 5), 0);
    EXPECT_EQ(engine.Do(M::FetchFeed, {url}), 10061);
    EXPECT_EQ(engine.LastErrorCode(), 10061);
    EXPECT_EQ(engine.LastError(), "[10061] Connection refused");
}

TEST(EngineFetch, AddressFailuresKeepTheirCodesAndTexts) {
    Instance engine;
    EXPECT_EQ(engine.Do(M::FetchFeed, {"feed.xml"}), 152);
    EXPECT_EQ(engine.LastError(), "No server specified in URL");
    EXPECT_EQ(engine.Do(M::FetchFeed, {"gopher://127.0.0.1/feed.xml"}), 153);
    EXPECT_EQ(engine.LastError(), "Specified URLScheme is invalid.");
    // Without TLS an https address is refused as any other scheme.
    int32_t code = -2;
    engine.Config("AllowHTTPS=false", &code);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(engine.Do(M::FetchFeed, {"https://127.0.0.1/feed.xml"}), 153);
    EXPECT_EQ(engine.LastError(), "Specified URLScheme is invalid.");
}

TEST(EngineFetch, PutDocumentUploadsTheDocumentTextAsItStands) {
    ScriptedServer server(
        Replies({HttpReply(kFeed), HttpReply("stored"), HttpReply("refused", "403 Forbidden")}),
        kRefuseMore);
    Instance engine;
    ASSERT_EQ(engine.Do(M::FetchDocument, {server.Url("/feed.xml")}), 0);
    // A model change does not regenerate the body: it is the text as it stands.
    ASSERT_EQ(engine.Do(M::SetProperty, {"/title", "Changed"}), 0);
    ASSERT_EQ(engine.Do(M::PutDocument, {server.Url("/upload.xml")}), 0) << engine.LastError();
    const auto requests = server.Received();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].rfind("PUT /upload.xml HTTP/1.0\r\n", 0), 0u);
    const std::string length = "Content-Length: " + std::to_string(sizeof kFeed - 1) + "\r\n\r\n";
    EXPECT_NE(requests[1].find(length + kFeed), std::string::npos);
    // The reply body becomes the document text (the changed flag was cleared by the read).
    EXPECT_EQ(engine.Text(P::FeedDocument), "stored");
    // A refused upload leaves it as it was.
    EXPECT_EQ(engine.Do(M::PutDocument, {server.Url("/upload.xml")}), 151);
    EXPECT_EQ(engine.LastError(), "Forbidden");
    EXPECT_EQ(engine.Text(P::FeedDocument), "stored");
    ASSERT_EQ(server.Received().size(), 3u);
    EXPECT_NE(server.Received()[2].find("\r\n\r\nstored"), std::string::npos);
}

TEST(EngineFetch, AnInstanceDestroyedFromItsOwnEventLivesUntilTheCallReturns) {
    ScriptedServer server(Replies({HttpReply(std::string(20000, 'x'))}), kRefuseMore);
    Recorder recorder;
    intptr_t handle = 0;
    int transfersAfterDestroy = 0;
    bool destroyed = false;
    recorder.hook = [&](E event, intptr_t*) {
        if (event != E::Transfer) return;
        if (destroyed) ++transfersAfterDestroy;
        destroyed = true;
        EXPECT_EQ(Engine().Destroy(handle), 0);
    };
    handle = Engine().Create(&RecordEvent, reinterpret_cast<intptr_t>(&recorder), 0);
    ASSERT_NE(handle, 0);
    const std::string url = server.Url("/feed.xml");
    intptr_t args[2] = {reinterpret_cast<intptr_t>(url.c_str()), 0};
    int32_t lengths[2] = {};
    Engine().Do(handle, Number(M::FetchDocument), 1, args, lengths);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(transfersAfterDestroy, 0);
    // The handle is gone for every later call.
    EXPECT_EQ(Engine().Get(handle, Number(P::Idle), 0, 0), 0);
    EXPECT_EQ(Engine().GetLastErrorCode(handle), -1);
}

// A fetch started from inside a running one is refused before it touches anything of the
// running request: the request that goes out is still the first one's.
TEST(EngineFetch, ARefusedNestedFetchLeavesTheRunningRequestsAddressAlone) {
    ScriptedServer server(Replies({HttpReply(kFeed)}), kRefuseMore);
    Recorder recorder;
    intptr_t handle = 0;
    int32_t nested = -2;
    const std::string other = server.Url("/other.xml");
    recorder.hook = [&](E event, intptr_t*) {
        if (event != E::Connected || nested != -2) return;
        intptr_t inner[2] = {reinterpret_cast<intptr_t>(other.c_str()), 0};
        int32_t innerLengths[2] = {};
        nested = Engine().Do(handle, Number(M::FetchDocument), 1, inner, innerLengths);
    };
    handle = Engine().Create(&RecordEvent, reinterpret_cast<intptr_t>(&recorder), 0);
    ASSERT_NE(handle, 0);
    const std::string url = server.Url("/feed.xml");
    intptr_t args[2] = {reinterpret_cast<intptr_t>(url.c_str()), 0};
    int32_t lengths[2] = {};
    EXPECT_EQ(Engine().Do(handle, Number(M::FetchFeed), 1, args, lengths), 0);
    EXPECT_EQ(nested, 143);
    const std::vector<std::string> received = server.Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].rfind("GET /feed.xml HTTP/1.0\r\n", 0), 0u) << received[0];
    Engine().Destroy(handle);
}

// A fetch started from inside an event of a fetch in progress is refused with its own code and
// text; the outer fetch then reports its own outcome, not the refusal.
TEST(EngineFetch, ARefusedNestedFetchLeavesNothingOfItselfBehind) {
    for (const E during : {E::Transfer, E::EndTransfer}) {
        SCOPED_TRACE(during == E::Transfer ? "Transfer" : "EndTransfer");
        ScriptedServer server(Replies({HttpReply(kFeed), HttpReply("<html/>", "404 Not Found")}),
                              kRefuseMore);
        Recorder recorder;
        Instance engine(&RecordEvent, reinterpret_cast<intptr_t>(&recorder));
        int refusals = 0;
        std::string textAtEnd = "(not read)";
        recorder.hook = [&](E event, intptr_t*) {
            // A later event of the same fetch sees the fetch's own state, not the refusal.
            if (event == E::EndTransfer && during == E::Transfer) textAtEnd = engine.LastError();
            if (event != during) return;
            ++refusals;
            EXPECT_EQ(engine.Do(M::FetchFeed, {server.Url("/nested.xml")}), 143);
            EXPECT_EQ(engine.LastError(), "Busy performing current action.");
        };
        EXPECT_EQ(engine.Do(M::FetchFeed, {server.Url("/feed.xml")}), 0);
        EXPECT_GE(refusals, 1);
        if (during == E::Transfer) {
            EXPECT_EQ(textAtEnd, "");
        }
        EXPECT_EQ(Engine().GetLastErrorCode(engine.Handle()), 0);
        EXPECT_EQ(engine.LastError(), "");
        EXPECT_EQ(engine.Text(P::ChannelTitle), "Wire");

        // A failing outer fetch keeps its own text too.
        refusals = 0;
        EXPECT_EQ(engine.Do(M::FetchDocument, {server.Url("/missing.xml")}), 151);
        EXPECT_GE(refusals, 1);
        EXPECT_EQ(engine.LastError(), "Not Found");
        EXPECT_EQ(server.Connections(), 2);
    }
}

TEST(EngineFetch, FetchFeedFromNginx) {
    peers::NginxOptions options;
    options.extra.files = {{"www/feed.xml", ReadWholeFile(FixturePath("feed.xml"))}};
    QUORV_START_PEER(nginx, peers::StartNginx(options));
    Recorder recorder;
    Instance engine(&RecordEvent, reinterpret_cast<intptr_t>(&recorder));
    ASSERT_EQ(engine.SetValue(P::Timeout, 10), 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(nginx.Port());
    ASSERT_EQ(engine.Do(M::FetchFeed, {base + "/feed.xml"}), 0) << engine.LastError();
    EXPECT_EQ(engine.Text(P::ChannelTitle), "Loopback News");
    EXPECT_EQ(engine.Value(P::ItemCount), 2);
    EXPECT_EQ(engine.Text(P::ItemTitle, 2), "Second item");
    EXPECT_EQ(engine.Text(P::FeedDocument), ReadWholeFile(FixturePath("feed.xml")));
    ASSERT_NE(recorder.First(E::Status), nullptr);
    EXPECT_EQ(recorder.First(E::Status)->values[1], 200);

    EXPECT_EQ(engine.Do(M::FetchFeed, {base + "/missing.xml"}), 151);
    EXPECT_EQ(engine.LastError(), "Not Found");
    // The failed fetch left the model and the document as they were.
    EXPECT_EQ(engine.Text(P::ChannelTitle), "Loopback News");
}

}  // namespace
}  // namespace engine_api_test
