#include "engine/xml/XmlDocument.h"

#include <algorithm>
#include <cstring>

#include "engine/base/AsciiCase.h"
#include "engine/base/NumberParse.h"
#include "engine/xml/RecordTree.h"
#include "engine/xml/xmlpimpl.h"

namespace engine {

namespace {

// Handed out for "nothing": empty, and zero-terminated like every view into the tree.
constexpr std::string_view kNothing = "";

bool IsNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

bool IsNameByte(char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

bool IsName(std::string_view s) {
    if (s.empty() || !IsNameStart(s[0])) return false;
    for (char c : s.substr(1)) {
        if (!IsNameByte(c)) return false;
    }
    return true;
}

// A step names an element by its URI and local name, by prefix:local, or by its local name.
bool ElementMatches(const RecordTree& tree, uint32_t element, std::string_view step) {
    const std::string_view local = tree.ElementLocalName(element);
    const uint32_t ns = tree.ElementNamespace(element);
    const std::string_view uri = tree.NamespaceURI(ns);
    if (!uri.empty() && step.size() == uri.size() + local.size() && step.starts_with(uri) &&
        step.substr(uri.size()) == local) {
        return true;
    }
    const std::string_view prefix = tree.NamespacePrefix(ns);
    if (!prefix.empty() && step.size() == prefix.size() + 1 + local.size() &&
        step.starts_with(prefix) && step[prefix.size()] == ':' &&
        step.substr(prefix.size() + 1) == local) {
        return true;
    }
    return step == local;
}

}  // namespace

// The document object's own handler: it counts open elements, and at the root hands the
// declarations in scope to the receiver.
class XmlDocument::Handler final : public XmlHandler {
  public:
    // Only the root matters to it: nested elements are neither counted nor reported to it.
    explicit Handler(XmlDocument& document) : XmlHandler(false, false), document_(document) {
        ObserveEntities(false);
        ObserveNestedElements(false);
    }

    // References matter to it only while there is a resolver to hand them to.
    void FollowResolver() { ObserveEntities(static_cast<bool>(document_.entityResolver_)); }

    int StartElement(std::string_view, std::string_view, std::string_view, bool) override {
        if (depth == 0 && document_.receiver_) {
            const xmlpimpl& parser = *document_.parser_;
            for (int i = 0; i < parser.NamespaceCount(); ++i) {
                const xmlpimpl::Namespace& ns = parser.NamespaceAt(i);
                if (const int rc = document_.receiver_(ns.prefix, ns.uri); rc != 0) return rc;
            }
        }
        ++depth;
        return 0;
    }

    int EntityReference(std::string_view name, std::string& replacement) override {
        if (document_.entityResolver_) document_.entityResolver_(name, replacement);
        return 0;
    }

    int EndElement(std::string_view, std::string_view, std::string_view, bool) override {
        // An empty end tag "</>" with nothing open is accepted; it must not push the count
        // below zero, or the next top-level element would not be taken for a root.
        if (depth > 0) --depth;
        return 0;
    }

    int depth = 0;

  private:
    XmlDocument& document_;
};

XmlDocument::XmlDocument(unsigned ansiCodePage)
    : handler_(std::make_unique<Handler>(*this)),
      parser_(std::make_unique<xmlpimpl>(handler_.get())) {
    SetCodePage(ansiCodePage);
    Prepare();
}

XmlDocument::~XmlDocument() = default;

void XmlDocument::SetEntityResolver(EntityResolver resolver) {
    entityResolver_ = std::move(resolver);
    handler_->FollowResolver();
}

const RecordTree& XmlDocument::Tree() const {
    return parser_->Tree();
}

int XmlDocument::Fail(int code, const char* text) {
    lastError_ = code;
    lastErrorText_ = text;
    return code;
}

void XmlDocument::Prepare() {
    parser_->buildDOM = true;
    parser_->strict = true;
    handler_->depth = 0;
    parser_->codePageSetting = codePageSetting_;
    parser_->Reset();
    path_.clear();
    ForgetChildren();
    siblingSteps_ = 0;
}

void* XmlDocument::TakeTreeStorage() {
    void* storage = parser_->Tree().ReleaseBuffer();
    Prepare();
    return storage;
}

int XmlDocument::Parse(const char* text) {
    return Parse(text ? std::string_view(text) : std::string_view());
}

int XmlDocument::Parse(std::string_view bytes) {
    size_t length = 0;
    return Parse(bytes, length);
}

int XmlDocument::Parse(std::string_view bytes, size_t& length) {
    length = 0;
    if (bytes.empty()) return 0;
    // The search for the end and the parse go through the bytes a piece at a time, so that
    // the parser reads each piece while the search has just brought it into the cache: a
    // document larger than the cache is fetched from memory once instead of twice.
    constexpr size_t kPiece = 64 * 1024;
    parser_->Tree().ExpectDocument(bytes.size());
    int rc = 0;
    for (size_t at = 0; at < bytes.size() && rc == 0;) {
        const size_t n = std::min(kPiece, bytes.size() - at);
        const void* zero = std::memchr(bytes.data() + at, 0, n);
        const size_t take =
            zero ? static_cast<size_t>(static_cast<const char*>(zero) - (bytes.data() + at)) : n;
        rc = parser_->Feed(bytes.data() + at, take);
        at += take;
        length = at;
        if (zero) break;
    }
    parser_->Tree().ReleaseSpare();
    ForgetChildren();
    return rc == 0 ? 0 : Fail(rc, XmlErrorText(rc));
}

void XmlDocument::ForgetChildren() {
    for (ChildMemo& m : memo_) m = ChildMemo{};
    memoClock_ = 0;
}

uint32_t XmlDocument::NthChild(uint32_t parent, int32_t n) {
    const RecordTree& tree = parser_->Tree();
    // The reader keeps a few parents in use at once (root, channel, the current item): the
    // least recently used memo makes room, so a parent in steady use keeps its place.
    ChildMemo* memo = nullptr;
    ChildMemo* oldest = &memo_[0];
    for (ChildMemo& m : memo_) {
        if (m.parent == parent) memo = &m;
        if (m.used < oldest->used) oldest = &m;
    }
    uint32_t child;
    int32_t at;
    if (memo != nullptr && memo->index <= n) {
        child = memo->child;
        at = memo->index;
    } else {
        child = tree.FirstChild(parent);
        at = 1;
    }
    while (child != 0 && at < n) {
        child = tree.NextSibling(child);
        ++at;
        ++siblingSteps_;
    }
    if (child == 0) return 0;
    if (memo == nullptr) memo = oldest;
    *memo = ChildMemo{parent, n, child, ++memoClock_};
    return child;
}

int XmlDocument::SetXPath(std::string_view path) {
    path_.assign(path);
    if (path.empty()) return 0;
    RecordTree& tree = parser_->Tree();
    if (tree.Root() == 0) return Fail(kXmlNoTree, XmlErrorText(kXmlNoTree));

    const size_t n = path.size();
    size_t i = 0;
    if (path[0] == '/') {
        tree.SetCursor(tree.Root());
        i = 1;
        if (i == n) return 0;
        const size_t slash = path.find('/', i);
        const size_t j = slash == std::string_view::npos ? n : slash;
        const std::string_view step = path.substr(i, j - i);
        if (!IsName(step)) return Fail(kXmlInvalidXPath, XmlErrorText(kXmlInvalidXPath));
        if (!ElementMatches(tree, tree.Root(), step)) {
            return Fail(kXmlTopElementMismatch, XmlErrorText(kXmlTopElementMismatch));
        }
        i = j;
    }

    for (;;) {
        while (i < n && path[i] == '/') ++i;
        if (i == n) return 0;
        const uint32_t current = tree.Cursor();
        if (path[i] == '[') {
            const size_t close = path.find(']', i);
            if (current == 0) {
                i = close == std::string_view::npos ? n : close + 1;
                continue;
            }
            if (close == std::string_view::npos || close == i + 1) {
                return Fail(kXmlInvalidXPath, XmlErrorText(kXmlInvalidXPath));
            }
            // Saturates: any index past the largest child count is simply too large.
            const std::string_view digits = path.substr(i + 1, close - i - 1);
            uint64_t index = 0;
            if (ScanDecimal(digits, uint64_t{INT32_MAX} + 1, index) != digits.size())
                return Fail(kXmlInvalidXPath, XmlErrorText(kXmlInvalidXPath));
            const int32_t count = tree.ChildCount(current);
            const uint32_t child = index < 1 || static_cast<int64_t>(index) > count
                                       ? 0
                                       : NthChild(current, static_cast<int32_t>(index));
            if (child == 0) return Fail(kXmlInvalidXPath, XmlErrorText(kXmlInvalidXPath));
            tree.SetCursor(child);
            i = close + 1;
        } else {
            const size_t slash = path.find('/', i);
            const size_t j = slash == std::string_view::npos ? n : slash;
            const std::string_view step = path.substr(i, j - i);
            i = j;
            if (current == 0) continue;
            if (!IsName(step)) return Fail(kXmlInvalidXPath, XmlErrorText(kXmlInvalidXPath));
            const int32_t count = tree.ChildCount(current);
            uint32_t child = tree.FirstChild(current);
            for (int32_t k = 1; child != 0 && k <= count; ++k) {
                if (ElementMatches(tree, child, step)) break;
                child = k < count ? tree.NextSibling(child) : 0;
            }
            if (child == 0) return Fail(kXmlNoSuchChild, XmlErrorText(kXmlNoSuchChild));
            tree.SetCursor(child);
        }
    }
}

bool XmlDocument::HasCurrent() const {
    return Tree().Cursor() != 0;
}

std::string XmlDocument::QualifiedName() const {
    const std::string_view prefix = Prefix();
    const std::string_view local = LocalName();
    if (prefix.empty()) return std::string(local);
    std::string name;
    name.reserve(prefix.size() + 1 + local.size());
    name.append(prefix).append(1, ':').append(local);
    return name;
}

std::string_view XmlDocument::LocalName() const {
    const uint32_t e = Tree().Cursor();
    return e ? Tree().ElementLocalName(e) : kNothing;
}

std::string_view XmlDocument::Prefix() const {
    const uint32_t e = Tree().Cursor();
    return e ? Tree().NamespacePrefix(Tree().ElementNamespace(e)) : kNothing;
}

std::string_view XmlDocument::NamespaceURI() const {
    const uint32_t e = Tree().Cursor();
    return e ? Tree().NamespaceURI(Tree().ElementNamespace(e)) : kNothing;
}

int32_t XmlDocument::ChildCount() const {
    const uint32_t e = Tree().Cursor();
    return e ? Tree().ChildCount(e) : 0;
}

std::string_view XmlDocument::Text() const {
    const uint32_t e = Tree().Cursor();
    return e ? Tree().ElementText(e) : kNothing;
}

int XmlDocument::AttributeCount() const {
    const uint32_t e = Tree().Cursor();
    return e ? static_cast<int>(Tree().AttributeCount(e)) : 0;
}

int XmlDocument::FindAttribute(int index, uint32_t& attribute) {
    attribute = 0;
    const int count = AttributeCount();
    if (count == 0) return Fail(kXmlNoAttributes, XmlAttributeErrorText(kXmlNoAttributes));
    if (index >= 1 && index <= count) {
        attribute = Tree().Attribute(Tree().Cursor(), static_cast<uint32_t>(index));
    }
    if (attribute == 0) {
        return Fail(kXmlInvalidAttributeIndex, XmlAttributeErrorText(kXmlInvalidAttributeIndex));
    }
    return 0;
}

int XmlDocument::AttributeLocalName(int index, std::string_view& out) {
    out = kNothing;
    uint32_t a;
    if (const int rc = FindAttribute(index, a); rc != 0) return rc;
    out = Tree().AttributeLocalName(a);
    return 0;
}

int XmlDocument::AttributePrefix(int index, std::string_view& out) {
    out = kNothing;
    uint32_t a;
    if (const int rc = FindAttribute(index, a); rc != 0) return rc;
    out = Tree().NamespacePrefix(Tree().AttributeNamespace(a));
    return 0;
}

int XmlDocument::AttributeValue(int index, std::string_view& out) {
    out = kNothing;
    uint32_t a;
    if (const int rc = FindAttribute(index, a); rc != 0) return rc;
    out = Tree().AttributeValue(a);
    return 0;
}

int XmlDocument::AttributeValueByName(std::string_view localName, std::string_view& out) {
    out = kNothing;
    const int count = AttributeCount();
    if (count == 0) return Fail(kXmlNoAttributes, XmlAttributeErrorText(kXmlNoAttributes));
    const uint32_t e = Tree().Cursor();
    for (int k = 1; k <= count; ++k) {
        const uint32_t a = Tree().Attribute(e, static_cast<uint32_t>(k));
        if (a == 0) break;
        if (EqualsNoCase(Tree().AttributeLocalName(a), localName)) {
            out = Tree().AttributeValue(a);
            return 0;
        }
    }
    return Fail(kXmlNoSuchAttribute, XmlAttributeErrorText(kXmlNoSuchAttribute));
}

int XmlDocument::NamespaceCount() const {
    return parser_->NamespaceCount();
}

std::string_view XmlDocument::NamespacePrefixAt(int index) const {
    if (index < 0 || index >= parser_->NamespaceCount()) return kNothing;
    return parser_->NamespaceAt(index).prefix;
}

std::string_view XmlDocument::NamespaceURIAt(int index) const {
    if (index < 0 || index >= parser_->NamespaceCount()) return kNothing;
    return parser_->NamespaceAt(index).uri;
}

}  // namespace engine
