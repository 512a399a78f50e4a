// Helpers the tone-map engine's modules share. Every float-to-integer conversion and every right shift of a
// value that may be negative goes through these, so out-of-range inputs saturate instead of being undefined.
#pragma once

#include "imath/ka_ulo_lanes.h"
#include "ltm/tme.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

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

// Arithmetic right shift (floor division by 2^s); a shift past the width leaves the sign. The language defines the
// right shift of a negative value as this floor, so the hot loops compile to plain shifts.
inline int64_t Asr(int64_t v, uint32_t s)
{
    if (s >= 63)
        return v < 0 ? -1 : 0;
    return v >> s;
}

// floor(num / d), d > 0. For num < 2^36 and d < 2^16 by one double-precision division: the double's error at that
// size (below 2^-17) is smaller than the 1/d by which a quotient that is not whole stays below the next whole one,
// and a whole quotient is exact. The integer division it stands for is several times slower per sample.
inline uint64_t FloorDiv(uint64_t num, uint32_t d)
{
    if (num < (1ull << 36) && d < (1u << 16))
        return static_cast<uint64_t>(static_cast<int64_t>(static_cast<double>(static_cast<int64_t>(num)) /
                                                          static_cast<double>(static_cast<int32_t>(d))));
    return num / d;
}

inline int64_t Clamp(int64_t v, int64_t lo, int64_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// The contrast curve of a frame: its parameters held by value, so that a loop over the planes keeps them in
// registers (a store to a plane could otherwise alias the record).
struct ContrastCurve
{
    int64_t c;
    int64_t pivot;
    int64_t lo;
    int64_t hi;
    uint64_t k;
    uint32_t iterations;

    ContrastCurve(const tme_frame_params *p, uint64_t k_factor)
        : c(p->contrast), pivot(p->contrast_pivot), lo(p->contrast_min), hi(p->contrast_max), k(k_factor),
          iterations(p->contrast_iterations)
    {
    }

    uint64_t operator()(int64_t x, int64_t m) const
    {
        // Signed: 2P - 32767 + x is negative for dark values under a small pivot.
        int64_t s = Asr((32767 - m) * c + (2 * pivot - 32767 + x) * (32768 - c) + 16384, 15);
        s = std::min<int64_t>(std::max<int64_t>(s, lo), hi);
        const uint64_t t = static_cast<uint16_t>((k * static_cast<uint64_t>(s) + 8192) >> 14);
        auto f = [t](int64_t v) -> uint64_t {
            const int64_t inner = Asr(((v << 15) | 16384) + (32767 - v) * static_cast<int64_t>(t), 15);
            return static_cast<uint64_t>(std::max<int64_t>(inner, 0)) * static_cast<uint64_t>(v);
        };
        int64_t v = Clamp(x, 0, 65535);
        for (uint32_t i = 1; i < iterations; ++i)
        {
            const int64_t next = static_cast<int64_t>(std::min<uint64_t>((f(v) + 16384) >> 15, 65535));
            if (next == v)
                break; // a fixed point: the remaining applications change nothing
            v = next;
        }
        return f(v);
    }
};

inline uint32_t ShiftLimit(uint32_t s)
{
    return s > 31 ? 31 : s;
}

// (a + 2 b + c + 2) >> 2 of 16-bit values in 16-bit words, held to 32767 when asked: with q the floor of
// (a + c) / 2, the sum's quarter is the rounded-up half of q + b, which the lanes form without leaving 16 bits.
// Signed values are taken from 0 by adding 2^15 to each, which adds 2^15 to the result exactly (and never pass
// 32767).
inline uint16_t Quarter121(uint16_t a, uint16_t b, uint16_t c, bool clamp32767)
{
    const uint16_t q = static_cast<uint16_t>((a & c) + ((a ^ c) >> 1));
    const uint16_t v = static_cast<uint16_t>((static_cast<uint32_t>(q) + b + 1) >> 1);
    return clamp32767 && v > 32767 ? static_cast<uint16_t>(32767) : v;
}

inline int16_t Quarter121(int16_t a, int16_t b, int16_t c, bool)
{
    auto lift = [](int16_t v) { return static_cast<uint16_t>(static_cast<uint16_t>(v) ^ 0x8000u); };
    return static_cast<int16_t>(Quarter121(lift(a), lift(b), lift(c), false) ^ 0x8000u);
}

// [1 2 1] / 4 along one row of cols values, edges replicated: row[c] = (raw[c - 1] + 2 raw[c] + raw[c + 1] + 2) >> 2,
// held to 32767 when asked. raw holds the row's unfiltered values (so that the pass runs without a carried
// dependency).
template <class T> void Along121(const T *__restrict raw, T *__restrict row, uint32_t cols, bool clamp32767)
{
    const int32_t limit = clamp32767 ? 32767 : INT32_MAX;
    auto put = [limit](int32_t v) -> T { return static_cast<T>(std::min(v, limit)); };
    if (cols == 1)
    {
        row[0] = put((4 * static_cast<int32_t>(raw[0]) + 2) >> 2);
        return;
    }
    row[0] = put((3 * static_cast<int32_t>(raw[0]) + raw[1] + 2) >> 2);
    for (uint32_t c = 1; c + 1 < cols; ++c)
        row[c] = Quarter121(raw[c - 1], raw[c], raw[c + 1], clamp32767);
    row[cols - 1] = put((static_cast<int32_t>(raw[cols - 2]) + 3 * static_cast<int32_t>(raw[cols - 1]) + 2) >> 2);
}

// The same across three rows: out[c] = (up[c] + 2 centre[c] + below[c] + 2) >> 2 (an edge row passes itself as its
// missing neighbour, which gives the replicated edge's (up + 3 centre + 2) >> 2).
template <class T>
void Down121(const T *__restrict up, const T *__restrict centre, const T *__restrict below, T *__restrict out,
             uint32_t cols, bool clamp32767)
{
    for (uint32_t c = 0; c < cols; ++c)
        out[c] = Quarter121(up[c], centre[c], below[c], clamp32767);
}

// Separable [1 2 1] / 4 over a rows x cols plane, edges replicated: each value becomes
// (left + 2 centre + right + 2) >> 2 along the rows, then the same along the columns, into plane. The values come
// row by row from source(r, raw), which gives row r's (in raw, which holds cols values, or where they lie); it is
// asked for each row once, in order, before plane's row r is written. line holds 2 cols values (cols for a single
// row). Sums of four 16-bit values fit 32 bits, and a right shift of a negative sum is a floor,
// as Asr's. One sweep down the plane: each row is filtered along itself just before the row above it is filtered
// down the columns, so every row is read and written once while it is near; the line's second half is the raw row.
template <class T, class Source>
void Smooth121From(T *plane, uint32_t rows, uint32_t cols, T *line, bool clamp32767, const Source &source)
{
    if (rows == 0 || cols == 0)
        return;
    const int32_t limit = clamp32767 ? 32767 : INT32_MAX;
    auto put = [limit](int32_t v) -> T { return static_cast<T>(std::min(v, limit)); };
    auto along = [&](const T *raw, T *row) { Along121(raw, row, cols, clamp32767); };
    // Down the columns at row r, whose values (filtered along the row) are in row; previous holds those of the row
    // above (the row itself at the top) and takes the row's.
    auto down = [&](T *__restrict row, const T *__restrict below, T *__restrict previous) {
        if (below != nullptr)
        {
            for (uint32_t c = 0; c < cols; ++c)
            {
                const T up = previous[c];
                const T centre = row[c];
                previous[c] = centre;
                row[c] = Quarter121(up, centre, below[c], clamp32767);
            }
        }
        else
        {
            for (uint32_t c = 0; c < cols; ++c)
            {
                const int32_t up = previous[c];
                const int32_t centre = row[c];
                previous[c] = row[c];
                row[c] = put((up + 3 * centre + 2) >> 2);
            }
        }
    };
    if (rows == 1)
    {
        along(source(0u, line), plane);
        std::memcpy(line, plane, cols * sizeof(T));
        down(plane, nullptr, line);
        return;
    }
    T *raw = line + cols;
    along(source(0u, raw), plane);
    std::memcpy(line, plane, cols * sizeof(T));
    for (uint32_t r = 0; r < rows; ++r)
    {
        T *row = plane + static_cast<size_t>(r) * cols;
        T *below = nullptr;
        if (r + 1 < rows)
        {
            below = row + cols;
            along(source(r + 1, raw), below);
        }
        down(row, below, line);
    }
}

// The same in place.
template <class T> void tme_smooth121(T *plane, uint32_t rows, uint32_t cols, T *line)
{
    Smooth121From(plane, rows, cols, line, false, [plane, cols](uint32_t r, T *raw) -> const T * {
        std::memcpy(raw, plane + static_cast<size_t>(r) * cols, cols * sizeof(T));
        return raw;
    });
}
// Every result limited to 32767, in place or with the rows taken from a source.
template <class T> void tme_smooth121_clamped(T *plane, uint32_t rows, uint32_t cols, T *line)
{
    Smooth121From(plane, rows, cols, line, true, [plane, cols](uint32_t r, T *raw) -> const T * {
        std::memcpy(raw, plane + static_cast<size_t>(r) * cols, cols * sizeof(T));
        return raw;
    });
}
template <class T, class Source>
void tme_smooth121_clamped(T *plane, uint32_t rows, uint32_t cols, T *line, const Source &source)
{
    Smooth121From(plane, rows, cols, line, true, source);
}

// The engine's lane loops come in the shared lane forms (the wide and widest compiled with KA_ULO_WIDE_FORM and
// KA_ULO_WIDEST_FORM).
using ka_ulo_lanes::InLanes;
using ka_ulo_lanes::LaneForm;
using ka_ulo_lanes::Lanes;
using ka_ulo_lanes::SetLanes;
using ka_ulo_lanes::SetWideLanes;
using ka_ulo_lanes::WideLanes;

// The frame's statistics from one pass over the image for both: its log mean as tme_log_mean with a step of 2
// gives it, and the value at percent of all its samples as tme_percentiles_u16 gives it.
void FrameStatistics(const uint16_t *image, uint16_t height, uint16_t width, float percent, uint16_t *log_mean,
                     uint16_t *value);

typedef int32_t Lanes8i __attribute__((vector_size(32)));
typedef float Lanes8f __attribute__((vector_size(32)));

using ka_ulo_lanes::LanesOf;

// 16-bit values widened into 32-bit lanes and back, as many as the lanes hold (by pointer: vectors passed by value
// would take another calling convention in the plain form).
template <class V> inline void LoadU16(const uint16_t *p, V *out)
{
    typedef uint16_t Half __attribute__((vector_size(sizeof(V) / 2)));
    Half v;
    std::memcpy(&v, p, sizeof(v));
    *out = __builtin_convertvector(v, V);
}

template <class V> inline void StoreU16(uint16_t *p, const V &v)
{
    typedef uint16_t Half __attribute__((vector_size(sizeof(V) / 2)));
    const Half w = __builtin_convertvector(v, Half);
    std::memcpy(p, &w, sizeof(w));
}

// The gain word of each of n samples: the contrast curve of (tone, base) divided by the sample's divisor, over
// 512, into tone (which held the tone values). lanes false: the double-precision form for every sample, which the
// lane form of a curve applied once gives to the bit (published for that test).
void GainWords(const ContrastCurve &curve, const uint16_t *divisor, const uint16_t *base, uint16_t *tone, size_t n,
               bool lanes = true);

// Per-frame values of the pipeline that the base layer reads.
struct FrameValues
{
    uint32_t c_log;
};

} // namespace tme

namespace tme
{
// Rows of the frame the base layer works through with its caller: Row(y) makes row y of the tone values in
// buffers->tone and is asked for each row once, in order, before the base layer reads it; Done(y, base) gets row y
// of the base plane once it is final, in order, after which the base layer reads row y of the tone values no more.
class BaseLayerRows
{
  public:
    virtual void Row(uint32_t y) = 0;
    virtual void Done(uint32_t y, const uint16_t *base) = 0;

  protected:
    ~BaseLayerRows() = default;
};
} // namespace tme

// Base layer of the tone values in buffers->tone (strength factor c); returns the base plane inside the work area,
// or null when the work area is too small for the frame (or without room for its tables). With rows, the tone
// values are made row by row as the base layer reads them and the base rows handed on as they are final (where
// the fine level alone is asked for, each only while it is near, and the plane returned does not hold them). After
// a null return no row has been handed on, though rows may have been made.
const uint16_t *tme_base_layer(const tme_frame_params *params, const tme_frame_buffers *buffers,
                               const tme::FrameValues &values, float c, tme::BaseLayerRows *rows = nullptr);
// Edge-aware refinement of the gain map in buffers->tone, using the work area as scratch.
void tme_refine_gain_map(const tme_frame_buffers *buffers, uint16_t threshold, uint16_t weight);
