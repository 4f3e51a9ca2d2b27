// One named record of the feed model: a value and a list of attributes. The four kinds of block
// (channel, image, text input, item) are built from these, predefined or extra.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

#include "engine/feed/packed_string_list.h"
#include "engine/xml/ShortCopy.h"

namespace engine {

class FeedElement;

// Version bits of the document layouts an element is written in.
constexpr uint32_t kVersionBit091 = 1;
constexpr uint32_t kVersionBit092 = 2;
constexpr uint32_t kVersionBit200 = 4;
constexpr uint32_t kVersionAll = 7;

enum class SectionKind : uint8_t { Channel, Image, TextInput, Item };

// What the model's blocks share: name matching, which a block never answers to.
class FeedNode {
  public:
    virtual ~FeedNode() = default;
    virtual bool MatchesName(std::string_view name) const;
    virtual bool MatchesElement(const FeedElement& other) const;
};

// An element lives in memory its section hands out (FeedSection's arena): the object, then
// room for a short value, then, for an extra element, its name (its length first). Only the section
// creates and destroys elements. A feed holds hundreds of thousands of them, so an element carries
// no virtual table and no copy of a predefined name: its kind and position name it.
class FeedElement final {
  public:
    // Texts up to this length live inside the element itself; longer ones get an allocation of
    // their own with room for half as much again.
    static constexpr size_t kInlineLimit = 99;

    static constexpr uint8_t kExtra = 0xFF;

    // Bytes an element needs. `valueHint` is the length of the value about to be stored, so
    // that a short one fits in the element; `nameSize` counts only for an extra element.
    static size_t SizeFor(size_t nameSize, size_t valueHint, bool predefined) {
        return sizeof(FeedElement) + InlineRoomFor(valueHint) +
               (predefined ? 0 : RoundUp8(sizeof(uint32_t) + nameSize + 1));
    }
    // Room for a value of this length and its terminator, or for the address of its
    // allocation.
    static constexpr size_t InlineRoomFor(size_t valueHint) {
        const size_t inlineNeed = valueHint <= kInlineLimit ? valueHint + 1 : 0;
        return RoundUp8(inlineNeed > sizeof(char*) ? inlineNeed : sizeof(char*));
    }
    static constexpr size_t RoundUp8(size_t n) { return (n + 7) & ~size_t{7}; }
    // Builds predefined element `slot` of a kind in `memory` of SizeFor(0, valueHint, true)
    // bytes (8-byte aligned).
    static FeedElement* ConstructPredefined(void* memory, SectionKind kind, size_t slot,
                                            size_t valueHint);
    // Builds an extra element (versions 0, required 0) that keeps its own copy of the name.
    static FeedElement* ConstructExtra(void* memory, std::string_view name, size_t valueHint) {
        return ConstructExtra(memory, {}, name, valueHint);
    }
    // The same for the name `prefix` ":" `local` (or `local` alone when the prefix is empty),
    // given in two pieces.
    static FeedElement* ConstructExtra(void* memory, std::string_view prefix,
                                       std::string_view local, size_t valueHint);
    ~FeedElement();

    FeedElement(const FeedElement&) = delete;
    FeedElement& operator=(const FeedElement&) = delete;

    std::string_view Name() const;
    // Name() of an extra element, without the look at its kind.
    std::string_view ExtraName() const {
        uint32_t size;
        std::memcpy(&size, Room() + inlineRoom_, sizeof size);
        return {Room() + inlineRoom_ + sizeof size, size};
    }
    uint32_t Versions() const;
    uint32_t Required() const;
    bool IsExtra() const { return slot_ == kExtra; }

    // Zero-terminated; stays valid until this element's value changes.
    std::string_view Value() const { return {ValueData(), size_}; }
    // Asks for the value's first bytes to be brought into the cache ahead of a read.
    void PrefetchValue() const { __builtin_prefetch(ValueData()); }
    int32_t SetValue(std::string_view text);

    const PackedStringList& AttributeNames() const { return attrNames_; }
    const PackedStringList& AttributeValues() const { return attrValues_; }
    uint32_t AttributeCount() const { return attrNames_.Count(); }
    // The value of the first attribute of that exact name, or the empty text.
    std::string_view Attribute(std::string_view name) const;
    // Replaces the value of the first attribute of that name, or appends the pair.
    int32_t SetAttribute(std::string_view name, std::string_view value);
    // Appends the attribute `prefix` ":" `local` (or `local` alone) without looking for one of
    // that name: for a caller that knows the element has none yet. The texts lie outside the
    // element.
    int32_t AppendNewAttribute(std::string_view prefix, std::string_view local,
                               std::string_view value);
    // First buffers for the attribute lists, from the section's arena (see
    // PackedStringList::UseStorage).
    void UseAttributeStorage(void* names, size_t namesBytes, void* values, size_t valuesBytes) {
        attrNames_.UseStorage(names, namesBytes);
        attrValues_.UseStorage(values, valuesBytes);
    }

    // Makes the attributes those of `count` consecutive attribute records of the parser's
    // record tree, read where they lie (see PackedStringList::ViewRecords), for an element
    // whose lists hold no buffer yet; `storage` is kAttributeViewBytes of the section's
    // storage. False, with nothing changed, when the lists have buffers.
    static constexpr size_t kAttributeViewBytes = PackedStringList::kViewBytes;
    bool ViewAttributeRecords(void* storage, const void* first, uint32_t count) {
        if (!attrNames_.Bufferless() || !attrValues_.Bufferless()) return false;
        attrNames_.ViewRecords(storage, first, count, PackedStringList::RecordPart::Names);
        attrValues_.ViewRecords(storage, first, count, PackedStringList::RecordPart::Values);
        return true;
    }

    // Makes `text` the value where it lies, without a copy: a zero-terminated text in memory
    // that outlives the element and that the element may overwrite (the texts of the document
    // read, which the model keeps). A later value that does not fit there moves to the heap.
    int32_t BorrowValue(std::string_view text);

    // Whether the element holds memory beyond its section's storage (a long value, grown
    // attribute lists), which ending it must give back.
    bool OwnsHeap() const {
        return OwnsValue() || attrNames_.OwnsBuffer() || attrValues_.OwnsBuffer();
    }

    // A value or at least one attribute.
    bool HasContent() const { return size_ != 0 || attrNames_.Count() != 0; }

    // Byte for byte, case matters.
    bool MatchesName(std::string_view name) const { return Name() == name; }
    bool MatchesElement(const FeedElement& other) const { return MatchesName(other.Name()); }

  private:
    FeedElement(SectionKind kind, uint8_t slot, uint32_t inlineRoom);
    // The room after the object: the value when it fits, else the address of its allocation.
    char* Room() { return reinterpret_cast<char*>(this + 1); }
    const char* Room() const { return reinterpret_cast<const char*>(this + 1); }
    // Where the value lies.
    enum : uint8_t {
        kInline,
        kOwnHeap,   // an allocation of this element's, its size in the word before the value
        kBorrowed,  // the model's memory, not this element's to free
    };
    bool OwnsValue() const { return valueAt_ == kOwnHeap; }
    char* HeapValue() const;
    void SetHeapValue(char* p);
    const char* ValueData() const { return valueAt_ != kInline ? HeapValue() : Room(); }
    // Bytes the value may take where it lies, its terminator included.
    size_t ValueRoom() const;
    void FreeHeapValue();

    // A feed holds hundreds of thousands of elements: the fields are packed.
    PackedStringList attrNames_;
    PackedStringList attrValues_;
    uint32_t size_ = 0;
    uint8_t inlineRoom_;
    SectionKind kind_;
    uint8_t slot_;  // position in the kind's table, or kExtra
    uint8_t valueAt_ = kInline;
};

// Every element read is built and given its value: inline.
inline FeedElement::FeedElement(SectionKind kind, uint8_t slot, uint32_t inlineRoom)
    : inlineRoom_(static_cast<uint8_t>(inlineRoom)), kind_(kind), slot_(slot) {
    Room()[0] = '\0';
}

inline FeedElement* FeedElement::ConstructPredefined(void* memory, SectionKind kind, size_t slot,
                                                     size_t valueHint) {
    return new (memory) FeedElement(kind, static_cast<uint8_t>(slot),
                                    static_cast<uint32_t>(InlineRoomFor(valueHint)));
}

// Every extra element read is built here: inline.
inline FeedElement* FeedElement::ConstructExtra(void* memory, std::string_view prefix,
                                                std::string_view local, size_t valueHint) {
    const size_t room = InlineRoomFor(valueHint);
    char* sizeAt = static_cast<char*>(memory) + sizeof(FeedElement) + room;
    char* copy = sizeAt + sizeof(uint32_t);
    char* at = copy;
    // Names are short: copied in line rather than through the C library.
    if (!prefix.empty()) {
        CopyShort(at, prefix.data(), prefix.size());
        at += prefix.size();
        *at++ = ':';
    }
    CopyShort(at, local.data(), local.size());
    at += local.size();
    *at = '\0';
    const auto size = static_cast<uint32_t>(at - copy);
    std::memcpy(sizeAt, &size, sizeof size);
    return new (memory) FeedElement(SectionKind::Channel, kExtra, static_cast<uint32_t>(room));
}

inline int32_t FeedElement::BorrowValue(std::string_view text) {
    if (text.size() >= UINT32_MAX / 2) return kOutOfMemory;
    if (valueAt_ != kInline) FreeHeapValue();
    SetHeapValue(const_cast<char*>(text.data()));
    valueAt_ = kBorrowed;
    size_ = static_cast<uint32_t>(text.size());
    return 0;
}

inline char* FeedElement::HeapValue() const {
    char* p;
    std::memcpy(&p, Room(), sizeof p);
    return p;
}

inline void FeedElement::SetHeapValue(char* p) {
    std::memcpy(Room(), &p, sizeof p);
}

static_assert(sizeof(FeedElement) % 8 == 0, "the room after an element stays aligned");

}  // namespace engine
