// The fixed-record kernels vcr_3_1, vcr3, sharpening_1_0, sdp_scp and sie_vcsc1_1 by descriptor state, over
// pattern-filled records.
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_vcr_3_1.h"
#include "pal_log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

// The word that four 0x5A bytes make, so it matches records filled bytewise by Filled as well as
// arrays filled by word.
constexpr int32_t kPattern = 0x5A5A5A5A;

// Gives a record in which each byte is known, so a stored zero differs from an untouched field. It
// fills raw bytes and therefore suits plain data types alone.
template <typename T> T Filled()
{
    T record;
    std::memset(&record, 0x5A, sizeof record);
    return record;
}

TEST(PalVcr31, MatrixByDescriptorState)
{
    ka_pal_wb_gains_input gains{};
    ka_pal_wb_gains_ccm_input ccm{};
    ka_isp_vyr_run_kernels run{};
    run.kernel_uuid = 36035;
    const int32_t fixed[9] = {2048, 0, 4096, 2048, -414, -1217, 2048, 4096, 0};
    // 2048 stands for one in this matrix, so the identity has it on the diagonal.
    const int32_t identity[9] = {2048, 0, 0, 0, 2048, 0, 0, 0, 2048};
    struct Case
    {
        const char *what;
        int32_t enable;
        bool inputs;
        const int32_t *matrix;
    };
    // The enable field counts as set for 2 as well as 1. Without the gains the identity is used
    // even when enabled; the ccm input is passed in each case, so its absence is not covered here.
    for (const Case &c : {Case{"enabled", 1, true, fixed}, Case{"enable 2", 2, true, fixed},
                          Case{"disabled", 0, true, identity}, Case{"no inputs", 1, false, identity}})
    {
        run.enable = c.enable;
        auto p = Filled<ka_pal_vcr_3_1_params>();
        ASSERT_EQ(ka_pal_compute_vcr_3_1(&run, c.inputs ? &gains : nullptr, &ccm, &p), 0);
        // The enable word stays 1 even for a disabled descriptor: the stage is bypassed by the
        // identity matrix, not by switching it off.
        EXPECT_EQ(p.enable, 1) << c.what;
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(p.offsets[i], 0) << c.what;
        }
        for (int i = 0; i < 9; ++i)
        {
            EXPECT_EQ(p.matrix[i], c.matrix[i]) << c.what << " " << i;
        }
        EXPECT_EQ(p.reserved, kPattern) << c.what;
    }
    LogCapture log;
    EXPECT_EQ(ka_pal_compute_vcr_3_1(&run, &gains, &ccm, nullptr), -1);
    // Stops the test if the line count is wrong, so that g_lines[0] is not read from an empty
    // list.
    ASSERT_EQ(g_lines.size(), 1U);
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: vcr_3_1: no valid output pointer.");
}

TEST(PalVcr3, EnableWord)
{
    ka_pal_vcr3_input input{};
    ka_isp_vyr_run_kernels run{};
    run.kernel_uuid = 32600;
    struct Case
    {
        const ka_isp_vyr_run_kernels *run;
        int32_t enable;
        bool input;
        int32_t expected;
    };
    // The word becomes 0 just when the descriptor and the input are both present and enable is 0.
    // If either is missing, the result is 1.
    for (const Case &c :
         {Case{&run, 1, true, 1}, Case{&run, 0, true, 0}, Case{&run, 0, false, 1}, Case{nullptr, 0, true, 1}})
    {
        run.enable = c.enable;
        auto p = Filled<ka_pal_vcr3_params>();
        ASSERT_EQ(ka_pal_compute_vcr3(c.run, c.input ? &input : nullptr, &p), 0);
        EXPECT_EQ(p.enable, c.expected);
        // The reserved word is written as 0 here, whereas vcr_3_1 leaves its own untouched.
        EXPECT_EQ(p.reserved, 0);
    }
    EXPECT_EQ(ka_pal_compute_vcr3(&run, &input, nullptr), -1);
}

TEST(PalSharpening, ControlWordAlwaysZero)
{
    ka_isp_vyr_run_kernels run{};
    run.kernel_uuid = 25130;
    for (const int32_t enable : {0, 1})
    {
        run.enable = enable;
        // The casts give both list elements one type; a plain address and nullptr would not let
        // the loop deduce its list.
        for (const ka_isp_vyr_run_kernels *r :
             {static_cast<const ka_isp_vyr_run_kernels *>(&run), static_cast<const ka_isp_vyr_run_kernels *>(nullptr)})
        {
            auto p = Filled<ka_pal_sharpening_1_0_params>();
            ASSERT_EQ(ka_pal_compute_sharpening_1_0(r, &p), 0);
            EXPECT_EQ(p.sharpening_control, 0U);
            EXPECT_EQ(p.reserved, static_cast<uint32_t>(kPattern));
        }
    }
    LogCapture log;
    EXPECT_EQ(ka_pal_compute_sharpening_1_0(&run, nullptr), -1);
    ASSERT_EQ(g_lines.size(), 1U);
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: sharpening_1_0: no valid output pointer.");
}

TEST(PalSdpScp, FixedConfigurationByDescriptorState)
{
    // The record size in bytes divided by the word size, which gives 21574 words.
    constexpr size_t kWords = 86296 / 4;
    std::vector<int32_t> p(kWords, kPattern);
    ka_isp_vyr_run_kernels run{};
    run.kernel_uuid = 28247;
    run.enable = 0;
    // A disabled descriptor still returns 0, so success does not mean that the record was filled.
    ASSERT_EQ(ka_pal_compute_sdp_scp(&run, p.data()), 0);
    for (size_t w = 0; w < kWords; ++w)
    {
        ASSERT_EQ(p[w], kPattern) << w; // a disabled block keeps its record
    }
    // A null descriptor must give the same configuration as an enabled one.
    for (const ka_isp_vyr_run_kernels *r :
         {static_cast<const ka_isp_vyr_run_kernels *>(nullptr), static_cast<const ka_isp_vyr_run_kernels *>(&run)})
    {
        // Refilled for each pass, so the second cannot succeed on values left by the first.
        std::fill(p.begin(), p.end(), kPattern);
        run.enable = 1;
        ASSERT_EQ(ka_pal_compute_sdp_scp(r, p.data()), 0);
        EXPECT_EQ(p[3], 1);
        EXPECT_EQ(p[8], -1);
        EXPECT_EQ(p[9], 1280);
        EXPECT_EQ(p[10], 720);
        EXPECT_EQ(p[23], 65535);
        EXPECT_EQ(p[28], 3);
        EXPECT_EQ(p[41], 1020);
        EXPECT_EQ(p[50], 255);
        EXPECT_EQ(p[53], 1280);
        EXPECT_EQ(p[54], 1024);
        EXPECT_EQ(p[55], 65535);
        EXPECT_EQ(p[56], 0);
        EXPECT_EQ(p[91], 0);
        // The tail must be stored as zeros right to the end of the record. ASSERT stops at the
        // first wrong word instead of reporting thousands.
        for (size_t w = 92; w < kWords; ++w)
        {
            ASSERT_EQ(p[w], 0) << w;
        }
    }
    LogCapture log;
    EXPECT_EQ(ka_pal_compute_sdp_scp(&run, nullptr), -1);
    ASSERT_EQ(g_lines.size(), 1U);
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: sdp_scp: no valid output pointer.");
}

TEST(PalSieVcsc11, ConstantRecordsByDescriptorState)
{
    // Word 0 is the enable, words 1 to 9 the matrix and word 10 its shift. The first matrix row
    // sums to 218 + 732 + 74 = 1024, which is one at shift 10, and the other two rows sum to 0.
    // The filter weights in words 14 to 21 sum to 16, matching the shift of 4 in word 22.
    const int32_t enabled[23] = {1, 218, 732, 74, -109, -366, 475, 403, -366, -37, 10, 0,
                                 0, 0,   1,   3,  3,    1,    1,   3,   3,    1,   4};
    // Bypass changes just the matrix. Its diagonal of 1023 at shift 10 is slightly less than one,
    // and the enable word remains 1.
    const int32_t bypass[23] = {1, 1023, 0, 0, 0, 1023, 0, 0, 0, 1023, 10, 0, 0, 0, 1, 3, 3, 1, 1, 3, 3, 1, 4};
    ka_pal_sie_vcsc1_1_input input{};
    ka_isp_vyr_run_kernels run{};
    run.kernel_uuid = 5286;
    struct Case
    {
        const char *what;
        int32_t enable;
        bool run, input;
        const int32_t *expected;
    };
    // The bypass needs both the descriptor and the input; with either one missing, the enabled
    // constants are written although enable is 0.
    for (const Case &c : {Case{"enabled", 1, true, true, enabled}, Case{"disabled", 0, true, true, bypass},
                          Case{"no input", 0, true, false, enabled}, Case{"no descriptor", 0, false, true, enabled}})
    {
        run.enable = c.enable;
        // Both flags move together, so these cases do not tell which of the two selects the
        // bypass.
        input.csc_enable = c.enable;
        // One word longer than the 23 that the kernel writes, so that a store past the end of them
        // is noticed.
        int32_t p[24];
        std::fill_n(p, 24, kPattern);
        ASSERT_EQ(ka_pal_compute_sie_vcsc1_1(c.run ? &run : nullptr, c.input ? &input : nullptr, p), 0);
        for (size_t w = 0; w < 23; ++w)
        {
            EXPECT_EQ(p[w], c.expected[w]) << c.what << " word " << w;
        }
        EXPECT_EQ(p[23], kPattern) << c.what; // bytes 92-95
    }
}

} // namespace
