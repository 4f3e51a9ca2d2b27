/*
 * Holds an RSS feed in memory as channel, image and text input sections, a deque of item sections,
 * and paired lists of namespace prefixes and URIs. Callers reach the elements by two routes that
 * end in the same section objects: enumerated properties, which a table maps to a section and
 * slot, and text paths, which are split and then resolved by name. Item and namespace indexes
 * count from 1, with namespace 0 as the default one. Failures come back as codes, many with a
 * message left in the shared error string. Items dropped while storage is kept wait in a spare
 * list, from which AppendItem takes them again.
 */
#include "engine/feed/feed_model.h"

#include <iterator>
#include <limits>
#include <new>

#include "engine/base/NumberParse.h"
#include "engine/feed/feed_names.h"

namespace engine {
namespace {

constexpr std::string_view kEmpty{"", 0};

constexpr std::string_view kInvalidItemIndex = "Invalid item index.";
constexpr std::string_view kInvalidNamespaceIndex = "Invalid namespace index.";

// Where a property of an element block lives: the section, the predefined slot and, for the
// few properties that show an attribute, the attribute's name.
struct ElementProperty {
    SectionKind section;
    size_t slot;
    // Null means the property is the element's own text rather than an attribute.
    const char* attribute;
};

// The property is stored beside its place only so that the row order can be checked at compile
// time; lookups go by position.
struct ElementPropertyRow {
    FeedProperty property;
    ElementProperty where;
};

// One row per element field, in the enumeration's order.
constexpr ElementPropertyRow kElementProperties[] = {
    {FeedProperty::ChannelCategory, {SectionKind::Channel, channel_slot::Category, nullptr}},
    {FeedProperty::ChannelCategoryDomain, {SectionKind::Channel, channel_slot::Category, "domain"}},
    {FeedProperty::ChannelCopyright, {SectionKind::Channel, channel_slot::Copyright, nullptr}},
    {FeedProperty::ChannelDescription, {SectionKind::Channel, channel_slot::Description, nullptr}},
    {FeedProperty::ChannelDocs, {SectionKind::Channel, channel_slot::Docs, nullptr}},
    {FeedProperty::ChannelLanguage, {SectionKind::Channel, channel_slot::Language, nullptr}},
    {FeedProperty::ChannelLastBuildDate,
     {SectionKind::Channel, channel_slot::LastBuildDate, nullptr}},
    {FeedProperty::ChannelLink, {SectionKind::Channel, channel_slot::Link, nullptr}},
    {FeedProperty::ChannelManagingEditor,
     {SectionKind::Channel, channel_slot::ManagingEditor, nullptr}},
    {FeedProperty::ChannelPubDate, {SectionKind::Channel, channel_slot::PubDate, nullptr}},
    {FeedProperty::ChannelTitle, {SectionKind::Channel, channel_slot::Title, nullptr}},
    {FeedProperty::ChannelWebMaster, {SectionKind::Channel, channel_slot::WebMaster, nullptr}},
    {FeedProperty::ImageLink, {SectionKind::Image, image_slot::Link, nullptr}},
    {FeedProperty::ImageTitle, {SectionKind::Image, image_slot::Title, nullptr}},
    {FeedProperty::ImageURL, {SectionKind::Image, image_slot::Url, nullptr}},
    {FeedProperty::ItemAuthor, {SectionKind::Item, item_slot::Author, nullptr}},
    {FeedProperty::ItemCategory, {SectionKind::Item, item_slot::Category, nullptr}},
    {FeedProperty::ItemCategoryDomain, {SectionKind::Item, item_slot::Category, "domain"}},
    {FeedProperty::ItemComments, {SectionKind::Item, item_slot::Comments, nullptr}},
    {FeedProperty::ItemDescription, {SectionKind::Item, item_slot::Description, nullptr}},
    {FeedProperty::ItemGuid, {SectionKind::Item, item_slot::Guid, nullptr}},
    {FeedProperty::ItemLink, {SectionKind::Item, item_slot::Link, nullptr}},
    {FeedProperty::ItemPubDate, {SectionKind::Item, item_slot::PubDate, nullptr}},
    {FeedProperty::ItemSource, {SectionKind::Item, item_slot::Source, nullptr}},
    {FeedProperty::ItemSourceURL, {SectionKind::Item, item_slot::Source, "url"}},
    {FeedProperty::ItemTitle, {SectionKind::Item, item_slot::Title, nullptr}},
    {FeedProperty::TextInputDescription,
     {SectionKind::TextInput, text_input_slot::Description, nullptr}},
    {FeedProperty::TextInputLink, {SectionKind::TextInput, text_input_slot::Link, nullptr}},
    {FeedProperty::TextInputName, {SectionKind::TextInput, text_input_slot::Name, nullptr}},
    {FeedProperty::TextInputTitle, {SectionKind::TextInput, text_input_slot::Title, nullptr}},
};

// LookUpElementProperty uses the enumerator's number as the row index, so a row out of place would
// silently read another property's slot. This turns such a slip into a build error.
constexpr bool ElementRowsInOrder() {
    for (size_t i = 0; i < std::size(kElementProperties); ++i)
        if (static_cast<size_t>(kElementProperties[i].property) != i) return false;
    return true;
}
static_assert(ElementRowsInOrder());
// NamespacePrefix is the first property that isn't an element field, so its number has to equal
// the row count; a new element property without a row stops the build here.
static_assert(std::size(kElementProperties) == static_cast<size_t>(FeedProperty::NamespacePrefix));

// The element field `property` names, or null for the properties that are not element fields.
const ElementProperty* LookUpElementProperty(FeedProperty property) {
    const size_t i = static_cast<size_t>(property);
    return i < std::size(kElementProperties) ? &kElementProperties[i].where : nullptr;
}

// ItemSource and ItemSourceURL share the Source slot: the first reads the element's text, the
// second its "url" attribute.
std::string_view ReadElementProperty(const FeedSection& section, const ElementProperty& p) {
    const FeedElement& e = section.Predefined(p.slot);
    return p.attribute ? e.Attribute(p.attribute) : e.Value();
}

int32_t WriteElementProperty(FeedSection& section, const ElementProperty& p,
                             std::string_view text) {
    if (p.attribute) return section.SetPredefinedAttribute(p.slot, p.attribute, text);
    return section.SetPredefinedValue(p.slot, text);
}

// Serves the constructor, which has no code to return: a section that can't be created becomes
// bad_alloc, so no model exists with a null channel, image or text input.
std::unique_ptr<FeedSection> MustCreate(SectionKind kind) {
    auto s = FeedSection::Create(kind);
    if (!s) throw std::bad_alloc();
    return s;
}

// The digits between "item[" and "]", optionally negative; false for any other form.
bool ParseItemPosition(std::string_view name, int64_t& position) {
    // For "item[12]" the opening bracket is at 4, the closing one at 7, and the digits are the two
    // characters from 5. A bare "item", "items[1]" and "item[]" fail here or just below.
    if (name.size() < 5 || name[4] != '[') return false;
    const size_t close = name.find(']', 5);
    if (close == std::string_view::npos || close == 5) return false;
    std::string_view digits = name.substr(5, close - 5);
    bool negative = false;
    // A minus counts as well formed, so "item[-1]" gives -1 and is refused by the caller's range
    // check; a lone "-" leaves no digits and fails.
    if (digits[0] == '-') {
        negative = true;
        digits.remove_prefix(1);
    }
    if (digits.empty()) return false;
    // Anything this large is out of range anyway; stop before it overflows.
    uint64_t value = 0;
    if (ScanDecimal(digits, uint64_t{1} << 40, value) != digits.size()) return false;
    position = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
    return true;
}

}  // namespace

// Everything in the element table is text, so the switch handles only the properties outside it;
// one known to neither gives None.
FeedPropertyType ModelPropertyType(FeedProperty property) {
    if (LookUpElementProperty(property)) return FeedPropertyType::Text;
    switch (property) {
        case FeedProperty::NamespacePrefix:
        case FeedProperty::NamespaceURI:
        case FeedProperty::FeedDocument:
            return FeedPropertyType::Text;
        case FeedProperty::ItemCount:
        case FeedProperty::NamespaceCount:
        case FeedProperty::RSSVersion:
            return FeedPropertyType::Integer;
        default:
            return FeedPropertyType::None;
    }
}

bool IsItemProperty(FeedProperty property) {
    const ElementProperty* p = LookUpElementProperty(property);
    return p && p->section == SectionKind::Item;
}

// Versions are held as small numbers, not as their text; 0, which SetVersion also accepts, has no
// text and falls to the empty default.
std::string_view VersionText(int32_t version) {
    switch (version) {
        case 1:
            return "0.91";
        case 2:
            return "0.92";
        case 3:
            return "2.0";
        default:
            return kEmpty;
    }
}

uint32_t VersionBit(int32_t version) {
    switch (version) {
        case 1:
            return kVersionBit091;
        case 2:
            return kVersionBit092;
        case 3:
            return kVersionBit200;
        default:
            return 0;
    }
}

// A caller may lend its own string for error text; the model keeps the pointer without owning it,
// so that string has to outlive the model. With null, messages go to the model's own string.
FeedModel::FeedModel(std::string* errorText)
    : errorText_(errorText ? errorText : &ownErrorText_),
      channel_(MustCreate(SectionKind::Channel)),
      image_(MustCreate(SectionKind::Image)),
      textInput_(MustCreate(SectionKind::TextInput)) {}

FeedModel::~FeedModel() {
    // Turned off first: with storage kept, SetItemCount(0) would move the items to the spare list
    // instead of freeing them.
    KeepItemStorage(false);
    SetItemCount(0);
}

int32_t FeedModel::Fail(int32_t code, std::string_view text) {
    errorText_->assign(text);
    return code;
}

// ---- properties ---------------------------------------------------------------------------

std::string_view FeedModel::GetText(FeedProperty property, int32_t index, int32_t& code) {
    // Cleared up front because the element branches set it only on failure; an unknown property
    // reads as empty text with code 0.
    code = 0;
    if (const ElementProperty* found = LookUpElementProperty(property)) {
        const ElementProperty& p = *found;
        switch (p.section) {
            case SectionKind::Channel:
                return ReadElementProperty(*channel_, p);
            case SectionKind::Image:
                return ReadElementProperty(*image_, p);
            case SectionKind::TextInput:
                return ReadElementProperty(*textInput_, p);
            case SectionKind::Item:
                // The index matters only for items and namespaces; the other three sections ignore
                // it.
                if (!ValidItem(index)) {
                    code = Fail(kFeedBadIndex, kInvalidItemIndex);
                    return kEmpty;
                }
                PrefetchFollowingItems(static_cast<size_t>(index), p.slot);
                return ReadElementProperty(Item(static_cast<size_t>(index)), p);
        }
    }
    switch (property) {
        case FeedProperty::NamespacePrefix:
            return NamespacePrefix(index, code);
        case FeedProperty::NamespaceURI:
            return NamespaceURI(index, code);
        case FeedProperty::FeedDocument:
            return ReadFeedDocument(code);
        default:
            return kEmpty;
    }
}

void FeedModel::PrefetchFollowingItems(size_t position, size_t slot) const {
    // Each link is asked for one step before the next one needs it, so that no step waits.
    constexpr size_t kStep = 4;
    const size_t count = items_.size();
    // With 20 items and position 5, items 17, 13 and 9 are touched: the furthest has its slot
    // requested, the middle one its element, the nearest its value. A caller reading in order thus
    // takes an item through all three stages before its turn. Near the end the stages drop out one
    // by one: at position 12 only items 20 and 16 remain.
    if (position + 3 * kStep <= count) Item(position + 3 * kStep).PrefetchSlot(slot);
    if (position + 2 * kStep <= count) Item(position + 2 * kStep).PrefetchElement(slot);
    if (position + kStep <= count) Item(position + kStep).Predefined(slot).PrefetchValue();
}

int32_t FeedModel::SetText(FeedProperty property, int32_t index, std::string_view text) {
    if (const ElementProperty* found = LookUpElementProperty(property)) {
        const ElementProperty& p = *found;
        switch (p.section) {
            case SectionKind::Channel:
                return WriteElementProperty(*channel_, p, text);
            case SectionKind::Image:
                return WriteElementProperty(*image_, p, text);
            case SectionKind::TextInput:
                return WriteElementProperty(*textInput_, p, text);
            case SectionKind::Item: {
                if (!ValidItem(index)) return Fail(kFeedBadIndex, kInvalidItemIndex);
                const int32_t rc = WriteElementProperty(Item(static_cast<size_t>(index)), p, text);
                if (rc == 0) changed_ = true;
                return rc;
            }
        }
    }
    switch (property) {
        case FeedProperty::NamespacePrefix:
            return SetNamespacePrefix(index, text);
        case FeedProperty::NamespaceURI:
            return SetNamespaceURI(index, text);
        // FeedDocument can be read through GetText but not set here, so it ends in -1 like an
        // unknown property.
        default:
            return -1;
    }
}

int32_t FeedModel::GetInteger(FeedProperty property) const {
    switch (property) {
        case FeedProperty::ItemCount:
            return static_cast<int32_t>(items_.size());
        case FeedProperty::NamespaceCount:
            return static_cast<int32_t>(NamespaceCount());
        case FeedProperty::RSSVersion:
            return version_;
        default:
            return 0;
    }
}

int32_t FeedModel::SetInteger(FeedProperty property, int32_t value) {
    switch (property) {
        case FeedProperty::ItemCount:
            return SetItemCount(value);
        case FeedProperty::NamespaceCount:
            return SetNamespaceCount(value);
        case FeedProperty::RSSVersion:
            return SetVersion(value);
        default:
            return -1;
    }
}

int32_t FeedModel::SetVersion(int32_t v) {
    if (v < 0 || v > 3) return Fail(kFeedBadVersion, "Invalid RSS version.");
    version_ = v;
    changed_ = true;
    return 0;
}

// ---- items ------------------------------------------------------------------------------------

int32_t FeedModel::SetItemCount(int32_t n) {
    if (n < 0) return Fail(kFeedBadIndex, "ItemCount cannot be negative.");
    const size_t want = static_cast<size_t>(n);
    if (want < items_.size()) {
        if (keepItemStorage_) {
            // Emptying the list while there are no spares is the cheap case: swapping the two
            // deques hands over all the sections at once, without a push for each.
            if (want == 0 && spareItems_.empty()) {
                spareItems_.swap(items_);
            } else {
                try {
                    for (size_t k = want; k < items_.size(); ++k)
                        spareItems_.push_back(std::move(items_[k]));
                } catch (const std::bad_alloc&) {
                    // The items not kept are freed below.
                }
            }
        }
        // After a swap this range is empty, and after the moves it holds null pointers. Without
        // kept storage, or after a failed push, it still owns sections, and this frees them.
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(want), items_.end());
    } else {
        // Growth stops at the first failure; the items appended until then stay.
        while (items_.size() < want)
            if (int32_t rc = AppendItem()) return rc;
    }
    changed_ = true;
    return 0;
}

void FeedModel::KeepItemStorage(bool keep) {
    keepItemStorage_ = keep;
    if (!keep) {
        // This runs from a destructor when a read ends, so freeing must not need memory: a
        // fresh deque to swap with allocates its map, clearing does not (and shrinking gives up
        // quietly when it cannot).
        spareItems_.clear();
        spareItems_.shrink_to_fit();
    }
}

int32_t FeedModel::AppendItem(size_t storageHint) {
    std::unique_ptr<FeedSection> item;
    if (!spareItems_.empty()) {
        // The spare leaves the list before it is recycled, so it has one owner throughout.
        // CreateFrom then makes an item section from what Recycle hands back.
        std::unique_ptr<FeedSection> spare = std::move(spareItems_.front());
        spareItems_.pop_front();
        item = FeedSection::CreateFrom(FeedSection::Recycle(std::move(spare)), SectionKind::Item,
                                       storageHint);
    } else {
        item = FeedSection::Create(SectionKind::Item, storageHint);
    }
    if (!item) return kFeedNoSection;
    try {
        // If the push throws, the item is still owned here and is freed on return.
        items_.push_back(std::move(item));
    } catch (const std::bad_alloc&) {
        return kFeedNoSection;
    }
    return 0;
}

int32_t FeedModel::AddItem(std::string_view title, std::string_view description,
                           std::string_view link) {
    // The item is filled completely before it joins the list, so a failed set leaves no half-made
    // item behind.
    auto item = FeedSection::Create(SectionKind::Item);
    if (!item) return kFeedNoSection;
    if (item->SetPredefinedValue(item_slot::Title, title) ||
        item->SetPredefinedValue(item_slot::Description, description) ||
        item->SetPredefinedValue(item_slot::Link, link))
        return kOutOfMemory;
    try {
        // The new item goes to the front, unlike in AppendItem: it becomes item 1, the former item
        // 1 becomes item 2, and indexes a caller has noted shift by one.
        items_.push_front(std::move(item));
    } catch (const std::bad_alloc&) {
        return Fail(kFeedBadIndex, "Cannot add more items.");
    }
    return 0;
}

// ---- namespaces -------------------------------------------------------------------------------

int32_t FeedModel::SetNamespaceCount(int32_t n) {
    if (n < 0) return Fail(kFeedBadNamespaceCount, "Namespace count cannot be negative.");
    // A prefix and its URI are matched by position, so both lists must keep one length. If the URI
    // list can't follow, the prefix list is set back to the length the URI list still has.
    if (int32_t rc = prefixes_.SetCount(static_cast<uint32_t>(n))) return rc;
    if (int32_t rc = uris_.SetCount(static_cast<uint32_t>(n))) {
        prefixes_.SetCount(uris_.Count());
        return rc;
    }
    changed_ = true;
    return 0;
}

std::string_view FeedModel::NamespacePrefix(int32_t i, int32_t& code) const {
    code = 0;
    // Index 0 stands for the default namespace, which has no prefix; 1 up to the count map to list
    // entries 0 up to count - 1.
    if (i == 0) return kEmpty;
    if (i < 0 || static_cast<uint32_t>(i) > NamespaceCount()) {
        // A const read still has to leave its error text, and Fail isn't const.
        code = const_cast<FeedModel*>(this)->Fail(kFeedBadIndex, kInvalidNamespaceIndex);
        return kEmpty;
    }
    return prefixes_.Get(static_cast<uint32_t>(i - 1));
}

int32_t FeedModel::SetNamespacePrefix(int32_t i, std::string_view prefix) {
    // Accepted without effect, since the default namespace has no prefix to store.
    if (i == 0) return 0;
    if (i < 0 || static_cast<uint32_t>(i) > NamespaceCount())
        return Fail(kFeedBadIndex, kInvalidNamespaceIndex);
    if (int32_t rc = CheckPrefix(prefix)) return rc;
    if (int32_t rc = prefixes_.Set(static_cast<uint32_t>(i - 1), prefix)) return rc;
    changed_ = true;
    return 0;
}

std::string_view FeedModel::NamespaceURI(int32_t i, int32_t& code) const {
    code = 0;
    if (i == 0) return defaultNamespace_;
    if (i < 0 || static_cast<uint32_t>(i) > NamespaceCount()) {
        code = const_cast<FeedModel*>(this)->Fail(kFeedBadIndex, kInvalidNamespaceIndex);
        return kEmpty;
    }
    return uris_.Get(static_cast<uint32_t>(i - 1));
}

int32_t FeedModel::SetNamespaceURI(int32_t i, std::string_view uri) {
    if (i == 0) {
        try {
            defaultNamespace_.assign(uri);
        } catch (const std::bad_alloc&) {
            return kOutOfMemory;
        }
    } else if (i < 0 || static_cast<uint32_t>(i) > NamespaceCount()) {
        return Fail(kFeedBadIndex, kInvalidNamespaceIndex);
    } else if (int32_t rc = uris_.Set(static_cast<uint32_t>(i - 1), uri)) {
        return rc;
    }
    changed_ = true;
    return 0;
}

int32_t FeedModel::CheckPrefix(std::string_view prefix) {
    // The prefix goes into the root's start tag as "xmlns:" prefix: anything else there is
    // markup of its own, and a document the engine cannot read back.
    const std::string_view problem = PrefixProblem(prefix);
    if (problem.empty()) return 0;
    std::string text = "Invalid namespace prefix ";
    AppendQuoted(text, prefix);
    text.append(": ");
    text.append(problem);
    text.push_back('.');
    return Fail(kFeedBadPath, text);
}

int32_t FeedModel::AddNamespace(std::string_view prefix, std::string_view uri) {
    // Checked before the count grows, so that a refused prefix leaves no empty declaration.
    if (int32_t rc = CheckPrefix(prefix)) return rc;
    return AppendNamespace(prefix, uri);
}

int32_t FeedModel::AppendNamespace(std::string_view prefix, std::string_view uri) {
    const uint32_t count = NamespaceCount();
    // Indexes and the reported count are int32_t, so an entry past 2147483647 could not be
    // addressed.
    if (count >= static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) return kOutOfMemory;
    // Each list takes its new entry as it grows, instead of an empty one that is then
    // replaced; a failure leaves both as they were.
    if (int32_t rc = prefixes_.Append(prefix)) return rc;
    if (int32_t rc = uris_.Append(uri)) {
        prefixes_.SetCount(count);
        return rc;
    }
    changed_ = true;
    return 0;
}

// The later declaration wins: a prefix already listed gets the new URI in place instead of a
// second entry. Find gives a position from 0, hence the + 1: a prefix found at 2 is set as
// namespace 3.
int32_t FeedModel::Declare(std::string_view prefix, std::string_view uri) {
    int32_t rc;
    if (prefix.empty()) {
        rc = SetNamespaceURI(0, uri);
    } else if (const int64_t at = prefixes_.Find(prefix); at >= 0) {
        rc = SetNamespaceURI(static_cast<int32_t>(at) + 1, uri);
    } else {
        // The parser has read the prefix as one: a document it takes is read as before.
        rc = AppendNamespace(prefix, uri);
    }
    if (rc) return rc;
    changed_ = true;
    return 0;
}

// The first declaration wins here, the opposite of Declare: a prefix already listed keeps its URI,
// and the default namespace isn't recorded. Neither case is an error.
int32_t FeedModel::DeclareScoped(std::string_view prefix, std::string_view uri) {
    if (prefix.empty() || scopedPrefixes_.Find(prefix) >= 0) return 0;
    // The old count is also the position of the new entry: with two entries present, the lists
    // grow to three and entry 2 is filled.
    const uint32_t count = scopedPrefixes_.Count();
    if (int32_t rc = scopedPrefixes_.SetCount(count + 1)) return rc;
    if (int32_t rc = scopedURIs_.SetCount(count + 1)) {
        scopedPrefixes_.SetCount(count);
        return rc;
    }
    if (int32_t rc = scopedPrefixes_.Set(count, prefix)) return rc;
    return scopedURIs_.Set(count, uri);
}

// ---- paths ------------------------------------------------------------------------------------

FeedSection* FeedModel::ResolveSection(std::string_view name, int32_t& code) {
    code = 0;
    if (name.empty() || name == "channel") return channel_.get();
    if (name == "image") return image_.get();
    if (name == "textInput") return textInput_.get();
    // Any other name that starts with "item" is taken for an item reference, so "items" fails as a
    // bad index rather than as an unknown element.
    if (name.substr(0, 4) == "item") {
        int64_t position = 0;
        // Position 0 needs the lower test: it would pass the upper one and then index the entry
        // before the first.
        if (!ParseItemPosition(name, position) || position < 1 ||
            static_cast<uint64_t>(position) > items_.size()) {
            code = Fail(kFeedBadIndex, kInvalidItemIndex);
            return nullptr;
        }
        return items_[static_cast<size_t>(position - 1)].get();
    }
    std::string text = "Cannot find root level element: ";
    text.append(name);
    text.push_back('.');
    code = Fail(kFeedBadPath, text);
    return nullptr;
}

namespace {

// The parts are views into the path given to Split, so that text has to stay alive while they are
// used. A part the path doesn't have is empty.
struct SplitPath {
    std::string_view section;
    std::string_view element;
    std::string_view attribute;
};

// "item[2]/source@url" gives section "item[2]", element "source" and attribute "url"; "/title"
// gives the channel and "title"; "image" gives only a section. Only the first slash divides, and
// an "@" counts only after it.
SplitPath Split(std::string_view path) {
    SplitPath out;
    // A leading "/" names the channel.
    const bool channelRelative = !path.empty() && path[0] == '/';
    if (channelRelative) {
        out.section = "channel";
        path.remove_prefix(1);
        out.element = path;
    } else if (const size_t slash = path.find('/'); slash == std::string_view::npos) {
        out.section = path;
    } else {
        out.section = path.substr(0, slash);
        out.element = path.substr(slash + 1);
    }
    if (const size_t at = out.element.find('@'); at != std::string_view::npos) {
        out.attribute = out.element.substr(at + 1);
        out.element = out.element.substr(0, at);
    }
    return out;
}

}  // namespace

std::string_view FeedModel::GetProperty(std::string_view path, int32_t& code) {
    const SplitPath p = Split(path);
    FeedSection* section = ResolveSection(p.section, code);
    if (!section) return kEmpty;
    // Reading uses Find, not FindOrAdd as SetProperty does, so asking for a missing element
    // reports an error instead of creating it.
    const FeedElement* e = section->Find(p.element);
    if (!e) {
        std::string text = "Invalid property name (";
        text.append(path);
        text.append(").");
        code = Fail(kFeedBadPath, text);
        return kEmpty;
    }
    return p.attribute.empty() ? e->Value() : e->Attribute(p.attribute);
}

// Serves element and attribute names alike: the caller passes what is wrong as text, and empty
// text lets the name through. The message shows the whole path as well as the quoted name.
int32_t FeedModel::CheckName(std::string_view path, std::string_view name,
                             std::string_view problem) {
    if (problem.empty()) return 0;
    std::string text = "Invalid property name (";
    text.append(path);
    text.append("): ");
    AppendQuoted(text, name);
    text.push_back(' ');
    text.append(problem);
    text.push_back('.');
    return Fail(kFeedBadPath, text);
}

int32_t FeedModel::SetProperty(std::string_view path, std::string_view text) {
    const SplitPath p = Split(path);
    int32_t code = 0;
    FeedSection* section = ResolveSection(p.section, code);
    if (!section) return code;
    // A new element or attribute puts its name into markup; names already held stay usable.
    const FeedElement* held = section->Find(p.element);
    if (!held) {
        if (int32_t rc = CheckName(path, p.element, ElementNameProblem(p.element))) return rc;
        // Inside the channel these names open the blocks: a channel element so named would be
        // read back as a block.
        if (section == channel_.get() &&
            (p.element == "image" || p.element == "textInput" || p.element == "item")) {
            if (int32_t rc = CheckName(path, p.element, "names a block, not a channel element"))
                return rc;
        }
    }
    // An element that isn't held yet can't hold the attribute either, so held is tested before its
    // names are searched.
    if (!p.attribute.empty() && !(held && held->AttributeNames().Find(p.attribute) >= 0)) {
        if (int32_t rc = CheckName(path, p.attribute, AttributeNameProblem(p.attribute))) return rc;
    }
    // The text's length is a useful hint only when the text becomes the element's value; an
    // attribute's text says nothing about the size of that value.
    const size_t hint = p.attribute.empty() ? text.size() : 0;
    // The name checks all come before this call, so a refused name leaves no new element behind.
    FeedElement* e = section->FindOrAdd(p.element, hint);
    if (!e) return kFeedNoSection;
    const int32_t rc = p.attribute.empty() ? e->SetValue(text) : e->SetAttribute(p.attribute, text);
    if (rc) return rc;
    changed_ = true;
    return 0;
}

// ---- reset ------------------------------------------------------------------------------------

int32_t FeedModel::Reset() {
    if (int32_t rc = SetNamespaceCount(0)) return rc;
    scopedPrefixes_.SetCount(0);
    scopedURIs_.SetCount(0);
    if (int32_t rc = SetItemCount(0)) return rc;
    // Swapping with a temporary gives the buffer back, where clear() may keep the capacity.
    std::string().swap(documentText_);
    // The sections are cleared before sourceTexts_ is released, since their elements may still
    // point into those texts.
    channel_->Clear();
    image_->Clear();
    textInput_->Clear();
    // No element points into the texts of the last document now (items set aside for reuse
    // are only ever cleared, never read).
    sourceTexts_.reset();
    std::string().swap(defaultNamespace_);
    // Version 3 is "2.0", so a reset model has a version rather than the textless 0.
    version_ = 3;
    // Cleared only after SetNamespaceCount and SetItemCount, which both set it.
    changed_ = false;
    allowNonRSS_ = true;
    sourceFormat_ = {};
    std::string().swap(declaredEncoding_);
    return 0;
}

}  // namespace engine
