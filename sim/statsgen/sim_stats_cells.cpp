#include "sim/statsgen/sim_stats_cells.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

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
// k % 4. The means take 8 lanes of 32-bit sums: a wide vector register, or two narrow ones.
constexpr uint32_t kMeanLanes = 8;
// Blocks of lanes summed in 32 bits before they are added up: 4,096 values of 16 bits stay below 2^31.
constexpr uint32_t kBlocksPerFlush = 4096;
// The lanes as the compiler's vectors, whatever the block count (a cell's row may be a block or two). Levels of 16
// bits compare as signed 32-bit values, which every vector unit compares.
using MeanLevels = int32_t __attribute__((vector_size(4 * kMeanLanes)));
using MeanRaw = uint16_t __attribute__((vector_size(2 * kMeanLanes)));

// Adds lanes of 32-bit sums to a cell's sums: lane k of rows `pattern_row` (modulo 4) to the position of column
// phase k % 4.
inline __attribute__((always_inline)) void AddLanes(const MeanLevels &sum, const MeanLevels &over, uint32_t pattern_row,
                                                    CellSums &out)
{
    for (uint32_t k = 0; k < kMeanLanes; ++k)
    {
        out.positions[pattern_row * 4 + k % 4] += static_cast<uint32_t>(sum[k]);
        out.saturated += static_cast<uint32_t>(over[k]);
    }
}

// Adds the whole blocks of lanes of rows [y0, y1) (`blocks` from column x_first): their pixels above black by their
// position in the pattern, and those at or above white. Each of the four pattern rows has lanes of its own, kept
// from row to row and added up before any could pass 32 bits.
STATS_VECTOR void SumBlocks(const RawRows &rows, uint32_t y0, uint32_t y1, uint32_t x_first, uint32_t blocks,
                            int32_t lane_black, int32_t lane_white, CellSums &out)
{
    MeanLevels sum[4] = {}, over[4] = {};
    uint32_t filled = 0;
    const auto add_up = [&] {
        for (uint32_t r = 0; r < 4; ++r)
        {
            AddLanes(sum[r], over[r], (y0 + r) % 4, out);
            sum[r] = MeanLevels{};
            over[r] = MeanLevels{};
        }
        filled = 0;
    };
    for (uint32_t y = y0; y < y1; ++y)
    {
        MeanLevels &row_sum = sum[(y - y0) % 4], &row_over = over[(y - y0) % 4];
        const uint16_t *at = rows.Row(y) + x_first;
        // No lane takes more than kBlocksPerFlush blocks before it is added up.
        for (uint32_t b = 0; b < blocks;)
        {
            if (filled == kBlocksPerFlush)
                add_up();
            const uint32_t run = std::min(blocks - b, kBlocksPerFlush - filled);
            MeanLevels s = row_sum, o = row_over;
            for (uint32_t i = 0; i < run; ++i, at += kMeanLanes)
            {
                MeanRaw raw;
                std::memcpy(&raw, at, sizeof(raw));
                const MeanLevels v = __builtin_convertvector(raw, MeanLevels);
                // A true comparison is all ones: masks the level above black, and counts by subtraction.
                s += (v - lane_black) & (v > lane_black);
                o -= (v >= lane_white);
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
    // A black level above every 16-bit level leaves none above it; a white level above them none at it.
    const int32_t lane_black = static_cast<int32_t>(std::min<uint32_t>(black, 65535)),
                  lane_white = static_cast<int32_t>(std::min<uint32_t>(white, 65536));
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
        SumBlocks(rows, cell.y0, cell.y1, x_first, blocks, lane_black, lane_white, out);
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

// Lanes of the filters' vector loops (two vector registers of 32-bit values where the unit has them wide, four
// narrow ones elsewhere), and blocks of them summed in 32 bits before they are added up: a response is below
// 12 * 2^17, so 1,024 blocks of one lane stay below 2^31.
constexpr uint32_t kFilterLanes = 8, kFilterBlocksPerFlush = 1024;
using FilterLevels = int32_t __attribute__((vector_size(4 * kFilterLanes)));

// The sums of a row's sample and its pair's at every second column from `column`, n of them.
STATS_VECTOR void PairSums(const uint16_t *__restrict a, const uint16_t *__restrict b, size_t n, int32_t *__restrict s)
{
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<int32_t>(a[2 * i]) + static_cast<int32_t>(b[2 * i]);
}

// The absolute responses at `count` indices from s (the first one's first tap) in blocks of lanes, the last block's
// lanes past them masked (its taps read up to a block past the last index's: s holds them), those of even lanes
// counted when bit 0 of `lanes` is set, odd ones when bit 1 is.
template <size_t N>
inline __attribute__((always_inline)) uint64_t FilterBlocksOf(const int32_t (&taps)[N], const int32_t *s,
                                                              uint32_t count, uint32_t lanes)
{
    FilterLevels mask, lane;
    for (uint32_t k = 0; k < kFilterLanes; ++k)
    {
        mask[k] = ((lanes >> (k % 2)) & 1) != 0 ? -1 : 0;
        lane[k] = static_cast<int32_t>(k);
    }
    uint64_t sum = 0;
    FilterLevels kept{};
    uint32_t filled = 0;
    for (uint32_t at = 0; at < count; at += kFilterLanes, s += kFilterLanes)
    {
        if (filled++ == kFilterBlocksPerFlush)
        {
            for (uint32_t k = 0; k < kFilterLanes; ++k)
                sum += static_cast<uint32_t>(kept[k]);
            kept = FilterLevels{};
            filled = 1;
        }
        FilterLevels r{};
        for (size_t k = 0; k < N; ++k)
        {
            FilterLevels v;
            std::memcpy(&v, s + k, sizeof(v));
            r += taps[k] * v;
        }
        const FilterLevels sign = r >> 31;
        kept += ((r ^ sign) - sign) & mask & (lane < static_cast<int32_t>(count - at));
    }
    for (uint32_t k = 0; k < kFilterLanes; ++k)
        sum += static_cast<uint32_t>(kept[k]);
    return sum;
}
STATS_VECTOR uint64_t FilterBlocks(const int32_t (&taps)[3], const int32_t *s, uint32_t count, uint32_t lanes)
{
    return FilterBlocksOf(taps, s, count, lanes);
}
STATS_VECTOR uint64_t FilterBlocks(const int32_t (&taps)[7], const int32_t *s, uint32_t count, uint32_t lanes)
{
    return FilterBlocksOf(taps, s, count, lanes);
}

// One filter's absolute responses at the pair sums of one column parity: s[i] the sum at column base + 2i, the
// responses counted at indices [lo, hi) of s whose column's phase (column modulo 4) `phases` holds, added to sum.
// Every index's taps lie in s, and s holds a block of lanes past the last. A response at index i takes taps[k] at
// i + k - (N - 1) / 2: every second column's.
template <size_t N>
void FilterSums(const int32_t (&taps)[N], const int32_t *s, uint32_t base, uint32_t lo, uint32_t hi, uint32_t phases,
                uint64_t &sum)
{
    constexpr uint32_t reach = static_cast<uint32_t>(N - 1) / 2;
    const auto counted = [&](uint32_t i) { return ((phases >> ((base + 2 * i) % 4)) & 1) != 0; };
    if (lo < hi)
        sum += FilterBlocks(taps, s + lo - reach, hi - lo, (counted(lo) ? 1u : 0u) | (counted(lo + 1) ? 2u : 0u));
}

// Columns [lo, hi) of a filter's counted responses.
struct FilterRange
{
    uint32_t lo, hi;
};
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
    const RawFrame &f = *rows.frame;
    const CellRange cell = ClipCell(f, part);
    uint64_t *sum = sums.filters;
    auto green = [&](uint32_t y, uint32_t x) { return f.layout.kind[(y % 4) * 4 + x % 4] == PixelKind::Green; };
    // The greens of each pattern row by where their pairs lie: lead 1, the pair diagonally below and left; lead 0,
    // two rows below.
    uint32_t greens[4][2] = {};
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t k = 0; k < 4; ++k)
            if (green(r, k))
                greens[r][green(r + 1, k + 3) ? 1 : 0] |= 1u << k;
    // Each row's pair-row sums, kept by the thread from cell to cell.
    thread_local std::vector<int32_t> pairs;
    const uint32_t width = f.width;
    for (uint32_t y = cell.y0; y < cell.y1 && cell.x0 < cell.x1; ++y)
    {
        const uint16_t *row = rows.Row(y);
        for (uint32_t lead = 0; lead < 2; ++lead)
        {
            const uint32_t phases = greens[y % 4][lead];
            const uint32_t down = lead != 0 ? 1 : 2;
            // A row whose pairs lie below the frame gives no response.
            if (phases == 0 || y + down >= f.height)
                continue;
            const uint16_t *pair = row + static_cast<size_t>(down) * width - lead;
            // A response counts only where all its taps and their pairs lie in the frame.
            auto counted = [&](uint32_t reach) {
                const uint32_t lo = std::max(cell.x0, reach + lead),
                               hi = width > reach ? std::min(cell.x1, width - reach) : 0;
                return FilterRange{lo, std::max(lo, hi)};
            };
            const FilterRange fine = counted(kFineReach), coarse = counted(kCoarseReach);
            if (fine.lo >= fine.hi)
                continue;
            // The sums under every counted column's taps (fine's columns include coarse's).
            const uint32_t s0 = fine.lo - kFineReach;
            const uint32_t s1 = std::max(fine.hi + kFineReach, coarse.lo < coarse.hi ? coarse.hi + kCoarseReach : 0);
            const uint32_t from = coarse.lo < coarse.hi ? std::min(s0, coarse.lo - kCoarseReach) : s0;
            // A filter's taps are every second column's: the columns of each parity are filtered apart, the sums of
            // those of one parity side by side.
            for (uint32_t parity = 0; parity < 2; ++parity)
            {
                const uint32_t own = phases & (parity != 0 ? 0b1010u : 0b0101u);
                if (own == 0)
                    continue;
                const uint32_t base = from + ((parity - from) & 1);
                if (base >= s1)
                    continue;
                // A block of lanes past the sums, read by the last block's masked lanes.
                const uint32_t n = (s1 - base + 1) / 2;
                pairs.resize(n + kFilterLanes);
                PairSums(row + base, pair + base, n, pairs.data());
                // The indices of a range's columns of this parity.
                const auto indices = [&](FilterRange r, uint32_t *lo, uint32_t *hi) {
                    const uint32_t x = r.lo + ((parity - r.lo) & 1);
                    *lo = (std::min(x, r.hi) - base) / 2;
                    *hi = std::max(*lo, (std::max(r.hi, base) - base + 1) / 2);
                };
                uint32_t lo = 0, hi = 0;
                indices(fine, &lo, &hi);
                FilterSums(kFineTaps, pairs.data(), base, lo, hi, own, sum[0]);
                if (coarse.lo < coarse.hi)
                {
                    indices(coarse, &lo, &hi);
                    FilterSums(kCoarseTaps, pairs.data(), base, lo, hi, own, sum[1]);
                }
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

void AddCellHistograms(const RawRows &rows, const CellRange &part, uint32_t weight, HistogramTables &tables)
{
    const RawFrame &f = *rows.frame;
    const CellRange cell = ClipCell(f, part);
    const uint32_t shift = f.bits > 8 ? f.bits - 8 : 0;
    const uint32_t span = AboveBlackRange(f);
    if (cell.x0 >= cell.x1 || cell.y0 >= cell.y1)
        return;
    auto bin_of = [&](uint32_t v) {
        const uint32_t above = AboveBlack(f, static_cast<uint16_t>(v));
        return std::min(span != 0 ? (above * 255 + span / 2) / span : above >> shift, 255u);
    };
    // The bin of every 16-bit level, worked out once for the frame's black, white and bits and kept by the thread
    // from cell to cell.
    struct Table
    {
        uint32_t black = 0, white = 0, bits = 0;
        std::vector<uint8_t> bins;
    };
    thread_local Table kept;
    if (kept.bins.empty() || kept.black != f.black || kept.white != f.white || kept.bits != f.bits)
    {
        kept.bins.resize(65536);
        for (uint32_t v = 0; v < kept.bins.size(); ++v)
            kept.bins[v] = static_cast<uint8_t>(bin_of(v));
        kept.black = f.black;
        kept.white = f.white;
        kept.bits = f.bits;
    }
    const uint8_t *bins = kept.bins.data();
    for (uint32_t y = cell.y0; y < cell.y1; ++y)
    {
        const uint16_t *row = rows.Row(y);
        // Each column phase's table, and the row's columns four at a time from the first of phase 0.
        uint32_t *table[4];
        for (uint32_t k = 0; k < 4; ++k)
            table[k] = tables[f.layout.plane[(y % 4) * 4 + k] & 7].data();
        const uint32_t first = std::min(cell.x1, (cell.x0 + 3) / 4 * 4), last = first + (cell.x1 - first) / 4 * 4;
        for (uint32_t x = cell.x0; x < first; ++x)
            table[x % 4][bins[row[x]]] += weight;
        for (uint32_t x = first; x < last; x += 4)
        {
            table[0][bins[row[x]]] += weight;
            table[1][bins[row[x + 1]]] += weight;
            table[2][bins[row[x + 2]]] += weight;
            table[3][bins[row[x + 3]]] += weight;
        }
        for (uint32_t x = last; x < cell.x1; ++x)
            table[x % 4][bins[row[x]]] += weight;
    }
}
} // namespace sim
