// The simulated 3A statistics through the library's handle: the delay of settings, the banks by flash status
// and the scene brightness following the simulated scene.
#include "sim/ulostats/sim_ulo_stats.h"
#include "ulo/core/ka_ulo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace
{
struct HandleDeleter
{
    void operator()(ka_ulo_handle *h) const
    {
        ka_ulo_deinit(h);
    }
};
using HandlePtr = std::unique_ptr<ka_ulo_handle, HandleDeleter>;

float Brightness(double scene, uint32_t exposure_us, sim::SceneKind kind = sim::SceneKind::Chart)
{
    sim::UloSceneSettings s;
    s.scene = kind;
    s.scene_brightness = scene;
    s.exposure_us = exposure_us;
    sim::UloStatsGenerator gen({}, s);
    HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
    ka_ulo_statistics_input in{};
    EXPECT_TRUE(gen.Next(&in));
    EXPECT_EQ(ka_ulo_statistics_set(h.get(), &in), 0);
    const ka_ulo_stats_grid_conversion *g = ka_ulo_stats_get_rgbs_grid(h->statistics, 0);
    EXPECT_NE(g, nullptr);
    EXPECT_EQ(g->saturated_mean, 0);
    EXPECT_LT(g->plain->arrays[5][255], 1u);
    return ka_ulo_stats_get_scene_brightness(h->statistics);
}
} // namespace

TEST(UloStatsGenerator, SettingsTakeEffectTwoFramesLater)
{
    sim::UloStatsGenerator gen;
    sim::UloSceneSettings bright;
    bright.exposure_us = 20000;
    gen.Write(bright);
    ka_ulo_statistics_input in{};
    ASSERT_TRUE(gen.Next(&in));
    EXPECT_EQ(in.frame_ae_results->exposures[0].exposure->exposure_time, 10000u);
    ASSERT_TRUE(gen.Next(&in));
    EXPECT_EQ(in.frame_ae_results->exposures[0].exposure->exposure_time, 10000u);
    ASSERT_TRUE(gen.Next(&in));
    EXPECT_EQ(in.frame_ae_results->exposures[0].exposure->exposure_time, 20000u);
    sim::UloSceneSettings unknown;
    unknown.illuminant = "X9";
    gen.Write(unknown);
    ASSERT_TRUE(gen.Next(&in));
    ASSERT_TRUE(gen.Next(&in));
    EXPECT_FALSE(gen.Next(&in));
}

TEST(UloStatsGenerator, FlashFramesEnterTheSecondBank)
{
    sim::UloSceneSettings lit;
    lit.flash_status = 3;
    lit.flash_lit = true;
    lit.faces = {{2048, 2048, 4096, 6144}};
    sim::UloStatsGenerator flash({}, lit);
    sim::UloStatsGenerator plain;
    HandlePtr h(ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr));
    ka_ulo_statistics_input in{};
    ASSERT_TRUE(plain.Next(&in));
    ASSERT_EQ(ka_ulo_statistics_set(h.get(), &in), 0);
    ka_ulo_statistics *ordinary = h->statistics;
    EXPECT_EQ(ka_ulo_stats_store_current_bank(h->stats_store), 0u);
    ASSERT_TRUE(flash.Next(&in));
    ASSERT_EQ(ka_ulo_statistics_set(h.get(), &in), 0);
    EXPECT_EQ(ka_ulo_stats_store_current_bank(h->stats_store), 1u);
    EXPECT_NE(h->statistics, ordinary);
    EXPECT_EQ(h->statistics->flash_lit, 1);
    ASSERT_NE(h->statistics->faces, nullptr);
    EXPECT_EQ(h->statistics->faces->count, 1);
    EXPECT_NE(ka_ulo_stats_get_face_regions(h->statistics, 0), nullptr);
}

TEST(UloStatsGenerator, SceneBrightnessScalesWithTheScene)
{
    // One exposure for all three scenes, short enough that the brightest keeps the grid below saturation.
    const uint32_t exposure = 1700;
    const float b1 = Brightness(1.0, exposure), b4 = Brightness(4.0, exposure), b16 = Brightness(16.0, exposure);
    ASSERT_GT(b1, 0.0f);
    std::printf("scene brightness at 1x, 4x, 16x: %.1f %.1f %.1f\n", b1, b4, b16);
    // The luminance bin of a cell truncates the mean of its four channels, some 0.35 of a bin at the 1x scene's
    // mean of about 4 bins, which the brighter scenes (means near 17 and 70) hardly see.
    EXPECT_NEAR(b4 / b1, 4.0f, 4.0f * 0.08f);
    EXPECT_NEAR(b16 / b1, 16.0f, 16.0f * 0.08f);
    EXPECT_NEAR(b16 / b4, 4.0f, 4.0f * 0.05f);
    // A uniform grey lets one exposure put the 1x scene well above the truncation and the 16x one below
    // saturation: the brightness scales within 5 %.
    const uint32_t flat_exposure = 4500;
    const float f1 = Brightness(1.0, flat_exposure, sim::SceneKind::Flat);
    const float f4 = Brightness(4.0, flat_exposure, sim::SceneKind::Flat);
    const float f16 = Brightness(16.0, flat_exposure, sim::SceneKind::Flat);
    std::printf("flat scene brightness at 1x, 4x, 16x: %.1f %.1f %.1f\n", f1, f4, f16);
    EXPECT_NEAR(f4 / f1, 4.0f, 4.0f * 0.05f);
    EXPECT_NEAR(f16 / f1, 16.0f, 16.0f * 0.05f);
}
