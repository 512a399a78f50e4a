// Test hooks of the platform stand-in's media objects (no Windows counterpart).
#pragma once

#include <platform/types.h>

struct IMFMediaBuffer;

// The samples and memory or 2-D buffers alive in the process.
extern "C" ORVEX_PLATFORM_API void OrvexMFGetLiveObjects(LONG *pSamples, LONG *pBuffers);

// Called once, at the last release of a buffer made over memory its maker keeps, with the memory and the context
// the maker gave.
typedef void (*OrvexMFBufferRelease)(void *context, BYTE *data);
// A memory buffer over maxLength bytes at data that the caller keeps (a driver's frame pool): it behaves as
// MFCreateMemoryBuffer's, and instead of freeing the memory it hands it to release. E_POINTER without data, release
// or ppBuffer.
extern "C" ORVEX_PLATFORM_API HRESULT OrvexMFCreateMemoryBufferOver(BYTE *data, DWORD maxLength,
                                                                     OrvexMFBufferRelease release, void *context,
                                                                     IMFMediaBuffer **ppBuffer);
