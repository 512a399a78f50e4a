// The backlight analysis on whole masks and in the closed loop: a head and shoulders scores, other shapes do not,
// and a dark subject before a bright background raises the exposure while a normal scene keeps it.
#include "ae_loop_util.h"
#include "sim/sensormodel/sim_scenes.h"
#include "ulo/ae/ka_ulo_ae_backlight.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr uint16_t W = 32, H = 24;

// A W x H mask marked where inside(u, t) holds, u and t the cell centre's position in 0..1.
std::vector<uint8_t> Mask(const std::function<bool(double, double)> &inside)
{
    std::vector<uint8_t> m(W * H, 0);
    for (uint16_t y = 0; y < H; ++y)
        for (uint16_t x = 0; x < W; ++x)
            m[y * W + x] = inside((x + 0.5) / W, (y + 0.5) / H) ? 1 : 0;
    return m;
}

// Where the simulated portrait's subject is.
bool Portrait(double u, double t)
{
    return sim::SceneReflectance(sim::SceneKind::Portrait, 1, u, t, 1, 1)[1] < 0.5;
}
} // namespace

TEST(AeBacklightProfile, HeightAnalysisFindsTheNeckFromEitherEnd)
{
    // Row projection of a head 8 cells wide over a body 22 wide on 24 rows.
    std::vector<uint16_t> p(24, 0);
    for (int k = 2; k < 15; ++k)
        p[k] = 8;
    for (int k = 15; k < 24; ++k)
        p[k] = 22;
    const ka_ulo_ae_extent e = ka_ulo_ae_profile_extent(p.data(), 24, 32, false);
    EXPECT_GT(e.score, 0.5f);
    EXPECT_EQ(e.top, 2);
    EXPECT_EQ(e.neck, 14);
    // Reversed, the same subject upside down gives the mirrored entries.
    std::vector<uint16_t> q(p.rbegin(), p.rend());
    const ka_ulo_ae_extent r = ka_ulo_ae_profile_extent(q.data(), 24, 32, true);
    EXPECT_FLOAT_EQ(r.score, e.score);
    EXPECT_EQ(r.top, 21);
    EXPECT_EQ(r.neck, 9);
    // The neck is the last entry below the mean: a body that narrows again at the far end puts it there, and the
    // head then takes the whole profile and scores nothing.
    std::vector<uint16_t> tapered(24, 0);
    for (int k = 2; k < 10; ++k)
        tapered[k] = 8;
    for (int k = 10; k < 20; ++k)
        tapered[k] = 22;
    for (int k = 20; k < 24; ++k)
        tapered[k] = 5;
    const ka_ulo_ae_extent t = ka_ulo_ae_profile_extent(tapered.data(), 24, 32, false);
    EXPECT_EQ(t.top, 2);
    EXPECT_EQ(t.neck, 23);
    EXPECT_EQ(t.score, 0.0f);
    // A body as narrow as the head has no head on it.
    std::vector<uint16_t> flat(24, 10);
    EXPECT_EQ(ka_ulo_ae_profile_extent(flat.data(), 24, 32, false).score, 0.0f);
}

TEST(AeBacklightProfile, OnlyAHeadOverShouldersScores)
{
    const struct
    {
        const char *what;
        std::function<bool(double, double)> inside;
        uint32_t orientation;
        bool scores;
    } cases[] = {
        {"head and shoulders, upright", Portrait, 1, true},
        {"head and shoulders, code 0 counts as upright", Portrait, 0, true},
        {"head and shoulders upside down, code 3", [](double u, double t) { return Portrait(u, 1.0 - t); }, 3, true},
        {"head and shoulders upright, seen as upside down", Portrait, 3, false},
        {"a block", [](double u, double t) { return u >= 0.25 && u < 0.75 && t >= 0.3; }, 1, false},
        {"nothing", [](double, double) { return false; }, 1, false},
    };
    for (const auto &c : cases)
    {
        const std::vector<uint8_t> m = Mask(c.inside);
        ka_ulo_rect head{};
        const float s = ka_ulo_ae_profile_score(m.data(), W, H, c.orientation, &head);
        EXPECT_EQ(s > 0.0f, c.scores) << c.what << ": " << s;
        if (c.scores)
        {
            // The head's box lies over the middle of the frame.
            EXPECT_LT(head.x0, W / 2) << c.what;
            EXPECT_GT(head.x1, W / 2) << c.what;
            EXPECT_LT(head.y0, head.y1) << c.what;
        }
    }
}

namespace
{
// The closed loop on a scene with feature bit 2 switched on or off and the backlight floor tuned to floor.
struct BacklightRun
{
    explicit BacklightRun(sim::SceneKind scene, bool on) : mkn(ka_mkn_create(0, 1 << 20, 0))
    {
        sim::UloLoopOptions o = ModuleLoopOptions();
        o.maker_note = mkn.get();
        o.scene.scene = scene;
        // A grid fine enough for the round seed pattern to fit the head.
        o.stats.grid_width = 64;
        o.stats.grid_height = 48;
        loop = std::make_unique<sim::UloLoop>(o);
        EXPECT_TRUE(loop->Ok()) << loop->Error();
        loop->AeInput().feature_switches = on ? kOn : kOff;
    }
    // Runs n frames with the tuned backlight floor replaced; returns the last frame's total.
    uint32_t Run(int n, uint16_t floor_q15)
    {
        sim::UloLoopFrame f;
        EXPECT_TRUE(loop->Next(&f));
        ka_ulo_ae_state *ae = loop->Handle()->ae;
        tuning = *ae->tuning;
        tuning.ae_params.v105 = floor_q15;
        ae->tuning = &tuning;
        for (int i = 1; i < n; ++i)
            EXPECT_TRUE(loop->Next(&f)) << i;
        // What the analysis sees on the last frame.
        ka_ulo_statistics *stats = loop->Handle()->statistics;
        EXPECT_EQ(ka_ulo_ae_backlight_analysis(ae, stats, stats->orientation, &last), ka_err_none);
        return f.total;
    }
    // Size in bytes of the record (format, id) of the maker note, copied to out; -1 when it is missing.
    int Record(uint8_t format, uint16_t id, void *out)
    {
        const ka_binary_data view = ka_mkn_serialize(mkn.get(), 0);
        ka_mkn_record_header q{0, format, 0, id};
        if (ka_mkn_get_record(&view, nullptr, &q, nullptr) != ka_err_none)
            return -1;
        return ka_mkn_get_record(&view, nullptr, &q, out) == ka_err_none ? static_cast<int>(q.size) : -1;
    }
    struct MknDeleter
    {
        void operator()(ka_mkn *m) const
        {
            ka_mkn_destroy(m);
        }
    };
    std::unique_ptr<ka_mkn, MknDeleter> mkn;
    // Switch 1 is feature bit 2, the backlight step (switch 2, bit 4, belongs to the regions of interest).
    static constexpr int32_t kOn[6] = {0, 2, 0, 0, 0, 0};
    static constexpr int32_t kOff[6] = {0, 1, 0, 0, 0, 0};
    std::unique_ptr<sim::UloLoop> loop;
    ka_ulo_ae_tuning tuning;
    ka_ulo_ae_backlight_result last{};
};
} // namespace

TEST(AeBacklightLoop, ADarkSubjectBeforeABrightBackgroundRaisesTheExposure)
{
    constexpr uint16_t kFloor = 0x4000; // half of full scale
    const struct
    {
        sim::SceneKind scene;
        bool raises;
    } cases[] = {{sim::SceneKind::Portrait, true}, {sim::SceneKind::Chart, false}};
    for (const auto &c : cases)
    {
        BacklightRun off(c.scene, false), on(c.scene, true);
        const uint32_t t_off = off.Run(40, kFloor), t_on = on.Run(40, kFloor);
        const double ev = std::log2(static_cast<double>(t_on) / t_off);
        std::printf("%s: backlight weight %.2f, level %.1f, %u cells, exposure %+.2f EV\n", sim::SceneName(c.scene),
                    on.last.weight, on.last.level, on.last.count, ev);
        if (c.raises)
        {
            EXPECT_GT(on.last.weight, 0.3f);
            EXPECT_GE(ev, 1.0);
            // The maker note carries the mask, the weight, the cell count and the level of the last analysis.
            std::vector<uint8_t> mask(64 * 48 + 64);
            float weight = -1, level = -1;
            uint32_t count = 0;
            ASSERT_EQ(on.Record(ka_mkn_format_bytes, 148, mask.data()), 64 * 48);
            ASSERT_EQ(on.Record(ka_mkn_format_f32, 149, &weight), 4);
            ASSERT_EQ(on.Record(ka_mkn_format_u32, 150, &count), 4);
            ASSERT_EQ(on.Record(ka_mkn_format_f32, 151, &level), 4);
            EXPECT_EQ(weight, on.last.weight);
            EXPECT_EQ(count, on.last.count);
            EXPECT_EQ(level, on.last.level);
            uint32_t marked = 0;
            for (int k = 0; k < 64 * 48; ++k)
                marked += mask[k] != 0 ? 1 : 0;
            EXPECT_EQ(marked, count);
        }
        else
        {
            EXPECT_EQ(on.last.weight, 0.0f);
            EXPECT_NEAR(ev, 0.0, 0.05);
        }
    }
    // Without statistics there is nothing to analyse.
    ka_ulo_ae_backlight_result r{1.0f, 1.0f, 1, 0};
    EXPECT_EQ(ka_ulo_ae_backlight_analysis(nullptr, nullptr, 1, &r), ka_err_argument);
    EXPECT_EQ(r.weight, 0.0f);
    EXPECT_EQ(ka_ulo_ae_backlight_analysis(nullptr, nullptr, 1, nullptr), ka_err_argument);
}
