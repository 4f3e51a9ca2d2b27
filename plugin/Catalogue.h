// The actions the plug-in offers the host's action editor, in the order they are registered.
#pragma once

#include <cstdint>
#include <span>

namespace plugin {

// Parameter type codes as the host reads them. Every parameter is text.
inline constexpr uint8_t kTypeNone = 0;
inline constexpr uint8_t kTypeText = 1;

struct CatalogueRow {
    int32_t number;  // 0: a group heading
    const char* name;
    const char* hint;
    int32_t count;     // parameters
    uint8_t types[3];  // one byte per parameter; a heading carries the single byte 0
};

// Action numbers.
enum Action : int32_t {
    kCreate = 1,
    kDelete = 2,
    kShowAddressPanel = 3,
    kShowGridHeaders = 4,
    kSetGridColsWidths = 5,
    kSetAddressPanelCaptions = 6,
    kSetGridColsTitles = 7,
    kGetFeed = 8,
    kReadFeedProperties = 9,
};

// All twelve rows, headings included, in registration order.
std::span<const CatalogueRow> Catalogue();

// The number of parameter slots action `number` reads and writes, or -1 when no action has that
// number (headings included).
int ParameterCount(int32_t number);

}  // namespace plugin
