// Little-endian field access for the library's binary formats, which are unaligned.
#pragma once

#include <cstdint>
#include <cstring>

// The high byte comes second: bytes 0x34, 0x12 read as 0x1234.
inline uint16_t ka_ulo_get_u16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t ka_ulo_get_u32(const uint8_t *p)
{
    // Each byte is widened to unsigned before its shift, because a promoted int shifted by 24
    // would reach the sign bit for a top byte of 0x80 or more.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

inline void ka_ulo_put_u16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void ka_ulo_put_u32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
