// The HDR gain tables of the glim and gltm kernels, in single precision as the block's tables were tuned.
#include "pal/kernels/ka_pal_glu.h"

#include "imath/ka_ulo_numeric.h"
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace
{

using ka_pal_block_utils::segmented_scheme;

// The HDR curves' sampling: 32, 30, 16, 16, 16 and 112 entries in steps of 1 to 256, and a last entry.
constexpr segmented_scheme hdr_scheme = {
    6, 222, {0, 32, 512, 1024, 2048, 4096}, {0, 4, 5, 6, 7, 8}, {0, 32, 62, 78, 94, 110}};
constexpr segmented_scheme identity_scheme = {8,
                                              256,
                                              {0, 4096, 8192, 12288, 16384, 20480, 24576, 28672},
                                              {7, 7, 7, 7, 7, 7, 7, 7},
                                              {0, 32, 64, 96, 128, 160, 192, 224}};

constexpr uint32_t shdr_ldr_bit = 1u << 3;

// The exposure times longest first, each divided by the shortest; a single ratio of 1 outside 2 ... 4 exposures.
struct exposure_ratios
{
    int32_t count = 0;
    float ratio[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

exposure_ratios ratios_of(const ka_pal_exposure_input &e)
{
    exposure_ratios r;
    const int32_t n = e.num_of_exposures;
    if (n < 2 || n > 4)
    {
        return r;
    }
    int32_t times[4];
    std::copy(e.exposure_times, e.exposure_times + n, times);
    std::sort(times, times + n, std::greater<>());
    if (times[n - 1] <= 0)
    {
        // No shortest exposure to divide by: no ratio between the exposures.
        return r;
    }
    r.count = n - 1;
    for (int32_t i = 0; i < n; ++i)
    {
        r.ratio[i] = static_cast<float>(times[i]) / static_cast<float>(times[n - 1]);
    }
    return r;
}

// The dynamic range of the stitched frame in bits.
float hdr_bits(const ka_pal_glu_hdr_inputs &in)
{
    const ka_pal_exposure_input &e = *in.exposure;
    const exposure_ratios ratios = ratios_of(e);
    const int32_t i = ratios.count;
    const float pi = e.analog_gain[i] * e.digital_gain[i];
    const float p0 = e.analog_gain[0] * e.digital_gain[0];
    const bool first_shorter = e.exposure_times[0] <= e.exposure_times[i];
    const float pa = first_shorter ? pi : p0;
    const float pb = first_shorter ? p0 : pi;
    const float r = ratios.ratio[0];
    uint16_t depth = 0;
    std::memcpy(&depth, static_cast<const uint8_t *>(in.color_filter) + 16, sizeof(depth));
    const uint32_t mode = in.pwl->hdr_mode;
    if (mode == 3)
    {
        return std::log2(pa * r / pb) + 15.0f;
    }
    if (mode == 2 || mode == 4)
    {
        return std::log2(pa * r * in.pwl->gain_ratio / pb) + static_cast<float>(depth);
    }
    return std::log2(r) + static_cast<float>(depth);
}

// The curve fills one level per 15-bit input only when its knots ascend from below the first level step.
bool pwl_fills_every_level(const ka_isp_vyr_sensor_pwl_record &pwl)
{
    if (pwl.pwl_x[0] >= 32 || (pwl.pwl_x[14] >> 5) > 32767)
    {
        return false;
    }
    for (int k = 0; k < 15; ++k)
    {
        if (pwl.pwl_x[k + 1] <= pwl.pwl_x[k])
        {
            return false;
        }
    }
    return true;
}

// Level b_i = i / 32767 and its gain g_i for every 15-bit level.
void forward_table(const ka_isp_vyr_sensor_pwl_record &pwl, ka_pal_glu_curve form, std::vector<float> &b,
                   std::vector<float> &g)
{
    const float power = form == ka_pal_glu_curve::glim ? 1.5f : 0.5f;
    uint32_t e[16];
    for (int k = 0; k < 15; ++k)
    {
        e[k] = pwl.pwl_x[k] >> 5;
    }
    e[15] = 32767;
    uint32_t i = 0;
    for (int k = 0; k < 15; ++k)
    {
        const float x0 = static_cast<float>(pwl.pwl_x[k]);
        const float y0 = static_cast<float>(pwl.pwl_y[k]);
        const float dy = static_cast<float>(pwl.pwl_y[k + 1]) - y0;
        const float dx = static_cast<float>(pwl.pwl_x[k + 1]) - x0;
        for (uint32_t j = e[k]; j < e[k + 1]; ++j, ++i)
        {
            const float level = static_cast<float>(j) / 32767.0f;
            const float y = y0 + (32.0f * static_cast<float>(j) - x0) * dy / dx;
            b[i] = level;
            g[i] = y <= 0.0f               ? 0.0f
                   : level < 0.0009765625f ? 32.0f * std::pow(level, power + 0.5f) * 32767.0f / y
                                           : std::pow(level, power) * 32767.0f / y;
        }
    }
    g[0] = g[1];
    b[32767] = 1.0f;
    g[32767] = 1.0f;
}

// The gain that brings each level back through the curve: r_t = b(g^-1(b_t)) / b_t.
void invert(const std::vector<float> &b, const std::vector<float> &g, std::vector<float> &r)
{
    uint32_t m = 0;
    float s = 0.0f;
    int64_t first = -1;
    for (uint32_t t = 0; t < ka_pal_glu_levels; ++t)
    {
        m = std::min(m, 32766u);
        if (b[t] >= g[m + 1])
        {
            while (m < 32766 && b[t] > g[m + 1])
            {
                ++m;
            }
            s = (b[m + 1] - b[m]) / (g[m + 1] - g[m]);
            if (first < 0)
            {
                first = t;
            }
        }
        r[t] = b[t] <= 0.0f ? 0.0f : (b[m] + (b[t] - g[m]) * s) / b[t];
    }
    if (first > 0)
    {
        std::fill(r.begin(), r.begin() + first, r[static_cast<size_t>(first)]);
    }
}

// Gains scaled to fractional bits that keep the largest below 15 bits; the precision stays in its field's range.
uint32_t scale_gains(std::vector<float> &v, uint32_t lo, uint32_t hi)
{
    float m = 1e-8f;
    for (float x : v)
    {
        m = x > m ? x : m;
    }
    const uint32_t prec = ka_pal_clamp_to_field<uint32_t>(std::floor(std::log2(32767.0f / m)), lo, hi);
    const float scale = std::exp2(static_cast<float>(prec));
    for (float &x : v)
    {
        x = std::min(x * scale, 32767.0f);
    }
    return prec;
}

void sample(const segmented_scheme &scheme, const std::vector<float> &gains, float last, ka_pal_glu_table *t)
{
    int32_t positions[ka_pal_glu_entries] = {};
    ka_pal_block_utils::segmented_positions(scheme, positions);
    std::fill(std::begin(t->glu_gen_lut), std::end(t->glu_gen_lut), 0u);
    for (uint32_t j = 0; j < scheme.entries; ++j)
    {
        t->glu_gen_lut[j] = ka_pal_trunc_to<uint32_t>(gains[static_cast<size_t>(positions[j])], 0u, 65535u);
    }
    t->glu_gen_lut[scheme.entries] = ka_pal_round_to<uint32_t>(last, 0u, 65535u);
    t->glu_gen_lut_size = scheme.entries + 1;
    ka_pal_block_utils::segmented_words(scheme, t->glu_base_level, t->glu_step, t->glu_start_bin);
}

} // namespace

ka_pal_glu_choice ka_pal_glu_choose(const ka_pal_glu_hdr_inputs &in)
{
    if (in.stitch != nullptr && in.stitch->enable != 0)
    {
        if (in.color_filter == nullptr || in.exposure == nullptr || in.pwl == nullptr)
        {
            return ka_pal_glu_choice::missing;
        }
        return hdr_bits(in) > 15.0f ? ka_pal_glu_choice::curve : ka_pal_glu_choice::tuning;
    }
    const bool ldr = in.exposure != nullptr && (static_cast<uint32_t>(in.exposure->shdr_ldr_mode) & shdr_ldr_bit);
    if (in.pwl != nullptr && in.pwl->hdr_mode == 7 && in.exposure != nullptr && in.exposure->num_of_exposures >= 2 &&
        !ldr)
    {
        return ka_pal_glu_choice::power;
    }
    if (in.exposure == nullptr || ldr)
    {
        return ka_pal_glu_choice::identity;
    }
    return ka_pal_glu_choice::tuning;
}

bool ka_pal_glu_gain_curve(const ka_isp_vyr_sensor_pwl_record &pwl, ka_pal_glu_curve form, ka_pal_glu_table *table)
{
    if (!pwl_fills_every_level(pwl))
    {
        return false;
    }
    std::vector<float> b(ka_pal_glu_levels), g(ka_pal_glu_levels);
    forward_table(pwl, form, b, g);
    if (form == ka_pal_glu_curve::glim)
    {
        std::vector<float> r(ka_pal_glu_levels);
        invert(b, g, r);
        table->gain_prec = scale_gains(r, 0, 15);
        sample(hdr_scheme, r, r[32767], table);
        return true;
    }
    table->gain_prec = scale_gains(g, 10, 15);
    // The 385-entry table ends on the level before full scale, whose gain is the fixed 1.
    sample(ka_pal_block_utils::tone_scheme_385, g, g[32766], table);
    return true;
}

void ka_pal_glu_power_curve(const ka_pal_exposure_input *exposure, ka_pal_glu_table *table)
{
    const float ratio = exposure != nullptr ? ratios_of(*exposure).ratio[0] : 1.0f;
    // A ratio from zero or negative exposure times has no range to compress; the curve keeps to 1 ... 30 bits.
    const int32_t k = ka_pal_clamp_to_field<int32_t>(std::ceil(std::log2(ratio)), 1, 30);
    const float a = static_cast<float>(k) / static_cast<float>(-10 - k) + 1.0f;
    const float p = (1.0f - a) / a;
    const float c = std::exp2(-15.0f * (1.0f - a) / a);
    const float floor_gain = std::exp2(static_cast<float>(-k));
    int32_t positions[ka_pal_glu_entries] = {};
    ka_pal_block_utils::segmented_positions(ka_pal_block_utils::tone_scheme_385, positions);
    positions[0] = 1;
    positions[384] = 32768;
    for (uint32_t j = 0; j < ka_pal_glu_entries; ++j)
    {
        const float gain = std::max(floor_gain, std::pow(static_cast<float>(positions[j]), p) * c);
        table->glu_gen_lut[j] = ka_pal_round_to<uint32_t>(gain * 32768.0f, 0u, 65535u);
    }
    ka_pal_block_utils::segmented_words(ka_pal_block_utils::tone_scheme_385, table->glu_base_level, table->glu_step,
                                        table->glu_start_bin);
    table->glu_gen_lut_size = ka_pal_glu_entries;
    table->gain_prec = 15;
}

void ka_pal_glu_identity(uint32_t gain_prec, ka_pal_glu_table *table)
{
    ka_pal_block_utils::segmented_words(identity_scheme, table->glu_base_level, table->glu_step, table->glu_start_bin);
    table->glu_gen_lut_size = identity_scheme.entries + 1;
    table->gain_prec = gain_prec;
    std::fill(std::begin(table->glu_gen_lut), std::end(table->glu_gen_lut), 1u << std::min(gain_prec, 16u));
}

uint32_t ka_pal_glu_enable(int32_t tuning_enable, const ka_pal_exposure_input *exposure)
{
    return exposure != nullptr && exposure->num_of_exposures == 1 ? 0u : static_cast<uint32_t>(tuning_enable);
}

void ka_pal_gltm_yuv2rgb(const ka_pal_luma_coefs_input &luma, const ka_pal_ccm_gains_input &ccm,
                         const ka_pal_wb_gains_input &wb, int32_t yuv2rgb[9])
{
    const float gains[4] = {wb.gr, wb.r, wb.b, wb.gb};
    float rgb2yuv[9] = {}, inverse[9];
    ka_pal_block_utils::calc_linear_rgb2yuv_coefs(static_cast<uint32_t>(luma.mode), luma.luma_coefs, gains,
                                                  ccm.ccm_gains, rgb2yuv);
    ka_ulo_matrix3_inverse(rgb2yuv, inverse);
    for (int i = 0; i < 9; ++i)
    {
        yuv2rgb[i] = ka_pal_round_to<int32_t>(inverse[i] * 8192.0f, -32767, 32767);
    }
}
