// Module loading on POSIX: built-in modules first, then the dynamic loader.
//
// A module handle for a loaded object is the loader's own handle. glibc's handles are the
// entries of its link-map list, which lets us tell a live handle from a stale or made-up one by
// walking that list instead of passing an unknown pointer to the loader.
#include "platform/posix/kernel_module.h"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/posix/kernel.h"
#include "platform/posix/kernel_builtin.h"
#include "platform/posix/kernel_internal.h"

namespace qwin {
namespace {

struct BuiltinModule {
    std::string name;  // upper case, with extension
    QwinBuiltinByOrdinal byOrdinal;
    QwinBuiltinByName byName;
};

struct BuiltinTable {
    std::mutex lock;
    std::vector<std::unique_ptr<BuiltinModule>> modules;  // never shrinks: handles stay valid
};

BuiltinTable& Builtins() {
    static BuiltinTable* table = new BuiltinTable;  // outlives every module's destructors
    return *table;
}

// Windows appends ".DLL" to a bare module name without an extension.
std::string CanonicalBuiltinName(const char* name) {
    std::string upper = AsciiUpper(name);
    if (upper.find('.') == std::string::npos) upper += ".DLL";
    return upper;
}

BuiltinModule* FindBuiltin(const char* name) {
    if (name == nullptr || std::strchr(name, '/') != nullptr) return nullptr;
    std::string key = CanonicalBuiltinName(name);
    BuiltinTable& table = Builtins();
    std::lock_guard<std::mutex> guard(table.lock);
    for (auto& module : table.modules) {
        if (module->name == key) return module.get();
    }
    return nullptr;
}

BuiltinModule* BuiltinFromHandle(HMODULE handle) {
    BuiltinTable& table = Builtins();
    std::lock_guard<std::mutex> guard(table.lock);
    for (auto& module : table.modules) {
        if (reinterpret_cast<HMODULE>(module.get()) == handle) return module.get();
    }
    return nullptr;
}

struct link_map* MainLinkMap() {
    static struct link_map* main = [] {
        struct link_map* map = nullptr;
        void* self = dlopen(nullptr, RTLD_LAZY);
        if (self != nullptr) {
            dlinfo(self, RTLD_DI_LINKMAP, &map);
            dlclose(self);
        }
        return map;
    }();
    return main;
}

// Attaches kept for the LoadLibraryA calls in progress on this thread, innermost last. A
// DllMain may itself load a module; each call runs only what was kept at its own depth.
struct PendingAttach {
    int depth;
    void (*attach)(void);
};
thread_local int loadDepth = 0;
thread_local std::vector<PendingAttach> pendingAttaches;

// Runs the kept attaches of the innermost LoadLibraryA, in the order the modules initialised
// (the ones a module depends on come first).
void RunPendingAttaches() {
    while (!pendingAttaches.empty()) {
        auto first = pendingAttaches.begin();
        while (first != pendingAttaches.end() && first->depth != loadDepth) ++first;
        if (first == pendingAttaches.end()) break;
        void (*attach)(void) = first->attach;
        pendingAttaches.erase(first);
        attach();
    }
}

}  // namespace

struct link_map* LinkMapOf(HMODULE handle) {
    if (handle == nullptr) return nullptr;
    struct link_map* map = MainLinkMap();
    while (map != nullptr && map->l_prev != nullptr) map = map->l_prev;
    for (; map != nullptr; map = map->l_next) {
        if (reinterpret_cast<HMODULE>(map) == handle) return map;
    }
    return nullptr;
}

HMODULE MainModule() {
    return reinterpret_cast<HMODULE>(MainLinkMap());
}

bool IsBuiltinModule(HMODULE handle) {
    return BuiltinFromHandle(handle) != nullptr;
}

}  // namespace qwin

using namespace qwin;

QWIN_API HMODULE QwinRegisterBuiltinModule(const char* name, QwinBuiltinByOrdinal byOrdinal,
                                           QwinBuiltinByName byName) {
    if (name == nullptr || *name == '\0') return Fail(ERROR_INVALID_PARAMETER, HMODULE{});
    std::string key = CanonicalBuiltinName(name);
    BuiltinTable& table = Builtins();
    std::lock_guard<std::mutex> guard(table.lock);
    for (auto& module : table.modules) {
        if (module->name == key) {
            module->byOrdinal = byOrdinal;
            module->byName = byName;
            return reinterpret_cast<HMODULE>(module.get());
        }
    }
    table.modules.push_back(std::make_unique<BuiltinModule>(BuiltinModule{key, byOrdinal, byName}));
    return reinterpret_cast<HMODULE>(table.modules.back().get());
}

QWIN_API HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) {
    if (lpLibFileName == nullptr) return Fail(ERROR_INVALID_PARAMETER, HMODULE{});
    if (*lpLibFileName == '\0') return Fail(ERROR_MOD_NOT_FOUND, HMODULE{});
    if (BuiltinModule* builtin = FindBuiltin(lpLibFileName)) {
        return reinterpret_cast<HMODULE>(builtin);
    }
    ++loadDepth;
    void* handle = dlopen(lpLibFileName, RTLD_NOW | RTLD_LOCAL);
    RunPendingAttaches();
    --loadDepth;
    if (handle == nullptr) {
        // A file that is there but will not load is a bad image; anything else is "not found".
        bool exists =
            std::strchr(lpLibFileName, '/') != nullptr && access(lpLibFileName, F_OK) == 0;
        return Fail(exists ? ERROR_BAD_EXE_FORMAT : ERROR_MOD_NOT_FOUND, HMODULE{});
    }
    HMODULE module = reinterpret_cast<HMODULE>(handle);
    if (TakeAttachFailure(module)) {
        // The module's DllMain refused the attach: Windows unloads it and fails the load.
        dlclose(handle);
        return Fail(ERROR_DLL_INIT_FAILED, HMODULE{});
    }
    return module;
}

QWIN_API BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
    if (IsBuiltinModule(hLibModule)) return TRUE;
    if (LinkMapOf(hLibModule) == nullptr) return Fail(ERROR_INVALID_HANDLE, FALSE);
    if (dlclose(reinterpret_cast<void*>(hLibModule)) != 0) return Fail(ERROR_INVALID_HANDLE, FALSE);
    return TRUE;
}

QWIN_API FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    if (lpProcName == nullptr) return Fail(ERROR_PROC_NOT_FOUND, FARPROC{});
    if (hModule == nullptr) hModule = MainModule();
    if (BuiltinModule* builtin = BuiltinFromHandle(hModule)) {
        FARPROC proc = nullptr;
        if (IS_INTRESOURCE(lpProcName)) {
            if (builtin->byOrdinal != nullptr) proc = builtin->byOrdinal(LOWORD(lpProcName));
        } else if (builtin->byName != nullptr) {
            proc = builtin->byName(lpProcName);
        }
        return proc != nullptr ? proc : Fail(ERROR_PROC_NOT_FOUND, FARPROC{});
    }
    struct link_map* map = LinkMapOf(hModule);
    if (map == nullptr) return Fail(ERROR_MOD_NOT_FOUND, FARPROC{});
    // Shared objects export by name only.
    if (IS_INTRESOURCE(lpProcName)) return Fail(ERROR_PROC_NOT_FOUND, FARPROC{});
    void* symbol = dlsym(reinterpret_cast<void*>(hModule), lpProcName);
    if (symbol == nullptr) return Fail(ERROR_PROC_NOT_FOUND, FARPROC{});
    // dlsym also searches the module's dependencies; Windows looks at the module's own exports.
    Dl_info info;
    struct link_map* owner = nullptr;
    if (dladdr1(symbol, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) == 0 ||
        owner != map) {
        return Fail(ERROR_PROC_NOT_FOUND, FARPROC{});
    }
    return reinterpret_cast<FARPROC>(symbol);
}

QWIN_API HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
    if (lpModuleName == nullptr) return MainModule();
    if (BuiltinModule* builtin = FindBuiltin(lpModuleName)) {
        return reinterpret_cast<HMODULE>(builtin);
    }
    // A lookup that neither loads nor keeps a reference, like its Windows namesake.
    void* handle = dlopen(lpModuleName, RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) return Fail(ERROR_MOD_NOT_FOUND, HMODULE{});
    dlclose(handle);
    return reinterpret_cast<HMODULE>(handle);
}

QWIN_API DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    std::string path;
    if (hModule == nullptr) hModule = MainModule();
    if (BuiltinModule* builtin = BuiltinFromHandle(hModule)) {
        path = builtin->name;
    } else {
        struct link_map* map = LinkMapOf(hModule);
        if (map == nullptr) return Fail(ERROR_MOD_NOT_FOUND, DWORD{0});
        char resolved[PATH_MAX];
        if (map->l_name == nullptr || map->l_name[0] == '\0') {
            ssize_t n = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
            if (n < 0) return Fail(ErrorFromErrno(errno), DWORD{0});
            path.assign(resolved, static_cast<size_t>(n));
        } else if (realpath(map->l_name, resolved) != nullptr) {
            path = resolved;
        } else {
            path = map->l_name;
        }
    }
    if (lpFilename == nullptr || nSize == 0) return Fail(ERROR_INSUFFICIENT_BUFFER, DWORD{0});
    if (path.size() < nSize) {
        std::memcpy(lpFilename, path.c_str(), path.size() + 1);
        return static_cast<DWORD>(path.size());
    }
    // Too small: the truncated name, still terminated, and the buffer size as the result.
    std::memcpy(lpFilename, path.data(), nSize - 1);
    lpFilename[nSize - 1] = '\0';
    return Fail(ERROR_INSUFFICIENT_BUFFER, nSize);
}

QWIN_API HMODULE WINAPI QwinModuleFromAddress(const void* address) {
    Dl_info info;
    struct link_map* owner = nullptr;
    if (address == nullptr ||
        dladdr1(address, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) == 0 ||
        owner == nullptr) {
        return Fail(ERROR_MOD_NOT_FOUND, HMODULE{});
    }
    return reinterpret_cast<HMODULE>(owner);
}

QWIN_API BOOL WINAPI GetModuleHandleExA(DWORD dwFlags, LPCSTR lpModuleName, HMODULE* phModule) {
    if (phModule == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    *phModule = nullptr;
    const DWORD known = GET_MODULE_HANDLE_EX_FLAG_PIN |
                        GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT |
                        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
    const bool pin = (dwFlags & GET_MODULE_HANDLE_EX_FLAG_PIN) != 0;
    const bool keepCount = (dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) != 0;
    if ((dwFlags & ~known) != 0 || (pin && keepCount)) return Fail(ERROR_INVALID_PARAMETER, FALSE);

    HMODULE module = (dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) != 0
                         ? QwinModuleFromAddress(lpModuleName)
                         : GetModuleHandleA(lpModuleName);
    if (module == nullptr) return FALSE;  // the last error is set
    if (!keepCount && !IsBuiltinModule(module) && module != MainModule()) {
        struct link_map* map = LinkMapOf(module);
        if (map == nullptr) return Fail(ERROR_MOD_NOT_FOUND, FALSE);
        // Opening the loaded object again by its own name adds the reference.
        int flags = RTLD_LAZY | RTLD_NOLOAD | (pin ? RTLD_NODELETE : 0);
        if (dlopen(map->l_name, flags) == nullptr) return Fail(ERROR_MOD_NOT_FOUND, FALSE);
    }
    *phModule = module;
    return TRUE;
}

QWIN_API BOOL WINAPI QwinDeferAttach(void (*attach)(void)) {
    if (attach == nullptr || loadDepth == 0) return FALSE;
    pendingAttaches.push_back(PendingAttach{loadDepth, attach});
    return TRUE;
}
