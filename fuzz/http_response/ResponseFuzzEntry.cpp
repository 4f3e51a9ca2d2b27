#include "fuzz/http_response/ResponseFuzzEntry.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/http/ResponseReader.h"
#include "fuzz/common/FuzzCheck.h"
#include "tests/support/LineReaderDriver.h"

namespace responsefuzz {
namespace {

using engine::http::ResponseReader;
using engine::http::ResponseState;

[[noreturn]] void Broken(const char* what, std::string_view detail) {
    fuzzcheck::Broken("http_response", what, detail);
}

struct Settings {
    int maxLineLength = 1;
    bool captureLocation = false;
    std::int32_t maxTransferredData = 0;
    std::size_t rawReceive = 64000;  // the largest receive of body bytes taken as they come
};

// Records the events as text, with runs of Transfer events merged (their pieces depend on how
// the bytes arrived), and stops the delivery where the HTTP client would disconnect.
class Recorder : public engine::http::ResponseEvents {
  public:
    std::string log;
    std::string transferred;  // every Transfer event's bytes
    std::int32_t lastCount = 0;
    engine::LineReader* lineReader = nullptr;
    bool finished = false;
    int failures = 0;

    void SetLineMarker(std::string_view marker) override {
        if (lineReader && !lineReader->SetMarker(marker)) Broken("marker", marker);
        Event("Marker " + Visible(marker));
    }
    void ResponseStatus(const std::string& version, std::int32_t code,
                        const std::string& reason) override {
        Event("Status " + version + " " + std::to_string(code) + " " + reason);
    }
    void ResponseHeader(const std::string& field, const std::string& value) override {
        Event("Header " + field + "|" + value);
    }
    void ResponseAuthenticate(const std::string& value) override { Event("Authenticate " + value); }
    void ResponseCookie(const engine::http::Cookie& c) override {
        Event("Cookie " + c.name + "=" + c.value + ";" + c.path + ";" + c.domain + ";" + c.expires +
              (c.secure ? ";secure" : ""));
    }
    void ResponseStartTransfer() override { Event("Start"); }
    void ResponseTransfer(std::int32_t count, const char* data, std::size_t length) override {
        if (count < lastCount) Broken("transfer count went back", std::to_string(count));
        if (std::int64_t(count) - lastCount != std::int64_t(length)) {
            Broken("transfer count is not the bytes' sum", std::to_string(count));
        }
        lastCount = count;
        transferred.append(data, length);
        if (!inTransfer_) log += "Transfer\n";
        inTransfer_ = true;
    }
    void ResponseComplete() override {
        Event("Complete");
        finished = true;  // the client disconnects (no keep-alive)
    }
    void ResponseAppendFailed() override { Broken("append failed", ""); }
    void ResponseFailed(int code, std::string_view text) override {
        if (++failures > 1) Broken("failed twice", text);
        if (code == 0 || text.empty()) Broken("failure without code or text", text);
        Event("Failed " + std::to_string(code) + " " + std::string(text));
        finished = true;  // the client disconnects
    }

  private:
    void Event(const std::string& line) {
        inTransfer_ = false;
        log += line + "\n";
    }
    static std::string Visible(std::string_view m) {
        std::string out;
        for (char c : m) out += c == '\r' ? "CR" : c == '\n' ? "LF" : std::string(1, c);
        return out.empty() ? "raw" : out;
    }
    bool inTransfer_ = false;
};

struct Outcome {
    std::string log;
    std::string transferred;
    std::string kept;
    std::int64_t bodyCount = 0;
    ResponseState state = ResponseState::kStatusLine;
    int failureCode = 0;
};

Outcome Run(const Settings& settings, const std::vector<std::string_view>& pieces) {
    Recorder events;
    ResponseReader reader(events);
    reader.SetCaptureLocation(settings.captureLocation);
    reader.SetMaxTransferredData(settings.maxTransferredData);
    reader.ClearStatus();
    reader.StartResponse();
    testsupport::RawTaker raw{[&] { return events.finished ? 0 : reader.RawBytesWanted(); },
                              settings.rawReceive};
    testsupport::LineReaderDriver driver(
        settings.maxLineLength,
        [&](std::string_view piece, bool lineEnded) {
            if (events.finished) return;
            reader.OnResponseData(piece.data(), piece.size(), lineEnded);
        },
        std::move(raw));
    events.lineReader = &driver.Reader();
    driver.Reader().SetMarker("\n");
    for (std::string_view piece : pieces) {
        if (events.finished) break;
        driver.Receive(piece);
    }
    if (!events.finished) driver.Close();

    Outcome out{events.log,         events.transferred, reader.TransferredData(),
                reader.BodyCount(), reader.State(),     reader.FailureCode()};
    if (out.bodyCount != events.lastCount) Broken("body count", std::to_string(out.bodyCount));
    if (settings.maxTransferredData > 0 &&
        out.kept.size() > std::size_t(settings.maxTransferredData)) {
        Broken("kept more than the limit", std::to_string(out.kept.size()));
    }
    if (out.transferred.compare(0, out.kept.size(), out.kept) != 0) {
        Broken("kept bytes are not the transferred ones", out.kept);
    }
    if ((out.state == ResponseState::kFailed) != (out.failureCode != 0)) {
        Broken("failure code and state", std::to_string(out.failureCode));
    }
    if (reader.StatusLineReceived() && reader.ContentLength() >= 0 && !reader.Chunked() &&
        out.bodyCount > reader.ContentLength()) {
        Broken("body past its Content-Length", std::to_string(out.bodyCount));
    }
    return out;
}

void Same(const Outcome& a, const Outcome& b, const char* how) {
    if (a.log != b.log) Broken(how, "events\n" + a.log + "----\n" + b.log);
    if (a.transferred != b.transferred) Broken(how, "transferred bytes");
    if (a.kept != b.kept) Broken(how, "kept bytes");
    if (a.bodyCount != b.bodyCount) Broken(how, "body count");
    if (a.state != b.state) {
        Broken(how, std::string("state ") + engine::http::ResponseStateName(a.state) + " vs " +
                        engine::http::ResponseStateName(b.state));
    }
    if (a.failureCode != b.failureCode) Broken(how, "failure code");
}

}  // namespace

int FuzzResponseInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    static constexpr std::int32_t kKept[8] = {0, 0, 1, 2, 7, 64, 1000, 100000};
    static constexpr std::size_t kRawReceive[4] = {64000, 1, 5, 300};
    Settings settings;
    settings.maxLineLength = 1 + ((data[0] << 8) | data[1]) % 4096;
    settings.captureLocation = data[2] & 1;
    settings.maxTransferredData = kKept[(data[2] >> 1) & 7];
    settings.rawReceive = kRawReceive[(data[2] >> 4) & 3];
    const std::string_view response = fuzzcheck::AsText(data + 4, size - 4);
    const std::size_t split = response.size() * data[3] / 256;

    const Outcome whole = Run(settings, {response});
    Same(whole, Run(settings, {response.substr(0, split), response.substr(split)}), "split");
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < response.size(); ++i) bytes.push_back(response.substr(i, 1));
    Same(whole, Run(settings, bytes), "one byte at a time");
    return 0;
}

}  // namespace responsefuzz
