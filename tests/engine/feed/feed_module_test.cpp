// The model inside the engine module, loaded and unloaded the way the component does it. What
// the model keeps for the life of the process must go with the module: once it is unloaded
// nothing points at such memory any more, and the leak checker of the sanitizer build reports
// it when this test's process ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/api/kvlrss_api.h"
#include "platform/win32.h"

namespace engine {
namespace {

template <typename Proc>
Proc LookUp(HMODULE module, const char* name) {
    return reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

TEST(FeedModule, ReadingNeverWrittenElementsLeavesNothingBehindTheModule) {
    const std::string path = std::string(QUORV_BIN_DIR) + "/libkvlrss.so";
    HMODULE module = LoadLibraryA(path.c_str());
    ASSERT_NE(module, nullptr) << path;
    const auto create = LookUp<decltype(&RSS_Create)>(module, "RSS_Create");
    const auto destroy = LookUp<decltype(&RSS_Destroy)>(module, "RSS_Destroy");
    const auto get = LookUp<decltype(&RSS_Get)>(module, "RSS_Get");
    const auto doMethod = LookUp<decltype(&RSS_Do)>(module, "RSS_Do");
    ASSERT_TRUE(create && destroy && get && doMethod);

    const intptr_t engine = create(nullptr, 0, 0);
    ASSERT_NE(engine, 0);
    // Elements no document or write has touched, of every kind of block.
    constexpr int32_t kChannelCopyright = 5, kImageTitle = 24, kTextInputName = 46,
                      kItemAuthor = 26, kAddItem = 2;
    for (int32_t property : {kChannelCopyright, kImageTitle, kTextInputName}) {
        const char* text = reinterpret_cast<const char*>(get(engine, property, 0, 0));
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, "");
    }
    const std::string title = "t";
    intptr_t args[] = {reinterpret_cast<intptr_t>(title.c_str()), reinterpret_cast<intptr_t>(""),
                       reinterpret_cast<intptr_t>(""), 0};
    int32_t lengths[4] = {};
    ASSERT_EQ(doMethod(engine, kAddItem, 3, args, lengths), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(get(engine, kItemAuthor, 1, 0)), "");
    EXPECT_EQ(destroy(engine), 0);
    EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace
}  // namespace engine
