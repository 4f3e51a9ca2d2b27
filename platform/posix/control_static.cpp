// "Static": a text, and with SS_NOTIFY a click reported to the parent.
#include "platform/posix/control_internal.h"

namespace qwin::controls {

LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (Begin<Base>(hwnd, message, wParam, lParam, result) == nullptr) return result;
    switch (message) {
        case WM_LBUTTONUP:
            if (GetWindowLongA(hwnd, GWL_STYLE) & SS_NOTIFY) NotifyCommand(hwnd, STN_CLICKED);
            return 0;
        default:
            return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

}  // namespace qwin::controls
