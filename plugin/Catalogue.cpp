#include "plugin/Catalogue.h"

namespace plugin {

namespace {

// The editor shows the rows in this order, so action 6 sits between 3 and 4.
constexpr CatalogueRow kRows[] = {
    {0, "Engine Options", "Basic Functions", 0, {kTypeNone}},
    {kCreate,
     "QuorvCreate",
     "Attach a RSS engine to an existing NeoBook Rectangle object.",
     2,
     {kTypeText, kTypeText}},
    {kDelete,
     "QuorvDelete",
     "Delete a RSS engine previously attached to a Rectangle object.",
     1,
     {kTypeText}},
    {0, "Config Options", "Config Functions", 0, {kTypeNone}},
    {kShowAddressPanel,
     "QuorvShowAddressPanel",
     "Show/Hide address panel.",
     2,
     {kTypeText, kTypeText}},
    {kSetAddressPanelCaptions,
     "QuorvSetAddressPanelCaptions",
     "Set captions for the Label and the Get button.",
     3,
     {kTypeText, kTypeText, kTypeText}},
    {kShowGridHeaders, "QuorvShowGridHeaders", "Show/Hide grid header.", 2, {kTypeText, kTypeText}},
    {kSetGridColsWidths,
     "QuorvSetGridColsWidths",
     "Set grid cols widths.",
     3,
     {kTypeText, kTypeText, kTypeText}},
    {kSetGridColsTitles,
     "QuorvSetGridColsTitles",
     "Set grid cols titles.",
     3,
     {kTypeText, kTypeText, kTypeText}},
    {0, "Feeds Options", "Feeds Functions", 0, {kTypeNone}},
    {kGetFeed, "QuorvGetFeed", "Retrieve an RSS feed.", 2, {kTypeText, kTypeText}},
    {kReadFeedProperties,
     "QuorvReadFeedProperties",
     "Get feed properties.",
     2,
     {kTypeText, kTypeText}},
};

}  // namespace

std::span<const CatalogueRow> Catalogue() {
    return kRows;
}

int ParameterCount(int32_t number) {
    if (number == 0) return -1;
    for (const CatalogueRow& row : kRows)
        if (row.number == number) return row.count;
    return -1;
}

}  // namespace plugin
