/*
 * Checks the handle life cycle and the static tables of kernel groups that the rest of the library
 * looks up by group number. Handles are created per platform, descriptors are swept by number, and
 * the platform 5 operations are queried directly, without a handle. Kernel chains are then
 * compared across groups through the kernel IDs that their indices select. The expected counts and
 * sizes are exact, so a change to a table has to be matched here.
 */
#include "p2p/ka_p2p.h"
#include "p2p_param_fixture.h"
#include "psys/psys_kernel_bitmap.h"

#include <gtest/gtest.h>

#include <set>

namespace
{

TEST(P2pHandle, InitAcceptsPlatformsAndInstallsGroupOperationsOnlyForPlatform5)
{
    // Platforms 0 and 2 are refused with a null handle. Of the accepted ones, 5 alone gets group
    // operations, so a caller on another platform has to expect null function pointers.
    struct
    {
        ka_p2p_platform platform;
        bool created;
        bool has_pg_ops;
    } cases[] = {{0, false, false}, {1, true, false}, {2, false, false}, {3, true, false},
                 {4, true, false},  {5, true, true},  {6, true, false}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.platform);
        p2p_handle_ptr h(c.platform);
        // This has to hold before the null check below: a refused platform leaves nothing to
        // inspect, and the loop moves on to the next one.
        ASSERT_EQ(h.h != nullptr, c.created);
        if (!h.h)
            continue;
        EXPECT_EQ(h->platform, c.platform);
        EXPECT_EQ(h->pg_ops.get_kernel_id != nullptr, c.has_pg_ops);
        EXPECT_EQ(h->pg_ops.get_kernel_chains != nullptr, c.has_pg_ops);
        EXPECT_EQ(h->cache.external, nullptr);
        EXPECT_EQ(h->pregdc_valid, 0);
        EXPECT_EQ(h->fragments_by_p2p, 0);
    }
    // Deinitialising a null handle has to be harmless.
    ka_p2p_deinit(nullptr);
}

TEST(P2pHandle, SizesAndVersion)
{
    p2p_handle_ptr h;
    EXPECT_EQ(ka_p2p_get_work_buffer_size(h), 281528u);
    EXPECT_EQ(ka_p2p_get_decode_cache_size(), 1997192u);
    EXPECT_NE(std::string(ka_p2p_get_version()), "");
}

TEST(P2pPgDesc, DescriptorsExistForTheKnownGroupsOnly)
{
    const std::set<uint32_t> known = {1, 182, 183, 185, 187, 188, 189, 196, 198};
    // The sweep runs past the highest known number, 198, and includes 0, so the gaps between
    // groups are tested as well as the groups.
    for (uint32_t id = 0; id < 300; ++id)
    {
        const ka_p2p_pg_desc *d = ka_p2p_get_pg_desc(id);
        EXPECT_EQ(d != nullptr, known.count(id) == 1) << id;
        if (d)
        {
            EXPECT_EQ(d->pg_id, id);
        }
    }
    // These lookups are dereferenced directly, so a missing descriptor would crash here after the
    // sweep has reported it.
    EXPECT_EQ(ka_p2p_get_pg_desc(183)->kernel_count, 41u);
    EXPECT_EQ(ka_p2p_get_pg_desc(187)->kernel_count, 100u);
    EXPECT_EQ(ka_p2p_get_pg_desc(1)->kernel_count, 292u);
}

TEST(P2pPgOps, QueriesAnswerPerDescriptorAndDefaultWithout)
{
    const ka_p2p_pg_ops &ops = *ka_p2p_get_pg_ops_v5();
    struct
    {
        uint32_t pg;
        uint32_t index;
        int32_t kernel_id;
        // The initial entry is -1 for an index inside the group and -2 for an index past its end
        // or an unknown group. Group 183 has 41 kernels, so index 38 gives -1 and index 41 gives
        // -2.
        int32_t init_entry;
    } cases[] = {
        {183, 38, KA_P2P_KERNEL_ID_UNKNOWN_PUT, -1},
        {183, 37, KA_P2P_KERNEL_ID_UNKNOWN_GET, -1},
        {183, 41, KA_P2P_KERNEL_ID_UNKNOWN, -2},
        {183, 3, 285, -1},
        {182, 0, KA_P2P_KERNEL_ID_UNKNOWN, -1},
        {182, 39, KA_P2P_KERNEL_ID_UNKNOWN, -2},
        {1, 200, 200, -1},
        {1, 292, KA_P2P_KERNEL_ID_UNKNOWN, -2},
        {187, 99, 265, -1},
        {999, 0, KA_P2P_KERNEL_ID_UNKNOWN, -2},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.pg << "/" << c.index);
        EXPECT_EQ(ops.get_kernel_id(c.pg, c.index), c.kernel_id);
        EXPECT_EQ(ops.get_init_entry(c.pg, c.index), c.init_entry);
    }
    EXPECT_EQ(ops.get_init_entry_count(183), 0u);
    EXPECT_EQ(ops.get_kernel_count(999), 0u);
    EXPECT_EQ(ops.get_user_param_kernel_count(183), 6u);
    EXPECT_EQ(ops.get_user_param_kernel_count(999), 0u);
    // Group 183 has six kernels with user parameters, so entry 5 is the last valid one. Entry 6
    // gives 0 sections and kernel index -1 instead of reading past the table.
    EXPECT_EQ(ops.get_user_param_section_count(183, 5), 1u);
    EXPECT_EQ(ops.get_user_param_section_count(183, 6), 0u);
    EXPECT_EQ(ops.get_user_param_kernel_index(183, 5), 40);
    EXPECT_EQ(ops.get_user_param_kernel_index(183, 6), -1);
    EXPECT_EQ(ops.get_user_param_kernel_index(999, 0), -1);
    EXPECT_EQ(ops.get_user_param_table(999), nullptr);
    EXPECT_EQ(ops.get_user_param_table(188)[2].kernel_index, 3u);
    EXPECT_EQ(ops.get_user_param_table(188)[2].section_sizes[0], 20u);
    EXPECT_EQ(ops.get_user_param_section_count(1, 0), 0u);
}

TEST(P2pPgOps, ExtraKernelBitmapOnlyForGroup189WithTnrSwitchedOn)
{
    const ka_p2p_pg_ops &ops = *ka_p2p_get_pg_ops_v5();
    ka_p2p_param_table params = {};
    EXPECT_TRUE(ka_qmz_kernel_bitmap_is_empty(ops.get_extra_kernel_bitmap(189, &params)));
    uint8_t tnr[584] = {};
    params.slots[115] = tnr;
    // The record is present but its first word is still zero, which counts as switched off.
    EXPECT_TRUE(ka_qmz_kernel_bitmap_is_empty(ops.get_extra_kernel_bitmap(189, &params)));
    tnr[0] = 1;
    const ka_qmz_kernel_bitmap extra = ops.get_extra_kernel_bitmap(189, &params);
    for (uint32_t k = 0; k < 128; ++k)
        EXPECT_EQ(ka_qmz_kernel_bitmap_is_set(extra, k), k >= 9 && k <= 12 ? 1u : 0u) << k;
    // The record is still switched on here, so the empty results come from the group number alone,
    // and the last one from the null table.
    EXPECT_TRUE(ka_qmz_kernel_bitmap_is_empty(ops.get_extra_kernel_bitmap(196, &params)));
    EXPECT_TRUE(ka_qmz_kernel_bitmap_is_empty(ops.get_extra_kernel_bitmap(999, &params)));
    EXPECT_TRUE(ka_qmz_kernel_bitmap_is_empty(ops.get_extra_kernel_bitmap(189, nullptr)));
}

TEST(P2pPgOps, KernelChainsMatchTheWholeKey)
{
    const ka_p2p_pg_ops &ops = *ka_p2p_get_pg_ops_v5();
    // The two keys are complementary bit patterns: 0x66 has bits 1, 2, 5 and 6, and 0x99 has bits
    // 0, 3, 4 and 7.
    const ka_qmz_routing_bitmap a = {{0x66, 0, 0, 0, 0}}, b = {{0x99, 0, 0, 0, 0}};
    const ka_p2p_kernel_chain_set *sa = ops.get_kernel_chains(183, a);
    const ka_p2p_kernel_chain_set *sb = ops.get_kernel_chains(183, b);
    ASSERT_NE(sa, nullptr);
    ASSERT_NE(sb, nullptr);
    EXPECT_EQ(sa->chain_count, 2u);
    EXPECT_EQ(sa->chains[0].kernel_count, 27u);
    EXPECT_EQ(sb->chains[0].kernel_count, 29u);
    EXPECT_EQ(sb->chains[0].kernel_indices[3], 4u);
    EXPECT_EQ(sa->chains[1].kernel_indices[0], 9u);
    // Differs from key a in the last of its five words only, so a lookup that compared just the
    // first word would wrongly find a's chains.
    ka_qmz_routing_bitmap trailing = a;
    trailing.data[4] = 1;
    EXPECT_EQ(ops.get_kernel_chains(183, trailing), nullptr);
    EXPECT_EQ(ops.get_kernel_chains(182, a), nullptr);
    EXPECT_EQ(ops.get_kernel_chains(999, a), nullptr);
    EXPECT_NE(ops.get_kernel_chains(187, a), nullptr);
    EXPECT_NE(ops.get_kernel_chains(187, b), nullptr);
    EXPECT_NE(ops.get_kernel_chains(185, {{1, 0, 0, 0, 0}}), nullptr);
    EXPECT_NE(ops.get_kernel_chains(198, {{1, 0, 0, 0, 0}}), nullptr);
}

// Every route names kernels of its group, never a kernel without P2P kernel, and group 187's processing
// kernels follow the same kernels in the same order as group 183's.
TEST(P2pPgOps, ChainTablesAreConsistentWithTheirGroups)
{
    for (uint32_t pg : {183u, 185u, 187u, 198u})
    {
        const ka_p2p_pg_desc *d = ka_p2p_get_pg_desc(pg);
        // Without this an empty table would let the loops below pass without checking anything.
        ASSERT_GT(d->kernel_chain_set_count, 0u) << pg;
        for (uint32_t s = 0; s < d->kernel_chain_set_count; ++s)
            for (uint32_t c = 0; c < d->kernel_chains[s].chain_count; ++c)
            {
                const ka_p2p_kernel_chain &chain = d->kernel_chains[s].chains[c];
                // Fresh for each chain: a kernel may appear in several chains, but not twice in
                // one.
                std::set<uint32_t> seen;
                for (uint32_t i = 0; i < chain.kernel_count; ++i)
                {
                    const uint32_t k = chain.kernel_indices[i];
                    // Has to stop the test before k is used to index kernel_ids.
                    ASSERT_LT(k, d->kernel_count) << pg;
                    EXPECT_NE(d->kernel_ids[k], KA_P2P_KERNEL_ID_UNKNOWN) << pg << " index " << k;
                    EXPECT_TRUE(seen.insert(k).second) << pg << " repeats " << k;
                }
            }
    }
    const ka_p2p_pg_desc *d183 = ka_p2p_get_pg_desc(183), *d187 = ka_p2p_get_pg_desc(187);
    for (uint32_t s = 0; s < 2; ++s)
    {
        // The same route is chain 0 in group 183 and chain 2 in group 187. The indices are local
        // to their group, so the kernel IDs behind them are compared, not the indices.
        const ka_p2p_kernel_chain &c183 = d183->kernel_chains[s].chains[0];
        const ka_p2p_kernel_chain &c187 = d187->kernel_chains[s].chains[2];
        ASSERT_EQ(c183.kernel_count, c187.kernel_count);
        for (uint32_t i = 0; i < c183.kernel_count; ++i)
            EXPECT_EQ(d183->kernel_ids[c183.kernel_indices[i]], d187->kernel_ids[c187.kernel_indices[i]]) << i;
    }
}

} // namespace
