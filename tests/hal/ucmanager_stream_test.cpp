#include "hal/UCManager.h"

#include <vector>

#include <gtest/gtest.h>

namespace
{
// A host that records the PSYS requests a change sends and has no graph-configuration provider.
struct RecordingHost final : IUCManagerHost
{
    INT32 PsysIoctl(UINT32 code, void *) override
    {
        requests.push_back(((code >> 2) & 0xFFF) - 0xB00);
        return 0;
    }
    std::vector<UINT32> requests;
};
} // namespace

// Changes the manager cannot make are refused before anything is planned or sent; a change without a provider
// leaves the stored state as it was, so a later change runs the whole transition.
TEST(UCManagerStreamState, RefusedChangesSendNothingAndStoreNothing)
{
    RecordingHost host;
    zeb6_UCManager manager(&host);
    StreamRequest request{};
    FrameFormatInfo info = {1280, 720, {'N', 'V', '1', '2'}, 1280, 12, 30};
    EXPECT_FALSE(manager.SetStreamState(5, 2, &info, &request, nullptr, nullptr));
    EXPECT_FALSE(manager.SetStreamState(0, 3, &info, &request, nullptr, nullptr));
    EXPECT_FALSE(manager.SetStreamState(0, 2, &info, static_cast<StreamRequest *>(nullptr), nullptr, nullptr));
    EXPECT_FALSE(manager.SetStreamState(0, 2, &info, &request, nullptr, nullptr)) << "no provider";
    EXPECT_TRUE(host.requests.empty());
    EXPECT_EQ(0u, manager.GetStreamState(0));
    EXPECT_EQ(0u, manager.StreamFormat(0).width);
    EXPECT_TRUE(manager.SetStreamState(0, 0, &info, &request, nullptr, nullptr)) << "already stopped";

    EXPECT_EQ(S_OK, manager.SetModeFlagAll(5));
    EXPECT_EQ(5u, manager.GetStillFrameCount());
}
