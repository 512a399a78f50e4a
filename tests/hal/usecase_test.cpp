// The video use case's frame road and the use-case manager's slots, with a pipeline and raw pins that record
// what they are asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "hal/PSysUseCase.h"
#include "hal/StillUseCases.h"
#include "hal/UCManager.h"
#include "tests/hal/hal_fake_pipeline.h"

namespace
{
// Frames the use case hands back (frame done).
struct FrameLog
{
    static uint64_t Callback(void *context, CallbackParams *params)
    {
        auto *log = static_cast<FrameLog *>(context);
        if (params->type == HAL_REQUEST_FRAME_DONE)
        {
            std::lock_guard<std::mutex> lock(log->mutex);
            log->released.push_back(reinterpret_cast<HalFrameDoneParams *>(params)->record.sequence);
        }
        return 1;
    }
    std::vector<uint32_t> Released()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return released;
    }
    std::mutex mutex;
    std::vector<uint32_t> released;
};

// A video use case running on a recording pipeline instead of a built one.
class TestUseCase : public zeb6_PSysUseCase
{
  public:
    TestUseCase(const StreamRequest *request, FakePipeline *pipeline) : zeb6_PSysUseCase(request)
    {
        TakeOverPipeline(pipeline);
        m_state = UC_STATE_RUNNING;
    }
};

StreamRequest RequestFor(FrameLog *log, uint32_t flags)
{
    StreamRequest request{};
    request.useCaseFlags = flags;
    request.ownerContext = log;
    request.ownerCallback = FrameLog::Callback;
    return request;
}

IsysFrameRecord Frame(uint32_t sequence, uint32_t input = 0)
{
    IsysFrameRecord record{};
    record.sequence = sequence;
    record.bufferValue = 0x1000 + sequence;
    record.inputSlot = input;
    return record;
}

TEST(PSysUseCase, OneInputTriggersEveryFrame)
{
    FrameLog log;
    StreamRequest request = RequestFor(&log, UCFLAG_VIDEO0);
    auto *pipeline = new FakePipeline;
    TestUseCase useCase(&request, pipeline);
    EXPECT_EQ(1u, useCase.InputsNeeded());
    const UINT64 offRoad = zeb6_PSysUseCase::FramesTakenOffRoad();
    for (uint32_t sequence = 1; sequence <= 3; ++sequence)
    {
        IsysFrameRecord record = Frame(sequence);
        ASSERT_TRUE(useCase.OnNewInput(&record));
        EXPECT_EQ(1, record.accepted);
        ASSERT_TRUE(useCase.TriggerPipeline());
    }
    ASSERT_EQ(3u, pipeline->runs.size());
    EXPECT_EQ(1u, pipeline->runs[2].count);
    EXPECT_EQ(3u, pipeline->runs[2].slots[0].sequence);
    EXPECT_EQ(0u, useCase.InputCount());
    EXPECT_TRUE(log.Released().empty());
    EXPECT_EQ(offRoad, zeb6_PSysUseCase::FramesTakenOffRoad()) << "every taken frame ran on the pipeline";
}

TEST(PSysUseCase, TwoInputsArePairedBySequence)
{
    FrameLog log;
    StreamRequest request = RequestFor(&log, UCFLAG_VIDEO0 | UCFLAG_TWO_RAW_INPUTS);
    auto *pipeline = new FakePipeline;
    TestUseCase useCase(&request, pipeline);
    EXPECT_EQ(2u, useCase.InputsNeeded());

    IsysFrameRecord seven = Frame(7, 0);
    IsysFrameRecord eight = Frame(8, 1);
    EXPECT_FALSE(useCase.OnNewInput(&seven));
    EXPECT_FALSE(useCase.OnNewInput(&eight));
    EXPECT_EQ(std::vector<uint32_t>{7}, log.Released());
    EXPECT_EQ(1u, useCase.InputCount());

    IsysFrameRecord eightMain = Frame(8, 0);
    ASSERT_TRUE(useCase.OnNewInput(&eightMain));
    EXPECT_EQ(1, eightMain.accepted);
    ASSERT_TRUE(useCase.TriggerPipeline());
    ASSERT_EQ(1u, pipeline->runs.size());
    EXPECT_EQ(2u, pipeline->runs[0].count);
    EXPECT_EQ(8u, pipeline->runs[0].slots[0].sequence);
    EXPECT_EQ(8u, pipeline->runs[0].slots[1].sequence);
}

TEST(PSysUseCase, FrameForOccupiedSlotReleasesTheOld)
{
    FrameLog log;
    StreamRequest request = RequestFor(&log, UCFLAG_TWO_RAW_INPUTS);
    TestUseCase useCase(&request, new FakePipeline);
    IsysFrameRecord first = Frame(4, 0);
    IsysFrameRecord second = Frame(5, 0);
    const UINT64 offRoad = zeb6_PSysUseCase::FramesTakenOffRoad();
    useCase.OnNewInput(&first);
    useCase.OnNewInput(&second);
    EXPECT_EQ(std::vector<uint32_t>{4}, log.Released());
    EXPECT_EQ(1u, useCase.InputCount());
    EXPECT_EQ(offRoad, zeb6_PSysUseCase::FramesTakenOffRoad()) << "a frame waiting for its pair was not taken";
}

TEST(PSysUseCase, FailedStartReleasesEveryFrame)
{
    FrameLog log;
    StreamRequest request = RequestFor(&log, UCFLAG_TWO_RAW_INPUTS);
    auto *pipeline = new FakePipeline;
    pipeline->startOk = false;
    TestUseCase useCase(&request, pipeline);
    IsysFrameRecord a = Frame(9, 0);
    IsysFrameRecord b = Frame(9, 1);
    useCase.OnNewInput(&a);
    ASSERT_TRUE(useCase.OnNewInput(&b));
    const UINT64 offRoad = zeb6_PSysUseCase::FramesTakenOffRoad();
    EXPECT_FALSE(useCase.TriggerPipeline());
    EXPECT_EQ((std::vector<uint32_t>{9, 9}), log.Released());
    EXPECT_EQ(offRoad + 2, zeb6_PSysUseCase::FramesTakenOffRoad()) << "both taken frames went back without a run";
    EXPECT_EQ(0u, useCase.InputCount());
}

TEST(PSysUseCase, InputIndexOutOfRangeIsRefused)
{
    FrameLog log;
    StreamRequest request = RequestFor(&log, 0);
    TestUseCase useCase(&request, new FakePipeline);
    IsysFrameRecord record = Frame(1, 7);
    EXPECT_FALSE(useCase.OnNewInput(&record));
    EXPECT_EQ(0u, useCase.InputCount());
}

// Two pins feed one use case at once: every frame is either run by one command or released, never both, never
// twice.
TEST(PSysUseCase, TwoPinTriggerRaceRunsOrReleasesEachFrameOnce)
{
    FrameLog log;
    StreamRequest request = RequestFor(&log, 0);
    auto *pipeline = new FakePipeline;
    TestUseCase useCase(&request, pipeline);
    constexpr uint32_t kFrames = 2000;
    auto pin = [&](uint32_t input, uint32_t first) {
        for (uint32_t n = 0; n < kFrames; ++n)
        {
            IsysFrameRecord record = Frame(first + n, input);
            if (useCase.OnNewInput(&record))
                useCase.TriggerPipeline();
        }
    };
    std::thread a(pin, 0, 1);
    std::thread b(pin, 1, 100000);
    a.join();
    b.join();
    useCase.CleanupInputDescriptor();

    std::multiset<uint32_t> seen;
    for (const HalFrameInput &run : pipeline->runs)
        for (uint32_t i = 0; i < HAL_FRAME_INPUTS; ++i)
            if (run.slots[i].bufferValue != 0)
                seen.insert(run.slots[i].sequence);
    for (uint32_t sequence : log.Released())
        seen.insert(sequence);
    EXPECT_EQ(2 * kFrames, seen.size());
    for (uint32_t sequence : seen)
        ASSERT_EQ(1u, seen.count(sequence)) << sequence;
}

TEST(PSysUseCase, StatesAndTheirPipeline)
{
    FrameLog log;
    StreamRequest request = RequestFor(&log, 0);
    auto *pipeline = new FakePipeline;
    TestUseCase useCase(&request, pipeline);
    EXPECT_FALSE(useCase.UCSetUCState(5));
    EXPECT_EQ(UC_STATE_RUNNING, useCase.GetState());
    EXPECT_EQ(std::vector<uint32_t>{5}, pipeline->states);
    EXPECT_TRUE(useCase.UCSetUCState(UC_STATE_PAUSED));
    EXPECT_EQ(UC_STATE_PAUSED, useCase.GetState());

    // A frame held when the use case stops goes back.
    IsysFrameRecord record = Frame(3);
    useCase.OnNewInput(&record);
    pipeline->destroyOk = false;
    EXPECT_FALSE(useCase.UCSetUCState(UC_STATE_STOPPED));
    EXPECT_EQ(UC_STATE_PAUSED, useCase.GetState());
    pipeline->destroyOk = true;
    EXPECT_TRUE(useCase.UCSetUCState(UC_STATE_STOPPED));
    EXPECT_EQ(UC_STATE_STOPPED, useCase.GetState());
    EXPECT_EQ(nullptr, useCase.Pipeline());
    EXPECT_EQ(std::vector<uint32_t>{3}, log.Released());
}

struct Recorder : IMFTObserver
{
    bool OnNewInput(IsysFrameRecord *record) override
    {
        sequences.push_back(record->sequence);
        return true;
    }
    bool TriggerPipeline() override
    {
        ++triggers;
        return true;
    }
    std::vector<uint32_t> sequences;
    int triggers = 0;
};

TEST(PSysUseCase, ChainedObserversOnlyWithTheirFlag)
{
    FrameLog log;
    Recorder recorder;
    StreamRequest plain = RequestFor(&log, 0);
    TestUseCase without(&plain, new FakePipeline);
    EXPECT_TRUE(without.AddChainedObserver(&recorder));
    without.ForwardToChainedObservers(Frame(6));
    EXPECT_TRUE(recorder.sequences.empty());

    StreamRequest chained = RequestFor(&log, UCFLAG_CHAINED_OBSERVERS);
    TestUseCase with(&chained, new FakePipeline);
    with.AddChainedObserver(&recorder);
    with.ForwardToChainedObservers(Frame(6, 1));
    EXPECT_EQ(std::vector<uint32_t>{6}, recorder.sequences);
    EXPECT_EQ(1, recorder.triggers);
    with.RemoveChainedObserver(&recorder);
    with.ForwardToChainedObservers(Frame(7));
    EXPECT_EQ(1u, recorder.sequences.size());
}

TEST(CreateUseCase, RefusalsLeaveTheRequestFlags)
{
    FrameLog log;
    StreamRequest request = RequestFor(&log, UCFLAG_VIDEO0 | UCFLAG_STILL);
    EXPECT_EQ(nullptr, zeb6_CreateUseCase(7, &request));
    EXPECT_EQ(UCFLAG_VIDEO0 | UCFLAG_STILL, request.useCaseFlags);
    // No graph-configuration provider: no pipeline, no use case.
    EXPECT_EQ(nullptr, zeb6_CreateUseCase(UC_TYPE_VIDEO, &request));
    EXPECT_EQ(UCFLAG_VIDEO0 | UCFLAG_STILL, request.useCaseFlags);
    EXPECT_EQ(nullptr, zeb6_CreateUseCase(UC_TYPE_TNR7_STILL, &request));
    EXPECT_EQ(UCFLAG_VIDEO0 | UCFLAG_STILL, request.useCaseFlags);
}

// --- The manager ---

struct FakeSubject : IMFTSubject
{
    void Attach(IMFTObserver *observer) override
    {
        observers.push_back(observer);
    }
    void Detach(IMFTObserver *observer) override
    {
        observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
    }
    void Notify(IMFSample *) override
    {
    }
    void Start() override
    {
    }
    void Stop() override
    {
    }
    bool Has(IMFTObserver *observer) const
    {
        return std::find(observers.begin(), observers.end(), observer) != observers.end();
    }
    std::vector<IMFTObserver *> observers;
};

struct FakeHost : IUCManagerHost
{
    bool PsysIoctl(void *, UINT32) override
    {
        return true;
    }
    UINT32 GetDeviceSetting(UINT32 id, UINT32 defaultValue) override
    {
        if (id == DEVICE_SETTING_ISYS_PIN_FOR_RAW)
            return rawPin;
        if (id == DEVICE_SETTING_ENABLE_ISYS_MIPI_PIN)
            return 1;
        return defaultValue;
    }
    UINT32 rawPin = 0;
};

// A use case that counts its mode flags and can refuse to stop.
class SlotUseCase : public TestUseCase
{
  public:
    SlotUseCase(const StreamRequest *request, bool *deleted = nullptr)
        : TestUseCase(request, new FakePipeline), m_deleted(deleted)
    {
        m_fake = static_cast<FakePipeline *>(Pipeline());
    }
    ~SlotUseCase() override
    {
        if (m_deleted != nullptr)
            *m_deleted = true;
    }
    void SetModeFlag(UINT32 value) override
    {
        modeFlag = value;
    }
    FakePipeline *Fake() const
    {
        return m_fake;
    }
    UINT32 modeFlag = 0;

  private:
    FakePipeline *m_fake = nullptr;
    bool *m_deleted;
};

class UCManagerSlots : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        for (UINT32 i = 0; i < 7; ++i)
            manager.RegisterInputPin(i, &pins[i]);
    }
    // Pins the use case observes (the manager's own frame-return observer aside).
    std::vector<UINT32> PinsOf(IHalUseCase *useCase)
    {
        std::vector<UINT32> result;
        for (UINT32 i = 0; i < 7; ++i)
            if (pins[i].Has(dynamic_cast<IMFTObserver *>(useCase)))
                result.push_back(i);
        return result;
    }
    FrameLog log;
    StreamRequest request = RequestFor(&log, 0);
    FakeHost host;
    FakeSubject pins[7];
    zeb6_UCManager manager{&host};
};

// The name and category every use case traces itself with.
TEST(PSysUseCase, NamesAndCategoriesPerType)
{
    struct
    {
        UINT32 type;
        const char *name;
        const char *category;
    } const cases[] = {
        {UC_TYPE_VIDEO, "PSYS-UC", "Preview/Video"},
        {UC_TYPE_STILL, "STILL", "Normal"},
        {UC_TYPE_BURST, "STILL", "Plexa"},
        {UC_TYPE_TNR7_STILL, "STILL", "TNR"},
        {UC_TYPE_HDR, "STILL", "HDR"},
        {UC_TYPE_RAW, "RAWUC", "Raw"},
        {UC_TYPE_RGBIR, "HYBRIDIR", "RGB"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.type);
        StreamRequest request{};
        std::unique_ptr<zeb6_PSysUseCase> useCase(NewUseCaseOfType(c.type, &request));
        ASSERT_NE(useCase, nullptr);
        EXPECT_STREQ(useCase->GetName(), c.name);
        EXPECT_STREQ(useCase->GetCategoryName(), c.category);
    }
}

TEST(UCManagerKeys, StreamKeyToUseCaseId)
{
    struct Case
    {
        UINT32 states[5];
        UINT32 id;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0}, 0},
        {{2, 0, 0, 0, 0}, 1},
        {{2, 0, 1, 0, 0}, 1},
        {{0, 2, 0, 0, 0}, 2},
        {{0, 2, 1, 0, 0}, 2},
        {{0, 0, 2, 0, 0}, 3},
        {{0, 0, 0, 2, 0}, 4},
        {{2, 2, 0, 0, 0}, 5},
        {{2, 2, 1, 0, 0}, 5},
        {{2, 0, 2, 0, 0}, 6},
        {{0, 2, 2, 0, 0}, 7},
        {{2, 2, 2, 0, 0}, 8},
        {{0, 0, 0, 0, 2}, 9},
        {{2, 0, 0, 0, 2}, 10},
        {{0, 2, 0, 0, 2}, 11},
        {{2, 2, 0, 0, 2}, 12},
        // Not served: the still stream paused alone, infrared with the still stream, a paused video stream.
        {{0, 0, 1, 0, 0}, 0},
        {{0, 0, 2, 0, 2}, 0},
        {{1, 0, 0, 0, 0}, 0},
    };
    for (const Case &c : cases)
    {
        zeb6_UCManager manager(nullptr);
        for (UINT32 i = 0; i < 5; ++i)
            manager.StoreStreamState(i, c.states[i]);
        EXPECT_EQ(c.id, manager.GetUseCaseId())
            << c.states[0] << c.states[1] << c.states[2] << c.states[3] << c.states[4];
    }
    EXPECT_EQ(0u, zeb6_UCManager::UseCaseIdOfKey(544));
    EXPECT_EQ(0u, zeb6_UCManager::UseCaseIdOfKey(16));
}

TEST_F(UCManagerSlots, AttachObservesThePinsOfItsSlot)
{
    EXPECT_EQ(1u, manager.IsysMipiPinEnabled());
    auto *video = new SlotUseCase(&request);
    ASSERT_TRUE(manager.AttachUseCase(UC_TYPE_VIDEO, video));
    EXPECT_EQ((std::vector<UINT32>{1, 3, 5}), PinsOf(video));
    EXPECT_EQ(UC_STATE_RUNNING, video->GetState());

    auto *raw = new SlotUseCase(&request);
    ASSERT_TRUE(manager.AttachUseCase(UC_TYPE_RAW, raw));
    EXPECT_EQ(std::vector<UINT32>{0}, PinsOf(raw));

    auto *rgbir = new SlotUseCase(&request);
    ASSERT_TRUE(manager.AttachUseCase(UC_TYPE_RGBIR, rgbir));
    EXPECT_EQ((std::vector<UINT32>{1, 3}), PinsOf(rgbir));

    ASSERT_TRUE(manager.DetachUseCase(UC_TYPE_VIDEO, video));
    EXPECT_TRUE(PinsOf(video).empty());
    EXPECT_FALSE(manager.AttachUseCase(UC_TYPE_STILL, nullptr));
    EXPECT_FALSE(manager.DetachUseCase(UC_TYPE_STILL, nullptr));
    EXPECT_EQ(nullptr, manager.GetUseCase(UC_TYPE_STILL));
}

// A later registration of an index replaces its pin, a null one forgets it: the video use case then observes
// only what is registered.
TEST_F(UCManagerSlots, RegistrationReplacesAndNullForgetsThePin)
{
    FakeSubject other;
    struct
    {
        UINT32 index;
        IMFTSubject *pin;
        std::vector<UINT32> observed; // of pins[]
        bool otherObserved;
    } const cases[] = {
        {3, nullptr, {1, 5}, false},
        {1, nullptr, {3, 5}, false},
        {5, &other, {1, 3}, true},
        {0, nullptr, {1, 3, 5}, false}, // pin 0 is the raw use case's alone
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.index);
        for (UINT32 i = 0; i < 7; ++i)
            manager.RegisterInputPin(i, &pins[i]);
        manager.RegisterInputPin(c.index, c.pin);
        EXPECT_EQ(c.pin, manager.GetInputPin(c.index));
        auto *video = new SlotUseCase(&request);
        ASSERT_TRUE(manager.AttachUseCase(UC_TYPE_VIDEO, video));
        EXPECT_EQ(c.observed, PinsOf(video));
        EXPECT_EQ(c.otherObserved, other.Has(dynamic_cast<IMFTObserver *>(video)));
        manager.ReleaseUseCases();
        ASSERT_EQ(nullptr, manager.GetUseCase(UC_TYPE_VIDEO));
    }
}

TEST_F(UCManagerSlots, RawUseCaseOnAnUnusedPinObservesNothing)
{
    host.rawPin = 2;
    auto *raw = new SlotUseCase(&request);
    raw->UCSetUCState(UC_STATE_PAUSED);
    ASSERT_TRUE(manager.AttachUseCase(UC_TYPE_RAW, raw));
    EXPECT_TRUE(PinsOf(raw).empty());
    EXPECT_EQ(UC_STATE_PAUSED, raw->GetState());
}

TEST_F(UCManagerSlots, AttachOverAnOccupiedSlotReleasesTheOld)
{
    bool oldDeleted = false;
    auto *old = new SlotUseCase(&request, &oldDeleted);
    manager.AttachUseCase(UC_TYPE_VIDEO, old);
    auto *replacement = new SlotUseCase(&request);
    manager.AttachUseCase(UC_TYPE_VIDEO, replacement);
    EXPECT_TRUE(oldDeleted);
    EXPECT_EQ(replacement, manager.GetUseCase(UC_TYPE_VIDEO));
    // Attaching the same use case again keeps one attachment per pin.
    manager.AttachUseCase(UC_TYPE_VIDEO, replacement);
    EXPECT_EQ(
        1, std::count(pins[1].observers.begin(), pins[1].observers.end(), dynamic_cast<IMFTObserver *>(replacement)));
}

TEST_F(UCManagerSlots, ReleaseKeepsAUseCaseThatCannotStop)
{
    bool videoDeleted = false;
    bool stillDeleted = false;
    auto *video = new SlotUseCase(&request, &videoDeleted);
    auto *still = new SlotUseCase(&request, &stillDeleted);
    manager.AttachUseCase(UC_TYPE_VIDEO, video);
    manager.AttachUseCase(UC_TYPE_STILL, still);
    manager.SetModeFlagAll(4);
    EXPECT_EQ(4u, video->modeFlag);
    EXPECT_EQ(4u, still->modeFlag);

    video->Fake()->destroyOk = false;
    manager.ReleaseUseCases();
    EXPECT_FALSE(videoDeleted);
    EXPECT_EQ(video, manager.GetUseCase(UC_TYPE_VIDEO));
    EXPECT_TRUE(stillDeleted);
    EXPECT_EQ(nullptr, manager.GetUseCase(UC_TYPE_STILL));
    video->Fake()->destroyOk = true;
}

TEST_F(UCManagerSlots, CreateWithoutAGraphFails)
{
    EXPECT_FALSE(manager.CreateUseCase(UC_TYPE_VIDEO, &request));
    EXPECT_EQ(nullptr, manager.GetUseCase(UC_TYPE_VIDEO));
}

TEST(UCManagerQueries, RegistrationOutOfRangeIsRefused)
{
    zeb6_UCManager manager(nullptr);
    FakeSubject pin;
    manager.RegisterInputPin(7, &pin);
    manager.RegisterOutputPin(5, nullptr);
    EXPECT_EQ(nullptr, manager.GetInputPin(7));
    EXPECT_TRUE(pin.observers.empty());
}

TEST(UCManagerQueries, SelectedGraphRateFieldsAndPipeKinds)
{
    FakeHost host;
    zeb6_UCManager base(&host);
    zeb6_HybridIRUCManager ir(&host);
    zeb6se_UCManager se(&host);
    EXPECT_TRUE(base.UsesSelectedGraph(0));
    EXPECT_TRUE(base.UsesSelectedGraph(6));
    EXPECT_FALSE(base.UsesSelectedGraph(2));
    EXPECT_TRUE(ir.UsesSelectedGraph(2));
    EXPECT_FALSE(ir.UsesSelectedGraph(1));

    const UINT32 record[7] = {10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(10u, base.GetRateField(0, record));
    EXPECT_EQ(13u, base.GetRateField(3, record));
    EXPECT_EQ(16u, base.GetRateField(4, record));
    EXPECT_EQ(0u, base.GetRateField(5, record));

    int32_t streamId = -1;
    EXPECT_EQ(1u, base.GetPipeStreamId(nullptr, 3, &streamId));
    EXPECT_EQ(1u, ir.GetPipeStreamId(nullptr, 3, &streamId));
    EXPECT_EQ(1u, se.GetPipeStreamId(nullptr, 3, &streamId));
    EXPECT_EQ(-1, streamId);
}
} // namespace
