#include "engine/api/tables.h"

#include <cstddef>
#include <iterator>

#include "engine/api/handlers.h"

namespace engine {
namespace {

using kvlrss::Method;
using kvlrss::Property;
using VT = ValueType;
using IX = Indexing;
constexpr Access RW = Access::ReadWrite;
constexpr Access RO = Access::ReadOnly;

// Rows are found by their number, so row i must carry number i + 1.
template <typename Row, size_t N>
constexpr bool NumberedInOrder(const Row (&rows)[N]) {
    for (size_t i = 0; i < N; ++i)
        if (kvlrss::Number(rows[i].number) != static_cast<int32_t>(i + 1)) return false;
    return true;
}

// Where the value lives is the engine's business; the table only names the row's accessors.
#define TEXT_ROW(name, ix, def) \
    { Property::name, #name, VT::Text, ix, RW, 0, def, &props::Get##name, &props::Set##name }
#define VALUE_ROW(name, type, def)                                                  \
    {                                                                               \
        Property::name, #name, type, IX::None, RW, def, nullptr, &props::Get##name, \
            &props::Set##name                                                       \
    }

constexpr PropertyRow kProperties[] = {
    TEXT_ROW(Accept, IX::None, ""),
    VALUE_ROW(AuthScheme, VT::Enumeration, 0),
    TEXT_ROW(ChannelCategory, IX::None, ""),
    TEXT_ROW(ChannelCategoryDomain, IX::None, ""),
    TEXT_ROW(ChannelCopyright, IX::None, ""),
    TEXT_ROW(ChannelDescription, IX::None, ""),
    // The RSS 2.0 format's reference document, as published by the RSS Advisory Board.
    TEXT_ROW(ChannelDocs, IX::None, "https://www.rssboard.org/rss-specification"),
    TEXT_ROW(ChannelLanguage, IX::None, ""),
    TEXT_ROW(ChannelLastBuildDate, IX::None, ""),
    TEXT_ROW(ChannelLink, IX::None, ""),
    TEXT_ROW(ChannelManagingEditor, IX::None, ""),
    TEXT_ROW(ChannelPubDate, IX::None, ""),
    TEXT_ROW(ChannelTitle, IX::None, ""),
    TEXT_ROW(ChannelWebMaster, IX::None, ""),
    VALUE_ROW(Connected, VT::Truth, 0),
    TEXT_ROW(FirewallHost, IX::None, ""),
    TEXT_ROW(FirewallPassword, IX::None, ""),
    VALUE_ROW(FirewallPort, VT::Integer, 80),
    VALUE_ROW(FirewallType, VT::Enumeration, 0),
    TEXT_ROW(FirewallUser, IX::None, ""),
    VALUE_ROW(FollowRedirects, VT::Enumeration, 0),
    {Property::Idle, "Idle", VT::Truth, IX::None, RO, 1, nullptr, &props::GetIdle, nullptr},
    TEXT_ROW(ImageLink, IX::None, ""),
    TEXT_ROW(ImageTitle, IX::None, ""),
    TEXT_ROW(ImageURL, IX::None, ""),
    TEXT_ROW(ItemAuthor, IX::Item, ""),
    TEXT_ROW(ItemCategory, IX::Item, ""),
    TEXT_ROW(ItemCategoryDomain, IX::Item, ""),
    TEXT_ROW(ItemComments, IX::Item, ""),
    VALUE_ROW(ItemCount, VT::Integer, 0),
    TEXT_ROW(ItemDescription, IX::Item, ""),
    TEXT_ROW(ItemGuid, IX::Item, ""),
    TEXT_ROW(ItemLink, IX::Item, ""),
    TEXT_ROW(ItemPubDate, IX::Item, ""),
    TEXT_ROW(ItemSource, IX::Item, ""),
    TEXT_ROW(ItemSourceURL, IX::Item, ""),
    TEXT_ROW(ItemTitle, IX::Item, ""),
    VALUE_ROW(NamespaceCount, VT::Integer, 0),
    TEXT_ROW(NamespacePrefix, IX::Namespace, ""),
    TEXT_ROW(NamespaceURI, IX::Namespace, ""),
    TEXT_ROW(Password, IX::None, ""),
    {Property::FeedDocument, "FeedDocument", VT::Text, IX::None, RO, 0, "", &props::GetFeedDocument,
     nullptr},
    VALUE_ROW(RSSVersion, VT::Enumeration, 3),
    TEXT_ROW(TextInputDescription, IX::None, ""),
    TEXT_ROW(TextInputLink, IX::None, ""),
    TEXT_ROW(TextInputName, IX::None, ""),
    TEXT_ROW(TextInputTitle, IX::None, ""),
    VALUE_ROW(Timeout, VT::Integer, 60),
    TEXT_ROW(User, IX::None, ""),
};

#undef TEXT_ROW
#undef VALUE_ROW

static_assert(std::size(kProperties) == kvlrss::kLastProperty);
static_assert(NumberedInOrder(kProperties));

#define METHOD_ROW(name, inputs, result) \
    { Method::name, #name, inputs, result, &methods::Do##name }

constexpr MethodRow kMethods[] = {
    METHOD_ROW(Config, 1, 1),         METHOD_ROW(AddItem, 3, -1),
    METHOD_ROW(AddNamespace, 2, -1),  METHOD_ROW(FetchFeed, 1, -1),
    METHOD_ROW(GetProperty, 1, 1),    METHOD_ROW(FetchDocument, 1, -1),
    METHOD_ROW(PutDocument, 1, -1),   METHOD_ROW(ReadFeedFile, 1, -1),
    METHOD_ROW(Reset, 0, -1),         METHOD_ROW(SetProperty, 2, -1),
    METHOD_ROW(WriteFeedFile, 1, -1),
};

#undef METHOD_ROW

static_assert(std::size(kMethods) == kvlrss::kLastMethod);
static_assert(NumberedInOrder(kMethods));

}  // namespace

const PropertyRow* FindProperty(int32_t number) {
    if (number < kvlrss::kFirstProperty || number > kvlrss::kLastProperty) return nullptr;
    return &kProperties[number - kvlrss::kFirstProperty];
}

const MethodRow* FindMethod(int32_t number) {
    if (number < kvlrss::kFirstMethod || number > kvlrss::kLastMethod) return nullptr;
    return &kMethods[number - kvlrss::kFirstMethod];
}

const char* ArgText(const intptr_t* args, int32_t i) {
    if (!args) return "";
    const char* text = reinterpret_cast<const char*>(args[i]);
    return text ? text : "";
}

}  // namespace engine
