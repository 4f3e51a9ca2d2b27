#include "engine/api/error_text.h"

#include "engine/net/WinsockErrors.h"

namespace engine {

const char* NetworkErrorDescription(int32_t code) {
    return WinsockErrorDescription(code);
}

std::string GenericErrorText(int32_t code) {
    const char* description = NetworkErrorDescription(code);
    // Appended piece by piece: GCC 12 at -O3 warns falsely about the chained operator+ form.
    std::string text("[");
    text.append(std::to_string(code));
    text.append("] ");
    text.append(description ? description : "(no description available)");
    return text;
}

int32_t FinaliseCode(int32_t code, std::string& text) {
    switch (code) {
        case 0:
            break;
        case kCodeWaitEnded:
            if (text.empty()) text = "Interrupted.";
            break;
        case kCodeOutOfMemory:
            text = "Out of memory.";
            break;
        default:
            if (text.empty()) text = GenericErrorText(code);
            break;
    }
    return code;
}

}  // namespace engine
