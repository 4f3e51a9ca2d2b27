// The module's load and unload notifications: a host that loads the engine need not call
// RSS_StaticInit or RSS_StaticDestroy itself.
#include "engine/api/kvlrss_api.h"
#include "platform/dllmain.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) RSS_StaticInit(reinterpret_cast<intptr_t>(instance));
    if (reason == DLL_PROCESS_DETACH) RSS_StaticDestroy();
    return TRUE;
}

QWIN_DLLMAIN(DllMain)
