// Scripts run through the built quorv-host against the built Quorv.nbp, as the authoring tool
// would drive the plug-in.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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
    Outcome Run(const std::string& args, const std::string* script = nullptr) {
        std::string command =
            "'" + kHost.string() + "' --output '" + (dir_ / "out").string() + "' " + args;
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
    for (Case c : {Case{"smoke", ""}, Case{"empty-registry", ""}, Case{"bare", "--bare "},
                   Case{"rectangles", ""}, Case{"probe", probe}}) {
        Outcome o =
            Run(c.args + ("'" + (kFixtures / (std::string(c.name) + ".script")).string() + "'"));
        EXPECT_EQ(o.status, 0) << c.name << ": " << o.err;
        EXPECT_EQ(o.out, ReadFile(kFixtures / (std::string(c.name) + ".expected"))) << c.name;
        EXPECT_EQ(o.err, "") << c.name;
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
    };
    for (const Case& c : cases) {
        Outcome o = RunScript(c.script);
        EXPECT_EQ(o.status, 1) << c.script;
        EXPECT_EQ(o.err, "quorv-host: " + (dir_ / "script").string() + " " + c.error + "\n")
            << c.script;
        EXPECT_EQ(o.out, c.out) << c.script;
    }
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
