// Windows Sockets 1.1, loaded at run time and looked up by ordinal. One loader and one table of
// entry points serve every engine object of the process.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32.h"

namespace engine {

// The table's entries, by ordinal. Functions this system never calls keep their slot with
// untyped structure pointers so that the table does not depend on every Winsock structure.
// X(ordinal, name, result, parameters, fallback result)
#define KVL_WINSOCK_ENTRIES(X)                                                                  \
    X(1, accept, SOCKET, (SOCKET, sockaddr*, int*), INVALID_SOCKET)                             \
    X(2, bind, int, (SOCKET, const sockaddr*, int), SOCKET_ERROR)                               \
    X(3, closesocket, int, (SOCKET), SOCKET_ERROR)                                              \
    X(4, connect, int, (SOCKET, const sockaddr*, int), SOCKET_ERROR)                            \
    X(5, getpeername, int, (SOCKET, sockaddr*, int*), SOCKET_ERROR)                             \
    X(6, getsockname, int, (SOCKET, sockaddr*, int*), SOCKET_ERROR)                             \
    X(7, getsockopt, int, (SOCKET, int, int, char*, int*), SOCKET_ERROR)                        \
    X(8, htonl, u_long, (u_long), 0)                                                            \
    X(9, htons, u_short, (u_short), 0)                                                          \
    X(10, inet_addr, u_long, (const char*), INADDR_NONE)                                        \
    X(11, inet_ntoa, char*, (in_addr), nullptr)                                                 \
    X(12, ioctlsocket, int, (SOCKET, LONG, u_long*), SOCKET_ERROR)                              \
    X(13, listen, int, (SOCKET, int), SOCKET_ERROR)                                             \
    X(14, ntohl, u_long, (u_long), 0)                                                           \
    X(15, ntohs, u_short, (u_short), 0)                                                         \
    X(16, recv, int, (SOCKET, char*, int, int), SOCKET_ERROR)                                   \
    X(17, recvfrom, int, (SOCKET, char*, int, int, sockaddr*, int*), SOCKET_ERROR)              \
    X(18, select, int, (int, void*, void*, void*, const void*), SOCKET_ERROR)                   \
    X(19, send, int, (SOCKET, const char*, int, int), SOCKET_ERROR)                             \
    X(20, sendto, int, (SOCKET, const char*, int, int, const sockaddr*, int), SOCKET_ERROR)     \
    X(21, setsockopt, int, (SOCKET, int, int, const char*, int), SOCKET_ERROR)                  \
    X(22, shutdown, int, (SOCKET, int), SOCKET_ERROR)                                           \
    X(23, socket, SOCKET, (int, int, int), INVALID_SOCKET)                                      \
    X(51, gethostbyaddr, hostent*, (const char*, int, int), nullptr)                            \
    X(52, gethostbyname, hostent*, (const char*), nullptr)                                      \
    X(53, getprotobyname, void*, (const char*), nullptr)                                        \
    X(54, getprotobynumber, void*, (int), nullptr)                                              \
    X(55, getservbyname, void*, (const char*, const char*), nullptr)                            \
    X(56, getservbyport, void*, (int, const char*), nullptr)                                    \
    X(57, gethostname, int, (char*, int), SOCKET_ERROR)                                         \
    X(101, WSAAsyncSelect, int, (SOCKET, HWND, u_int, LONG), SOCKET_ERROR)                      \
    X(102, WSAAsyncGetHostByAddr, HANDLE, (HWND, u_int, const char*, int, int, char*, int),     \
      nullptr)                                                                                  \
    X(103, WSAAsyncGetHostByName, HANDLE, (HWND, u_int, const char*, char*, int), nullptr)      \
    X(104, WSAAsyncGetProtoByNumber, HANDLE, (HWND, u_int, int, char*, int), nullptr)           \
    X(105, WSAAsyncGetProtoByName, HANDLE, (HWND, u_int, const char*, char*, int), nullptr)     \
    X(106, WSAAsyncGetServByPort, HANDLE, (HWND, u_int, int, const char*, char*, int), nullptr) \
    X(107, WSAAsyncGetServByName, HANDLE, (HWND, u_int, const char*, const char*, char*, int),  \
      nullptr)                                                                                  \
    X(108, WSACancelAsyncRequest, int, (HANDLE), SOCKET_ERROR)                                  \
    X(109, WSASetBlockingHook, FARPROC, (FARPROC), nullptr)                                     \
    X(110, WSAUnhookBlockingHook, int, (), SOCKET_ERROR)                                        \
    X(111, WSAGetLastError, int, (), 10093)                                                     \
    X(112, WSASetLastError, void, (int), (void)0)                                               \
    X(113, WSACancelBlockingCall, int, (), SOCKET_ERROR)                                        \
    X(114, WSAIsBlocking, BOOL, (), FALSE)                                                      \
    X(115, WSAStartup, int, (WORD, WSADATA*), 10091)                                            \
    X(116, WSACleanup, int, (), SOCKET_ERROR)                                                   \
    X(151, __WSAFDIsSet, int, (SOCKET, void*), 0)

// Every slot always holds something callable: the library's function, or a fallback that fails
// harmlessly while the library is not loaded. Members carry a trailing underscore so that no
// header's macro of the same name can reach them.
struct WinsockEntryPoints {
#define KVL_WINSOCK_SLOT(ordinal, name, result, params, fallback) result(WINAPI* name##_) params;
    KVL_WINSOCK_ENTRIES(KVL_WINSOCK_SLOT)
#undef KVL_WINSOCK_SLOT
};

// The process's table. Engine code calls Windows Sockets only through it.
const WinsockEntryPoints& Winsock();

class WinsockLoader {
  public:
    // The engine library's load and unload notifications. Init records the module that owns
    // the hidden window's class and resets the loader unless Winsock 1.1 is already started.
    static void ProcessInit(HINSTANCE module);
    static void ProcessDestroy();

    // Takes a reference: loads the library on the first one and starts it for version 1.1.
    // False when that fails; the description then says why and nothing is held.
    static bool Load();
    // Gives a reference back; the last one puts the fallbacks back.
    static void Unload();

    static bool Loaded();
    static int LoadCount();
    static HINSTANCE Module();  // the engine module given to ProcessInit
    // The start-up record: description (or this loader's failure text), status ("Down" while
    // nothing is loaded), maximum sockets and datagram size.
    static std::string Description();
    static std::string SystemStatus();
    static int MaxSockets();
    static int MaxDatagramSize();
    // The loaded module's file name, or the configured path while none is loaded.
    static std::string Path();

    // Registers "__kvl_socket_wnd__" once per process; true when it is (or already was).
    static bool EnsureWindowClass(WNDPROC windowProcedure);

    // Only for tests: the library the next first load opens ("WSOCK32.DLL" by default).
    static void SetPathForTesting(const std::string& path);
};

inline constexpr const char* kSocketWindowClass = "__kvl_socket_wnd__";
inline constexpr const char* kWinsockDefaultPath = "WSOCK32.DLL";

}  // namespace engine
