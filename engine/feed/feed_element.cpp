#include "engine/feed/feed_element.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace engine {

bool FeedNode::MatchesName(std::string_view) const { return false; }
bool FeedNode::MatchesElement(const FeedElement&) const { return false; }

FeedElement::FeedElement(const char* name, uint32_t nameSize, uint32_t versions,
                         uint32_t required, uint8_t inlineRoom)
    : name_(name),
      nameSize_(nameSize),
      versions_(static_cast<uint8_t>(versions)),
      required_(static_cast<uint8_t>(required)),
      inlineRoom_(inlineRoom) {
    if (inlineRoom_) InlineArea()[0] = '\0';
}

FeedElement* FeedElement::Create(std::string_view name, uint32_t versions, uint32_t required,
                                 size_t valueHint, bool staticName) {
    if (name.size() > UINT32_MAX / 2) return nullptr;
    size_t room = 0;
    if (valueHint <= kInlineLimit) room = (valueHint + 1 + 7) & ~size_t{7};
    const size_t nameBytes = staticName ? 0 : name.size() + 1;
    void* mem = ::operator new(sizeof(FeedElement) + room + nameBytes, std::nothrow);
    if (!mem) return nullptr;
    const char* storedName = name.data();
    if (!staticName) {
        char* copy = static_cast<char*>(mem) + sizeof(FeedElement) + room;
        if (!name.empty()) std::memcpy(copy, name.data(), name.size());
        copy[name.size()] = '\0';
        storedName = copy;
    }
    return new (mem) FeedElement(storedName, static_cast<uint32_t>(name.size()), versions,
                                 required, static_cast<uint8_t>(room));
}

FeedElement::~FeedElement() { std::free(heap_); }

void FeedElement::operator delete(void* p) noexcept { ::operator delete(p); }

std::string_view FeedElement::Value() const {
    if (heap_) return {heap_, size_};
    if (inlineRoom_) return {InlineArea(), size_};
    return {"", 0};
}

int32_t FeedElement::SetValue(std::string_view text) {
    const size_t n = text.size();
    if (n >= UINT32_MAX / 2) return kFeedOutOfMemory;
    if (n < inlineRoom_) {
        // The text may be this element's own heap value: copy before letting it go.
        std::memmove(InlineArea(), text.data(), n);
        InlineArea()[n] = '\0';
        std::free(heap_);
        heap_ = nullptr;
        heapRoom_ = 0;
    } else if (heap_ && n < heapRoom_) {
        std::memmove(heap_, text.data(), n);
        heap_[n] = '\0';
    } else if (n == 0) {
        std::free(heap_);
        heap_ = nullptr;
        heapRoom_ = 0;
    } else {
        const size_t room = n + n / 2 + 1;
        char* grown = static_cast<char*>(std::malloc(room));
        if (!grown) return kFeedOutOfMemory;
        std::memcpy(grown, text.data(), n);
        grown[n] = '\0';
        std::free(heap_);
        heap_ = grown;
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

bool FeedElement::MatchesName(std::string_view name) const { return Name() == name; }

bool FeedElement::MatchesElement(const FeedElement& other) const {
    return MatchesName(other.Name());
}

}  // namespace engine
