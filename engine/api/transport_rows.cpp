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

intptr_t GetAccept(FeedEngine& e, int32_t) {
    return TextResult(e.Accept());
}
int32_t SetAccept(FeedEngine& e, int32_t, intptr_t v) {
    e.SetAccept(TextValue(v));
    return 0;
}

intptr_t GetAuthScheme(FeedEngine& e, int32_t) {
    return e.AuthScheme();
}
int32_t SetAuthScheme(FeedEngine& e, int32_t, intptr_t v) {
    e.SetAuthScheme(IntegerOf(v));
    return 0;
}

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

intptr_t GetFirewallPassword(FeedEngine& e, int32_t) {
    return TextResult(e.GetFirewall().FirewallPassword());
}
int32_t SetFirewallPassword(FeedEngine& e, int32_t, intptr_t v) {
    e.GetFirewall().SetFirewallPassword(TextValue(v));
    return 0;
}

intptr_t GetFirewallPort(FeedEngine& e, int32_t) {
    return e.GetFirewall().FirewallPort();
}
int32_t SetFirewallPort(FeedEngine& e, int32_t, intptr_t v) {
    e.GetFirewall().SetFirewallPort(IntegerOf(v));
    return 0;
}

intptr_t GetFirewallType(FeedEngine& e, int32_t) {
    return e.GetFirewall().FirewallType();
}
int32_t SetFirewallType(FeedEngine& e, int32_t, intptr_t v) {
    e.GetFirewall().SetFirewallType(IntegerOf(v));
    return 0;
}

intptr_t GetFirewallUser(FeedEngine& e, int32_t) {
    return TextResult(e.GetFirewall().FirewallUser());
}
int32_t SetFirewallUser(FeedEngine& e, int32_t, intptr_t v) {
    e.GetFirewall().SetFirewallUser(TextValue(v));
    return 0;
}

intptr_t GetFollowRedirects(FeedEngine& e, int32_t) {
    return e.FollowRedirects();
}
int32_t SetFollowRedirects(FeedEngine& e, int32_t, intptr_t v) {
    e.SetFollowRedirects(IntegerOf(v));
    return 0;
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

intptr_t GetTimeout(FeedEngine& e, int32_t) {
    return e.Timeout();
}
int32_t SetTimeout(FeedEngine& e, int32_t, intptr_t v) {
    e.SetTimeout(IntegerOf(v));
    return 0;
}

intptr_t GetUser(FeedEngine& e, int32_t) {
    return TextResult(e.User());
}
int32_t SetUser(FeedEngine& e, int32_t, intptr_t v) {
    return e.SetUser(TextValue(v));
}

}  // namespace props
}  // namespace engine
