#include "engine/feed/text_code_page.h"

#include <climits>
#include <cstring>
#include <new>

#include "engine/base/AsciiCase.h"
#include "engine/base/ResultCodes.h"
#include "engine/feed/feed_model.h"
#include "platform/win32.h"

namespace engine {
namespace {

using WideText = std::basic_string<WCHAR>;

struct EncodingName {
    std::string_view name;
    unsigned codePage;
};

// The names feeds declare, and the code pages Windows knows them by.
constexpr EncodingName kEncodingNames[] = {
    {"utf-8", kCodePageUtf8},
    {"utf8", kCodePageUtf8},
    {"utf-16", kCodePageUtf16LE},
    {"utf-16le", kCodePageUtf16LE},
    {"utf-16be", kCodePageUtf16BE},
    {"iso-8859-1", 28591},
    {"iso_8859-1", 28591},
    {"latin1", 28591},
    {"l1", 28591},
    {"us-ascii", 28591},
    {"ascii", 28591},
    {"windows-1252", 1252},
    {"cp1252", 1252},
    {"x-cp1252", 1252},
    {"shift_jis", 932},
    {"shift-jis", 932},
    {"sjis", 932},
    {"x-sjis", 932},
    {"windows-31j", 932},
    {"cp932", 932},
    {"ms_kanji", 932},
};

// "windows-NNNN" and "cpNNNN" name the code page NNNN.
unsigned NumberedCodePage(std::string_view name) {
    for (std::string_view prefix : {std::string_view("windows-"), std::string_view("cp")}) {
        if (name.size() <= prefix.size() || !EqualsNoCase(name.substr(0, prefix.size()), prefix))
            continue;
        unsigned value = 0;
        for (char c : name.substr(prefix.size())) {
            if (c < '0' || c > '9' || value > 65535) return 0;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        return value <= 65535 ? value : 0;
    }
    return 0;
}

unsigned CodePageForName(std::string_view name) {
    for (const EncodingName& e : kEncodingNames)
        if (EqualsNoCase(name, e.name)) return e.codePage;
    const unsigned numbered = NumberedCodePage(name);
    return numbered != 0 && IsValidCodePage(numbered) ? numbered : kCodePageUtf8;
}

bool ToWide(std::string_view text, unsigned codePage, WideText& out) {
    out.clear();
    if (text.empty()) return true;
    if (codePage == kCodePageUtf16LE || codePage == kCodePageUtf16BE) {
        // Windows converts these only in managed code: the bytes are the code units.
        const bool little = codePage == kCodePageUtf16LE;
        out.reserve(text.size() / 2);
        for (size_t i = 0; i + 1 < text.size(); i += 2) {
            const auto lo = static_cast<unsigned char>(text[i + (little ? 0 : 1)]);
            const auto hi = static_cast<unsigned char>(text[i + (little ? 1 : 0)]);
            out.push_back(static_cast<WCHAR>(hi << 8 | lo));
        }
        return true;
    }
    if (text.size() > INT_MAX) return false;
    const int n = static_cast<int>(text.size());
    // No byte gives more than one code unit but a UTF-8 sequence of four, which gives two:
    // the text's length is room enough, and one call does.
    out.resize(text.size());
    const int got = MultiByteToWideChar(codePage, 0, text.data(), n, out.data(), n);
    if (got <= 0) return false;
    out.resize(static_cast<size_t>(got));
    return true;
}

bool FromWide(const WideText& wide, unsigned codePage, std::string& out) {
    out.clear();
    if (wide.empty()) return true;
    if (wide.size() > INT_MAX / 3) return false;
    const int n = static_cast<int>(wide.size());
    // A code unit takes at most three bytes of UTF-8, and two of a double-byte code page.
    const int room = n * 3;
    out.resize(static_cast<size_t>(room));
    const int got =
        WideCharToMultiByte(codePage, 0, wide.data(), n, out.data(), room, nullptr, nullptr);
    if (got <= 0) return false;
    out.resize(static_cast<size_t>(got));
    return true;
}

// Whole blocks of 256 bytes first, their words' flags folded with OR in a loop the compiler can
// turn into vector instructions (large enough that folding the result costs little, and
// word-wide where there are none), then eight bytes at a time: the texts of most feeds are
// ASCII throughout, and a whole document is checked before it is read. `flags(word)` sets the
// top bit of every byte of the word that ends the prefix; `ends(byte)` says it of one byte.
template <class WordFlags, class ByteEnds>
size_t PrefixBefore(std::string_view text, WordFlags flags, ByteEnds ends) {
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    const char* p = text.data();
    const size_t n = text.size();
    size_t i = 0;
    for (; i + 256 <= n; i += 256) {
        uint64_t any = 0;
        for (size_t k = 0; k < 256; k += 8) {
            uint64_t word;
            std::memcpy(&word, p + i + k, 8);
            any |= flags(word);
        }
        if (any & kHighBits) break;
    }
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (flags(word) & kHighBits) break;
    }
    while (i < n && !ends(static_cast<unsigned char>(p[i]))) ++i;
    return i;
}

size_t AsciiPrefix(std::string_view text) {
    return PrefixBefore(
        text, [](uint64_t word) { return word; }, [](unsigned char c) { return c >= 0x80; });
}

// Converts one element's value and attribute values in place.
int32_t ConvertElement(FeedElement& e, unsigned codePage, std::string& scratch) {
    if (!IsAscii(e.Value())) {
        if (!ConvertText(e.Value(), kCodePageUtf8, codePage, scratch)) return 0;
        if (int32_t rc = e.SetValue(scratch)) return rc;
    }
    for (uint32_t k = 0; k < e.AttributeCount(); ++k) {
        const std::string_view value = e.AttributeValues().Get(k);
        if (IsAscii(value)) continue;
        if (!ConvertText(value, kCodePageUtf8, codePage, scratch)) return 0;
        const std::string name(e.AttributeNames().Get(k));
        if (int32_t rc = e.SetAttribute(name, scratch)) return rc;
    }
    return 0;
}

// Feeds are mostly ASCII: an element is only made ready for writing when it has a text to
// convert, so the section keeps knowing that it holds no memory of its own beyond its storage.
bool NeedsConversion(const FeedElement& e) {
    if (!IsAscii(e.Value())) return true;
    for (uint32_t k = 0; k < e.AttributeCount(); ++k)
        if (!IsAscii(e.AttributeValues().Get(k))) return true;
    return false;
}

int32_t ConvertSection(FeedSection& s, unsigned codePage, std::string& scratch) {
    bool converted = false;
    for (size_t i = 0; i < s.PredefinedCount(); ++i) {
        if (!NeedsConversion(s.Predefined(i))) continue;
        FeedElement* e = s.MutablePredefined(i, 0);
        if (!e) return kOutOfMemory;
        if (int32_t rc = ConvertElement(*e, codePage, scratch)) return rc;
        converted = true;
    }
    for (size_t i = 0; i < s.ExtraCount(); ++i) {
        if (!NeedsConversion(s.Extra(i))) continue;
        if (int32_t rc = ConvertElement(s.MutableExtra(i), codePage, scratch)) return rc;
        converted = true;
    }
    if (converted) s.RefreshHeapFlag();
    return 0;
}

}  // namespace

std::string_view DeclaredEncoding(std::string_view document) {
    if (document.starts_with("\xEF\xBB\xBF")) document.remove_prefix(3);
    if (!document.starts_with("<?xml")) return {};
    const size_t end = document.find("?>");
    const std::string_view declaration = document.substr(0, end);
    size_t at = declaration.find("encoding");
    if (at == std::string_view::npos) return {};
    at += 8;
    while (at < declaration.size() && (declaration[at] == ' ' || declaration[at] == '\t' ||
                                       declaration[at] == '\r' || declaration[at] == '\n'))
        ++at;
    if (at >= declaration.size() || declaration[at] != '=') return {};
    ++at;
    while (at < declaration.size() && (declaration[at] == ' ' || declaration[at] == '\t')) ++at;
    if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\'')) return {};
    const char quote = declaration[at++];
    const size_t close = declaration.find(quote, at);
    if (close == std::string_view::npos) return {};
    // Only a name an XML declaration can carry counts (a letter, then letters, digits, ".", "_"
    // and "-"): the name is written back into the declaration of the document we produce, and
    // anything else there would make it unreadable.
    const std::string_view name = declaration.substr(at, close - at);
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (name.empty() || !letter(name[0])) return {};
    for (char c : name)
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '.' && c != '_' && c != '-') return {};
    return name;
}

unsigned DocumentCodePage(std::string_view d) {
    if (d.starts_with("\xEF\xBB\xBF")) return kCodePageUtf8;
    if (d.starts_with("\xFF\xFE")) return kCodePageUtf16LE;
    if (d.starts_with("\xFE\xFF")) return kCodePageUtf16BE;
    if (d.starts_with(std::string_view("<\0?\0", 4))) return kCodePageUtf16LE;
    if (d.starts_with(std::string_view("\0<\0?", 4))) return kCodePageUtf16BE;
    const std::string_view declared = DeclaredEncoding(d);
    if (declared.empty()) return kCodePageUtf8;
    const unsigned named = CodePageForName(declared);
    // A document in bytes cannot be in UTF-16, whatever it says; its bytes are taken as UTF-8.
    return named == kCodePageUtf16LE || named == kCodePageUtf16BE ? kCodePageUtf8 : named;
}

std::string_view DecodeDocument(std::string_view document, std::string& storage, bool* ascii) {
    if (ascii) *ascii = false;
    const unsigned codePage = DocumentCodePage(document);
    if (document.starts_with("\xEF\xBB\xBF")) {
        document.remove_prefix(3);
    } else if (document.starts_with("\xFF\xFE") || document.starts_with("\xFE\xFF")) {
        document.remove_prefix(2);
    }
    // Most feeds are UTF-8 already, or ASCII under any name: they need no second copy.
    const bool bytes = codePage != kCodePageUtf16LE && codePage != kCodePageUtf16BE;
    if (bytes && IsAscii(document)) {
        if (ascii) *ascii = true;
        return document;
    }
    if (codePage == kCodePageUtf8 && IsUtf8(document)) return document;
    if (!ConvertText(document, codePage, kCodePageUtf8, storage)) return document;
    return storage;
}

bool IsUtf8(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        if (s[i] < 0x80) {
            i += AsciiPrefix(bytes.substr(i));
            continue;
        }
        size_t need = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // the range of the first continuation byte
        if (s[i] >= 0xC2 && s[i] <= 0xDF) {
            need = 1;
        } else if (s[i] >= 0xE0 && s[i] <= 0xEF) {
            need = 2;
            if (s[i] == 0xE0) lo = 0xA0;
            if (s[i] == 0xED) hi = 0x9F;
        } else if (s[i] >= 0xF0 && s[i] <= 0xF4) {
            need = 3;
            if (s[i] == 0xF0) lo = 0x90;
            if (s[i] == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        if (i + need >= n) return false;
        if (s[i + 1] < lo || s[i + 1] > hi) return false;
        for (size_t k = 2; k <= need; ++k)
            if ((s[i + k] & 0xC0) != 0x80) return false;
        i += need + 1;
    }
    return true;
}

bool IsAscii(std::string_view bytes) {
    return AsciiPrefix(bytes) == bytes.size();
}

bool IsAsciiWithoutZero(std::string_view bytes) {
    // In (w - 0x01..01) | w a byte's top bit is set where that byte is zero or 0x80 and above:
    // without a zero byte the subtraction borrows nowhere, and a zero byte ends the prefix
    // anyway.
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    return PrefixBefore(
               bytes, [](uint64_t word) { return (word - kOnes) | word; },
               [](unsigned char c) { return c == 0 || c >= 0x80; }) == bytes.size();
}

bool HasCharacterReference(std::string_view text) {
    // Looked for by the "#", which is rare in feeds, where "&" is everywhere.
    for (size_t at = text.find('#', 1); at != std::string_view::npos; at = text.find('#', at + 1))
        if (text[at - 1] == '&') return true;
    return false;
}

bool ConvertText(std::string_view text, unsigned from, unsigned to, std::string& out) {
    try {
        WideText wide;
        if (!ToWide(text, from, wide) || !FromWide(wide, to, out)) {
            out.clear();
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        out.clear();
        return false;
    }
}

void AppendUtf8(std::string& out, uint32_t c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    WideText wide;
    if (c >= 0x10000) {
        wide.push_back(static_cast<WCHAR>(0xD800 + ((c - 0x10000) >> 10)));
        wide.push_back(static_cast<WCHAR>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
        wide.push_back(static_cast<WCHAR>(c));
    }
    std::string bytes;
    if (FromWide(wide, kCodePageUtf8, bytes)) out.append(bytes);
}

int32_t ConvertModelTexts(FeedModel& model, unsigned codePage) {
    if (codePage == kCodePageUtf8) return 0;
    try {
        std::string scratch;
        FeedSection* sections[] = {&model.Channel(), &model.Image(), &model.TextInput()};
        for (FeedSection* s : sections)
            if (int32_t rc = ConvertSection(*s, codePage, scratch)) return rc;
        for (size_t i = 1; i <= model.ItemCount(); ++i)
            if (int32_t rc = ConvertSection(model.Item(i), codePage, scratch)) return rc;
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    return 0;
}

}  // namespace engine
