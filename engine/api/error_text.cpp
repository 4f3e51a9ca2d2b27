#include "engine/api/error_text.h"

namespace engine {

int32_t FinaliseCode(int32_t code, std::string& text) {
    switch (code) {
        case 0:
            break;
        case kWaitStopped:
            if (text.empty()) text = "Interrupted.";
            break;
        case kOutOfMemory:
            text = "Out of memory.";
            break;
        default:
            if (text.empty()) text = ResultText(code);
            break;
    }
    return code;
}

}  // namespace engine
