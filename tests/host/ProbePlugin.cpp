// A plug-in of the tests' own: its one action puts a child window into a rectangle, and the
// window follows the host's resize notification. It lets the host's window commands be checked
// without the real viewer.
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "plugin/NbAbi.h"

namespace {

nbabi::SetVariableProc setVariable = nullptr;
nbabi::InterfaceAccessProc interfaceAccess = nullptr;
std::vector<HWND> probes;
int notifications = 0;
const uint8_t kTypes[] = {1};

void Put(nbabi::Slot* slot, const std::string& text) {
    if (*slot) GlobalFree(*slot);
    *slot = static_cast<char*>(GlobalAlloc(GMEM_FIXED, text.size() + 1));
    std::memcpy(*slot, text.c_str(), text.size() + 1);
}

LRESULT CALLBACK ProbeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != nbabi::kResizeMessage) return DefWindowProcA(window, message, wParam, lParam);
    ++notifications;
    if (lParam == nbabi::kResizeFit) {
        RECT client{};
        GetClientRect(GetParent(window), &client);
        SetWindowPos(window, nullptr, 0, 0, client.right, client.bottom, SWP_SHOWWINDOW);
    }
    if (setVariable) setVariable("[Probe.Notifications]", std::to_string(notifications).c_str());
    return 0;
}

}  // namespace

#if NB_REGISTER_ABI
// Exported undecorated through tests/windows/probe.def.
#define PROBE_EXPORT extern "C" NB_ENTRY
#else
#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

PROBE_EXPORT void nbInitPlugIn(intptr_t, nbabi::Slot* name, nbabi::Slot*, nbabi::Slot*) {
    Put(name, "Probe");
}

PROBE_EXPORT void nbRegisterPlugIn(nbabi::AddActionProc addAction, nbabi::UnusedProc,
                                   nbabi::UnusedProc, nbabi::SetVariableProc set) {
    setVariable = set;
    nbabi::CallAddAction(addAction, 1, "ProbeAttach", "Put a probe window into a rectangle.",
                         kTypes, 0, 1);
}

PROBE_EXPORT void nbRegisterInterfaceAccess(nbabi::InterfaceAccessProc access) {
    interfaceAccess = access;
}

PROBE_EXPORT void nbRegisterScriptProcessor(nbabi::ScriptProcessorProc) {}

PROBE_EXPORT bool nbEditAction(int32_t, nbabi::Slot*) {
    return false;
}

PROBE_EXPORT bool nbExecAction(int32_t action, nbabi::Slot* params) {
    if (action != 1 || interfaceAccess == nullptr) return false;
    nbabi::Slot slot = nullptr;
    Put(&slot, params[0] ? params[0] : "");
    interfaceAccess(nbabi::kRequestWindowHandle, &slot);
    std::string text = slot ? slot : "";
    GlobalFree(slot);
    intptr_t handle = 0;
    std::from_chars(text.data(), text.data() + text.size(), handle);
    if (handle == 0) return false;
    static bool registered = false;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    if (!registered) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = &ProbeProc;
        wc.hInstance = instance;
        wc.lpszClassName = "QuorvProbe";
        registered = RegisterClassA(&wc) != 0;
    }
    HWND probe = CreateWindowExA(0, "QuorvProbe", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                                 reinterpret_cast<HWND>(handle), nullptr, instance, nullptr);
    if (probe != nullptr) probes.push_back(probe);
    return probe != nullptr;
}

PROBE_EXPORT void nbMessage(int32_t code) {
    if (code != nbabi::kMessageTearDown) return;
    for (HWND probe : probes) DestroyWindow(probe);
    probes.clear();
}
