#include "engine/feed/feed_reader.h"

#include <cstring>
#include <new>

#include "engine/xml/RecordTree.h"
#include "engine/xml/XmlDocument.h"

namespace engine {
namespace {

// The child elements of one element in document order, as many as its child count says: the
// record after the last child's subtree may already belong to an ancestor.
class ChildIterator {
public:
    ChildIterator(const RecordTree& tree, uint32_t parent)
        : tree_(tree), left_(tree.ChildCount(parent)), at_(left_ > 0 ? tree.FirstChild(parent) : 0) {}
    explicit operator bool() const { return at_ != 0 && left_ > 0; }
    uint32_t operator*() const { return at_; }
    ChildIterator& operator++() {
        if (--left_ > 0) at_ = tree_.NextSibling(at_);
        return *this;
    }

private:
    const RecordTree& tree_;
    int32_t left_;
    uint32_t at_;
};

// Walks the record tree directly: each element's children are visited by following sibling
// links, so a block of n children costs n steps, not n selections from the first child.
class TreeWalker {
public:
    TreeWalker(FeedModel& model, const RecordTree& tree) : model_(model), tree_(tree) {}

    int32_t ReadRootChildren(uint32_t root) {
        for (ChildIterator it(tree_, root); it; ++it) {
            const uint32_t child = *it;
            const std::string_view name = QualifiedName(child);
            int32_t rc;
            if (name == "image") {
                rc = ReadSection(model_.Image(), child);
            } else if (EqualsIgnoringCase(name, "textInput")) {
                rc = ReadSection(model_.TextInput(), child);
            } else if (name == "item") {
                rc = ReadNewItem(child);
            } else {
                rc = ReadContainer(child);
            }
            if (rc) return rc;
        }
        return 0;
    }

private:
    // The channel element of every layout, or any other element beside the blocks.
    int32_t ReadContainer(uint32_t container) {
        for (ChildIterator it(tree_, container); it; ++it) {
            const uint32_t child = *it;
            const std::string_view name = QualifiedName(child);
            int32_t rc;
            if (name == "image") {
                rc = ReadSection(model_.Image(), child);
            } else if (name == "textInput") {
                rc = ReadSection(model_.TextInput(), child);
            } else if (name == "item") {
                rc = ReadNewItem(child);
            } else {
                rc = ReadElement(model_.Channel(), child);
            }
            if (rc) return rc;
        }
        return 0;
    }

    int32_t ReadNewItem(uint32_t element) {
        if (int32_t rc = model_.SetItemCount(static_cast<int32_t>(model_.ItemCount() + 1)))
            return rc;
        return ReadSection(model_.Item(model_.ItemCount()), element);
    }

    int32_t ReadSection(FeedSection& section, uint32_t block) {
        section.Clear();
        for (ChildIterator it(tree_, block); it; ++it)
            if (int32_t rc = ReadElement(section, *it)) return rc;
        return 0;
    }

    int32_t ReadElement(FeedSection& section, uint32_t element) {
        const std::string_view text = tree_.ElementText(element);
        FeedElement* target = section.FindOrAdd(QualifiedName(element), text.size());
        if (!target) {
            model_.ErrorText() = "Unable to allocate memory for field in do_ParseElement.";
            return kFeedNoSection;
        }
        if (int32_t rc = target->SetValue(text)) return OutOfMemory(rc);
        const uint32_t count = tree_.AttributeCount(element);
        for (uint32_t k = 1; k <= count; ++k) {
            const uint32_t attribute = tree_.Attribute(element, k);
            if (!attribute) break;
            const std::string_view local = tree_.AttributeLocalName(attribute);
            const uint32_t ns = tree_.AttributeNamespace(attribute);
            const std::string_view prefix = ns ? tree_.NamespacePrefix(ns) : std::string_view();
            int32_t rc;
            if (prefix.empty()) {
                rc = target->SetAttribute(local, tree_.AttributeValue(attribute));
            } else {
                Join(attributeName_, prefix, local);
                rc = target->SetAttribute(attributeName_, tree_.AttributeValue(attribute));
            }
            if (rc) return OutOfMemory(rc);
        }
        return 0;
    }

    int32_t OutOfMemory(int32_t rc) {
        model_.ErrorText() = "Out of memory.";
        return rc;
    }

    // The element's name as written: prefix ":" local name, or the local name alone. The view
    // stays valid until the next call.
    std::string_view QualifiedName(uint32_t element) {
        const std::string_view local = tree_.ElementLocalName(element);
        const uint32_t ns = tree_.ElementNamespace(element);
        const std::string_view prefix = ns ? tree_.NamespacePrefix(ns) : std::string_view();
        if (prefix.empty()) return local;
        Join(elementName_, prefix, local);
        return elementName_;
    }

    static void Join(std::string& out, std::string_view prefix, std::string_view local) {
        out.assign(prefix);
        out.push_back(':');
        out.append(local);
    }

    static bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            char x = a[i], y = b[i];
            if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
            if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
            if (x != y) return false;
        }
        return true;
    }

    FeedModel& model_;
    const RecordTree& tree_;
    std::string elementName_;
    std::string attributeName_;
};

int32_t XmlFailure(FeedModel& model, const XmlDocument& xml, int code) {
    model.ErrorText() = xml.LastErrorText();
    return code;
}

int32_t RunReset(FeedModel& model, XmlDocument& xml, const FeedReset& reset) {
    if (reset) return reset();
    if (int32_t rc = model.Reset()) return rc;
    xml.Prepare();
    return 0;
}

// Hands the root's declarations to the model for the length of one parse.
class ReceiverScope {
public:
    ReceiverScope(FeedModel& model, XmlDocument& xml) : xml_(xml) {
        xml_.SetNamespaceReceiver([&model](std::string_view prefix, std::string_view uri) {
            return static_cast<int>(model.Declare(prefix, uri));
        });
    }
    ~ReceiverScope() { xml_.SetNamespaceReceiver(nullptr); }
    ReceiverScope(const ReceiverScope&) = delete;
    ReceiverScope& operator=(const ReceiverScope&) = delete;

private:
    XmlDocument& xml_;
};

}  // namespace

int32_t ReadFeedText(FeedModel& model, XmlDocument& xml, std::string text,
                     const FeedReset& reset) {
    if (int32_t rc = RunReset(model, xml, reset)) return rc;
    text.resize(std::strlen(text.c_str()));
    {
        ReceiverScope scope(model, xml);
        if (int rc = xml.Parse(std::string_view(text))) return XmlFailure(model, xml, rc);
    }
    // The parser accepts input that stops inside the root element; such a document was cut
    // short (a dropped transfer, a partial file) and reading it would pass off a part of the
    // feed as the whole.
    if (const uint32_t root = xml.Tree().Root();
        root != 0 && xml.Tree().Get(root + RecordTree::kSubtreeEndAt) <= root) {
        model.ErrorText() = XmlErrorText(kXmlUnbalancedDocument);
        return kXmlUnbalancedDocument;
    }
    model.SetDocumentText(std::move(text));

    if (int rc = xml.SetXPath("/")) return XmlFailure(model, xml, rc);
    std::string rootPath = "/";
    rootPath.append(xml.QualifiedName());
    rootPath.push_back('/');
    if (int rc = xml.SetXPath(rootPath)) return XmlFailure(model, xml, rc);

    std::string_view version;
    if (xml.AttributeValueByName("version", version) != 0) version = {};
    if (version.empty()) {
        model.SetVersion(0);
    } else if (version == "0.91") {
        model.SetVersion(1);
    } else if (version == "0.92") {
        model.SetVersion(2);
    } else if (version == "2.0") {
        model.SetVersion(3);
    }

    const RecordTree& tree = xml.Tree();
    TreeWalker walker(model, tree);
    if (int32_t rc = walker.ReadRootChildren(tree.Cursor())) return rc;
    model.SetChanged(false);
    return 0;
}

}  // namespace engine
