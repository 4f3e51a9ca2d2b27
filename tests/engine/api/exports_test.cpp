// The engine module's interface as an outside program sees it: exports, handles, numbers,
// defaults, index checks and the last error.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>

#include "engine/api/error_text.h"
#include "engine_module.h"

namespace engine_api_test {
namespace {

TEST(EngineExports, AllTenAreFoundByName) {
    const EngineExports& e = Engine();
    ASSERT_NE(e.Create, nullptr) << "cannot load " << ModulePath();
    EXPECT_NE(e.Destroy, nullptr);
    EXPECT_NE(e.Get, nullptr);
    EXPECT_NE(e.Set, nullptr);
    EXPECT_NE(e.Do, nullptr);
    EXPECT_NE(e.CheckIndex, nullptr);
    EXPECT_NE(e.GetLastError, nullptr);
    EXPECT_NE(e.GetLastErrorCode, nullptr);
    EXPECT_NE(e.StaticInit, nullptr);
    EXPECT_NE(e.StaticDestroy, nullptr);
}

TEST(EngineExports, NothingButTheTenLeavesTheModule) {
    HMODULE module = LoadLibraryA(ModulePath().c_str());
    ASSERT_NE(module, nullptr);
    for (const char* name : {"DllMain", "_ZN6engine10FeedEngine3GetEii", "StaticInit"})
        EXPECT_EQ(GetProcAddress(module, name), nullptr) << name;
    FreeLibrary(module);
}

// A null handle, or one this module never handed out or has destroyed, is refused by every
// call but RSS_Destroy, which accepts it.
TEST(EngineHandles, NullStaleAndForeignHandlesAreRefused) {
    const EngineExports& e = Engine();
    ASSERT_NE(e.Create, nullptr);
    const intptr_t stale = e.Create(nullptr, 0, 0);
    ASSERT_NE(stale, 0);
    // Used just before it goes, so that a look-up remembering the last instance it found is
    // put to the test too.
    EXPECT_EQ(e.Get(stale, Number(P::ItemCount), 0, 0), 0);
    EXPECT_EQ(e.Destroy(stale), 0);
    int local = 0;
    for (intptr_t handle : {intptr_t(0), stale, reinterpret_cast<intptr_t>(&local)}) {
        SCOPED_TRACE(handle);
        intptr_t args[2] = {reinterpret_cast<intptr_t>("x"), 0};
        int32_t lengths[2] = {};
        EXPECT_EQ(e.Destroy(handle), 0);
        EXPECT_EQ(e.Get(handle, Number(P::ChannelTitle), 0, 0), 0);
        EXPECT_EQ(e.Set(handle, Number(P::ChannelTitle), 0, reinterpret_cast<intptr_t>("t"), 0),
                  -1);
        EXPECT_EQ(e.Do(handle, Number(M::AddItem), 1, args, lengths), -1);
        EXPECT_EQ(e.CheckIndex(handle, Number(P::ItemTitle), 1), -1);
        ASSERT_NE(e.GetLastError(handle), nullptr);
        EXPECT_STREQ(e.GetLastError(handle), "");
        EXPECT_EQ(e.GetLastErrorCode(handle), -1);
    }
}

TEST(EngineDefaults, EveryPropertyStartsAsTheTableSays) {
    Instance engine;
    ASSERT_NE(engine.Handle(), 0);
    const struct {
        P property;
        intptr_t value;
    } values[] = {{P::AuthScheme, 0},   {P::Connected, 0},       {P::FirewallPort, 80},
                  {P::FirewallType, 0}, {P::FollowRedirects, 0}, {P::Idle, 1},
                  {P::ItemCount, 0},    {P::NamespaceCount, 0},  {P::RSSVersion, 3},
                  {P::Timeout, 60}};
    for (const auto& row : values)
        EXPECT_EQ(engine.Value(row.property), row.value) << Number(row.property);
    EXPECT_EQ(engine.Text(P::ChannelDocs), "https://www.rssboard.org/rss-specification");
    for (P property : {P::Accept, P::ChannelTitle, P::ChannelCategory, P::FirewallHost, P::User})
        EXPECT_EQ(engine.Text(property), "") << Number(property);
    EXPECT_EQ(engine.LastErrorCode(), 0);
    EXPECT_EQ(engine.LastError(), "");
}

TEST(EngineNumbers, UnknownPropertyNumbersReadZeroAndCannotBeWritten) {
    Instance engine;
    // Leave a text behind that the refused writes must not touch.
    ASSERT_EQ(engine.Do(M::GetProperty, {"nosuch/title"}), 233);
    const std::string before = engine.LastError();
    ASSERT_FALSE(before.empty());
    for (int32_t property : {0, 50, -1, 1000}) {
        EXPECT_EQ(engine.Value(property), 0) << property;
        EXPECT_EQ(engine.SetValue(property, 1), -1) << property;
    }
    EXPECT_EQ(engine.SetText(P::Idle, "0"), -1);
    EXPECT_EQ(engine.SetText(P::FeedDocument, "<rss/>"), -1);
    EXPECT_EQ(engine.LastError(), before);
    EXPECT_EQ(engine.Value(P::Idle), 1);
}

TEST(EngineNumbers, UnknownMethodNumberRunsNothingAndReturnsTheLastCode) {
    Instance engine;
    EXPECT_EQ(engine.Do(0), 0);
    EXPECT_EQ(engine.Do(12), 0);
    ASSERT_EQ(engine.Do(M::GetProperty, {"/nosuch"}), 233);
    const std::string text = engine.LastError();
    EXPECT_EQ(engine.Do(12), 233);
    EXPECT_EQ(engine.LastErrorCode(), 233);
    EXPECT_EQ(engine.LastError(), text);
}

TEST(EngineNumbers, FirewallTypeSetsThePortAndTimeoutReadsBackInSeconds) {
    Instance engine;
    EXPECT_EQ(engine.SetValue(P::FirewallType, 3), 0);
    EXPECT_EQ(engine.Value(P::FirewallPort), 1080);
    EXPECT_EQ(engine.SetValue(P::FirewallType, 0), 0);
    EXPECT_EQ(engine.Value(P::FirewallPort), 80);
    EXPECT_EQ(engine.SetValue(P::Timeout, 5), 0);
    EXPECT_EQ(engine.Value(P::Timeout), 5);
}

TEST(EngineNumbers, NullTextAddressesReadAsEmpty) {
    Instance engine;
    ASSERT_EQ(engine.SetText(P::ChannelTitle, "T"), 0);
    EXPECT_EQ(engine.SetValue(P::ChannelTitle, 0), 0);
    EXPECT_EQ(engine.Text(P::ChannelTitle), "");
    // A null argument array: every input reads as empty, and no result entry is written.
    EXPECT_EQ(Engine().Do(engine.Handle(), Number(M::AddItem), 3, nullptr, nullptr), 0);
    EXPECT_EQ(engine.Value(P::ItemCount), 1);
    EXPECT_EQ(engine.Text(P::ItemTitle, 1), "");
    EXPECT_EQ(Engine().Do(engine.Handle(), Number(M::GetProperty), 1, nullptr, nullptr), 233);
    EXPECT_EQ(Engine().Do(engine.Handle(), Number(M::Config), 1, nullptr, nullptr), -1);
    // Null entries in an array: an empty path names a channel element of no name, which no
    // document can hold, so it is neither made nor found.
    intptr_t nulls[3] = {0, 0, 0};
    EXPECT_EQ(Engine().Do(engine.Handle(), Number(M::SetProperty), 2, nulls, nullptr), 233);
    EXPECT_EQ(engine.LastError(), "Invalid property name (): \"\" is not an XML element name.");
    EXPECT_EQ(Engine().Do(engine.Handle(), Number(M::GetProperty), 1, nulls, nullptr), 233);
    EXPECT_STREQ(reinterpret_cast<const char*>(nulls[1]), "");
}

struct IndexCase {
    int32_t property;
    int32_t index;
    int32_t expected;
    const char* text;  // the last error text after a failed check
};

void PrintTo(const IndexCase& c, std::ostream* os) {
    *os << "property " << c.property << " index " << c.index;
}

class EngineCheckIndex : public ::testing::TestWithParam<IndexCase> {};

TEST_P(EngineCheckIndex, AcceptsOnlyPositionsInRange) {
    const IndexCase& c = GetParam();
    Instance engine;
    // Two items and one namespace declaration.
    ASSERT_EQ(engine.Do(M::AddItem, {"a", "", ""}), 0);
    ASSERT_EQ(engine.Do(M::AddItem, {"b", "", ""}), 0);
    ASSERT_EQ(engine.Do(M::AddNamespace, {"dc", "http://purl.org/dc/elements/1.1/"}), 0);
    ASSERT_EQ(engine.Do(M::GetProperty, {"/nosuch"}), 233);  // a last error code to keep
    EXPECT_EQ(Engine().CheckIndex(engine.Handle(), c.property, c.index), c.expected);
    if (c.text) {
        EXPECT_EQ(engine.LastError(), c.text);
    }
    EXPECT_EQ(engine.LastErrorCode(), 233);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineCheckIndex,
    ::testing::Values(IndexCase{Number(P::ItemTitle), 0, 280, "Invalid item index."},
                      IndexCase{Number(P::ItemTitle), 1, 0, nullptr},
                      IndexCase{Number(P::ItemTitle), 2, 0, nullptr},
                      IndexCase{Number(P::ItemTitle), 3, 280, "Invalid item index."},
                      IndexCase{Number(P::ItemAuthor), -1, 280, "Invalid item index."},
                      IndexCase{Number(P::ItemSourceURL), 2, 0, nullptr},
                      IndexCase{Number(P::NamespaceURI), 0, 280, "Invalid namespace index."},
                      IndexCase{Number(P::NamespacePrefix), 1, 0, nullptr},
                      IndexCase{Number(P::NamespacePrefix), 2, 280, "Invalid namespace index."},
                      IndexCase{Number(P::ChannelTitle), 99, 0, nullptr},
                      IndexCase{Number(P::ItemCount), 7, 0, nullptr}, IndexCase{0, 1, 0, nullptr},
                      IndexCase{50, 1, 0, nullptr}),
    [](const ::testing::TestParamInfo<IndexCase>& tc) {
        const int32_t index = tc.param.index;
        return "Property" + std::to_string(tc.param.property) + "At" +
               (index < 0 ? "Minus" + std::to_string(-index) : std::to_string(index));
    });

TEST(EngineLastError, AFailureWithoutATextGetsTheGenericOne) {
    Instance engine;
    // Writing a document at version 3 with an empty channel title fails with 234, which names
    // no text of its own.
    const std::string path = std::string(QUORV_BIN_DIR) + "/engine_api_unwritten.xml";
    EXPECT_EQ(engine.Do(M::WriteFeedFile, {path}), 234);
    EXPECT_EQ(engine.LastErrorCode(), 234);
    EXPECT_EQ(engine.LastError(), "[234] (no description available)");
    std::remove(path.c_str());
}

// The text a failing call leaves behind, by code and by what the failing layer had already
// written: the same rules for every RSS_Set and RSS_Do.
struct FinaliseCase {
    int32_t code;
    const char* before;
    const char* after;
};

void PrintTo(const FinaliseCase& c, std::ostream* os) {
    *os << "code " << c.code << " after \"" << c.before << "\"";
}

class EngineFinalise : public ::testing::TestWithParam<FinaliseCase> {};

TEST_P(EngineFinalise, GivesEachCodeItsText) {
    const FinaliseCase& c = GetParam();
    std::string text = c.before;
    EXPECT_EQ(engine::FinaliseCode(c.code, text), c.code);
    EXPECT_EQ(text, c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineFinalise,
    ::testing::Values(FinaliseCase{0, "", ""}, FinaliseCase{0, "earlier", "earlier"},
                      FinaliseCase{301, "", "Interrupted."},
                      FinaliseCase{301, "Timeout.", "Timeout."},
                      FinaliseCase{200, "", "Out of memory."},
                      FinaliseCase{200, "Cannot add more items.", "Out of memory."},
                      FinaliseCase{234, "", "[234] (no description available)"},
                      FinaliseCase{234, "earlier", "earlier"},
                      FinaliseCase{-1, "", "[-1] (no description available)"},
                      FinaliseCase{10061, "", "[10061] Connection refused"},
                      FinaliseCase{10066, "", "[10066] Directory not empt"},
                      FinaliseCase{11004, "",
                                   "[11004] Valid name, no data record (check DNS setup)"},
                      FinaliseCase{10005, "", "[10005] (no description available)"}),
    [](const ::testing::TestParamInfo<FinaliseCase>& tc) {
        const int32_t code = tc.param.code;
        return (code < 0 ? "Minus" + std::to_string(-code) : "Code" + std::to_string(code)) +
               (tc.param.before[0] ? "WithText" : "WithoutText");
    });

TEST(EngineLastError, AReadOfABadItemSetsCode232AndTheText) {
    Instance engine;
    EXPECT_EQ(engine.Text(P::ItemTitle, 1), "");
    EXPECT_EQ(engine.LastErrorCode(), 232);
    EXPECT_EQ(engine.LastError(), "Invalid item index.");
    // The next read starts with the code cleared.
    EXPECT_EQ(engine.Text(P::ChannelTitle), "");
    EXPECT_EQ(engine.LastErrorCode(), 0);
}

TEST(EngineLastError, AWriteReportsItsCodeButLeavesTheLastCode) {
    Instance engine;
    EXPECT_EQ(engine.SetValue(P::RSSVersion, 4), 230);
    EXPECT_EQ(engine.LastError(), "Invalid RSS version.");
    EXPECT_EQ(engine.LastErrorCode(), 0);
    EXPECT_EQ(engine.Value(P::RSSVersion), 3);
}

// The socket layer records its own failures as it goes; a write through a property still
// leaves the code that RSS_GetLastErrorCode reports as the last call that set one left it.
TEST(EngineLastError, AWriteThatReachesTheSocketLayerLeavesTheLastCode) {
    Instance engine;
    ASSERT_EQ(engine.Do(M::GetProperty, {"/nosuch"}), 233);
    // No remote address: opening the connection fails with the layer's code and text.
    EXPECT_EQ(engine.SetValue(P::Connected, 1), 102);
    EXPECT_EQ(engine.LastError(), "The RemoteHost address is invalid (0.0.0.0).");
    EXPECT_EQ(engine.LastErrorCode(), 233);
    EXPECT_EQ(engine.Value(P::Connected), 0);
}

TEST(EngineConfig, AllowNonRSSComesFirstAndReturnsToTrueAtEveryRead) {
    Instance engine;
    int32_t code = -2;
    EXPECT_EQ(engine.Config("AllowNonRSS", &code), "True");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(engine.Config("allownonrss=no", &code), "");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(engine.Config("ALLOWNONRSS"), "False");
    EXPECT_EQ(engine.Config("AllowNonRSS=YES"), "");
    EXPECT_EQ(engine.Config("AllowNonRSS"), "True");
    engine.Config("AllowNonRSS=0");
    ASSERT_EQ(engine.Do(M::ReadFeedFile, {FixturePath("feed.xml")}), 0);
    EXPECT_EQ(engine.Config("AllowNonRSS"), "True");
}

TEST(EngineConfig, SourceFormatTellsTheLastDocumentAndCannotBeWritten) {
    Instance engine;
    int32_t code = -2;
    EXPECT_EQ(engine.Config("SourceFormat", &code), "");
    EXPECT_EQ(code, 0);
    ASSERT_EQ(engine.Do(M::ReadFeedFile, {FixturePath("feed.xml")}), 0);
    EXPECT_EQ(engine.Config("sourceformat"), "RSS 2.0");
    EXPECT_EQ(engine.Config("SourceFormat=Atom 1.0", &code), "");
    EXPECT_EQ(code, -1);
    EXPECT_EQ(engine.LastError(), "Unknown config setting.");
    ASSERT_EQ(engine.Do(M::Reset, {}), 0);
    EXPECT_EQ(engine.Config("SourceFormat"), "");
}

TEST(EngineConfig, TextCodePageIsKeptAcrossResetsAndReads) {
    Instance engine;
    EXPECT_EQ(engine.Config("TextCodePage"), "0");
    EXPECT_EQ(engine.Config("textcodepage=1252"), "");
    ASSERT_EQ(engine.Do(M::Reset, {}), 0);
    ASSERT_EQ(engine.Do(M::ReadFeedFile, {FixturePath("feed.xml")}), 0);
    EXPECT_EQ(engine.Config("TextCodePage"), "1252");
    EXPECT_EQ(engine.Config("TextCodePage=-5"), "");
    EXPECT_EQ(engine.Config("TextCodePage"), "0");
}

TEST(EngineConfig, TheHttpChainAnswersTheOtherNames) {
    Instance engine;
    // Every setting a new engine instance starts with, as the chain reports it.
    const struct {
        const char* name;
        const char* value;
    } fresh[] = {{"HTTPVersion", "1.0"},
                 {"UserAgent", "Kavelnet HTTP/S Control"},
                 {"MaxTransferredData", "0"},
                 {"keepalive", "False"},
                 {"ProxyServer", ""},
                 {"ProxyPort", "80"},
                 {"ProxyUser", ""},
                 {"ProxyPassword", ""},
                 {"ProxyAuthorization", ""},
                 {"FirewallData", ""},
                 {"MaxLineLength", "2048"},
                 {"SocketHandle", "-1"},
                 {"InBufferSize", "64000"},
                 {"OutBufferSize", "2048"},
                 {"AbsoluteTimeout", "False"},
                 {"CodePage", "0"},
                 {"AllowHTTPS", "True"},
                 {"TLSVerify", "True"},
                 {"TLSCAFile", ""},
                 {"TLSInfo", ""}};
    for (const auto& row : fresh) {
        int32_t code = -2;
        EXPECT_EQ(engine.Config(row.name, &code), row.value) << row.name;
        EXPECT_EQ(code, 0) << row.name;
    }
    // The XML parser's own names are not reached from here.
    int32_t xmlCode = 0;
    EXPECT_EQ(engine.Config("IgnoreBadElementPrefixes", &xmlCode), "");
    EXPECT_EQ(xmlCode, -1);
    EXPECT_EQ(engine.Config("HTTPVersion=1.1"), "");
    EXPECT_EQ(engine.Config("HTTPVersion"), "1.1");
    // Every read of a feed resets the version.
    ASSERT_EQ(engine.Do(M::Reset), 0);
    EXPECT_EQ(engine.Config("HTTPVersion"), "1.0");

    int32_t code = 0;
    EXPECT_EQ(engine.Config("NoSuchSetting", &code), "");
    EXPECT_EQ(code, -1);
    EXPECT_EQ(engine.LastError(), "Unknown config setting.");
    EXPECT_EQ(engine.Config("WinsockLoaded=1", &code), "");
    EXPECT_EQ(code, -1);
    EXPECT_EQ(engine.Config("AllowNonRSS =no", &code), "");
    EXPECT_EQ(code, -1);
    // What the open connection's TLS session is can be read, not written.
    EXPECT_EQ(engine.Config("TLSInfo=TLSv1.3", &code), "");
    EXPECT_EQ(code, -1);
    EXPECT_EQ(engine.Config("tlsverify=no", &code), "");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(engine.Config("TLSVerify"), "False");
}

}  // namespace
}  // namespace engine_api_test
