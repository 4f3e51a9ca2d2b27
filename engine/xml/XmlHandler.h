// What the parser reports, one operation per thing it recognises. The order of the virtual
// functions is the order of the handler's slots and must not change.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

class XmlHandler {
  public:
    // A handler whose RawByte() does nothing passes false for `wantsRawBytes`: the parser then
    // runs whole buffers through its state loop instead of calling out before every byte.
    // A handler whose CharacterData() and IgnorableWhitespace() do nothing and return 0 passes
    // false for `observesText`: the parser then skips those calls and, inside an element, may
    // leave text whole where it would otherwise deliver it in parts (at line feeds, before
    // references). Every element's text in the record tree comes out the same either way.
    explicit XmlHandler(bool wantsRawBytes = true, bool observesText = true)
        : wantsRawBytes_(wantsRawBytes), observesText_(observesText) {}
    virtual ~XmlHandler() = default;

    // Each operation returns 0 to go on, or a code that stops the parse with that code (the
    // result for whitespace after a tag is ignored).
    virtual int CharacterData(std::string_view /*text*/) { return 0; }
    virtual int Comment(std::string_view /*text*/) { return 0; }
    virtual int EndElement(std::string_view /*uri*/, std::string_view /*localName*/,
                           std::string_view /*qualifiedName*/, bool /*emptyElement*/) {
        return 0;
    }
    virtual int EndNamespaceScope(std::string_view /*prefix*/) { return 0; }
    virtual int Warning(int /*code*/, std::string_view /*message*/) { return 0; }
    // `replacement` holds the parser's result for the reference; the handler may change it.
    virtual int EntityReference(std::string_view /*name*/, std::string& /*replacement*/) {
        return 0;
    }
    virtual int IgnorableWhitespace(std::string_view /*text*/) { return 0; }
    virtual int MarkupDeclaration(std::string_view /*text*/) { return 0; }
    virtual int ProcessingInstruction(std::string_view /*text*/) { return 0; }
    virtual int SpecialSection(std::string_view /*keyword*/, std::string_view /*body*/) {
        return 0;
    }
    virtual int StartElement(std::string_view /*uri*/, std::string_view /*localName*/,
                             std::string_view /*qualifiedName*/, bool /*emptyElement*/) {
        return 0;
    }
    virtual int StartNamespaceScope(std::string_view /*prefix*/, std::string_view /*uri*/) {
        return 0;
    }
    // Called before each byte is parsed.
    virtual int RawByte(uint8_t /*byte*/) { return 0; }

    bool WantsRawBytes() const { return wantsRawBytes_; }
    bool ObservesText() const { return observesText_; }
    bool ObservesEntities() const { return observesEntities_; }
    bool ObservesNestedElements() const { return observesNestedElements_; }

  protected:
    // A handler whose EntityReference() leaves the result as it is and returns 0 may say so
    // (and take it back) at any time between parses; the parser then puts results in place
    // without the call.
    void ObserveEntities(bool on) { observesEntities_ = on; }
    // A handler whose StartElement() and EndElement() do nothing and return 0 for an element
    // inside another may say so before a parse; the parser then calls them for the elements
    // at the top level only (the root, and whatever a lenient parse finds beside it).
    void ObserveNestedElements(bool on) { observesNestedElements_ = on; }

  private:
    bool wantsRawBytes_;
    bool observesText_;
    bool observesEntities_ = true;
    bool observesNestedElements_ = true;
};

}  // namespace engine
