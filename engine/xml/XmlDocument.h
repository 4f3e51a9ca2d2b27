// The XML document object: owns the parser, parses a whole document into the record tree and
// moves a cursor through that tree with a small path language, then reads the element under
// the cursor.
//
// Every string_view handed out points into the record tree: it is zero-terminated (data()
// may be passed on as a C string) and stays valid until the next Prepare().
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/xml/XmlCodes.h"

namespace engine {

class xmlpimpl;
class RecordTree;

class XmlDocument {
  public:
    // Receives, at the start of the root element, every namespace declaration then in scope
    // (prefix, empty for the default namespace, and URI) in declaration order. A nonzero
    // result stops the parse with that code.
    using NamespaceReceiver = std::function<int(std::string_view prefix, std::string_view uri)>;

    // Takes the code-page setting from the system's ANSI code page (GetACP).
    XmlDocument();
    // Takes the code-page setting from the given ANSI code page (932 turns lead bytes on).
    explicit XmlDocument(unsigned ansiCodePage);
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // 1 when bytes 0x81-0x9F and 0xE0-0xEF in text lead a double-byte character, else 0.
    int CodePageSetting() const { return codePageSetting_; }
    void SetCodePage(unsigned ansiCodePage) { codePageSetting_ = ansiCodePage == 932 ? 1 : 0; }

    void SetNamespaceReceiver(NamespaceReceiver receiver) { receiver_ = std::move(receiver); }

    // Sees every entity reference with the parser's result for it (the name without "&" and
    // ";") and may replace that result.
    using EntityResolver = std::function<void(std::string_view name, std::string& result)>;
    void SetEntityResolver(EntityResolver resolver);
    // The lead-byte rule itself (1 on, 0 off), for input that is known not to be in the
    // system's code page; the next Prepare() hands it to the parser.
    void SetCodePageSetting(int setting) { codePageSetting_ = setting; }

    // Resets the parser and the record tree (cursor none) and forgets the last path.
    void Prepare();
    // Feeds every byte up to the first zero byte. 0 on success; on failure the code, with
    // LastErrorText() set to the parser's text for it. What was recorded up to the failing
    // byte stays in the tree.
    int Parse(const char* text);
    int Parse(std::string_view bytes);
    // As above; `length` receives how many bytes come before the first zero byte (all of
    // them when there is none; on failure, as far as the search had gone), so a caller need
    // not search the bytes again.
    int Parse(std::string_view bytes, size_t& length);

    // Remembers the path and evaluates it; on failure returns 207 to 210 with the text set,
    // and the cursor rests where the last good step left it.
    int SetXPath(std::string_view path);
    const std::string& XPath() const { return path_; }

    // The element under the cursor; with none, names and text are empty and ChildCount() 0.
    bool HasCurrent() const;
    std::string QualifiedName() const;  // prefix ":" local name, or the local name
    std::string_view LocalName() const;
    std::string_view Prefix() const;
    std::string_view NamespaceURI() const;
    int32_t ChildCount() const;  // -1 for an element written as an empty-element tag
    std::string_view Text() const;

    // Attributes of the current element, by index from 1 or by local name (ASCII case
    // ignored). Failures: 102 no attributes, 101 bad index, 107 no such name; they set
    // LastErrorText() and leave `out` empty.
    int AttributeCount() const;
    int AttributeLocalName(int index, std::string_view& out);
    int AttributePrefix(int index, std::string_view& out);
    int AttributeValue(int index, std::string_view& out);
    int AttributeValueByName(std::string_view localName, std::string_view& out);

    // The parser's namespace table: the declarations in scope, oldest first (index from 0).
    int NamespaceCount() const;
    std::string_view NamespacePrefixAt(int index) const;
    std::string_view NamespaceURIAt(int index) const;

    int LastError() const { return lastError_; }
    const std::string& LastErrorText() const { return lastErrorText_; }

    // Sibling links followed by index selections since Prepare(): lets tests see that
    // selecting [1], [2], ... in turn costs one step per child, not a walk from the first.
    uint64_t SiblingSteps() const { return siblingSteps_; }

    // For tests and tools that look at the records themselves.
    const RecordTree& Tree() const;
    xmlpimpl& Parser() { return *parser_; }

  private:
    class Handler;
    int Fail(int code, const char* text);
    int FindAttribute(int index, uint32_t& attribute);
    // The n-th child element (from 1) of `parent`, 0 if none. Remembers where the last
    // selection under each recent parent ended, so that asking for [1], [2], ... in turn
    // walks the children once in all instead of once per step.
    uint32_t NthChild(uint32_t parent, int32_t n);
    void ForgetChildren();

    struct ChildMemo {
        uint32_t parent = 0;
        int32_t index = 0;
        uint32_t child = 0;
        uint64_t used = 0;  // when it last served a selection; the oldest is replaced
    };
    static constexpr int kMemoSize = 8;
    ChildMemo memo_[kMemoSize];
    uint64_t memoClock_ = 0;
    uint64_t siblingSteps_ = 0;

    int codePageSetting_ = 0;
    NamespaceReceiver receiver_;
    EntityResolver entityResolver_;
    std::unique_ptr<Handler> handler_;
    std::unique_ptr<xmlpimpl> parser_;
    std::string path_;
    int lastError_ = 0;
    std::string lastErrorText_;
};

}  // namespace engine
