// The feed model's fuzz entries, shared by the libFuzzer targets and the corpus regression test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {
class FeedModel;
}

namespace feedfuzz {

// Input: a document. Read into the model; when that succeeds the model is written, the
// written bytes must be well-formed XML, must read back, and the model read back must be the
// same and write the same bytes. Aborts on a broken invariant; returns 0.
int FuzzFeedRoundTripInput(const uint8_t* data, size_t size);

// Input: a document up to the first zero byte, then lines of property paths: "path" reads,
// "path=value" writes (the value must then read back). The model, changed this way, must
// pass the round trip above. Aborts on a broken invariant; returns 0.
int FuzzPropertyPathInput(const uint8_t* data, size_t size);

// The model as text (namespaces, version, every element with content that its version writes,
// and its attributes), for comparing two models.
std::string DumpModel(const engine::FeedModel& model);

// Whether expat reads the bytes as well-formed XML (every byte from 0x80 up taken as a letter,
// so that only the structure is judged); false with expat's reason in `why`.
bool WellFormed(std::string_view bytes, std::string* why);

}  // namespace feedfuzz
