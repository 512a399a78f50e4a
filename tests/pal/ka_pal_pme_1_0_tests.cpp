// The motion-estimation kernel pme_1_0: bypass and frame size, search ranges, the homography's normalisation and
// fixed point, half resolution, and the block-height table.
#include "pal_log_capture.h"

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_pme_1_0.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

// Starts every test from the kernel's default inputs at 1920 x 1080 with the descriptor enabled; a
// test then changes just what it is about. run_ holds a pointer to res_, so a new size() takes
// effect at the next run().
class Pme : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ka_pal_set_input_defaults(4714, &tuning_);
        ka_pal_set_input_defaults(41102, &homography_);
        run_.kernel_uuid = 51711;
        run_.enable = 1;
        size(1920, 1080);
        run_.resolution_history = &res_;
        // Filling the record with 0x5A makes an int32 field the kernel did not write read back as
        // 0x5A5A5A5A, so a missing write shows up.
        std::memset(&p_, 0x5A, sizeof p_);
    }
    void size(int32_t w, int32_t h)
    {
        res_.output_width = w;
        res_.output_height = h;
    }
    int32_t run()
    {
        return ka_pal_compute_pme_1_0(&run_, &tuning_, &homography_, &p_);
    }
    // The heights are part of the homography input, so resetting that input to its defaults also
    // discards them. Call this after such a reset.
    void heights(int32_t a, int32_t b, int32_t c, int32_t d)
    {
        const int32_t v[4] = {a, b, c, d};
        std::memcpy(homography_.dest_block_size_max_y, v, sizeof v);
    }
    // The range is half open: table(0, 576) gives entries 0 to 575.
    std::vector<int32_t> table(size_t from, size_t to) const
    {
        return {p_.block_height_class + from, p_.block_height_class + to};
    }
    ka_pal_mrc_1_0_input tuning_{};
    ka_pal_pme_1_0_input homography_{};
    ka_isp_vyr_run_kernels run_{};
    ka_isp_vyr_resolution_info res_{};
    ka_pal_pme_1_0_params p_{};
};

TEST_F(Pme, NullPayload)
{
    EXPECT_EQ(ka_pal_compute_pme_1_0(&run_, &tuning_, &homography_, nullptr), -1);
}

TEST_F(Pme, CopiesAndRanges)
{
    tuning_.search_range_y = 10;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(p_.bypass, 0);
    EXPECT_EQ(p_.image_width, 1920);
    EXPECT_EQ(p_.image_height, 1080);
    // The vertical range is not a plain copy of the input: 10 is stored as 11.
    EXPECT_EQ(p_.search_range_y, 11);
    EXPECT_EQ(p_.search_range_x, 17);
    EXPECT_EQ((std::vector<int32_t>(p_.dest_block_size_max_y, p_.dest_block_size_max_y + 4)),
              (std::vector<int32_t>{44, 44, 48, 52}));
    EXPECT_EQ((std::vector<int32_t>{p_.dest_block_size_max_x, p_.iy_dest_image_min, p_.ix_dest_image_min,
                                    p_.homography_confidence, p_.no_motion_confidence}),
              (std::vector<int32_t>{160, 2, 0, 255, 255}));
    // The linear terms have 20 fractional bits, so 1048576 is 1.0 and this is the identity. The
    // corner term checked next has 16, so there 65536 is 1.0.
    EXPECT_EQ((std::vector<int32_t>(p_.homography_linear, p_.homography_linear + 4)),
              (std::vector<int32_t>{1048576, 0, 0, 1048576}));
    EXPECT_EQ(p_.homography_translation[2], 65536);
}

TEST_F(Pme, BypassStates)
{
    struct Case
    {
        const char *what;
        bool descriptor;
        int32_t enable, bypass;
        bool history;
    };
    const Case cases[] = {
        {"no descriptor", false, 1, 0, true},
        {"disabled", true, 0, 0, true},
        {"input bypass", true, 1, 1, true},
        {"no history", true, 1, 0, false},
    };
    // Each pass sets enable, bypass and the history pointer again, so no case inherits the cause
    // of the one before it.
    for (const Case &c : cases)
    {
        run_.enable = c.enable;
        homography_.bypass = c.bypass;
        run_.resolution_history = c.history ? &res_ : nullptr;
        // 2097152 is 2.0, which differs from the identity's 1048576, so the check below proves
        // that this input was stored and not a default.
        homography_.homography_matrix[0] = 2097152;
        ASSERT_EQ(ka_pal_compute_pme_1_0(c.descriptor ? &run_ : nullptr, &tuning_, &homography_, &p_), 0) << c.what;
        // A bypassed record reports 3840 x 2160 even when the descriptor still points at the 1920
        // x 1080 history.
        EXPECT_EQ((std::vector<int32_t>{p_.bypass, p_.image_width, p_.image_height}),
                  (std::vector<int32_t>{1, 3840, 2160}))
            << c.what;
        EXPECT_EQ(p_.homography_linear[0], 2097152) << c.what; // still stored
    }
}

TEST_F(Pme, Normalisation)
{
    {
        LogCapture log;
        homography_.homography_matrix[0] = 2097152;
        homography_.homography_matrix[4] = 2097152;
        // With 16 fractional bits 131072 is 2.0, so the whole matrix is divided by two: 2097152
        // becomes 1048576 and the corner becomes 65536. The result is still 0; the error line is
        // the one trace of the correction.
        homography_.homography_matrix[8] = 131072;
        ASSERT_EQ(run(), 0);
        ASSERT_EQ(g_lines.size(), 1u);
        EXPECT_EQ(g_lines[0], "REZIR: ERROR: homography(3, 3) != 1; normalized to 1");
        EXPECT_EQ(p_.homography_linear[0], 1048576);
        EXPECT_EQ(p_.homography_linear[3], 1048576);
        EXPECT_EQ(p_.homography_translation[2], 65536);
    }
    // Back to a corner of 1.0, so the limits below are reached without a division changing the
    // terms first.
    ka_pal_set_input_defaults(41102, &homography_);
    // Each class of term on its limit and one past it.
    homography_.homography_matrix[0] = 5000000;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(p_.homography_linear[0], 4194303);
    homography_.homography_matrix[0] = 4194303;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(p_.homography_linear[0], 4194303);
    // The limit is symmetric. -4194304 is one past it and comes out as -4194303, the mirror of the
    // upper end.
    homography_.homography_matrix[0] = -4194304;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(p_.homography_linear[0], -4194303);
    homography_.homography_matrix[0] = 1048576;
    // A perspective term has a wider limit than a linear one: 33554432 is 2^25 and is cut to 2^25
    // - 1.
    homography_.homography_matrix[6] = 33554432;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(p_.homography_perspective[0], 33554431);
    homography_.homography_matrix[6] = 0;

    // The runs above have filled the record, so it needs the pattern again before the check for
    // untouched fields.
    std::memset(&p_, 0x5A, sizeof p_);
    LogCapture log;
    homography_.homography_matrix[8] = 0;
    EXPECT_EQ(run(), -1);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: homography(3, 3) = 0 - cannot be normalized");
    // The search range is written before the corner is examined, so a failed call leaves a partly
    // filled record, not an unchanged one.
    EXPECT_EQ(p_.search_range_y, 7);
    EXPECT_EQ(p_.homography_linear[0], 0x5A5A5A5A); // the rest untouched
    EXPECT_EQ(p_.half_resolution, 0x5A5A5A5A);
}

TEST_F(Pme, HalfResolution)
{
    struct Case
    {
        int32_t w, h, half;
    };
    // Blocks are 128 x 32 pixels and partial blocks count as whole ones: 2160 / 32 = 67.5 gives 68
    // rows. A total of 2176 still runs at full resolution, 2244 does not.
    const Case cases[] = {
        {3840, 2160, 0}, // 30 x 68 = 2040 blocks
        {4096, 2304, 1}, // 32 x 72 = 2304
        {8704, 1024, 0}, // 68 x 32 = 2176: on the limit
        {8704, 1025, 1}, // 68 x 33 = 2244
        {0, 0, 0},
    };
    for (const Case &c : cases)
    {
        size(c.w, c.h);
        ASSERT_EQ(run(), 0);
        EXPECT_EQ(p_.half_resolution, c.half) << c.w << "x" << c.h;
    }
}

TEST_F(Pme, TableUntouchedWhenNoLargerBlockIsNeeded)
{
    // Identity with heights 44, 44, 48, 52: the second height equals the first.
    std::fill_n(p_.block_height_class, ka_pal_pme_1_0_blocks, 2);
    // 2 is a valid class, so limiting the values to the class range cannot change it and any
    // difference would be a write.
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(table(0, ka_pal_pme_1_0_blocks), std::vector<int32_t>(ka_pal_pme_1_0_blocks, 2));
    // Whatever the buffer held comes out in the class range.
    std::memset(&p_, 0x5A, sizeof p_);
    ASSERT_EQ(run(), 0);
    // 0x5A5A5A5A lies above the highest class, so each entry is cut to 3. The range limit
    // therefore applies even where no class is computed.
    EXPECT_EQ(table(0, ka_pal_pme_1_0_blocks), std::vector<int32_t>(ka_pal_pme_1_0_blocks, 3));
}

TEST_F(Pme, TableOfAnIdentityAndOfAShear)
{
    heights(96, 48, 64, 32); // sorted in the record
    ASSERT_EQ(run(), 0);
    EXPECT_EQ((std::vector<int32_t>(p_.dest_block_size_max_y, p_.dest_block_size_max_y + 4)),
              (std::vector<int32_t>{32, 48, 64, 96}));
    EXPECT_EQ(table(0, ka_pal_pme_1_0_blocks), std::vector<int32_t>(ka_pal_pme_1_0_blocks, 1));

    // A vertical shear of 0.2 drifts 12.8 pixels over a block, which rounds to the largest extent; with heights
    // close together that reaches class 2 over the 9 x 4 rows of 16 entries, and the rest of the table is 1.
    heights(32, 36, 40, 44);
    // 0.2 x 1048576 = 209715.2, stored without its fraction. The drift of 12.8 is this slope over
    // 64 pixels.
    homography_.homography_matrix[3] = 209715;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(table(0, 576), std::vector<int32_t>(576, 2));
    EXPECT_EQ(table(576, ka_pal_pme_1_0_blocks), std::vector<int32_t>(ka_pal_pme_1_0_blocks - 576, 1));
}

TEST_F(Pme, TableAtClassZeroWithoutAUsableModel)
{
    {
        LogCapture log;
        // Zeroing both diagonal terms makes the determinant zero while the corner stays 1.0, so
        // normalisation succeeds and the inversion is what fails. The call still returns 0.
        for (int k : {0, 4})
        {
            homography_.homography_matrix[k] = 0; // no inverse
        }
        heights(32, 48, 64, 96);
        ASSERT_EQ(run(), 0);
        EXPECT_EQ(table(0, ka_pal_pme_1_0_blocks), std::vector<int32_t>(ka_pal_pme_1_0_blocks, 0));
        ASSERT_EQ(g_lines.size(), 1u);
        EXPECT_EQ(g_lines[0], "REZIR: ERROR: ka_pal_block_utils::inverse3x3: ERROR: determinant is zero");
    }
    ka_pal_set_input_defaults(41102, &homography_);
    // The margin is 13 + 34 - 128 = -81. These heights have to follow the reset above, which would
    // overwrite them.
    heights(128, 128, 128, 128); // margin 13 + 34 - 128 is below 1
    tuning_.search_range_y = 0;
    // Without a refill the zeros of the first half would satisfy the check. An untouched table
    // would now come out as 3, so 0 proves a write.
    std::memset(&p_, 0x5A, sizeof p_);
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(table(0, ka_pal_pme_1_0_blocks), std::vector<int32_t>(ka_pal_pme_1_0_blocks, 0));
}

} // namespace
