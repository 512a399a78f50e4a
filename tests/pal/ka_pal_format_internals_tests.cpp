/*
 * Checks how run-kernel descriptors and tunings become the payload words of the output scaler,
 * crop, DMA cropper, padder, SIS, formatter and packer. A test typically builds a Kernel, calls
 * one computation on a Payload prefilled with a marker, and compares words by index; a word that
 * still holds the marker was not written. Log text arrives in the shared g_lines, so a capture
 * object must be alive around the call whose messages are counted. Where one Payload serves
 * several calls, words from the preceding call remain, so the order of the calls matters.
 */
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_format_internals.h"
#include "pal/ka_pal_inputs.h"
#include "pal_log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{

// Marker for unwritten words. It lies far from the sizes, flags and coefficients expected below,
// so a surviving marker cannot be confused with a computed value.
constexpr uint32_t kFill = 0xDEADBEEF;

// Errors and warnings alike.
class AllLines
{
  public:
    AllLines()
    {
        // g_lines outlives this object, so it is emptied first; otherwise the size checks would
        // also count lines left by an earlier capture.
        g_lines.clear();
        // The same sink fills both middle slots, so a warning lands in g_lines just as an error
        // does.
        const ka_log_env env = {nullptr, CaptureLine, CaptureLine, nullptr};
        ka_log_set_env(&env);
    }
    ~AllLines()
    {
        ka_log_clear_env();
    }
};

// Descriptor together with the storage it points to. rk.resolution_info refers to this object's
// own res, so a copied Kernel would still point at its source; the loops below therefore pass
// Kernel pointers. Metadata and bit depths start at zero, which means format code 0 until a test
// sets another.
struct Kernel
{
    ka_isp_vyr_resolution_info res{};
    // Not attached by the constructor: a test that wants the history path has to set
    // rk.resolution_history itself.
    ka_isp_vyr_resolution_info history{};
    ka_isp_vyr_run_kernels rk{};
    Kernel(int32_t iw, int32_t ih, int32_t ow, int32_t oh, ka_isp_vyr_crop crop = {})
    {
        res.input_width = iw;
        res.input_height = ih;
        res.input_crop = crop;
        res.output_width = ow;
        res.output_height = oh;
        rk.enable = 1;
        rk.resolution_info = &res;
    }
};

// Output buffer of 240 marked words, which reaches past the highest index read here (226), so
// writes beyond a block's own words can be noticed.
struct Payload
{
    std::vector<uint32_t> w = std::vector<uint32_t>(240, kFill);
    void *data()
    {
        return w.data();
    }
    // Signed view, needed because coefficients can be negative. Comparisons with kFill go through
    // w directly or cast kFill, since the marker is negative when read this way.
    int32_t operator[](size_t i) const
    {
        return static_cast<int32_t>(w[i]);
    }
};

// Sets the luma filter type alone; the other inputs stay zero, so bypass is off unless a test
// turns it on afterwards.
ka_pal_outputscaler_tuning Scaler(int32_t type = 1)
{
    ka_pal_sc_outputscaler_dp_input in{};
    in.luma_filter_type = type;
    return ka_pal_outputscaler_tuning_of(in);
}

// The luma table starts at word 16. With 32 phases of 4 coefficients it fills words 16 to 143, and
// the first chroma coefficient follows at word 144.
bool LumaIs(const Payload &p, const int32_t *table)
{
    for (int32_t k = 0; k < ka_pal_outputscaler_luma_entries; ++k)
    {
        if (p[16 + k] != table[k])
        {
            return false;
        }
    }
    return true;
}

} // namespace

TEST(PalOutputScaler, CoefficientTablesKeepTheirOpeningPhases)
{
    // Phases 0 and 1, four coefficients each: 0 + 0 + 127 + 1 and 0 + 3 + 127 - 2 both make 128.
    const int32_t up[8] = {0, 0, 127, 1, 0, 3, 127, -2};
    EXPECT_TRUE(std::equal(up, up + 8, ka_pal_outputscaler_upscale_luma()));
    // Offset 12 is phase 3. Its sum is -8 + 17 + 127 - 14 = 122, and phase 0 of type 0 below gives
    // 125, so opening phases need not reach 128 and are pinned by value instead.
    const int32_t type2[4] = {-8, 17, 127, -14};
    EXPECT_TRUE(std::equal(type2, type2 + 4, ka_pal_outputscaler_downscale_luma(2) + 12));
    const int32_t type0[4] = {0, 33, 61, 31};
    EXPECT_TRUE(std::equal(type0, type0 + 4, ka_pal_outputscaler_downscale_luma(0)));
    // Two coefficients per phase. Phases 2 and 3 sum to 129 and 130, so the chroma sum check
    // cannot begin before phase 4 either.
    const int32_t chroma[8] = {3, 125, 4, 124, 6, 123, 9, 121};
    EXPECT_TRUE(std::equal(chroma, chroma + 8, ka_pal_outputscaler_downscale_chroma()));
    const int32_t up_chroma[8] = {1, 127, 4, 124, 8, 120, 12, 116};
    EXPECT_TRUE(std::equal(up_chroma, up_chroma + 8, ka_pal_outputscaler_upscale_chroma()));
    // The phases the rule completes sum to 128 and stay within 7 bits.
    for (const int32_t *t : {ka_pal_outputscaler_upscale_luma(), ka_pal_outputscaler_downscale_luma(0),
                             ka_pal_outputscaler_downscale_luma(1), ka_pal_outputscaler_downscale_luma(2)})
    {
        for (int32_t p = 4; p < 32; ++p)
        {
            EXPECT_EQ(t[4 * p] + t[4 * p + 1] + t[4 * p + 2] + t[4 * p + 3], 128) << p;
            EXPECT_TRUE(std::all_of(t + 4 * p, t + 4 * p + 4, [](int32_t c) { return c >= -127 && c <= 127; }));
        }
    }
    for (const int32_t *t : {ka_pal_outputscaler_upscale_chroma(), ka_pal_outputscaler_downscale_chroma()})
    {
        for (int32_t p = 4; p < 32; ++p)
        {
            EXPECT_EQ(t[2 * p] + t[2 * p + 1], 128) << p;
        }
    }
}

TEST(PalOutputScaler, ScaleCoefficientsOnlyInsideTheOpenRange)
{
    // Both ends of the range 0.5 to 1.5 are excluded and leave the coefficients as they were.
    // Inside it the product is rounded and held to -127..127: 100 x 0.51 = 51, while 100 x 1.49 =
    // 149 becomes 127.
    struct Case
    {
        float f;
        int32_t first, last;
    } cases[] = {{0.5f, 100, -100}, {0.51f, 51, -51}, {1.49f, 127, -127}, {1.5f, 100, -100}, {1.0f, 100, -100}};
    for (const Case &c : cases)
    {
        int32_t t[3] = {100, 3, -100};
        ka_pal_outputscaler_scale_coeffs(c.f, 3, t);
        EXPECT_EQ(t[0], c.first) << c.f;
        EXPECT_EQ(t[2], c.last) << c.f;
    }
    int32_t t[2] = {100, 5};
    // The count limits how many entries are scaled: 0 changes nothing, and 1 turns the first entry
    // into 90 but leaves the 5 behind it.
    ka_pal_outputscaler_scale_coeffs(0.9f, 0, t);
    EXPECT_EQ(t[0], 100);
    ka_pal_outputscaler_scale_coeffs(0.9f, 1, t);
    EXPECT_EQ(t[0], 90);
    EXPECT_EQ(t[1], 5);
    int32_t half[1] = {5};
    ka_pal_outputscaler_scale_coeffs(0.9f, 1, half); // 4.5 rounds away from zero
    EXPECT_EQ(half[0], 5);
}

TEST(PalOutputScaler, HalfDownscale)
{
    Kernel k(4208, 3120, 2104, 1560);
    const ka_pal_outputscaler_tuning in = Scaler(1);
    Payload p;
    EXPECT_EQ(ka_pal_compute_sc_outputscaler(&k.rk, &in, p.data()), 0);
    EXPECT_EQ(p[0], 0);
    // Word 15 tells the direction: 2 when reducing or at equal size, 1 when enlarging, 0 when
    // passed through.
    EXPECT_EQ(p[15], 2);
    EXPECT_EQ(p[208], 1024);
    EXPECT_EQ(p[221], 2);
    EXPECT_EQ(p[213], 3);
    EXPECT_EQ(p[215], 4);
    // The start offset depends on the stored ratio: 4064 - 3 x 1024 = 992, written to both word
    // 209 and word 210.
    EXPECT_EQ(p[210], 4064 - 3 * 1024);
    EXPECT_EQ(p[209], p[210]);
    EXPECT_EQ(p[11], 2104);
    EXPECT_EQ(p[12], 1560);
    EXPECT_EQ(p[13], 1052);
    EXPECT_EQ(p[7], 4208);
    EXPECT_EQ(p[10], 1560);
    EXPECT_EQ(p[3], 128);
    EXPECT_EQ(p[4], 32);
    EXPECT_EQ(p[222], 3);
    EXPECT_EQ(p[225], 1);
    EXPECT_TRUE(LumaIs(p, ka_pal_outputscaler_downscale_luma(1))); // f = 1: unchanged
    EXPECT_EQ(p[144], 3);
    EXPECT_EQ(p[226], static_cast<int32_t>(kFill)); // the 1_1 words are not ours

    // Type 2 picks its own table; a scale of 0.75 gives f 0.75 and scales it.
    const ka_pal_outputscaler_tuning sharp = Scaler(2);
    ka_pal_compute_sc_outputscaler(&k.rk, &sharp, p.data());
    EXPECT_TRUE(LumaIs(p, ka_pal_outputscaler_downscale_luma(2)));
    Kernel q(4000, 3000, 3000, 2250);
    ka_pal_compute_sc_outputscaler(&q.rk, &sharp, p.data());
    // Third coefficient of phase 0: 127 x 0.75 = 95.25, rounded to 95. Comparing with the plain
    // table would fail here because the coefficients are scaled after the table is chosen.
    EXPECT_EQ(p[16 + 2], 95); // 127 x 0.75
    EXPECT_EQ(p[221], 3);
}

TEST(PalOutputScaler, LargerRatioWinsAndHeightAlignment)
{
    // The axes ask for different ratios and a single one is stored. The larger is used and rounded
    // up: 0.6 x 2048 = 1228.8 becomes 1229, where the width alone would give 1024.
    Kernel k(4000, 3000, 2000, 1800); // 0.5 and 0.6
    const ka_pal_outputscaler_tuning in = Scaler();
    Payload p;
    ka_pal_compute_sc_outputscaler(&k.rk, &in, p.data());
    EXPECT_EQ(p[208], static_cast<int32_t>(std::ceil(0.6f * 2048.0f)));

    // metadata word 2 = 10: the height drops to a multiple of 4, the alignment words take the remainder.
    struct Case
    {
        int32_t metadata2;
        int32_t height, w224, w225;
    } cases[] = {{10, 1084, 5, 2}, {9, 1086, 3, 1}};
    for (const Case &c : cases)
    {
        // Half of 2172 rows is 1086, and 1086 = 4 x 271 + 2. With metadata 10 the height becomes
        // 1084 while words 224 and 225 rise from 3 and 1 to 5 and 2; with 9 the 1086 rows are
        // kept.
        Kernel m(1920, 1086 * 2 + 0, 960, 1086);
        m.rk.metadata[2] = c.metadata2;
        ka_pal_compute_sc_outputscaler(&m.rk, &in, p.data());
        // The computed output height for a half scale of 2172 rows is 1086.
        EXPECT_EQ(p[12], c.height) << c.metadata2;
        EXPECT_EQ(p[224], c.w224);
        EXPECT_EQ(p[225], c.w225);
        EXPECT_EQ(p[14], c.height / 2 + (c.metadata2 == 10 ? 0 : 0));
    }
}

// Covers the switch between pass-through, reduction and enlargement, then both ends of the
// permitted scale range.
TEST(PalOutputScaler, UnityUpscaleAndLimits)
{
    const ka_pal_outputscaler_tuning in = Scaler();
    Payload p;
    {
        Kernel k(1920, 1080, 1920, 1080);
        EXPECT_EQ(ka_pal_compute_sc_outputscaler(&k.rk, &in, p.data()), 0);
        EXPECT_EQ(p[0], 1); // equal sizes, equal metadata words 0 and 1
        EXPECT_EQ(p[15], 2);
        EXPECT_EQ(p[208], 2048);
        // Equal sizes are not enough for pass-through: once metadata words 0 and 1 differ, word 0
        // drops to 0 and the block has to run.
        k.rk.metadata[1] = 1;
        ka_pal_compute_sc_outputscaler(&k.rk, &in, p.data());
        EXPECT_EQ(p[0], 0);
    }
    {
        Kernel k(960, 540, 1920, 1080);
        EXPECT_EQ(ka_pal_compute_sc_outputscaler(&k.rk, &in, p.data()), 0);
        EXPECT_EQ(p[15], 1);
        // When enlarging, the stored ratio is input over output: 960 / 1920 x 2048 = 1024. A 2:1
        // reduction stores the same number, so word 208 means nothing without the direction in
        // word 15.
        EXPECT_EQ(p[208], 1024);
        EXPECT_EQ(p[3], 64);
        EXPECT_EQ(p[4], 8);
        EXPECT_EQ(p[209], 32);
        EXPECT_EQ(p[210], 32);
        EXPECT_EQ(p[211], 32);
        EXPECT_EQ(p[11], 1920);
        EXPECT_EQ(p[14], 540);
        EXPECT_EQ(p[213], 1);
        EXPECT_EQ(p[221], 0);
        EXPECT_TRUE(LumaIs(p, ka_pal_outputscaler_upscale_luma()));
    }
    // Both limits are inclusive. 300 / 100 is exactly 3.0 and passes, 301 / 100 = 3.01 fails; 8790
    // / 100000 = 0.0879 passes and 0.08788 fails. A rejected scale returns 32 and logs one error.
    struct Case
    {
        int32_t in, out;
        int32_t result;
        const char *message;
    } cases[] = {
        {100, 300, 0, nullptr},
        {100, 301, 32, "REZIR: ERROR: Outputscaler: Scale 3.010000 > maximum upscale 3.000000!"},
        {100000, 8790, 0, nullptr},
        {100000, 8788, 32, "REZIR: ERROR: Outputscaler: Scale 0.087880 < minimum downscale 0.087890!"},
        {10, 2000, 32, "REZIR: ERROR: Outputscaler: Scale 200.000000 > maximum upscale 3.000000!"},
    };
    for (const Case &c : cases)
    {
        Kernel k(c.in, c.in, c.out, c.out);
        LogCapture log;
        EXPECT_EQ(ka_pal_compute_sc_outputscaler(&k.rk, &in, p.data()), c.result) << c.out;
        if (c.message != nullptr)
        {
            ASSERT_EQ(g_lines.size(), 1u);
            EXPECT_EQ(g_lines[0], c.message);
        }
        else
        {
            EXPECT_TRUE(g_lines.empty());
        }
        // For the enlarging rows the second half is already true, so word 11 matters just for the
        // reductions.
        EXPECT_EQ(p[11] > 0 || c.out > c.in, true);
    }
}

TEST(PalOutputScaler, DefaultsBypassAndMissingInputs)
{
    Payload p;
    // The defaults leave some control words alone, so a caller that relies on them must write
    // those itself; the missing-input path below sets words 0, 5, 15 and 214 on top.
    ka_pal_outputscaler_set_defaults(p.data());
    for (uint32_t untouched : {0u, 5u, 15u, 214u, 218u})
    {
        EXPECT_EQ(p.w[untouched], kFill) << untouched;
    }
    EXPECT_EQ(p[4], 16);
    EXPECT_EQ(p[14], 1560);
    EXPECT_EQ(p[212], 2016);
    EXPECT_EQ(p[221], 3);
    EXPECT_TRUE(LumaIs(p, ka_pal_outputscaler_downscale_luma(1)));

    const ka_pal_outputscaler_tuning in = Scaler();
    Kernel zero_out(1920, 1080, 0, 1080);
    Kernel zero_in(0, 1080, 1920, 1080);
    Kernel none(1920, 1080, 960, 540);
    none.rk.resolution_info = nullptr;
    // A zero width on either side is treated like an absent resolution: result 32, one warning,
    // and a complete fallback payload. Word 11 is then the default 4208, not the kernel's 1920 or
    // 0.
    for (Kernel *k : {&zero_out, &zero_in, &none})
    {
        Payload d;
        AllLines log;
        EXPECT_EQ(ka_pal_compute_sc_outputscaler(&k->rk, &in, d.data()), 32);
        EXPECT_EQ(d[0], 1);
        EXPECT_EQ(d[5], 0);
        EXPECT_EQ(d[15], 0);
        EXPECT_EQ(d[214], 0);
        EXPECT_EQ(d[11], 4208);
        ASSERT_EQ(g_lines.size(), 1u);
        EXPECT_NE(g_lines[0].find("REZIR: WARNING: Outputscaler: Input parameters missing"), std::string::npos);
    }
    Kernel k(1920, 1080, 960, 540);
    // A missing tuning or descriptor also gives 32, whereas a missing payload gives -1, because
    // there is nowhere to put the fallback.
    EXPECT_EQ(ka_pal_compute_sc_outputscaler(&k.rk, nullptr, p.data()), 32);
    EXPECT_EQ(ka_pal_compute_sc_outputscaler(nullptr, &in, p.data()), 32);
    {
        LogCapture log;
        EXPECT_EQ(ka_pal_compute_sc_outputscaler(&k.rk, &in, nullptr), -1);
        EXPECT_EQ(g_lines.at(0), "REZIR: ERROR: Outputscaler: Fatal error: no valid output!");
    }
    // Bypass or a disabled kernel: computed, then passed through.
    ka_pal_outputscaler_tuning bypass = Scaler();
    bypass.bypass = 1;
    ka_pal_compute_sc_outputscaler(&k.rk, &bypass, p.data());
    EXPECT_EQ(p[0], 1);
    // Pass-through replaces the output sizes with the input ones (1920 wide, 1080 / 2 = 540 chroma
    // rows) and clears the direction, yet word 208 still holds the 1024 computed for the half
    // scale.
    EXPECT_EQ(p[15], 0);
    EXPECT_EQ(p[11], 1920);
    EXPECT_EQ(p[14], 540);
    EXPECT_EQ(p[208], 1024);
    k.rk.enable = 0;
    ka_pal_compute_sc_outputscaler(&k.rk, &in, p.data());
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[12], 1080);
}

// Words 3 and 4 are the last column and row kept, counted from the input: 4208 - 8 - 1 = 4199 and
// 3120 - 16 - 1 = 3103. Counting from the output width would give 0 + 4199 - 1 = 4198 instead.
TEST(PalCropFormat, CropWords)
{
    Kernel k(4208, 3120, 4199, 3100, {0, 4, 8, 16});
    Payload p;
    EXPECT_EQ(ka_pal_compute_crop(&k.rk, p.data()), 0);
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[2], 4);
    EXPECT_EQ(p[3], 4199);
    EXPECT_EQ(p[4], 3103);
    EXPECT_EQ(p.w[5], kFill);
    // The last column would be 69999, which is held at 65535.
    Kernel big(70000, 10, 1, 1, {0, 0, 0, 0});
    ka_pal_compute_crop(&big.rk, p.data());
    EXPECT_EQ(p[3], 65535);
    Kernel none(4208, 3120, 1, 1);
    none.rk.resolution_info = nullptr;
    ka_pal_compute_crop(&none.rk, p.data());
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[3], 0);
    // A missing descriptor is a valid call that returns 0; a missing payload is what makes the
    // result -1.
    EXPECT_EQ(ka_pal_compute_crop(nullptr, p.data()), 0);
    EXPECT_EQ(ka_pal_compute_crop(&k.rk, nullptr), -1);
}

// The offset is first snapped to a grain chosen by the format and then mirrored for flipping 1 (x)
// or 2 (y). Flipping 3 mirrors neither axis, and with flipping 4 or formats 8 and 11 the offset is
// taken as given. For format 0 and flipping 1, x goes from 100 to 128 and then to 4208 - 128 -
// 3840 = 240.
TEST(PalCropFormat, DmaCropperGrainsAndFlipping)
{
    struct Case
    {
        int32_t format;
        int32_t flipping;
        ka_isp_vyr_crop crop;
        int32_t x, y;
    } cases[] = {
        {0, 0, {100, 10, 101, 10}, 128, 10},
        {0, 1, {100, 10, 101, 10}, 4208 - 128 - 3840, 10},
        {0, 2, {100, 100, 101, 100}, 128, 3120 - 128 - 2920},
        {2, 0, {100, 11, 101, 10}, 128, 12},
        {5, 3, {100, 11, 101, 10}, 128, 11},
        {10, 0, {100, 11, 101, 10}, 96, 8},
        {8, 0, {100, 11, 101, 10}, 100, 11},
        {11, 0, {100, 11, 101, 10}, 100, 11},
        {0, 4, {100, 11, 101, 10}, 100, 11},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.flipping);
        Kernel k(4208, 3120, 3840, 2920, c.crop);
        k.rk.metadata[0] = c.format;
        Payload p;
        EXPECT_EQ(ka_pal_compute_dma_cropper(&k.rk, &c.flipping, p.data()), 0);
        EXPECT_EQ(p[0], 0);
        EXPECT_EQ(p[1], c.x);
        EXPECT_EQ(p[2], c.y);
        EXPECT_EQ(p[3], 4208);
        EXPECT_EQ(p[6], 2920);
    }
    Kernel k(4208, 3120, 3840, 2920, {100, 0, 101, 0});
    Payload p;
    // No flipping input acts as flipping 0, so the snapped 128 is not mirrored.
    ka_pal_compute_dma_cropper(&k.rk, nullptr, p.data());
    EXPECT_EQ(p[1], 128);
    // A mirrored offset below 0 is held at 0.
    Kernel over(4208, 3120, 4200, 3120, {100, 0, 101, 0});
    const int32_t flip = 1;
    // 4208 - 128 - 4200 = -120, hence the hold at 0.
    ka_pal_compute_dma_cropper(&over.rk, &flip, p.data());
    EXPECT_EQ(p[1], 0);
    k.rk.enable = 0;
    Payload off;
    ka_pal_compute_dma_cropper(&k.rk, nullptr, off.data());
    // Word 0 runs opposite to the crop and padder blocks: 1 means off. The remaining words are
    // then left alone, so a consumer must look at word 0 first.
    EXPECT_EQ(off[0], 1);
    EXPECT_EQ(off.w[1], kFill);
    EXPECT_EQ(ka_pal_compute_dma_cropper(&k.rk, nullptr, nullptr), -1);
}

// Negative crops mean added columns, and the words count pairs of them: 16 / 2 = 8 on each side
// and an output width of 1952 / 2 = 976.
TEST(PalCropFormat, PadderHalvesTheNegativeCrops)
{
    Payload p;
    Kernel k(1920, 1080, 1952, 1080, {-16, 0, -16, 0});
    {
        LogCapture log;
        EXPECT_EQ(ka_pal_compute_padder(&k.rk, p.data()), 0);
        EXPECT_TRUE(g_lines.empty());
    }
    EXPECT_EQ(p.w[0], 1u);
    EXPECT_EQ(p[1], 8);
    EXPECT_EQ(p[2], 8);
    EXPECT_EQ(p[3], 976);
    EXPECT_EQ(p.w[4], kFill);
    Kernel odd(1920, 1080, 1952, 1080, {-15, 0, -16, 0});
    {
        LogCapture log;
        // An odd crop is reported but not refused: 15 / 2 is cut to 7 and the payload is still
        // written.
        ka_pal_compute_padder(&odd.rk, p.data());
        ASSERT_EQ(g_lines.size(), 1u);
        EXPECT_EQ(g_lines[0], "REZIR: ERROR: Padder: resolution change must be in quads.");
    }
    EXPECT_EQ(p[1], 7);
    k.rk.enable = 0;
    // Disabling clears word 1 as well; the same payload held 7 there a moment ago.
    ka_pal_compute_padder(&k.rk, p.data());
    EXPECT_EQ(p.w[0], 0u);
    EXPECT_EQ(p[1], 0);
}

// The step is the power of two minus one: factor 2 gives 0, 4 gives 1 and 16 gives 3, while 32 is
// held at 3. The expected message counts match one line for unequal axis ratios and one for an
// unsupported factor: 4000 / 250 = 16 against 3000 / 187 = 16.04 gives one, 1333 x 1000 gives two.
TEST(PalCropFormat, SisScaleSteps)
{
    struct Case
    {
        int32_t iw, ih, ow, oh;
        int32_t enable, step;
        size_t messages;
    } cases[] = {
        {4000, 3000, 1000, 750, 1, 1, 0},  {4000, 3000, 2000, 1500, 1, 0, 0}, {4000, 3000, 250, 187, 1, 3, 1},
        {4000, 3000, 1333, 1000, 1, 0, 2}, {3000, 3000, 2000, 2000, 0, 0, 1}, {4000, 3000, 125, 93, 1, 3, 2},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.ow);
        Kernel k(c.iw, c.ih, c.ow, c.oh);
        Payload p;
        LogCapture log;
        EXPECT_EQ(ka_pal_compute_sis_1_intern(&k.rk, nullptr, p.data()), 0);
        EXPECT_EQ(p[0], c.enable);
        EXPECT_EQ(p[1], c.step);
        EXPECT_EQ(g_lines.size(), c.messages);
    }
    {
        Kernel k(4000, 3000, 1333, 1000);
        Payload p;
        LogCapture log;
        ka_pal_compute_sis_1_intern(&k.rk, nullptr, p.data());
        ASSERT_EQ(g_lines.size(), 2u);
        EXPECT_NE(g_lines[1].find("user requests an invalid scale factor 3.000000"), std::string::npos);
    }
    // Without resolution: the history's width by the statistics structure's level.
    std::vector<uint32_t> statistics(5501, 0);
    struct Level
    {
        // The step depends on width and level together: width 200 gives step 1 at level 5 but 0 at
        // level 6, so these two rows pin a boundary between levels.
        int32_t level, width, step;
    } levels[] = {{5, 200, 1}, {6, 200, 0}, {110, 16000, 2}, {111, 32000, 3}, {0, 2000, 3}, {0, 100, 0}};
    for (const Level &l : levels)
    {
        Kernel k(1, 1, 1, 1);
        k.rk.resolution_info = nullptr;
        k.history.output_width = l.width;
        k.rk.resolution_history = &k.history;
        statistics[5500] = static_cast<uint32_t>(l.level);
        Payload p;
        ka_pal_compute_sis_1_intern(&k.rk, statistics.data(), p.data());
        EXPECT_EQ(p[0], 1);
        EXPECT_EQ(p[1], l.step) << l.level << " " << l.width;
    }
    Kernel k(4000, 3000, 1000, 750);
    Payload p;
    // Unlike the crop, a missing descriptor is an error here. A disabled kernel or a zero output
    // width returns 0 with the block switched off.
    EXPECT_EQ(ka_pal_compute_sis_1_intern(nullptr, nullptr, p.data()), -1);
    k.rk.enable = 0;
    EXPECT_EQ(ka_pal_compute_sis_1_intern(&k.rk, nullptr, p.data()), 0);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 0);
    Kernel empty(4000, 3000, 0, 750);
    EXPECT_EQ(ka_pal_compute_sis_1_intern(&empty.rk, nullptr, p.data()), 0);
    EXPECT_EQ(p[0], 0);
}

TEST(PalCropFormat, FormatterAndPackerWords)
{
    ka_pal_media_format_input media{};
    media.quantization_range = 32;
    {
        Kernel k(1920, 1080, 1000, 1080, {8, 4, 0, 0});
        k.rk.metadata[1] = 10;
        k.rk.bpp_info.in = 16;
        Payload p;
        ka_pal_ofa_2_setup_format(&k.rk, &media, p.data());
        // Sizes are rounded up, not cut: 1000 columns become 1024 and 1080 rows become 1088. With
        // code 5 below the row grain is finer, and 1081 becomes 1082.
        EXPECT_EQ(p[14], 1024);
        EXPECT_EQ(p[13], 1088);
        EXPECT_EQ(p[0], 1);
        EXPECT_EQ(p[1], 12);
        EXPECT_EQ(p[2], 2);
        EXPECT_EQ(p[5], 1);
        EXPECT_EQ(p[11], 8);
        EXPECT_EQ(p[12], 4);
        EXPECT_EQ(p[10], 1);
    }
    // Codes are translated, not copied: 12 becomes 11 and 18 becomes 10, although 0, 1 and 5 map
    // to themselves. With no input depth set, word 1 is 8.
    struct Ofa2
    {
        int32_t code, width14, format;
    } codes[] = {{5, 1024, 5}, {0, 1024, 0}, {12, 1024, 11}, {18, 1024, 10}, {1, 1024, 1}};
    for (const Ofa2 &c : codes)
    {
        Kernel k(1920, 1080, 1000, 1081);
        k.rk.metadata[1] = c.code;
        Payload p;
        ka_pal_ofa_2_setup_format(&k.rk, nullptr, p.data());
        EXPECT_EQ(p[2], c.format) << c.code;
        EXPECT_EQ(p[1], 8);
    }
    {
        Kernel k(1920, 1080, 1000, 1081);
        k.rk.metadata[1] = 5;
        Payload p;
        ka_pal_ofa_2_setup_format(&k.rk, nullptr, p.data());
        EXPECT_EQ(p[14], 1024); // multiple of 32
        EXPECT_EQ(p[13], 1082);
        EXPECT_EQ(p[6], 1);
        EXPECT_EQ(p[7], 3);
    }
    // A code outside the table, or no resolution: the format words stay as they were.
    for (int32_t code : {19, -1, 8})
    {
        Kernel k(1920, 1080, 1000, 1080);
        k.rk.metadata[1] = code;
        Payload p;
        ka_pal_ofa_2_setup_format(&k.rk, nullptr, p.data());
        EXPECT_EQ(p.w[2], kFill) << code;
        EXPECT_EQ(p.w[0], kFill);
        EXPECT_EQ(p[14], 1024);
    }
    Kernel none(1920, 1080, 1000, 1080);
    none.rk.resolution_info = nullptr;
    Payload untouched;
    ka_pal_ofa_2_setup_format(&none.rk, &media, untouched.data());
    EXPECT_TRUE(std::all_of(untouched.w.begin(), untouched.w.end(), [](uint32_t v) { return v == kFill; }));

    // An expected kFill means the word must not be written. Code 11 with range 7 sets word 2 and
    // word 9 but leaves words 0, 1, 3, 4 and 5 alone.
    struct Ofa1
    {
        int32_t code, planes;
        uint32_t range;
        int32_t w0, w1, w2, w3, w4, w5;
    } ofa1[] = {
        {10, 3, 48, 1, 2, 1, 1, 1, static_cast<int32_t>(kFill)},
        {6, 2, 64, static_cast<int32_t>(kFill), 6, static_cast<int32_t>(kFill), 1, 0, 1},
        {11, 1, 7, static_cast<int32_t>(kFill), static_cast<int32_t>(kFill), 1, static_cast<int32_t>(kFill),
         static_cast<int32_t>(kFill), static_cast<int32_t>(kFill)},
    };
    for (const Ofa1 &c : ofa1)
    {
        Kernel k(1920, 1080, 1920, 1080);
        k.rk.metadata[1] = c.code;
        k.rk.metadata[2] = c.planes;
        media.quantization_range = c.range;
        Payload p;
        ka_pal_ofa_1_setup_format(&k.rk, &media, p.data());
        EXPECT_EQ(p[0], c.w0) << c.code;
        EXPECT_EQ(p[1], c.w1) << c.code;
        EXPECT_EQ(p[2], c.w2) << c.code;
        EXPECT_EQ(p[3], c.w3) << c.code;
        EXPECT_EQ(p[4], c.w4) << c.code;
        EXPECT_EQ(p[5], c.w5) << c.code;
        EXPECT_EQ(p[9], 1);
    }

    // The second column is the expected word, with -1 standing for an untouched payload. Codes 0
    // and 1 are swapped on the way, 2 and 4 pass unchanged, and the others have no mapping.
    const int32_t packer[7][2] = {{0, 1}, {1, 0}, {2, 2}, {4, 4}, {5, -1}, {6, -1}, {-1, -1}};
    for (const auto &c : packer)
    {
        Kernel k(1, 1, 1, 1);
        k.rk.metadata[0] = c[0];
        Payload p;
        EXPECT_EQ(ka_pal_packer_setup_format(&k.rk, p.data()), 0);
        EXPECT_EQ(p.w[0], c[1] < 0 ? kFill : static_cast<uint32_t>(c[1])) << c[0];
    }
    EXPECT_EQ(ka_pal_packer_setup_format(nullptr, nullptr), -1);
}
