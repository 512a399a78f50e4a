// The defect-pixel kernels of four generations write one block of curves, gains and phase-detection tables, each at
// its own place in its record. A layout names those places; the writers below fill them from the tuning through the
// shared DPC routines, so no generation carries its own copy of the curve code.
#pragma once

#include "cipr/ka_err.h"

#include <cstdint>

struct ka_isp_vyr_resolution_info;
struct ka_cmc_pdaf_pixel_record;
struct ka_pal_wb_gains_input;

// Word offsets into one generation's payload.
struct ka_pal_dpc_layout
{
    uint32_t paf;         // four 32-word tables: x phase, x period, y phase, y period
    uint32_t gains;       // 16 Q8 gains, then 16 Q8 inverse gains
    uint32_t curves;      // cold vs median, cold vs neighbour (22 words each), median scaling (10), hot vs median,
                          // hot vs neighbour (22 each)
    uint32_t paf_valid;   // 32 valid flags; 0 for a generation without them
    uint32_t paf_pattern; // the 49-word layout section of the phase-detection block; 0 for none
};

inline constexpr ka_pal_dpc_layout ka_pal_dpc_2_0_layout = {0, 128, 160, 726, 758};
inline constexpr ka_pal_dpc_layout ka_pal_dpc_1_1_layout = {0, 128, 160, 0, 0};
inline constexpr ka_pal_dpc_layout ka_pal_dpc_1_3_layout = {0, 128, 160, 2980, 3012};
inline constexpr ka_pal_dpc_layout ka_pal_gd_dpc_2_1_layout = {67, 195, 227, 793, 0};

inline constexpr uint32_t ka_pal_dpc_curve_words = 22;
inline constexpr uint32_t ka_pal_dpc_short_curve_words = 10;
inline constexpr uint32_t ka_pal_dpc_record_words = 384; // 64 pattern records of six words
inline constexpr uint32_t ka_pal_dpc_block_words = 48;   // the pattern parameter block

// The 24 threshold words every DPC tuning starts with: (x[3], y[3]) for cold vs median, cold vs neighbour, hot vs
// median and hot vs neighbour.
void ka_pal_dpc_write_thresholds(const ka_pal_dpc_layout &layout, const int32_t tuning[24], uint32_t *words);
// Q8 gains and inverses from the white-balance gains; a gain that is not a number counts as 0 and the gains are
// limited to the input's range first. All-zero gains keep what the words held.
ka_err ka_pal_dpc_write_gains(const ka_pal_dpc_layout &layout, const ka_pal_wb_gains_input *wb, uint32_t *words);
void ka_pal_dpc_write_median_scaling(const ka_pal_dpc_layout &layout, int32_t softness_thr, uint32_t *words);
// A short curve block at words[at]: 3 slopes, 4 knots, 3 values.
void ka_pal_dpc_put_short_curve(uint32_t *words, uint32_t at, const uint32_t knots[4], const int32_t values[3],
                                const int32_t slopes[3]);
void ka_pal_dpc_write_detail_curve(int32_t brightness_thr, int32_t darkness_thr, uint32_t *words, uint32_t at);
void ka_pal_dpc_write_gain_curve(int32_t med_blend_power, uint32_t *words, uint32_t at);
// The five direction curve points from words[at].
void ka_pal_dpc_write_curve_points(int32_t directional_details_thr, uint32_t *words, uint32_t at);

// Whether a characterisation defect-pixel record can place phase-detection pixels: present, with non-zero
// x and y periods (the phases are remainders by them).
bool ka_pal_dpc_paf_usable(const ka_cmc_pdaf_pixel_record *pdaf);
// Period, phase and valid flag of every listed pixel; 8 (nothing written) for more than 32 pixels, 32 for a
// missing history or pixel list.
ka_err ka_pal_dpc_write_paf_positions(const ka_pal_dpc_layout &layout, const ka_isp_vyr_resolution_info *history,
                                      const ka_cmc_pdaf_pixel_record *pdaf, uint32_t *words);

// The layout section from the PAF pattern routine's descriptor: the pattern number first, then the sub-pattern
// flags and line counts, the eight grid words (x and y bounds crossed over), the 32 group words and the two
// group-size words. The descriptor's mode word has no place in this section.
void ka_pal_dpc_write_paf_pattern(const ka_pal_dpc_layout &layout, const uint32_t desc[50], uint32_t *words);

// The record tables: 16 groups of four six-word records, the first four (P) and second four (Q) in the block's
// group order P Q P Q Q P Q P P Q P Q Q P Q P.
void ka_pal_dpc_fill_records(const int32_t first[4][6], const int32_t second[4][6], uint32_t out[384]);
// Colour class 0, colour class 1 (also the default), and their shared second group.
extern const int32_t ka_pal_dpc_class0_records[4][6];
extern const int32_t ka_pal_dpc_class1_records[4][6];
extern const int32_t ka_pal_dpc_shared_records[4][6];
// The single-exposure parameter block of colour classes 0 and 1.
extern const int32_t ka_pal_dpc_class_block[48];

// The record table of the 1.x blocks' typed drop pattern: a cycle of 16 neighbour positions of the 5 x 5 window.
const uint32_t *ka_pal_dpc_typed_records();
