// The document object that follows the system's code page. Kept apart from the rest of the
// document object so that code which names its code page needs no platform library.
#include "engine/xml/CodePage.h"
#include "engine/xml/XmlDocument.h"

namespace engine {

XmlDocument::XmlDocument() : XmlDocument(SystemAnsiCodePage()) {}

}  // namespace engine
