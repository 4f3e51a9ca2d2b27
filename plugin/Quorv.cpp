#include "plugin/Quorv.h"

#include <string>
#include <vector>

#include "component/engine_module.h"
#include "plugin/Catalogue.h"
#include "plugin/PlugInUtils.h"
#include "plugin/ViewerActions.h"

namespace plugin {

namespace {

// The host's callbacks as the entry points received them; null until registered.
struct Callbacks {
    nbabi::AddActionProc addAction = nullptr;
    nbabi::SetVariableProc setVariable = nullptr;
    nbabi::InterfaceAccessProc interfaceAccess = nullptr;
    nbabi::ScriptProcessorProc scriptProcessor = nullptr;
};

class CallbackHost final : public HostServices {
  public:
    explicit CallbackHost(const Callbacks& callbacks) : callbacks_(callbacks) {}

    void SetVariable(const std::string& name, const char* value) override {
        // An action that runs before the host registered its callbacks writes nothing.
        if (callbacks_.setVariable != nullptr) callbacks_.setVariable(name.c_str(), value);
    }

    bool HasObjectAccess() override {
        if (callbacks_.interfaceAccess == nullptr) return false;
        nbabi::Slot slot = nullptr;
        callbacks_.interfaceAccess(nbabi::kRequestObjectAccess, &slot);
        bool access = slot != nullptr;
        ReleaseHostString(&slot);
        return access;
    }

    std::string WindowHandleText(const std::string& objectName) override {
        if (callbacks_.interfaceAccess == nullptr) return std::string();
        nbabi::Slot slot = nullptr;
        AssignHostString(&slot, objectName);
        callbacks_.interfaceAccess(nbabi::kRequestWindowHandle, &slot);
        std::string text = HostStringText(&slot);
        ReleaseHostString(&slot);
        return text;
    }

  private:
    const Callbacks& callbacks_;
};

struct State {
    Callbacks callbacks;
    CallbackHost host{callbacks};
    ViewerRegistry registry;
    ViewerActions actions{host, registry, ViewerFactory()};

    // The module is being unloaded. Viewers the host did not tear down are left alone: their
    // windows may be gone already, and so may the engine they would release.
    ~State() { registry.Abandon(); }
};

State& TheState() {
    static State state;
    return state;
}

}  // namespace

void InitPlugIn(nbabi::Slot* name, nbabi::Slot* author, nbabi::Slot* description) {
    AssignHostString(name, kPlugInName);
    AssignHostString(author, kPlugInAuthor);
    AssignHostString(description, kPlugInDescription);
}

void RegisterPlugIn(nbabi::AddActionProc addAction, nbabi::SetVariableProc setVariable) {
    Callbacks& callbacks = TheState().callbacks;
    callbacks.addAction = addAction;
    callbacks.setVariable = setVariable;
    if (addAction == nullptr) return;
    for (const CatalogueRow& row : Catalogue()) {
        int32_t typeBytes = row.count > 0 ? row.count : 1;
        nbabi::CallAddAction(addAction, row.number, row.name, row.hint, row.types, typeBytes - 1,
                             row.count);
    }
}

void RegisterInterfaceAccess(nbabi::InterfaceAccessProc interfaceAccess) {
    TheState().callbacks.interfaceAccess = interfaceAccess;
}

void RegisterScriptProcessor(nbabi::ScriptProcessorProc scriptProcessor) {
    TheState().callbacks.scriptProcessor = scriptProcessor;
}

bool EditAction(int32_t number, nbabi::Slot* params) {
    int count = ParameterCount(number);
    if (count < 0) return false;
    // No dialog: each slot gets a fresh block with the text it had, so the host always gets
    // back blocks of ours, and a null slot an empty one.
    for (int i = 0; i < count; ++i) AssignHostString(&params[i], HostStringText(&params[i]));
    return true;
}

bool ExecAction(int32_t number, nbabi::Slot* params) {
    int count = ParameterCount(number);
    if (count < 0) return false;
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) texts.push_back(HostStringText(&params[i]));
    return TheState().actions.Run(number, texts);
}

void Message(int32_t code) {
    if (code != nbabi::kMessageTearDown) return;
    TheState().registry.TearDown();
    // With no viewer left the engine module (and its temporary file) can go; a viewer still
    // finishing its retrieval takes it along when it is destroyed, and the next create brings
    // it back.
    component::ReleaseEngineModuleWhenIdle();
}

ViewerRegistry& Registry() {
    return TheState().registry;
}

void SetViewerFactory(ViewerFactory factory) {
    TheState().actions.SetFactory(std::move(factory));
}

}  // namespace plugin
