// Tone-map engine filters: the multi-scale guided-filter base layer, the gain-map refinement, the temporal stage
// and the detail blend. All work in place on caller-owned planes, edges replicated.
#include "ltm/tme.h"
#include "ltm/tme_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(ORVEX_NO_CLONES)
#include <immintrin.h>
#define TME_FILTERS_HAVE_WIDE 1
#endif

using namespace tme;

namespace
{
constexpr uint32_t kNoiseEntries = 1025;

struct NoiseTables
{
    uint32_t eps[kNoiseEntries];
    uint32_t noise[kNoiseEntries];
};

void tme_noise_tables(const tme_frame_params *params, uint32_t c_log, NoiseTables *t)
{
    if (params->power_mode > 1)
    {
        std::memset(t, 0, sizeof(*t));
        return;
    }
    const uint32_t d = static_cast<uint16_t>(tme_log2_q12(32767 + c_log) - tme_log2_q12(c_log));
    const uint32_t dd = d > 0 ? d : 1;
    const uint32_t a = static_cast<uint16_t>(((d >> 1) + static_cast<uint32_t>(params->noise_level) * 32767u) / dd);
    const int64_t nd = params->noise_divisor > 0 ? params->noise_divisor : 1;
    const bool narrow = d < 32768;
    for (uint32_t i = 0; i < kNoiseEntries; ++i)
    {
        const uint32_t level = std::min(32 * i, 32767u);
        const uint32_t e = ((level * d) >> 15) + (narrow ? 32768u : 0u);
        const uint32_t big_e = static_cast<uint16_t>(tme_exp2_q12(e));
        const int64_t v =
            static_cast<int64_t>(a) - (static_cast<int64_t>(a) << (narrow ? 8 : 0)) / (big_e > 0 ? big_e : 1);
        const int64_t v2 = v * (nd - 1) / nd;
        const int64_t eps = (v * v / (nd * nd) + 16384) >> 15;
        const int64_t noise = (v2 * v2 + 16384) >> 15;
        t->eps[i] = static_cast<uint32_t>(std::max<int64_t>(eps, 1));
        t->noise[i] = static_cast<uint32_t>(std::max<int64_t>(noise, 1));
    }
}

// Layout of the base-layer work area (u16 units) for an h x w frame, G = (h + 1)(w + 1): level grid, a, b (G each),
// a line buffer of w + 1 32-bit values, the base plane (h w), then scratch of max(G, 4 w) for the smoothed means
// and the spread coefficient rows.
struct WorkLayout
{
    uint16_t *grid;
    uint16_t *a;
    int16_t *b;
    uint16_t *line;
    uint16_t *base;
    uint16_t *scratch;
    uint32_t need;
};

bool Layout(uint16_t *work, uint32_t work_size, uint32_t h, uint32_t w, WorkLayout *out)
{
    const uint64_t g = static_cast<uint64_t>(h + 1) * (w + 1);
    const uint64_t line = 2 * (static_cast<uint64_t>(w) + 1);
    const uint64_t need =
        3 * g + line + static_cast<uint64_t>(h) * w + std::max<uint64_t>(g, 4 * static_cast<uint64_t>(w));
    out->need = need > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(need);
    if (work == nullptr || need > work_size)
        return false;
    out->grid = work;
    out->a = work + g;
    out->b = reinterpret_cast<int16_t *>(work + 2 * g);
    out->line = work + 3 * g;
    out->base = out->line + line;
    out->scratch = out->base + static_cast<size_t>(h) * w;
    return true;
}

// The noise and eps of each noise entry in one word: a noise entry from 2^16 - 1 up leaves every variance at 0 (mu2
// is below 2^16), as the entry itself does, so it is held there, in the low half; only the low 16 bits of eps reach
// the divisor, in the high half.
struct NoiseTerms
{
    uint32_t term[kNoiseEntries];

    explicit NoiseTerms(const NoiseTables &t)
    {
        for (uint32_t j = 0; j < kNoiseEntries; ++j)
            term[j] = std::min<uint32_t>(t.noise[j], 65535) | (t.eps[j] << 16);
    }
};

// The guided-filter coefficients a and b of n samples from their smoothed means mu and mu2 (a 0 where the divisor
// wraps to 0). mu2 may lie in b's place: each chunk is read before it is written.
void CoeffsOf(const uint16_t *mu, const uint16_t *mu2, const NoiseTerms &terms, uint16_t *a, int16_t *b, size_t n)
{
    // In chunks: the table look-ups first, then the divisions and coefficients with no look-up in the way, so
    // that the second loop runs lane by lane.
    constexpr uint32_t kChunk = 256;
    for (size_t i0 = 0; i0 < n; i0 += kChunk)
    {
        const uint32_t len = static_cast<uint32_t>(std::min<size_t>(kChunk, n - i0));
        // var is below 2^16, so the dividend is at most 2^31 - 1 and the double quotient truncates to the exact one.
        int32_t num[kChunk];
        int32_t den[kChunk];
        for (uint32_t k = 0; k < len; ++k)
        {
            const uint32_t m = mu[i0 + k];
            const uint32_t term = terms.term[std::min<uint32_t>((m + 16) >> 5, kNoiseEntries - 1)];
            const int32_t raw = static_cast<int32_t>(mu2[i0 + k]) - static_cast<int32_t>((m * m + 16384) >> 15) -
                                static_cast<int32_t>(term & 0xFFFF);
            const uint32_t var = raw < 1 ? 0 : static_cast<uint32_t>(raw);
            const uint32_t d = (var + (term >> 16)) & 0xFFFF;
            num[k] = static_cast<int32_t>((d >> 1) + var * 32768u);
            den[k] = static_cast<int32_t>(d);
        }
        uint16_t *__restrict ac = a + i0; // written only
        int16_t *__restrict bc = b + i0;
        const uint16_t *__restrict mc = mu + i0;
        // The quotient in float, held to 2^16, is within 0.05 of the exact one below 2^17 (two roundings of 2^-24
        // each), so its truncation is the floor or one off it; the remainder, exact in 32-bit words, sets it right.
        // From 2^16 up the coefficient is 65535 whatever the step.
        for (uint32_t k = 0; k < len; ++k)
        {
            const int32_t dk = den[k];
            const int32_t some = static_cast<int32_t>(dk != 0);
            float qf = static_cast<float>(num[k]) / static_cast<float>(dk | (1 - some));
            qf = qf < 65536.0f ? qf : 65536.0f;
            int32_t q = static_cast<int32_t>(qf);
            const auto r = static_cast<int32_t>(static_cast<uint32_t>(num[k]) -
                                                static_cast<uint32_t>(q) * static_cast<uint32_t>(dk));
            q += static_cast<int32_t>(r >= dk) - static_cast<int32_t>(r < 0);
            const int32_t a_i = std::min(q, 65535) & -some;
            ac[k] = static_cast<uint16_t>(a_i);
            const int32_t m = mc[k];
            const int32_t bv =
                m - static_cast<int32_t>((static_cast<uint32_t>(a_i) * static_cast<uint32_t>(m) + 16384) >> 15);
            bc[k] = static_cast<int16_t>(std::clamp(bv, -32768, 32767));
        }
    }
}

// The square term of the guided filter's second mean, a row at a time.
void SquaresOf(const uint16_t *__restrict in, uint16_t *__restrict out, uint32_t cols)
{
    for (uint32_t c = 0; c < cols; ++c)
        out[c] = static_cast<uint16_t>((static_cast<uint32_t>(in[c]) * in[c] + 16384) >> 15);
}

// Guided-filter coefficients of the rows x cols plane x, a row at a time: sink(r, a, b) takes row r's a and b (a 0
// where the divisor wraps to 0), in order. Both means are [1 2 1]-smoothed, the coefficients worked out and smoothed
// the same way in one sweep down the plane: the rows each step needs (three filtered along themselves for each
// smoothing down the columns, edges replicated) are kept in a few lines, so that the plane is read once and no
// intermediate plane is written. False without room for the lines.
// ready(r) is called before row r of x is first read (once for each row, in order).
template <class Sink, class Ready>
bool GuidedRowsFrom(const uint16_t *x, uint32_t rows, uint32_t cols, const NoiseTerms &terms, const Sink &sink,
                    const Ready &ready)
{
    if (rows == 0 || cols == 0)
        return true;
    // Three rows each of x and of its squares filtered along (by row index modulo 3), of a and of b filtered
    // along, and one row each of the means, the squares, a and b.
    constexpr size_t kLines = 16;
    auto lines = std::unique_ptr<uint16_t[]>(new (std::nothrow) uint16_t[kLines * cols]);
    if (!lines)
        return false;
    auto line = [&lines, cols](size_t i) { return lines.get() + i * cols; };
    uint16_t *mean_along[3] = {line(0), line(1), line(2)};
    uint16_t *square_along[3] = {line(3), line(4), line(5)};
    uint16_t *a_along[3] = {line(6), line(7), line(8)};
    int16_t *b_along[3] = {reinterpret_cast<int16_t *>(line(9)), reinterpret_cast<int16_t *>(line(10)),
                           reinterpret_cast<int16_t *>(line(11))};
    uint16_t *mu = line(12);
    uint16_t *mu2 = line(13); // the squares first, then the second mean, then b
    uint16_t *a_row = line(14);
    auto *b_row = reinterpret_cast<int16_t *>(line(15));
    auto along_x = [&](uint32_t r) {
        ready(r);
        const uint16_t *in = x + static_cast<size_t>(r) * cols;
        Along121(in, mean_along[r % 3], cols, false);
        SquaresOf(in, mu2, cols);
        Along121(static_cast<const uint16_t *>(mu2), square_along[r % 3], cols, false);
    };
    auto up = [](uint32_t r) { return r > 0 ? r - 1 : 0; };
    auto next = [rows](uint32_t r) { return r + 1 < rows ? r + 1 : r; };
    // Row r of a and b, from the coefficient rows filtered along r - 1 .. r + 1.
    auto emit = [&](uint32_t r) {
        Down121(static_cast<const uint16_t *>(a_along[up(r) % 3]), a_along[r % 3], a_along[next(r) % 3], a_row, cols,
                false);
        Down121(static_cast<const int16_t *>(b_along[up(r) % 3]), b_along[r % 3], b_along[next(r) % 3], b_row, cols,
                false);
        sink(r, static_cast<const uint16_t *>(a_row), static_cast<const int16_t *>(b_row));
    };
    along_x(0);
    for (uint32_t r = 0; r < rows; ++r)
    {
        if (r + 1 < rows)
            along_x(r + 1);
        Down121(static_cast<const uint16_t *>(mean_along[up(r) % 3]), mean_along[r % 3], mean_along[next(r) % 3], mu,
                cols, false);
        Down121(static_cast<const uint16_t *>(square_along[up(r) % 3]), square_along[r % 3], square_along[next(r) % 3],
                mu2, cols, false);
        auto *b_raw = reinterpret_cast<int16_t *>(mu2);
        CoeffsOf(mu, mu2, terms, a_row, b_raw, cols);
        Along121(static_cast<const uint16_t *>(a_row), a_along[r % 3], cols, false);
        Along121(static_cast<const int16_t *>(b_raw), b_along[r % 3], cols, false);
        if (r > 0)
            emit(r - 1);
    }
    emit(rows - 1);
    return true;
}

template <class Sink>
bool GuidedRows(const uint16_t *x, uint32_t rows, uint32_t cols, const NoiseTerms &terms, const Sink &sink)
{
    return GuidedRowsFrom(x, rows, cols, terms, sink, [](uint32_t) {});
}

// Guided-filter coefficients of the rows x cols grid x into the planes a and b.
bool tme_guided_coeffs(const uint16_t *x, uint32_t rows, uint32_t cols, const NoiseTerms &terms, uint16_t *a,
                       int16_t *b)
{
    return GuidedRows(x, rows, cols, terms, [a, b, cols](uint32_t r, const uint16_t *ar, const int16_t *br) {
        std::memcpy(a + static_cast<size_t>(r) * cols, ar, cols * sizeof(uint16_t));
        std::memcpy(b + static_cast<size_t>(r) * cols, br, cols * sizeof(int16_t));
    });
}

// Mean of 2^k x 2^k blocks (sub-step 1), coordinates limited to the plane: grid of (h >> k) + 1 rows.
void tme_block_average(const uint16_t *src, uint32_t h, uint32_t w, uint32_t k, uint16_t *grid)
{
    const uint32_t rows = (h >> k) + 1;
    const uint32_t cols = (w >> k) + 1;
    const uint32_t side = 1u << k;
    const uint32_t round = 1u << (2 * k - 1);
    for (uint32_t i = 0; i < rows; ++i)
        for (uint32_t j = 0; j < cols; ++j)
        {
            uint64_t sum = 0;
            for (uint32_t r = 0; r < side; ++r)
            {
                // Each next sample row lies two rows below the previous one.
                const uint32_t y = std::min(i * side + 2 * r, h - 1);
                for (uint32_t m = 0; m < side; ++m)
                    sum += src[static_cast<size_t>(y) * w + std::min(j * side + m, w - 1)];
            }
            grid[static_cast<size_t>(i) * cols + j] = static_cast<uint16_t>((sum + round) >> (2 * k));
        }
}

template <class T> void tme_upsample_row(T *out, const T *in, uint32_t out_len, uint32_t in_len, uint32_t k)
{
    const int32_t side = 1 << k;
    const int32_t half = 1 << (k - 1);
    uint32_t o = 0;
    for (uint32_t j = 0; j + 1 < in_len && o < out_len; ++j)
        for (int32_t t = 0; t < side && o < out_len; ++t)
            out[o++] = static_cast<T>(
                Asr(static_cast<int64_t>(in[j + 1]) * t + static_cast<int64_t>(in[j]) * (side - t) + half, k));
    while (o < out_len)
        out[o++] = in[in_len - 1];
}

int64_t LevelTerm(int64_t x, int64_t a, int64_t b, int64_t gain)
{
    const int64_t g = std::min(Asr(x * a + 16384, 15) + b, static_cast<int64_t>(32768));
    return Asr(g * gain + 16384, 15);
}

// The same term in 32-bit words for a gain below 2^16: x a + 2^14 stays below 2^32 for 16-bit x and a, g lies in
// -32768..32768, so g gain + 2^14 stays within 2^31. The gain of 2^16 itself takes the 64-bit form.
int32_t LevelTerm32(uint32_t x, uint32_t a, int32_t b, int32_t gain)
{
    const int32_t g = std::min(static_cast<int32_t>((x * a + 16384u) >> 15) + b, 32768);
    return (g * gain + 16384) >> 15;
}

uint16_t SatU16(int32_t v)
{
    return static_cast<uint16_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v));
}

// base += the level's term at every sample of a row; a and b are the level's coefficients there. Where the row's
// base values are not there yet (Fresh), each is the kept share of the tone value, (x keep + 2^14) >> 15, formed in
// the same pass: a value within 16 bits, as the separate pass stores it.
template <bool Fresh>
void AddLevelRow(uint16_t *__restrict base, const uint16_t *__restrict x, const uint16_t *__restrict a,
                 const int16_t *__restrict b, uint32_t n, int64_t gain, uint32_t keep = 0)
{
    auto start = [&](uint32_t i) -> int32_t {
        return Fresh ? static_cast<int32_t>((x[i] * keep + 16384u) >> 15) : static_cast<int32_t>(base[i]);
    };
    if (gain < 65536)
    {
        const int32_t g = static_cast<int32_t>(gain);
        for (uint32_t i = 0; i < n; ++i)
            base[i] = SatU16(start(i) + LevelTerm32(x[i], a[i], b[i], g));
    }
    else
    {
        for (uint32_t i = 0; i < n; ++i)
            base[i] = SatU16(start(i) + static_cast<int32_t>(LevelTerm(x[i], a[i], b[i], gain))); // |term| <= 2^16
    }
}

bool AddCoarseLevel(const uint16_t *x, uint32_t h, uint32_t w, uint32_t k, int64_t gain, const NoiseTerms &t,
                    const WorkLayout &l)
{
    const uint32_t rows = (h >> k) + 1;
    const uint32_t cols = (w >> k) + 1;
    tme_block_average(x, h, w, k, l.grid);
    if (!tme_guided_coeffs(l.grid, rows, cols, t, l.a, l.b))
        return false;
    // Four spread rows (a and b of two grid rows) in the scratch; spreading stays within the range of the grid.
    uint16_t *a0 = l.scratch;
    auto *b0 = reinterpret_cast<int16_t *>(l.scratch + w);
    uint16_t *a1 = l.scratch + 2 * static_cast<size_t>(w);
    auto *b1 = reinterpret_cast<int16_t *>(l.scratch + 3 * static_cast<size_t>(w));
    const int32_t side = 1 << k;
    const int32_t half = 1 << (k - 1);
    for (uint32_t gr = 0; gr < rows; ++gr)
    {
        const uint32_t next = gr + 1 < rows ? gr + 1 : gr;
        tme_upsample_row(a0, l.a + static_cast<size_t>(gr) * cols, w, cols, k);
        tme_upsample_row(b0, l.b + static_cast<size_t>(gr) * cols, w, cols, k);
        tme_upsample_row(a1, l.a + static_cast<size_t>(next) * cols, w, cols, k);
        tme_upsample_row(b1, l.b + static_cast<size_t>(next) * cols, w, cols, k);
        for (int32_t tr = 0; tr < side; ++tr)
        {
            const uint32_t y = gr * side + tr;
            if (y >= h)
                break;
            // The rows between two grid rows, blended in 32-bit words (16-bit values times at most 4), into the
            // line buffer's two rows.
            uint16_t *au = l.line;
            auto *bu = reinterpret_cast<int16_t *>(l.line + w);
            for (uint32_t c = 0; c < w; ++c)
            {
                au[c] = static_cast<uint16_t>((a0[c] * (side - tr) + a1[c] * tr + half) >> k);
                bu[c] = static_cast<int16_t>((b0[c] * (side - tr) + b1[c] * tr + half) >> k);
            }
            const size_t i = static_cast<size_t>(y) * w;
            AddLevelRow<false>(l.base + i, x + i, au, bu, w, gain);
        }
    }
    return true;
}
} // namespace

uint32_t tme_base_layer_work_size(uint16_t height, uint16_t width, const tme_frame_params *)
{
    WorkLayout l{};
    Layout(nullptr, 0, height, width, &l);
    return l.need;
}

namespace
{
const uint16_t *BaseLayerBody(const tme_frame_params *params, const tme_frame_buffers *buffers,
                              const tme::FrameValues &values, float c, BaseLayerRows *rows)
{
    const uint32_t h = buffers->height;
    const uint32_t w = buffers->width;
    WorkLayout l{};
    if (!Layout(buffers->work, buffers->work_size, h, w, &l))
        return nullptr;
    const uint16_t *x = buffers->tone;
    const size_t n = static_cast<size_t>(h) * w;

    // A strength above 1.0 is taken as 1.0.
    const int64_t s = TruncSat(static_cast<double>(params->local_strength) * c, 0, 32768);
    const uint32_t keep = static_cast<uint32_t>(32768 - s);
    int64_t gain[3];
    for (int lvl = 0; lvl < 3; ++lvl)
        gain[lvl] = TruncSat(static_cast<double>(s) * params->level_weight[lvl], 0, 65536);
    // With the fine level alone its pass forms the base values as it adds to them.
    const bool fine_alone = gain[0] == 0 && gain[1] == 0 && gain[2] != 0;

    auto tables = std::unique_ptr<NoiseTables>(new (std::nothrow) NoiseTables);
    if (!tables)
        return nullptr;
    tme_noise_tables(params, values.c_log, tables.get());
    const NoiseTerms terms(*tables);
    // The fine level alone reads each row of tone values once, as its sweep comes to it, and finishes each base row
    // as it goes: the rows are made and handed on there. Otherwise the whole plane is made first.
    const bool by_rows = rows != nullptr && fine_alone;
    if (rows != nullptr && !by_rows)
        for (uint32_t y = 0; y < h; ++y)
            rows->Row(y);

    if (!fine_alone)
        for (size_t i = 0; i < n; ++i)
            l.base[i] = static_cast<uint16_t>((x[i] * keep + 16384u) >> 15);
    if (gain[0] != 0 && !AddCoarseLevel(x, h, w, 2, gain[0], terms, l))
        return nullptr;
    if (gain[1] != 0 && !AddCoarseLevel(x, h, w, 1, gain[1], terms, l))
        return nullptr;
    // The fine level's coefficients go straight into the base values, row by row as the sweep gives them (handed
    // on from a row of the scratch when the rows go to the caller).
    if (gain[2] != 0 && !GuidedRowsFrom(
                            x, h, w, terms,
                            [&](uint32_t y, const uint16_t *a, const int16_t *b) {
                                const size_t i = static_cast<size_t>(y) * w;
                                if (by_rows)
                                {
                                    AddLevelRow<true>(l.scratch, x + i, a, b, w, gain[2], keep);
                                    rows->Done(y, l.scratch);
                                }
                                else if (fine_alone)
                                    AddLevelRow<true>(l.base + i, x + i, a, b, w, gain[2], keep);
                                else
                                    AddLevelRow<false>(l.base + i, x + i, a, b, w, gain[2]);
                            },
                            [&](uint32_t y) {
                                if (by_rows)
                                    rows->Row(y);
                            }))
        return nullptr;
    if (rows != nullptr && !by_rows)
        for (uint32_t y = 0; y < h; ++y)
            rows->Done(y, l.base + static_cast<size_t>(y) * w);
    return l.base;
}
KA_ULO_WIDE_FORM const uint16_t *BaseLayerWide(const tme_frame_params *params, const tme_frame_buffers *buffers,
                                               const tme::FrameValues &values, float c, BaseLayerRows *rows)
{
    return BaseLayerBody(params, buffers, values, c, rows);
}
KA_ULO_WIDEST_FORM const uint16_t *BaseLayerWidest(const tme_frame_params *params, const tme_frame_buffers *buffers,
                                                   const tme::FrameValues &values, float c, BaseLayerRows *rows)
{
    return BaseLayerBody(params, buffers, values, c, rows);
}
} // namespace

const uint16_t *tme_base_layer(const tme_frame_params *params, const tme_frame_buffers *buffers,
                               const tme::FrameValues &values, float c, BaseLayerRows *rows)
{
    return InLanes(BaseLayerBody, BaseLayerWide, BaseLayerWidest, params, buffers, values, c, rows);
}

namespace
{
// F of the map G: each value weighs the binomial numbers of 7 (35, 21, 7, 1) by how far it lies from the centre
// value, in steps of the threshold; with threshold 0, F = G.
void tme_range_filter7(const uint16_t *g, uint16_t *f, uint32_t h, uint32_t w, uint16_t threshold)
{
    const size_t n = static_cast<size_t>(h) * w;
    if (threshold == 0)
    {
        std::memcpy(f, g, n * sizeof(uint16_t));
    }
    else
    {
        const int64_t t = threshold;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
            {
                const int64_t z = g[static_cast<size_t>(y) * w + x];
                int64_t sum = 0;
                int64_t weights = 0;
                for (int dy = -3; dy <= 3; ++dy)
                {
                    const uint32_t yy = static_cast<uint32_t>(Clamp(static_cast<int64_t>(y) + dy, 0, h - 1));
                    for (int dx = -3; dx <= 3; ++dx)
                    {
                        const uint32_t xx = static_cast<uint32_t>(Clamp(static_cast<int64_t>(x) + dx, 0, w - 1));
                        const int64_t v = g[static_cast<size_t>(yy) * w + xx];
                        const int64_t diff = std::llabs(v - z);
                        const int64_t wt = diff < t ? 35 : diff < 2 * t ? 21 : diff < 3 * t ? 7 : diff < 4 * t ? 1 : 0;
                        sum += wt * v;
                        weights += wt;
                    }
                }
                f[static_cast<size_t>(y) * w + x] = static_cast<uint16_t>(sum / std::max<int64_t>(weights, 1));
            }
    }
}

void RefineGainMapBody(const tme_frame_buffers *buffers, uint16_t threshold, uint16_t weight)
{
    const uint32_t h = buffers->height;
    const uint32_t w = buffers->width;
    WorkLayout l{};
    if (!Layout(buffers->work, buffers->work_size, h, w, &l))
        return;
    uint16_t *g = buffers->tone;
    uint16_t *f = l.grid; // the refined map (grid holds (h + 1)(w + 1) >= h w values)
    uint16_t *m = l.a;
    const size_t n = static_cast<size_t>(h) * w;
    tme_range_filter7(g, f, h, w, threshold);
    for (size_t i = 0; i < n; ++i)
        m[i] = static_cast<uint16_t>(std::llabs(static_cast<int64_t>(g[i]) - f[i]));
    tme_smooth121(m, h, w, l.line);
    for (size_t i = 0; i < n; ++i)
    {
        const int64_t wt = std::min<int64_t>(static_cast<int64_t>(m[i]) * weight, 32768);
        g[i] = static_cast<uint16_t>((wt * f[i] + (32768 - wt) * g[i] + 16384) >> 15);
    }
}
KA_ULO_WIDE_FORM void RefineGainMapWide(const tme_frame_buffers *buffers, uint16_t threshold, uint16_t weight)
{
    RefineGainMapBody(buffers, threshold, weight);
}
KA_ULO_WIDEST_FORM void RefineGainMapWidest(const tme_frame_buffers *buffers, uint16_t threshold, uint16_t weight)
{
    RefineGainMapBody(buffers, threshold, weight);
}
} // namespace

void tme_refine_gain_map(const tme_frame_buffers *buffers, uint16_t threshold, uint16_t weight)
{
    InLanes(RefineGainMapBody, RefineGainMapWide, RefineGainMapWidest, buffers, threshold, weight);
}

// --- Temporal stage ---

namespace
{
constexpr uint32_t kBoxReciprocal[6] = {3640, 1310, 668, 404, 270, 193};

// One row of BoxBlend: pad holds the row's column sums with R replicated values on each side; each box sum adds
// 2R + 1 of them (no sum carried from value to value, so the row runs lane by lane). Each reciprocal times its box's
// area stays below 2^15, so a box sum times it stays below 2^31; a weight is at most 32768 (the normalised motion
// map), so the blend of two 16-bit values stays below 2^31. The values from x0 on.
template <int R>
void BoxBlendRowFrom(const uint32_t *__restrict pad, uint32_t recip, const uint16_t *__restrict sr,
                     const uint16_t *__restrict wr, uint16_t *__restrict dr, uint32_t x0, uint32_t w)
{
    for (uint32_t x = x0; x < w; ++x)
    {
        uint32_t sum = 0;
        for (int i = 0; i <= 2 * R; ++i)
            sum += pad[x + i];
        const uint32_t mean = (sum * recip + 16384) >> 15;
        const uint32_t v = (mean * wr[x] + sr[x] * (32768u - wr[x]) + 16384u) >> 15;
        dr[x] = static_cast<uint16_t>(v < 32767 ? v : 32767);
    }
}

#ifdef TME_FILTERS_HAVE_WIDE
// The same sixteen values at a time, as far as whole sixteens go; returns how far. The box mean stays below 2^15
// (the reciprocal times the area is below 2^15), and so does the smoothed value (the blend's values are held to
// 32767), so the blend is sr + floor(((mean - sr) w + 2^14) / 2^15) in 16-bit lanes, the weight of 32768 (which
// they do not hold) giving the mean itself; the result lies between the two, below the hold.
template <int R>
__attribute__((target("avx2"))) uint32_t BoxBlendRowWide(const uint32_t *pad, uint32_t recip, const uint16_t *sr,
                                                         const uint16_t *wr, uint16_t *dr, uint32_t w)
{
    const __m256i reciprocal = _mm256_set1_epi32(static_cast<int32_t>(recip));
    const __m256i half = _mm256_set1_epi32(16384);
    const __m256i full = _mm256_set1_epi16(static_cast<int16_t>(0x8000));
    uint32_t x = 0;
    for (; x + 16 <= w; x += 16)
    {
        __m256i s0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(pad + x));
        __m256i s1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(pad + x + 8));
        for (int i = 1; i <= 2 * R; ++i)
        {
            s0 = _mm256_add_epi32(s0, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(pad + x + i)));
            s1 = _mm256_add_epi32(s1, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(pad + x + 8 + i)));
        }
        const __m256i m0 = _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(s0, reciprocal), half), 15);
        const __m256i m1 = _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(s1, reciprocal), half), 15);
        const __m256i mean = _mm256_permute4x64_epi64(_mm256_packus_epi32(m0, m1), 0xD8);
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(sr + x));
        const __m256i wt = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(wr + x));
        const __m256i v = _mm256_add_epi16(a, _mm256_mulhrs_epi16(_mm256_sub_epi16(mean, a), wt));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dr + x),
                            _mm256_blendv_epi8(v, mean, _mm256_cmpeq_epi16(wt, full)));
    }
    return x;
}
#endif

#ifdef TME_FILTERS_HAVE_WIDE
// The shifted blend of n values sixteen at a time, as far as whole sixteens go (returns how far): blend = (here
// (32768 - w) + from w + 2^14) >> 15 held to 32767 and kept = w, w at most 32768. Where here and from lie below 2^15
// this is here + floor(((from - here) w + 2^14) / 2^15) in 16-bit lanes, the weight of 32768 giving from itself (and
// the result lies between the two, below the hold); a sixteen with a value past that is blended in 32-bit words.
__attribute__((target("avx2"))) uint32_t ShiftedBlendWide(const uint16_t *here, const uint16_t *from,
                                                          const uint16_t *weights, uint16_t *blend, uint16_t *kept,
                                                          uint32_t n)
{
    const __m256i full = _mm256_set1_epi16(static_cast<int16_t>(0x8000));
    uint32_t j = 0;
    for (; j + 16 <= n; j += 16)
    {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(here + j));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from + j));
        const __m256i wt = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(weights + j));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(kept + j), wt);
        if ((_mm256_movemask_epi8(_mm256_or_si256(a, b)) & 0xAAAAAAAAu) != 0)
        {
            for (uint32_t k = j; k < j + 16; ++k)
            {
                const uint32_t v = (here[k] * (32768u - weights[k]) + from[k] * weights[k] + 16384u) >> 15;
                blend[k] = static_cast<uint16_t>(std::min(v, 32767u));
            }
            continue;
        }
        const __m256i v = _mm256_add_epi16(a, _mm256_mulhrs_epi16(_mm256_sub_epi16(b, a), wt));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(blend + j),
                            _mm256_blendv_epi8(v, b, _mm256_cmpeq_epi16(wt, full)));
    }
    return j;
}
#endif

template <int R>
void BoxBlendRow(const uint32_t *__restrict pad, uint32_t recip, const uint16_t *__restrict sr,
                 const uint16_t *__restrict wr, uint16_t *__restrict dr, uint32_t w, bool wide)
{
    uint32_t x0 = 0;
#ifdef TME_FILTERS_HAVE_WIDE
    if (wide)
        x0 = BoxBlendRowWide<R>(pad, recip, sr, wr, dr, w);
#else
    (void)wide;
#endif
    BoxBlendRowFrom<R>(pad, recip, sr, wr, dr, x0, w);
}

// Whether every one of n values lies below 2^15.
bool Below15(const uint16_t *v, size_t n)
{
    uint16_t any = 0;
    for (size_t i = 0; i < n; ++i)
        any |= v[i];
    return any < 0x8000;
}

// a + floor(((b - a) w + 2^14) / 2^15) for values a and b below 2^15 and a weight w below 2^15: the Q15 blend
// (a (32768 - w) + b w + 2^14) >> 15, since a 32768 leaves the floor whole. b - a and w fit 16 bits, and the
// rounded high half of their product is what the processor's 16-bit lanes give in one step, sixteen at a time.
inline uint16_t Blend15(uint16_t a, uint16_t b, int16_t w)
{
    const auto d = static_cast<int16_t>(b - a);
    const auto m = static_cast<int16_t>((((static_cast<int32_t>(d) * w) >> 14) + 1) >> 1);
    return static_cast<uint16_t>(a + m);
}

#ifdef TME_FILTERS_HAVE_WIDE
__attribute__((target("avx2"))) size_t BlendInPlace15Wide(uint16_t *out, uint16_t *before, size_t n, int16_t w)
{
    const __m256i weight = _mm256_set1_epi16(w);
    size_t i = 0;
    for (; i + 16 <= n; i += 16)
    {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(out + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(before + i));
        const __m256i v = _mm256_add_epi16(a, _mm256_mulhrs_epi16(_mm256_sub_epi16(b, a), weight));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), v);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(before + i), v);
    }
    return i;
}
#endif

// out = before = Blend15(out, before, w) over n values (each below 2^15, w below 2^15).
void BlendInPlace15(uint16_t *__restrict out, uint16_t *__restrict before, size_t n, int16_t w)
{
    size_t i = 0;
#ifdef TME_FILTERS_HAVE_WIDE
    if (WideLanes())
        i = BlendInPlace15Wide(out, before, n, w);
#endif
    for (; i < n; ++i)
    {
        const uint16_t held = Blend15(out[i], before[i], w);
        out[i] = held;
        before[i] = held;
    }
}

// The temporal stage's last step on n values of the smoothed plane: each blended with the previous output by the
// temporal weight tw, and kept as the previous output of the next frame (on the first frame the previous output is
// the value itself).
void tme_temporal_blend(uint16_t *__restrict out, uint16_t *__restrict before, size_t n, int64_t tw, bool first)
{
    if (first)
        std::memcpy(before, out, n * sizeof(uint16_t));
    if (tw >= 0 && tw < 32768 && Below15(out, n) && Below15(before, n))
    {
        // The blend lies between its two values, below 2^15: the hold at 32767 changes nothing.
        BlendInPlace15(out, before, n, static_cast<int16_t>(tw));
    }
    else if (tw <= 32768)
    {
        // Both weights are non-negative and the blend of two 16-bit values stays below 2^31.
        const int32_t keep = static_cast<int32_t>(32768 - tw);
        const int32_t take = static_cast<int32_t>(tw);
        for (size_t i = 0; i < n; ++i)
        {
            const int32_t v = (out[i] * keep + before[i] * take + 16384) >> 15;
            const auto held = static_cast<uint16_t>(v < 32767 ? v : 32767);
            out[i] = held;
            before[i] = held;
        }
    }
    else
    {
        for (size_t i = 0; i < n; ++i)
        {
            const int64_t v = Asr(out[i] * (32768 - tw) + before[i] * tw + 16384, 15);
            const auto held = static_cast<uint16_t>(Clamp(v, 0, 32767));
            out[i] = held;
            before[i] = held;
        }
    }
}

// Where the smoothed plane goes: its rows, and the previous output each row is blended with as soon as it is made
// (while it is near), by the temporal weight.
struct SmoothedPlane
{
    uint16_t *rows;
    uint16_t *before;
    int64_t tw;
    bool first;
    uint32_t height;

    void Finish(uint32_t y, uint32_t w) const
    {
        const size_t i = static_cast<size_t>(y) * w;
        // The previous output is read nowhere else in the frame: the row two below is asked for ahead.
        if (y + 2 < height)
        {
            const uint16_t *ahead = before + i + 2 * static_cast<size_t>(w);
            for (uint32_t k = 0; k < w; k += 32)
                __builtin_prefetch(ahead + k);
        }
        tme_temporal_blend(rows + i, before + i, w, tw, first);
    }
};

// D = min((mean * W + S * (32768 - W) + 16384) >> 15, 32767) with mean the N x N box mean of S, edges replicated,
// each row of D finished as it is made. rows.Values(j) gives row j of S and rows.Weights(j) row j of W (j within
// the plane); the rows are asked for in order: 0 .. min(r, h - 1) first, then at each row y (from 1) the row r
// below it, the row r + 1 above it, and the row itself with its weights, so a source may make them as they are asked
// for and keep only the last 2 r + 2 rows of S and r + 1 of W.
template <class Rows> bool BoxBlend(const Rows &rows, const SmoothedPlane &out, uint32_t h, uint32_t w, uint32_t kernel)
{
    uint16_t *d = out.rows;
    const int32_t r = static_cast<int32_t>(kernel);
    const uint32_t recip = kBoxReciprocal[kernel - 1];
    // The column sums of the box's rows, r replicated values on each side of the row's w.
    const size_t padded = w + 2 * static_cast<size_t>(r);
    auto pad = std::unique_ptr<uint32_t[]>(new (std::nothrow) uint32_t[padded]);
    if (!pad)
        return false;
    uint32_t *colsum = pad.get() + r;
    const bool wide = WideLanes();
    auto row = [&](int64_t y) { return rows.Values(static_cast<uint32_t>(Clamp(y, 0, h - 1))); };
    {
        const uint16_t *box[13];
        for (int32_t dy = -r; dy <= r; ++dy)
            box[dy + r] = row(dy);
        for (uint32_t x = 0; x < w; ++x)
        {
            uint32_t sum = 0;
            for (int32_t i = 0; i <= 2 * r; ++i)
                sum += box[i][x];
            colsum[x] = sum;
        }
    }
    for (uint32_t y = 0; y < h; ++y)
    {
        if (y > 0)
        {
            const uint16_t *add = row(static_cast<int64_t>(y) + r);
            const uint16_t *sub = row(static_cast<int64_t>(y) - r - 1);
            for (uint32_t x = 0; x < w; ++x)
                colsum[x] = colsum[x] + add[x] - sub[x];
        }
        for (int32_t j = 1; j <= r; ++j)
        {
            colsum[-j] = colsum[0];
            colsum[w - 1 + j] = colsum[w - 1];
        }
        const uint16_t *sr = rows.Values(y);
        const uint16_t *wr = rows.Weights(y);
        uint16_t *dr = d + static_cast<size_t>(y) * w;
        switch (r)
        {
        case 1:
            BoxBlendRow<1>(pad.get(), recip, sr, wr, dr, w, wide);
            break;
        case 2:
            BoxBlendRow<2>(pad.get(), recip, sr, wr, dr, w, wide);
            break;
        case 3:
            BoxBlendRow<3>(pad.get(), recip, sr, wr, dr, w, wide);
            break;
        case 4:
            BoxBlendRow<4>(pad.get(), recip, sr, wr, dr, w, wide);
            break;
        case 5:
            BoxBlendRow<5>(pad.get(), recip, sr, wr, dr, w, wide);
            break;
        default:
            BoxBlendRow<6>(pad.get(), recip, sr, wr, dr, w, wide);
            break;
        }
        out.Finish(y, w);
    }
    return true;
}

// Rows of S and W that lie in whole planes.
struct PlaneRows
{
    const uint16_t *s;
    const uint16_t *wt;
    uint32_t w;

    const uint16_t *Values(uint32_t j) const
    {
        return s + static_cast<size_t>(j) * w;
    }
    const uint16_t *Weights(uint32_t j) const
    {
        return wt + static_cast<size_t>(j) * w;
    }
};

// Rows of S and W made as the box blend asks for them, by make(j, values, weights), into rings of 2 r + 2 and r + 1
// rows.
template <class Make> struct RingRows
{
    uint16_t *values;
    uint16_t *weights;
    uint32_t w;
    uint32_t r;
    const Make &make;
    mutable uint32_t made = 0; // rows 0 .. made - 1 have been made

    void Upto(uint32_t j) const
    {
        for (; made <= j; ++made)
            make(made, values + static_cast<size_t>(made % (2 * r + 2)) * w,
                 weights + static_cast<size_t>(made % (r + 1)) * w);
    }
    const uint16_t *Values(uint32_t j) const
    {
        Upto(j);
        return values + static_cast<size_t>(j % (2 * r + 2)) * w;
    }
    const uint16_t *Weights(uint32_t j) const
    {
        Upto(j);
        return weights + static_cast<size_t>(j % (r + 1)) * w;
    }
};

// The profile shift of length n: the first offset of the largest correlation, and its score. An offset's
// correlation sums the positive products of the overlapping values in float, in order along the profile. N offsets
// are summed side by side, each lane in that same order, and K such groups in the same pass (so that none waits for
// another's additions): prev sits reversed in a float line with zeros on either side, so that the N lanes' values
// at a position are N neighbours there, and a zero product (like a negative one, or one of a position outside an
// offset's overlap) leaves a lane's sum as it is. A float product of two 16-bit values rounds as the float of their
// integer product does.
template <int N, int K>
int ProfileShiftIn(const int16_t *cur, const int16_t *prev, uint32_t n, uint32_t scratch_size, int32_t *shift,
                   float *score)
{
    const uint64_t line = 3 * static_cast<uint64_t>(n) - 2;
    if (n == 0 || 2 * line > scratch_size)
        return -1;
    typedef typename LanesOf<N>::F Group;
    constexpr uint32_t kPass = N * K; // offsets a pass sums
    // For offset o (shift d = o - (n - 1)) the value of prev at position i of cur is prev[i - d], which lies at
    // reversed[top - i + d] with top = 2 n + kPass - 2: lane j of the offsets o0 + j reads reversed[top - i + d0 + j].
    // Every position 0 .. n - 1 of a pass's overlap reads within the line's 3 n + 2 kPass values.
    const size_t length = 3 * static_cast<size_t>(n) + 2 * kPass;
    const int64_t top = 2 * static_cast<int64_t>(n) + kPass - 2;
    auto reversed = std::unique_ptr<float[]>(new (std::nothrow) float[length]());
    auto curf = std::unique_ptr<float[]>(new (std::nothrow) float[n]);
    auto sums = std::unique_ptr<float[]>(new (std::nothrow) float[2 * static_cast<size_t>(n) + kPass]);
    if (!reversed || !curf || !sums)
        return -1;
    for (uint32_t i = 0; i < n; ++i)
    {
        reversed[static_cast<size_t>(top) - i] = static_cast<float>(prev[i]);
        curf[i] = static_cast<float>(cur[i]);
    }
    const int64_t last = 2 * static_cast<int64_t>(n) - 2;
    const Group zero = Group{} + 0.0f;
    for (int64_t o0 = 0; o0 <= last; o0 += kPass)
    {
        const int64_t d0 = o0 - (static_cast<int64_t>(n) - 1);
        // From the first group's first overlap to the last group's last.
        const int64_t lo = std::max<int64_t>(0, d0);
        const int64_t hi = std::min<int64_t>(static_cast<int64_t>(n) - 1, n - 1 + d0 + kPass - 1);
        Group c[K];
        for (int g = 0; g < K; ++g)
            c[g] = zero;
        for (int64_t i = lo; i <= hi; ++i)
        {
            const float *at = reversed.get() + (top - i + d0);
            const float x = curf[i];
            for (int g = 0; g < K; ++g)
            {
                Group q;
                std::memcpy(&q, at + g * N, sizeof(q));
                const Group p = q * x;
                c[g] += p > zero ? p : zero;
            }
        }
        for (int g = 0; g < K; ++g)
            std::memcpy(sums.get() + o0 + g * N, &c[g], sizeof(c[g]));
    }
    float best = -1.0f;
    uint32_t best_o = 0;
    for (uint32_t o = 0; o <= 2 * n - 2; ++o)
        if (sums[o] > best)
        {
            best = sums[o];
            best_o = o;
        }
    *shift = static_cast<int32_t>(best_o) - static_cast<int32_t>(n - 1);
    *score = best / (static_cast<float>(line) * 32768.0f);
    return 0;
}

// The same in as many lanes as the form in use has, four groups to a pass.
int tme_profile_shift(const int16_t *cur, const int16_t *prev, uint32_t n, uint32_t scratch_size, int32_t *shift,
                      float *score)
{
    if (Lanes() == LaneForm::widest)
        return ProfileShiftIn<16, 4>(cur, prev, n, scratch_size, shift, score);
    return ProfileShiftIn<8, 4>(cur, prev, n, scratch_size, shift, score);
}

// Whether the scratch has room for the motion-weighted smoothing's three planes (and the plane for its filters).
bool SmoothingRoom(const tme_temporal_buffers *b)
{
    const uint64_t n = static_cast<uint64_t>(b->height) * b->width;
    return b->scratch != nullptr && static_cast<uint64_t>(b->scratch_size) >= 3 * n && b->height >= 2 && b->width >= 2;
}

// Row y of the half-resolution motion map (mw values into map) from the difference rows 2 y and 2 y + 1.
void MotionMapRow(const int16_t *__restrict d0, const int16_t *__restrict d1, uint16_t *__restrict map, uint32_t mw)
{
    for (uint32_t x = 0; x < mw; ++x)
    {
        const uint32_t v =
            (std::abs(d0[2 * x]) + std::abs(d0[2 * x + 1]) + std::abs(d1[2 * x]) + std::abs(d1[2 * x + 1]) + 2) >> 2;
        map[x] = static_cast<uint16_t>(std::min(v, 32768u));
    }
}

// The motion-weighted smoothing of the plane into b->cur, each row finished into the previous output as out says,
// from the half-resolution motion map the difference pass left in the scratch's third plane; -1 (nothing done)
// without room in the scratch.
// The map stretched from its minimum to its maximum times the gain, onto 0..32768; an all-zero map stays.
void tme_normalise_map(uint16_t *map, size_t n, uint32_t map_gain)
{
    uint16_t lo = 65535;
    uint16_t hi = 0;
    for (size_t i = 0; i < n; ++i)
    {
        lo = std::min(lo, map[i]);
        hi = std::max(hi, map[i]);
    }
    if (hi != 0)
    {
        const int64_t denom = std::max<int64_t>(static_cast<int64_t>(hi) * map_gain - lo, 1);
        const int64_t f = std::min<int64_t>(1048576 / denom, 65535);
        for (size_t i = 0; i < n; ++i)
        {
            // The map's values lie within 32768, so (v - lo) f + 16 stays below 2^31.
            const uint32_t v = ((static_cast<uint32_t>(map[i]) - lo) * static_cast<uint32_t>(f) + 16u) >> 5;
            map[i] = static_cast<uint16_t>(std::min(v, 32768u));
        }
    }
}

int tme_motion_smooth(const tme_temporal_buffers *b, int32_t ox, int32_t oy, uint32_t kernel, uint32_t map_gain,
                      const SmoothedPlane &out)
{
    const uint32_t h = b->height;
    const uint32_t w = b->width;
    const size_t n = static_cast<size_t>(h) * w;
    if (!SmoothingRoom(b))
        return -1;
    // A kernel past 6 leaves the plane as it came.
    if (kernel > 6)
    {
        tme_temporal_blend(out.rows, out.before, n, out.tw, out.first);
        return 0;
    }
    uint16_t *p0 = b->scratch;
    uint16_t *p1 = p0 + n;
    uint16_t *p2 = p1 + n;
    const uint32_t mh = h / 2;
    const uint32_t mw = w / 2;

    // 1. The half-resolution motion map is in p2.
    // 2. 3 x 3 maximum into p1; the last column copies its left neighbour's result. The column maxima of a row's
    // three rows go to p0 first (free until step 4).
    for (uint32_t y = 0; y < mh; ++y)
    {
        const uint16_t *r0 = p2 + static_cast<size_t>(y > 0 ? y - 1 : 0) * mw;
        const uint16_t *r1 = p2 + static_cast<size_t>(y) * mw;
        const uint16_t *r2 = p2 + static_cast<size_t>(y + 1 < mh ? y + 1 : y) * mw;
        uint16_t *v = p0;
        for (uint32_t x = 0; x < mw; ++x)
            v[x] = std::max(std::max(r0[x], r1[x]), r2[x]);
        uint16_t *out = p1 + static_cast<size_t>(y) * mw;
        if (mw == 1)
        {
            out[0] = v[0];
            continue;
        }
        out[0] = std::max(v[0], v[1]);
        for (uint32_t x = 1; x + 1 < mw; ++x)
            out[x] = std::max(std::max(v[x - 1], v[x]), v[x + 1]);
        out[mw - 1] = out[mw - 2];
    }
    // 3. Normalise.
    const size_t mn = static_cast<size_t>(mh) * mw;
    tme_normalise_map(p1, mn, map_gain);
    // 4. The map spread to full resolution, a row at a time as step 5 reads it (into the free part of p1, after the
    // half-resolution map); an odd last row or column copies its neighbour.
    uint16_t *spread = p1 + mn; // mn <= n / 4, and n - n / 4 >= w for two rows or more
    int64_t spread_row = -1;
    auto weights_of = [&](size_t yy) -> const uint16_t * {
        const uint32_t r = std::min(static_cast<uint32_t>(yy) / 2, mh - 1);
        if (spread_row != r)
        {
            const uint16_t *src = p1 + static_cast<size_t>(r) * mw;
            for (uint32_t x = 0; x < mw; ++x)
            {
                spread[2 * x] = src[x];
                spread[2 * x + 1] = src[x];
            }
            for (uint32_t x = 2 * mw; x < w; ++x)
                spread[x] = src[mw - 1];
            spread_row = r;
        }
        return spread;
    };
    // 5. Shifted blend: each value with the one (ox, oy) back, limited to the plane, by the weight found there,
    // with the weights kept. Along a row the source column is 0 before ox, x - ox in the middle and w - 1 after
    // w + ox.
    const uint32_t a = static_cast<uint32_t>(Clamp(ox, 0, w));
    const uint32_t c = static_cast<uint32_t>(Clamp(static_cast<int64_t>(w) + ox, 0, w));
    const bool wide = WideLanes();
    auto shifted = [&](uint32_t y, uint16_t *__restrict blend, uint16_t *__restrict kept) {
        const size_t yy = static_cast<size_t>(Clamp(static_cast<int64_t>(y) - oy, 0, h - 1));
        const uint16_t *weights = weights_of(yy);
        const uint16_t *from = b->cur + yy * w;
        const uint16_t *here = b->cur + static_cast<size_t>(y) * w;
        auto one = [&](uint32_t x, size_t xx) {
            const uint32_t wt = weights[xx];
            kept[x] = static_cast<uint16_t>(wt);
            const uint32_t v = (here[x] * (32768u - wt) + from[xx] * wt + 16384u) >> 15;
            blend[x] = static_cast<uint16_t>(std::min(v, 32767u));
        };
        for (uint32_t x = 0; x < a; ++x)
            one(x, 0);
        uint32_t x = a;
#ifdef TME_FILTERS_HAVE_WIDE
        if (wide && c > a)
        {
            const size_t xx = static_cast<size_t>(static_cast<int64_t>(a) - ox);
            x += ShiftedBlendWide(here + a, from + xx, weights + xx, blend + a, kept + a, c - a);
        }
#endif
        for (; x < c; ++x)
            one(x, static_cast<size_t>(static_cast<int64_t>(x) - ox));
        for (x = std::max(a, c); x < w; ++x)
            one(x, w - 1);
    };
    // 6. Spatial smoothing.
    // The box blend writes row y once it has the blended rows to y + r, whose shifted sources lie from y + r - oy
    // on: while oy <= r none of them has been written yet, and the blended rows are made as the box asks for them
    // into rings in p0 and p2, so that no whole blended plane is written and read back.
    const uint32_t reach = kernel;
    if (kernel != 0 && oy <= static_cast<int32_t>(reach) && 2 * reach + 2 <= h)
    {
        const RingRows<decltype(shifted)> ring{p0, p2, w, reach, shifted};
        if (BoxBlend(ring, out, h, w, kernel))
            return 0;
    }
    else
    {
        for (uint32_t y = 0; y < h; ++y)
            shifted(y, p0 + static_cast<size_t>(y) * w, p2 + static_cast<size_t>(y) * w);
        if (kernel == 0)
        {
            for (uint32_t y = 0; y < h; ++y)
            {
                const size_t i = static_cast<size_t>(y) * w;
                std::memcpy(b->cur + i, p0 + i, w * sizeof(uint16_t));
                out.Finish(y, w);
            }
            return 0;
        }
        if (BoxBlend(PlaneRows{p0, p2, w}, out, h, w, kernel))
            return 0;
    }
    tme_temporal_blend(out.rows, out.before, n, out.tw, out.first);
    return 0;
}

#ifdef TME_FILTERS_HAVE_WIDE
// The difference pass over a row sixteen values at a time in 16-bit lanes, from the start while the current and the
// previous values lie below 2^15 (returns how far): the decayed difference floor((diff decay + 2^14) / 2^15), for a
// decay below 2^15, is the rounded high half of their product, the step cur - prev fits 16 bits, and the saturated
// sum of the two is the difference held to 16 bits. The unsaturated differences' sum goes to *sum (in 32-bit lanes:
// 2^12 sixteens of pairs within 2^17 stay within 2^31), the largest held magnitude to *peak, and the held values are
// added to columns where it is not null.
__attribute__((target("avx2"))) uint32_t DifferenceRowWide(int16_t *diff, const uint16_t *cur, uint16_t *prev,
                                                           int32_t *columns, uint32_t w, int16_t decay, int64_t *sum,
                                                           uint32_t *peak)
{
    const __m256i dv = _mm256_set1_epi16(decay), ones = _mm256_set1_epi16(1);
    __m256i acc = _mm256_setzero_si256(), top = _mm256_setzero_si256();
    uint32_t x = 0;
    for (; x + 16 <= w; x += 16)
    {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(cur + x));
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(prev + x));
        if ((_mm256_movemask_epi8(_mm256_or_si256(c, p)) & 0xAAAAAAAAu) != 0)
            break;
        const __m256i t = _mm256_mulhrs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(diff + x)), dv);
        const __m256i e = _mm256_sub_epi16(c, p);
        const __m256i held = _mm256_adds_epi16(t, e);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(prev + x), c);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(diff + x), held);
        acc = _mm256_add_epi32(acc, _mm256_add_epi32(_mm256_madd_epi16(t, ones), _mm256_madd_epi16(e, ones)));
        top = _mm256_max_epu16(top, _mm256_abs_epi16(held));
        if (columns != nullptr)
        {
            __m256i *col = reinterpret_cast<__m256i *>(columns + x);
            const __m256i lo = _mm256_cvtepi16_epi32(_mm256_castsi256_si128(held));
            const __m256i hi = _mm256_cvtepi16_epi32(_mm256_extracti128_si256(held, 1));
            _mm256_storeu_si256(col, _mm256_add_epi32(_mm256_loadu_si256(col), lo));
            _mm256_storeu_si256(col + 1, _mm256_add_epi32(_mm256_loadu_si256(col + 1), hi));
        }
    }
    int32_t lanes[8];
    uint16_t magnitudes[16];
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(lanes), acc);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(magnitudes), top);
    for (int32_t v : lanes)
        *sum += v;
    for (uint16_t v : magnitudes)
        *peak = std::max<uint32_t>(*peak, v);
    return x;
}
#endif

int16_t Sat16(int64_t v)
{
    return static_cast<int16_t>(Clamp(v, -32768, 32767));
}
} // namespace

namespace
{
// The decayed accumulated difference of every pixel, stored limited to 16 bits; the row profile from the
// unlimited differences, the column profile from the stored ones; the previous frame takes the current one's place.
// The motion map of the smoothing (when given) is made from each pair of difference rows as it is made. The result
// is the normaliser of the correlation scores, 32768 / M² for the largest stored magnitude M (0 when M is 0).
float tme_diff_profiles(const tme_temporal_params *params, const tme_temporal_buffers *b, uint16_t *map)
{
    const uint32_t h = b->height;
    const uint32_t w = b->width;
    // Difference profiles, row by row: the column sums gather in the same pass as the rows (without room for them,
    // the columns are walked afterwards). In 32-bit words: a 16-bit difference times the Q15 decay stays within
    // 2^31, and a column of at most 65535 saturated differences sums within it too.
    uint32_t peak = 0;
    auto col_sum = std::unique_ptr<int32_t[]>(new (std::nothrow) int32_t[w]());
    const int32_t decay = params->diff_decay;
    const uint32_t mh = h / 2, mw = w / 2;
    const bool wide16 = WideLanes() && decay < 32768;
#ifndef TME_FILTERS_HAVE_WIDE
    (void)wide16;
#endif
    auto rows = [&](int32_t *__restrict columns) {
        for (uint32_t y = 0; y < h; ++y)
        {
            int64_t row_sum = 0;
            uint32_t row_peak = 0;
            int16_t *__restrict diff = b->diff + static_cast<size_t>(y) * w;
            const uint16_t *__restrict cur = b->cur + static_cast<size_t>(y) * w;
            uint16_t *__restrict prev = b->prev + static_cast<size_t>(y) * w;
            // A difference lies within 2^17 (the decayed one and the step each within 2^16), so the sum of a
            // stretch of 2^13 of them stays in 32-bit words, which the lanes add; the stretches' sums in 64 bits.
            constexpr uint32_t kStretch = 8192;
            uint32_t start = 0;
#ifdef TME_FILTERS_HAVE_WIDE
            if (wide16)
                start =
                    DifferenceRowWide(diff, cur, prev, columns, w, static_cast<int16_t>(decay), &row_sum, &row_peak);
#endif
            for (uint32_t x0 = start; x0 < w; x0 += kStretch)
            {
                const uint32_t x1 = std::min(w, x0 + kStretch);
                int32_t stretch_sum = 0;
                for (uint32_t x = x0; x < x1; ++x)
                {
                    // The previous frame's value is read once: the current one takes its place for the next frame.
                    const int32_t d = ((diff[x] * decay + 16384) >> 15) + cur[x] - prev[x];
                    prev[x] = cur[x];
                    stretch_sum += d;
                    const int32_t saturated = d < -32768 ? -32768 : (d > 32767 ? 32767 : d);
                    diff[x] = static_cast<int16_t>(saturated);
                    if (columns != nullptr)
                        columns[x] += saturated;
                    const uint32_t magnitude = static_cast<uint32_t>(saturated < 0 ? -saturated : saturated);
                    row_peak = row_peak > magnitude ? row_peak : magnitude;
                }
                row_sum += stretch_sum;
            }
            peak = peak > row_peak ? peak : row_peak;
            b->row_profile[y] = Sat16(row_sum / static_cast<int64_t>(w));
            if (map != nullptr && (y & 1) != 0 && y / 2 < mh)
                MotionMapRow(diff - w, diff, map + static_cast<size_t>(y / 2) * mw, mw);
        }
    };
    if (col_sum)
        rows(col_sum.get());
    else
        rows(nullptr);
    for (uint32_t x = 0; x < w; ++x)
    {
        int64_t sum = 0;
        if (col_sum)
            sum = col_sum[x];
        else
            for (uint32_t y = 0; y < h; ++y)
                sum += b->diff[static_cast<size_t>(y) * w + x];
        b->col_profile[x] = Sat16(sum / static_cast<int64_t>(h));
    }
    return peak == 0 ? 0.0f : 32768.0f / (static_cast<float>(peak) * static_cast<float>(peak));
}

void RunTemporalBody(const tme_temporal_params *params, const tme_temporal_buffers *b)
{
    if (params == nullptr || b == nullptr || b->cur == nullptr || b->prev == nullptr || b->prev_out == nullptr ||
        b->diff == nullptr || b->col_profile == nullptr || b->row_profile == nullptr ||
        b->col_profile_prev == nullptr || b->row_profile_prev == nullptr || b->acc_shift_x == nullptr ||
        b->acc_shift_y == nullptr || b->prev_shift_x == nullptr || b->prev_shift_y == nullptr)
        return;
    const uint32_t h = b->height;
    const uint32_t w = b->width;
    const size_t n = static_cast<size_t>(h) * w;
    if (n == 0)
        return;
    const bool first = params->frame_index == 0;
    if (first)
    {
        std::memcpy(b->prev, b->cur, n * sizeof(uint16_t));
        std::memset(b->diff, 0, n * sizeof(int16_t));
    }

    // The half-resolution motion map of the smoothing is made from each pair of difference rows as it is made, into
    // the scratch's third plane.
    uint16_t *map = params->smooth_kernel <= 6 && SmoothingRoom(b) ? b->scratch + 2 * n : nullptr;
    // The previous frame takes the current one's place as the differences are made.
    const float normaliser = tme_diff_profiles(params, b, map);

    if (first)
    {
        std::memcpy(b->col_profile_prev, b->col_profile, w * sizeof(int16_t));
        std::memcpy(b->row_profile_prev, b->row_profile, h * sizeof(int16_t));
    }

    int32_t shift_x = 0;
    int32_t shift_y = 0;
    float score_x = 0.0f;
    float score_y = 0.0f;
    const bool have_x =
        tme_profile_shift(b->col_profile, b->col_profile_prev, w, b->scratch_size, &shift_x, &score_x) == 0;
    const bool have_y =
        tme_profile_shift(b->row_profile, b->row_profile_prev, h, b->scratch_size, &shift_y, &score_y) == 0;
    const int32_t sx = have_x && score_x * normaliser >= params->shift_threshold ? shift_x : 0;
    const int32_t sy = have_y && score_y * normaliser >= params->shift_threshold ? shift_y : 0;

    if (first)
    {
        *b->acc_shift_x = 0;
        *b->acc_shift_y = 0;
        *b->prev_shift_x = 0;
        *b->prev_shift_y = 0;
    }
    const int16_t dx = static_cast<int16_t>(sx - static_cast<int16_t>(*b->prev_shift_x));
    const int16_t dy = static_cast<int16_t>(sy - static_cast<int16_t>(*b->prev_shift_y));
    *b->acc_shift_x = static_cast<uint16_t>(*b->acc_shift_x + sx);
    *b->acc_shift_y = static_cast<uint16_t>(*b->acc_shift_y + sy);
    *b->prev_shift_x = static_cast<uint16_t>(sx);
    *b->prev_shift_y = static_cast<uint16_t>(sy);

    // The smoothed plane blended with the previous output (each blended value is also the previous output of the
    // next frame), row by row as the smoothing makes it.
    const SmoothedPlane out{b->cur, b->prev_out, params->temporal_weight, first, h};
    if (tme_motion_smooth(b, sx + dx / 2, sy + dy / 2, params->smooth_kernel, params->map_gain, out) != 0)
        tme_temporal_blend(out.rows, out.before, n, out.tw, out.first);
    std::memcpy(b->col_profile_prev, b->col_profile, w * sizeof(int16_t));
    std::memcpy(b->row_profile_prev, b->row_profile, h * sizeof(int16_t));
}
KA_ULO_WIDE_FORM void RunTemporalWide(const tme_temporal_params *params, const tme_temporal_buffers *b)
{
    RunTemporalBody(params, b);
}
KA_ULO_WIDEST_FORM void RunTemporalWidest(const tme_temporal_params *params, const tme_temporal_buffers *b)
{
    RunTemporalBody(params, b);
}
} // namespace

void tme_run_temporal(const tme_temporal_params *params, const tme_temporal_buffers *b)
{
    InLanes(RunTemporalBody, RunTemporalWide, RunTemporalWidest, params, b);
}

namespace
{
// The detail blend of the samples [0, n - n % 8), eight at a time, each lane as the single-sample loop below works
// it. The one 64-bit step there, floor((x - t) x / 2^15) with x < 2^16 and |x - t| < 2^17, runs in 32-bit words:
// with A = (x - t)(x >> 8) and B = (x - t)(x & 255), (x - t) x = 256 (A + (B >> 8)) + (B & 255), and the last term,
// below 256, cannot carry a multiple of 256 past a multiple of 2^15, so the floor is (A + (B >> 8)) >> 7.
inline size_t BlendLanes(uint16_t *__restrict image, const uint16_t *__restrict copy, const uint16_t *__restrict blur,
                         size_t n, float k1, float k2)
{
    const size_t whole = n - n % 8;
    const Lanes8f vk1 = {k1, k1, k1, k1, k1, k1, k1, k1};
    const Lanes8f vk2 = {k2, k2, k2, k2, k2, k2, k2, k2};
    const Lanes8f low = {-2147483648.0f, -2147483648.0f, -2147483648.0f, -2147483648.0f,
                         -2147483648.0f, -2147483648.0f, -2147483648.0f, -2147483648.0f};
    const Lanes8f high = {2147483520.0f, 2147483520.0f, 2147483520.0f, 2147483520.0f,
                          2147483520.0f, 2147483520.0f, 2147483520.0f, 2147483520.0f};
    const Lanes8f zero = {0, 0, 0, 0, 0, 0, 0, 0};
    const Lanes8f top = {32767.0f, 32767.0f, 32767.0f, 32767.0f, 32767.0f, 32767.0f, 32767.0f, 32767.0f};
    const Lanes8i izero = {0, 0, 0, 0, 0, 0, 0, 0};
    const Lanes8i itop = {32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767};
    for (size_t i = 0; i < whole; i += 8)
    {
        Lanes8i x, f;
        LoadU16(copy + i, &x);
        LoadU16(blur + i, &f);
        const Lanes8f lift = vk2 * __builtin_convertvector(itop - f, Lanes8f) * __builtin_convertvector(x, Lanes8f);
        Lanes8f held = lift > low ? lift : low;
        held = held < high ? held : high;
        Lanes8i w = __builtin_convertvector(held, Lanes8i);
        w += __builtin_convertvector(w, Lanes8f) > held ? Lanes8i{-1, -1, -1, -1, -1, -1, -1, -1} : izero;
        const Lanes8i t = w >> 15;
        const Lanes8i d = x - t;
        const Lanes8i floor_q = ((d * (x >> 8)) + ((d * (x & 255)) >> 8)) >> 7;
        Lanes8i u = floor_q + t;
        u = u < izero ? izero : u;
        u = u > itop ? itop : u;
        const Lanes8f o = vk1 * __builtin_convertvector(x - f, Lanes8f) + __builtin_convertvector(u, Lanes8f);
        Lanes8f limited = o > zero ? o : zero;
        limited = top < limited ? top : limited;
        StoreU16(image + i, __builtin_convertvector(limited, Lanes8i));
    }
    return whole;
}

KA_ULO_WIDE_FORM size_t BlendLanesWide(uint16_t *image, const uint16_t *copy, const uint16_t *blur, size_t n, float k1,
                                       float k2)
{
    return BlendLanes(image, copy, blur, n, k1, k2);
}
KA_ULO_WIDEST_FORM size_t BlendLanesWidest(uint16_t *image, const uint16_t *copy, const uint16_t *blur, size_t n,
                                           float k1, float k2)
{
    return BlendLanes(image, copy, blur, n, k1, k2);
}
} // namespace

void tme_blend_filtered(uint16_t *image, uint16_t *copy, uint16_t *blur, uint16_t rows, uint16_t cols, float k1,
                        float k2)
{
    if (image == nullptr || copy == nullptr || blur == nullptr || rows == 0 || cols == 0)
        return;
    const size_t n = static_cast<size_t>(rows) * cols;
    std::memcpy(copy, image, n * sizeof(uint16_t));
    // The image itself is free now and serves as the filter's line buffer; the blur is smoothed from the copy.
    tme_smooth121_clamped(blur, rows, cols, image, [copy, cols](uint32_t r, uint16_t *) -> const uint16_t * {
        return copy + static_cast<size_t>(r) * cols;
    });
    const size_t done = InLanes(BlendLanes, BlendLanesWide, BlendLanesWidest, image, copy, blur, n, k1, k2);
    for (size_t i = done; i < n; ++i)
    {
        const int32_t x = copy[i];
        const int32_t f = blur[i];
        const float lift = k2 * static_cast<float>(32767 - f) * static_cast<float>(x);
        // floor(lift) limited to the 32-bit range, NaN as its low end, then shifted down by 15. The largest float
        // below 2^31 shifts to what 2^31 - 1 does, so a clamp to it and a truncation serve; only a negative
        // fraction needs the step down. No branch: the plane's values decide nothing about the flow.
        float held = lift > -2147483648.0f ? lift : -2147483648.0f;
        held = held < 2147483520.0f ? held : 2147483520.0f;
        int32_t whole = static_cast<int32_t>(held);
        whole -= static_cast<float>(whole) > held ? 1 : 0;
        const int64_t t = whole >> 15;
        const int64_t u = Clamp(Asr((x - t) * x, 15) + t, 0, 32767);
        const float o = k1 * static_cast<float>(x - f) + static_cast<float>(u);
        const float limited = std::min(o > 0.0f ? o : 0.0f, 32767.0f); // NaN as 0
        image[i] = static_cast<uint16_t>(static_cast<int32_t>(limited));
    }
}
