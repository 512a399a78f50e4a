/*
 * Fills the payload words of an output scaler from the frame's sizes, the run's metadata and the
 * tuning. The filter tables are made once from a kernel rule and shared; a downscale works on its
 * own copy, because it scales the coefficients. One ratio for both axes picks the branch: up to
 * 1.0 the step, tap offsets, phases and output size are derived from it, above 1.0 the requested
 * size is taken as it is. Several words are computed from words read back from the payload, so the
 * order of writes matters. Missing sizes give default words in bypass, and the tuning or a
 * disabled kernel can turn a finished payload into a bypass at the end.
 */
#include "cipr/ka_log.h"
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_format_internals.h"
#include "pal/ka_pal_inputs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace
{

using luma_table = std::array<int32_t, ka_pal_outputscaler_luma_entries>;
using chroma_table = std::array<int32_t, ka_pal_outputscaler_chroma_entries>;

// Both limits are only reported: a ratio outside them is logged and returned as 32, but the
// payload is still filled to its end.
constexpr float max_upscale = 3.0f;
constexpr double min_downscale = 0.08789;

// A filter family by its kernel: phase p of 32 places the output sample p / 32 of the way from the main tap
// (tap 2) to tap 1, so taps 1, 2, 3 and 0 lie 1 - d, d, 1 + d and 2 - d away. The weights are scaled to 128, the
// main tap taking up the rounding; the tabulated opening phases stand as given.
template <typename Kernel> luma_table make_luma(const int32_t (&first)[4][4], Kernel kernel)
{
    luma_table t{};
    for (int32_t p = 0; p < 32; ++p)
    {
        const double d = p / 32.0;
        const double w[4] = {kernel(2.0 - d), kernel(1.0 - d), kernel(d), kernel(1.0 + d)};
        const double sum = w[0] + w[1] + w[2] + w[3];
        int32_t taps[4];
        for (int32_t k = 0; k < 4; ++k)
        {
            // Dividing by the sum makes the scale of the kernel irrelevant. Halfway, at p = 16,
            // the cubic of -0.5 gives the taps -8, 72, 72, -8, which already add up to 128.
            taps[k] = static_cast<int32_t>(ka_pal_round(w[k] / sum * 128.0));
        }
        // The nearer tap takes up the rounding; past 7 bits the other near tap takes the rest.
        const int32_t main_tap = p < 16 ? 2 : 1;
        taps[main_tap] += 128 - (taps[0] + taps[1] + taps[2] + taps[3]);
        if (taps[main_tap] > 127)
        {
            // 3 - main_tap exchanges taps 1 and 2, so the excess moves to the other near tap and
            // the sum of 128 is kept.
            taps[3 - main_tap] += taps[main_tap] - 127;
            taps[main_tap] = 127;
        }
        for (int32_t k = 0; k < 4; ++k)
        {
            // The four taps of phase p lie at 4p ... 4p + 3. Phases 0 ... 3 come from the caller's
            // table, and their computed taps are dropped.
            t[4 * p + k] = std::clamp(p < 4 ? first[p][k] : taps[k], -127, 127);
        }
    }
    return t;
}

template <typename Weight> chroma_table make_chroma(const int32_t (&first)[4][2], Weight near_weight)
{
    chroma_table t{};
    for (int32_t p = 0; p < 32; ++p)
    {
        const int32_t a = p < 4 ? first[p][0] : near_weight(p);
        t[2 * p] = a;
        // A computed pair adds up to 128, as phase 4 of the upscale table with 16 and 112; the
        // tabulated pairs are not adjusted.
        t[2 * p + 1] = p < 4 ? first[p][1] : 128 - a;
    }
    return t;
}

// Cubic convolution with sharpness a.
auto cubic(double a)
{
    // Both pieces are 0 at x = 1 and the outer one is 0 again at x = 2, so the curve has no jump.
    // A negative a makes the outer piece negative, -0.0625 at x = 1.5 for a = -0.5.
    return [a](double x) {
        x = std::fabs(x);
        if (x < 1.0)
        {
            return (a + 2.0) * x * x * x - (a + 3.0) * x * x + 1.0;
        }
        if (x < 2.0)
        {
            return a * x * x * x - 5.0 * a * x * x + 8.0 * a * x - 4.0 * a;
        }
        return 0.0;
    };
}

auto gaussian(double sigma)
{
    // Needs no normalising factor, since make_luma divides by the sum of the four weights.
    return [sigma](double x) { return std::exp(-x * x / (2.0 * sigma * sigma)); };
}

const luma_table &upscale_luma()
{
    // A function-local static is built on the first call, also with several threads calling, and
    // lives until the program ends, so the pointers handed out from it stay valid.
    static const luma_table t =
        make_luma({{0, 0, 127, 1}, {0, 3, 127, -2}, {0, 6, 126, -4}, {0, 9, 125, -6}}, cubic(-0.5));
    return t;
}

const std::array<luma_table, 3> &downscale_luma()
{
    // The position in this array is the luma filter type of the tuning: 0 the Gaussian blur, 1 the
    // softer and 2 the sharper cubic.
    static const std::array<luma_table, 3> t = {
        make_luma({{0, 33, 61, 31}, {1, 34, 61, 30}, {1, 36, 61, 29}, {2, 37, 61, 27}}, gaussian(0.87)),
        make_luma({{0, 2, 127, -2}, {0, 5, 127, -4}, {-1, 8, 125, -5}, {-1, 12, 123, -6}}, cubic(-0.5)),
        make_luma({{-1, 2, 127, -2}, {-3, 7, 127, -6}, {-6, 12, 127, -10}, {-8, 17, 127, -14}}, cubic(-1.0)),
    };
    return t;
}

const chroma_table &upscale_chroma()
{
    static const chroma_table t =
        make_chroma({{1, 127}, {4, 124}, {8, 120}, {12, 116}}, [](int32_t p) { return 4 * p; });
    return t;
}

const chroma_table &downscale_chroma()
{
    // A light blur: the near weight follows a smooth step from 3 to 125 over the phases.
    static const chroma_table t = make_chroma({{3, 125}, {4, 124}, {6, 123}, {9, 121}}, [](int32_t p) {
        const double x = p / 31.0;
        return static_cast<int32_t>(ka_pal_round(3.0 + 122.0 * x * x * (3.0 - 2.0 * x)));
    });
    return t;
}

// A view of the payload by word index. It owns nothing and checks no bounds, so the payload must
// reach the highest word written. Negative values are stored in two's complement and get brings
// the sign back.
struct words
{
    uint32_t *w;
    void set(uint32_t at, int64_t value) const
    {
        w[at] = static_cast<uint32_t>(value);
    }
    int32_t get(uint32_t at) const
    {
        return static_cast<int32_t>(w[at]);
    }
    void table(uint32_t at, const int32_t *values, int32_t n) const
    {
        for (int32_t k = 0; k < n; ++k)
        {
            set(at + static_cast<uint32_t>(k), values[k]);
        }
    }
};

// The 32 x 4 luma taps fill words 16 ... 143 and the 32 x 2 chroma weights words 144 ... 207,
// right up to the step in word 208.
constexpr uint32_t luma_at = 16, chroma_at = 144;

// Tap offsets: ceil(h v) - 1 within 0 ... 127.
int32_t tap_offset(double h, double v)
{
    // This is the last whole step lying strictly before v. With a step of 2048, v = 4064 gives
    // ceil(1.98) - 1 = 1, and v = 4128 gives 2.
    return ka_pal_clamp_to_field<int32_t>(std::ceil(h * v) - 1.0, 0, 127);
}

int32_t phase(double v)
{
    return ka_pal_round_to<int32_t>(v, 0, 2047);
}

// A right shift of the tap divisors: ceil(max(0, log2 v)) kept to the bits of the divisor. A ratio that is
// not a number (an upscale beyond 16, which the range check already reports) takes the largest shift.
int32_t divisor_shift(double log_ratio, int32_t bits)
{
    // std::max(0.0, NaN) returns 0.0, so without this branch a NaN would end as no shift at all.
    if (std::isnan(log_ratio))
    {
        return bits;
    }
    return ka_pal_clamp_to_field<int32_t>(std::ceil(std::max(0.0, log_ratio)), 0, bits);
}

} // namespace

const int32_t *ka_pal_outputscaler_upscale_luma()
{
    return upscale_luma().data();
}

const int32_t *ka_pal_outputscaler_upscale_chroma()
{
    return upscale_chroma().data();
}

const int32_t *ka_pal_outputscaler_downscale_luma(int32_t type)
{
    // A type outside 0 ... 2 takes the nearest table instead of reading past the array.
    return downscale_luma()[static_cast<size_t>(std::clamp(type, 0, 2))].data();
}

const int32_t *ka_pal_outputscaler_downscale_chroma()
{
    return downscale_chroma().data();
}

void ka_pal_outputscaler_scale_coeffs(float factor, int32_t count, int32_t *table)
{
    // The test is written so that a NaN factor also leaves the table as it was.
    if (!(factor > 0.5f && factor < 1.5f) || count < 1)
    {
        return;
    }
    for (int32_t k = 0; k < count; ++k)
    {
        table[k] = ka_pal_round_to<int32_t>(static_cast<float>(table[k]) * factor, -127, 127);
    }
}

void ka_pal_outputscaler_set_defaults(void *payload)
{
    // Words 0, 5, 15, 214 and 218 are not written here; the fallback of
    // ka_pal_compute_sc_outputscaler sets them after this call.
    const words p{static_cast<uint32_t *>(payload)};
    const int32_t head[4] = {128, 32, 128, 16};
    p.table(1, head, 4);
    p.set(6, 0);
    const int32_t sizes[8] = {4208, 3120, 2104, 1560, 4208, 3120, 2104, 1560};
    p.table(7, sizes, 8);
    p.table(luma_at, ka_pal_outputscaler_downscale_luma(1), ka_pal_outputscaler_luma_entries);
    p.table(chroma_at, ka_pal_outputscaler_downscale_chroma(), ka_pal_outputscaler_chroma_entries);
    // A step of 2048 stands for a ratio of 1.0. The phases agree with what the downscale formulas
    // give there: 4064 - 2048 x 1 = 2016.
    p.set(208, 2048);
    for (uint32_t k = 209; k <= 212; ++k)
    {
        p.set(k, 2016);
    }
    p.set(213, 1);
    p.set(215, 2);
    p.set(216, 1);
    p.set(217, 1);
    p.set(219, 2);
    p.set(220, 1);
    const int32_t tail[5] = {3, 3, 1, 3, 1};
    p.table(221, tail, 5);
}

int32_t ka_pal_compute_sc_outputscaler(const ka_isp_vyr_run_kernels *run_kernel,
                                       const ka_pal_outputscaler_tuning *input, void *payload)
{
    if (payload == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: Outputscaler: Fatal error: no valid output!");
        return -1;
    }
    const words p{static_cast<uint32_t *>(payload)};
    const ka_isp_vyr_resolution_info *res = run_kernel != nullptr ? run_kernel->resolution_info : nullptr;
    if (input == nullptr || res == nullptr || res->input_width <= 0 || res->input_height <= 0 ||
        res->output_width <= 0 || res->output_height <= 0)
    {
        ka_log_write(2, "REZIR: WARNING: Outputscaler: Input parameters missing or invalid, setting default values "
                        "(=bypass).");
        ka_pal_outputscaler_set_defaults(payload);
        p.set(0, 1);
        p.set(5, 0);
        p.set(15, 0);
        p.set(214, 0);
        p.set(218, 0);
        return 32;
    }
    int32_t result = 0;
    p.set(0, 0);
    const int32_t m0 = run_kernel->metadata[0];
    const int32_t m1 = run_kernel->metadata[1];
    // ox and kx enter only the downscale branch, through the phase term a and word 216. Equal
    // metadata leave ox at 0.
    float ox = 0.0f;
    float kx = 0.25f;
    if (m0 == 0 && m1 == 1)
    {
        ox = -0.25f;
    }
    if (m0 == 1)
    {
        kx = 0.0f;
        if (m1 == 0)
        {
            ox = 0.25f;
        }
    }
    const int32_t iw = res->input_width, ih = res->input_height;
    // The larger ratio serves both axes: 1920 x 1080 to 960 x 600 gives 0.5 and 0.556, so s is
    // 0.556.
    const float s = std::max(static_cast<float>(res->output_width) / static_cast<float>(iw),
                             static_cast<float>(res->output_height) / static_cast<float>(ih));
    if (s == 1.0f && m0 == m1)
    {
        p.set(0, 1);
    }
    else
    {
        if (s > max_upscale)
        {
            ka_log_write(0, "REZIR: ERROR: Outputscaler: Scale %f > maximum upscale %f!", static_cast<double>(s),
                         static_cast<double>(max_upscale));
            result = 32;
        }
        if (s < min_downscale)
        {
            ka_log_write(0, "REZIR: ERROR: Outputscaler: Scale %f < minimum downscale %lf!", static_cast<double>(s),
                         min_downscale);
            result = 32;
        }
    }
    p.set(7, iw);
    p.set(8, ih);
    p.set(9, iw / 2);
    p.set(10, ih / 2);
    p.set(1, 128);
    p.set(2, 32);
    p.set(3, 128 >> divisor_shift(std::log2(s), 7));
    // At s = 1 the inner ratio is 32 / 30; its log2 of 0.09 rounds up to a shift of 1 and the word
    // is 16. At s = 3 it is 3.69, a shift of 2 and the word 8. Above s = 16 the denominator turns
    // negative and the log2 is a NaN.
    p.set(4, 32 >> divisor_shift(std::log2(32.0f / (32.0f / s - 2.0f)), 5));
    p.set(5, 0);
    p.set(6, 0);
    const int32_t align[4] = {3, 1, 3, 1};
    p.table(222, align, 4);

    if (s <= 1.0f)
    {
        const float inverse = 1.0f / s;
        p.set(15, 2);
        const int32_t type = input->luma_filter_type;
        int32_t luma[ka_pal_outputscaler_luma_entries];
        int32_t chroma[ka_pal_outputscaler_chroma_entries];
        // The tables are shared by all calls, so the scaling below must work on a copy.
        std::memcpy(luma, ka_pal_outputscaler_downscale_luma(type), sizeof(luma));
        std::memcpy(chroma, ka_pal_outputscaler_downscale_chroma(), sizeof(chroma));
        const float octave = std::floor(std::log2(inverse));
        // Removes the whole octaves from the ratio, leaving a factor between 0.5 and 1: s = 0.4
        // has octave 1 and f = 0.8, and word 221 becomes 3 - 1 = 2.
        const float f = std::exp2(octave) * s;
        ka_pal_outputscaler_scale_coeffs(f, ka_pal_outputscaler_luma_entries, luma);
        ka_pal_outputscaler_scale_coeffs(f, ka_pal_outputscaler_chroma_entries, chroma);
        p.table(luma_at, luma, ka_pal_outputscaler_luma_entries);
        p.table(chroma_at, chroma, ka_pal_outputscaler_chroma_entries);

        // Rounding up keeps the step at 1 or more for any positive s, so 1.0 / step is finite.
        const auto step = static_cast<int32_t>(std::ceil(s * 2048.0f));
        p.set(208, step);
        const double h = 1.0 / step;
        const float a = (kx * (1.0f - s) + ox) * 32.0f;
        const float b = (31.5f - 8.0f * (1.0f - s)) * 64.0f;
        const double c = std::ceil(h * 2080.0) - 1.0;
        p.set(213, tap_offset(h, 4064.0));
        p.set(214, tap_offset(h, (31.5f - a) * 64.0f));
        p.set(215, tap_offset(h, 4128.0));
        p.set(216, ka_pal_clamp_to_field<int32_t>(std::trunc(std::min(std::max(4.0f * ox, 0.0f), 1.0f) + c), 0, 127));
        p.set(217, p.get(213));
        p.set(218, tap_offset(h, b));
        p.set(219, p.get(215));
        p.set(220, ka_pal_clamp_to_field<int32_t>(std::trunc(c), 0, 127));
        // The phases are what remains after the whole steps of the offsets, so words 213, 214 and
        // 218 must be set by now. At s = 0.5 the step is 1024, the offset 3 and the phase 4064 -
        // 3072 = 992.
        p.set(210, phase(4064.0 - static_cast<double>(step) * p.get(213)));
        p.set(212, phase((31.5f - a) * 64.0f - static_cast<double>(step) * p.get(214)));
        p.set(209, p.get(210));
        p.set(211, phase(b - static_cast<double>(step) * p.get(218)));
        p.set(221, 3 - static_cast<int32_t>(octave));

        const auto output_size = [&](int32_t in, int32_t initial_phase) {
            // The product is taken in 64 bits because size times step can pass 32. For 1920 at s =
            // 0.5: (1920 + 3 + 4) x 1024 + 992 over 2048 is 963, and taking off 3 and rounding
            // down to even gives 960.
            const int64_t q = ((static_cast<int64_t>(in) + p.get(213) + p.get(215)) * step + initial_phase) / 2048;
            return std::clamp<int64_t>(2 * static_cast<int64_t>(std::floor((static_cast<double>(q) - 3.0) / 2.0)),
                                       INT32_MIN, INT32_MAX);
        };
        p.set(11, output_size(iw, p.get(210)));
        p.set(13, p.get(11) / 2);
        p.set(12, output_size(ih, p.get(209)));
        p.set(14, p.get(12) / 2);
        if (run_kernel->metadata[2] == 10)
        {
            // Cuts the height to a multiple of four and adds the cut lines to word 224, half of
            // them to word 225, both preset by the align table above. A height of 1082 becomes
            // 1080, word 224 goes from 3 to 5 and word 225 from 1 to 2.
            const int32_t r = p.get(12) % 4;
            p.set(224, p.get(224) + r);
            p.set(12, p.get(12) - r);
            p.set(225, p.get(225) + r / 2);
            p.set(14, p.get(14) - r / 2);
        }
    }
    else
    {
        p.set(15, 1);
        p.set(11, res->output_width);
        p.set(12, res->output_height);
        p.set(13, res->output_width / 2);
        p.set(14, res->output_height / 2);
        p.table(luma_at, ka_pal_outputscaler_upscale_luma(), ka_pal_outputscaler_luma_entries);
        p.table(chroma_at, ka_pal_outputscaler_upscale_chroma(), ka_pal_outputscaler_chroma_entries);
        // Upscales beyond 4096 (already reported) would leave no step at all.
        const int32_t step = std::max(ka_pal_round_to<int32_t>(32.0f / s * 64.0f, 0, INT32_MAX), 1);
        p.set(208, step);
        const int32_t offsets[8] = {1, 0, 2, 1, 1, 0, 2, 1};
        p.table(213, offsets, 8);
        p.set(221, 0);
        // The phase is the remainder of 6144 by the step, plus 32. At s = 3 the step is 683, eight
        // steps make 5464 and the phase is 712. The step is at least 1, so the division is
        // defined.
        const int32_t luma_phase = std::clamp(6176 - std::abs(6144 / step) * step, 0, 2047);
        const int32_t chroma_phase = std::clamp(2080 - std::abs(2048 / step) * step, 0, 2047);
        p.set(209, luma_phase);
        p.set(210, luma_phase);
        p.set(211, chroma_phase);
        p.set(212, chroma_phase);
    }
    // Runs last so that it overrides either branch: the output sizes become the input sizes of
    // words 7 ... 10. An out-of-range ratio found earlier is still returned.
    if (input->bypass != 0 || run_kernel->enable == 0)
    {
        for (uint32_t k = 0; k < 4; ++k)
        {
            p.set(11 + k, p.get(7 + k));
        }
        p.set(0, 1);
        p.set(15, 0);
    }
    return result;
}
