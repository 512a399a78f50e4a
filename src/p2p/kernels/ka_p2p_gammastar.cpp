// The gamma-star tone map's global tables (kernel 85, slot 75): the blend, shift and luma coefficients, the
// spatial weights, the similarity-weight mapping and the three chroma-control tables in one 200-byte section.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_stats_grid.h"

#include <cstring>

namespace
{

// Turns the record in slot 75 into the forms the kernel takes: a packed table section, two program
// words and a user entry per fragment, and the grid points copied row by row. The table section is
// driven wholly by a field list, while the per-fragment output first places the fragment on the
// grid and then packs the resulting summary. The functions ending in _module adapt the
// dispatcher's signatures and forward to the plain ones, which read the record afresh on each call
// and keep no state between calls.
constexpr uint8_t S = KA_P2P_FIELD_SIGNED, PI = KA_P2P_SECTION_PARAM_IN;

// A row gives source byte, destination word, first bit and width; a run adds count, source step in
// bytes, flags and destination step in bits. The run from byte 32 thus puts three signed 9-bit
// values at bits 0, 11 and 22 of word 1. The u16 runs count their destination in halfwords, so 70
// means byte 140. The source tables end at 540 + 9 * 4 = 576, exactly where the grid points begin.
constexpr ka_p2p_field kTables[] = {
    {52, 0, 0, 8},
    {332, 0, 11, 2},
    {336, 0, 16, 5, S},
    ka_p2p_field_run(32, 1, 0, 9, 3, 4, S, 11),
    ka_p2p_field_run(44, 2, 0, 9, 2, 4, S, 11),
    ka_p2p_field_run(64, 3, 0, 6, 64, 4, 0, 8),
    ka_p2p_field_run(340, 19, 0, 12, 11, 4, 0, 16),
    ka_p2p_field_run(424, 25, 0, 14, 10, 4, S, 16),
    // The mapping's y values at the even bytes 120-138, then the chroma-control tables in 16 bits: x at 140,
    // the third table (record words 135-143) at 160 and the second (126-134) at 180.
    ka_p2p_field_run(384, 30, 0, 8, 10, 4, 0, 16),
    ka_p2p_field_u16_run(464, 70, 10),
    ka_p2p_field_u16_run(540, 80, 9),
    ka_p2p_field_u16_run(504, 90, 9),
};

} // namespace

// The last table ends at byte 180 + 9 * 2 = 198, and the section is rounded up to whole words,
// hence 200.
const ka_p2p_section_layout ka_p2p_gammastar_sections[1] = {{PI, 0, 200, ka_p2p_fields_of(kTables)}};

KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_gammastar_param_in_encode, ka_p2p_gammastar_param_in_decode,
                           KA_P2P_PSYS_KERNEL_ID_GAMMASTAR)
KA_P2P_DEFINE_CHECK(ka_p2p_gammastar_check_params, KA_P2P_PSYS_KERNEL_ID_GAMMASTAR)

// ---- The grid: the per-fragment program words and user entry of 85, the spatial grid of 112 ------------------

namespace
{

constexpr uint32_t SLOT = 75;
constexpr uint32_t PROGRAM_SIZE = 8;
constexpr uint32_t ENTRY_SIZE = 4 * KA_P2P_GRID_ENTRY_WORDS;
constexpr uint32_t ENABLE = 0;
constexpr uint32_t GRID_ROWS = 56;
constexpr uint32_t GRID_COLUMNS = 60;
constexpr uint32_t BLOCK_LOG2 = 320;
constexpr uint32_t ROW_OFFSET = 324;
constexpr uint32_t COLUMN_OFFSET = 328;
constexpr uint32_t GRID_POINTS = 576;
constexpr uint32_t POINT_BYTES = 44;
// The record's grid area: more points than this would be read past the record.
constexpr uint64_t MAX_POINTS = KA_P2P_GAMMASTAR_MAX_POINTS;
// Ties the point limit to the record layout: (3190576 - 576) / 44 gives 72500 points. Changing the
// point size, the start or the limit alone breaks the build.
static_assert(GRID_POINTS + MAX_POINTS * POINT_BYTES == 3190576);

// Grid points around the fragment's blocks (one more column and row), square blocks of 1 << tmblksz pixels, the
// grid's start given in pixels by its offsets. The calculator's value is the firmware's and is not sent.
constexpr ka_p2p_grid_source kGrid = {GRID_COLUMNS,  GRID_ROWS,  BLOCK_LOG2,         BLOCK_LOG2, true, 0,
                                      COLUMN_OFFSET, ROW_OFFSET, KA_P2P_GRID_POINTS, 1,          145};

// Two words, matching PROGRAM_SIZE. The extents in word 0 are the fragment's computed ones, not
// the whole grid's. With enable 1, 49 down, 64 across, block log2 5 and bit 22 clear, word 0 is 1
// + (49 << 1) + (64 << 10) + (5 << 18) = 0x150063.
constexpr ka_p2p_field kProgram[] = {
    {ENABLE, 0, 0, 1},
    ka_p2p_field_computed(KA_P2P_GRID_DOWN, 0, 1, 9, GRID_ROWS),
    ka_p2p_field_computed(KA_P2P_GRID_ACROSS, 0, 10, 8, GRID_COLUMNS),
    {BLOCK_LOG2, 0, 18, 4},
    {24, 0, 22, 1},
    ka_p2p_field_fragment(KA_P2P_FROM_FRAGMENT_WIDTH, 1, 0, 13, 28, 0),
    ka_p2p_field_computed(KA_P2P_GRID_ROW, 1, 16, 8),
    ka_p2p_field_computed(KA_P2P_GRID_COLUMN, 1, 24, 8),
};

const uint8_t *record_of(const ka_p2p_param_table *params)
{
    return ka_p2p_slot_payload(params, SLOT);
}

// Both per-fragment encoders go through here, so the program words and the user entry come from
// the same placement rules. Callers keep index below KA_P2P_MAX_FRAGMENTS.
ka_err place(const uint8_t *record, const ka_p2p_fragment_desc &fragment, ka_p2p_grid_rect *rects, uint32_t index,
             ka_p2p_grid_summary *summary)
{
    return ka_p2p_grid_of_fragment(kGrid, record, fragment, rects, index, summary);
}

} // namespace

ka_err ka_p2p_gammastar_program_encode_module(ka_p2p_handle *handle, ka_p2p_kernel_id, uint32_t section,
                                              const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size,
                                              void *work_area, uint32_t fragment_index)
{
    // A null handle becomes a null table instead of being dereferenced here.
    return ka_p2p_gammastar_program_encode(handle ? &handle->params : nullptr, section, fragment, destination, size,
                                           work_area, fragment_index);
}

ka_err ka_p2p_gammastar_fill_fragment_param_module(const ka_p2p_param_table *params, ka_p2p_kernel_id,
                                                   uint32_t fragment_index, const ka_p2p_fragment_desc *fragment,
                                                   uint32_t size, void *destination, void *)
{
    // The size has to be checked here, because the function called next takes none and writes
    // ENTRY_SIZE bytes regardless.
    if (size != ENTRY_SIZE)
        return ka_err_not_found;
    return ka_p2p_gammastar_fill_fragment_param(params, fragment_index, fragment, destination);
}

ka_err ka_p2p_gammastar_grid_spatial_param_in_encode_module(const ka_p2p_param_table *params, ka_p2p_kernel_id, void *,
                                                            uint32_t section, void *destination, uint32_t size,
                                                            uint32_t row_stride)
{
    return ka_p2p_gammastar_grid_spatial_param_in_encode(params, section, destination, size, row_stride);
}

// The frame grid's dispatcher answers 0 whatever the placement reports.
ka_err ka_p2p_gammastar_grid_frame_grid_module(const ka_p2p_param_table *params, ka_p2p_kernel_id,
                                               const ka_p2p_fragment_desc *fragments, uint32_t fragment_count,
                                               void *frame_grid)
{
    (void)ka_p2p_gammastar_grid_frame_grid(params, fragments, fragment_count, frame_grid);
    return ka_err_none;
}

ka_err ka_p2p_gammastar_program_encode(const ka_p2p_param_table *params, uint32_t section,
                                       const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size,
                                       void *work_area, uint32_t fragment_index)
{
    // Section and size are tested before the pointers, so a wrong size answers not found even when
    // a pointer is null too.
    if (section != 0 || size != PROGRAM_SIZE)
        return ka_err_not_found;
    const uint8_t *p = record_of(params);
    if (!p || !fragment || !destination)
        return ka_err_argument;
    if (fragment_index >= KA_P2P_MAX_FRAGMENTS)
        return ka_err_not_found;
    ka_p2p_grid_summary r = {};
    // The caller's work area serves as the rectangle array and must be aligned for
    // ka_p2p_grid_rect.
    if (const ka_err status = place(p, *fragment, static_cast<ka_p2p_grid_rect *>(work_area), fragment_index, &r);
        status != ka_err_none)
        return status;
    uint32_t values[KA_P2P_GRID_VALUES];
    ka_p2p_grid_values_of(r, 0, 0, values);
    ka_p2p_field_input in = {p, ka_p2p_slot_payload_size(SLOT), fragment};
    // The input only points at the local values, so they must stay in scope until the encode call
    // returns.
    in.computed = values;
    in.computed_count = KA_P2P_GRID_VALUES;
    return ka_p2p_fields_encode(ka_p2p_fields_of(kProgram), in, destination, size);
}

ka_err ka_p2p_gammastar_fill_fragment_param(const ka_p2p_param_table *params, uint32_t fragment_index,
                                            const ka_p2p_fragment_desc *fragment, void *entry)
{
    const uint8_t *p = record_of(params);
    if (!p || !fragment || !entry)
        return ka_err_argument;
    ka_p2p_grid_rect own[KA_P2P_MAX_FRAGMENTS] = {};
    ka_p2p_grid_summary r = {};
    // An index out of range falls back to 0 here, whereas the program encoder refuses it. The
    // rectangles are a local zeroed array, so nothing carries over from another fragment's call.
    if (const ka_err status = place(p, *fragment, own, fragment_index < KA_P2P_MAX_FRAGMENTS ? fragment_index : 0, &r);
        status != ka_err_none)
        return status;
    uint32_t words[KA_P2P_GRID_ENTRY_WORDS];
    ka_p2p_grid_entry_words(*fragment, r, words);
    // Copying from a local array lets the entry have any alignment.
    std::memcpy(entry, words, sizeof words);
    return ka_err_none;
}

uint32_t ka_p2p_gammastar_grid_points(const ka_p2p_param_table *params)
{
    // Widened before multiplying: 65536 by 65536 would wrap to 0 in 32 bits and pass the limit.
    const uint64_t points =
        uint64_t{ka_p2p_slot_word(params, SLOT, GRID_ROWS)} * ka_p2p_slot_word(params, SLOT, GRID_COLUMNS);
    // UINT32_MAX marks a grid over the limit and cannot be mistaken for a count, since accepted
    // counts stop at 72500.
    return points > MAX_POINTS ? UINT32_MAX : static_cast<uint32_t>(points);
}

ka_err ka_p2p_gammastar_grid_spatial_param_in_encode(const ka_p2p_param_table *params, uint32_t section,
                                                     void *destination, uint32_t size, uint32_t row_stride)
{
    const uint8_t *p = record_of(params);
    if (!p || !destination)
        return ka_err_argument;
    const uint32_t rows = ka_p2p_load_u32(p + GRID_ROWS), columns = ka_p2p_load_u32(p + GRID_COLUMNS);
    // Rows are packed in the record but may be padded in the section. With 64 columns a row holds
    // 2816 bytes; at a stride of 2880, row 2 is read from 576 + 5632 and written at 5760, and the
    // 64 bytes after each row are left untouched. A grid of no rows is accepted only with size 0
    // and copies nothing.
    const uint64_t row_bytes = uint64_t{columns} * POINT_BYTES;
    // A grid larger than the record's area, or rows that would overlap in the section, are refused.
    if (section != 0 || uint64_t{rows} * row_stride != size || ka_p2p_gammastar_grid_points(params) == UINT32_MAX ||
        (rows != 0 && row_bytes > row_stride))
        return ka_err_not_found;
    auto *out = static_cast<uint8_t *>(destination);
    for (uint32_t r = 0; r < rows; ++r)
        std::memcpy(out + uint64_t{r} * row_stride, p + GRID_POINTS + r * row_bytes, row_bytes);
    return ka_err_none;
}

ka_err ka_p2p_gammastar_grid_frame_grid(const ka_p2p_param_table *params, const ka_p2p_fragment_desc *fragments,
                                        uint32_t fragment_count, void *frame_grid)
{
    const uint8_t *p = record_of(params);
    if (!p)
        return ka_err_argument;
    // Uses the same grid description as the per-fragment placement, so the two must change
    // together. Direct callers receive this status.
    return ka_p2p_grid_frame(kGrid, p, fragments, fragment_count, frame_grid, KA_P2P_GRID_REPORT_FIRST);
}
