// A plug-in of the tests' own. ProbeAttach puts a child window into a rectangle, and the window
// follows the host's resize notification. ProbeControls puts a panel of standard controls into a
// rectangle (a label, an edit, a button, a hidden label and a report list with rows) and
// reports what they tell their parent in variables. They let the host's window commands be
// checked without the real viewer, against our controls and the system's.
#include <charconv>
#include <cstdlib>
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
const uint8_t kTypes[] = {1, 1};

enum : int { kEditId = 1, kButtonId = 2, kListId = 3 };

void SetVariable(const char* name, const std::string& value) {
    if (setVariable) setVariable(name, value.c_str());
}

std::string TextOf(HWND window) {
    char text[512] = {};
    GetWindowTextA(window, text, static_cast<int>(sizeof text));
    return text;
}

// The panel's parent side: what the controls send up becomes variables.
LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        HWND from = reinterpret_cast<HWND>(lParam);
        if (LOWORD(wParam) == kButtonId && HIWORD(wParam) == BN_CLICKED) {
            SetVariable("[Probe.Pressed]", TextOf(from));
            // The hourglass, as a fetch shows it, so that the pointer can be watched.
            SetCursor(LoadCursorA(nullptr, IDC_WAIT));
        } else if (LOWORD(wParam) == kEditId && HIWORD(wParam) == EN_CHANGE) {
            SetVariable("[Probe.Typed]", TextOf(from));
        }
        return 0;
    }
    if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom == kListId && header->code == static_cast<UINT>(NM_CLICK)) {
            const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
            HWND list = header->hwndFrom;
            int selected = static_cast<int>(
                SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
            SetVariable("[Probe.Clicked]",
                        std::to_string(click->iItem) + " selected " + std::to_string(selected));
        }
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND Control(HWND parent, const char* kind, const char* text, DWORD style, DWORD exStyle, int x,
             int y, int width, int height, int id, HFONT font) {
    HWND control = CreateWindowExA(exStyle, kind, text, WS_CHILD | style, x, y, width, height,
                                   parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                                   GetModuleHandleA(nullptr), nullptr);
    if (control != nullptr) SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    return control;
}

// A panel laid out as a feed viewer is, with `rows` rows in its list; false when a control
// cannot be made.
bool MakeControls(HWND parent, int rows) {
    static bool registered = false;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    if (!registered) {
        INITCOMMONCONTROLSEX init{sizeof init, ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&init);
        WNDCLASSA wc{};
        wc.lpfnWndProc = &PanelProc;
        wc.hInstance = instance;
        wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        wc.lpszClassName = "QuorvProbePanel";
        registered = RegisterClassA(&wc) != 0;
    }
    RECT client{};
    GetClientRect(parent, &client);
    HWND panel = CreateWindowExA(0, "QuorvProbePanel", "", WS_CHILD | WS_VISIBLE, 0, 0,
                                 client.right, client.bottom, parent, nullptr, instance, nullptr);
    if (panel == nullptr) return false;
    probes.push_back(panel);
    static HFONT font =
        CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
    const DWORD shown = WS_VISIBLE;
    bool made =
        Control(panel, "Static", "Feed URL:", shown | SS_LEFT | SS_NOPREFIX, 0, 5, 7, 52, 13, 0,
                font) &&
        Control(panel, "Static", "hidden\tstore", SS_LEFT, 0, 226, 6, 6, 13, 0, font) &&
        Control(panel, "Edit", "http://127.0.0.1/feed.xml", shown | ES_LEFT | ES_AUTOHSCROLL,
                WS_EX_CLIENTEDGE, 80, 3, 352, 21, kEditId, font) &&
        Control(panel, "Button", "Get Feed", shown | BS_PUSHBUTTON, 0, 436, 3, 76, 21, kButtonId,
                font);
    HWND list =
        made ? Control(panel, WC_LISTVIEWA, "",
                       shown | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, WS_EX_CLIENTEDGE, 0,
                       29, client.right, client.bottom - 29, kListId, font)
             : nullptr;
    if (list == nullptr) return false;
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    const struct {
        const char* heading;
        int width;
    } columns[] = {{"Title", 500}, {"Date", 200}};
    for (int c = 0; c < 2; ++c) {
        LVCOLUMNA column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = const_cast<char*>(columns[c].heading);
        column.cx = columns[c].width;
        column.iSubItem = c;
        SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(c),
                     reinterpret_cast<LPARAM>(&column));
    }
    for (int r = 0; r < rows; ++r) {
        std::string title = "Item " + std::to_string(r + 1);
        if (r == 1) title = "Tab\tand \"quotes\" \\ \x01 caf\xe9";
        LVITEMA item{};
        item.mask = LVIF_TEXT;
        item.iItem = r;
        item.pszText = title.data();
        int index = static_cast<int>(
            SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
        // Every other row has a date, as feeds leave dates out.
        std::string date = "Tue, 22 Dec 2026 0" + std::to_string(r % 10) + ":00:00 GMT";
        if (r % 2 == 0) {
            LVITEMA sub{};
            sub.iSubItem = 1;
            sub.pszText = date.data();
            SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(index),
                         reinterpret_cast<LPARAM>(&sub));
        }
    }
    return true;
}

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
    nbabi::CallAddAction(addAction, 2, "ProbeControls",
                         "Put a panel of standard controls with a list of N rows into a rectangle.",
                         kTypes, 1, 2);
}

PROBE_EXPORT void nbRegisterInterfaceAccess(nbabi::InterfaceAccessProc access) {
    interfaceAccess = access;
}

PROBE_EXPORT void nbRegisterScriptProcessor(nbabi::ScriptProcessorProc) {}

PROBE_EXPORT bool nbEditAction(int32_t, nbabi::Slot*) {
    return false;
}

PROBE_EXPORT bool nbExecAction(int32_t action, nbabi::Slot* params) {
    if ((action != 1 && action != 2) || interfaceAccess == nullptr) return false;
    nbabi::Slot slot = nullptr;
    Put(&slot, params[0] ? params[0] : "");
    interfaceAccess(nbabi::kRequestWindowHandle, &slot);
    std::string text = slot ? slot : "";
    GlobalFree(slot);
    intptr_t handle = 0;
    std::from_chars(text.data(), text.data() + text.size(), handle);
    if (handle == 0) return false;
    if (action == 2) {
        int rows = params[1] ? std::atoi(params[1]) : 0;
        return MakeControls(reinterpret_cast<HWND>(handle), rows);
    }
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
