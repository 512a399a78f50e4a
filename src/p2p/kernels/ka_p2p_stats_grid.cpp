/*
 * Turns strided sections of packed cells into separate value planes, and derives from a kernel's
 * payload the part of its grid that each fragment covers. The cell reader validates the window,
 * the fields and the planes first and only then starts storing, so a refused call leaves the
 * planes untouched. The grid functions build a configuration from payload words, pass it with the
 * fragment to the shared calculator, and turn the resulting summary into program values or entry
 * words. The slot helpers at the end give kernels checked access to payloads in the parameter
 * table, and the size helpers compute strides and section sizes that saturate. No state is kept
 * between calls.
 */
#include "p2p/kernels/ka_p2p_stats_grid.h"
#include "p2p/kernels/ka_p2p_kernels.h"

namespace
{

// Bytes of a line that the window's last cell ends at.
uint64_t line_extent(const ka_p2p_cell_layout &layout, const ka_p2p_cell_window &window)
{
    // The sum is taken in 64 bits so that a large column and width cannot wrap and pass the later
    // size check.
    const uint64_t end = static_cast<uint64_t>(window.column) + window.across;
    if (layout.per_block <= 1)
        return end * layout.cell_bytes;
    // A partly used block counts in full: with 8 cells per block of 64 bytes, a window ending at
    // cell 10 needs two blocks, 128 bytes.
    return (end + layout.per_block - 1) / layout.per_block * layout.cell_bytes;
}

uint64_t load_bits(const uint8_t *cell, uint32_t bit, uint32_t width)
{
    // Whole bytes and 16-bit halves, the common cell formats, are read as they stand.
    if (bit % 8 == 0)
    {
        if (width == 8)
            return cell[bit / 8];
        if (width == 16)
            return ka_p2p_load_u16(cell + bit / 8);
    }
    // Other fields are gathered from each byte they touch, lowest byte first, then shifted and
    // masked. Bit 12 with width 8 reads bytes 1 and 2, shifts right by 4 and keeps 8 bits.
    const uint32_t first = bit / 8, last = (bit + width - 1) / 8;
    uint64_t v = 0;
    for (uint32_t b = first; b <= last; ++b)
        v |= static_cast<uint64_t>(cell[b]) << (8 * (b - first));
    v >>= bit % 8;
    // Shifting a 64-bit one by 64 is undefined, so that width skips the mask.
    return width >= 64 ? v : v & ((1ull << width) - 1);
}

void store(const ka_p2p_cell_plane &plane, uint64_t entry, uint32_t value)
{
    // Entries past the plane are dropped silently, so a small plane receives the front of the grid
    // and the read still succeeds.
    if (entry >= plane.capacity)
        return;
    uint8_t *p = plane.base + entry * plane.step;
    if (plane.bytes == 1)
        *p = static_cast<uint8_t>(value);
    else if (plane.bytes == 2)
        ka_p2p_store_u16(p, static_cast<uint16_t>(value));
    else
        ka_p2p_store_u32(p, value);
}

} // namespace

uint64_t ka_p2p_cells_extent(const ka_p2p_cell_layout &layout, uint32_t stride, const ka_p2p_cell_window &window)
{
    if (window.across == 0 || window.down == 0)
        return 0;
    // The last line counts only up to its last cell, so a section need not hold padding after it.
    // Rows 2 to 4 with a stride of 128 need 4 * 128 bytes plus the line extent. The empty case has
    // already returned, which keeps the subtraction of 1 from going below zero.
    return static_cast<uint64_t>(window.row + static_cast<uint64_t>(window.down) - 1) * stride +
           line_extent(layout, window);
}

ka_err ka_p2p_read_cells(const ka_p2p_cell_layout &layout, const void *section, uint32_t size, uint32_t stride,
                         uint32_t grid_width, const ka_p2p_cell_window &window, const ka_p2p_cell_plane *planes,
                         uint32_t plane_count)
{
    // An empty window succeeds before anything else is looked at, even with a null section.
    if (window.across == 0 || window.down == 0)
        return ka_err_none;
    // Keeping the window within the grid width also guarantees that the cells left in a line,
    // computed in the loop below, never go below one.
    if (!section || layout.cell_bytes == 0 || static_cast<uint64_t>(window.column) + window.across > grid_width ||
        ka_p2p_cells_extent(layout, stride, window) > size)
        return ka_err_not_found;
    const uint32_t per_block = layout.per_block == 0 ? 1 : layout.per_block;
    // Every field must lie inside its cell (blocked: its sub-array inside a full block) and name a given plane.
    for (uint32_t i = 0; i < layout.field_count; ++i)
    {
        const ka_p2p_cell_field &f = layout.fields[i];
        const uint32_t interleave = f.interleave == 0 ? 1 : f.interleave;
        // This is the bit just past the field for the last cell of a full block, its furthest
        // position. With 8 cells per block, sub 1, low 0 and width 16 it is 16 * 15 + 16 = 256, so
        // the block needs 32 bytes. Shorter blocks place their fields lower and are covered too.
        const uint64_t last_bit = 16ull * (f.sub * uint64_t{per_block} + per_block - 1) + f.low + f.width;
        // The limits on interleave and field count protect the fixed-size arrays filled below, and
        // the 32-bit width limit lets each value fit a u32.
        if (f.width == 0 || f.width > 32 || last_bit > 8ull * layout.cell_bytes ||
            f.plane + uint64_t{interleave} > plane_count || interleave > KA_P2P_MAX_CELL_PLANES ||
            layout.field_count > KA_P2P_MAX_CELL_FIELDS)
            return ka_err_not_found;
        // An interleaved field writes to several consecutive planes, and each of them needs a
        // base.
        for (uint32_t p = f.plane; p < f.plane + interleave; ++p)
            if (!planes[p].base)
                return ka_err_not_found;
    }
    const auto *bytes = static_cast<const uint8_t *>(section);
    // Line by line and, within a line, field by field: the line stays in cache while each plane is written in
    // order, and every (plane, entry) still takes the value of the last field that names it. The loop works on
    // copies, as its stores may alias anything it reads.
    const uint32_t first_row = window.row, last_row = window.row + window.down;
    const uint32_t first_column = window.column, last_column = window.column + window.across;
    const uint32_t cell_bytes = layout.cell_bytes, field_count = layout.field_count;
    ka_p2p_cell_field fields[KA_P2P_MAX_CELL_FIELDS];
    ka_p2p_cell_plane targets[KA_P2P_MAX_CELL_FIELDS][KA_P2P_MAX_CELL_PLANES];
    uint32_t interleaves[KA_P2P_MAX_CELL_FIELDS], adds[KA_P2P_MAX_CELL_FIELDS];
    for (uint32_t i = 0; i < field_count; ++i)
    {
        fields[i] = layout.fields[i];
        interleaves[i] = fields[i].interleave <= 1 ? 1 : fields[i].interleave;
        // The offset is the same for the whole window, so it is chosen once per field instead of
        // once per cell.
        adds[i] = fields[i].add == KA_P2P_CELL_ADD_X   ? window.add_x
                  : fields[i].add == KA_P2P_CELL_ADD_Y ? window.add_y
                                                       : 0;
        for (uint32_t p = 0; p < interleaves[i]; ++p)
            targets[i][p] = planes[fields[i].plane + p];
    }
    for (uint32_t r = first_row; r < last_row; ++r)
    {
        const uint8_t *line = bytes + static_cast<uint64_t>(r) * stride;
        for (uint32_t i = 0; i < field_count; ++i)
        {
            const ka_p2p_cell_field &f = fields[i];
            const uint32_t interleave = interleaves[i], add = adds[i];
            for (uint32_t c = first_column; c < last_column; ++c)
            {
                // A plain cell is a block of one; a block's last covers the cells left of the line.
                const uint32_t block = per_block == 1 ? c : c / per_block;
                // The sub-arrays of a short last block are packed closer together. In a grid 20
                // wide with 8 cells per block, column 18 is cell 2 of block 2, which covers 4
                // cells, so sub 1 starts at bit 16 * (4 + 2) = 96, not 160.
                const uint32_t left = grid_width - block * per_block;
                const uint32_t covered = left < per_block ? left : per_block;
                const uint32_t j = per_block == 1 ? 0 : c % per_block;
                const uint8_t *cell = line + static_cast<uint64_t>(block) * cell_bytes;
                // The index counts from the grid's origin, not the window's, so windows of
                // different fragments fill their own places in the same planes.
                const uint64_t n = static_cast<uint64_t>(r) * grid_width + c;
                const uint32_t value =
                    static_cast<uint32_t>(load_bits(cell, 16 * (f.sub * covered + j) + f.low, f.width)) + add;
                if (interleave == 1)
                    store(targets[i][0], n, value);
                else
                    store(targets[i][n % interleave], n / interleave, value);
            }
        }
    }
    return ka_err_none;
}

// ---- A kernel's grid -----------------------------------------------------------------------------------------

namespace
{

uint16_t word_of(const uint8_t *payload, int32_t offset)
{
    return offset < 0 || !payload ? 0 : static_cast<uint16_t>(ka_p2p_load_u32(payload + offset));
}

uint16_t cell_of(const ka_p2p_grid_source &source, const uint8_t *payload, int32_t offset)
{
    // Without an offset the kernel's fixed cell size applies. A missing payload reads as 0, which
    // means size 0 for plain words but size 1 for logarithms; a logarithm of 4 gives 16 pixels.
    if (offset < 0)
        return source.cell_pixels;
    const uint32_t v = payload ? ka_p2p_load_u32(payload + offset) : 0;
    if (!source.log2_cells)
        return static_cast<uint16_t>(v);
    // A logarithm past the 16-bit cell size makes no cell; the calculator takes a zero size as no division.
    return v < 16 ? static_cast<uint16_t>(1u << v) : 0;
}

uint16_t shifted(uint16_t v, uint32_t shift)
{
    // Shifts of 16 or more would leave nothing of a 16-bit value, and answering 0 directly avoids
    // the undefined shift by 32 or more.
    return shift < 16 ? static_cast<uint16_t>(v >> shift) : 0;
}

} // namespace

ka_p2p_grid_config ka_p2p_grid_config_of(const ka_p2p_grid_source &source, const uint8_t *payload)
{
    // The initialiser is positional, so this order must match the configuration's fields.
    return {word_of(payload, source.width),
            word_of(payload, source.height),
            cell_of(source, payload, source.cell_width),
            cell_of(source, payload, source.cell_height),
            source.lines_per_set,
            word_of(payload, source.start_column),
            word_of(payload, source.start_row)};
}

ka_err ka_p2p_grid_of_fragment(const ka_p2p_grid_source &source, const uint8_t *payload,
                               const ka_p2p_fragment_desc &fragment, ka_p2p_grid_rect *rects, uint32_t index,
                               ka_p2p_grid_summary *result, uint32_t shift)
{
    const ka_p2p_grid_config grid = ka_p2p_grid_config_of(source, payload);
    // Size and start are each rounded down on their own: with shift 2, a fragment 1922 wide at 960
    // becomes 480 wide at 240.
    const ka_p2p_fragment_desc level = {shifted(fragment.width, shift), shifted(fragment.height, shift),
                                        shifted(fragment.x, shift), shifted(fragment.y, shift)};
    // The calculator fills a local summary, so the caller's result is either complete or all zero.
    ka_p2p_grid_summary summary = {};
    const ka_err status = ka_p2p_grid_calculate(source.mode, &level, &grid, source.granularity, source.budget, nullptr,
                                                rects, index, &summary);
    if (result)
        *result = status == ka_err_none ? summary : ka_p2p_grid_summary{};
    return status;
}

ka_err ka_p2p_grid_frame(const ka_p2p_grid_source &source, const uint8_t *payload,
                         const ka_p2p_fragment_desc *fragments, uint32_t fragment_count, void *frame_grid,
                         uint8_t report, uint32_t shift)
{
    if (!fragments || !frame_grid || fragment_count > KA_P2P_MAX_FRAGMENTS)
        return ka_err_argument;
    auto *rows = static_cast<ka_p2p_grid_rect *>(frame_grid);
    ka_err last = ka_err_none;
    for (uint32_t f = 0; f < fragment_count; ++f)
    {
        last = ka_p2p_grid_of_fragment(source, payload, fragments[f], rows, f, nullptr, shift);
        // Suppose fragment 0 fails and fragment 1 succeeds: the FIRST mode returns the failure at
        // once, while the LAST mode goes on and returns success. With no fragments the answer is
        // success.
        if (last != ka_err_none && report == KA_P2P_GRID_REPORT_FIRST)
            return last;
    }
    return report == KA_P2P_GRID_REPORT_NONE ? ka_err_none : last;
}

void ka_p2p_grid_values_of(const ka_p2p_grid_summary &r, uint32_t log2_width, uint32_t log2_height,
                           uint32_t values[KA_P2P_GRID_VALUES])
{
    auto end_of = [](uint16_t cells, uint32_t log2, uint16_t offset) {
        // Ten cells of 16 pixels at offset 8 end at 160 - 1 + 8 = 167. The span is cut to 16 bits,
        // so 4096 such cells give a span of 0, and the unsigned subtraction then wraps.
        const uint16_t span = log2 < 16 ? static_cast<uint16_t>(cells << log2) : 0;
        return static_cast<uint32_t>(span) - 1 + offset;
    };
    values[KA_P2P_GRID_ACROSS] = r.width;
    values[KA_P2P_GRID_DOWN] = r.height;
    values[KA_P2P_GRID_PER_STRIPE] = r.lines_per_set;
    values[KA_P2P_GRID_COLUMN] = r.x_phase;
    values[KA_P2P_GRID_ROW] = r.y_phase;
    values[KA_P2P_GRID_END_COLUMN] = end_of(r.width, log2_width, r.x_phase);
    values[KA_P2P_GRID_END_ROW] = end_of(r.height, log2_height, r.y_phase);
}

void ka_p2p_grid_entry_words(const ka_p2p_fragment_desc &f, const ka_p2p_grid_summary &r,
                             uint32_t words[KA_P2P_GRID_ENTRY_WORDS])
{
    // The order of this list is the entry's layout. An all-zero summary from a failed calculation
    // still leaves the fragment's four words and the two ones.
    const uint32_t entry[KA_P2P_GRID_ENTRY_WORDS] = {f.width,  f.height, f.x, f.y, r.cell_width, r.cell_height, r.width,
                                                     r.height, r.width,  1,   1,   r.height};
    std::memcpy(words, entry, sizeof entry);
}

// ---- Registered kernels over their parameter slots --------------------------------------------------------------

const uint8_t *ka_p2p_slot_payload(const ka_p2p_param_table *params, uint32_t slot)
{
    // An index past the table is answered like an empty slot, so callers need only one null test.
    return params && slot < KA_P2P_N_PARAM_SLOTS ? params->slots[slot] : nullptr;
}

ka_err ka_p2p_slot_fields_encode(const ka_p2p_param_table *params, uint32_t slot, ka_p2p_field_table rows,
                                 void *destination, uint32_t size)
{
    const uint8_t *p = ka_p2p_slot_payload(params, slot);
    if (!p || !destination)
        return ka_err_argument;
    // Passing the slot's payload size along gives the field engine the bounds of the record it
    // reads.
    return ka_p2p_fields_encode(rows, {p, ka_p2p_slot_payload_size(slot)}, destination, size);
}

ka_err ka_p2p_slot_fields_decode(ka_p2p_param_table *params, uint32_t slot, ka_p2p_field_table rows, const void *source,
                                 uint32_t size)
{
    // The decoders restore the parameter layer's payload in place.
    auto *p = const_cast<uint8_t *>(ka_p2p_slot_payload(params, slot));
    if (!p || !source)
        return ka_err_argument;
    return ka_p2p_fields_decode(rows, source, size, p, ka_p2p_slot_payload_size(slot));
}

uint32_t ka_p2p_slot_word(const ka_p2p_param_table *params, uint32_t slot, uint32_t offset)
{
    const uint8_t *p = ka_p2p_slot_payload(params, slot);
    // The whole word must fit in the payload, and the 64-bit sum keeps an offset near the u32
    // limit from wrapping past the check.
    return p && static_cast<uint64_t>(offset) + 4 <= ka_p2p_slot_payload_size(slot) ? ka_p2p_load_u32(p + offset) : 0;
}

bool ka_p2p_slot_word_is(const ka_p2p_param_table *params, uint32_t slot, uint32_t offset, uint32_t value)
{
    // The payload test tells an absent record from one that holds 0, since the word reads as 0 in
    // both cases.
    return ka_p2p_slot_payload(params, slot) && ka_p2p_slot_word(params, slot, offset) == value;
}

uint32_t ka_p2p_cell_stride(uint32_t bytes_per_cell, uint32_t cells)
{
    // The product is formed in 64 bits before rounding: 15 cells of 6 bytes are 90 bytes and give
    // a stride of 128.
    const uint64_t stride = (static_cast<uint64_t>(bytes_per_cell) * cells + 63) & ~uint64_t{63};
    return stride > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(stride);
}

uint32_t ka_p2p_cell_section_size(uint32_t bytes_per_cell, uint32_t cells, uint32_t lines)
{
    // This builds on the rounded stride, so each line, including the last, is counted with its
    // padding: 10 lines of stride 128 take 1280 bytes.
    const uint64_t size = static_cast<uint64_t>(ka_p2p_cell_stride(bytes_per_cell, cells)) * lines;
    return size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
}
