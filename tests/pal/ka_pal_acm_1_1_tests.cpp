/*
 * Tests how the acm_1_1 compute function turns tuning inputs into the integer record: the bypass
 * paths, single-matrix and 24-sector mode, hue boundaries, adaptation tables and companding
 * curves. A test changes the inputs held in context_, calls Run, and compares fields of out_,
 * which starts out filled with a pattern so that unwritten words can be recognised. Log lines are
 * read from g_lines while a LogCapture is alive. The last test takes the other way in, laying out
 * a record in a buffer and computing it through the dispatcher.
 */
#include "pal_context_fixture.h"
#include "pal_log_capture.h"

#include "pal/ka_pal_dispatch.h"
#include "pal/ka_pal_record.h"
#include "pal/kernels/ka_pal_acm_1_1.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <cmath>
#include <vector>

namespace
{

// SetUp fills out_ with kPattern bytes, so a word that still equals kWord was not written by the
// call.
constexpr uint32_t kWord = 0xA5A5A5A5u;

class AcmTest : public PalContextTest
{
  protected:
    void SetUp() override
    {
        PalContextTest::SetUp();
        std::memset(&out_, kPattern, sizeof(out_));
        rk_.kernel_uuid = 13026;
        rk_.enable = 1;
    }

    // The descriptor is a parameter so that a test can pass null. The curves come from compand_
    // and decompand_, which are null, meaning no sensor curves, until a test sets them.
    int32_t Run(const ka_isp_vyr_run_kernels *rk)
    {
        return ka_pal_compute_acm_1_1(rk, &context_->acm, &context_->ccm_gains, &context_->acm_lut,
                                      &context_->media_format, compand_, decompand_, &out_);
    }
    int32_t Run()
    {
        return Run(&rk_);
    }

    // Sector mode: the first matrix off the identity, hues every 15 degrees from first.
    void Sectors(int32_t count, float first_hue)
    {
        // All 24 hues are written whatever count says, so a test can give a wrong count over
        // complete data. The 1.5 matters as well: with identity matrices the call would pick
        // single-matrix mode and ignore the sectors.
        context_->acm.number_of_sectors = count;
        context_->acm.ccm_matrices[0] = 1.5f;
        for (int i = 0; i < 24; ++i)
        {
            context_->acm.hue_of_sectors[i] = first_hue + 15.0f * static_cast<float>(i);
        }
    }

    static uint32_t Q(float h)
    {
        // The hue scale puts 360 degrees at 12288, so 15 degrees become 512 and 5 degrees, 170.67,
        // become 171. The cast to unsigned needs h to be zero or more.
        return static_cast<uint32_t>(std::floor(h * 34.133335f + 0.5f));
    }

    ka_isp_vyr_run_kernels rk_{};
    ka_pal_acm_1_1_params out_;
    ka_cmc_compand_curve *compand_ = nullptr;
    ka_cmc_compand_curve *decompand_ = nullptr;
};

TEST_F(AcmTest, MissingDescriptorDisabledOrMissingInputWritesBypassOnly)
{
    {
        LogCapture log;
        // Missing inputs are no failure to the caller: the result is 0 and the record is set to
        // bypass. Only the missing output below gives -1.
        EXPECT_EQ(Run(nullptr), 0);
        const std::string line = "REZIR: ERROR: acm_1_1: mandatory parameters missing. run_kernels uses defaults";
        EXPECT_EQ(g_lines, (std::vector<std::string>{line, line}));
    }
    EXPECT_EQ(out_.bypass, 1u);
    EXPECT_EQ(out_.number_of_sectors, kWord);
    EXPECT_EQ(out_.fixed_words[0], kWord);

    // This capture spans the disabled and the missing-gains calls, which log nothing, so the
    // single line expected at the end comes from the null output.
    LogCapture log;
    rk_.enable = 0;
    std::memset(&out_, kPattern, sizeof(out_));
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(out_.bypass, 1u);
    EXPECT_EQ(out_.companding_enable, kWord);
    rk_.enable = 1;
    std::memset(&out_, kPattern, sizeof(out_));
    EXPECT_EQ(ka_pal_compute_acm_1_1(&rk_, &context_->acm, nullptr, &context_->acm_lut, &context_->media_format,
                                     nullptr, nullptr, &out_),
              0);
    EXPECT_EQ(out_.bypass, 1u);
    EXPECT_EQ(out_.ccm_scale_select, kWord);
    EXPECT_TRUE(g_lines.empty());

    EXPECT_EQ(ka_pal_compute_acm_1_1(&rk_, &context_->acm, &context_->ccm_gains, &context_->acm_lut,
                                     &context_->media_format, nullptr, nullptr, nullptr),
              -1);
    EXPECT_EQ(g_lines, std::vector<std::string>{"REZIR: ERROR: acm_1_1: no valid output pointer."});
}

TEST_F(AcmTest, DefaultsGiveTheSingleMatrixRecordWithDefaultCurves)
{
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(out_.bypass, 0u);
    EXPECT_EQ(out_.number_of_sectors, 1u);
    EXPECT_EQ(out_.ccm_scale_select, 0u);
    // 2048 stands for 1.0 at scale select 0.
    const int32_t identity[9] = {2048, 0, 0, 0, 2048, 0, 0, 0, 2048};
    EXPECT_EQ(std::vector<int32_t>(out_.ccm_matrices, out_.ccm_matrices + 9),
              std::vector<int32_t>(identity, identity + 9));
    for (int i = 9; i < 216; ++i)
    {
        ASSERT_EQ(out_.ccm_matrices[i], 0) << i;
    }
    // These zeros were written by the call, because the buffer held the pattern before.
    EXPECT_EQ(out_.lut_chroma_axis_grid[8], 0u);
    EXPECT_EQ(out_.chroma_adaptation_lut[40], 0u);
    EXPECT_EQ(out_.sector_map[24], 0u);
    EXPECT_EQ(out_.reserved_0[2], 0u);
    EXPECT_EQ(out_.reserved_1[0], 0u);
    EXPECT_EQ(out_.fixed_words[2], 85u);
    EXPECT_EQ(out_.companding_enable, 0u);
    EXPECT_EQ(std::memcmp(&out_.curves, &ka_pal_acm_1_1_default_curves, sizeof(ka_pal_acm_1_1_curves)), 0);
    EXPECT_EQ(out_.curves.compand_x[12], 16777215u);
    EXPECT_EQ(out_.curves.decompand_slope[11], 262144u);
    EXPECT_EQ(out_.curve_offset, 0);
    EXPECT_EQ(out_.curve_offset_enable, 0u);
}

TEST_F(AcmTest, SingleMatrixScaleAndRowSums)
{
    // The stored values end at 8191. 3.9 * 2048 = 7987.2 still fits, but 4.0 * 2048 = 8192 does
    // not, so 4.0 switches to the scale of 1024 and becomes 4096.
    struct Case
    {
        float largest;
        uint32_t select;
        int32_t first;
    } cases[] = {{3.9f, 0, 7987}, {4.0f, 1, 4096}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.largest);
        const float gains[9] = {c.largest, 0, 0, 0.3333f, 0.3333f, 0.3333f, 0, 0, 1};
        std::copy(gains, gains + 9, context_->ccm_gains.ccm_gains);
        ASSERT_EQ(Run(), 0);
        EXPECT_EQ(out_.ccm_scale_select, c.select);
        // Row 0 sums above the scale, so its middle value moves down one step.
        EXPECT_EQ(out_.ccm_matrices[0], std::min(c.first, 8191));
        // The correction is a single step and does not bring the row down to the scale: the row of
        // 7987 also gets just -1.
        EXPECT_EQ(out_.ccm_matrices[1], -1);
    }
    // At 2048 the row of thirds rounds to 683 each and its middle value gives back one.
    EXPECT_EQ(out_.ccm_matrices[3], 341);
    const float thirds[9] = {1, 0, 0, 0.3333f, 0.3333f, 0.3333f, 0, 0, 1};
    std::copy(thirds, thirds + 9, context_->ccm_gains.ccm_gains);
    ASSERT_EQ(Run(), 0);
    // 0.3333 * 2048 = 682.6 rounds to 683, and 3 * 683 = 2049 is one too many, hence 682 in the
    // middle.
    EXPECT_EQ(std::vector<int32_t>(out_.ccm_matrices + 3, out_.ccm_matrices + 6),
              (std::vector<int32_t>{683, 682, 683}));

    // The acm input's bypass turns the sectors into identities: single-matrix mode, bypass kept.
    context_->acm.bypass = 1;
    // Without the bypass this value would be off the identity and select 24 sectors. The 2048
    // below shows that it is ignored, while the rest of the record is still computed.
    context_->acm.ccm_matrices[0] = 3.0f;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(out_.bypass, 1u);
    EXPECT_EQ(out_.number_of_sectors, 1u);
    EXPECT_EQ(out_.ccm_matrices[0], 2048);
}

TEST_F(AcmTest, IdentityToleranceSelectsTheMode)
{
    // Element 100 is entry 1 of matrix 11, off the diagonal, where the identity has 0. The
    // tolerance lies between 2^-21, which still counts as identity, and 2^-19, which does not.
    context_->acm.ccm_matrices[100] += 0x1p-21f;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(out_.number_of_sectors, 1u);
    context_->acm.ccm_matrices[100] = 0x1p-19f;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(out_.number_of_sectors, 24u);
    // A NaN counts as a departure from the identity, so it selects sector mode.
    context_->acm.ccm_matrices[100] = NAN;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(out_.number_of_sectors, 24u);
}

TEST_F(AcmTest, HueLayouts)
{
    context_->acm_lut.enable_chroma_adaptation_lut = 1;
    // A first hue of 0 is dropped as a boundary: the others move down one place and sector_map
    // starts at 1. The freed last place gets 12032, midway between 345 degrees (11776) and 360
    // degrees (12288), and sector 0 follows it.
    Sectors(24, 0.0f);
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(out_.number_of_sectors, 24u);
    EXPECT_EQ(out_.enable_chroma_adaptation_lut, 1u);
    EXPECT_EQ(out_.ccm_scale_select, 0u);
    EXPECT_EQ(out_.ccm_matrices[0], 3072);
    EXPECT_EQ(out_.ccm_matrices[4], 2048);
    for (int i = 0; i < 23; ++i)
    {
        EXPECT_EQ(out_.hue_of_sectors[i], Q(15.0f * static_cast<float>(i + 1))) << i;
        EXPECT_EQ(out_.sector_map[i], static_cast<uint32_t>(i + 1));
    }
    EXPECT_EQ(out_.hue_of_sectors[0], 512u);
    EXPECT_EQ(out_.hue_of_sectors[23], 12032u);
    EXPECT_EQ(out_.sector_map[23], 0u);
    EXPECT_EQ(out_.sector_map[24], 0u);

    // Now the last hue is 360 degrees. It is replaced by the same midpoint 12032, the other
    // boundaries keep their places, and sector 23 fills both final map entries.
    Sectors(24, 15.0f);
    ASSERT_EQ(Run(), 0);
    for (int i = 0; i < 23; ++i)
    {
        EXPECT_EQ(out_.hue_of_sectors[i], Q(15.0f * static_cast<float>(i + 1))) << i;
        EXPECT_EQ(out_.sector_map[i], static_cast<uint32_t>(i));
    }
    EXPECT_EQ(out_.hue_of_sectors[23], 12032u);
    EXPECT_EQ(out_.sector_map[23], 23u);
    EXPECT_EQ(out_.sector_map[24], 23u);

    // Neither end fixed, with a NaN and an infinity among the hues: boundaries as given, clamped.
    Sectors(24, 5.0f);
    context_->acm.hue_of_sectors[3] = NAN;
    context_->acm.hue_of_sectors[4] = INFINITY;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(out_.hue_of_sectors[0], Q(5.0f));
    // NaN becomes 0 and infinity becomes 12288, the end of the hue range, so neither reaches the
    // integer conversion unbounded.
    EXPECT_EQ(out_.hue_of_sectors[3], 0u);
    EXPECT_EQ(out_.hue_of_sectors[4], 12288u);
    EXPECT_EQ(out_.sector_map[23], 23u);
    EXPECT_EQ(out_.sector_map[24], 0u);
}

TEST_F(AcmTest, SectorCountOtherThan24GivesTheDefaultConfiguration)
{
    // With too few sectors the record still says 24, but the matrices, hues and map checked below
    // are zero.
    Sectors(23, 0.0f);
    {
        LogCapture log;
        ASSERT_EQ(Run(), 0);
        EXPECT_EQ(g_lines, std::vector<std::string>{
                               "REZIR: ERROR: ACM number of sectors must be 24! Taking default configuration values!"});
    }
    EXPECT_EQ(out_.number_of_sectors, 24u);
    EXPECT_EQ(out_.ccm_scale_select, 0u);
    EXPECT_EQ(out_.ccm_matrices[0], 0);
    EXPECT_EQ(out_.hue_of_sectors[5], 0u);
    EXPECT_EQ(out_.sector_map[5], 0u);
    EXPECT_EQ(out_.lut_chroma_axis_grid[1], 512u); // the tables are still written

    // A count above 24 is accepted without a log line, and the checked values equal those for 24.
    Sectors(30, 0.0f);
    LogCapture log;
    ASSERT_EQ(Run(), 0);
    EXPECT_TRUE(g_lines.empty());
    EXPECT_EQ(out_.ccm_matrices[0], 3072);
    EXPECT_EQ(out_.hue_of_sectors[23], 12032u);
}

TEST_F(AcmTest, AdaptationTablesGridsAndSlopes)
{
    Sectors(24, 0.0f);
    context_->acm_lut.chroma_adaptation_lut[0] = 600;
    context_->acm_lut.chroma_adaptation_lut[1] = -3;
    context_->acm_lut.luma_adaptation_lut[2] = -5000;
    // The grid is stored divided by 8 and limited to 4095: 4096 becomes 512, and 40000 / 8 = 5000
    // becomes 4095. Slopes are 1048576 divided by the distance between neighbouring input values,
    // taken before that limit, so the last one uses 40000 - 28671 = 11329.
    const int32_t grid[9] = {0, 4096, 4096, 12288, 16384, 20479, 24575, 28671, 40000};
    std::copy(grid, grid + 9, context_->acm_lut.lut_luma_axis_grid);
    context_->acm_lut.lut_chroma_axis_grid[8] = 32768 + 1000;
    ASSERT_EQ(Run(), 0);
    // Chroma entries are held to 0..511 and the luma entry stops at -4096. The 128 in entry 2 is
    // the default, left alone by this test.
    EXPECT_EQ(out_.chroma_adaptation_lut[0], 511u);
    EXPECT_EQ(out_.chroma_adaptation_lut[1], 0u);
    EXPECT_EQ(out_.chroma_adaptation_lut[2], 128u);
    EXPECT_EQ(out_.luma_adaptation_lut[2], -4096);
    EXPECT_EQ(out_.lut_luma_axis_grid[1], 512u);
    EXPECT_EQ(out_.lut_luma_axis_grid[8], 4095u);
    EXPECT_EQ(out_.lut_luma_axis_slopes[0], 256);
    EXPECT_EQ(out_.lut_luma_axis_slopes[1], -8192); // equal neighbours
    EXPECT_EQ(out_.lut_luma_axis_slopes[2], 128);
    EXPECT_EQ(out_.lut_luma_axis_slopes[5], 256);   // 1048576 / 4096 exactly
    EXPECT_EQ(out_.lut_luma_axis_slopes[7], 92);    // 1048576 / 11329, truncated
    EXPECT_EQ(out_.lut_chroma_axis_slopes[7], 205); // 1048576 / 5097 = 205.7, truncated
    EXPECT_EQ(out_.lut_chroma_axis_slopes[0], 256);
    EXPECT_EQ(out_.lut_chroma_axis_slopes[6], 256);
}

TEST_F(AcmTest, SensorCurvesAreTakenOnlyAsAMatchingTwelveSegmentPair)
{
    // A curve has 13 knots but 12 values and 12 slopes. The element widths are swapped between the
    // two curves: compand has 32-bit knots and 16-bit values, decompand the reverse. 70000 does
    // not fit in 16 bits, so reading decompand values at the wrong width would show.
    std::vector<uint32_t> cx(13), dy(12), ds(12);
    std::vector<uint16_t> cy(12), cs(12), dx(13);
    for (uint32_t i = 0; i < 13; ++i)
    {
        cx[i] = 1000 * i;
        dx[i] = static_cast<uint16_t>(100 * i);
    }
    for (uint32_t i = 0; i < 12; ++i)
    {
        cy[i] = static_cast<uint16_t>(i + 1);
        cs[i] = static_cast<uint16_t>(i + 2);
        dy[i] = 70000 + i;
        ds[i] = 80000 + i;
    }
    ka_cmc_compand_curve compand{nullptr, 1, 64, 12, cx.data(), cy.data(), cs.data()};
    ka_cmc_compand_curve decompand{nullptr, 1, 64, 12, dx.data(), dy.data(), ds.data()};
    compand_ = &compand;
    decompand_ = &decompand;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(out_.companding_enable, 1u);
    EXPECT_EQ(out_.curves.compand_x[12], 12000u);
    EXPECT_EQ(out_.curves.compand_y[11], 12u);
    EXPECT_EQ(out_.curves.compand_slope[0], 2u);
    EXPECT_EQ(out_.curves.decompand_x[12], 1200u);
    EXPECT_EQ(out_.curves.decompand_y[11], 70011u);
    EXPECT_EQ(out_.curves.decompand_slope[11], 80011u);
    EXPECT_EQ(out_.curve_offset, 64);
    EXPECT_EQ(out_.curve_offset_enable, 1u);

    // Each case breaks one condition of the pair. The enable flag has to be exactly 1, since 2 is
    // refused, and 13 segments would need more elements than the vectors hold.
    struct Case
    {
        const char *what;
        void (*spoil)(ka_cmc_compand_curve &c, ka_cmc_compand_curve &d);
    } cases[] = {
        {"offsets differ", [](ka_cmc_compand_curve &, ka_cmc_compand_curve &d) { d.curve_offset = 0; }},
        {"not enabled", [](ka_cmc_compand_curve &c, ka_cmc_compand_curve &) { c.enabled = 2; }},
        {"more segments than read",
         [](ka_cmc_compand_curve &c, ka_cmc_compand_curve &d) { c.segment_count = d.segment_count = 13; }},
        {"no knots", [](ka_cmc_compand_curve &, ka_cmc_compand_curve &d) { d.x = nullptr; }},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        // Spoiling fresh copies keeps the cases independent. The copies end with the iteration, so
        // compand_ and decompand_ are set again before each later Run.
        ka_cmc_compand_curve a = compand, b = decompand;
        c.spoil(a, b);
        compand_ = &a;
        decompand_ = &b;
        ASSERT_EQ(Run(), 0);
        EXPECT_EQ(out_.companding_enable, 0u);
        // 8192 is the default knot; the sensor curve has 1000 here, so the two cannot be confused.
        EXPECT_EQ(out_.curves.compand_x[1], 8192u);
        EXPECT_EQ(out_.curve_offset, 0);
    }
    // One good curve is not enough: with its partner missing, companding stays off.
    compand_ = nullptr;
    decompand_ = &decompand;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(out_.companding_enable, 0u);
}

TEST_F(AcmTest, NonFiniteGainsDoNotChooseTheScale)
{
    const float gains[9] = {NAN, 0, 0, 0, 1, 0, INFINITY, 0, 1};
    std::copy(gains, gains + 9, context_->ccm_gains.ccm_gains);
    ASSERT_EQ(Run(), 0);
    // The conversion spreads the NaN over its column; the finite values still choose 2048, and every written
    // value is a bounded integer.
    EXPECT_EQ(out_.ccm_scale_select, 0u);
    // This entry is in the last column, away from the NaN and the infinity in the first, so it is
    // still exactly 1.0.
    EXPECT_EQ(out_.ccm_matrices[8], 2048);
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_GE(out_.ccm_matrices[i], -8192);
        EXPECT_LE(out_.ccm_matrices[i], 8191);
    }
}

TEST_F(AcmTest, DispatchComputesTheLaidOutRecord)
{
    std::vector<uint8_t> buffer(4096, kPattern);
    uint8_t *cursor = buffer.data();
    // The layout has to come first, because the dispatcher is given only the context and the
    // descriptor and fills the record laid out for this kernel_uuid.
    ka_pal_layout_record(context_.get(), &cursor, 13026);
    ka_isp_vyr_run_kernels rk{};
    rk.kernel_uuid = 13026;
    rk.enable = 1;
    LogCapture log;
    EXPECT_EQ(ka_pal_compute_run_kernel(context_.get(), &rk), 0);
    EXPECT_TRUE(g_lines.empty());
    ka_pal_acm_1_1_params params;
    // The parameters start 24 bytes into the record. Copying them out avoids reading a struct
    // through a byte pointer that may not be aligned for it.
    std::memcpy(&params, buffer.data() + 24, sizeof(params));
    EXPECT_EQ(params.bypass, 0u);
    EXPECT_EQ(params.number_of_sectors, 1u);
    EXPECT_EQ(params.ccm_matrices[8], 2048);
    EXPECT_EQ(params.fixed_words[1], 85u);
    EXPECT_EQ(params.curve_offset_enable, 0u);
    // The first byte after the parameters still holds the pattern, so neither layout nor compute
    // wrote there.
    EXPECT_EQ(buffer[24 + sizeof(params)], kPattern);
}

} // namespace
