// The sensor-settings scheduler: the application's sequence blob is checked before it is kept, each step's delay
// follows its items, the steps reach the simulated sensor one record per frame, failed sends are retried, and the
// live AE exposure comes back after a sequence.
#include "ctrl3a_loop_controller.h"
#include "sequence_blob.h"

#include "ctrl3a/IspSettingsEntry.h"
#include "ctrl3a/SensorSettingsScheduler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
using sequence_blob::Build;
using sequence_blob::Confirmation;
using sequence_blob::Ev;
using sequence_blob::Flash;
using sequence_blob::Focus;
using sequence_blob::Frame;
using sequence_blob::Item;

UINT32 U32At(const BYTE *record, UINT32 offset)
{
    UINT32 v = 0;
    memcpy(&v, record + offset, sizeof(v));
    return v;
}

struct RefusalCase
{
    const char *name;
    std::vector<BYTE> blob;
    UINT32 available; // 0: the blob's bytes
    HRESULT expected;
};

std::vector<BYTE> Patched(std::vector<BYTE> blob, size_t at, UINT32 value)
{
    sequence_blob::Put32(&blob, at, value);
    return blob;
}

std::vector<Frame> EvFrames(UINT32 n)
{
    return std::vector<Frame>(n, Frame{{Ev(4)}});
}

TEST(SensorSettingsSequence, BlobIsCheckedBeforeItIsKept)
{
    const std::vector<BYTE> one = Build({{{Ev(-8)}}});
    const std::vector<RefusalCase> cases = {
        {"one frame", one, 0, S_OK},
        {"eighteen frames", Build(EvFrames(18)), 0, S_OK},
        {"seven items, the first five read",
         Build({{{Focus(1), Flash(1), Flash(1), Flash(1), Flash(1), Ev(4), Ev(4)}}}), 0, S_OK},
        {"item count above the items, only five walked", Build({{{Ev(1), Ev(2), Ev(3), Ev(4), Ev(5)}, 0, 9}}), 0, S_OK},
        {"header-only confirmation item", Build({{{Confirmation(), Ev(4)}}}), 0, S_OK},
        {"frame count 0", Build({{{Ev(4)}}}, 0), 0, E_INVALIDARG},
        {"negative frame count", Patched(Build({{{Ev(4)}}}), 4, 0xFFFFFFFE), 0, E_INVALIDARG},
        {"nineteen frames", Build(EvFrames(19)), 0, E_INVALIDARG},
        {"total size 0", Patched(Build({{{Ev(4)}}}), 0, 0), 0, E_INVALIDARG},
        {"total size past the bytes handed over", Build({{{Ev(4)}}}, -1, 1000), 0, E_INVALIDARG},
        {"total size below the header", Build({{{Ev(4)}}}, -1, 8), 0, E_INVALIDARG},
        {"more frames than the blob holds", Build({{{Ev(4)}}}, 2), 0, E_INVALIDARG},
        {"frame size 0", Patched(Build({{{Ev(4)}}}), SEQUENCE_HEADER_SIZE, 0), 0, E_INVALIDARG},
        {"frame size past the end", Build({{{Ev(4)}, 4096}}), 0, E_INVALIDARG},
        {"frame size below its header", Build({{{Ev(4)}, 8}}), 0, E_INVALIDARG},
        {"item size 0", Build({{{Item{SEQUENCE_ITEM_EV_COMPENSATION, 2, 4, 0}}}}), 0, E_INVALIDARG},
        {"item size past its frame", Patched(Build({{{Ev(4), Ev(4)}}}), SEQUENCE_HEADER_SIZE + 16, 512), 0,
         E_INVALIDARG},
        {"more items than the frame holds", Build({{{Ev(4)}, 0, 3}}), 0, E_INVALIDARG},
        {"shorter than the header words", std::vector<BYTE>(6, 0), 0, E_INVALIDARG},
        // The sensor takes two stops either way (quarter stops with step flags 2, sixths otherwise); an EV past
        // them is taken, and applied at the edge of the range.
        {"EV two stops up in quarters", Build({{{Ev(8)}}}), 0, S_OK},
        {"EV two stops down in quarters", Build({{{Ev(-8)}}}), 0, S_OK},
        {"EV past two stops up in quarters", Build({{{Ev(4)}}, {{Ev(9)}}}), 0, S_OK},
        {"EV past two stops down in quarters", Build({{{Ev(-9)}}}), 0, S_OK},
        {"EV two stops in sixths", Build({{{Item{SEQUENCE_ITEM_EV_COMPENSATION, 1, 12}}}}), 0, S_OK},
        {"EV past two stops in sixths",
         Build({{{Item{SEQUENCE_ITEM_EV_COMPENSATION, 1, static_cast<UINT64>(INT64{-13})}}}}), 0, S_OK},
        {"EV past the range in a sixth item, not read", Build({{{Ev(1), Ev(1), Ev(1), Ev(1), Ev(1), Ev(9)}}}), 0, S_OK},
    };
    for (const RefusalCase &c : cases)
    {
        CSensorSettingsScheduler scheduler;
        const std::vector<BYTE> &blob = c.blob;
        const UINT32 available = c.available != 0 ? c.available : static_cast<UINT32>(blob.size());
        EXPECT_EQ(scheduler.SetSequence(blob.data(), available), c.expected) << c.name;
        EXPECT_EQ(scheduler.GetFrameCount(), c.expected == S_OK ? U32At(blob.data(), 4) : 0u) << c.name;
    }
    CSensorSettingsScheduler scheduler;
    EXPECT_EQ(scheduler.SetSequence(nullptr, 64), E_POINTER);
    // A refused blob leaves the sequence that was there.
    ASSERT_EQ(scheduler.SetSequence(one.data(), static_cast<UINT32>(one.size())), S_OK);
    const std::vector<BYTE> bad = Build(EvFrames(19));
    EXPECT_EQ(scheduler.SetSequence(bad.data(), static_cast<UINT32>(bad.size())), E_INVALIDARG);
    EXPECT_EQ(scheduler.GetFrameCount(), 1u);
}

TEST(SensorSettingsSequence, InitNeedsControllerAndDriver)
{
    CSensorSettingsScheduler scheduler;
    EXPECT_EQ(scheduler.Init(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(scheduler.GetAeResultHolder(), nullptr);
    EXPECT_EQ(scheduler.SendSettings(nullptr), E_POINTER);
    // Without a sequence nothing advances and nothing is pending.
    EXPECT_EQ(scheduler.AdvanceStep(), 0u);
    UINT32 popped = 7;
    EXPECT_FALSE(scheduler.PopAppliedUpTo(1000, &popped));
    EXPECT_EQ(popped, 7u);
    EXPECT_EQ(scheduler.PopPendingUpTo(1000), 0u);
    EXPECT_EQ(scheduler.IsConfirmationQueueEmpty(), 1u);
    EXPECT_TRUE(scheduler.IsReadyForStatistics());
}

class SchedulerController : public ctrl3a_loop::LoopControllerBase
{
  public:
    using CAdvCI3A::m_scheduledExposureMode;
    using LoopControllerBase::LoopControllerBase;
    // A camera that can take a flash capture and whose pre-flash begins before the first step.
    bool IsSequenceFlashCapturePossible() override
    {
        return flashCapture || CAdvCI3A::IsSequenceFlashCapturePossible();
    }
    bool BeginSequenceFocusOrPreFlash() override
    {
        return flashCapture;
    }
    void StepSequenceCaptureCommand() override
    {
        ++captureSteps;
    }
    bool flashCapture = false;
    UINT32 captureSteps = 0;
};

class SchedulerLoopTest : public ctrl3a_loop::SimLoopTest
{
  protected:
    void SetUp() override
    {
        SimLoopTest::SetUp();
        ASSERT_EQ(loop.Start(&controller), S_OK);
        for (UINT32 i = 0; i < 10; ++i)
            ASSERT_TRUE(loop.Step(&frame));
        controller.m_scheduledExposureMode = 1;
        scheduler = controller.GetSensorSettingsScheduler();
        ASSERT_NE(scheduler, nullptr);
        ASSERT_NE(scheduler->GetAeResultHolder(), nullptr);
    }
    HRESULT Set(const std::vector<BYTE> &blob)
    {
        return scheduler->SetSequence(blob.data(), static_cast<UINT32>(blob.size()));
    }
    void Step()
    {
        ASSERT_TRUE(loop.Step(&frame));
        frames[loop.Frame()] = frame;
    }
    std::vector<Sim3ASchedulerRecord> SimRecords()
    {
        std::vector<Sim3ASchedulerRecord> records;
        const ULONG count = loop.Word(ORVEX_SIM3A_SCHEDULER_COUNT);
        for (ULONG i = 0; i < count; ++i)
        {
            KSP_NODE node = {};
            node.Property.Set = ORVEX_SIMCAMERA_3A_PROPSET;
            node.Property.Id = ORVEX_SIM3A_SCHEDULER_ENTRY;
            node.Property.Flags = KSPROPERTY_TYPE_GET;
            node.NodeId = i;
            Sim3ASchedulerRecord r = {};
            ULONG returned = 0;
            loop.Driver()->KsProperty(&node.Property, sizeof(node), &r, sizeof(r), &returned);
            records.push_back(r);
        }
        return records;
    }
    void FailRecords(HRESULT hr)
    {
        Sim3AFailure failure = {hr == S_OK ? GUID_NULL : KSPROPSETID_OrvexSensorSettings, 0, hr};
        loop.Knob(ORVEX_SIM3A_FAIL, &failure, sizeof(failure));
    }
    // Ends a prepared sequence the way the pins do, one step at a time.
    void FinishSequence()
    {
        for (UINT32 k = scheduler->GetCurrentStep(); k < scheduler->GetFrameCount(); ++k)
            controller.AdvanceSensorSettingsStep();
    }
    SchedulerController controller{&loop};
    CSensorSettingsScheduler *scheduler = nullptr;
    ctrl3a_loop::LoopFrame frame;
    std::map<UINT32, ctrl3a_loop::LoopFrame> frames;
};

struct DelayCase
{
    const char *name;
    std::vector<Frame> frames;
    std::vector<UINT32> delays;
};

TEST_F(SchedulerLoopTest, StepDelaysFollowTheItems)
{
    const std::vector<DelayCase> cases = {
        {"an exposure item carries 5 to the next frame", {{{Ev(-4)}}, {{}}}, {5, 5}},
        {"focus only", {{{Focus(300)}}}, {2}},
        {"no items", {{{}}}, {2}},
        {"the carry lasts one frame", {{{Ev(4)}}, {{}}, {{}}}, {5, 5, 2}},
        {"ISO and exposure time count as exposure items",
         {{{Item{SEQUENCE_ITEM_ISO, 0, 200}}}, {{Focus(200)}}, {{Item{SEQUENCE_ITEM_EXPOSURE_TIME, 0, 100000}}}},
         {5, 5, 5}},
        {"items past the fifth are not used",
         {{{Focus(1), Flash(1), Flash(1), Flash(1), Flash(1), Ev(4), Ev(4)}}},
         {2}},
    };
    for (const DelayCase &c : cases)
    {
        ASSERT_EQ(Set(Build(c.frames)), S_OK) << c.name;
        controller.EnterPhotoSequence();
        EXPECT_EQ(scheduler->GetState(), SCHEDULER_REQUESTED) << c.name;
        Step();
        ASSERT_EQ(scheduler->GetState(), SCHEDULER_STEPPING) << c.name;
        for (UINT32 k = 0; k < c.delays.size(); ++k)
        {
            const SensorSettingsStep &step = scheduler->GetStep(k);
            EXPECT_EQ(step.delay, c.delays[k]) << c.name << " step " << k;
            EXPECT_EQ(U32At(step.record, SETTINGS_STEP), k) << c.name;
            EXPECT_EQ(U32At(step.record, SETTINGS_PREPARED), 1u) << c.name;
        }
        // A request while the steps run changes nothing.
        scheduler->StartSequence(1);
        EXPECT_EQ(scheduler->GetState(), SCHEDULER_STEPPING) << c.name;
        FinishSequence();
        EXPECT_EQ(scheduler->GetState(), SCHEDULER_RECOVERY) << c.name;
    }
}

// With a remaining delay of 2 a step goes out on three frames, the last with the final flag, then nothing until
// the step advances; the exposure and lens go with the first send only.
TEST_F(SchedulerLoopTest, StepIsSentForItsDelayThenOnceFinal)
{
    ASSERT_EQ(Set(Build({{{}}, {{}}})), S_OK);
    scheduler->StartCapture();
    controller.EnterPhotoSequence();
    const size_t before = SimRecords().size();
    for (UINT32 i = 0; i < 5; ++i)
        Step();
    std::vector<Sim3ASchedulerRecord> records = SimRecords();
    records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(before));
    ASSERT_EQ(records.size(), 3u);
    const UINT32 first = loop.Frame() - 4;
    for (UINT32 i = 0; i < 3; ++i)
    {
        const BYTE *r = records[i].record;
        EXPECT_EQ(U32At(r, SETTINGS_FRAME), first + i);
        EXPECT_EQ(U32At(r, SETTINGS_STEP), 0u);
        EXPECT_EQ(U32At(r, SETTINGS_FINAL), i == 2 ? 1u : 0u);
        EXPECT_EQ(U32At(r, SETTINGS_EXPOSURE_VALID), i == 0 ? 1u : 0u);
        EXPECT_EQ(U32At(r, SETTINGS_LENS_VALID), i == 0 ? 1u : 0u);
        EXPECT_EQ(U32At(r, SETTINGS_PREPARED), i == 0 ? 1u : 0u);
    }
    UINT32 popped = 0;
    EXPECT_FALSE(scheduler->PopAppliedUpTo(first + 1, &popped));
    EXPECT_TRUE(scheduler->PopAppliedUpTo(loop.Frame(), &popped));
    EXPECT_EQ(popped, first + 2);
    EXPECT_FALSE(scheduler->PopAppliedUpTo(loop.Frame(), &popped));
    EXPECT_EQ(controller.AdvanceSensorSettingsStep(), 1u);
    EXPECT_EQ(scheduler->GetRemainingDelay(), 2u);
    Step();
    EXPECT_EQ(U32At(SimRecords().back().record, SETTINGS_STEP), 1u);
}

// A send that fails is repeated on the next frames, its exposure still asked for; after four retries the delay
// counts on anyway.
TEST_F(SchedulerLoopTest, FailedSendsAreRetriedFourTimes)
{
    ASSERT_EQ(Set(Build({{{Ev(4)}}})), S_OK);
    scheduler->StartCapture();
    controller.EnterPhotoSequence();
    FailRecords(E_FAIL);
    const std::vector<UINT32> delays = {5, 5, 5, 5, 4};
    for (UINT32 expected : delays)
    {
        Step();
        EXPECT_EQ(scheduler->GetRemainingDelay(), expected);
    }
    // The fifth failure was accepted: its exposure is not asked for again.
    FailRecords(S_OK);
    const size_t before = SimRecords().size();
    Step();
    EXPECT_EQ(scheduler->GetRemainingDelay(), 3u);
    const std::vector<Sim3ASchedulerRecord> records = SimRecords();
    ASSERT_EQ(records.size(), before + 1);
    EXPECT_EQ(U32At(records.back().record, SETTINGS_EXPOSURE_VALID), 0u);

    // A failure followed by a success: the success still carries the step's exposure.
    FinishSequence();
    for (UINT32 i = 0; i < 6; ++i)
        Step();
    ASSERT_EQ(scheduler->GetState(), SCHEDULER_IDLE);
    scheduler->StartCapture();
    controller.EnterPhotoSequence();
    FailRecords(E_FAIL);
    Step();
    FailRecords(S_OK);
    Step();
    EXPECT_EQ(U32At(SimRecords().back().record, SETTINGS_EXPOSURE_VALID), 1u);
    EXPECT_EQ(scheduler->GetRemainingDelay(), 4u);
}

// Without a sequence the request goes straight to the AE recovery: four records of the live AE exposure, the
// statistics held back meanwhile; the frame that ends the recovery only returns to idle and sends nothing, the
// frames after it are idle frames with empty records. The scheduler reports itself active until it is idle.
TEST_F(SchedulerLoopTest, RequestWithoutSequenceRecoversInFourFrames)
{
    const struct
    {
        UINT32 state; // after the frame
        bool sent;    // the frame sent a record
        bool ready;   // statistics taken after the frame
    } frames[] = {{SCHEDULER_RECOVERY, true, false}, {SCHEDULER_RECOVERY, true, false},
                  {SCHEDULER_RECOVERY, true, false}, {SCHEDULER_RECOVERY, true, true},
                  {SCHEDULER_IDLE, false, true},     {SCHEDULER_IDLE, true, true},
                  {SCHEDULER_IDLE, true, true}};
    EXPECT_EQ(scheduler->IsActive(), 0u) << "idle before the request";
    controller.EnterPhotoSequence();
    EXPECT_EQ(scheduler->IsActive(), 1u) << "requested";
    UINT32 i = 0;
    for (const auto &f : frames)
    {
        const size_t before = SimRecords().size();
        Step();
        EXPECT_EQ(scheduler->GetState(), f.state) << i;
        EXPECT_EQ(scheduler->IsActive(), f.state != SCHEDULER_IDLE ? 1u : 0u) << i;
        EXPECT_EQ(scheduler->IsReadyForStatistics(), f.ready) << i;
        const std::vector<Sim3ASchedulerRecord> records = SimRecords();
        ASSERT_EQ(records.size() - before, f.sent ? 1u : 0u) << i;
        if (f.sent)
        {
            EXPECT_EQ(U32At(records.back().record, SETTINGS_FRAME), records.back().receivedAfter) << i;
            // No AE result was computed for a sequence: nothing is applied.
            EXPECT_EQ(records.back().appliesFrom, 0u) << i;
        }
        ++i;
    }
}

// The scheduler loop on the simulated camera: EV -2, 0, +2, the last with photo confirmation.
TEST_F(SchedulerLoopTest, ThreeStepSequenceReachesTheSensorFrameByFrame)
{
    ASSERT_EQ(Set(Build({{{Ev(-8)}}, {{Ev(0)}}, {{Ev(8), Confirmation()}}})), S_OK);
    const size_t before = SimRecords().size();
    const UINT32 start = loop.Frame() + 1;
    scheduler->StartCapture();
    controller.EnterPhotoSequence();
    std::vector<UINT32> applied;
    UINT32 confirmations = 0;
    UINT32 steppingFrames = 0;
    for (UINT32 i = 0; i < 40 && scheduler->GetState() != SCHEDULER_IDLE; ++i)
    {
        Step();
        // While the steps run, the statistics are matched with the current step's own exposure.
        if (scheduler->GetState() == SCHEDULER_STEPPING)
        {
            ++steppingFrames;
            const ExposureHistoryEntry *taken = controller.GetScheduledStatisticsExposure();
            ASSERT_NE(taken, nullptr);
            EXPECT_EQ(taken->result.exposures[0].exposure->exposure_time * 10,
                      U32At(scheduler->GetStep(scheduler->GetCurrentStep()).record, SETTINGS_EXPOSURE_TIME));
        }
        else
            EXPECT_EQ(controller.GetScheduledStatisticsExposure(), nullptr);
        UINT32 popped = 0;
        if (scheduler->PopAppliedUpTo(loop.Frame(), &popped))
        {
            applied.push_back(popped);
            confirmations += scheduler->PopPendingUpTo(loop.Frame());
            controller.AdvanceSensorSettingsStep();
        }
    }
    ASSERT_EQ(scheduler->GetState(), SCHEDULER_IDLE);
    EXPECT_GT(steppingFrames, 0u);
    ASSERT_EQ(applied.size(), 3u);
    EXPECT_EQ(confirmations, 1u);
    EXPECT_EQ(scheduler->IsConfirmationQueueEmpty(), 1u);
    EXPECT_EQ(scheduler->IsLastStepConfirmed(), 1u);
    EXPECT_EQ(scheduler->PopPendingUpTo(loop.Frame()), 0u);

    // One record per frame, each carrying its frame's number; the last frame ended the AE recovery and sent none.
    std::vector<Sim3ASchedulerRecord> records = SimRecords();
    records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(before));
    ASSERT_EQ(records.size(), loop.Frame() - start);
    for (UINT32 i = 0; i < records.size(); ++i)
    {
        EXPECT_EQ(U32At(records[i].record, SETTINGS_FRAME), start + i);
        EXPECT_EQ(records[i].receivedAfter, start + i);
    }

    double previousTotal = 0.0;
    for (UINT32 k = 0; k < 3; ++k)
    {
        const SensorSettingsStep &step = scheduler->GetStep(k);
        const BYTE *exposure = step.record + SETTINGS_EXPOSURE;
        // The step's first send carries its exposure; the sensor runs it two frames later.
        UINT32 firstSend = 0;
        for (const Sim3ASchedulerRecord &r : records)
            if (U32At(r.record, SETTINGS_STEP) == k && U32At(r.record, SETTINGS_EXPOSURE_VALID) != 0 &&
                U32At(r.record, SETTINGS_FINAL) == 0 && U32At(r.record, SETTINGS_PREPARED) == 1)
            {
                EXPECT_EQ(firstSend, 0u) << "step " << k << " applied twice";
                firstSend = U32At(r.record, SETTINGS_FRAME);
                EXPECT_EQ(r.appliesFrom, firstSend + 2);
            }
        ASSERT_NE(firstSend, 0u) << "step " << k;
        EXPECT_EQ(applied[k], firstSend + 5) << "step " << k;
        EXPECT_NE(memcmp(frames[firstSend + 1].sim.record, exposure, kSim3AExposureRecordSize), 0) << "step " << k;
        for (UINT32 f = firstSend + 2; f <= applied[k]; ++f)
            EXPECT_EQ(memcmp(frames[f].sim.record, exposure, kSim3AExposureRecordSize), 0) << "frame " << f;
        // The final send, the one the pins pop, and the entry of its frame.
        const Sim3ASchedulerRecord &last = records[applied[k] - start];
        EXPECT_EQ(U32At(last.record, SETTINGS_FINAL), 1u);
        EXPECT_EQ(U32At(last.record, SETTINGS_STEP), k);
        EXPECT_EQ(U32At(last.record, SETTINGS_CONFIRMATION), k == 2 ? 1u : 0u);
        EXPECT_TRUE(frames[applied[k]].published);
        EXPECT_EQ(frames[applied[k]].entryExposureUs, U32At(step.record, SETTINGS_EXPOSURE_TIME) / 10);
        // EV -2, 0, +2: each step exposes more than the one before.
        const Sim3AFrameInfo &shown = frames[applied[k]].sim;
        const double total = shown.exposureUs * shown.analogGain * shown.digitalGain;
        EXPECT_GT(total, previousTotal * 1.5) << "step " << k;
        previousTotal = total;
    }
}

// A camera that can flash: the scheduler waits for the pre-flash before the first step, sending the step without
// its exposure meanwhile; the still capture's start or the flash's end lets it step.
TEST_F(SchedulerLoopTest, FlashCaptureWaitsForThePreFlash)
{
    controller.flashCapture = true;
    ASSERT_EQ(Set(Build({{{Ev(4), Flash(1)}}, {{Ev(-4)}}})), S_OK);
    controller.EnterPhotoSequence();
    const size_t before = SimRecords().size();
    Step();
    Step();
    EXPECT_EQ(scheduler->GetState(), SCHEDULER_WAITING);
    EXPECT_EQ(controller.captureSteps, 2u);
    std::vector<Sim3ASchedulerRecord> records = SimRecords();
    ASSERT_EQ(records.size(), before + 2);
    for (size_t i = before; i < records.size(); ++i)
    {
        EXPECT_EQ(U32At(records[i].record, SETTINGS_FINAL), 0u);
        EXPECT_EQ(records[i].appliesFrom, 0u);
    }
    // The still capture starts: the steps run.
    scheduler->StartCapture();
    EXPECT_EQ(scheduler->GetState(), SCHEDULER_STEPPING);
    Step();
    EXPECT_EQ(U32At(SimRecords().back().record, SETTINGS_EXPOSURE_VALID), 1u);
    EXPECT_EQ(scheduler->GetRemainingDelay(), 4u);

    // The flash still was taken: the live AE exposure goes out as a final record of its own.
    ASSERT_EQ(scheduler->OnFlashCaptureDone(loop.Frame()), S_OK);
    const Sim3ASchedulerRecord flash = SimRecords().back();
    EXPECT_EQ(U32At(flash.record, SETTINGS_FINAL), 1u);
    EXPECT_EQ(U32At(flash.record, SETTINGS_EXPOSURE_VALID), 1u);
    EXPECT_NE(flash.appliesFrom, 0u);
    UINT32 popped = 0;
    EXPECT_TRUE(scheduler->PopAppliedUpTo(loop.Frame(), &popped));
    EXPECT_EQ(popped, loop.Frame());
    // The hold runs out: the current step is sent again without its exposure and counts its delay from the start.
    ASSERT_EQ(scheduler->ResumeAfterFlash(loop.Frame()), S_OK);
    EXPECT_EQ(scheduler->GetState(), SCHEDULER_STEPPING);
    EXPECT_EQ(scheduler->GetRemainingDelay(), 5u);
    const Sim3ASchedulerRecord resumed = SimRecords().back();
    EXPECT_EQ(U32At(resumed.record, SETTINGS_FINAL), 0u);
    EXPECT_EQ(resumed.appliesFrom, 0u);
    EXPECT_EQ(scheduler->GetAeResultHolder()->params[0].exposure_time, 0u);
}
} // namespace

// Every sequence ends with its own four recovery records of the live AE exposure, the first applying it: the
// counter of an earlier recovery does not cut a later one short.
TEST_F(SchedulerLoopTest, EverySequenceEndsWithItsOwnRecovery)
{
    ASSERT_EQ(Set(Build({{{Ev(4)}}})), S_OK);
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run);
        scheduler->StartCapture();
        controller.EnterPhotoSequence();
        Step();
        ASSERT_EQ(scheduler->GetState(), SCHEDULER_STEPPING);
        FinishSequence();
        ASSERT_EQ(scheduler->GetState(), SCHEDULER_RECOVERY);
        const size_t before = SimRecords().size();
        UINT32 frames = 0;
        while (scheduler->GetState() == SCHEDULER_RECOVERY && frames < 10)
        {
            Step();
            ++frames;
        }
        EXPECT_EQ(scheduler->GetState(), SCHEDULER_IDLE);
        const std::vector<Sim3ASchedulerRecord> records = SimRecords();
        ASSERT_EQ(records.size() - before, 4u) << "four recovery records, then the frame that ends the recovery";
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(U32At(records[before + i].record, SETTINGS_EXPOSURE_VALID), i == 0 ? 1u : 0u) << i;
    }
}
