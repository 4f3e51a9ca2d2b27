// The stand-in for the authoring tool: loads a plug-in, offers it the host callbacks, keeps
// the action catalogue and the variables, owns the rectangles, and runs action scripts.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "host/LoopbackServer.h"
#include "host/Script.h"
#include "platform/win32.h"
#include "plugin/NbAbi.h"

namespace host {

struct CatalogueEntry {
    int32_t number = 0;
    std::string name;
    std::string hint;
    std::vector<uint8_t> types;
    int32_t count = 0;
};

class PluginHost {
  public:
    explicit PluginHost(std::ostream& out);
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    // Loads the plug-in and looks up its seven entry points. On failure `error` says why.
    bool Load(const std::string& path, std::string& error);

    void Init();
    void RegisterPlugIn();
    void RegisterInterfaceAccess();
    void RegisterScriptProcessor();

    // Runs every line; throws ScriptError naming the line that failed.
    void Run(const std::vector<ScriptLine>& script);
    // Relative file names in scripts (!serve) are taken from this folder.
    void SetScriptFolder(std::string folder) { scriptFolder_ = std::move(folder); }
    // Starts the loopback server with `body` (see !serve).
    void Serve(const std::string& body);
    // Dispatches the thread's messages for `milliseconds` (so that windows on a screen paint).
    void PumpFor(int milliseconds);

    void PrintCatalogue();
    const std::vector<CatalogueEntry>& Catalogue() const { return catalogue_; }
    const std::map<std::string, std::string>& Variables() const { return variables_; }

    // Sends the teardown message and unloads the plug-in (also done by the destructor).
    void Close();

  private:
    struct Rectangle {
        std::string name;
        HWND window = nullptr;
        std::optional<std::string> handleAnswer;  // set by !handle
    };

    void RunLine(const ScriptLine& line);
    void RunAction(const ScriptLine& line);
    void RunCommand(const ScriptLine& line);
    void EditOrExec(const ScriptLine& line, bool edit);
    void MakeRectangle(const std::string& name, int width, int height, int x, int y);
    Rectangle* FindRectangle(const std::string& name);
    Rectangle& NeedRectangle(const ScriptLine& line, const std::string& name);
    void NotifyChildren(HWND window, intptr_t lParam);
    void PrintGeometry(const Rectangle& rect);
    HWND NeedChild(const ScriptLine& line, HWND found, const std::string& what);
    void Later(const ScriptLine& line);
    void RunLater(std::size_t index);
    static LRESULT CALLBACK LaterProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Words with the server's address in place of @SERVER@.
    ScriptLine Expanded(const ScriptLine& line) const;
    // Writes what the line printed to the real output, with @SERVER@ in place of the server's
    // address, so that runs on different ports print the same bytes.
    void Flush();

    // Callbacks, reached through the one active host.
    void OnAddAction(int32_t number, const char* name, const char* hint, const uint8_t* typeList,
                     int32_t lastIndex, int32_t count);
    void OnSetVariable(const char* name, const char* value);
    void OnInterfaceAccess(int32_t request, nbabi::Slot* slot);
    static void NB_ENTRY AddActionThunk(NB_ADD_ACTION_PARAMS(number, name, hint, typeList,
                                                             lastIndex, count));
    static void NB_ENTRY SetVariableThunk(const char* name, const char* value);
    static void NB_ENTRY InterfaceAccessThunk(int32_t request, nbabi::Slot* slot);
    static void NB_ENTRY ScriptProcessorThunk();

    std::ostream& sink_;
    std::ostringstream out_;
    HMODULE module_ = nullptr;
    nbabi::InitPlugInProc initPlugIn_ = nullptr;
    nbabi::RegisterPlugInProc registerPlugIn_ = nullptr;
    nbabi::RegisterInterfaceAccessProc registerInterfaceAccess_ = nullptr;
    nbabi::RegisterScriptProcessorProc registerScriptProcessor_ = nullptr;
    nbabi::EditActionProc editAction_ = nullptr;
    nbabi::ExecActionProc execAction_ = nullptr;
    nbabi::MessageProc message_ = nullptr;

    nbabi::Slot nameSlot_ = nullptr;
    nbabi::Slot authorSlot_ = nullptr;
    nbabi::Slot descriptionSlot_ = nullptr;

    std::vector<CatalogueEntry> catalogue_;
    std::map<std::string, std::string> variables_;
    std::vector<Rectangle> rectangles_;
    HWND form_ = nullptr;
    HWND messages_ = nullptr;  // the hidden window that runs !later lines
    std::vector<ScriptLine> laters_;
    std::vector<bool> latersRun_;
    std::optional<ScriptError> laterError_;
    std::unique_ptr<LoopbackServer> server_;
    std::string scriptFolder_;
    bool access_ = true;
    bool trace_ = false;

    static PluginHost* active_;
};

}  // namespace host
