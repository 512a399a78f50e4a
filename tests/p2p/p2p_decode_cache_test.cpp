/*
 * Checks the cache that collects decoded statistics in the handle: kernels claim blocks, decoders
 * fill them and ka_p2p_get_decode_cache hands the whole run over and empties it. Blocks lie back
 * to back in the order of their first claim, each starting with a kind tag and its length in
 * bytes. Claims have to come before decoding, and every test works on a handle of its own. The
 * storage is the handle's own array or an area given by the caller.
 */
#include "p2p/ka_p2p.h"
#include "p2p_param_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// Copies the bytes because the offset into the byte area carries no alignment promise.
uint32_t u32(const uint8_t *p, uint32_t offset)
{
    uint32_t v;
    std::memcpy(&v, p + offset, 4);
    return v;
}

TEST(P2pDecodeCache, BlocksInFirstClaimedOrderWithTheirHeaders)
{
    p2p_handle_ptr h;
    ASSERT_EQ(ka_p2p_reset_decode_cache_kernel(13, 10, 8, &h->cache), ka_err_none);
    ASSERT_EQ(ka_p2p_reset_decode_cache_kernel(16, 0, 0, &h->cache), ka_err_none);
    // A second claim of a kind keeps the first block and its dimensions.
    ASSERT_EQ(ka_p2p_reset_decode_cache_kernel(190, 99, 99, &h->cache), ka_err_none);
    // Kernel 5 has no block: the claim succeeds and adds nothing, so the length below is 248848 +
    // 8200 = 257048.
    ASSERT_EQ(ka_p2p_reset_decode_cache_kernel(5, 1, 1, &h->cache), ka_err_none);
    ka_p2p_decode_cache_output out = {};
    uint8_t flags[8];
    ASSERT_EQ(ka_p2p_get_decode_cache(h, &out, flags), ka_err_none);
    EXPECT_EQ(out.length, 257048u);
    // The output points into the handle's storage; nothing is copied out.
    EXPECT_EQ(out.data, h->cache.data);
    EXPECT_EQ(u32(out.data, 0), 102u);
    EXPECT_EQ(u32(out.data, 4), 248848u);
    EXPECT_EQ(u32(out.data, 8), 10u);
    EXPECT_EQ(u32(out.data, 12), 8u);
    // The second block begins right where the length in the first header says the first one ends.
    EXPECT_EQ(u32(out.data, 248848), 103u);
    EXPECT_EQ(u32(out.data, 248852), 8200u);
    const uint8_t expected[8] = {1, 0, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(flags, expected, 8), 0);
    // The hand-over emptied the cache.
    ASSERT_EQ(ka_p2p_get_decode_cache(h, &out, flags), ka_err_none);
    EXPECT_EQ(out.length, 0u);
    for (uint8_t f : flags)
        EXPECT_EQ(f, 0);
    EXPECT_EQ(ka_p2p_get_decode_cache(nullptr, &out), ka_err_argument);
    EXPECT_EQ(ka_p2p_get_decode_cache(h, nullptr), ka_err_argument);
    EXPECT_EQ(ka_p2p_reset_decode_cache_kernel(13, 1, 1, nullptr), ka_err_argument);
}

TEST(P2pDecodeCache, AeStatisticsAccumulateOverFragments)
{
    p2p_handle_ptr h;
    // The sums below come out as exactly 6 x i, so the claimed bins have to start at zero.
    ASSERT_EQ(ka_p2p_reset_decode_cache_kernel(199, 0, 0, &h->cache), ka_err_none);
    std::vector<uint32_t> bins(2048);
    for (uint32_t f = 1; f <= 3; ++f)
    {
        // The largest value, 2047 x 3, stays far below 24 bits, so the sum checks the masking of
        // the high byte and not an overflow.
        for (uint32_t i = 0; i < bins.size(); ++i)
            bins[i] = 0xAB000000u | (i * f); // the high byte is not part of a bin
        ka_p2p_3a_stat_ae_param_out_decode(0, bins.data(), 8192, &h->cache);
    }
    // The bins still hold the values of round 3; adding them again would give 9 x i in place of 6
    // x i.
    ka_p2p_3a_stat_ae_param_out_decode(1, bins.data(), 8192, &h->cache); // only section 0 carries bins
    ka_p2p_decode_cache_output out = {};
    ASSERT_EQ(ka_p2p_get_decode_cache(h, &out), ka_err_none);
    // 8 header bytes and 2048 bins of 4 bytes.
    ASSERT_EQ(out.length, 8200u);
    for (uint32_t i = 0; i < 2048; ++i)
        ASSERT_EQ(u32(out.data, 8 + 4 * i), 6 * i) << i;
}

TEST(P2pDecodeCache, DvsLevelsShareOneBlock)
{
    p2p_handle_ptr h;
    ASSERT_EQ(ka_p2p_reset_decode_cache_kernel(262, 40, 30, &h->cache), ka_err_none);
    // Unlike a repeated claim of the kinds above, this one fills its own width and height pair in
    // the block that is already there.
    ASSERT_EQ(ka_p2p_reset_decode_cache_kernel(263, 20, 15, &h->cache), ka_err_none);
    ASSERT_EQ(ka_p2p_reset_decode_cache_kernel(264, 0, 0, &h->cache), ka_err_none);
    const uint8_t *b = h->cache.blocks[KA_P2P_CACHE_DVS];
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(h->cache.used, 10088u);
    EXPECT_EQ(u32(b, 0), 104u);
    EXPECT_EQ(u32(b, 8), 40u);
    EXPECT_EQ(u32(b, 12), 30u);
    EXPECT_EQ(u32(b, 16), 20u);
    EXPECT_EQ(u32(b, 20), 15u);
    EXPECT_EQ(u32(b, 24), 0u);
}

TEST(P2pDecodeCache, EveryKindFitsAndAnExternalAreaIsNeverOverrun)
{
    p2p_handle_ptr h;
    // One kernel per kind; together they fill the cache to the last byte, so a larger block needs
    // a larger KA_P2P_DECODE_CACHE_SIZE.
    for (ka_p2p_kernel_id id : {200, 13, 16, 31, 68, 62, 61, 63})
        ASSERT_EQ(ka_p2p_reset_decode_cache_kernel(id, 1, 1, &h->cache), ka_err_none) << id;
    EXPECT_EQ(h->cache.used, KA_P2P_DECODE_CACHE_SIZE);

    // An area too small for the second block: the claim is refused and nothing lands past the area.
    std::vector<uint8_t> area(28688 + 100, 0xEE);
    ka_p2p_set_decode_cache_buffer(h, area.data(), 28688);
    // Changing the storage drops the claims made so far; the cache was full just before.
    EXPECT_EQ(h->cache.used, 0u);
    // This block takes exactly the 28688 bytes given, so the next claim finds no room.
    ASSERT_EQ(ka_p2p_reset_decode_cache_kernel(14, 4, 4, &h->cache), ka_err_none);
    EXPECT_EQ(ka_p2p_reset_decode_cache_kernel(16, 0, 0, &h->cache), ka_err_nomemory);
    EXPECT_EQ(h->cache.blocks[KA_P2P_CACHE_AE], nullptr);
    for (size_t i = 28688; i < area.size(); ++i)
        ASSERT_EQ(area[i], 0xEE);
    ka_p2p_decode_cache_output out = {};
    uint8_t flags[8];
    ASSERT_EQ(ka_p2p_get_decode_cache(h, &out, flags), ka_err_none);
    EXPECT_EQ(out.data, area.data());
    EXPECT_EQ(out.length, 28688u);
    EXPECT_EQ(u32(out.data, 0), 101u);
    EXPECT_EQ(flags[1], 1);
    // A null area returns the cache to the handle's own array.
    ka_p2p_set_decode_cache_buffer(h, nullptr);
    ASSERT_EQ(ka_p2p_get_decode_cache(h, &out), ka_err_none);
    EXPECT_EQ(out.data, h->cache.data);
    // A null handle has to be tolerated; the call returns nothing to check.
    ka_p2p_set_decode_cache_buffer(nullptr, area.data());
}

} // namespace
