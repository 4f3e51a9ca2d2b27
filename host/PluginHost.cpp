#include "host/PluginHost.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/base/AsciiCase.h"
#include "host/Show.h"

namespace host {

namespace {

constexpr const char* kWindowClass = "QuorvHostRectangle";
constexpr const char* kMessagesClass = "QuorvHostMessages";
constexpr UINT kLaterMessage = WM_USER + 2;
constexpr std::string_view kServerMark = "@SERVER@";

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    if (from.empty()) return text;
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The host's side of the text-block exchange; the plug-in has its own.
void PutText(nbabi::Slot* slot, const std::string& text) {
    if (*slot != nullptr) GlobalFree(*slot);
    *slot = static_cast<char*>(GlobalAlloc(GMEM_FIXED, text.size() + 1));
    if (*slot != nullptr) std::memcpy(*slot, text.c_str(), text.size() + 1);
}

void FreeText(nbabi::Slot* slot) {
    if (*slot != nullptr) GlobalFree(*slot);
    *slot = nullptr;
}

std::string Quote(const char* text) {
    return text == nullptr ? "null" : '"' + std::string(text) + '"';
}

bool SameName(const std::string& a, const std::string& b) {
    return engine::EqualsNoCase(a, b);
}

int ToInt(const ScriptLine& line, const Word& word) {
    // Decimal with an optional minus sign, within 32 bits; anything else is the script's error.
    const std::string& t = word.text;
    int value = 0;
    auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (t.empty() || error != std::errc() || end != t.data() + t.size())
        throw ScriptError(line.number, "not a number: " + t);
    return value;
}

LRESULT CALLBACK RectangleProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

PluginHost* PluginHost::active_ = nullptr;

PluginHost::PluginHost(std::ostream& out) : sink_(out) {
    active_ = this;
    // The pointer a user sees over the host's page until a plug-in changes it.
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
}

PluginHost::~PluginHost() {
    Close();
    if (active_ == this) active_ = nullptr;
}

bool PluginHost::Load(const std::string& path, std::string& error) {
    module_ = LoadLibraryA(path.c_str());
    if (module_ == nullptr) {
        error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    struct {
        const char* name;
        void* target;
    } const entries[] = {
        {"nbInitPlugIn", &initPlugIn_},
        {"nbRegisterPlugIn", &registerPlugIn_},
        {"nbRegisterInterfaceAccess", &registerInterfaceAccess_},
        {"nbRegisterScriptProcessor", &registerScriptProcessor_},
        {"nbEditAction", &editAction_},
        {"nbExecAction", &execAction_},
        {"nbMessage", &message_},
    };
    for (const auto& entry : entries) {
        FARPROC proc = GetProcAddress(module_, entry.name);
        if (proc == nullptr) {
            error = path + " has no entry point " + entry.name;
            FreeLibrary(module_);
            module_ = nullptr;
            return false;
        }
        // All seven are plain code addresses; the typed pointers say how to call them.
        std::memcpy(entry.target, &proc, sizeof proc);
    }
    return true;
}

void PluginHost::Init() {
    initPlugIn_(0, &nameSlot_, &authorSlot_, &descriptionSlot_);
}

void PluginHost::RegisterPlugIn() {
    catalogue_.clear();
    registerPlugIn_(&AddActionThunk, nullptr, nullptr, &SetVariableThunk);
}

void PluginHost::RegisterInterfaceAccess() {
    registerInterfaceAccess_(&InterfaceAccessThunk);
}

void PluginHost::RegisterScriptProcessor() {
    registerScriptProcessor_(&ScriptProcessorThunk);
}

void PluginHost::Close() {
    if (module_ != nullptr) {
        // As when a publication closes: the plug-in lets go of its viewers before it goes.
        message_(nbabi::kMessageTearDown);
        FreeLibrary(module_);
        module_ = nullptr;
    }
    Flush();
    server_.reset();
    if (messages_ != nullptr) DestroyWindow(messages_);
    messages_ = nullptr;
    for (Rectangle& rect : rectangles_)
        if (rect.window != nullptr) DestroyWindow(rect.window);
    rectangles_.clear();
    if (form_ != nullptr) DestroyWindow(form_);
    form_ = nullptr;
    FreeText(&nameSlot_);
    FreeText(&authorSlot_);
    FreeText(&descriptionSlot_);
}

// ---- callbacks ------------------------------------------------------------------------------

void NB_ENTRY PluginHost::AddActionThunk(NB_ADD_ACTION_PARAMS(number, name, hint, typeList,
                                                              lastIndex, count)) {
    if (active_ != nullptr) active_->OnAddAction(number, name, hint, typeList, lastIndex, count);
}

void NB_ENTRY PluginHost::SetVariableThunk(const char* name, const char* value) {
    if (active_ != nullptr) active_->OnSetVariable(name, value);
}

void NB_ENTRY PluginHost::InterfaceAccessThunk(int32_t request, nbabi::Slot* slot) {
    if (active_ != nullptr) active_->OnInterfaceAccess(request, slot);
}

void NB_ENTRY PluginHost::ScriptProcessorThunk() {}

void PluginHost::OnAddAction(int32_t number, const char* name, const char* hint,
                             const uint8_t* typeList, int32_t lastIndex, int32_t count) {
    CatalogueEntry entry;
    entry.number = number;
    entry.name = name != nullptr ? name : "";
    entry.hint = hint != nullptr ? hint : "";
    if (typeList != nullptr && lastIndex >= 0 && lastIndex < 256)
        entry.types.assign(typeList, typeList + lastIndex + 1);
    entry.count = count;
    catalogue_.push_back(std::move(entry));
}

void PluginHost::OnSetVariable(const char* name, const char* value) {
    std::string key = name != nullptr ? name : "";
    if (trace_) out_ << "set " << key << " = " << Quote(value) << "\n";
    variables_[key] = value != nullptr ? value : "";
}

void PluginHost::OnInterfaceAccess(int32_t request, nbabi::Slot* slot) {
    if (request == nbabi::kRequestObjectAccess) {
        if (access_) PutText(slot, "1");
        return;
    }
    if (request != nbabi::kRequestWindowHandle) return;
    std::string objectName = *slot != nullptr ? *slot : "";
    std::string answer = "0";
    if (Rectangle* rect = FindRectangle(objectName)) {
        answer = rect->handleAnswer ? *rect->handleAnswer
                                    : std::to_string(reinterpret_cast<intptr_t>(rect->window));
    }
    PutText(slot, answer);
}

// ---- scripts --------------------------------------------------------------------------------

void PluginHost::PrintCatalogue() {
    int order = 0;
    for (const CatalogueEntry& e : catalogue_) {
        out_ << ++order << ": " << e.number << " \"" << e.name << "\" \"" << e.hint << "\" types=";
        for (std::size_t i = 0; i < e.types.size(); ++i)
            out_ << (i > 0 ? "," : "") << static_cast<int>(e.types[i]);
        out_ << " count=" << e.count << "\n";
    }
    Flush();
}

void PluginHost::Run(const std::vector<ScriptLine>& script) {
    for (const ScriptLine& line : script) RunLine(line);
    for (std::size_t i = 0; i < laters_.size(); ++i)
        if (!latersRun_[i]) out_ << "later from line " << laters_[i].number << ": did not run\n";
    Flush();
}

void PluginHost::RunLine(const ScriptLine& line) {
    try {
        ScriptLine expanded = Expanded(line);
        if (expanded.words.front().text.front() == '!')
            RunCommand(expanded);
        else
            RunAction(expanded);
    } catch (...) {
        Flush();
        throw;
    }
    Flush();
    // A later line that failed inside a message pump could not stop the run there.
    if (laterError_) {
        ScriptError error = *laterError_;
        laterError_.reset();
        throw error;
    }
}

ScriptLine PluginHost::Expanded(const ScriptLine& line) const {
    if (!server_) return line;
    ScriptLine expanded = line;
    for (Word& word : expanded.words)
        word.text = ReplaceAll(word.text, kServerMark, server_->HostAndPort());
    return expanded;
}

void PluginHost::Flush() {
    std::string text = out_.str();
    out_.str("");
    if (server_) text = ReplaceAll(std::move(text), server_->HostAndPort(), kServerMark);
    sink_ << text;
    sink_.flush();
}

void PluginHost::Serve(const std::string& body) {
    if (!server_) server_ = std::make_unique<LoopbackServer>();
    std::string error;
    if (!server_->Serve(body, error)) {
        server_.reset();
        throw std::runtime_error(error);
    }
}

void PluginHost::PumpFor(int milliseconds) {
    DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        DWORD spent = GetTickCount() - start;
        if (milliseconds <= 0 || spent >= static_cast<DWORD>(milliseconds)) break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(milliseconds) - spent,
                                  QS_ALLINPUT);
    }
    Flush();
}

void PluginHost::Later(const ScriptLine& line) {
    if (messages_ == nullptr) {
        HINSTANCE instance = GetModuleHandleA(nullptr);
        WNDCLASSA wc{};
        wc.lpfnWndProc = &PluginHost::LaterProc;
        wc.hInstance = instance;
        wc.lpszClassName = kMessagesClass;
        RegisterClassA(&wc);
        messages_ = CreateWindowExA(0, kMessagesClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                    instance, nullptr);
        if (messages_ == nullptr)
            throw std::runtime_error("cannot create the host's message window (error " +
                                     std::to_string(GetLastError()) + ")");
    }
    ScriptLine inner{line.number, {line.words.begin() + 1, line.words.end()}};
    laters_.push_back(std::move(inner));
    latersRun_.push_back(false);
    PostMessageA(messages_, kLaterMessage, laters_.size() - 1, 0);
}

LRESULT CALLBACK PluginHost::LaterProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kLaterMessage && active_ != nullptr) {
        active_->RunLater(static_cast<std::size_t>(wParam));
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void PluginHost::RunLater(std::size_t index) {
    if (index >= laters_.size() || latersRun_[index]) return;
    latersRun_[index] = true;
    ScriptLine line = laters_[index];
    out_ << "later from line " << line.number << ":\n";
    // Whoever pumps (the engine, inside a fetch) must not see a failure of ours; the run
    // stops after the line that was running.
    try {
        if (line.words.front().text.front() == '!')
            RunCommand(Expanded(line));
        else
            RunAction(Expanded(line));
    } catch (const ScriptError& e) {
        if (!laterError_) laterError_ = e;
    } catch (const std::exception& e) {
        if (!laterError_) laterError_ = ScriptError(line.number, e.what());
    }
}

HWND PluginHost::NeedChild(const ScriptLine& line, HWND found, const std::string& what) {
    if (found == nullptr)
        throw ScriptError(line.number, "no " + what + " in " + line.words[1].text);
    return found;
}

void PluginHost::RunAction(const ScriptLine& line) {
    const std::string& name = line.words.front().text;
    const CatalogueEntry* action = nullptr;
    for (const CatalogueEntry& e : catalogue_)
        if (e.number != 0 && e.name == name) action = &e;
    if (action == nullptr) throw ScriptError(line.number, "unknown action " + name);
    int given = static_cast<int>(line.words.size()) - 1;
    if (given != action->count)
        throw ScriptError(line.number, name + " takes " + std::to_string(action->count) +
                                           " parameter" + (action->count == 1 ? "" : "s") +
                                           ", got " + std::to_string(given));
    std::vector<nbabi::Slot> slots(static_cast<std::size_t>(given) + 1, nullptr);
    for (int i = 0; i < given; ++i)
        PutText(&slots[static_cast<std::size_t>(i)],
                line.words[static_cast<std::size_t>(i) + 1].text);
    bool result = execAction_(action->number, slots.data());
    for (nbabi::Slot& slot : slots) FreeText(&slot);
    out_ << name << ": " << (result ? "true" : "false") << "\n";
}

void PluginHost::EditOrExec(const ScriptLine& line, bool edit) {
    int number = ToInt(line, line.words[1]);
    std::size_t given = line.words.size() - 2;
    // The real host always passes one slot per parameter, so a script that gives fewer gets
    // null slots for the rest. Before registration the host knows no parameter counts: a few
    // null slots more keep a plug-in that reads its usual slots inside the array.
    std::size_t count = given;
    for (const CatalogueEntry& e : catalogue_)
        if (e.number != 0 && e.number == number && e.count > 0)
            count = std::max(count, static_cast<std::size_t>(e.count));
    constexpr std::size_t kGuardSlots = 8;
    // The first slot beyond the action's shows a plug-in that touches too many.
    std::vector<nbabi::Slot> slots(count + 1 + kGuardSlots, nullptr);
    for (std::size_t i = 0; i < given; ++i) {
        const Word& w = line.words[i + 2];
        if (w.quoted)
            PutText(&slots[i], w.text);
        else if (w.text != "null")
            throw ScriptError(line.number, "a slot is a quoted text or null, not " + w.text);
    }
    bool result = edit ? editAction_(number, slots.data()) : execAction_(number, slots.data());
    out_ << (edit ? "edit " : "exec ") << number << ": " << (result ? "true" : "false") << "\n";
    if (edit) {
        for (std::size_t i = 0; i < count; ++i)
            out_ << "  " << i + 1 << " " << Quote(slots[i]) << "\n";
    }
    for (std::size_t i = count; i < slots.size(); ++i)
        if (slots[i] != nullptr) out_ << "  spare slot written: " << Quote(slots[i]) << "\n";
    for (nbabi::Slot& slot : slots) FreeText(&slot);
}

PluginHost::Rectangle* PluginHost::FindRectangle(const std::string& name) {
    for (Rectangle& rect : rectangles_)
        if (SameName(rect.name, name)) return &rect;
    return nullptr;
}

PluginHost::Rectangle& PluginHost::NeedRectangle(const ScriptLine& line, const std::string& name) {
    Rectangle* rect = FindRectangle(name);
    if (rect == nullptr) throw ScriptError(line.number, "no rectangle named " + name);
    return *rect;
}

void PluginHost::MakeRectangle(const std::string& name, int width, int height, int x, int y) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    if (form_ == nullptr) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = &RectangleProc;
        wc.hInstance = instance;
        wc.lpszClassName = kWindowClass;
        RegisterClassA(&wc);
        // The page the rectangles sit on.
        form_ =
            CreateWindowExA(0, kWindowClass, "Quorv host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                            0, 0, 1024, 768, nullptr, nullptr, instance, nullptr);
        if (form_ == nullptr)
            throw std::runtime_error("cannot create the host window (error " +
                                     std::to_string(GetLastError()) + ")");
    }
    HWND window =
        CreateWindowExA(0, kWindowClass, name.c_str(), WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, x,
                        y, width, height, form_, nullptr, instance, nullptr);
    if (window == nullptr)
        throw std::runtime_error("cannot create the window of " + name + " (error " +
                                 std::to_string(GetLastError()) + ")");
    rectangles_.push_back(Rectangle{name, window, std::nullopt});
}

void PluginHost::NotifyChildren(HWND window, intptr_t lParam) {
    std::vector<HWND> children;
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    for (HWND child : children) SendMessageA(child, nbabi::kResizeMessage, 0, lParam);
}

void PluginHost::PrintGeometry(const Rectangle& rect) {
    RECT client{};
    GetClientRect(rect.window, &client);
    out_ << rect.name << ": client " << client.right - client.left << "x"
         << client.bottom - client.top << "\n";
    // Rectangles have no border, so their client area starts where the window does.
    RECT origin{};
    GetWindowRect(rect.window, &origin);
    int index = 0;
    for (HWND child = GetWindow(rect.window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r{};
        GetWindowRect(child, &r);
        out_ << "  child " << ++index << ": " << r.left - origin.left << "," << r.top - origin.top
             << " " << r.right - r.left << "x" << r.bottom - r.top
             << (IsWindowVisible(child) ? " visible" : " hidden") << "\n";
    }
}

void PluginHost::RunCommand(const ScriptLine& line) {
    const std::string& command = line.words.front().text;
    auto arg = [&](std::size_t i) -> const std::string& { return line.words[i].text; };
    std::size_t args = line.words.size() - 1;
    try {
        if (command == "!init") {
            Init();
        } else if (command == "!register") {
            RegisterPlugIn();
        } else if (command == "!register-access") {
            RegisterInterfaceAccess();
        } else if (command == "!register-script") {
            RegisterScriptProcessor();
        } else if (command == "!plugin") {
            out_ << "name " << Quote(nameSlot_) << " author " << Quote(authorSlot_)
                 << " description " << Quote(descriptionSlot_) << "\n";
        } else if (command == "!catalogue") {
            PrintCatalogue();
        } else if (command == "!rect") {
            if (FindRectangle(arg(1)) != nullptr)
                throw ScriptError(line.number, "a rectangle named " + arg(1) + " exists already");
            int x = args >= 4 ? ToInt(line, line.words[4]) : 0;
            int y = args >= 5 ? ToInt(line, line.words[5]) : 0;
            MakeRectangle(arg(1), ToInt(line, line.words[2]), ToInt(line, line.words[3]), x, y);
        } else if (command == "!resize") {
            Rectangle& rect = NeedRectangle(line, arg(1));
            SetWindowPos(rect.window, nullptr, 0, 0, ToInt(line, line.words[2]),
                         ToInt(line, line.words[3]), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            NotifyChildren(rect.window, nbabi::kResizeFit);
        } else if (command == "!notify") {
            NotifyChildren(NeedRectangle(line, arg(1)).window, ToInt(line, line.words[2]));
        } else if (command == "!geometry") {
            PrintGeometry(NeedRectangle(line, arg(1)));
        } else if (command == "!handle") {
            NeedRectangle(line, arg(1)).handleAnswer = arg(2);
        } else if (command == "!access") {
            access_ = true;
        } else if (command == "!noaccess") {
            access_ = false;
        } else if (command == "!message") {
            message_(ToInt(line, line.words[1]));
        } else if (command == "!edit" || command == "!exec") {
            EditOrExec(line, command == "!edit");
        } else if (command == "!set") {
            variables_[arg(1)] = arg(2);
        } else if (command == "!print") {
            auto it = variables_.find(arg(1));
            if (it == variables_.end())
                out_ << arg(1) << " is not set\n";
            else
                out_ << arg(1) << "=" << it->second << "\n";
        } else if (command == "!vars") {
            for (const auto& [name, value] : variables_) out_ << name << "=" << value << "\n";
        } else if (command == "!trace") {
            if (arg(1) != "on" && arg(1) != "off")
                throw ScriptError(line.number, "!trace takes on or off");
            trace_ = arg(1) == "on";
        } else if (command == "!echo") {
            out_ << arg(1) << "\n";
        } else if (command == "!pump") {
            PumpFor(args >= 1 ? ToInt(line, line.words[1]) : 0);
        } else if (command == "!show") {
            Rectangle& rect = NeedRectangle(line, arg(1));
            RECT client{};
            GetClientRect(rect.window, &client);
            out_ << rect.name << ": client " << client.right << "x" << client.bottom << "\n";
            DrawWindows(out_, rect.window);
        } else if (command == "!click") {
            HWND list = NeedChild(line, FindListView(NeedRectangle(line, arg(1)).window),
                                  "visible list view");
            if (!ClickRow(list, ToInt(line, line.words[2]) - 1))
                throw ScriptError(line.number, "the list has no row " + arg(2));
        } else if (command == "!press") {
            HWND button = NeedChild(line, FindButton(NeedRectangle(line, arg(1)).window, arg(2)),
                                    "visible button " + QuotedText(arg(2)));
            SendMessageA(button, BM_CLICK, 0, 0);
        } else if (command == "!type") {
            TypeText(NeedChild(line, FindAddressEdit(NeedRectangle(line, arg(1)).window),
                               "visible single-line edit"),
                     arg(2));
        } else if (command == "!cursor") {
            out_ << "cursor " << CursorShape() << "\n";
        } else if (command == "!later") {
            Later(line);
        } else if (command == "!serve") {
            std::string path = arg(1);
            if (!scriptFolder_.empty() && path.front() != '/' &&
                path.find(':') == std::string::npos)
                path = scriptFolder_ + "/" + path;
            std::ifstream in(path, std::ios::binary);
            if (!in) throw ScriptError(line.number, "cannot read " + arg(1));
            std::ostringstream body;
            body << in.rdbuf();
            Serve(body.str());
        } else if (command == "!requests") {
            const std::vector<std::string> none;
            const auto& requests = server_ ? server_->Requests() : none;
            out_ << requests.size() << " request" << (requests.size() == 1 ? "" : "s") << "\n";
            for (const std::string& request : requests) out_ << "  " << request << "\n";
        }
    } catch (const ScriptError&) {
        throw;
    } catch (const std::exception& e) {
        throw ScriptError(line.number, e.what());
    }
}

}  // namespace host
