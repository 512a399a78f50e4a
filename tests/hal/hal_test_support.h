// The simulated graph's video pipe (187 -> 189) over the stand-in stages, on the simulated PSYS device's memory.
#pragma once

#include <gtest/gtest.h>

#include "hal_standin.h"

// The simulated graph's video pipe (187 -> 189) on stand-in stages, created and running.
class HalPipelineTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_EQ(MFStartup(MF_VERSION), S_OK);
        ASSERT_EQ(MFAllocateWorkQueue(&m_parentQueue), S_OK);
        ka_cipf_backend_entries entries{};
        entries.program_group_populate = FakePopulate;
        // Stages are created through FakePopulate's registry entries, so this comes before
        // MakePipeline builds anything.
        ka_cipf_set_backend_entries(&entries);
        FakeDevice::Get().Start();
        // The map is a function-level static that outlives each test, so uids recorded by an
        // earlier test would otherwise still be in it.
        StageProperties().clear();
    }
    void TearDown() override
    {
        // The pipeline goes first, while the device thread still runs and can complete queued
        // executions; Stop joins that thread and leaves whatever is still pending uncompleted.
        m_pipeline.reset();
        FakeDevice::Get().Stop();
        ExtraTerminals().clear();
        ExtraOutputs().clear();
        ka_cipf_set_backend_entries(nullptr);
        MFUnlockWorkQueue(m_parentQueue);
        MFShutdown();
    }

    StreamRequest VideoRequest(uint32_t flags = UCFLAG_VIDEO0)
    {
        // The request carries the queue id's address and a plain device pointer, so both are
        // fixture members that outlive the pipeline.
        StreamRequest request = VideoRoadRequest(m_device.Get(), &m_parentQueue, flags);
        request.ownerCallback = RecordingOwner::Callback;
        request.ownerContext = &m_owner;
        return request;
    }

    // Builds and creates the pipeline; false when either fails.
    bool MakePipeline(const StreamRequest &request, bool async = true)
    {
        m_zeb = new FakeController();
        m_plexa = new FakeController();
        if (async)
            m_pipeline = std::make_unique<zeb6_HalPipelineAsyncExecute>(&m_chained, m_zeb, m_plexa);
        else
            m_pipeline = std::make_unique<zeb6_HalPipeline>(&m_chained, m_zeb, m_plexa);
        zeb6_HalPipeline &p = *m_pipeline;
        AddVideoRoad(p);
        // FakeStageCreate reads the same map to make these terminals, so a test fills it before
        // calling MakePipeline. Only outputs listed under kIsaStage are connected here.
        for (uint32_t output : ExtraOutputs()[kIsaStage])
        {
            p.AddTerminalFormat(output, {256, 64, 0x4E563132, 256, 8});
            HalConnection extra{kIsaStage, output, 0, 0, 0, 0, 1};
            zeb6_HalPipeline::ClearOutsideEnd(&extra);
            p.AddConnection(extra);
        }
        p.RegisterCallback(&m_owner, RecordingOwner::Callback);
        // Terminal formats, connections and the callback are in place before Build; if Build
        // fails, Create is not called.
        return p.Build(&request) && p.Create(&request);
    }

    // Waits until the owner has seen `count` frame-done notices.
    bool WaitFramesDone(uint32_t count)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The count runs over the whole test: after waiting for 3 frames, waiting for 2 more takes
        // a count of 5. A count of 0 returns true at once.
        while (m_owner.Count(HAL_REQUEST_FRAME_DONE) < count)
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // The use case's chained observers, as far as the pipeline reaches them.
    struct ChainedOwner : IHalPipelineOwner
    {
        void ForwardToChainedObservers(const IsysFrameRecord &frame) override
        {
            // A test that reads frames while the pipeline runs takes this mutex too.
            std::lock_guard<std::mutex> lock(mutex);
            frames.push_back(frame);
        }
        std::mutex mutex;
        std::vector<IsysFrameRecord> frames;
    } m_chained;
    DWORD m_parentQueue = 0;
    ComPtr<orvex::sim::PsysDevice> m_device = orvex::sim::PsysDevice::Create();
    RecordingOwner m_owner;
    FakeController *m_zeb = nullptr;
    FakeController *m_plexa = nullptr;
    // Declared last so that it is destroyed before the owner, observers and device it points to.
    std::unique_ptr<zeb6_HalPipeline> m_pipeline;
};
