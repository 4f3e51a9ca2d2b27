// The viewers attached to the host's rectangles, in order of creation, and the interface a
// viewer offers to the actions that operate on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32.h"
#include "plugin/HostServices.h"

namespace plugin {

// One viewer embedded in a rectangle's window. Every method may throw; the action that called
// it turns the failure into its error code.
class Viewer {
  public:
    virtual ~Viewer() = default;

    // Hides the viewer and lets it go: it is destroyed at once, or, while it is running a
    // handler of its own (a retrieval pumps the host's messages), when that returns. Nothing
    // but releasing the reference may follow.
    virtual void Close() = 0;

    virtual void ShowAddressPanel(bool show) = 0;
    virtual void ShowColumnHeaders(bool show) = 0;
    virtual void SetColumnWidths(int32_t titleWidth, int32_t dateWidth) = 0;
    virtual void SetAddressPanelCaptions(const std::string& labelCaption,
                                         const std::string& buttonCaption) = 0;
    virtual void SetColumnHeadings(const std::string& titleHeading,
                                   const std::string& dateHeading) = 0;
    // Puts the address into the viewer and runs its retrieval.
    virtual void GetFeed(const std::string& address) = 0;
    // Puts the item number into the viewer and publishes that item.
    virtual void ReadFeedProperties(const std::string& itemNumber) = 0;
};

// Constructs a viewer, makes `parent` its parent window, gives it the object name and the
// initial address, shows it and fits it to the parent. Throws when the viewer or its feed
// component cannot be created.
using ViewerFactory = std::function<std::shared_ptr<Viewer>(HostServices& host, HWND parent,
                                                            const std::string& objectName,
                                                            const std::string& initialAddress)>;

// Whether two object names denote the same rectangle: a to z match A to Z, every other byte
// must be equal.
bool SameObjectName(std::string_view a, std::string_view b);

class ViewerRegistry {
  public:
    struct Entry {
        std::string objectName;  // as the create action spelled it
        std::shared_ptr<Viewer> viewer;
    };

    ViewerRegistry() = default;
    ViewerRegistry(const ViewerRegistry&) = delete;
    ViewerRegistry& operator=(const ViewerRegistry&) = delete;

    // Position of the first viewer registered under `objectName`.
    std::optional<std::size_t> LookUp(std::string_view objectName) const;
    const Entry& At(std::size_t index) const { return entries_.at(index); }
    std::size_t Size() const { return entries_.size(); }

    void Append(std::string objectName, std::shared_ptr<Viewer> viewer);
    // Takes the viewer out of the registry and hands the caller its reference.
    std::shared_ptr<Viewer> Remove(std::size_t index);

    // Closes and releases every viewer in registry order and leaves the registry empty. A
    // viewer created while this runs goes into the fresh registry and survives.
    void TearDown();

    // Forgets every viewer without closing or destroying it; for the module's unload, when the
    // host may already have destroyed the windows the viewers live in.
    void Abandon();

  private:
    std::vector<Entry> entries_;
};

}  // namespace plugin
