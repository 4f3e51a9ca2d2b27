// The RSS document one engine instance holds: channel, image, text input, items, namespace
// declarations, version, the document text and the changed flag. Every operation returns a code
// (0 for success); a failure that has a text of its own puts it in the error text the model was
// given, where the engine instance keeps its last error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "engine/feed/feed_section.h"
#include "engine/feed/packed_string_list.h"

namespace engine {

// The values the model serves by name. The engine maps its property numbers onto these; the
// model itself knows no numbers. The element fields come first, in the order of their table in
// feed_model.cpp.
enum class FeedProperty : uint8_t {
    ChannelCategory,
    ChannelCategoryDomain,
    ChannelCopyright,
    ChannelDescription,
    ChannelDocs,
    ChannelLanguage,
    ChannelLastBuildDate,
    ChannelLink,
    ChannelManagingEditor,
    ChannelPubDate,
    ChannelTitle,
    ChannelWebMaster,
    ImageLink,
    ImageTitle,
    ImageURL,
    ItemAuthor,
    ItemCategory,
    ItemCategoryDomain,
    ItemComments,
    ItemDescription,
    ItemGuid,
    ItemLink,
    ItemPubDate,
    ItemSource,
    ItemSourceURL,
    ItemTitle,
    TextInputDescription,
    TextInputLink,
    TextInputName,
    TextInputTitle,
    // Not element fields.
    NamespacePrefix,
    NamespaceURI,
    FeedDocument,
    ItemCount,
    NamespaceCount,
    RSSVersion,
};

enum class FeedPropertyType { None, Text, Integer };

// What kind of value a property carries in the model.
FeedPropertyType ModelPropertyType(FeedProperty property);
// The item properties, indexed by item position.
bool IsItemProperty(FeedProperty property);

// What the last document read was (the setting "SourceFormat"); empty before any.
inline constexpr std::string_view kSourceRss091 = "RSS 0.91";
inline constexpr std::string_view kSourceRss092 = "RSS 0.92";
inline constexpr std::string_view kSourceRss20 = "RSS 2.0";
inline constexpr std::string_view kSourceRss10 = "RSS 1.0";
inline constexpr std::string_view kSourceAtom10 = "Atom 1.0";

// The text shown by the generator element when a document is produced without one.
inline constexpr std::string_view kDefaultGenerator = "Kavelnet Version 6.0 RSS Component";

class FeedModel {
  public:
    // `errorText` receives the texts of failures; the model keeps its own when none is given.
    explicit FeedModel(std::string* errorText = nullptr);
    ~FeedModel();
    FeedModel(const FeedModel&) = delete;
    FeedModel& operator=(const FeedModel&) = delete;

    // ---- property access by number -------------------------------------------------------
    // Text properties. The result is zero-terminated (data()[size()] == 0) and stays valid
    // until the value changes. `code` becomes 0 or the failure's code (232 for a bad item or
    // namespace index). FeedDocument follows the document read rule (ReadFeedDocument).
    std::string_view GetText(FeedProperty property, int32_t index, int32_t& code);
    int32_t SetText(FeedProperty property, int32_t index, std::string_view text);
    // ItemCount, NamespaceCount, RSSVersion.
    int32_t GetInteger(FeedProperty property) const;
    int32_t SetInteger(FeedProperty property, int32_t value);

    // ---- the operations behind them ---------------------------------------------------------
    size_t ItemCount() const { return items_.size(); }
    int32_t SetItemCount(int32_t n);
    uint32_t NamespaceCount() const { return prefixes_.Count(); }
    int32_t SetNamespaceCount(int32_t n);
    std::string_view NamespacePrefix(int32_t i, int32_t& code) const;
    int32_t SetNamespacePrefix(int32_t i, std::string_view prefix);
    std::string_view NamespaceURI(int32_t i, int32_t& code) const;
    int32_t SetNamespaceURI(int32_t i, std::string_view uri);
    int32_t Version() const { return version_; }
    int32_t SetVersion(int32_t v);

    // ---- methods ------------------------------------------------------------------------------
    int32_t AddItem(std::string_view title, std::string_view description, std::string_view link);
    int32_t AddNamespace(std::string_view prefix, std::string_view uri);
    // A namespace declaration met at the root of a document being read: the empty prefix sets
    // the default namespace, a known prefix gets its URI replaced, any other is added.
    int32_t Declare(std::string_view prefix, std::string_view uri);
    // A namespace declaration met below the root of a document being read, for a name read
    // into the model: it does not become one of the model's declarations, but the writer
    // declares it again on each element it writes that uses the prefix, so that the document
    // written reads back. The first URI met for a prefix stays.
    int32_t DeclareScoped(std::string_view prefix, std::string_view uri);
    const PackedStringList& ScopedPrefixes() const { return scopedPrefixes_; }
    // Path access: section "/" element ["@" attribute]; "/x" means channel/x.
    std::string_view GetProperty(std::string_view path, int32_t& code);
    int32_t SetProperty(std::string_view path, std::string_view text);
    // The model's part of the engine's Reset: namespaces and items gone, sections cleared,
    // document text and default namespace empty, version 3 ("2.0"), not changed, extra
    // elements allowed. The engine prepares the XML parser and the HTTP settings around it.
    int32_t Reset();

    // ---- the document text ------------------------------------------------------------------
    // The FeedDocument read: produces the text first when it is empty or the model changed
    // (the changed flag is cleared either way; a failed production keeps the previous text).
    // `code` becomes the production's code.
    const std::string& ReadFeedDocument(int32_t& code);
    // Builds the document from the model into the document text; on failure the text stays.
    int32_t ProduceDocument();
    const std::string& DocumentText() const { return documentText_; }
    void SetDocumentText(std::string&& text) { documentText_ = std::move(text); }
    // Hands the document text over and leaves it empty.
    std::string TakeDocumentText() { return std::exchange(documentText_, std::string()); }
    // Takes memory that values read from a document point into (what the parser recorded,
    // std::malloc'd), so that they need no copies; Reset frees it.
    void AdoptSourceTexts(void* memory) { sourceTexts_.reset(memory); }
    bool Changed() const { return changed_; }
    void SetChanged(bool changed) { changed_ = changed; }
    // The setting "AllowNonRSS": whether the writer writes extra elements.
    bool AllowNonRSS() const { return allowNonRSS_; }
    void SetAllowNonRSS(bool allow) { allowNonRSS_ = allow; }
    // What the last document read was; Reset forgets it.
    std::string_view SourceFormat() const { return sourceFormat_; }
    void SetSourceFormat(std::string_view format) { sourceFormat_ = format; }
    // The setting "TextCodePage": 0 keeps texts the bytes they were read as; a code page
    // makes reading convert every text into it and writing convert back to UTF-8. Reset
    // keeps it: it is the host's, not the document's.
    uint32_t TextCodePage() const { return textCodePage_; }
    void SetTextCodePage(uint32_t codePage) { textCodePage_ = codePage; }
    // The encoding the last document read declared, written back in the declaration of a
    // document produced from it while texts stay bytes. Reset forgets it.
    const std::string& DeclaredEncoding() const { return declaredEncoding_; }
    void SetDeclaredEncoding(std::string_view encoding) { declaredEncoding_ = encoding; }

    // ---- direct access, for the reader, the writer and tests ---------------------------------
    FeedSection& Channel() { return *channel_; }
    const FeedSection& Channel() const { return *channel_; }
    FeedSection& Image() { return *image_; }
    const FeedSection& Image() const { return *image_; }
    FeedSection& TextInput() { return *textInput_; }
    const FeedSection& TextInput() const { return *textInput_; }
    // Item at position 1 to ItemCount().
    FeedSection& Item(size_t position) { return *items_[position - 1]; }
    const FeedSection& Item(size_t position) const { return *items_[position - 1]; }
    // Appends an empty item, keeping `storageHint` bytes of element storage with it; 229 when
    // memory runs out. Unlike writing ItemCount it leaves the changed flag alone.
    int32_t AppendItem(size_t storageHint = 0);
    const std::string& DefaultNamespace() const { return defaultNamespace_; }
    const PackedStringList& Prefixes() const { return prefixes_; }
    const PackedStringList& URIs() const { return uris_; }

    std::string& ErrorText() { return *errorText_; }

    // While set, deleted items leave their allocations behind for the items appended next, so
    // that reading a feed again reuses the memory of the last one instead of returning it to
    // the system and faulting it back in. Clearing it frees what was not reused. A deleted
    // item is taken apart only when its allocation is reused: taking all of them apart at the
    // deletion would go through the whole of a large model's memory once more just before the
    // new items go through it again.
    void KeepItemStorage(bool keep);

  private:
    int32_t Fail(int32_t code, std::string_view text);
    // 233 with a text saying why, when `prefix` cannot be declared.
    int32_t CheckPrefix(std::string_view prefix);
    // 233 with a text naming the path, when `problem` says why `name` cannot be written.
    int32_t CheckName(std::string_view path, std::string_view name, std::string_view problem);
    // 233 when a declaration has no prefix that can be written, 234 when a namespace URI
    // holds a byte XML cannot carry; each with a text naming the declaration.
    int32_t UnwritableNamespaces();
    // A declaration at the end of the lists, the prefix taken as it is.
    int32_t AppendNamespace(std::string_view prefix, std::string_view uri);
    // Resolves the section part of a path; null with the failure's code in `code`.
    FeedSection* ResolveSection(std::string_view name, int32_t& code);
    bool ValidItem(int32_t position) const {
        return position >= 1 && static_cast<size_t>(position) <= items_.size();
    }

    struct FreeMemory {
        void operator()(void* p) const { std::free(p); }
    };

    std::string ownErrorText_;
    std::string* errorText_;
    // Before the sections: their elements may point into it.
    std::unique_ptr<void, FreeMemory> sourceTexts_;
    std::unique_ptr<FeedSection> channel_;
    std::unique_ptr<FeedSection> image_;
    std::unique_ptr<FeedSection> textInput_;
    std::deque<std::unique_ptr<FeedSection>> items_;
    bool keepItemStorage_ = false;
    std::deque<std::unique_ptr<FeedSection>> spareItems_;  // deleted items, still whole
    std::string defaultNamespace_;
    PackedStringList prefixes_;
    PackedStringList uris_;
    PackedStringList scopedPrefixes_;  // declared below the root of the document read
    PackedStringList scopedURIs_;
    int32_t version_ = 3;
    bool allowNonRSS_ = true;
    std::string_view sourceFormat_;  // one of the kSource texts
    uint32_t textCodePage_ = 0;
    std::string declaredEncoding_;
    std::string documentText_;
    bool changed_ = false;
};

// Version number to its attribute text and its version bit.
std::string_view VersionText(int32_t version);
uint32_t VersionBit(int32_t version);

}  // namespace engine
