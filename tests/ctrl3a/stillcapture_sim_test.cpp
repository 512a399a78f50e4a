// The simulated camera's still-capture side: the flash lights the frames while it is on, the lens travels with
// its slew limit, the AF statistic peaks at one lens position, and the driver configuration and table lists
// (ids 11, 13, 17) are taken and logged; the controller's start-up configuration reaches it.
#include "ctrl3a_loop_controller.h"

#include "ctrl3a/AdvCI3A.h"
#include "ctrl3a/CpfStore.h"

#include <platform/sysinfo.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Now on the performance clock in 100-ns units, the clock the camera stamps its frames with.
LONGLONG Now100ns()
{
    LARGE_INTEGER counter = {}, frequency = {};
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<LONGLONG>(static_cast<__int128>(counter.QuadPart) * 10000000 / frequency.QuadPart);
}

DEFINE_GUID(kFlashSet, 0x0C2AF61E, 0xCF2A, 0x481C, 0xA7, 0xA3, 0xAA, 0x61, 0xEA, 0xD1, 0xDA, 0xB2);
DEFINE_GUID(kSensorSet, 0x7DDC061D, 0xC83E, 0x463B, 0xBD, 0xD8, 0x35, 0xFE, 0xB9, 0x21, 0xA2, 0x5A);

class StillSimTest : public ctrl3a_loop::SimLoopTest
{
  protected:
    // Renders one frame without a controller and answers what the sensor used; the statistics stay in `stats`.
    Sim3AFrameInfo Render()
    {
        stats.resize(kSim3AStatisticsSize);
        ULONG returned = 0;
        EXPECT_EQ(loop.Knob(ORVEX_SIM3A_RENDER, stats.data(), kSim3AStatisticsSize, KSPROPERTY_TYPE_GET, &returned),
                  S_OK);
        ++frame;
        return loop.FrameInfo(frame);
    }
    HRESULT Set(REFGUID set, ULONG id, void *data, ULONG size)
    {
        KSPROPERTY property = {};
        property.Set = set;
        property.Id = id;
        property.Flags = KSPROPERTY_TYPE_SET;
        ULONG returned = 0;
        return loop.Driver()->KsProperty(&property, sizeof(property), data, size, &returned);
    }
    HRESULT Get(REFGUID set, ULONG id, void *data, ULONG size)
    {
        KSPROPERTY property = {};
        property.Set = set;
        property.Id = id;
        property.Flags = KSPROPERTY_TYPE_GET;
        ULONG returned = 0;
        return loop.Driver()->KsProperty(&property, sizeof(property), data, size, &returned);
    }
    HRESULT FlashMode(UINT32 mode)
    {
        UINT32 value[2] = {3, mode};
        return Set(kFlashSet, 0, value, sizeof(value));
    }
    // The sum of the AF record (the first of the frame's statistics records) as a sharpness measure.
    double AfSum() const
    {
        double sum = 0.0;
        for (size_t i = 0; i + 4 <= 28688; i += 4)
        {
            UINT32 w;
            std::memcpy(&w, stats.data() + i, 4);
            sum += w;
        }
        return sum;
    }
    bool Logged(REFGUID set, ULONG id)
    {
        for (const Sim3ARequest &r : ReadSim3ALog(loop.Driver()))
            if (IsEqualGUID(r.set, set) && r.id == id)
                return true;
        return false;
    }
    std::vector<BYTE> stats;
    UINT32 frame = 0;
};

// The torch adds a known brightness to the scene, the flash one by its power: on (mode 1) it is the pre-flash,
// frame after frame; turned off from it, it fires its main flash on the next frame alone, whose start the time stamp
// gives; off, the frames are as before. Each lit frame's statistics word says which flash lit it.
TEST_F(StillSimTest, FlashLightsTheNextFramesWhileOn)
{
    Render();
    const float dark = Render().mean;
    ASSERT_GT(dark, 5.0f);
    ASSERT_EQ(FlashMode(2), S_OK);
    const Sim3AFrameInfo torch = Render();
    EXPECT_NEAR(torch.mean / dark, 1.0f + kSim3ATorchBrightness, 0.1f);
    EXPECT_EQ(torch.flashWord, 0u) << "the torch is no flash";
    UINT32 power = 50;
    ASSERT_EQ(Set(kFlashSet, 1, &power, sizeof(power)), S_OK);
    ASSERT_EQ(FlashMode(1), S_OK);
    const Sim3AFrameInfo pre = Render();
    EXPECT_NEAR(pre.mean / dark, 1.0f + kSim3AMainFlashBrightness * 0.5f, 0.15f);
    EXPECT_EQ(pre.flashWord, kSim3AStatsPreFlash);
    Render();
    UINT64 stamp = 1;
    ASSERT_EQ(Get(kFlashSet, 3, &stamp, sizeof(stamp)), S_OK);
    EXPECT_EQ(stamp, 0u) << "no main flash has fired yet";
    ASSERT_EQ(FlashMode(0), S_OK);
    // The main flash's frame is stamped on the system clock when it starts, as the frames are.
    const LONGLONG before = Now100ns();
    const Sim3AFrameInfo main = Render();
    const LONGLONG after = Now100ns();
    EXPECT_NEAR(main.mean / dark, 1.0f + kSim3AMainFlashBrightness * 0.5f, 0.15f);
    EXPECT_EQ(main.flashWord, kSim3AStatsMainFlash);
    ASSERT_EQ(Get(kFlashSet, 3, &stamp, sizeof(stamp)), S_OK);
    EXPECT_GE(static_cast<LONGLONG>(stamp), before);
    EXPECT_LE(static_cast<LONGLONG>(stamp), after);
    const Sim3AFrameInfo unlit = Render();
    EXPECT_NEAR(unlit.mean / dark, 1.0f, 0.05f);
    EXPECT_EQ(unlit.flashWord, 0u);
    // Off from off fires nothing.
    ASSERT_EQ(FlashMode(0), S_OK);
    EXPECT_NEAR(Render().mean / dark, 1.0f, 0.05f);
    Sim3AFlashState state = {};
    ULONG returned = 0;
    ASSERT_EQ(loop.Knob(ORVEX_SIM3A_FLASH_STATE, &state, sizeof(state), KSPROPERTY_TYPE_GET, &returned), S_OK);
    EXPECT_EQ(state.torchFrames, 1u);
    EXPECT_EQ(state.preFlashFrames, 2u);
    EXPECT_EQ(state.mainFrames, 1u);
    EXPECT_EQ(state.firstMainFrame, main.frame);
    EXPECT_EQ(state.modeSets, 4u);
    // The flash log names each lit frame and its light, as the sensor exposed it.
    const std::vector<Sim3AFlashLogEntry> log = ReadSim3AFlashLog(loop.Driver());
    ASSERT_EQ(log.size(), 4u);
    struct Lit
    {
        UINT32 frame, light;
        float level;
    };
    const Lit lit[] = {{torch.frame, kSim3ALightTorch, kSim3ATorchBrightness},
                       {pre.frame, kSim3ALightPreFlash, kSim3AMainFlashBrightness * 0.5f},
                       {pre.frame + 1, kSim3ALightPreFlash, kSim3AMainFlashBrightness * 0.5f},
                       {main.frame, kSim3ALightMainFlash, kSim3AMainFlashBrightness * 0.5f}};
    for (size_t i = 0; i < log.size(); ++i)
    {
        EXPECT_EQ(log[i].frame, lit[i].frame) << i;
        EXPECT_EQ(log[i].light, lit[i].light) << i;
        EXPECT_FLOAT_EQ(log[i].level, lit[i].level) << i;
    }
    EXPECT_EQ(static_cast<UINT64>(log[3].exposedAt), stamp) << "the main flash's frame, as its time stamp says";
    // One past the kept entries there is none.
    KSP_NODE node = {};
    node.Property.Set = ORVEX_SIMCAMERA_3A_PROPSET;
    node.Property.Id = ORVEX_SIM3A_FLASH_LOG_ENTRY;
    node.Property.Flags = KSPROPERTY_TYPE_GET;
    node.NodeId = static_cast<ULONG>(log.size());
    Sim3AFlashLogEntry past = {};
    EXPECT_EQ(loop.Driver()->KsProperty(&node.Property, sizeof(node), &past, sizeof(past), &returned),
              HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
    UINT32 bad[2] = {3, 7};
    EXPECT_EQ(Set(kFlashSet, 0, bad, sizeof(bad)), E_INVALIDARG);
}

// The flash log keeps the last kSim3AFlashLogKept lit frames: full, it holds every one; one more drops the oldest.
// The count goes on; unlit frames add nothing.
TEST_F(StillSimTest, FlashLogKeepsTheLastLitFrames)
{
    Render();
    ASSERT_EQ(FlashMode(2), S_OK);
    for (ULONG i = 0; i < kSim3AFlashLogKept; ++i)
        Render();
    std::vector<Sim3AFlashLogEntry> log = ReadSim3AFlashLog(loop.Driver());
    ASSERT_EQ(log.size(), kSim3AFlashLogKept);
    EXPECT_EQ(log.front().frame, 2u);
    EXPECT_EQ(log.back().frame, 1u + kSim3AFlashLogKept);
    Render();
    ASSERT_EQ(FlashMode(0), S_OK);
    Render();
    log = ReadSim3AFlashLog(loop.Driver());
    ASSERT_EQ(log.size(), kSim3AFlashLogKept);
    EXPECT_EQ(log.front().frame, 3u) << "the oldest went";
    EXPECT_EQ(log.back().frame, 2u + kSim3AFlashLogKept);
    ULONG count = 0, returned = 0;
    ASSERT_EQ(loop.Knob(ORVEX_SIM3A_FLASH_LOG_COUNT, &count, sizeof(count), KSPROPERTY_TYPE_GET, &returned), S_OK);
    EXPECT_EQ(count, kSim3AFlashLogKept + 1);
}

// With a slew limit the lens travels a bounded distance per frame after the sensor delay.
TEST_F(StillSimTest, LensTravelsAtMostTheSlewPerFrame)
{
    ULONG slew = 60;
    ASSERT_EQ(loop.Knob(ORVEX_SIM3A_LENS_SLEW, &slew, sizeof(slew)), S_OK);
    Render();
    INT32 lens = 700;
    ASSERT_EQ(Set(kSensorSet, 3, &lens, sizeof(lens)), S_OK);
    std::vector<INT32> seen;
    for (int i = 0; i < 6; ++i)
        seen.push_back(Render().lensPosition);
    EXPECT_EQ(seen, (std::vector<INT32>{500, 560, 620, 680, 700, 700}));
}

// A lens position applies the lens delay's frames on (1: the next frame started, as a voice coil moves); without
// one it follows the exposure delay (2); 8 is the longest delay taken, 9 is refused.
TEST_F(StillSimTest, ALensPositionAppliesAfterTheLensDelay)
{
    Render();
    INT32 before = 500;
    const struct
    {
        ULONG delay;
        INT32 lens;
        int shownFrom; // the render after the command that shows it first
    } cases[] = {{0, 700, 2}, {1, 300, 1}, {8, 600, 8}, {0, 400, 2}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.delay);
        ULONG delay = c.delay;
        ASSERT_EQ(loop.Knob(ORVEX_SIM3A_LENS_DELAY, &delay, sizeof(delay)), S_OK);
        INT32 lens = c.lens;
        ASSERT_EQ(Set(kSensorSet, 3, &lens, sizeof(lens)), S_OK);
        for (int n = 1; n <= 9; ++n)
            EXPECT_EQ(Render().lensPosition, n < c.shownFrom ? before : c.lens) << "render " << n;
        before = c.lens;
    }
    ULONG tooLong = 9;
    EXPECT_EQ(loop.Knob(ORVEX_SIM3A_LENS_DELAY, &tooLong, sizeof(tooLong)), E_INVALIDARG);
}

// The AF statistic is largest with the lens at the focus peak, and falls off on either side.
TEST_F(StillSimTest, AfStatisticPeaksAtTheFocusPosition)
{
    ULONG peak = 300;
    ASSERT_EQ(loop.Knob(ORVEX_SIM3A_FOCUS_PEAK, &peak, sizeof(peak)), S_OK);
    ULONG delay = 1;
    ASSERT_EQ(loop.Knob(ORVEX_SIM3A_EXPOSURE_DELAY, &delay, sizeof(delay)), S_OK);
    std::vector<double> sums;
    for (INT32 lens : {100, 200, 300, 400, 500})
    {
        ASSERT_EQ(Set(kSensorSet, 3, &lens, sizeof(lens)), S_OK);
        ASSERT_EQ(Render().lensPosition, lens);
        sums.push_back(AfSum());
    }
    std::string seen;
    for (double s : sums)
        seen += std::to_string(s) + " ";
    EXPECT_LT(sums[0], sums[1]) << seen;
    EXPECT_LT(sums[1], sums[2]) << seen;
    EXPECT_GT(sums[2], sums[3]) << seen;
    EXPECT_GT(sums[3], sums[4]) << seen;
}

// The driver configuration (id 11) and the table lists (ids 13, 17) are taken and logged; a configuration of
// another size is refused.
TEST_F(StillSimTest, DriverConfigurationAndTableListsAreTaken)
{
    BYTE config[kSim3ADriverConfigSize] = {};
    config[0] = 9;
    ASSERT_EQ(Set(kSensorSet, 11, config, sizeof(config)), S_OK);
    BYTE back[kSim3ADriverConfigSize] = {};
    ULONG returned = 0;
    ASSERT_EQ(loop.Knob(ORVEX_SIM3A_DRIVER_CONFIG, back, sizeof(back), KSPROPERTY_TYPE_GET, &returned), S_OK);
    EXPECT_EQ(std::memcmp(config, back, sizeof(config)), 0);
    EXPECT_EQ(Set(kSensorSet, 11, config, 32), E_INVALIDARG);
    BYTE list[4 + 16] = {2};
    ASSERT_EQ(Set(kSensorSet, 13, list, sizeof(list)), S_OK);
    EXPECT_EQ(loop.Word(ORVEX_SIM3A_TUNING_LIST13), sizeof(list));
    ASSERT_EQ(Set(kSensorSet, 17, list, 12), S_OK);
    EXPECT_EQ(loop.Word(ORVEX_SIM3A_TUNING_LIST), 12u);
    EXPECT_TRUE(Logged(kSensorSet, 11));
    EXPECT_TRUE(Logged(kSensorSet, 13));
    EXPECT_TRUE(Logged(kSensorSet, 17));
}

class ConfigController : public ctrl3a_loop::LoopControllerBase
{
  public:
    using LoopControllerBase::LoopControllerBase;
    using LoopControllerBase::m_flashNow;
    using LoopControllerBase::m_statsExposureCount;
};

// The flash capture's steps count the frames whose statistics carry the flash they were lit with; the second one
// sends the main flash's power and mode to the driver again even when neither changed, and no other step does.
TEST_F(StillSimTest, TheFlashCapturesSecondStepSendsTheMainFlashAgain)
{
    ConfigController controller(&loop);
    ASSERT_EQ(loop.Start(&controller), S_OK);
    controller.m_flashNow = {2, 60};
    controller.m_statsExposureCount = 2;
    auto flashSets = [&] {
        std::vector<ULONG> ids;
        for (const Sim3ARequest &r : ReadSim3ALog(loop.Driver()))
            if (IsEqualGUID(r.set, kFlashSet) && (r.flags & KSPROPERTY_TYPE_SET) != 0)
                ids.push_back(r.id);
        return ids;
    };
    struct Step
    {
        UINT32 counter;
        std::vector<ULONG> sent; // power (id 1) before mode (id 0)
    } const steps[] = {{1, {}}, {2, {1, 0}}, {3, {}}};
    for (const Step &step : steps)
    {
        ASSERT_EQ(loop.Knob(ORVEX_SIM3A_RESET_LOG, nullptr, 0), S_OK);
        controller.StepFlashCapture();
        ASSERT_EQ(controller.GetFlashStepCounter(), step.counter);
        EXPECT_EQ(flashSets(), step.sent) << "step " << step.counter;
    }
    // Statistics lit by another flash than the current status count no step.
    controller.m_statsExposureCount = 3;
    controller.StepFlashCapture();
    EXPECT_EQ(controller.GetFlashStepCounter(), 3u);
}

// The camera record is the loaded tuning file's record set read as words: its kinds mask the flags, the nodes'
// values the words each kind names; with no tuning file there is none.
TEST_F(StillSimTest, CameraRecordComesFromTheTuningFilesRecordSet)
{
    ConfigController controller(&loop);
    ASSERT_EQ(loop.Start(&controller), S_OK);
    TuningRecordSet *set = controller.GetTuningRecords();
    ASSERT_NE(set, nullptr);
    TuningRecordSet saved = *set;
    set->kindsMask = 0x1 | 0x4 | 0x8 | 0x80 | 0x100;
    set->node106[0] = 11, set->node106[1] = 22;
    set->node108[0] = 0x15, set->node108[1] = 1;
    set->node109[0] = 60, set->node109[1] = 30;
    set->node105[0] = 100, set->node105[1] = 800;
    set->node113Count = 1;
    set->node113[0] = {1, 2, 3, 4, 5};
    controller.LoadCameraRecord();
    const std::vector<UINT32> &r = controller.GetCameraRecord();
    ASSERT_GE(r.size(), 99u);
    EXPECT_EQ(r[0], set->kindsMask);
    EXPECT_EQ((std::vector<UINT32>{r[1], r[2], r[3], r[4], r[5], r[6]}),
              (std::vector<UINT32>{11, 22, 0x15, 1, 60, 30}));
    EXPECT_EQ(r[91], 100u);
    EXPECT_EQ(r[92], 800u);
    EXPECT_EQ(r[93], 1u);
    EXPECT_EQ((std::vector<UINT32>(r.begin() + 94, r.begin() + 99)), (std::vector<UINT32>{1, 2, 3, 4, 5}));
    // The drop rate of the frame-rate pair (60 / 30).
    ASSERT_EQ(controller.ApplyCmcCameraRecord(), S_OK);
    EXPECT_EQ(controller.GetDropRate(), 2u);
    *set = saved;
}

// The controller's sensor-driver configuration from the camera record reaches the driver: flags, the record's
// words, the ISO range and mask and the lens range of a generic module.
TEST_F(StillSimTest, ControllerSendsTheCameraRecordConfiguration)
{
    ConfigController controller(&loop);
    ASSERT_EQ(loop.Start(&controller), S_OK);
    std::vector<UINT32> record(95, 0);
    record[0] = 0x81; // words 1 and 2, the ISO range
    record[1] = 11;
    record[2] = 22;
    record[91] = 100;
    record[92] = 800;
    controller.SetCameraRecord(record.data(), static_cast<UINT32>(record.size()));
    ASSERT_EQ(controller.SendSensorDriverConfig(), S_OK);
    BYTE block[kSim3ADriverConfigSize] = {};
    ULONG returned = 0;
    ASSERT_EQ(loop.Knob(ORVEX_SIM3A_DRIVER_CONFIG, block, sizeof(block), KSPROPERTY_TYPE_GET, &returned), S_OK);
    auto u32 = [&](size_t at) {
        UINT32 v;
        std::memcpy(&v, block + at, 4);
        return v;
    };
    EXPECT_EQ(u32(0), 1u | 4u | 8u);
    EXPECT_EQ(u32(24), 11u);
    EXPECT_EQ(u32(28), 22u);
    EXPECT_EQ(u32(40), 100u);
    EXPECT_EQ(u32(44), 800u);
    UINT64 mask = 0;
    std::memcpy(&mask, block + 48, 8);
    EXPECT_EQ(mask, 0x79u);
    EXPECT_EQ(u32(56), 700u);
    EXPECT_EQ(u32(60), 100u);
    EXPECT_EQ(controller.GetFocusRangeMaximum(), 700u);
    // A record too short for the ISO words keeps the default range.
    record.resize(10);
    controller.SetCameraRecord(record.data(), static_cast<UINT32>(record.size()));
    ASSERT_EQ(controller.SendSensorDriverConfig(), S_OK);
    ASSERT_EQ(loop.Knob(ORVEX_SIM3A_DRIVER_CONFIG, block, sizeof(block), KSPROPERTY_TYPE_GET, &returned), S_OK);
    EXPECT_EQ(u32(0), 1u | 8u);
    EXPECT_EQ(u32(44), 3200u);
}

// The one-shot exposure measurement sends the AE run's exposure to the sensor at once, its time in 100 ns.
TEST_F(StillSimTest, ExposureMeasurementSendsTheExposure)
{
    ConfigController controller(&loop);
    ASSERT_EQ(loop.Start(&controller), S_OK);
    ctrl3a_loop::LoopFrame f;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(loop.Step(&f));
    BYTE zero[kSim3AExposureRecordSize] = {};
    ULONG returned = 0;
    ASSERT_EQ(loop.Knob(ORVEX_SIM3A_RESET_LOG, nullptr, 0), S_OK);
    controller.RunExposureMeasurement();
    BYTE last[kSim3AExposureRecordSize] = {};
    ASSERT_EQ(loop.Knob(ORVEX_SIM3A_LAST_EXPOSURE, last, sizeof(last), KSPROPERTY_TYPE_GET, &returned), S_OK);
    EXPECT_NE(std::memcmp(last, zero, sizeof(zero)), 0);
    UINT32 time100ns = 0;
    std::memcpy(&time100ns, last + 16, 4);
    EXPECT_GT(time100ns, 0u);
    EXPECT_EQ(time100ns % 10, 0u);
    EXPECT_TRUE(Logged(kSensorSet, 0));
}

} // namespace
