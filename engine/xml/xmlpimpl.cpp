#include "engine/xml/xmlpimpl.h"

#include <new>
#include <stdexcept>

#include "engine/base/NumberParse.h"
#include "engine/xml/XmlCodes.h"

namespace engine {

namespace {

// Byte classes. Each state's inner loop runs over the bytes that leave it where it is, so a
// class bit per stopping set keeps those loops to one table look-up a byte.
enum : uint16_t {
    kWhitespace = 1 << 0,
    kNameByte = 1 << 1,
    kTextStop = 1 << 2,           // line feed, "&", "<"
    kLeadByte = 1 << 3,           // first byte of a two-byte character in code page 932
    kAttributeNameStop = 1 << 4,  // whitespace, ">", "=", "/"
    kUnquotedStop = 1 << 5,       // whitespace, "&", ">"
    kSingleQuotedStop = 1 << 6,   // "'", "&"
    kDoubleQuotedStop = 1 << 7,   // '"', "&"
    kEntityNameByte = 1 << 8,     // name bytes and "#"
    kDeclarationStop = 1 << 9,    // ">", "[", '"', "'"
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
            if (c == '#') b |= kEntityNameByte;
            if (c == '\n' || c == '&' || c == '<') b |= kTextStop;
            if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF)) b |= kLeadByte;
            if (c == '>' || c == '=' || c == '/') b |= kAttributeNameStop;
            if (c == '&' || c == '>') b |= kUnquotedStop;
            if (c == '\'' || c == '&') b |= kSingleQuotedStop;
            if (c == '"' || c == '&') b |= kDoubleQuotedStop;
            if (c == '>' || c == '[' || c == '"' || c == '\'') b |= kDeclarationStop;
            bits[c] = b;
        }
    }
};

constexpr ClassTable kClasses;

inline bool Is(uint8_t c, uint16_t bits) {
    return (kClasses.bits[c] & bits) != 0;
}

inline const uint8_t* SkipWhile(const uint8_t* p, const uint8_t* end, uint16_t bits) {
    while (p < end && Is(*p, bits)) ++p;
    return p;
}

inline const uint8_t* SkipUntil(const uint8_t* p, const uint8_t* end, uint16_t bits) {
    while (p < end && !Is(*p, bits)) ++p;
    return p;
}

inline const uint8_t* SkipUntilByte(const uint8_t* p, const uint8_t* end, uint8_t byte) {
    while (p < end && *p != byte) ++p;
    return p;
}

inline void Append(std::string& to, const uint8_t* from, const uint8_t* end) {
    if (end != from) to.append(reinterpret_cast<const char*>(from), end - from);
}

// Length of `s` without its trailing whitespace.
inline size_t TrimmedLength(const std::string& s) {
    size_t n = s.size();
    while (n > 0 && Is(static_cast<uint8_t>(s[n - 1]), kWhitespace)) --n;
    return n;
}

// Names are short: a loop beats a call into the C library here.
inline size_t FindColon(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == ':') return i;
    }
    return std::string_view::npos;
}

inline void DropLast(std::string& s, size_t n) {
    s.resize(s.size() > n ? s.size() - n : 0);
}

}  // namespace

xmlpimpl::xmlpimpl(XmlHandler* handler)
    : handler_(handler ? handler : &none_),
      attributes_(kXmlTableLimit),
      elements_(kXmlTableLimit),
      namespaces_(kXmlTableLimit) {
    Reset();
}

void xmlpimpl::Reset() {
    strict_ = strict;
    buildDOM_ = buildDOM;
    leadBytes_ = codePageSetting == 1;
    tree_.Reset();
    state_ = kText;
    previous_ = beforePrevious_ = 0;
    whitespaceDropped_ = 0;
    error_ = 0;
    pending_.clear();
    token_.clear();
    entityName_.clear();
    entityResult_.clear();
    elementName_.clear();
    attributeName_.clear();
    attributeCount_ = 0;
    depth_ = 0;
    namespaceCount_ = 0;
}

int xmlpimpl::Feed(const char* data, size_t length) {
    if (error_ != 0) return error_;
    const auto* p = reinterpret_cast<const uint8_t*>(data);
    try {
        if (!handler_->WantsRawBytes()) return Run(p, p + length);
        for (size_t i = 0; i < length; ++i) {
            if (const int rc = handler_->RawByte(p[i]); rc != 0) return error_ = rc;
            if (const int rc = Run(p + i, p + i + 1); rc != 0) return rc;
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return error_ = kOutOfMemory;
    } catch (const std::length_error&) {
        return error_ = kOutOfMemory;
    }
}

// One pass of the state machine over [begin, end). Each case either consumes the byte at p
// (possibly with a run of bytes that keep the state) or changes state without consuming it,
// which is how a byte is reprocessed. The common transitions jump straight to the code of
// the next state instead of going round the switch: that indirect jump is what a tight
// state loop spends its time on otherwise.
int xmlpimpl::Run(const uint8_t* const begin, const uint8_t* const end) {
    const uint8_t* p = begin;
    // The bytes before the one at `at`, reaching back into the previous piece when needed.
    auto previous = [&](const uint8_t* at) { return at > begin ? at[-1] : previous_; };
    auto beforePrevious = [&](const uint8_t* at) {
        return at - 1 > begin ? at[-2] : at > begin ? previous_ : beforePrevious_;
    };
    int rc = 0;

// Moves to a state whose code follows directly, once the transition's code is known good.
#define QUORV_XML_GO(next, label)        \
    do {                                 \
        state_ = next;                   \
        if (rc != 0) return error_ = rc; \
        if (p == end) goto done;         \
        goto label;                      \
    } while (0)

    while (p < end) {
        switch (state_) {
            case kText:
            text : {
                const uint8_t* s = p;
                p = SkipUntil(p, end, leadBytes_ ? kTextStop | kLeadByte : kTextStop);
                Append(pending_, s, p);
                if (p == end) break;
                const uint8_t c = *p++;
                if (c == '<') {
                    rc = RuleB();
                    if (whitespaceDropped_ == 1) whitespaceDropped_ = 2;
                    token_.clear();
                    // The tag-open state only hands the next byte on to the tag-name state.
                    state_ = kTagOpen;
                    if (rc != 0) return error_ = rc;
                    if (p == end) goto done;
                    QUORV_XML_GO(kTagName, tagName);
                } else if (c == '&') {
                    entityName_.clear();
                    QUORV_XML_GO(kEntityInText, entity);
                } else if (c == '\n') {
                    pending_ += '\n';
                    rc = RuleC();
                    QUORV_XML_GO(kText, text);
                } else {
                    pending_ += static_cast<char>(c);
                    state_ = kTrailByte;
                }
                break;
            }
            case kTrailByte:
                pending_ += static_cast<char>(*p++);
                QUORV_XML_GO(kText, text);
            case kTagOpen:
                state_ = kTagName;
                [[fallthrough]];
            case kTagName:
            tagName : {
                const uint8_t* s = p;
                p = SkipWhile(p, end, kNameByte);
                Append(token_, s, p);
                if (p == end) break;
                const uint8_t c = *p;
                const uint8_t before = previous(p);
                ++p;
                if (c == '/' && before == '<') {
                    QUORV_XML_GO(kEndTagName, endTagName);
                } else if (c == '!') {
                    token_.clear();
                    state_ = kAfterBang;
                } else if (c == '?') {
                    token_.clear();
                    state_ = kProcessingInstruction;
                } else {
                    if ((rc = RuleA()) != 0) break;
                    elementName_.swap(token_);
                    token_.clear();
                    attributeName_.clear();
                    if (c == '>') {
                        rc = CloseStartTag(before == '/');
                        QUORV_XML_GO(kAfterTag, afterTag);
                    }
                    QUORV_XML_GO(kInTag, inTag);
                }
                break;
            }
            case kInTag:
            inTag : {
                p = SkipWhile(p, end, kWhitespace);
                if (p == end) break;
                const uint8_t c = *p;
                if (c == '/') {
                    ++p;
                } else if (c == '>') {
                    rc = CloseStartTag(previous(p) == '/');
                    ++p;
                    QUORV_XML_GO(kAfterTag, afterTag);
                } else {
                    token_.assign(1, static_cast<char>(c));
                    ++p;
                    QUORV_XML_GO(kAttributeName, attributeName);
                }
                break;
            }
            case kAttributeName:
            attributeName : {
                const uint8_t* s = p;
                p = SkipUntil(p, end, kAttributeNameStop);
                Append(token_, s, p);
                if (p == end) break;
                const uint8_t c = *p;
                const uint8_t before = previous(p);
                ++p;
                attributeName_.swap(token_);
                token_.clear();
                if (c == '=') {
                    QUORV_XML_GO(kValueStart, valueStart);
                } else if (c == '>') {
                    if ((rc = AddAttribute()) == 0) rc = CloseStartTag(before == '/');
                    QUORV_XML_GO(kAfterTag, afterTag);
                } else if (c == '/') {
                    // The "/" of an empty-element tag: go back to the tag so that ">" closes it.
                    rc = AddAttribute();
                    QUORV_XML_GO(kInTag, inTag);
                } else {
                    state_ = kAfterAttributeName;
                }
                break;
            }
            case kAfterAttributeName: {
                const uint8_t c = *p;
                const uint8_t before = previous(p);
                ++p;
                if (Is(c, kWhitespace)) {
                } else if (c == '=') {
                    state_ = kValueStart;
                } else if (c == '>') {
                    if ((rc = AddAttribute()) == 0) rc = CloseStartTag(before == '/');
                } else if (c == '/') {
                    // As above: a "/" here ends the tag, it does not start an attribute name.
                    rc = AddAttribute();
                    state_ = kInTag;
                } else {
                    if ((rc = AddAttribute()) != 0) break;
                    token_.assign(1, static_cast<char>(c));
                    state_ = kAttributeName;
                }
                break;
            }
            case kValueStart:
            valueStart : {
                const uint8_t c = *p++;
                if (c == '"') {
                    QUORV_XML_GO(kDoubleQuotedValue, quotedValue);
                } else if (c == '\'') {
                    QUORV_XML_GO(kSingleQuotedValue, quotedValue);
                } else if (Is(c, kWhitespace)) {
                } else if (c == '&') {
                    entityName_.clear();
                    state_ = kEntityInUnquotedValue;
                } else if (c == '>') {
                    rc = kXmlInvalidMarkup;
                } else {
                    token_.assign(1, static_cast<char>(c));
                    state_ = kUnquotedValue;
                }
                break;
            }
            case kUnquotedValue: {
                const uint8_t* s = p;
                p = SkipUntil(p, end, kUnquotedStop);
                Append(token_, s, p);
                if (p == end) break;
                const uint8_t c = *p;
                const uint8_t before = previous(p);
                ++p;
                if (c == '&') {
                    entityName_.clear();
                    state_ = kEntityInUnquotedValue;
                } else if (c == '>') {
                    if (before == '/') DropLast(token_, 1);
                    if ((rc = AddAttribute()) == 0) rc = CloseStartTag(before == '/');
                } else {
                    rc = AddAttribute();
                    state_ = kInTag;
                }
                break;
            }
            case kSingleQuotedValue:
            case kDoubleQuotedValue:
            quotedValue : {
                const bool single = state_ == kSingleQuotedValue;
                const uint8_t* s = p;
                p = SkipUntil(p, end, single ? kSingleQuotedStop : kDoubleQuotedStop);
                Append(token_, s, p);
                if (p == end) break;
                if (*p++ == '&') {
                    entityName_.clear();
                    QUORV_XML_GO(single ? kEntityInSingleQuotedValue : kEntityInDoubleQuotedValue,
                                 entity);
                }
                rc = AddAttribute();
                QUORV_XML_GO(kInTag, inTag);
            }
            case kEntityInText:
            case kEntityInUnquotedValue:
            case kEntityInSingleQuotedValue:
            case kEntityInDoubleQuotedValue:
            entity : {
                const uint8_t* s = p;
                p = SkipWhile(p, end, kEntityNameByte);
                Append(entityName_, s, p);
                if (p == end) break;
                const bool semicolon = *p == ';';
                if (semicolon) ++p;
                if (state_ == kEntityInText) {
                    rc = ResolveEntity(semicolon, pending_);
                    QUORV_XML_GO(kText, text);
                }
                rc = ResolveEntity(semicolon, token_);
                if (state_ == kEntityInUnquotedValue) {
                    state_ = kUnquotedValue;
                    break;
                }
                QUORV_XML_GO(
                    state_ == kEntityInSingleQuotedValue ? kSingleQuotedValue : kDoubleQuotedValue,
                    quotedValue);
            }
            case kEndTagName:
            endTagName : {
                const uint8_t* s = p;
                p = SkipWhile(p, end, kNameByte);
                Append(token_, s, p);
                if (p == end) break;
                state_ = kEndTagEnd;
                [[fallthrough]];
            }
            case kEndTagEnd: {
                p = SkipWhile(p, end, kWhitespace);
                if (p == end) break;
                const uint8_t c = *p++;
                rc = EndElement(token_, false);
                if (c == '>') QUORV_XML_GO(kAfterTag, afterTag);
                state_ = kAfterEndTag;
                break;
            }
            case kAfterEndTag:
                rc = kXmlInvalidMarkup;
                break;
            case kAfterTag:
            afterTag : {
                const uint8_t* s = p;
                p = SkipWhile(p, end, kWhitespace);
                Append(pending_, s, p);
                if (p == end) break;
                RuleD();
                QUORV_XML_GO(kText, text);
            }
            case kProcessingInstruction: {
                const uint8_t* s = p;
                p = SkipUntilByte(p, end, '>');
                Append(token_, s, p);
                if (p == end) break;
                if (previous(p) == '?') {
                    DropLast(token_, 1);
                    if ((rc = RuleB()) == 0) rc = handler_->ProcessingInstruction(token_);
                    token_.clear();
                    state_ = kAfterTag;
                } else {
                    token_ += '>';
                }
                ++p;
                break;
            }
            case kAfterBang: {
                const uint8_t c = *p++;
                if (c == '[') {
                    state_ = kSectionKeyword;
                } else {
                    token_ += static_cast<char>(c);
                    state_ = c == '-' ? kAfterBangDash : kDeclaration;
                }
                break;
            }
            case kAfterBangDash: {
                const uint8_t c = *p++;
                if (c == '-') {
                    token_.clear();
                    state_ = kComment;
                } else {
                    token_ += static_cast<char>(c);
                    state_ = kDeclaration;
                }
                break;
            }
            case kComment: {
                const uint8_t* s = p;
                p = SkipUntilByte(p, end, '>');
                Append(token_, s, p);
                if (p == end) break;
                if (previous(p) == '-' && beforePrevious(p) == '-') {
                    DropLast(token_, 2);
                    if ((rc = RuleB()) == 0) rc = handler_->Comment(token_);
                    token_.clear();
                    state_ = kAfterTag;
                } else {
                    token_ += '>';
                }
                ++p;
                break;
            }
            case kDeclaration: {
                const uint8_t* s = p;
                p = SkipUntil(p, end, kDeclarationStop);
                Append(token_, s, p);
                if (p == end) break;
                const uint8_t c = *p++;
                if (c == '>') {
                    if ((rc = RuleB()) == 0) rc = handler_->MarkupDeclaration(token_);
                    token_.clear();
                    state_ = kAfterTag;
                } else {
                    token_ += static_cast<char>(c);
                    state_ = c == '['   ? kDeclarationSubset
                             : c == '"' ? kDeclarationDoubleQuoted
                                        : kDeclarationSingleQuoted;
                }
                break;
            }
            case kDeclarationSingleQuoted:
            case kDeclarationDoubleQuoted:
            case kDeclarationSubset: {
                const uint8_t close = state_ == kDeclarationSingleQuoted   ? '\''
                                      : state_ == kDeclarationDoubleQuoted ? '"'
                                                                           : ']';
                const uint8_t* s = p;
                p = SkipUntilByte(p, end, close);
                Append(token_, s, p);
                if (p == end) break;
                token_ += static_cast<char>(*p++);
                state_ = kDeclaration;
                break;
            }
            case kSectionKeyword: {
                const uint8_t c = *p++;
                if (c == '[') {
                    state_ = kSectionBody;
                } else if (!Is(c, kWhitespace)) {
                    token_ += static_cast<char>(c);
                }
                break;
            }
            case kSectionBody: {
                const uint8_t* s = p;
                p = SkipUntilByte(p, end, '>');
                Append(pending_, s, p);
                if (p == end) break;
                if (previous(p) == ']' && beforePrevious(p) == ']') {
                    DropLast(pending_, 2);
                    rc = SpecialSection();
                    token_.clear();
                    pending_.clear();
                    state_ = kText;
                } else {
                    pending_ += '>';
                }
                ++p;
                break;
            }
        }
        if (rc != 0) return error_ = rc;
    }
#undef QUORV_XML_GO

done:
    const size_t n = static_cast<size_t>(end - begin);
    if (n >= 2) {
        beforePrevious_ = end[-2];
        previous_ = end[-1];
    } else if (n == 1) {
        beforePrevious_ = previous_;
        previous_ = end[-1];
    }
    return 0;
}

int xmlpimpl::Deliver(std::string_view text) {
    const int rc = handler_->CharacterData(text);
    if (depth_ > 0 && buildDOM_) elements_[depth_ - 1].text.append(text);
    return rc;
}

int xmlpimpl::RuleA() {
    if (pending_.empty()) return 0;
    const int rc = Deliver(pending_);
    pending_.clear();
    return rc;
}

int xmlpimpl::RuleB() {
    if (pending_.empty()) return 0;
    const size_t cut = TrimmedLength(pending_);
    const std::string_view all = pending_;
    int rc = 0;
    if (cut > 0) rc = Deliver(all.substr(0, cut));
    if (rc == 0 && cut < all.size() && !(depth_ == 0 && cut > 0)) {
        rc = handler_->IgnorableWhitespace(all.substr(cut));
        whitespaceDropped_ = 1;
    }
    pending_.clear();
    return rc;
}

int xmlpimpl::RuleC() {
    const size_t cut = TrimmedLength(pending_);
    if (cut == 0) return 0;
    const int rc = Deliver(std::string_view(pending_).substr(0, cut));
    if (depth_ == 0) {
        pending_.clear();
    } else {
        pending_.erase(0, cut);
    }
    return rc;
}

void xmlpimpl::RuleD() {
    if (pending_.empty()) return;
    handler_->IgnorableWhitespace(pending_);
    pending_.clear();
}

int xmlpimpl::ResolveEntity(bool semicolon, std::string& target) {
    if (const int rc = RuleA(); rc != 0) return rc;
    const std::string& name = entityName_;
    entityResult_.clear();
    bool resolved = true;
    // The five names, matched without a string comparison per name: every entity of an
    // escaped HTML description passes here.
    char named = 0;
    switch (name.size()) {
        case 2:
            if (name[1] == 't') named = name[0] == 'l' ? '<' : name[0] == 'g' ? '>' : 0;
            break;
        case 3:
            if (name[0] == 'a' && name[1] == 'm' && name[2] == 'p') named = '&';
            break;
        case 4:
            if (name == "apos") named = '\'';
            if (name == "quot") named = '"';
            break;
        default:
            break;
    }
    if (named != 0) {
        entityResult_ = named;
    } else if (!name.empty() && name[0] == '#') {
        size_t i = 1;
        const bool negative = i < name.size() && name[i] == '-';
        if (negative) ++i;
        // Saturates above the byte range, so twenty digits cannot overflow.
        uint64_t value = 0;
        ScanDecimal(name.substr(i), 1000, value);
        if (value > 255 || (negative && value != 0)) {
            resolved = false;
        } else if (value != 0) {
            entityResult_ = static_cast<char>(value);
        }
    } else {
        resolved = false;
    }
    if (!resolved) {
        entityResult_ = '&';
        entityResult_ += name;
        if (semicolon) entityResult_ += ';';
    }
    const int rc = handler_->EntityReference(name, entityResult_);
    target += entityResult_;
    return rc;
}

int xmlpimpl::FindNamespace(std::string_view prefix) const {
    for (int i = namespaceCount_ - 1; i >= 0; --i) {
        if (namespaces_[i].prefix == prefix) return i;
    }
    return -1;
}

int xmlpimpl::AddAttribute() {
    if (strict_ && attributeName_.size() >= 5 && attributeName_[0] == 'x' &&
        attributeName_.compare(0, 5, "xmlns") == 0) {
        if (namespaceCount_ == kXmlTableLimit) return kOutOfMemory;
        const int index = namespaceCount_++;
        Namespace& ns = namespaces_[index];
        const size_t skip = attributeName_.size() > 5 && attributeName_[5] == ':' ? 6 : 5;
        ns.prefix.assign(attributeName_, skip);
        ns.uri.swap(token_);
        ns.depth = static_cast<uint16_t>(depth_ + 1);
        attributeName_.clear();
        token_.clear();
        if (const int rc = handler_->StartNamespaceScope(ns.prefix, ns.uri); rc != 0) return rc;
        if (buildDOM_) {
            const uint32_t record = tree_.AppendNamespace(ns.prefix, ns.uri);
            if (record == 0) return kOutOfMemory;
            tree_.SetNamespaceRecord(index, record);
        }
        return 0;
    }
    if (attributeCount_ == kXmlTableLimit) return kOutOfMemory;
    Attribute& a = attributes_[attributeCount_++];
    a.name.swap(attributeName_);
    a.value.swap(token_);
    attributeName_.clear();
    token_.clear();
    return 0;
}

int xmlpimpl::CloseStartTag(bool emptyElement) {
    int rc = StartElement(emptyElement);
    if (rc == 0 && emptyElement) rc = EndElement(elementName_, true);
    elementName_.clear();
    state_ = kAfterTag;
    return rc;
}

// An element's prefix names a namespace in scope, or its name has none and takes the default.
int xmlpimpl::ResolveElementName(std::string_view qualified, std::string_view& local,
                                 int& ns) const {
    if (!strict_) return 0;
    const size_t colon = FindColon(qualified);
    if (colon == std::string_view::npos) {
        ns = FindNamespace({});
        return 0;
    }
    local = qualified.substr(colon + 1);
    ns = FindNamespace(qualified.substr(0, colon));
    return ns < 0 ? kXmlUnknownElementPrefix : 0;
}

int xmlpimpl::StartElement(bool emptyElement) {
    if (depth_ == kXmlTableLimit) return kOutOfMemory;
    OpenElement& top = elements_[depth_++];
    top.name.assign(elementName_);
    top.text.clear();

    const std::string_view qualified = elementName_;
    std::string_view local = qualified;
    int ns = -1;
    if (const int rc = ResolveElementName(qualified, local, ns); rc != 0) return rc;
    const std::string_view uri = ns >= 0 ? std::string_view(namespaces_[ns].uri) : "";
    if (const int rc = handler_->StartElement(uri, local, qualified, emptyElement); rc != 0) {
        return rc;
    }
    // Every attribute prefix is resolved before anything is written, so that a tag that
    // fails with 203 leaves no element record whose attributes are missing.
    for (int i = 0; i < attributeCount_; ++i) {
        Attribute& a = attributes_[i];
        a.record = 0;
        a.localAt = 0;
        const size_t colon = strict_ ? FindColon(a.name) : std::string::npos;
        if (colon == std::string::npos) continue;
        const std::string_view prefix = std::string_view(a.name).substr(0, colon);
        a.localAt = colon + 1;
        const int found = FindNamespace(prefix);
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
        const uint32_t element = tree_.AppendElement(local, depth_ - 1, record, emptyElement,
                                                     static_cast<uint32_t>(attributeCount_));
        if (element == 0) return kOutOfMemory;
        for (int i = 0; i < attributeCount_; ++i) {
            const Attribute& a = attributes_[i];
            if (!tree_.AppendAttribute(std::string_view(a.name).substr(a.localAt), a.value,
                                       a.record)) {
                tree_.SetAttributeCount(element, static_cast<uint32_t>(i));
                return kOutOfMemory;
            }
        }
    }
    attributeCount_ = 0;
    return 0;
}

int xmlpimpl::EndElement(const std::string& name, bool emptyElement) {
    if (const int rc = RuleA(); rc != 0) return rc;
    const std::string_view qualified = name;
    std::string_view local = qualified;
    int ns = -1;
    if (const int rc = ResolveElementName(qualified, local, ns); rc != 0) return rc;
    const std::string_view uri = ns >= 0 ? std::string_view(namespaces_[ns].uri) : "";
    if (const int rc = handler_->EndElement(uri, local, qualified, emptyElement); rc != 0) {
        return rc;
    }
    if (depth_ > 0) {
        OpenElement& top = elements_[depth_ - 1];
        if (buildDOM_ && !tree_.EndElement(depth_ - 1, top.text)) return kOutOfMemory;
        top.text.clear();
        if (strict_ && top.name != qualified) return kXmlUnbalancedTag;
    } else if (strict_ && !qualified.empty()) {
        return kXmlUnbalancedTag;
    }
    while (namespaceCount_ > 0 && namespaces_[namespaceCount_ - 1].depth == depth_) {
        const int index = --namespaceCount_;
        if (buildDOM_) tree_.EndScope(tree_.NamespaceRecord(index));
        if (const int rc = handler_->EndNamespaceScope(namespaces_[index].prefix); rc != 0) {
            return rc;
        }
    }
    if (depth_ > 0) --depth_;
    token_.clear();
    return 0;
}

int xmlpimpl::SpecialSection() {
    const int rc = handler_->SpecialSection(token_, pending_);
    if (token_ == "CDATA" && depth_ > 0 && buildDOM_) {
        std::string& text = elements_[depth_ - 1].text;
        if (whitespaceDropped_ == 2) text += ' ';
        text += pending_;
    }
    return rc;
}

}  // namespace engine
