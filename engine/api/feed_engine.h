// One engine instance: what a handle returned by RSS_Create points at. It owns its layers, its
// feed model and every text it hands out.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "engine/api/kvlrss_api.h"

namespace engine {

// Event numbers as the component knows them.
enum class EngineEvent : int32_t {
    Connected = 1,
    ConnectionStatus = 2,
    Disconnected = 3,
    EndTransfer = 4,
    Error = 5,
    Header = 6,
    Redirect = 7,
    SetCookie = 8,
    StartTransfer = 9,
    Status = 10,
    Transfer = 11,
};

// One value of an event's argument array: an integer, or bytes handed over as the address of
// a zero-terminated copy (with the byte count in the length array when `counted`).
struct EventArg {
    EventArg(int32_t v) : integer(v) {}  // NOLINT: events are written as argument lists
    EventArg(std::string_view t, bool counted = false) : isText(true), counted(counted), text(t) {}
    EventArg(const char* t) : isText(true), text(t ? t : "") {}

    bool isText = false;
    bool counted = false;
    int32_t integer = 0;
    std::string_view text;
};

class FeedEngine {
public:
    FeedEngine(RSS_EventCallback callback, intptr_t owner);
    ~FeedEngine();
    FeedEngine(const FeedEngine&) = delete;
    FeedEngine& operator=(const FeedEngine&) = delete;

    // The exports' work, after the handle has been checked.
    intptr_t Get(int32_t property, int32_t index);
    int32_t Set(int32_t property, int32_t index, intptr_t value);
    int32_t Do(int32_t method, intptr_t* args);
    int32_t CheckIndex(int32_t property, int32_t index);

    // Builds the layers' starting state: Reset, then every property's default.
    void Initialise();

    int LastErrorCode() const { return lastErrorCode_; }
    void SetLastErrorCode(int code) { lastErrorCode_ = code; }
    const std::string& LastErrorText() const { return lastErrorText_; }
    void SetLastErrorText(std::string_view text) { lastErrorText_.assign(text); }
    void SetLastError(int code, std::string_view text) {
        lastErrorCode_ = code;
        lastErrorText_.assign(text);
    }

    // Raises an event through the caller's callback. Returns the argument array as the handler
    // left it (the Redirect event reads its accept entry back), or 0 entries when nobody listens.
    void RaiseEvent(EngineEvent event, std::initializer_list<EventArg> args,
                    intptr_t* readBack = nullptr);

    // The instance may be destroyed from inside one of its own calls (an event handler that
    // frees its component). Calls count their depth; a destroy that arrives while one runs
    // silences the events and is carried out when the outermost call returns.
    void Enter() { ++depth_; }
    bool Leave() { return --depth_ == 0 && destroyPending_; }
    bool Busy() const { return depth_ > 0; }
    void RequestDestroy();

    // Sets every property of the table to its default, in table order.
    void ApplyDefaults();

    // Finalises `code` against the last error text (see error_text.h) and returns it.
    int32_t Finalise(int32_t code);

    // Text storage for values the engine computes on reading (dotted addresses, Config results);
    // each stays valid until the next read of the same kind.
    std::string& Scratch(int slot) { return scratch_[slot]; }
    static constexpr int kScratchProperty = 0;
    static constexpr int kScratchConfig = 1;
    static constexpr int kScratchGetProperty = 2;

private:
    RSS_EventCallback callback_;
    intptr_t owner_;
    int lastErrorCode_ = 0;
    std::string lastErrorText_;
    std::string scratch_[3];
    int depth_ = 0;
    bool destroyPending_ = false;
};

}  // namespace engine
