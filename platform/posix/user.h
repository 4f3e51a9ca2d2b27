// Part of the Windows API subset on POSIX; see platform/win32.h.
#pragma once

#include "platform/posix/types.h"
