// Module bookkeeping shared by the kernel part's sources inside libqwin.so.
#pragma once

#include "platform/posix/types.h"

struct link_map;

namespace qwin {

// The link-map entry of a live loaded module, or null for anything else (a built-in module, a
// stale or made-up handle).
struct link_map* LinkMapOf(HMODULE handle);
// The main program's handle, what GetModuleHandleA(NULL) gives.
HMODULE MainModule();
bool IsBuiltinModule(HMODULE handle);
// True once if the module reported a refused process attach since it was last asked about.
bool TakeAttachFailure(HMODULE handle);

}  // namespace qwin
