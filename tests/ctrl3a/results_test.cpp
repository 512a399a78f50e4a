// The focus, white-balance and adaptor results of the 3A run: the lens goes to the simulated driver, the
// white-balance copy, its colour temperature and lock completion, and the adaptors' inputs and results.
#include "ctrl3a_loop_controller.h"
#include "ctrl3a_test_controller.h"

#include <gtest/gtest.h>

#include "common/EtwProvider.h"
#include "common/Tracing.h"

#include <platform/files.h>
#include <platform/trace.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
const std::string kTuningFolder = std::string(ORVEX_BINARY_DIR) + "/sim/data/tuning/";
const std::string kNvm = std::string(ORVEX_BINARY_DIR) + "/sim/data/nvm/SIMMOD01_nvm_v1.bin";

class ResultsController : public CAdvCI3A
{
  public:
    explicit ResultsController(ctrl3a_loop::SimCameraLoop *loop, const char *module = nullptr)
        : CAdvCI3A(nullptr, &Record(module), nullptr, nullptr), m_loop(loop)
    {
    }
    ~ResultsController() override
    {
        FinalRelease();
        m_loop->Detach(this);
    }
    static const CAdvCISensorInfo &Record(const char *module)
    {
        static CAdvCISensorInfo info;
        info = ctrl3a_loop::SimModuleRecord(kTuningFolder);
        if (module != nullptr)
        {
            memset(info.moduleString, 0, sizeof(info.moduleString));
            memcpy(info.moduleString, module, strlen(module));
        }
        return info;
    }
    void SendUpdateNotification(UINT32) override
    {
    }
    using CAdvCI3A::m_aeInput;
    using CAdvCI3A::m_aeLimits;
    using CAdvCI3A::m_aePriority;
    using CAdvCI3A::m_afHead;
    using CAdvCI3A::m_afInput;
    using CAdvCI3A::m_afLockPending;
    using CAdvCI3A::m_afState;
    using CAdvCI3A::m_awbCopy;
    using CAdvCI3A::m_awbLocked;
    using CAdvCI3A::m_awbLockPending;
    using CAdvCI3A::m_awbLockRequested;
    using CAdvCI3A::m_awbMode;
    using CAdvCI3A::m_burstIspSwitch;
    using CAdvCI3A::m_cameraKind;
    using CAdvCI3A::m_colourTemperatureNow;
    using CAdvCI3A::m_completionMask;
    using CAdvCI3A::m_exposureHold;
    using CAdvCI3A::m_exposureSends;
    using CAdvCI3A::m_flashNow;
    using CAdvCI3A::m_focusMode;
    using CAdvCI3A::m_frameDurationUs;
    using CAdvCI3A::m_historyIndex;
    using CAdvCI3A::m_holdLensOnStatus4;
    using CAdvCI3A::m_ifState;
    using CAdvCI3A::m_ispContexts;
    using CAdvCI3A::m_ispInput;
    using CAdvCI3A::m_lastLensSent;
    using CAdvCI3A::m_lensControlWord;
    using CAdvCI3A::m_lensPosition;
    using CAdvCI3A::m_lensSentTimeUs;
    using CAdvCI3A::m_lensShown;
    using CAdvCI3A::m_modeOutputSize;
    using CAdvCI3A::m_modePixelClockHz;
    using CAdvCI3A::m_paInput;
    using CAdvCI3A::m_paRgbIrGrids;
    using CAdvCI3A::m_sensorBlock;
    using CAdvCI3A::m_sensorDescriptor;
    using CAdvCI3A::m_stretchLevel;
    using CAdvCI3A::m_tnrTriggerValue;
    using CAdvCI3A::m_uloRgbs;
    using CAdvCI3A::m_uloStatistics;

  private:
    ctrl3a_loop::SimCameraLoop *m_loop;
};

class ResultsTest : public ctrl3a_loop::SimLoopTest
{
  protected:
    INT32 SimLensAfter(UINT32 frames)
    {
        ctrl3a_loop::LoopFrame frame;
        for (UINT32 i = 0; i < frames; ++i)
            EXPECT_TRUE(loop.Step(&frame));
        return frame.sim.lensPosition;
    }
};

ka_ulo_af_result AfResult(UINT32 action, UINT32 status, INT32 lens)
{
    ka_ulo_af_result r = {};
    r.action = action;
    r.status = status;
    r.next_vcm = lens;
    return r;
}

struct LensCase
{
    const char *name;
    const char *module;
    UINT32 action, status;
    INT32 lens;
    UINT32 focusMode, hold, lensControl;
    INT32 sent; // -1: nothing sent
    UINT32 shown;
};

TEST_F(ResultsTest, FocusResultMovesTheLensOnlyWhenAsked)
{
    const LensCase cases[] = {
        {"moves", nullptr, 1, 2, 321, 0, 0, 0, 321, 321},
        {"no action", nullptr, 0, 2, 321, 0, 0, 0, -1, 100},
        {"same position", nullptr, 1, 2, 0, 0, 0, 0, -1, 100},
        {"failed while held", nullptr, 1, 4, 321, 0, 1, 0, -1, 100},
        {"failed, not held", nullptr, 1, 4, 321, 0, 0, 0, 321, 321},
        {"fixed-lens module offset", "rj63gc610", 1, 2, 321, 7, 0, 0, 1121, 1121},
        {"offset only in the fixed-lens mode", "RJ63GC610", 1, 2, 321, 0, 0, 0, 321, 321},
        {"shown position kept", nullptr, 1, 2, 321, 0, 0, 2, 321, 100},
    };
    for (const LensCase &c : cases)
    {
        SCOPED_TRACE(c.name);
        ResultsController controller(&loop, c.module);
        ASSERT_EQ(loop.Start(&controller), S_OK);
        const INT32 before = SimLensAfter(1);
        controller.m_focusMode = c.focusMode;
        controller.m_holdLensOnStatus4 = c.hold;
        controller.m_lensControlWord = c.lensControl;
        const UINT32 lastBefore = controller.m_lastLensSent;
        const ka_ulo_af_result r = AfResult(c.action, c.status, c.lens == 0 ? static_cast<INT32>(lastBefore) : c.lens);
        controller.ApplyAfResult(&r);
        // The library's own focus runs are off: only this result moves the lens.
        controller.DisableUloRuns(nullptr);
        const INT32 after = SimLensAfter(3);
        if (c.sent < 0)
        {
            EXPECT_EQ(after, before);
            EXPECT_EQ(controller.m_lastLensSent, lastBefore);
        }
        else
        {
            EXPECT_EQ(after, c.sent);
            EXPECT_EQ(controller.m_lastLensSent, static_cast<UINT32>(c.lens));
        }
        EXPECT_EQ(controller.m_lensShown, c.shown);
        loop.Close();
        std::string why;
        ASSERT_TRUE(loop.Open(ORVEX_SIM_CAMERA, ctrl3a_loop::ReadFile(kNvm), &why)) << why;
    }
}

TEST_F(ResultsTest, MissingFocusResultChangesNothing)
{
    ResultsController controller(&loop);
    ASSERT_EQ(loop.Start(&controller), S_OK);
    const UINT32 last = controller.m_lastLensSent;
    controller.ApplyAfResult(nullptr);
    EXPECT_EQ(controller.m_lastLensSent, last);
}

struct AwbCase
{
    const char *name;
    UINT32 mode;
    UINT32 cct;
    float distance;
    UINT32 lockRequested;
    UINT32 expectedNow, expectedMask, expectedLocked;
};

TEST_F(ResultsTest, WhiteBalanceResultKeptWithItsColourTemperatureAndLock)
{
    const AwbCase cases[] = {
        {"new temperature, converged, lock requested", 0, 4000, 0.01f, 1, 4000, 16 | 4, 1},
        {"same temperature, not converged", 0, 6500, 0.5f, 1, 6500, 0, 0},
        {"manual temperature keeps the current one", 5, 4000, 0.01f, 0, 6500, 4, 0},
        {"converged at the limit is not converged", 0, 6500, 0.02f, 1, 6500, 0, 0},
    };
    for (const AwbCase &c : cases)
    {
        SCOPED_TRACE(c.name);
        ResultsController controller(&loop);
        controller.m_awbMode = c.mode;
        controller.m_colourTemperatureNow = 6500;
        controller.m_awbLockRequested = c.lockRequested;
        controller.m_awbLockPending = 1;
        controller.m_completionMask = 0;
        const ka_ulo_awb_output r = {0.5f, 0.7f, 0.5f, 0.7f, c.cct, c.distance};
        controller.OnAwbResult(r);
        EXPECT_EQ(controller.m_awbCopy.cct, c.cct);
        EXPECT_FLOAT_EQ(controller.m_awbCopy.r_per_g, 0.5f);
        EXPECT_EQ(controller.m_paInput.awb, &controller.m_awbCopy);
        EXPECT_EQ(controller.m_ispInput.awb, &controller.m_awbCopy);
        EXPECT_EQ(controller.m_colourTemperatureNow, c.expectedNow);
        EXPECT_EQ(controller.m_completionMask, c.expectedMask);
        EXPECT_EQ(controller.m_awbLocked, c.expectedLocked);
        EXPECT_EQ(controller.m_awbLockPending, (c.expectedMask & 4) != 0 ? 0u : 1u);
    }
}

// The AE runs with the stream's frame time as both frame-time limits while the rate is held fixed: above 30
// frames per second (no record tuned for the rate) or with auto-exposure priority off; otherwise, or while
// frame-rate control is off, without limits. A rate the driver's table replaced (the rate asked for, handed over
// by the stream's state change) holds the shortest frame to that rate and the longest to half a second, whatever
// the stream's own rate; the stream's rate itself stays as its configuration set it.
TEST_F(ResultsTest, AeFrameTimeLimitsFollowTheFixedRate)
{
    const struct
    {
        UINT32 rate, priority, replaced;
        INT32 duration, shortest, longest;
    } cases[] = {
        {30, 1, 0, 33333, -1, -1},         {30, 0, 0, 33333, 33333, 33333},   {30, 0, 0, -1, -1, -1},
        {31, 1, 0, 32258, 32258, 32258},   {60, 1, 0, 16129, 16129, 16129},   {60, 0, 0, 16129, 16129, 16129},
        {120, 1, 0, 8130, 8130, 8130},     {25, 1, 0, 40000, -1, -1},         {30, 1, 30, 33333, 33333, 500000},
        {60, 1, 15, 16129, 66666, 500000}, {30, 0, 24, 33333, 41666, 500000}, {30, 1, 1, 33333, 1000000, 500000},
    };
    ResultsController controller(&loop);
    ASSERT_EQ(loop.Start(&controller), S_OK);
    for (const auto &c : cases)
    {
        controller.SetCurrentFrameRate(c.rate);
        controller.SetStreamFrameRate(c.replaced);
        controller.m_aePriority = c.priority;
        controller.m_frameDurationUs = c.duration;
        controller.m_aeLimits[2] = controller.m_aeLimits[3] = 7;
        controller.RunUlo(1);
        EXPECT_EQ(controller.m_aeLimits[2], c.shortest)
            << c.rate << " fps, priority " << c.priority << ", " << c.replaced;
        EXPECT_EQ(controller.m_aeLimits[3], c.longest)
            << c.rate << " fps, priority " << c.priority << ", " << c.replaced;
        EXPECT_EQ(controller.m_aeInput.manual_limits, controller.m_aeLimits);
        EXPECT_EQ(controller.GetCurrentFrameRate(), c.rate);
    }
    controller.SetStreamFrameRate(0);
}

// A forced frame rate F sets the frame length to the sensor mode's pixel clock (Hz) over (its line length x F);
// 65535 and 0 force nothing. The driver's sensor block and the AE's own line length play no part.
TEST_F(ResultsTest, ForcedFrameRateUsesTheSensorModeTiming)
{
    const struct
    {
        UINT32 pixelClock; // Hz
        UINT16 lineLength;
        UINT32 forced;
        UINT16 frameLength;
    } cases[] = {{400000000, 4000, 25, 4000}, {300000000, 2500, 30, 4000}, {300000000, 2500, 60, 2000},
                 {422400000, 4400, 30, 3200}, {422400000, 4400, 24, 4000}, {400000000, 4000, 65535, 1234},
                 {400000000, 4000, 0, 1234},  {400000000, 0, 25, 1234}};
    ResultsController controller(&loop);
    for (const auto &c : cases)
    {
        controller.m_modePixelClockHz = c.pixelClock;
        controller.m_sensorDescriptor.pixel_clock = static_cast<float>(c.pixelClock) / 1e6f;
        controller.m_sensorDescriptor.line_length = c.lineLength;
        const UINT32 block[3] = {5000, 0, 422400000}; // the driver's block: line length, -, pixel clock
        memcpy(controller.m_sensorBlock, block, sizeof(block));
        controller.SetFrameStretch(0, c.forced);
        ka_ulo_ae_sensor_params sensor = {};
        sensor.frame_length = 1234;
        sensor.line_length = 4400;
        EXPECT_EQ(controller.ExposureFrameLength(sensor), c.frameLength)
            << c.pixelClock << " " << c.lineLength << " " << c.forced;
    }
}

// The frame's entry carries the controls the run saw: the bracketing request's first word as the private
// control mode, the scene mode, the brightness and the digital window.
TEST_F(ResultsTest, FrameEntryCarriesTheRunsControls)
{
    const struct
    {
        UINT32 bracketing, scene;
        BYTE brightness;
        float window[3];
    } cases[] = {{1, 7, 77, {0.25f, 0.5f, 0.5f}}, {0, 0, 0, {0.0f, 0.0f, 1.0f}}, {2, 13, 255, {0.1f, 0.2f, 0.75f}}};
    ResultsController controller(&loop);
    ASSERT_EQ(loop.Start(&controller), S_OK);
    for (const auto &c : cases)
    {
        memcpy(controller.MutableCameraControls().bracketing, &c.bracketing, sizeof(c.bracketing));
        controller.m_ifState.sceneMode = c.scene;
        controller.MutableCameraControls().brightness = c.brightness;
        controller.SetDigitalWindow(0, c.window);
        ctrl3a_loop::LoopFrame frame;
        ASSERT_TRUE(loop.Step(&frame));
        ASSERT_TRUE(frame.published);
        IspFrameKey key = {};
        key.frameNumber = loop.Frame();
        IspSettingsEntry *entry = nullptr;
        bool fellBack = false;
        CIspSettingsQueue &queue = controller.GetFrameSettingsQueue();
        const UINT32 index = queue.GetEntryForFrame(&key, &entry, &fellBack);
        ASSERT_NE(index, kIspNoEntry);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->privateControlMode, c.bracketing) << c.scene;
        EXPECT_EQ(entry->sceneMode, c.scene);
        EXPECT_EQ(entry->brightness, c.brightness) << c.scene;
        UINT32 words[3] = {};
        memcpy(words, c.window, sizeof(words));
        EXPECT_EQ(std::vector<UINT32>(entry->zoomState, entry->zoomState + 3), std::vector<UINT32>(words, words + 3))
            << c.scene;
        queue.ReleaseEntry(index, &entry);
    }
}

// On the simulated camera the adaptors run on their inputs: their results reach the ISP input, the parameter
// adaptor working with the white-balance copy and the exposure just applied.
TEST_F(ResultsTest, LoopFeedsTheAdaptors)
{
    ResultsController controller(&loop);
    ASSERT_EQ(loop.Start(&controller), S_OK);
    ctrl3a_loop::LoopFrame frame;
    for (UINT32 i = 0; i < 12; ++i)
        ASSERT_TRUE(loop.Step(&frame));
    EXPECT_EQ(controller.m_paInput.awb, &controller.m_awbCopy);
    EXPECT_NE(controller.m_ispInput.pa, nullptr);
    EXPECT_NE(controller.m_ispInput.sa, nullptr);
    EXPECT_NE(controller.m_paInput.exposure, nullptr);
    // A colour camera keeps no IR colour grids for the statistics decoding.
    EXPECT_EQ(controller.m_paRgbIrGrids, nullptr);
}

// In RGB-IR mode the PA result's IR colour grids are kept for the next statistics decoding; a failed PA run
// leaves none.
TEST_F(ResultsTest, RgbIrKeepsThePaResultsIrGrids)
{
    ResultsController controller(&loop);
    ASSERT_EQ(loop.Start(&controller), S_OK);
    controller.m_cameraKind = 9;
    ctrl3a_loop::LoopFrame frame;
    for (UINT32 i = 0; i < 6; ++i)
        ASSERT_TRUE(loop.Step(&frame));
    ASSERT_NE(controller.m_ispInput.pa, nullptr);
    ASSERT_NE(controller.m_ispInput.pa->color_grids, nullptr) << "the module characterises its IR colour grids";
    EXPECT_EQ(controller.m_paRgbIrGrids, controller.m_ispInput.pa->color_grids);
    // Without its adaptor state the library's PA run fails.
    ka_ulo_handle *handle = controller.GetUloHandle();
    auto *pa = handle->pa;
    handle->pa = nullptr;
    ASSERT_TRUE(loop.Step(&frame));
    handle->pa = pa;
    EXPECT_EQ(controller.m_ispInput.pa, nullptr);
    EXPECT_EQ(controller.m_paRgbIrGrids, nullptr);
    controller.m_cameraKind = 0;
}

// The library's focus runs on the frames: the reported lens position and state are its result's (with no input
// the run fails, and the frame would report position 100 and state 4).
TEST_F(ResultsTest, LoopReportsTheFocusResult)
{
    ResultsController controller(&loop);
    ASSERT_EQ(loop.Start(&controller), S_OK);
    ASSERT_NE(controller.GetUloHandle()->af, nullptr);
    ctrl3a_loop::LoopFrame frame;
    for (UINT32 i = 0; i < 10; ++i)
    {
        ASSERT_TRUE(loop.Step(&frame));
        EXPECT_NE(controller.m_afState, 4u) << "frame " << i + 1;
        EXPECT_EQ(controller.m_afState, controller.m_afHead.if_LFR != 0 ? 3u : 2u);
        EXPECT_EQ(controller.m_lensPosition, static_cast<UINT32>(controller.m_afHead.next_vcm));
    }
}
// The focus times a lens move on the clock its statistics are stamped with. A frame's statistics reach the
// controller once the frame has been read out, a frame time after their stamp, so a move is timed then
// (microseconds); the next frame's statistics are no older than that and the search waits them out as the lens
// settles, and moves the lens again from the frame after, rather than waiting for a clock the stamps never reach.
TEST_F(ResultsTest, FocusTimesItsLensMovesOnTheStatisticsClockAndMovesAgain)
{
    ResultsController controller(&loop);
    ASSERT_EQ(loop.Start(&controller), S_OK);
    ASSERT_NE(controller.GetUloHandle()->af, nullptr);
    ctrl3a_loop::LoopFrame frame;
    UINT32 moves = 0, lastMove = 0;
    for (UINT32 f = 1; f <= 60; ++f)
    {
        const UINT32 sentBefore = controller.m_lastLensSent;
        ASSERT_TRUE(loop.Step(&frame));
        if (controller.m_lastLensSent == sentBefore)
            continue;
        ++moves;
        EXPECT_NE(lastMove + 1, f) << "frame " << f << ": the frame after a move waits for the lens";
        lastMove = f;
        const double stamp = static_cast<double>(controller.m_uloStatistics.frame_timestamp);
        EXPECT_NEAR(static_cast<double>(controller.m_lensSentTimeUs) - stamp, kSim3AFrameTime100ns / 10.0, 2.0)
            << "frame " << f << ": the move is timed a frame time after its statistics' stamp";
    }
    EXPECT_GE(moves, 2u) << "the search moves the lens again after its first move settles";
}

// The stream starts with the lens where the driver holds it (the simulated lens rests at 500), so the focus
// reports that position, not 0, before it first moves the lens.
TEST_F(ResultsTest, FocusStartsFromTheDriversLens)
{
    ResultsController controller(&loop);
    ASSERT_EQ(loop.Start(&controller), S_OK);
    ctrl3a_loop::LoopFrame frame;
    ASSERT_TRUE(loop.Step(&frame));
    EXPECT_EQ(frame.sim.lensPosition, 500);
    EXPECT_EQ(controller.m_lastLensSent, 500u);
    EXPECT_EQ(controller.m_afInput.lens_position, 500);
    EXPECT_EQ(controller.m_lensPosition, 500u);
}

// The module's tuning carries the white-balance records: the library runs AWB on the simulated D65 scene and the
// controller takes over its colour temperature.
TEST_F(ResultsTest, LoopRunsWhiteBalance)
{
    ResultsController controller(&loop);
    ASSERT_EQ(loop.Start(&controller), S_OK);
    ASSERT_NE(controller.GetUloHandle()->awb, nullptr);
    ctrl3a_loop::LoopFrame frame;
    for (UINT32 i = 0; i < 30; ++i)
        ASSERT_TRUE(loop.Step(&frame));
    // The simulated scene is lit by D65: the white balance finds it near 6500 K, as the library's own loop does.
    EXPECT_GT(controller.m_awbCopy.cct, 6000u);
    EXPECT_LT(controller.m_awbCopy.cct, 7000u);
    // What white balance read: one grid of the sensor's four channels, red and blue present.
    const ka_ulo_rgbs_grid &grid = controller.m_uloRgbs[0];
    ASSERT_EQ(grid.width * grid.height, kSim3AGridWidth * kSim3AGridHeight);
    double red = 0.0, blue = 0.0;
    for (UINT32 k = 0; k < kSim3AGridWidth * kSim3AGridHeight; ++k)
    {
        red += grid.cells[5 * k + 1];
        blue += grid.cells[5 * k + 2];
    }
    EXPECT_GT(red, 0.0);
    EXPECT_GT(blue, 0.0);
    EXPECT_EQ(controller.m_colourTemperatureNow, controller.m_awbCopy.cct);
    EXPECT_TRUE(CAdvCI3A::IsAwbConverged(controller.m_awbCopy.convergence_distance));
}
// A sensor running two exposures per frame gets both in the 72-byte record of id 21, each frame length
// stretched; the same two sensor exposures again send nothing.
TEST_F(ResultsTest, TwoExposuresGoInOneRecord)
{
    ResultsController controller(&loop);
    ASSERT_EQ(loop.Start(&controller), S_OK);
    controller.DisableUloRuns(nullptr);
    ka_ulo_ae_exposure_params params[2] = {};
    ka_ulo_ae_sensor_params sensor[2] = {};
    ka_ulo_ae_exposure_result exposures[2] = {};
    for (UINT32 e = 0; e < 2; ++e)
    {
        params[e].exposure_time = 10000 / (e + 1);
        params[e].analog_gain = 2.0f;
        params[e].digital_gain = 1.0f;
        sensor[e] = {static_cast<uint16_t>(7 + e), static_cast<uint16_t>(900 / (e + 1)), 128, 256, 4400, 1000, {}};
        exposures[e].exposure = &params[e];
        exposures[e].sensor_exposure = &sensor[e];
    }
    ka_ulo_ae_results result = {};
    result.exposures = exposures;
    result.num_exposures = 2;
    controller.m_aeInput.num_exposures = 2;
    controller.m_stretchLevel = 1;
    controller.ApplyAeResult(&result);

    BYTE record[kSim3ATwoExposureRecordSize] = {};
    ASSERT_EQ(loop.Knob(ORVEX_SIM3A_LAST_TWO_EXPOSURES, record, sizeof(record), KSPROPERTY_TYPE_GET), S_OK);
    auto u16 = [&](UINT32 at) { return static_cast<UINT32>(record[at] | record[at + 1] << 8); };
    auto u32 = [&](UINT32 at) { return u16(at) | u16(at + 2) << 16; };
    const UINT32 expected[][6] = {{7, 900, 128, 256, 4400, 1250}, {8, 450, 128, 256, 4400, 1250}};
    for (UINT32 e = 0; e < 2; ++e)
        for (UINT32 f = 0; f < 6; ++f)
            EXPECT_EQ(u16(12 * e + 2 * f), expected[e][f]) << "exposure " << e << " field " << f;
    for (UINT32 at = 24; at < 52; ++at)
        EXPECT_EQ(record[at], 0) << at;
    EXPECT_EQ(u32(52), 100000u);
    EXPECT_EQ(u32(56), 50000u);
    EXPECT_EQ(u32(60) | u32(64), 0u);
    EXPECT_EQ(u16(68), 2u);
    EXPECT_EQ(u16(70), 0u);

    controller.RecordAeResult(&result);
    const UINT32 sends = controller.m_exposureSends;
    params[1].exposure_time = 1234; // the parameters of two exposures are not compared
    controller.ApplyAeResult(&result);
    EXPECT_EQ(controller.m_exposureSends, sends);
    sensor[1].coarse_integration_time = 451;
    controller.ApplyAeResult(&result);
    EXPECT_EQ(controller.m_exposureSends, sends + 1);

    // With one exposure asked of the library, the record of id 0 carries the first.
    BYTE single[kSim3AExposureRecordSize] = {};
    controller.m_aeInput.num_exposures = 1;
    sensor[0].coarse_integration_time = 901;
    controller.ApplyAeResult(&result);
    ASSERT_EQ(loop.Knob(ORVEX_SIM3A_LAST_EXPOSURE, single, sizeof(single), KSPROPERTY_TYPE_GET), S_OK);
    EXPECT_EQ(single[2] | single[3] << 8, 901);
}
struct ContextCase
{
    const char *name;
    UINT32 burst, tnr7;
    DWORD externalTnr; // 0xFFFFFFFF: not set
    bool burstContext, tnr7Context, veContext;
    UINT32 trigger;
};

// The burst-ISP and GPU TNR7 switches and the external-TNR setting each give the instances a two-exposure ISP
// context; the threshold record's TNR trigger value is read for the TNR settings.
TEST_F(ResultsTest, ExtraIspContextsFollowTheirSwitches)
{
    const ContextCase cases[] = {
        {"none", 0, 0, 0xFFFFFFFF, false, false, false, 5},
        {"burst", 1, 0, 0xFFFFFFFF, true, false, false, 5},
        {"TNR7", 0, 1, 0xFFFFFFFF, false, true, false, 5},
        {"video enhancement 10", 0, 0, 10, false, false, true, 5},
        {"video enhancement 11, all", 1, 1, 11, true, true, true, 5},
        {"external TNR 1 has no context", 0, 0, 1, false, false, false, 5},
    };
    for (const ContextCase &c : cases)
    {
        SCOPED_TRACE(c.name);
        RestoreRegistry();
        IsolateRegistry();
        if (c.externalTnr != 0xFFFFFFFF)
        {
            RegistrySettings::CreateMachineKey(kTestSettingsPath);
            RegistrySettings::WriteMachineDword(kTestSettingsPath, L"EnableExternalTnr", c.externalTnr);
            RegistrySettings::DestroyInstance();
            RegistrySettings::ResetTable();
            RegistrySettings::Instance()->LoadAll();
        }
        ResultsController controller(&loop);
        controller.m_burstIspSwitch = c.burst;
        controller.SetStillPipelineFlags(0, 0, static_cast<BYTE>(c.tnr7), 0);
        ASSERT_EQ(loop.Start(&controller), S_OK);
        // Contexts by kind: 1 GPU TNR7, 2 burst ISP, 3 to 6 the program groups, 7 video enhancement.
        EXPECT_NE(controller.m_ispContexts[0], nullptr);
        EXPECT_EQ(controller.m_ispContexts[2] != nullptr, c.burstContext);
        EXPECT_EQ(controller.m_ispContexts[1] != nullptr, c.tnr7Context);
        EXPECT_EQ(controller.m_ispContexts[7] != nullptr, c.veContext);
        for (UINT32 group = 3; group <= 6; ++group)
            EXPECT_NE(controller.m_ispContexts[group], nullptr) << group;
        EXPECT_EQ(controller.m_tnrTriggerValue, c.trigger);
        // A rebuild of the contexts brings the same set back.
        controller.DeinitUloInstances(4);
        EXPECT_EQ(controller.m_ispContexts[2], nullptr);
        EXPECT_EQ(controller.InitUloInstances(4 | 64), S_OK);
        EXPECT_EQ(controller.m_ispContexts[2] != nullptr, c.burstContext);
        loop.Close();
        std::string why;
        ASSERT_TRUE(loop.Open(ORVEX_SIM_CAMERA, ctrl3a_loop::ReadFile(kNvm), &why)) << why;
    }
}

// The GPU still-TNR flag comes with a stream's state, after the controller made its instances: the next 3A run
// makes the GPU TNR7 context, and only that one (the others, which the pipeline may be using, stay as they are).
// The flag going off leaves the context; coming on again with it made makes no second one.
TEST_F(ResultsTest, TheGpuStillTnrFlagAfterTheStartMakesTheTnr7Context)
{
    ResultsController controller(&loop);
    ASSERT_EQ(loop.Start(&controller), S_OK);
    ASSERT_EQ(controller.m_ispContexts[1], nullptr) << "no flag at the start";
    ka_isp_vyr_context *const main = controller.m_ispContexts[0];
    ASSERT_NE(main, nullptr);
    controller.RunUlo(0);
    EXPECT_EQ(controller.m_ispContexts[1], nullptr) << "no flag, no context";
    controller.SetStillPipelineFlags(0, 0, 1, 1);
    controller.RunUlo(0);
    ka_isp_vyr_context *const made = controller.m_ispContexts[1];
    EXPECT_NE(made, nullptr);
    EXPECT_EQ(controller.m_ispContexts[0], main) << "the main context stays";
    controller.SetStillPipelineFlags(0, 0, 0, 1);
    controller.RunUlo(0);
    EXPECT_EQ(controller.m_ispContexts[1], made);
    controller.SetStillPipelineFlags(0, 0, 1, 1);
    controller.RunUlo(0);
    EXPECT_EQ(controller.m_ispContexts[1], made);
    loop.Close();
    std::string why;
    ASSERT_TRUE(loop.Open(ORVEX_SIM_CAMERA, ctrl3a_loop::ReadFile(kNvm), &why)) << why;
}

// The burst ISP is on unless EnablePlexa turns it off: a controller made with it started gets the burst context.
TEST_F(ResultsTest, TheBurstIspSwitchFollowsEnablePlexa)
{
    const struct
    {
        DWORD setting; // 0xFFFFFFFF: not set
        UINT32 burst;
    } cases[] = {{0xFFFFFFFF, 1}, {0, 0}, {1, 1}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.setting);
        RestoreRegistry();
        IsolateRegistry();
        if (c.setting != 0xFFFFFFFF)
            WriteTestSetting(L"EnablePlexa", c.setting, true);
        ResultsController controller(&loop);
        EXPECT_EQ(controller.m_burstIspSwitch, c.burst);
        ASSERT_EQ(loop.Start(&controller), S_OK);
        EXPECT_EQ(controller.m_ispContexts[2] != nullptr, c.burst != 0);
        loop.Close();
        std::string why;
        ASSERT_TRUE(loop.Open(ORVEX_SIM_CAMERA, ctrl3a_loop::ReadFile(kNvm), &why)) << why;
    }
}
} // namespace

namespace
{
// The characterisation's colour filter (a Bayer pattern on the simulated module) sets the crop alignment of the
// face and region paths when the library instances are made.
TEST_F(ResultsTest, InstancesTakeTheCropAlignmentFromTheColourFilter)
{
    ResultsController controller(&loop);
    EXPECT_EQ(controller.GetCropAlignment(), 0u);
    ASSERT_EQ(loop.Start(&controller), S_OK);
    EXPECT_EQ(controller.GetCropAlignment(), 1u) << "a uniform pattern of one set of channels";
}

// With the 3A runs off, the adaptors take the exposure of the AE result the caller hands over; without one they
// keep what they had.
TEST_F(ResultsTest, DisabledRunsHandTheAeResultToTheAdaptor)
{
    ResultsController controller(&loop);
    ka_ulo_ae_exposure_params params = {};
    ka_ulo_ae_exposure_result exposure = {};
    exposure.exposure = &params;
    ka_ulo_ae_results result = {};
    result.exposures = &exposure;
    result.num_exposures = 1;
    controller.DisableUloRuns(&result);
    EXPECT_EQ(controller.m_paInput.exposure, &params);
    controller.DisableUloRuns(nullptr);
    EXPECT_EQ(controller.m_paInput.exposure, &params);
    result.num_exposures = 0;
    ka_ulo_ae_exposure_params other = {};
    exposure.exposure = &other;
    controller.DisableUloRuns(&result);
    EXPECT_EQ(controller.m_paInput.exposure, &params) << "a result without exposures is not taken";
}

// The frame's entry reports the flash of this frame's AE result, also while the sensor exposure is held and the
// result is not applied.
TEST_F(ResultsTest, FrameEntryReportsThisRunsFlash)
{
    ResultsController controller(&loop);
    ASSERT_EQ(loop.Start(&controller), S_OK);
    controller.m_exposureHold = 1;
    controller.m_flashNow.status = 7;
    ctrl3a_loop::LoopFrame frame;
    ASSERT_TRUE(loop.Step(&frame));
    ASSERT_TRUE(frame.published);
    EXPECT_EQ(controller.m_flashNow.status, 7u) << "a held exposure applies no flash";
    IspFrameKey key = {};
    key.frameNumber = loop.Frame();
    IspSettingsEntry *entry = nullptr;
    bool fellBack = false;
    CIspSettingsQueue &queue = controller.GetFrameSettingsQueue();
    const UINT32 index = queue.GetEntryForFrame(&key, &entry, &fellBack);
    ASSERT_NE(index, kIspNoEntry);
    EXPECT_EQ(entry->flashStatus,
              controller.GetExposureHistoryEntry(static_cast<INT32>(controller.m_historyIndex))->flash.status);
    EXPECT_NE(entry->flashStatus, 7u);
    queue.ReleaseEntry(index, &entry);
}

// With EnableDravoControl the run writes the sensor simulator's command file: the mode size and the exposure and
// gain codes of this frame's first exposure; without it, no file.
TEST_F(ResultsTest, SensorSimulationCommandFile)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("orvex_ctrl3a_dravo_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "c");
    OrvexSetSysRoot(root.c_str());
    const fs::path file = root / "c" / "ProgramData" / "Orvex" / "Camera" / "CameraDravo" / "cmd.txt";
    for (DWORD setting : {0u, 1u})
    {
        SCOPED_TRACE(setting);
        fs::remove(file);
        WriteTestSetting(L"EnableDravoControl", setting, false);
        ResultsController controller(&loop);
        ASSERT_EQ(loop.Start(&controller), S_OK);
        ctrl3a_loop::LoopFrame frame;
        ASSERT_TRUE(loop.Step(&frame));
        ASSERT_EQ(fs::exists(file), setting != 0);
        if (setting != 0)
        {
            const ExposureHistoryEntry *entry =
                controller.GetExposureHistoryEntry(static_cast<INT32>(controller.m_historyIndex));
            std::ifstream in(file);
            const std::string text((std::istreambuf_iterator<char>(in)), {});
            const std::string expected =
                "[CameraSensorSimulation] width=" + std::to_string(controller.m_modeOutputSize[0]) +
                "\n[CameraSensorSimulation] height=" + std::to_string(controller.m_modeOutputSize[1]) +
                "\n[CameraSensorSimulation] exposure_value=" +
                std::to_string(entry->sensor[0].coarse_integration_time) +
                "\n[CameraSensorSimulation] gain_value=" + std::to_string(entry->sensor[0].analog_gain_code) + "\n";
            EXPECT_EQ(text, expected);
            EXPECT_NE(entry->sensor[0].coarse_integration_time, 0u);
        }
        loop.Close();
        std::string why;
        ASSERT_TRUE(loop.Open(ORVEX_SIM_CAMERA, ctrl3a_loop::ReadFile(kNvm), &why)) << why;
    }
    OrvexSetSysRoot(nullptr);
    fs::remove_all(root);
}
} // namespace

namespace
{
// The result paths write the transform's AE, AF and white-balance result events (ids 201 to 203) beside their
// traces.
TEST_F(ResultsTest, ResultsWriteTheirEvents)
{
    std::vector<USHORT> ids;
    EtwStartup();
    OrvexTraceSetSink(
        [](const ORVEX_TRACE_RECORD *record, void *context) {
            if (record->kind == OrvexTraceEvent && record->descriptor != nullptr)
                static_cast<std::vector<USHORT> *>(context)->push_back(record->descriptor->Id);
        },
        &ids);
    OrvexTraceEnableProvider(ORVEX_DMFT_PROVIDER_GUID, 0, ~0ull, 0);
    g_EnableETW = ETW_SWITCH_3A_RESULT;
    g_EnableExtraETWTraceLog = 1;
    {
        ResultsController controller(&loop);
        const ka_ulo_af_result af = AfResult(1, 2, 321);
        controller.ApplyAfResult(&af);
        const ka_ulo_awb_output awb = {0.5f, 0.7f, 0.5f, 0.7f, 5000, 0.5f};
        controller.OnAwbResult(awb);
        ka_ulo_ae_exposure_params params = {};
        params.exposure_time = 10000;
        ka_ulo_ae_sensor_params sensor = {};
        sensor.coarse_integration_time = 100;
        ka_ulo_ae_exposure_result exposure = {};
        exposure.exposure = &params;
        exposure.sensor_exposure = &sensor;
        ka_ulo_ae_results ae = {};
        ae.exposures = &exposure;
        ae.num_exposures = 1;
        controller.ApplyAeResult(&ae);
    }
    g_EnableETW = 0;
    g_EnableExtraETWTraceLog = 0;
    EtwShutdown();
    OrvexTraceReset();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), DMFT_EVENT_AF_RES.Id), 1);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), DMFT_EVENT_AWB_RES.Id), 1);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), DMFT_EVENT_AE_RES.Id), 1);
}
} // namespace

namespace
{
DEFINE_GUID(kVideoProcAmp, 0xC6E13360, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56);

std::vector<BYTE> Echo(ctrl3a_loop::SimCameraLoop &loop, ULONG index)
{
    KSP_NODE node = {};
    node.Property.Set = ORVEX_SIMCAMERA_3A_PROPSET;
    node.Property.Id = ORVEX_SIM3A_ECHO_ENTRY;
    node.Property.Flags = KSPROPERTY_TYPE_GET;
    node.NodeId = index;
    std::vector<BYTE> record(816);
    ULONG returned = 0;
    EXPECT_EQ(loop.Driver()->KsProperty(&node.Property, sizeof(node), record.data(), 816, &returned), S_OK);
    return record;
}

UINT32 WordAt(const std::vector<BYTE> &record, size_t offset)
{
    UINT32 word = 0;
    memcpy(&word, record.data() + offset, sizeof(word));
    return word;
}

// The flicker the AE detects goes to the driver as a processing-amplifier record (power-line frequency, id 13):
// the value, and control flags 1 (automatic) after it; a value equal to the last one sent sends nothing.
TEST_F(ResultsTest, DetectedFlickerIsEchoedAsAnAutomaticPowerLineFrequency)
{
    ResultsController controller(&loop);
    ASSERT_EQ(loop.Start(&controller), S_OK);
    const ULONG before = loop.Word(ORVEX_SIM3A_ECHOES);
    controller.m_aeInput.flicker_mode = 3; // automatic detection
    ctrl3a_loop::LoopFrame frame;
    for (UINT32 i = 0; i < 6; ++i)
        ASSERT_TRUE(loop.Step(&frame));
    const ULONG echoes = loop.Word(ORVEX_SIM3A_ECHOES);
    UINT32 flickerRecords = 0;
    for (ULONG i = before; i < echoes; ++i)
    {
        const std::vector<BYTE> record = Echo(loop, i);
        GUID set = {};
        memcpy(&set, record.data(), sizeof(set));
        if (!IsEqualGUID(set, kVideoProcAmp) || WordAt(record, 16) != 13)
            continue;
        ++flickerRecords;
        EXPECT_EQ(WordAt(record, 20), 2u) << "set";
        EXPECT_NE(WordAt(record, 24), 0u) << "the detected flicker";
        EXPECT_EQ(WordAt(record, 28), 1u) << "automatic";
    }
    EXPECT_GE(flickerRecords, 1u) << "the first detected value is sent";
    EXPECT_LT(flickerRecords, 6u) << "an unchanged value is not sent again";
}
} // namespace
