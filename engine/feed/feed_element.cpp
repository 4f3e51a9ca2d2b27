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

FeedElement* FeedElement::ConstructExtra(void* memory, std::string_view prefix,
                                         std::string_view local, size_t valueHint) {
    const size_t room = InlineRoomFor(valueHint);
    char* copy = static_cast<char*>(memory) + sizeof(FeedElement) + room;
    char* at = copy;
    if (!prefix.empty()) {
        std::memcpy(at, prefix.data(), prefix.size());
        at += prefix.size();
        *at++ = ':';
    }
    if (!local.empty()) std::memcpy(at, local.data(), local.size());
    at += local.size();
    *at = '\0';
    return new (memory) FeedElement(SectionKind::Channel, kExtra, static_cast<uint32_t>(at - copy),
                                    static_cast<uint32_t>(room));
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

void FeedElement::FreeHeapValue() {
    if (heapRoom_) {
        if (OwnsValue()) std::free(HeapValue());
        heapRoom_ = 0;
        borrowedRoom_ = false;
        Room()[0] = '\0';
    }
}

int32_t FeedElement::SetValue(std::string_view text) {
    const size_t n = text.size();
    if (n >= UINT32_MAX / 2) return kOutOfMemory;
    if (n < inlineRoom_) {
        // The text may be this element's own allocated value: copy it before letting that go.
        char* old = OwnsValue() ? HeapValue() : nullptr;
        std::memmove(Room(), text.data(), n);
        Room()[n] = '\0';
        std::free(old);
        heapRoom_ = 0;
        borrowedRoom_ = false;
    } else if (heapRoom_ && n < heapRoom_) {
        char* p = HeapValue();
        std::memmove(p, text.data(), n);
        p[n] = '\0';
    } else {
        const size_t room = n + n / 2 + 1;
        char* grown = static_cast<char*>(std::malloc(room));
        if (!grown) return kOutOfMemory;
        std::memcpy(grown, text.data(), n);
        grown[n] = '\0';
        FreeHeapValue();
        SetHeapValue(grown);
        heapRoom_ = static_cast<uint32_t>(room);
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
