// The b2i_dm_1_0 kernel: the stream constant lays down the fixed record, the per-frame step turns each pair of
// thresholds into its ramp's slope.
#include "pal/kernels/ka_pal_b2i_dm_1_0.h"

#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_inputs.h"

#include <algorithm>

namespace pal
{
// Fills the demosaic record in two steps listed in one table. The stream constant writes fixed
// values, and the per-frame step then either writes those same values again or replaces them from
// the input. Both steps set the same fields, so no value from an earlier frame survives in them;
// the reserved word is written by neither. A missing payload is the one failure either step
// reports.
class ka_pal_b2i_dm_1_0_output : public PalOutput<ka_pal_b2i_dm_1_0_params>
{
};
} // namespace pal

namespace
{

// The whole 0 to 1023 range in Q10, 1047552: the slope of a ramp that rises over a single input
// level. It still fits the limits in slope_limit.
constexpr int32_t kFullRise = 1023 * 1024;

// Fixed values, not what the slope rules would give for these thresholds.
void write_default_record(ka_pal_b2i_dm_1_0_params *p)
{
    p->enable = 0;
    p->local_median_bypass = 0;
    p->cas_bypass = 1;
    // 1311 is 1024 * 1024 / 800 rounded, whereas the per-frame rule gives (400 + 1047552) / 800 =
    // 1309 for the same thresholds.
    p->ramps[0] = {200, 1000, 1311, 0};
    p->ramps[1] = {300, 400, -9165, 1023};
    p->ramps[2] = {400, 1000, -1748, 1023};
    p->cas_low_level = 128;
    p->sharp_power = 0;
}

// Negative values become 0 before the cast, so they cannot turn into huge unsigned numbers.
uint32_t clamped(int32_t v, int32_t hi)
{
    return static_cast<uint32_t>(std::clamp(v, 0, hi));
}

// Holds the slope to a signed 21-bit range before narrowing, so the cast never loses bits.
int32_t slope_limit(int64_t slope)
{
    return static_cast<int32_t>(std::clamp<int64_t>(slope, -1048576, 1048575));
}

} // namespace

class PalKernel_b2i_dm_1_0
    : public pal::PalClassKernel<PalKernel_b2i_dm_1_0, pal::ka_pal_b2i_dm_1_0_output, ka_pal_kernel_of("b2i_dm_1_0")>
{
  public:
    static Table pacs()
    {
        return Table{{
            {&PalKernel_b2i_dm_1_0::ka_pac_compute_b2i_dm_1_0_stream_constant, nullptr},
            {&PalKernel_b2i_dm_1_0::perFrame, &PalKernel_b2i_dm_1_0::alwaysChanged},
        }};
    }

    int32_t ka_pac_compute_b2i_dm_1_0_stream_constant(const ka_isp_vyr_run_kernels *, const ka_pal_b2i_dm_input *,
                                                      pal::PalOutputObject *output)
    {
        ka_pal_b2i_dm_1_0_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        write_default_record(p);
        return 0;
    }

    int32_t perFrame(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_b2i_dm_input *dm,
                     pal::PalOutputObject *output)
    {
        ka_pal_b2i_dm_1_0_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        // The pointers are tested before enable is read. A missing input counts as disabled, not
        // as an error.
        if (run_kernel == nullptr || dm == nullptr || run_kernel->enable == 0)
        {
            write_default_record(p);
            return 0;
        }
        p->enable = static_cast<uint32_t>(dm->enable);
        // The input has enables and the record has bypasses, so both flags are inverted.
        p->local_median_bypass = dm->local_median_enable == 0 ? 1 : 0;
        p->cas_bypass = dm->cas_enable == 0 ? 1 : 0;

        // The slopes come from the raw thresholds, widened so that out-of-range inputs cannot overflow.
        const int64_t d1 = int64_t{dm->g_int_th2} - dm->g_int_th1;
        // Equal CAS thresholds use a distance of 1, which keeps the division below defined and
        // gives the steepest fall to cas_low_level.
        const int64_t d2 = int64_t{dm->cas_th2} - dm->cas_th1 != 0 ? int64_t{dm->cas_th2} - dm->cas_th1 : 1;
        const int64_t d3 = int64_t{dm->lmed_int_th2} - dm->lmed_int_th1;
        const int64_t slope1 = d1 == 0 ? kFullRise : ((d1 >> 1) + kFullRise) / d1;
        // This ramp falls from 1023 to cas_low_level instead of 0. Thresholds 300 and 400 with
        // level 128 give (50 + 131072 - 1047552) / 100 = -9164.
        const int64_t slope2 = ((d2 >> 1) + int64_t{dm->cas_low_level} * 1024 - kFullRise) / d2;
        const int64_t slope3 = d3 == 0 ? -kFullRise : ((d3 >> 1) - kFullRise) / d3;

        // Thresholds are limited only here, after the slopes were taken, so a limited threshold
        // does not change its slope.
        p->ramps[0] = {clamped(dm->g_int_th1, 32767), clamped(dm->g_int_th2, 32767), slope_limit(slope1), 0};
        p->ramps[1] = {clamped(dm->cas_th1, 1023), clamped(dm->cas_th2, 1023), slope_limit(slope2), 1023};
        p->ramps[2] = {clamped(dm->lmed_int_th1, 32767), clamped(dm->lmed_int_th2, 32767), slope_limit(slope3), 1023};
        p->cas_low_level = clamped(dm->cas_low_level, 1023);
        p->sharp_power = clamped(dm->sharp_power, 15);
        return 0;
    }
};

KA_PAL_CLASS_KERNEL(b2i_dm_1_0, PalKernel_b2i_dm_1_0, pal::ka_pal_b2i_dm_1_0_output)
