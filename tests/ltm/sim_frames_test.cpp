// The luminance-statistics fixture sizes its record from the request: at the library's capacity and past it every
// sample lands inside the record's storage, in the plane it belongs to.
#include "sim/ltm/sim_ltm_frames.h"

#include <gtest/gtest.h>

TEST(SimLumaStats, PlanesHoldEverySampleAtAndPastTheCapacity)
{
    const struct
    {
        uint32_t w, h;
    } cases[] = {{484, 276}, {133584, 1}, {133585, 1}, {968, 552}};
    for (const auto &c : cases)
    {
        auto stats = sim::MakeLumaStats(sim::Scene::window, c.w, c.h);
        const size_t n = static_cast<size_t>(c.w) * c.h;
        ASSERT_EQ(stats.samples(), n);
        EXPECT_EQ(stats->width, c.w);
        EXPECT_EQ(stats->height, c.h);
        // The last sample of each plane is the scene's, and the planes do not overlap.
        const uint16_t last = sim::SceneValue(sim::Scene::window, c.w - 1, c.h - 1, c.w, c.h);
        EXPECT_EQ(stats.luma()[n - 1], last);
        EXPECT_EQ(stats.level()[n - 1], last);
        EXPECT_GE(stats.level(), stats.luma() + n);
        if (n <= ka_ltm_max_samples)
        {
            // Within the capacity the planes are the record's own.
            EXPECT_EQ(stats.luma(), stats->luma_plane);
            EXPECT_EQ(stats.level(), stats->level);
        }
    }
}
