// Helpers the tone-map engine's modules share. Every float-to-integer conversion and every right shift of a
// value that may be negative goes through these, so out-of-range inputs saturate instead of being undefined.
#pragma once

#include "ltm/tme.h"

#include <cmath>
#include <cstdint>

namespace tme
{
// Truncation towards zero into lo..hi; NaN gives lo.
inline int64_t TruncSat(double v, int64_t lo, int64_t hi)
{
    if (!(v == v))
        return lo;
    if (v <= static_cast<double>(lo))
        return lo;
    if (v >= static_cast<double>(hi))
        return hi;
    return static_cast<int64_t>(v);
}

inline uint32_t TruncU32(double v, uint32_t hi)
{
    return static_cast<uint32_t>(TruncSat(v, 0, hi));
}

// Round half away from zero into lo..hi; NaN gives lo.
inline int64_t RoundSat(double v, int64_t lo, int64_t hi)
{
    if (!(v == v))
        return lo;
    return TruncSat(v < 0 ? v - 0.5 : v + 0.5, lo, hi);
}

// Arithmetic right shift (floor division by 2^s) without shifting a negative value.
inline int64_t Asr(int64_t v, uint32_t s)
{
    if (s >= 63)
        return v < 0 ? -1 : 0;
    if (v >= 0)
        return v >> s;
    return -static_cast<int64_t>((static_cast<uint64_t>(-(v + 1)) >> s) + 1);
}

inline int64_t Clamp(int64_t v, int64_t lo, int64_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

inline uint32_t ShiftLimit(uint32_t s)
{
    return s > 31 ? 31 : s;
}

// Separable [1 2 1] / 4 over a rows x cols plane in place, edges replicated: each value becomes
// (left + 2 centre + right + 2) >> 2 along the rows, then the same along the columns. line holds cols values.
template <class T> void Smooth121(T *plane, uint32_t rows, uint32_t cols, T *line, bool clamp32767)
{
    if (rows == 0 || cols == 0)
        return;
    auto put = [clamp32767](int64_t v) -> T {
        if (clamp32767 && v > 32767)
            v = 32767;
        return static_cast<T>(v);
    };
    for (uint32_t r = 0; r < rows; ++r)
    {
        T *row = plane + static_cast<size_t>(r) * cols;
        int64_t left = row[0];
        for (uint32_t c = 0; c < cols; ++c)
        {
            const int64_t centre = row[c];
            const int64_t right = c + 1 < cols ? row[c + 1] : centre;
            row[c] = put(Asr(left + 2 * centre + right + 2, 2));
            left = centre;
        }
    }
    // Columns: line keeps the previous row's unfiltered values.
    for (uint32_t c = 0; c < cols; ++c)
        line[c] = plane[c];
    for (uint32_t r = 0; r < rows; ++r)
    {
        T *row = plane + static_cast<size_t>(r) * cols;
        const T *below = r + 1 < rows ? row + cols : row;
        for (uint32_t c = 0; c < cols; ++c)
        {
            const int64_t up = line[c];
            const int64_t centre = row[c];
            line[c] = row[c];
            row[c] = put(Asr(up + 2 * centre + below[c] + 2, 2));
        }
    }
}

// Per-frame values of the pipeline that the base layer reads.
struct FrameValues
{
    uint32_t c_log;
};

} // namespace tme

// Base layer of the tone values in buffers->tone (strength factor c); returns the base plane inside the work area,
// or null when the work area is too small for the frame.
const uint16_t *tme_base_layer(const tme_frame_params *params, const tme_frame_buffers *buffers,
                               const tme::FrameValues &values, float c);
// Edge-aware refinement of the gain map in buffers->tone, using the work area as scratch.
void tme_refine_gain_map(const tme_frame_buffers *buffers, uint16_t threshold, uint16_t weight);
