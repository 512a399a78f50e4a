// Dynamic range compression of both generations (59 and 243, slot 44): the control and table sections, the
// three spatial grids (the frame context's YDRC plane and the record's two grids), the frame grid of 243 and its
// program word.
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_stats_grid.h"

#include "p2p/ka_p2p_kernel_ids.h"

#include <iterator>

namespace
{

// Translates a compression record, held as a flat payload in one parameter slot, to and from the
// sections of its kernels. Field tables map the scalar controls and the lookup tables, while the
// spatial grids go through copy helpers that narrow 32-bit cells to 16 bits on encode and widen
// them again on decode. The payload carries the grid's width and height, which the spatial encoder
// reads and the decoder writes back. For the kernel with a program section, the frame grid gives a
// start column rounded down to 32 and the program word the columns left over, so both must use the
// same rounding.
constexpr uint32_t SLOT = 44;
constexpr uint32_t CELL_SIZE = 4;
// Each grid has room for MAX_CELLS cells of 4 bytes, one right after the other: 4136 + 133584 * 4
// = 538472 starts the second grid, and the same step from there gives 1072808, the width word.
constexpr uint32_t GRID_0 = 4136;
constexpr uint32_t GRID_1 = 538472;
constexpr uint32_t GRID_WIDTH = 1072808;
constexpr uint32_t GRID_HEIGHT = 1072812;
constexpr uint32_t MAX_CELLS = 133584;

// Entry 3 has no field here, so the values from offset 1073204 on start at entry 4 and the section
// still spans eight 16-bit entries, or 16 bytes.
constexpr ka_p2p_field short_controls[] = {
    ka_p2p_field_u16(0, 0),       ka_p2p_field_u16(4, 1),       ka_p2p_field_u16(4104, 2),
    ka_p2p_field_u16(1073204, 4), ka_p2p_field_u16(1073208, 5), ka_p2p_field_u16(1073212, 6),
    ka_p2p_field_u16(1073216, 7),
};

constexpr ka_p2p_field full_controls[] = {
    ka_p2p_field_u16(0, 0),
    ka_p2p_field_u16(4, 1),
    ka_p2p_field_u16(4104, 2),
    ka_p2p_field_u16(4108, 3),
    ka_p2p_field_u16(4112, 4, KA_P2P_FIELD_SIGNED),
    ka_p2p_field_u16(4116, 5, KA_P2P_FIELD_SIGNED),
    ka_p2p_field_u16(4120, 6, KA_P2P_FIELD_SIGNED),
    ka_p2p_field_u16(4128, 7),
    ka_p2p_field_u16(4124, 8),
    ka_p2p_field_u16(4132, 9),
    ka_p2p_field_u16(1073204, 10),
    ka_p2p_field_u16(1073208, 11),
    ka_p2p_field_u16(1073212, 12),
    ka_p2p_field_u16(1073216, 13),
};

// The four tables, then array 0 (signed) and arrays 1 and 2, one u16 per entry.
constexpr ka_p2p_field tables[] = {
    ka_p2p_field_u16_run(8, 0, 1024),
    ka_p2p_field_u16_run(1072820, 1024, 32, KA_P2P_FIELD_SIGNED),
    ka_p2p_field_u16_run(1072948, 1056, 64),
};

struct grid_size
{
    uint32_t width;
    uint32_t height;
};

grid_size grid_of(const uint8_t *payload)
{
    return {ka_p2p_load_u32(payload + GRID_WIDTH), ka_p2p_load_u32(payload + GRID_HEIGHT)};
}

const uint8_t *payload_of(const ka_p2p_param_table *params)
{
    return params ? params->slots[SLOT] : nullptr;
}

} // namespace

const ka_p2p_section_layout ka_p2p_drc_sections[4] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 16, ka_p2p_fields_of(short_controls)},
    {KA_P2P_SECTION_PARAM_IN, 1, 2240, ka_p2p_fields_of(tables)},
    {KA_P2P_SECTION_PARAM_IN, 2, 28, ka_p2p_fields_of(full_controls)},
    {KA_P2P_SECTION_PARAM_IN, 3, 2240, ka_p2p_fields_of(tables)},
};

const ka_p2p_section_layout ka_p2p_drc_1_sections[2] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 28, ka_p2p_fields_of(full_controls)},
    {KA_P2P_SECTION_PARAM_IN, 1, 2240, ka_p2p_fields_of(tables)},
};

KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_drc_param_in_encode, ka_p2p_drc_param_in_decode, KA_P2P_PSYS_KERNEL_ID_DRC)
KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_drc_1_param_in_encode, ka_p2p_drc_1_param_in_decode, KA_P2P_PSYS_KERNEL_ID_DRC_1)

ka_err ka_p2p_drc_copy_plane(const uint16_t *plane, uint32_t width, uint32_t height, uint32_t line_stride,
                             uint32_t size, void *destination)
{
    if (!plane || !destination)
        return ka_err_argument;
    if (static_cast<uint64_t>(width) * height > MAX_CELLS)
        return ka_err_not_found;
    auto *out = static_cast<uint8_t *>(destination);
    const auto *in = reinterpret_cast<const uint8_t *>(plane);
    const uint64_t row = 2ull * width;
    // Rows of the plane are packed at 2 bytes a cell, so an equal stride needs one copy only. A
    // section too small for it is cleared as a whole, and the call still reports success.
    if (row == line_stride)
    {
        if (row * height <= size)
            std::memcpy(out, in, row * height);
        else
            std::memset(out, 0, size);
        return ka_err_none;
    }
    for (uint32_t r = 0; r < height; ++r)
    {
        const uint64_t at = static_cast<uint64_t>(r) * line_stride;
        if (at >= size)
            break;
        // A row that does not fit is not cut: the rest of the section is cleared and the copy
        // ends. With width 10, stride 64 and size 140, row 2 starts at byte 128 and has 12 bytes
        // for its 20, so those 12 become zero.
        if (size - at < row)
        {
            std::memset(out + at, 0, size - at);
            break;
        }
        std::memcpy(out + at, in + r * row, row);
    }
    return ka_err_none;
}

ka_err ka_p2p_drc_copy_grid(const uint8_t *grid, uint32_t width, uint32_t height, uint32_t line_stride, uint32_t size,
                            void *destination)
{
    if (!grid || !destination)
        return ka_err_argument;
    // An odd stride is rounded down to keep the 16-bit cells aligned; the decoder rounds the same
    // way, or its rows would drift from these.
    const uint64_t stride = line_stride & ~1u;
    // The grid must fit the record and the section must hold H rows of the stride and the last row's cells.
    if (static_cast<uint64_t>(width) * height > MAX_CELLS || stride * height > size ||
        (height != 0 && (height - 1) * stride + 2ull * width > size))
        return ka_err_not_found;
    auto *out = static_cast<uint8_t *>(destination);
    // Only the low 16 bits of a cell are kept, so a value above 65535 does not survive a round
    // trip.
    for (uint32_t r = 0; r < height; ++r)
        for (uint32_t c = 0; c < width; ++c)
            ka_p2p_store_u16(out + r * stride + 2 * c,
                             static_cast<uint16_t>(ka_p2p_load_u32(grid + 4 * (static_cast<uint64_t>(r) * width + c))));
    return ka_err_none;
}

ka_err ka_p2p_drc_unpack_grid(const void *section, uint32_t width, uint32_t height, uint32_t line_stride, uint32_t size,
                              uint8_t *grid)
{
    if (!section || !grid)
        return ka_err_argument;
    const uint64_t stride = line_stride & ~1u;
    // Unlike the encoder, this accepts a section without padding after its last row: width 10,
    // height 3 and stride 64 need 2 * 64 + 20 = 148 bytes here, but 192 there.
    if (static_cast<uint64_t>(width) * height > MAX_CELLS ||
        (height != 0 && (height - 1) * stride + 2ull * width > size))
        return ka_err_not_found;
    const auto *in = static_cast<const uint8_t *>(section);
    for (uint32_t r = 0; r < height; ++r)
        for (uint32_t c = 0; c < width; ++c)
            ka_p2p_store_u32(grid + 4 * (static_cast<uint64_t>(r) * width + c),
                             ka_p2p_load_u16(in + r * stride + 2 * c));
    return ka_err_none;
}

// Both generations: section 0 from the frame context's YDRC plane, 1 and 2 from the record's grids.
ka_err ka_p2p_drc_spatial_param_in_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id, void *frame_context,
                                          uint32_t section, void *destination, uint32_t size, uint32_t row_stride)
{
    const uint8_t *p = payload_of(params);
    if (!p || !destination)
        return ka_err_argument;
    const grid_size g = grid_of(p);
    if (section == 0)
    {
        if (!frame_context)
        {
            std::memset(destination, 0, size);
            return ka_err_none;
        }
        const auto *plane = reinterpret_cast<const uint16_t *>(static_cast<const uint8_t *>(frame_context) +
                                                               KA_P2P_YDRC_CONTEXT_OFFSET);
        return ka_p2p_drc_copy_plane(plane, g.width, g.height, row_stride, size, destination);
    }
    if (section == 1 || section == 2)
        return ka_p2p_drc_copy_grid(p + (section == 1 ? GRID_0 : GRID_1), g.width, g.height, row_stride, size,
                                    destination);
    return ka_err_none;
}

// The inverse of sections 1 and 2: the terminal's grid and the rows widened back into the record's grid.
ka_err ka_p2p_drc_spatial_param_in_decode(ka_p2p_kernel_id, uint32_t section, const void *source, uint32_t size,
                                          uint32_t grid_width, uint32_t grid_height, uint32_t row_stride,
                                          ka_p2p_param_table *params)
{
    // The table holds const pointers, yet decoding writes through this one, so the slot must point
    // to writable memory.
    auto *p = const_cast<uint8_t *>(payload_of(params));
    if (!p)
        return ka_err_argument;
    // Section 0 is filled from the frame context, not from the record, so there is nothing to
    // restore.
    if (section != 1 && section != 2)
        return ka_err_none;
    if (const ka_err status = ka_p2p_drc_unpack_grid(source, grid_width, grid_height, row_stride, size,
                                                     p + (section == 1 ? GRID_0 : GRID_1));
        status != ka_err_none)
        return status;
    // Stored after the cells are accepted, so a refused section leaves the old size in place. Both
    // grids are packed by this one width, so sections 1 and 2 must be decoded with the same size.
    ka_p2p_store_u32(p + GRID_WIDTH, grid_width);
    ka_p2p_store_u32(p + GRID_HEIGHT, grid_height);
    return ka_err_none;
}

namespace
{

// Division truncates toward zero: 75 gives 64, and -40 gives -32.
int32_t align_32(int32_t x)
{
    return x / 32 * 32;
}

} // namespace

ka_err ka_p2p_drc_1_program_encode(ka_p2p_handle *handle, ka_p2p_kernel_id, uint32_t section,
                                   const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size, void *,
                                   uint32_t)
{
    if (section != 0)
        return ka_err_none;
    const uint8_t *p = handle ? payload_of(&handle->params) : nullptr;
    if (!p || !fragment || !destination || size < 8)
        return ka_err_argument;
    const uint16_t b = static_cast<uint16_t>(ka_p2p_load_u32(p + CELL_SIZE));
    const int32_t q = b ? static_cast<int32_t>(fragment->x) / b : 0;
    // Columns between the aligned start in the frame grid and the fragment's own start: x 1200
    // with cell size 16 gives q 75 and offset 75 - 64 = 11. A negative x leaves a negative
    // remainder, stored as 0.
    const int32_t offset = q - align_32(q);
    auto *out = static_cast<uint8_t *>(destination);
    ka_p2p_store_u32(out, offset >= 0 ? static_cast<uint32_t>(offset) : 0);
    ka_p2p_store_u32(out + 4, 0);
    return ka_err_none;
}

ka_err ka_p2p_drc_1_frame_grid(const ka_p2p_param_table *params, ka_p2p_kernel_id,
                               const ka_p2p_fragment_desc *fragments, uint32_t fragment_count, void *frame_grid)
{
    const uint8_t *p = payload_of(params);
    if (!p || !fragments || !frame_grid || fragment_count > KA_P2P_MAX_FRAGMENTS)
        return ka_err_argument;
    const int32_t b = static_cast<uint16_t>(ka_p2p_load_u32(p + CELL_SIZE));
    auto *rows = static_cast<uint8_t *>(frame_grid);
    for (uint32_t i = 0; i < fragment_count; ++i)
    {
        const ka_p2p_fragment_desc &f = fragments[i];
        // With a cell size of zero these values stand and give a row of 32 columns (1 - 0 + 31,
        // aligned) and 1 line.
        int32_t x = 0, y = 0, last_column = 1, last_row = 0;
        if (b != 0)
        {
            // The sums are 16-bit values read as signed, as the firmware's own arithmetic has them.
            x = align_32(f.x / b);
            y = f.y / b;
            // One past the last column, while last_row is the last row itself, hence the + 1 only
            // for rows below. With x 1200, width 640 and cell size 16, x is 64 and last_column
            // 1855 / 16 + 1 = 116, so the width becomes 116 - 64 + 31 = 83, aligned to 64.
            last_column = static_cast<int16_t>(f.x + f.width + b - 1) / b + 1;
            last_row = static_cast<int16_t>(f.y + f.height - 1 + b) / b;
        }
        const uint16_t row[4] = {static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                                 static_cast<uint16_t>(align_32(last_column - x + 31)),
                                 static_cast<uint16_t>(last_row - y + 1)};
        std::memcpy(rows + 8 * i, row, sizeof row);
    }
    return ka_err_none;
}

ka_err ka_p2p_drc_frame_grid(const ka_p2p_param_table *params, ka_p2p_kernel_id, const ka_p2p_fragment_desc *fragments,
                             uint32_t fragment_count, void *frame_grid)
{
    const uint8_t *p = payload_of(params);
    if (!p)
        return ka_err_argument;
    // Cells are square here: the one size word serves both axes.
    const ka_p2p_grid_source source = {GRID_WIDTH, GRID_HEIGHT,         CELL_SIZE,           CELL_SIZE,          false,
                                       0,          KA_P2P_GRID_NO_WORD, KA_P2P_GRID_NO_WORD, KA_P2P_GRID_POINTS, 1,
                                       1};
    return ka_p2p_grid_frame(source, p, fragments, fragment_count, frame_grid, KA_P2P_GRID_REPORT_NONE);
}
