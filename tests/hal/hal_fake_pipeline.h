// A HAL pipeline stand-in for use-case tests: it keeps every run it is started with and the states it is given,
// and answers the start and the teardown as told.
#pragma once

#include <mutex>
#include <vector>

#include "hal/HalPipeline.h"

class FakePipeline : public IPipeline
{
  public:
    bool Create(const StreamRequest *) override
    {
        return true;
    }
    bool Destroy() override
    {
        return destroyOk;
    }
    bool SetState(uint32_t state) override
    {
        states.push_back(state);
        return true;
    }
    uint32_t GetState() override
    {
        return 0;
    }
    bool Load(ka_cipf_pipe *) override
    {
        return true;
    }
    bool Unload() override
    {
        return true;
    }
    void Lock(uint32_t, const char *) override
    {
    }
    void Unlock(uint32_t, const char *) override
    {
    }
    bool RegisterCallback(void *, HalOwnerCallback) override
    {
        return true;
    }
    bool StartRunning(const HalFrameInput *input) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        runs.push_back(*input);
        return startOk;
    }
    bool WaitIdle() override
    {
        return true;
    }

    std::mutex mutex;
    std::vector<HalFrameInput> runs;
    std::vector<uint32_t> states;
    bool startOk = true;
    bool destroyOk = true;
};
