/*
 * Exercises the per-block entry points, which add null handling, defaults, disabled states and log
 * text around the shared format computations, and also the ESPA and white-balance rows. A call
 * typically takes a descriptor, often a tuning, and a marked payload; the tests compare return
 * codes and word indices to show which variant was run. Several tests change one descriptor step
 * by step and keep the same payload, so a later check can depend on values left by an earlier
 * call.
 */
#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal_log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{

constexpr uint32_t kFill = 0xDEADBEEF;

// Owns the resolution that rk points to, so it must stay in place while rk is used; a copy would
// refer to the source's res.
struct Kernel
{
    ka_isp_vyr_resolution_info res{};
    ka_isp_vyr_run_kernels rk{};
    Kernel(int32_t iw, int32_t ih, int32_t ow, int32_t oh, ka_isp_vyr_crop crop = {})
    {
        // Filled by position, so this line depends on the member order of
        // ka_isp_vyr_resolution_info. Swapping two int32_t members there would still compile but
        // mix up the sizes.
        res = {iw, ih, crop, ow, oh, {}};
        rk.enable = 1;
        rk.resolution_info = &res;
    }
};

// Words are unsigned here, so negative results need a cast before comparison. Tests for smaller
// blocks ask for 46 or 26 words, enough to see a marker behind the block's last word.
std::vector<uint32_t> Payload(size_t words = 232)
{
    return std::vector<uint32_t>(words, kFill);
}

} // namespace

TEST(PalFormatKernels, CropRowsShareOneComputation)
{
    Kernel k(4208, 3120, 4199, 3100, {0, 0, 8, 0});
    // Four entries with one signature must agree: the last column is 4208 - 8 - 1 = 4199 for each.
    for (auto entry : {&ka_pal_compute_crop_sis, &ka_pal_compute_pxl_crop_yuv_c, &ka_pal_compute_strm_crop_sis_b,
                       &ka_pal_compute_pix_crop_ir_md})
    {
        std::vector<uint32_t> p = Payload();
        EXPECT_EQ(entry(&k.rk, p.data()), 0);
        EXPECT_EQ(p[3], 4199u);
        EXPECT_EQ(p[5], kFill);
        EXPECT_EQ(entry(&k.rk, nullptr), -1);
    }
    const ka_pal_dma_cropper_ppp_input flip{1};
    Kernel d(4208, 3120, 3840, 2920, {100, 0, 101, 0});
    std::vector<uint32_t> p = Payload();
    EXPECT_EQ(ka_pal_compute_dma_cropper_ppp(&d.rk, &flip, p.data()), 0);
    // Shows that the tuning reaches the computation: offset 100 snaps to 128 and mirrors to 4208 -
    // 128 - 3840 = 240. Without a tuning the next call stays at 128.
    EXPECT_EQ(p[1], 240u);
    EXPECT_EQ(ka_pal_compute_dma_cropper_mp(&d.rk, nullptr, p.data()), 0);
    EXPECT_EQ(p[1], 128u);
}

TEST(PalFormatKernels, PaddersSetTheirBayerFlag)
{
    Kernel k(1920, 1080, 1928, 1080, {-8, 0, -6, 0});
    std::vector<uint32_t> p = Payload();
    EXPECT_EQ(ka_pal_compute_padder_yuv_b(&k.rk, p.data()), 0);
    // Word 3 is half the output width, 1928 / 2 = 964. Adding the crops to the input instead would
    // give (1920 + 14) / 2 = 967, so the sizes tell the two sources apart. Word 4 is 0 for YUV and
    // 1 for Bayer.
    const uint32_t yuv[6] = {1, 4, 3, 964, 0, kFill};
    EXPECT_TRUE(std::equal(yuv, yuv + 6, p.begin()));
    EXPECT_EQ(ka_pal_compute_padder_bayer_a(&k.rk, p.data()), 0);
    EXPECT_EQ(p[4], 1u);
    // Positive crops are halved with the opposite sign: 4 becomes -2 and 2 becomes -1.
    Kernel positive(1920, 1080, 1914, 1080, {4, 0, 2, 0});
    ka_pal_compute_padder_bayer_a(&positive.rk, p.data());
    EXPECT_EQ(static_cast<int32_t>(p[1]), -2);
    EXPECT_EQ(static_cast<int32_t>(p[2]), -1);
    // Words 0 and 4 both held 1 after the Bayer calls, so the zeros prove that a missing
    // descriptor rewrites them.
    ka_pal_compute_padder_yuv_a(nullptr, p.data());
    EXPECT_EQ(p[0], 0u);
    EXPECT_EQ(p[4], 0u);
    EXPECT_EQ(ka_pal_compute_padder_yuv_c(&k.rk, nullptr), -1);
}

TEST(PalFormatKernels, SisRows)
{
    // 4000 / 1000 = 4 is the second power of two, hence step 1.
    Kernel k(4000, 3000, 1000, 750);
    std::vector<uint32_t> p = Payload();
    EXPECT_EQ(ka_pal_compute_sis_1_0_a(&k.rk, nullptr, p.data()), 0);
    EXPECT_EQ(p[0], 1u);
    EXPECT_EQ(p[1], 1u);
    EXPECT_EQ(p[2], kFill);
    // Without a descriptor the 1_0 rows leave their payload alone; sis_1 as well.
    std::vector<uint32_t> q = Payload();
    EXPECT_EQ(ka_pal_compute_sis_1_0_b(nullptr, nullptr, q.data()), -1);
    EXPECT_EQ(ka_pal_compute_sis_1(nullptr, nullptr, q.data()), -1);
    EXPECT_EQ(q[0], kFill);
    EXPECT_EQ(ka_pal_compute_sis_1_0_b(&k.rk, nullptr, nullptr), -1);
}

TEST(PalFormatKernels, OutputScalerRowsPassTheirOwnTuning)
{
    Kernel k(4208, 3120, 2104, 1560);
    ka_pal_sc_outputscaler_ppp_1_1_input in{};
    // With bypass set, word 11 must be the input width 4208, not the output width 2104; that shows
    // this row's own tuning was converted and used.
    in.bypass = 1;
    in.luma_filter_type = 1;
    std::vector<uint32_t> p = Payload();
    EXPECT_EQ(ka_pal_compute_sc_outputscaler_ppp_1_1(&k.rk, &in, p.data()), 0);
    EXPECT_EQ(p[0], 1u);
    EXPECT_EQ(p[11], 4208u);
    EXPECT_EQ(p[226], kFill);
    EXPECT_EQ(p[227], kFill);
    EXPECT_EQ(ka_pal_compute_sc_outputscaler_dp(&k.rk, nullptr, p.data()), 32);
}

TEST(PalFormatKernels, FormattersStartFromTheirDefaults)
{
    ka_pal_media_format_input media{};
    media.quantization_range = 48;
    Kernel k(1920, 1080, 1000, 1080);
    k.rk.metadata[1] = 10;

    // Whole payloads are compared, so the expected one starts from the same marker; words the
    // setter does not touch then match too.
    std::vector<uint32_t> expected = Payload();
    ka_pal_set_output_defaults_ofa_2_mp(expected.data());
    std::vector<uint32_t> p = Payload();
    EXPECT_EQ(ka_pal_compute_ofa_2_mp(nullptr, &media, p.data()), 0);
    EXPECT_EQ(p, expected);
    // A missing tuning counts as success here and leaves the defaults, although the inner setup
    // function accepts a null tuning and goes on.
    EXPECT_EQ(ka_pal_compute_ofa_2_mp(&k.rk, nullptr, p.data()), 0);
    EXPECT_EQ(p, expected);
    k.rk.enable = 0;
    // Applied over the defaults without a refill. The payload under test went through the defaults
    // as well, so words the disabled setter leaves alone agree on both sides.
    ka_pal_set_output_disabled_ofa_2_mp(expected.data());
    EXPECT_EQ(ka_pal_compute_ofa_2_mp(&k.rk, &media, p.data()), 0);
    EXPECT_EQ(p, expected);
    k.rk.enable = 1;
    EXPECT_EQ(ka_pal_compute_ofa_2_mp(&k.rk, &media, p.data()), 0);
    EXPECT_EQ(p[14], 1024u);
    EXPECT_EQ(p[5], 1u);
    EXPECT_EQ(p[10], 1u);

    k.rk.metadata[1] = 6;
    EXPECT_EQ(ka_pal_compute_ofa_1_ppp(&k.rk, &media, p.data()), 0);
    EXPECT_EQ(p[1], 6u);
    EXPECT_EQ(p[9], 1u);
    {
        LogCapture log;
        EXPECT_EQ(ka_pal_compute_ofa_2_ppp(&k.rk, &media, nullptr), -1);
        EXPECT_EQ(ka_pal_compute_ofa_1_mp(&k.rk, &media, nullptr), -1);
        ASSERT_EQ(g_lines.size(), 2u);
        EXPECT_EQ(
            g_lines[0],
            "REZIR: ERROR: ofa_2: invalid output pointer, ka_pal_compute_ofa_2_ppp will now exit with a -1 failure.");
        EXPECT_EQ(g_lines[1],
                  "REZIR: ERROR: ofa_1: invalid output pointer, ka_pal_compute_ofa_1 will now exit with a -1 failure.");
    }
}

TEST(PalFormatKernels, Packers)
{
    Kernel k(1, 1, 1, 1);
    std::vector<uint32_t> p = Payload();
    EXPECT_EQ(ka_pal_compute_packer_isa_yuv_c(nullptr, p.data()), 0);
    EXPECT_EQ(p[0], 1u);
    k.rk.metadata[0] = 1;
    ka_pal_compute_packer_isa_yuv_c(&k.rk, p.data());
    EXPECT_EQ(p[0], 0u);
    k.rk.metadata[0] = 4;
    ka_pal_compute_packer_isa_yuv_a(&k.rk, p.data());
    EXPECT_EQ(p[0], 4u);
    // Word 0 held 4 from the previous call. Getting 1 back shows that the default is written again
    // before the format is looked up.
    k.rk.metadata[0] = 9;
    ka_pal_compute_packer_isa_yuv_a(&k.rk, p.data());
    EXPECT_EQ(p[0], 1u); // no format for 9: the default stays
    k.rk.enable = 0;
    k.rk.metadata[0] = 4;
    ka_pal_compute_packer_isa_yuv_b(&k.rk, p.data());
    EXPECT_EQ(p[0], 0u);
    {
        LogCapture log;
        EXPECT_EQ(ka_pal_compute_packer_isa_yuv_b(&k.rk, nullptr), -1);
        EXPECT_EQ(g_lines.at(0), "REZIR: ERROR: packer_isa_yuv: invalid output pointer, "
                                 "ka_pal_compute_packer_isa_yuv_b will now exit with a -1 failure.");
    }
    EXPECT_EQ(ka_pal_compute_packer_isa_bayer_a(&k.rk, p.data()), 0);
    // k is still disabled here, so this 0 does not come from metadata code 4.
    EXPECT_EQ(p[0], 0u);
}

TEST(PalFormatKernels, LegacyForwarders)
{
    // enable stays 0 in this descriptor, yet the forwarders below still produce their format words
    // from the metadata: code 15 becomes 11.
    ka_isp_vyr_run_kernels rk{};
    rk.metadata[1] = 15;
    rk.metadata[0] = 1;
    std::vector<uint32_t> p = Payload();
    EXPECT_EQ(ka_pal_compute_vyr_ofa_ppp(&rk, nullptr, p.data()), 0);
    EXPECT_EQ(p[1], 11u);
    ka_pal_vyr_ofa_dp_input in{};
    in.pack_mode = 5;
    // Without a descriptor, word 1 comes from the tuning's pack_mode, 5 in this case.
    ka_pal_compute_vyr_ofa_dp(nullptr, &in, p.data());
    EXPECT_EQ(p[1], 5u);
    EXPECT_EQ(ka_pal_compute_vyr_rynr_splitter(&rk, p.data()), 0);
    EXPECT_EQ(p[0], 1u);
    rk.metadata[0] = 0;
    ka_pal_compute_vyr_rynr_collector(&rk, p.data());
    EXPECT_EQ(p[0], 0u);
    const ka_pal_vyr_vcsc_input vcsc{10};
    ka_pal_luma_coefs_input luma{0, {6966, 23436, 2366}};
    const ka_pal_wb_gains_input wb{1.0f, 1.0f, 1.0f, 1.0f};
    ka_pal_ccm_gains_input ccm{};
    // Indices 0, 4 and 8 are the diagonal of a 3 x 3 matrix stored in a row, which makes it the
    // identity. The second call drops the matrix and must fail with -1.
    ccm.ccm_gains[0] = ccm.ccm_gains[4] = ccm.ccm_gains[8] = 1.0f;
    EXPECT_EQ(ka_pal_compute_vyr_vcsc_video(nullptr, &vcsc, &ccm, &luma, &wb, p.data()), 0);
    EXPECT_EQ(p[17], 10u);
    EXPECT_EQ(ka_pal_compute_vyr_vcsc_stills(nullptr, &vcsc, nullptr, &luma, &wb, p.data()), -1);
}

TEST(PalEspaKernels, BitDepthProfiles)
{
    // The output depth is used when set, otherwise metadata word 0. Shift and maximum follow the
    // depth: 13 - 10 = 3 with 1023, 13 - 12 = 1 with 4095, and 13 - 8 = 5 with 255. Depths such as
    // 14 or 7 from the metadata fall back to the 8-bit pair.
    struct Case
    {
        int32_t out_bpp, metadata0;
        uint32_t shift, max;
    } cases[] = {{10, 0, 3, 1023}, {0, 12, 1, 4095}, {0, 14, 5, 255}, {0, 8, 5, 255}, {0, 7, 5, 255}};
    for (const Case &c : cases)
    {
        ka_isp_vyr_run_kernels rk{};
        rk.bpp_info.out = c.out_bpp;
        rk.metadata[0] = c.metadata0;
        std::vector<uint32_t> p = Payload(46);
        EXPECT_EQ(ka_pal_compute_espa_1_0(&rk, nullptr, p.data()), 0);
        EXPECT_EQ(p[6], c.shift) << c.out_bpp << " " << c.metadata0;
        EXPECT_EQ(p[33], c.max);
        EXPECT_EQ(p[42], kFill); // espa_1_0's payload ends at word 41
    }
    // Used when there is no descriptor. The first member decides, since 1023 is the 10-bit
    // maximum; without either input the result is 8-bit.
    const ka_pal_gdc_bpp_input bpp{10, 12};
    std::vector<uint32_t> p = Payload(46);
    ka_pal_compute_espa_1_0(nullptr, &bpp, p.data());
    EXPECT_EQ(p[31], 1023u);
    ka_pal_compute_espa_1_0(nullptr, nullptr, p.data());
    EXPECT_EQ(p[31], 255u);

    ka_isp_vyr_run_kernels rk{};
    // This row treats 14 like 12 bits (shift 1, maximum 4095), unlike the metadata value 14 above,
    // and its payload runs on to word 44.
    rk.bpp_info.out = 14;
    ka_pal_compute_espa_psa_h(&rk, p.data());
    EXPECT_EQ(p[43], 12u);
    EXPECT_EQ(p[6], 1u);
    EXPECT_EQ(p[35], 4095u);
    EXPECT_EQ(p[44], 1u);
    EXPECT_EQ(p[42], 0u);
    EXPECT_EQ(ka_pal_compute_espa_psa_h(&rk, nullptr), -1);
}

TEST(PalEspaKernels, FixedProfiles)
{
    // These rows take no depth from the descriptor, so null is a valid argument and the expected
    // words are constants per entry. Word 45 checks that the write stops at word 44.
    struct Case
    {
        int32_t (*entry)(const ka_isp_vyr_run_kernels *, void *);
        uint32_t shift, enable;
    } cases[] = {{&ka_pal_compute_espa_isa_wb, 0, 0},
                 {&ka_pal_compute_espa_psa_g, 2, 0},
                 {&ka_pal_compute_espa_psa_e, 2, 1},
                 {&ka_pal_compute_espa_1_1, 0, 1}};
    for (const Case &c : cases)
    {
        std::vector<uint32_t> p = Payload(46);
        EXPECT_EQ(c.entry(nullptr, p.data()), 0);
        EXPECT_EQ(p[8], c.shift);
        EXPECT_EQ(p[9], 0u);
        EXPECT_EQ(p[17], c.enable);
        EXPECT_EQ(p[18], 0u);
        EXPECT_EQ(p[43], 12u);
        EXPECT_EQ(p[44], 0u);
        EXPECT_EQ(p[45], kFill);
        EXPECT_EQ(c.entry(nullptr, nullptr), -1);
    }
}

TEST(PalWbKernels, PlainRowsRunTheSharedRecord)
{
    std::vector<uint32_t> p = Payload(26);
    // Gains are stored in units of 1/4096 and held to 16 bits: 20 x 4096 = 81920 becomes 65535 in
    // word 5.
    const ka_pal_wb_gains_input gains{0.5f, 20.0f, 1.5f, 2.0f};
    ka_isp_vyr_run_kernels rk{};
    EXPECT_EQ(ka_pal_compute_vyr_wb_stills(&rk, &gains, p.data()), 0);
    EXPECT_EQ(p[0], 1u); // disabled: computed gains, bypass 1
    EXPECT_EQ(p[5], 65535u);
    EXPECT_EQ(p[12], kFill);
    // The words do not follow the member order: the fourth gain goes to word 2 (1.25 x 4096 =
    // 5120), the third to word 4 (12288) and the second to word 5 (8192).
    const ka_pal_wb_gains_ccm_input ccm{1.0f, 2.0f, 3.0f, 1.25f};
    rk.enable = 1;
    EXPECT_EQ(ka_pal_compute_wb_sis(&rk, &ccm, p.data()), 0);
    EXPECT_EQ(p[0], 0u);
    EXPECT_EQ(p[2], 5120u);
    EXPECT_EQ(p[4], 12288u);
    EXPECT_EQ(p[5], 8192u);
    std::vector<uint32_t> q = Payload(26);
    // Missing gains are refused before anything is written, so the payload keeps its marker and
    // must not be used after a -1.
    EXPECT_EQ(ka_pal_compute_wb_sis(&rk, nullptr, q.data()), -1);
    EXPECT_EQ(ka_pal_compute_vyr_wb_stills(&rk, nullptr, q.data()), -1);
    EXPECT_EQ(q[0], kFill);
}
