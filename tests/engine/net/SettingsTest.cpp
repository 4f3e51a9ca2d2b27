// Settings by name, their value forms, the Winsock error texts and the Winsock loader.
#include <gtest/gtest.h>

#include <string>

#include "TestConnection.h"
#include "engine/net/Config.h"
#include "engine/net/WinsockErrors.h"
#include "engine/net/WinsockLoader.h"

namespace nettest {
namespace {

using engine::ConfigRequest;

TEST(WinsockErrorText, CodeInBracketsThenTheDescription) {
    const std::pair<int, const char*> cases[] = {
        {10061, "[10061] Connection refused"},
        {10066, "[10066] Directory not empt"},
        {10093, "[10093] Winsock not loaded yet (WSANOTINITIALISED)"},
        {11002, "[11002] Non-authoritative 'Host not found' (try again or check DNS setup)"},
        {118, "[118] (no description available)"},
        {10010, "[10010] (no description available)"},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(engine::WinsockErrorText(code), text);
    EXPECT_EQ(engine::WinsockErrorDescription(234), nullptr);
}

TEST(ConfigParse, NameValueAndReadFlag) {
    struct Case {
        const char* text;
        const char* name;
        const char* value;
        bool read;
    };
    const Case cases[] = {
        {"KeepAlive", "KeepAlive", "", true},
        {"KeepAlive=yes", "KeepAlive", "yes", false},
        {"UserAgent=", "UserAgent", "", false},
        {"ProxyAuthorization=Basic a==", "ProxyAuthorization", "Basic a==", false},
        {" MaxLineLength=5", " MaxLineLength", "5", false},
    };
    for (const Case& k : cases) {
        const ConfigRequest r = engine::ParseConfigRequest(k.text);
        EXPECT_EQ(r.name, k.name) << k.text;
        EXPECT_EQ(r.value, k.value) << k.text;
        EXPECT_EQ(r.read, k.read) << k.text;
    }
}

TEST(ConfigValues, TruthAndIntegerForms) {
    for (const char* t : {"true", "TRUE", "Yes", "1"}) EXPECT_TRUE(engine::ConfigTruthValue(t)) << t;
    for (const char* t : {"", "0", "no", "on", "2", "true "}) {
        EXPECT_FALSE(engine::ConfigTruthValue(t)) << t;
    }
    const std::pair<const char*, int> numbers[] = {
        {"", 0}, {"42", 42}, {"12abc", 12}, {"-7", -7}, {"-", 0}, {"x9", 0},
        {"99999999999999999999", 2147483647}, {"-99999999999999999999", -2147483647 - 1}};
    for (const auto& [text, value] : numbers) EXPECT_EQ(engine::ConfigIntegerValue(text), value) << text;
    EXPECT_EQ(engine::ConfigTruthText(true), "True");
    EXPECT_EQ(engine::ConfigIntegerText(-1), "-1");
}

std::pair<int, std::string> Config(engine::SocketConnection& c, const std::string& text) {
    ConfigRequest request = engine::ParseConfigRequest(text);
    const int code = c.Config(request);
    return {code, request.value};
}

TEST(ConfigChain, ReadsOnANewConnection) {
    TestConnection c;
    const std::pair<const char*, const char*> reads[] = {
        {"MaxLineLength", "2048"}, {"sockethandle", "-1"},      {"InBufferSize", "2048"},
        {"OUTBUFFERSIZE", "2048"}, {"AbsoluteTimeout", "False"}, {"WinsockLoaded", "True"},
        {"CodePage", "0"},         {"FirewallData", ""},
    };
    for (const auto& [name, value] : reads) {
        EXPECT_EQ(Config(c, name), (std::pair<int, std::string>{0, value})) << name;
    }
    EXPECT_EQ(Config(c, "WinsockStatus").first, 0);
    EXPECT_NE(Config(c, "WinsockStatus").second, "Down");
    EXPECT_EQ(Config(c, "WinsockMaxSockets").first, 0);
    EXPECT_EQ(Config(c, "WinsockMaxDatagramSize").first, 0);
    EXPECT_EQ(Config(c, "WinsockInfo").first, 0);
    const std::string path = Config(c, "WinsockPath").second;
    EXPECT_NE(path.find("WSOCK32"), std::string::npos) << path;
}

TEST(ConfigChain, WritesAndTheirFailures) {
    TestConnection c;
    EXPECT_EQ(Config(c, "MaxLineLength=100000").first, 0);
    EXPECT_EQ(Config(c, "MaxLineLength").second, "65536");
    EXPECT_EQ(Config(c, "absolutetimeout=yes").first, 0);
    EXPECT_TRUE(c.AbsoluteTimeout());
    EXPECT_EQ(Config(c, "AbsoluteTimeout").second, "True");
    EXPECT_EQ(Config(c, "InBufferSize=64000").first, 0);
    EXPECT_EQ(c.InBufferSize(), 64000);
    EXPECT_EQ(Config(c, "CharsetMode=300").first, 0);
    EXPECT_EQ(Config(c, "CharsetMode").second, "44");  // kept as a signed byte
    EXPECT_EQ(Config(c, "FirewallData=opaque").first, 0);
    EXPECT_EQ(c.FirewallData(), "opaque");
    EXPECT_EQ(Config(c, "FirewallData").second, "");
    for (const char* text : {"WinsockLoaded=1", "SocketHandle=3", "WinsockPath=x", "NoSuchThing",
                             " MaxLineLength=5", "MaxLineLength =5"}) {
        c.SetLastErrorText("");
        EXPECT_EQ(Config(c, text), (std::pair<int, std::string>{-1, ""})) << text;
        EXPECT_EQ(c.LastErrorText(), "Unknown config setting.") << text;
    }
    EXPECT_EQ(c.MaxLineLength(), 65536);
}

// --- the loader -----------------------------------------------------------------------------

TEST(WinsockLoader, OneLibraryForAllObjectsAndFallbacksAfterTheLast) {
    ASSERT_EQ(engine::WinsockLoader::LoadCount(), 0);
    {
        TestConnection a;
        EXPECT_TRUE(a.HoldsWinsock());
        EXPECT_EQ(engine::WinsockLoader::LoadCount(), 1);
        {
            TestConnection b;
            EXPECT_EQ(engine::WinsockLoader::LoadCount(), 2);
        }
        EXPECT_EQ(engine::WinsockLoader::LoadCount(), 1);
        EXPECT_TRUE(engine::WinsockLoader::Loaded());
        EXPECT_NE(engine::WinsockLoader::SystemStatus(), "Down");
    }
    EXPECT_EQ(engine::WinsockLoader::LoadCount(), 0);
    EXPECT_FALSE(engine::WinsockLoader::Loaded());
    EXPECT_EQ(engine::WinsockLoader::SystemStatus(), "Down");
    EXPECT_EQ(engine::WinsockLoader::Path(), "WSOCK32.DLL");
    const auto& ws = engine::Winsock();
    EXPECT_EQ(ws.WSAGetLastError_(), 10093);
    EXPECT_EQ(ws.WSAStartup_(0x0101, nullptr), 10091);
    EXPECT_EQ(ws.socket_(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
    EXPECT_EQ(ws.inet_addr_("127.0.0.1"), static_cast<u_long>(INADDR_NONE));
    EXPECT_EQ(ws.gethostbyname_("localhost"), nullptr);
    EXPECT_EQ(ws.htons_(80), 0);
    EXPECT_FALSE(ws.WSAIsBlocking_());
}

TEST(WinsockLoader, MissingLibraryLeavesAnObjectThatFailsSafely) {
    ASSERT_EQ(engine::WinsockLoader::LoadCount(), 0);
    engine::WinsockLoader::SetPathForTesting("NOSUCHWS.DLL");
    {
        TestConnection c;
        engine::WinsockLoader::SetPathForTesting(engine::kWinsockDefaultPath);
        ASSERT_TRUE(c.started);
        EXPECT_FALSE(c.HoldsWinsock());
        EXPECT_EQ(Config(c, "WinsockInfo").second, "Could not load Winsock DLL.");
        EXPECT_EQ(Config(c, "WinsockLoaded").second, "False");
        EXPECT_EQ(Config(c, "WinsockStatus").second, "Down");
        // A lookup without Winsock is "no address", so connecting says so.
        EXPECT_EQ(c.SetRemoteHost("127.0.0.1"), 0);
        EXPECT_EQ(c.RemoteAddress(), 0u);
        c.SetRemotePort(80);
        EXPECT_EQ(c.ConnectAndWait(), engine::kErrAddressInvalid);
    }
    engine::WinsockLoader::SetPathForTesting(engine::kWinsockDefaultPath);
}

}  // namespace
}  // namespace nettest
