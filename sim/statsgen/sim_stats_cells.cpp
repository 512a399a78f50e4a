#include "sim/statsgen/sim_stats_cells.h"

#include <algorithm>
#include <cmath>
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
    // A row's pixels take the planes of its pattern row by column modulo 4: summed by that phase, then by plane.
    uint32_t count[4] = {};
    for (uint32_t x = cell.x0; x < cell.x1; ++x)
        ++count[x % 4];
    for (uint32_t y = cell.y0; y < cell.y1; ++y)
    {
        const uint16_t *row = f.pixels.data() + static_cast<size_t>(y) * f.width;
        uint64_t phase[4] = {};
        uint32_t saturated = 0;
        uint32_t x = cell.x0;
        for (; x < cell.x1 && x % 4 != 0; ++x)
        {
            phase[x % 4] += AboveBlack(f, row[x]);
            saturated += row[x] >= f.white ? 1 : 0;
        }
        for (; x + 4 <= cell.x1; x += 4)
            for (uint32_t k = 0; k < 4; ++k)
            {
                phase[k] += AboveBlack(f, row[x + k]);
                saturated += row[x + k] >= f.white ? 1 : 0;
            }
        for (; x < cell.x1; ++x)
        {
            phase[x % 4] += AboveBlack(f, row[x]);
            saturated += row[x] >= f.white ? 1 : 0;
        }
        const uint8_t *planes = f.layout.plane + (y % 4) * 4;
        for (uint32_t k = 0; k < 4; ++k)
        {
            sum[planes[k] & 7] += phase[k];
            n[planes[k] & 7] += count[k];
        }
        out.saturated += saturated;
    }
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
    // The columns of a row's green pixels repeat every 4: each phase that is green is walked on its own.
    const uint32_t x_end = std::min(cell.x1, f.width > 2 ? f.width - 2 : 0);
    for (uint32_t y = cell.y0; y < cell.y1 && y + 2 < f.height; ++y)
    {
        const uint16_t *row = f.pixels.data() + static_cast<size_t>(y) * f.width, *below = row + 2 * f.width;
        for (uint32_t k = 0; k < 4; ++k)
        {
            if (f.layout.kind[(y % 4) * 4 + k] != PixelKind::Green)
                continue;
            uint32_t x = cell.x0 + (k + 4 - cell.x0 % 4) % 4;
            int64_t across_sum = 0, down_sum = 0;
            for (; x < x_end; x += 4)
            {
                const int32_t across = row[x + 2] - row[x], down = below[x] - row[x];
                across_sum += static_cast<int64_t>(across) * across;
                down_sum += static_cast<int64_t>(down) * down;
            }
            sum[0] += static_cast<uint64_t>(across_sum);
            sum[1] += static_cast<uint64_t>(down_sum);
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
    // The bin of every level up to white, worked out once: levels above it fall in the last bin or are worked out
    // one by one.
    const uint32_t levels = std::min<uint32_t>(f.white, 65535) + 1;
    if (cell.x0 >= cell.x1 || cell.y0 >= cell.y1)
        return;
    auto bin_of = [&](uint16_t v) {
        const uint32_t above = AboveBlack(f, v);
        return std::min(span != 0 ? (above * 255 + span / 2) / span : above >> shift, 255u);
    };
    const bool table = static_cast<uint64_t>(cell.x1 - cell.x0) * (cell.y1 - cell.y0) > 4ull * levels;
    std::vector<uint8_t> bins(table ? levels : 0);
    for (uint32_t v = 0; v < bins.size(); ++v)
        bins[v] = static_cast<uint8_t>(bin_of(static_cast<uint16_t>(v)));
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
