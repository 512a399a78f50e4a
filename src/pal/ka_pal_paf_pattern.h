// Phase-detection pixel layouts: which of the known layouts a sensor's repeating block of phase-detection pixels
// follows, where the block grid lies in the cropped image, and each pixel's phase. The pixels are marked on a
// 256 x 256 grid, read as rows of type sequences and matched against fixed group patterns.
#pragma once

#include "cipr/ka_err.h"

#include <cstdint>

struct ka_isp_vyr_resolution_info;
struct ka_cmc_pdaf_pixel_record;

inline constexpr uint32_t ka_pal_paf_grid_size = 256;
inline constexpr uint32_t ka_pal_paf_max_types = 256;
inline constexpr uint32_t ka_pal_paf_max_rows = 256;
inline constexpr uint32_t ka_pal_paf_max_pixels = 32;
inline constexpr uint32_t ka_pal_paf_no_pattern = 10;

// One row of phase-detection pixel types (0 or 1) in scan order, with its class (0..8, 8 = none) and sub-pattern.
struct ka_pal_paf_row
{
    uint32_t types[ka_pal_paf_max_types];
    uint32_t cls;
    uint32_t sub_pattern;
    uint32_t length;
};

struct ka_pal_paf_pattern_state
{
    ka_pal_paf_row rows[ka_pal_paf_max_rows];
    uint32_t row_count;
    uint16_t grid[ka_pal_paf_grid_size][ka_pal_paf_grid_size]; // [y][x]: 0 = none, else type + 1
    uint32_t pattern;                                          // 0..9, 10 = none
    uint32_t sub_pattern;
};

// The 50-word layout descriptor and the 160-word position list the kernels copy into their records.
inline constexpr uint32_t ka_pal_paf_desc_words = 50;
inline constexpr uint32_t ka_pal_paf_position_words = 160;
using ka_pal_paf_pattern_desc = uint32_t[ka_pal_paf_desc_words];

// 0; 32 for a null argument, a pixel outside the grid, no row or a single row (the descriptor is still filled for
// a single row); 8 for more than 32 pixels; 64 for no recognised layout or a block of size 0 (descriptor
// untouched). The pattern state is the caller's when given; else the outcome kept for the same pixel list is used,
// or the list is analysed in a state made for it and its outcome kept for every thread.
ka_err ka_pal_dpc_fill_paf_pattern(const ka_isp_vyr_resolution_info *history, const ka_cmc_pdaf_pixel_record *pdaf,
                                   const void *color_filter, ka_pal_paf_pattern_desc desc,
                                   ka_pal_paf_pattern_state *state = nullptr);
// enable[32], block width[32], block height[32], x phase[32], y phase[32]; 8 for more than 32 pixels, 32 for null.
ka_err ka_pal_dpc_fill_paf_positions(const ka_isp_vyr_resolution_info *history, const ka_cmc_pdaf_pixel_record *pdaf,
                                     uint32_t list[ka_pal_paf_position_words]);

void ka_pal_paf_pattern_init(ka_pal_paf_pattern_state *state);
void ka_pal_paf_row_init(ka_pal_paf_row *row);
// Marks every pixel on the grid; 32 (nothing marked) when an entry lies outside it or the entries are missing.
ka_err ka_pal_paf_fill_grid(ka_pal_paf_pattern_state *state, const ka_cmc_pdaf_pixel_record *pdaf);
// Rows, classes and pattern of the marked grid; true when a layout was recognised.
bool ka_pal_paf_analyse_grid(ka_pal_paf_pattern_state *state);
// Appends the types of grid rows 2 * pair and 2 * pair + 1, 2 x 2 block by block, to row.
void ka_pal_paf_collect_row_pair(const ka_pal_paf_pattern_state *state, uint32_t pair, ka_pal_paf_row *row);
bool ka_pal_paf_classify_rows(ka_pal_paf_pattern_state *state);
ka_err ka_pal_paf_classify_row(ka_pal_paf_row *row);
void ka_pal_paf_classify_group(const uint32_t *types, uint32_t *cls, uint32_t start);
bool ka_pal_paf_decide_pattern(ka_pal_paf_pattern_state *state);
void ka_pal_paf_reset_rows(ka_pal_paf_pattern_state *state);
void ka_pal_paf_reset_row(ka_pal_paf_row *row);
uint32_t ka_pal_paf_get_row_count(const ka_pal_paf_pattern_state *state);
// 32 for an index at or beyond the row count.
ka_err ka_pal_paf_get_row(const ka_pal_paf_pattern_state *state, uint32_t index, const ka_pal_paf_row **row);
uint32_t ka_pal_paf_get_pattern(const ka_pal_paf_pattern_state *state);
uint32_t ka_pal_paf_get_sub_pattern(const ka_pal_paf_pattern_state *state);
uint32_t ka_pal_paf_row_length(const ka_pal_paf_row *row);
