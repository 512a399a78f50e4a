// Exposure brackets on the simulated camera: the EV list of 3, 4 and 5 brackets, each bracket computed with AE at
// its EV, sent to the sensor as an id-0 exposure in the order 0, c-1, ..., 1, and in effect two frames later, where
// the rendered statistics show the bracket's exposure.
#include "ctrl3a_loop_controller.h"

#include "ctrl3a/AdvCI3A.h"
#include "features/AdvCIFeatures.h"
#include "tests/features/hid_sensor_feed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
DEFINE_GUID(kSensorSet, 0x7DDC061D, 0xC83E, 0x463B, 0xBD, 0xD8, 0x35, 0xFE, 0xB9, 0x21, 0xA2, 0x5A);

class BracketController : public ctrl3a_loop::LoopControllerBase
{
  public:
    using CAdvCI3A::m_hidSensorKind;
    using CAdvCI3A::m_hidSensorService;
    using CAdvCI3ABase::m_useCaseMode;
    using LoopControllerBase::LoopControllerBase;
    void RequestBrackets(UINT32 count)
    {
        CameraControlFields &c = MutableCameraControls();
        const UINT32 words[2] = {1, count};
        std::memcpy(c.bracketing, words, sizeof(words));
    }
};

class BracketingSimTest : public ctrl3a_loop::SimLoopTest
{
  protected:
    void SetUp() override
    {
        SimLoopTest::SetUp();
        ASSERT_EQ(loop.Start(&controller), S_OK);
        // Let AE settle on the scene.
        ctrl3a_loop::LoopFrame frame;
        for (int i = 0; i < 40; ++i)
            ASSERT_TRUE(loop.Step(&frame));
    }
    // Renders a frame without handing it to the controller (so nothing but the brackets reaches the sensor).
    Sim3AFrameInfo Render()
    {
        std::vector<BYTE> stats(kSim3AStatisticsSize);
        ULONG returned = 0;
        EXPECT_EQ(loop.Knob(ORVEX_SIM3A_RENDER, stats.data(), kSim3AStatisticsSize, KSPROPERTY_TYPE_GET, &returned),
                  S_OK);
        return loop.FrameInfo(++rendered);
    }
    // The id-0 exposure sends the driver logged.
    ULONG ExposureSends()
    {
        ULONG n = 0;
        for (const Sim3ARequest &r : ReadSim3ALog(loop.Driver()))
            if (IsEqualGUID(r.set, kSensorSet) && r.id == 0 && (r.flags & KSPROPERTY_TYPE_SET) != 0 && SUCCEEDED(r.hr))
                ++n;
        return n;
    }
    BracketController controller{&loop};
    UINT32 rendered = 40;
};

TEST_F(BracketingSimTest, EvListsOfThreeToFiveBrackets)
{
    const struct
    {
        UINT32 useThree, requested;
        std::vector<float> ev;
    } cases[] = {
        {1, 5, {-2.0f, 0.0f, 2.0f}},
        {0, 3, {-2.0f, 0.0f, 2.0f}},
        {0, 4, {-2.0f, -0.6667f, 0.6667f, 2.0f}},
        {0, 5, {-2.0f, -1.0f, 0.0f, 1.0f, 2.0f}},
        {0, 9, {-2.0f, -1.0f, 0.0f, 1.0f, 2.0f}}, // more than the record holds: five
    };
    for (const auto &c : cases)
    {
        controller.RequestBrackets(c.requested);
        ASSERT_EQ(controller.PrepareEvBracketing(c.useThree), S_OK);
        const CAdvCI3A::BracketingRecord &b = controller.GetBracketing();
        ASSERT_EQ(b.count, c.ev.size()) << "requested " << c.requested;
        EXPECT_EQ(b.cursor, 0u);
        for (UINT32 k = 0; k < b.count; ++k)
            EXPECT_NEAR(b.ev[k], c.ev[k], 1e-3f) << "bracket " << k;
        // Longer exposures for higher EV.
        for (UINT32 k = 1; k < b.count; ++k)
            EXPECT_GE(b.params[k].exposure_time * b.params[k].analog_gain * b.params[k].digital_gain,
                      b.params[k - 1].exposure_time * b.params[k - 1].analog_gain * b.params[k - 1].digital_gain);
    }
    // The EV compensation is back where it was.
    float ev = 1.0f;
    ASSERT_EQ(controller.GetExposureCompensation(&ev), S_OK);
    EXPECT_EQ(ev, 0.0f);
}

// Brackets around an EV compensation already set: one that would lie past -2 or +2 EV, which the control refuses,
// is taken at the bound, not at the EV the bracket before left (which would give two equal brackets).
TEST_F(BracketingSimTest, BracketsPastTheEvRangeAreTakenAtItsBound)
{
    const struct
    {
        float current;
        float taken[3]; // the EV each bracket's exposure is metered at
    } cases[] = {{1.0f, {-1.0f, 1.0f, 2.0f}}, {-1.5f, {-2.0f, -1.5f, 0.5f}}, {0.0f, {-2.0f, 0.0f, 2.0f}}};
    for (const auto &c : cases)
    {
        ASSERT_EQ(controller.SetExposureCompensation(c.current), S_OK);
        ASSERT_EQ(controller.PrepareEvBracketing(1), S_OK);
        const CAdvCI3A::BracketingRecord &b = controller.GetBracketing();
        ASSERT_EQ(b.count, 3u);
        auto total = [&b](UINT32 k) {
            return static_cast<double>(b.params[k].exposure_time) * b.params[k].analog_gain * b.params[k].digital_gain;
        };
        for (UINT32 k = 1; k < 3; ++k)
            EXPECT_NEAR(total(k) / total(k - 1), std::exp2(c.taken[k] - c.taken[k - 1]), 0.15)
                << "EV " << c.current << " bracket " << k;
        float ev = 9.0f;
        ASSERT_EQ(controller.GetExposureCompensation(&ev), S_OK);
        EXPECT_EQ(ev, c.current);
    }
}

// Five brackets reach the sensor in the order 0, 4, 3, 2, 1, each in effect two frames after it was sent, and
// the frames' brightness follows their EV; a sixth send fails without reaching the driver.
TEST_F(BracketingSimTest, BracketsReachTheSensorInOrderTwoFramesLater)
{
    controller.RequestBrackets(5);
    ASSERT_EQ(controller.PrepareEvBracketing(0), S_OK);
    const CAdvCI3A::BracketingRecord b = controller.GetBracketing();
    ASSERT_EQ(b.count, 5u);
    const ULONG sendsBefore = ExposureSends();
    const UINT32 order[] = {0, 4, 3, 2, 1};
    const UINT32 firstSentAfter = rendered;
    for (UINT32 i = 0; i < 5; ++i)
    {
        ASSERT_EQ(controller.SendBracketExposure(), S_OK) << i;
        controller.ApplyNextBracket();
        Render();
    }
    EXPECT_EQ(controller.SendBracketExposure(), E_FAIL);
    EXPECT_EQ(ExposureSends() - sendsBefore, 5u);
    Render();
    Render();
    std::vector<float> meanOfBracket(5, 0.0f);
    for (UINT32 i = 0; i < 5; ++i)
    {
        const UINT32 k = order[i];
        // Sent after frame firstSentAfter + i: in effect from two frames later.
        const Sim3AFrameInfo info = loop.FrameInfo(firstSentAfter + i + 2);
        const ka_ulo_ae_sensor_params &s = b.sensor[k];
        const UINT16 words[6] = {s.fine_integration_time, s.coarse_integration_time,
                                 s.analog_gain_code,      s.digital_gain_code,
                                 s.line_length,           s.frame_length};
        EXPECT_EQ(std::memcmp(info.record, words, sizeof(words)), 0) << "bracket " << k;
        UINT32 time = 1;
        std::memcpy(&time, info.record + 16, sizeof(time));
        EXPECT_EQ(time, 0u) << "brackets go without an exposure time";
        meanOfBracket[k] = info.mean;
        // The frame before it still shows the previous exposure.
        if (i > 0)
        {
            EXPECT_NE(std::memcmp(loop.FrameInfo(firstSentAfter + i + 1).record, words, sizeof(words)), 0);
        }
    }
    for (UINT32 k = 1; k < 5; ++k)
        EXPECT_GT(meanOfBracket[k], meanOfBracket[k - 1]) << "bracket " << k;
    // -2 EV is about a quarter of the 0 EV frame's level.
    EXPECT_NEAR(meanOfBracket[0] / meanOfBracket[2], 0.25f, 0.1f);
}

// A bracketed still capture sends its first bracket to the sensor as the capture starts (the later brackets follow
// frame by frame), and it is in effect two frames later.
TEST_F(BracketingSimTest, StillCaptureStartSendsTheFirstBracket)
{
    controller.RequestBrackets(3);
    const ULONG sendsBefore = ExposureSends();
    const UINT32 sentAfter = rendered;
    CAdvCI3A::StillTriggerRequest request = {};
    request.mode = 256; // a photo sequence starts without a focus or exposure wait
    controller.TriggerStillCapture(&request);
    EXPECT_EQ(controller.GetCapturePending(), 0u) << "the capture started";
    const CAdvCI3A::BracketingRecord b = controller.GetBracketing();
    ASSERT_EQ(b.count, 3u);
    EXPECT_EQ(ExposureSends() - sendsBefore, 1u);
    Render();
    Render();
    const ka_ulo_ae_sensor_params &s = b.sensor[0];
    const UINT16 words[6] = {s.fine_integration_time, s.coarse_integration_time,
                             s.analog_gain_code,      s.digital_gain_code,
                             s.line_length,           s.frame_length};
    EXPECT_EQ(std::memcmp(loop.FrameInfo(sentAfter + 2).record, words, sizeof(words)), 0) << "bracket 0 first";
}

// The stabilisation's timing on the simulated sensor: the running mode's id-7 record gives the readout against
// the frame time, and the first run with a motion sensor reads the clock frequency from the driver.
TEST_F(BracketingSimTest, StabilisationTakesTheModeTimingAndTheDriverClock)
{
    CAdvCIDvs *dvs = controller.GetDvs(1);
    ASSERT_NE(dvs, nullptr);
    // Mode 1: 422.4 MHz, lines of 4400 pixels, frames of 3200 lines (33,333 us); 1600 lines read in 16,666 us.
    const UINT32 in[2] = {1920, 1600}, out[2] = {1920, 1080};
    ASSERT_EQ(controller.SetDvsStreamGeometry(1, in, out, 1, nullptr), S_OK);
    EXPECT_NEAR(dvs->GetConfiguration().readoutRatio, 0.5f, 0.001f);
    EXPECT_EQ(dvs->GetConfiguration().frameRate, 30u);

    auto *service = reinterpret_cast<CHIDSensorService *>(controller.m_hidSensorService);
    ASSERT_NE(service, nullptr);
    const MotionSensorReading reading = {0.1, 0.2, 0.3, 10000000};
    HidSensorFeed feed(service);
    ASSERT_EQ(feed.FeedReadings(kHidGyroSensor, &reading, 1), S_OK);
    controller.m_hidSensorKind = 16;
    controller.m_useCaseMode[0] = 2;
    EXPECT_EQ(controller.GetClockFrequency(), 0.0);
    controller.RunDvsForStream(1, 0, 7, 20000000);
    EXPECT_EQ(controller.GetClockFrequency(), kSim3AClockFrequency);
    EXPECT_EQ(dvs->GetRuns(), 1u);
    ASSERT_TRUE(dvs->GetLastRun().hadMotion);
    EXPECT_EQ(dvs->GetLastRun().motion.gyro.count, 1u);
    EXPECT_EQ(controller.GetGyroSamples()[0].time, 1u);
    controller.m_useCaseMode[0] = 0;
}
} // namespace

namespace
{
// A bracket whose AE had nothing to meter holds one exposure for every EV: it is spread by EV in integration time,
// held to the sensor's 16-bit line count at both ends; a bracket with any exposure of its own is left alone.
TEST(UnmeteredBracket, SpreadsOneExposureByEv)
{
    struct Case
    {
        const char *label;
        UINT16 coarse;
        UINT16 other; // the coarse time of bracket 2 (== coarse: unmetered)
        UINT16 expected[3];
        UINT32 time[3];
    } const cases[] = {
        {"spread", 1000, 1000, {250, 1000, 4000}, {2500, 10000, 40000}},
        {"top held", 16384, 16384, {4096, 16384, 65535}, {2500, 10000, 40000}},
        {"just below the top", 16383, 16383, {4096, 16383, 65532}, {2500, 10000, 40000}},
        {"bottom held", 1, 1, {1, 1, 4}, {2500, 10000, 40000}},
        {"metered", 1000, 1001, {1000, 1000, 1001}, {10000, 10000, 10000}},
        {"no exposure", 0, 0, {0, 0, 0}, {10000, 10000, 10000}},
    };
    for (const Case &c : cases)
    {
        CAdvCI3A::BracketingRecord record = {};
        record.count = 3;
        const float ev[3] = {-2.0f, 0.0f, 2.0f};
        for (UINT32 k = 0; k < 3; ++k)
        {
            record.ev[k] = ev[k];
            record.sensor[k].coarse_integration_time = k == 2 ? c.other : c.coarse;
            record.sensor[k].analog_gain_code = 85;
            record.sensor[k].frame_length = 1200;
            record.params[k].exposure_time = 10000;
        }
        CAdvCI3A::SpreadUnmeteredBracket(&record);
        for (UINT32 k = 0; k < 3; ++k)
        {
            EXPECT_EQ(record.sensor[k].coarse_integration_time, c.expected[k]) << c.label << " bracket " << k;
            EXPECT_EQ(record.params[k].exposure_time, c.time[k]) << c.label << " bracket " << k;
            EXPECT_EQ(record.sensor[k].analog_gain_code, 85) << c.label;
            EXPECT_EQ(record.sensor[k].frame_length, 1200) << c.label;
        }
    }
    // One bracket has nothing to spread.
    CAdvCI3A::BracketingRecord single = {};
    single.count = 1;
    single.ev[0] = 2.0f;
    single.sensor[0].coarse_integration_time = 100;
    CAdvCI3A::SpreadUnmeteredBracket(&single);
    EXPECT_EQ(single.sensor[0].coarse_integration_time, 100);
}
} // namespace
