// Rows whose layer has not been wired into the engine yet: reads give 0 or the empty text,
// writes and methods fail with a text that says so.
#include "engine/api/feed_engine.h"
#include "engine/api/handlers.h"

namespace engine {
namespace {
constexpr int32_t kNotWired = -1;
const char kNotWiredText[] = "Not available in this build.";
int32_t NotWired(FeedEngine& e) {
    e.SetLastErrorText(kNotWiredText);
    return kNotWired;
}
const char kEmpty[] = "";
}  // namespace

namespace props {
intptr_t GetAccept(FeedEngine&, int32_t) { return 0; }
int32_t SetAccept(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetAuthScheme(FeedEngine&, int32_t) { return 0; }
int32_t SetAuthScheme(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetChannelCategory(FeedEngine&, int32_t) { return 0; }
int32_t SetChannelCategory(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetChannelCategoryDomain(FeedEngine&, int32_t) { return 0; }
int32_t SetChannelCategoryDomain(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetChannelCopyright(FeedEngine&, int32_t) { return 0; }
int32_t SetChannelCopyright(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetChannelDescription(FeedEngine&, int32_t) { return 0; }
int32_t SetChannelDescription(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetChannelDocs(FeedEngine&, int32_t) { return 0; }
int32_t SetChannelDocs(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetChannelLanguage(FeedEngine&, int32_t) { return 0; }
int32_t SetChannelLanguage(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetChannelLastBuildDate(FeedEngine&, int32_t) { return 0; }
int32_t SetChannelLastBuildDate(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetChannelLink(FeedEngine&, int32_t) { return 0; }
int32_t SetChannelLink(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetChannelManagingEditor(FeedEngine&, int32_t) { return 0; }
int32_t SetChannelManagingEditor(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetChannelPubDate(FeedEngine&, int32_t) { return 0; }
int32_t SetChannelPubDate(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetChannelTitle(FeedEngine&, int32_t) { return 0; }
int32_t SetChannelTitle(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetChannelWebMaster(FeedEngine&, int32_t) { return 0; }
int32_t SetChannelWebMaster(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetConnected(FeedEngine&, int32_t) { return 0; }
int32_t SetConnected(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetFirewallHost(FeedEngine&, int32_t) { return 0; }
int32_t SetFirewallHost(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetFirewallPassword(FeedEngine&, int32_t) { return 0; }
int32_t SetFirewallPassword(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetFirewallPort(FeedEngine&, int32_t) { return 0; }
int32_t SetFirewallPort(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetFirewallType(FeedEngine&, int32_t) { return 0; }
int32_t SetFirewallType(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetFirewallUser(FeedEngine&, int32_t) { return 0; }
int32_t SetFirewallUser(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetFollowRedirects(FeedEngine&, int32_t) { return 0; }
int32_t SetFollowRedirects(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetImageLink(FeedEngine&, int32_t) { return 0; }
int32_t SetImageLink(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetImageTitle(FeedEngine&, int32_t) { return 0; }
int32_t SetImageTitle(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetImageURL(FeedEngine&, int32_t) { return 0; }
int32_t SetImageURL(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetItemAuthor(FeedEngine&, int32_t) { return 0; }
int32_t SetItemAuthor(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetItemCategory(FeedEngine&, int32_t) { return 0; }
int32_t SetItemCategory(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetItemCategoryDomain(FeedEngine&, int32_t) { return 0; }
int32_t SetItemCategoryDomain(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetItemComments(FeedEngine&, int32_t) { return 0; }
int32_t SetItemComments(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetItemCount(FeedEngine&, int32_t) { return 0; }
int32_t SetItemCount(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetItemDescription(FeedEngine&, int32_t) { return 0; }
int32_t SetItemDescription(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetItemGuid(FeedEngine&, int32_t) { return 0; }
int32_t SetItemGuid(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetItemLink(FeedEngine&, int32_t) { return 0; }
int32_t SetItemLink(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetItemPubDate(FeedEngine&, int32_t) { return 0; }
int32_t SetItemPubDate(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetItemSource(FeedEngine&, int32_t) { return 0; }
int32_t SetItemSource(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetItemSourceURL(FeedEngine&, int32_t) { return 0; }
int32_t SetItemSourceURL(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetItemTitle(FeedEngine&, int32_t) { return 0; }
int32_t SetItemTitle(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetNamespaceCount(FeedEngine&, int32_t) { return 0; }
int32_t SetNamespaceCount(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetNamespacePrefix(FeedEngine&, int32_t) { return 0; }
int32_t SetNamespacePrefix(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetNamespaceURI(FeedEngine&, int32_t) { return 0; }
int32_t SetNamespaceURI(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetPassword(FeedEngine&, int32_t) { return 0; }
int32_t SetPassword(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetRSSVersion(FeedEngine&, int32_t) { return 0; }
int32_t SetRSSVersion(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetTextInputDescription(FeedEngine&, int32_t) { return 0; }
int32_t SetTextInputDescription(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetTextInputLink(FeedEngine&, int32_t) { return 0; }
int32_t SetTextInputLink(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetTextInputName(FeedEngine&, int32_t) { return 0; }
int32_t SetTextInputName(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetTextInputTitle(FeedEngine&, int32_t) { return 0; }
int32_t SetTextInputTitle(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetTimeout(FeedEngine&, int32_t) { return 0; }
int32_t SetTimeout(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetUser(FeedEngine&, int32_t) { return 0; }
int32_t SetUser(FeedEngine& e, int32_t, intptr_t) { return NotWired(e); }
intptr_t GetIdle(FeedEngine&, int32_t) { return 1; }
intptr_t GetFeedDocument(FeedEngine&, int32_t) { return reinterpret_cast<intptr_t>(kEmpty); }
}  // namespace props

namespace methods {
int32_t DoConfig(FeedEngine& e, intptr_t*) { return NotWired(e); }
int32_t DoAddItem(FeedEngine& e, intptr_t*) { return NotWired(e); }
int32_t DoAddNamespace(FeedEngine& e, intptr_t*) { return NotWired(e); }
int32_t DoFetchFeed(FeedEngine& e, intptr_t*) { return NotWired(e); }
int32_t DoGetProperty(FeedEngine& e, intptr_t*) { return NotWired(e); }
int32_t DoFetchDocument(FeedEngine& e, intptr_t*) { return NotWired(e); }
int32_t DoPutDocument(FeedEngine& e, intptr_t*) { return NotWired(e); }
int32_t DoReadFeedFile(FeedEngine& e, intptr_t*) { return NotWired(e); }
int32_t DoReset(FeedEngine& e, intptr_t*) { return NotWired(e); }
int32_t DoSetProperty(FeedEngine& e, intptr_t*) { return NotWired(e); }
int32_t DoWriteFeedFile(FeedEngine& e, intptr_t*) { return NotWired(e); }
}  // namespace methods
}  // namespace engine
