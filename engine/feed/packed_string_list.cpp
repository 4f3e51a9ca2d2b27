/*
 * Keeps a list of byte strings behind one pointer, buf_, which is null, a malloc'd block, a block
 * lent by the caller, or a view that reads attribute records where they lie. Flags in the header's
 * room field tell the last three apart, and a view's low pointer bit picks names or values, so the
 * header is reached through header() and not through buf_. Operations that write entries first
 * turn a view into packed entries with OwnEntries, then make room with Reserve, then write. Both
 * steps can replace the buffer, so a pointer from entries() must be fetched again after them.
 */
#include "engine/feed/packed_string_list.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/xml/RecordTree.h"

namespace engine {
namespace {

size_t EntryLength(const char* p) {
    // Plain char may be signed, and a byte of 0x80 or more would then widen to a huge value. Bytes
    // 00 01 2C read as 300.
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return (size_t{b[0]} << 16) | (size_t{b[1]} << 8) | size_t{b[2]};
}

void PutLength(char* p, size_t n) {
    p[0] = static_cast<char>((n >> 16) & 0xFF);
    p[1] = static_cast<char>((n >> 8) & 0xFF);
    p[2] = static_cast<char>(n & 0xFF);
}

// Writes text.size() + 4 bytes, so the caller must have that room and a length that fits in 24
// bits.
void PutEntry(char* p, std::string_view text) {
    const size_t n = text.size();
    PutLength(p, n);
    if (n) std::memcpy(p + 3, text.data(), n);
    p[3 + n] = '\0';
}

constexpr size_t kEntryOverhead = 4;  // length field and terminator

}  // namespace

PackedStringList::~PackedStringList() {
    Clear();
}

PackedStringList& PackedStringList::operator=(PackedStringList&& other) noexcept {
    if (this != &other) {
        // Frees this list's own block before taking the other pointer. Borrowed storage and views
        // move as they are, so that memory must outlive the new holder too.
        Clear();
        buf_ = other.buf_;
        other.buf_ = nullptr;
    }
    return *this;
}

uint32_t PackedStringList::Count() const {
    return buf_ ? header()->count : 0;
}

size_t PackedStringList::ByteSize() const {
    // A view has no size field, as the record address lies there, so its total is added up: texts
    // "id" and "href" give 6 + 8 = 14.
    if (!IsView()) return buf_ ? header()->size : 0;
    size_t total = 0;
    for (uint32_t k = 0; k < Count(); ++k) total += RecordText(k).size() + kEntryOverhead;
    return total;
}

bool PackedStringList::ViewRecords(void* storage, const void* first, uint32_t count,
                                   RecordPart part) {
    if (buf_ || count == 0) return false;
    // Both parts write the same bytes, so the names' and the values' view of one element
    // can share one storage; the part read is told by the address itself.
    char* at = static_cast<char*>(storage);
    auto* h = reinterpret_cast<Header*>(at);
    h->count = count;
    // Both view bits are set whichever part is asked for, since they only say that this is a view.
    h->room = kBorrowed | kViewFlags;
    // With 8-byte pointers the address fills bytes 8 to 15, past the end of the 12-byte Header,
    // hence the separate kViewBytes.
    std::memcpy(at + 8, &first, sizeof first);
    buf_ = part == RecordPart::Values ? at + kValuesTag : at;
    return true;
}

const char* PackedStringList::FirstRecord() const {
    const char* first;
    std::memcpy(&first, reinterpret_cast<const char*>(header()) + 8, sizeof first);
    return first;
}

// The attribute records follow one another, each as long as its header says (RecordTree).
std::string_view PackedStringList::RecordText(uint32_t i) const {
    const char* record = FirstRecord();
    // Record lengths vary, so entry i is reached by stepping over the i records before it. Nothing
    // checks i here; callers keep it below Count().
    for (uint32_t k = 0; k < i; ++k) {
        uint32_t length;
        std::memcpy(&length, record + RecordTree::kLengthAt, 4);
        record += length;
    }
    std::string_view name, value;
    RecordTree::AttributeTexts(record, name, value);
    return ViewsValues() ? value : name;
}

bool PackedStringList::OwnEntries() {
    const uint32_t n = Count();
    size_t used = 0;
    for (uint32_t k = 0; k < n; ++k) used += RecordText(k).size() + kEntryOverhead;
    // The limit leaves space for the extra half: 357913940 bytes grow to 536870910, still below
    // the flag bits.
    if (used > kRoomLimit / 3 * 2) return false;
    const size_t room = used + used / 2 < 24 ? 24 : used + used / 2;
    char* own = static_cast<char*>(std::malloc(sizeof(Header) + room));
    if (!own) return false;
    char* at = own + sizeof(Header);
    for (uint32_t k = 0; k < n; ++k) {
        const std::string_view text = RecordText(k);
        PutEntry(at, text);
        at += text.size() + kEntryOverhead;
    }
    // Switched only now because RecordText reads through buf_. A failure above therefore leaves
    // the view intact.
    buf_ = own;
    Header* h = header();
    h->count = n;
    h->room = static_cast<uint32_t>(room);
    h->size = static_cast<uint32_t>(used);
    return true;
}

// Needs packed entries, not a view. With "id" and "href", entry 1 starts at 6 and the end is 14.
size_t PackedStringList::OffsetOf(uint32_t i) const {
    size_t off = 0;
    const char* p = entries();
    for (uint32_t k = 0; k < i; ++k) off += EntryLength(p + off) + kEntryOverhead;
    return off;
}

std::string_view PackedStringList::Get(uint32_t i) const {
    if (i >= Count()) return {"", 0};
    if (IsView()) return RecordText(i);
    const char* p = entries() + OffsetOf(i);
    return {p + 3, EntryLength(p)};
}

int64_t PackedStringList::Find(std::string_view text) const {
    const uint32_t n = Count();
    if (IsView()) {
        for (uint32_t k = 0; k < n; ++k)
            if (RecordText(k) == text) return k;
        return -1;
    }
    const char* p = buf_ ? entries() : nullptr;
    for (uint32_t k = 0; k < n; ++k) {
        const size_t len = EntryLength(p);
        // The length test comes first, so memcmp is not called for empty texts, whose data pointer
        // may be null.
        if (len == text.size() && (len == 0 || std::memcmp(p + 3, text.data(), len) == 0)) return k;
        p += len + kEntryOverhead;
    }
    return -1;
}

// Ensures entryBytes more bytes after those in use; on failure the list is unchanged. Must not be
// called on a view, whose header has no size.
bool PackedStringList::Reserve(size_t entryBytes) {
    const size_t used = buf_ ? header()->size : 0;
    const size_t cap = buf_ ? Capacity(header()) : 0;
    if (entryBytes <= cap - used) return true;
    // The sizes are kept in 29 bits: refuse what they cannot describe.
    const size_t limit = kRoomLimit / 3 * 2 - sizeof(Header);
    // Written as a subtraction so that a large entryBytes cannot overflow the sum.
    if (entryBytes > limit || used > limit - entryBytes) return false;
    size_t want = used + entryBytes;
    want += want / 2;
    if (want < 24) want = 24;
    char* grown;
    // Lent memory did not come from malloc and cannot go to realloc, so the header and entries are
    // copied and the old block is left to its owner.
    if (buf_ && Borrowed(header())) {
        grown = static_cast<char*>(std::malloc(sizeof(Header) + want));
        if (!grown) return false;
        std::memcpy(grown, buf_, sizeof(Header) + used);
    } else {
        grown = static_cast<char*>(std::realloc(buf_, sizeof(Header) + want));
        if (!grown) return false;
        if (!buf_) {
            auto* h = reinterpret_cast<Header*>(grown);
            h->count = 0;
            h->size = 0;
        }
    }
    buf_ = grown;
    // Plain assignment also drops kBorrowed, so Clear frees the new block.
    header()->room = static_cast<uint32_t>(want);
    return true;
}

bool PackedStringList::UseStorage(void* memory, size_t bytes) {
    // At least one byte must remain after the header. The address must be even, because header()
    // masks off the low bit.
    if (buf_ || bytes <= sizeof(Header) || bytes > kRoomLimit) return false;
    buf_ = static_cast<char*>(memory);
    Header* h = header();
    h->count = 0;
    h->size = 0;
    h->room = static_cast<uint32_t>(bytes - sizeof(Header)) | kBorrowed;
    return true;
}

int32_t PackedStringList::Append(std::string_view text) {
    if (text.size() > kMaxEntry) return kOutOfMemory;
    // Must precede the alias test, which reads the size field that a view lacks.
    if (IsView() && !OwnEntries()) return kOutOfMemory;
    // The text may live in this very buffer; keep its position across the growth.
    const bool aliased =
        buf_ && text.data() >= entries() && text.data() < entries() + header()->size;
    const size_t aliasOff = aliased ? static_cast<size_t>(text.data() - entries()) : 0;
    if (!Reserve(text.size() + kEntryOverhead)) return kOutOfMemory;
    if (aliased) text = std::string_view(entries() + aliasOff, text.size());
    PutEntry(entries() + header()->size, text);
    header()->size += static_cast<uint32_t>(text.size() + kEntryOverhead);
    header()->count += 1;
    return 0;
}

int32_t PackedStringList::AppendJoined(std::string_view prefix, std::string_view local) {
    const size_t n = prefix.empty() ? local.size() : prefix.size() + 1 + local.size();
    if (n > kMaxEntry) return kOutOfMemory;
    if (IsView() && !OwnEntries()) return kOutOfMemory;
    if (!Reserve(n + kEntryOverhead)) return kOutOfMemory;
    // Builds the entry directly at the end of the list: "dc" and "date" give the 7 bytes "dc:date"
    // and take 11.
    char* p = entries() + header()->size;
    PutLength(p, n);
    char* at = p + 3;
    if (!prefix.empty()) {
        std::memcpy(at, prefix.data(), prefix.size());
        at += prefix.size();
        *at++ = ':';
    }
    if (!local.empty()) std::memcpy(at, local.data(), local.size());
    at[local.size()] = '\0';
    header()->size += static_cast<uint32_t>(n + kEntryOverhead);
    header()->count += 1;
    return 0;
}

int32_t PackedStringList::Set(uint32_t i, std::string_view text) {
    if (i >= Count()) return kFeedListIndex;
    if (text.size() > kMaxEntry) return kOutOfMemory;
    if (IsView() && !OwnEntries()) return kOutOfMemory;
    const size_t off = OffsetOf(i);
    const size_t oldLen = EntryLength(entries() + off);
    const size_t oldEnd = off + oldLen + kEntryOverhead;
    const size_t used = header()->size;
    const bool aliased = text.data() >= entries() && text.data() < entries() + used;
    // Both Reserve and the memmove below could move or overwrite the source. The copy lies outside
    // the buffer, so the nested call does not come here again.
    if (aliased) {
        // Replacing an entry with part of the same buffer: work from a copy.
        char* copy = static_cast<char*>(std::malloc(text.size() + 1));
        if (!copy) return kOutOfMemory;
        std::memcpy(copy, text.data(), text.size());
        const int32_t rc = Set(i, std::string_view(copy, text.size()));
        std::free(copy);
        return rc;
    }
    // The old entry's bytes are reused, so only the difference needs room.
    if (text.size() > oldLen && !Reserve(text.size() - oldLen)) return kOutOfMemory;
    char* base = entries();
    const size_t newEnd = off + text.size() + kEntryOverhead;
    // The tail moves before the entry is written, or a longer text would overwrite its start.
    // Replacing "id" with "href" before another "href" moves 8 bytes from 6 to 8, and the size
    // goes from 14 to 16.
    std::memmove(base + newEnd, base + oldEnd, used - oldEnd);
    PutEntry(base + off, text);
    header()->size = static_cast<uint32_t>(used - oldEnd + newEnd);
    return 0;
}

int32_t PackedStringList::SetCount(uint32_t n) {
    const uint32_t count = Count();
    // An unchanged count needs no copy of the view, and zero simply drops it.
    if (n != count && n != 0 && IsView() && !OwnEntries()) return kOutOfMemory;
    if (n < count) {
        if (n == 0) {
            Clear();
            return 0;
        }
        header()->size = static_cast<uint32_t>(OffsetOf(n));
        header()->count = n;
        return 0;
    }
    if (n == count) return 0;
    // Computed in 64 bits because four times a 32-bit count can exceed a 32-bit size_t.
    const uint64_t extra = uint64_t{n - count} * kEntryOverhead;
    if (extra > SIZE_MAX || !Reserve(static_cast<size_t>(extra))) return kOutOfMemory;
    // Room for all the new entries is already reserved, so nothing in this loop can fail halfway.
    for (uint32_t k = count; k < n; ++k) {
        PutEntry(entries() + header()->size, {});
        header()->size += kEntryOverhead;
        header()->count += 1;
    }
    return 0;
}

void PackedStringList::Clear() {
    // Views carry kBorrowed as well, so a tagged pointer never reaches free.
    if (buf_ && !Borrowed(header())) std::free(buf_);
    buf_ = nullptr;
}

}  // namespace engine
