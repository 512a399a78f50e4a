// hdr_sqrtcomp_3: the square root over the upper part of a 31-bit range as three 128-entry tables (inverse root,
// its step to the next entry, segment start), or the stage's disabled values.
#include "cipr/ka_log.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"

#include <array>
#include <cmath>
#include <cstring>

namespace
{

struct sqrtcomp_params
{
    uint32_t bypass;
    uint32_t inv_sqrt_lut[128];
    uint32_t inv_sqrt_step_lut[128];
    uint32_t segment_start_lut[128];
    uint32_t lut_shift;
    uint32_t lut_index_bits;
    uint32_t clip_value;
};
static_assert(sizeof(sqrtcomp_params) == 1552);

struct sqrt_tables
{
    std::array<uint32_t, 128> inv_sqrt{};
    std::array<uint32_t, 128> step{};
    std::array<uint32_t, 128> start{};
};

// The entries below 32 are unused by the stage and stay 0.
sqrt_tables make_tables()
{
    sqrt_tables t;
    // Entry i stands for inputs from i << 24. For i = 64 the inverse root 0.125 is stored as 2^30,
    // the step to entry 65 as 63 and the start as 1073741824. The root has 33 fraction bits but
    // the step only 16. Starting at 32 also keeps the root within 32 bits, since at i = 4 it would
    // already reach 2^32.
    for (uint32_t i = 32; i < 128; ++i)
    {
        const double r = 1.0 / std::sqrt(static_cast<double>(i));
        const double r_next = 1.0 / std::sqrt(static_cast<double>(i + 1));
        t.inv_sqrt[i] = static_cast<uint32_t>(std::floor(std::ldexp(r, 33) + 0.5));
        t.step[i] = static_cast<uint32_t>(std::floor(std::ldexp(r - r_next, 16) + 0.5));
        t.start[i] = i << 24;
    }
    return t;
}

// Computed once during static initialisation and only copied afterwards.
const sqrt_tables tables = make_tables();

} // namespace

int32_t ka_pal_compute_hdr_sqrtcomp_3(const ka_isp_vyr_run_kernels *run_kernel,
                                      const ka_pal_hdr_sqrtcomp_3_input *control, void *output)
{
    if (run_kernel == nullptr || control == nullptr || output == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: HDR SQRT COMP_3 ERROR: Necessary input not provided!");
        // This kernel reports a null argument as 32, where its neighbours return -1.
        return 32;
    }
    auto *p = static_cast<sqrtcomp_params *>(output);
    // Only the lowest bit of enable counts here, so a value of 2 leaves the stage off.
    if ((run_kernel->enable & 1) == 0 || control->bypass != 0)
    {
        ka_pal_set_output_defaults_hdr_sqrtcomp_3(output);
        // Set after the defaults, so that the flag is 1 whatever they hold.
        p->bypass = 1;
        return 0;
    }
    p->bypass = static_cast<uint32_t>(control->bypass);
    std::memcpy(p->inv_sqrt_lut, tables.inv_sqrt.data(), sizeof(p->inv_sqrt_lut));
    std::memcpy(p->inv_sqrt_step_lut, tables.step.data(), sizeof(p->inv_sqrt_step_lut));
    std::memcpy(p->segment_start_lut, tables.start.data(), sizeof(p->segment_start_lut));
    // These three words must agree with make_tables: a 31-bit input shifted right by 24 gives a
    // 7-bit index, and the clip value 2^31 - 1 maps to the last entry, 127.
    p->lut_shift = 24;
    p->lut_index_bits = 7;
    p->clip_value = 2147483647;
    return 0;
}
