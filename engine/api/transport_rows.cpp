// The property rows the HTTP client and the socket layer serve.
#include "engine/api/feed_engine.h"
#include "engine/api/handlers.h"

namespace engine {
namespace {

intptr_t TextResult(const std::string& text) {
    return reinterpret_cast<intptr_t>(text.c_str());
}

int32_t IntegerOf(intptr_t value) {
    return static_cast<int32_t>(value);
}

}  // namespace

namespace props {

// Rows whose setter stores the value as it is and always succeeds; `owner` is the engine or
// its firewall settings.
#define KVL_TEXT_ROW(name, owner)                           \
    intptr_t Get##name(FeedEngine& e, int32_t) {            \
        return TextResult(owner.name());                    \
    }                                                       \
    int32_t Set##name(FeedEngine& e, int32_t, intptr_t v) { \
        owner.Set##name(TextValue(v));                      \
        return 0;                                           \
    }

#define KVL_INTEGER_ROW(name, owner)                        \
    intptr_t Get##name(FeedEngine& e, int32_t) {            \
        return owner.name();                                \
    }                                                       \
    int32_t Set##name(FeedEngine& e, int32_t, intptr_t v) { \
        owner.Set##name(IntegerOf(v));                      \
        return 0;                                           \
    }

KVL_TEXT_ROW(Accept, e)
KVL_INTEGER_ROW(AuthScheme, e)
KVL_TEXT_ROW(FirewallPassword, e.GetFirewall())
KVL_INTEGER_ROW(FirewallPort, e.GetFirewall())
KVL_INTEGER_ROW(FirewallType, e.GetFirewall())
KVL_TEXT_ROW(FirewallUser, e.GetFirewall())
KVL_INTEGER_ROW(FollowRedirects, e)
KVL_INTEGER_ROW(Timeout, e)

#undef KVL_TEXT_ROW
#undef KVL_INTEGER_ROW

intptr_t GetConnected(FeedEngine& e, int32_t) {
    return e.IsConnected() ? 1 : 0;
}
int32_t SetConnected(FeedEngine& e, int32_t, intptr_t v) {
    const bool open = IntegerOf(v) != 0;
    // Closing what is not open is nothing to do (the defaults write false at creation).
    if (!open && !e.SocketOpen()) return 0;
    return e.Connect(open);
}

intptr_t GetFirewallHost(FeedEngine& e, int32_t) {
    std::string& text = e.Scratch(FeedEngine::kScratchProperty);
    text = e.GetFirewall().FirewallHost();
    return TextResult(text);
}
int32_t SetFirewallHost(FeedEngine& e, int32_t, intptr_t v) {
    return e.GetFirewall().SetFirewallHost(TextValue(v));
}

intptr_t GetIdle(FeedEngine& e, int32_t) {
    return e.MethodInProgress() == HttpMethod::kNone ? 1 : 0;
}

intptr_t GetPassword(FeedEngine& e, int32_t) {
    return TextResult(e.Password());
}
int32_t SetPassword(FeedEngine& e, int32_t, intptr_t v) {
    return e.SetPassword(TextValue(v));
}

intptr_t GetUser(FeedEngine& e, int32_t) {
    return TextResult(e.User());
}
int32_t SetUser(FeedEngine& e, int32_t, intptr_t v) {
    return e.SetUser(TextValue(v));
}

}  // namespace props
}  // namespace engine
