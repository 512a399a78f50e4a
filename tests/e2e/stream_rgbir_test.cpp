// The RGB-IR camera as the host streams it: the RGB-IR variant of the module, whose infrared preview stream sits at
// driver position 8, gives the transform its infrared pin (pipeline stream 3); the pin delivers one frame of its own
// raw frame for each the driver fed beside the preview, the preview and its 3A loop run as on the plain module, and
// the device runs the infrared road's groups 187 and 189 on the video road's infrared image beside the video road.
#include <gtest/gtest.h>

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
    unsigned statistics = 0;
    bool companionLine = false;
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
        if (line.rfind("ir: converged at frame ", 0) == 0 || line.rfind("ir: not converged after ", 0) == 0)
            run.companionLine = true;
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
    // infrared picture reaches the pin on the frames after the first, not only on the set-up's own.
    // (A loaded machine may let a picture come later than its frame time, which the driver does not wait past.)
    EXPECT_GE(2 * run.irFromPsys, run.irDelivered) << "the device's infrared picture reaches the pin\n" << out;
    // The video road's 187 and 189 on every raw frame, and the infrared road's 187 and 189 beside them on each
    // frame whose infrared picture the device made.
    EXPECT_GE(run.commands187, kFrames + run.irFromPsys) << out;
    EXPECT_GE(run.commands189, kFrames + run.irFromPsys) << out;
    EXPECT_GE(run.statistics, kFrames) << "the preview's 3A loop runs on the device's statistics";
    EXPECT_TRUE(run.companionLine) << out;
}
} // namespace
