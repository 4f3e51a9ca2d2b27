// Resources carried by a module through quorv_add_resource and found with FindResourceA.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

// The kernel part alone: the whole of win32.h does not mix with the POSIX headers used here.
#include "function_cast.h"
#include "platform/posix/kernel.h"

namespace {

std::string Fixture(const char* name) {
    std::ifstream in(std::string(KERNEL_FIXTURES) + "/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string Bytes(HMODULE module, HRSRC info) {
    HGLOBAL loaded = LoadResource(module, info);
    const char* data = static_cast<const char*>(LockResource(loaded));
    return data == nullptr ? std::string() : std::string(data, SizeofResource(module, info));
}

class ModuleResources : public ::testing::Test {
  protected:
    void SetUp() override {
        module_ = LoadLibraryA(KERNEL_TEST_MODULE);
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override { FreeLibrary(module_); }
    HMODULE module_ = nullptr;
};

TEST_F(ModuleResources, NameMatchesWithoutCaseAndBytesArriveIntact) {
    const std::string expected = Fixture("blob.bin");
    ASSERT_GT(expected.size(), 256u);
    for (const char* name : {"TESTMOD_BLOB", "testmod_blob", "TestMod_Blob"}) {
        SCOPED_TRACE(name);
        HRSRC info = FindResourceA(module_, name, RT_RCDATA);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(SizeofResource(module_, info), expected.size());
        EXPECT_EQ(Bytes(module_, info), expected);  // zero bytes and all 256 values included
    }
    // The type may be written as "#10" as well.
    EXPECT_NE(FindResourceA(module_, "testmod_blob", "#10"), nullptr);
    EXPECT_FALSE(
        FreeResource(LoadResource(module_, FindResourceA(module_, "testmod_blob", RT_RCDATA))));
}

TEST_F(ModuleResources, EachModuleHasItsOwnTable) {
    // The test program carries a different file under the same name.
    HRSRC mine = FindResourceA(nullptr, "testmod_blob", RT_RCDATA);
    HRSRC theirs = FindResourceA(module_, "testmod_blob", RT_RCDATA);
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(theirs, nullptr);
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(Bytes(nullptr, mine), Fixture("note.txt"));
    EXPECT_EQ(FindResourceA(module_, "main_note", RT_RCDATA), nullptr);
    EXPECT_EQ(Bytes(GetModuleHandleA(nullptr), FindResourceA(nullptr, "Main_Note", RT_RCDATA)),
              Fixture("note.txt"));

    // The module finds its own resource through the handle DllMain gave it.
    auto size = Proc<DWORD (*)()>(GetProcAddress(module_, "QwinTestModuleResourceSize"));
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size(), Fixture("blob.bin").size());
    auto sizeAtAttach =
        Proc<DWORD (*)()>(GetProcAddress(module_, "QwinTestModuleResourceSizeAtAttach"));
    ASSERT_NE(sizeAtAttach, nullptr);
    EXPECT_EQ(sizeAtAttach(), Fixture("blob.bin").size());
}

TEST_F(ModuleResources, MissingNamesTypesAndModules) {
    struct Case {
        HMODULE module;
        LPCSTR name;
        LPCSTR type;
        DWORD error;
    };
    HMODULE qwin = GetModuleHandleA("libqwin.so");
    ASSERT_NE(qwin, nullptr);
    const Case cases[] = {
        {module_, "TESTMOD_BLOB_", RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
        {module_, "TESTMOD", RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
        {module_, "", RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
        {module_, MAKEINTRESOURCEA(1), RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
        {module_, "TESTMOD_BLOB", MAKEINTRESOURCEA(6), ERROR_RESOURCE_TYPE_NOT_FOUND},
        {module_, "TESTMOD_BLOB", "RCDATA", ERROR_RESOURCE_TYPE_NOT_FOUND},
        {qwin, "TESTMOD_BLOB", RT_RCDATA, ERROR_RESOURCE_DATA_NOT_FOUND},
        {module_, nullptr, RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(IS_INTRESOURCE(c.name) ? "#" : c.name);
        EXPECT_EQ(FindResourceA(c.module, c.name, c.type), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    HRSRC bogus = reinterpret_cast<HRSRC>(static_cast<uintptr_t>(0x10));
    EXPECT_EQ(LoadResource(module_, bogus), nullptr);
    EXPECT_EQ(SizeofResource(module_, bogus), 0u);
}

TEST(Resources, GoAwayWithTheirModule) {
    HMODULE module = LoadLibraryA(KERNEL_TEST_MODULE);
    ASSERT_NE(module, nullptr);
    ASSERT_NE(FindResourceA(module, "testmod_blob", RT_RCDATA), nullptr);
    ASSERT_TRUE(FreeLibrary(module));
    EXPECT_EQ(FindResourceA(module, "testmod_blob", RT_RCDATA), nullptr);
}

}  // namespace
