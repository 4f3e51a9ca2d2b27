// The method rows. Arguments are text addresses; a method with a result writes its text's
// address into the entry after its inputs.
#include "engine/api/feed_engine.h"
#include "engine/api/handlers.h"
#include "engine/api/tables.h"
#include "engine/feed/feed_reader.h"

namespace engine {
namespace {

void PutResult(intptr_t* args, int32_t entry, const std::string& text) {
    if (args) args[entry] = reinterpret_cast<intptr_t>(text.c_str());
}

// The reply body becomes the document text by moving, not copying: a body kept twice doubles
// the memory of a large fetch. Nothing reads TransferredData after the request that filled it
// has returned (the next request empties it before it sends), so it is left empty.
void TakeReplyBody(FeedEngine& e) {
    std::string& body = e.TransferredData();
    e.Model().SetDocumentText(std::move(body));
    body.clear();
}

// The GET both fetch methods share: the document text becomes the reply body on success only.
int32_t Fetch(FeedEngine& e, const char* address) {
    if (int32_t busy = e.RefuseWhileBusy()) return busy;
    int32_t code = e.SetAddress(address, false);
    if (code == 0) code = e.SendRequest(HttpMethod::kGet);
    if (code == 0) TakeReplyBody(e);
    return code;
}

}  // namespace

namespace methods {

int32_t DoConfig(FeedEngine& e, intptr_t* args) {
    ConfigRequest request = ParseConfigRequest(ArgText(args, 0));
    const int code = e.Config(request);
    // A read hands its value over; a failure of either kind hands over the empty text.
    if (request.read || code != 0) {
        std::string& result = e.Scratch(FeedEngine::kScratchConfig);
        result = code == 0 ? request.value : std::string();
        PutResult(args, 1, result);
    }
    return code;
}

int32_t DoAddItem(FeedEngine& e, intptr_t* args) {
    return e.WithModelText(
        [&] { return e.Model().AddItem(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2)); });
}

int32_t DoAddNamespace(FeedEngine& e, intptr_t* args) {
    return e.WithModelText(
        [&] { return e.Model().AddNamespace(ArgText(args, 0), ArgText(args, 1)); });
}

int32_t DoFetchFeed(FeedEngine& e, intptr_t* args) {
    if (int32_t code = Fetch(e, ArgText(args, 0))) return code;
    // The read starts by emptying the document text, which it then sets to what it read: the
    // body goes in and comes back without a copy.
    return e.WithModelText([&] {
        return ReadFeedText(e.Model(), e.Xml(), e.Model().TakeDocumentText(),
                            [&] { return e.Reset(); }, ArgText(args, 0));
    });
}

int32_t DoGetProperty(FeedEngine& e, intptr_t* args) {
    std::string& result = e.Scratch(FeedEngine::kScratchGetProperty);
    const int32_t code = e.WithModelText([&] {
        int32_t rc = 0;
        result.assign(e.Model().GetProperty(ArgText(args, 0), rc));
        return rc;
    });
    PutResult(args, 1, result);
    return code;
}

int32_t DoFetchDocument(FeedEngine& e, intptr_t* args) {
    return Fetch(e, ArgText(args, 0));
}

int32_t DoPutDocument(FeedEngine& e, intptr_t* args) {
    // The running request's body and address stay its own.
    if (int32_t busy = e.RefuseWhileBusy()) return busy;
    // The body is the document text as it stands, not produced anew from the model.
    e.UploadBody() = e.Model().DocumentText();
    int32_t code = e.SetAddress(ArgText(args, 0), false);
    if (code == 0) code = e.SendRequest(HttpMethod::kPut);
    if (code == 0) TakeReplyBody(e);
    return code;
}

int32_t DoReadFeedFile(FeedEngine& e, intptr_t* args) {
    return e.WithModelText([&] {
        return ReadFeedFile(e.Model(), e.Xml(), ArgText(args, 0), [&] { return e.Reset(); });
    });
}

int32_t DoReset(FeedEngine& e, intptr_t*) {
    return e.Reset();
}

int32_t DoSetProperty(FeedEngine& e, intptr_t* args) {
    return e.WithModelText(
        [&] { return e.Model().SetProperty(ArgText(args, 0), ArgText(args, 1)); });
}

int32_t DoWriteFeedFile(FeedEngine& e, intptr_t* args) {
    return e.WithModelText([&] { return WriteFeedFile(e.Model(), ArgText(args, 0)); });
}

}  // namespace methods
}  // namespace engine
