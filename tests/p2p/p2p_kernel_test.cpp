/*
 * Pins down what the P2P module knows about its kernels: the name given for an id, the section
 * counts and sizes in a handle's kernel table, and the parameter records a kernel depends on. A
 * fresh p2p_handle_ptr is enough to read the table, because its entries are filled before any
 * parse. Looking up a kernel's parameter record needs ka_p2p_parse first, with a parameter buffer
 * and a work buffer that stay in scope while the result is used.
 */
#include "p2p/ka_p2p.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p_param_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// The cases sit on both edges of the id range: -1 to -3 have names of their own, while -4 and 292
// are the first ids outside it and share one invalid name.
TEST(P2pKernelIds, Names)
{
    struct
    {
        ka_p2p_kernel_id id;
        const char *name;
    } cases[] = {{-1, "KA_P2P_KERNEL_ID_UNKNOWN"},       {-2, "KA_P2P_KERNEL_ID_UNKNOWN_GET"},
                 {-3, "KA_P2P_KERNEL_ID_UNKNOWN_PUT"},   {-4, "INVALID_P2P_KERNEL_ID"},
                 {0, "KA_P2P_ISYS_KERNEL_ID_INL"},       {169, "KA_P2P_PSA_KERNEL_ID_XNR_V5_2_SE_LF"},
                 {289, "KA_P2P_PSYS_KERNEL_ID_VCSC2_0"}, {291, "KA_P2P_ISYS_KERNEL_ID_SIE_VCSC_1_1"},
                 {292, "INVALID_P2P_KERNEL_ID"}};
    for (const auto &c : cases)
        EXPECT_STREQ(ka_p2p_kernel_id_to_string(c.id), c.name) << c.id;
}

TEST(P2pKernelRecords, CoreRecordsAfterCreation)
{
    p2p_handle_ptr h;
    const ka_p2p_kernel_desc &k0 = h->kernels[0];
    EXPECT_EQ(k0.dependency_count, 2u);
    EXPECT_EQ(k0.dependency_uuids[0], 64791u);
    EXPECT_EQ(k0.dependency_uuids[1], 48425u);
    EXPECT_EQ(k0.param_in_count + k0.param_out_count + k0.program_count + k0.spatial_in_count + k0.spatial_out_count,
              0);
    EXPECT_EQ(k0.fragment_param_size, 0u);

    const ka_p2p_kernel_desc &k262 = h->kernels[KA_P2P_PSYS_KERNEL_ID_DVS_2_STATS_L0];
    EXPECT_EQ(k262.param_out_count, 1u);
    EXPECT_EQ(k262.param_out_size, 6160u);
    EXPECT_EQ(k262.param_in_count, 0u);
    EXPECT_EQ(k262.program_count, 1u);
    EXPECT_EQ(k262.spatial_out_count, 1u);
    EXPECT_EQ(k262.spatial_out_element_sizes[0], 16u);
    EXPECT_EQ(k262.dependency_uuids[0], 37235u);

    const ka_p2p_kernel_desc &k19 = h->kernels[KA_P2P_PSYS_KERNEL_ID_GTC_CSC_CDS];
    // Asserted rather than expected, since the next lines read entries 0 and 1.
    ASSERT_EQ(k19.param_in_count, 2u);
    EXPECT_EQ(k19.param_in_sizes[0], 4u);
    EXPECT_EQ(k19.param_in_always[0], 1u);
    EXPECT_EQ(k19.param_in_sizes[1], 24u);
    EXPECT_EQ(k19.param_in_always[1], 0u);

    EXPECT_EQ(h->kernels[KA_P2P_ISYS_KERNEL_ID_BLC_SENSOR_TYPE_2].spatial_in_count, 8u);
    // The always flag can be set while the count is 0, so the flag alone does not prove that a
    // section exists.
    EXPECT_EQ(h->kernels[KA_P2P_PSYS_KERNEL_ID_GAMMASTAR_GRID].program_count, 0u);
    EXPECT_EQ(h->kernels[KA_P2P_PSYS_KERNEL_ID_GAMMASTAR_GRID].program_always[0], 1u);
    EXPECT_EQ(h->kernels[207].dependency_count, 2u);
    EXPECT_EQ(h->kernels[289].dependency_count, 1u);
    EXPECT_EQ(h->kernels[289].param_in_count, 1u) << "a registered kernel: its row's one section";
}

// Every dependency uuid is a record the parser knows, so a kernel's enable byte can always be found.
TEST(P2pKernelRecords, DependencyUuidsAreKnownRecords)
{
    p2p_handle_ptr h;
    for (uint32_t k = 0; k < KA_P2P_N_KERNELS; ++k)
    {
        // The bound comes first because the loop below indexes dependency_uuids up to this count.
        ASSERT_LE(h->kernels[k].dependency_count, KA_P2P_MAX_DEPENDENCIES);
        for (uint32_t i = 0; i < h->kernels[k].dependency_count; ++i)
            EXPECT_GE(ka_p2p_param_slot(KA_P2P_PLATFORM_ZEB6, h->kernels[k].dependency_uuids[i], nullptr), 0)
                << "kernel " << k << " uuid " << h->kernels[k].dependency_uuids[i];
    }
}

TEST(P2pKernelRecords, KernelParamRecordIsTheFirstDependencyPresent)
{
    p2p_handle_ptr h;
    std::vector<uint8_t> work(KA_P2P_WORK_BUFFER_SIZE);
    // With 18729 absent, the search passes over it and stops at 5232, which is record 0; 19509 is
    // present too but comes later.
    p2p_param_buffer b({{5232}, {19509}});
    const ka_p2p_param_buffer d = b.desc();
    ASSERT_EQ(ka_p2p_parse(h, &d, work.data()), ka_err_none);
    // Kernel 34 depends on 18729, 5232, 19509 in that order.
    const ka_p2p_record_entry *r = ka_p2p_get_kernel_param_record(h, 34);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->header, b.record(0));
    // Kernel 0 depends on 64791 and 48425, neither of which is in the buffer.
    EXPECT_EQ(ka_p2p_get_kernel_param_record(h, 0), nullptr);
    EXPECT_EQ(ka_p2p_get_kernel_param_record(h, -1), nullptr);
    EXPECT_EQ(ka_p2p_get_kernel_param_record(h, 292), nullptr);
}

} // namespace
