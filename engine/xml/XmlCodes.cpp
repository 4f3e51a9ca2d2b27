#include "engine/xml/XmlCodes.h"

namespace engine {

const char* XmlErrorText(int code) {
    switch (code) {
        case kOutOfMemory:
            return "Out of memory.";
        case kXmlUnbalancedTag:
            return "Unbalanced element tag.";
        case kXmlUnknownElementPrefix:
            return "Unknown element prefix (can't find namespace).";
        case kXmlUnknownAttributePrefix:
            return "Unknown attribute prefix (can't find namespace).";
        case kXmlInvalidMarkup:
            return "Invalid XML markup.";
        case kXmlInvalidEndState:
            return "Invalid end state for parser.";
        case kXmlUnbalancedDocument:
            return "Document contains unbalanced elements.";
        case kXmlInvalidXPath:
            return "Invalid XPath.";
        case kXmlNoSuchChild:
            return "No such child.";
        case kXmlTopElementMismatch:
            return "Top element does not match start of path.";
        case kXmlNoTree:
            return "DOM tree unavailable (set BuildDOM to true and reparse).";
        default:
            return "xmlpimpl: unknown error";
    }
}

const char* XmlAttributeErrorText(int code) {
    switch (code) {
        case kXmlInvalidAttributeIndex:
            return "Invalid attribute index.";
        case kXmlNoAttributes:
            return "No attributes available.";
        case kXmlNoSuchAttribute:
            return "Attribute does not exist.";
        default:
            return XmlErrorText(code);
    }
}

}  // namespace engine
