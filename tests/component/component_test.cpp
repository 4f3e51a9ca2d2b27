// The feed component against the real engine module, loaded from the test program's resource
// as the plug-in loads it.
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ScriptedServer.h"
#include "component/engine_module.h"
#include "component/kvlrss.h"
#include "support/peers.h"

namespace {

using component::EKavelnet;
using component::EkvlRSS;
using component::TkvlRSS;
using scripted::HttpReply;
using scripted::kRefuseMore;
using scripted::Replies;
using scripted::ScriptedServer;

std::string Fixture(const std::string& name) {
    return std::string(QUORV_FIXTURES_DIR) + "/engine_api/" + name;
}

// The component has no method to read a file; the engine's ReadFeedFile is one RSS_Do away.
void ReadFile(TkvlRSS& rss, const std::string& path) {
    intptr_t args[1] = {reinterpret_cast<intptr_t>(path.c_str())};
    int32_t lengths[1] = {0};
    ASSERT_EQ(component::EngineEntries().Do(
                  rss.Handle(), kvlrss::Number(kvlrss::Method::ReadFeedFile), 1, args, lengths),
              0);
}

const char kFeed[] =
    "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Wire</title>"
    "<link>http://127.0.0.1/</link><description>D</description><language>en</language>"
    "<item><title>Only</title><link>http://127.0.0.1/1</link><description>One</description>"
    "<pubDate>Tue, 22 Dec 2026 08:00:00 GMT</pubDate></item></channel></rss>";

class Component : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(component::EngineModuleLoaded()); }
};

TEST_F(Component, StartsWithTheConstructorsValues) {
    TkvlRSS rss(nullptr);
    EXPECT_NE(rss.Handle(), 0);
    EXPECT_EQ(rss.ChannelDocs(), "https://www.rssboard.org/rss-specification");
    EXPECT_EQ(rss.Timeout(), 60);
    // FirewallPort is written 0, then FirewallType fwNone sets it to 80.
    EXPECT_EQ(rss.FirewallPort(), 80);
    EXPECT_EQ(rss.FirewallType(), component::fwNone);
    EXPECT_EQ(rss.AuthScheme(), component::authBasic);
    EXPECT_EQ(rss.FollowRedirects(), component::frNever);
    EXPECT_EQ(rss.RSSVersion(), component::rssVersion200);
    EXPECT_TRUE(rss.Idle());
    EXPECT_EQ(rss.ItemCount(), 0);
    EXPECT_EQ(rss.ChannelTitle(), "");
    EXPECT_EQ(rss.Accept(), "");
}

TEST_F(Component, PropertiesReachTheEngineByNumber) {
    TkvlRSS rss(nullptr);
    rss.SetChannelTitle("Title");
    rss.SetTextInputName("q");
    rss.SetFirewallType(component::fwSOCKS5);
    EXPECT_EQ(rss.FirewallPort(), 1080);
    rss.SetFirewallPort(80);
    rss.SetTimeout(5);
    rss.SetRSSVersion(component::rssVersion091);
    EXPECT_EQ(rss.ChannelTitle(), "Title");
    EXPECT_EQ(rss.TextInputName(), "q");
    EXPECT_EQ(rss.FirewallPort(), 80);
    EXPECT_EQ(rss.Timeout(), 5);
    EXPECT_EQ(rss.RSSVersion(), component::rssVersion091);
    const char* text = reinterpret_cast<const char*>(component::EngineEntries().Get(
        rss.Handle(), kvlrss::Number(kvlrss::Property::ChannelTitle), 0, 0));
    EXPECT_STREQ(text, "Title");
    // Idle reports the engine's state only.
    rss.SetIdle(false);
    EXPECT_TRUE(rss.Idle());
}

TEST_F(Component, AFailedWriteRaisesWithTheEnginesCodeAndText) {
    TkvlRSS rss(nullptr);
    try {
        rss.SetRSSVersion(static_cast<component::TkvlrssRSSVersions>(9));
        FAIL() << "no exception";
    } catch (const EkvlRSS& e) {
        EXPECT_EQ(e.ErrorCode, 230);
        EXPECT_STREQ(e.what(), "230: Invalid RSS version.");
        EXPECT_EQ(std::string(e.Message()), "230: Invalid RSS version.");
    }
    EXPECT_EQ(rss.RSSVersion(), component::rssVersion200);
}

struct IndexedCase {
    const char* name;
    std::string (TkvlRSS::*read)(uint16_t) const;
    const char* first;
};

// Listed by name rather than as raw bytes.
void PrintTo(const IndexedCase& c, std::ostream* os) {
    *os << c.name;
}

class ComponentIndexedReads : public ::testing::TestWithParam<IndexedCase> {};

TEST_P(ComponentIndexedReads, OutsideOneToItemCountRaiseTheirOwnText) {
    const IndexedCase& c = GetParam();
    TkvlRSS rss(nullptr);
    ReadFile(rss, Fixture("feed.xml"));
    ASSERT_EQ(rss.ItemCount(), 2);
    EXPECT_EQ((rss.*c.read)(1), c.first);
    for (uint16_t index : {uint16_t(0), uint16_t(3), uint16_t(65535)}) {
        try {
            (rss.*c.read)(index);
            FAIL() << c.name << "[" << index << "] did not raise";
        } catch (const EkvlRSS& e) {
            EXPECT_EQ(e.ErrorCode, 280);
            EXPECT_EQ(std::string(e.what()),
                      std::string("280: Invalid array index value for ") + c.name);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    AllFour, ComponentIndexedReads,
    ::testing::Values(IndexedCase{"ItemTitle", &TkvlRSS::ItemTitle, "First item"},
                      IndexedCase{"ItemLink", &TkvlRSS::ItemLink, "http://127.0.0.1/1"},
                      IndexedCase{"ItemDescription", &TkvlRSS::ItemDescription, "One"},
                      IndexedCase{"ItemPubDate", &TkvlRSS::ItemPubDate,
                                  "Mon, 21 Dec 2026 10:00:00 GMT"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// The forms that read into the caller's string: the same texts, and an empty one after a raise.
TEST_F(Component, ItemTextsReadIntoAStringOfTheCallers) {
    TkvlRSS rss(nullptr);
    ReadFile(rss, Fixture("feed.xml"));
    ASSERT_EQ(rss.ItemCount(), 2);
    std::string text = "left over";
    for (int32_t n : {1, 2}) {
        rss.ReadItemTitleAt(n, text);
        EXPECT_EQ(text, rss.ItemTitleAt(n));
        rss.ReadItemPubDateAt(n, text);
        EXPECT_EQ(text, rss.ItemPubDateAt(n));
    }
    for (int32_t n : {0, 3, 65536}) {
        text = "left over";
        EXPECT_THROW(rss.ReadItemTitleAt(n, text), EkvlRSS);
        EXPECT_EQ(text, "");
        text = "left over";
        EXPECT_THROW(rss.ReadItemPubDateAt(n, text), EkvlRSS);
        EXPECT_EQ(text, "");
    }
    EXPECT_EQ(std::string(rss.FeedDocumentText()), rss.FeedDocument());
}

TEST_F(Component, TheOwnerDestroysWhatItOwns) {
    auto* owner = new ui::TComponent(nullptr);
    auto* rss = new TkvlRSS(owner);
    auto* other = new TkvlRSS(owner);
    EXPECT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(owner->Components(0), rss);
    delete other;  // one destroyed early leaves its owner's list
    EXPECT_EQ(owner->ComponentCount(), 1);
    delete owner;  // and the owner takes the rest with it (the sanitizer run checks for leaks)
}

TEST_F(Component, FetchFeedFillsTheModelAndRaisesTheEvents) {
    ScriptedServer server(Replies({HttpReply(kFeed, "200 OK", "X-Feed: 1\r\n")}), kRefuseMore);
    TkvlRSS rss(nullptr);
    std::vector<std::string> seen;
    std::string body;
    int32_t lastCount = 0;
    rss.OnStatus = [&](ui::TObject* sender, const std::string& version, int32_t code,
                       const std::string& reason) {
        EXPECT_EQ(sender, &rss);
        seen.push_back("status " + version + " " + std::to_string(code) + " " + reason);
    };
    rss.OnHeader = [&](ui::TObject*, const std::string& field, const std::string& value) {
        if (field == "X-Feed") seen.push_back("header " + value);
    };
    rss.OnStartTransfer = [&](ui::TObject*) { seen.push_back("start"); };
    rss.OnTransfer = [&](ui::TObject*, int32_t count, const std::string& text) {
        body += text;
        lastCount = count;
    };
    rss.OnEndTransfer = [&](ui::TObject*) { seen.push_back("end"); };
    rss.FetchFeed(server.Url("/feed.xml"));
    EXPECT_EQ(seen,
              (std::vector<std::string>{"status HTTP/1.0 200 OK", "header 1", "start", "end"}));
    EXPECT_EQ(body, kFeed);
    EXPECT_EQ(lastCount, static_cast<int32_t>(sizeof kFeed - 1));
    EXPECT_EQ(rss.ChannelTitle(), "Wire");
    EXPECT_EQ(rss.ChannelLanguage(), "en");
    ASSERT_EQ(rss.ItemCount(), 1);
    EXPECT_EQ(rss.ItemTitle(1), "Only");
    EXPECT_EQ(rss.ItemPubDate(1), "Tue, 22 Dec 2026 08:00:00 GMT");
    EXPECT_EQ(rss.FeedDocument(), kFeed);
}

TEST_F(Component, AFailedFetchRaisesWithTheEnginesText) {
    ScriptedServer server(Replies({HttpReply("<html/>", "404 Not Found")}), kRefuseMore);
    TkvlRSS rss(nullptr);
    try {
        rss.FetchFeed(server.Url("/feed.xml"));
        FAIL() << "no exception";
    } catch (const EkvlRSS& e) {
        EXPECT_EQ(e.ErrorCode, 151);
        EXPECT_STREQ(e.what(), "151: Not Found");
    }
    // A component exception is caught as the family's base too. (A fresh component: this one
    // would take the bare path to the server above.)
    TkvlRSS fresh(nullptr);
    EXPECT_THROW(fresh.FetchDocument("feed.xml"), EKavelnet);
}

TEST_F(Component, FetchDocumentKeepsTheModel) {
    ScriptedServer server(Replies({HttpReply(kFeed)}), kRefuseMore);
    TkvlRSS rss(nullptr);
    rss.SetChannelTitle("Kept");
    rss.FetchDocument(server.Url("/feed.xml"));
    EXPECT_EQ(rss.ChannelTitle(), "Kept");
    EXPECT_EQ(rss.ItemCount(), 0);
}

TEST_F(Component, ARedirectRefusedByTheHandlerIsNotFollowed) {
    ScriptedServer server(Replies({HttpReply("moved", "302 Found", "Location: /elsewhere.xml\r\n"),
                                   HttpReply(kFeed)}),
                          kRefuseMore);
    TkvlRSS rss(nullptr);
    rss.SetFollowRedirects(component::frAlways);
    std::string location;
    bool offered = false;
    rss.OnRedirect = [&](ui::TObject*, const std::string& where, bool& accept) {
        location = where;
        offered = accept;
        accept = false;
    };
    EXPECT_THROW(rss.FetchFeed(server.Url("/feed.xml")), EkvlRSS);
    EXPECT_EQ(location, "/elsewhere.xml");
    EXPECT_TRUE(offered);
    EXPECT_EQ(server.Received().size(), 1u);
}

TEST_F(Component, TransferTextWithZeroBytesArrivesWhole) {
    const std::string bytes("x\0y\0\0z", 6);
    ScriptedServer server(Replies({HttpReply(bytes)}), kRefuseMore);
    TkvlRSS rss(nullptr);
    std::string received;
    rss.OnTransfer = [&](ui::TObject*, int32_t, const std::string& text) { received += text; };
    rss.FetchDocument(server.Url("/feed.xml"));
    EXPECT_EQ(received, bytes);
}

TEST_F(Component, AHandlersExceptionReachesTheCallerAfterTheFetch) {
    ScriptedServer server(Replies({HttpReply(kFeed)}), kRefuseMore);
    TkvlRSS rss(nullptr);
    int starts = 0;
    rss.OnStartTransfer = [&](ui::TObject*) {
        ++starts;
        throw std::runtime_error("handler failed");
    };
    EXPECT_THROW(rss.FetchFeed(server.Url("/feed.xml")), std::runtime_error);
    EXPECT_EQ(starts, 1);
    // The fetch itself ran to its end.
    EXPECT_EQ(rss.ChannelTitle(), "Wire");
}

TEST_F(Component, AComponentDestroyedByItsOwnHandlerEndsItsFetchQuietly) {
    ScriptedServer server(Replies({HttpReply(std::string(30000, 'x'))}), kRefuseMore);
    auto* rss = new TkvlRSS(nullptr);
    int transfers = 0;
    rss->OnTransfer = [&](ui::TObject* sender, int32_t, const std::string&) {
        ++transfers;
        delete static_cast<TkvlRSS*>(sender);
    };
    // The sanitizer run checks that nothing touches the component after the handler.
    EXPECT_NO_THROW(rss->FetchDocument(server.Url("/feed.xml")));
    EXPECT_EQ(transfers, 1);
}

TEST_F(Component, AHandlerThatDestroysTheComponentAndThenFailsStillReachesTheCaller) {
    ScriptedServer server(Replies({HttpReply(std::string(30000, 'x'))}), kRefuseMore);
    auto* rss = new TkvlRSS(nullptr);
    int transfers = 0;
    rss->OnTransfer = [&](ui::TObject* sender, int32_t, const std::string&) {
        ++transfers;
        delete static_cast<TkvlRSS*>(sender);
        throw std::runtime_error("after the delete");
    };
    // The sanitizer run checks that the failure is not kept in the component that is gone.
    EXPECT_THROW(rss->FetchDocument(server.Url("/feed.xml")), std::runtime_error);
    EXPECT_EQ(transfers, 1);
}

TEST_F(Component, ConnectionAndCookieEventsCarryTheirArguments) {
    ScriptedServer server(
        Replies({HttpReply(kFeed, "200 OK",
                           "Set-Cookie: id=42; expires=Wed, 23 Dec 2026 10:00:00 GMT; "
                           "domain=127.0.0.1; path=/feeds; secure\r\n")}),
        kRefuseMore);
    TkvlRSS rss(nullptr);
    std::vector<std::string> seen;
    rss.OnConnectionStatus = [&](ui::TObject* sender, const std::string& event, int32_t code,
                                 const std::string& description) {
        EXPECT_EQ(sender, &rss);
        seen.push_back("status " + event + " " + std::to_string(code) + " " + description);
    };
    rss.OnConnected = [&](ui::TObject*, int32_t code, const std::string& description) {
        seen.push_back("connected " + std::to_string(code) + " " + description);
    };
    rss.OnSetCookie = [&](ui::TObject*, const std::string& name, const std::string& value,
                          const std::string& expires, const std::string& domain,
                          const std::string& path, bool secure) {
        seen.push_back("cookie " + name + "=" + value + "|" + expires + "|" + domain + "|" + path +
                       "|" + (secure ? "secure" : "plain"));
    };
    rss.OnDisconnected = [&](ui::TObject* sender, int32_t code, const std::string& description) {
        EXPECT_EQ(sender, &rss);
        seen.push_back("disconnected " + std::to_string(code) + " " + description);
    };
    rss.FetchFeed(server.Url("/feed.xml"));
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "status Remote host connection complete. 0 OK", "connected 0 OK",
                        "cookie id=42|Wed, 23 Dec 2026 10:00:00 GMT|127.0.0.1|/feeds|secure",
                        "status Remote host disconnected. 0 OK", "disconnected 0 OK"}));
}

TEST_F(Component, AFirewallThatRefusesTheTunnelRaisesErrorAndConnectedWithItsCode) {
    ScriptedServer firewall(Replies({"HTTP/1.0 403 Forbidden\r\n\r\n"}), kRefuseMore);
    TkvlRSS rss(nullptr);
    rss.SetFirewallType(component::fwTunnel);
    rss.SetFirewallHost("127.0.0.1");
    rss.SetFirewallPort(firewall.Port());
    rss.SetTimeout(5);
    std::vector<std::string> seen;
    rss.OnError = [&](ui::TObject* sender, int32_t code, const std::string& description) {
        EXPECT_EQ(sender, &rss);
        seen.push_back("error " + std::to_string(code) + " " + description.substr(0, 12));
    };
    rss.OnConnected = [&](ui::TObject*, int32_t code, const std::string&) {
        seen.push_back("connected " + std::to_string(code));
    };
    try {
        rss.FetchFeed("http://127.0.0.1:1/feed.xml");
        FAIL() << "no exception";
    } catch (const EkvlRSS& e) {
        EXPECT_EQ(e.ErrorCode, 118);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"error 118 HTTP/1.0 403", "connected 118"}));
    ASSERT_EQ(firewall.Received().size(), 1u);
    EXPECT_EQ(firewall.Received()[0], "CONNECT 127.0.0.1:1 HTTP/1.0\r\n\r\n");
}

TEST_F(Component, FetchFeedFromNginx) {
    peers::NginxOptions options;
    std::string feed;
    if (FILE* file = std::fopen(Fixture("feed.xml").c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) feed.append(buffer, n);
        std::fclose(file);
    }
    options.extra.files = {{"www/feed.xml", feed}};
    QUORV_START_PEER(nginx, peers::StartNginx(options));
    TkvlRSS rss(nullptr);
    rss.SetFirewallPort(80);
    rss.SetTimeout(10);
    rss.FetchFeed("http://127.0.0.1:" + std::to_string(nginx.Port()) + "/feed.xml");
    EXPECT_EQ(rss.ChannelTitle(), "Loopback News");
    EXPECT_EQ(rss.ChannelDescription(), "Two items for the engine tests");
    ASSERT_EQ(rss.ItemCount(), 2);
    EXPECT_EQ(rss.ItemTitle(1), "First item");
    EXPECT_EQ(rss.ItemLink(2), "http://127.0.0.1/2");
    EXPECT_EQ(rss.FeedDocument(), feed);
}

}  // namespace
