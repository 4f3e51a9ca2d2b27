// Firewall negotiations against the scripted peer, one case each in
// tests/fixtures/net/*.cases: the exact bytes the layer sends, the answers in pieces, the
// result and events of the connect, and the data delivered through the negotiated connection.
// The format is described in tests/fixtures/FORMAT.md.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FirewallEvents.h"
#include "ScriptedCases.h"
#include "TestConnection.h"
#include "engine/base/ResultCodes.h"

namespace nettest {
namespace {

using scripted::Unescape;
using Strings = std::vector<std::string>;

constexpr int kRemotePort = 8080;

// A client line of a firewall case.
struct Step {
    std::string kind;  // firewall, user, password, remote, connect, write, line
    std::string value;
    std::optional<int> result;
    std::optional<Strings> events;
};

using Case = scripted::ReadCase<std::vector<Step>>;

int FirewallType(const std::string& name) {
    if (name == "tunnel") return engine::Firewall::fwTunnel;
    if (name == "socks4") return engine::Firewall::fwSOCKS4;
    if (name == "socks5") return engine::Firewall::fwSOCKS5;
    return std::stoi(name);
}

std::vector<Step> ClientSteps(const scripted::Case& c) {
    std::vector<Step> steps;
    for (const scripted::CaseLine& line : c.client) {
        const std::string& word = line.word;
        auto connect = [&]() -> Step& {
            if (steps.empty() || steps.back().kind != "connect") {
                c.Bad(line, "'" + word + "' before a connect");
            }
            return steps.back();
        };
        if (word == "firewall" || word == "user" || word == "password" || word == "remote" ||
            word == "connect" || word == "write" || word == "line") {
            steps.push_back({word, Unescape(line.rest), {}, {}});
        } else if (word == "result") {
            connect().result = std::stoi(line.rest);
        } else if (word == "granted") {
            connect().result = 0;
            connect().events = kGrantedEvents;
        } else if (word == "fails") {
            connect().result = engine::kFirewallFailed;
            connect().events = FailedEvents(Unescape(line.rest));
        } else if (word == "event") {
            Step& step = connect();
            if (!step.events) step.events.emplace();
            step.events->push_back(Unescape(line.rest));
        } else {
            c.Bad(line, "unknown word " + word);
        }
    }
    return steps;
}

const std::vector<Case>& AllCases() {
    static const std::vector<Case> cases = scripted::LoadCases("net", &ClientSteps);
    return cases;
}

class FirewallCase : public ::testing::TestWithParam<std::size_t> {};

TEST_P(FirewallCase, Runs) {
    const Case& k = AllCases()[GetParam()];
    SCOPED_TRACE(k.lines.Where());
    scripted::ScriptedServer server(k.lines.connections);
    TestConnection c;
    engine::Firewall& firewall = c.GetFirewall();
    ASSERT_EQ(c.SetRemoteHost("127.0.0.1"), 0);
    ASSERT_EQ(c.SetRemotePort(kRemotePort), 0);
    c.SetEndOfLineMarker("\n");

    std::size_t linesSeen = 0;
    for (const Step& step : k.steps) {
        if (step.kind == "firewall") {
            // The type first: it sets the port to its default.
            firewall.SetFirewallType(FirewallType(step.value));
            ASSERT_EQ(firewall.SetFirewallHost("127.0.0.1"), 0);
            firewall.SetFirewallPort(server.Port());
        } else if (step.kind == "user") {
            firewall.SetFirewallUser(step.value);
        } else if (step.kind == "password") {
            firewall.SetFirewallPassword(step.value);
        } else if (step.kind == "remote") {
            ASSERT_EQ(c.SetRemoteHost(step.value), 0);
        } else if (step.kind == "connect") {
            c.events.clear();
            c.StartDeadline();
            const int result = c.ConnectAndWait();
            if (step.result) {
                EXPECT_EQ(result, *step.result) << c.LastErrorText();
            }
            if (step.events) {
                EXPECT_EQ(c.events, *step.events) << c.Events();
            }
            if (result != 0) {
                EXPECT_FALSE(c.SocketOpen());
            }
        } else if (step.kind == "write") {
            EXPECT_EQ(c.SendAll(step.value), 0);
        } else {
            const std::size_t index = linesSeen++;
            ASSERT_TRUE(c.PumpUntil([&] { return c.pieces.size() > index; })) << c.Events();
            EXPECT_EQ(c.pieces[index], (std::pair<std::string, bool>{step.value, true}));
        }
    }
    // Nothing was delivered beyond the lines the case names.
    EXPECT_EQ(c.pieces.size(), linesSeen);
    c.Disconnect(0);
    for (const auto& problem : server.Finish()) ADD_FAILURE() << "server: " << problem;
}

std::string CaseName(const ::testing::TestParamInfo<std::size_t>& info) {
    return scripted::TestName(AllCases()[info.param].lines);
}

INSTANTIATE_TEST_SUITE_P(Firewall, FirewallCase,
                         ::testing::ValuesIn(scripted::Indexes(AllCases().size())), CaseName);

}  // namespace
}  // namespace nettest
