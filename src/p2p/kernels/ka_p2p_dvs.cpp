// DVS pyramid and motion statistics of both generations (26-33 on slot 33; 75-82, 116-118 and 262-264 on slot
// 55): the binning word, the level cells in and out, and the motion records of decode-cache block 104. One body
// serves every id; the per-level table below holds what the levels differ in.
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_stats_grid.h"

#include "p2p/ka_p2p_kernel_ids.h"

#include <cstring>
#include <iterator>

namespace
{

// Carries a three-level motion pyramid between its record, the frame context, the level buffer and
// the decode cache. A kernel id is first turned into a level, which then selects the capacities
// and offsets in one table and a 36-byte group of words in the payload. On the way in, level cells
// are copied from the frame context and each fragment's grids are calculated for the program
// section, the frame grid and the fragment entries. On the way back, level images go to the level
// buffer and motion cells to the cache, placed by the frame grid rows. Calculations for successive
// fragments share a work area.
struct dvs_level
{
    uint32_t cells;   // capacity of the level's areas (and the budget of its grid)
    uint32_t buffer;  // level cells in the level buffer and the frame context
    uint32_t records; // motion records in block 104
};

// Each offset follows from the level before it. Level images take 40 bytes a cell: 154 * 40 =
// 6160, and 6160 + 120 * 40 = 10960. Motion records take 28: 32 + 154 * 28 = 4344, and 4344 + 120
// * 28 = 7704. A changed capacity therefore moves the offsets of the levels after it.
constexpr dvs_level levels[3] = {{154, 0, 32}, {120, 6160, 4344}, {85, 10960, 7704}};
constexpr uint32_t RECORD_BYTES = 28;
constexpr uint32_t MOTION_CELL_BYTES = 16;

// The first id of each three-level family; a level kernel's level is its distance from it.
constexpr ka_p2p_kernel_id level_families[] = {
    KA_P2P_PSYS_KERNEL_ID_DVS_L0_IN,    KA_P2P_PSYS_KERNEL_ID_DVS_L0_OUT,      KA_P2P_PSYS_KERNEL_ID_DVS_2_L0_IN,
    KA_P2P_PSYS_KERNEL_ID_DVS_2_L0_OUT, KA_P2P_PSYS_KERNEL_ID_DVS_2_MV_L0_OUT, KA_P2P_PSYS_KERNEL_ID_DVS_2_STATS_L0,
};

// Relies on the three ids of a family being consecutive. An id outside the families gives -1,
// which callers must rule out before they index the level table.
int32_t level_of(ka_p2p_kernel_id id)
{
    for (const ka_p2p_kernel_id first : level_families)
        if (id >= first && id < first + 3)
            return id - first;
    return -1;
}

bool is_first_generation_out(ka_p2p_kernel_id id)
{
    return id >= KA_P2P_PSYS_KERNEL_ID_DVS_L0_OUT && id <= KA_P2P_PSYS_KERNEL_ID_DVS_L2_OUT;
}

// The motion cell: four 12-bit coordinates (fragment start added) and three values.
constexpr ka_p2p_cell_field motion_fields[] = {
    {0, 12, 0, 0, 1, KA_P2P_CELL_ADD_X},
    {16, 12, 1, 0, 1, KA_P2P_CELL_ADD_Y},
    {32, 12, 2, 0, 1, KA_P2P_CELL_ADD_X},
    {48, 12, 3, 0, 1, KA_P2P_CELL_ADD_Y},
    {64, 28, 4},
    {96, 15, 5},
    {112, 3, 6},
};
// The seven fields match the seven 4-byte members of a 28-byte motion record, one plane per field.
constexpr ka_p2p_cell_layout motion_layout = {MOTION_CELL_BYTES, 1, motion_fields, std::size(motion_fields)};

// The level image: copied whole when it fits the level's area, which is cleared otherwise.
ka_err decode_level_image(uint32_t level, const void *source, uint32_t size, uint32_t row_stride, uint32_t grid_height,
                          void *level_buffer)
{
    // The section must be exactly its rows at the given stride, with no spare bytes. This is
    // tested even when there is no level buffer, so a bad size is reported either way.
    if (static_cast<uint64_t>(row_stride) * grid_height != size)
        return ka_err_not_found;
    // A caller that does not want the image passes no buffer, and that counts as success.
    if (!level_buffer || size == 0)
        return ka_err_none;
    uint8_t *area = static_cast<uint8_t *>(level_buffer) + levels[level].buffer;
    const uint32_t capacity = levels[level].cells * KA_P2P_DVS_CELL_BYTES;
    // The capacity test keeps a large image from running into the next level's area. A smaller
    // image overwrites only its own length, and the bytes after it keep what they held. Rows stay
    // at the section's stride; they are not packed.
    if (!source || size > capacity)
        std::memset(area, 0, capacity);
    else
        std::memcpy(area, source, size);
    return ka_err_none;
}

ka_err decode_motion(uint32_t level, const void *source, uint32_t size, uint32_t row_stride, uint32_t grid_width,
                     uint32_t grid_height, uint32_t fragment_count, const ka_p2p_fragment_desc *fragments,
                     const void *frame_grid, ka_p2p_decode_cache *cache)
{
    // The stride may exceed the cells of a row, but not fall short of them. The product is formed
    // in 64 bits so that a large width cannot wrap and pass.
    if (row_stride < static_cast<uint64_t>(MOTION_CELL_BYTES) * grid_width ||
        static_cast<uint64_t>(row_stride) * grid_height != size)
        return ka_err_not_found;
    if (!cache || !cache->blocks[KA_P2P_CACHE_DVS] || fragment_count > KA_P2P_MAX_FRAGMENTS ||
        (fragment_count != 0 && (!fragments || !frame_grid)))
        return ka_err_argument;
    ka_p2p_cell_plane planes[std::size(motion_fields)];
    // The planes are interleaved: plane i begins 4 * i bytes into the first record and steps by a
    // whole record, so one cell's seven values end up side by side. The level's capacity goes
    // along as the limit of each plane.
    for (uint32_t i = 0; i < std::size(planes); ++i)
        planes[i] = {cache->blocks[KA_P2P_CACHE_DVS] + levels[level].records + 4 * i, levels[level].cells, RECORD_BYTES,
                     4};
    // Every fragment's block is checked against the section before any is decoded.
    ka_p2p_cell_window windows[KA_P2P_MAX_FRAGMENTS];
    const auto *rows = static_cast<const uint8_t *>(frame_grid);
    for (uint32_t f = 0; f < fragment_count; ++f)
    {
        // A frame grid row is four 16-bit values, 8 bytes per fragment: column, row, columns
        // across and rows down. The fragment's own start is added to the window because the
        // coordinate fields of a cell are relative to it.
        const uint8_t *row = rows + 8 * f;
        windows[f] = {ka_p2p_load_u16(row),     ka_p2p_load_u16(row + 2), ka_p2p_load_u16(row + 4),
                      ka_p2p_load_u16(row + 6), fragments[f].x,           fragments[f].y};
        const ka_p2p_cell_window &w = windows[f];
        // The sums are 64-bit, and a window that ends exactly at the grid's edge is accepted:
        // column 8 with 8 across fits a width of 16. A failure here leaves the cache as it was.
        if (static_cast<uint64_t>(w.column) + w.across > grid_width ||
            static_cast<uint64_t>(w.row) + w.down > grid_height)
            return ka_err_not_found;
    }
    // A failure in this pass stops at once, and the fragments decoded before it stay in the cache.
    for (uint32_t f = 0; f < fragment_count; ++f)
        if (const ka_err status = ka_p2p_read_cells(motion_layout, source, size, row_stride, grid_width, windows[f],
                                                    planes, std::size(planes));
            status != ka_err_none)
            return status;
    return ka_err_none;
}

} // namespace

namespace
{
// Payload offset 8, the same word that BINNING names for the grid calculation further down.
constexpr ka_p2p_field binning_fields[] = {{8, 0, 0, 1}};
} // namespace

// The binning flag: bit 0 of the one word, the others left as they are.
const ka_p2p_section_layout ka_p2p_dvs_sections[1] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 4, ka_p2p_fields_of(binning_fields)},
};

// ---- Level cells in ------------------------------------------------------------------------------------------

ka_err ka_p2p_dvs_level_spatial_param_in_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                                void *frame_context, uint32_t section, void *destination, uint32_t size,
                                                uint32_t)
{
    const int32_t level = level_of(id);
    if (section != 0 || level < 0)
        return ka_err_not_found;
    const ka_p2p_kernel_module *m = ka_p2p_find_kernel_module(id);
    const int32_t slot = ka_p2p_module_slot(m, id);
    if (!destination)
        return ka_err_argument;
    if (slot < 0 || !params || !params->slots[slot])
        return ka_err_argument;
    // A missing frame context is not an error: the kernel gets zero cells. A missing record is
    // one, and is tested first.
    if (!frame_context)
    {
        std::memset(destination, 0, size);
        return ka_err_none;
    }
    // Each level has nine words in the payload, 36 bytes, beginning with the grid's width and
    // height at 12 and 16. Level 1 thus reads 48 and 52, and level 2 reads 84 and 88.
    const uint8_t *p = params->slots[slot];
    const uint64_t n = static_cast<uint64_t>(ka_p2p_load_u32(p + 12 + 36 * level)) *
                       ka_p2p_load_u32(p + 16 + 36 * level) * KA_P2P_DVS_CELL_BYTES;
    // An empty grid leaves the section untouched, whereas the mismatch below clears it.
    if (n == 0)
        return ka_err_none;
    // A section too small for the grid, or a grid larger than the level's cells, leaves the section clear.
    if (size < n || n > levels[level].cells * KA_P2P_DVS_CELL_BYTES)
    {
        std::memset(destination, 0, size);
        return ka_err_none;
    }
    // Cells are packed, so one copy takes the whole grid. At level 0 a grid of 14 by 11 is 154
    // cells and just fits, while 16 by 10 is 160 and is cleared above. Section bytes past the grid
    // are not written.
    std::memcpy(destination, static_cast<const uint8_t *>(frame_context) + levels[level].buffer, n);
    return ka_err_none;
}

// ---- Statistics decoders -------------------------------------------------------------------------------------

// The level images of 80-82.
ka_err ka_p2p_dvs_2_level_out_spatial_param_out_decode(const ka_p2p_param_table *, ka_p2p_kernel_id id,
                                                       uint32_t section, const void *source, uint32_t size,
                                                       uint32_t row_stride, uint32_t, uint32_t grid_height,
                                                       ka_p2p_decode_cache *, void *level_buffer)
{
    const int32_t level = level_of(id);
    if (level < 0 || section != 0)
        return ka_err_not_found;
    return decode_level_image(static_cast<uint32_t>(level), source, size, row_stride, grid_height, level_buffer);
}

// The motion decoders of 116-118 and 262-264 and the two-section decoders of 31-33 (level image, then motion).
ka_err ka_p2p_dvs_spatial_param_out_decode_ex(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                              uint32_t row_stride, uint32_t grid_width, uint32_t grid_height,
                                              uint32_t fragment_count, const ka_p2p_fragment_desc *fragments,
                                              const void *frame_grid, ka_p2p_decode_cache *cache, void *level_buffer)
{
    const int32_t level = level_of(id);
    if (level < 0)
        return ka_err_not_found;
    // The section number alone does not tell image from motion: the first generation's output
    // kernels have the image in section 0 and motion in section 1, while for the other ids section
    // 0 is motion. Kernels that deliver only an image need the separate decoder above, since this
    // one would read their section as motion cells.
    const uint32_t motion_section = is_first_generation_out(id) ? 1 : 0;
    if (is_first_generation_out(id) && section == 0)
        return decode_level_image(static_cast<uint32_t>(level), source, size, row_stride, grid_height, level_buffer);
    if (section != motion_section)
        return ka_err_not_found;
    return decode_motion(static_cast<uint32_t>(level), source, size, row_stride, grid_width, grid_height,
                         fragment_count, fragments, frame_grid, cache);
}

// ---- Level grids ---------------------------------------------------------------------------------------------

namespace
{

constexpr uint32_t BINNING = 8;

// Describes one level to the shared grid code by payload offsets: grid size at 12 and 16, cell
// size at 20 and 24, start at 28 and 32, each moved on by 36 per level. Whole cells are asked for,
// and the level's capacity is the limit, so the grid cannot be planned larger than the areas that
// receive it.
ka_p2p_grid_source level_grid(uint32_t level)
{
    const int32_t at = static_cast<int32_t>(36 * level);
    return {12 + at,
            16 + at,
            20 + at,
            24 + at,
            false,
            0,
            28 + at,
            32 + at,
            KA_P2P_GRID_WHOLE_CELLS,
            1,
            levels[level].cells};
}

// Level L sees the fragment shifted right by L + 1 bits, one more with binning.
uint32_t level_shift(const uint8_t *payload, uint32_t level)
{
    // Added in 64 bits because a huge binning word would wrap a 32-bit sum to a small shift;
    // anything from 32 up is returned as 32. Level 2 with binning 1 gives 2 + 1 + 1 = 4, so a
    // width of 1920 becomes 120.
    const uint64_t shift = uint64_t{level} + 1 + ka_p2p_load_u32(payload + BINNING);
    return shift < 32 ? static_cast<uint32_t>(shift) : 32;
}

// The work area keeps level L's rows from byte 24L on; a row that would end past the area is not kept (the
// level is then calculated without the rows of the earlier fragments).
ka_p2p_grid_rect *level_rows(void *work_area, uint32_t level, uint32_t fragment_index)
{
    // Tests the end of this fragment's row, not its start: fragment 1 of level 2 ends at byte 48 +
    // 16 = 64, so the area must have at least 64 bytes for it.
    if (!work_area || 24ull * level + 8ull * (fragment_index + 1) > KA_P2P_SCRATCH_SIZE)
        return nullptr;
    return reinterpret_cast<ka_p2p_grid_rect *>(static_cast<uint8_t *>(work_area) + 24 * level);
}

// The three level grids of a fragment; failures leave their result zero and are not reported.
void level_results(const uint8_t *payload, const ka_p2p_fragment_desc &fragment, void *work_area,
                   uint32_t fragment_index, ka_p2p_grid_summary results[3])
{
    // All three levels are calculated even for a caller that uses one. The rows of earlier
    // fragments are input to the later ones, so with a work area the fragments should come in
    // ascending order.
    for (uint32_t level = 0; level < 3; ++level)
        (void)ka_p2p_grid_of_fragment(level_grid(level), payload, fragment,
                                      level_rows(work_area, level, fragment_index), fragment_index, &results[level],
                                      level_shift(payload, level));
}

const uint8_t *slot_payload(const ka_p2p_param_table *params, ka_p2p_kernel_id id)
{
    // Gives null both for an id without a slot and for a missing table, so callers need a single
    // test.
    const int32_t slot = ka_p2p_module_slot(ka_p2p_find_kernel_module(id), id);
    return slot >= 0 && params ? params->slots[slot] : nullptr;
}

// Computed values of the program section, six per level: across, down, column and row offset, end column and
// end row; the decoder restores them into the level's grid words.
enum : uint32_t
{
    // Values are indexed as PER_LEVEL * level + name, so row offset of level 2 is 6 * 2 + 3 = 15.
    // PER_LEVEL must stay last, as it is the count.
    ACROSS,
    DOWN,
    COLUMN,
    ROW,
    END_COLUMN,
    END_ROW,
    PER_LEVEL,
};

// One level fills three section words: cell counts and cell sizes, then the start, then the end.
// Level L begins at word 1 + 3 * L and reads or restores payload offsets from 12 + 36 * L, so
// level 1 has words 4 to 6 and offsets from 48. Cell sizes and the flag at bit 30 come straight
// from the payload; the other values are computed per fragment.
#define KA_P2P_DVS_LEVEL_WORDS(L)                                                                                      \
    ka_p2p_field_computed(PER_LEVEL *(L) + ACROSS, 1 + 3 * (L), 0, 5, 12 + 36 * (L), 0),                               \
        ka_p2p_field_computed(PER_LEVEL *(L) + DOWN, 1 + 3 * (L), 8, 5, 16 + 36 * (L), 0),                             \
        ka_p2p_field{20 + 36 * (L), 1 + 3 * (L), 16, 8}, ka_p2p_field{24 + 36 * (L), 1 + 3 * (L), 24, 8},              \
        ka_p2p_field_computed(PER_LEVEL *(L) + COLUMN, 2 + 3 * (L), 0, 12, 28 + 36 * (L), 0),                          \
        ka_p2p_field_computed(PER_LEVEL *(L) + ROW, 2 + 3 * (L), 16, 12, 32 + 36 * (L), 0),                            \
        ka_p2p_field{36 + 36 * (L), 2 + 3 * (L), 30, 1},                                                               \
        ka_p2p_field_computed(PER_LEVEL *(L) + END_COLUMN, 3 + 3 * (L), 0, 12, 40 + 36 * (L), 0),                      \
        ka_p2p_field_computed(PER_LEVEL *(L) + END_ROW, 3 + 3 * (L), 16, 12, 44 + 36 * (L), 0)

// Word 0 holds the common controls, words 1 to 9 the three levels, and the closing run of twelve
// 8-bit values the three words from 10. Its source, offset 120, is where the level groups end: 12
// + 3 * 36.
constexpr ka_p2p_field program_fields[] = {
    {0, 0, 0, 4},
    {4, 0, 8, 4},
    {BINNING, 0, 12, 1},
    KA_P2P_DVS_LEVEL_WORDS(0),
    KA_P2P_DVS_LEVEL_WORDS(1),
    KA_P2P_DVS_LEVEL_WORDS(2),
    ka_p2p_field_run(120, 10, 0, 8, 12, 4, 0, 8),
};

#undef KA_P2P_DVS_LEVEL_WORDS

// Thirteen words of 4 bytes, the whole extent of the field table above.
constexpr uint32_t PROGRAM_SIZE = 52;
constexpr uint32_t ENTRY_WORDS = 12;

} // namespace

const ka_p2p_section_layout ka_p2p_dvs_program_sections[1] = {
    {KA_P2P_SECTION_PROGRAM, 0, PROGRAM_SIZE, ka_p2p_fields_of(program_fields)},
};

ka_err ka_p2p_dvs_program_encode(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                 const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size,
                                 void *work_area, uint32_t fragment_index)
{
    // The size must match exactly; a larger section is refused too.
    if (section != 0 || size != PROGRAM_SIZE)
        return ka_err_not_found;
    const uint8_t *p = handle ? slot_payload(&handle->params, id) : nullptr;
    if (!p || !fragment || !destination)
        return ka_err_argument;
    ka_p2p_grid_summary r[3];
    level_results(p, *fragment, work_area, fragment_index, r);
    uint32_t computed[3 * PER_LEVEL];
    for (uint32_t level = 0; level < 3; ++level)
    {
        uint32_t *c = computed + PER_LEVEL * level;
        const int32_t at = static_cast<int32_t>(36 * level);
        c[ACROSS] = r[level].width;
        c[DOWN] = r[level].height;
        c[COLUMN] = r[level].x_phase;
        c[ROW] = r[level].y_phase;
        // The end is inclusive: a start of 4 with 10 cells of 16 gives 4 - 1 + 160 = 163. The cell
        // size is read from the payload, the same words the field table writes beside it, so the
        // end agrees with the size the section states.
        c[END_COLUMN] = r[level].x_phase - 1 + ka_p2p_load_u32(p + 20 + at) * r[level].width;
        c[END_ROW] = r[level].y_phase - 1 + ka_p2p_load_u32(p + 24 + at) * r[level].height;
    }
    ka_p2p_field_input in = {p, ka_p2p_slot_payload_size(ka_p2p_module_slot(ka_p2p_find_kernel_module(id), id))};
    // The input only points at the local array, so encoding has to finish before this function
    // returns. The count covers all three levels, since the field table refers to each of them.
    in.computed = computed;
    in.computed_count = 3 * PER_LEVEL;
    return ka_p2p_fields_encode(ka_p2p_fields_of(program_fields), in, destination, size);
}

ka_err ka_p2p_dvs_frame_grid(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                             const ka_p2p_fragment_desc *fragments, uint32_t fragment_count, void *frame_grid)
{
    const int32_t level = level_of(id);
    const uint8_t *p = slot_payload(params, id);
    // Only an unknown level or a missing record is reported. The status of the grid calculation
    // itself is dropped, so a success does not show that the rows hold a usable grid.
    if (level < 0 || !p)
        return ka_err_argument;
    (void)ka_p2p_grid_frame(level_grid(static_cast<uint32_t>(level)), p, fragments, fragment_count, frame_grid,
                            KA_P2P_GRID_REPORT_NONE, level_shift(p, static_cast<uint32_t>(level)));
    return ka_err_none;
}

ka_err ka_p2p_dvs_2_level_fill_fragment_param(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                              uint32_t fragment_index, const ka_p2p_fragment_desc *fragment,
                                              uint32_t size, void *entry, void *work_area)
{
    const int32_t level = level_of(id);
    const uint8_t *p = slot_payload(params, id);
    if (!p || level < 0)
        return ka_err_argument;
    if (!fragment || !entry || size < 4 * ENTRY_WORDS)
        return ka_err_not_found;
    // Uses the same calculation as the program section, including the work area rows, so both
    // describe the same cells for a fragment.
    ka_p2p_grid_summary r[3];
    level_results(p, *fragment, work_area, fragment_index, r);
    const ka_p2p_grid_summary &g = r[level];
    // The order is the entry's layout, 48 bytes in all. The start is made absolute by adding the
    // grid's phase to the fragment's start, and the cell counts appear twice, the second time with
    // two ones between them.
    const uint32_t words[ENTRY_WORDS] = {fragment->width,
                                         fragment->height,
                                         static_cast<uint32_t>(fragment->x + g.x_phase),
                                         static_cast<uint32_t>(fragment->y + g.y_phase),
                                         g.cell_width,
                                         g.cell_height,
                                         g.width,
                                         g.height,
                                         g.width,
                                         1,
                                         1,
                                         g.height};
    std::memcpy(entry, words, sizeof words);
    return ka_err_none;
}

ka_err ka_p2p_dvs_2_dvs_fill_fragment_param(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t,
                                            const ka_p2p_fragment_desc *, uint32_t size, void *entry, void *)
{
    const uint8_t *p = slot_payload(params, id);
    if (!p)
        return ka_err_argument;
    if (!entry || size == 0)
        return ka_err_not_found;
    // The groups give the entry one byte: the binning byte, widened to a word where the entry has room for one.
    uint8_t word[4] = {};
    // Only the low byte of the binning word is taken. Going through a zeroed word lets an entry of
    // 1 to 3 bytes receive a prefix of it, while a longer entry gets 4 bytes and keeps the rest.
    ka_p2p_store_u32(word, p[BINNING]);
    std::memcpy(entry, word, size < sizeof word ? size : sizeof word);
    return ka_err_none;
}

uint32_t ka_p2p_dvs_2_stats_section_size(const ka_p2p_param_table *params, const ka_p2p_fragment_desc *fragments,
                                         ka_p2p_kernel_id id, uint32_t section, void *work_area,
                                         uint32_t fragment_index)
{
    // The general level lookup would accept the other families as well; here their ids must end up
    // with size 0, so only the statistics range counts.
    const int32_t level = id >= KA_P2P_PSYS_KERNEL_ID_DVS_2_STATS_L0 && id <= KA_P2P_PSYS_KERNEL_ID_DVS_2_STATS_L2
                              ? id - KA_P2P_PSYS_KERNEL_ID_DVS_2_STATS_L0
                              : -1;
    const uint8_t *p = slot_payload(params, id);
    if (section != 0 || level < 0 || !p || !fragments || fragment_index >= KA_P2P_MAX_FRAGMENTS)
        return 0;
    // A level whose record holds no usable grid (no cells, or cells of no size) keeps the room of all its cells,
    // as the device's statistics need it.
    const int32_t at = 36 * level;
    // Tests grid width, grid height and both cell dimensions of the level. One zero among them is
    // enough for the full size.
    for (const int32_t word : {12, 16, 20, 24})
        if (ka_p2p_load_u32(p + word + at) == 0)
            return levels[level].cells * KA_P2P_DVS_CELL_BYTES;
    ka_p2p_grid_summary r[3];
    level_results(p, fragments[fragment_index], work_area, fragment_index, r);
    // With a usable record the size follows the fragment: 7 by 11 cells need room for 77. A grid
    // calculation that fails leaves zero counts and so a size of 0, unlike the unusable record
    // above, which keeps the full room.
    return uint32_t{r[level].width} * r[level].height * KA_P2P_DVS_CELL_BYTES;
}

// ---- The DVS operations by the names of their kernels --------------------------------------------------------

namespace
{

// A parameter table holding a DVS payload in the binning kernel's slot.
ka_p2p_param_table binning_table(const uint8_t *payload)
{
    // The other slots stay null. The table keeps the caller's pointer, not a copy, so the payload
    // must outlive the table.
    ka_p2p_param_table params{};
    params.slots[ka_p2p_module_slot(ka_p2p_find_kernel_module(KA_P2P_PSYS_KERNEL_ID_DVS_YBIN),
                                    KA_P2P_PSYS_KERNEL_ID_DVS_YBIN)] = payload;
    return params;
}

} // namespace

ka_err ka_p2p_dvs_param_in_encode(const uint8_t *payload, uint32_t section, void *destination, uint32_t size)
{
    const ka_p2p_param_table params = binning_table(payload);
    return ka_p2p_module_param_in_encode(&params, KA_P2P_PSYS_KERNEL_ID_DVS_YBIN, section, destination, size);
}

ka_err ka_p2p_dvs_param_in_decode(uint32_t section, const void *source, uint32_t size, uint8_t *payload)
{
    // The table itself is temporary; what matters is the payload it points to, which the caller
    // supplies as writable memory.
    ka_p2p_param_table params = binning_table(payload);
    return ka_p2p_module_param_in_decode(&params, KA_P2P_PSYS_KERNEL_ID_DVS_YBIN, section, source, size);
}

ka_err ka_p2p_dvs_program_decode(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                 ka_p2p_param_table *params)
{
    return ka_p2p_module_program_decode(id, section, source, size, params);
}

ka_err ka_p2p_dvs_level_out_spatial_param_out_decode(ka_p2p_kernel_id id, uint32_t section, const void *source,
                                                     uint32_t size, uint32_t row_stride, uint32_t grid_width,
                                                     uint32_t grid_height, uint32_t fragment_count,
                                                     const ka_p2p_fragment_desc *fragments, const void *frame_grid,
                                                     ka_p2p_decode_cache *cache, void *level_buffer)
{
    // The id travels along unchanged because the shared decoder derives from it both the level and
    // which section holds the image.
    return ka_p2p_dvs_spatial_param_out_decode_ex(id, section, source, size, row_stride, grid_width, grid_height,
                                                  fragment_count, fragments, frame_grid, cache, level_buffer);
}

ka_err ka_p2p_dvs_2_mv_spatial_param_out_decode(ka_p2p_kernel_id id, uint32_t section, const void *source,
                                                uint32_t size, uint32_t row_stride, uint32_t grid_width,
                                                uint32_t grid_height, uint32_t fragment_count,
                                                const ka_p2p_fragment_desc *fragments, const void *frame_grid,
                                                ka_p2p_decode_cache *cache, void *level_buffer)
{
    return ka_p2p_dvs_spatial_param_out_decode_ex(id, section, source, size, row_stride, grid_width, grid_height,
                                                  fragment_count, fragments, frame_grid, cache, level_buffer);
}

uint32_t ka_p2p_dvs_2_stats_param_out_section_size(const ka_p2p_param_table *params,
                                                   const ka_p2p_fragment_desc *fragments, ka_p2p_kernel_id id,
                                                   uint32_t section, void *work_area, uint32_t fragment_index)
{
    return ka_p2p_dvs_2_stats_section_size(params, fragments, id, section, work_area, fragment_index);
}

uint32_t ka_p2p_dvs_2_stats_program_section_size(const ka_p2p_param_table *params,
                                                 const ka_p2p_fragment_desc *fragments, ka_p2p_kernel_id id,
                                                 uint32_t section, void *work_area, uint32_t fragment_index)
{
    // Gives the same size as the output-section query, as both go through one calculation; a
    // change for one of them affects the other.
    return ka_p2p_dvs_2_stats_section_size(params, fragments, id, section, work_area, fragment_index);
}
