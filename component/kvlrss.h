// The feed component: a typed front over one feed engine instance. Every property access and
// method call is one call into the engine by number; engine failures become EkvlRSS; engine
// notifications become the events below.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "component/kvlcore.h"
#include "engine/api/kvlrss_api.h"

namespace component {

class EkvlRSS : public EKavelnet {
  public:
    using EKavelnet::EKavelnet;
};

enum TkvlrssAuthSchemes : int32_t { authBasic = 0, authDigest = 1 };
enum TkvlrssFirewallTypes : int32_t { fwNone = 0, fwTunnel = 1, fwSOCKS4 = 2, fwSOCKS5 = 3 };
enum TkvlrssFollowRedirects : int32_t { frNever = 0, frAlways = 1, frSameScheme = 2 };
enum TkvlrssRSSVersions : int32_t {
    rssVersionUndefined = 0,
    rssVersion091 = 1,
    rssVersion092 = 2,
    rssVersion200 = 3,
};

using TConnectedEvent =
    std::function<void(ui::TObject* Sender, int32_t StatusCode, const std::string& Description)>;
using TConnectionStatusEvent =
    std::function<void(ui::TObject* Sender, const std::string& ConnectionEvent, int32_t StatusCode,
                       const std::string& Description)>;
using TDisconnectedEvent = TConnectedEvent;
using TEndTransferEvent = std::function<void(ui::TObject* Sender)>;
using TErrorEvent =
    std::function<void(ui::TObject* Sender, int32_t ErrorCode, const std::string& Description)>;
using THeaderEvent =
    std::function<void(ui::TObject* Sender, const std::string& Field, const std::string& Value)>;
using TRedirectEvent =
    std::function<void(ui::TObject* Sender, const std::string& Location, bool& Accept)>;
using TSetCookieEvent = std::function<void(
    ui::TObject* Sender, const std::string& Name, const std::string& Value,
    const std::string& Expires, const std::string& Domain, const std::string& Path, bool Secure)>;
using TStartTransferEvent = TEndTransferEvent;
using TStatusEvent = std::function<void(ui::TObject* Sender, const std::string& HTTPVersion,
                                        int32_t StatusCode, const std::string& Description)>;
using TTransferEvent =
    std::function<void(ui::TObject* Sender, int32_t BytesTransferred, const std::string& Text)>;

class TkvlRSS : public TkvlCore {
  public:
    // Throws EkvlRSS (-1, "Kavelnet RSS: Error creating component") when no engine instance
    // can be had; the component then does not exist.
    explicit TkvlRSS(ui::TComponent* AOwner);
    ~TkvlRSS() override;

    std::exception_ptr MakeException(int32_t ErrorCode, const std::string& Message) override;

    // Published properties.
    std::string Accept() const { return GetText(1); }
    void SetAccept(const std::string& Value) { SetText(1, Value); }
    TkvlrssAuthSchemes AuthScheme() const { return TkvlrssAuthSchemes(GetValue(2)); }
    void SetAuthScheme(TkvlrssAuthSchemes Value) { SetValue(2, Value); }
    std::string ChannelCategory() const { return GetText(3); }
    void SetChannelCategory(const std::string& Value) { SetText(3, Value); }
    std::string ChannelCopyright() const { return GetText(5); }
    void SetChannelCopyright(const std::string& Value) { SetText(5, Value); }
    std::string ChannelDescription() const { return GetText(6); }
    void SetChannelDescription(const std::string& Value) { SetText(6, Value); }
    std::string ChannelDocs() const { return GetText(7); }
    void SetChannelDocs(const std::string& Value) { SetText(7, Value); }
    std::string ChannelLanguage() const { return GetText(8); }
    void SetChannelLanguage(const std::string& Value) { SetText(8, Value); }
    std::string ChannelLastBuildDate() const { return GetText(9); }
    void SetChannelLastBuildDate(const std::string& Value) { SetText(9, Value); }
    std::string ChannelLink() const { return GetText(10); }
    void SetChannelLink(const std::string& Value) { SetText(10, Value); }
    std::string ChannelManagingEditor() const { return GetText(11); }
    void SetChannelManagingEditor(const std::string& Value) { SetText(11, Value); }
    std::string ChannelPubDate() const { return GetText(12); }
    void SetChannelPubDate(const std::string& Value) { SetText(12, Value); }
    std::string ChannelTitle() const { return GetText(13); }
    void SetChannelTitle(const std::string& Value) { SetText(13, Value); }
    std::string ChannelWebMaster() const { return GetText(14); }
    void SetChannelWebMaster(const std::string& Value) { SetText(14, Value); }
    std::string FirewallHost() const { return GetText(16); }
    void SetFirewallHost(const std::string& Value) { SetText(16, Value); }
    std::string FirewallPassword() const { return GetText(17); }
    void SetFirewallPassword(const std::string& Value) { SetText(17, Value); }
    int32_t FirewallPort() const { return GetValue(18); }
    void SetFirewallPort(int32_t Value) { SetValue(18, Value); }
    TkvlrssFirewallTypes FirewallType() const { return TkvlrssFirewallTypes(GetValue(19)); }
    void SetFirewallType(TkvlrssFirewallTypes Value) { SetValue(19, Value); }
    std::string FirewallUser() const { return GetText(20); }
    void SetFirewallUser(const std::string& Value) { SetText(20, Value); }
    TkvlrssFollowRedirects FollowRedirects() const { return TkvlrssFollowRedirects(GetValue(21)); }
    void SetFollowRedirects(TkvlrssFollowRedirects Value) { SetValue(21, Value); }
    bool Idle() const { return GetValue(22) != 0; }
    // Idle only reports the engine's state; a write is accepted and changes nothing.
    void SetIdle(bool) {}
    std::string ImageLink() const { return GetText(23); }
    void SetImageLink(const std::string& Value) { SetText(23, Value); }
    std::string ImageTitle() const { return GetText(24); }
    void SetImageTitle(const std::string& Value) { SetText(24, Value); }
    std::string ImageURL() const { return GetText(25); }
    void SetImageURL(const std::string& Value) { SetText(25, Value); }
    std::string Password() const { return GetText(41); }
    void SetPassword(const std::string& Value) { SetText(41, Value); }
    TkvlrssRSSVersions RSSVersion() const { return TkvlrssRSSVersions(GetValue(43)); }
    void SetRSSVersion(TkvlrssRSSVersions Value) { SetValue(43, Value); }
    std::string TextInputDescription() const { return GetText(44); }
    void SetTextInputDescription(const std::string& Value) { SetText(44, Value); }
    std::string TextInputLink() const { return GetText(45); }
    void SetTextInputLink(const std::string& Value) { SetText(45, Value); }
    std::string TextInputName() const { return GetText(46); }
    void SetTextInputName(const std::string& Value) { SetText(46, Value); }
    std::string TextInputTitle() const { return GetText(47); }
    void SetTextInputTitle(const std::string& Value) { SetText(47, Value); }
    int32_t Timeout() const { return GetValue(48); }
    void SetTimeout(int32_t Value) { SetValue(48, Value); }
    std::string User() const { return GetText(49); }
    void SetUser(const std::string& Value) { SetText(49, Value); }

    // Public, read-only. Items are numbered from 1 to ItemCount.
    int32_t ItemCount() const { return GetValue(30); }
    std::string ItemDescription(uint16_t Index) const;
    std::string ItemLink(uint16_t Index) const;
    std::string ItemPubDate(uint16_t Index) const;
    std::string ItemTitle(uint16_t Index) const;
    std::string FeedDocument() const { return GetText(42); }
    // The same four by a full 32-bit item number: a feed can have more items than a 16-bit
    // number reaches, and a number past 65535 must not name another item.
    std::string ItemDescriptionAt(int32_t Number) const;
    std::string ItemLinkAt(int32_t Number) const;
    std::string ItemPubDateAt(int32_t Number) const;
    std::string ItemTitleAt(int32_t Number) const;

    // Fetches the document at URL and reads it into the feed model.
    void FetchFeed(const std::string& URL) { CallMethod(4, URL); }
    // Fetches the document at URL without reading it into the feed model.
    void FetchDocument(const std::string& URL) { CallMethod(6, URL); }

    TConnectedEvent OnConnected;
    TConnectionStatusEvent OnConnectionStatus;
    TDisconnectedEvent OnDisconnected;
    TEndTransferEvent OnEndTransfer;
    TErrorEvent OnError;
    THeaderEvent OnHeader;
    TRedirectEvent OnRedirect;
    TSetCookieEvent OnSetCookie;
    TStartTransferEvent OnStartTransfer;
    TStatusEvent OnStatus;
    TTransferEvent OnTransfer;

    // The engine instance this component owns; 0 when there is none.
    intptr_t Handle() const { return handle_; }

  private:
    std::string GetText(int32_t number) const;
    int32_t GetValue(int32_t number) const;
    std::string GetIndexedText(int32_t number, int32_t index, const char* name) const;
    void SetText(int32_t number, const std::string& value);
    void SetValue(int32_t number, int32_t value);
    void CallMethod(int32_t number, const std::string& argument);
    [[noreturn]] void Raise(int32_t code, std::string message) const;

    // The engine's event callback; `owner` is the component.
    static intptr_t KVLRSS_CALL EventCallback(intptr_t owner, int32_t event, int32_t argc,
                                              intptr_t* args, int32_t* lengths);
    void Dispatch(int32_t event, int32_t argc, intptr_t* args, int32_t* lengths);

    intptr_t handle_ = 0;
    // A handler's exception cannot travel through the engine; it is held in the frame of the
    // method call that raised the event (which outlives a component its handler destroys) and
    // thrown again when the engine call returns. Null outside a method call.
    std::exception_ptr* handlerFailure_ = nullptr;
    // Set while a method call runs, so that the destructor can tell it the component is gone.
    bool* destroyedFlag_ = nullptr;
};

}  // namespace component
