// The built-in WSOCK32.DLL: the module and its ordinals, start-up, addresses, name lookup,
// options and error codes.
#include <cstring>
#include <string>
#include <thread>

#include "winsock_fixture.h"

namespace wstest {
namespace {

template <typename F>
FARPROC Address(F* f) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(f));
}

TEST(WinsockModuleTest, OrdinalsReachOurFunctions) {
    HMODULE module = LoadLibraryA("WSOCK32.DLL");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(LoadLibraryA("wsock32"), module);
    struct Entry {
        WORD ordinal;
        const char* name;
        FARPROC function;
    };
    const Entry entries[] = {
        {1, "accept", Address(&accept)},
        {2, "bind", Address(&bind)},
        {3, "closesocket", Address(&closesocket)},
        {4, "connect", Address(&connect)},
        {5, "getpeername", Address(&getpeername)},
        {6, "getsockname", Address(&getsockname)},
        {7, "getsockopt", Address(&getsockopt)},
        {8, "htonl", Address(&htonl)},
        {9, "htons", Address(&htons)},
        {10, "inet_addr", Address(&inet_addr)},
        {11, "inet_ntoa", Address(&inet_ntoa)},
        {12, "ioctlsocket", Address(&ioctlsocket)},
        {13, "listen", Address(&listen)},
        {14, "ntohl", Address(&ntohl)},
        {15, "ntohs", Address(&ntohs)},
        {16, "recv", Address(&recv)},
        {19, "send", Address(&send)},
        {21, "setsockopt", Address(&setsockopt)},
        {22, "shutdown", Address(&shutdown)},
        {23, "socket", Address(&socket)},
        {52, "gethostbyname", Address(&gethostbyname)},
        {101, "WSAAsyncSelect", Address(&WSAAsyncSelect)},
        {111, "WSAGetLastError", Address(&WSAGetLastError)},
        {112, "WSASetLastError", Address(&WSASetLastError)},
        {113, "WSACancelBlockingCall", Address(&WSACancelBlockingCall)},
        {114, "WSAIsBlocking", Address(&WSAIsBlocking)},
        {115, "WSAStartup", Address(&WSAStartup)},
        {116, "WSACleanup", Address(&WSACleanup)},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(e.ordinal)), e.function);
        EXPECT_EQ(GetProcAddress(module, e.name), e.function);
    }
    EXPECT_NE(GetProcAddress(module, MAKEINTRESOURCEA(57)), nullptr);  // gethostname
    // What is not offered stays absent, so that a loader's fallbacks apply.
    for (int absent :
         {17, 18, 20, 51, 53, 54, 55, 56, 102, 103, 104, 105, 106, 107, 108, 109, 110, 151}) {
        SCOPED_TRACE(absent);
        EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(absent)), nullptr);
    }
    EXPECT_EQ(GetProcAddress(module, "WSAStartUp"), nullptr);  // names match exactly
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_TRUE(FreeLibrary(module));
}

TEST(WinsockStartupTest, VersionsAndTheStartUpRecord) {
    WSADATA data{};
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
    EXPECT_EQ(data.wVersion, 0x0101);
    EXPECT_EQ(data.wHighVersion, 0x0101);
    EXPECT_GT(std::strlen(data.szDescription), 0u);
    EXPECT_STREQ(data.szSystemStatus, "Running");
    EXPECT_GT(data.iMaxSockets, 0);
    EXPECT_GT(data.iMaxUdpDg, 0);

    WSADATA newer{};
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &newer), 0);  // offered 1.1, the highest there is
    EXPECT_EQ(newer.wVersion, 0x0101);
    WSADATA older{};
    EXPECT_EQ(WSAStartup(MAKEWORD(0, 9), &older), WSAVERNOTSUPPORTED);
    EXPECT_EQ(WSAStartup(MAKEWORD(1, 1), nullptr), WSAEFAULT);

    // Two start-ups, two clean-ups; then nothing works until the next start-up.
    EXPECT_EQ(WSACleanup(), 0);
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    EXPECT_EQ(gethostbyname("localhost"), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);

    // The last clean-up closed what was still open.
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
    EXPECT_EQ(closesocket(s), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    EXPECT_EQ(WSACleanup(), 0);
}

TEST(WinsockAddressTest, ByteOrder) {
    EXPECT_EQ(htons(0x1234), 0x3412);
    EXPECT_EQ(ntohs(0x3412), 0x1234);
    EXPECT_EQ(htonl(0x7f000001u), 0x0100007fu);
    EXPECT_EQ(ntohl(0x0100007fu), 0x7f000001u);
    EXPECT_EQ(sizeof(sockaddr_in), 16u);
    EXPECT_EQ(sizeof(in_addr), 4u);
    EXPECT_EQ(sizeof(linger), 4u);
}

TEST(WinsockAddressTest, InetAddrReadsEveryForm) {
    struct Case {
        const char* text;
        u_long hostOrder;  // INADDR_NONE: refused
    };
    const Case cases[] = {
        {"127.0.0.1", 0x7f000001},
        {"10.1.2.3", 0x0a010203},
        {"1.2.3", 0x01020003},
        {"127.1", 0x7f000001},
        {"2130706433", 0x7f000001},
        {"0x7f.0.0.1", 0x7f000001},
        {"017.0.0.1", 0x0f000001},
        {"0", 0},
        {"0.0.0.0", 0},
        {"1.2.65535", 0x0102ffff},
        {"256.1.1.1", INADDR_NONE},
        {"1.2.3.4.5", INADDR_NONE},
        {"1.2.3.", INADDR_NONE},
        {"1..3.4", INADDR_NONE},
        {"", INADDR_NONE},
        {"localhost", INADDR_NONE},
        {"08.0.0.1", INADDR_NONE},
        {"0x", INADDR_NONE},
        {" 1.2.3.4", INADDR_NONE},
        {"1.2.3.4 ", INADDR_NONE},
        {"4294967296", INADDR_NONE},
        {"1.2.65536", INADDR_NONE},
        {"99999999999999999999", INADDR_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        u_long expected = c.hostOrder == INADDR_NONE ? INADDR_NONE : htonl(c.hostOrder);
        EXPECT_EQ(inet_addr(c.text), expected);
    }
    EXPECT_EQ(inet_addr(nullptr), INADDR_NONE);

    in_addr a{};
    a.s_addr = static_cast<ULONG>(inet_addr("192.168.0.254"));
    EXPECT_STREQ(inet_ntoa(a), "192.168.0.254");
    a.s_addr = 0;
    EXPECT_STREQ(inet_ntoa(a), "0.0.0.0");
}

class NameLookupTest : public WinsockTest {};

TEST_F(NameLookupTest, LocalhostAndDottedAddresses) {
    for (const char* name : {"localhost", "LocalHost", "localhost.", "127.0.0.1", "127.1"}) {
        SCOPED_TRACE(name);
        hostent* h = gethostbyname(name);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->h_addrtype, AF_INET);
        EXPECT_EQ(h->h_length, 4);
        ASSERT_NE(h->h_addr_list[0], nullptr);
        in_addr first;
        std::memcpy(&first, h->h_addr, 4);
        EXPECT_STREQ(inet_ntoa(first), "127.0.0.1");
        ASSERT_NE(h->h_aliases, nullptr);
        EXPECT_EQ(h->h_aliases[0], nullptr);
    }
}

TEST_F(NameLookupTest, NamesThatCannotBeHostNamesAreRefusedWithoutALookup) {
    const std::string longLabel(64, 'a');
    const std::string longName = std::string(120, 'b') + "." + std::string(120, 'c') + ".d.e";
    for (const std::string& name :
         {std::string(""), std::string("bad..name"), std::string(".leading"),
          std::string("has space"), std::string("semi;colon"), std::string("tab\there"),
          longLabel + ".x", longName + ".quorv"}) {
        SCOPED_TRACE(name);
        WSASetLastError(0);
        EXPECT_EQ(gethostbyname(name.c_str()), nullptr);
        EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
    }
    EXPECT_EQ(gethostbyname(nullptr), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
}

TEST_F(NameLookupTest, TheErrorBelongsToTheThread) {
    WSASetLastError(WSAECONNRESET);
    int seenElsewhere = -1;
    std::thread other([&] { seenElsewhere = WSAGetLastError(); });
    other.join();
    EXPECT_EQ(seenElsewhere, 0);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
    // No blocking call is ever in progress while the thread can ask.
    EXPECT_FALSE(WSAIsBlocking());
    EXPECT_EQ(WSACancelBlockingCall(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
}

class SocketOptionTest : public WinsockTest {};

TEST_F(SocketOptionTest, OptionsTheSocketLayerSets) {
    SOCKET s = NewSocket();
    ASSERT_NE(s, INVALID_SOCKET);
    struct Case {
        const char* what;
        int level, name, value, expected;
    };
    const Case cases[] = {
        {"keep-alive", SOL_SOCKET, SO_KEEPALIVE, 1, 1},
        {"keep-alive off", SOL_SOCKET, SO_KEEPALIVE, 0, 0},
        {"urgent data in line", SOL_SOCKET, SO_OOBINLINE, 1, 1},
        {"reuse address", SOL_SOCKET, SO_REUSEADDR, 1, 1},
        {"no delay", IPPROTO_TCP, TCP_NODELAY, 1, 1},
        {"any true value", IPPROTO_TCP, TCP_NODELAY, 7, 1},
        {"receive buffer", SOL_SOCKET, SO_RCVBUF, 64000, 64000},
        {"send buffer", SOL_SOCKET, SO_SNDBUF, 32768, 32768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(
            setsockopt(s, c.level, c.name, reinterpret_cast<const char*>(&c.value), sizeof c.value),
            0);
        int got = -1;
        int length = sizeof got;
        ASSERT_EQ(getsockopt(s, c.level, c.name, reinterpret_cast<char*>(&got), &length), 0);
        EXPECT_EQ(length, static_cast<int>(sizeof got));
        EXPECT_EQ(got, c.expected);
    }

    // Lingering in Winsock's two 16-bit fields.
    linger on{1, 5};
    ASSERT_EQ(setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&on), sizeof on),
              0);
    linger got{};
    int length = sizeof got;
    ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<char*>(&got), &length), 0);
    EXPECT_EQ(got.l_onoff, 1);
    EXPECT_EQ(got.l_linger, 5);
    linger off{0, 0};
    ASSERT_EQ(setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&off), sizeof off),
              0);
    int dontLinger = 0;
    length = sizeof dontLinger;
    ASSERT_EQ(
        getsockopt(s, SOL_SOCKET, SO_DONTLINGER, reinterpret_cast<char*>(&dontLinger), &length), 0);
    EXPECT_EQ(dontLinger, 1);

    int type = 0;
    length = sizeof type;
    ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &length), 0);
    EXPECT_EQ(type, SOCK_STREAM);
    int error = -1;
    length = sizeof error;
    ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length), 0);
    EXPECT_EQ(error, 0);
}

TEST_F(SocketOptionTest, BadOptionsAndArguments) {
    SOCKET s = NewSocket();
    int one = 1;
    const char* value = reinterpret_cast<const char*>(&one);
    struct Case {
        const char* what;
        int level, name, length, error;
    };
    const Case cases[] = {
        {"unknown option", SOL_SOCKET, 0x4321, sizeof one, WSAENOPROTOOPT},
        {"unknown level", 77, SO_KEEPALIVE, sizeof one, WSAEINVAL},
        {"no value", SOL_SOCKET, SO_KEEPALIVE, 0, WSAEFAULT},
        {"short linger", SOL_SOCKET, SO_LINGER, 2, WSAEFAULT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(setsockopt(s, c.level, c.name, value, c.length), SOCKET_ERROR);
        EXPECT_EQ(WSAGetLastError(), c.error);
    }
    char small[2];
    int length = sizeof small;
    EXPECT_EQ(getsockopt(s, SOL_SOCKET, SO_KEEPALIVE, small, &length), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
    u_long arg = 0;
    EXPECT_EQ(ioctlsocket(s, 0x1234, &arg), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    EXPECT_EQ(ioctlsocket(s, FIONBIO, nullptr), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
}

class SocketErrorTest : public WinsockTest {};

TEST_F(SocketErrorTest, OnlyOurOwnSocketsAreTouched) {
    // Descriptors this module did not create are not sockets, whatever they are.
    for (SOCKET foreign : {SOCKET{0}, SOCKET{1}, SOCKET{2}, SOCKET{12345}, INVALID_SOCKET}) {
        SCOPED_TRACE(foreign);
        EXPECT_EQ(closesocket(foreign), SOCKET_ERROR);
        EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
        EXPECT_EQ(send(foreign, "x", 1, 0), SOCKET_ERROR);
        EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
        EXPECT_EQ(WSAAsyncSelect(foreign, window_, kSocketMessage, FD_READ), SOCKET_ERROR);
        EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    }
    SOCKET s = NewSocket();
    EXPECT_EQ(closesocket(s), 0);
    Forget(s);
    EXPECT_EQ(closesocket(s), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    // A closed socket's handle is not handed out again soon, so that a notification still
    // queued for it cannot be taken for the next socket's.
    for (int i = 0; i < 50; ++i) {
        SOCKET next = NewSocket();
        ASSERT_NE(next, s);
        closesocket(next);
        Forget(next);
    }
}

TEST_F(SocketErrorTest, CodesOfFailedCalls) {
    EXPECT_EQ(socket(AF_UNSPEC, SOCK_STREAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
    EXPECT_EQ(socket(AF_INET, 9, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAESOCKTNOSUPPORT);

    u_short port;
    SOCKET server = Listener(&port);
    (void)server;
    // The port is taken.
    SOCKET second = NewSocket();
    sockaddr_in same = Loopback(port);
    EXPECT_EQ(bind(second, reinterpret_cast<sockaddr*>(&same), sizeof same), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEADDRINUSE);
    EXPECT_EQ(bind(second, reinterpret_cast<sockaddr*>(&same), 8), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);

    // Not connected, not bound, not listening.
    char buffer[4];
    EXPECT_EQ(recv(second, buffer, sizeof buffer, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTCONN);
    EXPECT_EQ(send(second, "x", 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTCONN);
    EXPECT_EQ(listen(second, 1), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    EXPECT_EQ(accept(second, nullptr, nullptr), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);

    // A blocking connect that nobody answers.
    SOCKET client = NewSocket();
    sockaddr_in closed = Loopback(ClosedPort());
    EXPECT_EQ(connect(client, reinterpret_cast<sockaddr*>(&closed), sizeof closed), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
    sockaddr_in nowhere = Loopback(0);
    EXPECT_EQ(connect(client, reinterpret_cast<sockaddr*>(&nowhere), sizeof nowhere), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEADDRNOTAVAIL);
}

TEST_F(SocketErrorTest, BlockingExchangeAndNonBlockingMode) {
    u_short port;
    SOCKET server = Listener(&port);
    SOCKET client = NewSocket();
    sockaddr_in to = Loopback(port);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    sockaddr_in from{};
    int length = sizeof from;
    SOCKET peer = Track(accept(server, reinterpret_cast<sockaddr*>(&from), &length));
    ASSERT_NE(peer, INVALID_SOCKET);
    EXPECT_EQ(from.sin_family, AF_INET);
    EXPECT_EQ(ntohs(from.sin_port), PortOf(client));
    sockaddr_in other{};
    length = sizeof other;
    ASSERT_EQ(getpeername(client, reinterpret_cast<sockaddr*>(&other), &length), 0);
    EXPECT_EQ(ntohs(other.sin_port), port);
    EXPECT_STREQ(inet_ntoa(other.sin_addr), "127.0.0.1");

    u_long on = 1;
    ASSERT_EQ(ioctlsocket(peer, FIONBIO, &on), 0);
    char buffer[16];
    EXPECT_EQ(recv(peer, buffer, sizeof buffer, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

    ASSERT_EQ(send(client, "hello", 5, 0), 5);
    u_long pending = 0;
    for (int i = 0; i < 500 && pending < 5; ++i) {
        ASSERT_EQ(ioctlsocket(peer, FIONREAD, &pending), 0);
        if (pending < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(pending, 5u);
    EXPECT_EQ(recv(peer, buffer, 2, MSG_PEEK), 2);
    EXPECT_EQ(recv(peer, buffer, sizeof buffer, 0), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");

    // Sending after shutting the sending side down.
    ASSERT_EQ(shutdown(client, SD_SEND), 0);
    EXPECT_EQ(send(client, "x", 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAESHUTDOWN);
    int got = SOCKET_ERROR;
    for (int i = 0; i < 500 && got == SOCKET_ERROR; ++i) {
        got = recv(peer, buffer, sizeof buffer, 0);
        if (got == SOCKET_ERROR) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(got, 0);  // the peer's orderly close
}

}  // namespace
}  // namespace wstest
