// The plug-in's entry points, for tests that link it directly (the app binds them by name instead).
#pragma once

#include "ToviRemoteKeys.h"

extern "C" {
int32_t ToviRemoteKey(int32_t mode, EVP_PKEY** out);
void ToviBindShortcut(const char* file, ToviBindCompletion completion, void* context);
ToviSecondaryMonitor* ToviObserveSecondaryPointer(ToviSecondaryHandler handler, void* context);
}
