#include "ispctl/ka_isp_vyr_pdaf.h"

#include "imath/ka_ulo_grid.h"
#include "imath/ka_ulo_lanes.h"
#include "ispctl/ka_isp_vyr_context.h"
#include "ispctl/ka_isp_vyr_stats_decode.h"
#include "ulo/core/ka_ulo_bytes.h"

#if defined(__x86_64__)
// The compiler's own 512-bit intrinsics start from undefined lanes, which its uninitialised-use analysis takes for
// a fault of the caller.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

using ka_ulo_lanes::LaneForm;

namespace
{
constexpr uint32_t kProfileBytes = 4 * ka_isp_vyr_pdaf_profile_length;

// L costs, with the record's length of profile copied as a block of known size (a call to the library's copy for a
// few words costs more than the words).
void CopyCosts(void *to, const void *from, uint32_t L)
{
    if (L == ka_isp_vyr_pdaf_profile_length)
        std::memcpy(to, from, 4 * ka_isp_vyr_pdaf_profile_length);
    else
        std::memcpy(to, from, 4 * static_cast<size_t>(L));
}

// The slope probes' step from the tuning's ratio: 16 / (2 ratio), at least 1. A ratio near 0 gives a quotient past
// any integer, which converts to the low 32 bits of its 64-bit truncation where that holds it and to 0 beyond (as the
// processor's conversion gives them), so that the step is the same in every lane form.
uint32_t SlopeStep(float ratio)
{
    const float q = std::max(1.0f, 16.0f / (2.0f * ratio));
    return q < 0x1p63f ? static_cast<uint32_t>(static_cast<int64_t>(q)) : 0;
}

// Cost i of a profile, the index held inside it: vertices come from untrusted costs.
int32_t At(const uint32_t *p, int64_t i, uint32_t length)
{
    return static_cast<int32_t>(p[std::clamp<int64_t>(i, 0, length - 1)]);
}

int32_t Trunc(float v)
{
    return static_cast<int32_t>(v);
}

// Profile values are 32-bit costs compared as signed; differences and sums of them are taken wide, and an
// interpolated value is kept to its 32-bit pattern.
int64_t Wide(uint32_t v)
{
    return static_cast<int32_t>(v);
}

int64_t TruncWide(double v)
{
    return static_cast<int64_t>(std::clamp(v, -9.0e18, 9.0e18));
}

// TruncWide of a float product: one inside 2^62 (every interpolation of two 32-bit costs) truncates as it stands.
int64_t TruncProduct(float v)
{
    return std::fabs(v) < 0x1p62f ? static_cast<int64_t>(v) : TruncWide(static_cast<double>(v));
}

// Fits the gain table's layout to a w x h grid (w x h within the table's room).
void AdaptGainTable(ka_isp_vyr_pdaf_state &s, uint32_t w, uint32_t h)
{
    const uint64_t room = static_cast<uint64_t>(s.room_width) * s.room_height;
    uint32_t *t = s.gain_table;
    if (s.gain_width == w && s.gain_height == h)
        return;
    if (s.gain_width == 1 && s.gain_height == 1)
    {
        // One gain for every cell; the layout stays 1 x 1.
        for (uint32_t k = 1; k < w * h; ++k)
            t[k] = t[0];
        return;
    }
    if (s.gain_width == 1)
    {
        const uint32_t rows = static_cast<uint32_t>(std::min<uint64_t>(s.gain_height, room / 2));
        for (uint32_t i = rows; i-- > 0;)
            t[2 * i] = t[2 * i + 1] = t[i];
        s.gain_width = 2;
        s.gain_height = static_cast<uint16_t>(rows);
    }
    if (s.gain_height == 1)
    {
        const uint32_t columns = static_cast<uint32_t>(std::min<uint64_t>(s.gain_width, room / 2));
        std::memmove(t + columns, t, 4 * static_cast<size_t>(columns));
        s.gain_width = static_cast<uint16_t>(columns);
        s.gain_height = 2;
    }
    const uint32_t gw = s.gain_width, gh = s.gain_height;
    if (gw == 0 || gh == 0)
    {
        // No gain table from the characterisation: no phase shifts.
        std::memset(t, 0, 4 * static_cast<size_t>(w) * h);
        s.gain_width = static_cast<uint16_t>(w);
        s.gain_height = static_cast<uint16_t>(h);
        return;
    }
    std::vector<uint32_t> old(t, t + static_cast<size_t>(gw) * gh);
    if (w >= 2 && h >= 2 && gw >= 2 && gh >= 2)
        ka_ulo_resize_grid_q12(reinterpret_cast<const int32_t *>(old.data()), static_cast<int32_t>(gw),
                               static_cast<int32_t>(gh), reinterpret_cast<int32_t *>(t), static_cast<int32_t>(w),
                               static_cast<int32_t>(h));
    else
    {
        // The resize needs two cells each way: a grid one cell wide or high takes the nearest entries.
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
            {
                const uint32_t cx = w > 1 ? (x * (gw - 1) + (w - 1) / 2) / (w - 1) : (gw - 1) / 2;
                const uint32_t cy = h > 1 ? (y * (gh - 1) + (h - 1) / 2) / (h - 1) : (gh - 1) / 2;
                t[y * w + x] = old[cy * gw + cx];
            }
    }
    s.gain_width = static_cast<uint16_t>(w);
    s.gain_height = static_cast<uint16_t>(h);
}
// The costs at x - j / 2 (left) and x + j / 2 (right) for j = 0 .. L - 1, each interpolated between its two
// neighbouring costs (the profile's end beyond it).
void InterpolatedProfiles(ka_isp_vyr_pdaf_state *s, const uint32_t *p, float x, uint32_t L)
{
    for (uint32_t j = 0; j < L; ++j)
    {
        const float xl = x - static_cast<float>(j) * 0.5f, xr = x + static_cast<float>(j) * 0.5f;
        int64_t left = At(p, 0, L), right = At(p, L - 1, L);
        if (xl > 0.0f)
        {
            const float c = std::ceil(xl);
            const int64_t pc = At(p, static_cast<int64_t>(c), L), pt = At(p, static_cast<int64_t>(xl), L);
            left = pc + TruncProduct(static_cast<float>(pt - pc) * (c - xl));
        }
        if (xr < static_cast<float>(L - 1))
        {
            const float t = std::trunc(xr);
            const int64_t pt = At(p, static_cast<int64_t>(t), L), pc = At(p, static_cast<int64_t>(std::ceil(xr)), L);
            right = pt + TruncProduct(static_cast<float>(pc - pt) * (xr - t));
        }
        s->left_profile[j] = static_cast<uint32_t>(left);
        s->right_profile[j] = static_cast<uint32_t>(right);
    }
}

typedef float Lanes4f __attribute__((vector_size(16)));
typedef int32_t Lanes4i __attribute__((vector_size(16)));

// The same four positions at a time, for a vertex inside the profile (0 <= x <= L - 1) and costs below 2^30, as
// the fit gives them for a device's profiles: every position then lies within -L / 2 .. 3 L / 2, where truncation and
// ceiling are whole numbers of 32-bit lanes, and a difference of two costs, its float and its interpolated share
// stay within 2^30, so that each lane's value is the one the plain form computes. False (nothing written) outside
// that range.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(ORVEX_NO_CLONES)
#define PDAF_WIDE_LANES 1
// The forms the wider lanes' callers take: without them, the plain one.
constexpr LaneForm kWide = LaneForm::wide, kWidest = LaneForm::widest;
// The same eight positions at a time where the processor has the 256-bit lanes (the same operations on each lane, no
// fused ones). costs holds the costs as the form above pads them; L is at most the profile's room, so that the
// sixteen positions lie within the padding. The eight positions of a side span 3.5, so their truncations and
// ceilings lie within eight neighbouring costs from the lowest truncation: those are loaded at once and each lane
// picks its own (a lane of a position the side does not use picks any; its value is not kept).
__attribute__((target("avx2"))) void InterpolatedProfilesWide(ka_isp_vyr_pdaf_state *s, const int32_t *costs, float x,
                                                              uint32_t L, int32_t first, int32_t last)
{
    const __m256 vx = _mm256_set1_ps(x), zero = _mm256_setzero_ps(), end = _mm256_set1_ps(static_cast<float>(L - 1));
    const __m256 halves = _mm256_setr_ps(0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f);
    const __m256i firsts = _mm256_set1_epi32(first), lasts = _mm256_set1_epi32(last);
    int32_t lefts[16], rights[16];
    for (uint32_t j0 = 0; j0 < L; j0 += 8)
    {
        const __m256 half = _mm256_add_ps(halves, _mm256_set1_ps(static_cast<float>(j0) * 0.5f));
        const __m256 xl = _mm256_sub_ps(vx, half), xr = _mm256_add_ps(vx, half);
        const __m256i tl = _mm256_cvttps_epi32(xl), tr = _mm256_cvttps_epi32(xr);
        const __m256 ftl = _mm256_cvtepi32_ps(tl), ftr = _mm256_cvtepi32_ps(tr);
        const __m256i cl = _mm256_sub_epi32(tl, _mm256_castps_si256(_mm256_cmp_ps(ftl, xl, _CMP_LT_OQ)));
        const __m256i cr = _mm256_sub_epi32(tr, _mm256_castps_si256(_mm256_cmp_ps(ftr, xr, _CMP_LT_OQ)));
        const __m256 fcl = _mm256_cvtepi32_ps(cl);
        // The lowest truncation of each side: its last position on the left, its first on the right, worked out as
        // those lanes work them out.
        const float step = static_cast<float>(j0) * 0.5f;
        const int32_t low_left = static_cast<int32_t>(x - (3.5f + step)), low_right = static_cast<int32_t>(x + step);
        __m256i near_left, near_right;
        std::memcpy(&near_left, costs + low_left, sizeof near_left);
        std::memcpy(&near_right, costs + low_right, sizeof near_right);
        const __m256i from_left = _mm256_set1_epi32(low_left), from_right = _mm256_set1_epi32(low_right);
        const __m256i lt = _mm256_permutevar8x32_epi32(near_left, _mm256_sub_epi32(tl, from_left));
        const __m256i lc = _mm256_permutevar8x32_epi32(near_left, _mm256_sub_epi32(cl, from_left));
        const __m256i rt = _mm256_permutevar8x32_epi32(near_right, _mm256_sub_epi32(tr, from_right));
        const __m256i rc = _mm256_permutevar8x32_epi32(near_right, _mm256_sub_epi32(cr, from_right));
        const __m256i left_share =
            _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(lt, lc)), _mm256_sub_ps(fcl, xl)));
        const __m256i right_share =
            _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(rc, rt)), _mm256_sub_ps(xr, ftr)));
        const __m256 use_left = _mm256_cmp_ps(xl, zero, _CMP_GT_OQ), use_right = _mm256_cmp_ps(xr, end, _CMP_LT_OQ);
        const __m256i left =
            _mm256_blendv_epi8(firsts, _mm256_add_epi32(lc, left_share), _mm256_castps_si256(use_left));
        const __m256i right =
            _mm256_blendv_epi8(lasts, _mm256_add_epi32(rt, right_share), _mm256_castps_si256(use_right));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(lefts + j0), left);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(rights + j0), right);
    }
    CopyCosts(s->left_profile, lefts, L);
    CopyCosts(s->right_profile, rights, L);
}

#else
constexpr LaneForm kWide = LaneForm::plain, kWidest = LaneForm::plain;
#endif

// WideForm: in the 256-bit lanes (for a caller compiled with them).
template <bool WideForm>
bool InterpolatedProfilesInLanes(ka_isp_vyr_pdaf_state *s, const uint32_t *p, float x, uint32_t L)
{
    if (!(x >= 0.0f && x <= static_cast<float>(L - 1)) || L > ka_isp_vyr_pdaf_profile_room)
        return false;
    const Lanes4f vx = {x, x, x, x};
    const Lanes4f zero = {0.0f, 0.0f, 0.0f, 0.0f};
    const Lanes4f end = {static_cast<float>(L - 1), static_cast<float>(L - 1), static_cast<float>(L - 1),
                         static_cast<float>(L - 1)};
    const int32_t first = static_cast<int32_t>(p[0]), last = static_cast<int32_t>(p[L - 1]);
    // The costs with the profile's ends repeated kPad places beyond each side, so that a position within
    // -L / 2 .. 3 L / 2 reads its cost without a limit.
    constexpr int32_t kPad = 8;
    constexpr uint32_t kPadded = kPad + ka_isp_vyr_pdaf_profile_room + kPad + 4;
    static_assert(kPadded % 4 == 0 && kPad % 4 == 0);
    int32_t padded[kPadded];
    const Lanes4i first4 = {first, first, first, first}, last4 = {last, last, last, last};
    for (uint32_t i = 0; i < kPad; i += 4)
        std::memcpy(padded + i, &first4, sizeof first4);
    for (uint32_t i = kPad; i < kPadded; i += 4)
        std::memcpy(padded + i, &last4, sizeof last4);
    uint32_t high = 0;
    for (uint32_t i = 0; i < L; ++i)
    {
        high |= p[i];
        padded[kPad + i] = static_cast<int32_t>(p[i]);
    }
    if (high >= (1u << 30))
        return false;
#if defined(PDAF_WIDE_LANES)
    static_assert(ka_isp_vyr_pdaf_profile_room <= 12, "sixteen positions from the vertex stay in the padding");
    if constexpr (WideForm)
    {
        InterpolatedProfilesWide(s, padded + kPad, x, L, first, last);
        return true;
    }
#endif
    auto cost = [&](int32_t i) { return padded[kPad + i]; };
    constexpr uint32_t kRoom = (ka_isp_vyr_pdaf_profile_room + 3) / 4 * 4;
    int32_t lefts[kRoom], rights[kRoom];
    for (uint32_t j0 = 0; j0 < L; j0 += 4)
    {
        const Lanes4f half = {static_cast<float>(j0) * 0.5f, static_cast<float>(j0 + 1) * 0.5f,
                              static_cast<float>(j0 + 2) * 0.5f, static_cast<float>(j0 + 3) * 0.5f};
        const Lanes4f xl = vx - half, xr = vx + half;
        // Truncation, then the ceiling as the truncation plus one where the position is not whole (both sides'
        // positions are positive where they are read).
        const Lanes4i tl = __builtin_convertvector(xl, Lanes4i), tr = __builtin_convertvector(xr, Lanes4i);
        const Lanes4f ftl = __builtin_convertvector(tl, Lanes4f), ftr = __builtin_convertvector(tr, Lanes4f);
        const Lanes4i cl = tl - (ftl < xl), cr = tr - (ftr < xr);
        const Lanes4f fcl = __builtin_convertvector(cl, Lanes4f);
        // The sixteen positions through memory: each read takes its index as a plain word.
        int32_t at[16], got[16];
        std::memcpy(at, &tl, sizeof tl);
        std::memcpy(at + 4, &cl, sizeof cl);
        std::memcpy(at + 8, &tr, sizeof tr);
        std::memcpy(at + 12, &cr, sizeof cr);
        for (uint32_t l = 0; l < 16; ++l)
            got[l] = cost(at[l]);
        Lanes4i lt, lc, rt, rc;
        std::memcpy(&lt, got, sizeof lt);
        std::memcpy(&lc, got + 4, sizeof lc);
        std::memcpy(&rt, got + 8, sizeof rt);
        std::memcpy(&rc, got + 12, sizeof rc);
        const Lanes4i left_share =
            __builtin_convertvector(__builtin_convertvector(lt - lc, Lanes4f) * (fcl - xl), Lanes4i);
        const Lanes4i right_share =
            __builtin_convertvector(__builtin_convertvector(rc - rt, Lanes4f) * (xr - ftr), Lanes4i);
        const Lanes4i use_left = xl > zero, use_right = xr < end;
        const Lanes4i left = use_left ? lc + left_share : Lanes4i{first, first, first, first};
        const Lanes4i right = use_right ? rt + right_share : Lanes4i{last, last, last, last};
        std::memcpy(lefts + j0, &left, sizeof left);
        std::memcpy(rights + j0, &right, sizeof right);
    }
    CopyCosts(s->left_profile, lefts, L);
    CopyCosts(s->right_profile, rights, L);
    return true;
}
} // namespace

namespace
{
// 1 / d where that is exact, d a power of two whose reciprocal is a normal float: then v / d and v times it are the
// same real number, rounded alike. 0 otherwise.
float ExactReciprocal(float d)
{
    uint32_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    const uint32_t exponent = (bits >> 23) & 0xFF;
    if ((bits & 0x7FFFFF) != 0 || exponent < 1 || exponent > 253)
        return 0.0f;
    bits = (bits & 0x80000000u) | ((254 - exponent) << 23);
    float r;
    std::memcpy(&r, &bits, sizeof r);
    return r;
}
} // namespace

ka_err ka_isp_vyr_parabola_vertex(uint32_t x0, uint32_t x1, uint32_t x2, int32_t y0, int32_t y1, int32_t y2,
                                  float *vertex, uint32_t *value)
{
    if (x0 == 0 || x1 == 0 || x2 == 0)
        return ka_err_corrupted;
    if (y0 == 0 && y1 == 0 && y2 == 0)
    {
        *vertex = static_cast<float>(x1);
        *value = 0;
        return ka_err_none;
    }
    const auto i = [](uint32_t v) { return static_cast<int64_t>(static_cast<int32_t>(v)); };
    const float d0 = static_cast<float>((i(x0) - i(x1)) * (i(x0) - i(x2)));
    const float d1 = static_cast<float>((i(x1) - i(x0)) * (i(x1) - i(x2)));
    const float d2 = static_cast<float>((i(x2) - i(x0)) * (i(x2) - i(x1)));
    const float fy0 = static_cast<float>(y0), fy1 = static_cast<float>(y1), fy2 = static_cast<float>(y2);
    const float s12 = static_cast<float>(i(x1) + i(x2)), s02 = static_cast<float>(i(x0) + i(x2)),
                s01 = static_cast<float>(i(x0) + i(x1));
    float a, b;
    const float r0 = ExactReciprocal(d0), r1 = ExactReciprocal(d1), r2 = ExactReciprocal(d2);
    if (r0 != 0.0f && r1 != 0.0f && r2 != 0.0f)
    {
        // Neighbouring positions (the fit's own: 2, -1 and 2): products by the exact reciprocals.
        a = fy0 * r0 + fy1 * r1 + fy2 * r2;
        b = -(s12 * r0 * fy0 + s02 * r1 * fy1 + s01 * r2 * fy2);
    }
    else
    {
        a = fy0 / d0 + fy1 / d1 + fy2 / d2;
        b = -(s12 / d0 * fy0 + s02 / d1 * fy1 + s01 / d2 * fy2);
    }
    const float v = -b / (2.0f * a);
    const float c0 = fy1 - static_cast<float>(i(x1) * i(x1)) * a - static_cast<float>(x1) * b;
    const float value_f = c0 + (a * v * v + b * v);
    *vertex = v;
    // A flat or upturned fit has no finite vertex: the value is then meaningless and left at 0.
    *value = std::isfinite(value_f) && std::fabs(value_f) < 2147483648.0f
                 ? static_cast<uint32_t>(static_cast<int32_t>(value_f))
                 : 0;
    return ka_err_none;
}

float ka_isp_vyr_log_ratio_score(double a, double b, float offset)
{
    if (b <= 1e-6)
        return 0.0f;
    const float q = static_cast<float>(a / b);
    const float s = std::log10(q) + offset;
    if (!(s >= 0.0f))
        return 0.0f;
    return std::min(1.0f, s);
}

namespace
{
#if defined(PDAF_WIDE_LANES)
#define PDAF_WIDEST __attribute__((target(KA_ULO_WIDEST_TARGET)))
// Cost i of the costs held in lanes, the index held inside the profile: the profile's ends repeated beyond it.
PDAF_WIDEST inline __m512i CostsAt(__m512i costs, __m512i i, __m512i end)
{
    return _mm512_permutexvar_epi32(_mm512_min_epi32(_mm512_max_epi32(i, _mm512_setzero_si512()), end), costs);
}

// Conversions and reductions of the lanes in forms that take no undefined lanes (which the compiler's headers would
// have it warn about).
PDAF_WIDEST inline __m512i Truncated(__m512 v)
{
    return _mm512_maskz_cvttps_epi32(0xFFFF, v);
}
PDAF_WIDEST inline __m512 Floats(__m512i v)
{
    return _mm512_maskz_cvtepi32_ps(0xFFFF, v);
}
PDAF_WIDEST inline int32_t LargestLane(__m512i v)
{
    v = _mm512_max_epi32(v, _mm512_shuffle_i32x4(v, v, 0x4E));
    v = _mm512_max_epi32(v, _mm512_shuffle_i32x4(v, v, 0xB1));
    v = _mm512_max_epi32(v, _mm512_shuffle_epi32(v, _MM_PERM_BADC));
    v = _mm512_max_epi32(v, _mm512_shuffle_epi32(v, _MM_PERM_CDAB));
    return _mm_cvtsi128_si32(_mm512_castsi512_si128(v));
}
PDAF_WIDEST inline float SmallestLane(__m512 v)
{
    v = _mm512_min_ps(v, _mm512_shuffle_f32x4(v, v, 0x4E));
    v = _mm512_min_ps(v, _mm512_shuffle_f32x4(v, v, 0xB1));
    v = _mm512_min_ps(v, _mm512_permute_ps(v, 0x4E));
    v = _mm512_min_ps(v, _mm512_permute_ps(v, 0xB1));
    return _mm_cvtss_f32(_mm512_castps512_ps128(v));
}

// The shape in the 512-bit lanes, for a vertex and costs where the lane forms of the side profiles serve (false,
// nothing written, elsewhere): the maxima of the costs on each side of the vertex, the sixteen positions of each
// side at once from the costs held in lanes, and every step of both sides at once. The costs and every value
// interpolated between two of them lie below 2^30, so that each step's difference is the 32-bit one and its float
// the one of the wide difference.
PDAF_WIDEST bool ShapeInWidestLanes(ka_isp_vyr_pdaf_state *s, const uint32_t *p, float x, uint32_t L, float *shape)
{
    static_assert(ka_isp_vyr_pdaf_profile_room <= 16, "a profile in one row of lanes");
    if (!(x >= 0.0f && x <= static_cast<float>(L - 1)) || L > ka_isp_vyr_pdaf_profile_room)
        return false;
    const __mmask16 in = static_cast<__mmask16>((1u << L) - 1);
    const __m512i costs = _mm512_maskz_loadu_epi32(in, p);
    if (_mm512_mask_cmpge_epu32_mask(in, costs, _mm512_set1_epi32(1 << 30)) != 0)
        return false;
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i end = _mm512_set1_epi32(static_cast<int32_t>(L - 1));
    // The maxima from 0 to the rounded vertex and from there to the end (the costs are not negative).
    const int32_t q = Trunc(x + 0.5f);
    const __m512i at_q = _mm512_set1_epi32(q);
    const __mmask16 up_to_q = in & _mm512_cmple_epi32_mask(lanes, at_q),
                    from_q = in & _mm512_cmpge_epi32_mask(lanes, at_q);
    s->max_left = static_cast<uint32_t>(LargestLane(_mm512_maskz_mov_epi32(up_to_q, costs)));
    s->max_right = static_cast<uint32_t>(LargestLane(_mm512_maskz_mov_epi32(from_q, costs)));
    // The positions x - j / 2 and x + j / 2: truncation, then the ceiling as the truncation plus one where the
    // position is not whole.
    const __m512 vx = _mm512_set1_ps(x);
    const __m512 half_steps = _mm512_mul_ps(Floats(lanes), _mm512_set1_ps(0.5f));
    const __m512 xl = _mm512_sub_ps(vx, half_steps), xr = _mm512_add_ps(vx, half_steps);
    const __m512i tl = Truncated(xl), tr = Truncated(xr);
    const __m512 ftl = Floats(tl), ftr = Floats(tr);
    const __m512i one = _mm512_set1_epi32(1);
    const __m512i cl = _mm512_mask_add_epi32(tl, _mm512_cmp_ps_mask(ftl, xl, _CMP_LT_OQ), tl, one);
    const __m512i cr = _mm512_mask_add_epi32(tr, _mm512_cmp_ps_mask(ftr, xr, _CMP_LT_OQ), tr, one);
    const __m512 fcl = Floats(cl);
    const __m512i lt = CostsAt(costs, tl, end), lc = CostsAt(costs, cl, end);
    const __m512i rt = CostsAt(costs, tr, end), rc = CostsAt(costs, cr, end);
    const __m512i left_share = Truncated(_mm512_mul_ps(Floats(_mm512_sub_epi32(lt, lc)), _mm512_sub_ps(fcl, xl)));
    const __m512i right_share = Truncated(_mm512_mul_ps(Floats(_mm512_sub_epi32(rc, rt)), _mm512_sub_ps(xr, ftr)));
    const __mmask16 use_left = _mm512_cmp_ps_mask(xl, _mm512_setzero_ps(), _CMP_GT_OQ);
    const __mmask16 use_right = _mm512_cmp_ps_mask(xr, Floats(end), _CMP_LT_OQ);
    const __m512i left = _mm512_mask_add_epi32(_mm512_set1_epi32(static_cast<int32_t>(p[0])), use_left, lc, left_share);
    const __m512i right =
        _mm512_mask_add_epi32(_mm512_set1_epi32(static_cast<int32_t>(p[L - 1])), use_right, rt, right_share);
    _mm512_mask_storeu_epi32(s->left_profile, in, left);
    _mm512_mask_storeu_epi32(s->right_profile, in, right);
    // Every step out from the vertex up to the reach: one that falls below the value before it to under half the
    // span costs all from low down, else by its difference (the smallest difference being the dearest step).
    const int32_t a0 = _mm_cvtsi128_si32(_mm512_castsi512_si128(left));
    const int32_t b0 = _mm_cvtsi128_si32(_mm512_castsi512_si128(right));
    const int64_t span = std::max(Wide(s->max_left) - a0, Wide(s->max_right) - b0);
    const float half = static_cast<float>(span) * 0.5f, low = static_cast<float>(span) * 0.38f;
    const int32_t reach = std::min<int32_t>(std::max<int32_t>((L - 1) >> 1, s->search_end - s->search_start), L - 1);
    const __mmask16 steps =
        _mm512_cmpge_epi32_mask(lanes, one) & _mm512_cmple_epi32_mask(lanes, _mm512_set1_epi32(reach));
    const __m512 vhalf = _mm512_set1_ps(half), vlow = _mm512_set1_ps(low);
    __mmask16 full = 0;
    __m512 nearest = vhalf;
    for (const auto &[side, base] : {std::pair{left, a0}, std::pair{right, b0}})
    {
        const __m512i before = _mm512_alignr_epi32(side, _mm512_setzero_si512(), 15);
        const __m512 d = Floats(_mm512_sub_epi32(side, _mm512_set1_epi32(base)));
        const __mmask16 counted =
            _mm512_mask_cmplt_epi32_mask(steps, side, before) & _mm512_cmp_ps_mask(d, vhalf, _CMP_LT_OQ);
        const __mmask16 whole = _mm512_mask_cmp_ps_mask(counted, d, vlow, _CMP_LE_OQ);
        full |= whole;
        nearest = _mm512_mask_min_ps(nearest, counted & ~whole, nearest, d);
    }
    if (full != 0)
    {
        *shape = 0.0f;
        return true;
    }
    const float smallest = SmallestLane(nearest);
    const float penalty = smallest < half ? 1.0f - (smallest - low) / (half - low) : 0.0f;
    *shape = std::max(0.0f, 1.0f - penalty);
    return true;
}
#endif

template <LaneForm Form> float ShapeConfidence(ka_isp_vyr_pdaf_state *s, const uint32_t *p, float x, uint32_t L)
{
#if defined(PDAF_WIDE_LANES)
    if constexpr (Form == LaneForm::widest)
    {
        float shape;
        if (ShapeInWidestLanes(s, p, x, L, &shape))
            return shape;
    }
#endif
    s->max_left = s->max_right = 0;
    const int32_t q = Trunc(x + 0.5f);
    if (q >= 0)
    {
        int32_t m = 0;
        for (int32_t i = 0; i <= std::min<int32_t>(q, L - 1); ++i)
            m = std::max(m, static_cast<int32_t>(p[i]));
        s->max_left = static_cast<uint32_t>(m);
    }
    if (q < static_cast<int32_t>(L))
    {
        int32_t m = 0;
        for (int32_t i = std::max(q, 0); i < static_cast<int32_t>(L); ++i)
            m = std::max(m, static_cast<int32_t>(p[i]));
        s->max_right = static_cast<uint32_t>(m);
    }
    const int32_t reach = std::min<int32_t>(std::max<int32_t>((L - 1) >> 1, s->search_end - s->search_start), L - 1);
    if (!InterpolatedProfilesInLanes<Form != LaneForm::plain>(s, p, x, L))
        InterpolatedProfiles(s, p, x, L);
    // The penalty of each step out from the vertex, against the span from the vertex's values to the maxima.
    const int64_t a0 = Wide(s->left_profile[0]), b0 = Wide(s->right_profile[0]);
    const int64_t span = std::max(Wide(s->max_left) - a0, Wide(s->max_right) - b0);
    const float half = static_cast<float>(span) * 0.5f, low = static_cast<float>(span) * 0.38f;
    // A step that falls (d below the value before it) to under half the span costs 1 - (d - low) / (half - low),
    // 1 from low down; the others cost nothing, and the profile costs its dearest step. Each float operation there
    // rounds monotonically, so the cost falls as d grows: the dearest step is the one of the smallest d, and the
    // cost is worked out once for it rather than for every step.
    bool full = false;
    float nearest = half; // the smallest d under half met so far
    const auto side = [&](int64_t d, int64_t before) {
        if (d >= before)
            return;
        const float fd = static_cast<float>(d);
        if (fd >= half)
            return;
        if (fd <= low)
            full = true;
        else
            nearest = std::min(nearest, fd);
    };
    for (uint32_t j = 1; j < L && static_cast<int32_t>(j) <= reach && !full; ++j)
    {
        side(Wide(s->left_profile[j]) - a0, Wide(s->left_profile[j - 1]) - a0);
        side(Wide(s->right_profile[j]) - b0, Wide(s->right_profile[j - 1]) - b0);
    }
    if (full)
        return 0.0f;
    const float penalty = nearest < half ? 1.0f - (nearest - low) / (half - low) : 0.0f;
    return std::max(0.0f, 1.0f - penalty);
}
} // namespace

float ka_isp_vyr_pdaf_contrast_confidence(ka_isp_vyr_pdaf_state *s, const uint32_t *p, uint32_t m, float x,
                                          float offset)
{
    const int64_t v = At(p, Trunc(x + 0.5f), ka_isp_vyr_pdaf_profile_length);
    const uint32_t ml = s->max_left, mr = s->max_right;
    const int64_t dl = Wide(ml) - v, dr = Wide(mr) - v;
    // Differences of 32-bit costs reach 2^32: their squares are summed in double precision.
    const double DL = static_cast<double>(dl) * static_cast<double>(dl),
                 DR = static_cast<double>(dr) * static_cast<double>(dr);
    const uint32_t hi = static_cast<uint32_t>(static_cast<float>(m) * 0.04f),
                   lo = static_cast<uint32_t>(static_cast<float>(m) * 0.01f),
                   mid = static_cast<uint32_t>(static_cast<float>(m) * 0.015f);
    const auto compress = [&](uint32_t side) {
        float f = 0.0f;
        if (side >= hi)
            f = 1.0f;
        else if (side > mid)
            f = static_cast<float>(side - mid) / static_cast<float>(hi - mid);
        const int32_t cap = Trunc(static_cast<float>(hi - mid) * 0.5f * f) + static_cast<int32_t>(mid);
        return static_cast<uint32_t>(std::min(static_cast<int32_t>(side), cap));
    };
    const uint32_t ml2 = compress(ml), mr2 = compress(mr);
    s->max_left = ml2;
    s->max_right = mr2;
    const int32_t t = std::max(static_cast<int32_t>(ml2), static_cast<int32_t>(mr2));
    float g = 1.0f;
    if (t < static_cast<int32_t>(lo))
        g = t == 0 ? 0.0f : static_cast<float>(t) / static_cast<float>(lo);
    const int64_t a = static_cast<int32_t>(ml2), b = static_cast<int32_t>(mr2);
    const int64_t squares = a * a + b * b;
    if (squares == 0)
        return 0.0f;
    return ka_isp_vyr_log_ratio_score(DL + DR, static_cast<double>(squares), offset) * g;
}

float ka_isp_vyr_pdaf_slope_confidence(const ka_isp_vyr_pdaf_state *s, uint32_t probe, float offset, uint32_t L)
{
    // Probes beyond the profile read its far end.
    probe = std::min(probe, L - 1);
    const int64_t fm = static_cast<int32_t>(s->fitted_minimum);
    const int64_t d1 =
        std::max(static_cast<int32_t>(s->left_profile[probe]), static_cast<int32_t>(s->right_profile[probe])) - fm;
    const int64_t d2 =
        std::max(static_cast<int32_t>(s->left_profile[L - 1]), static_cast<int32_t>(s->right_profile[L - 1])) - fm;
    if (d2 == 0)
        return 0.0f;
    return ka_isp_vyr_log_ratio_score(static_cast<double>(d1) * static_cast<double>(d1),
                                      static_cast<double>(d2) * static_cast<double>(d2), offset);
}

namespace
{
template <LaneForm Form> float Confidence(ka_isp_vyr_pdaf_state *s, const uint32_t *p, uint32_t m, float x, uint32_t L)
{
    float c = ShapeConfidence<Form>(s, p, x, L);
    if (c <= 1e-6f)
        return c;
    c *= ka_isp_vyr_pdaf_contrast_confidence(s, p, m, x, 1.7321f);
    if (c <= 1e-6f)
        return c;
    const int32_t n = std::min<int32_t>(std::max<int32_t>((L - 1) >> 1, s->search_end - s->search_start), L - 1);
    const int64_t v = At(p, Trunc(x + 0.5f), L);
    int64_t sa = 0, sb = 0;
    for (int32_t j = 2; j <= n; ++j)
    {
        sa += std::llabs(v - Wide(s->left_profile[j]));
        sb += std::llabs(v - Wide(s->right_profile[j]));
    }
    float g = 0.0f;
    if (sa > 0 || sb > 0)
    {
        const float r = static_cast<float>(std::min(sa, sb)) / static_cast<float>(std::max(sa, sb));
        g = std::clamp((std::log(r) / std::log(2.0f) + 1.0f) * 1.6f, 0.0f, 1.0f);
    }
    c *= g;
    if (c <= 1e-6f)
        return c;
    const uint32_t k = SlopeStep(s->ratio);
    const float c3 = ka_isp_vyr_pdaf_slope_confidence(s, 3 * k, 2.0f, L);
    const float c4 = ka_isp_vyr_pdaf_slope_confidence(s, 2 * k, 2.2f, L);
    const float c5 = ka_isp_vyr_pdaf_slope_confidence(s, k, 3.4f, L);
    const float near = x > 0.0f ? std::floor(x + 0.5f) : std::ceil(x - 0.5f);
    const float w = 1.0f - 2.0f * std::fabs(x - near);
    return c * (1.0f + w * (c5 - 1.0f)) * c4 * c3;
}

// The parabola through the costs at b - 1, b and b + 1 (b >= 2), as ka_isp_vyr_parabola_vertex fits it: with
// neighbouring positions its denominators are 2, -1 and 2 and their exact reciprocals 0.5, -1 and 0.5, so the same
// operations on the same values, in the same order, give its vertex and value to the bit.
void NeighbourVertex(int32_t b, int32_t y0, int32_t y1, int32_t y2, float *vertex, uint32_t *value)
{
    if (y0 == 0 && y1 == 0 && y2 == 0)
    {
        *vertex = static_cast<float>(b);
        *value = 0;
        return;
    }
    constexpr float r0 = 0.5f, r1 = -1.0f, r2 = 0.5f;
    const float fy0 = static_cast<float>(y0), fy1 = static_cast<float>(y1), fy2 = static_cast<float>(y2);
    const float s12 = static_cast<float>(2 * b + 1), s02 = static_cast<float>(2 * b),
                s01 = static_cast<float>(2 * b - 1);
    const float a = fy0 * r0 + fy1 * r1 + fy2 * r2;
    const float bb = -(s12 * r0 * fy0 + s02 * r1 * fy1 + s01 * r2 * fy2);
    const float v = -bb / (2.0f * a);
    const float c0 = fy1 - static_cast<float>(static_cast<int64_t>(b) * b) * a - static_cast<float>(b) * bb;
    const float value_f = c0 + (a * v * v + bb * v);
    *vertex = v;
    *value = std::isfinite(value_f) && std::fabs(value_f) < 2147483648.0f
                 ? static_cast<uint32_t>(static_cast<int32_t>(value_f))
                 : 0;
}

// What the cell walk reads besides the state.
struct CellWalk
{
    const uint8_t *profiles;
    uint64_t cells;
    uint32_t L;
    uint32_t m;    // the cost limit
    int32_t first; // the search window inside the profile
    int32_t last;
    ka_isp_vyr_pdaf_grid *grid;
};

// Every cell in one walk: its costs, their minimum in the search window, the fit around it, the confidence and the
// phase shift, each step inlined into the form compiled for the lanes in use.
template <LaneForm Form> void WalkCells(ka_isp_vyr_pdaf_state *s, const CellWalk &walk)
{
    const uint32_t L = walk.L;
    const float centre = std::trunc(static_cast<float>(L) * 0.5f);
    const int32_t start = s->search_start, end = s->search_end;
    int32_t *const shifts = walk.grid->shift;
    uint8_t *const confidences = walk.grid->confidence;
    const uint32_t *const gains = s->gain_table;
    for (uint64_t k = 0; k < walk.cells; ++k)
    {
        uint32_t p[ka_isp_vyr_pdaf_profile_room] = {};
        CopyCosts(p, walk.profiles + 4 * k * L, L);
        if constexpr (std::endian::native != std::endian::little)
            for (uint32_t i = 0; i < L; ++i)
                p[i] = ka_ulo_get_u32(walk.profiles + 4 * (k * L + i));
        // The first of the lowest costs below 65535, or index 0.
        int32_t best = 0, minimum = 65535;
        for (int32_t i = walk.first; i <= walk.last; ++i)
        {
            const bool lower = static_cast<int32_t>(p[i]) < minimum;
            minimum = lower ? static_cast<int32_t>(p[i]) : minimum;
            best = lower ? i : best;
        }
        float c = 0.0f, x;
        if (best == start)
            x = static_cast<float>(start);
        else if (best == end)
            x = static_cast<float>(end);
        else
        {
            float vertex = 0.0f;
            uint32_t value = 0;
            // The fit fails for a minimum at 0 or 1 (an x of 0); the cost before index 0 is not read.
            const bool fitted = best >= 2 && best + 1 < static_cast<int32_t>(L);
            if (fitted)
                NeighbourVertex(best, static_cast<int32_t>(p[best - 1]), static_cast<int32_t>(p[best]),
                                static_cast<int32_t>(p[best + 1]), &vertex, &value);
            // A fit that does not bend up around the minimum has no vertex inside the profile.
            if (!fitted || !std::isfinite(vertex) || vertex < 0.0f || vertex > static_cast<float>(L - 1))
            {
                x = static_cast<float>(L >> 1);
                s->fitted_minimum = p[best];
            }
            else
            {
                s->fitted_minimum = value;
                x = vertex;
                c = Confidence<Form>(s, p, walk.m, x, L);
            }
        }
        const float gain = static_cast<float>(static_cast<int32_t>(gains[k]));
        const float shift = gain * (x - centre);
        shifts[k] = std::fabs(shift) < 2147483520.0f ? static_cast<int32_t>(shift) : 0;
        confidences[k] = static_cast<uint8_t>(static_cast<int32_t>(255.0f * std::clamp(c, 0.0f, 1.0f)));
    }
}

void WalkCellsPlain(ka_isp_vyr_pdaf_state *s, const CellWalk &walk)
{
    WalkCells<LaneForm::plain>(s, walk);
}
KA_ULO_WIDE_FORM void WalkCellsWide(ka_isp_vyr_pdaf_state *s, const CellWalk &walk)
{
    WalkCells<kWide>(s, walk);
}
KA_ULO_WIDEST_FORM void WalkCellsWidest(ka_isp_vyr_pdaf_state *s, const CellWalk &walk)
{
    WalkCells<kWidest>(s, walk);
}
float ShapePlain(ka_isp_vyr_pdaf_state *s, const uint32_t *p, float x, uint32_t L)
{
    return ShapeConfidence<LaneForm::plain>(s, p, x, L);
}
KA_ULO_WIDE_FORM float ShapeWide(ka_isp_vyr_pdaf_state *s, const uint32_t *p, float x, uint32_t L)
{
    return ShapeConfidence<kWide>(s, p, x, L);
}
KA_ULO_WIDEST_FORM float ShapeWidest(ka_isp_vyr_pdaf_state *s, const uint32_t *p, float x, uint32_t L)
{
    return ShapeConfidence<kWidest>(s, p, x, L);
}
float ConfidencePlain(ka_isp_vyr_pdaf_state *s, const uint32_t *p, uint32_t m, float x, uint32_t L)
{
    return Confidence<LaneForm::plain>(s, p, m, x, L);
}
KA_ULO_WIDE_FORM float ConfidenceWide(ka_isp_vyr_pdaf_state *s, const uint32_t *p, uint32_t m, float x, uint32_t L)
{
    return Confidence<kWide>(s, p, m, x, L);
}
KA_ULO_WIDEST_FORM float ConfidenceWidest(ka_isp_vyr_pdaf_state *s, const uint32_t *p, uint32_t m, float x, uint32_t L)
{
    return Confidence<kWidest>(s, p, m, x, L);
}
} // namespace

float ka_isp_vyr_pdaf_shape_confidence(ka_isp_vyr_pdaf_state *s, const uint32_t *p, float x, uint32_t L)
{
    return ka_ulo_lanes::InLanes(ShapePlain, ShapeWide, ShapeWidest, s, p, x, L);
}

float ka_isp_vyr_pdaf_confidence(ka_isp_vyr_pdaf_state *s, const uint32_t *p, uint32_t m, float x, uint32_t L)
{
    return ka_ulo_lanes::InLanes(ConfidencePlain, ConfidenceWide, ConfidenceWidest, s, p, m, x, L);
}

ka_err ka_isp_vyr_pdaf_analyse(ka_isp_vyr_pdaf_state *s, const uint8_t *profiles, uint32_t w, uint32_t h,
                               ka_isp_vyr_pdaf_grid *grid, uint32_t L)
{
    if (profiles == nullptr || s == nullptr || grid == nullptr || grid->shift == nullptr || grid->confidence == nullptr)
        return ka_err_argument;
    const uint64_t cells = static_cast<uint64_t>(w) * h;
    // No cells would divide the cost limit by zero; the gain table holds the work area's room.
    if (cells == 0 || cells > static_cast<uint64_t>(s->room_width) * s->room_height || L < 3 ||
        L > ka_isp_vyr_pdaf_profile_room || w > 0xffff || h > 0xffff)
        return ka_err_argument;
    grid->width = static_cast<uint16_t>(w);
    grid->height = static_cast<uint16_t>(h);
    AdaptGainTable(*s, w, h);
    const uint32_t bits = s->bit_depth & 0xff;
    const uint32_t top = bits >= 32 ? 0xffffffffu : (1u << bits) - 1;
    const uint32_t m = std::min<uint32_t>(131072, top * (s->cost_norm / static_cast<uint32_t>(cells)));
    const CellWalk walk{profiles, cells, L, m, std::max(s->search_start, 0), std::min<int32_t>(s->search_end, L - 1),
                        grid};
    ka_ulo_lanes::InLanes(WalkCellsPlain, WalkCellsWide, WalkCellsWidest, s, walk);
    return ka_err_none;
}

ka_err ka_isp_vyr_pdaf_from_record(ka_isp_vyr_pdaf_state *s, const uint8_t *record, uint32_t w, uint32_t h,
                                   ka_isp_vyr_pdaf_grid *grid)
{
    const uint64_t cells = static_cast<uint64_t>(w) * h;
    if (record == nullptr || cells == 0 || ka_ulo_get_u32(record) != ka_isp_vyr_stats_pdaf ||
        static_cast<int64_t>(static_cast<int32_t>(ka_ulo_get_u32(record + 4))) <
            static_cast<int64_t>(cells * kProfileBytes + 8))
        return ka_err_argument;
    return ka_isp_vyr_pdaf_analyse(s, record + 8, w, h, grid, ka_isp_vyr_pdaf_profile_length);
}

ka_err ka_isp_vyr_convert_stats_105(ka_isp_vyr_context *context, const ka_binary_data *buffer, uint32_t w, uint32_t h,
                                    ka_isp_vyr_pdaf_grid **grid)
{
    if (context == nullptr || context->stats_state == nullptr || buffer == nullptr || buffer->data == nullptr ||
        grid == nullptr)
        return ka_err_argument;
    if (buffer->size == 0)
        return ka_err_corrupted;
    ka_isp_vyr_pdaf_state *s = context->stats_state->pdaf_state;
    const uint8_t *record = ka_isp_vyr_find_stats_record(buffer, ka_isp_vyr_stats_pdaf);
    if (record == nullptr || ka_ulo_get_u32(record + 4) != ka_isp_vyr_stats_size_105)
        return ka_err_corrupted;
    if (s == nullptr)
        return ka_err_argument;
    ka_isp_vyr_pdaf_grid *out = *grid != nullptr ? *grid : &s->grid;
    const ka_err r = ka_isp_vyr_pdaf_from_record(s, record, w, h, out);
    if (r == ka_err_none)
        *grid = out;
    return r;
}
