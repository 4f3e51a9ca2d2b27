// How a module's resources reach FindResourceA on POSIX. The build (quorv_add_resource in
// cmake/QuorvResources.cmake) compiles each file into the module together with a static
// registration that runs before the module's other initialisers and is undone when the module
// unloads. The module a resource belongs to is the one that holds its bytes, so the table is
// per module exactly as with Windows resources.
#pragma once

#include <cstddef>

#include "platform/posix/types.h"

// `type` and `name` follow FindResourceA: a text or a MAKEINTRESOURCE number; texts are copied.
QWIN_API void QwinRegisterResource(LPCSTR type, LPCSTR name, const void* data, size_t size);
QWIN_API void QwinUnregisterResource(const void* data);
