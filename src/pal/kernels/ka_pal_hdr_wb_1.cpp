// The hdr_wb_1 kernel entry: the four white-balance gains as mantissa and exponent, stretched so that the range
// above the black level fills the output range, and the clip value.
#include "cipr/ka_log.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/ka_pal_level_gain.h"
#include "pal/kernels/ka_pal_hdr_front.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{

// The output is nine words: four mantissas, then the four exponents in the same channel order,
// then the clip value.
void write_gains(int32_t *words, const double gains[4], int32_t clip)
{
    for (int i = 0; i < 4; ++i)
    {
        ka_pal_gain_mantissa_exponent(gains[i], &words[i], &words[4 + i]);
    }
    words[8] = clip;
}

// Still fills all nine words, so callers can return straight after it. INT32_MAX leaves the clip
// without effect on int32_t values.
void unity(int32_t *words)
{
    const double ones[4] = {1.0, 1.0, 1.0, 1.0};
    write_gains(words, ones, INT32_MAX);
}

// 2^bits - 1 within the clip word.
int32_t full_scale(int32_t bits)
{
    return bits >= 31 ? INT32_MAX : bits <= 0 ? 0 : static_cast<int32_t>((int64_t{1} << bits) - 1);
}

} // namespace

int32_t ka_pal_compute_hdr_wb_1(const ka_isp_vyr_run_kernels *run_kernel, void *color_filter,
                                const ka_pal_wb_gains_input *wb, const ka_pal_black_level_input *levels,
                                const ka_pal_hdr_wb_1_input *control, void *output)
{
    if (run_kernel == nullptr || output == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: HDR_WB_1 ERROR: Necessary input not provided!");
        return -1;
    }
    int32_t *words = static_cast<int32_t *>(output);
    // The run kernel's input depth wins when positive; otherwise the colour-filter record decides,
    // and 20 bits is the last resort.
    const int32_t b = run_kernel->bpp_info.in > 0 ? run_kernel->bpp_info.in : ka_pal_hdr_sensor_depth(color_filter);
    // A null control means the stage runs with clipping and stretching on, no explicit saturation
    // and alignment to 30 bits.
    const bool enabled = control != nullptr ? control->enable != 0 : true;
    if (!enabled || run_kernel->enable == 0)
    {
        unity(words);
        return 0;
    }
    const bool clip_enable = control != nullptr ? control->clip_enable != 0 : true;
    const bool stretch = control != nullptr ? control->normsatval_enable != 0 : true;
    const int32_t saturation = control != nullptr ? control->satval0 : 0;
    const int32_t align = control != nullptr ? control->MSBalign : 30;
    double gains[4] = {1.0, 1.0, 1.0, 1.0};
    if (wb != nullptr)
    {
        const float in[4] = {wb->r, wb->gr, wb->gb, wb->b};
        for (int i = 0; i < 4; ++i)
        {
            // A NaN gain becomes 0 so that it cannot spread through the stretch.
            gains[i] = std::isnan(in[i]) ? 0.0 : static_cast<double>(in[i]);
        }
    }
    if (stretch)
    {
        double m = 0.0;
        if (levels != nullptr)
        {
            for (const float cc : {levels->cc1, levels->cc2, levels->cc3, levels->cc4})
            {
                // One stretch serves all four channels, so it uses the highest level. Starting
                // from 0 ignores negative levels, and NaN entries are skipped.
                m = std::isnan(cc) ? m : std::max(m, static_cast<double>(cc));
            }
        }
        m = static_cast<double>(static_cast<float>(m));
        double full = std::ldexp(1.0, b) - 1.0;
        // A saturation value of 0 means full scale, and one above full scale is limited to it.
        const double r = saturation != 0 ? std::min(static_cast<double>(saturation), full) : full;
        double x = r - m;
        // A black level at or above saturation leaves no range to stretch. The white-balance gains
        // are dropped as well in this case, not just the stretch.
        if (x <= 0.0)
        {
            unity(words);
            return 0;
        }
        if (align != 0)
        {
            const int32_t d = align - b;
            if (d < 0)
            {
                unity(words);
                return 0;
            }
            // The range and full scale must move to the aligned domain together, or their quotient
            // would include the alignment shift. For 20-bit data aligned to 30 bits, d is 10.
            x *= std::ldexp(1.0, d);
            full = std::ldexp(1.0, align) - 1.0;
        }
        // Less than one code above the black level stretches without bound: no stretch either.
        const double f = std::floor(x);
        if (f > full || f < 1.0)
        {
            unity(words);
            return 0;
        }
        // With 12-bit data, no alignment and a black level of 95, the range is 4000 and each gain
        // grows by 4095 / 4000 = 1.02375.
        for (double &g : gains)
        {
            g *= full / f;
        }
    }
    // The clip is full scale of the aligned width, or of the input depth when align is 0:
    // alignment to 30 bits gives 1073741823.
    write_gains(words, gains, !clip_enable ? INT32_MAX : full_scale(align != 0 ? align : b));
    return 0;
}
