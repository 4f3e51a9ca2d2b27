// WSAAsyncSelect over loopback connections, driven only by the notifications that arrive through
// MsgWaitForMultipleObjects and PeekMessageA, as the socket layer drives them.
#include <cstring>
#include <string>
#include <thread>

#include "winsock_fixture.h"

namespace wstest {
namespace {

constexpr LONG kClientEvents = FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE;

class AsyncSelectTest : public WinsockTest {
  protected:
    // A connected pair: `client_` connected through notifications, `server_` accepted on
    // FD_ACCEPT. Both report to the test window.
    void Connect(LONG serverEvents = FD_ACCEPT | FD_READ | FD_WRITE | FD_CLOSE) {
        u_short port;
        listener_ = Listener(&port);
        ASSERT_EQ(WSAAsyncSelect(listener_, window_, kSocketMessage, serverEvents), 0);
        client_ = NewSocket();
        ASSERT_EQ(WSAAsyncSelect(client_, window_, kSocketMessage, kClientEvents), 0);
        sockaddr_in to = Loopback(port);
        ASSERT_EQ(connect(client_, reinterpret_cast<sockaddr*>(&to), sizeof to), SOCKET_ERROR);
        ASSERT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
        ASSERT_TRUE(WaitFor(listener_, FD_ACCEPT));
        server_ = Track(accept(listener_, nullptr, nullptr));
        ASSERT_NE(server_, INVALID_SOCKET);
        ASSERT_TRUE(WaitFor(client_, FD_CONNECT));
        ASSERT_TRUE(WaitFor(client_, FD_WRITE));
    }

    // Lingering on with no time: closing `s` then resets the connection.
    int LingerNone(SOCKET s) {
        linger now{1, 0};
        return setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&now),
                          sizeof now);
    }

    std::string RecvAll(SOCKET s) {
        std::string out;
        char buffer[4096];
        for (int guard = 0; guard < 100000; ++guard) {
            int n = recv(s, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            out.append(buffer, static_cast<size_t>(n));
        }
        return out;
    }

    SOCKET listener_ = INVALID_SOCKET;
    SOCKET client_ = INVALID_SOCKET;
    SOCKET server_ = INVALID_SOCKET;
};

TEST_F(AsyncSelectTest, ConnectWriteReadClose) {
    Connect();
    const Notice* connected = Find(client_, FD_CONNECT);
    ASSERT_NE(connected, nullptr);
    EXPECT_EQ(connected->error, 0);
    // Connect first, then the first write notification.
    EXPECT_EQ(Events(client_), (std::vector<WORD>{FD_CONNECT, FD_WRITE}));
    // The accepted socket took the listener's notifications: it may write at once.
    ASSERT_TRUE(WaitFor(server_, FD_WRITE));

    ASSERT_EQ(send(client_, "GET / HTTP/1.0\r\n\r\n", 18, 0), 18);
    ASSERT_TRUE(WaitFor(server_, FD_READ));
    EXPECT_EQ(RecvAll(server_), "GET / HTTP/1.0\r\n\r\n");
    ASSERT_EQ(send(server_, "HTTP/1.0 200 OK\r\n\r\nbody", 23, 0), 23);
    ASSERT_TRUE(WaitFor(client_, FD_READ));
    EXPECT_EQ(RecvAll(client_), "HTTP/1.0 200 OK\r\n\r\nbody");

    // A graceful close: FD_CLOSE once, with no error, and recv then reads the end.
    ASSERT_EQ(closesocket(server_), 0);
    Forget(server_);
    ASSERT_TRUE(WaitFor(client_, FD_CLOSE));
    EXPECT_EQ(Find(client_, FD_CLOSE)->error, 0);
    char byte;
    EXPECT_EQ(recv(client_, &byte, 1, 0), 0);
    PumpFor(50);
    EXPECT_EQ(Count(client_, FD_CLOSE), 1);
    EXPECT_EQ(Count(client_, FD_CONNECT), 1);
    EXPECT_EQ(Count(client_, FD_WRITE), 1);
}

TEST_F(AsyncSelectTest, OneReadNotificationUntilTheNextRecv) {
    Connect();
    for (const char* piece : {"one ", "two ", "three"}) {
        ASSERT_EQ(send(server_, piece, static_cast<int>(std::strlen(piece)), 0),
                  static_cast<int>(std::strlen(piece)));
    }
    ASSERT_TRUE(WaitFor(client_, FD_READ));
    PumpFor(50);
    EXPECT_EQ(Count(client_, FD_READ), 1);  // nothing read yet: no second notice

    // A partial recv re-enables the notice, and data remains, so it comes again.
    char buffer[64];
    ASSERT_EQ(recv(client_, buffer, 4, 0), 4);
    ASSERT_TRUE(WaitFor(client_, FD_READ, 2));
    PumpFor(20);
    EXPECT_EQ(Count(client_, FD_READ), 2);

    // Reading everything leaves nothing to announce.
    int n = recv(client_, buffer, sizeof buffer, 0);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), "two three");
    PumpFor(50);
    EXPECT_EQ(Count(client_, FD_READ), 2);
    // New data after that is announced again.
    ASSERT_EQ(send(server_, "four", 4, 0), 4);
    ASSERT_TRUE(WaitFor(client_, FD_READ, 3));
}

TEST_F(AsyncSelectTest, RefusedConnectIsReportedOnceWithItsCode) {
    SOCKET s = NewSocket();
    ASSERT_EQ(WSAAsyncSelect(s, window_, kSocketMessage, kClientEvents), 0);
    sockaddr_in to = Loopback(ClosedPort());
    EXPECT_EQ(connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    ASSERT_TRUE(WaitFor(s, FD_CONNECT));
    EXPECT_EQ(Find(s, FD_CONNECT)->error, WSAECONNREFUSED);
    PumpFor(50);
    EXPECT_EQ(Events(s), (std::vector<WORD>{FD_CONNECT}));  // no write, no close
}

TEST_F(AsyncSelectTest, ResetIsReportedInTheCloseNotification) {
    Connect();
    ASSERT_EQ(LingerNone(server_), 0);
    ASSERT_EQ(closesocket(server_), 0);
    Forget(server_);
    ASSERT_TRUE(WaitFor(client_, FD_CLOSE));
    EXPECT_EQ(Find(client_, FD_CLOSE)->error, WSAECONNRESET);
    char buffer[8];
    EXPECT_EQ(recv(client_, buffer, sizeof buffer, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
    PumpFor(30);
    EXPECT_EQ(Count(client_, FD_CLOSE), 1);
}

TEST_F(AsyncSelectTest, ResetSeenByRecvFirstStillReachesTheCloseNotice) {
    Connect();
    ASSERT_EQ(LingerNone(server_), 0);
    ASSERT_EQ(send(server_, "x", 1, 0), 1);
    ASSERT_EQ(closesocket(server_), 0);
    Forget(server_);
    ASSERT_TRUE(WaitFor(client_, FD_READ));
    // The program reads on until the system itself reports the reset, without pumping.
    char buffer[8];
    ASSERT_EQ(recv(client_, buffer, sizeof buffer, 0), 1);
    int result = SOCKET_ERROR;
    int error = WSAEWOULDBLOCK;
    for (int i = 0; i < 2000 && error == WSAEWOULDBLOCK; ++i) {
        result = recv(client_, buffer, sizeof buffer, 0);
        error = result == SOCKET_ERROR ? WSAGetLastError() : 0;
        if (error == WSAEWOULDBLOCK) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(result, SOCKET_ERROR);
    EXPECT_EQ(error, WSAECONNRESET);
    ASSERT_TRUE(WaitFor(client_, FD_CLOSE));
    EXPECT_EQ(Find(client_, FD_CLOSE)->error, WSAECONNRESET);
    EXPECT_EQ(recv(client_, buffer, sizeof buffer, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
}

TEST_F(AsyncSelectTest, DataBeforeTheCloseIsReadFirst) {
    Connect();
    ASSERT_EQ(send(server_, "last words", 10, 0), 10);
    ASSERT_EQ(shutdown(server_, SD_SEND), 0);
    ASSERT_TRUE(WaitFor(client_, FD_READ));
    EXPECT_EQ(Count(client_, FD_CLOSE), 0);  // the data is announced, then the close
    EXPECT_EQ(RecvAll(client_), "last words");
    ASSERT_TRUE(WaitFor(client_, FD_CLOSE));
    EXPECT_EQ(Find(client_, FD_CLOSE)->error, 0);
}

TEST_F(AsyncSelectTest, WriteNotificationAfterASendThatWouldBlock) {
    Connect(FD_ACCEPT | FD_CLOSE);  // the server only listens for the close: it reads nothing yet
    const std::string chunk(16384, 'x');
    long long sentTotal = 0;
    // Fill until a send would block and stays blocked: data still on its way to the peer can
    // make room (and rightly bring FD_WRITE) just after the first refusal.
    int writes = Count(client_, FD_WRITE);
    bool saturated = false;
    for (int round = 0; round < 50 && !saturated; ++round) {
        bool blocked = false;
        for (int i = 0; i < 4096 && !blocked; ++i) {  // at most 64 MB a round
            int n = send(client_, chunk.data(), static_cast<int>(chunk.size()), 0);
            if (n == SOCKET_ERROR) {
                ASSERT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
                blocked = true;
            } else {
                sentTotal += n;
            }
        }
        ASSERT_TRUE(blocked);
        PumpFor(30);
        saturated = Count(client_, FD_WRITE) == writes;
        writes = Count(client_, FD_WRITE);
    }
    ASSERT_TRUE(saturated);

    // The server drains what was sent; room again brings a second FD_WRITE.
    u_long on = 1;
    ASSERT_EQ(ioctlsocket(server_, FIONBIO, &on), 0);
    long long received = 0;
    char buffer[65536];
    ASSERT_TRUE(PumpUntil([&] {
        for (;;) {
            int n = recv(server_, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            received += n;
        }
        return Count(client_, FD_WRITE) > writes;
    }));
    EXPECT_LE(received, sentTotal);
}

TEST_F(AsyncSelectTest, NotificationsReachTheWindowsThreadWhileItWaits) {
    // The peer runs on another thread with blocking calls; the test thread only waits.
    u_short port;
    SOCKET listener = Listener(&port);
    std::thread peer([&] {
        SOCKET s = accept(listener, nullptr, nullptr);
        if (s == INVALID_SOCKET) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        send(s, "late", 4, 0);
        char buffer[8];
        recv(s, buffer, sizeof buffer, 0);  // until the client closes
        closesocket(s);
    });
    SOCKET client = NewSocket();
    ASSERT_EQ(WSAAsyncSelect(client, window_, kSocketMessage, kClientEvents), 0);
    sockaddr_in to = Loopback(port);
    connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ASSERT_TRUE(WaitFor(client, FD_CONNECT));
    // One long wait: the data's arrival ends it, not its time limit.
    DWORD result = WAIT_TIMEOUT;
    MSG msg;
    for (int i = 0; i < 3 && Count(client, FD_READ) == 0; ++i) {
        result = MsgWaitForMultipleObjects(0, nullptr, FALSE, 20000, QS_ALLINPUT);
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    EXPECT_EQ(result, WAIT_OBJECT_0);
    ASSERT_EQ(Count(client, FD_READ), 1);
    char buffer[8];
    EXPECT_EQ(recv(client, buffer, sizeof buffer, 0), 4);
    closesocket(client);
    Forget(client);
    peer.join();
}

TEST_F(AsyncSelectTest, SwitchingNotificationsOff) {
    Connect();
    ASSERT_EQ(WSAAsyncSelect(client_, window_, 0, 0), 0);
    // Still non-blocking, and blocking mode may be chosen again only now.
    u_long off = 0;
    EXPECT_EQ(ioctlsocket(client_, FIONBIO, &off), 0);
    ASSERT_EQ(WSAAsyncSelect(client_, window_, kSocketMessage, FD_READ), 0);
    EXPECT_EQ(ioctlsocket(client_, FIONBIO, &off), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    char byte;
    EXPECT_EQ(recv(client_, &byte, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

    ASSERT_EQ(WSAAsyncSelect(client_, window_, 0, 0), 0);
    notices_.clear();
    ASSERT_EQ(send(server_, "quiet", 5, 0), 5);
    PumpFor(50);
    EXPECT_TRUE(Events(client_).empty());

    // A window that is not there is refused.
    HWND gone = CreateWindowExA(0, kClass, "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    DestroyWindow(gone);
    EXPECT_EQ(WSAAsyncSelect(client_, gone, kSocketMessage, FD_READ), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
}

TEST_F(AsyncSelectTest, ClosingFromTheHandlerStopsFurtherNotices) {
    // What a socket layer does on FD_CLOSE: close the socket from inside the notification.
    Connect();
    onNotice_ = [this](const Notice& notice) {
        if (notice.socket == client_ && notice.event == FD_READ) {
            closesocket(client_);
            Forget(client_);
        }
    };
    ASSERT_EQ(send(server_, "bye", 3, 0), 3);
    closesocket(server_);
    Forget(server_);
    ASSERT_TRUE(WaitFor(client_, FD_READ));
    PumpFor(50);
    EXPECT_EQ(Count(client_, FD_CLOSE), 0);
}

}  // namespace
}  // namespace wstest
