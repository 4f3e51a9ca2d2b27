#include "engine/net/WinsockLoader.h"

#include <cstring>

#include "engine/base/ResultCodes.h"

namespace engine {

namespace {

// Harmless results for every slot while the library is not there.
#define KVL_WINSOCK_FALLBACK(ordinal, name, result, params, fallback) \
    result WINAPI Fallback_##name params {                            \
        return fallback;                                              \
    }
KVL_WINSOCK_ENTRIES(KVL_WINSOCK_FALLBACK)
#undef KVL_WINSOCK_FALLBACK

WinsockEntryPoints Fallbacks() {
    WinsockEntryPoints table;
#define KVL_WINSOCK_DEFAULT(ordinal, name, result, params, fallback) \
    table.name##_ = &Fallback_##name;
    KVL_WINSOCK_ENTRIES(KVL_WINSOCK_DEFAULT)
#undef KVL_WINSOCK_DEFAULT
    return table;
}

template <typename Slot>
void Resolve(HMODULE module, WORD ordinal, Slot& slot) {
    FARPROC proc =
        GetProcAddress(module, reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(ordinal)));
    // A slot whose ordinal the library does not export keeps its fallback.
    if (proc) slot = reinterpret_cast<Slot>(reinterpret_cast<void (*)()>(proc));
}

struct LoaderState {
    // Also the state before the engine's load notification has run (a program that links the
    // layer directly).
    LoaderState() { std::strcpy(data.szSystemStatus, "Down"); }

    WinsockEntryPoints api = Fallbacks();
    // The table the last lookup gave, and the module it was looked up in.
    WinsockEntryPoints resolved = Fallbacks();
    HMODULE resolvedFor = nullptr;
    HINSTANCE engineModule = nullptr;
    bool classRegistered = false;
    HMODULE library = nullptr;
    std::uint16_t loadCount = 0;
    WSADATA data{};
    char path[201] = "WSOCK32.DLL";
};

LoaderState& State() {
    static LoaderState state;
    return state;
}

void SetDescription(const char* text) {
    auto& data = State().data;
    std::strncpy(data.szDescription, text, sizeof data.szDescription - 1);
    data.szDescription[sizeof data.szDescription - 1] = '\0';
}

void SetStatus(const char* text) {
    auto& data = State().data;
    std::strncpy(data.szSystemStatus, text, sizeof data.szSystemStatus - 1);
    data.szSystemStatus[sizeof data.szSystemStatus - 1] = '\0';
}

void LookUpEntryPoints(HMODULE module) {
    auto& s = State();
    // Every engine object takes the first reference again when it is the only one, so the
    // table of the last load is kept: the same module whose start-up entry is where it was is
    // the same image, and its other entries are where they were too.
    if (s.resolvedFor == module && s.resolvedFor != nullptr) {
        auto startup = s.api.WSAStartup_;
        Resolve(module, 115, startup);
        if (startup == s.resolved.WSAStartup_) {
            s.api = s.resolved;
            return;
        }
    }
    auto& api = s.api;
#define KVL_WINSOCK_LOOKUP(ordinal, name, result, params, fallback) \
    Resolve(module, ordinal, api.name##_);
    KVL_WINSOCK_ENTRIES(KVL_WINSOCK_LOOKUP)
#undef KVL_WINSOCK_LOOKUP
    s.resolved = api;
    s.resolvedFor = module;
}

// Gives one reference back. `started` says whether this reference's start-up call succeeded,
// so that every successful WSAStartup gets its WSACleanup.
void Release(bool started) {
    auto& s = State();
    if (s.loadCount > 0) --s.loadCount;
    s.api.WSACancelBlockingCall_();
    if (started) s.api.WSACleanup_();
    HMODULE library = s.library;
    if (s.loadCount == 0) {
        // The record describes the library while anyone holds it; only the last release
        // reports it down.
        SetDescription("");
        SetStatus("Down");
        s.data.iMaxSockets = 0;
        s.data.iMaxUdpDg = 0;
        s.api = Fallbacks();
        s.library = nullptr;
    }
    // Every successful LoadLibraryA took a reference of its own.
    if (library) FreeLibrary(library);
}

}  // namespace

const WinsockEntryPoints& Winsock() {
    return State().api;
}

void WinsockLoader::ProcessInit(HINSTANCE module) {
    auto& s = State();
    s.engineModule = module;
    if (s.data.wVersion == 0x0101) return;  // already started by an earlier initialisation
    s.classRegistered = false;
    s.library = nullptr;
    s.loadCount = 0;
    s.api = Fallbacks();
    s.resolvedFor = nullptr;
    s.data = WSADATA{};
    SetDescription("");
    SetStatus("Down");
    std::strcpy(s.path, kWinsockDefaultPath);
}

void WinsockLoader::ProcessDestroy() {
    auto& s = State();
    if (s.classRegistered) {
        UnregisterClassA(kSocketWindowClass, Module());
        s.classRegistered = false;
    }
}

bool WinsockLoader::Load() {
    auto& s = State();
    HMODULE library = LoadLibraryA(s.path);
    if (!library) {
        SetDescription("Could not load Winsock DLL.");
        return false;
    }
    if (!s.library) s.library = library;
    ++s.loadCount;
    if (s.loadCount == 1) LookUpEntryPoints(s.library);

    const WORD previousVersion = s.data.wVersion;
    s.data.wVersion = 0;
    const int result = s.api.WSAStartup_(0x0101, &s.data);
    const char* failure = nullptr;
    if (result == kWsaInvalidArgument || result == kWsaVerNotSupported) {
        failure = "Version not supported.";
    } else if (result == kWsaSysNotReady) {
        failure = "Network subsystem not ready.";
    } else if (s.data.wVersion != 0x0101) {
        failure = "Incompatible Winsock version.";
    }
    if (failure) {
        // A start-up call that failed started nothing, so no clean-up call is owed for it.
        Release(result == 0);
        // The objects that still hold the library keep their clean-up owed.
        s.data.wVersion = s.loadCount > 0 ? previousVersion : 0;
        SetDescription(failure);
        return false;
    }
    return true;
}

void WinsockLoader::Unload() {
    if (State().loadCount == 0) return;
    Release(State().data.wVersion != 0);
}

bool WinsockLoader::Loaded() {
    return State().library != nullptr;
}
int WinsockLoader::LoadCount() {
    return State().loadCount;
}

HINSTANCE WinsockLoader::Module() {
    auto& s = State();
    return s.engineModule ? s.engineModule : GetModuleHandleA(nullptr);
}

std::string WinsockLoader::Description() {
    return State().data.szDescription;
}
std::string WinsockLoader::SystemStatus() {
    return State().data.szSystemStatus;
}
int WinsockLoader::MaxSockets() {
    return State().data.iMaxSockets;
}
int WinsockLoader::MaxDatagramSize() {
    return State().data.iMaxUdpDg;
}

std::string WinsockLoader::Path() {
    auto& s = State();
    if (s.library) {
        char name[MAX_PATH + 1] = {};
        const DWORD length = GetModuleFileNameA(s.library, name, MAX_PATH);
        if (length > 0) return std::string(name, length);
    }
    return s.path;
}

bool WinsockLoader::EnsureWindowClass(WNDPROC windowProcedure) {
    auto& s = State();
    if (s.classRegistered) return true;
    WNDCLASSA wc{};
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = windowProcedure;
    wc.cbWndExtra = 12;
    wc.hInstance = Module();
    wc.lpszClassName = kSocketWindowClass;
    s.classRegistered = RegisterClassA(&wc) != 0;
    return s.classRegistered;
}

void WinsockLoader::SetPathForTesting(const std::string& path) {
    auto& s = State();
    std::strncpy(s.path, path.c_str(), sizeof s.path - 1);
    s.path[sizeof s.path - 1] = '\0';
    // Another library may come to the address the last one had.
    s.resolvedFor = nullptr;
}

}  // namespace engine
