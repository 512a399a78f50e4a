// The routines dol_lite_1_0 and dol_lite_1_1 share.
#include "pal/kernels/ka_pal_dol_lite.h"

#include "cipr/ka_log.h"
#include "pal/ka_pal_convert.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <algorithm>
#include <cmath>

int32_t ka_pal_dol_lite_round(float x)
{
    return ka_pal_round_to<int32_t>(x, INT32_MIN, INT32_MAX);
}

int32_t ka_pal_dol_lite_status(const ka_pal_dol_lite_args &a)
{
    // The other routines read these pointers without checking them, so this test has to come
    // first. It returns before anything is logged.
    if (a.run_kernel == nullptr || a.tuning == nullptr || a.color_filter == nullptr || a.black_level == nullptr ||
        a.exposure == nullptr || a.wb == nullptr || a.decompand == nullptr)
    {
        return 1;
    }
    const char *name = a.version == ka_pal_dol_lite_version::v1_0 ? "dol_lite_1_0" : "dol_lite_1_1";
    if (a.exposure->num_of_exposures != 2)
    {
        ka_log_write(0,
                     "REZIR: ERROR: %s: cannot handle more than 2 exposures or less - setting to ineffective, number "
                     "of exposures: %d",
                     name, static_cast<int>(a.exposure->num_of_exposures));
        return 2;
    }
    if (a.decompand->enabled == 0)
    {
        ka_log_write(0, "REZIR: ERROR: direct_cmc_parsed_sensor_decompand is disabled, cannot take pedestal from it");
        return 2;
    }
    return 0;
}

// Writes just these words; every other field of the payload keeps what it held before the call.
void ka_pal_dol_lite_bypass(ka_pal_dol_lite_version version, void *payload)
{
    if (version == ka_pal_dol_lite_version::v1_0)
    {
        auto *p = static_cast<ka_pal_dol_lite_1_0_params *>(payload);
        p->log_downscale_ratio = 1;
        p->bit_depth = 10;
        p->cfg_l = 10;
        return;
    }
    static_cast<ka_pal_dol_lite_1_1_params *>(payload)->bit_depth = 10;
}

void ka_pal_dol_lite_keep_bypass(const ka_pal_dol_lite_args &a, void *payload)
{
    // Reads run_kernel unchecked, so call it after the status routine has ruled out a missing
    // argument.
    if (a.run_kernel->enable == 0)
    {
        ka_pal_dol_lite_bypass(a.version, payload);
    }
}

bool ka_pal_dol_lite_channels(const ka_pal_dol_lite_args &a, float black[4], float ratio[4])
{
    const uint16_t order = a.color_filter->color_order;
    if (order > 3)
    {
        ka_log_write(0, "REZIR: ERROR: Wrong color order %d", static_cast<int>(order));
        // Zero ratios still count as finite in ka_pal_dol_lite_gains_of, which then yields zero
        // gains and offsets of eight times the pedestal.
        std::fill(black, black + 4, 0.0f);
        std::fill(ratio, ratio + 4, 0.0f);
        return false;
    }
    const float *cc = a.black_level->cc;
    const float levels[4] = {cc[0], cc[1], cc[4], cc[5]};
    const float gains[4] = {a.wb->gr, a.wb->r, a.wb->b, a.wb->gb};
    for (uint32_t k = 0; k < 4; ++k)
    {
        // The XOR permutes the four positions: order 1 reads them as 1, 0, 3, 2 and order 2 as 2,
        // 3, 0, 1. Both tables use the same index, so each black level stays paired with its gain.
        const uint32_t s = k ^ order;
        black[k] = levels[s];
        // A zero gr gives an infinity or NaN here, which ka_pal_dol_lite_gains_of rejects later.
        ratio[k] = gains[s] / a.wb->gr;
    }
    return true;
}

bool ka_pal_dol_lite_gains_of(const ka_pal_dol_lite_args &a, const float black[4], const float ratio[4],
                              ka_pal_dol_lite_gains *out)
{
    const float pedestal = static_cast<float>(a.decompand->pedestal);
    const float *cc = a.black_level->cc;
    const float diagonal = (cc[0] + cc[5]) * 0.5f;
    // Signal range above black: 12 input bits and a diagonal of 64 give 4095 - 64 = 4031.
    const float top = std::ldexp(1.0f, a.run_kernel->bpp_info.in) - 1.0f - diagonal;
    const ka_pal_exposure_input &e = *a.exposure;
    float exposure[2];
    for (uint32_t i = 0; i < 2; ++i)
    {
        // 1_1 takes exposure_times and always includes the digital gain; 1_0 takes
        // exposure_time_us and drops that gain when apply_dg_in_zeb is positive.
        if (a.version == ka_pal_dol_lite_version::v1_1)
        {
            exposure[i] = (e.digital_gain[i] * e.analog_gain[i]) * static_cast<float>(e.exposure_times[i]);
        }
        else if (e.apply_dg_in_zeb <= 0)
        {
            exposure[i] = (e.analog_gain[i] * e.digital_gain[i]) * static_cast<float>(e.exposure_time_us[i]);
        }
        else
        {
            exposure[i] = static_cast<float>(e.exposure_time_us[i]) * e.analog_gain[i];
        }
    }
    const bool ratios_finite =
        std::isfinite(ratio[0]) && std::isfinite(ratio[1]) && std::isfinite(ratio[2]) && std::isfinite(ratio[3]);
    if (exposure[0] == 0.0f || exposure[1] == 0.0f || !std::isfinite(exposure[0]) || !std::isfinite(exposure[1]) ||
        top == 0.0f || !std::isfinite(top) || !ratios_finite)
    {
        return false;
    }
    const float n = (32767.0f - pedestal) / top;
    const float r = std::max(exposure[1] / exposure[0], exposure[0] / exposure[1]);
    out->ratio = r;
    // Equal exposures select index 1. Products of 16000 and 1000 give a ratio of 16 and also index
    // 1.
    out->short_index = exposure[1] / exposure[0] <= exposure[0] / exposure[1] ? 1 : 0;
    for (uint32_t k = 0; k < 4; ++k)
    {
        const float g = n * ratio[k];
        const float t = g / r;
        // Chosen so that a sample at black level lands on the pedestal: black * g + base =
        // pedestal.
        const float base = pedestal - black[k] * g;
        out->long_gain[k] = ka_pal_dol_lite_round(1024.0f * g);
        out->long_offset[k] = ka_pal_dol_lite_round(8.0f * base);
        out->short_gain[k] = ka_pal_dol_lite_round(1024.0f * t);
        // Since g = r * t, this reduces to pedestal - black * t, the same rule for the short gain.
        // With pedestal 2048, black 64, g 8 and r 16, t is 0.5, base 1536 and the sum 480 + 1536 =
        // 2016, stored as 16128.
        out->short_offset[k] = ka_pal_dol_lite_round(8.0f * (((r - 1.0f) * t) * black[k] + base));
        out->black[k] = black[k];
    }
    out->norm_gain = 0.0f;
    if (a.version == ka_pal_dol_lite_version::v1_1)
    {
        if (4095.0f - diagonal == 0.0f)
        {
            // By now the gains and offsets are already written, so a false result does not mean
            // that out is untouched.
            return false;
        }
        out->norm_gain = 32767.0f / (4095.0f - diagonal);
    }
    return true;
}
