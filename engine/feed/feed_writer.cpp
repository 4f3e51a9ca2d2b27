// Producing the document text from the model: an RSS document in the layout of the model's
// version, CR LF line ends, two spaces of indentation per level.
#include <new>

#include "engine/feed/feed_model.h"
#include "engine/feed/feed_section.h"
#include "engine/feed/text_code_page.h"

namespace engine {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kChannelIndent = "    ";
constexpr std::string_view kBlockIndent = "      ";

bool Allowed(const FeedElement& e, uint32_t versionBit) {
    return versionBit == 0 || (e.Versions() & versionBit) != 0;
}

void AppendLine(std::string& out, std::string_view indent, const FeedElement& e) {
    out.append(indent);
    AppendElementText(out, e);
    out.append(kCrLf);
}

class ChannelSection final : public FeedSection {
  public:
    explicit ChannelSection(size_t embedded) : FeedSection(SectionKind::Channel, embedded) {}
    int32_t Write(std::string& out, uint32_t versionBit, bool includeExtras) const override {
        return WriteElements(out, versionBit, includeExtras, kChannelIndent);
    }
};

class ImageSection final : public FeedSection {
  public:
    explicit ImageSection(size_t embedded) : FeedSection(SectionKind::Image, embedded) {}
    int32_t Write(std::string& out, uint32_t versionBit, bool includeExtras) const override {
        if (!HasContent()) {
            // 0.91 and 0.92 documents must carry an image.
            return (versionBit == kVersionBit091 || versionBit == kVersionBit092)
                       ? kFeedRequiredMissing
                       : 0;
        }
        out.append("    <image>\r\n");
        if (int32_t rc = WriteElements(out, versionBit, includeExtras, kBlockIndent)) return rc;
        out.append("    </image>\r\n");
        return 0;
    }
};

class TextInputSection final : public FeedSection {
  public:
    explicit TextInputSection(size_t embedded) : FeedSection(SectionKind::TextInput, embedded) {}
    int32_t Write(std::string& out, uint32_t versionBit, bool includeExtras) const override {
        if (!HasContent()) return 0;
        out.append("    <textInput>\r\n");
        if (int32_t rc = WriteElements(out, versionBit, includeExtras, kBlockIndent)) return rc;
        out.append("    </textInput>\r\n");
        return 0;
    }
};

class ItemSection final : public FeedSection {
  public:
    explicit ItemSection(size_t embedded) : FeedSection(SectionKind::Item, embedded) {}
    int32_t Write(std::string& out, uint32_t versionBit, bool includeExtras) const override {
        // From 0.92 on an item needs a title or a description, not necessarily both.
        if ((versionBit == kVersionBit092 || versionBit == kVersionBit200) &&
            !Predefined(item_slot::Title).HasContent() &&
            !Predefined(item_slot::Description).HasContent())
            return kFeedRequiredMissing;
        out.append("    <item>\r\n");
        if (int32_t rc = WriteElements(out, versionBit, includeExtras, kBlockIndent)) return rc;
        out.append("    </item>\r\n");
        return 0;
    }
};

static_assert(sizeof(ChannelSection) == sizeof(FeedSection) &&
                  sizeof(ImageSection) == sizeof(FeedSection) &&
                  sizeof(TextInputSection) == sizeof(FeedSection) &&
                  sizeof(ItemSection) == sizeof(FeedSection),
              "the element slots follow a FeedSection in memory");

void AppendEscaped(std::string& out, std::string_view text, bool attribute) {
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char* entity = nullptr;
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

void AppendEscapedText(std::string& out, std::string_view text) {
    AppendEscaped(out, text, false);
}

void AppendEscapedAttribute(std::string& out, std::string_view text) {
    AppendEscaped(out, text, true);
}

void AppendElementText(std::string& out, const FeedElement& e) {
    out.push_back('<');
    out.append(e.Name());
    const PackedStringList& names = e.AttributeNames();
    const PackedStringList& values = e.AttributeValues();
    for (uint32_t k = 0, n = names.Count(); k < n; ++k) {
        out.push_back(' ');
        out.append(names.Get(k));
        out.append("=\"");
        AppendEscapedAttribute(out, values.Get(k));
        out.push_back('"');
    }
    if (e.Value().empty()) {
        out.append("/>");
        return;
    }
    out.push_back('>');
    AppendEscapedText(out, e.Value());
    out.append("</");
    out.append(e.Name());
    out.push_back('>');
}

int32_t FeedSection::WriteElements(std::string& out, uint32_t versionBit, bool includeExtras,
                                   std::string_view indent) const {
    for (size_t i = 0; i < PredefinedCount(); ++i) {
        const FeedElement& e = Predefined(i);
        if (!e.HasContent()) {
            if (e.Required() & versionBit) return kFeedRequiredMissing;
            continue;
        }
        if (Allowed(e, versionBit)) AppendLine(out, indent, e);
    }
    // Extra elements belong to no version: the setting alone decides whether they go out.
    if (includeExtras) {
        for (size_t i = 0; i < ExtraCount(); ++i)
            if (Extra(i).HasContent()) AppendLine(out, indent, Extra(i));
    }
    return 0;
}

int32_t FeedModel::ProduceDocument() {
    const uint32_t bit = VersionBit(version_);
    if (channel_->Predefined(channel_slot::Generator).Value().empty()) {
        if (int32_t rc = channel_->SetPredefinedValue(channel_slot::Generator, kDefaultGenerator))
            return rc;
    }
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
        const FeedSection* sections[] = {channel_.get(), image_.get(), textInput_.get()};
        for (const FeedSection* s : sections)
            if (int32_t rc = s->Write(out, bit, allowNonRSS_)) return rc;
        for (const auto& item : items_)
            if (int32_t rc = item->Write(out, bit, allowNonRSS_)) return rc;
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
