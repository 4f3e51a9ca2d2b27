#include "engine/feed/feed_section.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/xml/ShortCopy.h"

namespace engine {

// The kinds' own classes live with their writers.
FeedSection* ConstructSection(void* memory, SectionKind kind, size_t embeddedBytes);

namespace {

constexpr uint32_t kAll = kVersionAll;
constexpr uint32_t k091 = kVersionBit091;
constexpr uint32_t k092 = kVersionBit092;
constexpr uint32_t k200 = kVersionBit200;

constexpr ElementInfo kChannelElements[] = {
    {"title", kAll, kAll},    {"link", kAll, kAll},      {"description", kAll, kAll},
    {"language", kAll, k091}, {"copyright", kAll, 0},    {"managingEditor", kAll, 0},
    {"webMaster", kAll, 0},   {"pubDate", kAll, 0},      {"lastBuildDate", kAll, 0},
    {"docs", kAll, 0},        {"ttl", k200, 0},          {"generator", k200, 0},
    {"rating", kAll, 0},      {"skipHours", kAll, 0},    {"skipDays", kAll, 0},
    {"category", k200, 0},    {"cloud", k092 | k200, 0},
};

constexpr ElementInfo kImageElements[] = {
    {"url", kAll, kAll}, {"title", kAll, kAll}, {"link", kAll, kAll},
    {"width", kAll, 0},  {"height", kAll, 0},
};

constexpr ElementInfo kTextInputElements[] = {
    {"title", kAll, kAll},
    {"description", kAll, kAll},
    {"name", kAll, kAll},
    {"link", kAll, kAll},
};

constexpr ElementInfo kItemElements[] = {
    {"title", kAll, k091},         {"description", kAll, k091},  {"link", kAll, 0},
    {"author", k200, 0},           {"comments", k200, 0},        {"pubDate", k200, 0},
    {"source", k092 | k200, 0},    {"category", k092 | k200, 0}, {"guid", k200, 0},
    {"enclosure", k092 | k200, 0},
};

constexpr SectionTable kTables[] = {
    {kChannelElements, std::size(kChannelElements)},
    {kImageElements, std::size(kImageElements)},
    {kTextInputElements, std::size(kTextInputElements)},
    {kItemElements, std::size(kItemElements)},
};

static_assert(sizeof(void*) != 8 || sizeof(FeedSection) == 64, "an item's fixed part stays small");
static_assert(sizeof(void*) != 8 || sizeof(FeedElement) == 24, "elements stay small");
static_assert(std::size(kChannelElements) == 17 && std::size(kImageElements) == 5 &&
              std::size(kTextInputElements) == 4 && std::size(kItemElements) == 10);

constexpr size_t RoundUp8(size_t n) {
    return (n + 7) & ~size_t{7};
}

// Storage blocks of a section that outgrows its first one are at least this large.
constexpr size_t kMinBlock = 256;
// The extras array starts with this many entries and doubles.
constexpr uint32_t kFirstExtraRoom = 1;

// Empty stand-ins for predefined elements that were never written, one per table entry. They
// are built in static storage rather than on the heap: the engine is a module that is loaded
// and unloaded, and heap blocks that only its statics point at would be lost at each unload.
constexpr size_t kEmptyElementBytes = sizeof(FeedElement) + 8;  // the smallest value room

const FeedElement& EmptyElement(SectionKind kind, size_t i) {
    struct Empties {
        using Storage = unsigned char[4][FeedSection::kMaxPredefined][kEmptyElementBytes];
        alignas(FeedElement) Storage memory;
        FeedElement* byKind[4][FeedSection::kMaxPredefined] = {};
        Empties() {
            if (FeedElement::SizeFor(0, 0, true) > kEmptyElementBytes) std::abort();
            for (int k = 0; k < 4; ++k) {
                const SectionTable& t = kTables[k];
                for (size_t e = 0; e < t.count; ++e)
                    byKind[k][e] = FeedElement::ConstructPredefined(
                        memory[k][e], static_cast<SectionKind>(k), e, 0);
            }
        }
    };
    static Empties empties;
    return *empties.byKind[static_cast<int>(kind)][i];
}

}  // namespace

const SectionTable& PredefinedElements(SectionKind kind) {
    return kTables[static_cast<int>(kind)];
}

size_t ExtrasStorageFor(size_t extras) {
    return RoundUp8(extras * sizeof(FeedElement*));
}

bool FeedSection::ReserveExtras(size_t extras) {
    if (extras <= extraRoom_) return true;
    if (extras > UINT32_MAX / sizeof(FeedElement*)) return false;
    void* mem = Allocate(extras * sizeof(FeedElement*));
    if (!mem) return false;
    FeedElement** grown = static_cast<FeedElement**>(mem);
    for (uint32_t k = 0; k < extraCount_; ++k) grown[k] = extras_[k];
    extras_ = grown;
    extraRoom_ = static_cast<uint32_t>(extras);
    return true;
}

FeedSection::FeedSection(SectionKind kind, size_t embeddedBytes)
    : kind_(kind),
      count_(static_cast<uint8_t>(PredefinedElements(kind).count)),
      embeddedBytes_(static_cast<uint32_t>(embeddedBytes)) {
    FeedElement** slots = Slots();
    for (size_t i = 0; i < count_; ++i) slots[i] = nullptr;
    free_ = Embedded();
    freeEnd_ = free_ + embeddedBytes_;
}

std::unique_ptr<FeedSection> FeedSection::Create(SectionKind kind, size_t arenaHint) {
    const size_t n = PredefinedElements(kind).count;
    const size_t embedded = arenaHint > UINT32_MAX / 2 ? 0 : RoundUp8(arenaHint);
    void* mem =
        ::operator new(sizeof(FeedSection) + n * sizeof(FeedElement*) + embedded, std::nothrow);
    if (!mem) return nullptr;
    return std::unique_ptr<FeedSection>(ConstructSection(mem, kind, embedded));
}

FeedSection::Spare FeedSection::Recycle(std::unique_ptr<FeedSection> section) {
    FeedSection* s = section.release();
    const Spare spare{s,
                      sizeof(FeedSection) + s->count_ * sizeof(FeedElement*) + s->embeddedBytes_};
    s->~FeedSection();
    return spare;
}

std::unique_ptr<FeedSection> FeedSection::CreateFrom(Spare spare, SectionKind kind,
                                                     size_t arenaHint) {
    const size_t head = sizeof(FeedSection) + PredefinedElements(kind).count * sizeof(FeedElement*);
    const size_t embedded = RoundUp8(arenaHint);
    if (spare.bytes < head + embedded || arenaHint > UINT32_MAX / 2) {
        ::operator delete(spare.memory);
        return Create(kind, arenaHint);
    }
    return std::unique_ptr<FeedSection>(ConstructSection(spare.memory, kind, spare.bytes - head));
}

FeedSection::~FeedSection() {
    Clear();
}

void FeedSection::operator delete(void* p) noexcept {
    ::operator delete(p);
}

bool FeedSection::NewBlock(size_t bytes) {
    void* mem = std::malloc(sizeof(Block) + bytes);
    if (!mem) return false;
    Block* b = static_cast<Block*>(mem);
    b->next = blocks_;
    blocks_ = b;
    free_ = static_cast<char*>(mem) + sizeof(Block);
    freeEnd_ = free_ + bytes;
    return true;
}

bool FeedSection::ReserveStorage(size_t bytes) {
    bytes = RoundUp8(bytes);
    if (static_cast<size_t>(freeEnd_ - free_) >= bytes) return true;
    return NewBlock(bytes);
}

void* FeedSection::AllocateInNewBlock(size_t bytes) {
    if (!NewBlock(bytes > kMinBlock ? bytes : kMinBlock)) return nullptr;
    void* p = free_;
    free_ += bytes;
    return p;
}

const FeedElement& FeedSection::Predefined(size_t i) const {
    const FeedElement* e = Slots()[i];
    return e ? *e : EmptyElement(kind_, i);
}

int64_t FeedSection::FindPredefined(std::string_view name) const {
    return FindPredefinedElement(kind_, name);
}

namespace {

// Every element read is looked up by name: a small table keyed by the name's length, first and
// last byte settles most names with one comparison (or none, for most extra elements).
constexpr size_t kNameKeys = 64;
constexpr int8_t kNoName = -1;
constexpr int8_t kSharedKey = -2;  // more than one name has this key: search the table

constexpr size_t NameKey(std::string_view name) {
    return (name.size() * 5 + static_cast<unsigned char>(name.front()) * 3 +
            static_cast<unsigned char>(name.back())) %
           kNameKeys;
}

struct NameIndex {
    int8_t slot[std::size(kTables)][kNameKeys] = {};
};

constexpr NameIndex MakeNameIndex() {
    NameIndex index;
    for (size_t k = 0; k < std::size(kTables); ++k) {
        for (size_t key = 0; key < kNameKeys; ++key) index.slot[k][key] = kNoName;
        for (size_t i = 0; i < kTables[k].count; ++i) {
            int8_t& at = index.slot[k][NameKey(kTables[k].elements[i].name)];
            at = at == kNoName ? static_cast<int8_t>(i) : kSharedKey;
        }
    }
    return index;
}

constexpr NameIndex kNameIndex = MakeNameIndex();

// The names are a few bytes long: compared in line rather than through the C library.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && SameShort(a.data(), b.data(), a.size());
}

}  // namespace

int64_t FindPredefinedElement(SectionKind kind, std::string_view name) {
    if (name.empty()) return -1;
    const SectionTable& t = PredefinedElements(kind);
    const int8_t at = kNameIndex.slot[static_cast<int>(kind)][NameKey(name)];
    if (at == kNoName) return -1;
    if (at >= 0) return SameName(t.elements[at].name, name) ? at : -1;
    for (size_t i = 0; i < t.count; ++i)
        if (SameName(t.elements[i].name, name)) return static_cast<int64_t>(i);
    return -1;
}

const FeedElement* FeedSection::Find(std::string_view name) const {
    const int64_t at = FindPredefined(name);
    if (at >= 0) return &Predefined(static_cast<size_t>(at));
    return FindExtra(name);
}

FeedElement* FeedSection::FindExtra(std::string_view name) const {
    if (extraIndex_) {
        auto it = extraIndex_->find(name);
        return it == extraIndex_->end() ? nullptr : extras_[it->second];
    }
    for (uint32_t k = 0; k < extraCount_; ++k)
        if (extras_[k]->ExtraName() == name) return extras_[k];
    return nullptr;
}

bool FeedSection::GrowExtras() {
    // Grows inside the section's storage: what the old array took is given back with the rest
    // of it when the section is cleared.
    const uint32_t room = extraRoom_ ? extraRoom_ * 2 : kFirstExtraRoom;
    if (room <= extraRoom_) return false;
    void* mem = Allocate(size_t{room} * sizeof(FeedElement*));
    if (!mem) return false;
    FeedElement** grown = static_cast<FeedElement**>(mem);
    for (uint32_t k = 0; k < extraCount_; ++k) grown[k] = extras_[k];
    extras_ = grown;
    extraRoom_ = room;
    return true;
}

void FeedSection::IndexExtra(FeedElement* added) {
    try {
        if (extraIndex_) {
            extraIndex_->emplace(added->Name(), extraCount_ - 1);
        } else if (extraCount_ >= kIndexThreshold) {
            auto index = std::make_unique<std::unordered_map<std::string_view, size_t>>();
            for (uint32_t k = 0; k < extraCount_; ++k)
                index->emplace(extras_[k]->Name(), k);  // the first of a name stays
            extraIndex_ = std::move(index);
        }
    } catch (const std::bad_alloc&) {
        // Searches fall back to the list.
        extraIndex_.reset();
    }
}

FeedElement* FeedSection::FindOrAdd(std::string_view name, size_t valueHint) {
    mayOwnHeap_ = true;
    const int64_t at = FindPredefined(name);
    if (at >= 0) return MutablePredefined(static_cast<size_t>(at), valueHint);
    return FindOrAddExtra(name, valueHint);
}

FeedElement* FeedSection::FindOrAddExtra(std::string_view name, size_t valueHint) {
    mayOwnHeap_ = true;
    if (FeedElement* e = FindExtra(name)) return e;
    return AddExtra(name, valueHint);
}

int32_t FeedSection::SetPredefinedValue(size_t i, std::string_view text) {
    // Emptying an element that was never written needs no storage.
    if (text.empty() && !Slots()[i]) return 0;
    FeedElement* e = MutablePredefined(i, text.size());
    return e ? e->SetValue(text) : kOutOfMemory;
}

int32_t FeedSection::SetPredefinedAttribute(size_t i, std::string_view name,
                                            std::string_view value) {
    FeedElement* e = MutablePredefined(i, 0);
    return e ? e->SetAttribute(name, value) : kOutOfMemory;
}

void FeedSection::RefreshHeapFlag() {
    bool owns = false;
    FeedElement** slots = Slots();
    for (size_t i = 0; i < count_ && !owns; ++i) owns = slots[i] && slots[i]->OwnsHeap();
    for (uint32_t k = 0; k < extraCount_ && !owns; ++k) owns = extras_[k]->OwnsHeap();
    mayOwnHeap_ = owns;
}

void FeedSection::DestroyElements() {
    extraIndex_.reset();
    FeedElement** slots = Slots();
    // Elements live in the section's storage; only what they hold beyond it needs them ended
    // one by one. A large feed's items are cleared without reading their elements again.
    if (mayOwnHeap_) {
        for (size_t i = 0; i < count_; ++i)
            if (slots[i]) slots[i]->~FeedElement();
        for (uint32_t k = 0; k < extraCount_; ++k) extras_[k]->~FeedElement();
    }
    for (size_t i = 0; i < count_; ++i) slots[i] = nullptr;
    mayOwnHeap_ = false;
    extras_ = nullptr;
    extraCount_ = 0;
    extraRoom_ = 0;
}

void FeedSection::Clear() {
    DestroyElements();
    while (blocks_) {
        Block* next = blocks_->next;
        std::free(blocks_);
        blocks_ = next;
    }
    free_ = Embedded();
    freeEnd_ = free_ + embeddedBytes_;
}

bool FeedSection::HasContent() const {
    if (extraCount_) return true;
    const FeedElement* const* slots = Slots();
    for (size_t i = 0; i < count_; ++i)
        if (slots[i] && slots[i]->HasContent()) return true;
    return false;
}

}  // namespace engine
