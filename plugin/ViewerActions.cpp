#include "plugin/ViewerActions.h"

#include <stdexcept>

#include "plugin/Catalogue.h"
#include "ui/SysUtils.h"

namespace plugin {

std::optional<int32_t> ParseInt32(std::string_view text) {
    return ui::StrToInt32(text);
}

namespace {

int32_t WidthFrom(const std::string& text) {
    // An author who leaves a width out, or gives 0, gets a narrow but visible column.
    std::optional<int32_t> width = ParseInt32(text.empty() || text == "0" ? "50" : text);
    if (!width) throw std::invalid_argument("'" + text + "' is not a valid integer value");
    return *width;
}

}  // namespace

ViewerActions::ViewerActions(HostServices& host, ViewerRegistry& registry, ViewerFactory factory)
    : host_(host), registry_(registry), factory_(std::move(factory)) {}

bool ViewerActions::Run(int32_t number, std::span<const std::string> params) {
    int count = ParameterCount(number);
    if (count < 0 || params.size() < static_cast<std::size_t>(count)) return false;
    const auto& p = params;
    switch (number) {
        case kCreate:
            return Create(p[0], p[1]);
        case kDelete:
            return Delete(p[0]);
        case kShowAddressPanel:
            return ShowAddressPanel(p[0], p[1]);
        case kShowGridHeaders:
            return ShowGridHeaders(p[0], p[1]);
        case kSetGridColsWidths:
            return SetGridColsWidths(p[0], p[1], p[2]);
        case kSetAddressPanelCaptions:
            return SetAddressPanelCaptions(p[0], p[1], p[2]);
        case kSetGridColsTitles:
            return SetGridColsTitles(p[0], p[1], p[2]);
        case kGetFeed:
            return GetFeed(p[0], p[1]);
        case kReadFeedProperties:
            return ReadFeedProperties(p[0], p[1]);
        default:
            return false;
    }
}

bool ViewerActions::Create(const std::string& objectName, const std::string& initialAddress) {
    Report(nullptr);
    try {
        if (!host_.HasObjectAccess()) {
            Report(kErrNoAccess);
            return false;
        }
        Delete(objectName);
        std::string handleText = host_.WindowHandleText(objectName);
        std::optional<int32_t> handle = ParseInt32(handleText);
        if (!handle) throw std::invalid_argument("'" + handleText + "' is not a window handle");
        if (*handle == 0) {
            Report(kErrNoViewer);
            return false;
        }
        if (!factory_) throw std::runtime_error("no viewer implementation");
        HWND parent = reinterpret_cast<HWND>(static_cast<intptr_t>(*handle));
        std::shared_ptr<Viewer> viewer = factory_(host_, parent, objectName, initialAddress);
        if (!viewer) throw std::runtime_error("viewer not created");
        registry_.Append(objectName, std::move(viewer));
        Report(kErrOk);
        return true;
    } catch (...) {
        Report(kErrCreate);
        return false;
    }
}

bool ViewerActions::Delete(const std::string& objectName) {
    Report(nullptr);
    try {
        std::optional<std::size_t> index = registry_.LookUp(objectName);
        if (!index) return false;
        std::shared_ptr<Viewer> viewer = registry_.At(*index).viewer;
        viewer->Close();
        // Closing may have run host code that changed the registry; find the viewer again.
        for (std::size_t i = 0; i < registry_.Size(); ++i) {
            if (registry_.At(i).viewer == viewer) {
                registry_.Remove(i);
                break;
            }
        }
        // A viewer still busy inside its own retrieval holds a reference of its own and is
        // destroyed when that returns.
        viewer.reset();
        Report(kErrOk);
        return true;
    } catch (...) {
        return false;
    }
}

template <class Work>
bool ViewerActions::OnViewer(const std::string& objectName, const char* failureCode, Work work) {
    Report(nullptr);
    try {
        std::optional<std::size_t> index = registry_.LookUp(objectName);
        if (!index) {
            Report(kErrNoViewer);
            return false;
        }
        // Our own reference keeps the viewer alive should the host delete it while the work
        // pumps messages.
        std::shared_ptr<Viewer> viewer = registry_.At(*index).viewer;
        work(*viewer);
        Report(kErrOk);
        return true;
    } catch (...) {
        Report(failureCode);
        return false;
    }
}

bool ViewerActions::ShowAddressPanel(const std::string& objectName, const std::string& flag) {
    return OnViewer(objectName, kErrLook, [&](Viewer& v) { v.ShowAddressPanel(flag == "1"); });
}

bool ViewerActions::ShowGridHeaders(const std::string& objectName, const std::string& flag) {
    return OnViewer(objectName, kErrLook, [&](Viewer& v) { v.ShowColumnHeaders(flag == "1"); });
}

bool ViewerActions::SetGridColsWidths(const std::string& objectName, const std::string& titleWidth,
                                      const std::string& dateWidth) {
    return OnViewer(objectName, kErrLook, [&](Viewer& v) {
        // Both are checked before either column changes.
        int32_t title = WidthFrom(titleWidth);
        int32_t date = WidthFrom(dateWidth);
        v.SetColumnWidths(title, date);
    });
}

bool ViewerActions::SetAddressPanelCaptions(const std::string& objectName,
                                            const std::string& labelCaption,
                                            const std::string& buttonCaption) {
    return OnViewer(objectName, kErrLook,
                    [&](Viewer& v) { v.SetAddressPanelCaptions(labelCaption, buttonCaption); });
}

bool ViewerActions::SetGridColsTitles(const std::string& objectName,
                                      const std::string& titleHeading,
                                      const std::string& dateHeading) {
    return OnViewer(objectName, kErrLook,
                    [&](Viewer& v) { v.SetColumnHeadings(titleHeading, dateHeading); });
}

bool ViewerActions::GetFeed(const std::string& objectName, const std::string& address) {
    return OnViewer(objectName, kErrGetFeed, [&](Viewer& v) { v.GetFeed(address); });
}

bool ViewerActions::ReadFeedProperties(const std::string& objectName,
                                       const std::string& itemNumber) {
    return OnViewer(objectName, kErrReadProperties,
                    [&](Viewer& v) { v.ReadFeedProperties(itemNumber); });
}

}  // namespace plugin
