#include "engine/xml/RecordTree.h"

#include <algorithm>
#include <cstdlib>

#include "platform/large_pages.h"

namespace engine {

namespace {
constexpr uint64_t kInitialCapacity = 4096;
}  // namespace

RecordTree::RecordTree() {
    Reset();
}

RecordTree::~RecordTree() {
    std::free(data_);
}

uint8_t* RecordTree::ReleaseBuffer() {
    uint8_t* released = data_;
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
    Reset();
    return released;
}

void RecordTree::Reset() {
    size_ = 0;
    root_ = 0;
    cursor_ = 0;
    std::memset(openElements_, 0, sizeof openElements_);
    std::memset(namespaceRecords_, 0, sizeof namespaceRecords_);
    // Both initial records scope nothing of their own; their scope end is their own end.
    const uint32_t none = AppendNamespace({}, {});
    const uint32_t xml = AppendNamespace("xml", kXmlNamespaceURI);
    if (xml != 0) {
        Put(none + kScopeEndAt, xml);
        Put(xml + kScopeEndAt, size_);
    }
}

bool RecordTree::Grow(uint64_t more) {
    const uint64_t need = size_ + more;
    if (need > kMaxSize) return false;
    uint64_t capacity = capacity_ == 0 ? kInitialCapacity : capacity_;
    while (capacity < need) capacity *= 2;
    if (capacity > kMaxSize) capacity = kMaxSize;
    return MoveTo(capacity);
}

void RecordTree::ExpectDocument(uint64_t documentBytes) {
    // Feeds make about as many bytes of records as they have bytes of markup and text: a
    // quarter more covers the shapes seen, without holding much that is never used.
    const uint64_t want = std::min(kMaxSize, documentBytes + documentBytes / 4 + 4096);
    if (want > capacity_) MoveTo(want);
}

bool RecordTree::MoveTo(uint64_t capacity) {
    const size_t bytes = static_cast<size_t>(capacity);
    void* grown = nullptr;
    if (platform::kLargePages && bytes >= platform::kLargePageBlock) {
        // Not realloc, which would move the block's mapping to where its large pages may no
        // longer line up: a fresh block, advised before the records are copied in, keeps them.
        grown = std::malloc(bytes);
        if (grown == nullptr) return false;
        platform::PreferLargePages(grown, bytes);
        if (size_ != 0) std::memcpy(grown, data_, size_);
        std::free(data_);
    } else {
        grown = std::realloc(data_, bytes);
        if (grown == nullptr) return false;
    }
    data_ = static_cast<uint8_t*>(grown);
    capacity_ = capacity;
    return true;
}

void RecordTree::ReleaseSpare() {
    if (!platform::kLargePages || capacity_ < platform::kLargePageBlock) return;
    platform::ReleaseUnusedPages(data_ + size_, static_cast<size_t>(capacity_ - size_));
}

uint32_t RecordTree::AppendNamespace(std::string_view prefix, std::string_view uri) {
    const uint64_t length = uint64_t{kNamespaceStringsAt} + prefix.size() + uri.size() + 2;
    if (!Reserve(length)) return 0;
    const uint32_t at = size_;
    uint8_t* const r = Begin(kNamespaceKind, static_cast<uint32_t>(length));
    PutAt(r + kScopeEndAt, 0);
    PutStringAt(PutStringAt(r + kNamespaceStringsAt, prefix), uri);
    return at;
}

uint32_t RecordTree::Attribute(uint32_t element, uint32_t index) const {
    if (index < 1) return 0;
    uint32_t at = element + Length(element);
    for (uint32_t i = 1; i < index && IsKindAt(at, kAttributeKind); ++i) at += Length(at);
    return IsKindAt(at, kAttributeKind) ? at : 0;
}

}  // namespace engine
