// Every result code the engine names, one name a code, and the one text a code gets when the
// layer that failed named none of its own. Codes travel as plain 32-bit integers: 0 is success,
// Windows Sockets codes pass through as they are.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

// A property number that cannot be written, and an unknown or read-only setting.
inline constexpr int32_t kCodeNotWritable = -1;

// Local files.
inline constexpr int32_t kFileNotOpen = 5;
inline constexpr int32_t kReadCallFailed = 6;
inline constexpr int32_t kShortRead = 10;
inline constexpr int32_t kWriteFailed = 128;
inline constexpr int32_t kCannotOpen = 302;

// The socket layer; their texts are in SocketConnection.cpp.
inline constexpr int32_t kErrRemotePortBusy = 100;
inline constexpr int32_t kErrRemoteHostBusy = 101;
inline constexpr int32_t kErrAddressInvalid = 102;
inline constexpr int32_t kErrAlreadyConnected = 104;
inline constexpr int32_t kErrLineLengthBusy = 112;
inline constexpr int32_t kErrPortZero = 116;
// Every firewall negotiation failure.
inline constexpr int32_t kFirewallFailed = 118;

// The XML document's attribute access. It reuses numbers of the socket layer's range with
// meanings of its own; callers tell them apart by which object they asked.
inline constexpr int32_t kXmlInvalidAttributeIndex = 101;
inline constexpr int32_t kXmlNoAttributes = 102;
inline constexpr int32_t kXmlNoSuchAttribute = 107;

// The HTTP client. 151 also reports a Digest challenge with an unknown qop.
inline constexpr int32_t kHttpBusy = 143;
inline constexpr int32_t kHttpFailed = 151;
inline constexpr int32_t kHttpNoServer = 152;
inline constexpr int32_t kHttpBadScheme = 153;

// TLS over the connection of an https address; the texts name the cause.
inline constexpr int32_t kTlsHandshakeFailed = 154;  // also a session that fails later
inline constexpr int32_t kTlsUntrusted = 155;        // the chain leads to no trusted root
inline constexpr int32_t kTlsNameMismatch = 156;     // the certificate names another host
inline constexpr int32_t kTlsExpired = 157;          // outside its validity period
inline constexpr int32_t kTlsSetupFailed = 158;      // e.g. the extra trusted roots unreadable

// Memory, a buffer or a text that cannot grow, and the XML parser's 128-entry limits.
inline constexpr int32_t kOutOfMemory = 200;

// The XML parser and path selection.
inline constexpr int32_t kXmlUnbalancedTag = 201;
inline constexpr int32_t kXmlUnknownElementPrefix = 202;
inline constexpr int32_t kXmlUnknownAttributePrefix = 203;
inline constexpr int32_t kXmlInvalidMarkup = 204;
inline constexpr int32_t kXmlInvalidEndState = 205;
inline constexpr int32_t kXmlUnbalancedDocument = 206;
inline constexpr int32_t kXmlInvalidXPath = 207;
inline constexpr int32_t kXmlNoSuchChild = 208;
inline constexpr int32_t kXmlTopElementMismatch = 209;
inline constexpr int32_t kXmlNoTree = 210;

// The feed model and writer.
inline constexpr int32_t kFeedNoSection = 229;
inline constexpr int32_t kFeedBadVersion = 230;
inline constexpr int32_t kFeedBadNamespaceCount = 231;
inline constexpr int32_t kFeedBadIndex = 232;
inline constexpr int32_t kFeedBadPath = 233;
inline constexpr int32_t kFeedRequiredMissing = 234;

// An item or namespace index outside its range at the engine's interface.
inline constexpr int32_t kCodeBadIndex = 280;

// A blocking operation whose wait stopped: its deadline passed or it was interrupted.
inline constexpr int32_t kWaitStopped = 301;

// A packed list's entry index.
inline constexpr int32_t kFeedListIndex = 432;

// Windows Sockets codes the engine names itself.
inline constexpr int32_t kWsaInterrupted = 10004;      // WSAEINTR
inline constexpr int32_t kWsaNotSocket = 10038;        // WSAENOTSOCK
inline constexpr int32_t kWsaInvalidArgument = 10022;  // WSAEINVAL
inline constexpr int32_t kWsaWouldBlock = 10035;       // WSAEWOULDBLOCK
inline constexpr int32_t kWsaConnAborted = 10053;      // WSAECONNABORTED
inline constexpr int32_t kWsaConnReset = 10054;        // WSAECONNRESET
inline constexpr int32_t kWsaNotConnected = 10057;     // WSAENOTCONN
inline constexpr int32_t kWsaTimedOut = 10060;         // WSAETIMEDOUT
inline constexpr int32_t kWsaConnRefused = 10061;      // WSAECONNREFUSED
inline constexpr int32_t kWsaSysNotReady = 10091;      // WSASYSNOTREADY
inline constexpr int32_t kWsaVerNotSupported = 10092;  // WSAVERNOTSUPPORTED
inline constexpr int32_t kWsaNotInitialised = 10093;   // WSANOTINITIALISED
inline constexpr int32_t kWsaHostNotFound = 11001;     // WSAHOST_NOT_FOUND

// The fixed description of a code that has one (the Windows Sockets codes), or null.
const char* ResultDescription(int32_t code);

// "[" code "] " and the code's description, or "(no description available)".
std::string ResultText(int32_t code);

}  // namespace engine
