// The engine's finalisation of a failure code against the last error text, after every write
// and method call at the interface.
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/ResultCodes.h"

namespace engine {

// Gives `code` its final text in `text` and returns the code: 0 leaves the text alone, 301 keeps
// the wait's own text ("Timeout." / "Interrupted."), 200 always reads "Out of memory.", any other
// code keeps a text already set and otherwise gets the generic one (ResultText).
int32_t FinaliseCode(int32_t code, std::string& text);

}  // namespace engine
