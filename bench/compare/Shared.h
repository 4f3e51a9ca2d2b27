// What the comparison tools on Linux and on win32 share: the feeds on disk, the engine driven
// through its exports, and a plain blocking HTTP client (the least a client keeping a body must
// do), on BSD sockets or Winsock.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FeedGen.h"
#include "Rounds.h"
#include "engine/api/kvlrss_api.h"
#include "engine/xml/RecordTree.h"
#include "engine/xml/XmlDocument.h"

namespace compare {

struct Size {
    const char* label;  // for tables
    const char* tag;    // for file names
    size_t bytes;
    int rounds;
};

// Small inputs get more rounds: a round of them is short and more easily disturbed.
inline constexpr Size kSizes[] = {
    {"50 KB", "50k", 50 * 1000, 21},
    {"5 MB", "5m", 5 * 1000 * 1000, 9},
    {"50 MB", "50m", 50 * 1000 * 1000, 5},
};

inline constexpr double kRoundSeconds = 0.05;

inline std::string FileName(feedgen::Shape shape, const Size& size) {
    return std::string(feedgen::ShapeName(shape)) + "-" + size.tag + ".xml";
}

inline bool ReadWhole(const std::string& path, std::string& out) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::fseek(file, 0, SEEK_END);
    const long length = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    out.resize(length > 0 ? static_cast<size_t>(length) : 0);
    const bool ok = std::fread(out.data(), 1, out.size(), file) == out.size();
    std::fclose(file);
    return ok;
}

inline bool WriteWhole(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

// --- ours, through the exports as a caller of the engine module drives it.

// The entry points the shipped path goes through. On win32 they are found by name in
// kvlrss.dll, as the plug-in finds them (the module exports them undecorated).
struct Exports {
    decltype(&RSS_Create) Create = nullptr;
    decltype(&RSS_Destroy) Destroy = nullptr;
    decltype(&RSS_Get) Get = nullptr;
    decltype(&RSS_Do) Do = nullptr;
};

#if defined(_WIN32)
template <typename Proc>
void LookUp(HMODULE module, Proc& slot, const char* name) {
    slot = reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}
#endif

inline const Exports& Engine() {
    static const Exports exports = [] {
        Exports e;
#if defined(_WIN32)
        const HMODULE module = LoadLibraryA("kvlrss.dll");
        if (!module) {
            std::fprintf(stderr, "compare: kvlrss.dll cannot be loaded\n");
            std::exit(1);
        }
        LookUp(module, e.Create, "RSS_Create");
        LookUp(module, e.Destroy, "RSS_Destroy");
        LookUp(module, e.Get, "RSS_Get");
        LookUp(module, e.Do, "RSS_Do");
#else
        e = {&RSS_Create, &RSS_Destroy, &RSS_Get, &RSS_Do};
#endif
        return e;
    }();
    return exports;
}

inline int32_t Do(intptr_t engine, kvlrss::Method method, const std::string& argument) {
    intptr_t args[2] = {reinterpret_cast<intptr_t>(argument.c_str()), 0};
    return Engine().Do(engine, kvlrss::Number(method), 1, args, nullptr);
}

inline size_t ItemCount(intptr_t engine) {
    return static_cast<size_t>(
        Engine().Get(engine, kvlrss::Number(kvlrss::Property::ItemCount), 0, 0));
}

// A fresh engine runs `method` on `argument`; with `items` the model must then hold that many.
inline bool OursCall(kvlrss::Method method, const std::string& argument, size_t items,
                     bool countItems) {
    const intptr_t engine = Engine().Create(nullptr, 0, 0);
    if (!engine) return false;
    bool ok = Do(engine, method, argument) == 0;
    if (ok && countItems) ok = ItemCount(engine) == items;
    Engine().Destroy(engine);
    return ok;
}

// What every cold iteration of ours pays besides its work, printed before the tables.
inline void PrintEngineCost() {
    const Outcome cost = Repeat(
        [] {
            const intptr_t engine = Engine().Create(nullptr, 0, 0);
            if (engine) Engine().Destroy(engine);
            return engine != 0;
        },
        11, kRoundSeconds);
    std::printf("RSS_Create + RSS_Destroy alone: median %s (min %s, max %s, 11 rounds)\n\n",
                Duration(Median(cost.oursSeconds)).c_str(), Duration(Min(cost.oursSeconds)).c_str(),
                Duration(Max(cost.oursSeconds)).c_str());
}

// The document text after a fetch, to check once that the body came whole.
inline size_t OursFetchedSize(const std::string& url) {
    const intptr_t engine = Engine().Create(nullptr, 0, 0);
    size_t size = 0;
    if (engine && Do(engine, kvlrss::Method::FetchDocument, url) == 0) {
        const char* text = reinterpret_cast<const char*>(
            Engine().Get(engine, kvlrss::Number(kvlrss::Property::FeedDocument), 0, 0));
        size = text ? std::strlen(text) : 0;
    }
    if (engine) Engine().Destroy(engine);
    return size;
}

inline bool OursParse(const std::string& feed) {
    engine::XmlDocument document;
    document.Prepare();
    return document.Parse(std::string_view(feed)) == 0 && document.Tree().Size() > 0;
}

#if defined(_WIN32)
using Socket = SOCKET;
inline bool SocketValid(Socket s) {
    return s != INVALID_SOCKET;
}
inline void CloseSocket(Socket s) {
    closesocket(s);
}
#else
using Socket = int;
inline bool SocketValid(Socket s) {
    return s >= 0;
}
inline void CloseSocket(Socket s) {
    close(s);
}
#endif

// A blocking HTTP/1.0 GET that receives 64 KiB at a time: the least a client keeping the body
// must do.
inline bool PlainGet(int port, const std::string& path, std::string& body) {
    const Socket fd = socket(AF_INET, SOCK_STREAM, 0);
    if (!SocketValid(fd)) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        CloseSocket(fd);
        return false;
    }
    const std::string request = "GET " + path +
                                " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nConnection: close\r\n\r\n";
    for (size_t sent = 0; sent < request.size();) {
        const int n = static_cast<int>(
            send(fd, request.data() + sent, static_cast<int>(request.size() - sent), 0));
        if (n <= 0) {
            CloseSocket(fd);
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    std::string head;
    bool inBody = false;
    body.clear();
    std::vector<char> piece(64 * 1024);
    for (;;) {
        const int n = static_cast<int>(recv(fd, piece.data(), static_cast<int>(piece.size()), 0));
        if (n <= 0) break;
        if (inBody) {
            body.append(piece.data(), static_cast<size_t>(n));
            continue;
        }
        head.append(piece.data(), static_cast<size_t>(n));
        const size_t end = head.find("\r\n\r\n");
        if (end == std::string::npos) continue;
        inBody = true;
        const size_t field = head.find("Content-Length:");
        if (field != std::string::npos && field < end)
            body.reserve(std::strtoul(head.c_str() + field + 15, nullptr, 10));
        body.append(head, end + 4, std::string::npos);
    }
    CloseSocket(fd);
    return inBody;
}

struct Input {
    feedgen::Shape shape;
    const Size* size;
    std::string path;
    std::string bytes;
    size_t items;
};

inline std::vector<Input> LoadInputs(const std::string& dir) {
    std::vector<Input> inputs;
    for (const Size& size : kSizes) {
        for (feedgen::Shape shape : feedgen::kShapes) {
            Input in{shape, &size, dir + "/" + FileName(shape, size), {}, 0};
            if (!ReadWhole(in.path, in.bytes)) {
                std::fprintf(stderr, "compare: cannot read %s (run write first)\n",
                             in.path.c_str());
                std::exit(1);
            }
            in.items = feedgen::ItemCountOf(in.bytes);
            inputs.push_back(std::move(in));
        }
    }
    return inputs;
}

inline int Write(const std::string& dir) {
    for (const Size& size : kSizes) {
        for (feedgen::Shape shape : feedgen::kShapes) {
            const std::string path = dir + "/" + FileName(shape, size);
            if (!WriteWhole(path, feedgen::GenerateFeedOfSize(shape, size.bytes))) {
                std::perror(path.c_str());
                return 1;
            }
        }
    }
    return 0;
}

}  // namespace compare
