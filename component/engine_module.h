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

// The host has let go of every viewer: frees the engine and deletes its file now, or, while a
// component still lives (a viewer whose retrieval has not returned yet), when the last one is
// destroyed. The next component to be created loads the engine again.
void ReleaseEngineModuleWhenIdle();

// For the component: called before it asks for an engine instance (loads again an engine
// released above) and after it has released its instance.
void EngineComponentCreating();
void EngineComponentCreated();
void EngineComponentDestroyed();

bool EngineModuleLoaded();
// The temporary file the loaded engine came from; empty when none is loaded.
std::string EngineModulePath();

}  // namespace component
