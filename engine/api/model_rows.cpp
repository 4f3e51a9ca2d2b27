// The property rows the feed model serves: channel, image and text input elements, the item
// and namespace lists, the version and the document text.
#include "engine/api/feed_engine.h"
#include "engine/api/handlers.h"

namespace engine {
namespace {

intptr_t GetModelText(FeedEngine& engine, FeedProperty property, int32_t index) {
    int32_t code = 0;
    std::string_view text;
    engine.WithModelText([&] {
        text = engine.Model().GetText(property, index, code);
        return code;
    });
    // A bad index reads as the empty text with its code; the model's texts are zero-terminated.
    if (code != 0) engine.SetLastErrorCode(code);
    return reinterpret_cast<intptr_t>(text.data() ? text.data() : "");
}

int32_t SetModelText(FeedEngine& engine, FeedProperty property, int32_t index, intptr_t value) {
    return engine.WithModelText(
        [&] { return engine.Model().SetText(property, index, TextValue(value)); });
}

intptr_t GetModelInteger(FeedEngine& engine, FeedProperty property) {
    return engine.Model().GetInteger(property);
}

int32_t SetModelInteger(FeedEngine& engine, FeedProperty property, intptr_t value) {
    return engine.WithModelText(
        [&] { return engine.Model().SetInteger(property, static_cast<int32_t>(value)); });
}

}  // namespace

namespace props {

#define KVL_MODEL_TEXT(name)                                               \
    intptr_t Get##name(FeedEngine& engine, int32_t index) {                \
        return GetModelText(engine, FeedProperty::name, index);            \
    }                                                                      \
    int32_t Set##name(FeedEngine& engine, int32_t index, intptr_t value) { \
        return SetModelText(engine, FeedProperty::name, index, value);     \
    }

#define KVL_MODEL_INTEGER(name)                                      \
    intptr_t Get##name(FeedEngine& engine, int32_t) {                \
        return GetModelInteger(engine, FeedProperty::name);          \
    }                                                                \
    int32_t Set##name(FeedEngine& engine, int32_t, intptr_t value) { \
        return SetModelInteger(engine, FeedProperty::name, value);   \
    }

KVL_MODEL_TEXT(ChannelCategory)
KVL_MODEL_TEXT(ChannelCategoryDomain)
KVL_MODEL_TEXT(ChannelCopyright)
KVL_MODEL_TEXT(ChannelDescription)
KVL_MODEL_TEXT(ChannelDocs)
KVL_MODEL_TEXT(ChannelLanguage)
KVL_MODEL_TEXT(ChannelLastBuildDate)
KVL_MODEL_TEXT(ChannelLink)
KVL_MODEL_TEXT(ChannelManagingEditor)
KVL_MODEL_TEXT(ChannelPubDate)
KVL_MODEL_TEXT(ChannelTitle)
KVL_MODEL_TEXT(ChannelWebMaster)
KVL_MODEL_TEXT(ImageLink)
KVL_MODEL_TEXT(ImageTitle)
KVL_MODEL_TEXT(ImageURL)
KVL_MODEL_TEXT(ItemAuthor)
KVL_MODEL_TEXT(ItemCategory)
KVL_MODEL_TEXT(ItemCategoryDomain)
KVL_MODEL_TEXT(ItemComments)
KVL_MODEL_TEXT(ItemDescription)
KVL_MODEL_TEXT(ItemGuid)
KVL_MODEL_TEXT(ItemLink)
KVL_MODEL_TEXT(ItemPubDate)
KVL_MODEL_TEXT(ItemSource)
KVL_MODEL_TEXT(ItemSourceURL)
KVL_MODEL_TEXT(ItemTitle)
KVL_MODEL_TEXT(NamespacePrefix)
KVL_MODEL_TEXT(NamespaceURI)
KVL_MODEL_TEXT(TextInputDescription)
KVL_MODEL_TEXT(TextInputLink)
KVL_MODEL_TEXT(TextInputName)
KVL_MODEL_TEXT(TextInputTitle)
KVL_MODEL_INTEGER(ItemCount)
KVL_MODEL_INTEGER(NamespaceCount)
KVL_MODEL_INTEGER(RSSVersion)

#undef KVL_MODEL_TEXT
#undef KVL_MODEL_INTEGER

intptr_t GetFeedDocument(FeedEngine& engine, int32_t) {
    int32_t code = 0;
    const std::string* text = nullptr;
    engine.WithModelText([&] {
        text = &engine.Model().ReadFeedDocument(code);
        return code;
    });
    // The production's code is the last error code; the text returned is then the previous one.
    engine.SetLastErrorCode(code);
    return reinterpret_cast<intptr_t>(text->c_str());
}

}  // namespace props
}  // namespace engine
