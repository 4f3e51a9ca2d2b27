#include "XmlFuzzEntry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/xml/RecordTree.h"
#include "engine/xml/XmlDocument.h"
#include "engine/xml/xmlpimpl.h"

namespace xmlfuzz {

using engine::RecordTree;

namespace {

[[noreturn]] void Broken(const char* what, const std::string& detail) {
    std::fprintf(stderr, "xml fuzz: %s: %s\n", what, detail.c_str());
    std::abort();
}

bool Fails(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
}

}  // namespace

bool CheckRecordTree(const RecordTree& tree, std::string* why) {
    const uint32_t size = tree.Size();
    const uint8_t* data = tree.Data();
    std::vector<uint32_t> elements;
    std::vector<uint8_t> kinds(size, 0);  // kind at each record start, 0 elsewhere
    uint32_t at = 0;
    uint8_t previous = 0;
    while (at < size) {
        if (size - at < RecordTree::kHeaderSize) return Fails(why, "truncated header");
        const uint8_t kind = data[at];
        const uint32_t length = tree.Length(at);
        uint32_t minimum = 0;
        switch (kind) {
            case RecordTree::kNamespaceKind:
                minimum = RecordTree::kNamespaceStringsAt + 2;
                break;
            case RecordTree::kElementKind:
                minimum = RecordTree::kElementNameAt + 1;
                break;
            case RecordTree::kAttributeKind:
                minimum = RecordTree::kAttributeNameAt + 2;
                break;
            case RecordTree::kTextKind:
                minimum = RecordTree::kTextAt + 1;
                break;
            default:
                return Fails(why, "unknown kind at " + std::to_string(at));
        }
        if (length < minimum || length > size - at) {
            return Fails(why, "bad length at " + std::to_string(at));
        }
        if (data[at + length - 1] != 0) return Fails(why, "unterminated at " + std::to_string(at));
        // Attributes are told from the records after them by kind alone.
        if (kind == RecordTree::kAttributeKind && previous != RecordTree::kElementKind &&
            previous != RecordTree::kAttributeKind) {
            return Fails(why, "attribute outside a start tag at " + std::to_string(at));
        }
        previous = kind;
        kinds[at] = kind;
        if (kind == RecordTree::kElementKind) elements.push_back(at);
        at += length;
    }
    if (kinds.empty() || kinds[0] != RecordTree::kNamespaceKind ||
        kinds[RecordTree::kXmlNamespaceRecord] != RecordTree::kNamespaceKind) {
        return Fails(why, "initial records missing");
    }
    std::vector<int32_t> endedChildren(size, 0);
    // The elements whose subtrees hold the one looked at, innermost last: its parent is the
    // innermost. An element not ended (a parse that failed) holds everything after it.
    std::vector<uint32_t> open;
    for (uint32_t e : elements) {
        const uint32_t ns = tree.ElementNamespace(e);
        const uint32_t text = tree.TextRecord(e);
        if (text != 0 && (text <= e || text >= size || kinds[text] != RecordTree::kTextKind)) {
            return Fails(why, "bad text of " + std::to_string(e));
        }
        if (ns != 0 && tree.Length(e) < RecordTree::kElementNameAt + 4 + 1) {
            return Fails(why, "no room for the namespace of " + std::to_string(e));
        }
        const uint32_t end = tree.SubtreeEnd(e);
        while (!open.empty()) {
            const uint32_t openEnd = tree.SubtreeEnd(open.back());
            if (openEnd == 0 || openEnd > e) break;
            open.pop_back();
        }
        const uint32_t parent = open.empty() ? 0 : open.back();
        const uint32_t parentEnd = parent ? tree.SubtreeEnd(parent) : 0;
        if (end != 0 && parentEnd != 0 && end > parentEnd) {
            return Fails(why, "subtree of " + std::to_string(e) + " past its parent's");
        }
        open.push_back(e);
        if (ns != 0 && (ns >= e || kinds[ns] != RecordTree::kNamespaceKind)) {
            return Fails(why, "bad namespace of " + std::to_string(e));
        }
        if (end != 0 && (end <= e || end > size)) {
            return Fails(why, "bad subtree end of " + std::to_string(e));
        }
        uint32_t a = e + tree.Length(e);
        for (uint32_t k = 0; k < tree.AttributeCount(e); ++k) {
            if (a >= size || kinds[a] != RecordTree::kAttributeKind) {
                return Fails(why, "missing attribute of " + std::to_string(e));
            }
            const uint32_t ans = tree.AttributeNamespace(a);
            if (ans != 0 && (ans >= a || kinds[ans] != RecordTree::kNamespaceKind)) {
                return Fails(why, "bad attribute namespace at " + std::to_string(a));
            }
            a += tree.Length(a);
        }
        if (end != 0 && parent != 0) ++endedChildren[parent];
    }
    for (uint32_t e : elements) {
        const int32_t count = tree.ChildCount(e);
        if (count != -1 && count != endedChildren[e]) {
            return Fails(why, "child count of " + std::to_string(e));
        }
        if (count == -1 && endedChildren[e] != 0) return Fails(why, "empty element with children");
    }
    if (!elements.empty() && tree.Root() != elements.front()) return Fails(why, "root");
    return true;
}

namespace {

// Calls every accessor of the document object; the views must stay inside the tree.
void TouchEverything(engine::XmlDocument& document) {
    volatile size_t sink = 0;
    sink = sink + document.QualifiedName().size() + document.LocalName().size() +
           document.Prefix().size() + document.NamespaceURI().size() + document.Text().size() +
           static_cast<size_t>(document.ChildCount() + 1);
    const int count = document.AttributeCount();
    for (int k = 0; k <= count + 1; ++k) {
        std::string_view out;
        document.AttributeLocalName(k, out);
        sink = sink + out.size();
        document.AttributePrefix(k, out);
        sink = sink + out.size();
        document.AttributeValue(k, out);
        sink = sink + out.size();
        if (k >= 1 && k <= count) {
            std::string_view name;
            document.AttributeLocalName(k, name);
            const std::string copy(name);
            if (document.AttributeValueByName(copy, out) != 0) Broken("by name", copy);
        }
    }
    std::string_view out;
    document.AttributeValueByName("version", out);
    for (int i = -1; i <= document.NamespaceCount(); ++i) {
        sink = sink + document.NamespacePrefixAt(i).size() + document.NamespaceURIAt(i).size();
    }
}

}  // namespace

int FuzzXmlInput(const uint8_t* data, size_t size) {
    const char* text = size ? reinterpret_cast<const char*>(data) : "";
    const void* zero = size ? std::memchr(text, 0, size) : nullptr;
    const size_t documentSize =
        zero ? static_cast<size_t>(static_cast<const char*>(zero) - text) : size;
    const std::string_view documentText(text, documentSize);

    // Half the inputs are read with lead bytes (code page 932), half without, whose text the
    // parser reads by other means.
    const unsigned codePage = size % 2 == 0 ? 932 : 1252;

    // The same bytes, one at a time, must give the same code and the same records.
    engine::XmlDocument bytewise(codePage);
    bytewise.Prepare();
    int bytewiseCode = 0;
    for (size_t i = 0; i < documentSize && bytewiseCode == 0; ++i) {
        bytewiseCode = bytewise.Parse(documentText.substr(i, 1));
    }

    engine::XmlDocument document(codePage);
    int declarations = 0;
    document.SetNamespaceReceiver([&](std::string_view, std::string_view) {
        ++declarations;
        return 0;
    });
    document.Prepare();
    const int code = document.Parse(documentText);
    if (code != bytewiseCode) {
        Broken("code differs one byte at a time",
               std::to_string(code) + " vs " + std::to_string(bytewiseCode));
    }
    const RecordTree& tree = document.Tree();
    if (tree.Size() != bytewise.Tree().Size() ||
        std::memcmp(tree.Data(), bytewise.Tree().Data(), tree.Size()) != 0) {
        Broken("records differ one byte at a time", std::to_string(tree.Size()));
    }
    // A handler that looks at every event gets each piece of text as it comes, where the
    // document object's handler lets the parser keep an element's text whole and decode it in
    // place; the records must not tell the two apart. Once as one piece, once in pieces of
    // odd sizes, so that tags, references and text runs are cut everywhere.
    for (const size_t piece : {documentSize, size_t{7}}) {
        engine::XmlHandler observer(false, true);
        engine::xmlpimpl parser(&observer);
        parser.codePageSetting = document.CodePageSetting();
        parser.Reset();
        int observedCode = 0;
        for (size_t i = 0; i < documentSize && observedCode == 0; i += piece) {
            observedCode = parser.Feed(documentText.substr(i, piece));
        }
        if (observedCode != code) {
            Broken("code differs with a handler that looks at text",
                   std::to_string(code) + " vs " + std::to_string(observedCode));
        }
        const RecordTree& observed = parser.Tree();
        if (observed.Size() != tree.Size() ||
            std::memcmp(observed.Data(), tree.Data(), tree.Size()) != 0) {
            Broken("records differ with a handler that looks at text", std::to_string(piece));
        }
    }

    std::string why;
    if (!CheckRecordTree(tree, &why)) Broken("record tree", why);

    TouchEverything(document);
    size_t at = zero ? documentSize + 1 : size;
    int paths = 0;
    while (at < size && paths < 64) {
        const void* lf = std::memchr(text + at, '\n', size - at);
        const size_t end = lf ? static_cast<size_t>(static_cast<const char*>(lf) - text) : size;
        const int rc = document.SetXPath(std::string_view(text + at, end - at));
        if (rc != 0 && rc != engine::kXmlInvalidXPath && rc != engine::kXmlNoSuchChild &&
            rc != engine::kXmlTopElementMismatch && rc != engine::kXmlNoTree) {
            Broken("path code", std::to_string(rc));
        }
        const uint32_t cursor = tree.Cursor();
        if (cursor != 0 &&
            (cursor >= tree.Size() || tree.Kind(cursor) != RecordTree::kElementKind)) {
            Broken("cursor", std::to_string(cursor));
        }
        TouchEverything(document);
        at = end + 1;
        ++paths;
    }
    return 0;
}

}  // namespace xmlfuzz
