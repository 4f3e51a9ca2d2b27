// A block of the feed: its predefined elements (fixed names and version masks, by kind) and the
// extra elements a document or a path named. Each kind writes itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/feed/feed_element.h"

namespace engine {

// A predefined element: its name and in which versions it is written and required.
struct ElementInfo {
    std::string_view name;  // a literal: zero-terminated
    uint32_t versions;
    uint32_t required;
};

// The predefined elements of a kind, in order.
struct SectionTable {
    const ElementInfo* elements;
    size_t count;
};
const SectionTable& PredefinedElements(SectionKind kind);
// Position of the predefined element of that name in the kind's table, or -1.
int64_t FindPredefinedElement(SectionKind kind, std::string_view name);
// Section storage that the list of this many extra elements takes when ReserveExtras makes
// room for all of them at once.
size_t ExtrasStorageFor(size_t extras);

// Positions in the predefined tables that the properties and the writer name.
namespace channel_slot {
enum : size_t {
    Title,
    Link,
    Description,
    Language,
    Copyright,
    ManagingEditor,
    WebMaster,
    PubDate,
    LastBuildDate,
    Docs,
    Ttl,
    Generator,
    Rating,
    SkipHours,
    SkipDays,
    Category,
    Cloud
};
}
namespace image_slot {
enum : size_t { Url, Title, Link, Width, Height };
}
namespace text_input_slot {
enum : size_t { Title, Description, Name, Link };
}
namespace item_slot {
enum : size_t {
    Title,
    Description,
    Link,
    Author,
    Comments,
    PubDate,
    Source,
    Category,
    Guid,
    Enclosure
};
}

// What the writer checks the names it writes against: the prefixes the root declares, and
// those the document read declared below its root, which an element writes again on itself
// when its name or an attribute's uses one. A write refused for a name leaves here the
// element, the name and the problem (or, for a prefix in neither list, the prefix), for the
// failure's text.
struct WriteNames {
    const PackedStringList& root;
    const PackedStringList& scoped;
    const PackedStringList& scopedURIs;
    const FeedElement* failed = nullptr;
    std::string_view failedName;
    std::string_view failedProblem;
    std::string_view failedPrefix;
};

// Elements, their short values and, while a document is read, their first attribute buffers
// are carved from memory the section owns (one block with the section itself, then further
// blocks as needed), so a block of the feed costs a handful of allocations rather than one or
// more per element. Clearing the section gives all of it back at once.
class FeedSection : public FeedNode {
  public:
    static constexpr size_t kMaxPredefined = 25;

    // Null when memory runs out. `arenaHint`: bytes of element storage to keep with the
    // section from the start (what the reader computed for the block it is about to read).
    static std::unique_ptr<FeedSection> Create(SectionKind kind, size_t arenaHint = 0);
    // Memory a section's allocation spans, for Recycle and Create's reuse.
    struct Spare {
        void* memory;
        size_t bytes;
    };
    // Ends the section but keeps its allocation for another section of the same kind.
    static Spare Recycle(std::unique_ptr<FeedSection> section);
    // Builds a section in a spare allocation when it is large enough for `arenaHint`, else
    // frees the spare and allocates afresh.
    static std::unique_ptr<FeedSection> CreateFrom(Spare spare, SectionKind kind, size_t arenaHint);
    ~FeedSection() override;
    static void operator delete(void* p) noexcept;
    FeedSection(const FeedSection&) = delete;
    FeedSection& operator=(const FeedSection&) = delete;

    SectionKind Kind() const { return kind_; }

    size_t PredefinedCount() const { return count_; }
    // Predefined element i; one that never held anything reads as an empty element.
    const FeedElement& Predefined(size_t i) const;
    // Ahead of a read of predefined element i, each brings one link of the chain into the
    // cache: the slot, then (once the slot is there) the element it points to.
    void PrefetchSlot(size_t i) const { __builtin_prefetch(Slots() + i); }
    void PrefetchElement(size_t i) const {
        if (const FeedElement* e = Slots()[i]) __builtin_prefetch(e);
    }
    size_t ExtraCount() const { return extraCount_; }
    const FeedElement& Extra(size_t i) const { return *extras_[i]; }
    FeedElement& MutableExtra(size_t i) {
        mayOwnHeap_ = true;
        return *extras_[i];
    }

    // Predefined elements first, by exact name, then the first extra element whose name
    // matches. Null when there is none.
    const FeedElement* Find(std::string_view name) const;
    // Position of the predefined element of that name, or -1.
    int64_t FindPredefined(std::string_view name) const;

    // The element of that name made ready for writing, created as an extra element (versions
    // 0, required 0) when the section has none. `valueHint`: the length of the value about to
    // be stored. Null when memory runs out.
    FeedElement* FindOrAdd(std::string_view name, size_t valueHint);
    // As FindOrAdd, for a name known not to be a predefined one.
    FeedElement* FindOrAddExtra(std::string_view name, size_t valueHint);
    // Predefined element i made ready for writing; null when memory runs out.
    FeedElement* MutablePredefined(size_t i, size_t valueHint);
    // Appends an extra element; null when memory runs out.
    FeedElement* AddExtra(std::string_view name, size_t valueHint) {
        return AddExtra({}, name, valueHint);
    }
    // The same for the name `prefix` ":" `local` (`local` alone when the prefix is empty).
    FeedElement* AddExtra(std::string_view prefix, std::string_view local, size_t valueHint);

    int32_t SetPredefinedValue(size_t i, std::string_view text);
    int32_t SetPredefinedAttribute(size_t i, std::string_view name, std::string_view value);

    // Extra elements deleted, every predefined element emptied (names and masks stay).
    void Clear();

    // One of the predefined elements has content, or there is an extra element.
    bool HasContent() const;

    // Looks at the elements again (right after they were written, while they are at hand) to
    // learn whether any of them holds memory of its own; when none does, clearing the section
    // need not visit them.
    void RefreshHeapFlag();
    // For a caller that has just written the section and knows that no element took memory
    // beyond its storage (values kept where they lie, attributes read in place): what
    // RefreshHeapFlag would find, without visiting the elements.
    void NoteNoHeap() { mayOwnHeap_ = false; }

    // Room in the list of extra elements for `extras` of them in all, taken from the storage
    // at once instead of doubling; false when memory runs out.
    bool ReserveExtras(size_t extras);

    // Makes sure the next `bytes` of element storage come from one block.
    bool ReserveStorage(size_t bytes);
    // Element storage, 8-byte aligned; null when memory runs out.
    void* Allocate(size_t bytes);

    // Appends the section's lines to `out` for a document of the given version bit; extra
    // elements only when `includeExtras`. A non-zero code leaves `out` partly written.
    virtual int32_t Write(std::string& out, uint32_t versionBit, bool includeExtras,
                          WriteNames& names) const = 0;

  protected:
    explicit FeedSection(SectionKind kind, size_t embeddedBytes);
    // The element lines at the given indentation; the first required element without content
    // fails with 234, the first value XML cannot carry with kFeedUnwritableText.
    int32_t WriteElements(std::string& out, uint32_t versionBit, bool includeExtras,
                          std::string_view indent, WriteNames& names) const;

  private:
    struct Block {
        Block* next;
    };
    // The slots follow the object, then the embedded storage block.
    FeedElement** Slots() const {
        return reinterpret_cast<FeedElement**>(
            const_cast<char*>(reinterpret_cast<const char*>(this) + sizeof(FeedSection)));
    }
    char* Embedded() const { return reinterpret_cast<char*>(Slots() + count_); }
    bool NewBlock(size_t bytes);
    // Allocate's way when the current block is full; `bytes` already rounded.
    void* AllocateInNewBlock(size_t bytes);
    FeedElement* FindExtra(std::string_view name) const;
    bool PushExtra(FeedElement* e);
    // Extra elements are indexed by name once a block holds this many.
    static constexpr size_t kIndexThreshold = 16;
    // Enters an extra element just added into the index, or builds the index once there are
    // enough of them: off the path of the few extras most blocks have.
    void IndexExtra(FeedElement* added);
    bool GrowExtras();
    void DestroyElements();

    SectionKind kind_;
    uint8_t count_;
    bool mayOwnHeap_ = false;  // some element may hold memory outside the section's storage
    uint32_t embeddedBytes_;
    uint32_t extraCount_ = 0;
    uint32_t extraRoom_ = 0;
    FeedElement** extras_ = nullptr;
    // Extra elements by name, built once a block has many of them so that reading stays linear.
    std::unique_ptr<std::unordered_map<std::string_view, size_t>> extraIndex_;
    char* free_;  // the unused part of the current block
    char* freeEnd_;
    Block* blocks_ = nullptr;  // further blocks, newest first
};

// Each element read takes storage and a slot: inline.
inline void* FeedSection::Allocate(size_t bytes) {
    bytes = (bytes + 7) & ~size_t{7};
    if (static_cast<size_t>(freeEnd_ - free_) < bytes) return AllocateInNewBlock(bytes);
    void* p = free_;
    free_ += bytes;
    return p;
}

// A reader reserves the list for a block's extra elements up front: inline.
inline bool FeedSection::PushExtra(FeedElement* e) {
    if (extraCount_ == extraRoom_ && !GrowExtras()) return false;
    extras_[extraCount_++] = e;
    return true;
}

// Every extra element read is added here: inline.
inline FeedElement* FeedSection::AddExtra(std::string_view prefix, std::string_view local,
                                          size_t valueHint) {
    mayOwnHeap_ = true;
    const size_t nameSize = prefix.empty() ? local.size() : prefix.size() + 1 + local.size();
    void* mem = Allocate(FeedElement::SizeFor(nameSize, valueHint, false));
    if (!mem) return nullptr;
    FeedElement* added = FeedElement::ConstructExtra(mem, prefix, local, valueHint);
    if (!PushExtra(added)) {
        added->~FeedElement();
        return nullptr;
    }
    if (extraIndex_ || extraCount_ >= kIndexThreshold) IndexExtra(added);
    return added;
}

inline FeedElement* FeedSection::MutablePredefined(size_t i, size_t valueHint) {
    mayOwnHeap_ = true;  // the caller may store anything through it
    FeedElement*& slot = Slots()[i];
    if (!slot) {
        void* mem = Allocate(FeedElement::SizeFor(0, valueHint, true));
        if (!mem) return nullptr;
        slot = FeedElement::ConstructPredefined(mem, kind_, i, valueHint);
    }
    return slot;
}

// One element as a document line: "<name attr="value">value</name>" or "<name .../>". Character
// data and attribute values are escaped so that the text reads back as it was; a prefix that
// the root does not declare is declared on the element. 0, or with `out` partly written
// kFeedUnwritableText when a value holds a control byte that XML cannot carry and
// kFeedUnwritableName when a name is no XML name or its prefix has no declaration to write.
int32_t AppendElementText(std::string& out, const FeedElement& element, WriteNames& names);
bool AppendEscapedText(std::string& out, std::string_view text);
bool AppendEscapedAttribute(std::string& out, std::string_view text);

// What a section write returns when a value it was to write holds such a byte. It stays inside
// the production of the document, which reports 234 with a text naming the element.
inline constexpr int32_t kFeedUnwritableText = -kFeedRequiredMissing;
// The same for a name that cannot be written; reported as 233.
inline constexpr int32_t kFeedUnwritableName = -kFeedBadPath;

}  // namespace engine
