// sc_iefd: the image enhancement filter and denoise block of the YUV pipe. Sharpening powers boosted by the local
// tone mapping, unsharp-mask and denoise filters, fixed-point curves of the variance, edge and direction metrics,
// and the radial attenuation about the lens centre. The curve fit, the radial routine and the basic computation
// here are also the second generation's.
#include "pal/kernels/ka_pal_sc_iefd.h"

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_drc.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{

int32_t nearest(float v)
{
    return ka_pal_round_to<int32_t>(v, INT32_MIN, INT32_MAX);
}

// mx and my are the distances from the sensor centre to the farther edge on each axis, in sensor
// pixels. s is the mean of the vertical and horizontal scale, which turns them into output pixels.
struct radial_geometry
{
    double mx, my; // their squares are summed without overflow
    float s;
};

// Offsets of the crop's corner from the sensor centre in output pixels, and the farthest corner.
radial_geometry radial_offsets(const ka_isp_vyr_run_kernels &run_kernel, ka_pal_sc_iefd_params *p)
{
    const ka_isp_vyr_resolution_info &h = *run_kernel.resolution_history;
    const int64_t cx = static_cast<uint32_t>(h.input_width) >> 1;
    const int64_t cy = static_cast<uint32_t>(h.input_height) >> 1;
    // With an odd size the halves differ by one and the larger is taken: a width of 4209 gives cx
    // 2104 and mx 2105.
    const int64_t mx = std::max<int64_t>(h.input_width - cx, cx);
    const int64_t my = std::max<int64_t>(h.input_height - cy, cy);
    // The crop fields are margins taken off each side, so the divisor is the size of the window
    // that is read. The subtraction runs in 64 bits so that it cannot overflow.
    const float sy = static_cast<float>(h.output_height) /
                     static_cast<float>(int64_t{h.input_height} - h.input_crop.bottom - h.input_crop.top);
    const float sx = static_cast<float>(h.output_width) /
                     static_cast<float>(int64_t{h.input_width} - h.input_crop.right - h.input_crop.left);
    const float s = (sy + sx) * 0.5f;
    // 46340 is the largest integer whose square fits in int32, and sc_iefd_radial_words squares
    // these offsets in 32 bits. An uncropped 4208-wide sensor at scale 1 gives 0 - 2104 = -2104.
    const int32_t xo = ka_pal_round_to<int32_t>(static_cast<float>(h.input_crop.left - cx) * s, -46340, 46340);
    const int32_t yo = ka_pal_round_to<int32_t>(static_cast<float>(h.input_crop.top - cy) * s, -46340, 46340);
    // The shift and factor are handed back unchanged, so they must already hold values;
    // sc_iefd_basic writes defaults first, and both radial routines replace them after this call.
    sc_iefd_radial_words(p, xo, yo, p->radial_norm_shift, p->radial_norm_factor);
    return {static_cast<double>(mx), static_cast<double>(my), s};
}

} // namespace

// Walks the knots from left to right, starting each segment at the value fitted for the previous
// one, so rounding errors are taken up by the next slope and do not add up. Results are built in
// local arrays and copied out at the end. The last knot's value is not returned, and fewer than
// two knots write nothing.
void sc_iefd_fit_pwl(uint32_t f, int32_t *slopes, int32_t *values, const int32_t *x, const int32_t *y,
                     int32_t slope_min, int32_t slope_max, int32_t value_min, int32_t value_max, int32_t n)
{
    constexpr int32_t max_knots = 16;
    n = std::clamp(n, 0, max_knots);
    int64_t fitted[max_knots];
    int32_t slope[max_knots];
    for (int32_t i = 0; i < n; ++i)
    {
        fitted[i] = y[i];
    }
    const double unit = std::ldexp(1.0, static_cast<int>(f));
    for (int32_t i = 0; i + 1 < n; ++i)
    {
        const int64_t dx = int64_t{x[i + 1]} - x[i];
        // Equal knots would divide by zero. The next segment starts from the repeated value, not
        // from the target of the second knot.
        if (dx == 0)
        {
            fitted[i + 1] = fitted[i];
            slope[i] = 0;
            continue;
        }
        // The ideal slope in units of 2^-f. With f = 4, x from 0 to 10 and y from 0 to 64, q is
        // 102.4. Slope 102 climbs ceil(63.75) = 64 and slope 103 climbs 65, so 102 is kept with a
        // step of 64.
        const double q =
            static_cast<double>((int64_t{y[i + 1]} - fitted[i]) * (int64_t{1} << f)) / static_cast<double>(dx);
        const double candidates[2] = {std::floor(q), std::ceil(q)};
        int64_t best_step = 0;
        double best = 0.0;
        for (int k = 0; k < 2; ++k)
        {
            const int64_t step = static_cast<int64_t>(std::ceil(candidates[k] * static_cast<double>(dx) / unit));
            // The floor wins a tie: it is tried first and kept unless the ceiling is strictly closer.
            if (k == 0 || std::llabs(fitted[i] + step - y[i + 1]) < std::llabs(fitted[i] + best_step - y[i + 1]))
            {
                best = candidates[k];
                best_step = step;
            }
        }
        slope[i] = ka_pal_clamp_to_field<int32_t>(best, INT32_MIN, INT32_MAX);
        fitted[i + 1] = fitted[i] + best_step;
        // Moves the value one unit towards the target where the chosen slope falls short. With f =
        // 4 and a rise of 64 over 100, q is 10.24; slope 10 climbs ceil(62.5) = 63, and this makes
        // it 64. It is a single unit, so a larger gap is only narrowed.
        if (slope[i] > 0 && fitted[i + 1] < y[i + 1])
        {
            ++fitted[i + 1];
        }
        else if (slope[i] < 0 && fitted[i + 1] > y[i + 1])
        {
            --fitted[i + 1];
        }
    }
    const int32_t segments = std::max(n - 1, 0);
    int32_t out_values[max_knots];
    for (int32_t j = 0; j < segments; ++j)
    {
        // Bounds are applied only after the whole fit, so a limited slope does not shift the
        // values of later knots.
        out_values[j] = static_cast<int32_t>(std::clamp<int64_t>(fitted[j], value_min, value_max));
        slope[j] = std::clamp(slope[j], slope_min, slope_max);
    }
    // With one shared array the values go straight after the slopes, so it needs room for 2 * (n -
    // 1) entries.
    if (slopes == values)
    {
        std::copy_n(slope, segments, slopes);
        std::copy_n(out_values, segments, slopes + segments);
        return;
    }
    // Either array may be null when the caller wants only the other.
    if (slopes != nullptr)
    {
        std::copy_n(slope, segments, slopes);
    }
    if (values != nullptr)
    {
        std::copy_n(out_values, segments, values);
    }
}

void sc_iefd_radial_words(ka_pal_sc_iefd_params *p, int32_t x_offset, int32_t y_offset, int32_t shift, int32_t factor)
{
    p->radial_x_offset = x_offset;
    p->radial_y_offset = y_offset;
    // The products are 32-bit, so callers must keep both offsets within 46340 either way.
    p->radial_x_offset_sq = x_offset * x_offset;
    p->radial_y_offset_sq = y_offset * y_offset;
    p->radial_norm_shift = shift;
    p->radial_norm_factor = factor;
}

bool sc_iefd_radial_usable(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_shading_table_input *grid)
{
    // radial_offsets dereferences both pointers without a test, so this has to be true before
    // either radial routine is called. A null grid is accepted.
    if (run_kernel == nullptr || run_kernel->resolution_history == nullptr)
    {
        return false;
    }
    // A grid larger than its planes cannot describe this frame's shading.
    return grid == nullptr ||
           (grid->width >= 0 && grid->height >= 0 && int64_t{grid->width} * grid->height <= 128 * 128);
}

// Picks shift n and factor so that factor * r comes close to 2^(n + 23), r being the squared
// distance to the farthest corner in output pixels. For 4208 x 3120 at scale 1, r is 2104^2 +
// 1560^2 = 6860416, n is 22 - 16 = 6 and the factor is 2^29 / r = 78.
void sc_iefd_radial(const ka_isp_vyr_run_kernels &run_kernel, ka_pal_sc_iefd_params *p)
{
    const radial_geometry g = radial_offsets(run_kernel, p);
    const float r = static_cast<float>(g.my * g.my + g.mx * g.mx) * g.s * g.s;
    // The 127/128 moves the step to the next shift slightly, so that while n is above 0 and under
    // its cap the factor stays at 127 or less. A small frame stops at shift 0 and can have a
    // larger factor.
    const float l = std::floor(std::log(r * 127.0f / 128.0f) / std::log(2.0f)) - 16.0f;
    const int32_t n = ka_pal_clamp_to_field<int32_t>(std::max(l, 0.0f), 0, 62);
    p->radial_norm_shift = n;
    // 2^(n + 23) leaves 32 bits from n = 8 on: the quotient is formed in double.
    p->radial_norm_factor = ka_pal_round_to<int32_t>(std::ldexp(1.0, n + 23) / static_cast<double>(r), 0, INT32_MAX);
}

// The second generation scales by the distance in steps of 2^15. For 4208 x 3120 at scale 1, k is
// 6860416 >> 15 = 209 and v is 255 / 209 * 256, about 312.3. That needs e = 2 to come under 127,
// so the shift is 8 - 2 = 6 and the factor is ceil(78.1) = 79.
void sc_iefd_v2_radial(const ka_isp_vyr_run_kernels &run_kernel, ka_pal_sc_iefd_params *p)
{
    const radial_geometry g = radial_offsets(run_kernel, p);
    // The squared distance is held to 24 bits before the shift, so k is at most 511. It is still
    // in sensor pixels; the scale enters through g.s below.
    const int64_t rc = static_cast<int64_t>(std::min(g.mx * g.mx + g.my * g.my, 16777215.0));
    // A corner nearer than 182 pixels has no whole step of 2^15: it counts as one.
    const int64_t k = std::max<int64_t>(rc >> 15, 1);
    const float v = static_cast<float>((255.0 / static_cast<double>(k)) / static_cast<double>(g.s * g.s)) * 256.0f;
    // e is the number of halvings that bring v down to 127 or less, and 0 if it is there already.
    const int32_t e = ka_pal_clamp_to_field<int32_t>(std::ceil(std::max(std::log2(v / 127.0f), 0.0f)), 0, 64);
    p->radial_norm_shift = std::clamp(8 - e, 0, 8);
    p->radial_norm_factor = ka_pal_clamp_to_field<int32_t>(std::ceil(v / std::ldexp(1.0f, e)), 0, 127);
}

// run_kernel is dereferenced only when o.radial is set, so it may be null otherwise; a caller that
// sets o.radial must first have had true from sc_iefd_radial_usable. The bypass word is left to
// the caller.
void sc_iefd_basic(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_sc_iefd_input &in,
                   const sc_iefd_basic_options &o, ka_pal_sc_iefd_params *p)
{
    p->fixed_w1 = 45;
    p->fixed_w2 = 45;
    p->dir_far_sharp_weight_0 = in.dir_far_sharp_weight[0];
    p->fixed_w4 = 0;
    p->denoise_power = in.denoise_power;
    p->shrpn_posi_lmt_dir = in.shrpn_posi_lmt_dir;
    p->shrpn_nega_lmt_dir = in.shrpn_nega_lmt_dir;
    p->shrpn_posi_lmt_txt = in.shrpn_posi_lmt_txt;
    p->shrpn_nega_lmt_txt = in.shrpn_nega_lmt_txt;
    p->fixed_w10 = 0;
    p->fixed_w11 = 1;
    p->fixed_w14 = 0;
    p->fixed_w15 = 128;
    p->fixed_w16 = 0;
    p->fixed_w17 = 1;
    p->dir_far_sharp_weight_1 = in.dir_far_sharp_weight[1];
    p->var_metric_th_1_a = in.cu_var_metric_th[1];
    p->var_metric_th_1_b = in.cu_var_metric_th[1];
    p->fixed_w30 = 0;
    p->radial_denoise_power = in.radial_denoise_power;
    p->fixed_w32 = 1;
    const int32_t vssnlm[6] = {in.vssnlm_x0, in.vssnlm_x1, in.vssnlm_x2, in.vssnlm_y1, in.vssnlm_y2, in.vssnlm_y3};
    std::copy_n(vssnlm, 6, p->vssnlm);
    std::copy_n(in.unsharp_filter, 15, p->unsharp_filter);
    std::copy_n(in.denoise_filter, 6, p->denoise_filter);

    // Sharpening powers.
    auto power = [&](int32_t v) {
        // The offset is added after rounding, in 64 bits, and the sum is then held to 7 bits: a
        // power of 60 with boost 1.5 and offset 10 gives 90 + 10 = 100.
        const int64_t boosted = int64_t{nearest(static_cast<float>(v) * o.power_boost)} + o.power_offset;
        return static_cast<int32_t>(std::clamp<int64_t>(boosted, 0, 127));
    };
    const int32_t p0 = power(in.sharpening_power[0]);
    const int32_t p1 = power(in.sharpening_power[1]);
    p->sharpening_power_0 = p0;
    p->sharpening_power_0_half = p0 >> 1;
    p->sharpening_power_1 = p1;
    p->sharpening_power_1_half = p1 >> 1;
    const int32_t ad = std::clamp(nearest(static_cast<float>(in.sharp_power_detail) * o.detail_boost), 0, 127);
    const int32_t ae = std::clamp(nearest(static_cast<float>(in.sharp_power_edge) * o.detail_boost), 0, 127);
    // The weights are in 64ths and split each power between the two filters. A detail power of 40
    // with weight 16 gives wd = 0.25, so 30 goes to the sharpening curve and 10 to the unsharp
    // one.
    const float wd = static_cast<float>(in.unsharp_weight_detail) / 64.0f;
    const float we = static_cast<float>(in.unsharp_weight_edge) / 64.0f;
    const int32_t sd = nearest(static_cast<float>(static_cast<double>(1.0f - wd) * ad));
    const int32_t se = nearest(static_cast<float>(static_cast<double>(1.0f - we) * ae));
    const int32_t ud = nearest(static_cast<float>(ad) * wd);
    const int32_t ue = nearest(static_cast<float>(ae) * we);

    // Curves of the metrics.
    const int32_t *var = in.cu_var_metric_th;
    // Four targets over the variance thresholds: zero at the first, the detail level from the
    // second to the third, the edge level at the fourth. Only three values are stored, so the edge
    // level is reached through the last slope.
    const int32_t sharp_targets[4] = {0, sd, sd, se};
    const int32_t unsharp_targets[4] = {0, ud, ud, ue};
    std::copy_n(var, 4, p->sharp_pwl_x);
    std::copy_n(var, 4, p->unsharp_pwl_x);
    // With 4 fraction bits the slope bounds of -256 and 255 stand for -16 to 15.9375 per unit of
    // x.
    sc_iefd_fit_pwl(4, p->sharp_pwl_slope, p->sharp_pwl_y, var, sharp_targets, -256, 255, 0, 64, 4);
    sc_iefd_fit_pwl(4, p->unsharp_pwl_slope, p->unsharp_pwl_y, var, unsharp_targets, -256, 255, 0, 64, 4);
    std::copy_n(in.configunited_x, 6, p->united_pwl_x);
    sc_iefd_fit_pwl(4, p->united_pwl_slope, p->united_pwl_y, in.configunited_x, in.configunited_y, -256, 255, 0, 511,
                    6);
    const int32_t rising[2] = {0, 64};
    // Takes the start value of the two-knot fits whose record has no word for it. Two knots yield
    // one slope and one value, so single integers are enough.
    int32_t value = 0;
    std::copy_n(in.cu_ed2_metric_th, 2, p->ed2_metric_x);
    sc_iefd_fit_pwl(4, &p->ed2_metric_slope, &value, in.cu_ed2_metric_th, rising, -256, 255, -256, 255, 2);
    std::copy_n(in.cu_dir_metric_th, 2, p->dir_metric_x);
    std::copy_n(in.cu_dir_metric_th, 2, p->dir_metric_x2);
    sc_iefd_fit_pwl(4, &p->dir_metric_slope, &value, in.cu_dir_metric_th, rising, -256, 255, -256, 255, 2);
    p->dir_metric_slope2 = p->dir_metric_slope;
    const int32_t ed2_nr[2] = {0, in.cu_nr_power[1]};
    std::copy_n(in.cu_ed2_metric_th, 2, p->ed2_nr_x);
    sc_iefd_fit_pwl(4, &p->ed2_nr_slope, &value, in.cu_ed2_metric_th, ed2_nr, -256, 255, -256, 255, 2);
    // This ramp falls from the first noise reduction power to 0, so its start value is not zero
    // and is kept in var_nr_y0.
    const int32_t var_nr[2] = {in.cu_nr_power[0], 0};
    std::copy_n(var, 2, p->var_nr_x);
    sc_iefd_fit_pwl(4, &p->var_nr_slope, &p->var_nr_y0, var, var_nr, -256, 255, 0, 64, 2);

    // Radial attenuation.
    // The defaults: a 4208 x 3120 sensor read whole.
    p->radial_enable = 0;
    // Has to come before the radial routines, which read the shift and factor back through
    // radial_offsets. With radial off these words stay as written here.
    sc_iefd_radial_words(p, -2104, -1561, 6, 78);
    if (o.radial)
    {
        p->radial_enable = 1;
        (o.second_generation ? sc_iefd_v2_radial : sc_iefd_radial)(*run_kernel, p);
    }
    std::copy_n(in.configunitradial_x, 6, p->radial_pwl_x);
    // Fitted whether or not radial is on, with 8 fraction bits instead of 4 and slopes in the
    // signed 16-bit range.
    sc_iefd_fit_pwl(8, p->radial_pwl_slope, p->radial_pwl_y, in.configunitradial_x, in.configunitradial_y, -32768,
                    32767, 0, o.second_generation ? 511 : 255, 6);
}

int32_t ka_pal_compute_sc_iefd(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_sc_iefd_input *tuning,
                               const ka_pal_shading_table_input *grid, const ka_pal_sharpening_setting_input *setting,
                               void *ltm_state, void *output)
{
    // A missing output is an error. Missing tuning returns 0 and leaves the record untouched,
    // bypass included.
    if (output == nullptr || tuning == nullptr)
    {
        return output == nullptr ? -1 : 0;
    }
    auto *p = static_cast<ka_pal_sc_iefd_params *>(output);
    // Either a disabled kernel or a sharpening level of 0 sets bypass; the remaining words are
    // computed all the same.
    p->bypass = (run_kernel != nullptr && run_kernel->enable == 0) || (setting != nullptr && setting->level == 0);
    // The tone mapping publishes a signed factor in thousandths.
    const int32_t ltm =
        ltm_state != nullptr
            ? static_cast<int32_t>(static_cast<const ka_drc_data_record *>(ltm_state)->defog.ltm_strength)
            : 0;
    // Only the upper side is limited: a strength of 800 gives 1.5 and one of -200 gives 0.8.
    // Strongly negative values can take the boost below zero, where the clamps in sc_iefd_basic
    // hold the powers at 0.
    const float boost = 1.0f + std::min(static_cast<float>(ltm) / 1000.0f, 0.5f);
    sc_iefd_basic_options o{};
    o.power_boost = boost;
    // The low byte of the strength is read as a signed number, so 0xF6 becomes -10. It counts only
    // from level 1 up.
    o.power_offset = setting != nullptr && setting->level >= 1 ? static_cast<int8_t>(setting->strength & 0xFF) : 0;
    o.detail_boost = boost;
    o.radial = tuning->rad_enable != 0 && sc_iefd_radial_usable(run_kernel, grid);
    o.second_generation = false;
    sc_iefd_basic(run_kernel, *tuning, o, p);
    return 0;
}
