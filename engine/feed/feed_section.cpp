#include "engine/feed/feed_section.h"

#include <new>

namespace engine {

// The kinds' own classes live with their writers.
FeedSection* ConstructSection(void* memory, SectionKind kind);

namespace {

constexpr uint32_t kAll = kVersionAll;
constexpr uint32_t k091 = kVersionBit091;
constexpr uint32_t k092 = kVersionBit092;
constexpr uint32_t k200 = kVersionBit200;

constexpr ElementInfo kChannelElements[] = {
    {"title", kAll, kAll},
    {"link", kAll, kAll},
    {"description", kAll, kAll},
    {"language", kAll, k091},
    {"copyright", kAll, 0},
    {"managingEditor", kAll, 0},
    {"webMaster", kAll, 0},
    {"pubDate", kAll, 0},
    {"lastBuildDate", kAll, 0},
    {"docs", kAll, 0},
    {"ttl", k200, 0},
    {"generator", k200, 0},
    {"rating", kAll, 0},
    {"skipHours", kAll, 0},
    {"skipDays", kAll, 0},
    {"category", k200, 0},
    {"cloud", k092 | k200, 0},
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
    {"title", kAll, k091},
    {"description", kAll, k091},
    {"link", kAll, 0},
    {"author", k200, 0},
    {"comments", k200, 0},
    {"pubDate", k200, 0},
    {"source", k092 | k200, 0},
    {"category", k092 | k200, 0},
    {"guid", k200, 0},
    {"enclosure", k092 | k200, 0},
};

constexpr SectionTable kTables[] = {
    {kChannelElements, std::size(kChannelElements)},
    {kImageElements, std::size(kImageElements)},
    {kTextInputElements, std::size(kTextInputElements)},
    {kItemElements, std::size(kItemElements)},
};

static_assert(std::size(kChannelElements) == 17 && std::size(kImageElements) == 5 &&
              std::size(kTextInputElements) == 4 && std::size(kItemElements) == 10);

// Extra elements are indexed by name once a block holds this many.
constexpr size_t kIndexThreshold = 16;

// Empty stand-ins for predefined elements that were never written, one per table entry.
const FeedElement& EmptyElement(SectionKind kind, size_t i) {
    struct Empties {
        std::unique_ptr<FeedElement> byKind[4][FeedSection::kMaxPredefined];
        Empties() {
            for (int k = 0; k < 4; ++k) {
                const SectionTable& t = kTables[k];
                for (size_t e = 0; e < t.count; ++e) {
                    const ElementInfo& info = t.elements[e];
                    byKind[k][e].reset(FeedElement::Create(info.name, info.versions,
                                                           info.required, 0, true));
                }
            }
        }
    };
    static const Empties empties;
    return *empties.byKind[static_cast<int>(kind)][i];
}

}  // namespace

const SectionTable& PredefinedElements(SectionKind kind) {
    return kTables[static_cast<int>(kind)];
}

FeedSection::FeedSection(SectionKind kind)
    : kind_(kind), count_(static_cast<uint8_t>(PredefinedElements(kind).count)) {
    FeedElement** slots = Slots();
    for (size_t i = 0; i < count_; ++i) slots[i] = nullptr;
}

std::unique_ptr<FeedSection> FeedSection::Create(SectionKind kind) {
    const size_t n = PredefinedElements(kind).count;
    void* mem = ::operator new(sizeof(FeedSection) + n * sizeof(FeedElement*), std::nothrow);
    if (!mem) return nullptr;
    return std::unique_ptr<FeedSection>(ConstructSection(mem, kind));
}

FeedSection::~FeedSection() {
    FeedElement** slots = Slots();
    for (size_t i = 0; i < count_; ++i) delete slots[i];
}

void FeedSection::operator delete(void* p) noexcept { ::operator delete(p); }

const FeedElement& FeedSection::Predefined(size_t i) const {
    const FeedElement* e = Slots()[i];
    return e ? *e : EmptyElement(kind_, i);
}

int64_t FeedSection::FindPredefined(std::string_view name) const {
    const SectionTable& t = PredefinedElements(kind_);
    for (size_t i = 0; i < t.count; ++i)
        if (name == t.elements[i].name) return static_cast<int64_t>(i);
    return -1;
}

const FeedElement* FeedSection::Find(std::string_view name) const {
    const int64_t at = FindPredefined(name);
    if (at >= 0) return &Predefined(static_cast<size_t>(at));
    if (extraIndex_) {
        auto it = extraIndex_->find(name);
        return it == extraIndex_->end() ? nullptr : extras_[it->second].get();
    }
    for (const auto& e : extras_)
        if (e->MatchesName(name)) return e.get();
    return nullptr;
}

FeedElement* FeedSection::MutablePredefined(size_t i, size_t valueHint) {
    FeedElement*& slot = Slots()[i];
    if (!slot) {
        const ElementInfo& info = PredefinedElements(kind_).elements[i];
        slot = FeedElement::Create(info.name, info.versions, info.required, valueHint, true);
    }
    return slot;
}

FeedElement* FeedSection::AddExtra(std::string_view name, size_t valueHint) {
    std::unique_ptr<FeedElement> e(FeedElement::Create(name, 0, 0, valueHint, false));
    if (!e) return nullptr;
    try {
        extras_.push_back(std::move(e));
        FeedElement* added = extras_.back().get();
        if (extraIndex_) {
            extraIndex_->emplace(added->Name(), extras_.size() - 1);
        } else if (extras_.size() >= kIndexThreshold) {
            auto index = std::make_unique<std::unordered_map<std::string_view, size_t>>();
            for (size_t k = 0; k < extras_.size(); ++k)
                index->emplace(extras_[k]->Name(), k);  // the first of a name stays
            extraIndex_ = std::move(index);
        }
        return added;
    } catch (const std::bad_alloc&) {
        // The element may be in the list without its index entry: drop the index, searches
        // fall back to the list.
        extraIndex_.reset();
        return nullptr;
    }
}

FeedElement* FeedSection::FindOrAdd(std::string_view name, size_t valueHint) {
    const int64_t at = FindPredefined(name);
    if (at >= 0) return MutablePredefined(static_cast<size_t>(at), valueHint);
    if (const FeedElement* e = Find(name)) return const_cast<FeedElement*>(e);
    return AddExtra(name, valueHint);
}

int32_t FeedSection::SetPredefinedValue(size_t i, std::string_view text) {
    // Emptying an element that was never written needs no storage.
    if (text.empty() && !Slots()[i]) return 0;
    FeedElement* e = MutablePredefined(i, text.size());
    return e ? e->SetValue(text) : kFeedOutOfMemory;
}

int32_t FeedSection::SetPredefinedAttribute(size_t i, std::string_view name,
                                            std::string_view value) {
    FeedElement* e = MutablePredefined(i, 0);
    return e ? e->SetAttribute(name, value) : kFeedOutOfMemory;
}

void FeedSection::Clear() {
    extraIndex_.reset();
    extras_.clear();
    FeedElement** slots = Slots();
    for (size_t i = 0; i < count_; ++i) {
        delete slots[i];
        slots[i] = nullptr;
    }
}

bool FeedSection::HasContent() const {
    if (!extras_.empty()) return true;
    const FeedElement* const* slots = Slots();
    for (size_t i = 0; i < count_; ++i)
        if (slots[i] && slots[i]->HasContent()) return true;
    return false;
}

}  // namespace engine
