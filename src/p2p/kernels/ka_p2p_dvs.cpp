// DVS pyramid and motion statistics of both generations (26-33 on slot 33; 75-82, 116-118 and 262-264 on slot
// 55): the binning word, the level cells in and out, and the motion records of decode-cache block 104. One body
// serves every id; the per-level table below holds what the levels differ in.
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_stats_grid.h"

#include "p2p/ka_p2p_kernel_ids.h"

#include <iterator>

namespace
{

struct dvs_level
{
    uint32_t cells;        // capacity of the level's areas (and the budget of its grid)
    uint32_t buffer;       // level cells in the level buffer and the frame context
    uint32_t records;      // motion records in block 104
};

constexpr dvs_level levels[3] = {{154, 0, 32}, {120, 6160, 4344}, {85, 10960, 7704}};
constexpr uint32_t RECORD_BYTES = 28;
constexpr uint32_t MOTION_CELL_BYTES = 16;

// The first id of each three-level family; a level kernel's level is its distance from it.
constexpr ka_p2p_kernel_id level_families[] = {
    KA_P2P_PSYS_KERNEL_ID_DVS_L0_IN,      KA_P2P_PSYS_KERNEL_ID_DVS_L0_OUT,    KA_P2P_PSYS_KERNEL_ID_DVS_2_L0_IN,
    KA_P2P_PSYS_KERNEL_ID_DVS_2_L0_OUT,   KA_P2P_PSYS_KERNEL_ID_DVS_2_MV_L0_OUT, KA_P2P_PSYS_KERNEL_ID_DVS_2_STATS_L0,
};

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
    {0, 12, 0, 0, 1, KA_P2P_CELL_ADD_X},  {16, 12, 1, 0, 1, KA_P2P_CELL_ADD_Y}, {32, 12, 2, 0, 1, KA_P2P_CELL_ADD_X},
    {48, 12, 3, 0, 1, KA_P2P_CELL_ADD_Y}, {64, 28, 4},                         {96, 15, 5},
    {112, 3, 6},
};
constexpr ka_p2p_cell_layout motion_layout = {MOTION_CELL_BYTES, 1, motion_fields, std::size(motion_fields)};

// The level image: copied whole when it fits the level's area, which is cleared otherwise.
ka_err decode_level_image(uint32_t level, const void *source, uint32_t size, uint32_t row_stride,
                          uint32_t grid_height, void *level_buffer)
{
    if (static_cast<uint64_t>(row_stride) * grid_height != size)
        return ka_err_not_found;
    if (!level_buffer || size == 0)
        return ka_err_none;
    uint8_t *area = static_cast<uint8_t *>(level_buffer) + levels[level].buffer;
    const uint32_t capacity = levels[level].cells * KA_P2P_DVS_CELL_BYTES;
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
    if (row_stride < static_cast<uint64_t>(MOTION_CELL_BYTES) * grid_width ||
        static_cast<uint64_t>(row_stride) * grid_height != size)
        return ka_err_not_found;
    if (!cache || !cache->blocks[KA_P2P_CACHE_DVS] || fragment_count > KA_P2P_MAX_FRAGMENTS ||
        (fragment_count != 0 && (!fragments || !frame_grid)))
        return ka_err_argument;
    ka_p2p_cell_plane planes[std::size(motion_fields)];
    for (uint32_t i = 0; i < std::size(planes); ++i)
        planes[i] = {cache->blocks[KA_P2P_CACHE_DVS] + levels[level].records + 4 * i, levels[level].cells,
                     RECORD_BYTES, 4};
    // Every fragment's block is checked against the section before any is decoded.
    ka_p2p_cell_window windows[KA_P2P_MAX_FRAGMENTS];
    const auto *rows = static_cast<const uint8_t *>(frame_grid);
    for (uint32_t f = 0; f < fragment_count; ++f)
    {
        const uint8_t *row = rows + 8 * f;
        windows[f] = {ka_p2p_load_u16(row),     ka_p2p_load_u16(row + 2), ka_p2p_load_u16(row + 4),
                      ka_p2p_load_u16(row + 6), fragments[f].x,           fragments[f].y};
        const ka_p2p_cell_window &w = windows[f];
        if (static_cast<uint64_t>(w.column) + w.across > grid_width ||
            static_cast<uint64_t>(w.row) + w.down > grid_height)
            return ka_err_not_found;
    }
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
constexpr ka_p2p_field binning_fields[] = {{8, 0, 0, 1}};
} // namespace

// The binning flag: bit 0 of the one word, the others left as they are.
const ka_p2p_section_layout ka_p2p_dvs_sections[1] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 4, ka_p2p_fields_of(binning_fields)},
};

// ---- Level cells in ------------------------------------------------------------------------------------------

ka_err ka_p2p_dvs_level_spatial_param_in_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                                void *frame_context, uint32_t section, void *destination,
                                                uint32_t size, uint32_t)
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
    if (!frame_context)
    {
        std::memset(destination, 0, size);
        return ka_err_none;
    }
    const uint8_t *p = params->slots[slot];
    const uint64_t n = static_cast<uint64_t>(ka_p2p_load_u32(p + 12 + 36 * level)) *
                       ka_p2p_load_u32(p + 16 + 36 * level) * KA_P2P_DVS_CELL_BYTES;
    if (n == 0)
        return ka_err_none;
    // A section too small for the grid, or a grid larger than the level's cells, leaves the section clear.
    if (size < n || n > levels[level].cells * KA_P2P_DVS_CELL_BYTES)
    {
        std::memset(destination, 0, size);
        return ka_err_none;
    }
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
ka_err ka_p2p_dvs_spatial_param_out_decode_ex(ka_p2p_kernel_id id, uint32_t section, const void *source,
                                              uint32_t size, uint32_t row_stride, uint32_t grid_width,
                                              uint32_t grid_height, uint32_t fragment_count,
                                              const ka_p2p_fragment_desc *fragments, const void *frame_grid,
                                              ka_p2p_decode_cache *cache, void *level_buffer)
{
    const int32_t level = level_of(id);
    if (level < 0)
        return ka_err_not_found;
    const uint32_t motion_section = is_first_generation_out(id) ? 1 : 0;
    if (is_first_generation_out(id) && section == 0)
        return decode_level_image(static_cast<uint32_t>(level), source, size, row_stride, grid_height, level_buffer);
    if (section != motion_section)
        return ka_err_not_found;
    return decode_motion(static_cast<uint32_t>(level), source, size, row_stride, grid_width, grid_height,
                         fragment_count, fragments, frame_grid, cache);
}
