// Which cells of a statistics or parameter grid laid over the frame belong to one fragment, and the
// fragment-size user parameter that many kernels share.
#pragma once

#include "p2p/ka_p2p.h"

#include <cstdint>

// The grid as a kernel's parameters describe it; the calculator only reads it.
struct ka_p2p_grid_config
{
    uint16_t grid_width;  // cell columns of the whole grid
    uint16_t grid_height; // cell rows of the whole grid
    uint16_t cell_width;  // pixels per cell
    uint16_t cell_height;
    uint16_t lines_per_set; // cell rows per set; 0 = derive from the caller's limit
    uint16_t x_origin;      // frame position of the grid's top-left corner, pixels
    uint16_t y_origin;
};
static_assert(sizeof(ka_p2p_grid_config) == 14);

// The part of the grid one fragment owns. In the pass that keeps only whole cells, the entries of the earlier
// fragments of the frame are read back to drop the cells they already own.
struct ka_p2p_grid_rect
{
    uint16_t first_column;
    uint16_t first_row;
    uint16_t width; // cells
    uint16_t height;
};
static_assert(sizeof(ka_p2p_grid_rect) == 8);

// The 80 bytes the core zeroes once per program-terminal encode of a kernel and hands to each of its program
// encoder calls: the grid calculator's row of each fragment.
struct ka_p2p_program_work_area
{
    ka_p2p_grid_rect rows[KA_P2P_MAX_FRAGMENTS];
};
static_assert(sizeof(ka_p2p_program_work_area) == KA_P2P_SCRATCH_SIZE);

// The firmware's view of a fragment's grid part.
struct ka_p2p_frame_grid_desc
{
    uint16_t width; // cells
    uint16_t lines_per_set;
    uint16_t one; // always 1
    uint16_t set_count;
    uint16_t cell_width;
    uint16_t cell_height;
    uint16_t x_phase; // first cell's left edge minus the fragment's own left edge, pixels (two's complement)
    uint16_t y_phase;
    uint16_t fragment_width;
    uint16_t fragment_height;
};
static_assert(sizeof(ka_p2p_frame_grid_desc) == 20);

struct ka_p2p_grid_summary
{
    uint16_t width; // cells
    uint16_t height;
    uint16_t cell_width;
    uint16_t cell_height;
    uint16_t lines_per_set;
    uint16_t x_phase;
    uint16_t y_phase;
};
static_assert(sizeof(ka_p2p_grid_summary) == 14);
// The names the spatial encoders give the calculator's grid descriptor and its per-fragment result.
using ka_p2p_grid_desc = ka_p2p_grid_config;
using ka_p2p_grid_fragment = ka_p2p_grid_summary;

enum : uint32_t
{
    KA_P2P_GRID_TOUCHED = 0,     // every cell the fragment touches
    KA_P2P_GRID_POINTS = 1,      // the grid points around the touched cells (one more column and row)
    KA_P2P_GRID_WHOLE_CELLS = 2, // only cells wholly inside the fragment, less those earlier fragments own
};

// Computes the fragment's part of the grid into rects[index] and, where given, the frame-grid descriptor and
// the summary. `rects` may be null (nothing is then written to it and no earlier fragment is consulted);
// `index` is the fragment's position and the number of earlier fragments. The column bounds are rounded to
// `alignment` cells; `limit` sizes the sets when the grid leaves lines per set at 0. Returns 16, writing
// nothing, when the part reaches past the grid.
ka_err ka_p2p_grid_calculate(uint32_t mode, const ka_p2p_fragment_desc *fragment, const ka_p2p_grid_config *grid,
                             int16_t alignment, uint32_t limit, ka_p2p_frame_grid_desc *frame_grid,
                             ka_p2p_grid_rect *rects, uint32_t index, ka_p2p_grid_summary *summary);

// `fragment_param` op of the kernels whose per-fragment user parameter is the fragment size: the width and the
// height as two u32 (entry size 8).
ka_err ka_p2p_copy_u16_pair(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t fragment_count,
                            uint32_t fragment_index, const ka_p2p_fragment_desc *fragment, uint32_t size,
                            void *destination);
