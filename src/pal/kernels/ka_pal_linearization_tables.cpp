// The table engines of the input linearisation kernels.
#include "pal/kernels/ka_pal_linearization.h"

#include "pal/ka_pal_convert.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Builds the tables that the linearisation kernels share and picks the bit depth they work with.
// One segment layout and one 512-entry table are repeated over eight sets, identity ramps are
// generated, and four source tables are scaled into their places. The functions keep no state and
// write only through the pointers they are given.
void ka_pal_lin_write_table_set(ka_pal_linearization2_0_params *params, const ka_pal_lin_segments &segments,
                                const int32_t lut[512])
{
    for (uint32_t t = 0; t < 8; ++t)
    {
        std::memcpy(params->segment_x_start[t], segments.start, sizeof(segments.start));
        std::memcpy(params->segment_step_log2[t], segments.step_log2, sizeof(segments.step_log2));
        std::memcpy(params->segment_index_start[t], segments.first, sizeof(segments.first));
        params->lut_count[t] = segments.count;
        std::memcpy(params->lut[t], lut, sizeof(params->lut[t]));
    }
}

void ka_pal_lin_identity65(int32_t table[65])
{
    for (int32_t i = 0; i < 64; ++i)
    {
        table[i] = 512 * i;
    }
    // The step would give 64 * 512 = 32768 here, one above the signed 16-bit maximum, so the end
    // point is set by hand.
    table[64] = 32767;
}

void ka_pal_lin_place_quad(ka_pal_linearization_dss_params *params, const ka_pal_lin_quad_table quad[4],
                           ka_pal_lin_rounding rounding, int32_t lo, int32_t hi, bool copies)
{
    static constexpr uint32_t scaled[4] = {0, 1, 4, 5};
    static constexpr uint32_t repeats[4][3] = {{2, 8, 10}, {3, 9, 11}, {6, 12, 14}, {7, 13, 15}};
    for (uint32_t q = 0; q < 4; ++q)
    {
        int32_t *out = params->luts[scaled[q]];
        for (uint32_t i = 0; i < 65; ++i)
        {
            const float v = static_cast<float>(quad[q].source[i]) * quad[q].gain;
            out[i] = rounding == ka_pal_lin_rounding::nearest ? ka_pal_round_to<int32_t>(v, lo, hi)
                                                              : ka_pal_trunc_to<int32_t>(v, lo, hi);
        }
        // The repeats take the unscaled source, not the gained table in `out`. Without `copies`
        // the other twelve tables are left as they were.
        if (copies)
        {
            for (uint32_t t : repeats[q])
            {
                std::memcpy(params->luts[t], quad[q].source, sizeof(params->luts[t]));
            }
        }
    }
}

void ka_pal_norm_lin_ramp(uint32_t lut[257])
{
    for (uint32_t i = 0; i < 256; ++i)
    {
        lut[i] = 128 * i;
    }
    lut[256] = 32767;
}

// The first usable source wins: input depth, metadata, colour filter record, then 10. bpp_less is
// taken off the input depth only, so an input of 12 with bpp_less 2 gives 10. With nonzero_record
// false, a param_b of 0 is returned as it is.
int32_t ka_pal_lin_bit_depth(const ka_isp_vyr_run_kernels *run_kernel, const ka_cmc_color_filter_record *cfa,
                             int32_t bpp_less, bool nonzero_record)
{
    if (run_kernel != nullptr && run_kernel->bpp_info.in >= 1)
    {
        return run_kernel->bpp_info.in - bpp_less;
    }
    if (run_kernel != nullptr && run_kernel->metadata[0] != 0)
    {
        return run_kernel->metadata[0];
    }
    if (cfa != nullptr && (!nonzero_record || cfa->param_b != 0))
    {
        return cfa->param_b;
    }
    return 10;
}
