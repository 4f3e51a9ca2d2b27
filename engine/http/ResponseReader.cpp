#include "engine/http/ResponseReader.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "engine/http/HttpText.h"
#include "engine/net/StateTrace.h"
#include "platform/large_pages.h"

namespace engine::http {

namespace {

// clang-format off
constexpr const char* kStateNames[] = {
    "kStatusLine", "kInterim", "kHeaders", "kBody", "kChunkSize", "kChunkData",
    "kAfterLastChunk",
    "kStatusLineLf", "kInterimLf", "kHeadersLf", "kChunkEnd", "kChunkDataLf", "kChunkEndLf",
    "kDone", "kFailed",
};
// clang-format on
static_assert(std::size(kStateNames) == std::size_t(ResponseState::kFailed) + 1);

// The state a line waits in for the LF that a full line buffer parted from its CR.
ResponseState AwaitingLineFeed(ResponseState state) {
    switch (state) {
        case ResponseState::kStatusLine:
            return ResponseState::kStatusLineLf;
        case ResponseState::kInterim:
            return ResponseState::kInterimLf;
        case ResponseState::kHeaders:
            return ResponseState::kHeadersLf;
        default:
            return state;
    }
}

ResponseState LineFeedCame(ResponseState state) {
    switch (state) {
        case ResponseState::kStatusLineLf:
            return ResponseState::kStatusLine;
        case ResponseState::kInterimLf:
            return ResponseState::kInterim;
        case ResponseState::kHeadersLf:
            return ResponseState::kHeaders;
        default:
            return state;
    }
}

}  // namespace

const char* ResponseStateName(ResponseState state) {
    return NameIn(kStateNames, state);
}

void ResponseReader::Become(ResponseState next) {
    if (next == state_) return;
    TraceState("ResponseReader", ResponseStateName(state_), ResponseStateName(next));
    state_ = next;
}

void ResponseReader::StartResponse() {
    Become(ResponseState::kStatusLine);
    transferredData_.clear();
    bodyCount_ = 0;
    framedCount_ = 0;
    contentLength_ = -1;
    headerBytes_ = 0;
    failureCode_ = 0;
    lineContinues_ = false;
}

void ResponseReader::ClearStatus() {
    statusLineReceived_ = false;
    statusLine_.clear();
    statusCode_ = 0;
    version_.clear();
    reason_.clear();
    locationCaptured_ = false;
    location_.clear();
    chunked_ = false;
    chunkRemaining_ = 0;
}

bool ResponseReader::InHeaderSection() const {
    switch (state_) {
        case ResponseState::kInterim:
        case ResponseState::kInterimLf:
        case ResponseState::kHeaders:
        case ResponseState::kHeadersLf:
            return true;
        default:
            return false;
    }
}

bool ResponseReader::BodyFramingComplete() const {
    if (InHeaderSection() || state_ == ResponseState::kFailed) return false;
    if (chunked_) return state_ == ResponseState::kAfterLastChunk || state_ == ResponseState::kDone;
    return contentLength_ < 0 || framedCount_ >= contentLength_;
}

bool ResponseReader::BodyEndedByFraming() const {
    if (!statusLineReceived_ || InHeaderSection() || state_ == ResponseState::kFailed) {
        return false;
    }
    if (chunked_) return state_ == ResponseState::kAfterLastChunk || state_ == ResponseState::kDone;
    return contentLength_ >= 0 && framedCount_ >= contentLength_;
}

void ResponseReader::Fail(int code, std::string_view text) {
    failureCode_ = code;
    Become(ResponseState::kFailed);
    events_.ResponseFailed(code, text);
}

bool ResponseReader::CountHeaderBytes(std::size_t length) {
    headerBytes_ += length + 1;
    if (headerBytes_ <= kMaxHeaderBytes) return true;
    Fail(151, kHeaderTooLargeText);
    return false;
}

std::size_t ResponseReader::RawBytesWanted() const {
    switch (state_) {
        case ResponseState::kBody:
            if (contentLength_ < 0) return kAnyCount;
            return framedCount_ < contentLength_ ? std::size_t(contentLength_ - framedCount_) : 0;
        case ResponseState::kChunkData:
            // A size beyond what a size_t holds (a 32-bit build) is all bytes that come.
            if (chunkRemaining_ <= 0) return 0;
            return std::uint64_t(chunkRemaining_) >= kAnyCount ? kAnyCount
                                                               : std::size_t(chunkRemaining_);
        case ResponseState::kChunkDataLf:
        case ResponseState::kChunkEndLf:
            // Only the next byte tells whether the line has ended; the bytes behind it may be
            // chunk data, which a cut at the marker would not leave whole.
            return 1;
        default:
            return 0;
    }
}

void ResponseReader::OnResponseData(const char* piece, std::size_t length, bool lineEnded) {
    const std::string_view data(piece, length);
    switch (state_) {
        case ResponseState::kStatusLineLf:
        case ResponseState::kInterimLf:
        case ResponseState::kHeadersLf:
            Become(LineFeedCame(state_));
            // The LF alone ends the line whose CR came before; it is not a blank line.
            if (lineEnded && data.empty()) return;
            LinePiece(data, lineEnded);
            return;
        case ResponseState::kStatusLine:
        case ResponseState::kInterim:
        case ResponseState::kHeaders:
            if (lineContinues_ && lineEnded && (data.empty() || data == "\r")) {
                // Only the line end of a line that filled the buffer exactly: that line was
                // handled in its pieces, and this is not a blank line.
                lineContinues_ = false;
                return;
            }
            LinePiece(data, lineEnded);
            return;
        case ResponseState::kBody:
            LengthFramedBody(data);
            return;
        case ResponseState::kChunkSize:
            ChunkSizeLine(data, lineEnded);
            return;
        case ResponseState::kChunkData:
            ChunkDataPiece(data, lineEnded);
            return;
        case ResponseState::kChunkEnd:
            ChunkEndPiece(data, lineEnded);
            return;
        case ResponseState::kChunkDataLf:
            SizeLineEndPiece(data, lineEnded);
            return;
        case ResponseState::kChunkEndLf:
            ChunkEndLineFeed(data, lineEnded);
            return;
        case ResponseState::kAfterLastChunk:
            // The blank line or the first trailer line; trailers are not read.
            Become(ResponseState::kDone);
            events_.ResponseComplete();
            return;
        case ResponseState::kDone:
        case ResponseState::kFailed:
            return;
    }
}

void ResponseReader::LinePiece(std::string_view line, bool lineEnded) {
    // A line buffer that filled up right before the LF: the CR is the line's end, and the LF
    // comes as a piece of its own. (A first line that is not a status line is body and keeps
    // its bytes.)
    const bool lineFeedParted = !lineEnded && line.size() >= 2 && line.ends_with('\r') &&
                                (state_ != ResponseState::kStatusLine || line.starts_with('H'));
    if (lineFeedParted) line.remove_suffix(1);
    switch (state_) {
        case ResponseState::kStatusLine:
            StatusLinePiece(line, lineEnded);
            break;
        case ResponseState::kInterim:
            InterimPiece(line, lineEnded);
            break;
        case ResponseState::kHeaders:
            HeaderPiece(line, lineEnded);
            break;
        default:
            break;
    }
    // The line may have moved the reader on (a status line to the headers); the LF is awaited
    // in whatever line state it is in now.
    if (lineFeedParted) Become(AwaitingLineFeed(state_));
    // A full buffer without a line end: the next piece goes on with this line.
    lineContinues_ = !lineEnded && !lineFeedParted &&
                     (state_ == ResponseState::kStatusLine || InHeaderSection());
}

void ResponseReader::StatusLinePiece(std::string_view line, bool lineEnded) {
    bodyCount_ = 0;
    framedCount_ = 0;
    statusLineReceived_ = false;
    statusLine_.clear();
    transferredData_.clear();

    if (!line.starts_with('H')) {
        // No status line: the server sent the document straight away; it runs to the close.
        Become(ResponseState::kBody);
        if (lineEnded) {
            BodyData(line, "\n");
        } else {
            BodyData(line);
        }
        events_.SetLineMarker("");
        return;
    }
    if (!CountHeaderBytes(line.size())) return;

    if (lineEnded && line.ends_with('\r')) line.remove_suffix(1);
    statusLineReceived_ = true;
    statusLine_.assign(line);
    const auto first = line.find(' ');
    version_.assign(line.substr(0, first));
    std::string_view statusText;
    reason_.clear();
    if (first != std::string_view::npos) {
        const std::string_view afterVersion = line.substr(first + 1);
        const auto second = afterVersion.find(' ');
        statusText = afterVersion.substr(0, second);
        if (second != std::string_view::npos) reason_.assign(afterVersion.substr(second + 1));
    }
    statusCode_ = ParseDecimal(statusText);
    if (statusCode_ >= 100 && statusCode_ <= 199) {
        // An interim response is not reported; the real status line follows its blank line.
        Become(ResponseState::kInterim);
        return;
    }
    Become(ResponseState::kHeaders);
    events_.ResponseStatus(version_, statusCode_, reason_);
}

void ResponseReader::InterimPiece(std::string_view line, bool lineEnded) {
    if (lineContinues_) {
        // The rest of a long interim line, however short, is neither a blank line nor a
        // status line; nothing of an interim response is read.
        CountHeaderBytes(line.size());
    } else if (line.size() < 2) {
        Become(ResponseState::kStatusLine);
        statusLine_.clear();
        transferredData_.clear();
        CountHeaderBytes(line.size());
    } else if (line.starts_with('H')) {
        Become(ResponseState::kStatusLine);
        StatusLinePiece(line, lineEnded);
    } else {
        CountHeaderBytes(line.size());
    }
}

void ResponseReader::HeaderPiece(std::string_view line, bool lineEnded) {
    if (line.empty() || (line.size() == 1 && line[0] == '\r' && lineEnded)) {
        EndOfHeaders();
        return;
    }
    if (!CountHeaderBytes(line.size())) return;
    if (lineEnded && line.ends_with('\r')) line.remove_suffix(1);

    std::string field;
    std::string value;
    if (std::uint8_t(line[0]) < std::uint8_t('!')) {
        // A continuation line: it belongs to the previous field, reported without a name.
        value.assign(line.substr(1));
    } else {
        const auto colon = line.find(':');
        field.assign(line.substr(0, colon));
        if (colon != std::string_view::npos) {
            std::string_view rest = line.substr(colon + 1);
            if (rest.starts_with(' ')) rest.remove_prefix(1);
            value.assign(rest);
        }
    }

    if (captureLocation_ && EqualsNoCase(field, "Location")) {
        locationCaptured_ = true;
        location_ = value;
    }
    events_.ResponseHeader(field, value);
    if (EqualsNoCase(field, "Content-Length")) {
        contentLength_ = ParseDecimal(value);
    } else if (EqualsNoCase(field, "Transfer-Encoding")) {
        // Any line that names chunked coding alone makes the body chunked; a later line with
        // another coding does not take that back.
        if (EqualsNoCase(value, "chunked")) chunked_ = true;
    } else if (EqualsNoCase(field, "WWW-Authenticate")) {
        events_.ResponseAuthenticate(value);
    } else if (EqualsNoCase(field, "Set-Cookie")) {
        events_.ResponseCookie(ParseSetCookie(value));
    }
}

void ResponseReader::EndOfHeaders() {
    if (!DropsBody()) events_.ResponseStartTransfer();
    if (chunked_) {
        Become(ResponseState::kChunkSize);
        events_.SetLineMarker("\r\n");
        return;
    }
    if (contentLength_ == 0) {
        Become(ResponseState::kDone);
        events_.ResponseComplete();
        events_.SetLineMarker("");
        return;
    }
    Become(ResponseState::kBody);
    if (contentLength_ > 0 && !DropsBody()) {
        // Reserving spares a large body its repeated growth; the claim is bounded, since nothing
        // guarantees the server sends what it announced.
        std::size_t reserve =
            std::min<std::size_t>(std::size_t(contentLength_), kMaxBodyReservation);
        if (maxTransferredData_ > 0) reserve = std::min<std::size_t>(reserve, maxTransferredData_);
        try {
            platform::ReserveWithLargePages(transferredData_, reserve);
        } catch (const std::bad_alloc&) {
            // Growing as the bytes arrive may still succeed.
        }
    }
    events_.SetLineMarker("");
}

void ResponseReader::ChunkSizeLine(std::string_view line, bool lineEnded) {
    // Hexadecimal digits up to the first other byte, so that an extension after ";" is ignored.
    // A line longer than the buffer has its size in its first piece.
    if (!lineContinues_) chunkRemaining_ = ParseHex(line);
    if (!lineEnded) {
        // The rest of the line is its extension, not read.
        lineContinues_ = true;
        // Its CR may have come last in the buffer, the LF then beginning the next piece.
        if (line.ends_with('\r')) Become(ResponseState::kChunkDataLf);
        return;
    }
    lineContinues_ = false;
    Become(chunkRemaining_ > 0 ? ResponseState::kChunkData : ResponseState::kAfterLastChunk);
}

void ResponseReader::SizeLineEndPiece(std::string_view piece, bool lineEnded) {
    if (piece.starts_with('\n')) {
        lineContinues_ = false;
        Become(chunkRemaining_ > 0 ? ResponseState::kChunkData : ResponseState::kAfterLastChunk);
        piece.remove_prefix(1);
        if (!piece.empty() || lineEnded) OnResponseData(piece.data(), piece.size(), lineEnded);
        return;
    }
    // Another CR may be the one its LF follows.
    if (piece == "\r" && !lineEnded) return;
    // The CR was inside the size line, which goes on.
    Become(ResponseState::kChunkSize);
    ChunkSizeLine(piece, lineEnded);
}

void ResponseReader::ChunkDataPiece(std::string_view piece, bool lineEnded) {
    std::size_t take = piece.size();
    if (std::int64_t(take) > chunkRemaining_) take = std::size_t(chunkRemaining_);
    chunkRemaining_ -= std::int64_t(take);
    if (take > 0) BodyData(piece.substr(0, take));
    // A piece that a line marker ended (one that was not asked for as it came) ends the data
    // at that marker.
    if (chunkRemaining_ > 0 && !lineEnded) return;
    chunkRemaining_ = 0;
    Become(ResponseState::kChunkEnd);
    piece.remove_prefix(take);
    if (!piece.empty() || lineEnded) ChunkEndPiece(piece, lineEnded);
}

void ResponseReader::ChunkEndPiece(std::string_view piece, bool lineEnded) {
    // A full line buffer may part the line end's CR from its LF.
    const bool lineFeedParted = !lineEnded && piece.ends_with('\r');
    if (lineFeedParted) piece.remove_suffix(1);
    // Bytes that the chunk's size left out before its line end are body still, as a reading
    // line by line would have them.
    if (!piece.empty()) BodyData(piece);
    if (lineEnded) Become(ResponseState::kChunkSize);
    if (lineFeedParted) Become(ResponseState::kChunkEndLf);
}

void ResponseReader::ChunkEndLineFeed(std::string_view piece, bool lineEnded) {
    if (piece.starts_with('\n')) {
        Become(ResponseState::kChunkSize);
        piece.remove_prefix(1);
        if (!piece.empty() || lineEnded) OnResponseData(piece.data(), piece.size(), lineEnded);
        return;
    }
    // The CR that waited was not the line end's.
    BodyData("\r");
    if (piece == "\r" && !lineEnded) return;
    Become(ResponseState::kChunkEnd);
    ChunkEndPiece(piece, lineEnded);
}

void ResponseReader::LengthFramedBody(std::string_view data) {
    if (contentLength_ < 0) {
        BodyData(data);
        return;
    }
    // Bytes behind the announced length are not this body's, however they arrived.
    const std::int64_t remaining = contentLength_ - framedCount_;
    if (std::int64_t(data.size()) > remaining) data = data.substr(0, std::size_t(remaining));
    if (!data.empty()) BodyData(data);
    if (framedCount_ >= contentLength_) {
        Become(ResponseState::kDone);
        events_.ResponseComplete();
    }
}

void ResponseReader::BodyData(std::string_view data) {
    BodyData(data, {});
}

// A body that has filled its first reservation and still has an announced length to come
// grows towards that length in one step: doubling would copy it at every power of two, holding
// the old and the new buffer at once, up to twice the body at each copy. The step is bounded
// by what has arrived, since the announcement is still only a claim.
void ResponseReader::GrowBodyFor(std::size_t more) {
    const std::size_t needed = transferredData_.size() + more;
    if (needed <= transferredData_.capacity() || contentLength_ <= 0) return;
    std::size_t target = std::min<std::size_t>(std::size_t(contentLength_),
                                               kBodyGrowthFactor * transferredData_.size());
    if (maxTransferredData_ > 0) target = std::min<std::size_t>(target, maxTransferredData_);
    if (target <= needed) return;  // the claim runs out here: ordinary growth
    try {
        // A fresh string, since reserving on a full one still at least doubles it.
        std::string grown;
        platform::ReserveWithLargePages(grown, target);
        grown.append(transferredData_);
        transferredData_.swap(grown);
    } catch (const std::bad_alloc&) {
        // The append grows by what it needs.
    }
}

void ResponseReader::BodyData(std::string_view data, std::string_view suffix) {
    const std::size_t n = data.size() + suffix.size();
    framedCount_ += std::int64_t(n);
    if (!DropsBody()) {
        bodyCount_ += std::int64_t(n);
        try {
            std::size_t room = n;
            if (maxTransferredData_ > 0) {
                const std::size_t limit = std::size_t(maxTransferredData_);
                room = transferredData_.size() >= limit
                           ? 0
                           : std::min(n, limit - transferredData_.size());
            }
            GrowBodyFor(room);
            const std::size_t kept = transferredData_.size();
            const std::size_t fromData = std::min(room, data.size());
            transferredData_.append(data.data(), fromData);
            transferredData_.append(suffix.data(), room - fromData);
            // The kept bytes are the ones the notification hands on: from the body, where a
            // zero follows them, instead of the receive buffer.
            if (suffix.empty() && room == n) data = {transferredData_.data() + kept, n};
        } catch (const std::bad_alloc&) {
            events_.ResponseAppendFailed();
        }
        if (suffix.empty()) {
            events_.ResponseTransfer(std::int32_t(bodyCount_), data.data(), data.size());
        } else {
            std::string joined;
            joined.reserve(n);
            joined.append(data).append(suffix);
            events_.ResponseTransfer(std::int32_t(bodyCount_), joined.data(), joined.size());
        }
    }
}

}  // namespace engine::http
