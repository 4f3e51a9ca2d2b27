// The plug-in's main unit: the host callbacks it keeps, the viewer registry, and the work
// behind the seven entry points in ordinary C++ terms (the exported adapters are in
// Exports.cpp).
#pragma once

#include <cstdint>

#include "plugin/NbAbi.h"
#include "plugin/ViewerRegistry.h"

namespace plugin {

inline constexpr const char* kPlugInName = "Quorv";
// The author slot names the product, not a person.
inline constexpr const char* kPlugInAuthor = "Quorv";
inline constexpr const char* kPlugInDescription = "Quorv vs 1.01";

void InitPlugIn(nbabi::Slot* name, nbabi::Slot* author, nbabi::Slot* description);
void RegisterPlugIn(nbabi::AddActionProc addAction, nbabi::SetVariableProc setVariable);
void RegisterInterfaceAccess(nbabi::InterfaceAccessProc interfaceAccess);
void RegisterScriptProcessor(nbabi::ScriptProcessorProc scriptProcessor);
bool EditAction(int32_t number, nbabi::Slot* params);
bool ExecAction(int32_t number, nbabi::Slot* params);
void Message(int32_t code);

// The viewers the actions operate on.
ViewerRegistry& Registry();

// Replaces the way the create action constructs a viewer (the viewer unit installs its own;
// until then every create reports that the viewer cannot be created).
void SetViewerFactory(ViewerFactory factory);

}  // namespace plugin
