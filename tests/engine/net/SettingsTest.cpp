// Settings by name, their value forms, the Winsock error texts and the Winsock loader.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "TestConnection.h"
#include "engine/base/ResultCodes.h"
#include "engine/net/Config.h"
#include "engine/net/WinsockLoader.h"
#include "platform/posix/kernel_builtin.h"

namespace nettest {
namespace {

using engine::ConfigRequest;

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
    for (const char* t : {"true", "TRUE", "Yes", "1"})
        EXPECT_TRUE(engine::ConfigTruthValue(t)) << t;
    for (const char* t : {"", "0", "no", "on", "2", "true "}) {
        EXPECT_FALSE(engine::ConfigTruthValue(t)) << t;
    }
    const std::pair<const char*, int> numbers[] = {{"", 0},
                                                   {"42", 42},
                                                   {"12abc", 12},
                                                   {"-7", -7},
                                                   {"-", 0},
                                                   {"x9", 0},
                                                   {"99999999999999999999", 2147483647},
                                                   {"-99999999999999999999", -2147483647 - 1}};
    for (const auto& [text, value] : numbers)
        EXPECT_EQ(engine::ConfigIntegerValue(text), value) << text;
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
        {"MaxLineLength", "2048"}, {"sockethandle", "-1"},       {"InBufferSize", "2048"},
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

// A stand-in library with only the start-up calls: what it answers is set per case.
struct FakeWinsock {
    static inline int startupResult = 0;
    static inline WORD version = 0x0101;
    static inline int startups = 0;
    static inline int cleanups = 0;

    static int WINAPI Startup(WORD, WSADATA* data) {
        ++startups;
        data->wVersion = version;
        data->wHighVersion = version;
        std::strcpy(data->szDescription, "Fake Sockets");
        std::strcpy(data->szSystemStatus, "Fine");
        data->iMaxSockets = 7;
        data->iMaxUdpDg = 512;
        return startupResult;
    }
    static int WINAPI Cleanup() {
        ++cleanups;
        return 0;
    }
    static FARPROC ByOrdinal(WORD ordinal) {
        if (ordinal == 115)
            return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&Startup));
        if (ordinal == 116)
            return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&Cleanup));
        return nullptr;
    }
};

struct StartupCase {
    const char* name;
    int result;
    WORD version;
    const char* description;  // null: the load succeeds
    int cleanups;             // after the object is gone
};

// Listed by name rather than as raw bytes.
void PrintTo(const StartupCase& c, std::ostream* os) {
    *os << c.name;
}

class WinsockStartup : public ::testing::TestWithParam<StartupCase> {};

TEST_P(WinsockStartup, AcceptsOnlyVersion11AndBalancesItsCleanUp) {
    const StartupCase& k = GetParam();
    ASSERT_EQ(engine::WinsockLoader::LoadCount(), 0);
    QwinRegisterBuiltinModule("FAKEWS.DLL", &FakeWinsock::ByOrdinal, nullptr);
    FakeWinsock::startupResult = k.result;
    FakeWinsock::version = k.version;
    FakeWinsock::startups = 0;
    FakeWinsock::cleanups = 0;
    engine::WinsockLoader::SetPathForTesting("FAKEWS.DLL");
    {
        TestConnection c;
        engine::WinsockLoader::SetPathForTesting(engine::kWinsockDefaultPath);
        EXPECT_EQ(FakeWinsock::startups, 1);
        if (k.description) {
            EXPECT_FALSE(c.HoldsWinsock());
            EXPECT_FALSE(engine::WinsockLoader::Loaded());
            EXPECT_EQ(engine::WinsockLoader::Description(), k.description);
            EXPECT_EQ(engine::WinsockLoader::SystemStatus(), "Down");
        } else {
            EXPECT_TRUE(c.HoldsWinsock());
            EXPECT_EQ(Config(c, "WinsockInfo").second, "Fake Sockets");
            EXPECT_EQ(Config(c, "WinsockStatus").second, "Fine");
            EXPECT_EQ(Config(c, "WinsockMaxSockets").second, "7");
            EXPECT_EQ(Config(c, "WinsockMaxDatagramSize").second, "512");
            // Ordinals the library does not export keep their fallbacks.
            EXPECT_EQ(engine::Winsock().socket_(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
            EXPECT_EQ(engine::Winsock().WSAGetLastError_(), 10093);
        }
    }
    engine::WinsockLoader::SetPathForTesting(engine::kWinsockDefaultPath);
    EXPECT_EQ(FakeWinsock::cleanups, k.cleanups);
    EXPECT_EQ(engine::WinsockLoader::LoadCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WinsockStartup,
    ::testing::Values(StartupCase{"Loads", 0, 0x0101, nullptr, 1},
                      StartupCase{"VersionNotSupported", 10092, 0x0101, "Version not supported.",
                                  0},
                      StartupCase{"InvalidArgument", 10022, 0x0101, "Version not supported.", 0},
                      StartupCase{"NotReady", 10091, 0x0101, "Network subsystem not ready.", 0},
                      StartupCase{"OtherVersion", 0, 0x0202, "Incompatible Winsock version.", 1}),
    [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
}  // namespace nettest
