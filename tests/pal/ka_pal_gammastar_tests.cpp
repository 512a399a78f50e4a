/*
 * Checks how ka_pal_compute_gammastar_1 builds its parameter block from a run kernel, an optional
 * configuration and an optional block table. The fixture fills the output with 0xA5 once, so cells
 * that no call has written can be told from default or copied ones. Tests change the shared
 * inputs, call Run and read the output. The buffer is not refilled between runs of one test, so a
 * staleness check only means something before a larger grid has been written, or after a fresh
 * fill.
 */
#include "pal_context_fixture.h"

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_gammastar_1.h"

#include <cstring>
#include <memory>

namespace
{

class GammaStarTest : public PalContextTest
{
  protected:
    void SetUp() override
    {
        PalContextTest::SetUp();
        rk_.enable = 1;
        rk_.resolution_history = &res_;
        res_.output_width = 1920;
        res_.output_height = 1080;
        out_ = std::make_unique<ka_pal_gammastar_1_params>();
        std::memset(out_.get(), 0xA5, sizeof(*out_));
        table_ = std::make_unique<ka_pal_gammastar_block_table>();
        for (uint32_t i = 0; i < ka_pal_gammastar_table_bytes; ++i)
        {
            // Bytes rise by 7 modulo 256, so neighbouring 44-byte cells differ and a copy that is
            // off by a cell fails the comparison.
            table_->cells[i] = static_cast<uint8_t>(i * 7 + 1);
        }
    }
    // Each flag decides whether the fixture's object or a null pointer is passed, so the four
    // combinations reach the kernel without separate setup.
    int32_t Run(bool config, bool table)
    {
        return ka_pal_compute_gammastar_1(&rk_, config ? &context_->gammastar : nullptr, table ? table_.get() : nullptr,
                                          out_.get());
    }
    bool IsDefaultCell(uint32_t i) const
    {
        return std::memcmp(&out_->cell_table[i], &ka_pal_gammastar_default_cell, 44) == 0;
    }
    // Looks at the first 16-bit value alone. Real data holding 0xA5A5 there would also read as
    // stale.
    bool IsStaleCell(uint32_t i) const
    {
        return out_->cell_table[i].v[0] == 0xA5A5;
    }

    ka_isp_vyr_run_kernels rk_{};
    ka_isp_vyr_resolution_info res_{};
    std::unique_ptr<ka_pal_gammastar_1_params> out_;
    std::unique_ptr<ka_pal_gammastar_block_table> table_;
};

} // namespace

TEST_F(GammaStarTest, DefaultsOverA1080pFrame)
{
    ASSERT_EQ(Run(false, false), 0);
    EXPECT_EQ(out_->gammastar_enable, 0u);
    EXPECT_EQ(out_->frame_width, 1920u);
    EXPECT_EQ(out_->tmblksz, 6u);
    // Blocks are 1 << tmblksz pixels, here 64. The grid has one line more than the blocks rounded
    // up: 1080 / 64 gives 17, so 18 rows, and 1920 / 64 gives 30, so 31 columns.
    EXPECT_EQ(out_->grid_rows, 18u);
    EXPECT_EQ(out_->grid_cols, 31u);
    EXPECT_EQ(out_->rgb2ycoeff[1], 128);
    EXPECT_EQ(out_->extrap_blend_alpha, 64u);
    EXPECT_EQ(out_->cu_similarityweightmapping_x[10], 1920u);
    EXPECT_EQ(out_->cu_chromacontrol_slope[8], 256u);
    EXPECT_EQ(out_->spatial_weights_vector[0], 0u);
    EXPECT_EQ(out_->zero_a[4], 0u);
    EXPECT_TRUE(IsDefaultCell(0));
    // 18 x 31 is 558 cells, so 557 is the last one written and 558 keeps the old bytes.
    EXPECT_TRUE(IsDefaultCell(557));
    EXPECT_TRUE(IsStaleCell(558));
}

TEST_F(GammaStarTest, ConfigurationIsCopied)
{
    auto &c = context_->gammastar;
    c.gammastar_enable = 1;
    c.tmblksz = 7;
    c.output_shift = -3;
    c.saturation_enable = 1;
    ASSERT_EQ(Run(true, false), 0);
    EXPECT_EQ(out_->gammastar_enable, 1u);
    EXPECT_EQ(out_->saturation_enable, 1u);
    EXPECT_EQ(out_->output_shift, -3);
    EXPECT_EQ(out_->rgb2ycoeff[3], 255);
    EXPECT_EQ(out_->spatial_weights_vector[0], 63u);
    EXPECT_EQ(out_->spatial_weights_vector[63], 0u);
    EXPECT_EQ(out_->cu_chromacontrol_x[9], 65532u);
    EXPECT_EQ(out_->block_split, 1u);
    // 128-pixel blocks: 15 + 1 columns, 9 + 1 rows.
    EXPECT_EQ(out_->grid_cols, 16u);
    EXPECT_EQ(out_->grid_rows, 10u);
    // With 7 giving a split of 1 above, these show 64-pixel blocks unsplit, 256-pixel blocks at 2,
    // and blocks below 64 pixels at 0 rather than a negative value.
    for (const auto &[size, split] : {std::pair{6, 0u}, std::pair{8, 2u}, std::pair{0, 0u}})
    {
        c.tmblksz = size;
        ASSERT_EQ(Run(true, false), 0);
        EXPECT_EQ(out_->block_split, split) << size;
    }
    // The run kernel's switch wins over the configuration, whose gammastar_enable is still 1.
    rk_.enable = 0;
    ASSERT_EQ(Run(true, false), 0);
    EXPECT_EQ(out_->gammastar_enable, 0u);
    EXPECT_TRUE(IsDefaultCell(0));
}

TEST_F(GammaStarTest, GridLimitsWithoutTable)
{
    // 1-pixel blocks: W + 1 columns and H + 1 rows, limited to 145 and 500.
    context_->gammastar.tmblksz = 0;
    // The first size lands exactly on both limits, the second is one past them, and the third
    // stays one below.
    for (const auto &[w, h, cols, rows] :
         {std::tuple{144, 499, 145u, 500u}, std::tuple{145, 500, 145u, 500u}, std::tuple{143, 498, 144u, 499u}})
    {
        res_.output_width = w;
        res_.output_height = h;
        ASSERT_EQ(Run(true, false), 0);
        EXPECT_EQ(out_->grid_cols, cols) << w;
        EXPECT_EQ(out_->grid_rows, rows) << h;
        EXPECT_TRUE(IsDefaultCell(cols * rows - 1));
    }
    // Without a history the frame falls back to 1920 x 1080, and without a configuration the
    // blocks to 64 pixels, which gives 18 rows again.
    rk_.resolution_history = nullptr;
    ASSERT_EQ(Run(false, false), 0);
    EXPECT_EQ(out_->frame_width, 1920u);
    EXPECT_EQ(out_->grid_rows, 18u);
}

TEST_F(GammaStarTest, BlockTableCopiesAtMostItsCellData)
{
    table_->columns = 200;
    table_->rows = 200;
    table_->block_size = 64;
    ASSERT_EQ(Run(true, true), 0);
    EXPECT_EQ(out_->grid_cols, 145u);
    EXPECT_EQ(out_->grid_rows, 200u);
    EXPECT_EQ(out_->tmblksz, 6u);
    EXPECT_EQ(out_->spatial_weights_vector[0], 63u);
    EXPECT_EQ(out_->spatial_weights_vector[63], 0u);
    EXPECT_EQ(std::memcmp(out_->cell_table, table_->cells, ka_pal_gammastar_table_bytes), 0);
    // Cells past the table's 500 have no data: the default cell, never the buffer's old contents.
    EXPECT_TRUE(IsDefaultCell(500));
    EXPECT_TRUE(IsDefaultCell(145 * 200 - 1));
    EXPECT_TRUE(IsStaleCell(145 * 200));

    table_->columns = 146;
    table_->rows = 501;
    ASSERT_EQ(Run(true, true), 0);
    EXPECT_EQ(out_->grid_cols, 145u);
    EXPECT_EQ(out_->grid_rows, 500u);

    // Earlier runs wrote far past cell 20, so the marker is restored before checking where a 10 x
    // 2 grid stops.
    std::memset(out_.get(), 0xA5, sizeof(*out_));
    table_->columns = 10;
    table_->rows = 2;
    ASSERT_EQ(Run(true, true), 0);
    EXPECT_EQ(std::memcmp(out_->cell_table, table_->cells, 20 * 44), 0);
    EXPECT_TRUE(IsStaleCell(20));
}

TEST_F(GammaStarTest, BlockTableSizeGivesSplitAndWeights)
{
    table_->columns = table_->rows = 4;
    // In these cases tmblksz is the base-2 logarithm rounded down, with 0 for size 0. The split
    // follows the count of 64-pixel pieces rounded up: 65 needs two and gives 1, 193 needs four
    // and gives 2, while 129 needs three and 257 five, which give 0. The first weight is the
    // smaller of 63 and (1 << tmblksz) - 1.
    struct Case
    {
        uint32_t size, tmblksz, split, first_weight;
    } cases[] = {{64, 6, 0, 63},  {65, 6, 1, 63},  {128, 7, 1, 63}, {129, 7, 0, 63}, {193, 7, 2, 63},
                 {256, 8, 2, 63}, {257, 8, 0, 63}, {16, 4, 0, 15},  {0, 0, 0, 0},    {1, 0, 0, 0}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.size);
        table_->block_size = c.size;
        ASSERT_EQ(Run(true, true), 0);
        EXPECT_EQ(out_->tmblksz, c.tmblksz);
        EXPECT_EQ(out_->block_split, c.split);
        EXPECT_EQ(out_->spatial_weights_vector[0], c.first_weight);
        EXPECT_EQ(out_->spatial_weights_vector[63], 0u);
    }
    table_->block_size = 16;
    ASSERT_EQ(Run(true, true), 0);
    // Weights for 16-pixel blocks fall from 15 to 0 over the first 16 entries, so entry 14 holds
    // 1.
    EXPECT_EQ(out_->spatial_weights_vector[15], 0u);
    EXPECT_EQ(out_->spatial_weights_vector[14], 1u);
    EXPECT_EQ(ka_pal_compute_gammastar_1(&rk_, nullptr, nullptr, nullptr), -1);
}
