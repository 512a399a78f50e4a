// The hybrid RGB-IR manager on the simulated camera's graph and PSYS device: the infrared stream (4) beside the
// video stream selects the entry with the infrared road and builds the RGB-IR use case's pipeline on the "ir" pipe.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "features/AdvCI3AIR.h"
#include "hal/GcUtil.h"
#include "hal/HalPipeline.h"
#include "hal/StillUseCases.h"
#include "sim/psys/sim_frame_exchange.h"
#include "sim/psys/sim_psys_device.h"
#include "sim/psys/sim_psys_isp.h"
#include "tests/hal/hal_usecase_road.h"

namespace
{
class InfraredRoad : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(road.Open(std::string(ORVEX_SOURCE_DIR) + "/sim/data/graph", [](IUCManagerHost *host) {
            return std::make_unique<zeb6_HybridIRUCManager>(host);
        })) << road.Error();
        road.manager->RegisterOutputPin(4, reinterpret_cast<COutPin *>(&m_irPinToken));
        road.TakeStreamingRequests();
    }
    hal_usecase::Road road;
    int m_irPinToken = 0;
};

TEST_F(InfraredRoad, TheInfraredStreamStartsTheIrPipeBesideTheVideo)
{
    ASSERT_TRUE(road.SetState(0, 2, 1280, 720));
    ASSERT_EQ(nullptr, road.manager->GetUseCase(UC_TYPE_RGBIR)) << "no infrared use case for the video alone";
    StreamRequest request = road.Request();
    ASSERT_TRUE(road.SetState(4, 2, 1280, 720, 30, &request));
    auto *graph = dynamic_cast<GraphConfigManager *>(road.Provider());
    ASSERT_NE(nullptr, graph);
    EXPECT_EQ(1301, graph->GetSettingsKey()) << "the video-with-infrared entry";
    const DriverStreamSettings &block = road.manager->DriverSettingsCopy();
    EXPECT_EQ(10u, block.useCaseId) << "video and infrared";
    // The infrared input is sized from the ir pipe's pixel formatter: 16-bit rows of whole 32-pixel groups.
    EXPECT_EQ(1280u, block.irIn41023.width);
    EXPECT_EQ(720u, block.irIn41023.height);
    EXPECT_EQ((1280u + 31) / 32 * 64, request.infraredStride);
    EXPECT_EQ(30u, block.frameRate);
    auto *video = dynamic_cast<zeb6_PSysUseCase *>(road.manager->GetUseCase(UC_TYPE_VIDEO));
    auto *infrared = dynamic_cast<zeb6_PSysUseCase *>(road.manager->GetUseCase(UC_TYPE_RGBIR));
    ASSERT_NE(nullptr, video);
    ASSERT_NE(nullptr, infrared);
    EXPECT_EQ("ir", infrared->PipeName());
    EXPECT_EQ(UCFLAG_RGBIR, infrared->GetFlags());
    EXPECT_NE(nullptr, infrared->Pipeline()) << "a pipeline on the ir pipe's program groups";
    EXPECT_EQ(1u, road.pins[3].ObserverCount()) << "the infrared use case takes its frames from the video's";

    // The ir pipe's input crosses from the video's 187 (another execution context) into its own 187, which shares
    // the video's stage uid: the producer's end is the outside one, cleared for a source of the ir pipe's own, and
    // the video pipe's infrared output leaves it with its consumer cleared. A video input from the sensor's back
    // end (no program group behind it) is an input from outside as well.
    struct Expected
    {
        const char *what;
        zeb6_PSysUseCase *useCase;
        uint32_t terminal;
        bool atSink;              // the terminal is the pipe's 187's input (else its output)
        HalConnection connection; // the terminals past a cleared stage are the graph's
    };
    const Expected rows[] = {
        {"the ir pipe's input", infrared, 0xBB4731, true, {0, 0xBB473D, 0, 0xBB4730, 0xBB4731, 0, 0}},
        {"the video's infrared output", video, 0xBB473D, false, {0xBB4730, 0xBB473D, 0, 0, 0xBB4731, 0, 1}},
        {"the video's input (the back end's port 1)", video, 0xBB4731, true, {0, 1, 0, 0xBB4730, 0xBB4731, 0, 0}},
    };
    for (const Expected &row : rows)
    {
        SCOPED_TRACE(row.what);
        auto *pipeline = dynamic_cast<zeb6_HalPipeline *>(row.useCase->Pipeline());
        ASSERT_NE(nullptr, pipeline);
        const HalConnection *found = nullptr;
        for (const HalConnection &c : pipeline->Connections())
            if (row.atSink ? c.sinkTerminal == row.terminal && c.sinkStage == 0xBB4730
                           : c.sourceTerminal == row.terminal && c.sourceStage == 0xBB4730)
                found = &c;
        ASSERT_NE(nullptr, found);
        EXPECT_EQ(row.connection.kind, found->kind);
        EXPECT_EQ(row.connection.sourceStage, found->sourceStage);
        EXPECT_EQ(row.connection.sourceTerminal, found->sourceTerminal);
        EXPECT_EQ(row.connection.sinkStage, found->sinkStage);
        EXPECT_EQ(row.connection.sinkTerminal, found->sinkTerminal);
    }

    // The IR companion's program-group queries on the selected graph answer for the ir pipe's stream from the
    // banked settings for every pipe type but the still's.
    CAdvCI3AIR companion(nullptr, nullptr, nullptr, nullptr);
    for (UINT32 pipeType : {0u, 4u, 2u})
    {
        SCOPED_TRACE(pipeType);
        const ka_isp_vyr_run_kernel_list *kernels = companion.GetGraphKernelList(graph, pipeType);
        ASSERT_NE(nullptr, kernels);
        ASSERT_GT(kernels->count, 0u);
        EXPECT_EQ(4, kernels->run_kernels[0].stream_id);
        EXPECT_NE(nullptr, CAdvCI3AIR::FindGdcKernel(kernels)) << "the ir pipe's stabilisation kernel";
        EXPECT_EQ(0u, companion.GetTuningMode(graph, pipeType));
    }
    // The still pipe's queries take the still settings, which hold no ir pipe here.
    const ka_isp_vyr_run_kernel_list *still = companion.GetGraphKernelList(graph, 1);
    EXPECT_TRUE(still == nullptr || still->count == 0);

    ASSERT_TRUE(road.SetState(4, 0, 0, 0));
    EXPECT_EQ(nullptr, road.manager->GetUseCase(UC_TYPE_RGBIR));
    EXPECT_NE(nullptr, road.manager->GetUseCase(UC_TYPE_VIDEO)) << "the video goes on";
    ASSERT_TRUE(road.SetState(0, 0, 0, 0));
    EXPECT_EQ(nullptr, road.manager->GetUseCase(UC_TYPE_VIDEO));
}

// On the device the video's 187 writes each raw frame's infrared image on its infrared terminal, at the infrared
// stream's size, and the ir pipe runs on that image: every raw frame is done twice (its video frame and its
// infrared one), and the image is the scene's infrared share above black.
TEST_F(InfraredRoad, TheVideosInfraredImageIsTheIrPipesInputOnTheDevice)
{
    ASSERT_TRUE(road.SetState(0, 2, 1280, 720));
    // No 3A runs on this road: the white-balance section it carries holds the parameter layer's default gains.
    StreamRequest request = road.Request();
    ASSERT_TRUE(road.SetState(4, 2, 1280, 720, 30, &request));
    // A flat raw frame of the sensor mode the entry reads (the whole 4096x3072 array), 400 above the black level.
    constexpr uint32_t kWidth = 4096, kHeight = 3072;
    constexpr uint16_t kBlack = 64, kAbove = 400;
    std::vector<uint16_t> raw(size_t{kWidth} * kHeight, kBlack + kAbove);
    const uint64_t fingerprint = sim::RawFingerprint(raw.data(), kWidth, kHeight, kWidth * 2);
    sim::FrameExchange::Instance().Forget(fingerprint);
    constexpr uint32_t kFrames = 4;
    for (uint32_t n = 0; n < kFrames; ++n)
    {
        IsysFrameRecord frame = hal_usecase::RawFrame(n);
        frame.descriptorValue8 = reinterpret_cast<uintptr_t>(raw.data());
        frame.descriptorWord24 = static_cast<uint32_t>(raw.size() * sizeof(uint16_t));
        EXPECT_EQ(1u, road.pins[3].Deliver(frame));
        ASSERT_TRUE(road.FrameOwner().WaitDone(2 * (n + 1), std::chrono::seconds(30))) << n;
    }
    for (uint32_t n = 0; n < kFrames; ++n)
    {
        const std::vector<uint32_t> types = road.FrameOwner().TypesOf(n);
        EXPECT_EQ(2, std::count(types.begin(), types.end(), HAL_REQUEST_FRAME_DONE)) << n;
        // The infrared image's statistics (the companion's) beside the raw frame's.
        EXPECT_EQ(2, std::count(types.begin(), types.end(), HAL_REQUEST_STATISTICS)) << n;
    }
    EXPECT_TRUE(road.FrameOwner().Dropped().empty());
    const orvex::sim::PsysDevice::PsysIrImages images = road.Device()->IrImages();
    EXPECT_EQ(kFrames, images.count);
    EXPECT_EQ(1280u, images.last_width);
    EXPECT_EQ(720u, images.last_height);
    EXPECT_NEAR(kBlack + kAbove * ::sim::kRgbIrSceneShare, images.last_mean, 0.6);
    // The driver finds the raw frame's infrared picture on the infrared road beside its preview picture of the same
    // size on the video road, each its own: the infrared one is grey (the image has no colour), darker than the
    // preview.
    std::vector<uint8_t> preview, infraredPicture;
    const auto now = std::chrono::steady_clock::now();
    sim::FrameDecode decode{};
    ASSERT_TRUE(sim::FrameExchange::Instance().Take(fingerprint, 1280, 720, now, &preview, nullptr, nullptr,
                                                    sim::FrameRoad::Video));
    ASSERT_TRUE(sim::FrameExchange::Instance().Take(fingerprint, 1280, 720, now, &infraredPicture, nullptr, &decode,
                                                    sim::FrameRoad::Infrared));
    EXPECT_TRUE(decode.infrared);
    EXPECT_EQ(187u, decode.group) << "the ir pipe's 187 ran the ISP on the image, its 189 scaled it";
    ASSERT_EQ(size_t{1280} * 720 * 3 / 2, infraredPicture.size());
    auto lumaMean = [](const std::vector<uint8_t> &nv12) {
        double sum = 0;
        for (size_t i = 0; i < size_t{1280} * 720; ++i)
            sum += nv12[i];
        return sum / (1280.0 * 720);
    };
    EXPECT_LT(lumaMean(infraredPicture), lumaMean(preview));
    EXPECT_FALSE(sim::FrameExchange::Instance().InfraredPending(fingerprint))
        << "the ir pipe's 189 ran on the image: the driver waits for no more of it";
    sim::FrameExchange::Instance().Forget(fingerprint);
    ASSERT_TRUE(road.SetState(4, 0, 0, 0));
    ASSERT_TRUE(road.SetState(0, 0, 0, 0));
}

// An infrared size the graph has no entry for beside the video leaves the video as it was.
TEST_F(InfraredRoad, AnInfraredSizeWithoutAnEntryStartsNothing)
{
    ASSERT_TRUE(road.SetState(0, 2, 1280, 720));
    EXPECT_FALSE(road.SetState(4, 2, 1920, 1080));
    EXPECT_EQ(nullptr, road.manager->GetUseCase(UC_TYPE_RGBIR));
    EXPECT_NE(nullptr, road.manager->GetUseCase(UC_TYPE_VIDEO));
}
} // namespace
