/*
 * Checks bnlm_3_1, which answers with one of two fixed records, default or zeros, instead of
 * computing from its inputs. RunBnlm31 fills the inputs that do not matter with placeholder
 * pointers, leaving the run descriptor, w12 and the output to the caller. The stored default
 * record is checked word by word first, and the other test then compares whole outputs against it.
 */
#include "pal_log_capture.h"

#include "pal/ka_pal_kernels.h"
#include "pal/ka_pal_payload_images.h"
#include "pal/kernels/ka_pal_bnlm_3.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

// Any non-null pointer stands for an input bnlm_3_1 never reads.
template <typename T> const T *Present()
{
    // Each type gets its own 64 zero bytes. They need not be as large as T, so the pointer may be
    // compared with null but must not be read through.
    static const uint64_t storage[8] = {};
    return reinterpret_cast<const T *>(storage);
}

int32_t RunBnlm31(const ka_isp_vyr_run_kernels *rk, void *w12, ka_pal_bnlm_3_params *out)
{
    // Static storage gives the required word a valid address that outlasts the call.
    static uint32_t word = 0;
    return ka_pal_compute_bnlm_3_1(rk, Present<ka_pal_bnlm_input>(), Present<ka_pal_wb_gains_input>(), &word,
                                   Present<ka_pal_shading_table_input>(), Present<ka_pal_luma_coefs_input>(),
                                   Present<ka_pal_ccm_gains_input>(), Present<ka_pal_nr_setting_input>(),
                                   Present<ka_pal_sve_input>(), Present<ka_pal_exposure_input>(), w12,
                                   Present<ka_pal_black_level_input>(), Present<ka_pal_dol_input>(), out);
}

TEST(Bnlm31, DefaultImageHoldsItsFixedWords)
{
    const auto &w = ka_pal_bnlm_3_1_default_record.words;
    EXPECT_EQ(w[26], 1);
    EXPECT_EQ(w[27], 13);
    EXPECT_EQ(w[30], 28);
    EXPECT_EQ(w[31], 0);
    EXPECT_EQ(w[34], 315);
    EXPECT_EQ(w[166], 317);
    EXPECT_EQ(w[185], 6400);
    EXPECT_EQ(w[192], 6400);
    EXPECT_EQ(w[213], -65536);
    EXPECT_EQ(w[359], 0);
    // Curve 1 the square-root table, curves 2 and 3 the identity with unit slopes.
    EXPECT_EQ(w[221 + 15], 32609);
    EXPECT_EQ(w[237 + 14], 2600);
    EXPECT_EQ(w[252], 37837);
    const int identity[16] = {0,     2184,  4369,  6553,  8738,  10922, 13107, 15291,
                              17476, 19660, 21845, 24029, 26214, 28398, 30583, 32767};
    // Both identity curves share one layout from their first word: 16 positions, 15 values at +16
    // and 15 slopes at +31. Values repeat the positions, and 32 is a slope of one.
    for (int first : {267, 313})
    {
        for (int i = 0; i < 16; ++i)
        {
            EXPECT_EQ(w[first + i], identity[i]) << first << " " << i;
        }
        for (int i = 0; i < 15; ++i)
        {
            EXPECT_EQ(w[first + 16 + i], identity[i]);
            EXPECT_EQ(w[first + 31 + i], 32);
        }
    }
    const ka_pal_payload_image *image = ka_pal_find_payload_image("bnlm_3_1", "default");
    ASSERT_NE(image, nullptr);
    // 360 words of 4 bytes, so w[359] above is the last one.
    EXPECT_EQ(image->image->size, 1440u);
    ASSERT_NE(ka_pal_find_payload_image("bnlm_3_1", "disabled"), nullptr);
}

TEST(Bnlm31, EnableAndMissingArguments)
{
    ka_isp_vyr_run_kernels rk{};
    uint32_t w12 = 0;
    ka_pal_bnlm_3_params out;
    const ka_pal_bnlm_3_params zeros{};

    // The pattern differs from both possible answers, so a call that wrote nothing could not pass.
    std::memset(&out, 0x5a, sizeof(out));
    EXPECT_EQ(RunBnlm31(&rk, &w12, &out), 0); // enable 0, all present: zeros
    EXPECT_EQ(std::memcmp(&out, &zeros, sizeof(out)), 0);

    // The check for missing inputs comes before the one for enable: rk.enable is still 0 here, yet
    // the default is written and not zeros.
    EXPECT_EQ(RunBnlm31(&rk, nullptr, &out), 0); // a missing word keeps the default
    EXPECT_EQ(std::memcmp(&out, &ka_pal_bnlm_3_1_default_record, sizeof(out)), 0);

    rk.enable = 1;
    std::memset(&out, 0x5a, sizeof(out));
    EXPECT_EQ(RunBnlm31(&rk, &w12, &out), 0);
    EXPECT_EQ(std::memcmp(&out, &ka_pal_bnlm_3_1_default_record, sizeof(out)), 0);

    EXPECT_EQ(RunBnlm31(nullptr, &w12, &out), 0);
    EXPECT_EQ(std::memcmp(&out, &ka_pal_bnlm_3_1_default_record, sizeof(out)), 0);

    LogCapture capture;
    // With nowhere to write, the call reports failure and logs exactly one line.
    EXPECT_EQ(RunBnlm31(&rk, &w12, nullptr), -1);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: bnlm_3_1: no valid output pointer.");
}

} // namespace
