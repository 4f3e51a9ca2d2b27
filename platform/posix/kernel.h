// Part of the Windows API subset on POSIX; see platform/win32.h.
//
// The kernel services: global heap, last error, tick count, code page, files, temporary files,
// modules and resources. Values and meanings follow the documented Windows behaviour so that
// code above platform/ reads the same on both targets.
#pragma once
// These stand in for the system's headers, so the Windows-style macros they define (casts in
// MAKEWORD, INVALID_SOCKET ...) are judged as a system header's are, not as our own code.
#pragma GCC system_header

#include "platform/posix/types.h"

// ---- error codes (GetLastError) ------------------------------------------------------------
#define ERROR_SUCCESS 0L
#define NO_ERROR 0L
#define ERROR_INVALID_FUNCTION 1L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_TOO_MANY_OPEN_FILES 4L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_DATA 13L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_NOT_SAME_DEVICE 17L
#define ERROR_WRITE_PROTECT 19L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_HANDLE_EOF 38L
#define ERROR_HANDLE_DISK_FULL 39L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_BROKEN_PIPE 109L
#define ERROR_BUFFER_OVERFLOW 111L
#define ERROR_DISK_FULL 112L
#define ERROR_CALL_NOT_IMPLEMENTED 120L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_INVALID_NAME 123L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_NEGATIVE_SEEK 131L
#define ERROR_DIR_NOT_EMPTY 145L
#define ERROR_BAD_PATHNAME 161L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_BAD_EXE_FORMAT 193L
#define ERROR_FILENAME_EXCED_RANGE 206L
#define ERROR_DIRECTORY 267L
#define ERROR_NOACCESS 998L
#define ERROR_DLL_INIT_FAILED 1114L
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#define ERROR_NOT_ENOUGH_QUOTA 1816L
#define ERROR_CANT_RESOLVE_FILENAME 1921L

QWIN_API DWORD WINAPI GetLastError(void);
QWIN_API void WINAPI SetLastError(DWORD dwErrCode);

// ---- global heap ---------------------------------------------------------------------------
#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

QWIN_API HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
QWIN_API HGLOBAL WINAPI GlobalFree(HGLOBAL hMem);
QWIN_API SIZE_T WINAPI GlobalSize(HGLOBAL hMem);
QWIN_API LPVOID WINAPI GlobalLock(HGLOBAL hMem);
QWIN_API BOOL WINAPI GlobalUnlock(HGLOBAL hMem);

// ---- time, code page, strings --------------------------------------------------------------
QWIN_API DWORD WINAPI GetTickCount(void);
QWIN_API void WINAPI Sleep(DWORD dwMilliseconds);
QWIN_API UINT WINAPI GetACP(void);
QWIN_API int WINAPI lstrlenA(LPCSTR lpString);

// Code-page conversion, with Windows' rules: a count of -1 takes the text up to and including
// its terminator; an output size of 0 asks for the size needed; a buffer that is too small
// fails with ERROR_INSUFFICIENT_BUFFER. Code pages: CP_ACP, 65001 (UTF-8), 28591 (ISO-8859-1),
// 1252 and 932; any other fails with ERROR_INVALID_PARAMETER.
#define CP_ACP 0u
#define CP_THREAD_ACP 3u
#define CP_UTF8 65001u
#define MB_ERR_INVALID_CHARS 0x00000008u
#define WC_NO_BEST_FIT_CHARS 0x00000400u
#define WC_ERR_INVALID_CHARS 0x00000080u
#define ERROR_NO_UNICODE_TRANSLATION 1113L
QWIN_API int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr,
                                        int cbMultiByte, LPWSTR lpWideCharStr, int cchWideChar);
QWIN_API int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr,
                                        int cchWideChar, LPSTR lpMultiByteStr, int cbMultiByte,
                                        LPCCH lpDefaultChar, LPBOOL lpUsedDefaultChar);
QWIN_API BOOL WINAPI IsValidCodePage(UINT CodePage);
#ifndef INFINITE
#define INFINITE 0xFFFFFFFF
#endif

// ---- handles and files ---------------------------------------------------------------------
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400u
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)
#define INVALID_SET_FILE_POINTER ((DWORD)-1)

#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000u

#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u

#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_COPY_ALLOWED 0x00000002u
#define MOVEFILE_DELAY_UNTIL_REBOOT 0x00000004u
#define MOVEFILE_WRITE_THROUGH 0x00000008u

typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

// Asynchronous files are not offered; the parameter is accepted and must be null.
typedef struct _OVERLAPPED OVERLAPPED, *LPOVERLAPPED;

// On POSIX: a name whose last component is a symbolic link is refused (ERROR_ACCESS_DENIED)
// rather than followed; sharing modes are enforced between the handles of this process; the
// hidden and temporary attributes are accepted and have no effect. MoveFileExA with
// MOVEFILE_DELAY_UNTIL_REBOOT fails with ERROR_NOT_SUPPORTED: nothing runs at start-up here.
QWIN_API HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                   LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                                   HANDLE hTemplateFile);
QWIN_API BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                              LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped);
QWIN_API BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                               LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);
QWIN_API DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
QWIN_API DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                                     DWORD dwMoveMethod);
QWIN_API BOOL WINAPI SetEndOfFile(HANDLE hFile);
QWIN_API BOOL WINAPI FlushFileBuffers(HANDLE hFile);
QWIN_API BOOL WINAPI CloseHandle(HANDLE hObject);
QWIN_API BOOL WINAPI DeleteFileA(LPCSTR lpFileName);
QWIN_API BOOL WINAPI MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags);
QWIN_API DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName);
QWIN_API DWORD WINAPI GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer);
QWIN_API UINT WINAPI GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique,
                                      LPSTR lpTempFileName);

// ---- modules -------------------------------------------------------------------------------
#define DLL_PROCESS_DETACH 0u
#define DLL_PROCESS_ATTACH 1u
#define DLL_THREAD_ATTACH 2u
#define DLL_THREAD_DETACH 3u

QWIN_API HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName);
QWIN_API BOOL WINAPI FreeLibrary(HMODULE hLibModule);
QWIN_API FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
QWIN_API HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName);
QWIN_API DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001u
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002u
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004u

// Without UNCHANGED_REFCOUNT the module gains a reference that FreeLibrary gives back.
QWIN_API BOOL WINAPI GetModuleHandleExA(DWORD dwFlags, LPCSTR lpModuleName, HMODULE* phModule);

// The handle of the module that holds `address` (a function or variable of that module), or
// null. Windows hands a module its handle in DllMain; a POSIX module asks with an address of
// its own (platform/dllmain.h does this for our modules).
QWIN_API HMODULE WINAPI QwinModuleFromAddress(const void* address);
// Called by platform/dllmain.h when a module's DllMain refuses DLL_PROCESS_ATTACH, so that the
// LoadLibraryA in progress unloads it and fails with ERROR_DLL_INIT_FAILED.
QWIN_API void WINAPI QwinNoteAttachFailure(HMODULE module);
// Called by platform/dllmain.h while a module initialises. Inside a LoadLibraryA the attach is
// kept until the loader has initialised every static object of the module (and of the modules
// it brought along), as Windows runs DllMain after the module's run-time initialisation; the
// result is TRUE and `attach` runs before LoadLibraryA returns. Otherwise (a module the program
// was linked with, or one opened without LoadLibraryA) the result is FALSE and the caller
// attaches at once.
QWIN_API BOOL WINAPI QwinDeferAttach(void (*attach)(void));

// ---- resources -----------------------------------------------------------------------------
#define MAKEINTRESOURCE MAKEINTRESOURCEA
#define RT_RCDATA MAKEINTRESOURCEA(10)

QWIN_API HRSRC WINAPI FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType);
QWIN_API HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo);
QWIN_API LPVOID WINAPI LockResource(HGLOBAL hResData);
QWIN_API DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo);
QWIN_API BOOL WINAPI FreeResource(HGLOBAL hResData);
