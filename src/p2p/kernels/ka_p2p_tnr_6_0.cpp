// Temporal noise reduction 6.0 of the PSA: three parameter records packed into four cached sections, the
// fragment's position and size in two program sections, and the sizes of the kernel's spatial terminals, whose grid
// is the frame in 4 x 4 pixel blocks. What fills those terminals lies outside this library.
#include "p2p/kernels/ka_p2p_kernel_table.h"
#include "p2p/kernels/ka_p2p_stats_grid.h"

#include <iterator>

namespace
{

constexpr uint32_t MRC_SLOT = 113;   // mrc_1_0
constexpr uint32_t TABLE_SLOT = 114; // the kernel's table record
constexpr uint32_t TNR_SLOT = 115;   // tnr_6_0

constexpr uint32_t PROGRAM_0_SIZE = 24, PROGRAM_1_SIZE = 8;
constexpr uint32_t GRID_WIDTH_BLOCKS = 552, GRID_HEIGHT_BLOCKS = 556;
constexpr uint32_t WIDTH_PIXELS = 568, HEIGHT_PIXELS = 572;
constexpr uint32_t MRC_COLUMN = 348, MRC_ROW = 344;
constexpr uint32_t BLOCK_PIXELS = 4;

constexpr uint8_t S = KA_P2P_FIELD_SIGNED;

// Section 0 from mrc_1_0: the controls, four runs of eighteen byte values, and four signed 16-bit tables.
constexpr ka_p2p_field section_0[] = {
    {340, 0, 0, 4},
    {2216, 1, 0, 2},
    {4, 1, 8, 2},
    {2220, 1, 16, 2},
    {8, 2, 0, 4},
    {12, 3, 0, 4},
    {16, 4, 0, 1},
    {20, 5, 0, 1},
    {24, 6, 0, 8},
    {28, 7, 0, 14},
    {32, 8, 0, 14},
    {36, 9, 0, 8},
    ka_p2p_field_constant(10, 0, 32, 0),
    ka_p2p_field_constant(11, 0, 32, 0),
    ka_p2p_field_constant(12, 0, 32, 0),
    ka_p2p_field_constant(13, 0, 32, 0),
    ka_p2p_field_constant(14, 0, 32, 0),
    ka_p2p_field_run(40, 15, 0, 8, 18, 4, 0, 8),
    ka_p2p_field_run(112, 20, 0, 8, 18, 4, 0, 8),
    ka_p2p_field_run(184, 25, 0, 8, 18, 4, 0, 8),
    ka_p2p_field_run(256, 30, 0, 8, 18, 4, 0, 8),
    {328, 35, 0, 8},
    {332, 36, 0, 16},
    {336, 37, 0, 8},
    ka_p2p_field_run(1888, 38, 0, 16, 4, 4),
    ka_p2p_field_run(1904, 42, 0, 4, 2, 4),
    ka_p2p_field_run(2168, 44, 0, 4, 2, 4),
    ka_p2p_field_run(2176, 46, 0, 15, 4, 4),
    ka_p2p_field_run(2192, 50, 0, 8, 2, 4),
    ka_p2p_field_run(2200, 52, 0, 13, 4, 4),
    ka_p2p_field_run(352, 56, 0, 16, 128, 4, S),
    ka_p2p_field_run(864, 184, 0, 16, 128, 4, S),
    ka_p2p_field_run(1376, 312, 0, 16, 128, 4, S),
    ka_p2p_field_run(1912, 440, 0, 16, 64, 4, S),
};

// Section 1 from the table record: three signed pairs, each followed by a whole word.
constexpr ka_p2p_field section_1[] = {
    ka_p2p_field_run(48, 0, 0, 23, 2, 4, S), {72, 2, 0, 32}, ka_p2p_field_run(56, 3, 0, 23, 2, 4, S), {76, 5, 0, 32},
    ka_p2p_field_run(64, 6, 0, 26, 2, 4, S), {80, 8, 0, 32},
};

// Section 2 from the table record: a constant 1, nine byte values and the 2176 two-bit entries of the table.
constexpr ka_p2p_field section_2[] = {
    ka_p2p_field_constant(0, 0, 8, 1),
    {12, 1, 0, 5},
    {16, 2, 0, 5},
    {36, 3, 0, 8},
    {40, 4, 0, 8},
    {44, 5, 0, 8},
    {84, 6, 0, 8},
    {88, 7, 0, 8},
    {20, 8, 0, 8},
    {24, 9, 0, 8},
    {28, 10, 0, 8},
    {32, 11, 0, 8},
    ka_p2p_field_run(92, 12, 0, 2, 2176, 4, 0, 2),
    {8796, 148, 0, 1},
};

// Section 3 from tnr_6_0.
#define KA_P2P_TNR_GROUP(g)                                                                                            \
    ka_p2p_field_run(176 + 24 * (g), 17 + 5 * (g), 0, 12, 4, 4), ka_p2p_field{168 + 24 * (g), 21 + 5 * (g), 0, 7},     \
        ka_p2p_field                                                                                                   \
    {                                                                                                                  \
        172 + 24 * (g), 21 + 5 * (g), 7, 7                                                                             \
    }
#define KA_P2P_TNR_BAND(b)                                                                                             \
    ka_p2p_field_run(316 + 64 * (b), 51 + 16 * (b), 0, 11, 5, 4),                                                      \
        ka_p2p_field_run(336 + 64 * (b), 56 + 16 * (b), 0, 12, 6, 4),                                                  \
        ka_p2p_field_run(360 + 64 * (b), 62 + 16 * (b), 0, 16, 5, 4, S)
constexpr ka_p2p_field section_3[] = {
    {576, 0, 0, 2},
    {4, 0, 8, 2},
    {580, 0, 16, 2},
    ka_p2p_field_run(8, 1, 0, 8, 20, 4, 0, 8),
    ka_p2p_field_run(88, 6, 0, 8, 5, 4, 0, 8),
    ka_p2p_field_run(108, 8, 0, 8, 8, 4, 0, 8),
    ka_p2p_field_run(140, 10, 0, 8, 4, 4),
    ka_p2p_field_run(156, 14, 0, 7, 3, 4),
    KA_P2P_TNR_GROUP(0),
    KA_P2P_TNR_GROUP(1),
    KA_P2P_TNR_GROUP(2),
    {240, 32, 0, 8},
    {244, 33, 0, 4},
    ka_p2p_field_run(248, 34, 0, 12, 4, 4),
    ka_p2p_field_run(264, 38, 0, 8, 2, 4),
    ka_p2p_field_run(272, 40, 0, 12, 6, 4),
    ka_p2p_field_run(296, 46, 0, 16, 5, 4, S),
    KA_P2P_TNR_BAND(0),
    KA_P2P_TNR_BAND(1),
    KA_P2P_TNR_BAND(2),
    ka_p2p_field_run(508, 99, 0, 11, 5, 4),
    ka_p2p_field_run(528, 104, 0, 9, 6, 4, S),
};
#undef KA_P2P_TNR_GROUP
#undef KA_P2P_TNR_BAND

struct param_in_section
{
    uint32_t slot;
    uint32_t size;
    ka_p2p_field_table rows;
};

constexpr param_in_section sections[] = {
    {MRC_SLOT, 2016, ka_p2p_fields_of(section_0)},
    {TABLE_SLOT, 36, ka_p2p_fields_of(section_1)},
    {TABLE_SLOT, 596, ka_p2p_fields_of(section_2)},
    {TNR_SLOT, 440, ka_p2p_fields_of(section_3)},
};

const param_in_section *section_of(uint32_t section, uint32_t size)
{
    return section < std::size(sections) && sections[section].size == size ? &sections[section] : nullptr;
}

} // namespace

bool ka_p2p_tnr_6_0_has_params(const ka_p2p_param_table *params, ka_p2p_kernel_id)
{
    return ka_p2p_slot_payload(params, MRC_SLOT) && ka_p2p_slot_payload(params, TABLE_SLOT) &&
           ka_p2p_slot_payload(params, TNR_SLOT);
}

bool ka_p2p_tnr_6_0_is_enabled(const ka_p2p_param_table *)
{
    return true;
}

ka_err ka_p2p_tnr_6_0_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination,
                                      uint32_t size)
{
    const param_in_section *s = section_of(section, size);
    return s ? ka_p2p_slot_fields_encode(params, s->slot, s->rows, destination, size) : ka_err_not_found;
}

ka_err ka_p2p_tnr_6_0_param_in_decode(ka_p2p_param_table *params, uint32_t section, const void *source, uint32_t size)
{
    const param_in_section *s = section_of(section, size);
    return s ? ka_p2p_slot_fields_decode(params, s->slot, s->rows, source, size) : ka_err_not_found;
}

// The fragment's size and start column, then three tnr_6_0 values; only these u16 are written.
ka_err ka_p2p_tnr_6_0_program_encode(ka_p2p_handle *handle, ka_p2p_kernel_id, uint32_t section,
                                     const ka_p2p_fragment_desc *fragments, void *destination, uint32_t size, uint32_t,
                                     void *, uint32_t fragment_index, uint32_t fragment_count)
{
    const bool fragment_words = section == 0 && size == PROGRAM_0_SIZE;
    const bool offsets = section == 1 && size == PROGRAM_1_SIZE;
    if (!fragment_words && !offsets)
        return ka_err_not_found;
    const ka_p2p_param_table *params = handle ? &handle->params : nullptr;
    if (!ka_p2p_tnr_6_0_has_params(params, -1) || !fragments || !destination || fragment_count > KA_P2P_MAX_FRAGMENTS ||
        fragment_index >= fragment_count)
        return ka_err_argument;
    const ka_p2p_fragment_desc &f = fragments[fragment_index];
    auto *out = static_cast<uint8_t *>(destination);
    if (fragment_words)
    {
        const uint8_t *tnr = ka_p2p_slot_payload(params, TNR_SLOT);
        ka_p2p_store_u16(out, f.width);
        ka_p2p_store_u16(out + 4, static_cast<uint16_t>(f.height - 32));
        ka_p2p_store_u16(out + 8, static_cast<uint16_t>(f.x >> 7));
        for (uint32_t i = 0; i < 3; ++i)
            ka_p2p_store_u16(out + 12 + 4 * i, ka_p2p_load_u16(tnr + 564 + 4 * i));
        return ka_err_none;
    }
    // The start of the fragment in the reference, 15 bits of each word; the bits above are kept.
    const uint32_t column = f.x + ka_p2p_slot_word(params, MRC_SLOT, MRC_COLUMN);
    const uint32_t row = f.y + ka_p2p_slot_word(params, MRC_SLOT, MRC_ROW);
    ka_p2p_store_u32(out, (ka_p2p_load_u32(out) & ~0x7FFFu) | (column & 0x7FFF));
    ka_p2p_store_u32(out + 4, (ka_p2p_load_u32(out + 4) & ~0x7FFFu) | (row & 0x7FFF));
    return ka_err_none;
}

ka_err ka_p2p_tnr_6_0_program_decode(ka_p2p_kernel_id, uint32_t section, const void *source, uint32_t size,
                                     ka_p2p_param_table *params)
{
    const bool fragment_words = section == 0 && size == PROGRAM_0_SIZE;
    if (!fragment_words && !(section == 1 && size == PROGRAM_1_SIZE))
        return ka_err_not_found;
    if (!ka_p2p_tnr_6_0_has_params(params, -1) || !source)
        return ka_err_argument;
    const auto *in = static_cast<const uint8_t *>(source);
    if (fragment_words)
    {
        // The six u16 as they stand: the height adjustment and the column shift are not undone.
        auto *tnr = const_cast<uint8_t *>(ka_p2p_slot_payload(params, TNR_SLOT));
        for (uint32_t i = 0; i < 6; ++i)
            ka_p2p_store_u32(tnr + GRID_WIDTH_BLOCKS + 4 * i, ka_p2p_load_u16(in + 4 * i));
        return ka_err_none;
    }
    auto *mrc = const_cast<uint8_t *>(ka_p2p_slot_payload(params, MRC_SLOT));
    const auto signed_15 = [](uint32_t v) {
        v &= 0x7FFF;
        return (v & 0x4000) ? v | ~0x7FFFu : v;
    };
    ka_p2p_store_u32(mrc + MRC_COLUMN, signed_15(ka_p2p_load_u32(in)));
    ka_p2p_store_u32(mrc + MRC_ROW, signed_15(ka_p2p_load_u32(in + 4)));
    return ka_err_none;
}

namespace
{

// Blocks across and down: the frame's signed pixel size over 4, truncated; a negative size has no blocks.
uint32_t blocks_of(const ka_p2p_param_table *params, uint32_t offset)
{
    const auto pixels = static_cast<int32_t>(ka_p2p_slot_word(params, TNR_SLOT, offset));
    return pixels > 0 ? static_cast<uint32_t>(pixels / static_cast<int32_t>(BLOCK_PIXELS)) : 0;
}

} // namespace

uint32_t ka_p2p_tnr_6_0_grid_width(const ka_p2p_param_table *params)
{
    return blocks_of(params, WIDTH_PIXELS);
}

uint32_t ka_p2p_tnr_6_0_grid_height(const ka_p2p_param_table *params)
{
    return blocks_of(params, HEIGHT_PIXELS);
}

uint32_t ka_p2p_tnr_6_0_spatial_stride(const ka_p2p_param_table *params, uint32_t bytes_per_block, ka_p2p_kernel_id)
{
    return ka_p2p_cell_stride(bytes_per_block, ka_p2p_tnr_6_0_grid_width(params));
}

uint32_t ka_p2p_tnr_6_0_spatial_size(const ka_p2p_param_table *params, uint32_t bytes_per_block)
{
    return ka_p2p_cell_section_size(bytes_per_block, ka_p2p_tnr_6_0_grid_width(params),
                                    ka_p2p_tnr_6_0_grid_height(params));
}

namespace
{

constexpr ka_p2p_grid_source block_grid = {GRID_WIDTH_BLOCKS,
                                           GRID_HEIGHT_BLOCKS,
                                           KA_P2P_GRID_NO_WORD,
                                           KA_P2P_GRID_NO_WORD,
                                           false,
                                           1,
                                           KA_P2P_GRID_NO_WORD,
                                           KA_P2P_GRID_NO_WORD,
                                           KA_P2P_GRID_TOUCHED,
                                           1,
                                           1,
                                           BLOCK_PIXELS};

// Every fragment's blocks into the terminal's frame-grid area, up to the first that does not fit.
ka_err ka_p2p_tnr_6_0_spatial_grid_desc(ka_p2p_handle *handle, ka_p2p_kernel_id, uint32_t fragment_count,
                                        const ka_p2p_fragment_desc *fragments, void *grid)
{
    const uint8_t *tnr = handle ? ka_p2p_slot_payload(&handle->params, TNR_SLOT) : nullptr;
    if (!tnr)
        return ka_err_argument;
    if (fragment_count == 0)
        return ka_err_none;
    return ka_p2p_grid_frame(block_grid, tnr, fragments, fragment_count, grid, KA_P2P_GRID_REPORT_FIRST);
}

} // namespace

const ka_p2p_kernel_ops ka_p2p_tnr_6_0_ops = [] {
    ka_p2p_kernel_ops o{};
    o.has_params = ka_p2p_tnr_6_0_has_params;
    o.is_enabled = ka_p2p_tnr_6_0_is_enabled;
    o.param_in_encode = ka_p2p_tnr_6_0_param_in_encode;
    o.param_in_decode = ka_p2p_tnr_6_0_param_in_decode;
    o.program_encode_all = ka_p2p_tnr_6_0_program_encode;
    o.program_decode = ka_p2p_tnr_6_0_program_decode;
    o.grid_width = ka_p2p_tnr_6_0_grid_width;
    o.grid_height = ka_p2p_tnr_6_0_grid_height;
    o.spatial_in_stride = ka_p2p_tnr_6_0_spatial_stride;
    o.spatial_out_stride = ka_p2p_tnr_6_0_spatial_stride;
    o.spatial_in_size = ka_p2p_tnr_6_0_spatial_size;
    o.spatial_out_size = ka_p2p_tnr_6_0_spatial_size;
    o.frame_grid = ka_p2p_tnr_6_0_spatial_grid_desc;
    return o;
}();
