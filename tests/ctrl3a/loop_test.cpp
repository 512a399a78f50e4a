// The per-frame 3A loop against the simulated camera: library instances, persistent data, statistics into the
// library, exposure back to the sensor, the frame-settings entry, the driver's update events.
#include "ctrl3a_loop_controller.h"
#include "ctrl3a_test_controller.h"

#include "ispctl/ka_isp_vyr_context.h"
#include "sim/psys/sim_psys_statistics.h"
#include "sim/statsgen/sim_pdaf.h"

#include "common/RegistrySettings.h"
#include "features/AdvCIFeatures.h"
#include "ulo/gbce/ka_ulo_gbce.h"
#include "ulo/tuning/ka_cmc.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <platform/registry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const std::string kTuningFolder = std::string(ORVEX_BINARY_DIR) + "/sim/data/tuning/";
const std::string kNvm = std::string(ORVEX_BINARY_DIR) + "/sim/data/nvm/SIMMOD01_nvm_v1.bin";

// The controller with the knobs the tests turn.
class LoopController : public ctrl3a_loop::LoopControllerBase
{
  public:
    using LoopControllerBase::LoopControllerBase;
    // The depth is the number of exposure history entries in use, and so the modulus
    // GetExposureHistoryEntry applies to its index.
    void SetDepth(UINT32 depth)
    {
        m_sensorPipelineDepth = depth;
    }
    void SetCameraKind(UINT32 kind)
    {
        m_cameraKind = kind;
    }
    void SetCaptureMode(UINT32 mode)
    {
        m_captureMode = mode;
    }
    // Collects the flags instead of sending them. Bits are only added, so a test can look for one
    // after several steps without knowing which step raised it.
    void SendUpdateNotification(UINT32 flags) override
    {
        notifications |= flags;
    }
    UINT32 notifications = 0;
};

// The loop with the simplest auto exposure in place of the library's: the new total is the total the statistics
// were taken with times target / histogram mean, split into time (up to 33 ms) and analog gain within the
// sensor's codes; converged within 5 %. It shows what the loop itself does, whatever the library's AE does.
class ProportionalAeController : public LoopController
{
  public:
    using LoopController::LoopController;
    // The histogram mean, in bins, that the controller steers to.
    static constexpr double kTarget = 40.0;
    // Leaves `*out` null and still reports success when there is nothing to measure, so the loop
    // goes on without a new exposure. The result it hands out points into this object's members
    // and stays valid until the next call overwrites them.
    ka_err RunAutoExposure(ka_ulo_ae_results **out) override
    {
        *out = nullptr;
        const ka_ulo_histogram &h = GetLibraryHistogram(0);
        double sum = 0.0, count = 0.0;
        // The null check sits in the loop condition, so a missing histogram ends up as a count of
        // 0 and takes the early return below.
        for (UINT32 i = 0; h.arrays[0] != nullptr && i < h.num_bins; ++i)
        {
            sum += static_cast<double>(h.arrays[0][i]) * i;
            count += h.arrays[0][i];
        }
        if (count == 0.0)
            return ka_err_none;
        // The correction has to start from the exposure this frame was taken with, not the one
        // sent last. With exposures still on their way to the sensor, scaling the latest one would
        // apply the same correction twice.
        const ExposureHistoryEntry *taken = GetStatisticsExposure();
        const ka_ulo_ae_exposure_params &was = taken->params[0];
        // Before the first result the sensor runs its own 10 ms at unit gain.
        const double total = was.exposure_time != 0 ? was.exposure_time * was.analog_gain * was.digital_gain : 10000.0;
        // The floor keeps a black frame from dividing by zero and limits one step to a factor of
        // 40 / 0.25 = 160.
        const double mean = std::max(sum / count, 0.25);
        // The total is exposure time in microseconds times gain, from 20 up to 33 ms at gain 16,
        // which is 528,000.
        const double wanted = std::clamp(total * kTarget / mean, 20.0, 33000.0 * 16.0);
        // Duration of one sensor line in microseconds: 4400 pixels at 422.4 pixels per
        // microsecond, about 10.42.
        const double lineUs = 4400.0 / 422.4;
        // Time is used before gain. 33,000 us would be 3168 lines, so the cap of 3160 applies and
        // the longest time is about 32,917 us, which stays inside the 3200-line frame set below.
        const UINT16 coarse =
            static_cast<UINT16>(std::clamp(std::lround(std::min(wanted, 33000.0) / lineUs), 2l, 3160l));
        const double time = coarse * lineUs;
        // The sensor's gain is 256 / (256 - code), solved here for the gain still missing after
        // the time is rounded to lines. A wanted total of twice the time gives code 128 and gain
        // 2; code 240 is the cap at gain 16. A total just below the rounded time would give a
        // negative code, hence the lower limit.
        const UINT16 code = static_cast<UINT16>(std::clamp(std::lround(256.0 - 256.0 * time / wanted), 0l, 240l));
        params = {};
        params.exposure_time = static_cast<UINT32>(std::lround(time));
        params.analog_gain = 256.0f / static_cast<float>(256 - code);
        params.digital_gain = 1.0f;
        const ka_ulo_handle *handle = GetUloHandle();
        const ka_cmc *cmc = handle->tuning != nullptr ? handle->tuning->cmc : nullptr;
        // The stage count follows the module's characterisation when it has gain stages, and is 2
        // otherwise.
        params.num_stages = cmc != nullptr && cmc->gain_stages != nullptr ? cmc->gain_stages->num_stages : 2;
        sensor = {};
        sensor.coarse_integration_time = coarse;
        sensor.analog_gain_code = code;
        sensor.digital_gain_code = 256;
        sensor.line_length = 4400;
        sensor.frame_length = 3200;
        exposure = {};
        exposure.exposure = &params;
        exposure.sensor_exposure = &sensor;
        // Judged on the frame just measured, not on the exposure just computed: a mean from 38 to
        // 42 counts as converged.
        exposure.converged = std::fabs(mean - kTarget) <= 0.05 * kTarget ? 1 : 0;
        result = {};
        result.exposures = &exposure;
        result.num_exposures = 1;
        *out = &result;
        return ka_err_none;
    }

  private:
    // Members rather than locals, because the caller reads them through the returned pointer after
    // RunAutoExposure has ended.
    ka_ulo_ae_exposure_params params = {};
    ka_ulo_ae_sensor_params sensor = {};
    ka_ulo_ae_exposure_result exposure = {};
    ka_ulo_ae_results result = {};
};

// Opens the simulated camera afresh for each test. Tests that need a second camera start call
// Close and Open themselves; the driver's persistent data survives that, and only Forget removes
// it.
class LoopTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // The registry is isolated before the camera opens and restored after it closes, so no
        // part of the run sees the real settings.
        IsolateRegistry();
        Open();
        Forget();
    }
    void TearDown() override
    {
        // Needs the loop still open, as the knob is a call into the simulated driver.
        Forget();
        loop.Close();
        RestoreRegistry();
    }
    // A failed assertion in here ends only this helper, not the test that called it; the test is
    // still marked as failed.
    void Open()
    {
        std::string why;
        ASSERT_TRUE(loop.Open(ORVEX_SIM_CAMERA, ctrl3a_loop::ReadFile(kNvm), &why)) << why;
    }
    // The driver keeps persistent data for the process; each test starts without.
    void Forget()
    {
        // Writing a stored size of zero makes the driver forget the data.
        ULONG none = 0;
        loop.Knob(ORVEX_SIM3A_ULOD_STORED, &none, sizeof(none));
    }
    void Start(LoopController &controller)
    {
        ASSERT_EQ(loop.Start(&controller), S_OK);
        ASSERT_NE(controller.GetUloHandle(), nullptr);
    }
    ctrl3a_loop::LoopFrame Step()
    {
        ctrl3a_loop::LoopFrame frame;
        EXPECT_TRUE(loop.Step(&frame));
        return frame;
    }
    // An event is a GUID in the first 16 bytes followed by the payload, with the rest zero. The
    // payload must fit the event size less those 16 bytes.
    void QueueUpdate(const GUID &id, const void *payload, size_t size)
    {
        BYTE event[ORVEX_SIM3A_UPDATE_EVENT_SIZE] = {};
        memcpy(event, &id, sizeof(id));
        memcpy(event + 16, payload, size);
        ASSERT_EQ(loop.Knob(ORVEX_SIM3A_QUEUE_UPDATE, event, sizeof(event)), S_OK);
    }

    ctrl3a_loop::SimCameraLoop loop;
};

// --------------------------------------------------------------------------------------------------------------

TEST_F(LoopTest, HistoryEntryForDepthsThreeAndFour)
{
    LoopController controller(&loop);
    struct Case
    {
        // The index wraps as a true modulus, also below zero: with depth 3, -4 gives entry 2,
        // where the language's % operator would give -1.
        UINT32 depth;
        INT32 i;
        UINT32 entry;
    } const cases[] = {{3, 0, 0}, {3, 2, 2}, {3, 3, 0},  {3, 5, 2},  {3, -1, 2}, {3, -4, 2}, {4, 0, 0},
                       {4, 3, 3}, {4, 6, 2}, {4, -1, 3}, {4, -4, 0}, {4, -7, 1}, {4, 9, 1}};
    for (const Case &c : cases)
    {
        controller.SetDepth(c.depth);
        // The base class method takes the plain entry number and returns a reference; the
        // controller's own takes the signed index and returns a pointer. Comparing addresses shows
        // both reach the same entry.
        const CAdvCI3ABase &base = controller;
        EXPECT_EQ(controller.GetExposureHistoryEntry(c.i), &base.GetExposureHistoryEntry(c.entry))
            << "depth " << c.depth << " i " << c.i;
    }
}

// Start has already brought the library instances up, so the second InitUloInstances must succeed
// on a running controller. After FinalRelease the driver must have no persistent-data buffer
// outstanding.
TEST_F(LoopTest, InstancesComeUpAndGoWithTheController)
{
    LoopController controller(&loop);
    Start(controller);
    EXPECT_EQ(controller.GetUlodHolder().size, 0u) << "nothing kept yet";
    EXPECT_EQ(controller.InitUloInstances(0), S_OK);
    controller.FinalRelease();
    EXPECT_EQ(controller.GetUloHandle(), nullptr);
    EXPECT_EQ(loop.Word(ORVEX_SIM3A_ULOD_BUFFERS), 0u);
}

TEST_F(LoopTest, StatisticsReachTheLibraryAndTheEntryIsPublished)
{
    LoopController controller(&loop);
    Start(controller);
    for (UINT32 f = 1; f <= 3; ++f)
    {
        // One step is one frame through the whole chain: the simulated sensor delivers statistics,
        // the controller runs on them, and the exposure history entry of that frame is published.
        const ctrl3a_loop::LoopFrame frame = Step();
        EXPECT_EQ(frame.sim.frame, f);
        EXPECT_TRUE(frame.published) << "frame " << f;
        EXPECT_EQ(controller.GetCurrentFrameId(), f);
    }
    EXPECT_EQ(controller.GetUloFrameId(), 3u);
    // Equal indices mean that no delivered slot is left waiting.
    EXPECT_EQ(controller.GetStatisticsReadIndex(), controller.GetStatisticsWriteIndex());
    // The ISP updates find this iteration's results published.
    ka_isp_vyr_input_params published = {};
    UINT32 valid = 0;
    controller.GetPublishedIspInput(&published, &valid);
    EXPECT_EQ(valid, 1u);
    EXPECT_NE(published.awb, nullptr);
    // Compares the pointer, so the published input must refer to the very tone-curve result the
    // controller holds.
    EXPECT_EQ(published.gbce, controller.GetGbceResult());
    // The decoded colour histograms reach the library's view.
    const ka_ulo_histogram &h = controller.GetLibraryHistogram(0);
    ASSERT_NE(h.arrays[3], nullptr);
    UINT64 total = 0;
    for (UINT32 b = 0; b < h.num_bins; ++b)
        total += h.arrays[3][b];
    EXPECT_GT(total, 0u);
}

// Frames that leave the step early still consume their own slot: the next running frame decodes its own
// statistics, not a week-old one.
TEST_F(LoopTest, EveryCountedFrameConsumesItsOwnSlot)
{
    struct Case
    {
        const char *name;
        UINT32 captureMode;
        UINT32 streamState; // 2: stopped first
    } const cases[] = {{"capture mode 5", 5, 0}, {"capture mode 1", 1, 0}, {"stopped stream", 0, 2}};
    for (const Case &c : cases)
    {
        LoopController controller(&loop);
        Start(controller);
        // The stop comes after Start, so the controller sees a stream that ran and then ended, not
        // one that never began.
        if (c.streamState == 2)
            loop.StopStream();
        controller.SetCaptureMode(c.captureMode);
        // Five frames go through a state in which the step leaves early. If their slots stayed
        // unread, the frame decoded after the restart would be one of these.
        for (int i = 0; i < 5; ++i)
            Step();
        EXPECT_EQ(controller.GetStatisticsReadIndex(), controller.GetStatisticsWriteIndex()) << c.name;
        controller.SetCaptureMode(0);
        // Done in all three cases, although only the last one stopped its stream, so the final
        // step runs under the same conditions.
        loop.StartStream(30, 1);
        Step();
        EXPECT_EQ(controller.GetCurrentFrameId(), loop.Frame()) << c.name;
        // Gives the next case a newly opened camera, without the stream state or slot positions of
        // this one.
        loop.Close();
        Open();
    }
}

// Real statistics are sent again under frame number 0, so the number is the only reason to refuse
// them.
TEST_F(LoopTest, FrameNumberZeroIsRefusedAndConsumesItsSlot)
{
    LoopController controller(&loop);
    Start(controller);
    ctrl3a_loop::LoopFrame frame;
    ASSERT_TRUE(loop.Step(&frame));
    const std::vector<BYTE> statistics = loop.LastStatistics();
    ASSERT_TRUE(
        controller.ReceiveKernelStatistics(statistics.data(), static_cast<UINT32>(statistics.size()), 0, 0, 0, 1));
    const UINT32 before = controller.GetUloFrameId();
    // Does the work of the frame thread: takes the pending count once and runs the step that many
    // times.
    for (UINT32 n = controller.TakePendingFrameCount(); n > 0; --n)
        controller.OnNewFrameReady();
    EXPECT_EQ(controller.GetUloFrameId(), before) << "frame 0 does not reach the library";
    EXPECT_EQ(controller.GetStatisticsReadIndex(), controller.GetStatisticsWriteIndex());
}

// With a rate of 3 an ordinary camera passes one frame in three to the library, while kinds 6 and
// 9 ignore the rate. The library's frame id counts only frames that reached it, so after 15 frames
// it equals the number decoded.
TEST_F(LoopTest, DropRateThree)
{
    struct Case
    {
        UINT32 kind;
        UINT32 decoded; // of 15 frames
    } const cases[] = {{0, 5}, {6, 15}, {9, 15}};
    for (const Case &c : cases)
    {
        LoopController controller(&loop);
        Start(controller);
        controller.SetCameraKind(c.kind);
        controller.SetDropRate(3);
        // The special cameras' frames are marked as colour frames: IR frames would take no 3A.
        loop.frameMark = c.kind != 0 ? 1 : 0;
        for (UINT32 f = 1; f <= 15; ++f)
        {
            // Set ahead of the step, because the choice to keep or drop the frame is checked
            // against this number.
            controller.SetLastIslFrameNumber(f);
            Step();
            // Starts at 2, so a call that does not write the flag fails the checks for 0 and for 1
            // alike.
            UINT32 valid = 2;
            controller.GetPublishedIspInput(nullptr, &valid);
            if (c.kind == 0 && f == 14)
            {
                EXPECT_EQ(valid, 0u) << "a dropped frame's results do not stand";
            }
            if (f == 15)
            {
                EXPECT_EQ(valid, 1u);
            }
        }
        EXPECT_EQ(controller.GetUloFrameId(), c.decoded) << "kind " << c.kind;
        EXPECT_EQ(controller.GetStatisticsReadIndex(), controller.GetStatisticsWriteIndex());
        if (c.kind == 0)
        {
            // Frame counters 11 to 14 (ISL frames 12 to 15): 12 and 15 kept, 13 and 14 dropped. Valid publications:
            // the two kept frames' own, the 3A runs' of the five kept frames and that of the stream start.
            EXPECT_EQ(controller.GetIspInputPublished(0), 2u);
            EXPECT_EQ(controller.GetIspInputPublished(1), 2u + 5u + 1u);
        }
        loop.Close();
        Open();
    }
}

// Events are queued in the driver and taken by OnISPUpdate, which goes on until the queue is empty
// or an event ends the drain. The checks build on each other, as every value stays until another
// event replaces it.
TEST_F(LoopTest, UpdateEventsDispatchedByGuid)
{
    LoopController controller(&loop);
    Start(controller);
    const GUID stretch = {0xB83D307D, 0x34FC, 0x4751, {0xA1, 0xF9, 0xC3, 0xAD, 0x68, 0xA1, 0x89, 0x4E}};
    const GUID forced = {0xCABC36A3, 0x70ED, 0x40DE, {0x8C, 0x15, 0xE0, 0x00, 0x23, 0x89, 0x28, 0xB2}};
    const GUID orientation = {0x3E443E7A, 0x6696, 0xED58, {0x68, 0x28, 0xF8, 0xA0, 0xFE, 0x21, 0x8A, 0xDB}};
    const GUID driverState = {0x5C743816, 0xE249, 0x451D, {0x8B, 0x51, 0x7C, 0x2E, 0x7B, 0xCB, 0x9B, 0x87}};
    const GUID ignored = {0x6D0E9971, 0xF8C8, 0x4250, {0xB2, 0x7D, 0xF3, 0x95, 0xE2, 0x5B, 0x65, 0xE5}};
    const GUID stop = {0xBC84FE62, 0x8D3C, 0x4CC8, {0x9C, 0x7D, 0x10, 0xFB, 0xC6, 0x40, 0x6D, 0x6D}};
    const GUID unknown = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

    struct Case
    {
        const char *name;
        const GUID *id;
        UINT32 word;
    } const events[] = {{"stretch", &stretch, 2},
                        {"forced", &forced, 24},
                        {"ignored", &ignored, 0},
                        {"orientation 235", &orientation, 235},
                        {"driver state", &driverState, 0}};
    for (const Case &e : events)
        QueueUpdate(*e.id, &e.word, sizeof(e.word));
    // A single call takes all five events, including the one that is ignored and the one for the
    // driver state.
    controller.OnISPUpdate();
    EXPECT_EQ(controller.GetFrameStretchLevel(), 2);
    EXPECT_EQ(controller.GetForcedFrameRate(), 24u);
    EXPECT_EQ(controller.GetOrientationValue(), 2);

    struct Angle
    {
        UINT32 degrees;
        // The edge between 0 and 1 lies at 180 degrees, since 179 still gives 0. The last row
        // leaves the value at 1, which the 400-degree check below relies on.
        INT32 value;
    } const angles[] = {{90, 0}, {179, 0}, {180, 1}, {200, 1}, {235, 2}, {359, 1}};
    for (const Angle &a : angles)
    {
        QueueUpdate(orientation, &a.degrees, sizeof(a.degrees));
        controller.OnISPUpdate();
        EXPECT_EQ(controller.GetOrientationValue(), a.value) << a.degrees;
    }

    // 400 degrees and an unknown event each end the drain; what follows waits for the next update event.
    const UINT32 bad = 400, ninety = 90, three = 3;
    QueueUpdate(orientation, &bad, sizeof(bad));
    QueueUpdate(orientation, &ninety, sizeof(ninety));
    // The refused 400 must leave the 1 from the last angle, and the 90 queued behind it must not
    // be taken yet, or the value would already be 0.
    controller.OnISPUpdate();
    EXPECT_EQ(controller.GetOrientationValue(), 1);
    controller.OnISPUpdate();
    EXPECT_EQ(controller.GetOrientationValue(), 0);
    QueueUpdate(unknown, &three, sizeof(three));
    QueueUpdate(stretch, &three, sizeof(three));
    // The stretch level is still 2 from the first batch, so a 3 here would mean that the drain
    // went on past the unknown event.
    controller.OnISPUpdate();
    EXPECT_EQ(controller.GetFrameStretchLevel(), 2);
    controller.OnISPUpdate();
    EXPECT_EQ(controller.GetFrameStretchLevel(), 3);

    // The stop event has no payload; the pointer is passed only because the helper takes one.
    QueueUpdate(stop, &three, 0);
    controller.OnISPUpdate();
    EXPECT_EQ(controller.GetStreamState(), 2u);
    // One increment from here wraps to 0, so the first frame of the next stream gets counter 0.
    EXPECT_EQ(controller.GetFrameCounter(), 0xFFFFFFFFu);
}

// The exposure record the sensor receives: time in 100 ns, the frame length stretched, a forced rate applied;
// out-of-range stretch levels and a zero rate are refused, never divided by.
TEST_F(LoopTest, ExposureRecordStretchAndForcedRate)
{
    LoopController controller(&loop);
    Start(controller);
    struct Case
    {
        BYTE level;
        UINT32 rate;
        // Worked values for a base of 1000 lines: level 1 gives 1250, level 4 gives 5000, and
        // levels 5 and 9 are out of range and change nothing. At 30 frames per second the length
        // is 422,400,000 / (4400 x 30) = 3200 lines. The final row repeats level 1 to show that
        // stretching works again after the forced rate was cleared.
        UINT16 frameLength;
    } const cases[] = {
        {0, 0, 1000}, {1, 0, 1250},  {4, 0, 5000},     {5, 0, 1000},
        {9, 0, 1000}, {0, 30, 3200}, {0, 65535, 1000}, {1, 0, 1250},
    };
    UINT16 coarse = 100;
    for (const Case &c : cases)
    {
        ka_ulo_ae_exposure_params params = {};
        params.exposure_time = 2000;
        params.analog_gain = 1.0f;
        params.digital_gain = 1.0f;
        ka_ulo_ae_sensor_params sensor = {};
        sensor.coarse_integration_time = ++coarse; // a new exposure each time, so that it is sent
        sensor.line_length = 4400;
        sensor.frame_length = 1000;
        ka_ulo_ae_exposure_result exposure = {};
        exposure.exposure = &params;
        exposure.sensor_exposure = &sensor;
        ka_ulo_ae_results result = {};
        result.exposures = &exposure;
        result.num_exposures = 1;
        controller.SetFrameStretch(c.level, c.rate);
        controller.OnAeResult(&result);
        BYTE record[kSim3AExposureRecordSize] = {};
        // Reads back what the simulated driver received, so the check covers the record as sent
        // and not the controller's own copy.
        ASSERT_EQ(loop.Knob(ORVEX_SIM3A_LAST_EXPOSURE, record, sizeof(record), KSPROPERTY_TYPE_GET), S_OK);
        UINT16 length = 0, lines = 0;
        UINT32 time = 0;
        // In the record the integration lines are at byte 2, the frame length at byte 10 and the
        // exposure time at byte 16. The time is in units of 100 ns, so 2000 us arrives as 20,000.
        memcpy(&lines, record + 2, 2);
        memcpy(&length, record + 10, 2);
        memcpy(&time, record + 16, 4);
        EXPECT_EQ(lines, coarse);
        EXPECT_EQ(length, c.frameLength) << "level " << int(c.level) << " rate " << c.rate;
        EXPECT_EQ(time, 20000u);
        if (c.rate == 65535)
        {
            EXPECT_EQ(controller.GetForcedFrameRate(), 0u) << "65535 clears the forced rate";
        }
    }
    // The same result again sends nothing.
    const UINT32 sends = controller.GetExposureSends();
    controller.SetFrameStretch(0, 0);
    const ExposureHistoryEntry *last =
        controller.GetExposureHistoryEntry(static_cast<INT32>(controller.GetExposureHistoryIndex()));
    // Uses the result kept in the history, because the structures built in the loop above no
    // longer exist. Nothing may be sent even though the stretch level was just set back from 1 to
    // 0.
    controller.OnAeResult(&last->result);
    EXPECT_EQ(controller.GetExposureSends(), sends);
}

// A container is recognised by its first four bytes, so anything shorter is refused before it is
// compared, and a null pointer is refused whatever size is claimed.
TEST_F(LoopTest, PersistentDataContainerTest)
{
    char mknt[] = "MKNT", other[] = "XKNT", shortText[] = "MKN";
    struct Case
    {
        void *data;
        UINT32 size;
        UINT32 container;
    } const cases[] = {{nullptr, 0, 0}, {nullptr, 8, 0}, {shortText, 3, 0}, {mknt, 4, 1}, {other, 4, 0}};
    for (const Case &c : cases)
    {
        const ka_binary_data holder = {c.data, c.size};
        EXPECT_EQ(CAdvCI3A::IsUlodContainer(&holder), c.container);
    }
    EXPECT_EQ(CAdvCI3A::IsUlodContainer(nullptr), 0u);
}

// The first controller lives in its own block, so it is gone before the camera closes. The data
// must then come back at the second start with the same size, held only by the driver in between.
TEST_F(LoopTest, PersistentDataSavedAtStopAndMappedAtTheNextOpen)
{
    {
        LoopController controller(&loop);
        Start(controller);
        for (int i = 0; i < 6; ++i)
            Step();
        // Stopping the stream is what saves the data; FinalRelease afterwards only has to leave no
        // buffer behind.
        loop.StopStream();
        EXPECT_EQ(controller.GetUlodHolder().data, nullptr) << "released to the driver";
        controller.FinalRelease();
    }
    const ULONG stored = loop.Word(ORVEX_SIM3A_ULOD_STORED);
    ASSERT_GE(stored, 24u);
    EXPECT_EQ(loop.Word(ORVEX_SIM3A_ULOD_BUFFERS), 0u);
    loop.Close();
    Open();
    LoopController controller(&loop);
    Start(controller);
    EXPECT_EQ(controller.GetUlodHolder().size, stored);
    EXPECT_EQ(CAdvCI3A::IsUlodContainer(&controller.GetUlodHolder()), 1u);
    controller.FinalRelease();
    EXPECT_EQ(loop.Word(ORVEX_SIM3A_ULOD_BUFFERS), 0u) << "the mapping goes back at shut-down";
}

// The driver is told to answer the next allocation with 8 bytes, too few for the data. The failed
// save must still hand that buffer back, or the count of outstanding buffers would stay above 0.
TEST_F(LoopTest, PersistentDataAllocateTooSmallIsReleased)
{
    LoopController controller(&loop);
    Start(controller);
    Step();
    const ULONG tiny = 8;
    ASSERT_EQ(loop.Knob(ORVEX_SIM3A_ULOD_ANSWER_SIZE, const_cast<ULONG *>(&tiny), sizeof(tiny)), S_OK);
    EXPECT_EQ(controller.SaveULOD(), E_FAIL);
    EXPECT_EQ(loop.Word(ORVEX_SIM3A_ULOD_BUFFERS), 0u) << "the driver's buffer is handed back";
    // The small answer holds for one allocation only, so the second save succeeds without the knob
    // being reset.
    EXPECT_EQ(controller.SaveULOD(), S_OK);
    EXPECT_EQ(loop.Word(ORVEX_SIM3A_ULOD_BUFFERS), 0u);
}

// The tone-curve override works on a copy: the library's own curve is not raised in place.
TEST_F(LoopTest, ToneCurveOverrideLeavesTheLibraryCurve)
{
    LoopController controller(&loop);
    Start(controller);
    controller.SetToneCurveOverride(1, 2.0f);
    Step();
    Step();
    const ka_ulo_gbce_output *mine = controller.GetGbceResult();
    ka_ulo_handle *handle = controller.GetUloHandle();
    if (mine == nullptr || handle->gbce == nullptr)
        GTEST_SKIP() << "the tone curve gives no result on these statistics";
    const ka_ulo_gbce_output &library = handle->gbce->output;
    // Both the structure and its table are compared by address: a copied structure that still
    // shared the library's table would let the override change the original.
    ASSERT_NE(mine, &library);
    ASSERT_EQ(mine->gamma_lut_size, library.gamma_lut_size);
    ASSERT_NE(mine->gamma_lut_0, library.gamma_lut_0);
    // The override of 2.0 acts as an exponent on each table entry, so 0.5 becomes 0.25.
    for (UINT32 i = 0; i < library.gamma_lut_size; ++i)
        ASSERT_FLOAT_EQ(mine->gamma_lut_0[i], std::pow(library.gamma_lut_0[i], 2.0f)) << i;
}

// ---------------------------------------------------------------------------------------------------------------
// The closed loop.

struct LoopRun
{
    // In frame order from frame 1, so frame f is at index f - 1.
    std::vector<ctrl3a_loop::LoopFrame> frames;
    // Stays false when the controller sent no exposure at all, which lets a test skip instead of
    // failing on convergence.
    bool aeRuns = false;
};

// Frames 1 to 60: the scene at `bright` until frame 20, 10x darker (10x under-exposed) from frame 21, back to
// `bright` (10x over-exposed) from frame 41.
LoopRun RunSteps(ctrl3a_loop::SimCameraLoop &loop, LoopController &controller, ULONG delay, float bright = 1.0f,
                 UINT32 frames = 60)
{
    LoopRun run;
    // The delay is how many frames the simulated sensor takes to apply an exposure. The controller
    // is not told, so a value it does not expect makes it pair statistics with the wrong exposure.
    EXPECT_EQ(loop.SetDelay(delay), S_OK);
    loop.SetScene(bright);
    controller.GetAeInput()->manual_convergence_time = 0.0f;
    for (UINT32 f = 1; f <= frames; ++f)
    {
        // The scene changes before the step, so frame 21 is itself the first dark frame. With
        // `frames` at 40 the return to the bright scene does not happen.
        if (f == 21)
            loop.SetScene(bright / 10.0f);
        if (f == 41)
            loop.SetScene(bright);
        ctrl3a_loop::LoopFrame frame;
        EXPECT_TRUE(loop.Step(&frame));
        run.frames.push_back(frame);
    }
    run.aeRuns = controller.GetExposureSends() != 0;
    return run;
}

// The library's AE reaches its longest exposure and highest gain below a tenth of this scene.
constexpr float kBrightScene = 8.0f;

// The first frame from which the mean stays within 5 % of the target up to `last`; 0 when it never settles.
UINT32 SettledFrom(const LoopRun &run, UINT32 first, UINT32 last, float target)
{
    UINT32 settled = 0;
    for (UINT32 f = first; f <= last; ++f)
    {
        // A frame outside the band starts the search over: inside at 24, outside at 25 and inside
        // from 26 on gives 26. `last` must not exceed the number of frames in the run.
        const bool inside = std::fabs(run.frames[f - 1].sim.mean - target) <= 0.05f * target;
        if (!inside)
            settled = 0;
        else if (settled == 0)
            settled = f;
    }
    return settled;
}

// Settles within `underFrames` of the darker step and `overFrames` of the brighter one, stays there, and
// publishes the exposure the sensor used.
void ExpectSettles(const LoopRun &run, UINT32 underFrames, UINT32 overFrames)
{
    const UINT32 last = static_cast<UINT32>(run.frames.size());
    printf("frame,exposure_us,again,mean\n");
    for (const ctrl3a_loop::LoopFrame &f : run.frames)
        printf("%u,%.1f,%.3f,%.2f\n", f.sim.frame, f.sim.exposureUs, f.sim.analogGain, f.sim.mean);
    // The level reached at frame 20 serves as the target, so the check needs no knowledge of what
    // mean the auto exposure aims for.
    const float target = run.frames[19].sim.mean;
    // In an almost black run a 5 % band would say nothing about settling.
    ASSERT_GT(target, 1.0f);
    EXPECT_NE(SettledFrom(run, 1, 20, target), 0u) << "settled before the first step";
    const UINT32 under = SettledFrom(run, 21, 40, target);
    const UINT32 over = SettledFrom(run, 41, last, target);
    ASSERT_NE(under, 0u) << "did not settle after the darker step";
    ASSERT_NE(over, 0u) << "did not settle after the brighter step";
    printf("settled %u frames after the 10x under-exposure, %u after the 10x over-exposure\n", under - 20, over - 40);
    // Counted from the last frame before the step, so settling at frame 26 is 6 frames after the
    // darker one.
    EXPECT_LE(under - 20, underFrames);
    EXPECT_LE(over - 40, overFrames);
    // Each frame whose exposure came from the controller is published with exactly that exposure.
    UINT32 compared = 0;
    for (const ctrl3a_loop::LoopFrame &f : run.frames)
    {
        UINT32 time100ns = 0;
        // The exposure time in the record the sensor used for this frame, in 100 ns units; 0 marks
        // a frame taken before a controller exposure took effect, which has nothing to compare
        // with.
        memcpy(&time100ns, f.sim.record + 16, sizeof(time100ns));
        if (time100ns == 0)
            continue;
        ++compared;
        EXPECT_TRUE(f.published) << f.sim.frame;
        // The history entry holds whole microseconds, so times 10 it must match exactly; a
        // mismatch means the frame was paired with a neighbouring exposure.
        EXPECT_EQ(f.entryExposureUs * 10, time100ns) << "frame " << f.sim.frame;
        EXPECT_NEAR(f.entryAnalogGain, f.sim.analogGain, 0.01f * f.sim.analogGain) << "frame " << f.sim.frame;
    }
    // Guards the loop above from passing because it skipped nearly everything: at most 10 frames
    // of a 60-frame run may lack a controller exposure.
    EXPECT_GE(compared, 50u);
}

// The library's auto exposure runs at the delay of 2 that the controller expects. With 80 frames
// the brighter step gets 40 frames to settle and stay settled, twice as many as the darker one.
TEST_F(LoopTest, ClosedLoopSettlesAfterTenfoldSteps)
{
    LoopController controller(&loop);
    Start(controller);
    const LoopRun run = RunSteps(loop, controller, 2, kBrightScene, 80);
    if (!run.aeRuns)
        GTEST_SKIP() << "auto exposure gives no result yet: the convergence is not checked";
    // The library's AE settles within 15 frames of either step.
    ExpectSettles(run, 15, 15);
}

// The simple auto exposure corrects fully in one step, so the limit of 6 frames mostly measures
// the delay of the loop itself.
TEST_F(LoopTest, ClosedLoopWithProportionalAeSettlesAfterTenfoldSteps)
{
    ProportionalAeController controller(&loop);
    Start(controller);
    const LoopRun run = RunSteps(loop, controller, 2);
    ASSERT_TRUE(run.aeRuns);
    ExpectSettles(run, 6, 6);
    // Here the target is known, so the settled level is also checked in absolute terms: 38 to 42.
    EXPECT_NEAR(run.frames[19].sim.mean, ProportionalAeController::kTarget, 0.05 * ProportionalAeController::kTarget);
}

// The counterpart of the tests at delay 2. One frame too few or too many makes the controller
// scale the wrong total, and the mean must keep leaving the band in all three scene phases.
TEST_F(LoopTest, ClosedLoopWithProportionalAeAndTheWrongSensorDelayNeverSettles)
{
    for (ULONG delay : {1ul, 3ul})
    {
        ProportionalAeController controller(&loop);
        Start(controller);
        const LoopRun run = RunSteps(loop, controller, delay);
        const float target = static_cast<float>(ProportionalAeController::kTarget);
        EXPECT_EQ(SettledFrom(run, 1, 20, target), 0u) << "delay " << delay;
        EXPECT_EQ(SettledFrom(run, 21, 40, target), 0u) << "delay " << delay;
        EXPECT_EQ(SettledFrom(run, 41, 60, target), 0u) << "delay " << delay;
        loop.Close();
        Open();
    }
}

// The library's target is not known in advance, so a run at the right delay measures it first.
// Forty frames are enough because only the darker step is judged.
TEST_F(LoopTest, ClosedLoopWithTheWrongSensorDelayNeverSettles)
{
    float target = 0.0f;
    {
        // The reference controller ends with this block, before the camera is closed for the runs
        // that follow.
        LoopController reference(&loop);
        Start(reference);
        const LoopRun right = RunSteps(loop, reference, 2, kBrightScene, 40);
        if (!right.aeRuns)
            GTEST_SKIP() << "auto exposure gives no result yet: the convergence is not checked";
        target = right.frames[19].sim.mean;
        ASSERT_NE(SettledFrom(right, 21, 40, target), 0u);
    }
    for (ULONG delay : {1ul, 3ul})
    {
        // Closes at the start of each pass, since the reference run has left its camera open.
        loop.Close();
        Open();
        LoopController controller(&loop);
        Start(controller);
        const LoopRun run = RunSteps(loop, controller, delay, kBrightScene, 40);
        EXPECT_EQ(SettledFrom(run, 21, 40, target), 0u) << "delay " << delay;
    }
}
} // namespace

namespace
{
// The verdict rests on the share of counts in bins 0 to 6. With 100 counts, 98 in bin 0 and 2 in
// bin 200 just qualify, while 97 and 3 do not. A histogram with no counts does not qualify, which
// also keeps the share from being taken of zero.
TEST(PrivacyHistogram, DarkFramesQualify)
{
    CAdvCI3A controller;
    struct Case
    {
        const char *name;
        UINT32 highBin;   // highest non-empty bin
        UINT32 highCount; // its count; the rest lies in bin 0
        UINT32 lowCount;
        UINT32 qualifies;
    } const cases[] = {
        {"highest bin 6, whatever the ratio", 6, 900, 100, 1},
        {"98 % at or below bin 6", 200, 2, 98, 1},
        {"97 % at or below bin 6", 200, 3, 97, 0},
        {"a bright frame", 200, 90, 10, 0},
        {"empty", 0, 0, 0, 0},
    };
    for (const Case &c : cases)
    {
        std::vector<UINT32> tables[6];
        IspHistogramHolder holder = {};
        holder.binCount = 256;
        for (UINT32 t = 0; t < 6; ++t)
        {
            // The holder keeps only pointers, so the vectors have to live until the call is done.
            tables[t].assign(256, 0);
            holder.tables[t] = tables[t].data();
        }
        // Only table 5 gets counts and the others stay zero, so this table alone decides the
        // result.
        tables[5][0] = c.lowCount;
        tables[5][c.highBin] += c.highCount;
        EXPECT_EQ(controller.IsPrivacyHistogram(&holder), c.qualifies) << c.name;
    }
    EXPECT_EQ(controller.IsPrivacyHistogram(nullptr), 0u);
}

// Frame number 9 occurs at index 1 and index 3, and the first of them must win. The controller
// returns a pointer into the caller's array, so the array must outlive its use or be detached by
// passing null.
TEST(StatisticsArray, NewestRecordFirstInArrayOrderOnTies)
{
    CAdvCI3A controller;
    KernelStatisticsInput records[8] = {};
    const UINT32 frames[8] = {3, 9, 4, 9, 1, 0, 2, 8};
    for (UINT32 i = 0; i < 8; ++i)
        records[i].frameNumber = frames[i];
    controller.SetStatisticsArray(records);
    EXPECT_EQ(controller.GetNewestStatisticsSlot(), &records[1]);
    controller.SetStatisticsArray(nullptr);
    EXPECT_EQ(controller.GetNewestStatisticsSlot(), nullptr);
}
} // namespace

namespace
{
// An AE lock request completes at the first converged result and locks after three converged results in a row.
TEST_F(LoopTest, AeLockAfterThreeConvergedResults)
{
    for (UINT32 depth : {3u, 4u})
    {
        ProportionalAeController controller(&loop);
        // Set before the start, so the history has the same depth for the whole run; the count of
        // three results must not depend on the size of the ring.
        controller.SetDepth(depth);
        Start(controller);
        controller.RequestAeLock();
        UINT32 firstConverged = 0, locked = 0;
        for (UINT32 f = 1; f <= 20 && locked == 0; ++f)
        {
            Step();
            // The entry at the current history index is the one this step has just filled.
            const ExposureHistoryEntry *now =
                controller.GetExposureHistoryEntry(static_cast<INT32>(controller.GetExposureHistoryIndex()));
            if (firstConverged == 0 && now->exposures[0].converged != 0)
            {
                firstConverged = f;
                // Bit 2 is looked up in the collected flags, so it may have been raised at any
                // step up to this one.
                EXPECT_NE(controller.notifications & 2u, 0u) << "the pending lock completes";
            }
            if (controller.GetAeLocked() != 0)
                locked = f;
        }
        ASSERT_NE(firstConverged, 0u) << "depth " << depth;
        // The first converged result counts as one of the three: first at frame 5 means locked at
        // frame 7. A lapse in between would delay the lock and fail the check.
        EXPECT_EQ(locked, firstConverged + 2) << "depth " << depth;
        EXPECT_EQ(controller.IsAeConverged(), 1u);
        loop.Close();
        Open();
    }
}
} // namespace

namespace
{
// Frames until the controller's AE result is converged and stays so (0: not within the frames run).
UINT32 FramesToConverge(ctrl3a_loop::SimCameraLoop &loop, LoopController &controller, UINT32 frames)
{
    UINT32 from = 0;
    for (UINT32 f = 1; f <= frames; ++f)
    {
        ctrl3a_loop::LoopFrame frame;
        EXPECT_TRUE(loop.Step(&frame));
        // Requires an exposure to have been sent, so a converged state reported before the auto
        // exposure has run does not count.
        const bool converged = controller.GetExposureSends() != 0 && controller.IsAeConverged() != 0;
        if (!converged)
            from = 0;
        else if (from == 0)
            from = f;
    }
    return from;
}

// The persistent data the first run leaves lets the next start of the camera converge sooner.
TEST_F(LoopTest, PersistentDataShortensTheNextConvergence)
{
    constexpr float kScene = 0.25f;
    {
        // The block ends the first controller before the camera is reopened. The stop at its end
        // is what stores the data for the second run.
        LoopController first(&loop);
        Start(first);
        loop.SetScene(kScene);
        const UINT32 converged = FramesToConverge(loop, first, 90);
        if (first.GetExposureSends() == 0)
            GTEST_SKIP() << "auto exposure gives no result yet: the convergence is not checked";
        ASSERT_NE(converged, 0u);
        loop.StopStream();
    }
    ASSERT_GT(loop.Word(ORVEX_SIM3A_ULOD_STORED), 0u);
    loop.Close();
    Open();
    UINT32 withData = 0;
    {
        LoopController second(&loop);
        Start(second);
        loop.SetScene(kScene);
        withData = FramesToConverge(loop, second, 90);
    }
    loop.Close();
    Open();
    // Drops what the earlier runs stored. It follows Open because the knob needs an open camera,
    // and comes before the third controller starts, since the data is picked up at the start.
    Forget();
    UINT32 without = 0;
    {
        LoopController third(&loop);
        Start(third);
        loop.SetScene(kScene);
        without = FramesToConverge(loop, third, 90);
    }
    printf("frames to converge: %u with the persistent data, %u without\n", withData, without);
    ASSERT_NE(withData, 0u);
    // A result of 0 means no convergence within 90 frames, which is worse than any count, so it
    // may not be compared as a number.
    EXPECT_TRUE(without == 0 || withData < without);
}
} // namespace

namespace
{
// The step times itself over the first frames of a stream: at frame counter 100 the duration in milliseconds
// is fixed, and no later frame changes it until the next stream start.
TEST_F(LoopTest, StepDurationFixedAtTheHundredthFrame)
{
    LoopController controller(&loop);
    Start(controller);
    Step();
    // A copy of one real frame, sent again below under rising frame numbers, so 110 frames need no
    // simulated exposure.
    const std::vector<BYTE> statistics = loop.LastStatistics();
    for (UINT32 frame = 2; frame <= 110; ++frame)
    {
        // The time stamp advances 333,333 units of 100 ns for each frame, about 30 frames per
        // second.
        ASSERT_TRUE(controller.ReceiveKernelStatistics(statistics.data(), static_cast<UINT32>(statistics.size()), frame,
                                                       frame * 333333ull, 0, 1));
        for (UINT32 n = controller.TakePendingFrameCount(); n > 0; --n)
            controller.OnNewFrameReady();
        // The frame counter decides, not the frame number: until it reaches 100 the duration reads
        // 0, and afterwards it is at least 1 ms however fast the step ran.
        if (controller.GetFrameCounter() < 100)
            EXPECT_EQ(controller.GetStepDurationMs(), 0) << frame;
        else
            EXPECT_GE(controller.GetStepDurationMs(), 1) << frame;
    }
    controller.OnStreamStop();
    EXPECT_EQ(controller.GetStepDurationMs(), 0);
}
} // namespace

namespace
{
// Codes 1, 2, 4 and 1024 all report as 2, while 16 reports nothing. A code is matched as a whole,
// not bit by bit: 3 is 1 and 2 together, yet it gives 0.
TEST(SceneCode, NotifiedValues)
{
    const UINT32 cases[][2] = {{0, 0},   {1, 2},     {2, 2},    {4, 2},       {8, 8}, {16, 0},
                               {32, 32}, {128, 128}, {1024, 2}, {2048, 2048}, {3, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(CAdvCI3A::MapSceneCode(c[0]), c[1]) << c[0];
}

// A null pointer in the AE input means automatic. Zero and negative values clear the pointer, and
// ISO and time are handled separately, so ISO 0 with 5000 us leaves only the time manual.
TEST(ManualExposure, PointsTheAeInputAtTheValues)
{
    CAdvCI3A controller;
    controller.SetManualIsoAndExposure(400, 10000);
    ASSERT_NE(controller.GetAeInput()->manual_iso, nullptr);
    ASSERT_NE(controller.GetAeInput()->manual_exposure_time_us, nullptr);
    EXPECT_EQ(*controller.GetAeInput()->manual_iso, 400);
    EXPECT_EQ(*controller.GetAeInput()->manual_exposure_time_us, 10000);
    controller.SetManualIsoAndExposure(0, 5000);
    EXPECT_EQ(controller.GetAeInput()->manual_iso, nullptr);
    EXPECT_EQ(*controller.GetAeInput()->manual_exposure_time_us, 5000);
    controller.SetManualIsoAndExposure(-1, 0);
    EXPECT_EQ(controller.GetAeInput()->manual_exposure_time_us, nullptr);
}
} // namespace

namespace
{
// Statistics that cannot be decoded (no focus record) still consume their slot: the next frame decodes its own.
TEST_F(LoopTest, UndecodableStatisticsConsumeTheirSlot)
{
    LoopController controller(&loop);
    Start(controller);
    ctrl3a_loop::LoopFrame frame;
    ASSERT_TRUE(loop.Step(&frame));
    const std::vector<BYTE> &all = loop.LastStatistics();
    // The records lie 101, 102, 103: the histograms alone are the last 8,200 bytes.
    const std::vector<BYTE> histograms(all.end() - 8200, all.end());
    // The library's frame count before the bad frame; it must stand still for that frame and rise
    // by exactly one for the good frame after it.
    const UINT32 decoded = controller.GetUloFrameId();
    ASSERT_TRUE(
        controller.ReceiveKernelStatistics(histograms.data(), static_cast<UINT32>(histograms.size()), 100, 0, 0, 1));
    for (UINT32 n = controller.TakePendingFrameCount(); n > 0; --n)
        controller.OnNewFrameReady();
    EXPECT_EQ(controller.GetUloFrameId(), decoded);
    EXPECT_EQ(controller.GetStatisticsReadIndex(), controller.GetStatisticsWriteIndex());
    // The full statistics under the next number. If the bad slot were still waiting, the current
    // frame id would not be 101 afterwards.
    ASSERT_TRUE(controller.ReceiveKernelStatistics(all.data(), static_cast<UINT32>(all.size()), 101, 0, 0, 1));
    for (UINT32 n = controller.TakePendingFrameCount(); n > 0; --n)
        controller.OnNewFrameReady();
    EXPECT_EQ(controller.GetCurrentFrameId(), 101u);
    EXPECT_EQ(controller.GetUloFrameId(), decoded + 1);
}
} // namespace

namespace
{
// A controller whose camera characterisation carries the simulated PDAF sensor's record, with its PDAF mode and
// decoded PDAF grid in reach.
class PdafController : public LoopController
{
  public:
    using LoopController::LoopController;
    // Replaces the mode the controller took from the characterisation at its start, so it has to
    // be called after Start.
    void SetPdafMode(UINT32 mode)
    {
        m_pdafMode = mode;
    }
    UINT32 PdafMode() const
    {
        return m_pdafMode;
    }
    using LoopController::PdafModeFor;
    // Gives the decoder state of the first ISP context another characterisation directly, without
    // loading other tuning files.
    void TunePdaf(const ka_cmc *cmc)
    {
        ka_isp_vyr_tune_pdaf_state(m_ispContexts[0]->stats_state->pdaf_state, cmc);
    }
    const KernelStatisticsInput *Current() const
    {
        return m_currentStatistics;
    }
    void SetModule(const GUID &module)
    {
        m_sensorInfo.moduleId = module;
    }
    // Null when the library is not given a grid for the current statistics.
    const ka_ulo_af_pdaf_grid *LibraryPdaf() const
    {
        return m_uloStatistics.pdaf_grid;
    }
    const ka_isp_vyr_rgbs_grid &Rgbs() const
    {
        return m_ispRgbs[0];
    }
};

// With nothing but the simulated module's own tuning files, the decode reads the device's statistics as the
// module describes them: the phase-detection unit's record 105 through the module's PDAF layout (record 30) into
// the library's grid, and the colour grid with the cells outside the lens' image circle (record 32) masked.
TEST_F(LoopTest, TheModulesOwnCharacterisationDecodesThePdafBlockAndMasksTheColourGrid)
{
    PdafController controller(&loop);
    Start(controller);
    // A few real frames first, so that the other statistics blocks are genuine and only the PDAF
    // block is replaced below.
    for (int f = 0; f < 3; ++f)
        Step();
    ASSERT_NE(controller.Current(), nullptr);
    sim::PdafRecord record = sim::GeneratePdafRecord(orvex::sim::PsysPdafScene(), orvex::sim::kPsysPdafGain, 1);
    // The array form holds eight records. All get the same contents, so it does not matter which
    // one is chosen as the newest.
    KernelStatisticsInput records[8];
    for (KernelStatisticsInput &r : records)
    {
        r = *controller.Current();
        // Only the pointer is stored, so `record` has to stay alive and unchanged until the array
        // is detached.
        r.data[KERNEL_STATS_PDAF] = record.buffer.data();
        r.sizes[KERNEL_STATS_PDAF] = static_cast<UINT32>(record.buffer.size());
    }
    // The mode comes from the characterisation's PDAF layout, nothing sets it here.
    ASSERT_EQ(controller.PdafMode(), 2u);
    controller.SetStatisticsArray(records);
    ASSERT_EQ(controller.DecodeStatistics(), S_OK);
    ASSERT_EQ(controller.SetUloStatistics(), S_OK);
    // Detached as soon as the decode is done, because the controller would otherwise keep a
    // pointer to this local array.
    controller.SetStatisticsArray(nullptr);

    const ka_ulo_af_pdaf_grid *grid = controller.LibraryPdaf();
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->width, sim::kPdafWidth);
    ASSERT_EQ(grid->height, sim::kPdafHeight);
    const std::vector<sim::PdafCell> scene = orvex::sim::PsysPdafScene();
    // Cells without texture, or with a repeating pattern, give no unique phase shift and have no
    // true value to compare with.
    for (UINT32 k = 0; k < sim::kPdafCells; ++k)
        if (scene[k].texture > 0.0 && !scene[k].repeated)
        {
            EXPECT_LE(std::fabs(grid->shifts[k] - record.true_shift[k]), 0.25 * orvex::sim::kPsysPdafGain)
                << "cell " << k;
        }

    const ka_isp_vyr_rgbs_grid &rgbs = controller.Rgbs();
    ASSERT_EQ(rgbs.width, kSim3AGridWidth);
    ASSERT_EQ(rgbs.height, kSim3AGridHeight);
    const UINT32 w = rgbs.width, h = rgbs.height;
    // The first and last cell of the first and last row. A saturation of 255 is how a masked cell
    // is marked, so that it reads as unusable.
    for (const UINT32 corner : {0u, w - 1, (h - 1) * w, h * w - 1})
        EXPECT_EQ(rgbs.cells[corner].saturation, 255) << corner;
    // Their neighbours inside the circle keep what the frame made of them.
    for (const UINT32 inside : {1u, w, w - 2, h * w - 2})
        EXPECT_LT(rgbs.cells[inside].saturation, 255) << inside;
}

// The phase-detection mode follows the characterisation: on with its PDAF pixel layout, off without it or without
// a characterisation.
TEST(PdafModeTest, TheCharacterisationsPdafLayoutTurnsThePdafModeOn)
{
    ka_cmc_record_30 layout = {};
    ka_cmc withLayout = {}, without = {};
    // The layout is all zeros, so it is the presence of the record that turns the mode on, not its
    // contents.
    withLayout.record_30 = &layout;
    EXPECT_EQ(PdafController::PdafModeFor(&withLayout), 2u);
    EXPECT_EQ(PdafController::PdafModeFor(&without), 0u);
    EXPECT_EQ(PdafController::PdafModeFor(nullptr), 0u);
}

// Before a stream's first white-balance result the pre-stream colour step takes the white point of the
// characterisation light nearest the controller's colour temperature; a light without ratios is passed over.
TEST(CharacterisationWhitePointTest, TheNearestLightsRatiosAreTaken)
{
    struct Light
    {
        double x, y, rg, bg;
    };
    auto characterisation = [](const std::vector<Light> &lights, std::vector<BYTE> *record) {
        // Builds the record as 12 header bytes, with the number of lights at byte 8, and then four
        // 16-bit words for each light: x and y in 1/65536, the two ratios in 1/1024.
        record->assign(12 + 8 * lights.size(), 0);
        (*record)[8] = static_cast<BYTE>(lights.size());
        for (size_t k = 0; k < lights.size(); ++k)
        {
            const UINT16 words[4] = {static_cast<UINT16>(lights[k].x * 65536), static_cast<UINT16>(lights[k].y * 65536),
                                     static_cast<UINT16>(lights[k].rg * 1024),
                                     static_cast<UINT16>(lights[k].bg * 1024)};
            std::memcpy(record->data() + 12 + 8 * k, words, sizeof(words));
        }
    };
    // The ratios are whole multiples of 1/1024 (0.65625 is 672, 0.734375 is 752), so they survive
    // the rounding and can be checked to 1e-6. One ratio of zero is enough for a light to count as
    // having none.
    const Light d65{0.3127, 0.3290, 0.65625, 0.734375}, a{0.4476, 0.4074, 1.25, 0.375},
        noRatios{0.3457, 0.3585, 0, 0.5};
    const struct
    {
        const char *name;
        std::vector<Light> lights;
        UINT32 cct;
        bool found;
        double rg, bg;
        UINT32 lowCct, highCct;
    } cases[] = {
        {"daylight asked", {a, d65}, 6500, true, 0.65625, 0.734375, 6400, 6600},
        {"tungsten asked", {d65, a}, 3000, true, 1.25, 0.375, 2750, 2950},
        {"nearer tungsten", {d65, a}, 4500, true, 1.25, 0.375, 2750, 2950},
        {"nearer daylight", {d65, a}, 5000, true, 0.65625, 0.734375, 6400, 6600},
        {"a light without ratios is passed over", {noRatios, d65}, 5000, true, 0.65625, 0.734375, 6400, 6600},
        {"only lights without ratios", {noRatios}, 5000, false, 0, 0, 0, 0},
        {"no lights", {}, 6500, false, 0, 0, 0, 0},
    };
    // Nearness is measured in kelvin: 4500 is about 1640 from tungsten (2856) and 2000 from
    // daylight (6504), so tungsten wins, while at 5000 daylight does. The light without ratios
    // lies close to 5000 itself and would win there if it were not passed over.
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> record;
        characterisation(c.lights, &record);
        ka_cmc cmc = {};
        cmc.light_sources = record.data();
        // Points into the same buffer, just past the header, so the vector must not be resized
        // while `cmc` is in use.
        cmc.light_chromaticity = record.data() + 12;
        float rg = -1, bg = -1;
        UINT32 cct = 0;
        ASSERT_EQ(CAdvCI3A::CharacterisationWhitePoint(&cmc, c.cct, &rg, &bg, &cct), c.found);
        if (!c.found)
            continue;
        EXPECT_NEAR(rg, c.rg, 1e-6);
        EXPECT_NEAR(bg, c.bg, 1e-6);
        // The returned temperature is that of the chosen light, worked out from its chromaticity,
        // and not the one asked for; hence a range and not an exact value.
        EXPECT_GE(cct, c.lowCct);
        EXPECT_LE(cct, c.highCct);
    }
    float rg = 0, bg = 0;
    UINT32 cct = 0;
    ka_cmc without = {};
    EXPECT_FALSE(CAdvCI3A::CharacterisationWhitePoint(&without, 6500, &rg, &bg, &cct));
    EXPECT_FALSE(CAdvCI3A::CharacterisationWhitePoint(nullptr, 6500, &rg, &bg, &cct));
}

// The photo's focal length is the characterisation's lens focal length (hundredths of a millimetre at byte 14
// of the optomechanics record); a record too short to hold it gives none.
TEST(ModuleFocalLengthTest, ReadFromTheOptomechanicsRecord)
{
    const struct
    {
        UINT32 size;
        UINT32 focal;
    } cases[] = {{16, 367}, {15, 0}, {0, 0}, {80, 367}};
    for (const auto &c : cases)
    {
        BYTE record[80] = {};
        // The record states its own size in its first bytes, and the reader goes by that and not
        // by the real buffer, which is 80 bytes in every case.
        std::memcpy(record, &c.size, sizeof(c.size));
        // The value 367, or 3.67 mm, is stored low byte first in bytes 14 and 15. A size of 15
        // covers only the low byte and gives 0, and 16 is the smallest size that works.
        record[14] = 367 & 0xFF;
        record[15] = 367 >> 8;
        ka_cmc cmc = {};
        cmc.optomechanics = record;
        EXPECT_EQ(CAdvCI3A::ModuleFocalLength(&cmc), c.focal) << c.size;
    }
    ka_cmc without = {};
    EXPECT_EQ(CAdvCI3A::ModuleFocalLength(&without), 0u);
    EXPECT_EQ(CAdvCI3A::ModuleFocalLength(nullptr), 0u);
}

// The statistics decode turns block 3 (record 105) into the 16 x 12 PDAF grid that the library reads, when the
// PDAF mode asks for it; a missing block clears the grid and a malformed one fails the decode.
TEST_F(LoopTest, StatisticsDecodeTurnsThePdafBlockIntoTheLibrarysGrid)
{
    PdafController controller(&loop);
    Start(controller);
    for (int f = 0; f < 3; ++f)
        Step();
    ASSERT_NE(controller.Current(), nullptr);
    const sim::PdafSensor sensor;
    // The simulated sensor's layout replaces the module's own, so that it matches the record
    // generated below.
    controller.TunePdaf(&sensor.cmc);
    std::vector<sim::PdafCell> cells(sim::kPdafCells);
    // The shifts rise by 6 from -600, so each cell has a value of its own and a swapped or
    // misplaced cell is noticed. Every thirteenth cell has no texture.
    for (UINT32 k = 0; k < sim::kPdafCells; ++k)
        cells[k] = {-600.0 + 6.0 * k, k % 13 == 0 ? 0.0 : 1.0, false};
    sim::PdafRecord record = sim::GeneratePdafRecord(cells, sensor.gain, 7);
    std::vector<BYTE> shortRecord(record.buffer.begin(), record.buffer.end() - 4);
    // The length field at bytes 4 and 5 is corrected to the shortened buffer, so the record agrees
    // with itself and can be refused only for having the wrong size for the layout.
    shortRecord[4] = static_cast<BYTE>(shortRecord.size() & 0xff);
    shortRecord[5] = static_cast<BYTE>(shortRecord.size() >> 8);

    struct Case
    {
        const char *name;
        UINT32 mode;
        BYTE *block;
        UINT32 size;
        HRESULT decoded;
        bool grid;
        bool withheld = false; // the module whose grid the library is not given
    } const cases[] = {
        {"PDAF mode 2 with the block", 2, record.buffer.data(), static_cast<UINT32>(record.buffer.size()), S_OK, true},
        {"PDAF mode 0: not decoded", 0, record.buffer.data(), static_cast<UINT32>(record.buffer.size()), S_OK, false},
        {"no PDAF block", 2, nullptr, 0, S_OK, false},
        {"the module that withholds the grid", 2, record.buffer.data(), static_cast<UINT32>(record.buffer.size()), S_OK,
         false, true},
        {"a record of the wrong size", 2, shortRecord.data(), static_cast<UINT32>(shortRecord.size()), E_INVALIDARG,
         false},
    };
    for (const Case &c : cases)
    {
        KernelStatisticsInput records[8];
        for (KernelStatisticsInput &r : records)
        {
            r = *controller.Current();
            r.data[KERNEL_STATS_PDAF] = c.block;
            r.sizes[KERNEL_STATS_PDAF] = c.size;
        }
        controller.SetPdafMode(c.mode);
        // {2FC601F0-ADC6-4377-917E-E0E9DAA435E0}
        const GUID withheld = {0x2FC601F0, 0xADC6, 0x4377, {0x91, 0x7E, 0xE0, 0xE9, 0xDA, 0xA4, 0x35, 0xE0}};
        // Kept so that the module can be put back after the case; otherwise the withheld grid
        // would carry over to the cases that follow.
        const GUID module = controller.GetSensorInfo().moduleId;
        if (c.withheld)
            controller.SetModule(withheld);
        controller.SetStatisticsArray(records);
        EXPECT_EQ(controller.DecodeStatistics(), c.decoded) << c.name;
        // The library's view is refreshed only from a decode that succeeded.
        if (c.decoded == S_OK)
            controller.SetUloStatistics();
        controller.SetStatisticsArray(nullptr);
        controller.SetModule(module);
        const ka_ulo_af_pdaf_grid *grid = controller.LibraryPdaf();
        // Fatal, because the comparison below needs the grid exactly when the case promises one.
        ASSERT_EQ(grid != nullptr, c.grid) << c.name;
        if (grid == nullptr)
            continue;
        ASSERT_EQ(grid->width, sim::kPdafWidth);
        ASSERT_EQ(grid->height, sim::kPdafHeight);
        for (UINT32 k = 0; k < sim::kPdafCells; ++k)
        {
            if (cells[k].texture > 0.0)
            {
                // The decoded shift may be off by a quarter of the sensor's gain, as in the decode
                // with the module's own files.
                EXPECT_LE(std::fabs(grid->shifts[k] - record.true_shift[k]), 0.25 * sensor.gain) << "cell " << k;
            }
        }
    }
}
} // namespace
