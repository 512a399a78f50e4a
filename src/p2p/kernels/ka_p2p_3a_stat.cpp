// White-balance and focus grid statistics: the decoders of the firmware's per-cell results into decode-cache
// blocks 102 and 101. The cell formats are tables; ka_p2p_read_cells does the reading.
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_stats_grid.h"

#include "p2p/ka_p2p_kernel_ids.h"

#include <iterator>

namespace
{

struct plane_row
{
    uint32_t offset; // bytes from the block start
    uint32_t capacity;
};


struct stats_kernel
{
    ka_p2p_kernel_id id;
    uint32_t cache_block;
    const plane_row *planes;
    uint32_t plane_count;
    const ka_p2p_cell_layout *sections;
    uint32_t section_count;
};

// White balance: eight byte planes of the 8-byte cells, then the four planes that section 1's bytes go to in turn.
constexpr plane_row awb_planes[] = {
    {16, 6912},     {27664, 6912},  {55312, 6912},  {82960, 6912},  {110608, 6912}, {138256, 6912},
    {165904, 6912}, {193552, 6912}, {221200, 1728}, {228112, 1728}, {235024, 1728}, {241936, 1728},
};
constexpr ka_p2p_cell_field awb_cells[] = {
    {0, 8, 0}, {8, 8, 1}, {16, 8, 2}, {24, 8, 3}, {32, 8, 4}, {40, 8, 5}, {48, 8, 6}, {56, 8, 7},
};
constexpr ka_p2p_cell_field awb_bytes[] = {{0, 8, 8, 0, 4}};
constexpr ka_p2p_cell_layout awb_sections[] = {
    {8, 1, awb_cells, std::size(awb_cells)},
    {1, 1, awb_bytes, std::size(awb_bytes)},
};

// Focus: four 12-bit values of section 0's cells, three of section 1's.
constexpr plane_row af_planes[] = {
    {16, 1024}, {4112, 1024}, {8208, 1024}, {12304, 1024}, {16400, 1024}, {20496, 1024}, {24592, 1024},
};
constexpr ka_p2p_cell_field af_cells_0[] = {{0, 12, 0}, {12, 12, 1}, {24, 12, 2}, {36, 12, 3}};
constexpr ka_p2p_cell_field af_cells_1[] = {{0, 12, 4}, {12, 12, 5}, {24, 12, 6}};
constexpr ka_p2p_cell_layout af_sections[] = {
    {8, 1, af_cells_0, std::size(af_cells_0)},
    {8, 1, af_cells_1, std::size(af_cells_1)},
};

constexpr stats_kernel stats_kernels[] = {
    {KA_P2P_ISYS_KERNEL_ID_3A_STAT_AWB, KA_P2P_CACHE_AWB, awb_planes, std::size(awb_planes), awb_sections,
     std::size(awb_sections)},
    {KA_P2P_ISYS_KERNEL_ID_3A_STAT_AF, KA_P2P_CACHE_AF, af_planes, std::size(af_planes), af_sections,
     std::size(af_sections)},
};

constexpr uint32_t MAX_PLANES = 12;

} // namespace

ka_err ka_p2p_3a_stat_spatial_param_out_decode(const ka_p2p_param_table *, ka_p2p_kernel_id id, uint32_t section,
                                               const void *source, uint32_t size, uint32_t row_stride,
                                               uint32_t grid_width, uint32_t grid_height, ka_p2p_decode_cache *cache,
                                               void *)
{
    for (const stats_kernel &k : stats_kernels)
    {
        if (k.id != id)
            continue;
        if (section >= k.section_count)
            return ka_err_none;
        if (!cache || !cache->blocks[k.cache_block])
            return ka_err_argument;
        ka_p2p_cell_plane planes[MAX_PLANES];
        for (uint32_t p = 0; p < k.plane_count; ++p)
            planes[p] = {cache->blocks[k.cache_block] + k.planes[p].offset, k.planes[p].capacity, 4, 4};
        return ka_p2p_read_cells(k.sections[section], source, size, row_stride, grid_width,
                                 {0, 0, grid_width, grid_height}, planes, k.plane_count);
    }
    return ka_err_none;
}
