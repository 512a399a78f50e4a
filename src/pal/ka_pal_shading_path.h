// The one shading path of the lens-shading kernels: the 3A shading results' tables picked by colour order, a grid
// sized for the frame, and each table resampled onto it as the excess gain in Q11. vyr_lsc, lsc_1_1, lsc_1_2 and
// plexa differ only in how many grids they fill, their curve section and their record layout.
#pragma once

#include <cstdint>

struct ka_isp_vyr_run_kernels;
struct ka_isp_vyr_resolution_info;
struct ka_ulo_sa_output;

// How the grids of a shading colour order are laid out: one grid, four (2 x 2) or sixteen (4 x 4), the colour
// order the tables are put into and whether pairs of tables are averaged into one grid.
struct ka_pal_shading_plan
{
    uint32_t mode;
    int32_t target;
    bool average;
};

// The plan of a colour-order code; false for a code the block cannot take. single_table asks the one grid of the
// orders with a fifth channel; the colour-filter record tells a mixed 4 x 4 pattern.
bool ka_pal_shading_plan_of(int32_t code, bool single_table, const void *color_filter, ka_pal_shading_plan *plan);

// The sixteen table slots (pattern position x + 4 y) of a plan; merged_pair gives both greens the table of one
// exposure when two exposures are merged. false when the code has no channel positions.
bool ka_pal_shading_slots(const ka_ulo_sa_output &shading, const ka_pal_shading_plan &plan, bool single_table,
                          bool merged_pair, const void *color_filter, const uint16_t *slots[16]);

// Whether a frame side fits the 64-point grids: 1 .. 16,128 pixels.
bool ka_pal_shading_side_fits(uint32_t side);
bool ka_pal_shading_frame_fits(const ka_isp_vyr_resolution_info *history);

// The layout vyr_lsc and the lsc_1_x kernels share: geometry words 1..5, sixteen 64 x 64 grids from word 6, grid
// width, height and the bypass word.
inline constexpr uint32_t ka_pal_shading_grid_words = 6;
inline constexpr uint32_t ka_pal_shading_grid_width_word = 65542;
inline constexpr uint32_t ka_pal_shading_bypass_word = 65544;

// Grid geometry and resampling into that layout: the bypass word, the three constant words, grid size and cell
// size. The bypass word is 1 (nothing else written) without a descriptor, its history or its enable.
void ka_pal_shading_write_grids(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_shading_plan &plan,
                                const uint16_t *slots[16], const ka_ulo_sa_output &shading, uint32_t *words);
