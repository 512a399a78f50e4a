// Motion samples into the stabilisation's motion block (time windows, ring order, sensor counts bounded), the
// stabilisation's geometry, run and reset per stream kind, and the intrinsics configuration of a stream.
#include "ctrl3a_loop_controller.h"
#include "ctrl3a_test_controller.h"

#include "ctrl3a/AdvCITuning.h"
#include "ctrl3a/CpfStore.h"
#include "features/AdvCIFeatures.h"
#include "sim/tuningfiles/sim_tuningfiles.h"
#include "tests/features/hid_sensor_feed.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
class MotionController : public ctrl3a_loop::LoopControllerBase
{
  public:
    using CAdvCI3A::m_clockFrequency;
    using CAdvCI3A::m_dvsActive;
    using CAdvCI3A::m_gyroPreviousEnd;
    using CAdvCI3A::m_hidSensorKind;
    using CAdvCI3A::m_hidSensorService;
    using CAdvCI3A::m_sensorDescriptor;
    using CAdvCI3A::ReleaseCallbacks;
    using CAdvCI3ABase::m_currentConfig;
    using CAdvCI3ABase::m_dvsGeometryChanged;
    using CAdvCI3ABase::m_useCaseMode;
    using LoopControllerBase::LoopControllerBase;
    // Stream configuration and the digital window's crop.
    using CAdvCI3A::m_aePriority;
    using CAdvCI3A::m_cameraKind;
    using CAdvCI3A::m_digitalWindowPending;
    using CAdvCI3A::m_irCompanion;
    using CAdvCI3A::m_modeOutputSize;
    using CAdvCI3A::m_variableFrameRate;
    using CAdvCI3A::m_windowMode;
    using CAdvCI3ABase::m_runFrameWidth;
    using CAdvCI3ABase::m_tuning;
};

MotionSensorReading Reading(UINT64 t, double x = 0.0)
{
    return {x, x + 1.0, x + 2.0, t};
}

class MotionTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        IsolateRegistry();
        controller = std::make_unique<MotionController>();
        controller->m_hidSensorService = &service;
        controller->m_clockFrequency = 1.0; // time stamps are seconds
    }
    void TearDown() override
    {
        controller->m_hidSensorService = nullptr;
        for (UINT32 kind = 0; kind < kDvsStreamKinds; ++kind)
            controller->SetDvs(kind, nullptr);
        controller.reset();
        RestoreRegistry();
    }
    std::vector<UINT64> GyroTimes() const
    {
        std::vector<UINT64> times;
        const DvsMotionBlock &block = controller->GetMotionBlock();
        for (UINT32 i = 0; i < block.gyro.count; ++i)
            times.push_back(controller->GetGyroSamples()[i].time);
        return times;
    }
    CHIDSensorService service;
    HidSensorFeed feed{&service};
    std::unique_ptr<MotionController> controller;
};

TEST_F(MotionTest, MotionModeSelectsItsSensor)
{
    const struct
    {
        UINT32 mode, index;
    } cases[] = {{1, 1}, {2, 2}, {16, 0}, {4, 3}, {0, 3}};
    for (const auto &c : cases)
    {
        controller->m_hidSensorKind = c.mode;
        EXPECT_EQ(controller->GetMotionSensorIndex(), c.index) << "mode " << c.mode;
    }
}

// Readings inside the window from the previous collection's end to the frame's end are copied, oldest first;
// the others (and slots never written) are left out. A reading at exactly the boundary is taken both times.
TEST_F(MotionTest, GyroSamplesInsideTheFrameWindowOnly)
{
    // A ring partly filled: the unwritten slots (time stamp 0) come first in the walk and are passed over.
    const MotionSensorReading ring[] = {Reading(5, 4),  Reading(8, 5),  Reading(10, 6), Reading(12, 7),
                                        Reading(15, 1), Reading(20, 2), Reading(25, 3)};
    ASSERT_EQ(feed.FeedReadings(kHidGyroSensor, ring, 7), S_OK);
    const struct
    {
        UINT64 start, end;
        std::vector<UINT64> taken;
    } windows[] = {
        {100, 10, {5, 8, 10}},     // the start time does not narrow the window
        {0, 20, {10, 12, 15, 20}}, // from the previous end (10) on
        {0, 22, {20}},
        {0, 22, {}},
    };
    for (const auto &w : windows)
    {
        ASSERT_EQ(controller->CollectGyroSamples(w.start, w.end), S_OK);
        EXPECT_EQ(GyroTimes(), w.taken) << "end " << w.end;
        EXPECT_EQ(controller->m_gyroPreviousEnd, w.end);
    }
    // The values come with the times: the reading at 10 was x 6.
    controller->m_gyroPreviousEnd = 9;
    ASSERT_EQ(controller->CollectGyroSamples(0, 10), S_OK);
    ASSERT_EQ(GyroTimes(), std::vector<UINT64>{10});
    EXPECT_FLOAT_EQ(controller->GetGyroSamples()[0].x, 6.0f);
    EXPECT_FLOAT_EQ(controller->GetGyroSamples()[0].z, 8.0f);
}

TEST_F(MotionTest, GyroReadingsWithoutTimeStampsGiveNoSamples)
{
    const MotionSensorReading zeros[3] = {Reading(0, 1), Reading(0, 2), Reading(0, 3)};
    ASSERT_EQ(feed.FeedReadings(kHidGyroSensor, zeros, 3), S_OK);
    ASSERT_EQ(controller->CollectGyroSamples(0, 50), S_OK);
    EXPECT_EQ(controller->GetMotionBlock().gyro.count, 0u);
    EXPECT_EQ(controller->m_gyroPreviousEnd, 50u);
}

TEST_F(MotionTest, AccelerometerSamplesOldestFirstWithTheFrameTime)
{
    const MotionSensorReading ring[] = {Reading(30, 3), Reading(10, 1), Reading(20, 2)};
    ASSERT_EQ(feed.FeedReadings(kHidAccelerometerSensor, ring, 3), S_OK);
    ASSERT_EQ(controller->CollectAccelerometerSamples(777), S_OK);
    const DvsMotionBlock &block = controller->GetMotionBlock();
    ASSERT_EQ(block.accelerometer.count, 3u);
    const UINT64 expected[] = {10, 20, 30};
    for (UINT32 i = 0; i < 3; ++i)
    {
        const CAdvCI3A::AccelerometerSample &s = controller->GetAccelerometerSamples()[i];
        EXPECT_EQ(s.time, expected[i]);
        EXPECT_FLOAT_EQ(s.x, static_cast<float>(i + 1));
        EXPECT_EQ(s.frameTime, 777u);
    }
}

TEST_F(MotionTest, AnyPositiveClockFrequencyGivesDefinedTimes)
{
    // The driver's frequency is only checked to be positive: a tiny one makes huge quotients, which saturate.
    // 2^64 - 1 ticks is 2^64 once in double, past the range at every frequency here.
    const MotionSensorReading ring[] = {Reading(1, 1), Reading(UINT64_MAX, 2)};
    ASSERT_EQ(feed.FeedReadings(kHidAccelerometerSensor, ring, 2), S_OK);
    struct Case
    {
        double frequency;
        UINT64 one, last;
    };
    for (const Case &c : {Case{1e-300, UINT64_MAX, UINT64_MAX}, Case{0.5, 2, UINT64_MAX}, Case{1.0, 1, UINT64_MAX}})
    {
        controller->m_clockFrequency = c.frequency;
        ASSERT_EQ(controller->CollectAccelerometerSamples(1), S_OK);
        const UINT32 count = controller->GetMotionBlock().accelerometer.count;
        UINT32 seen = 0;
        for (UINT32 i = 0; i < count; ++i)
        {
            const CAdvCI3A::AccelerometerSample &s = controller->GetAccelerometerSamples()[i];
            if (s.x == 1.0f || s.x == 2.0f)
            {
                EXPECT_EQ(s.time, s.x == 1.0f ? c.one : c.last) << c.frequency;
                ++seen;
            }
        }
        EXPECT_EQ(seen, 2u) << c.frequency;
    }
}

TEST_F(MotionTest, DeviceMotionByteWithTheFrameTime)
{
    EXPECT_EQ(controller->CollectDeviceMotion(5), E_FAIL);
    ASSERT_EQ(feed.FeedDeviceMotion(9), S_OK);
    ASSERT_EQ(controller->CollectDeviceMotion(1234), S_OK);
    const CAdvCI3A::DeviceMotionRecord *r = controller->GetDeviceMotionRecord();
    EXPECT_EQ(r->frameTime, 1234u);
    EXPECT_EQ(r->value, 9u);
    EXPECT_EQ(r->frameTimeAgain, 1234u);
    EXPECT_EQ(controller->GetMotionBlock().deviceMotion.count, 1u);
}

// Without the service or the sensor the collectors fail and the motion block is left as it was.
TEST_F(MotionTest, CollectorsFailWithoutTheirSensor)
{
    EXPECT_EQ(controller->CollectGyroSamples(0, 10), E_FAIL);
    EXPECT_EQ(controller->CollectAccelerometerSamples(10), E_FAIL);
    EXPECT_EQ(controller->m_gyroPreviousEnd, 0u);
    const MotionSensorReading one = Reading(3);
    ASSERT_EQ(feed.FeedReadings(kHidGyroSensor, &one, 1), S_OK);
    controller->m_hidSensorService = nullptr;
    EXPECT_EQ(controller->CollectGyroSamples(0, 10), E_FAIL);
    EXPECT_EQ(controller->GetMotionBlock().gyro.samples, nullptr);
}

// A sensor object that reports more readings than the rings hold: the counts are bounded to 100 and 3.
TEST_F(MotionTest, ReportedCountsAreBoundedToTheRings)
{
    static const AdvCIMotionSensorOps *saved = GetAdvCIMotionSensorOps();
    static const AdvCIMotionSensorOps liar = {
        [](const CHIDSensorService *) -> UINT32 { return 3; },
        [](const CHIDSensorService *, UINT32) { return true; },
        [](CHIDSensorService *, UINT32, bool) {},
        [](CHIDSensorService *, UINT32, MotionSensorReading *out, UINT32 capacity) -> UINT32 {
            for (UINT32 i = 0; i < capacity; ++i)
                out[i] = Reading(i + 1);
            return 100000;
        },
        [](CHIDSensorService *, BYTE *value) -> HRESULT {
            *value = 1;
            return S_OK;
        },
        [](CHIDSensorService *, UINT32, UINT32) -> HRESULT { return S_OK; },
    };
    SetAdvCIMotionSensorOps(&liar);
    EXPECT_EQ(controller->CollectGyroSamples(0, 1000), S_OK);
    EXPECT_EQ(controller->GetMotionBlock().gyro.count, kGyroRingReadings);
    EXPECT_EQ(controller->CollectAccelerometerSamples(1), S_OK);
    EXPECT_EQ(controller->GetMotionBlock().accelerometer.count, kAccelerometerRingReadings);
    SetAdvCIMotionSensorOps(saved);
}

// The gyro sensor's ring keeps the latest 100 readings; the kind exists only once it was created.
TEST_F(MotionTest, GyroRingKeepsTheLatestReadings)
{
    EXPECT_FALSE(service.HasSensor(kHidGyroSensor));
    std::vector<MotionSensorReading> readings;
    for (UINT64 t = 1; t <= 130; ++t)
        readings.push_back(Reading(t));
    ASSERT_EQ(feed.FeedReadings(kHidGyroSensor, readings.data(), static_cast<UINT32>(readings.size())), S_OK);
    EXPECT_TRUE(service.HasSensor(kHidGyroSensor));
    EXPECT_EQ(feed.FeedReadings(kHidDeviceMotionSensor, readings.data(), 1), E_INVALIDARG);
    ASSERT_EQ(controller->CollectGyroSamples(0, 1000), S_OK);
    const std::vector<UINT64> times = GyroTimes();
    ASSERT_EQ(times.size(), 100u);
    EXPECT_EQ(times.front(), 31u);
    EXPECT_EQ(times.back(), 130u);
}

// The wait for the motion mode's sensor: a sensor that exists keeps the mode; one that never comes (the wait
// gives up) turns the motion mode off; without stabilisation nothing is waited for.
TEST_F(MotionTest, WaitForTheMotionSensorKeepsOrDropsTheMode)
{
    static const AdvCIMotionSensorOps *saved = GetAdvCIMotionSensorOps();
    static AdvCIMotionSensorOps quick = *saved;
    quick.waitForSensor = [](CHIDSensorService *service, UINT32 index, UINT32) {
        return reinterpret_cast<CHIDSensorService *>(service)->WaitForSensor(index, 20);
    };
    SetAdvCIMotionSensorOps(&quick);
    controller->m_hidSensorKind = 1;
    EXPECT_EQ(controller->WaitForDvsMotionSensor(), S_OK);
    EXPECT_EQ(controller->m_hidSensorKind, 1u);
    controller->m_dvsActive = 1;
    EXPECT_TRUE(FAILED(controller->WaitForDvsMotionSensor()));
    EXPECT_EQ(controller->m_hidSensorKind, 0u);
    const MotionSensorReading r = Reading(5);
    ASSERT_EQ(feed.FeedReadings(kHidAccelerometerSensor, &r, 1), S_OK);
    controller->m_hidSensorKind = 1;
    EXPECT_EQ(controller->WaitForDvsMotionSensor(), S_OK);
    EXPECT_EQ(controller->m_hidSensorKind, 1u);
    controller->m_hidSensorKind = 4;
    EXPECT_EQ(controller->WaitForDvsMotionSensor(), S_OK);
    EXPECT_EQ(controller->m_hidSensorKind, 4u);
    SetAdvCIMotionSensorOps(saved);
}

// A framing region moves the crop window only when an edge moved by 20 or more; the window keeps the frame's
// aspect, reaches above the region by 0.6 and below by 0.3 of its height and stays inside the frame.
TEST_F(MotionTest, FramingRegionGivesACropWindowAroundIt)
{
    const INT32 region[4] = {800, 400, 1000, 600};
    controller->TrackFramingRegion(region, 1920, 1080);
    const INT32 *w = controller->GetFramingWindow();
    EXPECT_EQ(w[1], 400 - 120);
    EXPECT_EQ(w[3], 200 + 120 + 60);
    EXPECT_EQ(w[2], 380 * 1920 / 1080);
    EXPECT_NEAR(w[0], 900 - w[2] / 2, 1); // centred on the region
    const INT32 before[4] = {w[0], w[1], w[2], w[3]};
    const INT32 nudged[4] = {810, 405, 1010, 605};
    controller->TrackFramingRegion(nudged, 1920, 1080);
    EXPECT_EQ(std::memcmp(before, controller->GetFramingWindow(), sizeof(before)), 0);
    EXPECT_EQ(controller->GetFramingRegion()[0], 800);
    // At the frame's left edge the window is kept inside the frame.
    const INT32 edge[4] = {0, 0, 100, 1000};
    controller->TrackFramingRegion(edge, 1920, 1080);
    EXPECT_EQ(w[0], 0);
    EXPECT_EQ(w[1], 0);
    EXPECT_LE(w[1] + w[3], 1080);
    EXPECT_LE(w[0] + w[2], 1920);
}

// ---- Stabilisation per stream ----
class DvsTest : public MotionTest
{
  protected:
    void SetUp() override
    {
        MotionTest::SetUp();
        for (UINT32 kind = 0; kind < kDvsStreamKinds; ++kind)
        {
            objects[kind] = std::make_unique<CAdvCIDvs>();
            controller->SetDvs(kind, objects[kind].get());
        }
        controller->m_sensorDescriptor.pixel_clock = 422.4f; // MHz
        controller->m_sensorDescriptor.line_length = 4400;
        controller->m_sensorDescriptor.stats_line_end = 3200;
        UINT32 *c = controller->m_currentConfig;
        c[64] = 4096;
        c[65] = 2304;
        c[96] = 2048;
        c[97] = 1152;
        c[98] = 1920;
        c[99] = 1080;
    }
    std::unique_ptr<CAdvCIDvs> objects[kDvsStreamKinds];
};

// Outside the video use cases a run is always a reset; in them it runs with the motion block the mode collects.
TEST_F(DvsTest, RunsOnlyInTheVideoUseCases)
{
    const MotionSensorReading ring[] = {Reading(1), Reading(2)};
    ASSERT_EQ(feed.FeedReadings(kHidGyroSensor, ring, 2), S_OK);
    controller->m_hidSensorKind = 16;
    const struct
    {
        UINT32 useCase, reset;
        bool runs;
    } cases[] = {{3, 0, false}, {0, 0, false}, {2, 1, false}, {2, 0, true}, {5, 0, true}};
    for (const auto &c : cases)
    {
        controller->m_useCaseMode[0] = c.useCase;
        controller->m_gyroPreviousEnd = 0;
        const UINT32 runs = objects[0]->GetRuns(), resets = objects[0]->GetResets();
        controller->RunDvsForStream(0, c.reset, 42, 5); // 5 s: the window reaches the readings
        EXPECT_EQ(objects[0]->GetRuns() - runs, c.runs ? 1u : 0u) << "use case " << c.useCase;
        EXPECT_EQ(objects[0]->GetResets() - resets, c.runs ? 0u : 1u) << "use case " << c.useCase;
        EXPECT_EQ(controller->GetDvsResetDone(0), c.runs ? controller->GetDvsResetDone(0) : 1u);
    }
    const CAdvCIDvs::RunRecord &run = objects[0]->GetLastRun();
    EXPECT_EQ(run.value, 42u);
    ASSERT_TRUE(run.hadMotion);
    EXPECT_EQ(run.motion.gyro.count, 2u);
    EXPECT_LE(run.startTime, run.endTime);
}

// The readout of the stream's lines against the frame time, capped at 1; the margin pair raises both heights.
TEST_F(DvsTest, GeometryGivesTheRollingShutterRatio)
{
    const UINT32 out[2] = {1920, 1080};
    const UINT32 window[4] = {};
    const struct
    {
        UINT32 kind, inputHeight;
        float ratio;
    } cases[] = {
        // kind 0 scales the lines by sensor height / ISP height (2304 / 1152); frame 3200 lines.
        {0, 800, 1600.0f / 3200.0f},
        {1, 800, 800.0f / 3200.0f},
        {1, 6400, 1.0f},
    };
    for (const auto &c : cases)
    {
        const UINT32 in[2] = {1920, c.inputHeight};
        ASSERT_EQ(controller->SetDvsStreamGeometry(c.kind, in, out, 1, window), S_OK);
        EXPECT_NEAR(objects[c.kind]->GetConfiguration().readoutRatio, c.ratio, 0.002f) << "kind " << c.kind;
    }
    controller->m_currentConfig[110] = 8;
    controller->m_currentConfig[111] = 4;
    const UINT32 in[2] = {1920, 1080};
    ASSERT_EQ(controller->SetDvsStreamGeometry(1, in, out, 1, window), S_OK);
    const DvsConfiguration &b = objects[1]->GetConfiguration();
    EXPECT_EQ(b.inputSize[1], 1092u);
    EXPECT_EQ(b.outputSize[1], 1092u);
    EXPECT_EQ(b.scaledInput[1], 1080u); // 1080 x 2 x 0.5, without the margins
    EXPECT_EQ(b.outputWindow[0], 2048u);
    // Kinds 5 and above have no stabilisation; zero sizes configure nothing.
    const UINT32 configures = objects[1]->GetConfigures();
    EXPECT_EQ(controller->SetDvsStreamGeometry(5, in, out, 1, window), S_OK);
    const UINT32 none[2] = {0, 0};
    EXPECT_EQ(controller->SetDvsStreamGeometry(1, none, out, 1, window), S_OK);
    EXPECT_EQ(objects[1]->GetConfigures(), configures);
}

// A changed geometry is configured and reset; kinds 0 and 3 then keep it, the others configure on every update.
TEST_F(DvsTest, UpdateConfiguresChangedKindsAndResets)
{
    CKernelSet set;
    set.Initialize(0);
    ka_isp_vyr_resolution_info info = {};
    info.input_width = 1920;
    info.input_height = 1080;
    info.output_width = 1920;
    info.output_height = 1080;
    ASSERT_TRUE(set.SetResolution0(info));
    ASSERT_TRUE(set.SetResolution1(info));
    controller->m_useCaseMode[0] = 3;
    for (UINT32 kind : {0u, 1u})
    {
        controller->m_dvsGeometryChanged[kind] = 1;
        controller->UpdateDvsForStream(&set, kind, 0, 0, 1, nullptr);
        controller->UpdateDvsForStream(&set, kind, 0, 0, 1, nullptr);
    }
    EXPECT_EQ(objects[0]->GetConfigures(), 1u);
    EXPECT_EQ(controller->m_dvsGeometryChanged[0], 0u);
    EXPECT_EQ(objects[1]->GetConfigures(), 2u);
    EXPECT_EQ(controller->m_dvsGeometryChanged[1], 1u);
    // Kind 0: the reset of the first update leaves a run pending, which the second update's reset takes; kind 1
    // is reset by each configuration and so always has a run pending.
    EXPECT_EQ(objects[0]->GetResets(), 2u);
    EXPECT_EQ(controller->GetDvsRunPending(0), 0u);
    EXPECT_EQ(objects[1]->GetResets(), 2u);
    EXPECT_EQ(controller->GetDvsRunPending(1), 1u);
    controller->UpdateDvsForStream(nullptr, 0, 0, 0, 1, nullptr);
    controller->UpdateDvsForStream(&set, 0, 0, 0, 1, nullptr);
    EXPECT_EQ(objects[0]->GetResets(), 2u);
}

// ---- Intrinsics of a stream ----
TEST_F(MotionTest, StreamIntrinsicsScaleTheCropAndPublishTheBlock)
{
    CameraIntrinsicsRecord *r = controller->GetIntrinsicsRecord(2);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->geometry.scale_x_denominator, 255);
    UINT32 *c = controller->m_currentConfig;
    c[90] = 10;
    c[92] = 20;
    c[100] = 4;
    c[102] = 6;
    const UINT32 g = 244;
    c[g + 36] = 3; // stage 0 applies to kind 2
    c[g + 8] = 1000;
    c[g + 9] = 800;
    c[g + 30] = 900;
    c[g + 31] = 600;
    controller->ConfigureStreamIntrinsics(2, true);
    EXPECT_EQ(r->geometry.offset_x, 10 + 4 + 50);
    EXPECT_EQ(r->geometry.offset_y, 20 + 6 + 100);
    EXPECT_EQ(r->geometry.width, 900);
    EXPECT_EQ(r->geometry.height, 600);
    // Without a handle nothing is configured; another kind changes nothing.
    EXPECT_EQ(r->configured, 0);
    CameraIntrinsicsRecord before = *controller->GetIntrinsicsRecord(0);
    controller->ConfigureStreamIntrinsics(3, true);
    EXPECT_EQ(std::memcmp(&before.geometry, &controller->GetIntrinsicsRecord(0)->geometry, sizeof(before.geometry)), 0);
    // A zero denominator leaves the offsets where they are.
    r->geometry.scale_x_denominator = 0;
    controller->ConfigureStreamIntrinsics(2, true);
    EXPECT_EQ(r->geometry.offset_x, 64);
    EXPECT_EQ(controller->CreateIntrinsics(r, nullptr), E_FAIL);
}

// ---- Stream configuration ----
// A stream's driver settings are taken whole (3392 bytes, not one byte less or more): they become the camera
// configuration, and the stream of the output's category is configured from them (its frame rate and format).
TEST_F(DvsTest, QueuedCaptureSettingsConfigureTheStreamOfTheirCategory)
{
    std::vector<BYTE> block(CAMERA_CONFIG_WORDS * 4 + 1, 0);
    const UINT32 useCase = 1, rate = 60;
    std::memcpy(block.data(), &useCase, sizeof(useCase));
    std::memcpy(block.data() + 4 * CAMERA_CONFIG_FRAME_RATE, &rate, sizeof(rate));
    ComPtr<IMFMediaType> type;
    ASSERT_EQ(S_OK, MFCreateMediaType(type.GetAddressOf()));
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_NV12);
    type->SetUINT64(MF_MT_FRAME_SIZE, (UINT64(1280) << 32) | 720);
    for (const UINT32 size : {CAMERA_CONFIG_WORDS * 4 - 1, CAMERA_CONFIG_WORDS * 4 + 1})
    {
        EXPECT_FALSE(controller->QueueCaptureSettings(block.data(), size, &PINNAME_VIDEO_PREVIEW, type.Get(), 0, 2))
            << size;
        EXPECT_EQ(controller->GetCurrentCameraConfig()[CAMERA_CONFIG_FRAME_RATE], 0u);
    }
    EXPECT_FALSE(
        controller->QueueCaptureSettings(nullptr, CAMERA_CONFIG_WORDS * 4, &PINNAME_VIDEO_PREVIEW, type.Get(), 0, 2));
    ASSERT_TRUE(controller->QueueCaptureSettings(block.data(), CAMERA_CONFIG_WORDS * 4, &PINNAME_VIDEO_PREVIEW,
                                                 type.Get(), 0, 2));
    EXPECT_EQ(controller->GetCurrentCameraConfig()[CAMERA_CONFIG_FRAME_RATE], rate);
    EXPECT_EQ(controller->GetConfiguredStream(0)[0], rate) << "the preview is configured at the block's rate";
    EXPECT_EQ(controller->GetStreamFormat(0, 0).width, 1280u);
    EXPECT_EQ(controller->GetFrameDurationUs(), 16129) << "fixed above 30 fps";
    // An output of no stream kind only takes the configuration.
    const UINT32 other = 30;
    std::memcpy(block.data() + 4 * CAMERA_CONFIG_FRAME_RATE, &other, sizeof(other));
    EXPECT_TRUE(controller->QueueCaptureSettings(block.data(), CAMERA_CONFIG_WORDS * 4, &GUID_NULL, type.Get(), 0, 2));
    EXPECT_EQ(controller->GetCurrentCameraConfig()[CAMERA_CONFIG_FRAME_RATE], other);
    EXPECT_EQ(controller->GetConfiguredStream(0)[0], rate);
}

// The frame duration is fixed above 30 fps, without the low-light rate drop, or in the video use cases without a
// variable frame rate; the configuration is kept for its kind and the kind's intrinsics block is configured.
TEST_F(DvsTest, ConfigureStreamFixesTheFrameDurationAndConfiguresTheIntrinsics)
{
    const struct
    {
        UINT32 rate, aePriority, useCase, variable;
        INT32 durationUs;
    } cases[] = {
        {60, 1, 1, 0, 16129}, {120, 1, 1, 0, 8130}, {30, 0, 1, 0, 33333}, {30, 1, 1, 0, -1},
        {30, 1, 2, 0, 33333}, {30, 1, 5, 1, -1},    {25, 1, 8, 0, 40000}, {0, 1, 3, 0, -1},
    };
    UINT32 config[kStreamConfigWords] = {};
    for (const auto &k : cases)
    {
        SCOPED_TRACE(k.rate * 100 + k.useCase);
        controller->m_aePriority = k.aePriority;
        controller->m_variableFrameRate = k.variable;
        controller->m_currentConfig[0] = k.useCase;
        config[0] = k.rate;
        controller->ConfigureStream(config, nullptr, 1, 0, 0, 0, 0, 0, 0);
        EXPECT_EQ(controller->GetFrameDurationUs(), k.durationUs);
    }
    config[5] = 77;
    controller->ConfigureStream(config, nullptr, 2, 0, 0, 0, 1, 0, 1);
    EXPECT_EQ(controller->GetConfiguredStream(2)[5], 77u);
    EXPECT_EQ(controller->GetConfiguredStream(1)[5], 0u);
    EXPECT_EQ(controller->GetIspUpdatePending(), 1u);
    EXPECT_EQ(controller->m_dvsGeometryChanged[2], 1u);
    EXPECT_EQ(controller->GetConfiguredStream(5), nullptr);
    // A kind past the streams or no configuration changes nothing.
    const INT32 before = controller->GetFrameDurationUs();
    config[0] = 120;
    controller->ConfigureStream(config, nullptr, 5, 0, 0, 0, 0, 0, 0);
    controller->ConfigureStream(nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(controller->GetFrameDurationUs(), before);

    // The stream's intrinsics block takes the current configuration's crop.
    CameraIntrinsicsRecord *r = controller->GetIntrinsicsRecord(2);
    ASSERT_NE(r, nullptr);
    UINT32 *c = controller->m_currentConfig;
    c[90] = 10;
    c[92] = 20;
    c[100] = 4;
    c[102] = 6;
    const UINT16 x = r->geometry.offset_x, y = r->geometry.offset_y;
    controller->ConfigureStream(config, nullptr, 2, 0, 0, 0, 1, 0, 1);
    EXPECT_EQ(r->geometry.offset_x, x + 14);
    EXPECT_EQ(r->geometry.offset_y, y + 26);
}

// The transform's variable-frame-rate control: off holds the frame duration to the stream's rate, on frees it; the
// flags become the controller's word, which the next stream configuration reads.
TEST_F(DvsTest, VariableFrameRateControlSetsTheFrameDuration)
{
    UINT32 config[kStreamConfigWords] = {60};
    controller->m_aePriority = 1;
    controller->m_currentConfig[0] = 1;
    controller->ConfigureStream(config, nullptr, 1, 0, 0, 0, 0, 0, 0);
    ASSERT_EQ(controller->GetFrameDurationUs(), 16129);
    const struct
    {
        UINT64 flags;
        INT32 durationUs;
    } cases[] = {{1, -1}, {0, 16129}, {1, -1}};
    for (const auto &k : cases)
    {
        EXPECT_EQ(controller->ToggleAeLock(k.flags), S_OK);
        EXPECT_EQ(controller->GetVariableFrameRate(), static_cast<UINT32>(k.flags));
        EXPECT_EQ(controller->GetFrameDurationUs(), k.durationUs) << k.flags;
    }
}

// The IR companion's capture settings as the feature table hands them over.
struct IrSettingsCall
{
    CAdvCI3AIR *companion;
    UINT32 firstWord;
    GUID category;
    IMFMediaType *type;
    UINT32 streamIndex;
    BYTE second, primary;
};
std::vector<IrSettingsCall> g_irSettings;
void RecordIrSettings(CAdvCI3AIR *companion, const BYTE *configuration, REFGUID category, IMFMediaType *type,
                      UINT32 streamIndex, BYTE second, BYTE primary)
{
    UINT32 first = 0;
    std::memcpy(&first, configuration, sizeof(first));
    g_irSettings.push_back({companion, first, category, type, streamIndex, second, primary});
}

// An RGB-IR camera's IR stream (kind 4) hands the camera configuration, with the preview category and the stream's
// format, to the IR companion; other kinds and other cameras do not.
TEST_F(DvsTest, ConfigureStreamHandsTheIrStreamToTheCompanion)
{
    AdvCIFeatureTable table = {};
    table.applyIRCaptureSettings = RecordIrSettings;
    const AdvCIFeatureTable *before = GetAdvCIFeatureTable();
    SetAdvCIFeatureTable(&table);
    BYTE marker = 0;
    CAdvCI3AIR *companion = reinterpret_cast<CAdvCI3AIR *>(&marker);
    controller->m_irCompanion = companion;
    controller->m_currentConfig[0] = 9;
    const struct
    {
        UINT32 cameraKind, kind;
        bool handed;
    } cases[] = {{9, 4, true}, {9, 3, false}, {9, 0, false}, {0, 4, false}};
    UINT32 config[kStreamConfigWords] = {30};
    for (const auto &k : cases)
    {
        SCOPED_TRACE(k.cameraKind * 10 + k.kind);
        g_irSettings.clear();
        controller->m_cameraKind = k.cameraKind;
        controller->ConfigureStream(config, nullptr, k.kind, 0, 7, 1, 0, 1, 0);
        ASSERT_EQ(g_irSettings.size(), k.handed ? 1u : 0u);
        if (!k.handed)
            continue;
        const IrSettingsCall &call = g_irSettings[0];
        EXPECT_EQ(call.companion, companion);
        EXPECT_EQ(call.firstWord, 9u) << "the whole camera configuration";
        EXPECT_TRUE(IsEqualGUID(call.category, PINNAME_VIDEO_PREVIEW));
        EXPECT_EQ(call.streamIndex, 7u);
        EXPECT_EQ(call.second, 1);
        EXPECT_EQ(call.primary, 1);
    }
    controller->m_irCompanion = nullptr;
    controller->m_cameraKind = 0;
    SetAdvCIFeatureTable(before);
}

// The tuning records are chosen again for each configuration; only a change runs the 3A at once.
TEST_F(MotionTest, ConfigureStreamRunsTheThreeAOnlyWhenTheTuningRecordsChange)
{
    CpfStore *store = nullptr;
    const std::string folder = std::string(ORVEX_BINARY_DIR) + "/sim/data/tuning/";
    ASSERT_EQ(LoadTuningFile(folder.c_str(), "SIMS4K_QHWX9001", &store), 0);
    const UINT32 query[4] = {kTuningKeyDefault, kTuningKeyDefault, 0, kTuningKeyDefault};
    CAdvCITuning tuning(query);
    ASSERT_EQ(tuning.LoadTuningBlob(store), S_OK);
    controller->m_tuning = &tuning;
    UINT32 *c = controller->m_currentConfig;
    c[CAMERA_CONFIG_FRAME_RATE] = 30;
    c[CAMERA_CONFIG_WIDTH] = 1920;
    c[CAMERA_CONFIG_HEIGHT] = 1080;
    UINT32 config[kStreamConfigWords] = {30};
    c[CAMERA_CONFIG_USE_CASE] = 1;
    controller->ConfigureStream(config, nullptr, 0, 0, 0, 0, 0, 1, 0);
    const struct
    {
        UINT32 useCase;
        bool runs;
    } steps[] = {{1, false}, {2, true}, {2, false}, {1, true}};
    UINT32 width = 100;
    for (const auto &s : steps)
    {
        SCOPED_TRACE(s.useCase);
        c[CAMERA_CONFIG_USE_CASE] = s.useCase;
        controller->m_modeOutputSize[0] = ++width;
        controller->m_modeOutputSize[1] = 80;
        const UINT32 queries = tuning.GetQueryCount();
        controller->ConfigureStream(config, nullptr, 0, 0, 0, 0, 0, 1, 0);
        EXPECT_EQ(tuning.GetQueryCount() != queries, s.runs);
        // The 3A run takes the sensor mode's size as its frame.
        EXPECT_EQ(controller->m_runFrameWidth == width, s.runs);
    }
    controller->m_tuning = nullptr;
    // The rebuild made the stabilisation objects; the fixture's tear-down only forgets them.
    for (UINT32 kind = 0; kind < kDvsStreamKinds; ++kind)
    {
        delete controller->GetDvs(kind);
        controller->SetDvs(kind, nullptr);
    }
    tuning.Unload();
    delete store;
}

// ---- The digital window's crop and the zoom hand-over ----
TEST_F(DvsTest, DigitalWindowCropGoesToTheStreamsObject)
{
    const UINT32 input[2] = {1920, 1080};
    const struct
    {
        float window[3];
        UINT32 crop[4];
        UINT32 rect[4];
    } cases[] = {
        {{0.0f, 0.0f, 1.0f}, {0, 0, 0, 0}, {0, 0, 1920, 1080}},
        {{0.25f, 0.25f, 0.5f}, {0, 0, 0, 0}, {480, 270, 1440, 810}},
        {{0.1f, 0.2f, 0.5f}, {20, 10, 20, 10}, {208, 222, 1148, 752}},
        // A small window against the right edge keeps six pixels inside the input.
        {{0.75f, 0.0f, 0.25f}, {0, 0, 0, 0}, {1434, 0, 1914, 270}},
        // Margins wider than the input leave an empty area, which the object refuses.
        {{0.5f, 0.5f, 0.5f}, {1000, 0, 1000, 0}, {1000, 540, 1000, 1080}},
    };
    for (const auto &k : cases)
    {
        SCOPED_TRACE(k.rect[0] * 10000 + k.rect[2]);
        controller->SetDigitalWindow(0, k.window);
        controller->UpdateDvsCropWindow(k.window, input, k.crop, 1);
        const UINT32 *stored = controller->GetDvsCropRect(1);
        const bool accepted = k.rect[2] > k.rect[0];
        // The stored rectangle is the mapped one, before the move away from the right edge.
        if (k.rect[2] != 1914)
        {
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(stored[i], k.rect[i]) << i;
        }
        else
        {
            EXPECT_EQ(stored[0], 1440u);
        }
        if (accepted)
        {
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(objects[1]->GetCropRect()[i], static_cast<INT32>(k.rect[i] / 2)) << i;
            EXPECT_EQ(controller->GetDigitalWindow()[2], k.window[2]);
        }
        else
        {
            // Refused: the window returns to the full view.
            EXPECT_EQ(controller->GetDigitalWindow()[0], 0.0f);
            EXPECT_EQ(controller->GetDigitalWindow()[2], 1.0f);
        }
    }
    // The same window again is no change.
    const float window[3] = {0.25f, 0.25f, 0.5f};
    const UINT32 none[4] = {};
    controller->UpdateDvsCropWindow(window, input, none, 2);
    EXPECT_EQ(controller->GetDvsCropChanged(), 1u);
    controller->UpdateDvsCropWindow(window, input, none, 2);
    EXPECT_EQ(controller->GetDvsCropChanged(), 0u);
    controller->UpdateDvsCropWindow(nullptr, input, none, 2);
    controller->UpdateDvsCropWindow(window, input, none, kDvsStreamKinds);
    EXPECT_EQ(controller->GetDvsCropRect(kDvsStreamKinds), nullptr);
}

// A new digital window is mapped on the stream's next update; window mode 2 maps it again on a geometry change.
TEST_F(DvsTest, PendingDigitalWindowMapsOnTheNextUpdate)
{
    CKernelSet set;
    ka_isp_vyr_resolution_info info = {};
    info.input_width = 1920;
    info.input_height = 1080;
    info.input_crop = {0, 0, -4, 0};
    info.output_width = 1920;
    info.output_height = 1080;
    set.Initialize(0);
    ASSERT_TRUE(set.SetResolution0(info));
    const float window[3] = {0.5f, 0.5f, 0.25f};
    controller->SetDigitalWindow(2, window);
    EXPECT_EQ(controller->m_digitalWindowPending, 1u);
    controller->UpdateDvsForStream(&set, 0, 0, 0, 1, nullptr);
    EXPECT_EQ(controller->m_digitalWindowPending, 0u);
    EXPECT_EQ(controller->GetDvsCropRect(0)[0], 960u);
    EXPECT_EQ(controller->GetDvsCropRect(0)[2], 1440u);
    EXPECT_EQ(objects[0]->GetCropRect()[0], 480);
}

// Each zoom step hands the ratio to every stream's stabilisation object.
TEST_F(DvsTest, ZoomRatioGoesToEveryStabilisationObject)
{
    ASSERT_EQ(controller->SetZoomLevel(33), S_OK);
    for (UINT32 kind = 0; kind < kDvsStreamKinds; ++kind)
        EXPECT_FLOAT_EQ(objects[kind]->GetZoomRatio(), 0.5f) << kind;
    controller->SetDvs(3, nullptr);
    ASSERT_EQ(controller->SetZoomLevel(1), S_OK);
    EXPECT_FLOAT_EQ(objects[0]->GetZoomRatio(), 1.0f);
    EXPECT_FLOAT_EQ(objects[3]->GetZoomRatio(), 0.5f);
}

TEST(CAdvCIDvsStandIn, CropRectIsHalvedAndEmptyOnesRefused)
{
    CAdvCIDvs dvs;
    const UINT32 rect[4] = {100, 50, 901, 451};
    EXPECT_EQ(dvs.SetCropRect(rect), 1u);
    EXPECT_EQ(dvs.GetCropRect()[0], 50);
    EXPECT_EQ(dvs.GetCropRect()[3], 225);
    const UINT32 empty[4] = {100, 50, 100, 451};
    EXPECT_EQ(dvs.SetCropRect(empty), 0u);
    EXPECT_EQ(dvs.SetCropRect(nullptr), 0u);
    EXPECT_EQ(dvs.GetCropRect()[0], 50);
    dvs.SetZoomRatio(0.0f);
    EXPECT_FLOAT_EQ(dvs.GetZoomRatio(), 1.0f);
}
} // namespace

namespace
{
// The motion sensors get their queues where the controller gets its own: once it has, a driver control event that
// switches sensor use on creates the motion mode's sensor; before it, the request finds no queue.
TEST_F(MotionTest, TheControllersQueueLetsTheSensorsBeCreated)
{
    RegisterAdvCIFeatures();
    CHIDSensorService fresh;
    controller->m_hidSensorService = &fresh;
    controller->m_hidSensorKind = 16;
    controller->SetDvsMotionMode(1);
    EXPECT_FALSE(fresh.IsRequested(kHidGyroSensor)) << "no queue yet";
    ASSERT_EQ(controller->InitializeMFAsyncCallback(MFASYNC_CALLBACK_QUEUE_MULTITHREADED, 0), S_OK);
    controller->SetDvsMotionMode(1);
    ASSERT_EQ(fresh.WaitForSensor(kHidGyroSensor), S_OK);
    EXPECT_TRUE(fresh.HasSensor(kHidGyroSensor));
    controller->SetDvsMotionMode(0);
    controller->ReleaseCallbacks();
    controller->m_hidSensorService = &service;
}
} // namespace
