#include "engine/api/module_state.h"

#include "engine/net/WinsockLoader.h"

namespace engine {
namespace {
intptr_t moduleHandle = 0;
}

void StaticInit(intptr_t module) {
    moduleHandle = module;
    WinsockLoader::ProcessInit(reinterpret_cast<HINSTANCE>(module));
}

void StaticDestroy() {
    WinsockLoader::ProcessDestroy();
}

intptr_t ModuleHandle() {
    return moduleHandle;
}

}  // namespace engine
