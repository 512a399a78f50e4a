// dol_2_0: the second-generation DOL merge of up to four exposures. Each exposure slot gets the gain and offset
// that bring it to the longest exposure's scale, the white-balance gains and its saturation level; the
// desaturation, motion and flicker models come from tuning and the tone tables are fixed. Quotients of times
// and gains reach the integer fields through the guarded fixed-point routine, so zero times or gains give the
// fields' clamp ends.
#include "cipr/ka_log.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_dol.h"
#include "pal/kernels/ka_pal_glu.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{

struct slot
{
    float et;
    float ag;
    float bl;
    float f;
};

int32_t to_field(double v, int32_t lo, int32_t hi)
{
    return ka_pal_dol_to_fixed(v, 1.0, lo, hi, false);
}

} // namespace

int32_t ka_pal_compute_dol_2_0(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_dol_2_0_input *tuning,
                               void *color_filter, const ka_pal_black_level_input *black_level,
                               const ka_pal_exposure_input *exposure, const ka_pal_wb_gains_input *gains,
                               void *pwl_record, void *output)
{
    if (output == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: DOL_2_0 ERROR: output not provided!");
        return -1;
    }
    auto *p = static_cast<ka_pal_dol_2_0_params *>(output);
    ka_pal_set_output_defaults_dol_2_0(p);
    if (run_kernel == nullptr || tuning == nullptr || color_filter == nullptr || black_level == nullptr ||
        exposure == nullptr || gains == nullptr || pwl_record == nullptr)
    {
        return 0;
    }
    if (run_kernel->enable == 0)
    {
        ka_pal_set_output_disabled_dol_2_0(p);
        return 0;
    }
    const ka_pal_dol_2_0_input &t = *tuning;
    const ka_pal_exposure_input &e = *exposure;
    const int32_t bd = ka_pal_dol_sensor_bits(*static_cast<const ka_cmc_color_filter_record *>(color_filter));
    const float gain_ratio = static_cast<const ka_isp_vyr_sensor_pwl_record *>(pwl_record)->gain_ratio;

    // Slot 0 is the last exposure; slots past the count repeat the first.
    const int32_t n = std::clamp(e.num_of_exposures, 1, 4);
    slot s[4];
    for (int32_t j = 0; j < 4; ++j)
    {
        const int32_t x = j < n ? n - 1 - j : 0;
        s[j] = {static_cast<float>(e.exposure_time_us[x]), e.analog_gain[x], black_level->cc1,
                j == 0 ? 1.0f : gain_ratio};
    }
    p->exposure_count = n;

    const float et_last = static_cast<float>(e.exposure_time_us[n - 1]);
    const float et_first = static_cast<float>(e.exposure_time_us[0]);
    const float ratio = std::ldexp(1.0f, bd) * s[n - 1].f * et_last / et_first;
    const float k = std::max(1.0f, 1048576.0f / ratio);
    const float longest = et_last * e.analog_gain[n - 1];
    // The bit-depth factor of the gains is bd / bd: 1, also for a record without a bit depth.
    constexpr float u = 1.0f;
    const float channel_gain[4] = {gains->r, gains->gr, gains->gb, gains->b};
    int32_t wb[4];
    for (int c = 0; c < 4; ++c)
    {
        wb[c] = std::clamp(ka_pal_dol_to_fixed(channel_gain[c], 4096.0, INT32_MIN, INT32_MAX, false), 1, 65535);
    }

    for (int32_t j = 0; j < 4; ++j)
    {
        const float rj = longest / (s[j].ag * s[j].et) * s[j].f;
        const float sj = rj * 16.0f;
        const float off = static_cast<float>(t.offset[j]) / 1024.0f + s[j].bl;
        const int32_t g = to_field(sj * k * u, 1, 65535);
        const int32_t o = to_field(off + 0.5f, -32768, 32768);
        for (int c = 0; c < 4; ++c)
        {
            p->slot_wb_gain[j][c] = wb[c];
            p->slot_gain[j][c] = g;
            p->slot_offset[j][c] = o;
            p->channel_offset[j][c] =
                to_field((off - static_cast<float>(o)) * 16.0f * rj * k * u * channel_gain[c], -32768, 32768);
        }
        p->slot_ratio[j] = to_field(sj, 1, 65536);
        const int32_t black = to_field(s[j].bl + 0.5f, INT32_MIN, INT32_MAX);
        p->black_offset[j] = to_field((off - static_cast<float>(black)) * (sj * u), -32768, 32768);
        p->saturation_level[j] = to_field(static_cast<float>(t.saturation_value[j]) * s[j].ag, 0, 0x1000000);
    }

    p->dol_bypass = t.bypass;
    for (int i = 0; i < 4; ++i)
    {
        p->saturation_value[i] = t.saturation_value[i];
        p->saturation_range[i] = t.saturation_range[i];
        // The tuning range is 0..24; a shift outside 0..62 would be undefined.
        const int64_t span = int64_t{1} << std::clamp(t.saturation_range[i], 0, 62);
        p->saturation_start[i] = static_cast<int32_t>(std::clamp<int64_t>(t.saturation_value[i] - span, 0, 0x1000000));
    }
    for (int i = 0; i < 3; ++i)
    {
        p->desaturation_model[i] = t.desaturation != 0 ? t.desaturation_model[i] : 0;
    }
    p->motion_mode = std::clamp(t.motion_detection - 1, 0, 2);
    std::copy_n(t.motion_model, 6, p->motion_model);
    std::copy_n(t.motion_signal_low, 4, p->motion_signal_low);
    std::copy_n(t.motion_signal_high, 4, p->motion_signal_high);
    std::copy_n(t.flicker_model, 6, p->flicker_model);
    p->motion_pair[0] = 0;
    p->motion_pair[1] = t.motion_detection != 0 ? 192 : 0;

    if (t.light_flicker_mitigation == 0)
    {
        p->flicker_pair[0] = 0;
        p->flicker_pair[1] = 0;
    }
    else if (t.light_flicker_mitigation == 1)
    {
        p->flicker_pair[0] = 128;
        p->flicker_pair[1] = 192;
    }
    else
    {
        p->flicker_pair[0] = static_cast<int32_t>(((int64_t{t.flicker_blend} << 6) >> 10) + 64);
        p->flicker_pair[1] = 192;
    }
    if (t.output_type >= 4)
    {
        p->output_pair[0] = 0;
        p->output_pair[1] = 192;
    }
    else
    {
        p->output_pair[0] = static_cast<int32_t>(int64_t{t.output_type} << 6);
        p->output_pair[1] = p->output_pair[0];
    }

    // The motion threshold blends toward the chosen exposure's time; a zero blend span gives the low end.
    const int32_t *met = t.motion_exposure_time;
    const int32_t i = std::min(std::max(met[0], 0), n - 1);
    float tm = std::max(s[i].et - static_cast<float>(met[1]), 0.0f);
    tm = std::min(tm, static_cast<float>(met[2]));
    const float a = tm / static_cast<float>(met[2]);
    const double x = (1.0 - static_cast<double>(a)) * met[0] * 64.0 + static_cast<double>(p->motion_pair[1] * a);
    p->motion_pair[1] = std::clamp(std::min(p->motion_pair[1], to_field(x, INT32_MIN, INT32_MAX)), 0, 255);

    p->output_pair[1] = std::clamp(std::min(p->output_pair[1], (n << 6) - 64), 0, 255);
    return 0;
}
