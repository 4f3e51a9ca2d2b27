// The win32 feed engine as the plug-in carries it: extracted from this program's own resource
// when it starts, loaded, and driven through the feed component over real Winsock under Wine.
//
//   quorv-engine-check.exe [--tls GOOD_PORT EXPIRED_PORT OTHER_NAME_PORT CN_ONLY_PORT CA_FILE]
//
// With --tls it also fetches over https through the system's TLS (SChannel) from the four
// loopback TLS servers the smoke test started, trusting their CA through TLSCAFile only.
//
// Prints one line per check and "engine: N passed, M failed"; exits 0 only when all passed.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "ScriptedServer.h"
#include "component/engine_module.h"
#include "component/kvlrss.h"
#include "engine/base/ResultCodes.h"

namespace {

int passed = 0;
int failed = 0;

void Check(bool ok, const std::string& what, const std::string& detail = std::string()) {
    if (ok) {
        ++passed;
        std::printf("engine: ok: %s\n", what.c_str());
    } else {
        ++failed;
        std::printf("engine: FAIL: %s%s%s\n", what.c_str(), detail.empty() ? "" : ": ",
                    detail.c_str());
    }
    std::fflush(stdout);
}

const char kFeed[] =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
    "<rss version=\"2.0\">\n"
    "  <channel>\n"
    "    <title>Wine Loopback Channel</title>\n"
    "    <link>http://127.0.0.1/</link>\n"
    "    <description>Served to the engine under Wine</description>\n"
    "    <item>\n"
    "      <title>First &amp; foremost</title>\n"
    "      <link>http://127.0.0.1/1</link>\n"
    "      <pubDate>Tue, 22 Dec 2026 10:00:00 GMT</pubDate>\n"
    "    </item>\n"
    "    <item>\n"
    "      <title>Second</title>\n"
    "      <pubDate>Wed, 23 Dec 2026 11:30:00 GMT</pubDate>\n"
    "    </item>\n"
    "    <item>\n"
    "      <title>Third</title>\n"
    "    </item>\n"
    "  </channel>\n"
    "</rss>\n";

std::string Url(unsigned short port, const char* path) {
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

std::string FileName(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The loader ran before main, from the component's static initialiser, as in the plug-in.
std::string CheckExtractedModule() {
    const std::string path = component::EngineModulePath();
    Check(component::EngineModuleLoaded(), "engine module loaded from the embedded resource");
    const std::string name = FileName(path);
    Check(name.compare(0, 3, component::kEngineFilePrefix) == 0,
          "engine file named with the \"~kv\" prefix", path);

    char temp[MAX_PATH] = {};
    const DWORD length = GetTempPathA(MAX_PATH, temp);
    Check(length > 0 && length < MAX_PATH && path.compare(0, length, temp, length) == 0 &&
              path.find_first_of("\\/", length) == std::string::npos,
          "engine file in the temporary folder", path + " (temp " + temp + ")");

    const DWORD attributes = GetFileAttributesA(path.c_str());
    Check(attributes != INVALID_FILE_ATTRIBUTES, "engine file exists while loaded", path);
    Check(!path.empty() && GetModuleHandleA(path.c_str()) != nullptr,
          "the loaded engine module is that file", path);
    // Wine keeps the attributes of the file GetTempFileNameA made when CreateFileA overwrites
    // it, where Windows takes the new ones; so "hidden" is shown here, not judged.
    if (attributes != INVALID_FILE_ATTRIBUTES)
        std::printf("engine: note: engine file attributes 0x%lx (%s)\n",
                    static_cast<unsigned long>(attributes),
                    (attributes & FILE_ATTRIBUTE_HIDDEN) ? "hidden" : "not hidden");
    return path;
}

void CheckFetch(unsigned short port) {
    try {
        component::TkvlRSS rss(nullptr);
        rss.SetTimeout(5);
        int status = 0;
        rss.OnStatus = [&status](ui::TObject*, const std::string&, int32_t code,
                                 const std::string&) { status = code; };
        rss.FetchFeed(Url(port, "/feed.xml"));
        Check(status == 200, "status event reports 200", std::to_string(status));
        Check(rss.ChannelTitle() == "Wine Loopback Channel", "channel title", rss.ChannelTitle());
        Check(rss.ChannelDescription() == "Served to the engine under Wine", "channel description",
              rss.ChannelDescription());
        Check(rss.ItemCount() == 3, "item count", std::to_string(rss.ItemCount()));
        if (rss.ItemCount() >= 2) {
            Check(rss.ItemTitle(1) == "First & foremost", "first item's title", rss.ItemTitle(1));
            Check(rss.ItemPubDate(1) == "Tue, 22 Dec 2026 10:00:00 GMT", "first item's date",
                  rss.ItemPubDate(1));
            Check(rss.ItemTitle(2) == "Second", "second item's title", rss.ItemTitle(2));
        }
        Check(rss.FeedDocument() == kFeed, "document text is the body as served",
              std::to_string(rss.FeedDocument().size()) + " bytes");
        Check(rss.Idle(), "engine idle after the fetch");
        // The engine's sockets are Winsock 1.1 from the system's wsock32, not ours.
        Check(GetModuleHandleA("wsock32.dll") != nullptr, "the engine loaded wsock32");
    } catch (const std::exception& e) {
        Check(false, "fetch from the loopback server", e.what());
    }
}

void CheckRefused(unsigned short port) {
    if (port == 0) {
        Check(false, "a closed loopback port", "none could be had");
        return;
    }
    try {
        component::TkvlRSS rss(nullptr);
        rss.SetTimeout(5);
        try {
            rss.FetchFeed(Url(port, "/feed.xml"));
            Check(false, "refused connection fails the fetch", "the fetch succeeded");
        } catch (const component::EkvlRSS& e) {
            Check(e.ErrorCode == 10061, "refused connection gives code 10061",
                  std::to_string(e.ErrorCode));
            Check(std::string(e.what()) == "10061: [10061] Connection refused",
                  "refused connection gives the network text", e.what());
        }
        Check(rss.Idle(), "engine idle after the refused connection");
        Check(rss.ItemCount() == 0, "no items after the refused connection",
              std::to_string(rss.ItemCount()));
    } catch (const std::exception& e) {
        Check(false, "refused connection", e.what());
    }
}

// A setting through the engine's Config, which the component does not offer.
std::string Config(component::TkvlRSS& rss, const std::string& request, int32_t* code) {
    intptr_t args[2] = {reinterpret_cast<intptr_t>(request.c_str()), 0};
    int32_t lengths[2] = {0, 0};
    *code = component::EngineEntries().Do(
        rss.Handle(), static_cast<int32_t>(kvlrss::Method::Config), 1, args, lengths);
    const char* value = reinterpret_cast<const char*>(args[1]);
    return value ? value : "";
}

std::string Https(const std::string& port, const char* host = "localhost") {
    return std::string("https://") + host + ":" + port + "/feed.xml";
}

// The code a fetch fails with, 0 when it succeeds.
int32_t FetchCode(component::TkvlRSS& rss, const std::string& address, std::string* text) {
    try {
        rss.FetchFeed(address);
        return 0;
    } catch (const component::EkvlRSS& e) {
        if (text) *text = e.what();
        return e.ErrorCode;
    }
}

void CheckTls(const std::string& good, const std::string& expired, const std::string& other,
              const std::string& cnOnly, const std::string& caFile) {
    try {
        component::TkvlRSS rss(nullptr);
        rss.SetTimeout(10);
        int32_t code = -2;
        Config(rss, "TLSCAFile=" + caFile, &code);
        Check(code == 0, "TLSCAFile accepted", std::to_string(code));
        Config(rss, "KeepAlive=true", &code);
        Config(rss, "HTTPVersion=1.1", &code);
        std::string text;
        const int32_t fetched = FetchCode(rss, Https(good), &text);
        Check(fetched == 0, "https fetch through SChannel with the test CA", text);
        Check(rss.ChannelTitle() == "Wine TLS Channel", "channel title over TLS",
              rss.ChannelTitle());
        Check(rss.ItemCount() == 2, "item count over TLS", std::to_string(rss.ItemCount()));
        const std::string info = Config(rss, "TLSInfo", &code);
        Check(info.compare(0, 6, "TLSv1.") == 0, "TLSInfo names the protocol", info);
        std::printf("engine: note: TLSInfo \"%s\"\n", info.c_str());
        // The certificate also names the address.
        text.clear();
        Check(FetchCode(rss, Https(good, "127.0.0.1"), &text) == 0, "https by IP address", text);

        const struct {
            const std::string& port;
            int32_t code;
            const char* what;
        } failures[] = {
            {expired, engine::kTlsExpired, "an expired certificate fails with 157"},
            {other, engine::kTlsNameMismatch, "a certificate for another name fails with 156"},
            {cnOnly, engine::kTlsNameMismatch,
             "a certificate naming the host only in its common name fails with 156"},
        };
        for (const auto& f : failures) {
            text.clear();
            const int32_t got = FetchCode(rss, Https(f.port), &text);
            Check(got == f.code, f.what, std::to_string(got) + " " + text);
        }
    } catch (const std::exception& e) {
        Check(false, "https fetch", e.what());
    }
    try {
        // The test CA was trusted for that engine only; the system's store does not know it.
        component::TkvlRSS rss(nullptr);
        rss.SetTimeout(10);
        std::string text;
        const int32_t got = FetchCode(rss, Https(good), &text);
        Check(got == engine::kTlsUntrusted, "without TLSCAFile the test CA is not trusted (155)",
              std::to_string(got) + " " + text);
        Check(rss.ItemCount() == 0, "nothing fetched from an untrusted server");
    } catch (const std::exception& e) {
        Check(false, "untrusted https fetch", e.what());
    }
}

std::string Repeated(const std::string& bytes, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += bytes;
    return all;
}

// A proxy that grants the tunnel and never ends its reply: the fetch must end all the same, by
// the reply's bound without a deadline, or by its Timeout when the lines come slowly.
void CheckEndlessTunnel(const char* what, const scripted::Step& lines, int32_t timeoutSeconds,
                        int32_t code, const std::string& message) {
    scripted::ScriptedServer proxy(
        {{scripted::ExpectRequest("CONNECT {*}"), scripted::Send("HTTP/1.0 200 OK\r\n"), lines}},
        scripted::kRefuseMore);
    if (proxy.Port() == 0) {
        Check(false, what, "no proxy could be started");
        return;
    }
    try {
        component::TkvlRSS rss(nullptr);
        rss.SetTimeout(timeoutSeconds);
        rss.SetFirewallType(component::fwTunnel);
        rss.SetFirewallHost("127.0.0.1");
        rss.SetFirewallPort(proxy.Port());
        const DWORD started = GetTickCount();
        try {
            rss.FetchFeed(Url(8080, "/feed.xml"));
            Check(false, what, "the fetch succeeded");
        } catch (const component::EkvlRSS& e) {
            const DWORD took = GetTickCount() - started;
            Check(e.ErrorCode == code && std::string(e.what()) == message, what,
                  e.what() + (" after " + std::to_string(took) + " ms"));
            // Well before the proxy's script would have ended it.
            Check(took < 8000, std::string(what) + " ends in time", std::to_string(took) + " ms");
        }
        Check(rss.Idle(), std::string(what) + ": engine idle afterwards");
    } catch (const std::exception& e) {
        Check(false, what, e.what());
    }
}

// A kept-alive connection that the server closes while it is idle: the next fetch goes on a
// new connection instead of failing or passing off nothing for the feed.
void CheckIdleClose() {
    const scripted::Script kept = {
        scripted::ExpectRequest("GET {*}"),
        scripted::Send(scripted::HttpReply(kFeed, "200 OK", "Connection: keep-alive\r\n")),
        scripted::Pause(100), scripted::Close()};
    scripted::ScriptedServer server({kept, kept}, scripted::kRefuseMore);
    if (server.Port() == 0) {
        Check(false, "kept connection closed while idle", "no server could be started");
        return;
    }
    try {
        component::TkvlRSS rss(nullptr);
        rss.SetTimeout(5);
        std::string setting = "KeepAlive=yes";
        intptr_t args[2] = {reinterpret_cast<intptr_t>(setting.c_str()), 0};
        int32_t lengths[2] = {};
        Check(component::EngineEntries().Do(rss.Handle(), kvlrss::Number(kvlrss::Method::Config), 1,
                                            args, lengths) == 0,
              "KeepAlive set through Config");
        for (int round = 1; round <= 2; ++round) {
            const std::string what = "kept-alive fetch " + std::to_string(round);
            try {
                rss.FetchFeed(Url(static_cast<unsigned short>(server.Port()), "/feed.xml"));
                Check(rss.ItemCount() == 3, what, std::to_string(rss.ItemCount()) + " items");
            } catch (const component::EkvlRSS& e) {
                Check(false, what, e.what());
            }
            // The server closes meanwhile; nothing pumps messages, as between two actions.
            Sleep(400);
        }
        Check(server.Connections() == 2, "the second fetch went on a new connection",
              std::to_string(server.Connections()) + " connections");
        const auto problems = server.Finish();
        Check(problems.empty(), "kept-alive server saw what it expected",
              problems.empty() ? "" : problems.front());
    } catch (const std::exception& e) {
        Check(false, "kept connection closed while idle", e.what());
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string path = CheckExtractedModule();
    if (component::EngineModuleLoaded()) {
        {
            // Every request gets the feed, as a plain web server would answer.
            scripted::ScriptedServer server(
                {{scripted::ExpectRequest("GET {*}"),
                  scripted::Send(scripted::HttpReply(
                      kFeed, "200 OK",
                      "Content-Type: application/rss+xml\r\nConnection: close\r\n"))}},
                {.after = scripted::After::kRepeatLast});
            Check(server.Port() != 0, "loopback server started");
            if (server.Port() != 0) {
                CheckFetch(static_cast<unsigned short>(server.Port()));
                Check(server.Connections() == 1, "server answered one request",
                      std::to_string(server.Connections()));
                const std::string request = server.Received(0);
                const std::string line = request.substr(0, request.find("\r\n"));
                Check(line == "GET /feed.xml HTTP/1.0", "request line names the path, HTTP/1.0",
                      line);
                const auto problems = server.Finish();
                Check(problems.empty(), "server saw what it expected",
                      problems.empty() ? "" : problems.front());
            }
        }
        CheckRefused(static_cast<unsigned short>(scripted::UnusedPort()));
        if (argc == 7 && std::strcmp(argv[1], "--tls") == 0) {
            CheckTls(argv[2], argv[3], argv[4], argv[5], argv[6]);
        }
        // Three times the reply's bound, as fast as the engine takes it; then slowly, a byte
        // every 50 ms for longer than the check waits.
        CheckEndlessTunnel("endless tunnel reply fails at its bound",
                           scripted::Send("X-Again: and again and again\r\n", 100000), 0, 118,
                           "118: [118] (no description available)");
        CheckEndlessTunnel("slow endless tunnel reply ends at the Timeout",
                           scripted::SendBytewise(Repeated("X-Again: slowly\r\n", 12), 50), 1, 301,
                           "301: Timeout.");
        CheckIdleClose();
        // What the library's finalisation does when the host unloads the plug-in.
        component::UnloadEngineModule();
        Check(GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES,
              "engine file deleted once unloaded", path);
    }
    std::printf("engine: %d passed, %d failed\n", passed, failed);
    std::fflush(stdout);
    return failed == 0 && passed > 0 ? 0 : 1;
}
