#include "component/kvlrss.h"

#include <utility>

#include "component/engine_module.h"

namespace component {
namespace {

const char* TextAt(const intptr_t* args, int32_t argc, int32_t i) {
    if (!args || i >= argc) return "";
    const char* text = reinterpret_cast<const char*>(args[i]);
    return text ? text : "";
}

int32_t ValueAt(const intptr_t* args, int32_t argc, int32_t i) {
    if (!args || i >= argc) return 0;
    return static_cast<int32_t>(args[i]);
}

}  // namespace

TkvlRSS::TkvlRSS(ui::TComponent* AOwner) : TkvlCore(AOwner) {
    EngineComponentCreating();
    const EngineEntryPoints& engine = EngineEntries();
    if (engine.Create)
        handle_ = engine.Create(&TkvlRSS::EventCallback, reinterpret_cast<intptr_t>(this), 0);
    // The base's destructor, run by the unwinding, takes the component out of its owner's list.
    if (!handle_) Raise(-1, "Kavelnet RSS: Error creating component");
    EngineComponentCreated();

    // The starting values, each in its own guard: a failing one must not stop the others.
    auto guarded = [](auto&& write) {
        try {
            write();
        } catch (...) {
        }
    };
    guarded([&] { SetAccept(""); });
    guarded([&] { SetAuthScheme(authBasic); });
    guarded([&] { SetChannelCategory(""); });
    guarded([&] { SetChannelCopyright(""); });
    guarded([&] { SetChannelDescription(""); });
    // The RSS 2.0 format's reference document, as published by the RSS Advisory Board.
    guarded([&] { SetChannelDocs("https://www.rssboard.org/rss-specification"); });
    guarded([&] { SetChannelLanguage(""); });
    guarded([&] { SetChannelLastBuildDate(""); });
    guarded([&] { SetChannelLink(""); });
    guarded([&] { SetChannelManagingEditor(""); });
    guarded([&] { SetChannelPubDate(""); });
    guarded([&] { SetChannelTitle(""); });
    guarded([&] { SetChannelWebMaster(""); });
    guarded([&] { SetFirewallHost(""); });
    guarded([&] { SetFirewallPassword(""); });
    guarded([&] { SetFirewallPort(0); });
    guarded([&] { SetFirewallType(fwNone); });
    guarded([&] { SetFirewallUser(""); });
    guarded([&] { SetFollowRedirects(frNever); });
    guarded([&] { SetImageLink(""); });
    guarded([&] { SetImageTitle(""); });
    guarded([&] { SetImageURL(""); });
    guarded([&] { SetPassword(""); });
    guarded([&] { SetRSSVersion(rssVersion200); });
    guarded([&] { SetTextInputDescription(""); });
    guarded([&] { SetTextInputLink(""); });
    guarded([&] { SetTextInputName(""); });
    guarded([&] { SetTextInputTitle(""); });
    guarded([&] { SetTimeout(60); });
    guarded([&] { SetUser(""); });
}

TkvlRSS::~TkvlRSS() {
    if (destroyedFlag_) *destroyedFlag_ = true;
    const EngineEntryPoints& engine = EngineEntries();
    if (handle_ && engine.Destroy) engine.Destroy(handle_);
    const bool counted = handle_ != 0;
    handle_ = 0;
    // The last component of a torn-down plug-in takes the engine module with it.
    if (counted) EngineComponentDestroyed();
}

std::exception_ptr TkvlRSS::MakeException(int32_t ErrorCode, const std::string& Message) {
    return std::make_exception_ptr(EkvlRSS(ErrorCode, Message));
}

void TkvlRSS::Raise(int32_t code, std::string message) const {
    const EngineEntryPoints& engine = EngineEntries();
    if (message.empty() && engine.GetLastError) {
        const char* text = engine.GetLastError(handle_);
        if (text) message = text;
    }
    std::rethrow_exception(const_cast<TkvlRSS*>(this)->MakeException(code, message));
}

const char* TkvlRSS::GetTextPointer(P property) const {
    const EngineEntryPoints& engine = EngineEntries();
    if (!engine.Get) return "";
    const char* text =
        reinterpret_cast<const char*>(engine.Get(handle_, kvlrss::Number(property), 0, 0));
    return text ? text : "";
}

std::string TkvlRSS::GetText(P property) const {
    return std::string(GetTextPointer(property));
}

int32_t TkvlRSS::GetValue(P property) const {
    const EngineEntryPoints& engine = EngineEntries();
    if (!engine.Get) return 0;
    return static_cast<int32_t>(engine.Get(handle_, kvlrss::Number(property), 0, 0));
}

void TkvlRSS::ReadIndexedText(P property, int32_t item, const char* name, std::string& out) const {
    out.clear();
    const EngineEntryPoints& engine = EngineEntries();
    if (engine.CheckIndex) {
        if (int32_t code = engine.CheckIndex(handle_, kvlrss::Number(property), item))
            Raise(code, std::string("Invalid array index value for ") + name);
    }
    ReadUncheckedText(property, item, out);
}

void TkvlRSS::ReadUncheckedText(P property, int32_t item, std::string& out) const {
    out = UncheckedText(property, item);
}

std::string_view TkvlRSS::UncheckedText(P property, int32_t item) const {
    const EngineEntryPoints& engine = EngineEntries();
    if (!engine.Get) return {};
    const char* text =
        reinterpret_cast<const char*>(engine.Get(handle_, kvlrss::Number(property), item, 0));
    return text ? std::string_view(text) : std::string_view();
}

std::string TkvlRSS::GetIndexedText(P property, int32_t item, const char* name) const {
    std::string text;
    ReadIndexedText(property, item, name, text);
    return text;
}

std::string TkvlRSS::ItemDescription(uint16_t Index) const {
    return GetIndexedText(P::ItemDescription, Index, "ItemDescription");
}
std::string TkvlRSS::ItemLink(uint16_t Index) const {
    return GetIndexedText(P::ItemLink, Index, "ItemLink");
}
std::string TkvlRSS::ItemPubDate(uint16_t Index) const {
    return GetIndexedText(P::ItemPubDate, Index, "ItemPubDate");
}
std::string TkvlRSS::ItemTitle(uint16_t Index) const {
    return GetIndexedText(P::ItemTitle, Index, "ItemTitle");
}
// The 16-bit forms above reach these widened without sign.
std::string TkvlRSS::ItemDescriptionAt(int32_t Number) const {
    return GetIndexedText(P::ItemDescription, Number, "ItemDescription");
}
std::string TkvlRSS::ItemLinkAt(int32_t Number) const {
    return GetIndexedText(P::ItemLink, Number, "ItemLink");
}
std::string TkvlRSS::ItemPubDateAt(int32_t Number) const {
    return GetIndexedText(P::ItemPubDate, Number, "ItemPubDate");
}
std::string TkvlRSS::ItemTitleAt(int32_t Number) const {
    return GetIndexedText(P::ItemTitle, Number, "ItemTitle");
}
void TkvlRSS::ReadItemTitleAt(int32_t Number, std::string& Text) const {
    ReadIndexedText(P::ItemTitle, Number, "ItemTitle", Text);
}
void TkvlRSS::ReadItemPubDateAt(int32_t Number, std::string& Text) const {
    ReadIndexedText(P::ItemPubDate, Number, "ItemPubDate", Text);
}
void TkvlRSS::ReadListedItem(int32_t Number, std::string_view& Title,
                             std::string_view& PubDate) const {
    Title = UncheckedText(P::ItemTitle, Number);
    PubDate = UncheckedText(P::ItemPubDate, Number);
}

void TkvlRSS::SetText(P property, const std::string& value) {
    const EngineEntryPoints& engine = EngineEntries();
    if (!engine.Set) return;
    if (int32_t code = engine.Set(handle_, kvlrss::Number(property), 0,
                                  reinterpret_cast<intptr_t>(value.c_str()), 0))
        Raise(code, std::string());
}

void TkvlRSS::SetValue(P property, int32_t value) {
    const EngineEntryPoints& engine = EngineEntries();
    if (!engine.Set) return;
    if (int32_t code = engine.Set(handle_, kvlrss::Number(property), 0, value, 0))
        Raise(code, std::string());
}

void TkvlRSS::CallMethod(M method, const std::string& argument) {
    const EngineEntryPoints& engine = EngineEntries();
    if (!engine.Do) return;
    // The argument may live in an object a handler destroys; the engine gets its own copy.
    const std::string text = argument;
    // The entry after the argument receives a method's result text (Config's, on failure).
    intptr_t args[2] = {reinterpret_cast<intptr_t>(text.c_str()), 0};
    int32_t lengths[1] = {0};
    // A handler may destroy the component while the engine call runs; the engine then keeps
    // its instance alive until the call returns, and this frame must not touch the component.
    bool destroyed = false;
    std::exception_ptr failure;
    bool* const outer = std::exchange(destroyedFlag_, &destroyed);
    std::exception_ptr* const outerFailure = std::exchange(handlerFailure_, &failure);
    const int32_t code = engine.Do(handle_, kvlrss::Number(method), 1, args, lengths);
    if (destroyed) {
        if (outer) *outer = true;
        // The component is gone, but its handler's failure still belongs to this caller.
        if (failure) std::rethrow_exception(failure);
        return;
    }
    destroyedFlag_ = outer;
    handlerFailure_ = outerFailure;
    if (failure) std::rethrow_exception(failure);
    if (code) Raise(code, std::string());
}

intptr_t KVLRSS_CALL TkvlRSS::EventCallback(intptr_t owner, int32_t event, int32_t argc,
                                            intptr_t* args, int32_t* lengths) {
    auto* self = reinterpret_cast<TkvlRSS*>(owner);
    if (!self) return 0;
    // Taken before the handler runs: it may destroy the component.
    std::exception_ptr* const slot = self->handlerFailure_;
    try {
        self->Dispatch(event, argc, args, lengths);
    } catch (...) {
        // The first failure is the one the caller hears about.
        if (slot && !*slot) *slot = std::current_exception();
    }
    return 0;
}

void TkvlRSS::Dispatch(int32_t event, int32_t argc, intptr_t* args, int32_t* lengths) {
    // Entries beyond the array the engine passed (or of a null array) read as 0 or empty.
    auto text = [&](int32_t i) { return std::string(TextAt(args, argc, i)); };
    auto value = [&](int32_t i) { return ValueAt(args, argc, i); };
    switch (static_cast<kvlrss::Event>(event)) {
        case kvlrss::Event::Connected:
            if (OnConnected) OnConnected(this, value(0), text(1));
            break;
        case kvlrss::Event::ConnectionStatus:
            if (OnConnectionStatus) OnConnectionStatus(this, text(0), value(1), text(2));
            break;
        case kvlrss::Event::Disconnected:
            if (OnDisconnected) OnDisconnected(this, value(0), text(1));
            break;
        case kvlrss::Event::EndTransfer:
            if (OnEndTransfer) OnEndTransfer(this);
            break;
        case kvlrss::Event::Error:
            if (OnError) OnError(this, value(0), text(1));
            break;
        case kvlrss::Event::Header:
            if (OnHeader) OnHeader(this, text(0), text(1));
            break;
        case kvlrss::Event::Redirect:
            if (OnRedirect) {
                bool accept = (value(1) & 0xFF) != 0;
                OnRedirect(this, text(0), accept);
                if (args && argc > 1) args[1] = accept ? 1 : 0;
            }
            break;
        case kvlrss::Event::SetCookie:
            if (OnSetCookie)
                OnSetCookie(this, text(0), text(1), text(2), text(3), text(4), value(5) != 0);
            break;
        case kvlrss::Event::StartTransfer:
            if (OnStartTransfer) OnStartTransfer(this);
            break;
        case kvlrss::Event::Status:
            if (OnStatus) OnStatus(this, text(0), value(1), text(2));
            break;
        case kvlrss::Event::Transfer:
            if (OnTransfer) {
                // A null address is empty text whatever count comes with it.
                const char* bytes =
                    args && argc > 1 ? reinterpret_cast<const char*>(args[1]) : nullptr;
                const int32_t count = lengths && argc > 1 ? lengths[1] : 0;
                OnTransfer(this, value(0),
                           count > 0 && bytes ? std::string(bytes, static_cast<size_t>(count))
                                              : std::string());
            }
            break;
        default:
            break;
    }
}

}  // namespace component
