// The two-video configuration on the use-case road over the simulated device: record on 189's main output, preview
// on its display output, each bound to a buffer of its own size; the outputs the configuration leaves out take no
// part.
#include <gtest/gtest.h>

#include "tests/hal/hal_usecase_road.h"

namespace
{
TEST(UseCaseTwoVideo, RecordAndPreviewRunOnTheMainAndDisplayOutputs)
{
    hal_usecase::Road road;
    ASSERT_TRUE(road.Open(std::string(ORVEX_SOURCE_DIR) + "/sim/data/graph")) << road.Error();
    ASSERT_TRUE(road.SetState(0, 2, 1280, 720));
    ASSERT_TRUE(road.SetState(1, 2, 1920, 1080));
    for (uint32_t n = 0; n < 3; ++n)
    {
        EXPECT_EQ(1u, road.pins[3].Deliver(hal_usecase::RawFrame(n)));
        ASSERT_TRUE(road.FrameOwner().WaitDone(n + 1, std::chrono::seconds(20)));
    }
    // 189: the frame in and the main output at 1920x1080, the display output at 1280x720 (NV12); the
    // post-processing output and the TNR pairs (3 to 7) unbound; the parameter terminals from 8.
    const std::vector<uint32_t> bindings = road.Device()->LastBindings(189);
    ASSERT_GE(bindings.size(), 11u);
    EXPECT_EQ(1920u * 1080u * 3u / 2u, bindings[0]);
    EXPECT_EQ(1920u * 1080u * 3u / 2u, bindings[1]);
    EXPECT_EQ(1280u * 720u * 3u / 2u, bindings[2]);
    for (uint32_t t = 3; t <= 7; ++t)
        EXPECT_EQ(0u, bindings[t]) << "terminal " << t;
    EXPECT_NE(0u, bindings[8]);
    EXPECT_GE(road.Device()->FrameCommands(189), 3u);
    ASSERT_TRUE(road.SetState(1, 0, 0, 0));
    ASSERT_TRUE(road.SetState(0, 0, 0, 0));
}
} // namespace
