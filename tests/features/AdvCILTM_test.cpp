// Local tone-mapping control: the descriptor's size and padding, the ring of five results with its refusals and
// the release of older ids, the latest result, the job queue (synchronous, gated, asynchronous newest-first on a
// pumped serial queue) and a shut-down object.
#include "features/AdvCILTM.h"
#include "sim/ltm/sim_ltm_frames.h"

#include <platform/mf.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The stream behind a 1920 x 1080 frame: the grid type on the 960 x 540 half-resolution image.
class ToneMapping : public testing::Test
{
  protected:
    // The job's two halves meet here: the algorithm takes its tuning and both frame sizes first,
    // then the image it is to run on. Every test of this fixture can therefore call Run at once.
    void SetUp() override
    {
        tuning = sim::TuningBinary(10);
        const ka_binary_data binary{tuning.data(), static_cast<uint32_t>(tuning.size())};
        ASSERT_EQ(algo.Init(&binary, nullptr), S_OK);
        // Kind 0 sizes the run record and kind 1 the image descriptor. Neither call does the
        // other's work, so the stream's size has to go in twice.
        algo.SetResolution(0, 1920, 1080);
        algo.SetResolution(1, 1920, 1080);
        job.buffer = image.job;
        algo.SetJob(&job);
    }
    std::vector<uint8_t> tuning;
    sim::Image image{sim::Scene::window};
    ltm_job job = {};
    // Declared last and so destroyed first: the tuning bytes, the image and the job whose
    // addresses it was given outlive it.
    CLTMAlgo algo;
};

// The descriptor pointer is fetched once and read again after each resize, so the test also relies
// on the object updating its descriptor in place.
TEST(ToneMappingObject, ResolutionSetsTheRunRecordAndTheDescriptor)
{
    CLTMAlgo algo;
    ASSERT_EQ(algo.Init(nullptr, nullptr), S_OK);
    // The wait depends on the constructor's argument: 100 ms without one, 9000 ms with 1.
    EXPECT_EQ(algo.GetWaitMs(), 100u);
    EXPECT_EQ(CLTMAlgo(1).GetWaitMs(), 9000u);
    const ka_ltm_image_desc *d = algo.GetDescriptor();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->format, 6);
    EXPECT_EQ(d->container_bits, 16);
    EXPECT_EQ(d->bits, 15);
    struct Row
    {
        UINT32 width, height;
        UINT32 half, pad;
    };
    // Both sides are halved rounding down, and the padding fills the half width up to a multiple
    // of 8: 1930 gives 965, and 965 + 3 = 968; 1938 gives 969, and 969 + 7 = 976. A width of 1
    // halves to 0 and needs no padding.
    for (const Row &r : {Row{1920, 1080, 960, 0}, Row{1930, 1080, 965, 3}, Row{1934, 1081, 967, 1},
                         Row{1936, 1082, 968, 0}, Row{1938, 2, 969, 7}, Row{1, 1, 0, 0}})
    {
        SCOPED_TRACE(r.width);
        algo.SetResolution(1, r.width, r.height);
        EXPECT_EQ(d->width, r.half);
        EXPECT_EQ(d->height, r.height / 2);
        EXPECT_EQ(d->pad_right, r.pad);
    }
    algo.SetResolution(0, 1280, 720);
    EXPECT_EQ(algo.GetInput().width, 1280);
    EXPECT_EQ(algo.GetInput().height, 720);
    EXPECT_EQ(algo.GetInput().strength_pct, 100);
    EXPECT_EQ(algo.GetInput().reserved, 0xFFFFFFFFu);
    // Kind 2 is neither record. The descriptor's width is already 0 from the 1 x 1 row, so the
    // check below shows that 64 / 2 = 32 was not written.
    algo.SetResolution(2, 64, 64);
    EXPECT_EQ(algo.GetInput().width, 1280);
    EXPECT_EQ(d->width, 0u);
}

TEST_F(ToneMapping, TheRingHoldsFiveResultsAndRefusesTheSixth)
{
    EXPECT_TRUE(algo.IsResultReady(0, 42)) << "mode 0 never waits";
    EXPECT_FALSE(algo.IsResultReady(1, 1));
    for (UINT32 id = 1; id <= 5; ++id)
        EXPECT_EQ(algo.Run(id, 1), S_OK) << id;
    EXPECT_EQ(algo.GetRingCount(), 5u);
    // A timeout of 0 only polls, so a missing signal fails the test instead of hanging it.
    EXPECT_EQ(WaitForSingleObject(algo.GetResultEvent(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(algo.Run(6, 1), E_FAIL) << "the ring is full";
    EXPECT_EQ(algo.GetRingCount(), 5u);
    EXPECT_EQ(algo.Run(7, 2), E_FAIL) << "no mode 2";
    LtmResultView view = {};
    ASSERT_EQ(algo.GetResult(&view, 1, 1), S_OK);
    EXPECT_EQ(view.bufferId, 1u);
    ASSERT_EQ(algo.GetResult(&view, 1, 1), S_OK) << "a result reads any number of times";
    // Id 1 sits at the read slot, so its release frees one place: 5 becomes 4, and the id 6
    // refused above now fits.
    algo.ReleaseResult(1);
    EXPECT_EQ(algo.GetRingCount(), 4u);
    EXPECT_EQ(algo.Run(6, 1), S_OK);
    algo.ResetResults();
    EXPECT_EQ(algo.GetRingCount(), 0u);
    EXPECT_FALSE(algo.IsResultReady(1, 2));
}

// The read slot holds 6 and the pipe asks for 7: frame 6 was dropped, its result goes instead of blocking the
// ring; an id older than the read slot finds nothing and changes nothing.
TEST_F(ToneMapping, AnOlderReadSlotIsReleasedForANewerId)
{
    ASSERT_EQ(algo.Run(6, 1), S_OK);
    ASSERT_EQ(algo.Run(7, 1), S_OK);
    LtmResultView view = {};
    // Id 5 is older than the 6 at the read slot, so the call fails and both results stay.
    EXPECT_EQ(algo.GetResult(&view, 1, 5), E_FAIL);
    EXPECT_EQ(algo.GetRingCount(), 2u);
    algo.ReleaseResult(7);
    EXPECT_EQ(algo.GetRingCount(), 2u) << "release of an id not at the read slot does nothing";
    // This query changes the ring: asking for 7 drops the older 6 from the read slot, which takes
    // the count from 2 to 1.
    EXPECT_TRUE(algo.IsResultReady(1, 7));
    EXPECT_EQ(algo.GetRingCount(), 1u);
    ASSERT_EQ(algo.GetResult(&view, 1, 7), S_OK);
    EXPECT_EQ(view.bufferId, 7u);
    EXPECT_EQ(algo.GetResult(&view, 1, 6), E_FAIL);
    algo.ReleaseResult(7);
    EXPECT_EQ(algo.GetRingCount(), 0u);
    // Mode 1 runs fill only the ring, so after two of them the latest result of mode 0 is still
    // missing. Run(9, 0) supplies it, and the id 123 passed when reading it is ignored.
    LtmResultRecord record = {};
    EXPECT_EQ(algo.GetResult(&record, 0, 0), E_FAIL) << "no latest result yet";
    ASSERT_EQ(algo.Run(9, 0), S_OK);
    ASSERT_EQ(algo.GetResult(&record, 0, 123), S_OK);
    EXPECT_EQ(record.size, sizeof(ka_ltm_planes)) << "the ISP step reads the output area";
    EXPECT_NE(record.secondTable, nullptr);
}

// A work queue whose first item waits for the test: the jobs queue up behind it.
class Blocker final : public IMFAsyncCallback
{
  public:
    // A manual-reset event, unset at first: once the test sets it, it stays set, whether Invoke is
    // already waiting or comes later.
    Blocker() : event(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
    }
    ~Blocker()
    {
        CloseHandle(event);
    }
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IMFAsyncCallback)
        {
            *ppv = static_cast<IMFAsyncCallback *>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are fixed because the blocker lives on the test's stack and must not be deleted
    // through a reference. The queue has to be done with it before the test returns.
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return 2;
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        return 1;
    }
    STDMETHODIMP GetParameters(DWORD *, DWORD *) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP Invoke(IMFAsyncResult *) override
    {
        // The limit of ten seconds lets the queue go on even if the test ends early without
        // setting the event.
        WaitForSingleObject(event, 10000);
        return S_OK;
    }
    HANDLE event;
};

struct Target
{
    CLTMAlgo *algo;
    UINT32 frames = 0;
    static CLTMAlgo *For(void *context, UINT32)
    {
        return static_cast<Target *>(context)->algo;
    }
    // Every fifth frame passes.
    static bool Gate(void *context)
    {
        Target *t = static_cast<Target *>(context);
        // Refused calls count too: calls 1 to 4 leave the count at 1 to 4, the fifth passes and
        // sets it back to 0.
        if (++t->frames != 5)
            return false;
        t->frames = 0;
        return true;
    }
};

TEST_F(ToneMapping, AsynchronousJobsRunNewestFirstOnTheSerialQueue)
{
    ASSERT_EQ(MFStartup(MF_VERSION), S_OK);
    CAdvCILTM ltm(nullptr);
    Target target{&algo};
    ltm.SetJobTarget({&target, &Target::For, nullptr});
    DWORD parent = 0;
    ASSERT_EQ(MFAllocateWorkQueue(&parent), S_OK);
    ASSERT_EQ(ltm.StartWorkQueue(parent), S_OK);
    // The flags start at 9 so that the 0 checked below must have been written by GetParameters.
    DWORD flags = 9, queue = 0;
    EXPECT_EQ(ltm.GetCallback()->GetParameters(&flags, &queue), S_OK);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(queue, ltm.GetWorkQueue());
    Blocker blocker;
    // The blocker goes in before the jobs. Without it job 11 could run before 12 and 13 are
    // queued, and the order would prove nothing.
    ASSERT_EQ(MFPutWorkItem(ltm.GetWorkQueue(), &blocker, nullptr), S_OK);
    // An asynchronous job (last argument 0) takes its image from index 1, a synchronous one from
    // index 0; the other entry may be empty.
    const void *data[2] = {nullptr, image.job.data};
    const UINT32 sizes[2] = {0, image.job.size};
    for (UINT32 id : {11u, 12u, 13u})
        ltm.QueueJob(id, data, sizes, 0);
    EXPECT_EQ(ltm.GetQueuedJobs(), 3u);
    // Set before the drain, which would otherwise sit behind the blocker until its wait runs out.
    SetEvent(blocker.event);
    ASSERT_EQ(OrvexWorkQueueDrain(ltm.GetWorkQueue()), S_OK);
    UINT32 ids[8] = {};
    // The history lists runs in the order they happened, so 13 comes first and 11 last. That is
    // why the latest result belongs to 11.
    ASSERT_EQ(ltm.GetRunHistory(ids), 3u);
    EXPECT_EQ(ids[0], 13u);
    EXPECT_EQ(ids[1], 12u);
    EXPECT_EQ(ids[2], 11u);
    LtmResultView view = {};
    ASSERT_EQ(algo.GetResult(&view, 0, 0), S_OK);
    EXPECT_EQ(view.bufferId, 11u) << "the latest result is the first job's";
    // A bad mode and a missing buffer are dropped; after the shutdown nothing is taken and a late item finds
    // nothing to run.
    ltm.QueueJob(14, data, sizes, 2);
    // Job 15 has a data pointer but a size of 0, and the size alone is enough to drop it.
    const UINT32 none[2] = {0, 0};
    ltm.QueueJob(15, data, none, 0);
    EXPECT_EQ(ltm.GetQueuedJobs(), 0u);
    IMFAsyncResult *other = nullptr;
    ASSERT_EQ(MFCreateAsyncResult(nullptr, &blocker, nullptr, &other), S_OK);
    EXPECT_EQ(ltm.OnWorkItem(other), E_FAIL) << "not the object's own result";
    other->Release();
    ltm.Shutdown();
    ltm.QueueJob(16, data, sizes, 0);
    EXPECT_EQ(ltm.GetQueuedJobs(), 0u);
    EXPECT_EQ(ltm.OnWorkItem(nullptr), E_FAIL);
    // Gives back the queue from MFAllocateWorkQueue while Media Foundation is still started.
    MFUnlockWorkQueue(parent);
    MFShutdown();
}

TEST_F(ToneMapping, SynchronousJobsRunAtOnceAndFollowTheFrameGate)
{
    CAdvCILTM ltm(nullptr);
    const void *data[2] = {image.job.data, nullptr};
    const UINT32 sizes[2] = {image.job.size, 0};
    // No target is set yet. The job is dropped, not kept for later: after job 2 the history holds
    // one run, not two.
    ltm.QueueJob(1, data, sizes, 1);
    UINT32 ids[8] = {};
    EXPECT_EQ(ltm.GetRunHistory(ids), 0u) << "no tone-mapping object to run it";
    Target target{&algo};
    ltm.SetJobTarget({&target, &Target::For, nullptr});
    ltm.QueueJob(2, data, sizes, 1);
    ASSERT_EQ(ltm.GetRunHistory(ids), 1u);
    EXPECT_TRUE(algo.IsResultReady(1, 2));
    // Job 2 ran without a gate, so the count still starts at 0: ids 3 to 12 are calls 1 to 10, and
    // calls 5 and 10 are ids 7 and 12. With job 2 that makes three runs.
    ltm.SetJobTarget({&target, &Target::For, &Target::Gate});
    for (UINT32 id = 3; id <= 12; ++id)
        ltm.QueueJob(id, data, sizes, 1);
    ASSERT_EQ(ltm.GetRunHistory(ids), 3u) << "frames 7 and 12 passed the gate";
    EXPECT_EQ(ids[1], 7u);
    EXPECT_EQ(ids[2], 12u);
    EXPECT_EQ(ltm.GetQueuedJobs(), 0u) << "synchronous jobs never queue";
}
} // namespace

namespace
{
// A frame the synchronous road cannot run for want of a tone-mapping object is not a frame of the gate: the gate is
// consulted (and counts) only once the object is there.
TEST_F(ToneMapping, TheFrameGateCountsOnlyFramesWithAnObject)
{
    CAdvCILTM ltm(nullptr);
    const void *data[2] = {image.job.data, nullptr};
    const UINT32 sizes[2] = {image.job.size, 0};
    struct Row
    {
        bool with_object;
        UINT32 frames_after; // the gate's count after the frame
        bool runs;
    } rows[] = {{false, 0, false}, {false, 0, false}, {true, 1, false},  {true, 2, false}, {false, 2, false},
                {true, 3, false},  {true, 4, false},  {false, 4, false}, {true, 0, true},  {false, 0, false}};
    Target target{&algo};
    Target none{nullptr};
    UINT32 runs = 0, id = 1;
    for (const Row &r : rows)
    {
        Target &t = r.with_object ? target : none;
        // Two targets play one gate, so the count is carried into whichever is used and copied
        // back after the job. Frames 3, 4, 6, 7 and 9 have an object and count 1, 2, 3, 4 and then
        // 0 with a run; the others leave the count alone.
        none.frames = target.frames;
        ltm.SetJobTarget({&t, &Target::For, &Target::Gate});
        ltm.QueueJob(id, data, sizes, 1);
        target.frames = t.frames;
        runs += r.runs;
        UINT32 ids[8] = {};
        EXPECT_EQ(ltm.GetRunHistory(ids), runs) << "frame " << id;
        EXPECT_EQ(target.frames, r.frames_after) << "frame " << id;
        ++id;
    }
}

// Initialising the object again keeps the stream's size in the run record; only the fixed words are set.
TEST(ToneMappingObject, InitKeepsTheRunRecordsSize)
{
    CLTMAlgo algo;
    ASSERT_EQ(algo.Init(nullptr, nullptr), S_OK);
    struct Row
    {
        UINT32 width, height;
    } rows[] = {{1920, 1080}, {1280, 720}, {4096, 3072}, {65535, 1}};
    for (const Row &r : rows)
    {
        algo.SetResolution(0, r.width, r.height);
        // The second Init comes after the size is set; one that cleared the whole record would
        // lose width and height here.
        ASSERT_EQ(algo.Init(nullptr, nullptr), S_OK);
        EXPECT_EQ(algo.GetInput().width, r.width);
        EXPECT_EQ(algo.GetInput().height, r.height);
        EXPECT_EQ(algo.GetInput().reserved, 0xFFFFFFFFu);
        EXPECT_EQ(algo.GetInput().strength_pct, 100);
        EXPECT_EQ(algo.GetInput().ev, 0);
        // The record points at the object's own descriptor, and the pointer has to hold after a
        // repeated Init as well.
        EXPECT_EQ(algo.GetInput().image, algo.GetDescriptor());
    }
}
} // namespace
