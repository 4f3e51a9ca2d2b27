// The client's own state: settings by name, the address rules, a second request while one runs,
// and the non-blocking mode.
#include <gtest/gtest.h>

#include <chrono>

#include "RecordingClient.h"
#include "ScriptedServer.h"
#include "engine/http/Md5.h"

namespace {

using httptest::RecordingClient;

struct ConfigCase {
    const char* request;
    int result;
    const char* readBack;  // what reading the name gives afterwards (nullptr: not read)
};

std::string NameOf(const std::string& request) {
    return request.substr(0, request.find('='));
}

TEST(HttpClientConfig, SettingsByName) {
    const ConfigCase cases[] = {
        // The HTTP layer's own defaults (the feed engine changes version and limit).
        {"HTTPVersion", 0, "1.1"},
        {"useragent", 0, "Kavelnet HTTP/S Control"},
        {"MaxTransferredData", 0, "4096"},
        {"keepalive", 0, "False"},
        {"ProxyServer", 0, ""},
        {"ProxyPort", 0, "80"},
        {"InBufferSize", 0, "64000"},
        {"SocketHandle", 0, "-1"},
        // Writes and the value forms.
        {"KeepAlive=yes", 0, "True"},
        {"KeepAlive=no", 0, "False"},
        {"KEEPALIVE=1", 0, "True"},
        {"MaxTransferredData=12abc", 0, "12"},
        {"MaxTransferredData=", 0, "0"},
        {"HTTPVersion=1.1=x", 0, "1.1=x"},
        {"UserAgent=", 0, ""},
        {"ProxyPort=-8080", 0, "-8080"},
        {"ProxyPort=99999999999999999999", 0, "2147483647"},
        {"ProxyServer=127.0.0.1", 0, "127.0.0.1"},
        {"ProxyUser=bob", 0, "bob"},
        {"ProxyPassword=pw", 0, "pw"},
        {"ProxyAuthorization", 0, "Basic Ym9iOnB3"},
        {"ProxyAuthorization=Bearer token", 0, "Bearer token"},
        {"MaxLineLength=100000", 0, "65536"},
        // The socket layer's and the base's settings, reached through the chain.
        {"OutBufferSize", 0, "2048"},
        {"absolutetimeout", 0, "False"},
        {"AbsoluteTimeout=TRUE", 0, "True"},
        {"FirewallData=kept, not shown", 0, ""},
        {"CodePage=1252", 0, "1252"},
        {"CharsetMode=300", 0, "44"},
        // Names nobody knows, read-only names written, names with a space.
        {"NoSuchSetting", -1, nullptr},
        {"WinsockLoaded=1", -1, nullptr},
        {"SocketHandle=5", -1, nullptr},
        {"KeepAlive =true", -1, nullptr},
        {"IgnoreBadElementPrefixes=1", -1, nullptr},
    };
    RecordingClient client;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        engine::ConfigRequest request = engine::ParseConfigRequest(c.request);
        EXPECT_EQ(client.Config(request), c.result);
        if (c.result == -1) {
            EXPECT_EQ(client.LastErrorText(), "Unknown config setting.");
            EXPECT_EQ(request.value, "");
        } else if (c.readBack) {
            engine::ConfigRequest read = engine::ParseConfigRequest(NameOf(c.request));
            ASSERT_EQ(client.Config(read), 0);
            EXPECT_EQ(read.value, c.readBack);
        }
    }
    EXPECT_EQ(client.GetFirewall().FirewallUser(), "bob");
    EXPECT_EQ(client.GetFirewall().FirewallPassword(), "pw");
}

TEST(HttpClientAddress, CurrentAddressRules) {
    RecordingClient client;
    ASSERT_EQ(client.SetAddress("http://feeds.test:8080/a/b?x"), 0);
    EXPECT_EQ(client.Host(), "feeds.test");
    EXPECT_EQ(client.Port(), 8080);
    EXPECT_EQ(client.Path(), "/a/b?x");

    // A path alone stays on the same server.
    ASSERT_EQ(client.SetAddress("/other"), 0);
    EXPECT_EQ(client.Host(), "feeds.test");
    EXPECT_EQ(client.Port(), 8080);
    EXPECT_EQ(client.Address(), "/other");

    // A redirect to the same text stops, and nothing is stored.
    EXPECT_EQ(client.SetAddress("/other", true), engine::kHttpFailed);
    EXPECT_EQ(client.LastErrorText(), engine::kHttpIdenticalRedirectText);
    EXPECT_EQ(client.SetAddress("/Other", true), 0);

    // The empty address clears everything.
    ASSERT_EQ(client.SetAddress(""), 0);
    EXPECT_EQ(client.Host(), "");
    EXPECT_EQ(client.Port(), 80);
    EXPECT_EQ(client.Scheme(), "http");
    EXPECT_EQ(client.Path(), "");
}

TEST(HttpClientAddress, CredentialsFollowTheServer) {
    RecordingClient client;
    ASSERT_EQ(client.SetUser("bob"), 0);
    ASSERT_EQ(client.SetPassword("pw"), 0);
    EXPECT_EQ(client.AuthorizationValue(), "Basic Ym9iOnB3");

    // An address without credentials keeps them, one with credentials replaces them.
    ASSERT_EQ(client.SetAddress("http://a.test/"), 0);
    EXPECT_EQ(client.User(), "bob");
    ASSERT_EQ(client.SetAddress("http://carol:x@a.test/"), 0);
    EXPECT_EQ(client.User(), "carol");
    EXPECT_EQ(client.AuthorizationValue(), "Basic Y2Fyb2w6eA==");

    client.SetFollowRedirects(engine::frAlways);
    ASSERT_EQ(client.SetAddress("/same-server", true), 0);
    EXPECT_EQ(client.User(), "carol");
    ASSERT_EQ(client.SetAddress("http://a.test:81/other-port", true), 0);
    EXPECT_EQ(client.User(), "");
    EXPECT_EQ(client.AuthorizationValue(), "");

    ASSERT_EQ(client.SetAddress("http://dave:y@a.test/"), 0);
    client.SetFollowRedirects(engine::frSameScheme);
    ASSERT_EQ(client.SetAddress("/same-server-too", true), 0);
    EXPECT_EQ(client.User(), "");  // same scheme only always takes the address's own

    // The scheme is only stored; the value follows at the next address.
    client.SetAuthScheme(engine::authDigest);
    ASSERT_EQ(client.SetUser("erin"), 0);
    EXPECT_EQ(client.AuthorizationValue(), "");  // Digest waits for a challenge
}

TEST(HttpClientAddress, NoHostOnANewInstanceFailsWith152) {
    RecordingClient client;
    ASSERT_TRUE(client.Start(true));
    ASSERT_EQ(client.SetAddress("feeds.test/news.xml"), 0);
    EXPECT_EQ(client.Path(), "/feeds.test/news.xml");
    EXPECT_EQ(client.SendRequest(engine::HttpMethod::kGet), engine::kHttpNoServer);
    EXPECT_EQ(client.LastErrorText(), engine::kHttpNoServerText);
    EXPECT_EQ(client.MethodInProgress(), engine::HttpMethod::kNone);
}

class ReentrantClient : public RecordingClient {
  public:
    int nestedResult = 0;
    std::string nestedText;

  protected:
    void RaiseStatus(const std::string& v, std::int32_t code, const std::string& r) override {
        RecordingClient::RaiseStatus(v, code, r);
        nestedResult = SendRequest(engine::HttpMethod::kGet);
        nestedText = LastErrorText();
    }
};

// Reads a GET and answers it with `bytes`.
scripted::Script Serve(const std::string& bytes) {
    return {scripted::ExpectRequest("GET {*}"), scripted::Send(bytes)};
}

TEST(HttpClientRequest, ASecondRequestFromAHandlerIsRefused) {
    scripted::ScriptedServer server({Serve("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok")});
    ReentrantClient client;
    ASSERT_TRUE(client.Start(true));
    client.SetTimeout(5);
    client.SetMaxTransferredData(0);
    ASSERT_EQ(client.SetAddress("http://127.0.0.1:" + std::to_string(server.Port()) + "/"), 0);
    EXPECT_EQ(client.SendRequest(engine::HttpMethod::kGet), 0);
    EXPECT_EQ(client.nestedResult, engine::kHttpBusy);
    EXPECT_EQ(client.nestedText, engine::kHttpBusyText);
    EXPECT_EQ(client.TransferredData(), "ok");
    for (const auto& problem : server.Finish()) ADD_FAILURE() << problem;
}

TEST(HttpClientRequest, NonBlockingModeReturnsAtOnceAndFetchesThroughTheMessages) {
    scripted::ScriptedServer server({Serve("HTTP/1.0 200 OK\r\n\r\nlater")});
    RecordingClient client;
    ASSERT_TRUE(client.Start(true));
    client.SetTimeout(-1);
    client.SetMaxTransferredData(0);
    ASSERT_EQ(client.SetAddress("http://127.0.0.1:" + std::to_string(server.Port()) + "/"), 0);
    ASSERT_EQ(client.SendRequest(engine::HttpMethod::kGet), 0);
    EXPECT_EQ(client.TransferredData(), "");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!client.ResponseDone() && std::chrono::steady_clock::now() < deadline) client.Wait(10);
    EXPECT_TRUE(client.ResponseDone());
    EXPECT_EQ(client.TransferredData(), "later");
    EXPECT_EQ(client.TimeoutMilliseconds(), -1000);  // the mode is kept
    EXPECT_FALSE(client.SocketOpen());
    for (const auto& problem : server.Finish()) ADD_FAILURE() << problem;
}

class InterruptingClient : public RecordingClient {
  public:
    bool interrupt = true;

  protected:
    void RaiseStatus(const std::string& v, std::int32_t code, const std::string& r) override {
        RecordingClient::RaiseStatus(v, code, r);
        if (interrupt) RequestInterruption();
    }
};

TEST(HttpClientRequest, AnInterruptionEndsOnlyTheRequestInProgress) {
    scripted::Script stalls = Serve("HTTP/1.0 200 OK\r\n");
    stalls.push_back(scripted::Hold(3000));
    scripted::ScriptedServer server({stalls, Serve("HTTP/1.0 200 OK\r\n\r\nsecond")});
    InterruptingClient client;
    ASSERT_TRUE(client.Start(true));
    client.SetTimeout(5);
    client.SetMaxTransferredData(0);
    ASSERT_EQ(client.SetAddress("http://127.0.0.1:" + std::to_string(server.Port()) + "/"), 0);
    EXPECT_EQ(client.SendRequest(engine::HttpMethod::kGet), engine::kWaitStopped);
    EXPECT_EQ(client.LastErrorText(), "Interrupted.");

    // The interrupted request's connection is gone: the next one does not read its leftovers.
    EXPECT_FALSE(client.SocketOpen());
    client.interrupt = false;
    EXPECT_EQ(client.SendRequest(engine::HttpMethod::kGet), 0) << client.LastErrorText();
    EXPECT_EQ(client.TransferredData(), "second");
    for (const auto& problem : server.Finish()) ADD_FAILURE() << problem;
}

TEST(HttpClientConfig, LineLengthCannotChangeOnAnOpenConnection) {
    scripted::Script kept = Serve("HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nx");
    kept.push_back(scripted::Hold(3000));
    scripted::ScriptedServer server({kept});
    RecordingClient client;
    ASSERT_TRUE(client.Start(true));
    client.SetTimeout(5);
    client.SetKeepAlive(true);
    ASSERT_EQ(client.SetAddress("http://127.0.0.1:" + std::to_string(server.Port()) + "/"), 0);
    ASSERT_EQ(client.SendRequest(engine::HttpMethod::kGet), 0) << client.LastErrorText();
    ASSERT_TRUE(client.SocketOpen());
    engine::ConfigRequest request = engine::ParseConfigRequest("MaxLineLength=100");
    EXPECT_EQ(client.Config(request), 112);
    engine::ConfigRequest handle = engine::ParseConfigRequest("SocketHandle");
    ASSERT_EQ(client.Config(handle), 0);
    EXPECT_NE(handle.value, "-1");
    client.Disconnect();
    for (const auto& problem : server.Finish()) ADD_FAILURE() << problem;
}

// The value of one quoted parameter of an Authorization header value.
std::string Parameter(const std::string& value, const std::string& name) {
    const auto at = value.find(name + "=\"");
    if (at == std::string::npos) return "<absent>";
    const auto start = at + name.size() + 2;
    return value.substr(start, value.find('"', start) - start);
}

TEST(HttpClientDigest, ARetriedPutAnswersAuthIntWithItsVerbPathAndBody) {
    const scripted::Script challenge = {
        scripted::ExpectRequest("PUT /doc.xml {*}\r\n\r\nbody"),
        scripted::Send("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\", "
                       "qop=\"auth,auth-int\", nonce=\"n0\", algorithm=MD5-sess\r\n\r\n")};
    const scripted::Script answer = {
        scripted::ExpectRequest("PUT /doc.xml {*}Authorization: Digest {*}\r\n\r\nbody"),
        scripted::Send("HTTP/1.0 201 Created\r\n\r\n")};
    scripted::ScriptedServer server({challenge, answer});
    RecordingClient client;
    ASSERT_TRUE(client.Start(true));
    client.SetTimeout(5);
    client.SetAuthScheme(engine::authDigest);
    ASSERT_EQ(client.SetUser("u"), 0);
    ASSERT_EQ(client.SetPassword("p"), 0);
    ASSERT_EQ(client.SetAddress("http://127.0.0.1:" + std::to_string(server.Port()) + "/doc.xml"),
              0);
    client.UploadBody() = "body";
    ASSERT_EQ(client.SendRequest(engine::HttpMethod::kPut), 0) << client.LastErrorText();

    const std::string value = client.AuthorizationValue();
    EXPECT_EQ(Parameter(value, "qop"), "auth-int") << value;
    EXPECT_EQ(Parameter(value, "nc"), "00000001");
    EXPECT_EQ(Parameter(value, "uri"), "/doc.xml");
    EXPECT_EQ(Parameter(value, "algorithm"), "MD5-sess");
    const std::string cnonce = Parameter(value, "cnonce");
    ASSERT_EQ(cnonce.size(), 8u) << value;
    using engine::http::Md5Hex;
    const std::string a1 = Md5Hex("u:r:p") + ":n0:" + cnonce;
    const std::string a2 = "PUT:/doc.xml:" + Md5Hex("body");
    EXPECT_EQ(Parameter(value, "response"),
              Md5Hex(Md5Hex(a1) + ":n0:00000001:" + cnonce + ":auth-int:" + Md5Hex(a2)));
    for (const auto& problem : server.Finish()) ADD_FAILURE() << problem;
}

TEST(HttpClientRequest, AKeptConnectionClosesWhenTheAddressLeavesItsServer) {
    scripted::ScriptedServer server(
        {{scripted::ExpectRequest("GET /a {*}"),
          scripted::Send("HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\na"),
          scripted::ExpectRequest("GET /b {*}"),
          scripted::Send("HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nb"), scripted::Hold(3000)}});
    RecordingClient client;
    ASSERT_TRUE(client.Start(true));
    client.SetTimeout(5);
    client.SetKeepAlive(true);
    const std::string port = std::to_string(server.Port());
    ASSERT_EQ(client.SetAddress("http://127.0.0.1:" + port + "/a"), 0);
    ASSERT_EQ(client.SendRequest(engine::HttpMethod::kGet), 0) << client.LastErrorText();
    ASSERT_TRUE(client.SocketOpen());
    // Another path, and the scheme in other letters, stay on the same server.
    ASSERT_EQ(client.SetAddress("HTTP://127.0.0.1:" + port + "/b"), 0);
    EXPECT_TRUE(client.SocketOpen());
    ASSERT_EQ(client.SendRequest(engine::HttpMethod::kGet), 0) << client.LastErrorText();
    EXPECT_EQ(client.TransferredData(), "b");
    ASSERT_TRUE(client.SocketOpen());
    ASSERT_EQ(client.SetAddress("http://127.0.0.1:1/c"), 0);
    EXPECT_FALSE(client.SocketOpen());
    for (const auto& problem : server.Finish()) ADD_FAILURE() << problem;
}

}  // namespace
