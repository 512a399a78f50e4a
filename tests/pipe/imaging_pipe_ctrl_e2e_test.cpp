// The imaging pipe controller on the simulated PSYS device: the demo pipe's stage (program group 187) taken under
// control, prepared, and run frame by frame through configuration, execute, wait and statistics decoding.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cipf/cipf_buffer.h"
#include "cipf/cipf_buffer_ring.h"
#include "cipf/cipf_stage.h"
#include "cipf/cipf_terminal.h"
#include "cipr/ka_log.h"
#include "pipe/imaging_pipe_ctrl_internal.h"
#include "pipe/zeb_stage.h"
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
TEST_F(ControllerPipe, APreparedStageRefusesASecondPreparationAndAFullFeedbackRing)
{
    ASSERT_EQ(m_pipe.Open(m_device.Get()), 0) << m_pipe.Error();
    LogCapture log;
    EXPECT_EQ(m_pipe.Controller().prepareStage(PsysDemoPipe::kStageUid, &m_pipe.Parameters()), -32);
    EXPECT_TRUE(log.Contains("stage already prepared!"));
    // A second buffer for a cyclic terminal (limit 1) is not kept.
    ka_cipf_buffer *held = Held(24);
    ASSERT_NE(held, nullptr);
    BufferPtr extra(ka_cipf_buffer_create());
    ka_cipf_terminal *terminal = ka_cipf_stage_get_terminal_by_uid(m_pipe.Stage(), PsysDemoPipe::kStageUid + 24);
    ASSERT_NE(terminal, nullptr);
    ka_cipf_association association{};
    ka_cipf_terminal_get_association(terminal, &association);
    ka_cipf_buffer_set_association(extra.get(), association);
    ka_cipf_buffer_add_reference(extra.get(), KA_CIPF_REFERENCE_TERMINAL, terminal);
    EXPECT_EQ(m_pipe.Controller().addBuffer(extra.get()), 0);
    EXPECT_TRUE(log.Contains("Too many buffers added for ctrl terminal"));
    EXPECT_EQ(ka_cipf_buffer_ring_count(Terminal(24)->ring), 1u);
    EXPECT_EQ(Held(24), held);
}

TEST_F(ControllerPipe, AFailedEncodeGivesItsBufferBack)
{
    ASSERT_EQ(m_pipe.Open(m_device.Get()), 0) << m_pipe.Error();
    ASSERT_EQ(m_pipe.RunFrame(0), 0) << m_pipe.Error();
    imaging_pipe_ctrl_terminal *parameters = Terminal(3);
    ASSERT_NE(parameters, nullptr);
    ASSERT_EQ(ka_cipf_buffer_ring_count(parameters->ring), 1u);
    ka_cipf_buffer *buffer = nullptr;
    ka_cipf_buffer_ring_pop(parameters->ring, &buffer);
    ka_cipf_buffer_ring_push(parameters->ring, buffer);
    void *group = nullptr;
    ASSERT_EQ(ka_cipf_buffer_query_reference(buffer, ZEB_REFERENCE_PG, &group), 0);
    // The process group reference lost: the frame's encode fails.
    ka_cipf_buffer_add_reference(buffer, ZEB_REFERENCE_PG, nullptr);
    {
        LogCapture log;
        EXPECT_EQ(m_pipe.Controller().configureStage(PsysDemoPipe::kStageUid, m_pipe.Iteration(), &m_pipe.Parameters()),
                  -16);
        EXPECT_TRUE(log.Contains("process group reference"));
    }
    EXPECT_EQ(ka_cipf_buffer_ring_count(parameters->ring), 1u);
    ka_cipf_buffer_add_reference(buffer, ZEB_REFERENCE_PG, group);
    ASSERT_EQ(m_pipe.RunFrame(1), 0) << m_pipe.Error();
}

TEST_F(ControllerPipe, DecodingDumpsTheMotionStatisticsAndNeedsAnOutputInUse)
{
    TempSysRoot root;
    ASSERT_EQ(m_pipe.Open(m_device.Get()), 0) << m_pipe.Error();
    const uint32_t saved = ka_qmz_stats_dump.load();
    ka_qmz_stats_dump = 1;
    m_pipe.SetStatisticsBufferId(7);
    ASSERT_EQ(m_pipe.RunFrame(0), 0) << m_pipe.Error();
    ka_qmz_stats_dump = saved;
    EXPECT_GT(m_pipe.CacheBytes(), 0u);
    // Terminals 23 to 25 of the group are the motion-statistics outputs.
    const std::vector<std::string> files = root.CacheFiles();
    EXPECT_NE(std::find(files.begin(), files.end(), "dvs_fe_l1_bufid_7.bin"), files.end());
    EXPECT_EQ(files.size(), 3u);
    EXPECT_EQ(std::filesystem::file_size(root.Cache() / "dvs_fe_l1_bufid_7.bin"), 4800u);
    // With no statistics output in use there is nothing to decode, and the cache is left alone.
    for (uint32_t offset : {24u, 25u, 26u})
        Terminal(offset)->in_use = 0;
    ka_p2p_decode_cache_output untouched{reinterpret_cast<const uint8_t *>(this), 3};
    EXPECT_EQ(m_pipe.Controller().decodeStatistics(m_pipe.Iteration(), PsysDemoPipe::kStageUid, &untouched, -1), -64);
    EXPECT_EQ(untouched.length, 3u);
    for (uint32_t offset : {24u, 25u, 26u})
        Terminal(offset)->in_use = 1;
}
} // namespace
