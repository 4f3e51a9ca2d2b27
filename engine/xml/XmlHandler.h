// What the parser reports, one operation per thing it recognises. The order of the virtual
// functions is the order of the handler's slots and must not change.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

class XmlHandler {
public:
    // A handler whose RawByte() does nothing passes false: the parser then runs whole buffers
    // through its state loop instead of calling out before every byte.
    explicit XmlHandler(bool wantsRawBytes = true) : wantsRawBytes_(wantsRawBytes) {}
    virtual ~XmlHandler() = default;

    // Each operation returns 0 to go on, or a code that stops the parse with that code (the
    // result for whitespace after a tag is ignored).
    virtual int CharacterData(std::string_view text) { return Ignore(text); }
    virtual int Comment(std::string_view text) { return Ignore(text); }
    virtual int EndElement(std::string_view uri, std::string_view localName,
                           std::string_view qualifiedName, bool emptyElement) {
        return Ignore(uri, localName, qualifiedName, emptyElement);
    }
    virtual int EndNamespaceScope(std::string_view prefix) { return Ignore(prefix); }
    virtual int Warning(int code, std::string_view message) { return Ignore(code, message); }
    // `replacement` holds the parser's result for the reference; the handler may change it.
    virtual int EntityReference(std::string_view name, std::string& replacement) {
        return Ignore(name, replacement);
    }
    virtual int IgnorableWhitespace(std::string_view text) { return Ignore(text); }
    virtual int MarkupDeclaration(std::string_view text) { return Ignore(text); }
    virtual int ProcessingInstruction(std::string_view text) { return Ignore(text); }
    virtual int SpecialSection(std::string_view keyword, std::string_view body) {
        return Ignore(keyword, body);
    }
    virtual int StartElement(std::string_view uri, std::string_view localName,
                             std::string_view qualifiedName, bool emptyElement) {
        return Ignore(uri, localName, qualifiedName, emptyElement);
    }
    virtual int StartNamespaceScope(std::string_view prefix, std::string_view uri) {
        return Ignore(prefix, uri);
    }
    // Called before each byte is parsed.
    virtual int RawByte(uint8_t byte) { return Ignore(byte); }

    bool WantsRawBytes() const { return wantsRawBytes_; }

private:
    template <typename... T>
    static int Ignore(const T&...) {
        return 0;
    }
    bool wantsRawBytes_;
};

}  // namespace engine
