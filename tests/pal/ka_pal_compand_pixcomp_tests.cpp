// The two image-only kernels: compand_1_0 and pixcomp_1_0 write their default image, and their disabled-state
// image over it when the run kernel switches them off.
#include "pal_log_capture.h"

#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_kernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

// The buffer starts at zero, so a word the setter leaves alone reads 0 in the expected image.
std::vector<int32_t> Image(void (*setter)(void *), size_t words)
{
    std::vector<int32_t> w(words, 0);
    setter(w.data());
    return w;
}

struct Case
{
    bool descriptor;
    bool input;
    uint32_t enable;
    bool disabled; // the disabled-state image follows the defaults
};

TEST(CompandPixcomp, DisabledOnlyWithTheRunKernelSwitchingThemOff)
{
    static const Case cases[] = {
        {false, false, 0, false},                          // the compute-all path
        {false, true, 0, false},  {true, false, 0, false}, // compand needs both to switch off
        {true, true, 0, true},    {true, true, 1, false},
    };
    const std::vector<int32_t> compand_on = Image(ka_pal_set_output_defaults_compand_1_0, 40);
    // Compand's disabled image is expected to be zero in all 40 words.
    const std::vector<int32_t> zeros(40, 0);
    std::vector<int32_t> pixcomp_off = Image(ka_pal_set_output_defaults_pixcomp_1_0, 148);
    // This has to run after the defaults: word 19 goes from 128 to 1 here, and the opposite order
    // would bring 128 back.
    ka_pal_set_output_disabled_pixcomp_1_0(pixcomp_off.data());
    const std::vector<int32_t> pixcomp_on = Image(ka_pal_set_output_defaults_pixcomp_1_0, 148);
    // Only its address matters to the cases: they vary whether the input is present, never its
    // content.
    static const uint64_t enable_input = 0;
    for (const Case &c : cases)
    {
        ka_isp_vyr_run_kernels rk{};
        rk.enable = c.enable;
        // The fill pattern does two jobs. A word the kernel fails to write stays 0x5A5A5A5A and
        // breaks the image comparison, even where 0 is expected, and the extra word at index 40
        // shows a write past the end.
        std::vector<int32_t> out(40 + 1, 0x5A5A5A5A);
        EXPECT_EQ(ka_pal_compute_compand_1_0(
                      c.descriptor ? &rk : nullptr,
                      c.input ? reinterpret_cast<const ka_pal_compand_input *>(&enable_input) : nullptr, out.data()),
                  0);
        EXPECT_EQ(std::vector<int32_t>(out.begin(), out.begin() + 40), c.disabled ? zeros : compand_on)
            << c.descriptor << c.input << c.enable;
        EXPECT_EQ(out[40], 0x5A5A5A5A);

        std::vector<int32_t> pix(148 + 1, 0x5A5A5A5A);
        EXPECT_EQ(ka_pal_compute_pixcomp_1_0(c.descriptor ? &rk : nullptr, pix.data()), 0);
        // For {true, false, 0} the two kernels differ: compand keeps its defaults, while pixcomp
        // switches off.
        const bool off = c.descriptor && c.enable == 0; // pixcomp has no input to wait for
        EXPECT_EQ(std::vector<int32_t>(pix.begin(), pix.begin() + 148), off ? pixcomp_off : pixcomp_on)
            << c.descriptor << c.enable;
        EXPECT_EQ(pix[148], 0x5A5A5A5A);
    }
    // Literal values pin the images themselves, since the loop takes its expectations from the
    // same library's setters.
    EXPECT_EQ(pixcomp_off[19], 1);
    EXPECT_EQ(pixcomp_off[21], 0);
    EXPECT_EQ(pixcomp_on[19], 128);
    EXPECT_EQ(pixcomp_on[147], 4095);
}

TEST(CompandPixcomp, NullOutputIsReported)
{
    LogCapture capture;
    ka_isp_vyr_run_kernels rk{};
    EXPECT_EQ(ka_pal_compute_compand_1_0(&rk, nullptr, nullptr), -1);
    EXPECT_EQ(ka_pal_compute_pixcomp_1_0(&rk, nullptr), -1);
    // Stops the test before g_lines is indexed if a line is absent.
    ASSERT_EQ(g_lines.size(), 2u);
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: compand_1_0: no valid output pointer.");
    EXPECT_EQ(g_lines[1], "REZIR: ERROR: pixcomp_1_0: no valid output pointer.");
}

} // namespace
