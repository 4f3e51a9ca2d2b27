#include "plugin/ViewerRegistry.h"

#include "engine/base/AsciiCase.h"

namespace plugin {

bool SameObjectName(std::string_view a, std::string_view b) {
    return engine::EqualsNoCase(a, b);
}

void ViewerRegistry::Abandon() {
    for (Entry& entry : entries_) new std::shared_ptr<Viewer>(std::move(entry.viewer));
    entries_.clear();
}

std::optional<std::size_t> ViewerRegistry::LookUp(std::string_view objectName) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (SameObjectName(entries_[i].objectName, objectName)) return i;
    return std::nullopt;
}

void ViewerRegistry::Append(std::string objectName, std::shared_ptr<Viewer> viewer) {
    entries_.push_back(Entry{std::move(objectName), std::move(viewer)});
}

std::shared_ptr<Viewer> ViewerRegistry::Remove(std::size_t index) {
    std::shared_ptr<Viewer> viewer = std::move(entries_.at(index).viewer);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    return viewer;
}

void ViewerRegistry::TearDown() {
    // Closing a viewer may run host code that comes back into the plug-in; work on our own copy
    // so that the registry is already the fresh, empty one by then.
    std::vector<Entry> old;
    old.swap(entries_);
    for (Entry& entry : old) {
        try {
            entry.viewer->Close();
        } catch (...) {
            // A viewer that fails to hide is still released.
        }
        entry.viewer.reset();
    }
}

}  // namespace plugin
