// One engine instance: what a handle returned by RSS_Create points at. It is the HTTP client
// (and so the socket layer and the last error below it) with the feed model and the XML
// document object on top; it owns every text it hands out.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/api/kvlrss_api.h"
#include "engine/feed/feed_model.h"
#include "engine/http/HttpClient.h"
#include "engine/xml/XmlDocument.h"

namespace engine {

// One value of an event's argument array: an integer, or bytes handed over as the address of
// a zero-terminated copy (with the byte count in the length array when `counted`), or of the
// bytes themselves when a zero already follows them (`terminated`).
struct EventArg {
    EventArg(int32_t v) : integer(v) {}  // NOLINT: events are written as argument lists
    EventArg(std::string_view t, bool withCount = false, bool zeroFollows = false)
        : isText(true), counted(withCount), terminated(zeroFollows), text(t) {}
    EventArg(const std::string& t) : isText(true), text(t) {}
    EventArg(const char* t) : isText(true), text(t ? t : "") {}

    bool isText = false;
    bool counted = false;
    // A zero byte follows the text where it lies, so the handler may have it without a copy.
    bool terminated = false;
    int32_t integer = 0;
    std::string_view text;
};

class FeedEngine : public HttpClient {
  public:
    FeedEngine(RSS_EventCallback callback, intptr_t owner);
    ~FeedEngine() override;

    // Builds the layers' starting state: Reset, then every property's default.
    void Initialise();

    // The exports' work, after the handle has been checked.
    intptr_t Get(int32_t property, int32_t index);
    int32_t Set(int32_t property, int32_t index, intptr_t value);
    int32_t Do(int32_t method, intptr_t* args);
    int32_t CheckIndex(int32_t property, int32_t index);

    FeedModel& Model() { return model_; }
    XmlDocument& Xml() { return xml_; }

    // The engine's Reset: the model's part, the XML parser prepared for the next parse and the
    // HTTP version back to "1.0".
    int32_t Reset();

    // Runs a model operation and moves the text of a failure that names one into the last
    // error text (the model keeps its texts apart from the transport's).
    template <typename Operation>
    int32_t WithModelText(Operation&& operation) {
        model_.ErrorText().clear();
        const int32_t code = operation();
        if (code != 0 && !model_.ErrorText().empty()) SetLastErrorText(model_.ErrorText());
        return code;
    }

    // Raises an event through the caller's callback. With `readBack`, the argument array as
    // the handler left it is copied there (the Redirect event reads its accept entry back).
    void RaiseEvent(kvlrss::Event event, std::initializer_list<EventArg> args,
                    intptr_t* readBack = nullptr);

    // The instance may be destroyed from inside one of its own calls (an event handler that
    // frees its component). Calls count their depth; a destroy that arrives while one runs
    // stops the wait in progress, silences the events and is carried out when the outermost
    // call returns.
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

    // "AllowNonRSS" first, then the HTTP client's chain.
    int Config(ConfigRequest& request) override;

  protected:
    void RaiseConnected(int code, const std::string& description) override;
    void RaiseDisconnected(int code, const std::string& description) override;
    void RaiseError(int code, const std::string& description) override;
    void RaiseConnectionStatus(std::string_view event, int code,
                               const std::string& description) override;
    void RaiseEndTransfer(int direction) override;
    void RaiseHeader(const std::string& field, const std::string& value) override;
    void RaiseSetCookie(const std::string& name, const std::string& value,
                        const std::string& expires, const std::string& domain,
                        const std::string& path, bool secure) override;
    void RaiseStartTransfer(int direction) override;
    void RaiseTransfer(int direction, std::int32_t count, const char* data,
                       std::size_t length) override;
    void RaiseRedirect(const std::string& location, bool& accept) override;
    void RaiseStatus(const std::string& version, std::int32_t code,
                     const std::string& reason) override;

  private:
    RSS_EventCallback callback_;
    intptr_t owner_;
    FeedModel model_;
    XmlDocument xml_;
    std::string scratch_[3];
    int depth_ = 0;
    bool destroyPending_ = false;
};

}  // namespace engine
