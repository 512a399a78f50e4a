#include "imath/ka_ulo_lanes.h"
#include "ispctl/ka_isp_vyr_context.h"
#include "ispctl/ka_isp_vyr_stats_decode.h"
#include "ulo/core/ka_ulo_bytes.h"
#include "ulo/tuning/ka_cmc.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

using ka_ulo_lanes::InLanes;

namespace
{
constexpr uint32_t kPlaneBytes = 4 * ka_isp_vyr_rgbs_record_cells;
constexpr uint32_t kBankBytes = 4 * ka_isp_vyr_rgbs_bank_values;
constexpr uint32_t kPlanesOffset = 16;
constexpr uint32_t kBanksOffset = kPlanesOffset + 8 * kPlaneBytes;

// Where the statistics-mask record keeps its mask, after the parser fixed its run pointer up.
constexpr uint32_t kMaskWidthOffset = 8;
constexpr uint32_t kMaskHeightOffset = 10;
constexpr uint32_t kMaskRunCountOffset = 12;
constexpr uint32_t kMaskRunsOffset = 16;

uint16_t ColourOrder(const ka_isp_vyr_context &context)
{
    if (context.cmc == nullptr || context.cmc->color_filter == nullptr)
        return 0;
    return context.cmc->color_filter->color_order;
}

uint8_t ClampByte(uint32_t raw)
{
    const int32_t v = static_cast<int32_t>(raw);
    return static_cast<uint8_t>(std::clamp<int32_t>(v, 0, 255));
}

// The saturated-pixel count of cell k: entry k div 4 of bank k mod 4.
uint8_t Saturation(const ka_isp_vyr_stats_plane banks[4], uint32_t k)
{
    return ClampByte(banks[k % 4][k / 4]);
}

struct Limits
{
    int32_t max;
    uint32_t shift;
    uint8_t operator()(uint32_t raw) const
    {
        return static_cast<uint8_t>(std::clamp<int32_t>(static_cast<int32_t>(raw), 0, max) >> shift);
    }
};

// A channel less its infrared share, never below 0.
uint8_t Subtract(uint8_t x, uint16_t coefficient, uint8_t ir)
{
    const int32_t v = x - ((static_cast<int32_t>(coefficient) * ir) >> 8);
    return static_cast<uint8_t>(std::max(v, 0));
}

int32_t NearestAwayFromZero(float x)
{
    return static_cast<int32_t>(x > 0 ? std::floor(x + 0.5f) : std::ceil(x - 0.5f));
}

// Coefficient index of every grid cell. A grid one cell wide or high takes the coefficients' column or row 0.
struct CoefficientLookup
{
    const ka_isp_vyr_ir_coefficient_grid &grid;
    float fx, fy;
    CoefficientLookup(const ka_isp_vyr_ir_coefficient_grid &g, uint32_t w, uint32_t h)
        : grid(g), fx(w > 1 ? static_cast<float>(g.width - 1) / static_cast<float>(w - 1) : 0.0f),
          fy(h > 1 ? static_cast<float>(g.height - 1) / static_cast<float>(h - 1) : 0.0f)
    {
    }
    uint64_t operator()(uint32_t row, uint32_t column) const
    {
        // Rounding cannot leave the grid, but a float step may land a hair past its last index.
        const uint32_t ry = std::min<uint32_t>(NearestAwayFromZero(row * fy), grid.height - 1);
        const uint32_t rx = std::min<uint32_t>(NearestAwayFromZero(column * fx), grid.width - 1);
        return static_cast<uint64_t>(ry) * grid.width + rx;
    }
};

// What both RGB-IR conversions share: the grids' sizes, then per cell its coefficient index, saturation and
// infrared level; `convert` writes the colour bytes.
template <typename Convert>
void ForEachIrCell(const ka_isp_vyr_stats_plane &ir_plane, const ka_isp_vyr_stats_plane banks[4], uint32_t w,
                   uint32_t h, const ka_isp_vyr_ir_coefficient_grid &coefficients, Limits limits,
                   ka_isp_vyr_rgbs_grid *grid, ka_isp_vyr_ir_grid *ir_grid, Convert convert)
{
    ir_grid->width = grid->width = static_cast<uint16_t>(w);
    ir_grid->height = grid->height = static_cast<uint16_t>(h);
    grid->layout_flag = 0;
    const CoefficientLookup lookup(coefficients, w, h);
    for (uint32_t r = 0; r < h; ++r)
        for (uint32_t c = 0; c < w; ++c)
        {
            const uint32_t k = r * w + c;
            ka_isp_vyr_rgbs_cell &cell = grid->cells[k];
            cell.saturation = Saturation(banks, k);
            const uint8_t ir = limits(ir_plane[k]);
            ir_grid->cells[k] = ir;
            convert(cell, k, lookup(r, c), ir);
        }
}

// A saturated cell's colour bytes that read 0 are taken as full.
void FillEmpty(ka_isp_vyr_rgbs_cell &cell)
{
    uint8_t *bytes = &cell.gr;
    for (uint32_t j = 0; j < 4; ++j)
        if (bytes[j] == 0)
            bytes[j] = 255;
}

// The same on the four colour bytes of a cell in one word (or on lanes of such words): each byte that reads 0 becomes
// 255. A byte's low seven bits plus 127 carry into its top bit unless they are all 0, and no carry leaves a byte.
template <class Word> void FillEmptyBytes(Word &bytes)
{
    const Word some = ((bytes & 0x7F7F7F7Fu) + 0x7F7F7F7Fu) | bytes;
    const Word empty = ~some & 0x80808080u;
    bytes |= (empty >> 7) * 0xFFu;
}

// What the Bayer conversion's lane loop reads and writes for one grid. The byte stores could alias the planes' and
// banks' records: their pointers are read once, into this.
struct BayerBlocks
{
    const uint8_t *plane[4]; // the grid's four colour planes
    const uint8_t *bank[4];  // the saturation banks, or null where the grid keeps the counts its cells hold
    uint8_t *out;            // the grid's cells
    int32_t max;
    int32_t shift;
    uint32_t threshold; // a saturated cell's repair from this count on; 0: none
};

template <int N> struct WideLanesOf
{
    typedef uint64_t U __attribute__((vector_size(8 * N)));
};

// Lanes From to From + n - 1 of v, n the sequence's length.
template <size_t From, class Out, class In, size_t... I> void Take(const In &v, Out *out, std::index_sequence<I...>)
{
    *out = __builtin_shufflevector(v, v, (I + From)...);
}

// v with each pair of lanes swapped.
template <class V, size_t... I> void SwapPairs(const V &v, V *out, std::index_sequence<I...>)
{
    *out = __builtin_shufflevector(v, v, (I ^ 1)...);
}

// The pairs of cells CellPairs formed, ten bytes at a time in order: each 16-byte store's last six bytes fall on
// what the next one writes (the last one's on the two cells after the lanes').
template <class Pairs, size_t... L> void StorePairs(uint8_t *out, const Pairs &v, std::index_sequence<L...>)
{
    typedef uint64_t Two __attribute__((vector_size(16)));
    Two pair;
    ((pair = __builtin_shufflevector(v, v, 2 * L, 2 * L + 1), std::memcpy(out + 10 * L, &pair, sizeof pair)), ...);
}

// Cells From to From + n - 1 of the lanes' colour words and saturation counts (n = N / 2), each pair of them as its
// ten bytes in the 128 bits of two 64-bit lanes: each cell's five bytes in its lane, then the high lane's moved up
// into the low one's top three bytes and its own low two (the top six bytes 0).
template <int N, size_t From, class Lanes>
void CellPairs(const Lanes &colours, const Lanes &saturation, typename WideLanesOf<N / 2>::U *out)
{
    typedef typename WideLanesOf<N / 2>::U Pairs;
    typedef typename ka_ulo_lanes::LanesOf<N / 2>::W Half;
    Half c, sat;
    Take<From>(reinterpret_cast<const typename ka_ulo_lanes::LanesOf<N>::W &>(colours), &c,
               std::make_index_sequence<N / 2>());
    Take<From>(reinterpret_cast<const typename ka_ulo_lanes::LanesOf<N>::W &>(saturation), &sat,
               std::make_index_sequence<N / 2>());
    const Pairs v = __builtin_convertvector(c, Pairs) | __builtin_convertvector(sat, Pairs) << 32;
    Pairs swapped, even;
    SwapPairs(v, &swapped, std::make_index_sequence<N / 2>());
    for (uint32_t l = 0; l < N / 2; ++l)
        even[l] = l % 2 == 0 ? ~uint64_t{0} : 0;
    *out = ((v | swapped << 40) & even) | ((v >> 24) & ~even);
}

// Lanes a0 b0 a1 b1 ... of a and b, 2 q of them for q lanes each (q = the sequence's length / 2).
template <class Out, class In, size_t... I> void Zip(const In &a, const In &b, Out *out, std::index_sequence<I...>)
{
    constexpr size_t q = sizeof...(I) / 2;
    *out = __builtin_shufflevector(a, b, (I % 2 == 0 ? I / 2 : q + I / 2)...);
}

static_assert(sizeof(ka_isp_vyr_rgbs_cell) == 5 && offsetof(ka_isp_vyr_rgbs_cell, saturation) == 4);

// Cells k to k + N - 1 side by side, from k = 0 while two cells follow them; returns the first cell not done. Each
// plane's N values are limited at once and the cells' colour bytes formed as one word each; the saturation counts
// of four cells are entry k / 4 of the four banks. The cells go out two at a time as 16-byte stores of ten bytes
// each (see StorePairs), so the two cells after the last one must exist.
template <int N> uint64_t BayerLanes(const BayerBlocks &blocks, uint64_t cells)
{
    const BayerBlocks b = blocks; // held apart from the stores
    typedef typename ka_ulo_lanes::LanesOf<N>::I Lanes;
    typedef typename ka_ulo_lanes::LanesOf<N>::W Words;
    typedef typename ka_ulo_lanes::LanesOf<N / 4>::I Quarter;
    typedef typename ka_ulo_lanes::LanesOf<N / 2>::I Half;
    typedef typename WideLanesOf<N / 4>::U HalfPairs;
    typedef typename WideLanesOf<N / 2>::U Pairs;
    // The records are little-endian: elsewhere the cells go one by one.
    if constexpr (std::endian::native != std::endian::little)
        return 0;
    const Lanes zero = {}, top = zero + b.max, byte = zero + 255, threshold = zero + static_cast<int32_t>(b.threshold);
    const int32_t shift = b.shift;
    // In place (vectors passed by value would take another calling convention in the plain form).
    auto clamp = [&](Lanes &v, const Lanes &hi) {
        v = v > hi ? hi : v;
        v = v < zero ? zero : v;
    };
    uint64_t k = 0;
    for (; k + N + 2 <= cells; k += N)
    {
        Lanes colours = zero, v;
        const auto byte_of = [&](uint32_t j) {
            std::memcpy(&v, b.plane[j] + 4 * k, sizeof v);
            clamp(v, top);
            colours |= (v >> shift) << (8 * j);
        };
        byte_of(0);
        byte_of(1);
        byte_of(2);
        byte_of(3);
        uint8_t *const cell = b.out + 5 * k;
        Lanes saturation;
        if (b.bank[0] != nullptr)
        {
            // Entries k / 4 on of the four banks, zipped into cell order.
            Quarter b0, b1, b2, b3;
            std::memcpy(&b0, b.bank[0] + k, sizeof b0);
            std::memcpy(&b1, b.bank[1] + k, sizeof b1);
            std::memcpy(&b2, b.bank[2] + k, sizeof b2);
            std::memcpy(&b3, b.bank[3] + k, sizeof b3);
            Half low, high;
            Zip(b0, b1, &low, std::make_index_sequence<N / 2>());
            Zip(b2, b3, &high, std::make_index_sequence<N / 2>());
            Pairs pairs;
            Zip(reinterpret_cast<HalfPairs>(low), reinterpret_cast<HalfPairs>(high), &pairs,
                std::make_index_sequence<N / 2>());
            saturation = reinterpret_cast<Lanes>(pairs);
        }
        else
            for (uint32_t l = 0; l < N; ++l)
                saturation[l] = cell[5 * l + 4];
        clamp(saturation, byte);
        if (b.threshold != 0)
        {
            Words filled = reinterpret_cast<Words>(colours);
            FillEmptyBytes(filled);
            colours = saturation >= threshold ? reinterpret_cast<Lanes>(filled) : colours;
        }
        Pairs low, high;
        CellPairs<N, 0>(colours, saturation, &low);
        CellPairs<N, N / 2>(colours, saturation, &high);
        // The last store's overhang reaches the next cell's count, which a grid that keeps its counts reads next.
        const uint8_t next_count = cell[5 * N + 4];
        StorePairs(cell, low, std::make_index_sequence<N / 4>());
        StorePairs(cell + 5 * (N / 2), high, std::make_index_sequence<N / 4>());
        cell[5 * N + 4] = next_count;
    }
    return k;
}

uint64_t BayerLanesPlain(const BayerBlocks &b, uint64_t cells)
{
    return BayerLanes<4>(b, cells);
}
KA_ULO_WIDE_FORM uint64_t BayerLanesWide(const BayerBlocks &b, uint64_t cells)
{
    return BayerLanes<8>(b, cells);
}
KA_ULO_WIDEST_FORM uint64_t BayerLanesWidest(const BayerBlocks &b, uint64_t cells)
{
    return BayerLanes<16>(b, cells);
}

bool CoefficientsUsable(const ka_isp_vyr_ir_coefficient_grid *c)
{
    return c != nullptr && c->width != 0 && c->height != 0 && c->red != nullptr && c->green != nullptr &&
           c->blue != nullptr;
}

} // namespace

void ka_isp_vyr_rgbs_convert_bayer(const ka_isp_vyr_context &context, uint16_t code, uint32_t w, uint32_t h,
                                   const ka_isp_vyr_stats_plane planes_in[8], const ka_isp_vyr_stats_plane banks[4],
                                   ka_isp_vyr_rgbs_grid *const grids[2], uint32_t n)
{
    const bool pattern = context.has_colour_pattern != 0;
    const bool rgbir_4x4 = code >= 256 && code <= 263;
    const Limits limits = context.zeb_version == 1 && !pattern && !rgbir_4x4 ? Limits{65535, 8} : Limits{255, 0};
    uint64_t x_res = 0, y_res = 0;
    if (context.zeb_version == 1 && context.last_run_kernels != nullptr)
    {
        x_res = ka_ulo_get_u32(context.awb_stats_resolution + 24);
        y_res = ka_ulo_get_u32(context.awb_stats_resolution + 28);
    }
    uint64_t threshold = w != 0 && h != 0 ? ((x_res / w) * (y_res / h) * 3) / 4 : 0;
    threshold = std::min<uint64_t>(threshold, 255);

    ka_isp_vyr_stats_plane planes[8];
    std::copy(planes_in, planes_in + 8, planes);
    const ka_isp_vyr_stats_plane *sources[2] = {planes, planes + 4};
    uint32_t saturation_grid = 0;
    if (pattern)
    {
        const uint8_t *counts = context.stats_state->colour_counts;
        // A channel the pattern lacks takes the other green of its set.
        if (counts[0] == 0)
            planes[0] = planes[3];
        if (counts[3] == 0)
            planes[3] = planes[0];
        if (counts[4] == 0)
            planes[4] = planes[7];
        if (counts[7] == 0)
            planes[7] = planes[4];
        sources[0] = planes + 4;
        sources[1] = planes;
        saturation_grid = 1;
    }
    const uint64_t cells = static_cast<uint64_t>(w) * h;
    for (uint32_t g = 0; g < n; ++g)
    {
        ka_isp_vyr_rgbs_grid &grid = *grids[g];
        grid.width = static_cast<uint16_t>(w);
        grid.height = static_cast<uint16_t>(h);
        const ka_isp_vyr_stats_plane *src = sources[g];
        const bool own_saturation = g == saturation_grid;
        BayerBlocks blocks{{src[0].bytes, src[1].bytes, src[2].bytes, src[3].bytes},
                           {},
                           reinterpret_cast<uint8_t *>(grid.cells),
                           limits.max,
                           static_cast<int32_t>(limits.shift),
                           static_cast<uint32_t>(threshold)};
        if (own_saturation)
            for (uint32_t j = 0; j < 4; ++j)
                blocks.bank[j] = banks[j].bytes;
        uint64_t k = InLanes(BayerLanesPlain, BayerLanesWide, BayerLanesWidest, blocks, cells);
        for (; k < cells; ++k)
        {
            ka_isp_vyr_rgbs_cell &cell = grid.cells[k];
            if (own_saturation)
                cell.saturation = Saturation(banks, static_cast<uint32_t>(k));
            uint8_t *bytes = &cell.gr;
            for (uint32_t j = 0; j < 4; ++j)
                bytes[j] = limits(src[j][static_cast<uint32_t>(k)]);
            if (threshold != 0 && cell.saturation >= threshold)
                FillEmpty(cell);
        }
        grid.layout_flag = pattern ? 0 : 1;
    }
}

void ka_isp_vyr_rgbs_convert_linear16(uint32_t w, uint32_t h, const ka_isp_vyr_stats_plane planes[8],
                                      const ka_isp_vyr_stats_plane banks[4], ka_isp_vyr_rgbs_grid *const grids[2],
                                      uint32_t n)
{
    const uint64_t cells = static_cast<uint64_t>(w) * h;
    for (uint32_t g = 0; g < n; ++g)
    {
        ka_isp_vyr_rgbs_grid &grid = *grids[g];
        grid.width = static_cast<uint16_t>(w);
        grid.height = static_cast<uint16_t>(h);
        for (uint32_t k = 0; k < cells; ++k)
        {
            ka_isp_vyr_rgbs_cell &cell = grid.cells[k];
            if (g == 0)
                cell.saturation = Saturation(banks, k);
            uint8_t *bytes = &cell.gr;
            for (uint32_t j = 0; j < 4; ++j)
                bytes[j] = static_cast<uint8_t>(ka_isp_vyr_scale_to_u8(static_cast<float>(planes[j][k]), 0, 65535));
        }
        grid.layout_flag = 1;
        grid.companded = 0;
    }
}

namespace
{

// The mask of the characterisation's statistics-mask record, when it has one whose runs lie inside it.
bool StatsMask(const ka_cmc *cmc, ka_cmc_stats_mask *view)
{
    if (cmc == nullptr || cmc->image_circle == nullptr)
        return false;
    const uint8_t *record = cmc->image_circle;
    const uint32_t size = ka_ulo_get_u32(record);
    if (size < kMaskRunsOffset + sizeof(uintptr_t))
        return false;
    uintptr_t runs = 0;
    std::memcpy(&runs, record + kMaskRunsOffset, sizeof runs);
    view->width = ka_ulo_get_u16(record + kMaskWidthOffset);
    view->height = ka_ulo_get_u16(record + kMaskHeightOffset);
    view->run_count = ka_ulo_get_u32(record + kMaskRunCountOffset);
    const uintptr_t begin = reinterpret_cast<uintptr_t>(record), end = begin + size;
    if (view->run_count == 0 || view->width == 0 || view->height == 0 || runs < begin || runs > end ||
        (end - runs) / 4 < view->run_count)
        return false;
    view->runs = reinterpret_cast<const uint8_t *>(runs);
    return true;
}

void ApplyStatsMask(ka_isp_vyr_context &context, uint32_t w, uint32_t h, ka_isp_vyr_rgbs_grid *const grids[2],
                    uint32_t n)
{
    ka_cmc_stats_mask mask{};
    if (!StatsMask(context.cmc, &mask))
        return;
    ka_isp_vyr_stats_state &stats = *context.stats_state;
    if (stats.mask_width != w || stats.mask_height != h)
    {
        ka_isp_vyr_decode_stats_mask(mask, w, h, stats.mask);
        stats.mask_width = w;
        stats.mask_height = h;
    }
    // Only the cells the mask was expanded for carry its bytes.
    const uint64_t cells = static_cast<uint64_t>(w) * h;
    for (uint32_t g = 0; g < n; ++g)
    {
        const uint64_t own = std::min<uint64_t>(static_cast<uint64_t>(grids[g]->width) * grids[g]->height, cells);
        for (uint64_t k = 0; k < own; ++k)
            grids[g]->cells[k].saturation |= stats.mask[k];
    }
}

struct MaskRuns
{
    const ka_cmc_stats_mask *mask;
    uint32_t next = 1;
    uint8_t value = 0;
    int32_t left = 0;

    static uint8_t ValueOf(uint32_t run)
    {
        return (run >> 16) == 0 ? 255 : 0;
    }
    explicit MaskRuns(const ka_cmc_stats_mask &m) : mask(&m)
    {
        const uint32_t run = ka_ulo_get_u32(m.runs);
        value = ValueOf(run);
        left = static_cast<uint16_t>(run);
    }
    void Advance(uint64_t pixels)
    {
        int64_t d = left - static_cast<int64_t>(pixels);
        while (d <= 0 && next < mask->run_count)
        {
            const uint32_t run = ka_ulo_get_u32(mask->runs + 4 * static_cast<uint64_t>(next++));
            value = ValueOf(run);
            d += static_cast<uint16_t>(run);
        }
        left = static_cast<uint16_t>(d);
    }
};
} // namespace

int32_t ka_isp_vyr_scale_to_u8(float value, float lo, float hi)
{
    const float c = lo >= value ? lo : std::min(hi, value);
    const float r = (c - lo) * 255.0f / (hi - lo);
    return NearestAwayFromZero(r);
}

void ka_isp_vyr_decode_stats_mask(const ka_cmc_stats_mask &mask, uint32_t w, uint32_t h, uint8_t *out)
{
    if (out == nullptr || mask.runs == nullptr || mask.run_count == 0 || w == 0 || h == 0)
        return;
    MaskRuns runs(mask);
    const float sx = static_cast<float>(mask.width) / static_cast<float>(w);
    const float sy = static_cast<float>(mask.height) / static_cast<float>(h);
    auto write_row = [&](uint8_t *row) {
        float ax = 0.0f;
        for (uint32_t j = 0; j < w;)
        {
            while (j < w && ax < 1.0f)
            {
                row[j++] = runs.value;
                ax += sx;
            }
            const float whole = std::trunc(ax);
            runs.Advance(static_cast<uint64_t>(whole));
            ax -= whole;
        }
    };
    float ay = 1.0f;
    MaskRuns row_start = runs;
    for (uint32_t r = 0; r < h; ++r)
    {
        uint8_t *row = out + static_cast<uint64_t>(r) * w;
        if (ay >= 1.0f)
        {
            row_start = runs;
            write_row(row);
            ay -= 1.0f;
            const float whole = std::trunc(ay);
            runs.Advance(static_cast<uint64_t>(mask.width) * static_cast<uint64_t>(whole));
            ay -= whole;
        }
        else
        {
            // A mask shorter than the grid: its row repeats, as its pixels repeat along a row.
            const MaskRuns after = runs;
            runs = row_start;
            write_row(row);
            runs = after;
        }
        ay += sy;
    }
}

ka_err ka_isp_vyr_rgbs_convert_rgbir_single_green(const ka_isp_vyr_context *context,
                                                  const ka_isp_vyr_stats_plane planes[4],
                                                  const ka_isp_vyr_stats_plane banks[4], uint32_t w, uint32_t h,
                                                  const ka_isp_vyr_ir_coefficient_grid *coefficients,
                                                  ka_isp_vyr_rgbs_grid *grid, ka_isp_vyr_ir_grid *ir_grid)
{
    if (context == nullptr || planes == nullptr || banks == nullptr || !CoefficientsUsable(coefficients) ||
        grid == nullptr || ir_grid == nullptr)
        return ka_err_argument;
    for (uint32_t j = 0; j < 4; ++j)
        if (planes[j].bytes == nullptr || banks[j].bytes == nullptr)
            return ka_err_argument;
    const Limits limits =
        context->zeb_version == 1 && context->has_colour_pattern == 0 ? Limits{65535, 8} : Limits{255, 0};
    ForEachIrCell(planes[3], banks, w, h, *coefficients, limits, grid, ir_grid,
                  [&](ka_isp_vyr_rgbs_cell &cell, uint32_t k, uint64_t q, uint8_t ir) {
                      cell.r = Subtract(limits(planes[1][k]), coefficients->red[q], ir);
                      cell.gr = cell.gb = Subtract(limits(planes[0][k]), coefficients->green[q], ir);
                      cell.b = Subtract(limits(planes[2][k]), coefficients->blue[q], ir);
                  });
    return ka_err_none;
}

ka_err ka_isp_vyr_rgbs_convert_rgbir_two_green(const ka_isp_vyr_stats_plane planes[5],
                                               const ka_isp_vyr_stats_plane banks[4], uint32_t w, uint32_t h,
                                               const ka_isp_vyr_ir_coefficient_grid *coefficients,
                                               ka_isp_vyr_rgbs_grid *grid, ka_isp_vyr_ir_grid *ir_grid)
{
    if (planes == nullptr || banks == nullptr || !CoefficientsUsable(coefficients) || grid == nullptr ||
        ir_grid == nullptr)
        return ka_err_argument;
    for (uint32_t j = 0; j < 5; ++j)
        if (planes[j].bytes == nullptr || (j < 4 && banks[j].bytes == nullptr))
            return ka_err_argument;
    const Limits limits{255, 0};
    // Peaks and sums in cell-byte order: first green, red, blue, second green (planes 0 to 3 alike).
    float peak[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    uint32_t sums[4] = {}, ir_sum = 0, counted = 0;
    ForEachIrCell(planes[4], banks, w, h, *coefficients, limits, grid, ir_grid,
                  [&](ka_isp_vyr_rgbs_cell &cell, uint32_t k, uint64_t q, uint8_t ir) {
                      const uint16_t coefficient[4] = {coefficients->green[q], coefficients->red[q],
                                                       coefficients->blue[q], coefficients->green[q]};
                      uint8_t *bytes = &cell.gr;
                      for (uint32_t j = 0; j < 4; ++j)
                      {
                          const uint8_t x = limits(planes[j][k]);
                          const uint8_t v = Subtract(x, coefficient[j], ir);
                          bytes[j] = v;
                          if (x >= 250 && v > 0)
                              peak[j] = std::max(peak[j], static_cast<float>(x) / static_cast<float>(v));
                      }
                      if (cell.saturation == 255)
                          for (uint32_t j = 0; j < 4; ++j)
                              if (bytes[j] == 0)
                                  bytes[j] = 255;
                      if (cell.saturation <= 5)
                      {
                          ir_sum += ir;
                          for (uint32_t j = 0; j < 4; ++j)
                              sums[j] += bytes[j];
                          ++counted;
                      }
                  });
    const uint32_t total = sums[0] + sums[1] + sums[2] + sums[3];
    ir_grid->ir_ratio = counted != 0 && total != 0 ? static_cast<float>(ir_sum * 4.0 / total) : 0.0f;
    const float m = *std::max_element(peak, peak + 4);
    ir_grid->saturation_gain = std::clamp((m - 1.0f) * 0.6f + 1.0f, 1.0f, 16.0f);
    return ka_err_none;
}

ka_err ka_isp_vyr_rgbs_grid_from_planes(ka_isp_vyr_context *context, uint32_t w, uint32_t h,
                                        const ka_isp_vyr_stats_plane planes[8], const ka_isp_vyr_stats_plane banks[4],
                                        const ka_isp_vyr_ir_coefficient_grid *coefficients,
                                        ka_isp_vyr_rgbs_grid **grids, ka_isp_vyr_ir_grid **ir_grid)
{
    if (context == nullptr || context->stats_state == nullptr || planes == nullptr || banks == nullptr ||
        grids == nullptr)
        return ka_err_corrupted;
    ka_isp_vyr_stats_state &stats = *context->stats_state;
    const uint64_t cells = static_cast<uint64_t>(w) * h;
    // The planes hold 6,912 cells, the work area's grids and the callers' the context's grid.
    if (w > 0xFFFF || h > 0xFFFF || cells > ka_isp_vyr_rgbs_record_cells ||
        cells > static_cast<uint64_t>(stats.grid_width) * stats.grid_height)
        return ka_err_corrupted;
    for (uint32_t j = 0; j < 8; ++j)
        if (planes[j].bytes == nullptr || planes[j].count < cells)
            return ka_err_corrupted;
    for (uint32_t j = 0; j < 4; ++j)
        if (banks[j].bytes == nullptr || static_cast<uint64_t>(banks[j].count) * 4 < cells)
            return ka_err_corrupted;
    const uint32_t n = context->has_colour_pattern != 0 ? 2 : 1;
    ka_isp_vyr_rgbs_grid *out[2] = {};
    for (uint32_t g = 0; g < n; ++g)
    {
        out[g] = grids[g] != nullptr ? grids[g] : (g < stats.exposure_count ? &stats.rgbs_grids[g] : nullptr);
        if (out[g] == nullptr || (cells != 0 && out[g]->cells == nullptr))
            return ka_err_corrupted;
    }
    ka_isp_vyr_ir_grid *ir = &stats.ir_grid;
    if (ir_grid != nullptr && *ir_grid != nullptr)
        ir = *ir_grid;
    if (cells != 0 && ir->cells == nullptr)
        return ka_err_corrupted;
    for (uint32_t g = 0; g < n; ++g)
        grids[g] = out[g];
    if (ir_grid != nullptr)
        *ir_grid = ir;

    const uint16_t code = ColourOrder(*context);
    ka_err result = ka_err_none;
    if (code >= 4 && code <= 11)
        result = ka_isp_vyr_rgbs_convert_rgbir_single_green(context, planes, banks, w, h, coefficients, out[0], ir);
    else if (code >= 128 && code <= 131)
        ka_isp_vyr_rgbs_convert_linear16(w, h, planes, banks, out, n);
    else if (code >= 256 && code <= 263 && ir_grid != nullptr)
        result = ka_isp_vyr_rgbs_convert_rgbir_two_green(planes, banks, w, h, coefficients, out[0], ir);
    else
        ka_isp_vyr_rgbs_convert_bayer(*context, code, w, h, planes, banks, out, n);
    ApplyStatsMask(*context, w, h, out, n);
    return result;
}

ka_err ka_isp_vyr_rgbs_grid_from_record(ka_isp_vyr_context *context, const ka_binary_data *buffer,
                                        const ka_isp_vyr_ir_coefficient_grid *coefficients,
                                        ka_isp_vyr_rgbs_grid **grids, ka_isp_vyr_ir_grid **ir_grid)
{
    const uint8_t *record =
        ka_isp_vyr_find_decoder_record(context, buffer, ka_isp_vyr_stats_rgbs, ka_isp_vyr_stats_size_102);
    if (record == nullptr || grids == nullptr)
        return ka_err_corrupted;
    ka_isp_vyr_stats_plane planes[8], banks[4];
    for (uint32_t j = 0; j < 8; ++j)
        planes[j] = {record + kPlanesOffset + j * kPlaneBytes, ka_isp_vyr_rgbs_record_cells};
    for (uint32_t j = 0; j < 4; ++j)
        banks[j] = {record + kBanksOffset + j * kBankBytes, ka_isp_vyr_rgbs_bank_values};
    return ka_isp_vyr_rgbs_grid_from_planes(context, ka_ulo_get_u32(record + 8), ka_ulo_get_u32(record + 12), planes,
                                            banks, coefficients, grids, ir_grid);
}

ka_err ka_isp_vyr_convert_rgbs_grid_ir(ka_isp_vyr_context *context, const ka_binary_data *buffer,
                                       const ka_isp_vyr_ir_coefficient_grid *coefficients, const void *reserved,
                                       ka_isp_vyr_rgbs_grid **grids, ka_isp_vyr_ir_grid **ir_grid)
{
    if (reserved != nullptr)
        return ka_err_argument;
    return ka_isp_vyr_rgbs_grid_from_record(context, buffer, coefficients, grids, ir_grid);
}

ka_err ka_isp_vyr_convert_rgbs_grid(ka_isp_vyr_context *context, const ka_binary_data *buffer,
                                    ka_isp_vyr_rgbs_grid **grids)
{
    return ka_isp_vyr_rgbs_grid_from_record(context, buffer, nullptr, grids, nullptr);
}
