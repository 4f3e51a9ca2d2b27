#include "engine/api/feed_engine.h"

#include <algorithm>

#include "engine/api/error_text.h"
#include "engine/api/handlers.h"
#include "engine/api/tables.h"

namespace engine {

FeedEngine::FeedEngine(RSS_EventCallback callback, intptr_t owner)
    : callback_(callback), owner_(owner) {
    // The model hands the declarations at the root of a document being read to the model.
    xml_.SetNamespaceReceiver([this](std::string_view prefix, std::string_view uri) {
        return static_cast<int>(model_.Declare(prefix, uri));
    });
}

FeedEngine::~FeedEngine() {
    // Nothing may reach the caller while the layers come apart.
    callback_ = nullptr;
    model_.SetItemCount(0);
}

void FeedEngine::Initialise() {
    // Without a window or Winsock the instance still serves the model; network calls then
    // fail with their own codes. Most instances only read or write documents: the window is
    // made by the first call that needs it.
    StartWithoutWindow(true);
    // The HTTP layer on its own keeps 4096 bytes of a body; the feed engine keeps them all.
    SetMaxTransferredData(0);
    Reset();
    ApplyDefaults();
}

int32_t FeedEngine::Reset() {
    if (int32_t code = WithModelText([&] { return model_.Reset(); })) return code;
    xml_.Prepare();
    SetHTTPVersion("1.0");
    return 0;
}

intptr_t FeedEngine::Get(int32_t property, int32_t index) {
    SetLastErrorCode(0);
    const PropertyRow* row = FindProperty(property);
    if (!row) return 0;
    return row->get(*this, index);
}

int32_t FeedEngine::Set(int32_t property, int32_t index, intptr_t value) {
    const PropertyRow* row = FindProperty(property);
    if (!row || !row->set) return kCodeNotWritable;
    // A write reports its code and may name a text, but the last error code stays as it was,
    // even where the layer below records its own failure (opening a connection does).
    const int32_t lastCode = LastErrorCode();
    const int32_t code = row->set(*this, index, value);
    SetLastErrorCode(lastCode);
    return Finalise(code);
}

int32_t FeedEngine::Do(int32_t method, intptr_t* args) {
    if (const MethodRow* row = FindMethod(method)) {
        const int32_t code = row->run(*this, args);
        SetLastErrorCode(code);
        // A method that succeeded leaves no text that would describe a failure.
        if (code == 0) SetLastErrorText("");
    }
    return Finalise(LastErrorCode());
}

int32_t FeedEngine::Finalise(int32_t code) {
    if (code == 0) return 0;
    std::string text = LastErrorText();
    FinaliseCode(code, text);
    SetLastErrorText(text);
    return code;
}

int32_t FeedEngine::CheckIndex(int32_t property, int32_t index) {
    const PropertyRow* row = FindProperty(property);
    if (!row) return 0;
    switch (row->indexing) {
        case Indexing::None:
            return 0;
        case Indexing::Item:
            if (index >= 1 && static_cast<size_t>(index) <= model_.ItemCount()) return 0;
            SetLastErrorText("Invalid item index.");
            return kCodeBadIndex;
        case Indexing::Namespace:
            if (index >= 1 && static_cast<uint32_t>(index) <= model_.NamespaceCount()) return 0;
            SetLastErrorText("Invalid namespace index.");
            return kCodeBadIndex;
    }
    return 0;
}

void FeedEngine::ApplyDefaults() {
    for (int32_t n = kvlrss::kFirstProperty; n <= kvlrss::kLastProperty; ++n) {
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

int FeedEngine::Config(ConfigRequest& request) {
    if (ConfigNameIs(request, "AllowNonRSS")) {
        if (request.read) {
            request.value = ConfigTruthText(model_.AllowNonRSS());
        } else {
            model_.SetAllowNonRSS(ConfigTruthValue(request.value));
        }
        return 0;
    }
    if (ConfigNameIs(request, "TextCodePage")) {
        if (request.read) {
            request.value = std::to_string(model_.TextCodePage());
        } else {
            const int32_t value = ConfigIntegerValue(request.value);
            model_.SetTextCodePage(value > 0 ? static_cast<uint32_t>(value) : 0);
        }
        return 0;
    }
    // Read only: a write goes on down the chain, which knows no such setting.
    if (request.read && ConfigNameIs(request, "SourceFormat")) {
        request.value = model_.SourceFormat();
        return 0;
    }
    return HttpClient::Config(request);
}

void FeedEngine::RaiseEvent(kvlrss::Event event, std::initializer_list<EventArg> args,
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
            const char* text = arg.text.data();
            if (!arg.terminated) text = texts[count].assign(arg.text).c_str();
            values[count] = reinterpret_cast<intptr_t>(text);
            lengths[count] = arg.counted ? static_cast<int32_t>(arg.text.size()) : 0;
        } else {
            values[count] = arg.integer;
        }
        ++count;
    }
    // What the handler's own calls report is theirs (a nested fetch refused as busy, say): the
    // call in progress goes on with its own last error, and finally reports that.
    const bool inCall = Busy();
    const int32_t savedCode = inCall ? LastErrorCode() : 0;
    std::string savedText;
    if (inCall) savedText = LastErrorText();
    callback_(owner_, kvlrss::Number(event), static_cast<int32_t>(count), values, lengths);
    if (inCall) SetLastError(savedCode, savedText);
    if (readBack) std::copy(values, values + count, readBack);
}

void FeedEngine::RequestDestroy() {
    destroyPending_ = true;
    RequestInterruption();
}

void FeedEngine::RaiseConnected(int code, const std::string& description) {
    RaiseEvent(kvlrss::Event::Connected, {code, description});
}

void FeedEngine::RaiseDisconnected(int code, const std::string& description) {
    RaiseEvent(kvlrss::Event::Disconnected, {code, description});
}

void FeedEngine::RaiseError(int code, const std::string& description) {
    RaiseEvent(kvlrss::Event::Error, {code, description});
}

void FeedEngine::RaiseConnectionStatus(std::string_view event, int code,
                                       const std::string& description) {
    RaiseEvent(kvlrss::Event::ConnectionStatus, {event, code, description});
}

// Only the download direction reaches the component: an upload's transfer is not its news.
void FeedEngine::RaiseEndTransfer(int direction) {
    if (direction == kDownload) RaiseEvent(kvlrss::Event::EndTransfer, {});
}

void FeedEngine::RaiseStartTransfer(int direction) {
    if (direction == kDownload) RaiseEvent(kvlrss::Event::StartTransfer, {});
}

void FeedEngine::RaiseTransfer(int direction, std::int32_t count, const char* data,
                               std::size_t length) {
    if (direction != kDownload) return;
    // A piece that the body kept whole comes from the body's end, where its zero byte follows
    // it: a large body is not copied once more, piece by piece, for its events.
    const std::string& body = TransferredData();
    const bool atBodyEnd = length > 0 && data + length == body.data() + body.size();
    RaiseEvent(kvlrss::Event::Transfer,
               {count, EventArg(std::string_view(data, length), true, atBodyEnd)});
}

void FeedEngine::RaiseHeader(const std::string& field, const std::string& value) {
    RaiseEvent(kvlrss::Event::Header, {field, value});
}

void FeedEngine::RaiseSetCookie(const std::string& name, const std::string& value,
                                const std::string& expires, const std::string& domain,
                                const std::string& path, bool secure) {
    RaiseEvent(kvlrss::Event::SetCookie, {name, value, expires, domain, path, secure ? 1 : 0});
}

void FeedEngine::RaiseRedirect(const std::string& location, bool& accept) {
    intptr_t after[2] = {0, accept ? 1 : 0};
    RaiseEvent(kvlrss::Event::Redirect, {location, accept ? 1 : 0}, after);
    accept = after[1] != 0;
}

void FeedEngine::RaiseStatus(const std::string& version, std::int32_t code,
                             const std::string& reason) {
    RaiseEvent(kvlrss::Event::Status, {version, code, reason});
}

}  // namespace engine
