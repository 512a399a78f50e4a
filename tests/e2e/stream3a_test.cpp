// The 3A side of streaming as the host runs it: two streams started and stopped through the simulated driver's
// update events, at 30 and then 60 frames per second, and a third at 30; the loop settles after each start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "run_command.h"

namespace
{
TEST(Stream3aHostTest, StartStopStartAtThirtyAndSixtyConvergesAfterEachStart)
{
    int status = -1;
    const std::string out =
        RunCommand("'" + std::string(ORVEX_E2E_HOST) + "' 3a frames=60 rates=30,60,30 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    std::vector<std::string> summaries;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("stream ", 0) == 0)
            summaries.push_back(line);
    ASSERT_EQ(summaries.size(), 3u) << out;
    const char *const starts[] = {"stream 1 at 30 fps: frame duration -1 us, drop rate 0, converged at frame",
                                  "stream 2 at 60 fps: frame duration 16129 us, drop rate 2, converged at frame",
                                  "stream 3 at 30 fps: frame duration -1 us, drop rate 0, converged at frame"};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(summaries[i].rfind(starts[i], 0), 0u) << summaries[i];
}

// The transform's own 3A loop on the PSYS device's statistics, 300 frames with the scene four times brighter from
// sensor frame 150: every frame carries the exposure the 3A step published (the first ones, delivered before any
// statistics reached the 3A step, the stream start's), each input-system ISP update the controller answered for a
// frame is in that frame's payload as the device read it, each frame's statistics are taken once and none is
// skipped, the pipeline's parameter requests are answered with ISP updates, and no frame carries the fixed settings
// an earlier stand-in gave every frame (33 ms, whatever the sensor used). One sensor frame makes one delivered
// frame. The sensor exposes the stream start's exposure from the first frame and every later one two frames after
// the frame the device had measured when it was sent, the 3A takes each frame's statistics as exposed with that
// frame's exposure, the AE converges within 30 sensor frames of the start and of the step, and after the step it brings
// the level back to what it was before within 0.1 EV. Each frame's AF, AWB, AE and PDAF blocks are decoded for the
// 3A library.
TEST(Stream3aHostTest, TheTransformsLoopRunsOnTheDevicesStatistics)
{
    TempDir temp;
    std::string env;
    ASSERT_TRUE(PrepareRoot(temp, &env));
    int status = -1;
    const std::string out =
        RunCommand(env + "stream --frames 300 --3a scene=chart brightness=0.25 step=4@150 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    unsigned delivered = 0, without = 1, skipped = 1, twice = 1, statistics = 0, fed = 0, updates = 0;
    int frameLines = 0, fixed = 0, ownExposure = 0, otherSettings = 0, converged = 0, again = 0;
    unsigned lateSettings = 9999;
    unsigned sent = 0, applied = 0, twoLater = 0, fromFirst = 9, blocks[4] = {}, step = 0, lastFrame = 0;
    unsigned pairedOwn = 0, paired = 0, pairedLater = 9, pairedEarlier = 9;
    unsigned payloadFrames = 0, firstUpdate = 0, own = 0, missing = 1, late = 1, moved = 0, movedAfterStep = 0;
    double before = 0, after = 0;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
    {
        if (line.rfind("frame ", 0) == 0)
        {
            ++frameLines;
            // The stand-in's fixed 33 ms on a frame the sensor exposed otherwise (the AE itself may reach 33 ms, the
            // frame time, and the sensor then uses it).
            unsigned sentUs = 0, usedUs = 0;
            const size_t at = line.find("exposure sent ");
            if (at != std::string::npos &&
                std::sscanf(line.c_str() + at, "exposure sent %u us, used %u us", &sentUs, &usedUs) == 2 &&
                sentUs == 33000 && usedUs != 33000)
                ++fixed;
            // A frame whose own 3A step was not published within the pin's wait carries the latest published
            // settings and names their frame; every other frame carries its own.
            if (line.find(", settings of frame ") != std::string::npos)
                ++otherSettings;
            else
                ownExposure += at != std::string::npos && sentUs == usedUs ? 1 : 0;
            unsigned sensor = 0;
            if (std::sscanf(line.c_str(), "frame %*u (sensor frame %u)", &sensor) == 1)
                lastFrame = std::max(lastFrame, sensor);
        }
        std::sscanf(line.c_str(),
                    "3a: frames delivered %u, without settings %u, statistics skipped %u, received twice %u",
                    &delivered, &without, &skipped, &twice);
        std::sscanf(line.c_str(),
                    "3a: frames whose metadata took another frame's settings, their own not published in time: %u",
                    &lateSettings);
        std::sscanf(line.c_str(),
                    "3a: statistics %u/%u from psys, isp updates %u, ae converged at frame %d, again at frame %d",
                    &statistics, &fed, &updates, &converged, &again);
        std::sscanf(line.c_str(),
                    "3a: statistics taken with their own frame's exposure on %u of %u frames, the next frame's on %u, "
                    "the frame before's on %u",
                    &pairedOwn, &paired, &pairedLater, &pairedEarlier);
        std::sscanf(line.c_str(),
                    "3a: sensor log %u exposures sent, %u applied, %u of them two frames after the frame measured "
                    "when they were sent, %u before the first frame",
                    &sent, &applied, &twoLater, &fromFirst);
        std::sscanf(line.c_str(),
                    "3a: isp updates in the payload: %u frames from frame %u, %u carried their own update, %u "
                    "missing, %u late, %u updates moved, %u of them from the step on",
                    &payloadFrames, &firstUpdate, &own, &missing, &late, &moved, &movedAfterStep);
        std::sscanf(line.c_str(), "ae start at frame 1: converged at frame %*u, steady mean %lf", &before);
        std::sscanf(line.c_str(), "ae step at frame %u: converged at frame %*u, steady mean %lf", &step, &after);
        std::sscanf(line.c_str(), "3a: blocks decoded 101 %u, 102 %u, 103 %u, 105 %u", &blocks[0], &blocks[1],
                    &blocks[2], &blocks[3]);
    }
    EXPECT_EQ(fed, 300u) << out;
    EXPECT_GE(delivered, 290u) << out;
    EXPECT_EQ(frameLines, static_cast<int>(delivered));
    EXPECT_EQ(without, 0u) << "every frame carries its settings, the first ones the stream start's";
    EXPECT_EQ(skipped, 0u);
    EXPECT_EQ(twice, 0u) << "a frame's statistics read twice";
    EXPECT_GE(statistics, delivered) << "every delivered frame's statistics reached the 3A step";
    EXPECT_LE(statistics, fed);
    EXPECT_GE(updates, statistics) << "each frame's stages asked for and got ISP parameters";
    EXPECT_EQ(fixed, 0);
    // Each frame's settings carry the exposure the sensor used for that frame, not a neighbour's while the AE moves;
    // only a frame whose 3A step passed the pin's wait (a loaded machine) takes the latest settings, and says so.
    EXPECT_EQ(ownExposure + otherSettings, frameLines) << out;
    EXPECT_EQ(static_cast<unsigned>(otherSettings), lateSettings) << out;
    EXPECT_GT(ownExposure, frameLines / 2) << out;
    // The sensor runs one frame for each frame fed, none the stream does not show.
    EXPECT_LE(lastFrame, fed) << out;
    EXPECT_GE(lastFrame + 10, fed) << out;
    // AF, AWB, AE and, with the module's PDAF layout, PDAF: every frame's four blocks reach the 3A library.
    // (the last few taken may still be waiting for their step when the stream stops).
    for (const unsigned decoded : blocks)
    {
        EXPECT_LE(decoded, statistics) << out;
        EXPECT_GE(decoded + 3, statistics) << out;
    }
    EXPECT_GT(sent, 10u) << out;
    EXPECT_GE(applied + 2, sent) << "only the last ones sent may not have been reached";
    // The stream start's exposure, sent before the first frame, is the first frame's; every later one takes effect
    // two frames after the frame whose statistics it was computed on, the latest the device had measured.
    EXPECT_EQ(fromFirst, 1u) << out;
    EXPECT_EQ(twoLater + fromFirst, applied) << "each exposure sent takes effect two frames after the frame measured";
    // The 3A takes each frame's statistics as exposed with the exposure the sensor used for that frame: its history
    // and the sensor's delay agree, on every frame (a history a frame ahead of the sensor would make the AE take the
    // rising frames for brighter-exposed than they were and overshoot its totals).
    EXPECT_GE(paired + 1, delivered) << "the last frame's 3A step may not have run when the stream stopped\n" << out;
    EXPECT_EQ(pairedOwn, paired) << out;
    EXPECT_EQ(pairedLater, 0u) << out;
    EXPECT_EQ(pairedEarlier, 0u) << out;
    // Each input-system update the controller answered for a frame is what the device read of that frame's payload:
    // from the first update on, no frame without one or with the frame before's. The white point moves while the AWB
    // settles at the start, so a payload a frame late would show there.
    EXPECT_LE(firstUpdate, 3u) << out;
    EXPECT_GE(payloadFrames + 3, delivered) << out;
    // A parameter request that passes its deadline on a loaded machine is encoded with the settings before it (the
    // pipeline waits no longer): at most two such frames in the run.
    EXPECT_GE(own + 2, payloadFrames) << out;
    EXPECT_LE(own, payloadFrames) << out;
    EXPECT_EQ(missing, 0u) << out;
    EXPECT_LE(late, 2u) << out;
    EXPECT_GE(moved, 1u) << out;
    EXPECT_LE(movedAfterStep, moved) << out;
    ASSERT_EQ(step, 150u) << out;
    EXPECT_GT(converged, 0);
    EXPECT_LE(converged, 30) << out;
    EXPECT_GT(again, static_cast<int>(step));
    EXPECT_LE(again - static_cast<int>(step), 30) << out;
    ASSERT_GT(before, 0.0) << out;
    EXPECT_LE(std::fabs(std::log2(after / before)), 0.1) << out;
}

// An application setting the EV compensation to +6 sixths (one stop) while the loop is settled: the AE converges
// again and the steady level doubles, within 10 %.
TEST(Stream3aHostTest, AnEvControlOfOneStopWhileStreamingDoublesTheSteadyLevel)
{
    TempDir temp;
    std::string env;
    ASSERT_TRUE(PrepareRoot(temp, &env));
    int status = -1;
    const std::string out =
        RunCommand(env + "stream --frames 120 --3a scene=chart brightness=0.25 ev=6@50 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    unsigned at = 0, converged = 0, evConverged = 0;
    double before = 0, after = 0, ratio = 0;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
    {
        std::sscanf(line.c_str(), "ae start at frame 1: converged at frame %u", &converged);
        std::sscanf(line.c_str(), "ae ev at frame 50: converged at frame %u", &evConverged);
        std::sscanf(line.c_str(), "3a: EV control +6 sixths at frame %u: steady mean %lf -> %lf (x%lf)", &at, &before,
                    &after, &ratio);
    }
    EXPECT_EQ(at, 50u) << out;
    EXPECT_GT(converged, 0u) << out;
    EXPECT_LT(converged, 50u) << out;
    EXPECT_GT(evConverged, 50u) << out;
    ASSERT_GT(before, 0.0) << out;
    EXPECT_NEAR(after / before, 2.0, 0.2) << out;
    EXPECT_NEAR(ratio, after / before, 0.001);
}

// At EV -1 a scene settles at the same exposure whatever came before: a run that starts on the bright scene and one
// that reaches it by a step up from a quarter of its light end at the same steady level, within 0.1 EV (before, the
// target the shift kept from the run's first, unsettled frame held for good: 26.5 against 18.0, 0.56 EV apart).
TEST(Stream3aHostTest, AtEvMinusOneTheSettledExposureOfASceneDoesNotDependOnItsHistory)
{
    TempDir temp;
    std::string env;
    ASSERT_TRUE(PrepareRoot(temp, &env));
    double settled[2] = {};
    const char *const runs[2] = {"brightness=1", "brightness=0.25 step=4@150"};
    const char *const lines[2] = {"ae start at frame 1: converged at frame %*u, steady mean %lf",
                                  "ae step at frame 150: converged at frame %*u, steady mean %lf"};
    for (int r = 0; r < 2; ++r)
    {
        int status = -1;
        const std::string out =
            RunCommand(env + "stream --frames 300 --3a scene=chart ev=-6 " + runs[r] + " 2>&1", &status);
        ASSERT_EQ(status, 0) << out;
        std::istringstream text(out);
        for (std::string line; std::getline(text, line);)
            std::sscanf(line.c_str(), lines[r], &settled[r]);
        ASSERT_GT(settled[r], 0.0) << runs[r] << "\n" << out;
    }
    EXPECT_LE(std::fabs(std::log2(settled[1] / settled[0])), 0.1) << settled[0] << " " << settled[1];
}

// The EV control's sixths are -12 to 12 and its frame 1 to 10000; anything else is refused before a stream starts.
TEST(Stream3aHostTest, TakesAnEvControlOnItsLimitsAndRefusesOnePast)
{
    TempDir temp;
    std::string env;
    ASSERT_TRUE(PrepareRoot(temp, &env));
    int status = -1;
    const std::pair<const char *, const char *> taken[] = {
        {"12@1", "3a: EV control +12 sixths before the stream"},
        {"-12@10000", "3a: EV control -12 sixths at frame 10000: not reached"}};
    for (const auto &[ev, line] : taken)
    {
        const std::string out = RunCommand(env + "stream --frames 1 --3a ev=" + std::string(ev) + " 2>&1", &status);
        EXPECT_EQ(status, 0) << ev << ": " << out;
        EXPECT_NE(out.find(line), std::string::npos) << ev << ": " << out;
    }
    for (const char *ev : {"13", "-13", "6@0", "6@10001", "@5", "6@", "6x"})
    {
        const std::string out = RunCommand(env + "stream --frames 1 --3a ev=" + std::string(ev) + " 2>&1", &status);
        EXPECT_NE(status, 0) << ev << ": " << out;
        EXPECT_NE(out.find("ev is -12 to 12 sixths"), std::string::npos) << ev << ": " << out;
    }
}

TEST(Stream3aHostTest, RefusesAnUnknownRate)
{
    int status = -1;
    const std::string out = RunCommand("'" + std::string(ORVEX_E2E_HOST) + "' 3a rates=30,45 2>&1", &status);
    EXPECT_NE(status, 0) << out;
    EXPECT_NE(out.find("rate '45' is not 30 or 60"), std::string::npos) << out;
}
} // namespace

// The loop's white balance and colour on the delivered preview: with every ISP stage applied the chart under each
// light comes out grey where it is grey (the six neutral patches within D delta-E of their reference at the
// lightness they show), the gains the frames were balanced with name the light the chart is under, and the chart's
// colours come within 2 delta-E of what the 3A loop reaches on the same chart without the transform (`ulo`).
TEST(Stream3aHostTest, TheMeasuredPreviewIsBalancedForTheScenesLight)
{
    TempDir temp;
    std::string env;
    ASSERT_TRUE(PrepareRoot(temp, &env));
    int status = -1;
    const struct
    {
        const char *light;
        double grey;
        // The first frames are made before any white-balance or exposure result, from the characterisation's light
        // nearest the controller's starting temperature (its daylight): under daylight they are balanced already.
        double startGrey;
    } cases[] = {{"D65", 3.0, 3.0}, {"A", 3.0, 0}, {"F2", 5.0, 0}, {"D50", 3.0, 0}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.light);
        const std::string light = c.light;
        const std::string loop = RunCommand(env + "ulo --illuminant " + light + " 2>&1", &status);
        ASSERT_EQ(status, 0) << loop;
        const size_t pa = loop.find("pa: mean delta-E ");
        ASSERT_NE(pa, std::string::npos) << loop;
        double reached = 99;
        ASSERT_EQ(std::sscanf(loop.c_str() + pa, "pa: mean delta-E %lf", &reached), 1) << loop.substr(pa);
        const std::string out =
            RunCommand(env + "stream --frames 45 --3a --measure scene=chart illuminant=" + light + " 2>&1", &status);
        ASSERT_EQ(status, 0) << out;
        const size_t at = out.find("awb: illuminant ");
        ASSERT_NE(at, std::string::npos) << out;
        char named[8] = {};
        double cct = 0, grey = 99, chart = 99;
        ASSERT_EQ(std::sscanf(out.c_str() + at, "awb: illuminant %7[^,], cct %lf, grey delta-E %lf, chart delta-E %lf",
                              named, &cct, &grey, &chart),
                  4)
            << out.substr(at);
        EXPECT_STREQ(named, c.light) << out.substr(at);
        EXPECT_LT(grey, c.grey) << out.substr(at);
        EXPECT_LE(chart, reached + 2.0) << out.substr(at) << " against " << loop.substr(pa);
        const size_t start = out.find("start: frame 1 grey delta-E ");
        ASSERT_NE(start, std::string::npos) << out;
        double first = 99, second = 99;
        ASSERT_EQ(std::sscanf(out.c_str() + start, "start: frame 1 grey delta-E %lf, frame 2 grey delta-E %lf", &first,
                              &second),
                  2)
            << out.substr(start);
        if (c.startGrey > 0)
        {
            // Frame 1 takes the characterisation's start; frame 2 already the first white-balance result, which the
            // library gives before its statistics settle.
            EXPECT_LT(first, c.startGrey) << out.substr(start);
            EXPECT_GT(second, 0.0) << out.substr(start);
        }
        // The module's data give the distortion, lateral-colour and distortion-unit kernels what they need, and the
        // distortion unit's window is whole blocks, which group 189's record-configured device takes.
        for (const char *missing : {"Invalid geometric distortion correction in cmc", "LCA failed to get CMC LCA!",
                                    "kernel 41165 failed", "configure -16"})
            EXPECT_EQ(out.find(missing), std::string::npos) << missing;
    }
}

// The lens shading and the tone curve on the delivered preview of a flat field. With the video road's lens-shading
// kernel switched off in the graph, the preview shows the lens's falloff (the corners at about 0.73 of the centre);
// with it, the 3A's shading tables reach the PSYS device as the kernel's grid and lift the corners to the centre's
// level. The run with the kernel comes second: the graph the switched-off run changed is back as it was. Every
// delivered frame's tone curve never falls, and it makes mid-grey what the tuning asks within 5 %.
TEST(Stream3aHostTest, TheShadingKernelLiftsTheFlatFieldsCornersAndTheToneCurveHoldsMidGrey)
{
    TempDir temp;
    std::string env;
    ASSERT_TRUE(PrepareRoot(temp, &env));
    const struct
    {
        const char *option;
        bool corrected;
    } cases[] = {{" shading=off", false}, {"", true}};
    constexpr unsigned kFrames = 45;
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.option);
        int status = -1;
        const std::string out = RunCommand(env + "stream --frames " + std::to_string(kFrames) +
                                               " --3a --measure scene=flat" + c.option + " 2>&1",
                                           &status);
        ASSERT_EQ(status, 0) << out;
        EXPECT_EQ(out.find("3a: lens shading kernel video_lsc_hdr off in the graph") != std::string::npos, !c.corrected)
            << out;
        const size_t at = out.find("shading: colour ");
        ASSERT_NE(at, std::string::npos) << out;
        double colour = 99, ratio = 0;
        ASSERT_EQ(std::sscanf(out.c_str() + at, "shading: colour %lf %%, corner/centre %lf", &colour, &ratio), 2)
            << out.substr(at);
        if (c.corrected)
        {
            // The module's tables undo the shading its lens shows, neither short of the corners nor past them.
            EXPECT_LT(colour, 2.0) << out.substr(at);
            EXPECT_GE(ratio, 0.95) << out.substr(at);
            EXPECT_LE(ratio, 1.05) << out.substr(at);
        }
        else
        {
            // The lens shades each channel by its own amount: the corners dark and tinted.
            EXPECT_LT(ratio, 0.8) << out.substr(at);
            EXPECT_GT(colour, 5.0) << out.substr(at);
        }
        const size_t tone = out.find("tone: monotone on ");
        ASSERT_NE(tone, std::string::npos) << out;
        unsigned monotone = 0, frames = 0;
        double mid = 0, target = 0;
        ASSERT_EQ(std::sscanf(out.c_str() + tone, "tone: monotone on %u of %u frames, mid-grey %lf target %lf",
                              &monotone, &frames, &mid, &target),
                  4)
            << out.substr(tone);
        EXPECT_EQ(frames, kFrames) << out.substr(tone);
        EXPECT_EQ(monotone, frames) << out.substr(tone);
        ASSERT_GT(target, 0.0);
        EXPECT_NEAR(mid, target, 0.05 * target) << out.substr(tone);
    }
}
