// Test hooks of the platform stand-in's media objects (no Windows counterpart).
#pragma once

#include <platform/types.h>

// The samples and memory or 2-D buffers alive in the process.
extern "C" ORVEX_PLATFORM_API void OrvexMFGetLiveObjects(LONG *pSamples, LONG *pBuffers);
