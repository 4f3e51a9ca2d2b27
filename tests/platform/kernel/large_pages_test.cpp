// Large pages asked for a large block, and the unused part of one given back: both reach the
// block's own whole pages and nothing around them.
#include "platform/large_pages.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

namespace {

const std::uintptr_t kPage = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));

// Whether the mapping that holds `address` carries the huge-page advice ("hg" among the
// VmFlags of /proc/self/smaps); -1 when the system does not say.
int AdvisedHuge(std::uintptr_t address) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        unsigned long long from = 0, to = 0;
        char dash = 0;
        if (std::sscanf(line.c_str(), "%llx%c%llx", &from, &dash, &to) == 3 && dash == '-') {
            inside = address >= from && address < to;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return (line + " ").find(" hg ") != std::string::npos ? 1 : 0;
        }
    }
    return -1;
}

class LargePages : public ::testing::Test {
  protected:
    void SetUp() override {
        // Room for a block with a page of someone else's memory on either side.
        mapped = kBlock + 4 * kPage;
        void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(p, MAP_FAILED);
        base = static_cast<unsigned char*>(p);
    }
    void TearDown() override {
        if (base) munmap(base, mapped);
    }
    std::uintptr_t At(std::size_t offset) const {
        return reinterpret_cast<std::uintptr_t>(base) + offset;
    }

    static constexpr std::size_t kBlock = platform::kLargePageBlock + (std::size_t{3} << 20);
    std::size_t mapped = 0;
    unsigned char* base = nullptr;
};

TEST_F(LargePages, OnlyTheBlocksOwnWholePagesAreAdvised) {
    // The block starts and ends inside a page that it shares with its neighbours.
    const std::size_t start = kPage + 100;
    const std::size_t end = start + kBlock;
    platform::PreferLargePages(base + start, kBlock);
    const int inner = AdvisedHuge(At(2 * kPage));
    if (inner < 0) GTEST_SKIP() << "no VmFlags in /proc/self/smaps";
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (inner == 0) GTEST_SKIP() << "the system refuses huge-page advice";
    EXPECT_EQ(AdvisedHuge(At(end - kPage - (end % kPage))), 1);
#endif
    // The shared pages and what lies beyond them keep the allocator's own policy.
    EXPECT_EQ(AdvisedHuge(At(0)), 0);
    EXPECT_EQ(AdvisedHuge(At(kPage)), 0);
    EXPECT_EQ(AdvisedHuge(At(end)), 0);
    EXPECT_EQ(AdvisedHuge(At(mapped - 1)), 0);

    // Written after the advice, read back whole.
    for (std::size_t i = start; i < end; i += 4093) base[i] = static_cast<unsigned char>(i);
    for (std::size_t i = start; i < end; i += 4093)
        ASSERT_EQ(base[i], static_cast<unsigned char>(i)) << i;
}

TEST_F(LargePages, SmallBlocksAndNoBlockAreLeftAlone) {
    platform::PreferLargePages(base + kPage, platform::kLargePageBlock - 1);
    platform::PreferLargePages(nullptr, kBlock);
    const int inner = AdvisedHuge(At(2 * kPage));
    if (inner < 0) GTEST_SKIP() << "no VmFlags in /proc/self/smaps";
    EXPECT_EQ(inner, 0);
}

TEST_F(LargePages, ReleasedPagesStopAtTheEdgesOfTheRange) {
    // A range that starts and ends inside pages holding other data: those bytes must survive.
    std::memset(base, 0x5A, mapped);
    const std::size_t start = kPage + 100;
    const std::size_t end = mapped - kPage - 100;
    platform::ReleaseUnusedPages(base + start, end - start);
    for (std::size_t i = 0; i < 2 * kPage; ++i) ASSERT_EQ(base[i], 0x5A) << i;
    for (std::size_t i = mapped - 2 * kPage; i < mapped; ++i) ASSERT_EQ(base[i], 0x5A) << i;
#if defined(__linux__)
    // The whole pages between are given back: the next touch finds fresh zero pages.
    for (std::size_t i = 2 * kPage; i < mapped - 2 * kPage; i += 997) ASSERT_EQ(base[i], 0) << i;
#endif
}

}  // namespace
