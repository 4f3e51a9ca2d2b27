// The win32 feed engine as the plug-in carries it: extracted from this program's own resource
// when it starts, loaded, and driven through the feed component over real Winsock under Wine.
//
//   quorv-engine-check.exe
//
// Prints one line per check and "engine: N passed, M failed"; exits 0 only when all passed.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "ScriptedServer.h"
#include "component/engine_module.h"
#include "component/kvlrss.h"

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

}  // namespace

int main() {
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
        // What the library's finalisation does when the host unloads the plug-in.
        component::UnloadEngineModule();
        Check(GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES,
              "engine file deleted once unloaded", path);
    }
    std::printf("engine: %d passed, %d failed\n", passed, failed);
    std::fflush(stdout);
    return failed == 0 && passed > 0 ? 0 : 1;
}
