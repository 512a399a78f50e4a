/*
 * Measures a raw frame in memory, then serialises the results as tagged binary records.
 * GenerateStats runs the measuring functions first, which fill the plain fields of GeneratedStats.
 * The Write functions then copy those fields into its byte buffer in the order the options list,
 * so a record written before its measurement would carry unmeasured values. Each record is opened
 * by Begin, which appends zeroed space and notes where it starts; the writers then store
 * little-endian words at fixed offsets. Motion needs a previous frame of the same size and works
 * on both frames binned 2 x 2.
 */
#include "sim/statsgen/sim_statsgen.h"

#include "sim/statsgen/sim_stats_cells.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace sim
{
namespace
{
// The unit's record sizes and layouts.
constexpr uint32_t kRgbsSize = 248848, kRgbsCells = 6912, kRgbsBankValues = 1728;
// The size is a 16 byte header and seven planes of 1024 words: 16 + 7 * 4096 = 28688. WriteAf
// fills the first four planes and the last three stay zero.
constexpr uint32_t kAfSize = 28688, kAfCells = 1024;
// An 8 byte header and 8 tables of 256 words: 8 + 8192 = 8200.
constexpr uint32_t kHistogramSize = 8200;
constexpr uint32_t kMotionSize = 10088, kMotionEntryBytes = 28;
// Entries reserved per region, equal to columns times rows below (14 * 11 = 154, 12 * 10 = 120, 17
// * 5 = 85). The three tables must change together, and kMotionSize with them: 32 + 359 * 28 =
// 10084, and 4 bytes are left at the end.
constexpr uint32_t kMotionRoom[3] = {154, 120, 85};
constexpr uint32_t kMotionColumns[3] = {14, 12, 17};
constexpr uint32_t kMotionRows[3] = {11, 10, 5};
constexpr uint32_t kPlaceholderSize = 24;

// Motion search on the 2 x 2 binned frame: blocks of 8 x 8 binned pixels, searched 10 across and 2 down.
constexpr int kBlock = 8, kSearchX = 10, kSearchY = 2;
constexpr int kTextureRange = 200; // binned digital numbers a block must span to be matched
// A match is unique when every offset more than one step from it differs at least this much more.
constexpr int64_t kUniqueness = 2;
// Per unbinned pixel; Motion compares sums of four pixels and so multiplies it by 4, to 48.
constexpr int kMatchTolerance = 12;

// Stores the low byte first whatever the host's byte order. There is no bounds check: the four
// bytes must already exist, which Begin's resize provides.
void Put32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
    b[at + 2] = static_cast<uint8_t>(v >> 16);
    b[at + 3] = static_cast<uint8_t>(v >> 24);
}

// Returns an offset and not a pointer, because the next record's resize may move the buffer. The
// size field holds the unpadded size, while the space taken is rounded up to a multiple of 8 so
// that the next record starts aligned: a size of 20 would take 24 bytes.
size_t Begin(std::vector<uint8_t> &b, GeneratedStats &g, uint32_t id, uint32_t size)
{
    const size_t at = b.size();
    b.resize(at + ((size + 7u) & ~7u), 0);
    Put32(b, at, id);
    Put32(b, at + 4, size);
    g.records.emplace_back(id, static_cast<uint32_t>(at));
    return at;
}

// The cells of a w x h grid laid evenly over the frame.
CellRange Cell(const RawFrame &f, uint32_t w, uint32_t h, uint32_t c, uint32_t r)
{
    // Dividing after multiplying makes each cell end where the next begins, so the grid covers the
    // frame without gaps or overlap and the remainder is spread: 10 columns in 3 cells give 0-3,
    // 3-6 and 6-10. A grid no wider or higher than the frame leaves no cell empty, which
    // GenerateStats checks.
    return {c * f.width / w, (c + 1) * f.width / w, r * f.height / h, (r + 1) * f.height / h};
}

void RgbsGrid(const RawFrame &f, const StatsOptions &o, GeneratedStats &g)
{
    g.rgbs_width = o.rgbs_width;
    g.rgbs_height = o.rgbs_height;
    const uint32_t cells = o.rgbs_width * o.rgbs_height;
    for (auto &p : g.rgbs_planes)
        p.assign(cells, 0);
    g.saturated.assign(cells, 0);
    for (uint32_t r = 0; r < o.rgbs_height; ++r)
        for (uint32_t c = 0; c < o.rgbs_width; ++c)
        {
            const CellMeans m = MeasureCellMeans(f, Cell(f, o.rgbs_width, o.rgbs_height, c, r), o.rgbs_bits);
            const uint32_t k = r * o.rgbs_width + c;
            for (uint32_t p = 0; p < 8; ++p)
                g.rgbs_planes[p][k] = m.planes[p];
            g.saturated[k] = m.saturated;
        }
}

void WriteRgbs(std::vector<uint8_t> &b, GeneratedStats &g)
{
    const size_t at = Begin(b, g, 102, kRgbsSize);
    Put32(b, at + 8, g.rgbs_width);
    Put32(b, at + 12, g.rgbs_height);
    const uint32_t cells = g.rgbs_width * g.rgbs_height;
    // Planes lie kRgbsCells words apart however small the grid is, while cells within a plane are
    // packed by the grid's own width. Words past the last cell stay zero.
    for (uint32_t p = 0; p < 8; ++p)
        for (uint32_t k = 0; k < cells; ++k)
            Put32(b, at + 16 + 4 * (static_cast<size_t>(p) * kRgbsCells + k), g.rgbs_planes[p][k]);
    // The saturation counts follow the eight planes in four banks, dealt out in turn: cell 5 goes
    // to bank 1, slot 1, which is word 1729. The highest possible cell, 6911, lands in bank 3,
    // slot 1727, the last word of the record.
    const size_t banks = at + 16 + 8 * 4 * static_cast<size_t>(kRgbsCells);
    for (uint32_t k = 0; k < cells; ++k)
        Put32(b, banks + 4 * (static_cast<size_t>(k % 4) * kRgbsBankValues + k / 4), g.saturated[k]);
}

// Two focus filters on the green pixels of each cell: the fine and the coarser band of detail across the rows. Blur
// lowers both, the fine band first.
void AfGrid(const RawFrame &f, const StatsOptions &o, GeneratedStats &g)
{
    g.af_width = o.af_width;
    g.af_height = o.af_height;
    const uint32_t cells = o.af_width * o.af_height;
    for (int i = 0; i < 2; ++i)
    {
        g.filter_eighth[i].assign(cells, 0);
        g.filter_full[i].assign(cells, 0);
        g.filter_exact[i].assign(cells, 0);
    }
    for (uint32_t r = 0; r < o.af_height; ++r)
        for (uint32_t c = 0; c < o.af_width; ++c)
        {
            const CellFilters m = MeasureCellFilters(f, Cell(f, o.af_width, o.af_height, c, r), o.af_bits);
            const uint32_t k = r * o.af_width + c;
            for (int i = 0; i < 2; ++i)
            {
                g.filter_exact[i][k] = m.exact[i];
                g.filter_eighth[i][k] = m.eighth[i];
                g.filter_full[i][k] = m.full[i];
            }
        }
}

void WriteAf(std::vector<uint8_t> &b, GeneratedStats &g)
{
    const size_t at = Begin(b, g, 101, kAfSize);
    Put32(b, at + 8, g.af_width);
    Put32(b, at + 12, g.af_height);
    // The order here is the order of the planes in the record: both filters at one eighth, then
    // both at full scale. The exact sums are not written to the buffer.
    const std::vector<uint32_t> *planes[4] = {&g.filter_eighth[0], &g.filter_eighth[1], &g.filter_full[0],
                                              &g.filter_full[1]};
    for (uint32_t p = 0; p < 4; ++p)
        for (uint32_t k = 0; k < planes[p]->size(); ++k)
            Put32(b, at + 16 + 4 * (static_cast<size_t>(p) * kAfCells + k), (*planes[p])[k]);
}

void Histograms(const RawFrame &f, GeneratedStats &g)
{
    // AddHistogramCounts adds to what the tables hold, so they must start from zero.
    for (auto &t : g.histograms)
        t.fill(0);
    // The counts take 32 tables of 1 KiB, so they are kept on the heap rather than the stack.
    const auto counts = std::make_unique<HistogramCounts>();
    AddCellHistograms(WholeRows(f), {0, f.width, 0, f.height}, 1, *counts);
    AddHistogramCounts(*counts, g.histograms);
}

void WriteHistograms(std::vector<uint8_t> &b, GeneratedStats &g)
{
    const size_t at = Begin(b, g, 103, kHistogramSize);
    for (uint32_t t = 0; t < 8; ++t)
        for (uint32_t i = 0; i < 256; ++i)
            Put32(b, at + 8 + 4 * (static_cast<size_t>(t) * 256 + i), g.histograms[t][i]);
}

// The frame binned 2 x 2, which every pattern of 2 x 2 blocks shares.
std::vector<int> Binned(const RawFrame &f)
{
    // An odd last column or row is dropped. Each output value is the sum of its four pixels, not
    // their mean, so thresholds applied to it are four times those of a single pixel.
    const uint32_t w = f.width / 2, h = f.height / 2;
    std::vector<int> out(static_cast<size_t>(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            out[static_cast<size_t>(y) * w + x] =
                f.At(2 * x, 2 * y) + f.At(2 * x + 1, 2 * y) + f.At(2 * x, 2 * y + 1) + f.At(2 * x + 1, 2 * y + 1);
    return out;
}

// Block matching of the previous frame's blocks in this frame: the best offset by absolute differences, and as
// match count the pixels of the block within tolerance there; a block without texture has no matches.
void Motion(const RawFrame &f, const RawFrame &previous, GeneratedStats &g)
{
    const int w = static_cast<int>(f.width / 2), h = static_cast<int>(f.height / 2);
    const std::vector<int> now = Binned(f), before = Binned(previous);
    for (uint32_t region = 0; region < 3; ++region)
    {
        const uint32_t columns = kMotionColumns[region], rows = kMotionRows[region];
        g.region_columns[region] = columns;
        g.region_rows[region] = rows;
        g.regions[region].clear();
        for (uint32_t r = 0; r < rows; ++r)
            for (uint32_t c = 0; c < columns; ++c)
            {
                // Block centres spread over the frame, clear of the search margin.
                const int margin_x = kBlock / 2 + kSearchX, margin_y = kBlock / 2 + kSearchY;
                // With w = 320 the margin is 14, and the first of 14 columns is centred at 14 +
                // int(292 * 0.5 / 14) = 24. The margin of half a block plus the search range keeps
                // every shifted block inside the binned frame, so the loops below index without
                // checks.
                const int bx = margin_x + static_cast<int>((w - 2 * margin_x) * (c + 0.5) / columns);
                const int by = margin_y + static_cast<int>((h - 2 * margin_y) * (r + 0.5) / rows);
                // The block's darkest and brightest binned values. The start values lie outside
                // what sums of four 16 bit pixels can reach, so the first pixel replaces both.
                int lo = 1 << 30, hi = -1;
                for (int y = by - kBlock / 2; y < by + kBlock / 2; ++y)
                    for (int x = bx - kBlock / 2; x < bx + kBlock / 2; ++x)
                    {
                        lo = std::min(lo, before[static_cast<size_t>(y) * w + x]);
                        hi = std::max(hi, before[static_cast<size_t>(y) * w + x]);
                    }
                int best_dx = 0, best_dy = 0;
                int64_t best = INT64_MAX;
                for (int dy = -kSearchY; dy <= kSearchY; ++dy)
                    for (int dx = -kSearchX; dx <= kSearchX; ++dx)
                    {
                        int64_t sad = 0;
                        for (int y = by - kBlock / 2; y < by + kBlock / 2; ++y)
                            for (int x = bx - kBlock / 2; x < bx + kBlock / 2; ++x)
                                sad += std::abs(now[static_cast<size_t>(y + dy) * w + x + dx] -
                                                before[static_cast<size_t>(y) * w + x]);
                        // Ties go to the smallest movement.
                        if (sad < best ||
                            (sad == best && std::abs(dx) + std::abs(dy) < std::abs(best_dx) + std::abs(best_dy)))
                        {
                            best = sad;
                            best_dx = dx;
                            best_dy = dy;
                        }
                    }
                // The best difference among offsets outside the 3 x 3 around the winner. Direct
                // neighbours are left out because a true match also lowers their differences. The
                // search has 21 x 5 offsets, so some always remain and this ends as a real sum.
                int64_t runner_up = INT64_MAX;
                for (int dy = -kSearchY; dy <= kSearchY; ++dy)
                    for (int dx = -kSearchX; dx <= kSearchX; ++dx)
                    {
                        if (std::abs(dx - best_dx) <= 1 && std::abs(dy - best_dy) <= 1)
                            continue;
                        int64_t sad = 0;
                        for (int y = by - kBlock / 2; y < by + kBlock / 2; ++y)
                            for (int x = bx - kBlock / 2; x < bx + kBlock / 2; ++x)
                                sad += std::abs(now[static_cast<size_t>(y + dy) * w + x + dx] -
                                                before[static_cast<size_t>(y) * w + x]);
                        runner_up = std::min(runner_up, sad);
                    }
                int32_t matches = 0;
                // Blocks failing either test keep a count of 0 but are still recorded. With a best
                // difference of 300, the runner-up must reach 600.
                if (hi - lo >= kTextureRange && runner_up >= kUniqueness * best)
                    for (int y = by - kBlock / 2; y < by + kBlock / 2; ++y)
                        for (int x = bx - kBlock / 2; x < bx + kBlock / 2; ++x)
                            matches += std::abs(now[static_cast<size_t>(y + best_dy) * w + x + best_dx] -
                                                before[static_cast<size_t>(y) * w + x]) <= kMatchTolerance * 4
                                           ? 4
                                           : 0;
                // Doubling turns binned positions into full frame pixels: first the block's centre
                // in the previous frame, then where it was found in this one. Each binned pixel
                // counted 4 above for the same reason, so a full match is 8 * 8 * 4 = 256. Entries
                // are pushed row by row, and WriteMotion keeps that order.
                g.regions[region].push_back({2 * bx, 2 * by, 2 * (bx + best_dx), 2 * (by + best_dy), matches});
            }
    }
}

void WriteMotion(std::vector<uint8_t> &b, GeneratedStats &g)
{
    const size_t at = Begin(b, g, 104, kMotionSize);
    size_t entry = at + 32;
    for (uint32_t region = 0; region < 3; ++region)
    {
        Put32(b, at + 8 + 8 * region, g.region_columns[region]);
        Put32(b, at + 12 + 8 * region, g.region_rows[region]);
        // The entry offset advances even for absent entries, so each region starts at a fixed
        // place: 32, 4344 and 7704 bytes into the record. Without a motion search the lists are
        // empty and the entries stay zero.
        for (uint32_t i = 0; i < kMotionRoom[region]; ++i, entry += kMotionEntryBytes)
        {
            if (i >= g.regions[region].size())
                continue;
            const StatsVector &v = g.regions[region][i];
            Put32(b, entry, static_cast<uint32_t>(v.first_x));
            Put32(b, entry + 4, static_cast<uint32_t>(v.first_y));
            Put32(b, entry + 8, static_cast<uint32_t>(v.second_x));
            Put32(b, entry + 12, static_cast<uint32_t>(v.second_y));
            // Five of the entry's seven words are written; the last 8 bytes stay zero.
            Put32(b, entry + 16, static_cast<uint32_t>(v.matches));
        }
    }
}
} // namespace

GeneratedStats GenerateStats(const RawFrame &current, const RawFrame *previous, const StatsOptions &o)
{
    GeneratedStats g;
    // The cell limits keep the writers inside their fixed planes, and the size limits give every
    // cell at least one pixel. A request that fails returns with no records and an empty result,
    // not an error.
    if (current.width < 4 || current.height < 4 || o.rgbs_width * o.rgbs_height > kRgbsCells ||
        o.af_width * o.af_height > kAfCells || o.rgbs_width > current.width || o.rgbs_height > current.height ||
        o.af_width > current.width || o.af_height > current.height)
        return g;
    RgbsGrid(current, o, g);
    AfGrid(current, o, g);
    Histograms(current, g);
    // Motion needs a binned frame more than 36 wide and more than 20 high, which is above the 28
    // and 12 its margins take up. If this fails, a requested record 104 is still written, without
    // vectors.
    const bool motion = previous != nullptr && previous->width == current.width && previous->height == current.height &&
                        current.width / 2 > 2 * (kBlock + kSearchX) && current.height / 2 > 2 * (kBlock + kSearchY);
    if (motion)
        Motion(current, *previous, g);
    // The caller's list decides which records appear and in what sequence. An id listed twice is
    // written twice, and an unknown one is skipped.
    for (uint32_t id : o.order)
        switch (id)
        {
        case 101:
            WriteAf(g.buffer, g);
            break;
        case 102:
            WriteRgbs(g.buffer, g);
            break;
        case 103:
            WriteHistograms(g.buffer, g);
            break;
        case 104:
            WriteMotion(g.buffer, g);
            break;
        // These records carry their id and size, and the remaining 16 bytes are zero.
        case 106:
        case 107:
        case 108:
            Begin(g.buffer, g, id, kPlaceholderSize);
            break;
        default:
            break;
        }
    return g;
}
} // namespace sim
