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
// library expects) and the macro adds nothing. On POSIX the macro calls it with
// DLL_PROCESS_ATTACH and the module's own handle while the module initialises, after the
// module's static objects defined before it in the same file, and with DLL_PROCESS_DETACH when
// the module is unloaded or the process ends. An attach that returns FALSE makes the
// LoadLibraryA in progress fail, as on Windows. The third argument is always null.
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
// One per module (the type has internal linkage), so each module finds its own handle.
namespace {
template <BOOL(WINAPI* Entry)(HINSTANCE, DWORD, LPVOID)>
struct Notifier {
    HINSTANCE instance;
    Notifier() : instance(QwinModuleFromAddress(reinterpret_cast<const void*>(this))) {
        if (!Entry(instance, DLL_PROCESS_ATTACH, nullptr)) QwinNoteAttachFailure(instance);
    }
    ~Notifier() { Entry(instance, DLL_PROCESS_DETACH, nullptr); }
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;
};
}  // namespace
}  // namespace qwin_dllmain

#define QWIN_DLLMAIN(entry)                                           \
    namespace qwin_dllmain {                                          \
    namespace {                                                       \
    Notifier<&(entry)> notifier;                                      \
    }                                                                 \
    }

#endif
