// Descriptions of the Windows Sockets error codes, as the engine reports them.
#pragma once

#include <string>

namespace engine {

// The fixed description of a Windows Sockets code, or null when the code has none.
const char* WinsockErrorDescription(int code);

// "[" code "] " and the description, or "(no description available)" for a code without one.
std::string WinsockErrorText(int code);

// Windows Sockets codes this layer names itself.
inline constexpr int kWsaInterrupted = 10004;      // WSAEINTR
inline constexpr int kWsaNotSocket = 10038;        // WSAENOTSOCK
inline constexpr int kWsaInvalidArgument = 10022;  // WSAEINVAL
inline constexpr int kWsaWouldBlock = 10035;       // WSAEWOULDBLOCK
inline constexpr int kWsaConnAborted = 10053;      // WSAECONNABORTED
inline constexpr int kWsaConnReset = 10054;        // WSAECONNRESET
inline constexpr int kWsaNotConnected = 10057;     // WSAENOTCONN
inline constexpr int kWsaTimedOut = 10060;         // WSAETIMEDOUT
inline constexpr int kWsaConnRefused = 10061;      // WSAECONNREFUSED
inline constexpr int kWsaSysNotReady = 10091;      // WSASYSNOTREADY
inline constexpr int kWsaVerNotSupported = 10092;  // WSAVERNOTSUPPORTED
inline constexpr int kWsaNotInitialised = 10093;   // WSANOTINITIALISED
inline constexpr int kWsaHostNotFound = 11001;     // WSAHOST_NOT_FOUND

}  // namespace engine
