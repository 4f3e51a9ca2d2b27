#include "engine/feed/feed_reader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "engine/base/AsciiCase.h"
#include "engine/feed/atom_reader.h"
#include "engine/feed/record_walk.h"
#include "engine/feed/text_code_page.h"
#include "engine/xml/RecordTree.h"
#include "engine/xml/XmlDocument.h"

namespace engine {
namespace {

// Walks the record tree directly: each element's children are visited by following sibling
// links, so a block of n children costs n steps, not n selections from the first child.
class TreeWalker {
  public:
    TreeWalker(FeedModel& model, const RecordTree& tree) : model_(model), tree_(tree) {}

    int32_t ReadRootChildren(uint32_t root) {
        for (ChildIterator it(tree_, root); it; ++it) {
            const uint32_t child = *it;
            const std::string_view name = QualifiedName(child);
            int32_t rc;
            if (name == "image") {
                rc = ReadBlock(model_.Image(), child);
            } else if (EqualsNoCase(name, "textInput")) {
                rc = ReadBlock(model_.TextInput(), child);
            } else if (name == "item") {
                rc = ReadNewItem(child);
            } else {
                rc = ReadContainer(child);
            }
            if (rc) return rc;
        }
        return 0;
    }

  private:
    // The channel element of every layout, or any other element beside the blocks.
    int32_t ReadContainer(uint32_t container) {
        for (ChildIterator it(tree_, container); it; ++it) {
            const uint32_t child = *it;
            const std::string_view name = QualifiedName(child);
            int32_t rc;
            if (name == "image") {
                rc = ReadBlock(model_.Image(), child);
            } else if (name == "textInput") {
                rc = ReadBlock(model_.TextInput(), child);
            } else if (name == "item") {
                rc = ReadNewItem(child);
            } else {
                rc = ReadElement(model_.Channel(), child);
            }
            if (rc) return rc;
        }
        return 0;
    }

    // An item at the end of the list (as writing ItemCount one higher would add it), with its
    // element storage sized for this block.
    int32_t ReadNewItem(uint32_t element) {
        if (model_.ItemCount() >= static_cast<size_t>(INT32_MAX)) return kFeedNoSection;
        PrefetchAhead(element);
        const size_t storage = BlockStorage(SectionKind::Item, element);
        if (int32_t rc = model_.AppendItem(storage)) return rc;
        model_.SetChanged(true);
        return ReadSection(model_.Item(model_.ItemCount()), storage);
    }

    // Reading a block follows links from record to record, each of which may miss the cache
    // in a large document: asking for the lines up front lets those misses overlap instead of
    // queueing. The lines of the records after the block are asked for too, as many again,
    // so that the next block (most often the next item) is in the cache by the time it is
    // read; each line is asked for once.
    void PrefetchAhead(uint32_t element) {
        // A small tree was written by the parse a moment ago and is in the cache still: asking
        // for its lines would only cost the asking.
        if (tree_.Size() < kCachedTree) return;
        const uint32_t end = tree_.SubtreeEnd(element);
        if (end <= element) return;
        const uint32_t span = std::min(end - element, kPrefetchSpan);
        // Counted in 64 bits: near the tree's 4 GiB limit the sums would wrap.
        const uint64_t from = std::max<uint64_t>(prefetchedTo_, uint64_t{element} + kCacheLine);
        const uint64_t stop =
            std::min<uint64_t>({uint64_t{end} + span, from + 2 * kPrefetchSpan, tree_.Size()});
        for (uint64_t at = from; at < stop; at += kCacheLine) __builtin_prefetch(tree_.Data() + at);
        if (stop > prefetchedTo_) prefetchedTo_ = static_cast<uint32_t>(stop);
    }
    static constexpr size_t kNamesComparedAhead = 32;
    static constexpr uint32_t kCacheLine = 64;
    static constexpr uint32_t kPrefetchSpan = 8192;
    static constexpr uint32_t kCachedTree = 256 * 1024;

    int32_t ReadBlock(FeedSection& section, uint32_t block) {
        const size_t storage = BlockStorage(section.Kind(), block);
        return ReadSection(section, storage);
    }

    // Reads the block BlockStorage has just looked at, from what it found.
    int32_t ReadSection(FeedSection& section, size_t storage) {
        section.Clear();
        if (!section.ReserveStorage(storage) || !section.ReserveExtras(extraChildren_))
            return NoField();
        copiedAttributes_ = false;
        for (size_t k = 0; k < noted_; ++k)
            if (int32_t rc = ReadGathered(section, children_[k])) return rc;
        // Values are kept where they lie and attributes read in place hold nothing of their
        // own; only copied attributes may have outgrown the storage they were given.
        if (copiedAttributes_) {
            section.RefreshHeapFlag();
        } else {
            section.NoteNoHeap();
        }
        return 0;
    }

    // One child of the block being read, as the pass that sizes the block found it.
    struct Child {
        uint32_t element;
        int slot;  // predefined position, or -1
        std::string_view text;
        uint32_t firstAttribute;  // into attributes_
        uint32_t attributeCount;
        size_t names;  // attribute list buffers, rounded as the section hands them out
        size_t values;
        // Attributes without prefixes and with distinct names are read where the tree holds
        // them, from this record on, rather than copied.
        uint32_t firstRecord;
        bool view;
        // An extra element whose name no earlier child of the block has: added without a
        // search, from its name's two pieces.
        bool newExtra;
        std::string_view prefix;
        std::string_view local;
    };
    struct Attribute {
        std::string_view prefix;
        std::string_view local;
        std::string_view value;
        uint32_t ns;  // the namespace record that bound the prefix, for KeepScopedDeclaration
    };

    // What reading the block's children takes of the section's storage: the elements with
    // their values and names, their first attribute buffers, the list of extra ones. Repeated
    // names make it an overestimate, never an underestimate. Keeps what it finds per child for
    // the pass that reads them, which then need not ask the tree or the tables again.
    size_t BlockStorage(SectionKind kind, uint32_t block) {
        size_t total = 0;
        size_t extras = 0;
        size_t noted = 0;
        attributes_.clear();
        extraNames_.clear();
        for (ChildIterator it(tree_, block); it; ++it) {
            const uint32_t element = *it;
            // The list only grows: every field a later pass reads is written below, so an
            // entry is not cleared first.
            if (noted == children_.size()) children_.resize(noted * 2 + 16);
            Child& child = children_[noted++];
            const std::string_view local = tree_.ElementLocalName(element);
            child.element = element;
            child.text = tree_.ElementText(element);
            // A default namespace binds no prefix: such names are looked up as unbound ones.
            const std::string_view prefix = ElementPrefix(element);
            const int64_t slot = prefix.empty() ? FindPredefinedElement(kind, local) : -1;
            child.slot = static_cast<int>(slot);
            // Values stay in the tree (StoreValue): an element needs room for a pointer only.
            if (slot >= 0) {
                total += FeedElement::SizeFor(0, 0, true);
            } else {
                total += FeedElement::SizeFor(JoinedSize(prefix, local), 0, false);
                ++extras;
                child.prefix = prefix;
                child.local = local;
                const uint64_t key = JoinedKey(prefix, local);
                child.newExtra = !NamedBefore(key, prefix, local);
                if (extraNames_.size() < kNamesComparedAhead)
                    extraNames_.push_back({key, prefix, local});
            }
            total += NoteAttributes(child, element);
        }
        noted_ = noted;
        extraChildren_ = extras;
        return total + ExtrasStorageFor(extras);
    }

    // The attributes of one child, and the storage they take. Most can be read where the tree
    // holds them (no prefixes, distinct names), which the records alone tell: only the others
    // are looked at name by name, for the copies ReadGathered then makes.
    size_t NoteAttributes(Child& child, uint32_t element) {
        uint32_t count = 0;
        bool view = true;
        child.firstRecord = 0;
        // Names seen so far, by their first byte: only a name whose first byte came before
        // can repeat one, and only then are the earlier names compared.
        uint64_t firstBytes = 0;
        for (AttributeIterator a(tree_, element); a; ++a) {
            const uint32_t attribute = *a;
            if (count == 0) child.firstRecord = attribute;
            // A view holds what a packed list could: a longer text fails the read as a copy
            // would. The name and the value together fill the record after its fixed fields.
            if (tree_.AttributeNamespace(attribute) != 0 ||
                tree_.Length(attribute) - RecordTree::kAttributeNameAt - 2 >
                    PackedStringList::kMaxEntry) {
                view = false;
            } else if (view) {
                const uint64_t bit =
                    uint64_t{1} << (tree_.Data()[attribute + RecordTree::kAttributeNameAt] & 63);
                if (firstBytes & bit) {
                    for (uint32_t at = child.firstRecord; at != attribute; at += tree_.Length(at))
                        if (SameRecordName(at, attribute)) view = false;
                }
                firstBytes |= bit;
            }
            ++count;
        }
        child.attributeCount = count;
        child.view = count != 0 && view;
        if (count == 0) return 0;
        if (child.view) return FeedElement::kAttributeViewBytes;
        GatherAttributes(child);
        return RoundUp8(child.names + child.values);
    }

    // The attributes of a child that takes copies of them, name by name, with the buffer sizes
    // they take.
    void GatherAttributes(Child& child) {
        child.firstAttribute = static_cast<uint32_t>(attributes_.size());
        size_t names = 0, values = 0;
        for (AttributeIterator a(tree_, child.element); a; ++a) {
            const uint32_t attribute = *a;
            const std::string_view name = tree_.AttributeLocalName(attribute);
            const uint32_t ns = tree_.AttributeNamespace(attribute);
            Attribute& at = attributes_.emplace_back();
            at.prefix = ns ? CachedPrefix(ns) : std::string_view();
            at.local = name;
            at.value = ValueAfterName(attribute, name);
            at.ns = ns;
            names += JoinedSize(at.prefix, at.local);
            values += at.value.size();
        }
        child.names = RoundUp4(PackedStringList::StorageFor(child.attributeCount, names));
        child.values = RoundUp4(PackedStringList::StorageFor(child.attributeCount, values));
    }

    // Whether two attribute records without prefixes carry the same local name: compared
    // where they lie up to the first zero byte, which each record holds after its name.
    bool SameRecordName(uint32_t a, uint32_t b) const {
        const uint8_t* x = tree_.Data() + a + RecordTree::kAttributeNameAt;
        const uint8_t* y = tree_.Data() + b + RecordTree::kAttributeNameAt;
        for (; *x == *y; ++x, ++y)
            if (*x == 0) return true;
        return false;
    }

    int32_t ReadGathered(FeedSection& section, Child& child) {
        const std::string_view text = child.text;
        FeedElement* target =
            child.slot >= 0  ? section.MutablePredefined(static_cast<size_t>(child.slot), 0)
            : child.newExtra ? section.AddExtra(child.prefix, child.local, 0)
                             : section.FindOrAddExtra(QualifiedName(child.element), 0);
        if (!target) return NoField();
        if (int32_t rc = StoreValue(*target, text)) return OutOfMemory(rc);
        if (int32_t rc =
                KeepScopedDeclaration(model_, tree_, tree_.ElementNamespace(child.element)))
            return OutOfMemory(rc);
        if (child.attributeCount == 0) return 0;
        if (child.view && target->AttributeCount() == 0) {
            if (void* mem = section.Allocate(FeedElement::kAttributeViewBytes);
                mem && target->ViewAttributeRecords(mem, tree_.Data() + child.firstRecord,
                                                    child.attributeCount))
                return 0;
            // Without the view (an element named before holds attributes), they are copied.
        }
        return CopyAttributes(section, *target, child);
    }

    // The attributes of a child that cannot be read in place, copied into the element's lists:
    // kept apart from the reading of every child, which stays small enough to inline.
    [[gnu::noinline]] int32_t CopyAttributes(FeedSection& section, FeedElement& target,
                                             Child& child) {
        if (child.view) GatherAttributes(child);
        copiedAttributes_ = true;
        if (target.AttributeCount() == 0) {
            // First attributes of this element: their lists start in the section's storage.
            if (void* mem = section.Allocate(child.names + child.values))
                target.UseAttributeStorage(mem, child.names, static_cast<char*>(mem) + child.names,
                                           child.values);
        }
        const Attribute* attributes = attributes_.data() + child.firstAttribute;
        // An element read for the first time whose attributes name no name twice (the common
        // case) takes them in order without a search for each.
        const bool append =
            target.AttributeCount() == 0 && DistinctNames(attributes, child.attributeCount);
        for (uint32_t k = 0; k < child.attributeCount; ++k) {
            const Attribute& at = attributes[k];
            int32_t rc = KeepScopedDeclaration(model_, tree_, at.ns);
            if (rc) return OutOfMemory(rc);
            if (append) {
                rc = target.AppendNewAttribute(at.prefix, at.local, at.value);
            } else if (at.prefix.empty()) {
                rc = target.SetAttribute(at.local, at.value);
            } else {
                Join(attributeName_, at.prefix, at.local);
                rc = target.SetAttribute(attributeName_, at.value);
            }
            if (rc) return OutOfMemory(rc);
        }
        return 0;
    }

    // Whether an extra element among the children noted so far has that name. Past a few dozen
    // extras it answers "maybe", so that a huge block stays linear: the section's own search,
    // indexed for many extras, then decides.
    bool NamedBefore(uint64_t key, std::string_view prefix, std::string_view local) const {
        if (extraNames_.size() >= kNamesComparedAhead) return true;
        for (const ExtraName& e : extraNames_)
            if (e.key == key && SameJoinedName(e.prefix, e.local, prefix, local)) return true;
        return false;
    }

    // What two equal joined names share however they are split: the size and the first and
    // last bytes, in one word, so that most different names differ at a single compare.
    static uint64_t JoinedKey(std::string_view prefix, std::string_view local) {
        const unsigned char first = static_cast<unsigned char>(!prefix.empty()  ? prefix.front()
                                                               : !local.empty() ? local.front()
                                                                                : 0);
        const unsigned char last = static_cast<unsigned char>(!local.empty()    ? local.back()
                                                              : !prefix.empty() ? ':'
                                                                                : 0);
        return (uint64_t{JoinedSize(prefix, local)} << 16) | (uint64_t{first} << 8) | last;
    }

    // The prefix a namespace record binds, remembered by record: a block's children name the
    // same few declarations again and again, each of which would be searched for its end.
    std::string_view CachedPrefix(uint32_t ns) {
        PrefixEntry& e = prefixCache_[(ns * 0x9E3779B1u) >> (32 - kPrefixCacheBits)];
        if (e.ns != ns) {
            e.ns = ns;
            e.prefix = tree_.NamespacePrefix(ns);
        }
        return e.prefix;
    }
    static constexpr unsigned kPrefixCacheBits = 4;

    static bool DistinctNames(const Attribute* attributes, uint32_t count) {
        for (uint32_t k = 1; k < count; ++k)
            for (uint32_t j = 0; j < k; ++j)
                if (SameName(attributes[j], attributes[k])) return false;
        return true;
    }

    static size_t JoinedSize(std::string_view prefix, std::string_view local) {
        return prefix.empty() ? local.size() : prefix.size() + 1 + local.size();
    }

    // Whether two names, as prefix and local name, read the same once joined.
    static bool SameJoinedName(std::string_view prefixA, std::string_view localA,
                               std::string_view prefixB, std::string_view localB) {
        if (prefixA.size() == prefixB.size())
            return localA.size() == localB.size() && localA == localB && prefixA == prefixB;
        return JoinedSize(prefixA, localA) == JoinedSize(prefixB, localB) &&
               SameJoinedForms(prefixA, localA, prefixB, localB);
    }
    // Split differently (a colon inside a local name): only the joined forms tell, compared
    // byte by byte where they lie. Both have the same joined size.
    static bool SameJoinedForms(std::string_view prefixA, std::string_view localA,
                                std::string_view prefixB, std::string_view localB) {
        const size_t size = JoinedSize(prefixA, localA);
        for (size_t i = 0; i < size; ++i)
            if (JoinedByte(prefixA, localA, i) != JoinedByte(prefixB, localB, i)) return false;
        return true;
    }
    static char JoinedByte(std::string_view prefix, std::string_view local, size_t i) {
        if (prefix.empty()) return local[i];
        if (i < prefix.size()) return prefix[i];
        return i == prefix.size() ? ':' : local[i - prefix.size() - 1];
    }
    static bool SameName(const Attribute& a, const Attribute& b) {
        return SameJoinedName(a.prefix, a.local, b.prefix, b.local);
    }
    // A text stays where the parse put it: the model takes the tree's storage when the read
    // ends (TreeTexts), so a value costs neither a copy nor room of its own.
    static int32_t StoreValue(FeedElement& target, std::string_view text) {
        if (!text.empty()) return target.BorrowValue(text);
        // An empty element (a link with attributes only, say) adds nothing to one just made.
        return target.Value().empty() ? 0 : target.SetValue(text);
    }

    // Buffer sizes for the attribute names and values of an element, each rounded as the
    // section hands storage out; the sum of both.
    size_t AttributeStorage(uint32_t element, size_t* namesOut, size_t* valuesOut) {
        const uint32_t count = tree_.AttributeCount(element);
        if (count == 0) return 0;
        size_t names = 0, values = 0;
        for (AttributeIterator it(tree_, element); it; ++it) {
            const uint32_t attribute = *it;
            names += JoinedSize(AttributePrefix(attribute), tree_.AttributeLocalName(attribute));
            values += tree_.AttributeValue(attribute).size();
        }
        names = RoundUp4(PackedStringList::StorageFor(count, names));
        values = RoundUp4(PackedStringList::StorageFor(count, values));
        if (namesOut) *namesOut = names;
        if (valuesOut) *valuesOut = values;
        return RoundUp8(names + values);  // as the section hands it out
    }

    static size_t RoundUp8(size_t n) { return (n + 7) & ~size_t{7}; }
    static size_t RoundUp4(size_t n) { return (n + 3) & ~size_t{3}; }

    // An attribute record holds its value right after its local name (RecordTree's layout):
    // found from the name without searching the record again.
    std::string_view ValueAfterName(uint32_t attribute, std::string_view local) const {
        const char* record = reinterpret_cast<const char*>(tree_.Data()) + attribute;
        const char* value = local.data() + local.size() + 1;
        const char* end = record + tree_.Length(attribute) - 1;  // the value's terminator
        return {value, static_cast<size_t>(end - value)};
    }

    std::string_view ElementPrefix(uint32_t element) {
        const uint32_t ns = tree_.ElementNamespace(element);
        return ns ? CachedPrefix(ns) : std::string_view();
    }
    std::string_view AttributePrefix(uint32_t attribute) {
        const uint32_t ns = tree_.AttributeNamespace(attribute);
        return ns ? CachedPrefix(ns) : std::string_view();
    }

    int32_t NoField() {
        model_.ErrorText() = "Unable to allocate memory for field in do_ParseElement.";
        return kFeedNoSection;
    }

    // An element of the channel, which is read one element at a time.
    int32_t ReadElement(FeedSection& section, uint32_t element) {
        const std::string_view text = tree_.ElementText(element);
        FeedElement* target = section.FindOrAdd(QualifiedName(element), 0);
        if (!target) return NoField();
        if (int32_t rc = StoreValue(*target, text)) return OutOfMemory(rc);
        if (int32_t rc = KeepScopedDeclaration(model_, tree_, tree_.ElementNamespace(element)))
            return OutOfMemory(rc);
        const uint32_t count = tree_.AttributeCount(element);
        if (count != 0 && target->AttributeCount() == 0) {
            // First attributes of this element: their lists start in the section's storage.
            size_t names = 0, values = 0;
            AttributeStorage(element, &names, &values);
            if (void* mem = section.Allocate(names + values))
                target->UseAttributeStorage(mem, names, static_cast<char*>(mem) + names, values);
        }
        for (AttributeIterator it(tree_, element); it; ++it) {
            const uint32_t attribute = *it;
            const std::string_view local = tree_.AttributeLocalName(attribute);
            const std::string_view prefix = AttributePrefix(attribute);
            int32_t rc = KeepScopedDeclaration(model_, tree_, tree_.AttributeNamespace(attribute));
            if (rc) return OutOfMemory(rc);
            if (prefix.empty()) {
                rc = target->SetAttribute(local, tree_.AttributeValue(attribute));
            } else {
                Join(attributeName_, prefix, local);
                rc = target->SetAttribute(attributeName_, tree_.AttributeValue(attribute));
            }
            if (rc) return OutOfMemory(rc);
        }
        return 0;
    }

    int32_t OutOfMemory(int32_t rc) {
        model_.ErrorText() = "Out of memory.";
        return rc;
    }

    // The element's name as written: prefix ":" local name, or the local name alone. The view
    // stays valid until the next call.
    std::string_view QualifiedName(uint32_t element) {
        const std::string_view local = tree_.ElementLocalName(element);
        const std::string_view prefix = ElementPrefix(element);
        if (prefix.empty()) return local;
        Join(elementName_, prefix, local);
        return elementName_;
    }

    // Once per prefixed name read: one size change and two copies, not three appends.
    static void Join(std::string& out, std::string_view prefix, std::string_view local) {
        out.resize(prefix.size() + 1 + local.size());
        char* p = out.data();
        std::memcpy(p, prefix.data(), prefix.size());
        p[prefix.size()] = ':';
        if (!local.empty()) std::memcpy(p + prefix.size() + 1, local.data(), local.size());
    }

    FeedModel& model_;
    const RecordTree& tree_;
    std::vector<Child> children_;  // the block being read, as BlockStorage found it
    size_t noted_ = 0;             // entries of children_ that belong to it
    std::vector<Attribute> attributes_;
    struct ExtraName {
        uint64_t key;  // JoinedKey
        std::string_view prefix;
        std::string_view local;
    };
    struct PrefixEntry {
        uint32_t ns = 0;  // no record: 0 is never looked up
        std::string_view prefix;
    };
    PrefixEntry prefixCache_[size_t{1} << kPrefixCacheBits];
    std::vector<ExtraName> extraNames_;  // the block's first extra elements, for NamedBefore
    size_t extraChildren_ = 0;           // children of the block that are no predefined element
    bool copiedAttributes_ = false;      // the block being read took copies of attributes
    uint32_t prefetchedTo_ = 0;          // the tree's lines asked for so far end here
    std::string elementName_;
    std::string attributeName_;
};

int32_t XmlFailure(FeedModel& model, const XmlDocument& xml, int code) {
    model.ErrorText() = xml.LastErrorText();
    return code;
}

int32_t RunReset(FeedModel& model, XmlDocument& xml, const FeedReset& reset) {
    if (reset) return reset();
    if (int32_t rc = model.Reset()) return rc;
    xml.Prepare();
    return 0;
}

// Hands the root's declarations to the model for the length of one parse.
class ReceiverScope {
  public:
    ReceiverScope(FeedModel& model, XmlDocument& xml) : xml_(xml) {
        xml_.SetNamespaceReceiver([&model](std::string_view prefix, std::string_view uri) {
            return static_cast<int>(model.Declare(prefix, uri));
        });
    }
    ~ReceiverScope() { xml_.SetNamespaceReceiver(nullptr); }
    ReceiverScope(const ReceiverScope&) = delete;
    ReceiverScope& operator=(const ReceiverScope&) = delete;

  private:
    XmlDocument& xml_;
};

// A character reference, decimal or hexadecimal, for any code point, in UTF-8. Anything else
// keeps the parser's result.
void ResolveCharacterReference(std::string_view name, std::string& result) {
    if (name.size() < 2 || name[0] != '#') return;
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return;
    uint32_t value = 0;
    for (char c : digits) {
        int d = -1;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (hex && c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (hex && c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        }
        if (d < 0) return;
        value = value * (hex ? 16 : 10) + static_cast<uint32_t>(d);
        if (value > 0x10FFFF) return;
    }
    if (value == 0) return;
    result.clear();
    AppendUtf8(result, value);
}

// While a document is read for a code page, the parser reads it as UTF-8: no lead bytes, and
// character references become UTF-8 too. It notes whether a reference gave anything but ASCII.
class DecodedInputScope {
  public:
    DecodedInputScope(XmlDocument& xml, bool active)
        : xml_(xml), active_(active), setting_(xml.CodePageSetting()) {
        if (active_) xml_.SetCodePageSetting(0);
    }
    // For a document that holds character references: a parser that has to show each entity to
    // a resolver reads every text the slow way, so one without them goes without it.
    void ResolveReferences() {
        if (!active_) return;
        xml_.SetEntityResolver([this](std::string_view name, std::string& result) {
            // Named entities keep the parser's result, which is ASCII.
            if (name.empty() || name[0] != '#') return;
            ResolveCharacterReference(name, result);
            if (!IsAscii(result)) nonAscii_ = true;
        });
    }
    ~DecodedInputScope() {
        if (!active_) return;
        xml_.SetCodePageSetting(setting_);
        xml_.SetEntityResolver(nullptr);
    }
    DecodedInputScope(const DecodedInputScope&) = delete;
    DecodedInputScope& operator=(const DecodedInputScope&) = delete;

    bool ReferencesGaveNonAscii() const { return nonAscii_; }

  private:
    XmlDocument& xml_;
    bool active_;
    int setting_;
    bool nonAscii_ = false;
};

}  // namespace

// Lends the items of the model being replaced to the items of the document being read.
class ItemStorageScope {
  public:
    explicit ItemStorageScope(FeedModel& model) : model_(model) { model_.KeepItemStorage(true); }
    ~ItemStorageScope() { model_.KeepItemStorage(false); }
    ItemStorageScope(const ItemStorageScope&) = delete;
    ItemStorageScope& operator=(const ItemStorageScope&) = delete;

  private:
    FeedModel& model_;
};

namespace {

// Gives the tree's storage, which the values read point into, to the model as the read ends.
class TreeTexts {
  public:
    TreeTexts(FeedModel& model, XmlDocument& xml) : model_(model), xml_(xml) {}
    ~TreeTexts() { model_.AdoptSourceTexts(xml_.TakeTreeStorage()); }
    TreeTexts(const TreeTexts&) = delete;
    TreeTexts& operator=(const TreeTexts&) = delete;

  private:
    FeedModel& model_;
    XmlDocument& xml_;
};

// The texts read go into the host's code page (none needs it when all are ASCII); the model is
// then as the document gave it.
int32_t Finish(FeedModel& model, unsigned codePage, bool allAscii) {
    if (codePage != 0 && !allAscii) {
        if (int32_t rc = ConvertModelTexts(model, codePage)) {
            model.ErrorText() = "Out of memory.";
            return rc;
        }
    }
    model.SetChanged(false);
    return 0;
}

}  // namespace

int32_t ReadFeedText(FeedModel& model, XmlDocument& xml, std::string&& text, const FeedReset& reset,
                     std::string_view address) {
    ItemStorageScope reuse(model);
    const unsigned codePage = model.TextCodePage();
    DecodedInputScope decodedInput(xml, codePage != 0);
    if (int32_t rc = RunReset(model, xml, reset)) return rc;
    // With a code page to read into, the parser reads the document decoded to UTF-8, and the
    // document text stays the bytes as received.
    std::string decodedStorage;
    std::string_view decoded = text;
    bool asciiDocument = false;
    if (codePage != 0) {
        if (IsAsciiWithoutZero(text)) {
            // Most feeds: no zero byte to end it early, no mark, nothing to decode, all found
            // in one look instead of two.
            asciiDocument = true;
        } else {
            // The document ends at its first zero byte, unless it is in UTF-16, which is made
            // of them.
            if (const unsigned from = DocumentCodePage(text);
                from != kCodePageUtf16LE && from != kCodePageUtf16BE)
                text.resize(std::min(text.size(), text.find('\0')));
            decoded = DecodeDocument(text, decodedStorage, &asciiDocument);
        }
        if (HasCharacterReference(decoded)) decodedInput.ResolveReferences();
    }
    {
        ReceiverScope scope(model, xml);
        size_t length = 0;
        if (int rc = xml.Parse(decoded, length)) return XmlFailure(model, xml, rc);
        // The document ends at its first zero byte, which the parse has found.
        if (codePage == 0) text.resize(length);
    }
    // The parser accepts input that stops inside the root element; such a document was cut
    // short (a dropped transfer, a partial file) and reading it would pass off a part of the
    // feed as the whole.
    if (const uint32_t root = xml.Tree().Root(); root != 0 && xml.Tree().SubtreeEnd(root) <= root) {
        model.ErrorText() = XmlErrorText(kXmlUnbalancedDocument);
        return kXmlUnbalancedDocument;
    }
    // The decoded text may be a part of the received one (all but a byte order mark); it is
    // found again where the received text is kept.
    const bool decodedIsText = decodedStorage.empty();
    const size_t decodedAt = decodedIsText ? static_cast<size_t>(decoded.data() - text.data()) : 0;
    model.SetDocumentText(std::move(text));
    if (codePage == 0) model.SetDeclaredEncoding(DeclaredEncoding(model.DocumentText()));
    const std::string_view parsed =
        decodedIsText ? std::string_view(model.DocumentText()).substr(decodedAt, decoded.size())
                      : std::string_view(decodedStorage);

    // Every text the model gets comes from the document, its references, or (for Atom links)
    // the address.
    const bool allAscii =
        asciiDocument && !decodedInput.ReferencesGaveNonAscii() && IsAscii(address);

    if (int rc = xml.SetXPath("/")) return XmlFailure(model, xml, rc);
    std::string rootPath = "/";
    rootPath.append(xml.QualifiedName());
    rootPath.push_back('/');
    if (int rc = xml.SetXPath(rootPath)) return XmlFailure(model, xml, rc);

    // From here on values may point into the tree's texts; whatever the outcome, the model
    // keeps them.
    TreeTexts keep(model, xml);
    const RecordTree& tree = xml.Tree();
    if (IsAtomFeed(tree, tree.Cursor())) {
        // Read as the RSS 2.0 feed it becomes.
        model.SetSourceFormat(kSourceAtom10);
        if (int32_t rc = ReadAtomFeed(model, tree, tree.Cursor(), parsed, address)) return rc;
        return Finish(model, codePage, allAscii);
    }
    // Only an Atom feed looks at the parsed text again; a decoded copy of a whole document
    // need not stay beside the model being built.
    std::string().swap(decodedStorage);

    std::string_view version;
    if (xml.AttributeValueByName("version", version) != 0) version = {};
    if (version.empty()) {
        model.SetVersion(0);
    } else if (version == "0.91") {
        model.SetVersion(1);
    } else if (version == "0.92") {
        model.SetVersion(2);
    } else if (version == "2.0") {
        model.SetVersion(3);
    }
    if (xml.LocalName() == "RDF") {
        model.SetSourceFormat(kSourceRss10);
    } else if (version == "0.91") {
        model.SetSourceFormat(kSourceRss091);
    } else if (version == "0.92") {
        model.SetSourceFormat(kSourceRss092);
    } else {
        model.SetSourceFormat(kSourceRss20);
    }

    TreeWalker walker(model, tree);
    if (int32_t rc = walker.ReadRootChildren(tree.Cursor())) return rc;
    return Finish(model, codePage, allAscii);
}

}  // namespace engine
