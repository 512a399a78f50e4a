/*
 * Exercises the RGB-IR kernels of two generations: 2.0, and 2.1 with its bbb variant. A colour
 * order code selects one of three pattern classes, which decides the layout tables and the channel
 * that each grid cell feeds; the sizes give the decimation exponents and reciprocals, and the
 * model inputs give the per-channel fields. The generations differ in how they treat what they do
 * not compute: 2.0 leaves those bytes as they were, while 2.1 first writes a complete default
 * record. The fixture fills the output with 0xA5 so that this difference can be seen.
 */
#include "pal_context_fixture.h"
#include "pal_log_capture.h"

#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_rgb_ir.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <cstring>
#include <vector>

namespace
{

using ka_pal_rgb_ir::params_3x3;
using ka_pal_rgb_ir::params_5x5;
using V = std::vector<int32_t>;
// The value of an int32 field that still holds the 0xA5 fill.
constexpr int32_t kStale = static_cast<int32_t>(0xA5A5A5A5u);

// Errors and the level-2 warnings of the 2.1 generation alike.
class AllLines : public LogCapture
{
  public:
    // The base constructor runs first, so the hooks set here replace its own. With the same
    // function in both places, g_lines holds errors and warnings in the order they were logged.
    AllLines()
    {
        const ka_log_env env = {nullptr, CaptureLine, CaptureLine, nullptr};
        ka_log_set_env(&env);
    }
};

// The length is taken from the array type, so a comparison covers the whole field and fails if its
// size changes.
template <size_t N> V Vec(const int32_t (&a)[N])
{
    return V(a, a + N);
}

// Prepares a Full HD input whose colour order code is 0, a plain Bayer pattern. bytes_ serves all
// three kernels and is viewed through P() or Q(), so a test has to use the view that belongs to
// the kernel it ran last.
class RgbIrTest : public PalContextTest
{
  protected:
    void SetUp() override
    {
        PalContextTest::SetUp();
        rk_.kernel_uuid = 14488;
        rk_.enable = 1;
        res_ = {1920, 1080, {4, 6, 0, 0}, 1920, 1080, {0, 0, 0, 0}};
        // Both pointers lead to the same sizes because the generations read different ones: 2.0
        // takes resolution_history and 2.1 takes resolution_info.
        rk_.resolution_history = &res_;
        rk_.resolution_info = &res_;
        std::memset(&cfa_, 0, sizeof(cfa_));
        Fill();
    }
    void Fill()
    {
        std::memset(bytes_, 0xA5, sizeof(bytes_));
    }
    void Code(uint16_t code)
    {
        cfa_.color_order = code;
    }
    int32_t Run20(const ka_isp_vyr_run_kernels *rk)
    {
        return ka_pal_compute_rgb_ir_2_0(rk, &context_->rgb_ir_2_0, &cfa_, bytes_);
    }
    int32_t Run20()
    {
        return Run20(&rk_);
    }
    int32_t Run21(bool bbb, const ka_isp_vyr_run_kernels *rk, const ka_pal_rgb_ir_2_1_input *input)
    {
        return bbb ? ka_pal_compute_rgb_ir_2_1_bbb(rk, input, &cfa_, &context_->black_level, bytes_)
                   : ka_pal_compute_rgb_ir_2_1(rk, input, &cfa_, &context_->black_level, bytes_);
    }
    int32_t Run21(bool bbb)
    {
        return Run21(bbb, &rk_, &context_->rgb_ir_2_1);
    }
    params_5x5 &P()
    {
        return *reinterpret_cast<params_5x5 *>(bytes_);
    }
    params_3x3 &Q()
    {
        return *reinterpret_cast<params_3x3 *>(bytes_);
    }

    ka_isp_vyr_run_kernels rk_{};
    ka_isp_vyr_resolution_info res_{};
    ka_cmc_color_filter_record cfa_{};
    // Sized for the larger record, the 6752 bytes of rgb_ir_2_1; the bbb record needs 5760. The
    // alignment is required by the casts in P() and Q().
    alignas(4) uint8_t bytes_[6752];
};

// Expected 5x5 tap tables of the 2.0 kernel. kT3 goes with a shift of 4 and kTD with a shift of 5.
constexpr int32_t kT3[25] = {-1, -1, -1, -1, -1, -1, 0, 1, 0, -1, -1, 1, 2, 1, -1, -1, 0, 1, 0, -1, -1, -1, -1, -1, -1};
constexpr int32_t kTD[25] = {-1, -1, 0, -1, -1, -1, 1, 2, 1, -1, 0, 2, 2, 2, 0, -1, 1, 2, 1, -1, -1, -1, 0, -1, -1};
// Expected 3x3 tap tables of the bbb kernel.
constexpr int32_t kK1[9] = {1, -1, 1, -1, 3, -1, 1, -1, 1};
constexpr int32_t kK4[9] = {1, 2, -1, 2, -1, 2, -1, 2, -1};
const V kDefaultCurveA = {-932, -722, -535, -396, -282, -189, -125, -81, -38, -11, 0};

TEST_F(RgbIrTest, BayerCodeWithDefaultInputKeepsTheUnmatchedChannel)
{
    LogCapture log;
    ASSERT_EQ(Run20(), 0);
    EXPECT_TRUE(g_lines.empty());
    const params_5x5 &p = P();
    EXPECT_EQ(p.bypass, 0u);
    EXPECT_EQ(Vec(p.input_cfa), (V{1, 0, 1, 0, 2, 1, 2, 1, 1, 0, 1, 0, 2, 1, 2, 1}));
    EXPECT_EQ(Vec(p.output_cfa), (V{1, 0, 2, 1}));
    // A Bayer pattern is subsampled by four in both directions, 1080 / 4 = 270 and 1920 / 4 = 480,
    // and has no IR mode or layout, which is written as -1.
    EXPECT_EQ((V{p.ir_mode, p.ir_layout, p.subsampled_height, p.subsampled_width}), (V{-1, -1, 270, 480}));
    EXPECT_EQ((V{p.input_height, p.input_width, p.crop_top, p.crop_left}), (V{1080, 1920, 6, 4}));
    // The reciprocal of a size n is 2^(15 + k) / n without its fraction, where 2^k is the first
    // power of two not below n. For 1080 k is 11, and 2^26 / 1080 = 62137.8. This keeps the value
    // between 32768 and 65535.
    EXPECT_EQ((V{p.norm_recip_height, p.norm_recip_width}), (V{62137, 34952}));
    EXPECT_EQ((V{p.flags_a[0], p.flags_a[1], p.flag_b}), (V{1, 1, 1}));
    // Channel 1 takes grid index 1, channel 2 grid index 0; channel 0 has only cells without a grid index.
    EXPECT_EQ((V{p.ir_sigma[1], p.ir_offset[1], p.ir_height[1], p.ir_width[1], p.ir_max[1]}), (V{325, 42, 9, 15, 256}));
    EXPECT_EQ((V{p.ir_sigma[2], p.ir_offset[2], p.ir_height[2], p.ir_width[2], p.ir_max[2]}), (V{225, 50, 9, 15, 256}));
    // A channel without a grid index is skipped, so its model fields keep the fill and must not be
    // read as results.
    EXPECT_EQ((V{p.ir_sigma[0], p.ir_offset[0], p.ir_max[0]}), (V{kStale, kStale, kStale}));
    // The sigma reciprocal is 65536 / sigma without its fraction: 65536 / 325 gives 201 and 65536
    // / 225 gives 291. It is written even for the skipped channel 0, as 65536.
    EXPECT_EQ((std::vector<uint32_t>{p.ir_sigma_recip[0], p.ir_sigma_recip[1], p.ir_sigma_recip[2]}),
              (std::vector<uint32_t>{65536, 201, 291}));
    for (const auto &curve : p.curve)
    {
        EXPECT_EQ(Vec(curve.a), kDefaultCurveA);
        EXPECT_EQ(curve.x[0], 0);
        EXPECT_EQ(curve.x[11], 4096);
        EXPECT_EQ(curve.b[0], 256);
    }
    for (const auto &record : p.aux_records_b)
    {
        EXPECT_EQ(Vec(record), V(12, 0));
    }
}

TEST_F(RgbIrTest, ConfigurationByColourOrderClass)
{
    struct Case
    {
        uint16_t code;
        int32_t ir_mode, ir_layout, subsampled_height, cfa0, aux_b0;
    };
    // The edges of each code range and one step past them.
    const Case cases[] = {
        {0, -1, -1, 270, 1, 0},  {3, -1, -1, 270, 1, 0},  {4, 2, 0, 540, 3, 0},
        {11, 2, 0, 540, 3, 0},   {12, -1, -1, 270, 1, 0}, {255, -1, -1, 270, 1, 0},
        {256, 2, 1, 540, 1, -1}, {263, 2, 1, 540, 1, -1}, {264, -1, -1, 270, 1, 0},
    };
    std::vector<uint8_t> first_2x2, first_4x4;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.code);
        Fill();
        Code(c.code);
        ASSERT_EQ(Run20(), 0);
        const params_5x5 &p = P();
        EXPECT_EQ((V{p.ir_mode, p.ir_layout, p.subsampled_height, p.input_cfa[0], p.aux_records_b[0][1]}),
                  (V{c.ir_mode, c.ir_layout, c.subsampled_height, c.cfa0, c.aux_b0}));
        // The configuration (everything before the IR model) depends only on the class.
        std::vector<uint8_t> config(bytes_, bytes_ + offsetof(params_5x5, ir_sigma));
        // The first record of each RGB-IR class becomes the reference for its other codes. The
        // fill at the top of the loop is needed for this, since bytes that are not written are
        // compared too.
        auto &first = c.ir_layout == 0 ? first_2x2 : first_4x4;
        if (c.ir_mode == 2)
        {
            if (first.empty())
            {
                first = config;
            }
            EXPECT_EQ(config, first);
        }
    }
}

TEST_F(RgbIrTest, RgbIrClassTables)
{
    // Code 4 is the lowest of the 2x2 class. Its sixteen cells all share one tap table and one
    // shift.
    Code(4);
    ASSERT_EQ(Run20(), 0);
    EXPECT_EQ(Vec(P().input_cfa), (V{3, 0, 3, 0, 2, 1, 2, 1, 3, 0, 3, 0, 2, 1, 2, 1}));
    EXPECT_EQ(Vec(P().aux_records_a[1][1]), (V{-1, -1, -1, 1, 1, -1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Vec(P().aux_records_a[1][2]), V(16, 0));
    EXPECT_EQ(Vec(P().aux_records_b[5]), (V{-1, -1, -1, 1, 1, -1, 1, 1, 2, 2, 2, 2}));
    EXPECT_EQ(Vec(P().aux_records_b[8]), (V{0, 0, 0, 2, 2, 0, 2, 2, 4, 0, 4, 0}));
    for (size_t cell = 0; cell < 16; ++cell)
    {
        EXPECT_EQ(Vec(P().interp_taps[cell]), Vec(kT3)) << cell;
        EXPECT_EQ(P().interp_shift[cell], 4) << cell;
    }

    Code(256);
    ASSERT_EQ(Run20(), 0);
    EXPECT_EQ(Vec(P().input_cfa), (V{1, 3, 1, 3, 0, 1, 2, 1, 1, 3, 1, 3, 2, 1, 0, 1}));
    EXPECT_EQ(Vec(P().aux_records_a[0][2]), (V{-2, 0, 0, -2, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Vec(P().aux_records_a[1][0]), (V{0, 0, 0, 0, 0, 0, 0, 0, -1, -1, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(Vec(P().aux_records_a[1][1]), (V{0, 0, 0, 0, 0, 0, 0, 0, -1, 1, 1, -1, 0, 0, 0, 0}));
    EXPECT_EQ(Vec(P().aux_records_b[0]), (V{0, -1, 0, 1, 2, -1, 2, 1, 2, 2, 4, 0}));
    EXPECT_EQ(Vec(P().aux_records_b[5]), (V{-1, 0, -1, 2, 1, 0, 1, 2, 4, 0, 2, 2}));
    for (size_t cell = 0; cell < 16; ++cell)
    {
        // These are the cells that input_cfa gives to channels 0 and 2. They get the wider tap
        // table together with the larger shift, so the two have to change together.
        const bool wide = cell == 4 || cell == 6 || cell == 12 || cell == 14;
        EXPECT_EQ(Vec(P().interp_taps[cell]), wide ? Vec(kTD) : Vec(kT3)) << cell;
        EXPECT_EQ(P().interp_shift[cell], wide ? 5 : 4) << cell;
    }
}

TEST_F(RgbIrTest, DecimationExponentsAndReciprocals)
{
    struct Case
    {
        int32_t in_w, in_h, out_w, out_h;
        int32_t vertical, horizontal, recip_h, recip_w;
    };
    // The exponent is the smallest power of two that reaches the whole-number quotient q of input
    // and output size. q = 3 needs 4 and gives 2, q = 5 needs 8 and gives 3, and q = 0 or 1 gives
    // 0.
    const Case cases[] = {
        {3840, 2160, 960, 1080, 1, 2, 62137, 34952},  // q 2 and 4
        {1920, 1080, 3840, 2160, 0, 0, 62137, 34952}, // output above the input: q 0
        {1920, 1080, 640, 1080, 0, 2, 62137, 34952},  // q 1 and 3
        {1280, 720, 256, 144, 3, 3, 46603, 52428},    // q 5: the next power is 8
        {1024, 1, 1024, 1, 0, 0, 32768, 32768},       // powers of two
        {40000, 3, 1, 1, 2, 16, 43690, 53687},        // the reciprocal of a size above 32768
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.in_w);
        res_ = {c.in_w, c.in_h, {0, 0, 0, 0}, c.out_w, c.out_h, {0, 0, 0, 0}};
        ASSERT_EQ(Run20(), 0);
        EXPECT_EQ((V{P().log2_ratio_vertical, P().log2_ratio_horizontal, P().norm_recip_height, P().norm_recip_width}),
                  (V{c.vertical, c.horizontal, c.recip_h, c.recip_w}));
    }
}

TEST_F(RgbIrTest, BaseSelectsATabulatedCurve)
{
    struct Case
    {
        int32_t base;
        int32_t x1, a0, b1;
    };
    // Bases outside the table use its nearest end: 1 gives the same curve as 105, and 1024 the
    // same as 400. 271 gives the default curve's first slope, -932, although its neighbours 270
    // and 272 both give -926.
    const Case cases[] = {
        {1, 230, -49, 245},    {104, 230, -49, 245},  {105, 230, -49, 245},  {109, 230, -49, 245},
        {205, 102, -641, 192}, {270, 51, -926, 210},  {271, 51, -932, 210},  {272, 51, -926, 210},
        {305, 51, -1028, 205}, {400, 51, -1245, 194}, {401, 51, -1245, 194}, {1024, 51, -1245, 194},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.base);
        // Grid index 1 belongs to channel 1, so this changes curve 1 alone.
        context_->rgb_ir_2_0.IRmodelBase[1] = c.base;
        ASSERT_EQ(Run20(), 0);
        const auto &curve = P().curve[1];
        EXPECT_EQ((V{curve.x[1], curve.a[0], curve.b[1]}), (V{c.x1, c.a0, c.b1}));
        EXPECT_EQ((V{curve.x[0], curve.x[11], curve.b[0]}), (V{0, 4096, 256}));
        // The other channels keep the default curve.
        EXPECT_EQ(Vec(P().curve[2].a), kDefaultCurveA);
    }
    // Row 1 lies between rows 0 and 20.
    context_->rgb_ir_2_0.IRmodelBase[1] = 110;
    ASSERT_EQ(Run20(), 0);
    EXPECT_LT(P().curve[1].a[0], -49);
    EXPECT_GT(P().curve[1].a[0], -641);
}

TEST_F(RgbIrTest, ModelFieldsClampedIn20AndCopiedIn21)
{
    struct Case
    {
        int32_t sigma, offset, height, width, max;
        V clamped;
        uint32_t recip20, recip21;
    };
    // 2.0 limits sigma to 0 to 16384, offset and max to 0 to 256, and height and width to 0 to
    // 255. For 20000 it therefore divides 65536 by 16384 and gets 4, while 2.1 divides by 20000
    // itself and gets 3. Zero and negative sigmas give 65536 in both, so there is no division by
    // zero.
    const Case cases[] = {
        {20000, 257, 256, 256, 257, {16384, 256, 255, 255, 256}, 4, 3},
        {16384, 256, 255, 255, 256, {16384, 256, 255, 255, 256}, 4, 4},
        {16385, 0, 1, 1, 0, {16384, 0, 1, 1, 0}, 4, 3},
        {-5, -1, -1, -1, -1, {0, 0, 0, 0, 0}, 65536, 65536},
        {1, 1, 1, 1, 1, {1, 1, 1, 1, 1}, 65536, 65536},
        {2, 1, 1, 1, 1, {2, 1, 1, 1, 1}, 32768, 32768},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.sigma);
        // One loop fills the inputs of both generations through the 2.0 type. This holds only
        // while both records keep these model fields at the same offsets.
        for (auto *input : {reinterpret_cast<ka_pal_rgb_ir_2_0_input *>(&context_->rgb_ir_2_0),
                            reinterpret_cast<ka_pal_rgb_ir_2_0_input *>(&context_->rgb_ir_2_1)})
        {
            input->IRmodelSigma[1] = c.sigma;
            input->IRmodelOffset[1] = c.offset;
            input->IRmodelHeight[1] = c.height;
            input->IRmodelWidth[1] = c.width;
            input->IRmodelMax[1] = c.max;
        }
        ASSERT_EQ(Run20(), 0);
        EXPECT_EQ((V{P().ir_sigma[1], P().ir_offset[1], P().ir_height[1], P().ir_width[1], P().ir_max[1]}), c.clamped);
        EXPECT_EQ(P().ir_sigma_recip[1], c.recip20);
        ASSERT_EQ(Run21(false), 0);
        EXPECT_EQ((V{P().ir_sigma[1], P().ir_offset[1], P().ir_height[1], P().ir_width[1], P().ir_max[1]}),
                  (V{c.sigma, c.offset, c.height, c.width, c.max}));
        EXPECT_EQ(P().ir_sigma_recip[1], c.recip21);
    }
}

TEST_F(RgbIrTest, GridIndexOutsideTheArraysNamesNoCell)
{
    auto &grid = context_->rgb_ir_2_0.IRmodelGridIndices;
    context_->rgb_ir_2_0.IRmodelSigma[15] = 1000;
    // Bayer cells 0 and 1 are channels 2 and 1; cells 8 and 9 the same channels again.
    const std::pair<int32_t, int32_t> cases[] = {{15, 1000}, {16, 305}, {-2, 305}, {1000000, 305}};
    for (const auto &[index, sigma] : cases)
    {
        SCOPED_TRACE(index);
        grid[0] = index;
        grid[8] = 2;
        context_->rgb_ir_2_1.IRmodelGridIndices[0] = index;
        context_->rgb_ir_2_1.IRmodelGridIndices[8] = 2;
        context_->rgb_ir_2_1.IRmodelSigma[15] = 1000;
        ASSERT_EQ(Run20(), 0);
        EXPECT_EQ(P().ir_sigma[2], sigma);
        ASSERT_EQ(Run21(true), 0);
        EXPECT_EQ(Q().ir_sigma[2], sigma);
    }
}

TEST_F(RgbIrTest, Rgb20DisabledMissingAndInvalid)
{
    {
        rk_.enable = 0;
        LogCapture log;
        // Being disabled is not an error: the kernel writes bypass, logs nothing and leaves the
        // rest of the record alone.
        ASSERT_EQ(Run20(), 0);
        EXPECT_TRUE(g_lines.empty());
        EXPECT_EQ(P().bypass, 1u);
        EXPECT_EQ(P().input_height, kStale);
        EXPECT_EQ(P().ir_sigma[1], kStale);
    }
    {
        // Any other non-zero enable computes; the input's bypass is copied as it stands.
        Fill();
        rk_.enable = 2;
        context_->rgb_ir_2_0.bypass = 7;
        ASSERT_EQ(Run20(), 0);
        EXPECT_EQ(P().bypass, 7u);
        EXPECT_EQ(P().ir_sigma[1], 325);
    }
    {
        Fill();
        LogCapture log;
        // A missing input also ends in bypass with result 0, but it logs the same line twice. Only
        // the start of the line is compared.
        ASSERT_EQ(ka_pal_compute_rgb_ir_2_0(&rk_, nullptr, &cfa_, bytes_), 0);
        ASSERT_EQ(g_lines.size(), 2u);
        EXPECT_EQ(g_lines[0].rfind("REZIR: ERROR: rgb_ir_2_0: mandatory inputs are missing, set to bypass: ", 0), 0u);
        EXPECT_EQ(g_lines[0], g_lines[1]);
        EXPECT_EQ(P().bypass, 1u);
        EXPECT_EQ(P().input_height, kStale);
        ASSERT_EQ(Run20(nullptr), 0);
        EXPECT_EQ(P().input_height, kStale);
    }
    struct Size
    {
        ka_isp_vyr_resolution_info res;
        const char *line;
    };
    // Each row makes one size zero or negative. The enabled kernel then fails with -1 and, unlike
    // in the bypass cases, does not write even the bypass field.
    const Size sizes[] = {
        {{1920, 0, {}, 1920, 1080, {}},
         "REZIR: ERROR: rgb_ir_2_0: non positive input image resolution history values. input_height: 0, "
         "input_width: 1920"},
        {{-1, 1080, {}, 1920, 1080, {}},
         "REZIR: ERROR: rgb_ir_2_0: non positive input image resolution history values. input_height: 1080, "
         "input_width: -1"},
        {{1920, 1080, {}, 0, 1080, {}},
         "REZIR: ERROR: rgb_ir_2_0: non positive output image resolution history values. output_height: 1080, "
         "output_width: 0"},
        {{1920, 1080, {}, 1920, 0, {}},
         "REZIR: ERROR: rgb_ir_2_0: non positive output image resolution history values. output_height: 0, "
         "output_width: 1920"},
    };
    for (const Size &s : sizes)
    {
        SCOPED_TRACE(s.line);
        Fill();
        res_ = s.res;
        LogCapture log;
        ASSERT_EQ(Run20(), -1);
        ASSERT_EQ(g_lines.size(), 1u);
        EXPECT_EQ(g_lines[0], s.line);
        EXPECT_EQ(std::vector<uint8_t>(bytes_, bytes_ + sizeof(params_5x5)),
                  std::vector<uint8_t>(sizeof(params_5x5), 0xA5));
    }
    // Size 1 is the smallest that computes.
    res_ = {1, 1, {}, 1, 1, {}};
    EXPECT_EQ(Run20(), 0);
    LogCapture log;
    // Without an output there is nowhere to record a bypass, so this is a failure although the
    // other inputs are valid.
    EXPECT_EQ(ka_pal_compute_rgb_ir_2_0(&rk_, &context_->rgb_ir_2_0, &cfa_, nullptr), -1);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: rgb_ir_2_0: no valid output pointer.");
}

TEST_F(RgbIrTest, Rgb21ComputesOverItsDefaultRecord)
{
    for (const bool bbb : {false, true})
    {
        SCOPED_TRACE(bbb);
        const size_t size = bbb ? 5760 : 6752;
        // The typed struct covers the front of the record; the bytes from ext up to size are the
        // extension block.
        const size_t ext = bbb ? sizeof(params_3x3) : sizeof(params_5x5);
        // The same 0xA5 fill is used here and in Fill(), so bytes the default setter may leave
        // alone still compare equal.
        std::vector<uint8_t> defaults(size, 0xA5);
        (bbb ? ka_pal_set_output_defaults_rgb_ir_2_1_bbb : ka_pal_set_output_defaults_rgb_ir_2_1)(defaults.data());

        Fill();
        res_ = {1280, 720, {0, 0, 0, 0}, 1280, 720, {0, 0, 0, 0}};
        context_->rgb_ir_2_1.IRmodelBase[1] = 104; // no effect in this generation
        context_->rgb_ir_2_1.bypass = 1;           // nor this
        rk_.enable = 1;
        ASSERT_EQ(Run21(bbb), 0);
        std::vector<uint8_t> enabled(bytes_, bytes_ + size);
        // The extension block is the default one.
        EXPECT_EQ(std::vector<uint8_t>(enabled.begin() + static_cast<long>(ext), enabled.end()),
                  std::vector<uint8_t>(defaults.begin() + static_cast<long>(ext), defaults.end()));
        Fill();
        // 2.1 does not look at enable: with it cleared the kernel has to produce the same record
        // byte for byte.
        rk_.enable = 0;
        ASSERT_EQ(Run21(bbb), 0);
        EXPECT_EQ(std::vector<uint8_t>(bytes_, bytes_ + size), enabled);

        // Both variants share these leading fields but have different tap counts, 25 against 9, so
        // the bbb record is read through its own type below.
        const auto &p = *reinterpret_cast<const ka_pal_rgb_ir::common_params<25> *>(bytes_);
        if (!bbb)
        {
            EXPECT_EQ(p.bypass, 0u);
            EXPECT_EQ((V{p.norm_recip_height, p.norm_recip_width}), (V{46603, 52428}));
            // Channel 0 has no grid index under the Bayer code, yet it reads 225 and 50 here: the
            // values come from the default record, where 2.0 would leave the fill.
            EXPECT_EQ((V{p.ir_sigma[0], p.ir_offset[0], p.ir_sigma[1], p.ir_offset[1], p.ir_sigma[2]}),
                      (V{225, 50, 325, 42, 225}));
            EXPECT_EQ((std::vector<uint32_t>{p.ir_sigma_recip[0], p.ir_sigma_recip[1], p.ir_sigma_recip[2]}),
                      (std::vector<uint32_t>{291, 201, 291}));
            EXPECT_EQ(Vec(p.curve[1].a), kDefaultCurveA);
        }
        else
        {
            const params_3x3 &q = Q();
            EXPECT_EQ(q.bypass, 0u);
            EXPECT_EQ((V{q.norm_recip_height, q.norm_recip_width}), (V{46603, 52428}));
            EXPECT_EQ((std::vector<uint32_t>{q.ir_sigma_recip[0], q.ir_sigma_recip[1], q.ir_sigma_recip[2]}),
                      (std::vector<uint32_t>{291, 201, 291}));
            EXPECT_EQ(Vec(q.curve[1].a), kDefaultCurveA);
        }
    }
}

TEST_F(RgbIrTest, Rgb21PatternClasses)
{
    struct Case
    {
        bool bbb;
        uint16_t code;
        int32_t ir_mode, ir_layout, subsampled_height;
    };
    // The plain 2.1 kernel knows no 2x2 class, so codes 4 to 11 count as Bayer with a height of
    // 1080 / 4 = 270. The bbb variant accepts them and gives 1080 / 2 = 540.
    const Case cases[] = {
        {false, 4, -1, -1, 270}, {false, 11, -1, -1, 270}, {false, 256, 2, 1, 540},
        {false, 0, -1, -1, 270}, {true, 4, 2, 0, 540},     {true, 11, 2, 0, 540},
        {true, 12, -1, -1, 270}, {true, 263, 2, 1, 540},   {true, 264, -1, -1, 270},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bbb << " " << c.code);
        Code(c.code);
        ASSERT_EQ(Run21(c.bbb), 0);
        const auto &p = P(); // the fields before the tap tables sit at the same offsets in both records
        EXPECT_EQ((V{p.ir_mode, p.ir_layout, p.subsampled_height}), (V{c.ir_mode, c.ir_layout, c.subsampled_height}));
    }
    // rgb_ir_2_1 takes code 4 as Bayer also for the channel lookup: channel 0 then has no grid index.
    Code(4);
    ASSERT_EQ(Run21(false), 0);
    EXPECT_EQ(P().ir_sigma[0], 225);
    EXPECT_EQ(P().ir_sigma_recip[2], 291u);
    // The bbb tap tables: K1 everywhere outside the 4x4 class, K4 on its odd cells and the wider shift.
    Code(4);
    ASSERT_EQ(Run21(true), 0);
    for (size_t cell = 0; cell < 16; ++cell)
    {
        EXPECT_EQ(Vec(Q().interp_taps[cell]), Vec(kK1)) << cell;
        EXPECT_EQ(Q().interp_shift[cell], 4) << cell;
    }
    Code(256);
    ASSERT_EQ(Run21(true), 0);
    for (size_t cell = 0; cell < 16; ++cell)
    {
        // True for odd columns in even rows and for even columns in odd rows. In the 4x4 layout
        // these are the cells of channels 0, 2 and 3, while the cells of channel 1 keep kK1.
        const bool k4 = (cell / 4 % 2 == 0) == (cell % 2 == 1);
        const bool wide = cell == 4 || cell == 6 || cell == 12 || cell == 14;
        EXPECT_EQ(Vec(Q().interp_taps[cell]), k4 ? Vec(kK4) : Vec(kK1)) << cell;
        // The shift does not follow the tap table: cells 1, 3, 9 and 11 also use kK4 but keep a
        // shift of 4.
        EXPECT_EQ(Q().interp_shift[cell], wide ? 5 : 4) << cell;
    }
}

TEST_F(RgbIrTest, Rgb21Failures)
{
    for (const bool bbb : {false, true})
    {
        SCOPED_TRACE(bbb);
        const size_t size = bbb ? 5760 : 6752;
        const std::string name = bbb ? "RGB_IR_2_1_BBB" : "RGB_IR_2_1";
        std::vector<uint8_t> defaults(size, 0xA5);
        (bbb ? ka_pal_set_output_defaults_rgb_ir_2_1_bbb : ka_pal_set_output_defaults_rgb_ir_2_1)(defaults.data());
        {
            AllLines log;
            // The output is checked before anything else is reported, so one line is logged even
            // though the black level is null as well.
            EXPECT_EQ(bbb ? ka_pal_compute_rgb_ir_2_1_bbb(&rk_, &context_->rgb_ir_2_1, &cfa_, nullptr, nullptr)
                          : ka_pal_compute_rgb_ir_2_1(&rk_, &context_->rgb_ir_2_1, &cfa_, nullptr, nullptr),
                      -1);
            ASSERT_EQ(g_lines.size(), 1u);
            EXPECT_EQ(g_lines[0], "REZIR: ERROR: " + name + " ERROR: output ptr is not valid!");
        }
        {
            Fill();
            AllLines log;
            EXPECT_EQ(Run21(bbb, &rk_, nullptr), -1);
            ASSERT_EQ(g_lines.size(), 1u);
            EXPECT_EQ(g_lines[0], "REZIR: ERROR: " + name + " ERROR: input parameters missing!");
            // The defaults are already in place when the input is found missing. The call fails,
            // yet it leaves a complete record behind.
            EXPECT_EQ(std::vector<uint8_t>(bytes_, bytes_ + size), defaults);
        }
        const std::string warning = std::string("REZIR: WARNING: RGBIR_2_1") + (bbb ? "_BBB" : "") +
                                    ": Input parameters missing or invalid, setting default values (=bypass).";
        ka_isp_vyr_run_kernels no_info = rk_;
        no_info.resolution_info = nullptr;
        const ka_isp_vyr_resolution_info bad[] = {
            {0, 1080, {}, 1920, 1080, {}},
            {1920, 0, {}, 1920, 1080, {}},
            {1920, 1080, {}, 0, 1080, {}},
            {1920, 1080, {}, 1920, 0, {}},
        };
        std::vector<const ka_isp_vyr_run_kernels *> descriptors = {nullptr, &no_info};
        // The vector gets its full size at once, because descriptors keeps pointers to its
        // elements and growing it would leave them dangling.
        std::vector<ka_isp_vyr_run_kernels> with_bad(4, rk_);
        for (size_t i = 0; i < 4; ++i)
        {
            // The descriptor's field is not a pointer to const, but the sizes are; the cast relies
            // on the kernel only reading them.
            with_bad[i].resolution_info = const_cast<ka_isp_vyr_resolution_info *>(&bad[i]);
            descriptors.push_back(&with_bad[i]);
        }
        for (const ka_isp_vyr_run_kernels *rk : descriptors)
        {
            Fill();
            AllLines log;
            EXPECT_EQ(Run21(bbb, rk, &context_->rgb_ir_2_1), -1);
            ASSERT_EQ(g_lines.size(), 1u);
            EXPECT_EQ(g_lines[0], warning);
            std::vector<uint8_t> expected = defaults;
            // bypass is the first field, and on a little-endian machine its lowest byte comes
            // first. The record thus differs from the defaults in this byte alone.
            expected[0] = 1;
            EXPECT_EQ(std::vector<uint8_t>(bytes_, bytes_ + size), expected);
        }
    }
}

} // namespace
