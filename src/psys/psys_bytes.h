// Byte-wise field access for the shared records: device-mapped records carry no alignment promise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ka_qmz_bytes
{

// Copies through memcpy, so T must be trivially copyable. No bound is checked: the caller first
// proves that offset + sizeof(T) lies inside the record.
template <typename T> inline T load(const void *record, size_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const uint8_t *>(record) + offset, sizeof(T));
    return value;
}

template <typename T> inline void store(void *record, size_t offset, T value)
{
    std::memcpy(static_cast<uint8_t *>(record) + offset, &value, sizeof(T));
}

// Gives a typed pointer without alignment or bounds checks; fields behind it are meant to be read
// through load and store.
template <typename T> inline T *at(void *record, size_t offset)
{
    return reinterpret_cast<T *>(static_cast<uint8_t *>(record) + offset);
}

template <typename T> inline const T *at(const void *record, size_t offset)
{
    return reinterpret_cast<const T *>(static_cast<const uint8_t *>(record) + offset);
}

inline const uint8_t *bytes(const void *record)
{
    return static_cast<const uint8_t *>(record);
}

inline uint8_t *bytes(void *record)
{
    return static_cast<uint8_t *>(record);
}

// Rounds up to a multiple of 8: 13 gives 20 & ~7 = 16, while 16 stays 16.
constexpr uint32_t align8(uint32_t value)
{
    return (value + 7u) & ~7u;
}

} // namespace ka_qmz_bytes

#define KA_QMZ_LOAD(T, record, S, field) ka_qmz_bytes::load<T>(record, offsetof(S, field))
#define KA_QMZ_STORE(T, record, S, field, value) ka_qmz_bytes::store<T>(record, offsetof(S, field), (T)(value))
