// The POSIX side of the built-in Winsock module, in plain types so that it can be used from the
// file that implements the Winsock functions (which cannot see the system's socket headers, as
// their names are the same). Not for use above platform/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/posix/types.h"

namespace qwin::net {

// Winsock codes this side produces.
inline constexpr int kEIntr = 10004;
inline constexpr int kEFault = 10014;
inline constexpr int kEInval = 10022;
inline constexpr int kEWouldBlock = 10035;
inline constexpr int kEAlready = 10037;
inline constexpr int kENotSock = 10038;
inline constexpr int kENoProtoOpt = 10042;
inline constexpr int kEProtoNoSupport = 10043;
inline constexpr int kESockTNoSupport = 10044;
inline constexpr int kEOpNotSupp = 10045;
inline constexpr int kEAfNoSupport = 10047;
inline constexpr int kENoBufs = 10055;
inline constexpr int kEConnAborted = 10053;
inline constexpr int kEConnReset = 10054;
inline constexpr int kEShutdown = 10058;
inline constexpr int kNotInitialised = 10093;
inline constexpr int kHostNotFound = 11001;
inline constexpr int kTryAgain = 11002;
inline constexpr int kNoRecovery = 11003;
inline constexpr int kNoData = 11004;

// WSAAsyncSelect's event bits.
inline constexpr LONG kFdRead = 0x01;
inline constexpr LONG kFdWrite = 0x02;
inline constexpr LONG kFdAccept = 0x08;
inline constexpr LONG kFdConnect = 0x10;
inline constexpr LONG kFdClose = 0x20;

// The Winsock code for an errno value.
int ErrorFromErrno(int err);

// The calling thread's Winsock error (WSAGetLastError).
int LastError();
void SetLastError(int code);

// An IPv4 endpoint; both numbers in network byte order.
struct Endpoint {
    uint32_t address = 0;
    uint16_t port = 0;
};

// Each call below returns 0 (or the count or descriptor it is about) on success and -1 after
// setting the thread's Winsock error. `s` is a socket this side created; anything else fails
// with 10038 and is never touched.
int64_t Socket(int af, int type, int protocol);
int Bind(uintptr_t s, const Endpoint& local);
int Connect(uintptr_t s, const Endpoint& remote);
int Listen(uintptr_t s, int backlog);
int64_t Accept(uintptr_t s, Endpoint* peer);
int LocalName(uintptr_t s, Endpoint& out);
int PeerName(uintptr_t s, Endpoint& out);
int Send(uintptr_t s, const char* data, int length, int flags);
int Recv(uintptr_t s, char* data, int length, int flags);
int Shutdown(uintptr_t s, int how);
int Close(uintptr_t s);
// Options with Winsock's levels, numbers and value layouts.
int SetOption(uintptr_t s, int level, int name, const char* value, int length);
int GetOption(uintptr_t s, int level, int name, char* value, int* length);
// FIONBIO, FIONREAD and SIOCATMARK by Winsock's command numbers.
int Control(uintptr_t s, uint32_t command, unsigned long* argument);
int AsyncSelect(uintptr_t s, HWND hwnd, UINT message, LONG events);
// Closes every socket (the last WSACleanup).
void CloseAll();

// "a.b.c.d" and its shorter forms (decimal, octal with a leading 0, hexadecimal with 0x), as
// Winsock's inet_addr reads them. False for anything else.
bool ParseDotted(const char* text, uint32_t& networkOrder);

// Resolves an IPv4 host name: "localhost" and dotted addresses without asking anybody, names that
// cannot be host names refused without a lookup. Returns 0 or a Winsock code (11001 to 11004...).
int Resolve(const char* name, std::string& canonicalName, std::vector<uint32_t>& addresses);

int HostName(char* buffer, int length);
int MaxSockets();

}  // namespace qwin::net
