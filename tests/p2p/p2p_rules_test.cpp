/*
 * Checks, against parameter buffers built in the tests, which kernels count as available and
 * enabled and how large their payload sections come out. A test builds a buffer from record uuids,
 * writes single words into it, parses it into the handle and then queries the handle; a changed
 * word is followed by another parse before the next query. Sizes and counts come back in arrays of
 * five, where index 0 is param-in, 2 is program and 4 is spatial-out.
 */
#include "p2p/ka_p2p.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/ka_p2p_rules.h"
#include "p2p_param_fixture.h"

#include "p2p/kernels/ka_p2p_kernel_table.h"

#include <gtest/gtest.h>

namespace
{

class P2pRules : public testing::Test
{
  protected:
    p2p_handle_ptr h;
    std::vector<uint8_t> work = std::vector<uint8_t>(KA_P2P_WORK_BUFFER_SIZE);
    p2p_param_buffer buffer;

    // A failed ASSERT_EQ returns only from this helper, so the calling test runs on with the
    // failure recorded. The descriptor is taken anew on each call and so describes the buffer
    // after its latest change.
    void parse()
    {
        const ka_p2p_param_buffer d = buffer.desc();
        ASSERT_EQ(ka_p2p_parse(h, &d, work.data()), ka_err_none);
    }
    // Program group 1 maps kernel index to kernel id one to one.
    ka_err payload(ka_p2p_kernel_id id, uint32_t sizes[5], uint32_t fragments = 1)
    {
        // All descriptors stay zero, so sizes tested through this helper rest on the records and
        // the fragment count, not on fragment geometry.
        ka_p2p_fragment_desc frags[KA_P2P_MAX_FRAGMENTS] = {};
        return ka_p2p_get_kernel_payload_desc(h, 1, static_cast<uint32_t>(id), fragments, frags, sizes);
    }
};

TEST_F(P2pRules, AvailabilityAndEnablingByTheParameterRecords)
{
    // The sense of the word differs between records: 1 at offset 1036 of record 64791 turns INL
    // off, while 1 at offset 20 of record 10104 turns AWB statistics on. In record 46517 it is a
    // selector, where 1 enables kernel 3 and leaves kernel 4 off.
    struct
    {
        const char *name;
        ka_p2p_kernel_id id;
        uint32_t uuid; // record that makes the kernel available
        uint32_t offset;
        uint32_t value; // written at offset
        bool enabled;
    } cases[] = {
        {"INL on", 0, 64791, 1036, 0, true},
        {"INL bypassed", 0, 64791, 1036, 1, false},
        {"BLC sensor type 1", 3, 46517, 0, 1, true},
        {"BLC sensor type 1 as type 2", 4, 46517, 0, 1, false},
        {"AWB statistics on", 13, 10104, 20, 1, true},
        {"AWB statistics off", 13, 10104, 20, 0, false},
        {"output scaler 0", 35, 5852, 0, 0, true},
        {"output scaler 0 bypassed", 35, 5852, 0, 1, false},
        {"CCM always", 15, 15593, 0, 0, true},
        {"vertical padder", 265, 54484, 4, 2, true},
        {"vertical padder without padding", 265, 54484, 4, 0, false},
        {"crop of platform 5", 146, 45913, 0, 1, false},
        {"rgb-ir", 280, 39657, 0, 0, true},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        buffer = p2p_param_buffer({{c.uuid}});
        buffer.set_u32(c.uuid, c.offset, c.value);
        parse();
        // Available and enabled are separate answers: a kernel that is off still has its
        // parameters. Only kernel 146 has none, although its record 45913 is in the buffer.
        EXPECT_EQ(ka_p2p_kernel_has_params(h, c.id), c.id != 146);
        EXPECT_EQ(ka_p2p_kernel_is_enabled(h, c.id), c.enabled);
    }
}

TEST_F(P2pRules, KernelsWithoutRulesAndOutsideTheTable)
{
    buffer = p2p_param_buffer(p2p_complete_record_list());
    parse();
    // The crop kernel 146 reads slot 95, which platform 5 never fills.
    EXPECT_FALSE(ka_p2p_kernel_has_params(h, 146));
    // A kernel beyond the rules and without a registered row: available, never enabled, no sections.
    ka_p2p_kernel_id beyond = KA_P2P_PSYS_KERNEL_ID_DUMMY000;
    // Searches for an unregistered id instead of naming one. The range check stands first and
    // keeps the lookup below KA_P2P_N_KERNELS; the assertion after the loop catches a search that
    // ran to the end.
    while (beyond < static_cast<ka_p2p_kernel_id>(KA_P2P_N_KERNELS) && ka_p2p_find_registered_kernel(beyond))
        ++beyond;
    ASSERT_LT(beyond, static_cast<ka_p2p_kernel_id>(KA_P2P_N_KERNELS));
    EXPECT_TRUE(ka_p2p_kernel_has_params(h, beyond));
    EXPECT_FALSE(ka_p2p_kernel_is_enabled(h, beyond));
    uint32_t counts[5] = {9, 9, 9, 9, 9};
    ASSERT_EQ(ka_p2p_get_kernel_section_counts(h, 1, static_cast<uint32_t>(beyond), counts), ka_err_none);
    for (uint32_t c : counts)
        EXPECT_EQ(c, 0u);
    EXPECT_FALSE(ka_p2p_kernel_has_params(h, -1));
    EXPECT_FALSE(ka_p2p_kernel_is_enabled(h, 292));
    EXPECT_EQ(ka_p2p_get_param_in_section_count(h, 292), 0u);
    EXPECT_EQ(ka_p2p_get_param_in_section_size(h, KA_P2P_PSYS_KERNEL_ID_GTC_CSC_CDS, 20), 0u);
}

TEST_F(P2pRules, DisabledKernelKeepsOnlyItsAlwaysSections)
{
    uint32_t sizes[5];
    // With record 31704 as built, the param-in sections add up to 28 bytes. A 1 at offset 84
    // switches this kernel off and 24 bytes drop out; the 4 that remain come from sections marked
    // as always written.
    buffer = p2p_param_buffer({{31704}});
    parse();
    ASSERT_EQ(payload(KA_P2P_PSYS_KERNEL_ID_GTC_CSC_CDS, sizes), ka_err_none);
    EXPECT_EQ(sizes[0], 28u);
    buffer.set_u32(31704, 84, 1);
    parse();
    ASSERT_EQ(payload(KA_P2P_PSYS_KERNEL_ID_GTC_CSC_CDS, sizes), ka_err_none);
    EXPECT_EQ(sizes[0], 4u);
    EXPECT_TRUE(ka_p2p_param_in_always(h, KA_P2P_PSYS_KERNEL_ID_GTC_CSC_CDS, 0));
    EXPECT_FALSE(ka_p2p_param_in_always(h, KA_P2P_PSYS_KERNEL_ID_GTC_CSC_CDS, 1));
}

TEST_F(P2pRules, BlackLevelSectionIsAlwaysWrittenWhenBothRecordsAskForIt)
{
    buffer = p2p_param_buffer({{11700}, {46517}});
    buffer.set_u32(11700, 4, 1);
    parse();
    // Record 11700 alone is not enough: its word is already 1 here, yet section 0 is not forced
    // until the word in record 46517 is set as well.
    EXPECT_FALSE(ka_p2p_param_in_always(h, KA_P2P_ISYS_KERNEL_ID_BLC_GLOBAL, 0));
    buffer.set_u32(46517, 262172, 1);
    parse();
    EXPECT_TRUE(ka_p2p_param_in_always(h, KA_P2P_ISYS_KERNEL_ID_BLC_GLOBAL, 0));
    EXPECT_FALSE(ka_p2p_param_in_always(h, KA_P2P_ISYS_KERNEL_ID_BLC_GLOBAL, 1));
}

TEST_F(P2pRules, PayloadSizesPerFragmentAndErrors)
{
    uint32_t sizes[5];
    buffer = p2p_param_buffer({{37235}});
    buffer.set_u32(37235, 36, 1); // level 0 on
    buffer.set_u32(37235, 12, 10);
    buffer.set_u32(37235, 16, 8);
    parse();
    // The DVS 2 program section is always written, once per fragment.
    ASSERT_EQ(payload(KA_P2P_PSYS_KERNEL_ID_DVS_2_DVS, sizes, 3), ka_err_none);
    EXPECT_EQ(sizes[2], 3u * 52);
    // Level-0 output grid: 10 cells of 40 bytes per row rounded to 64, 8 rows.
    EXPECT_EQ(ka_p2p_get_grid_width(h, KA_P2P_PSYS_KERNEL_ID_DVS_2_L0_OUT), 10u);
    // 10 x 40 = 400 bytes, and the next multiple of 64 is 448, so eight rows take 3584 bytes.
    EXPECT_EQ(ka_p2p_get_spatial_out_stride(h, KA_P2P_PSYS_KERNEL_ID_DVS_2_L0_OUT, 0), 448u);
    ASSERT_EQ(payload(KA_P2P_PSYS_KERNEL_ID_DVS_2_L0_OUT, sizes), ka_err_none);
    EXPECT_EQ(sizes[4], 8u * 448);
    uint32_t counts[5];
    ASSERT_EQ(ka_p2p_get_kernel_section_counts(h, 1, KA_P2P_PSYS_KERNEL_ID_DVS_2_L0_OUT, counts), ka_err_none);
    EXPECT_EQ(counts[4], 1u);
    // The level switched off: no spatial sections, no grid.
    buffer.set_u32(37235, 36, 0);
    parse();
    ASSERT_EQ(ka_p2p_get_kernel_section_counts(h, 1, KA_P2P_PSYS_KERNEL_ID_DVS_2_L0_OUT, counts), ka_err_none);
    EXPECT_EQ(counts[4], 0u);
    EXPECT_EQ(ka_p2p_get_grid_width(h, KA_P2P_PSYS_KERNEL_ID_DVS_2_L0_OUT), 0u);
    ASSERT_EQ(payload(KA_P2P_PSYS_KERNEL_ID_DVS_2_L0_OUT, sizes), ka_err_none);
    EXPECT_EQ(sizes[4], 0u);

    ka_p2p_fragment_desc frags[KA_P2P_MAX_FRAGMENTS] = {};
    EXPECT_EQ(ka_p2p_get_kernel_payload_desc(nullptr, 1, 76, 1, frags, sizes), ka_err_argument);
    EXPECT_EQ(ka_p2p_get_kernel_payload_desc(h, 1, 76, 0, frags, sizes), ka_err_argument);
    EXPECT_EQ(ka_p2p_get_kernel_payload_desc(h, 1, 76, 11, frags, sizes), ka_err_argument);
    EXPECT_EQ(ka_p2p_get_kernel_payload_desc(h, 1, 76, 1, nullptr, sizes), ka_err_argument);
    EXPECT_EQ(ka_p2p_get_kernel_payload_desc(h, 183, 0, 1, frags, sizes), ka_err_argument);
    // Kernel 0 is a valid index but needs record 64791, which this buffer lacks, so the status
    // differs from the argument errors above.
    EXPECT_EQ(ka_p2p_get_kernel_payload_desc(h, 1, 0, 1, frags, sizes), ka_err_corrupted);
    EXPECT_EQ(ka_p2p_get_kernel_section_counts(h, 183, 0, counts), ka_err_argument);
    p2p_handle_ptr no_ops(6);
    EXPECT_EQ(ka_p2p_get_kernel_payload_desc(no_ops, 1, 76, 1, frags, sizes), ka_err_argument);
}

TEST_F(P2pRules, DetailRecordCarriesSectionsAndDependencies)
{
    buffer = p2p_param_buffer({{13506}});
    parse();
    uint32_t sizes[5];
    ka_p2p_fragment_desc frags[2] = {{1920, 1080, 0, 0}, {960, 1080, 960, 0}};
    ka_p2p_kernel_payload_detail detail;
    ASSERT_EQ(ka_p2p_get_kernel_payload_desc(h, 1, KA_P2P_PSYS_KERNEL_ID_ACM_ACM, 2, frags, sizes, &detail),
              ka_err_none);
    // Param-in sections count once however many fragments there are: 4 + 856 = 860, the same total
    // as with one fragment in the next test. Program sections grow with the fragment count.
    EXPECT_EQ(sizes[0], 860u);
    EXPECT_EQ(detail.param_in_count, 2u);
    EXPECT_EQ(detail.param_in_sizes[1], 856u);
    EXPECT_EQ(detail.dependency_count, 1u);
    EXPECT_EQ(detail.dependency_uuids[0], 13506u);
    EXPECT_EQ(detail.kernel_id, 49u);
    EXPECT_EQ(detail.fragments[1].x, 960u);
}

// A kernel with more sections of a kind than the detail record lists: the sizes are still summed and handed back
// with the refusal; 20 sections are the limit itself and pass.
TEST_F(P2pRules, DetailRefusalPastTwentySectionsKeepsTheSizes)
{
    buffer = p2p_param_buffer({{13506}});
    parse();
    ka_p2p_fragment_desc frags[1] = {{1920, 1080, 0, 0}};
    struct
    {
        uint16_t ka_p2p_kernel_desc::*count;
        uint16_t value;
        ka_err status;
    } cases[] = {
        {&ka_p2p_kernel_desc::param_in_count, 20, ka_err_none},
        {&ka_p2p_kernel_desc::param_in_count, 21, ka_err_data},
        {&ka_p2p_kernel_desc::program_count, 20, ka_err_none},
        {&ka_p2p_kernel_desc::program_count, 21, ka_err_data},
        {&ka_p2p_kernel_desc::spatial_in_count, 21, ka_err_data},
    };
    // A reference into the handle's own kernel table, so the query sees the changed count. The
    // saved descriptor goes back before each row, which keeps one raised count from carrying into
    // the next, and once more after the loop.
    ka_p2p_kernel_desc &acm = h->kernels[KA_P2P_PSYS_KERNEL_ID_ACM_ACM];
    const ka_p2p_kernel_desc saved = acm;
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.value);
        acm = saved;
        acm.*c.count = c.value;
        uint32_t sizes[5] = {7, 7, 7, 7, 7};
        ka_p2p_kernel_payload_detail detail;
        EXPECT_EQ(ka_p2p_get_kernel_payload_desc(h, 1, KA_P2P_PSYS_KERNEL_ID_ACM_ACM, 1, frags, sizes, &detail),
                  c.status);
        // Holds even for a param-in count of 21: the sections past the first two add no bytes, and
        // their number alone causes the refusal.
        EXPECT_EQ(sizes[0], 860u) << "the two sections of 4 and 856 bytes";
        EXPECT_EQ(detail.param_in_sizes[1], 856u);
        EXPECT_EQ(detail.kernel_id, 49u);
    }
    acm = saved;
}

// Kernel 289 (colour conversion 2.0) is a registered kernel: one 36-byte param-in section, written also while the
// kernel is switched off, and no section at all without its record.
TEST_F(P2pRules, ColourConversionTwoKeepsItsParamInSectionWhileOff)
{
    // Nothing has been parsed yet, so the section counts and the always mark come from the
    // kernel's description and need no record.
    uint32_t counts[5];
    ASSERT_EQ(ka_p2p_get_kernel_section_counts(h, 1, KA_P2P_PSYS_KERNEL_ID_VCSC2_0, counts), ka_err_none);
    EXPECT_EQ(counts[0], 1u);
    EXPECT_TRUE(ka_p2p_param_in_always(h, KA_P2P_PSYS_KERNEL_ID_VCSC2_0, 0));
    for (uint32_t enable : {0u, 1u})
    {
        SCOPED_TRACE(enable);
        buffer = p2p_param_buffer({{6086}});
        buffer.set_u32(6086, 84, enable);
        parse();
        EXPECT_EQ(ka_p2p_kernel_is_enabled(h, KA_P2P_PSYS_KERNEL_ID_VCSC2_0), enable == 1);
        uint32_t sizes[5];
        ASSERT_EQ(payload(KA_P2P_PSYS_KERNEL_ID_VCSC2_0, sizes), ka_err_none);
        EXPECT_EQ(sizes[0], 36u);
        EXPECT_EQ(sizes[2], 0u);
    }
    // The same handle now gets a buffer without record 6086; what the earlier parses found must
    // not carry over.
    buffer = p2p_param_buffer({{13506}});
    parse();
    uint32_t sizes[5];
    EXPECT_EQ(payload(KA_P2P_PSYS_KERNEL_ID_VCSC2_0, sizes), ka_err_corrupted);
}

TEST_F(P2pRules, StatisticsGridCellsPerRow)
{
    // Selectors 0 to 3 divide the width by 8, 4, 2 and 1 and round up: 130 / 8 = 16.25 gives 17
    // cells, 130 / 4 = 32.5 gives 33. Selector 4 gives none.
    struct
    {
        uint32_t selector;
        uint32_t width;
        uint32_t cells;
    } cases[] = {{0, 130, 17}, {1, 130, 33}, {2, 130, 65}, {3, 130, 130}, {4, 130, 0}};
    for (const auto &c : cases)
    {
        buffer = p2p_param_buffer({{23432}});
        buffer.set_u32(23432, 16, c.selector);
        buffer.set_u32(23432, 40, c.width);
        parse();
        EXPECT_EQ(ka_p2p_spatial_out_cells_per_row(h, KA_P2P_PSYS_KERNEL_ID_HDR_STATS_RGBS_OUT), c.cells) << c.selector;
    }
}

// Grid dimensions come from the records: a layout whose size does not fit 32 bits is refused.
TEST_F(P2pRules, HugeGridsAreRefusedNotWrapped)
{
    buffer = p2p_param_buffer({{37235}});
    buffer.set_u32(37235, 36, 1);
    // 2^28 cells of 40 bytes need 0x280000000 bytes per row. Cut to 32 bits this would pass for a
    // stride of 0x80000000, so the expected 0 shows that the overflow is noticed.
    buffer.set_u32(37235, 12, 0x10000000);
    buffer.set_u32(37235, 16, 0x100);
    parse();
    EXPECT_EQ(ka_p2p_get_spatial_out_stride(h, KA_P2P_PSYS_KERNEL_ID_DVS_2_L0_OUT, 0), 0u);
    EXPECT_EQ(ka_p2p_get_spatial_out_section_size(h, KA_P2P_PSYS_KERNEL_ID_DVS_2_L0_OUT, 0), 0u);
    uint32_t sizes[5];
    EXPECT_EQ(payload(KA_P2P_PSYS_KERNEL_ID_DVS_2_L0_OUT, sizes), ka_err_data);
    // 2^16 x 2^16 cells of 16 bytes: each factor fits, the product does not.
    buffer.set_u32(37235, 12, 0x10000);
    buffer.set_u32(37235, 16, 0x10000);
    parse();
    // One row is 2^16 x 16 = 2^20 bytes and still fits, so the stride is reported. The section
    // would need 2^36 bytes, which wraps to 0 in 32 bits; a size of 0 alone proves little here,
    // and the error status below settles it.
    EXPECT_EQ(ka_p2p_get_spatial_out_stride(h, KA_P2P_PSYS_KERNEL_ID_DVS_2_MV_L0_OUT, 0), 0x100000u);
    EXPECT_EQ(ka_p2p_get_spatial_out_section_size(h, KA_P2P_PSYS_KERNEL_ID_DVS_2_MV_L0_OUT, 0), 0u);
    EXPECT_EQ(payload(KA_P2P_PSYS_KERNEL_ID_DVS_2_MV_L0_OUT, sizes), ka_err_data);
}

} // namespace
