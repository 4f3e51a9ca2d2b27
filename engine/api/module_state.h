// State the engine module keeps once for all its instances.
#pragma once

#include <cstdint>

namespace engine {

// The module's load and unload notifications (and the exports of the same name) land here.
void StaticInit(intptr_t module);
void StaticDestroy();
// The handle StaticInit recorded, 0 before.
intptr_t ModuleHandle();

}  // namespace engine
