// The parsed document as variable-length records in one growable byte buffer.
//
// Every record starts with its kind letter and its total length (32-bit, header included);
// offsets are byte positions in the buffer and 0 in a link field means none:
//   'P' namespace declaration: scope end; prefix\0 URI\0
//   'E' element: subtree end, or once it has ended with text its text record (the last of its
//       subtree); child count with flags (ended with text, namespace record follows,
//       empty-element tag); namespace record, only when flagged; local name\0
//   'A' attribute: namespace record; local name\0 value\0
//   'T' text: the element's text\0
// A start tag writes the 'P' records of its declarations, its 'E' record and one 'A' record
// per attribute; its children follow; its 'T' record (if it has text) comes when it ends.
// An element's attributes are the run of 'A' records right after it, and its parent is the
// nearest element before it whose subtree has not ended there: neither is stored, since a
// feed has so many small elements that every byte of their header counts.
// Integers are stored in host byte order.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/xml/ShortCopy.h"

namespace engine {

class RecordTree {
  public:
    static constexpr uint8_t kNamespaceKind = 'P';
    static constexpr uint8_t kElementKind = 'E';
    static constexpr uint8_t kAttributeKind = 'A';
    static constexpr uint8_t kTextKind = 'T';

    // Field positions within a record.
    static constexpr uint32_t kLengthAt = 1;
    static constexpr uint32_t kHeaderSize = 5;
    static constexpr uint32_t kScopeEndAt = 5;
    static constexpr uint32_t kNamespaceStringsAt = 9;
    // Read through SubtreeEnd: it holds the text record of an element that ended with text.
    static constexpr uint32_t kSubtreeEndAt = 5;
    static constexpr uint32_t kChildCountAt = 9;
    static constexpr uint32_t kElementNamespaceAt = 13;
    // Without a namespace record; four bytes later with one.
    static constexpr uint32_t kElementNameAt = 13;
    static constexpr uint32_t kEndedWithText = 0x80000000u;
    static constexpr uint32_t kHasNamespace = 0x40000000u;
    static constexpr uint32_t kEmptyElementTag = 0x20000000u;
    static constexpr uint32_t kChildCountMask = 0x1FFFFFFFu;
    static constexpr uint32_t kAttributeNamespaceAt = 5;
    static constexpr uint32_t kAttributeNameAt = 9;
    static constexpr uint32_t kTextAt = 5;

    // Every parse starts with the empty declaration at offset 0, and the fixed binding of the
    // "xml" prefix right after it, which attributes such as xml:lang point at.
    static constexpr uint32_t kXmlNamespaceRecord = 11;
    static constexpr std::string_view kXmlNamespaceURI = "http://www.w3.org/XML/1998/namespace";

    static constexpr int kMaxDepth = 128;
    static constexpr int kMaxNamespaces = 128;

    RecordTree();
    ~RecordTree();
    RecordTree(const RecordTree&) = delete;
    RecordTree& operator=(const RecordTree&) = delete;

    // Back to the two initial records, side tables and cursor cleared.
    void Reset();
    // Gives the buffer, with every string in it, to the caller, who frees it with std::free;
    // the tree starts again empty, as after Reset, in a buffer of its own.
    uint8_t* ReleaseBuffer();

    const uint8_t* Data() const { return data_; }
    uint32_t Size() const { return size_; }

    // Side tables.
    uint32_t Root() const { return root_; }
    uint32_t OpenElement(int depth) const { return openElements_[depth]; }
    uint32_t NamespaceRecord(int index) const { return namespaceRecords_[index]; }
    void SetNamespaceRecord(int index, uint32_t offset) { namespaceRecords_[index] = offset; }
    uint32_t Cursor() const { return cursor_; }
    void SetCursor(uint32_t offset) { cursor_ = offset; }

    // Makes room, if it can, for the records of a document of that many bytes, so that the
    // buffer does not grow (and move) step by step during the parse. Only a hint: the buffer
    // still grows as it must.
    void ExpectDocument(uint64_t documentBytes);
    // For when the document is complete: gives back what a large-page buffer holds past the
    // last record (up to a large page's worth).
    void ReleaseSpare();

    // Writers; 0 / false when the buffer cannot grow.
    uint32_t AppendNamespace(std::string_view prefix, std::string_view uri);
    // `depth` counts from 0 for the root.
    // Its attributes follow at once (AppendAttribute).
    uint32_t AppendElement(std::string_view localName, int depth, uint32_t namespaceRecord,
                           bool emptyElement);
    bool AppendAttribute(std::string_view localName, std::string_view value,
                         uint32_t namespaceRecord);
    // Ends the open element at `depth`: its text record, subtree end, parent's child count.
    bool EndElement(int depth, std::string_view text);
    void EndScope(uint32_t namespaceRecord) { Put(namespaceRecord + kScopeEndAt, size_); }

    // Readers. Offsets must be those of records of the named kind.
    uint8_t Kind(uint32_t offset) const { return data_[offset]; }
    uint32_t Length(uint32_t offset) const { return Get(offset + kLengthAt); }
    uint32_t Get(uint32_t at) const {
        uint32_t v;
        std::memcpy(&v, data_ + at, 4);
        return v;
    }
    int32_t ChildCount(uint32_t element) const {
        const uint32_t word = Get(element + kChildCountAt);
        return word & kEmptyElementTag ? -1 : static_cast<int32_t>(word & kChildCountMask);
    }
    // The offset after the element's last record; 0 while it has not ended.
    uint32_t SubtreeEnd(uint32_t element) const {
        const uint32_t end = Get(element + kSubtreeEndAt);
        return Get(element + kChildCountAt) & kEndedWithText ? end + Length(end) : end;
    }
    // The element's 'T' record, or 0.
    uint32_t TextRecord(uint32_t element) const {
        return Get(element + kChildCountAt) & kEndedWithText ? Get(element + kSubtreeEndAt) : 0;
    }
    uint32_t AttributeCount(uint32_t element) const;
    std::string_view ElementLocalName(uint32_t element) const;
    std::string_view ElementText(uint32_t element) const;
    uint32_t ElementNamespace(uint32_t element) const {
        return Get(element + kChildCountAt) & kHasNamespace ? Get(element + kElementNamespaceAt)
                                                            : 0;
    }
    std::string_view NamespacePrefix(uint32_t record) const;
    std::string_view NamespaceURI(uint32_t record) const;
    std::string_view AttributeLocalName(uint32_t attribute) const;
    std::string_view AttributeValue(uint32_t attribute) const;
    // The local name and the value of the attribute record at `record`, for a reader that
    // holds the record's bytes but not the tree.
    static void AttributeTexts(const char* record, std::string_view& name, std::string_view& value);
    uint32_t AttributeNamespace(uint32_t attribute) const {
        return Get(attribute + kAttributeNamespaceAt);
    }

    // Navigation; 0 when there is none.
    uint32_t FirstChild(uint32_t element) const;
    uint32_t NextSibling(uint32_t element) const;
    // Attribute record by index from 1.
    uint32_t Attribute(uint32_t element, uint32_t index) const;

  private:
    static constexpr uint64_t kMaxSize = 0xFFFFFFFFu;  // offsets are 32-bit
    // Records are appended for nearly every byte range of a document: the check that there
    // is room is inlined, the growth is not.
    bool Reserve(uint64_t more) { return size_ + more <= capacity_ || Grow(more); }
    bool Grow(uint64_t more);
    // The buffer at that capacity, records kept; false (and the buffer as it was) when it
    // cannot be had.
    bool MoveTo(uint64_t capacity);
    void Put(uint32_t at, uint32_t v) { std::memcpy(data_ + at, &v, 4); }
    static void PutAt(uint8_t* to, uint32_t v) { std::memcpy(to, &v, 4); }
    static uint32_t GetAt(const uint8_t* from) {
        uint32_t v;
        std::memcpy(&v, from, 4);
        return v;
    }
    // A record of `kind` and `length` bytes begun at the end, the size already past it: the
    // writers settle the tree's own fields first and then write the bytes through the pointer
    // this returns, since a store of bytes could otherwise be any field and have them all read
    // again after it.
    uint8_t* Begin(uint8_t kind, uint32_t length) {
        uint8_t* const r = data_ + size_;
        size_ += length;
        r[0] = kind;
        PutAt(r + kLengthAt, length);
        return r;
    }
    static uint8_t* PutStringAt(uint8_t* to, std::string_view s) {
        CopyShort(to, s.data(), s.size());
        to[s.size()] = 0;
        return to + s.size() + 1;
    }
    std::string_view StringAt(uint32_t at, uint32_t end) const;
    // The string after the one at record + firstAt, which ends where the record does.
    std::string_view SecondString(uint32_t record, uint32_t firstAt) const;
    uint32_t ElementNameOffset(uint32_t element) const {
        return element + kElementNameAt + (Get(element + kChildCountAt) & kHasNamespace ? 4 : 0);
    }
    uint32_t SkipNamespaces(uint32_t offset) const;
    // The first record after an element's attributes.
    uint32_t SkipAttributes(uint32_t element) const;
    bool IsKindAt(uint32_t offset, uint8_t kind) const {
        return offset + kHeaderSize <= size_ && data_[offset] == kind;
    }

    uint8_t* data_ = nullptr;
    uint32_t size_ = 0;
    uint64_t capacity_ = 0;
    uint32_t root_ = 0;
    uint32_t cursor_ = 0;
    uint32_t openElements_[kMaxDepth] = {};
    uint32_t namespaceRecords_[kMaxNamespaces] = {};
};

inline uint32_t RecordTree::AppendElement(std::string_view localName, int depth,
                                          uint32_t namespaceRecord, bool emptyElement) {
    // Most elements of a feed have no namespace: they go without the field.
    const uint32_t nsBytes = namespaceRecord != 0 ? 4 : 0;
    const uint64_t length = uint64_t{kElementNameAt} + nsBytes + localName.size() + 1;
    if (!Reserve(length)) return 0;
    const uint32_t at = size_;
    openElements_[depth] = at;
    if (root_ == 0) root_ = at;
    uint8_t* const r = Begin(kElementKind, static_cast<uint32_t>(length));
    PutAt(r + kSubtreeEndAt, 0);
    PutAt(r + kChildCountAt,
          (emptyElement ? kEmptyElementTag : 0u) | (nsBytes != 0 ? kHasNamespace : 0u));
    if (nsBytes != 0) PutAt(r + kElementNamespaceAt, namespaceRecord);
    PutStringAt(r + kElementNameAt + nsBytes, localName);
    return at;
}

inline bool RecordTree::AppendAttribute(std::string_view localName, std::string_view value,
                                        uint32_t namespaceRecord) {
    const uint64_t length = uint64_t{kAttributeNameAt} + localName.size() + value.size() + 2;
    if (!Reserve(length)) return false;
    uint8_t* const r = Begin(kAttributeKind, static_cast<uint32_t>(length));
    PutAt(r + kAttributeNamespaceAt, namespaceRecord);
    PutStringAt(PutStringAt(r + kAttributeNameAt, localName), value);
    return true;
}

inline bool RecordTree::EndElement(int depth, std::string_view text) {
    const uint32_t element = openElements_[depth];
    if (element == 0) return true;
    const uint32_t parent = depth > 0 ? openElements_[depth - 1] : 0;
    if (!text.empty()) {
        const uint64_t length = uint64_t{kTextAt} + text.size() + 1;
        if (!Reserve(length)) return false;
        const uint32_t at = size_;
        uint8_t* const r = Begin(kTextKind, static_cast<uint32_t>(length));
        uint8_t* const e = data_ + element;
        PutStringAt(r + kTextAt, text);
        PutAt(e + kChildCountAt, GetAt(e + kChildCountAt) | kEndedWithText);
        PutAt(e + kSubtreeEndAt, at);
    } else {
        PutAt(data_ + element + kSubtreeEndAt, size_);
    }
    if (parent != 0) {
        uint8_t* const count = data_ + parent + kChildCountAt;
        PutAt(count, GetAt(count) + 1);
    }
    openElements_[depth] = 0;
    return true;
}

// The readers run once or more per element of every document walked: inline.
inline std::string_view RecordTree::StringAt(uint32_t at, uint32_t end) const {
    // Strings are bounded by their record, so a stray zero byte cannot run past it.
    const char* s = reinterpret_cast<const char*>(data_ + at);
    const void* zero = std::memchr(s, 0, end - at);
    return {s, zero ? static_cast<size_t>(static_cast<const char*>(zero) - s) : end - at};
}

inline std::string_view RecordTree::ElementLocalName(uint32_t element) const {
    const uint32_t at = ElementNameOffset(element);
    return {reinterpret_cast<const char*>(data_ + at), element + Length(element) - at - 1};
}

inline std::string_view RecordTree::ElementText(uint32_t element) const {
    const uint32_t text = TextRecord(element);
    if (text == 0) return "";
    return {reinterpret_cast<const char*>(data_ + text + kTextAt), Length(text) - kTextAt - 1};
}

inline std::string_view RecordTree::NamespacePrefix(uint32_t record) const {
    return StringAt(record + kNamespaceStringsAt, record + Length(record));
}

inline std::string_view RecordTree::NamespaceURI(uint32_t record) const {
    return SecondString(record, kNamespaceStringsAt);
}

inline std::string_view RecordTree::AttributeLocalName(uint32_t attribute) const {
    return StringAt(attribute + kAttributeNameAt, attribute + Length(attribute));
}

inline std::string_view RecordTree::AttributeValue(uint32_t attribute) const {
    return SecondString(attribute, kAttributeNameAt);
}

inline void RecordTree::AttributeTexts(const char* record, std::string_view& name,
                                       std::string_view& value) {
    uint32_t length;
    std::memcpy(&length, record + kLengthAt, 4);
    const char* first = record + kAttributeNameAt;
    const char* end = record + length - 1;  // the value's terminator
    // Bounded by the record, so a stray zero byte cannot run past it.
    const void* zero = std::memchr(first, 0, static_cast<size_t>(end - first));
    const size_t nameSize = zero ? static_cast<size_t>(static_cast<const char*>(zero) - first)
                                 : static_cast<size_t>(end - first);
    name = {first, nameSize};
    const char* at = zero ? first + nameSize + 1 : end;
    value = {at, static_cast<size_t>(end - at)};
}

inline std::string_view RecordTree::SecondString(uint32_t record, uint32_t firstAt) const {
    const uint32_t end = record + Length(record);
    const std::string_view first = StringAt(record + firstAt, end);
    const uint32_t at = record + firstAt + static_cast<uint32_t>(first.size()) + 1;
    return {reinterpret_cast<const char*>(data_ + at), end - at - 1};
}

inline uint32_t RecordTree::SkipNamespaces(uint32_t offset) const {
    while (offset + kHeaderSize <= size_ && data_[offset] == kNamespaceKind) {
        offset += Length(offset);
    }
    return offset;
}

inline uint32_t RecordTree::SkipAttributes(uint32_t element) const {
    uint32_t at = element + Length(element);
    while (IsKindAt(at, kAttributeKind)) at += Length(at);
    return at;
}

inline uint32_t RecordTree::AttributeCount(uint32_t element) const {
    uint32_t count = 0;
    for (uint32_t at = element + Length(element); IsKindAt(at, kAttributeKind); at += Length(at))
        ++count;
    return count;
}

inline uint32_t RecordTree::FirstChild(uint32_t element) const {
    if (ChildCount(element) <= 0) return 0;
    const uint32_t at = SkipNamespaces(SkipAttributes(element));
    return IsKindAt(at, kElementKind) ? at : 0;
}

inline uint32_t RecordTree::NextSibling(uint32_t element) const {
    uint32_t at = SubtreeEnd(element);
    if (at <= element) return 0;  // not ended: nothing after it belongs to its parent
    at = SkipNamespaces(at);
    return at + kHeaderSize <= size_ && data_[at] == kElementKind ? at : 0;
}

}  // namespace engine
