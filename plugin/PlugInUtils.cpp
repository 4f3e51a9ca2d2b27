#include "plugin/PlugInUtils.h"

#include <cstring>

#include "platform/win32.h"

namespace plugin {

void AssignHostString(nbabi::Slot* slot, std::string_view text) {
    text = text.substr(0, text.find('\0'));
    if (*slot != nullptr) {
        GlobalFree(*slot);
        *slot = nullptr;
    }
    auto* block = static_cast<char*>(GlobalAlloc(GMEM_FIXED, text.size() + 1));
    if (block == nullptr) return;
    std::memcpy(block, text.data(), text.size());
    block[text.size()] = '\0';
    *slot = block;
}

void ReleaseHostString(nbabi::Slot* slot) {
    if (*slot != nullptr) GlobalFree(*slot);
    *slot = nullptr;
}

std::string HostStringText(const nbabi::Slot* slot) {
    return *slot != nullptr ? std::string(*slot) : std::string();
}

}  // namespace plugin
