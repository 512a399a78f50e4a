/*
 * Computes order statistics, error measures, small matrix results, table lookups and colour
 * values; the only state kept between calls is a Robertson table built on first use. The three
 * select_kth entry points check their ranges and share one exchange loop that works on a scratch
 * copy. Quickselect drives one of the two partition functions, which leave the pivot at the end of
 * the range for it to swap into place. PSNR builds on the mean squared error, and computed colour
 * temperatures pass through one conversion that bounds them. Unusable input mostly yields a fixed
 * fallback value, while the gain routine reports an error code.
 */
#include "imath/ka_ulo_numeric.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{

// Repeats passes that compare slot k with the slots on both sides until a pass changes nothing. At
// that point nothing to the left is greater and nothing to the right is smaller, so slot k holds
// rank k although neither side is sorted. With {5, 1, 4, 2} and k = 1, the first step swaps 5 with
// 1 and then 5 with 2, giving {1, 2, 4, 5}; the second pass finds no exchange and 2 is returned.
template <typename T, typename I> T SelectKth(const T *src, T *scratch, I start, I len, I k)
{
    if (src == nullptr || scratch == nullptr || len < 1 || k < 0 || k >= len)
        return T{};
    for (I n = 0; n < len; ++n)
        scratch[start + n] = src[start + n];
    T *range = scratch + start;
    bool exchanged = true;
    while (exchanged)
    {
        exchanged = false;
        // The two sides can differ in length, so the walk goes on until both are used up and the
        // tests inside stop an index that has already reached k.
        for (I i = 0, j = len - 1; j > k || i < k; ++i, --j)
        {
            if (i < k && range[i] > range[k])
            {
                std::swap(range[i], range[k]);
                exchanged = true;
            }
            if (j > k && range[k] > range[j])
            {
                std::swap(range[k], range[j]);
                exchanged = true;
            }
        }
    }
    return range[k];
}

// Truncation toward zero of a temperature, kept inside the range every caller can take.
int64_t KelvinFromFloat(float kelvin)
{
    // Written as a negated comparison so that NaN also gives 0. The upper bound below takes
    // infinity, so the cast only sees values that fit.
    if (!(kelvin > 0.0f))
        return 0;
    if (kelvin >= 100000.0f)
        return 100000;
    return static_cast<int64_t>(kelvin);
}

// Robertson's isotemperature lines: mired, u, v, slope t, 1 / sqrt(1 + t^2).
struct RobertsonLine
{
    // norm turns an offset measured along v into the perpendicular distance from the line.
    float mired, u, v, t, norm;
};

const RobertsonLine *RobertsonTable()
{
    static const float raw[31][4] = {
        {0.0f, 0.18006f, 0.26352f, -0.24341f},   {10.0f, 0.18066f, 0.26589f, -0.25479f},
        {20.0f, 0.18133f, 0.26846f, -0.26876f},  {30.0f, 0.18208f, 0.27119f, -0.28539f},
        {40.0f, 0.18293f, 0.27407f, -0.30470f},  {50.0f, 0.18388f, 0.27709f, -0.32675f},
        {60.0f, 0.18494f, 0.28021f, -0.35156f},  {70.0f, 0.18611f, 0.28342f, -0.37915f},
        {80.0f, 0.18740f, 0.28668f, -0.40955f},  {90.0f, 0.18880f, 0.28997f, -0.44278f},
        {100.0f, 0.19032f, 0.29326f, -0.47888f}, {125.0f, 0.19462f, 0.30141f, -0.58204f},
        {150.0f, 0.19962f, 0.30921f, -0.70471f}, {175.0f, 0.20525f, 0.31647f, -0.84901f},
        {200.0f, 0.21142f, 0.32312f, -1.0182f},  {225.0f, 0.21807f, 0.32909f, -1.2168f},
        {250.0f, 0.22511f, 0.33439f, -1.4512f},  {275.0f, 0.23247f, 0.33904f, -1.7298f},
        {300.0f, 0.24010f, 0.34308f, -2.0637f},  {325.0f, 0.24792f, 0.34655f, -2.4681f},
        {350.0f, 0.25591f, 0.34951f, -2.9641f},  {375.0f, 0.26400f, 0.35200f, -3.5814f},
        {400.0f, 0.27218f, 0.35407f, -4.3633f},  {425.0f, 0.28039f, 0.35577f, -5.3762f},
        {450.0f, 0.28863f, 0.35714f, -6.7262f},  {475.0f, 0.29685f, 0.35823f, -8.5955f},
        {500.0f, 0.30505f, 0.35907f, -11.324f},  {525.0f, 0.31320f, 0.35968f, -15.628f},
        {550.0f, 0.32129f, 0.36011f, -23.325f},  {575.0f, 0.32931f, 0.36038f, -40.770f},
        {600.0f, 0.33724f, 0.36051f, -116.45f},
    };
    // The lambda runs once, on the first call, and later calls reuse the filled array.
    // Initialisation of a local static is guarded by the language, so concurrent first calls are
    // fine.
    static const RobertsonLine *table = [] {
        static RobertsonLine lines[31];
        for (int i = 0; i < 31; ++i)
            lines[i] = {raw[i][0], raw[i][1], raw[i][2], raw[i][3], 1.0f / std::sqrt(1.0f + raw[i][3] * raw[i][3])};
        return lines;
    }();
    return table;
}

// Infinities keep their sign and become the largest finite value of that sign.
float SaneFloat(float v)
{
    if (std::isnan(v))
        return 0.0f;
    if (std::isinf(v))
        return v > 0 ? FLT_MAX : -FLT_MAX;
    return v;
}

} // namespace

int32_t ka_ulo_select_kth_int(const int32_t *src, int32_t *scratch, int32_t start, int32_t len, int32_t k)
{
    // A negative start would index in front of both buffers; negative len or k is turned away by
    // SelectKth.
    if (start < 0)
        return 0;
    return SelectKth<int32_t, int32_t>(src, scratch, start, len, k);
}

float ka_ulo_select_kth_float(const float *src, float *scratch, uint32_t start, uint32_t len, uint32_t k)
{
    if (len > INT32_MAX)
        return 0.0f;
    // The 64-bit index type keeps start + n from wrapping when start is near the top of the
    // unsigned 32-bit range.
    return SelectKth<float, int64_t>(src, scratch, start, len, k);
}

int32_t ka_ulo_select_kth_copy(const int32_t *src, int32_t *scratch, uint32_t start, uint32_t len, uint32_t k)
{
    if (len > INT32_MAX)
        return 0;
    return SelectKth<int32_t, int64_t>(src, scratch, start, len, k);
}

void ka_ulo_swap_float(float *a, float *b)
{
    std::swap(*a, *b);
}

// Collects the elements not above the pivot at the front and returns the index just behind them.
// The pivot itself stays at hi, so the caller must still swap the returned slot with hi. For {3,
// 1, 2} the pivot is 2, the array becomes {1, 3, 2} and 1 is returned; swapping slots 1 and 2 then
// gives {1, 2, 3}.
uint32_t ka_ulo_partition(float *values, uint32_t lo, uint32_t hi)
{
    if (lo >= hi)
        return lo;
    const float pivot = values[hi];
    uint32_t s = lo;
    for (uint32_t j = lo; j < hi; ++j)
    {
        if (pivot >= values[j])
        {
            std::swap(values[j], values[s]);
            ++s;
        }
    }
    return s;
}

// Every exchange of values is mirrored in payload, so an entry stays paired with its value. The
// caller's final pivot swap has to be done on both arrays too.
uint32_t ka_ulo_partition_with_payload(float *values, uint32_t *payload, uint32_t lo, uint32_t hi)
{
    if (lo >= hi)
        return lo;
    const float pivot = values[hi];
    uint32_t s = lo;
    for (uint32_t j = lo; j < hi; ++j)
    {
        if (pivot >= values[j])
        {
            std::swap(values[j], values[s]);
            std::swap(payload[j], payload[s]);
            ++s;
        }
    }
    return s;
}

// Here k counts from 1, unlike the select_kth functions. The range holds count elements from lo
// on, and without values_copy or payload_copy the caller's own arrays are reordered. With {5, 1,
// 4, 2}, lo = 0, k = 2 and tolerance 0, the first pivot 2 lands in slot 1, its rank is 2, and 2 is
// returned at once.
float ka_ulo_quickselect(float *values, float *values_copy, uint32_t *payload, uint32_t *payload_copy, uint32_t lo,
                         uint32_t count, uint32_t k, uint32_t tolerance, uint32_t *payload_out)
{
    if (k <= lo || k > count)
        return values[0];
    float *v = values;
    if (values_copy != nullptr)
    {
        std::memcpy(values_copy + lo, values + lo, count * sizeof(float));
        v = values_copy;
    }
    uint32_t *pl = payload;
    if (payload != nullptr && payload_copy != nullptr)
    {
        std::memcpy(payload_copy + lo, payload + lo, count * sizeof(uint32_t));
        pl = payload_copy;
    }
    uint32_t hi = lo + count - 1;
    float last = v[lo];
    while (lo <= hi)
    {
        const uint32_t p = pl != nullptr ? ka_ulo_partition_with_payload(v, pl, lo, hi) : ka_ulo_partition(v, lo, hi);
        std::swap(v[p], v[hi]);
        if (pl != nullptr)
        {
            std::swap(pl[p], pl[hi]);
            // Overwritten after each partition, so on return it belongs to the value handed back.
            // It is not written when the rank check at the top returns early or there is no
            // payload.
            if (payload_out != nullptr)
                *payload_out = pl[p];
        }
        last = v[p];
        // Rank of the pivot counted from 1 within the current range, not within the whole array.
        const uint32_t r = p - lo + 1;
        if (k - tolerance <= r && r <= k + tolerance)
            return v[p];
        if (k >= r)
        {
            lo = p + 1;
            // The discarded left part and the pivot held the r smallest elements, so k becomes a
            // rank within what remains.
            k -= r;
        }
        else if (p == hi)
        {
            // The pivot was the largest of the range. This happens right after the branch below,
            // because hi = p leaves the same pivot at the end; without stepping hi down the range
            // would stop shrinking.
            if (hi == 0)
                break;
            hi = hi - 1;
        }
        else
        {
            hi = p;
        }
    }
    // Only a tolerance wider than the rank itself empties the range; the last pivot is then the answer.
    return last;
}

// Each side is divided by 2 to the power of its shift before comparing, so samples of different
// bit depth can be matched: 1020 with shift 2 compares equal to 255 with shift 0. A negative shift
// scales up. The sum is kept in double so that long inputs lose little precision.
double ka_ulo_mse_u16(const uint16_t *a, const uint16_t *b, uint32_t n, int16_t shift_a, int16_t shift_b)
{
    if (n == 0)
        return 0.0;
    const float sa = std::ldexp(1.0f, -shift_a);
    const float sb = std::ldexp(1.0f, -shift_b);
    double sum = 0.0;
    for (uint32_t i = 0; i < n; ++i)
    {
        const double d = static_cast<float>(a[i]) * sa - static_cast<float>(b[i]) * sb;
        sum += d * d;
    }
    return sum / n;
}

// The peak must be on the scale left after the shifts. A peak of 255 with an error of 65.025 gives
// a ratio of 1000 and so 30 dB.
float ka_ulo_psnr_u16(const uint16_t *a, const uint16_t *b, uint32_t n, uint16_t shift_a, int16_t shift_b,
                      uint16_t peak)
{
    const double mse = ka_ulo_mse_u16(a, b, n, static_cast<int16_t>(shift_a), shift_b);
    // Identical inputs would divide by zero, so 999 stands for a perfect match. Empty input ends
    // here as well, since its error is 0.
    if (mse == 0.0)
        return 999.0f;
    // A 16-bit peak squared does not fit a signed 32-bit product.
    const int64_t peak2 = static_cast<int64_t>(peak) * peak;
    return static_cast<float>(10.0 * std::log10(static_cast<double>(peak2) / mse));
}

// Each bin is divided by its own total first, which makes histograms of different sample counts
// comparable. {1, 3} and {2, 2}, both with total 4, differ by 0.25 + 0.25 = 0.5. A total of 0
// makes that side count as all zeros instead of dividing by zero.
float ka_ulo_hist_abs_diff(const int32_t *a, uint32_t total_a, const int32_t *b, uint32_t total_b, uint32_t n)
{
    const float ra = total_a != 0 ? 1.0f / static_cast<float>(total_a) : 0.0f;
    const float rb = total_b != 0 ? 1.0f / static_cast<float>(total_b) : 0.0f;
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
        sum += std::fabs(static_cast<float>(a[i]) * ra - static_cast<float>(b[i]) * rb);
    return sum;
}

// Squaring gives large single-bin differences more weight than many small ones: the bins {1, 3}
// and {2, 2} with totals of 4 give 0.0625 + 0.0625 = 0.125.
float ka_ulo_hist_sq_diff(const uint32_t *a, uint32_t total_a, const uint32_t *b, uint32_t total_b, uint32_t n)
{
    const float ra = total_a != 0 ? 1.0f / static_cast<float>(total_a) : 0.0f;
    const float rb = total_b != 0 ? 1.0f / static_cast<float>(total_b) : 0.0f;
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        const float d = static_cast<float>(a[i]) * ra - static_cast<float>(b[i]) * rb;
        sum += d * d;
    }
    return sum;
}

void ka_ulo_matrix3_inverse(const float m[9], float out[9])
{
    if (m == nullptr || out == nullptr)
        return;
    float det = m[0] * m[4] * m[8] - m[5] * m[0] * m[7] + m[1] * m[5] * m[6] - m[3] * m[1] * m[8] - m[2] * m[4] * m[6] +
                m[2] * m[3] * m[7];
    // The small determinant keeps its sign, so the inverse does not flip; an exact zero is treated
    // as positive.
    if (det >= 0.0f && det < 1e-6f)
        det = 1e-6f;
    else if (det > -1e-6f && det < 0.0f)
        det = -1e-6f;
    // The cofactors go to a local array first, so out may be the same array as m.
    float r[9];
    r[0] = (m[8] * m[4] - m[7] * m[5]) / det;
    r[1] = (m[7] * m[2] - m[1] * m[8]) / det;
    r[2] = (m[1] * m[5] - m[4] * m[2]) / det;
    r[3] = (m[6] * m[5] - m[3] * m[8]) / det;
    r[4] = (m[0] * m[8] - m[6] * m[2]) / det;
    r[5] = (m[3] * m[2] - m[5] * m[0]) / det;
    r[6] = (m[7] * m[3] - m[6] * m[4]) / det;
    r[7] = (m[6] * m[1] - m[7] * m[0]) / det;
    r[8] = (m[4] * m[0] - m[1] * m[3]) / det;
    for (int i = 0; i < 9; ++i)
        out[i] = SaneFloat(r[i]);
}

// On entry cov[0], cov[1] and cov[3] are taken as unscaled sums of products about mean. Going up
// adds points from to to - 1; going down subtracts points from to to + 1. With from equal to to,
// only the scaling is done.
void ka_ulo_covariance_update(const ka_ulo_point *points, const float mean[2], int32_t from, int32_t to, int32_t n,
                              float cov[4])
{
    if (from < to)
    {
        for (int32_t i = from; i < to; ++i)
        {
            const float dx = points[i].x - mean[0];
            const float dy = points[i].y - mean[1];
            cov[0] += dx * dx;
            cov[1] += dx * dy;
            cov[3] += dy * dy;
        }
    }
    else if (to < from)
    {
        for (int32_t i = from; i > to; --i)
        {
            const float dx = points[i].x - mean[0];
            const float dy = points[i].y - mean[1];
            cov[0] -= dx * dx;
            cov[1] -= dx * dy;
            cov[3] -= dy * dy;
        }
    }
    // The scaling is applied in place, so what comes back is a covariance and no longer the
    // running sums. For n of 1 or less the factor is 1, which avoids a division by zero.
    const float s = n > 1 ? 1.0f / static_cast<float>(n - 1) : 1.0f;
    cov[0] *= s;
    cov[1] *= s;
    cov[2] = cov[1];
    cov[3] *= s;
}

// Solves the characteristic equation from trace and determinant, with the larger root first. For
// {2, 1, 1, 2} the trace is 4 and the discriminant 16 - 12 = 4, giving 3 and 1.
void ka_ulo_eigenvalues_2x2(const float m[4], float out[2])
{
    const float t = m[0] + m[3];
    const float disc = t * t - 4.0f * (m[0] * m[3] - m[2] * m[1]);
    // The roots would be complex, so both results are set to 0.
    if (disc < 0.0f)
    {
        out[0] = 0.0f;
        out[1] = 0.0f;
        return;
    }
    const float root = std::sqrt(disc);
    out[0] = (t + root) / 2.0f;
    out[1] = (t - root) / 2.0f;
}

// The vectors are the columns of out, (out[0], out[2]) and (out[1], out[3]), and are not scaled to
// unit length. For {2, 1, 1, 2} with eigenvalues 3 and 1 they are (1, 1) and (-1, 1). An
// off-diagonal element that is not zero is needed to build them, hence the choice of branch.
void ka_ulo_eigenvectors_2x2(const float m[4], const float eigenvalues[2], float out[4])
{
    if (m == nullptr || eigenvalues == nullptr || out == nullptr)
        return;
    if (m[2] != 0.0f)
    {
        out[0] = eigenvalues[0] - m[3];
        out[1] = eigenvalues[1] - m[3];
        out[2] = m[2];
        out[3] = m[2];
    }
    else if (m[1] != 0.0f)
    {
        out[0] = m[1];
        out[1] = m[1];
        out[2] = eigenvalues[0] - m[0];
        out[3] = eigenvalues[1] - m[0];
    }
    else
    {
        out[0] = 1.0f;
        out[1] = 0.0f;
        out[2] = 0.0f;
        out[3] = 1.0f;
    }
}

// Expects x_table in ascending order and holds the end values outside it. info receives the two
// table indices and their weights, which name the same entry twice when x is held at an end.
int32_t ka_ulo_pwl_interpolate(const int32_t *x_table, const int32_t *y_table, int32_t n, int32_t x,
                               ka_ulo_pwl_info *info)
{
    if (n <= 0 || x_table == nullptr || y_table == nullptr)
        return 0;
    if (x <= x_table[0] || n == 1)
    {
        if (info != nullptr)
            *info = {0, 0, 1.0f, 0.0f};
        return y_table[0];
    }
    if (x < x_table[n - 1])
    {
        for (int32_t i = 1; i < n; ++i)
        {
            // The first entry not below x has a left neighbour below x, so the span is at least 1.
            if (x <= x_table[i] && x_table[i] > x_table[i - 1])
            {
                // 64-bit products: the tables span the full 32-bit range in some callers.
                const int64_t span = static_cast<int64_t>(x_table[i]) - x_table[i - 1];
                const int64_t to_hi = static_cast<int64_t>(x_table[i]) - x;
                const int64_t from_lo = static_cast<int64_t>(x) - x_table[i - 1];
                // The weights add up to span, so v lies between the two y values and fits 32 bits
                // again. With x {0, 10}, y {100, 200} and x = 3 this is (7 * 100 + 3 * 200) / 10 =
                // 130. The division truncates toward zero.
                const int64_t v = (to_hi * y_table[i - 1] + from_lo * y_table[i]) / span;
                if (info != nullptr)
                    *info = {static_cast<uint32_t>(i - 1), static_cast<uint32_t>(i),
                             static_cast<float>(to_hi) / static_cast<float>(span),
                             static_cast<float>(from_lo) / static_cast<float>(span)};
                return static_cast<int32_t>(v);
            }
        }
    }
    if (info != nullptr)
        *info = {static_cast<uint32_t>(n - 1), static_cast<uint32_t>(n - 1), 0.0f, 1.0f};
    return y_table[n - 1];
}

// Scales each value by num / den in place, rounding to nearest and saturating at 65535. With 3 /
// 8, a value of 100 becomes 37.5 + 0.5 = 38.
void ka_ulo_normalize_points(uint16_t *values, uint32_t n, uint32_t num, uint32_t den)
{
    if (den == 0 || values == nullptr)
        return;
    for (uint32_t i = 0; i < n; ++i)
    {
        const float v = static_cast<float>(values[i]) * static_cast<float>(num) / static_cast<float>(den) + 0.5f;
        values[i] = v >= 65535.0f ? 65535 : static_cast<uint16_t>(v);
    }
}

ka_err ka_ulo_gains_normalize(float a, float b, float *m, float *gain_a, float *gain_b, float *m_again)
{
    // The negated comparisons turn away NaN along with values too small to divide by.
    if (!(a > 0.0001f) || !(b > 0.0001f) || m == nullptr || gain_a == nullptr || gain_b == nullptr ||
        m_again == nullptr)
        return ka_err_argument;
    // Including 1 in the maximum keeps finite inputs from getting a gain below 1: 0.5 and 0.8 give
    // a maximum of 1 and gains of 2 and 1.25.
    const float mx = std::fmax(std::fmax(a, 1.0f), b);
    *m = mx;
    *gain_a = mx / a;
    *gain_b = mx / b;
    *m_again = mx;
    return ka_err_none;
}

// Converts xy to CIE 1960 uv, finds the two neighbouring isotemperature lines the point lies
// between, and interpolates in mired. d holds the signed offset of the point from each line, and
// the pair is found where it turns negative.
int64_t ka_ulo_cct_from_xy_robertson(float x, float y)
{
    const float den = 6.0f * y - x + 1.5f;
    const float u = 2.0f * x / den;
    const float v = 3.0f * y / den;
    const RobertsonLine *table = RobertsonTable();
    float d[31];
    for (int i = 0; i < 31; ++i)
        d[i] = (v - table[i].v) - table[i].t * (u - table[i].u);
    // The point lies beyond the first line, whose mired value of 0 means infinite temperature.
    if (d[0] < 0.0f)
        return 100000;
    for (int i = 1; i < 31; ++i)
    {
        if (d[i] < 0.0f && d[i - 1] >= 0.0f)
        {
            const float e0 = d[i - 1] * table[i - 1].norm;
            const float e1 = d[i] * table[i].norm;
            // The two distances are too close together to divide by their difference.
            if (std::fabs(e0 - e1) < 0.0001f)
                return 0;
            // Distances of 0.003 and -0.001 give f = 0.75; between 150 and 175 mired that is
            // 168.75 mired, or 5926 K after rounding.
            const float f = e0 / (e0 - e1);
            const float mired = table[i - 1].mired + (table[i].mired - table[i - 1].mired) * f;
            return KelvinFromFloat(1e6f / mired + 0.5f);
        }
    }
    // No change of sign was found, as with points past the last line or NaN coordinates; the
    // result is the last line's 600 mired, 1667 K.
    return static_cast<int64_t>(1e6f / 600.0f + 0.5f);
}

// Evaluates a cubic in the slope n from the point (0.332, 0.1858). Unlike the Robertson path
// nothing is added for rounding, so n = 0 gives 5520.
int64_t ka_ulo_cct_from_xy_mccamy(float x, float y)
{
    // Near y = 0.1858 the cubic leaves every integer range; the result is then held to the temperature range.
    const float n = y == 0.1858f ? 1e6f : (x - 0.332f) / (y - 0.1858f);
    return KelvinFromFloat(5520.83f - ((449.0f * n - 3525.0f) * n + 6823.3f) * n);
}

// Hue is returned as a fraction of the circle, not in degrees. hsv is cleared before rgb is read,
// so the two must be separate arrays.
void ka_ulo_rgb_to_hsv(const float rgb[3], float hsv[3])
{
    hsv[0] = hsv[1] = hsv[2] = 0.0f;
    const float r = rgb[0], g = rgb[1], b = rgb[2];
    if (r == 0.0f && g == 0.0f && b == 0.0f)
        return;
    const float mx = std::fmax(std::fmax(r, g), b);
    const float mn = std::fmin(std::fmin(r, g), b);
    hsv[2] = mx;
    // Nearly grey colours keep hue and saturation 0, since dividing by so small a range would only
    // amplify noise.
    if (mx == mn || mx - mn <= 0.0001f)
        return;
    const float range = mx - mn;
    if (mx > 0.0f)
        hsv[1] = range / mx;
    float h;
    if (mx == r)
        h = (g - b) / range;
    else if (mx == g)
        h = (b - r) / range + 2.0f;
    else
        h = (r - g) / range + 4.0f;
    // Only the red sector can go negative, when blue exceeds green: (1, 0, 0.5) gives -0.5, which
    // wraps to 5.5 and a hue of about 0.917.
    if (h < 0.0f)
        h += 6.0f;
    hsv[0] = h * 0.16666667f;
}
