// The statistics decoders and the grid kernels' spatial operations on any kernel id, grid, stride, size,
// fragments, frame-grid rows and section bytes; a kernel byte of 128 or more selects a registered kernel with
// operations of its own (the ISA statistics, lens shading, TNR 6.0), run through its record. Every decode-cache block
// is an area of exactly its size, the section, the level buffer and the frame context exactly theirs, so that a write
// outside a block or a read outside a section is caught. Parameter words come as (offset, value) pairs into slots of
// their exact size.
#include "fuzz_reader.h"
#include "p2p/ka_p2p.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_grid.h"
#include "p2p/kernels/ka_p2p_pdaf_v2.h"
#include "p2p/kernels/ka_p2p_stats_grid.h"
#include "tests/p2p/p2p_param_fixture.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

// The kernels of the grid family, in the order the first input byte selects them.
constexpr ka_p2p_kernel_id kernels[] = {
    KA_P2P_ISYS_KERNEL_ID_3A_STAT_AF,
    KA_P2P_ISYS_KERNEL_ID_3A_STAT_AWB,
    KA_P2P_ISYS_KERNEL_ID_3A_STAT_AE,
    KA_P2P_PSYS_KERNEL_ID_DVS_L0_OUT,
    KA_P2P_PSYS_KERNEL_ID_DVS_L2_OUT,
    KA_P2P_PSYS_KERNEL_ID_DVS_2_L0_OUT,
    KA_P2P_PSYS_KERNEL_ID_DVS_2_L1_OUT,
    KA_P2P_PSYS_KERNEL_ID_DVS_2_MV_L0_OUT,
    KA_P2P_PSYS_KERNEL_ID_DVS_2_STATS_L0,
    KA_P2P_PSYS_KERNEL_ID_DVS_2_STATS_L1,
    KA_P2P_PSYS_KERNEL_ID_DVS_2_STATS_L2,
    KA_P2P_PSYS_KERNEL_ID_HDR_STATS_RGBY_OUT,
    KA_P2P_PSYS_KERNEL_ID_HDR_STATS_RGBS_OUT,
    KA_P2P_PSYS_KERNEL_ID_HDR_STATS_YDRC_OUT,
    KA_P2P_PSYS_KERNEL_ID_HDR_STAT_1_RGBY_OUT,
    KA_P2P_PSYS_KERNEL_ID_HDR_STAT_1_RGBS_OUT,
    KA_P2P_PSYS_KERNEL_ID_HDR_STAT_1_YDRC_OUT,
    KA_P2P_PSYS_KERNEL_ID_DVS_2_L0_IN,
    KA_P2P_PSYS_KERNEL_ID_DVS_L2_IN,
    KA_P2P_PSYS_KERNEL_ID_DRC,
    KA_P2P_PSYS_KERNEL_ID_DRC_1,
    KA_P2P_ISYS_KERNEL_ID_BLC_SENSOR_TYPE_0,
    KA_P2P_ISYS_KERNEL_ID_BLC_SENSOR_TYPE_2,
    KA_P2P_ISYS_KERNEL_ID_LSC_V1_0_SENSOR_TYPE_1,
    KA_P2P_PSYS_KERNEL_ID_GDC3_COORDS,
    KA_P2P_PSYS_KERNEL_ID_GDC3_1_COORDS,
    KA_P2P_ISA_KERNEL_ID_COMBINED_BLC_GRIDOB,
    KA_P2P_PSYS_KERNEL_ID_DVS_2_DVS,
    KA_P2P_PSYS_KERNEL_ID_HDR_STAT_1,
    KA_P2P_PSYS_KERNEL_ID_DVS_2_L1_IN,
    KA_P2P_ISL_PS_KERNEL_PDAF_STATS_V2,
    KA_P2P_ISL_PS_KERNEL_PDAF_V2,
};

// The registered kernels with operations of their own, selected by a kernel byte of 128 or more: the ISA
// statistics units, lens shading and its grid, TNR 6.0; and the slots they read.
constexpr ka_p2p_kernel_id registered[] = {
    KA_P2P_ISA_KERNEL_ID_AWB_STATISTICS, KA_P2P_ISA_KERNEL_ID_AE_STATISTICS, KA_P2P_ISA_KERNEL_ID_AF_STATISTICS,
    KA_P2P_ISA_KERNEL_ID_LSC_HDR,        KA_P2P_ISA_KERNEL_ID_LSC_HDR_GRID,  KA_P2P_PSA_KERNEL_ID_TNR_6_0,
};
constexpr uint32_t registered_slots[] = {118, 121, 125, 126, 113, 114, 115};

// Block sizes by cache index (the core places one block per kernel and cycle).
constexpr uint32_t block_sizes[KA_P2P_N_CACHE_BLOCKS] = {28688, 248848, 8200, 10088, 8456, 89872, 1068688, 534352};

struct fuzz_state
{
    p2p_handle_ptr handle;
    std::vector<std::unique_ptr<uint8_t[]>> slots = std::vector<std::unique_ptr<uint8_t[]>>(KA_P2P_N_PARAM_SLOTS);
    std::unique_ptr<uint8_t[]> blocks[KA_P2P_N_CACHE_BLOCKS];
    std::unique_ptr<uint8_t[]> levels{new uint8_t[KA_P2P_DVS_LEVEL_BUFFER_SIZE]()};
    std::unique_ptr<uint8_t[]> context{new uint8_t[KA_P2P_WORK_BUFFER_SIZE]()};
    fuzz_state()
    {
        for (uint32_t s = 0; s < KA_P2P_N_PARAM_SLOTS; ++s)
            if (const uint32_t size = ka_p2p_slot_payload_size(s))
                slots[s] = std::make_unique<uint8_t[]>(size);
        for (uint32_t b = 0; b < KA_P2P_N_CACHE_BLOCKS; ++b)
            blocks[b] = std::make_unique<uint8_t[]>(block_sizes[b]);
    }
};

// The slots the grid kernels read.
constexpr uint32_t grid_slots[] = {1, 2, 4, 7, 9, 10, 13, 30, 31, 33, 44, 48, 55, 96, 109};

// The block a kernel claims: placed in a cache of its own, the pointer it set tells.
int32_t cache_index_of(ka_p2p_kernel_id id)
{
    static const std::unique_ptr<ka_p2p_decode_cache> cache(new ka_p2p_decode_cache());
    cache->external = nullptr;
    cache->used = 0;
    for (uint8_t *&p : cache->blocks)
        p = nullptr;
    if (ka_p2p_reset_decode_cache_kernel(id, 0, 0, cache.get()) != ka_err_none)
        return -1;
    for (uint32_t k = 0; k < KA_P2P_N_CACHE_BLOCKS; ++k)
        if (cache->blocks[k])
            return static_cast<int32_t>(k);
    return -1;
}

// A registered kernel's operation through its record: the decoders into the cache, the AE accumulator, the
// spatial encode and its inverse, the frame grid, and every fragment's program words and entry.
void run_own_operation(ka_p2p_handle *h, ka_p2p_kernel_id id, uint8_t operation, uint32_t section, uint8_t *bytes,
                       uint32_t length, uint32_t stride, uint32_t width, uint32_t height,
                       const ka_p2p_fragment_desc *fragments, uint32_t fragment_count, uint8_t *work)
{
    const ka_p2p_kernel_ops &ops = h->kernels[id].ops;
    switch (operation)
    {
    case 0:
    case 1:
    case 2:
        if (ops.spatial_out_decode)
            ops.spatial_out_decode(h, id, section, bytes, length, stride, width, height, &h->cache, nullptr);
        break;
    case 3:
        ka_p2p_3a_stat_ae_param_out_decode(section, bytes, length, &h->cache);
        break;
    case 4:
        if (ops.spatial_in_encode)
            ops.spatial_in_encode(&h->params, h->work_buffer, section, bytes, length, stride);
        if (ops.spatial_in_decode)
            ops.spatial_in_decode(section, bytes, length, width, height, stride, &h->params);
        break;
    case 5: {
        ka_p2p_grid_rect frame_grid[KA_P2P_MAX_FRAGMENTS] = {};
        if (ops.frame_grid)
            ops.frame_grid(h, id, fragment_count, fragments, frame_grid);
        break;
    }
    default:
        for (uint32_t f = 0; f < fragment_count; ++f)
        {
            if (ops.program_encode)
                ops.program_encode(&h->params, id, section % 3, &fragments[f], bytes, length, 0, work, f);
            else if (ops.program_encode_all)
                ops.program_encode_all(h, id, section % 3, fragments, bytes, length, 0, work, f, fragment_count);
            if (ops.program_decode)
                ops.program_decode(id, section % 3, bytes, length, &h->params);
            if (ops.fragment_param)
                ops.fragment_param(h, id, fragment_count, f, &fragments[f], length, bytes);
            if (ops.param_in_encode)
                ops.param_in_encode(&h->params, section % 4, bytes, length);
            if (ops.param_in_decode)
                ops.param_in_decode(&h->params, section % 4, bytes, length);
        }
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static fuzz_state state;
    ka_p2p_handle *h = state.handle;
    if (!h)
        return 0;
    fuzz_reader::Reader in{data, size};
    const uint8_t operation = in.Take<uint8_t>() % 7;
    const uint8_t pick = in.Take<uint8_t>();
    const bool own = pick >= 128;
    const ka_p2p_kernel_id id =
        own ? registered[(pick - 128) % std::size(registered)] : kernels[pick % std::size(kernels)];
    const uint32_t section = in.Take<uint8_t>() % 10;
    const uint32_t width = in.Take<uint16_t>();
    const uint32_t height = in.Take<uint16_t>();
    const uint32_t stride = in.Take<uint32_t>();
    const uint32_t fragment_count = in.Take<uint8_t>() % (KA_P2P_MAX_FRAGMENTS + 1);
    ka_p2p_fragment_desc fragments[KA_P2P_MAX_FRAGMENTS] = {};
    uint16_t rows[4 * KA_P2P_MAX_FRAGMENTS] = {};
    for (uint32_t f = 0; f < fragment_count; ++f)
    {
        fragments[f] = {in.Take<uint16_t>(), in.Take<uint16_t>(), in.Take<uint16_t>(), in.Take<uint16_t>()};
        for (uint32_t i = 0; i < 4; ++i)
            rows[4 * f + i] = in.Take<uint16_t>();
    }
    // Parameter words of every grid slot: cleared, then the input's pairs.
    std::memset(&h->params, 0, sizeof h->params);
    for (const uint32_t s : grid_slots)
    {
        std::memset(state.slots[s].get(), 0, ka_p2p_slot_payload_size(s));
        if (in.Take<uint8_t>() & 1)
            h->params.slots[s] = state.slots[s].get();
    }
    // The registered kernels' records are all present; the pairs then write into them.
    for (const uint32_t s : registered_slots)
        if (own)
        {
            std::memset(state.slots[s].get(), 0, ka_p2p_slot_payload_size(s));
            h->params.slots[s] = state.slots[s].get();
        }
    const uint32_t pairs = in.Take<uint8_t>() % 32;
    for (uint32_t i = 0; i < pairs; ++i)
    {
        const uint8_t which = in.Take<uint8_t>();
        const uint32_t s =
            own ? registered_slots[which % std::size(registered_slots)] : grid_slots[which % std::size(grid_slots)];
        const uint32_t slot_size = ka_p2p_slot_payload_size(s);
        const uint32_t offset = (in.Take<uint32_t>() % (slot_size / 4)) * 4;
        const uint32_t value = in.Take<uint32_t>();
        std::memcpy(state.slots[s].get() + offset, &value, 4);
    }

    // The rest is the section, in an area of exactly its size.
    const size_t rest = in.at < size ? size - in.at : 0;
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[rest ? rest : 1]());
    if (rest)
        std::memcpy(bytes.get(), data + in.at, rest);
    const uint32_t length = static_cast<uint32_t>(rest);

    // The kernel's block alone, in an area of exactly the block's size.
    const int32_t block = cache_index_of(id);
    if (block >= 0)
    {
        ka_p2p_set_decode_cache_buffer(h, state.blocks[block].get(), block_sizes[block]);
        if (ka_p2p_reset_decode_cache_kernel(id, width, height, &h->cache) != ka_err_none)
            return 0;
    }
    // The generic decode takes the whole frame context, as the terminal decode hands it, or none.
    void *context = (operation & 1) ? state.context.get() : nullptr;
    uint8_t work[KA_P2P_SCRATCH_SIZE] = {};
    if (own)
    {
        run_own_operation(h, id, operation, section, bytes.get(), length, stride, width, height, fragments,
                          fragment_count, work);
        ka_p2p_set_decode_cache_buffer(h, nullptr);
        return 0;
    }
    switch (operation)
    {
    case 0:
    case 1:
        ka_p2p_spatial_param_out_decode_kernel(&h->params, id, section, bytes.get(), length, stride, width, height,
                                               &h->cache, context);
        break;
    case 2:
        ka_p2p_spatial_param_out_decode_kernel_ex(id, section, bytes.get(), length, stride, width, height,
                                                  fragment_count, fragments, rows, &h->cache, state.levels.get());
        break;
    case 3:
        ka_p2p_3a_stat_ae_param_out_decode(section, bytes.get(), length, &h->cache);
        break;
    case 4:
        // The section as the destination of a spatial encode, then read back.
        ka_p2p_spatial_param_in_encode_kernel(&h->params, id, state.context.get(), section, bytes.get(), length,
                                              stride);
        ka_p2p_spatial_param_in_decode_kernel(id, section, bytes.get(), length, width, height, stride, &h->params);
        break;
    case 5: {
        uint16_t frame_grid[4 * KA_P2P_MAX_FRAGMENTS];
        ka_p2p_get_spatial_frame_grid(&h->params, id, fragments, fragment_count, frame_grid);
        break;
    }
    default:
        // Program words and fragment entries of every fragment, in order, into a section of the input's size.
        for (uint32_t f = 0; f < fragment_count; ++f)
        {
            ka_p2p_program_encode_kernel(h, id, section % 2, &fragments[f], bytes.get(), length, work, f);
            ka_p2p_fill_kernel_fragment_param(&h->params, id, f, &fragments[f], length, bytes.get(), work);
        }
        break;
    }
    ka_p2p_set_decode_cache_buffer(h, nullptr);
    return 0;
}
