// Producing the document text from the model: an RSS document in the layout of the model's
// version, CR LF line ends, two spaces of indentation per level.
#include <new>
#include <string>

#include "engine/feed/feed_model.h"
#include "engine/feed/feed_names.h"
#include "engine/feed/feed_section.h"
#include "engine/feed/text_code_page.h"

namespace engine {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kChannelIndent = "    ";
constexpr std::string_view kBlockIndent = "      ";

// The prefix of a qualified name; empty for a name without one.
std::string_view PrefixOf(std::string_view name) {
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
}

bool Allowed(const FeedElement& e, uint32_t versionBit) {
    return versionBit == 0 || (e.Versions() & versionBit) != 0;
}

int32_t AppendLine(std::string& out, std::string_view indent, const FeedElement& e,
                   WriteNames& names) {
    out.append(indent);
    if (int32_t rc = AppendElementText(out, e, names)) return rc;
    out.append(kCrLf);
    return 0;
}

class ChannelSection final : public FeedSection {
  public:
    explicit ChannelSection(size_t embedded) : FeedSection(SectionKind::Channel, embedded) {}
    int32_t Write(std::string& out, uint32_t versionBit, bool includeExtras,
                  WriteNames& names) const override {
        return WriteElements(out, versionBit, includeExtras, kChannelIndent, names);
    }
};

class ImageSection final : public FeedSection {
  public:
    explicit ImageSection(size_t embedded) : FeedSection(SectionKind::Image, embedded) {}
    int32_t Write(std::string& out, uint32_t versionBit, bool includeExtras,
                  WriteNames& names) const override {
        if (!HasContent()) {
            // 0.91 and 0.92 documents must carry an image.
            return (versionBit == kVersionBit091 || versionBit == kVersionBit092)
                       ? kFeedRequiredMissing
                       : 0;
        }
        out.append("    <image>\r\n");
        if (int32_t rc = WriteElements(out, versionBit, includeExtras, kBlockIndent, names))
            return rc;
        out.append("    </image>\r\n");
        return 0;
    }
};

class TextInputSection final : public FeedSection {
  public:
    explicit TextInputSection(size_t embedded) : FeedSection(SectionKind::TextInput, embedded) {}
    int32_t Write(std::string& out, uint32_t versionBit, bool includeExtras,
                  WriteNames& names) const override {
        if (!HasContent()) return 0;
        out.append("    <textInput>\r\n");
        if (int32_t rc = WriteElements(out, versionBit, includeExtras, kBlockIndent, names))
            return rc;
        out.append("    </textInput>\r\n");
        return 0;
    }
};

class ItemSection final : public FeedSection {
  public:
    explicit ItemSection(size_t embedded) : FeedSection(SectionKind::Item, embedded) {}
    int32_t Write(std::string& out, uint32_t versionBit, bool includeExtras,
                  WriteNames& names) const override {
        // From 0.92 on an item needs a title or a description, not necessarily both.
        if ((versionBit == kVersionBit092 || versionBit == kVersionBit200) &&
            !Predefined(item_slot::Title).HasContent() &&
            !Predefined(item_slot::Description).HasContent())
            return kFeedRequiredMissing;
        out.append("    <item>\r\n");
        if (int32_t rc = WriteElements(out, versionBit, includeExtras, kBlockIndent, names))
            return rc;
        out.append("    </item>\r\n");
        return 0;
    }
};

static_assert(sizeof(ChannelSection) == sizeof(FeedSection) &&
                  sizeof(ImageSection) == sizeof(FeedSection) &&
                  sizeof(TextInputSection) == sizeof(FeedSection) &&
                  sizeof(ItemSection) == sizeof(FeedSection),
              "the element slots follow a FeedSection in memory");

// XML 1.0 has no way to write the control bytes other than tab, line feed and carriage
// return, not even as character references.
struct ControlTable {
    bool bad[256] = {};
    constexpr ControlTable() {
        for (int c = 0; c < 0x20; ++c) bad[c] = c != '\t' && c != '\n' && c != '\r';
    }
};

constexpr ControlTable kControl;

bool IsUnwritable(char c) {
    return kControl.bad[static_cast<uint8_t>(c)];
}

// False, with `out` partly written, when the text holds a byte XML cannot carry.
bool AppendEscaped(std::string& out, std::string_view text, bool attribute) {
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char* entity = nullptr;
        if (IsUnwritable(c)) return false;
        switch (c) {
            case '&':
                entity = "&amp;";
                break;
            case '<':
                entity = "&lt;";
                break;
            case '>':
                entity = attribute ? nullptr : "&gt;";
                break;
            case '"':
                entity = attribute ? "&quot;" : nullptr;
                break;
            default:
                break;
        }
        if (!entity) continue;
        out.append(text.substr(run, i - run));
        out.append(entity);
        run = i + 1;
    }
    out.append(text.substr(run));
    return true;
}

// The first byte of `text` that XML cannot carry; 0 when there is none.
uint8_t FirstUnwritable(std::string_view text) {
    for (char c : text)
        if (IsUnwritable(c)) return static_cast<uint8_t>(c);
    return 0;
}

// "Cannot write " what ": its " part " holds the control byte 0x.., which XML 1.0 cannot
// carry."
std::string UnwritableText(std::string_view what, std::string_view part, uint8_t byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text = "Cannot write ";
    text.append(what);
    text.append(": its ");
    text.append(part);
    text.append(" holds the control byte 0x");
    text.push_back(kHex[byte >> 4]);
    text.push_back(kHex[byte & 15]);
    text.append(", which XML 1.0 cannot carry.");
    return text;
}

// The failure text for the element whose value or attribute stopped `section`'s write: the
// first element the write would have written that holds such a byte.
std::string UnwritableElementText(const FeedSection& section, std::string_view sectionPath,
                                  uint32_t versionBit, bool includeExtras) {
    auto describe = [&](const FeedElement& e) -> std::string {
        std::string what = "element ";
        what.append(sectionPath);
        what.push_back('/');
        what.append(e.Name());
        if (uint8_t byte = FirstUnwritable(e.Value())) return UnwritableText(what, "text", byte);
        const PackedStringList& names = e.AttributeNames();
        const PackedStringList& values = e.AttributeValues();
        for (uint32_t k = 0, n = names.Count(); k < n; ++k) {
            if (uint8_t byte = FirstUnwritable(values.Get(k))) {
                std::string part = "attribute ";
                part.append(names.Get(k));
                return UnwritableText(what, part, byte);
            }
        }
        return {};
    };
    for (size_t i = 0; i < section.PredefinedCount(); ++i) {
        const FeedElement& e = section.Predefined(i);
        if (!e.HasContent() || !Allowed(e, versionBit)) continue;
        if (std::string text = describe(e); !text.empty()) return text;
    }
    for (size_t i = 0; includeExtras && i < section.ExtraCount(); ++i) {
        if (!section.Extra(i).HasContent()) continue;
        if (std::string text = describe(section.Extra(i)); !text.empty()) return text;
    }
    return {};
}

// "Cannot write element " path "/" element ": " then `"name" is not ...` or
// `the prefix "p" of "name" is not declared`, and ".".
std::string UnwritableNameText(std::string_view sectionPath, const WriteNames& names) {
    std::string text = "Cannot write element ";
    text.append(sectionPath);
    text.push_back('/');
    text.append(names.failed->Name());
    text.append(": ");
    if (names.failedPrefix.empty()) {
        AppendQuoted(text, names.failedName);
        text.push_back(' ');
        text.append(names.failedProblem);
    } else {
        text.append("the prefix ");
        AppendQuoted(text, names.failedPrefix);
        text.append(" of ");
        AppendQuoted(text, names.failedName);
        text.append(" is not declared");
    }
    text.push_back('.');
    return text;
}

}  // namespace

FeedSection* ConstructSection(void* memory, SectionKind kind, size_t embedded) {
    switch (kind) {
        case SectionKind::Channel:
            return new (memory) ChannelSection(embedded);
        case SectionKind::Image:
            return new (memory) ImageSection(embedded);
        case SectionKind::TextInput:
            return new (memory) TextInputSection(embedded);
        case SectionKind::Item:
            break;
    }
    return new (memory) ItemSection(embedded);
}

bool AppendEscapedText(std::string& out, std::string_view text) {
    return AppendEscaped(out, text, false);
}

bool AppendEscapedAttribute(std::string& out, std::string_view text) {
    return AppendEscaped(out, text, true);
}

namespace {

// Whether the name at `k` (0 the element's, k > 0 attribute k - 1's) is the first of the
// element's names to use `prefix`: a prefix is declared once per element.
bool FirstUse(const FeedElement& e, uint32_t k, std::string_view prefix) {
    if (k == 0) return true;
    if (PrefixOf(e.Name()) == prefix) return false;
    for (uint32_t j = 0; j + 1 < k; ++j)
        if (PrefixOf(e.AttributeNames().Get(j)) == prefix) return false;
    return true;
}

int32_t NameFailure(WriteNames& names, const FeedElement& e, std::string_view name,
                    std::string_view problem, std::string_view prefix) {
    names.failed = &e;
    names.failedName = name;
    names.failedProblem = problem;
    names.failedPrefix = prefix;
    return kFeedUnwritableName;
}

// Checks the names of the element being opened, which may have come from a document read,
// and declares on it each prefix that the root does not declare, from the declarations the
// document read made below its root. A name that is no XML name, or whose prefix has no
// declaration to write, fails: a document holding it would not read back.
int32_t CheckNamesAndDeclare(std::string& out, const FeedElement& e, WriteNames& names) {
    const PackedStringList& attributes = e.AttributeNames();
    for (uint32_t k = 0, n = attributes.Count(); k <= n; ++k) {
        const std::string_view name = k == 0 ? e.Name() : attributes.Get(k - 1);
        // The predefined elements' names are the writer's own.
        const bool predefined = k == 0 && e.Versions() != 0;
        if (!predefined) {
            const std::string_view problem =
                k == 0 ? ElementNameProblem(name) : AttributeNameProblem(name);
            if (!problem.empty()) return NameFailure(names, e, name, problem, {});
        }
        const std::string_view prefix = PrefixOf(name);
        // An attribute may use "xml" undeclared: XML binds that prefix itself.
        if (prefix.empty() || (k > 0 && prefix == "xml") || names.root.Find(prefix) >= 0 ||
            !FirstUse(e, k, prefix))
            continue;
        const int64_t at = names.scoped.Find(prefix);
        const std::string_view uri =
            at < 0 ? std::string_view() : names.scopedURIs.Get(static_cast<uint32_t>(at));
        // A URI holding a byte XML cannot carry is no declaration the document can hold.
        if (at < 0 || FirstUnwritable(uri) != 0) return NameFailure(names, e, name, {}, prefix);
        out.append(" xmlns:");
        out.append(prefix);
        out.append("=\"");
        AppendEscapedAttribute(out, uri);
        out.push_back('"');
    }
    return 0;
}

}  // namespace

int32_t AppendElementText(std::string& out, const FeedElement& e, WriteNames& names) {
    out.push_back('<');
    out.append(e.Name());
    if (int32_t rc = CheckNamesAndDeclare(out, e, names)) return rc;
    const PackedStringList& attributes = e.AttributeNames();
    const PackedStringList& values = e.AttributeValues();
    for (uint32_t k = 0, n = attributes.Count(); k < n; ++k) {
        out.push_back(' ');
        out.append(attributes.Get(k));
        out.append("=\"");
        if (!AppendEscapedAttribute(out, values.Get(k))) return kFeedUnwritableText;
        out.push_back('"');
    }
    if (e.Value().empty()) {
        out.append("/>");
        return 0;
    }
    out.push_back('>');
    if (!AppendEscapedText(out, e.Value())) return kFeedUnwritableText;
    out.append("</");
    out.append(e.Name());
    out.push_back('>');
    return 0;
}

int32_t FeedSection::WriteElements(std::string& out, uint32_t versionBit, bool includeExtras,
                                   std::string_view indent, WriteNames& names) const {
    for (size_t i = 0; i < PredefinedCount(); ++i) {
        const FeedElement& e = Predefined(i);
        if (!e.HasContent()) {
            if (e.Required() & versionBit) return kFeedRequiredMissing;
            continue;
        }
        if (!Allowed(e, versionBit)) continue;
        if (int32_t rc = AppendLine(out, indent, e, names)) return rc;
    }
    // Extra elements belong to no version: the setting alone decides whether they go out.
    if (includeExtras) {
        for (size_t i = 0; i < ExtraCount(); ++i) {
            if (!Extra(i).HasContent()) continue;
            if (int32_t rc = AppendLine(out, indent, Extra(i), names)) return rc;
        }
    }
    return 0;
}

int32_t FeedModel::UnwritableNamespaces() {
    if (uint8_t byte = FirstUnwritable(defaultNamespace_))
        return Fail(kFeedRequiredMissing, UnwritableText("the default namespace", "URI", byte));
    for (uint32_t k = 0, n = prefixes_.Count(); k < n; ++k) {
        const std::string_view prefix = prefixes_.Get(k);
        std::string what = "namespace declaration ";
        what.append(std::to_string(k + 1));
        // A declaration left without its prefix (NamespaceCount grown) has none to write.
        if (std::string_view problem = PrefixProblem(prefix); !problem.empty()) {
            std::string text = "Cannot write ";
            text.append(what);
            text.append(": prefix ");
            AppendQuoted(text, prefix);
            text.append(": ");
            text.append(problem);
            text.push_back('.');
            return Fail(kFeedBadPath, text);
        }
        if (uint8_t byte = FirstUnwritable(uris_.Get(k))) {
            what.append(" (");
            what.append(prefix);
            what.push_back(')');
            return Fail(kFeedRequiredMissing, UnwritableText(what, "URI", byte));
        }
    }
    return 0;
}

int32_t FeedModel::ProduceDocument() {
    const uint32_t bit = VersionBit(version_);
    if (channel_->Predefined(channel_slot::Generator).Value().empty()) {
        if (int32_t rc = channel_->SetPredefinedValue(channel_slot::Generator, kDefaultGenerator))
            return rc;
    }
    if (int32_t rc = UnwritableNamespaces()) return rc;
    // A section stopped by a byte XML cannot carry fails as a document that cannot be
    // produced, with a text naming the element.
    WriteNames names{prefixes_, scopedPrefixes_, scopedURIs_, nullptr, {}, {}, {}};
    auto sectionFailure = [&](int32_t rc, const FeedSection& s, std::string_view path) {
        if (rc == kFeedUnwritableName) return Fail(kFeedBadPath, UnwritableNameText(path, names));
        if (rc != kFeedUnwritableText) return rc;
        return Fail(kFeedRequiredMissing, UnwritableElementText(s, path, bit, allowNonRSS_));
    };
    try {
        std::string out;
        out.reserve(documentText_.size() + 1024);
        // Texts in a code page go out in UTF-8 and say so; texts kept as bytes go out in the
        // encoding the document they came from declared.
        const std::string_view encoding =
            textCodePage_ != 0 ? std::string_view("UTF-8") : std::string_view(declaredEncoding_);
        out.append("<?xml version=\"1.0\"");
        if (!encoding.empty()) {
            out.append(" encoding=\"");
            AppendEscapedAttribute(out, encoding);
            out.push_back('"');
        }
        out.append("?>\r\n<rss");
        if (version_ != 0) {
            out.append(" version=\"");
            out.append(VersionText(version_));
            out.push_back('"');
        }
        // The namespaces have been checked above: their texts append whole.
        if (!defaultNamespace_.empty()) {
            out.append(" xmlns=\"");
            AppendEscapedAttribute(out, defaultNamespace_);
            out.push_back('"');
        }
        for (uint32_t k = 0, n = prefixes_.Count(); k < n; ++k) {
            out.append(" xmlns:");
            out.append(prefixes_.Get(k));
            out.append("=\"");
            AppendEscapedAttribute(out, uris_.Get(k));
            out.push_back('"');
        }
        out.append(">\r\n  <channel>\r\n");
        const struct {
            const FeedSection* section;
            std::string_view path;
        } sections[] = {
            {channel_.get(), "channel"}, {image_.get(), "image"}, {textInput_.get(), "textInput"}};
        for (const auto& s : sections)
            if (int32_t rc = s.section->Write(out, bit, allowNonRSS_, names))
                return sectionFailure(rc, *s.section, s.path);
        for (size_t i = 0; i < items_.size(); ++i) {
            if (int32_t rc = items_[i]->Write(out, bit, allowNonRSS_, names))
                return sectionFailure(rc, *items_[i], "item[" + std::to_string(i + 1) + "]");
        }
        out.append("  </channel>\r\n</rss>\r\n");
        if (textCodePage_ != 0 && textCodePage_ != kCodePageUtf8) {
            std::string utf8;
            if (!ConvertText(out, textCodePage_, kCodePageUtf8, utf8))
                return Fail(kOutOfMemory, "Out of memory.");
            out = std::move(utf8);
        }
        documentText_ = std::move(out);
    } catch (const std::bad_alloc&) {
        return Fail(kOutOfMemory, "Out of memory.");
    }
    return 0;
}

const std::string& FeedModel::ReadFeedDocument(int32_t& code) {
    code = 0;
    if (documentText_.empty() || changed_) {
        code = ProduceDocument();
        changed_ = false;
    }
    return documentText_;
}

}  // namespace engine
