// The parameter adaptor: black levels by exposure, the colour-factor curve, the colour adaptation and the colour
// indices on their own; the gains, colour matrix and black levels in the closed loop on the simulated module, and
// the colour chart through them.
#include "sim/uloloop/sim_ulo_loop_pa.h"
#include "ulo/stats/ka_ulo_stats.h"
#include "ulo/tuning/ka_cmc.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Packs rows of 72 bytes: a 32-bit key, a float product and 16 float levels (4 + 4 + 64). Level k
// of row i is base + 10 * i + k, so base 60, row 2 and position 3 give 83, and an expected blend
// can be worked out by hand. memcpy is used because the fields live in a plain byte vector.
std::vector<uint8_t> BlackTable(const std::vector<std::pair<uint32_t, float>> &keys, float base)
{
    std::vector<uint8_t> t(72 * keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
    {
        uint8_t *p = t.data() + 72 * i;
        std::memcpy(p, &keys[i].first, 4);
        std::memcpy(p + 4, &keys[i].second, 4);
        for (int k = 0; k < 16; ++k)
        {
            const float v = base + 10.0f * static_cast<float>(i) + static_cast<float>(k);
            std::memcpy(p + 8 + 4 * k, &v, 4);
        }
    }
    return t;
}

// The characterisation file is taken from the build directory, so it has to be generated before
// the tests that use these options run.
sim::UloLoopOptions Options()
{
    sim::UloLoopOptions o;
    o.tuning_path = std::string(ORVEX_BINARY_DIR) + "/sim/data/cmc/SIMMOD01_cmc.ulob";
    return o;
}
} // namespace

TEST(PaBlackLevel, InterpolatesBetweenCornersAndHitsEntries)
{
    // Keys 1000 and 2000 us, products 1 and 4 at each.
    const std::vector<uint8_t> t = BlackTable({{1000, 1.0f}, {1000, 4.0f}, {2000, 1.0f}, {2000, 4.0f}}, 60.0f);
    // Position 0 of the four rows holds 60, 70, 80 and 90. Key 1500 with product 2.5 lies halfway
    // both ways: 65 at key 1000 and 85 at key 2000 give 75. Beyond the table the nearest corner
    // holds, so 500 with 0.5 gives 60 and 5000 with 9 gives 90.
    struct Case
    {
        uint32_t key;
        float product;
        float level0; // pattern position 0
    } cases[] = {
        {1000, 1.0f, 60.0f}, {2000, 4.0f, 90.0f}, {1000, 2.5f, 65.0f}, {1500, 1.0f, 70.0f},
        {1500, 2.5f, 75.0f}, {500, 0.5f, 60.0f},  {5000, 9.0f, 90.0f},
    };
    for (const Case &c : cases)
    {
        float out[16] = {};
        ASSERT_TRUE(ka_ulo_pa_interpolate_black_level(t.data(), 4, c.key, c.product, out));
        EXPECT_NEAR(out[0], c.level0, 1e-4) << c.key << " " << c.product;
        // Levels rise by 1 a position in each row, so a blend keeps position 15 at 15 above
        // position 0. This shows that the last position is blended as well as the first.
        EXPECT_NEAR(out[15], c.level0 + 15.0f, 1e-4);
    }
    // One key throughout: by product only.
    const std::vector<uint8_t> same = BlackTable({{1000, 1.0f}, {1000, 3.0f}}, 64.0f);
    float out[16] = {};
    // The rows hold 64 and 74 at position 0, and product 2 is midway between 1 and 3, hence 69.
    // Key 7000 matches neither row, and equal keys leave no key span to divide by.
    ASSERT_TRUE(ka_ulo_pa_interpolate_black_level(same.data(), 2, 7000, 2.0f, out));
    EXPECT_NEAR(out[0], 69.0f, 1e-4);
    // An empty table leaves the levels as they were.
    out[0] = 12.0f;
    // The row count of 0 makes the table empty, although the data pointer is valid. The 12 set
    // above is a marker that the failed call must not overwrite.
    EXPECT_FALSE(ka_ulo_pa_interpolate_black_level(same.data(), 0, 1000, 1.0f, out));
    EXPECT_EQ(out[0], 12.0f);
}

TEST(PaColourFactor, FollowsTheCurveAndTheReduction)
{
    // 0.3 is a marker: the call without a curve has to fail and leave the caller's factor alone.
    float factor = 0.3f;
    EXPECT_EQ(ka_ulo_pa_color_factor_from_brightness(10.0f, nullptr, &factor), ka_err_unsupported);
    EXPECT_EQ(factor, 0.3f);
    ka_ulo_brightness_curve curve{};
    curve.enabled = 1;
    // A curve that is enabled but has no points is an argument error, while a missing curve counts
    // as unsupported.
    EXPECT_EQ(ka_ulo_pa_color_factor_from_brightness(10.0f, &curve, &factor), ka_err_argument);
    curve.points = {{10.0f, 0.5f}, {30.0f, 1.0f}};
    // Outside the points the end values hold, so 0 gives 0.5 and 99 gives 1. At 20 the factor is
    // 0.5 + 0.5 * (20 - 10) / (30 - 10) = 0.75.
    for (const auto &[x, f] : std::vector<std::pair<float, float>>{{0, 0.5f}, {10, 0.5f}, {20, 0.75f}, {99, 1.0f}})
    {
        ASSERT_EQ(ka_ulo_pa_color_factor_from_brightness(x, &curve, &factor), ka_err_none);
        EXPECT_NEAR(factor, f, 1e-6) << x;
    }
    // Switching the curve off overrides its points: brightness 20 now gives 1 and not 0.75.
    curve.enabled = 0;
    ka_ulo_pa_color_factor_from_brightness(20.0f, &curve, &factor);
    EXPECT_EQ(factor, 1.0f);
    EXPECT_EQ(ka_ulo_pa_ramp(1.0f), 0.75f); // reduction value 0
    EXPECT_EQ(ka_ulo_pa_ramp(0.0f), 1.0f);  // reduction value 1 or more
    // 0.875 is midway between 0.75 and 1. A straight line over the whole of 0 to 1 would give 1 -
    // 0.25 * 0.425 = 0.894, so this point tells the ramp from such a line.
    EXPECT_NEAR(ka_ulo_pa_ramp(0.425f), 0.875f, 1e-6);
}

TEST(PaAdaptation, StrengthByBrightnessAndTheMatrixKeepsIdentityWhereItShould)
{
    // The start values differ from the defaults, strength 0 and a factor of 1, so the checks show
    // that the call writes them even with no rows.
    float s = -1, a = 0, b = 0;
    ka_ulo_pa_adaptation_params(nullptr, nullptr, 0, 5000, 100, &s, &a, &b);
    EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(a, 1.0f);
    // A row holds brightness low and high, the colour temperature, a and b in 1/1024, and the
    // percentages at low and at high brightness. Strength is 1 minus the picked percentage over
    // 100.
    const ka_ulo_pa_adaptation_row rows[2] = {{100, 1000, 3000, 1024, 2048, 100, 0},
                                              {100, 1000, 6000, 2048, 1024, 100, 50}};
    ka_mkn *mkn = ka_mkn_create(0, 1 << 14, 0);
    ka_ulo_pa_adaptation_params(mkn, rows, 2, 2000, 1000, &s, &a, &b); // below the first row, at brightness high
    EXPECT_NEAR(s, 1.0f, 1e-6);
    EXPECT_NEAR(a, 1.0f, 1e-6);
    EXPECT_NEAR(b, 2.0f, 1e-6);
    // 4500 is halfway from 3000 to 6000, so a is (1024 + 2048) / 2 / 1024 = 1.5. Brightness 50 is
    // under the low end, where both rows have 100 percent, which gives strength 0.
    ka_ulo_pa_adaptation_params(mkn, rows, 2, 4500, 50, &s, &a, &b); // halfway, dark: the low percentage of 100
    EXPECT_NEAR(s, 0.0f, 1e-6);
    EXPECT_NEAR(a, 1.5f, 1e-6);
    // Past the last row and past its brightness high, the picked percentage is 50, hence strength
    // 0.5.
    ka_ulo_pa_adaptation_params(mkn, rows, 2, 9000, 5000, &s, &a, &b);
    EXPECT_NEAR(s, 0.5f, 1e-6);
    ka_mkn_destroy(mkn);

    float m[9];
    // Strength and targets are far from neutral here, yet colour space 4 has to give the identity,
    // compared exactly.
    ka_ulo_pa_adaptation_matrix(1.0f, 1.2f, 0.8f, 4, m);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m[i], identity[i]);
    // Full strength towards the neutral target of the return matrices' own white nearly keeps the matrix.
    ka_ulo_pa_adaptation_matrix(0.0f, 1.0f, 1.0f, 0, m);
    float sum = 0;
    for (float v : m)
        sum += v;
    // A loose bound: the identity sums to 3, so this catches a matrix that has collapsed, not a
    // small error.
    EXPECT_GT(sum, 2.0f);
    float many[2][9];
    std::memcpy(many[0], identity, sizeof(identity));
    std::memcpy(many[1], identity, sizeof(identity));
    // Multiplying the identity yields m from either side, so this covers the in-place update and
    // the count, as the second matrix is the one checked, but not the order of the product.
    ka_ulo_pa_apply_matrix(m, 2, many);
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(many[1][i], m[i]);
}

TEST(PaColourIndices, FirstMappedPositionOfEachColour)
{
    int8_t map[16];
    // -1 marks a pattern position that has no index.
    std::memset(map, -1, sizeof(map));
    map[5] = 2; // default pattern: colour 0 at (1, 1)
    map[1] = 1; // colour 1 at (0, 1)
    // The map comes from the light parameters, the colour order from the characterisation's colour filter.
    ka_ulo_light_params params{};
    // The 16 signed map bytes sit at offset 8 of the fixed part, one for each position of the 4 x
    // 4 pattern, row by row.
    std::memcpy(params.fixed + 8, map, sizeof(map));
    ka_cmc_color_filter_record filter{};
    ka_cmc cmc{};
    // tuning, cmc and filter are linked by pointers, so later changes to filter and cmc take
    // effect in the next call without linking them again.
    cmc.color_filter = &filter;
    ka_ulo_tuning tuning{};
    tuning.cmc = &cmc;
    // 999 has no pattern of its own, and the results below are those of the default pattern.
    filter.color_order = 999;
    uint32_t idx[3] = {0, 0, 0};
    ka_ulo_pa_color_indices(&tuning, &params, idx);
    EXPECT_EQ(idx[0], 2u);
    EXPECT_EQ(idx[1], 1u);
    EXPECT_EQ(idx[2], 0u); // no mapped position: kept
    filter.color_order = 6;
    // 7 is a marker: in order 6, colour 0 falls on positions that the map leaves at -1, so its
    // index has to stay as it was.
    uint32_t idx6[3] = {7, 7, 7};
    ka_ulo_pa_color_indices(&tuning, &params, idx6); // 0 1 0 1 / 3 2 3 2: position 1 is colour 1, position 5 colour 2
    EXPECT_EQ(idx6[0], 7u);
    EXPECT_EQ(idx6[1], 1u);
    EXPECT_EQ(idx6[2], 2u);
    // Without a colour-filter record the default pattern serves; without light parameters nothing changes.
    cmc.color_filter = nullptr;
    uint32_t plain[3] = {0, 0, 0};
    ka_ulo_pa_color_indices(&tuning, &params, plain);
    EXPECT_EQ(plain[0], 2u);
    EXPECT_EQ(plain[1], 1u);
    uint32_t none[3] = {5, 5, 5};
    ka_ulo_pa_color_indices(&tuning, nullptr, none);
    EXPECT_EQ(none[0], 5u);
}

TEST(PaRun, GainsStartAgainWithoutAValidRatioAndBlackLevelsFollowTheExposure)
{
    sim::UloLoop loop(Options());
    ASSERT_TRUE(loop.Ok()) << loop.Error();
    ka_ulo_handle *h = loop.Handle();
    ASSERT_NE(h->pa, nullptr);
    // Ratios of 0.00005 are too small to count as valid, so the gains restart from 1 and take only
    // the extra factor of 2. Three runs in a row would show the factor piling up, as 2 x 2 x 2.
    const ka_ulo_awb_output bad{0.00005f, 0.5f, 0.00005f, 0.5f, 5000, 0};
    const float twice[4] = {2, 2, 2, 2};
    ka_ulo_pa_output *out = nullptr;
    const ka_ulo_pa_input input{&bad, nullptr, twice, 0};
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(ka_ulo_pa_run_v1(h, &input, &out), ka_err_none);
    for (float g : out->channel_gains)
        EXPECT_EQ(g, 2.0f); // not 8
    // R/G is 1.6 and B/G is 0.4. The largest of 1.6, 1 and 0.4 goes to both greens, channels 0 and
    // 3; red gets 1.6 / 1.6 = 1 and blue 1.6 / 0.4 = 4. Dividing this way keeps the smallest gain
    // at 1.
    const ka_ulo_awb_output warm{1.6f, 0.4f, 1.6f, 0.4f, 2856, 0};
    const ka_ulo_pa_input plain{&warm, nullptr, nullptr, 0};
    ASSERT_EQ(ka_ulo_pa_run_v1(h, &plain, &out), ka_err_none);
    EXPECT_FLOAT_EQ(out->channel_gains[0], 1.6f); // max(R/G, 1, B/G)
    EXPECT_FLOAT_EQ(out->channel_gains[3], 1.6f);
    EXPECT_FLOAT_EQ(out->channel_gains[1], 1.0f);
    EXPECT_FLOAT_EQ(out->channel_gains[2], 4.0f);
    // Nine exposures run without white-balance input, so the adaptor has to accept a null there.
    // The simulated module is expected at 64 for each of them: blending over time and gain must
    // not move the level off the pedestal.
    for (uint32_t t : {100u, 10000u, 33000u})
        for (float gain : {1.0f, 4.0f, 16.0f})
        {
            ka_ulo_ae_exposure_params e{};
            e.exposure_time = t;
            e.analog_gain = gain;
            e.digital_gain = 1.0f;
            e.aperture = -1.0f;
            const ka_ulo_pa_input in{nullptr, &e, nullptr, 0};
            ASSERT_EQ(ka_ulo_pa_run_v1(h, &in, &out), ka_err_none);
            for (float b : out->black_levels)
                EXPECT_NEAR(b, 64.0f, 1e-3) << t << " us x " << gain;
        }
    ka_ulo_pa_compact_output *compact = nullptr;
    ASSERT_EQ(ka_ulo_pa_run(h, &plain, &compact), ka_err_none);
    ASSERT_NE(compact, nullptr);
    EXPECT_EQ(compact->black_levels[1], 64.0f);
    EXPECT_EQ(compact->channel_gains[2], out->channel_gains[2]);
}

// White balance and the parameter adaptor in the loop under each light: the grey background neutral, the colour
// matrix keeping white, the black levels at the pedestal and the chart's colours near their truth.
TEST(PaLoop, NeutralGreyWhiteKeepingMatrixAndTheChartNearItsTruth)
{
    struct Light
    {
        const char *name;
        double max_mean_delta_e;
    } lights[] = {{"D65", 6}, {"D50", 6}, {"A", 8}};
    sim::UloLoop loop(Options());
    ASSERT_TRUE(loop.Ok()) << loop.Error();
    sim::UloAwbStep awb(loop, {0, 0, nullptr, nullptr, -1.0f});
    // The adaptor step takes the white-balance step, so awb has to be created first.
    sim::UloPaStep pa(loop, awb);
    sim::UloLoopFrame frame;
    std::printf("%-6s %10s %10s %10s %10s %10s\n", "light", "R/G", "B/G", "mean dE", "max dE", "grey a*b*");
    for (const Light &light : lights)
    {
        SCOPED_TRACE(light.name);
        loop.SetIlluminant(light.name);
        // Only the last frame is judged. The loop is shared by the three lights, so D50 and A
        // start from the state the light before them left, and the 40 frames give the white
        // balance time to settle.
        for (int f = 0; f < 40; ++f)
            ASSERT_TRUE(loop.Next(&frame));
        ASSERT_FALSE(pa.Frames().empty());
        const ka_ulo_pa_output &r = pa.Frames().back().result;
        const sim::UloAwbFrame &truth = awb.Frames().back();
        // The true ratio times the red gain relative to green: an R/G of 0.5 needs a red gain
        // twice the green one to reach 1. Channel 1 is red, channel 2 is blue.
        const double rg = truth.truth_r_per_g * r.channel_gains[1] / r.channel_gains[0];
        const double bg = truth.truth_b_per_g * r.channel_gains[2] / r.channel_gains[0];
        EXPECT_NEAR(r.channel_gains[0], r.channel_gains[3], 1e-6);
        // A row sum of 1 maps equal red, green and blue to the same equal values, which is what
        // keeps white unchanged.
        for (int row = 0; row < 3; ++row)
            EXPECT_NEAR(r.color_matrix[3 * row] + r.color_matrix[3 * row + 1] + r.color_matrix[3 * row + 2], 1.0,
                        0.01);
        for (float b : r.black_levels)
            EXPECT_NEAR(b, 64.0f, 1e-3);
        std::array<std::array<double, 3>, 24> means{};
        ASSERT_TRUE(sim::ChartPatchMeans(loop.Applied(), &means));
        sim::ChartColourError e;
        ASSERT_TRUE(sim::ChartColourErrors(r, means, loop.Applied(), &e));
        std::printf("%-6s %10.4f %10.4f %10.2f %10.2f %10.2f\n", light.name, rg, bg, e.mean_delta_e, e.max_delta_e,
                    e.grey_ab);
        EXPECT_NEAR(rg, 1.0, 0.01);
        EXPECT_NEAR(bg, 1.0, 0.01);
        // The per-light entries follow the lights around the white point: the sim module's entry holds each
        // light's red/green and blue/green in 1/1024.
        ASSERT_NE(r.color_params, nullptr);
        ASSERT_EQ(r.color_params->entry_count, 1u);
        // width and height carry ratios here, not sizes: 512 would stand for 0.5. The tolerance is
        // 5 percent of the true ratio.
        EXPECT_NEAR(r.color_params->entries[0].width / 1024.0, truth.truth_r_per_g, 0.05 * truth.truth_r_per_g);
        EXPECT_NEAR(r.color_params->entries[0].height / 1024.0, truth.truth_b_per_g, 0.05 * truth.truth_b_per_g);
        EXPECT_LE(e.mean_delta_e, light.max_mean_delta_e);
        EXPECT_LE(e.grey_ab, 3.0);
    }
}

// Stands outside the unnamed namespace on purpose: declared inside it, the name would mean a
// different function, local to this file, and would not link.
int RunUloCommand(int argc, char **argv);

TEST(PaLoop, HostCommandPrintsTheChartError)
{
    // Writable arrays, because argv is a char ** and string literals are const. The list starts
    // with the first option, with no program name in front.
    char illuminant[] = "--illuminant", a[] = "A", frames[] = "--frames", count[] = "40";
    char *args[] = {illuminant, a, frames, count};
    testing::internal::CaptureStdout();
    const int rc = RunUloCommand(4, args);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 0) << out;
    const size_t at = out.find("pa: mean delta-E ");
    ASSERT_NE(at, std::string::npos) << out;
    double delta_e = -1;
    // sscanf returns the number of converted values, so 1 means that a number followed the label;
    // the words after the number do not affect the count.
    ASSERT_EQ(std::sscanf(out.c_str() + at, "pa: mean delta-E %lf over 24 patches", &delta_e), 1) << out.substr(at);
    EXPECT_GE(delta_e, 0.0);
    EXPECT_LE(delta_e, 8.0);
}

namespace
{
// The f32 values of a maker-note record; false when it is missing or of another size.
bool ReadFloats(ka_mkn *mkn, uint16_t id, std::vector<float> *out)
{
    const ka_binary_data view = ka_mkn_serialize(mkn, 0);
    ka_mkn_record_header q{0, ka_mkn_format_f32, 0, id};
    if (ka_mkn_get_record(&view, nullptr, &q, nullptr) != ka_err_none || q.size != 4 * out->size())
        return false;
    return ka_mkn_get_record(&view, nullptr, &q, out->data()) == ka_err_none;
}

// Record 169 is written whenever the tuning's colour-matrix record has entries: (n + 1) x 9 values, the n sector
// matrices and then the colour matrix, also with no sectors at all (only the colour matrix).
TEST(PaRun, SectorRecordWithAndWithoutSectors)
{
    for (uint32_t sectors : {0u, 2u})
    {
        ka_ulo_tuning_records records{};
        ka_ulo_ccm_tuning ccm;
        ccm.sector_count = sectors;
        // The layout is 16 bytes, 4 a sector, an entry of 24 bytes with its 36-byte matrix, then
        // 36 bytes a sector. Two sectors make 16 + 8 + 24 + 36 + 72 = 156 bytes, with the entry at
        // 24 and its sectors at 84. With none the length is 76, and the sectors offset equals it.
        ccm.ccm_record.assign(16 + 4 * sectors + 24 + 36 * (1 + sectors), 0);
        ka_ulo_ccm_entry x{};
        x.header_offset = 16 + 4 * sectors;
        x.sectors_offset = x.header_offset + 24 + 36;
        ccm.ccm_entries.push_back(x);
        records.ccm = ccm;
        ka_cmc cmc{};
        ka_ulo_tuning tuning;
        tuning.cmc = &cmc;
        tuning.records = &records;
        std::unique_ptr<ka_mkn, void (*)(ka_mkn *)> mkn(ka_mkn_create(0, 1 << 16, 0), ka_mkn_destroy);
        // Locals are destroyed in reverse order, so pa goes before the mkn it was given and before
        // the tuning it was built from.
        std::unique_ptr<ka_ulo_pa_state, void (*)(ka_ulo_pa_state *)> pa(ka_ulo_pa_init(&tuning, mkn.get(), nullptr),
                                                                       ka_ulo_pa_deinit);
        ASSERT_NE(pa, nullptr);
        const ka_ulo_awb_output awb{1.0f, 1.0f, 1.0f, 1.0f, 5000, 0};
        ka_ulo_pa_run_core(pa.get(), &tuning, nullptr, &awb, nullptr, nullptr, 0);
        // 9 values without sectors, 27 with two; ReadFloats also holds the record to this count.
        std::vector<float> values((sectors + 1) * 9);
        ASSERT_TRUE(ReadFloats(mkn.get(), ka_ulo_pa_mkn_sectors, &values)) << sectors;
        // Without statistics every matrix is the identity.
        for (uint32_t m = 0; m <= sectors; ++m)
            for (int i = 0; i < 9; ++i)
                EXPECT_EQ(values[9 * m + i], i % 4 == 0 ? 1.0f : 0.0f) << sectors << " matrix " << m << " " << i;
    }
}

// Two characterisation lights with per-light colour grids and the tuning's per-light entries for them.
struct LightData
{
    static constexpr uint32_t kW = 3, kH = 2;
    uint8_t descriptors[2][20] = {};
    std::vector<uint16_t> planes[2];
    // These point into descriptors and planes of the same object, so a LightData must be used
    // where it was built: a copy would still refer to the arrays of the original.
    ka_cmc_light_grid lights[2] = {};
    float tail[2][4] = {{1, 0, 0, 0}, {1, 0, 0, 0}};
    ka_cmc_light_grids grids{};
    ka_ulo_light_params params{};

    // With plane_value 100 the first light's cells hold 100 and the second's 200, so a blended
    // cell shows how the lights were weighted.
    explicit LightData(uint16_t plane_value, uint32_t w = kW, uint32_t h = kH)
    {
        const float chroma[2][2] = {{0.5f, 0.7f}, {0.9f, 0.3f}};
        for (int i = 0; i < 2; ++i)
        {
            const uint32_t id = 10u + i;
            // Bytes 0 to 3 of a descriptor hold the light's id and bytes 4 to 11 its chroma pair.
            std::memcpy(descriptors[i], &id, 4);
            std::memcpy(descriptors[i] + 4, chroma[i], 8);
            planes[i].assign(3ull * w * h, static_cast<uint16_t>(plane_value * (i + 1)));
            lights[i].descriptor = descriptors[i];
            lights[i].planes = planes[i].data();
        }
        grids = {nullptr, 2, 3, static_cast<uint16_t>(w), static_cast<uint16_t>(h), lights,
                 reinterpret_cast<const uint8_t *>(tail)};
        const float fixed[4] = {0.12f, 0.3f, 0.5f, 2.5f};
        // The first of these, 0.12 at offset 28, is the low threshold that the blend test compares
        // q with.
        std::memcpy(params.fixed + 28, fixed, sizeof(fixed));
        params.fixed_length = 80;
        params.entry_count = 2;
        params.values_per_entry = 1;
        params.entries.resize(2);
        // Six 16-bit values an entry, 12 bytes in all. The blend test ties them, in this order, to
        // width, height, sigma, offset, max and base.
        const uint16_t e[2][6] = {{1000, 2000, 500, 40, 100, 60}, {3000, 4000, 700, 80, 300, 20}};
        for (int i = 0; i < 2; ++i)
            params.entries[i].items.assign(reinterpret_cast<const uint8_t *>(e[i]),
                                           reinterpret_cast<const uint8_t *>(e[i]) + 12);
    }
};
} // namespace

TEST(PaLightData, EntriesAndGridsFollowTheLightWeightsAndTheBlendValue)
{
    struct Case
    {
        const char *name;
        bool frame_record;
        float q;
        uint16_t plane_value;
        uint32_t w, h;
        bool empty;
    } cases[] = {
        {"no frame record: neutral entries, empty grids", false, 0, 100, 3, 2, false},
        {"q below the low threshold", true, 0.1f, 100, 3, 2, false},
        {"q above the high threshold: the lights' own values", true, 0.9f, 100, 3, 2, false},
        {"sums saturate", true, 0.9f, 40000, 3, 2, false},
        {"more than 480 cells: all zero", true, 0.9f, 100, 31, 16, true},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        LightData d(c.plane_value, c.w, c.h);
        ka_ulo_grid16 g16{};
        g16.value_a = c.q;
        // A null statistics pointer is how a case says that there is no frame record; the blend
        // value then counts as 0.
        ka_ulo_statistics stats{};
        stats.grid16 = &g16;
        std::vector<uint16_t> planes[3];
        ka_ulo_pa_color_grids grids{};
        for (int p = 0; p < 3; ++p)
        {
            // Filled with 7 so that a plane the call leaves alone can be told from one it clears.
            planes[p].assign(static_cast<size_t>(c.w) * c.h, 7);
            grids.planes[p] = planes[p].data();
        }
        float weights[ka_ulo_pa_max_lights] = {};
        ka_ulo_pa_ir_model_entry e{};
        // The white point (0.6, 0.65) lies about 0.11 from the first light's (0.5, 0.7) and 0.46
        // from the second's (0.9, 0.3), which is why the first must weigh more.
        const float q = ka_ulo_pa_blend_light_data(&d.grids, &d.params, c.frame_record ? &stats : nullptr, 0.6f,
                                                   0.65f, &grids, weights, &e, 1);
        EXPECT_FLOAT_EQ(q, c.frame_record && !c.empty ? c.q : 0.0f); // a large grid stops before the weighting
        EXPECT_EQ(grids.width, c.w);
        // 31 x 16 is 496 cells, over the limit of 480. The width is still reported, but the entry
        // and planes are zero and the weight checks below do not apply.
        if (c.empty)
        {
            EXPECT_EQ(e.width, 0u);
            EXPECT_EQ(e.sigma, 0u);
            EXPECT_EQ(planes[0][0], 0u);
            continue;
        }
        // The white point lies nearer the first light.
        EXPECT_GT(weights[0], weights[1]);
        EXPECT_NEAR(weights[0] + weights[1], 1.0f, 1e-5f);
        // Width and height are weighted means that q does not affect: weights of 0.75 and 0.25
        // would give 1500 and 2500.
        EXPECT_NEAR(e.width, 1000 * weights[0] + 3000 * weights[1], 1.0);
        EXPECT_NEAR(e.height, 2000 * weights[0] + 4000 * weights[1], 1.0);
        // The cases keep q out of the range between the thresholds, so t is either 0 or 1. At 0
        // the entry is neutral: sigma 1000, offset 0, max 256, base 120. At 1 the lights' own
        // values count, and weights of 0.75 and 0.25 would give a sigma of 375 + 175 = 550.
        const float t = q <= 0.12f ? 0.0f : 1.0f;
        EXPECT_NEAR(e.sigma, weights[0] * (t * 500 + 1000 * (1 - t)) + weights[1] * (t * 700 + 1000 * (1 - t)), 1.0);
        EXPECT_NEAR(e.offset, t * (40 * weights[0] + 80 * weights[1]), 1.0);
        EXPECT_NEAR(e.max, weights[0] * (t * 100 + 256 * (1 - t)) + weights[1] * (t * 300 + 256 * (1 - t)), 1.0);
        EXPECT_NEAR(e.base, weights[0] * (t * 60 + 120 * (1 - t)) + weights[1] * (t * 20 + 120 * (1 - t)), 1.0);
        // With planes of 100 and 200 and weights of 0.75 and 0.25, a cell would be 125 at t = 1
        // and 0 at t = 0.
        const double sum = t * (c.plane_value * weights[0] + 2.0 * c.plane_value * weights[1]);
        for (int p = 0; p < 3; ++p)
            EXPECT_NEAR(planes[p][c.w * c.h - 1], std::min(sum, 65535.0), 2.0) << p;
    }
}

TEST(PaLightData, MakerNoteSkipsLightsAndEntriesTheTuningLacks)
{
    LightData d(100);
    d.params.entries.resize(1); // one tuning light for two characterisation lights
    ka_mkn *mkn = ka_mkn_create(0, 1 << 14, 0);
    ASSERT_NE(mkn, nullptr);
    const float weights[ka_ulo_pa_max_lights] = {0.75f, 0.25f};
    const uint32_t idx[3] = {0, 5, 0}; // 5 is past the single entry
    ka_ulo_pa_write_maker_note(mkn, &d.grids, &d.params, weights, idx);
    // Two characterisation lights at 11 and at 12 floats each. The records keep room for the
    // second light although the tuning has no entry for it.
    std::vector<float> r182(22), r184(24);
    ASSERT_TRUE(ReadFloats(mkn, ka_ulo_pa_mkn_light_entries, &r182));
    ASSERT_TRUE(ReadFloats(mkn, ka_ulo_pa_mkn_light_values, &r184));
    EXPECT_FLOAT_EQ(r182[0], 10.0f);
    EXPECT_FLOAT_EQ(r182[1], 0.75f);
    EXPECT_FLOAT_EQ(r182[2], 500.0f); // e2 of entry 0
    EXPECT_FLOAT_EQ(r182[3], 0.0f);   // entry 5 missing
    EXPECT_FLOAT_EQ(r182[11], 11.0f); // second light's id
    // Starts at 13 because 11 and 12 are the places of the second light's id and weight, which do
    // not depend on a tuning light.
    for (int k = 13; k < 22; ++k)
        EXPECT_FLOAT_EQ(r182[k], 0.0f) << k; // no tuning light
    EXPECT_FLOAT_EQ(r184[0], 2000.0f);       // e1 of entry 0
    ka_mkn_destroy(mkn);
}

// Records 224 to 230 hold a, b, the brightness range, the two percentages and the percentage picked.
TEST(PaAdaptation, MakerNoteHoldsTheInterpolatedRowAndThePercentagePicked)
{
    // The two rows differ in each field, so a value taken from the wrong row shows up.
    const ka_ulo_pa_adaptation_row rising[2] = {{100, 1000, 3000, 1024, 2048, 100, 0},
                                                {200, 2000, 6000, 2048, 1024, 80, 40}};
    // Both rows stand at 5000, so there is no temperature span to divide by, and the first row's
    // values are expected.
    const ka_ulo_pa_adaptation_row flat[2] = {{100, 1000, 5000, 1536, 512, 90, 30},
                                              {300, 3000, 5000, 2048, 2048, 10, 10}};
    // The percentage runs linearly between the brightness ends. In the first row 999 is 1 short of
    // the high end, which leaves 100 * 1 / 900 = 0.11. Halfway between the rows the ends are 150
    // and 1500 and the percentages 90 and 20, so 151 gives 90 - 70 / 1350 = 89.95.
    struct Case
    {
        const char *name;
        const ka_ulo_pa_adaptation_row *rows;
        uint32_t count;
        float cct, brightness;
        float expected[7]; // a, b, brightness low, brightness high, low %, high %, picked %
    } cases[] = {
        {"below the first row, at brightness high", rising, 2, 2000, 1000, {1, 2, 100, 1000, 100, 0, 0}},
        {"one below brightness high", rising, 2, 2000, 999, {1, 2, 100, 1000, 100, 0, 100.0f / 900}},
        {"halfway, at brightness low", rising, 2, 4500, 150, {1.5f, 1.5f, 150, 1500, 90, 20, 90}},
        {"halfway, one above brightness low", rising, 2, 4500, 151,
         {1.5f, 1.5f, 150, 1500, 90, 20, 90 - 70.0f / 1350}},
        {"above the last row", rising, 2, 9000, 5000, {2, 1, 200, 2000, 80, 40, 40}},
        {"one row as it stands", rising + 1, 1, 1000, 100, {2, 1, 200, 2000, 80, 40, 80}},
        {"two rows at one temperature: the first holds", flat, 2, 7000, 2000, {1.5f, 0.5f, 100, 1000, 90, 30, 30}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        ka_mkn *mkn = ka_mkn_create(0, 1 << 14, 0);
        ASSERT_NE(mkn, nullptr);
        float s = 0, a = 0, b = 0;
        ka_ulo_pa_adaptation_params(mkn, c.rows, c.count, c.cct, c.brightness, &s, &a, &b);
        EXPECT_NEAR(a, c.expected[0], 1e-5f);
        EXPECT_NEAR(b, c.expected[1], 1e-5f);
        // Strength is what the picked percentage leaves over: 30 percent gives 0.7.
        EXPECT_NEAR(s, 1.0f - c.expected[6] / 100.0f, 1e-5f);
        for (uint32_t k = 0; k < 7; ++k)
        {
            std::vector<float> v(1);
            // The seven records have consecutive ids and hold one float each, in the order of
            // expected.
            ASSERT_TRUE(ReadFloats(mkn, static_cast<uint16_t>(ka_ulo_pa_mkn_adaptation_first + k), &v)) << k;
            EXPECT_NEAR(v[0], c.expected[k], 1e-4f) << k;
        }
        ka_mkn_destroy(mkn);
    }
}

// The adaptation matrix against values worked out by hand from the forward and return matrices; 2 shares 0's
// matrices, 4 and anything past 7 give the identity.
TEST(PaAdaptation, MatrixByColourSpace)
{
    // Strength 1 with both targets at 1 does not give the identity in colour space 0: the first
    // diagonal value is 0.934. Such input therefore cannot be skipped as if it changed nothing.
    const float neutral[9] = {0.934115f, -0.123753f, -0.00882067f, 0.00608993f, 1.04746f,
                              -0.000680444f, 0.00284568f, 0.00646485f, 1.08986f};
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    struct Case
    {
        float s, a, b;
        uint32_t space;
        // Null means that the case carries its own matrix in values; the pointer lets several
        // cases share one matrix.
        const float *expected;
        float values[9];
    } cases[] = {
        {1.0f, 1.0f, 1.0f, 0, neutral, {}},
        {1.0f, 1.0f, 1.0f, 2, neutral, {}},
        {0.5f, 1.2f, 0.8f, 5, nullptr,
         {0.992731f, 0.00893582f, -0.00489485f, -0.00713453f, 1.01374f, -0.00847164f, -0.00105498f, 0.00917888f,
          0.936397f}},
        {0.25f, 0.9f, 1.3f, 7, nullptr,
         {0.976068f, -0.018527f, -0.00456343f, 0.00273044f, 1.01143f, -0.00172742f, 0.00327617f, 0.00344118f,
          1.09172f}},
        {1.0f, 1.2f, 0.8f, 4, identity, {}},
        {1.0f, 1.2f, 0.8f, 8, identity, {}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.space);
        float m[9];
        ka_ulo_pa_adaptation_matrix(c.s, c.a, c.b, c.space, m);
        const float *expected = c.expected != nullptr ? c.expected : c.values;
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(m[i], expected[i], 2e-5f) << i;
    }
}

// Records 182 and 184 need the characterisation lights and the tuning's light records both.
TEST(PaLightData, MakerNoteNeedsLightsOnBothSides)
{
    struct Case
    {
        const char *name;
        uint16_t cmc_lights;
        size_t tuning_lights;
        bool written;
    } cases[] = {
        {"both", 2, 2, true},
        {"one tuning light", 2, 1, true},
        {"no tuning light", 2, 0, false},
        {"no characterisation light", 0, 2, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        LightData d(100);
        // Only the count changes and the pointers in grids stay set, so the count alone has to
        // decide whether the records are written.
        d.grids.num_lights = c.cmc_lights;
        d.params.entries.resize(c.tuning_lights);
        ka_mkn *mkn = ka_mkn_create(0, 1 << 14, 0);
        ASSERT_NE(mkn, nullptr);
        const float weights[ka_ulo_pa_max_lights] = {0.75f, 0.25f};
        const uint32_t idx[3] = {0, 0, 0};
        ka_ulo_pa_write_maker_note(mkn, &d.grids, &d.params, weights, idx);
        // With no characterisation lights both vectors are empty, so ReadFloats would accept a
        // record of length 0. The case thus also fails if an empty record is written.
        std::vector<float> r182(11u * c.cmc_lights), r184(12u * c.cmc_lights);
        EXPECT_EQ(ReadFloats(mkn, ka_ulo_pa_mkn_light_entries, &r182), c.written);
        EXPECT_EQ(ReadFloats(mkn, ka_ulo_pa_mkn_light_values, &r184), c.written);
        ka_mkn_destroy(mkn);
    }
}

TEST(PaLoop, AdaptationRowsBendTheColourMatrixTowardsTheirTarget)
{
    // The module's rows leave everything unadapted; the same rows with nothing left out adapt fully.
    sim::UloLoopOptions plain_options = Options();
    sim::UloLoop plain(plain_options);
    ASSERT_TRUE(plain.Ok()) << plain.Error();
    const ka_ulo_awb_tuning &awb_tuning = plain.Handle()->tuning->records->awb;
    // The patch loop below writes to two rows, so there must be exactly two.
    ASSERT_EQ(awb_tuning.light_sources.size(), 2u);
    // Finds where the rows start in the stored record by adding up what comes before them: 78
    // bytes, 8 a brightness entry, 4 a light point and, for each group, 6 plus 26 an item, so a
    // group of 3 items takes 84. If the record's layout changes, these sizes must follow, or the
    // patch lands in other fields.
    uint32_t at = 78 + 8 * static_cast<uint32_t>(awb_tuning.brightness_table.size()) +
                  4 * static_cast<uint32_t>(awb_tuning.light_points.size());
    for (const auto &g : awb_tuning.light_groups)
        at += 6 + 26u * g.item_count;
    sim::UloLoopOptions adapted_options = Options();
    // Rows are 18 bytes apart. The four zero bytes at offset 14 clear the row's two percentages,
    // which gives strength 1 - 0 / 100 = 1 at any brightness.
    for (uint32_t row = 0; row < 2; ++row)
        adapted_options.tuning_patches.push_back({260, at + 18 * row + 14, {0, 0, 0, 0}});
    // Declared before the loop that is given it, so it is destroyed after that loop.
    std::unique_ptr<ka_mkn, void (*)(ka_mkn *)> mkn(ka_mkn_create(0, 1 << 16, 0), ka_mkn_destroy);
    adapted_options.maker_note = mkn.get();
    sim::UloLoop adapted(adapted_options);
    ASSERT_TRUE(adapted.Ok()) << adapted.Error();
    sim::UloAwbStep awb_plain(plain, {0, 0, nullptr, nullptr, -1.0f}), awb_adapted(adapted, {0, 0, nullptr, nullptr, -1.0f});
    sim::UloPaStep pa_plain(plain, awb_plain), pa_adapted(adapted, awb_adapted);
    sim::UloLoopFrame frame;
    // Both loops advance together, so their last frames come after the same number of steps and
    // the two matrices can be compared element by element.
    for (int f = 0; f < 10; ++f)
    {
        ASSERT_TRUE(plain.Next(&frame));
        ASSERT_TRUE(adapted.Next(&frame));
    }
    float p[9];
    // The expectation holds only if the module's rows have a and b at 1, as just their percentages
    // are patched.
    ka_ulo_pa_adaptation_matrix(1.0f, 1.0f, 1.0f, 0, p);
    const float *m = pa_plain.Frames().back().result.color_matrix;
    const float *ma = pa_adapted.Frames().back().result.color_matrix;
    bool moved = false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            // The adaptation multiplies from the left: element (i, j) is row i of p times column j
            // of the plain matrix. Swapping the factors would give another matrix.
            const float want = p[3 * i] * m[j] + p[3 * i + 1] * m[3 + j] + p[3 * i + 2] * m[6 + j];
            EXPECT_NEAR(ma[3 * i + j], want, 1e-4f) << i << "," << j;
            // 1e-3 is ten times the tolerance above, so a run in which the patch had no effect
            // cannot pass.
            moved = moved || std::fabs(ma[3 * i + j] - m[3 * i + j]) > 1e-3f;
        }
    EXPECT_TRUE(moved);
    std::vector<float> pct(1);
    // Offset 6 is the last of the seven adaptation records, the percentage picked; 0 confirms that
    // the patched bytes reached the adaptor.
    ASSERT_TRUE(ReadFloats(mkn.get(), ka_ulo_pa_mkn_adaptation_first + 6, &pct));
    EXPECT_FLOAT_EQ(pct[0], 0.0f);
}
