// GDC3 geometric distortion correction (configuration 38, 40, 147; coordinates 39 and 41): the interpolation
// settings and filter tables, the frame grid and the 64-byte coordinate records of the three record generations.
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_stats_grid.h"

#include "p2p/ka_p2p_kernel_ids.h"

#include <iterator>

namespace
{

constexpr uint32_t MODE = 6156;
constexpr uint32_t LUMA_WIDTH = 6160;
constexpr uint32_t LUMA_HEIGHT = 6164;
constexpr uint32_t CHROMA_WIDTH = 6168;
constexpr uint32_t CHROMA_HEIGHT = 6172;
constexpr uint32_t LOG2_CELLS = 6176; // luma width, height, chroma width, height
constexpr uint32_t RECORD_BYTES = 64;

constexpr ka_p2p_field config_fields[] = {
    {MODE, 0, 0, 2},
    ka_p2p_field_ranged({0, 1, 0, 3}, 0, 6),
    {8, 2, 0, 2},
    ka_p2p_field_ranged({4, 3, 0, 3}, 1, 4),
    ka_p2p_field_ranged(ka_p2p_field_u16_run(12, 8, 1536, KA_P2P_FIELD_SIGNED), -2048, 2047),
};

// How the coordinate records of a generation are made from the record's planes.
enum : uint8_t
{
    PLANES_12,     // twelve planes per set: three records per chroma cell (two luma cells, one chroma)
    FIRST_PLANE,   // one word per record from plane 0: two records per cell
    RECORD_COPIES, // whole 64-byte records: two per cell
};

struct generation
{
    uint32_t slot;
    uint8_t kind;
    uint32_t luma; // first luma plane or record
    uint32_t chroma;
    uint32_t plane_stride;   // bytes between planes
    uint32_t entries;        // entries (records) per plane (set)
    uint32_t chroma_divisor; // the decoder's chroma width is the grid width over this
    uint32_t log2_cells[4];
};

constexpr generation generations[] = {
    {30, PLANES_12, 6192, 514224, 42336, 10584, 2, {6, 5, 6, 4}},
    {31, FIRST_PLANE, 6192, 260208, 21168, 5292, 1, {7, 5, 6, 4}},
    {96, RECORD_COPIES, 6192, 344880, 0, 5292, 1, {7, 5, 6, 4}},
};

// Kernel 41 reads the newest record whenever the frame has it.
const generation *generation_of(const ka_p2p_param_table *params, ka_p2p_kernel_id id)
{
    if (!params)
        return nullptr;
    if (id == KA_P2P_PSYS_KERNEL_ID_GDC3_COORDS)
        return params->slots[30] ? &generations[0] : nullptr;
    if (id != KA_P2P_PSYS_KERNEL_ID_GDC3_1_COORDS)
        return nullptr;
    if (params->slots[96])
        return &generations[2];
    return params->slots[31] ? &generations[1] : nullptr;
}

// The records of cell j, in section order: (source byte, words to take) pairs are resolved per record.
uint32_t records_per_cell(const generation &g)
{
    return g.kind == PLANES_12 ? 3 : 2;
}

// Record r of cell j: whether its sources exist, and copies between the record and the payload (to_payload:
// the inverse).
bool transfer(const generation &g, uint8_t *payload, uint8_t *record, uint64_t j, uint32_t r, bool to_payload)
{
    auto move = [&](uint64_t at, uint32_t word) {
        if (to_payload)
            std::memcpy(payload + at, record + 4 * word, 4);
        else
            std::memcpy(record + 4 * word, payload + at, 4);
    };
    switch (g.kind)
    {
    case PLANES_12: {
        const bool luma = r < 2;
        const uint64_t cell = luma ? 2 * j + r : j;
        if (cell >= g.entries)
            return false;
        const uint32_t base = luma ? g.luma : g.chroma;
        for (uint32_t p = 0; p < 12; ++p)
            move(base + uint64_t{g.plane_stride} * p + 4 * cell, p < 2 ? p : p + 1);
        return true;
    }
    case FIRST_PLANE:
        if (j >= g.entries)
            return false;
        move((r == 0 ? g.luma : g.chroma) + 4 * j, 0);
        // The inverse also restores the second luma plane from the record's second word.
        if (to_payload && r == 0)
            move(g.luma + g.plane_stride + 4 * j, 1);
        return true;
    default:
        if (j >= g.entries)
            return false;
        for (uint32_t w = 0; w < RECORD_BYTES / 4; ++w)
            move((r == 0 ? g.luma : g.chroma) + RECORD_BYTES * j + 4 * w, w);
        return true;
    }
}

} // namespace

const ka_p2p_section_layout ka_p2p_gdc3_config_sections[1] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 3088, ka_p2p_fields_of(config_fields)},
};

KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_gdc3_config_param_in_encode, ka_p2p_gdc3_config_param_in_decode,
                           KA_P2P_PSYS_KERNEL_ID_GDC3_CONFIG)
KA_P2P_DEFINE_CHECK(ka_p2p_gdc3_check_params, KA_P2P_PSYS_KERNEL_ID_GDC3_CONFIG)
KA_P2P_DEFINE_CHECK(ka_p2p_gdc3_1_check_params, KA_P2P_PSYS_KERNEL_ID_GDC3_1_CONFIG)
KA_P2P_DEFINE_CHECK(ka_p2p_gdc3_1_1_check_params, KA_P2P_PSYS_KERNEL_ID_GDC3_1_1_CONFIG)

namespace
{

// The coordinate records of one generation's record into the section.
ka_err encode_coords(const ka_p2p_param_table *params, const generation *g, uint32_t section, void *destination,
                     uint32_t size)
{
    if (section != 0 || !g || !destination)
        return ka_err_none;
    auto *p = const_cast<uint8_t *>(params->slots[g->slot]);
    const uint64_t cells =
        static_cast<uint64_t>(ka_p2p_load_u32(p + CHROMA_HEIGHT)) * ka_p2p_load_u32(p + CHROMA_WIDTH);
    auto *out = static_cast<uint8_t *>(destination);
    const uint32_t per_cell = records_per_cell(*g);
    // Records stop at the end of the section or of the record's tables, whichever comes first.
    for (uint64_t j = 0; j < cells; ++j)
        for (uint32_t r = 0; r < per_cell; ++r)
        {
            const uint64_t at = (j * per_cell + r) * RECORD_BYTES;
            if (at + RECORD_BYTES > size || !transfer(*g, p, out + at, j, r, false))
                return ka_err_none;
        }
    return ka_err_none;
}

// The generation of a record slot, when the frame holds that record.
const generation *generation_in(const ka_p2p_param_table *params, uint32_t slot)
{
    for (const generation &g : generations)
        if (params && g.slot == slot && params->slots[slot])
            return &g;
    return nullptr;
}

} // namespace

ka_err ka_p2p_gdc3_coords_spatial_param_in_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id, void *,
                                                  uint32_t section, void *destination, uint32_t size, uint32_t)
{
    return encode_coords(params, generation_of(params, id), section, destination, size);
}

ka_err ka_p2p_gdc3_1_coords_spatial_param_in_encode(const ka_p2p_param_table *params, void *, uint32_t section,
                                                    void *destination, uint32_t size, uint32_t)
{
    return encode_coords(params, generation_in(params, 31), section, destination, size);
}

ka_err ka_p2p_gdc3_1_1_coords_spatial_param_in_encode(const ka_p2p_param_table *params, void *, uint32_t section,
                                                      void *destination, uint32_t size, uint32_t)
{
    return encode_coords(params, generation_in(params, 96), section, destination, size);
}

ka_err ka_p2p_gdc3_coords_spatial_param_in_decode(ka_p2p_kernel_id id, uint32_t section, const void *source,
                                                  uint32_t size, uint32_t grid_width, uint32_t grid_height, uint32_t,
                                                  ka_p2p_param_table *params)
{
    const generation *g = generation_of(params, id);
    if (!g || !source)
        return ka_err_argument;
    if (section != 0)
        return ka_err_none;
    auto *p = const_cast<uint8_t *>(params->slots[g->slot]);
    const uint32_t chroma_width = grid_width / g->chroma_divisor;
    const uint32_t grid[4] = {grid_width, grid_height, chroma_width, grid_height};
    for (uint32_t i = 0; i < 4; ++i)
    {
        ka_p2p_store_u32(p + LUMA_WIDTH + 4 * i, grid[i]);
        ka_p2p_store_u32(p + LOG2_CELLS + 4 * i, g->log2_cells[i]);
    }
    const uint64_t cells = static_cast<uint64_t>(chroma_width) * grid_height;
    uint8_t record[RECORD_BYTES];
    const uint32_t per_cell = records_per_cell(*g);
    for (uint64_t j = 0; j < cells; ++j)
        for (uint32_t r = 0; r < per_cell; ++r)
        {
            const uint64_t at = (j * per_cell + r) * RECORD_BYTES;
            if (at + RECORD_BYTES > size)
                return ka_err_none;
            std::memcpy(record, static_cast<const uint8_t *>(source) + at, RECORD_BYTES);
            if (!transfer(*g, p, record, j, r, true))
                return ka_err_none;
        }
    return ka_err_none;
}

ka_err ka_p2p_gdc3_coords_frame_grid(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                     const ka_p2p_fragment_desc *fragments, uint32_t fragment_count, void *frame_grid)
{
    const generation *g = generation_of(params, id);
    if (!g)
        return ka_err_none;
    const ka_p2p_grid_source source = {LUMA_WIDTH, LUMA_HEIGHT,         LOG2_CELLS,          LOG2_CELLS + 4,      true,
                                       1,          KA_P2P_GRID_NO_WORD, KA_P2P_GRID_NO_WORD, KA_P2P_GRID_TOUCHED, 1,
                                       1};
    (void)ka_p2p_grid_frame(source, params->slots[g->slot], fragments, fragment_count, frame_grid,
                            KA_P2P_GRID_REPORT_NONE);
    return ka_err_none;
}
