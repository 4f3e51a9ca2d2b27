// The engine object's base: the last error, the hidden window that receives socket
// notifications, the time-out deadline and the blocking wait that pumps the thread's messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/ResultCodes.h"
#include "engine/net/Config.h"
#include "platform/win32.h"

namespace engine {

// Message that carries socket notifications to the hidden window (WM_USER + 0x65).
inline constexpr UINT kSocketMessage = 0x465;

class TransportBase {
  public:
    TransportBase();
    virtual ~TransportBase();
    TransportBase(const TransportBase&) = delete;
    TransportBase& operator=(const TransportBase&) = delete;

    // Creates the hidden window (registering its class when no one has) and, with
    // `loadWinsock`, takes a reference on Windows Sockets. False when the window cannot be
    // created; a failed Winsock load is not a failure (network calls then fail on their own).
    bool Start(bool loadWinsock);
    // As Start, but the hidden window is made when a connection or a wait first asks for it:
    // an object that only ever reads and writes documents never makes one.
    void StartWithoutWindow(bool loadWinsock);

    // The hidden window, made here first when its making was put off.
    HWND Window() {
        if (!window_ && windowWanted_) MakeWindow();
        return window_;
    }
    bool HoldsWinsock() const { return holdsWinsock_; }

    // The last error, shared with every layer above.
    int LastErrorCode() const { return lastErrorCode_; }
    void SetLastErrorCode(int code) { lastErrorCode_ = code; }
    const std::string& LastErrorText() const { return lastErrorText_; }
    void SetLastErrorText(std::string_view text) { lastErrorText_.assign(text); }
    void SetLastError(int code, std::string_view text);
    void ClearLastError();
    // Replaces the last error text with the Winsock text of `code`.
    void SetWinsockErrorText(int code);

    // `Timeout` is set and read in seconds and kept in milliseconds; 0 = no deadline;
    // negative = the HTTP client's non-blocking mode. Setting it cancels a running deadline.
    void SetTimeout(int seconds);
    int Timeout() const { return timeoutMs_ / 1000; }
    int TimeoutMilliseconds() const { return timeoutMs_; }
    void SetTimeoutMilliseconds(int milliseconds);
    // None when `Timeout` is 0, else now + `Timeout`.
    void StartDeadline();
    void CancelDeadline() { deadline_ = 0; }
    DWORD Deadline() const { return deadline_; }
    bool DeadlinePassed() const;

    // true: the deadline counts from the start of the request; false: every send and every
    // received piece starts it again.
    bool AbsoluteTimeout() const { return absoluteTimeout_; }
    void SetAbsoluteTimeout(bool value) { absoluteTimeout_ = value; }

    // One step of the message pump: takes and dispatches one message of the thread, or sleeps
    // up to `milliseconds` until input arrives. False (stop) after an interruption
    // ("Interrupted."), a quit message (put back on the queue), a close message, when `window` is
    // gone, or when the deadline has passed ("Timeout.").
    bool Wait(DWORD milliseconds, HWND window);
    bool Wait(DWORD milliseconds) { return Wait(milliseconds, Window()); }
    // Steps of 0 milliseconds, at most `most`, that dispatch what is already queued: the
    // notifications a request left behind. It ends early, after at least one step, once the
    // queue is empty; false when a step said stop.
    bool DispatchQueued(int most);

    // Makes the next wait of this object stop.
    void RequestInterruption();
    bool InterruptionRequested() const { return interruptionRequested_; }
    void ClearInterruptionRequest() { interruptionRequested_ = false; }
    // Whether the last wait stopped because of an interruption.
    bool Interrupted() const { return interrupted_; }

    // Settings by name. Each class that owns settings handles its names and passes the rest
    // to its base; this one answers what nobody knows with kConfigUnknown.
    virtual int Config(ConfigRequest& request);

    // Settings kept for the engine's own interface; no other effect.
    int CodePage() const { return codePage_; }
    std::int8_t CharsetMode() const { return charsetMode_; }

  protected:
    // Every message of the hidden window arrives here.
    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  private:
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    bool StopWait(const char* text);
    bool MakeWindow();

    int lastErrorCode_ = 0;
    std::string lastErrorText_;
    HWND window_ = nullptr;
    bool windowWanted_ = false;  // a window is made on first use (StartWithoutWindow)
    int timeoutMs_ = 0;
    DWORD deadline_ = 0;
    bool holdsWinsock_ = false;
    bool absoluteTimeout_ = false;
    bool interruptionRequested_ = false;
    bool interrupted_ = false;
    // A handler ran out of memory inside the dispatch of a message (see WindowProcedure).
    bool outOfMemory_ = false;
    int codePage_ = 0;
    std::int8_t charsetMode_ = 0;
};

}  // namespace engine
