// A 3A controller of the simulated module for the tests that pump the simulated camera's loop by hand: made on
// the module's record with its tuning files from the build, released and detached from its loop when it goes.
#pragma once

#include "ctrl3a_loop.h"
#include "ctrl3a_test_controller.h"

#include <gtest/gtest.h>

#include <string>

namespace ctrl3a_loop
{
inline const std::string &SimTuningFolder()
{
    static const std::string folder = std::string(ORVEX_BINARY_DIR) + "/sim/data/tuning/";
    return folder;
}

class LoopControllerBase : public CAdvCI3A
{
  public:
    explicit LoopControllerBase(SimCameraLoop *loop = nullptr)
        : CAdvCI3A(nullptr, &Record(), nullptr, nullptr), m_loop(loop)
    {
    }
    ~LoopControllerBase() override
    {
        FinalRelease();
        if (m_loop != nullptr)
            m_loop->Detach(this);
    }
    static const CAdvCISensorInfo &Record()
    {
        static const CAdvCISensorInfo info = SimModuleRecord(SimTuningFolder());
        return info;
    }

  protected:
    SimCameraLoop *m_loop;
};

// The simulated camera opened on the module's NVM in a test's own registry, with no learned 3A data stored.
class SimLoopTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        IsolateRegistry();
        std::string why;
        const std::string nvm = std::string(ORVEX_BINARY_DIR) + "/sim/data/nvm/SIMMOD01_nvm_v1.bin";
        ASSERT_TRUE(loop.Open(ORVEX_SIM_CAMERA, ReadFile(nvm), &why)) << why;
        ULONG none = 0;
        loop.Knob(ORVEX_SIM3A_ULOD_STORED, &none, sizeof(none));
    }
    void TearDown() override
    {
        loop.Close();
        RestoreRegistry();
    }
    SimCameraLoop loop;
};
} // namespace ctrl3a_loop
