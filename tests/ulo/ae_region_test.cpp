// Regions of interest in the closed loop on the simulated scene: a face steers the exposure target so the face
// comes into the tuned brightness band, and once it has gone the target returns to the frame's.
#include "ae_loop_util.h"
#include "imath/ka_ulo_history.h"
#include "sim/uloloop/sim_ulo_loop.h"
#include "ulo/ae/ka_ulo_ae_state.h"
#include "ulo/core/ka_ulo_core.h"
#include "ulo/stats/ka_ulo_stats_internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
// Feature switches of the exposure input: regions of interest on (2), the others as tuned (0).
const int32_t kRegionsOn[6] = {0, 0, 2, 0, 0, 0};
const int32_t kRegionsOff[6] = {0, 0, 1, 0, 0, 0};

struct Outcome
{
    uint32_t total = 0;
    float face_level = 0.0f; // value of the face region at its 0.85 key, fraction of full scale
    float face_share = 0.0f; // the face's weight in the blended target: its area over the tuned reference size
    float band_top = 0.0f;   // the tuned upper limit of a face's bright end
};

// On the built-in mean targets: the faces are placed above or inside the band where those put the frame.
Outcome RunFaces(const std::vector<std::array<uint32_t, 4>> &faces, int frames, bool regions_on)
{
    sim::UloLoopOptions o = BuiltInTargetLoopOptions();
    o.scene.faces = faces;
    // The faces mark parts of the scene itself (bright or in the band): no skin patch is drawn over them.
    o.scene.face_patches = false;
    sim::UloLoop loop(o);
    EXPECT_TRUE(loop.Ok()) << loop.Error();
    loop.AeInput().feature_switches = regions_on ? kRegionsOn : kRegionsOff;
    Outcome out;
    for (int i = 0; i < frames; ++i)
    {
        sim::UloLoopFrame f;
        EXPECT_TRUE(loop.Next(&f)) << "frame " << i;
        out.total = f.total;
        ka_ulo_statistics *stats = loop.Handle()->statistics;
        const ka_ulo_stats_face_regions *regions = ka_ulo_stats_get_face_regions(stats, 0);
        out.face_level = regions != nullptr && regions->count > 0
                             ? ka_ulo_stats_lookup_int(stats, 1, 0.85f, regions->entries[0].percentiles_6) / 255.0f
                             : 0.0f;
        const ka_ulo_ae_region_band band = ka_ulo_ae_region_band_tuned(loop.Handle()->ae->tuning);
        out.band_top = band.b2_upper;
        out.face_share = regions != nullptr && regions->count > 0 && band.reference_size > 0.0f
                             ? std::min(1.0f, regions->entries[0].area_ratio / band.reference_size)
                             : 0.0f;
    }
    return out;
}
} // namespace

using AeRegionFirstFrame = FirstFrame;

TEST(AeRegion, FaceSteersTheTarget)
{
    // The tuned band of a face's bright end is 0.23 to 0.40 of full scale.
    struct Case
    {
        const char *what;
        std::array<uint32_t, 4> face;
        bool bright; // the face lies above the band when only the frame counts
    } cases[] = {
        {"bright face in the centre", {3300, 3000, 4900, 5200}, true},
        {"bright face top right", {5800, 800, 7400, 2600}, true},
        {"face inside the band, top left", {800, 800, 2400, 2600}, false},
        {"face inside the band, bottom right", {5800, 5600, 7400, 7400}, false},
    };
    for (const Case &c : cases)
    {
        const Outcome off = RunFaces({c.face}, 90, false);
        const Outcome on = RunFaces({c.face}, 90, true);
        const double ev = std::log2(static_cast<double>(on.total) / off.total);
        std::printf("%s: total %u against %u (%+.2f EV), face level %.3f against %.3f, face share %.3f\n", c.what,
                    on.total, off.total, ev, on.face_level, off.face_level, on.face_share);
        if (c.bright)
        {
            EXPECT_GT(off.face_level, 0.40f) << c.what;
            // The face's own target brings its bright end (off.face_level) to the band's top, and the blend gives
            // it its share w of the target: settled, the target is (1 - w + w x top / level) of the frame's. The
            // exposure falls at least that far.
            const double w = on.face_share, steer = std::log2(1.0 - w + w * on.band_top / off.face_level);
            EXPECT_GT(w, 0.0) << c.what;
            EXPECT_LT(ev, steer) << c.what;
            EXPECT_LT(on.face_level, off.face_level - 0.05f) << c.what;
        }
        else
            EXPECT_LT(std::fabs(ev), 0.25) << c.what;
    }
}

TEST_F(AeRegionFirstFrame, TargetWithoutRegionsIsTheFrameTarget)
{
    const ka_ulo_ae_region_band band = ka_ulo_ae_region_band_tuned(ae->tuning);
    const uint32_t counts[256] = {};
    // No kept target: the frame's target comes back unchanged, and stays so.
    for (float t : {0.2f, 0.45f})
        EXPECT_EQ(ka_ulo_ae_region_target(ae, stats, 1, t, 0.3f, counts, 1, 256, nullptr, band, 255.0f, 0, 0, 0), t);
    EXPECT_EQ(ka_ulo_ae_region_target(ae, nullptr, 1, 0.3f, 0.3f, counts, 1, 256, nullptr, band, 255.0f, 0, 0, 0),
              0.3f);
}

TEST(AeRegion, RegionsSlowTheConvergence)
{
    // Regions in view: four times the tuned time; after they have gone the time returns within the hold time.
    sim::UloLoopOptions o = ModuleLoopOptions();
    o.scene.faces = {{3300, 3000, 4900, 5200}};
    sim::UloLoop loop(o);
    ASSERT_TRUE(loop.Ok()) << loop.Error();
    loop.AeInput().feature_switches = kRegionsOn;
    loop.AeInput().manual_convergence_time = -1.0f;
    sim::UloLoopFrame f;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(loop.Next(&f));
    const ka_ulo_ae_state *ae = loop.Handle()->ae;
    const uint32_t tuned = ae->tuning->ae_params.convergence_time;
    EXPECT_NEAR(ae->convergence_time_q8, 4 * tuned, 2);
}

TEST(AeRegion, MakerNoteCarriesTheRegionTarget)
{
    struct MknDeleter
    {
        void operator()(ka_mkn *m) const
        {
            ka_mkn_destroy(m);
        }
    };
    std::unique_ptr<ka_mkn, MknDeleter> mkn(ka_mkn_create(0, 1 << 20, 0));
    sim::UloLoopOptions o = ModuleLoopOptions();
    o.scene.faces = {{3300, 3000, 4900, 5200}};
    o.maker_note = mkn.get();
    sim::UloLoop loop(o);
    ASSERT_TRUE(loop.Ok()) << loop.Error();
    loop.AeInput().feature_switches = kRegionsOn;
    // The records come with every run that analyses the target (a held run leaves record 153 out).
    int32_t targets[5] = {};
    float weight = 0, lo = 0, hi = 0;
    int found = -1;
    for (int i = 0; i < 12 && found < 0; ++i)
    {
        sim::UloLoopFrame f;
        ASSERT_TRUE(loop.Next(&f));
        const ka_binary_data view = ka_mkn_serialize(mkn.get(), 0);
        const auto record = [&](uint8_t format, uint16_t id, void *out) {
            ka_mkn_record_header q{0, format, 0, id};
            if (ka_mkn_get_record(&view, nullptr, &q, nullptr) != ka_err_none)
                return -1;
            return ka_mkn_get_record(&view, nullptr, &q, out) == ka_err_none ? static_cast<int>(q.size) : -1;
        };
        if (record(ka_mkn_format_i32, 153, targets) != 20)
            continue;
        found = i;
        ASSERT_GT(record(ka_mkn_format_f32, 216, &weight), 0);
        ASSERT_GT(record(ka_mkn_format_f32, 220, &lo), 0);
        ASSERT_GT(record(ka_mkn_format_f32, 221, &hi), 0);
    }
    ASSERT_GE(found, 0);
    EXPECT_GT(*std::max_element(targets, targets + 5), 0);
    EXPECT_GT(weight, 0.0f);
    EXPECT_LE(weight, 1.0f);
    EXPECT_LT(lo, hi);
}

namespace
{
// A region record at the given brightness (every percentile the same, in bins), covering the reference size.
ka_ulo_stats_face_region Region(float level_bins, uint32_t confidence_percent, uint8_t locked)
{
    ka_ulo_stats_face_region r{};
    std::fill(std::begin(r.percentiles_6), std::end(r.percentiles_6), level_bins);
    r.area_ratio = 0.1f;
    r.word6 = confidence_percent;
    r.uneven_lighting = locked;
    return r;
}
} // namespace

TEST_F(AeRegionFirstFrame, ConfidenceAndLockSteerTheRegionTarget)
{
    // Band [0.2, 0.4]; a region at 0.8 of full scale under t = current = 0.3 lies above it: its own target is
    // 0.4 x 0.3 / 0.8 = 0.15, blended with t by its confidence.
    const ka_ulo_ae_region_band band{0.2f, 0.1f, 0.5f, 0.4f, 0.1f};
    const uint32_t counts[256] = {};
    struct Case
    {
        const char *what;
        std::vector<ka_ulo_stats_face_region> regions;
        uint8_t confidence_switch;
        float kept; // kept target before the run
        float expected;
    } cases[] = {
        {"switch off: full weight whatever the confidence", {Region(204, 0, 0)}, 0, -1.0f, 0.15f},
        {"confidence 0.6 counts in full", {Region(204, 60, 0)}, 1, -1.0f, 0.15f},
        {"confidence 0.55 counts half", {Region(204, 55, 0)}, 1, -1.0f, 0.225f},
        {"confidence 0.5 does not count", {Region(204, 50, 0)}, 1, -1.0f, 0.3f},
        {"an uncounted region leaves the counted one alone",
         {Region(204, 30, 0), Region(204, 100, 0)},
         1,
         -1.0f,
         0.15f},
        {"locked region without a kept target", {Region(204, 100, 1)}, 0, -1.0f, 0.3f},
        {"locked region keeps the kept target", {Region(204, 100, 1)}, 0, 0.25f, 0.25f},
        {"a later locked region freezes the result", {Region(204, 100, 0), Region(204, 100, 1)}, 0, 0.25f, 0.25f},
    };
    for (Case &c : cases)
    {
        ae->region_kept_target[0] = c.kept;
        ae->run.region_event_time = 0;
        const ka_ulo_stats_face_regions regions{static_cast<uint32_t>(c.regions.size()), c.regions.data()};
        // A set state code: the regions count as present, no smoothing.
        const float got = ka_ulo_ae_region_target(ae, stats, 0, 0.3f, 0.3f, counts, 1, 256, &regions, band, 255.0f, 0,
                                                  c.confidence_switch, 1);
        EXPECT_NEAR(got, c.expected, 1e-4f) << c.what;
    }
}

TEST_F(AeRegionFirstFrame, ToneCurveGammaRaisesTheLowerLimits)
{
    ka_ulo_stats_exchange *x = ka_ulo_stats_get_exchange(stats);
    ASSERT_NE(x, nullptr);
    struct Case
    {
        uint8_t on;
        float gamma;
        float b1, b2; // expected lower limits of the band {0.36, 0.25}
    } cases[] = {
        {1, 0.5f, 0.1296f, 0.0625f}, {1, 0.8f, 0.27885f, 0.17678f}, {0, 0.5f, 0.36f, 0.25f},
        {1, 1.0f, 0.36f, 0.25f},     {1, 0.0f, 0.36f, 0.25f},       {1, -0.5f, 0.36f, 0.25f},
    };
    const ka_ulo_stats_exchange saved = *x;
    for (const Case &c : cases)
    {
        x->gbce_feedback_on = c.on;
        x->gbce_exponent = c.gamma;
        ka_ulo_ae_region_band band{0.36f, 0.25f, 0.7f, 0.6f, 0.1f};
        ka_ulo_ae_region_band_gamma(&band, stats);
        EXPECT_NEAR(band.b1, c.b1, 1e-4f) << c.on << " " << c.gamma;
        EXPECT_NEAR(band.b2, c.b2, 1e-4f) << c.on << " " << c.gamma;
        EXPECT_EQ(band.b1_upper, 0.7f);
        EXPECT_EQ(band.b2_upper, 0.6f);
    }
    *x = saved;
    ka_ulo_ae_region_band band{0.36f, 0.25f, 0.7f, 0.6f, 0.1f};
    ka_ulo_ae_region_band_gamma(&band, nullptr);
    EXPECT_EQ(band.b1, 0.36f);
}

// A window, or a spot around a coordinate, meters the exposure when it covers at least 1 % of the frame.
TEST_F(AeRegionFirstFrame, WindowAndSpotMeterTheTarget)
{
    struct MknDeleter
    {
        void operator()(ka_mkn *m) const
        {
            ka_mkn_destroy(m);
        }
    };
    std::unique_ptr<ka_mkn, MknDeleter> mkn(ka_mkn_create(0, 1 << 20, 0));
    ae->maker_note = mkn.get();
    struct Case
    {
        const char *what;
        std::array<int32_t, 4> window; // left == right: none
        std::array<uint32_t, 2> coordinate;
        bool with_coordinate;
        bool metered;
    };
    const Case cases[] = {
        {"window of 1 % of the frame", {0, 0, 819, 820}, {}, false, true},
        {"window just under 1 %", {0, 0, 819, 819}, {}, false, false},
        {"empty window", {100, 0, 100, 8192}, {}, false, false},
        {"spot at the centre", {0, 0, 0, 0}, {4096, 4096}, true, true},
        {"spot at the edge", {0, 0, 0, 0}, {8192, 8192}, true, true},
        {"coordinate past the frame", {0, 0, 0, 0}, {8193, 4096}, true, false},
    };
    for (const Case &c : cases)
    {
        ka_mkn_reset(mkn.get());
        const bool has_window = c.window[0] != c.window[2];
        const ka_ulo_ae_target t =
            ka_ulo_ae_target_analysis(stats, nullptr, 0, ae, 0, c.with_coordinate ? c.coordinate.data() : nullptr,
                                      has_window || c.window[0] != 0 ? c.window.data() : nullptr, 1, 0, 0.0f, 1);
        EXPECT_GT(t.target, 0.0f) << c.what;
        EXPECT_EQ(ae->region_target, c.metered ? 1 : 0) << c.what;
        ka_mkn_record_header q{0, ka_mkn_format_i32, 0, ka_ulo_ae_window_record};
        const ka_binary_data note = ka_mkn_serialize(mkn.get(), 0);
        EXPECT_EQ(ka_mkn_get_record(&note, nullptr, &q, nullptr) == ka_err_none, c.metered) << c.what;
    }
    ae->maker_note = nullptr;
}

// Flash-lit statistics whose flash targets keep no region target end the region hold.
TEST_F(AeRegionFirstFrame, FlashTargetsWithoutTheirSwitchEndTheRegionHold)
{
    ka_ulo_ae_flash flash{2, 100};
    ka_ulo_ae_flash *kept = stats->flashes;
    const uint32_t kept_count = stats->num_flashes;
    stats->flashes = &flash;
    stats->num_flashes = 1;
    const float tuned = ka_ulo_ae_tuned_values(ae->tuning).tolerance;
    const struct
    {
        uint16_t region_switch;
        uint32_t features;
        bool released;
    } cases[] = {{0, 4, true}, {1, 4, false}, {0, 0, false}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.region_switch << " " << c.features);
        ae->flash_region_switch = c.region_switch;
        ae->feature_flags = c.features;
        ae->run.region_event_time = 1234;
        ae->convergence_tolerance[0] = 5.0f;
        stats->region_hold = 1;
        ka_ulo_ae_target_analysis(stats, nullptr, 0, ae, 0, nullptr, nullptr, 1, 0, 0.0f, 1);
        EXPECT_EQ(ae->run.region_event_time == 0, c.released);
        EXPECT_EQ(stats->region_hold == 0, c.released);
        EXPECT_EQ(ae->convergence_tolerance[0] == tuned, c.released);
    }
    stats->flashes = kept;
    stats->num_flashes = kept_count;
}

// The jump tolerance of a region's brightness follows the store's filtered scene level, not the frame's own.
TEST_F(AeRegionFirstFrame, JumpToleranceFollowsTheFilteredSceneLevel)
{
    ka_ulo_stats_store *store = ka_ulo_stats_get_store(stats);
    ASSERT_NE(store, nullptr);
    const float frame = ka_ulo_stats_get_scene_brightness(stats);
    const struct
    {
        float level;
        float tolerance;
    } cases[] = {{10.0f, 0.02f},   {20.0f, 0.02f},   {60.0f, 0.05f},  {100.0f, 0.08f},
                 {550.0f, 0.115f}, {1000.0f, 0.15f}, {5000.0f, 0.15f}};
    for (const auto &c : cases)
    {
        ASSERT_GT(std::fabs(frame - c.level), 1.0f) << c.level;
        ka_ulo_history_reset_float(store->brightness_history, nullptr);
        ka_ulo_history_push_float(store->brightness_history, &c.level, stats->frame_timestamp, 1000000, 1);
        EXPECT_NEAR(ka_ulo_ae_region_jump_tolerance(stats), c.tolerance, 1e-6f) << c.level;
    }
}
