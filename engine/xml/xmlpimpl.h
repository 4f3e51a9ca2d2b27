// The push parser: takes bytes in pieces of any size, runs each byte through one state
// machine, reports what it recognises to its handler and, with BuildDOM on, records the
// document in the record tree. Feeding the same bytes whole, in pieces or one at a time gives
// the same events, the same records and the same code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/xml/RecordTree.h"
#include "engine/xml/XmlHandler.h"

namespace engine {

class xmlpimpl {
  public:
    // The states, numbered as in the parser's transition table.
    enum State : uint8_t {
        kText = 0,
        kTagName = 1,
        kTagOpen = 2,
        kInTag = 3,
        kAttributeName = 4,
        kAfterAttributeName = 5,
        kValueStart = 6,
        kUnquotedValue = 7,
        kAfterTag = 8,
        kSingleQuotedValue = 9,
        kDoubleQuotedValue = 10,
        kEndTagName = 11,
        kEndTagEnd = 12,
        kEntityInText = 13,
        kEntityInUnquotedValue = 14,
        kEntityInSingleQuotedValue = 15,
        kEntityInDoubleQuotedValue = 16,
        kAfterEndTag = 17,
        kAfterBangDash = 18,
        kComment = 19,
        kProcessingInstruction = 20,
        kAfterBang = 21,
        kDeclaration = 22,
        kSectionBody = 23,
        kSectionKeyword = 24,
        kDeclarationSingleQuoted = 25,
        kDeclarationDoubleQuoted = 26,
        kDeclarationSubset = 27,
        kTrailByte = 28,
    };

    struct Namespace {
        std::string prefix;
        std::string uri;
        uint16_t depth = 0;
    };

    explicit xmlpimpl(XmlHandler* handler = nullptr);

    void SetHandler(XmlHandler* handler) { handler_ = handler ? handler : &none_; }

    // Settings. They take effect at the next Reset().
    bool strict = true;       // namespaces and tag balance
    bool buildDOM = true;     // record the tree
    int codePageSetting = 0;  // 1: 0x81-0x9F and 0xE0-0xEF in text lead a two-byte character

    // Clears the tree, the tables, the buffers, the state and the previous bytes.
    void Reset();
    // Runs the bytes through the state machine (zero bytes included). Returns 0 or the code
    // that ended the parse; once a code is returned, later calls return it again and
    // consume nothing.
    int Feed(const char* data, size_t length);
    int Feed(std::string_view bytes) { return Feed(bytes.data(), bytes.size()); }

    int Error() const { return error_; }
    State CurrentState() const { return state_; }
    const RecordTree& Tree() const { return tree_; }
    RecordTree& Tree() { return tree_; }

    // The declarations in scope, oldest first.
    int NamespaceCount() const { return namespaceCount_; }
    const Namespace& NamespaceAt(int index) const { return namespaces_[index]; }
    int OpenElementCount() const { return depth_; }

  private:
    struct OpenElement {
        std::string name;
        std::string text;
    };
    struct Attribute {
        std::string name;
        std::string value;
        size_t localAt = 0;   // where the local name starts in `name`
        uint32_t record = 0;  // the namespace record it resolved to
    };

    int Run(const uint8_t* begin, const uint8_t* end);

    int Deliver(std::string_view text);
    int RuleA();
    int RuleB();
    int RuleC();
    void RuleD();
    int ResolveEntity(bool semicolon, std::string& target);
    int AddAttribute();
    int CloseStartTag(bool emptyElement);
    int StartElement(bool emptyElement);
    int EndElement(const std::string& name, bool emptyElement);
    int SpecialSection();
    // Finds the declaration for a prefix, newest first; -1 when there is none.
    int FindNamespace(std::string_view prefix) const;
    int ResolveElementName(std::string_view qualified, std::string_view& local, int& ns) const;

    XmlHandler none_{false};
    XmlHandler* handler_;
    RecordTree tree_;
    bool strict_ = true;
    bool buildDOM_ = true;
    bool leadBytes_ = false;

    State state_ = kText;
    uint8_t previous_ = 0;        // the byte before the one being parsed
    uint8_t beforePrevious_ = 0;  // and the one before that
    uint8_t whitespaceDropped_ = 0;
    int error_ = 0;

    std::string pending_;
    std::string token_;
    std::string entityName_;
    std::string entityResult_;
    std::string elementName_;
    std::string attributeName_;

    std::vector<Attribute> attributes_;
    int attributeCount_ = 0;
    std::vector<OpenElement> elements_;
    int depth_ = 0;
    std::vector<Namespace> namespaces_;
    int namespaceCount_ = 0;
};

}  // namespace engine
