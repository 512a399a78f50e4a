// GDC 4.2 geometric distortion correction: the configuration (144: three groups of pixel-format and filter
// settings and the interpolation coefficients) and the coordinate grid (145: one 64-byte cell per grid cell, the
// source tetragon's four corners, and every fragment's part of the grid), both over the gdc4_2 record.
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_field_rows.h"
#include "p2p/kernels/ka_p2p_stats_grid.h"

#include "p2p/ka_p2p_kernel_ids.h"

#include <array>
#include <cstring>

namespace
{

constexpr uint32_t SLOT = 32;
constexpr uint32_t CONFIG_SIZE = 3160;
constexpr uint32_t GRID_COLUMNS = 6232; // record words 1,558 and 1,559
constexpr uint32_t GRID_ROWS = 6236;
constexpr uint32_t CELL_LOG2 = 6248; // record words 1,562 (width) and 1,563 (height)
constexpr uint32_t CELLS = 6264;     // the first coordinate array, 32 bytes per cell
constexpr uint32_t CELL_SOURCE_BYTES = 32;
constexpr uint32_t CELL_BYTES = 64;
constexpr uint32_t CELL_FIRST_WORD = 5; // the corners' eight words in a cell
constexpr uint64_t MAX_CELLS = 10584;
static_assert(CELLS + MAX_CELLS * CELL_SOURCE_BYTES <= 683640);
// What the inverse writes besides the grid size: the parameter layer's cell and block exponents.
constexpr uint32_t EXPONENTS[4] = {7, 5, 6, 4};

// Each configuration word is its record word cut to its width, the rest of the word cleared.
constexpr uint8_t GROUP_WIDTHS[7] = {5, 2, 3, 2, 5, 1, 3};

constexpr std::array<ka_p2p_field, 44> config_words()
{
    std::array<ka_p2p_field, 44> rows{};
    for (uint32_t k = 0; k < 22; ++k)
    {
        const uint8_t width = k < 21 ? GROUP_WIDTHS[k % 7] : 3;
        rows[2 * k] = ka_p2p_field{4 * k, k, 0, width};
        rows[2 * k + 1] = ka_p2p_field_constant(k, width, static_cast<uint8_t>(32 - width), 0);
    }
    return rows;
}

constexpr auto kConfig =
    ka_p2p_rows_join(config_words(), ka_p2p_rows_of({ka_p2p_field_u16_run(88, 44, 1536, KA_P2P_FIELD_SIGNED)}));

// Grid cells of the record's cell exponents, from the frame's top-left corner; every cell a fragment touches.
constexpr ka_p2p_grid_source kGrid = {
    GRID_COLUMNS,        GRID_ROWS, CELL_LOG2, CELL_LOG2 + 4, true, 1, KA_P2P_GRID_NO_WORD, KA_P2P_GRID_NO_WORD,
    KA_P2P_GRID_TOUCHED, 1,         1};

const uint8_t *record_of(const ka_p2p_param_table *params)
{
    return ka_p2p_slot_payload(params, SLOT);
}

// The grid's cells, or none when the record's area or the section cannot hold them.
bool cells_of(const uint8_t *record, uint32_t size, uint64_t *cells)
{
    *cells = uint64_t{ka_p2p_load_u32(record + GRID_COLUMNS)} * ka_p2p_load_u32(record + GRID_ROWS);
    return *cells <= MAX_CELLS && *cells * CELL_BYTES <= size;
}

} // namespace

const ka_p2p_section_layout ka_p2p_gdc4_2_config_sections[1] = {
    {KA_P2P_SECTION_PARAM_IN, 0, CONFIG_SIZE, {kConfig.data(), static_cast<uint32_t>(kConfig.size())}},
};

ka_err ka_p2p_gdc4_2_config_param_in_encode(const uint8_t *payload, uint32_t section, void *destination, uint32_t size)
{
    if (section != 0)
        return ka_err_none;
    if (!payload || !destination)
        return ka_err_argument;
    return ka_p2p_fields_encode(ka_p2p_gdc4_2_config_sections[0].fields, {payload, ka_p2p_slot_payload_size(SLOT)},
                                destination, size);
}

ka_err ka_p2p_gdc4_2_config_param_in_decode(uint32_t section, const void *payload, uint32_t size,
                                            ka_p2p_param_table *params)
{
    return ka_p2p_module_param_in_decode(params, KA_P2P_PSYS_KERNEL_ID_GDC4_2_CONFIG, section, payload, size);
}

KA_P2P_DEFINE_CHECK(ka_p2p_gdc4_2_check_params, KA_P2P_PSYS_KERNEL_ID_GDC4_2_CONFIG)

ka_err ka_p2p_gdc4_2_coords_spatial_param_in_encode(const ka_p2p_param_table *params, uint32_t section,
                                                    void *destination, uint32_t size)
{
    const uint8_t *p = record_of(params);
    if (section != 0)
        return ka_err_none;
    if (!p || !destination)
        return ka_err_argument;
    uint64_t cells;
    if (!cells_of(p, size, &cells))
        return ka_err_not_found;
    auto *out = static_cast<uint8_t *>(destination);
    for (uint64_t i = 0; i < cells; ++i)
        std::memcpy(out + CELL_BYTES * i + 4 * CELL_FIRST_WORD, p + CELLS + CELL_SOURCE_BYTES * i, CELL_SOURCE_BYTES);
    return ka_err_none;
}

ka_err ka_p2p_gdc4_2_coords_spatial_param_in_decode(ka_p2p_kernel_id, uint32_t section, const void *source,
                                                    uint32_t size, uint32_t grid_width, uint32_t grid_height, uint32_t,
                                                    ka_p2p_param_table *params)
{
    auto *p = const_cast<uint8_t *>(record_of(params));
    if (!p || !source)
        return ka_err_argument;
    if (section != 0)
        return ka_err_none;
    const uint64_t cells = uint64_t{grid_width} * grid_height;
    if (cells > MAX_CELLS || cells * CELL_BYTES > size)
        return ka_err_not_found;
    ka_p2p_store_u32(p + GRID_COLUMNS, grid_width);
    ka_p2p_store_u32(p + GRID_ROWS, grid_height);
    ka_p2p_store_u32(p + GRID_COLUMNS + 8, grid_width);
    ka_p2p_store_u32(p + GRID_ROWS + 8, grid_height);
    for (uint32_t e = 0; e < 4; ++e)
        ka_p2p_store_u32(p + CELL_LOG2 + 4 * e, EXPONENTS[e]);
    const auto *in = static_cast<const uint8_t *>(source);
    for (uint64_t i = 0; i < cells; ++i)
        std::memcpy(p + CELLS + CELL_SOURCE_BYTES * i, in + CELL_BYTES * i + 4 * CELL_FIRST_WORD, CELL_SOURCE_BYTES);
    return ka_err_none;
}

ka_err ka_p2p_gdc4_2_coords_frame_grid(const ka_p2p_param_table *params, const ka_p2p_fragment_desc *fragments,
                                       uint32_t fragment_count, void *frame_grid)
{
    const uint8_t *p = record_of(params);
    if (!p)
        return ka_err_argument;
    if (fragment_count == 0)
        return ka_err_none;
    return ka_p2p_grid_frame(kGrid, p, fragments, fragment_count, frame_grid, KA_P2P_GRID_REPORT_FIRST);
}

ka_err ka_p2p_gdc4_2_coords_spatial_param_in_encode_module(const ka_p2p_param_table *params, ka_p2p_kernel_id, void *,
                                                           uint32_t section, void *destination, uint32_t size, uint32_t)
{
    return ka_p2p_gdc4_2_coords_spatial_param_in_encode(params, section, destination, size);
}

// The frame grid's dispatcher answers 0 whatever the placement reports.
ka_err ka_p2p_gdc4_2_coords_frame_grid_module(const ka_p2p_param_table *params, ka_p2p_kernel_id,
                                              const ka_p2p_fragment_desc *fragments, uint32_t fragment_count,
                                              void *frame_grid)
{
    (void)ka_p2p_gdc4_2_coords_frame_grid(params, fragments, fragment_count, frame_grid);
    return ka_err_none;
}
