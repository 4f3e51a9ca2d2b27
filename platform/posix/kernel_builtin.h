// Modules that live inside the platform library itself. Windows programs load some system
// libraries by name and look their functions up by ordinal; on POSIX those libraries are ours
// and are compiled into libqwin.so. A part of the platform layer registers its module once,
// and from then on LoadLibraryA, GetModuleHandleA and GetProcAddress treat it like any other
// module: names compare without regard to case ("wsock32" and "WSOCK32.DLL" are the same
// module), FreeLibrary never unloads it.
#pragma once

#include "platform/posix/types.h"

// Lookup functions of a built-in module. Either may be null; each returns null for a name or an
// ordinal the module does not export.
typedef FARPROC (*QwinBuiltinByOrdinal)(WORD ordinal);
typedef FARPROC (*QwinBuiltinByName)(const char* name);

// Registers (or, for a name already registered, replaces the lookups of) a built-in module.
// `name` is copied. Safe to call from a static initialiser of libqwin.so or later, from any
// thread. Returns the module's handle.
QWIN_API HMODULE QwinRegisterBuiltinModule(const char* name, QwinBuiltinByOrdinal byOrdinal,
                                           QwinBuiltinByName byName);
