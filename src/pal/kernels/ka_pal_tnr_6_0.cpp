// The tnr_6_0 kernel: bit-depth codes, the level and IR-model adaptations of the blending curves, scene-change
// correction, the spatial kernels and the sharpening section, then the neutral values when the block is off and
// the clamp of every field to its hardware range.
#include "pal/kernels/ka_pal_tnr_6_0.h"

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace
{

// Turns the tuning of the block into one register record. ka_pal_compute_tnr_6_0 copies the curve
// values into a working struct, lets the level, IR-model and scene-change adaptations change them
// in that order, and builds the slopes and offsets from the result. Sharpening tables come from
// band_table, which places a ramp on a 0..4095 axis. When the block is off, neutral values replace
// the kernels and curve values after everything else is written. The clamp pass runs last on both
// paths, so earlier steps may leave values out of range.
int32_t bit_depth_code(int32_t bits)
{
    // Depths other than 8 and 10 share code 2, an unset 0 included.
    return bits == 8 ? 0 : (bits == 10 ? 1 : 2);
}

int32_t rnd(float v)
{
    // Limits of half the int32 range leave headroom for the integer arithmetic that follows, such
    // as the knot differences in band_table.
    return ka_pal_round_to<int32_t>(v, INT32_MIN / 2, INT32_MAX / 2);
}

// Words 0..1023 of a curve value: 0 when not above 0, 1024 from 1024 on.
int32_t curve_value(float v)
{
    const int32_t r = rnd(v);
    return r <= 0 ? 0 : std::min(r, 1024);
}

// The slope between two knots in 1/64; equal knots make a flat piece.
int32_t curve_slope(int32_t ya, int32_t yb, int32_t xa, int32_t xb)
{
    if (xa == xb)
    {
        return 0;
    }
    // Differences in 64 bits: knots from the tuning need not keep to the axis.
    return rnd(static_cast<float>(int64_t{yb} - ya) * 64.0f / static_cast<float>(int64_t{xb} - xa));
}

// The third knot and value survive only through slope1. With x = {16, 48, 80} and y = {512, 768,
// 1024} both slopes are 256 * 64 / 32 = 512, and the offset is 512 - (8224 >> 6) = 384, the first
// piece extended back to 0.
ka_pal_tnr6_curve make_curve(const int32_t (&x)[3], const int32_t (&y)[3])
{
    ka_pal_tnr6_curve c{};
    c.x0 = x[0];
    c.x1 = x[1];
    c.slope0 = curve_slope(y[0], y[1], x[0], x[1]);
    c.slope1 = curve_slope(y[1], y[2], x[1], x[2]);
    // The offset takes the slope before the clamp pass, so a falling curve keeps its value at 0.
    c.offset = static_cast<int32_t>(
        std::clamp<int64_t>(y[0] - ((static_cast<int64_t>(c.slope0) * x[0] + 32) >> 6), INT32_MIN, INT32_MAX));
    c.y1 = y[1];
    return c;
}

// A twentieth of 4095, so a full band covers a tenth of the axis.
constexpr float kHalfBand = 204.75f;

// Evenly spaced knots, with slopes and values at 0. The shape functions below leave the last knot
// at 4095.
ka_pal_tnr6_table default_knots()
{
    return ka_pal_tnr6_table{{0, 819, 1638, 2457, 3276, 4095}, {}, {}};
}

// The knots of the three shapes a band [lo, hi] can take on the 0..4095 axis.
void inner_knots(ka_pal_tnr6_table &t, int32_t lo, int32_t hi)
{
    // The first knot stays at 0 and the ramp lies in segment 1, from lo to hi. The rest of the
    // axis is split into thirds, since dividing by 1.5 takes two thirds of it.
    t.x[1] = lo;
    t.x[2] = hi;
    t.x[3] = rnd(static_cast<float>(hi) + static_cast<float>(4095 - hi) / 3.0f);
    t.x[4] = rnd(static_cast<float>(hi) + static_cast<float>(4095 - hi) / 1.5f);
}
// For a band cut off by the top of the axis. The ramp takes the last segment, from lo to 4095, and
// the other knots quarter the flat part: lo = 3797 gives 949, 1898, 2847, 3796 and 3797.
void top_knots(ka_pal_tnr6_table &t, int32_t lo)
{
    const float d = static_cast<float>(lo - 1);
    t.x[0] = rnd(d * 0.25f);
    t.x[1] = rnd(d * 0.5f);
    t.x[2] = rnd(d * 3.0f * 0.25f);
    t.x[3] = lo - 1;
    t.x[4] = lo;
}
// For a band that reaches down to 0 or below. The ramp takes the first segment, from 0 to hi, and
// the flat part above it is quartered.
void bottom_knots(ka_pal_tnr6_table &t, int32_t hi)
{
    const float rest = static_cast<float>(4095 - hi);
    t.x[0] = 0;
    t.x[1] = hi;
    t.x[2] = rnd(static_cast<float>(hi) + rest * 0.25f);
    t.x[3] = rnd(static_cast<float>(hi) + rest * 0.5f);
    t.x[4] = rnd(static_cast<float>(hi) + rest * 3.0f * 0.25f);
}

// 1048576 / run, a full output range over the run in 1/1024; a run of 0 or less has no ramp.
int32_t ramp(int32_t run)
{
    return run > 0 ? rnd(1048576.0f / static_cast<float>(run)) : 0;
}

// Shared by both generators: rising puts the ramp from 0 up to 1024, falling from 1024 down to 0.
ka_pal_tnr6_table band_table(int32_t t, float centre, bool rising)
{
    const int32_t low = rising ? 0 : 1024;
    const int32_t high = 1024 - low;
    const int32_t sign = rising ? 1 : -1;
    ka_pal_tnr6_table table = default_knots();
    std::fill(std::begin(table.y), std::end(table.y), low);
    // The two end settings give flat tables without a ramp: 0 puts the far level everywhere, 4095
    // the starting level. For a rising table that is 1024 and 0, for a falling one 0 and 1024.
    if (t == 0)
    {
        std::fill(std::begin(table.y), std::end(table.y), high);
        return table;
    }
    if (t == 4095)
    {
        return table;
    }
    // A falling table with t = centre = 2000 gets lo = 1795 and hi = 2205. Its ramp over 410 units
    // has slope -2558, and the values are 1024, 1024, 0, 0, 0.
    const int32_t lo = rnd(centre - kHalfBand);
    const int32_t hi = rnd(centre + kHalfBand);
    if (lo > 0 && hi < 4095)
    {
        inner_knots(table, lo, hi);
        table.slope[1] = sign * ramp(hi - lo);
        table.y[2] = table.y[3] = table.y[4] = high;
    }
    else if (lo > 0)
    {
        top_knots(table, lo);
        // The ramp is fitted to the part of the band left on the axis, so it still covers the full
        // output range: lo = 3797 leaves 298 units and a slope of 3519.
        table.slope[4] = sign * ramp(4095 - lo);
    }
    else
    {
        bottom_knots(table, hi);
        table.slope[0] = sign * ramp(hi);
        table.y[1] = table.y[2] = table.y[3] = table.y[4] = high;
    }
    return table;
}

// The clamp pass over words 2-137: first word, count, range.
struct clamp_row
{
    size_t first;
    size_t count;
    int32_t lo;
    int32_t hi;
};

constexpr size_t word_of(size_t byte_offset)
{
    return byte_offset / 4;
}

constexpr size_t kMotion = offsetof(ka_pal_tnr_6_0_params, motion) / 4;
constexpr size_t kStatic = offsetof(ka_pal_tnr_6_0_params, static_curve) / 4;
constexpr size_t kWinp = offsetof(ka_pal_tnr_6_0_params, winp) / 4;
// A row spans neighbouring fields by word count, so it depends on the field order of the record.
// The first covers both spatial kernels, 25 + 9 words; the one at sharpening_fixed_b also takes in
// both limits and sharpening_fixed_c. A field added inside such a run would shift the ranges.
constexpr clamp_row clamp_rows[] = {
    {word_of(offsetof(ka_pal_tnr_6_0_params, spatial_luma_kernel)), 34, 0, 255},
    {word_of(offsetof(ka_pal_tnr_6_0_params, spatial_luma_denoise_control)), 3, 0, 255},
    {word_of(offsetof(ka_pal_tnr_6_0_params, blending_inlier_th_motion)), 3, 0, 127},
    // Each curve: two knots, two slopes, offset and y1.
    {kMotion, 2, 0, 127},
    {kMotion + 2, 2, 0, 4095},
    {kMotion + 4, 2, 0, 1024},
    {kStatic, 2, 0, 127},
    {kStatic + 2, 2, 0, 4095},
    {kStatic + 4, 2, 0, 1024},
    {kWinp, 2, 0, 127},
    {kWinp + 2, 2, 0, 4095},
    {kWinp + 4, 2, 0, 1024},
    {word_of(offsetof(ka_pal_tnr_6_0_params, sharpening_rec_sim_damp)), 1, 0, 255},
    {word_of(offsetof(ka_pal_tnr_6_0_params, sharpening_fixed_a)), 1, 0, 15},
    {word_of(offsetof(ka_pal_tnr_6_0_params, sharpening_fixed_b)), 4, 0, 4095},
    {word_of(offsetof(ka_pal_tnr_6_0_params, sharpening_amount_a)), 2, 0, 255},
    {word_of(offsetof(ka_pal_tnr_6_0_params, sharpening_kernel)), 6, -256, 255},
};
// Each of the four sharpening tables: knots, slopes, values.
constexpr clamp_row table_rows[] = {{0, 6, 0, 4095}, {6, 5, -32768, 32767}, {11, 5, 0, 1024}};
constexpr size_t table_words[] = {
    word_of(offsetof(ka_pal_tnr_6_0_params, edge_lut)), word_of(offsetof(ka_pal_tnr_6_0_params, edge_lut_b)),
    word_of(offsetof(ka_pal_tnr_6_0_params, fixed_lut)), word_of(offsetof(ka_pal_tnr_6_0_params, threshold_lut))};

void clamp_words(int32_t *words, const clamp_row &row)
{
    std::transform(words + row.first, words + row.first + row.count, words + row.first,
                   [&row](int32_t v) { return std::clamp(v, row.lo, row.hi); });
}

void clamp_record(ka_pal_tnr_6_0_params *p)
{
    // The record is made of 32-bit words, so a copy in a plain array lets a row cross member
    // boundaries by index; the result is copied back as a whole.
    int32_t words[sizeof(ka_pal_tnr_6_0_params) / 4];
    std::memcpy(words, p, sizeof(words));
    for (const clamp_row &row : clamp_rows)
    {
        clamp_words(words, row);
    }
    for (size_t table : table_words)
    {
        for (const clamp_row &row : table_rows)
        {
            clamp_words(words, clamp_row{table + row.first, row.count, row.lo, row.hi});
        }
    }
    std::memcpy(p, words, sizeof(words));
}

void write_neutral(ka_pal_tnr_6_0_params *p)
{
    // With 255 at the centre and zeros around it, a kernel takes in the centre sample alone.
    std::fill(std::begin(p->spatial_luma_kernel), std::end(p->spatial_luma_kernel), 0);
    p->spatial_luma_kernel[12] = 255;
    std::fill(std::begin(p->spatial_chroma_kernel), std::end(p->spatial_chroma_kernel), 0);
    p->spatial_chroma_kernel[4] = 255;
    for (ka_pal_tnr6_curve *c : {&p->motion, &p->static_curve, &p->winp})
    {
        // The knots keep their tuned places. With zero slopes the motion and static curves are
        // flat at 0, and winp is made flat at 1024 below.
        c->slope0 = c->slope1 = c->offset = c->y1 = 0;
    }
    p->winp.offset = p->winp.y1 = 1024;
    std::fill(std::begin(p->sharpening_kernel), std::end(p->sharpening_kernel), 0);
}

void write_sharpening(const ka_pal_tnr_6_0_input &in, const ka_pal_tnr_6_0_osc_input *osc, ka_pal_tnr_6_0_params *p)
{
    p->sharpening_rec_sim_damp = in.sharpening_rec_sim_damp;
    p->sharpening_fixed_a = 10;
    p->sharpening_fixed_b = 4095;
    p->sharpening_fixed_c = 4095;
    // A valid osc input supplies separate undershoot and overshoot limits; otherwise the one tuned
    // limit serves both.
    const bool limits = osc != nullptr && osc->is_valid == 1;
    p->sharpening_undershoot_limit = limits ? osc->osc_limit_undershoot : in.sharpening_osc_limit;
    p->sharpening_overshoot_limit = limits ? osc->osc_limit_overshoot : in.sharpening_osc_limit;
    // An amount of 100 becomes 16; large amounts are cut to 255 by the clamp pass.
    p->sharpening_amount_a = p->sharpening_amount_b = rnd(static_cast<float>(in.sharpening_amount) * 0.16f);
    p->edge_lut = ka_pal_tnr6_edge_table(in.sharpening_osc_texture_edge_sensitivity);
    p->edge_lut_b = p->edge_lut;
    p->fixed_lut = ka_pal_tnr6_table{{0, 32, 1376, 2719, 4063, 4095}, {}, {1024, 1024, 1024, 1024, 1024}};
    p->threshold_lut = ka_pal_tnr6_threshold_table(in.sharpening_threshold);
    // Cleared first, so the kernel is all zeros when sharpening is off.
    std::fill(std::begin(p->sharpening_kernel), std::end(p->sharpening_kernel), 0);
    if (in.sharpening_enable != 0)
    {
        const int32_t params[6] = {in.sharpening_enable,    in.sharpening_threshold,
                                   in.sharpening_radius,    in.sharpening_amount,
                                   in.sharpening_osc_limit, in.sharpening_osc_texture_edge_sensitivity};
        ka_pal_block_utils::make_usm_kernel_5x5(params, p->sharpening_kernel, 255.0f);
    }
}

// The blending-curve values the adaptations work on.
struct working
{
    int32_t my[3], sy[3], wy[3];
    int32_t luma_control;
};

void adapt_level(const ka_pal_nr_setting_input *nr, working &w)
{
    if (nr == nullptr || nr->level < 1)
    {
        return;
    }
    // In 64 bits: the tuning's values and strength come from outside and need not keep to their ranges.
    const int64_t s = nr->strength;
    // The motion and static values shrink with the size of the strength, whatever its sign: 32 and
    // -32 both turn 800 into 600. For winp the sign matters: 512 becomes 384 at 32 and 640 at -32.
    const int64_t f = 128 - (s < 0 ? -s : s);
    const auto narrow = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    for (int k = 0; k < 3; ++k)
    {
        w.my[k] = narrow(f * w.my[k] / 128);
        w.sy[k] = narrow(f * w.sy[k] / 128);
        // A negative strength moves the winp values and the luma control towards their tops.
        w.wy[k] = narrow(s >= 0 ? w.wy[k] * (128 - s) / 128 : w.wy[k] + (int64_t{w.wy[k]} - 1024) * s / 128);
    }
    w.luma_control =
        narrow(s >= 0 ? w.luma_control * (128 - s) / 128 : w.luma_control + (int64_t{w.luma_control} - 255) * s / 128);
}

// Copying the bytes avoids any alignment or type requirement on the opaque block; the caller must
// make sure that offset + sizeof(T) bytes are readable.
template <typename T> T read_at(const void *base, size_t offset)
{
    T v{};
    std::memcpy(&v, static_cast<const uint8_t *>(base) + offset, sizeof v);
    return v;
}

void adapt_ir_model(const void *ir_model, const ka_pal_exposure_input *exposure, working &w)
{
    double a = 1.0;
    if (!ka_pal_block_utils::ir_model_excess(ir_model, 48, &a))
    {
        return;
    }
    // Without exposure data the total gain is 1, whose logarithm is 0, so the lift is 0 too. The
    // lift reaches its top of 1 at a total gain of 16.
    const float total = exposure != nullptr ? exposure->analog_gain[0] * exposure->digital_gain[0] : 1.0f;
    const float lift = total > 0.0f ? std::min(1.0f, std::log2(total) * 0.25f) : 0.0f;
    const float g = lift * read_at<float>(ir_model, 60);
    // The gain is 1 when a is 1 or less. With a = 1.5, a total gain of 4 and a factor of 1 in the
    // model, lift and g are 0.5 and the gain is 1.5 * 0.5 + 1 = 1.75, which takes 400 to 700.
    const float gain = (g + 1.0f) * std::max(0.0f, static_cast<float>(a) - 1.0f) + 1.0f;
    for (int k = 0; k < 3; ++k)
    {
        w.my[k] = curve_value(static_cast<float>(w.my[k]) * gain);
        w.sy[k] = curve_value(static_cast<float>(w.sy[k]) * gain);
    }
}

void adapt_scene_change(const ka_pal_tnr_6_0_scd_input *scd, const void *fractions, working &w)
{
    if (scd == nullptr || scd->use_scd == 0 || fractions == nullptr)
    {
        return;
    }
    const float moving = read_at<float>(fractions, 0);
    const float still = read_at<float>(fractions, 4);
    // Written as a negated range test so that a NaN is turned away as well.
    if (!(moving >= 0.0f && moving <= 1.0f))
    {
        return;
    }
    const float tm = static_cast<float>(scd->scd_motion_pixels_threshold) / 1000.0f;
    const float ts = static_cast<float>(scd->scd_static_pixels_threshold) / 1000.0f;
    const float gm = static_cast<float>(scd->scd_max_tnr6_gain) / 100.0f;
    // This test and the next are independent; both adaptations apply when moving lies above tm and
    // below ts and still is below ts too.
    if (moving > tm)
    {
        for (int32_t &v : w.my)
        {
            v = rnd(static_cast<float>(v) * (1.0f - moving));
        }
    }
    // ts > 0 keeps the division below valid.
    if (ts > still && ts > moving && ts > 0.0f)
    {
        // k runs from gm at still = 0 to 1 at still = ts, so the change fades out towards the
        // threshold. With gm = 2, ts = 0.4 and still = 0.1 it is 1.75. The first static value is
        // not scaled.
        const float k = (1.0f - gm) * still / ts + gm;
        for (int i = 1; i < 3; ++i)
        {
            w.sy[i] = std::min(rnd(static_cast<float>(w.sy[i]) * k), 1024);
        }
    }
}

} // namespace

// The ramp sits at 15% of the setting, while the end cases are tested on the setting itself. A
// threshold of 2000 centres the band on 300, from 95 to 505.
ka_pal_tnr6_table ka_pal_tnr6_threshold_table(int32_t threshold)
{
    return band_table(threshold, 0.15f * static_cast<float>(threshold), true);
}

ka_pal_tnr6_table ka_pal_tnr6_edge_table(int32_t sensitivity)
{
    return band_table(sensitivity, static_cast<float>(sensitivity), false);
}

int32_t ka_pal_compute_tnr_6_0(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_mrc_1_0_input *motion,
                               const ka_pal_tnr_6_0_input *tuning, const ka_pal_tnr_6_0_osc_input *osc,
                               const ka_pal_nr_setting_input *nr, void *ir_model, const ka_pal_exposure_input *exposure,
                               void *scene_change, const ka_pal_tnr_6_0_scd_input *scd, void *payload)
{
    // These three pointers are required. A null run_kernel, osc, nr, exposure, scene_change or scd
    // falls back to tuned or neutral behaviour.
    if (tuning == nullptr || payload == nullptr || motion == nullptr)
    {
        return -1;
    }
    const ka_pal_tnr_6_0_input &in = *tuning;
    auto *p = static_cast<ka_pal_tnr_6_0_params *>(payload);

    int32_t input_code = bit_depth_code(in.tnr_top_i_tnr6_reg_tnr6_bpp_control_Info_type);
    int32_t output_code = bit_depth_code(in.output_bpp);
    // A positive depth from the run kernel overrides the tuned one; 0 or less means it is not set.
    if (run_kernel != nullptr)
    {
        input_code = run_kernel->bpp_info.in > 0 ? bit_depth_code(run_kernel->bpp_info.in) : input_code;
        output_code = run_kernel->bpp_info.out > 0 ? bit_depth_code(run_kernel->bpp_info.out) : output_code;
    }
    p->input_bpp_code = input_code;
    p->output_bpp_code = output_code;

    working w{};
    std::copy(std::begin(in.blending_da_rec_sim_motion_y), std::end(in.blending_da_rec_sim_motion_y), w.my);
    std::copy(std::begin(in.blending_da_rec_sim_static_y), std::end(in.blending_da_rec_sim_static_y), w.sy);
    std::copy(std::begin(in.blending_da_winp_y), std::end(in.blending_da_winp_y), w.wy);
    w.luma_control = in.spatial_luma_denoise_control;
    adapt_level(nr, w);
    p->bit_depth_code = input_code;
    adapt_ir_model(ir_model, exposure, w);
    adapt_scene_change(scd, scene_change, w);

    for (int r = 0; r < 5; ++r)
    {
        for (int c = 0; c < 5; ++c)
        {
            // a and b are distances to the nearest edge, 0 to 2, so six coefficients fill the
            // symmetric 5x5 kernel. A corner takes index 0, the middle of an edge 2, the cell
            // diagonal to the centre 1 + 1 + 1 = 3 and the centre 5.
            const int a = std::min(c, 4 - c), b = std::min(r, 4 - r);
            p->spatial_luma_kernel[5 * r + c] = in.spatial_luma_kernel_coeffs[a + b + (a > 0 && b > 0 ? 1 : 0)];
        }
    }
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
        {
            // The same folding for 3x3: corners take index 0, edges 1 and the centre 2.
            p->spatial_chroma_kernel[3 * r + c] =
                in.spatial_chroma_kernel_coeffs[std::min(c, 2 - c) + std::min(r, 2 - r)];
        }
    }
    p->spatial_luma_denoise_control = w.luma_control;
    p->spatial_chroma_denoise_luma_control = in.spatial_chroma_denoise_luma_control;
    p->spatial_chroma_denoise_chroma_control = in.spatial_chroma_denoise_chroma_control;
    p->blending_inlier_th_motion = in.blending_inlier_th_motion;
    p->blending_inlier_th_static = in.blending_inlier_th_static;
    p->blending_inlier_gain = in.blending_inlier_gain;
    p->motion = make_curve(in.blending_da_rec_sim_motion_x, w.my);
    p->static_curve = make_curve(in.blending_da_rec_sim_static_x, w.sy);
    p->winp = make_curve(in.blending_da_winp_x, w.wy);

    write_sharpening(in, osc, p);
    const ka_isp_vyr_resolution_info *res = run_kernel != nullptr ? run_kernel->resolution_info : nullptr;
    p->output_width = p->output_width_b = res != nullptr ? res->output_width : 0;
    p->output_height = p->output_height_b = res != nullptr ? res->output_height : 0;
    p->reserved[0] = p->reserved[1] = 0;

    // Either the run kernel or the tuning can turn the block off. This has to follow the curve and
    // sharpening writes, which would otherwise overwrite the neutral values.
    if ((run_kernel != nullptr && run_kernel->enable == 0) || in.bypass != 0)
    {
        write_neutral(p);
    }
    else
    {
        p->bypass = 0;
    }
    clamp_record(p);
    return 0;
}
