// The legacy demosaic and luma-weight records.
#include "pal_log_capture.h"

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

namespace
{

// Fill for output buffers; a word that still holds it was not written by the call under test.
constexpr uint32_t kFill = 0xA5A5A5A5u;

// Searches for a fragment in every captured line, so a test need not spell out the prefix of the
// message.
bool Logged(const std::string &text)
{
    return std::any_of(g_lines.begin(), g_lines.end(),
                       [&](const std::string &l) { return l.find(text) != std::string::npos; });
}

// rk points into the same object's history, so a copied Descriptor would still refer to the
// history of its source. The tests therefore build each one in place and pass &d.rk.
struct Descriptor
{
    ka_isp_vyr_resolution_info history{};
    ka_isp_vyr_run_kernels rk{};
    explicit Descriptor(int32_t enable = 1)
    {
        history.output_width = 1920;
        history.output_height = 1080;
        rk.enable = enable;
        rk.resolution_history = &history;
    }
};

TEST(VyrDemosaic, DenoisePowerAndTuning)
{
    struct
    {
        int32_t power;
        // The two words move in opposite directions by step = power x 32 / 65536, rounded: lo = 64
        // - step and hi = 31 + step. For 32768 the step is 16, giving 48 and 47. For 1024 it is
        // 0.5, which rounds up to 1, as do 2047 and 2048, giving 63 and 32 in all three rows.
        uint32_t lo, hi;
    } const cases[] = {{0, 64, 31}, {32768, 48, 47}, {65536, 32, 63}, {1024, 63, 32}, {2047, 63, 32}, {2048, 63, 32}};
    Descriptor d;
    for (const auto &c : cases)
    {
        ka_pal_vyr_demosaic_input in;
        // Defaults first, then the fields under test; in the other order the defaults would
        // overwrite them.
        ka_pal_set_input_defaults_vyr_demosaic(&in);
        in.high_frequency_denoise_power = c.power;
        in.sharpening_strength = 9;
        in.false_color_correction_gain = 100;
        in.chroma_artifact_removal_enable = 0;
        std::vector<uint32_t> out(36, kFill);
        ASSERT_EQ(ka_pal_compute_vyr_demosaic(&d.rk, &in, out.data()), 0);
        EXPECT_EQ(out[5], c.lo) << c.power;
        EXPECT_EQ(out[12], c.hi) << c.power;
        // The changed inputs can be found again in the record: 9 at word 2, c.lo at word 5 and 100
        // at word 6. Word 1 is the output width from the descriptor's history.
        EXPECT_EQ(std::vector<uint32_t>(out.begin(), out.begin() + 12),
                  (std::vector<uint32_t>{0, 1920, 9, 56, 64, c.lo, 100, 1, 1, 0, 1, 1}));
        EXPECT_EQ(static_cast<int32_t>(out[33]), -112);
        EXPECT_EQ(static_cast<int32_t>(out[35]), -47);
        EXPECT_EQ(out[13], 250u);
    }
    // Without the tuning: the built-in words.
    std::vector<uint32_t> out(36, kFill);
    // A missing tuning input is no error: the call returns 0, is not bypassed and still takes the
    // width 1920 from the descriptor.
    ASSERT_EQ(ka_pal_compute_vyr_demosaic(&d.rk, nullptr, out.data()), 0);
    EXPECT_EQ(std::vector<uint32_t>(out.begin(), out.begin() + 13),
              (std::vector<uint32_t>{0, 1920, 8, 7, 64, 8, 4, 0, 0, 0, 0, 0, 0}));
}

TEST(VyrDemosaic, BypassCases)
{
    ka_pal_vyr_demosaic_input in;
    ka_pal_set_input_defaults_vyr_demosaic(&in);
    // no_history keeps the default enable of 1, so its missing resolution history is the sole
    // reason for its bypass.
    Descriptor disabled(0), no_history;
    no_history.rk.resolution_history = nullptr;
    struct
    {
        const ka_isp_vyr_run_kernels *rk;
        // Null means that the case must stay silent: a disabled kernel is an ordinary state,
        // whereas a missing descriptor or history is logged.
        const char *message;
    } const cases[] = {
        {nullptr, "Pal inputs: run_kernels:"},
        {&no_history.rk, "Pal inputs: resolution_history:"},
        {&disabled.rk, nullptr},
    };
    for (const auto &c : cases)
    {
        std::vector<uint32_t> out(36, kFill);
        LogCapture log;
        EXPECT_EQ(ka_pal_compute_vyr_demosaic(c.rk, &in, out.data()), 0);
        EXPECT_EQ(out[0], 1u);
        // Of the 36 words just the bypass word changes, which leaves 35 with the fill.
        EXPECT_EQ(std::count(out.begin() + 1, out.end(), kFill), 35); // nothing else written
        EXPECT_EQ(g_lines.empty(), c.message == nullptr);
        if (c.message != nullptr)
        {
            EXPECT_TRUE(Logged(c.message));
        }
    }
    LogCapture log;
    // The disabled descriptor would give a bypass with result 0, so -1 shows that the output
    // pointer is checked regardless of enable.
    EXPECT_EQ(ka_pal_compute_vyr_demosaic(&disabled.rk, &in, nullptr), -1);
    EXPECT_TRUE(Logged("vyr_demosaic: no valid output pointer."));
}

TEST(VyrCsc2, LumaWeightsSumToOne)
{
    ka_pal_luma_coefs_input luma;
    ka_pal_set_input_defaults_luma_coefs(&luma);
    ka_pal_ccm_gains_input ccm;
    ka_pal_set_input_defaults_ccm_gains(&ccm);
    ka_pal_vyr_csc2_input control{0, 1};
    ka_pal_wb_gains_input gains{1.0f, 1.0f, 1.0f, 1.0f};
    struct
    {
        int32_t mode;
        int32_t coefs[3];
        // The weights carry 15 fractional bits, so 1.0 is 32768. In the second case the sum is
        // already exactly 32768, and the step to 32767 comes from the field limit, not from the
        // correction of the sum.
        int32_t expected[3];
    } const cases[] = {
        // 0.299, 0.587, 0.114 round to 9798, 19235, 3736 (sum 32769); green, the largest, absorbs the excess.
        {1, {9798, 19235, 3736}, {9798, 19234, 3736}},
        // A single weight of 1.0 stays within the 15-bit field.
        {1, {0, 32768, 0}, {0, 32767, 0}},
    };
    Descriptor d;
    for (const auto &c : cases)
    {
        luma.mode = c.mode;
        std::copy(c.coefs, c.coefs + 3, luma.luma_coefs);
        std::vector<uint32_t> out(6, kFill);
        ASSERT_EQ(ka_pal_compute_vyr_csc2(&d.rk, &luma, &ccm, &control, &gains, out.data()), 0);
        EXPECT_EQ(out[0], 0u);
        EXPECT_EQ(out[1], 1u);
        // The green input is printed on failure because it tells the two cases apart.
        EXPECT_EQ(static_cast<int32_t>(out[2]), c.expected[0]) << c.coefs[1];
        EXPECT_EQ(static_cast<int32_t>(out[3]), c.expected[1]) << c.coefs[1];
        EXPECT_EQ(static_cast<int32_t>(out[4]), c.expected[2]) << c.coefs[1];
        // The sixth word is never part of the result and has to keep its fill.
        EXPECT_EQ(out[5], kFill);
    }
    Descriptor disabled(0);
    std::vector<uint32_t> out(6, kFill);
    // Word 0 is the bypass flag: 0 in the enabled runs above, 1 as soon as the descriptor is
    // disabled.
    ASSERT_EQ(ka_pal_compute_vyr_csc2(&disabled.rk, &luma, &ccm, &control, &gains, out.data()), 0);
    EXPECT_EQ(out[0], 1u);
    control.bypass = 1;
    ASSERT_EQ(ka_pal_compute_vyr_csc2(nullptr, &luma, &ccm, &control, &gains, out.data()), 0);
    EXPECT_EQ(out[0], 1u);
    LogCapture log;
    EXPECT_EQ(ka_pal_compute_vyr_csc2(&d.rk, &luma, &ccm, &control, &gains, nullptr), -1);
    EXPECT_TRUE(Logged("vyr_csc2: no valid output pointer."));
}

} // namespace

namespace
{

// Payload words of the hue-sector record.
enum : size_t
{
    // The offsets follow from the sizes of the sections: an axis has 9 grid points and 8 slopes,
    // so the chroma grid at 7 ends at 16, its slopes at 24, the luma grid at 33 and the luma
    // slopes at 41.
    kAcmBypass = 0,
    kAcmChromaEnable = 1,
    kAcmLumaEnable = 2,
    kAcmMetadata = 3,
    kAcmSectorCount = 6,
    kAcmChromaGrid = 7,
    kAcmChromaSlope = 16,
    kAcmLumaGrid = 24,
    kAcmLumaSlope = 33,
    // Room for 24 matrices of 9 words: 41 + 216 = 257, where the 24 hues start. Sector k begins at
    // kAcmMatrices + 9 * k.
    kAcmMatrices = 41,
    kAcmHue = 257,
    // The tests read 25 indices here, one more than there are hues; the extra one is the last
    // entry.
    kAcmIndex = 281,
    kAcmAuxWeights = 309,
    // Each table has 81 words: 312 + 81 = 393 and 393 + 81 = 474.
    kAcmChromaLut = 312,
    kAcmLumaLut = 393,
    kAcmQ10 = 474,
};

// Holds the four inputs of the hue-sector computation, all starting from their defaults, so a test
// states just what it changes.
struct AcmInputs
{
    ka_pal_acm_input acm;
    ka_pal_ccm_gains_input ccm;
    ka_pal_acm_lut_input lut;
    ka_pal_media_format_input media;
    AcmInputs()
    {
        ka_pal_set_input_defaults_acm(&acm);
        ka_pal_set_input_defaults_ccm_gains(&ccm);
        ka_pal_set_input_defaults_acm_lut(&lut);
        ka_pal_set_input_defaults_media_format(&media);
    }
    // A null descriptor is accepted and leaves the kernel active, so many tests call this without
    // an argument.
    std::vector<uint32_t> Run(const ka_isp_vyr_run_kernels *rk = nullptr)
    {
        std::vector<uint32_t> out(476, kFill);
        // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
        // that returns a vector cannot do.
        EXPECT_EQ(ka_pal_compute_vyr_acm(rk, &acm, &ccm, &lut, &media, out.data()), 0);
        return out;
    }
    // Hues 0, 15, ... 345 and a non-identity matrix in every sector.
    void Sectors()
    {
        acm.number_of_sectors = 24;
        for (int k = 0; k < 24; ++k)
        {
            acm.hue_of_sectors[k] = 15.0f * static_cast<float>(k);
            // Element 1 is the second coefficient of the first row. The rest of each matrix keeps
            // its default, so with 11 fractional bits the first row reads 2048, 512, 0.
            acm.ccm_matrices[9 * k + 1] = 0.25f;
        }
    }
};

// Payload words are unsigned; the casts bring back negative values so that they can be compared as
// plain numbers.
std::vector<int32_t> Signed(const std::vector<uint32_t> &out, size_t first, size_t count)
{
    std::vector<int32_t> v;
    for (size_t i = first; i < first + count; ++i)
    {
        v.push_back(static_cast<int32_t>(out[i]));
    }
    return v;
}

TEST(VyrAcm, IdentityCarriesTheGlobalMatrix)
{
    // The default sectors are all identity, so the record shrinks to a single sector that holds
    // the global matrix.
    AcmInputs in;
    ka_isp_vyr_run_kernels rk{};
    rk.enable = 1;
    rk.metadata[0] = 7;
    const auto out = in.Run(&rk);
    EXPECT_EQ(out[kAcmBypass], 0u);
    EXPECT_EQ(out[kAcmMetadata], 7u);
    EXPECT_EQ(out[kAcmSectorCount], 1u);
    EXPECT_EQ(out[kAcmQ10], 0u);
    // 2048 is 1.0 with 11 fractional bits, the scale used while kAcmQ10 is 0.
    EXPECT_EQ(Signed(out, kAcmMatrices, 9), (std::vector<int32_t>{2048, 0, 0, 0, 2048, 0, 0, 0, 2048}));
    EXPECT_EQ(out[kAcmMatrices + 9], kFill); // the other sectors are left as they are
    // These are built-in points, not the input's axis: that one gives 512, 1024, 1536 and 2048 at
    // the same places in the sector test.
    EXPECT_EQ(std::vector<uint32_t>(out.begin() + kAcmChromaGrid, out.begin() + kAcmChromaGrid + 9),
              (std::vector<uint32_t>{0, 511, 1023, 1535, 2047, 2559, 3071, 3583, 4095}));
    EXPECT_EQ(Signed(out, kAcmLumaSlope, 8), std::vector<int32_t>(8, 256));
    // A full circle of 360 degrees is 12288, so 15 degrees are 512 and 345 degrees are 11776. The
    // last hue, 12032, lies halfway between 345 and 360.
    EXPECT_EQ(out[kAcmHue], 512u);
    EXPECT_EQ(out[kAcmHue + 22], 11776u);
    EXPECT_EQ(out[kAcmHue + 23], 12032u);
    // Entry 22 points to the last sector, and the two entries after it wrap around to sector 0.
    EXPECT_EQ(out[kAcmIndex + 22], 23u);
    EXPECT_EQ(out[kAcmIndex + 23], 0u);
    EXPECT_EQ(out[kAcmIndex + 24], 0u);
    EXPECT_EQ(std::count(out.begin() + kAcmChromaLut, out.begin() + kAcmChromaLut + 81, 128u), 81);
    EXPECT_EQ(std::count(out.begin() + kAcmLumaLut, out.begin() + kAcmLumaLut + 81, 0u), 81);
    EXPECT_EQ(out[kAcmAuxWeights + 2], 85u);
    EXPECT_EQ(out[475], kFill); // padding

    // A bypassed input makes every sector the identity, so the global matrix is taken whatever the sectors.
    in.Sectors();
    in.acm.bypass = 1;
    const auto bypassed = in.Run(&rk);
    EXPECT_EQ(bypassed[kAcmBypass], 1u);
    EXPECT_EQ(bypassed[kAcmSectorCount], 1u);
    // A disabled run kernel reports bypass.
    in.acm.bypass = 0;
    rk.enable = 0;
    EXPECT_EQ(in.Run(&rk)[kAcmBypass], 1u);
}

TEST(VyrAcm, GlobalMatrixScaleAndRowSums)
{
    struct
    {
        float ccm[9];
        // Set once a coefficient reaches 4.0 in magnitude: 4.0 would be 8192 with 11 fractional
        // bits, so the scale drops to 10 bits and it becomes 4096. 3.99 stays below the limit and
        // rounds from 8171.52 to 8172.
        uint32_t q10;
        // A row whose sum is not 1.0 has its middle value moved by one towards it. In the first
        // case 4096 is above 1024, so the middle becomes -1; in the fourth, 1024 + 512 + 511 =
        // 2047 is one short of 2048, so 512 becomes 513.
        int32_t expected[9];
    } const cases[] = {
        {{4.0f, 0, 0, 0, 1, 0, 0, 0, 1}, 1, {4096, -1, 0, 0, 1024, 0, 0, 0, 1024}},
        {{3.99f, 0, 0, 0, 1, 0, 0, 0, 1}, 0, {8172, -1, 0, 0, 2048, 0, 0, 0, 2048}},
        // 0.5 + 0.25 + 0.2505 rounds to 1024 + 512 + 513 = 2049: the middle loses one.
        {{0.5f, 0.25f, 0.2505f, 0, 1, 0, 0, 0, 1}, 0, {1024, 511, 513, 0, 2048, 0, 0, 0, 2048}},
        {{0.5f, 0.25f, 0.2495f, 0, 1, 0, 0, 0, 1}, 0, {1024, 513, 511, 0, 2048, 0, 0, 0, 2048}},
        // Only one step: a sum two off stays one off, and the clamp follows the correction.
        {{-5.0f, 0.0f, 0, 0, 1, 0, 0, 0, 1}, 1, {-5120, 1, 0, 0, 1024, 0, 0, 0, 1024}},
    };
    for (const auto &c : cases)
    {
        AcmInputs in;
        std::copy(c.ccm, c.ccm + 9, in.ccm.ccm_gains);
        // The sectors keep their identity defaults, so the global matrix is what ends up in sector
        // 0.
        const auto out = in.Run();
        EXPECT_EQ(out[kAcmQ10], c.q10) << c.ccm[0];
        EXPECT_EQ(Signed(out, kAcmMatrices, 9), std::vector<int32_t>(c.expected, c.expected + 9)) << c.ccm[0];
    }
}

TEST(VyrAcm, SectorsHuesAndAxes)
{
    AcmInputs in;
    // First hue 0 and last hue 345: this is the arrangement that shifts the hues by one sector.
    in.Sectors();
    in.lut.enable_chroma_adaptation_lut = 1;
    in.lut.chroma_adaptation_lut[0] = 512; // clamped to 511
    in.lut.luma_adaptation_lut[3] = -4096;
    LogCapture log;
    auto out = in.Run();
    EXPECT_TRUE(g_lines.empty());
    EXPECT_EQ(out[kAcmSectorCount], 24u);
    EXPECT_EQ(out[kAcmQ10], 0u);
    // The row adds up to 2560 rather than 2048 and is still left alone: the sum correction seen
    // for the global matrix does not touch sector matrices.
    EXPECT_EQ(Signed(out, kAcmMatrices, 3), (std::vector<int32_t>{2048, 512, 0}));
    EXPECT_EQ(Signed(out, kAcmMatrices + 9 * 23, 3), (std::vector<int32_t>{2048, 512, 0}));
    // h0 = 0, h23 = 345: the hues from the second sector on, the last halfway to the full circle.
    std::vector<uint32_t> hue, index;
    for (uint32_t k = 0; k < 23; ++k)
    {
        // Entry k holds the hue of sector k + 1, together with that sector's index.
        hue.push_back(512 * (k + 1));
        index.push_back(k + 1);
    }
    // The last entry closes the circle: (11776 + 12288) / 2 = 12032, and both remaining indices
    // lead back to sector 0.
    hue.push_back(12032);
    index.push_back(0);
    index.push_back(0);
    EXPECT_EQ(std::vector<uint32_t>(out.begin() + kAcmHue, out.begin() + kAcmHue + 24), hue);
    EXPECT_EQ(std::vector<uint32_t>(out.begin() + kAcmIndex, out.begin() + kAcmIndex + 25), index);
    // The default axis 0, 4096, ... 32767: points 0, 512, ... 4095, slopes 256 (the last 256.06 truncated).
    EXPECT_EQ(std::vector<uint32_t>(out.begin() + kAcmChromaGrid, out.begin() + kAcmChromaGrid + 9),
              (std::vector<uint32_t>{0, 512, 1024, 1536, 2048, 2559, 3071, 3583, 4095}));
    EXPECT_EQ(Signed(out, kAcmChromaSlope, 8), std::vector<int32_t>(8, 256));
    EXPECT_EQ(out[kAcmChromaEnable], 1u);
    // The luma table is not enabled, yet its entries are still copied, as the -4096 below shows.
    EXPECT_EQ(out[kAcmLumaEnable], 0u);
    EXPECT_EQ(out[kAcmChromaLut], 511u);
    EXPECT_EQ(static_cast<int32_t>(out[kAcmLumaLut + 3]), -4096);

    // h23 = 360 takes the hues as they stand; neither rule: every hue as it stands, index 24 = 0.
    in.acm.hue_of_sectors[23] = 360.0f;
    out = in.Run();
    EXPECT_EQ(out[kAcmHue + 0], 0u);
    // Without the shift entry 22 is the hue of sector 22: 330 degrees, or 22 x 512 = 11264.
    EXPECT_EQ(out[kAcmHue + 22], 11264u);
    // The last entry is the midpoint between sector 22 and the full circle, not the hue of sector
    // 23 itself.
    EXPECT_EQ(out[kAcmHue + 23], (11264u + 12288u) / 2);
    EXPECT_EQ(out[kAcmIndex + 23], 23u);
    EXPECT_EQ(out[kAcmIndex + 24], 23u);
    // A first hue of 5 with a last hue of 350 meets neither the 0 and 345 pattern nor the 360 one.
    in.acm.hue_of_sectors[0] = 5.0f;
    in.acm.hue_of_sectors[23] = 350.0f;
    out = in.Run();
    EXPECT_EQ(out[kAcmHue + 0], 171u); // 5 x 34.133335 = 170.67
    // 350 x 34.133335 = 11946.67, rounded up; no midpoint is taken here.
    EXPECT_EQ(out[kAcmHue + 23], 11947u);
    EXPECT_EQ(out[kAcmIndex + 23], 23u);
    EXPECT_EQ(out[kAcmIndex + 24], 0u);

    // A coefficient of 4.0 anywhere switches every sector to Q10.
    in.acm.ccm_matrices[100] = 4.0f;
    out = in.Run();
    EXPECT_EQ(out[kAcmQ10], 1u);
    EXPECT_EQ(static_cast<int32_t>(out[kAcmMatrices]), 1024);
    EXPECT_EQ(static_cast<int32_t>(out[kAcmMatrices + 100]), 4096);
}

TEST(VyrAcm, AxisSlopesEdges)
{
    AcmInputs in;
    in.Sectors();
    // Widths 0 (no division: the lowest slope), 1 and 128 (clamped), -128, 8091 and 4095 (the last, truncated).
    const int32_t grid[9] = {100, 100, 101, 229, 101, 8192, 12288, 16384, 20479};
    std::copy(grid, grid + 9, in.lut.lut_luma_axis_grid);
    const auto out = in.Run();
    // A slope is 1048576 divided by the width and held within -8192 to 8191. Width 128 gives 8192,
    // one too many, so 8191; width 8091 gives 129.6, rounded to 130; width 4096 gives 256. The
    // last width, 4095, gives 256.06 and is cut to 256.
    EXPECT_EQ(Signed(out, kAcmLumaSlope, 8), (std::vector<int32_t>{-8192, 8191, 8191, -8192, 130, 256, 256, 256}));
    // Grid points are divided by 8 and the fraction is dropped: 100 / 8 = 12.5 gives 12.
    EXPECT_EQ(out[kAcmLumaGrid + 1], 12u);
}

TEST(VyrAcm, SectorCountOtherThan24)
{
    AcmInputs in;
    in.Sectors();
    // One sector short of the required 24, while the hues and matrices from Sectors() are still
    // filled in.
    in.acm.number_of_sectors = 23;
    LogCapture log;
    const auto out = in.Run();
    EXPECT_TRUE(Logged("ACM number of sectors must be 24! Taking default configuration values!"));
    // The fallback still reports 24 sectors, unlike the global-matrix case, which reports 1.
    EXPECT_EQ(out[kAcmSectorCount], 24u);
    EXPECT_EQ(out[kAcmQ10], 0u);
    // The 0.25 set by Sectors() is gone, so the given matrices were discarded along with the
    // count.
    EXPECT_EQ(Signed(out, kAcmMatrices + 9 * 23, 9), (std::vector<int32_t>{2048, 0, 0, 0, 2048, 0, 0, 0, 2048}));
    EXPECT_EQ(out[kAcmHue + 23], 12032u);
    EXPECT_EQ(out[kAcmIndex], 1u);
    EXPECT_EQ(Signed(out, kAcmChromaSlope, 8), std::vector<int32_t>(8, 256));
}

} // namespace

#include "pal/kernels/ka_pal_drc.h"

#include <memory>

namespace
{

// Global because the log callback receives just a format and its arguments, with no pointer
// through which a test could pass its own list.
std::vector<std::string> g_info;
void CaptureInfo(const char *format, va_list args)
{
    char text[256];
    // vsnprintf cuts a longer message at 255 characters and terminates it, so the conversion to a
    // string stays within the buffer.
    vsnprintf(text, sizeof(text), format, args);
    g_info.emplace_back(text);
}

// Inputs of the csc computation with defaults, fixed codes for matrix and co-siting, and an
// enabled descriptor. Each test changes the one or two fields it is about.
struct CscInputs
{
    ka_pal_color_effect_input effects;
    ka_pal_vyr_csc_input custom;
    ka_pal_media_format_input media;
    ka_isp_vyr_run_kernels rk{};
    CscInputs()
    {
        ka_pal_set_input_defaults_color_effect(&effects);
        ka_pal_set_input_defaults_vyr_csc(&custom);
        ka_pal_set_input_defaults_media_format(&media);
        media.csc = 32;
        media.co_siting = 32;
        rk.enable = 1;
    }
    // out is taken by value, so a caller can preset words and see whether the call keeps them;
    // otherwise every word starts as kFill. The const_cast is there because the function takes the
    // tone record as a plain void pointer.
    std::vector<uint32_t> Run(const void *tone = nullptr, std::vector<uint32_t> out = std::vector<uint32_t>(24, kFill))
    {
        EXPECT_EQ(ka_pal_compute_vyr_csc(&rk, &effects, &custom, &media, const_cast<void *>(tone), out.data()), 0);
        return out;
    }
};

TEST(VyrCsc, StandardsAndGrey)
{
    struct
    {
        uint32_t code;
        // In the rows for codes 32, 48, 64 and 80 the luma weights add up to 16383 and each chroma
        // row to zero. For 32 that is 4897 + 9611 + 1875 = 16383 and -2765 - 5427 + 8192 = 0. The
        // tuning's own words under code 0 add up to 16384, so they are not adjusted.
        std::vector<int32_t> coefs;
    } const cases[] = {
        {32, {4897, 9611, 1875, -2765, -5427, 8192, 8192, -6854, -1338}},
        {48, {3484, 11716, 1183, -1877, -6315, 8192, 8192, -7441, -751}},
        {64, {4304, 11108, 971, -2288, -5904, 8192, 8192, -7533, -659}},
        {80, {4304, 11108, 971, -2288, -5904, 8192, 8192, -7533, -659}},
        {224, {4897, 9611, 1875, 0, 0, 0, 0, 0, 0}},
        {68, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {84, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // The custom matrix in thousandths: 1000 is 16384 before the clamp, -1000 is -16384.
        {240, {8191, -8192, 8191, 0, 16, -16, 0, 508, 0}},
        // Any other code takes the tuning's words as they stand.
        {0, {3483, 11718, 1183, -1877, -6315, 8192, 8192, -7441, -751}},
    };
    for (const auto &c : cases)
    {
        CscInputs in;
        in.media.csc = c.code;
        // 500 x 16.384 = 8192 is one past the top; 31 x 16.384 = 507.9 rounds up.
        const int32_t custom[9] = {1000, -1000, 500, 0, 1, -1, 0, 31, 0};
        // The other cases keep the default tuning matrix, which is what the row with code 0
        // expects to find.
        if (c.code == 240)
        {
            std::copy(custom, custom + 9, in.custom.rgb2yuv_coef);
        }
        const auto out = in.Run();
        EXPECT_EQ(Signed(out, 0, 9), c.coefs) << c.code;
        EXPECT_EQ(Signed(out, 9, 3), (std::vector<int32_t>{0, 0, 0})) << c.code;
        EXPECT_EQ(out[21], 0u); // bypass
        // The last of the 24 words is never written.
        EXPECT_EQ(out[23], kFill);
    }
}

TEST(VyrCsc, ToneMappingAndEffects)
{
    auto tone = std::make_unique<ka_drc_data_record>();
    // A strength of 500 lifts the chroma by half, which is 1 + 500 / 1000.
    tone->defog.ltm_strength = 500;
    CscInputs in;
    const auto lifted = in.Run(tone.get());
    // The chroma rows times 1.5, the luma row untouched.
    EXPECT_EQ(Signed(lifted, 0, 9),
              (std::vector<int32_t>{4897, 9611, 1875, -4147, -8140, 12288, 12288, -10281, -2007}));
    // Effect 1024 after the controls: the luma row only, as code 224 gives.
    in.effects.effect = 1024;
    // The tone record is passed again, so the zero chroma rows show that the effect wins over the
    // saturation lift.
    EXPECT_EQ(Signed(in.Run(tone.get()), 0, 9), (std::vector<int32_t>{4897, 9611, 1875, 0, 0, 0, 0, 0, 0}));
    // Effect 64: the fixed matrix at 14 bits.
    in.effects.effect = 64;
    EXPECT_EQ(Signed(in.Run(), 0, 9), (std::vector<int32_t>{16383, 16383, 16383, 0, 0, 0, 0, 0, 0}));
    // An effect value of no meaning changes nothing.
    in.effects.effect = 65;
    EXPECT_EQ(Signed(in.Run(), 0, 3), (std::vector<int32_t>{4897, 9611, 1875}));
    // The custom matrix takes no saturation lift.
    in.effects.effect = 0;
    in.media.csc = 240;
    std::fill(std::begin(in.custom.rgb2yuv_coef), std::end(in.custom.rgb2yuv_coef), 100);
    // 100 x 16.384 = 1638.4 rounds to 1638; with the lift it would be about 2457.
    EXPECT_EQ(Signed(in.Run(tone.get()), 3, 1), (std::vector<int32_t>{1638}));
}

TEST(VyrCsc, LatticeAndCositing)
{
    struct
    {
        uint32_t co_siting;
        // Looked at for co-siting code 0, where it picks the filter: 0 gives four taps, 1 gives
        // two, and 2 is not supported.
        int32_t metadata;
        uint32_t taps;
        std::vector<uint32_t> filter;
        // An unsupported value is no failure: the filter and the tap count become zero, one
        // message is logged and the call still returns 0.
        const char *warning;
    } const cases[] = {
        {0, 0, 4, {1, 3, 3, 1, 1, 3, 3, 1}, nullptr},
        {0, 1, 2, {0, 1, 1, 0, 0, 1, 1, 0}, nullptr},
        {0, 2, 0, std::vector<uint32_t>(8, 0), "unsupported metadata value in mf_cos_legacy co-siting"},
        {32, 0, 3, {3, 2, 0, 0, 2, 1, 0, 0}, nullptr},
        {48, 0, 3, {1, 2, 1, 0, 1, 2, 1, 0}, nullptr},
        {64, 0, 2, {0, 1, 1, 0, 0, 1, 1, 0}, nullptr},
        {80, 0, 3, {1, 2, 1, 0, 1, 2, 1, 0}, nullptr},
        {81, 0, 0, std::vector<uint32_t>(8, 0), "unsupported co-siting value in media_format"},
    };
    for (const auto &c : cases)
    {
        CscInputs in;
        in.media.co_siting = c.co_siting;
        in.rk.metadata[0] = c.metadata;
        g_info.clear();
        // CaptureInfo sits in the third slot, the one through which these warnings arrive. env is
        // local to the iteration, so it is removed again right after the run.
        const ka_log_env env = {nullptr, nullptr, CaptureInfo, nullptr};
        ka_log_set_env(&env);
        const auto out = in.Run();
        ka_log_clear_env();
        EXPECT_EQ(std::vector<uint32_t>(out.begin() + 12, out.begin() + 20), c.filter) << c.co_siting;
        EXPECT_EQ(out[20], c.taps) << c.co_siting;
        EXPECT_EQ(g_info.size(), c.warning != nullptr ? 1u : 0u) << c.co_siting;
        // The size check above does not stop the test, so the list must be tested for empty before
        // its first entry is read.
        if (c.warning != nullptr && !g_info.empty())
        {
            EXPECT_NE(g_info[0].find(c.warning), std::string::npos);
        }
    }
    struct
    {
        // before is put into word 22 ahead of the call and after is expected there. Code 48 sets
        // the word and 0, 32 and 65 clear it, while 64 leaves it as it was, which is why that code
        // appears with both starting values.
        uint32_t lattice, before, after;
    } const lattices[] = {{0, 1, 0}, {32, 1, 0}, {48, 0, 1}, {64, 1, 1}, {64, 0, 0}, {65, 1, 0}};
    for (const auto &l : lattices)
    {
        CscInputs in;
        in.media.sampling_lattice = l.lattice;
        std::vector<uint32_t> out(24, kFill);
        out[22] = l.before;
        EXPECT_EQ(in.Run(nullptr, out)[22], l.after) << l.lattice;
    }
}

TEST(VyrCsc, BypassWithoutInputsOrWhenDisabled)
{
    CscInputs in;
    std::vector<uint32_t> out(24, kFill);
    // A missing effects input leads to bypass with result 0, although the descriptor is enabled.
    EXPECT_EQ(ka_pal_compute_vyr_csc(&in.rk, nullptr, &in.custom, &in.media, nullptr, out.data()), 0);
    EXPECT_EQ(out[21], 1u);
    EXPECT_EQ(out[0], kFill);
    EXPECT_EQ(ka_pal_compute_vyr_csc(nullptr, &in.effects, &in.custom, &in.media, nullptr, out.data()), 0);
    EXPECT_EQ(out[21], 1u);
    in.rk.enable = 0;
    EXPECT_EQ(ka_pal_compute_vyr_csc(&in.rk, &in.effects, &in.custom, &in.media, nullptr, out.data()), 0);
    EXPECT_EQ(out[21], 1u);
    // The buffer is shared by all three calls, so the fill in word 0 shows that none of them wrote
    // a matrix.
    EXPECT_EQ(out[0], kFill);
    LogCapture log;
    // The descriptor is still disabled here, yet the missing output gives -1 instead of a bypass.
    EXPECT_EQ(ka_pal_compute_vyr_csc(&in.rk, &in.effects, &in.custom, &in.media, nullptr, nullptr), -1);
    EXPECT_TRUE(Logged("vyr_csc: no valid output pointer."));
}

} // namespace
