// Feeds bytes to a real engine::LineReader the way the socket layer's read loop does, without
// a socket: what fits goes into the buffer, every complete piece is handed on with the
// line-ended flag set, a full buffer goes whole with the flag clear, and at the close the
// complete pieces and then the rest. The sink may change the reader's marker between pieces,
// as the HTTP client does.
//
// With a RawTaker the layer above may take bytes as they come, as the read loop lets it:
// buffered bytes then go up in pieces of at most the count it asks for, and with nothing
// buffered the next received bytes skip the buffer, in receives of at most `rawReceive` bytes.
// Such pieces carry no line-ended flag.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>

#include "engine/net/LineReader.h"

namespace testsupport {

struct RawTaker {
    std::function<std::size_t()> wanted;
    std::size_t rawReceive = 64000;
};

class LineReaderDriver {
  public:
    using Sink = std::function<void(std::string_view piece, bool lineEnded)>;

    LineReaderDriver(int maxLineLength, Sink sink, RawTaker raw = {})
        : reader_(maxLineLength), sink_(std::move(sink)), raw_(std::move(raw)) {}

    engine::LineReader& Reader() { return reader_; }

    void Receive(std::string_view bytes) {
        while (!bytes.empty()) {
            if (const std::size_t wanted = reader_.Unread() == 0 ? Wanted() : 0; wanted > 0) {
                bytes.remove_prefix(ReceiveRaw(std::min(wanted, raw_.rawReceive), bytes));
                continue;
            }
            const std::size_t take = std::min(reader_.Room(), bytes.size());
            std::memcpy(reader_.Space(), bytes.data(), take);
            reader_.Received(take);
            bytes.remove_prefix(take);
            DeliverBuffered();
        }
    }

    void Close() {
        DeliverComplete();
        if (reader_.Unread() > 0) sink_(reader_.TakeAll(), false);
    }

  private:
    std::size_t Wanted() const { return raw_.wanted ? raw_.wanted() : 0; }

    // One receive of up to `room` bytes; how many it took.
    std::size_t ReceiveRaw(std::size_t room, std::string_view bytes) {
        bytes = bytes.substr(0, room);
        sink_(bytes, false);
        return bytes.size();
    }
    void DeliverComplete() {
        std::string_view piece;
        for (;;) {
            const std::size_t raw = Wanted();
            if (!reader_.NextPiece(piece, raw)) return;
            sink_(piece, raw == 0);
        }
    }
    void DeliverBuffered() {
        for (;;) {
            DeliverComplete();
            if (!reader_.Full()) return;
            sink_(reader_.TakeAll(), false);
        }
    }

    engine::LineReader reader_;
    Sink sink_;
    RawTaker raw_;
};

}  // namespace testsupport
