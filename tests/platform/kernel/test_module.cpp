// A module of our own kind for the kernel tests: it reports its attach and detach to the
// program that loaded it, refuses the attach when asked to, and exports a few probes.
#include <cstdlib>

#include "platform/dllmain.h"

int TestModuleLateValue();  // test_module_late.cpp

namespace {

HINSTANCE self = nullptr;
DWORD resourceSizeAtAttach = 0;
int lateValueAtAttach = 0;

DWORD OwnResourceSize() {
    HRSRC info = FindResourceA(self, "testmod_blob", RT_RCDATA);
    return info != nullptr ? SizeofResource(self, info) : 0;
}

// Exported by the test program; absent in any other program that loads us.
typedef void (*DllEventSink)(HINSTANCE instance, DWORD reason, LPVOID reserved);

// Not a DllMain reason: the module's late static object being destroyed.
constexpr DWORD kLateStaticDestroyed = 100;

void Report(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    // Through void*: GCC warns about casts between unrelated function types.
    auto sink = reinterpret_cast<DllEventSink>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA(nullptr), "QwinKernelTestDllEvent")));
    if (sink != nullptr) sink(instance, reason, reserved);
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        self = instance;
        // The resource's registration is in a source linked after this one; it must still
        // have run, as a module's resources are there before any of its own code runs.
        resourceSizeAtAttach = OwnResourceSize();
        lateValueAtAttach = TestModuleLateValue();
    }
    Report(instance, reason, reserved);
    if (reason == DLL_PROCESS_ATTACH && std::getenv("QWIN_TESTMOD_REFUSE") != nullptr) {
        return FALSE;
    }
    return TRUE;
}
QWIN_DLLMAIN(DllMain)

QWIN_API int QwinTestModuleAnswer() {
    return 42;
}

// Makes a static object after the module has loaded; its destructor reports itself.
QWIN_API void QwinTestModuleMakeLateStatic() {
    struct Late {
        ~Late() { Report(self, kLateStaticDestroyed, nullptr); }
    };
    static Late late;
    (void)late;
}

QWIN_API HINSTANCE QwinTestModuleInstance() {
    return self;
}

// Sets the last error through the platform library this module resolved to.
QWIN_API void QwinTestModuleSetLastError(DWORD code) {
    SetLastError(code);
}

QWIN_API DWORD QwinTestModuleResourceSize() {
    return OwnResourceSize();
}

QWIN_API DWORD QwinTestModuleResourceSizeAtAttach() {
    return resourceSizeAtAttach;
}

QWIN_API int QwinTestModuleLateValueAtAttach() {
    return lateValueAtAttach;
}
