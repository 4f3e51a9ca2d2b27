// Modules: built-in modules, loading our own module by path, its handle, lookups, attach and
// detach, and the platform library shared with a module loaded from a temporary copy.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/posix/kernel_builtin.h"
// The kernel part alone: the whole of win32.h does not mix with the POSIX headers used here.
#include "function_cast.h"
#include "platform/posix/kernel.h"

namespace {

struct DllEvent {
    HINSTANCE instance;
    DWORD reason;
    LPVOID reserved;
};
constexpr DWORD kLateStaticDestroyed = 100;  // reported by the test module
std::vector<DllEvent> dllEvents;
bool printDllEvents = false;  // for a child process whose only witness is its output

}  // namespace

// Called by the test module from its DllMain.
QWIN_API void QwinKernelTestDllEvent(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (printDllEvents) {
        fprintf(stderr, "dll event %u%s\n", static_cast<unsigned>(reason),
                reserved != nullptr ? " at exit" : "");
        return;  // the test's own objects may be gone already
    }
    dllEvents.push_back(DllEvent{instance, reason, reserved});
}

namespace {

namespace fs = std::filesystem;

typedef int (*AnswerFn)();
typedef HINSTANCE (*InstanceFn)();
typedef void (*SetErrorFn)(DWORD);

intptr_t WINAPI FakeSend() {
    return 19;
}
intptr_t WINAPI FakeStartup() {
    return 115;
}

FARPROC FakeByOrdinal(WORD ordinal) {
    if (ordinal == 19) return Far(&FakeSend);
    if (ordinal == 115) return Far(&FakeStartup);
    return nullptr;
}

FARPROC FakeByName(const char* name) {
    return std::strcmp(name, "WSAStartup") == 0 ? Far(&FakeStartup) : nullptr;
}

TEST(BuiltinModules, FoundByAnySpellingAndLookedUpByOrdinalOrName) {
    HMODULE registered = QwinRegisterBuiltinModule("QWINTEST.DLL", &FakeByOrdinal, &FakeByName);
    ASSERT_NE(registered, nullptr);
    for (const char* spelling : {"QWINTEST.DLL", "qwintest.dll", "QwinTest", "qwintest"}) {
        SCOPED_TRACE(spelling);
        EXPECT_EQ(LoadLibraryA(spelling), registered);
        EXPECT_EQ(GetModuleHandleA(spelling), registered);
    }
    EXPECT_EQ(LoadLibraryA("qwintest.so"), nullptr);     // another extension is another name
    EXPECT_EQ(LoadLibraryA("./QWINTEST.DLL"), nullptr);  // a path is a file, never built in

    FARPROC send = GetProcAddress(registered, MAKEINTRESOURCEA(19));
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(send(), 19);
    EXPECT_EQ(GetProcAddress(registered, "WSAStartup")(), 115);
    EXPECT_EQ(GetProcAddress(registered, MAKEINTRESOURCEA(20)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_EQ(GetProcAddress(registered, "send"), nullptr);

    // Freeing never unloads it; registering again keeps the handle and takes the new lookups.
    EXPECT_TRUE(FreeLibrary(registered));
    EXPECT_EQ(QwinRegisterBuiltinModule("qwintest", &FakeByOrdinal, nullptr), registered);
    EXPECT_EQ(GetProcAddress(registered, "WSAStartup"), nullptr);
    char name[64];
    EXPECT_EQ(GetModuleFileNameA(registered, name, sizeof name), 12u);
    EXPECT_STREQ(name, "QWINTEST.DLL");
}

class TestModule : public ::testing::Test {
  protected:
    void SetUp() override { dllEvents.clear(); }
};

TEST_F(TestModule, LoadLookUpAndFree) {
    HMODULE module = LoadLibraryA(KERNEL_TEST_MODULE);
    ASSERT_NE(module, nullptr) << dlerror();
    ASSERT_EQ(dllEvents.size(), 1u);
    EXPECT_EQ(dllEvents[0].reason, DLL_PROCESS_ATTACH);
    EXPECT_EQ(dllEvents[0].instance, module);  // DllMain got the module's own handle

    auto answer = Proc<AnswerFn>(GetProcAddress(module, "QwinTestModuleAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    // DllMain ran after every static object of the module was initialised.
    auto lateValue = Proc<int (*)()>(GetProcAddress(module, "QwinTestModuleLateValueAtAttach"));
    ASSERT_NE(lateValue, nullptr);
    EXPECT_EQ(lateValue(), 7);
    auto instance = Proc<InstanceFn>(GetProcAddress(module, "QwinTestModuleInstance"));
    EXPECT_EQ(instance(), module);
    EXPECT_EQ(QwinModuleFromAddress(reinterpret_cast<void*>(answer)), module);
    EXPECT_EQ(GetModuleHandleA(KERNEL_TEST_MODULE), module);

    // Shared objects export by name only, and only their own names.
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(1)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_EQ(GetProcAddress(module, "NoSuchExport"), nullptr);
    EXPECT_EQ(GetProcAddress(module, "GetACP"), nullptr);  // the platform library's, not its own

    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(module, path, sizeof path);
    EXPECT_EQ(std::string(path, length), fs::canonical(KERNEL_TEST_MODULE).string());
    char tiny[5];
    EXPECT_EQ(GetModuleFileNameA(module, tiny, sizeof tiny), 5u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::string(tiny), std::string(path, 4));

    // Asked for by an address inside it, with and without a reference of its own.
    HMODULE found = nullptr;
    EXPECT_TRUE(GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCSTR>(reinterpret_cast<void*>(answer)), &found));
    EXPECT_EQ(found, module);
    found = nullptr;
    EXPECT_TRUE(GetModuleHandleExA(0, KERNEL_TEST_MODULE, &found));  // one more reference
    EXPECT_EQ(found, module);
    EXPECT_FALSE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, nullptr, &found));
    EXPECT_EQ(found, nullptr);

    // A second load shares the module and its single attach.
    EXPECT_EQ(LoadLibraryA(KERNEL_TEST_MODULE), module);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(dllEvents.size(), 1u);
    EXPECT_TRUE(FreeLibrary(module));
    ASSERT_EQ(dllEvents.size(), 2u);
    EXPECT_EQ(dllEvents[1].reason, DLL_PROCESS_DETACH);
    EXPECT_EQ(dllEvents[1].instance, module);

    // Gone now: the stale handle is refused, not passed to the loader.
    EXPECT_EQ(GetModuleHandleA(KERNEL_TEST_MODULE), nullptr);
    EXPECT_FALSE(FreeLibrary(module));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GetProcAddress(module, "QwinTestModuleAnswer"), nullptr);
}

TEST_F(TestModule, DetachComesBeforeTheModulesStaticsAreDestroyed) {
    HMODULE module = LoadLibraryA(KERNEL_TEST_MODULE);
    ASSERT_NE(module, nullptr);
    auto makeLate = Proc<void (*)()>(GetProcAddress(module, "QwinTestModuleMakeLateStatic"));
    ASSERT_NE(makeLate, nullptr);
    makeLate();
    ASSERT_TRUE(FreeLibrary(module));
    ASSERT_EQ(dllEvents.size(), 3u);
    EXPECT_EQ(dllEvents[0].reason, DLL_PROCESS_ATTACH);
    EXPECT_EQ(dllEvents[1].reason, DLL_PROCESS_DETACH);
    EXPECT_EQ(dllEvents[1].reserved, nullptr);  // unloaded, not the process ending
    EXPECT_EQ(dllEvents[2].reason, kLateStaticDestroyed);
}

// A module still loaded when the process ends hears of it once, marked as the process ending.
TEST_F(TestModule, DetachWhenTheProcessEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            printDllEvents = true;
            if (LoadLibraryA(KERNEL_TEST_MODULE) == nullptr) std::exit(3);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^dll event 1\ndll event 0 at exit\n$");
}

TEST_F(TestModule, RefusedAttachFailsTheLoad) {
    setenv("QWIN_TESTMOD_REFUSE", "1", 1);
    HMODULE module = LoadLibraryA(KERNEL_TEST_MODULE);
    DWORD error = GetLastError();
    unsetenv("QWIN_TESTMOD_REFUSE");
    EXPECT_EQ(module, nullptr);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
    ASSERT_EQ(dllEvents.size(), 2u);  // attach, then the detach of the unload
    EXPECT_EQ(dllEvents[0].reason, DLL_PROCESS_ATTACH);
    EXPECT_EQ(dllEvents[1].reason, DLL_PROCESS_DETACH);
    EXPECT_EQ(GetModuleHandleA(KERNEL_TEST_MODULE), nullptr);
}

int CountLoaded(const char* baseName) {
    struct Search {
        const char* name;
        int count;
    } search{baseName, 0};
    dl_iterate_phdr(
        [](struct dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (info->dlpi_name != nullptr && fs::path(info->dlpi_name).filename() == s->name) {
                ++s->count;
            }
            return 0;
        },
        &search);
    return search.count;
}

// The engine is written to a temporary file and loaded from there; beside it there is no
// platform library, and it must use the one already loaded, with its state.
TEST_F(TestModule, CopyInTemporaryFolderSharesThePlatformLibrary) {
    std::string pattern = (fs::temp_directory_path() / "qwin-module-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    fs::path copy = fs::path(pattern) / "~kv1234.tmp";
    fs::copy_file(KERNEL_TEST_MODULE, copy);

    HMODULE module = LoadLibraryA(copy.c_str());
    ASSERT_NE(module, nullptr) << dlerror();
    EXPECT_EQ(CountLoaded("libqwin.so"), 1);
    auto setError = Proc<SetErrorFn>(GetProcAddress(module, "QwinTestModuleSetLastError"));
    ASSERT_NE(setError, nullptr);
    SetLastError(0);
    setError(4321);
    EXPECT_EQ(GetLastError(), 4321u);  // the same thread-local state: the same library
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_TRUE(DeleteFileA(copy.c_str()));
    fs::remove_all(pattern);
}

TEST(Modules, MainProgramAndFailures) {
    HMODULE main = GetModuleHandleA(nullptr);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(QwinModuleFromAddress(reinterpret_cast<void*>(&QwinKernelTestDllEvent)), main);
    EXPECT_EQ(GetProcAddress(nullptr, "QwinKernelTestDllEvent"), Far(&QwinKernelTestDllEvent));
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    EXPECT_EQ(std::string(path, length), fs::canonical("/proc/self/exe").string());

    struct Case {
        const char* name;
        DWORD error;
    };
    const Case cases[] = {
        {"/nonexistent/libnothing.so", ERROR_MOD_NOT_FOUND},
        {"libnothing-qwin.so", ERROR_MOD_NOT_FOUND},
        {"", ERROR_MOD_NOT_FOUND},
        {KERNEL_FIXTURES "/note.txt", ERROR_BAD_EXE_FORMAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadLibraryA(c.name), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(GetModuleHandleA("libnothing-qwin.so"), nullptr);
    HMODULE madeUp = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x1000));
    EXPECT_FALSE(FreeLibrary(madeUp));
    EXPECT_EQ(GetProcAddress(madeUp, "x"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

}  // namespace
