// Extraction and loading of the engine module from a module's resource, and its removal.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "component/engine_module.h"
#include "component/kvlrss.h"
#include "platform/win32.h"
#include "support/temp_folder.h"

namespace {

using component::EkvlRSS;

HMODULE TestProgram() {
    static const char anchor = 0;
    return QwinModuleFromAddress(&anchor);
}

std::vector<std::string> EngineFiles(const std::string& dir) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("~kv", 0) == 0) files.push_back(entry.path().string());
    }
    return files;
}

// Each test gets its own temporary folder, so that the files it sees are its own; afterwards
// the test program's engine is loaded again for the other tests.
class EngineLoading : public ::testing::Test {
  protected:
    void SetUp() override {
        component::UnloadEngineModule();
        folder_ = std::make_unique<testing_support::TemporaryFolder>("quorv-component");
        dir_ = folder_->Path();
    }
    void TearDown() override {
        component::UnloadEngineModule();
        folder_.reset();
        component::LoadEngineModule(TestProgram());
    }

    std::unique_ptr<testing_support::TemporaryFolder> folder_;
    std::string dir_;
};

TEST_F(EngineLoading, TheFileExistsWhileLoadedAndIsGoneAfterUnload) {
    ASSERT_TRUE(component::LoadEngineModule(TestProgram()));
    EXPECT_TRUE(component::EngineModuleLoaded());
    const std::string path = component::EngineModulePath();
    EXPECT_EQ(path.rfind(dir_ + "/~kv", 0), 0u) << path;
    EXPECT_EQ(EngineFiles(dir_), std::vector<std::string>{path});
    // Only its owner may read or replace the module it will run.
    EXPECT_EQ(std::filesystem::status(path).permissions() &
                  (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
    EXPECT_NE(component::EngineEntries().Create, nullptr);
    EXPECT_NE(component::EngineEntries().Do, nullptr);

    component::UnloadEngineModule();
    EXPECT_FALSE(component::EngineModuleLoaded());
    EXPECT_EQ(component::EngineModulePath(), "");
    EXPECT_EQ(component::EngineEntries().Create, nullptr);
    EXPECT_TRUE(EngineFiles(dir_).empty());
}

TEST_F(EngineLoading, WithoutAnEngineNoComponentCanBeCreated) {
    ASSERT_FALSE(component::EngineModuleLoaded());
    ui::TComponent owner(nullptr);
    try {
        component::TkvlRSS rss(&owner);
        FAIL() << "created without an engine";
    } catch (const EkvlRSS& e) {
        EXPECT_EQ(e.ErrorCode, -1);
        EXPECT_STREQ(e.what(), "-1: Kavelnet RSS: Error creating component");
    }
    // The failed component did not stay in its owner's list.
    EXPECT_EQ(owner.ComponentCount(), 0);
}

TEST_F(EngineLoading, AModuleWithoutTheResourceLeavesTheEngineUnavailable) {
    HMODULE plain = LoadLibraryA((std::string(QUORV_BIN_DIR) + "/libkvlrss.so").c_str());
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(component::LoadEngineModule(plain));
    EXPECT_FALSE(component::EngineModuleLoaded());
    EXPECT_TRUE(EngineFiles(dir_).empty());
    FreeLibrary(plain);
}

TEST_F(EngineLoading, ACorruptResourceLeavesTheEngineUnavailableAndNoFileBehind) {
    HMODULE corrupt =
        LoadLibraryA((std::string(QUORV_BIN_DIR) + "/libcomponent_test_corrupt.so").c_str());
    ASSERT_NE(corrupt, nullptr);
    ASSERT_NE(FindResourceA(corrupt, "kavelnet6_rss_dta", RT_RCDATA), nullptr);
    EXPECT_FALSE(component::LoadEngineModule(corrupt));
    EXPECT_FALSE(component::EngineModuleLoaded());
    EXPECT_TRUE(EngineFiles(dir_).empty());
    EXPECT_THROW(component::TkvlRSS(nullptr), EkvlRSS);
    FreeLibrary(corrupt);
}

TEST_F(EngineLoading, WithEntryPointsMissingReadsAreEmptyAndWritesAndMethodsDoNothing) {
    HMODULE carrier =
        LoadLibraryA((std::string(QUORV_BIN_DIR) + "/libcomponent_test_partial.so").c_str());
    ASSERT_NE(carrier, nullptr);
    ASSERT_TRUE(component::LoadEngineModule(carrier));
    const component::EngineEntryPoints& entries = component::EngineEntries();
    ASSERT_NE(entries.Create, nullptr);
    ASSERT_NE(entries.Destroy, nullptr);
    EXPECT_EQ(entries.Get, nullptr);
    EXPECT_EQ(entries.Set, nullptr);
    EXPECT_EQ(entries.Do, nullptr);
    EXPECT_EQ(entries.CheckIndex, nullptr);
    EXPECT_EQ(entries.GetLastError, nullptr);
    {
        component::TkvlRSS rss(nullptr);
        EXPECT_NE(rss.Handle(), 0);
        rss.SetChannelTitle("ignored");
        rss.SetTimeout(5);
        EXPECT_EQ(rss.ChannelTitle(), "");
        EXPECT_EQ(rss.Timeout(), 0);
        EXPECT_FALSE(rss.Idle());
        EXPECT_EQ(rss.ItemCount(), 0);
        // No index check to fail and no read to make: an empty text, not an exception.
        EXPECT_EQ(rss.ItemTitle(7), "");
        EXPECT_NO_THROW(rss.FetchFeed("http://127.0.0.1:1/feed.xml"));
    }
    component::UnloadEngineModule();
    FreeLibrary(carrier);
}

TEST_F(EngineLoading, ThePlugInExtractsItsEngineWhenLoadedAndDeletesItWhenFreed) {
    const std::string plugin = std::string(QUORV_BIN_DIR) + "/Quorv.nbp";
    if (!std::filesystem::exists(plugin)) GTEST_SKIP() << "no plug-in built";
    HMODULE module = LoadLibraryA(plugin.c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(EngineFiles(dir_).size(), 1u);
    FreeLibrary(module);
    EXPECT_TRUE(EngineFiles(dir_).empty());
}

// The host's teardown lets the engine go as soon as no component needs it any more, and the
// next component brings it back from the same resource.
TEST_F(EngineLoading, ReleasedWhenIdleTheEngineGoesAndTheNextComponentLoadsItAgain) {
    ASSERT_TRUE(component::LoadEngineModule(TestProgram()));
    component::ReleaseEngineModuleWhenIdle();
    EXPECT_FALSE(component::EngineModuleLoaded());
    EXPECT_TRUE(EngineFiles(dir_).empty());

    ui::TComponent owner(nullptr);
    auto* rss = new component::TkvlRSS(&owner);
    EXPECT_TRUE(component::EngineModuleLoaded());
    EXPECT_EQ(EngineFiles(dir_).size(), 1u);
    rss->SetChannelTitle("back again");
    EXPECT_EQ(rss->ChannelTitle(), "back again");
    delete rss;
    // Only a teardown releases it; destroying a component otherwise leaves the engine loaded.
    EXPECT_TRUE(component::EngineModuleLoaded());
}

TEST_F(EngineLoading, ReleasedWhileAComponentLivesTheEngineGoesWithTheLastComponent) {
    ASSERT_TRUE(component::LoadEngineModule(TestProgram()));
    ui::TComponent owner(nullptr);
    auto* first = new component::TkvlRSS(&owner);
    auto* second = new component::TkvlRSS(&owner);
    component::ReleaseEngineModuleWhenIdle();
    // Both still call into the engine.
    EXPECT_TRUE(component::EngineModuleLoaded());
    first->SetChannelTitle("still here");
    EXPECT_EQ(first->ChannelTitle(), "still here");
    delete first;
    EXPECT_TRUE(component::EngineModuleLoaded());
    EXPECT_EQ(second->ChannelTitle(), "");
    delete second;
    EXPECT_FALSE(component::EngineModuleLoaded());
    EXPECT_TRUE(EngineFiles(dir_).empty());
}

TEST_F(EngineLoading, AComponentCreatedBeforeTheLastOneGoesKeepsTheEngine) {
    ASSERT_TRUE(component::LoadEngineModule(TestProgram()));
    ui::TComponent owner(nullptr);
    auto* old = new component::TkvlRSS(&owner);
    component::ReleaseEngineModuleWhenIdle();
    auto* fresh = new component::TkvlRSS(&owner);
    delete old;
    EXPECT_TRUE(component::EngineModuleLoaded());
    fresh->SetChannelTitle("kept");
    EXPECT_EQ(fresh->ChannelTitle(), "kept");
    delete fresh;
    EXPECT_TRUE(component::EngineModuleLoaded());
}

TEST_F(EngineLoading, AnExplicitUnloadIsNotUndoneByTheNextComponent) {
    ASSERT_TRUE(component::LoadEngineModule(TestProgram()));
    component::ReleaseEngineModuleWhenIdle();
    component::UnloadEngineModule();
    ui::TComponent owner(nullptr);
    EXPECT_THROW(component::TkvlRSS rss(&owner), EkvlRSS);
    EXPECT_FALSE(component::EngineModuleLoaded());
}

}  // namespace
