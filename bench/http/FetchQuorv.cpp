// http_fetch_quorv URL: one GET through the HTTP client, the body kept as the feed engine keeps
// it; prints the body's size. The exit code is the request's result (0 on success).
#include <cstdio>

#include "engine/http/HttpClient.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: http_fetch_quorv URL\n");
        return 2;
    }
    engine::HttpClient client;
    if (!client.Start(true)) return 3;
    client.SetMaxTransferredData(0);
    client.SetHTTPVersion("1.0");
    client.SetTimeout(60);
    int result = client.SetAddress(argv[1]);
    if (result == 0) result = client.SendRequest(engine::HttpMethod::kGet);
    if (result != 0) {
        std::fprintf(stderr, "http_fetch_quorv: %d %s\n", result, client.LastErrorText().c_str());
        return 1;
    }
    std::printf("%zu\n", client.TransferredData().size());
    return 0;
}
