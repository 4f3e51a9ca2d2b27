#include "engine/feed/atom_reader.h"

#include <climits>
#include <cstring>
#include <new>

#include "engine/base/AsciiCase.h"
#include "engine/base/ResultCodes.h"
#include "engine/feed/record_walk.h"
#include "engine/xml/RecordTree.h"

namespace engine {
namespace {

bool IsSchemeByte(char c, bool first) {
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) return alpha;
    return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

size_t SchemeLength(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == ':') return i;
        if (!IsSchemeByte(s[i], i == 0)) return 0;
    }
    return 0;
}

// The path with its "." and ".." steps taken out, as a browser resolves it.
std::string RemoveDotSegments(std::string_view path) {
    std::string out;
    while (!path.empty()) {
        if (path.starts_with("../")) {
            path.remove_prefix(3);
        } else if (path.starts_with("./")) {
            path.remove_prefix(2);
        } else if (path.starts_with("/./")) {
            path.remove_prefix(2);
        } else if (path == "/.") {
            path = "/";
        } else if (path.starts_with("/../") || path == "/..") {
            path = path.size() == 3 ? std::string_view("/") : path.substr(3);
            const size_t slash = out.rfind('/');
            out.erase(slash == std::string::npos ? 0 : slash);
        } else if (path == "." || path == "..") {
            path = {};
        } else {
            const size_t next = path.find('/', 1);
            const size_t n = next == std::string_view::npos ? path.size() : next;
            out.append(path.substr(0, n));
            path.remove_prefix(n);
        }
    }
    return out;
}

// The attribute of that local name (in no namespace, or in XML's for "base"), or null.
bool FindAttribute(const RecordTree& tree, uint32_t element, std::string_view local,
                   std::string_view& value, bool xmlNamespace = false) {
    for (AttributeIterator it(tree, element); it; ++it) {
        const uint32_t ns = tree.AttributeNamespace(*it);
        const bool inXml = ns != 0 && tree.NamespaceURI(ns) == RecordTree::kXmlNamespaceURI;
        if (inXml == xmlNamespace && (xmlNamespace || ns == 0) &&
            tree.AttributeLocalName(*it) == local) {
            value = tree.AttributeValue(*it);
            return true;
        }
    }
    return false;
}

// Finds, in the text that was parsed, the markup between an element's start and end tags.
// Elements are located by their position in document order, which the record tree and the
// text share; both are walked forward only, so a feed is gone through once in all.
class MarkupLocator {
  public:
    MarkupLocator(const RecordTree& tree, std::string_view source) : tree_(tree), source_(source) {}

    // Empty when the element cannot be found (the text and the tree disagree).
    std::string_view Inner(uint32_t element) {
        const uint64_t ordinal = OrdinalOf(element);
        if (ordinal == UINT64_MAX) return {};
        while (sourceOrdinal_ <= ordinal) {
            bool empty = false;
            const size_t start = NextStartTag(sourceAt_, empty);
            if (start == std::string_view::npos) return {};
            ++sourceOrdinal_;
            if (sourceOrdinal_ <= ordinal) continue;
            if (empty) return {};
            // The element's content runs to the end tag that brings the depth back to zero.
            const size_t contentStart = sourceAt_;
            size_t at = contentStart;
            int depth = 1;
            while (at < source_.size()) {
                const size_t lt = source_.find('<', at);
                if (lt == std::string_view::npos) return {};
                size_t end = lt;
                const Tag tag = ReadTag(lt, end);
                if (tag == Tag::Start) ++depth;
                if (tag == Tag::End && --depth == 0)
                    return source_.substr(contentStart, lt - contentStart);
                at = end;
            }
            return {};
        }
        return {};
    }

  private:
    enum class Tag { Start, Empty, End, Other };

    // The position in document order of the element record at `element` (from 0).
    uint64_t OrdinalOf(uint32_t element) {
        while (treeAt_ < element) {
            if (treeAt_ + RecordTree::kHeaderSize > tree_.Size()) return UINT64_MAX;
            if (tree_.Kind(treeAt_) == RecordTree::kElementKind) ++treeOrdinal_;
            const uint32_t length = tree_.Length(treeAt_);
            if (length == 0) return UINT64_MAX;
            treeAt_ += length;
        }
        if (treeAt_ != element) return UINT64_MAX;
        return treeOrdinal_;
    }

    // The next start tag from `at`; sourceAt_ moves past it. npos when there is none.
    size_t NextStartTag(size_t at, bool& empty) {
        while (at < source_.size()) {
            const size_t lt = source_.find('<', at);
            if (lt == std::string_view::npos) break;
            size_t end = lt;
            const Tag tag = ReadTag(lt, end);
            at = end;
            if (tag == Tag::Start || tag == Tag::Empty) {
                empty = tag == Tag::Empty;
                sourceAt_ = end;
                return lt;
            }
        }
        sourceAt_ = source_.size();
        return std::string_view::npos;
    }

    // The markup that starts with the "<" at `lt`; `end` receives the position after it.
    Tag ReadTag(size_t lt, size_t& end) {
        const std::string_view rest = source_.substr(lt);
        auto skipTo = [&](std::string_view closing) {
            const size_t found = source_.find(closing, lt + 2);
            end = found == std::string_view::npos ? source_.size() : found + closing.size();
        };
        if (rest.starts_with("<!--")) {
            skipTo("-->");
            return Tag::Other;
        }
        if (rest.starts_with("<![")) {
            skipTo("]]>");
            return Tag::Other;
        }
        if (rest.starts_with("<?")) {
            skipTo("?>");
            return Tag::Other;
        }
        const bool endTag = rest.starts_with("</");
        const bool declaration = rest.starts_with("<!");
        // To the closing ">", past quoted values, which may hold one.
        char quote = 0;
        size_t i = lt + 1;
        for (; i < source_.size(); ++i) {
            const char c = source_[i];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (!endTag && (c == '"' || c == '\'')) {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        end = i < source_.size() ? i + 1 : source_.size();
        if (endTag) return Tag::End;
        if (declaration) return Tag::Other;
        return i < source_.size() && i > lt + 1 && source_[i - 1] == '/' ? Tag::Empty : Tag::Start;
    }

    const RecordTree& tree_;
    std::string_view source_;
    uint32_t treeAt_ = 0;
    uint64_t treeOrdinal_ = 0;
    size_t sourceAt_ = 0;
    uint64_t sourceOrdinal_ = 0;
};

class AtomWalker {
  public:
    AtomWalker(FeedModel& model, const RecordTree& tree, std::string_view source)
        : model_(model), tree_(tree), locator_(tree, source) {}

    int32_t Read(uint32_t root, std::string_view address) {
        if (int32_t rc = TakeNamespaces()) return rc;
        const std::string base = BaseOf(root, address);
        FeedSection& channel = model_.Channel();
        bool haveLink = false;
        bool haveLogo = false;
        for (ChildIterator it(tree_, root); it; ++it) {
            const uint32_t child = *it;
            const std::string_view local = tree_.ElementLocalName(child);
            int32_t rc = 0;
            if (!InAtom(child)) {
                rc = ReadExtra(channel, child);
            } else if (local == "entry") {
                rc = ReadEntry(child, base);
            } else if (local == "title") {
                rc = Set(channel, channel_slot::Title, TextConstruct(child));
            } else if (local == "subtitle") {
                rc = Set(channel, channel_slot::Description, TextConstruct(child));
            } else if (local == "updated") {
                rc = Set(channel, channel_slot::LastBuildDate, tree_.ElementText(child));
            } else if (local == "rights") {
                rc = Set(channel, channel_slot::Copyright, TextConstruct(child));
            } else if (local == "generator") {
                rc = Set(channel, channel_slot::Generator, tree_.ElementText(child));
            } else if (local == "category") {
                rc = ReadCategory(channel, channel_slot::Category, child);
            } else if (local == "link" && !haveLink && IsAlternate(child)) {
                haveLink = true;
                rc = Set(channel, channel_slot::Link, Href(child, base));
            } else if ((local == "logo" && !haveLogo) ||
                       (local == "icon" &&
                        model_.Image().Predefined(image_slot::Url).Value().empty())) {
                haveLogo = haveLogo || local == "logo";
                rc = Set(model_.Image(), image_slot::Url,
                         ResolveReference(base, tree_.ElementText(child)));
            } else {
                rc = ReadExtra(channel, child);
            }
            if (rc) return rc;
        }
        // RSS demands a description of the channel, which many Atom feeds do without (a
        // subtitle is optional): the title stands for it, so that the feed can be written.
        if (channel.Predefined(channel_slot::Description).Value().empty()) {
            if (int32_t rc = Set(channel, channel_slot::Description,
                                 channel.Predefined(channel_slot::Title).Value()))
                return rc;
        }
        return CompleteImage();
    }

  private:
    // The root's default namespace is Atom's; an RSS document in that namespace would be no
    // RSS document, so Atom moves to a prefix and the elements kept as extras carry it.
    int32_t TakeNamespaces() {
        const PackedStringList& uris = model_.URIs();
        for (uint32_t k = 0; k < uris.Count(); ++k) {
            if (uris.Get(k) == kAtomNamespaceURI) {
                atomPrefix_ = model_.Prefixes().Get(k);
                break;
            }
        }
        if (atomPrefix_.empty()) {
            atomPrefix_ = "atom";
            if (model_.Prefixes().Find(atomPrefix_) >= 0) atomPrefix_ = "atom10";
            if (int32_t rc = model_.Declare(atomPrefix_, kAtomNamespaceURI)) return rc;
        }
        if (model_.DefaultNamespace() == kAtomNamespaceURI) return model_.SetNamespaceURI(0, {});
        return 0;
    }

    int32_t ReadEntry(uint32_t entry, std::string_view parentBase) {
        if (model_.ItemCount() >= static_cast<size_t>(INT32_MAX)) return kFeedNoSection;
        if (int32_t rc = model_.AppendItem()) return rc;
        model_.SetChanged(true);
        FeedSection& item = model_.Item(model_.ItemCount());
        const std::string base = BaseOf(entry, parentBase);
        uint32_t summary = 0, content = 0, published = 0, updated = 0, id = 0;
        bool haveLink = false, haveAuthor = false;
        for (ChildIterator it(tree_, entry); it; ++it) {
            const uint32_t child = *it;
            const std::string_view local = tree_.ElementLocalName(child);
            int32_t rc = 0;
            if (!InAtom(child)) {
                rc = ReadExtra(item, child);
            } else if (local == "title") {
                rc = Set(item, item_slot::Title, TextConstruct(child));
            } else if (local == "link" && !haveLink && IsAlternate(child)) {
                haveLink = true;
                rc = Set(item, item_slot::Link, Href(child, base));
            } else if (local == "summary" && !summary) {
                summary = child;
            } else if (local == "content" && !content) {
                content = child;
            } else if (local == "published" && !published) {
                published = child;
            } else if (local == "updated" && !updated) {
                updated = child;
            } else if (local == "id" && !id) {
                id = child;
            } else if (local == "author" && !haveAuthor) {
                haveAuthor = true;
                rc = Set(item, item_slot::Author, PersonName(child));
            } else if (local == "category") {
                rc = ReadCategory(item, item_slot::Category, child);
            } else {
                rc = ReadExtra(item, child);
            }
            if (rc) return rc;
        }
        // A summary describes the entry; the content does when there is no summary, and stays
        // beside it otherwise.
        if (const uint32_t description = summary ? summary : content) {
            if (int32_t rc = Set(item, item_slot::Description, TextConstruct(description)))
                return rc;
        }
        if (summary && content) {
            if (int32_t rc = ReadExtra(item, content)) return rc;
        }
        if (const uint32_t date = published ? published : updated) {
            if (int32_t rc = Set(item, item_slot::PubDate, tree_.ElementText(date))) return rc;
        }
        if (published && updated) {
            if (int32_t rc = ReadExtra(item, updated)) return rc;
        }
        if (id) {
            const std::string_view text = tree_.ElementText(id);
            if (int32_t rc = Set(item, item_slot::Guid, text)) return rc;
            // An Atom id is a name, often no address at all (a tag: URI): RSS takes a guid
            // for a link unless told otherwise.
            if (text != item.Predefined(item_slot::Link).Value()) {
                if (int32_t rc =
                        item.SetPredefinedAttribute(item_slot::Guid, "isPermaLink", "false"))
                    return OutOfMemory(rc);
            }
        }
        return 0;
    }

    // RSS demands a title and a link of an image; the channel's stand for them, as feeds do.
    int32_t CompleteImage() {
        FeedSection& image = model_.Image();
        if (image.Predefined(image_slot::Url).Value().empty()) return 0;
        const FeedSection& channel = model_.Channel();
        if (image.Predefined(image_slot::Title).Value().empty()) {
            if (int32_t rc =
                    Set(image, image_slot::Title, channel.Predefined(channel_slot::Title).Value()))
                return rc;
        }
        if (image.Predefined(image_slot::Link).Value().empty()) {
            if (int32_t rc =
                    Set(image, image_slot::Link, channel.Predefined(channel_slot::Link).Value()))
                return rc;
        }
        return 0;
    }

    int32_t ReadCategory(FeedSection& section, size_t slot, uint32_t element) {
        std::string_view term, scheme;
        if (!FindAttribute(tree_, element, "term", term)) term = tree_.ElementText(element);
        if (int32_t rc = Set(section, slot, term)) return rc;
        if (FindAttribute(tree_, element, "scheme", scheme)) {
            if (int32_t rc = section.SetPredefinedAttribute(slot, "domain", scheme))
                return OutOfMemory(rc);
        }
        return 0;
    }

    // An element the mapping does not take: an extra element under its name as written (Atom's
    // own under the Atom prefix), with its text and attributes.
    int32_t ReadExtra(FeedSection& section, uint32_t element) {
        const std::string_view local = tree_.ElementLocalName(element);
        const uint32_t ns = tree_.ElementNamespace(element);
        const std::string_view prefix = InAtom(element)
                                            ? std::string_view(atomPrefix_)
                                            : (ns ? tree_.NamespacePrefix(ns) : std::string_view());
        name_.assign(prefix);
        if (!prefix.empty()) name_.push_back(':');
        name_.append(local);
        // A person keeps its name; other elements the text they have.
        const std::string_view value =
            (local == "author" || local == "contributor") && InAtom(element)
                ? PersonName(element)
                : TextConstruct(element);
        FeedElement* target = section.FindOrAdd(name_, value.size());
        if (!target) return NoField();
        if (int32_t rc = target->SetValue(value)) return OutOfMemory(rc);
        if (!InAtom(element)) {
            if (int32_t rc = KeepScopedDeclaration(model_, tree_, ns)) return OutOfMemory(rc);
        }
        for (AttributeIterator it(tree_, element); it; ++it) {
            const uint32_t attrNs = tree_.AttributeNamespace(*it);
            if (int32_t rc = KeepScopedDeclaration(model_, tree_, attrNs)) return OutOfMemory(rc);
            const std::string_view attrPrefix =
                attrNs ? tree_.NamespacePrefix(attrNs) : std::string_view();
            attributeName_.assign(attrPrefix);
            if (!attrPrefix.empty()) attributeName_.push_back(':');
            attributeName_.append(tree_.AttributeLocalName(*it));
            if (int32_t rc = target->SetAttribute(attributeName_, tree_.AttributeValue(*it)))
                return OutOfMemory(rc);
        }
        return 0;
    }

    // A text construct: "xhtml" gives the markup inside its div as written, "text" and
    // "html" the text (an html text is the markup the escaped text stands for).
    std::string_view TextConstruct(uint32_t element) {
        std::string_view type;
        if (FindAttribute(tree_, element, "type", type) && type == "xhtml") {
            for (ChildIterator it(tree_, element); it; ++it) {
                if (tree_.ElementLocalName(*it) == "div") return locator_.Inner(*it);
            }
        }
        return Trimmed(tree_.ElementText(element));
    }

    // The parser may put a space before a CDATA body (after whitespace has been dropped in
    // front of markup), and producers indent their text: neither belongs to the text.
    static std::string_view Trimmed(std::string_view text) {
        const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
        while (!text.empty() && space(text.front())) text.remove_prefix(1);
        while (!text.empty() && space(text.back())) text.remove_suffix(1);
        return text;
    }

    std::string_view PersonName(uint32_t person) {
        for (ChildIterator it(tree_, person); it; ++it) {
            if (InAtom(*it) && tree_.ElementLocalName(*it) == "name") return tree_.ElementText(*it);
        }
        return tree_.ElementText(person);
    }

    // A link is the alternate one when its rel says so or it has none.
    bool IsAlternate(uint32_t link) const {
        std::string_view rel;
        return !FindAttribute(tree_, link, "rel", rel) || rel == "alternate" ||
               rel == "http://www.iana.org/assignments/relation/alternate";
    }

    std::string Href(uint32_t link, std::string_view parentBase) const {
        std::string_view href;
        FindAttribute(tree_, link, "href", href);
        return ResolveReference(BaseOf(link, parentBase), href);
    }

    std::string BaseOf(uint32_t element, std::string_view parentBase) const {
        std::string_view base;
        if (!FindAttribute(tree_, element, "base", base, true)) return std::string(parentBase);
        return ResolveReference(parentBase, base);
    }

    bool InAtom(uint32_t element) const {
        const uint32_t ns = tree_.ElementNamespace(element);
        return ns != 0 && tree_.NamespaceURI(ns) == kAtomNamespaceURI;
    }

    int32_t Set(FeedSection& section, size_t slot, std::string_view text) {
        if (int32_t rc = section.SetPredefinedValue(slot, text)) return OutOfMemory(rc);
        return 0;
    }

    int32_t NoField() {
        model_.ErrorText() = "Unable to allocate memory for field in do_ParseElement.";
        return kFeedNoSection;
    }

    int32_t OutOfMemory(int32_t rc) {
        model_.ErrorText() = "Out of memory.";
        return rc;
    }

    FeedModel& model_;
    const RecordTree& tree_;
    MarkupLocator locator_;
    std::string atomPrefix_;
    std::string name_;
    std::string attributeName_;
};

}  // namespace

bool IsAtomFeed(const RecordTree& tree, uint32_t root) {
    if (root == 0 || tree.ElementLocalName(root) != "feed") return false;
    const uint32_t ns = tree.ElementNamespace(root);
    return ns != 0 && tree.NamespaceURI(ns) == kAtomNamespaceURI;
}

int32_t ReadAtomFeed(FeedModel& model, const RecordTree& tree, uint32_t root,
                     std::string_view source, std::string_view address) {
    try {
        AtomWalker walker(model, tree, source);
        return walker.Read(root, address);
    } catch (const std::bad_alloc&) {
        model.ErrorText() = "Out of memory.";
        return kOutOfMemory;
    }
}

std::string ResolveReference(std::string_view base, std::string_view reference) {
    if (base.empty() || SchemeLength(reference) != 0) return std::string(reference);
    const size_t schemeEnd = SchemeLength(base);
    if (schemeEnd == 0) return std::string(reference);
    // base = scheme ":" ["//" authority] path ["?" query] ["#" fragment]
    size_t at = schemeEnd + 1;
    size_t authorityEnd = at;
    if (base.substr(at).starts_with("//")) {
        authorityEnd = base.find_first_of("/?#", at + 2);
        if (authorityEnd == std::string_view::npos) authorityEnd = base.size();
    }
    size_t pathEnd = base.find_first_of("?#", authorityEnd);
    if (pathEnd == std::string_view::npos) pathEnd = base.size();
    size_t queryEnd = base.find('#', pathEnd);
    if (queryEnd == std::string_view::npos) queryEnd = base.size();
    const std::string_view prefix = base.substr(0, authorityEnd);  // scheme and authority
    const std::string_view path = base.substr(authorityEnd, pathEnd - authorityEnd);

    std::string out;
    if (reference.empty()) return std::string(base.substr(0, queryEnd));
    if (reference.starts_with("//")) {
        out.assign(base.substr(0, schemeEnd + 1));
        out.append(reference);
        return out;
    }
    if (reference[0] == '#') {
        out.assign(base.substr(0, queryEnd));
        out.append(reference);
        return out;
    }
    if (reference[0] == '?') {
        out.assign(base.substr(0, pathEnd));
        out.append(reference);
        return out;
    }
    size_t refPathEnd = reference.find_first_of("?#");
    if (refPathEnd == std::string_view::npos) refPathEnd = reference.size();
    std::string merged;
    if (reference[0] == '/') {
        merged.assign(reference.substr(0, refPathEnd));
    } else {
        const size_t slash = path.rfind('/');
        if (slash == std::string_view::npos) {
            // An authority with an empty path stands for "/".
            merged = authorityEnd > schemeEnd + 1 ? "/" : "";
        } else {
            merged.assign(path.substr(0, slash + 1));
        }
        merged.append(reference.substr(0, refPathEnd));
    }
    out.assign(prefix);
    out.append(RemoveDotSegments(merged));
    out.append(reference.substr(refPathEnd));
    return out;
}

}  // namespace engine
