#include "engine/api/tables.h"

#include <cstddef>
#include <iterator>

#include "engine/api/handlers.h"

namespace engine {
namespace {

using VT = ValueType;
using IX = Indexing;
constexpr Access RW = Access::ReadWrite;
constexpr Access RO = Access::ReadOnly;

// Rows are found by their number, so row i must carry number i + 1.
template <typename Row, size_t N>
constexpr bool NumberedInOrder(const Row (&rows)[N]) {
    for (size_t i = 0; i < N; ++i)
        if (rows[i].number != static_cast<int32_t>(i + 1)) return false;
    return true;
}

// Where the value lives is the engine's business; the table only names the row's accessors.
#define TEXT_ROW(n, name, ix, def) \
    { n, #name, VT::Text, ix, RW, 0, def, &props::Get##name, &props::Set##name }
#define VALUE_ROW(n, name, type, def) \
    { n, #name, type, IX::None, RW, def, nullptr, &props::Get##name, &props::Set##name }

constexpr PropertyRow kProperties[] = {
    TEXT_ROW(1, Accept, IX::None, ""),
    VALUE_ROW(2, AuthScheme, VT::Enumeration, 0),
    TEXT_ROW(3, ChannelCategory, IX::None, ""),
    TEXT_ROW(4, ChannelCategoryDomain, IX::None, ""),
    TEXT_ROW(5, ChannelCopyright, IX::None, ""),
    TEXT_ROW(6, ChannelDescription, IX::None, ""),
    // The RSS 2.0 format's reference document, as published by the RSS Advisory Board.
    TEXT_ROW(7, ChannelDocs, IX::None, "https://www.rssboard.org/rss-specification"),
    TEXT_ROW(8, ChannelLanguage, IX::None, ""),
    TEXT_ROW(9, ChannelLastBuildDate, IX::None, ""),
    TEXT_ROW(10, ChannelLink, IX::None, ""),
    TEXT_ROW(11, ChannelManagingEditor, IX::None, ""),
    TEXT_ROW(12, ChannelPubDate, IX::None, ""),
    TEXT_ROW(13, ChannelTitle, IX::None, ""),
    TEXT_ROW(14, ChannelWebMaster, IX::None, ""),
    VALUE_ROW(15, Connected, VT::Truth, 0),
    TEXT_ROW(16, FirewallHost, IX::None, ""),
    TEXT_ROW(17, FirewallPassword, IX::None, ""),
    VALUE_ROW(18, FirewallPort, VT::Integer, 80),
    VALUE_ROW(19, FirewallType, VT::Enumeration, 0),
    TEXT_ROW(20, FirewallUser, IX::None, ""),
    VALUE_ROW(21, FollowRedirects, VT::Enumeration, 0),
    {22, "Idle", VT::Truth, IX::None, RO, 1, nullptr, &props::GetIdle, nullptr},
    TEXT_ROW(23, ImageLink, IX::None, ""),
    TEXT_ROW(24, ImageTitle, IX::None, ""),
    TEXT_ROW(25, ImageURL, IX::None, ""),
    TEXT_ROW(26, ItemAuthor, IX::Item, ""),
    TEXT_ROW(27, ItemCategory, IX::Item, ""),
    TEXT_ROW(28, ItemCategoryDomain, IX::Item, ""),
    TEXT_ROW(29, ItemComments, IX::Item, ""),
    VALUE_ROW(30, ItemCount, VT::Integer, 0),
    TEXT_ROW(31, ItemDescription, IX::Item, ""),
    TEXT_ROW(32, ItemGuid, IX::Item, ""),
    TEXT_ROW(33, ItemLink, IX::Item, ""),
    TEXT_ROW(34, ItemPubDate, IX::Item, ""),
    TEXT_ROW(35, ItemSource, IX::Item, ""),
    TEXT_ROW(36, ItemSourceURL, IX::Item, ""),
    TEXT_ROW(37, ItemTitle, IX::Item, ""),
    VALUE_ROW(38, NamespaceCount, VT::Integer, 0),
    TEXT_ROW(39, NamespacePrefix, IX::Namespace, ""),
    TEXT_ROW(40, NamespaceURI, IX::Namespace, ""),
    TEXT_ROW(41, Password, IX::None, ""),
    {42, "FeedDocument", VT::Text, IX::None, RO, 0, "", &props::GetFeedDocument, nullptr},
    VALUE_ROW(43, RSSVersion, VT::Enumeration, 3),
    TEXT_ROW(44, TextInputDescription, IX::None, ""),
    TEXT_ROW(45, TextInputLink, IX::None, ""),
    TEXT_ROW(46, TextInputName, IX::None, ""),
    TEXT_ROW(47, TextInputTitle, IX::None, ""),
    VALUE_ROW(48, Timeout, VT::Integer, 60),
    TEXT_ROW(49, User, IX::None, ""),
};

#undef TEXT_ROW
#undef VALUE_ROW

static_assert(std::size(kProperties) == kLastProperty);
static_assert(NumberedInOrder(kProperties));

#define METHOD_ROW(n, name, inputs, result) \
    { n, #name, inputs, result, &methods::Do##name }

constexpr MethodRow kMethods[] = {
    METHOD_ROW(1, Config, 1, 1),          METHOD_ROW(2, AddItem, 3, -1),
    METHOD_ROW(3, AddNamespace, 2, -1),   METHOD_ROW(4, FetchFeed, 1, -1),
    METHOD_ROW(5, GetProperty, 1, 1),     METHOD_ROW(6, FetchDocument, 1, -1),
    METHOD_ROW(7, PutDocument, 1, -1),    METHOD_ROW(8, ReadFeedFile, 1, -1),
    METHOD_ROW(9, Reset, 0, -1),          METHOD_ROW(10, SetProperty, 2, -1),
    METHOD_ROW(11, WriteFeedFile, 1, -1),
};

#undef METHOD_ROW

static_assert(std::size(kMethods) == kLastMethod);
static_assert(NumberedInOrder(kMethods));

}  // namespace

const PropertyRow* FindProperty(int32_t number) {
    if (number < kFirstProperty || number > kLastProperty) return nullptr;
    return &kProperties[number - kFirstProperty];
}

const MethodRow* FindMethod(int32_t number) {
    if (number < kFirstMethod || number > kLastMethod) return nullptr;
    return &kMethods[number - kFirstMethod];
}

const char* ArgText(const intptr_t* args, int32_t i) {
    if (!args) return "";
    const char* text = reinterpret_cast<const char*>(args[i]);
    return text ? text : "";
}

}  // namespace engine
