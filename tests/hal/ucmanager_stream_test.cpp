#include "hal/UCManager.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{
// A host that records the PSYS requests a change sends and has no graph-configuration provider.
struct RecordingHost final : IUCManagerHost
{
    bool PsysIoctl(void *, UINT32 code) override
    {
        requests.push_back(((code >> 2) & 0xFFF) - 0xB00);
        return true;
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

namespace
{
// A host that notes, in order, what a manager asks of it once the streams of a change have started.
struct StartedHost final : IUCManagerHost
{
    bool PsysIoctl(void *, UINT32) override
    {
        return true;
    }
    bool PipeUpdateEnabled() override
    {
        return pipeUpdate;
    }
    void UpdateStreamingPipe(INT32 streamId) override
    {
        calls.push_back("update " + std::to_string(streamId));
    }
    void SetupGfxPelox() override
    {
        calls.push_back("gpu set-up");
    }
    void OnTnr7StillSwitchControl(UINT32 index, bool on) override
    {
        calls.push_back("still tnr " + std::to_string(index) + (on ? " on" : " off"));
    }
    bool pipeUpdate = false;
    std::vector<std::string> calls;
};
} // namespace

// After the starts: the default manager switches the still TNR path for the still stream (off when the raw side
// stopped) and updates the GPU path only while the transform's pipe-update switch is on; the reduced variant sets
// up the GPU engine for each registered output that starts, then updates the GPU path whatever the switch, then
// switches the still TNR path of the changed stream.
TEST(UCManagerStreamState, WhatRunsOnceTheStreamsStarted)
{
    // Never dereferenced: the managers only ask whether an output pin is registered.
    alignas(16) static unsigned char pinStandIn[16];
    COutPin *pin = reinterpret_cast<COutPin *>(pinStandIn);
    struct Case
    {
        const char *name;
        bool reduced, pipeUpdate;
        UINT32 stream;
        std::vector<std::pair<UINT32, UINT32>> plan; // entry, action
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"preview, switch off", false, false, 0, {{PLAN_OUTPUT0, PLAN_START}}, {}},
        {"preview, switch on", false, true, 0, {{PLAN_OUTPUT0, PLAN_START}}, {"update 0"}},
        {"record stop, switch on", false, true, 1, {{PLAN_OUTPUT0 + 1, PLAN_STOP}}, {"update 1"}},
        {"still, raw side starts", false, false, 2, {{PLAN_RAW_SIDE, PLAN_START}}, {"still tnr 2 on"}},
        {"still, raw side stops", false, true, 2, {{PLAN_RAW_SIDE, PLAN_STOP}}, {"still tnr 2 off", "update 2"}},
        {"still, raw side restarts", false, false, 2, {{PLAN_RAW_SIDE, PLAN_RESTART}}, {"still tnr 2 on"}},
        {"reduced, two outputs start", true, false, 0,
         {{PLAN_OUTPUT0, PLAN_START}, {PLAN_OUTPUT0 + 1, PLAN_RESTART}, {PLAN_OUTPUT0 + 2, PLAN_STOP}},
         {"gpu set-up", "gpu set-up", "update 0", "still tnr 0 on"}},
        // Output 3 has no registered pin: no set-up for it.
        {"reduced, unregistered output", true, true, 3, {{PLAN_OUTPUT0 + 3, PLAN_START}, {PLAN_RAW_SIDE, PLAN_STOP}},
         {"update 3", "still tnr 3 off"}},
        {"reduced, pause", true, false, 2, {{PLAN_OUTPUT0 + 2, PLAN_PAUSE}}, {"update 2", "still tnr 2 on"}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        StartedHost host;
        host.pipeUpdate = c.pipeUpdate;
        std::unique_ptr<zeb6_UCManager> manager = c.reduced ? std::make_unique<zeb6se_UCManager>(&host)
                                                            : std::make_unique<zeb6_UCManager>(&host);
        for (UINT32 j = 0; j < 3; ++j)
            manager->RegisterOutputPin(j, pin);
        TransitionPlan plan{};
        for (const auto &[entry, action] : c.plan)
            plan.entry[entry] = action;
        EXPECT_TRUE(manager->OnStreamsStarted(c.stream, &plan));
        EXPECT_EQ(c.calls, host.calls);
        manager->UnregisterPins();
    }
}
