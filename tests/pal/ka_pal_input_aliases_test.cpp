// The parameter records under the encoders' names, and the input structures, validators and defaults writers under the
// other names the defaults tables give them: each writes and clamps what the by-id engine does for its input id.
#include "pal/ka_pal_encoder_record_layouts.h"
#include "pal/ka_pal_input_aliases.h"
#include "pal/ka_pal_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace
{

// One alias under test: the id the by-id engine knows it by, and its own two functions. The
// structures differ from row to row, so the functions are held behind void pointers to fit one
// table.
struct AliasRow
{
    uint32_t id;
    void (*set_defaults)(void *);
    bool (*validate)(void *);
};

// Gives a typed defaults writer the signature stored in AliasRow. The writer is a template
// argument, so each instantiation is a real function taking void *; casting the function pointer
// and calling through the wrong type would be undefined behaviour. p must point to aligned storage
// large enough for a T.
template <typename T, void (*Set)(T *)> void SetAs(void *p)
{
    Set(static_cast<T *>(p));
}
// Same wrapping for a validator. Its result is passed on because the test compares the return
// value as well as the bytes.
template <typename T, bool (*Validate)(T *)> bool ValidateAs(void *p)
{
    return Validate(static_cast<T *>(p));
}

// The template arguments tie the three names together: a validator or setter that takes another
// structure than the one named does not compile. The macro takes the validator before the setter,
// while the braces follow the member order of AliasRow, where the setter comes first.
#define ROW(id, structure, validator, setter)                                                                          \
    {                                                                                                                  \
        id, SetAs<structure, setter>, ValidateAs<structure, validator>                                                 \
    }
// The compiler checks that the names in a row agree, but not that the id belongs to them; only the
// test below does that. Ids say nothing about kinship: 43670 is a decompand record and 43671 a
// gamma one. Rows are walked from start to end, so their order is free, and a new alias needs just
// a new row.
const AliasRow kRows[] = {
    ROW(45599, ka_pal_acm_1_1_lut_input, ka_pal_validate_input_acm_1_1_lut, ka_pal_set_input_defaults_acm_1_1_lut),
    ROW(51448, ka_pal_acm_1_1_input, ka_pal_validate_input_acm_1_1, ka_pal_set_input_defaults_acm_1_1),
    ROW(20593, ka_pal_af_awb_frstatistics_2_0_input, ka_pal_validate_input_af_awb_frstatistics_2_0,
        ka_pal_set_input_defaults_af_awb_frstatistics_2_0),
    ROW(19676, ka_pal_awbstatistics_2_0_input, ka_pal_validate_input_awbstatistics_2_0,
        ka_pal_set_input_defaults_awbstatistics_2_0),
    ROW(50162, ka_pal_b2i_bnr_1_0_input, ka_pal_validate_input_b2i_bnr_1_0, ka_pal_set_input_defaults_b2i_bnr_1_0),
    ROW(25222, ka_pal_b2i_dm_1_0_input, ka_pal_validate_input_b2i_dm_1_0, ka_pal_set_input_defaults_b2i_dm_1_0),
    ROW(22902, ka_pal_b2i_sie_1_0_input, ka_pal_validate_input_b2i_sie_1_0, ka_pal_set_input_defaults_b2i_sie_1_0),
    ROW(28866, ka_pal_bnlm_3_0_input, ka_pal_validate_input_bnlm_3_0, ka_pal_set_input_defaults_bnlm_3_0),
    ROW(65190, ka_pal_bnlm_3_2_plc_input, ka_pal_validate_input_bnlm_3_2_plc, ka_pal_set_input_defaults_bnlm_3_2_plc),
    ROW(31623, ka_pal_vyr_dvsstatistics_input, ka_pal_validate_input_vyr_dvsstatistics,
        ka_pal_set_input_defaults_vyr_dvsstatistics),
    ROW(7627, ka_pal_gdc4_2_bpp_input, ka_pal_validate_input_gdc4_2_bpp, ka_pal_set_input_defaults_gdc4_2_bpp),
    ROW(25255, ka_pal_gdc4_2_block_input, ka_pal_validate_input_gdc4_2_block, ka_pal_set_input_defaults_gdc4_2_block),
    ROW(6292, ka_pal_gdc_lut_1024_input, ka_pal_validate_input_gdc_lut_1024, ka_pal_set_input_defaults_gdc_lut_1024),
    ROW(7495, ka_pal_call_interval_input, ka_pal_validate_input_call_interval, ka_pal_set_input_defaults_call_interval),
    ROW(4573, ka_pal_cas_1_0_input, ka_pal_validate_input_cas_1_0, ka_pal_set_input_defaults_cas_1_0),
    ROW(28177, ka_pal_cas_lite_1_0_input, ka_pal_validate_input_cas_lite_1_0, ka_pal_set_input_defaults_cas_lite_1_0),
    ROW(3377, ka_pal_compand_1_0_input, ka_pal_validate_input_compand_1_0, ka_pal_set_input_defaults_compand_1_0),
    ROW(43670, ka_pal_decompand_1_0_input, ka_pal_validate_input_decompand_1_0,
        ka_pal_set_input_defaults_decompand_1_0),
    ROW(63876, ka_pal_dehaze_1_0_input, ka_pal_validate_input_dehaze_1_0, ka_pal_set_input_defaults_dehaze_1_0),
    ROW(10437, ka_pal_dol_1_0_input, ka_pal_validate_input_dol_1_0, ka_pal_set_input_defaults_dol_1_0),
    ROW(60788, ka_pal_vyr_blc_input, ka_pal_validate_input_vyr_blc, ka_pal_set_input_defaults_vyr_blc),
    ROW(43671, ka_pal_gammastar_1_input, ka_pal_validate_input_gammastar_1, ka_pal_set_input_defaults_gammastar_1),
    ROW(44420, ka_pal_gdc5_block_input, ka_pal_validate_input_gdc5_block, ka_pal_set_input_defaults_gdc5_block),
    ROW(40386, ka_pal_gdc5_input, ka_pal_validate_input_gdc5, ka_pal_set_input_defaults_gdc5),
    ROW(63024, ka_pal_gdc5_view_fixed_input, ka_pal_validate_input_gdc5_view_fixed,
        ka_pal_set_input_defaults_gdc5_view_fixed),
    ROW(45196, ka_pal_black_level_4x4_input, ka_pal_validate_input_black_level_4x4,
        ka_pal_set_input_defaults_black_level_4x4),
    ROW(31143, ka_pal_lca_grid_shift_input, ka_pal_validate_input_lca_grid_shift,
        ka_pal_set_input_defaults_lca_grid_shift),
    ROW(54762, ka_pal_linearization_lut_c_input, ka_pal_validate_input_linearization_lut_c,
        ka_pal_set_input_defaults_linearization_lut_c),
    ROW(25951, ka_pal_linearization_lut_a_input, ka_pal_validate_input_linearization_lut_a,
        ka_pal_set_input_defaults_linearization_lut_a),
    ROW(47705, ka_pal_linearization_lut_b_input, ka_pal_validate_input_linearization_lut_b,
        ka_pal_set_input_defaults_linearization_lut_b),
    ROW(8767, ka_pal_lsc_bnlm_input, ka_pal_validate_input_lsc_bnlm, ka_pal_set_input_defaults_lsc_bnlm),
    ROW(33093, ka_pal_lsc_vcud_input, ka_pal_validate_input_lsc_vcud, ka_pal_set_input_defaults_lsc_vcud),
    ROW(4787, ka_pal_lsc_xnr4_input, ka_pal_validate_input_lsc_xnr4, ka_pal_set_input_defaults_lsc_xnr4),
    ROW(39047, ka_pal_digital_gain_input, ka_pal_validate_input_digital_gain, ka_pal_set_input_defaults_digital_gain),
    ROW(33507, ka_pal_nr_level_input, ka_pal_validate_input_nr_level, ka_pal_set_input_defaults_nr_level),
    ROW(35527, ka_pal_sharpness_level_input, ka_pal_validate_input_sharpness_level,
        ka_pal_set_input_defaults_sharpness_level),
    ROW(14564, ka_pal_mrc_1_0_scd_input, ka_pal_validate_input_mrc_1_0_scd, ka_pal_set_input_defaults_mrc_1_0_scd),
    ROW(43060, ka_pal_hdr_black_level_input, ka_pal_validate_input_hdr_black_level,
        ka_pal_set_input_defaults_hdr_black_level),
    ROW(27151, ka_pal_sharpening_unsharp_input, ka_pal_validate_input_sharpening_unsharp,
        ka_pal_set_input_defaults_sharpening_unsharp),
    ROW(59701, ka_pal_sharpening_osc_limit_input, ka_pal_validate_input_sharpening_osc_limit,
        ka_pal_set_input_defaults_sharpening_osc_limit),
    ROW(57916, ka_pal_radial_center_input, ka_pal_validate_input_radial_center,
        ka_pal_set_input_defaults_radial_center),
    ROW(23067, ka_pal_rgb2yuv_coef_input, ka_pal_validate_input_rgb2yuv, ka_pal_set_input_defaults_rgb2yuv),
    ROW(34710, ka_pal_color_gains_input, ka_pal_validate_input_color_gains, ka_pal_set_input_defaults_color_gains),
    ROW(34685, ka_pal_xnr_5_1_tuning_input, ka_pal_validate_input_xnr_5_1_tuning,
        ka_pal_set_input_defaults_xnr_5_1_tuning),
    ROW(4122, ka_pal_xnr_5_1_config_input, ka_pal_validate_input_xnr_5_1_config,
        ka_pal_set_input_defaults_xnr_5_1_config),
    ROW(49371, ka_pal_xnr_5_2_tuning_input, ka_pal_validate_input_xnr_5_2_tuning,
        ka_pal_set_input_defaults_xnr_5_2_tuning),
    ROW(12685, ka_pal_xnr_5_2_config_input, ka_pal_validate_input_xnr_5_2_config,
        ka_pal_set_input_defaults_xnr_5_2_config),
};
#undef ROW

} // namespace

TEST(PalInputAliases, EveryOtherNameWritesAndClampsWhatItsIdDoes)
{
    for (const AliasRow &row : kRows)
    {
        // The engine supplies the size, so the comparison covers the record as the engine sees it.
        // A size of 0 has to stop the test: both comparisons would then cover no bytes and pass
        // without checking anything.
        const uint32_t size = ka_pal_get_input_size(row.id);
        ASSERT_GT(size, 0u) << row.id;
        // 8-byte aligned room for the structure, filled with a pattern outside most ranges.
        std::vector<uint64_t> named((size + 7) / 8), engine((size + 7) / 8);
        // Read as a 32-bit integer the pattern is 2071690107, so range limits have something to
        // clamp. Both copies start out identical, which keeps padding and fields the validator
        // does not touch equal and lets memcmp run over the whole record.
        std::memset(named.data(), 0x7B, size);
        std::memset(engine.data(), 0x7B, size);
        // The two validators must agree on their verdict and, in the comparison after it, on the
        // bytes they leave behind. The checks are EXPECT, so a mismatch names its id and the
        // remaining rows still run.
        EXPECT_EQ(row.validate(named.data()), ka_pal_validate_input(row.id, engine.data())) << row.id;
        EXPECT_EQ(0, std::memcmp(named.data(), engine.data(), size)) << row.id;

        // A clamped value can happen to equal the default. Filling both copies again with another
        // pattern keeps such a leftover from hiding a field that only one of the two writers sets.
        std::memset(named.data(), 0x5A, size);
        std::memset(engine.data(), 0x5A, size);
        row.set_defaults(named.data());
        ka_pal_set_input_defaults_by_id(row.id, engine.data());
        EXPECT_EQ(0, std::memcmp(named.data(), engine.data(), size)) << row.id;
    }
}

TEST(PalInputAliases, TheByIdSelectorWritesNothingOutsideTheIndex)
{
    // A single word is enough room because an id outside the index must write nothing. The pattern
    // would show a write to it, and ids 1 and 65535 try a value near each end of the 16-bit range.
    uint32_t word = 0xA5A5A5A5u;
    ka_pal_set_input_defaults_by_id(1, &word);
    ka_pal_set_input_defaults_by_id(65535, &word);
    EXPECT_EQ(word, 0xA5A5A5A5u);
}

// The encoders' names of the parameter records read what the kernels write.
TEST(PalEncoderRecordLayouts, RecordsReadTheWordsTheKernelsWrite)
{
    ka_isp_vyr_resolution_info info{};
    info.input_width = 1920;
    info.input_height = 1080;
    // The crop counts pixels removed at each side, so the kept size is what remains between them:
    // 1920 - 8 - 8 = 1904 and 1080 - 4 - 4 = 1072.
    info.input_crop.left = 8;
    info.input_crop.top = 4;
    info.input_crop.right = 8;
    info.input_crop.bottom = 4;
    ka_isp_vyr_run_kernels rk{};
    rk.enable = 1;
    rk.resolution_info = &info;

    ka_pal_vyr_isl_inputcrop_params crop{};
    ASSERT_EQ(ka_pal_compute_vyr_isl_inputcrop(&rk, &crop), 0);
    EXPECT_EQ(crop.crop_left, 8u);
    EXPECT_EQ(crop.crop_top, 4u);
    EXPECT_EQ(crop.kept_width, 1904u);
    EXPECT_EQ(crop.kept_height, 1072u);

    ka_pal_wb_gains_ccm_input gains{};
    // The defaults leave the other three gains at 1.0, which is 4096 in 4.12. Only red is raised,
    // to 2.0 x 4096 = 8192, so its slot can be told from the rest.
    ka_pal_set_input_defaults_wb_gains_ccm(&gains);
    gains.r = 2.0f;
    ka_pal_wb_sis_params wb;
    // The record starts with non-zero bytes, so the zeros expected in bypass and in the unused
    // slots have to come from the kernel and not from the initial state.
    std::memset(&wb, 0xA5, sizeof(wb));
    ASSERT_EQ(ka_pal_compute_wb_sis(&rk, &gains, &wb), 0);
    EXPECT_EQ(wb.bypass, 0u);
    // Gr, Gb, B and R in unsigned 4.12 at slots 0, 1, 3 and 4; the other slots 0.
    const uint32_t expected[8] = {4096, 4096, 0, 4096, 8192, 0, 0, 0};
    // This form of std::equal takes its length from expected alone, so wb_gains must have at least
    // the same eight elements.
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), std::begin(wb.wb_gains)));
    EXPECT_EQ(wb.two_bit, 1u);
}

TEST(PalEncoderRecordLayouts, TheDefectPixelRecordReadsItsFixedWordsWhereTheKernelWritesThem)
{
    ka_isp_vyr_resolution_info info{};
    // Input and output sizes are equal and both descriptor pointers below refer to this one
    // record. The sizes checked at the end therefore do not depend on which of the two the kernel
    // reads.
    info.input_width = info.output_width = 1920;
    info.input_height = info.output_height = 1080;
    ka_isp_vyr_run_kernels rk{};
    rk.enable = 1;
    rk.resolution_info = &info;
    rk.resolution_history = &info;
    ka_pal_vyr_dpc_input tuning{};
    ka_pal_set_input_defaults_vyr_dpc(&tuning);
    // make_unique value-initializes the record to zero, so the non-zero values checked below must
    // have been written by the kernel.
    auto dpc = std::make_unique<ka_pal_vyr_dpc_params>();
    ASSERT_EQ(ka_pal_compute_vyr_dpc(&rk, &tuning, dpc.get()), 0);
    // The fields are spread over the record on purpose of the layout check: a member of the wrong
    // size would shift those behind it, and they would then read a neighbouring word instead of
    // their own.
    EXPECT_EQ(dpc->fixed_blocks[1][2], 16000u);
    EXPECT_EQ(dpc->gains[31], 256u);
    EXPECT_EQ(dpc->fixed_curve_a.knots[7], 127u);
    EXPECT_EQ(dpc->pattern_modes[2][15], 5u);
    EXPECT_EQ(dpc->legacy_flags, 4u);
    EXPECT_EQ(dpc->word_11524, 1u);
    EXPECT_EQ(dpc->pattern_entries, 114u);
    // Unlike the fixed words above, these two follow the frame size set at the start of the test.
    EXPECT_EQ(dpc->output_width, 1920u);
    EXPECT_EQ(dpc->output_height, 1080u);
}
