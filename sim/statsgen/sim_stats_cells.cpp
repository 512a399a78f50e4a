#include "sim/statsgen/sim_stats_cells.h"

#include <algorithm>
#include <cmath>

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
    for (uint32_t y = cell.y0; y < cell.y1; ++y)
        for (uint32_t x = cell.x0; x < cell.x1; ++x)
        {
            const uint16_t v = f.At(x, y);
            const uint8_t plane = f.layout.plane[f.Position(x, y)] & 7;
            sum[plane] += AboveBlack(f, v);
            ++n[plane];
            out.saturated += v >= f.white ? 1 : 0;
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
    for (uint32_t y = cell.y0; y < cell.y1 && y + 2 < f.height; ++y)
        for (uint32_t x = cell.x0; x < cell.x1 && x + 2 < f.width; ++x)
        {
            if (f.layout.kind[f.Position(x, y)] != PixelKind::Green)
                continue;
            const int64_t across = f.At(x + 2, y) - f.At(x, y), down = f.At(x, y + 2) - f.At(x, y);
            sum[0] += static_cast<uint64_t>(across * across);
            sum[1] += static_cast<uint64_t>(down * down);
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
    for (uint32_t y = cell.y0; y < cell.y1; ++y)
        for (uint32_t x = cell.x0; x < cell.x1; ++x)
        {
            const uint32_t above = AboveBlack(f, f.At(x, y));
            const uint32_t bin = span != 0 ? (above * 255 + span / 2) / span : above >> shift;
            tables[f.layout.plane[f.Position(x, y)] & 7][std::min(bin, 255u)] += weight;
        }
}
} // namespace sim
