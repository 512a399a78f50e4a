/*
 * Tests the conversion of raw colour-statistics planes into grids of five-byte cells (gr, r, b,
 * gb, saturation) for Bayer, 4 x 4 two-set, linear 16-bit and RGB-IR sensors, and the expansion of
 * run-length masks onto a grid. The table-driven tests write 32-bit values into Planes, call
 * Convert on a context created from a Cmc and read the cells back; the generated-frame tests go
 * through the record entry points and compare with the generator's own planes. A null grid pointer
 * comes back pointing at a grid held by the context, so a later conversion on that context
 * overwrites the cells an earlier one returned.
 */
#include "imath/ka_ulo_lanes.h"
#include "stats_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace
{
using namespace stats_test;

// The most cells one record holds; it fixes the spacing of the planes below, whatever the size of
// the grid converted from them.
constexpr uint32_t kCells = ka_isp_vyr_rgbs_record_cells;

// Planes and banks held apart from a record, for the conversions' own tables.
struct Planes
{
    // Twelve equal slots of kCells 32-bit values: eight colour planes, then four saturation banks.
    // The zero fill matters, because cells a test does not set must read as colour 0 and count 0.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(12 * 4 * kCells, 0);
    ka_isp_vyr_stats_plane planes[8];
    ka_isp_vyr_stats_plane banks[4];
    // The views point into the byte vector, so the constructor fills them after the vector has its
    // final size; nothing may resize it afterwards.
    Planes()
    {
        for (uint32_t j = 0; j < 8; ++j)
            planes[j] = {bytes.data() + 4 * kCells * j, kCells};
        // Each bank takes a full plane slot although it is given its own, separate value count,
        // which keeps the offset sum in Saturation the same as in Set.
        for (uint32_t j = 0; j < 4; ++j)
            banks[j] = {bytes.data() + 4 * kCells * (8 + j), ka_isp_vyr_rgbs_bank_values};
    }
    void Set(uint32_t plane, uint32_t cell, uint32_t v)
    {
        Put32(bytes, 4 * (kCells * plane + cell), v);
    }
    // Saturation counts are interleaved over the four banks: cell 6 is value 1 of bank 2, since 6
    // % 4 = 2 and 6 / 4 = 1.
    void Saturation(uint32_t cell, uint32_t v)
    {
        Put32(bytes, 4 * (kCells * (8 + cell % 4) + cell / 4), v);
    }
    // Every cell of the plane.
    void Fill(uint32_t plane, uint32_t v)
    {
        for (uint32_t k = 0; k < kCells; ++k)
            Set(plane, k, v);
    }
};

// Returns the error code rather than asserting, so tests can also check refused input. Leaving out
// the coefficients or the IR reference is itself a case: the choice of conversion depends on both
// for some sensor orders.
ka_err Convert(ka_isp_vyr_context *ctx, Planes &p, uint32_t w, uint32_t h, ka_isp_vyr_rgbs_grid **grids,
               const ka_isp_vyr_ir_coefficient_grid *coefficients = nullptr, ka_isp_vyr_ir_grid **ir = nullptr)
{
    return ka_isp_vyr_rgbs_grid_from_planes(ctx, w, h, p.planes, p.banks, coefficients, grids, ir);
}

struct BayerCase
{
    const char *name;
    uint16_t order;
    // With a Bayer order, 0 takes plane values as 8-bit and only clamps them to 255; 1 clamps to
    // 65535 and shifts right by 8, so 51200 becomes 200.
    int32_t zeb;
    uint32_t value;
    uint8_t expected;
};

// The parameterised cases run under the prefix Edges/, so the plain tests declared with the same
// suite name form a suite of their own and use none of this fixture's parameters.
class RgbsBayer : public ::testing::TestWithParam<BayerCase>
{
};

TEST_P(RgbsBayer, ClampsAndShiftsByVersionAndColourOrder)
{
    const BayerCase &c = GetParam();
    Cmc cmc(c.order);
    Context ctx = Create(&cmc.cmc, 64, 48, c.zeb);
    Planes p;
    // Plane 2 feeds the blue byte; the planes 0 to 3 map to gr, r, b and gb in that order.
    p.Set(2, 0, c.value);
    ka_isp_vyr_rgbs_grid *grids[1] = {nullptr};
    ASSERT_EQ(Convert(ctx.get(), p, 1, 1, grids), ka_err_none);
    // The null pointer passed in must have been replaced by the context's own first grid, not by a
    // new allocation.
    EXPECT_EQ(grids[0], &ctx->stats_state->rgbs_grids[0]);
    EXPECT_EQ(grids[0]->cells[0].b, c.expected);
    EXPECT_EQ(grids[0]->layout_flag, 1);
}

// Values are read as signed: 0x80000000 is negative and ends at 0, whereas 70000 stops at 65535
// and shifts down to 255. The last case has an RGB-IR order but no IR grid, so 51200 is clamped on
// the 8-bit scale to 255 instead of being shifted to 200.
INSTANTIATE_TEST_SUITE_P(Edges, RgbsBayer,
                         ::testing::Values(BayerCase{"above_16_bits", kGrbg, 1, 70000, 255},
                                           BayerCase{"negative", kGrbg, 1, 0x80000000u, 0},
                                           BayerCase{"sixteen_bit_scale", kGrbg, 1, 51200, 200},
                                           BayerCase{"eight_bit_scale_of_version_0", kGrbg, 0, 300, 255},
                                           BayerCase{"unknown_order_is_bayer", 300, 1, 51200, 200},
                                           BayerCase{"rgbir_4x4_without_ir_grid_is_8_bit", 260, 1, 51200, 255}),
                         [](const auto &info) { return std::string(info.param.name); });

// A context whose last run measured the white-balance statistics at x by y: the saturated-cell repair's threshold
// follows from it and the grid's size.
struct MeasuredContext
{
    // Declared before the context because the context is created from it, and members are
    // initialised in order of declaration.
    Cmc cmc;
    Context ctx = Create(&cmc.cmc);
    ka_isp_vyr_run_kernels kernels{};
    MeasuredContext(uint32_t x, uint32_t y)
    {
        // The context keeps a pointer into this object, so a copied or moved MeasuredContext would
        // still refer to the old one. Without a last run there is no measured resolution to derive
        // a threshold from.
        ctx->last_run_kernels = &kernels;
        // The resolution is stored as two 32-bit values, x at offset 24 and y at offset 28.
        std::memcpy(ctx->awb_stats_resolution + 24, &x, 4);
        std::memcpy(ctx->awb_stats_resolution + 28, &y, 4);
    }
};

TEST(RgbsBayer, SaturatedCellRepairNeedsTheThreshold)
{
    MeasuredContext measured(64, 64);
    Context &ctx = measured.ctx;
    Planes p;
    p.Fill(0, 51200);
    p.Saturation(0, 12); // t = (4 * 4 * 3) / 4 = 12 on a 16 x 16 grid
    // One below the threshold of 12, so the zero blue byte of cell 1 has to stay 0 while that of
    // cell 0 becomes 255.
    p.Saturation(1, 11);
    ka_isp_vyr_rgbs_grid *grids[1] = {nullptr};
    ASSERT_EQ(Convert(ctx.get(), p, 16, 16, grids), ka_err_none);
    EXPECT_EQ(grids[0]->cells[0].b, 255);
    EXPECT_EQ(grids[0]->cells[0].gr, 200) << "only zero bytes are repaired";
    EXPECT_EQ(grids[0]->cells[1].b, 0);
    // A resolution below the grid's size gives t = 0: no repair.
    const uint32_t small = 8;
    // 8 / 16 is 0 in integer division, which makes the whole threshold 0. A zero threshold has to
    // switch the repair off; taken as a plain limit it would match every cell, as every count is
    // at least 0.
    std::memcpy(ctx->awb_stats_resolution + 24, &small, 4);
    ASSERT_EQ(Convert(ctx.get(), p, 16, 16, grids), ka_err_none);
    EXPECT_EQ(grids[0]->cells[0].b, 0);
}

// Every byte of every cell lands in its own place, four cells at a time and in the tail of a grid whose count is
// not a multiple of four: colour bytes of 0, 1, 127, 128 and 255 beside each other, saturation counts on the repair
// threshold, one below it and above a byte.
TEST(RgbsBayer, EveryCellsBytesComeOutInTheirPlaces)
{
    // 16 x 5 gives 80 cells, a multiple of four; 7 x 5 gives 35, which leaves a tail of three.
    for (const uint32_t w : {16u, 7u})
    {
        const uint32_t h = 5, x = 64, y = 16;
        MeasuredContext measured(x, y);
        Context &ctx = measured.ctx;
        // Each division truncates before the product: 16 x 5 gives 4 * 3 * 3 / 4 = 9, and 7 x 5
        // gives 9 * 3 * 3 / 4 = 20.
        const uint32_t threshold = ((x / w) * (y / h) * 3) / 4;
        Planes p;
        const uint8_t levels[] = {0, 1, 127, 128, 255, 0, 64};
        for (uint32_t k = 0; k < w * h; ++k)
        {
            // The step of 3 through seven levels puts different bytes side by side: cell 0 gets 0,
            // 128, 64 and 127. A byte stored in a neighbour's place therefore shows up. The shift
            // by 8 undoes the conversion's own.
            for (uint32_t j = 0; j < 4; ++j)
                p.Set(j, k, static_cast<uint32_t>(levels[(k + 3 * j) % 7]) << 8);
            // Every third cell sits at the threshold when its index is odd and one below when
            // even: with a threshold of 9, cell 3 gets 9 and cell 6 gets 8. Cell 5 gets 300, which
            // must be clamped to 255 and not wrap to 44.
            p.Saturation(k, k % 3 == 0 ? threshold - 1 + k % 2 : (k % 5 == 0 ? 300 : k % 40));
        }
        ka_isp_vyr_rgbs_grid *grids[1] = {nullptr};
        ASSERT_EQ(Convert(ctx.get(), p, w, h, grids), ka_err_none);
        for (uint32_t k = 0; k < w * h; ++k)
        {
            const ka_isp_vyr_rgbs_cell &cell = grids[0]->cells[k];
            const uint32_t raw = k % 3 == 0 ? threshold - 1 + k % 2 : (k % 5 == 0 ? 300 : k % 40);
            const uint8_t saturation = static_cast<uint8_t>(std::min<uint32_t>(raw, 255));
            ASSERT_EQ(cell.saturation, saturation) << "w " << w << " cell " << k;
            // Reads the four colour bytes as an array, which relies on gr, r, b and gb lying next
            // to each other in plane order.
            const uint8_t *bytes = &cell.gr;
            for (uint32_t j = 0; j < 4; ++j)
            {
                const uint8_t level = levels[(k + 3 * j) % 7];
                // The repair turns only a zero byte into 255; level 1 in a saturated cell must
                // come out unchanged.
                const uint8_t want = level == 0 && saturation >= threshold ? 255 : level;
                ASSERT_EQ(bytes[j], want) << "w " << w << " cell " << k << " byte " << j;
            }
        }
    }
}

TEST(RgbsBayer, FourByFourPatternSwapsTheSetsAndFillsMissingGreens)
{
    // Rows 2 and 3 of the pattern form the second set; the first set has no first green (all 2 x 2 blocks of
    // rows 0 and 1 carry Gr at pattern byte 0).
    const uint8_t pattern[16] = {0, 1, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    Cmc cmc(kGrbg, pattern);
    Context ctx = Create(&cmc.cmc);
    ASSERT_EQ(ctx->has_colour_pattern, 1);
    // The precondition for the green substitution checked below; if the pattern did count a first
    // green, set A would keep the 10 of plane 0.
    ASSERT_EQ(ctx->stats_state->colour_counts[0], 0);
    Planes p;
    for (uint32_t j = 0; j < 8; ++j)
        p.Set(j, 0, 10 * (j + 1));
    p.Saturation(0, 300);
    ka_isp_vyr_rgbs_grid *grids[2] = {nullptr, nullptr};
    ASSERT_EQ(Convert(ctx.get(), p, 1, 1, grids), ka_err_none);
    // The sets come out swapped: planes 4 to 7 go to grid 0 and planes 0 to 3 to grid 1. The
    // values 10 to 80 identify the source plane, so a gr of 50 can only be plane 4.
    const ka_isp_vyr_rgbs_cell &set_b = grids[0]->cells[0], &set_a = grids[1]->cells[0];
    EXPECT_EQ(set_b.gr, 50);
    EXPECT_EQ(set_b.gb, 80);
    EXPECT_EQ(set_a.gr, 40) << "a missing first green is read from the second green";
    EXPECT_EQ(set_a.r, 20);
    EXPECT_EQ(set_a.saturation, 255) << "the saturation bytes go to grid 1";
    EXPECT_EQ(set_b.saturation, 0);
    EXPECT_EQ(grids[0]->layout_flag, 0);
    EXPECT_EQ(grids[1]->layout_flag, 0);
}

// The Bayer conversion's wider lane forms against the plain one: grids of one cell, of a block and a cell or two
// beside it (where a block's last store reaches), odd sizes and the largest, values on and past both limits,
// saturation counts around the repair threshold, with the context's grids and with the caller's (whose counts grid 0
// of a 4 x 4 pattern keeps), every byte of the grids' room compared.
TEST(RgbsBayer, LaneFormsMatchThePlainForm)
{
    using ka_ulo_lanes::LaneForm;
    struct Sensor
    {
        const uint8_t *pattern;
        int32_t zeb;
        uint32_t x, y; // the last run's white-balance resolution: the repair threshold
    };
    const Sensor sensors[] = {{kPlainPattern, 1, 0, 0},
                              {kPlainPattern, 1, 640, 480},
                              {kPlainPattern, 0, 2000, 2000},
                              {kDualSetPattern, 1, 320, 240},
                              {kDualSetPattern, 0, 0, 0}};
    const uint32_t sizes[][2] = {{1, 1}, {4, 1}, {16, 1}, {17, 1}, {18, 1},  {19, 1},  {8, 2},
                                 {9, 2}, {7, 5}, {33, 1}, {31, 3}, {64, 48}, {96, 72}, {95, 71}};
    // A fixed seed and a linear congruential step make the values repeatable. Unsigned overflow
    // wraps by definition, and the shift by 4 leaves 28 bits, so no drawn value is negative when
    // read as signed.
    uint32_t seed = 77;
    const auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 4;
    };
    for (const Sensor &sensor : sensors)
        for (const auto &size : sizes)
        {
            Cmc cmc(kGrbg, sensor.pattern);
            Context ctx = Create(&cmc.cmc, 96, 72, sensor.zeb);
            ka_isp_vyr_run_kernels kernels{};
            // A resolution of 0 stands for no last run, so those sensors are converted without the
            // repair.
            if (sensor.x != 0)
            {
                ctx->last_run_kernels = &kernels;
                std::memcpy(ctx->awb_stats_resolution + 24, &sensor.x, 4);
                std::memcpy(ctx->awb_stats_resolution + 28, &sensor.y, 4);
            }
            Planes p;
            // The masks put values around the 8-bit limit, around the 16-bit limit, far past both,
            // or within 16 bits. About one draw in nine is replaced by 0 or by 65535 to 65537, to
            // hit the edges themselves.
            const uint32_t ranges[] = {0x1FF, 0x1FFFF, 0xFFFFFFFF, 0xFFFF};
            const uint32_t range = ranges[next() % 4];
            for (uint32_t j = 0; j < 8; ++j)
                for (uint32_t k = 0; k < kCells; ++k)
                    p.Set(j, k, next() % 9 == 0 ? (next() % 2 == 0 ? 0 : 65535 + next() % 3) : next() & range);
            for (uint32_t k = 0; k < kCells; ++k)
                p.Saturation(k, next() % 5 == 0 ? next() : next() % 20);
            // Known noise for both grids, so that a byte written outside the converted cells
            // differs from the plain form's result.
            std::vector<ka_isp_vyr_rgbs_cell> start(2 * kCells);
            for (ka_isp_vyr_rgbs_cell &c : start)
                c = {static_cast<uint8_t>(next()), static_cast<uint8_t>(next()), static_cast<uint8_t>(next()),
                     static_cast<uint8_t>(next()), static_cast<uint8_t>(next())};
            const uint32_t w = size[0], h = size[1];
            std::vector<uint8_t> want[2];
            // The plain form has to come first: its output becomes the reference that the two
            // wider forms are compared with.
            for (const LaneForm form : {LaneForm::plain, LaneForm::wide, LaneForm::widest})
            {
                ka_ulo_lanes::SetLanes(form);
                // The reference is kept apart for context and caller grids, because the saturation
                // bytes that a 4 x 4 pattern leaves in grid 0 may differ between the two.
                for (const bool own : {false, true})
                {
                    std::vector<ka_isp_vyr_rgbs_cell> cells(start);
                    ka_isp_vyr_rgbs_grid mine[2] = {};
                    mine[0].cells = cells.data();
                    mine[1].cells = cells.data() + kCells;
                    ka_isp_vyr_rgbs_grid *grids[2] = {own ? &mine[0] : nullptr, own ? &mine[1] : nullptr};
                    // The context is reused for all six conversions, so its grids need the same
                    // starting bytes before each one; otherwise remains of the previous form would
                    // pass for a correct store.
                    if (!own)
                        for (uint32_t g = 0; g < ctx->stats_state->exposure_count; ++g)
                            std::memcpy(ctx->stats_state->rgbs_grids[g].cells, start.data() + g * kCells, 5 * 96 * 72);
                    ASSERT_EQ(Convert(ctx.get(), p, w, h, grids), ka_err_none);
                    std::vector<uint8_t> got;
                    // With the caller's grids both entries are set, so grid 1 is compared even for
                    // a sensor that fills only one, which shows a stray write there.
                    for (uint32_t g = 0; g < 2 && grids[g] != nullptr; ++g)
                    {
                        const auto *bytes = reinterpret_cast<const uint8_t *>(grids[g]->cells);
                        got.insert(got.end(), bytes, bytes + 5 * 96 * 72);
                        got.push_back(grids[g]->layout_flag);
                    }
                    if (form == LaneForm::plain)
                        want[own] = got;
                    else
                        ASSERT_EQ(got, want[own]) << "form " << static_cast<int>(form) << " w " << w << " h " << h
                                                  << " zeb " << sensor.zeb << " x " << sensor.x << " own " << own;
                }
            }
        }
    // The lane form is a setting outside the context, so it is put back to the widest for the
    // tests that run after this one.
    ka_ulo_lanes::SetLanes(LaneForm::widest);
}

TEST(RgbsLinear16, ScalesToEightBitsWithHalvesUpward)
{
    Cmc cmc(129);
    Context ctx = Create(&cmc.cmc);
    Planes p;
    // The scale is v / 257 with rounding: 128 / 257 = 0.498 gives 0 and 129 / 257 = 0.502 gives 1.
    // A plain shift by 8 would turn both into 0. 100000 is clamped to 65535 first.
    const uint32_t values[4] = {65535, 128, 129, 100000};
    for (uint32_t j = 0; j < 4; ++j)
        p.Set(j, 0, values[j]);
    ka_isp_vyr_rgbs_grid *grids[1] = {nullptr};
    // The context's grid is passed in explicitly so that its companded flag can be set beforehand;
    // the conversion has to clear it.
    grids[0] = &ctx->stats_state->rgbs_grids[0];
    grids[0]->companded = 1;
    ASSERT_EQ(Convert(ctx.get(), p, 1, 1, grids), ka_err_none);
    const ka_isp_vyr_rgbs_cell &cell = grids[0]->cells[0];
    EXPECT_EQ(cell.gr, 255);
    EXPECT_EQ(cell.r, 0);
    EXPECT_EQ(cell.b, 1);
    EXPECT_EQ(cell.gb, 255);
    EXPECT_EQ(grids[0]->companded, 0);
    EXPECT_EQ(grids[0]->layout_flag, 1);
    EXPECT_EQ(ka_isp_vyr_scale_to_u8(-5, 0, 65535), 0);
}

struct MaskCase
{
    const char *name;
    uint16_t w, h;
    // A run holds its length in the low bits and bit 16 for unmasked; the runs cover the mask row
    // by row. Masked cells expand to 255 and unmasked ones to 0.
    std::vector<uint32_t> runs;
    uint32_t grid_w, grid_h;
    std::vector<uint8_t> expected;
};

class StatsMask : public ::testing::TestWithParam<MaskCase>
{
};

constexpr uint32_t kUnmasked = 1u << 16;

TEST_P(StatsMask, ExpandsRunsOntoTheGrid)
{
    const MaskCase &c = GetParam();
    Cmc cmc;
    cmc.Mask(c.w, c.h, c.runs);
    // The view is built by hand and points straight at the runs, which start 32 bytes into the
    // record.
    ka_cmc_stats_mask view{c.w, c.h, static_cast<uint32_t>(c.runs.size()), cmc.mask_record.data() + 32};
    // The fill value is neither 0 nor 255, so a cell the expansion skips is noticed.
    std::vector<uint8_t> out(c.grid_w * c.grid_h, 0x77);
    ka_isp_vyr_decode_stats_mask(view, c.grid_w, c.grid_h, out.data());
    EXPECT_EQ(out, c.expected);
}

// In runs_end_early the runs cover 6 of 16 cells, and the other ten read as masked. In
// twice_the_rows, picking mask rows 0 and 2 by ratio would give 255 everywhere; the expected zeros
// show that rows 0 and 1 are taken.
INSTANTIATE_TEST_SUITE_P(
    Edges, StatsMask,
    ::testing::Values(MaskCase{"halves", 4, 2, {4, 4 | kUnmasked}, 2, 2, {255, 255, 0, 0}},
                      MaskCase{"runs_end_early",
                               4,
                               4,
                               {4 | kUnmasked, 2},
                               4,
                               4,
                               {0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
                      // Twice as tall as the grid: grid rows take mask rows 0 and 1.
                      MaskCase{"twice_the_rows", 2, 4, {2, 2 | kUnmasked, 2, 2 | kUnmasked}, 2, 2, {255, 255, 0, 0}},
                      // A mask half as tall as the grid repeats each of its rows.
                      MaskCase{
                          "fewer_rows_than_the_grid", 2, 2, {2, 2 | kUnmasked}, 2, 4, {255, 255, 255, 255, 0, 0, 0, 0}},
                      MaskCase{"fewer_columns_than_the_grid", 2, 1, {1, 1 | kUnmasked}, 4, 1, {255, 255, 0, 0}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(StatsMask, MarksCellsOnceExpandedAndKeepsTheExpansionForTheSameSize)
{
    Cmc cmc;
    cmc.Mask(4, 2, {4, 4 | kUnmasked});
    Context ctx = Create(&cmc.cmc);
    Planes p;
    // Cell 2 lies in the unmasked half, so its count of 3 must survive while the masked cells 0
    // and 1 are raised to 255.
    p.Saturation(2, 3);
    ka_isp_vyr_rgbs_grid *grids[1] = {nullptr};
    ASSERT_EQ(Convert(ctx.get(), p, 2, 2, grids), ka_err_none);
    EXPECT_EQ(grids[0]->cells[0].saturation, 255);
    EXPECT_EQ(grids[0]->cells[1].saturation, 255);
    EXPECT_EQ(grids[0]->cells[2].saturation, 3);
    // The stored width is that of the grid, 2, not of the mask, 4: it tells the next conversion
    // whether the expansion still fits.
    EXPECT_EQ(ctx->stats_state->mask_width, 2u);
    // Changed runs are not read again for the same grid size, only for a new one.
    const uint32_t unmasked = 4 | kUnmasked;
    // The runs are changed in the record after the context was created. The last conversion below
    // sees the change, so the context reads this record at conversion time and the Cmc must stay
    // alive as long as it.
    std::memcpy(cmc.mask_record.data() + 32, &unmasked, 4);
    ASSERT_EQ(Convert(ctx.get(), p, 2, 2, grids), ka_err_none);
    EXPECT_EQ(grids[0]->cells[0].saturation, 255);
    ASSERT_EQ(Convert(ctx.get(), p, 4, 1, grids), ka_err_none);
    EXPECT_EQ(grids[0]->cells[0].saturation, 0);
}

// --- RGB-IR ---

struct Coefficients
{
    // The grid holds raw pointers into these vectors, so they must not be resized, and a copy of
    // the struct would still point at the original's data.
    std::vector<uint16_t> red, green, blue;
    ka_isp_vyr_ir_coefficient_grid grid{};
    Coefficients(uint32_t w, uint32_t h, uint16_t r, uint16_t g, uint16_t b)
        : red(w * h, r), green(w * h, g), blue(w * h, b)
    {
        grid = {w, h, red.data(), green.data(), blue.data()};
    }
};

TEST(RgbsRgbIr, OneGreenSubtractsTheInfraredShare)
{
    Cmc cmc(4);
    Context ctx = Create(&cmc.cmc);
    Planes p;
    p.Fill(0, 51200);
    p.Fill(1, 2560);  // red 10, coefficient large enough to go below 0
    p.Fill(2, 25600); // blue 100
    p.Fill(3, 12800); // infrared 50
    // Coefficients are in 256ths, so 128 takes half: green is 200 - (128 * 50 >> 8) = 175. Blue
    // has coefficient 0 and keeps its 100.
    Coefficients co(2, 2, 255, 128, 0);
    ka_isp_vyr_rgbs_grid *grids[1] = {nullptr};
    ka_isp_vyr_ir_grid *ir = nullptr;
    ASSERT_EQ(Convert(ctx.get(), p, 4, 3, grids, &co.grid, &ir), ka_err_none);
    EXPECT_EQ(ir, &ctx->stats_state->ir_grid);
    // This order has a single green plane, and its result is written to both green bytes.
    EXPECT_EQ(grids[0]->cells[5].gr, 175);
    EXPECT_EQ(grids[0]->cells[5].gb, 175);
    EXPECT_EQ(grids[0]->cells[5].r, 0) << "10 - (255 * 50 >> 8) stays at 0";
    EXPECT_EQ(grids[0]->cells[5].b, 100);
    EXPECT_EQ(ir->cells[5], 50);
    EXPECT_EQ(ir->width, 4);
    EXPECT_EQ(grids[0]->layout_flag, 0);
    // The plain entry has no coefficients: 32, and no IR grid is handed out.
    ka_isp_vyr_rgbs_grid *plain[1] = {nullptr};
    EXPECT_EQ(Convert(ctx.get(), p, 4, 3, plain), ka_err_argument);
}

TEST(RgbsRgbIr, CoefficientLookupByNearestGridPosition)
{
    Cmc cmc(4);
    Context ctx = Create(&cmc.cmc);
    Planes p;
    p.Fill(0, 200 << 8);
    p.Fill(3, 255 << 8);
    // 7 x 5 coefficients over a 4 x 3 grid: cell (row 1, column 3) reads row 2, column 6.
    Coefficients co(7, 5, 0, 0, 0);
    // Positions scale by the last index of each side: row 1 * 4 / 2 = 2 and column 3 * 6 / 3 = 6.
    // The coefficient 256 removes the full infrared of 255 from a green of 200, so only that cell
    // falls to 0.
    co.green[2 * 7 + 6] = 256;
    ka_isp_vyr_rgbs_grid *grids[1] = {nullptr};
    ASSERT_EQ(Convert(ctx.get(), p, 4, 3, grids, &co.grid), ka_err_none);
    for (uint32_t k = 0; k < 12; ++k)
        EXPECT_EQ(grids[0]->cells[k].gr, k == 1 * 4 + 3 ? 0 : 200) << k;
    // A grid one cell wide or high reads column or row 0 instead of dividing by zero.
    Coefficients single(7, 5, 0, 0, 0);
    single.green[0] = 256;
    ASSERT_EQ(Convert(ctx.get(), p, 1, 3, grids, &single.grid), ka_err_none);
    EXPECT_EQ(grids[0]->cells[0].gr, 0);
    EXPECT_EQ(grids[0]->cells[1].gr, 200);
    // An empty coefficient grid covers no index.
    Coefficients empty(0, 5, 0, 0, 0);
    EXPECT_EQ(Convert(ctx.get(), p, 4, 3, grids, &empty.grid), ka_err_argument);
}

TEST(RgbsRgbIr, TwoGreensPeakRatioRepairAndIrRatio)
{
    Cmc cmc(257);
    Context ctx = Create(&cmc.cmc);
    Planes p;
    p.Fill(0, 100);
    p.Fill(1, 255);
    p.Fill(2, 100);
    p.Fill(3, 100);
    p.Fill(4, 55);
    // 255 - (256 * 55 >> 8) = 200: peak ratio 1.275, saturation gain 1.165.
    Coefficients co(2, 2, 256, 0, 256);
    p.Set(2, 1, 40); // blue becomes 0
    // Cells 1 and 2 both lose their blue, 40 - 55 being below 0, and differ only in saturation,
    // 254 against 255. Both counts are above 5, which also takes these cells out of the infrared
    // ratio.
    p.Saturation(1, 254);
    p.Set(2, 2, 40);
    p.Saturation(2, 255);
    ka_isp_vyr_rgbs_grid *grids[1] = {nullptr};
    ka_isp_vyr_ir_grid *ir = nullptr;
    ASSERT_EQ(Convert(ctx.get(), p, 2, 2, grids, &co.grid, &ir), ka_err_none);
    // Red stays at 200, so the gain is only reported in the IR grid and not applied to the cells.
    EXPECT_EQ(grids[0]->cells[0].r, 200);
    EXPECT_EQ(grids[0]->cells[1].b, 0) << "the repair needs a saturation of 255";
    EXPECT_EQ(grids[0]->cells[2].b, 255);
    EXPECT_FLOAT_EQ(ir->saturation_gain, 1.165f);
    // Cells 0 and 3 count: infrared 2 x 55, colours 2 x (100 + 200 + 45 + 100).
    EXPECT_FLOAT_EQ(ir->ir_ratio, 110.0f * 4 / 890);
    // Every cell saturated above 5: ratio 0.
    for (uint32_t k = 0; k < 4; ++k)
        p.Saturation(k, 6);
    ASSERT_EQ(Convert(ctx.get(), p, 2, 2, grids, &co.grid, &ir), ka_err_none);
    // No cell is left to sum over, so the ratio must be set to 0 rather than divided by an empty
    // total.
    EXPECT_EQ(ir->ir_ratio, 0.0f);
    // Without an IR-grid reference the same sensor takes the Bayer conversion.
    ASSERT_EQ(Convert(ctx.get(), p, 2, 2, grids, &co.grid), ka_err_none);
    // Red is the untouched 255, without the 55 of infrared taken off, although coefficients were
    // passed. The one-green order 4 differs: it subtracts even without an IR reference.
    EXPECT_EQ(grids[0]->cells[0].r, 255);
}

// --- generated frames ---

struct RgbsRoundTrip
{
    bool dual_set;
    double brightness;
};

class GeneratedRgbs : public ::testing::TestWithParam<RgbsRoundTrip>
{
};

TEST_P(GeneratedRgbs, DecodesToTheGeneratedMeans)
{
    const RgbsRoundTrip &c = GetParam();
    Cmc cmc(kGrbg, c.dual_set ? kDualSetPattern : kPlainPattern);
    Context ctx = Create(&cmc.cmc);
    sim::StatsOptions o;
    o.rgbs_bits = c.dual_set ? 8 : 16;
    sim::GeneratedStats g = Generate(c.dual_set ? sim::DualSetGrbgLayout() : sim::GrbgLayout(), c.brightness, o);
    ka_binary_data data = Data(g);
    ka_isp_vyr_rgbs_grid *grids[2] = {nullptr, nullptr};
    ASSERT_EQ(ka_isp_vyr_convert_rgbs_grid(ctx.get(), &data, grids), ka_err_none);
    const uint32_t cells = g.rgbs_width * g.rgbs_height;
    uint32_t saturated_cells = 0;
    for (uint32_t gi = 0; gi < (c.dual_set ? 2u : 1u); ++gi)
    {
        ASSERT_EQ(grids[gi]->width, g.rgbs_width);
        // With two sets, grid 0 comes from planes 4 to 7 and grid 1 from planes 0 to 3, as in the
        // 4 x 4 pattern test.
        const uint32_t first = c.dual_set && gi == 0 ? 4 : 0;
        for (uint32_t k = 0; k < cells; ++k)
        {
            const ka_isp_vyr_rgbs_cell &cell = grids[gi]->cells[k];
            const uint8_t bytes[4] = {cell.gr, cell.r, cell.b, cell.gb};
            for (uint32_t j = 0; j < 4; ++j)
            {
                const uint32_t v = g.rgbs_planes[first + j][k];
                // The shift belongs to the 16-bit branch alone; the two-set frames are generated
                // with 8 bits and are only clamped.
                ASSERT_EQ(bytes[j], c.dual_set ? std::min(v, 255u) : std::min(v, 65535u) >> 8) << k;
            }
            // Saturation counts are written to the grid made from planes 0 to 3, which is grid 1
            // for two sets and grid 0 otherwise.
            if (gi == (c.dual_set ? 1u : 0u))
            {
                ASSERT_EQ(cell.saturation, std::min(g.saturated[k], 255u));
                saturated_cells += g.saturated[k] != 0 ? 1 : 0;
            }
        }
    }
    // Guards against a round trip that passes on empty counts: bright scenes must saturate some
    // cells and dark ones none. Brightness 1.0 is left open.
    if (c.brightness >= 2.0)
    {
        EXPECT_GT(saturated_cells, 0u);
    }
    else if (c.brightness < 0.5)
    {
        EXPECT_EQ(saturated_cells, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, GeneratedRgbs,
                         ::testing::Values(RgbsRoundTrip{false, 0.3}, RgbsRoundTrip{false, 1.0},
                                           RgbsRoundTrip{false, 3.0}, RgbsRoundTrip{true, 0.3},
                                           RgbsRoundTrip{true, 1.0}, RgbsRoundTrip{true, 3.0}));

TEST(GeneratedRgbs, RgbIrFourByFourSeparatesTheInfrared)
{
    Cmc cmc(256);
    Context ctx = Create(&cmc.cmc);
    sim::StatsOptions o;
    o.rgbs_bits = 8;
    sim::GeneratedStats g = Generate(sim::RgbIr4x4Layout(), 1.0, o);
    ka_binary_data data = Data(g);
    Coefficients co(8, 6, 204, 204, 204); // the sensor's leak of 0.8
    ka_isp_vyr_rgbs_grid *grids[1] = {nullptr};
    ka_isp_vyr_ir_grid *ir = nullptr;
    ASSERT_EQ(ka_isp_vyr_convert_rgbs_grid_ir(ctx.get(), &data, &co.grid, nullptr, grids, &ir), ka_err_none);
    for (uint32_t k = 0; k < g.rgbs_width * g.rgbs_height; ++k)
    {
        // The 4 x 4 layout keeps infrared in plane 4, on the 8-bit scale; the 2 x 2 layout below
        // has it in plane 3 with 16 bits.
        const uint8_t infrared = static_cast<uint8_t>(std::min(g.rgbs_planes[4][k], 255u));
        ASSERT_EQ(ir->cells[k], infrared);
        // The product is shifted before the subtraction, as in the conversion: infrared 50 gives
        // 10200 >> 8 = 39. Shifting after subtracting could round differently by one.
        const int32_t red = std::min<int32_t>(g.rgbs_planes[1][k], 255) - ((204 * infrared) >> 8);
        ASSERT_EQ(grids[0]->cells[k].r, std::max(red, 0)) << k;
    }
    EXPECT_GT(ir->ir_ratio, 0.0f);
}

TEST(GeneratedRgbs, RgbIrTwoByTwoOneGreen)
{
    Cmc cmc(4);
    Context ctx = Create(&cmc.cmc);
    sim::GeneratedStats g = Generate(sim::RgbIr2x2Layout(), 1.0);
    ka_binary_data data = Data(g);
    Coefficients co(3, 3, 204, 204, 204);
    ka_isp_vyr_rgbs_grid *grids[1] = {nullptr};
    ASSERT_EQ(ka_isp_vyr_convert_rgbs_grid_ir(ctx.get(), &data, &co.grid, nullptr, grids, nullptr), ka_err_none);
    // No IR reference was passed, yet the infrared is still written to the context's own grid,
    // which is read here directly.
    const ka_isp_vyr_ir_grid &ir = ctx->stats_state->ir_grid;
    for (uint32_t k = 0; k < g.rgbs_width * g.rgbs_height; ++k)
    {
        const uint8_t infrared = static_cast<uint8_t>(std::min(g.rgbs_planes[3][k], 65535u) >> 8);
        ASSERT_EQ(ir.cells[k], infrared);
        const int32_t green =
            static_cast<int32_t>(std::min(g.rgbs_planes[0][k], 65535u) >> 8) - ((204 * infrared) >> 8);
        ASSERT_EQ(grids[0]->cells[k].gr, std::max(green, 0)) << k;
    }
}
} // namespace
