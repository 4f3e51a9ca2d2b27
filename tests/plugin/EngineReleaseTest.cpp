// The engine module the plug-in writes to a temporary file: gone after the host's teardown has
// destroyed the last viewer, back for the next create, and gone at unload for a host that never
// tears down.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "plugin/NbAbi.h"
#include "support/temp_folder.h"

namespace {

const std::string kModule = std::string(QUORV_BIN_DIR) + "/Quorv.nbp";

HWND rectangle = nullptr;
std::vector<std::string> errors;

void SetVariable(const char* name, const char* value) {
    if (std::string(name) == "[QuorvError]") errors.push_back(value ? value : "");
}

void PutText(nbabi::Slot* slot, const std::string& text) {
    if (*slot) GlobalFree(*slot);
    *slot = static_cast<char*>(GlobalAlloc(GMEM_FIXED, text.size() + 1));
    std::memcpy(*slot, text.c_str(), text.size() + 1);
}

void InterfaceAccess(int32_t request, nbabi::Slot* slot) {
    if (request == nbabi::kRequestObjectAccess) PutText(slot, "1");
    if (request == nbabi::kRequestWindowHandle)
        PutText(slot, std::to_string(reinterpret_cast<intptr_t>(rectangle)));
}

void AddAction(NB_ADD_ACTION_PARAMS(number, name, hint, typeList, lastIndex, count)) {
    (void)number, (void)name, (void)hint, (void)typeList, (void)lastIndex, (void)count;
}

class EngineRelease : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = std::make_unique<testing_support::TemporaryFolder>("quorv-plugin");

        rectangle = CreateWindowExA(0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                    nullptr, nullptr, nullptr);
        ASSERT_NE(rectangle, nullptr);
        module_ = dlopen(kModule.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module_, nullptr) << dlerror();
        auto find = [&](auto& target, const char* name) {
            target =
                reinterpret_cast<std::remove_reference_t<decltype(target)>>(dlsym(module_, name));
            ASSERT_NE(target, nullptr) << name;
        };
        find(registerPlugIn_, "nbRegisterPlugIn");
        find(registerAccess_, "nbRegisterInterfaceAccess");
        find(exec_, "nbExecAction");
        find(message_, "nbMessage");
        registerPlugIn_(&AddAction, nullptr, nullptr, &SetVariable);
        registerAccess_(&InterfaceAccess);
        errors.clear();
    }
    void TearDown() override {
        if (module_) {
            message_(nbabi::kMessageTearDown);
            dlclose(module_);
        }
        DestroyWindow(rectangle);
        rectangle = nullptr;
        folder_.reset();
    }

    bool Exec(int32_t number, const std::vector<std::string>& texts) {
        std::vector<nbabi::Slot> slots(texts.size() + 1, nullptr);
        for (std::size_t i = 0; i < texts.size(); ++i) PutText(&slots[i], texts[i]);
        const bool result = exec_(number, slots.data());
        for (nbabi::Slot s : slots)
            if (s) GlobalFree(s);
        return result;
    }
    std::size_t EngineFiles() const { return folder_->CountFiles("~kv"); }
    void Unload() {
        dlclose(module_);
        module_ = nullptr;
    }

    std::unique_ptr<testing_support::TemporaryFolder> folder_;
    void* module_ = nullptr;
    nbabi::RegisterPlugInProc registerPlugIn_ = nullptr;
    nbabi::RegisterInterfaceAccessProc registerAccess_ = nullptr;
    nbabi::ExecActionProc exec_ = nullptr;
    nbabi::MessageProc message_ = nullptr;
};

constexpr int32_t kCreate = 1, kDelete = 2, kShowAddressPanel = 3;

TEST_F(EngineRelease, TeardownTakesTheEngineAndTheNextCreateBringsItBack) {
    ASSERT_EQ(EngineFiles(), 1u) << "extracted when the library loaded";
    ASSERT_TRUE(Exec(kCreate, {"Rect1", ""}));
    ASSERT_TRUE(Exec(kCreate, {"Rect2", ""}));
    message_(nbabi::kMessageTearDown);
    EXPECT_EQ(EngineFiles(), 0u);
    EXPECT_FALSE(Exec(kShowAddressPanel, {"Rect1", "1"})) << "torn down";

    EXPECT_TRUE(Exec(kCreate, {"Rect1", ""}));
    EXPECT_EQ(errors.back(), "Quorverr-000");
    EXPECT_EQ(EngineFiles(), 1u);
    EXPECT_TRUE(Exec(kShowAddressPanel, {"Rect1", "0"}));
    // A second teardown with nothing to tear down lets it go again.
    message_(nbabi::kMessageTearDown);
    message_(nbabi::kMessageTearDown);
    EXPECT_EQ(EngineFiles(), 0u);
    Unload();
    EXPECT_EQ(EngineFiles(), 0u);
}

TEST_F(EngineRelease, AHostThatNeverTearsDownStillLosesTheFileAtUnload) {
    ASSERT_TRUE(Exec(kCreate, {"Rect1", ""}));
    ASSERT_TRUE(Exec(kDelete, {"Rect1"}));
    // Deleting the last viewer is no teardown: the engine stays for the next create.
    EXPECT_EQ(EngineFiles(), 1u);
    Unload();
    EXPECT_EQ(EngineFiles(), 0u);
}

}  // namespace
