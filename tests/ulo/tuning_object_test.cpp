#include "tuning_test_util.h"

#include "imath/ka_ulo_geometry.h"
#include "imath/ka_ulo_polygon.h"
#include "sim/cmc/sim_cmc.h"
#include "sim/cmc/sim_cmc_tuning3a.h"
#include "sim/lightmodel/sim_lightmodel.h"
#include "ulo/af/ka_ulo_af.h"
#include "ulo/core/ka_ulo_bytes.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// The simulated module: its tuning binary, characterisation and an NVM image.
struct Module
{
    std::vector<uint8_t> tuning = GeneratedTuningBinary();
    ka_binary_data view{tuning.data(), static_cast<uint32_t>(tuning.size())};
    CmcOwner cmc{ka_cmc_parser_init(&view, nullptr)};
    std::vector<uint8_t> nvm_bytes;
    NvmOwner nvm;
    MknPtr mkn{ka_mkn_create(0, 1 << 16, 0)};

    explicit Module(const char *nvm_name = nullptr)
    {
        if (nvm_name != nullptr)
        {
            nvm_bytes = ReadGenerated(nvm_name);
            ka_binary_data b{nvm_bytes.data(), static_cast<uint32_t>(nvm_bytes.size())};
            ka_nvm *n = nullptr;
            if (ka_nvm_parse(&b, &n) == ka_nvm_ok)
                nvm.reset(n);
        }
    }
};

float DistanceToPolyline(const std::vector<ka_ulo_locus_point> &pts, float x, float y)
{
    float best = 1e9f;
    for (size_t k = 0; k + 1 < pts.size(); ++k)
    {
        const ka_ulo_point a{pts[k].x, pts[k].y, 0}, b{pts[k + 1].x, pts[k + 1].y, 0}, p{x, y, 0};
        ka_ulo_segment s{};
        if (ka_ulo_segment_init(&a, &b, &s) != 0)
            continue;
        ka_ulo_point foot{};
        ka_ulo_segment_closest_point(&s, &p, &foot);
        best = std::min(best, ka_ulo_point_distance(&foot, &p));
    }
    return best;
}

TEST(TuningObject, DefaultsWithoutABinaryAndAStatusForABadOne)
{
    ka_err status = -1;
    TuningPtr t(ka_ulo_tuning_init(nullptr, nullptr, nullptr, nullptr, &status));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(status, 0);
    ASSERT_NE(t->records, nullptr);
    EXPECT_EQ(t->records->ae.ae_params.convergence_tolerance, 32);
    EXPECT_EQ(t->af_lens_positions, nullptr);
    EXPECT_EQ(t->color_locus, nullptr);

    std::vector<uint8_t> bad = GeneratedTuningBinary();
    bad[20] ^= 0x55; // checksum
    ka_binary_data view{bad.data(), static_cast<uint32_t>(bad.size())};
    TuningPtr refused(ka_ulo_tuning_init(&view, nullptr, nullptr, nullptr, &status));
    EXPECT_EQ(status, ka_err_none); // no refusal: the defaults serve
    EXPECT_EQ(ka_ulo_tuning_update(refused.get(), &view, nullptr, nullptr, 0), ka_err_none);
    EXPECT_EQ(refused->records->sa_mode, 65535);
    EXPECT_FALSE(refused->records->awb.has_tables);
    ASSERT_NE(refused->af_lens_positions, nullptr);
    EXPECT_EQ(refused->af_lens_positions->positions[7], 392); // built-in table
    EXPECT_EQ(ka_ulo_tuning_update(nullptr, &view, nullptr, nullptr, 0), ka_err_argument);
    ka_ulo_tuning_deinit(nullptr);
}

// A binary of characterisation records only: default algorithm tuning, the lens table from the NVM and the
// characterisation, no calibration; the override of record 273 reaches the characterisation's record 7.
TEST(TuningObject, CharacterisationOnlyBinaryAndTheOverride)
{
    Module m("SIMMOD01_nvm_v1.bin");
    ASSERT_NE(m.nvm, nullptr);
    sim::UlobWriter only_cmc;
    ka_ulob_record r{};
    for (uint16_t id : {2, 7, 13, 15, 17, 31})
    {
        ASSERT_EQ(ka_ulob_find_record(&m.view, id, &r), 0) << id;
        only_cmc.AddRaw({r.record, r.size});
    }
    only_cmc.AddRaw(MakeRecord(273, 100, {200, 0}));
    std::vector<uint8_t> bin = only_cmc.Finish();
    ka_binary_data view{bin.data(), static_cast<uint32_t>(bin.size())};
    ka_err status = -1;
    TuningPtr t(ka_ulo_tuning_init(&view, m.nvm.get(), m.cmc.get(), m.mkn.get(), &status));
    ASSERT_EQ(status, 0);
    EXPECT_FALSE(t->records->awb.has_tables);
    EXPECT_EQ(t->color_locus, nullptr);
    ASSERT_NE(t->af_lens_positions, nullptr);
    EXPECT_EQ(t->af_lens_positions->from_nvm, 1);
    EXPECT_EQ(ka_ulo_get_u16(m.cmc->sensitivity + 8), 200);
    ka_binary_data mkn = ka_mkn_serialize(m.mkn.get(), 0);
    uint16_t flag = 0;
    ka_mkn_record_header query{2, 3, 0, ka_ulo_mkn_shading_grids};
    ASSERT_EQ(ka_mkn_get_record(&mkn, nullptr, &query, &flag), 0);
    EXPECT_EQ(flag, 0); // the characterisation has its shading grids
    query = {2, ka_mkn_format_u16, 0, ka_ulo_mkn_awb_items};
    EXPECT_NE(ka_mkn_get_record(&mkn, nullptr, &query, &flag), 0); // no light groups, no items
}

// An update without a binary gives the defaults and keeps the locus; a record that leaves the binary ends the
// walk with 8 and the records before it stay parsed.
TEST(TuningObject, UpdateWithoutABinaryAndABrokenWalk)
{
    Module m;
    TuningPtr t(ka_ulo_tuning_init(&m.view, nullptr, m.cmc.get(), nullptr));
    ka_ulo_color_locus *locus = t->color_locus;
    ASSERT_NE(locus, nullptr);
    ASSERT_EQ(ka_ulo_tuning_update(t.get(), nullptr, nullptr, nullptr, 0), 0);
    EXPECT_EQ(t->color_locus, locus);
    EXPECT_FALSE(t->records->awb.has_tables);
    EXPECT_EQ(t->af_lens_positions, nullptr);

    sim::UlobWriter w;
    w.AddRaw(MakeRecord(273, 100, {9, 0}));
    std::vector<uint8_t> broken = MakeRecord(272, 100, std::vector<uint8_t>(24, 1));
    broken[0] = 200; // runs past the binary
    w.AddRaw(broken);
    std::vector<uint8_t> bin = w.Finish();
    ka_binary_data view{bin.data(), static_cast<uint32_t>(bin.size())};
    RecordsPtr set(ka_ulo_tuning_records_create());
    EXPECT_EQ(ka_ulo_tuning_records_parse(&view, set.get()), ka_err_corrupted);
    EXPECT_EQ(set->cmc_override, 9);
    EXPECT_EQ(set->stats_sa[1], 0u);
}

TEST(ColourLocus, SimulatedSensorLocus)
{
    Module m;
    ASSERT_NE(m.cmc, nullptr);
    ka_err status = -1;
    TuningPtr t(ka_ulo_tuning_init(&m.view, nullptr, m.cmc.get(), m.mkn.get(), &status));
    ASSERT_EQ(status, 0);
    const ka_ulo_color_locus *l = t->color_locus;
    ASSERT_NE(l, nullptr);
    sim::Tuning3aSource src;
    std::string error;
    ASSERT_TRUE(sim::LoadTuning3aSource(Tuning3aSourceFile(), &src, &error)) << error;
    ASSERT_EQ(l->point_count, src.awb_points);
    ASSERT_EQ(l->group_count, src.awb_groups.size());
    const std::vector<ka_ulo_locus_point> &pts = l->segment_tables[0];

    printf("   k   CCT      R/G      B/G\n");
    for (int32_t k = 0; k < l->point_count; k += 4)
        printf("  %2d  %5u  %.4f  %.4f\n", k, pts[k].key, pts[k].x, pts[k].y);
    // Ordered by temperature: R/G falls and B/G rises along the locus.
    for (int32_t k = 1; k < l->point_count; ++k)
    {
        EXPECT_GT(pts[k].key, pts[k - 1].key) << k;
        EXPECT_LT(pts[k].x, pts[k - 1].x) << k;
        EXPECT_GT(pts[k].y, pts[k - 1].y) << k;
    }
    EXPECT_EQ(pts.front().key, 2300u);
    EXPECT_EQ(pts.back().key, 10000u);
    // Every tuned item lies on the curve, and on the spectral model's white point of its light.
    constexpr float kOnCurve = 0.004f;
    for (const sim::AwbLightSource &light : src.awb_lights)
    {
        const sim::CmcLightColour c = sim::LightColour(light.kind, light.kelvin);
        EXPECT_LT(DistanceToPolyline(pts, static_cast<float>(c.r_g), static_cast<float>(c.b_g)), kOnCurve)
            << light.kelvin;
    }
    // Inner zone inside the middle one inside the outer one.
    for (int32_t k = 1; k + 1 < l->point_count; ++k)
    {
        const ka_ulo_locus_point_record &p = l->point_tables[0][k];
        float d;
        for (int side = 0; side < 2; ++side)
        {
            const ka_ulo_point inner{p.inner_edges[2 * side], p.inner_edges[2 * side + 1], 0};
            const ka_ulo_point middle{p.middle_edges[2 * side], p.middle_edges[2 * side + 1], 0};
            EXPECT_TRUE(ka_ulo_point_in_polygon(l->middle_polygon, &inner, &d)) << k;
            EXPECT_TRUE(ka_ulo_point_in_polygon(l->outer_polygon, &middle, &d)) << k;
            const ka_ulo_point outer{p.outer_edges[2 * side], p.outer_edges[2 * side + 1], 0};
            EXPECT_FALSE(ka_ulo_point_in_polygon(l->inner_polygon, &outer, &d)) << k;
        }
        const ka_ulo_point centre{pts[k].x, pts[k].y, 0};
        EXPECT_TRUE(ka_ulo_point_in_polygon(l->inner_polygon, &centre, &d)) << k;
    }
    // Groups in ascending key, narrower zones for brighter scenes.
    EXPECT_EQ(l->group_keys[2], 20000u);
    const auto width = [&](uint32_t g) {
        const ka_ulo_locus_point_record &p = l->point_tables[g][10];
        return std::hypot(p.outer_edges[0] - p.outer_edges[2], p.outer_edges[1] - p.outer_edges[3]);
    };
    EXPECT_GT(width(0), width(1));
    EXPECT_GT(width(1), width(2));
    // The projection lines across the locus find each point's own temperature.
    const ka_ulo_locus view = ka_ulo_color_locus_view(l, 0);
    float position = 0, weight = 0;
    uint32_t key = 0;
    const ka_ulo_point p20{(pts[20].x + pts[21].x) / 2, (pts[20].y + pts[21].y) / 2, 0};
    ASSERT_EQ(ka_ulo_locus_project_point(view.points, &p20, l->point_count, &position, &key, &weight), 0);
    EXPECT_NEAR(position, 20.5f, 0.05f);
    EXPECT_GT(l->reference_inverse_length, 1.0f);
    EXPECT_FLOAT_EQ(pts.front().x, l->point_tables[0][0].inner_mid[0]);
}

// The locus build's refusals: header id, fewer than two items, groups of different sizes, eleven groups.
TEST(ColourLocus, RefusalsAndGroupLimits)
{
    const auto awb = [](std::vector<uint16_t> item_counts, std::vector<uint32_t> keys, uint16_t points) {
        sim::ByteWriter w;
        w.U16(3);
        for (uint32_t at = 10; at < 70; at += 2)
            w.U16(at == 42 ? points : 0);
        w.U16(0).U16(static_cast<uint16_t>(item_counts.size())).U16(0).U16(0);
        for (size_t g = 0; g < item_counts.size(); ++g)
        {
            w.U32(keys[g]).U16(item_counts[g]);
            for (uint16_t i = 0; i < item_counts[g]; ++i)
            {
                w.U16(static_cast<uint16_t>(8000 - 2000 * i));
                for (int p = 0; p < 6; ++p)
                    w.U16(static_cast<uint16_t>(500 + 300 * i + (p % 2 ? 20 : -20)))
                        .U16(static_cast<uint16_t>(900 - 200 * i));
            }
        }
        w.U16(0);
        return MakeRecord(260, 100, w.Bytes());
    };
    const auto build = [](const std::vector<uint8_t> &record) {
        RecordsPtr set = ParseOne(record);
        return ka_ulo_color_locus_build(nullptr, set.get(), nullptr, nullptr);
    };
    EXPECT_EQ(build(awb({1}, {0}, 8)), nullptr);
    EXPECT_EQ(build(awb({3, 2}, {0, 1}, 8)), nullptr);
    ka_ulo_color_locus *two = build(awb({3}, {0}, 2));
    ASSERT_NE(two, nullptr);
    EXPECT_FLOAT_EQ(two->segment_tables[0][0].x, 1100.0f / 1024); // the last item comes first
    EXPECT_EQ(two->segment_tables[0][1].key, 8000u);
    ka_ulo_color_locus_free(two);
    ka_ulo_color_locus *ordered = build(awb({3, 3, 3}, {300, 100, 200}, 8));
    ASSERT_NE(ordered, nullptr);
    EXPECT_EQ(ordered->group_keys[0], 100u);
    EXPECT_EQ(ordered->group_keys[2], 300u);
    ka_ulo_color_locus_free(ordered);
    RecordsPtr set = ParseOne(awb({3}, {0}, 8));
    set->awb.header[6] = 7; // not a record 260
    EXPECT_EQ(ka_ulo_color_locus_build(nullptr, set.get(), nullptr, nullptr), nullptr);
}

// A zone edge that turns back on itself at a bend of the locus is straightened.
TEST(ColourLocus, FoldedZoneEdgeIsStraightened)
{
    // Items from the highest temperature down; the base curve runs from the last one. Pair 1, 3 and 5 edges
    // go up and come back at the middle item while the locus itself turns gently.
    const uint16_t items[3][13] = {
        {7000, 1229, 410, 1100, 820, 1229, 410, 1100, 820, 1229, 410, 1100, 820},
        {5000, 1331, 614, 900, 512, 1331, 614, 900, 512, 1331, 614, 900, 512},
        {3000, 1229, 307, 1000, 205, 1229, 307, 1000, 205, 1229, 307, 1000, 205},
    };
    sim::ByteWriter w;
    w.U16(3);
    for (uint32_t at = 10; at < 70; at += 2)
        w.U16(at == 42 ? 17 : 0);
    w.U16(0).U16(1).U16(0).U16(0).U32(0).U16(3);
    for (const auto &item : items)
        for (uint16_t v : item)
            w.U16(v);
    w.U16(0);
    RecordsPtr set = ParseOne(MakeRecord(260, 100, w.Bytes()));
    // A characterisation light at about 2200 K, below every item, leaves the points where the interpolation put
    // them (none is re-placed across its zone).
    std::vector<uint8_t> sources(16, 0), chromaticity(8, 0);
    sources[8] = 1;
    const uint16_t xy[2] = {32768, 26870};
    std::memcpy(chromaticity.data(), xy, 4);
    ka_cmc cmc{};
    cmc.light_sources = sources.data();
    cmc.light_chromaticity = chromaticity.data();
    ka_ulo_color_locus *l = ka_ulo_color_locus_build(&cmc, set.get(), nullptr, nullptr);
    ASSERT_NE(l, nullptr);
    const auto &pts = l->point_tables[0];
    // Every edge advances along the locus, the spike of the tuned edge included.
    for (int side = 0; side < 2; ++side)
        for (size_t k = 0; k + 1 < pts.size(); ++k)
        {
            const float dx = pts[k + 1].inner_mid[0] - pts[k].inner_mid[0];
            const float dy = pts[k + 1].inner_mid[1] - pts[k].inner_mid[1];
            const float *a = pts[k].middle_edges + 2 * side, *b = pts[k + 1].middle_edges + 2 * side;
            EXPECT_GE((b[0] - a[0]) * dx + (b[1] - a[1]) * dy, -1e-6f) << "side " << side << " point " << k;
        }
    ka_ulo_color_locus_free(l);
}

// Locus points below the characterisation's lowest light are re-placed midway across their inner zone; without
// characterisation lights that lowest temperature stays at its start of 25000 K, so every point is re-placed, as
// with one light above them all. A light below every point leaves them where the interpolation put them.
TEST(ColourLocus, PointsBelowTheLowestLightAreReplacedAlsoWithoutLights)
{
    // Three items from 7000 K down to 3000 K whose pair-5 edge widens towards the warm end.
    sim::ByteWriter w;
    w.U16(3);
    for (uint32_t at = 10; at < 70; at += 2)
        w.U16(at == 42 ? 8 : 0);
    w.U16(0).U16(1).U16(0).U16(0).U32(0).U16(3);
    for (uint16_t i = 0; i < 3; ++i)
    {
        const uint16_t r = static_cast<uint16_t>(500 + 300 * i), b = static_cast<uint16_t>(900 - 200 * i);
        w.U16(static_cast<uint16_t>(7000 - 2000 * i));
        for (int pair = 1; pair <= 6; ++pair)
            w.U16(pair % 2 ? static_cast<uint16_t>(r - 20 - 60 * i) : static_cast<uint16_t>(r + 20)).U16(b);
    }
    w.U16(0);
    RecordsPtr set = ParseOne(MakeRecord(260, 100, w.Bytes()));
    // A characterisation of one light at CIE (x, y) in 1/65536.
    const auto build = [&](const ka_cmc *cmc) { return ka_ulo_color_locus_build(cmc, set.get(), nullptr, nullptr); };
    const auto with_light = [&](uint16_t x, uint16_t y) {
        std::vector<uint8_t> sources(16, 0), chromaticity(8, 0);
        sources[8] = 1;
        std::memcpy(chromaticity.data(), &x, 2);
        std::memcpy(chromaticity.data() + 2, &y, 2);
        ka_cmc cmc{};
        cmc.light_sources = sources.data();
        cmc.light_chromaticity = chromaticity.data();
        return build(&cmc);
    };
    ka_ulo_color_locus *none = build(nullptr);
    ka_ulo_color_locus *above = with_light(15729, 15729); // (0.24, 0.24): about 29000 K
    ka_ulo_color_locus *below = with_light(32768, 26870); // (0.5, 0.41): about 2000 K
    ASSERT_TRUE(none != nullptr && above != nullptr && below != nullptr);
    EXPECT_EQ(none->lowest_cmc_cct, 25000u);
    EXPECT_EQ(above->lowest_cmc_cct, 25000u);
    EXPECT_LT(below->lowest_cmc_cct, 3000u);
    float moved = 0.0f;
    for (int32_t k = 0; k < none->point_count; ++k)
    {
        const ka_ulo_locus_point &a = none->segment_tables[0][k], &b = above->segment_tables[0][k],
                                 &c = below->segment_tables[0][k];
        EXPECT_FLOAT_EQ(a.x, b.x) << k;
        EXPECT_FLOAT_EQ(a.y, b.y) << k;
        EXPECT_FLOAT_EQ(none->point_tables[0][k].inner_mid[0], a.x) << k;
        moved = std::max(moved, std::hypot(a.x - c.x, a.y - c.y));
    }
    EXPECT_GT(moved, 0.001f);
    for (ka_ulo_color_locus *l : {none, above, below})
        ka_ulo_color_locus_free(l);
}

namespace
{
// A record 260 of one light group whose items run from hot to cold, each (kelvin, R/G, B/G) in 1/1024; every
// zone is 40/1024 wide across R/G, centred on the item's point.
std::vector<uint8_t> LocusRecord(const std::vector<std::array<uint16_t, 3>> &items, uint16_t points)
{
    sim::ByteWriter w;
    w.U16(3);
    for (uint32_t at = 10; at < 70; at += 2)
        w.U16(at == 42 ? points : 0);
    w.U16(0).U16(1).U16(0).U16(0).U32(0).U16(static_cast<uint16_t>(items.size()));
    for (const auto &it : items)
    {
        w.U16(it[0]);
        for (int pair = 1; pair <= 6; ++pair)
            w.U16(static_cast<uint16_t>(pair % 2 ? it[1] - 20 : it[1] + 20)).U16(it[2]);
    }
    w.U16(0);
    return MakeRecord(260, 100, w.Bytes());
}

double CurveAt(const ka_cmc_locus_curve &c, double x)
{
    return c.a + c.d * std::pow(x + c.b, static_cast<double>(c.c));
}

double CurveSlope(const ka_cmc_locus_curve &c, double x)
{
    return (CurveAt(c, x + 0.01) - CurveAt(c, x - 0.01)) / 0.02;
}

// A characterisation with one light at about 2000 K, below every item (so no locus point is re-placed), and the
// given record 8 (none when empty).
struct CurveCmc
{
    std::vector<uint8_t> sources = std::vector<uint8_t>(16, 0), chromaticity = std::vector<uint8_t>(8, 0);
    std::vector<uint8_t> record_8;
    ka_cmc cmc{};
    explicit CurveCmc(std::vector<uint8_t> record) : record_8(std::move(record))
    {
        sources[8] = 1;
        const uint16_t xy[2] = {32768, 26870};
        std::memcpy(chromaticity.data(), xy, 4);
        cmc.light_sources = sources.data();
        cmc.light_chromaticity = chromaticity.data();
        cmc.record_8 = record_8.empty() ? nullptr : record_8.data();
    }
};

constexpr ka_cmc_locus_curve kCurve{0.2f, 0.1f, -1.0f, 0.5f}; // B/G = 0.2 + 0.5 / (R/G + 0.1)

// Items at 8000, 6000 and 4000 K whose R/G run from `hot` to `cold` (1/1024), on the curve.
std::vector<std::array<uint16_t, 3>> CurveItems(uint16_t hot, uint16_t cold)
{
    std::vector<std::array<uint16_t, 3>> items;
    for (int i = 0; i < 3; ++i)
    {
        const uint16_t r = static_cast<uint16_t>(hot + (cold - hot) * i / 2);
        items.push_back({static_cast<uint16_t>(8000 - 2000 * i), r,
                         static_cast<uint16_t>(std::lround(1024 * CurveAt(kCurve, r / 1024.0)))});
    }
    return items;
}
} // namespace

// With the characterisation's locus curve the locus' two ends are continued by seven records each: from the end
// point, stepped in R/G along the end's tangent by a sixth of the distance to 0.3 (past the hot end) or to 2.0
// (past the cold end), never by less than a sixth of 0.01; each record takes the curve's tangent at its R/G and
// a temperature that goes on from the end's.
TEST(ColourLocus, EndExtensionsFollowTheCharacterisationsCurve)
{
    struct Case
    {
        const char *what;
        uint16_t hot, cold; // the items' R/G at 8000 and 4000 K
        double low_step, high_step;
    } cases[] = {
        {"both ends far from the limits", 512, 1126, -(512 / 1024.0 - 0.3) / 6, (2.0 - 1126 / 1024.0) / 6},
        {"within 0.01 of both limits", 317, 2038, -0.01 / 6, 0.01 / 6},
        {"just past 0.01 from both limits", 318, 2037, -(318 / 1024.0 - 0.3) / 6, (2.0 - 2037 / 1024.0) / 6},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        RecordsPtr set = ParseOne(LocusRecord(CurveItems(c.hot, c.cold), 8));
        CurveCmc cmc(LocusCurveRecord(kCurve));
        ka_ulo_color_locus *l = ka_ulo_color_locus_build(&cmc.cmc, set.get(), nullptr, nullptr);
        ASSERT_NE(l, nullptr);
        const std::vector<ka_ulo_locus_point> &pts = l->segment_tables[0];
        ASSERT_EQ(l->extension_count, 7u);
        ASSERT_EQ(l->low_extension.size(), 7u);
        ASSERT_EQ(l->high_extension.size(), 7u);
        for (const auto &segs : l->segment_tables)
            for (const ka_ulo_locus_point &p : segs)
                EXPECT_NEAR(p.along.slope, CurveSlope(kCurve, p.x), 1e-3) << p.x;
        const struct
        {
            const std::vector<ka_ulo_locus_point> &ext;
            const ka_ulo_locus_point &end;
            double step;
            int hotter; // +1 when the temperature rises outwards
        } ends[] = {{l->low_extension, pts.back(), c.low_step, 1}, {l->high_extension, pts.front(), c.high_step, -1}};
        for (const auto &e : ends)
        {
            EXPECT_FLOAT_EQ(e.ext[0].x, e.end.x);
            EXPECT_FLOAT_EQ(e.ext[0].y, e.end.y);
            EXPECT_EQ(e.ext[0].key, e.end.key);
            const double end_slope = CurveSlope(kCurve, e.end.x);
            for (size_t j = 1; j < e.ext.size(); ++j)
            {
                const ka_ulo_locus_point &r = e.ext[j];
                EXPECT_NEAR(r.x, e.end.x + e.step * static_cast<double>(j), 1e-5) << j;
                EXPECT_NEAR(r.y, e.end.y + end_slope * (r.x - e.end.x), 1e-4) << j; // on the end's tangent
                EXPECT_NEAR(r.along.slope, CurveSlope(kCurve, r.x), 1e-3) << j;
                EXPECT_NEAR(r.across.slope * r.along.slope, -1.0, 1e-3) << j;
                EXPECT_EQ(r.key > e.ext[j - 1].key ? 1 : -1, e.hotter) << j;
                // The end's side lies right of every record's crossing line, the far side left of it.
                const ka_ulo_point before{e.ext[j - 1].x, e.ext[j - 1].y, 0};
                EXPECT_EQ(ka_ulo_point_right_of_segment(&r.across, &before), 1u) << j;
                if (j + 1 < e.ext.size())
                {
                    const ka_ulo_point after{e.ext[j + 1].x, e.ext[j + 1].y, 0};
                    EXPECT_EQ(ka_ulo_point_right_of_segment(&r.across, &after), 0u) << j;
                }
            }
        }
        ka_ulo_color_locus_free(l);
    }
}

// Without a usable curve the tangents come from the neighbouring points and both extensions stay empty: no
// record 8, one a byte too short for the curve, a value that is not a number, a curve undefined past the hot end,
// one whose tangents at the ends do not lead away from the locus.
TEST(ColourLocus, WithoutAUsableCurveTheExtensionsStayEmpty)
{
    RecordsPtr set = ParseOne(LocusRecord(CurveItems(512, 1126), 8));
    CurveCmc plain({});
    ka_ulo_color_locus *reference = ka_ulo_color_locus_build(&plain.cmc, set.get(), nullptr, nullptr);
    ASSERT_NE(reference, nullptr);
    EXPECT_TRUE(reference->low_extension.empty());
    EXPECT_TRUE(reference->high_extension.empty());
    ka_cmc_locus_curve nan = kCurve;
    nan.c = std::nanf("");
    ka_cmc_locus_curve undefined = kCurve;
    undefined.b = -0.35f; // R/G + b falls to 0 on the way to 0.3
    struct Case
    {
        const char *what;
        std::vector<uint8_t> record;
        bool used;
    } cases[] = {
        {"a record just long enough", LocusCurveRecord(kCurve, 24), true},
        {"a record one byte short", LocusCurveRecord(kCurve, 23), false},
        {"a value that is not a number", LocusCurveRecord(nan), false},
        {"a curve undefined past the hot end", LocusCurveRecord(undefined), false},
        // Steeper than 2 where the locus falls by half: its tangents at the ends run back across the locus.
        {"a curve that crosses the locus", LocusCurveRecord({0.0f, 0.0f, 1.0f, 3.0f}), false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        CurveCmc cmc(c.record);
        ka_ulo_color_locus *l = ka_ulo_color_locus_build(&cmc.cmc, set.get(), nullptr, nullptr);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->low_extension.size(), c.used ? 7u : 0u);
        EXPECT_EQ(l->high_extension.size(), c.used ? 7u : 0u);
        if (!c.used)
            for (int32_t k = 0; k < l->point_count; ++k)
            {
                EXPECT_FLOAT_EQ(l->segment_tables[0][k].along.slope, reference->segment_tables[0][k].along.slope);
                EXPECT_FLOAT_EQ(l->segment_tables[0][k].across.slope, reference->segment_tables[0][k].across.slope);
            }
        ka_ulo_color_locus_free(l);
    }
    ka_ulo_color_locus_free(reference);
}

TEST(NvmCalibration, DeviatedModuleIsCorrectedToItsTruth)
{
    Module m("SIMMOD01_nvm_deviated.bin");
    ASSERT_NE(m.nvm, nullptr);
    ASSERT_NE(m.cmc, nullptr);
    const std::vector<uint8_t> flash_before(m.cmc->flash, m.cmc->flash + ka_ulo_get_u32(m.cmc->flash));
    ka_err status = -1;
    TuningPtr t(ka_ulo_tuning_init(&m.view, m.nvm.get(), m.cmc.get(), m.mkn.get(), &status));
    ASSERT_EQ(status, 0);
    constexpr double kRed = 1.04, kBlue = 0.97, kWithin = 0.005;
    for (const ka_ulo_awb_light_group &g : t->records->awb.light_groups)
        for (uint32_t i = 0; i < g.item_count; ++i)
        {
            const uint16_t *item = &g.items[i * ka_ulo_awb_item_words];
            const double rg = (item[9] + item[11]) / 2048.0, bg = (item[10] + item[12]) / 2048.0;
            EXPECT_NEAR(rg * g.corrections[2 * i] / 1024.0 / (rg * kRed), 1.0, kWithin) << item[0];
            EXPECT_NEAR(bg * g.corrections[2 * i + 1] / 1024.0 / (bg * kBlue), 1.0, kWithin) << item[0];
        }
    // The locus follows the module's own white points.
    const sim::CmcLightColour d65 = sim::LightColour("daylight", 6504);
    EXPECT_LT(DistanceToPolyline(t->color_locus->segment_tables[0], static_cast<float>(d65.r_g * kRed),
                                 static_cast<float>(d65.b_g * kBlue)),
              0.004f);

    const uint8_t *flash = ka_ulo_tuning_flash_record(t.get());
    ASSERT_NE(flash, nullptr);
    EXPECT_EQ(std::memcmp(m.cmc->flash, flash_before.data(), flash_before.size()), 0); // caller's copy untouched
    EXPECT_NEAR(ka_ulo_get_u16(flash + 8) / (ka_ulo_get_u16(flash_before.data() + 8) * kRed), 1.0, kWithin);
    EXPECT_NEAR(ka_ulo_get_u16(flash + 10) / (ka_ulo_get_u16(flash_before.data() + 10) * kBlue), 1.0, kWithin);
    for (uint32_t p = 0; p < ka_ulo_get_u16(flash + 12); ++p)
        EXPECT_NEAR(ka_ulo_get_u16(flash + 14 + 4 * p) / (ka_ulo_get_u16(flash_before.data() + 14 + 4 * p) * kRed), 1.0,
                    kWithin);

    // A second update corrects the items the same way and leaves the flash as corrected once.
    const std::vector<uint16_t> corrections = t->records->awb.light_groups[0].corrections;
    const std::vector<uint8_t> flash_once(flash, flash + ka_ulo_get_u32(flash));
    ASSERT_EQ(ka_ulo_tuning_update(t.get(), &m.view, m.nvm.get(), m.mkn.get(), 0), 0);
    EXPECT_EQ(t->records->awb.light_groups[0].corrections, corrections);
    EXPECT_EQ(std::memcmp(ka_ulo_tuning_flash_record(t.get()), flash_once.data(), flash_once.size()), 0);
    // Two handles on one characterisation each correct their own copy once.
    TuningPtr other(ka_ulo_tuning_init(&m.view, m.nvm.get(), m.cmc.get(), nullptr, &status));
    EXPECT_EQ(std::memcmp(ka_ulo_tuning_flash_record(other.get()), flash_once.data(), flash_once.size()), 0);

    ka_binary_data mkn = ka_mkn_serialize(m.mkn.get(), 0);
    ka_mkn_record_header query{sizeof(float) * 4, ka_mkn_format_f32, 0, ka_ulo_mkn_flash_ratios};
    float ratios[4] = {};
    ASSERT_EQ(ka_mkn_get_record(&mkn, nullptr, &query, ratios), 0);
    EXPECT_NEAR(ratios[0], kRed, kWithin);
    EXPECT_NEAR(ratios[3], kBlue, kWithin);
}

// Matching and ratio rules: a light taken by an earlier NVM light is not taken again, a pair ratio outside
// [0.7, 1.5] becomes 1.0, temperatures outside the pairs use the end pair alone.
TEST(NvmCalibration, MatchingAndRatioRules)
{
    Module m;
    ASSERT_NE(m.cmc, nullptr);
    const uint8_t *table = m.cmc->light_chromaticity; // D65, D50, F2, A
    const auto code = [](uint16_t q16) {
        return static_cast<uint8_t>(std::lround((q16 / 65536.0 - 0.27) / 0.22 * 255.0));
    };
    const auto light = [&](int k, double ratio_r, double ratio_b, uint8_t *x, uint8_t *y, uint16_t wb[4]) {
        const uint8_t *e = table + 8 * k;
        *x = code(ka_ulo_get_u16(e));
        *y = code(ka_ulo_get_u16(e + 2));
        wb[0] = wb[3] = 864;
        wb[1] = static_cast<uint16_t>(std::lround(64 + 800 * ka_ulo_get_u16(e + 4) / 1024.0 * ratio_r));
        wb[2] = static_cast<uint16_t>(std::lround(64 + 800 * ka_ulo_get_u16(e + 6) / 1024.0 * ratio_b));
    };
    uint8_t cx[3], cy[3];
    uint16_t wb[3][4];
    light(0, 1.6, 1.0, &cx[0], &cy[0], wb[0]); // D65, ratio out of range
    light(0, 1.2, 1.2, &cx[1], &cy[1], wb[1]); // D65 again: already taken, nothing else near
    light(3, 1.2, 1.1, &cx[2], &cy[2], wb[2]); // A
    uint16_t channels[4][3];
    for (int c = 0; c < 4; ++c)
        for (int l = 0; l < 3; ++l)
            channels[c][l] = wb[l][c];
    ka_nvm nvm{};
    nvm.num_lights = 3;
    nvm.cie_x = cx;
    nvm.cie_y = cy;
    for (int c = 0; c < 4; ++c)
        nvm.awb_sensitivities[c] = channels[c];
    TuningPtr t(ka_ulo_tuning_init(&m.view, &nvm, m.cmc.get(), nullptr));
    const ka_ulo_awb_light_group &g = t->records->awb.light_groups[0];
    // Items run from 10000 K down to 2300 K.
    EXPECT_EQ(g.items[0], 10000);
    EXPECT_EQ(g.corrections[0], 1024);
    EXPECT_EQ(g.corrections[1], 1024);
    const size_t last = g.item_count - 1u;
    EXPECT_EQ(g.items[last * ka_ulo_awb_item_words], 2300);
    EXPECT_NEAR(g.corrections[2 * last], 1.2 * 1024, 2);
    EXPECT_NEAR(g.corrections[2 * last + 1], 1.1 * 1024, 2);
    // An NVM light at or below its black level skips the calibration.
    channels[1][2] = 60;
    TuningPtr skipped(ka_ulo_tuning_init(&m.view, &nvm, m.cmc.get(), nullptr));
    for (uint16_t c : skipped->records->awb.light_groups[0].corrections)
        EXPECT_EQ(c, 1024);
}

TEST(NvmCalibration, NominalModuleNeedsNoCorrectionAndAZeroRatioKeepsTheOldSet)
{
    Module m("SIMMOD01_nvm_v1.bin");
    ASSERT_NE(m.nvm, nullptr);
    TuningPtr t(ka_ulo_tuning_init(&m.view, m.nvm.get(), m.cmc.get(), nullptr));
    ASSERT_NE(t->records, nullptr);
    // The module's lens table comes from its NVM (near 620, far 180).
    ka_ulo_af_lens_positions from_nvm{};
    ka_ulo_af_positions_from_nvm(m.nvm.get(), &from_nvm);
    EXPECT_EQ(std::memcmp(t->af_lens_positions->positions, from_nvm.positions, sizeof(from_nvm.positions)), 0);
    EXPECT_GT(from_nvm.positions[9], from_nvm.positions[1]);
    ka_ulo_tuning_records *before = t->records;
    ka_ulo_af_lens_positions *table = t->af_lens_positions;
    // A light source of the characterisation with a zero ratio ends the update; nothing is swapped.
    uint8_t *chromaticity = const_cast<uint8_t *>(m.cmc->light_chromaticity);
    for (uint32_t k = 0; k < ka_ulo_get_u16(m.cmc->light_sources + 8); ++k)
        ka_ulo_put_u16(chromaticity + 8 * k + 4, 0);
    EXPECT_EQ(ka_ulo_tuning_update(t.get(), &m.view, m.nvm.get(), nullptr, 0), ka_err_argument);
    EXPECT_EQ(t->records, before);
    EXPECT_EQ(t->af_lens_positions, table);
}

// The optics record is shared: the focus builders read their fields around the lens values (10 and 12, the focal
// length at 14, pixel sizes and counts at 16 to 22), the calibration orientation at 9 and the orientation offsets,
// and take the module's two calibration points (displacements at 42 and 44, codes at 52 and 54) as references.
TEST(AfLensPositions, OptomechanicsFieldsKeepClearOfTheLensFields)
{
    std::vector<uint8_t> record(80, 0);
    ka_ulo_put_u32(record.data(), 80);
    record[8] = 2;                              // mode
    record[9] = 1;                              // calibration orientation (not the builders')
    ka_ulo_put_u16(record.data() + 10, 0xAAAA); // lens values of other readers
    ka_ulo_put_u16(record.data() + 12, 0xBBBB);
    ka_ulo_put_u16(record.data() + 48, 11);
    ka_ulo_put_u16(record.data() + 50, 13);
    const uint16_t lens[7] = {367, 112, 112, 4096, 3072, 80, 81}; // focal length .. orientation offsets
    for (int i = 0; i < 7; ++i)
        ka_ulo_put_u16(record.data() + 14 + 2 * i, lens[i]);
    for (int i = 0; i < 7; ++i)
        ka_ulo_put_u16(record.data() + 28 + 2 * i, static_cast<uint16_t>(100 + i));
    ka_ulo_put_u16(record.data() + 42, 16);
    ka_ulo_put_u16(record.data() + 44, 202);
    ka_ulo_put_u16(record.data() + 46, 107);
    ka_ulo_put_u16(record.data() + 52, static_cast<uint16_t>(-190));
    ka_ulo_put_u16(record.data() + 54, 380);
    ka_ulo_put_u32(record.data() + 56, 1023);
    ka_ulo_put_u32(record.data() + 60, static_cast<uint32_t>(-4));
    ka_cmc cmc{};
    cmc.optomechanics = record.data();
    ka_ulo_af_optomechanics om{};
    ASSERT_TRUE(ka_ulo_af_read_optomechanics(&cmc, &om));
    EXPECT_EQ(om.far_code, 16);
    EXPECT_EQ(om.near_code, 202);
    EXPECT_EQ(om.far_pos, -190);
    EXPECT_EQ(om.near_pos, 380);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(om.marks[i], 100 + i) << i;
    EXPECT_EQ(om.mode, 2);
    EXPECT_EQ(om.mode2_offset, 11);
    EXPECT_EQ(om.mode0_offset, 13);
    EXPECT_EQ(om.range_end, 1023);
    EXPECT_EQ(om.range_limit, -4);
    cmc.optomechanics = nullptr;
    EXPECT_FALSE(ka_ulo_af_read_optomechanics(&cmc, &om));
}

// The simulated module's optics record: the focus builders find its calibration points, the lens readers its focal
// length, and the two agree on the bytes between.
TEST(AfLensPositions, SimulatedModuleCalibration)
{
    Module m;
    ASSERT_NE(m.cmc, nullptr);
    ASSERT_NE(m.cmc->optomechanics, nullptr);
    ka_ulo_af_optomechanics om{};
    ASSERT_TRUE(ka_ulo_af_read_optomechanics(m.cmc.get(), &om));
    EXPECT_EQ(om.far_code, 16);
    EXPECT_EQ(om.far_pos, 190);
    EXPECT_EQ(om.near_code, 202);
    EXPECT_EQ(om.near_pos, 380);
    EXPECT_EQ(om.range_end, 1023);
    EXPECT_EQ(om.range_limit, 0);
    EXPECT_EQ(ka_ulo_get_u16(m.cmc->optomechanics + 14), 367); // focal length, 1/100 mm
    // The calibration's line: zero displacement (infinity) falls at code 173, the marks rise from there.
    ka_ulo_af_lens_positions p{};
    ASSERT_EQ(ka_ulo_af_positions_from_cmc(&om, &p), 0);
    EXPECT_EQ(p.mirrored, 0);
    EXPECT_EQ(p.positions[1], 173);
    for (int k = 2; k <= 9; ++k)
        EXPECT_GE(p.positions[k], p.positions[k - 1]) << k;
    EXPECT_EQ(p.positions[7], 380);
}

// The optics record's calibration vector is the characterisation's positions and direction flag; the rest of the
// record is left to its owner.
TEST(AfLensPositions, LensCalibrationFillsTheOpticsVector)
{
    Module m;
    ka_ulo_af_optomechanics om{};
    ASSERT_TRUE(ka_ulo_af_read_optomechanics(m.cmc.get(), &om));
    ka_ulo_af_lens_positions p{};
    ASSERT_EQ(ka_ulo_af_positions_from_cmc(&om, &p), 0);
    ka_ulo_af_optics o{};
    o.focal_length = 439;
    ASSERT_EQ(ka_cmc_compute_lens_calibration(&om, &o), ka_err_none);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(ka_ulo_af_cal_word(o.cmc_vector, i), p.positions[i]) << i;
    EXPECT_EQ(o.cmc_vector.flags, p.mirrored);
    EXPECT_EQ(o.focal_length, 439);
    EXPECT_EQ(ka_cmc_compute_lens_calibration(nullptr, &o), ka_err_argument);
    EXPECT_EQ(ka_cmc_compute_lens_calibration(&om, nullptr), ka_err_argument);
}

TEST(AfLensPositions, BuildersAndChoice)
{
    // NVM only with equal near and far.
    int16_t near_pos = 300, far_pos = 300;
    ka_nvm nvm{};
    nvm.n_pos = 1;
    nvm.vcm_af_near = &near_pos;
    nvm.vcm_af_far = &far_pos;
    ka_ulo_af_lens_positions p{};
    ASSERT_EQ(ka_ulo_af_positions_from_nvm(&nvm, &p), 0);
    const int32_t expected[10] = {25, 74, 84, 93, 99, 120, 152, 312, 377, 377};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(p.positions[i], expected[i]) << i;

    // CMC: equal reference codes skip the map; mirrored landmarks 8 and 9 never exceed R - L.
    ka_ulo_af_optomechanics om{};
    om.far_code = 10, om.far_pos = 400, om.near_code = 100, om.near_pos = 100;
    for (int i = 0; i < 8; ++i)
        om.marks[i] = static_cast<uint16_t>(10 + 12 * i);
    om.mode = 1, om.range_end = 1023, om.range_limit = 50;
    ASSERT_EQ(ka_ulo_af_positions_from_cmc(&om, &p), 0);
    EXPECT_EQ(p.mirrored, 1);
    EXPECT_EQ(p.positions[2], 1023 - 400);
    EXPECT_LE(p.positions[8], 1023 - 50);
    EXPECT_LE(p.positions[9], 1023 - 50);
    om.near_code = om.far_code;
    om.far_pos = 100, om.near_pos = 400, om.mode = 0, om.mode0_offset = 7, om.range_limit = -5;
    ASSERT_EQ(ka_ulo_af_positions_from_cmc(&om, &p), 0);
    EXPECT_EQ(p.mirrored, 0);
    EXPECT_EQ(p.positions[1], 7 + 5);
    EXPECT_EQ(p.positions[9], 5);
    EXPECT_EQ(p.positions[0], 0);

    // The choice: flags of record 259 forbid sources; without any the built-in table serves.
    RecordsPtr set(ka_ulo_tuning_records_create());
    std::unique_ptr<ka_ulo_af_lens_positions> nvm_only(ka_ulo_af_lens_positions_create(&nvm, nullptr, set.get()));
    EXPECT_EQ(nvm_only->from_nvm, 1);
    EXPECT_EQ(nvm_only->positions[1], 74);
    auto af = MakeRecord(259, 100, std::vector<uint8_t>{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(ka_ulo_tuning_record_parse(af.data(), set.get()), 0);
    std::unique_ptr<ka_ulo_af_lens_positions> forbidden(ka_ulo_af_lens_positions_create(&nvm, nullptr, set.get()));
    EXPECT_EQ(forbidden->from_nvm, 1);
    EXPECT_EQ(forbidden->positions[0], ka_ulo_af_builtin_positions[0]);
}
} // namespace
