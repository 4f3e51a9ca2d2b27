// bench_compare_win32 run DIR PORT: the win32 build's figures under Wine, where pugixml, expat
// and libcurl cannot be had for the target: our parse, ReadFeedFile and FetchFeed as absolute
// times (cold, as on Linux), and FetchDocument as a ratio against a plain Winsock client
// receiving 64 KiB at a time, interleaved in one process. DIR holds the feeds bench_compare
// wrote (a Wine path such as Z:/tmp/...); PORT is an HTTP server on 127.0.0.1 serving them.
#include <winsock2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Rounds.h"
#include "Shared.h"

using namespace compare;

namespace {

// Every call costs far more under Wine than natively; half the rounds keep the run short.
int Rounds(const Input& in) {
    return std::max(3, in.size->rounds / 2);
}

Row MakeRow(const char* figure, const Input& in, double bar, const char* peer) {
    return Row{figure, feedgen::ShapeName(in.shape), in.size->label, "cold", bar, peer};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || std::string(argv[1]) != "run") {
        std::fprintf(stderr, "usage: bench_compare_win32 run DIR PORT\n");
        return 2;
    }
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 1;
    const std::vector<Input> inputs = LoadInputs(argv[2]);
    const int port = std::atoi(argv[3]);
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";

    PrintEngineCost();
    PrintTimeHeader();
    for (const Input& in : inputs)
        PrintTimeRow(MakeRow("parse into the record tree", in, 0, ""),
                     Repeat([&] { return OursParse(in.bytes); }, Rounds(in), kRoundSeconds),
                     in.bytes.size());
    for (const Input& in : inputs)
        PrintTimeRow(
            MakeRow("ReadFeedFile", in, 0, ""),
            Repeat([&] { return OursCall(kvlrss::Method::ReadFeedFile, in.path, in.items, true); },
                   Rounds(in), kRoundSeconds),
            in.bytes.size());
    for (const Input& in : inputs)
        PrintTimeRow(MakeRow("FetchFeed", in, 0, ""),
                     Repeat(
                         [&] {
                             return OursCall(kvlrss::Method::FetchFeed,
                                             base + FileName(in.shape, *in.size), in.items, true);
                         },
                         Rounds(in), kRoundSeconds),
                     in.bytes.size());

    std::printf("\n");
    PrintHeader();
    for (const Input& in : inputs) {
        if (in.shape != feedgen::Shape::kPlain) continue;
        const std::string name = FileName(in.shape, *in.size);
        std::string body;
        if (OursFetchedSize(base + name) != in.bytes.size() || !PlainGet(port, "/" + name, body) ||
            body != in.bytes) {
            std::printf("| FetchDocument | %s | %s | the clients disagree on the body |\n",
                        name.c_str(), in.size->label);
            continue;
        }
        PrintRow(MakeRow("FetchDocument vs plain Winsock client 64 KiB", in, 0, "plain"),
                 Interleave(
                     [&] { return OursCall(kvlrss::Method::FetchDocument, base + name, 0, false); },
                     [&] {
                         std::string b;
                         return PlainGet(port, "/" + name, b) && b.size() == in.bytes.size();
                     },
                     Rounds(in), kRoundSeconds));
    }
    WSACleanup();
    return 0;
}
