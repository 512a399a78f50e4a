// Small helpers of the contrast search and the focus monitor: cell bit sets (one bit per cell, 32 to a word)
// and truncation towards zero that keeps a non-number or an out-of-range value inside 32 bits.
#pragma once

#include <algorithm>
#include <cstdint>

inline bool ka_ulo_af_cell_bit(const uint32_t *mask, uint32_t cell)
{
    return (mask[cell >> 5] >> (cell & 31) & 1u) != 0;
}

inline void ka_ulo_af_set_cell_bit(uint32_t *mask, uint32_t cell)
{
    mask[cell >> 5] |= 1u << (cell & 31);
}

// The centre cell and its four neighbours.
template <typename Roi> inline bool ka_ulo_af_in_cross(const Roi &r, uint32_t i)
{
    return i == r.centre_cell || i == r.cell_above || i == r.cell_below || i == r.cell_left || i == r.cell_right;
}

inline int32_t ka_ulo_af_trunc(double v)
{
    if (!(v == v))
        return 0;
    return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}
