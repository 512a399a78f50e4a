// Stream-state changes of the use-case manager on the simulated camera: the PSYS requests and driver calls each
// change makes, and raw frames through the video use case's pipeline.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include <platform/trace.h>

#include "features/AdvCIExtControl.h"
#include "features/AdvCIFace.h"
#include "hal/StillUseCases.h"
#include "tests/hal/hal_fake_pipeline.h"
#include "tests/hal/hal_usecase_road.h"

namespace
{
using Trace = std::vector<std::string>;

class UseCaseRoad : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(road.Open(std::string(ORVEX_SOURCE_DIR) + "/sim/data/graph")) << road.Error();
        road.TakeStreamingRequests();
    }
    // The methods the driver took, by id.
    std::vector<ULONG> DriverCalls()
    {
        std::vector<ULONG> ids;
        ULONG count = 0;
        ULONG returned = 0;
        KSPROPERTY p{};
        p.Set = ORVEX_SIMCAMERA_DSS_PROPSET;
        p.Id = ORVEX_SIMDSS_CALL_COUNT;
        p.Flags = KSPROPERTY_TYPE_GET;
        HRESULT hr = S_OK;
        road.host.driver.Property(&p, sizeof(p), &count, sizeof(count), &returned, &hr);
        for (ULONG i = 0; i < count; ++i)
        {
            KSP_NODE node{};
            node.Property = p;
            node.Property.Id = ORVEX_SIMDSS_CALL;
            node.NodeId = i;
            std::vector<BYTE> answer(sizeof(SimDssCall) + ORVEX_SIMDSS_BLOCK_SIZE);
            road.host.driver.Property(&node.Property, sizeof(node), answer.data(), static_cast<ULONG>(answer.size()),
                                      &returned, &hr);
            SimDssCall call{};
            std::memcpy(&call, answer.data(), sizeof(call));
            ids.push_back(call.id);
        }
        p.Id = ORVEX_SIMDSS_RESET;
        p.Flags = KSPROPERTY_TYPE_SET;
        road.host.driver.Property(&p, sizeof(p), nullptr, 0, &returned, &hr);
        return ids;
    }
    hal_usecase::Road road;
};

TEST_F(UseCaseRoad, PreviewStartSendsTheSettingsAndBracketsTheStart)
{
    ASSERT_TRUE(road.SetState(0, 2, 1920, 1080));
    EXPECT_EQ((std::vector<ULONG>{3, 4}), DriverCalls());
    EXPECT_EQ((Trace{"28=1", "21=0", "23=0", "23=8", "16", "21=1", "28=0"}), road.TakeStreamingRequests());
    ASSERT_NE(nullptr, road.manager->GetUseCase(UC_TYPE_VIDEO));
    EXPECT_EQ(1u, road.manager->GetUseCaseId());
    const DriverStreamSettings &block = road.manager->DriverSettingsCopy();
    EXPECT_EQ(1u, block.useCaseId);
    EXPECT_EQ(30u, block.frameRate);
    EXPECT_EQ(2048u, block.sensorOutput.width);
    EXPECT_EQ(1152u, block.sensorOutput.height);
    EXPECT_EQ(1u, road.pins[3].ObserverCount());
    EXPECT_EQ(1u, road.pins[1].ObserverCount());
    EXPECT_EQ(0u, road.pins[0].ObserverCount());
    EXPECT_EQ((std::vector<uint32_t>{2}), road.pins[3].CaptureStates());
}

// Each change traces, beside its plan, the stored state and format of every output stream.
TEST_F(UseCaseRoad, TheChangeTracesEveryStreamsFormat)
{
    struct Lines
    {
        static void Capture(const ORVEX_TRACE_RECORD *record, void *context)
        {
            static_cast<std::vector<std::string> *>(context)->emplace_back(record->text);
        }
    };
    const UCHAR level = OrvexTraceGetLevel();
    std::vector<std::string> lines;
    OrvexTraceSetLevel(TRACE_LEVEL_VERBOSE);
    OrvexTraceSetSink(&Lines::Capture, &lines);
    const bool started = road.SetState(0, 2, 1920, 1080);
    OrvexTraceSetSink(nullptr, nullptr);
    OrvexTraceSetLevel(level);
    ASSERT_TRUE(started);
    const std::string expected[] = {
        "zeb6_UCManager::SetStreamState stream 0 state 2 1920x1080 NV12 stride 1920 bpp 12 30 fps",
        "zeb6_UCManager::SetStreamState stream 1 state 0 0x0",
        "zeb6_UCManager::SetStreamState stream 2 state 0 0x0",
        "zeb6_UCManager::SetStreamState stream 3 state 0 0x0",
        "zeb6_UCManager::SetStreamState stream 4 state 0 0x0",
    };
    for (const std::string &text : expected)
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string &line) {
            return line.find(text) != std::string::npos;
        })) << text;
}

TEST_F(UseCaseRoad, ThirtyFramesComeBackAsFrameDone)
{
    ASSERT_TRUE(road.SetState(0, 2, 1920, 1080));
    // One frame at a time, so that every frame finds a free command.
    for (uint32_t n = 0; n < 30; ++n)
    {
        EXPECT_EQ(1u, road.pins[3].Deliver(hal_usecase::RawFrame(n)));
        ASSERT_TRUE(road.FrameOwner().WaitDone(n + 1, std::chrono::seconds(20)));
    }
    for (uint32_t n = 0; n < 30; ++n)
    {
        const std::vector<uint32_t> types = road.FrameOwner().TypesOf(n);
        EXPECT_EQ(1, std::count(types.begin(), types.end(), HAL_REQUEST_FRAME_DONE)) << n;
        EXPECT_EQ(1, std::count(types.begin(), types.end(), HAL_REQUEST_STATISTICS)) << n;
    }
    ASSERT_TRUE(road.SetState(0, 0, 0, 0));
    EXPECT_EQ(nullptr, road.manager->GetUseCase(UC_TYPE_VIDEO));
    EXPECT_EQ(0u, road.pins[3].ObserverCount());
    EXPECT_EQ(0u, road.manager->GetUseCaseId());
}
} // namespace

namespace
{
TEST_F(UseCaseRoad, BlockFieldsPerConfiguration)
{
    struct Config
    {
        uint32_t width, height;
        uint32_t sensorWidth, sensorHeight;
        uint32_t binning;
        uint32_t cropTop;
    };
    // At 30 fps the 720p and 1080p videos run on the binned 16:9 band, the 4K video on the 16:9 band.
    const Config configs[] = {
        {1280, 720, 2048, 1152, 2, 384},
        {1920, 1080, 2048, 1152, 2, 384},
        {3840, 2160, 4096, 2304, 1, 384},
    };
    for (const Config &c : configs)
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        StreamRequest request = road.Request();
        ASSERT_TRUE(road.SetState(0, 2, c.width, c.height, 30, &request));
        EXPECT_EQ(c.sensorWidth * 2, request.rawInputStride);
        EXPECT_EQ(
            0, std::memcmp(&request.driverSettings, &road.manager->DriverSettingsCopy(), sizeof(DriverStreamSettings)));
        const DriverStreamSettings &b = road.manager->DriverSettingsCopy();
        EXPECT_EQ(1u, b.useCaseId);
        EXPECT_EQ(30u, b.frameRate);
        EXPECT_EQ(30u, b.frameRateCopy);
        EXPECT_EQ(c.sensorWidth, b.sensorOutput.width);
        EXPECT_EQ(c.sensorHeight, b.sensorOutput.height);
        EXPECT_EQ(c.sensorWidth, b.sensorOutput2.width);
        EXPECT_EQ(c.binning, b.binningHorizontal);
        EXPECT_EQ(c.binning, b.binningVertical);
        EXPECT_EQ(c.cropTop, b.pixelArrayCropTop);
        EXPECT_EQ(15u, b.transformValue);
        EXPECT_EQ(30u, b.ports[0].frameRate);
        EXPECT_EQ(1u, b.ports[0].enabled);
        EXPECT_EQ(0u, b.isaLoopback);
        // The video sink's peer is 189's main output: port class 0.
        EXPECT_EQ(PORT_CLASS_MAIN, b.portMap[PortMapSlotOfKind(STREAM_KIND_VIDEO)]);
        // The driver's own fields, written on method 3.
        uint32_t pair[2] = {};
        std::memcpy(pair, reinterpret_cast<const BYTE *>(&b) + 868, sizeof(pair));
        EXPECT_EQ(2048u, pair[0]);
        EXPECT_EQ(1152u, pair[1]);
        EXPECT_EQ(0u, b.rawInputSelector);
        EXPECT_EQ(c.sensorWidth, road.host.rawPinSize.width);
        ASSERT_TRUE(road.SetState(0, 0, 0, 0));
        EXPECT_EQ(0u, road.manager->DriverSettingsCopy().frameRate);
    }
}

TEST_F(UseCaseRoad, NoProviderYetLeavesTheStreamForTheRetry)
{
    road.host.provider = nullptr;
    EXPECT_FALSE(road.SetState(0, 2, 1920, 1080));
    EXPECT_EQ(0u, road.manager->GetStreamState(0));
    EXPECT_EQ((Trace{"28=1", "28=0"}), road.TakeStreamingRequests());
    EXPECT_TRUE(DriverCalls().empty());

    road.host.provider = road.Provider();
    EXPECT_TRUE(road.SetState(0, 2, 1920, 1080));
    EXPECT_EQ(2u, road.manager->GetStreamState(0));
    ASSERT_NE(nullptr, road.manager->GetUseCase(UC_TYPE_VIDEO));
}

TEST_F(UseCaseRoad, FailedSelectionStopsTheChange)
{
    ASSERT_TRUE(road.SetState(0, 2, 1920, 1080));
    IHalUseCase *video = road.manager->GetUseCase(UC_TYPE_VIDEO);
    const DriverStreamSettings before = road.manager->DriverSettingsCopy();
    road.TakeStreamingRequests();
    DriverCalls();
    // No settings serve a raw stream of this size.
    EXPECT_FALSE(road.SetState(3, 2, 1000, 1000));
    EXPECT_EQ(0u, road.manager->GetStreamState(3));
    EXPECT_EQ(video, road.manager->GetUseCase(UC_TYPE_VIDEO));
    EXPECT_EQ(nullptr, road.manager->GetUseCase(UC_TYPE_RAW));
    EXPECT_EQ(0, std::memcmp(&before, &road.manager->DriverSettingsCopy(), sizeof(before)));
    EXPECT_EQ((Trace{"28=1", "28=0"}), road.TakeStreamingRequests());
    EXPECT_TRUE(DriverCalls().empty());
}

// A start whose pipeline cannot be built closes the bracket, stops the raw stream it started and takes its stored
// state and settings back; the stream then starts with another configuration.
// A provider that finds no new graph (it is no graph-configuration manager, so no selection runs on it) and keeps
// answering with the graph in place.
struct GraphInPlaceProvider final : IStreamConfigProvider
{
    explicit GraphInPlaceProvider(IStreamConfigProvider *inner) : inner(inner)
    {
    }
    SensorConfig *GetSensorConfig() override
    {
        return inner->GetSensorConfig();
    }
    GcUtil *GetActiveSettings(bool banked) override
    {
        return inner->GetActiveSettings(banked);
    }
    GcUtil *GetActiveSettingsLocked(bool banked) override
    {
        return inner->GetActiveSettingsLocked(banked);
    }
    void CommitPendingSettings(bool banked) override
    {
        inner->CommitPendingSettings(banked);
    }
    IStreamConfigProvider *inner;
};

// A stop whose new graph cannot be selected still stops, on the graph and the driver settings in place; a start that
// finds no graph changes nothing.
TEST_F(UseCaseRoad, AStopRunsOnTheGraphInPlaceWhenNoNewOneIsFound)
{
    ASSERT_TRUE(road.SetState(0, 2, 1280, 720));
    ASSERT_TRUE(road.SetState(1, 2, 1920, 1080));
    const DriverStreamSettings before = road.manager->DriverSettingsCopy();
    GraphInPlaceProvider inPlace(road.Provider());
    struct
    {
        UINT32 stream, state;
        bool done;
        UINT32 state0, state1;
    } const steps[] = {
        {0, 0, true, 0, 2},  // stopping one of two video streams selects a graph for the other
        {0, 2, false, 0, 2}, // a start on no new graph
        {0, 1, true, 0, 2},  // a pause plans nothing
        {1, 0, true, 0, 0},
    };
    for (const auto &step : steps)
    {
        StreamRequest request = road.Request();
        request.provider = &inPlace;
        EXPECT_EQ(step.done, road.SetState(step.stream, step.state, step.state == 2 ? 1280 : 0,
                                           step.state == 2 ? 720 : 0, 30, &request))
            << step.stream << " to " << step.state;
        EXPECT_EQ(step.state0, road.manager->GetStreamState(0));
        EXPECT_EQ(step.state1, road.manager->GetStreamState(1));
        if (&step == &steps[0])
        {
            EXPECT_EQ(0, std::memcmp(&before.frameRate, &road.manager->DriverSettingsCopy().frameRate,
                                     sizeof(before.frameRate)))
                << "the driver settings in place stay";
            EXPECT_NE(nullptr, road.manager->GetUseCase(UC_TYPE_VIDEO)) << "the video use case runs on for stream 1";
        }
    }
    EXPECT_EQ(nullptr, road.manager->GetUseCase(UC_TYPE_VIDEO)) << "both stops ran";
}

TEST_F(UseCaseRoad, FailedStartStillClosesTheBracket)
{
    const DriverStreamSettings before = road.manager->DriverSettingsCopy();
    road.Device()->FailNext(orvex::sim::kPsysBufferAllocate, E_OUTOFMEMORY);
    EXPECT_FALSE(road.SetState(0, 2, 1920, 1080));
    const Trace trace = road.TakeStreamingRequests();
    EXPECT_EQ((Trace{"28=1", "21=0", "23=0", "23=8", "21=1", "28=0"}), trace);
    EXPECT_EQ(nullptr, road.manager->GetUseCase(UC_TYPE_VIDEO));
    EXPECT_EQ(0u, road.manager->GetStreamState(0));
    EXPECT_EQ(0u, road.manager->StreamFormat(0).width);
    EXPECT_EQ(0, std::memcmp(&before, &road.manager->DriverSettingsCopy(), sizeof(before)));
    EXPECT_EQ((std::vector<uint32_t>{2, 0}), road.pins[3].CaptureStates()) << "the raw stream it started stops";
    EXPECT_EQ(0u, road.pins[3].ObserverCount());

    ASSERT_TRUE(road.SetState(0, 2, 1280, 720));
    EXPECT_NE(nullptr, road.manager->GetUseCase(UC_TYPE_VIDEO));
    EXPECT_EQ(2u, road.manager->GetStreamState(0));
    EXPECT_EQ(1280u, road.manager->StreamFormat(0).width);
    EXPECT_EQ(1u, road.pins[3].ObserverCount());
}

TEST_F(UseCaseRoad, RawStreamHandsEveryFrameOver)
{
    ASSERT_TRUE(road.SetState(3, 2, 2048, 1152));
    EXPECT_EQ((Trace{"28=1", "21=0", "23=0", "23=4", "16", "21=1", "28=0"}), road.TakeStreamingRequests());
    EXPECT_EQ(4u, road.manager->GetUseCaseId());
    EXPECT_EQ(1u, road.pins[0].ObserverCount());
    EXPECT_EQ(0u, road.pins[3].ObserverCount());
    EXPECT_EQ(1u, road.pins[0].Deliver(hal_usecase::RawFrame(7)));
    EXPECT_EQ((std::vector<uint32_t>{HAL_REQUEST_RAW_SAMPLE, HAL_REQUEST_FRAME_DONE}), road.FrameOwner().TypesOf(7));
    // Stopping the raw stream selects no graph.
    DriverCalls();
    ASSERT_TRUE(road.SetState(3, 0, 0, 0));
    EXPECT_TRUE(DriverCalls().empty());
    EXPECT_EQ(nullptr, road.manager->GetUseCase(UC_TYPE_RAW));
    EXPECT_EQ(0u, road.pins[0].ObserverCount());
}
} // namespace

namespace
{
// The still use cases run over a pipeline stand-in that takes every frame and keeps it, so that these tests see
// which frames the manager's transitions started (the real still pipeline has its own test below).
template <typename Still> class StandInStill final : public Still
{
  public:
    explicit StandInStill(const StreamRequest *request) : Still(request)
    {
    }
    bool UCCreatePipeline(StreamRequest *) override
    {
        this->TakeOverPipeline(new FakePipeline);
        this->m_state = UC_STATE_RUNNING;
        return true;
    }
};

// The manager with stand-in pipelines under its still use cases.
class StillStandInManager final : public zeb6_UCManager
{
  public:
    using zeb6_UCManager::zeb6_UCManager;
    bool CreateUseCase(UINT32 slot, StreamRequest *request) override
    {
        zeb6_PSysUseCase *useCase = nullptr;
        switch (slot)
        {
        case UC_TYPE_STILL:
            useCase = new StandInStill<zeb6_STILLUseCase>(request);
            break;
        case UC_TYPE_BURST:
            useCase = new StandInStill<zeb6_PlexaUseCase>(request);
            break;
        case UC_TYPE_TNR7_STILL:
            useCase = new StandInStill<zeb6_TNR7usUseCase>(request);
            break;
        case UC_TYPE_HDR:
            useCase = new StandInStill<zeb6_HDRUseCase>(request);
            break;
        default:
            return zeb6_UCManager::CreateUseCase(slot, request);
        }
        Host()->Apply3AControl(request);
        useCase->UCCreatePipeline(request);
        return AttachUseCase(slot, useCase);
    }
};

class StillRoad : public UseCaseRoad
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(road.Open(std::string(ORVEX_SOURCE_DIR) + "/sim/data/graph", [](IUCManagerHost *host) {
            return std::make_unique<StillStandInManager>(host);
        })) << road.Error();
        ASSERT_TRUE(road.SetState(0, 2, 1920, 1080));
        road.TakeStreamingRequests();
        DriverCalls();
    }
    zeb6_STILLUseCase *StillOf(uint32_t slot)
    {
        return dynamic_cast<zeb6_STILLUseCase *>(road.manager->GetUseCase(slot));
    }
    // The frames the still pipelines of these slots were started with.
    std::vector<uint32_t> Runs(std::initializer_list<uint32_t> slots = {UC_TYPE_STILL})
    {
        std::vector<uint32_t> sequences;
        for (uint32_t slot : slots)
        {
            zeb6_STILLUseCase *still = StillOf(slot);
            auto *pipeline = still != nullptr ? dynamic_cast<FakePipeline *>(still->Pipeline()) : nullptr;
            if (pipeline == nullptr)
                continue;
            std::lock_guard<std::mutex> lock(pipeline->mutex);
            for (const HalFrameInput &run : pipeline->runs)
                sequences.push_back(run.slots[0].sequence);
        }
        return sequences;
    }
};

TEST_F(StillRoad, StartPauseAndRestart)
{
    // The video runs on the binned band, the full-size still on the whole array: the still's start moves the
    // video there (its graph chosen again, then the still's), restarting the raw side and the video's use case.
    IHalUseCase *binnedVideo = road.manager->GetUseCase(UC_TYPE_VIDEO);
    ASSERT_EQ(2048u, road.manager->DriverSettingsCopy().sensorOutput.width);
    ASSERT_TRUE(road.SetState(2, 2, 4096, 3072));
    EXPECT_EQ((std::vector<ULONG>{3, 4, 3, 4, 3, 4}), DriverCalls());
    EXPECT_EQ((Trace{"28=1", "21=0", "18", "23=0", "23=8", "19", "16", "21=1", "27=0", "28=0"}),
              road.TakeStreamingRequests());
    EXPECT_EQ(4096u, road.manager->DriverSettingsCopy().sensorOutput.width);
    EXPECT_EQ(3072u, road.manager->DriverSettingsCopy().sensorOutput.height);
    EXPECT_EQ(4096u, road.host.rawPinSize.width);
    ASSERT_NE(nullptr, road.manager->GetUseCase(UC_TYPE_VIDEO));
    EXPECT_NE(binnedVideo, road.manager->GetUseCase(UC_TYPE_VIDEO));
    EXPECT_EQ(UCFLAG_VIDEO0, road.manager->GetUseCase(UC_TYPE_VIDEO)->GetFlags());
    // The still keeps the request's own flags: none of the video's.
    EXPECT_EQ(0u, StillOf(UC_TYPE_STILL)->GetFlags() & (UCFLAG_VIDEO0 | UCFLAG_VIDEO1));
    EXPECT_EQ((std::vector<uint32_t>{2, 0, 2}), road.pins[3].CaptureStates());
    zeb6_STILLUseCase *still = StillOf(UC_TYPE_STILL);
    ASSERT_NE(nullptr, still);
    EXPECT_EQ(6u, road.manager->GetUseCaseId());
    EXPECT_EQ(2u, road.pins[3].ObserverCount());

    // A still frame, confirmed by the owner (message 21), runs the still pipeline beside the video one.
    road.manager->SetModeFlagAll(1);
    EXPECT_EQ(2u, road.pins[3].Deliver(hal_usecase::RawFrame(40, 0)));
    EXPECT_EQ((std::vector<uint32_t>{40}), Runs());
    EXPECT_EQ(0u, still->PendingStills());
    EXPECT_EQ(1u, road.FrameOwner().Count(HAL_REQUEST_STILL_DECISION));
    // The video use case took the same frame: the transform hears of it (message 20).
    EXPECT_EQ(1u, road.FrameOwner().Count(HAL_REQUEST_INPUT_NOTICE));

    // Paused beside the video stream: detached and kept.
    ASSERT_TRUE(road.SetState(2, 1, 4096, 3072));
    EXPECT_EQ((Trace{"28=1", "21=0", "23=0", "23=0", "16", "21=1", "27=1", "28=0"}), road.TakeStreamingRequests());
    EXPECT_EQ(still, StillOf(UC_TYPE_STILL));
    EXPECT_EQ(UC_STATE_PAUSED, still->GetState());
    EXPECT_EQ(1u, road.pins[3].ObserverCount());
    EXPECT_EQ(1u, road.pins[3].Deliver(hal_usecase::RawFrame(41, 0)));
    EXPECT_EQ(1u, Runs().size());

    // The same still again: attached again, no new graph.
    ASSERT_TRUE(road.SetState(2, 2, 4096, 3072));
    EXPECT_TRUE(DriverCalls().empty());
    EXPECT_EQ(still, StillOf(UC_TYPE_STILL));
    EXPECT_EQ(UC_STATE_RUNNING, still->GetState());
    EXPECT_EQ(2u, road.pins[3].ObserverCount());

    // Another still size: rebuilt on a new graph.
    ASSERT_TRUE(road.SetState(2, 1, 4096, 3072));
    ASSERT_TRUE(road.SetState(2, 2, 4096, 2304));
    EXPECT_EQ((std::vector<ULONG>{3, 4}), DriverCalls());
    ASSERT_NE(nullptr, StillOf(UC_TYPE_STILL));
    EXPECT_EQ(2u, road.pins[3].ObserverCount());
}

// The simulated camera's graph files with no 1920x1080 video-only settings on the whole array.
std::string GraphWithoutWholeArrayVideo()
{
    const std::string source = std::string(ORVEX_SOURCE_DIR) + "/sim/data/graph";
    const std::string folder = ::testing::TempDir() + "/no_whole_array_video";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(source + "/graph_descriptor.xml", folder + "/graph_descriptor.xml",
                               std::filesystem::copy_options::overwrite_existing);
    std::ifstream in(source + "/graph_settings_SIMS4K_QHWX9001_DEFAULT.xml");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char *key : {"key=\"1006\"", "key=\"1016\""})
    {
        const size_t entry = text.find(key);
        const size_t mode = entry == std::string::npos ? entry : text.find("mode_id=\"mode0\"", entry);
        if (mode == std::string::npos)
            return std::string();
        text.replace(mode, std::strlen("mode_id=\"mode0\""), "mode_id=\"mode1\"");
    }
    std::ofstream(folder + "/graph_settings_SIMS4K_QHWX9001_DEFAULT.xml") << text;
    return folder;
}

// A still on a sensor mode no settings of the running video run on is refused: nothing of the change stays, the
// video runs on as it ran.
TEST(StillSensorMode, AStillNoVideoSettingsServeOnItsModeIsRefused)
{
    const std::string folder = GraphWithoutWholeArrayVideo();
    ASSERT_FALSE(folder.empty());
    hal_usecase::Road other;
    ASSERT_TRUE(other.Open(folder, [](IUCManagerHost *host) { return std::make_unique<StillStandInManager>(host); }))
        << other.Error();
    ASSERT_TRUE(other.SetState(0, 2, 1920, 1080));
    IHalUseCase *video = other.manager->GetUseCase(UC_TYPE_VIDEO);
    ASSERT_NE(nullptr, video);
    EXPECT_FALSE(other.SetState(2, 2, 4096, 3072));
    EXPECT_EQ(nullptr, other.manager->GetUseCase(UC_TYPE_STILL));
    EXPECT_EQ(video, other.manager->GetUseCase(UC_TYPE_VIDEO));
    EXPECT_EQ(2048u, other.manager->DriverSettingsCopy().sensorOutput.width);
    EXPECT_EQ(1u, other.manager->GetUseCaseId());
    ASSERT_TRUE(other.SetState(0, 0, 0, 0));
}

// At 60 fps the whole array has no settings of its own: the video moves to the 30 fps ones, as any selection
// falls back to 30 when none is of the stream's rate, and the still is taken.
TEST_F(StillRoad, AStillBesideASixtyFpsVideoMovesItToTheWholeArray)
{
    ASSERT_TRUE(road.SetState(0, 0, 0, 0));
    ASSERT_TRUE(road.SetState(0, 2, 1920, 1080, 60));
    EXPECT_EQ(2048u, road.manager->DriverSettingsCopy().sensorOutput.width);
    EXPECT_TRUE(road.SetState(2, 2, 4096, 3072));
    EXPECT_NE(nullptr, StillOf(UC_TYPE_STILL));
    EXPECT_EQ(4096u, road.manager->DriverSettingsCopy().sensorOutput.width);
}

// A video started beside a running still takes the still's sensor mode, so the still's use case keeps its raw
// frames; a still of the video's own mode moves nothing.
TEST_F(StillRoad, AVideoBesideARunningStillRunsOnTheStillsMode)
{
    ASSERT_TRUE(road.SetState(0, 0, 0, 0));
    ASSERT_TRUE(road.SetState(2, 2, 4096, 3072));
    zeb6_STILLUseCase *still = StillOf(UC_TYPE_STILL);
    ASSERT_NE(nullptr, still);
    EXPECT_EQ(4096u, road.manager->DriverSettingsCopy().sensorOutput.width);
    road.TakeStreamingRequests();
    ASSERT_TRUE(road.SetState(0, 2, 1920, 1080));
    EXPECT_EQ(4096u, road.manager->DriverSettingsCopy().sensorOutput.width);
    EXPECT_EQ(3072u, road.manager->DriverSettingsCopy().sensorOutput.height);
    EXPECT_EQ(still, StillOf(UC_TYPE_STILL));
    const Trace requests = road.TakeStreamingRequests();
    EXPECT_EQ(requests.end(), std::find(requests.begin(), requests.end(), "18"));

    // The 4K video runs on the 16:9 band; a 16:9 still of that band's size is taken from the whole array, and
    // moves the video there too.
    ASSERT_TRUE(road.SetState(2, 1, 4096, 3072));
    ASSERT_TRUE(road.SetState(0, 0, 0, 0));
    ASSERT_TRUE(road.SetState(2, 0, 4096, 3072));
    ASSERT_TRUE(road.SetState(0, 2, 3840, 2160));
    EXPECT_EQ(2304u, road.manager->DriverSettingsCopy().sensorOutput.height);
    ASSERT_TRUE(road.SetState(2, 2, 4096, 2304));
    EXPECT_EQ(3072u, road.manager->DriverSettingsCopy().sensorOutput.height);
    EXPECT_NE(nullptr, StillOf(UC_TYPE_STILL));
}

TEST_F(StillRoad, StillKindsAndTheOwnersAnswer)
{
    ASSERT_TRUE(road.SetState(2, 2, 4096, 3072));
    zeb6_STILLUseCase *still = StillOf(UC_TYPE_STILL);
    ASSERT_NE(nullptr, still);
    road.manager->SetModeFlagAll(3);
    // A pin without 3A controller (kind 5): refused, counter cleared, the owner not asked.
    EXPECT_EQ(1u, road.pins[3].Deliver(hal_usecase::RawFrame(50, 5)));
    EXPECT_EQ(0u, still->PendingStills());
    EXPECT_EQ(0u, road.FrameOwner().Count(HAL_REQUEST_STILL_DECISION));
    // The owner says no: refused, counter cleared.
    road.manager->SetModeFlagAll(3);
    road.FrameOwner().takeStills = false;
    EXPECT_EQ(1u, road.pins[3].Deliver(hal_usecase::RawFrame(51, 0)));
    EXPECT_EQ(0u, still->PendingStills());
    EXPECT_EQ(1u, road.FrameOwner().Count(HAL_REQUEST_STILL_DECISION));
    EXPECT_TRUE(Runs().empty());
}

TEST_F(StillRoad, BurstCountsDownThePendingStills)
{
    // The simulated graph has no burst pipe, so the burst use case joins the normal still one by hand.
    ASSERT_TRUE(road.SetState(2, 2, 4096, 3072));
    StreamRequest request = road.Request();
    ASSERT_TRUE(road.manager->CreateUseCase(UC_TYPE_BURST, &request));
    zeb6_STILLUseCase *burst = StillOf(UC_TYPE_BURST);
    ASSERT_NE(nullptr, burst);
    ASSERT_NE(nullptr, StillOf(UC_TYPE_STILL));
    road.manager->SetModeFlagAll(3);
    for (uint32_t n = 0; n < 3; ++n)
        road.pins[3].Deliver(hal_usecase::RawFrame(60 + n, 1 + n % 2));
    EXPECT_EQ((std::vector<uint32_t>{60, 61, 62}), Runs({UC_TYPE_STILL, UC_TYPE_BURST}));
    EXPECT_EQ(0u, burst->PendingStills());
    // The normal still use case saw burst frames only: its counter is cleared.
    EXPECT_EQ(0u, StillOf(UC_TYPE_STILL)->PendingStills());
}

// A still the owner confirms beyond the count the transform asked for still runs; the count stays at 0 instead
// of wrapping to four thousand million stills wanted.
TEST_F(StillRoad, PendingStillsStopAtZero)
{
    ASSERT_TRUE(road.SetState(2, 2, 4096, 3072));
    zeb6_STILLUseCase *still = StillOf(UC_TYPE_STILL);
    ASSERT_NE(nullptr, still);
    const struct
    {
        uint32_t wanted, frames, left;
    } cases[] = {{0, 1, 0}, {1, 1, 0}, {1, 2, 0}, {2, 1, 1}, {2, 3, 0}};
    uint32_t sequence = 80;
    std::vector<uint32_t> expected;
    for (const auto &c : cases)
    {
        road.manager->SetModeFlagAll(c.wanted);
        for (uint32_t n = 0; n < c.frames; ++n, ++sequence)
        {
            road.pins[3].Deliver(hal_usecase::RawFrame(sequence, 0));
            expected.push_back(sequence);
        }
        EXPECT_EQ(expected, Runs()) << c.wanted << " " << c.frames;
        EXPECT_EQ(c.left, still->PendingStills()) << c.wanted << " " << c.frames;
    }
}

// The still start beside the video stream: the request's burst option and the dual still setting choose the use
// cases; in the transform's sequence mode the burst use case is left out and the still use case runs the stills
// with the sequence flag. Without dual still the burst option leaves nothing to run a sequence on: the stream
// starts with no still use case.
TEST_F(StillRoad, StillStartPerSequenceModeAndDualStill)
{
    struct Case
    {
        const char *name;
        bool sequence;
        UINT32 dualStill;
        bool burst;
        bool started;
        bool still;
        bool burstUseCase;
        UINT32 sequenceFlag;
    };
    const Case cases[] = {
        {"single still", false, 1, false, true, true, false, 0},
        {"single still, one still pipeline", false, 0, false, true, true, false, 0},
        {"burst beside the still", false, 1, true, true, true, true, 0},
        {"burst alone", false, 0, true, true, false, true, 0},
        {"sequence", true, 1, false, true, true, false, UCFLAG_SEQUENCE_MODE},
        {"sequence, one still pipeline", true, 0, false, true, true, false, UCFLAG_SEQUENCE_MODE},
        {"sequence with the burst option", true, 1, true, true, true, false, UCFLAG_SEQUENCE_MODE},
        {"sequence with the burst option alone", true, 0, true, true, false, false, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        road.host.sequenceMode = c.sequence;
        road.host.settings = {{DEVICE_SETTING_ENABLE_DUAL_STILL_PIPELINE, c.dualStill}};
        StreamRequest request = road.Request();
        request.burst = c.burst ? 1 : 0;
        EXPECT_EQ(c.started, road.SetState(2, 2, 4096, 3072, 30, &request));
        EXPECT_EQ(c.still, StillOf(UC_TYPE_STILL) != nullptr);
        EXPECT_EQ(c.burstUseCase, StillOf(UC_TYPE_BURST) != nullptr);
        if (c.still)
        {
            // The request's flags as the manager left them (the creator adds the slot's own still flag).
            EXPECT_EQ(c.sequenceFlag, StillOf(UC_TYPE_STILL)->GetFlags() & UCFLAG_SEQUENCE_MODE);
        }
        // The stop beside the video stream pauses the stills; the stream's end releases them for the next case.
        ASSERT_TRUE(road.SetState(2, 0, 0, 0));
        ASSERT_TRUE(road.SetState(0, 0, 0, 0));
        for (uint32_t k = 0; k < UC_TYPE_COUNT; ++k)
            ASSERT_EQ(nullptr, road.manager->GetUseCase(k)) << k;
        ASSERT_TRUE(road.SetState(0, 2, 1920, 1080));
    }
    road.host.sequenceMode = false;
    road.host.settings.clear();
}

// Each still use case takes the frames of its own still kind and refuses the others without asking the owner:
// normal still 0, burst 1 and 2, TNR7 still 3, HDR 4; kind 5 (a pin without 3A controller) none.
TEST_F(StillRoad, EachStillUseCaseTakesItsOwnKinds)
{
    ASSERT_TRUE(road.SetState(2, 2, 4096, 3072));
    StreamRequest request = road.Request();
    for (uint32_t slot : {UC_TYPE_BURST, UC_TYPE_TNR7_STILL, UC_TYPE_HDR})
        ASSERT_TRUE(road.manager->CreateUseCase(slot, &request)) << slot;
    struct Case
    {
        uint32_t kind;
        uint32_t taker;
    };
    const uint32_t none = UC_TYPE_COUNT;
    const Case cases[] = {{0, UC_TYPE_STILL},      {1, UC_TYPE_BURST}, {2, UC_TYPE_BURST},
                          {3, UC_TYPE_TNR7_STILL}, {4, UC_TYPE_HDR},   {5, none}};
    const std::initializer_list<uint32_t> slots = {UC_TYPE_STILL, UC_TYPE_BURST, UC_TYPE_TNR7_STILL, UC_TYPE_HDR};
    uint32_t sequence = 70;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.kind);
        road.manager->SetModeFlagAll(1);
        const size_t asked = road.FrameOwner().Count(HAL_REQUEST_STILL_DECISION);
        for (uint32_t slot : slots)
            ASSERT_NE(nullptr, StillOf(slot)) << slot;
        std::vector<size_t> before;
        for (uint32_t slot : slots)
            before.push_back(Runs({slot}).size());
        road.pins[3].Deliver(hal_usecase::RawFrame(sequence++, c.kind));
        size_t k = 0;
        for (uint32_t slot : slots)
        {
            const size_t runs = Runs({slot}).size() - before[k++];
            EXPECT_EQ(slot == c.taker ? 1u : 0u, runs) << "slot " << slot;
            // The taker counted its still down; every other one saw a frame of another kind and cleared its count.
            EXPECT_EQ(0u, StillOf(slot)->PendingStills()) << "slot " << slot;
        }
        EXPECT_EQ(asked + (c.taker != none ? 1u : 0u), road.FrameOwner().Count(HAL_REQUEST_STILL_DECISION));
    }
}

TEST_F(StillRoad, EndOfStreamReleasesEverything)
{
    ASSERT_TRUE(road.SetState(2, 2, 4096, 3072));
    ASSERT_TRUE(road.SetState(2, 0, 0, 0));
    EXPECT_NE(nullptr, StillOf(UC_TYPE_STILL));
    ASSERT_TRUE(road.SetState(0, 0, 0, 0));
    for (uint32_t k = 0; k < UC_TYPE_COUNT; ++k)
        EXPECT_EQ(nullptr, road.manager->GetUseCase(k)) << k;
    for (uint32_t i = 0; i < zeb6_UCManager::kRawPins; ++i)
        EXPECT_EQ(0u, road.pins[i].ObserverCount()) << i;
    EXPECT_EQ(0u, road.manager->GetUseCaseId());
    EXPECT_EQ((std::vector<std::string>{"start 0", "start 2", "stop 2", "stop 0"}), road.host.outputEvents);
}
} // namespace

namespace
{
// No simulated settings serve a video stream with an auxiliary one: the selection runs again without it.
TEST_F(UseCaseRoad, AuxiliaryStreamIsDroppedWhenNoSettingsServeIt)
{
    CAdvCIExtControl *ext = CAdvCIExtControl::Create();
    ASSERT_NE(nullptr, ext);
    HRESULT built = E_FAIL;
    ext->TakeFaceControl(new CAdvCIFace(&built, nullptr, nullptr, nullptr));
    ASSERT_EQ(S_OK, built);
    road.host.extControl = ext;
    road.host.wantsAuxiliary = true;
    StreamRequest request = road.Request();
    EXPECT_TRUE(road.SetState(0, 2, 1280, 720, 30, &request));
    EXPECT_EQ((std::vector<UINT32>{0, 5}), road.host.auxiliaryStates);
    EXPECT_EQ(PORT_CLASS_NONE, request.auxiliaryPort);
    EXPECT_EQ(0u, ext->GetVisionStreamState());
    ASSERT_TRUE(road.SetState(0, 0, 0, 0));
    EXPECT_EQ(1u, ext->GetVisionStreamState());
    road.host.extControl = nullptr;
    road.Close();
    ext->Release();
}

TEST(AuxiliaryStream, SizeFollowsTheAspectRatio)
{
    struct Aux
    {
        uint32_t width, height;
        uint32_t auxWidth, auxHeight;
    };
    const Aux cases[] = {{1280, 720, 640, 360},
                         {1920, 1440, 640, 480},
                         {1536, 1024, 768, 512},
                         {1000, 1000, 640, 640},
                         {1000, 999, 0, 0}};
    for (const Aux &c : cases)
    {
        hal_usecase::Host host;
        zeb6_UCManager manager(&host);
        const FrameFormatInfo format{c.width, c.height, {'N', 'V', '1', '2'}, c.width, 12, 30};
        manager.SetOutputStreamConfig(0, &format);
        StreamRequest request{};
        std::vector<StreamDescriptor> list{{c.width, c.height, 0x4E563132, STREAM_KIND_VIDEO, 0}};
        manager.AddAuxiliaryStream(0, &request, &list);
        if (c.auxWidth == 0)
        {
            EXPECT_EQ(1u, list.size()) << c.width << "x" << c.height;
            continue;
        }
        ASSERT_EQ(2u, list.size());
        EXPECT_EQ(c.auxWidth, list[1].width);
        EXPECT_EQ(c.auxHeight, list[1].height);
        EXPECT_EQ(STREAM_KIND_AUXILIARY_VIDEO, list[1].kind);
        EXPECT_EQ(0x4E563132u, list[1].format);
    }
}

// Still use cases over a pipeline that refuses: frames go back, message 22 names the frame, the counter stays.
template <typename Still> class RefusedStill final : public Still
{
  public:
    explicit RefusedStill(const StreamRequest *request) : Still(request)
    {
        auto *pipeline = new FakePipeline;
        pipeline->startOk = false;
        this->TakeOverPipeline(pipeline);
    }
};

struct MessageLog
{
    static uint64_t Callback(void *context, CallbackParams *params)
    {
        auto *log = static_cast<MessageLog *>(context);
        log->types.push_back(params->type);
        log->values.push_back(params->value);
        return 1;
    }
    std::vector<uint32_t> types;
    std::vector<uint32_t> values;
};

TEST(StillUseCase, FailedStartSendsMessage22AndKeepsTheCounter)
{
    MessageLog log;
    StreamRequest request{};
    request.ownerContext = &log;
    request.ownerCallback = MessageLog::Callback;
    RefusedStill<zeb6_STILLUseCase> still(&request);
    still.SetModeFlag(2);
    IsysFrameRecord frame = hal_usecase::RawFrame(9, 0);
    ASSERT_TRUE(still.OnNewInput(&frame));
    EXPECT_FALSE(still.TriggerPipeline());
    EXPECT_EQ(2u, still.PendingStills());
    EXPECT_EQ((std::vector<uint32_t>{HAL_REQUEST_STILL_DECISION, HAL_REQUEST_FRAME_DONE, HAL_REQUEST_STILL_FAILED}),
              log.types);
    EXPECT_EQ(9u, log.values.back());
}

TEST(StillUseCase, TnrStillTakesOneFrameOfItsKind)
{
    MessageLog log;
    StreamRequest request{};
    request.useCaseFlags = UCFLAG_TWO_RAW_INPUTS;
    request.ownerContext = &log;
    request.ownerCallback = MessageLog::Callback;
    RefusedStill<zeb6_TNR7usUseCase> tnr(&request);
    tnr.SetModeFlag(1);
    IsysFrameRecord normal = hal_usecase::RawFrame(3, 0);
    EXPECT_FALSE(tnr.OnNewInput(&normal));
    EXPECT_EQ(0u, tnr.PendingStills());
    EXPECT_EQ((std::vector<uint32_t>{HAL_REQUEST_FRAME_DONE}), log.types);
    // One frame is a complete set even with two raw inputs; a frame never triggered goes back with the next.
    IsysFrameRecord first = hal_usecase::RawFrame(4, 3);
    IsysFrameRecord second = hal_usecase::RawFrame(5, 3);
    EXPECT_TRUE(tnr.OnNewInput(&first));
    EXPECT_TRUE(tnr.OnNewInput(&second));
    EXPECT_EQ(1u, tnr.InputCount());
    EXPECT_EQ((std::vector<uint32_t>{HAL_REQUEST_FRAME_DONE, HAL_REQUEST_STILL_DECISION, HAL_REQUEST_FRAME_DONE,
                                     HAL_REQUEST_STILL_DECISION}),
              log.types);
}

// Every gate traces its own class and operation on entry and exit; the trigger is the normal still's for the
// whole family.
TEST(StillUseCase, GatesTraceTheirClassOnEntryAndExit)
{
    struct Lines
    {
        static void Capture(const ORVEX_TRACE_RECORD *record, void *context)
        {
            static_cast<std::vector<std::string> *>(context)->emplace_back(record->text);
        }
    };
    struct
    {
        UINT32 type;
        const char *gate;
    } const cases[] = {
        {UC_TYPE_STILL, "zeb6_STILLUseCase::OnNewInput"},       {UC_TYPE_BURST, "zeb6_PlexaUseCase::OnNewInput"},
        {UC_TYPE_TNR7_STILL, "zeb6_TNR7usUseCase::OnNewInput"}, {UC_TYPE_HDR, "zeb6_HDRUseCase::OnNewInput"},
        {UC_TYPE_RAW, "zeb6_RAWUseCase::OnNewInput"},
    };
    const UCHAR level = OrvexTraceGetLevel();
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.gate);
        MessageLog log;
        StreamRequest request{};
        request.ownerContext = &log;
        request.ownerCallback = MessageLog::Callback;
        std::unique_ptr<zeb6_PSysUseCase> useCase(NewUseCaseOfType(c.type, &request));
        ASSERT_NE(nullptr, useCase);
        // Kind 5: a pin without 3A controller, which every still gate refuses.
        IsysFrameRecord frame = hal_usecase::RawFrame(1, 5);
        std::vector<std::string> lines;
        OrvexTraceSetLevel(TRACE_LEVEL_VERBOSE);
        OrvexTraceSetSink(&Lines::Capture, &lines);
        useCase->OnNewInput(&frame);
        if (c.type != UC_TYPE_RAW)
            useCase->TriggerPipeline();
        OrvexTraceSetSink(nullptr, nullptr);
        OrvexTraceSetLevel(level);
        auto has = [&](const std::string &text) {
            return std::any_of(lines.begin(), lines.end(),
                               [&](const std::string &line) { return line.find(text) != std::string::npos; });
        };
        EXPECT_TRUE(has(std::string(c.gate) + " enter"));
        EXPECT_TRUE(has(std::string(c.gate) + " leave"));
        EXPECT_EQ(c.type != UC_TYPE_RAW, has("zeb6_STILLUseCase::TriggerPipeline enter"));
    }
}

TEST(StillUseCase, RawUseCaseNeverHoldsAFrame)
{
    MessageLog log;
    StreamRequest request{};
    request.ownerContext = &log;
    request.ownerCallback = MessageLog::Callback;
    zeb6_RAWUseCase raw(&request);
    EXPECT_TRUE(raw.UCCreatePipeline(&request));
    EXPECT_EQ(nullptr, raw.Pipeline());
    const UINT64 offRoad = zeb6_PSysUseCase::FramesTakenOffRoad();
    for (uint32_t n = 0; n < 3; ++n)
    {
        IsysFrameRecord frame = hal_usecase::RawFrame(n);
        EXPECT_TRUE(raw.OnNewInput(&frame));
        EXPECT_TRUE(raw.TriggerPipeline());
    }
    EXPECT_EQ(0u, raw.InputCount());
    EXPECT_EQ(6u, log.types.size());
    EXPECT_EQ(offRoad + 3, zeb6_PSysUseCase::FramesTakenOffRoad()) << "the raw use case answers its frames itself";
    EXPECT_TRUE(raw.UCSetUCState(7));
    EXPECT_EQ(7u, raw.GetState());
}
} // namespace

namespace
{
// The still road 198 -> 196 builds its pipeline on the simulated device beside the video one (its group 196 has a
// program-control-init terminal, whose payload size the group's program-control encoder gives).
TEST_F(UseCaseRoad, TheStillRoadBuildsItsPipelineOnTheDevice)
{
    ASSERT_TRUE(road.SetState(0, 2, 1920, 1080));
    ASSERT_TRUE(road.SetState(2, 2, 4096, 3072));
    auto *still = dynamic_cast<zeb6_STILLUseCase *>(road.manager->GetUseCase(UC_TYPE_STILL));
    ASSERT_NE(nullptr, still);
    auto *pipeline = dynamic_cast<zeb6_HalPipeline *>(still->Pipeline());
    ASSERT_NE(nullptr, pipeline);
    std::vector<uint32_t> stages;
    for (const zeb6_HalStage *stage : pipeline->Stages())
        stages.push_back(stage->Uid());
    EXPECT_NE(std::find(stages.begin(), stages.end(), 0xC64730u), stages.end()) << "group 198";
    EXPECT_NE(std::find(stages.begin(), stages.end(), 0xC44730u), stages.end()) << "group 196";
    EXPECT_NE(nullptr, road.manager->GetUseCase(UC_TYPE_VIDEO));
    EXPECT_TRUE(road.SetState(2, 0, 0, 0));
    EXPECT_TRUE(road.SetState(0, 0, 0, 0));
}
} // namespace

namespace
{
// The simulated camera's graph files with an ISA loop-back input added to the graph, fed by `feed` (none: no
// loop-back input at all).
std::string GraphWithLoopback(const std::string &name, const char *feed)
{
    const std::string source = std::string(ORVEX_SOURCE_DIR) + "/sim/data/graph";
    const std::string folder = ::testing::TempDir() + "/loopback_" + name;
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(source + "/graph_settings_SIMS4K_QHWX9001_DEFAULT.xml",
                               folder + "/graph_settings_SIMS4K_QHWX9001_DEFAULT.xml",
                               std::filesystem::copy_options::overwrite_existing);
    std::ifstream in(source + "/graph_descriptor.xml");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (feed != nullptr)
    {
        const std::string nodes = "    <lb_feed name=\"lb_feed\">\n"
                                  "      <port name=\"output\" id=\"0\" direction=\"1\" format=\"GRBG_10\"/>\n"
                                  "    </lb_feed>\n"
                                  "    <isa_lb name=\"isa_lb_video_bayer\">\n"
                                  "      <port name=\"input\" id=\"4\" direction=\"0\" format=\"GRBG_10\"/>\n"
                                  "    </isa_lb>\n";
        text.insert(text.find("  </nodes>"), nodes);
        text.insert(text.find("    </graph>"), std::string("      <connection source=\"") + feed +
                                                   "\" sink=\"isa_lb_video_bayer:input\" static=\"true\"/>\n");
    }
    std::ofstream(folder + "/graph_descriptor.xml") << text;
    return folder;
}

// Block offset 48 tells the driver whether the graph has an ISA loop-back input: any peer of that input counts,
// also one whose port uid is 0 (a port of id 0 on a node outside the program groups).
TEST(UseCaseRoadLoopback, LoopbackWordFollowsThePeerOfTheLoopbackInput)
{
    struct
    {
        const char *name;
        const char *feed;
        uint32_t expected;
    } const cases[] = {
        {"none", nullptr, 0},
        {"csi_be", "csi_be:output", 1}, // peer port uid 1
        {"feed", "lb_feed:output", 1},  // peer port uid 0
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        hal_usecase::Road road;
        ASSERT_TRUE(road.Open(GraphWithLoopback(c.name, c.feed))) << road.Error();
        ASSERT_TRUE(road.SetState(0, 2, 1920, 1080));
        EXPECT_EQ(c.expected, road.manager->DriverSettingsCopy().isaLoopback);
        ASSERT_TRUE(road.SetState(0, 0, 0, 0));
    }
}
} // namespace
