// The feed component: a typed front over one feed engine instance. Every property access and
// method call is one call into the engine by number; engine failures become EkvlRSS; engine
// notifications become the events below.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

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
    using P = kvlrss::Property;
    using M = kvlrss::Method;

  public:
    // Throws EkvlRSS (-1, "Kavelnet RSS: Error creating component") when no engine instance
    // can be had; the component then does not exist.
    explicit TkvlRSS(ui::TComponent* AOwner);
    ~TkvlRSS() override;

    std::exception_ptr MakeException(int32_t ErrorCode, const std::string& Message) override;

    // Published properties.
    std::string Accept() const { return GetText(P::Accept); }
    void SetAccept(const std::string& Value) { SetText(P::Accept, Value); }
    TkvlrssAuthSchemes AuthScheme() const { return TkvlrssAuthSchemes(GetValue(P::AuthScheme)); }
    void SetAuthScheme(TkvlrssAuthSchemes Value) { SetValue(P::AuthScheme, Value); }
    std::string ChannelCategory() const { return GetText(P::ChannelCategory); }
    void SetChannelCategory(const std::string& Value) { SetText(P::ChannelCategory, Value); }
    std::string ChannelCopyright() const { return GetText(P::ChannelCopyright); }
    void SetChannelCopyright(const std::string& Value) { SetText(P::ChannelCopyright, Value); }
    std::string ChannelDescription() const { return GetText(P::ChannelDescription); }
    void SetChannelDescription(const std::string& Value) { SetText(P::ChannelDescription, Value); }
    std::string ChannelDocs() const { return GetText(P::ChannelDocs); }
    void SetChannelDocs(const std::string& Value) { SetText(P::ChannelDocs, Value); }
    std::string ChannelLanguage() const { return GetText(P::ChannelLanguage); }
    void SetChannelLanguage(const std::string& Value) { SetText(P::ChannelLanguage, Value); }
    std::string ChannelLastBuildDate() const { return GetText(P::ChannelLastBuildDate); }
    void SetChannelLastBuildDate(const std::string& Value) {
        SetText(P::ChannelLastBuildDate, Value);
    }
    std::string ChannelLink() const { return GetText(P::ChannelLink); }
    void SetChannelLink(const std::string& Value) { SetText(P::ChannelLink, Value); }
    std::string ChannelManagingEditor() const { return GetText(P::ChannelManagingEditor); }
    void SetChannelManagingEditor(const std::string& Value) {
        SetText(P::ChannelManagingEditor, Value);
    }
    std::string ChannelPubDate() const { return GetText(P::ChannelPubDate); }
    void SetChannelPubDate(const std::string& Value) { SetText(P::ChannelPubDate, Value); }
    std::string ChannelTitle() const { return GetText(P::ChannelTitle); }
    void SetChannelTitle(const std::string& Value) { SetText(P::ChannelTitle, Value); }
    std::string ChannelWebMaster() const { return GetText(P::ChannelWebMaster); }
    void SetChannelWebMaster(const std::string& Value) { SetText(P::ChannelWebMaster, Value); }
    std::string FirewallHost() const { return GetText(P::FirewallHost); }
    void SetFirewallHost(const std::string& Value) { SetText(P::FirewallHost, Value); }
    std::string FirewallPassword() const { return GetText(P::FirewallPassword); }
    void SetFirewallPassword(const std::string& Value) { SetText(P::FirewallPassword, Value); }
    int32_t FirewallPort() const { return GetValue(P::FirewallPort); }
    void SetFirewallPort(int32_t Value) { SetValue(P::FirewallPort, Value); }
    TkvlrssFirewallTypes FirewallType() const {
        return TkvlrssFirewallTypes(GetValue(P::FirewallType));
    }
    void SetFirewallType(TkvlrssFirewallTypes Value) { SetValue(P::FirewallType, Value); }
    std::string FirewallUser() const { return GetText(P::FirewallUser); }
    void SetFirewallUser(const std::string& Value) { SetText(P::FirewallUser, Value); }
    TkvlrssFollowRedirects FollowRedirects() const {
        return TkvlrssFollowRedirects(GetValue(P::FollowRedirects));
    }
    void SetFollowRedirects(TkvlrssFollowRedirects Value) { SetValue(P::FollowRedirects, Value); }
    bool Idle() const { return GetValue(P::Idle) != 0; }
    // Idle only reports the engine's state; a write is accepted and changes nothing.
    void SetIdle(bool) {}
    std::string ImageLink() const { return GetText(P::ImageLink); }
    void SetImageLink(const std::string& Value) { SetText(P::ImageLink, Value); }
    std::string ImageTitle() const { return GetText(P::ImageTitle); }
    void SetImageTitle(const std::string& Value) { SetText(P::ImageTitle, Value); }
    std::string ImageURL() const { return GetText(P::ImageURL); }
    void SetImageURL(const std::string& Value) { SetText(P::ImageURL, Value); }
    std::string Password() const { return GetText(P::Password); }
    void SetPassword(const std::string& Value) { SetText(P::Password, Value); }
    TkvlrssRSSVersions RSSVersion() const { return TkvlrssRSSVersions(GetValue(P::RSSVersion)); }
    void SetRSSVersion(TkvlrssRSSVersions Value) { SetValue(P::RSSVersion, Value); }
    std::string TextInputDescription() const { return GetText(P::TextInputDescription); }
    void SetTextInputDescription(const std::string& Value) {
        SetText(P::TextInputDescription, Value);
    }
    std::string TextInputLink() const { return GetText(P::TextInputLink); }
    void SetTextInputLink(const std::string& Value) { SetText(P::TextInputLink, Value); }
    std::string TextInputName() const { return GetText(P::TextInputName); }
    void SetTextInputName(const std::string& Value) { SetText(P::TextInputName, Value); }
    std::string TextInputTitle() const { return GetText(P::TextInputTitle); }
    void SetTextInputTitle(const std::string& Value) { SetText(P::TextInputTitle, Value); }
    int32_t Timeout() const { return GetValue(P::Timeout); }
    void SetTimeout(int32_t Value) { SetValue(P::Timeout, Value); }
    std::string User() const { return GetText(P::User); }
    void SetUser(const std::string& Value) { SetText(P::User, Value); }

    // Public, read-only. Items are numbered from 1 to ItemCount.
    int32_t ItemCount() const { return GetValue(P::ItemCount); }
    std::string ItemDescription(uint16_t Index) const;
    std::string ItemLink(uint16_t Index) const;
    std::string ItemPubDate(uint16_t Index) const;
    std::string ItemTitle(uint16_t Index) const;
    std::string FeedDocument() const { return GetText(P::FeedDocument); }
    // The same text as the engine holds it, never null: a megabytes-long document handed on at
    // once needs no copy of its own. Valid until the next call into the engine.
    const char* FeedDocumentText() const { return GetTextPointer(P::FeedDocument); }
    // The same four by a full 32-bit item number: a feed can have more items than a 16-bit
    // number reaches, and a number past 65535 must not name another item.
    std::string ItemDescriptionAt(int32_t Number) const;
    std::string ItemLinkAt(int32_t Number) const;
    std::string ItemPubDateAt(int32_t Number) const;
    std::string ItemTitleAt(int32_t Number) const;
    // ItemTitleAt and ItemPubDateAt into a string of the caller's, whose room a loop over the
    // items reuses. `Text` is emptied first, also when they throw.
    void ReadItemTitleAt(int32_t Number, std::string& Text) const;
    void ReadItemPubDateAt(int32_t Number, std::string& Text) const;
    // Both for a loop over 1 to the ItemCount it has just read, with nothing in between that
    // could change the feed: one engine call a text, and no index check of their own (a number
    // out of range reads as two empty texts instead of throwing). The texts are the engine's
    // own, not copies: they stay as they are until the feed next changes.
    void ReadListedItem(int32_t Number, std::string_view& Title, std::string_view& PubDate) const;

    // Fetches the document at URL and reads it into the feed model.
    void FetchFeed(const std::string& URL) { CallMethod(M::FetchFeed, URL); }
    // Fetches the document at URL without reading it into the feed model.
    void FetchDocument(const std::string& URL) { CallMethod(M::FetchDocument, URL); }
    // Writes an engine setting: "Name=Value".
    void Config(const std::string& Setting) { CallMethod(M::Config, Setting); }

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
    std::string GetText(P property) const;
    const char* GetTextPointer(P property) const;
    int32_t GetValue(P property) const;
    std::string GetIndexedText(P property, int32_t item, const char* name) const;
    void ReadIndexedText(P property, int32_t item, const char* name, std::string& out) const;
    void ReadUncheckedText(P property, int32_t item, std::string& out) const;
    std::string_view UncheckedText(P property, int32_t item) const;
    void SetText(P property, const std::string& value);
    void SetValue(P property, int32_t value);
    void CallMethod(M method, const std::string& argument);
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
