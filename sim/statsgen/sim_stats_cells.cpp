#include "sim/statsgen/sim_stats_cells.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace sim
{
namespace
{
// The loops over a row's pixels, made for the wide vector units as well where the machine has them (not in the
// race-detector build, whose run-time is not up yet when clone resolvers run at load).
#if defined(ORVEX_NO_CLONES)
#define STATS_VECTOR
#else
#define STATS_VECTOR __attribute__((target_clones("avx2", "default")))
#endif
// The focus filters' loops written for the wide vector units' 16-bit lanes, where the compiler has them.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(ORVEX_NO_CLONES)
#define STATS_NARROW 1
#endif
// The unit's statistics are taken after the black level is removed.
uint32_t AboveBlack(const RawFrame &f, uint16_t v)
{
    return v > f.black ? v - f.black : 0;
}

// The range above black, stretched back to the full scale of the samples as the black-level correction does: white
// comes out at the top, so a saturated cell or pixel reads as the largest value (0 for a frame without that range).
uint32_t AboveBlackRange(const RawFrame &f)
{
    return f.white > f.black ? f.white - f.black : 0;
}
// Lanes a row is walked in, side by side: a multiple of the pattern's 4 columns, so that lane k holds column phase
// k % 4. The means take 16 samples at a time, taken above black and compared in 16-bit lanes (a wide vector
// register) and summed in two registers of 32-bit lanes, each sample's lane holding its column phase.
constexpr uint32_t kMeanLanes = 16;
// Blocks of lanes summed before they are added up: 4,096 values of 16 bits stay below 2^31, 4,096 counts below 2^15.
constexpr uint32_t kBlocksPerFlush = 4096;
// The lanes as the compiler's vectors, whatever the block count (a cell's row may be a block or two).
using MeanRaw = uint16_t __attribute__((vector_size(2 * kMeanLanes)));
using MeanCounts = int16_t __attribute__((vector_size(2 * kMeanLanes)));
using MeanSums = int32_t __attribute__((vector_size(2 * kMeanLanes)));
// A block's sums: its samples 0-3 and 8-11 in the first register, 4-7 and 12-15 in the second (the vector units
// widen each half of a register's lanes so).
struct MeanLevels
{
    MeanSums first{}, second{};
};
// A sample beside a zero read as one 32-bit lane is the sample.
static_assert(std::endian::native == std::endian::little);

// Adds lanes of 32-bit sums to a cell's sums: lane k of rows `pattern_row` (modulo 4) to the position of column
// phase k % 4.
inline __attribute__((always_inline)) void AddLanes(const MeanLevels &sum, const MeanCounts &over, uint32_t pattern_row,
                                                    CellSums &out)
{
    for (uint32_t k = 0; k < kMeanLanes / 2; ++k)
        out.positions[pattern_row * 4 + k % 4] +=
            static_cast<uint64_t>(static_cast<uint32_t>(sum.first[k])) + static_cast<uint32_t>(sum.second[k]);
    for (uint32_t k = 0; k < kMeanLanes; ++k)
        out.saturated += static_cast<uint16_t>(over[k]);
}

// Adds the whole blocks of lanes of rows [y0, y1) (`blocks` from column x_first): their pixels above black by their
// position in the pattern, and those at or above white. Each of the four pattern rows has lanes of its own, kept
// from row to row and added up before any could pass 32 bits.
STATS_VECTOR void SumBlocks(const RawRows &rows, uint32_t y0, uint32_t y1, uint32_t x_first, uint32_t blocks,
                            uint16_t lane_black, uint32_t white, CellSums &out)
{
    MeanLevels sum[4] = {};
    MeanCounts over[4] = {};
    // A white above every 16-bit level leaves none at it: the lanes' counts are then not added.
    const MeanCounts counted = white <= 0xFFFF ? ~MeanCounts{} : MeanCounts{};
    const MeanRaw blacks = MeanRaw{} + lane_black,
                  whites = MeanRaw{} + static_cast<uint16_t>(std::min<uint32_t>(white, 0xFFFF));
    uint32_t filled = 0;
    const auto add_up = [&] {
        for (uint32_t r = 0; r < 4; ++r)
        {
            AddLanes(sum[r], over[r] & counted, (y0 + r) % 4, out);
            sum[r] = MeanLevels{};
            over[r] = MeanCounts{};
        }
        filled = 0;
    };
    for (uint32_t y = y0; y < y1; ++y)
    {
        MeanLevels &row_sum = sum[(y - y0) % 4];
        MeanCounts &row_over = over[(y - y0) % 4];
        const uint16_t *at = rows.Row(y) + x_first;
        // No lane takes more than kBlocksPerFlush blocks before it is added up.
        for (uint32_t b = 0; b < blocks;)
        {
            if (filled == kBlocksPerFlush)
                add_up();
            const uint32_t run = std::min(blocks - b, kBlocksPerFlush - filled);
            MeanLevels s = row_sum;
            MeanCounts o = row_over;
            for (uint32_t i = 0; i < run; ++i, at += kMeanLanes)
            {
                MeanRaw v;
                std::memcpy(&v, at, sizeof(v));
                // The level above black, held at zero (a saturating subtraction); a true comparison is all ones,
                // which counts by subtraction.
                const MeanRaw above = v - (v < blacks ? v : blacks), zero{};
                const MeanRaw first = __builtin_shufflevector(above, zero, 0, 16, 1, 17, 2, 18, 3, 19, 8, 24, 9, 25, 10,
                                                              26, 11, 27),
                              second = __builtin_shufflevector(above, zero, 4, 20, 5, 21, 6, 22, 7, 23, 12, 28, 13, 29,
                                                               14, 30, 15, 31);
                s.first += (MeanSums)first;
                s.second += (MeanSums)second;
                o -= (MeanCounts)(v >= whites);
            }
            row_sum = s;
            row_over = o;
            filled += run;
            b += run;
        }
    }
    add_up();
}

// Adds a cell's pixels above black by their position in the pattern (row and column modulo 4), and the count of
// those at or above white: each row's pixels from the first multiple of the lanes in whole blocks, those before and
// after one by one.
void SumCell(const RawRows &rows, const CellRange &cell, CellSums &out)
{
    const RawFrame &f = *rows.frame;
    const uint32_t black = f.black, white = f.white;
    // A black level above every 16-bit level leaves none above it.
    const uint16_t lane_black = static_cast<uint16_t>(std::min<uint32_t>(black, 0xFFFF));
    const uint32_t x_first = std::min(cell.x1, (cell.x0 + kMeanLanes - 1) / kMeanLanes * kMeanLanes);
    const uint32_t blocks = (cell.x1 - x_first) / kMeanLanes, x_last = x_first + blocks * kMeanLanes;
    if (x_first != cell.x0 || x_last != cell.x1)
        for (uint32_t y = cell.y0; y < cell.y1; ++y)
        {
            const uint16_t *row = rows.Row(y);
            auto one = [&](uint32_t at) {
                const uint32_t v = row[at];
                out.positions[(y % 4) * 4 + at % 4] += v > black ? v - black : 0;
                out.saturated += v >= white ? 1 : 0;
            };
            for (uint32_t x = cell.x0; x < x_first; ++x)
                one(x);
            for (uint32_t x = x_last; x < cell.x1; ++x)
                one(x);
        }
    if (blocks != 0)
        SumBlocks(rows, cell.y0, cell.y1, x_first, blocks, lane_black, white, out);
}

// The focus filters run along a row of sums of two green pixels: each with the green pixel diagonally below and left
// of it, the other green of its 2 x 2 (or, in a pattern whose greens do not touch, the one two rows below, of the
// same kind as the pattern repeats every two or four rows). The pair halves the noise a horizontal filter sees
// without touching the detail across. Filter 1 is the fine band, (-1, 2, -1) on every second sum; filter 2 the
// coarser band, (-1, 0, 2, 0, -1) on every second sum smoothed by (1, 2, 1), which passes nothing of the finest
// detail filter 1 answers most to.
constexpr int32_t kFineTaps[3] = {-1, 2, -1};
constexpr int32_t kCoarseTaps[7] = {-1, -2, 1, 4, 1, -2, -1};
// A response counts only where all its taps and their pairs lie in the frame: filter 1 reaches 2 columns to each
// side, filter 2 6, and a diagonal pair one more to the left.
constexpr uint32_t kFineReach = 2, kCoarseReach = 6;
// The cell's value is the sum of the absolute responses of its green pixels, filter 1's counted twice and filter
// 2's at two thirds: white noise then reads about 1.4 times as much in filter 1 as in filter 2, a sharp texture
// a little more, and a defocused one less.
constexpr uint64_t kFineGain = 2, kCoarseGain = 2, kCoarseDivisor = 3;

// Lanes of the filters' vector loops (a vector register of 32-bit values where the unit has them wide, two narrow
// ones elsewhere).
constexpr uint32_t kFilterLanes = 8;
using FilterLevels = int32_t __attribute__((vector_size(4 * kFilterLanes)));

// Sixteen samples of a row read as eight 32-bit lanes: the even columns' samples are the low halves.
using PairLanes = uint32_t __attribute__((vector_size(4 * kFilterLanes)));

// The sums of a row's sample and its pair's at every second column, n of them: a[2i] + b[2i] (a and b are read no
// further than a[2n - 2] and b[2n - 2]).
STATS_VECTOR void PairSums(const uint16_t *__restrict a, const uint16_t *__restrict b, size_t n, int32_t *__restrict s)
{
    size_t i = 0;
    for (; i + kFilterLanes < n; i += kFilterLanes)
    {
        PairLanes va, vb;
        std::memcpy(&va, a + 2 * i, sizeof(va));
        std::memcpy(&vb, b + 2 * i, sizeof(vb));
        const PairLanes sum = (va & 0xFFFFu) + (vb & 0xFFFFu);
        std::memcpy(s + i, &sum, sizeof(sum));
    }
    for (; i < n; ++i)
        s[i] = static_cast<int32_t>(a[2 * i]) + static_cast<int32_t>(b[2 * i]);
}

// Sums of pairs a row's responses read before and after those any part counts: the coarse filter's reach, in
// sums of one parity.
constexpr uint32_t kPairPad = kCoarseReach / 2;

// Both filters' absolute responses at the n indices of sums from s, added to fine[i] and coarse[i]: those of even
// indices when bit 0 of `lanes` is set, odd ones when bit 1 is. s holds the taps of every index and a block of lanes
// past the last; fine and coarse hold a block of lanes past n too (nothing is added there). A response at index i
// takes taps[k] at i + k - (N - 1) / 2: every second column's.
STATS_VECTOR void AddResponses(const int32_t *__restrict s, uint32_t n, uint32_t lanes, int32_t *__restrict fine,
                               int32_t *__restrict coarse)
{
    FilterLevels mask, lane;
    for (uint32_t k = 0; k < kFilterLanes; ++k)
    {
        mask[k] = ((lanes >> (k % 2)) & 1) != 0 ? -1 : 0;
        lane[k] = static_cast<int32_t>(k);
    }
    for (uint32_t at = 0; at < n; at += kFilterLanes, s += kFilterLanes)
    {
        FilterLevels m3, m2, m1, c, p1, p2, p3, kf, kc;
        std::memcpy(&m3, s - 3, sizeof(m3));
        std::memcpy(&m2, s - 2, sizeof(m2));
        std::memcpy(&m1, s - 1, sizeof(m1));
        std::memcpy(&c, s, sizeof(c));
        std::memcpy(&p1, s + 1, sizeof(p1));
        std::memcpy(&p2, s + 2, sizeof(p2));
        std::memcpy(&p3, s + 3, sizeof(p3));
        std::memcpy(&kf, fine + at, sizeof(kf));
        std::memcpy(&kc, coarse + at, sizeof(kc));
        FilterLevels r = kFineTaps[0] * m1 + kFineTaps[1] * c + kFineTaps[2] * p1;
        FilterLevels q = kCoarseTaps[0] * m3 + kCoarseTaps[1] * m2 + kCoarseTaps[2] * m1 + kCoarseTaps[3] * c +
                         kCoarseTaps[4] * p1 + kCoarseTaps[5] * p2 + kCoarseTaps[6] * p3;
        const FilterLevels on = mask & (lane < static_cast<int32_t>(n - at));
        kf += (r < 0 ? -r : r) & on;
        kc += (q < 0 ? -q : q) & on;
        std::memcpy(fine + at, &kf, sizeof(kf));
        std::memcpy(coarse + at, &kc, sizeof(kc));
    }
}

#if defined(STATS_NARROW)
// The filters in 16-bit lanes with the wide vector units, sixteen responses at a time, for rows whose pair sums stay
// at or below kNarrowTop: the sums are never negative and each filter's positive and negative taps weigh 6 at most
// (coarse) or 2 (fine), so every response then lies within 16 bits and the responses worked out in lanes that wrap
// are the exact ones.
constexpr uint32_t kNarrowLanes = 16;
constexpr uint32_t kNarrowTop = 32767 / 6;

bool HaveNarrowFilters()
{
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

__attribute__((target("avx2"))) inline __m256i Load(const void *p)
{
    return _mm256_loadu_si256(static_cast<const __m256i *>(p));
}

// The absolute responses (each below 2^15) widened and added to the 32-bit sums of their columns.
__attribute__((target("avx2"))) inline void AddAbsolute(int32_t *to, __m256i r)
{
    const __m256i a = _mm256_abs_epi16(r);
    __m256i *low = reinterpret_cast<__m256i *>(to), *high = reinterpret_cast<__m256i *>(to + 8);
    _mm256_storeu_si256(low, _mm256_add_epi32(Load(low), _mm256_cvtepu16_epi32(_mm256_castsi256_si128(a))));
    _mm256_storeu_si256(high, _mm256_add_epi32(Load(high), _mm256_cvtepu16_epi32(_mm256_extracti128_si256(a, 1))));
}

// PairSums into 16-bit lanes; false, what was written of no use, when a sum passes kNarrowTop.
__attribute__((target("avx2"))) bool NarrowPairSums(const uint16_t *__restrict a, const uint16_t *__restrict b,
                                                    size_t n, int16_t *__restrict s)
{
    // The even columns' samples are the low halves of 32-bit lanes: added there, then packed side by side (held at
    // 0xFFFF where a sum passes 16 bits) and put back in order across the register's halves.
    const __m256i even = _mm256_set1_epi32(0xFFFF);
    __m256i most = _mm256_setzero_si256();
    size_t i = 0;
    for (; i + kNarrowLanes < n; i += kNarrowLanes)
    {
        const __m256i s0 = _mm256_add_epi32(_mm256_and_si256(Load(a + 2 * i), even),
                                            _mm256_and_si256(Load(b + 2 * i), even)),
                      s1 = _mm256_add_epi32(_mm256_and_si256(Load(a + 2 * i + 16), even),
                                            _mm256_and_si256(Load(b + 2 * i + 16), even));
        const __m256i sum = _mm256_permute4x64_epi64(_mm256_packus_epi32(s0, s1), 0xD8);
        most = _mm256_max_epu16(most, sum);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(s + i), sum);
    }
    alignas(32) uint16_t lanes[kNarrowLanes];
    _mm256_store_si256(reinterpret_cast<__m256i *>(lanes), most);
    uint32_t top = 0;
    for (const uint16_t v : lanes)
        top = std::max<uint32_t>(top, v);
    for (; i < n; ++i)
    {
        const uint32_t sum = static_cast<uint32_t>(a[2 * i]) + b[2 * i];
        top = std::max(top, sum);
        s[i] = static_cast<int16_t>(std::min(sum, kNarrowTop + 1));
    }
    return top <= kNarrowTop;
}

// AddResponses from NarrowPairSums' sums, with the same reads and writes past n (sixteen lanes of them).
__attribute__((target("avx2"))) void AddNarrowResponses(const int16_t *__restrict s, uint32_t n, uint32_t lanes,
                                                        int32_t *__restrict fine, int32_t *__restrict coarse)
{
    static_assert(kFineTaps[0] == -1 && kFineTaps[1] == 2 && kFineTaps[2] == -1);
    static_assert(kCoarseTaps[0] == -1 && kCoarseTaps[1] == -2 && kCoarseTaps[2] == 1 && kCoarseTaps[3] == 4 &&
                  kCoarseTaps[4] == 1 && kCoarseTaps[5] == -2 && kCoarseTaps[6] == -1);
    const __m256i parity = _mm256_setr_epi16(
        static_cast<int16_t>((lanes & 1) != 0 ? -1 : 0), static_cast<int16_t>((lanes & 2) != 0 ? -1 : 0),
        static_cast<int16_t>((lanes & 1) != 0 ? -1 : 0), static_cast<int16_t>((lanes & 2) != 0 ? -1 : 0),
        static_cast<int16_t>((lanes & 1) != 0 ? -1 : 0), static_cast<int16_t>((lanes & 2) != 0 ? -1 : 0),
        static_cast<int16_t>((lanes & 1) != 0 ? -1 : 0), static_cast<int16_t>((lanes & 2) != 0 ? -1 : 0),
        static_cast<int16_t>((lanes & 1) != 0 ? -1 : 0), static_cast<int16_t>((lanes & 2) != 0 ? -1 : 0),
        static_cast<int16_t>((lanes & 1) != 0 ? -1 : 0), static_cast<int16_t>((lanes & 2) != 0 ? -1 : 0),
        static_cast<int16_t>((lanes & 1) != 0 ? -1 : 0), static_cast<int16_t>((lanes & 2) != 0 ? -1 : 0),
        static_cast<int16_t>((lanes & 1) != 0 ? -1 : 0), static_cast<int16_t>((lanes & 2) != 0 ? -1 : 0));
    const __m256i lane = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    for (uint32_t at = 0; at < n; at += kNarrowLanes, s += kNarrowLanes)
    {
        const __m256i m3 = Load(s - 3), m2 = Load(s - 2), m1 = Load(s - 1), c = Load(s), p1 = Load(s + 1),
                      p2 = Load(s + 2), p3 = Load(s + 3);
        const __m256i on = _mm256_and_si256(
            parity, _mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<int16_t>(std::min(n - at, kNarrowLanes))), lane));
        // (-1, 2, -1) and (-1, -2, 1, 4, 1, -2, -1), in the lanes' wrapping arithmetic.
        const __m256i r = _mm256_sub_epi16(_mm256_sub_epi16(_mm256_add_epi16(c, c), m1), p1);
        const __m256i q =
            _mm256_sub_epi16(_mm256_sub_epi16(_mm256_add_epi16(_mm256_add_epi16(m1, p1), _mm256_slli_epi16(c, 2)),
                                              _mm256_add_epi16(m3, p3)),
                             _mm256_slli_epi16(_mm256_add_epi16(m2, p2), 1));
        AddAbsolute(fine + at, _mm256_and_si256(r, on));
        AddAbsolute(coarse + at, _mm256_and_si256(q, on));
    }
}
#endif

// The values at indices [lo, hi), added up.
STATS_VECTOR uint64_t RangeSum(const int32_t *__restrict r, uint32_t lo, uint32_t hi)
{
    uint64_t sum = 0;
    for (uint32_t i = lo; i < hi; ++i)
        sum += static_cast<uint32_t>(r[i]);
    return sum;
}

// Rows whose responses are added up column by column before the columns are counted into their parts: a response
// is below 12 * 2^17, so 512 rows of them stay below 2^31.
constexpr uint32_t kFlushRows = 512;

// Columns [lo, hi) of a filter's counted responses.
struct FilterRange
{
    uint32_t lo, hi;
};
// A part's counted columns of each filter on rows of one lead, and the columns [from, s1) their taps read.
struct FilterSpan
{
    FilterRange fine, coarse;
    uint32_t from, s1;
};
FilterSpan SpanOf(const CellRange &cell, uint32_t width, uint32_t lead)
{
    // A response counts only where all its taps and their pairs lie in the frame.
    const auto counted = [&](uint32_t reach) {
        const uint32_t lo = std::max(cell.x0, reach + lead), hi = width > reach ? std::min(cell.x1, width - reach) : 0;
        return FilterRange{lo, std::max(lo, hi)};
    };
    FilterSpan s{counted(kFineReach), counted(kCoarseReach), 0, 0};
    if (s.fine.lo >= s.fine.hi)
        return s;
    // The sums under every counted column's taps (fine's columns include coarse's).
    const bool coarse = s.coarse.lo < s.coarse.hi;
    const uint32_t s0 = s.fine.lo - kFineReach;
    s.s1 = std::max(s.fine.hi + kFineReach, coarse ? s.coarse.hi + kCoarseReach : 0);
    s.from = coarse ? std::min(s0, s.coarse.lo - kCoarseReach) : s0;
    return s;
}
} // namespace

CellRange ClipCell(const RawFrame &f, CellRange cell)
{
    cell.x1 = std::min(cell.x1, f.width);
    cell.y1 = std::min(cell.y1, f.height);
    cell.x0 = std::min(cell.x0, cell.x1);
    cell.y0 = std::min(cell.y0, cell.y1);
    return cell;
}

RawRows WholeRows(const RawFrame &f)
{
    return {&f, f.Samples(), 0, f.height};
}

void AddCellMeanSums(const RawRows &rows, const CellRange &part, CellSums &sums)
{
    const CellRange cell = ClipCell(*rows.frame, part);
    if (cell.x0 < cell.x1 && cell.y0 < cell.y1)
        SumCell(rows, cell, sums);
}

namespace
{
// The parts that hold pixels, clipped to the frame, into `kept`, and the rows where any of them starts or ends into
// `ys`, in order: between two such rows the same parts cover every row.
void KeepParts(const RawFrame &f, const CellPart *parts, size_t count, std::vector<CellPart> &kept,
               std::vector<uint32_t> &ys)
{
    kept.clear();
    ys.clear();
    for (size_t i = 0; i < count; ++i)
    {
        const CellRange c = ClipCell(f, parts[i].part);
        if (c.x0 < c.x1 && c.y0 < c.y1)
        {
            kept.push_back({c, parts[i].sums});
            ys.push_back(c.y0);
            ys.push_back(c.y1);
        }
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
}
} // namespace

void AddMeanSums(const RawRows &rows, const CellPart *parts, size_t count)
{
    const RawFrame &f = *rows.frame;
    thread_local std::vector<CellPart> kept;
    thread_local std::vector<uint32_t> ys, xs;
    thread_local std::vector<int32_t> covers;
    thread_local std::vector<CellSums> pieces;
    KeepParts(f, parts, count, kept, ys);
    // Between two such rows the same parts cover every row: the columns where any of them starts or ends cut the
    // rows into pieces, each summed once and added to every part that holds it.
    for (size_t r = 0; r + 1 < ys.size(); ++r)
    {
        const uint32_t y0 = ys[r], y1 = ys[r + 1];
        const auto covering = [&](const CellPart &p) { return p.part.y0 <= y0 && y1 <= p.part.y1; };
        xs.clear();
        for (const CellPart &p : kept)
            if (covering(p))
            {
                xs.push_back(p.part.x0);
                xs.push_back(p.part.x1);
            }
        if (xs.empty())
            continue;
        std::sort(xs.begin(), xs.end());
        xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
        const auto piece_at = [&](uint32_t x) {
            return static_cast<size_t>(std::lower_bound(xs.begin(), xs.end(), x) - xs.begin());
        };
        // Pieces no part holds are not summed.
        covers.assign(xs.size(), 0);
        for (const CellPart &p : kept)
            if (covering(p))
            {
                ++covers[piece_at(p.part.x0)];
                --covers[piece_at(p.part.x1)];
            }
        pieces.assign(xs.size() - 1, {});
        int64_t held = 0;
        for (size_t k = 0; k + 1 < xs.size(); ++k)
        {
            held += covers[k];
            if (held != 0)
                SumCell(rows, {xs[k], xs[k + 1], y0, y1}, pieces[k]);
        }
        for (const CellPart &p : kept)
            if (covering(p))
                for (size_t k = piece_at(p.part.x0), end = piece_at(p.part.x1); k < end; ++k)
                {
                    for (uint32_t q = 0; q < 16; ++q)
                        p.sums->positions[q] += pieces[k].positions[q];
                    p.sums->saturated += pieces[k].saturated;
                }
    }
}

CellMeans CellMeansOf(const RawFrame &f, const CellRange &range, const CellSums &sums, uint32_t bits)
{
    const CellRange cell = ClipCell(f, range);
    const uint32_t top = bits >= 32 ? UINT32_MAX : (1u << bits) - 1;
    const uint32_t span = AboveBlackRange(f);
    const double to_scale = span != 0 ? static_cast<double>(top) / span
                                      : std::ldexp(1.0, static_cast<int>(bits) - static_cast<int>(f.bits));
    uint64_t sum[8] = {}, n[8] = {};
    CellMeans out;
    // The pixels are summed by their position in the pattern, then by the plane of each position.
    // Of the numbers below n, those of phase p: one in four, and one more where n's last block reaches past p.
    const auto below = [](uint32_t n, uint32_t p) { return n / 4 + (n % 4 > p ? 1u : 0u); };
    uint64_t columns[4] = {}, rows[4] = {};
    for (uint32_t p = 0; p < 4; ++p)
    {
        columns[p] = below(cell.x1, p) - below(cell.x0, p);
        rows[p] = below(cell.y1, p) - below(cell.y0, p);
    }
    for (uint32_t p = 0; p < 16; ++p)
    {
        sum[f.layout.plane[p] & 7] += sums.positions[p];
        n[f.layout.plane[p] & 7] += rows[p / 4] * columns[p % 4];
    }
    out.saturated = static_cast<uint32_t>(sums.saturated);
    for (uint32_t p = 0; p < 8; ++p)
        if (n[p] != 0)
            out.planes[p] = std::min<uint32_t>(
                static_cast<uint32_t>(std::lround(static_cast<double>(sum[p]) / n[p] * to_scale)), top);
    return out;
}

CellMeans MeasureCellMeans(const RawFrame &f, const CellRange &cell, uint32_t bits)
{
    CellSums sums;
    AddCellMeanSums(WholeRows(f), cell, sums);
    return CellMeansOf(f, cell, sums, bits);
}

void AddCellFilterSums(const RawRows &rows, const CellRange &part, CellSums &sums)
{
    CellPart one{part, &sums};
    AddFilterSums(rows, &one, 1);
}

void AddFilterSums(const RawRows &rows, const CellPart *parts, size_t count)
{
    const RawFrame &f = *rows.frame;
    const uint32_t width = f.width;
    thread_local std::vector<CellPart> kept;
    thread_local std::vector<uint32_t> ys;
    KeepParts(f, parts, count, kept, ys);
    if (kept.empty())
        return;
    auto green = [&](uint32_t y, uint32_t x) { return f.layout.kind[(y % 4) * 4 + x % 4] == PixelKind::Green; };
    // The greens of each pattern row by where their pairs lie: lead 1, the pair diagonally below and left; lead 0,
    // two rows below.
    uint32_t greens[4][2] = {};
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t k = 0; k < 4; ++k)
            if (green(r, k))
                greens[r][green(r + 1, k + 3) ? 1 : 0] |= 1u << k;
    // Each part's counted columns and the columns its taps read, by lead (the frame's edges move them), and the parts
    // in the order of the first column their taps read.
    thread_local std::vector<FilterSpan> spans[2];
    thread_local std::vector<uint32_t> order[2];
    for (uint32_t lead = 0; lead < 2; ++lead)
    {
        spans[lead].resize(kept.size());
        order[lead].resize(kept.size());
        for (uint32_t i = 0; i < kept.size(); ++i)
        {
            spans[lead][i] = SpanOf(kept[i].part, width, lead);
            order[lead][i] = i;
        }
        std::stable_sort(order[lead].begin(), order[lead].end(),
                         [&](uint32_t a, uint32_t b) { return spans[lead][a].from < spans[lead][b].from; });
    }
    // Each lead and column parity's responses of both filters added up column by column (index g: column parity +
    // 2g) over the rows between two where a part starts or ends, then counted into the parts: zero in between.
    thread_local std::vector<int32_t> added[2][2][2];
    const size_t columns = width / 2 + 1 + kFilterLanes * 2; // the narrow filters' sixteen lanes too
    // Parts whose taps' columns meet share one run of responses, each column's worked out once.
    struct Run
    {
        uint32_t from, s1;
        size_t first, end; // of the lead's parts on the rows
    };
    thread_local std::vector<uint32_t> on[2];
    thread_local std::vector<Run> runs[2];
    thread_local std::vector<int32_t> pairs;
#if defined(STATS_NARROW)
    thread_local std::vector<int16_t> narrow;
    const bool narrow_filters = HaveNarrowFilters();
#endif
    // The first index and the count of a run's sums of one parity.
    const auto run_indices = [](const Run &run, uint32_t parity, uint32_t *base, uint32_t *n) {
        *base = run.from + ((parity - run.from) & 1);
        *n = *base < run.s1 ? (run.s1 - *base + 1) / 2 : 0;
    };
    for (size_t r = 0; r + 1 < ys.size(); ++r)
        for (uint32_t y0 = ys[r]; y0 < ys[r + 1]; y0 += kFlushRows)
        {
            const uint32_t y1 = std::min(ys[r + 1], y0 + kFlushRows);
            for (uint32_t lead = 0; lead < 2; ++lead)
            {
                const std::vector<FilterSpan> &span = spans[lead];
                on[lead].clear();
                runs[lead].clear();
                for (const uint32_t i : order[lead])
                    if (kept[i].part.y0 <= y0 && y1 <= kept[i].part.y1 && span[i].fine.lo < span[i].fine.hi)
                        on[lead].push_back(i);
                for (size_t a = 0; a < on[lead].size();)
                {
                    Run run{span[on[lead][a]].from, span[on[lead][a]].s1, a, a + 1};
                    for (; run.end < on[lead].size() && span[on[lead][run.end]].from <= run.s1; ++run.end)
                        run.s1 = std::max(run.s1, span[on[lead][run.end]].s1);
                    runs[lead].push_back(run);
                    a = run.end;
                }
            }
            bool used[2][2] = {};
            for (uint32_t y = y0; y < y1; ++y)
            {
                const uint16_t *row = rows.Row(y);
                for (uint32_t lead = 0; lead < 2; ++lead)
                {
                    const uint32_t phases = greens[y % 4][lead];
                    const uint32_t down = lead != 0 ? 1 : 2;
                    // A row whose pairs lie below the frame gives no response.
                    if (phases == 0 || y + down >= f.height || runs[lead].empty())
                        continue;
                    const uint16_t *pair = row + static_cast<size_t>(down) * width - lead;
                    // A filter's taps are every second column's: the columns of each parity are filtered apart, the
                    // sums of those of one parity side by side.
                    for (uint32_t parity = 0; parity < 2; ++parity)
                    {
                        const uint32_t own = phases & (parity != 0 ? 0b1010u : 0b0101u);
                        if (own == 0)
                            continue;
                        std::vector<int32_t>(&sum)[2] = added[lead][parity];
                        if (!used[lead][parity])
                        {
                            // Grown with zeros: every column is zero between the rows it is added up over.
                            for (auto &v : sum)
                                if (v.size() < columns)
                                    v.resize(columns, 0);
                            used[lead][parity] = true;
                        }
                        for (const Run &run : runs[lead])
                        {
                            uint32_t base = 0, n = 0;
                            run_indices(run, parity, &base, &n);
                            if (n == 0)
                                continue;
                            // Index i is column base + 2i: its phase alternates with i.
                            const uint32_t lanes = ((own >> (base % 4)) & 1) | (((own >> ((base + 2) % 4)) & 1) << 1);
                            const uint32_t g = (base - parity) / 2;
                            // The sums with the coarse filter's reach before and a block of lanes after them, read
                            // by responses no part counts: in 16-bit lanes where they fit.
#if defined(STATS_NARROW)
                            if (narrow_filters)
                            {
                                narrow.resize(n + kPairPad + kNarrowLanes + kPairPad);
                                std::fill(narrow.begin(), narrow.begin() + kPairPad, 0);
                                std::fill(narrow.begin() + kPairPad + n, narrow.end(), 0);
                                if (NarrowPairSums(row + base, pair + base, n, narrow.data() + kPairPad))
                                {
                                    AddNarrowResponses(narrow.data() + kPairPad, n, lanes, sum[0].data() + g,
                                                       sum[1].data() + g);
                                    continue;
                                }
                            }
#endif
                            pairs.resize(n + kPairPad + kFilterLanes + kPairPad);
                            std::fill(pairs.begin(), pairs.begin() + kPairPad, 0);
                            std::fill(pairs.begin() + kPairPad + n, pairs.end(), 0);
                            PairSums(row + base, pair + base, n, pairs.data() + kPairPad);
                            AddResponses(pairs.data() + kPairPad, n, lanes, sum[0].data() + g, sum[1].data() + g);
                        }
                    }
                }
            }
            // Each part counts its columns' added responses, and the columns are zeroed for the rows after.
            for (uint32_t lead = 0; lead < 2; ++lead)
                for (uint32_t parity = 0; parity < 2; ++parity)
                {
                    if (!used[lead][parity])
                        continue;
                    std::vector<int32_t>(&sum)[2] = added[lead][parity];
                    // The indices of a range's columns of this parity.
                    const auto indices = [&](FilterRange c, uint32_t *lo, uint32_t *hi) {
                        const uint32_t x = c.lo + ((parity - c.lo) & 1);
                        *lo = (std::min(x, c.hi) - parity) / 2;
                        *hi = std::max(*lo, (c.hi - parity + 1) / 2);
                    };
                    for (const Run &run : runs[lead])
                    {
                        for (size_t k = run.first; k < run.end; ++k)
                        {
                            const FilterSpan &s = spans[lead][on[lead][k]];
                            uint64_t *out = kept[on[lead][k]].sums->filters;
                            uint32_t lo = 0, hi = 0;
                            indices(s.fine, &lo, &hi);
                            out[0] += RangeSum(sum[0].data(), lo, hi);
                            if (s.coarse.lo < s.coarse.hi)
                            {
                                indices(s.coarse, &lo, &hi);
                                out[1] += RangeSum(sum[1].data(), lo, hi);
                            }
                        }
                        uint32_t base = 0, n = 0;
                        run_indices(run, parity, &base, &n);
                        const uint32_t g = (base - parity) / 2;
                        for (auto &v : sum)
                            std::fill(v.begin() + g, v.begin() + g + n, 0);
                    }
                }
        }
}

CellFilters CellFiltersOf(const CellSums &sums, uint32_t bits)
{
    const uint32_t top = (1u << bits) - 1;
    CellFilters out;
    out.exact[0] = sums.filters[0] * kFineGain;
    out.exact[1] = sums.filters[1] * kCoarseGain / kCoarseDivisor;
    for (int i = 0; i < 2; ++i)
    {
        out.eighth[i] = static_cast<uint32_t>(std::min<uint64_t>(out.exact[i] / 8, top));
        out.full[i] = static_cast<uint32_t>(std::min<uint64_t>(out.exact[i], top));
    }
    return out;
}

CellFilters MeasureCellFilters(const RawFrame &f, const CellRange &cell, uint32_t bits)
{
    CellSums sums;
    AddCellFilterSums(WholeRows(f), cell, sums);
    return CellFiltersOf(sums, bits);
}

void AddCellHistograms(const RawFrame &f, const CellRange &cell, uint32_t weight, HistogramTables &tables)
{
    AddCellHistograms(WholeRows(f), cell, weight, tables);
}

namespace
{
// The bin of every 16-bit level (its value above black, the range from black to white in 256 bins: white in the
// last), worked out once for the frame's black, white and bits and kept by the thread from cell to cell.
const uint8_t *BinsOf(const RawFrame &f)
{
    struct Table
    {
        uint32_t black = 0, white = 0, bits = 0;
        std::vector<uint8_t> bins;
    };
    thread_local Table kept;
    if (kept.bins.empty() || kept.black != f.black || kept.white != f.white || kept.bits != f.bits)
    {
        const uint32_t shift = f.bits > 8 ? f.bits - 8 : 0;
        const uint32_t span = AboveBlackRange(f);
        kept.bins.resize(65536);
        for (uint32_t v = 0; v < kept.bins.size(); ++v)
        {
            const uint32_t above = AboveBlack(f, static_cast<uint16_t>(v));
            kept.bins[v] =
                static_cast<uint8_t>(std::min(span != 0 ? (above * 255 + span / 2) / span : above >> shift, 255u));
        }
        kept.black = f.black;
        kept.white = f.white;
        kept.bits = f.bits;
    }
    return kept.bins.data();
}

// Adds weight_of(x) to the bin of each pixel of the cell (clipped to the frame, not empty) in the table of its
// position in the pattern, table[(y % 4) * 4 + x % 4]; a weight holds over each four columns from a multiple of 4.
template <class WeightOf>
void CountBins(const RawRows &rows, const CellRange &cell, WeightOf weight_of, uint32_t *const table[16])
{
    const uint8_t *bins = BinsOf(*rows.frame);
    // The row's columns four at a time from the first of phase 0.
    const uint32_t first = std::min(cell.x1, (cell.x0 + 3) / 4 * 4), last = first + (cell.x1 - first) / 4 * 4;
    for (uint32_t y = cell.y0; y < cell.y1; ++y)
    {
        const uint16_t *row = rows.Row(y);
        uint32_t *const *at = table + (y % 4) * 4;
        uint32_t *t0 = at[0], *t1 = at[1], *t2 = at[2], *t3 = at[3];
        for (uint32_t x = cell.x0; x < first; ++x)
            at[x % 4][bins[row[x]]] += weight_of(x);
        // The four samples read as one word: the counting, not the reading, is what each sample costs.
        for (uint32_t x = first; x < last; x += 4)
        {
            const uint32_t weight = weight_of(x);
            uint64_t four;
            std::memcpy(&four, row + x, sizeof(four));
            t0[bins[four & 0xFFFF]] += weight;
            t1[bins[(four >> 16) & 0xFFFF]] += weight;
            t2[bins[(four >> 32) & 0xFFFF]] += weight;
            t3[bins[four >> 48]] += weight;
        }
        for (uint32_t x = last; x < cell.x1; ++x)
            at[x % 4][bins[row[x]]] += weight_of(x);
    }
}
} // namespace

namespace
{
// CountBins over `part` clipped to the frame, into table_of(p, plane), the table of pattern position p of its plane.
template <class TableOf> void CountPart(const RawRows &rows, const CellRange &part, uint32_t weight, TableOf table_of)
{
    const RawFrame &f = *rows.frame;
    const CellRange cell = ClipCell(f, part);
    if (cell.x0 >= cell.x1 || cell.y0 >= cell.y1)
        return;
    uint32_t *table[16];
    for (uint32_t p = 0; p < 16; ++p)
        table[p] = table_of(p, f.layout.plane[p] & 7u);
    CountBins(
        rows, cell, [weight](uint32_t) { return weight; }, table);
}

// The tables of pattern position p of a frame's counts by column phase.
void CountsTables(const RawFrame &f, HistogramCounts &counts, uint32_t *table[16])
{
    for (uint32_t p = 0; p < 16; ++p)
        table[p] = counts.tables[(f.layout.plane[p] & 7u) * 4 + p % 4].data();
}
} // namespace

void AddCellHistograms(const RawRows &rows, const CellRange &part, uint32_t weight, HistogramTables &tables)
{
    CountPart(rows, part, weight, [&](uint32_t, uint32_t plane) { return tables[plane].data(); });
}

void AddCellHistograms(const RawRows &rows, const CellRange &part, uint32_t weight, HistogramCounts &counts)
{
    CountPart(rows, part, weight, [&](uint32_t p, uint32_t plane) { return counts.tables[plane * 4 + p % 4].data(); });
}

void AddCellHistograms(const RawRows &rows, const HistogramPart *parts, size_t count, HistogramCounts &counts)
{
    const RawFrame &f = *rows.frame;
    thread_local std::vector<HistogramPart> kept;
    thread_local std::vector<uint32_t> weights;
    kept.clear();
    for (size_t i = 0; i < count; ++i)
    {
        const CellRange c = ClipCell(f, parts[i].part);
        if (c.x0 < c.x1 && c.y0 < c.y1 && parts[i].weight != 0)
            kept.push_back({c, parts[i].weight});
    }
    std::stable_sort(kept.begin(), kept.end(), [](const HistogramPart &a, const HistogramPart &b) {
        return std::tie(a.part.y0, a.part.y1, a.part.x0) < std::tie(b.part.y0, b.part.y1, b.part.x0);
    });
    uint32_t *table[16];
    CountsTables(f, counts, table);
    // Parts on the same rows that follow one another along them, from and to columns of phase 0, are counted in one
    // walk along the rows, each four columns with their part's weight: a row's walk starts once for all of them.
    // Any other part is counted alone.
    const auto aligned = [](const CellRange &c) { return c.x0 % 4 == 0 && c.x1 % 4 == 0; };
    for (size_t i = 0; i < kept.size();)
    {
        const CellRange &c = kept[i].part;
        size_t end = i + 1;
        if (aligned(c))
            while (end < kept.size() && kept[end].part.y0 == c.y0 && kept[end].part.y1 == c.y1 &&
                   kept[end].part.x0 == kept[end - 1].part.x1 && aligned(kept[end].part))
                ++end;
        if (end == i + 1)
        {
            const uint32_t weight = kept[i].weight;
            CountBins(
                rows, c, [weight](uint32_t) { return weight; }, table);
            ++i;
            continue;
        }
        const uint32_t x0 = c.x0;
        weights.clear();
        for (size_t k = i; k < end; ++k)
            weights.insert(weights.end(), (kept[k].part.x1 - kept[k].part.x0) / 4, kept[k].weight);
        const uint32_t *w = weights.data();
        CountBins(
            rows, {x0, kept[end - 1].part.x1, c.y0, c.y1}, [w, x0](uint32_t x) { return w[(x - x0) / 4]; }, table);
        i = end;
    }
}

void AddHistogramCounts(const HistogramCounts &counts, HistogramTables &tables)
{
    for (uint32_t plane = 0; plane < 8; ++plane)
        for (uint32_t k = 0; k < 4; ++k)
        {
            const std::array<uint32_t, 256> &from = counts.tables[plane * 4 + k];
            for (uint32_t b = 0; b < 256; ++b)
                tables[plane][b] += from[b];
        }
}
} // namespace sim
