#include "hal/UCManager.h"

#include <vector>

#include <gtest/gtest.h>

namespace
{
// The transform's part of a stream change: PSYS requests, the effects flush and the configuration hand-over.
struct RecordingHost final : IUCManagerHost
{
    bool OnIsysBufferDone(IsysFrameRecord *) override
    {
        return true;
    }
    INT32 PsysIoctl(UINT32 code, void *pArgument) override
    {
        UINT32 value = 0;
        if (pArgument != nullptr)
            value = *static_cast<const UINT32 *>(pArgument);
        calls.push_back({((code >> 2) & 0xFFF) - 0xB00, value});
        return 0;
    }
    void FlushEffectsOnRun(UINT32 state) override
    {
        calls.push_back({1000, state});
    }
    bool ApplyStreamConfig(const StreamUseCaseConfig *pConfig, UINT32 streamId, UINT32 state, UINT32) override
    {
        calls.push_back({2000 + streamId, state});
        lastKind = pConfig->body.useCaseId;
        return true;
    }
    struct Call
    {
        UINT32 what, value;
        bool operator==(const Call &o) const
        {
            return what == o.what && value == o.value;
        }
    };
    std::vector<Call> calls;
    UINT32 lastKind = 0;
};
} // namespace

TEST(UCManagerStreamState, ChangesAreBracketedByRequest21AndAppliedByTheTransform)
{
    RecordingHost host;
    zeb6_UCManager manager(&host);
    StreamUseCaseConfig config = {};
    config.useCaseKind = 7;
    FrameFormatInfo info = {1280, 720, {'N', 'V', '1', '2'}, 1280, 12, 30};
    ASSERT_TRUE(manager.SetStreamState(0, 2, &info, &config, nullptr, nullptr));
    using Call = RecordingHost::Call;
    const std::vector<Call> start = {{21, 0}, {1000, 2}, {2000, 2}, {21, 1}};
    EXPECT_EQ(start, host.calls);
    EXPECT_EQ(7u, host.lastKind);
    EXPECT_EQ(1u, config.streamState);
    EXPECT_EQ(30u, config.body.frameRate);

    host.calls.clear();
    EXPECT_TRUE(manager.SetStreamState(0, 2, &info, &config, nullptr, nullptr));
    EXPECT_TRUE(host.calls.empty()) << "a stream already in the state changes nothing";

    // The still stream also tells the driver whether stills are idle (27 with 1 for stopped or paused).
    ASSERT_TRUE(manager.SetStreamState(2, 1, &info, &config, nullptr, nullptr));
    EXPECT_EQ((Call{27, 1}), host.calls.back());
    EXPECT_EQ(5u, config.streamState);
    EXPECT_EQ(1u, manager.GetStreamState(2));

    EXPECT_FALSE(manager.SetStreamState(5, 2, &info, &config, nullptr, nullptr));
    EXPECT_FALSE(manager.SetStreamState(0, 3, &info, &config, nullptr, nullptr));
    EXPECT_FALSE(manager.SetStreamState(0, 0, &info, static_cast<StreamUseCaseConfig *>(nullptr), nullptr, nullptr));
    EXPECT_EQ(S_OK, manager.SetModeFlagAll(5));
    EXPECT_EQ(5u, manager.GetStillFrameCount());
}
