// GDC interpolation filter tables, their cache, the performance-point record and the window checks.
#include "pal/ka_pal_gdc_checks.h"
#include "pal/ka_pal_gdc_filter.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_validators.h"
#include "pal_log_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

namespace
{

// Holds one coefficient cache, the default inputs of three kernel generations and a set of output
// variables. The configuration calls write through out_, so tests read size_, partitions_,
// selector_, type_ and table_ afterwards.
class PalGdcFilter : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        cache_ = std::make_unique<ka_pal_gdc_lut_input>();
        ka_pal_set_input_defaults(60400, cache_.get());
        ka_pal_set_input_defaults(3512, &gdc3_);
        ka_pal_set_input_defaults(40507, &gdc4_);
        ka_pal_set_input_defaults(40386, &gdc5_);
        // The table must have its final size before out_ takes its address; resizing it later
        // would leave that pointer dangling.
        table_.assign(gdc_filter_entries, 0);
        out_ = {&size_, &partitions_, &selector_, &type_, table_.data()};
    }
    // Adds up the taps of one phase row. Rows are packed without gaps, so row 10 of a six-tap
    // table covers entries 60 to 65; n must match the filter size the table was made with.
    int32_t RowSum(uint32_t row, int32_t n = 6) const
    {
        return std::accumulate(table_.begin() + row * n, table_.begin() + (row + 1) * n, 0);
    }
    std::unique_ptr<ka_pal_gdc_lut_input> cache_;
    ka_pal_gdc3_input gdc3_;
    ka_pal_gdc4_2_input gdc4_;
    ka_pal_gdc5_filter_input gdc5_;
    std::vector<int32_t> table_;
    int32_t size_ = -1, partitions_ = -1, selector_ = -1, type_ = -1;
    gdc_filter_output out_{};
};

// The table has 256 rows, one for each 1/256 pixel phase, and each row sums to 1024, which stands
// for a gain of 1.0. At phase 0 the whole weight sits on tap 3, so a sample on a pixel passes
// through unchanged.
TEST_F(PalGdcFilter, LanczosSixTapsOnePartition)
{
    gdc_get_filter_config(&gdc3_, cache_.get(), out_);
    EXPECT_EQ(size_, 6);
    EXPECT_EQ(partitions_, 1);
    EXPECT_EQ(type_, 2);
    EXPECT_EQ(std::vector<int32_t>(table_.begin(), table_.begin() + 6), (std::vector<int32_t>{0, 0, 0, 1024, 0, 0}));
    for (uint32_t r = 0; r < 256; ++r)
    {
        ASSERT_EQ(RowSum(r), 1024) << r;
        for (int i = 0; i < 6; ++i)
        {
            ASSERT_GE(table_[r * 6 + i], 0) << "clamped lobes, row " << r; // the gdc3 family clamps negative lobes
        }
    }
    // Half way between two pixels the two central taps carry the same weight.
    EXPECT_EQ(table_[128 * 6 + 2], table_[128 * 6 + 3]);
}

// With two partitions only rows 0 to 127 are computed, stepping two phases at a time. The
// remaining rows keep whatever the cache held, but their last tap is still set so that the row
// totals 1024: five ones leave 1024 - 5 = 1019.
TEST_F(PalGdcFilter, TwoPartitionsGenerateHalfTheRowsAndSumFixTheRest)
{
    // The old content has to go into the cache, not into table_, because the output table is
    // filled from the cache.
    for (int32_t &v : cache_->lut)
    {
        v = 1; // earlier content: rows of six ones
    }
    gdc5_.num_of_lut_partitioning = 2;
    gdc5_get_filter_config(&gdc5_, cache_.get(), out_);
    EXPECT_EQ(RowSum(127), 1024);
    // Row 1 holds phase 2; rows 128.. keep their ones, the last tap fixing the sum.
    EXPECT_EQ(std::vector<int32_t>(table_.begin() + 128 * 6, table_.begin() + 129 * 6),
              (std::vector<int32_t>{1, 1, 1, 1, 1, 1019}));
    // Without clamping the Lanczos lobes go negative.
    EXPECT_LT(*std::min_element(table_.begin(), table_.begin() + 128 * 6), 0);
}

// A call compares the configuration with the one the cache was built for and recomputes only on a
// difference, then copies the cache out either way. The marker in the cache therefore shows up in
// table_ for as long as no recomputation has happened.
TEST_F(PalGdcFilter, TheCacheRegeneratesOnlyOnAChange)
{
    gdc_get_filter_config(&gdc3_, cache_.get(), out_);
    cache_->lut[1] = 555; // a marker that a regeneration would overwrite
    // The partition selector is passed through to the output but is not part of what the
    // coefficients depend on, so changing it alone keeps the table.
    gdc3_.lut_partitioning_sel = 3;
    gdc_get_filter_config(&gdc3_, cache_.get(), out_);
    EXPECT_EQ(selector_, 3);
    EXPECT_EQ(table_[1], 555);
    gdc3_.num_of_lut_partitioning = 0;
    gdc_get_filter_config(&gdc3_, cache_.get(), out_);
    EXPECT_EQ(table_[1], 555); // partitions 0 never regenerate
    // The partition count goes back to its cached value, which leaves the kernel width as the only
    // difference that can trigger the recomputation.
    gdc3_.num_of_lut_partitioning = 1;
    gdc3_.kernel_width = 1000;
    gdc_get_filter_config(&gdc3_, cache_.get(), out_);
    EXPECT_EQ(table_[1], 0);
}

// The built-in table stores its type with an extra high bit, 0x10000002 instead of 2. The first
// call here has already cached the same real configuration, so without that mark the last call
// would find a match and hand out the built-in coefficients.
TEST_F(PalGdcFilter, DefaultTableIsMarkedSoARealConfigurationRegenerates)
{
    gdc_get_filter_config(&gdc3_, cache_.get(), out_);
    gdc_set_default_filter(cache_.get(), out_);
    EXPECT_EQ(type_, 0x10000002);
    EXPECT_EQ(size_, 6);
    // Row 1 of the built-in table puts all its weight on the last tap, a pattern the generated
    // phase 0 row does not share.
    EXPECT_EQ(std::vector<int32_t>(table_.begin() + 6, table_.begin() + 12),
              (std::vector<int32_t>{0, 0, 0, 0, 0, 1024}));
    EXPECT_EQ(cache_->num_of_lut_partitioning, 1);
    gdc_get_filter_config(&gdc3_, cache_.get(), out_);
    EXPECT_EQ(type_, 2);
    EXPECT_EQ(table_[3], 1024); // the real phase 0, not the built-in one
    EXPECT_EQ(table_[5], 0);
}

// Ramp entries come in groups of four, with entry k of group g equal to g x partitions + k. Four
// partitions make the values run on without a break, so entry 255 holds 63 x 4 + 3 = 255.
TEST_F(PalGdcFilter, RampAndTheOtherConfigurationRules)
{
    gdc3_.interpolation_type = 3;
    gdc3_.num_of_lut_partitioning = 4;
    gdc_get_filter_config(&gdc3_, cache_.get(), out_);
    EXPECT_EQ(std::vector<int32_t>(table_.begin(), table_.begin() + 8), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(table_[4 * 63 + 3], 63 * 4 + 3);

    // gdc4_2: type 2 outside 4..6 takes every default, type 1 a size of 2.
    struct Case
    {
        int32_t type, size, selector;
        int32_t out_size, out_selector;
    };
    // A size of 3 or 7 with type 2 discards the whole request, so the selector 2 falls back to 0
    // along with the size. Type 1 replaces only the size and keeps the selector.
    const Case cases[] = {{2, 3, 2, 6, 0}, {2, 7, 2, 6, 0}, {2, 4, 2, 4, 2}, {2, 6, 1, 6, 1}, {1, 6, 1, 2, 1}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.size);
        gdc4_.interpolation_type = c.type;
        gdc4_.filter_size = c.size;
        gdc4_.lut_partitioning_sel_luma = c.selector;
        gdc4_get_filter_config(&gdc4_, cache_.get(), out_);
        EXPECT_EQ(size_, c.out_size);
        EXPECT_EQ(selector_, c.out_selector);
    }
    // A null input is accepted and gives the default six-tap configuration.
    gdc4_get_filter_config(nullptr, cache_.get(), out_);
    EXPECT_EQ(size_, 6);
    EXPECT_EQ(type_, 2);

    // gdc5: bit 1 selects Lanczos (type 3 too), bit 0 alone the ramp.
    gdc5_.interpolation_type = 1;
    gdc5_get_filter_config(&gdc5_, cache_.get(), out_);
    // One partition here, so entry 5, the second of group 1, is 1 x 1 + 1 = 2.
    EXPECT_EQ(table_[5], 2); // group 1 starts at 1 x partitions
    gdc5_.interpolation_type = 3;
    gdc5_get_filter_config(&gdc5_, cache_.get(), out_);
    // Type 3 has both bits set and Lanczos wins: the ramp would have put 3 in this entry, not
    // 1024.
    EXPECT_EQ(table_[3], 1024);
}

// A refused request must leave the table exactly as it was, which the fill of sevens reveals.
// Seven taps over 256 rows would take 1792 entries against 1536 for six; a single tap and zero
// partitions are turned down as well.
TEST_F(PalGdcFilter, GeneratorRefusesSizesTheTableCannotHold)
{
    std::vector<int32_t> t(gdc_filter_entries, 7);
    gdc_generate_lanczos_table(t.data(), 7, 1, false);
    gdc_generate_lanczos_table(t.data(), 1, 1, false);
    gdc_generate_lanczos_table(t.data(), 6, 0, false);
    gdc_fill_ramp_table(t.data(), 0);
    EXPECT_EQ(t, std::vector<int32_t>(gdc_filter_entries, 7));
    gdc_generate_lanczos_table(t.data(), 4, 1, false);
    EXPECT_EQ(std::accumulate(t.begin() + 4 * 10, t.begin() + 4 * 11, 0), 1024);
    EXPECT_EQ(t[1024], 7); // four taps fill 1,024 entries only
}

// The curve is scaled to 1 at the centre and depends on the distance only, not its sign. Between 1
// and 2 it follows (2 - |x|)^3 / 4, so 1.5 gives 0.125 / 4, and it is zero from 2 onwards.
TEST(PalGdcBspline, Weights)
{
    EXPECT_FLOAT_EQ(gdc_cubic_bspline_weight(0, 1), 1.0f);
    EXPECT_FLOAT_EQ(gdc_cubic_bspline_weight(1, 1), 0.25f);
    EXPECT_FLOAT_EQ(gdc_cubic_bspline_weight(-1.5f, 1), 0.125f / 4.0f);
    EXPECT_FLOAT_EQ(gdc_cubic_bspline_weight(2, 1), 0.0f);
    EXPECT_FLOAT_EQ(gdc_cubic_bspline_weight(2.01f, 1), 0.0f);
}

// Validation repairs a field in place and returns true only if nothing had to change. The cases
// cover both ends of a range, such as 3 raised to 4 and 7 lowered to 6, and values on the limit
// that must stay.
TEST(PalGdcInputs, QuotedClamps)
{
    struct Case
    {
        uint32_t id;
        size_t offset;
        int32_t written, expected;
    };
    const Case cases[] = {{3512, 12, 3, 4},  {3512, 12, 4, 4},   {3512, 12, 7, 6},   {40507, 0, 3, 4},
                          {7627, 0, 14, 14}, {10384, 0, 14, 12}, {10384, 0, 12, 12}, {10384, 0, 7, 8}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.id << " @" << c.offset << " " << c.written);
        std::vector<uint8_t> s(ka_pal_get_input_size(c.id));
        // Starting from valid defaults leaves the one overwritten field as the only possible
        // reason for a false result.
        ka_pal_set_input_defaults(c.id, s.data());
        std::memcpy(s.data() + c.offset, &c.written, 4);
        EXPECT_EQ(ka_pal_validate_input(c.id, s.data()), c.written == c.expected);
        int32_t got;
        std::memcpy(&got, s.data() + c.offset, 4);
        EXPECT_EQ(got, c.expected);
    }
    EXPECT_EQ(ka_pal_get_input_size(60400), 6160u);
    EXPECT_EQ(ka_pal_get_input_size(50057), 1036u);
}

// For type 2 the support is the filter size plus one, while the vertical overhead stays 7 whatever
// the size. Check mode 1 doubles the column step, mode 2 the row step and mode 3 both; modes 0 and
// 4 leave them at 1.
TEST(PalGdcBlockConfig, SupportOverheadAndLimit)
{
    struct Case
    {
        int32_t size, type;
        uint32_t mode;
        uint32_t support, overhead, limit, column_step, row_step;
    };
    const Case cases[] = {
        {6, 2, 3, 7, 7, 1024, 2, 2}, {4, 2, 3, 5, 7, 256, 2, 2},  {5, 2, 1, 6, 7, 0, 2, 1},
        {3, 2, 2, 4, 7, 512, 1, 2},  {6, 0, 0, 1, 0, 1024, 1, 1}, {6, 1, 4, 2, 1, 1024, 1, 1},
        {6, 3, 3, 1, 7, 1024, 2, 2},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.size << " " << c.type << " " << c.mode);
        gdc_block_config b{};
        // Block dimensions go in as powers of two: 7 gives 128 columns and 5 gives 32 rows.
        gdc_set_block_config(&b, c.size, 7, 5, 30, 20, c.type, 0, c.mode, 1920, 1080);
        EXPECT_EQ(b.support, c.support);
        EXPECT_EQ(b.vertical_overhead, c.overhead);
        EXPECT_EQ(b.displacement_limit, c.limit);
        EXPECT_EQ(b.column_step, c.column_step);
        EXPECT_EQ(b.row_step, c.row_step);
        EXPECT_EQ(b.block_width, 128u);
        EXPECT_EQ(b.block_height, 32u);
    }
}

// A width is rounded up to the next power of two and the line count is 64 divided by it: 5 rounds
// to 8 and leaves 8 lines. Zero and anything above 64 give 9999, which is not a usable line count.
TEST(PalGdcWindow, FixedTable)
{
    const uint32_t expect[][2] = {{0, 9999}, {1, 64}, {2, 32}, {3, 16}, {4, 16}, {5, 8},     {8, 8},     {9, 4},
                                  {16, 4},   {17, 2}, {32, 2}, {33, 1}, {64, 1}, {65, 9999}, {128, 9999}};
    for (const auto &e : expect)
    {
        EXPECT_EQ(gdc_woi_lines(e[0]), e[1]) << e[0];
    }
}

// Each edge's displacement is divided by the block size and compared with the limit, which itself
// is still allowed. The mode chooses what is compared: 1 the top and bottom edges, 2 the sides, 3
// their sum, 0 nothing.
TEST(PalGdcWindow, DisplacementModes)
{
    LogCapture log;
    gdc_block_config b{};
    gdc_set_block_config(&b, 6, 4, 4, 1, 1, 2, 0, 1, 64, 64); // limit 1024, 16 x 16 blocks
    // Top edge width 16 px (4096 / 16 = 256 per output pixel) at the limit: 1024 x 16 = 16384 passes, one more fails.
    const int32_t yt[2] = {0, 0}, yb[2] = {4096, 4096};
    // The extra 16 is one unit per output pixel: 16400 / 16 = 1025 against a limit of 1024.
    const int32_t x_ok[2] = {0, 16384}, x_bad[2] = {0, 16384 + 16};
    EXPECT_EQ(gdc_check_row_displacement(x_ok, yt, x_ok, yb, 1, b), 0);
    EXPECT_EQ(gdc_check_row_displacement(x_bad, yt, x_bad, yb, 1, b), -1);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: Coordinates not allowed with selected performance point! \n");
    b.check_mode = 2; // side edges only: the wide top passes
    EXPECT_EQ(gdc_check_row_displacement(x_bad, yt, x_bad, yb, 1, b), 0);
    b.check_mode = 3; // sums: a top edge at the limit plus a side skew of one step
    // Moving the bottom edge by 16 skews the sides by 16 / 16 = 1, so the sum is 1024 + 1 although
    // neither part exceeds the limit alone.
    const int32_t x_skewed[2] = {16, 16384 + 16};
    EXPECT_EQ(gdc_check_row_displacement(x_ok, yt, x_ok, yb, 1, b), 0);
    EXPECT_EQ(gdc_check_row_displacement(x_ok, yt, x_skewed, yb, 1, b), -1);
    b.check_mode = 0;
    EXPECT_EQ(gdc_check_row_displacement(x_bad, yt, x_bad, yb, 1, b), 0);
}

// Coordinates are in 1/256 pixel, the four corners ordered top left, top right, bottom left,
// bottom right. The check returns 0 for a fit and 1 for a rejection, and it may alter the tetragon
// it is given.
TEST(PalGdcWindow, TetragonFitsShrinksOrIsRejected)
{
    LogCapture log;
    gdc_block_config b{};
    gdc_set_block_config(&b, 6, 4, 4, 1, 1, 2, 0, 3, 1920, 1080);
    // 16 px wide, within the first window column (64 lines): 40 lines tall fits as it is.
    gdc_tetragon t = {0, 0, 16 * 256, 0, 0, 40 * 256, 16 * 256, 40 * 256, 0, 0};
    EXPECT_EQ(gdc_check_rel_tetragon_coords(&t, b), 0);
    // A tetragon that fits at once must come back unmodified.
    EXPECT_EQ(t.y2, 40 * 256);
    gdc_tetragon far = {0, 0, 128 * 256, 0, 0, 4 * 256, 128 * 256, 4 * 256, 0, 0};
    EXPECT_EQ(gdc_check_rel_tetragon_coords(&far, b), 0); // k = 3: 16 lines
    gdc_tetragon wide = {0, 0, 4096 * 256, 0, 0, 4 * 256, 4096 * 256, 4 * 256, 0, 0};
    EXPECT_EQ(gdc_check_rel_tetragon_coords(&wide, b), 1);
    EXPECT_EQ(g_lines.back(), "REZIR: ERROR: Specified coordinates does not fit in WOI! \n");
    // Tall but level tetragons fit: the window slides down with the block's rows.
    gdc_tetragon tall = {0, 0, 16 * 256, 0, 0, 200 * 256, 16 * 256, 200 * 256, 0, 0};
    EXPECT_EQ(gdc_check_rel_tetragon_coords(&tall, b), 0);
    // A top edge falling 58 lines needs 7 + 58 + 1 = 66 of the 64 lines: two shrinks make it fit, shrunk.
    gdc_tetragon slant = {0, 0, 16 * 256, 58 * 256, 0, 16 * 256, 16 * 256, 74 * 256, 0, 0};
    EXPECT_EQ(gdc_check_rel_tetragon_coords(&slant, b), 0);
    // Each shrink moves the top-left corner down and the bottom-right corner up by one pixel, so
    // two of them turn 0 into 2 and 74 into 72. The caller's copy keeps the new values.
    EXPECT_EQ(slant.y0, 2 * 256);
    EXPECT_EQ(slant.y3, 72 * 256);
    // Falling 60 lines is still two too many after three shrinks.
    gdc_tetragon steep = {0, 0, 16 * 256, 60 * 256, 0, 16 * 256, 16 * 256, 76 * 256, 0, 0};
    EXPECT_EQ(gdc_check_rel_tetragon_coords(&steep, b), 1);
    // Rejection does not restore the corners: after three shrinks they stay at 3 and 76 - 3 = 73.
    EXPECT_EQ(steep.y0, 3 * 256);
    EXPECT_EQ(steep.y3, 73 * 256);
    EXPECT_EQ(g_lines.back(), "REZIR: ERROR: Not enough vectors in WOI to process current tetragon input column! \n");
}

// A true result means the edges need more lines than the window offers. Level edges are accepted
// early whatever the height, since only the fall along an edge counts there.
TEST(PalGdcWindow, LineTestAtTheLimit)
{
    gdc_block_config b{};
    gdc_set_block_config(&b, 6, 4, 4, 1, 1, 2, 0, 3, 1920, 1080);
    // Flat edges: need = overhead 7 + 1 + height.
    gdc_tetragon t = {0, 0, 256, 0, 0, 56 * 256, 256, 56 * 256, 0, 0};
    EXPECT_FALSE(gdc_woi_lines_exceeded(t, b, 64, 0));                    // quick accept: 7 + 1 + 0 < 64
    gdc_tetragon step = {0, 0, 256, 56 * 256, 0, 0, 256, 56 * 256, 0, 0}; // 56 lines between the top corners
    // The need is 7 + 1 + 56 = 64 lines, which 65 can hold and 62 cannot.
    EXPECT_FALSE(gdc_woi_lines_exceeded(step, b, 65, 0));
    EXPECT_TRUE(gdc_woi_lines_exceeded(step, b, 62, 0));
}

} // namespace
