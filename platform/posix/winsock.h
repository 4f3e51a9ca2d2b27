// Part of the Windows API subset on POSIX; see platform/win32.h.
//
// Windows Sockets 1.1 as the built-in module "WSOCK32.DLL": LoadLibraryA("WSOCK32.DLL") returns
// it and GetProcAddress by ordinal (or name) reaches the functions declared here. Structures,
// constants and option numbers are Winsock's own, so code written for Winsock 1.1 compiles
// unchanged on both targets.
//
// The functions that share a name with the C library's socket calls (socket, connect, recv...)
// are linked under the symbol "qwin_wsock32_<name>" so that they can never take the place of
// the C library's functions elsewhere in the process. A source file cannot include this header
// together with the system's socket headers, just as on Windows.
//
// Types: `u_char`, `u_short`, `u_int` and `u_long` are the C library's own (on 64-bit POSIX
// `u_long` is 64 bits wide); structure fields that Winsock gives 32 bits stay 32 bits.
#pragma once
// These stand in for the system's headers, so the Windows-style macros they define (casts in
// MAKEWORD, INVALID_SOCKET ...) are judged as a system header's are, not as our own code.
#pragma GCC system_header

#include "platform/posix/kernel.h"
#include "platform/posix/types.h"

// The same definitions as the C library's <sys/types.h>, which the standard headers bring in.
typedef unsigned char u_char;
typedef unsigned short u_short;
typedef unsigned int u_int;
typedef unsigned long u_long;

typedef UINT_PTR SOCKET;

#define INVALID_SOCKET ((SOCKET)(~0))
#define SOCKET_ERROR (-1)

// Address families, socket types and protocols (IPv4 only).
#define AF_UNSPEC 0
#define AF_INET 2
#define PF_UNSPEC AF_UNSPEC
#define PF_INET AF_INET
#define SOCK_STREAM 1
#define SOCK_DGRAM 2
#define SOCK_RAW 3
#define IPPROTO_IP 0
#define IPPROTO_ICMP 1
#define IPPROTO_TCP 6
#define IPPROTO_UDP 17

#define INADDR_ANY ((u_long)0x00000000)
#define INADDR_LOOPBACK 0x7f000001
#define INADDR_BROADCAST ((u_long)0xffffffff)
#define INADDR_NONE 0xffffffff

#define SOMAXCONN 5

// Socket options, with Winsock's numbers.
#define SOL_SOCKET 0xffff
#define SO_DEBUG 0x0001
#define SO_ACCEPTCONN 0x0002
#define SO_REUSEADDR 0x0004
#define SO_KEEPALIVE 0x0008
#define SO_DONTROUTE 0x0010
#define SO_BROADCAST 0x0020
#define SO_USELOOPBACK 0x0040
#define SO_LINGER 0x0080
#define SO_OOBINLINE 0x0100
#define SO_DONTLINGER (u_int)(~SO_LINGER)
#define SO_SNDBUF 0x1001
#define SO_RCVBUF 0x1002
#define SO_SNDLOWAT 0x1003
#define SO_RCVLOWAT 0x1004
#define SO_SNDTIMEO 0x1005
#define SO_RCVTIMEO 0x1006
#define SO_ERROR 0x1007
#define SO_TYPE 0x1008
#define TCP_NODELAY 0x0001

// send and recv flags.
#define MSG_OOB 0x1
#define MSG_PEEK 0x2
#define MSG_DONTROUTE 0x4

// shutdown.
#define SD_RECEIVE 0x00
#define SD_SEND 0x01
#define SD_BOTH 0x02

// ioctlsocket commands.
#define FIONREAD ((LONG)0x4004667Fu)
#define FIONBIO ((LONG)0x8004667Eu)
#define SIOCATMARK ((LONG)0x40047307u)

// WSAAsyncSelect events and the notification's second parameter.
#define FD_READ 0x01
#define FD_WRITE 0x02
#define FD_OOB 0x04
#define FD_ACCEPT 0x08
#define FD_CONNECT 0x10
#define FD_CLOSE 0x20
#define WSAMAKESELECTREPLY(event, error) MAKELONG(event, error)
#define WSAMAKEASYNCREPLY(buflen, error) MAKELONG(buflen, error)
#define WSAGETSELECTEVENT(lParam) LOWORD(lParam)
#define WSAGETSELECTERROR(lParam) HIWORD(lParam)
#define WSAGETASYNCBUFLEN(lParam) LOWORD(lParam)
#define WSAGETASYNCERROR(lParam) HIWORD(lParam)

// Error codes (WSAGetLastError).
#define WSABASEERR 10000
#define WSAEINTR (WSABASEERR + 4)
#define WSAEBADF (WSABASEERR + 9)
#define WSAEACCES (WSABASEERR + 13)
#define WSAEFAULT (WSABASEERR + 14)
#define WSAEINVAL (WSABASEERR + 22)
#define WSAEMFILE (WSABASEERR + 24)
#define WSAEWOULDBLOCK (WSABASEERR + 35)
#define WSAEINPROGRESS (WSABASEERR + 36)
#define WSAEALREADY (WSABASEERR + 37)
#define WSAENOTSOCK (WSABASEERR + 38)
#define WSAEDESTADDRREQ (WSABASEERR + 39)
#define WSAEMSGSIZE (WSABASEERR + 40)
#define WSAEPROTOTYPE (WSABASEERR + 41)
#define WSAENOPROTOOPT (WSABASEERR + 42)
#define WSAEPROTONOSUPPORT (WSABASEERR + 43)
#define WSAESOCKTNOSUPPORT (WSABASEERR + 44)
#define WSAEOPNOTSUPP (WSABASEERR + 45)
#define WSAEPFNOSUPPORT (WSABASEERR + 46)
#define WSAEAFNOSUPPORT (WSABASEERR + 47)
#define WSAEADDRINUSE (WSABASEERR + 48)
#define WSAEADDRNOTAVAIL (WSABASEERR + 49)
#define WSAENETDOWN (WSABASEERR + 50)
#define WSAENETUNREACH (WSABASEERR + 51)
#define WSAENETRESET (WSABASEERR + 52)
#define WSAECONNABORTED (WSABASEERR + 53)
#define WSAECONNRESET (WSABASEERR + 54)
#define WSAENOBUFS (WSABASEERR + 55)
#define WSAEISCONN (WSABASEERR + 56)
#define WSAENOTCONN (WSABASEERR + 57)
#define WSAESHUTDOWN (WSABASEERR + 58)
#define WSAETOOMANYREFS (WSABASEERR + 59)
#define WSAETIMEDOUT (WSABASEERR + 60)
#define WSAECONNREFUSED (WSABASEERR + 61)
#define WSAELOOP (WSABASEERR + 62)
#define WSAENAMETOOLONG (WSABASEERR + 63)
#define WSAEHOSTDOWN (WSABASEERR + 64)
#define WSAEHOSTUNREACH (WSABASEERR + 65)
#define WSAENOTEMPTY (WSABASEERR + 66)
#define WSAEPROCLIM (WSABASEERR + 67)
#define WSAEUSERS (WSABASEERR + 68)
#define WSAEDQUOT (WSABASEERR + 69)
#define WSAESTALE (WSABASEERR + 70)
#define WSAEREMOTE (WSABASEERR + 71)
#define WSASYSNOTREADY (WSABASEERR + 91)
#define WSAVERNOTSUPPORTED (WSABASEERR + 92)
#define WSANOTINITIALISED (WSABASEERR + 93)
#define WSAHOST_NOT_FOUND (WSABASEERR + 1001)
#define WSATRY_AGAIN (WSABASEERR + 1002)
#define WSANO_RECOVERY (WSABASEERR + 1003)
#define WSANO_DATA (WSABASEERR + 1004)
#define WSANO_ADDRESS WSANO_DATA

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128

struct in_addr {
    union {
        struct {
            u_char s_b1, s_b2, s_b3, s_b4;
        } S_un_b;
        struct {
            u_short s_w1, s_w2;
        } S_un_w;
        ULONG S_addr;
    } S_un;
};
#define s_addr S_un.S_addr
#define s_host S_un.S_un_b.s_b2
#define s_net S_un.S_un_b.s_b1
#define s_imp S_un.S_un_w.s_w2
#define s_impno S_un.S_un_b.s_b4
#define s_lh S_un.S_un_b.s_b3
typedef struct in_addr IN_ADDR, *PIN_ADDR, *LPIN_ADDR;

struct sockaddr {
    u_short sa_family;
    char sa_data[14];
};
typedef struct sockaddr SOCKADDR, *PSOCKADDR, *LPSOCKADDR;

struct sockaddr_in {
    short sin_family;
    u_short sin_port;
    struct in_addr sin_addr;
    char sin_zero[8];
};
typedef struct sockaddr_in SOCKADDR_IN, *PSOCKADDR_IN, *LPSOCKADDR_IN;

struct hostent {
    char* h_name;
    char** h_aliases;
    short h_addrtype;
    short h_length;
    char** h_addr_list;
};
#define h_addr h_addr_list[0]
typedef struct hostent HOSTENT, *PHOSTENT, *LPHOSTENT;

struct linger {
    u_short l_onoff;
    u_short l_linger;
};
typedef struct linger LINGER, *PLINGER, *LPLINGER;

typedef struct WSAData {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
} WSADATA, *LPWSADATA;

#define QWIN_WSOCK32_SYMBOL(name) __asm__("qwin_wsock32_" #name)

// Ordinals 1 to 23 and 52: the Berkeley-style calls. gethostname (57) is exported by the module
// only: the C library's <unistd.h> declares a function of that name with another signature.
QWIN_API SOCKET WINAPI accept(SOCKET s, struct sockaddr* addr, int* addrlen)
    QWIN_WSOCK32_SYMBOL(accept);
QWIN_API int WINAPI bind(SOCKET s, const struct sockaddr* name, int namelen)
    QWIN_WSOCK32_SYMBOL(bind);
QWIN_API int WINAPI closesocket(SOCKET s) QWIN_WSOCK32_SYMBOL(closesocket);
QWIN_API int WINAPI connect(SOCKET s, const struct sockaddr* name, int namelen)
    QWIN_WSOCK32_SYMBOL(connect);
QWIN_API int WINAPI getpeername(SOCKET s, struct sockaddr* name, int* namelen)
    QWIN_WSOCK32_SYMBOL(getpeername);
QWIN_API int WINAPI getsockname(SOCKET s, struct sockaddr* name, int* namelen)
    QWIN_WSOCK32_SYMBOL(getsockname);
QWIN_API int WINAPI getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen)
    QWIN_WSOCK32_SYMBOL(getsockopt);
QWIN_API u_long WINAPI htonl(u_long hostlong) QWIN_WSOCK32_SYMBOL(htonl);
QWIN_API u_short WINAPI htons(u_short hostshort) QWIN_WSOCK32_SYMBOL(htons);
QWIN_API u_long WINAPI inet_addr(const char* cp) QWIN_WSOCK32_SYMBOL(inet_addr);
QWIN_API char* WINAPI inet_ntoa(struct in_addr in) QWIN_WSOCK32_SYMBOL(inet_ntoa);
QWIN_API int WINAPI ioctlsocket(SOCKET s, LONG cmd, u_long* argp) QWIN_WSOCK32_SYMBOL(ioctlsocket);
QWIN_API int WINAPI listen(SOCKET s, int backlog) QWIN_WSOCK32_SYMBOL(listen);
QWIN_API u_long WINAPI ntohl(u_long netlong) QWIN_WSOCK32_SYMBOL(ntohl);
QWIN_API u_short WINAPI ntohs(u_short netshort) QWIN_WSOCK32_SYMBOL(ntohs);
QWIN_API int WINAPI recv(SOCKET s, char* buf, int len, int flags) QWIN_WSOCK32_SYMBOL(recv);
QWIN_API int WINAPI send(SOCKET s, const char* buf, int len, int flags) QWIN_WSOCK32_SYMBOL(send);
QWIN_API int WINAPI setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen)
    QWIN_WSOCK32_SYMBOL(setsockopt);
QWIN_API int WINAPI shutdown(SOCKET s, int how) QWIN_WSOCK32_SYMBOL(shutdown);
QWIN_API SOCKET WINAPI socket(int af, int type, int protocol) QWIN_WSOCK32_SYMBOL(socket);
QWIN_API struct hostent* WINAPI gethostbyname(const char* name) QWIN_WSOCK32_SYMBOL(gethostbyname);

// Ordinal 101 and 111 to 116.
QWIN_API int WINAPI WSAAsyncSelect(SOCKET s, HWND hWnd, u_int wMsg, LONG lEvent);
QWIN_API int WINAPI WSAGetLastError(void);
QWIN_API void WINAPI WSASetLastError(int iError);
QWIN_API int WINAPI WSACancelBlockingCall(void);
QWIN_API BOOL WINAPI WSAIsBlocking(void);
QWIN_API int WINAPI WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData);
QWIN_API int WINAPI WSACleanup(void);
