// The seven entry points the host finds by name. They only translate the host's calling
// convention (see NbAbi.h) and hand over to the main unit; nothing is thrown across them, as
// every action catches its own failures.
#include <cstdint>

#include "plugin/NbAbi.h"
#include "plugin/NeoRSSViewer.h"
#include "plugin/Quorv.h"

#if NB_REGISTER_ABI
// Exported undecorated through Quorv.def.
#define NB_EXPORT extern "C" NB_ENTRY
#else
#define NB_EXPORT extern "C" __attribute__((visibility("default")))
#endif

using nbabi::Slot;

namespace {

// While the library initialises: the create action builds real viewers from now on.
const bool viewerFactoryInstalled = [] {
    plugin::SetViewerFactory(plugin::NeoRSSViewerFactory());
    return true;
}();

}  // namespace

NB_EXPORT void nbInitPlugIn(intptr_t /*hostValue*/, Slot* name, Slot* author, Slot* description) {
    plugin::InitPlugIn(name, author, description);
}

NB_EXPORT void nbRegisterPlugIn(nbabi::AddActionProc addAction, nbabi::UnusedProc /*unused1*/,
                                nbabi::UnusedProc /*unused2*/, nbabi::SetVariableProc setVariable) {
    plugin::RegisterPlugIn(addAction, setVariable);
}

NB_EXPORT void nbRegisterInterfaceAccess(nbabi::InterfaceAccessProc interfaceAccess) {
    plugin::RegisterInterfaceAccess(interfaceAccess);
}

NB_EXPORT void nbRegisterScriptProcessor(nbabi::ScriptProcessorProc scriptProcessor) {
    plugin::RegisterScriptProcessor(scriptProcessor);
}

NB_EXPORT bool nbEditAction(int32_t action, Slot* params) {
    return plugin::EditAction(action, params);
}

NB_EXPORT bool nbExecAction(int32_t action, Slot* params) {
    return plugin::ExecAction(action, params);
}

NB_EXPORT void nbMessage(int32_t code) {
    plugin::Message(code);
}
