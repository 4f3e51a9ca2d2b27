// Filled in by the kernel part of the platform layer.
#include "platform/posix/kernel.h"
