// The HAL pipeline over the simulated device's own program groups: the simulated graph's video pipe (187 -> 189)
// built, created and run with the real pipe controller, its completions handed over by the PSYS event pump.
#include <gtest/gtest.h>

#include <platform/fault_injection.h>
#include <platform/registry.h>

#include <algorithm>
#include <thread>

// The 3A loop's headers name the sensor model's ::sim namespace: they come before the device's orvex::sim.
#include "hal_parameter_source.h"

#include "common/RegistrySettings.h"
#include "hal_device_road.h"
#include "pipe/zeb_stage.h"
#include "sim/psys/sim_frame_exchange.h"

namespace
{
using hal_device::DeviceRoad;

// Offers the frames one at a time, each once the one before is done, so that a failed command belongs to one frame.
::testing::AssertionResult OfferOneAtATime(DeviceRoad &road, uint32_t frames)
{
    for (uint32_t n = 0; n < frames; ++n)
    {
        const HalFrameInput input = road.Input(n);
        while (!road.Pipeline().StartRunning(&input))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (!road.Owner().WaitDone(n + 1, std::chrono::seconds(20)))
            return ::testing::AssertionFailure() << "frame " << n << " not done";
    }
    return ::testing::AssertionSuccess();
}

// Offers the frames one after another as fast as the pipeline takes them, then waits for all of them and for the
// pipeline to be idle.
bool OfferBackToBack(DeviceRoad &road, uint32_t frames)
{
    for (uint32_t n = 0; n < frames; ++n)
    {
        const HalFrameInput input = road.Input(n);
        while (!road.Pipeline().StartRunning(&input))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return road.Owner().WaitDone(frames, std::chrono::seconds(30)) && road.Pipeline().WaitIdle();
}

// The distinct raw frames a 1920x1080 road hands out in turn, each known to the device's exchange by its fingerprint.
std::vector<uint64_t> DistinctFingerprints(DeviceRoad &road)
{
    std::vector<uint64_t> fingerprints;
    for (uint32_t n = 0;; ++n)
    {
        const HalFrameInput input = road.Input(n);
        const auto *samples =
            reinterpret_cast<const uint16_t *>(static_cast<uintptr_t>(input.slots[0].descriptorValue8));
        const uint64_t fingerprint = sim::RawFingerprint(samples, 1920, 1080, 1920 * 2);
        if (std::find(fingerprints.begin(), fingerprints.end(), fingerprint) != fingerprints.end())
            return fingerprints;
        fingerprints.push_back(fingerprint);
    }
}

TEST(HalPipelineDevice, ThirtyFramesRunTheVideoPipeWithTheirRequestsInOrder)
{
    DeviceRoad road;
    ASSERT_TRUE(road.Open()) << road.Error();
    zeb6_HalPipeline &p = road.Pipeline();
    ASSERT_EQ(p.Stages().size(), 3u);
    EXPECT_EQ(p.Stages()[0]->Uid(), hal_device::kLineBufferStage);
    EXPECT_EQ(p.Stages()[1]->Uid(), hal_device::kBayerStage);
    for (uint32_t n = 0; n < 30; ++n)
    {
        const HalFrameInput input = road.Input(n);
        while (!p.StartRunning(&input))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(road.Owner().WaitDone(30, std::chrono::seconds(20)));
    ASSERT_TRUE(p.WaitIdle());
    for (uint32_t n = 0; n < 30; ++n)
    {
        std::vector<uint32_t> types;
        for (const auto &request : road.Owner().Frame(n))
            types.push_back(request.type);
        const std::vector<uint32_t> expected = {HAL_REQUEST_ISA_LB_PARAMETERS, HAL_REQUEST_STATISTICS,
                                                HAL_REQUEST_BAYER_PARAMETERS, HAL_REQUEST_FRAME_DONE};
        EXPECT_EQ(types, expected) << "frame " << n;
    }
    EXPECT_EQ(road.Owner().Count(HAL_REQUEST_FRAME_DONE), 30u);
    EXPECT_EQ(road.Owner().Count(HAL_REQUEST_STATISTICS), 30u);
    // Each notice hands over the decode of its frame in whole blocks.
    EXPECT_EQ(road.Owner().goodDecodes.load(), 30u);
    EXPECT_EQ(road.Owner().malformedDecodes.load(), 0u);
    // Every frame ran on the device: none ended without its work done.
    EXPECT_TRUE(road.Owner().Dropped().empty());
    EXPECT_EQ(p.FramesDone(), 30u);
    EXPECT_EQ(p.FramesDropped(), 0u);
    EXPECT_EQ(p.BusyBitmap(), 0u);
    // The device's ISP made a picture of the samples the last frame handed over.
    const HalFrameInput last = road.Input(29);
    std::vector<uint8_t> nv12;
    EXPECT_TRUE(sim::FrameExchange::Instance().Take(
        sim::RawFingerprint(reinterpret_cast<const uint16_t *>(static_cast<uintptr_t>(last.slots[0].descriptorValue8)),
                            1920, 1080, 1920 * 2),
        1920, 1080, std::chrono::steady_clock::now(), &nv12));
    EXPECT_EQ(nv12.size(), 1920u * 1080u * 3u / 2u);
    // The line-buffer stage's parameters come before the Bayer stage's, both stages ran on the device.
    for (const auto &request : road.Owner().Frame(7))
    {
        if (request.type == HAL_REQUEST_ISA_LB_PARAMETERS)
        {
            EXPECT_EQ(request.stageUid, hal_device::kLineBufferStage);
        }
        if (request.type == HAL_REQUEST_BAYER_PARAMETERS)
        {
            EXPECT_EQ(request.stageUid, hal_device::kBayerStage);
        }
    }
    orvex::sim::PsysDevice *device = road.Device();
    EXPECT_NE(device->BufferCount(), 0u);
    EXPECT_TRUE(road.Close());
    EXPECT_EQ(device->BufferCount(), 0u);
    EXPECT_EQ(device->QueuedCount(), 0u);
}

// Group 187's process group keeps terminals that take no part (7 to 19) ahead of its fed-back statistics
// terminals (20 to 25): the device must still find each buffer at the terminal it was made for.
// A device set to make no pictures still runs and completes every frame command, and its run time is counted; the
// owner's answers are counted apart; the worker thread's whole time covers the run time. What a measurement of the
// host's road leaves out.
// The Bayer stage's video output at the size of its input is that input unscaled: the device lets the picture it
// posted of the line-buffer stage's output stand for it, so each frame's picture is copied out of the device once, and
// the driver finds one picture of the frame, of the size's bytes.
TEST(HalPipelineDevice, AnUnscaledVideoOutputIsThePictureOfTheLineBufferStage)
{
    DeviceRoad road;
    ASSERT_TRUE(road.Open()) << road.Error();
    const std::vector<uint64_t> fingerprints = DistinctFingerprints(road);
    for (uint64_t fingerprint : fingerprints)
        sim::FrameExchange::Instance().Forget(fingerprint);
    const auto frames = static_cast<uint32_t>(fingerprints.size());
    const orvex::sim::PsysDevice::PsysPictures before = road.Device()->Pictures();
    ASSERT_TRUE(OfferOneAtATime(road, frames));
    ASSERT_TRUE(road.Pipeline().WaitIdle());
    const orvex::sim::PsysDevice::PsysPictures after = road.Device()->Pictures();
    EXPECT_EQ(after.copied - before.copied, frames) << "the line-buffer stage's pictures";
    EXPECT_EQ(after.reposted - before.reposted, frames) << "the Bayer stage's";
    const auto now = std::chrono::steady_clock::now();
    for (uint64_t fingerprint : fingerprints)
    {
        std::vector<uint8_t> nv12;
        ASSERT_TRUE(sim::FrameExchange::Instance().Take(fingerprint, 1920, 1080, now, &nv12));
        EXPECT_EQ(nv12.size(), 1920u * 1080u * 3u / 2u);
        EXPECT_FALSE(sim::FrameExchange::Instance().Take(fingerprint, 1920, 1080, now, &nv12)) << "one picture";
    }
}

TEST(HalPipelineDevice, WithoutImageWorkEveryFrameStillCompletes)
{
    DeviceRoad road;
    ASSERT_TRUE(road.Open()) << road.Error();
    road.Device()->SetImageWork(false);
    zeb6_HalPipeline &p = road.Pipeline();
    const uint64_t run0 = road.Device()->RunCpuNanoseconds();
    const uint64_t worker0 = road.Device()->WorkerCpuNanoseconds();
    const uint64_t answer0 = road.Owner().AnswerCpuNanoseconds();
    for (uint32_t n = 0; n < 4; ++n)
    {
        const HalFrameInput input = road.Input(n);
        while (!p.StartRunning(&input))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(road.Owner().WaitDone(4, std::chrono::seconds(20)));
    ASSERT_TRUE(p.WaitIdle());
    EXPECT_TRUE(road.Owner().Dropped().empty());
    EXPECT_EQ(p.FramesDone(), 4u);
    EXPECT_EQ(road.Device()->FrameCommands(187), 4u);
    EXPECT_EQ(road.Device()->FrameCommands(189), 4u);
    EXPECT_GT(road.Device()->RunCpuNanoseconds(), run0);
    EXPECT_GE(road.Device()->WorkerCpuNanoseconds() - worker0, road.Device()->RunCpuNanoseconds() - run0);
    EXPECT_GT(road.Owner().AnswerCpuNanoseconds(), answer0);
    EXPECT_TRUE(road.Close());
}

TEST(HalPipelineDevice, EachTerminalIsBoundToTheBufferOfItsManifestIndex)
{
    DeviceRoad road;
    ASSERT_TRUE(road.Open()) << road.Error();
    zeb6_HalPipeline &p = road.Pipeline();
    for (uint32_t n = 0; n < 2; ++n)
    {
        const HalFrameInput input = road.Input(n);
        while (!p.StartRunning(&input))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(road.Owner().WaitDone(2, std::chrono::seconds(20)));
    ASSERT_TRUE(p.WaitIdle());
    const std::vector<uint32_t> group187 = road.Device()->LastBindings(187);
    ASSERT_GE(group187.size(), 26u);
    // Frames in and out, the cached parameters and the program terminal.
    for (uint32_t t : {0u, 1u, 2u, 4u})
        EXPECT_NE(group187[t], 0u) << "terminal " << t;
    for (uint32_t t = 7; t <= 19; ++t)
        EXPECT_EQ(group187[t], 0u) << "terminal " << t;
    // Kernels 34, 35 and 36 read back (20 to 22) what they wrote (23 to 25).
    const uint32_t fedBack[] = {6160, 4800, 3400};
    for (uint32_t k = 0; k < 3; ++k)
    {
        EXPECT_EQ(group187[20 + k], fedBack[k]) << "terminal " << 20 + k;
        EXPECT_EQ(group187[23 + k], fedBack[k]) << "terminal " << 23 + k;
    }
    // The parameter-set buffer is the host's own and no terminal of the group.
    for (uint32_t t = 0; t < group187.size(); ++t)
        EXPECT_NE(group187[t], 160u) << "terminal " << t;
    // 189: the frame in and the main output, then (from 8) the cached parameters and the program terminal; the
    // display and post-processing outputs (2, 3) and the TNR pairs (4 to 7) take no part in one video stream.
    const std::vector<uint32_t> group189 = road.Device()->LastBindings(189);
    ASSERT_GE(group189.size(), 11u);
    for (uint32_t t : {0u, 1u, 8u, 10u})
        EXPECT_NE(group189[t], 0u) << "terminal " << t;
    for (uint32_t t = 2; t <= 7; ++t)
        EXPECT_EQ(group189[t], 0u) << "terminal " << t;
    EXPECT_TRUE(road.Close());
}

// The fed-back terminals' controller keeps one buffer each: the HAL makes no more of them than that, while
// every other parameter terminal gets one buffer per command slot.
TEST(HalPipelineDevice, FedBackTerminalsGetOneParameterBufferEach)
{
    DeviceRoad road;
    ASSERT_TRUE(road.Open()) << road.Error();
    zeb6_HalPipeline &p = road.Pipeline();
    const uint32_t stage = hal_device::kLineBufferStage;
    for (uint32_t t = 20; t <= 25; ++t)
    {
        const uint32_t uid = stage + 1 + t;
        EXPECT_EQ(p.ParameterBufferCount(uid), 1u) << "terminal " << t;
        EXPECT_EQ(p.ZebController()->terminalBufferLimit(stage, uid), 1u) << "terminal " << t;
    }
    // The cached parameters and the program terminal: one per command slot.
    EXPECT_EQ(p.ParameterBufferCount(stage + 1 + 2), static_cast<size_t>(HAL_COMMAND_POOL_SIZE));
    EXPECT_EQ(p.ParameterBufferCount(stage + 1 + 4), static_cast<size_t>(HAL_COMMAND_POOL_SIZE));
    EXPECT_EQ(p.ZebController()->terminalBufferLimit(stage, 0xDEAD), 0u);
    EXPECT_EQ(p.ZebController()->terminalBufferLimit(0xDEAD4730, stage + 3), 0u);
    EXPECT_TRUE(road.Close());
}

// Group 187 feeds its statistics outputs back into the next frame through one buffer per pair: the next frame's
// program is encoded into the buffer the device still writes as the frame before's output unless that frame has
// completed. With frames offered back to back onto a slow device, the stage holds each frame until the one before
// has completed, so the device never has two of its commands; the Bayer stage, without feedback, is not held, and
// every frame still runs in full and in order.
TEST(HalPipelineDevice, TheFedBackStageHasOneFrameAtTheDeviceAtATime)
{
    DeviceRoad road;
    ASSERT_TRUE(road.Open()) << road.Error();
    zeb6_HalPipeline &p = road.Pipeline();
    ASSERT_EQ(p.Stages().size(), 3u);
    EXPECT_TRUE(p.Stages()[0]->FeedsBack());
    EXPECT_FALSE(p.Stages()[1]->FeedsBack());
    EXPECT_FALSE(p.Stages()[2]->FeedsBack()) << "the closing stage";
    EXPECT_TRUE(p.ZebController()->stageFeedsBack(hal_device::kLineBufferStage));
    EXPECT_FALSE(p.ZebController()->stageFeedsBack(hal_device::kBayerStage));
    EXPECT_FALSE(p.ZebController()->stageFeedsBack(0xDEAD4730));
    orvex::sim::PsysDevice *device = road.Device();
    device->SetCompletionDelay(15);
    constexpr uint32_t kFrames = 10;
    ASSERT_TRUE(OfferBackToBack(road, kFrames));
    EXPECT_EQ(device->MostFrameCommandsInFlight(187), 1u);
    EXPECT_EQ(device->FrameCommands(187), kFrames);
    EXPECT_EQ(device->FrameCommands(189), kFrames);
    const std::vector<uint32_t> full = {HAL_REQUEST_ISA_LB_PARAMETERS, HAL_REQUEST_STATISTICS,
                                        HAL_REQUEST_BAYER_PARAMETERS, HAL_REQUEST_FRAME_DONE};
    for (uint32_t n = 0; n < kFrames; ++n)
    {
        std::vector<uint32_t> types;
        for (const auto &request : road.Owner().Frame(n))
            types.push_back(request.type);
        EXPECT_EQ(types, full) << "frame " << n;
    }
    EXPECT_TRUE(road.Owner().Dropped().empty());
    EXPECT_EQ(p.BusyBitmap(), 0u);
    EXPECT_TRUE(road.Close());
    EXPECT_EQ(device->BufferCount(), 0u);
}

// The fixed-function line-buffer group 183 in front of 189: the HAL makes it a line-buffer stage that feeds back (its
// three cached outputs return as the next frame's program inputs), asks its parameters as a front stage's, and every
// frame runs on both groups with the fed-back pairs bound to buffers of their sections' sizes, one frame of 183 at
// the device at a time. Group 182 has no stage of the HAL: a pipe that takes it is refused at its creation.
TEST(HalPipelineDevice, TheFixedLineBufferGroupRunsInFrontOfTheBayerGroup)
{
    DeviceRoad road(hal_device::kFixedFront, 1280, 720);
    ASSERT_TRUE(road.Open()) << road.Error();
    zeb6_HalPipeline &p = road.Pipeline();
    ASSERT_EQ(p.Stages().size(), 3u);
    EXPECT_EQ(p.Stages()[0]->Uid(), hal_device::kFixedLineBufferStage);
    EXPECT_TRUE(p.Stages()[0]->FeedsBack());
    EXPECT_EQ(p.Stages()[1]->Uid(), hal_device::kBayerStage);
    orvex::sim::PsysDevice *device = road.Device();
    device->SetCompletionDelay(5);
    constexpr uint32_t kFrames = 8;
    ASSERT_TRUE(OfferBackToBack(road, kFrames));
    EXPECT_TRUE(road.Owner().Dropped().empty());
    EXPECT_EQ(p.FramesDone(), kFrames);
    EXPECT_EQ(device->FrameCommands(183), kFrames);
    EXPECT_EQ(device->FrameCommands(189), kFrames);
    EXPECT_EQ(device->FrameCommands(187), 0u);
    EXPECT_EQ(device->MostFrameCommandsInFlight(183), 1u);
    for (uint32_t n = 0; n < kFrames; ++n)
    {
        std::vector<uint32_t> types;
        for (const auto &request : road.Owner().Frame(n))
            types.push_back(request.type);
        EXPECT_EQ(types.front(), uint32_t{HAL_REQUEST_FRONT_PARAMETERS}) << "frame " << n;
        EXPECT_EQ(types.back(), uint32_t{HAL_REQUEST_FRAME_DONE}) << "frame " << n;
        EXPECT_EQ(std::count(types.begin(), types.end(), uint32_t{HAL_REQUEST_BAYER_PARAMETERS}), 1) << "frame " << n;
    }
    const std::vector<uint32_t> group183 = device->LastBindings(183);
    ASSERT_GE(group183.size(), 16u);
    // The frame in and out, the cached parameters, the program terminal and the program-control-init terminal.
    for (uint32_t t : {0u, 2u, 3u, 4u, 15u})
        EXPECT_NE(group183[t], 0u) << "terminal " << t;
    // Kernels 34, 35 and 36 read back (9 to 11) what they wrote (12 to 14), one buffer each.
    const uint32_t fedBack[] = {6160, 4800, 3400};
    for (uint32_t k = 0; k < 3; ++k)
    {
        EXPECT_EQ(group183[9 + k], fedBack[k]) << "terminal " << 9 + k;
        EXPECT_EQ(group183[12 + k], fedBack[k]) << "terminal " << 12 + k;
        for (uint32_t t : {9 + k, 12 + k})
            EXPECT_EQ(p.ParameterBufferCount(hal_device::kFixedLineBufferStage + 1 + t), 1u) << "terminal " << t;
    }
    EXPECT_TRUE(road.Close());
    EXPECT_EQ(device->BufferCount(), 0u);

    constexpr uint32_t kStage182 = 0xB64730;
    DeviceRoad refused(hal_device::FrontGroup{kStage182, kStage182 + 4, kStage182 + 5, HalFourCC("P01Y")}, 1280, 720);
    EXPECT_FALSE(refused.Open());
    EXPECT_EQ(refused.Error(), "create the pipeline");
}

// The library's whole record table does not fit a PAL block, the road's block (without the two records it leaves out)
// does, also with the TNR pairs' geometry; the owner writes a block of exactly the PAL block's size and answers
// nothing for one a byte larger, writing nothing past the block.
TEST(HalPipelineDevice, TheRoadsParameterBlockFitsThePalBlockAndALargerOneIsNoAnswer)
{
    EXPECT_GT(PsysDemoParameterBlock(1920, 1080).size(), MAX_PSYS_PAL_SIZE);
    EXPECT_LE(hal_device::ParameterBlock(1920, 1080).size(), MAX_PSYS_PAL_SIZE);
    EXPECT_LE(hal_device::ParameterBlock(1920, 1080, true).size(), MAX_PSYS_PAL_SIZE);
    std::vector<uint8_t> target(MAX_PSYS_PAL_SIZE + 64u, 0x5A);
    for (const uint32_t size : {MAX_PSYS_PAL_SIZE, MAX_PSYS_PAL_SIZE + 1u})
    {
        std::fill(target.begin(), target.end(), 0x5A);
        hal_device::DeviceOwner owner(std::vector<uint8_t>(size, 0x11), 0);
        CallbackParams params{};
        params.type = HAL_REQUEST_BAYER_PARAMETERS;
        params.buffer = reinterpret_cast<uintptr_t>(target.data());
        hal_device::DeviceOwner::Callback(&owner, &params);
        const bool fits = size <= MAX_PSYS_PAL_SIZE;
        EXPECT_EQ(params.Parametersize, fits ? size : 0u) << size;
        EXPECT_EQ(owner.oversizedBlocks.load(), fits ? 0u : 1u) << size;
        EXPECT_EQ(target[0], fits ? 0x11 : 0x5A) << size;
        EXPECT_EQ(target[MAX_PSYS_PAL_SIZE], 0x5A) << size;
    }
}

// With its TNR pairs on, 189 reads back every frame the reference frame and similarity map it wrote the frame before:
// the four pair terminals are bound on every frame command, the references frame-sized (the output scalers give the
// kernels their geometry), the maps at the grid of 4 x 4 pixel blocks the parameters lay over the frame.
TEST(HalPipelineDevice, TheBayerGroupsTnrPairsAreBoundOnEveryFrame)
{
    DeviceRoad road(hal_device::TnrPairs{}, 1280, 720);
    ASSERT_TRUE(road.Open()) << road.Error();
    constexpr uint32_t kFrames = 4;
    ASSERT_TRUE(OfferBackToBack(road, kFrames));
    EXPECT_TRUE(road.Owner().Dropped().empty());
    EXPECT_EQ(road.Device()->FrameCommands(189), kFrames);
    const std::vector<uint32_t> group189 = road.Device()->LastBindings(189);
    ASSERT_GE(group189.size(), 8u);
    // Reference frames in (4) and out (6) alike; the similarity maps (5, 7) one 16-bit cell per 4 x 4 block.
    // A reference holds a whole frame: the planar 12-bit picture the TNR takes, 1.5 bytes a pixel.
    EXPECT_GE(group189[4], 1280u * 720u * 3u / 2u);
    EXPECT_EQ(group189[6], group189[4]);
    EXPECT_EQ(group189[5], 320u * 180u * 2u);
    EXPECT_EQ(group189[7], 320u * 180u * 2u);
    for (uint32_t t : {2u, 3u})
        EXPECT_EQ(group189[t], 0u) << "terminal " << t;
    EXPECT_TRUE(road.Close());
}

// A command the device fails costs its frame, never the stream: every raw frame still comes back once, the frames
// after it run in full.
TEST(HalPipelineDevice, ADeviceErrorDropsItsFrameAndTheStreamGoesOn)
{
    DeviceRoad road;
    ASSERT_TRUE(road.Open()) << road.Error();
    zeb6_HalPipeline &p = road.Pipeline();
    road.Device()->SetErrorWord(12, 0x77);
    constexpr uint32_t kFrames = 12;
    ASSERT_TRUE(OfferOneAtATime(road, kFrames));
    ASSERT_TRUE(p.WaitIdle());
    const std::vector<uint32_t> full = {HAL_REQUEST_ISA_LB_PARAMETERS, HAL_REQUEST_STATISTICS,
                                        HAL_REQUEST_BAYER_PARAMETERS, HAL_REQUEST_FRAME_DONE};
    uint32_t ran = 0;
    for (uint32_t n = 0; n < kFrames; ++n)
    {
        std::vector<uint32_t> types;
        for (const auto &request : road.Owner().Frame(n))
            types.push_back(request.type);
        EXPECT_EQ(1, std::count(types.begin(), types.end(), HAL_REQUEST_FRAME_DONE)) << "frame " << n;
        ran += types == full ? 1 : 0;
    }
    EXPECT_EQ(kFrames - 1, ran) << "one frame dropped";
    // The failed command's frame came back as dropped, never as done.
    EXPECT_EQ(road.Owner().Dropped().size(), 1u);
    EXPECT_EQ(p.FramesDropped(), 1u);
    EXPECT_EQ(p.FramesDone(), kFrames);
    // The dropped frame's lent memory came back like every other frame's: none stays taken, none more was made.
    EXPECT_EQ(p.LentMemory().Taken(), 0u);
    EXPECT_EQ(p.LentMemory().Blocks(), p.Command(0)->LentBufferCount());
    for (uint32_t n = kFrames - 3; n < kFrames; ++n)
    {
        std::vector<uint32_t> types;
        for (const auto &request : road.Owner().Frame(n))
            types.push_back(request.type);
        EXPECT_EQ(types, full) << "frame " << n;
    }
    EXPECT_EQ(p.BusyBitmap(), 0u);
    EXPECT_TRUE(road.Close());
    EXPECT_EQ(road.Device()->BufferCount(), 0u);
}

// A frame command the device never completes: nothing waits for it (a frame's wait follows its completion), so
// once its stage's time-out has passed the pipeline cancels it at the device, whose completion of it drops that
// frame alone; the frames around it run in full and the pipeline ends idle.
// The camera key's stage time-out for one test.
struct StageTimeout
{
    explicit StageTimeout(DWORD ms)
    {
        RegistrySettings::CreateMachineKey(HAL_STAGE_TIMEOUT_KEY);
        EXPECT_EQ(RegistrySettings::WriteMachineDword(HAL_STAGE_TIMEOUT_KEY, HAL_STAGE_TIMEOUT_VALUE, ms),
                  ERROR_SUCCESS);
        EXPECT_EQ(HalStageTimeout(0), static_cast<int32_t>(ms));
    }
    ~StageTimeout()
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, HAL_STAGE_TIMEOUT_KEY, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS)
        {
            RegDeleteValueW(key, HAL_STAGE_TIMEOUT_VALUE);
            RegCloseKey(key);
        }
    }
};

size_t CancelsSent(orvex::sim::PsysDevice *device)
{
    size_t cancels = 0;
    for (const auto &record : device->Requests())
        cancels += record.request == orvex::sim::kPsysCommandCancel ? 1 : 0;
    return cancels;
}

void ExpectNoSlotBusy(zeb6_HalPipeline &p)
{
    for (zeb6_HalStage *stage : p.Stages())
        if (stage->FrameworkStage() != nullptr)
        {
            for (const psys_cmd_slot &slot : zeb_stage_private(stage->FrameworkStage())->slots)
                EXPECT_EQ(slot.busy, 0) << stage->Uid();
        }
}

// Whichever group's command of a frame the device fails (the first group's, or the last one's after the first
// group's picture is made) the frame has no good output: it comes back once, as dropped, its raw frame with it,
// and the frames before and after it run in full.
TEST(HalPipelineDevice, AFrameWhoseAnyGroupFailsIsDroppedWithItsRawFrameBack)
{
    const struct
    {
        const char *group; // the fault's detail: the failed command's program group
        const char *position;
    } cases[] = {
        {"group 187", "first"},
        {"group 189", "last"},
    };
    constexpr uint32_t kFrames = 6, kFailed = 3; // the fourth frame's command of the group
    const std::vector<uint32_t> full = {HAL_REQUEST_ISA_LB_PARAMETERS, HAL_REQUEST_STATISTICS,
                                        HAL_REQUEST_BAYER_PARAMETERS, HAL_REQUEST_FRAME_DONE};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(std::string(c.position) + " group: " + c.group);
        DeviceRoad road;
        ASSERT_TRUE(road.Open()) << road.Error();
        zeb6_HalPipeline &p = road.Pipeline();
        ASSERT_EQ(OrvexFaultArm(ORVEX_FAULT_PSYS_ERROR, kFailed + 1, 1, c.group), S_OK);
        ASSERT_TRUE(OfferOneAtATime(road, kFrames));
        ASSERT_TRUE(p.WaitIdle());
        EXPECT_EQ(OrvexFaultFired(ORVEX_FAULT_PSYS_ERROR), 1u);
        OrvexFaultClear();
        EXPECT_EQ(road.Owner().Dropped(), std::vector<uint32_t>{road.Input(kFailed).slots[0].sequence});
        EXPECT_EQ(p.FramesDropped(), 1u);
        EXPECT_EQ(p.FramesDone(), kFrames);
        for (uint32_t n = 0; n < kFrames; ++n)
        {
            const std::vector<uint32_t> types = road.Owner().TypesOf(road.Input(n).slots[0].sequence);
            EXPECT_EQ(std::count(types.begin(), types.end(), HAL_REQUEST_FRAME_DONE), 1) << "frame " << n;
            if (n != kFailed)
            {
                EXPECT_EQ(types, full) << "frame " << n;
            }
        }
        EXPECT_EQ(p.BusyBitmap(), 0u);
        ExpectNoSlotBusy(p);
        EXPECT_TRUE(road.Close());
        EXPECT_EQ(road.Device()->BufferCount(), 0u);
    }
}

TEST(HalPipelineDevice, ACommandTheDeviceNeverCompletesIsCancelledAfterTheStageTimeOut)
{
    constexpr DWORD kTimeoutMs = 5000;
    StageTimeout timeout(kTimeoutMs);
    DeviceRoad road;
    ASSERT_TRUE(road.Open()) << road.Error();
    zeb6_HalPipeline &p = road.Pipeline();
    orvex::sim::PsysDevice *device = road.Device();
    // One frame at a time: device command 12 is the first group's command of frame 5 (the two groups' starts and
    // frame 0 take 0 to 3, every later frame two).
    constexpr uint32_t kFrames = 10, kLost = 5;
    device->DropCompletion(12);
    std::chrono::steady_clock::time_point lostAt{};
    for (uint32_t n = 0; n < kFrames; ++n)
    {
        const HalFrameInput input = road.Input(n);
        if (n == kLost)
            lostAt = std::chrono::steady_clock::now();
        while (!p.StartRunning(&input))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The stream goes on while the lost frame holds its command.
        if (n != kLost)
        {
            ASSERT_TRUE(road.Owner().WaitDone(n + (n > kLost ? 0 : 1), std::chrono::seconds(30))) << "frame " << n;
        }
    }
    ASSERT_TRUE(p.WaitIdle());
    const auto waited = std::chrono::steady_clock::now() - lostAt;
    ASSERT_TRUE(road.Owner().WaitDone(kFrames, std::chrono::seconds(20)));
    // Not before the time-out, and not long after it.
    EXPECT_GE(waited, std::chrono::milliseconds(kTimeoutMs));
    EXPECT_LT(waited, std::chrono::seconds(30));
    // A command a loaded machine keeps past the time-out may be asked to cancel too and still complete: the lost
    // command is the one the device ends as cancelled.
    EXPECT_GE(CancelsSent(device), 1u);
    EXPECT_EQ(device->CancelledCommands(), 1u);
    EXPECT_EQ(road.Owner().Count(HAL_REQUEST_FRAME_DONE), kFrames);
    EXPECT_EQ(road.Owner().Dropped().size(), 1u);
    EXPECT_EQ(p.FramesDone(), kFrames);
    EXPECT_EQ(p.FramesDropped(), 1u);
    EXPECT_EQ(p.BusyBitmap(), 0u);
    // The cancelled command's completion handed its buffers back: nothing of the stages is in flight.
    ExpectNoSlotBusy(p);
    // The lost frame held its lent memory until it was cancelled, the frames after it took a set of their own, and
    // every block came back.
    EXPECT_EQ(p.LentMemory().Taken(), 0u);
    EXPECT_EQ(p.LentMemory().Blocks(), 2 * p.Command(0)->LentBufferCount());
    EXPECT_TRUE(road.Close());
    EXPECT_EQ(device->BufferCount(), 0u);
    EXPECT_EQ(device->QueuedCount(), 0u);
}

// The last frame's command is lost and no frame follows it, nor does anything wait for the pipeline: its stage's
// time-out alone cancels it (the pipeline's timer), its frame ends dropped and the pipeline is idle. It is cancelled
// once: the device answers the cancel at once (it makes no pictures here, so no run of its holds the answer back),
// and a completion filed for the stage is an answer however late the stage's wait, which stands on the next stage's
// queue, comes to take it.
TEST(HalPipelineDevice, ALostCommandOfTheLastFrameIsCancelledWithNoFrameAfterIt)
{
    StageTimeout timeout(300);
    DeviceRoad road;
    ASSERT_TRUE(road.Open()) << road.Error();
    zeb6_HalPipeline &p = road.Pipeline();
    orvex::sim::PsysDevice *device = road.Device();
    device->SetImageWork(false);
    // Frame 2's first command: the starts and frame 0 take commands 0 to 3, frame 1 commands 4 and 5.
    constexpr uint32_t kFrames = 3;
    device->DropCompletion(6);
    for (uint32_t n = 0; n < kFrames; ++n)
    {
        const HalFrameInput input = road.Input(n);
        while (!p.StartRunning(&input))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (n + 1 < kFrames)
        {
            ASSERT_TRUE(road.Owner().WaitDone(n + 1, std::chrono::seconds(30))) << "frame " << n;
        }
    }
    ASSERT_TRUE(road.Owner().WaitDone(kFrames, std::chrono::seconds(20)));
    EXPECT_EQ(CancelsSent(device), 1u);
    EXPECT_EQ(road.Owner().Dropped().size(), 1u);
    EXPECT_EQ(p.FramesDropped(), 1u);
    EXPECT_EQ(p.FramesDone(), kFrames);
    ASSERT_TRUE(p.WaitIdle());
    EXPECT_EQ(p.BusyBitmap(), 0u);
    ExpectNoSlotBusy(p);
    EXPECT_TRUE(road.Close());
    EXPECT_EQ(device->BufferCount(), 0u);
    EXPECT_EQ(device->QueuedCount(), 0u);
}

// The driver's raw frame is read where the driver put it: its memory is registered with the device the first time a
// command meets it and kept for the frames that come in it again (the driver hands its buffers out again), at most
// kFrameMemoryKept a command, the one used longest ago going first; a frame shorter than the input goes through the
// input's own memory; the pipeline's end gives every registration back.
TEST(HalPipelineDevice, TheRawFrameIsReadInTheDriversBufferRegisteredOnce)
{
    DeviceRoad road;
    ASSERT_TRUE(road.Open()) << road.Error();
    road.Device()->SetImageWork(false);
    zeb6_HalPipeline &p = road.Pipeline();
    const uint32_t depth = static_cast<uint32_t>(p.Depth());
    const size_t kept = zeb6_HalCommand::kFrameMemoryKept;
    const HalFrameInput model = road.Input(0);
    const uint32_t bytes = model.slots[0].descriptorWord24;
    const auto *samples = reinterpret_cast<const uint16_t *>(static_cast<uintptr_t>(model.slots[0].descriptorValue8));
    // The driver's buffers, each holding a frame: one more for every command than it keeps.
    const std::vector<std::vector<uint16_t>> buffers((kept + 1) * depth,
                                                     std::vector<uint16_t>(samples, samples + bytes / 2));
    auto registered = [&] {
        size_t n = 0;
        for (uint32_t i = 0; i < depth; ++i)
            n += p.Command(i)->FrameMemoryCount();
        return n;
    };
    uint32_t sequence = 0;
    // One frame at a time: the commands take them in turn.
    auto run = [&](const std::vector<uint16_t> &memory, uint32_t size) {
        const HalFrameInput input = DeviceRoad::Frame(sequence++, memory.data(), size);
        while (!p.StartRunning(&input))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        return road.Owner().WaitDone(sequence, std::chrono::seconds(20)) && p.WaitIdle();
    };
    EXPECT_EQ(registered(), 0u);
    for (size_t b = 0; b < kept * depth; ++b)
        ASSERT_TRUE(run(buffers[b], bytes));
    EXPECT_EQ(registered(), kept * depth) << "each command keeps as many as it may";
    const size_t onDevice = road.Device()->BufferCount();
    for (size_t b = 0; b < kept * depth; ++b)
        ASSERT_TRUE(run(buffers[b], bytes));
    EXPECT_EQ(registered(), kept * depth) << "a buffer met again is not registered again";
    EXPECT_EQ(road.Device()->BufferCount(), onDevice);
    for (size_t b = kept * depth; b < buffers.size(); ++b)
        ASSERT_TRUE(run(buffers[b], bytes));
    EXPECT_EQ(registered(), kept * depth) << "one past the limit: the oldest is given back";
    EXPECT_EQ(road.Device()->BufferCount(), onDevice);
    // Each command's newest buffers are still known: the last round's buffers and those of the round before it
    // but the oldest.
    for (size_t b = depth; b < buffers.size(); ++b)
        ASSERT_TRUE(run(buffers[b], bytes));
    EXPECT_EQ(road.Device()->BufferCount(), onDevice);
    for (uint32_t n = 0; n < depth; ++n)
        ASSERT_TRUE(run(buffers[n], bytes - 2));
    EXPECT_EQ(road.Device()->BufferCount(), onDevice) << "a short frame is copied into the input";
    EXPECT_TRUE(road.Owner().Dropped().empty());
    EXPECT_EQ(p.FramesDone(), sequence);
    orvex::sim::PsysDevice *device = road.Device();
    EXPECT_TRUE(road.Close());
    EXPECT_EQ(device->BufferCount(), 0u);
}

// The frames a command makes and uses up within itself (the line-buffer group's picture for the Bayer group, the
// video output the device fills) take memory lent for the frame only: the commands still take the frames in turn
// over the whole depth, but frames one at a time use one block per such buffer, frames back to back at most one per
// command in flight, never one block for two frames at once (each picture is the one the device makes of its raw
// frame alone), and the pipeline's end gives every block back.
TEST(HalPipelineDevice, FramesMadeWithinACommandTakeMemoryLentForTheFrameOnly)
{
    DeviceRoad road;
    ASSERT_TRUE(road.Open()) << road.Error();
    zeb6_HalPipeline &p = road.Pipeline();
    const uint32_t depth = static_cast<uint32_t>(p.Depth());
    ASSERT_EQ(depth, 6u);
    const size_t lent = p.Command(0)->LentBufferCount();
    EXPECT_EQ(lent, 2u) << "the line-buffer group's picture and the video output";
    for (uint32_t i = 1; i < depth; ++i)
        EXPECT_EQ(p.Command(i)->LentBufferCount(), lent);
    EXPECT_EQ(p.LentMemory().Blocks(), 0u) << "nothing is lent before a frame";
    const std::vector<uint64_t> fingerprints = DistinctFingerprints(road);
    // As the driver does when it hands a raw frame out anew: nothing made of the same samples before stands (an
    // earlier test's road made pictures of them, or failed them).
    auto forget = [&] {
        for (uint64_t fingerprint : fingerprints)
            sim::FrameExchange::Instance().Forget(fingerprint);
    };
    auto pictures = [&] {
        std::vector<std::vector<uint8_t>> taken;
        for (uint64_t fingerprint : fingerprints)
        {
            std::vector<uint8_t> nv12;
            EXPECT_TRUE(sim::FrameExchange::Instance().Take(
                fingerprint, 1920, 1080, std::chrono::steady_clock::now() + std::chrono::seconds(5), &nv12));
            taken.push_back(std::move(nv12));
        }
        return taken;
    };
    const uint32_t rounds = 2 * depth;
    forget();
    ASSERT_TRUE(OfferOneAtATime(road, rounds));
    ASSERT_TRUE(p.WaitIdle());
    // The commands took the frames in turn: command i's last frame is the second round's.
    for (uint32_t i = 0; i < depth; ++i)
        EXPECT_EQ(p.Command(i)->GetSequence(), depth + i) << "command " << i;
    EXPECT_EQ(p.LentMemory().Blocks(), lent) << "one frame at a time: one block per buffer";
    EXPECT_EQ(p.LentMemory().Taken(), 0u);
    for (uint32_t i = 0; i < depth; ++i)
        EXPECT_EQ(p.Command(i)->LentNow(), 0u);
    const size_t onDevice = road.Device()->BufferCount();
    const std::vector<std::vector<uint8_t>> alone = pictures();
    for (const std::vector<uint8_t> &picture : alone)
        EXPECT_EQ(picture.size(), 1920u * 1080u * 3u / 2u);
    // Back to back, the same raw frames again, the device slower: more in flight, each picture still its raw
    // frame's alone. A command's bit is set before it borrows and cleared after it gives back, so the commands busy
    // once a frame is taken all hold their blocks at that moment: the pool has at least that many sets.
    road.Device()->SetCompletionDelay(20);
    forget();
    const uint32_t before = road.Owner().Count(HAL_REQUEST_FRAME_DONE);
    size_t mostBusy = 0;
    for (uint32_t n = 0; n < rounds; ++n)
    {
        const HalFrameInput input = road.Input(rounds + n);
        while (!p.StartRunning(&input))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        mostBusy = std::max<size_t>(mostBusy, static_cast<size_t>(__builtin_popcount(p.BusyBitmap())));
        EXPECT_LE(p.LentMemory().Taken(), static_cast<size_t>(depth) * lent);
    }
    ASSERT_TRUE(road.Owner().WaitDone(before + rounds, std::chrono::seconds(30)));
    ASSERT_TRUE(p.WaitIdle());
    EXPECT_GE(p.LentMemory().Blocks(), mostBusy * lent);
    EXPECT_LE(p.LentMemory().Blocks(), static_cast<size_t>(depth) * lent);
    EXPECT_EQ(p.LentMemory().Blocks() % lent, 0u) << "each frame in flight took one block per buffer";
    EXPECT_EQ(p.LentMemory().Taken(), 0u);
    const std::vector<std::vector<uint8_t>> together = pictures();
    ASSERT_EQ(together.size(), alone.size());
    for (size_t i = 0; i < alone.size(); ++i)
        EXPECT_TRUE(together[i] == alone[i]) << "raw frame " << i;
    EXPECT_TRUE(road.Owner().Dropped().empty());
    EXPECT_EQ(p.FramesDone(), 2 * rounds);
    EXPECT_EQ(road.Device()->BufferCount(), onDevice + p.LentMemory().Blocks() - lent);
    orvex::sim::PsysDevice *device = road.Device();
    EXPECT_TRUE(road.Close());
    EXPECT_EQ(device->BufferCount(), 0u);
}

TEST(HalPipelineDevice, DestroyWithFramesInFlightEndsEveryFrameAndLeavesNoBuffer)
{
    DeviceRoad road;
    ASSERT_TRUE(road.Open()) << road.Error();
    uint32_t started = 0;
    for (uint32_t n = 0; n < 6; ++n)
    {
        const HalFrameInput input = road.Input(n);
        started += road.Pipeline().StartRunning(&input) ? 1 : 0;
    }
    ASSERT_GT(started, 0u);
    orvex::sim::PsysDevice *device = road.Device();
    EXPECT_TRUE(road.Close());
    // Every frame that was taken ended before the stages went away.
    EXPECT_EQ(road.Owner().Count(HAL_REQUEST_FRAME_DONE), started);
    EXPECT_EQ(device->BufferCount(), 0u);
}
} // namespace

namespace
{
// The real parameter path: each stage's setup is answered with every record of its program group's run list by
// the 3A side's whole-pipeline update, and each frame's requests with its group's part, computed from the 3A
// results the stream start published. Both groups set up on the device and the line-buffer group runs every frame
// on those parameters. (Group 189's commands still end dropped: with the computed TNR 6.0 record its TNR kernels
// switch on, whose terminals the simulated group's description does not have yet.)
TEST(HalPipelineDevice, TheControllersUpdatesAnswerEveryParameterRequest)
{
    hal_device::ParameterSource source;
    const char *failed = source.Open(1920, 1080);
    ASSERT_EQ(failed, nullptr) << failed;
    // The raw frames of the entry's sensor mode: the whole array, whose 16:9 band the input feeder passes on.
    DeviceRoad road([&source](CallbackParams *params) { return source.Answer(params); }, 1920, 1080, 4096, 3072);
    ASSERT_TRUE(road.Open()) << road.Error();
    // Both stages' setup requests were answered with parameters.
    EXPECT_EQ(road.Owner().Count(HAL_REQUEST_RUD_DATA), 2u);
    EXPECT_GE(road.Owner().answered.load(), 2u);
    zeb6_HalPipeline &p = road.Pipeline();
    constexpr uint32_t kFrames = 8;
    ASSERT_TRUE(OfferBackToBack(road, kFrames));
    // The line-buffer group ran every frame on the device and handed its statistics on.
    EXPECT_EQ(road.Owner().Count(HAL_REQUEST_STATISTICS), kFrames);
    // On the controller's parameters the statistics kernels run: each decode's whole blocks carry white balance
    // and exposure statistics.
    EXPECT_EQ(road.Owner().goodDecodes.load(), kFrames);
    EXPECT_EQ(road.Owner().malformedDecodes.load(), 0u);
    EXPECT_EQ(road.Owner().blockTags.load() & 0x6u, 0x6u) << std::hex << road.Owner().blockTags.load();
    EXPECT_EQ(p.FramesDone(), kFrames);
    // Every frame request of the line-buffer group was answered with parameters.
    const uint32_t lineBuffer = road.Owner().Count(HAL_REQUEST_ISA_LB_PARAMETERS);
    EXPECT_GE(lineBuffer, kFrames);
    EXPECT_GE(road.Owner().answered.load(), 2u + lineBuffer);
    EXPECT_TRUE(road.Close());
}
} // namespace
