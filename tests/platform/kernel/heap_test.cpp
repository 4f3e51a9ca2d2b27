// Global heap, last error, code page and the other small kernel services.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

// The kernel part alone: the whole of win32.h does not mix with the POSIX headers used here.
#include "platform/posix/kernel.h"

namespace {

TEST(GlobalHeap, FixedBlockIsItsOwnAddressAndFreesToNull) {
    auto* block = static_cast<char*>(GlobalAlloc(GMEM_FIXED, 6));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, "hello", 6);  // the whole block is writable
    EXPECT_EQ(GlobalSize(block), 6u);
    EXPECT_EQ(GlobalLock(block), block);
    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
}

TEST(GlobalHeap, ZeroInitAndEmptyBlocks) {
    auto* zeroed = static_cast<unsigned char*>(GlobalAlloc(GPTR, 4096));
    ASSERT_NE(zeroed, nullptr);
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(zeroed[i], 0) << i;
    GlobalFree(zeroed);

    // An empty text still needs a block of its own: two of them must differ.
    void* a = GlobalAlloc(GMEM_FIXED, 0);
    void* b = GlobalAlloc(GMEM_FIXED, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(GlobalSize(a), 0u);
    GlobalFree(a);
    GlobalFree(b);
}

TEST(GlobalHeap, FailuresReportThemselves) {
    SetLastError(0);
    EXPECT_EQ(GlobalAlloc(GMEM_FIXED, SIZE_MAX - 4), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));

    // A pointer the heap never handed out is refused and given back, not freed.
    std::vector<char> foreign(256, 'x');
    void* notOurs = foreign.data() + 64;
    EXPECT_EQ(GlobalFree(notOurs), notOurs);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(LastError, IsKeptPerThread) {
    SetLastError(1234);
    DWORD seenOnOtherThread = 99;
    std::thread other([&] {
        seenOnOtherThread = GetLastError();
        SetLastError(5);
    });
    other.join();
    EXPECT_EQ(seenOnOtherThread, 0u);
    EXPECT_EQ(GetLastError(), 1234u);
}

TEST(CodePage, DefaultsToWesternAndFollowsTheOverride) {
    struct Case {
        const char* value;  // null: unset
        UINT expected;
    };
    const Case cases[] = {
        {nullptr, 1252}, {"932", 932}, {"65001", 65001}, {"", 1252},
        {"abc", 1252},   {"0", 1252},  {"70000", 1252},  {"936x", 1252},
    };
    for (const Case& c : cases) {
        if (c.value == nullptr)
            unsetenv("QWIN_ACP");
        else
            setenv("QWIN_ACP", c.value, 1);
        EXPECT_EQ(GetACP(), c.expected) << (c.value ? c.value : "(unset)");
    }
    unsetenv("QWIN_ACP");
}

TEST(TickCount, AdvancesWithSleep) {
    DWORD start = GetTickCount();
    Sleep(20);
    DWORD elapsed = GetTickCount() - start;  // unsigned difference survives the wrap
    EXPECT_GE(elapsed, 20u);
    EXPECT_LT(elapsed, 5000u);
}

TEST(Strings, LstrlenTakesNullAsEmpty) {
    EXPECT_EQ(lstrlenA("Quorv"), 5);
    EXPECT_EQ(lstrlenA(""), 0);
    EXPECT_EQ(lstrlenA(nullptr), 0);
}

}  // namespace
