// Viewer scripts run through the built quorv-host against the built Quorv.nbp, as the authoring
// tool drives the plug-in; feeds come from loopback servers.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ScriptedServer.h"

namespace {

namespace fs = std::filesystem;
using scripted::HttpReply;
using scripted::Replies;
using scripted::ScriptedServer;

const fs::path kHost = fs::path(QUORV_BIN_DIR) / "quorv-host";
const fs::path kFixtures = fs::path(QUORV_FIXTURES_DIR) / "viewer";

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

class ViewerScripts : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::path(::testing::TempDir()) /
               (std::string("viewer_scripts_") + info->name() + "_" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs fixture script `name` with @URL@ and @CLOSED@ replaced; expects a clean run and
    // returns the output. The script stays in the fixture folder's place so that its relative
    // paths hold.
    std::string Run(const std::string& name, const std::string& url = "",
                    const std::string& closed = "") {
        std::string script = ReadFile(kFixtures / (name + ".script"));
        ReplaceAll(script, "@URL@", url);
        ReplaceAll(script, "@CLOSED@", closed);
        const fs::path scriptPath = kFixtures / (name + ".script");
        fs::path run = scriptPath;
        if (script != ReadFile(scriptPath)) {
            run = dir_ / (name + ".script");
            std::ofstream(run, std::ios::binary) << script;
        }
        const std::string command = "'" + kHost.string() + "' --output '" +
                                    (dir_ / "out").string() + "' '" + run.string() +
                                    "' </dev/null 2>'" + (dir_ / "err").string() + "'";
        const int raw = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0)
            << name << ": " << ReadFile(dir_ / "err");
        EXPECT_EQ(ReadFile(dir_ / "err"), "") << name;
        return ReadFile(dir_ / "out");
    }
    std::string Expected(const std::string& name) {
        return ReadFile(kFixtures / (name + ".expected"));
    }

    fs::path dir_;
};

// Every action and code, names in other cases, widths and numbers that are no integers.
TEST_F(ViewerScripts, ActionsOnALiveViewer) {
    EXPECT_EQ(Run("actions"), Expected("actions"));
}

// Junk and zero window handles, no object access, an empty rectangle, replacing, teardown and
// a viewer created after it.
TEST_F(ViewerScripts, CreatingReplacingAndTearingDown) {
    EXPECT_EQ(Run("create"), Expected("create"));
}

// Titles shorter than, exactly and longer than the column, without dates, holding tabs, line
// breaks and high bytes; item numbers in every form; a second feed; a port that refuses and a
// server that closes without answering.
TEST_F(ViewerScripts, WhatAFeedPublishes) {
    ScriptedServer server(Replies({HttpReply(ReadFile(kFixtures / "mixed-feed.xml")),
                                   HttpReply(ReadFile(kFixtures / "small-feed.xml")), ""}),
                          scripted::kRefuseMore);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port());
    // The discard port, on which nothing listens here; a port of our own closed again could be
    // taken by another program's server before the host gets to it.
    const std::string closed = "http://127.0.0.1:9";
    EXPECT_EQ(Run("feed", url, closed), Expected("feed"));
    const std::vector<std::string> requests = server.Received();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].rfind("GET /mixed.xml HTTP/1.0\r\n", 0), 0u) << requests[0];
    EXPECT_EQ(requests[1].rfind("GET /small.xml HTTP/1.0\r\n", 0), 0u) << requests[1];
}

// Delete, create and teardown arriving from inside the viewer's own fetch.
TEST_F(ViewerScripts, CallsFromInsideTheFetch) {
    EXPECT_EQ(Run("reentry"), Expected("reentry"));
}

}  // namespace
