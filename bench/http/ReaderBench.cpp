// The response reader's throughput over a response already in memory, cut as the socket
// layer's line reader cuts it: raw bodies in receive-sized pieces, chunked bodies in lines.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/http/ResponseReader.h"

namespace {

class Sink : public engine::http::ResponseEvents {
  public:
    void SetLineMarker(std::string_view) override {}
    void ResponseStatus(const std::string&, std::int32_t, const std::string&) override {}
    void ResponseHeader(const std::string&, const std::string&) override {}
    void ResponseAuthenticate(const std::string&) override {}
    void ResponseCookie(const engine::http::Cookie&) override {}
    void ResponseStartTransfer() override {}
    void ResponseTransfer(std::int32_t, const char*, std::size_t) override {}
    void ResponseComplete() override {}
    void ResponseAppendFailed() override {}
    void ResponseFailed(int, std::string_view) override {}
};

std::string Body(std::size_t size) {
    std::string body;
    body.reserve(size);
    while (body.size() < size)
        body += "<item><title>News</title><link>http://127.0.0.1/</link></item>\n";
    body.resize(size);
    return body;
}

void LengthFramedBody(benchmark::State& state) {
    const std::string body = Body(std::size_t(state.range(0)));
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                             std::to_string(body.size());
    Sink sink;
    for (auto _ : state) {
        engine::http::ResponseReader reader(sink);
        reader.StartResponse();
        reader.OnResponseData(head.data(), head.size(), true);
        reader.OnResponseData("", 0, true);
        for (std::size_t at = 0; at < body.size(); at += 2048) {
            const std::size_t n = std::min<std::size_t>(2048, body.size() - at);
            reader.OnResponseData(body.data() + at, n, true);
        }
        benchmark::DoNotOptimize(reader.TransferredData().data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(body.size()));
}
BENCHMARK(LengthFramedBody)->Arg(50 * 1000)->Arg(5 * 1000 * 1000);

void ChunkedBody(benchmark::State& state) {
    const std::string body = Body(std::size_t(state.range(0)));
    Sink sink;
    for (auto _ : state) {
        engine::http::ResponseReader reader(sink);
        reader.StartResponse();
        const std::string status = "HTTP/1.1 200 OK";
        const std::string coding = "Transfer-Encoding: chunked";
        reader.OnResponseData(status.data(), status.size(), true);
        reader.OnResponseData(coding.data(), coding.size(), true);
        reader.OnResponseData("", 0, true);
        for (std::size_t at = 0; at < body.size(); at += 8192) {
            const std::size_t n = std::min<std::size_t>(8192, body.size() - at);
            reader.OnResponseData("2000", 4, true);
            // Lines as the line reader cuts them at CR LF, at most 2 KB each.
            for (std::size_t piece = 0; piece < n; piece += 2048) {
                const std::size_t m = std::min<std::size_t>(2048, n - piece);
                reader.OnResponseData(body.data() + at + piece, m, piece + m == n);
            }
        }
        reader.OnResponseData("0", 1, true);
        reader.OnResponseData("", 0, true);
        benchmark::DoNotOptimize(reader.TransferredData().data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(body.size()));
}
BENCHMARK(ChunkedBody)->Arg(5 * 1000 * 1000);

}  // namespace

BENCHMARK_MAIN();
