#include "engine/net/SocketConnection.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "engine/base/ResultCodes.h"
#include "engine/net/StateTrace.h"
#include "engine/net/WinsockLoader.h"

namespace engine {

namespace {

constexpr const char* kTextRemotePortBusy =
    "You cannot change the RemotePort at this time. A connection is in progress.";
constexpr const char* kTextRemoteHostBusy =
    "You cannot change the RemoteHost at this time. A connection is in progress.";
constexpr const char* kTextRemoteAddressInvalid = "The RemoteHost address is invalid (0.0.0.0).";
constexpr const char* kTextFirewallAddressInvalid =
    "The FirewallHost address is invalid (0.0.0.0).";
constexpr const char* kTextAlreadyConnected =
    "Already connected. If you want to reconnect, close the current connection first.";
constexpr const char* kTextLineLengthBusy =
    "You cannot change MaxLineSize at this time. A connection is in progress.";
constexpr const char* kTextRemotePortZero =
    "RemotePort can't be zero. Please specify a valid service port number.";
constexpr const char* kTextFirewallPortZero = "The FirewallPort is invalid (0).";
constexpr const char* kTextClosedDuringNegotiation =
    "The firewall closed the connection during the negotiation.";
constexpr const char* kTextConnectionLost = "The connection was closed before it completed.";

constexpr LONG kAllEvents = FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE;

constexpr const char* kStateNames[] = {
    "kNoSocket", "kConnecting", "kConnected", "kDelivering", "kClosePending", "kClosing",
};
static_assert(std::size(kStateNames) == std::size_t(ConnectionState::kClosing) + 1);

}  // namespace

const char* ConnectionStateName(ConnectionState state) {
    return NameIn(kStateNames, state);
}

SocketConnection::SocketConnection() : firewall_(*this), lineReader_(kDefaultMaxLineLength) {}

SocketConnection::~SocketConnection() {
    // No events from a dying object: close quietly.
    if (SocketOpen()) {
        const auto& ws = Winsock();
        ws.WSAAsyncSelect_(socket_, Window(), 0, 0);
        ws.closesocket_(socket_);
        socket_ = INVALID_SOCKET;
    }
}

// --- the connection's state ---------------------------------------------------------------

void SocketConnection::Become(ConnectionState next) {
    if (next == state_) return;
    TraceState("SocketConnection", ConnectionStateName(state_), ConnectionStateName(next));
    state_ = next;
}

bool SocketConnection::Connected() const {
    return state_ == ConnectionState::kConnected || Delivering();
}

bool SocketConnection::Delivering() const {
    return state_ == ConnectionState::kDelivering || state_ == ConnectionState::kClosePending;
}

// --- remote side ---------------------------------------------------------------------------

int SocketConnection::Resolve(const std::string& host, std::uint32_t& address) {
    const auto& ws = Winsock();
    address = 0;
    if (host.empty()) return 0;
    ws.WSACancelBlockingCall_();
    const u_long dotted = ws.inet_addr_(host.c_str());
    if (dotted != INADDR_NONE) {
        address = static_cast<std::uint32_t>(dotted);
        return 0;
    }
    const hostent* entry = ws.gethostbyname_(host.c_str());
    if (!entry || !entry->h_addr_list || !entry->h_addr_list[0] || entry->h_length != 4) {
        const int code = ws.WSAGetLastError_();
        // Without Winsock there is simply no address; connecting then says so.
        if (code == kWsaNotInitialised) return 0;
        return code != 0 ? code : kWsaHostNotFound;
    }
    std::memcpy(&address, entry->h_addr_list[0], 4);
    return 0;
}

int SocketConnection::SetRemoteHost(std::string_view host) {
    ClearLastError();
    try {
        remoteHost_.assign(host);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    if (firewall_.FirewallType() != Firewall::fwNone) return 0;
    if (SocketOpen()) {
        SetLastError(kErrRemoteHostBusy, kTextRemoteHostBusy);
        return kErrRemoteHostBusy;
    }
    return Resolve(remoteHost_, remoteAddress_);
}

int SocketConnection::SetRemotePort(int port) {
    if (SocketOpen()) {
        SetLastError(kErrRemotePortBusy, kTextRemotePortBusy);
        return kErrRemotePortBusy;
    }
    remotePort_ = port;
    return 0;
}

// --- connecting ----------------------------------------------------------------------------

int SocketConnection::Connect(bool start) {
    if (!start) return Disconnect(0);
    ClearLastError();
    deferredCloseCode_ = 0;
    if (SocketOpen()) {
        SetLastError(kErrAlreadyConnected, kTextAlreadyConnected);
        return kErrAlreadyConnected;
    }
    const bool viaFirewall = firewall_.FirewallType() != Firewall::fwNone;
    const std::uint32_t address = viaFirewall ? firewall_.FirewallAddress() : remoteAddress_;
    const int port = viaFirewall ? firewall_.FirewallPort() : remotePort_;
    if (address == 0) {
        SetLastError(kErrAddressInvalid,
                     viaFirewall ? kTextFirewallAddressInvalid : kTextRemoteAddressInvalid);
        return kErrAddressInvalid;
    }
    if (port == 0) {
        SetLastError(kErrPortZero, viaFirewall ? kTextFirewallPortZero : kTextRemotePortZero);
        return kErrPortZero;
    }

    const auto& ws = Winsock();
    sendPossible_ = false;
    // Bytes left from an earlier connection must not reach this one.
    lineReader_.Clear();
    const SOCKET s = ws.socket_(AF_INET, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET) return ws.WSAGetLastError_();
    socket_ = s;
    Become(ConnectionState::kConnecting);

    auto fail = [&]() {
        const int code = ws.WSAGetLastError_();
        ws.closesocket_(socket_);
        socket_ = INVALID_SOCKET;
        Become(ConnectionState::kNoSocket);
        return code;
    };

    const BOOL on = TRUE;
    ws.setsockopt_(s, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&on), sizeof on);
    linger noLinger{};
    noLinger.l_onoff = 0;
    noLinger.l_linger = 0;
    ws.setsockopt_(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&noLinger),
                   sizeof noLinger);
    ApplyBufferSize(SO_RCVBUF, inBufferSize_);
    ApplyBufferSize(SO_SNDBUF, outBufferSize_);
    ws.setsockopt_(s, SOL_SOCKET, SO_OOBINLINE, reinterpret_cast<const char*>(&on), sizeof on);

    if (ws.WSAAsyncSelect_(s, Window(), kSocketMessage, kAllEvents) == SOCKET_ERROR) {
        return fail();
    }

    // The socket is not bound first: connect chooses the local address and port itself. A
    // port drawn by a bind to port 0, before the peer is known, must be free of every other
    // use, the many recent connections still in their closing wait among them; for a client
    // opening a connection per request that search took milliseconds, while connect only needs
    // a port unused towards this one peer.
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = address;
    target.sin_port = ws.htons_(static_cast<u_short>(port));
    if (ws.connect_(s, reinterpret_cast<const sockaddr*>(&target), sizeof target) == SOCKET_ERROR) {
        const int code = ws.WSAGetLastError_();
        if (code != kWsaWouldBlock) {
            ws.closesocket_(socket_);
            socket_ = INVALID_SOCKET;
            Become(ConnectionState::kNoSocket);
            return code;
        }
    }
    return 0;
}

int SocketConnection::ConnectAndWait() {
    ClearInterruptionRequest();
    if (IsConnected()) return 0;
    replyText_.clear();
    connectResult_ = 0;
    connectResultRecorded_ = false;
    closedDuringNegotiation_ = false;
    receivingEnabled_ = false;
    const int code = Connect(true);
    if (code != 0) {
        receivingEnabled_ = true;
        return code;
    }
    for (;;) {
        if (!Wait(10)) {
            Disconnect(0);
            receivingEnabled_ = true;
            return kWaitStopped;
        }
        if (IsConnected() || connectResultRecorded_) break;
        // Nothing else would end the wait when no deadline is set.
        if (closedDuringNegotiation_) {
            receivingEnabled_ = true;
            SetLastError(kFirewallFailed, kTextClosedDuringNegotiation);
            return kFirewallFailed;
        }
        if (!SocketOpen()) {
            receivingEnabled_ = true;
            SetLastError(kWsaNotConnected, kTextConnectionLost);
            return kWsaNotConnected;
        }
    }
    EnableReceiving(true);
    if (connectResultRecorded_) {
        SetLastErrorText(connectErrorText_);
        return connectResult_;
    }
    return 0;
}

bool SocketConnection::IsConnected() const {
    return firewall_.IsConnected();
}

// --- sending -------------------------------------------------------------------------------

void SocketConnection::TouchDeadline() {
    // A negotiation has its deadline from its start (see Firewall::ConnectHandler).
    if (!AbsoluteTimeout() && !firewall_.Negotiating()) StartDeadline();
}

int SocketConnection::Send(const char* data, int length, int flags, bool throughFirewall) {
    const auto& ws = Winsock();
    ClearLastError();
    const bool ready = throughFirewall ? IsConnected() : Connected();
    if (!ready) {
        ws.WSASetLastError_(kWsaNotConnected);
        return kWsaNotConnected;
    }
    if (length <= 0) return 0;
    const int sent = SendBytes(data, length, flags);
    if (sent == SOCKET_ERROR) {
        lastSendCount_ = 0;
        return ws.WSAGetLastError_();
    }
    TouchDeadline();
    lastSendCount_ = sent;
    if (sent < length) {
        ws.WSASetLastError_(kWsaWouldBlock);
        return kWsaWouldBlock;
    }
    return 0;
}

int SocketConnection::SendAll(const char* data, int length, bool reportProgress) {
    ClearInterruptionRequest();
    if (length <= 0) return 0;
    int done = 0;
    for (;;) {
        const int code = Send(data + done, length - done, 0, true);
        if (code == 0) return 0;
        if (code != kWsaWouldBlock) return code;
        done += lastSendCount_;
        if (done >= length) return kWsaWouldBlock;
        if (!Wait(10)) return kWaitStopped;
        if (reportProgress) {
            const int answer = OnSendProgress(done);
            if (answer != 0) return answer;
        }
    }
}

// --- receiving -----------------------------------------------------------------------------

int SocketConnection::SetEndOfLineMarker(std::string_view marker) {
    if (!lineReader_.SetMarker(marker)) return kOutOfMemory;
    // Whatever is buffered is cut again with the new marker.
    if (SocketOpen() && Connected()) PostReadNotification();
    return 0;
}

int SocketConnection::EnableReceiving(bool enable) {
    ClearLastError();
    receivingEnabled_ = enable;
    if (enable && SocketOpen() && Connected()) PostReadNotification();
    if (!Connected() && SocketOpen() && TimeoutMilliseconds() >= 0) ReadLoop(ReadMode::kClose);
    return 0;
}

void SocketConnection::PostReadNotification() {
    if (!PostMessageA(Window(), kSocketMessage, static_cast<WPARAM>(socket_),
                      MAKELPARAM(FD_READ, 0))) {
        // Without the notification the buffered bytes would wait for the deadline; a queue
        // without room is memory that ran out.
        const DWORD error = GetLastError();
        if (error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_NOT_ENOUGH_QUOTA) {
            throw std::bad_alloc();
        }
    }
}

int SocketConnection::Deliver(std::string_view piece, bool lineEnded) {
    return firewall_.DataHandler(piece.data(), static_cast<int>(piece.size()), lineEnded);
}

std::size_t SocketConnection::RawWanted() {
    return firewall_.Negotiating() ? 0 : RawBytesWanted();
}

int SocketConnection::DeliverCompletePieces() {
    std::string_view piece;
    for (;;) {
        if (!SocketOpen()) return 0;
        const std::size_t raw = RawWanted();
        if (!lineReader_.NextPiece(piece, raw)) return 0;
        TouchDeadline();
        Deliver(piece, raw == 0);
    }
}

int SocketConnection::ReceiveRaw(std::size_t wanted) {
    // A buffer of its own that stays warm in the cache: receiving there and appending is
    // cheaper than zero-filling the body's end for the receive to write over.
    const std::size_t room = std::min(
        wanted, std::size_t(std::clamp(inBufferSize_, kDefaultBufferSize, kMaxRawReceive)));
    if (rawBufferSize_ < room) {
        rawBuffer_.reset(new char[room]);
        rawBufferSize_ = room;
    }
    const int received = ReceiveBytes(rawBuffer_.get(), static_cast<int>(room));
    if (received > 0) {
        TouchDeadline();
        Deliver({rawBuffer_.get(), static_cast<std::size_t>(received)}, false);
    }
    return received;
}

int SocketConnection::Flush() {
    DeliverCompletePieces();
    if (lineReader_.Unread() > 0) return Deliver(lineReader_.TakeAll(), false);
    return 0;
}

int SocketConnection::ReadLoop(ReadMode mode) {
    const auto& ws = Winsock();
    if (!SocketOpen()) return 0;
    while (SocketOpen() && (receivingEnabled_ || firewall_.Negotiating()) &&
           !InterruptionRequested()) {
        DeliverCompletePieces();
        if (!SocketOpen()) break;

        if (lineReader_.Full()) {
            // A line longer than the buffer goes up in pieces, without the line-ended flag.
            const int result = Deliver(lineReader_.TakeAll(), false);
            if (result != 0) return result;
            continue;
        }

        if (state_ == ConnectionState::kClosePending && mode == ReadMode::kNotification) {
            FinishDeferredDisconnect();
            return 0;
        }

        int received;
        if (const std::size_t raw = lineReader_.Unread() == 0 ? RawWanted() : 0; raw > 0) {
            // Bytes the layer above takes as they come skip the line buffer, in large reads.
            received = ReceiveRaw(raw);
            if (received > 0) {
                if (mode == ReadMode::kDrain) return 0;
                continue;
            }
        } else {
            char* space = lineReader_.Space();
            const int room = static_cast<int>(lineReader_.Room());
            received = ReceiveBytes(space, room);
            if (received > 0 && firewall_.Negotiating()) {
                TouchDeadline();
                return firewall_.DataHandler(space, received, false);
            }
            if (received > 0) {
                lineReader_.Received(static_cast<std::size_t>(received));
                if (mode == ReadMode::kNotification) continue;
                Flush();
                if (mode == ReadMode::kDrain) return 0;
                continue;
            }
        }
        if (received == 0) {
            Flush();
            if (mode == ReadMode::kNotification && SocketOpen()) {
                // The delivery is over; the peer's close is not deferred behind it.
                if (Delivering()) Become(ConnectionState::kConnected);
                Disconnect(deferredCloseCode_);
            }
            return 0;
        }
        const int code = ws.WSAGetLastError_();
        if (code == kWsaWouldBlock || code == kWsaNotSocket || code == kWsaConnAborted ||
            code == kWsaConnReset) {
            return code;
        }
        firewall_.ErrorPassThrough(code, "socket error in recv: " + std::to_string(code));
        return code;
    }
    return 0;
}

void SocketConnection::PushReceived(const char* data, int length) {
    if (length <= 0) return;
    lineReader_.Push({data, static_cast<std::size_t>(length)});
    if (SocketOpen()) PostReadNotification();
}

// --- disconnecting -------------------------------------------------------------------------

void SocketConnection::CleanUp() {
    if (SocketOpen()) {
        Winsock().closesocket_(socket_);
        socket_ = INVALID_SOCKET;
    }
    Become(ConnectionState::kNoSocket);
    lastSendCount_ = 0;
    receivingEnabled_ = true;
    sendPossible_ = false;
    lineReader_.DropGrowth();
    tls_.reset();
    tlsEstablished_ = false;
    tlsOutput_.clear();
}

int SocketConnection::Disconnect(int closeCode) {
    const auto& ws = Winsock();
    if (!SocketOpen()) {
        CleanUp();
        return 0;
    }
    ws.WSAAsyncSelect_(socket_, Window(), 0, 0);
    if (Delivering()) {
        Become(ConnectionState::kClosePending);
        deferredCloseCode_ = closeCode;
        return 0;
    }
    if (receivingEnabled_) ReadLoop(ReadMode::kDrain);
    if (Connected()) {
        Become(ConnectionState::kClosing);
        firewall_.CloseHandler(static_cast<int>(HIWORD(static_cast<DWORD>(closeCode))));
    }
    if (SocketOpen()) {
        const int result = ws.closesocket_(socket_);
        socket_ = INVALID_SOCKET;
        CleanUp();
        if (result == SOCKET_ERROR) return ws.WSAGetLastError_();
        return 0;
    }
    CleanUp();
    return 0;
}

void SocketConnection::FinishDeferredDisconnect() {
    Become(ConnectionState::kConnected);
    Disconnect(deferredCloseCode_);
}

// --- the hidden window's notifications -----------------------------------------------------

LRESULT SocketConnection::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kSocketMessage || !SocketOpen() || static_cast<SOCKET>(wParam) != socket_) {
        return TransportBase::HandleMessage(message, wParam, lParam);
    }
    const auto& ws = Winsock();
    const WORD event = LOWORD(static_cast<DWORD>(lParam));
    const int error = HIWORD(static_cast<DWORD>(lParam));
    // Every other notification of a socket follows its connect notification. One that comes
    // first was posted for an earlier socket that had the same handle and is already closed
    // (handles are small numbers that the system hands out again at once).
    if (event != FD_CONNECT && !Connected()) return 0;
    switch (event) {
        case FD_READ:
            if ((receivingEnabled_ || firewall_.Negotiating()) && !Delivering()) {
                Become(ConnectionState::kDelivering);
                try {
                    ReadLoop(ReadMode::kNotification);
                } catch (...) {
                    // A handler that ran out of memory ends the delivery; a connection left
                    // "delivering" would put off every later close for ever.
                    if (Delivering()) Become(ConnectionState::kConnected);
                    throw;
                }
                // A disconnect asked for while the firewall had the data (a failed
                // negotiation) must not leave the socket open.
                if (state_ == ConnectionState::kClosePending) {
                    FinishDeferredDisconnect();
                } else if (state_ == ConnectionState::kDelivering) {
                    Become(ConnectionState::kConnected);
                }
            }
            break;
        case FD_WRITE:
            sendPossible_ = true;
            FlushTlsOutput();
            firewall_.ReadyToSendPassThrough();
            break;
        case FD_CONNECT: {
            int code = error;
            if (code == 0) code = ConnectNotificationError();
            if (code < 0) break;
            const BOOL on = TRUE;
            ws.setsockopt_(socket_, SOL_SOCKET, SO_OOBINLINE, reinterpret_cast<const char*>(&on),
                           sizeof on);
            if (code != 0) {
                // The socket stays open, but not connected, while the failure is reported.
                Become(ConnectionState::kConnecting);
                firewall_.ConnectHandler(code);
                if (SocketOpen()) {
                    ws.WSAAsyncSelect_(socket_, Window(), 0, 0);
                    CleanUp();
                }
            } else {
                if (!Connected()) Become(ConnectionState::kConnected);
                firewall_.ConnectHandler(0);
            }
            break;
        }
        case FD_CLOSE:
            if (Delivering()) {
                // A handler is pumping messages inside a delivery: the buffer is in use.
                Disconnect(static_cast<int>(lParam));
                break;
            }
            ReadLoop(ReadMode::kClose);
            Disconnect(static_cast<int>(lParam));
            break;
        default:
            break;
    }
    return 0;
}

int SocketConnection::ConnectNotificationError() {
    const auto& ws = Winsock();
    sockaddr_in peer{};
    int length = sizeof peer;
    if (ws.getpeername_(socket_, reinterpret_cast<sockaddr*>(&peer), &length) != SOCKET_ERROR) {
        return 0;
    }
    // No peer: either this socket is still connecting and the notification was posted for an
    // earlier socket with the same handle (handles are reused at once), or the connection
    // came and was reset before its notification got here. Only the first may be ignored; the
    // second gets no further connect notification, and its close notification would be taken
    // for a stale one, so nothing would ever end the connect.
    char probe;
    if (ws.recv_(socket_, &probe, 1, MSG_PEEK) != SOCKET_ERROR) return kWsaNotConnected;
    const int code = ws.WSAGetLastError_();
    if (code == kWsaWouldBlock || code == kWsaNotConnected) return -1;
    return code;
}

// --- hooks and event raisers ---------------------------------------------------------------

std::string SocketConnection::Description(int code) {
    if (code == 0) return "OK";
    if (LastErrorText().empty()) SetWinsockErrorText(code);
    return LastErrorText();
}

void SocketConnection::OnConnectionCompleted(int code) {
    if (code == 0) RaiseConnectionStatus("Remote host connection complete.", 0, "OK");
    connectResult_ = code;
    connectResultRecorded_ = true;
    connectErrorText_ = LastErrorText();
    RaiseConnected(code, Description(code));
}

void SocketConnection::OnConnectionClosed(int code) {
    disconnectCode_ = code;
    const std::string description = Description(code);
    RaiseConnectionStatus("Remote host disconnected.", code, description);
    RaiseDisconnected(code, description);
}

int SocketConnection::OnDataReceived(const char*, int, bool) {
    return 0;
}

void SocketConnection::OnError(int code, const std::string& text) {
    RaiseError(code, text);
}

void SocketConnection::OnReadyToSend() {}

void SocketConnection::OnConnectionStatus(std::string_view event, int code) {
    RaiseConnectionStatus(event, code, Description(code));
}

int SocketConnection::OnSendProgress(int) {
    return 0;
}

void SocketConnection::RaiseConnected(int, const std::string&) {}
void SocketConnection::RaiseDisconnected(int, const std::string&) {}
void SocketConnection::RaiseError(int, const std::string&) {}
void SocketConnection::RaiseConnectionStatus(std::string_view, int, const std::string&) {}

void SocketConnection::AppendReplyText(std::string_view bytes) {
    try {
        replyText_.append(bytes);
    } catch (const std::bad_alloc&) {
        OnError(kOutOfMemory, "Out of memory in DataIn [LnkMsg].");
    }
}

// --- settings ------------------------------------------------------------------------------

// A receive buffer size is applied only where it gives the socket more room than it has.
// Setting a size fixes it, while the system's own buffer grows with a long transfer: the HTTP
// client's fixed 64000 bytes made a 5 MB body take half again as long, the server stalling
// whenever the window filled. A send buffer is what the caller asks for, small ones included
// (nothing sets one by default).
int SocketConnection::ApplyBufferSize(int option, int size) {
    if (size <= kDefaultBufferSize) return 0;
    const auto& ws = Winsock();
    int current = 0;
    int length = sizeof current;
    if (option == SO_RCVBUF &&
        ws.getsockopt_(socket_, SOL_SOCKET, option, reinterpret_cast<char*>(&current), &length) !=
            SOCKET_ERROR &&
        current >= size) {
        return 0;
    }
    if (ws.setsockopt_(socket_, SOL_SOCKET, option, reinterpret_cast<const char*>(&size),
                       sizeof size) == SOCKET_ERROR) {
        return ws.WSAGetLastError_();
    }
    return 0;
}

int SocketConnection::SetMaxLineLength(int length) {
    if (SocketOpen()) {
        SetLastError(kErrLineLengthBusy, kTextLineLengthBusy);
        return kErrLineLengthBusy;
    }
    length = std::clamp(length, 0, kMaxLineLengthLimit);
    if (!lineReader_.SetMaxLineLength(length)) return kOutOfMemory;
    maxLineLength_ = length;
    return 0;
}

int SocketConnection::SetInBufferSize(int size) {
    inBufferSize_ = size;
    return SocketOpen() ? ApplyBufferSize(SO_RCVBUF, size) : 0;
}

int SocketConnection::SetOutBufferSize(int size) {
    outBufferSize_ = size;
    return SocketOpen() ? ApplyBufferSize(SO_SNDBUF, size) : 0;
}

int SocketConnection::Config(ConfigRequest& request) {
    if (ConfigNameIs(request, "FirewallData")) {
        if (request.read) {
            request.value.clear();
        } else {
            firewallData_ = request.value;
        }
        return 0;
    }
    if (ConfigNameIs(request, "MaxLineLength")) {
        if (request.read) {
            request.value = ConfigIntegerText(maxLineLength_);
            return 0;
        }
        return SetMaxLineLength(ConfigIntegerValue(request.value));
    }
    if (request.read && ConfigNameIs(request, "SocketHandle")) {
        request.value = ConfigIntegerText(
            SocketOpen() ? static_cast<std::int32_t>(static_cast<std::uint32_t>(socket_)) : -1);
        return 0;
    }
    if (ConfigNameIs(request, "InBufferSize")) {
        if (request.read) {
            request.value = ConfigIntegerText(inBufferSize_);
            return 0;
        }
        return SetInBufferSize(ConfigIntegerValue(request.value));
    }
    if (ConfigNameIs(request, "OutBufferSize")) {
        if (request.read) {
            request.value = ConfigIntegerText(outBufferSize_);
            return 0;
        }
        return SetOutBufferSize(ConfigIntegerValue(request.value));
    }
    return TransportBase::Config(request);
}

}  // namespace engine
