// The accessors the property and method tables point at, one pair per property and one runner
// per method. Each group lives with the layer it reaches: model rows in model_rows.cpp,
// transport and HTTP rows in transport_rows.cpp, methods in methods.cpp.
#pragma once

#include <cstdint>
#include <string_view>

namespace engine {

class FeedEngine;

// A text value handed to a write: a null address reads as the empty text (a view that still
// points at a text, since the layers may copy from it).
inline std::string_view TextValue(intptr_t value) {
    const char* text = reinterpret_cast<const char*>(value);
    return std::string_view(text ? text : "");
}

namespace props {

#define KVL_PROPERTY(name)                                 \
    intptr_t Get##name(FeedEngine& engine, int32_t index); \
    int32_t Set##name(FeedEngine& engine, int32_t index, intptr_t value);

KVL_PROPERTY(Accept)
KVL_PROPERTY(AuthScheme)
KVL_PROPERTY(ChannelCategory)
KVL_PROPERTY(ChannelCategoryDomain)
KVL_PROPERTY(ChannelCopyright)
KVL_PROPERTY(ChannelDescription)
KVL_PROPERTY(ChannelDocs)
KVL_PROPERTY(ChannelLanguage)
KVL_PROPERTY(ChannelLastBuildDate)
KVL_PROPERTY(ChannelLink)
KVL_PROPERTY(ChannelManagingEditor)
KVL_PROPERTY(ChannelPubDate)
KVL_PROPERTY(ChannelTitle)
KVL_PROPERTY(ChannelWebMaster)
KVL_PROPERTY(Connected)
KVL_PROPERTY(FirewallHost)
KVL_PROPERTY(FirewallPassword)
KVL_PROPERTY(FirewallPort)
KVL_PROPERTY(FirewallType)
KVL_PROPERTY(FirewallUser)
KVL_PROPERTY(FollowRedirects)
KVL_PROPERTY(ImageLink)
KVL_PROPERTY(ImageTitle)
KVL_PROPERTY(ImageURL)
KVL_PROPERTY(ItemAuthor)
KVL_PROPERTY(ItemCategory)
KVL_PROPERTY(ItemCategoryDomain)
KVL_PROPERTY(ItemComments)
KVL_PROPERTY(ItemCount)
KVL_PROPERTY(ItemDescription)
KVL_PROPERTY(ItemGuid)
KVL_PROPERTY(ItemLink)
KVL_PROPERTY(ItemPubDate)
KVL_PROPERTY(ItemSource)
KVL_PROPERTY(ItemSourceURL)
KVL_PROPERTY(ItemTitle)
KVL_PROPERTY(NamespaceCount)
KVL_PROPERTY(NamespacePrefix)
KVL_PROPERTY(NamespaceURI)
KVL_PROPERTY(Password)
KVL_PROPERTY(RSSVersion)
KVL_PROPERTY(TextInputDescription)
KVL_PROPERTY(TextInputLink)
KVL_PROPERTY(TextInputName)
KVL_PROPERTY(TextInputTitle)
KVL_PROPERTY(Timeout)
KVL_PROPERTY(User)

#undef KVL_PROPERTY

// Read-only rows.
intptr_t GetIdle(FeedEngine& engine, int32_t index);
intptr_t GetFeedDocument(FeedEngine& engine, int32_t index);

}  // namespace props

namespace methods {

int32_t DoConfig(FeedEngine& engine, intptr_t* args);
int32_t DoAddItem(FeedEngine& engine, intptr_t* args);
int32_t DoAddNamespace(FeedEngine& engine, intptr_t* args);
int32_t DoFetchFeed(FeedEngine& engine, intptr_t* args);
int32_t DoGetProperty(FeedEngine& engine, intptr_t* args);
int32_t DoFetchDocument(FeedEngine& engine, intptr_t* args);
int32_t DoPutDocument(FeedEngine& engine, intptr_t* args);
int32_t DoReadFeedFile(FeedEngine& engine, intptr_t* args);
int32_t DoReset(FeedEngine& engine, intptr_t* args);
int32_t DoSetProperty(FeedEngine& engine, intptr_t* args);
int32_t DoWriteFeedFile(FeedEngine& engine, intptr_t* args);

}  // namespace methods

}  // namespace engine
