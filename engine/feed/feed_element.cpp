#include "engine/feed/feed_element.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/feed/feed_section.h"

namespace engine {
bool FeedNode::MatchesName(std::string_view) const {
    return false;
}
bool FeedNode::MatchesElement(const FeedElement&) const {
    return false;
}

std::string_view FeedElement::Name() const {
    if (slot_ == kExtra) return ExtraName();
    return PredefinedElements(kind_).elements[slot_].name;
}

uint32_t FeedElement::Versions() const {
    return slot_ == kExtra ? 0 : PredefinedElements(kind_).elements[slot_].versions;
}

uint32_t FeedElement::Required() const {
    return slot_ == kExtra ? 0 : PredefinedElements(kind_).elements[slot_].required;
}

FeedElement::~FeedElement() {
    FreeHeapValue();
}

namespace {
// An element's own allocation: its size, then (aligned) the value.
constexpr size_t kHeapHeader = 8;
}  // namespace

size_t FeedElement::ValueRoom() const {
    switch (valueAt_) {
        case kInline:
            return inlineRoom_;
        case kOwnHeap: {
            uint32_t room;
            std::memcpy(&room, HeapValue() - kHeapHeader, sizeof room);
            return room;
        }
        default:
            // A borrowed text may be overwritten as far as its terminator.
            return size_t{size_} + 1;
    }
}

void FeedElement::FreeHeapValue() {
    if (valueAt_ != kInline) {
        if (OwnsValue()) std::free(HeapValue() - kHeapHeader);
        valueAt_ = kInline;
        Room()[0] = '\0';
    }
}

int32_t FeedElement::SetValue(std::string_view text) {
    const size_t n = text.size();
    if (n >= UINT32_MAX / 2) return kOutOfMemory;
    if (n < inlineRoom_) {
        // The text may be this element's own allocated value: copy it before letting that go.
        char* old = OwnsValue() ? HeapValue() - kHeapHeader : nullptr;
        std::memmove(Room(), text.data(), n);
        Room()[n] = '\0';
        std::free(old);
        valueAt_ = kInline;
    } else if (valueAt_ != kInline && n < ValueRoom()) {
        char* p = HeapValue();
        std::memmove(p, text.data(), n);
        p[n] = '\0';
    } else {
        const size_t room = n + n / 2 + 1;
        char* block = static_cast<char*>(std::malloc(kHeapHeader + room));
        if (!block) return kOutOfMemory;
        const auto recorded = static_cast<uint32_t>(room);
        std::memcpy(block, &recorded, sizeof recorded);
        char* grown = block + kHeapHeader;
        std::memcpy(grown, text.data(), n);
        grown[n] = '\0';
        FreeHeapValue();
        SetHeapValue(grown);
        valueAt_ = kOwnHeap;
    }
    size_ = static_cast<uint32_t>(n);
    return 0;
}

std::string_view FeedElement::Attribute(std::string_view name) const {
    const int64_t at = attrNames_.Find(name);
    if (at < 0) return {"", 0};
    return attrValues_.Get(static_cast<uint32_t>(at));
}

int32_t FeedElement::SetAttribute(std::string_view name, std::string_view value) {
    const int64_t at = attrNames_.Find(name);
    if (at >= 0) return attrValues_.Set(static_cast<uint32_t>(at), value);
    if (int32_t rc = attrNames_.Append(name)) return rc;
    if (int32_t rc = attrValues_.Append(value)) {
        // Keep the two lists parallel.
        attrNames_.SetCount(attrNames_.Count() - 1);
        return rc;
    }
    return 0;
}

int32_t FeedElement::AppendNewAttribute(std::string_view prefix, std::string_view local,
                                        std::string_view value) {
    if (int32_t rc = attrNames_.AppendJoined(prefix, local)) return rc;
    if (int32_t rc = attrValues_.Append(value)) {
        attrNames_.SetCount(attrNames_.Count() - 1);
        return rc;
    }
    return 0;
}

}  // namespace engine
