#include "ctrl3a/IspSettingsQueue.h"

#include "ctrl3a_alloc_fault.h"

#include "ulo/ka_ulo_results.h"

#include <platform/fault_injection.h>
#include <platform/sync.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace
{
int g_control;

IspFrameKey Key(UINT32 frame, UINT32 status = 0)
{
    IspFrameKey key = {};
    key.frameNumber = frame;
    key.words[2] = status;
    return key;
}

UINT32 ReadU32(const BYTE *p)
{
    UINT32 value;
    std::memcpy(&value, p, sizeof(value));
    return value;
}

// A queue with a 3A side that prepares and publishes frames as the 3A step does.
class IspSettingsQueueTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_EQ(S_OK, queue.Init(this, &g_control, 60, &stream));
        params.exposure_time = 10000;
        params.analog_gain = 2.0f;
        params.digital_gain = 1.5f;
        exposures[0].exposure = &params;
        exposures[1].exposure = &params;
        exposures[2].exposure = &params;
        ae.exposures = exposures;
        ae.num_exposures = 1;
        for (UINT32 t = 0; t < 6; ++t)
        {
            tables[t].assign(256, t + 1);
            holder.tables[t] = tables[t].data();
        }
        holders[0] = holders[1] = holders[2] = &holder;
    }

    HRESULT Prepare(UINT32 frame, UINT32 aeSize = 0)
    {
        KernelStatisticsInput stats = {};
        stats.frameNumber = frame;
        stats.timestamp = 1000 + frame;
        stats.sizes[KERNEL_STATS_AE] = aeSize;
        return queue.PrepareEntry(&stream, &stats, &ae, holders, "SIMS4K");
    }
    void PublishFrame(UINT32 frame, UINT32 iso)
    {
        ASSERT_EQ(S_OK, Prepare(frame));
        queue.SetRunStatus(0);
        queue.SetIsoSpeed(iso, kIspManualIsoNone);
        queue.Publish();
    }

    IspStreamRecord stream = {30, 0, 1280, 720};
    CIspSettingsQueue queue;
    ka_ulo_ae_exposure_params params = {};
    ka_ulo_ae_exposure_result exposures[3] = {};
    ka_ulo_ae_results ae = {};
    std::vector<UINT32> tables[6];
    IspHistogramHolder holder = {256, {}, 0};
    IspHistogramHolder *holders[3] = {};
};
} // namespace

TEST(IspSettingsQueueInit, CountBoundsAndSecondInit)
{
    struct Case
    {
        UINT32 count;
        void *control;
        HRESULT expected;
    } cases[] = {{9, &g_control, E_INVALIDARG}, {61, &g_control, E_INVALIDARG}, {0, &g_control, E_INVALIDARG},
                 {10, nullptr, E_INVALIDARG},   {10, &g_control, S_OK},         {60, &g_control, S_OK}};
    for (const Case &c : cases)
    {
        CIspSettingsQueue queue;
        EXPECT_EQ(c.expected, queue.Init(nullptr, c.control, c.count)) << c.count;
        EXPECT_EQ(c.expected == S_OK, queue.IsInitialized());
        if (c.expected == S_OK)
        {
            EXPECT_EQ(c.count - 1, queue.GetLatestIndex());
            EXPECT_EQ(S_OK, queue.Init(nullptr, &g_control, 20));
            EXPECT_EQ(c.count, queue.GetCount());
        }
    }
}

// Each allocation of Init failing in turn, on a ring of the smallest count: E_POINTER, the queue stays
// uninitialised with the events made before the failure closed, a later Init makes the whole ring, and once the
// queue is gone nothing it made is left. The loop ends with the first run that fails nothing.
TEST(IspSettingsQueueInit, EveryFailedAllocationLeavesNothing)
{
    const size_t handles = OrvexOpenHandleCount();
    bool completed = false;
    for (unsigned k = 1; k <= ctrl3a_alloc::kRecorded && !completed; ++k)
    {
        SCOPED_TRACE(testing::Message() << "allocation " << k);
        {
            CIspSettingsQueue queue;
            ctrl3a_alloc::Arm(k);
            const HRESULT hr = queue.Init(nullptr, &g_control, kIspMinEntries);
            const unsigned made = ctrl3a_alloc::Disarm();
            if (!ctrl3a_alloc::Fired())
            {
                completed = true;
                ASSERT_EQ(S_OK, hr);
                EXPECT_EQ(k, made + 1);
                // The entries, the pin holds, and each entry's two buffers.
                EXPECT_EQ(2 + 2 * kIspMinEntries, made);
                unsigned histograms = 0, makerNotes = 0;
                for (unsigned i = 1; i <= made; ++i)
                {
                    histograms += ctrl3a_alloc::SizeOf(i) == 8376 ? 1 : 0;
                    makerNotes += ctrl3a_alloc::SizeOf(i) == 194592 ? 1 : 0;
                }
                EXPECT_EQ(kIspMinEntries, histograms);
                EXPECT_EQ(kIspMinEntries, makerNotes);
                EXPECT_EQ(handles + kIspMinEntries, OrvexOpenHandleCount()) << "an event per entry";
            }
            else
            {
                EXPECT_EQ(E_POINTER, hr);
                EXPECT_FALSE(queue.IsInitialized());
                EXPECT_EQ(0u, queue.GetCount());
                EXPECT_EQ(handles, OrvexOpenHandleCount()) << "the events made are closed";
                IspFrameKey key = Key(1);
                IspSettingsEntry *entry = nullptr;
                EXPECT_EQ(kIspNoEntry, queue.GetEntryForFrame(&key, &entry));
                EXPECT_EQ(S_OK, queue.Init(nullptr, &g_control, kIspMinEntries)) << "the queue can start again";
                EXPECT_EQ(kIspMinEntries, queue.GetCount());
            }
        }
        EXPECT_FALSE(ctrl3a_alloc::LeaksFound()) << "the queue keeps nothing past its life";
    }
    EXPECT_TRUE(completed);
    EXPECT_EQ(handles, OrvexOpenHandleCount());
}

TEST(IspSettingsQueueInit, EveryFailedEventLeavesNothing)
{
    // The k-th entry's event refused by the system: the entries, their buffers and the events made before go.
    const size_t handles = OrvexOpenHandleCount();
    for (unsigned k = 1; k <= kIspMinEntries + 1; ++k)
    {
        SCOPED_TRACE(testing::Message() << "event " << k);
        {
            CIspSettingsQueue queue;
            ASSERT_EQ(S_OK, OrvexFaultArm(ORVEX_FAULT_ALLOC, k, 1, "CreateEvent"));
            const HRESULT hr = queue.Init(nullptr, &g_control, kIspMinEntries);
            const ULONG fired = OrvexFaultFired(ORVEX_FAULT_ALLOC);
            OrvexFaultClear();
            if (k > kIspMinEntries)
            {
                EXPECT_EQ(0u, fired) << "one event per entry";
                EXPECT_EQ(S_OK, hr);
                EXPECT_EQ(handles + kIspMinEntries, OrvexOpenHandleCount());
                continue;
            }
            EXPECT_EQ(1u, fired);
            EXPECT_EQ(E_POINTER, hr);
            EXPECT_FALSE(queue.IsInitialized());
            EXPECT_EQ(0u, queue.GetCount());
            EXPECT_EQ(handles, OrvexOpenHandleCount()) << "the events made are closed";
        }
        EXPECT_FALSE(ctrl3a_alloc::LeaksFound()) << "the queue keeps nothing past its life";
    }
    EXPECT_EQ(handles, OrvexOpenHandleCount());
}

TEST(IspSettingsQueueInit, UninitialisedQueueRefusesConsumers)
{
    CIspSettingsQueue queue;
    IspFrameKey key = Key(1);
    IspSettingsEntry *entry = nullptr;
    EXPECT_EQ(kIspNoEntry, queue.GetEntryForFrame(&key, &entry));
    EXPECT_EQ(E_FAIL, queue.ReleaseEntry(0, &entry));
    EXPECT_EQ(E_INVALIDARG, queue.SetTimingKind(&key, 4));
    queue.SetIsoSpeed(100, 0); // ignored without a ring
    queue.Publish();
}

TEST_F(IspSettingsQueueTest, PublishedFrameIsFoundAndReleased)
{
    PublishFrame(5, 400);
    IspFrameKey key = Key(5);
    IspSettingsEntry *entry = nullptr;
    bool fellBack = true;
    const UINT32 index = queue.GetEntryForFrame(&key, &entry, &fellBack);
    ASSERT_NE(kIspNoEntry, index);
    EXPECT_FALSE(fellBack);
    EXPECT_EQ(5u, entry->frameKey.frameNumber);
    EXPECT_EQ(400u, entry->isoSpeed);
    EXPECT_EQ(10000u, entry->exposureTime);
    EXPECT_FLOAT_EQ(2.0f, entry->analogGain);
    EXPECT_STREQ("SIMS4K", entry->moduleName);
    EXPECT_EQ(2, entry->useCount);
    EXPECT_EQ(S_OK, queue.ReleaseEntry(index, &entry));
    EXPECT_EQ(nullptr, entry);
    EXPECT_EQ(E_INVALIDARG, queue.ReleaseEntry(60, &entry));
    EXPECT_EQ(E_FAIL, queue.ReleaseEntry(index, nullptr));
}

TEST_F(IspSettingsQueueTest, PinAskingFirstReservesTheEntryAndItsWaitEnds)
{
    IspFrameKey key = Key(7);
    IspSettingsEntry *entry = nullptr;
    bool fellBack = true;
    UINT32 index = kIspNoEntry;
    // Publish from another thread while the pin waits; retry in case the 10 ms pass before the 3A side runs.
    for (int attempt = 0; attempt < 20 && fellBack; ++attempt)
    {
        queue.Reset(0);
        std::thread pin([&] { index = queue.GetEntryForFrame(&key, &entry, &fellBack); });
        // The pin has reserved an entry once one holds its frame; asked through the queue, under its lock, as the
        // pin claims the entry under it.
        for (int spin = 0; spin < 1000; ++spin)
        {
            if (queue.SetTimingKind(&key, 0) == S_OK)
                break;
            std::this_thread::yield();
        }
        PublishFrame(7, 800);
        pin.join();
        if (fellBack)
            queue.ReleaseEntry(index, &entry);
    }
    ASSERT_FALSE(fellBack);
    EXPECT_EQ(7u, entry->frameKey.frameNumber);
    EXPECT_EQ(800u, entry->isoSpeed);
    queue.ReleaseEntry(index, &entry);
}

TEST_F(IspSettingsQueueTest, LateFrameFallsBackToLatestVisibly)
{
    PublishFrame(3, 200);
    IspFrameKey key = Key(99);
    IspSettingsEntry *entry = nullptr;
    bool fellBack = false;
    const UINT32 index = queue.GetEntryForFrame(&key, &entry, &fellBack);
    EXPECT_TRUE(fellBack);
    EXPECT_EQ(queue.GetLatestIndex(), index);
    EXPECT_EQ(3u, entry->frameKey.frameNumber);
    EXPECT_EQ(2, entry->useCount);
    queue.ReleaseEntry(index, &entry);
}

TEST_F(IspSettingsQueueTest, AtSixtyFramesLatestServesEveryFrame)
{
    stream.frameRate = 60;
    PublishFrame(10, 100);
    for (UINT32 frame : {10u, 11u, 500u})
    {
        IspFrameKey key = Key(frame);
        IspSettingsEntry *entry = nullptr;
        bool fellBack = false;
        const UINT32 index = queue.GetEntryForFrame(&key, &entry, &fellBack);
        EXPECT_EQ(queue.GetLatestIndex(), index);
        EXPECT_EQ(frame != 10, fellBack);
        queue.ReleaseEntry(index, &entry);
    }
}

TEST_F(IspSettingsQueueTest, HeldEntryIsNeverReKeyed)
{
    PublishFrame(1, 100);
    IspFrameKey key = Key(1);
    IspSettingsEntry *held = nullptr;
    const UINT32 heldIndex = queue.GetEntryForFrame(&key, &held);
    // Two full turns of the ring: the held entry keeps frame 1 and its values.
    for (UINT32 frame = 2; frame < 2 + 120; ++frame)
        PublishFrame(frame, 100 + frame);
    EXPECT_EQ(1u, held->frameKey.frameNumber);
    EXPECT_EQ(100u, held->isoSpeed);
    EXPECT_EQ(S_OK, queue.ReleaseEntry(heldIndex, &held));
}

TEST_F(IspSettingsQueueTest, PublishWhileLatestHeldKeepsLatest)
{
    PublishFrame(1, 100);
    const UINT32 latest = queue.GetLatestIndex();
    IspFrameKey key = Key(1);
    IspSettingsEntry *held = nullptr;
    const UINT32 index = queue.GetEntryForFrame(&key, &held);
    PublishFrame(2, 200);
    EXPECT_EQ(latest, queue.GetLatestIndex());
    queue.ReleaseEntry(index, &held);
    PublishFrame(3, 300);
    EXPECT_NE(latest, queue.GetLatestIndex());
    EXPECT_EQ(3u, queue.EntryAt(queue.GetLatestIndex())->frameKey.frameNumber);
}

TEST_F(IspSettingsQueueTest, MakerNoteSizeLimit)
{
    ASSERT_EQ(S_OK, Prepare(1));
    std::vector<BYTE> note(kIspMakerNoteBufferSize + 1, 0x5A);
    IspMakerNoteBlob blob = {note.data(), kIspMakerNoteBufferSize + 1};
    queue.SetMakerNoteData(&blob);
    IspSettingsEntry *entry = queue.EntryAt(queue.GetCurrentIndex());
    EXPECT_EQ(0u, entry->makerNoteSize);
    blob.size = kIspMakerNoteBufferSize;
    queue.SetMakerNoteData(&blob);
    EXPECT_EQ(kIspMakerNoteBufferSize, entry->makerNoteSize);
    EXPECT_EQ(0x5A, entry->makerNoteData[kIspMakerNoteBufferSize - 1]);
    queue.SetMakerNoteData(nullptr);
    EXPECT_EQ(0u, entry->makerNoteSize);
}

TEST_F(IspSettingsQueueTest, HistogramBlobLayout)
{
    ae.num_exposures = 3;
    ASSERT_EQ(S_OK, Prepare(1, 100));
    const IspSettingsEntry *entry = queue.EntryAt(queue.GetCurrentIndex());
    ASSERT_EQ(1, entry->histogramValid);
    const BYTE *blob = entry->histogram;
    EXPECT_EQ(8376u, ReadU32(blob));
    EXPECT_EQ(2u, ReadU32(blob + 4));
    for (UINT32 i = 0; i < 2; ++i)
    {
        const BYTE *h = blob + 8 + 4184 * i;
        EXPECT_EQ(4184u, ReadU32(h));
        EXPECT_EQ(256u, ReadU32(h + 4));
        EXPECT_EQ(15u, ReadU32(h + 12));
        EXPECT_EQ(1280u, ReadU32(h + 16));
        EXPECT_EQ(720u, ReadU32(h + 36));
        const UINT32 tableOf[4] = {6, 1, 2, 3}; // table t holds t + 1 in every bin
        for (UINT32 k = 0; k < 4; ++k)
        {
            const BYTE *c = h + 40 + 1036 * k;
            EXPECT_EQ(1036u, ReadU32(c));
            EXPECT_EQ(1u << k, ReadU32(c + 4));
            EXPECT_EQ(1u, ReadU32(c + 8));
            EXPECT_EQ(tableOf[k] * 8, ReadU32(c + 12 + 4 * 255));
        }
    }
    ASSERT_EQ(S_OK, Prepare(2, 0));
    EXPECT_EQ(0, queue.EntryAt(queue.GetCurrentIndex())->histogramValid);
}

TEST_F(IspSettingsQueueTest, ModuleNameIsAlwaysTerminated)
{
    KernelStatisticsInput stats = {};
    stats.frameNumber = 1;
    const std::string longName(100, 'N');
    ASSERT_EQ(S_OK, queue.PrepareEntry(&stream, &stats, &ae, holders, longName.c_str()));
    const IspSettingsEntry *entry = queue.EntryAt(queue.GetCurrentIndex());
    EXPECT_EQ(kIspModuleNameSize - 1, strnlen(entry->moduleName, kIspModuleNameSize));
    EXPECT_EQ(E_FAIL, queue.PrepareEntry(&stream, &stats, &ae, holders, nullptr));
}

TEST_F(IspSettingsQueueTest, FillCopiesResultsButNotExposureOrTiming)
{
    ASSERT_EQ(S_OK, Prepare(1));
    queue.SetIsoSpeed(640, 800);
    const float gains[3] = {1.8f, 1.0f, 1.4f};
    queue.SetAwbResult(1, 5000, gains);
    queue.SetFlashStatus(3);
    queue.Publish();
    const UINT32 source = queue.GetCurrentIndex();
    params.exposure_time = 33000;
    ASSERT_EQ(S_OK, Prepare(2));
    queue.Fill3AResults(kIspNoEntry);
    const IspSettingsEntry *entry = queue.EntryAt(queue.GetCurrentIndex());
    EXPECT_NE(source, queue.GetCurrentIndex());
    EXPECT_EQ(640u, entry->isoSpeed);
    EXPECT_EQ(800u, entry->manualIso);
    EXPECT_EQ(5000u, entry->colourTemperature);
    EXPECT_FLOAT_EQ(1.4f, entry->awbGains[2]);
    EXPECT_EQ(1u, entry->runFlag);
    EXPECT_EQ(33000u, entry->exposureTime);
    EXPECT_EQ(0u, entry->flashStatus);
}

// A photo of the flash frame takes, into the flash frame's own entry, the results of the run that decided the main
// flash, whether the 3A step is still on the flash frame or has gone on to the frames after it (as it does while the
// photo is made); the entry the step fills meanwhile keeps its own results.
TEST_F(IspSettingsQueueTest, FlashFrameTakesFlashResultsIntoItsOwnEntry)
{
    for (const UINT32 stepAhead : {0u, 1u, 2u})
    {
        SCOPED_TRACE(stepAhead);
        queue.Free();
        ASSERT_EQ(S_OK, queue.Init(this, &g_control, 60, &stream));
        // Frame 1 decided the main flash while its own frame was still pre-flash lit; frame 2 is the flash frame
        // (frames land on the ring positions of their numbers, as they do while every frame claims one).
        ASSERT_EQ(S_OK, Prepare(1));
        queue.SetFlashStatus(kIspFlashFrameStatus);
        queue.SetFlashState(2);
        queue.SetSceneMode(7);
        queue.Publish();
        ASSERT_EQ(S_OK, Prepare(2));
        queue.SetFlashStatus(kIspFlashFrameStatus);
        queue.SetFlashState(3);
        queue.SetSceneMode(8);
        queue.Publish();
        // The step runs on: the frames after the flash frame, the last of them prepared but not yet published.
        for (UINT32 frame = 3; frame < 3 + stepAhead; ++frame)
        {
            ASSERT_EQ(S_OK, Prepare(frame));
            queue.SetFlashStatus(kIspFlashFrameStatus);
            queue.SetFlashState(3);
            queue.SetSceneMode(10 + frame);
            if (frame + 1 < 3 + stepAhead)
                queue.Publish();
        }
        IspFrameKey key = Key(2, kIspFlashFrameStatus);
        IspSettingsEntry *entry = nullptr;
        bool fellBack = true;
        const UINT32 index = queue.GetEntryForFrame(&key, &entry, &fellBack);
        ASSERT_NE(kIspNoEntry, index);
        ASSERT_NE(nullptr, entry);
        EXPECT_FALSE(fellBack);
        EXPECT_EQ(2u, entry->frameKey.frameNumber);
        EXPECT_EQ(7u, entry->sceneMode);
        EXPECT_EQ(2u, entry->flashState);
        EXPECT_EQ(kIspFlashFrameStatus, entry->flashStatus) << "the frame's own flash word stays";
        for (UINT32 frame = 3; frame < 3 + stepAhead; ++frame)
        {
            const IspSettingsEntry *later = queue.EntryAt(frame);
            ASSERT_EQ(frame, later->frameKey.frameNumber);
            EXPECT_EQ(10 + frame, later->sceneMode) << "frame " << frame;
            EXPECT_EQ(3u, later->flashState) << "frame " << frame;
        }
        queue.ReleaseEntry(index, &entry);
    }
}

// A flash frame the 3A step did not publish in time gets the latest published entry to stand in: that entry is
// another frame's, and neither it nor the entry the step fills takes the flash results.
TEST_F(IspSettingsQueueTest, ALateFlashFrameCopiesNothing)
{
    ASSERT_EQ(S_OK, Prepare(1));
    queue.SetFlashStatus(kIspFlashFrameStatus);
    queue.SetSceneMode(7);
    queue.Publish();
    ASSERT_EQ(S_OK, Prepare(2));
    queue.SetSceneMode(2);
    queue.Publish();
    ASSERT_EQ(S_OK, Prepare(3));
    queue.SetSceneMode(3);
    const UINT32 latest = queue.GetLatestIndex();
    IspFrameKey key = Key(3, kIspFlashFrameStatus);
    IspSettingsEntry *entry = nullptr;
    bool fellBack = false;
    const UINT32 index = queue.GetEntryForFrame(&key, &entry, &fellBack);
    ASSERT_NE(kIspNoEntry, index);
    EXPECT_TRUE(fellBack);
    EXPECT_EQ(latest, index);
    EXPECT_EQ(2u, queue.EntryAt(latest)->sceneMode);
    EXPECT_EQ(3u, queue.EntryAt(queue.GetCurrentIndex())->sceneMode);
    queue.ReleaseEntry(index, &entry);
}

TEST_F(IspSettingsQueueTest, ResetKeepsLatestOnlyWhenAsked)
{
    PublishFrame(1, 100);
    PublishFrame(2, 100);
    const UINT32 latest = queue.GetLatestIndex();
    const UINT32 previous = (latest + 59) % 60;
    ASSERT_EQ(1u, queue.EntryAt(previous)->frameKey.frameNumber);
    ASSERT_EQ(2u, queue.EntryAt(previous)->state);
    queue.Reset(1);
    EXPECT_EQ(2u, queue.EntryAt(latest)->frameKey.frameNumber);
    EXPECT_EQ(2u, queue.EntryAt(latest)->state);
    EXPECT_EQ(1, queue.EntryAt(latest)->useCount) << "the latest entry keeps its hold";
    EXPECT_EQ(0u, queue.EntryAt(previous)->frameKey.frameNumber);
    EXPECT_EQ(0u, queue.EntryAt(previous)->state);
    EXPECT_EQ(0, queue.EntryAt(previous)->useCount);
    queue.Reset(0);
    EXPECT_EQ(0u, queue.EntryAt(latest)->state);
}

TEST_F(IspSettingsQueueTest, FrameSettersFindTheFrame)
{
    PublishFrame(4, 100);
    IspFrameKey key = Key(4);
    EXPECT_EQ(S_OK, queue.SetExposureStartTime(&key, 11));
    EXPECT_EQ(S_OK, queue.SetExposureEndTime(&key, 22));
    EXPECT_EQ(S_OK, queue.SetTimingWord(&key, 0));
    EXPECT_EQ(S_OK, queue.SetTimingKind(&key, 4));
    const IspSettingsEntry *entry = queue.EntryAt(queue.GetCurrentIndex());
    EXPECT_EQ(11u, entry->exposureStartTime);
    EXPECT_EQ(22u, entry->exposureEndTime);
    EXPECT_EQ(4u, entry->timingKind);
    IspFrameKey missing = Key(77);
    EXPECT_EQ(E_INVALIDARG, queue.SetExposureStartTime(&missing, 1));
}

TEST_F(IspSettingsQueueTest, ASecondReleaseKeepsTheLatestEntrysHold)
{
    PublishFrame(9, 100);
    IspFrameKey key = Key(9);
    IspSettingsEntry *entry = nullptr;
    const UINT32 index = queue.GetEntryForFrame(&key, &entry, nullptr);
    ASSERT_NE(kIspNoEntry, index);
    IspSettingsEntry *const held = entry;
    EXPECT_EQ(2, held->useCount);
    EXPECT_EQ(S_OK, queue.ReleaseEntry(index, &entry));
    IspSettingsEntry *again = held;
    EXPECT_EQ(E_INVALIDARG, queue.ReleaseEntry(index, &again));
    EXPECT_EQ(nullptr, again);
    EXPECT_EQ(1, held->useCount) << "the latest entry keeps its own hold";
    EXPECT_EQ(2u, held->state);
}

TEST_F(IspSettingsQueueTest, FreeWhileAPinWaitsGivesThePinNothing)
{
    // A pin asks for a frame nobody publishes and waits its 10 ms; the ring is freed under it.
    IspFrameKey key = Key(11);
    IspSettingsEntry *entry = nullptr;
    UINT32 index = 0;
    std::thread pin([&] { index = queue.GetEntryForFrame(&key, &entry, nullptr); });
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    queue.Free();
    pin.join();
    // Either the pin was served before the ring went, or it got nothing; it never touched freed entries.
    if (index != kIspNoEntry)
    {
        EXPECT_NE(nullptr, entry);
    }
    EXPECT_FALSE(queue.IsInitialized());
}

TEST_F(IspSettingsQueueTest, FlashSearchNearTheTopOfTheFrameNumbers)
{
    PublishFrame(0xFFFFFFF0u, 100);
    IspFrameKey key = Key(0xFFFFFFFFu);
    key.words[2] = kIspFlashFrameStatus;
    IspSettingsEntry *entry = nullptr;
    const UINT32 index = queue.GetEntryForFrame(&key, &entry, nullptr);
    ASSERT_NE(kIspNoEntry, index);
    EXPECT_LT(index, 60u);
    queue.ReleaseEntry(index, &entry);
}

// The flash search looks back from the frame's own ring position, nearest first, and never at that position itself;
// the flash frame's entry takes what it found.
TEST_F(IspSettingsQueueTest, FlashSearchTakesTheNearestEarlierPosition)
{
    struct Case
    {
        UINT32 frame; // the flash frame's number; its own position is frame mod 60
        UINT32 expectedScene;
    } cases[] = {
        {6, 5}, // own position 6 holds frame 6 (no flash); k = 1 is position 5, frame 5
        {5, 4}, // own position 5 (frame 5, a flash entry) is not examined; k = 1 is position 4, frame 4
        {7, 5}, // positions 6, 5: the nearest flash entry wins over positions 4 and 2
        {2, 5}, // positions 1, 0, then round the ring from 59 down: 5 before 4, its own position 2 never
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.frame);
        queue.Free();
        ASSERT_EQ(S_OK, queue.Init(this, &g_control, 60, &stream));
        // Frames 1..7 land on ring positions 1..7 (a claim takes the position after the current one, 0 after Init).
        for (UINT32 frame = 1; frame <= 7; ++frame)
        {
            ASSERT_EQ(S_OK, Prepare(frame));
            ASSERT_EQ(frame, queue.GetCurrentIndex());
            if (frame == 2 || frame == 4 || frame == 5)
                queue.SetFlashStatus(3);
            queue.SetSceneMode(frame);
            queue.Publish();
        }
        // The step is on a later frame meanwhile.
        ASSERT_EQ(S_OK, Prepare(100));
        queue.SetSceneMode(0);
        IspFrameKey key = Key(c.frame, kIspFlashFrameStatus);
        IspSettingsEntry *entry = nullptr;
        const UINT32 index = queue.GetEntryForFrame(&key, &entry);
        ASSERT_NE(nullptr, entry);
        EXPECT_EQ(c.frame, entry->frameKey.frameNumber);
        EXPECT_EQ(c.expectedScene, entry->sceneMode);
        EXPECT_EQ(0u, queue.EntryAt(queue.GetCurrentIndex())->sceneMode);
        queue.ReleaseEntry(index, &entry);
    }
}

// A frame that repeats earlier results keeps the module's focal length, which photos of that frame report.
TEST_F(IspSettingsQueueTest, FillCopiesTheFocalLength)
{
    ASSERT_EQ(S_OK, Prepare(1));
    queue.SetFocalLength(354);
    queue.Publish();
    ASSERT_EQ(S_OK, Prepare(2));
    queue.Fill3AResults(kIspNoEntry);
    EXPECT_EQ(354u, queue.EntryAt(queue.GetCurrentIndex())->focalLength);
}
