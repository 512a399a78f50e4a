// The HAL pipeline on the simulated graph's video pipe over stand-in stages: frames through both stages with
// the owner's requests in order, the command pool, tear-down with frames in flight, and a failed post and a device
// error each ending their frame once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include <platform/registry.h>

#include "cipr/ka_cipr_buffer.h"
#include "common/RegistrySettings.h"
#include "hal_test_support.h"

namespace
{
// Each frame's request list is compared whole, so a request that is missing, repeated or out of
// order fails the test, whichever slot or thread the frame ran on. Thirty frames over a depth of
// six also mean that slots have to be freed and claimed again several times.
TEST_F(HalPipelineTest, ThirtyFramesRunBothStagesWithTheirRequestsInOrder)
{
    ASSERT_TRUE(MakePipeline(VideoRequest()));
    ASSERT_EQ(m_pipeline->Stages().size(), 3u);
    EXPECT_EQ(m_pipeline->Stages()[0]->Uid(), kIsaStage);
    EXPECT_EQ(m_pipeline->Stages()[1]->Uid(), kBayerStage);
    // The last stage has uid 0 and belongs to neither program group. It still counts as a stage
    // with a work queue of its own, which is why the deadline test below finds three queues.
    EXPECT_EQ(m_pipeline->Stages()[2]->Uid(), 0u);
    EXPECT_EQ(m_pipeline->Depth(), 6);
    ASSERT_TRUE(m_pipeline->SetState(HAL_STATE_RUNNING));
    for (uint32_t n = 0; n < 30; ++n)
    {
        const HalFrameInput input = FrameInput(n);
        // A full pool refuses the frame; the owner would release it. Here the next try waits for a slot.
        while (!m_pipeline->StartRunning(&input))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The two waits differ: the first is satisfied by the frame-done notices the owner has
    // recorded, the second by the pipeline itself having nothing in flight. The busy bitmap is
    // read after both, as a notice alone does not show that the slot has been given back.
    ASSERT_TRUE(WaitFramesDone(30));
    ASSERT_TRUE(m_pipeline->WaitIdle());
    for (uint32_t n = 0; n < 30; ++n)
    {
        // The line-buffer stage's parameters (asked for by the frame before, or by Create for frame 0), its
        // statistics, the Bayer stage's parameters, the frame-done notice.
        const std::vector<uint32_t> expected = {HAL_REQUEST_ISA_LB_PARAMETERS, HAL_REQUEST_STATISTICS,
                                                HAL_REQUEST_BAYER_PARAMETERS, HAL_REQUEST_FRAME_DONE};
        EXPECT_EQ(m_owner.TypesOf(n), expected) << "frame " << n;
    }
    EXPECT_EQ(m_owner.Count(HAL_REQUEST_FRAME_DONE), 30u);
    EXPECT_EQ(m_owner.Count(HAL_REQUEST_STATISTICS), 30u);
    EXPECT_EQ(m_pipeline->BusyBitmap(), 0u);
    // Thirty frames times the two stages with a program group make 60; the stage with uid 0 adds
    // nothing to the count.
    EXPECT_EQ(m_zeb->configured.load(), 60u);
    EXPECT_TRUE(m_pipeline->Destroy());
    EXPECT_EQ(m_zeb->destroyed, 1u);
}

TEST_F(HalPipelineTest, CreateAsksEveryStageForItsRudDataAndTheSisMask)
{
    ASSERT_TRUE(MakePipeline(VideoRequest()));
    // The uid check inside the loop matters as much as the count: a request from the stage with
    // uid 0 would fail it, so the two requests can come from the program group stages alone.
    uint32_t rud = 0;
    for (const RecordingOwner::Request &request : m_owner.Requests())
        if (request.type == HAL_REQUEST_RUD_DATA)
        {
            ++rud;
            EXPECT_TRUE(request.stageUid == kIsaStage || request.stageUid == kBayerStage);
        }
    EXPECT_EQ(rud, 2u);
    EXPECT_EQ(m_owner.Count(HAL_REQUEST_SIS_MASK), 1u);
    EXPECT_EQ(m_pipeline->OwnerValue(), 7u);
    // The index given to Counter is not the position in Stages(): the Bayer stage is Stages()[1],
    // but its value is found at index 2.
    EXPECT_EQ(m_pipeline->Counter(0), 0x1000u + kIsaStage);
    EXPECT_EQ(m_pipeline->Counter(2), 0x1000u + kBayerStage);
    // The stages carry their operation mode, priority and time-out.
    for (uint32_t uid : {kIsaStage, kBayerStage})
    {
        const std::vector<uint32_t> &set = StageProperties()[uid];
        for (uint32_t property : {0x50534F50u, 0x50534350u, 0x50534354u})
            EXPECT_NE(std::find(set.begin(), set.end(), property), set.end()) << std::hex << uid << " " << property;
    }
}

// The stages' completion time-out: the platform's, unless the camera key names another; the property is signed.
TEST(HalStageTimeout, PlatformDefaultsAndTheCameraKey)
{
    // The key has to exist before the lambda runs, because RegOpenKeyExW opens a key and does not
    // create one.
    RegistrySettings::CreateMachineKey(HAL_STAGE_TIMEOUT_KEY);
    // Passing null deletes the value, so a case without one does not see what the case before it
    // wrote. The ASSERT inside returns from the lambda alone; the test body goes on after it.
    const auto set = [](const DWORD *value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, HAL_STAGE_TIMEOUT_KEY, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
        if (value != nullptr)
            RegSetValueExW(key, HAL_STAGE_TIMEOUT_VALUE, 0, REG_DWORD, reinterpret_cast<const BYTE *>(value),
                           sizeof(*value));
        else
            RegDeleteValueW(key, HAL_STAGE_TIMEOUT_VALUE);
        RegCloseKey(key);
    };
    // An absent value and a value of 0 both mean the platform's time-out, which is 300000 for
    // execution kinds 0 and 1 and 30000000 for kind 2. Any other value wins whatever the kind:
    // 2000 with kind 2 gives 2000. Since the result is a signed 32-bit number, 0x80000000 would
    // turn negative and is held at 0x7FFFFFFF instead.
    const struct
    {
        bool present;
        DWORD value;
        uint32_t executionKind;
        int32_t timeout;
    } cases[] = {
        {false, 0, 0, 300000},
        {false, 0, 1, 300000},
        {false, 0, 2, 30000000},
        {true, 0, 2, 30000000},
        {true, 1, 0, 1},
        {true, 2000, 2, 2000},
        {true, 0x7FFFFFFF, 0, 0x7FFFFFFF},
        {true, 0x80000000u, 0, 0x7FFFFFFF},
    };
    for (const auto &c : cases)
    {
        set(c.present ? &c.value : nullptr);
        EXPECT_EQ(HalStageTimeout(c.executionKind), c.timeout) << c.present << " " << c.value << " " << c.executionKind;
    }
    set(nullptr);
}

// Four threads make four attempts each, sixteen for six slots, and the frame numbers t * 4 + i run
// from 0 to 15 without a duplicate. Exactly six may succeed: more would mean that two threads got
// one slot, fewer that a free slot was missed.
TEST_F(HalPipelineTest, TheSeventhFrameIsRefusedAtDepthSixAndClaimsRaceSafely)
{
    ASSERT_TRUE(MakePipeline(VideoRequest()));
    ASSERT_TRUE(m_pipeline->SetState(HAL_STATE_RUNNING));
    // The device is held before the threads start, so no frame can finish and free its slot during
    // the race. Without this the number taken would depend on timing.
    FakeDevice::Get().Hold(true);
    std::atomic<uint32_t> taken{0};
    std::vector<std::thread> pins;
    for (uint32_t t = 0; t < 4; ++t)
        pins.emplace_back([&, t] {
            for (uint32_t i = 0; i < 4; ++i)
            {
                const HalFrameInput input = FrameInput(t * 4 + i);
                if (m_pipeline->StartRunning(&input))
                    ++taken;
            }
        });
    for (std::thread &pin : pins)
        pin.join();
    EXPECT_EQ(taken.load(), 6u);
    // 0x3F is the six lowest bits, one for each slot of the pool.
    EXPECT_EQ(m_pipeline->BusyBitmap(), 0x3Fu);
    const HalFrameInput seventh = FrameInput(99);
    EXPECT_FALSE(m_pipeline->StartRunning(&seventh));
    FakeDevice::Get().Hold(false);
    ASSERT_TRUE(WaitFramesDone(6));
    EXPECT_TRUE(m_pipeline->WaitIdle());
    EXPECT_EQ(m_pipeline->BusyBitmap(), 0u);
    // A freed slot is claimed again.
    EXPECT_TRUE(m_pipeline->StartRunning(&seventh));
    // The count runs from the start of the test: six frames from the race and the one that was
    // first refused and then accepted with the same input.
    ASSERT_TRUE(WaitFramesDone(7));
}

TEST_F(HalPipelineTest, FramesAreRefusedUnlessRunning)
{
    ASSERT_TRUE(MakePipeline(VideoRequest()));
    const HalFrameInput input = FrameInput(1);
    // A new pipeline is not running yet. The refusal claims no slot and, as the last check shows,
    // sends no frame-done notice, so a caller has to act on the return value and must not wait for
    // the owner to hear of the frame.
    EXPECT_FALSE(m_pipeline->StartRunning(&input));
    EXPECT_EQ(m_pipeline->BusyBitmap(), 0u);
    ASSERT_TRUE(m_pipeline->SetState(HAL_STATE_RUNNING));
    // Going back to idle closes the pipeline to frames again, so the state counts at each
    // StartRunning and not just at the first.
    ASSERT_TRUE(m_pipeline->SetState(HAL_STATE_IDLE));
    EXPECT_FALSE(m_pipeline->StartRunning(&input));
    EXPECT_EQ(m_owner.Count(HAL_REQUEST_FRAME_DONE), 0u);
}

TEST_F(HalPipelineTest, DestroyWaitsForTheFramesInFlight)
{
    ASSERT_TRUE(MakePipeline(VideoRequest()));
    ASSERT_TRUE(m_pipeline->SetState(HAL_STATE_RUNNING));
    FakeDevice::Get().Hold(true);
    for (uint32_t n = 0; n < 6; ++n)
    {
        const HalFrameInput input = FrameInput(n);
        ASSERT_TRUE(m_pipeline->StartRunning(&input));
    }
    // Destroy blocks this thread until the held frames end, so the device has to be released from
    // another one; a release placed after the call would not be reached. The 50 ms give Destroy
    // time to start waiting while all six frames are still in flight.
    std::thread release([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        FakeDevice::Get().Hold(false);
    });
    // No WaitFramesDone follows: the return of Destroy is itself the promise that all six notices
    // have been sent, and a wait here would hide a Destroy that returns too early.
    EXPECT_TRUE(m_pipeline->Destroy());
    release.join();
    // Every frame ended before the stages went away.
    EXPECT_EQ(m_owner.Count(HAL_REQUEST_FRAME_DONE), 6u);
    EXPECT_TRUE(m_pipeline->Stages().empty());
}

TEST_F(HalPipelineTest, AFailedPostEndsTheFrameOnce)
{
    ASSERT_TRUE(MakePipeline(VideoRequest()));
    ASSERT_TRUE(m_pipeline->SetState(HAL_STATE_RUNNING));
    // The Bayer stage's queue is gone: the move after the line-buffer stage cannot be posted.
    MFUnlockWorkQueue(m_pipeline->Stages()[1]->Queue());
    const HalFrameInput input = FrameInput(5);
    // StartRunning still succeeds, because the failure comes later, when the frame moves from the
    // first stage to the second. The caller hears of it through the frame-done notice and not
    // through this return value.
    ASSERT_TRUE(m_pipeline->StartRunning(&input));
    ASSERT_TRUE(WaitFramesDone(1));
    EXPECT_TRUE(m_pipeline->WaitIdle());
    EXPECT_EQ(m_owner.Count(HAL_REQUEST_FRAME_DONE), 1u);
    EXPECT_EQ(m_owner.TypesOf(5).back(), HAL_REQUEST_FRAME_DONE);
    EXPECT_EQ(m_pipeline->BusyBitmap(), 0u);
}

// A stage that feeds its outputs back holds the next frame until its frame's completion is waited for; a frame
// that ends at a failed post after it never gets that wait, and its end lets the next frame run.
TEST_F(HalPipelineTest, AFeedingStageLetsTheNextFrameRunWhenItsFrameEndsAtAFailedPost)
{
    ASSERT_TRUE(MakePipeline(VideoRequest()));
    ASSERT_TRUE(m_pipeline->SetState(HAL_STATE_RUNNING));
    EXPECT_FALSE(m_pipeline->Stages()[0]->FeedsBack()) << "the stand-in controller feeds nothing back";
    m_pipeline->Stages()[0]->SetFeedsBack(true);
    MFUnlockWorkQueue(m_pipeline->Stages()[1]->Queue());
    // Frame 0 ends at the failed post while the first stage still holds back frame 1. If the end
    // of the frame did not lift that hold, frames 1 and 2 would stay in the stage and the wait for
    // three notices would fail.
    for (uint32_t n = 0; n < 3; ++n)
    {
        const HalFrameInput input = FrameInput(n);
        while (!m_pipeline->StartRunning(&input))
            Sleep(1);
    }
    ASSERT_TRUE(WaitFramesDone(3));
    EXPECT_TRUE(m_pipeline->WaitIdle());
    for (uint32_t n = 0; n < 3; ++n)
        EXPECT_EQ(m_owner.TypesOf(n).back(), HAL_REQUEST_FRAME_DONE) << "frame " << n;
    EXPECT_EQ(m_pipeline->BusyBitmap(), 0u);
}

TEST_F(HalPipelineTest, ADeviceErrorEndsTheFrameOnceWithoutStatistics)
{
    ASSERT_TRUE(MakePipeline(VideoRequest()));
    ASSERT_TRUE(m_pipeline->SetState(HAL_STATE_RUNNING));
    // The failing wait is that of frame 2 at the line-buffer stage; frames 0, 1 and 3 run through,
    // which shows that the error does not spread to its neighbours.
    FakeDevice::Get().FailWait(kIsaStage, 2);
    for (uint32_t n = 0; n < 4; ++n)
    {
        const HalFrameInput input = FrameInput(n);
        ASSERT_TRUE(m_pipeline->StartRunning(&input));
    }
    ASSERT_TRUE(WaitFramesDone(4));
    ASSERT_TRUE(m_pipeline->WaitIdle());
    // The parameters of the line-buffer stage are asked for ahead of the frame, so that request is
    // there even for the frame that fails. Its statistics and the Bayer stage's parameters would
    // come after the error and are left out.
    const std::vector<uint32_t> failed = {HAL_REQUEST_ISA_LB_PARAMETERS, HAL_REQUEST_FRAME_DONE};
    EXPECT_EQ(m_owner.TypesOf(2), failed);
    EXPECT_EQ(m_owner.Count(HAL_REQUEST_FRAME_DONE), 4u);
    EXPECT_EQ(m_owner.Count(HAL_REQUEST_STATISTICS), 3u);
}

TEST_F(HalPipelineTest, AFailedStatisticsDecodeEndsTheFrameAndNoMissingStatisticsDoesNot)
{
    ASSERT_TRUE(MakePipeline(VideoRequest()));
    ASSERT_TRUE(m_pipeline->SetState(HAL_STATE_RUNNING));
    // With -64 the owner gets no statistics, but the frame carries on to the Bayer stage and asks
    // for its parameters. With -5, set further down, the frame ends there. The pipeline is idle
    // before the status changes, so the first frame cannot meet the second value.
    m_zeb->statisticsStatus = -64;
    HalFrameInput input = FrameInput(0);
    ASSERT_TRUE(m_pipeline->StartRunning(&input));
    ASSERT_TRUE(WaitFramesDone(1));
    ASSERT_TRUE(m_pipeline->WaitIdle());
    EXPECT_EQ(m_owner.Count(HAL_REQUEST_STATISTICS), 0u);
    EXPECT_EQ(m_owner.Count(HAL_REQUEST_BAYER_PARAMETERS), 1u);
    m_zeb->statisticsStatus = -5;
    input = FrameInput(1);
    ASSERT_TRUE(m_pipeline->StartRunning(&input));
    ASSERT_TRUE(WaitFramesDone(2));
    ASSERT_TRUE(m_pipeline->WaitIdle());
    EXPECT_EQ(m_owner.Count(HAL_REQUEST_STATISTICS), 0u);
    // The frame ended at the Bayer stage's start.
    EXPECT_EQ(m_owner.Count(HAL_REQUEST_BAYER_PARAMETERS), 1u);
}

TEST_F(HalPipelineTest, ARudDataAnswerAtThePalSizeFailsCreate)
{
    // The size is set before MakePipeline because RUD data is asked for while the pipeline is
    // created. An answer of exactly MAX_PSYS_PAL_SIZE is already too large here, while the
    // parameter test below goes one byte above that size.
    m_owner.rudSize = MAX_PSYS_PAL_SIZE;
    EXPECT_FALSE(MakePipeline(VideoRequest()));
}

TEST_F(HalPipelineTest, AParameterAnswerAboveThePalBlockEndsTheFrame)
{
    ASSERT_TRUE(MakePipeline(VideoRequest()));
    ASSERT_TRUE(m_pipeline->SetState(HAL_STATE_RUNNING));
    // The size is raised after MakePipeline, when the line-buffer stage already has its parameters
    // for the first frame. That frame therefore passes the first stage and delivers its
    // statistics, and it is the Bayer stage's oversized answer that ends it.
    m_owner.parameterSize = MAX_PSYS_PAL_SIZE + 1;
    const HalFrameInput input = FrameInput(3);
    ASSERT_TRUE(m_pipeline->StartRunning(&input));
    ASSERT_TRUE(WaitFramesDone(1));
    ASSERT_TRUE(m_pipeline->WaitIdle());
    EXPECT_EQ(m_owner.Count(HAL_REQUEST_STATISTICS), 1u);
    EXPECT_EQ(m_owner.TypesOf(3).back(), HAL_REQUEST_FRAME_DONE);
}

TEST_F(HalPipelineTest, AStageWithMoreThan32EnabledTerminalsIsRefused)
{
    ExtraTerminals()[kBayerStage] = 30; // with its three: 33
    EXPECT_FALSE(MakePipeline(VideoRequest()));
}

TEST_F(HalPipelineTest, SisBuffersAreHandedOnAndTwoTerminalsOfOneKindAreRefused)
{
    ExtraOutputs()[kIsaStage] = {0xBB473A, 0xBB473B};
    ASSERT_TRUE(MakePipeline(VideoRequest()));
    // One terminal of each kind sets one bit each, 1 | 2 = 3. Both kinds then reach the owner in a
    // single request per frame, which is why one frame counts one and not two.
    EXPECT_EQ(m_pipeline->SisMask(), 3u);
    ASSERT_TRUE(m_pipeline->SetState(HAL_STATE_RUNNING));
    const HalFrameInput input = FrameInput(0);
    ASSERT_TRUE(m_pipeline->StartRunning(&input));
    ASSERT_TRUE(WaitFramesDone(1));
    EXPECT_EQ(m_owner.Count(HAL_REQUEST_SIS_BUFFERS), 1u);
    // The first pipeline has to be gone before the outputs are changed and the fake device is
    // started again for the second one.
    m_pipeline.reset();
    // Six slots of each table cannot hold the buffers of a second terminal of kind A.
    ExtraOutputs()[kIsaStage] = {0xBB473A, 0xB9473C};
    FakeDevice::Get().Start();
    EXPECT_FALSE(MakePipeline(VideoRequest()));
}

// The memory flags a frame buffer's OS-layer buffer is made with (the device's half of its flag word): the SIS
// buffers ask for value 4 and never 0x200, the other outputs keep the flags of their format and buffer flag.
TEST_F(HalPipelineTest, SisBuffersTakeTheirOwnMemoryFlags)
{
    ExtraOutputs()[kIsaStage] = {0xBB473A, 0xBB473B, 0xBB473D};
    StreamRequest request = VideoRequest(UCFLAG_VIDEO0 | UCFLAG_RGBIR);
    request.categoryMask = 1; // the buffer flag: 512 on every buffer that keeps it
    ASSERT_TRUE(MakePipeline(request));
    // Follows a frame buffer to the OS-layer buffer behind its first plane, whose upper 16 flag
    // bits are the memory flags. If a link on the way is null the result is 0xFFFFFFFF, which
    // equals none of the expected masks, so a missing buffer fails the check instead of crashing
    // the test.
    auto memoryFlags = [](ka_cipf_buffer *buffer) -> uint32_t {
        ka_cipf_frame *frame = buffer != nullptr ? ka_cipf_buffer_get_frame_ref(buffer) : nullptr;
        auto *os = frame != nullptr ? static_cast<ka_cipr_buffer *>(frame->planes[0].pointer) : nullptr;
        return os != nullptr ? os->flags >> 16 : 0xFFFFFFFF;
    };
    for (uint32_t slot = 0; slot < static_cast<uint32_t>(m_pipeline->Depth()); ++slot)
    {
        SCOPED_TRACE(slot);
        zeb6_HalCommand *command = m_pipeline->Command(slot);
        ASSERT_NE(command, nullptr);
        // 384 | 4 is 388 and 384 | 512 is 896, so for the SIS buffers the 512 is replaced and not
        // added to. The index follows the kind of output and not the order in ExtraOutputs: the
        // infrared output is listed third but sits at index 5.
        EXPECT_EQ(memoryFlags(command->GetBuffer(0)), 384u | 4u) << "SIS A";
        EXPECT_EQ(memoryFlags(command->GetBuffer(1)), 384u | 4u) << "SIS B";
        EXPECT_EQ(memoryFlags(command->GetBuffer(5)), 384u | 512u) << "the infrared output keeps them";
    }
}

// The auxiliary output (its port class from the request) and the multi-frame stage's sink take the same flags as
// the SIS buffers; the other outputs of the Bayer stage keep theirs.
TEST(HalFrameMemoryFlags, AuxiliaryOutputAndMultiFrameSink)
{
    // Each row starts from 384 | 512. Port 1 picks out the two terminals ending in 33, port 2 the
    // two ending in 34, and port 3 neither kind. The last two terminals take the 4 at port 3 as
    // well, so their flags do not depend on one of those ports being chosen.
    struct
    {
        uint32_t auxiliaryPort;
        uint32_t terminal;
        uint32_t flags;
    } const cases[] = {
        {1, 0xBD4733, 384 | 4},   {1, 0xC44733, 384 | 4},   {1, 0xBD4734, 384 | 512}, {2, 0xBD4734, 384 | 4},
        {2, 0xC44734, 384 | 4},   {2, 0xBD4733, 384 | 512}, {3, 0xBD4733, 384 | 512}, {3, 0xBD4734, 384 | 512},
        {0, 0xBD4732, 384 | 512}, {3, 0x64455A, 384 | 4},   {3, 0xB9473C, 384 | 4},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "port " << c.auxiliaryPort << " terminal " << std::hex << c.terminal);
        zeb6_HalPipeline pipeline(nullptr, new FakeController(), new FakeController());
        StreamRequest request{};
        request.auxiliaryPort = c.auxiliaryPort;
        request.psysDevice = 0; // Build stops after copying the request
        // The result of Build is not looked at, since Build is expected to stop early. It is
        // called because AdjustFrameMemoryFlags depends on the request's auxiliary port.
        pipeline.Build(&request);
        EXPECT_EQ(pipeline.AdjustFrameMemoryFlags(384 | 512, c.terminal, nullptr), c.flags);
    }
}

TEST_F(HalPipelineTest, InfraredFramesGoToTheChainedObserversAndEndAfterTheLineBufferStage)
{
    ExtraOutputs()[kIsaStage] = {0xBB473D};
    ASSERT_TRUE(MakePipeline(VideoRequest(UCFLAG_RGBIR | UCFLAG_CHAINED_OBSERVERS)));
    ASSERT_TRUE(m_pipeline->HasInfraredRole());
    ASSERT_NE(dynamic_cast<zeb6_HalIRRGBISALBStage *>(m_pipeline->Stages()[0]), nullptr);
    ASSERT_TRUE(m_pipeline->SetState(HAL_STATE_RUNNING));
    HalFrameInput colour = FrameInput(0);
    HalFrameInput infrared = FrameInput(1);
    infrared.slots[0].item12Flag = 1;
    ASSERT_TRUE(m_pipeline->StartRunning(&colour));
    ASSERT_TRUE(m_pipeline->StartRunning(&infrared));
    ASSERT_TRUE(WaitFramesDone(2));
    ASSERT_TRUE(m_pipeline->WaitIdle());
    // Both frames reach the chained observers, the colour one too; what sets the infrared frame
    // apart is that its request list below has no Bayer parameters. The records are read once the
    // pipeline is idle, so nothing is being added to them.
    ASSERT_EQ(m_chained.frames.size(), 2u);
    for (const IsysFrameRecord &frame : m_chained.frames)
    {
        EXPECT_NE(frame.descriptorValue8, 0u);
        // Multiplying first keeps the division exact: 3 * 64 * 256 = 49152, and half of that is
        // 24576.
        EXPECT_EQ(frame.descriptorWord24, 3u * 64u * 256u / 2u);
    }
    // The colour frame goes on to the Bayer stage; the infrared one ends after the line-buffer stage.
    const std::vector<uint32_t> colourTypes = {HAL_REQUEST_ISA_LB_PARAMETERS, HAL_REQUEST_STATISTICS,
                                               HAL_REQUEST_BAYER_PARAMETERS, HAL_REQUEST_FRAME_DONE};
    EXPECT_EQ(m_owner.TypesOf(0), colourTypes);
    const std::vector<uint32_t> infraredTypes = {HAL_REQUEST_ISA_LB_PARAMETERS, HAL_REQUEST_STATISTICS,
                                                 HAL_REQUEST_FRAME_DONE};
    EXPECT_EQ(m_owner.TypesOf(1), infraredTypes);
}

TEST_F(HalPipelineTest, AStillPipelineHasStillStagesAndDepthTwo)
{
    ASSERT_TRUE(MakePipeline(VideoRequest(UCFLAG_STILL), false));
    EXPECT_EQ(m_pipeline->Depth(), 2);
    ASSERT_EQ(m_pipeline->Stages().size(), 3u);
    EXPECT_NE(dynamic_cast<zeb6_HalStillStage *>(m_pipeline->Stages()[0]), nullptr);
    EXPECT_NE(dynamic_cast<zeb6_HalStillStage *>(m_pipeline->Stages()[1]), nullptr);
    ASSERT_TRUE(m_pipeline->SetState(HAL_STATE_RUNNING));
    const HalFrameInput input = FrameInput(4);
    ASSERT_TRUE(m_pipeline->StartRunning(&input));
    ASSERT_TRUE(WaitFramesDone(1));
    ASSERT_TRUE(m_pipeline->WaitIdle());
    // Each still stage asks for its parameters before it runs; the next stage collects its statistics.
    const std::vector<uint32_t> expected = {HAL_REQUEST_ISA_LB_PARAMETERS, HAL_REQUEST_STATISTICS,
                                            HAL_REQUEST_BAYER_PARAMETERS, HAL_REQUEST_STATISTICS,
                                            HAL_REQUEST_FRAME_DONE};
    EXPECT_EQ(m_owner.TypesOf(4), expected);
    EXPECT_EQ(m_owner.Count(HAL_REQUEST_SIS_MASK), 0u);
}

TEST_F(HalPipelineTest, ChainedObserversOnlyLeaveTheBayerStageOut)
{
    ASSERT_TRUE(MakePipeline(VideoRequest(UCFLAG_CHAINED_OBSERVERS)));
    // The line-buffer stage and one more stage remain. A frame still ends with its notice, so the
    // wait below works as it does for the full pipeline.
    ASSERT_EQ(m_pipeline->Stages().size(), 2u);
    EXPECT_EQ(m_pipeline->Stages()[0]->Uid(), kIsaStage);
    ASSERT_TRUE(m_pipeline->SetState(HAL_STATE_RUNNING));
    const HalFrameInput input = FrameInput(8);
    ASSERT_TRUE(m_pipeline->StartRunning(&input));
    ASSERT_TRUE(WaitFramesDone(1));
    EXPECT_EQ(m_owner.Count(HAL_REQUEST_BAYER_PARAMETERS), 0u);
}

TEST_F(HalPipelineTest, DeadlinesLeaveOneRequestPerQueue)
{
    constexpr const WCHAR *kKey = L"SYSTEM\\Orvex\\HalDeadlineTest";
    wcscpy(g_RegistrySettingsKeyPath, kKey);
    RegistrySettings::CreateMachineKey(kKey);
    RegistrySettings::WriteMachineDword(kKey, L"EnableDeadlineDriven", HAL_DEADLINE_BIT);
    RegistrySettings::Instance()->LoadAll();
    // The time base and the setting are in place before the pipeline is created. A fixed base of
    // 5000000 lets the deadline be checked for one exact value, where a running clock would need a
    // range.
    DeadlineTimeBase() = 5000000;
    ASSERT_TRUE(MakePipeline(VideoRequest()));
    ASSERT_TRUE(m_pipeline->SetState(HAL_STATE_RUNNING));
    for (uint32_t n = 0; n < 5; ++n)
    {
        const HalFrameInput input = FrameInput(n);
        while (!m_pipeline->StartRunning(&input))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(WaitFramesDone(5));
    ASSERT_TRUE(m_pipeline->WaitIdle());
    OrvexRtwqDeadline deadlines[16];
    const DWORD count = OrvexRtwqGetDeadlines(deadlines, 16);
    uint32_t ours = 0;
    for (const zeb6_HalStage *stage : m_pipeline->Stages())
    {
        uint32_t onQueue = 0;
        // The loop is bound by the array as well as by the returned count, so a count above 16
        // cannot lead it past the end. Five frames have run, and one entry per queue shows that a
        // new deadline replaces the previous one instead of piling up.
        for (DWORD i = 0; i < count && i < 16; ++i)
            if (deadlines[i].workQueueId == stage->Queue())
            {
                ++onQueue;
                EXPECT_EQ(deadlines[i].deadlineInHNS, 5000000 + HAL_DEADLINE_OFFSET);
            }
        EXPECT_EQ(onQueue, 1u);
        EXPECT_FALSE(OrvexRtwqIsLongRunning(stage->Queue()));
        ours += onQueue;
    }
    EXPECT_EQ(ours, 3u);
    // The pipeline goes first, while the settings it was created with still exist. The time base,
    // the settings and the key path belong to the whole process and would otherwise carry over
    // into the next test.
    m_pipeline.reset();
    DeadlineTimeBase() = 0;
    RegistrySettings::ResetTable();
    RegistrySettings::DestroyInstance();
    g_RegistrySettingsKeyPath[0] = L'\0';
    OrvexRegReset();
}
} // namespace
