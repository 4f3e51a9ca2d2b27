// The reading of an HTTP response from the pieces the socket layer's line reader delivers: one
// state per part of the response, one switch, and the body framing decided at the end of the
// headers. The reader asks its owner (the HTTP client) for everything outside itself through
// ResponseEvents: the line marker, the notifications and the end of the response.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/http/Cookie.h"

namespace engine::http {

// The part of the response the next received piece belongs to. The first seven are the
// response's own parts; the "Lf" states are those parts while a line whose CR came at the very
// end of a full line buffer waits for its LF; done and failed are the ends.
//
//   kStatusLine --"H..." with a 1xx status--> kInterim --blank line--> kStatusLine
//   kStatusLine --"H..."--> kHeaders --blank line--> kBody, or kChunkSize when chunked
//   kStatusLine --any other first line--> kBody (it runs to the close)
//   kBody --Content-Length reached--> kDone
//   kChunkSize --size above 0--> kChunkData --size bytes--> kChunkEnd --CR LF--> kChunkSize
//   (a size line longer than the buffer stays in kChunkSize up to its end; its extension is
//   not read)
//   kChunkSize --size 0--> kAfterLastChunk --blank line or trailer--> kDone
//   kStatusLine | kInterim | kHeaders --header section too large--> kFailed
//
// A body of known length and a chunk's data are taken as the bytes come (RawBytesWanted), not
// cut into lines, so that they can be received in large reads and so that nothing past them
// is taken for them.
enum class ResponseState : int {
    kStatusLine = 0,
    kInterim = 1,  // after a 1xx status, up to its blank line
    kHeaders = 2,
    kBody = 3,  // by Content-Length or until the connection closes
    kChunkSize = 4,
    kChunkData = 5,
    kAfterLastChunk = 6,  // the size-0 chunk came; the next piece ends the response
    kStatusLineLf = 7,
    kInterimLf = 8,
    kHeadersLf = 9,
    kChunkEnd = 10,     // a chunk's data came; the line end that closes it is next
    kChunkDataLf = 11,  // a long size line's CR ended a full buffer; its LF comes before the data
    kChunkEndLf = 12,   // a CR after a chunk's data ended a full buffer; its LF may come next
    kDone = 13,         // ended by its framing; further pieces are ignored
    kFailed = 14,       // cannot be read further (FailureCode says why); pieces are ignored
};

// "kHeaders" and so on, for traces and test messages.
const char* ResponseStateName(ResponseState state);

class ResponseEvents {
  public:
    virtual ~ResponseEvents() = default;
    // "\n" for the status line and headers, "\r\n" for chunked framing, empty for a raw body.
    virtual void SetLineMarker(std::string_view marker) = 0;
    virtual void ResponseStatus(const std::string& version, std::int32_t code,
                                const std::string& reason) = 0;
    virtual void ResponseHeader(const std::string& field, const std::string& value) = 0;
    virtual void ResponseAuthenticate(const std::string& value) = 0;
    virtual void ResponseCookie(const Cookie& cookie) = 0;
    virtual void ResponseStartTransfer() = 0;
    virtual void ResponseTransfer(std::int32_t count, const char* data, std::size_t length) = 0;
    // The body is complete by its own framing (the client's FinishResponse).
    virtual void ResponseComplete() = 0;
    // Keeping received body bytes failed for lack of memory; the transfer goes on.
    virtual void ResponseAppendFailed() = 0;
    // The response cannot be read further (see kMaxHeaderBytes); the request ends with it.
    virtual void ResponseFailed(int code, std::string_view text) = 0;
};

// A server that never stops sending header lines (or interim responses) would keep a request
// going for ever, since every received piece restarts a relative deadline.
inline constexpr std::size_t kMaxHeaderBytes = 1024 * 1024;
inline constexpr std::string_view kHeaderTooLargeText = "Response header section too large.";
// A Content-Length is only a hint for reserving the body: a server may claim any size.
inline constexpr std::size_t kMaxBodyReservation = 64u * 1024 * 1024;
// Past that reservation a body grows towards its Content-Length at most this many times what
// has arrived in one step.
inline constexpr std::size_t kBodyGrowthFactor = 4;

class ResponseReader {
  public:
    explicit ResponseReader(ResponseEvents& events) : events_(events) {}

    // A new request head was written: state 0, nothing kept, no Content-Length known.
    void StartResponse();
    // The start of a request cycle: status, reason, Location and chunk framing forgotten.
    void ClearStatus();

    void OnResponseData(const char* piece, std::size_t length, bool lineEnded);

    // How many of the next bytes are to come as they are, not cut at the line marker: 0 for
    // none, kAnyCount for a body that runs to the close. The pieces of a chunk's data must
    // come so; a piece cut at the marker there is taken for the data and the chunk's end.
    static constexpr std::size_t kAnyCount = ~std::size_t(0);
    std::size_t RawBytesWanted() const;

    // Settings the owner keeps in step with its own.
    void SetCaptureLocation(bool capture) { captureLocation_ = capture; }
    void SetMaxTransferredData(std::int32_t limit) { maxTransferredData_ = limit; }

    ResponseState State() const { return state_; }
    // The code the response failed with; 0 unless the state is kFailed.
    int FailureCode() const { return failureCode_; }
    bool StatusLineReceived() const { return statusLineReceived_; }
    const std::string& StatusLine() const { return statusLine_; }
    const std::string& Version() const { return version_; }
    std::int32_t StatusCode() const { return statusCode_; }
    const std::string& Reason() const { return reason_; }
    std::int32_t ContentLength() const { return contentLength_; }
    bool Chunked() const { return chunked_; }
    std::int64_t ChunkRemaining() const { return chunkRemaining_; }
    std::int64_t BodyCount() const { return bodyCount_; }
    bool LocationCaptured() const { return locationCaptured_; }
    // A redirect response whose Location was captured: its body is neither kept nor announced.
    bool DropsBody() const { return locationCaptured_ && statusCode_ >= 300 && statusCode_ <= 399; }
    const std::string& Location() const { return location_; }
    // Whether the body ended by its own framing (length reached or last chunk seen), as opposed
    // to a connection that closed before.
    bool BodyFramingComplete() const;
    // Whether the body was framed by a length or chunks and all of it arrived (a body that runs
    // to the close never is).
    bool BodyEndedByFraming() const;

    std::string& TransferredData() { return transferredData_; }
    const std::string& TransferredData() const { return transferredData_; }

  private:
    // Every change of state goes through here.
    void Become(ResponseState next);
    void LinePiece(std::string_view line, bool lineEnded);
    void StatusLinePiece(std::string_view line, bool lineEnded);
    void InterimPiece(std::string_view line, bool lineEnded);
    void HeaderPiece(std::string_view line, bool lineEnded);
    void EndOfHeaders();
    void ChunkSizeLine(std::string_view line, bool lineEnded);
    void ChunkDataPiece(std::string_view piece, bool lineEnded);
    void ChunkEndPiece(std::string_view piece, bool lineEnded);
    void LengthFramedBody(std::string_view data);
    void SizeLineEndPiece(std::string_view piece, bool lineEnded);
    void ChunkEndLineFeed(std::string_view piece, bool lineEnded);
    void BodyData(std::string_view data);
    void BodyData(std::string_view data, std::string_view suffix);
    void GrowBodyFor(std::size_t more);
    bool CountHeaderBytes(std::size_t length);
    void Fail(int code, std::string_view text);
    bool InHeaderSection() const;

    ResponseEvents& events_;
    ResponseState state_ = ResponseState::kStatusLine;
    bool captureLocation_ = false;
    std::int32_t maxTransferredData_ = 0;

    // What the response has said so far. These are facts about the response, not states of the
    // reader: a status line stays received while the reader waits for the next one after an
    // interim response, and the framing headers outlive the header section.
    bool statusLineReceived_ = false;
    std::string statusLine_;
    std::string version_;
    std::int32_t statusCode_ = 0;
    std::string reason_;
    std::int32_t contentLength_ = -1;
    bool chunked_ = false;
    std::int64_t chunkRemaining_ = 0;
    std::int64_t bodyCount_ = 0;
    // Body bytes of this response including those dropped from a redirect, for its framing.
    std::int64_t framedCount_ = 0;
    std::size_t headerBytes_ = 0;
    // The last line piece filled the line buffer without a line end; the next piece continues
    // that line (and may be nothing but its end).
    bool lineContinues_ = false;
    int failureCode_ = 0;
    bool locationCaptured_ = false;
    std::string location_;
    std::string transferredData_;
};

}  // namespace engine::http
