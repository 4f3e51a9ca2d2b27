// Texts exchanged with the host live in fixed global-heap blocks held in host-string slots.
// Whoever puts a new block into a slot first frees the one that was there.
#pragma once

#include <string>
#include <string_view>

#include "plugin/NbAbi.h"

namespace plugin {

// Frees the slot's block, if any, and stores a fresh block holding `text` up to its first zero
// byte. When no block can be allocated the slot is left null.
void AssignHostString(nbabi::Slot* slot, std::string_view text);

// Frees the slot's block, if any, and leaves the slot null.
void ReleaseHostString(nbabi::Slot* slot);

// The slot's text; a null slot reads as empty text.
std::string HostStringText(const nbabi::Slot* slot);

}  // namespace plugin
