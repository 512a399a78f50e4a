// White-balance, focus and AE grid statistics of the input system's 3A unit and of the ISA's statistics units:
// their configuration, the per-fragment program words, and the decoders of the firmware's per-cell results into
// decode-cache blocks 102 and 101. The cell formats are tables; ka_p2p_read_cells does the reading.
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_kernel_table.h"
#include "p2p/kernels/ka_p2p_stats_grid.h"

#include "p2p/ka_p2p_kernel_ids.h"

#include <cstdint>
#include <iterator>

namespace
{

// One destination plane inside a decode-cache block.
struct plane_row
{
    uint32_t offset; // bytes from the block start
    // Counted in 4-byte values, not bytes: a plane of 6912 values takes 27648 bytes, so the one at
    // offset 16 ends at 27664, where the next begins. Offsets and capacities in the tables below
    // have to be changed together.
    uint32_t capacity;
};

// Ties a kernel to its cache block, the planes in that block and one cell layout per section. The
// layouts name planes by their index in `planes`.
struct stats_kernel
{
    ka_p2p_kernel_id id;
    uint32_t cache_block;
    const plane_row *planes;
    uint32_t plane_count;
    const ka_p2p_cell_layout *sections;
    uint32_t section_count;
    // Section 0 read as `flagged` when the u32 at `flag` of the payload in `slot` is 1 (-1: no such choice).
    int16_t slot = -1;
    // A byte offset into the payload. It is read only when `flagged` is set.
    int32_t flag = -1;
    const ka_p2p_cell_layout *flagged = nullptr;
};

// White balance: eight byte planes of the 8-byte cells, then the four planes that section 1's bytes go to in turn.
constexpr plane_row awb_planes[] = {
    {16, 6912},     {27664, 6912},  {55312, 6912},  {82960, 6912},  {110608, 6912}, {138256, 6912},
    {165904, 6912}, {193552, 6912}, {221200, 1728}, {228112, 1728}, {235024, 1728}, {241936, 1728},
};
// The rows give bit offset, bit width and plane, so {24, 8, 3} moves byte 3 of each cell into
// plane 3.
constexpr ka_p2p_cell_field awb_cells[] = {
    {0, 8, 0}, {8, 8, 1}, {16, 8, 2}, {24, 8, 3}, {32, 8, 4}, {40, 8, 5}, {48, 8, 6}, {56, 8, 7},
};
// Spreads single bytes over the four planes from 8 on. Their capacity of 1728 each makes 6912
// together, as many values as one of the planes 0 to 7.
constexpr ka_p2p_cell_field awb_bytes[] = {{0, 8, 8, 0, 4}};
// Indexed by section number. Entry 0 also serves the ISA white-balance unit as its `flagged`
// layout.
constexpr ka_p2p_cell_layout awb_sections[] = {
    {8, 1, awb_cells, std::size(awb_cells)},
    {1, 1, awb_bytes, std::size(awb_bytes)},
};

// Focus: four 12-bit values of section 0's cells, three of section 1's.
constexpr plane_row af_planes[] = {
    {16, 1024}, {4112, 1024}, {8208, 1024}, {12304, 1024}, {16400, 1024}, {20496, 1024}, {24592, 1024},
};
// The 12-bit values are packed without gaps, so they straddle bytes: the second starts at bit 12,
// in the upper half of byte 1. The four use 48 of the cell's 64 bits.
constexpr ka_p2p_cell_field af_cells_0[] = {{0, 12, 0}, {12, 12, 1}, {24, 12, 2}, {36, 12, 3}};
// Goes on at plane 4, so the two sections fill the same cache block without overwriting each
// other.
constexpr ka_p2p_cell_field af_cells_1[] = {{0, 12, 4}, {12, 12, 5}, {24, 12, 6}};
constexpr ka_p2p_cell_layout af_sections[] = {
    {8, 1, af_cells_0, std::size(af_cells_0)},
    {8, 1, af_cells_1, std::size(af_cells_1)},
};

// The ISA units: white balance gives four u16 values per cell, or the eight bytes of the 4x4 colour pattern when
// its pattern flag is set; focus gives four u16 values in both sections, the fourth of section 1 unused.
constexpr ka_p2p_cell_field awb_words[] = {{0, 16, 0}, {16, 16, 1}, {32, 16, 2}, {48, 16, 3}};
// Section 0 fills planes 0 to 3 only. Planes 4 to 7 are not written from it unless the pattern
// flag selects the eight-byte layout instead.
constexpr ka_p2p_cell_layout isa_awb_sections[] = {
    {8, 1, awb_words, std::size(awb_words)},
    {1, 1, awb_bytes, std::size(awb_bytes)},
};
// Uses the same plane numbers as af_cells_0, so focus values of both unit families end up at the
// same places of the cache block although their cells are packed differently.
constexpr ka_p2p_cell_field af_words_0[] = {{0, 16, 0}, {16, 16, 1}, {32, 16, 2}, {48, 16, 3}};
constexpr ka_p2p_cell_field af_words_1[] = {{0, 16, 4}, {16, 16, 5}, {32, 16, 6}};
constexpr ka_p2p_cell_layout isa_af_sections[] = {
    {8, 1, af_words_0, std::size(af_words_0)},
    {8, 1, af_words_1, std::size(af_words_1)},
};

// The same slot number appears as AWB_SLOT and in the white-balance row of grid_kernels below; the
// three have to stay equal.
constexpr int16_t AWB_STATISTICS_SLOT = 118;
// Byte offset of the pattern flag in the payload. isa_awb_param_in encodes the same word into bit
// 24 of its first section word.
constexpr int32_t AWB_PATTERN_FLAG = 180;

// The ISYS and ISA variants of a statistic share the cache block and the planes and differ only in
// their cell layouts. Whichever is decoded last therefore overwrites the results of the other.
constexpr stats_kernel stats_kernels[] = {
    {KA_P2P_ISYS_KERNEL_ID_3A_STAT_AWB, KA_P2P_CACHE_AWB, awb_planes, std::size(awb_planes), awb_sections,
     std::size(awb_sections)},
    {KA_P2P_ISYS_KERNEL_ID_3A_STAT_AF, KA_P2P_CACHE_AF, af_planes, std::size(af_planes), af_sections,
     std::size(af_sections)},
    {KA_P2P_ISA_KERNEL_ID_AWB_STATISTICS, KA_P2P_CACHE_AWB, awb_planes, std::size(awb_planes), isa_awb_sections,
     std::size(isa_awb_sections), AWB_STATISTICS_SLOT, AWB_PATTERN_FLAG, &awb_sections[0]},
    {KA_P2P_ISA_KERNEL_ID_AF_STATISTICS, KA_P2P_CACHE_AF, af_planes, std::size(af_planes), isa_af_sections,
     std::size(isa_af_sections)},
};

// Equals the length of awb_planes, the longest plane table. The decoder fills a local array of
// this size by plane_count, so a longer table needs a larger value here.
constexpr uint32_t MAX_PLANES = 12;

} // namespace

// Looks up the kernel, turns its plane offsets into addresses within the cache block, picks the
// cell layout and leaves the reading to ka_p2p_read_cells. An id outside the table succeeds
// without reading anything.
ka_err ka_p2p_3a_stat_spatial_param_out_decode(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                               const void *source, uint32_t size, uint32_t row_stride,
                                               uint32_t grid_width, uint32_t grid_height, ka_p2p_decode_cache *cache,
                                               void *)
{
    for (const stats_kernel &k : stats_kernels)
    {
        if (k.id != id)
            continue;
        // A section this kernel does not decode is skipped as a success, before the cache is even
        // required.
        if (section >= k.section_count)
            return ka_err_none;
        if (!cache || !cache->blocks[k.cache_block])
            return ka_err_argument;
        ka_p2p_cell_plane planes[MAX_PLANES];
        // Each plane starts at its byte offset in the block; the capacity goes along to bound what
        // is written.
        for (uint32_t p = 0; p < k.plane_count; ++p)
            planes[p] = {cache->blocks[k.cache_block] + k.planes[p].offset, k.planes[p].capacity, 4, 4};
        const ka_p2p_cell_layout *layout = &k.sections[section];
        // k.flagged has to be tested before the slot is used, because kernels without that choice
        // hold slot -1. With null params or an empty slot the default layout stays in place.
        if (section == 0 && k.flagged && params && params->slots[k.slot] &&
            ka_p2p_load_u32(params->slots[k.slot] + k.flag) == 1)
            layout = k.flagged;
        // Cells past a plane's capacity are dropped, and a grid whose rows lie past the section reads nothing.
        return ka_p2p_read_cells(*layout, source, size, row_stride, grid_width, {0, 0, grid_width, grid_height}, planes,
                                 k.plane_count);
    }
    return ka_err_none;
}

// ---- Grids, program words and fragment entries ---------------------------------------------------------------

namespace
{

// Three 32-bit words: the program tables below use the word numbers 0 to 2. Sections of any other
// size are refused by the encoder and the decoder.
constexpr uint32_t PROGRAM_SIZE = 12;
// One fragment entry is 12 words, or 48 bytes.
constexpr uint32_t ENTRY_WORDS = 12;

// Plain rows give payload byte, section word, first bit and width, so {8, 0, 16, 3} puts 3 bits of
// payload word 8 at bit 16 of word 0. Computed rows name a grid value first, then word, bit and
// width, and after them the payload byte that belongs to the value. Word 0 holds the grid's shape,
// word 1 its start and word 2 its end.
constexpr ka_p2p_field awb_program[] = {
    ka_p2p_field_computed(KA_P2P_GRID_ACROSS, 0, 0, 7, 0, 0),
    ka_p2p_field_computed(KA_P2P_GRID_DOWN, 0, 8, 7, 4, 0),
    {8, 0, 16, 3},
    {12, 0, 19, 3},
    ka_p2p_field_computed(KA_P2P_GRID_PER_STRIPE, 0, 22, 4, 16, 0),
    {20, 0, 28, 1},
    ka_p2p_field_constant(0, 29, 1, 0),
    {24, 0, 30, 1},
    ka_p2p_field_computed(KA_P2P_GRID_COLUMN, 1, 0, 14, 28, 0),
    ka_p2p_field_computed(KA_P2P_GRID_ROW, 1, 16, 14, 32, 0),
    ka_p2p_field_computed(KA_P2P_GRID_END_COLUMN, 2, 0, 14, 36, 0),
    ka_p2p_field_computed(KA_P2P_GRID_END_ROW, 2, 16, 14, 40, 0),
};

// Compared with white balance, the two cell-size fields are one bit wider, which moves the
// per-stripe count to bit 24, and a third switch is copied from payload byte 28. That pushes the
// start words to bytes 32 and 36, as the grid source of this kernel in grid_kernels also says.
constexpr ka_p2p_field af_program[] = {
    ka_p2p_field_computed(KA_P2P_GRID_ACROSS, 0, 0, 7, 0, 0),
    ka_p2p_field_computed(KA_P2P_GRID_DOWN, 0, 8, 7, 4, 0),
    {8, 0, 16, 4},
    {12, 0, 20, 4},
    ka_p2p_field_computed(KA_P2P_GRID_PER_STRIPE, 0, 24, 4, 16, 0),
    {20, 0, 28, 1},
    {24, 0, 29, 1},
    {28, 0, 30, 1},
    ka_p2p_field_computed(KA_P2P_GRID_COLUMN, 1, 0, 14, 32, 0),
    ka_p2p_field_computed(KA_P2P_GRID_ROW, 1, 16, 14, 36, 0),
    ka_p2p_field_computed(KA_P2P_GRID_END_COLUMN, 2, 0, 14, 40, 0),
    ka_p2p_field_computed(KA_P2P_GRID_END_ROW, 2, 16, 14, 44, 0),
};

// The grid words begin at payload byte 3072 because the weight grid comes first: 768 weights of 4
// bytes each. The counts are 8 bits wide here, and there is no per-stripe count.
constexpr ka_p2p_field ae_program[] = {
    ka_p2p_field_computed(KA_P2P_GRID_ACROSS, 0, 0, 8, 3072, 0),
    ka_p2p_field_computed(KA_P2P_GRID_DOWN, 0, 8, 8, 3076, 0),
    {3080, 0, 16, 4},
    {3084, 0, 20, 4},
    {3088, 0, 29, 1},
    {3092, 0, 30, 1},
    ka_p2p_field_constant(0, 31, 1, 0),
    ka_p2p_field_computed(KA_P2P_GRID_COLUMN, 1, 0, 14, 3096, 0),
    ka_p2p_field_computed(KA_P2P_GRID_ROW, 1, 16, 14, 3100, 0),
    ka_p2p_field_computed(KA_P2P_GRID_END_COLUMN, 2, 0, 14, 3104, 0),
    ka_p2p_field_computed(KA_P2P_GRID_END_ROW, 2, 16, 14, 3108, 0),
};

// White-balance configuration: the switches and the thresholds of the statistics unit.
constexpr ka_p2p_field awb_param_in[] = {
    {44, 0, 0, 2},
    ka_p2p_field_run(48, 1, 0, 3, 8, 4, 0, 4),
    ka_p2p_field_run(80, 2, 0, 3, 8, 4, 0, 4),
    ka_p2p_field_run(112, 3, 0, 12, 8, 4, 0, 16),
    ka_p2p_field_run(144, 7, 0, 5, 4, 4, 0, 8),
    ka_p2p_field_run(160, 8, 0, 5, 4, 4, 0, 8),
    {176, 9, 0, 3},
};

// Focus configuration: the filter settings and the seven filter groups of 28 parameter bytes each.
#define KA_P2P_AF_FILTER_GROUP(g)                                                                                      \
    ka_p2p_field_run(200 + 28 * (g), 11 + 3 * (g), 0, 8, 6, 4, 0, 8), ka_p2p_field                                     \
    {                                                                                                                  \
        224 + 28 * (g), 13 + 3 * (g), 0, 10                                                                            \
    }

// Run rows give payload byte, first word, first bit, width, count, payload step, flags and bit
// step. The rows before the groups fill words 0 to 10. Group g takes three words from 11 + 3 * g
// and 28 payload bytes from 200 + 28 * g, so group 6 ends at word 31 and byte 396, where the last
// run starts. Word 33 is the last, giving the 136 bytes of the section.
constexpr ka_p2p_field af_param_in[] = {
    ka_p2p_field_run(48, 0, 0, 4, 4, 4, 0, 8),
    ka_p2p_field_run(64, 1, 0, 4, 3, 4, 0, 8),
    ka_p2p_field_run(76, 2, 0, 6, 16, 4, 0, 8),
    ka_p2p_field_u16(140, 12),
    ka_p2p_field_u16(144, 13),
    {148, 7, 0, 4},
    {152, 7, 4, 4},
    ka_p2p_field_run(156, 8, 0, 4, 8, 4, 0, 4),
    ka_p2p_field_u16(188, 18),
    ka_p2p_field_u16(192, 19),
    ka_p2p_field_u16(196, 20),
    KA_P2P_AF_FILTER_GROUP(0),
    KA_P2P_AF_FILTER_GROUP(1),
    KA_P2P_AF_FILTER_GROUP(2),
    KA_P2P_AF_FILTER_GROUP(3),
    KA_P2P_AF_FILTER_GROUP(4),
    KA_P2P_AF_FILTER_GROUP(5),
    KA_P2P_AF_FILTER_GROUP(6),
    ka_p2p_field_run(396, 32, 0, 4, 7, 4, 0, 4),
    {424, 33, 0, 2},
};

#undef KA_P2P_AF_FILTER_GROUP

// Follows the grid words of the same payload, whose last one is at byte 3108. One word for the
// mode and two words of eight 3-bit values, packed 4 bits apart, make up the 12-byte section.
constexpr ka_p2p_field ae_param_in[] = {
    {3112, 0, 0, 2},
    ka_p2p_field_run(3116, 1, 0, 3, 8, 4, 0, 4),
    ka_p2p_field_run(3148, 2, 0, 3, 8, 4, 0, 4),
};

// The first run puts eight values 16 bits apart into words 0 to 3, the second twelve signed ones
// into words 4 to 9. No row covers words 10 and 11. The 32 signed values then start at word 12 and
// reach word 27, and the last row lands in word 30, for 124 bytes in all.
constexpr ka_p2p_field ae_ccm_param_in[] = {
    ka_p2p_field_run(0, 0, 0, 11, 8, 4, 0, 16),
    ka_p2p_field_run(32, 4, 0, 10, 12, 4, KA_P2P_FIELD_SIGNED, 16),
    ka_p2p_field_run(80, 12, 0, 10, 32, 4, KA_P2P_FIELD_SIGNED, 16),
    {208, 28, 0, 2},
    {212, 28, 4, 1},
    ka_p2p_field_run(216, 29, 0, 3, 8, 4, 0, 4),
    ka_p2p_field_run(248, 30, 0, 3, 8, 4, 0, 4),
};

// ISA statistics units: the program words of a fragment's part of the grid, decoded back into the grid words.
constexpr ka_p2p_field isa_awb_program[] = {
    ka_p2p_field_computed(KA_P2P_GRID_ACROSS, 0, 0, 7, 0, 0),
    ka_p2p_field_computed(KA_P2P_GRID_DOWN, 0, 8, 7, 4, 0),
    ka_p2p_field_computed(KA_P2P_GRID_PER_STRIPE, 0, 16, 4, 16, 0),
    ka_p2p_field_computed(KA_P2P_GRID_COLUMN, 1, 0, 14, 28, 0),
    ka_p2p_field_computed(KA_P2P_GRID_ROW, 1, 16, 14, 32, 0),
    ka_p2p_field_computed(KA_P2P_GRID_END_COLUMN, 2, 0, 14, 36, 0),
    ka_p2p_field_computed(KA_P2P_GRID_END_ROW, 2, 16, 14, 40, 0),
};
// The counts are narrower than those of the ISYS focus unit: 6 and 5 bits for the grid size and 2
// for the stripe count. The start words are at bytes 28 and 32 here, not 32 and 36.
constexpr ka_p2p_field isa_af_program[] = {
    ka_p2p_field_computed(KA_P2P_GRID_ACROSS, 0, 0, 6, 0, 0),
    ka_p2p_field_computed(KA_P2P_GRID_DOWN, 0, 8, 5, 4, 0),
    ka_p2p_field_computed(KA_P2P_GRID_PER_STRIPE, 0, 16, 2, 16, 0),
    ka_p2p_field_computed(KA_P2P_GRID_COLUMN, 1, 0, 14, 28, 0),
    ka_p2p_field_computed(KA_P2P_GRID_ROW, 1, 16, 14, 32, 0),
    ka_p2p_field_computed(KA_P2P_GRID_END_COLUMN, 2, 0, 14, 36, 0),
    ka_p2p_field_computed(KA_P2P_GRID_END_ROW, 2, 16, 14, 40, 0),
};
// Start and end take the full 16 bits of each half word, where the other program tables use 14.
// The payload bytes are those of ae_program, behind the weight grid.
constexpr ka_p2p_field isa_ae_program[] = {
    ka_p2p_field_computed(KA_P2P_GRID_ACROSS, 0, 0, 6, 3072, 0),
    ka_p2p_field_computed(KA_P2P_GRID_DOWN, 0, 8, 5, 3076, 0),
    ka_p2p_field_computed(KA_P2P_GRID_COLUMN, 1, 0, 16, 3096, 0),
    ka_p2p_field_computed(KA_P2P_GRID_ROW, 1, 16, 16, 3100, 0),
    ka_p2p_field_computed(KA_P2P_GRID_END_COLUMN, 2, 0, 16, 3104, 0),
    ka_p2p_field_computed(KA_P2P_GRID_END_ROW, 2, 16, 16, 3108, 0),
};

// When a kernel places its grid on the fragment.
enum class grid_when : uint8_t
{
    always,     // whatever the enable word holds
    enable_one, // the enable word is 1
    enable_any, // the enable word is not 0
};

// What each statistics kernel's grid and program differ in.
struct grid_kernel
{
    ka_p2p_kernel_id id;
    // Payload offsets and limits for the grid calculation. In the first row of the table below,
    // the grid size is at bytes 0 and 4, the cell sizes at 8 and 12 and the start at 28 and 32.
    // These offsets have to match the payload bytes named in the kernel's program table.
    ka_p2p_grid_source grid;
    uint32_t enable;     // payload word that enables the grid
    // Applies to the fragment entry alone; the program words go by program_grid, and the two may
    // differ for one kernel.
    bool enable_any;     // the fragment entry takes any non-zero enable, not only 1
    bool entry_offsets;  // the fragment entry adds the first cell's offsets to the start
    bool entry_on_error; // the fragment entry is written also when the calculation fails
    ka_p2p_field_table program;
    grid_when program_grid = grid_when::enable_one;
    int16_t slot = -1;         // the registered kernels' own parameter slot (-1: the module's)
    bool signed_phase = false; // the entry adds the first cell's offsets as signed 16-bit values
};

// An enable word of 2 shows how the switches combine. The ISYS white-balance kernel then
// calculates a grid for its fragment entry but not for its program words, the ISA kernels do so
// for both, and ISYS AE does so for the program words only. The ISYS rows leave the slot at -1 and
// get it from their kernel module.
constexpr grid_kernel grid_kernels[] = {
    {KA_P2P_ISYS_KERNEL_ID_3A_STAT_AWB,
     {0, 4, 8, 12, true, 1, 28, 32, KA_P2P_GRID_WHOLE_CELLS, 1, 160},
     20,
     true,
     false,
     true,
     ka_p2p_fields_of(awb_program)},
    {KA_P2P_ISYS_KERNEL_ID_3A_STAT_AF,
     {0, 4, 8, 12, true, 1, 32, 36, KA_P2P_GRID_WHOLE_CELLS, 1, 32},
     24,
     false,
     true,
     false,
     ka_p2p_fields_of(af_program)},
    {KA_P2P_ISYS_KERNEL_ID_3A_STAT_AE,
     {3072, 3076, 3080, 3084, true, 1, 3096, 3100, KA_P2P_GRID_WHOLE_CELLS, 1, 1},
     3088,
     false,
     false,
     false,
     ka_p2p_fields_of(ae_program),
     grid_when::always},
    {KA_P2P_ISA_KERNEL_ID_AWB_STATISTICS,
     {0, 4, 8, 12, true, 1, 28, 32, KA_P2P_GRID_WHOLE_CELLS, 1, 160},
     20,
     true,
     true,
     false,
     ka_p2p_fields_of(isa_awb_program),
     grid_when::enable_any,
     118,
     true},
    {KA_P2P_ISA_KERNEL_ID_AE_STATISTICS,
     {3072, 3076, 3080, 3084, true, 1, 3096, 3100, KA_P2P_GRID_WHOLE_CELLS, 1, 1},
     3088,
     true,
     true,
     false,
     ka_p2p_fields_of(isa_ae_program),
     grid_when::enable_any,
     125,
     true},
    {KA_P2P_ISA_KERNEL_ID_AF_STATISTICS,
     {0, 4, 8, 12, true, 1, 28, 32, KA_P2P_GRID_WHOLE_CELLS, 1, 32},
     24,
     true,
     true,
     false,
     ka_p2p_fields_of(isa_af_program),
     grid_when::enable_any,
     126,
     true},
};

// Returns null for ids without a grid, such as the AE CCM kernel, whose tables are in this family
// but which has no row.
const grid_kernel *grid_kernel_of(ka_p2p_kernel_id id)
{
    for (const grid_kernel &k : grid_kernels)
        if (k.id == id)
            return &k;
    return nullptr;
}

// A slot in grid_kernels wins over the one the kernel module reports. Returns null when there is
// no slot, params is null or the slot is empty. The optional size is that of the slot itself, so
// it can be non-zero although the payload is null.
const uint8_t *slot_payload(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t *size = nullptr)
{
    const grid_kernel *k = grid_kernel_of(id);
    const int32_t slot = k && k->slot >= 0 ? k->slot : ka_p2p_module_slot(ka_p2p_find_kernel_module(id), id);
    if (size)
        *size = slot >= 0 ? ka_p2p_slot_payload_size(static_cast<uint32_t>(slot)) : 0;
    return slot >= 0 && params ? params->slots[slot] : nullptr;
}

constexpr uint32_t AE_WEIGHT_PLANES = 8;
// 768 weights, each stored as a 32-bit word in the payload and as 4 bits in the section.
constexpr uint32_t AE_WEIGHT_CELLS = 8 * 96;
// Two weights per byte: 768 / 2 = 384.
constexpr uint32_t AE_WEIGHT_SECTION = 384;

// Byte offset of a cell's weight in the payload. Neighbouring cells go to successive planes: cell
// 10 is word 1 of plane 2, at 384 * 2 + 4 = 772. The 384 here is the size of a plane of 96 words,
// which only happens to equal AE_WEIGHT_SECTION. The last cell, 767, is at byte 3068, just before
// the grid width at 3072.
uint32_t weight_at(uint32_t cell)
{
    return 384 * (cell % AE_WEIGHT_PLANES) + 4 * (cell / AE_WEIGHT_PLANES);
}

// The fragment's block of the weight grid as nibbles, from its row of the work area.
ka_err encode_weights(const uint8_t *p, const ka_p2p_grid_rect &row, uint8_t *out)
{
    // The nibbles are combined with OR below, so the section must start at zero. Cells that are
    // skipped and an empty rectangle also leave zeros behind.
    std::memset(out, 0, AE_WEIGHT_SECTION);
    const uint32_t grid_width = ka_p2p_load_u32(p + 3072);
    for (uint32_t r = row.first_row; r < uint32_t{row.first_row} + row.height; ++r)
        for (uint32_t c = row.first_column; c < uint32_t{row.first_column} + row.width; ++c)
        {
            // Position in the whole grid, which selects the weight to read. For a block of 16
            // columns starting at column 16 of a 32-wide grid, the first cell of the block's
            // second row is cell 48.
            const uint64_t cell = static_cast<uint64_t>(r) * grid_width + c;
            // Position within the fragment's block, which selects the nibble to write. The cell in
            // that example gets k = 16, so the output is packed without gaps for the columns of
            // other fragments.
            const uint64_t k = static_cast<uint64_t>(r - row.first_row) * row.width + (c - row.first_column);
            // Cells past the weight grid and nibbles past the section have no place.
            if (cell >= AE_WEIGHT_CELLS || k >= 2 * AE_WEIGHT_SECTION)
                continue;
            const uint32_t weight = ka_p2p_load_u32(p + weight_at(static_cast<uint32_t>(cell))) & 15;
            // Even positions use the low nibble and odd ones the high nibble: k = 5 goes to bits 4
            // to 7 of byte 2.
            out[k / 2] = static_cast<uint8_t>(out[k / 2] | weight << (4 * (k % 2)));
        }
    return ka_err_none;
}

} // namespace

// The 40 bytes are the words 0 to 9 that awb_param_in fills. The 20 at the end of its row is the
// payload offset of the enable word, as in grid_kernels.
const ka_p2p_section_layout ka_p2p_3a_stat_awb_sections[2] = {
    // Configured only while the unit is enabled; the core hands the section over zero-filled.
    {KA_P2P_SECTION_PARAM_IN, 0, 40, {}, ka_p2p_fields_of(awb_param_in), 20},
    {KA_P2P_SECTION_PROGRAM, 0, PROGRAM_SIZE, ka_p2p_fields_of(awb_program)},
};
// The 136 bytes correspond to words 0 to 33 of af_param_in; a row added past word 33 needs a
// larger size here.
const ka_p2p_section_layout ka_p2p_3a_stat_af_sections[2] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 136, ka_p2p_fields_of(af_param_in)},
    {KA_P2P_SECTION_PROGRAM, 0, PROGRAM_SIZE, ka_p2p_fields_of(af_program)},
};
// Covers the configuration and the program words only. The weight section is not listed:
// program_encode writes it and ka_p2p_3a_stat_ae_program_decode reads it back.
const ka_p2p_section_layout ka_p2p_3a_stat_ae_sections[2] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 12, ka_p2p_fields_of(ae_param_in)},
    {KA_P2P_SECTION_PROGRAM, 0, PROGRAM_SIZE, ka_p2p_fields_of(ae_program)},
};
// The weight grid: 4-bit weights in eight planes of 96 words.
const ka_p2p_field ka_p2p_3a_stat_ae_weight_checks[1] = {
    ka_p2p_field_ranged(ka_p2p_field_run(0, 0, 0, 4, AE_WEIGHT_CELLS, 4, KA_P2P_FIELD_NO_DECODE), 0, 15),
};
// A single configuration section and no program words, in line with the kernel having no row in
// grid_kernels.
const ka_p2p_section_layout ka_p2p_3a_stat_ae_ccm_sections[1] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 124, ka_p2p_fields_of(ae_ccm_param_in)},
};

KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_3a_stat_af_param_in_encode, ka_p2p_3a_stat_af_param_in_decode,
                           KA_P2P_ISYS_KERNEL_ID_3A_STAT_AF)
KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_3a_stat_ae_param_in_encode, ka_p2p_3a_stat_ae_param_in_decode,
                           KA_P2P_ISYS_KERNEL_ID_3A_STAT_AE)
KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_3a_stat_ae_ccm_param_in_encode, ka_p2p_3a_stat_ae_ccm_param_in_decode,
                           KA_P2P_ISYS_KERNEL_ID_3A_STAT_AE_CCM)
KA_P2P_DEFINE_CHECK(ka_p2p_3a_stat_awb_check_params, KA_P2P_ISYS_KERNEL_ID_3A_STAT_AWB)
KA_P2P_DEFINE_CHECK(ka_p2p_3a_stat_af_check_params, KA_P2P_ISYS_KERNEL_ID_3A_STAT_AF)
KA_P2P_DEFINE_CHECK(ka_p2p_3a_stat_ae_check_params, KA_P2P_ISYS_KERNEL_ID_3A_STAT_AE)
KA_P2P_DEFINE_CHECK(ka_p2p_3a_stat_ae_ccm_check_params, KA_P2P_ISYS_KERNEL_ID_3A_STAT_AE_CCM)

KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_3a_stat_awb_param_in_encode, ka_p2p_3a_stat_awb_param_in_decode,
                           KA_P2P_ISYS_KERNEL_ID_3A_STAT_AWB)

namespace
{

// The two AE kernels have a second program section holding the weight grid; for the others section
// 1 is refused as not found.
bool has_weights(ka_p2p_kernel_id id)
{
    return id == KA_P2P_ISYS_KERNEL_ID_3A_STAT_AE || id == KA_P2P_ISA_KERNEL_ID_AE_STATISTICS;
}

// Decides whether the program words get a calculated grid. With an enable word of 2, enable_one
// gives false and enable_any true, while `always` is true even for 0. The payload must not be
// null.
bool grid_placed(const grid_kernel &k, const uint8_t *p)
{
    const uint32_t enable = ka_p2p_load_u32(p + k.enable);
    return k.program_grid == grid_when::always || (k.program_grid == grid_when::enable_one ? enable == 1 : enable != 0);
}

// Encodes either the three program words (section 0) or, for AE, the fragment's share of the
// weight grid (section 1). Section 0 must come first for each fragment, because section 1 reads
// the rectangle that it recorded in the work area.
ka_err program_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                      const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size, void *work_area,
                      uint32_t fragment_index)
{
    const grid_kernel *k = grid_kernel_of(id);
    // Section number and size have to match exactly, which also guarantees the space the encoders
    // write to.
    const bool words = section == 0 && size == PROGRAM_SIZE;
    const bool weights = has_weights(id) && section == 1 && size == AE_WEIGHT_SECTION;
    if (!k || (!words && !weights))
        return ka_err_not_found;
    uint32_t payload_size = 0;
    const uint8_t *p = slot_payload(params, id, &payload_size);
    if (!p || !fragment || !destination)
        return ka_err_argument;
    // Tested before the work area is indexed by fragment.
    if (fragment_index >= KA_P2P_MAX_FRAGMENTS)
        return ka_err_not_found;
    // The caller's work area is an array of rectangles with one element per fragment. It has to
    // persist between the calls for the sections of a frame.
    auto *rows = static_cast<ka_p2p_grid_rect *>(work_area);
    // Only weight sections get here, since other uses of section 1 were refused above. Without a
    // work area the rectangle is empty and the section comes out all zero.
    if (section == 1)
    {
        // The block that section 0 of this fragment recorded.
        const ka_p2p_grid_rect row = rows ? rows[fragment_index] : ka_p2p_grid_rect{};
        return encode_weights(p, row, static_cast<uint8_t *>(destination));
    }
    ka_p2p_grid_summary r = {};
    // The ISYS AE unit always calculates its grid; the others only while enabled.
    const bool grid = grid_placed(*k, p);
    // The shared array is passed on purpose: it receives this fragment's rectangle for section 1
    // and shows the calculation the parts of the other fragments.
    if (grid)
        if (const ka_err status = ka_p2p_grid_of_fragment(k->grid, p, *fragment, rows, fragment_index, &r);
            status != ka_err_none)
            return status;
    uint32_t computed[KA_P2P_GRID_VALUES];
    // Runs for a grid that was not placed too, with a zeroed summary, so that the computed rows of
    // the table have defined values to read.
    ka_p2p_grid_values_of(r, ka_p2p_load_u32(p + k->grid.cell_width), ka_p2p_load_u32(p + k->grid.cell_height),
                          computed);
    // A grid that is not calculated has no last pixel either.
    if (!grid)
        computed[KA_P2P_GRID_END_COLUMN] = computed[KA_P2P_GRID_END_ROW] = 0;
    // Plain rows of the program table take their values from the payload, computed rows from the
    // array set next.
    ka_p2p_field_input in = {p, payload_size};
    in.computed = computed;
    in.computed_count = KA_P2P_GRID_VALUES;
    return ka_p2p_fields_encode(k->program, in, destination, size);
}

} // namespace

// Entry point by kernel id for callers that hold a handle. An id without a grid is answered first,
// with not found; a null handle then becomes null params and ends as an argument error.
ka_err ka_p2p_3a_stat_program_encode(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                     const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size,
                                     void *work_area, uint32_t fragment_index)
{
    if (!grid_kernel_of(id))
        return ka_err_not_found;
    return program_encode(handle ? &handle->params : nullptr, id, section, fragment, destination, size, work_area,
                          fragment_index);
}

// Inverse of program_encode for the AE kernels, writing into the payload. Decode section 0 before
// section 1: the weight loop takes the grid size from payload words 3072 and 3076, which belong to
// the count rows of section 0.
ka_err ka_p2p_3a_stat_ae_program_decode(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                        ka_p2p_param_table *params)
{
    uint32_t payload_size = 0;
    // slot_payload returns a const pointer because the encoders share it. The params passed in
    // here are mutable, so removing the const is legitimate.
    auto *p = const_cast<uint8_t *>(slot_payload(params, id, &payload_size));
    if (!p)
        return ka_err_argument;
    const grid_kernel *k = grid_kernel_of(id);
    // A kernel that has a module slot but no row in grid_kernels is read with the ISYS AE table.
    if (section == 0 && size == PROGRAM_SIZE)
        return ka_p2p_fields_decode(k ? k->program : ka_p2p_fields_of(ae_program), source, size, p, payload_size);
    if (section != 1 || size != AE_WEIGHT_SECTION)
        return ka_err_not_found;
    if (!source)
        return ka_err_argument;
    // Section 1 over the whole grid: nibble i is cell i's weight.
    const uint64_t cells = static_cast<uint64_t>(ka_p2p_load_u32(p + 3072)) * ka_p2p_load_u32(p + 3076);
    // The size test above fixes the section at 384 bytes, which is exactly what the loop's limit
    // of 768 nibbles needs.
    const auto *in = static_cast<const uint8_t *>(source);
    // Nibbles are taken in whole-grid order. This matches what encode_weights wrote when the
    // fragment's block is the whole grid; a narrower block was packed by its own width. Payload
    // words past the grid's cells keep their values.
    for (uint32_t i = 0; i < cells && i < AE_WEIGHT_CELLS; ++i)
        ka_p2p_store_u32(p + weight_at(i), (in[i / 2] >> (4 * (i % 2))) & 15);
    return ka_err_none;
}

ka_err ka_p2p_3a_stat_frame_grid(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                 const ka_p2p_fragment_desc *fragments, uint32_t fragment_count, void *frame_grid)
{
    const grid_kernel *k = grid_kernel_of(id);
    const uint8_t *p = slot_payload(params, id);
    if (!k || !p)
        return ka_err_argument;
    // Reports the first fragment's result, whereas frame_grid_of below asks for the last one's.
    return ka_p2p_grid_frame(k->grid, p, fragments, fragment_count, frame_grid, KA_P2P_GRID_REPORT_FIRST);
}

// Builds the 12-word entry that describes a fragment and its part of the grid. A disabled unit
// still gets an entry: the fragment's size and position with zeros for the cells and the grid.
ka_err ka_p2p_3a_stat_fill_fragment_param(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                          uint32_t fragment_index, const ka_p2p_fragment_desc *fragment, uint32_t size,
                                          void *entry, void *)
{
    const grid_kernel *k = grid_kernel_of(id);
    const uint8_t *p = slot_payload(params, id);
    if (!k || !p)
        return ka_err_argument;
    // A buffer below 48 bytes is refused as a whole instead of being filled in part.
    if (!fragment || !entry || size < 4 * ENTRY_WORDS || fragment_index >= KA_P2P_MAX_FRAGMENTS)
        return ka_err_not_found;
    const uint32_t enable = ka_p2p_load_u32(p + k->enable);
    ka_p2p_grid_summary r = {};
    ka_err status = ka_err_none;
    if (k->enable_any ? enable != 0 : enable == 1)
    {
        // A rect array of the entry's own: no other fragment's part takes cells from this one.
        ka_p2p_grid_rect own_rows[KA_P2P_MAX_FRAGMENTS] = {};
        // On failure most kernels leave the entry untouched. With entry_on_error the entry is
        // written from whatever the summary then holds, and the error is still returned at the
        // end.
        status = ka_p2p_grid_of_fragment(k->grid, p, *fragment, own_rows, fragment_index, &r);
        if (status != ka_err_none && !k->entry_on_error)
            return status;
    }
    const auto phase = [&](uint16_t v) {
        // Widens the 16-bit offset with or without its sign. 0xFFFE becomes -2 when signed, and
        // the unsigned addition below wraps to the right result: x = 100 gives 98. Read as
        // unsigned it would give 65634.
        return k->signed_phase ? static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v))) : uint32_t{v};
    };
    // Kernels without entry_offsets report the plain fragment position, even when the grid's first
    // cell starts elsewhere.
    const uint32_t x = fragment->x + (k->entry_offsets ? phase(r.x_phase) : 0);
    const uint32_t y = fragment->y + (k->entry_offsets ? phase(r.y_phase) : 0);
    // The order is the entry's format: fragment size, position, cell size, grid size, then the
    // grid width once more, two ones and the grid height. In a disabled unit the two ones are
    // still written.
    const uint32_t words[ENTRY_WORDS] = {fragment->width, fragment->height, x, y, r.cell_width, r.cell_height, r.width,
                                         r.height,        r.width,          1, 1, r.height};
    // Copied as bytes, so the destination needs no particular alignment.
    std::memcpy(entry, words, sizeof words);
    return status;
}

// ---- The ISA statistics units: white balance (190), AE (199) and focus (200) ---------------------------------

namespace
{

// The same numbers as in the ISA rows of grid_kernels. The grid code finds its slot through that
// table and the parameter code below through these constants, so they must agree.
constexpr uint32_t AWB_SLOT = 118, AE_SLOT = 125, AF_SLOT = 126;
// Section sizes in bytes, each the last word used in the matching table plus one, times 4. White
// balance ends in word 11 and so takes 48 bytes, AE in word 7 for 32, and the focus sections in
// words 13 and 23 for 56 and 96.
constexpr uint32_t AWB_PARAM_IN = 48, AE_PARAM_IN = 32, AF_PARAM_IN_0 = 56, AF_PARAM_IN_1 = 96;

// White balance: switches and sensor mode, cell sizes and count shift, the colour shifts, the 4x4 pattern's
// colour IDs and the thresholds.
constexpr ka_p2p_field isa_awb_param_in[] = {
    {20, 0, 0, 1},
    {24, 0, 8, 1},
    {44, 0, 16, 2},
    {180, 0, 24, 1},
    {8, 1, 0, 4},
    {12, 1, 8, 4},
    {176, 1, 16, 4},
    ka_p2p_field_run(144, 2, 0, 4, 8, 4, 0, 8),
    ka_p2p_field_run(48, 4, 0, 3, 16, 4, 0, 8),
    ka_p2p_field_run(112, 8, 0, 15, 8, 4, 0, 16),
};

// AE: switches and sensor mode, cell sizes, the pattern's colour IDs and the 5-bit value of each colour ID.
constexpr ka_p2p_field isa_ae_param_in[] = {
    {3088, 0, 0, 1},
    {3092, 0, 8, 1},
    {3112, 0, 16, 2},
    {3080, 1, 0, 4},
    {3084, 1, 8, 4},
    ka_p2p_field_run(3116, 2, 0, 3, 16, 4, 0, 8),
    ka_p2p_field_run(3180, 6, 0, 5, 8, 4, 0, 8),
};

// Focus, section 0: switches, cell sizes, the filter controls and thresholds.
constexpr ka_p2p_field isa_af_param_in_0[] = {
    {20, 0, 0, 1},
    {24, 0, 8, 1},
    {420, 0, 16, 2},
    {8, 1, 0, 4},
    {12, 1, 8, 4},
    {424, 1, 16, 2},
    ka_p2p_field_run(72, 2, 0, 6, 16, 4, 0, 8),
    ka_p2p_field_u16(136, 12),
    ka_p2p_field_u16(140, 13),
    {144, 7, 0, 4},
    {148, 7, 8, 4},
    ka_p2p_field_run(152, 8, 0, 4, 8, 4, 0, 8),
    ka_p2p_field_u16(184, 20),
    ka_p2p_field_u16(188, 21),
    ka_p2p_field_u16(192, 22),
    ka_p2p_field_run(44, 12, 0, 4, 7, 4, 0, 8),
};

// Focus, section 1: four byte values, the filter shifts, then each of the seven filters' six coefficients and
// its 10-bit value (28 parameter bytes per filter, 12 section bytes).
#define KA_P2P_AF_FILTER(g)                                                                                            \
    ka_p2p_field_run(196 + 28 * (g), 3 + 3 * (g), 0, 8, 6, 4, 0, 8), ka_p2p_field                                      \
    {                                                                                                                  \
        220 + 28 * (g), 5 + 3 * (g), 0, 10                                                                             \
    }
// Word 0 holds the four byte values and words 1 and 2 the seven shifts. Filter g then takes words
// 3 + 3 * g onwards: filter 2 reads payload bytes 252 to 279 and fills words 9 to 11, its 10-bit
// value coming from byte 276. The filters start at payload byte 196 here, not at 200 as in
// af_param_in.
constexpr ka_p2p_field isa_af_param_in_1[] = {
    ka_p2p_field_run(428, 0, 0, 8, 4, 4, 0, 8),
    ka_p2p_field_run(392, 1, 0, 4, 7, 4, 0, 8),
    KA_P2P_AF_FILTER(0),
    KA_P2P_AF_FILTER(1),
    KA_P2P_AF_FILTER(2),
    KA_P2P_AF_FILTER(3),
    KA_P2P_AF_FILTER(4),
    KA_P2P_AF_FILTER(5),
    KA_P2P_AF_FILTER(6),
};
#undef KA_P2P_AF_FILTER

// Adapts the decoder to the handle-based operation signature. A null handle is passed on as null
// params, in which case the default cell layout is used. The trailing context is ignored.
ka_err decode_cells(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                    uint32_t stride, uint32_t grid_width, uint32_t grid_height, ka_p2p_decode_cache *cache, void *)
{
    return ka_p2p_3a_stat_spatial_param_out_decode(handle ? &handle->params : nullptr, id, section, source, size,
                                                   stride, grid_width, grid_height, cache, nullptr);
}

// The ISA units' counterpart of ka_p2p_3a_stat_frame_grid. A null handle, an id without a grid and
// an empty slot all end as argument errors.
ka_err frame_grid_of(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t fragment_count,
                     const ka_p2p_fragment_desc *fragments, void *frame_grid)
{
    const grid_kernel *k = grid_kernel_of(id);
    const uint8_t *p = handle && k ? slot_payload(&handle->params, id) : nullptr;
    if (!p)
        return ka_err_argument;
    // No fragments is a success that leaves frame_grid unwritten. The payload has to be present
    // even then, because it is tested first.
    if (fragment_count == 0)
        return ka_err_none;
    // Every fragment is placed; the answer is the last one's.
    return ka_p2p_grid_frame(k->grid, p, fragments, fragment_count, frame_grid, KA_P2P_GRID_REPORT_LAST);
}

// Drops the fragment count, which the entry does not depend on; each entry is calculated from its
// own fragment alone.
ka_err fragment_entry(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t, uint32_t fragment_index,
                      const ka_p2p_fragment_desc *fragment, uint32_t size, void *entry)
{
    return ka_p2p_3a_stat_fill_fragment_param(handle ? &handle->params : nullptr, id, fragment_index, fragment, size,
                                              entry, nullptr);
}

// Drops the extra number of the operation signature. The scratch pointer takes the role of the
// work area, so it has to be the same array for both AE sections of a fragment.
ka_err grid_program_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                           const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size, uint32_t,
                           void *scratch, uint32_t fragment_index)
{
    return program_encode(params, id, section, fragment, destination, size, scratch, fragment_index);
}

// What the units share, over their own slot: the payload's presence, the enable word, the grid size at payload
// bytes 0 and 4, the sizes of its spatial sections and the program words' inverse.
template <uint32_t Slot> bool slot_present(const ka_p2p_param_table *params, ka_p2p_kernel_id)
{
    return ka_p2p_slot_payload(params, Slot) != nullptr;
}

// Stricter than the grid placement of the same units: an enable word of 2 still places a grid, but
// is not reported as enabled here.
template <uint32_t Slot, uint32_t Enable> bool enable_is_one(const ka_p2p_param_table *params)
{
    return ka_p2p_slot_word_is(params, Slot, Enable, 1);
}

template <uint32_t Slot> uint32_t grid_width_of(const ka_p2p_param_table *params)
{
    return ka_p2p_slot_word(params, Slot, 0);
}

template <uint32_t Slot> uint32_t grid_height_of(const ka_p2p_param_table *params)
{
    return ka_p2p_slot_word(params, Slot, 4);
}

// Bytes from one row of cells to the next, derived from the current grid width, so it changes with
// the parameters.
template <uint32_t Slot>
uint32_t out_stride_of(const ka_p2p_param_table *params, uint32_t bytes_per_cell, ka_p2p_kernel_id)
{
    return ka_p2p_cell_stride(bytes_per_cell, grid_width_of<Slot>(params));
}

// Size of one spatial section for the whole grid. The cell size is passed in because the sections
// of a unit differ in it, for example 8 bytes and 1 byte for white balance.
template <uint32_t Slot> uint32_t out_size_of(const ka_p2p_param_table *params, uint32_t bytes_per_cell)
{
    return ka_p2p_cell_section_size(bytes_per_cell, grid_width_of<Slot>(params), grid_height_of<Slot>(params));
}

// The table is a template parameter so that each instance has the plain function signature of the
// operation. Only section 0 exists here; AE, which also has weights, uses
// ka_p2p_3a_stat_ae_program_decode instead.
template <uint32_t Slot, const auto &Rows>
ka_err grid_program_decode(ka_p2p_kernel_id, uint32_t section, const void *source, uint32_t size,
                           ka_p2p_param_table *params)
{
    if (section != 0 || size != PROGRAM_SIZE)
        return ka_err_not_found;
    return ka_p2p_slot_fields_decode(params, Slot, ka_p2p_fields_of(Rows), source, size);
}

// The param-in sections of a unit: (section, size) pairs and their rows.
struct param_in_rows
{
    uint32_t section;
    uint32_t size;
    ka_p2p_field_table rows;
};

// The sizes are part of the lookup key. Adding words to a field table means raising its size
// constant as well, or the section will no longer be found at its new size.
constexpr param_in_rows awb_param_in_rows[] = {{0, AWB_PARAM_IN, ka_p2p_fields_of(isa_awb_param_in)}};
constexpr param_in_rows ae_param_in_rows[] = {{0, AE_PARAM_IN, ka_p2p_fields_of(isa_ae_param_in)}};
constexpr param_in_rows af_param_in_rows[] = {{0, AF_PARAM_IN_0, ka_p2p_fields_of(isa_af_param_in_0)},
                                              {1, AF_PARAM_IN_1, ka_p2p_fields_of(isa_af_param_in_1)}};

// Both the section number and the size must match. A null result becomes ka_err_not_found in the
// two functions below, so a section of unexpected size is neither read nor written.
template <const auto &Sections> const param_in_rows *param_in_of(uint32_t section, uint32_t size)
{
    for (const param_in_rows &r : Sections)
        if (r.section == section && r.size == size)
            return &r;
    return nullptr;
}

// Encoder and decoder pick their rows through the same lookup, which keeps the two directions on
// one table.
template <uint32_t Slot, const auto &Sections>
ka_err unit_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination, uint32_t size)
{
    const param_in_rows *r = param_in_of<Sections>(section, size);
    return r ? ka_p2p_slot_fields_encode(params, Slot, r->rows, destination, size) : ka_err_not_found;
}

template <uint32_t Slot, const auto &Sections>
ka_err unit_param_in_decode(ka_p2p_param_table *params, uint32_t section, const void *source, uint32_t size)
{
    const param_in_rows *r = param_in_of<Sections>(section, size);
    return r ? ka_p2p_slot_fields_decode(params, Slot, r->rows, source, size) : ka_err_not_found;
}

} // namespace

// The named operations of the units, each over its slot, enable word, param-in rows and program rows; a unit with a
// spatial grid (white balance, focus) adds its grid, its spatial output and its frame grid.
#define KA_P2P_DEFINE_STATS_UNIT_OPS(Slot, Enable, Sections, has_params_fn, is_enabled_fn, param_in_encode_fn,         \
                                     param_in_decode_fn, program_encode_fn, program_decode_of_fn, program_decode_fn,   \
                                     fragment_param_fn)                                                                \
    bool has_params_fn(const ka_p2p_param_table *params, ka_p2p_kernel_id id)                                          \
    {                                                                                                                  \
        return slot_present<Slot>(params, id);                                                                         \
    }                                                                                                                  \
    bool is_enabled_fn(const ka_p2p_param_table *params)                                                               \
    {                                                                                                                  \
        return enable_is_one<Slot, Enable>(params);                                                                    \
    }                                                                                                                  \
    ka_err param_in_encode_fn(const ka_p2p_param_table *params, uint32_t section, void *destination, uint32_t size)    \
    {                                                                                                                  \
        return unit_param_in_encode<Slot, Sections>(params, section, destination, size);                               \
    }                                                                                                                  \
    ka_err param_in_decode_fn(ka_p2p_param_table *params, uint32_t section, const void *source, uint32_t size)         \
    {                                                                                                                  \
        return unit_param_in_decode<Slot, Sections>(params, section, source, size);                                    \
    }                                                                                                                  \
    ka_err program_encode_fn(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,                  \
                             const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size, uint32_t zero,    \
                             void *scratch, uint32_t fragment_index)                                                   \
    {                                                                                                                  \
        return grid_program_encode(params, id, section, fragment, destination, size, zero, scratch, fragment_index);   \
    }                                                                                                                  \
    ka_err program_decode_fn(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,                 \
                             ka_p2p_param_table *params)                                                               \
    {                                                                                                                  \
        return program_decode_of_fn(id, section, source, size, params);                                                \
    }                                                                                                                  \
    ka_err fragment_param_fn(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t fragment_count,                      \
                             uint32_t fragment_index, const ka_p2p_fragment_desc *fragment, uint32_t size,             \
                             void *entry)                                                                              \
    {                                                                                                                  \
        return fragment_entry(handle, id, fragment_count, fragment_index, fragment, size, entry);                      \
    }
// Adds the grid functions to the common operations and gathers everything in the table `ops`. The
// parentheses around grid_program_decode<Slot, Program> are needed: without them the preprocessor
// would split the argument at the comma. Every generated function has external linkage, so the
// names passed in must be unique in the program.
#define KA_P2P_DEFINE_GRID_UNIT_OPS(ops, Slot, Enable, Sections, Program, has_params_fn, is_enabled_fn,                \
                                    param_in_encode_fn, param_in_decode_fn, program_encode_fn, program_decode_fn,      \
                                    grid_width_fn, grid_height_fn, spatial_out_section_size_fn, spatial_out_stride_fn, \
                                    spatial_out_decode_fn, spatial_grid_desc_fn, fragment_param_fn)                    \
    KA_P2P_DEFINE_STATS_UNIT_OPS(Slot, Enable, Sections, has_params_fn, is_enabled_fn, param_in_encode_fn,             \
                                 param_in_decode_fn, program_encode_fn, (grid_program_decode<Slot, Program>),          \
                                 program_decode_fn, fragment_param_fn)                                                 \
    uint32_t grid_width_fn(const ka_p2p_param_table *params)                                                           \
    {                                                                                                                  \
        return grid_width_of<Slot>(params);                                                                            \
    }                                                                                                                  \
    uint32_t grid_height_fn(const ka_p2p_param_table *params)                                                          \
    {                                                                                                                  \
        return grid_height_of<Slot>(params);                                                                           \
    }                                                                                                                  \
    uint32_t spatial_out_section_size_fn(const ka_p2p_param_table *params, uint32_t bytes_per_cell)                    \
    {                                                                                                                  \
        return out_size_of<Slot>(params, bytes_per_cell);                                                              \
    }                                                                                                                  \
    uint32_t spatial_out_stride_fn(const ka_p2p_param_table *params, uint32_t bytes_per_cell, ka_p2p_kernel_id id)     \
    {                                                                                                                  \
        return out_stride_of<Slot>(params, bytes_per_cell, id);                                                        \
    }                                                                                                                  \
    ka_err spatial_out_decode_fn(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section, const void *source,     \
                                 uint32_t size, uint32_t row_stride, uint32_t grid_width_, uint32_t grid_height_,      \
                                 ka_p2p_decode_cache *cache, void *stats_context)                                      \
    {                                                                                                                  \
        return decode_cells(handle, id, section, source, size, row_stride, grid_width_, grid_height_, cache,           \
                            stats_context);                                                                            \
    }                                                                                                                  \
    ka_err spatial_grid_desc_fn(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t fragment_count,                   \
                                const ka_p2p_fragment_desc *fragments, void *frame_grid)                               \
    {                                                                                                                  \
        return frame_grid_of(handle, id, fragment_count, fragments, frame_grid);                                       \
    }                                                                                                                  \
    const ka_p2p_kernel_ops ops = [] {                                                                                 \
        ka_p2p_kernel_ops o = ka_p2p_record_kernel_ops_of(has_params_fn, is_enabled_fn, param_in_encode_fn,            \
                                                          param_in_decode_fn, program_encode_fn, program_decode_fn);   \
        o.spatial_out_decode = spatial_out_decode_fn;                                                                  \
        o.grid_width = grid_width_fn;                                                                                  \
        o.grid_height = grid_height_fn;                                                                                \
        o.spatial_out_size = spatial_out_section_size_fn;                                                              \
        o.spatial_out_stride = spatial_out_stride_fn;                                                                  \
        o.frame_grid = spatial_grid_desc_fn;                                                                           \
        o.fragment_param = fragment_param_fn;                                                                          \
        return o;                                                                                                      \
    }();

// The enable word is at payload byte 20, as in the white-balance row of grid_kernels. The section
// table and the program table are passed by name and become template arguments.
KA_P2P_DEFINE_GRID_UNIT_OPS(ka_p2p_awb_statistics_ops, AWB_SLOT, 20, awb_param_in_rows, isa_awb_program,
                            ka_p2p_awb_stats_has_params, ka_p2p_awb_stats_is_enabled, ka_p2p_awb_stats_param_in_encode,
                            ka_p2p_awb_stats_param_in_decode, ka_p2p_awb_stats_program_encode,
                            ka_p2p_awb_stats_program_decode, ka_p2p_awb_stats_grid_width, ka_p2p_awb_stats_grid_height,
                            ka_p2p_awb_stats_spatial_out_section_size, ka_p2p_awb_stats_spatial_out_stride,
                            ka_p2p_awb_stats_spatial_out_decode, ka_p2p_awb_stats_spatial_grid_desc,
                            ka_p2p_awb_stats_fragment_param)

KA_P2P_DEFINE_STATS_UNIT_OPS(AE_SLOT, 3088, ae_param_in_rows, ka_p2p_ae_stats_has_params, ka_p2p_ae_stats_is_enabled,
                             ka_p2p_ae_stats_param_in_encode, ka_p2p_ae_stats_param_in_decode,
                             ka_p2p_ae_stats_program_encode, ka_p2p_3a_stat_ae_program_decode,
                             ka_p2p_ae_stats_program_decode, ka_p2p_ae_stats_fragment_param)

const ka_p2p_kernel_ops ka_p2p_ae_statistics_ops = [] {
    // AE is assembled by hand because it uses the macro without the grid part: its grid size is at
    // bytes 3072 and 3076, while grid_width_of and grid_height_of read bytes 0 and 4, where this
    // payload has weights.
    ka_p2p_kernel_ops o = ka_p2p_record_kernel_ops_of(ka_p2p_ae_stats_has_params, ka_p2p_ae_stats_is_enabled,
                                                      ka_p2p_ae_stats_param_in_encode, ka_p2p_ae_stats_param_in_decode,
                                                      ka_p2p_ae_stats_program_encode, ka_p2p_ae_stats_program_decode);
    // The only operation added to the common set; the spatial and frame-grid members keep what
    // ka_p2p_record_kernel_ops_of gave them.
    o.fragment_param = ka_p2p_ae_stats_fragment_param;
    return o;
}();

// Focus has its enable word at byte 24, not 20, in line with its row in grid_kernels. Its
// parameter table has two sections, which the shared lookup tells apart by number and size.
KA_P2P_DEFINE_GRID_UNIT_OPS(ka_p2p_af_statistics_ops, AF_SLOT, 24, af_param_in_rows, isa_af_program,
                            ka_p2p_af_stats_has_params, ka_p2p_af_stats_is_enabled, ka_p2p_af_stats_param_in_encode,
                            ka_p2p_af_stats_param_in_decode, ka_p2p_af_stats_program_encode,
                            ka_p2p_af_stats_program_decode, ka_p2p_af_stats_grid_width, ka_p2p_af_stats_grid_height,
                            ka_p2p_af_stats_spatial_out_section_size, ka_p2p_af_stats_spatial_out_stride,
                            ka_p2p_af_stats_spatial_out_decode, ka_p2p_af_stats_spatial_grid_desc,
                            ka_p2p_af_stats_fragment_param)

#undef KA_P2P_DEFINE_GRID_UNIT_OPS
#undef KA_P2P_DEFINE_STATS_UNIT_OPS

// ---- The input-system statistics kernels' named operations over the family's -------------------------------

ka_err ka_p2p_3a_stat_ae_program_encode(const ka_p2p_param_table *params, uint32_t section,
                                        const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size,
                                        uint32_t, void *work_area, uint32_t fragment_index)
{
    // Fixes the kernel id for callers that work with params alone. The same order applies as for
    // the general encoder: section 0 first, then the weights with the same work area.
    return program_encode(params, KA_P2P_ISYS_KERNEL_ID_3A_STAT_AE, section, fragment, destination, size, work_area,
                          fragment_index);
}

// Generates the per-kernel functions that fix the id and forward to the family's shared code. The
// fragment entry function takes no size and always passes 48 bytes, so its caller must supply a
// buffer at least that large. In the spatial decoder, params comes last and may be null, which
// selects the default cell layout.
#define KA_P2P_DEFINE_3A_STAT_GRID_KERNEL(id, program_encode_fn, program_decode_fn, frame_grid_fn,                     \
                                          fill_fragment_param_fn, spatial_param_out_decode_fn)                         \
    ka_err program_encode_fn(const ka_p2p_param_table *params, uint32_t section, const ka_p2p_fragment_desc *fragment, \
                             void *destination, uint32_t size, uint32_t, void *work_area, uint32_t fragment_index)     \
    {                                                                                                                  \
        return program_encode(params, id, section, fragment, destination, size, work_area, fragment_index);            \
    }                                                                                                                  \
    ka_err program_decode_fn(uint32_t section, const void *payload, uint32_t size, ka_p2p_param_table *params)         \
    {                                                                                                                  \
        return ka_p2p_module_program_decode(id, section, payload, size, params);                                       \
    }                                                                                                                  \
    ka_err frame_grid_fn(const ka_p2p_param_table *params, const ka_p2p_fragment_desc *fragments,                      \
                         uint32_t fragment_count, void *frame_grid)                                                    \
    {                                                                                                                  \
        return ka_p2p_3a_stat_frame_grid(params, id, fragments, fragment_count, frame_grid);                           \
    }                                                                                                                  \
    ka_err fill_fragment_param_fn(const ka_p2p_param_table *params, uint32_t fragment_index,                           \
                                  const ka_p2p_fragment_desc *fragment, void *entry)                                   \
    {                                                                                                                  \
        return ka_p2p_3a_stat_fill_fragment_param(params, id, fragment_index, fragment, 4 * ENTRY_WORDS, entry,        \
                                                  nullptr);                                                            \
    }                                                                                                                  \
    ka_err spatial_param_out_decode_fn(uint32_t section, const void *payload, uint32_t size, uint32_t row_stride,      \
                                       uint32_t grid_width, uint32_t grid_height, ka_p2p_decode_cache *cache,          \
                                       const ka_p2p_param_table *params)                                               \
    {                                                                                                                  \
        return ka_p2p_3a_stat_spatial_param_out_decode(params, id, section, payload, size, row_stride, grid_width,     \
                                                       grid_height, cache, nullptr);                                   \
    }
// The list macro applies the definition above to its kernels. Its argument order has to follow the
// parameter order of that definition.
KA_P2P_3A_STAT_GRID_KERNELS(KA_P2P_DEFINE_3A_STAT_GRID_KERNEL)
#undef KA_P2P_DEFINE_3A_STAT_GRID_KERNEL
