#include "engine/api/feed_engine.h"

#include <iterator>

#include "engine/api/error_text.h"
#include "engine/api/handlers.h"
#include "engine/api/tables.h"

namespace engine {

FeedEngine::FeedEngine(RSS_EventCallback callback, intptr_t owner)
    : callback_(callback), owner_(owner) {}

FeedEngine::~FeedEngine() = default;

intptr_t FeedEngine::Get(int32_t property, int32_t index) {
    SetLastErrorCode(0);
    const PropertyRow* row = FindProperty(property);
    if (!row) return 0;
    return row->get(*this, index);
}

int32_t FeedEngine::Set(int32_t property, int32_t index, intptr_t value) {
    const PropertyRow* row = FindProperty(property);
    if (!row || !row->set) return kCodeNotWritable;
    // A write reports its code and may name a text, but the last error code stays as it was.
    return Finalise(row->set(*this, index, value));
}

int32_t FeedEngine::Do(int32_t method, intptr_t* args) {
    if (const MethodRow* row = FindMethod(method)) SetLastErrorCode(row->run(*this, args));
    return Finalise(LastErrorCode());
}

int32_t FeedEngine::Finalise(int32_t code) {
    if (code == 0) return 0;
    std::string text = LastErrorText();
    FinaliseCode(code, text);
    SetLastErrorText(text);
    return code;
}

void FeedEngine::Initialise() {
    methods::DoReset(*this, nullptr);
    ApplyDefaults();
}

int32_t FeedEngine::CheckIndex(int32_t property, int32_t index) {
    const PropertyRow* row = FindProperty(property);
    if (!row) return 0;
    switch (row->indexing) {
        case Indexing::None:
            return 0;
        case Indexing::Item:
            if (index >= 1 && index <= props::GetItemCount(*this, 0)) return 0;
            SetLastErrorText("Invalid item index.");
            return kCodeBadIndex;
        case Indexing::Namespace:
            if (index >= 1 && index <= props::GetNamespaceCount(*this, 0)) return 0;
            SetLastErrorText("Invalid namespace index.");
            return kCodeBadIndex;
    }
    return 0;
}

void FeedEngine::ApplyDefaults() {
    for (int32_t n = kFirstProperty; n <= kLastProperty; ++n) {
        const PropertyRow& row = *FindProperty(n);
        // Indexed rows have no instance-wide value to start from; read-only rows none to set.
        if (!row.set || row.indexing != Indexing::None) continue;
        const intptr_t value = row.type == ValueType::Text
                                   ? reinterpret_cast<intptr_t>(row.defaultText)
                                   : row.defaultValue;
        row.set(*this, 0, value);
    }
    // A fresh instance reports no failure, so that the first real one is not given a stale text.
    SetLastError(0, "");
}

void FeedEngine::RaiseEvent(EngineEvent event, std::initializer_list<EventArg> args,
                            intptr_t* readBack) {
    if (!callback_ || destroyPending_) return;
    constexpr std::size_t kMaxArgs = 8;
    std::string texts[kMaxArgs];
    intptr_t values[kMaxArgs] = {};
    int32_t lengths[kMaxArgs] = {};
    std::size_t count = 0;
    for (const EventArg& arg : args) {
        if (count == kMaxArgs) break;
        if (arg.isText) {
            // The handler gets zero-terminated texts, whatever buffer the bytes came from.
            texts[count].assign(arg.text);
            values[count] = reinterpret_cast<intptr_t>(texts[count].c_str());
            lengths[count] = arg.counted ? static_cast<int32_t>(arg.text.size()) : 0;
        } else {
            values[count] = arg.integer;
        }
        ++count;
    }
    callback_(owner_, static_cast<int32_t>(event), static_cast<int32_t>(count), values, lengths);
    if (readBack) std::copy(values, values + count, readBack);
}

void FeedEngine::RequestDestroy() {
    destroyPending_ = true;
}

}  // namespace engine
