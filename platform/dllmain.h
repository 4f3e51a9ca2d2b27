// One source form for a module's process attach and detach notifications on both targets.
//
// The module defines its entry point and names it once:
//
//     #include "platform/dllmain.h"
//
//     BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) { ... }
//     QWIN_DLLMAIN(DllMain)
//
// On Windows DllMain is the real entry point (declared here with C linkage, as the run-time
// library expects) and the macro adds nothing. On POSIX the macro calls it once with
// DLL_PROCESS_ATTACH and the module's own handle once the module's static objects are
// initialised (for a module that is not loaded through LoadLibraryA, such as one the program is
// linked with: while it initialises, after the static objects defined before the macro in the
// same file), and once with DLL_PROCESS_DETACH:
// - when the module is unloaded (FreeLibrary, or a refused attach), before any of the module's
//   static objects is destroyed, with `reserved` null;
// - when the process ends with the module still loaded, with `reserved` non-null, as Windows
//   does; static objects created after the module loaded may already be gone by then, so a
//   detach at exit should only do what Windows advises for that case: as little as possible.
// An attach that returns FALSE makes the LoadLibraryA in progress fail, as on Windows.
#pragma once

#ifdef _WIN32
#include "platform/win32.h"
#else
#include "platform/posix/kernel.h"
#endif

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

#ifdef _WIN32

#define QWIN_DLLMAIN(entry) static_assert(sizeof(&entry) != 0, "entry point of this module");

#else

namespace qwin_dllmain {
namespace {
// Plain data, so that it is still there for whichever of the two detach paths runs last.
struct State {
    HINSTANCE instance;
    bool detached;
};
}  // namespace
}  // namespace qwin_dllmain

// The unload path runs from the module's destructor functions, which the loader calls before it
// destroys the module's static objects; at process exit the static object's destructor comes
// first instead. Whichever runs first delivers the detach.
#define QWIN_DLLMAIN(entry)                                                          \
    namespace qwin_dllmain {                                                         \
    namespace {                                                                      \
    State state{};                                                                   \
    void Detach(LPVOID reserved) {                                                   \
        if (state.detached) return;                                                  \
        state.detached = true;                                                       \
        (entry)(state.instance, DLL_PROCESS_DETACH, reserved);                       \
    }                                                                                \
    __attribute__((destructor)) void DetachOnUnload() {                              \
        Detach(nullptr);                                                             \
    }                                                                                \
    void Attach() {                                                                  \
        if (!(entry)(state.instance, DLL_PROCESS_ATTACH, nullptr)) {                 \
            QwinNoteAttachFailure(state.instance);                                   \
        }                                                                            \
    }                                                                                \
    struct Notifier {                                                                \
        Notifier() {                                                                 \
            state.instance = QwinModuleFromAddress(&state);                          \
            if (!QwinDeferAttach(&Attach)) Attach();                                 \
        }                                                                            \
        ~Notifier() { Detach(reinterpret_cast<LPVOID>(static_cast<uintptr_t>(1))); } \
        Notifier(const Notifier&) = delete;                                          \
        Notifier& operator=(const Notifier&) = delete;                               \
    } notifier;                                                                      \
    }                                                                                \
    }

#endif
