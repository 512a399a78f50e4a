/*
 * Checks the building blocks behind the TNR5 radial falloff and frame counter apart from the full
 * kernels. Small helpers build shading grids and frame sizes, and the Tables wrapper runs init and
 * compute on them and keeps the result for inspection, even after a failure. Further tests cover
 * the falloff fit, the in-place clamping of input structures, the counter's start and advance
 * steps, and the TNR5.2 radial model with its matrix helpers. The counter test uses the context
 * fixture; the others build their own data.
 */
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_tnr5_internals.h"
#include "pal/ka_pal_validators.h"
#include "pal_context_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace
{

// Fills the whole channel arrays and not just w * h cells, so sizes such as 0, -1 or 129 can be
// passed to test rejection without being used as indices here. Tests that overwrite a cell past
// the grid start from a known gain.
std::unique_ptr<ka_pal_shading_table_input> Grid(int32_t w, int32_t h, float gain = 1.0f)
{
    auto grid = std::make_unique<ka_pal_shading_table_input>();
    std::fill(std::begin(grid->channel_gr), std::end(grid->channel_gr), gain);
    std::fill(std::begin(grid->channel_r), std::end(grid->channel_r), gain);
    std::fill(std::begin(grid->channel_b), std::end(grid->channel_b), gain);
    std::fill(std::begin(grid->channel_gb), std::end(grid->channel_gb), gain);
    grid->width = w;
    grid->height = h;
    return grid;
}

// Gains that rise with the distance from the grid's centre cell.
void Vignette(ka_pal_shading_table_input *grid, float depth)
{
    const int32_t w = grid->width, h = grid->height;
    for (int32_t j = 0; j < h; ++j)
    {
        for (int32_t i = 0; i < w; ++i)
        {
            // The centre is the integer cell (w / 2, h / 2), and offsets are fractions of the grid
            // size. For 64 x 48 and depth 2, cell (0, 0) gets 1 + 2 * (0.25 + 0.25) = 2.
            const float dx = static_cast<float>(i - w / 2) / w, dy = static_cast<float>(j - h / 2) / h;
            const float g = 1.0f + depth * (dx * dx + dy * dy);
            grid->channel_gr[j * w + i] = grid->channel_r[j * w + i] = g;
            grid->channel_b[j * w + i] = grid->channel_gb[j * w + i] = g;
        }
    }
}

ka_isp_vyr_resolution_info Frame(int32_t w, int32_t h, ka_isp_vyr_crop crop = {})
{
    ka_isp_vyr_resolution_info r{};
    r.input_width = w;
    r.input_height = h;
    r.input_crop = crop;
    return r;
}

struct Tables
{
    std::unique_ptr<ka_pal_tnr5_3_tables> t = std::make_unique<ka_pal_tnr5_3_tables>();
    int32_t Run(const ka_pal_shading_table_input *grid, const ka_isp_vyr_resolution_info *res, int32_t strength)
    {
        // init takes in the grid and the frame, and compute builds the table from them, so init
        // comes first even when the same object is run again with other inputs.
        ka_pal_tnr5_3_tables_init(t.get(), grid, res);
        return ka_pal_tnr5_3_tables_compute(t.get(), strength);
    }
};

bool AllEqual(const int32_t *table, int32_t value)
{
    return std::all_of(table, table + 128, [value](int32_t v) { return v == value; });
}

} // namespace

TEST(PalTnr53Tables, FullHdCropGivesCentreAndShift)
{
    auto grid = Grid(64, 48);
    Vignette(grid.get(), 2.0f);
    const ka_isp_vyr_resolution_info res = Frame(1936, 1096, {8, 8, 8, 8});
    Tables t;
    ASSERT_EQ(t.Run(grid.get(), &res, 255), 0);
    EXPECT_EQ(t.t->half_width, 960);
    // The centre is 960 / 16 = 60 and 540 / 16 = 33.75, rounded to 34, so the squared distance is
    // 3600 + 1156 = 4756. That lies between 2^12 and 2^13, and 13 - 7 gives the shift of 6.
    EXPECT_EQ(t.t->center_x, 60);
    EXPECT_EQ(t.t->center_y, 34);
    EXPECT_EQ(t.t->shift, 6);
    EXPECT_EQ(t.t->count, 3072);
    EXPECT_FLOAT_EQ(t.t->corner_radius, std::hypot(960.0f, 540.0f));
    EXPECT_EQ(t.t->table[0], 256);
    EXPECT_LT(t.t->table[127], t.t->table[64]);
    EXPECT_LT(t.t->table[64], 256);
    EXPECT_TRUE(std::is_sorted(t.t->table, t.t->table + 128, std::greater<>()));
    // Strength 0 switches the falloff off.
    ASSERT_EQ(t.Run(grid.get(), &res, 0), 0);
    EXPECT_TRUE(AllEqual(t.t->table, 256));
}

TEST(PalTnr53Tables, GridUsesItsOwnCellsAndCentre)
{
    // 64 x 48 reads the first 3072 entries only: a wild value just past them changes nothing.
    auto grid = Grid(64, 48);
    Vignette(grid.get(), 1.0f);
    const ka_isp_vyr_resolution_info res = Frame(1920, 1080);
    Tables a, b;
    ASSERT_EQ(a.Run(grid.get(), &res, 200), 0);
    grid->channel_gr[3072] = grid->channel_gb[3072] = 16.0f;
    ASSERT_EQ(b.Run(grid.get(), &res, 200), 0);
    EXPECT_TRUE(std::equal(a.t->table, a.t->table + 128, b.t->table));
    EXPECT_EQ(a.t->shading_max, b.t->shading_max);

    // Gains lower at the corners than at the centre cell (32 + 24 x 64): clipped to 0, table 256 throughout.
    auto dip = Grid(64, 48, 1.0f);
    const int32_t centre = 32 + 24 * 64;
    dip->channel_gr[centre] = dip->channel_r[centre] = dip->channel_b[centre] = dip->channel_gb[centre] = 2.0f;
    dip->channel_r[centre - 1] = 1.5f;
    ASSERT_EQ(a.Run(dip.get(), &res, 255), 0);
    EXPECT_EQ(a.t->shading_max, 0.0f);
    EXPECT_TRUE(AllEqual(a.t->table, 256));
    // The cell beside the centre is not the centre: there the same bump is an excess.
    auto off = Grid(64, 48, 1.0f);
    off->channel_gr[centre + 1] = 2.0f;
    ASSERT_EQ(a.Run(off.get(), &res, 255), 0);
    // The excess is the mean of the four channels less the centre's mean: (2 + 1 + 1 + 1) / 4 - 1
    // = 0.25.
    EXPECT_FLOAT_EQ(a.t->shading_max, 0.25f);
}

TEST(PalTnr53Tables, ShiftLimitAndDegenerateFrames)
{
    auto grid = Grid(8, 6);
    Vignette(grid.get(), 1.0f);
    struct Case
    {
        int32_t w, h;
        int32_t result;
        int32_t r2;
    } cases[] = {
        {256, 14, -1, 64}, // centre (8, 0): R2 64 has shift -1
        {256, 16, 0, 65},  // centre (8, 1): R2 65, shift 0
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.h);
        const ka_isp_vyr_resolution_info res = Frame(c.w, c.h);
        Tables t;
        EXPECT_EQ(t.Run(grid.get(), &res, 255), c.result);
        EXPECT_EQ(t.t->center_x * t.t->center_x + t.t->center_y * t.t->center_y, c.r2);
        // A distance too small for a shift leaves the table unwritten, here at 0, while the
        // unusable inputs further down give the neutral 256. The status therefore has to be
        // checked before the table is used.
        if (c.result < 0)
        {
            EXPECT_TRUE(AllEqual(t.t->table, 0)); // left as it was
        }
        else
        {
            EXPECT_EQ(t.t->shift, 0);
        }
    }
    // No centre distance at all, no grid cells, too many cells, or nothing to read: -1 and the neutral table.
    const ka_isp_vyr_resolution_info tiny = Frame(8, 8);
    const ka_isp_vyr_resolution_info full = Frame(1920, 1080);
    auto empty = Grid(0, 48);
    auto flat = Grid(64, 0);
    auto huge = Grid(129, 128);
    // tiny is 8 x 8: half of it is 4, and 4 / 16 rounds to 0 on both axes, so the centre distance
    // is 0.
    const std::pair<const ka_pal_shading_table_input *, const ka_isp_vyr_resolution_info *> bad[] = {
        {grid.get(), &tiny}, {empty.get(), &full}, {flat.get(), &full},
        {huge.get(), &full}, {nullptr, &full},     {grid.get(), nullptr},
    };
    for (const auto &[g, r] : bad)
    {
        Tables t;
        EXPECT_EQ(t.Run(g, r, 255), -1);
        EXPECT_TRUE(AllEqual(t.t->table, 256));
    }
}

TEST(PalTnr53Tables, RadialFitRecoversTheTerms)
{
    const float x[4] = {1, 2, 3, 4};
    float y[4];
    for (int32_t k = 0; k < 4; ++k)
    {
        y[k] = 0.5f * x[k] + 0.25f * x[k] * x[k];
    }
    ka_pal_tnr5_3_fit fit;
    ka_pal_tnr5_3_fit_init(&fit, x, y, 4);
    EXPECT_NEAR(fit.a, 0.5, 1e-9);
    EXPECT_NEAR(fit.b, 0.25, 1e-9);
    EXPECT_EQ(fit.count, 4);
    // One radius cannot separate the two terms: both 0.
    const float same[2] = {3, 3};
    // With both radii at 3 the sums of x^2, x^3 and x^4 are 18, 54 and 162. The determinant 18 *
    // 162 - 54 * 54 is 0, so a least-squares fit has no single solution and must not divide by it.
    ka_pal_tnr5_3_fit_init(&fit, same, y, 2);
    EXPECT_EQ(fit.a, 0.0);
    EXPECT_EQ(fit.b, 0.0);
}

TEST(PalTnr53Input, ValidationClampsAllZeroInput)
{
    auto input = std::make_unique<ka_pal_tnr5_3_input>();
    std::memset(input.get(), 0, sizeof(*input));
    input->bypass = 5;
    input->g_mv_x = 127;
    input->g_mv_y = -128;
    // false means that at least one field had to be changed. The clamped values are written back,
    // so the second call on the same structure finds nothing to change and returns true.
    EXPECT_FALSE(ka_pal_validate_input_tnr5_3(input.get()));
    EXPECT_EQ(input->nm_max_luma_diff, 1);
    EXPECT_TRUE(
        std::all_of(std::begin(input->nm_luma_vals), std::end(input->nm_luma_vals), [](int32_t v) { return v == 50; }));
    EXPECT_TRUE(std::all_of(std::begin(input->nm_chroma_vals), std::end(input->nm_chroma_vals),
                            [](int32_t v) { return v == 20; }));
    EXPECT_EQ(input->content_gain, 1);
    EXPECT_EQ(input->max_content, 127);
    EXPECT_EQ(input->fm_center_spatial_gain, 179);
    EXPECT_EQ(input->mvd_sim_sigma, 20);
    EXPECT_EQ(input->pb_ss_framenumber, 6);
    EXPECT_EQ(input->pb_convergence_factor, 51);
    EXPECT_EQ(input->bypass, 1);
    EXPECT_EQ(input->g_mv_x, 100);
    EXPECT_EQ(input->g_mv_y, -100);
    EXPECT_TRUE(ka_pal_validate_input_tnr5_3(input.get()));
    EXPECT_EQ(offsetof(ka_pal_tnr5_3_input, g_mv_y), 3808u);
    EXPECT_EQ(offsetof(ka_pal_tnr5_3_input, fm_sim_lut), 2592u);

    ka_pal_tnr5_3_framecounter_input counter{0};
    EXPECT_FALSE(ka_pal_validate_input_tnr5_3_framecounter(&counter));
    EXPECT_EQ(counter.framecounter, 1);
}

TEST(PalTnr53Input, ContentShift)
{
    struct Case
    {
        // The expected values follow 20 - log2(gain) plus a term for the luma difference, held to
        // 20 at the top. The term is 0 for 1, 16 and 31, 1 for 32 and 3 for 100. Gain 32 with 100
        // gives 20 - 5 + 3 = 18, while gain 1 with 100 would give 23 and is held to 20.
        int32_t gain, diff, shift;
    } cases[] = {{1, 100, 20}, {32, 100, 18}, {32, 31, 15}, {32, 16, 15}, {32, 32, 16}, {32, 1, 15}};
    for (const Case &c : cases)
    {
        EXPECT_EQ(ka_pal_tnr5_3_content_shift(c.gain, c.diff), c.shift) << c.gain << " " << c.diff;
    }
}

TEST_F(PalContextTest, Tnr53FrameCounterRunsInTheContextsOwnCopy)
{
    ka_pal_tnr5_3_framecounter_input *counter = &context_->tnr5_3_framecounter;
    ka_pal_tnr5_3_input &input = context_->tnr5_3;
    ASSERT_EQ(context_->input_ptr[ka_pal_input_slot(38222)], counter);
    struct Step
    {
        // Counts below 1 begin at 1, the reset flag or command 1 restarts, command 2 jumps to 15,
        // and command 3 leaves the 9 as it is.
        int32_t before;
        int32_t reset;
        int32_t metadata0;
        int32_t started;
    } steps[] = {
        {0, 0, 0, 1}, {-7, 0, 0, 1}, {9, 1, 0, 1}, {9, 0, 1, 1}, {9, 0, 2, 15}, {9, 0, 3, 9}, {15, 0, 0, 15},
    };
    for (const Step &s : steps)
    {
        counter->framecounter = s.before;
        input.reset_frame_number = s.reset;
        ka_pal_tnr5_3_framecounter_start(counter, input, s.metadata0);
        EXPECT_EQ(counter->framecounter, s.started) << s.before << " " << s.metadata0;
    }
    // Across runs the context's copy counts 1, 2, ... and holds at 15.
    input.reset_frame_number = 0;
    counter->framecounter = 1;
    for (int32_t run = 1; run <= 20; ++run)
    {
        ka_pal_tnr5_3_framecounter_start(counter, input, 0);
        EXPECT_EQ(counter->framecounter, std::min(run, 15));
        ka_pal_tnr5_3_framecounter_advance(counter);
    }
    EXPECT_EQ(counter->framecounter, 15);
    counter->framecounter = 2147483647;
    // Adding 1 to the largest int32_t would overflow, which is undefined for signed integers, so
    // the limit has to take effect before the addition.
    ka_pal_tnr5_3_framecounter_advance(counter);
    EXPECT_EQ(counter->framecounter, 15);
}

TEST(PalTnr52Radial, CentreRadiusAndFit)
{
    auto ws = std::make_unique<ka_pal_tnr5_2x_workspace>();
    ka_pal_tnr5_2x_radial_model m{};
    auto uniform = Grid(32, 24, 1.5f);
    ASSERT_EQ(ka_pal_compute_tnr5_2x(&m, 4208, 3120, uniform.get(), ws.get()), &m);
    EXPECT_EQ(m.center_x, 2104u);
    EXPECT_EQ(m.center_y, 1560u);
    // sqrt(2104^2 + 1560^2) is about 2619.24; the model holds the radius as a whole number.
    EXPECT_EQ(m.largest_radius, 2619.0);
    // The gain is 1.5 throughout, so the excess is measured against the grid itself and not
    // against 1. With a largest excess of 0 there is nothing to normalise by, and both terms stay
    // 0.
    EXPECT_EQ(m.largest_excess, 0.0);
    EXPECT_EQ(m.coefficients[1], 0.0);
    EXPECT_EQ(m.coefficients[2], 0.0);

    auto single = Grid(1, 1, 2.0f);
    ka_pal_compute_tnr5_2x(&m, 4208, 3120, single.get(), ws.get());
    EXPECT_EQ(m.coefficients[1], 0.0);
    EXPECT_EQ(m.coefficients[2], 0.0);

    // An excess growing with r^2 is fitted as b r^2, normalised by its largest value.
    auto bowl = Grid(32, 24, 1.0f);
    const int32_t sx = 132, sy = 130; // ceil(4208 / 32), ceil(3120 / 24)
    double largest = 0.0;
    for (int32_t j = 0; j < 24; ++j)
    {
        for (int32_t i = 0; i < 32; ++i)
        {
            // Cell (i, j) stands for pixel (i * 132, j * 130). The largest excess is at cell (0,
            // 0), 1e-7 * 6860416 = 0.686, so the expected r^2 term after normalising is about
            // 1.46e-7.
            const double dx = i * sx - 2104.0, dy = j * sy - 1560.0;
            const double excess = 1e-7 * (dx * dx + dy * dy);
            const int32_t k = j * 32 + i;
            bowl->channel_gr[k] = bowl->channel_r[k] = bowl->channel_b[k] = bowl->channel_gb[k] =
                static_cast<float>(1.0 + excess);
            largest = std::max(largest, excess);
        }
    }
    ka_pal_compute_tnr5_2x(&m, 4208, 3120, bowl.get(), ws.get());
    EXPECT_NEAR(m.largest_excess, largest, 1e-4);
    EXPECT_NEAR(m.coefficients[2], 1e-7 / largest, 1e-9);
    EXPECT_NEAR(m.coefficients[1], 0.0, 1e-5);
    EXPECT_EQ(m.coefficients[0], 0.0);
    EXPECT_EQ(m.coefficients[3], 0.0);
}

TEST(PalTnr52Radial, GridLimitsAndTheSolver)
{
    auto ws = std::make_unique<ka_pal_tnr5_2x_workspace>();
    struct Case
    {
        int32_t gw, gh;
        // The limit holds per side: 129 x 1 is refused although it has far fewer cells than 128 x
        // 128.
        bool accepted;
    } cases[] = {{128, 128, true}, {129, 1, false}, {1, 129, false}, {0, 16, false}, {16, 0, false}, {-1, 16, false}};
    for (const Case &c : cases)
    {
        auto grid = Grid(c.gw, c.gh, 1.0f);
        ka_pal_tnr5_2x_radial_model m;
        // The pattern shows that a rejected grid still gets its model written: the centre and the
        // terms must come back as 0 and not as 0x5A bytes.
        std::memset(&m, 0x5A, sizeof(m));
        ka_pal_compute_tnr5_2x(&m, 640, 480, grid.get(), ws.get());
        EXPECT_EQ(m.center_x, c.accepted ? 320u : 0u) << c.gw << " x " << c.gh;
        EXPECT_EQ(m.coefficients[1], 0.0);
    }
    ka_pal_tnr5_2x_radial_model m;
    auto grid = Grid(4, 4);
    ka_pal_compute_tnr5_2x(&m, 640, 480, grid.get(), nullptr);
    EXPECT_EQ(m.center_x, 0u);
    ka_pal_compute_tnr5_2x(&m, 0, 480, grid.get(), ws.get());
    EXPECT_EQ(m.center_x, 0u);
    EXPECT_EQ(ka_pal_compute_tnr5_2x(nullptr, 640, 480, grid.get(), ws.get()), nullptr);

    double inverse[4] = {7, 7, 7, 7};
    const double singular[4] = {2, 4, 1, 2};
    // 2 * 2 - 4 * 1 is 0, so there is no inverse, and the output keeps its 7s.
    EXPECT_FALSE(ka_pal_tnr5_2x_invert_2x2(inverse, singular));
    EXPECT_EQ(inverse[0], 7.0);
    const double m2[4] = {4, 7, 2, 6};
    ASSERT_TRUE(ka_pal_tnr5_2x_invert_2x2(inverse, m2));
    EXPECT_DOUBLE_EQ(inverse[0], 0.6);
    EXPECT_DOUBLE_EQ(inverse[1], -0.7);
    double rows[4];
    const double moments[4] = {9, 1, 2, 3};
    // Skips the first moment and lays the next three out as the symmetric matrix (1, 2; 2, 3).
    ka_pal_tnr5_2x_copy_rows(rows, moments);
    EXPECT_EQ(rows[0], 1.0);
    EXPECT_EQ(rows[1], 2.0);
    EXPECT_EQ(rows[2], 2.0);
    EXPECT_EQ(rows[3], 3.0);

    // Moments: the plain ones always, the weighted ones up to the degree.
    const double x[2] = {1, 2};
    const float w[2] = {1, 1};
    for (int32_t degree = 0; degree <= 4; ++degree)
    {
        double sums[3] = {}, weighted[4] = {};
        ka_pal_tnr5_2x_accumulate_moments(sums, weighted, degree, x, w, 2);
        // The plain sums begin at x^2, 1 + 4 = 5, and end at x^4, 1 + 16 = 17. The weighted ones
        // begin at x^1, so with weights of 1 they are 3, 5, 9 and 17; degree says how many of them
        // are filled, and the rest stay 0.
        EXPECT_EQ(sums[0], 5.0);
        EXPECT_EQ(sums[2], 17.0);
        const double expected[4] = {3, 5, 9, 17};
        for (int32_t d = 0; d < 4; ++d)
        {
            EXPECT_EQ(weighted[d], d < degree ? expected[d] : 0.0) << degree << " " << d;
        }
    }
}
