// Feeds bytes to a real engine::LineReader the way the socket layer's read loop does, without
// a socket: what fits goes into the buffer, every complete piece is handed on with the
// line-ended flag set, a full buffer goes whole with the flag clear, and at the close the
// complete pieces and then the rest. The sink may change the reader's marker between pieces,
// as the HTTP client does.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>

#include "engine/net/LineReader.h"

namespace testsupport {

class LineReaderDriver {
  public:
    using Sink = std::function<void(std::string_view piece, bool lineEnded)>;

    LineReaderDriver(int maxLineLength, Sink sink)
        : reader_(maxLineLength), sink_(std::move(sink)) {}

    engine::LineReader& Reader() { return reader_; }

    void Receive(std::string_view bytes) {
        while (!bytes.empty()) {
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
    void DeliverComplete() {
        std::string_view piece;
        while (reader_.NextPiece(piece)) sink_(piece, true);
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
};

}  // namespace testsupport
