/*
 * Exercises the lens-shading helpers, from grid sizing and table resampling to moving sixteen
 * channel entries between colour orders. Calculate wraps the grid call and returns what it wrote;
 * given tables and outputs, the same call also resamples. Gains enter with 10 fractional bits and
 * leave as the part above 1.0 in units of 1/2048. Output buffers are reused between calls, so
 * their earlier contents show whether a call cleared them or left them alone.
 */
#include "pal_log_capture.h"

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_block_utils.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using namespace ka_pal_block_utils;

// The fields that start at 9 tell a written output from one left alone, as after the refused call
// in GridSizes.
struct Grid
{
    uint32_t bypass = 9, a = 9, b = 9, c = 9, width = 0, height = 0, log2_w = 0, log2_h = 0;
};

// Without tables and outputs the call gets sixteen null pointers for each, so just the grid is
// worked out. The records live in this stack frame, so rk and its history pointer are valid for
// the duration of the call.
Grid Calculate(int32_t out_width, int32_t out_height, int32_t mode, const uint16_t *tables[16] = nullptr,
               uint32_t *out[16] = nullptr, uint32_t in_width = 0, uint32_t in_height = 0, uint8_t pairs = 0)
{
    ka_isp_vyr_resolution_info history{};
    history.output_width = out_width;
    history.output_height = out_height;
    ka_isp_vyr_run_kernels rk{};
    rk.enable = 1;
    rk.resolution_history = &history;
    const uint16_t *no_tables[16] = {};
    uint32_t *no_out[16] = {};
    Grid g;
    lsc_calculate_grid(&rk, mode, tables ? tables : no_tables, 10, in_width, in_height, out ? out : no_out, &g.bypass,
                       &g.a, &g.b, &g.c, &g.width, &g.height, &g.log2_w, &g.log2_h, pairs);
    return g;
}

TEST(LensShadingUtils, GridSizes)
{
    // The sizes fit the blocks rounded up plus one closing point, with the width then made even:
    // 4000 / 64 gives 63 + 1 = 64, while 640 / 16 gives 40 + 1 = 41, raised to 42. The height may
    // stay odd: 480 / 8 + 1 = 61.
    struct Case
    {
        int32_t w, h, mode;
        uint32_t log2_w, log2_h, width, height;
    } cases[] = {
        {4000, 3000, 1, 6, 6, 64, 48},
        {4000, 3000, 2, 8, 7, 18, 25},
        {640, 480, 1, 4, 3, 42, 61},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.w);
        const Grid g = Calculate(c.w, c.h, c.mode);
        EXPECT_EQ(g.bypass, 0u);
        EXPECT_EQ(g.log2_w, c.log2_w);
        EXPECT_EQ(g.log2_h, c.log2_h);
        EXPECT_EQ(g.width, c.width);
        EXPECT_EQ(g.height, c.height);
        EXPECT_EQ(g.c, 4u);
    }

    LogCapture log;
    Grid g;
    lsc_calculate_grid(nullptr, 1, nullptr, 10, 0, 0, nullptr, &g.bypass, &g.a, &g.b, &g.c, &g.width, &g.height,
                       &g.log2_w, &g.log2_h, 0);
    EXPECT_EQ(g.bypass, 1u);
    EXPECT_EQ(g.a, 9u);
    EXPECT_EQ(g_lines, std::vector<std::string>{"REZIR: ERROR: LSC ERROR: error in arguments!"});
}

TEST(LensShadingUtils, Resampling)
{
    // 1024 is a gain of 1.0 and gives 0; 2048 gives (2.0 - 1.0) x 2048 = 2048. Gains below 1.0
    // stop at 0, and 65535, almost 64.0, stops at 32767.
    for (auto [gain, expected] : {std::pair{1024, 0u}, {2048, 2048u}, {512, 0u}, {65535, 32767u}})
    {
        std::vector<uint16_t> table(8 * 6, static_cast<uint16_t>(gain));
        std::vector<uint32_t> out(64 * 64, 7);
        // Rows come before columns: 6 x 8 in, 20 x 30 out.
        lsc_resample_table(table.data(), 6, 8, 10, out.data(), 20, 30);
        EXPECT_EQ(out[0], expected);
        EXPECT_EQ(out[19 * 64 + 29], expected);
        EXPECT_EQ(out[30], 7u); // the row stride is 64
    }
    // A ramp along x keeps its ends; one input row repeats for every output row.
    const std::vector<uint16_t> ramp = {1024, 1536, 2048};
    std::vector<uint32_t> out(64 * 64, 7);
    lsc_resample_table(ramp.data(), 1, 3, 10, out.data(), 4, 5);
    for (uint32_t j = 0; j < 4; ++j)
    {
        // Output columns 0, 2 and 4 fall on the three input points. The middle one is a gain of
        // 1.5, so 0.5 x 2048 = 1024.
        EXPECT_EQ(out[j * 64 + 0], 0u);
        EXPECT_EQ(out[j * 64 + 2], 1024u);
        EXPECT_EQ(out[j * 64 + 4], 2048u);
    }
    // The pair resampler averages; the free-stride one packs its rows.
    const std::vector<uint16_t> a(4, 2048), b(4, 1024);
    // Gains of 2.0 and 1.0 average to 1.5, hence 1024 again.
    lsc_resample_table_pair(a.data(), b.data(), 2, 2, 10, out.data(), 3, 3);
    EXPECT_EQ(out[64 + 1], 1024u);
    std::vector<uint32_t> packed(9, 7);
    lsc_resample_table_stride(a.data(), 2, 2, 10, packed.data(), 3, 3);
    EXPECT_EQ(packed, std::vector<uint32_t>(9, 2048u));
}

TEST(LensShadingUtils, OversizedTablesAreRefused)
{
    std::vector<uint16_t> table(129 * 128, 2048);
    std::vector<uint32_t> out(64 * 64, 7);
    lsc_resample_table(table.data(), 128, 129, 10, out.data(), 10, 10); // input beyond 128 x 128
    lsc_resample_table(table.data(), 4, 4, 10, out.data(), 65, 10);     // output beyond 64 rows
    lsc_resample_table_pair(table.data(), table.data(), 4, 4, 10, out.data(), 10, 65);
    EXPECT_EQ(out, std::vector<uint32_t>(64 * 64, 7));

    // Through the grid utility: the tables are cleared, and an oversized plane leaves them 0.
    const uint16_t *tables[16] = {table.data()};
    uint32_t *outs[16] = {out.data()};
    const Grid g = Calculate(640, 480, 1, tables, outs, 129, 128);
    EXPECT_EQ(g.width, 42u);
    EXPECT_EQ(out, std::vector<uint32_t>(64 * 64, 0));
    Calculate(640, 480, 1, tables, outs, 8, 8);
    EXPECT_EQ(out[0], 2048u);
    EXPECT_EQ(out[60 * 64 + 40], 2048u);
    // Columns 0 to 40 span the 640 pixels in blocks of 16. Column 41 just makes the width even and
    // keeps its 0.
    EXPECT_EQ(out[60 * 64 + 41], 0u);
    // Too wide a frame for the 64-cell table: the grid is reported, the tables stay 0.
    const Grid wide = Calculate(20000, 480, 1, tables, outs, 8, 8);
    EXPECT_GT(wide.width, 64u);
    EXPECT_EQ(out[0], 0u);
}

TEST(LensShadingUtils, ChannelRemap)
{
    // Starting at 100 keeps the inputs distinct and non-zero, so a 0 in out means that no channel
    // was placed there.
    uint64_t in[16], out[16];
    for (uint64_t i = 0; i < 16; ++i)
    {
        in[i] = 100 + i;
    }
    ASSERT_EQ(remap_channels_to_color_order(in, 0, out, 0), 0);
    int copied = 0;
    for (int i = 0; i < 16; ++i)
    {
        if (out[i] != 0)
        {
            EXPECT_EQ(out[i], in[i]);
            ++copied;
        }
    }
    EXPECT_EQ(copied, 4);
    ASSERT_EQ(remap_channels_to_color_order(in, 0, out, 1), 0);
    EXPECT_NE(out[0], in[0]);
    // With order 128 on both sides the two halves of the output carry the same eight entries.
    ASSERT_EQ(remap_channels_to_color_order(in, 128, out, 128), 0);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(out[8 + i], out[i]);
    }
    // An unknown source order is refused before out is touched, an unknown target order after out
    // has been cleared. Both return 64, so old contents cannot be relied on after an error.
    out[0] = 5;
    EXPECT_EQ(remap_channels_to_color_order(in, 999, out, 0), 64);
    EXPECT_EQ(out[0], 5u);
    EXPECT_EQ(remap_channels_to_color_order(in, 0, out, 256), 64);
    EXPECT_EQ(out[0], 0u);
}

} // namespace
