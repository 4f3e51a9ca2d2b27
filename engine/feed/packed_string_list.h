// A list of texts kept back to back in one growable buffer: each entry is a 3-byte big-endian
// length, the bytes and a zero byte. An empty list owns no buffer at all, which is what keeps an
// element without attributes free of allocations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/base/ResultCodes.h"

namespace engine {

class PackedStringList {
  public:
    // The 3-byte length field bounds every entry.
    static constexpr size_t kMaxEntry = 0xFFFFFF;

    PackedStringList() = default;
    ~PackedStringList();
    PackedStringList(const PackedStringList&) = delete;
    PackedStringList& operator=(const PackedStringList&) = delete;
    PackedStringList(PackedStringList&& other) noexcept : buf_(other.buf_) { other.buf_ = nullptr; }
    PackedStringList& operator=(PackedStringList&& other) noexcept;

    uint32_t Count() const;

    // Entry i (0-based), zero-terminated; the empty text when i >= Count().
    std::string_view Get(uint32_t i) const;

    // Position of the first entry equal to `text` (byte for byte), or -1.
    int64_t Find(std::string_view text) const;

    // Replaces entry i in place; 432 when i >= Count(), 200 when the entry cannot be stored.
    int32_t Set(uint32_t i, std::string_view text);

    // 200 when the entry is longer than kMaxEntry or memory runs out.
    int32_t Append(std::string_view text);
    // Appends the entry `prefix` ":" `local`, or `local` alone when the prefix is empty, for a
    // name held in two pieces. Neither piece may lie in this list's own buffer.
    int32_t AppendJoined(std::string_view prefix, std::string_view local);

    // Cuts the list after n entries, or appends empty ones until there are n.
    int32_t SetCount(uint32_t n);

    void Clear();

    // Hands the list a first buffer of `bytes` bytes that it does not own (its owner's arena),
    // sized for the entries about to be appended; growing past it moves the entries to a buffer
    // of the list's own. Only for an empty list without a buffer; false otherwise or when the
    // room is too small to be useful.
    bool UseStorage(void* memory, size_t bytes);
    // Bytes a buffer for entries of these total text lengths takes, for UseStorage.
    static size_t StorageFor(size_t entries, size_t textBytes) {
        return sizeof(Header) + textBytes + entries * 4;
    }

    // Which text of each attribute record a view reads.
    enum class RecordPart : uint32_t { Names = 0x40000000u, Values = 0x20000000u };
    // Bytes of storage a view takes (its owner's, as for UseStorage).
    static constexpr size_t kViewBytes = 8 + sizeof(const char*);
    // Makes an empty list without a buffer read its entries from `count` consecutive attribute
    // records of the parser's record tree, starting at `first`: their local names or their
    // values, where they lie, in memory that outlives the list. `storage` (kViewBytes, 8-byte
    // aligned) holds the view; the names' and the values' view of the same records may share
    // it. The first change copies the entries into a buffer of the list's own. False when the
    // list is not empty and bufferless.
    bool ViewRecords(void* storage, const void* first, uint32_t count, RecordPart part);

    bool Bufferless() const { return buf_ == nullptr; }

    // Whether the list has a buffer of its own to free.
    bool OwnsBuffer() const { return buf_ && !Borrowed(header()); }

    // Bytes the entries take in the buffer (lengths, texts and terminators).
    size_t ByteSize() const;

  private:
    // A view of records shares the first two fields: where `size` would be it holds the
    // address of the first record.
    struct Header {
        uint32_t count;
        uint32_t room;  // bytes available for entries; the flags below besides
        uint32_t size;  // bytes of entries in use
    };
    static constexpr uint32_t kBorrowed = 0x80000000u;  // not ours to free
    static constexpr uint32_t kViewFlags =
        static_cast<uint32_t>(RecordPart::Names) | static_cast<uint32_t>(RecordPart::Values);
    static uint32_t Capacity(const Header* h) { return h->room & ~(kBorrowed | kViewFlags); }
    // Room stays below the flags.
    static constexpr uint32_t kRoomLimit = 0x1FFFFFFFu;
    static bool Borrowed(const Header* h) { return (h->room & kBorrowed) != 0; }
    bool IsView() const { return buf_ && (header()->room & kViewFlags) != 0; }
    const char* FirstRecord() const;
    // Entry i of a view.
    std::string_view RecordText(uint32_t i) const;
    // Replaces a view with a buffer of the list's own holding the same entries.
    bool OwnEntries();

    // A view of values is marked in the low bit of its (8-byte aligned) storage's address.
    static constexpr uintptr_t kValuesTag = 1;
    bool ViewsValues() const { return (reinterpret_cast<uintptr_t>(buf_) & kValuesTag) != 0; }
    Header* header() const {
        return reinterpret_cast<Header*>(reinterpret_cast<uintptr_t>(buf_) & ~kValuesTag);
    }
    char* entries() const { return reinterpret_cast<char*>(header()) + sizeof(Header); }
    // Offset of entry i; i may equal the count (the end).
    size_t OffsetOf(uint32_t i) const;
    bool Reserve(size_t entryBytes);

    char* buf_ = nullptr;
};

}  // namespace engine
