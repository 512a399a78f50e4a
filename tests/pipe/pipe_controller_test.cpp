#include "pipe/pipe_controller.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/cipf/pipe_test_backend.h"

namespace
{
TEST(ZebPipeController, EverySlotButInitAndDestroyRefusesWithoutHandle)
{
    ZebPipeController controller;
    ka_p2p_param_buffer block{};
    ka_p2p_decode_cache_output cache{};
    uint32_t state = 7;
    const std::vector<std::pair<const char *, std::function<int32_t()>>> slots = {
        {"addBuffer", [&] { return controller.addBuffer(nullptr); }},
        {"registerBuffer", [&] { return controller.registerBuffer(nullptr); }},
        {"configureStageV2", [&] { return controller.configureStageV2(1, nullptr, nullptr); }},
        {"configureStage", [&] { return controller.configureStage(1, nullptr, &block); }},
        {"configureStagesV2", [&] { return controller.configureStagesV2(nullptr, nullptr); }},
        {"configureStages", [&] { return controller.configureStages(nullptr, &block); }},
        {"decodeStatistics", [&] { return controller.decodeStatistics(nullptr, 1, &cache, -1); }},
        {"identifyProperty", [&] { return controller.identifyProperty(nullptr); }},
        {"identifyStage", [&] { return controller.identifyStage(1, &state); }},
        {"prepareStageV2", [&] { return controller.prepareStageV2(1, nullptr); }},
        {"prepareStage", [&] { return controller.prepareStage(1, &block); }},
    };
    for (const auto &[name, call] : slots)
    {
        LogCapture log;
        EXPECT_EQ(call(), -2) << name;
        EXPECT_TRUE(log.Contains("pipe controller not initialized")) << name;
    }
    EXPECT_EQ(state, 7u);
    controller.destroy();
    EXPECT_EQ(controller.Handle(), nullptr);
}

TEST(ZebPipeController, InitTakesTheControllerAndDestroyReleasesIt)
{
    PipePtr pipe(ka_cipf_pipe_create());
    ZebPipeController controller;
    ASSERT_EQ(controller.init(pipe.get()), 0);
    ASSERT_NE(controller.Handle(), nullptr);
    uint32_t state = 9;
    LogCapture log;
    // A stage the pipe does not have: the forwarded status, and the state written whatever the status.
    EXPECT_EQ(controller.identifyStage(0x00BB4730, &state), -32);
    EXPECT_EQ(state, 0u);
    EXPECT_TRUE(log.Contains("no such stage in the pipe!"));
    ka_p2p_decode_cache_output cache{};
    // Both decoding forms answer for an unknown stage the same way.
    EXPECT_EQ(controller.decodeStatistics(nullptr, 0x00BB4730, &cache, -1), -32);
    EXPECT_EQ(controller.decodeStatistics(nullptr, 0x00BB4730, &cache, 0), -32);
    controller.destroy();
    EXPECT_EQ(controller.Handle(), nullptr);
    controller.destroy();
}

// A multi-frame stage stand-in: frame input and output and a parameter input under the stage's uids.
class PlexaControllerTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        m_pipe.reset(ka_cipf_pipe_create());
        ka_cipf_stage *source = MakeTestStage(0x58000000, 0, 1, false);
        m_stage = MakeTestStage(PLEXA_PIPE_CONTROLLER_STAGE_UID, 1, 1);
        m_parameter = terminal_base_create(m_stage, 0x0064455B, KA_CIPF_TERMINAL_TYPE_PARAM_IN);
        ka_cipf_stage *sink = MakeTestStage(0x59000000, 1, 0);
        ASSERT_EQ(Connect(m_pipe.get(), source, 0, m_stage, 0), 0);
        ASSERT_EQ(Connect(m_pipe.get(), m_stage, 0, sink, 0), 0);
        ASSERT_EQ(m_controller.init(m_pipe.get()), 0);
        m_iterator.reset(ka_cipf_iterator_create(m_pipe.get()));
        ASSERT_NE(m_iterator, nullptr);
    }
    void TearDown() override
    {
        m_controller.destroy();
    }
    // A buffer of a terminal, as the pipe's requirements hand them out.
    BufferPtr Buffer(ka_cipf_terminal *terminal, uint32_t payload_size)
    {
        BufferPtr buffer(ka_cipf_buffer_create());
        ka_cipf_association association{};
        ka_cipf_terminal_get_association(terminal, &association);
        ka_cipf_buffer_set_association(buffer.get(), association);
        ka_cipf_buffer_add_reference(buffer.get(), KA_CIPF_REFERENCE_TERMINAL, terminal);
        m_memory.emplace_back(payload_size, 0);
        buffer->payload_tag = terminal->uid;
        buffer->payload = m_memory.back().data();
        buffer->payload_size = payload_size;
        buffer->borrowed = 1;
        return buffer;
    }
    ka_cipf_iteration *Iteration()
    {
        return ka_cipf_iterator_get_first(m_iterator.get());
    }

    PipePtr m_pipe;
    IteratorPtr m_iterator;
    ka_cipf_stage *m_stage = nullptr;
    ka_cipf_terminal *m_parameter = nullptr;
    PlexaPipeController m_controller;
    std::vector<std::vector<uint8_t>> m_memory;
};

// A parameter block of records {uuid, size, 16 reserved bytes, data}.
std::vector<uint8_t> Block(const std::vector<std::pair<uint32_t, uint32_t>> &records)
{
    std::vector<uint8_t> block;
    for (const auto &[uuid, size] : records)
    {
        std::vector<uint8_t> record(size < 8 ? 8 : size, 0x5A);
        std::memcpy(record.data(), &uuid, 4);
        std::memcpy(record.data() + 4, &size, 4);
        block.insert(block.end(), record.begin(), record.end());
    }
    return block;
}

TEST_F(PlexaControllerTest, IdentifyRecordsAStageOnceWithItsTerminals)
{
    uint32_t state = 0;
    ASSERT_EQ(m_controller.identifyStage(PLEXA_PIPE_CONTROLLER_STAGE_UID, &state), 0);
    EXPECT_EQ(state, 1u);
    ASSERT_EQ(m_controller.identifyStage(PLEXA_PIPE_CONTROLLER_STAGE_UID, &state), 0);
    EXPECT_EQ(state, 1u);
    PlexaCtrlStage *record = m_controller.getCtrlStageByUid(PLEXA_PIPE_CONTROLLER_STAGE_UID);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->terminal_count, 3u);
    PlexaCtrlTerminal *parameter = PlexaPipeController::getCtrlTerminalByUid(record, 0x0064455B);
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(parameter->terminal_type, uint32_t{KA_CIPF_TERMINAL_TYPE_PARAM_IN});
    EXPECT_EQ(parameter->in_use, 0);
    LogCapture log;
    EXPECT_EQ(m_controller.identifyStage(0x12345678, &state), -32);
    EXPECT_TRUE(log.Contains("no such stage in the pipe!"));
    EXPECT_EQ(m_controller.identifyStage(PLEXA_PIPE_CONTROLLER_STAGE_UID, nullptr), -32);
}

TEST_F(PlexaControllerTest, IdentifyPropertySizesTheParameterRecordOnlyForTheMultiFrameStage)
{
    PropertyPtr property(ka_cipf_property_create());
    ka_cipf_property_set_association(property.get(), {0x59000000, 0, 0});
    LogCapture log;
    EXPECT_EQ(m_controller.identifyProperty(property.get()), -32);
    EXPECT_TRUE(log.Contains("failed to get the stage!"));
}

TEST_F(PlexaControllerTest, AddBufferKeepsParameterBuffersAndIgnoresFrames)
{
    uint32_t state = 0;
    ASSERT_EQ(m_controller.identifyStage(PLEXA_PIPE_CONTROLLER_STAGE_UID, &state), 0);
    PlexaCtrlStage *record = m_controller.getCtrlStageByUid(PLEXA_PIPE_CONTROLLER_STAGE_UID);
    BufferPtr frame = Buffer(ka_cipf_stage_get_input_terminal(m_stage, 0), 64);
    BufferPtr parameter = Buffer(m_parameter, PLEXA_PARAMETER_DATA_SIZE);
    LogCapture log;
    EXPECT_EQ(m_controller.addBuffer(frame.get()), 0);
    EXPECT_EQ(record->terminals[0].in_use, 0);
    EXPECT_EQ(ka_cipf_buffer_ring_count(record->terminals[0].ring), 0u);
    EXPECT_EQ(m_controller.addBuffer(parameter.get()), 0);
    PlexaCtrlTerminal *terminal = PlexaPipeController::getCtrlTerminalByUid(record, 0x0064455B);
    EXPECT_EQ(terminal->in_use, 1);
    EXPECT_EQ(ka_cipf_buffer_ring_count(terminal->ring), 1u);
    EXPECT_EQ(m_controller.addBuffer(nullptr), -32);
    BufferPtr stray(ka_cipf_buffer_create());
    EXPECT_EQ(m_controller.addBuffer(stray.get()), -2);
}

struct RecordCase
{
    const char *name;
    std::vector<std::pair<uint32_t, uint32_t>> records;
    uint32_t payload_size;
    int32_t status;
    uint32_t copied; // bytes of the record's data in the payload; 0 when nothing was copied
    const char *message;
};

TEST_F(PlexaControllerTest, ConfigureStagesCopiesTheMultiFrameRecordWithinBounds)
{
    const std::vector<RecordCase> cases = {
        {"record found after another", {{7, 40}, {11827, 24 + 100}}, 256, 0, 100, nullptr},
        {"exact fit",
         {{11827, PLEXA_PARAMETER_RECORD_SIZE}},
         PLEXA_PARAMETER_DATA_SIZE,
         0,
         PLEXA_PARAMETER_DATA_SIZE,
         nullptr},
        {"one byte too many",
         {{11827, PLEXA_PARAMETER_RECORD_SIZE + 1}},
         PLEXA_PARAMETER_DATA_SIZE,
         -16,
         0,
         "payload buffer too small 65576 < 65577"},
        {"long record into a larger payload",
         {{11827, PLEXA_PARAMETER_RECORD_SIZE + 40}},
         PLEXA_PARAMETER_DATA_SIZE + 64,
         0,
         PLEXA_PARAMETER_DATA_SIZE,
         nullptr},
        {"first record of size 16 ends the walk", {{3, 16}, {11827, 124}}, 256, 0, 0, nullptr},
        {"short header-less multi-frame record", {{11827, 20}}, 256, 0, 0, nullptr},
        {"record past the block's end", {{11827, 24 + 100}}, 256, 0, 0, nullptr},
    };
    for (const RecordCase &c : cases)
    {
        m_controller.destroy();
        uint32_t state = 0;
        ASSERT_EQ(m_controller.identifyStage(PLEXA_PIPE_CONTROLLER_STAGE_UID, &state), 0);
        BufferPtr parameter = Buffer(m_parameter, c.payload_size);
        std::memset(parameter->payload, 0, c.payload_size);
        ASSERT_EQ(m_controller.addBuffer(parameter.get()), 0);
        std::vector<uint8_t> block = Block(c.records);
        if (std::string(c.name) == "record past the block's end" && !block.empty())
            block.pop_back();
        const ka_p2p_param_buffer parameters{block.data(), static_cast<uint32_t>(block.size())};
        LogCapture log;
        EXPECT_EQ(m_controller.configureStages(Iteration(), &parameters), c.status) << c.name;
        if (c.message != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.message)) << c.name;
        }
        const auto *payload = static_cast<const uint8_t *>(parameter->payload);
        if (c.copied != 0)
        {
            EXPECT_EQ(parameter->payload_size, c.copied) << c.name;
            EXPECT_EQ(payload[0], 0x5A) << c.name;
            EXPECT_EQ(payload[c.copied - 1], 0x5A) << c.name;
            if (c.copied < c.payload_size)
            {
                EXPECT_EQ(payload[c.copied], 0) << c.name;
            }
        }
        else
        {
            EXPECT_EQ(payload[0], 0) << c.name;
        }
        // The buffer is back in its ring whatever happened.
        PlexaCtrlTerminal *terminal = PlexaPipeController::getCtrlTerminalByUid(
            m_controller.getCtrlStageByUid(PLEXA_PIPE_CONTROLLER_STAGE_UID), 0x0064455B);
        EXPECT_EQ(ka_cipf_buffer_ring_count(terminal->ring), 1u) << c.name;
        if (c.status == 0)
        {
            EXPECT_EQ(ka_cipf_terminal_get_current_buffer(m_parameter), parameter.get()) << c.name;
        }
        terminal_base_set_current_buffer(m_parameter, nullptr);
    }
}

TEST_F(PlexaControllerTest, TheOtherSlotsAnswerZeroAndLeaveTheCacheAlone)
{
    ka_p2p_decode_cache_output cache{reinterpret_cast<const uint8_t *>(this), 3};
    EXPECT_EQ(m_controller.decodeStatistics(Iteration(), PLEXA_PIPE_CONTROLLER_STAGE_UID, &cache, 0), 0);
    EXPECT_EQ(cache.length, 3u);
    EXPECT_EQ(m_controller.prepareStage(PLEXA_PIPE_CONTROLLER_STAGE_UID, nullptr), 0);
    EXPECT_EQ(m_controller.prepareStageV2(PLEXA_PIPE_CONTROLLER_STAGE_UID, nullptr), 0);
    EXPECT_EQ(m_controller.configureStageV2(PLEXA_PIPE_CONTROLLER_STAGE_UID, nullptr, nullptr), 0);
    EXPECT_EQ(m_controller.configureStagesV2(nullptr, nullptr), 0);
    EXPECT_EQ(m_controller.configureStages(nullptr, nullptr), -32);
}
} // namespace
