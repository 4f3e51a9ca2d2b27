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

    // Whether the list has a buffer of its own to free.
    bool OwnsBuffer() const { return buf_ && !Borrowed(header()); }

    // Bytes the entries take in the buffer (lengths, texts and terminators).
    size_t ByteSize() const;

  private:
    struct Header {
        uint32_t count;
        uint32_t size;  // bytes of entries in use
        uint32_t room;  // bytes available for entries; kBorrowed set when not ours to free
    };
    static constexpr uint32_t kBorrowed = 0x80000000u;
    static uint32_t Capacity(const Header* h) { return h->room & ~kBorrowed; }
    static bool Borrowed(const Header* h) { return (h->room & kBorrowed) != 0; }

    Header* header() const { return reinterpret_cast<Header*>(buf_); }
    char* entries() const { return buf_ + sizeof(Header); }
    // Offset of entry i; i may equal the count (the end).
    size_t OffsetOf(uint32_t i) const;
    bool Reserve(size_t entryBytes);

    char* buf_ = nullptr;
};

}  // namespace engine
