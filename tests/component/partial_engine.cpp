// An engine module with only its create and destroy entry points: the component must treat
// every other one as missing (reads empty or 0, writes and methods doing nothing).
#include "engine/api/kvlrss_api.h"

namespace {
int instance = 0;
}

extern "C" {

KVLRSS_EXPORT intptr_t KVLRSS_CALL RSS_Create(RSS_EventCallback, intptr_t, intptr_t) {
    return reinterpret_cast<intptr_t>(&instance);
}

KVLRSS_EXPORT int32_t KVLRSS_CALL RSS_Destroy(intptr_t) {
    return 0;
}

}  // extern "C"
