#include "viewer/NeoRSS.h"

#include <memory>

namespace viewer {

TNeoRSS::TNeoRSS(ui::TComponent* AOwner, PublishFn publish)
    : TFormMain(AOwner, std::move(publish)) {}

TNeoRSS* TNeoRSS::Embed(HWND parent, const std::string& objectName,
                        const std::string& initialAddress, PublishFn publish) {
    std::unique_ptr<TNeoRSS> viewer(new TNeoRSS(nullptr, std::move(publish)));
    viewer->SetParentWindow(parent);
    viewer->recname->SetCaption(objectName);
    viewer->txtURL->SetText(initialAddress);
    viewer->SetObjectName(objectName);
    viewer->Show();
    viewer->FitToParent();
    return viewer.release();
}

void TNeoRSS::FitToParent() {
    RECT client{};
    // A parent that answers nothing has an empty client area: the viewer shrinks to nothing.
    if (!GetClientRect(ParentWindow(), &client)) client = RECT{};
    SetWindowPos(Handle(), HWND_TOP, 0, 0, client.right - client.left, client.bottom - client.top,
                 SWP_SHOWWINDOW);
}

LRESULT TNeoRSS::WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) {
    if (Msg == kResizeMessage) {
        // Taken whatever its LParam; only 4 asks for anything.
        if (LParam == kResizeFit) FitToParent();
        return 0;
    }
    return TFormMain::WndProc(Msg, WParam, LParam);
}

}  // namespace viewer
