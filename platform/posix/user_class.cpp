// Window classes: registration, lookup by name (without regard to case) or atom. The standard
// controls' classes belong to the system and are there from the first lookup on.
#include "platform/posix/control_internal.h"
#include "platform/posix/kernel_internal.h"
#include "platform/posix/user_internal.h"

namespace {

using namespace qwin::user;

// Registers a class; 0 with the error left in `error` when it cannot.
ATOM RegisterLocked(const WNDCLASSA* wc, bool system, DWORD& error) {
    if (wc == nullptr || wc->lpszClassName == nullptr || IS_INTRESOURCE(wc->lpszClassName) ||
        wc->lpszClassName[0] == '\0' || wc->cbWndExtra < 0 || wc->cbWndExtra > kMaxExtraBytes ||
        wc->cbClsExtra < 0 || wc->cbClsExtra > kMaxExtraBytes) {
        error = ERROR_INVALID_PARAMETER;
        return 0;
    }
    const bool global = system || (wc->style & CS_GLOBALCLASS) != 0;
    for (auto& c : S().classes) {
        if (!qwin::EqualsNoCase(c->name.c_str(), wc->lpszClassName)) continue;
        // A module may have a class of its own named as one of the system's.
        if ((global && c->global) || (!c->system && c->info.hInstance == wc->hInstance)) {
            error = ERROR_CLASS_ALREADY_EXISTS;
            return 0;
        }
    }
    auto c = std::make_shared<WindowClass>();
    c->name = wc->lpszClassName;
    c->info = *wc;
    if (wc->lpszMenuName != nullptr && !IS_INTRESOURCE(wc->lpszMenuName)) {
        c->menuName = wc->lpszMenuName;
        c->info.lpszMenuName = c->menuName.c_str();
    }
    c->info.lpszClassName = c->name.c_str();
    c->global = global;
    c->system = system;
    // Atoms are unique among the classes registered at a time.
    State& s = S();
    for (;;) {
        ATOM atom = s.nextAtom;
        s.nextAtom = atom == 0xFFFF ? 0xC000 : static_cast<ATOM>(atom + 1);
        bool used = false;
        for (auto& other : s.classes) used = used || other->atom == atom;
        if (!used) {
            c->atom = atom;
            break;
        }
    }
    s.classes.push_back(c);
    return c->atom;
}

bool RegisterSystemClassLocked(const char* name, WNDPROC proc, UINT style) {
    for (auto& c : S().classes)
        if (c->system && qwin::EqualsNoCase(c->name.c_str(), name)) return true;
    WNDCLASSA wc{};
    wc.style = style | CS_GLOBALCLASS;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    DWORD error = 0;
    return RegisterLocked(&wc, true, error) != 0;
}

void EnsureStandardClassesLocked() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterSystemClassLocked("Static", &qwin::controls::StaticProc, CS_PARENTDC | CS_DBLCLKS);
    RegisterSystemClassLocked("Edit", &qwin::controls::EditProc, CS_PARENTDC | CS_DBLCLKS);
    RegisterSystemClassLocked("Button", &qwin::controls::ButtonProc,
                              CS_PARENTDC | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW);
}

}  // namespace

namespace qwin::user {

std::shared_ptr<WindowClass> FindClassLocked(LPCSTR name, HINSTANCE instance) {
    EnsureStandardClassesLocked();
    if (name == nullptr) return nullptr;
    if (IS_INTRESOURCE(name)) {
        ATOM atom = LOWORD(name);
        for (auto& c : S().classes)
            if (c->atom == atom) return c;
        return nullptr;
    }
    // A class of the module comes before a global class of the same name.
    for (auto& c : S().classes)
        if (!c->global && c->info.hInstance == instance &&
            qwin::EqualsNoCase(c->name.c_str(), name))
            return c;
    for (auto& c : S().classes)
        if (c->global && qwin::EqualsNoCase(c->name.c_str(), name)) return c;
    return nullptr;
}

bool RegisterSystemClass(const char* name, WNDPROC proc, UINT style) {
    std::lock_guard<std::mutex> lock(S().mutex);
    EnsureStandardClassesLocked();
    return RegisterSystemClassLocked(name, proc, style);
}

}  // namespace qwin::user

using namespace qwin::user;

QWIN_API ATOM WINAPI RegisterClassA(const WNDCLASSA* wc) {
    std::unique_lock<std::mutex> lock(S().mutex);
    EnsureStandardClassesLocked();
    DWORD error = 0;
    ATOM atom = RegisterLocked(wc, false, error);
    return atom != 0 ? atom : FailUnlocked(lock, error, static_cast<ATOM>(0));
}

QWIN_API BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance) {
    std::unique_lock<std::mutex> lock(S().mutex);
    auto& classes = S().classes;
    for (auto it = classes.begin(); it != classes.end(); ++it) {
        WindowClass& c = **it;
        bool named =
            lpClassName != nullptr &&
            (IS_INTRESOURCE(lpClassName) ? c.atom == LOWORD(lpClassName)
                                         : qwin::EqualsNoCase(c.name.c_str(), lpClassName));
        if (!named || c.system || c.info.hInstance != hInstance) continue;
        if (c.windows > 0) return FailUnlocked(lock, ERROR_CLASS_HAS_WINDOWS, FALSE);
        classes.erase(it);
        return TRUE;
    }
    return FailUnlocked(lock, ERROR_CLASS_DOES_NOT_EXIST, FALSE);
}

QWIN_API BOOL WINAPI GetClassInfoA(HINSTANCE hInstance, LPCSTR lpClassName, LPWNDCLASSA out) {
    std::unique_lock<std::mutex> lock(S().mutex);
    auto c = FindClassLocked(lpClassName, hInstance);
    if (!c || out == nullptr)
        return FailUnlocked(lock, c ? ERROR_INVALID_PARAMETER : ERROR_CLASS_DOES_NOT_EXIST, FALSE);
    *out = c->info;
    return TRUE;
}

QWIN_API int WINAPI GetClassNameA(HWND hWnd, LPSTR lpClassName, int nMaxCount) {
    std::unique_lock<std::mutex> lock(S().mutex);
    Window* w = FindLocked(hWnd);
    if (w == nullptr || lpClassName == nullptr || nMaxCount <= 0)
        return FailUnlocked(
            lock, w == nullptr ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INSUFFICIENT_BUFFER, 0);
    return CopyText(w->cls->name, lpClassName, nMaxCount);
}
