// The TNR7 program group and the scalers in front of it: records over pattern-filled payloads, the paths without
// parameters or history, and the limits of the derived values.
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_tnr7.h"
#include "pal_log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

// Written over a record before a run, so a word that still holds it afterwards was not touched by
// the kernel. None of the values expected from a run equals it, so kept and written words can't be
// mixed up.
constexpr int32_t kPattern = 0x5A5A5A5A;

// Goes over the record as int32_t words, which needs a size that divides by 4 so that no tail
// bytes stay unfilled. A test that checks for kept words has to fill again before the run in
// question, or it sees what the previous run left.
template <typename T> void Fill(T &record)
{
    static_assert(sizeof(T) % 4 == 0);
    auto *w = reinterpret_cast<int32_t *>(&record);
    for (size_t i = 0; i < sizeof(T) / 4; ++i)
    {
        w[i] = kPattern;
    }
}

// Reads a word by its position, for checks that walk over whole tables or compare records of
// different types. The index counts 4-byte words and isn't checked, so it must stay below
// sizeof(T) / 4.
template <typename T> int32_t Word(const T &record, size_t i)
{
    int32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t *>(&record) + 4 * i, 4);
    return v;
}

// Matches part of a line, so callers may leave out the prefix in front of the kernel name. It
// looks through all lines in g_lines, including those of earlier calls in the test unless the test
// clears them.
bool Logged(const std::string &text)
{
    for (const std::string &line : g_lines)
    {
        if (line.find(text) != std::string::npos)
        {
            return true;
        }
    }
    return false;
}

// The run description points at res_ and history_, so a test changes these members between runs
// and the next call sees the new sizes without the pointers being set again. A test for a missing
// size puts a null pointer into run_ instead. The kernel uuid is left to the derived SetUp or to
// the test.
class Tnr7 : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        run_.enable = 1;
        run_.resolution_info = &res_;
        run_.resolution_history = &history_;
    }
    ka_isp_vyr_resolution_info res_{1920, 1080, {0, 0, 0, 0}, 1920, 1080, {0, 0, 0, 0}};
    ka_isp_vyr_resolution_info history_{1920, 1080, {0, 0, 0, 0}, 1920, 1080, {0, 0, 0, 0}};
    ka_isp_vyr_run_kernels run_{};
    LogCapture log_;
};

// ---- IMS ----

class Tnr7Ims : public Tnr7
{
  protected:
    void SetUp() override
    {
        Tnr7::SetUp();
        run_.kernel_uuid = 48987;
        ka_pal_set_input_defaults(46613, &in0_);
        ka_pal_set_input_defaults(64248, &in1_);
        // The ramp gives each of the 48 words its own value, 100 to 147, so a shifted or swapped
        // table is noticed. Both inputs get the same ramp because the output records of the two
        // versions are also compared with each other.
        for (auto *in : {&in0_.d_ml[0], &in1_.d_ml[0]})
        {
            for (int i = 0; i < 48; ++i)
            {
                in[i] = 100 + i; // d_ml, d_slopes and d_top in a row
            }
        }
        in0_.enable = in1_.enable = 1;
        in0_.gpu_mode = in1_.gpu_mode = 1;
        in0_.update_coeff = in1_.update_coeff = 77;
        in1_.radial_start = 300;
        in1_.radial_coeff = 40;
        Fill(p0_);
        Fill(p1_);
    }
    int32_t Run1()
    {
        return ka_pal_compute_tnr7_ims_1_1(&run_, &in1_, &p1_);
    }
    int32_t Run0()
    {
        // SetUp selects the 1_1 kernel, so the 1_0 run puts in its own uuid first. It stays in
        // run_ for later calls of the same test.
        run_.kernel_uuid = 4720;
        return ka_pal_compute_tnr7_ims_1_0(&run_, &in0_, &p0_);
    }
    ka_pal_tnr7_ims_1_0_input in0_{};
    ka_pal_tnr7_ims_1_1_input in1_{};
    ka_pal_tnr7_ims_1_0_params p0_{};
    ka_pal_tnr7_ims_1_1_params p1_{};
};

// The flag only tells zero from nonzero: limits of 1 and 256 both give do_update 1. The limit
// itself must arrive unreduced in the 1_1 record, and 256 is the row that tells the two apart.
TEST_F(Tnr7Ims, UpdateLimitDrivesDoUpdate)
{
    // The first element names std::pair because the element type of the braced list is deduced
    // from it; the bare pairs after it are converted to that type.
    for (const auto &[limit, expected] : {std::pair{0, 0}, {1, 1}, {256, 1}})
    {
        in0_.update_limit = in1_.update_limit = limit;
        ASSERT_EQ(Run1(), 0);
        ASSERT_EQ(Run0(), 0);
        EXPECT_EQ(p1_.common.do_update, expected) << limit;
        EXPECT_EQ(p0_.common.do_update, expected) << limit;
        EXPECT_EQ(p1_.common.update_limit, limit);
    }
}

TEST_F(Tnr7Ims, RadialModelFromHistory)
{
    struct Case
    {
        int32_t width, height, cx, cy, r;
    };
    for (const Case &c : {Case{1920, 1080, 960, 540, 7}, Case{1920, 1, 960, 0, 9}, Case{1920, 1081, 960, 540, 7},
                          Case{640, 480, 320, 240, 20}, Case{1, 1, 0, 0, 0}, Case{2, 2, 1, 1, 5793}})
    {
        history_.output_width = c.width;
        history_.output_height = c.height;
        ASSERT_EQ(Run1(), 0);
        EXPECT_EQ(p1_.frame_center_x, c.cx) << c.width << "x" << c.height;
        EXPECT_EQ(p1_.frame_center_y, c.cy) << c.width << "x" << c.height;
        EXPECT_EQ(p1_.r_coeff, c.r) << c.width << "x" << c.height;
    }
}

TEST_F(Tnr7Ims, EnabledRecordsOfBothVersions)
{
    ASSERT_EQ(Run1(), 0);
    ASSERT_EQ(Run0(), 0);
    // The ramp starts at word 4 of both records, so word w holds 100 + w - 4 and word 51 holds
    // 147.
    for (size_t w = 4; w <= 51; ++w)
    {
        EXPECT_EQ(Word(p1_, w), static_cast<int32_t>(100 + w - 4)) << w;
        EXPECT_EQ(Word(p0_, w), Word(p1_, w)) << w;
    }
    // A second copy of the 48 words lies 64 words after the first: word 68 repeats word 4 and word
    // 115 repeats word 51. A change to the tables has to reach both copies. Neither loop covers
    // words 52 to 67.
    for (size_t w = 68; w <= 115; ++w)
    {
        EXPECT_EQ(Word(p1_, w), Word(p1_, w - 64)) << w;
        EXPECT_EQ(Word(p0_, w), Word(p1_, w)) << w;
    }
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(p1_.common.outofbounds[i], 1);
        EXPECT_EQ(p0_.common.outofbounds[i], 1);
    }
    EXPECT_EQ(p1_.common.enable, 1);
    EXPECT_EQ(p1_.common.update_coeff, 77);
    EXPECT_EQ(p1_.gpu_mode, 1);
    EXPECT_EQ(p1_.radial_start, 300);
    EXPECT_EQ(p1_.radial_coeff, 40);
    EXPECT_EQ(p0_.gpu_mode, 1);
    // SetUp leaves these fields at their input defaults, so they are compared with the input and
    // not with numbers that would have to follow a change of the defaults.
    EXPECT_EQ(p0_.mbd_sensitivity, in0_.mbd_sensitivity);
    EXPECT_EQ(p0_.mbd_gradient_threshold, in0_.mbd_gradient_threshold);
    EXPECT_EQ(p0_.mbd_global_mag, in0_.mbd_global_mag);
    EXPECT_EQ(p0_.mbd_threshold_slope, in0_.mbd_threshold_slope);
    EXPECT_EQ(p0_.mbd_safe_pixel_thr, in0_.mbd_safe_pixel_thr);
}

// Either absence alone leads to the default record: the first pass has a history but no input, the
// second an input but no history. Both still return 0. In the second pass the input asks for a
// radial_start of 300, so the expected 512 shows that its values are dropped as a whole and not
// mixed with defaults.
TEST_F(Tnr7Ims, DefaultsWithoutParametersOrHistory)
{
    for (const char *what : {"no input", "no history"})
    {
        Fill(p1_);
        g_lines.clear();
        const bool no_history = std::string(what) == "no history";
        run_.resolution_history = no_history ? nullptr : &history_;
        ASSERT_EQ(ka_pal_compute_tnr7_ims_1_1(&run_, no_history ? &in1_ : nullptr, &p1_), 0);
        EXPECT_EQ(p1_.common.enable, 0) << what;
        EXPECT_EQ(p1_.common.d_ml[15], 32) << what;
        EXPECT_EQ(p1_.common.d_slopes_b[0], 4095) << what;
        EXPECT_EQ(p1_.common.outofbounds[0], 0) << what;
        EXPECT_EQ(p1_.radial_start, 512) << what;
        EXPECT_EQ(p1_.r_coeff, 0) << what;
        EXPECT_EQ(Logged("tnr7_ims_1_1: no resolution history"), no_history) << what;
        // Only the missing history is reported, with a single line; a missing input falls back to
        // the defaults silently.
        EXPECT_EQ(g_lines.size(), no_history ? 1U : 0U) << what;
    }
}

// The two versions treat a disabled run differently. 1_1 zeroes do_update, gpu_mode and r_coeff
// but keeps common.enable, while 1_0 zeroes common.enable and keeps do_update and gpu_mode.
// Sharing one disabled path between them would break half of these checks.
TEST_F(Tnr7Ims, DisabledChangesOnlyItsWords)
{
    run_.enable = 0;
    ASSERT_EQ(Run1(), 0);
    ASSERT_EQ(Run0(), 0);
    EXPECT_EQ(p1_.common.do_update, 0);
    EXPECT_EQ(p1_.gpu_mode, 0);
    EXPECT_EQ(p1_.r_coeff, 0);
    EXPECT_EQ(p1_.common.enable, kPattern);
    EXPECT_EQ(p1_.common.d_ml[0], kPattern);
    EXPECT_EQ(p0_.common.enable, 0);
    EXPECT_EQ(p0_.common.do_update, kPattern);
    EXPECT_EQ(p0_.gpu_mode, kPattern);
}

// Without a payload not even defaults can be written, so this returns -1, unlike a missing input
// or history.
TEST_F(Tnr7Ims, NullPayload)
{
    EXPECT_EQ(ka_pal_compute_tnr7_ims_1_1(&run_, &in1_, nullptr), -1);
    EXPECT_TRUE(Logged("REZIR: ERROR: tnr7_ims_1_1: no valid output pointer."));
}

// ---- BC ----

class Tnr7Bc : public Tnr7
{
  protected:
    void SetUp() override
    {
        Tnr7::SetUp();
        ka_pal_set_input_defaults(9510, &own_);
        ka_pal_set_input_defaults(64248, &ims_);
        own_.enable = 1;
        own_.gpu_mode = 1;
        own_.coeffs[0] = 10;
        own_.coeffs[1] = 20;
        own_.coeffs[2] = 30;
        own_.tune_sensitivity = 50;
        Fill(p_);
    }
    // Runs either version on the same own_ and p_, so that one test body can cover both. The 1_0
    // kernel takes other input types, which are built here from the 1_1 members.
    int32_t Run(bool v11 = true)
    {
        if (v11)
        {
            run_.kernel_uuid = 54840;
            return ka_pal_compute_tnr7_bc_1_1(&run_, &own_, &ims_, &p_);
        }
        run_.kernel_uuid = 39981;
        ka_pal_tnr7_bc_1_0_input own0;
        std::memcpy(&own0, &own_, sizeof own0);
        ka_pal_tnr7_ims_1_0_input ims0{};
        // Nothing else is carried over from ims_, so a test that sets another field there reaches
        // the 1_1 kernel only.
        ims0.update_limit = ims_.update_limit;
        return ka_pal_compute_tnr7_bc_1_0(&run_, &own0, &ims0, &p_);
    }
    ka_pal_tnr7_bc_1_1_input own_{};
    ka_pal_tnr7_ims_1_1_input ims_{};
    ka_pal_tnr7_bc_params p_{};
};
// Run copies the bytes of one type onto the other. With equal sizes the copy neither reads past
// own_ nor leaves a part of own0 unset.
static_assert(sizeof(ka_pal_tnr7_bc_1_0_input) == sizeof(ka_pal_tnr7_bc_1_1_input));

TEST_F(Tnr7Bc, EnabledRecord)
{
    for (const bool v11 : {true, false})
    {
        for (const auto &[limit, expected] : {std::pair{0, 0}, {1, 1}})
        {
            // A fresh pattern for each combination makes sure that the values checked below come
            // from this run and not from the previous limit or version.
            Fill(p_);
            ims_.update_limit = limit;
            ASSERT_EQ(Run(v11), 0);
            EXPECT_EQ(p_.do_update, expected);
            EXPECT_EQ(p_.is_first_frame, 1);
            EXPECT_EQ(p_.enable, 1);
            EXPECT_EQ(p_.gpu_mode, 1);
            for (int i = 0; i < 3; ++i)
            {
                EXPECT_EQ(p_.coeffs[i], 10 * (i + 1));
                EXPECT_EQ(p_.coeffs_b[i], p_.coeffs[i]);
            }
            EXPECT_EQ(p_.tune_sensitivity, 50);
            EXPECT_EQ(p_.global_protection_sensitivity_lut_values[2], 220);
            EXPECT_EQ(p_.global_protection_sensitivity_lut_slopes[1], 1170);
            EXPECT_EQ(p_.reserved17, 0);
            EXPECT_EQ(p_.reserved18, 0);
            // The 1_0 kernel does not write this word, so the pattern survives; 1_1 derives it
            // from the history size, which gives 1 for 1920x1080.
            EXPECT_EQ(p_.global_protection_inv_num_pixels, v11 ? 1 : kPattern) << v11;
        }
    }
}

// The expected values fit 2^20 divided by the pixel count, rounded to nearest: 640x480 has 307200
// pixels and 3.41 becomes 3, while 1920x1080 gives 0.51, which becomes 1 and not 0. A width or
// height of zero or below yields 0, so -4x4 is not treated as a size.
TEST_F(Tnr7Bc, InversePixelCount)
{
    struct Case
    {
        int32_t width, height, expected;
    };
    for (const Case &c : {Case{1920, 1080, 1}, Case{640, 480, 3}, Case{1024, 1024, 1}, Case{1024, 512, 2},
                          Case{1, 1, 1048576}, Case{0, 1080, 0}, Case{1920, 0, 0}, Case{-4, 4, 0}})
    {
        history_.output_width = c.width;
        history_.output_height = c.height;
        ASSERT_EQ(Run(), 0);
        EXPECT_EQ(p_.global_protection_inv_num_pixels, c.expected) << c.width << "x" << c.height;
    }
}

// Covers the ways to a default record first and the disabled run last. The history pointer stays
// null from the second run on, so the order of the steps matters.
TEST_F(Tnr7Bc, DefaultsAndDisabled)
{
    ASSERT_EQ(ka_pal_compute_tnr7_bc_1_1(&run_, &own_, nullptr, &p_), 0);
    EXPECT_EQ(p_.enable, 0);
    EXPECT_EQ(p_.tune_sensitivity, 39);
    EXPECT_EQ(p_.global_protection_sensitivity_lut_values[0], 128);
    EXPECT_EQ(p_.global_protection_inv_num_pixels, 0);
    // A missing ims input is silent. This must be checked before the next run, which logs one line
    // and is counted from an empty list.
    EXPECT_TRUE(g_lines.empty());

    Fill(p_);
    run_.resolution_history = nullptr;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(p_.enable, 0);
    EXPECT_EQ(p_.tune_sensitivity, 39);
    EXPECT_EQ(p_.global_protection_inv_num_pixels, 0);
    EXPECT_EQ(g_lines.size(), 1U);
    EXPECT_TRUE(Logged("tnr7_bc_1_1: no resolution history"));

    Fill(p_);
    ASSERT_EQ(ka_pal_compute_tnr7_bc_1_0(&run_, nullptr, nullptr, &p_), 0);
    EXPECT_EQ(p_.tune_sensitivity, 39);
    // Even the default record of 1_0 leaves the pixel word alone, whereas the 1_1 defaults above
    // set it to 0.
    EXPECT_EQ(p_.global_protection_inv_num_pixels, kPattern);

    Fill(p_);
    run_.enable = 0;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(p_.gpu_mode, 0);
    // A disabled run zeroes gpu_mode but does not fall back to the defaults: enable keeps the
    // pattern here, although the history is missing too.
    EXPECT_EQ(p_.enable, kPattern);
    EXPECT_EQ(p_.global_protection_inv_num_pixels, kPattern);
}

// ---- blend ----

class Tnr7Blend : public Tnr7
{
  protected:
    void SetUp() override
    {
        Tnr7::SetUp();
        run_.kernel_uuid = 32696;
        auto *w = reinterpret_cast<int32_t *>(&in_);
        // sizeof binds tighter than the division, so this is the number of words in in_. Each word
        // holds 1000 plus its index, which lets a test name the input word that an output word
        // came from. The three flags are set afterwards because the ramp would overwrite them.
        for (size_t i = 0; i < sizeof in_ / 4; ++i)
        {
            w[i] = static_cast<int32_t>(1000 + i);
        }
        in_.enable = 1;
        in_.enable_main_output = 1;
        in_.enable_vision_output = 1;
        Fill(p_);
    }
    ka_pal_tnr7_blend_1_0_input in_{};
    ka_pal_tnr7_blend_1_0_params p_{};
};
static_assert(sizeof(ka_pal_tnr7_blend_1_0_input) == sizeof(ka_pal_tnr7_blend_1_0_params));

// Runs once with the input's own output flags and once with a system API record that overrides
// them. That record switches the main output off and leaves the vision output on, so just one of
// the two flags changes between the passes.
TEST_F(Tnr7Blend, EveryWordWrittenWhenEnabled)
{
    for (const bool with_api : {false, true})
    {
        Fill(p_);
        ka_pal_system_api_tnr7_blend_1_0_t sa{0, 1};
        ASSERT_EQ(ka_pal_compute_tnr7_blend_1_0(&run_, &in_, with_api ? &sa : nullptr, &p_), 0);
        EXPECT_EQ(p_.enable, 1);
        EXPECT_EQ(p_.enable_main_output, with_api ? 0 : 1);
        EXPECT_EQ(p_.enable_vision_output, 1);
        EXPECT_EQ(p_.single_output_mode, 1001);
        // The output tables sit two words later than in the input: output word 4 holds 1002 from
        // input word 2, and output word 151 holds 1149 from input word 149.
        for (size_t w = 4; w < 152; ++w)
        {
            ASSERT_EQ(Word(p_, w), static_cast<int32_t>(1000 + w - 2)) << w;
        }
    }
}

// A disabled run and a missing input have the same effect: the three flags in words 0 to 2 are
// written and the rest is kept. Both outputs are on even though the system API record asks for 0
// and 0, so the override counts only in an enabled run with an input.
TEST_F(Tnr7Blend, DisabledKeepsTables)
{
    ka_pal_system_api_tnr7_blend_1_0_t sa{0, 0};
    for (const bool missing : {false, true})
    {
        Fill(p_);
        // The run stays enabled when the input is missing, so each pass has a single reason for
        // the disabled record.
        run_.enable = missing ? 1 : 0;
        ASSERT_EQ(ka_pal_compute_tnr7_blend_1_0(&run_, missing ? nullptr : &in_, &sa, &p_), 0);
        EXPECT_EQ(p_.enable, 0);
        EXPECT_EQ(p_.enable_main_output, 1);
        EXPECT_EQ(p_.enable_vision_output, 1);
        for (size_t w = 3; w < 152; ++w)
        {
            ASSERT_EQ(Word(p_, w), kPattern) << w;
        }
    }
}

// ---- spatial ----

TEST(Tnr7Spatial, NoiseModelCoefficient)
{
    // Radii of 0 and below and of 512 and above give 0. In between the coefficient climbs slowly
    // at first, to 12 at radius 256, and then steeply to 511, which both 510 and 511 reach. The
    // rows around 512 guard the jump from the largest value back to 0.
    for (const auto &[radius, coeff] :
         {std::pair{-1, 0}, {0, 0}, {1, 1}, {22, 3}, {256, 12}, {400, 33}, {510, 511}, {511, 511}, {512, 0}, {600, 0}})
    {
        EXPECT_EQ(ka_pal_tnr7_noise_model_coeff(radius), coeff) << radius;
    }
}

TEST_F(Tnr7, SpatialRecord)
{
    run_.kernel_uuid = 3133;
    ka_pal_tnr7_spatial_1_0_input in{};
    ka_pal_set_input_defaults(32954, &in);
    in.noise_model_radius = 256;
    ka_pal_tnr7_spatial_1_0_params p;
    Fill(p);
    ASSERT_EQ(ka_pal_compute_tnr7_spatial_1_0(&run_, &in, &p), 0);
    EXPECT_EQ(p.enable, 1);
    EXPECT_EQ(p.noise_model_coeff, 12);
    EXPECT_EQ(p.iir_luma_power, 45);
    EXPECT_EQ(p.iir_chroma_power, 58);
    EXPECT_EQ(p.luma_strength, 51);
    EXPECT_EQ(p.chroma_strength, 64);
    for (int k = 1; k <= 16; ++k)
    {
        EXPECT_EQ(p.fixed_lut_values[k - 1], 20);
        // Adding 16 before dividing by 17 rounds up, so the points are sixteenfold steps of 4095 /
        // 17: the first is 240.9 rounded to 241, the last 3854.1 rounded to 3855.
        EXPECT_EQ(p.fixed_lut_points[k - 1], (k * 4095 + 16) / 17) << k;
    }
    EXPECT_EQ(p.fixed_lut_last_point, 4095);
    EXPECT_EQ(p.fixed_thresholds[3], 3132);
    EXPECT_EQ(p.fixed_gains[2], 128);
    EXPECT_EQ(p.fixed_clip, 1023);

    run_.enable = 0;
    // The record is not filled again, so a planted value shows that the disabled run keeps this
    // field and changes enable.
    p.luma_strength = 7;
    ASSERT_EQ(ka_pal_compute_tnr7_spatial_1_0(&run_, &in, &p), 0);
    EXPECT_EQ(p.enable, 0);
    EXPECT_EQ(p.luma_strength, 7);
    EXPECT_EQ(p.fixed_clip, 1023);
    EXPECT_TRUE(g_lines.empty());

    // The run is still disabled here, yet a missing input is accepted and reported. The list was
    // empty just before, so both lines come from this call.
    ASSERT_EQ(ka_pal_compute_tnr7_spatial_1_0(&run_, nullptr, &p), 0);
    EXPECT_EQ(g_lines.size(), 2U); // each entry says so
    EXPECT_TRUE(Logged("tnr7_spatial_1_0 uses defaults"));
}

// ---- CME / RME ----

TEST(Tnr7Motion, StepCodes)
{
    struct Case
    {
        int32_t step, mantissa, exponent;
    };
    // The code stands for mantissa times 2 to the exponent and falls with the square of the step.
    // For 64 it is 8 x 2^13 = 65536, which is 2^28 / 64^2; for 100 it is 13 x 2^11 = 26624, close
    // to 2^28 / 100^2 = 26843. The mantissa stays within 8 to 15. Steps of 1, 0 and below end at
    // the largest code, 15 and 15, so no division by zero arises, and 8192 ends at exponent 0.
    for (const Case &c :
         {Case{64, 8, 13}, Case{100, 13, 11}, Case{256, 8, 9}, Case{1000, 8, 5}, Case{2900, 15, 2}, Case{3000, 15, 1},
          Case{4096, 8, 1}, Case{8192, 8, 0}, Case{1, 15, 15}, Case{0, 15, 15}, Case{-5, 15, 15}})
    {
        const ka_pal_tnr7_step_code code = ka_pal_tnr7_step_code_of(c.step);
        EXPECT_EQ(code.mantissa, c.mantissa) << c.step;
        EXPECT_EQ(code.exponent, c.exponent) << c.step;
    }
}

class Tnr7Rme : public Tnr7
{
  protected:
    void SetUp() override
    {
        Tnr7::SetUp();
        run_.kernel_uuid = 8230;
        ka_pal_set_input_defaults(43133, &in_);
        Fill(p_);
    }
    ka_pal_tnr7_rme_1_0_input in_{};
    ka_pal_tnr7_rme_1_0_params p_{};
};

// The frame size is held between 66x66 and 1024 wide by 2048 high, and the rme4 size is about a
// quarter of it, but 18 for the smallest frame. The rme16 size is a quarter of the rme4 size,
// rounded down, less one: 270 / 4 is 67, which gives 66, and 256 / 4 gives 63. 1920x1080 is
// limited in width only, 4096x4096 in both directions.
TEST_F(Tnr7Rme, Sizes)
{
    struct Case
    {
        int32_t width, height;
        int32_t expected[6]; // rme4 h, w, frame h, w, rme16 h, w
    };
    for (const Case &c : {Case{1920, 1080, {270, 256, 1080, 1024, 66, 63}}, Case{480, 270, {68, 120, 270, 480, 16, 29}},
                          Case{16, 16, {18, 18, 66, 66, 3, 3}}, Case{4096, 4096, {512, 256, 2048, 1024, 127, 63}}})
    {
        res_.input_width = c.width;
        res_.input_height = c.height;
        ASSERT_EQ(ka_pal_compute_tnr7_rme_1_0(&run_, &in_, &p_), 0);
        for (size_t w = 0; w < 6; ++w)
        {
            EXPECT_EQ(Word(p_, w), c.expected[w]) << c.width << "x" << c.height << " word " << w;
        }
    }
}

TEST_F(Tnr7Rme, EnabledRecord)
{
    res_.output_width = 960;
    // Weights lose their low 6 bits: 2048 becomes 32. A weight of 1 would become 0 and is raised
    // to 1, which the rme4 value checks. The steps of 64 and 1 take the codes listed in StepCodes.
    in_.rme16_data_weight_int = 2048;
    in_.rme16_motion_step_int = 64;
    in_.rme4_data_weight_int = 1;
    in_.rme4_motion_step_int = 1;
    ASSERT_EQ(ka_pal_compute_tnr7_rme_1_0(&run_, &in_, &p_), 0);
    EXPECT_EQ(p_.rme16_data_weight, 32);
    EXPECT_EQ(p_.rme4_data_weight, 1); // 0 after the shift
    EXPECT_EQ(p_.rme16_step_mantissa, 8);
    EXPECT_EQ(p_.rme16_step_exponent, 13);
    EXPECT_EQ(p_.rme4_step_mantissa, 15);
    EXPECT_EQ(p_.rme4_step_exponent, 15);
    EXPECT_EQ(p_.resize_enable, 1);
    EXPECT_EQ(p_.downscale, 1);
    EXPECT_EQ(p_.rme16_n_iterations, 40);
    EXPECT_EQ(p_.rme4_median_enable, 1);
    EXPECT_EQ(p_.reserved22, 0);
    EXPECT_EQ(p_.reserved23, kPattern);

    // With equal input and output widths both flags return to 0. The record still holds 1 in them
    // from the first run, so the zeros were really written.
    res_.output_width = 1920;
    ASSERT_EQ(ka_pal_compute_tnr7_rme_1_0(&run_, &in_, &p_), 0);
    EXPECT_EQ(p_.resize_enable, 0);
    EXPECT_EQ(p_.downscale, 0);
}

TEST_F(Tnr7Rme, DisabledAndMissing)
{
    in_.rme_enable = 0;
    ASSERT_EQ(ka_pal_compute_tnr7_rme_1_0(&run_, &in_, &p_), 0);
    // With the feature switched off but the run enabled, the sizes are still computed and all
    // words up to 22 get a value. The first six are those of 1920x1080 in the Sizes test.
    const int32_t expected[23] = {270, 256, 1080, 1024, 66, 63, 6, 8, 4, 0, 0, 32, 32, 8, 8, 9, 9, 0, 0, 0, 1, 0, 0};
    for (size_t w = 0; w < 23; ++w)
    {
        EXPECT_EQ(Word(p_, w), expected[w]) << w;
    }
    EXPECT_EQ(p_.reserved23, kPattern);

    Fill(p_);
    // The feature is switched on again so that run_.enable alone accounts for the result. This
    // path writes less than the one above: the sizes and resize_enable are set, while
    // rme_mv16y_max and downscale keep the pattern.
    in_.rme_enable = 1;
    run_.enable = 0;
    ASSERT_EQ(ka_pal_compute_tnr7_rme_1_0(&run_, &in_, &p_), 0);
    EXPECT_EQ(p_.rme4_height, 270);
    EXPECT_EQ(p_.rme16_band_height, 4);
    EXPECT_EQ(p_.resize_enable, 0);
    EXPECT_EQ(p_.rme_mv16y_max, kPattern);
    EXPECT_EQ(p_.downscale, kPattern);

    // Unlike a missing history in other kernels, a missing resolution_info has no default and
    // fails the run.
    run_.resolution_info = nullptr;
    EXPECT_EQ(ka_pal_compute_tnr7_rme_1_0(&run_, &in_, &p_), -1);
    EXPECT_TRUE(Logged("tnr7_rme_1_0: Mandatory parameters missing"));
}

TEST_F(Tnr7, CmeRecord)
{
    run_.kernel_uuid = 28470;
    ka_pal_tnr7_cme_1_0_input in{};
    ka_pal_set_input_defaults(29659, &in);
    in.noise_thr_est_enable = 1;
    in.predictor_enable = 1;
    in.model_valid = 1;
    ka_pal_tnr7_cme_1_0_params p;
    struct Case
    {
        int32_t width, height, w, h;
    };
    // Width is limited to 18 to 256 and height to 18 to 314. 257x315 lies one above both upper
    // limits, 17 one below the lower one, and a height of 0 is raised to 18 as well.
    for (const Case &c : {Case{320, 240, 256, 240}, Case{1920, 1080, 256, 314}, Case{256, 314, 256, 314},
                          Case{257, 315, 256, 314}, Case{18, 18, 18, 18}, Case{17, 0, 18, 18}})
    {
        Fill(p);
        history_.output_width = c.width;
        history_.output_height = c.height;
        ASSERT_EQ(ka_pal_compute_tnr7_cme_1_0(&run_, &in, &p), 0);
        EXPECT_EQ(p.words[1], c.w) << c.width;
        EXPECT_EQ(p.words[2], c.h) << c.height;
    }
    // These words belong to the last case of the loop, 17x0, because the record is filled again on
    // each pass.
    EXPECT_EQ(p.words[0], 1);
    EXPECT_EQ(p.words[9], 20);
    EXPECT_EQ(p.words[14], 0);
    EXPECT_EQ(p.words[19], 0);
    EXPECT_EQ(p.words[20], 0);
    EXPECT_EQ(p.words[25], 4096);

    const int32_t defaults[28] = {0, 18, 18, 1, 1, 1, 1, 7, 5, 339, 1356, 1356, 230, 13,
                                  1, 41, 4,  0, 0, 1, 0, 0, 0, 0,   4096, 4096, 0,   0};
    // The first pass leaves out the input, the second the history. Both give the same 28 words,
    // with the smallest size of 18x18, and only the missing history is logged.
    for (const bool no_history : {false, true})
    {
        Fill(p);
        g_lines.clear();
        run_.resolution_history = no_history ? nullptr : &history_;
        ASSERT_EQ(ka_pal_compute_tnr7_cme_1_0(&run_, no_history ? &in : nullptr, &p), 0);
        for (size_t w = 0; w < 28; ++w)
        {
            EXPECT_EQ(p.words[w], defaults[w]) << w;
        }
        EXPECT_EQ(g_lines.size(), no_history ? 1U : 0U);
    }

    // Disabled means a record of zeros, not the defaults. The record still holds the defaults from
    // the last pass, so the nonzero ones among them must have been overwritten.
    run_.enable = 0;
    ASSERT_EQ(ka_pal_compute_tnr7_cme_1_0(&run_, &in, &p), 0);
    for (size_t w = 0; w < 28; ++w)
    {
        EXPECT_EQ(p.words[w], 0) << w;
    }
}

// ---- MC ----

TEST_F(Tnr7, McSizes)
{
    ka_pal_tnr7_mc_1_0_input in{};
    in.passthrough = 0;
    struct Case
    {
        int32_t table[4];
        int32_t expected[5];
    };
    // The table lists width before height for each of two sizes, and the record stores height
    // before width after the passthrough word. A single 0 in the table turns passthrough on and
    // clears all four sizes. Values above 16383 are cut to it, and -5 becomes 0 without turning
    // passthrough on, so only an exact 0 does that.
    const Case cases[] = {
        {{1920, 1080, 960, 540}, {0, 1080, 1920, 540, 960}},
        {{1920, 1080, 0, 540}, {1, 0, 0, 0, 0}},
        {{16383, 1080, 16384, 540}, {0, 1080, 16383, 540, 16383}},
        {{20000, 1080, 960, -5}, {0, 1080, 16383, 0, 960}},
    };
    // Both uuids must give the same record for the same table.
    for (const uint32_t uuid : {1886U, 43550U})
    {
        run_.kernel_uuid = uuid;
        for (const Case &c : cases)
        {
            ka_pal_tnr7_mc_1_0_params p;
            Fill(p);
            int32_t table[4];
            std::memcpy(table, c.table, sizeof table);
            ASSERT_EQ(ka_pal_compute_tnr7_mc_1_0(&run_, &in, table, &p), 0);
            for (size_t w = 0; w < 5; ++w)
            {
                EXPECT_EQ(Word(p, w), c.expected[w]) << uuid << " " << c.table[0] << " word " << w;
            }
            EXPECT_EQ(p.reserved, kPattern);
        }
    }
    ka_pal_tnr7_mc_1_0_params p;
    int32_t table[4] = {1920, 1080, 960, 540};
    // A disabled run and a missing table both end in passthrough, although the input asks for
    // none.
    for (const bool disabled : {true, false})
    {
        Fill(p);
        run_.enable = disabled ? 0 : 1;
        ASSERT_EQ(ka_pal_compute_tnr7_mc_1_0(&run_, &in, disabled ? table : nullptr, &p), 0);
        EXPECT_EQ(p.passthrough, 1);
        EXPECT_EQ(p.second_width, 0);
    }
    EXPECT_EQ(ka_pal_compute_tnr7_mc_1_0(&run_, &in, table, nullptr), -1);
    EXPECT_TRUE(Logged("REZIR: ERROR: tnr7_mc_1_0: no valid output pointer."));
}

// ---- tnr_scale ----

class TnrScale : public Tnr7
{
  protected:
    // Half the size and a depth of 10 make the plain run both scale and apply the curve; the tests
    // then take away one condition at a time.
    void SetUp() override
    {
        Tnr7::SetUp();
        run_.kernel_uuid = 44886;
        res_.output_width = 960;
        res_.output_height = 540;
        run_.bpp_info = {10, 10};
        ka_pal_set_input_defaults(9281, &in_);
        Fill(p_);
    }
    int32_t Run()
    {
        return ka_pal_compute_tnr_scale_1_0(&run_, &in_, &p_);
    }
    // Bypass writes a size of 2x2 rather than the real one and does not touch the shift or the
    // curve. The pattern checks need p_ to be filled just before the run.
    void ExpectBypass(const char *what)
    {
        EXPECT_EQ(p_.enable, 0) << what;
        EXPECT_EQ(p_.input_width, 2) << what;
        EXPECT_EQ(p_.input_height, 2) << what;
        EXPECT_EQ(p_.bit_reduce_bypass, 1) << what;
        EXPECT_EQ(p_.bit_reduce_shift, kPattern) << what;
        EXPECT_EQ(p_.cu_bit_reduce_slope[4], kPattern) << what;
    }
    ka_pal_tnr_scale_1_0_input in_{};
    ka_pal_tnr_scale_1_0_params p_{};
};

TEST_F(TnrScale, ScalesWithTheCurve)
{
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(p_.enable, 1);
    EXPECT_EQ(p_.input_width, 1920);
    EXPECT_EQ(p_.input_height, 1080);
    EXPECT_EQ(p_.bit_reduce_bypass, 0);
    EXPECT_EQ(p_.bit_reduce_shift, 2);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(p_.cu_bit_reduce_x[i], in_.cu_bit_reduce_x[i]);
    }
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(p_.cu_bit_reduce_y[i], in_.cu_bit_reduce_y[i]);
        EXPECT_EQ(p_.cu_bit_reduce_slope[i], in_.cu_bit_reduce_slope[i]);
    }
    EXPECT_EQ(p_.reserved, kPattern);
}

// Depths of 8, 0 and -1 skip the curve, and its shift is not even written, but the scaler itself
// stays on. A difference in width alone is enough to keep it enabled.
TEST_F(TnrScale, EightBitDepthsSkipTheCurve)
{
    for (const int32_t depth : {8, 0, -1})
    {
        Fill(p_);
        run_.bpp_info = {depth, 8};
        res_.output_height = 1080; // only the width differs
        ASSERT_EQ(Run(), 0);
        EXPECT_EQ(p_.enable, 1) << depth;
        EXPECT_EQ(p_.bit_reduce_bypass, 1) << depth;
        EXPECT_EQ(p_.bit_reduce_shift, kPattern) << depth;
        EXPECT_EQ(p_.input_width, 1920) << depth;
    }
}

TEST_F(TnrScale, Bypass)
{
    res_.output_width = 1920;
    res_.output_height = 1080;
    ASSERT_EQ(Run(), 0);
    ExpectBypass("equal sizes");
    EXPECT_TRUE(g_lines.empty());

    Fill(p_);
    res_.output_width = 960;
    // The output width differs from the input again, so the value 2 alone causes the bypass. The
    // depths are made unequal to bring out the message, which the equal depths of the first run
    // did not.
    run_.enable = 2;
    run_.bpp_info = {10, 8};
    ASSERT_EQ(Run(), 0);
    ExpectBypass("enable 2");
    EXPECT_TRUE(Logged("TNR_Scale_1_0 (uuid 44886) is set to be bypassed although the configured input bpp (10) is "
                       "different than the output bpp (8)"));

    Fill(p_);
    g_lines.clear();
    ASSERT_EQ(ka_pal_compute_tnr_scale_1_0(&run_, nullptr, &p_), 0);
    ExpectBypass("no input");
    EXPECT_TRUE(Logged("tnr_scale_1_0 uses defaults"));
}

} // namespace
