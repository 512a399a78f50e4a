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
