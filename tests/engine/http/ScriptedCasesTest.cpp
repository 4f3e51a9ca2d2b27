// The client against the scripted loopback peer. Each case in tests/fixtures/http/*.cases
// gives the client's settings and requests, the exact bytes each request must put on the wire,
// the bytes served back (in pieces, with pauses), and the results, texts, bodies and events
// the client must produce. The format is described at the top of basics.cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "RecordingClient.h"
#include "ScriptedServer.h"

namespace {

using httptest::ConnectionScript;
using httptest::Ending;
using httptest::Exchange;
using httptest::Piece;
using httptest::RecordingClient;

std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        switch (c) {
            case 'r':
                out += '\r';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 's':
                out += ' ';
                break;
            case '0':
                out += '\0';
                break;
            case 'x':
                out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                i += 2;
                break;
            default:
                out += c;
                break;
        }
    }
    return out;
}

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

struct Case {
    std::string file;
    int line = 0;
    std::string name;
    std::vector<Step> steps;
    std::vector<ConnectionScript> connections;
};

std::vector<Case> LoadCases() {
    std::vector<Case> cases;
    const std::filesystem::path dir = std::filesystem::path(QUORV_FIXTURES_DIR) / "http";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() == ".cases") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
        std::ifstream in(path);
        std::string line;
        int number = 0;
        Case* current = nullptr;
        auto fail = [&](const std::string& why) {
            throw std::runtime_error(path.filename().string() + ":" + std::to_string(number) +
                                     ": " + why);
        };
        while (std::getline(in, line)) {
            ++number;
            if (line.empty() || line[0] == '#') continue;
            const auto space = line.find(' ');
            const std::string word = line.substr(0, space);
            const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
            if (word == "case") {
                Case added;
                added.file = path.stem().string();
                added.line = number;
                added.name = rest;
                cases.push_back(added);
                current = &cases.back();
                continue;
            }
            if (!current) fail("outside a case");
            Case& c = *current;
            auto lastRequest = [&]() -> Step& {
                if (c.steps.empty() ||
                    (c.steps.back().kind != "get" && c.steps.back().kind != "put")) {
                    fail("'" + word + "' before a request");
                }
                return c.steps.back();
            };
            auto connection = [&]() -> ConnectionScript& {
                if (c.connections.empty()) c.connections.emplace_back();
                return c.connections.back();
            };
            if (word == "set") {
                const auto gap = rest.find(' ');
                Step step;
                step.kind = "set";
                step.name = rest.substr(0, gap);
                step.value = gap == std::string::npos ? "" : Unescape(rest.substr(gap + 1));
                c.steps.push_back(step);
            } else if (word == "config" || word == "address" || word == "answer" ||
                       word == "upload" || word == "idle" || word == "get" || word == "put") {
                Step step;
                step.kind = word;
                step.value = Unescape(rest);
                c.steps.push_back(step);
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
            } else if (word == "connection") {
                ConnectionScript script;
                std::istringstream words(rest);
                std::string ending;
                words >> ending;
                if (ending == "reset") {
                    script.ending = Ending::kReset;
                } else if (ending == "silence") {
                    script.ending = Ending::kSilence;
                    words >> script.silenceMs;
                } else if (!ending.empty() && ending != "close") {
                    fail("unknown ending " + ending);
                }
                c.connections.push_back(script);
            } else if (word == "copies") {
                std::istringstream words(rest);
                std::size_t count = 0, last = 0;
                words >> count >> last;
                if (last == 0 || last > c.connections.size()) fail("copies of what?");
                const std::vector<ConnectionScript> block(c.connections.end() - long(last),
                                                          c.connections.end());
                for (std::size_t i = 0; i < count; ++i) {
                    c.connections.insert(c.connections.end(), block.begin(), block.end());
                }
            } else if (word == "expect") {
                ConnectionScript& script = connection();
                if (script.exchanges.empty() || !script.exchanges.back().pieces.empty()) {
                    script.exchanges.emplace_back();
                }
                script.exchanges.back().expect += Unescape(rest);
            } else if (word == "send" || word == "repeat" || word == "pause") {
                ConnectionScript& script = connection();
                if (script.exchanges.empty()) script.exchanges.emplace_back();
                auto& pieces = script.exchanges.back().pieces;
                if (word == "pause") {
                    pieces.push_back({"", std::stoi(rest)});
                    continue;
                }
                if (pieces.empty()) pieces.emplace_back();
                if (word == "send") {
                    pieces.back().bytes += Unescape(rest);
                } else {
                    const auto gap = rest.find(' ');
                    const int count = std::stoi(rest.substr(0, gap));
                    const std::string bytes = Unescape(rest.substr(gap + 1));
                    for (int i = 0; i < count; ++i) pieces.back().bytes += bytes;
                }
            } else {
                fail("unknown word " + word);
            }
        }
    }
    return cases;
}

const std::vector<Case>& AllCases() {
    static const std::vector<Case> cases = LoadCases();
    return cases;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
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
    SCOPED_TRACE(c.file + ".cases:" + std::to_string(c.line) + ": " + c.name);
    httptest::ScriptedServer server;
    const std::string port = std::to_string(server.Port());
    auto subst = [&](const std::string& text) { return Replace(text, "@PORT@", port); };

    std::vector<ConnectionScript> connections = c.connections;
    for (auto& connection : connections) {
        for (auto& exchange : connection.exchanges) {
            exchange.expect = subst(exchange.expect);
            for (auto& piece : exchange.pieces) piece.bytes = subst(piece.bytes);
        }
    }
    server.Start(std::move(connections));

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
    const Case& c = AllCases()[info.param];
    std::string name = c.file + "_";
    bool upper = true;
    for (char ch : c.name) {
        if (std::isalnum(static_cast<unsigned char>(ch))) {
            name += upper ? char(std::toupper(static_cast<unsigned char>(ch))) : ch;
            upper = false;
        } else {
            upper = true;
        }
    }
    return name;
}

std::vector<std::size_t> CaseIndexes() {
    std::vector<std::size_t> indexes(AllCases().size());
    for (std::size_t i = 0; i < indexes.size(); ++i) indexes[i] = i;
    return indexes;
}

INSTANTIATE_TEST_SUITE_P(Http, ScriptedCase, ::testing::ValuesIn(CaseIndexes()), CaseName);

}  // namespace
