// Stream-state changes of the use-case manager on the simulated camera: the PSYS requests and driver calls each
// change makes, and raw frames through the video use case's pipeline.
#include <gtest/gtest.h>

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
