// The imaging pipe controller on the simulated PSYS device: the demo pipe's stage (program group 187) taken under
// control, prepared, and run frame by frame through configuration, execute, wait and statistics decoding.
#include <vector>

#include <gtest/gtest.h>

#include "cipf/cipf_buffer.h"
#include "cipf/cipf_buffer_ring.h"
#include "cipf/cipf_stage.h"
#include "cipf/cipf_terminal.h"
#include "pipe/imaging_pipe_ctrl_internal.h"
#include "pipe_test_support.h"
#include "sim/psys/sim_psys_device.h"
#include "tools/orvexcam/psys_pipe.h"

namespace
{
using orvex::sim::PsysDevice;

class ControllerPipe : public testing::Test
{
  protected:
    void SetUp() override
    {
        m_device = PsysDevice::Create();
        ASSERT_NE(m_device, nullptr);
        m_pipe.UseController(true);
    }
    imaging_pipe_ctrl_stage *Stage()
    {
        return imaging_pipe_ctrl_get_stage(m_pipe.Controller().Handle(), PsysDemoPipe::kStageUid);
    }
    imaging_pipe_ctrl_terminal *Terminal(uint32_t offset)
    {
        return imaging_pipe_ctrl_get_terminal(Stage(), PsysDemoPipe::kStageUid + offset);
    }
    // The one buffer a feedback terminal's ring holds.
    ka_cipf_buffer *Held(uint32_t offset)
    {
        imaging_pipe_ctrl_terminal *terminal = Terminal(offset);
        if (terminal == nullptr || ka_cipf_buffer_ring_count(terminal->ring) != 1)
            return nullptr;
        ka_cipf_buffer *buffer = nullptr;
        ka_cipf_buffer_ring_pop(terminal->ring, &buffer);
        ka_cipf_buffer_ring_push(terminal->ring, buffer);
        return buffer;
    }

    ComPtr<PsysDevice> m_device;
    PsysDemoPipe m_pipe;
};

TEST_F(ControllerPipe, ThirtyFramesThroughTheControllerRotateTheFeedbackAndDecodeStatistics)
{
    ASSERT_EQ(m_pipe.Open(m_device.Get()), 0) << m_pipe.Error();
    ASSERT_NE(Stage(), nullptr);
    EXPECT_EQ(Stage()->state, uint32_t{IMAGING_PIPE_CTRL_STAGE_PREPARED});
    // The three pairs are connected through delay rings of one frame.
    for (uint32_t output : {24u, 25u, 26u})
    {
        ASSERT_NE(Terminal(output), nullptr) << output;
        EXPECT_EQ(Terminal(output)->cyclic, 1u);
        EXPECT_EQ(Terminal(output)->buffer_limit, 1u);
        EXPECT_EQ(Terminal(output)->in_use, 1);
        EXPECT_EQ(Stage()->terminals[Terminal(output)->peer].terminal_uid, PsysDemoPipe::kStageUid + output - 3);
    }
    ASSERT_NE(Stage()->attributes, nullptr);
    EXPECT_EQ(Stage()->attributes->reference_delay, 1u);
    for (uint32_t frame = 0; frame < 30; ++frame)
    {
        ka_cipf_buffer *output = Held(24);
        ka_cipf_buffer *input = Held(21);
        ASSERT_NE(output, nullptr);
        ASSERT_NE(input, nullptr);
        ASSERT_EQ(m_pipe.RunFrame(frame), 0) << m_pipe.Error();
        // What the output wrote last frame is this frame's input, and the other way round.
        EXPECT_EQ(Held(21), output) << frame;
        EXPECT_EQ(Held(24), input) << frame;
        EXPECT_EQ(ka_cipf_buffer_get_association_uid(output), PsysDemoPipe::kStageUid + 21);
        EXPECT_GT(m_pipe.CacheBytes(), 0u) << frame;
    }
    m_pipe.Close();
    EXPECT_EQ(m_device->BufferCount(), 0u);
}
} // namespace
