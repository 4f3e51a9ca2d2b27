// http_fetch_quorv URL [CA_FILE [ROUNDS]]: one GET through the HTTP client, the body kept as the
// feed engine keeps it; prints the body's size. The exit code is the request's result (0 on
// success). CA_FILE is trusted for an https address (TLSCAFile). With ROUNDS the fetch, on a
// new connection (and for https a full handshake) each time, runs that many times in this
// process, and the median time of one is printed after the size, in microseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/http/HttpClient.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: http_fetch_quorv URL [CA_FILE [ROUNDS]]\n");
        return 2;
    }
    engine::HttpClient client;
    if (!client.Start(true)) return 3;
    client.SetMaxTransferredData(0);
    client.SetHTTPVersion("1.0");
    client.SetTimeout(60);
    if (argc >= 3) client.SetTLSCAFile(argv[2]);
    const int rounds = argc == 4 ? std::max(1, std::atoi(argv[3])) : 1;
    std::vector<long long> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        int result = client.SetAddress(argv[1]);
        if (result == 0) result = client.SendRequest(engine::HttpMethod::kGet);
        const auto end = std::chrono::steady_clock::now();
        if (result != 0) {
            std::fprintf(stderr, "http_fetch_quorv: %d %s\n", result,
                         client.LastErrorText().c_str());
            return 1;
        }
        times.push_back(std::chrono::duration_cast<std::chrono::microseconds>(end - start).count());
    }
    if (argc == 4) {
        std::sort(times.begin(), times.end());
        std::printf("%zu %lld\n", client.TransferredData().size(), times[times.size() / 2]);
    } else {
        std::printf("%zu\n", client.TransferredData().size());
    }
    return 0;
}
