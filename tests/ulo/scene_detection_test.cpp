// Scene detection on the simulated scenes and on hand-made inputs.
#include "sim/ulostats/sim_ulo_stats.h"
#include "ulo/core/ka_ulo.h"
#include "ulo/dsd/ka_ulo_dsd.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
struct HandleFree
{
    void operator()(ka_ulo_handle *h) const
    {
        ka_ulo_deinit(h);
    }
};
using HandlePtr = std::unique_ptr<ka_ulo_handle, HandleFree>;

constexpr uint32_t kAllScenes = 0xFFF;

struct SceneRun
{
    HandlePtr handle{ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr)};
    sim::UloStatsGenerator generator;
    ka_ulo_af_output af{};

    SceneRun(sim::SceneKind scene, uint16_t distance) : generator(Options(), Settings(scene))
    {
        af.distance = distance;
    }
    static sim::UloStatsOptions Options()
    {
        sim::UloStatsOptions o;
        o.scene_inputs = true;
        return o;
    }
    static sim::UloSceneSettings Settings(sim::SceneKind scene)
    {
        sim::UloSceneSettings s;
        s.scene = scene;
        s.falloff = false;
        return s;
    }
    uint32_t Step(uint32_t mask = kAllScenes)
    {
        ka_ulo_statistics_input in{};
        EXPECT_TRUE(generator.Next(&in));
        EXPECT_EQ(ka_ulo_statistics_set(handle.get(), &in), ka_err_none);
        const ka_ulo_dsd_input input{&af, mask};
        uint32_t scene = 0xdead;
        EXPECT_EQ(ka_ulo_dsd_run(handle.get(), &input, &scene), ka_err_none);
        return scene;
    }
};
} // namespace

TEST(SceneDetection, EachSimulatedSceneReportsOnItsEighthAgreeingRun)
{
    struct Case
    {
        sim::SceneKind scene;
        uint16_t distance; // mm
        uint32_t code;
    } cases[] = {{sim::SceneKind::Backlit, 2000, ka_ulo_scene_backlight},
                 {sim::SceneKind::Document, 300, ka_ulo_scene_document},
                 {sim::SceneKind::Barcode, 150, ka_ulo_scene_barcode},
                 {sim::SceneKind::Dim, 2000, ka_ulo_scene_low_light},
                 {sim::SceneKind::Chart, 300, 0}};
    for (const Case &c : cases)
    {
        SceneRun run(c.scene, c.distance);
        for (int k = 1; k < 8; ++k)
            EXPECT_EQ(run.Step(), 0u) << sim::SceneName(c.scene) << " run " << k;
        EXPECT_EQ(run.Step(), c.code) << sim::SceneName(c.scene);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(run.Step(), c.code) << sim::SceneName(c.scene);
    }
}

TEST(SceneDetection, AlternatingScenesNeverReport)
{
    SceneRun run(sim::SceneKind::Backlit, 300);
    for (int k = 0; k < 24; ++k)
    {
        run.generator.Write(SceneRun::Settings(k % 2 == 0 ? sim::SceneKind::Document : sim::SceneKind::Backlit));
        EXPECT_EQ(run.Step(), 0u) << k;
    }
    // Seven agreeing runs and a different one (nothing tested) leave the report; the eighth agreeing run in a row
    // sets it.
    SceneRun backlit(sim::SceneKind::Backlit, 300);
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(backlit.Step(), 0u);
    EXPECT_EQ(backlit.Step(0), 0u);
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(backlit.Step(), 0u) << k;
    EXPECT_EQ(backlit.Step(), ka_ulo_scene_backlight);
    // The change back to no scene takes eight runs too.
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(backlit.Step(0), ka_ulo_scene_backlight);
    EXPECT_EQ(backlit.Step(0), 0u);
}

TEST(SceneDetection, MissingArgumentsAndFocusReference)
{
    SceneRun run(sim::SceneKind::Document, 300);
    uint32_t scene = 7;
    EXPECT_EQ(ka_ulo_dsd_run(run.handle.get(), nullptr, &scene), ka_err_argument);
    EXPECT_EQ(scene, 7u);
    const ka_ulo_dsd_input input{nullptr, kAllScenes};
    EXPECT_EQ(ka_ulo_dsd_run(nullptr, &input, &scene), ka_err_argument);
    EXPECT_EQ(ka_ulo_dsd_run(run.handle.get(), &input, nullptr), ka_err_argument);
    EXPECT_EQ(ka_ulo_dsd_process(nullptr, nullptr, nullptr, kAllScenes), 0u);
    // Without the focus result the document and barcode tests do not run.
    for (int k = 0; k < 12; ++k)
    {
        ka_ulo_statistics_input in{};
        run.generator.Next(&in);
        ka_ulo_statistics_set(run.handle.get(), &in);
        EXPECT_EQ(ka_ulo_dsd_run(run.handle.get(), &input, &scene), ka_err_none);
        EXPECT_EQ(scene, 0u);
        EXPECT_EQ(ka_ulo_dsd_detect_text(run.handle->statistics, nullptr, run.handle->dsd, kAllScenes), 0u);
    }
    // Beyond 500 mm no document, and a barcode needs less than 200 mm.
    run.af.distance = 501;
    run.Step();
    EXPECT_EQ(ka_ulo_dsd_detect_text(run.handle->statistics, &run.af, run.handle->dsd, kAllScenes), 0u);
    SceneRun bars(sim::SceneKind::Barcode, 200);
    bars.Step();
    bars.Step();
    EXPECT_NE(ka_ulo_dsd_detect_text(bars.handle->statistics, &bars.af, bars.handle->dsd, kAllScenes),
              ka_ulo_scene_barcode);
    bars.af.distance = 199;
    EXPECT_EQ(ka_ulo_dsd_detect_text(bars.handle->statistics, &bars.af, bars.handle->dsd, kAllScenes),
              ka_ulo_scene_barcode);
    EXPECT_STREQ(ka_ulo_dsd_scene_name(0), "none detected");
    EXPECT_STREQ(ka_ulo_dsd_scene_name(ka_ulo_scene_barcode), "barcode");
    EXPECT_STREQ(ka_ulo_dsd_scene_name(3), "error");
}

TEST(SceneDetection, FacesDecideFirst)
{
    struct Case
    {
        uint32_t width; // of the face, 1/8192 of the frame
        uint32_t mask;
        uint32_t code;
    } cases[] = {
        {2048, ka_ulo_scene_close_up_portrait, ka_ulo_scene_close_up_portrait},
        {2047, ka_ulo_scene_close_up_portrait, 0},
        {2048, ka_ulo_scene_close_up_portrait | ka_ulo_scene_lowlight_portrait, ka_ulo_scene_close_up_portrait}};
    for (const Case &c : cases)
    {
        SceneRun run(sim::SceneKind::Chart, 300);
        sim::UloSceneSettings s = SceneRun::Settings(sim::SceneKind::Chart);
        s.faces = {{1000, 1000, 1000 + c.width, 2000}};
        run.generator = sim::UloStatsGenerator(SceneRun::Options(), s);
        run.Step(c.mask);
        EXPECT_EQ(ka_ulo_dsd_detect_faces(run.handle->dsd, run.handle->statistics, &run.af, c.mask), c.code) << c.width;
        // A face blocks the text tests and the firework test.
        EXPECT_EQ(ka_ulo_dsd_detect_text(run.handle->statistics, &run.af, run.handle->dsd, kAllScenes), 0u);
        EXPECT_EQ(ka_ulo_dsd_detect_firework(run.handle->dsd, run.handle->statistics, &run.af), 0u);
    }
}

TEST(SceneDetection, BacklightRulesAndConfidence)
{
    struct Conf
    {
        uint32_t pct;
        float expected;
    } conf[] = {{58, 1.0f}, {59, 1.0f}, {60, 1.0f}, {57, 2.0f - 58.0f / 57}, {61, 3.0f - 61.0f / 30}, {29, 0.0f},
                {90, 0.0f}, {0, 0.0f},  {100, 0.0f}};
    for (const Conf &c : conf)
        EXPECT_FLOAT_EQ(ka_ulo_dsd_backlight_confidence(c.pct), c.expected) << c.pct;
    struct Rule
    {
        uint8_t background_pct;
        float background, subject;
        bool fires;
    } rules[] = {{15, 120, 15, true}, {14, 120, 15, false}, {90, 120, 15, true}, {91, 120, 15, false},
                 {40, 74, 15, false}, {40, 64, 0, true},    {40, 0, 0, false},   {40, 60, 11, false}};
    for (const Rule &r : rules)
    {
        ka_ulo_dsd_backlight_result result{};
        result.background_pct = r.background_pct;
        result.background_brightness = r.background;
        result.subject_brightness = r.subject;
        EXPECT_EQ(ka_ulo_dsd_backlight_fires(&result), r.fires) << int(r.background_pct) << " " << r.background;
    }
    EXPECT_FALSE(ka_ulo_dsd_backlight_fires(nullptr));

    SceneRun run(sim::SceneKind::Backlit, 300);
    run.Step();
    run.Step();
    ka_ulo_statistics *set = run.handle->statistics;
    ka_ulo_dsd_work *work = run.handle->dsd->work;
    const ka_ulo_dsd_backlight_result *r = ka_ulo_dsd_backlight_analyse(set, work);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->background_pct, 62);
    EXPECT_TRUE(ka_ulo_dsd_backlight_fires(r));
    // The same statistics again: the result as it stands, without a new analysis.
    const uint32_t bank = work->bank;
    EXPECT_EQ(ka_ulo_dsd_backlight_analyse(set, work), r);
    EXPECT_EQ(work->bank, bank);
    // A filter grid out of step with the colour grid, or grids too small to reduce, give no analysis.
    run.Step();
    set = run.handle->statistics;
    set->inputs[0].af_grid->width = 16;
    EXPECT_EQ(ka_ulo_dsd_backlight_analyse(set, work), nullptr);
    set->inputs[0].af_grid->width = 32;
    set->inputs[0].rgbs_grid->height = 5;
    set->inputs[0].af_grid->height = 5;
    EXPECT_EQ(ka_ulo_dsd_backlight_analyse(set, work), nullptr);
}

TEST(SceneDetection, TextPieces)
{
    // Flat filter grids normalise to 255 inside, or to 0 when the value is 0; wide spans scale in 64 bits.
    constexpr uint32_t W = 20, H = 20;
    std::vector<int32_t> values(W * H, 7);
    std::vector<uint8_t> map(W * H);
    ka_ulo_dsd_normalise_edges(values.data(), H, W, map.data());
    EXPECT_EQ(map[0], 0);
    EXPECT_EQ(map[W + 1], 255);
    std::fill(values.begin(), values.end(), 0);
    ka_ulo_dsd_normalise_edges(values.data(), H, W, map.data());
    EXPECT_EQ(map[W + 1], 0);
    values[W + 1] = INT32_MIN;
    values[W + 2] = INT32_MAX;
    values[W + 3] = 0;
    ka_ulo_dsd_normalise_edges(values.data(), H, W, map.data());
    EXPECT_EQ(map[W + 1], 0);
    EXPECT_EQ(map[W + 2], 255);
    EXPECT_EQ(map[W + 3], 127);

    // Two equal components: labels in scan order, the first the larger-or-equal one.
    std::vector<uint8_t> mask(W * H, 0), labels(W * H);
    for (uint32_t r = 3; r < 6; ++r)
        for (uint32_t c = 2; c < 5; ++c)
            mask[r * W + c] = mask[r * W + c + 10] = 1;
    uint8_t count = 0;
    uint32_t areas[20]{};
    ASSERT_TRUE(ka_ulo_dsd_label_components(mask.data(), H, W, labels.data(), &count, areas));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(areas[1], 9u);
    EXPECT_EQ(areas[2], 9u);
    EXPECT_EQ(labels[3 * W + 2], 1);
    EXPECT_EQ(labels[3 * W + 12], 2);
    // A U shape joins its two arms through the equivalence of their labels.
    std::fill(mask.begin(), mask.end(), 0);
    for (uint32_t r = 2; r < 8; ++r)
        mask[r * W + 2] = mask[r * W + 8] = 1;
    for (uint32_t c = 2; c <= 8; ++c)
        mask[8 * W + c] = 1;
    std::fill(std::begin(areas), std::end(areas), 0u);
    ASSERT_TRUE(ka_ulo_dsd_label_components(mask.data(), H, W, labels.data(), &count, areas));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(areas[1], 19u);
    std::fill(mask.begin(), mask.end(), 0);
    EXPECT_FALSE(ka_ulo_dsd_label_components(mask.data(), H, W, labels.data(), &count, areas));
    EXPECT_EQ(count, 0);

    // Dilation clears the border and grows a single cell to its 3 x 3 neighbourhood.
    std::vector<uint8_t> one(W * H, 0), grown(W * H);
    one[5 * W + 5] = 1;
    one[0] = 1;
    const uint8_t element[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    ASSERT_TRUE(ka_ulo_dsd_dilate(one.data(), H, W, element, 3, 3, grown.data()));
    EXPECT_EQ(grown[0], 0);
    EXPECT_EQ(grown[4 * W + 4], 1);
    EXPECT_EQ(grown[6 * W + 6], 1);
    EXPECT_EQ(grown[7 * W + 7], 0);
    EXPECT_FALSE(ka_ulo_dsd_dilate(nullptr, H, W, element, 3, 3, grown.data()));
    EXPECT_TRUE(ka_ulo_dsd_threshold(map.data(), H, W, 100.0f, grown.data()));
    EXPECT_FALSE(ka_ulo_dsd_threshold(nullptr, H, W, 100.0f, grown.data()));

    // A colour grid smaller than the filter grid is read by scaled cells inside its bounds.
    std::vector<uint8_t> cells(10 * 10 * 5, 120);
    ka_ulo_rgbs_grid small{cells.data(), 10, 10, 0, 0};
    std::vector<uint8_t> edge_map(W * H, 0), edge_mask(W * H, 0);
    for (uint32_t r = 0; r < H; r += 4)
        for (uint32_t c = 0; c < W; ++c)
            edge_mask[r * W + c] = 1;
    EXPECT_TRUE(ka_ulo_dsd_document_test(edge_map.data(), H, W, &small, nullptr, edge_mask.data()));
}

// The document test's evenly lit page: the brightness spread of the flat cells must stay below 40; a page whose
// sampled cells are all sharp has no flat cell to measure and is none.
TEST(SceneDetection, DocumentNeedsAnEvenlyLitFlatPage)
{
    constexpr uint32_t W = 20, H = 20;
    struct Case
    {
        const char *name;
        uint8_t edge;
        uint8_t spread;
        bool document;
    } const cases[] = {
        {"flat and even", 0, 0, true},
        {"spread 39", 0, 39, true},
        {"spread 40", 0, 40, false},
        {"edge value 9 is flat", 9, 0, true},
        {"no flat cell", 10, 0, false},
    };
    for (const Case &k : cases)
    {
        SCOPED_TRACE(k.name);
        // Dark left half, the right half brighter by the spread.
        std::vector<uint8_t> cells(W * H * 5);
        for (uint32_t i = 0; i < W * H; ++i)
            std::fill_n(cells.begin() + 5 * i, 4, static_cast<uint8_t>(100 + (i % W >= W / 2 ? k.spread : 0)));
        ka_ulo_rgbs_grid grid{cells.data(), W, H, 0, 0};
        std::vector<uint8_t> edge_map(W * H, k.edge), edge_mask(W * H, 0);
        for (uint32_t r = 0; r < H; r += 4)
            for (uint32_t c = 0; c < W; ++c)
                edge_mask[r * W + c] = 1;
        EXPECT_EQ(ka_ulo_dsd_document_test(edge_map.data(), H, W, &grid, nullptr, edge_mask.data()), k.document);
    }
}

TEST(SceneDetection, SmallFilterGridsAnswerNothing)
{
    sim::UloStatsOptions o = SceneRun::Options();
    o.grid_width = 19;
    SceneRun run(sim::SceneKind::Document, 300);
    run.handle.reset(ka_ulo_init(nullptr, nullptr, nullptr, 19, 24, 1, nullptr, nullptr));
    run.generator = sim::UloStatsGenerator(o, SceneRun::Settings(sim::SceneKind::Document));
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(run.Step(ka_ulo_scene_document | ka_ulo_scene_barcode), 0u);
}

TEST(SceneDetection, BackgroundGrowsFromTheTop)
{
    constexpr uint32_t W = 5, H = 4;
    std::vector<uint32_t> labels(W * H), previous(W * H, 0), edges(W * H, 10000), previous_edges(W * H, 10000);
    ka_ulo_dsd_label_record rec{labels.data(), H, W, 0};
    // A bright top row (two cells and more above 92) counts as 92 above every cell: the bright cells below join.
    std::vector<uint8_t> y(W * H, 100);
    for (uint32_t x = 0; x < W; ++x)
        y[x] = 150;
    ka_ulo_dsd_backlight_grow(y.data(), edges.data(), previous_edges.data(), &rec, previous.data(), 6000, 500, 20, W);
    EXPECT_EQ(rec.count, W * H);
    // An isolated bright cell of the top row between sharp dark cells is taken back once its right neighbour and
    // the cell below it are not background.
    std::fill(y.begin(), y.end(), 20);
    y[1] = 150;
    ka_ulo_dsd_backlight_grow(y.data(), edges.data(), previous_edges.data(), &rec, previous.data(), 6000, 500, 20, 1);
    EXPECT_EQ(labels[1], 1u);
    EXPECT_EQ(rec.count, 0u);
    // Flat dark cells with flat edges join the top row, and the rest joins them.
    std::fill(edges.begin(), edges.end(), 0u);
    ka_ulo_dsd_backlight_grow(y.data(), edges.data(), previous_edges.data(), &rec, previous.data(), 6000, 500, 20, 1);
    EXPECT_EQ(rec.count, W * H);
}

TEST(SceneDetection, ActionThresholdFollowsTheReportedScene)
{
    SceneRun run(sim::SceneKind::Chart, 300);
    run.Step(0);
    ka_ulo_dsd_state *s = run.handle->dsd;
    ka_ulo_statistics *set = run.handle->statistics;
    const auto last = [s] { return s->recent[(s->recent_pos + 7) % 8]; };
    // The first action run reads no score; the score is refreshed on every second run.
    s->action_score = 20;
    EXPECT_EQ(ka_ulo_dsd_process(s, set, &run.af, ka_ulo_scene_action), 0u);
    EXPECT_EQ(last(), 0u);
    EXPECT_EQ(s->call_count, 1u);
    EXPECT_EQ(s->action_score, 20);
    // Score 20: below the threshold of 25 from another scene, above the 17 that holds a reported action scene.
    s->call_count = 2;
    s->scene = ka_ulo_scene_action;
    ka_ulo_dsd_process(s, set, &run.af, ka_ulo_scene_action);
    EXPECT_EQ(last(), ka_ulo_scene_action);
    s->scene = 0;
    s->call_count = 2;
    ka_ulo_dsd_process(s, set, &run.af, ka_ulo_scene_action);
    EXPECT_EQ(last(), 0u);
    // On the still chart the focus-change level is low: the refreshed score is no action.
    ka_ulo_dsd_process(s, set, &run.af, ka_ulo_scene_action);
    EXPECT_LE(s->action_score, 17);
}
