// Result codes of the XML parser and the XML document object, and the parser's texts for them.
#pragma once

namespace engine {

inline constexpr int kXmlOk = 0;
// Attribute access on the current element.
inline constexpr int kXmlInvalidAttributeIndex = 101;
inline constexpr int kXmlNoAttributes = 102;
inline constexpr int kXmlNoSuchAttribute = 107;
// The parser. 200 also covers the 128-entry limits and a buffer that cannot grow.
inline constexpr int kXmlOutOfMemory = 200;
inline constexpr int kXmlUnbalancedTag = 201;
inline constexpr int kXmlUnknownElementPrefix = 202;
inline constexpr int kXmlUnknownAttributePrefix = 203;
inline constexpr int kXmlInvalidMarkup = 204;
inline constexpr int kXmlInvalidEndState = 205;
inline constexpr int kXmlUnbalancedDocument = 206;
// Path selection.
inline constexpr int kXmlInvalidXPath = 207;
inline constexpr int kXmlNoSuchChild = 208;
inline constexpr int kXmlTopElementMismatch = 209;
inline constexpr int kXmlNoTree = 210;

// Entries of the attribute table, the element stack and the namespace table.
inline constexpr int kXmlTableLimit = 128;

// The parser's text for a code: 200 to 210 have their own, anything else is
// "xmlpimpl: unknown error". Never null.
const char* XmlErrorText(int code);

// Texts of the attribute access codes 101, 102 and 107.
const char* XmlAttributeErrorText(int code);

}  // namespace engine
