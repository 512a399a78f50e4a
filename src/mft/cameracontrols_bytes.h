// Little-endian field access in the camera controls' payloads (the buffers are the caller's and unaligned).
#pragma once

#include <platform/crt.h>
#include <platform/types.h>

#include <cstddef>
#include <cstring>
#include <initializer_list>

namespace cameracontrols
{
inline UINT32 U32(const BYTE *p, size_t offset)
{
    UINT32 v = 0;
    std::memcpy(&v, p + offset, sizeof(v));
    return v;
}

inline INT32 I32(const BYTE *p, size_t offset)
{
    INT32 v = 0;
    std::memcpy(&v, p + offset, sizeof(v));
    return v;
}

inline UINT64 U64(const BYTE *p, size_t offset)
{
    UINT64 v = 0;
    std::memcpy(&v, p + offset, sizeof(v));
    return v;
}

template <typename T> void Put(BYTE *p, size_t offset, T value)
{
    std::memcpy(p + offset, &value, sizeof(value));
}

// Driver names (sensor, module) compare without regard to case.
inline bool TextIs(const char *text, const char *name)
{
    return text != nullptr && _stricmp(text, name) == 0;
}

inline bool TextIn(const char *text, std::initializer_list<const char *> names)
{
    for (const char *name : names)
        if (TextIs(text, name))
            return true;
    return false;
}

constexpr HRESULT kMoreData = static_cast<HRESULT>(0x800700EA);
constexpr HRESULT kNotSupported = static_cast<HRESULT>(0x80070032);
} // namespace cameracontrols
