// Marks the plug-in's three entry points; everything else stays hidden.
#pragma once

#define TOVI_EXPORT extern "C" __attribute__((visibility("default")))
