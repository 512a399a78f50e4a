// The legacy format and geometry kernels: crop origin and parity, cropped sizes, fixed precision words, bypass
// and colour-range words, with and without a run kernel.
#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

// None of the values expected in these tests equals the fill, so a word that still holds it was
// not written.
constexpr uint32_t kFill = 0xA5A5A5A5u;

std::vector<uint32_t> Filled(size_t words)
{
    return std::vector<uint32_t>(words, kFill);
}

// The output size is the input less the crop and may go negative: the over-cropped case below
// gives 1920 - 961 - 960 = -1.
ka_isp_vyr_resolution_info Resolution(int32_t w, int32_t h, ka_isp_vyr_crop crop)
{
    ka_isp_vyr_resolution_info r{};
    r.input_width = w;
    r.input_height = h;
    r.input_crop = crop;
    r.output_width = w - crop.left - crop.right;
    r.output_height = h - crop.top - crop.bottom;
    return r;
}

// Holds the resolution record that its run kernel points to. A copy would still point at the
// source object's record, so use the object in place and keep it alive as long as rk is in use.
struct RunKernel
{
    ka_isp_vyr_resolution_info res;
    ka_isp_vyr_run_kernels rk{};
    RunKernel(int32_t enable, ka_isp_vyr_crop crop, int32_t w = 1920, int32_t h = 1080) : res(Resolution(w, h, crop))
    {
        rk.enable = enable;
        rk.resolution_info = &res;
    }
};

TEST(VyrGeometry, EveryFrameValues)
{
    auto isl = Filled(4), pf = Filled(8), pad = Filled(4), vcr = Filled(2), vcr2 = Filled(10), shift = Filled(4);
    // The inputs carry nonzero tuning, so a kernel that ignores it without a run kernel can be
    // told from one that still takes it.
    ka_pal_pixelformatter_input pfi{1, 2};
    ka_pal_vyr_paddingsupport_input padi{1, 2};
    ka_pal_vyr_vcr_input vcri{1};
    ka_pal_vyr_vcr2_input vcr2i{1, 1};
    EXPECT_EQ(ka_pal_compute_vyr_isl_inputcrop(nullptr, isl.data()), 0);
    EXPECT_EQ(ka_pal_compute_vyr_pixelformatter(nullptr, &pfi, pf.data()), 0);
    EXPECT_EQ(ka_pal_compute_vyr_paddingsupport(nullptr, &padi, pad.data()), 0);
    EXPECT_EQ(ka_pal_compute_vyr_vcr(nullptr, &vcri, vcr.data()), 0);
    EXPECT_EQ(ka_pal_compute_vyr_vcr2(nullptr, &vcr2i, vcr2.data()), 0);
    EXPECT_EQ(ka_pal_compute_vyr_shift14to16bit(nullptr, shift.data()), 0);
    // Without a run kernel there is no crop to report, so both crop kernels succeed but leave
    // their records as they were.
    EXPECT_EQ(isl, Filled(4));
    EXPECT_EQ(pf, Filled(8));
    // Padding falls back to 2560 by 2560 and ignores its input of {1, 2}, whereas the vcr kernel
    // below still takes its bypass of 1 from the input.
    EXPECT_EQ(pad, (std::vector<uint32_t>{0, 2560, 2560, 0}));
    EXPECT_EQ(vcr[0], 1u);
    EXPECT_EQ(vcr[1], kFill);
    EXPECT_EQ(vcr2, (std::vector<uint32_t>{0, 1, 0, 256, 0, 0, static_cast<uint32_t>(-16), 144, 144,
                                           static_cast<uint32_t>(-16)}));
    EXPECT_EQ(shift, (std::vector<uint32_t>{0, 0, kFill, kFill}));
    // A run kernel without its resolution record leaves the crop kernels untouched as well.
    ka_isp_vyr_run_kernels bare{};
    bare.enable = 1;
    EXPECT_EQ(ka_pal_compute_vyr_isl_inputcrop(&bare, isl.data()), 0);
    EXPECT_EQ(ka_pal_compute_vyr_pixelformatter(&bare, &pfi, pf.data()), 0);
    EXPECT_EQ(isl, Filled(4));
    EXPECT_EQ(pf, Filled(8));
}

// The pixel formatter splits each crop origin into a parity flag and the origin rounded down to
// even: left 3 gives 1 and 2. The input crop kernel reports the origin whole, so its record starts
// with 3 and 2. Both give the same size, in the first row 1920 - 3 = 1917 by 1080 - 2 = 1078.
TEST(VyrGeometry, CropParityAndSizes)
{
    struct
    {
        // The order is left, top, right, bottom: {4, 5, 6, 7} leaves 1920 - 4 - 6 = 1910 by 1080 -
        // 5 - 7 = 1068.
        ka_isp_vyr_crop crop;
        uint32_t left_odd, top_odd, left_even, top_even, width, height;
    } const cases[] = {
        {{3, 2, 0, 0}, 1, 0, 2, 2, 1917, 1078},
        {{0, 0, 0, 0}, 0, 0, 0, 0, 1920, 1080},
        {{1, 1, 1, 1}, 1, 1, 0, 0, 1918, 1078},
        {{4, 5, 6, 7}, 0, 1, 4, 4, 1910, 1068},
        // Crops that leave exactly nothing, and one pixel more than the frame: 0, not a wrapped size.
        {{960, 540, 960, 540}, 0, 0, 960, 540, 0, 0},
        {{961, 541, 960, 540}, 1, 1, 960, 540, 0, 0},
    };
    // The second field, 2, passes through to the last word of the formatter record.
    ka_pal_pixelformatter_input pfi{0, 2};
    for (const auto &c : cases)
    {
        RunKernel run(1, c.crop);
        auto pf = Filled(8), isl = Filled(4);
        ASSERT_EQ(ka_pal_compute_vyr_pixelformatter(&run.rk, &pfi, pf.data()), 0);
        ASSERT_EQ(ka_pal_compute_vyr_isl_inputcrop(&run.rk, isl.data()), 0);
        EXPECT_EQ(pf, (std::vector<uint32_t>{0, c.left_odd, c.top_odd, c.left_even, c.top_even, c.width, c.height, 2}))
            << c.crop.left << "," << c.crop.top;
        EXPECT_EQ(isl, (std::vector<uint32_t>{static_cast<uint32_t>(c.crop.left), static_cast<uint32_t>(c.crop.top),
                                              c.width, c.height}));
    }
}

// The kernels answer to different switches. The formatter and vcr bypass when the tuning asks for
// it or the run kernel is disabled, padding follows the tuning alone, and the shift follows enable
// alone. An enable of 2 counts as enabled.
TEST(VyrGeometry, BypassByEnableAndTuning)
{
    struct
    {
        int32_t enable, bypass;
        uint32_t formatter, vcr, padding, shift;
    } const cases[] = {
        {1, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 0}, {0, 0, 1, 1, 0, 1}, {0, 1, 1, 1, 1, 1}, {2, 0, 0, 0, 0, 0},
    };
    for (const auto &c : cases)
    {
        RunKernel run(c.enable, {2, 2, 2, 2});
        ka_pal_pixelformatter_input pfi{c.bypass, 1};
        ka_pal_vyr_paddingsupport_input padi{c.bypass, 1};
        ka_pal_vyr_vcr_input vcri{c.bypass};
        auto pf = Filled(8), pad = Filled(4), vcr = Filled(2), shift = Filled(4);
        ka_pal_compute_vyr_pixelformatter(&run.rk, &pfi, pf.data());
        ka_pal_compute_vyr_paddingsupport(&run.rk, &padi, pad.data());
        ka_pal_compute_vyr_vcr(&run.rk, &vcri, vcr.data());
        ka_pal_compute_vyr_shift14to16bit(&run.rk, shift.data());
        EXPECT_EQ(pf[0], c.formatter) << c.enable << c.bypass;
        EXPECT_EQ(vcr[0], c.vcr) << c.enable << c.bypass;
        // Crops of 2 on each side leave 1920 - 4 = 1916 by 1080 - 4 = 1076, and these sizes hold
        // whatever enable and bypass say.
        EXPECT_EQ(pad, (std::vector<uint32_t>{c.padding, 1916, 1076, 1})) << c.enable << c.bypass;
        EXPECT_EQ(shift[0], c.shift);
        EXPECT_EQ(shift[1], 0u);
    }
}

// The tuning takes effect when a run kernel is present but disabled and tuning_enable is set. Word
// 0 then becomes 1 and the mode picks the last four words: mode 1 gives 0, 128, 128, 0. In the
// other combinations tested the record keeps the mode-0 values with word 0 clear.
TEST(VyrGeometry, Vcr2Modes)
{
    // Records are compared as unsigned words, where -16 is 0xFFFFFFF0.
    const uint32_t m16 = static_cast<uint32_t>(-16);
    const std::vector<uint32_t> video = {0, 1, 0, 256, 0, 0, m16, 144, 144, m16};
    std::vector<uint32_t> full = {1, 1, 0, 256, 0, 0, 0, 128, 128, 0};
    std::vector<uint32_t> flagged_video = video;
    flagged_video[0] = 1;
    struct
    {
        bool with_rk;
        int32_t enable, tuning_enable, mode;
        // Rows share the vectors above by pointer, so editing one changes the expectation of each
        // row that names it.
        const std::vector<uint32_t> *expected;
    } const cases[] = {
        {true, 1, 1, 1, &video}, // an enabled run kernel keeps the mode-0 values
        {true, 0, 1, 1, &full},  {true, 0, 1, 0, &flagged_video}, {true, 0, 0, 1, &video}, {false, 0, 1, 1, &video},
    };
    for (const auto &c : cases)
    {
        RunKernel run(c.enable, {});
        ka_pal_vyr_vcr2_input in{c.tuning_enable, c.mode};
        auto out = Filled(10);
        EXPECT_EQ(ka_pal_compute_vyr_vcr2(c.with_rk ? &run.rk : nullptr, &in, out.data()), 0);
        EXPECT_EQ(out, *c.expected) << c.with_rk << c.enable << c.tuning_enable << c.mode;
    }
}

// These entries take no tuning input, and their seven words come out the same whether the run
// kernel is absent or disabled.
TEST(VyrGeometry, PrecisionAdaptersAreTheirFixedRecords)
{
    using Entry = int32_t (*)(const ka_isp_vyr_run_kernels *, void *);
    struct
    {
        Entry entry;
        std::vector<uint32_t> words;
    } const cases[] = {
        {ka_pal_compute_vyr_pixprecadapter, {14, 16, 16, 0, 0, 0, 0}},
        {ka_pal_compute_vyr_pixprecadapter_postvcr, {16, 16, 16, 0, 0, 0, 0}},
        {ka_pal_compute_vyr_pixprecadapter_precropstills, {16, 16, 16, 1, 0, 0, 0}},
        {ka_pal_compute_vyr_pixprecadapter_precropvideo, {16, 16, 16, 0, 0, 0, 0}},
        {ka_pal_compute_vyr_pixprecadapter_precsc2, {16, 16, 16, 0, 0, 0, 0}},
        {ka_pal_compute_vyr_pixprecadapter_pregdc, {14, 13, 13, 0, 0, 0, 1}},
        {ka_pal_compute_vyr_pixprecadapter_prevcud, {16, 16, 16, 0, 0, 0, 0}},
        {ka_pal_compute_vyr_pixprecadapter_prewb, {16, 16, 16, 0, 0, 0, 0}},
    };
    // Disabled and with a nonzero crop, so a record that depended on either could show a
    // difference from the one written for the null descriptor.
    RunKernel run(0, {3, 3, 3, 3});
    for (const auto &c : cases)
    {
        const ka_isp_vyr_run_kernels *const descriptors[] = {nullptr, &run.rk};
        for (const ka_isp_vyr_run_kernels *rk : descriptors)
        {
            auto out = Filled(8);
            EXPECT_EQ(c.entry(rk, out.data()), 0);
            std::vector<uint32_t> expected = c.words;
            expected.push_back(kFill); // word 7 is not written
            EXPECT_EQ(out, expected);
        }
        EXPECT_EQ(c.entry(nullptr, nullptr), -1);
    }
}

} // namespace
