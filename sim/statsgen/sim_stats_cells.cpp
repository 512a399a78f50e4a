#include "sim/statsgen/sim_stats_cells.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace sim
{
namespace
{
// The focus filters' energy is scaled down by this: a sharp, bright edge saturates a full-scale response.
constexpr uint64_t kFilterScale = 16;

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
// k % 4. The means take one vector register of 32-bit sums, the focus energy two of differences (the widths the
// vector units work fastest in).
constexpr uint32_t kMeanLanes = 4;
constexpr uint32_t kEnergyLanes = 8;
// Blocks of lanes summed in 32 bits before they are added up: 4,096 values of 16 bits stay below 2^31.
constexpr uint32_t kBlocksPerFlush = 4096;
// The lanes as the compiler's vectors, whatever the block count (a cell's row may be a block or two). Levels of 16
// bits compare as signed 32-bit values, which every vector unit compares.
using MeanLevels = int32_t __attribute__((vector_size(4 * kMeanLanes)));
using EnergyLevels = int32_t __attribute__((vector_size(4 * kEnergyLanes)));
using EnergySquares = uint32_t __attribute__((vector_size(4 * kEnergyLanes)));
using EnergySums = uint64_t __attribute__((vector_size(8 * kEnergyLanes)));

using MeanRaw = uint16_t __attribute__((vector_size(2 * kMeanLanes)));
using EnergyRaw = uint16_t __attribute__((vector_size(2 * kEnergyLanes)));

void LoadLanes(const uint16_t *at, MeanLevels &v)
{
    MeanRaw raw;
    std::memcpy(&raw, at, sizeof(raw));
    v = __builtin_convertvector(raw, MeanLevels);
}

void LoadLanes(const uint16_t *at, EnergyLevels &v)
{
    EnergyRaw raw;
    std::memcpy(&raw, at, sizeof(raw));
    v = __builtin_convertvector(raw, EnergyLevels);
}

// A cell's pixels above black summed by their position in the pattern (row and column modulo 4), and the count of
// those at or above white. Each pattern row walks its rows' pixels in lanes of 32 bits kept from row to row, added up
// before any could pass 32 bits.
struct PositionSums
{
    uint64_t sums[16] = {};
    uint64_t saturated = 0;
};

PositionSums SumCell(const RawFrame &f, const CellRange &cell)
{
    PositionSums out;
    const uint32_t black = f.black, white = f.white;
    // A black level above every 16-bit level leaves none above it; a white level above them none at it.
    const int32_t lane_black = static_cast<int32_t>(std::min<uint32_t>(black, 65535)),
                  lane_white = static_cast<int32_t>(std::min<uint32_t>(white, 65536));
    // Each row's pixels from the first multiple of the lanes in whole blocks, those before and after one by one.
    const uint32_t x_first = std::min(cell.x1, (cell.x0 + kMeanLanes - 1) / kMeanLanes * kMeanLanes);
    const uint32_t blocks = (cell.x1 - x_first) / kMeanLanes, x_last = x_first + blocks * kMeanLanes;
    // A pattern row at a time, so that its lanes stay in registers from row to row.
    for (uint32_t r = 0; r < 4; ++r)
    {
        MeanLevels sum{}, over{};
        uint32_t filled = 0;
        auto flush = [&] {
            for (uint32_t k = 0; k < kMeanLanes; ++k)
            {
                out.sums[r * 4 + k % 4] += static_cast<uint32_t>(sum[k]);
                out.saturated += static_cast<uint32_t>(over[k]);
            }
            sum = MeanLevels{};
            over = MeanLevels{};
            filled = 0;
        };
        for (uint32_t y = cell.y0 + (r + 4 - cell.y0 % 4) % 4; y < cell.y1; y += 4)
        {
            const uint16_t *row = f.pixels.data() + static_cast<size_t>(y) * f.width;
            auto one = [&](uint32_t at) {
                const uint32_t v = row[at];
                out.sums[r * 4 + at % 4] += v > black ? v - black : 0;
                out.saturated += v >= white ? 1 : 0;
            };
            for (uint32_t x = cell.x0; x < x_first; ++x)
                one(x);
            for (uint32_t x = x_last; x < cell.x1; ++x)
                one(x);
            const uint16_t *at = row + x_first;
            for (uint32_t b = 0; b < blocks; ++b, at += kMeanLanes)
            {
                if (filled++ == kBlocksPerFlush)
                    flush();
                MeanLevels v;
                LoadLanes(at, v);
                // A true comparison is all ones: masks the level above black, and counts by subtraction. The sums
                // stay below 2^31.
                sum += (v - lane_black) & (v > lane_black);
                over -= (v >= lane_white);
            }
        }
        flush();
    }
    return out;
}

// The squared differences two pixels across (to row[x + 2]) and two down (to below[x]) of the pixels [x0, x1), summed
// by column modulo 4. A difference of 16-bit values squares within 32 bits, so it is worked out modulo 2^32.
void PhaseEnergy(const uint16_t *row, const uint16_t *below, uint32_t x0, uint32_t x1, uint64_t across[4],
                 uint64_t down[4])
{
    auto square = [](uint32_t a, uint32_t b) {
        const uint32_t d = a - b;
        return d * d;
    };
    uint32_t x = x0;
    for (; x < x1 && x % kEnergyLanes != 0; ++x)
    {
        across[x % 4] += square(row[x + 2], row[x]);
        down[x % 4] += square(below[x], row[x]);
    }
    EnergySums lane_across{}, lane_down{};
    for (; x1 - x >= kEnergyLanes; x += kEnergyLanes)
    {
        EnergyLevels at, right, under;
        LoadLanes(row + x, at);
        LoadLanes(row + x + 2, right);
        LoadLanes(below + x, under);
        const EnergySquares a = (EnergySquares)(right - at), d = (EnergySquares)(under - at);
        lane_across += __builtin_convertvector(a * a, EnergySums);
        lane_down += __builtin_convertvector(d * d, EnergySums);
    }
    for (uint32_t k = 0; k < kEnergyLanes; ++k)
    {
        across[k % 4] += lane_across[k];
        down[k % 4] += lane_down[k];
    }
    for (; x < x1; ++x)
    {
        across[x % 4] += square(row[x + 2], row[x]);
        down[x % 4] += square(below[x], row[x]);
    }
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

CellMeans MeasureCellMeans(const RawFrame &f, const CellRange &range, uint32_t bits)
{
    const CellRange cell = ClipCell(f, range);
    const uint32_t top = bits >= 32 ? UINT32_MAX : (1u << bits) - 1;
    const uint32_t span = AboveBlackRange(f);
    const double to_scale = span != 0 ? static_cast<double>(top) / span
                                      : std::ldexp(1.0, static_cast<int>(bits) - static_cast<int>(f.bits));
    uint64_t sum[8] = {}, n[8] = {};
    CellMeans out;
    // The pixels are summed by their position in the pattern, then by the plane of each position.
    uint64_t columns[4] = {}, rows[4] = {};
    for (uint32_t x = cell.x0; x < cell.x1; ++x)
        ++columns[x % 4];
    for (uint32_t y = cell.y0; y < cell.y1; ++y)
        ++rows[y % 4];
    const PositionSums cellSums = SumCell(f, cell);
    for (uint32_t p = 0; p < 16; ++p)
    {
        sum[f.layout.plane[p] & 7] += cellSums.sums[p];
        n[f.layout.plane[p] & 7] += rows[p / 4] * columns[p % 4];
    }
    out.saturated = static_cast<uint32_t>(cellSums.saturated);
    for (uint32_t p = 0; p < 8; ++p)
        if (n[p] != 0)
            out.planes[p] = std::min<uint32_t>(
                static_cast<uint32_t>(std::lround(static_cast<double>(sum[p]) / n[p] * to_scale)), top);
    return out;
}

CellFilters MeasureCellFilters(const RawFrame &f, const CellRange &range, uint32_t bits)
{
    const CellRange cell = ClipCell(f, range);
    const uint32_t top = (1u << bits) - 1;
    uint64_t sum[2] = {};
    // The columns of a row's green pixels repeat every 4: the row's energy is summed by column phase and its green
    // phases taken.
    const uint32_t x_end = std::min(cell.x1, f.width > 2 ? f.width - 2 : 0);
    for (uint32_t y = cell.y0; y < cell.y1 && y + 2 < f.height && cell.x0 < x_end; ++y)
    {
        const uint16_t *row = f.pixels.data() + static_cast<size_t>(y) * f.width, *below = row + 2 * f.width;
        uint64_t across[4] = {}, down[4] = {};
        PhaseEnergy(row, below, cell.x0, x_end, across, down);
        for (uint32_t k = 0; k < 4; ++k)
            if (f.layout.kind[(y % 4) * 4 + k] == PixelKind::Green)
            {
                sum[0] += across[k];
                sum[1] += down[k];
            }
    }
    CellFilters out;
    for (int i = 0; i < 2; ++i)
    {
        out.exact[i] = sum[i] / kFilterScale;
        out.eighth[i] = static_cast<uint32_t>(std::min<uint64_t>(out.exact[i] / 8, top));
        out.full[i] = static_cast<uint32_t>(std::min<uint64_t>(out.exact[i], top));
    }
    return out;
}

void AddCellHistograms(const RawFrame &f, const CellRange &range, uint32_t weight, HistogramTables &tables)
{
    const CellRange cell = ClipCell(f, range);
    const uint32_t shift = f.bits > 8 ? f.bits - 8 : 0;
    const uint32_t span = AboveBlackRange(f);
    // The bin of every level up to white, worked out once for the frame's black, white and bits and kept by the
    // thread from cell to cell: levels above it fall in the last bin or are worked out one by one.
    const uint32_t levels = std::min<uint32_t>(f.white, 65535) + 1;
    if (cell.x0 >= cell.x1 || cell.y0 >= cell.y1)
        return;
    auto bin_of = [&](uint16_t v) {
        const uint32_t above = AboveBlack(f, v);
        return std::min(span != 0 ? (above * 255 + span / 2) / span : above >> shift, 255u);
    };
    struct Table
    {
        uint32_t black = 0, white = 0, bits = 0;
        std::vector<uint8_t> bins;
    };
    thread_local Table kept;
    if (kept.bins.empty() || kept.black != f.black || kept.white != f.white || kept.bits != f.bits)
    {
        kept.bins.resize(levels);
        for (uint32_t v = 0; v < levels; ++v)
            kept.bins[v] = static_cast<uint8_t>(bin_of(static_cast<uint16_t>(v)));
        kept.black = f.black;
        kept.white = f.white;
        kept.bits = f.bits;
    }
    const std::vector<uint8_t> &bins = kept.bins;
    for (uint32_t y = cell.y0; y < cell.y1; ++y)
    {
        const uint16_t *row = f.pixels.data() + static_cast<size_t>(y) * f.width;
        const uint8_t *planes = f.layout.plane + (y % 4) * 4;
        for (uint32_t x = cell.x0; x < cell.x1; ++x)
        {
            const uint16_t v = row[x];
            tables[planes[x % 4] & 7][v < bins.size() ? bins[v] : bin_of(v)] += weight;
        }
    }
}
} // namespace sim
