// The binary boundary between the host and the plug-in: the seven entry points and the host's
// callbacks, as both sides declare them. Everything on either side of this header works with
// ordinary C++ signatures; only the types and macros here know the host's calling convention.
//
// On 32-bit Windows the host uses Delphi's register convention: the first three arguments in
// EAX, EDX and ECX, the rest on the stack pushed left to right, removed by the callee. GCC's
// regparm(3) + stdcall gives the registers and the callee cleanup, but GCC pushes right to left,
// so where two or more arguments travel on the stack they are declared in reverse order. Only
// the add-action callback has more than one.
//
// Elsewhere the boundary is the ordinary C convention with the arguments in their natural order.
#pragma once

#include <cstdint>

#if defined(_WIN32) && defined(__i386__)
#define NB_REGISTER_ABI 1
// For types: the convention itself.
#define NB_CALL __attribute__((regparm(3), stdcall))
// For definitions the host or the plug-in calls: the caller keeps only 4-byte stack alignment.
#define NB_ENTRY __attribute__((regparm(3), stdcall, force_align_arg_pointer))
#else
#define NB_REGISTER_ABI 0
#define NB_CALL
#define NB_ENTRY
#endif

namespace nbabi {

// A host-string slot: the address of a zero-terminated text in a fixed global-heap block, or
// null. Pointer-sized, as the host passes addresses.
using Slot = char*;

#if NB_REGISTER_ABI
// Declared order: number, name, hint (registers), then count, last index, type list (stack,
// reversed so that the type list address is pushed first as the host expects).
using AddActionProc = void(NB_CALL*)(int32_t number, const char* name, const char* hint,
                                     int32_t count, int32_t lastIndex, const uint8_t* typeList);
#define NB_ADD_ACTION_PARAMS(number, name, hint, typeList, lastIndex, count)              \
    int32_t number, const char *name, const char *hint, int32_t count, int32_t lastIndex, \
        const uint8_t *typeList
#else
using AddActionProc = void(NB_CALL*)(int32_t number, const char* name, const char* hint,
                                     const uint8_t* typeList, int32_t lastIndex, int32_t count);
#define NB_ADD_ACTION_PARAMS(number, name, hint, typeList, lastIndex, count)     \
    int32_t number, const char *name, const char *hint, const uint8_t *typeList, \
        int32_t lastIndex, int32_t count
#endif

// Calls an add-action callback with the arguments in their logical order on either target.
inline void CallAddAction(AddActionProc proc, int32_t number, const char* name, const char* hint,
                          const uint8_t* typeList, int32_t lastIndex, int32_t count) {
#if NB_REGISTER_ABI
    proc(number, name, hint, count, lastIndex, typeList);
#else
    proc(number, name, hint, typeList, lastIndex, count);
#endif
}

// value null means an empty value.
using SetVariableProc = void(NB_CALL*)(const char* name, const char* value);
using InterfaceAccessProc = void(NB_CALL*)(int32_t request, Slot* slot);
// Stored, never called; its arguments are the host's business.
using ScriptProcessorProc = void(NB_CALL*)();
// The two host callbacks nbRegisterPlugIn receives and ignores.
using UnusedProc = void(NB_CALL*)();

// The entry points, as the host sees them through GetProcAddress.
using InitPlugInProc = void(NB_CALL*)(intptr_t hostValue, Slot* name, Slot* author,
                                      Slot* description);
using RegisterPlugInProc = void(NB_CALL*)(AddActionProc addAction, UnusedProc unused1,
                                          UnusedProc unused2, SetVariableProc setVariable);
using RegisterInterfaceAccessProc = void(NB_CALL*)(InterfaceAccessProc interfaceAccess);
using RegisterScriptProcessorProc = void(NB_CALL*)(ScriptProcessorProc scriptProcessor);
using EditActionProc = bool(NB_CALL*)(int32_t action, Slot* params);
using ExecActionProc = bool(NB_CALL*)(int32_t action, Slot* params);
using MessageProc = void(NB_CALL*)(int32_t code);

// Interface-access requests the plug-in makes.
inline constexpr int32_t kRequestObjectAccess = 6;
inline constexpr int32_t kRequestWindowHandle = 7;

// The host message that tears down every viewer.
inline constexpr int32_t kMessageTearDown = 2;

// The resize notification the host sends to the windows inside a rectangle.
inline constexpr uint32_t kResizeMessage = 0x4FA;
inline constexpr intptr_t kResizeFit = 4;

}  // namespace nbabi
