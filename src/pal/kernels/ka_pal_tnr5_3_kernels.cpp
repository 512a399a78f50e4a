// The TNR5.3 temporal noise reduction rows (tnr5_3, tnr5_3_1): one computation into one record layout, the rows
// differing in their spatial configuration word and their message. The frame counter input is read and written in
// place: the context's own copy carries it from run to run unless a caller supplies the structure.
#include "cipr/ka_log.h"
#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/ka_pal_tnr5_internals.h"
#include "pal/ka_pal_validators.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <memory>

namespace
{

// Only 32-bit words, 1332 of them, so the struct has no padding and its byte image is the record
// itself. compute_tnr5_3 casts the caller's output buffer to this type and writes the fields
// directly, which makes the member order part of the format.
struct ka_pal_tnr5_3_params
{
    int32_t nm_luma_lut[256];
    int32_t nm_chroma_lut[256];
    // Stays at the defaults when the run kernel carries no resolution history, as do the shift and
    // the two centre words after it.
    int32_t nm_radial_lut[128];
    int32_t nm_radial_r2_shift;
    int32_t nm_radial_x_center;
    int32_t nm_radial_y_center;
    int32_t co_max_content;
    int32_t co_content_shift;
    int32_t fm_sad_shift;
    int32_t fm_sim_arg_shift;
    int32_t fm_sim_lut[256];
    int32_t fm_dist_weights[128];
    // Tops out at 128 rather than 255, unlike fm_sim_lut and the noise tables, which are limited
    // to a byte.
    int32_t mvd_sim_lut[256];
    int32_t mvd_sad_shift;
    int32_t mvd_arg_g_static;
    int32_t mvd_arg_g_static_local;
    int32_t mvd_arg_g_move;
    int32_t mvd_arg_g_move_local;
    int32_t mvd_chroma_shift;
    int32_t mvd_center_shift;
    int32_t spnr_range_lut[7];
    int32_t spnr_spatial_lut[25];
    int32_t spnr_cfg;
    int32_t spnr_shift;
    int32_t pb_weight_pre_max;
    int32_t pb_max_weight_spnr;
    int32_t g_mv_x;
    int32_t g_mv_y;
};
static_assert(sizeof(ka_pal_tnr5_3_params) == 5328);
// Swapping two members of equal size would leave sizeof unchanged, so the starts of several blocks
// are pinned as well. Not every member is covered: a swap inside a block, such as g_mv_x with a
// neighbour, can still compile.
static_assert(offsetof(ka_pal_tnr5_3_params, nm_radial_r2_shift) == 2560 &&
              offsetof(ka_pal_tnr5_3_params, fm_sim_lut) == 2588 &&
              offsetof(ka_pal_tnr5_3_params, mvd_sim_lut) == 4124 &&
              offsetof(ka_pal_tnr5_3_params, mvd_sad_shift) == 5148 &&
              offsetof(ka_pal_tnr5_3_params, spnr_range_lut) == 5176 &&
              offsetof(ka_pal_tnr5_3_params, spnr_cfg) == 5304 && offsetof(ka_pal_tnr5_3_params, g_mv_y) == 5324);
// Version 5.3.1 writes the same layout.
using ka_pal_tnr5_3_1_params = ka_pal_tnr5_3_params;
static_assert(sizeof(ka_pal_tnr5_3_1_params) == ka_pal_payload_size_of("tnr5_3_1"));

// An index into the 128 distance weights, not a weight: fast_motion applies the centre gain to
// this entry and normalises the whole table by it.
constexpr int32_t centre_weight = 96;

int32_t rounded(float v, int32_t lo, int32_t hi)
{
    return ka_pal_round_to<int32_t>(v, lo, hi);
}

int32_t to_byte(int32_t v)
{
    return std::clamp(v, 0, 255);
}

// Copies the computed tables into the record, limiting each value to its field's range: centres to
// -511..511, the shift to 0..12, entries to 0..255. A full gain of 256 is therefore stored as 255.
void radial_table(ka_pal_tnr5_3_params *p, const ka_pal_tnr5_3_tables &t)
{
    p->nm_radial_x_center = std::clamp(t.center_x, -511, 511);
    p->nm_radial_y_center = std::clamp(t.center_y, -511, 511);
    p->nm_radial_r2_shift = std::clamp(t.shift, 0, 12);
    for (int32_t i = 0; i < 128; ++i)
    {
        p->nm_radial_lut[i] = to_byte(t.table[i]);
    }
}

// Both rounded half sizes of the cropped frame are 0 (cropped width and height under 16 pixels).
bool no_centre_distance(const ka_isp_vyr_resolution_info &res)
{
    // The subtraction runs in 64 bits so that large sizes or negative crops cannot overflow, and
    // the result is limited to 32 bits before halving. A cropped size of 15 halves to 7, and 7 /
    // 16 = 0.4375 rounds to 0; a size of 64 gives 32 / 16 = 2, a usable distance.
    const auto half_steps = [](int64_t size, int64_t a, int64_t b) {
        const int64_t half = std::clamp<int64_t>(size - a - b, INT32_MIN, INT32_MAX) >> 1;
        return ka_pal_round(static_cast<float>(half) * 0.0625f);
    };
    return half_steps(res.input_width, res.input_crop.left, res.input_crop.right) == 0.0f &&
           half_steps(res.input_height, res.input_crop.top, res.input_crop.bottom) == 0.0f;
}

// Derives one shift, s, from the luma difference and the two weights, then reuses it in the chroma
// and centre shifts and in the width of the similarity curve. A change to s therefore moves all
// four outputs together. The argument gains at the end do not depend on it.
void motion_detection(ka_pal_tnr5_3_params *p, const ka_pal_tnr5_3_input &in)
{
    const float diff = static_cast<float>(in.nm_max_luma_diff);
    // With both weights 0 the root is 4, so a luma difference of 10 gives x = 4 * 3 * 10 = 120.
    // That lies between 64 and 256 and leaves s at 0, while a difference of 30 gives 360 and s =
    // -2.
    const float x = std::sqrt(static_cast<float>(in.mvd_chroma_weight) / 256.0f +
                              static_cast<float>(in.mvd_center_weight) / 256.0f + 16.0f) *
                    3.0f * diff;
    int32_t s = 0;
    if (x >= 256.0f)
    {
        s = -std::min(2, static_cast<int32_t>(std::ceil(std::log2(x) - 3.0f)));
    }
    else if (x <= 64.0f)
    {
        s = std::min(2, static_cast<int32_t>(std::ceil(3.0f - std::log2(x))));
    }
    s = std::clamp(s, -8, 8);
    p->mvd_sad_shift = s;
    // A weight (or ratio) of 0 has no finite logarithm: the shift is the lowest of its range.
    const auto shift = [](float v) { return std::isfinite(v) ? ka_pal_clamp_to_field<int32_t>(v, -8, 8) : -8; };
    // A ratio of 256 over a weight of 64 is 4, whose logarithm is 2; with s = -2 the stored shift
    // is 0.
    p->mvd_chroma_shift = shift(
        std::floor(std::log2(static_cast<float>(in.nm_luma_chroma_ratio) / static_cast<float>(in.mvd_chroma_weight))) +
        static_cast<float>(s));
    p->mvd_center_shift =
        shift(std::floor(3.0f - std::log2(static_cast<float>(in.mvd_center_weight))) + static_cast<float>(s));

    // Sigma is scaled by the same power of two as the SAD shift, so at s = -2 the curve is four
    // times narrower than the tuning value alone would make it.
    const float sigma = std::exp2(static_cast<float>(s)) * static_cast<float>(in.mvd_sim_sigma);
    // The Gaussian's value at index 127 is subtracted and the rest stretched, so the curve runs
    // from exactly 128 at index 0 to 0 at index 127; the upper half goes negative and is floored
    // at 0. With sigma 64, e0 is about 0.0195 and entry 64 becomes 45.
    const float e0 = std::exp(-(127.0f / sigma) * (127.0f / sigma));
    for (int32_t k = 0; k < 256; ++k)
    {
        const float e = std::exp(-(static_cast<float>(k) / sigma) * (static_cast<float>(k) / sigma));
        p->mvd_sim_lut[k] = rounded((e - e0) * 128.0f / (1.0f - e0), 0, 128);
    }

    float g = static_cast<float>(in.mvd_arg_gain_factor);
    float m = static_cast<float>(in.mvd_moving_static_factor) / 256.0f;
    // Global motion that is enabled but has a zero vector lowers the gain by a fifth, which
    // reaches the static, moving and static-local words alike.
    if (in.use_global_mv == 1 && in.g_mv_x == 0 && in.g_mv_y == 0)
    {
        g *= 0.8f;
    }
    // Without global motion the moving gain may exceed the static one by at most a tenth: a factor
    // of 512 means 2.0 and is cut to 1.1.
    if (in.use_global_mv != 1)
    {
        m = std::min(m, 1.1f);
    }
    // The denoise level is a fraction of 256. A gain factor of 64, a level of 256 and a difference
    // of 4 give a = 16, so the static word is 16, the static-local word 20.8 rounded to 21, and
    // the moving word at m = 1.1 is 18.
    const float a = g / (static_cast<float>(in.mvd_denoise_level) / 256.0f * diff);
    p->mvd_arg_g_static = rounded(a, 0, 255);
    p->mvd_arg_g_move = rounded(a * m, 0, 255);
    p->mvd_arg_g_static_local = rounded(a * 1.3f, 0, 255);
    p->mvd_arg_g_move_local = 255;
}

// The distance weights are built in floating point and rounded once at the end, so the spatial
// gain, the centre gain and the normalisation do not accumulate rounding errors.
void fast_motion(ka_pal_tnr5_3_params *p, const ka_pal_tnr5_3_input &in)
{
    float w[128];
    for (int32_t k = 0; k < 128; ++k)
    {
        w[k] = static_cast<float>(in.fm_dist_spatial_weights[k]) * static_cast<float>(in.fm_dist_spatial_gain) / 256.0f;
    }
    if (in.use_global_mv == 1)
    {
        w[centre_weight] *= static_cast<float>(in.fm_center_spatial_gain) / 256.0f;
    }
    // Only a centre above 255 rescales the table. A centre of 510 gives g = 0.5, so it lands on
    // 255 and a neighbour of 100 becomes 50, keeping their proportion. With a smaller centre g is
    // 1 and an oversized neighbour is simply limited to 255.
    const float g = 255.0f / std::max(255.0f, w[centre_weight]);
    for (int32_t k = 0; k < 128; ++k)
    {
        p->fm_dist_weights[k] = rounded(w[k] * g, 0, 255);
    }
    for (int32_t k = 0; k < 256; ++k)
    {
        p->fm_sim_lut[k] = to_byte(in.fm_sim_lut[k]);
    }
    // The constant equals log2(255), so this is the logarithm of 24 * difference / 255, rounded
    // up. A difference of 20 gives 480 / 255 = 1.88 and a shift of 1.
    const float sad = std::ceil(std::log2(static_cast<float>(in.nm_max_luma_diff)) + std::log2(24.0f) - 7.9943533f);
    p->fm_sad_shift = ka_pal_clamp_to_field<int32_t>(sad, 0, 8);
    const float ratio =
        static_cast<float>(in.nm_luma_chroma_ratio) / 256.0f * static_cast<float>(in.fm_luma_chroma_ratio);
    // Reads back the stored SAD shift, already limited to 0..8, so that word must be set first.
    // With a SAD shift of 1 and a ratio of 4 the result is 1 + 8 - 3 - 2 = 4.
    p->fm_sim_arg_shift = rounded(static_cast<float>(p->fm_sad_shift) + 8.0f - 3.0f - std::log2(ratio), 0, 8);
}

// Returns -1 only for a null output or a failed radial computation. Other null arguments return 0
// with the default record in place, and a disabled or bypassed run returns 0 with the disabled
// record. Neither of those paths starts or advances the counter.
int32_t compute_tnr5_3(const ka_isp_vyr_run_kernels *run_kernel, ka_pal_tnr5_3_input *input,
                       const ka_pal_shading_table_input *grid, ka_pal_tnr5_3_framecounter_input *counter, void *output,
                       int32_t spnr_cfg, const char *message, void (*defaults)(void *), void (*disabled)(void *))
{
    if (output == nullptr)
    {
        ka_log_write(0, "%s", message);
        return -1;
    }
    defaults(output);
    if (run_kernel == nullptr || input == nullptr || grid == nullptr || counter == nullptr)
    {
        return 0;
    }
    // Must precede every read of the tuning, the bypass test included, because it modifies the
    // input in place.
    ka_pal_validate_input_tnr5_3(input);
    if (run_kernel->enable == 0 || input->bypass != 0)
    {
        disabled(output);
        return 0;
    }
    // The count is taken after the start call and before the advance at the end, so fc is the
    // number of the frame being computed.
    ka_pal_tnr5_3_framecounter_start(counter, *input, run_kernel->metadata[0]);
    const int32_t fc = counter->framecounter;

    auto *p = static_cast<ka_pal_tnr5_3_params *>(output);
    if (run_kernel->resolution_history != nullptr && no_centre_distance(*run_kernel->resolution_history))
    {
        // Half sizes that round to no 16-pixel step leave no distance to grade: a flat table.
        p->nm_radial_x_center = p->nm_radial_y_center = p->nm_radial_r2_shift = 0;
        std::fill(std::begin(p->nm_radial_lut), std::end(p->nm_radial_lut), to_byte(256));
    }
    else if (run_kernel->resolution_history != nullptr)
    {
        const auto tables = std::make_unique<ka_pal_tnr5_3_tables>();
        ka_pal_tnr5_3_tables_init(tables.get(), grid, run_kernel->resolution_history);
        // On failure nothing has yet been written over the defaults, and the counter is not
        // advanced.
        if (ka_pal_tnr5_3_tables_compute(tables.get(), input->radial_gain) != 0)
        {
            return -1;
        }
        radial_table(p, *tables);
    }
    const bool global = input->use_global_mv == 1;
    p->g_mv_x = global ? input->g_mv_x : 0;
    p->g_mv_y = global ? input->g_mv_y : 0;
    for (int32_t k = 0; k < 256; ++k)
    {
        p->nm_luma_lut[k] = to_byte(input->nm_luma_vals[k]);
        p->nm_chroma_lut[k] = to_byte(input->nm_chroma_vals[k]);
    }
    p->co_max_content = to_byte(input->max_content);
    p->co_content_shift = ka_pal_tnr5_3_content_shift(input->content_gain, input->nm_max_luma_diff);
    fast_motion(p, *input);
    motion_detection(p, *input);

    std::copy(std::begin(input->spnr_range_lut), std::end(input->spnr_range_lut), p->spnr_range_lut);
    std::copy(std::begin(input->spnr_spatial_lut), std::end(input->spnr_spatial_lut), p->spnr_spatial_lut);
    p->spnr_cfg = spnr_cfg;
    // A denoise level of 64 with a difference of 4 gives 2 * 64 / 256 * 4 = 2 and a shift of -1;
    // products below 1 give positive shifts.
    p->spnr_shift = rounded(-std::log2(2.0f * static_cast<float>(input->spnr_denoise_level) / 256.0f *
                                       static_cast<float>(input->nm_max_luma_diff)),
                            -8, 8);
    if (fc >= input->pb_ss_framenumber)
    {
        p->pb_weight_pre_max = std::clamp(input->pb_weight_pre_max_ss, 0, 255);
    }
    else
    {
        // Until the steady-state frame number the weight ramps with (fc - 1) / fc. With a
        // convergence factor of 256 and a maximum of 200, frame 1 stores 0 and frame 4 stores 150.
        // The fraction is truncated, not rounded.
        const float weight = static_cast<float>(fc - 1) / static_cast<float>(fc) *
                             static_cast<float>(input->pb_convergence_factor) / 256.0f *
                             static_cast<float>(input->pb_weight_pre_max_ss);
        p->pb_weight_pre_max = std::min(static_cast<int32_t>(static_cast<uint16_t>(static_cast<int32_t>(weight))), 255);
    }
    // Rescales from a base of 256 to one of 128, so 100 becomes 50.
    p->pb_max_weight_spnr = rounded(static_cast<float>(input->pb_max_weight_spnr) / 256.0f * 128.0f, 0, 128);
    ka_pal_tnr5_3_framecounter_advance(counter);
    return 0;
}

} // namespace

// The inputs arrive as the registry declares them; the validator clamps the tuning in place and the counter is
// advanced in place, in whichever structure the input table designates. Both kernels read, modify and write that
// one counter without a lock: runs must be serialised, and a list holding both advances it twice a frame.
int32_t ka_pal_compute_tnr5_3(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_tnr5_3_input *input,
                              const ka_pal_shading_table_input *grid, const ka_pal_tnr5_3_framecounter_input *counter,
                              void *output)
{
    return compute_tnr5_3(run_kernel, const_cast<ka_pal_tnr5_3_input *>(input), grid,
                          const_cast<ka_pal_tnr5_3_framecounter_input *>(counter), output, 6,
                          "REZIR: ERROR: TNR5_3: no valid output pointer.", ka_pal_set_output_defaults_tnr5_3,
                          ka_pal_set_output_disabled_tnr5_3);
}

// Besides the spatial word of 4 instead of 6 and the message, this row passes its own default and
// disabled setters, which must fit the shared layout.
int32_t ka_pal_compute_tnr5_3_1(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_tnr5_3_input *input,
                                const ka_pal_shading_table_input *grid, const ka_pal_tnr5_3_framecounter_input *counter,
                                void *output)
{
    return compute_tnr5_3(run_kernel, const_cast<ka_pal_tnr5_3_input *>(input), grid,
                          const_cast<ka_pal_tnr5_3_framecounter_input *>(counter), output, 4,
                          "REZIR: ERROR: TNR5_3_1: no valid output pointer.", ka_pal_set_output_defaults_tnr5_3_1,
                          ka_pal_set_output_disabled_tnr5_3_1);
}
