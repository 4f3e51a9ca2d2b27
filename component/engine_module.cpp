#include "component/engine_module.h"

#include <cstring>

#include "ui/SysUtils.h"

namespace component {
namespace {

struct EngineModuleState {
    char path[MAX_PATH] = {};
    HMODULE module = nullptr;
    EngineEntryPoints entries;
    // The module that carries the engine's resource, for loading it again.
    HMODULE resourceModule = nullptr;
    // Components holding an engine instance.
    int components = 0;
    // Released by the host's teardown: unload when no component is left, load on demand.
    bool unloadWhenIdle = false;
    bool reloadOnDemand = false;
};

EngineModuleState state;

template <typename Proc>
void LookUp(Proc& slot, const char* name) {
    slot = reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(state.module, name)));
}

// Writes the resource's bytes into the (just created, still empty) file at `path`.
bool WriteModuleFile(const char* path, const void* bytes, DWORD size) {
    HANDLE file =
        CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes, size, &written, nullptr) && written == size;
    CloseHandle(file);
    return ok;
}

bool Extract(HMODULE resourceModule) {
    // Resource names match without regard to case; the build stores it in upper case.
    HRSRC info = FindResourceA(resourceModule, "kavelnet6_rss_dta", RT_RCDATA);
    if (!info) return false;
    HGLOBAL data = LoadResource(resourceModule, info);
    if (!data) return false;
    const void* bytes = LockResource(data);
    const DWORD size = SizeofResource(resourceModule, info);
    if (!bytes || size == 0) {
        FreeResource(data);
        return false;
    }

    char directory[MAX_PATH] = {};
    const DWORD length = GetTempPathA(MAX_PATH, directory);
    // GetTempFileNameA creates the file, exclusively, so no one can slip another in its place.
    if (length == 0 || length >= MAX_PATH ||
        GetTempFileNameA(directory, kEngineFilePrefix, 0, state.path) == 0) {
        state.path[0] = '\0';
        FreeResource(data);
        return false;
    }
    const bool written = WriteModuleFile(state.path, bytes, size);
    FreeResource(data);
    return written;
}

// The library's initialisation and finalisation. Resources are registered before ordinary
// initialisers run, so the engine's bytes are there to be found.
struct EngineModuleLifetime {
    EngineModuleLifetime() { LoadEngineModule(ui::OwnModule()); }
    ~EngineModuleLifetime() { UnloadEngineModule(); }
    EngineModuleLifetime(const EngineModuleLifetime&) = delete;
    EngineModuleLifetime& operator=(const EngineModuleLifetime&) = delete;
};

EngineModuleLifetime lifetime;

}  // namespace

// Modules that embed the engine link this symbol, so that the loader above comes with it.
extern "C" void quorv_engine_loader() {}

const EngineEntryPoints& EngineEntries() {
    return state.entries;
}

bool LoadEngineModule(HMODULE resourceModule) {
    state.unloadWhenIdle = false;
    state.reloadOnDemand = false;
    if (state.module) return true;
    state.resourceModule = resourceModule;
    state.entries = EngineEntryPoints{};
    state.path[0] = '\0';
    if (!Extract(resourceModule)) {
        // A half-written file is of no use to anyone; do not leave it in the temporary folder.
        if (state.path[0]) DeleteFileA(state.path);
        state.path[0] = '\0';
        return false;
    }
    state.module = LoadLibraryA(state.path);
    if (!state.module) {
        DeleteFileA(state.path);
        state.path[0] = '\0';
        return false;
    }
    LookUp(state.entries.Create, "RSS_Create");
    LookUp(state.entries.Destroy, "RSS_Destroy");
    LookUp(state.entries.Set, "RSS_Set");
    LookUp(state.entries.Get, "RSS_Get");
    LookUp(state.entries.GetLastError, "RSS_GetLastError");
    LookUp(state.entries.CheckIndex, "RSS_CheckIndex");
    LookUp(state.entries.Do, "RSS_Do");
    // Should the process end without unloading us, the file still goes at the next restart.
    MoveFileExA(state.path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    return true;
}

namespace {

void FreeEngineModule() {
    if (state.module) {
        state.entries = EngineEntryPoints{};
        FreeLibrary(state.module);
        state.module = nullptr;
        DeleteFileA(state.path);
    }
    state.path[0] = '\0';
}

}  // namespace

void UnloadEngineModule() {
    state.unloadWhenIdle = false;
    state.reloadOnDemand = false;
    FreeEngineModule();
}

void ReleaseEngineModuleWhenIdle() {
    if (!state.module) return;
    state.reloadOnDemand = true;
    state.unloadWhenIdle = state.components > 0;
    if (!state.unloadWhenIdle) FreeEngineModule();
}

void EngineComponentCreating() {
    // A new component wants the engine after all: it stays, or comes back.
    state.unloadWhenIdle = false;
    if (state.reloadOnDemand && !state.module) {
        LoadEngineModule(state.resourceModule);
        state.reloadOnDemand = !state.module;
    }
}

void EngineComponentCreated() {
    ++state.components;
}

void EngineComponentDestroyed() {
    if (state.components > 0) --state.components;
    if (state.components == 0 && state.unloadWhenIdle) {
        state.unloadWhenIdle = false;
        FreeEngineModule();
    }
}

bool EngineModuleLoaded() {
    return state.module != nullptr;
}

std::string EngineModulePath() {
    return state.module ? std::string(state.path) : std::string();
}

}  // namespace component
