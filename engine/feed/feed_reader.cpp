#include "engine/feed/feed_reader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "engine/base/AsciiCase.h"
#include "engine/feed/atom_reader.h"
#include "engine/feed/record_walk.h"
#include "engine/feed/text_code_page.h"
#include "engine/xml/RecordTree.h"
#include "engine/xml/XmlDocument.h"

namespace engine {
namespace {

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
                rc = ReadBlock(model_.Image(), child);
            } else if (EqualsNoCase(name, "textInput")) {
                rc = ReadBlock(model_.TextInput(), child);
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
                rc = ReadBlock(model_.Image(), child);
            } else if (name == "textInput") {
                rc = ReadBlock(model_.TextInput(), child);
            } else if (name == "item") {
                rc = ReadNewItem(child);
            } else {
                rc = ReadElement(model_.Channel(), child);
            }
            if (rc) return rc;
        }
        return 0;
    }

    // An item at the end of the list (as writing ItemCount one higher would add it), with its
    // element storage sized for this block.
    int32_t ReadNewItem(uint32_t element) {
        if (model_.ItemCount() >= static_cast<size_t>(INT32_MAX)) return kFeedNoSection;
        const size_t storage = BlockStorage(SectionKind::Item, element);
        if (int32_t rc = model_.AppendItem(storage)) return rc;
        model_.SetChanged(true);
        return ReadSection(model_.Item(model_.ItemCount()), element, storage);
    }

    int32_t ReadBlock(FeedSection& section, uint32_t block) {
        return ReadSection(section, block, BlockStorage(section.Kind(), block));
    }

    int32_t ReadSection(FeedSection& section, uint32_t block, size_t storage) {
        section.Clear();
        if (!section.ReserveStorage(storage)) return NoField();
        size_t j = 0;
        for (ChildIterator it(tree_, block); it; ++it, ++j) {
            const int slot = j < slots_.size() ? slots_[j] : kUnknownSlot;
            if (int32_t rc = ReadElement(section, *it, slot)) return rc;
        }
        section.RefreshHeapFlag();
        return 0;
    }

    // What reading the block's children takes of the section's storage: the elements with
    // their short values and names, their first attribute buffers, the list of extra ones.
    // Repeated names make it an overestimate, never an underestimate.
    size_t BlockStorage(SectionKind kind, uint32_t block) {
        size_t total = 0;
        size_t extras = 0;
        slots_.clear();
        for (ChildIterator it(tree_, block); it; ++it) {
            const uint32_t child = *it;
            const std::string_view local = tree_.ElementLocalName(child);
            const std::string_view prefix = ElementPrefix(child);
            const size_t text = tree_.ElementText(child).size();
            const int64_t slot = prefix.empty() ? FindPredefinedElement(kind, local) : -1;
            // Remembered for the pass that reads the block, which then need not search again.
            slots_.push_back(static_cast<int>(slot));
            if (slot >= 0) {
                total += FeedElement::SizeFor(local.size(), text, true);
            } else {
                const size_t nameSize =
                    prefix.empty() ? local.size() : prefix.size() + 1 + local.size();
                total += FeedElement::SizeFor(nameSize, text, false);
                ++extras;
            }
            total += AttributeStorage(child, nullptr, nullptr);
        }
        return total + ExtrasStorageFor(extras);
    }

    // Buffer sizes for the attribute names and values of an element, each rounded as the
    // section hands storage out; the sum of both.
    size_t AttributeStorage(uint32_t element, size_t* namesOut, size_t* valuesOut) {
        const uint32_t count = tree_.AttributeCount(element);
        if (count == 0) return 0;
        size_t names = 0, values = 0;
        for (AttributeIterator it(tree_, element); it; ++it) {
            const uint32_t attribute = *it;
            const std::string_view prefix = AttributePrefix(attribute);
            names += tree_.AttributeLocalName(attribute).size() +
                     (prefix.empty() ? 0 : prefix.size() + 1);
            values += tree_.AttributeValue(attribute).size();
        }
        names = RoundUp4(PackedStringList::StorageFor(count, names));
        values = RoundUp4(PackedStringList::StorageFor(count, values));
        if (namesOut) *namesOut = names;
        if (valuesOut) *valuesOut = values;
        return (names + values + 7) & ~size_t{7};  // as the section hands it out
    }

    static size_t RoundUp4(size_t n) { return (n + 3) & ~size_t{3}; }

    std::string_view ElementPrefix(uint32_t element) const {
        const uint32_t ns = tree_.ElementNamespace(element);
        return ns ? tree_.NamespacePrefix(ns) : std::string_view();
    }
    std::string_view AttributePrefix(uint32_t attribute) const {
        const uint32_t ns = tree_.AttributeNamespace(attribute);
        return ns ? tree_.NamespacePrefix(ns) : std::string_view();
    }

    int32_t NoField() {
        model_.ErrorText() = "Unable to allocate memory for field in do_ParseElement.";
        return kFeedNoSection;
    }

    // `slot`: the element's predefined position when already known, -1 when it has none,
    // kUnknownSlot when not looked up yet.
    int32_t ReadElement(FeedSection& section, uint32_t element, int slot = kUnknownSlot) {
        const std::string_view text = tree_.ElementText(element);
        FeedElement* target =
            slot >= 0 ? section.MutablePredefined(static_cast<size_t>(slot), text.size())
                      : section.FindOrAdd(QualifiedName(element), text.size());
        if (!target) return NoField();
        if (int32_t rc = target->SetValue(text)) return OutOfMemory(rc);
        if (int32_t rc = KeepScopedDeclaration(model_, tree_, tree_.ElementNamespace(element)))
            return OutOfMemory(rc);
        const uint32_t count = tree_.AttributeCount(element);
        if (count != 0 && target->AttributeCount() == 0) {
            // First attributes of this element: their lists start in the section's storage.
            size_t names = 0, values = 0;
            AttributeStorage(element, &names, &values);
            if (void* mem = section.Allocate(names + values))
                target->UseAttributeStorage(mem, names, static_cast<char*>(mem) + names, values);
        }
        for (AttributeIterator it(tree_, element); it; ++it) {
            const uint32_t attribute = *it;
            const std::string_view local = tree_.AttributeLocalName(attribute);
            const std::string_view prefix = AttributePrefix(attribute);
            int32_t rc = KeepScopedDeclaration(model_, tree_, tree_.AttributeNamespace(attribute));
            if (rc) return OutOfMemory(rc);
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
        const std::string_view prefix = ElementPrefix(element);
        if (prefix.empty()) return local;
        Join(elementName_, prefix, local);
        return elementName_;
    }

    static void Join(std::string& out, std::string_view prefix, std::string_view local) {
        out.assign(prefix);
        out.push_back(':');
        out.append(local);
    }

    static constexpr int kUnknownSlot = -2;

    FeedModel& model_;
    const RecordTree& tree_;
    std::vector<int> slots_;  // predefined positions of the children of the block being read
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

// A character reference, decimal or hexadecimal, for any code point, in UTF-8. Anything else
// keeps the parser's result.
void ResolveCharacterReference(std::string_view name, std::string& result) {
    if (name.size() < 2 || name[0] != '#') return;
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return;
    uint32_t value = 0;
    for (char c : digits) {
        int d = -1;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (hex && c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (hex && c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        }
        if (d < 0) return;
        value = value * (hex ? 16 : 10) + static_cast<uint32_t>(d);
        if (value > 0x10FFFF) return;
    }
    if (value == 0) return;
    result.clear();
    AppendUtf8(result, value);
}

// While a document is read for a code page, the parser reads it as UTF-8: no lead bytes, and
// character references become UTF-8 too.
class DecodedInputScope {
  public:
    DecodedInputScope(XmlDocument& xml, bool active)
        : xml_(xml), active_(active), setting_(xml.CodePageSetting()) {
        if (!active_) return;
        xml_.SetCodePageSetting(0);
        xml_.SetEntityResolver(ResolveCharacterReference);
    }
    ~DecodedInputScope() {
        if (!active_) return;
        xml_.SetCodePageSetting(setting_);
        xml_.SetEntityResolver(nullptr);
    }
    DecodedInputScope(const DecodedInputScope&) = delete;
    DecodedInputScope& operator=(const DecodedInputScope&) = delete;

  private:
    XmlDocument& xml_;
    bool active_;
    int setting_;
};

}  // namespace

// Lends the items of the model being replaced to the items of the document being read.
class ItemStorageScope {
  public:
    explicit ItemStorageScope(FeedModel& model) : model_(model) { model_.KeepItemStorage(true); }
    ~ItemStorageScope() { model_.KeepItemStorage(false); }
    ItemStorageScope(const ItemStorageScope&) = delete;
    ItemStorageScope& operator=(const ItemStorageScope&) = delete;

  private:
    FeedModel& model_;
};

namespace {

// The texts read go into the host's code page; the model is then as the document gave it.
int32_t Finish(FeedModel& model, unsigned codePage) {
    if (codePage != 0) {
        if (int32_t rc = ConvertModelTexts(model, codePage)) {
            model.ErrorText() = "Out of memory.";
            return rc;
        }
    }
    model.SetChanged(false);
    return 0;
}

}  // namespace

int32_t ReadFeedText(FeedModel& model, XmlDocument& xml, std::string&& text, const FeedReset& reset,
                     std::string_view address) {
    ItemStorageScope reuse(model);
    const unsigned codePage = model.TextCodePage();
    DecodedInputScope decodedInput(xml, codePage != 0);
    if (int32_t rc = RunReset(model, xml, reset)) return rc;
    // With a code page to read into, the parser reads the document decoded to UTF-8, and the
    // document text stays the bytes as received.
    std::string decodedStorage;
    std::string_view decoded = text;
    if (codePage != 0) {
        // The document ends at its first zero byte, unless it is in UTF-16, which is made of
        // them.
        if (const unsigned from = DocumentCodePage(text);
            from != kCodePageUtf16LE && from != kCodePageUtf16BE)
            text.resize(std::min(text.size(), text.find('\0')));
        decoded = DecodeDocument(text, decodedStorage);
    }
    {
        ReceiverScope scope(model, xml);
        size_t length = 0;
        if (int rc = xml.Parse(decoded, length)) return XmlFailure(model, xml, rc);
        // The document ends at its first zero byte, which the parse has found.
        if (codePage == 0) text.resize(length);
    }
    // The parser accepts input that stops inside the root element; such a document was cut
    // short (a dropped transfer, a partial file) and reading it would pass off a part of the
    // feed as the whole.
    if (const uint32_t root = xml.Tree().Root();
        root != 0 && xml.Tree().Get(root + RecordTree::kSubtreeEndAt) <= root) {
        model.ErrorText() = XmlErrorText(kXmlUnbalancedDocument);
        return kXmlUnbalancedDocument;
    }
    // The decoded text may be a part of the received one (all but a byte order mark); it is
    // found again where the received text is kept.
    const bool decodedIsText = decodedStorage.empty();
    const size_t decodedAt = decodedIsText ? static_cast<size_t>(decoded.data() - text.data()) : 0;
    model.SetDocumentText(std::move(text));
    if (codePage == 0) model.SetDeclaredEncoding(DeclaredEncoding(model.DocumentText()));
    const std::string_view parsed =
        decodedIsText ? std::string_view(model.DocumentText()).substr(decodedAt, decoded.size())
                      : std::string_view(decodedStorage);

    if (int rc = xml.SetXPath("/")) return XmlFailure(model, xml, rc);
    std::string rootPath = "/";
    rootPath.append(xml.QualifiedName());
    rootPath.push_back('/');
    if (int rc = xml.SetXPath(rootPath)) return XmlFailure(model, xml, rc);

    const RecordTree& tree = xml.Tree();
    if (IsAtomFeed(tree, tree.Cursor())) {
        // Read as the RSS 2.0 feed it becomes.
        model.SetSourceFormat(kSourceAtom10);
        if (int32_t rc = ReadAtomFeed(model, tree, tree.Cursor(), parsed, address)) return rc;
        return Finish(model, codePage);
    }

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
    if (xml.LocalName() == "RDF") {
        model.SetSourceFormat(kSourceRss10);
    } else if (version == "0.91") {
        model.SetSourceFormat(kSourceRss091);
    } else if (version == "0.92") {
        model.SetSourceFormat(kSourceRss092);
    } else {
        model.SetSourceFormat(kSourceRss20);
    }

    TreeWalker walker(model, tree);
    if (int32_t rc = walker.ReadRootChildren(tree.Cursor())) return rc;
    return Finish(model, codePage);
}

}  // namespace engine
