// The PSYS stage on the simulated PSYS device: creation from the device's manifests, the frame road through
// execute and wait with the device's completions, and the faults the device can be made to show.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include <platform/sync.h>

#include "cipf/cipb.h"
#include "cipf/cipf_connection.h"
#include "cipf/cipf_pipe.h"
#include "cipf/cipf_stage.h"
#include "cipf/terminal_base.h"
#include "cipr/ka_cipr_device.h"
#include "cipr/ka_err.h"
#include "pipe/zeb_stage.h"
#include "pipe_test_support.h"
#include "psys/psys_kernel_bitmap.h"
#include "psys/psys_manifest.h"
#include "psys/psys_process_group.h"
#include "psys/psys_terminal.h"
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
    EXPECT_EQ(m_pipe.RegisteredCount(), 15u);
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
    // The terminals that carry nothing (manifest 9 to 11 and 13 to 19) are left out; the statistics grids (5 to
    // 7), the lens-shading grid (8), the infrared output (12) and the feedback pairs keep their uids. The pipe
    // leaves the infrared output out, so it has no place in the process group and those behind it close up.
    ASSERT_EQ(ka_cipf_stage_get_terminal_count(stage), 16u);
    const uint32_t types[] = {
        KA_CIPF_TERMINAL_TYPE_FRAME_IN,  KA_CIPF_TERMINAL_TYPE_FRAME_OUT, KA_CIPF_TERMINAL_TYPE_PARAM_IN,
        KA_CIPF_TERMINAL_TYPE_PARAM_OUT, KA_CIPF_TERMINAL_TYPE_PARAM_IN,  KA_CIPF_TERMINAL_TYPE_PARAM_OUT,
        KA_CIPF_TERMINAL_TYPE_PARAM_OUT, KA_CIPF_TERMINAL_TYPE_PARAM_OUT, KA_CIPF_TERMINAL_TYPE_PARAM_IN,
        KA_CIPF_TERMINAL_TYPE_FRAME_OUT, KA_CIPF_TERMINAL_TYPE_PARAM_IN,  KA_CIPF_TERMINAL_TYPE_PARAM_IN,
        KA_CIPF_TERMINAL_TYPE_PARAM_IN,  KA_CIPF_TERMINAL_TYPE_PARAM_OUT, KA_CIPF_TERMINAL_TYPE_PARAM_OUT,
        KA_CIPF_TERMINAL_TYPE_PARAM_OUT};
    for (uint32_t i = 0; i < 16; ++i)
    {
        SCOPED_TRACE(i);
        ka_cipf_terminal *terminal = ka_cipf_stage_enumerate_terminals(stage, i);
        const uint32_t manifest = i < 9 ? i : i == 9 ? orvex::sim::kPsysIrTerminal : i + 10;
        EXPECT_EQ(terminal->uid, PsysDemoPipe::kStageUid + 1 + manifest);
        EXPECT_EQ(terminal->type, types[i]);
        EXPECT_EQ(Private()->mapping[i].pg_index, i < 9 ? i : i == 9 ? ZEB_STAGE_NO_INDEX : i - 1);
        EXPECT_NE(terminal_base_get_property_ref(terminal, ZEB_PROPERTY_BUFFER_RING), nullptr);
    }
    EXPECT_EQ(Private()->mapped_terminal_count, 15u);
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

// A frame whose completion the device never sends: the later frame's wait answers for the later frame, whose
// completion came; once the stage's time-out has passed since the lost frame was queued (and not a millisecond
// before) it is overdue, and its cancel makes the device complete it, as cancelled: its own wait then hands its
// buffers back and fails it.
TEST_F(PsysStageTest, ANeverCompletedFrameIsOverdueAfterTheTimeOutAndItsCancelEndsIt)
{
    m_pipe.SetTimeout(1000);
    ASSERT_EQ(m_pipe.Open(m_device.Get()), 0) << m_pipe.Error();
    ASSERT_EQ(m_pipe.RunFrame(0), 0) << m_pipe.Error();
    ka_cipf_stage *stage = m_pipe.Stage();
    // Command 2 is frame 1's, command 3 frame 2's.
    m_device->DropCompletion(2);
    const uint64_t before = zeb_stage_clock_ms();
    ASSERT_EQ(m_pipe.Execute(1), 0) << m_pipe.Error();
    ASSERT_EQ(m_pipe.Execute(2), 0) << m_pipe.Error();
    ASSERT_TRUE(m_device->WaitIdle(2000));
    ASSERT_EQ(m_pipe.Wait(), 0) << m_pipe.Error();
    EXPECT_EQ(m_pipe.CheckOutput(2), 0) << m_pipe.Error();
    EXPECT_NE(Private()->slots[0].busy, 0);
    EXPECT_EQ(Private()->slots[1].busy, 0);
    EXPECT_EQ(Private()->slots[1].overdue_at_ms, 0u);
    const uint64_t at = Private()->slots[0].overdue_at_ms;
    EXPECT_GE(at, before + 1000);
    EXPECT_LE(at, zeb_stage_clock_ms() + 1000);
    EXPECT_EQ(zeb_stage_next_overdue(stage), at);
    EXPECT_FALSE(zeb_stage_has_overdue(stage, at - 1));
    EXPECT_EQ(zeb_stage_cancel_overdue(stage, at - 1), 0u);
    EXPECT_TRUE(zeb_stage_has_overdue(stage, at));
    EXPECT_TRUE(Words(*m_device.Get(), orvex::sim::kPsysCommandCancel).empty());
    LogCapture log;
    EXPECT_EQ(zeb_stage_cancel_overdue(stage, at), 1u);
    EXPECT_TRUE(log.Contains("command 0 of stage with PG ID"));
    EXPECT_EQ(Words(*m_device.Get(), orvex::sim::kPsysCommandCancel), (std::vector<uint32_t>{0}));
    // Its time-out starts again: a cancel the device did not answer would be sent again.
    EXPECT_FALSE(zeb_stage_has_overdue(stage, at));
    EXPECT_TRUE(zeb_stage_has_overdue(stage, at + 1000));
    EXPECT_EQ(zeb_stage_next_overdue(stage), at + 1000);
    ASSERT_TRUE(m_device->WaitIdle(2000));
    EXPECT_EQ(m_pipe.Wait(), -ka_err_not_found);
    for (const psys_cmd_slot &slot : Private()->slots)
    {
        EXPECT_EQ(slot.busy, 0);
        EXPECT_EQ(slot.overdue_at_ms, 0u);
    }
    EXPECT_FALSE(zeb_stage_has_overdue(stage, at + 1000));
    EXPECT_EQ(zeb_stage_next_overdue(stage), 0u);
    // The stage goes on.
    ASSERT_EQ(m_pipe.RunFrame(3), 0) << m_pipe.Error();
}

TEST_F(PsysStageTest, OnlyPsysStagesAreLookedAtForOverdueFrames)
{
    ka_cipf_stage *other = ka_cipf_stage_create();
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(zeb_stage_has_overdue(other, ~0ull));
    EXPECT_EQ(zeb_stage_cancel_overdue(other, ~0ull), 0u);
    EXPECT_EQ(zeb_stage_next_overdue(other), 0u);
    EXPECT_EQ(zeb_stage_next_overdue(nullptr), 0u);
    EXPECT_FALSE(zeb_stage_has_overdue(nullptr, ~0ull));
    EXPECT_EQ(zeb_stage_cancel_overdue(nullptr, ~0ull), 0u);
    ka_cipf_stage_destroy(other);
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

namespace
{
ka_cipf_property *U32(uint32_t value)
{
    ka_cipf_property *property = ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_UINT32);
    ka_cipf_property_set_uint32_value(property, value);
    return property;
}

ka_cipf_property *I32(int32_t value)
{
    ka_cipf_property *property = ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_INT32);
    ka_cipf_property_set_int32_value(property, value);
    return property;
}

ka_cipf_property *Bytes(uint32_t uid, const void *data, uint32_t size)
{
    ka_cipf_property *property = ka_cipf_property_create();
    ka_cipf_property_set_payload_uid(property, uid);
    ka_cipf_property_allocate_payload(property, size);
    ka_cipf_property_write_payload(property, data, size);
    return property;
}

int32_t SetStage(ka_cipf_stage *stage, uint32_t uid, ka_cipf_property *property)
{
    int32_t status = _psys_stage_set_property(stage, uid, property);
    ka_cipf_property_destroy(property);
    return status;
}

TEST_F(PsysStageTest, OperationModeFragmentCountAndRouting)
{
    ASSERT_EQ(m_pipe.Open(m_device.Get()), 0) << m_pipe.Error();
    ka_cipf_stage *stage = m_pipe.Stage();
    LogCapture log;
    EXPECT_EQ(SetStage(stage, ZEB_PROPERTY_OPMODE, U32(3)), -ka_err_argument);
    EXPECT_TRUE(log.Contains("unknown operation mode 3!"));
    ASSERT_EQ(SetStage(stage, ZEB_PROPERTY_OPMODE, U32(5)), 0);
    EXPECT_EQ(ka_cipf_stage_get_terminal_count(stage), 17u);
    EXPECT_NE(ka_cipf_stage_get_terminal_by_uid(stage, 0x50530000u | 187u), nullptr);
    // Behind the left-out infrared output.
    EXPECT_EQ(Private()->mapping[16].pg_index, 15u);
    uint32_t mode = 0;
    ASSERT_EQ(ka_cipf_property_get_uint32_value(ka_cipf_stage_get_property_ref(stage, ZEB_PROPERTY_OPMODE), &mode), 0);
    EXPECT_EQ(mode, 5u);
    EXPECT_EQ(SetStage(stage, ZEB_PROPERTY_OPMODE, U32(1)), -2);
    EXPECT_TRUE(log.Contains("operation mode already set!"));

    EXPECT_EQ(SetStage(stage, ZEB_PROPERTY_FRAGMENT_COUNT, U32(65)), -ka_err_argument);
    EXPECT_TRUE(log.Contains("Cannot set fragment count 65, maximum is 64!"));
    // The parameter block was made with one fragment at registration.
    EXPECT_EQ(SetStage(stage, ZEB_PROPERTY_FRAGMENT_COUNT, U32(4)), -2);
    EXPECT_TRUE(log.Contains("PG params already created, cannot change fragment count!"));
    EXPECT_EQ(SetStage(stage, ZEB_PROPERTY_FRAGMENT_COUNT, U32(1)), 0);

    const uint8_t routing[2] = {0x01, 0x80};
    ASSERT_EQ(SetStage(stage, ZEB_PROPERTY_ROUTING_BITMAP, Bytes(ZEB_PROPERTY_ROUTING_BITMAP, routing, 2)), 0);
    ka_qmz_routing_bitmap expected{};
    expected.data[0] = 0x8001;
    EXPECT_EQ(std::memcmp(&Private()->routing, &expected, sizeof(expected)), 0);
}

TEST_F(PsysStageTest, RemovingATerminalsKernelsDisablesItAndTheIndicesCloseUp)
{
    ASSERT_EQ(m_pipe.Open(m_device.Get()), 0) << m_pipe.Error();
    ka_cipf_stage *stage = m_pipe.Stage();
    const ka_qmz_kernel_bitmap none{};
    ASSERT_EQ(SetStage(stage, ZEB_PROPERTY_KERNEL_DISABLE, Bytes(ZEB_PROPERTY_KERNEL_DISABLE, &none, sizeof(none))), 0);
    EXPECT_EQ(Private()->mapped_terminal_count, 15u);
    // The cached-parameter output carries kernel 38 and the AE statistics (kernel 54) of group 187; the cached
    // input also carries the group's input kernel, without which the group has no frame to run on.
    ka_cipf_terminal *parameters = ka_cipf_stage_enumerate_terminals(stage, 3);
    ka_cipf_property *disable = ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_UINT32);
    ASSERT_EQ(_psys_set_terminal_property(parameters, ZEB_PROPERTY_KERNEL_DISABLE, disable), 0);
    ka_cipf_property_destroy(disable);
    EXPECT_EQ(parameters->enabled, 0);
    EXPECT_EQ(Private()->mapping[3].terminal, nullptr);
    EXPECT_EQ(Private()->mapping[3].pg_index, ZEB_STAGE_NO_INDEX);
    EXPECT_EQ(Private()->mapping[4].pg_index, 3u);
    EXPECT_EQ(Private()->mapping[5].pg_index, 4u);
    EXPECT_EQ(Private()->mapped_terminal_count, 14u);
    EXPECT_EQ(ka_qmz_kernel_bitmap_is_set(Private()->stage_kernels, 54), 0u);
}

TEST_F(PsysStageTest, FormatsGiveElementBitsAndPrecision)
{
    ASSERT_EQ(m_pipe.Open(m_device.Get()), 0) << m_pipe.Error();
    ka_cipf_terminal *input = m_pipe.StageInput();
    struct Case
    {
        uint32_t fourcc;
        int32_t status;
        uint8_t bits;
        uint8_t precision;
    };
    // 'CSYI' is the frame the controller gives a TNR reference without a format of its own; 'bV0G' has bits per
    // pixel but no precision.
    const Case cases[] = {{FourCC("CN12"), 0, 8, 8},
                          {FourCC("P010"), 0, 16, 10},
                          {FourCC("GR1C"), 0, 16, 10},
                          {FourCC("CSYI"), 0, 8, 8},
                          {FourCC("bV0G"), -2, 0, 0},
                          {FourCC("ZZZZ"), -ka_err_argument, 0, 0}};
    for (const Case &c : cases)
    {
        LogCapture log;
        const ka_cipf_frame_format format{256, 48, c.fourcc, 512, 10};
        EXPECT_EQ(_psys_set_format(input, &format), c.status) << c.fourcc;
        if (c.status == -2)
        {
            EXPECT_TRUE(log.Contains("Precision for format")) << c.fourcc;
            continue;
        }
        if (c.status != 0)
        {
            EXPECT_TRUE(log.Contains("No QMZ frame format type matching the given 4CC.ZZZZ"));
            continue;
        }
        auto *descriptor = static_cast<ka_qmz_frame_descriptor *>(
            terminal_base_get_property_ref(input, ZEB_PROPERTY_FRAME_DESCRIPTOR)->payload.pointer);
        EXPECT_EQ(descriptor->bits_per_pixel, c.bits) << c.fourcc;
        EXPECT_EQ(descriptor->frame_attribute, c.precision) << c.fourcc;
    }
    // A link id the process group cannot carry fails the next update.
    LogCapture log;
    ka_cipf_property *link = U32(12);
    ASSERT_EQ(terminal_base_assign_property(input, ZEB_PROPERTY_LINK_ID, link), 0);
    ka_cipf_property_destroy(link);
    EXPECT_EQ(_update_terminal_parameters(input), -ka_err_argument);
    EXPECT_TRUE(log.Contains("Using undefined link-id : 12"));
}

TEST_F(PsysStageTest, FragmentsOfAProcessGroupTerminal)
{
    EXPECT_EQ(_get_fragment_offset(150, 15, 47), 282u);
    EXPECT_EQ(_get_fragment_offset(100, 10, 20), 125u);
    ASSERT_EQ(m_pipe.Open(m_device.Get()), 0) << m_pipe.Error();
    ka_qmz_terminal *output = ka_qmz_process_group_get_terminal(Private()->public_pg, 1);
    ASSERT_NE(output, nullptr);
    ka_qmz_frame_descriptor *frame = ka_qmz_data_terminal_get_frame_descriptor(output);
    frame->frame_format_type = 5;
    frame->bits_per_pixel = 8;
    frame->stride = 4096;
    // An output fragment that runs past the line is cut at its end.
    const uint16_t fragment[4] = {1536, 16, 3000, 0};
    ASSERT_EQ(_configure_single_fragment(output, 0, fragment), 0);
    ka_qmz_fragment_descriptor *written = ka_qmz_data_terminal_get_fragment_descriptor(output, 0);
    EXPECT_EQ(written->width, 1096u);
    EXPECT_EQ(written->x, 3000u);
    EXPECT_EQ(written->line_offset, 3000u);
    LogCapture log;
    const uint16_t two[8] = {};
    ka_cipf_property *descriptors = Bytes(ZEB_PROPERTY_FRAGMENT_DESCRIPTORS, two, sizeof(two));
    EXPECT_EQ(_psys_set_terminal_property(m_pipe.StageInput(), ZEB_PROPERTY_FRAGMENT_DESCRIPTORS, descriptors),
              -ka_err_argument);
    ka_cipf_property_destroy(descriptors);
    EXPECT_TRUE(log.Contains("Fragment descriptor size mismatch!"));
}

TEST_F(PsysStageTest, AHandleFrameBufferReachesTheDeviceWhole)
{
    ASSERT_EQ(m_pipe.Open(m_device.Get()), 0) << m_pipe.Error();
    std::vector<uint8_t> plane(PsysDemoPipe::kFrameBytes);
    BufferPtr buffer(ka_cipf_buffer_create());
    ASSERT_EQ(ka_cipf_buffer_allocate_payload(buffer.get(), sizeof(ka_cipf_frame)), 0);
    buffer->payload_tag = KA_CIPF_BUFFER_TAG_FRAME;
    auto *frame = static_cast<ka_cipf_frame *>(buffer->payload);
    std::memset(frame, 0, sizeof(*frame));
    const uint32_t handle_marker = 2;
    std::memcpy(frame->description + 32, &handle_marker, 4);
    frame->plane_count = 1;
    frame->planes[0] = {0, PsysDemoPipe::kFrameBytes, plane.data()};
    ka_cipf_terminal *input = m_pipe.StageInput();
    ASSERT_EQ(ka_cipf_buffer_add_reference(buffer.get(), KA_CIPF_REFERENCE_TERMINAL, input), 0);
    m_device->ClearRequests();
    ASSERT_EQ(_psys_register_buffer(input, buffer.get()), 0);
    void *os = nullptr;
    ASSERT_EQ(ka_cipf_buffer_query_reference(buffer.get(), KA_CIPF_REFERENCE_PLATFORM, &os), 0);
    EXPECT_EQ(static_cast<ka_cipr_buffer *>(os)->device_id, KA_CIPR_PSYS_DEVICE_ID);
    // The allocation named the memory by the frame's whole pointer, not its low 32 bits.
    auto requests = m_device->Requests();
    ASSERT_FALSE(requests.empty());
    uint64_t user = 0;
    std::memcpy(&user, requests[0].argument.data() + 8, 8);
    EXPECT_EQ(user, reinterpret_cast<uintptr_t>(plane.data()));
    ASSERT_EQ(_psys_unregister_buffer(input, buffer.get()), 0);
    // A buffer never registered is left as it is.
    EXPECT_EQ(_psys_unregister_buffer(input, buffer.get()), 0);
}
} // namespace

namespace
{
TEST_F(PsysStageTest, TheFactoryReadsOneProgramGroupForAStage)
{
    ASSERT_EQ(m_pipe.Open(m_device.Get()), 0) << m_pipe.Error();
    ka_cipr_psys_context *context = Private()->context;
    zeb_pgf_program_group record{};
    LogCapture log;
    EXPECT_EQ(zeb_pgf_get_program_group(context, 0x00BD4730, &record, 99), -ka_err_argument);
    EXPECT_TRUE(log.Contains("no program group with index 99!"));
    EXPECT_EQ(zeb_pgf_get_program_group(nullptr, 0x00BD4730, &record, 1), -ka_err_argument);
    ASSERT_EQ(zeb_pgf_get_program_group(context, 0x00BD4730, &record, 1), 0);
    EXPECT_EQ(ka_qmz_manifest_get_id(record.manifest), 189);
    EXPECT_EQ(record.terminal_uids[0], 0x00BD4731u);
    EXPECT_EQ(record.terminal_uids[4], 0x00BD4735u);
    ka_cipr_buffer_destroy(record.manifest_buffer);

    // A manifest whose stored size is not the size the device reports.
    std::vector<uint8_t> bytes = ka_qmz_manifest_build(orvex::sim::PsysGroupDescription(189));
    bytes[offsetof(ka_qmz_program_group_manifest, size)] ^= 0x10;
    m_device->ReplaceManifest(1, bytes);
    EXPECT_EQ(zeb_pgf_get_program_group(context, 0x00BD4730, &record, 1), -ka_err_not_found);
    EXPECT_TRUE(log.Contains("size mismatch in manifest index 1, ID: 189!"));
}

TEST_F(PsysStageTest, ALinkBetweenTwoStagesBecomesADataBarrier)
{
    ASSERT_EQ(m_pipe.Open(m_device.Get()), 0) << m_pipe.Error();
    PipePtr pipe(ka_cipf_pipe_create());
    ka_cipf_stage *producer = ka_cipb_create_stage(m_pipe.Builder(), pipe.get(), 0x00BD4730);
    ka_cipf_stage *consumer = ka_cipb_create_stage(m_pipe.Builder(), pipe.get(), 0x00C44730);
    ka_cipf_stage *other = ka_cipb_create_stage(m_pipe.Builder(), pipe.get(), 0x00BC4730);
    ASSERT_NE(producer, nullptr);
    ASSERT_NE(consumer, nullptr);
    ASSERT_NE(other, nullptr);
    ka_cipf_terminal *out = ka_cipf_stage_get_output_terminal(producer, 0);
    ka_cipf_terminal *in = ka_cipf_stage_get_input_terminal(consumer, 0);
    ASSERT_EQ(ka_cipf_pipe_connect(pipe.get(), producer, out, consumer, in, KA_CIPF_CONNECTION_SOURCE_HOSTS), 0);
    for (ka_cipf_terminal *terminal : {out, in})
    {
        ka_cipf_property *link = U32(3);
        ASSERT_EQ(terminal_base_assign_property(terminal, ZEB_PROPERTY_LINK_ID, link), 0);
        ka_cipf_property_destroy(link);
    }
    ASSERT_EQ(_psys_stage_load(producer), 0);
    EXPECT_NE(terminal_base_get_property_ref(out, ZEB_PROPERTY_DATA_BARRIER), nullptr);
    EXPECT_EQ(producer->wait, nullptr);
    EXPECT_EQ(zeb_stage_private(consumer)->upstream, producer);
    // A second producer for the same consumer is refused.
    ka_cipf_property *wait = ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_UINT64);
    ka_cipf_property_set_uint64_value(wait, reinterpret_cast<uintptr_t>(other));
    LogCapture log;
    EXPECT_EQ(_psys_set_terminal_property(in, ZEB_PROPERTY_WAIT_OP, wait), -ka_err_argument);
    EXPECT_TRUE(log.Contains("Only one incoming connection using data barrier is allowed!"));
    ka_cipf_property_destroy(wait);
    ka_cipf_stage_destroy(other);
}
} // namespace

// The time-out a client sets is the completion event's, as given: the pipeline's 300 s and its 30,000 s for the slow
// platform included; a negative one is refused.
TEST_F(PsysStageTest, CompletionTimeOutsAreTakenAsGiven)
{
    ASSERT_EQ(m_pipe.Open(m_device.Get()), 0) << m_pipe.Error();
    ka_cipf_stage *stage = m_pipe.Stage();
    const struct
    {
        int32_t requested;
        int32_t status;
        uint32_t timeout; // the completion event's afterwards
    } cases[] = {
        {100, 0, 100}, {300000, 0, 300000},       {30000000, 0, 30000000}, {0x7FFFFFFF, 0, 0x7FFFFFFF},
        {0, 0, 0},     {-1, -ka_err_argument, 0}, // refused: the time-out stays
    };
    for (const auto &c : cases)
    {
        EXPECT_EQ(SetStage(stage, ZEB_PROPERTY_TIMEOUT, I32(c.requested)), c.status) << c.requested;
        ka_cipr_psys_event_config config{};
        ASSERT_EQ(ka_cipr_psys_get_event_config(Private()->event, &config), 0);
        EXPECT_EQ(config.timeout, c.timeout) << c.requested;
    }
}
