#include "engine/api/module_state.h"

namespace engine {
namespace {
intptr_t moduleHandle = 0;
}

void StaticInit(intptr_t module) {
    moduleHandle = module;
}

void StaticDestroy() {}

intptr_t ModuleHandle() {
    return moduleHandle;
}

}  // namespace engine
