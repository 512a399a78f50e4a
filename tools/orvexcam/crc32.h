// The CRC-32 (reflected, polynomial 0xEDB88320) the host's dumps print and its PNG chunks carry; `crc` continues
// an earlier sum.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline uint32_t Crc32(const uint8_t *data, size_t size, uint32_t crc = 0)
{
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n)
        {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}
