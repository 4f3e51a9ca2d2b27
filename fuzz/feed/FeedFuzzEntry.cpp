#include "fuzz/feed/FeedFuzzEntry.h"

#include <expat.h>

#include <sstream>
#include <utility>

#include "engine/feed/feed_model.h"
#include "engine/feed/feed_reader.h"
#include "engine/xml/XmlDocument.h"
#include "fuzz/common/FuzzCheck.h"

namespace feedfuzz {
namespace {

using engine::FeedElement;
using engine::FeedModel;
using engine::FeedSection;

[[noreturn]] void Broken(const char* what, std::string_view detail) {
    fuzzcheck::Broken("feed", what, detail);
}

// A value's leading and trailing white space does not survive a round trip, and that is the
// parser's rule, not a fault: it drops the white space that follows a start tag or precedes
// markup, character references included, and a CDATA section written to keep it would gain
// a space (once any white space was dropped before markup, every later CDATA body gets one).
// Values are compared without it, and an element left with neither text nor attributes is
// one the document read back does not have.
std::string_view Compared(std::string_view value) {
    const size_t first = value.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return value.substr(first, value.find_last_not_of(" \t\r\n") - first + 1);
}

void DumpSection(std::ostringstream& out, const char* label, const FeedSection& section,
                 uint32_t versionBit) {
    auto element = [&](const FeedElement& e) {
        if (!e.HasContent() || (e.AttributeCount() == 0 && Compared(e.Value()).empty())) return;
        // What the model's version leaves out (the generator the writer fills in, say, in the
        // versions without the element) is not written, so not read back.
        if (versionBit != 0 && e.Versions() != 0 && (e.Versions() & versionBit) == 0) return;
        out << label << '/' << e.Name() << " = [" << Compared(e.Value()) << "]";
        for (uint32_t k = 0; k < e.AttributeCount(); ++k) {
            out << " @" << e.AttributeNames().Get(k) << "=[" << e.AttributeValues().Get(k) << "]";
        }
        out << '\n';
    };
    for (size_t i = 0; i < section.PredefinedCount(); ++i) element(section.Predefined(i));
    for (size_t i = 0; i < section.ExtraCount(); ++i) element(section.Extra(i));
}

// Reads `text` into a fresh model; the code of the read.
int32_t Read(FeedModel& model, std::string text) {
    engine::XmlDocument xml(1252);
    return engine::ReadFeedText(model, xml, std::move(text));
}

// Writes the model, checks the bytes and reads them back.
void RoundTrip(FeedModel& model, std::string_view input) {
    // A model without an element its version requires is refused; the text stays as it was.
    const std::string previous = model.DocumentText();
    if (model.ProduceDocument() != 0) {
        if (model.DocumentText() != previous) Broken("a refused write changed the text", input);
        return;
    }
    const std::string written = model.DocumentText();
    std::string why;
    if (!WellFormed(written, &why))
        Broken("written bytes are not well-formed", why + "\n" + written);

    FeedModel again;
    const int32_t code = Read(again, written);
    if (code != 0) Broken("written bytes do not read back", std::to_string(code) + "\n" + written);
    const std::string before = DumpModel(model);
    const std::string after = DumpModel(again);
    if (before != after) Broken("model read back differs", before + "----\n" + after);
    if (again.ProduceDocument() != 0) Broken("model read back cannot be written", written);
    // The white space the parser drops (above) may change the bytes: a value of white space
    // alone is read back empty and no longer written, and a block whose only extra element
    // that was is then written empty and read back as none. So the bytes may change twice;
    // from then on they must stay.
    std::string previousBytes = written;
    std::string bytes = again.DocumentText();
    for (int round = 0; bytes != previousBytes; ++round) {
        FeedModel next;
        if (round == 2 || Read(next, bytes) != 0 || next.ProduceDocument() != 0)
            Broken("model read back writes other bytes", previousBytes + "----\n" + bytes);
        previousBytes = std::exchange(bytes, next.DocumentText());
    }
}

// The engine's texts are bytes of the system's code page, where every byte from 0x80 up may be
// (part of) a letter. expat is told so through an encoding of its own: ASCII as it is, every
// higher byte a letter of its own (U+0100 on), so that only the structure is judged.
constexpr const char* kBytesEncoding = "x-quorv-bytes";

int BytesEncoding(void*, const XML_Char* name, XML_Encoding* info) {
    if (std::string_view(name) != kBytesEncoding) return XML_STATUS_ERROR;
    for (int byte = 0; byte < 256; ++byte) info->map[byte] = byte < 0x80 ? byte : 0x100 + byte;
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

}  // namespace

std::string DumpModel(const FeedModel& model) {
    const uint32_t bit = engine::VersionBit(model.Version());
    std::ostringstream out;
    out << "version " << model.Version() << "\nxmlns [" << model.DefaultNamespace() << "]\n";
    for (uint32_t k = 0; k < model.NamespaceCount(); ++k) {
        out << "xmlns:" << model.Prefixes().Get(k) << " [" << model.URIs().Get(k) << "]\n";
    }
    DumpSection(out, "channel", model.Channel(), bit);
    DumpSection(out, "image", model.Image(), bit);
    DumpSection(out, "textInput", model.TextInput(), bit);
    for (size_t i = 1; i <= model.ItemCount(); ++i) {
        const std::string label = "item[" + std::to_string(i) + "]";
        out << label << '\n';
        DumpSection(out, label.c_str(), model.Item(i), bit);
    }
    return out.str();
}

bool WellFormed(std::string_view bytes, std::string* why) {
    XML_Parser parser = XML_ParserCreate(kBytesEncoding);
    if (!parser) {
        *why = "no parser";
        return false;
    }
    XML_SetUnknownEncodingHandler(parser, BytesEncoding, nullptr);
    const bool ok =
        XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1) == XML_STATUS_OK;
    if (!ok) {
        *why = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
               std::to_string(XML_GetCurrentLineNumber(parser)) + " column " +
               std::to_string(XML_GetCurrentColumnNumber(parser));
    }
    XML_ParserFree(parser);
    return ok;
}

int FuzzFeedRoundTripInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzzcheck::AsText(data, size);
    FeedModel model;
    if (Read(model, std::string(text)) != 0) return 0;
    RoundTrip(model, text.empty() ? std::string_view("(empty)") : text);
    return 0;
}

int FuzzPropertyPathInput(const uint8_t* data, size_t size) {
    const std::string_view input = fuzzcheck::AsText(data, size);
    const size_t zero = input.find('\0');
    const std::string_view document = input.substr(0, zero);
    FeedModel model;
    Read(model, std::string(document));
    const std::string_view paths =
        zero == std::string_view::npos ? std::string_view() : input.substr(zero + 1);
    for (std::string_view line : fuzzcheck::Lines(paths, 32)) {
        // Paths and values come through the exports as zero-terminated texts.
        line = line.substr(0, line.find('\0'));
        const size_t equals = line.find('=');
        const std::string_view path = line.substr(0, equals);
        int32_t code = 0;
        if (equals == std::string_view::npos) {
            const std::string_view value = model.GetProperty(path, code);
            if (value.data() == nullptr || value.data()[value.size()] != 0) {
                Broken("a value read is not zero-terminated", path);
            }
            continue;
        }
        const std::string_view value = line.substr(equals + 1);
        if (model.SetProperty(path, value) != 0) continue;
        const std::string_view read = model.GetProperty(path, code);
        if (code != 0) Broken("a path written cannot be read", path);
        if (read != value) Broken("a path reads other than written", std::string(path));
    }
    RoundTrip(model, {});
    return 0;
}

}  // namespace feedfuzz
