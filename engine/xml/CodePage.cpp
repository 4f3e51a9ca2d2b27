// The one place the XML layer asks the system something: the ANSI code page.
#include "engine/xml/CodePage.h"

#include "platform/win32.h"

namespace engine {

unsigned SystemAnsiCodePage() {
    return GetACP();
}

}  // namespace engine
