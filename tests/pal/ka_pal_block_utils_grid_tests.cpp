/*
 * Pins the arithmetic behind statistics grids: block size and cell count, placement in the frame,
 * exposure weights, channel maps and filter defaults. The tests build small run-kernel and
 * colour-filter records on the stack, pass pointers to them and compare the numbers written back.
 * The sizing functions yield a cell count and a block log2, and the placement functions take such
 * a pair and centre the grid in the frame. Where a failure is logged, the lines are read back from
 * g_lines, so the wording and order of the messages are fixed here too.
 */
#include "pal_log_capture.h"

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_run_info.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{

using namespace ka_pal_block_utils;

TEST(StatisticsGridUtils, GridSizes)
{
    // The cases fit the smallest block whose cell count, rounded down, stays within max_cells:
    // 4000 / 64 = 62 is too many for 32, 4000 / 128 = 31 fits, so log2 is 7. Size 127 is held at
    // 16 cells of 8 pixels, 128 in all, so a grid can come out larger than the size given.
    struct Case
    {
        int32_t size, min_cells, max_cells;
        uint32_t min_log2, max_log2, cells, log2;
    } cases[] = {
        {4000, 16, 32, 3, 8, 31, 7},       {32 * 256, 16, 32, 3, 8, 32, 8}, // exactly the maxima
        {16 * 8 - 1, 16, 32, 3, 8, 16, 3},                                  // one below the minima
        {1080, 16, 24, 3, 8, 16, 6},       {1920 / 2, 16, 32, 3, 8, 30, 5},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.size);
        uint32_t cells = 0, log2 = 0;
        calc_grid_and_block_size(c.size, c.min_cells, c.max_cells, c.min_log2, c.max_log2, &cells, &log2);
        EXPECT_EQ(cells, c.cells);
        EXPECT_EQ(log2, c.log2);
    }
    EXPECT_EQ(find_best_block_log2(4000, 8, 3, 32, 16), 7u);
    // With the largest log2 at 2, below the smallest at 3, the smallest wins.
    EXPECT_EQ(find_best_block_log2(4000, 2, 3, 32, 16), 3u);

    uint32_t cells = 0, log2 = 0;
    // 1000 / 32 gives 31 whole blocks, which become 30, an even count.
    calc_aligned_grid_and_block_size(1000, 16, 32, 3, 8, 5, &cells, &log2, 1);
    EXPECT_EQ(cells, 30u);
    EXPECT_EQ(log2, 5u);
    // With blocks of 64 pixels 62 cells would fit, but the count stops at 32, so this grid spans
    // 2048 of the 4000 pixels.
    calc_aligned_grid_and_block_size(4000, 16, 32, 3, 8, 5, &cells, &log2, 1);
    EXPECT_EQ(cells, 32u);
    EXPECT_EQ(log2, 6u);
}

TEST(StatisticsGridUtils, Log2Ratio)
{
    // The logarithm is rounded to the nearest integer: log2(3 / 4) = -0.415 gives 0. The upper
    // bound is passed before the lower one.
    EXPECT_EQ(calc_log2_ratio_clamped(3, 4, 8, -8), 0);
    EXPECT_EQ(calc_log2_ratio_clamped(1, 4, 8, -8), -2);
    EXPECT_EQ(calc_log2_ratio_clamped(4096, 1, 8, 3), 8);
    // No finite logarithm: a bound, never a conversion of infinity or NaN.
    EXPECT_EQ(calc_log2_ratio_clamped(5, 0, 8, -8), 8);
    EXPECT_EQ(calc_log2_ratio_clamped(0, 5, 8, -8), -8);
    EXPECT_EQ(calc_log2_ratio_clamped(0, 0, 8, -8), -8);
    // The numerator is read as signed, so 0xFFFFFFFF is -1, and a negative ratio ends at the lower
    // bound.
    EXPECT_EQ(calc_log2_ratio_clamped(0xFFFFFFFFu, 4, 8, -8), -8); // -1 / 4
    // The lower bound first, then the upper one: bounds given the wrong way round answer the upper bound.
    EXPECT_EQ(calc_log2_ratio_clamped(3, 4, 2, 5), 2);
    EXPECT_EQ(calc_log2_ratio_clamped(4096, 1, 2, 5), 2);
    EXPECT_EQ(calc_log2_ratio_clamped(0, 5, 2, 5), 2);
    // On the bounds themselves: 2^3 gives 3 inside [3, 8], 2^8 gives the upper bound 8.
    EXPECT_EQ(calc_log2_ratio_clamped(8, 1, 8, 3), 3);
    EXPECT_EQ(calc_log2_ratio_clamped(256, 1, 8, 3), 8);
}

TEST(StatisticsGridUtils, Placement)
{
    ka_isp_vyr_resolution_info history{};
    history.output_width = 1000;
    history.output_height = 600;
    ka_isp_vyr_run_kernels rk{};
    rk.resolution_history = &history;
    uint32_t xs = 0, xe = 0, ys = 0, ye = 0;
    LogCapture log;
    // 30 blocks of 32 pixels take 960 of the 1000 columns. The 40 left over are split, so x runs
    // from 20 to 20 + 960 - 1 = 979. In y, 16 x 32 = 512 of 600 rows leaves 88 and a start of 44.
    EXPECT_TRUE(calculate_statistics_x_y_start_end_params(&rk, 0, 0, 30, 5, 16, 5, &xs, &xe, &ys, &ye, 2, 0));
    EXPECT_EQ(xs, 20u);
    EXPECT_EQ(xe, 979u);
    EXPECT_EQ(ys, 44u);
    EXPECT_EQ(ye, 555u);
    EXPECT_TRUE(g_lines.empty());

    // The x check fails first and returns before y is written, so these markers must survive.
    ys = ye = 77;
    // The minimum start of 43 outweighs the centred 20 and is rounded up to a multiple of 4, which
    // gives 44 and an end of 44 + 960 - 1 = 1003. The rejected x values are still written, so a
    // caller has to look at the return value before using them.
    EXPECT_FALSE(calculate_statistics_x_y_start_end_params(&rk, 43, 0, 30, 5, 16, 5, &xs, &xe, &ys, &ye, 2, 0));
    EXPECT_EQ(xs, 44u);
    EXPECT_EQ(xe, 1003u);
    EXPECT_EQ(ys, 77u);
    ASSERT_EQ(g_lines.size(), 2u);
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: ka_pal_block_utils::calculate_statistics_x_y_start_end_params: ERROR: "
                          "a_x_end=1003 > input_frame_width=1000 (a_x_start=44, a_grid_width=30, a_block_width=5)");
    EXPECT_EQ(g_lines[1], "REZIR: ERROR: ka_pal_block_utils::calculate_statistics_x_y_start_end_params: ERROR: "
                          "a_x_start=44 (min_x_start=43, uncovered_x_pixels=40, alignment=4, sensor_mode=2, "
                          "width_halved=0)");

    // The AE variant takes its width from the caller and halves it on request; a grid too tall fails on y.
    g_lines.clear();
    // 1000 halved is 500, and 15 x 32 = 480 leaves 20, so x starts at 10 and ends at 489. In y, 20
    // x 32 = 640 rows do not fit into 600; by then the x results are already written.
    EXPECT_FALSE(ae_statistics_2_calculate_statistics_x_y_start_end_params(&rk, 0, 0, 15, 5, 20, 5, &xs, &xe, &ys, &ye,
                                                                           1, 1, 1000));
    EXPECT_EQ(xs, 10u);
    EXPECT_EQ(xe, 489u);
    ASSERT_EQ(g_lines.size(), 2u);
    EXPECT_NE(g_lines[0].find("a_y_end="), std::string::npos);
    EXPECT_NE(g_lines[1].find("ae_statistics_2_calculate_statistics_x_y_start_end_params: ERROR: a_y_start="),
              std::string::npos);
}

// Builds a record whose pattern is uniform when first equals rest and otherwise differs in its
// first cell. The memset has to come before the single write, which it would overwrite.
ka_cmc_color_filter_record Cfa(uint16_t code, uint8_t first, uint8_t rest)
{
    ka_cmc_color_filter_record cfa{};
    cfa.color_order = code;
    std::memset(cfa.pattern, rest, 16);
    cfa.pattern[0] = first;
    return cfa;
}

TEST(StatisticsGridUtils, AeHelpers)
{
    const ka_cmc_color_filter_record uniform = Cfa(0, 1, 1), quad = Cfa(129, 0, 1), mixed = Cfa(5, 0, 1);
    uint32_t mode = 0;
    uint8_t qa = 0, qb = 0;
    ae_statistics_2_get_sensor_mode(&uniform, &mode, &qa, &qb);
    EXPECT_EQ(mode, 1u);
    ae_statistics_2_get_sensor_mode(&quad, &mode, &qa, &qb);
    EXPECT_EQ(mode, 2u);
    EXPECT_EQ(qa, 1);
    EXPECT_EQ(qb, 1);
    EXPECT_TRUE(ae_statistics_2_pattern_rows_mixed(&mixed, 0));
    EXPECT_FALSE(ae_statistics_2_pattern_rows_mixed(&mixed, 1));
    EXPECT_FALSE(ae_statistics_2_pattern_rows_mixed(&uniform, 0));

    uint32_t map[16];
    using Map = std::vector<uint32_t>;
    // The maps are 4x4 tables by rows. In mode 1 channels 0 to 3 form a 2x2 cell that repeats. In
    // mode 2 channels 4 to 7 form a second cell: beside the first with flags 0 and 0, in a
    // checkerboard with 1 and 1, and below it with 1 and 0.
    ae_statistics_2_set_channel_map(&uniform, 1, 0, 0, map);
    EXPECT_EQ(Map(map, map + 16), (Map{0, 2, 0, 2, 1, 3, 1, 3, 0, 2, 0, 2, 1, 3, 1, 3}));
    ae_statistics_2_set_channel_map(&mixed, 2, 0, 0, map);
    EXPECT_EQ(Map(map, map + 16), (Map{0, 2, 4, 6, 1, 3, 5, 7, 0, 2, 4, 6, 1, 3, 5, 7}));
    ae_statistics_2_set_channel_map(&quad, 2, 1, 1, map);
    EXPECT_EQ(Map(map, map + 16), (Map{0, 2, 4, 6, 1, 3, 5, 7, 4, 6, 0, 2, 5, 7, 1, 3}));
    ae_statistics_2_set_channel_map(&quad, 2, 1, 0, map);
    EXPECT_EQ(Map(map, map + 16), (Map{0, 2, 0, 2, 1, 3, 1, 3, 4, 6, 4, 6, 5, 7, 5, 7}));

    uint32_t values[8];
    ae_statistics_2_set_channel_values(values, 0, 1);
    EXPECT_EQ(Map(values, values + 8), (Map{7, 7, 7, 7, 0, 0, 0, 0}));
    uint32_t w = 0, h = 0;
    // 959 is 1921 halved and rounded down to 960, less 1; subtracting before halving would give
    // 960. The height loses 2 and is not halved.
    ae_statistics_2_calc_frame_size(1921, 1080, 1, 2, 1, &w, &h);
    EXPECT_EQ(w, 959u);
    EXPECT_EQ(h, 1078u);
}

TEST(StatisticsGridUtils, AeWeightGrid)
{
    // Cells are dealt out in turn: cell k goes to array k % 8, entry k / 8. Eight arrays of 96
    // entries hold 768 cells, which the 32 x 24 grid below fills exactly.
    uint32_t arrays[8][96];
    uint32_t *out[8];
    for (int a = 0; a < 8; ++a)
    {
        out[a] = arrays[a];
    }
    // Marks the arrays before a call, so that neither skipped entries nor results of the previous
    // call can pass for new ones.
    auto reset = [&] { std::memset(arrays, 0xEE, sizeof(arrays)); };
    std::vector<uint8_t> weights(16 * 16);
    for (size_t i = 0; i < weights.size(); ++i)
    {
        weights[i] = static_cast<uint8_t>(i % 20);
    }
    ka_pal_ae_weight_grid grid{16, 16, weights.data()};
    reset();
    set_ae_weight_grid(&grid, 256, 768, 16, 16, 0, 15, out);
    EXPECT_EQ(arrays[0][0], 0u);
    EXPECT_EQ(arrays[0][1], 8u);  // the ninth weight
    EXPECT_EQ(arrays[7][1], 15u); // weight 15
    EXPECT_EQ(arrays[0][2], 15u); // weight 16 clamped
    // 16 x 16 cells need 256 / 8 = 32 entries per array, so entry 32 is the first one left alone.
    EXPECT_EQ(arrays[0][32], 0xEEEEEEEEu);
    reset();
    set_ae_weight_grid(&grid, 256, 768, 32, 24, 0, 15, out);
    // Resampling 16 x 16 to 32 x 24 keeps the corners: the last output cell takes the last input
    // weight, 255 % 20 = 15.
    EXPECT_EQ(arrays[7][95], std::min<uint32_t>(weights[255], 15));
    EXPECT_EQ(arrays[0][0], 0u);

    // Unusable grids and an output larger than the eight arrays get weights of 1.
    ka_pal_ae_weight_grid small{8, 8, weights.data()}, none{16, 16, nullptr};
    // 40 x 40 = 1600 cells exceed the 768 available, and an output one cell wide is turned down as
    // well.
    for (auto [g, ow, oh] : {std::tuple{&small, 8u, 8}, {&none, 16u, 16}, {&grid, 40u, 40}, {&grid, 1u, 16}})
    {
        reset();
        set_ae_weight_grid(g, 256, 768, ow, oh, 0, 15, out);
        // The fallback fills the arrays to their end, even for the 8 x 8 output, which would need
        // just 8 entries of each.
        EXPECT_EQ(arrays[3][95], 1u);
        EXPECT_EQ(arrays[0][0], 1u);
    }
    reset();
    set_ae_weight_grid(nullptr, 256, 768, 16, 16, 0, 15, out);
    EXPECT_EQ(arrays[5][50], 1u);

    // 16 x 16 sits on the lower limits, which are inclusive. A null grid and a grid with null
    // weights both answer false.
    EXPECT_TRUE(is_grid_size_valid(&grid, 16, 32, 16, 24));
    EXPECT_FALSE(is_grid_size_valid(&small, 16, 32, 16, 24));
    EXPECT_FALSE(is_grid_size_valid(&none, 16, 32, 16, 24));
    EXPECT_FALSE(is_grid_size_valid(nullptr, 16, 32, 16, 24));
}

TEST(StatisticsGridUtils, FilterResponseHelpers)
{
    ka_isp_vyr_resolution_info history{};
    ka_isp_vyr_run_kernels rk{};
    rk.resolution_history = &history;
    // The class limits are inclusive: 3264 is the last width of class 0 and 4616 the last of class
    // 1.
    for (auto [width, expected] : {std::pair{3264, 0u}, {3265, 1u}, {4616, 1u}, {4617, 2u}})
    {
        history.output_width = width;
        uint32_t c = 9;
        get_frame_width_class(&rk, &c);
        EXPECT_EQ(c, expected) << width;
    }
    uint32_t out = 0;
    // The cases fit a limit of 32 cells per slice: 2 rows x 16 = 32 passes, 3 x 16 = 48 falls back
    // to one row, and 33 cells in a single row cannot be reduced further, so that call fails with
    // a message.
    EXPECT_TRUE(pal::ka_pal_common_calculate_af_awb_frstatistics_grid_height_per_slice(2, 16, &out));
    EXPECT_EQ(out, 2u);
    EXPECT_TRUE(pal::ka_pal_common_calculate_af_awb_frstatistics_grid_height_per_slice(3, 16, &out));
    EXPECT_EQ(out, 1u);
    LogCapture log;
    EXPECT_FALSE(pal::ka_pal_common_calculate_af_awb_frstatistics_grid_height_per_slice(1, 33, &out));
    EXPECT_EQ(out, 1u);
    EXPECT_EQ(g_lines, std::vector<std::string>{"REZIR: ERROR: pal::ka_pal_common_calculate_af_awb_frstatistics_"
                                                "grid_height_per_slice: ERROR, grid_height_per_slice & grid_width are "
                                                "not valid!"});

    using V = std::vector<uint32_t>;
    uint32_t shifts[7];
    // In both calls the common shift equals the larger argument, 8 and then 7, and entries 2 and 3
    // are 3 lower.
    af_awb_fr_set_shifts(6, 8, shifts);
    EXPECT_EQ(V(shifts, shifts + 7), (V{8, 8, 5, 5, 8, 8, 8}));
    af_awb_fr_set_shifts(7, 2, shifts);
    EXPECT_EQ(V(shifts, shifts + 7), (V{7, 7, 4, 4, 7, 7, 7}));

    uint32_t coefficients[7][6], thresholds[7], norm[7];
    // The helper takes arrays of pointers with one entry per filter: six coefficients behind a
    // pointer in c, a single threshold behind a pointer in t. They must be set before the call.
    uint32_t *c[7], *t[7];
    for (int f = 0; f < 7; ++f)
    {
        c[f] = coefficients[f];
        t[f] = &thresholds[f];
    }
    af_awb_fr_set_filter_defaults(c, t, norm);
    EXPECT_EQ(V(coefficients[1], coefficients[1] + 6), (V{6, 1, 15, 35, 51, 192}));
    EXPECT_EQ(V(coefficients[6], coefficients[6] + 6), (V{12, 19, 26, 33, 37, 254}));
    EXPECT_EQ(V(thresholds, thresholds + 7), (V{1023, 510, 1023, 510, 1023, 1023, 1023}));
    EXPECT_EQ(V(norm, norm + 7), V(7, 9));

    uint32_t a, b, cc, d, e[4], g[4];
    af_awb_fr_set_defaults(&a, &b, &cc, &d, e, g);
    EXPECT_EQ((V{a, b, cc, d, e[3], g[0]}), (V{33, 33, 1, 1, 5, 5}));
    af_awb_fr_set_default_color_masks(&a, &b, &cc);
    EXPECT_EQ((V{a, b, cc}), (V{2570, 41120, 20560}));
    uint32_t q[4][4];
    af_awb_fr_set_default_values_8(q[0], q[1], q[2], q[3]);
    EXPECT_EQ(q[3][3], 8u);
    const uint32_t value = 6;
    copy_value_to_four(&value, &a, &b, &cc, &d);
    EXPECT_EQ((V{a, b, cc, d}), (V{6, 6, 6, 6}));
    // The four outputs still hold 6 here, so a sum of 0 shows that a null source writes zeros and
    // does not skip the copy.
    copy_value_to_four(nullptr, &a, &b, &cc, &d);
    EXPECT_EQ(a + b + cc + d, 0u);
}

TEST(StatisticsGridUtils, ColourFilterHelpers)
{
    uint32_t mode = 0, flag = 9;
    // A missing filter record counts as a plain pattern: mode 1 here, and flag 0 below.
    get_sensor_mode(nullptr, &mode);
    EXPECT_EQ(mode, 1u);
    const ka_cmc_color_filter_record bayer = Cfa(1, 1, 1), quad = Cfa(130, 1, 1), ir = Cfa(257, 1, 1);
    get_sensor_mode(&bayer, &mode);
    EXPECT_EQ(mode, 1u);
    get_sensor_mode(&quad, &mode);
    EXPECT_EQ(mode, 2u);
    get_awb_pattern_flag(nullptr, &flag);
    EXPECT_EQ(flag, 0u);
    get_awb_pattern_flag(&ir, &flag);
    EXPECT_EQ(flag, 1u);
    get_awb_pattern_flag(&bayer, &flag);
    EXPECT_EQ(flag, 0u);

    // Code 2 is reset when its pattern is uniform, code 6 when the flag is set, and code 300 stays
    // even with the flag. Code 129 is reset with either pattern, and its mixed pattern is cleared
    // too.
    struct Case
    {
        ka_cmc_color_filter_record cfa;
        uint8_t flag;
        bool resets, pattern_zeroed;
    } cases[] = {
        {Cfa(2, 1, 1), 0, true, false},  {Cfa(2, 0, 1), 0, false, false}, // mixed 2x2: kept
        {Cfa(6, 1, 1), 0, false, false}, {Cfa(6, 1, 1), 1, true, false},   {Cfa(300, 1, 1), 1, false, false},
        {Cfa(129, 0, 1), 0, true, true}, {Cfa(129, 1, 1), 0, true, false},
    };
    for (Case c : cases)
    {
        SCOPED_TRACE(c.cfa.color_order);
        uint8_t ids[16];
        std::memset(ids, 3, sizeof(ids));
        // The call may overwrite color_order, so the old code is saved first for the comparison.
        const uint16_t code = c.cfa.color_order;
        reset_color_order(&c.cfa, ids, c.flag);
        EXPECT_EQ(c.cfa.color_order, c.resets ? 0 : code);
        EXPECT_EQ(ids[15], c.resets ? 0 : 3);
        EXPECT_EQ(c.cfa.pattern[15], c.pattern_zeroed ? 0 : 1);
    }

    uint32_t table[16];
    for (uint32_t i = 0; i < 16; ++i)
    {
        table[i] = i;
    }
    // The offsets work modulo 4: 5 shifts the columns by 1 and 6 shifts the rows by 2, both
    // wrapping. Entry 15 therefore comes from row (3 + 2) % 4 = 1, column (3 + 1) % 4 = 0.
    EXPECT_EQ(remap_cmc_pattern_to_crop(table, 5, 6), 0);
    EXPECT_EQ(table[0], 9u);  // old[2][1]
    EXPECT_EQ(table[15], 4u); // old[1][0]
    for (uint32_t i = 0; i < 16; ++i)
    {
        table[i] = i;
    }
    // Columns move left by one and the first wraps to the end. The row step then works on that
    // result: entry 0 becomes 5, from old row 1, column 1, and the former top row lands at entry
    // 12.
    rotate_table4x4_columns(table);
    EXPECT_EQ(table[0], 1u);
    EXPECT_EQ(table[3], 0u);
    rotate_table4x4_rows(table);
    EXPECT_EQ(table[0], 5u);
    EXPECT_EQ(table[12], 1u);
}

TEST(StatisticsGridUtils, ScaleFactors)
{
    ka_isp_vyr_resolution_info history{};
    history.input_width = 4000;
    history.input_height = 3000;
    // The crop is taken off before dividing: 1900 / (4000 - 200) and 1440 / (3000 - 120) are both
    // 0.5, while the full width would give 0.475.
    history.input_crop = {100, 60, 100, 60};
    history.output_width = 1900;
    history.output_height = 1440;
    ka_isp_vyr_run_kernels rk{};
    rk.resolution_history = &history;
    float f[3];
    calc_scale_factors(&rk, f);
    EXPECT_FLOAT_EQ(f[0], 0.5f);
    EXPECT_FLOAT_EQ(f[1], 0.5f);
    EXPECT_FLOAT_EQ(f[2], 0.5f);
}

} // namespace
