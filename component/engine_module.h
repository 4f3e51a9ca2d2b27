// The feed engine module the plug-in carries inside itself: written out to a temporary file at
// library initialisation, loaded, its entry points looked up; freed and deleted at finalisation.
#pragma once

#include <string>

#include "engine/api/kvlrss_api.h"
#include "platform/win32.h"

namespace component {

// The resource that holds the engine module's bytes (type RT_RCDATA).
inline constexpr const char* kEngineResourceName = "KAVELNET6_RSS_DTA";
// The prefix of the temporary file the module is written to.
inline constexpr const char* kEngineFilePrefix = "~kv";

// The seven entry points the component calls; each null until found.
struct EngineEntryPoints {
    decltype(&RSS_Create) Create = nullptr;
    decltype(&RSS_Destroy) Destroy = nullptr;
    decltype(&RSS_Set) Set = nullptr;
    decltype(&RSS_Get) Get = nullptr;
    decltype(&RSS_GetLastError) GetLastError = nullptr;
    decltype(&RSS_CheckIndex) CheckIndex = nullptr;
    decltype(&RSS_Do) Do = nullptr;
};

// The process's table (one engine module serves every component).
const EngineEntryPoints& EngineEntries();

// Extracts the engine from `resourceModule`'s resource and loads it. A second call while an
// engine is loaded does nothing. False when the engine is unavailable afterwards.
bool LoadEngineModule(HMODULE resourceModule);
// Frees the engine and deletes its file; does nothing when none is loaded.
void UnloadEngineModule();

bool EngineModuleLoaded();
// The temporary file the loaded engine came from; empty when none is loaded.
std::string EngineModulePath();

}  // namespace component
