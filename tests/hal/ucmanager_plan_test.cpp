// The transition planners: which pins, output streams and use-case slots a stream-state change stops, pauses,
// starts or restarts, from the states before it.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "hal/UCManager.h"

namespace
{
// Answers every PSYS request with success, so a planning test cannot fail because of the host. It
// is created as it stands, so `PsysIoctl` is the only method a host has to supply.
struct PlanHost : IUCManagerHost
{
    bool PsysIoctl(void *, UINT32) override
    {
        return true;
    }
};

// A use case that only keeps its state.
struct IdleUseCase final : IHalUseCase, IMFTObserver
{
    bool OnNewInput(IsysFrameRecord *) override
    {
        return false;
    }
    bool TriggerPipeline() override
    {
        return false;
    }
    bool UCCreatePipeline(StreamRequest *) override
    {
        return true;
    }
    UINT32 GetState() override
    {
        return state;
    }
    bool UCSetUCState(UINT32 s) override
    {
        state = s;
        return true;
    }
    UINT32 GetFlags() override
    {
        return 0;
    }
    bool AddChainedObserver(IMFTObserver *) override
    {
        return true;
    }
    bool RemoveChainedObserver(IMFTObserver *) override
    {
        return true;
    }
    const char *GetName() override
    {
        return "idle";
    }
    const char *GetCategoryName() override
    {
        return "test";
    }
    void SetModeFlag(UINT32) override
    {
    }
    // Starts as created and changes only through `UCSetUCState`, so a test that later reads
    // running here knows the manager made that call.
    UINT32 state = UC_STATE_CREATED;
};

// Counts attachments without remembering who attached: an observer attached twice shows as 2, and
// a detach without an attach takes the count below 0.
struct CountingPin final : IMFTSubject
{
    void Attach(IMFTObserver *) override
    {
        ++observers;
    }
    void Detach(IMFTObserver *) override
    {
        --observers;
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
    int observers = 0;
};

using Entries = std::map<UINT32, UINT32>;

// Keeps only the entries that ask for something. Comparing the whole map therefore also checks
// that every entry missing from the expected list stayed 0.
Entries NonZero(const TransitionPlan &plan)
{
    Entries entries;
    for (UINT32 k = 0; k < kPlanEntries; ++k)
        if (plan.entry[k] != 0)
            entries[k] = plan.entry[k];
    return entries;
}

// Builds an NV12 format whose stride equals its width, at 12 bits per pixel. Only size and rate
// vary between the tests.
FrameFormatInfo Format(UINT32 width, UINT32 height, UINT32 fps = 30)
{
    return {width, height, {'N', 'V', '1', '2'}, width, 12, fps};
}

// Bits that can be combined: `TNR7 | BURST` is the constant 3, which still fits the `uint8_t`
// member of a table row. Each bit switches on one field of the request before planning.
enum Option : uint8_t
{
    NONE = 0,
    BURST = 1,
    TNR7 = 2,
    HDR = 4,
};

// One row for both the default and the hybrid planner tables. The hybrid test does not read
// `options`, so setting it in a hybrid row changes nothing.
struct Case
{
    const char *name;
    std::map<UINT32, UINT32> before; // stream -> state
    UINT32 stream;
    UINT32 state;
    uint8_t options;
    // Plan entry to action: 1 stops, 2 pauses, 3 starts and 4 restarts. Entry 0 differs, as 1
    // there asks for a new graph. Output streams sit at 9 plus the stream number, so stream 2 is
    // entry 11.
    Entries expected;
    uint32_t flags;
    // The state stored once planning is done, which is not always the one asked for: a still
    // paused with no video running is stored as 0, and a video pause leaves 2.
    UINT32 stateAfter;
};

TEST(TransitionPlan, DefaultPlannerFromTheStatesBefore)
{
    // Entry 1 is the raw side and entry 14 the use case both videos share. With the second video
    // running, a start of the first gives {0, 1}, {9, 3}, {14, 4}: new graph, output started,
    // shared use case restarted, raw side left alone because it already runs. Entries 15, 17, 18
    // and 19 are the still, burst, TNR7 and HDR slots; they are paused while a video runs and
    // stopped when none does.
    const Case cases[] = {
        {"first video alone", {}, 0, 2, NONE, {{0, 1}, {1, 3}, {9, 3}, {14, 3}}, UCFLAG_VIDEO0, 2},
        {"first video beside the second", {{1, 2}}, 0, 2, NONE, {{0, 1}, {9, 3}, {14, 4}}, 0x300, 2},
        {"second video beside the first", {{0, 2}}, 1, 2, NONE, {{0, 1}, {9, 4}, {10, 3}, {14, 4}}, 0x300, 2},
        {"second video alone", {}, 1, 2, NONE, {{0, 1}, {1, 3}, {10, 3}, {14, 3}}, UCFLAG_VIDEO1, 2},
        {"first video stops alone", {{0, 2}}, 0, 0, NONE, {{1, 1}, {9, 1}, {14, 1}}, 0, 0},
        {"first video stops, second runs", {{0, 2}, {1, 2}}, 0, 0, NONE, {{0, 1}, {9, 1}, {14, 4}}, 0x200, 0},
        {"first video stops, still runs", {{0, 2}, {2, 2}}, 0, 0, NONE, {{9, 1}, {14, 1}}, 0, 0},
        {"second video stops, still runs", {{1, 2}, {2, 2}}, 1, 0, NONE, {{10, 1}}, 0, 0},
        {"still stops beside video", {{0, 2}, {2, 2}}, 2, 0, NONE, {{11, 1}, {15, 2}, {17, 2}, {18, 2}, {19, 2}}, 0, 0},
        {"still pauses beside video", {{0, 2}, {2, 2}}, 2, 1, NONE, {{11, 1}, {15, 2}, {17, 2}, {18, 2}, {19, 2}}, 0, 1},
        {"still stops alone", {{2, 2}}, 2, 0, NONE, {{1, 1}, {11, 1}, {15, 1}, {17, 1}, {18, 1}, {19, 1}}, 0, 0},
        {"still pauses alone", {{2, 2}}, 2, 1, NONE, {{1, 1}, {11, 1}, {15, 1}, {17, 1}, {18, 1}, {19, 1}}, 0, 0},
        {"still starts beside video", {{0, 2}}, 2, 2, NONE, {{0, 1}, {11, 3}, {15, 3}}, 0, 2},
        {"still starts alone", {}, 2, 2, NONE, {{0, 1}, {1, 3}, {11, 3}, {15, 3}}, 0, 2},
        {"burst still", {{0, 2}}, 2, 2, BURST, {{0, 1}, {11, 3}, {15, 3}, {17, 3}}, 0, 2},
        {"TNR7 still", {{0, 2}}, 2, 2, TNR7, {{0, 1}, {11, 3}, {15, 3}, {18, 3}}, 0, 2},
        {"TNR7 and burst", {{0, 2}}, 2, 2, TNR7 | BURST, {{0, 1}, {11, 3}, {15, 3}, {17, 3}, {18, 3}}, 0, 2},
        {"HDR still", {{0, 2}}, 2, 2, HDR, {{0, 1}, {11, 3}, {15, 3}, {19, 3}}, 0, 2},
        {"raw starts", {}, 3, 2, NONE, {{0, 1}, {2, 3}, {12, 3}, {20, 3}}, 0, 2},
        {"raw stops without a new graph", {{3, 2}}, 3, 0, NONE, {{2, 1}, {12, 1}, {20, 1}}, 0, 0},
        {"infrared stream is not the default manager's", {}, 4, 2, NONE, {}, 0, 0},
        {"video pause plans nothing", {{0, 2}}, 0, 1, NONE, {}, 0, 2},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        PlanHost host;
        // A new manager for each row, since planning stores states that would otherwise become the
        // starting point of the next row.
        zeb6_UCManager manager(&host);
        for (const auto &[stream, state] : c.before)
        {
            manager.StoreStreamState(stream, state);
            // These rows describe a running stream by its state alone, so no format is given for
            // it.
            manager.SetOutputStreamConfig(stream, nullptr);
        }
        // Zeroed so that the flags compared below are those the planner put in, such as 0x300 when
        // both videos run.
        StreamRequest request{};
        request.burst = (c.options & BURST) != 0;
        request.stillTnr7Path = (c.options & TNR7) != 0;
        request.stillWithoutTnr = (c.options & HDR) != 0;
        TransitionPlan plan{};
        const FrameFormatInfo format = Format(1920, 1080);
        // Planning succeeds even when there is nothing to do, as in the infrared and video pause
        // rows, so an empty plan is not an error. A failed ASSERT leaves the whole test and skips
        // the remaining rows; the EXPECT checks below let them run.
        ASSERT_TRUE(manager.PlanStreamTransition(c.stream, c.state, &format, &request, &plan));
        EXPECT_EQ(c.expected, NonZero(plan));
        EXPECT_EQ(c.flags, request.useCaseFlags);
        // Nothing in this loop stores the requested state, so this value comes from the planner
        // itself.
        EXPECT_EQ(c.stateAfter, manager.GetStreamState(c.stream));
    }
}

// With still use cases in their slots a new still start re-attaches them for the same shape and rebuilds them
// (and the graph) for another.
TEST(TransitionPlan, StillRestartFollowsTheStillShape)
{
    struct Still
    {
        const char *name;
        FrameFormatInfo format;
        uint8_t options;
        Entries expected;
    };
    // The running still is 4096x3072 at 30 fps. A change of height or of rate alone turns the
    // starts (3) into restarts (4) and asks for a graph. In the last row the shape is unchanged
    // but the TNR7 slot is empty, so entry 18 starts while the existing still restarts.
    const Still cases[] = {
        {"same size and rate", Format(4096, 3072), NONE, {{11, 3}, {15, 3}}},
        {"other size", Format(4096, 2304), NONE, {{0, 1}, {11, 4}, {15, 4}}},
        {"other rate", Format(4096, 3072, 15), NONE, {{0, 1}, {11, 4}, {15, 4}}},
        {"TNR7 path without its use case", Format(4096, 3072), TNR7, {{0, 1}, {11, 4}, {15, 4}, {18, 3}}},
    };
    for (const Still &c : cases)
    {
        SCOPED_TRACE(c.name);
        PlanHost host;
        zeb6_UCManager manager(&host);
        // Handed to the manager and not deleted here.
        auto *still = new IdleUseCase;
        ASSERT_TRUE(manager.AttachUseCase(UC_TYPE_STILL, still));
        const FrameFormatInfo running = Format(4096, 3072);
        manager.StoreStreamState(0, 2);
        StreamRequest request{};
        TransitionPlan plan{};
        // This first start gives the manager the still shape that the second one is compared with;
        // no other call here passes it 4096x3072.
        ASSERT_TRUE(manager.PlanStreamTransition(2, 2, &running, &request, &plan));
        // Puts the still stream back to stopped while its use case stays in the slot, so the next
        // plan is a start and not a repeat on a running stream.
        manager.StoreStreamState(2, 0);
        request.stillTnr7Path = (c.options & TNR7) != 0;
        // Cleared so that the graph request and starts of the first plan do not show up in the
        // comparison.
        plan = {};
        ASSERT_TRUE(manager.PlanStreamTransition(2, 2, &c.format, &request, &plan));
        EXPECT_EQ(c.expected, NonZero(plan));
    }
}

// A paused still keeps its use case while video runs, so the end of the last video has to stop it
// too. All four still slots get a stop although only the burst one is filled. Entry 11 is absent:
// in the default planner the pause has already stopped that output.
TEST(TransitionPlan, StoppingTheLastVideoStopsPausedStills)
{
    PlanHost host;
    zeb6_UCManager manager(&host);
    ASSERT_TRUE(manager.AttachUseCase(UC_TYPE_BURST, new IdleUseCase));
    manager.StoreStreamState(0, 2);
    manager.StoreStreamState(2, 1);
    StreamRequest request{};
    TransitionPlan plan{};
    ASSERT_TRUE(manager.PlanStreamTransition(0, 0, nullptr, &request, &plan));
    EXPECT_EQ((Entries{{1, 1}, {9, 1}, {14, 1}, {15, 1}, {17, 1}, {18, 1}, {19, 1}}), NonZero(plan));
}

// Unlike the default planner, this variant leaves the still output (entry 11) alone on a pause,
// and on a stop beside a running video it stops the still slots instead of pausing them.
TEST(TransitionPlan, ReducedVariantPausesAndReattachesItsStills)
{
    PlanHost host;
    zeb6se_UCManager manager(&host);
    CountingPin pin;
    manager.RegisterInputPin(3, &pin);
    auto *still = new IdleUseCase;
    ASSERT_TRUE(manager.AttachUseCase(UC_TYPE_STILL, still));
    manager.StoreStreamState(0, 2);
    manager.StoreStreamState(2, 2);
    StreamRequest request{};
    TransitionPlan plan{};
    ASSERT_TRUE(manager.PlanStreamTransition(2, 1, nullptr, &request, &plan));
    EXPECT_EQ((Entries{{15, 2}, {17, 2}, {18, 2}, {19, 2}}), NonZero(plan));
    EXPECT_EQ(1u, manager.GetStreamState(2));

    plan = {};
    const FrameFormatInfo format = Format(4096, 3072);
    ASSERT_TRUE(manager.PlanStreamTransition(2, 2, &format, &request, &plan));
    // An empty plan here does not mean that nothing happened. The planner resumed the still
    // directly, as the state and the observer count below show without any call that applies a
    // plan.
    EXPECT_EQ(Entries{}, NonZero(plan));
    EXPECT_EQ(UC_STATE_RUNNING, still->state);
    // The count is net, so 1 means the still is attached exactly once after the pause and the new
    // start.
    EXPECT_EQ(1, pin.observers);
    EXPECT_EQ(2u, manager.GetStreamState(2));

    plan = {};
    // Stream 0 is still running at this point, yet the still slots get 1 and not 2.
    ASSERT_TRUE(manager.PlanStreamTransition(2, 0, nullptr, &request, &plan));
    EXPECT_EQ((Entries{{11, 1}, {15, 1}, {17, 1}, {18, 1}, {19, 1}}), NonZero(plan));
}
} // namespace

namespace
{
TEST(TransitionPlan, HybridPlannerKeepsTheVideoUseCaseForTheInfraredStream)
{
    // Entry 16 is the infrared use case, and entry 14 must live as long as either a video or the
    // infrared stream runs. When the video stops beside infrared, only its output stops ({9, 1});
    // when infrared stops alone, 14 and 16 both stop. Starting either one beside the other
    // restarts the raw side and entry 14. Without infrared the result equals the default planner's
    // first row.
    const Case cases[] = {
        {"infrared alone", {}, 4, 2, NONE, {{0, 1}, {1, 3}, {13, 3}, {14, 3}, {16, 3}}, 0, 2},
        {"infrared beside the first video", {{0, 2}}, 4, 2, NONE, {{0, 1}, {1, 4}, {13, 3}, {14, 4}, {16, 3}},
         UCFLAG_VIDEO0, 2},
        {"infrared beside the second video", {{1, 2}}, 4, 2, NONE, {{0, 1}, {1, 4}, {13, 3}, {14, 4}, {16, 3}},
         UCFLAG_VIDEO1, 2},
        {"infrared again", {{4, 2}}, 4, 2, NONE, {{13, 3}}, 0, 2},
        {"video beside infrared", {{4, 2}}, 0, 2, NONE, {{0, 1}, {1, 4}, {9, 3}, {14, 4}, {16, 4}}, UCFLAG_VIDEO0,
         2},
        {"video stops, infrared runs on", {{0, 2}, {4, 2}}, 0, 0, NONE, {{9, 1}}, 0, 0},
        {"still beside infrared plans nothing", {{4, 2}}, 2, 2, NONE, {}, 0, 0},
        {"infrared stops beside video", {{0, 2}, {4, 2}}, 4, 0, NONE, {{13, 1}, {16, 1}}, 0, 0},
        {"infrared stops alone", {{4, 2}}, 4, 0, NONE, {{5, 1}, {13, 1}, {14, 1}, {16, 1}}, 0, 0},
        {"no infrared: the default planner", {}, 0, 2, NONE, {{0, 1}, {1, 3}, {9, 3}, {14, 3}}, UCFLAG_VIDEO0, 2},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        PlanHost host;
        zeb6_HybridIRUCManager manager(&host);
        for (const auto &[stream, state] : c.before)
            manager.StoreStreamState(stream, state);
        StreamRequest request{};
        TransitionPlan plan{};
        const FrameFormatInfo format = Format(640, 480);
        ASSERT_TRUE(manager.PlanStreamTransition(c.stream, c.state, &format, &request, &plan));
        EXPECT_EQ(c.expected, NonZero(plan));
        EXPECT_EQ(c.flags, request.useCaseFlags);
        EXPECT_EQ(c.stateAfter, manager.GetStreamState(c.stream));
    }
}

// The infrared stride is the transform's 16-bit infrared record's: rows of whole 32-pixel groups of two bytes, and
// 0 for an input width (from the graph) whose stride does not fit 32 bits.
TEST(InfraredSettings, StrideOfTheInfraredInput)
{
    // For 1281 the width is rounded up to 1312, the next multiple of 32, and doubled to 2624.
    // 0x7FFFFFE1 rounds up to 0x80000000, whose double needs 33 bits, so the answer is 0.
    struct
    {
        uint32_t width;
        uint32_t stride;
    } const cases[] = {
        {1280, 2560},
        {1281, 2624},
        {0, 0},
        {0x7FFFFFE0u, 0xFFFFFFC0u}, // the widest input whose stride fits
        {0x7FFFFFE1u, 0},
        {0x80000020u, 0}, // its stride would wrap to 64
    };
    PlanHost host;
    zeb6_HybridIRUCManager manager(&host);
    manager.StoreStreamState(4, 2);
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.width);
        StreamRequest request{};
        request.driverSettings.irIn41023 = {c.width, 480};
        // A value no row expects, so the rows that expect 0 prove that the stride was written and
        // not just left alone.
        request.infraredStride = 77;
        // A stride that does not fit is reported through the 0, not through the return value: the
        // call succeeds and sets the use case id in every row.
        ASSERT_TRUE(manager.ApplyInfraredSettings(TUNING_MODE_VIDEO_INFRARED, &request, 4, nullptr, 0));
        EXPECT_EQ(c.stride, request.infraredStride);
        EXPECT_EQ(9u, request.driverSettings.useCaseId);
    }
}

// The stream lists the graph selection is asked for.
TEST(StreamList, DescriptorsModeAndRate)
{
    // Descriptors hold the format as one number with the first letter in the highest byte ('N' is
    // 0x4E), while `FrameFormatInfo` keeps the four letters apart.
    constexpr UINT32 NV12 = 0x4E563132;
    constexpr UINT32 CILE = 0x43494C45;
    struct List
    {
        const char *name;
        std::vector<std::pair<UINT32, FrameFormatInfo>> running;
        UINT32 stream;
        uint32_t compression;
        std::vector<StreamDescriptor> expected;
        UINT32 mode;
        UINT32 rate;
    };
    // The rate is the highest among the streams listed: 30 and 60 fps together give 60. Videos are
    // ordered by size and not by stream number, so stream 1 at 1920x1080 comes before stream 0 at
    // 1280x720. A still adds a second descriptor of kind 4 with size 0x0.
    const List lists[] = {
        {"one video", {{0, Format(1280, 720)}}, 0, 0, {{1280, 720, NV12, 1, 0}}, TUNING_MODE_VIDEO, 30},
        {"second video, compressed outputs", {{1, Format(1920, 1080, 60)}}, 1, 0x8, {{1920, 1080, CILE, 2, 0}},
         TUNING_MODE_VIDEO, 60},
        {"both videos, larger first",
         {{0, Format(1280, 720, 30)}, {1, Format(1920, 1080, 60)}},
         0,
         0,
         {{1920, 1080, NV12, 2, 0}, {1280, 720, NV12, 1, 0}},
         TUNING_MODE_VIDEO,
         60},
        {"still", {{2, Format(4096, 3072, 15)}}, 2, 0, {{4096, 3072, NV12, 3, 0}, {0, 0, NV12, 4, 0}},
         TUNING_MODE_STILL, 15},
        {"raw", {{3, Format(2048, 1152)}}, 3, 0, {{2048, 1152, NV12, 5, 0}}, TUNING_MODE_RAW, 30},
        {"nothing for stream 4", {{4, Format(640, 480)}}, 4, 0, {}, TUNING_MODE_NONE, 0},
    };
    for (const List &l : lists)
    {
        SCOPED_TRACE(l.name);
        PlanHost host;
        zeb6_UCManager manager(&host);
        StreamRequest request{};
        request.driverSettings.compression = l.compression;
        for (const auto &[stream, format] : l.running)
        {
            TransitionPlan plan{};
            manager.PlanStreamTransition(stream, 2, &format, &request, &plan);
            // Stored by hand because the default planner does not take up stream 4, which would
            // otherwise stay at 0 in the last row.
            manager.StoreStreamState(stream, 2);
            manager.SetOutputStreamConfig(stream, &format);
        }
        std::vector<StreamDescriptor> list;
        UINT32 mode = TUNING_MODE_NONE;
        EXPECT_EQ(l.rate, manager.BuildStreamList(l.stream, &request, &list, &mode));
        EXPECT_EQ(l.mode, mode);
        // Has to end the test on a mismatch, as the loop below indexes both lists by the expected
        // size.
        ASSERT_EQ(l.expected.size(), list.size());
        for (size_t i = 0; i < list.size(); ++i)
        {
            EXPECT_EQ(l.expected[i].width, list[i].width) << i;
            EXPECT_EQ(l.expected[i].height, list[i].height) << i;
            EXPECT_EQ(l.expected[i].format, list[i].format) << i;
            EXPECT_EQ(l.expected[i].kind, list[i].kind) << i;
        }
    }
}

// The power factor a still beside video streams is selected with: only the shapes count.
TEST(StreamList, StillPowerFactorFollowsTheSixteenByNineShapes)
{
    struct Shapes
    {
        FrameFormatInfo video0;
        FrameFormatInfo video1;
        FrameFormatInfo still;
        uint8_t expected;
    };
    // The request comes in with 1. Beside a 1920x1080 video alone, a 4:3 still keeps 1 and a 16:9
    // still drops it to 0. A second video of 640x480 turns both results round, while one of
    // 1280x960 leaves the 4:3 still at 1.
    const Shapes cases[] = {
        {Format(1920, 1080), {}, Format(4000, 3000), 1},
        {Format(1920, 1080), {}, Format(3840, 2160), 0},
        {Format(1920, 1080), Format(640, 480), Format(4000, 3000), 0},
        {Format(1920, 1080), Format(640, 480), Format(3840, 2160), 1},
        {Format(1920, 1080), Format(1280, 960), Format(4000, 3000), 1},
    };
    for (const Shapes &c : cases)
    {
        PlanHost host;
        zeb6_UCManager manager(&host);
        manager.StoreStreamState(0, 2);
        manager.SetOutputStreamConfig(0, &c.video0);
        // An empty second format has width 0 and stands for no second video, so stream 1 is left
        // stopped.
        if (c.video1.width != 0)
        {
            manager.StoreStreamState(1, 2);
            manager.SetOutputStreamConfig(1, &c.video1);
        }
        manager.SetOutputStreamConfig(2, &c.still);
        StreamRequest request{};
        request.powerFactor = 1;
        std::vector<StreamDescriptor> list;
        UINT32 mode = 0;
        manager.BuildStreamList(2, &request, &list, &mode);
        EXPECT_EQ(c.expected, request.powerFactor) << c.still.width << " beside " << c.video1.width;
    }
}

// The list is asked for on stream 0, yet the running infrared stream is added after the video. It
// also counts for the rate: 60 from infrared wins over the video's 30.
TEST(StreamList, HybridListAddsTheInfraredStream)
{
    PlanHost host;
    zeb6_HybridIRUCManager manager(&host);
    const FrameFormatInfo video = Format(1280, 720, 30);
    const FrameFormatInfo ir = Format(640, 480, 60);
    manager.StoreStreamState(0, 2);
    manager.SetOutputStreamConfig(0, &video);
    manager.StoreStreamState(4, 2);
    manager.SetOutputStreamConfig(4, &ir);
    StreamRequest request{};
    std::vector<StreamDescriptor> list;
    UINT32 mode = 0;
    EXPECT_EQ(60u, manager.BuildStreamList(0, &request, &list, &mode));
    EXPECT_EQ(TUNING_MODE_VIDEO_INFRARED, mode);
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(STREAM_KIND_VIDEO, list[0].kind);
    EXPECT_EQ(STREAM_KIND_INFRARED, list[1].kind);
    EXPECT_EQ(640u, list[1].width);
}
} // namespace

namespace
{
// Still accepts every request, but records it in order of arrival as a pair of request number and
// first argument word.
struct RequestHost : PlanHost
{
    bool PsysIoctl(void *argument, UINT32 code) override
    {
        UINT32 value = 0;
        // Copies four bytes whatever the argument's type is, so each request must pass at least
        // that many. The copy also avoids reading through a pointer of the wrong type or
        // alignment.
        std::memcpy(&value, argument, sizeof(value));
        // Bits 2 to 13 of a control code are its function number, and requests count from 0xB00:
        // function 0xB12 is recorded as 18. A function below 0xB00 would wrap to a very large
        // number.
        requests.push_back({((code >> 2) & 0xFFF) - 0xB00, value});
        return true;
    }
    std::vector<std::pair<UINT32, UINT32>> requests;
};

// A raw-capture restart (a frame-rate change of a running video stream) is announced with request 18, stops the
// still use cases with it, and is confirmed with request 19 once the pins run again.
TEST(TransitionPlan, RawRestartIsAnnouncedAndConfirmed)
{
    RequestHost host;
    zeb6_UCManager manager(&host);
    CountingPin pins[7];
    // Only these four pins exist for the manager; the other array elements are never registered.
    for (UINT32 i : {0u, 1u, 3u, 5u})
        manager.RegisterInputPin(i, &pins[i]);
    TransitionPlan plan{};
    // The only entry set by hand. `AdjustIsysPlan` has to derive the pin and still entries from
    // it.
    plan.entry[PLAN_RAW_SIDE] = PLAN_RESTART;
    StreamRequest request{};
    ASSERT_TRUE(manager.AdjustIsysPlan(&request, &plan));
    // Entries 3, 5 and 7 match registered pins 1, 3 and 5 at an offset of 2: the first stops, the
    // other two restart. Pin 0 is registered too but gets no entry.
    EXPECT_EQ((Entries{{1, 4}, {3, 1}, {5, 4}, {7, 4}, {15, 1}, {17, 1}, {18, 1}, {19, 1}}), NonZero(plan));
    EXPECT_TRUE(manager.SendIsysStartMask(&request, &plan));
    using Requests = std::vector<std::pair<UINT32, UINT32>>;
    // Order matters here: the announcement comes before both start masks, and the empty mask
    // before 0x48, which has bits 3 and 6 set.
    EXPECT_EQ((Requests{{18, 0}, {23, 0}, {23, 0x48}}), host.requests);
    // Emptied so that the last check sees only what `ApplyStarts` sends.
    host.requests.clear();
    ASSERT_TRUE(manager.ApplyStarts(&request, &plan));
    EXPECT_EQ((Requests{{19, 0}, {16, 0}}), host.requests);
}
} // namespace
