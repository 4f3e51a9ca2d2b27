// Helpers of the XML tests: a handler that writes down every event, a readable dump of the
// record tree, and runs of the parser over the same bytes fed in different pieces.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/xml/RecordTree.h"
#include "engine/xml/XmlHandler.h"
#include "engine/xml/xmlpimpl.h"

namespace xmltest {

// Writes every event as one line; raw bytes are counted, not written.
class RecordingHandler : public engine::XmlHandler {
  public:
    // Grows for the whole life of the handler, since nothing here clears it. Text is written
    // unescaped, so an event whose text holds a newline covers more than one line.
    std::string log;
    size_t rawBytes = 0;

    // Like the other callbacks except RawByte, this returns whatever Note returns, so a subclass
    // that overrides Note picks the code for all of them in one place.
    int CharacterData(std::string_view text) override { return Note("chars", text); }
    int Comment(std::string_view text) override { return Note("comment", text); }
    int EndElement(std::string_view uri, std::string_view local, std::string_view qualified,
                   bool empty) override {
        // The flag takes the last field, which stays in place when it is blank: no uri, local and
        // qualified name "a" give "end(|a|a|)", or "end(|a|a|empty)" when the flag is set.
        return Note("end", Join({uri, local, qualified, empty ? "empty" : ""}));
    }
    int EndNamespaceScope(std::string_view prefix) override { return Note("-ns", prefix); }
    int EntityReference(std::string_view name, std::string& replacement) override {
        // The replacement is logged with the value it has on entry and is left unchanged.
        return Note("entity", Join({name, replacement}));
    }
    int IgnorableWhitespace(std::string_view text) override { return Note("ws", text); }
    int MarkupDeclaration(std::string_view text) override { return Note("decl", text); }
    int ProcessingInstruction(std::string_view text) override { return Note("pi", text); }
    int SpecialSection(std::string_view keyword, std::string_view body) override {
        return Note("section", Join({keyword, body}));
    }
    int StartElement(std::string_view uri, std::string_view local, std::string_view qualified,
                     bool empty) override {
        return Note("start", Join({uri, local, qualified, empty ? "empty" : ""}));
    }
    int StartNamespaceScope(std::string_view prefix, std::string_view uri) override {
        return Note("+ns", Join({prefix, uri}));
    }
    int RawByte(uint8_t) override {
        ++rawBytes;
        return 0;
    }

  protected:
    virtual int Note(std::string_view what, std::string_view text) {
        log.append(what).append("(").append(text).append(")\n");
        return 0;
    }

    // Needs at least one part, because pop_back on an empty string is undefined. Empty parts still
    // get their separator, so field positions stay fixed.
    static std::string Join(std::initializer_list<std::string_view> parts) {
        std::string s;
        for (std::string_view p : parts) s.append(p).append(1, '|');
        s.pop_back();
        return s;
    }
};

// The records after the two initial ones, one per line: P(prefix=uri) E(name ns=prefix
// children=N attributes=N) A(prefix:name=value) T(text).
inline std::string DumpTree(const engine::RecordTree& tree) {
    using engine::RecordTree;
    std::string out;
    uint32_t at = RecordTree::kXmlNamespaceRecord;
    at += tree.Length(at);
    while (at < tree.Size()) {
        switch (tree.Kind(at)) {
            case RecordTree::kNamespaceKind:
                out.append("P(").append(tree.NamespacePrefix(at)).append("=");
                out.append(tree.NamespaceURI(at)).append(")");
                break;
            case RecordTree::kElementKind:
                out.append("E(").append(tree.ElementLocalName(at));
                // An element whose namespace has an empty prefix prints no ns= part; the uri shows
                // only in the P line of a namespace record.
                if (!tree.NamespacePrefix(tree.ElementNamespace(at)).empty()) {
                    out.append(" ns=").append(tree.NamespacePrefix(tree.ElementNamespace(at)));
                }
                out.append(" children=").append(std::to_string(tree.ChildCount(at)));
                out.append(" attributes=").append(std::to_string(tree.AttributeCount(at)));
                out.append(")");
                break;
            case RecordTree::kAttributeKind: {
                out.append("A(");
                const std::string_view prefix = tree.NamespacePrefix(tree.AttributeNamespace(at));
                if (!prefix.empty()) out.append(prefix).append(":");
                out.append(tree.AttributeLocalName(at)).append("=");
                out.append(tree.AttributeValue(at)).append(")");
                break;
            }
            case RecordTree::kTextKind:
                out.append("T(");
                // The text lies between the record's header and its last byte, which is left out:
                // a record of length kTextAt + 6 prints 5 bytes.
                out.append(reinterpret_cast<const char*>(tree.Data() + at + RecordTree::kTextAt),
                           tree.Length(at) - RecordTree::kTextAt - 1);
                out.append(")");
                break;
            default:
                // The walk ends at an unknown kind, so the dump then closes with "?" and no
                // newline.
                out.append("?");
                return out;
        }
        out += '\n';
        // Records lie back to back, so the length leads to the next one; a length of zero would
        // loop forever.
        at += tree.Length(at);
    }
    return out;
}

struct Outcome {
    int code = 0;
    std::string tree;  // the record buffer, byte for byte
    std::string events;
    // Compares code, record bytes and event log together, so two runs are equal only if all three
    // agree.
    bool operator==(const Outcome&) const = default;
};

// Feeds `input` in pieces ending at the given split positions (a piece of each size
// otherwise), stopping at the first code.
inline Outcome ParseInPieces(std::string_view input, const std::vector<size_t>& splits,
                             int codePageSetting = 0) {
    RecordingHandler handler;
    engine::xmlpimpl parser(&handler);
    // Set ahead of Reset, so that both Reset and the first Feed run with the value in place.
    parser.codePageSetting = codePageSetting;
    parser.Reset();
    Outcome outcome;
    size_t from = 0;
    // Runs once more than there are splits, the last piece reaching the end of the input: 5 bytes
    // with splits {2, 3} are fed as 0-2, 2-3 and 3-5. Splits must ascend and stay within the
    // input; a smaller one after a larger makes to - from wrap, and a start past the end makes
    // substr throw.
    for (size_t i = 0; i <= splits.size() && outcome.code == 0; ++i) {
        const size_t to = i < splits.size() ? splits[i] : input.size();
        outcome.code = parser.Feed(input.substr(from, to - from));
        from = to;
    }
    const engine::RecordTree& tree = parser.Tree();
    // Copied with an explicit length, so zero bytes are kept and the outcome outlives the local
    // parser. This also happens after a failing code, which makes partial trees comparable.
    outcome.tree.assign(reinterpret_cast<const char*>(tree.Data()), tree.Size());
    outcome.events = handler.log;
    return outcome;
}

inline Outcome ParseWhole(std::string_view input, int codePageSetting = 0) {
    return ParseInPieces(input, {}, codePageSetting);
}

inline Outcome ParseBytewise(std::string_view input, int codePageSetting = 0) {
    std::vector<size_t> splits;
    // Starts at 1 because a split at 0 would feed an empty first piece; "abc" gives {1, 2}. Empty
    // input gives no splits and so one empty Feed, as in ParseWhole.
    for (size_t i = 1; i < input.size(); ++i) splits.push_back(i);
    return ParseInPieces(input, splits, codePageSetting);
}

// Index of the byte at which feeding one byte at a time first returns a code, or npos.
inline size_t FailingByte(std::string_view input) {
    // Runs with no handler passed and the code page setting untouched.
    engine::xmlpimpl parser;
    for (size_t i = 0; i < input.size(); ++i) {
        if (parser.Feed(input.substr(i, 1)) != 0) return i;
    }
    // Also the result for empty input, where Feed is not called at all.
    return std::string_view::npos;
}

}  // namespace xmltest
