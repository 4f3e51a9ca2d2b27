#include "plugin/NeoRSSViewer.h"

#include <stdexcept>
#include <utility>

#include "viewer/NeoRSS.h"

namespace plugin {

namespace {

class NeoRSSViewer final : public Viewer {
  public:
    explicit NeoRSSViewer(viewer::TNeoRSS* form) : form_(form) {}
    ~NeoRSSViewer() override { LetGo(); }

    void Close() override { LetGo(); }

    void ShowAddressPanel(bool show) override { Form().Panel1->SetVisible(show); }
    void ShowColumnHeaders(bool show) override { Form().lvwItems->SetShowColumnHeaders(show); }
    void SetColumnWidths(int32_t titleWidth, int32_t dateWidth) override {
        Form().lvwItems->SetColumnWidth(0, titleWidth);
        Form().lvwItems->SetColumnWidth(1, dateWidth);
    }
    void SetAddressPanelCaptions(const std::string& labelCaption,
                                 const std::string& buttonCaption) override {
        Form().labURL->SetCaption(labelCaption);
        Form().bRefresh->SetCaption(buttonCaption);
    }
    void SetColumnHeadings(const std::string& titleHeading,
                           const std::string& dateHeading) override {
        Form().lvwItems->SetColumnCaption(0, titleHeading);
        Form().lvwItems->SetColumnCaption(1, dateHeading);
    }
    void GetFeed(const std::string& address) override {
        Form().txtURL->SetText(address);
        Form().labfeed->SetCaption(address);
        Form().Button1Click(form_);
    }
    void ReadFeedProperties(const std::string& itemNumber) override {
        Form().labnum->SetCaption(itemNumber);
        Form().Button2Click(form_);
    }

  private:
    viewer::TNeoRSS& Form() {
        if (!form_) throw std::logic_error("the viewer was closed");
        return *form_;
    }
    // Hides the form and lets it go: it is destroyed now, or when the handler it is running
    // (a retrieval that pumps the host's messages) returns.
    void LetGo() {
        if (viewer::TNeoRSS* form = std::exchange(form_, nullptr)) form->Release();
    }

    viewer::TNeoRSS* form_;
};

}  // namespace

ViewerFactory NeoRSSViewerFactory() {
    return [](HostServices& host, HWND parent, const std::string& objectName,
              const std::string& initialAddress) -> std::shared_ptr<Viewer> {
        viewer::TNeoRSS* form = viewer::TNeoRSS::Embed(
            parent, objectName, initialAddress,
            [&host](const std::string& name, const char* value) { host.SetVariable(name, value); });
        try {
            return std::make_shared<NeoRSSViewer>(form);
        } catch (...) {
            form->Release();
            throw;
        }
    };
}

}  // namespace plugin
