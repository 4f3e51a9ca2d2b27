#include "engine/net/TransportBase.h"

#include <limits>
#include <new>

#include "engine/base/ResultCodes.h"
#include "engine/net/WinsockLoader.h"

namespace engine {

TransportBase::TransportBase() : charsetMode_(GetACP() == 932 ? 1 : 0) {}

TransportBase::~TransportBase() {
    RequestInterruption();
    if (window_) {
        SetWindowLongPtrA(window_, 0, 0);
        DestroyWindow(window_);
        window_ = nullptr;
    }
    if (holdsWinsock_) {
        holdsWinsock_ = false;
        WinsockLoader::Unload();
    }
}

bool TransportBase::Start(bool loadWinsock) {
    if (!MakeWindow()) return false;
    if (loadWinsock && !holdsWinsock_) holdsWinsock_ = WinsockLoader::Load();
    return true;
}

void TransportBase::StartWithoutWindow(bool loadWinsock) {
    windowWanted_ = true;
    if (loadWinsock && !holdsWinsock_) holdsWinsock_ = WinsockLoader::Load();
}

bool TransportBase::MakeWindow() {
    if (window_) return true;
    WinsockLoader::EnsureWindowClass(&TransportBase::WindowProcedure);
    window_ = CreateWindowExA(0, kSocketWindowClass, "", 0, 0, 0, 0, 0, nullptr, nullptr,
                              WinsockLoader::Module(), nullptr);
    if (!window_) return false;
    SetWindowLongPtrA(window_, 0, reinterpret_cast<LONG_PTR>(this));
    return true;
}

LRESULT CALLBACK TransportBase::WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
    auto* self = reinterpret_cast<TransportBase*>(GetWindowLongPtrA(window, 0));
    if (!self) return DefWindowProcA(window, message, wParam, lParam);
    try {
        return self->HandleMessage(message, wParam, lParam);
    } catch (const std::bad_alloc&) {
        // No exception may cross the system's message dispatch: the wait that dispatched the
        // message raises it again on this side.
        self->outOfMemory_ = true;
        return 0;
    }
}

LRESULT TransportBase::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window_, message, wParam, lParam);
}

void TransportBase::SetLastError(int code, std::string_view text) {
    lastErrorCode_ = code;
    lastErrorText_.assign(text);
}

void TransportBase::ClearLastError() {
    lastErrorCode_ = 0;
    lastErrorText_.clear();
}

void TransportBase::SetWinsockErrorText(int code) {
    lastErrorText_ = ResultText(code);
}

void TransportBase::SetTimeout(int seconds) {
    // Kept in milliseconds; a number of seconds beyond that range keeps the largest wait.
    const long long ms = static_cast<long long>(seconds) * 1000;
    if (ms > std::numeric_limits<int>::max()) {
        timeoutMs_ = std::numeric_limits<int>::max();
    } else if (ms < std::numeric_limits<int>::min()) {
        timeoutMs_ = std::numeric_limits<int>::min();
    } else {
        timeoutMs_ = static_cast<int>(ms);
    }
    deadline_ = 0;
}

void TransportBase::SetTimeoutMilliseconds(int milliseconds) {
    timeoutMs_ = milliseconds;
    deadline_ = 0;
}

void TransportBase::StartDeadline() {
    if (timeoutMs_ == 0) {
        deadline_ = 0;
        return;
    }
    deadline_ = GetTickCount() + static_cast<DWORD>(timeoutMs_);
    if (deadline_ == 0) deadline_ = 1;  // 0 means "none"
}

bool TransportBase::DeadlinePassed() const {
    // The tick count wraps after 49 days; compare the distance, not the values.
    return deadline_ != 0 && static_cast<std::int32_t>(GetTickCount() - deadline_) > 0;
}

void TransportBase::RequestInterruption() {
    interruptionRequested_ = true;
    interrupted_ = false;
}

bool TransportBase::StopWait(const char* text) {
    lastErrorText_ = text;
    return false;
}

bool TransportBase::Wait(DWORD milliseconds, HWND window) {
    if (interruptionRequested_) {
        interruptionRequested_ = false;
        interrupted_ = true;
        return StopWait("Interrupted.");
    }
    MSG msg;
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // The host's own message loop must still see it.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        TranslateMessage(&msg);
        outOfMemory_ = false;
        DispatchMessageA(&msg);
        if (outOfMemory_) {
            outOfMemory_ = false;
            throw std::bad_alloc();
        }
        if (msg.message == WM_CLOSE) return false;
        if (!IsWindow(window)) return false;
    } else if (milliseconds != 0) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds, QS_ALLINPUT);
    }
    if (interruptionRequested_) {
        interruptionRequested_ = false;
        interrupted_ = true;
        return StopWait("Interrupted.");
    }
    if (DeadlinePassed()) return StopWait("Timeout.");
    return IsWindow(window) != FALSE;
}

// Once the queue is empty a further step of 0 milliseconds only looks again: a hundred such
// looks were a tenth of a small fetch's own time.
bool TransportBase::DispatchQueued(int most) {
    for (int i = 0; i < most; ++i) {
        if (!Wait(0)) return false;
        MSG msg;
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) break;
    }
    return true;
}

int TransportBase::Config(ConfigRequest& request) {
    if (ConfigNameIs(request, "AbsoluteTimeout")) {
        if (request.read) {
            request.value = ConfigTruthText(absoluteTimeout_);
        } else {
            absoluteTimeout_ = ConfigTruthValue(request.value);
        }
        return 0;
    }
    if (request.read) {
        if (ConfigNameIs(request, "WinsockLoaded")) {
            request.value = ConfigTruthText(WinsockLoader::Loaded());
            return 0;
        }
        if (ConfigNameIs(request, "WinsockMaxDatagramSize")) {
            request.value = ConfigIntegerText(WinsockLoader::MaxDatagramSize());
            return 0;
        }
        if (ConfigNameIs(request, "WinsockInfo")) {
            request.value = WinsockLoader::Description();
            return 0;
        }
        if (ConfigNameIs(request, "WinsockMaxSockets")) {
            request.value = ConfigIntegerText(WinsockLoader::MaxSockets());
            return 0;
        }
        if (ConfigNameIs(request, "WinsockPath")) {
            request.value = WinsockLoader::Path();
            return 0;
        }
        if (ConfigNameIs(request, "WinsockStatus")) {
            request.value = WinsockLoader::SystemStatus();
            return 0;
        }
    }
    if (ConfigNameIs(request, "CodePage")) {
        if (request.read) {
            request.value = ConfigIntegerText(codePage_);
        } else {
            codePage_ = ConfigIntegerValue(request.value);
        }
        return 0;
    }
    if (ConfigNameIs(request, "CharsetMode")) {
        if (request.read) {
            request.value = ConfigIntegerText(charsetMode_);
        } else {
            charsetMode_ = static_cast<std::int8_t>(ConfigIntegerValue(request.value));
        }
        return 0;
    }
    // The end of the chain: a name nobody knows, or a read-only setting written.
    request.value.clear();
    lastErrorText_ = kConfigUnknownText;
    return kConfigUnknown;
}

}  // namespace engine
