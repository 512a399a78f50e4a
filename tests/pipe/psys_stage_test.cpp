// The PSYS stage on the simulated PSYS device: creation from the device's manifests, the frame road through
// execute and wait with the device's completions, and the faults the device can be made to show.
#include <cstring>

#include <gtest/gtest.h>

#include "cipf/cipb.h"
#include "cipf/cipf_pipe.h"
#include "cipf/cipf_stage.h"
#include "cipr/ka_err.h"
#include "pipe/zeb_stage.h"
#include "pipe_test_support.h"
#include "sim/psys/sim_psys_device.h"
#include "tools/orvexcam/psys_pipe.h"

namespace
{
using orvex::sim::PsysDevice;

class PsysStageTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        m_device = PsysDevice::Create();
        ASSERT_NE(m_device, nullptr);
    }

    ComPtr<PsysDevice> m_device;
};

TEST_F(PsysStageTest, TenFramesThroughTheDemoPipe)
{
    PsysDemoPipe pipe;
    ASSERT_EQ(pipe.Open(m_device.Get()), 0) << pipe.Error();
    for (uint32_t frame = 0; frame < 10; ++frame)
        ASSERT_EQ(pipe.RunFrame(frame), 0) << pipe.Error();
    pipe.Close();
}
} // namespace
