// The ten exports. Each checks its handle, keeps exceptions inside the module and counts its
// depth, so that an instance destroyed from one of its own event handlers lives until the call
// that raised the event has returned.
#include <new>
#include <unordered_set>

#include "engine/api/error_text.h"
#include "engine/api/feed_engine.h"
#include "engine/api/kvlrss_api.h"
#include "engine/api/module_state.h"

using engine::FeedEngine;

namespace {

// Handles are instance addresses; only the ones this module handed out and has not yet
// destroyed are accepted, so a stale or foreign handle reads like a null one.
// The module may be unloaded and loaded again within a process: the set goes with it.
std::unordered_set<FeedEngine*>& LiveInstances() {
    static std::unordered_set<FeedEngine*> live;
    return live;
}

// The instance the last look-up found: a list reads its rows one call at a time from one
// instance, and hashing the handle (a division) on every call costs as much as the read.
// Forgotten whenever an instance leaves the set, so it never vouches for a stale handle.
FeedEngine*& LastFound() {
    static FeedEngine* last = nullptr;
    return last;
}

FeedEngine* Lookup(intptr_t handle) {
    if (!handle) return nullptr;
    auto* engine = reinterpret_cast<FeedEngine*>(handle);
    FeedEngine*& last = LastFound();
    if (engine == last) return engine;
    if (!LiveInstances().count(engine)) return nullptr;
    last = engine;
    return engine;
}

void Forget(FeedEngine* engine) {
    LiveInstances().erase(engine);
    if (LastFound() == engine) LastFound() = nullptr;
}

class CallScope {
  public:
    explicit CallScope(FeedEngine* engine) : engine_(engine) { engine_->Enter(); }
    ~CallScope() {
        if (engine_->Leave()) delete engine_;
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

  private:
    FeedEngine* engine_;
};

const char kEmptyText[] = "";

}  // namespace

extern "C" {

KVLRSS_EXPORT intptr_t KVLRSS_CALL RSS_Create(RSS_EventCallback callback, intptr_t owner,
                                              intptr_t /*reserved*/) {
    FeedEngine* engine = nullptr;
    try {
        engine = new FeedEngine(callback, owner);
        LiveInstances().insert(engine);
        CallScope scope(engine);
        engine->Initialise();
        return reinterpret_cast<intptr_t>(engine);
    } catch (...) {
        if (engine) {
            Forget(engine);
            delete engine;
        }
        return 0;
    }
}

KVLRSS_EXPORT int32_t KVLRSS_CALL RSS_Destroy(intptr_t handle) {
    FeedEngine* engine = Lookup(handle);
    if (!engine) return 0;
    Forget(engine);
    if (engine->Busy()) {
        engine->RequestDestroy();
    } else {
        delete engine;
    }
    return 0;
}

KVLRSS_EXPORT intptr_t KVLRSS_CALL RSS_Get(intptr_t handle, int32_t property, int32_t index,
                                           intptr_t /*reserved*/) {
    FeedEngine* engine = Lookup(handle);
    if (!engine) return 0;
    CallScope scope(engine);
    try {
        return engine->Get(property, index);
    } catch (...) {
        engine->SetLastError(engine::kOutOfMemory, "Out of memory.");
        return 0;
    }
}

KVLRSS_EXPORT int32_t KVLRSS_CALL RSS_Set(intptr_t handle, int32_t property, int32_t index,
                                          intptr_t value, intptr_t /*reserved*/) {
    FeedEngine* engine = Lookup(handle);
    if (!engine) return engine::kCodeNotWritable;
    CallScope scope(engine);
    try {
        return engine->Set(property, index, value);
    } catch (...) {
        engine->SetLastErrorText("Out of memory.");
        return engine::kOutOfMemory;
    }
}

KVLRSS_EXPORT int32_t KVLRSS_CALL RSS_Do(intptr_t handle, int32_t method, int32_t /*argc*/,
                                         intptr_t* args, int32_t* /*lengths*/) {
    FeedEngine* engine = Lookup(handle);
    if (!engine) return -1;
    CallScope scope(engine);
    try {
        return engine->Do(method, args);
    } catch (...) {
        engine->SetLastError(engine::kOutOfMemory, "Out of memory.");
        return engine::kOutOfMemory;
    }
}

KVLRSS_EXPORT int32_t KVLRSS_CALL RSS_CheckIndex(intptr_t handle, int32_t property, int32_t index) {
    FeedEngine* engine = Lookup(handle);
    if (!engine) return -1;
    CallScope scope(engine);
    try {
        return engine->CheckIndex(property, index);
    } catch (...) {
        return engine::kOutOfMemory;
    }
}

KVLRSS_EXPORT const char* KVLRSS_CALL RSS_GetLastError(intptr_t handle) {
    FeedEngine* engine = Lookup(handle);
    return engine ? engine->LastErrorText().c_str() : kEmptyText;
}

KVLRSS_EXPORT int32_t KVLRSS_CALL RSS_GetLastErrorCode(intptr_t handle) {
    FeedEngine* engine = Lookup(handle);
    return engine ? engine->LastErrorCode() : -1;
}

KVLRSS_EXPORT int32_t KVLRSS_CALL RSS_StaticInit(intptr_t module) {
    engine::StaticInit(module);
    return 0;
}

KVLRSS_EXPORT int32_t KVLRSS_CALL RSS_StaticDestroy(void) {
    engine::StaticDestroy();
    return 0;
}

}  // extern "C"
