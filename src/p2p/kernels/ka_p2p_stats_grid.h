// What the statistics and spatial grid kernels share: the grid of a kernel as its parameters hold it and the
// per-fragment part of it, one bounded reader of the firmware's strided statistics cells into decode-cache
// planes, and the little-endian accessors of their payloads.
#pragma once

#include "p2p/ka_p2p.h"
#include "p2p/kernels/ka_p2p_fields.h"
#include "p2p/kernels/ka_p2p_grid.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// A destination plane: `capacity` elements of `bytes` (1, 2 or 4) bytes, `step` bytes apart from `base` on.
struct ka_p2p_cell_plane
{
    uint8_t *base;
    uint32_t capacity;
    uint32_t step;
    uint8_t bytes;
};

enum : uint8_t
{
    KA_P2P_CELL_ADD_NONE = 0,
    KA_P2P_CELL_ADD_X, // the window's column offset is added (fragment start column)
    KA_P2P_CELL_ADD_Y, // the window's row offset is added
};

// Planes one field may spread its cells over, and fields of one cell layout.
inline constexpr uint32_t KA_P2P_MAX_CELL_PLANES = 16;
inline constexpr uint32_t KA_P2P_MAX_CELL_FIELDS = 32;

// One value of a cell: `width` bits from bit `low` (of u16 sub-array `sub` in blocked cells), written to entry
// n / interleave of plane `plane + n % interleave`, n being the cell's row-major index over the grid.
struct ka_p2p_cell_field
{
    uint8_t low;
    uint8_t width;
    uint8_t plane;
    uint8_t sub = 0;
    uint8_t interleave = 1;
    uint8_t add = KA_P2P_CELL_ADD_NONE;
};

// Plain cells are `cell_bytes` apart along a line. Blocked cells come `per_block` to a block of `cell_bytes`
// bytes; the block holds its fields as u16 sub-arrays of as many entries as cells it covers (the last block of a
// line covers what remains).
struct ka_p2p_cell_layout
{
    uint32_t cell_bytes;
    uint32_t per_block = 1;
    const ka_p2p_cell_field *fields = nullptr;
    uint32_t field_count = 0;
};

// The cells read: columns [column, column + across) of rows [row, row + down), and the offsets of the fields
// that add them.
struct ka_p2p_cell_window
{
    uint32_t column;
    uint32_t row;
    uint32_t across;
    uint32_t down;
    uint32_t add_x = 0;
    uint32_t add_y = 0;
};

// Reads the window's cells of a section of `size` bytes whose lines are `stride` bytes apart into the planes.
// 16 with nothing written when the window leaves the grid width or a line it reads lies past the section, or a
// field names a plane that is not given; entries beyond a plane's capacity are not written.
ka_err ka_p2p_read_cells(const ka_p2p_cell_layout &layout, const void *section, uint32_t size, uint32_t stride,
                         uint32_t grid_width, const ka_p2p_cell_window &window, const ka_p2p_cell_plane *planes,
                         uint32_t plane_count);

// Bytes of the section that a window of whole lines reads.
uint64_t ka_p2p_cells_extent(const ka_p2p_cell_layout &layout, uint32_t stride, const ka_p2p_cell_window &window);

inline uint32_t ka_p2p_load_u32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint16_t ka_p2p_load_u16(const uint8_t *p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

inline void ka_p2p_store_u32(uint8_t *p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}

inline void ka_p2p_store_u16(uint8_t *p, uint16_t v)
{
    std::memcpy(p, &v, 2);
}

// The frame context's YDRC plane, which the HDR statistics decoders write and the DRC spatial encoder reads.
inline constexpr uint32_t KA_P2P_YDRC_CONTEXT_OFFSET = 14360;
inline constexpr uint32_t KA_P2P_YDRC_CONTEXT_CELLS = 133584;
static_assert(KA_P2P_YDRC_CONTEXT_OFFSET + 2 * KA_P2P_YDRC_CONTEXT_CELLS == KA_P2P_WORK_BUFFER_SIZE);

// The DVS level buffer: 40-byte cells of the three pyramid levels, also the head of the frame context.
inline constexpr uint32_t KA_P2P_DVS_LEVEL_BUFFER_SIZE = 14360;
inline constexpr uint32_t KA_P2P_DVS_CELL_BYTES = 40;

struct ka_p2p_dvs_level_buffer
{
    uint8_t level_0[154 * KA_P2P_DVS_CELL_BYTES];
    uint8_t level_1[120 * KA_P2P_DVS_CELL_BYTES];
    uint8_t level_2[85 * KA_P2P_DVS_CELL_BYTES];
};
static_assert(sizeof(ka_p2p_dvs_level_buffer) == KA_P2P_DVS_LEVEL_BUFFER_SIZE);
static_assert(offsetof(ka_p2p_dvs_level_buffer, level_1) == 6160);
static_assert(offsetof(ka_p2p_dvs_level_buffer, level_2) == 10960);

// The caller's buffer given to the parse and handed to the spatial operations: the DVS levels, then the YDRC
// plane.
struct ka_p2p_frame_context
{
    ka_p2p_dvs_level_buffer dvs_levels;
    uint16_t ydrc[KA_P2P_YDRC_CONTEXT_CELLS];
};
static_assert(sizeof(ka_p2p_frame_context) == KA_P2P_WORK_BUFFER_SIZE);
static_assert(offsetof(ka_p2p_frame_context, ydrc) == KA_P2P_YDRC_CONTEXT_OFFSET);

// ---- A kernel's grid -----------------------------------------------------------------------------------------

inline constexpr int32_t KA_P2P_GRID_NO_WORD = -1;

// Where a kernel's payload holds its grid, and how the kernel calculates a fragment's part of it.
struct ka_p2p_grid_source
{
    int32_t width; // payload offsets of u32 words, read as their low 16 bits (KA_P2P_GRID_NO_WORD: 0)
    int32_t height;
    int32_t cell_width;
    int32_t cell_height;
    bool log2_cells;        // the cell words hold base-2 logarithms of the pixel sizes
    uint16_t lines_per_set; // the descriptor's flag
    int32_t start_column;
    int32_t start_row;
    uint32_t mode;
    int16_t granularity;
    uint32_t budget;
    uint16_t cell_pixels = 0; // the cell size where the payload holds none (cell words KA_P2P_GRID_NO_WORD)
};

ka_p2p_grid_config ka_p2p_grid_config_of(const ka_p2p_grid_source &source, const uint8_t *payload);

// One fragment's part (result all zero when the calculation fails); `shift` takes the fragment to a coarser
// level first (its four fields shifted right).
ka_err ka_p2p_grid_of_fragment(const ka_p2p_grid_source &source, const uint8_t *payload,
                               const ka_p2p_fragment_desc &fragment, ka_p2p_grid_rect *rects, uint32_t index,
                               ka_p2p_grid_summary *result, uint32_t shift = 0);

// Which status a frame grid answers.
enum : uint8_t
{
    KA_P2P_GRID_REPORT_NONE = 0,
    KA_P2P_GRID_REPORT_FIRST, // stops at the first failing fragment
    KA_P2P_GRID_REPORT_LAST,  // every fragment, the last one's status
};

// Every fragment's row {first column, first row, across, down} into the frame-grid output.
ka_err ka_p2p_grid_frame(const ka_p2p_grid_source &source, const uint8_t *payload,
                         const ka_p2p_fragment_desc *fragments, uint32_t fragment_count, void *frame_grid,
                         uint8_t report, uint32_t shift = 0);

// The values of a fragment's grid part that program words carry, as the field engine's computed values.
enum : uint32_t
{
    KA_P2P_GRID_ACROSS,
    KA_P2P_GRID_DOWN,
    KA_P2P_GRID_PER_STRIPE,
    KA_P2P_GRID_COLUMN,
    KA_P2P_GRID_ROW,
    KA_P2P_GRID_END_COLUMN, // the part's last pixel: (cells shifted left by the log2 cell size, 16 bits) - 1 + offset
    KA_P2P_GRID_END_ROW,
    KA_P2P_GRID_VALUES,
};

void ka_p2p_grid_values_of(const ka_p2p_grid_summary &result, uint32_t log2_width, uint32_t log2_height,
                           uint32_t values[KA_P2P_GRID_VALUES]);

// The twelve words of the grid kernels' user-parameter entry: the fragment's width, height and start, the cell
// size, the fragment's columns and rows of the grid, then columns, 1, 1 and rows again.
inline constexpr uint32_t KA_P2P_GRID_ENTRY_WORDS = 12;
void ka_p2p_grid_entry_words(const ka_p2p_fragment_desc &fragment, const ka_p2p_grid_summary &grid,
                             uint32_t words[KA_P2P_GRID_ENTRY_WORDS]);

// ---- Registered kernels over their parameter slots --------------------------------------------------------------

// The payload in a slot of the parameter table (null for a null table or an empty slot).
const uint8_t *ka_p2p_slot_payload(const ka_p2p_param_table *params, uint32_t slot);
// The rows over the slot's payload, encoded into or decoded from a section; 32 without payload or section.
ka_err ka_p2p_slot_fields_encode(const ka_p2p_param_table *params, uint32_t slot, ka_p2p_field_table rows,
                                 void *destination, uint32_t size);
ka_err ka_p2p_slot_fields_decode(ka_p2p_param_table *params, uint32_t slot, ka_p2p_field_table rows, const void *source,
                                 uint32_t size);
// The u32 at `offset` of the slot's payload (0 without payload), and whether the payload holds `value` there.
uint32_t ka_p2p_slot_word(const ka_p2p_param_table *params, uint32_t slot, uint32_t offset);
bool ka_p2p_slot_word_is(const ka_p2p_param_table *params, uint32_t slot, uint32_t offset, uint32_t value);

// Lines of `bytes_per_cell` x `cells` bytes rounded up to 64, and `lines` of them; sizes past 32 bits saturate so
// that the layout refuses them instead of wrapping.
uint32_t ka_p2p_cell_stride(uint32_t bytes_per_cell, uint32_t cells);
uint32_t ka_p2p_cell_section_size(uint32_t bytes_per_cell, uint32_t cells, uint32_t lines);
