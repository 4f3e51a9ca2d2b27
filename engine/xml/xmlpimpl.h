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
    struct Namespace {
        std::string prefix;
        std::string uri;
        uint16_t depth = 0;
        // The prefix's first eight bytes in one word: most prefixes are that short, so a
        // look-up compares a length and a word per declaration.
        uint64_t key = 0;
    };

    explicit xmlpimpl(XmlHandler* handler = nullptr);

    void SetHandler(XmlHandler* handler) {
        handler_ = handler ? handler : &none_;
        quietText_ = !handler_->ObservesText();
        topElementsOnly_ = !handler_->ObservesNestedElements();
    }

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
    const RecordTree& Tree() const { return tree_; }
    RecordTree& Tree() { return tree_; }

    // The declarations in scope, oldest first.
    int NamespaceCount() const { return namespaceCount_; }
    const Namespace& NamespaceAt(int index) const { return namespaces_[index]; }
    int OpenElementCount() const { return depth_; }

  private:
    // The states of the machine, each named after what the parser is in the middle of
    // reading. Every change of state goes through Enter().
    enum State : uint8_t {
        // Between tags.
        kText,          // character data up to "<", "&" or a line feed
        kTrailByte,     // the byte after a lead byte, taken as text whatever it is
        kEntityInText,  // the name after "&"

        // Start tags. "<" leads to the tag name; a "/" right after "<" makes it an end tag,
        // a "!" or "?" in the name markup of another kind.
        kTagName,
        kInTag,  // between attributes
        kAttributeName,
        kAfterAttributeName,  // whitespace after a name: "=" or the next attribute may follow
        kValueStart,          // after "="
        kUnquotedValue,
        kSingleQuotedValue,
        kDoubleQuotedValue,
        // The name after "&" in a value, one state for each kind of value to return to.
        kEntityInUnquotedValue,
        kEntityInSingleQuotedValue,
        kEntityInDoubleQuotedValue,
        kAfterTag,  // after the ">" of any markup: whitespace here is ignorable

        // End tags.
        kEndTagName,   // after "</"
        kEndTagEnd,    // whitespace between the name and ">"
        kAfterEndTag,  // something other than ">" ended the tag: the next byte is an error

        kProcessingInstruction,  // after "<?", up to "?>"

        // Markup begun by "<!", read by RunMarkupDeclaration().
        kAfterBang,
        kAfterBangDash,  // "<!-": a comment if a second "-" follows
        kComment,        // up to "-->"
        kDeclaration,    // up to a ">" outside quotes and brackets
        kDeclarationSingleQuoted,
        kDeclarationDoubleQuoted,
        kDeclarationSubset,  // between "[" and "]"
        kSectionKeyword,     // after "<![": the keyword, up to "["
        kSectionBody,        // up to "]]>"

        // A code ended the parse; error_ holds it.
        kFailed,
    };
    static constexpr int kStateCount = kFailed + 1;

    struct OpenElement {
        std::string name;
        std::string text;
        // The name as resolved when the element started; its end tag, when it names the
        // element, resolves to the same, since the declarations in scope are the same again.
        size_t localAt = 0;
        int ns = -1;
    };
    struct Attribute {
        std::string name;
        std::string value;
        // The name and value as read: these strings, or the bytes of the tag in its piece.
        std::string_view nameView;
        std::string_view valueView;
        size_t localAt = 0;   // where the local name starts in `name`
        size_t colon = 0;     // where the prefix ends, as for ResolveElementName
        uint32_t record = 0;  // the namespace record it resolved to
    };
    struct Piece;  // where the bytes of one Run() begin, and the two bytes before them

    static const char* StateName(State state);
    void Enter(State next);
    int Fail(int code);

    int Run(const uint8_t* begin, const uint8_t* end);
    const uint8_t* RunMarkupDeclaration(Piece piece, const uint8_t* p, const uint8_t* end);
    void RememberLastBytes(const uint8_t* begin, const uint8_t* end);

    // Text delivery. Pending text is handed on at these points only.
    int DeliverCharacterData(std::string_view text);
    int DeliverPendingText();
    int DeliverTextBeforeMarkup();
    void TakeTextBeforeMarkup(std::string_view text);
    int DeliverTextAtLineFeed();
    void DeliverWhitespaceAfterTag();
    void TakePendingAsText();

    int ResolveEntity(bool semicolon, std::string& target);
    int AppendReference(std::string_view name, bool semicolon, std::string& target,
                        std::string_view written = {});
    const uint8_t* DecodeTextBeforeMarkup(const uint8_t* p, const uint8_t* end);
    const uint8_t* ReadReferenceInText(const uint8_t* p, const uint8_t* end, int& rc);
    int AddAttribute();
    int AddAttribute(std::string_view name, std::string_view value, bool inPlace);
    void KeepStartTag();
    const uint8_t* ReadPlainTag(const uint8_t* p, const uint8_t* end, int& rc);
    int CloseStartTag(bool emptyElement);
    int StartElement(bool emptyElement);
    int EndElement(std::string_view name, bool emptyElement);
    int EndEmptyElement();
    int EndOpenElement(std::string_view qualified, bool emptyElement, bool namesOpenElement,
                       std::string_view local, int ns, std::string_view text);
    const uint8_t* EndTagOfOpenElement(const uint8_t* at, const uint8_t* end) const;
    int EndTextElement(std::string_view text);
    const uint8_t* EndElementAfterText(std::string_view run, size_t floor, const uint8_t* markup,
                                       const uint8_t* end, int& rc);
    int SpecialSection();
    // Finds the declaration for a prefix, newest first; -1 when there is none.
    int FindNamespace(std::string_view prefix, uint64_t key) const;  // key: PrefixKey(prefix)
    // `colon`: where the prefix ends (npos: no prefix), when the name's scan saw it.
    static constexpr size_t kColonUnknown = std::string_view::npos - 1;
    int ResolveElementName(std::string_view qualified, std::string_view& local, int& ns,
                           size_t colon = kColonUnknown) const;

    XmlHandler none_{false, false};
    XmlHandler* handler_;
    RecordTree tree_;
    bool strict_ = true;
    bool buildDOM_ = true;
    bool leadBytes_ = false;
    bool quietText_ = false;        // the handler does not look at character data (see XmlHandler)
    bool topElementsOnly_ = false;  // nor at the start and end of nested elements

    State state_ = kText;
    uint8_t previous_ = 0;        // the byte before the one being parsed
    uint8_t beforePrevious_ = 0;  // and the one before that
    // Set once whitespace in front of markup has been dropped; from then on, to the end of
    // the parse, a CDATA section adds a space before its body to the element's text. It
    // spans every state, so it is a flag of its own and not part of the state.
    bool droppedWhitespaceBeforeMarkup_ = false;
    int error_ = 0;

    std::string pending_;
    // With a handler that does not look at text, inside an element: pending_ up to here
    // counts as delivered character data already (the text before a reference read in
    // place), so whitespace in front of markup is trimmed back to here at most.
    size_t kept_ = 0;
    std::string token_;
    std::string entityName_;
    std::string entityResult_;
    std::string elementName_;
    std::string_view startTagName_;  // elementName_, or the name in the tag's piece
    size_t startTagColon_ = kColonUnknown;
    std::string attributeName_;

    // Each table's entries in use, and how many it has made (the entries past the count keep
    // their strings' room for the next document).
    std::vector<Attribute> attributes_;
    int attributeCount_ = 0;
    int attributesMade_ = 0;
    std::vector<OpenElement> elements_;
    int depth_ = 0;
    int elementsMade_ = 0;
    std::vector<Namespace> namespaces_;
    int namespaceCount_ = 0;
    int namespacesMade_ = 0;
    static constexpr int kUnknownNamespace = -2;
    mutable int defaultNamespace_ = kUnknownNamespace;  // FindNamespace({}), while valid
    // The last prefix found or not, while valid: its key and length, and the answer.
    mutable uint64_t lastPrefixKey_ = 0;
    mutable size_t lastPrefixSize_ = 0;
    mutable int lastPrefixNamespace_ = kUnknownNamespace;
    // Whenever a declaration comes into scope or leaves it.
    void ForgetResolvedPrefixes() { defaultNamespace_ = lastPrefixNamespace_ = kUnknownNamespace; }
};

}  // namespace engine
