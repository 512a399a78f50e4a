// Statistics decode cache: one tagged block per kind of statistics, placed in the order first claimed.
#include "p2p/ka_p2p.h"

#include <cstring>

namespace
{

// Says which size words a claim writes after the tag and byte count: grid stores one width and
// height pair at offsets 8 and 12, levels stores one pair per level, and none stores no size.
enum class dims
{
    none,
    grid,
    levels,
};

struct block_kind
{
    // The size counts the whole block, its tag and size words included, because the claim clears
    // this many bytes and advances the used count by the same amount.
    uint32_t tag;
    uint32_t size;
    dims dimensions;
    ka_p2p_kernel_id kernels[9];
    uint32_t max_cells = 0; // cells the block's plane holds; 0 where the grid does not size the block
};

// In block-pointer order; unused kernel entries are -1.
const block_kind kinds[KA_P2P_N_CACHE_BLOCKS] = {
    {101, 28688, dims::grid, {14, 200, -1, -1, -1, -1, -1, -1, -1}, 1024},
    {102, 248848, dims::grid, {13, 190, -1, -1, -1, -1, -1, -1, -1}, 6912},
    {103, 8200, dims::none, {16, 199, -1, -1, -1, -1, -1, -1, -1}},
    {104, 10088, dims::levels, {31, 32, 33, 116, 117, 118, 262, 263, 264}},
    {105, 8456, dims::none, {68, 187, -1, -1, -1, -1, -1, -1, -1}},
    {106, 89872, dims::grid, {62, 241, -1, -1, -1, -1, -1, -1, -1}},
    {107, 1068688, dims::grid, {61, 240, -1, -1, -1, -1, -1, -1, -1}},
    {108, 534352, dims::grid, {63, 242, -1, -1, -1, -1, -1, -1, -1}},
};

// Eight histograms of 256 bins make 2048 words, or 8192 bytes. With the 8-byte header of tag and
// size that comes to 8200, the size of the block tagged 103.
constexpr uint32_t AE_BINS = 8 * 256;
constexpr uint32_t AE_HEADER = 8;

// Returns the block index of a kernel, or -1 where no kind lists it; the level is written on a
// match alone. Kernel 117 sits at entry 4 of its row, so its level is 1. Kinds without levels get
// a value too, which the caller ignores.
int32_t kind_of(ka_p2p_kernel_id id, uint32_t *level)
{
    for (uint32_t k = 0; k < KA_P2P_N_CACHE_BLOCKS; ++k)
        for (uint32_t i = 0; i < 9; ++i)
            if (kinds[k].kernels[i] == id)
            {
                *level = i % 3; // the DVS kernels come in level order, three per family
                return static_cast<int32_t>(k);
            }
    return -1;
}

void put_u32(uint8_t *p, uint32_t v)
{
    std::memcpy(p, &v, sizeof v);
}

uint8_t *area_of(ka_p2p_decode_cache *cache, uint32_t *capacity)
{
    *capacity = cache->external ? cache->external_size : KA_P2P_DECODE_CACHE_SIZE;
    return cache->external ? cache->external : cache->data;
}

} // namespace

// Claims the kernel's block on the first call after a hand-over or buffer change, appending it to
// the area. Later calls find the pointer set and leave the accumulated contents and the grid size
// alone. A kernel without a block succeeds with nothing done.
ka_err ka_p2p_reset_decode_cache_kernel(ka_p2p_kernel_id id, uint32_t grid_width, uint32_t grid_height,
                                        ka_p2p_decode_cache *cache)
{
    if (!cache)
        return ka_err_argument;
    uint32_t level = 0;
    const int32_t k = kind_of(id, &level);
    if (k < 0)
        return ka_err_none;
    const block_kind &kind = kinds[k];
    uint8_t *&block = cache->blocks[k];
    if (!block)
    {
        uint32_t capacity = 0;
        uint8_t *area = area_of(cache, &capacity);
        // Testing the used count first keeps the unsigned subtraction from wrapping to a huge
        // remainder.
        if (cache->used > capacity || kind.size > capacity - cache->used)
            return ka_err_nomemory;
        block = area + cache->used;
        std::memset(block, 0, kind.size);
        put_u32(block, kind.tag);
        put_u32(block + 4, kind.size);
        if (kind.dimensions == dims::grid)
        {
            put_u32(block + 8, grid_width);
            put_u32(block + 12, grid_height);
        }
        cache->used += kind.size;
    }
    // This stands outside the claim because the three levels share one block and arrive in
    // separate calls. Level 2 writes at offsets 24 and 28, and a size of 0 by 0 keeps what an
    // earlier call stored.
    if (kind.dimensions == dims::levels && (grid_width != 0 || grid_height != 0))
    {
        put_u32(block + 8 + 8 * level, grid_width);
        put_u32(block + 12 + 8 * level, grid_height);
    }
    return ka_err_none;
}

bool ka_p2p_decode_cache_grid_fits(ka_p2p_kernel_id id, uint32_t grid_width, uint32_t grid_height)
{
    uint32_t level = 0;
    const int32_t k = kind_of(id, &level);
    // The product is taken in 64 bits so that large dimensions cannot wrap below the limit. With
    // 1024 cells, a 32 by 32 grid just fits and 33 by 32, at 1056, does not.
    return k < 0 || kinds[k].max_cells == 0 || static_cast<uint64_t>(grid_width) * grid_height <= kinds[k].max_cells;
}

ka_err ka_p2p_get_decode_cache(ka_p2p_handle *handle, ka_p2p_decode_cache_output *output,
                               uint8_t flags[KA_P2P_N_CACHE_BLOCKS])
{
    if (!handle || !output)
        return ka_err_argument;
    ka_p2p_decode_cache &cache = handle->cache;
    output->data = cache.external ? cache.external : cache.data;
    output->length = cache.used;
    if (flags)
    {
        // The hand-over order puts white balance before focus.
        static const uint32_t order[KA_P2P_N_CACHE_BLOCKS] = {
            KA_P2P_CACHE_AWB,  KA_P2P_CACHE_AF,       KA_P2P_CACHE_AE,       KA_P2P_CACHE_DVS,
            KA_P2P_CACHE_PDAF, KA_P2P_CACHE_HDR_RGBS, KA_P2P_CACHE_HDR_RGBY, KA_P2P_CACHE_HDR_YDRC};
        for (uint32_t i = 0; i < KA_P2P_N_CACHE_BLOCKS; ++i)
            flags[i] = cache.blocks[order[i]] != nullptr;
    }
    // The bytes stay in place, but the next claim starts again at the front of the area, so the
    // output must be consumed or copied before this cache is claimed from again.
    cache.used = 0;
    for (uint8_t *&b : cache.blocks)
        b = nullptr;
    return ka_err_none;
}

void ka_p2p_set_decode_cache_buffer(ka_p2p_handle *handle, void *buffer, uint32_t size)
{
    if (!handle)
        return;
    ka_p2p_decode_cache &cache = handle->cache;
    cache.external = static_cast<uint8_t *>(buffer);
    cache.external_size = buffer ? size : 0;
    // Blocks claimed in the other area must not be reused from here.
    cache.used = 0;
    for (uint8_t *&b : cache.blocks)
        b = nullptr;
}

void ka_p2p_3a_stat_ae_param_out_decode(uint32_t section, const void *source, uint32_t size, ka_p2p_decode_cache *cache)
{
    // A section short of the eight histograms is not a histogram set: adding the part it holds would skew the
    // sums of the bins it covers against the others.
    if (section != 0 || !source || !cache || !cache->blocks[KA_P2P_CACHE_AE] || size < 4 * AE_BINS)
        return;
    uint8_t *bins = cache->blocks[KA_P2P_CACHE_AE] + AE_HEADER;
    const auto *in = static_cast<const uint8_t *>(source);
    for (uint32_t i = 0; i < AE_BINS; ++i)
    {
        uint32_t add, sum;
        std::memcpy(&add, in + 4 * i, 4);
        std::memcpy(&sum, bins + 4 * i, 4);
        // Just the low 24 bits of each source word are added: 0x05000010 adds 16. The copies
        // through memcpy let both buffers have any alignment.
        sum += add & 0xFFFFFFu;
        std::memcpy(bins + 4 * i, &sum, 4);
    }
}
