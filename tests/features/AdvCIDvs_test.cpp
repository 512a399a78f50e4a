// The stabilisation control: the pin configuration into the library's configuration (halves, margin 6, the 1.45
// cap, the 20 % rule, fine cells by setting 31, use case by motion source), the statistics ring and its refusals,
// the per-frame run, and zoom and region of interest on the library.
#include "dvs/dvs_state.h"
#include "features/AdvCIDvs.h"
#include "features_sim.h"

#include <gtest/gtest.h>

#include <vector>

using namespace features_test;

namespace
{
DvsPinConfiguration Pin(UINT32 inW, UINT32 inH, UINT32 outW, UINT32 outH, UINT32 marginX = 0, UINT32 marginY = 0)
{
    DvsPinConfiguration pin = {};
    pin.inputWidth = inW;
    pin.inputHeight = inH;
    pin.outputWidth = outW;
    pin.outputHeight = outH;
    pin.marginSumX = marginX;
    pin.marginSumY = marginY;
    pin.sensorWindow[2] = inW / 2;
    pin.sensorWindow[3] = inH / 2;
    pin.apply = 1;
    pin.frameRate = 30;
    return pin;
}

struct ConfigRow
{
    const char *what;
    DvsPinConfiguration pin;
    UINT32 cropRequired, enabled, motion;
    UINT32 useCase;
    INT32 envelopeX, envelopeY;
    UINT32 enabledAfter;
};

TEST(StabilisationControl, PinConfigurationBecomesTheLibraryConfiguration)
{
    const ConfigRow rows[] = {
        // The 1.45 cap: trunc(1.45 x 960) = 1392 visible columns of 1440, so 1440 - 1392 - 6 = 42.
        {"cap", Pin(2880, 1620, 1920, 1080), 1, 1, 0, 6, 42, 21, 1},
        {"gyroscope", Pin(2880, 1620, 1920, 1080), 1, 1, 16, 10, 42, 21, 1},
        {"not enabled", Pin(2880, 1620, 1920, 1080), 1, 0, 0, 0, 42, 21, 0},
        {"equal sizes", Pin(1920, 1080, 1920, 1080), 1, 1, 0, 0, 0, 0, 0},
        {"equal halves", Pin(1921, 1081, 1920, 1080), 1, 1, 0, 0, 0, 0, 0},
        {"one row more", Pin(1920, 1082, 1920, 1080), 1, 1, 0, 6, 0, 0, 1},
        // Zero margins, no crop needed: 20 % of 1920 is 384, the height follows the aspect; halved 192 and 105.
        {"20 % rule", Pin(1920, 1080, 1920, 1080), 0, 1, 0, 6, 192, 105, 1},
        // The size differences minus 6 beat the 20 % envelopes on both axes.
        {"differences", Pin(3840, 2160, 1280, 720), 0, 1, 0, 6, 1274, 714, 1},
        {"margins", Pin(1920, 1080, 1800, 1000, 100, 40), 1, 1, 0, 6, 44, 14, 1},
        {"margin at 6", Pin(1920, 1080, 1800, 1000, 12, 14), 1, 1, 0, 6, 0, 1, 1},
        {"margins stop the rule", Pin(1920, 1080, 1920, 1080, 24, 0), 0, 1, 0, 6, 6, 0, 1},
    };
    ScopedSettings settings;
    for (const ConfigRow &r : rows)
    {
        SCOPED_TRACE(r.what);
        CAdvCIDvs dvs;
        dvs.SetCropRequired(r.cropRequired);
        dvs.SetStabilisationEnabled(r.enabled);
        dvs.SetMotionMode(r.motion);
        EXPECT_EQ(dvs.ConfigurePin(r.pin), 0u) << "no library to configure";
        EXPECT_EQ(dvs.GetModeWord(), r.motion == 16 ? 10u : 6u);
        dvs.SetStabilisationEnabled(r.enabled);
        const ka_dvs_config_params c = dvs.BuildConfig(r.pin);
        EXPECT_EQ(c.use_case, r.useCase);
        EXPECT_EQ(c.envelope_x, r.envelopeX);
        EXPECT_EQ(c.envelope_y, r.envelopeY);
        EXPECT_EQ(dvs.GetStabilisationEnabled(), r.enabledAfter);
        EXPECT_EQ(c.in_width, static_cast<INT32>(r.pin.inputWidth / 2));
        EXPECT_EQ(c.out_height, r.pin.outputHeight / 2);
        EXPECT_EQ(c.margin_x, 6);
        EXPECT_EQ(c.fine_cell_width, 64) << "setting 31 is off";
        EXPECT_EQ(c.fine_cell_height, 32);
        EXPECT_FLOAT_EQ(c.limit_angle, 3.5f);
        EXPECT_EQ(c.frame_rate, 30);
    }
}

TEST(StabilisationControl, FineCellsOrientationAndInputWindow)
{
    ScopedSettings settings;
    settings.Write(L"EnablePostgdcV4", 1);
    CAdvCIDvs dvs;
    DvsPinConfiguration pin = Pin(2880, 1620, 1920, 1080);
    pin.inputWindowOffsetY = 40;
    struct Row
    {
        BYTE orientation;
        float m0, m4, m8;
    };
    for (const Row &r : {Row{4, 1, 1, 1}, Row{5, -1, -1, 1}, Row{0, 0, 0, 0}, Row{6, 0, 0, 0}})
    {
        pin.orientation = r.orientation;
        const ka_dvs_config_params c = dvs.BuildConfig(pin);
        EXPECT_EQ(c.fine_cell_width, 128);
        EXPECT_FLOAT_EQ(c.gyro_to_camera[0], r.m0);
        EXPECT_FLOAT_EQ(c.gyro_to_camera[4], r.m4);
        EXPECT_FLOAT_EQ(c.gyro_to_camera[8], r.m8);
        EXPECT_FLOAT_EQ(c.gyro_to_camera[1], 0.0f);
        EXPECT_EQ(c.input_window.y, -20);
        EXPECT_EQ(c.input_window.width, 1440);
        EXPECT_EQ(c.sensor_window.width, 1440);
    }
}

TEST(StabilisationControl, TheLibraryTakesThePinAndAMorphTable)
{
    CAdvCIDvs dvs;
    ASSERT_EQ(dvs.Init(nullptr, nullptr), S_OK);
    dvs.SetStabilisationEnabled(1);
    EXPECT_EQ(dvs.ConfigurePin(Pin(2880, 1620, 1920, 1080)), 1u);
    EXPECT_NE(dvs.GetMorphTable(), nullptr);
    // A pin the library refuses (an output below 64 working pixels) leaves the object unconfigured.
    EXPECT_EQ(dvs.ConfigurePin(Pin(2880, 1620, 100, 100)), 0u);
    dvs.Deinit();
    EXPECT_EQ(dvs.GetMorphTable(), nullptr);
}

// A factor of 0.5 reaches the library as the ratio 2; 2 as 0.5, which the library refuses: its zoom stays while
// the region-of-interest mode still goes to 0.
TEST(StabilisationControl, ZoomReachesTheLibraryInverted)
{
    CAdvCIDvs dvs;
    ASSERT_EQ(dvs.Init(nullptr, nullptr), S_OK);
    dvs.SetStabilisationEnabled(1);
    ASSERT_EQ(dvs.ConfigurePin(Pin(2880, 1620, 1920, 1080)), 1u);
    const ka_dvs_state *state = dvs.GetState();
    dvs.SetZoom(0.5f);
    EXPECT_FLOAT_EQ(dvs.GetZoomRatio(), 0.5f);
    const float zoomed = state->mesh.zoom_ratio;
    EXPECT_FLOAT_EQ(zoomed, 2.0f);
    const INT32 roi[4] = {200, 100, 1800, 1000};
    EXPECT_EQ(dvs.SetRoi(roi), 1u);
    EXPECT_EQ(state->mesh.roi_mode, 1u);
    EXPECT_EQ(dvs.GetCropRect()[2], 900);
    dvs.SetZoom(2.0f);
    EXPECT_FLOAT_EQ(state->mesh.zoom_ratio, zoomed) << "the library keeps its zoom";
    EXPECT_EQ(state->mesh.roi_mode, 0u);
    const INT32 outside[4] = {-4000, -4000, 9000, 9000};
    EXPECT_EQ(dvs.SetRoi(outside), 0u);
    EXPECT_EQ(state->mesh.roi_mode, 0u) << "a refused region leaves the mode";
    dvs.SetZoom(0.0f);
    EXPECT_FLOAT_EQ(dvs.GetZoomRatio(), 2.0f) << "no factor of 0";
}

// The ring keeps the last four records; a record larger than a slot is refused, never written past it.
TEST(StabilisationControl, StatisticsRingAndItsLimits)
{
    CAdvCIDvs dvs;
    std::vector<BYTE> record(kDvsStatisticsSize + 1, 0x3C);
    struct Row
    {
        UINT32 size;
        UINT32 frame;
        bool kept;
    };
    UINT32 written = 0;
    for (const Row &r :
         {Row{kDvsStatisticsSize, 1, true}, Row{kDvsStatisticsSize + 1, 2, false}, Row{16, 3, true},
          Row{kDvsStatisticsSize, 4, true}, Row{kDvsStatisticsSize, 5, true}, Row{kDvsStatisticsSize, 6, true}})
    {
        SCOPED_TRACE(r.frame);
        dvs.SetStatistics(record.data(), r.size, r.frame, r.frame * 1000ull);
        if (r.kept)
            ++written;
        const CAdvCIDvs::Slot &newest = dvs.GetSlot(dvs.GetIndex());
        EXPECT_EQ(newest.frameNumber, r.kept ? r.frame : r.frame - 1);
        EXPECT_EQ(dvs.GetIndex(), (written + 3) % 4);
    }
    // Frames 3 to 6 are kept; frame 1 was overwritten.
    for (UINT32 i = 0; i < 4; ++i)
        EXPECT_NE(dvs.GetSlot(i).frameNumber, 1u);
    dvs.SetStatistics(nullptr, 16, 7, 0);
    EXPECT_EQ(dvs.GetSlot(dvs.GetIndex()).frameNumber, 6u);
}

// A run that fails on the way keeps the previous record but clears its updated flag.
TEST(StabilisationControl, AFailedRunNeverLeavesAnOldCorrectionMarkedNew)
{
    CAdvCIDvs dvs;
    ASSERT_EQ(dvs.Init(nullptr, nullptr), S_OK);
    dvs.SetStabilisationEnabled(1);
    ASSERT_EQ(dvs.ConfigurePin(Pin(2880, 1620, 1920, 1080)), 1u);
    // No statistics of the requested frame: the run goes on without vectors.
    dvs.SetRequestedFrame(9);
    dvs.Execute(false, nullptr, nullptr, nullptr, nullptr, 0, 0);
    EXPECT_EQ(dvs.GetFailedRuns(), 0u);
    const ka_dvs_image_transformation before = dvs.GetImageTransformation();
    EXPECT_GE(before.count, 1u);
    EXPECT_EQ(before.updated, 1) << "a run that went through reports its correction as new";
    EXPECT_EQ(dvs.GetUpdatedRuns(), 1u);
    // Statistics of the frame but no ISP-control context to read them: the conversion fails.
    std::vector<BYTE> record(kDvsStatisticsSize, 0);
    dvs.SetStatistics(record.data(), kDvsStatisticsSize, 10, 0);
    dvs.SetRequestedFrame(10);
    dvs.Execute(false, nullptr, nullptr, nullptr, nullptr, 0, 0);
    EXPECT_EQ(dvs.GetFailedRuns(), 1u);
    EXPECT_EQ(dvs.GetImageTransformation().updated, 0);
    EXPECT_EQ(dvs.GetImageTransformation().count, before.count);
    // A skipped frame only runs the library.
    dvs.Execute(true, nullptr, nullptr, nullptr, nullptr, 0, 0);
    EXPECT_EQ(dvs.GetFailedRuns(), 1u);
    // Without a library every run fails.
    CAdvCIDvs idle;
    idle.Execute(true, nullptr, nullptr, nullptr, nullptr, 0, 0);
    EXPECT_EQ(idle.GetFailedRuns(), 1u);
    EXPECT_EQ(idle.GetImageTransformation().updated, 0);
}
} // namespace
