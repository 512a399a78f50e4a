// Gamma and tone-map tables of the gamma tone-map kernel and the tone-map conversions of the LTM kernels.
//
// The gamma LUT is piecewise uniform: segments of 128 steps of 1, then 64 each of 2, 4, 8 and 16, then 960 of
// 32 over the 15-bit input, 1,345 entries with the end point; a curve of another length is resampled onto it.
// LUT values are 15 bits (32768 = 1.0 clamped to 32767).
#pragma once

#include "pal/ka_pal_block_utils.h"

#include <cstdint>

struct ka_pal_gamma_tone_map_input;

inline constexpr uint32_t ka_pal_gamma_lut_entries = 1537;
inline constexpr uint32_t ka_pal_gamma_segmented_entries = 1345;
inline constexpr uint32_t ka_pal_tonemap_lut_entries = 2049;
inline constexpr int32_t ka_pal_ltm_knots = 15;

struct ka_pal_gamma_block
{
    uint32_t size;
    uint32_t lut[ka_pal_gamma_lut_entries];
    uint32_t x_starts[8];
    uint32_t lut_starts[8];
    uint32_t step_exponents[8];
};
static_assert(sizeof(ka_pal_gamma_block) == 6248);

struct ka_pal_tonemap_block
{
    uint32_t size;
    uint32_t lut[ka_pal_tonemap_lut_entries];
    uint32_t table1[3];
    uint32_t table2[3];
    uint32_t table3[3];
    uint32_t shift;
};
static_assert(sizeof(ka_pal_tonemap_block) == 8240);

// Payload byte offsets of the gamma tone-map record's tables.
enum : uint32_t
{
    ka_pal_gammatm_v3_gamma_x_starts = 24,
    ka_pal_gammatm_v3_gamma_step_exponents = 56,
    ka_pal_gammatm_v3_gamma_lut_starts = 88,
    ka_pal_gammatm_v3_gamma_size = 120,
    ka_pal_gammatm_v3_gamma_lut = 124,
    ka_pal_gammatm_v3_tonemap_table1 = 6276,
    ka_pal_gammatm_v3_tonemap_table3 = 6288,
    ka_pal_gammatm_v3_tonemap_table2 = 6300,
    ka_pal_gammatm_v3_tonemap_size = 6312,
    ka_pal_gammatm_v3_tonemap_lut = 6316,
    ka_pal_gammatm_v3_tonemap_shift = 14512,
};

// The pass-through gamma (1,026 entries) and the unity tone map (2,049 entries of 8192, shift 13).
const ka_pal_gamma_block &ka_pal_gammatm_v3_default_gamma();
const ka_pal_tonemap_block &ka_pal_gammatm_v3_default_tonemap();
// The 1,344 sample positions (Q15) of the segmented layout, and the layout's segment tables.
const uint16_t *ka_pal_gammatm_v3_gamma_positions();
void ka_pal_gammatm_v3_segmented_layout(ka_pal_gamma_block *block);

// A built-in OETF on a segmented layout of `count` entries: entry j holds the curve at its input level (the last
// entry at full scale) in 15 bits, rounded; entries from `count` on hold 32767.
void ka_pal_oetf_block(const uint32_t x_starts[8], const uint32_t lut_starts[8], const uint32_t steps[8],
                       uint32_t count, ka_pal_block_utils::transfer_curve curve, ka_pal_gamma_block *block);

// False (logged, nothing written) for no curve or a size outside 2 ... 2048.
bool gammatm_v3_internal(void *payload, const float *curve, uint32_t size);
void ka_pal_gammatm_v3_copy_gamma(void *payload, const ka_pal_gamma_block &block);
// A missing array writes zeros.
void ka_pal_gammatm_v3_set_gamma_lut(void *payload, uint32_t size, const uint32_t *lut, const uint32_t *x_starts,
                                     const uint32_t *lut_starts, const uint32_t *step_exponents);
// The default gamma with its LUT a step: 0 below trunc(1026 f), 32767 from there.
void ka_pal_gammatm_v3_set_step_gamma(void *payload, float fraction);
// A curve of 2048 or 2049 entries scaled to 15 bits by its maximum; any other size (or none) is the unity map.
bool ka_pal_gammatm_v3_set_tonemap(void *payload, const float *curve, uint32_t size);
void ka_pal_gammatm_v3_copy_tonemap(void *payload, const ka_pal_tonemap_block &block);

// The 15 knots of an LTM curve from the 2048-entry tone map; the default curve (with a warning) otherwise.
void ka_pal_ltm_convert_gamma_tone_map(const ka_pal_gamma_tone_map_input *input, float curve[15]);
// Normalises the curve by its knots' normalisation values and limits its slopes. The last knot has no value
// of its own: it is divided by x[14] - x[13] s[13] + y[13], and like the others multiplied by the maximum
// instead when that divisor is 0 (or not a number).
void ka_pal_ltm_set_curve(const int32_t x[15], const int32_t y[14], const int32_t s[14], float curve[15],
                          int32_t slopes[14], float maximum, float slope_limit);
