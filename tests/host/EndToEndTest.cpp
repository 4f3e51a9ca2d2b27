// Scripts run through the built quorv-host against the built Quorv.nbp, as the authoring tool
// would drive the plug-in.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

namespace {

namespace fs = std::filesystem;

const fs::path kHost = fs::path(QUORV_BIN_DIR) / "quorv-host";
const fs::path kFixtures = fs::path(QUORV_FIXTURES_DIR) / "host";

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

class HostRun : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::path(::testing::TempDir()) /
               (std::string("host_tests_") + info->name() + "_" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the host with `args`; the script, when given, goes into a file named last.
    // `env`: variable assignments the host runs with.
    Outcome Run(const std::string& args, const std::string* script = nullptr,
                const std::string& env = "") {
        std::string command =
            env + " '" + kHost.string() + "' --output '" + (dir_ / "out").string() + "' " + args;
        if (script != nullptr) {
            std::ofstream(dir_ / "script", std::ios::binary) << *script;
            command += " '" + (dir_ / "script").string() + "'";
        }
        command += " </dev/null 2>'" + (dir_ / "err").string() + "'";
        int raw = std::system(command.c_str());
        Outcome o;
        o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        o.out = ReadFile(dir_ / "out");
        o.err = ReadFile(dir_ / "err");
        return o;
    }
    Outcome RunScript(const std::string& script) { return Run("", &script); }

    fs::path dir_;
};

TEST_F(HostRun, FixtureScriptsGiveTheirExpectedOutput) {
    struct Case {
        const char* name;
        std::string args;
    };
    const std::string probe =
        "--plugin '" + (kHost.parent_path() / "quorv-probe.nbp").string() + "' ";
    // The controls, viewer and re-entry expectations are what the system's own controls give
    // under Wine; the Windows smoke test holds both targets to the same bytes.
    for (Case c : {Case{"smoke", ""}, Case{"empty-registry", ""}, Case{"bare", "--bare "},
                   Case{"rectangles", ""}, Case{"probe", probe}, Case{"controls", probe},
                   Case{"viewer", ""}, Case{"reentry", ""}, Case{"atom", ""}}) {
        Outcome o =
            Run(c.args + ("'" + (kFixtures / (std::string(c.name) + ".script")).string() + "'"));
        EXPECT_EQ(o.status, 0) << c.name << ": " << o.err;
        EXPECT_EQ(o.out, ReadFile(kFixtures / (std::string(c.name) + ".expected"))) << c.name;
        EXPECT_EQ(o.err, "") << c.name;
    }
}

// A UTF-8 feed reaches the list and the variables in the ANSI code page the host runs in.
TEST_F(HostRun, FeedTextsArriveInTheHostsCodePage) {
    const std::string script = "'" + (kFixtures / "codepage.script").string() + "'";
    for (const auto& [env, expected] :
         {std::pair<std::string, const char*>{"QWIN_ACP=1252", "codepage"},
          {"QWIN_ACP=932", "codepage-932"}}) {
        Outcome o = Run(script, nullptr, env);
        EXPECT_EQ(o.status, 0) << env << ": " << o.err;
        EXPECT_EQ(o.out, ReadFile(kFixtures / (std::string(expected) + ".expected"))) << env;
    }
}

TEST_F(HostRun, CatalogueListingNeedsNoScript) {
    Outcome o = Run("--catalogue");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, ReadFile(kFixtures / "catalogue.expected"));
}

TEST_F(HostRun, ScriptErrorsNameTheLineAndStopTheRun) {
    struct Case {
        std::string script;
        std::string error;  // the whole of standard error after "quorv-host: <script> "
        std::string out;    // what ran before the failing line
    };
    const Case cases[] = {
        // Found while reading: nothing runs.
        {"!echo \"one\"\nQuorvGetFeed \"R\" \"x\n", "line 2: missing closing quote", ""},
        {"!echo \"one\"\n!rect R\n", "line 2: !rect takes 3 to 5 arguments, got 1", ""},
        // Found while running: the lines before have run.
        {"!echo \"one\"\n\nQuorvFrobnicate \"R\"\n", "line 3: unknown action QuorvFrobnicate",
         "one\n"},
        {"!echo \"one\"\nQuorvGetFeed \"R\"\n", "line 2: QuorvGetFeed takes 2 parameters, got 1",
         "one\n"},
        {"!echo \"one\"\n!resize Nowhere 10 10\n", "line 2: no rectangle named Nowhere", "one\n"},
        {"!exec five\n", "line 1: not a number: five", ""},
        {"!edit 5 nil\n", "line 1: a slot is a quoted text or null, not nil", ""},
        {"!trace maybe\n", "line 1: !trace takes on or off", ""},
        {"!message 99999999999\n", "line 1: not a number: 99999999999", ""},
        {"!message 4294967296\n", "line 1: not a number: 4294967296", ""},
        {"!rect R 10 +5\n", "line 1: not a number: +5", ""},
        // The window commands need the window they drive.
        {"!rect R 10 10\n!click R 1\n", "line 2: no visible list view in R", ""},
        {"!rect R 10 10\n!press R \"Go\"\n", "line 2: no visible button \"Go\" in R", ""},
        {"!rect R 10 10\n!type R \"x\"\n", "line 2: no visible single-line edit in R", ""},
        {"!serve missing.xml\n", "line 1: cannot read missing.xml", ""},
        // A later line that fails inside a message pump stops the run after the line that
        // pumped.
        {"!later !resize Nowhere 1 1\n!pump\n!echo \"after\"\n",
         "line 1: no rectangle named Nowhere", "later from line 1:\n"},
    };
    for (const Case& c : cases) {
        Outcome o = RunScript(c.script);
        EXPECT_EQ(o.status, 1) << c.script;
        EXPECT_EQ(o.err, "quorv-host: " + (dir_ / "script").string() + " " + c.error + "\n")
            << c.script;
        EXPECT_EQ(o.out, c.out) << c.script;
    }
}

TEST_F(HostRun, ShowFetchesTheSampleFeedFromItsOwnServer) {
    Outcome o = Run("--show");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    for (const char* expected :
         {"QuorvGetFeed: true\n[QuorvError]=Quorverr-000\n",
          "    SysListView32 \"\" 0,29 517x299 visible\n",
          "        1: \"Attaching a viewer to a rectangle\" \"Tue, 22 Dec 2026 09:00:00 GMT\"\n",
          "      Edit \"http://@SERVER@/sample-feed.xml\"",
          "[Feed.QuorvChannelTitle]=Quorv Sample Feed\n",
          "[Feed.QuorvItemTitle]=Attaching a viewer to a rectangle\n"})
        EXPECT_NE(o.out.find(expected), std::string::npos) << expected << "\nin:\n" << o.out;

    // An address nothing answers: the fetch fails the way a viewer shows it, emptied.
    Outcome refused = Run("--show http://127.0.0.1:1/feed.xml");
    EXPECT_EQ(refused.status, 0) << refused.err;
    EXPECT_NE(refused.out.find("[Feed.QuorvChannelTitle]=\n"), std::string::npos) << refused.out;
    EXPECT_NE(refused.out.find("      rows 0\n"), std::string::npos) << refused.out;
}

TEST_F(HostRun, TheLoopbackServerSendsADocumentLargerThanTheSocketBuffers) {
    // Megabytes, so that sending waits for room more than once while the engine reads.
    std::string feed = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Big</title>";
    constexpr int kItems = 20000;
    for (int i = 1; i <= kItems; ++i)
        feed += "<item><title>Item " + std::to_string(i) + "</title><description>" +
                std::string(100, 'x') + "</description></item>\n";
    feed += "</channel></rss>\n";
    std::ofstream(dir_ / "big.xml", std::ios::binary) << feed;
    Outcome o = RunScript(
        "!serve big.xml\n!rect R 517 328\nQuorvCreate \"R\" \"\"\n"
        "QuorvGetFeed \"R\" \"http://@SERVER@/big.xml\"\n!print [R.QuorvChannelTitle]\n"
        "!show R\n!requests\n");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("[R.QuorvChannelTitle]=Big\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("      rows 20000\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("        20000: \"Item 20000\""), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("1 request\n  GET /big.xml HTTP/1.0\n"), std::string::npos) << o.out;
}

TEST_F(HostRun, AModuleThatCannotBeLoadedIsAUsageError) {
    Outcome o = Run("--plugin '" + (dir_ / "missing.nbp").string() + "' --catalogue");
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("cannot load"), std::string::npos) << o.err;

    Outcome bad = Run("--frobnicate");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("usage: quorv-host"), std::string::npos) << bad.err;
}

TEST_F(HostRun, ScriptFromStandardInput) {
    std::ofstream(dir_ / "in", std::ios::binary) << "!set [A] \"b c\"\n!print [A]\n!print [B]\n";
    std::string command = "'" + kHost.string() + "' - <'" + (dir_ / "in").string() + "' >'" +
                          (dir_ / "out").string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadFile(dir_ / "out"), "[A]=b c\n[B] is not set\n");
}

}  // namespace
