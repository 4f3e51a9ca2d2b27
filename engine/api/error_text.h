// The engine's common error reporting: the text a failure code ends up with when the layer that
// failed named none of its own.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

// Codes with a fixed meaning at the engine boundary.
constexpr int32_t kCodeOutOfMemory = 200;
constexpr int32_t kCodeBadIndex = 280;
constexpr int32_t kCodeWaitEnded = 301;
constexpr int32_t kCodeNotWritable = -1;

// The description of a network (Windows Sockets) code, or null when the code has none.
const char* NetworkErrorDescription(int32_t code);

// "[" code "] " and the code's network description, or "(no description available)".
std::string GenericErrorText(int32_t code);

// Gives `code` its final text in `text` and returns the code: 0 leaves the text alone, 301 keeps
// the wait's own text ("Timeout." / "Interrupted."), 200 always reads "Out of memory.", any other
// code keeps a text already set and otherwise gets the generic one.
int32_t FinaliseCode(int32_t code, std::string& text);

}  // namespace engine
