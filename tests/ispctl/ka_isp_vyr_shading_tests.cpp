// The lens-shading table from the shading adaptor's grids, the radial fits and their caches.
#include "isp_run_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace isp_run;

namespace
{

// Builds the lens-shading table from a fake frame's grids, fits radial polynomials to it and
// writes the model records of the kernels that use them. The grid feeds the table, the table feeds
// the fit, and the fit ends in a record and in a cache inside the context. The table's update
// field decides between a new fit and the cached one, so tests set it by hand after building the
// table. The tables are made on the heap and zeroed, ready for a test to fill.
std::unique_ptr<ka_isp_vyr_shading_table> Table()
{
    return std::make_unique<ka_isp_vyr_shading_table>();
}

TEST(IspShading, SmallGridIsCopiedScaled)
{
    Frame frame(64, 48);
    // Grid values are divided by 1024, so 2048 becomes a gain of 2. The 64 x 48 = 3072 cells are
    // under the limit and keep their layout.
    std::fill(frame.grid.begin(), frame.grid.end(), 2048);
    auto table = Table();
    ASSERT_EQ(ka_isp_vyr_shading_table_from_sa(&frame.sa, 1, table.get()), ka_err_none);
    EXPECT_EQ(table->width, 64u);
    EXPECT_EQ(table->height, 48u);
    EXPECT_EQ(table->update, 1u);
    EXPECT_FLOAT_EQ(table->channel_gb[64 * 48 - 1], 2.0f);
}

TEST(IspShading, LargeGridIsResampledToAtMost16384Cells)
{
    // Twice the limit: 256 x 128 = 32768 cells. Both sides shrink by the square root of one half,
    // to 181.02 and 90.51, and lose their fractions; 181 x 90 = 16290 cells fit.
    Frame frame(256, 128);
    auto table = Table();
    ASSERT_EQ(ka_isp_vyr_shading_table_from_sa(&frame.sa, 1, table.get()), ka_err_none);
    EXPECT_EQ(table->width, 181u);
    EXPECT_EQ(table->height, 90u);
    // Corners land on source corners.
    EXPECT_FLOAT_EQ(table->channel_r[0], frame.grid[0] / 1024.0f);
    // The last cell of the table has to meet the last cell of the grid, which a resampling by the
    // plain ratio of the sizes would miss.
    EXPECT_FLOAT_EQ(table->channel_r[181 * 90 - 1], frame.grid.back() / 1024.0f);
}

TEST(IspShading, TablesThatCannotBeBuilt)
{
    Frame frame;
    auto table = Table();
    frame.sa.updated = 1;
    // With 0 as the second argument the result hangs on the adaptor's flag: an error while it
    // reports an update, success when it does not.
    EXPECT_EQ(ka_isp_vyr_shading_table_from_sa(&frame.sa, 0, table.get()), ka_err_corrupted);
    frame.sa.updated = 0;
    EXPECT_EQ(ka_isp_vyr_shading_table_from_sa(&frame.sa, 0, table.get()), ka_err_none);
    frame.sa.color_order = 9999;
    EXPECT_EQ(ka_isp_vyr_shading_table_from_sa(&frame.sa, 1, table.get()), ka_err_argument);
    // Each fault is mended before the next is set, so that every refusal has one cause.
    frame.sa.color_order = 0;
    frame.sa.grids[5] = nullptr;
    EXPECT_EQ(ka_isp_vyr_shading_table_from_sa(&frame.sa, 1, table.get()), ka_err_argument);
    frame.sa.grids[5] = frame.grid.data();
    frame.sa.width = 0;
    EXPECT_EQ(ka_isp_vyr_shading_table_from_sa(&frame.sa, 1, table.get()), ka_err_argument);
    std::vector<uint8_t> record(ka_isp_vyr_size_shading_table);
    // The width is still 0 here; the record writer reports the failed table as 0 bytes written.
    EXPECT_EQ(ka_isp_vyr_write_shading_table(record.data(), &frame.sa, 1), 0u);
}

TEST(IspShading, PolynomialFitRecoversAVignetting)
{
    std::vector<double> r, y;
    const double a = 0.35, b = 0.12;
    for (int i = 0; i <= 200; ++i)
    {
        const double rho = i / 200.0;
        r.push_back(rho);
        // Samples of a known curve with only a square and a fourth-power term, so the fit has to
        // return those two and near zero for the others.
        y.push_back(a * rho * rho + b * rho * rho * rho * rho);
    }
    float k[5];
    ASSERT_TRUE(ka_isp_vyr_fit_polynomial(r.data(), y.data(), static_cast<uint32_t>(r.size()), k));
    // There is no constant term: k[0] is exactly 0, and the fit determines the four coefficients
    // k[1] to k[4].
    EXPECT_EQ(k[0], 0.0f);
    EXPECT_NEAR(k[1], 0.0, 1e-3);
    EXPECT_NEAR(k[2], a, 1e-3);
    EXPECT_NEAR(k[3], 0.0, 1e-3);
    EXPECT_NEAR(k[4], b, 1e-3);
    // Three distinct radii cannot fix four coefficients.
    const double few_r[] = {0.1, 0.5, 0.9, 0.5, 0.1};
    const double few_y[] = {1, 2, 3, 2, 1};
    EXPECT_FALSE(ka_isp_vyr_fit_polynomial(few_r, few_y, 5, k));
    // The second row is twice the first, so there is no inverse.
    const double singular[16] = {1, 2, 3, 4, 2, 4, 6, 8, 1, 0, 0, 1, 0, 1, 1, 0};
    double inverse[16];
    EXPECT_FALSE(ka_isp_vyr_invert_4x4(singular, inverse));
    // A diagonal matrix with 2, 4, 1 and 8; element 5 is the second diagonal one, and its inverse
    // is 1 / 4.
    const double identity[16] = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 8};
    ASSERT_TRUE(ka_isp_vyr_invert_4x4(identity, inverse));
    EXPECT_DOUBLE_EQ(inverse[5], 0.25);
}

TEST(IspShading, RadialFitGeometry)
{
    Frame frame;
    auto table = Table();
    ASSERT_EQ(ka_isp_vyr_shading_table_from_sa(&frame.sa, 1, table.get()), ka_err_none);
    ka_isp_vyr_radial_fit fit{};
    ASSERT_EQ(ka_isp_vyr_fit_radial_model(4000, 3000, table.get(), nullptr, ka_isp_vyr_fit_mean, 0, 0, &fit),
              ka_err_none);
    // The centre is half the size, and the largest radius reaches from there to a corner: the root
    // of 2000² + 1500² is 2500.
    EXPECT_EQ(fit.center_x, 2000);
    EXPECT_EQ(fit.center_y, 1500);
    EXPECT_FLOAT_EQ(fit.max_radius, 2500.0f);
    EXPECT_GE(fit.max_gain, 1.0f);
    ASSERT_EQ(ka_isp_vyr_fit_radial_model(2000, 1500, table.get(), frame.pa.channel_gains, ka_isp_vyr_fit_channels,
                                          -1000, -750, &fit),
              ka_err_none);
    EXPECT_FLOAT_EQ(fit.max_radius, 1525.0f);
    // The same fit object held a gain of at least 1 from the call before, so the 0 shows that the
    // fit by channels resets it.
    EXPECT_EQ(fit.max_gain, 0.0f);
    // The falloff rises outwards.
    EXPECT_GT(fit.green[1] + fit.green[2] * 1000, 0.0f);

    // A flat table fits to zero.
    std::fill(frame.grid.begin(), frame.grid.end(), 1024);
    ASSERT_EQ(ka_isp_vyr_shading_table_from_sa(&frame.sa, 1, table.get()), ka_err_none);
    ASSERT_EQ(ka_isp_vyr_fit_radial_model(4000, 3000, table.get(), nullptr, ka_isp_vyr_fit_mean, 0, 0, &fit),
              ka_err_none);
    for (float k : fit.coefficients)
        EXPECT_FLOAT_EQ(k, 0.0f);
    table->width = 0;
    EXPECT_EQ(ka_isp_vyr_fit_radial_model(4000, 3000, table.get(), nullptr, ka_isp_vyr_fit_mean, 0, 0, &fit),
              ka_err_argument);
}

// A one-cell table has a single radius: no model record is written, nothing is cached.
// The scales of a resolution record: the output size over the input less its crops, height first, and their mean;
// none when a crop takes the whole input.
TEST(IspShading, OutputScaleOfAResolutionRecord)
{
    ka_isp_vyr_resolution_info r{};
    r.input_width = 1000, r.input_height = 600;
    // The crops leave 1000 - 200 = 800 columns and 600 - 100 = 500 rows, so the scales are 250 /
    // 500 and 400 / 800.
    r.input_crop = {100, 50, 100, 50};
    r.output_width = 400, r.output_height = 250;
    double scales[2] = {}, mean = 0;
    ASSERT_TRUE(ka_isp_vyr_output_scale(&r, scales, &mean));
    EXPECT_DOUBLE_EQ(scales[0], 0.5);
    EXPECT_DOUBLE_EQ(scales[1], 0.5);
    r.output_width = 800;
    ASSERT_TRUE(ka_isp_vyr_output_scale(&r, scales, &mean));
    EXPECT_DOUBLE_EQ(scales[1], 1.0);
    // Height 0.5 and width 1.0 average to 0.75.
    EXPECT_DOUBLE_EQ(mean, 0.75);
    r.input_crop = {500, 50, 500, 50}; // nothing left of the width
    EXPECT_FALSE(ka_isp_vyr_output_scale(&r, scales, &mean));
    // 600 - 300 - 299 leaves 1, the smallest height that still has a scale.
    r.input_crop = {0, 300, 0, 299}; // one row left
    EXPECT_TRUE(ka_isp_vyr_output_scale(&r, scales, &mean));
    EXPECT_FALSE(ka_isp_vyr_output_scale(nullptr, scales, &mean));
}

TEST(IspShading, NoModelWhenTheFitFails)
{
    ContextPtr context = FakeContext();
    Frame frame;
    auto table = Table();
    // One cell gives one radius, too few for the four coefficients, so the fit itself must fail.
    table->width = table->height = 1;
    table->update = 1;
    ka_isp_vyr_resolution_info rh{};
    // The input size is valid, so the missing records below are due to the table and not to the
    // geometry.
    rh.input_width = 4000;
    rh.input_height = 3000;
    std::vector<ka_isp_vyr_run_kernels> kernels = {{0, 17897, 1, nullptr, &rh, {}, {}, 0, {}},
                                                   {0, 54605, 1, nullptr, &rh, {}, {}, 0, {}}};
    ka_isp_vyr_run_kernel_list list{2, kernels.data(), 0, nullptr};
    frame.params.run_kernels = &list;
    std::vector<uint8_t> record(80);
    EXPECT_EQ(ka_isp_vyr_write_vcud_shading_model(context.get(), record.data(), &list, table.get()), 0u);
    EXPECT_EQ(ka_isp_vyr_write_bnlm_shading_model(context.get(), record.data(), &frame.params, table.get()), 0u);
    // A failed fit must not mark its cache valid, or a later call with an unchanged table would
    // take its contents for a model.
    EXPECT_EQ(context->fit_cache_vcud.valid, 0);
    EXPECT_EQ(context->fit_cache_bnlm.valid, 0);
}

// Models are refitted only when the table says it changed.
TEST(IspShading, ModelsComeFromTheCachesWhileTheTableIsUnchanged)
{
    ContextPtr context = FakeContext();
    Frame frame;
    auto table = Table();
    // The table comes back with update set, so the first three writes below fit their models and
    // fill the caches.
    ASSERT_EQ(ka_isp_vyr_shading_table_from_sa(&frame.sa, 1, table.get()), ka_err_none);
    ka_isp_vyr_resolution_info rh{};
    rh.input_width = 4000;
    rh.input_height = 3000;
    rh.output_width = 2000;
    rh.output_height = 1500;
    std::vector<ka_isp_vyr_run_kernels> kernels = {{0, 54605, 1, nullptr, &rh, {}, {}, 0, {}},
                                                   {0, 17897, 1, nullptr, &rh, {}, {}, 0, {}},
                                                   {0, 47865, 1, nullptr, &rh, {}, {}, 0, {}}};
    ka_isp_vyr_run_kernel_list list{3, kernels.data(), 0, nullptr};
    frame.params.run_kernels = &list;
    std::vector<uint8_t> bnlm(80), vcud(64), xnr4(64);
    ASSERT_EQ(ka_isp_vyr_write_bnlm_shading_model(context.get(), bnlm.data(), &frame.params, table.get()), 80u);
    ASSERT_EQ(ka_isp_vyr_write_vcud_shading_model(context.get(), vcud.data(), &list, table.get()), 64u);
    ASSERT_EQ(ka_isp_vyr_write_xnr4_shading_model(context.get(), xnr4.data(), &list, table.get()), 64u);
    // Offsets count from the record's start, with 8 for the header. The two values are minus half
    // the output size of 2000 x 1500.
    EXPECT_EQ(static_cast<int32_t>(U32(bnlm.data(), 8 + 56)), -1000);
    EXPECT_EQ(static_cast<int32_t>(U32(bnlm.data(), 8 + 60)), -750);
    EXPECT_FLOAT_EQ(F32(bnlm.data(), 8 + 64), 1525.0f);
    // This model's centre is half the input width of 4000, and the radius below is again the 2500
    // of a 4000 x 3000 image.
    EXPECT_EQ(U32(vcud.data(), 8 + 36), 2000u);
    EXPECT_FLOAT_EQ(F32(xnr4.data(), 8 + 44), 2500.0f);

    // An unchanged table with another shape: the cached payloads come back.
    table->update = 0;
    // Flattens one channel while update says nothing changed. A new fit would give other
    // coefficients, so equal payloads prove that the cache was used.
    std::fill(table->channel_gr, table->channel_gr + 32 * 24, 1.0f);
    std::vector<uint8_t> again(80);
    ASSERT_EQ(ka_isp_vyr_write_bnlm_shading_model(context.get(), again.data(), &frame.params, table.get()), 80u);
    EXPECT_EQ(std::memcmp(again.data() + 8, bnlm.data() + 8, 72), 0);
    ASSERT_EQ(ka_isp_vyr_write_vcud_shading_model(context.get(), again.data(), &list, table.get()), 64u);
    EXPECT_EQ(std::memcmp(again.data() + 8, vcud.data() + 8, 52), 0);
    // A changed table is fitted again.
    table->update = 1;
    ASSERT_EQ(ka_isp_vyr_write_vcud_shading_model(context.get(), again.data(), &list, table.get()), 64u);
    // With update set the flattened channel reaches the fit, and the leading payload bytes differ
    // from the first record's.
    EXPECT_NE(std::memcmp(again.data() + 8, vcud.data() + 8, 20), 0);

    // Without a resolution history the XNR4 model is not written; vyr_bnlm falls back to the built-in geometry.
    kernels[2].resolution_history = nullptr;
    kernels[0].resolution_history = nullptr;
    EXPECT_EQ(ka_isp_vyr_write_xnr4_shading_model(context.get(), again.data(), &list, table.get()), 0u);
    ASSERT_EQ(ka_isp_vyr_write_bnlm_shading_model(context.get(), again.data(), &frame.params, table.get()), 80u);
    // The built-in geometry gives -960, where the resolution record gave -1000.
    EXPECT_EQ(static_cast<int32_t>(U32(again.data(), 8 + 56)), -960);
}

} // namespace
