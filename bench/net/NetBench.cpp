// Loopback costs of the socket connection against a plain blocking POSIX client with the same
// 2 KB receives: 1,000 short exchanges (connect, send, receive to the close, close) and the
// receipt of 50 MB. Targets: exchanges at most 1.5 times the plain time, bulk at least 0.7 of
// the plain throughput.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <map>
#include <string>

#include "PlainExchange.h"
#include "ScriptedServer.h"
#include "engine/net/SocketConnection.h"

namespace {

constexpr int kExchanges = 1000;
constexpr std::size_t kBulkBytes = 50u * 1024 * 1024;
const std::string kRequest = "GET /feed.xml HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
const std::string kReply =
    "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 38\r\n\r\n"
    "<rss version=\"2.0\"><channel/></rss>\r\n";
constexpr std::size_t kBulkChunk = 256 * 1024;
static_assert(kBulkBytes % kBulkChunk == 0);

// The peer serves every connection alike for as long as the benchmark runs, keeping nothing.
constexpr scripted::Options kEveryConnection{scripted::After::kRepeatLast, false};

// Best wall time of each case over its repetitions, in seconds.
std::map<std::string, double>& Best() {
    static std::map<std::string, double> best;
    return best;
}

void Record(const std::string& name, double seconds) {
    auto [it, fresh] = Best().emplace(name, seconds);
    if (!fresh) it->second = std::min(it->second, seconds);
}

class CountingConnection : public engine::SocketConnection {
  public:
    std::size_t received = 0;

  protected:
    int OnDataReceived(const char*, int length, bool) override {
        received += static_cast<std::size_t>(length);
        return 0;
    }
};

// Receives until the server closes, pumping as the engine does.
bool ReceiveToClose(CountingConnection& c) {
    while (c.SocketOpen()) {
        if (!c.Wait(10)) return false;
    }
    return true;
}

void Exchanges(benchmark::State& state, bool plain) {
    // Each request is answered with the reply, then the connection closes.
    scripted::ScriptedServer server({{scripted::ExpectRequest(), scripted::Send(kReply)}},
                                    kEveryConnection);
    CountingConnection c;
    c.Start(true);
    c.SetEndOfLineMarker("");
    c.SetRemoteHost("127.0.0.1");
    c.SetRemotePort(server.Port());
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::size_t total = 0;
        for (int i = 0; i < kExchanges; ++i) {
            if (plain) {
                total += netbench::PlainExchange(server.Port(), kRequest);
                continue;
            }
            c.received = 0;
            int code = c.ConnectAndWait();
            if (code == 0) code = c.SendAll(kRequest);
            if (code == 0 && !ReceiveToClose(c)) code = engine::kWaitStopped;
            if (code != 0) {
                const std::string why = "exchange " + std::to_string(i) + " failed with " +
                                        std::to_string(code) + " " + c.LastErrorText();
                state.SkipWithError(why.c_str());
                return;
            }
            total += c.received;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        if (total != kReply.size() * kExchanges) {
            state.SkipWithError("short replies");
            return;
        }
        Record(plain ? "exchanges/plain" : "exchanges/SocketConnection", seconds);
    }
    state.SetItemsProcessed(state.iterations() * kExchanges);
}

void Bulk(benchmark::State& state, bool plain) {
    // Each connection gets the bytes at once, then the close.
    scripted::ScriptedServer server(
        {{scripted::Send(std::string(kBulkChunk, 'b'), kBulkBytes / kBulkChunk)}},
        kEveryConnection);
    CountingConnection c;
    c.Start(true);
    c.SetEndOfLineMarker("");
    c.SetRemoteHost("127.0.0.1");
    c.SetRemotePort(server.Port());
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::size_t total = 0;
        if (plain) {
            total = netbench::PlainExchange(server.Port(), "");
        } else {
            c.received = 0;
            if (c.ConnectAndWait() != 0 || !ReceiveToClose(c)) {
                state.SkipWithError("bulk receive failed");
                return;
            }
            total = c.received;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        if (total != kBulkBytes) {
            state.SkipWithError("short bulk receive");
            return;
        }
        Record(plain ? "bulk/plain" : "bulk/SocketConnection", seconds);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBulkBytes));
}

void BM_Exchanges_SocketConnection(benchmark::State& s) {
    Exchanges(s, false);
}
void BM_Exchanges_PlainPosix(benchmark::State& s) {
    Exchanges(s, true);
}
void BM_Bulk50MB_SocketConnection(benchmark::State& s) {
    Bulk(s, false);
}
void BM_Bulk50MB_PlainPosix(benchmark::State& s) {
    Bulk(s, true);
}

BENCHMARK(BM_Exchanges_PlainPosix)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(9)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Exchanges_SocketConnection)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(9)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bulk50MB_PlainPosix)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(9)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bulk50MB_SocketConnection)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(9)
    ->Unit(benchmark::kMillisecond);

void Summary() {
    auto& best = Best();
    auto get = [&](const char* name) {
        auto it = best.find(name);
        return it == best.end() ? std::numeric_limits<double>::quiet_NaN() : it->second;
    };
    const double exPlain = get("exchanges/plain"), exOurs = get("exchanges/SocketConnection");
    const double bulkPlain = get("bulk/plain"), bulkOurs = get("bulk/SocketConnection");
    const double mb = static_cast<double>(kBulkBytes) / (1024.0 * 1024.0);
    std::printf("\nnet summary (best of the repetitions)\n");
    std::printf(
        "  1000 exchanges: plain %.1f ms, SocketConnection %.1f ms, ratio %.2f (target <= 1.50) "
        "%s\n",
        exPlain * 1e3, exOurs * 1e3, exOurs / exPlain, exOurs / exPlain <= 1.5 ? "MET" : "MISSED");
    std::printf(
        "  50 MB receive:  plain %.0f MB/s, SocketConnection %.0f MB/s, throughput ratio %.2f "
        "(target >= 0.70) %s\n",
        mb / bulkPlain, mb / bulkOurs, bulkPlain / bulkOurs,
        bulkPlain / bulkOurs >= 0.7 ? "MET" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Summary();
    return 0;
}
