#include "engine/xml/xmlpimpl.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "engine/base/NumberParse.h"
#include "engine/xml/ShortCopy.h"
#include "engine/xml/XmlCodes.h"

namespace engine {

namespace {

// Byte classes. Each state's inner loop runs over the bytes that leave it where it is, so a
// class bit per stopping set keeps those loops to one table look-up a byte.
enum : uint16_t {
    kWhitespace = 1 << 0,
    kNameByte = 1 << 1,
    kTextStop = 1 << 2,           // line feed, "&", "<"
    kMarkupOrReference = 1 << 6,  // "&", "<"
    kLeadByte = 1 << 3,           // first byte of a two-byte character in code page 932
    kAttributeNameStop = 1 << 4,  // whitespace, ">", "=", "/"
    kUnquotedStop = 1 << 5,       // whitespace, "&", ">"
    kEntityNameByte = 1 << 7,     // name bytes and "#"
    kDeclarationStop = 1 << 8,    // ">", "[", '"', "'"
    kNameByteNotColon = 1 << 9,   // a name byte other than ":", where a prefix ends
};

struct ClassTable {
    uint16_t bits[256] = {};
    constexpr ClassTable() {
        for (int c = 0; c < 256; ++c) {
            uint16_t b = 0;
            const bool ws = c == ' ' || (c >= 0x09 && c <= 0x0D);
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            const bool name =
                letter || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_' || c == ':';
            if (ws) b |= kWhitespace | kAttributeNameStop | kUnquotedStop;
            if (name) b |= kNameByte | kEntityNameByte;
            if (name && c != ':') b |= kNameByteNotColon;
            if (c == '#') b |= kEntityNameByte;
            if (c == '\n' || c == '&' || c == '<') b |= kTextStop;
            if (c == '&' || c == '<') b |= kMarkupOrReference;
            if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF)) b |= kLeadByte;
            if (c == '>' || c == '=' || c == '/') b |= kAttributeNameStop;
            if (c == '&' || c == '>') b |= kUnquotedStop;
            if (c == '>' || c == '[' || c == '"' || c == '\'') b |= kDeclarationStop;
            bits[c] = b;
        }
    }
};

constexpr ClassTable kClasses;

inline bool Is(uint8_t c, uint16_t bits) {
    return (kClasses.bits[c] & bits) != 0;
}

#if defined(__SSE2__)
// Sixteen bytes in the compiler's vector type: where the machine has SSE2 (every x86-64, not
// every 32-bit build) runs of bytes are classed and searched that many at a time.
using Lanes = char __attribute__((vector_size(16)));
using SignedLanes = signed char __attribute__((vector_size(16)));

inline unsigned LaneMask(SignedLanes in) {
    return static_cast<unsigned>(__builtin_ia32_pmovmskb128(std::bit_cast<Lanes>(in)));
}

// The lanes of v that hold whitespace, the table's set: bytes from 0x80 up are negative here.
inline unsigned WhitespaceLanes(SignedLanes v) {
    return LaneMask((v == ' ') | ((v >= 0x09) & (v <= 0x0D)));
}
#endif

inline const uint8_t* SkipWhile(const uint8_t* p, const uint8_t* end, uint16_t bits) {
    // Names and indentation run for a handful of bytes: four at a time, one check of the end.
    while (end - p >= 4) {
        if (!Is(p[0], bits)) return p;
        if (!Is(p[1], bits)) return p + 1;
        if (!Is(p[2], bits)) return p + 2;
        if (!Is(p[3], bits)) return p + 3;
        p += 4;
    }
    while (p < end && Is(*p, bits)) ++p;
    return p;
}

// Whitespace from p. Between the tags of a feed it is a line feed and some indentation, which
// one step of sixteen bytes passes where the machine has the vectors for it.
inline const uint8_t* SkipWhitespace(const uint8_t* p, const uint8_t* end) {
#if defined(__SSE2__)
    if (end - p >= 16) {
        SignedLanes v;
        std::memcpy(&v, p, sizeof v);
        const unsigned other = ~WhitespaceLanes(v) & 0xFFFFu;
        if (other != 0) return p + std::countr_zero(other);
        p += 16;
    }
#endif
    return SkipWhile(p, end, kWhitespace);
}

inline const uint8_t* SkipUntil(const uint8_t* p, const uint8_t* end, uint16_t bits) {
    while (p < end && !Is(*p, bits)) ++p;
    return p;
}

inline const uint8_t* SkipUntilByte(const uint8_t* p, const uint8_t* end, uint8_t byte) {
    const void* found = std::memchr(p, byte, static_cast<size_t>(end - p));
    return found ? static_cast<const uint8_t*>(found) : end;
}

// The first of the bytes a, b and c from p, or end. Runs of text and values are long, so
// they are searched a machine word at a time: a word without any of the three is stepped over
// whole, and the word that has one is searched byte by byte, so the answer does not depend on
// the machine's byte order, and nothing at or past `end` is read.
using Word = uintptr_t;
constexpr Word kEveryByte = ~Word{0} / 0xFF;  // 0x01 in every byte
constexpr Word kHighBits = kEveryByte * 0x80;

// Nonzero when some byte of v is zero.
inline Word HasZeroByte(Word v) {
    return (v - kEveryByte) & ~v & kHighBits;
}

// `Three`: c is a byte of its own; without it the search is for a and b only, which saves a
// third of the work per word where a value or an element's whole text is searched.
template <bool Three>
inline const uint8_t* FindFirstOfBytes(const uint8_t* p, const uint8_t* end, uint8_t a, uint8_t b,
                                       uint8_t c) {
#if defined(__SSE2__)
    // Sixteen bytes at a time where the machine has the vector registers for it (every x86-64;
    // a 32-bit build without SSE2 takes the words below).
    const Lanes va = Lanes{} + static_cast<char>(a);
    const Lanes vb = Lanes{} + static_cast<char>(b);
    const Lanes vc = Lanes{} + static_cast<char>(c);
    while (end - p >= 16) {
        Lanes v;
        std::memcpy(&v, p, sizeof v);
        auto hit = (v == va) | (v == vb);
        if constexpr (Three) hit |= v == vc;
        const unsigned mask = LaneMask(hit);
        if (mask != 0) return p + std::countr_zero(mask);
        p += 16;
    }
#endif
    const Word wa = kEveryByte * a;
    const Word wb = kEveryByte * b;
    const Word wc = kEveryByte * c;
    while (end - p >= static_cast<ptrdiff_t>(sizeof(Word))) {
        Word w;
        std::memcpy(&w, p, sizeof w);
        Word found = HasZeroByte(w ^ wa) | HasZeroByte(w ^ wb);
        if constexpr (Three) found |= HasZeroByte(w ^ wc);
        if (found != 0) {
            // The lowest flag is exact (a borrow only flags bytes above a zero byte), and on a
            // little-endian machine the lowest byte is the first.
            if constexpr (std::endian::native == std::endian::little) {
                return p + std::countr_zero(found) / 8;
            }
            break;
        }
        p += sizeof w;
    }
    while (p < end && *p != a && *p != b && *p != c) ++p;
    return p;
}

inline const uint8_t* FindFirstOf(const uint8_t* p, const uint8_t* end, uint8_t a, uint8_t b,
                                  uint8_t c) {
    return FindFirstOfBytes<true>(p, end, a, b, c);
}

inline const uint8_t* FindFirstOf(const uint8_t* p, const uint8_t* end, uint8_t a, uint8_t b) {
    return FindFirstOfBytes<false>(p, end, a, b, b);
}

// What a reference gives when it does not give a byte.
constexpr int kReferenceAsWritten = -1;
constexpr int kReferenceGivesNothing = -2;

// The byte a reference names, or what it gives instead.
int ReferenceByte(std::string_view name) {
    // The five names, matched without a string comparison per name: every entity of an
    // escaped HTML description passes here.
    int byte = kReferenceAsWritten;
    switch (name.size()) {
        case 2:
            if (name[1] == 't' && (name[0] == 'l' || name[0] == 'g')) {
                byte = name[0] == 'l' ? '<' : '>';
            }
            break;
        case 3:
            if (name[0] == 'a' && name[1] == 'm' && name[2] == 'p') byte = '&';
            break;
        case 4:
            if (std::memcmp(name.data(), "apos", 4) == 0) byte = '\'';
            if (std::memcmp(name.data(), "quot", 4) == 0) byte = '"';
            break;
        default:
            break;
    }
    if (byte == kReferenceAsWritten && !name.empty() && name[0] == '#') {
        // "#x" (or "#X") and hexadecimal digits name the byte as the decimal form does.
        // Both readers stop at their range's end, so twenty digits cannot overflow.
        const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
        const std::string_view digits = name.substr(hex ? 2 : 1);
        const int32_t value = hex ? ParseHex(digits) : ParseDecimal(digits);
        if (value >= 0 && value <= 255) byte = value == 0 ? kReferenceGivesNothing : value;
    }
    return byte;
}

inline std::string_view AsView(const uint8_t* from, const uint8_t* end) {
    return {reinterpret_cast<const char*>(from), static_cast<size_t>(end - from)};
}

inline void Append(std::string& to, const uint8_t* from, const uint8_t* end) {
    if (end != from) to.append(reinterpret_cast<const char*>(from), end - from);
}

// The run of bytes from p that leaves a state where it is goes to that state's buffer in one
// append; each returns where the run ends. With the Skip functions above, this is where the
// machine scans its input.
inline const uint8_t* TakeWhile(const uint8_t* p, const uint8_t* end, uint16_t bits,
                                std::string& to) {
    const uint8_t* stop = SkipWhile(p, end, bits);
    Append(to, p, stop);
    return stop;
}

inline const uint8_t* TakeUntil(const uint8_t* p, const uint8_t* end, uint16_t bits,
                                std::string& to) {
    const uint8_t* stop = SkipUntil(p, end, bits);
    Append(to, p, stop);
    return stop;
}

inline const uint8_t* TakeUntilByte(const uint8_t* p, const uint8_t* end, uint8_t byte,
                                    std::string& to) {
    const uint8_t* stop = SkipUntilByte(p, end, byte);
    Append(to, p, stop);
    return stop;
}

// Length of `s` without its trailing whitespace, but not below `floor`.
inline size_t TrimmedLength(std::string_view s, size_t floor = 0) {
    size_t n = s.size();
    while (n > floor && Is(static_cast<uint8_t>(s[n - 1]), kWhitespace)) --n;
    return n;
}

// Names are short: a loop beats a call into the C library here.
inline size_t FindColon(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == ':') return i;
    }
    return std::string_view::npos;
}

inline bool SameBytes(std::string_view a, std::string_view b) {
    return a.size() == b.size() && SameShort(a.data(), b.data(), a.size());
}

// The open element's name is copied for every start tag: into the room the slot already has,
// without what a general assign checks for (the source cannot lie inside the slot).
inline void CopyInto(std::string& to, std::string_view from) {
    to.resize(from.size());
    CopyShort(to.data(), from.data(), from.size());
}

// The first eight bytes of a prefix, the first in the lowest byte.
inline uint64_t PrefixKey(std::string_view s) {
    uint64_t key = 0;
    const size_t n = s.size() < 8 ? s.size() : 8;
    for (size_t i = 0; i < n; ++i) key |= uint64_t{static_cast<uint8_t>(s[i])} << (8 * i);
    return key;
}

// PrefixKey of the first n bytes of `whole`: one load when the whole name has a word's bytes.
inline uint64_t PrefixKeyOf(std::string_view whole, size_t n) {
    if (std::endian::native == std::endian::little && whole.size() >= 8) {
        uint64_t word;
        std::memcpy(&word, whole.data(), 8);
        return n >= 8 ? word : word & ((uint64_t{1} << (8 * n)) - 1);
    }
    return PrefixKey(whole.substr(0, n));
}

inline void DropLast(std::string& s, size_t n) {
    s.resize(s.size() > n ? s.size() - n : 0);
}

}  // namespace

// Where the bytes of one Run() begin, and the two bytes that came before them in earlier
// pieces: some transitions look back at the byte before the current one, or the two before
// it. Small enough to travel in registers, so that Run() keeps its own position there too.
struct xmlpimpl::Piece {
    const uint8_t* begin;
    uint8_t previous;
    uint8_t beforePrevious;

    uint8_t Before(const uint8_t* at) const { return at > begin ? at[-1] : previous; }
    uint8_t TwoBefore(const uint8_t* at) const {
        const ptrdiff_t into = at - begin;
        return into >= 2 ? at[-2] : into == 1 ? previous : beforePrevious;
    }
};

const char* xmlpimpl::StateName(State state) {
    static constexpr const char* kNames[kStateCount] = {
        "Text",
        "TrailByte",
        "EntityInText",
        "TagName",
        "InTag",
        "AttributeName",
        "AfterAttributeName",
        "ValueStart",
        "UnquotedValue",
        "SingleQuotedValue",
        "DoubleQuotedValue",
        "EntityInUnquotedValue",
        "EntityInSingleQuotedValue",
        "EntityInDoubleQuotedValue",
        "AfterTag",
        "EndTagName",
        "EndTagEnd",
        "AfterEndTag",
        "ProcessingInstruction",
        "AfterBang",
        "AfterBangDash",
        "Comment",
        "Declaration",
        "DeclarationSingleQuoted",
        "DeclarationDoubleQuoted",
        "DeclarationSubset",
        "SectionKeyword",
        "SectionBody",
        "Failed",
    };
    static_assert(kNames[kStateCount - 1] != nullptr, "a name for every state");
    return state < kStateCount ? kNames[state] : "?";
}

// Build with -DQUORV_XML_TRACE=1 to see the machine's way through a document on stderr.
#ifndef QUORV_XML_TRACE
#define QUORV_XML_TRACE 0
#endif

inline void xmlpimpl::Enter(State next) {
    if constexpr (QUORV_XML_TRACE) {
        if (next != state_) {
            std::fprintf(stderr, "xmlpimpl: %s -> %s\n", StateName(state_), StateName(next));
        }
    }
    state_ = next;
}

// The parse is over: every later Feed() returns this code until the next Reset().
inline int xmlpimpl::Fail(int code) {
    error_ = code;
    Enter(kFailed);
    return code;
}

namespace {

// Makes a table's next entry, counted in `made`; false when the table is full. The tables are
// reserved whole, so this never moves the entries before it.
template <typename T>
bool MakeEntry(std::vector<T>& table, int& made) {
    if (made >= kXmlTableLimit) return false;
    table.emplace_back();
    ++made;
    return true;
}

}  // namespace

xmlpimpl::xmlpimpl(XmlHandler* handler) : handler_(handler ? handler : &none_) {
    // Room for every entry up front, so that views into the entries' strings stay valid as the
    // tables grow; the entries themselves are made as a document first needs them, which a
    // parser made and dropped unused (most engine objects) then never pays for.
    attributes_.reserve(kXmlTableLimit);
    elements_.reserve(kXmlTableLimit);
    namespaces_.reserve(kXmlTableLimit);
    Reset();
}

void xmlpimpl::Reset() {
    strict_ = strict;
    buildDOM_ = buildDOM;
    leadBytes_ = codePageSetting == 1;
    quietText_ = !handler_->ObservesText();
    topElementsOnly_ = !handler_->ObservesNestedElements();
    tree_.Reset();
    Enter(kText);
    previous_ = beforePrevious_ = 0;
    droppedWhitespaceBeforeMarkup_ = false;
    error_ = 0;
    pending_.clear();
    kept_ = 0;
    token_.clear();
    entityName_.clear();
    entityResult_.clear();
    elementName_.clear();
    startTagName_ = {};
    startTagColon_ = kColonUnknown;
    attributeName_.clear();
    attributeCount_ = 0;
    depth_ = 0;
    namespaceCount_ = 0;
    ForgetResolvedPrefixes();
}

int xmlpimpl::Feed(const char* data, size_t length) {
    if (state_ == kFailed) return error_;
    const auto* p = reinterpret_cast<const uint8_t*>(data);
    try {
        if (!handler_->WantsRawBytes()) return Run(p, p + length);
        for (size_t i = 0; i < length; ++i) {
            if (const int rc = handler_->RawByte(p[i]); rc != 0) return Fail(rc);
            if (const int rc = Run(p + i, p + i + 1); rc != 0) return rc;
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return Fail(kOutOfMemory);
    } catch (const std::length_error&) {
        return Fail(kOutOfMemory);
    }
}

// One pass of the machine over a piece. Each case consumes the byte at p, often with the run
// of bytes after it that keeps the state, or enters another state without consuming it,
// which is how a byte is reprocessed. A code from any action ends the parse there.
//
// The transitions taken on nearly every tag jump straight to the code of the next state
// instead of going round the switch again: that indirect jump is otherwise what a tight state
// loop spends its time on.
int xmlpimpl::Run(const uint8_t* const begin, const uint8_t* const end) {
    const Piece piece{begin, previous_, beforePrevious_};
    const uint8_t* p = begin;
    int rc = 0;

// Ends a transition whose action left its code in rc: enters `next` and goes on with the
// code at `label`, which must be that state's.
#define QUORV_XML_THEN(next, label)   \
    do {                              \
        if (rc != 0) return Fail(rc); \
        Enter(next);                  \
        if (p == end) goto done;      \
        goto label;                   \
    } while (0)

    while (p < end) {
        switch (state_) {
            case kText:
            text : {
                // Inside an element, with a handler that does not look at text, a line feed
                // is text like any other: delivering the text there would change nothing in
                // the tree.
                const bool wholeText = quietText_ && depth_ > 0;
                const uint8_t* stop;
                if (leadBytes_) {
                    stop =
                        SkipUntil(p, end, (wholeText ? kMarkupOrReference : kTextStop) | kLeadByte);
                } else {
                    stop = wholeText ? FindFirstOf(p, end, '<', '&')
                                     : FindFirstOf(p, end, '<', '&', '\n');
                }
                if (wholeText && stop != end && *stop == '<' && pending_.empty() && kept_ == 0) {
                    const std::string_view run = AsView(p, stop);
                    if (const uint8_t* after = EndElementAfterText(run, 0, stop, end, rc)) {
                        // Most elements hold one run of text and end right after it.
                        p = after;
                        QUORV_XML_THEN(kAfterTag, afterTag);
                    }
                    TakeTextBeforeMarkup(run);
                    p = stop + 1;
                    token_.clear();
                    Enter(kTagName);
                    if (p == end) goto done;
                    goto tagName;
                }
                Append(pending_, p, stop);
                p = stop;
                if (p == end) break;
                const uint8_t c = *p++;
                if (c == '<') {
                    if (wholeText && !pending_.empty()) {
                        // Text with references in it, decoded into pending_, before its end tag.
                        if (const uint8_t* after =
                                EndElementAfterText(pending_, kept_, p - 1, end, rc)) {
                            pending_.clear();
                            kept_ = 0;
                            p = after;
                            QUORV_XML_THEN(kAfterTag, afterTag);
                        }
                    }
                    rc = DeliverTextBeforeMarkup();
                    token_.clear();
                    QUORV_XML_THEN(kTagName, tagName);
                } else if (c == '&') {
                    if (wholeText && !leadBytes_ && !handler_->ObservesEntities()) {
                        if (const uint8_t* after = DecodeTextBeforeMarkup(p - 1, end)) {
                            p = after;
                            goto text;
                        }
                    }
                    if (wholeText) {
                        if (const uint8_t* after = ReadReferenceInText(p, end, rc)) {
                            p = after;
                            QUORV_XML_THEN(kText, text);
                        }
                    }
                    entityName_.clear();
                    QUORV_XML_THEN(kEntityInText, entity);
                } else if (c == '\n') {
                    pending_ += '\n';
                    rc = DeliverTextAtLineFeed();
                    QUORV_XML_THEN(kText, text);
                }
                pending_ += static_cast<char>(c);  // a lead byte
                Enter(kTrailByte);
                break;
            }
            case kTrailByte:
                pending_ += static_cast<char>(*p++);
                QUORV_XML_THEN(kText, text);

            case kTagName:
            tagName : {
                if (token_.empty() && p > begin && p[-1] == '<') {
                    const uint8_t* const after = ReadPlainTag(p, end, rc);
                    if (after != p) {
                        p = after;
                        if (rc != 0) return Fail(rc);
                        if (p == end) goto done;
                        if (state_ == kAfterTag) goto afterTag;
                        if (state_ == kInTag) goto inTag;
                        break;
                    }
                }
                p = TakeWhile(p, end, kNameByte, token_);
                if (p == end) break;
                const uint8_t c = *p;
                const uint8_t before = piece.Before(p);
                ++p;
                if (c == '/' && before == '<') QUORV_XML_THEN(kEndTagName, endTagName);
                if (c == '!' || c == '?') {
                    token_.clear();
                    Enter(c == '!' ? kAfterBang : kProcessingInstruction);
                    break;
                }
                // "<>", "< a", '<"' or "<" before a byte from 0x80 up would be an element
                // without a name, which no writer could give back as markup.
                if (token_.empty()) {
                    rc = kXmlInvalidMarkup;
                    break;
                }
                rc = DeliverPendingText();
                elementName_.assign(token_);
                startTagName_ = elementName_;
                startTagColon_ = kColonUnknown;
                token_.clear();
                attributeName_.clear();
                if (c == '>') {
                    if (rc == 0) rc = CloseStartTag(before == '/');
                    QUORV_XML_THEN(kAfterTag, afterTag);
                }
                QUORV_XML_THEN(kInTag, inTag);
            }
            case kInTag:
            inTag : {
                p = SkipWhitespace(p, end);
                if (p == end) break;
                const uint8_t c = *p;
                const uint8_t before = piece.Before(p);
                ++p;
                if (c == '/') break;  // the ">" that may follow decides
                if (c == '>') {
                    rc = CloseStartTag(before == '/');
                    QUORV_XML_THEN(kAfterTag, afterTag);
                }
                token_.assign(1, static_cast<char>(c));
                QUORV_XML_THEN(kAttributeName, attributeName);
            }
            case kAttributeName:
            attributeName : {
                p = TakeUntil(p, end, kAttributeNameStop, token_);
                if (p == end) break;
                const uint8_t c = *p;
                const uint8_t before = piece.Before(p);
                ++p;
                attributeName_.assign(token_);
                token_.clear();
                if (c == '=') QUORV_XML_THEN(kValueStart, valueStart);
                if (c == '>') {
                    if ((rc = AddAttribute()) == 0) rc = CloseStartTag(before == '/');
                    QUORV_XML_THEN(kAfterTag, afterTag);
                }
                if (c == '/') {
                    // The "/" of an empty-element tag: back in the tag, ">" closes it.
                    rc = AddAttribute();
                    QUORV_XML_THEN(kInTag, inTag);
                }
                Enter(kAfterAttributeName);
                break;
            }
            case kAfterAttributeName: {
                const uint8_t c = *p;
                const uint8_t before = piece.Before(p);
                ++p;
                if (Is(c, kWhitespace)) break;
                if (c == '=') {
                    Enter(kValueStart);
                } else if (c == '>') {
                    if ((rc = AddAttribute()) == 0) rc = CloseStartTag(before == '/');
                    if (rc == 0) Enter(kAfterTag);
                } else if (c == '/') {
                    // As above: this "/" ends the tag, it does not start an attribute name.
                    if ((rc = AddAttribute()) == 0) Enter(kInTag);
                } else if ((rc = AddAttribute()) == 0) {
                    token_.assign(1, static_cast<char>(c));
                    Enter(kAttributeName);
                }
                break;
            }
            case kValueStart:
            valueStart : {
                const uint8_t c = *p++;
                if (c == '"') QUORV_XML_THEN(kDoubleQuotedValue, quotedValue);
                if (c == '\'') QUORV_XML_THEN(kSingleQuotedValue, quotedValue);
                if (Is(c, kWhitespace)) break;
                if (c == '&') {
                    entityName_.clear();
                    Enter(kEntityInUnquotedValue);
                } else if (c == '>') {
                    rc = kXmlInvalidMarkup;
                } else {
                    token_.assign(1, static_cast<char>(c));
                    Enter(kUnquotedValue);
                }
                break;
            }
            case kUnquotedValue: {
                p = TakeUntil(p, end, kUnquotedStop, token_);
                if (p == end) break;
                const uint8_t c = *p;
                const uint8_t before = piece.Before(p);
                ++p;
                if (c == '&') {
                    entityName_.clear();
                    Enter(kEntityInUnquotedValue);
                } else if (c == '>') {
                    // In <a b=1/> the "/" ends the tag, not the value.
                    if (before == '/') DropLast(token_, 1);
                    if ((rc = AddAttribute()) == 0) rc = CloseStartTag(before == '/');
                    if (rc == 0) Enter(kAfterTag);
                } else if ((rc = AddAttribute()) == 0) {
                    Enter(kInTag);
                }
                break;
            }
            case kSingleQuotedValue:
            case kDoubleQuotedValue:
            quotedValue : {
                const bool single = state_ == kSingleQuotedValue;
                const uint8_t* stop = FindFirstOf(p, end, single ? '\'' : '"', '&');
                Append(token_, p, stop);
                p = stop;
                if (p == end) break;
                if (*p++ == '&') {
                    entityName_.clear();
                    QUORV_XML_THEN(single ? kEntityInSingleQuotedValue : kEntityInDoubleQuotedValue,
                                   entity);
                }
                rc = AddAttribute();
                QUORV_XML_THEN(kInTag, inTag);
            }
            case kEntityInText:
            case kEntityInUnquotedValue:
            case kEntityInSingleQuotedValue:
            case kEntityInDoubleQuotedValue:
            entity : {
                p = TakeWhile(p, end, kEntityNameByte, entityName_);
                if (p == end) break;
                // A ";" ends the reference; any other byte ends it too and is read again in
                // the state the reference returns to.
                const bool semicolon = *p == ';';
                if (semicolon) ++p;
                switch (state_) {
                    case kEntityInText:
                        rc = ResolveEntity(semicolon, pending_);
                        QUORV_XML_THEN(kText, text);
                    case kEntityInSingleQuotedValue:
                        rc = ResolveEntity(semicolon, token_);
                        QUORV_XML_THEN(kSingleQuotedValue, quotedValue);
                    case kEntityInDoubleQuotedValue:
                        rc = ResolveEntity(semicolon, token_);
                        QUORV_XML_THEN(kDoubleQuotedValue, quotedValue);
                    default:
                        if ((rc = ResolveEntity(semicolon, token_)) == 0) Enter(kUnquotedValue);
                        break;
                }
                break;
            }
            case kAfterTag:
            afterTag : {
                // Whitespace after a tag is never text: a handler that does not look at it
                // need not have it collected.
                if (quietText_) {
                    p = SkipWhitespace(p, end);
                } else {
                    p = TakeWhile(p, end, kWhitespace, pending_);
                }
                if (p == end) break;
                if (pending_.empty() && *p == '<') {
                    // The next tag follows at once: with no text between, the text state
                    // would deliver nothing at its "<", so it is passed by.
                    ++p;
                    token_.clear();
                    QUORV_XML_THEN(kTagName, tagName);
                }
                DeliverWhitespaceAfterTag();
                QUORV_XML_THEN(kText, text);
            }

            case kEndTagName:
            endTagName : {
                p = TakeWhile(p, end, kNameByte, token_);
                if (p == end) break;
                Enter(kEndTagEnd);
                [[fallthrough]];
            }
            case kEndTagEnd: {
                p = SkipWhitespace(p, end);
                if (p == end) break;
                const uint8_t c = *p++;
                rc = EndElement(token_, false);
                if (c == '>') QUORV_XML_THEN(kAfterTag, afterTag);
                if (rc == 0) Enter(kAfterEndTag);
                break;
            }
            case kAfterEndTag:
                rc = kXmlInvalidMarkup;
                break;

            case kProcessingInstruction: {
                p = TakeUntilByte(p, end, '>', token_);
                if (p == end) break;
                if (piece.Before(p) == '?') {
                    DropLast(token_, 1);
                    if ((rc = DeliverTextBeforeMarkup()) == 0) {
                        rc = handler_->ProcessingInstruction(token_);
                    }
                    token_.clear();
                    if (rc == 0) Enter(kAfterTag);
                } else {
                    token_ += '>';
                }
                ++p;
                break;
            }

            case kAfterBang:
            case kAfterBangDash:
            case kComment:
            case kDeclaration:
            case kDeclarationSingleQuoted:
            case kDeclarationDoubleQuoted:
            case kDeclarationSubset:
            case kSectionKeyword:
            case kSectionBody:
                p = RunMarkupDeclaration(piece, p, end);
                if (state_ == kFailed) return error_;
                break;

            case kFailed:
                return error_;
        }
        if (rc != 0) return Fail(rc);
    }
#undef QUORV_XML_THEN

done:
    RememberLastBytes(begin, end);
    return 0;
}

// The markup that "<!" begins: comments, declarations such as a document type with its
// quoted parts and internal subset, and sections such as CDATA. Reads until the piece ends
// or the markup does (a comment or declaration returns to kAfterTag, a section to kText) and
// returns where it stopped; a code ends the parse in kFailed.
const uint8_t* xmlpimpl::RunMarkupDeclaration(const Piece piece, const uint8_t* p,
                                              const uint8_t* const end) {
    int rc = 0;
    while (p < end && rc == 0) {
        switch (state_) {
            case kAfterBang: {
                // Nearly every section is CDATA: its keyword, whole in the piece, is read at
                // once, as the keyword state would read it.
                if (end - p >= 7 && std::memcmp(p, "[CDATA[", 7) == 0) {
                    token_.assign("CDATA");
                    p += 7;
                    Enter(kSectionBody);
                    break;
                }
                const uint8_t c = *p++;
                if (c == '[') {
                    Enter(kSectionKeyword);
                } else {
                    token_ += static_cast<char>(c);
                    Enter(c == '-' ? kAfterBangDash : kDeclaration);
                }
                break;
            }
            case kAfterBangDash: {
                const uint8_t c = *p++;
                if (c == '-') {
                    token_.clear();
                    Enter(kComment);
                } else {
                    token_ += static_cast<char>(c);
                    Enter(kDeclaration);
                }
                break;
            }
            case kComment: {
                p = TakeUntilByte(p, end, '>', token_);
                if (p == end) break;
                if (piece.Before(p) == '-' && piece.TwoBefore(p) == '-') {
                    DropLast(token_, 2);
                    if ((rc = DeliverTextBeforeMarkup()) == 0) rc = handler_->Comment(token_);
                    token_.clear();
                    if (rc == 0) Enter(kAfterTag);
                } else {
                    token_ += '>';
                }
                ++p;
                break;
            }
            case kDeclaration: {
                p = TakeUntil(p, end, kDeclarationStop, token_);
                if (p == end) break;
                const uint8_t c = *p++;
                if (c == '>') {
                    if ((rc = DeliverTextBeforeMarkup()) == 0) {
                        rc = handler_->MarkupDeclaration(token_);
                    }
                    token_.clear();
                    if (rc == 0) Enter(kAfterTag);
                } else {
                    token_ += static_cast<char>(c);
                    Enter(c == '['   ? kDeclarationSubset
                          : c == '"' ? kDeclarationDoubleQuoted
                                     : kDeclarationSingleQuoted);
                }
                break;
            }
            case kDeclarationSingleQuoted:
            case kDeclarationDoubleQuoted:
            case kDeclarationSubset: {
                const uint8_t close = state_ == kDeclarationSingleQuoted   ? '\''
                                      : state_ == kDeclarationDoubleQuoted ? '"'
                                                                           : ']';
                p = TakeUntilByte(p, end, close, token_);
                if (p == end) break;
                token_ += static_cast<char>(*p++);
                Enter(kDeclaration);
                break;
            }
            case kSectionKeyword: {
                const uint8_t c = *p++;
                if (c == '[') {
                    Enter(kSectionBody);
                } else if (!Is(c, kWhitespace)) {
                    token_ += static_cast<char>(c);
                }
                break;
            }
            case kSectionBody: {
                // Only "]]>" ends the body, and the body is taken in one append. HTML in a
                // feed is full of ">" and nearly free of "]": the search looks for "]". A
                // "]]>" whose brackets came before this piece ends at one of its first two
                // bytes; one cut after its brackets is found there by the next piece.
                const uint8_t* close = end;
                for (const uint8_t* q = p; q < end && q < p + 2; ++q) {
                    if (*q == '>' && piece.Before(q) == ']' && piece.TwoBefore(q) == ']') {
                        close = q;
                        break;
                    }
                }
                for (const uint8_t* q = SkipUntilByte(p, end, ']'); close == end && end - q >= 3;
                     q = SkipUntilByte(q + 1, end, ']')) {
                    if (q[1] == ']' && q[2] == '>') close = q + 2;
                }
                if (close != end && close - p >= 2 && pending_.empty() && depth_ > 0 &&
                    !droppedWhitespaceBeforeMarkup_ && token_ == "CDATA") {
                    // A section that is all its element holds, right before the element's
                    // end tag: the body goes from the input to the element's record.
                    const std::string_view body = AsView(p, close - 2);
                    const uint8_t* after = nullptr;
                    if (elements_[depth_ - 1].text.empty() &&
                        (after = EndTagOfOpenElement(close + 1, end)) != nullptr) {
                        if ((rc = handler_->SpecialSection(token_, body)) == 0) {
                            rc = EndTextElement(body);
                        }
                        p = after;
                        if (rc == 0) Enter(kAfterTag);
                        break;
                    }
                }
                Append(pending_, p, close);
                p = close;
                if (p == end) break;
                DropLast(pending_, 2);
                rc = SpecialSection();
                token_.clear();
                pending_.clear();
                if (rc == 0) Enter(kText);
                ++p;
                break;
            }
            default:  // the markup has ended
                return p;
        }
    }
    if (rc != 0) Fail(rc);
    return p;
}

void xmlpimpl::RememberLastBytes(const uint8_t* begin, const uint8_t* end) {
    const ptrdiff_t n = end - begin;
    if (n >= 2) {
        beforePrevious_ = end[-2];
        previous_ = end[-1];
    } else if (n == 1) {
        beforePrevious_ = previous_;
        previous_ = end[-1];
    }
}

// Text reaches the handler as character data, or as ignorable whitespace when it stands
// next to a tag. An element's text in the tree is its character data only.
int xmlpimpl::DeliverCharacterData(std::string_view text) {
    const int rc = quietText_ ? 0 : handler_->CharacterData(text);
    if (depth_ > 0 && buildDOM_) elements_[depth_ - 1].text.append(text);
    return rc;
}

// All of pending_ joins the innermost element's text. Most elements have one run of text
// only: when it is long, the buffers trade places instead of the bytes being copied (a short
// one is cheaper to copy than to swap).
void xmlpimpl::TakePendingAsText() {
    if (depth_ > 0 && buildDOM_) {
        std::string& text = elements_[depth_ - 1].text;
        if (text.empty() && pending_.size() > 64) {
            text.swap(pending_);
        } else {
            text.append(pending_);
        }
    }
    pending_.clear();
    kept_ = 0;
}

// All of the pending text, whitespace included: before a start or end tag's own work and
// before an entity's result joins it.
int xmlpimpl::DeliverPendingText() {
    if (pending_.empty()) return 0;
    const int rc = quietText_ ? 0 : handler_->CharacterData(pending_);
    TakePendingAsText();
    return rc;
}

// At markup: the text up to its last non-whitespace byte is character data, the whitespace
// after it is ignorable (and dropped unseen at the top level after text).
int xmlpimpl::DeliverTextBeforeMarkup() {
    if (pending_.empty()) return 0;
    const size_t cut = TrimmedLength(pending_, kept_);
    const std::string_view all = pending_;
    int rc = 0;
    if (cut > 0 && !quietText_) rc = handler_->CharacterData(all.substr(0, cut));
    if (rc == 0 && cut < all.size() && !(depth_ == 0 && cut > 0)) {
        if (!quietText_) rc = handler_->IgnorableWhitespace(all.substr(cut));
        droppedWhitespaceBeforeMarkup_ = true;
    }
    pending_.resize(cut);
    TakePendingAsText();
    return rc;
}

// What DeliverTextBeforeMarkup does, for a handler that does not look at text, inside an
// element, with nothing pending: the run goes from the input to the element's text without
// passing through pending_.
void xmlpimpl::TakeTextBeforeMarkup(std::string_view text) {
    const size_t cut = TrimmedLength(text);
    if (cut < text.size()) droppedWhitespaceBeforeMarkup_ = true;
    if (buildDOM_ && cut > 0) elements_[depth_ - 1].text.append(text.data(), cut);
}

// At a line feed: the text so far, up to its last non-whitespace byte, is character data;
// the whitespace after it waits, since markup may follow it. All-whitespace text waits whole.
int xmlpimpl::DeliverTextAtLineFeed() {
    const size_t cut = TrimmedLength(pending_);
    if (cut == 0) return 0;
    const int rc = DeliverCharacterData(std::string_view(pending_).substr(0, cut));
    if (depth_ == 0) {
        pending_.clear();
    } else {
        pending_.erase(0, cut);
    }
    kept_ = 0;
    return rc;
}

// The whitespace collected right after a tag; the handler's answer does not stop the parse.
// Runs after nearly every tag, yet stays out of line: inlined into Run(), its handler call
// costs the state loop registers on every transition and the parse about 3% of its time.
[[gnu::noinline]] void xmlpimpl::DeliverWhitespaceAfterTag() {
    if (pending_.empty()) return;
    if (!quietText_) handler_->IgnorableWhitespace(pending_);
    pending_.clear();
    kept_ = 0;
}

int xmlpimpl::ResolveEntity(bool semicolon, std::string& target) {
    if (const int rc = DeliverPendingText(); rc != 0) return rc;
    return AppendReference(entityName_, semicolon, target);
}

// A reference in an element's text, for a handler that does not look at text, read where it
// stands when its name ends inside this piece: the text before it then need not be delivered
// first, only kept from being trimmed. Returns where the reference ends, or nullptr when the
// name runs to the end of the piece and the entity state must read it on.
const uint8_t* xmlpimpl::ReadReferenceInText(const uint8_t* p, const uint8_t* end, int& rc) {
    const uint8_t* stop = SkipWhile(p, end, kEntityNameByte);
    if (stop == end) return nullptr;
    const bool semicolon = *stop == ';';
    kept_ = pending_.size();
    const std::string_view name(reinterpret_cast<const char*>(p), static_cast<size_t>(stop - p));
    const uint8_t* const after = semicolon ? stop + 1 : stop;
    rc = AppendReference(name, semicolon, pending_, AsView(p - 1, after));
    return after;
}

// `written` is the reference as it stands in the input, when it is there to be had.
// Text from a reference up to the "<" after it, when that "<" is in this piece, for a handler
// that looks neither at text nor at references: every reference gives at most as many bytes as
// it is written with, so the text is decoded straight into room made for it at the end of
// pending_, as the states would build it, without a state change or an append per reference.
// Returns where the "<" is, or nullptr when there is none in this piece.
const uint8_t* xmlpimpl::DecodeTextBeforeMarkup(const uint8_t* p, const uint8_t* end) {
    const auto* markup =
        static_cast<const uint8_t*>(std::memchr(p, '<', static_cast<size_t>(end - p)));
    if (markup == nullptr) return nullptr;
    const size_t start = pending_.size();
    pending_.resize(start + static_cast<size_t>(markup - p));
    char* const base = pending_.data();
    char* out = base + start;
    while (p < markup) {
        // The runs between references are short: searched and copied in line, without a call.
        const uint8_t* const amp = FindFirstOf(p, markup, '&', '&');
        CopyShort(out, p, static_cast<size_t>(amp - p));
        out += amp - p;
        if (amp == markup) break;
        // A name always ends before the "<", which is no name byte; what ends it other than
        // ";" is text again.
        const uint8_t* const name = amp + 1;
        const uint8_t* const stop = SkipWhile(name, markup, kEntityNameByte);
        const uint8_t* const after = stop < markup && *stop == ';' ? stop + 1 : stop;
        kept_ = static_cast<size_t>(out - base);
        const int byte = ReferenceByte(AsView(name, stop));
        if (byte >= 0) {
            *out++ = static_cast<char>(byte);
        } else if (byte == kReferenceAsWritten) {
            CopyShort(out, amp, static_cast<size_t>(after - amp));
            out += after - amp;
        }
        p = after;
    }
    pending_.resize(static_cast<size_t>(out - base));
    return markup;
}

int xmlpimpl::AppendReference(std::string_view name, bool semicolon, std::string& target,
                              std::string_view written) {
    const int byte = ReferenceByte(name);
    // A handler that does not look at references cannot change the result: it goes straight
    // to its place.
    std::string& result = handler_->ObservesEntities() ? entityResult_ : target;
    if (&result == &entityResult_) result.clear();
    if (byte >= 0) {
        result += static_cast<char>(byte);
    } else if (byte == kReferenceAsWritten && !written.empty()) {
        result += written;
    } else if (byte == kReferenceAsWritten) {
        result += '&';
        result += name;
        if (semicolon) result += ';';
    }
    if (&result == &target) return 0;
    const int rc = handler_->EntityReference(name, entityResult_);
    target += entityResult_;
    return rc;
}

inline int xmlpimpl::FindNamespace(std::string_view prefix, uint64_t key) const {
    // Every unprefixed name asks for the default namespace, and the declarations in scope
    // change only at the elements that make them: the answer is kept until they do. So is
    // the answer for the last prefix asked for, since a feed's extras come in runs of one
    // prefix (media:title, media:credit, media:content); a prefix of up to eight bytes is
    // told apart from every other by its length and key alone.
    if (prefix.empty() && defaultNamespace_ != kUnknownNamespace) return defaultNamespace_;
    if (!prefix.empty() && lastPrefixNamespace_ != kUnknownNamespace && key == lastPrefixKey_ &&
        prefix.size() == lastPrefixSize_) {
        return lastPrefixNamespace_;
    }
    int found = -1;
    for (int i = namespaceCount_ - 1; i >= 0; --i) {
        const Namespace& ns = namespaces_[i];
        if (ns.key != key || ns.prefix.size() != prefix.size()) continue;
        if (prefix.size() <= 8 ||
            std::memcmp(ns.prefix.data() + 8, prefix.data() + 8, prefix.size() - 8) == 0) {
            found = i;
            break;
        }
    }
    if (prefix.empty()) {
        defaultNamespace_ = found;
    } else if (prefix.size() <= 8) {
        lastPrefixKey_ = key;
        lastPrefixSize_ = prefix.size();
        lastPrefixNamespace_ = found;
    }
    return found;
}

int xmlpimpl::AddAttribute() {
    const int rc = AddAttribute(attributeName_, token_, false);
    attributeName_.clear();
    token_.clear();
    return rc;
}

// `inPlace`: the views stay valid until the tag closes, and need not be copied.
int xmlpimpl::AddAttribute(std::string_view name, std::string_view value, bool inPlace) {
    if (strict_ && name.size() >= 5 && name[0] == 'x' && name.substr(0, 5) == "xmlns") {
        if (namespaceCount_ >= namespacesMade_ && !MakeEntry(namespaces_, namespacesMade_))
            return kOutOfMemory;
        const int index = namespaceCount_++;
        ForgetResolvedPrefixes();
        Namespace& ns = namespaces_[static_cast<size_t>(index)];
        const size_t skip = name.size() > 5 && name[5] == ':' ? 6 : 5;
        ns.prefix.assign(name.substr(skip));
        ns.key = PrefixKey(ns.prefix);
        ns.uri.assign(value);
        ns.depth = static_cast<uint16_t>(depth_ + 1);
        if (const int rc = handler_->StartNamespaceScope(ns.prefix, ns.uri); rc != 0) return rc;
        if (buildDOM_) {
            const uint32_t record = tree_.AppendNamespace(ns.prefix, ns.uri);
            if (record == 0) return kOutOfMemory;
            tree_.SetNamespaceRecord(index, record);
        }
        return 0;
    }
    if (attributeCount_ >= attributesMade_ && !MakeEntry(attributes_, attributesMade_))
        return kOutOfMemory;
    Attribute& a = attributes_[static_cast<size_t>(attributeCount_++)];
    a.colon = kColonUnknown;
    if (inPlace) {
        a.nameView = name;
        a.valueView = value;
        return 0;
    }
    a.name.assign(name);
    a.value.assign(value);
    a.nameView = a.name;
    a.valueView = a.value;
    return 0;
}

// A tag that starts in this piece, right after its "<", read where it stands as far as it is
// of the plain kind nearly every feed is written in: the name of an end tag that is followed
// by ">" at once, or a start tag's name followed by whitespace, "/" or ">", then its
// attributes of the form name="value" or name='value' with no reference in the value. Each
// step does what the machine would do for the same bytes and leaves it in the state it would
// be in, so anything else (a piece that ends, a reference, whitespace around "=") is read on
// from there by the states themselves. Returns where it stopped: `p` when it read nothing.
const uint8_t* xmlpimpl::ReadPlainTag(const uint8_t* p, const uint8_t* end, int& rc) {
    // The scan stops at a prefix's colon once, so that the name need not be searched for it
    // again when it is resolved.
    const uint8_t* nameEnd = SkipWhile(p, end, kNameByteNotColon);
    const uint8_t* colon = nullptr;
    if (nameEnd != p && nameEnd != end && *nameEnd == ':') {
        colon = nameEnd;
        nameEnd = SkipWhile(nameEnd + 1, end, kNameByte);
    }
    if (nameEnd == end) return p;
    const uint8_t c = *nameEnd;
    if (nameEnd == p) {
        if (c != '/') return p;
        const uint8_t* const name = p + 1;
        if (depth_ > 0) {
            // Nearly every end tag names the open element: matched by its bytes, the name
            // need not be scanned nor resolved again.
            const OpenElement& top = elements_[depth_ - 1];
            const size_t n = top.name.size();
            if (static_cast<size_t>(end - name) > n && name[n] == '>' &&
                SameShort(name, top.name.data(), n)) {
                const std::string_view qualified = AsView(name, name + n);
                if (!pending_.empty() && (rc = DeliverPendingText()) != 0) return name + n + 1;
                rc = EndOpenElement(qualified, false, true, qualified.substr(top.localAt), top.ns,
                                    top.text);
                Enter(kAfterTag);
                return name + n + 1;
            }
        }
        nameEnd = SkipWhile(name, end, kNameByte);
        if (nameEnd == end || *nameEnd != '>') return p;
        rc = EndElement(AsView(name, nameEnd), false);
        Enter(kAfterTag);
        return nameEnd + 1;
    }
    if (c != '>' && c != '/' && !Is(c, kWhitespace)) return p;
    // Until the tag closes, its name and attributes are views of this piece; should the
    // states have to read on, they are copied (KeepStartTag), since the next piece may come
    // in another buffer.
    startTagName_ = AsView(p, nameEnd);
    startTagColon_ = colon ? static_cast<size_t>(colon - p) : std::string_view::npos;
    attributeName_.clear();
    if (!pending_.empty() && (rc = DeliverPendingText()) != 0) return nameEnd + 1;
    if (c == '>') {
        rc = CloseStartTag(false);
        Enter(kAfterTag);
        return nameEnd + 1;
    }
    Enter(kInTag);
    p = nameEnd + 1;
    for (;;) {
        // Between attributes whitespace and "/" are passed over; the byte before ">" says
        // whether the element is empty.
        while (p < end && (Is(*p, kWhitespace) || *p == '/')) ++p;
        if (p != end && *p == '>') {
            rc = CloseStartTag(p[-1] == '/');
            Enter(kAfterTag);
            return p + 1;
        }
        // name="value" or name='value', with a name and without a reference in the value.
        const uint8_t* const name = p;
        // Name bytes never stop a name: they are passed four at a time first, and the scan
        // notes a prefix's colon on the way, so that the name need not be searched for it.
        const uint8_t* equals = SkipWhile(name, end, kNameByteNotColon);
        size_t attributeColon = std::string_view::npos;
        if (equals != name && equals != end && *equals == ':') {
            attributeColon = static_cast<size_t>(equals - name);
            equals = SkipWhile(equals + 1, end, kNameByte);
        }
        if (equals != end && !Is(*equals, kAttributeNameStop)) {
            equals = SkipUntil(equals, end, kAttributeNameStop);
            attributeColon = kColonUnknown;
        }
        const bool plain = equals != name && end - equals >= 2 && *equals == '=' &&
                           (equals[1] == '"' || equals[1] == '\'');
        const uint8_t* const close = plain ? FindFirstOf(equals + 2, end, equals[1], '&') : end;
        if (close == end || *close != equals[1]) {
            KeepStartTag();
            return name;
        }
        p = close + 1;
        const std::string_view attributeName = AsView(name, equals);
        if (attributeName[0] != 'x' && attributeCount_ < attributesMade_) {
            // Not a declaration: the views are all it takes (AddAttribute in place, in line).
            Attribute& a = attributes_[attributeCount_++];
            a.nameView = attributeName;
            a.valueView = AsView(equals + 2, close);
            a.colon = attributeColon;
        } else if ((rc = AddAttribute(attributeName, AsView(equals + 2, close), true)) != 0) {
            return p;
        }
    }
}

// The start tag's name and attributes, taken where they stood, become copies of their own.
void xmlpimpl::KeepStartTag() {
    if (startTagName_.data() != elementName_.data()) {
        elementName_.assign(startTagName_);
        startTagName_ = elementName_;
    }
    for (int i = 0; i < attributeCount_; ++i) {
        Attribute& a = attributes_[i];
        if (a.nameView.data() == a.name.data()) continue;
        a.name.assign(a.nameView);
        a.value.assign(a.valueView);
        a.nameView = a.name;
        a.valueView = a.value;
    }
}

int xmlpimpl::CloseStartTag(bool emptyElement) {
    int rc = StartElement(emptyElement);
    if (rc == 0 && emptyElement) rc = EndEmptyElement();
    elementName_.clear();
    startTagName_ = {};
    startTagColon_ = kColonUnknown;
    return rc;
}

// An element's prefix names a namespace in scope, or its name has none and takes the default.
inline int xmlpimpl::ResolveElementName(std::string_view qualified, std::string_view& local,
                                        int& ns, size_t colon) const {
    if (!strict_) return 0;
    if (colon == kColonUnknown) colon = FindColon(qualified);
    if (colon == std::string_view::npos) {
        ns = FindNamespace({}, 0);
        return 0;
    }
    local = qualified.substr(colon + 1);
    ns = FindNamespace(qualified.substr(0, colon), PrefixKeyOf(qualified, colon));
    return ns < 0 ? kXmlUnknownElementPrefix : 0;
}

int xmlpimpl::StartElement(bool emptyElement) {
    if (depth_ >= elementsMade_ && !MakeEntry(elements_, elementsMade_)) return kOutOfMemory;
    OpenElement& top = elements_[static_cast<size_t>(depth_++)];
    CopyInto(top.name, startTagName_);
    top.text.clear();

    const std::string_view qualified = top.name;
    std::string_view local = qualified;
    int ns = -1;
    if (const int rc = ResolveElementName(qualified, local, ns, startTagColon_); rc != 0) {
        return rc;
    }
    top.localAt = qualified.size() - local.size();
    top.ns = ns;
    if (!topElementsOnly_ || depth_ == 1) {
        const std::string_view uri = ns >= 0 ? std::string_view(namespaces_[ns].uri) : "";
        if (const int rc = handler_->StartElement(uri, local, qualified, emptyElement); rc != 0)
            return rc;
    }
    // Held here: the records' bytes written below could otherwise be the count as far as
    // the compiler knows, and have it and the table read again for every attribute.
    const int count = attributeCount_;
    Attribute* const attributes = attributes_.data();
    // Every attribute prefix is resolved before anything is written, so that a tag that
    // fails with 203 leaves no element record whose attributes are missing.
    for (int i = 0; i < count; ++i) {
        Attribute& a = attributes[i];
        a.record = 0;
        a.localAt = 0;
        const size_t colon = !strict_                   ? std::string::npos
                             : a.colon != kColonUnknown ? a.colon
                                                        : FindColon(a.nameView);
        if (colon == std::string::npos) continue;
        const std::string_view prefix = a.nameView.substr(0, colon);
        a.localAt = colon + 1;
        const int found = FindNamespace(prefix, PrefixKeyOf(a.nameView, colon));
        if (found >= 0) {
            a.record = buildDOM_ ? tree_.NamespaceRecord(found) : 0;
        } else if (prefix == "xml") {
            a.record = RecordTree::kXmlNamespaceRecord;
        } else {
            return kXmlUnknownAttributePrefix;
        }
    }
    if (buildDOM_) {
        const uint32_t record = ns >= 0 ? tree_.NamespaceRecord(ns) : 0;
        if (tree_.AppendElement(local, depth_ - 1, record, emptyElement) == 0) return kOutOfMemory;
        for (int i = 0; i < count; ++i) {
            const Attribute& a = attributes[i];
            if (!tree_.AppendAttribute(a.nameView.substr(a.localAt), a.valueView, a.record))
                return kOutOfMemory;
        }
    }
    attributeCount_ = 0;
    return 0;
}

// The element of an empty-element tag ends where it starts: named and resolved as it was a
// moment ago.
int xmlpimpl::EndEmptyElement() {
    const OpenElement& top = elements_[depth_ - 1];
    const std::string_view qualified = top.name;
    if (const int rc = DeliverPendingText(); rc != 0) return rc;
    return EndOpenElement(qualified, true, true, qualified.substr(top.localAt), top.ns, top.text);
}

int xmlpimpl::EndElement(std::string_view name, bool emptyElement) {
    if (!pending_.empty()) {
        if (const int rc = DeliverPendingText(); rc != 0) return rc;
    }
    const std::string_view qualified = name;
    std::string_view local = qualified;
    int ns = -1;
    const bool namesOpenElement = depth_ > 0 && SameBytes(elements_[depth_ - 1].name, qualified);
    if (namesOpenElement) {
        local = qualified.substr(elements_[depth_ - 1].localAt);
        ns = elements_[depth_ - 1].ns;
    } else if (const int rc = ResolveElementName(qualified, local, ns); rc != 0) {
        return rc;
    }
    return EndOpenElement(qualified, emptyElement, namesOpenElement, local, ns,
                          depth_ > 0 ? std::string_view(elements_[depth_ - 1].text) : "");
}

// The end of an element whose name is resolved: `namesOpenElement` when it is the open one's.
inline int xmlpimpl::EndOpenElement(std::string_view qualified, bool emptyElement,
                                    bool namesOpenElement, std::string_view local, int ns,
                                    std::string_view text) {
    if (!topElementsOnly_ || depth_ <= 1) {
        const std::string_view uri = ns >= 0 ? std::string_view(namespaces_[ns].uri) : "";
        if (const int rc = handler_->EndElement(uri, local, qualified, emptyElement); rc != 0)
            return rc;
    }
    if (depth_ > 0) {
        OpenElement& top = elements_[depth_ - 1];
        if (buildDOM_ && !tree_.EndElement(depth_ - 1, text)) return kOutOfMemory;
        top.text.clear();
        if (strict_ && !namesOpenElement) return kXmlUnbalancedTag;
    } else if (strict_ && !qualified.empty()) {
        return kXmlUnbalancedTag;
    }
    while (namespaceCount_ > 0 && namespaces_[namespaceCount_ - 1].depth == depth_) {
        const int index = --namespaceCount_;
        ForgetResolvedPrefixes();
        if (buildDOM_) tree_.EndScope(tree_.NamespaceRecord(index));
        if (const int rc = handler_->EndNamespaceScope(namespaces_[index].prefix); rc != 0) {
            return rc;
        }
    }
    if (depth_ > 0) --depth_;
    token_.clear();
    return 0;
}

// Where the end tag at `at` (its "<") ends, when it is whole in the piece, has nothing between
// its name and ">" and names the open element; nullptr otherwise.
inline const uint8_t* xmlpimpl::EndTagOfOpenElement(const uint8_t* at, const uint8_t* end) const {
    const OpenElement& top = elements_[depth_ - 1];
    const size_t n = top.name.size();
    const uint8_t* const name = at + 2;
    if (end - at <= static_cast<ptrdiff_t>(n + 2) || at[1] != '/' || at[0] != '<' ||
        name[n] != '>' || !SameShort(name, top.name.data(), n)) {
        return nullptr;
    }
    return name + n + 1;
}

// The open element ends with `text` as all of its text, which is written to its record
// straight from where it stands. Its end tag has been matched, so it is named as it started.
inline int xmlpimpl::EndTextElement(std::string_view text) {
    const OpenElement& top = elements_[depth_ - 1];
    const std::string_view qualified = top.name;
    return EndOpenElement(qualified, false, true, qualified.substr(top.localAt), top.ns, text);
}

// The text run before the "<" at `markup`, when it is all the open element holds and that
// "<" starts the element's end tag: the element ends, with the run as its text (the
// whitespace at its end dropped as in front of any markup, down to `floor` at most), and this
// returns where the end tag ends; otherwise nullptr, and nothing is done.
inline const uint8_t* xmlpimpl::EndElementAfterText(std::string_view run, size_t floor,
                                                    const uint8_t* markup, const uint8_t* end,
                                                    int& rc) {
    if (!elements_[depth_ - 1].text.empty()) return nullptr;
    const uint8_t* const after = EndTagOfOpenElement(markup, end);
    if (after == nullptr) return nullptr;
    const size_t cut = TrimmedLength(run, floor);
    if (cut < run.size()) droppedWhitespaceBeforeMarkup_ = true;
    rc = EndTextElement(run.substr(0, cut));
    return after;
}

int xmlpimpl::SpecialSection() {
    const int rc = handler_->SpecialSection(token_, pending_);
    if (token_ == "CDATA" && depth_ > 0 && buildDOM_) {
        std::string& text = elements_[depth_ - 1].text;
        if (droppedWhitespaceBeforeMarkup_) text += ' ';
        if (text.empty()) {
            text.swap(pending_);  // the body is emptied after this anyway
        } else {
            text += pending_;
        }
    }
    return rc;
}

}  // namespace engine
