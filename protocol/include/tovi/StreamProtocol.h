#pragma once

// Every public header of the protocol library.
#include "tovi/Base64.h"
#include "tovi/BigEndian.h"
#include "tovi/Bytes.h"
#include "tovi/ParameterSets.h"
#include "tovi/Scheduler.h"
#include "tovi/StreamMessage.h"
#include "tovi/StreamMessageKind.h"
#include "tovi/ToviColorFrame.h"
#include "tovi/ToviColorPlanes.h"
#include "tovi/ToviPixelBuffer.h"
#include "tovi/ToviPixelBufferPool.h"
#include "tovi/Uuid.h"
#include "tovi/Wire.h"
