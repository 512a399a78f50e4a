// The focus loop on the delivered preview: the scene stands at a distance before the simulated lens, the
// transform's AF moves the lens through the driver on the statistics the PSYS device measures of each frame (the
// contrast filters and the phase cells of the lens position the frame was exposed at), and the host measures where
// the lens ended and how sharp the last preview frame is against an in-focus reference rendering.
#include "run_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
// Half a metre over the 120 frames, a near scene and one at two metres: each time the lens ends within six
// positions of where the scene is sharp, within twenty frames, and the last frame is as sharp as the reference.
TEST(StreamFocusTest, TheLensFindsTheSceneWithinTwentyFrames)
{
    TempDir temp;
    std::string env;
    ASSERT_TRUE(PrepareRoot(temp, &env));
    const struct
    {
        const char *distance;
        int frames;
    } cases[] = {{"500", 120}, {"150", 60}, {"2000", 60}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.distance);
        int status = -1;
        const std::string out = RunCommand(env + "stream --frames " + std::to_string(c.frames) +
                                               " --3a --af --distance " + c.distance + " 2>&1",
                                           &status);
        ASSERT_EQ(status, 0) << out;
        const std::string placed = "af: scene at " + std::string(c.distance) + " mm, sharpest at lens position ";
        const size_t scene = out.find(placed);
        ASSERT_NE(scene, std::string::npos) << out;
        const int sharpest = std::atoi(out.c_str() + scene + placed.size());
        // The lens starts at 500, far from where each scene is sharp.
        EXPECT_GT(std::abs(sharpest - 500), 100) << sharpest;
        const size_t at = out.find("af: focused at frame ");
        ASSERT_NE(at, std::string::npos) << out;
        unsigned frame = 999;
        int error = 999;
        double ratio = 0;
        ASSERT_EQ(std::sscanf(out.c_str() + at, "af: focused at frame %u, error %d positions, sharpness ratio %lf",
                              &frame, &error, &ratio),
                  3)
            << out.substr(at);
        EXPECT_LE(frame, 20u) << out.substr(at);
        EXPECT_LE(std::abs(error), 6) << out.substr(at);
        EXPECT_GE(ratio, 0.9) << out.substr(at);
        // The preview's noise adds to its detail, the noiseless reference has none: a little above 1.
        EXPECT_LE(ratio, 1.5) << out.substr(at);
    }
}

// The distance is 30 to 10000 mm: on the limits it is taken (the run then stops at its frame count), one step past
// them it is refused before a stream starts.
TEST(StreamFocusTest, TakesADistanceOnItsLimitsAndRefusesOnePast)
{
    TempDir temp;
    std::string env;
    ASSERT_TRUE(PrepareRoot(temp, &env));
    int status = -1;
    for (const char *distance : {"30", "10000"})
    {
        const std::string out =
            RunCommand(env + "stream --frames 0 --3a --af --distance " + std::string(distance) + " 2>&1", &status);
        EXPECT_NE(status, 0) << distance << ": " << out;
        EXPECT_NE(out.find("frames must be 1 to 10000"), std::string::npos) << distance << ": " << out;
    }
    for (const char *distance : {"29.9", "10000.1", "0", "-500", "far", "500mm"})
    {
        const std::string out =
            RunCommand(env + "stream --frames 1 --3a --af --distance " + std::string(distance) + " 2>&1", &status);
        EXPECT_NE(status, 0) << distance << ": " << out;
        EXPECT_NE(out.find("distance is 30 to 10000 mm"), std::string::npos) << distance << ": " << out;
    }
}
} // namespace
