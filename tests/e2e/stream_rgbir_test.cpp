// The RGB-IR camera as the host streams it: the RGB-IR variant of the module, whose infrared preview stream sits at
// driver position 8, gives the transform its infrared pin (pipeline stream 3); the pin delivers one frame of its own
// raw frame for each the driver fed beside the preview, the preview and its 3A loop run as on the plain module, and
// the device runs the infrared road's groups 187 and 189 on the video road's infrared image beside the video road.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "run_command.h"

namespace
{
struct RgbIrRun
{
    bool counted = false;
    unsigned previewDelivered = 0, previewFed = 0, irDelivered = 0, irFed = 0, irFromPsys = 0, irOwnFrame = 0;
    unsigned long commands187 = 0, commands189 = 0;
    // The main controller's statistics and the frames of its input-system updates in the payload (from its first
    // update on) with the number that carried their own.
    unsigned statistics = 0;
    unsigned payloadFrames = 0, payloadOwn = 0;
    bool companionLine = false;
    // The IR companion: from which frame its AE stayed converged, the last infrared statistics' mean level and the
    // colour stream's level it is measured against; its statistics against the exposure the sensor used (own
    // frame's, of, the next frame's, the frame before's); its runs and the infrared statistics the device measured.
    bool converged = false;
    unsigned irConverged = 0;
    double irMean = 0, irTarget = 0;
    unsigned paired[4] = {};
    unsigned companionRuns = 0, irStatistics = 0, irHandedOver = 0;
};

RgbIrRun Read(const std::string &out)
{
    RgbIrRun run;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
    {
        if (std::sscanf(line.c_str(),
                        "rgbir: preview delivered %u of %u, infrared delivered %u of %u: %u made by psys, %u of their "
                        "own raw frame; psys commands 187 %lu, 189 %lu",
                        &run.previewDelivered, &run.previewFed, &run.irDelivered, &run.irFed, &run.irFromPsys,
                        &run.irOwnFrame, &run.commands187, &run.commands189) == 8)
            run.counted = true;
        int frames = 0;
        std::sscanf(line.c_str(), "3a: statistics %u/%d from psys", &run.statistics, &frames);
        unsigned firstUpdate = 0;
        std::sscanf(line.c_str(),
                    "3a: isp updates in the payload: %u frames from frame %u, %u carried their own update",
                    &run.payloadFrames, &firstUpdate, &run.payloadOwn);
        if (line.rfind("ir: converged at frame ", 0) == 0 || line.rfind("ir: not converged mean ", 0) == 0)
            run.companionLine = true;
        if (std::sscanf(line.c_str(), "ir: converged at frame %u mean %lf target %lf", &run.irConverged, &run.irMean,
                        &run.irTarget) == 3)
            run.converged = true;
        std::sscanf(line.c_str(),
                    "ir: statistics taken with their own frame's exposure on %u of %u frames, the next frame's on %u, "
                    "the frame before's on %u",
                    &run.paired[0], &run.paired[1], &run.paired[2], &run.paired[3]);
        std::sscanf(line.c_str(),
                    "ir: %u companion runs, %u statistics of the infrared images from psys, %u handed to the companion",
                    &run.companionRuns, &run.irStatistics, &run.irHandedOver);
    }
    return run;
}

TEST(StreamRgbIrHostTest, TheInfraredPinStreamsBesideThePreviewOnTheRgbIrModule)
{
    TempDir temp;
    std::string env;
    ASSERT_TRUE(PrepareRoot(temp, &env));
    int status = -1;
    constexpr unsigned kFrames = 30;
    const std::string out = RunCommand(
        env + "stream --frames " + std::to_string(kFrames) + " --rgbir scene=chart brightness=0.25 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    const RgbIrRun run = Read(out);
    ASSERT_TRUE(run.counted) << out;
    EXPECT_EQ(kFrames, run.previewFed);
    EXPECT_EQ(kFrames, run.previewDelivered);
    // Fed from the driver's infrared stream and delivered on the pin's pipeline stream id: a frame announced by the
    // pin's internal id, or a raw frame fed on the infrared stream's id, is missing here.
    EXPECT_EQ(kFrames, run.irFed) << out;
    EXPECT_EQ(kFrames, run.irDelivered) << out;
    EXPECT_EQ(run.irDelivered, run.irOwnFrame) << "every infrared frame shows the raw frame its record names";
    // The infrared pipe's set-up sizes its stages as the companion's per-frame results do, so the device's
    // infrared picture reaches the pin on the frames after the first, not only on the set-up's own; the driver
    // waits for it while the infrared road runs, which can be after the transform gave the raw frame back.
    EXPECT_EQ(run.irDelivered, run.irFromPsys) << "the device's infrared picture reaches the pin\n" << out;
    // The video road's 187 and 189 on every raw frame, and the infrared road's 187 and 189 beside them on each
    // frame whose infrared picture the device made.
    EXPECT_GE(run.commands187, kFrames + run.irFromPsys) << out;
    EXPECT_GE(run.commands189, kFrames + run.irFromPsys) << out;
    // The main controller's statistics are the colour frames', one a frame: the companion's infrared ones are its
    // own, counted apart.
    EXPECT_GE(run.statistics, kFrames) << "the preview's 3A loop runs on the device's statistics";
    EXPECT_LE(run.statistics, kFrames) << out;
    EXPECT_GE(run.irHandedOver, kFrames / 2) << out;
    EXPECT_LE(run.irHandedOver, run.irStatistics) << out;
    // Each input-system update the main controller answered for a frame is what the device read of the preview
    // frame's payload, as on the plain module (a request past its deadline on a loaded machine: at most two).
    EXPECT_GE(run.payloadFrames + 3, run.previewDelivered) << out;
    EXPECT_GE(run.payloadOwn + 2, run.payloadFrames) << out;
    EXPECT_TRUE(run.companionLine) << out;
}

// The IR companion's AE on the device's infrared images converges early, at the level the same AE settles a colour
// stream of the scene at: it takes each frame's statistics as exposed with the exposure the sensor used for that
// frame (a history one frame deeper than the sensor's pipeline took the frame before's on every frame, and settled
// late).
TEST(StreamRgbIrHostTest, TheCompanionsAeConvergesEarlyOnTheDevicesInfraredImages)
{
    TempDir temp;
    std::string env;
    ASSERT_TRUE(PrepareRoot(temp, &env));
    int status = -1;
    constexpr unsigned kFrames = 90;
    const std::string out = RunCommand(
        env + "stream --frames " + std::to_string(kFrames) + " --rgbir scene=chart brightness=0.25 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    const RgbIrRun run = Read(out);
    ASSERT_TRUE(run.converged) << out;
    EXPECT_LT(run.irConverged, 60u) << out;
    ASSERT_GT(run.irTarget, 0.0) << out;
    EXPECT_LE(std::abs(run.irMean - run.irTarget), 0.1 * run.irTarget) << run.irMean << " against " << run.irTarget;
    EXPECT_GE(run.irStatistics, kFrames / 2) << "the companion's statistics are the device's\n" << out;
    EXPECT_GE(run.companionRuns, kFrames / 2) << out;
    // A loaded machine may let the companion's step of a frame come after the next frame started: that exposure
    // lands a frame late. Most frames still pair with their own.
    ASSERT_GE(run.paired[1], kFrames / 2) << out;
    EXPECT_GE(4 * run.paired[0], 3 * run.paired[1]) << out;
}
} // namespace
