// The feed engine's exported interface: ten functions, named by number for properties and
// methods. On win32 every value is 32 bits and the calls are __stdcall; on 64-bit POSIX the
// values that carry an address or a handle are pointer-sized and the rest stay 32 bits, so one
// declaration serves both.
#pragma once

#include <stdint.h>

#if defined(_WIN32)
#define KVLRSS_CALL __stdcall
#define KVLRSS_EXPORT
#else
#define KVLRSS_CALL
#define KVLRSS_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef intptr_t(KVLRSS_CALL* RSS_EventCallback)(intptr_t owner, int32_t event, int32_t argc,
                                                 intptr_t* args, int32_t* lengths);

KVLRSS_EXPORT intptr_t KVLRSS_CALL RSS_Create(RSS_EventCallback callback, intptr_t owner,
                                              intptr_t reserved);
KVLRSS_EXPORT int32_t KVLRSS_CALL RSS_Destroy(intptr_t handle);
KVLRSS_EXPORT intptr_t KVLRSS_CALL RSS_Get(intptr_t handle, int32_t property, int32_t index,
                                           intptr_t reserved);
KVLRSS_EXPORT int32_t KVLRSS_CALL RSS_Set(intptr_t handle, int32_t property, int32_t index,
                                          intptr_t value, intptr_t reserved);
KVLRSS_EXPORT int32_t KVLRSS_CALL RSS_Do(intptr_t handle, int32_t method, int32_t argc,
                                         intptr_t* args, int32_t* lengths);
KVLRSS_EXPORT int32_t KVLRSS_CALL RSS_CheckIndex(intptr_t handle, int32_t property, int32_t index);
KVLRSS_EXPORT const char* KVLRSS_CALL RSS_GetLastError(intptr_t handle);
KVLRSS_EXPORT int32_t KVLRSS_CALL RSS_GetLastErrorCode(intptr_t handle);
KVLRSS_EXPORT int32_t KVLRSS_CALL RSS_StaticInit(intptr_t module);
KVLRSS_EXPORT int32_t KVLRSS_CALL RSS_StaticDestroy(void);

#ifdef __cplusplus
}
#endif
