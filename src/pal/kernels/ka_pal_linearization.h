// The input linearisation records and the three table engines their kernels share: the segmented power-of-two
// table of the linearization2_0 generations, the 4 x 4 x 65 table of the legacy and DSS blocks, and the 257-point
// normalising table.
#pragma once

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_inputs.h"

#include <cstdint>

struct ka_cmc_color_filter_record;

// linearization2_0, _b and _c: eight 512-entry tables, each over five power-of-two segments.
struct ka_pal_linearization2_0_params
{
    uint32_t lin_enable;
    int32_t segment_x_start[8][5];
    uint32_t segment_step_log2[8][5];
    uint32_t segment_index_start[8][5];
    uint32_t lut_count[8];
    int32_t lut[8][512];
    uint32_t lut_select[16]; // by 2 x 2 quad: top left, top right, bottom left, bottom right
    uint32_t reserved;
};
static_assert(sizeof(ka_pal_linearization2_0_params) == 16968);

// vyr_linearization, linearizationdg_dss and linearizationwb_dss: one 65-entry table per 4 x 4 pattern position.
struct ka_pal_linearization_dss_params
{
    uint32_t enable;
    int32_t luts[16][65];
    uint32_t bypass;
};
static_assert(sizeof(ka_pal_linearization_dss_params) == 4168);
using ka_pal_vyr_linearization_params = ka_pal_linearization_dss_params;

// vyr_norm_lin, _b, _c and norm_lin_dss: one 257-point table, its enable and a shift.
struct ka_pal_norm_lin_params
{
    uint32_t lut[257];
    uint32_t lin_en;
    int32_t shift;
    uint32_t bypass;
};
static_assert(sizeof(ka_pal_norm_lin_params) == 1040);
using ka_pal_vyr_norm_lin_params = ka_pal_norm_lin_params;
using ka_pal_norm_lin_dss_params = ka_pal_norm_lin_params;

// One segmented table: entry j of segment s holds the output for start[s] + ((j - first[s]) << step_log2[s]).
struct ka_pal_lin_segments
{
    int32_t start[5];
    uint32_t step_log2[5];
    uint32_t first[5];
    uint32_t count;
};

// Writes the segments, the count and the entries into all eight tables of the record.
void ka_pal_lin_write_table_set(ka_pal_linearization2_0_params *params, const ka_pal_lin_segments &segments,
                                const int32_t lut[512]);

// The five segments of the black-level table for a black level (at least 1, below 32767) in 15-bit scale, and
// the input value of each of the 512 entries: two 512-wide segments up to the black point, one over the black
// level itself, and two that reach 32767 exactly.
void ka_pal_lin_black_segments(float black, ka_pal_lin_segments *segments, int32_t x[512]);

// 512 i for i = 0..63, 32767 for the last entry.
void ka_pal_lin_identity65(int32_t table[65]);

enum class ka_pal_lin_rounding
{
    nearest,
    truncate,
};

// One of the four tables of the 2 x 2 pattern: source[i] x gain, rounded and clamped to lo..hi.
struct ka_pal_lin_quad_table
{
    const int32_t *source;
    float gain;
};

// Scales the quad sources into tables 0, 1, 4 and 5. With copies, the unscaled sources repeat the 2 x 2
// arrangement over the rest of the 4 x 4 pattern (A to 2, 8, 10; B to 3, 9, 11; C to 6, 12, 14; D to 7, 13, 15).
void ka_pal_lin_place_quad(ka_pal_linearization_dss_params *params, const ka_pal_lin_quad_table quad[4],
                           ka_pal_lin_rounding rounding, int32_t lo, int32_t hi, bool copies);

// 128 i for i = 0..255, then 32767.
void ka_pal_norm_lin_ramp(uint32_t lut[257]);

// The input bit depth of the legacy kernels: bpp_info's input depth when at least 1 (less one when asked), else
// metadata[0] when not 0, else the colour-filter record's depth (when present and, with nonzero_record, not 0),
// else 10.
int32_t ka_pal_lin_bit_depth(const ka_isp_vyr_run_kernels *run_kernel, const ka_cmc_color_filter_record *cfa,
                             int32_t bpp_less, bool nonzero_record);
