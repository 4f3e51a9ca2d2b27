// The one header that code outside platform/ includes for operating-system services.
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winsock.h>
// After windows.h: the list view and the other common controls.
#include <commctrl.h>
#else
#include "platform/posix/commctrl.h"
#include "platform/posix/controls.h"
#include "platform/posix/gdi.h"
#include "platform/posix/kernel.h"
#include "platform/posix/types.h"
#include "platform/posix/user.h"
#include "platform/posix/winsock.h"
#endif
