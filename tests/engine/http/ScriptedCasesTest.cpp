// The client against the scripted loopback peer. Each case in tests/fixtures/http/*.cases
// gives the client's settings and requests, the exact bytes each request must put on the wire,
// the bytes served back (in pieces, with pauses), and the results, texts, bodies and events
// the client must produce. The format is described in tests/fixtures/FORMAT.md.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "RecordingClient.h"
#include "ScriptedCases.h"

namespace {

using httptest::RecordingClient;
using scripted::Unescape;

// A request of the client and what must come of it.
struct Step {
    std::string kind;  // set, config, address, upload, answer, get, put
    std::string name;
    std::string value;
    std::optional<int> result;
    std::optional<std::string> text;
    std::optional<std::string> data;
    std::vector<std::string> events;
    bool eventsGiven = false;
    std::vector<std::pair<std::string, std::string>> state;
};

using Case = scripted::ReadCase<std::vector<Step>>;

// The client's lines of one case.
std::vector<Step> ClientSteps(const scripted::Case& c) {
    std::vector<Step> steps;
    for (const scripted::CaseLine& line : c.client) {
        const std::string& word = line.word;
        const std::string& rest = line.rest;
        auto lastRequest = [&]() -> Step& {
            if (steps.empty() || (steps.back().kind != "get" && steps.back().kind != "put")) {
                c.Bad(line, "'" + word + "' before a request");
            }
            return steps.back();
        };
        if (word == "set") {
            const auto gap = rest.find(' ');
            Step step;
            step.kind = "set";
            step.name = rest.substr(0, gap);
            step.value = gap == std::string::npos ? "" : Unescape(rest.substr(gap + 1));
            steps.push_back(step);
        } else if (word == "config" || word == "address" || word == "answer" || word == "upload" ||
                   word == "idle" || word == "get" || word == "put") {
            Step step;
            step.kind = word;
            step.value = Unescape(rest);
            steps.push_back(step);
        } else if (word == "result") {
            lastRequest().result = std::stoi(rest);
        } else if (word == "text") {
            lastRequest().text = Unescape(rest);
        } else if (word == "data") {
            Step& step = lastRequest();
            step.data = step.data.value_or("") + Unescape(rest);
        } else if (word == "event") {
            Step& step = lastRequest();
            step.eventsGiven = true;
            step.events.push_back(Unescape(rest));
        } else if (word == "noevents") {
            lastRequest().eventsGiven = true;
        } else if (word == "state") {
            const auto gap = rest.find(' ');
            lastRequest().state.emplace_back(
                rest.substr(0, gap),
                gap == std::string::npos ? "" : Unescape(rest.substr(gap + 1)));
        } else {
            c.Bad(line, "unknown word " + word);
        }
    }
    return steps;
}

const std::vector<Case>& AllCases() {
    static const std::vector<Case> cases = scripted::LoadCases("http", &ClientSteps);
    return cases;
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += "  " + l + "\n";
    return out;
}

std::string StateOf(RecordingClient& client, const std::string& name) {
    if (name == "user") return client.User();
    if (name == "password") return client.Password();
    if (name == "authorization") return client.AuthorizationValue();
    if (name == "address") return client.Address();
    if (name == "host") return client.Host();
    if (name == "path") return client.Path();
    if (name == "port") return std::to_string(client.Port());
    if (name == "connected") return client.SocketOpen() ? "1" : "0";
    ADD_FAILURE() << "unknown state " << name;
    return {};
}

void ApplySetting(RecordingClient& client, const std::string& name, const std::string& value) {
    if (name == "Timeout") {
        client.SetTimeout(std::stoi(value));
    } else if (name == "AbsoluteTimeout") {
        client.SetAbsoluteTimeout(value == "1");
    } else if (name == "FollowRedirects") {
        client.SetFollowRedirects(std::stoi(value));
    } else if (name == "AuthScheme") {
        client.SetAuthScheme(std::stoi(value));
    } else if (name == "User") {
        client.SetUser(value);
    } else if (name == "Password") {
        client.SetPassword(value);
    } else if (name == "Accept") {
        client.SetAccept(value);
    } else {
        ADD_FAILURE() << "unknown setting " << name;
    }
}

class ScriptedCase : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ScriptedCase, Runs) {
    const Case& c = AllCases()[GetParam()];
    SCOPED_TRACE(c.lines.Where());
    scripted::ScriptedServer server;
    const std::string port = std::to_string(server.Port());
    auto subst = [&](const std::string& text) {
        return scripted::ReplaceAll(text, "@PORT@", port);
    };
    server.Start(scripted::WithPort(c.lines.connections, server.Port()));

    RecordingClient client;
    ASSERT_TRUE(client.Start(true));
    // As the feed engine configures it.
    client.SetMaxTransferredData(0);
    client.SetHTTPVersion("1.0");
    client.SetTimeout(5);

    int request = 0;
    for (const Step& step : c.steps) {
        const std::string value = subst(step.value);
        if (step.kind == "set") {
            ApplySetting(client, step.name, value);
        } else if (step.kind == "config") {
            engine::ConfigRequest config = engine::ParseConfigRequest(value);
            EXPECT_EQ(client.Config(config), 0) << value;
        } else if (step.kind == "address") {
            client.SetAddress(value);
        } else if (step.kind == "upload") {
            client.UploadBody() += value;
        } else if (step.kind == "answer") {
            client.answer = value == "1";
        } else if (step.kind == "idle") {
            // Time passes without messages being pumped, as between two calls of a script:
            // whatever the peer does meanwhile is only seen by the next request.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(value)));
        } else {
            ++request;
            SCOPED_TRACE("request " + std::to_string(request));
            client.events.clear();
            const int result = client.SendRequest(step.kind == "put" ? engine::HttpMethod::kPut
                                                                     : engine::HttpMethod::kGet);
            if (step.result) {
                EXPECT_EQ(result, *step.result) << client.LastErrorText();
            }
            if (step.text) {
                EXPECT_EQ(client.LastErrorText(), subst(*step.text));
            }
            if (step.data) {
                EXPECT_EQ(client.TransferredData(), subst(*step.data));
            }
            if (step.eventsGiven) {
                std::vector<std::string> expected;
                for (const auto& e : step.events) expected.push_back(subst(e));
                EXPECT_EQ(Lines(client.events), Lines(expected));
            }
            for (const auto& [name, expected] : step.state) {
                EXPECT_EQ(StateOf(client, name), subst(expected)) << name;
            }
        }
    }
    client.Disconnect();
    for (const auto& problem : server.Finish()) ADD_FAILURE() << "server: " << problem;
}

std::string CaseName(const ::testing::TestParamInfo<std::size_t>& info) {
    return scripted::TestName(AllCases()[info.param].lines);
}

INSTANTIATE_TEST_SUITE_P(Http, ScriptedCase,
                         ::testing::ValuesIn(scripted::Indexes(AllCases().size())), CaseName);

}  // namespace
