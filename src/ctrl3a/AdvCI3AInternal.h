// Small helpers the controller's source files share: device settings by id and the fixed-size text fields of the
// sensor record.
#pragma once

#include "common/RegistrySettings.h"

#include <platform/types.h>

#include <cstddef>
#include <cstring>

namespace ctrl3a
{
inline bool ReadPresent(DWORD id, DWORD *value)
{
    RegistrySettings *settings = RegistrySettings::Instance();
    return settings != nullptr && settings->GetValue(id, value) != 0;
}

inline DWORD ReadOr(DWORD id, DWORD fallback)
{
    DWORD value = fallback;
    return ReadPresent(id, &value) ? value : fallback;
}

// Whether the ISP updates take their kernel lists from the graph configuration (EnableGC and EnablePalSettingsInGC).
inline bool GraphLists()
{
    return ReadOr(28, 1) != 0 && ReadOr(29, 1) != 0;
}

// The record's strings are fixed arrays; the tests compare them terminated.
template <size_t N> bool TextIs(const char (&field)[N], const char *text)
{
    const size_t length = strlen(text);
    return length < N && memcmp(field, text, length + 1) == 0;
}

// A little-endian word of a driver record.
inline UINT32 RecordU32(const BYTE *p, size_t at)
{
    UINT32 v = 0;
    memcpy(&v, p + at, sizeof(v));
    return v;
}

} // namespace ctrl3a
