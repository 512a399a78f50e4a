// The statistics decoders and the grid kernels' spatial operations on any kernel id, grid, stride, size,
// fragments, frame-grid rows and section bytes. Every decode-cache block is an area of exactly its size, the
// section, the level buffer and the frame context exactly theirs, so that a write outside a block or a read
// outside a section is caught. Parameter words come as (offset, value) pairs into slots of their exact size.
#include "fuzz_reader.h"
#include "p2p/ka_p2p.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static fuzz_state state;
    ka_p2p_handle *h = state.handle;
    if (!h)
        return 0;
    fuzz_reader::Reader in{data, size};
    const uint8_t operation = in.Take<uint8_t>() % 7;
    const ka_p2p_kernel_id id = kernels[in.Take<uint8_t>() % std::size(kernels)];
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
    const uint32_t pairs = in.Take<uint8_t>() % 32;
    for (uint32_t i = 0; i < pairs; ++i)
    {
        const uint32_t s = grid_slots[in.Take<uint8_t>() % std::size(grid_slots)];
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
    void *context = (operation & 1) ? state.context.get() : state.levels.get();
    uint8_t work[KA_P2P_SCRATCH_SIZE] = {};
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
