// The global tone and defog kernel: the DRC data record's 32-segment tone curve, 64-segment defog curve and
// local-tone-map words, with the tuning's sharpness controls; without all its arguments, a straight-line record.
#include "cipr/ka_log.h"
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_drc.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace
{

// Fills the tone and defog payload either from the DRC record and the tuning or, when an argument
// is missing or the stage is off, with a bypassed straight-line record. Both outcomes return 0; a
// null output is the one failure. Neither path writes the payload's last word, so it keeps
// whatever the caller's buffer held.
void identity(ka_pal_drc_2_params *p)
{
    std::memset(p, 0, offsetof(ka_pal_drc_2_params, unused));
    p->bypass = 1;
    std::fill(std::begin(p->gtm_slope), std::end(p->gtm_slope), 1);
    for (uint32_t j = 0; j < 15; ++j)
    {
        // Offset equals knot and the slope is 1, so the curve maps each knot to itself. The knots
        // double from 1 to 16384, entry 15 closes the range at 32767, and entries 16 to 31 keep
        // the zeros of the memset.
        p->gtm_offset[j] = p->gtm_x[j] = 1u << j;
    }
    p->gtm_offset[15] = p->gtm_x[15] = 32767;
    p->gtm_x_max = 32767;
    std::fill(std::begin(p->gce_defog_slope), std::end(p->gce_defog_slope), 1u);
    for (uint32_t i = 0; i < 64; ++i)
    {
        p->gce_defog_offset[i] = p->gce_defog_x[i] = 512 * i;
    }
    p->gce_defog_x_max = 32767;
}

// 100 percent becomes 1024 and 50 percent 512; from 3200 percent the product passes the 32767
// limit.
uint32_t amount(int32_t percent)
{
    return ka_pal_round_to<uint32_t>(static_cast<float>(percent) / 100.0f * 1024.0f, 0u, 32767u);
}

// The divisor is negative, so a positive percentage gives a negative word: 25 becomes -8192 and
// 100 becomes -32768. A negative percentage would turn positive, and the upper limit is 0.
int32_t maximum(int32_t percent)
{
    return ka_pal_round_to<int32_t>(static_cast<float>(percent) / -100.0f * 32768.0f, -32768, 0);
}

} // namespace

int32_t ka_pal_compute_drc_2(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_drc_2_input *tuning, void *drc,
                             void *output)
{
    if (output == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: drc_2: no valid output pointer.");
        return -1;
    }
    auto *p = static_cast<ka_pal_drc_2_params *>(output);
    // The null tests come first because the later ones dereference the pointers. Of the tuning's
    // bypass values, 1 alone selects the straight line.
    if (run_kernel == nullptr || tuning == nullptr || drc == nullptr || run_kernel->enable == 0 || tuning->bypass == 1)
    {
        identity(p);
        return 0;
    }
    const auto &record = *static_cast<const ka_drc_data_record *>(drc);
    const ka_drc_tone_curve &t = record.tone;
    const ka_drc_defog_block &d = record.defog;
    p->bypass = 0;
    for (int j = 0; j < 32; ++j)
    {
        p->gtm_slope[j] = t.slopes[j];
        p->gtm_offset[j] = t.offsets[j];
        p->gtm_x[j] = t.knots[j];
    }
    p->gtm_x_max = t.knot_max;
    p->gtm_exponent = t.exponent;
    p->gtm_resolution = t.resolution;
    std::copy(std::begin(d.offsets), std::end(d.offsets), p->gce_defog_offset);
    std::copy(std::begin(d.slopes), std::end(d.slopes), p->gce_defog_slope);
    std::copy(std::begin(d.knots), std::end(d.knots), p->gce_defog_x);
    p->gce_defog_x_max = d.knot_max;
    p->gce_defog_exponent = d.exponent;
    p->gce_defog_resolution = d.resolution;
    p->reserved[0] = p->reserved[1] = 0;
    // The record carries a disable word and the payload an enable word, so the sense is inverted:
    // 0 becomes 1, and any other value 0.
    p->ltm_enable = d.ltm_disable == 0 ? 1 : 0;
    p->ltm_weight = d.ltm_weight;
    p->sharp_amount_l = amount(tuning->sharp_amountL);
    p->sharp_max_l = maximum(tuning->sharp_maxL);
    p->sharp_thr_l = static_cast<uint32_t>(tuning->sharp_thrL);
    p->sharp_amount_s = amount(tuning->sharp_amountS);
    p->sharp_max_s = maximum(tuning->sharp_maxS);
    p->sharp_thr_s = static_cast<uint32_t>(tuning->sharp_thrS);
    return 0;
}
