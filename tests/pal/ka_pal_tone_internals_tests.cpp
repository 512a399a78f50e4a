/*
 * Runs gamma, tone map, colour and grid routines on payloads pre-filled with a marker, then reads
 * single 32-bit words back, so a test can check what a routine writes and what it leaves alone.
 * The gamma and tone map tests go through Record, which finds a word by byte offset, and Conv,
 * which gives the integer stored for a float. The other payload tests index plain vectors by word
 * number. Log text arrives in the shared g_lines, so a capture object has to exist before the call
 * that logs. Several tests reuse one payload or input, so the order of calls matters.
 */
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_legacy_bodies.h"
#include "pal/ka_pal_tone_internals.h"
#include "pal_log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

// Marks a word that has not been written. It lies far above 32767, the largest table entry
// expected here, so a leftover can't pass for a result.
constexpr uint32_t kFill = 0xDEADBEEF;

// Captures log lines for the length of a scope. CaptureLine sits in both middle slots of the
// environment, so a line sent through either one lands in g_lines, and the destructor removes the
// environment so that later tests don't log into it.
class AllLines
{
  public:
    AllLines()
    {
        // g_lines outlives the object, so lines from an earlier scope would upset a check for
        // exactly one line.
        g_lines.clear();
        const ka_log_env env = {nullptr, CaptureLine, CaptureLine, nullptr};
        ka_log_set_env(&env);
    }
    ~AllLines()
    {
        ka_log_clear_env();
    }
};

// Payload for the gamma and tone map routines: 14520 bytes held as 3630 words, which also keeps it
// aligned for 32-bit access.
struct Record
{
    std::vector<uint32_t> w = std::vector<uint32_t>(14520 / 4, kFill);
    void *data()
    {
        return w.data();
    }
    // Reads one word from a table's byte offset plus an element index: offset 8 and index 3 give
    // word 5. The offset must be a multiple of 4, because the division drops any remainder, and
    // the end of the vector is not checked.
    uint32_t at(uint32_t byte_offset, uint32_t index = 0) const
    {
        return w[byte_offset / 4 + index];
    }
};

// Expected table entry for a curve value: clamped to 0 ... 1, scaled by 32768, rounded half up and
// capped at 32767. So 0.5 gives 16384, while 1.0 would give 32768 and is held at 32767.
uint32_t Conv(float v)
{
    return static_cast<uint32_t>(std::min(std::floor(std::clamp(v, 0.0f, 1.0f) * 32768.0f + 0.5f), 32767.0f));
}

} // namespace

TEST(PalGammaTables, LayoutAndDefaults)
{
    const uint16_t *pos = ka_pal_gammatm_v3_gamma_positions();
    EXPECT_EQ(pos[127], 127);
    EXPECT_EQ(pos[128], 128);
    // The spacing grows along the table: 1 up to position 128, then 2, and 32 from sample 384 on,
    // where 2048 + 959 x 32 = 32736 is sample 1343.
    EXPECT_EQ(pos[129], 130);
    EXPECT_EQ(pos[384], 2048);
    EXPECT_EQ(pos[1343], 32736);
    const ka_pal_gamma_block &g = ka_pal_gammatm_v3_default_gamma();
    EXPECT_EQ(g.size, 1026u);
    // The default is an identity curve, so each entry equals its position. Two steps of 16 reach
    // 32, where the second segment starts, and steps of 32 follow: 32 + 1022 x 32 = 32736 at
    // sample 1024. The next would be 32768 and is capped.
    EXPECT_EQ(g.lut[1], 16u);
    EXPECT_EQ(g.lut[2], 32u);
    EXPECT_EQ(g.lut[1024], 32736u);
    EXPECT_EQ(g.lut[1025], 32767u);
    // Entries past the 1026 samples repeat the last value here, whereas a table built from a curve
    // is cleared there.
    EXPECT_EQ(g.lut[1536], 32767u);
    EXPECT_EQ(g.x_starts[1], 32u);
    EXPECT_EQ(g.step_exponents[0], 4u);
    const ka_pal_tonemap_block &t = ka_pal_gammatm_v3_default_tonemap();
    EXPECT_EQ(t.size, 2049u);
    // 8192 is 1.0 at shift 13, so the default tone map is a gain of one.
    EXPECT_EQ(t.lut[2048], 8192u);
    EXPECT_EQ(t.shift, 13u);
    EXPECT_EQ(t.table3[2], 4u);
}

TEST(PalGammaTables, CurvesBecomeTheSegmentedLut)
{
    std::vector<float> curve(2048);
    for (size_t i = 0; i < curve.size(); ++i)
    {
        curve[i] = static_cast<float>(i) / 1023.0f;
    }
    Record r;
    ASSERT_TRUE(gammatm_v3_internal(r.data(), curve.data(), 1024));
    EXPECT_EQ(r.at(ka_pal_gammatm_v3_gamma_size), 1345u);
    EXPECT_EQ(r.at(ka_pal_gammatm_v3_gamma_lut, 0), 0u);
    EXPECT_EQ(r.at(ka_pal_gammatm_v3_gamma_lut, 1344), 32767u);
    // Sample 384 is position 2048 of 32768: 64 of 1024 entries, 64 / 1023 of the range.
    EXPECT_EQ(r.at(ka_pal_gammatm_v3_gamma_lut, 384), Conv(64.0f / 1023.0f));
    EXPECT_EQ(r.at(ka_pal_gammatm_v3_gamma_lut, 1345), 0u); // cleared past the samples
    EXPECT_EQ(r.at(ka_pal_gammatm_v3_gamma_x_starts, 5), 2048u);
    EXPECT_EQ(r.at(ka_pal_gammatm_v3_gamma_lut_starts, 4), 320u);
    EXPECT_EQ(r.at(ka_pal_gammatm_v3_gamma_step_exponents, 7), 5u);

    // These two sizes are taken sample for sample instead of being resampled: entry 700 is
    // curve[700] itself, 700 / 1537 or 14924 for the first size and 700 / 1345 or 17054 for the
    // second.
    for (uint32_t size : {1537u, 1345u})
    {
        for (uint32_t i = 0; i < size; ++i)
        {
            curve[i] = static_cast<float>(i) / static_cast<float>(size);
        }
        ASSERT_TRUE(gammatm_v3_internal(r.data(), curve.data(), size));
        EXPECT_EQ(r.at(ka_pal_gammatm_v3_gamma_size), size);
        EXPECT_EQ(r.at(ka_pal_gammatm_v3_gamma_lut, size - 1), Conv(curve[size - 1]));
        EXPECT_EQ(r.at(ka_pal_gammatm_v3_gamma_lut, 700), Conv(curve[700]));
    }
    // The smallest and largest sizes resample; one step outside is refused and logged.
    for (uint32_t size : {2u, 2048u})
    {
        EXPECT_TRUE(gammatm_v3_internal(r.data(), curve.data(), size)) << size;
        EXPECT_EQ(r.at(ka_pal_gammatm_v3_gamma_size), 1345u);
    }
    for (uint32_t size : {1u, 2049u})
    {
        // A fresh record is needed: r already holds a size from the calls above, so only an
        // unwritten one can show that a refusal leaves the payload alone.
        Record untouched;
        LogCapture log;
        EXPECT_FALSE(gammatm_v3_internal(untouched.data(), curve.data(), size));
        EXPECT_EQ(g_lines.at(0), "REZIR: ERROR: gammatm_v3_internal: gamma lut: copy_lut failed");
        EXPECT_EQ(untouched.at(ka_pal_gammatm_v3_gamma_size), kFill);
    }
    EXPECT_FALSE(gammatm_v3_internal(r.data(), nullptr, 1024));
}

TEST(PalGammaTables, StepGammaAndCopies)
{
    Record r;
    // The threshold itself counts as reached. With the default curve's spacing, sample 513 sits at
    // 32 + 511 x 32 = 16384, exactly half of 32768, and is high; sample 512 at 16352 is still 0.
    ka_pal_gammatm_v3_set_step_gamma(r.data(), 0.5f);
    EXPECT_EQ(r.at(ka_pal_gammatm_v3_gamma_size), 1026u);
    EXPECT_EQ(r.at(ka_pal_gammatm_v3_gamma_lut, 512), 0u);
    EXPECT_EQ(r.at(ka_pal_gammatm_v3_gamma_lut, 513), 32767u);
    EXPECT_EQ(r.at(ka_pal_gammatm_v3_gamma_lut, 1025), 32767u);
    EXPECT_EQ(r.at(ka_pal_gammatm_v3_gamma_lut_starts, 1), 2u);
    // With a threshold of 0 even the first sample, at position 0, reaches it, so the table has no
    // low part.
    ka_pal_gammatm_v3_set_step_gamma(r.data(), 0.0f);
    EXPECT_EQ(r.at(ka_pal_gammatm_v3_gamma_lut, 0), 32767u);

    ka_pal_gammatm_v3_copy_gamma(r.data(), ka_pal_gammatm_v3_default_gamma());
    EXPECT_EQ(r.at(ka_pal_gammatm_v3_gamma_lut, 1), 16u);
    EXPECT_EQ(r.at(ka_pal_gammatm_v3_gamma_lut, 1536), 32767u);
    // Only the first entry is 7; the language zeroes the rest.
    const uint32_t lut[ka_pal_gamma_lut_entries] = {7};
    ka_pal_gammatm_v3_set_gamma_lut(r.data(), 9, lut, nullptr, nullptr, nullptr);
    EXPECT_EQ(r.at(ka_pal_gammatm_v3_gamma_size), 9u);
    EXPECT_EQ(r.at(ka_pal_gammatm_v3_gamma_lut, 0), 7u);
    // A null segment table is written as zeros, not skipped. The copy above left 32 in this word
    // and 4 in the first step exponent, so 0 proves the overwrite.
    EXPECT_EQ(r.at(ka_pal_gammatm_v3_gamma_x_starts, 1), 0u);
    EXPECT_EQ(r.at(ka_pal_gammatm_v3_gamma_step_exponents, 0), 0u);
    EXPECT_EQ(r.at(ka_pal_gammatm_v3_tonemap_size), kFill); // the tone map is not touched
}

TEST(PalGammaTables, ToneMapShiftFollowsItsMaximum)
{
    std::vector<float> curve(2049, 0.5f);
    // The cases fit the largest shift up to 15 that keeps max x 2^shift within 32768. 4.0 x 8192
    // is exactly 32768, so 13 still fits and the entry is capped to 32767; 4.01 needs 12 and
    // stores 16425. 0.5 would fit 16 but stops at 15.
    struct Case
    {
        float max;
        uint32_t size;
        uint32_t shift;
    } cases[] = {{4.0f, 2048, 13}, {4.01f, 2048, 12}, {1.0f, 2049, 15}, {0.5f, 2049, 15}, {2.0f, 2049, 14}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.max);
        curve[100] = c.max;
        Record r;
        EXPECT_TRUE(ka_pal_gammatm_v3_set_tonemap(r.data(), curve.data(), c.size));
        EXPECT_EQ(r.at(ka_pal_gammatm_v3_tonemap_shift), c.shift);
        EXPECT_EQ(r.at(ka_pal_gammatm_v3_tonemap_size), c.size);
        const float scale = std::exp2(static_cast<float>(c.shift));
        EXPECT_EQ(r.at(ka_pal_gammatm_v3_tonemap_lut, 100),
                  std::min(32767u, static_cast<uint32_t>(c.max * scale + 0.5f)));
        // A 2048-entry curve has no sample for the last slot, so the final value is repeated. With
        // 2049 entries both samples are 0.5 and the check holds as well.
        EXPECT_EQ(r.at(ka_pal_gammatm_v3_tonemap_lut, 2048), r.at(ka_pal_gammatm_v3_tonemap_lut, 2047));
        EXPECT_EQ(r.at(ka_pal_gammatm_v3_tonemap_table1, 0), 0u);
        EXPECT_EQ(r.at(ka_pal_gammatm_v3_tonemap_table3, 1), 4u);
    }
    // Other sizes fall back to the default tone map and still return true, so the caller gets no
    // failure to act on. The curve's maximum is 2.0 by now and would have given shift 14, so 13
    // shows that the default was used.
    for (uint32_t size : {2047u, 2050u, 0u})
    {
        Record r;
        EXPECT_TRUE(ka_pal_gammatm_v3_set_tonemap(r.data(), curve.data(), size));
        EXPECT_EQ(r.at(ka_pal_gammatm_v3_tonemap_shift), 13u);
        EXPECT_EQ(r.at(ka_pal_gammatm_v3_tonemap_size), 2049u);
        EXPECT_EQ(r.at(ka_pal_gammatm_v3_tonemap_lut, 5), 8192u);
    }
}

TEST(PalLtmCurves, ToneMapKnots)
{
    auto input = std::make_unique<ka_pal_gamma_tone_map_input>();
    for (int32_t i = 0; i < 2048; ++i)
    {
        // A ramp makes each entry equal its index, so the expected averages below can be read
        // straight from the indices.
        input->tone_map[i] = static_cast<float>(i);
    }
    input->tone_map_lut_size = 2048;
    float curve[15];
    ka_pal_ltm_convert_gamma_tone_map(input.get(), curve);
    EXPECT_EQ(curve[3], 3.0f);
    EXPECT_EQ(curve[14], 2047.0f);
    // Knot 6: (tm[ceil(4.5)] + tm[6] + tm[floor(9)]) / 3 = (5 + 6 + 9) / 3 = 6.67 -> 7.
    EXPECT_EQ(curve[4], 7.0f);
    // Knot 1463: (tm[1212] + tm[1463] + tm[1755]) / 3 = 1476.67 -> 1477.
    EXPECT_EQ(curve[13], 1477.0f);

    const float defaults[15] = {7338,  29350, 30748, 31194, 31582, 31612, 31316, 30516,
                                28773, 25902, 23356, 20985, 19134, 17586, 16384};
    // The array still holds the full ramp; the stated size alone decides that it is ignored.
    input->tone_map_lut_size = 2047;
    {
        AllLines log;
        ka_pal_ltm_convert_gamma_tone_map(input.get(), curve);
        ASSERT_EQ(g_lines.size(), 1u);
        EXPECT_EQ(g_lines[0], "REZIR: WARNING: gamma_tone_map size: 2047 and it's different than 2048. using default "
                              "configuration");
    }
    EXPECT_TRUE(std::equal(defaults, defaults + 15, curve));
    {
        AllLines log;
        ka_pal_ltm_convert_gamma_tone_map(nullptr, curve);
        EXPECT_EQ(g_lines.at(0), "REZIR: WARNING: gamma_tone_map is nullptr, using default configuration");
    }
}

TEST(PalLtmCurves, SetCurveNormalisesAndLimitsSlopes)
{
    const int32_t x[15] = {13, 15, 22, 24, 29, 31, 34, 36, 39, 41, 43, 45, 47, 49, 255};
    int32_t y[14] = {64, 65, 65, 66, 66, 67, 67, 68, 68, 69, 69, 70, 70, 71};
    int32_t s[14] = {128, 0, 128, 0, 128, 0, 128, 0, 128, 0, 128, 0, 128, 228};
    float curve[15];
    std::fill(curve, curve + 15, 16384.0f);
    int32_t slopes[14];
    ka_pal_ltm_set_curve(x, y, s, curve, slopes, 255.0f, 4095.0f);
    // 16384 / 64 / 4 = 64 at the first knot; every value stays within 1 ... 255.
    EXPECT_EQ(curve[0], 64.0f);
    // The first bound pair is 1 to the sixth argument, the second is plus and minus the seventh.
    // Fifteen knots give fourteen slopes.
    EXPECT_TRUE(std::all_of(curve, curve + 15, [](float v) { return v >= 1.0f && v <= 255.0f; }));
    EXPECT_TRUE(std::all_of(slopes, slopes + 14, [](int32_t v) { return v >= -4095 && v <= 4095; }));

    // A zero normalisation multiplies by the maximum (then clamps); so does a zero last divisor:
    // x[14] - x[13] s[13] + y[13] = 255 - 49 x 228 + 71 is not 0, but 49 x 5 + 0 - 245 is.
    std::fill(y, y + 14, 0);
    std::fill(curve, curve + 15, 0.5f);
    int32_t xz[15];
    std::copy(x, x + 15, xz);
    xz[14] = 245;
    // Together with the zeroed y and the last x of 245 this makes the last divisor exactly 0.
    s[13] = 5;
    ka_pal_ltm_set_curve(xz, y, s, curve, slopes, 255.0f, 4095.0f);
    EXPECT_EQ(curve[0], 127.5f); // 0.5 x 255, clamped only at 255: this path does not round
    EXPECT_TRUE(std::isfinite(curve[14]));

    // The slope limit: a steep rise is held at the limit.
    std::fill(y, y + 14, 1);
    float steep[15] = {1, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000};
    // All knots share one x, so the rise between the first two has no width. The expected slope is
    // therefore the limit argument, 100, and not a quotient.
    const int32_t xs[15] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    const int32_t ss[14] = {};
    ka_pal_ltm_set_curve(xs, y, ss, steep, slopes, 255.0f, 100.0f);
    EXPECT_EQ(slopes[0], 100);
}

TEST(PalLegacyBodies, VyrOfaAndRynr)
{
    std::vector<uint32_t> p(16, kFill);
    ka_isp_vyr_run_kernels rk{};
    // Metadata in, first nine payload words out. Word 1 is not a plain clamp: 15 and 11 give 11,
    // 10 gives 2 and -4 gives 0. Words 2 and 3 fit the inverted low two bits of the third metadata
    // value, so 2 gives 1, 0.
    struct Case
    {
        int32_t m[4];
        uint32_t w[9];
    } cases[] = {
        {{1, 15, 0, 0}, {0, 11, 1, 1, 1, 1, 3, 3, 1}},
        {{1, 10, 3, 1}, {1, 2, 0, 0, 0, 1, 3, 3, 1}},
        {{0, -4, 2, 0}, {0, 0, 1, 0, 1, 0, 4, 2, 2}},
        {{1, 11, 1, 0}, {0, 11, 0, 1, 1, 1, 3, 3, 1}},
    };
    for (const Case &c : cases)
    {
        std::copy(c.m, c.m + 4, rk.metadata);
        EXPECT_EQ(ka_pal_compute_vyr_ofa(&rk, nullptr, p.data()), 0);
        EXPECT_TRUE(std::equal(c.w, c.w + 9, p.begin())) << c.m[1];
        // The word after the nine written ones guards against an overrun.
        EXPECT_EQ(p[9], kFill);
    }
    ka_pal_vyr_ofa_mp_input mp{};
    mp.pack_mode = 7;
    mp.bypass_reduced_range = 0;
    const ka_pal_vyr_ofa_tuning in = ka_pal_vyr_ofa_tuning_of(mp);
    // Without a run kernel the values come from the tuning. The last case left 11 and 1 in these
    // two words, so 7 and 0 must be new.
    ka_pal_compute_vyr_ofa(nullptr, &in, p.data());
    EXPECT_EQ(p[1], 7u);
    EXPECT_EQ(p[4], 0u);
    EXPECT_EQ(ka_pal_compute_vyr_ofa(&rk, &in, nullptr), -1);

    rk.metadata[0] = 0;
    ka_pal_compute_vyr_rynr(&rk, p.data());
    EXPECT_EQ(p[0], 0u);
    // 3 comes out as 1: the word is a flag and not a copy of the metadata.
    rk.metadata[0] = 3;
    ka_pal_compute_vyr_rynr(&rk, p.data());
    EXPECT_EQ(p[0], 1u);
    ka_pal_compute_vyr_rynr(nullptr, p.data());
    EXPECT_EQ(p[0], 1u);
    EXPECT_EQ(ka_pal_compute_vyr_rynr(nullptr, nullptr), -1);
}

TEST(PalLegacyBodies, VcscShiftAndDisabledIdentity)
{
    const ka_pal_vyr_vcsc_input vcsc{300};
    ka_pal_luma_coefs_input luma{};
    luma.mode = 0;
    // The weights are fractions of 32768 and add up to exactly that: 9830 + 19661 + 3277.
    luma.luma_coefs[0] = 9830; // 0.3
    luma.luma_coefs[1] = 19661;
    luma.luma_coefs[2] = 3277;
    const ka_pal_wb_gains_input wb{1.0f, 1.0f, 1.0f, 1.0f};
    const float ccm[9] = {1.7f, 0, 0, 0, 1, 0, 0, 0, 1};
    std::vector<int32_t> p(26, 0);
    ka_isp_vyr_run_kernels rk{};
    rk.enable = 1;
    // The conversion matrix is normalised (luma row summing to 1), so its largest coefficient lies in 0.5 ... 1:
    // pure red luma gives 1.0 and shift 1 (f 512), mixed luma weights shift 0 (f 1024).
    struct Case
    {
        int32_t luma[3];
        int32_t shift;
    } cases[] = {{{32767, 0, 0}, 1}, {{9830, 19661, 3277}, 0}};
    for (const Case &c : cases)
    {
        std::copy(c.luma, c.luma + 3, luma.luma_coefs);
        luma.mode = 2;
        float m[9];
        const float gains[4] = {wb.gr, wb.r, wb.b, wb.gb};
        // The reference matrix comes from the helper, so this loop checks the packing: shift,
        // scale, rounding and word positions. The literal check after the loop needs no helper:
        // 9830 / 32768 x 1024 rounds to 307.
        ka_pal_block_utils::calc_linear_rgb2yuv_coefs(2, luma.luma_coefs, gains, ccm, m);
        ASSERT_EQ(ka_pal_vyr_vcsc_compute_common(&rk, &vcsc, ccm, &luma, &wb, p.data()), 0);
        EXPECT_EQ(p[1], c.shift) << c.luma[0];
        const float f = std::exp2(static_cast<float>(10 - c.shift));
        EXPECT_EQ(p[2], static_cast<int32_t>(std::lround(m[0] * f)));
        EXPECT_EQ(p[12], static_cast<int32_t>(std::lround(m[8] * f)));
        EXPECT_EQ(p[5], 0);
        EXPECT_EQ(p[17], 300);
        EXPECT_EQ(p[14], 0);
    }
    EXPECT_EQ(p[2], static_cast<int32_t>(std::lround(9830.0 / (9830 + 19661 + 3277) * 1024)));
    rk.enable = 0;
    ka_pal_vyr_vcsc_compute_common(&rk, &vcsc, ccm, &luma, &wb, p.data());
    // Disabled gives an identity matrix at shift 1, where 512 stands for 1.0. The diagonal at
    // words 2, 7 and 12 shows that matrix rows start four words apart.
    EXPECT_EQ(p[1], 1);
    EXPECT_EQ(p[2], 512);
    EXPECT_EQ(p[3], 0);
    EXPECT_EQ(p[7], 512);
    EXPECT_EQ(p[12], 512);
    EXPECT_EQ(p[17], 0);

    // A null colour input or payload fails before anything is read or written.
    std::vector<int32_t> q(26, 77);
    // The run kernel is still disabled here, so these failures also show that the null checks come
    // before the disabled path.
    EXPECT_EQ(ka_pal_vyr_vcsc_compute_common(&rk, &vcsc, nullptr, &luma, &wb, q.data()), -1);
    EXPECT_EQ(ka_pal_vyr_vcsc_compute_common(&rk, nullptr, ccm, &luma, &wb, q.data()), -1);
    EXPECT_EQ(ka_pal_vyr_vcsc_compute_common(&rk, &vcsc, ccm, nullptr, &wb, q.data()), -1);
    EXPECT_EQ(ka_pal_vyr_vcsc_compute_common(&rk, &vcsc, ccm, &luma, nullptr, q.data()), -1);
    EXPECT_EQ(ka_pal_vyr_vcsc_compute_common(&rk, &vcsc, ccm, &luma, &wb, nullptr), -1);
    EXPECT_TRUE(std::all_of(q.begin(), q.end(), [](int32_t v) { return v == 77; }));
}

TEST(PalLegacyBodies, WhiteBalanceRecord)
{
    std::vector<uint32_t> p(26, kFill);
    // The members are gr, r, b, gb, while the payload has gr, gb, b, r in words 1, 2, 4 and 5.
    // Gains scale by 4096: 1.5 gives 6144, and 20 gives 81920, which is capped at 65535.
    const ka_pal_wb_gains_input wb{0.5f, 20.0f, 1.5f, 2.0f};
    ka_isp_vyr_run_kernels rk{};
    rk.enable = 1;
    ASSERT_EQ(ka_pal_vyr_wb_compute_common(&rk, &wb, p.data()), 0);
    EXPECT_EQ(p[0], 0u);
    EXPECT_EQ(p[1], 4096u);  // gr 0.5: 4096 and below become 4096
    EXPECT_EQ(p[2], 8192u);  // gb
    EXPECT_EQ(p[4], 6144u);  // b
    EXPECT_EQ(p[5], 65535u); // r 20
    EXPECT_EQ(p[9], 1u);
    EXPECT_EQ(p[11], 4u);
    EXPECT_EQ(p[12], kFill);
    EXPECT_EQ(p[18], kFill);
    EXPECT_EQ(p[20], kFill);
    EXPECT_EQ(p[25], 1u);
    rk.enable = 0;
    ka_pal_vyr_wb_compute_common(&rk, &wb, p.data());
    EXPECT_EQ(p[0], 1u);
    std::vector<uint32_t> q(26, kFill);
    EXPECT_EQ(ka_pal_vyr_wb_compute_common(&rk, nullptr, q.data()), -1);
    EXPECT_EQ(q[0], kFill);
}

TEST(PalLegacyBodies, PafGrid)
{
    // Minimum and maximum for x, for y and for the line length, in that order.
    const int32_t limits[6] = {4, 64, 1, 128, 16, 1024};
    // The cases fit cells of 16 by 24 in modes 0 and 4: (1000 - 4) / 16 = 62, cut to a multiple of
    // 4, is 60, and (1536 - 12) / 24 = 63. Mode 2 doubles the width and halves the height: 992 /
    // 32 = 31 becomes 28, 1188 / 12 = 99. Large frames stop at 64 by 64 in mode 0 and 32 by 128 in
    // mode 3.
    struct Case
    {
        int32_t width, height, skip_x, skip_y, mode;
        int32_t x, y;
    } cases[] = {
        {4208, 3120, 0, 0, 0, 64, 64},  {1000, 1536, 4, 0, 0, 60, 64},    {1000, 1536, 4, 12, 4, 60, 63},
        {1000, 1200, 8, 12, 2, 28, 99}, {10, 1, 0, 0, 0, 4, 1},           {65, 12, 0, 0, 1, 4, 1},
        {128, 24, 0, 0, 0, 8, 1},       {4000, 100000, 0, 0, 3, 32, 128},
    };
    for (const Case &c : cases)
    {
        int32_t x = -1, y = -1;
        ka_pal_paf_grid_compute(c.width, c.height, c.skip_x, c.skip_y, c.mode, limits, &x, &y);
        EXPECT_EQ(x, c.x) << c.width << " mode " << c.mode;
        EXPECT_EQ(y, c.y) << c.height << " mode " << c.mode;
    }
    // A ppl of 0 means the length is taken from the width, halved in modes 2 and 3: 2000 gives
    // 1000, and 20 gives 10, raised to the minimum 16. Any other ppl is used itself, up to 1024.
    struct Line
    {
        int32_t width, ppl, mode, out;
    } lines[] = {{2000, 0, 0, 1024}, {2000, 0, 2, 1000}, {20, 0, 3, 16}, {2000, 600, 0, 600}, {2000, 1025, 0, 1024}};
    for (const Line &l : lines)
    {
        int32_t out = 0;
        ka_pal_paf_grid_clamp(l.width, l.ppl, l.mode, limits, &out);
        EXPECT_EQ(out, l.out) << l.width << " " << l.ppl << " " << l.mode;
    }
}

TEST(PalLegacyBodies, EspaPrecisionWords)
{
    // mx is 2^bits - 1 with bits held at 15, and s is 13 - bits held to 0 ... 7. So 10 gives 1023
    // and 3, 16 gives 32767 and 0, and 5 gives 31 with 8 cut to 7.
    struct Case
    {
        int32_t bits;
        uint32_t mx, s;
    } cases[] = {{10, 1023, 3}, {16, 32767, 0}, {15, 32767, 0}, {13, 8191, 0}, {6, 63, 7}, {5, 31, 7}, {0, 0, 7}};
    for (const Case &c : cases)
    {
        std::vector<uint32_t> p(52, kFill);
        EXPECT_EQ(ka_pal_compute_espa(nullptr, c.bits, p.data()), 0);
        EXPECT_EQ(p[31], c.mx) << c.bits;
        EXPECT_EQ(p[35], c.mx);
        EXPECT_EQ(p[6], c.s) << c.bits;
        EXPECT_EQ(p[8], c.s);
        EXPECT_EQ(p[26], 4096u);
        EXPECT_EQ(p[20], 1u);
        // These words belong to the payload but are left as they were, so a caller must not expect
        // them to be set.
        EXPECT_EQ(p[10], kFill);
        EXPECT_EQ(p[15], kFill);
        EXPECT_EQ(p[17], kFill);
        EXPECT_EQ(p[42], kFill);
        EXPECT_EQ(p[41], 0u);
    }
    EXPECT_EQ(ka_pal_compute_espa(nullptr, 10, nullptr), -1);
}
