// The edge-enhancement curve kernels: see's Gaussian curve at the defaults and its limits, see2's neutral record.
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_see.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// Runs the curve kernels on a parameter record prefilled with 0x5A bytes, so a field that a kernel
// leaves alone still reads as kPattern. Each test starts from the default input, changes a few
// fields, calls the kernel and reads back the 64 curve entries, in some cases with the edge
// fields. SetUp fills the record once per test, so a test that makes several calls must refill it
// itself if old values could pass for new ones.
constexpr int32_t kPattern = 0x5A5A5A5A;

class PalSee : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ka_pal_set_input_defaults(10947, &input_);
        run_.kernel_uuid = 15281;
        run_.enable = 1;
        std::memset(&p_, 0x5A, sizeof p_);
    }
    ka_pal_see_input input_{};
    ka_isp_vyr_run_kernels run_{};
    ka_pal_see_params p_{};
};

TEST_F(PalSee, DefaultCurve)
{
    input_.edge_max = 30;
    input_.edge_thres = 5;
    ASSERT_EQ(ka_pal_compute_see(&run_, &input_, &p_), 0);
    EXPECT_EQ(p_.alpha_curve[0], 4721);
    int peak = 0;
    for (int i = 1; i < 64; ++i)
    {
        // The strict comparison keeps the first of equal maxima, so a flat top would report its
        // lowest index.
        if (p_.alpha_curve[i] > p_.alpha_curve[peak])
        {
            peak = i;
        }
    }
    EXPECT_EQ(peak, 19);
    EXPECT_EQ(p_.alpha_curve[19], 25585);
    for (int i = 61; i < 64; ++i)
    {
        EXPECT_EQ(p_.alpha_curve[i], 4700) << i;
    }
    EXPECT_EQ(p_.edge_max, 30);
    EXPECT_EQ(p_.edge_thres, 5);
}

TEST_F(PalSee, ZeroWidthGivesTheFloor)
{
    input_.alpha_width = 0;
    input_.alpha_shift = 0; // x is exactly 0 at entry 0
    ASSERT_EQ(ka_pal_compute_see(&run_, &input_, &p_), 0);
    EXPECT_EQ(p_.alpha_curve[0], 0);
    for (int i = 1; i < 64; ++i)
    {
        // Away from x = 0 a curve without width drops straight to 4700, the level the default
        // curve settles at in its last three entries.
        ASSERT_EQ(p_.alpha_curve[i], 4700) << i;
    }
}

TEST_F(PalSee, CurveIsClampedToItsField)
{
    // Entry 19 is the peak found by DefaultCurve; alpha_shift still has its default here, so the
    // peak has not moved. The limit, 32767, is 2^15 - 1.
    input_.alpha = 255;
    input_.alpha_bias = 255;
    ASSERT_EQ(ka_pal_compute_see(&run_, &input_, &p_), 0);
    EXPECT_EQ(p_.alpha_curve[19], 32639); // the largest tuned value stays under the field's limit
    input_.alpha = 256;                   // one past the tuning range reaches it
    ASSERT_EQ(ka_pal_compute_see(&run_, &input_, &p_), 0);
    EXPECT_EQ(p_.alpha_curve[19], 32767);
    input_.alpha_bias = 0;
    input_.alpha_shift = 255;
    input_.alpha_width = 255;
    ASSERT_EQ(ka_pal_compute_see(&run_, &input_, &p_), 0);
    for (int i = 0; i < 64; ++i)
    {
        ASSERT_LE(p_.alpha_curve[i], 32767) << i;
        ASSERT_GE(p_.alpha_curve[i], 0) << i;
    }
}

TEST_F(PalSee, BypassDisabledAndMissing)
{
    struct Case
    {
        const char *what;
        int32_t bypass, enable;
        bool run;
        int32_t edge_max;
    };
    // The last case leaves bypass at 0 and enable at 1, so the null run kernel alone explains the
    // zero curve. It also leaves edge_max unwritten, where the other two still store the default
    // 14.
    for (const Case &c : {Case{"bypass", 1, 1, true, 14}, Case{"disabled", 0, 0, true, 14},
                          Case{"no run kernel", 0, 1, false, kPattern}})
    {
        std::memset(&p_, 0x5A, sizeof p_);
        input_.bypass = c.bypass;
        run_.enable = c.enable;
        ASSERT_EQ(ka_pal_compute_see(c.run ? &run_ : nullptr, &input_, &p_), 0);
        for (int i = 0; i < 64; ++i)
        {
            ASSERT_EQ(p_.alpha_curve[i], 0) << c.what << " " << i;
        }
        EXPECT_EQ(p_.edge_max, c.edge_max) << c.what;
    }
    EXPECT_EQ(ka_pal_compute_see(&run_, &input_, nullptr), -1);
}

TEST_F(PalSee, See2IsNeutral)
{
    ka_pal_see2_input in2{};
    ka_pal_set_input_defaults(38585, &in2);
    // A value other than the default shows that the input is not copied: the record must still
    // hold 14.
    in2.edge_max = 99;
    ASSERT_EQ(ka_pal_compute_see2(&run_, &in2, &p_), 0);
    for (int i = 0; i < 64; ++i)
    {
        ASSERT_EQ(p_.alpha_curve[i], 0) << i;
    }
    EXPECT_EQ(p_.edge_max, 14);
    EXPECT_EQ(p_.edge_thres, 2);
    EXPECT_EQ(ka_pal_compute_see2(nullptr, nullptr, nullptr), -1);
}

} // namespace
