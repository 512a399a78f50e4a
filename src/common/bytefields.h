// Fields of the fixed binary records the driver, the device and the use cases hand over, read and written at
// their byte offsets whatever the record's alignment.
#pragma once

#include <cstddef>
#include <cstring>

template <class T> T LoadField(const void *base, size_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const unsigned char *>(base) + offset, sizeof(T));
    return value;
}

template <class T> void StoreField(void *base, size_t offset, const T &value)
{
    std::memcpy(static_cast<unsigned char *>(base) + offset, &value, sizeof(T));
}

// A driver text of at most `chars` 16-bit characters (whatever the host's wide character) into `out`, which
// holds as many and always ends terminated.
inline void LoadWireText(const void *base, size_t offset, size_t chars, wchar_t *out)
{
    for (size_t i = 0; i < chars; ++i)
    {
        const unsigned short c = LoadField<unsigned short>(base, offset + 2 * i);
        out[i] = static_cast<wchar_t>(c);
        if (c == 0)
            return;
    }
    out[chars - 1] = L'\0';
}
