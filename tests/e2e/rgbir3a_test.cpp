// The RGB-IR loop as the host runs it: the camera in its RGB-IR verification mode, the IR companion's AE settling
// the IR image at the level the same AE settles a colour stream at, and, by the AE solution, the main controller
// following the IR ISO and exposure; every IR frame also runs its tone curve, scene detection, colour and shading
// and maker note.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "run_command.h"

namespace
{
struct Summary
{
    bool converged = false;
    unsigned frame = 0;
    double mean = 0, target = 0;
    int mainIso = -2, irIso = -2, mainExposure = -2;
    unsigned irExposure = 0;
    // Frames the IR loop ran, and its tone curves, scene detections, colour and shading runs and maker notes.
    unsigned framesRun = 0, steps[4] = {};
    // The IR pipe's post-GDC requests: sent, routed to the companion, answered; the companion's stabilisation
    // steps, pin configurations and runs.
    unsigned postGdc[6] = {};
};

Summary Read(const std::string &out)
{
    Summary s;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
    {
        if (std::sscanf(line.c_str(), "ir: converged at frame %u mean %lf target %lf", &s.frame, &s.mean, &s.target) ==
            3)
            s.converged = true;
        std::sscanf(line.c_str(),
                    "ir: %u frames run: tone curves %u, scene detections %u, colour and shading %u, maker notes %u",
                    &s.framesRun, &s.steps[0], &s.steps[1], &s.steps[2], &s.steps[3]);
        std::sscanf(line.c_str(),
                    "ir: post-GDC requests %u, to the companion %u, answered %u: stabilisation steps %u, configured "
                    "%u, runs %u",
                    &s.postGdc[0], &s.postGdc[1], &s.postGdc[2], &s.postGdc[3], &s.postGdc[4], &s.postGdc[5]);
        unsigned solution = 0;
        std::sscanf(line.c_str(),
                    "main: manual ISO %d, IR ISO %d, manual exposure %d us, IR exposure %u us (solution %u)",
                    &s.mainIso, &s.irIso, &s.mainExposure, &s.irExposure, &solution);
    }
    return s;
}

TEST(RgbIr3aHostTest, TheIrLoopConvergesAndTheMainControllerFollowsBySolution)
{
    struct Case
    {
        unsigned solution;
        bool iso, exposure; // whether the main controller follows the IR ISO, exposure time
    };
    for (const Case &c : {Case{0, true, true}, Case{2, true, false}})
    {
        SCOPED_TRACE(testing::Message() << "solution " << c.solution);
        int status = -1;
        const std::string out = RunCommand("'" + std::string(ORVEX_E2E_HOST) + "' 3a rgbir=1 frames=150 solution=" +
                                               std::to_string(c.solution) + " 2>&1",
                                           &status);
        ASSERT_EQ(status, 0) << out;
        const Summary s = Read(out);
        ASSERT_TRUE(s.converged) << out;
        EXPECT_LT(s.frame, 60u);
        ASSERT_GT(s.target, 0.0);
        EXPECT_LE(std::abs(s.mean - s.target), 0.1 * s.target) << s.mean << " against " << s.target;
        ASSERT_GT(s.irIso, 0);
        EXPECT_EQ(s.mainIso, c.iso ? s.irIso : -1);
        EXPECT_EQ(s.mainExposure, c.exposure ? static_cast<int>(s.irExposure) : -1);
        // The stream start's run and one a frame; the scene detection only on a frame's statistics.
        EXPECT_EQ(s.framesRun, 150u) << out;
        for (unsigned k = 0; k < 4; ++k)
            EXPECT_EQ(s.steps[k], k == 1 ? s.framesRun : s.framesRun + 1) << k;
        // Every frame's post-GDC request reached the companion's stabilisation step; the stream start's preset
        // configured the IR pipe's stabilisation once, on the first. (Whether the parameter layer then fills the
        // buffer depends on the stage's list, which here holds only the distortion-correction kernel.)
        EXPECT_EQ(s.postGdc[0], 150u) << out;
        EXPECT_EQ(s.postGdc[1], 150u);
        EXPECT_EQ(s.postGdc[3], 150u);
        EXPECT_EQ(s.postGdc[4], 1u);
        EXPECT_EQ(s.postGdc[5], 1u);
    }
}

TEST(RgbIr3aHostTest, TheSolutionNeedsTheRgbIrLoop)
{
    int status = -1;
    const std::string out = RunCommand("'" + std::string(ORVEX_E2E_HOST) + "' 3a solution=2 2>&1", &status);
    EXPECT_NE(status, 0) << out;
    EXPECT_NE(out.find("solution= needs rgbir=1"), std::string::npos) << out;
    const std::string four = RunCommand("'" + std::string(ORVEX_E2E_HOST) + "' 3a rgbir=1 solution=4 2>&1", &status);
    EXPECT_NE(status, 0) << four;
}
} // namespace
