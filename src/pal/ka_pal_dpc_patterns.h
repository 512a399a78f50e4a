// How the dpc_2_0 family adapts its detection to the sensor's colour-filter layout and, for sensors that interleave
// two to four exposures in one frame, to each pixel's exposure: the shifted colour-pattern table, the per-cell class
// table, exposure-compensated Q8 gains and the exposure-neighbour table. No state is kept.
#pragma once

#include "cipr/ka_err.h"

#include <cstdint>

struct ka_isp_vyr_resolution_info;
struct ka_pal_exposure_input;

// Where the processed image starts inside the colour pattern: crop left and top of the resolution history.
struct ka_pal_dpc_cell_offsets
{
    int32_t left;
    int32_t top;
};
// {0, 0} without a history.
ka_pal_dpc_cell_offsets ka_pal_dpc_cell_offsets_of(const ka_isp_vyr_resolution_info *history);

// The colour-filter record's fields, read at the characterisation's byte offsets; 0 for a null record.
uint16_t ka_pal_cfa_order(const void *color_filter);
uint16_t ka_pal_cfa_sensor_width(const void *color_filter);
uint16_t ka_pal_cfa_sensor_height(const void *color_filter);
uint8_t ka_pal_cfa_cell(const void *color_filter, uint32_t index);

inline constexpr uint32_t ka_pal_dpc_table_words = 384; // 1,536 bytes: 16 cells of 24 words
inline constexpr uint32_t ka_pal_dpc_default_words = 48;

// The neighbour table used when a two-exposure pattern cannot be analysed.
const uint32_t *ka_pal_dpc_default_neighbour_table();

int32_t ka_pal_dpc_mod_positive(int32_t a, int32_t b);
// 2 for the Bayer orders 4-11 and the 4 x 4 orders 256-263, 1 for 128-131, 0 otherwise.
ka_err ka_pal_dpc_color_order_to_index(int32_t code, int32_t *kind);

// The 4 x 4 colour-pattern table of the code (values 1 and 5), shifted by the offsets; 32 for another code.
ka_err ka_pal_dpc_shift_pattern_table(int32_t code, uint32_t pattern[16], ka_pal_dpc_cell_offsets offsets);
// One 24-word class record per cell, by the code's class-index table; 32 for another code.
ka_err ka_pal_dpc_fill_cell_class_table(int32_t code, uint32_t table[ka_pal_dpc_table_words],
                                        ka_pal_dpc_cell_offsets offsets);
// Both tables from the colour-filter record; 32 (nothing written, the record not read) for a null record or
// output, or a code without tables.
ka_err ka_pal_dpc_select_pattern_table(ka_pal_dpc_cell_offsets offsets, const void *color_filter, uint32_t pattern[16],
                                       uint32_t table[ka_pal_dpc_table_words]);

// Exposure ratios against the shortest exposure: for 2 to 4 exposures *count is the last ratio's index (exposures
// - 1) and ratios[0 .. count] are t[i + 1] / t[0] with the last 1.0; otherwise (or with a shortest time of 0 or
// less) *count is 0 and the ratios are untouched.
ka_err ka_pal_dpc_exposure_ratios(int32_t *count, float ratios[4], const ka_pal_exposure_input *exposures);
// With count above 1 divides each cell's Q8 gain by the ratio of its exposure; with count 1 stores each cell's
// exposure index in pattern. 16 (nothing changed) when a cell names an exposure above count.
ka_err ka_pal_dpc_apply_exposure_ratios(ka_pal_dpc_cell_offsets offsets, const void *color_filter,
                                        uint32_t gains_q8[16], int32_t count, const float ratios[4],
                                        uint8_t pattern[16]);
// 0 when exactly two of the four wrap-around neighbours (above, below, left, right) hold value, their direction
// codes (0 above, 1 right, 2 below, 3 left) in directions; else 8.
ka_err ka_pal_dpc_find_same_neighbours(int32_t row, int32_t column, const uint8_t pattern[16], uint8_t value,
                                       int32_t directions[2]);
// Two 12-word neighbour records per cell; 8 when a cell has not exactly two same-exposure neighbours.
ka_err ka_pal_dpc_build_exposure_neighbour_table(const uint8_t pattern[16], uint32_t table[ka_pal_dpc_table_words]);

// The multi-exposure set-up: default table, gains and neighbour table by the exposures, and the blend curve of
// level. 32 for a null argument (outputs present: defaults and the blend curve still written, the record not
// read); else the neighbour-table result or-ed with the blend curve's.
ka_err ka_pal_dpc_setup_2_0(const ka_pal_exposure_input *exposures, ka_pal_dpc_cell_offsets offsets,
                            const void *color_filter, int32_t level, uint32_t default_table[ka_pal_dpc_default_words],
                            uint32_t gains_q8[16], uint32_t neighbours[ka_pal_dpc_table_words], uint32_t blend_knots[4],
                            int32_t blend_values[3], int32_t blend_slopes[3]);
