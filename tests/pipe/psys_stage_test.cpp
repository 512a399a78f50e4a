// The PSYS stage on the simulated PSYS device: creation from the device's manifests, the frame road through
// execute and wait with the device's completions, and the faults the device can be made to show.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include <platform/sync.h>

#include "cipf/cipb.h"
#include "cipf/cipf_pipe.h"
#include "cipf/cipf_stage.h"
#include "cipf/terminal_base.h"
#include "cipr/ka_cipr_device.h"
#include "cipr/ka_err.h"
#include "pipe/zeb_stage.h"
#include "pipe_test_support.h"
#include "psys/psys_manifest.h"
#include "sim/psys/sim_psys_device.h"
#include "sim/psys/sim_psys_manifests.h"
#include "tools/orvexcam/psys_pipe.h"

namespace
{
using orvex::sim::PsysDevice;

// Command words and completion tokens of the queue requests, in the order the device saw them.
std::vector<uint32_t> Words(const PsysDevice &device, uint32_t request)
{
    std::vector<uint32_t> words;
    for (const auto &record : device.Requests())
        if (record.request == request)
        {
            uint32_t word = 0;
            std::memcpy(&word, record.argument.data() + (request == orvex::sim::kPsysCompletion ? 16 : 0), 4);
            words.push_back(word);
        }
    return words;
}

class PsysStageTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        m_device = PsysDevice::Create();
        ASSERT_NE(m_device, nullptr);
    }
    psys_stage_private *Private() const
    {
        return zeb_stage_private(m_pipe.Stage());
    }
    // A completion the stage's event receives as if the device had reported it.
    void File(uint64_t token)
    {
        uint64_t semaphore = Private()->issue_id;
        ASSERT_TRUE(ka_cipr_event_map_add(ka_cipr_get_event_map(), semaphore, token));
        ReleaseSemaphore(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(semaphore)), 1, nullptr);
    }

    ComPtr<PsysDevice> m_device;
    PsysDemoPipe m_pipe;
};

TEST_F(PsysStageTest, TenFramesThroughTheDemoPipe)
{
    ASSERT_EQ(m_pipe.Open(m_device.Get()), 0) << m_pipe.Error();
    EXPECT_EQ(m_pipe.RegisteredCount(), 6u);
    for (uint32_t frame = 0; frame < 10; ++frame)
        ASSERT_EQ(m_pipe.RunFrame(frame), 0) << m_pipe.Error();
    // The persistent process group starts once; every frame is one command of slot 0.
    std::vector<uint32_t> expected(11, 0);
    expected[0] = 32;
    EXPECT_EQ(Words(*m_device.Get(), orvex::sim::kPsysCommandQueue), expected);
    m_pipe.Close();
    // Destroy stops the group and forgets every command it had queued.
    EXPECT_EQ(Words(*m_device.Get(), orvex::sim::kPsysCommandQueue).back(), 33u);
    EXPECT_EQ(Words(*m_device.Get(), orvex::sim::kPsysCommandDestroy), (std::vector<uint32_t>{0, 32, 33}));
    EXPECT_EQ(m_device->BufferCount(), 0u);
}

TEST_F(PsysStageTest, CreationFollowsTheManifest)
{
    ASSERT_EQ(m_pipe.Open(m_device.Get()), 0) << m_pipe.Error();
    ka_cipf_stage *stage = m_pipe.Stage();
    ASSERT_EQ(ka_cipf_stage_get_terminal_count(stage), 6u);
    const uint32_t types[] = {KA_CIPF_TERMINAL_TYPE_FRAME_IN, KA_CIPF_TERMINAL_TYPE_FRAME_OUT,
                              KA_CIPF_TERMINAL_TYPE_PARAM_IN, KA_CIPF_TERMINAL_TYPE_PARAM_OUT,
                              KA_CIPF_TERMINAL_TYPE_PARAM_IN, KA_CIPF_TERMINAL_TYPE_PARAM_IN};
    for (uint32_t i = 0; i < 6; ++i)
    {
        ka_cipf_terminal *terminal = ka_cipf_stage_enumerate_terminals(stage, i);
        EXPECT_EQ(terminal->uid, PsysDemoPipe::kStageUid + 1 + i);
        EXPECT_EQ(terminal->type, types[i]);
        EXPECT_EQ(Private()->mapping[i].pg_index, i);
        EXPECT_NE(terminal_base_get_property_ref(terminal, ZEB_PROPERTY_BUFFER_RING), nullptr);
    }
    EXPECT_EQ(Private()->mapped_terminal_count, 6u);
    ka_cipf_terminal *input = m_pipe.StageInput();
    uint32_t largest = 0;
    ASSERT_EQ(ka_cipf_property_get_resolution_value(terminal_base_get_property_ref(input, ZEB_PROPERTY_MAX_FRAGMENT),
                                                    &largest),
              0);
    EXPECT_EQ(largest, (4096u << 16) | 3072u);
    EXPECT_NE(ka_cipf_stage_get_property_ref(stage, ZEB_PROPERTY_MANIFEST_COPY), nullptr);
    EXPECT_EQ(Private()->priority, 1u);
    EXPECT_EQ(Private()->event->config.timeout, 5000u);
}

TEST(PsysStageFragments, LargestFragmentWidthRoundsWithoutWrapping)
{
    const std::pair<uint16_t, uint16_t> cases[] = {
        {1000, 1024}, {4096, 4096}, {65472, 65472}, {65500, 65472}, {65535, 65472}};
    for (const auto &[width, rounded] : cases)
        EXPECT_EQ(zeb_stage_round_fragment_width(width), rounded) << width;
}

TEST_F(PsysStageTest, ManifestsWithMoreTerminalsThanTheTablesAreRefused)
{
    ka_qmz_manifest_description description = orvex::sim::PsysGroupDescription(187);
    std::vector<uint8_t> bytes = ka_qmz_manifest_build(description);
    ASSERT_FALSE(bytes.empty());
    // The device claims 40 terminals in a manifest that states its size.
    bytes[offsetof(ka_qmz_program_group_manifest, terminal_count)] = 40;
    m_device->ReplaceManifest(0, bytes);
    LogCapture log;
    EXPECT_NE(m_pipe.Open(m_device.Get()), 0);
    EXPECT_TRUE(log.Contains("no program group found for stage") || log.Contains("at most 32 are supported"));
}

TEST_F(PsysStageTest, FirstFrameTakesTheStartThenItsOwnCompletion)
{
    ASSERT_EQ(m_pipe.Open(m_device.Get()), 0) << m_pipe.Error();
    ASSERT_EQ(m_pipe.RunFrame(7), 0) << m_pipe.Error();
    EXPECT_EQ(Words(*m_device.Get(), orvex::sim::kPsysCompletion), (std::vector<uint32_t>{32, 0}));
    EXPECT_EQ(Private()->slots[0].busy, 0);
    EXPECT_EQ(Private()->persistent_state, 1u);
}

TEST_F(PsysStageTest, TokensThatNameNoFrameInFlightAreRefused)
{
    ASSERT_EQ(m_pipe.Open(m_device.Get()), 0) << m_pipe.Error();
    ASSERT_EQ(m_pipe.RunFrame(0), 0) << m_pipe.Error();
    struct Case
    {
        uint64_t token;
        const char *message;
    };
    const Case cases[] = {{40, "Higher ID than command max count!"}, {5, "Command with given id 5 is not active"}};
    uint32_t slot = 0;
    for (const Case &c : cases)
    {
        // The device's own completion of this frame never comes.
        m_device->DropCompletion(Words(*m_device.Get(), orvex::sim::kPsysCommandQueue).size());
        ASSERT_EQ(m_pipe.Execute(1), 0) << m_pipe.Error();
        ASSERT_TRUE(m_device->WaitIdle(2000));
        LogCapture log;
        File(c.token);
        EXPECT_EQ(m_pipe.Wait(), -ka_err_argument);
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
        // The refused wait answered for the frame, whose slot stays busy until its own token comes.
        EXPECT_NE(Private()->slots[slot].busy, 0);
        File(slot);
        ++slot;
    }
    // The next frame's wait takes the late token of slot 1 on its way and hands that slot back.
    ASSERT_EQ(m_pipe.RunFrame(9), 0) << m_pipe.Error();
    for (const psys_cmd_slot &s : Private()->slots)
        EXPECT_EQ(s.busy, 0);
    EXPECT_EQ(m_pipe.Wait(), -ka_err_not_found); // nothing left in flight
}

TEST_F(PsysStageTest, TheThirtyThirdFrameInFlightFindsNoSlot)
{
    ASSERT_EQ(m_pipe.Open(m_device.Get()), 0) << m_pipe.Error();
    for (uint32_t frame = 0; frame < 32; ++frame)
        ASSERT_EQ(m_pipe.Execute(frame), 0) << frame << ": " << m_pipe.Error();
    LogCapture log;
    EXPECT_EQ(m_pipe.Execute(32), -ka_err_full);
    EXPECT_TRUE(log.Contains("Maximum number of commands queued!"));
    for (uint32_t frame = 0; frame < 32; ++frame)
        ASSERT_EQ(m_pipe.Wait(), 0) << frame << ": " << m_pipe.Error();
    ASSERT_EQ(m_pipe.RunFrame(33), 0) << m_pipe.Error();
}

TEST_F(PsysStageTest, SeveralRunsStartAndStopEachRun)
{
    m_pipe.SetFragmentCount(2);
    ASSERT_EQ(m_pipe.Open(m_device.Get()), 0) << m_pipe.Error();
    ASSERT_EQ(m_pipe.RunFrame(0), 0) << m_pipe.Error();
    const std::vector<uint32_t> sequence = {32, 0, 33, 32, 0, 33};
    EXPECT_EQ(Words(*m_device.Get(), orvex::sim::kPsysCommandQueue), sequence);
    EXPECT_EQ(Words(*m_device.Get(), orvex::sim::kPsysCompletion), sequence);
    EXPECT_EQ(Private()->persistent_state, 2u);
    ASSERT_EQ(m_pipe.RunFrame(1), 0) << m_pipe.Error();
}

TEST_F(PsysStageTest, AStageThatNeverRanSendsNothingAtDestroy)
{
    ASSERT_EQ(m_pipe.Open(m_device.Get()), 0) << m_pipe.Error();
    m_pipe.Close();
    EXPECT_TRUE(Words(*m_device.Get(), orvex::sim::kPsysCommandQueue).empty());
    EXPECT_TRUE(Words(*m_device.Get(), orvex::sim::kPsysCommandDestroy).empty());
}

TEST_F(PsysStageTest, ALateCompletionReleasesItsSlotAndTheNextWaitGetsItsOwnFrame)
{
    m_pipe.SetTimeout(50);
    ASSERT_EQ(m_pipe.Open(m_device.Get()), 0) << m_pipe.Error();
    ASSERT_EQ(m_pipe.RunFrame(0), 0) << m_pipe.Error();
    // Command 2 is frame 1's: it completes 300 ms late.
    m_device->DelayCompletion(2, 300);
    ASSERT_EQ(m_pipe.Execute(1), 0);
    EXPECT_EQ(m_pipe.Wait(), -2);
    EXPECT_NE(Private()->slots[0].busy, 0); // the device may still use the frame's buffers
    m_pipe.SetTimeout(0);
    ka_cipr_psys_event_config config{};
    ka_cipr_psys_get_event_config(Private()->event, &config);
    config.timeout = 2000;
    ka_cipr_psys_set_event_config(Private()->event, &config);
    ASSERT_EQ(m_pipe.Execute(2), 0) << m_pipe.Error();
    EXPECT_EQ(Private()->slots[1].busy, 1);
    // Frame 1's token comes first and only hands slot 0 back; the wait answers with frame 2's own token.
    ASSERT_EQ(m_pipe.Wait(), 0) << m_pipe.Error();
    EXPECT_EQ(m_pipe.CheckOutput(2), 0) << m_pipe.Error();
    EXPECT_EQ(Private()->slots[0].busy, 0);
    EXPECT_EQ(Private()->slots[1].busy, 0);
}

TEST_F(PsysStageTest, AnErrorWordFailsTheFrameAfterTheBuffersGoBack)
{
    ASSERT_EQ(m_pipe.Open(m_device.Get()), 0) << m_pipe.Error();
    m_device->SetErrorWord(1, 0x77);
    ASSERT_EQ(m_pipe.Execute(0), 0);
    LogCapture log;
    EXPECT_EQ(m_pipe.Wait(), -ka_err_not_found);
    EXPECT_TRUE(log.Contains("frame command 0 failed on the device (error 119)"));
    EXPECT_EQ(Private()->slots[0].busy, 0);
    ASSERT_EQ(m_pipe.RunFrame(1), 0) << m_pipe.Error();
}

TEST_F(PsysStageTest, AFrameWithoutOneOfItsBuffersIsNotQueued)
{
    ASSERT_EQ(m_pipe.Open(m_device.Get()), 0) << m_pipe.Error();
    ASSERT_EQ(m_pipe.RunFrame(0), 0) << m_pipe.Error();
    size_t queued = Words(*m_device.Get(), orvex::sim::kPsysCommandQueue).size();
    // Bind every buffer, then take the cached-parameter terminal's away.
    ka_cipf_terminal *parameters = ka_cipf_stage_enumerate_terminals(m_pipe.Stage(), 2);
    ASSERT_EQ(m_pipe.Execute(1), 0);
    ASSERT_EQ(m_pipe.Wait(), 0);
    parameters->current_buffer = nullptr;
    LogCapture log;
    EXPECT_EQ(ka_cipf_stage_execute(m_pipe.Stage()), -ka_err_not_found);
    EXPECT_TRUE(log.Contains("no buffer in terminal 2"));
    EXPECT_EQ(Words(*m_device.Get(), orvex::sim::kPsysCommandQueue).size(), queued + 1);
    EXPECT_EQ(Private()->slots[0].busy, 0);
    ASSERT_EQ(m_pipe.RunFrame(2), 0) << m_pipe.Error();
}
} // namespace
