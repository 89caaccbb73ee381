// Stand-in plug-ins for the loader: one with every function, one without ToviRemoteKey.
#include "ToviRemoteKeys.h"

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

#ifndef TOVI_STUB_WITHOUT_KEY
STUB_EXPORT int32_t ToviRemoteKey(int32_t mode, EVP_PKEY** out) {
    return out != nullptr ? 100 + mode : 200 + mode;
}
#endif

STUB_EXPORT void ToviBindShortcut(const char*, ToviBindCompletion completion, void* context) {
    completion(context, "stub");
}

STUB_EXPORT ToviSecondaryMonitor* ToviObserveSecondaryPointer(ToviSecondaryHandler, void*) {
    return nullptr;
}
