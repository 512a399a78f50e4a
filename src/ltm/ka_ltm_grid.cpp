// Grid tone curves: soft luminance histograms per grid cell, their cumulative distributions smoothed over the
// neighbouring cells, three local exponents per cell filtered over time, and one 7-segment curve per cell.
#include "cipr/ka_cipr_memory.h"
#include "imath/ka_ulo_history.h"
#include "imath/ka_ulo_lanes.h"
#include "ltm/ka_ltm_internal.h"
#include "ulo/ka_ulo_results.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>

namespace
{
constexpr uint32_t kBins = 32;
constexpr uint32_t kHistCells = ka_ltm_max_cols * ka_ltm_max_rows;
constexpr uint32_t kDivisor[6] = {5, 12, 24, 49, 80, 110};
constexpr float kKnots[7] = {1 / 32.0f, 3 / 32.0f, 6 / 32.0f, 10 / 32.0f, 16 / 32.0f, 24 / 32.0f, 32 / 32.0f};

enum class Source
{
    image,
    stats32,
    stats8
};

uint32_t CeilDiv(uint32_t a, uint32_t b)
{
    return static_cast<uint32_t>((static_cast<uint64_t>(a) + b - 1) / b);
}

uint32_t Round(float t)
{
    return static_cast<uint32_t>(t + 0.5f);
}

void FillIdentity(float *table)
{
    for (uint32_t i = 0; i < ka_ltm_table_size; ++i)
        table[i] = static_cast<float>(i) / 32767.0f;
}

// Piecewise-linear interpolation of u over the knots p with values q, in 1/64 steps.
int64_t Interpolate(int64_t u, const uint32_t *p, const uint32_t *q, uint32_t n)
{
    uint32_t j = 1;
    if (u > static_cast<int64_t>(p[1]))
    {
        j = n - 1;
        for (uint32_t k = 2; k < n; ++k)
        {
            if (u <= static_cast<int64_t>(p[k]))
            {
                j = k;
                break;
            }
        }
    }
    const int64_t pj = p[j], pj1 = p[j - 1], qj = q[j], qj1 = q[j - 1];
    if (u >= pj)
        return qj;
    if (u <= pj1)
        return qj1;
    return ((qj - qj1) * (((u - pj1) << 6) / (pj - pj1)) + (qj1 << 6)) >> 6;
}

bool TransferUsable(const ka_ltm_transfer_curve *t)
{
    return t->count >= 2 && t->count <= 16 && t->x[t->count - 1] != 0 && t->y[t->count - 1] != 0;
}

void RebuildTables(const ka_ltm_transfer_curve *t, ka_ltm_grid_work *work)
{
    const uint32_t n = t->count;
    const uint32_t x_max = t->x[n - 1];
    const uint32_t y_max = t->y[n - 1];
    for (uint32_t i = 0; i < ka_ltm_table_size; ++i)
    {
        const int64_t u_in = static_cast<int64_t>(static_cast<uint64_t>(i) * x_max / 32767);
        work->table_in[i] = static_cast<float>(Interpolate(u_in, t->x, t->y, n)) / static_cast<float>(y_max);
        const int64_t u_out = static_cast<int64_t>(static_cast<uint64_t>(i) * y_max / 32767);
        work->table_out[i] = static_cast<float>(Interpolate(u_out, t->y, t->x, n)) / static_cast<float>(x_max);
    }
    work->curve_cache = *t;
}

void AddSoft(float *bins, uint32_t b)
{
    b = std::min(b, kBins - 1);
    bins[b] += 0.5f;
    bins[b == 0 ? 0 : b - 1] += 0.25f;
    bins[std::min(b + 1, kBins - 1)] += 0.25f;
}

// Bins every visited point into the cell of its position; points whose cell lies outside the grid are skipped.
// The cell of each coordinate is found once. The soft counts are quarters: up to 2^22 of them in a bin its float
// sum is exact in any order, so below that the points are counted per bin as integers (in kSets sets by column,
// so that neighbouring points, mostly of one bin, do not wait on each other's count) and their quarters, two in the
// point's bin and one in each neighbour (the edge bin taking the one past it), become the same floats at the end.
constexpr uint32_t kSets = 4;

// Where a count lies: the counts of a cell together, so that a row's cells stay few cache lines, its sets one after
// another, so that a count is found from the bin by the address arithmetic alone.
constexpr size_t CountAt(uint32_t cell, uint32_t bin, uint32_t set)
{
    return (static_cast<size_t>(cell) * kSets + set) * kBins + bin;
}

// One image row to count: its points' cells (one run of columns per cell, the grid's points a leading run of
// the row), the counts of the row's first cell, and the bin of every sample value.
struct ImageRow
{
    const uint8_t *samples;
    uint32_t points;
    const uint32_t *col_of;
    const uint32_t *run_end;
    uint32_t *counts;
    const uint8_t *bin_of;
    uint16_t max_sample;
    uint8_t *wait;    // per cell column: the chunks still to count point by point
    uint8_t *backoff; // per cell column: how many chunks it waited last
};

// A point's value is the largest of its four 16-bit samples, at most max_sample, its bin that of the value. A
// vector of B bytes holds B / 8 points, the maximum of each found in its own 64-bit lane by two shifts; each value
// goes from the vector straight to its count, so that the row is read once, in order.
template <int B> struct SampleLanes
{
    typedef uint16_t V __attribute__((vector_size(B)));
    typedef uint64_t Q __attribute__((vector_size(B)));
};

// A run of points of one bin is counted in a register rather than point by point: in a smooth picture most of
// a cell's neighbouring points share a bin, and their counts would otherwise wait on each other. Where the bins
// change often (a noisy or detailed part) the test for the run costs more than it saves, so a cell column counts
// in chunks of kChunk vectors, and one whose chunk changed bin in more than a quarter of its vectors counts point
// by point for its next chunks, twice as many each time it is found so (up to kMaxWait), before it tries again.
constexpr uint32_t kChunk = 16;
constexpr uint8_t kMaxWait = 64;

template <int B>
inline void MaxOfPoints(const uint8_t *samples, const typename SampleLanes<B>::V &top, typename SampleLanes<B>::V *out)
{
    using V = typename SampleLanes<B>::V;
    using Q = typename SampleLanes<B>::Q;
    V v;
    std::memcpy(&v, samples, sizeof(v));
    V t = reinterpret_cast<V>(reinterpret_cast<Q>(v) >> 16);
    v = v > t ? v : t;
    t = reinterpret_cast<V>(reinterpret_cast<Q>(v) >> 32);
    v = v > t ? v : t;
    *out = v < top ? v : top;
}

template <int B> inline void CountImageRowBody(const ImageRow &r)
{
    using V = typename SampleLanes<B>::V;
    constexpr uint32_t kPoints = B / 8;
    const uint8_t *__restrict samples = r.samples;
    const uint8_t *__restrict bin_of = r.bin_of;
    V top;
    for (uint32_t k = 0; k < B / 2; ++k)
        top[k] = r.max_sample;
    for (uint32_t x = 0; x < r.points;)
    {
        const uint32_t col = r.col_of[x];
        uint32_t *__restrict c = r.counts + CountAt(col, 0, 0);
        const uint32_t end = r.run_end[x];
        uint8_t &wait = r.wait[col];
        uint8_t &backoff = r.backoff[col];
        uint32_t run_bin = 0, run = 0;
        while (x + kPoints <= end)
        {
            const uint32_t vectors = std::min((end - x) / kPoints, kChunk);
            const uint32_t stop = x + vectors * kPoints;
            if (wait != 0)
            {
                --wait;
                for (; x < stop; x += kPoints)
                {
                    V v;
                    MaxOfPoints<B>(samples + 8 * static_cast<size_t>(x), top, &v);
                    for (uint32_t k = 0; k < kPoints; ++k)
                        ++c[CountAt(0, bin_of[v[4 * k]], k % kSets)];
                }
                continue;
            }
            uint32_t changes = 0;
            for (; x < stop; x += kPoints)
            {
                V v;
                MaxOfPoints<B>(samples + 8 * static_cast<size_t>(x), top, &v);
                uint32_t bins[kPoints];
                bool same = true;
                for (uint32_t k = 0; k < kPoints; ++k)
                {
                    bins[k] = bin_of[v[4 * k]];
                    same &= bins[k] == run_bin;
                }
                if (same)
                {
                    run += kPoints;
                    continue;
                }
                // The run ends; the vector's last point starts the next one.
                ++changes;
                c[CountAt(0, run_bin, 0)] += run;
                run = 1;
                run_bin = bins[kPoints - 1];
                for (uint32_t k = 0; k + 1 < kPoints; ++k)
                    ++c[CountAt(0, bins[k], k % kSets)];
            }
            if (4 * changes > vectors)
            {
                backoff = static_cast<uint8_t>(std::clamp<uint32_t>(2u * backoff, 1u, kMaxWait));
                wait = backoff;
            }
            else
            {
                backoff = 0;
            }
        }
        c[CountAt(0, run_bin, 0)] += run;
        for (; x < end; ++x)
        {
            uint16_t p[4];
            std::memcpy(p, samples + 8 * static_cast<size_t>(x), sizeof(p));
            ++c[CountAt(0, bin_of[std::min(std::max(std::max(p[0], p[1]), std::max(p[2], p[3])), r.max_sample)], 0)];
        }
    }
}

void CountImageRowPlain(const ImageRow &r)
{
    CountImageRowBody<16>(r);
}

KA_ULO_WIDE_FORM void CountImageRowWide(const ImageRow &r)
{
    CountImageRowBody<32>(r);
}

KA_ULO_WIDEST_FORM void CountImageRowWidest(const ImageRow &r)
{
    CountImageRowBody<64>(r);
}

struct Binner
{
    float (*hist)[kBins];
    uint32_t cols, rows;
    std::unique_ptr<uint32_t[]> col_of, row_of;
    std::unique_ptr<uint32_t[]> quarters; // null: the float sums themselves
    std::unique_ptr<uint32_t[]> line;     // the bins of one row's points
    std::unique_ptr<uint32_t[]> run_end;  // past the last point of the cell of each point of a row
    std::unique_ptr<uint8_t[]> waits;     // ImageRow's wait and backoff for each cell column
    uint32_t width = 0;
    uint32_t in_cols = 0; // the points of a row before the first whose cell lies past the grid's columns
    bool ok;

    Binner(float (*h)[kBins], float s, uint32_t c, uint32_t r, uint32_t w, uint32_t height)
        : hist(h), cols(c), rows(r), col_of(new (std::nothrow) uint32_t[w]),
          row_of(new (std::nothrow) uint32_t[height]), line(new (std::nothrow) uint32_t[w]),
          run_end(new (std::nothrow) uint32_t[w]), width(w)
    {
        ok = col_of && row_of && line && run_end;
        for (uint32_t x = 0; ok && x < w; ++x)
            col_of[x] = Round(static_cast<float>(x) / s);
        for (uint32_t y = 0; ok && y < height; ++y)
            row_of[y] = Round(static_cast<float>(y) / s);
        // The cell column grows with x, so the points in the grid are a leading run of each row.
        while (ok && in_cols < w && col_of[in_cols] < cols)
            ++in_cols;
        for (uint32_t x = in_cols; ok && x-- > 0;)
            run_end[x] = x + 1 < in_cols && col_of[x + 1] == col_of[x] ? run_end[x + 1] : x + 1;
        // A bin takes at most three quarters a point, and only points of its own cell: the integers serve while the
        // fullest cell's points give fewer than 2^22 quarters, whatever the image's size.
        if (ok &&
            static_cast<uint64_t>(LongestRun(col_of.get(), in_cols)) * LongestRun(row_of.get(), height, rows) * 3 <
                (1ull << 22))
        {
            // Only the grid's rows of cells are counted.
            quarters.reset(new (std::nothrow) uint32_t[CountAt(rows * ka_ltm_max_cols, 0, 0)]());
            waits.reset(new (std::nothrow) uint8_t[2 * static_cast<size_t>(cols)]());
            ok = quarters != nullptr && waits != nullptr;
        }
    }

    // The most coordinates that share one cell, of the first n (only those below limit count): the cells grow
    // with the coordinate, so each cell's coordinates are one run.
    static uint32_t LongestRun(const uint32_t *cell, uint32_t n, uint32_t limit = UINT32_MAX)
    {
        uint32_t longest = 0;
        for (uint32_t i = 0, run = 0; i < n; ++i)
        {
            run = i != 0 && cell[i] == cell[i - 1] ? run + 1 : 1;
            if (cell[i] < limit)
                longest = std::max(longest, run);
        }
        return longest;
    }

    // Whether row y's points fall in the grid's rows at all.
    bool RowInGrid(uint32_t y) const
    {
        return row_of[y] < rows;
    }

    // Bins row y's points (their bins in line) into their cells, in the order of the points.
    void AddRow(uint32_t y)
    {
        const uint32_t row = row_of[y];
        if (row >= rows)
            return;
        const uint32_t *bins = line.get();
        if (!quarters)
        {
            for (uint32_t x = 0; x < in_cols; ++x)
                AddSoft(hist[row * ka_ltm_max_cols + col_of[x]], bins[x]);
            return;
        }
        uint32_t *first = CellCounts(row, 0);
        uint32_t x = 0;
        for (; x + 1 < in_cols; x += 2)
        {
            ++first[CountAt(col_of[x], std::min(bins[x], kBins - 1), 0)];
            ++first[CountAt(col_of[x + 1], std::min(bins[x + 1], kBins - 1), 1)];
        }
        if (x < in_cols)
            ++first[CountAt(col_of[x], std::min(bins[x], kBins - 1), 0)];
    }

    uint32_t *CellCounts(uint32_t row, uint32_t col) const
    {
        return quarters.get() + CountAt(row * ka_ltm_max_cols + col, 0, 0);
    }

    // Counts row y of the image straight into the cells; only with the integer counts.
    void AddImageRow(uint32_t y, const uint8_t *samples, const uint8_t *bin_of, uint16_t max_sample)
    {
        const uint32_t row = row_of[y];
        if (row >= rows)
            return;
        const ImageRow r{samples, in_cols,    col_of.get(), run_end.get(),     CellCounts(row, 0),
                         bin_of,  max_sample, waits.get(),  waits.get() + cols};
        ka_ulo_lanes::InLanes(CountImageRowPlain, CountImageRowWide, CountImageRowWidest, r);
    }

    void Finish()
    {
        if (!quarters)
            return;
        for (uint32_t cell = 0; cell < rows * ka_ltm_max_cols; ++cell)
        {
            uint32_t n[kBins] = {};
            for (uint32_t k = 0; k < kBins; ++k)
                for (uint32_t set = 0; set < kSets; ++set)
                    n[k] += quarters[CountAt(cell, k, set)];
            for (uint32_t k = 0; k < kBins; ++k)
            {
                const uint32_t below = k == 0 ? n[0] : n[k - 1];
                const uint32_t above = k == kBins - 1 ? n[kBins - 1] : n[k + 1];
                hist[cell][k] = static_cast<float>(2 * n[k] + below + above) * 0.25f;
            }
        }
    }
};

float CdfWeight(const ka_ulo_ae_results *exposure)
{
    if (exposure == nullptr)
        return 0.0f;
    const float l = exposure->scene_level;
    if (!(l > 100.0f))
        return 0.0f;
    if (l >= 1000.0f)
        return 1.0f;
    return (l - 100.0f) / 900.0f;
}

float Level(float lo, float hi, float fraction)
{
    const float p = std::ceil(32.0f * (lo + fraction * (hi - lo))) / 32.0f;
    return std::clamp(p, 1.0f / 32.0f, 1.0f);
}

float Clamp01(float v)
{
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}

uint16_t XWord(float v)
{
    return static_cast<uint16_t>(32768 + static_cast<uint32_t>(32767.0f * Clamp01(v)));
}

uint16_t YWord(float v)
{
    return static_cast<uint16_t>(32767.0f * Clamp01(v));
}

uint16_t SlopeWord(float s)
{
    return static_cast<uint16_t>(std::min(256.0f * s + 0.5f, 65535.0f));
}
} // namespace

ka_ltm_grid_work *ka_ltm_grid_work_create()
{
    auto *work = static_cast<ka_ltm_grid_work *>(KA_CIPR_CALLOC(1, sizeof(ka_ltm_grid_work)));
    if (work == nullptr)
        return nullptr;
    work->history = ka_ulo_history_create_float(1, 3, nullptr, ka_ltm_grid_values);
    if (work->history == nullptr)
    {
        KA_CIPR_FREE(work);
        return nullptr;
    }
    FillIdentity(work->table_out);
    FillIdentity(work->table_in);
    return work;
}

void ka_ltm_grid_work_reset(ka_ltm_grid_work *work)
{
    if (work == nullptr)
        return;
    ka_ulo_history_reset_float(work->history, nullptr);
    std::fill(std::begin(work->exponents), std::end(work->exponents), 0.0f);
    std::fill(std::begin(work->prev_exponents), std::end(work->prev_exponents), 0.0f);
}

void ka_ltm_grid_work_destroy(ka_ltm_grid_work *work)
{
    if (work == nullptr)
        return;
    ka_ulo_history_destroy(work->history);
    KA_CIPR_FREE(work);
}

void ka_ltm_grid_sample_bins(const float *table_in, uint64_t max_value, uint32_t max_sample, uint8_t *bins)
{
    // The table index of value v, v 32767 / max_value, kept as a quotient and remainder from value to value rather
    // than divided out for each.
    const uint64_t step = 32767 / max_value, step_rest = 32767 % max_value;
    uint64_t index = 0, rest = 0;
    for (uint32_t v = 0; v <= max_sample; ++v)
    {
        bins[v] = static_cast<uint8_t>(std::min(static_cast<uint32_t>(table_in[index] * 31.0f), kBins - 1));
        index += step;
        rest += step_rest;
        if (rest >= max_value)
        {
            rest -= max_value;
            ++index;
        }
    }
}

ka_err ka_ltm_grid_tone_curves(uint16_t width, uint16_t height, const ka_ltm_image_desc *image,
                               const ka_ltm_grid_stats8 *stats8, const ka_ltm_grid_stats32 *stats32,
                               const ka_ulo_ae_results *exposure, const ka_ltm_transfer_curve *transfer,
                               const ka_ltm_grid_block *grid, uint32_t grid_mode, ka_ltm_grid_work *work,
                               uint32_t frame_count, ka_ltm_result *result)
{
    if (grid == nullptr || work == nullptr || result == nullptr)
        return ka_err_argument;

    // Input selection.
    Source source;
    uint32_t in_width = 0, in_height = 0;
    uint64_t stride = 0;
    if (grid->input_mode == 1)
    {
        if (stats32 != nullptr && stats32->data != nullptr)
        {
            source = Source::stats32;
            in_width = stats32->width;
            in_height = stats32->height;
        }
        else if (stats8 != nullptr && stats8->data != nullptr)
        {
            source = Source::stats8;
            in_width = stats8->width;
            in_height = stats8->height;
        }
        else
        {
            return ka_err_argument;
        }
    }
    else if (grid->input_mode == 0)
    {
        if (image == nullptr || image->format != 6 || image->reserved != 0 || image->job == nullptr ||
            image->job->data == nullptr)
            return ka_err_argument;
        stride = (static_cast<uint64_t>(image->pad_left) + image->width + image->pad_right) * 8 + image->row_extra_a +
                 image->row_extra_b;
        const uint64_t need = (static_cast<uint64_t>(image->pad_top) + image->height + image->pad_bottom) * stride +
                              image->offset + image->trailer;
        if (image->job->size < need)
            return ka_err_argument;
        source = Source::image;
        in_width = image->width;
        in_height = image->height;
    }
    else
    {
        return ka_err_argument;
    }

    // Grid geometry.
    const uint32_t w = width;
    uint32_t block = 256;
    if (source == Source::image)
    {
        const uint32_t target = CeilDiv(w, kDivisor[std::min<uint32_t>(grid_mode, 5)]);
        block = 16;
        while (block < target && block < 256)
            block <<= 1;
    }
    const uint32_t cols = CeilDiv(w, block) + 1;
    const uint32_t rows = static_cast<uint16_t>(CeilDiv(height, block) + 1);
    if (source == Source::image)
    {
        result->grid_cols = cols;
        result->grid_rows = rows;
        result->block_size = block;
    }

    // Checks.
    if (w == 0)
        return ka_err_argument;
    const float s = static_cast<float>(block) * static_cast<float>(in_width) / static_cast<float>(w);
    if (!(s >= 4.0f) || cols < 2 || cols > ka_ltm_max_cols || rows < 2 || rows > ka_ltm_max_rows)
        return ka_err_argument;
    uint32_t bits = 0;
    if (source == Source::image)
        bits = image->bits;
    else if (source == Source::stats32)
        bits = stats32->bits;
    // 2^bits - 1 is the divisor of the bins: 0 and depths past 32 bits are refused.
    if (source != Source::stats8 && (bits < 1 || bits > 32))
        return ka_err_argument;
    if (transfer != nullptr && !TransferUsable(transfer))
        return ka_err_argument;

    if (transfer != nullptr && std::memcmp(transfer, &work->curve_cache, sizeof(*transfer)) != 0)
        RebuildTables(transfer, work);

    // Soft histograms.
    float hist[kHistCells][kBins];
    std::memset(hist, 0, sizeof(hist));
    Binner binner(hist, s, cols, rows, in_width, in_height);
    const uint64_t max_value = (uint64_t{1} << bits) - 1;
    // The bin of every sample value of the image, through the transfer table, once; a sample has 16 bits whatever
    // the depth.
    const uint32_t max_sample = static_cast<uint32_t>(std::min<uint64_t>(max_value, 65535));
    // Bins past the last count in the last, as every binning takes them: a byte holds each, and the table stays in
    // the cache.
    std::unique_ptr<uint8_t[]> bin_of(source == Source::image ? new (std::nothrow) uint8_t[max_sample + 1] : nullptr);
    if (!binner.ok || (source == Source::image && !bin_of))
        return ka_err_nomemory;
    if (source == Source::image)
    {
        const auto *base = static_cast<const uint8_t *>(image->job->data) + image->offset +
                           static_cast<uint64_t>(image->pad_top) * stride + static_cast<uint64_t>(image->pad_left) * 8;
        ka_ltm_grid_sample_bins(work->table_in, max_value, max_sample, bin_of.get());
        uint32_t *line = binner.line.get();
        for (uint32_t y = 0; y < in_height; ++y)
        {
            if (!binner.RowInGrid(y))
                continue;
            const uint8_t *row = base + y * stride;
            if (binner.quarters)
            {
                binner.AddImageRow(y, row, bin_of.get(), static_cast<uint16_t>(max_sample));
                continue;
            }
            for (uint32_t x = 0; x < binner.in_cols; ++x)
            {
                uint16_t c[4];
                std::memcpy(c, row + 8 * static_cast<uint64_t>(x), sizeof(c));
                const uint32_t v = std::min<uint32_t>(std::max(std::max(c[0], c[1]), std::max(c[2], c[3])), max_sample);
                line[x] = bin_of[v];
            }
            binner.AddRow(y);
        }
    }
    else if (source == Source::stats32)
    {
        uint32_t *line = binner.line.get();
        for (uint32_t y = 0; y < in_height; ++y)
        {
            if (!binner.RowInGrid(y))
                continue;
            for (uint32_t x = 0; x < binner.in_cols; ++x)
            {
                uint32_t c[4];
                std::memcpy(c, stats32->data + (static_cast<uint64_t>(y) * in_width + x) * 20, sizeof(c));
                const uint64_t v = std::min<uint64_t>(std::max({c[0], c[1], c[2], c[3]}), max_value);
                line[x] = static_cast<uint32_t>(v * 31 / max_value);
            }
            binner.AddRow(y);
        }
    }
    else
    {
        uint32_t *line = binner.line.get();
        for (uint32_t y = 0; y < in_height; ++y)
        {
            if (!binner.RowInGrid(y))
                continue;
            for (uint32_t x = 0; x < binner.in_cols; ++x)
            {
                const uint8_t *c = stats8->data + (static_cast<uint64_t>(y) * in_width + x) * 5;
                const uint32_t v = std::max({c[0], c[1], c[2], c[3]});
                line[x] = v * 31 / 255;
            }
            binner.AddRow(y);
        }
    }

    binner.Finish();

    // Cumulative distributions, blended with the uniform one; an empty cell borrows a processed neighbour's.
    const float a = source == Source::image ? grid->cdf_strength * CdfWeight(exposure) : grid->cdf_strength;
    float cdf[kHistCells][kBins];
    std::memset(cdf, 0, sizeof(cdf));
    for (uint32_t r = 0; r < rows; ++r)
    {
        for (uint32_t c = 0; c < cols; ++c)
        {
            const uint32_t i = r * ka_ltm_max_cols + c;
            float sum[kBins];
            float running = 0.0f;
            for (uint32_t k = 0; k < kBins; ++k)
                sum[k] = running += hist[i][k];
            const float total = sum[kBins - 1];
            if (!(total > 0.0f))
            {
                if (c == cols - 1 && c > 0)
                    std::memcpy(cdf[i], cdf[i - 1], sizeof(cdf[i]));
                else if (r == rows - 1 && r > 0)
                    std::memcpy(cdf[i], cdf[i - ka_ltm_max_cols], sizeof(cdf[i]));
                continue;
            }
            for (uint32_t k = 0; k < kBins; ++k)
                cdf[i][k] = (1.0f - a) * static_cast<float>(k + 1) / 32.0f + a * sum[k] / total;
        }
    }

    // Three exponents per cell from the spatially smoothed distributions.
    const float *b = grid->zone;
    const float levels[3] = {Level(b[0], b[1], 0.1f), Level(b[2], b[3], 0.5f), Level(b[4], b[5], 0.5f)};
    const uint32_t cells = cols * rows;
    float current[ka_ltm_grid_values] = {};
    for (uint32_t r = 0; r < rows; ++r)
    {
        for (uint32_t c = 0; c < cols; ++c)
        {
            auto at = [&](int32_t dr, int32_t dc, uint32_t k) {
                const int32_t rr = std::clamp<int32_t>(static_cast<int32_t>(r) + dr, 0, static_cast<int32_t>(rows) - 1);
                const int32_t cc = std::clamp<int32_t>(static_cast<int32_t>(c) + dc, 0, static_cast<int32_t>(cols) - 1);
                return cdf[rr * ka_ltm_max_cols + cc][k];
            };
            for (uint32_t z = 0; z < 3; ++z)
            {
                const float p = levels[z];
                const uint32_t k = static_cast<uint32_t>(std::lround(32.0f * p)) - 1;
                const float smoothed = 0.2f * at(0, 0, k) +
                                       0.133f * (at(-1, 0, k) + at(1, 0, k) + at(0, -1, k) + at(0, 1, k)) +
                                       0.067f * (at(-1, -1, k) + at(-1, 1, k) + at(1, -1, k) + at(1, 1, k));
                const float lnp = std::log(p);
                // At the top level the exponent is not defined by the distribution: keep it neutral.
                const float e = lnp < -1e-7f ? std::log(std::max(smoothed, 1e-5f)) / lnp : 1.0f;
                current[3 * (r * cols + c) + z] = e - (grid->bias[z] - 0.5f);
            }
        }
    }

    // Temporal filtering.
    if (source == Source::image)
    {
        for (uint32_t i = 0; i < 3 * cells; ++i)
        {
            float e = current[i];
            if (frame_count > 0)
                e = 0.95f * work->prev_exponents[i] + 0.05f * e;
            work->exponents[i] = e;
            work->prev_exponents[i] = e;
        }
    }
    else
    {
        ka_ulo_history_push_float(work->history, current, 0, 0, 0);
        ka_ulo_history_get_float(work->history, work->exponents);
    }

    // Cell curves.
    const float span_x = b[5] - b[0];
    const float d_hi = b[2] + 0.05f, d_lo = b[1] - 0.05f;
    const float u_lo = b[3] - 0.05f, u_hi = b[4] + 0.05f;
    auto weight_dark = [&](float x) {
        const float den = d_hi - d_lo;
        return den > 0.0f ? std::clamp((d_hi - x) / den, 0.0f, 1.0f) : (x <= d_hi ? 1.0f : 0.0f);
    };
    auto weight_bright = [&](float x) {
        const float den = u_hi - u_lo;
        return den > 0.0f ? std::clamp((x - u_lo) / den, 0.0f, 1.0f) : (x >= u_lo ? 1.0f : 0.0f);
    };
    for (uint32_t i = 0; i < cells; ++i)
    {
        const float e_dark = work->exponents[3 * i], e_mid = work->exponents[3 * i + 1],
                    e_bright = work->exponents[3 * i + 2];
        ka_ltm_cell_curve &curve = result->cells[i];
        float y = 0.0f, a_prev = 0.0f;
        for (uint32_t k = 0; k < 7; ++k)
        {
            const float x = kKnots[k];
            const float wd = weight_dark(x), wb = weight_bright(x);
            float t = std::pow(x, e_mid) * (1.0f - wd - wb) + std::pow(x, e_dark) * wd + std::pow(x, e_bright) * wb;
            const float at = work->table_out[static_cast<uint32_t>(32767.0f * x)];
            t = std::max(t, at);
            const float span = (at - a_prev) * span_x;
            float slope = 0.0f;
            if (span > 0.0f && std::isfinite(t))
                slope = std::clamp((t - y) / span, 0.0f, grid->max_slope);
            curve.x[k] = XWord(b[0] + span_x * a_prev);
            curve.y[k] = YWord(y);
            curve.slope[k] = SlopeWord(slope);
            y += span * slope;
            a_prev = at;
        }
        curve.x[7] = XWord(b[5]);
    }
    if (source != Source::image)
    {
        result->grid_cols = cols;
        result->grid_rows = rows;
        result->block_size = block;
    }
    return ka_err_none;
}
