// What the system controls (control_*.cpp) share inside libqwin.so; not for use above
// platform/. The controls are written against the Windows API as any program would be; the
// only private thing they use is the state their window owns.
#pragma once

#include <memory>
#include <string>

#include "platform/posix/commctrl.h"
#include "platform/posix/controls.h"
#include "platform/posix/gdi.h"
#include "platform/posix/user_internal.h"

namespace qwin::controls {

// What every control keeps: the font WM_SETFONT gave it.
struct Base : user::ControlState {
    HFONT font = nullptr;
};

// Gives the window its state (on WM_NCCREATE) and finds it again; the window owns it.
void Attach(HWND hwnd, std::unique_ptr<user::ControlState> state);
user::ControlState* Find(HWND hwnd);

template <typename T>
T* StateOf(HWND hwnd) {
    return dynamic_cast<T*>(Find(hwnd));
}

// Answers WM_SETFONT and WM_GETFONT for a control; false for other messages.
bool HandleFont(Base* state, UINT message, WPARAM wParam, LRESULT& result);

// What every control's procedure does first: it makes the state on WM_NCCREATE and answers the
// font messages. The state, or null when the message is answered already (with `result`).
template <typename T>
T* Begin(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message == WM_NCCREATE) Attach(hwnd, std::make_unique<T>());
    T* state = StateOf<T>(hwnd);
    if (HandleFont(state, message, wParam, result)) return nullptr;
    if (state == nullptr) result = DefWindowProcA(hwnd, message, wParam, lParam);
    return state;
}

// The window's text, read through the default procedure (where every control keeps it).
std::string TextOf(HWND hwnd);

// WM_COMMAND(MAKEWPARAM(id, code), hwnd) to the control's parent.
void NotifyCommand(HWND hwnd, WORD code);
// WM_NOTIFY to the control's parent, with hwndFrom, idFrom and code filled in; its answer.
LRESULT NotifyParent(HWND hwnd, UINT code, NMHDR* header);

LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ListViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace qwin::controls
