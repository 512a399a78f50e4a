// The GDC mesh: a dewarp mesh (one input position per output block corner) turned into the luma and chroma
// tetragon lists of the mesh-based GDC kernels, each tetragon checked against the block's limits and written in the
// layout of its kernel; and the identity mesh the kernels fall back to.
#pragma once

#include "pal/ka_pal_gdc_checks.h"

#include <cstdint>

struct ka_isp_vyr_resolution_info;

// The dewarp mesh the caller hands over: point counts, then the chroma grid's x and y (chroma-plane pixels,
// row-major, chroma points across per row); a mesh point (x, y) stands for the luma position (2x, 2y).
struct ka_pal_dewarp_mesh
{
    uint32_t luma_across;
    uint32_t luma_down;
    uint32_t chroma_across;
    uint32_t chroma_down;
    const float *x;
    const float *y;
    uint32_t bypass; // non-zero: the kernels use the default filter
};

// Where one kernel keeps its filter words, tetragon counts and lists, and what a tetragon record holds.
enum class gdc_list_content
{
    relative_arrays, // 12 arrays: origin x, origin y, width, height, corners relative to the origin
    absolute_arrays, // the same arrays, origin words 0, absolute corners
    records16,       // 16-word records, every field at most 65536
    records8,        // 8-word records of absolute corners
};
struct gdc_list_layout
{
    uint32_t uuid;
    uint32_t capacity;
    uint32_t luma_at;
    uint32_t chroma_at;
    gdc_list_content content;
    uint32_t filter_size_at;
    uint32_t interpolation_type_at;
    uint32_t counts_at;    // luma across, luma rows, chroma across, chroma rows
    uint32_t luma_limit_x; // pixels; 0 = no limit
    uint32_t luma_limit_y;
    uint32_t payload_size;
};
// The row of a kernel uuid; uuids without a row of their own take gdc3_1's.
const gdc_list_layout &gdc_layout_of(uint32_t uuid);

// Writes the mesh's tetragons into the payload; false (after "Corner check failed -> fallback to default") when the
// mesh is refused: a bad grid, a flipped point, a tetragon the block cannot process, or more tetragons than the
// lists hold. Without a block configuration no hardware check runs. Width and height are the input size in pixels.
bool gdc_fill_tetragons(const gdc_block_config *config, uint32_t width, uint32_t height, const ka_pal_dewarp_mesh *mesh,
                        bool apply_filter_offset, bool extra_top_row, void *payload, uint32_t uuid);

// The conversion itself, on a payload of the given layout; 0 or -1.
int32_t gdc_mesh_to_tetragons(const gdc_block_config *config, const int32_t extents[4], const uint32_t counts[4],
                              int32_t filter_offset, const ka_pal_dewarp_mesh &mesh, bool extra_top_row,
                              const gdc_list_layout &layout, uint8_t *payload);

// The identity mesh over the output image into x and y (capacity floats each); 0, or -1 when the grid needs more
// points than the capacity or has no chroma block across or down.
int32_t CreateGDCDefaultMorph(ka_pal_dewarp_mesh *morph, float *x, float *y, const ka_isp_vyr_resolution_info *res,
                              uint32_t chroma_block_width, uint32_t chroma_block_height, uint32_t luma_block_width,
                              uint32_t luma_block_height, int32_t edge_margin, uint32_t capacity);

// One tetragon into a list of the layout.
void gdc_write_tetragon(const gdc_list_layout &layout, uint8_t *payload, bool luma, const gdc_tetragon &t,
                        uint32_t index);
