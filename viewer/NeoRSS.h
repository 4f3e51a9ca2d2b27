// The viewer attached to one of the host's rectangles: the form, embedded in the rectangle's
// window and kept at its size.
#pragma once

#include <string>

#include "viewer/Main.h"

namespace viewer {

// The host's notification that a rectangle changed its size (the user-message base plus 250);
// LParam 4 asks the viewer to fit its rectangle again.
inline constexpr UINT kResizeMessage = WM_USER + 250;
inline constexpr LPARAM kResizeFit = 4;

class TNeoRSS : public TFormMain {
  public:
    TNeoRSS(ui::TComponent* AOwner, PublishFn publish);

    // Constructs a viewer inside `parent`, named `objectName`, with `initialAddress` in its
    // address edit, shown and fitted. Throws when it cannot be built (the feed engine is
    // unavailable, a window cannot be created); nothing is left behind then.
    static TNeoRSS* Embed(HWND parent, const std::string& objectName,
                          const std::string& initialAddress, PublishFn publish);

    // The rectangle's name as the create action gave it: the key the viewer is found by.
    const std::string& ObjectName() const { return objectName_; }
    void SetObjectName(const std::string& Value) { objectName_ = Value; }

    // Covers the parent window's whole client area, on top of its siblings.
    void FitToParent();

  protected:
    LRESULT WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) override;

  private:
    std::string objectName_;
};

}  // namespace viewer
