// The local-gamma record and the block table the ISP-control layer hands to it.
#pragma once

#include <cstddef>
#include <cstdint>

// Rows times columns gives the 72,500 cells of the record's table. A change to either limit alters
// the record size asserted below.
inline constexpr uint32_t ka_pal_gammastar_max_rows = 500;
inline constexpr uint32_t ka_pal_gammastar_max_cols = 145;
inline constexpr uint32_t ka_pal_gammastar_cell_words = 22;
// Room for 500 cells of 44 bytes, far fewer than the record can hold.
inline constexpr uint32_t ka_pal_gammastar_table_bytes = 22000;

struct ka_pal_gammastar_cell
{
    uint16_t v[ka_pal_gammastar_cell_words];
};
static_assert(sizeof(ka_pal_gammastar_cell) == 44);

// The cells come as raw bytes ahead of the dimensions. Columns times rows may describe more cells
// than the bytes hold, so a reader must limit its copy by the byte count as well as by the grid.
struct ka_pal_gammastar_block_table
{
    uint8_t cells[ka_pal_gammastar_table_bytes];
    uint32_t columns;
    uint32_t rows;
    uint32_t block_size;
};

// A header of 144 words followed by the cell table. Cells are packed by the actual grid size from
// the start of the table, not by the maximum row length.
struct ka_pal_gammastar_1_params
{
    uint32_t gammastar_enable;
    uint32_t zero_a[5];
    uint32_t saturation_enable;
    uint32_t frame_width;
    int32_t rgb2ycoeff[5];
    uint32_t extrap_blend_alpha;
    uint32_t grid_rows;
    uint32_t grid_cols;
    uint32_t spatial_weights_vector[64];
    uint32_t tmblksz;
    uint32_t zero_b[2];
    uint32_t block_split;
    int32_t output_shift;
    uint32_t cu_similarityweightmapping_x[11];
    uint32_t cu_similarityweightmapping_y[10];
    int32_t cu_similarityweightmapping_slope[10];
    uint32_t cu_chromacontrol_x[10];
    uint32_t cu_chromacontrol_y[9];
    uint32_t cu_chromacontrol_slope[9];
    ka_pal_gammastar_cell cell_table[ka_pal_gammastar_max_rows * ka_pal_gammastar_max_cols];
};
// The asserts hold the layout in place: 576 header bytes plus 72,500 cells of 44 bytes make
// 3,190,576.
static_assert(offsetof(ka_pal_gammastar_1_params, spatial_weights_vector) == 64);
static_assert(offsetof(ka_pal_gammastar_1_params, cu_similarityweightmapping_x) == 340);
static_assert(offsetof(ka_pal_gammastar_1_params, cu_chromacontrol_slope) == 540);
static_assert(offsetof(ka_pal_gammastar_1_params, cell_table) == 576);
static_assert(sizeof(ka_pal_gammastar_1_params) == 3190576);

// The cell every block gets when no block table is supplied.
inline constexpr ka_pal_gammastar_cell ka_pal_gammastar_default_cell = {
    {32768, 37431, 42094, 46757, 51419, 56082, 60745, 65408, 256,   256,   256,
     256,   256,   256,   256,   0,     4663,  9326,  13989, 18651, 23314, 27977}};
