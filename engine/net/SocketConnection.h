// One asynchronous TCP connection driven through the hidden window, with a line reader that
// hands received bytes upward cut at an end-of-line marker, and the blocking forms (connect and
// wait, send all) that the HTTP client uses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/net/Firewall.h"
#include "engine/net/LineReader.h"
#include "engine/net/TransportBase.h"
#include "platform/tls.h"

namespace engine {

inline constexpr int kDefaultBufferSize = 2048;
inline constexpr int kDefaultMaxLineLength = 2048;
inline constexpr int kMaxLineLengthLimit = 65536;
// The largest single receive of bytes that the layer above takes as they come, whatever
// InBufferSize says.
inline constexpr int kMaxRawReceive = 1 << 20;

// Where a connection is in its life. A socket exists in every state but kNoSocket.
//
//   kNoSocket --Connect--> kConnecting --connect notification--> kConnected
//   kConnected <--read notification, delivery returns--> kDelivering
//   kDelivering --Disconnect (deferred)--> kClosePending --delivery returns--> (disconnect)
//   kConnected --Disconnect--> kClosing (the close is being reported) --> kNoSocket
//   kConnecting --failed connect notification, or Disconnect--> kNoSocket
enum class ConnectionState : std::uint8_t {
    kNoSocket,
    kConnecting,    // waiting for the connect notification
    kConnected,     // the peer (or the firewall, which may still be negotiating) answered
    kDelivering,    // connected, and received data is being handed upward
    kClosePending,  // a disconnect asked for during a delivery, finished when it returns
    kClosing,       // the socket is still open while its close is reported
};

// "kConnected" and so on, for traces and test messages.
const char* ConnectionStateName(ConnectionState state);

class SocketConnection : public TransportBase {
  public:
    SocketConnection();
    ~SocketConnection() override;

    // The remote side. Without a firewall the host is resolved when set (blocking lookup);
    // with one it stays text for the firewall to use.
    int SetRemoteHost(std::string_view host);
    const std::string& RemoteHost() const { return remoteHost_; }
    std::uint32_t RemoteAddress() const { return remoteAddress_; }  // network byte order
    int SetRemotePort(int port);
    int RemotePort() const { return remotePort_; }

    // start: begin connecting (the result arrives as a notification); !start: disconnect.
    int Connect(bool start);
    // Connects and pumps messages until the connection is complete, failed, or the wait stops
    // (301).
    int ConnectAndWait();
    // Closes the connection; deferred while received data is being delivered.
    int Disconnect(int closeCode = 0);

    // Connected and not negotiating with a firewall.
    bool IsConnected() const;
    bool SocketOpen() const { return socket_ != INVALID_SOCKET; }
    ConnectionState State() const { return state_; }
    SOCKET SocketHandle() const { return socket_; }

    // One `send`. 10057 when not ready, 10035 when fewer bytes went than asked.
    int Send(const char* data, int length, int flags, bool throughFirewall);
    // Sends everything, waiting between partial sends; with `reportProgress` each round
    // calls OnSendProgress.
    int SendAll(const char* data, int length, bool reportProgress);
    int SendAll(std::string_view data, bool reportProgress = false) {
        return SendAll(data.data(), static_cast<int>(data.size()), reportProgress);
    }
    int LastSendCount() const { return lastSendCount_; }

    // The line reader's marker; empty = deliver whatever arrives.
    int SetEndOfLineMarker(std::string_view marker);
    const std::string& EndOfLineMarker() const { return lineReader_.Marker(); }

    // Holds received data back (false) or delivers it (true).
    int EnableReceiving(bool enable);
    bool ReceivingEnabled() const { return receivingEnabled_; }

    // Settings.
    int SetMaxLineLength(int length);
    int MaxLineLength() const { return maxLineLength_; }
    int SetInBufferSize(int size);
    int InBufferSize() const { return inBufferSize_; }
    int SetOutBufferSize(int size);
    int OutBufferSize() const { return outBufferSize_; }
    const std::string& FirewallData() const { return firewallData_; }

    Firewall& GetFirewall() { return firewall_; }
    const Firewall& GetFirewall() const { return firewall_; }

    // The connect result recorded by the last completion (0 when none), and the last close code.
    int ConnectResult() const { return connectResult_; }
    bool ConnectResultRecorded() const { return connectResultRecorded_; }
    int DisconnectCode() const { return disconnectCode_; }

    // The first line of a reply, as the layer above passes it down.
    const std::string& ReplyText() const { return replyText_; }
    void ClearReplyText() { replyText_.clear(); }
    void AppendReplyText(std::string_view bytes);

    // TLS over the open connection (SocketTls.cpp): runs the handshake for `options.host`,
    // pumping messages under the same deadline and interruption rules as connecting. A
    // failure closes the connection and returns one of the kTls codes with a text that says
    // why. Until the connection closes, everything sent and received goes through the session.
    int SecureAndWait(const platform::TlsOptions& options);
    bool TlsActive() const { return tls_ != nullptr; }
    // Protocol and cipher of the open TLS connection, empty without one.
    std::string TlsInfo() const;
    // The code and text of a session that failed after its handshake (0 when none); kept
    // until the next handshake starts.
    int TlsFailureCode() const { return tlsFailureCode_; }
    const std::string& TlsFailureText() const { return tlsFailureText_; }

    int Config(ConfigRequest& request) override;

  protected:
    // Hooks. The base versions raise the events; the HTTP client overrides them.
    virtual void OnConnectionCompleted(int code);
    virtual void OnConnectionClosed(int code);
    // Every delivered piece; lineEnded is set when the marker ended it (or no marker is set).
    // A non-zero result stops the read loop.
    virtual int OnDataReceived(const char* data, int length, bool lineEnded);
    virtual void OnError(int code, const std::string& text);
    virtual void OnReadyToSend();
    virtual void OnConnectionStatus(std::string_view event, int code);
    // Bytes sent so far by SendAll; a non-zero result stops it with that code.
    virtual int OnSendProgress(int bytesSent);
    // How many of the next received bytes the layer above takes as they come rather than cut
    // at the marker (0: none; any size_t may be asked). While it asks, buffered bytes go up in
    // pieces of at most that many, and with nothing buffered the socket is read past the line
    // buffer, up to InBufferSize at a time; such pieces come without the line-ended flag.
    virtual std::size_t RawBytesWanted() { return 0; }

    // Event raisers: nothing here; the feed engine forwards them to the component.
    virtual void RaiseConnected(int code, const std::string& description);
    virtual void RaiseDisconnected(int code, const std::string& description);
    virtual void RaiseError(int code, const std::string& description);
    virtual void RaiseConnectionStatus(std::string_view event, int code,
                                       const std::string& description);

    // "OK" for 0; else the last error text, first set to the Winsock text when empty.
    std::string Description(int code);

    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    friend class Firewall;
    enum class ReadMode { kNotification, kDrain, kClose };

    // Every change of the connection's state goes through here.
    void Become(ConnectionState next);
    // The connect notification came without error and no close has started.
    bool Connected() const;
    bool Delivering() const;

    int ReadLoop(ReadMode mode);
    // What the layer above takes raw now; nothing while a firewall negotiates.
    std::size_t RawWanted();
    // One receive of raw bytes with nothing buffered, delivered as one piece; the result of
    // the receive.
    int ReceiveRaw(std::size_t wanted);
    // One piece through the firewall layer to OnDataReceived.
    int Deliver(std::string_view piece, bool lineEnded);
    int DeliverCompletePieces();
    int Flush();
    // Puts bytes the firewall received beyond its grant in front of what the socket brings.
    void PushReceived(const char* data, int length);
    void FinishDeferredDisconnect();
    void CleanUp();
    int ApplyBufferSize(int option, int size);
    void TouchDeadline();
    int Resolve(const std::string& host, std::uint32_t& address);
    void PostReadNotification();
    // For a connect notification without an error: 0 when the socket has its peer, -1 when it
    // is still connecting (the notification is not its own), else the code of the failure.
    int ConnectNotificationError();
    // `recv` and `send` for the read loop and Send: through the TLS session when there is one.
    int ReceiveBytes(char* buffer, int room);
    int SendBytes(const char* data, int length, int flags);
    // Sends the encrypted bytes still waiting; false on a socket failure (its code is set).
    bool FlushTlsOutput();
    // Sets the last error for a failure and returns its code.
    int TlsFailed(platform::TlsFailure failure, const std::string& reason);
    // Keeps the session's failure for the layer above, once.
    void RecordTlsFailure();

    Firewall firewall_;
    SOCKET socket_ = INVALID_SOCKET;
    std::string remoteHost_;
    std::uint32_t remoteAddress_ = 0;
    int remotePort_ = 0;
    int inBufferSize_ = kDefaultBufferSize;
    int outBufferSize_ = kDefaultBufferSize;
    int maxLineLength_ = kDefaultMaxLineLength;
    int deferredCloseCode_ = 0;
    int lastSendCount_ = 0;
    ConnectionState state_ = ConnectionState::kNoSocket;
    bool receivingEnabled_ = true;
    bool sendPossible_ = false;

    LineReader lineReader_;
    // Where raw bytes are received, uninitialised: they are written before they are read.
    std::unique_ptr<char[]> rawBuffer_;
    std::size_t rawBufferSize_ = 0;

    int connectResult_ = 0;
    bool connectResultRecorded_ = false;
    std::string connectErrorText_;
    int disconnectCode_ = 0;
    bool closedDuringNegotiation_ = false;
    std::string replyText_;
    std::string firewallData_;

    std::unique_ptr<platform::TlsSession> tls_;
    bool tlsEstablished_ = false;
    std::string tlsHost_;
    std::string tlsOutput_;  // encrypted bytes not yet taken by the socket
    int tlsFailureCode_ = 0;
    std::string tlsFailureText_;
};

}  // namespace engine
