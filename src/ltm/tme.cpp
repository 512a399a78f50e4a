// Tone-map engine foundation: work area, logarithm and exponential tables, curves and image statistics.
#include "ltm/tme.h"

#include "cipr/ka_cipr_memory.h"
#include "cipr/ka_log.h"
#include "ltm/tme_internal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

using namespace tme;

namespace
{
// round(4096 * log2(i)) for i = 1..1024; entry 0 is 0.
const std::array<uint16_t, 1025> &LogTable()
{
    static const std::array<uint16_t, 1025> table = [] {
        std::array<uint16_t, 1025> t{};
        for (uint32_t i = 1; i <= 1024; ++i)
            t[i] = static_cast<uint16_t>(std::lround(4096.0 * std::log2(static_cast<double>(i))));
        return t;
    }();
    return table;
}

// coarse[k] = round(16384 * 2^(k/64)), fine[j] = round(16384 * 2^(j/4096)).
struct ExpTables
{
    std::array<uint16_t, 64> coarse;
    std::array<uint16_t, 64> fine;
};

const ExpTables &Exp()
{
    static const ExpTables tables = [] {
        ExpTables t{};
        for (uint32_t k = 0; k < 64; ++k)
        {
            t.coarse[k] = static_cast<uint16_t>(std::lround(16384.0 * std::exp2(k / 64.0)));
            t.fine[k] = static_cast<uint16_t>(std::lround(16384.0 * std::exp2(k / 4096.0)));
        }
        return t;
    }();
    return tables;
}

constexpr uint8_t kDeBruijnPosition[32] = {0, 9,  1,  10, 13, 21, 2,  29, 11, 14, 16, 18, 22, 25, 3, 30,
                                           8, 12, 20, 28, 15, 17, 24, 7,  19, 27, 23, 6,  26, 5,  4, 31};

// The counts of 16-bit values by their high byte, gathered stretch by stretch. Neighbouring samples of a smooth plane
// fall in one bin: interleaved counts keep each increment from waiting on the one before (an increment waits for
// the last one of its count to be stored).
struct HighByteCounts
{
    static constexpr uint32_t kParts = 8;
    uint32_t part[kParts][256] = {};

    void Add(const uint16_t *values, uint32_t n)
    {
        // By pointer: each step reads its values at fixed offsets, with no index to form per value.
        const uint16_t *v = values;
        for (const uint16_t *end = values + (n - n % kParts); v != end; v += kParts)
            for (uint32_t q = 0; q < kParts; ++q)
                ++part[q][v[q] >> 8];
        for (const uint16_t *end = values + n; v != end; ++v)
            ++part[0][*v >> 8];
    }

    void Sum(uint32_t high[256]) const
    {
        for (uint32_t b = 0; b < 256; ++b)
        {
            uint32_t sum = 0;
            for (uint32_t q = 0; q < kParts; ++q)
                sum += part[q][b];
            high[b] = sum;
        }
    }
};

// The values of ranks k[0..count) (0-based, each below n) of 16-bit values by counting, high byte then low byte,
// with the high bytes' counts already taken: one more pass over the values whatever their order or the number of
// ranks. values is not reordered.
void SelectRanksFromHighBytes(const uint16_t *values, uint32_t n, const uint32_t high[256], const uint32_t *k,
                              uint16_t *out, uint32_t count)
{
    constexpr uint32_t kSlots = 8;
    for (uint32_t first = 0; first < count; first += kSlots)
    {
        const uint32_t m = std::min(count - first, kSlots);
        uint32_t bin[kSlots] = {}, below[kSlots] = {};
        for (uint32_t r = 0; r < m; ++r)
        {
            uint32_t b = 0, acc = 0;
            while (acc + high[b] <= k[first + r])
                acc += high[b++];
            bin[r] = b;
            below[r] = acc;
        }
        // Each high byte that holds a rank gets one row of low-byte counts, shared by the ranks in it. Sixteen
        // values at a time are compared with those high bytes first: a group holding none of them, by far the most
        // where the ranks' bins are a small part of the values, is passed over; the values of any other group count
        // into their rows, or into a row nobody reads for the other high bytes.
        uint8_t slot_of[256];
        std::memset(slot_of, kSlots, sizeof(slot_of));
        uint32_t slots = 0;
        uint16_t slot_bin[kSlots];
        for (uint32_t r = 0; r < m; ++r)
            if (slot_of[bin[r]] == kSlots)
            {
                slot_bin[slots] = static_cast<uint16_t>(bin[r]);
                slot_of[bin[r]] = static_cast<uint8_t>(slots++);
            }
        uint32_t low[kSlots + 1][256];
        std::memset(low, 0, sizeof(low));
        auto count_one = [&](uint16_t v) { ++low[slot_of[v >> 8]][v & 255]; };
        typedef uint16_t Group __attribute__((vector_size(16)));
        typedef int16_t Mask __attribute__((vector_size(16)));
        constexpr uint32_t kGroup = sizeof(Group) / sizeof(uint16_t);
        Group wanted[kSlots];
        for (uint32_t s = 0; s < slots; ++s)
            for (uint32_t g = 0; g < kGroup; ++g)
                wanted[s][g] = slot_bin[s];
        uint32_t j = 0;
        for (; j + 2 * kGroup <= n; j += 2 * kGroup)
        {
            Group v0, v1;
            std::memcpy(&v0, values + j, sizeof(v0));
            std::memcpy(&v1, values + j + kGroup, sizeof(v1));
            v0 >>= 8;
            v1 >>= 8;
            Mask hit = (v0 == wanted[0]) | (v1 == wanted[0]);
            for (uint32_t s = 1; s < slots; ++s)
                hit |= (v0 == wanted[s]) | (v1 == wanted[s]);
            uint64_t words[sizeof(Mask) / sizeof(uint64_t)];
            std::memcpy(words, &hit, sizeof(words));
            if ((words[0] | words[1]) == 0)
                continue;
            for (uint32_t g = 0; g < 2 * kGroup; ++g)
                count_one(values[j + g]);
        }
        for (; j < n; ++j)
            count_one(values[j]);
        for (uint32_t r = 0; r < m; ++r)
        {
            const uint32_t *row = low[slot_of[bin[r]]];
            uint32_t c = 0, acc = below[r];
            while (acc + row[c] <= k[first + r])
                acc += row[c++];
            out[first + r] = static_cast<uint16_t>((bin[r] << 8) | c);
        }
    }
}

// The same from the values alone: two passes over them.
void SelectRanksByCount(const uint16_t *values, uint32_t n, const uint32_t *k, uint16_t *out, uint32_t count)
{
    HighByteCounts counts;
    counts.Add(values, n);
    uint32_t high[256];
    counts.Sum(high);
    SelectRanksFromHighBytes(values, n, high, k, out, count);
}

uint16_t SelectByCount(const uint16_t *values, uint32_t n, uint32_t k)
{
    uint16_t v = 0;
    SelectRanksByCount(values, n, &k, &v, 1);
    return v;
}

uint32_t PercentileRank(uint32_t n, float percent)
{
    // n * percent in single precision, the division in double precision, truncated toward zero: a rank between
    // -1 and 0 is rank 0. A rank at or past n - 1 as an unsigned value (so -1 and below too) is the last.
    const double q = static_cast<double>(static_cast<float>(n) * percent) / 100.0;
    if (!(q > -1.0) || q >= static_cast<double>(n - 1))
        return n - 1;
    return static_cast<uint32_t>(q); // truncates toward zero, defined for q > -1
}
} // namespace

ka_err ka_tme_init(ka_tme_handle *handle)
{
    if (handle == nullptr)
    {
        ka_log_write(0, "TME: In tme_init, tme_handle passed is NULL. : %u", 32u);
        return ka_err_argument;
    }
    auto *area = static_cast<uint8_t *>(KA_CIPR_CALLOC(1, kTmeWorkAreaBytes));
    if (area == nullptr)
    {
        ka_log_write(0, "TME: Memory allocation failure error: %u", 4u);
        return ka_err_nomemory;
    }
    uint8_t *at = area;
    auto take = [&at](size_t bytes) {
        auto *p = reinterpret_cast<uint16_t *>(at);
        at += bytes;
        return p;
    };
    for (auto &plane : handle->plane)
        plane = take(kTmePlaneBytes);
    handle->double_plane = take(kTmeDoublePlaneBytes);
    handle->cell1 = take(kTmeCellBytes);
    handle->cell2 = take(kTmeCellBytes);
    handle->cell3 = take(kTmeCellBytes);
    handle->cell4 = take(kTmeCellBytes);
    handle->cell5 = take(kTmeCellBytes);
    handle->tail = take(kTmeTailBytes);
    return ka_err_none;
}

void ka_tme_deinit(ka_tme_handle *handle)
{
    if (handle == nullptr)
        return;
    KA_CIPR_FREE(handle->plane[0]);
    std::memset(handle, 0, sizeof(*handle));
}

namespace
{
uint16_t Log2Q12(const std::array<uint16_t, 1025> &table, uint32_t x)
{
    if (x <= 1024)
        return table[x];
    if (x >= 65520)
        return 65535;
    const uint32_t i = x >> 6;
    const uint32_t f = x & 63;
    // 1572896 = 6 * 4096 * 64 + 32: the six octaves of the shift, and the rounding.
    return static_cast<uint16_t>((table[i] * 64u + 1572896u + (table[i + 1] - table[i]) * f) >> 6);
}

// Every 16-bit argument's value, made once from the interpolation above: the engine takes a logarithm per sample.
struct FullLogTable
{
    uint16_t v[65536];
};

const FullLogTable &FullLog()
{
    static const FullLogTable *table = [] {
        auto *t = new FullLogTable;
        const auto &base = LogTable();
        for (uint32_t x = 0; x < 65536; ++x)
            t->v[x] = Log2Q12(base, x);
        return t;
    }();
    return *table;
}
} // namespace

uint16_t tme_log2_q12(uint32_t x)
{
    return x < 65536 ? FullLog().v[x] : 65535;
}

uint32_t tme_exp2_q12(uint32_t y)
{
    y &= 0xFFFF;
    const auto &t = Exp();
    const uint32_t mantissa = (static_cast<uint32_t>(t.coarse[(y >> 6) & 63]) * t.fine[y & 63] + 8191) >> 14;
    return ((mantissa << (y >> 12)) + 8191) >> 14;
}

uint32_t tme_floor_log2(uint32_t v)
{
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return kDeBruijnPosition[(v * 0x07C4ACDDu) >> 27];
}

uint16_t tme_power_q(uint32_t x, uint32_t alpha, int32_t b)
{
    const uint32_t scaled = static_cast<uint32_t>((static_cast<uint64_t>(tme_log2_q12(x)) * alpha + 16384) >> 15);
    const uint32_t e = static_cast<uint32_t>(static_cast<int64_t>(scaled) + b) & 0xFFFF;
    const uint32_t v = tme_exp2_q12(e);
    return static_cast<uint16_t>(v < 32767 ? v : 32767);
}

uint16_t tme_log_curve(uint32_t x, uint32_t c, uint32_t n)
{
    const int64_t diff = static_cast<int64_t>(tme_log2_q12((x + c) & 0xFFFF)) - tme_log2_q12(c);
    const int64_t v = Asr(diff * n + 2048, 12);
    const uint16_t v16 = static_cast<uint16_t>(v);
    return v16 >= 32767 ? 32767 : v16;
}

namespace
{
// The sum of the logarithms of every step-th value of a row (0 for values from 32768 up); a row's sum of at most
// 65535 16-bit terms fits 32 bits. log is the table, taken once by the caller so that the sums stay in registers.
uint32_t RowLogSum(const uint16_t *log, const uint16_t *row, uint32_t width, uint32_t step)
{
    uint32_t row_sum = 0;
    for (uint32_t c = 0; c < width; c += step)
    {
        const uint32_t v = row[c];
        row_sum += v < 32768 ? log[v] : 0u;
    }
    return row_sum;
}

uint16_t LogMeanOf(uint64_t sum, uint16_t height, uint16_t width, uint32_t step)
{
    const uint64_t n = static_cast<uint64_t>((height + step - 1) / step) * ((width + step - 1) / step);
    return static_cast<uint16_t>(tme_exp2_q12(static_cast<uint32_t>(((n >> 1) + sum) / n)));
}
} // namespace

uint16_t tme_log_mean(const uint16_t *image, uint16_t height, uint16_t width, uint32_t step)
{
    if (image == nullptr || height == 0 || width == 0 || step == 0)
        return 0;
    const uint16_t *log = FullLog().v;
    uint64_t sum = 0;
    for (uint32_t r = 0; r < height; r += step)
        sum += RowLogSum(log, image + static_cast<size_t>(r) * width, width, step);
    return LogMeanOf(sum, height, width, step);
}

void tme::FrameStatistics(const uint16_t *image, uint16_t height, uint16_t width, float percent, uint16_t *log_mean,
                          uint16_t *value)
{
    if (image == nullptr || height == 0 || width == 0)
    {
        *log_mean = 0;
        *value = 0;
        return;
    }
    constexpr uint32_t kStep = 2;
    const uint16_t *log = FullLog().v;
    HighByteCounts counts;
    uint64_t sum = 0;
    for (uint32_t r = 0; r < height; ++r)
    {
        const uint16_t *row = image + static_cast<size_t>(r) * width;
        counts.Add(row, width);
        if (r % kStep == 0)
            sum += RowLogSum(log, row, width, kStep);
    }
    *log_mean = LogMeanOf(sum, height, width, kStep);
    const uint32_t n = static_cast<uint32_t>(height) * width;
    uint32_t high[256];
    counts.Sum(high);
    const uint32_t rank = PercentileRank(n, percent);
    SelectRanksFromHighBytes(image, n, high, &rank, value, 1);
}

uint32_t tme_partition(uint16_t *values, uint32_t lo, uint32_t hi)
{
    // The median of the first, middle and last value goes first, so that the sorted rows of a gradient do not
    // make the search quadratic; the result does not depend on the pivot.
    const uint32_t mid = lo + (hi - lo) / 2;
    if (values[mid] < values[lo])
        std::swap(values[mid], values[lo]);
    if (values[hi] < values[lo])
        std::swap(values[hi], values[lo]);
    if (values[hi] < values[mid])
        std::swap(values[hi], values[mid]);
    std::swap(values[lo], values[mid]);

    const uint16_t pivot = values[lo];
    uint32_t i = lo;
    uint32_t j = hi + 1;
    for (;;)
    {
        while (values[++i] < pivot)
            if (i == hi)
                break;
        while (pivot < values[--j])
            if (j == lo)
                break;
        if (i >= j)
            break;
        std::swap(values[i], values[j]);
    }
    std::swap(values[lo], values[j]);
    return j;
}

uint16_t tme_percentile_u16(const uint16_t *values, uint16_t *scratch, uint32_t n, float percent)
{
    if (values == nullptr || scratch == nullptr || n == 0)
        return 0;
    std::memcpy(scratch, values, static_cast<size_t>(n) * sizeof(uint16_t));
    return SelectByCount(scratch, n, PercentileRank(n, percent));
}

uint16_t tme_percentile_f32(const float *values, uint16_t *scratch, uint32_t n, float percent)
{
    if (values == nullptr || scratch == nullptr || n == 0)
        return 0;
    for (uint32_t i = 0; i < n; ++i)
        scratch[i] = static_cast<uint16_t>(RoundSat(values[i], 0, 32767));
    return SelectByCount(scratch, n, PercentileRank(n, percent));
}

void tme_percentiles_u16(const uint16_t *values, uint32_t n, const float *percents, uint16_t *out, uint32_t count)
{
    if (out == nullptr || count == 0)
        return;
    if (values == nullptr || percents == nullptr || n == 0)
    {
        std::fill(out, out + count, static_cast<uint16_t>(0));
        return;
    }
    constexpr uint32_t kChunk = 16;
    for (uint32_t first = 0; first < count; first += kChunk)
    {
        const uint32_t m = std::min(count - first, kChunk);
        uint32_t ranks[kChunk];
        for (uint32_t r = 0; r < m; ++r)
            ranks[r] = PercentileRank(n, percents[first + r]);
        SelectRanksByCount(values, n, ranks, out + first, m);
    }
}

void tme_percentiles_f32(const float *values, uint16_t *scratch, uint32_t n, const float *percents, uint16_t *out,
                         uint32_t count)
{
    if (out == nullptr || count == 0)
        return;
    if (values == nullptr || scratch == nullptr || percents == nullptr || n == 0)
    {
        std::fill(out, out + count, static_cast<uint16_t>(0));
        return;
    }
    // RoundSat(v, 0, 32767) without a branch: a negative value or NaN gives 0; v + 0.5 is exact in double.
    for (uint32_t i = 0; i < n; ++i)
    {
        const float v = values[i];
        const double r = v >= 0.0f ? std::min(static_cast<double>(v) + 0.5, 32767.0) : 0.0;
        scratch[i] = static_cast<uint16_t>(static_cast<int32_t>(r));
    }
    tme_percentiles_u16(scratch, n, percents, out, count);
}

uint16_t tme_blend_q15(uint32_t a, uint32_t b, uint32_t w, uint32_t use_b)
{
    const uint32_t v = (a * (32768u - w) + (use_b ? b : a) * w + 16384u) >> 15;
    return static_cast<uint16_t>(v < 32767 ? v : 32767);
}

int32_t tme_blend_q15_signed(int32_t a, int32_t b, int32_t w, uint32_t use_b)
{
    const int64_t v = static_cast<int64_t>(use_b ? b : a) * w + static_cast<int64_t>(32768 - w) * a;
    const int64_t magnitude = (std::llabs(v) + 16384) >> 15;
    const int64_t limited = magnitude < 32767 ? magnitude : 32767;
    return static_cast<int32_t>(v < 0 ? -limited : limited);
}

uint16_t tme_headroom_bits(uint16_t v)
{
    const uint32_t bits = v == 0 ? 0 : tme_floor_log2(v) + 1;
    return static_cast<uint16_t>(15 - (bits < 15 ? bits : 15));
}

namespace
{
// The quotient of a 30-bit by a 16-bit integer in float lanes is within 2^-22 of the exact one relative to it (two
// roundings of 2^-24 each): below 2^16 its truncation is the floor or one off it, and the remainder, exact in 32-bit
// words, sets it right; above, it stays above 32767 either way. A level of 0 is taken as 1.
void GainFromLevelBody(uint32_t scale, const uint16_t *__restrict src, uint16_t *__restrict dst, size_t n)
{
    const auto whole = static_cast<int32_t>(scale); // below 2^30
    const auto whole_f = static_cast<float>(whole);
    for (size_t i = 0; i < n; ++i)
    {
        const int32_t level = src[i] | static_cast<int32_t>(src[i] == 0);
        int32_t q = static_cast<int32_t>(whole_f / static_cast<float>(level));
        const int32_t r = whole - q * level;
        q += static_cast<int32_t>(r >= level) - static_cast<int32_t>(r < 0);
        dst[i] = static_cast<uint16_t>(std::min(q, 32767));
    }
}

KA_ULO_WIDE_FORM void GainFromLevelWide(uint32_t scale, const uint16_t *__restrict src, uint16_t *__restrict dst,
                                        size_t n)
{
    GainFromLevelBody(scale, src, dst, n);
}

KA_ULO_WIDEST_FORM void GainFromLevelWidest(uint32_t scale, const uint16_t *__restrict src, uint16_t *__restrict dst,
                                            size_t n)
{
    GainFromLevelBody(scale, src, dst, n);
}
} // namespace

void tme_gain_from_level(uint32_t count, const tme_level_planes *planes)
{
    if (planes == nullptr || planes->src == nullptr || planes->dst == nullptr)
        return;
    const uint32_t scale = (32767u * 32768u) / (count > 1 ? count : 1);
    const size_t n = static_cast<size_t>(planes->width) * planes->height;
    InLanes(GainFromLevelBody, GainFromLevelWide, GainFromLevelWidest, scale, planes->src, planes->dst, n);
}

void tme_build_power_log_curve(tme_curve *curve, float x_hi, float x_lo, float c, const float *params)
{
    if (curve == nullptr || params == nullptr)
        return;
    const float gamma = params[4];
    const float a = std::log(x_lo + c);
    const float b = std::log(std::min(x_hi + params[5], 1.0f) + c);
    int32_t y[18];
    for (int k = 0; k < 18; ++k)
    {
        const float t = (std::log(curve->x[k] / 32767.0f + c) - a) / (b - a);
        const float v = std::pow(t, gamma) * 32767.0f;
        y[k] = static_cast<int32_t>(TruncSat(std::fmin(std::fmax(v, 0.0f), 32767.0f), 0, 32767));
        curve->y[k] = static_cast<uint16_t>(y[k]);
    }
    uint32_t d = 0;
    for (int k = 0; k <= 14; ++k)
    {
        const uint32_t step = static_cast<uint32_t>(std::abs(y[k + 2] - y[k + 1])) >> (k < 14 ? k : 14);
        d = step > d ? step : d;
    }
    const uint32_t headroom = tme_headroom_bits(static_cast<uint16_t>(d > 65535 ? 65535 : d));
    const uint32_t s = headroom > 4 ? headroom : 4;
    for (int k = 1; k <= 17; ++k)
    {
        const uint32_t diff = static_cast<uint32_t>(y[k] - y[k - 1]) & 0xFFFF;
        const int shift = static_cast<int>(Clamp(k - 2, 0, 14));
        curve->slope[k - 1] = static_cast<int16_t>(static_cast<uint16_t>((diff << s) >> shift));
    }
    curve->shift = static_cast<uint16_t>(s);
}

float tme_gain_at_log_mean(const uint16_t *image, uint16_t height, uint16_t width, const tme_curve *curve,
                           const tme_lookup *lookup)
{
    if (image == nullptr || curve == nullptr || lookup == nullptr || height == 0 || width == 0)
        return 1.0f;
    const uint16_t m = tme_log_mean(image, height, width, 2);
    const float mf = static_cast<float>(m > 0 ? m : 1);
    const float segment = std::floor(std::log(mf) / std::log(2.0f) + 1.0f);
    const int i = static_cast<int>(TruncSat(segment, 0, 15));
    const float y1f =
        curve->y[i] +
        std::ldexp(static_cast<float>((static_cast<int32_t>(m) - curve->x[i]) * static_cast<int32_t>(curve->slope[i])),
                   -static_cast<int>(ShiftLimit(curve->shift)));
    const int64_t y1 = RoundSat(std::fmin(std::fmax(y1f, 0.0f), 32767.0f), 0, 32767);

    const int64_t j = Clamp(y1 >> ShiftLimit(lookup->index_shift), 0, 63);
    const int32_t yj = static_cast<uint16_t>(lookup->y[j]);
    const int32_t xj = static_cast<uint16_t>(lookup->x[j]);
    const int32_t slopej = static_cast<int16_t>(static_cast<uint16_t>(lookup->slope[j]));
    const float y2f =
        yj + std::ldexp(static_cast<float>((y1 - xj) * slopej), -static_cast<int>(ShiftLimit(lookup->slope_shift)));
    const int64_t y2 = RoundSat(std::fmin(std::fmax(y2f, 0.0f), 32767.0f), 0, 32767);
    return static_cast<float>(y2) / mf;
}
