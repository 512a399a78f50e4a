// White balance: creation and the parameter block from the tuning, the operation modes, the flash, faces and
// preference, the light-source model, pacing and the refusals of untrusted counts.
#include "awb_test_util.h"

#include "imath/ka_ulo_history.h"
#include "imath/ka_ulo_numeric.h"
#include "ulo/core/ka_ulo_bytes.h"
#include "ulo/stats/ka_ulo_stats_internal.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
double Distance(const float a[2], double r, double b)
{
    return std::hypot(a[0] - r, a[1] - b);
}

void Truth(const sim::UloSceneSettings &s, double *r, double *b)
{
    double k;
    ASSERT_TRUE(sim::UloSceneTruth(s, &k, r, b));
}

int64_t RecordSize(ka_mkn *mkn, uint8_t format, uint16_t id)
{
    ka_binary_data view = ka_mkn_serialize(mkn, 0);
    ka_mkn_record_header query{0, format, 0, id};
    if (ka_mkn_get_record(&view, nullptr, &query, nullptr) != 0)
        return -1;
    return query.size;
}
} // namespace

TEST(AwbState, CreationNeedsTuningWithAnAwbVersion)
{
    EXPECT_EQ(ka_ulo_awb_init(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
    AwbModule m;
    ASSERT_NE(m.awb(), nullptr);
    // The parameter block goes into the maker note as it is stored.
    EXPECT_EQ(RecordSize(m.mkn.get(), ka_mkn_format_bytes, ka_ulo_mkn_awb_params),
              static_cast<int64_t>(sizeof(ka_ulo_awb_params)));
    ka_ulo_tuning *t = m.handle->tuning;
    ka_ulo_put_u16(t->records->awb.header + 8, 0);
    EXPECT_EQ(ka_ulo_awb_init(t, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST(AwbState, ParametersComeFromTheRecordWithTheirLimits)
{
    AwbModule m;
    const ka_ulo_awb_params &p = *ka_ulo_awb_get_params(m.awb());
    EXPECT_EQ(p.default_cct, 5000u);
    EXPECT_FLOAT_EQ(p.ratio_margin, 1.5f);
    EXPECT_EQ(p.estimation_rate, 30u);
    EXPECT_EQ(p.face_mode, 1u);
    EXPECT_EQ(p.skin_point_count, 4u);
    EXPECT_EQ(p.range_table_count, 3u);
    EXPECT_EQ(p.mode_ranges[4][0], 2700u); // mode 5
    EXPECT_EQ(p.mode_ranges[4][1], 3100u);
    EXPECT_EQ(p.lock_threshold, 50);
    // The ring holds the longest convergence time at 34 entries a second.
    EXPECT_EQ(m.awb()->ring_size, std::max<uint32_t>(p.history_min_count, static_cast<uint32_t>(34 * (77 / 256.0f))));
    // The tuning's locus sets the start and the ratio limits.
    EXPECT_EQ(m.awb()->result.cct, 5000u);
    EXPECT_FLOAT_EQ(m.awb()->result.convergence_distance, 0.4f);
    EXPECT_GT(m.awb()->ratio_limits[0], m.awb()->ratio_limits[2]);

    uint8_t *h = m.handle->tuning->records->awb.header;
    ka_ulo_put_u16(h + 56, 9);   // at most 5 segments
    ka_ulo_put_u16(h + 58, 7);   // at most 3
    ka_ulo_put_u16(h + 38, 512); // 2.0 is no margin: the default stays
    ASSERT_EQ(ka_ulo_awb_set_tuning(m.awb(), m.handle->tuning, nullptr), 0);
    EXPECT_EQ(p.range_max_segments, 5u);
    EXPECT_EQ(p.range_min_segments, 3u);
    EXPECT_FLOAT_EQ(p.ratio_margin, 2.25f);
    EXPECT_EQ(m.awb()->ratio_limits[2], 0u); // with 2.25 the lower limits vanish
    EXPECT_EQ(m.awb()->ratio_limits[3], 0u);

    h[64] = 100, h[65] = 100; // a brightness ramp without width
    EXPECT_EQ(ka_ulo_awb_set_tuning(m.awb(), m.handle->tuning, nullptr), ka_err_argument);
}

// Each ratio limit comes from one outer-zone edge point of an end of the locus: red/green upper from the first
// point's first edge, blue/green upper from the last point's first edge, the lower ones from the second edges of
// the last and the first point, scaled by the margin (its complement to 2 below). The other edge never widens them.
TEST(AwbState, EachRatioLimitComesFromOneOuterEdge)
{
    AwbModule m;
    ka_ulo_color_locus *locus = m.handle->tuning->color_locus;
    ASSERT_NE(locus, nullptr);
    std::vector<ka_ulo_locus_point_record> &rec = locus->point_tables[0];
    ka_ulo_locus_point_record &first = rec.front(), &last = rec.back();
    first.outer_edges[0] = 0.5f, first.outer_edges[1] = 0.7f, first.outer_edges[2] = 0.9f, first.outer_edges[3] = 0.3f;
    last.outer_edges[0] = 0.8f, last.outer_edges[1] = 0.4f, last.outer_edges[2] = 0.6f, last.outer_edges[3] = 0.95f;
    const struct
    {
        uint16_t stored_margin; // 1/256
        uint32_t limits[4];
    } cases[] = {
        {384, {768, 613, 307, 153}}, // 1.5: 512 x 1.5, 409 x 1.5, 614 x 0.5, 307 x 0.5
        {320, {640, 511, 460, 230}}, // 1.25
    };
    uint8_t *h = m.handle->tuning->records->awb.header;
    for (const auto &c : cases)
    {
        ka_ulo_put_u16(h + 38, c.stored_margin);
        ASSERT_EQ(ka_ulo_awb_set_tuning(m.awb(), m.handle->tuning, nullptr), 0);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(m.awb()->ratio_limits[k], c.limits[k]) << c.stored_margin << " limit " << k;
    }
}

TEST(AwbState, AVersionOneRecordKeepsTheDefaults)
{
    AwbModule m;
    ka_ulo_put_u16(m.handle->tuning->records->awb.header + 8, 1);
    ASSERT_EQ(ka_ulo_awb_set_tuning(m.awb(), m.handle->tuning, nullptr), 0);
    const ka_ulo_awb_params &p = *ka_ulo_awb_get_params(m.awb());
    EXPECT_EQ(p.version, 3u);
    EXPECT_EQ(p.default_cct, 4500u);
    EXPECT_EQ(p.estimation_rate, 15u);
    EXPECT_EQ(p.skin_points, nullptr);
    EXPECT_EQ(p.lock_threshold, 0);
}

TEST(AwbState, AnOverrideImageNeverLendsItsPointersOrSizes)
{
    AwbModule m;
    ka_ulo_awb_params image = *ka_ulo_awb_get_params(m.awb());
    image.histogram_bins = 1u << 30; // would size the histograms
    image.skin_points = reinterpret_cast<float *>(uintptr_t{0x10});
    image.skin_point_count = 1000;
    image.preference_table = reinterpret_cast<ka_ulo_awb_light_entry *>(uintptr_t{0x20});
    image.preference_table_count = 7;
    ka_ulo_put_u16(m.handle->tuning->records->awb.header + 8, 1); // no record: the image replaces the block
    ASSERT_EQ(ka_ulo_awb_set_tuning(m.awb(), m.handle->tuning, &image), 0);
    const ka_ulo_awb_params &p = *ka_ulo_awb_get_params(m.awb());
    EXPECT_EQ(p.histogram_bins, 256u);
    EXPECT_EQ(p.skin_points, nullptr);
    EXPECT_EQ(p.skin_point_count, 0u);
    EXPECT_EQ(p.preference_table, nullptr);
    EXPECT_EQ(p.preference_table_count, 0u);
    sim::UloStatsGenerator g({}, AwbScene("D65"));
    for (int f = 0; f < 3; ++f)
        ASSERT_NE(m.Step(g, kAwbAuto), nullptr);
}

TEST(AwbState, D55GainsMakeTheSmallestGainOne)
{
    float g[3] = {-1, -1, -1};
    ka_ulo_awb_gains_from_ratios(0.5f, 0.8f, g);
    EXPECT_FLOAT_EQ(g[0], 2.0f / 2.0f * 2.0f / 2.0f * 2.0f / 2.0f * 1.6f * 1.25f);
    EXPECT_FLOAT_EQ(std::min({g[0], g[1], g[2]}), 1.0f);
    AwbModule m;
    EXPECT_GT(m.awb()->d55_gains[1], 0.0f);
}

TEST(AwbRun, NullArgumentsAndAbsentStatistics)
{
    AwbModule m;
    ka_ulo_awb_output *out = nullptr;
    EXPECT_EQ(ka_ulo_awb_run(nullptr, &kAwbAuto, &out), ka_err_argument);
    EXPECT_EQ(ka_ulo_awb_run(m.handle.get(), nullptr, &out), ka_err_argument);
    EXPECT_EQ(ka_ulo_awb_run(m.handle.get(), &kAwbAuto, nullptr), ka_err_argument);
    // No statistics yet and no run completed: nothing to say, nothing changes.
    EXPECT_EQ(ka_ulo_awb_run(m.handle.get(), &kAwbAuto, &out), 0);
    EXPECT_EQ(out, ka_ulo_awb_result(m.awb()));
    EXPECT_EQ(ka_ulo_awb_run_core(nullptr, nullptr, 0, nullptr, nullptr, 0), ka_err_argument);
    sim::UloStatsGenerator g({}, AwbScene("D65"));
    m.Step(g, kAwbAuto);
    EXPECT_EQ(ka_ulo_awb_run_core(nullptr, m.awb(), 0, nullptr, nullptr, 0), ka_err_argument);
    // The first run's distance is the start-up value whatever the estimate.
    AwbModule fresh;
    sim::UloStatsGenerator g2({}, AwbScene("A"));
    EXPECT_FLOAT_EQ(fresh.Step(g2, kAwbAuto)->convergence_distance, 0.4f);
}

TEST(AwbRun, ManualRangeHoldsTheEstimateInsideIt)
{
    AwbModule m;
    const uint32_t range[2] = {2700, 3100};
    const ka_ulo_awb_input in{0, ka_ulo_awb_mode_manual_range, range, nullptr, -1.0f};
    sim::UloStatsGenerator g({}, AwbScene("D65"));
    ka_ulo_awb_output *out = nullptr;
    for (int f = 0; f < 30; ++f)
        out = m.Step(g, in);
    EXPECT_LE(out->cct, 3400u);
    // Mode 5 carries the same range from the tuning.
    AwbModule m5;
    sim::UloStatsGenerator g5({}, AwbScene("D65"));
    const ka_ulo_awb_input mode5{0, 5, nullptr, nullptr, -1.0f};
    for (int f = 0; f < 30; ++f)
        out = m5.Step(g5, mode5);
    EXPECT_LE(out->cct, 3400u);
    // A null range pointer runs without a range.
    AwbModule open;
    sim::UloStatsGenerator go({}, AwbScene("D65"));
    const ka_ulo_awb_input none{0, ka_ulo_awb_mode_manual_range, nullptr, nullptr, -1.0f};
    for (int f = 0; f < 30; ++f)
        out = open.Step(go, none);
    EXPECT_NEAR(out->cct, 6504.0, 6504 * 0.05);
}

TEST(AwbRun, ManualWhitePointTakesTheImagePoint)
{
    const sim::UloSceneSettings scene = AwbScene("A");
    double r, b;
    Truth(scene, &r, &b);
    struct Case
    {
        const char *what;
        bool null_point;
        uint32_t point[2];
        double tolerance;
    } cases[] = {
        {"grey background cell", false, {300, 8000}, 0.03},
        {"outside the frame: automatic", false, {8192, 100}, 0.03},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        AwbModule m;
        sim::UloStatsGenerator g({}, scene);
        const ka_ulo_awb_input in{0, ka_ulo_awb_mode_manual_point, nullptr, c.null_point ? nullptr : c.point, -1.0f};
        ka_ulo_awb_output *out = nullptr;
        for (int f = 0; f < 20; ++f)
            out = m.Step(g, in);
        EXPECT_LT(Distance(&out->r_per_g, r, b), c.tolerance);
    }
    AwbModule m;
    sim::UloStatsGenerator g({}, scene);
    const ka_ulo_awb_input in{0, ka_ulo_awb_mode_manual_point, nullptr, nullptr, -1.0f};
    ka_ulo_awb_output *out = m.Step(g, in);
    EXPECT_FLOAT_EQ(out->r_per_g, 1.0f);
    EXPECT_FLOAT_EQ(out->b_per_g, 1.0f);
}

TEST(AwbRun, FlashModeUsesTheCharacterisationsFlashWhitePoint)
{
    AwbModule m;
    const float *flash = m.awb()->flash_model->white_point;
    ASSERT_GT(std::fabs(flash[0] - 1.0f), 0.01f);
    sim::UloStatsGenerator g({}, AwbScene("A"));
    const ka_ulo_awb_input in{0, ka_ulo_awb_mode_flash, nullptr, nullptr, -1.0f};
    ka_ulo_awb_output *out = m.Step(g, in);
    EXPECT_FLOAT_EQ(out->r_per_g, flash[0]);
    EXPECT_FLOAT_EQ(out->b_per_g, flash[1]);
    EXPECT_NEAR(out->cct, 5500.0, 400.0);
    // Without a flash white point the mode runs in the range 5500 to 6500.
    m.awb()->flash_model->white_point[0] = m.awb()->flash_model->white_point[1] = 1.0f;
    for (int f = 0; f < 20; ++f)
        out = m.Step(g, in);
    EXPECT_GE(out->cct, 5000u);
}

TEST(AwbRun, FlashLitFrameLiesBetweenAmbientAndFlash)
{
    AwbModule m;
    sim::UloSceneSettings ambient = AwbScene("A");
    sim::UloStatsGenerator g({}, ambient);
    ka_ulo_awb_output *out = nullptr;
    for (int f = 0; f < 20; ++f)
        out = m.Step(g, kAwbAuto);
    const float before[2] = {out->r_per_g, out->b_per_g};
    sim::UloSceneSettings lit = ambient;
    lit.flash_lit = true;
    lit.flash_status = 3;
    lit.flash_level = 1.0;
    lit.exposure_us = ambient.exposure_us / 2; // the same exposure product as the reference would double it
    g.Write(lit);
    for (int f = 0; f < 3; ++f)
        out = m.Step(g, kAwbAuto);
    const float *flash = m.awb()->flash_model->white_point;
    // The flash frame's white point is the recorded blend of the ambient point and the flash point, so it lies
    // between the settled ambient white point and the flash's.
    const ka_binary_data view = ka_mkn_serialize(m.mkn.get(), 0);
    float factor = -1.0f, ambientPoint[2] = {0, 0}, used[2] = {0, 0};
    ka_mkn_record_header q{4, ka_mkn_format_f32, 0, ka_ulo_mkn_awb_flash_factor};
    ASSERT_EQ(ka_mkn_get_record(&view, m.awb()->record_key, &q, &factor), 0);
    q = {8, ka_mkn_format_f32, 0, ka_ulo_mkn_awb_flash_ambient};
    ASSERT_EQ(ka_mkn_get_record(&view, m.awb()->record_key, &q, ambientPoint), 0);
    q = {8, ka_mkn_format_f32, 0, ka_ulo_mkn_awb_flash_used};
    ASSERT_EQ(ka_mkn_get_record(&view, m.awb()->record_key, &q, used), 0);
    EXPECT_GE(factor, 0.0f);
    EXPECT_LE(factor, 1.0f);
    EXPECT_NEAR(out->r_per_g, (1 - factor) * ambientPoint[0] + factor * used[0], 1e-5f);
    EXPECT_NEAR(out->b_per_g, (1 - factor) * ambientPoint[1] + factor * used[1], 1e-5f);
    EXPECT_NEAR(ambientPoint[0], before[0], 0.01f);
    EXPECT_NEAR(ambientPoint[1], before[1], 0.01f);
    EXPECT_LE(out->r_per_g, before[0] + 1e-5f);
    EXPECT_GE(out->r_per_g, flash[0]);
    EXPECT_GE(out->b_per_g, before[1] - 1e-5f);
    EXPECT_LE(out->b_per_g, flash[1]);
}

// The grey point is still an estimate from the statistics (status 1); the temperature of 0 tells the locus is missing.
TEST(AwbRun, WithoutALocusTheGreyPointStandsAsTheEstimate)
{
    AwbModule m;
    ka_ulo_tuning *t = m.handle->tuning;
    ka_ulo_color_locus *kept = t->color_locus;
    t->color_locus = nullptr; // as after a refused locus
    ASSERT_EQ(ka_ulo_awb_set_tuning(m.awb(), t, nullptr), 0);
    const sim::UloSceneSettings scene = AwbScene("D65");
    sim::UloStatsGenerator g({}, scene);
    ka_ulo_awb_output *out = nullptr;
    for (int f = 0; f < 10; ++f)
        out = m.Step(g, kAwbAuto);
    t->color_locus = kept;
    EXPECT_EQ(out->cct, 0u);
    EXPECT_EQ(m.awb()->last_status, ka_ulo_awb_status_estimated);
    double r, b;
    Truth(scene, &r, &b);
    EXPECT_LT(Distance(&out->r_per_g, r, b), 0.15);
}

TEST(AwbPacing, EstimationRateSetsThePeriod)
{
    AwbModule m;
    m.awb()->params.estimation_rate = 15; // 66667 us: every other frame at 30 fps
    sim::UloStatsGenerator g({}, AwbScene("D50"));
    std::vector<uint32_t> status;
    for (int f = 0; f < 8; ++f)
    {
        m.Step(g, kAwbAuto);
        status.push_back(m.awb()->last_status);
    }
    EXPECT_EQ(status[2], ka_ulo_awb_status_none);
    EXPECT_EQ(status[3], ka_ulo_awb_status_estimated);
    EXPECT_EQ(status[4], ka_ulo_awb_status_none);
    // A still frame runs without a convergence time: an estimation every frame.
    m.awb()->lock_flag = 0;
    m.awb()->params.lock_threshold = 0;
    const ka_ulo_awb_input still{1, 0, nullptr, nullptr, 2.0f};
    for (int f = 0; f < 4; ++f)
    {
        m.Step(g, still);
        EXPECT_EQ(m.awb()->last_status, ka_ulo_awb_status_estimated);
    }
}

TEST(AwbFaces, CorrectionMovesAWronglyLitFaceTowardsSkin)
{
    AwbModule m;
    sim::UloSceneSettings scene = AwbScene("D65");
    scene.faces = {{5000, 4900, 7000, 7800}}; // over the grey background and the bar
    sim::UloStatsGenerator g({}, scene);
    ka_ulo_statistics_input frame{};
    ASSERT_TRUE(g.Next(&frame));
    ASSERT_EQ(ka_ulo_statistics_set(m.handle.get(), &frame), 0);
    double r, b;
    Truth(scene, &r, &b);
    double rd, bd;
    Truth(AwbScene("D50"), &rd, &bd);
    float wp[2] = {static_cast<float>(rd), static_cast<float>(bd)}; // a wrong light
    const double before = Distance(wp, r, b);
    // The skin colours are rendered ones: the module's colour matrices take them back to the sensor.
    float model[9];
    ASSERT_TRUE(ka_ulo_awb_color_model(m.awb(), m.handle->statistics, wp, model));
    EXPECT_GT(model[0], 1.2f);
    ka_ulo_awb_face_correct(m.handle->statistics, m.awb(), nullptr, wp);
    EXPECT_LT(Distance(wp, r, b), before * 0.8);
    EXPECT_EQ(m.awb()->face_present, 1);

    // Without faces nothing moves.
    AwbModule plain;
    sim::UloStatsGenerator g2({}, AwbScene("D65"));
    ASSERT_TRUE(g2.Next(&frame));
    ASSERT_EQ(ka_ulo_statistics_set(plain.handle.get(), &frame), 0);
    float same[2] = {static_cast<float>(rd), static_cast<float>(bd)};
    ka_ulo_awb_face_correct(plain.handle->statistics, plain.awb(), nullptr, same);
    EXPECT_FLOAT_EQ(same[0], static_cast<float>(rd));
    EXPECT_FLOAT_EQ(same[1], static_cast<float>(bd));
}

TEST(AwbFaces, ACallersFaceCountIsHeldToTheListsRoom)
{
    AwbModule m;
    sim::UloSceneSettings scene = AwbScene("D65");
    scene.faces.assign(ka_ulo_max_faces, {5000, 4900, 7000, 7800});
    sim::UloStatsGenerator g({}, scene);
    ka_ulo_statistics_input frame{};
    ASSERT_TRUE(g.Next(&frame));
    ASSERT_EQ(ka_ulo_statistics_set(m.handle.get(), &frame), 0);
    m.handle->statistics->faces->count = 1000; // more than the list holds
    float wp[2] = {0.7f, 0.65f}, point[2], weight, face_weight;
    float inv[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    ka_ulo_awb_map_skin(m.awb(), wp, inv);
    ka_ulo_awb_face_analysis(m.handle->statistics, m.awb(), point, &weight, &face_weight);
    EXPECT_GT(weight, 0.0f);
}

TEST(AwbPreference, ShiftsTheFinalPairAsTuned)
{
    AwbModule m;
    ka_ulo_awb_state *s = m.awb();
    sim::UloSceneSettings scene = AwbScene("D65");
    scene.faces = {{5000, 4900, 7000, 7800}};
    sim::UloStatsGenerator g({}, scene);
    ka_ulo_statistics_input frame{};
    ASSERT_TRUE(g.Next(&frame));
    ASSERT_EQ(ka_ulo_statistics_set(m.handle.get(), &frame), 0);
    s->preference_entries = {{3000, 1.0f, 1.0f, 100000, 0, 50, 50}, {7000, 1.25f, 0.8f, 100000, 0, 50, 50}};
    s->params.preference_table = s->preference_entries.data();
    s->params.preference_table_count = 2;
    s->result.cct = 7000;
    s->result.convergence_distance = 0.5f;
    const float inv[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float wp[2] = {0.66f, 0.74f};
    float out[2] = {0, 0};
    ASSERT_EQ(ka_ulo_awb_preference_correct(s, m.handle->statistics, wp, inv, out), 0);
    // Half strength towards the target (1.25, 0.8): final = w / target * 0.5 + w * 0.5.
    EXPECT_NEAR(out[0], 0.66f / 1.25f * 0.5f + 0.66f * 0.5f, 1e-3f);
    EXPECT_NEAR(out[1], 0.74f / 0.8f * 0.5f + 0.74f * 0.5f, 1e-3f);
    // Both strengths 100: no correction.
    s->preference_entries[1].strength_upper = s->preference_entries[1].strength_lower = 100;
    s->result.cct = 7500;
    float same[2] = {0, 0};
    EXPECT_EQ(ka_ulo_awb_preference_correct(s, m.handle->statistics, wp, inv, same), 0);
    EXPECT_EQ(same[0], 0.0f);
    EXPECT_FLOAT_EQ(ka_ulo_awb_lerp_clamped(5, 0, 1, 10, 3), 2.0f);
}

TEST(AwbLightModel, SegmentPolygonsHoldTheirOwnLights)
{
    AwbModule m;
    ka_ulo_awb_state *s = m.awb();
    // Four light sources on the locus with small square regions around their white points.
    const uint32_t ccts[4] = {2856, 4000, 5003, 6504};
    std::vector<ka_cmc_light_source_region> regions(4);
    std::vector<std::array<uint16_t, 4>> xs(4), ys(4);
    for (int i = 0; i < 4; ++i)
    {
        float wp[2];
        ASSERT_TRUE(ka_ulo_awb_locus_point_at(s, ccts[i], wp));
        // Chromaticity of a blackbody-ish light at that temperature, Q8.
        const double t = ccts[i];
        const double x = -3.0258469e9 / (t * t * t) + 2.1070379e6 / (t * t) + 0.2226347e3 / t + 0.24039;
        const double y = -3 * x * x + 2.87 * x - 0.275;
        ka_ulo_put_u16(regions[i].head, static_cast<uint16_t>(x * 256));
        ka_ulo_put_u16(regions[i].head + 2, static_cast<uint16_t>(y * 256));
        const float d = 0.03f;
        const float px[4] = {wp[0] - d, wp[0] + d, wp[0] + d, wp[0] - d},
                    py[4] = {wp[1] - d, wp[1] - d, wp[1] + d, wp[1] + d};
        for (int k = 0; k < 4; ++k)
            xs[i][k] = static_cast<uint16_t>(px[k] * 256), ys[i][k] = static_cast<uint16_t>(py[k] * 256);
        regions[i].num_points = 4;
        regions[i].x = xs[i].data();
        regions[i].y = ys[i].data();
    }
    ka_cmc_light_source_list list{4, regions.data()};
    ka_cmc cmc{};
    cmc.light_source_list = &list;
    ka_ulo_tuning t = *m.handle->tuning;
    t.cmc = &cmc;
    ASSERT_EQ(ka_ulo_awb_build_light_model(&t, s), 0);
    ASSERT_NE(s->light_model, nullptr);
    const ka_ulo_awb_light_model &lm = *s->light_model;
    ASSERT_EQ(lm.sources.size(), 4u);
    for (const ka_ulo_awb_light_source &src : lm.sources)
    {
        const uint32_t n = ka_ulo_awb_locus_count(s);
        const uint32_t i = std::min(static_cast<uint32_t>(ka_ulo_awb_position_of_cct(s, src.cct) + 0.5f), n - 1);
        ka_ulo_point centre{0, 0, 0};
        for (const ka_ulo_point &p : src.region)
            centre.x += p.x / src.region.size(), centre.y += p.y / src.region.size();
        EXPECT_TRUE(ka_ulo_awb_contains(lm.segment_polygons[i], centre)) << "light at " << src.cct << " K";
    }
    // A candidate on its own light's segment is likely; the model is freed with the state.
    ka_ulo_awb_candidate c;
    float wp[2];
    ASSERT_TRUE(ka_ulo_awb_locus_point_at(s, 5003, wp));
    c.point = {wp[0], wp[1], 0};
    ka_ulo_awb_project(s, &c);
    EXPECT_GE(ka_ulo_awb_light_likelihood(s, c, 0.5f, c), 0.0f);
    // Four lights over the whole locus leave most segments uncovered: no usable model for the hull weighting.
    std::vector<float> weights(3 * ka_ulo_awb_locus_count(s), 1.0f);
    EXPECT_EQ(lm.usable, 0);
    EXPECT_EQ(ka_ulo_awb_hull_locus_weights(s, weights.data()), ka_err_corrupted);
}

TEST(AwbGather, CellTestLimitsAndTheCellRoom)
{
    AwbModule m;
    ka_ulo_awb_state *s = m.awb();
    sim::UloStatsGenerator g({}, AwbScene("D50"));
    ka_ulo_statistics_input in{};
    ASSERT_TRUE(g.Next(&in));
    // The first four cells: usable, saturated at the limit, one above, green at the ceiling.
    const uint8_t cells[4][5] = {
        {100, 80, 60, 100, 3}, {100, 80, 60, 100, 4}, {204, 150, 120, 204, 0}, {100, 80, 60, 100, 0}};
    std::memcpy(in.rgbs_grids[0]->cells, cells, sizeof(cells));
    ASSERT_EQ(ka_ulo_statistics_set(m.handle.get(), &in), 0);
    ka_ulo_statistics *set = m.handle->statistics;
    const uint32_t floor = ka_ulo_awb_green_floor(set, s);
    EXPECT_EQ(ka_ulo_awb_cell_test(set, s, 0, floor, 204), 0);
    EXPECT_EQ(ka_ulo_awb_cell_test(set, s, 1, floor, 204), ka_ulo_awb_no_input);
    EXPECT_EQ(ka_ulo_awb_cell_test(set, s, 2, floor, 204), ka_ulo_awb_no_input);
    EXPECT_EQ(ka_ulo_awb_cell_test(set, s, 0, 100, 204), ka_ulo_awb_no_input); // green equal to the floor
    ASSERT_EQ(ka_ulo_awb_gather_stats(set, s), 0);
    EXPECT_EQ(s->cell_map[0], 0);
    EXPECT_EQ(s->cell_map[1], ka_ulo_awb_no_input);

    // A grid beyond the cell room is gathered up to it and no further.
    sim::UloStatsGenerator wide({200, 200, 2}, AwbScene("D50"));
    ASSERT_TRUE(wide.Next(&in));
    AwbHandlePtr h(ka_ulo_init(&m.view, nullptr, nullptr, 200, 200, 1, m.cmc.get(), nullptr));
    ASSERT_EQ(ka_ulo_statistics_set(h.get(), &in), 0);
    ASSERT_EQ(ka_ulo_awb_gather_stats(h->statistics, h->awb), 0);
    EXPECT_LE(h->awb->cell_count, ka_ulo_awb_max_cells);
    EXPECT_GT(h->awb->cell_count, 0u);
}

TEST(AwbGather, SpreadFactorOfIdenticalHistogramsIsZero)
{
    AwbModule m;
    ka_ulo_awb_state *s = m.awb();
    std::fill(s->hist.begin(), s->hist.end(), 0u);
    const uint32_t bins = s->params.histogram_bins;
    for (uint32_t c = 0; c < 3; ++c)
        for (uint32_t i = 40; i < 60; ++i)
            s->hist[c * bins + i] = 5;
    EXPECT_EQ(ka_ulo_awb_spread_factor(s), 0.0f);
    s->hist[45] = 40; // red differs
    EXPECT_GT(ka_ulo_awb_spread_factor(s), 0.0f);
}

TEST(AwbZones, ClampWindowCases)
{
    struct Case
    {
        float a, b, c, d, m, big_m, r, lo, hi;
    } cases[] = {
        {2, 3, 0, 10, 3, 5, 5, 2, 4}, // widened upwards past the limit towards the reference
        {0, 40, 10, 30, 3, 5, 20, 18, 22},
        {0, 40, 10, 12, 3, 5, 20, 10, 12},
        {0, 40, 10, 11, 3, 5, 30, 10, 12},
    };
    for (const Case &c : cases)
    {
        float lo, hi;
        ka_ulo_awb_clamp_window(&lo, &hi, c.a, c.b, c.c, c.d, c.m, c.big_m, c.r);
        EXPECT_FLOAT_EQ(lo, c.lo) << c.a << " " << c.b << " " << c.c << " " << c.d;
        EXPECT_FLOAT_EQ(hi, c.hi) << c.a << " " << c.b << " " << c.c << " " << c.d;
    }
}

TEST(AwbSecondGeneration, TracksBetweenEstimationsAndStillFindsTheLight)
{
    AwbModule m;
    m.awb()->params.version = 4;
    sim::UloSceneSettings scene = AwbScene("D50");
    sim::UloStatsGenerator g({}, scene);
    std::vector<uint32_t> status;
    ka_ulo_awb_output *out = nullptr;
    for (int f = 0; f < 40; ++f)
    {
        out = m.Step(g, kAwbAuto);
        status.push_back(m.awb()->last_status);
    }
    EXPECT_NE(std::find(status.begin(), status.end(), ka_ulo_awb_status_estimated), status.end());
    EXPECT_NE(std::find(status.begin(), status.end(), ka_ulo_awb_status_tracked), status.end());
    double r, b;
    Truth(scene, &r, &b);
    EXPECT_LT(Distance(&out->r_per_g, r, b), 0.03);
    // A change of light moves the tracked white point with the grey world, and estimations follow.
    const sim::UloSceneSettings a = AwbScene("A");
    g.Write(a);
    for (int f = 0; f < 40; ++f)
        out = m.Step(g, kAwbAuto);
    Truth(a, &r, &b);
    EXPECT_LT(Distance(&out->r_per_g, r, b), 0.03);
}

TEST(AwbFaces, FaceChoiceKeepsTheLightWhereTheFaceLooksLikeSkin)
{
    AwbModule m;
    m.awb()->params.face_mode = 2;
    sim::UloSceneSettings scene = AwbScene("D65");
    scene.faces = {{5000, 4900, 7000, 7800}};
    sim::UloStatsGenerator g({}, scene);
    ka_ulo_awb_output *out = nullptr;
    for (int f = 0; f < 20; ++f)
        out = m.Step(g, kAwbAuto);
    EXPECT_EQ(m.awb()->face_decision, 1);
    double r, b;
    Truth(scene, &r, &b);
    EXPECT_LT(Distance(&out->r_per_g, r, b), 0.03);
    // The skin distance: unknown without skin colours, 0 inside them.
    const float inv[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float wp[2] = {static_cast<float>(r), static_cast<float>(b)};
    ka_ulo_awb_map_skin(m.awb(), wp, inv);
    const float inside[2] = {static_cast<float>(r * 1.85), static_cast<float>(b * 0.8)};
    const float far[2] = {static_cast<float>(r * 3), static_cast<float>(b * 3)};
    EXPECT_EQ(ka_ulo_awb_skin_distance(m.awb(), inside), 0.0f);
    EXPECT_GT(ka_ulo_awb_skin_distance(m.awb(), far), 0.5f);
    const float negative[2] = {-1.0f, 0.5f};
    EXPECT_EQ(ka_ulo_awb_skin_distance(m.awb(), negative), -1.0f);
}

// The face's halves are fixed on the face as the statistics found it (upper and lower, or left and right for a
// roll of 46 to 134 degrees either way), and the face is then widened towards the top of the head; the added
// cells belong to the half on their side. Over a grid of one skin colour the halves' cell counts show both.
TEST(AwbFaces, TheRollAngleWidensTheFaceTowardsTheHead)
{
    struct Case
    {
        uint32_t roll;
        uint32_t cells[2]; // of half 0 and half 1
    } cases[] = {{0, {40, 24}},                             // rows 10..14 and 15..17
                 {45, {40, 24}},                            //
                 {46, {24, 36}},                            // columns 16..19 and 20..25
                 {90, {24, 36}},                            //
                 {static_cast<uint32_t>(-90), {36, 24}},    // columns 14..19 and 20..23
                 {static_cast<uint32_t>(-134), {36, 24}},   //
                 {static_cast<uint32_t>(-135), {24, 40}},   // rows 12..14 and 15..19
                 {180, {24, 40}}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(static_cast<int32_t>(c.roll));
        AwbModule m;
        sim::UloSceneSettings scene = AwbScene("D65");
        scene.faces = {{4096, 4096, 6144, 6144}}; // cells 16..24 x 12..18 of the 32 x 24 grid
        sim::UloStatsGenerator g({}, scene);
        ka_ulo_statistics_input frame{};
        ASSERT_TRUE(g.Next(&frame));
        const_cast<ka_ulo_face_list *>(frame.faces)->faces[0].words[4] = c.roll;
        ASSERT_EQ(ka_ulo_statistics_set(m.handle.get(), &frame), 0);
        const float inv[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        const float wp[2] = {0.656f, 0.737f};
        ka_ulo_awb_state *s = m.awb();
        ka_ulo_awb_map_skin(s, wp, inv);
        float point[2], weight, face_weight;
        ka_ulo_awb_face_analysis(m.handle->statistics, s, point, &weight, &face_weight);
        ASSERT_GT(weight, 0.0f);
        // The face's colour is the skin under the scene's light.
        EXPECT_NEAR(point[0], 0.656 * sim::kSkinReflectance[0] / sim::kSkinReflectance[1], 0.05);
        // The chosen face's rectangle goes to the maker note once, as the statistics found it.
        ka_binary_data view = ka_mkn_serialize(m.mkn.get(), 0);
        int32_t count = 0;
        ASSERT_EQ(ka_mkn_list_records(&view, &count, nullptr), 0);
        std::vector<ka_mkn_record_header> headers(static_cast<size_t>(count));
        ASSERT_EQ(ka_mkn_list_records(&view, &count, headers.data()), 0);
        EXPECT_EQ(std::count_if(headers.begin(), headers.end(),
                                [](const ka_mkn_record_header &h) { return h.record_id == ka_ulo_mkn_awb_face_rect; }),
                  1);
        ka_mkn_record_header query{sizeof(int32_t[4]), ka_mkn_format_i32, 0, ka_ulo_mkn_awb_face_rect};
        int32_t rect[4] = {};
        ASSERT_EQ(ka_mkn_get_record(&view, m.handle->record_key, &query, rect), 0);
        EXPECT_EQ(rect[0], 16);
        EXPECT_EQ(rect[1], 12);
        EXPECT_EQ(rect[2], 24);
        EXPECT_EQ(rect[3], 18);

        ka_ulo_statistics *set = m.handle->statistics;
        const ka_ulo_stats_face_regions *regions = ka_ulo_stats_get_face_regions(set, ka_ulo_stats_middle_index(set));
        ASSERT_NE(regions, nullptr);
        ASSERT_EQ(regions->count, 1u);
        ASSERT_NE(s->skin_polygon, nullptr);
        ka_ulo_point skin{0, 0, 0};
        for (int32_t i = 0; i < s->skin_polygon->count; ++i)
            skin.x += s->skin_polygon->vertices[i].x / s->skin_polygon->count,
                skin.y += s->skin_polygon->vertices[i].y / s->skin_polygon->count;
        ka_ulo_rgbs_grid *grid = set->inputs[ka_ulo_stats_middle_index(set)].rgbs_grid;
        for (uint32_t i = 0; i < static_cast<uint32_t>(grid->width) * grid->height; ++i)
        {
            uint8_t *cell = grid->cells + 5 * i;
            cell[0] = cell[3] = 100;
            cell[1] = static_cast<uint8_t>(skin.x * 100.0f + 0.5f);
            cell[2] = static_cast<uint8_t>(skin.y * 100.0f + 0.5f);
            cell[4] = 0;
        }
        ka_ulo_awb_face_sums sums;
        ASSERT_TRUE(ka_ulo_awb_face_region(set, regions->entries[0], skin, s, 1.0f, 0, false, &sums));
        EXPECT_EQ(sums.cells[0], c.cells[0]);
        EXPECT_EQ(sums.cells[1], c.cells[1]);
    }
}

TEST(AwbState, TuningCountsAreHeldToTheStatesRoom)
{
    AwbModule m;
    ka_ulo_awb_tuning &awb = m.handle->tuning->records->awb;
    awb.light_points.assign(500, {1300, 700});
    awb.light_sources.assign(300, {});
    awb.brightness_table.assign(200, {100, 3000, 6000});
    ASSERT_EQ(ka_ulo_awb_set_tuning(m.awb(), m.handle->tuning, nullptr), 0);
    const ka_ulo_awb_params &p = *ka_ulo_awb_get_params(m.awb());
    EXPECT_EQ(p.skin_point_count, ka_ulo_awb_max_skin_points);
    EXPECT_EQ(p.light_table_count, ka_ulo_awb_max_table);
    EXPECT_EQ(p.range_table_count, ka_ulo_awb_max_table);
    sim::UloStatsGenerator g({}, AwbScene("D65"));
    EXPECT_NE(m.Step(g, kAwbAuto), nullptr);
}

TEST(AwbFlash, RegionsPlaceTheFlashWhitePointBetweenThem)
{
    AwbModule m;
    ka_ulo_awb_state *s = m.awb();
    // Two regions of the flash's white point, first points (0.70, 0.60) and (0.80, 0.50), square outlines.
    uint32_t outline[2][4];
    ka_cmc_flash_entry entries[2]{};
    const float first[2][2] = {{0.70f, 0.60f}, {0.80f, 0.50f}};
    for (int i = 0; i < 2; ++i)
    {
        ka_ulo_put_u16(entries[i].head + 2, 4);
        ka_ulo_put_u16(entries[i].head + 4, static_cast<uint16_t>(first[i][0] * 1024));
        ka_ulo_put_u16(entries[i].head + 6, static_cast<uint16_t>(first[i][1] * 1024));
        const float d = 0.02f;
        const float px[4] = {-d, d, d, -d}, py[4] = {-d, -d, d, d};
        for (int k = 0; k < 4; ++k)
            outline[i][k] = static_cast<uint32_t>((first[i][0] + px[k]) * 1024) |
                            (static_cast<uint32_t>((first[i][1] + py[k]) * 1024) << 16);
        entries[i].points = outline[i];
    }
    ka_cmc_flashes flashes{};
    flashes.num_flashes = 2;
    flashes.flashes = entries;
    ka_cmc cmc{};
    cmc.flashes = &flashes;
    ka_ulo_tuning t{};
    t.cmc = &cmc;
    ASSERT_EQ(ka_ulo_awb_build_flash_model(&t, s), 0);
    const ka_ulo_awb_flash_model &fm = *s->flash_model;
    ASSERT_EQ(fm.regions.size(), 2u);
    EXPECT_NEAR(fm.white_point[0], 0.75f, 0.002f);
    EXPECT_NEAR(fm.white_point[1], 0.55f, 0.002f);
    const ka_ulo_point middle{0.75f, 0.55f, 0};
    EXPECT_TRUE(ka_ulo_awb_contains(fm.polygon, middle));

    // A flash record with three outline points is no flash white point.
    std::vector<uint8_t> record(8 + 6 + 12);
    ka_ulo_put_u32(record.data(), static_cast<uint32_t>(record.size()));
    ka_ulo_put_u16(record.data() + 8, 800);
    ka_ulo_put_u16(record.data() + 10, 600);
    ka_ulo_put_u16(record.data() + 12, 3);
    ka_cmc bare{};
    bare.flash = record.data();
    ka_ulo_tuning with_record{};
    with_record.cmc = &bare;
    ASSERT_EQ(ka_ulo_awb_build_flash_model(&with_record, s), 0);
    EXPECT_FLOAT_EQ(s->flash_model->white_point[0], 1.0f);
    EXPECT_FLOAT_EQ(s->flash_model->white_point[1], 1.0f);
}

TEST(AwbPacing, NoRateEstimatesOnlyWhenForcedAndNoThresholdNeverLocks)
{
    AwbModule m;
    m.awb()->params.estimation_rate = 0;
    sim::UloStatsGenerator g({}, AwbScene("D65"));
    // Not even the first run estimates.
    for (int f = 0; f < 6; ++f)
    {
        m.Step(g, kAwbAuto);
        EXPECT_EQ(m.awb()->last_status, ka_ulo_awb_status_none);
    }
    // A mode change forces one.
    const ka_ulo_awb_input mode1{0, 1, nullptr, nullptr, -1.0f};
    m.Step(g, mode1);
    EXPECT_EQ(m.awb()->last_status, ka_ulo_awb_status_estimated);

    AwbModule open;
    open.awb()->params.lock_threshold = 0;
    sim::UloStatsGenerator g2({}, AwbScene("D65"));
    for (int f = 0; f < 40; ++f)
    {
        open.Step(g2, kAwbAuto);
        EXPECT_EQ(open.awb()->lock_flag, 0);
    }
}

TEST(AwbFaces, TheSameFaceIsFollowedThroughTheFaceHistory)
{
    AwbModule m;
    sim::UloSceneSettings scene = AwbScene("D65");
    scene.faces = {{4096, 4096, 6144, 6144}};
    sim::UloStatsGenerator g({}, scene);
    const float inv[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float wp[2] = {0.656f, 0.737f};
    float point[2], weight, face_weight;
    for (int f = 0; f < 3; ++f)
    {
        ka_ulo_statistics_input frame{};
        ASSERT_TRUE(g.Next(&frame));
        const_cast<ka_ulo_face_list *>(frame.faces)->faces[0].words[6] = 7; // the face's identifier
        ASSERT_EQ(ka_ulo_statistics_set(m.handle.get(), &frame), 0);
        ka_ulo_awb_map_skin(m.awb(), wp, inv);
        ka_ulo_awb_face_analysis(m.handle->statistics, m.awb(), point, &weight, &face_weight);
    }
    EXPECT_EQ(m.awb()->kept_face_id, 7);
    EXPECT_EQ(ka_ulo_history_get_count(m.awb()->face_history), 3u);
    EXPECT_GT(m.awb()->face_time, 0u);
}

TEST(AwbFaces, AHalfThatIsNoSkinIsSplitOffAndRemembered)
{
    AwbModule m;
    sim::UloSceneSettings scene = AwbScene("D65");
    scene.faces = {{4096, 2048, 6144, 6144}};
    // The lower half (the roll side of an upright face) is a bluish scarf.
    scene.patches.push_back({0.5, 0.5, 0.75, 0.75, {0.35, 0.32, 0.38}});
    sim::UloStatsGenerator g({}, scene);
    ka_ulo_statistics_input frame{};
    for (int f = 0; f < 3; ++f) // a frame with a time of its own
        ASSERT_TRUE(g.Next(&frame));
    ASSERT_GT(frame.frame_timestamp, 0u);
    ASSERT_EQ(ka_ulo_statistics_set(m.handle.get(), &frame), 0);
    double r, b;
    Truth(scene, &r, &b);
    float wp[2] = {static_cast<float>(r), static_cast<float>(b)}, model[9], inv[9];
    ASSERT_TRUE(ka_ulo_awb_color_model(m.awb(), m.handle->statistics, wp, model));
    ka_ulo_matrix3_inverse(model, inv);
    ka_ulo_awb_map_skin(m.awb(), wp, inv);
    float point[2], weight, face_weight;
    ka_ulo_awb_face_analysis(m.handle->statistics, m.awb(), point, &weight, &face_weight);
    ASSERT_GT(weight, 0.0f);
    EXPECT_EQ(m.awb()->non_skin_time, frame.frame_timestamp);
    EXPECT_NEAR(m.awb()->non_skin[0], r * 0.35 / 0.32, 0.08);
    EXPECT_NEAR(m.awb()->non_skin[1], b * 0.38 / 0.32, 0.08);
    // The face's colour is the skin half's.
    EXPECT_NEAR(point[0], r * sim::kSkinReflectance[0] / sim::kSkinReflectance[1], 0.06);
    EXPECT_NEAR(point[1], b * sim::kSkinReflectance[2] / sim::kSkinReflectance[1], 0.06);
}

TEST(AwbPacing, AClockThatGoesBackDoesNotFreezeTheEstimation)
{
    AwbModule m;
    m.awb()->params.estimation_rate = 15;
    {
        sim::UloStatsGenerator g({}, AwbScene("D65"));
        for (int f = 0; f < 30; ++f)
            m.Step(g, kAwbAuto);
    }
    // A new stream: its frames' times start from 0 again.
    m.awb()->lock_flag = 0;
    m.awb()->params.lock_threshold = 0;
    sim::UloStatsGenerator again({}, AwbScene("A"));
    int estimations = 0;
    for (int f = 0; f < 6; ++f)
    {
        m.Step(again, kAwbAuto);
        estimations += m.awb()->last_status == ka_ulo_awb_status_estimated ? 1 : 0;
    }
    EXPECT_GE(estimations, 2);
}

namespace
{
// The generator's next frame into the handle, with the skin colours mapped for the D65 white point.
void FaceFrame(AwbModule &m, sim::UloStatsGenerator &g)
{
    ka_ulo_statistics_input frame{};
    ASSERT_TRUE(g.Next(&frame));
    ASSERT_EQ(ka_ulo_statistics_set(m.handle.get(), &frame), 0);
    const float inv[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float wp[2] = {0.656f, 0.737f};
    ka_ulo_awb_map_skin(m.awb(), wp, inv);
}
} // namespace

TEST(AwbFaces, EachFaceCountsWithTheDetectorsConfidence)
{
    struct Case
    {
        uint32_t hundredths;
        float face_weight; // 0: the face is not looked at
    } cases[] = {{100, 1.0f}, {50, 0.5f}, {0, 0.0f}};
    float full = 0.0f;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.hundredths);
        AwbModule m;
        sim::UloSceneSettings scene = AwbScene("D65");
        scene.faces = {{4096, 4096, 6144, 6144}};
        scene.face_weights = {c.hundredths};
        sim::UloStatsGenerator g({}, scene);
        FaceFrame(m, g);
        float point[2], weight, face_weight;
        ka_ulo_awb_face_analysis(m.handle->statistics, m.awb(), point, &weight, &face_weight);
        EXPECT_FLOAT_EQ(face_weight, c.face_weight);
        if (c.hundredths == 100)
            full = weight;
        EXPECT_NEAR(weight, full * c.face_weight, 1e-5f);
    }
}

TEST(AwbFaces, TheMoreTrustedOfTwoLikeFacesIsChosen)
{
    AwbModule m;
    sim::UloSceneSettings scene = AwbScene("D65");
    scene.faces = {{1024, 4096, 3072, 6144}, {5120, 4096, 7168, 6144}};
    scene.face_weights = {40, 90};
    sim::UloStatsGenerator g({}, scene);
    FaceFrame(m, g);
    float point[2], weight, face_weight;
    ka_ulo_awb_face_analysis(m.handle->statistics, m.awb(), point, &weight, &face_weight);
    EXPECT_FLOAT_EQ(face_weight, 0.9f);
    ka_binary_data view = ka_mkn_serialize(m.mkn.get(), 0);
    ka_mkn_record_header query{sizeof(int32_t[4]), ka_mkn_format_i32, 0, ka_ulo_mkn_awb_face_rect};
    int32_t rect[4] = {};
    ASSERT_EQ(ka_mkn_get_record(&view, m.handle->record_key, &query, rect), 0);
    EXPECT_GE(rect[0], 16); // the right-hand face
}

TEST(AwbFaces, OneAnalysisServesTheWholeRun)
{
    AwbModule m;
    sim::UloSceneSettings scene = AwbScene("D65");
    scene.faces = {{4096, 4096, 6144, 6144}};
    sim::UloStatsGenerator g({}, scene);
    FaceFrame(m, g);
    float first[2], weight, face_weight;
    ka_ulo_awb_face_analysis(m.handle->statistics, m.awb(), first, &weight, &face_weight);
    ASSERT_GT(weight, 0.0f);
    // Asked again on the same frame, even with the face gone from the list, the stored answer comes back.
    m.handle->statistics->faces->faces[0].words[23] = 0;
    float again[2], weight2, face_weight2;
    ka_ulo_awb_face_analysis(m.handle->statistics, m.awb(), again, &weight2, &face_weight2);
    EXPECT_EQ(again[0], first[0]);
    EXPECT_EQ(again[1], first[1]);
    EXPECT_EQ(weight2, weight);
    EXPECT_EQ(face_weight2, face_weight);
    // While the done byte holds, a new frame gets the stored answer too.
    FaceFrame(m, g);
    m.handle->statistics->faces->faces[0].words[23] = 0;
    m.awb()->face_analysis_done = 1;
    ka_ulo_awb_face_analysis(m.handle->statistics, m.awb(), again, &weight2, &face_weight2);
    EXPECT_EQ(weight2, weight);
    // Without it the new frame is analysed afresh: the distrusted face is not looked at.
    m.awb()->face_analysis_done = 0;
    ka_ulo_awb_face_analysis(m.handle->statistics, m.awb(), again, &weight2, &face_weight2);
    EXPECT_EQ(face_weight2, 0.0f);
}

TEST(AwbFlash, TheRegionTheModelLiesOnPicksTheMidpoint)
{
    // Two square regions round (0.70, 0.60) and (0.80, 0.50); midpoints 80 % and 30 %.
    auto square = [](float x, float y) {
        const float d = 0.02f;
        return ka_ulo_awb_hull({{x - d, y - d, 0}, {x + d, y - d, 0}, {x + d, y + d, 0}, {x - d, y + d, 0}});
    };
    ka_ulo_awb_flash_model m;
    m.regions.resize(2);
    m.regions[0] = {{0.70f, 0.60f, 0.0f}, {0, 0}, square(0.70f, 0.60f)};
    m.regions[1] = {{0.80f, 0.50f, 1.0f}, {0, 0}, square(0.80f, 0.50f)};
    const float mid[2] = {80.0f, 30.0f};
    struct Case
    {
        const char *name;
        std::vector<ka_ulo_point> polygon;
        uint32_t selector;
        float r_per_g; // 0.70 + (1 - m_k / 100) x 0.10
    } cases[] = {{"no polygon yet", {}, 1, 0.72f},
                 {"on the first region", square(0.705f, 0.595f), 1, 0.72f},
                 {"on the second region", square(0.795f, 0.505f), 2, 0.77f}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        m.polygon = c.polygon;
        EXPECT_EQ(ka_ulo_awb_flash_selector(&m, 0), c.selector);
        ka_ulo_awb_place_flash_model(&m, mid);
        EXPECT_NEAR(m.white_point[0], c.r_per_g, 1e-5f);
        EXPECT_NEAR(m.white_point[1], 1.30f - c.r_per_g, 1e-5f);
    }
}

TEST(AwbGreyPoint, BandConfidenceAgainstTheTwoLines)
{
    // Lines y = 0 and y = 1, the band between them, width 0.2.
    ka_ulo_segment l1{}, l2{};
    const ka_ulo_point a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0}, d{1, 1, 0}, inside{0.5f, 0.5f, 0};
    ASSERT_EQ(ka_ulo_segment_init(&a, &b, &l1), 0);
    ASSERT_EQ(ka_ulo_segment_init(&d, &c, &l2), 0); // the direction of either line does not matter
    struct Case
    {
        float x, y, confidence;
    } cases[] = {{0.5f, 0.5f, 1.0f},   {0.2f, 0.99f, 1.0f}, {0.5f, -0.05f, 0.75f},
                 {0.5f, 1.1f, 0.5f},   {3.0f, -0.5f, 0.0f}, {0.5f, 0.0f, 1.0f}};
    for (const Case &k : cases)
    {
        SCOPED_TRACE(testing::Message() << k.x << ", " << k.y);
        EXPECT_NEAR(ka_ulo_awb_band_confidence({k.x, k.y, 0}, l1, l2, inside, 0.2f), k.confidence, 1e-5f);
    }
}

namespace
{
// The statistics of a D65 frame gathered, then the grey world and the weighted grey world put on the locus at
// the given temperatures.
void PlaceGreyCandidates(AwbModule &m, uint32_t grey_cct, uint32_t weighted_cct)
{
    sim::UloStatsGenerator g({}, AwbScene("D65"));
    ka_ulo_statistics_input frame{};
    ASSERT_TRUE(g.Next(&frame));
    ASSERT_EQ(ka_ulo_statistics_set(m.handle.get(), &frame), 0);
    ka_ulo_awb_state *s = m.awb();
    ASSERT_EQ(ka_ulo_awb_gather_stats(m.handle->statistics, s), 0);
    float gp[2], vp[2];
    ASSERT_TRUE(ka_ulo_awb_locus_point_at(s, grey_cct, gp));
    ASSERT_TRUE(ka_ulo_awb_locus_point_at(s, weighted_cct, vp));
    s->sum_g = 1000000;
    s->sum_r = static_cast<uint32_t>(gp[0] * 1e6f);
    s->sum_b = static_cast<uint32_t>(gp[1] * 1e6f);
    s->wsum_g = 1000.0f;
    s->wsum_r = vp[0] * 1000.0f;
    s->wsum_b = vp[1] * 1000.0f;
}
} // namespace

TEST(AwbGreyPoint, TheConsensusSidesWithTheGreyWorldWhenTheHistogramsDo)
{
    // The frame's histograms and power mean say D65. A weighted grey world at A with the grey world at D50
    // gives way to the grey world; with the two the other way round the weighted grey world stands.
    struct Case
    {
        uint32_t grey, weighted;
        bool grey_wins;
    } cases[] = {{5003, 2856, true}, {2856, 5003, false}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.grey);
        AwbModule m;
        PlaceGreyCandidates(m, c.grey, c.weighted);
        ka_ulo_awb_state *s = m.awb();
        float grey[2];
        ASSERT_EQ(ka_ulo_awb_grey_point(m.handle->statistics, s, grey), 0);
        const ka_ulo_awb_candidate &want = c.grey_wins ? s->grey_world : s->weighted;
        EXPECT_NEAR(s->consensus.point.x, want.point.x, 1e-6f);
        EXPECT_NEAR(s->consensus.point.y, want.point.y, 1e-6f);
        EXPECT_GT(s->consensus.confidence, 0.0f);
    }
}

TEST(AwbGreyPoint, ABrightestCellBeyondTheLocusEndIsNoCandidate)
{
    AwbModule m;
    PlaceGreyCandidates(m, 6504, 6504);
    ka_ulo_awb_state *s = m.awb();
    const uint32_t n = ka_ulo_awb_locus_count(s);
    ASSERT_GE(n, 3u);
    const ka_ulo_locus_point *pts = ka_ulo_awb_locus_points(s);
    // Three spacings on from the first locus point, straight on along the locus: within the band lines of the
    // first segment drawn on, but past the locus' end.
    const float dx = pts[0].x - pts[1].x, dy = pts[0].y - pts[1].y, len = std::hypot(dx, dy);
    const float step = 3.0f * s->locus->spacing / len;
    const ka_ulo_point w{pts[0].x + dx * step, pts[0].y + dy * step, 0};
    const ka_ulo_locus_point_record &r = ka_ulo_awb_locus_records(s, 0)[0];
    EXPECT_EQ(ka_ulo_awb_band_confidence(w, r.edge_segments[4], r.edge_segments[5], {pts[0].x, pts[0].y, 0},
                                         2.0f * s->locus->spacing),
              1.0f);
    s->bright_g = 100;
    s->bright_r = static_cast<uint32_t>(w.x * 100.0f + 0.5f);
    s->bright_b = static_cast<uint32_t>(w.y * 100.0f + 0.5f);
    float grey[2];
    ASSERT_EQ(ka_ulo_awb_grey_point(m.handle->statistics, s, grey), 0);
    EXPECT_EQ(s->brightest.confidence, 0.0f);
}

// The convergence step does nothing only for a convergence time of at most 0.01 in magnitude together with status
// 2; any other status runs it, and it sets or clears the lock flag.
TEST(AwbConvergence, OnlyStatusTwoWithoutATimeSkipsTheStep)
{
    struct
    {
        float time;
        uint32_t status;
        uint16_t threshold;
        uint8_t before, after;
    } const cases[] = {
        {0.0f, ka_ulo_awb_status_range_middle, 10000, 0, 0}, // skipped: the flag stays
        {0.0f, ka_ulo_awb_status_range_middle, 0, 1, 1},
        {0.0f, ka_ulo_awb_status_estimated, 10000, 0, 1}, // runs: the deviations are below 1.0
        {0.0f, ka_ulo_awb_status_estimated, 0, 1, 0},     // runs: nothing is below a threshold of 0
        {0.0f, ka_ulo_awb_status_tracked, 10000, 0, 1},
        {0.01f, ka_ulo_awb_status_range_middle, 10000, 0, 0},   // on the limit: skipped
        {-0.01f, ka_ulo_awb_status_range_middle, 10000, 0, 0},  // its magnitude counts
        {0.0101f, ka_ulo_awb_status_range_middle, 10000, 0, 1}, // past it: runs
    };
    for (const auto &c : cases)
    {
        AwbModule m;
        sim::UloStatsGenerator g({}, AwbScene("D65"));
        m.Step(g, kAwbAuto);
        ka_ulo_awb_state *s = m.awb();
        s->params.lock_threshold = c.threshold;
        s->lock_flag = c.before;
        s->result.convergence_distance = 0.5f;
        float wp[2] = {0.7f, 0.6f};
        ka_ulo_awb_converge(s, c.time, c.status, wp);
        EXPECT_EQ(s->lock_flag, c.after) << c.time << " " << c.status;
        const bool ran = c.after != c.before || c.status != ka_ulo_awb_status_range_middle || std::fabs(c.time) > 0.01f;
        EXPECT_EQ(s->result.convergence_distance == 0.5f, !ran) << c.time << " " << c.status;
    }
}

// Face presence: a face record counts unless the converted statistics placed its faces and found none; a changed
// grey world clears the lock but leaves the scene stable.
TEST(AwbSceneChange, FacePresenceAndGreyWorldChange)
{
    struct
    {
        const char *name;
        int32_t record_count;
        int32_t regions; // -1: the faces not placed
        float grey_shift;
        uint8_t present;
        int32_t count;
        bool stable;
        uint8_t lock;
    } const cases[] = {
        {"no record", 0, -1, 0.0f, 0, 0, true, 1},
        {"a placed face", 1, 1, 0.0f, 1, 1, false, 1},
        {"a record whose faces were placed nowhere", 1, 0, 0.0f, 0, 1, false, 1},
        {"grey world changed", 0, -1, 5.0f, 0, 0, true, 0},
    };
    for (const auto &c : cases)
    {
        AwbModule m;
        sim::UloStatsGenerator g({}, AwbScene("D65"));
        m.Step(g, kAwbAuto);
        ka_ulo_awb_state *s = m.awb();
        ka_ulo_statistics *set = m.handle->statistics;
        ka_ulo_face faces[1] = {{{100, 100, 200, 200}}};
        ka_ulo_face_list list = {};
        list.count = c.record_count;
        list.faces = faces;
        set->faces = c.record_count > 0 ? &list : nullptr;
        if (c.regions >= 0)
        {
            set->conversion->inputs[0].faces_done = 1;
            set->conversion->inputs[0].face_regions.count = static_cast<uint32_t>(c.regions);
        }
        // What the previous test remembered: no faces.
        s->face_present = 0;
        s->face_count = 0;
        s->recently_present = 0;
        s->face_time = 0;
        s->lock_flag = 1;
        ASSERT_EQ(ka_ulo_awb_grey_world(set, s), ka_err_none) << c.name;
        s->grey_average[0] = s->quick_grey[0] + c.grey_shift;
        s->grey_average[1] = s->quick_grey[1];
        bool stable = !c.stable;
        ka_ulo_awb_scene_change(set, s, &stable);
        EXPECT_EQ(stable, c.stable) << c.name;
        EXPECT_EQ(s->face_present, c.present) << c.name;
        EXPECT_EQ(s->face_count, c.count) << c.name;
        EXPECT_EQ(s->lock_flag, c.lock) << c.name;
        set->faces = nullptr;
    }
}

// A mode change empties both histories; only the automatic mode with a locus starts them again, from the locus's
// white point at the default CCT.
TEST(AwbPacing, AModeChangeSeedsOnlyTheAutomaticMode)
{
    struct
    {
        uint32_t from, to;
        bool seeded;
    } const cases[] = {{3, 0, true}, {0, 1, false}, {0, 3, false}};
    for (const auto &c : cases)
    {
        AwbModule m;
        sim::UloStatsGenerator g({}, AwbScene("D65"));
        for (int f = 0; f < 3; ++f)
            m.Step(g, kAwbAuto);
        ka_ulo_awb_state *s = m.awb();
        ASSERT_GT(ka_ulo_history_get_count(s->wp_history), 0u);
        s->last_mode = c.from;
        ka_ulo_statistics_input frame{};
        ASSERT_TRUE(g.Next(&frame));
        ASSERT_EQ(ka_ulo_statistics_set(m.handle.get(), &frame), 0);
        s->params.estimation_rate = 1;
        ASSERT_TRUE(ka_ulo_awb_pacing(m.handle->statistics, s, 1.0f, c.to));
        EXPECT_EQ(ka_ulo_history_get_count(s->wp_history), c.seeded ? 1u : 0u) << c.from << " to " << c.to;
        EXPECT_EQ(ka_ulo_history_get_count(s->wp_short), c.seeded ? 1u : 0u) << c.from << " to " << c.to;
        if (c.seeded)
        {
            float locus[2] = {0, 0};
            ASSERT_TRUE(ka_ulo_awb_locus_white_at(s, s->params.default_cct, locus));
            float wp[2] = {0, 0};
            ka_ulo_history_get_float(s->wp_short, wp);
            EXPECT_FLOAT_EQ(wp[0], locus[0]);
            EXPECT_FLOAT_EQ(wp[1], locus[1]);
        }
    }
}

// The power sums weigh every usable cell by its metering weight, and only when the weight map covers the grid cell
// for cell: without one they stay 0 and the power mean has no confidence.
TEST(AwbGather, PowerSumsOnlyWithTheWeightMap)
{
    struct Row
    {
        const char *name;
        bool map;
        uint8_t weight;
        uint8_t exponent;
    } rows[] = {{"no weight map", false, 0, 2}, {"no weight map, exponent 0", false, 0, 0},
                {"weights 3, exponent 2", true, 3, 2}, {"weights 1, exponent 1", true, 1, 1},
                {"weights 2, exponent 0 counts the cells", true, 2, 0}};
    for (const Row &r : rows)
    {
        SCOPED_TRACE(r.name);
        AwbModule m;
        ka_ulo_awb_state *s = m.awb();
        s->params.pnorm_exponent = r.exponent;
        sim::UloStatsGenerator g({}, AwbScene("D50"));
        ka_ulo_statistics_input in{};
        ASSERT_TRUE(g.Next(&in));
        const ka_ulo_rgbs_grid *grid = in.rgbs_grids[0];
        std::vector<uint8_t> weights(static_cast<size_t>(grid->width) * grid->height, r.weight);
        ka_ulo_ae_weight_grid wg{static_cast<uint16_t>(grid->width), static_cast<uint16_t>(grid->height),
                                 weights.data()};
        // The frame's exposure results as the generator made them, with the weight map added.
        ka_ulo_ae_results ae = in.frame_ae_results != nullptr ? *in.frame_ae_results : ka_ulo_ae_results{};
        ae.weight_grid = &wg;
        if (r.map)
            in.frame_ae_results = &ae;
        ASSERT_EQ(ka_ulo_statistics_set(m.handle.get(), &in), 0);
        ASSERT_EQ(ka_ulo_awb_gather_stats(m.handle->statistics, s), 0);
        ASSERT_GT(s->cell_count, 0u);
        int64_t green = 0;
        for (uint32_t i = 0; i < s->cell_count; ++i)
        {
            int64_t v = 1;
            for (uint32_t k = 0; k < r.exponent; ++k)
                v *= static_cast<int64_t>(s->cell_points[3ull * i + 2]) * r.weight;
            green += v;
        }
        if (!r.map)
        {
            EXPECT_EQ(s->psum_r, 0);
            EXPECT_EQ(s->psum_g, 0);
            EXPECT_EQ(s->psum_b, 0);
        }
        else
        {
            EXPECT_EQ(s->psum_g, green);
            EXPECT_GT(s->psum_r, 0);
            EXPECT_GT(s->psum_b, 0);
        }
        float grey[2];
        ka_ulo_awb_grey_point(m.handle->statistics, s, grey);
        if (!r.map)
        {
            EXPECT_EQ(s->power_mean.confidence, 0.0f);
        }
    }
}

// The inner zone polygon's vertex buffer in the maker note: x, y and a third value per vertex, 0 but for the last
// vertex of the polygon, which is marked -1.0.
TEST(AwbZones, TheInnerPolygonsLastVertexIsMarked)
{
    for (const char *light : {"D50", "A", "D65"})
    {
        SCOPED_TRACE(light);
        AwbModule m;
        sim::UloStatsGenerator g({}, AwbScene(light));
        ka_ulo_awb_input input{};
        ASSERT_NE(m.Step(g, input), nullptr);
        ka_ulo_awb_state *s = m.awb();
        const uint32_t n = ka_ulo_awb_locus_count(s);
        ASSERT_GT(n, 2u);
        std::vector<float> rec(6ull * n + 3, 7.0f);
        ka_mkn_record_header q{static_cast<uint32_t>(rec.size() * sizeof(float)), ka_mkn_format_f32, 0,
                               ka_ulo_mkn_awb_zone_polygon};
        const ka_binary_data note = ka_mkn_serialize(m.mkn.get(), 0);
        ASSERT_EQ(ka_mkn_get_record(&note, s->record_key, &q, rec.data()), ka_err_none);
        size_t last = 0;
        for (size_t i = 0; 3 * i + 2 < rec.size(); ++i)
            if (rec[3 * i] != 0.0f || rec[3 * i + 1] != 0.0f)
                last = i;
        ASSERT_GE(last, 3u); // at least the four corners of a one-segment zone
        EXPECT_EQ(last % 2, 1u) << "2k + 4 vertices";
        for (size_t i = 0; 3 * i + 2 < rec.size(); ++i)
            EXPECT_EQ(rec[3 * i + 2], i == last ? -1.0f : 0.0f) << i;
    }
}

// The score's brightness term follows the truncated scene brightness: 0 up to 3000, half the largest smoothing score
// from 7000, linear between.
TEST(AwbZones, TheScoresBrightnessTermTakesTheTruncatedBrightness)
{
    int inside = 0, differs = 0;
    for (uint32_t exposure : {50u, 100u, 200u, 400u, 800u})
        for (double level : {1.0, 2.0, 4.0, 8.0})
        {
            AwbModule m;
            ka_ulo_awb_state *s = m.awb();
            sim::UloSceneSettings scene = AwbScene("D50");
            scene.exposure_us = exposure;
            scene.scene_brightness = level;
            sim::UloStatsGenerator g({}, scene);
            ka_ulo_statistics_input in{};
            ASSERT_TRUE(g.Next(&in));
            ASSERT_EQ(ka_ulo_statistics_set(m.handle.get(), &in), 0);
            ka_ulo_statistics *set = m.handle->statistics;
            if (ka_ulo_awb_gather_stats(set, s) != ka_err_none)
                continue;
            float grey[2];
            if (ka_ulo_awb_grey_point(set, s, grey) != ka_err_none)
                continue;
            s->params.score_scale = 0.0f; // the score is the brightness term alone
            float estimate[2], score = 0;
            ASSERT_EQ(ka_ulo_awb_locus_zone_estimate(set, s, nullptr, grey, estimate, &score), ka_err_none);
            const float b = ka_ulo_stats_get_scene_brightness(set);
            const auto term = [&](float v) {
                return v <= 3000.0f   ? 0.0f
                       : v >= 7000.0f ? s->params.smooth_max_score / 2
                                      : (v - 3000.0f) / 4000.0f * s->params.smooth_max_score / 2;
            };
            const float want = term(std::trunc(b));
            if (score == 0.01f && want != 0.01f)
                continue; // no zone cell: the score of an empty zone
            EXPECT_EQ(score, want) << exposure << " " << level << " brightness " << b;
            inside += b > 3000.0f && b < 7000.0f;
            differs += term(b) != want;
        }
    EXPECT_GT(inside, 0);
    EXPECT_GT(differs, 0);
}

// The preference correction's face sum is the sum of the faces' weights (the detector's confidence), not their
// count: a weakly trusted face corrects less, and one at or below 0.01 not at all.
TEST(AwbPreference, TheFaceSumAddsTheFacesWeights)
{
    struct Row
    {
        std::vector<uint32_t> weights; // per face, hundredths
        float sum;
        ka_err status;
    } rows[] = {{{100}, 1.0f, ka_err_none},    {{30}, 0.3f, ka_err_none}, {{45, 40}, 0.85f, ka_err_none},
                {{2}, 0.02f, ka_err_none},     {{1}, 0.01f, ka_err_argument}, {{20, 20, 5}, 0.45f, ka_err_none}};
    for (const Row &r : rows)
    {
        SCOPED_TRACE(r.sum);
        AwbModule m;
        ka_ulo_awb_state *s = m.awb();
        sim::UloSceneSettings scene = AwbScene("D65");
        for (size_t k = 0; k < r.weights.size(); ++k)
            scene.faces.push_back({static_cast<uint32_t>(1000 + 2000 * k), 4900, static_cast<uint32_t>(2500 + 2000 * k),
                                   7800});
        scene.face_weights = r.weights;
        sim::UloStatsGenerator g({}, scene);
        ka_ulo_statistics_input frame{};
        ASSERT_TRUE(g.Next(&frame));
        ASSERT_EQ(ka_ulo_statistics_set(m.handle.get(), &frame), 0);
        s->preference_entries = {{3000, 1.0f, 1.0f, 100000, 0, 50, 50}, {7000, 1.25f, 0.8f, 100000, 0, 50, 50}};
        s->params.preference_table = s->preference_entries.data();
        s->params.preference_table_count = 2;
        s->result.cct = 7000;
        s->result.convergence_distance = 0.0f;
        const float inv[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        const float wp[2] = {0.66f, 0.74f};
        float out[2] = {0, 0};
        ASSERT_EQ(ka_ulo_awb_preference_correct(s, m.handle->statistics, wp, inv, out), r.status);
        EXPECT_NEAR(s->face_sum, r.sum, 1e-6f);
        if (r.status != ka_err_none)
            continue;
        float p = 0.5f;
        if (r.sum < 0.5f)
            p = 2 * r.sum * (p - 1) + 1;
        EXPECT_NEAR(out[0], 0.66f / 1.25f * (1 - p) + 0.66f * p, 1e-5f);
        EXPECT_NEAR(out[1], 0.74f / 0.8f * (1 - p) + 0.74f * p, 1e-5f);
    }
}

namespace
{
// One frame of the scene into the module's statistics.
void SetFrame(AwbModule &m, const sim::UloSceneSettings &scene)
{
    sim::UloStatsGenerator g({}, scene);
    ka_ulo_statistics_input frame{};
    ASSERT_TRUE(g.Next(&frame));
    ASSERT_EQ(ka_ulo_statistics_set(m.handle.get(), &frame), 0);
}
} // namespace

// Without faces found while the faces still count as held (the face flag byte or a recent presence) in the
// automatic mode, the face sum kept at the last convergence stands for them; otherwise there is nothing to correct.
TEST(AwbPreference, HeldFacesUseTheKeptFaceSum)
{
    struct Row
    {
        const char *what;
        uint8_t recently_present;
        uint32_t mode;
        ka_err status;
    } rows[] = {{"held in the automatic mode", 1, ka_ulo_awb_mode_auto, ka_err_none},
                {"not held", 0, ka_ulo_awb_mode_auto, ka_err_argument},
                {"held in another mode", 1, 1, ka_err_argument}};
    for (const Row &r : rows)
    {
        SCOPED_TRACE(r.what);
        AwbModule m;
        ka_ulo_awb_state *s = m.awb();
        ASSERT_NO_FATAL_FAILURE(SetFrame(m, AwbScene("D65")));
        s->preference_entries = {{3000, 1.0f, 1.0f, 100000, 0, 50, 50}, {7000, 1.25f, 0.8f, 100000, 0, 50, 50}};
        s->params.preference_table = s->preference_entries.data();
        s->params.preference_table_count = 2;
        s->result.cct = 7000;
        s->result.convergence_distance = 0.5f; // the kept sum stays as it is
        s->face_sum = 0.8f;
        s->recently_present = r.recently_present;
        s->current_mode = r.mode;
        const float inv[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        const float wp[2] = {0.66f, 0.74f};
        float out[2] = {0, 0};
        ASSERT_EQ(ka_ulo_awb_preference_correct(s, m.handle->statistics, wp, inv, out), r.status);
        EXPECT_FLOAT_EQ(s->face_sum, 0.8f);
        if (r.status == ka_err_none)
        {
            EXPECT_NEAR(out[0], 0.66f / 1.25f * 0.5f + 0.66f * 0.5f, 1e-5f);
            EXPECT_NEAR(out[1], 0.74f / 0.8f * 0.5f + 0.74f * 0.5f, 1e-5f);
        }
    }
}

// The face correction's steps without a face to measure: while the lock may hold and the faces count as held, the
// faces' last white point stands (automatic mode) and nothing else is done; with the faces gone for a moment and a
// full face history, their last white point stands and they count as recently present; otherwise the face white
// points start again.
TEST(AwbFaces, CorrectionHoldsOrForgetsTheFacesLastWhitePoint)
{
    struct Row
    {
        const char *what;
        bool faces;             // the frame carries a face
        uint8_t flag_a, flag_b; // of the face list
        uint16_t lock_threshold;
        uint8_t recently_present;
        uint32_t mode;
        bool full_history;
        bool last_point;         // the white point becomes the faces' last one
        uint8_t recent_after;    // recently_present afterwards
        bool wp_history_cleared; // the face white-point history starts again
    } rows[] = {
        {"lock, a face found but not measured", true, 0, 1, 10, 0, ka_ulo_awb_mode_auto, false, true, 0, false},
        {"lock, faces recently present", false, 0, 0, 10, 1, ka_ulo_awb_mode_auto, false, true, 1, false},
        {"lock, faces recently present, another mode", false, 0, 0, 10, 1, 1, false, false, 1, false},
        {"no lock, faces gone for a moment", false, 0, 0, 0, 1, ka_ulo_awb_mode_auto, true, true, 1, false},
        {"no lock, faces gone, history short", false, 0, 0, 0, 1, ka_ulo_awb_mode_auto, false, false, 0, true},
        {"no lock, no faces held", false, 0, 0, 0, 0, ka_ulo_awb_mode_auto, true, false, 0, true},
    };
    for (const Row &r : rows)
    {
        SCOPED_TRACE(r.what);
        AwbModule m;
        ka_ulo_awb_state *s = m.awb();
        sim::UloSceneSettings scene = AwbScene("D65");
        if (r.faces)
            scene.faces = {{4096, 4096, 6144, 6144}};
        sim::UloStatsGenerator g({}, scene);
        ka_ulo_statistics_input frame{};
        ASSERT_TRUE(g.Next(&frame));
        if (r.faces)
        {
            auto *faces = const_cast<ka_ulo_face_list *>(frame.faces);
            faces->face_flag_a = r.flag_a;
            faces->face_flag_b = r.flag_b;
        }
        ASSERT_EQ(ka_ulo_statistics_set(m.handle.get(), &frame), 0);
        ASSERT_GT(ka_ulo_awb_locus_count(s), 0u);
        ASSERT_GE(s->params.skin_point_count, 3u);
        s->params.lock_threshold = r.lock_threshold;
        s->recently_present = r.recently_present;
        s->current_mode = r.mode;
        s->last_face_wp[0] = 0.7f, s->last_face_wp[1] = 0.8f;
        ka_ulo_history_reset_float(s->face_history, nullptr);
        const float entry[3] = {0.5f, 0.5f, 1.0f};
        for (int i = 0; i < (r.full_history ? 8 : 7); ++i)
            ka_ulo_history_push_float(s->face_history, entry, 0, 0, 1);
        ka_ulo_history_push_float(s->face_wp_history, entry, 0, 0, 1);
        float wp[2] = {0.6f, 0.75f};
        ka_ulo_awb_face_correct(m.handle->statistics, s, nullptr, wp);
        if (r.last_point)
        {
            EXPECT_FLOAT_EQ(wp[0], 0.7f);
            EXPECT_FLOAT_EQ(wp[1], 0.8f);
        }
        else
        {
            EXPECT_FLOAT_EQ(wp[0], 0.6f);
            EXPECT_FLOAT_EQ(wp[1], 0.75f);
        }
        EXPECT_EQ(s->recently_present, r.recent_after);
        EXPECT_EQ(ka_ulo_history_get_count(s->face_wp_history) == 0, r.wp_history_cleared);
    }
}

// The grey point inside the window and inside the inner band stays as it is, but one projected onto a locus point
// itself (the projection's weight exactly 1, as before the first point) gives way to the middle of the band's two
// edge points there (record 87).
TEST(AwbZones, AGreyPointOnALocusPointTakesTheMiddleOfTheBand)
{
    struct Case
    {
        const char *what;
        float along; // locus spacings from the first point towards the second
        bool midpoint;
    } cases[] = {{"just before the first locus point", -0.2f, true}, {"within the first segment", 0.4f, false}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        AwbModule m;
        sim::UloStatsGenerator g({}, AwbScene("D65"));
        ASSERT_NE(m.Step(g, ka_ulo_awb_input{}), nullptr);
        ka_ulo_awb_state *s = m.awb();
        const uint32_t n = ka_ulo_awb_locus_count(s);
        ASSERT_GT(n, 3u);
        const ka_ulo_locus_point *pts = ka_ulo_awb_locus_points(s);
        const float dx = pts[1].x - pts[0].x, dy = pts[1].y - pts[0].y, len = std::hypot(dx, dy);
        const float step = c.along * s->locus->spacing / len;
        const float grey[2] = {pts[0].x + dx * step, pts[0].y + dy * step};
        ka_ulo_awb_candidate proj;
        proj.point = {grey[0], grey[1], 0};
        ka_ulo_awb_project(s, &proj);
        EXPECT_EQ(proj.weight == 1.0f, c.midpoint);
        // The whole locus as the window: narrower than the minimum, it is left as the locus gives it.
        s->params.range_table_count = 0;
        s->params.range_min_segments = 1000;
        ka_mkn_reset(m.mkn.get());
        const uint32_t range[2] = {0, 0};
        float estimate[2], score;
        ASSERT_EQ(ka_ulo_awb_locus_zone_estimate(m.handle->statistics, s, range, grey, estimate, &score), 0);
        const ka_binary_data note = ka_mkn_serialize(m.mkn.get(), 0);
        float x[2] = {}, weights[2] = {};
        int32_t tables[2] = {};
        ka_mkn_record_header qx{sizeof(x), ka_mkn_format_f32, 0, ka_ulo_mkn_awb_zone_mean + 2};
        ka_mkn_record_header qt{sizeof(tables), ka_mkn_format_i32, 0, ka_ulo_mkn_awb_zone_tables};
        ka_mkn_record_header qw{sizeof(weights), ka_mkn_format_f32, 0, ka_ulo_mkn_awb_zone_table_weights};
        ASSERT_EQ(ka_mkn_get_record(&note, s->record_key, &qx, x), 0);
        ASSERT_EQ(ka_mkn_get_record(&note, s->record_key, &qt, tables), 0);
        ASSERT_EQ(ka_mkn_get_record(&note, s->record_key, &qw, weights), 0);
        // The inner band's edge points at the grey point's position, over the two selected tables.
        const float f = std::clamp(proj.position, 0.0f, 1.0f);
        float e1[2] = {0, 0}, e2[2] = {0, 0};
        for (int k = 0; k < 2; ++k)
        {
            const auto *a = reinterpret_cast<const float *>(&ka_ulo_awb_locus_records(s, tables[k])[0]);
            const auto *b = reinterpret_cast<const float *>(&ka_ulo_awb_locus_records(s, tables[k])[1]);
            for (int i = 0; i < 2; ++i)
            {
                e1[i] += weights[k] * (a[8 + i] + (b[8 + i] - a[8 + i]) * f);
                e2[i] += weights[k] * (a[10 + i] + (b[10 + i] - a[10 + i]) * f);
            }
        }
        ASSERT_LE(grey[1], std::max(e1[1], e2[1]));
        ASSERT_GE(grey[1], std::min(e1[1], e2[1]));
        const float want[2] = {c.midpoint ? (e1[0] + e2[0]) * 0.5f : grey[0], c.midpoint ? (e1[1] + e2[1]) * 0.5f : grey[1]};
        EXPECT_NEAR(x[0], want[0], 1e-5f);
        EXPECT_NEAR(x[1], want[1], 1e-5f);
    }
}

// A face's cells count by the metering weights (a cell weighed m >= 1 counts 1/m in the channel sums; a weight of 0
// counts as none given), and a cell without green, in the level window, is no skin but still adds its red and blue
// to the non-skin sums of the second pass.
TEST(AwbFaces, TheFaceRegionFollowsTheMeteringWeightsAndKeepsDarkGreenCells)
{
    AwbModule m;
    sim::UloSceneSettings scene = AwbScene("D65");
    scene.faces = {{4096, 4096, 6144, 6144}}; // cells 16..24 x 12..18 of the 32 x 24 grid
    ASSERT_NO_FATAL_FAILURE(SetFrame(m, scene));
    ka_ulo_awb_state *s = m.awb();
    const float inv[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float wp[2] = {0.656f, 0.737f};
    ka_ulo_awb_map_skin(s, wp, inv);
    ASSERT_NE(s->skin_polygon, nullptr);
    ka_ulo_statistics *set = m.handle->statistics;
    const uint32_t middle = ka_ulo_stats_middle_index(set);
    const ka_ulo_stats_face_regions *regions = ka_ulo_stats_get_face_regions(set, middle);
    ASSERT_NE(regions, nullptr);
    ASSERT_EQ(regions->count, 1u);
    ka_ulo_rgbs_grid *grid = set->inputs[middle].rgbs_grid;
    const ka_ulo_point skin{0.6f, 0.5f, 0};
    const uint32_t cells = static_cast<uint32_t>(grid->width) * grid->height;
    for (uint32_t i = 0; i < cells; ++i)
    {
        uint8_t *cell = grid->cells + 5 * i;
        cell[0] = cell[3] = 100, cell[1] = 60, cell[2] = 50, cell[4] = 0;
    }
    ka_ulo_awb_face_sums plain;
    ASSERT_TRUE(ka_ulo_awb_face_region(set, regions->entries[0], skin, s, 1.0f, 0, true, &plain));
    ASSERT_EQ(plain.cells[0], 40u);
    ASSERT_NEAR(plain.channels[0][1], 40 * 100.0, 1e-6);

    ka_ulo_stats_store *store = ka_ulo_stats_get_store(set);
    ASSERT_NE(store, nullptr);
    const ka_ulo_ae_weight_grid kept = store->weight_grid;
    struct Row
    {
        const char *what;
        uint8_t weight;
        double share; // of the plain channel sums
    } rows[] = {{"weights of 1", 1, 1.0}, {"weights of 2", 2, 0.5}, {"weights of 4", 4, 0.25}, {"weights of 0", 0, 1.0}};
    std::vector<uint8_t> weights(cells);
    for (const Row &r : rows)
    {
        SCOPED_TRACE(r.what);
        std::fill(weights.begin(), weights.end(), r.weight);
        store->weight_grid = {grid->width, grid->height, weights.data()};
        ka_ulo_awb_face_sums sums;
        ASSERT_TRUE(ka_ulo_awb_face_region(set, regions->entries[0], skin, s, 1.0f, 0, true, &sums));
        EXPECT_EQ(sums.cells[0], plain.cells[0]);
        EXPECT_NEAR(sums.likeness[0], plain.likeness[0], 1e-9);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(sums.channels[0][ch], plain.channels[0][ch] * r.share, 1e-6);
    }
    // A map of another size is no map for this grid.
    weights.assign(cells, 2);
    store->weight_grid = {static_cast<uint16_t>(grid->width - 1), grid->height, weights.data()};
    ka_ulo_awb_face_sums other_size;
    ASSERT_TRUE(ka_ulo_awb_face_region(set, regions->entries[0], skin, s, 1.0f, 0, true, &other_size));
    EXPECT_NEAR(other_size.channels[0][1], plain.channels[0][1], 1e-6);
    store->weight_grid = kept;

    // One cell of the upper half without green: level (90 + 120 + 0) / 3 = 70 stays in the window.
    uint8_t *dark = grid->cells + 5 * (12 * grid->width + 17);
    dark[0] = dark[3] = 0, dark[1] = 90, dark[2] = 120;
    ka_ulo_awb_face_sums with_dark;
    ASSERT_TRUE(ka_ulo_awb_face_region(set, regions->entries[0], skin, s, 1.0f, 0, true, &with_dark));
    EXPECT_EQ(with_dark.cells[0], plain.cells[0] - 1);
    const double q = plain.likeness[0] / plain.cells[0]; // every plain cell is alike
    EXPECT_NEAR(with_dark.other[0][0], plain.other[0][0] - 60 * (1 - q) + 90, 1e-4);
    EXPECT_NEAR(with_dark.other[0][1], plain.other[0][1] - 100 * (1 - q), 1e-4);
    EXPECT_NEAR(with_dark.other[0][2], plain.other[0][2] - 50 * (1 - q) + 120, 1e-4);
}

// The colour model of the face steps comes from the colour-matrix tuning's entries when the white balance keeps
// them (a record whose word at byte 10 is not 0, with its entries), else from the characterisation's matrices.
TEST(AwbFaces, TheColourModelTakesTheColourMatrixTuningWhenItKeepsItsEntries)
{
    struct Row
    {
        const char *what;
        uint8_t word10;
        bool entries;
        bool kept;
    } rows[] = {{"a record with its entries", 1, true, true},
                {"the record's word at 10 is 0", 0, true, false},
                {"no entries", 1, false, false}};
    for (const Row &r : rows)
    {
        SCOPED_TRACE(r.what);
        AwbModule m;
        ka_ulo_awb_state *s = m.awb();
        ASSERT_NO_FATAL_FAILURE(SetFrame(m, AwbScene("D65")));
        ka_ulo_statistics *set = m.handle->statistics;
        const float wp[2] = {0.6f, 0.7f};
        float characterised[9];
        ASSERT_TRUE(ka_ulo_awb_color_model(s, set, wp, characterised));
        ka_ulo_tuning *t = m.handle->tuning;
        ASSERT_NE(t->records, nullptr);
        ka_ulo_ccm_tuning ccm;
        ccm.ccm_record.assign(16, 0);
        ccm.ccm_record[10] = r.word10;
        const float twice[9] = {2, 0, 0, 0, 2, 0, 0, 0, 2};
        for (int k = 0; r.entries && k < 8; ++k)
        {
            ka_ulo_ccm_entry x{};
            std::memcpy(x.matrix, twice, sizeof(twice));
            ccm.ccm_entries.push_back(x);
        }
        t->records->ccm = ccm;
        ASSERT_EQ(ka_ulo_awb_set_tuning(s, t, nullptr), 0);
        EXPECT_EQ(s->ccm != nullptr, r.kept);
        float model[9];
        EXPECT_TRUE(ka_ulo_awb_color_model(s, set, wp, model));
        if (!r.kept)
        {
            for (int i = 0; i < 9; ++i)
                EXPECT_NEAR(model[i], characterised[i], 1e-4f) << i;
            continue;
        }
        // The entries' matrices blended by the light weights: twice the identity.
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(model[i], i % 4 == 0 ? 2.0f : 0.0f, 1e-5f) << i;
    }
}

// A face with little skin (its weighted likeness sum at most a 400th of the grid's cells) counts only when its
// colour lies near the point of the last face analysis (squared distance at most the near distance squared); with
// no analysis before it, that point is (0, 0) and the face is dropped.
TEST(AwbFaces, AFaceWithLittleSkinNeedsTheLastAnalysisNearby)
{
    struct Row
    {
        const char *what;
        bool at_colour;  // the last analysis' point is the face's colour (else (0, 0) plus the offset)
        float offset;    // red/green added to that point
        bool kept;
    } rows[] = {{"no analysis before", false, 0.0f, false},
                {"the last analysis at the face's colour", true, 0.0f, true},
                {"the last analysis just within the near distance", true, 0.045f, true},
                {"the last analysis 0.06 away", true, 0.06f, false}};
    for (const Row &r : rows)
    {
        SCOPED_TRACE(r.what);
        AwbModule m;
        sim::UloSceneSettings scene = AwbScene("D65");
        scene.faces = {{4096, 4096, 4352, 4438}}; // a single cell of the 32 x 24 grid
        ASSERT_NO_FATAL_FAILURE(SetFrame(m, scene));
        ka_ulo_awb_state *s = m.awb();
        s->result.cct = 5000; // the near distance 0.047
        const float inv[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        const float wp[2] = {0.656f, 0.737f};
        ka_ulo_awb_map_skin(s, wp, inv);
        ASSERT_NE(s->skin_polygon, nullptr);
        ka_ulo_point skin{0, 0, 0};
        for (int32_t i = 0; i < s->skin_polygon->count; ++i)
            skin.x += s->skin_polygon->vertices[i].x / s->skin_polygon->count,
                skin.y += s->skin_polygon->vertices[i].y / s->skin_polygon->count;
        ka_ulo_statistics *set = m.handle->statistics;
        const uint32_t middle = ka_ulo_stats_middle_index(set);
        const ka_ulo_stats_face_regions *regions = ka_ulo_stats_get_face_regions(set, middle);
        ASSERT_NE(regions, nullptr);
        ASSERT_EQ(regions->count, 1u);
        const ka_ulo_rect &f = regions->entries[0].face;
        ASSERT_EQ((f.x1 - f.x0) * (f.y1 - f.y0), 1);
        // Every cell 0.05 off the skin reference: each counts about half alike in the second pass, three cells
        // (the face and the two rows it is widened by) fall short of the 1.92 the grid asks for.
        ka_ulo_rgbs_grid *grid = set->inputs[middle].rgbs_grid;
        const uint8_t red = static_cast<uint8_t>((skin.x + 0.05f) * 100.0f + 0.5f);
        const uint8_t blue = static_cast<uint8_t>(skin.y * 100.0f + 0.5f);
        for (uint32_t i = 0; i < static_cast<uint32_t>(grid->width) * grid->height; ++i)
        {
            uint8_t *cell = grid->cells + 5 * i;
            cell[0] = cell[3] = 100, cell[1] = red, cell[2] = blue, cell[4] = 0;
        }
        const float colour[2] = {red / 100.0f, blue / 100.0f};
        s->face_analysis_result[0] = (r.at_colour ? colour[0] : 0.0f) + r.offset;
        s->face_analysis_result[1] = r.at_colour ? colour[1] : 0.0f;
        s->face_analysis_stored = 0;
        float point[2], weight, face_weight;
        ka_ulo_awb_face_analysis(set, s, point, &weight, &face_weight);
        EXPECT_EQ(weight > 0.0f, r.kept);
        if (r.kept)
        {
            EXPECT_NEAR(point[0], colour[0], 1e-5f);
            EXPECT_NEAR(point[1], colour[1], 1e-5f);
        }
    }
}

// Without faces to choose by, the face choice still answers yes while the faces count as held and the last
// estimation chose by them: the candidate goes through the face correction as it is (here the faces' last white
// point takes its place).
TEST(AwbFaces, HeldFacesKeepTheFaceChoiceOfTheLastEstimation)
{
    struct Row
    {
        const char *what;
        uint8_t recently_present;
        uint8_t decision; // of the last estimation
        bool chosen;
    } rows[] = {{"held, chosen last time", 1, 1, true},
                {"held, not chosen last time", 1, 0, false},
                {"not held", 0, 1, false}};
    for (const Row &r : rows)
    {
        SCOPED_TRACE(r.what);
        AwbModule m;
        ASSERT_NO_FATAL_FAILURE(SetFrame(m, AwbScene("D65")));
        ka_ulo_awb_state *s = m.awb();
        ASSERT_GT(ka_ulo_awb_locus_count(s), 3u);
        ASSERT_GE(s->params.skin_point_count, 3u);
        s->params.face_mode = 2;
        s->params.lock_threshold = 0;
        float at[2];
        ASSERT_TRUE(ka_ulo_awb_locus_point_at(s, 5000, at));
        s->weighted.point = {at[0], at[1], 0};
        ka_ulo_awb_project(s, &s->weighted);
        s->weighted.confidence = 1.0f;
        s->recently_present = r.recently_present;
        s->face_decision = r.decision;
        s->current_mode = ka_ulo_awb_mode_auto;
        s->last_face_wp[0] = at[0], s->last_face_wp[1] = at[1] * 1.01f;
        const float entry[3] = {0.5f, 0.5f, 1.0f};
        for (int i = 0; i < 8; ++i)
            ka_ulo_history_push_float(s->face_history, entry, 0, 0, 1);
        ka_ulo_awb_candidate c = s->weighted;
        EXPECT_EQ(ka_ulo_awb_face_choice(m.handle->statistics, s, &c), r.chosen);
        if (r.chosen)
        {
            EXPECT_FLOAT_EQ(s->face_choice_point[0], at[0]);
            EXPECT_FLOAT_EQ(s->face_choice_point[1], at[1] * 1.01f);
        }
    }
}

// The second pass over a face measures with a radius from how far the face's colour F lies from the skin, F being
// the halves' colours mixed by their weights (not the ratio of the mixed channel sums, which leans towards the
// brighter half): two alike halves of one face, one twice as bright, give the face weight of that radius.
TEST(AwbFaces, TheSecondPassRadiusFollowsTheHalvesColours)
{
    AwbModule m;
    sim::UloSceneSettings scene = AwbScene("D65");
    scene.faces = {{4096, 4096, 6144, 6144}}; // cells 16..24 x 12..18, widened to rows 10..17
    ASSERT_NO_FATAL_FAILURE(SetFrame(m, scene));
    ka_ulo_awb_state *s = m.awb();
    s->result.cct = 5000; // the near distance 0.047
    const float inv[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float wp[2] = {0.656f, 0.737f};
    ka_ulo_awb_map_skin(s, wp, inv);
    ASSERT_NE(s->skin_polygon, nullptr);
    ka_ulo_point skin{0, 0, 0};
    for (int32_t i = 0; i < s->skin_polygon->count; ++i)
        skin.x += s->skin_polygon->vertices[i].x / s->skin_polygon->count,
            skin.y += s->skin_polygon->vertices[i].y / s->skin_polygon->count;
    ka_ulo_statistics *set = m.handle->statistics;
    const uint32_t middle = ka_ulo_stats_middle_index(set);
    const ka_ulo_stats_face_regions *regions = ka_ulo_stats_get_face_regions(set, middle);
    ASSERT_NE(regions, nullptr);
    ASSERT_EQ(regions->count, 1u);
    // The upper half (rows up to 14) 0.14 off the skin in red/green at green 150, the lower 0.11 off at green 75.
    ka_ulo_rgbs_grid *grid = set->inputs[middle].rgbs_grid;
    for (uint32_t y = 0; y < grid->height; ++y)
        for (uint32_t x = 0; x < grid->width; ++x)
        {
            uint8_t *cell = grid->cells + 5 * (y * grid->width + x);
            const bool upper = y < 15;
            const float green = upper ? 150.0f : 75.0f, off = upper ? 0.14f : 0.11f;
            cell[0] = cell[3] = static_cast<uint8_t>(green);
            cell[1] = static_cast<uint8_t>((skin.x + off) * green + 0.5f);
            cell[2] = static_cast<uint8_t>(skin.y * green + 0.5f);
            cell[4] = 0;
        }
    const float r2 = 2.0f * s->params.face_distance_high * s->params.face_distance_high;
    ka_ulo_awb_face_sums first;
    ASSERT_TRUE(ka_ulo_awb_face_region(set, regions->entries[0], skin, s, r2, 0, false, &first));
    ASSERT_GT(first.cells[0], 3u);
    ASSERT_GT(first.cells[1], 3u);
    float p[2][2];
    for (int h = 0; h < 2; ++h)
        p[h][0] = static_cast<float>(first.channels[h][0] / first.channels[h][1]),
        p[h][1] = static_cast<float>(first.channels[h][2] / first.channels[h][1]);
    // Alike halves (nearer than 0.047) weigh half each.
    ASSERT_LT(std::hypot(p[0][0] - p[1][0], p[0][1] - p[1][1]), 0.047f);
    const float fx = 0.5f * (p[0][0] + p[1][0]), fy = 0.5f * (p[0][1] + p[1][1]);
    const float delta = std::hypot(fx - skin.x, fy - skin.y);
    const float rho = std::max(delta + std::min(0.5f * delta, 2 * 0.047f), 1.5f * 0.047f);
    ka_ulo_awb_face_sums second;
    ASSERT_TRUE(
        ka_ulo_awb_face_region(set, regions->entries[0], skin, s, std::min(r2, rho * rho), 0, true, &second));
    const float expected = static_cast<float>((0.5 * second.likeness[0] + 0.5 * second.likeness[1]) /
                                              (0.5 * second.cells[0] + 0.5 * second.cells[1])) *
                           regions->entries[0].word23;
    s->face_analysis_stored = 0;
    float point[2], weight, face_weight;
    ka_ulo_awb_face_analysis(set, s, point, &weight, &face_weight);
    EXPECT_NEAR(weight, expected, 1e-5f);
}

// The brightest cell is held to its own band and to the span between the lines across the locus at its two ends:
// on the locus anywhere between them it keeps the full confidence (with the spread factor 1 and no light model the
// fusion only shares the confidences out by their total). The band lines of the end segments drawn on would not do: on a curved locus they leave
// the middle of the locus, and with it every such cell.
TEST(AwbGreyPoint, ABrightestCellOnTheLocusKeepsItsConfidence)
{
    for (const float at : {0.1f, 0.5f, 0.9f})
    {
        SCOPED_TRACE(at);
        AwbModule m;
        PlaceGreyCandidates(m, 6504, 6504);
        ka_ulo_awb_state *s = m.awb();
        const uint32_t n = ka_ulo_awb_locus_count(s);
        ASSERT_GE(n, 3u);
        ka_ulo_point w{};
        ka_ulo_locus_interpolate_by_position(ka_ulo_awb_locus_points(s), static_cast<int32_t>(n),
                                             at * static_cast<float>(n - 1), &w);
        s->bright_g = 200;
        s->bright_r = static_cast<uint32_t>(w.x * 200.0f + 0.5f);
        s->bright_b = static_cast<uint32_t>(w.y * 200.0f + 0.5f);
        ka_ulo_awb_light_model *model = s->light_model;
        s->light_model = nullptr;
        s->spread_factor = 1.0f;
        float grey[2];
        const ka_err e = ka_ulo_awb_grey_point(m.handle->statistics, s, grey);
        s->light_model = model;
        ASSERT_EQ(e, 0);
        // The fused confidences are shared out by their total: the cell weighs as much as the grey world, itself on
        // the locus.
        EXPECT_GT(s->brightest.confidence, 0.0f);
        EXPECT_NEAR(s->brightest.confidence, s->grey_world.confidence, 1e-3f);
    }
}

// A face found but weighing nothing (the detector's confidence not above the low face weight) leaves the white
// point to the faces' last one in the automatic mode once the face history is full.
TEST(AwbFaces, AFaceOfNoWeightLeavesTheFacesLastWhitePoint)
{
    struct Row
    {
        const char *what;
        int history; // entries of the face history
        uint32_t mode;
        bool last_point;
    } rows[] = {{"full history", 8, ka_ulo_awb_mode_auto, true},
                {"history one short", 7, ka_ulo_awb_mode_auto, false},
                {"another mode", 8, 1, false}};
    for (const Row &r : rows)
    {
        SCOPED_TRACE(r.what);
        AwbModule m;
        sim::UloSceneSettings scene = AwbScene("D65");
        scene.faces = {{4096, 4096, 6144, 6144}};
        scene.face_weights = {0};
        ASSERT_NO_FATAL_FAILURE(SetFrame(m, scene));
        ka_ulo_awb_state *s = m.awb();
        ASSERT_GE(s->params.skin_point_count, 3u);
        s->params.face_mode = 1;
        s->params.lock_threshold = 0;
        s->current_mode = r.mode;
        s->last_face_wp[0] = 0.7f, s->last_face_wp[1] = 0.8f;
        const float entry[3] = {0.5f, 0.5f, 1.0f};
        for (int i = 0; i < r.history; ++i)
            ka_ulo_history_push_float(s->face_history, entry, 0, 0, 1);
        float wp[2] = {0.6f, 0.75f};
        ka_ulo_awb_face_correct(m.handle->statistics, s, nullptr, wp);
        EXPECT_FLOAT_EQ(wp[0], r.last_point ? 0.7f : 0.6f);
        EXPECT_FLOAT_EQ(wp[1], r.last_point ? 0.8f : 0.75f);
        EXPECT_EQ(s->face_present, 1u); // the faces count as present
    }
}

// The first run is paced like any other: it estimates only when its timestamp is a whole period on from the start
// of the clock (66,667 us at 15 estimations a second).
TEST(AwbPacing, TheFirstRunWaitsForAWholePeriod)
{
    struct Row
    {
        uint64_t timestamp;
        uint32_t status;
    } rows[] = {{66666, ka_ulo_awb_status_none}, {66667, ka_ulo_awb_status_estimated}, {0, ka_ulo_awb_status_none}};
    for (const Row &r : rows)
    {
        SCOPED_TRACE(r.timestamp);
        AwbModule m;
        m.awb()->params.estimation_rate = 15;
        m.awb()->params.convergence_times[0] = m.awb()->params.convergence_times[1] =
            m.awb()->params.convergence_times[2] = 1.0f;
        sim::UloStatsGenerator g({}, AwbScene("D65"));
        ka_ulo_statistics_input frame{};
        ASSERT_TRUE(g.Next(&frame));
        frame.frame_timestamp = r.timestamp;
        ASSERT_EQ(ka_ulo_statistics_set(m.handle.get(), &frame), 0);
        ka_ulo_awb_output *out = nullptr;
        ASSERT_EQ(ka_ulo_awb_run(m.handle.get(), &kAwbAuto, &out), 0);
        EXPECT_EQ(m.awb()->last_status, r.status);
    }
}
