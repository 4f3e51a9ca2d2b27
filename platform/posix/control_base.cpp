// What the system controls share: their state, their font and their notifications.
#include "platform/posix/control_internal.h"

namespace qwin::controls {

void Attach(HWND hwnd, std::unique_ptr<user::ControlState> state) {
    std::lock_guard<std::mutex> lock(user::S().mutex);
    if (user::Window* w = user::FindLocked(hwnd)) w->control = std::move(state);
}

user::ControlState* Find(HWND hwnd) {
    std::lock_guard<std::mutex> lock(user::S().mutex);
    user::Window* w = user::FindLocked(hwnd);
    return w != nullptr ? w->control.get() : nullptr;
}

bool HandleFont(Base* state, UINT message, WPARAM wParam, LRESULT& result) {
    if (state == nullptr) return false;
    if (message == WM_SETFONT) {
        state->font = reinterpret_cast<HFONT>(wParam);
        result = 0;
        return true;
    }
    if (message == WM_GETFONT) {
        result = reinterpret_cast<LRESULT>(state->font);
        return true;
    }
    return false;
}

std::string TextOf(HWND hwnd) {
    std::string text(static_cast<size_t>(DefWindowProcA(hwnd, WM_GETTEXTLENGTH, 0, 0)), '\0');
    if (!text.empty())
        DefWindowProcA(hwnd, WM_GETTEXT, text.size() + 1, reinterpret_cast<LPARAM>(&text[0]));
    return text;
}

void NotifyCommand(HWND hwnd, WORD code) {
    HWND parent = GetParent(hwnd);
    if (parent == nullptr) return;
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code),
                 reinterpret_cast<LPARAM>(hwnd));
}

LRESULT NotifyParent(HWND hwnd, UINT code, NMHDR* header) {
    HWND parent = GetParent(hwnd);
    if (parent == nullptr) return 0;
    header->hwndFrom = hwnd;
    header->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
    header->code = code;
    return SendMessageA(parent, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

}  // namespace qwin::controls
