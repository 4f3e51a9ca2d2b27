// http_fetch_plain PORT PATH: the floor to compare with. A plain blocking HTTP/1.0 GET to
// 127.0.0.1 that receives in 2 KB pieces appended to one buffer, as a client reading through a
// 2 KB line buffer and keeping the body must at least do; prints the body's size.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: http_fetch_plain PORT PATH\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("connect");
        return 1;
    }
    const std::string request = std::string("GET ") + argv[2] +
                                " HTTP/1.0\r\nHost: 127.0.0.1:" + argv[1] +
                                "\r\nConnection: close\r\n\r\n";
    for (std::size_t sent = 0; sent < request.size();) {
        const ssize_t n = send(fd, request.data() + sent, request.size() - sent, 0);
        if (n <= 0) return 1;
        sent += std::size_t(n);
    }
    std::string response;
    char piece[2048];
    for (;;) {
        const ssize_t n = recv(fd, piece, sizeof piece, 0);
        if (n <= 0) break;
        response.append(piece, std::size_t(n));
    }
    close(fd);
    const auto end = response.find("\r\n\r\n");
    if (end == std::string::npos) return 1;
    std::printf("%zu\n", response.size() - end - 4);
    return 0;
}
