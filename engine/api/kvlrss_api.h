// The feed engine's exported interface: ten functions, named by number for properties and
// methods. On win32 every value is 32 bits and the calls are __stdcall; on 64-bit POSIX the
// values that carry an address or a handle are pointer-sized and the rest stay 32 bits, so one
// declaration serves both.
#pragma once

#include <stdint.h>

#if defined(_WIN32)
#define KVLRSS_CALL __stdcall
#define KVLRSS_EXPORT
#else
#define KVLRSS_CALL
#define KVLRSS_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef intptr_t(KVLRSS_CALL* RSS_EventCallback)(intptr_t owner, int32_t event, int32_t argc,
                                                 intptr_t* args, int32_t* lengths);

KVLRSS_EXPORT intptr_t KVLRSS_CALL RSS_Create(RSS_EventCallback callback, intptr_t owner,
                                              intptr_t reserved);
KVLRSS_EXPORT int32_t KVLRSS_CALL RSS_Destroy(intptr_t handle);
KVLRSS_EXPORT intptr_t KVLRSS_CALL RSS_Get(intptr_t handle, int32_t property, int32_t index,
                                           intptr_t reserved);
KVLRSS_EXPORT int32_t KVLRSS_CALL RSS_Set(intptr_t handle, int32_t property, int32_t index,
                                          intptr_t value, intptr_t reserved);
KVLRSS_EXPORT int32_t KVLRSS_CALL RSS_Do(intptr_t handle, int32_t method, int32_t argc,
                                         intptr_t* args, int32_t* lengths);
KVLRSS_EXPORT int32_t KVLRSS_CALL RSS_CheckIndex(intptr_t handle, int32_t property, int32_t index);
KVLRSS_EXPORT const char* KVLRSS_CALL RSS_GetLastError(intptr_t handle);
KVLRSS_EXPORT int32_t KVLRSS_CALL RSS_GetLastErrorCode(intptr_t handle);
KVLRSS_EXPORT int32_t KVLRSS_CALL RSS_StaticInit(intptr_t module);
KVLRSS_EXPORT int32_t KVLRSS_CALL RSS_StaticDestroy(void);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
// The numbers by which the component and the engine name properties, methods and events. The
// exports keep taking plain 32-bit numbers (a caller may pass any), so these are the names on
// both sides of the boundary, not a change of the calling convention.
namespace kvlrss {

// RSS_Get, RSS_Set and RSS_CheckIndex.
enum class Property : int32_t {
    Accept = 1,
    AuthScheme = 2,
    ChannelCategory = 3,
    ChannelCategoryDomain = 4,
    ChannelCopyright = 5,
    ChannelDescription = 6,
    ChannelDocs = 7,
    ChannelLanguage = 8,
    ChannelLastBuildDate = 9,
    ChannelLink = 10,
    ChannelManagingEditor = 11,
    ChannelPubDate = 12,
    ChannelTitle = 13,
    ChannelWebMaster = 14,
    Connected = 15,
    FirewallHost = 16,
    FirewallPassword = 17,
    FirewallPort = 18,
    FirewallType = 19,
    FirewallUser = 20,
    FollowRedirects = 21,
    Idle = 22,
    ImageLink = 23,
    ImageTitle = 24,
    ImageURL = 25,
    ItemAuthor = 26,
    ItemCategory = 27,
    ItemCategoryDomain = 28,
    ItemComments = 29,
    ItemCount = 30,
    ItemDescription = 31,
    ItemGuid = 32,
    ItemLink = 33,
    ItemPubDate = 34,
    ItemSource = 35,
    ItemSourceURL = 36,
    ItemTitle = 37,
    NamespaceCount = 38,
    NamespacePrefix = 39,
    NamespaceURI = 40,
    Password = 41,
    FeedDocument = 42,
    RSSVersion = 43,
    TextInputDescription = 44,
    TextInputLink = 45,
    TextInputName = 46,
    TextInputTitle = 47,
    Timeout = 48,
    User = 49,
};

inline constexpr int32_t kFirstProperty = 1;
inline constexpr int32_t kLastProperty = 49;
static_assert(static_cast<int32_t>(Property::User) == kLastProperty);

// RSS_Do.
enum class Method : int32_t {
    Config = 1,
    AddItem = 2,
    AddNamespace = 3,
    FetchFeed = 4,
    GetProperty = 5,
    FetchDocument = 6,
    PutDocument = 7,
    ReadFeedFile = 8,
    Reset = 9,
    SetProperty = 10,
    WriteFeedFile = 11,
};

inline constexpr int32_t kFirstMethod = 1;
inline constexpr int32_t kLastMethod = 11;
static_assert(static_cast<int32_t>(Method::WriteFeedFile) == kLastMethod);

// The event callback's second argument.
enum class Event : int32_t {
    Connected = 1,
    ConnectionStatus = 2,
    Disconnected = 3,
    EndTransfer = 4,
    Error = 5,
    Header = 6,
    Redirect = 7,
    SetCookie = 8,
    StartTransfer = 9,
    Status = 10,
    Transfer = 11,
};

// The number a name stands for, as the exports take it.
constexpr int32_t Number(Property p) {
    return static_cast<int32_t>(p);
}
constexpr int32_t Number(Method m) {
    return static_cast<int32_t>(m);
}
constexpr int32_t Number(Event e) {
    return static_cast<int32_t>(e);
}

}  // namespace kvlrss
#endif
