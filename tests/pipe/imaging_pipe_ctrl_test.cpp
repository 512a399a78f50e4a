// The imaging pipe controller's parts on their own: fragmentation arithmetic, stage records, feedback rings and
// the choice of what is encoded, with small framework stages standing in for the PSYS ones.
#include <cstring>
#include <vector>

#include "pipe/imaging_pipe_ctrl_internal.h"
#include "tests/cipf/pipe_test_backend.h"

#include "cipf/cipf_buffer.h"
#include "cipf/cipf_buffer_ring.h"
#include "cipr/ka_err.h"
#include "cipr/ka_tfw.h"

namespace
{
struct DimensionCase
{
    uint32_t total, overlap, limit, alignment;
    uint16_t suggestion;
    int32_t status;
    uint32_t size;
    uint16_t count;
};

TEST(FragmentDimension, CountGrowsUntilTheExtentFitsTheLimit)
{
    const DimensionCase cases[] = {
        // 4096 wide under a limit of 1536: extents 4096, 2112, 1493 give three fragments of 1365 rounded to 1408.
        {4096, 64, 1536, 64, 0, 0, 1408, 3},
        // The suggestion of two cannot be kept (2112 > 1536).
        {4096, 64, 1536, 64, 2, -2, 0, 2},
        {1920, 64, 4096, 64, 0, 0, 1920, 1},
        {1080, 0, 3072, 2, 0, 0, 1080, 1},
        // No limit keeps the suggestion; no alignment gives size 0.
        {4096, 64, 0, 64, 4, 0, 1024, 4},
        {4096, 64, 1536, 0, 0, 0, 0, 3},
        // A limit no fragment can meet is refused instead of counting forever.
        {4096, 64, 100, 64, 0, -2, 0, 0},
    };
    for (const DimensionCase &c : cases)
    {
        uint32_t size = 0;
        uint16_t count = c.suggestion;
        LogCapture log;
        EXPECT_EQ(_find_fragment_dimension(c.total, c.overlap, c.limit, c.alignment, &size, &count), c.status)
            << c.total << "/" << c.limit << "/" << c.suggestion;
        if (c.status == 0)
        {
            EXPECT_EQ(size, c.size) << c.total << "/" << c.limit;
            EXPECT_EQ(count, c.count) << c.total << "/" << c.limit;
        }
        if (c.suggestion != 0 && c.status != 0)
        {
            EXPECT_TRUE(log.Contains("Cannot be fragmented into 2 fragments!"));
        }
    }
}

TEST(FragmentDescriptors, InputsOverlapOutputsDoNotAndTheRightEdgeIsCut)
{
    ka_p2p_fragment_desc input[3] = {};
    ASSERT_EQ(_fill_fragment_descriptors(input, 3, 1408, 64, 4096, 2160), 0);
    const ka_p2p_fragment_desc expected[3] = {{1472, 2160, 0, 0}, {1536, 2160, 1344, 0}, {1344, 2160, 2752, 0}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(input[i].width, expected[i].width) << i;
        EXPECT_EQ(input[i].x, expected[i].x) << i;
        EXPECT_EQ(input[i].height, 2160) << i;
    }
    ka_p2p_fragment_desc output[3] = {};
    ASSERT_EQ(_fill_fragment_descriptors(output, 3, 1408, 0, 4224, 2160), 0);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(output[i].x, 1408 * i) << i;
        EXPECT_EQ(output[i].width, 1408) << i;
    }
    // A last fragment that would start past the frame's edge has no width left: the cut is refused, not wrapped.
    ka_p2p_fragment_desc narrow[4] = {};
    LogCapture log;
    EXPECT_EQ(_fill_fragment_descriptors(narrow, 4, 1408, 0, 4096, 64), -2);
    EXPECT_TRUE(log.Contains("does not fit a frame 4096 wide"));
}

// A pipe of framework stages: X feeds the PSYS-like stage P (uid with 0x4730 below), which feeds the sink Y.
class ControllerRecords : public testing::Test
{
  protected:
    static constexpr uint32_t kPsys = 0x00BB4730;
    static constexpr uint32_t kOther = 0x41000000;
    void SetUp() override
    {
        m_pipe.reset(ka_cipf_pipe_create());
        ka_cipf_stage *x = MakeTestStage(0x58000000, 0, 2, false);
        ka_cipf_stage *p = MakeTestStage(kPsys, 1, 1);
        ka_cipf_stage *o = MakeTestStage(kOther, 1, 0);
        ka_cipf_stage *y = MakeTestStage(0x59000000, 1, 0);
        ASSERT_EQ(Connect(m_pipe.get(), x, 0, p, 0), 0);
        ASSERT_EQ(Connect(m_pipe.get(), x, 1, o, 0), 0);
        ASSERT_EQ(Connect(m_pipe.get(), p, 0, y, 0), 0);
        m_ctrl = imaging_pipe_ctrl_init(m_pipe.get());
        ASSERT_NE(m_ctrl, nullptr);
        m_iterator.reset(ka_cipf_iterator_create(m_pipe.get()));
    }
    void TearDown() override
    {
        imaging_pipe_ctrl_destroy(m_ctrl);
    }

    PipePtr m_pipe;
    IteratorPtr m_iterator;
    imaging_pipe_ctrl *m_ctrl = nullptr;
};

TEST_F(ControllerRecords, IdentifyRecordsPsysStagesInStateOneAndOthersInStateZero)
{
    uint32_t state = 9;
    ASSERT_EQ(imaging_pipe_ctrl_identify_stage(m_ctrl, kPsys, &state), 0);
    EXPECT_EQ(state, 1u);
    ASSERT_EQ(imaging_pipe_ctrl_identify_stage(m_ctrl, kOther, &state), 0);
    EXPECT_EQ(state, 0u);
    ASSERT_EQ(imaging_pipe_ctrl_identify_stage(m_ctrl, kPsys, &state), 0);
    EXPECT_EQ(ka_list_count(m_ctrl->stages), 2u);
    LogCapture log;
    EXPECT_EQ(imaging_pipe_ctrl_identify_stage(m_ctrl, 0x12340000, &state), -32);
    EXPECT_TRUE(log.Contains("no such stage in the pipe!"));
    EXPECT_EQ(imaging_pipe_ctrl_identify_stage(nullptr, kPsys, &state), -32);
    EXPECT_EQ(imaging_pipe_ctrl_identify_stage(m_ctrl, kPsys, nullptr), -32);
}

TEST_F(ControllerRecords, AStageNotControlledTakesBuffersAndConfigurationWithoutWork)
{
    uint32_t state = 0;
    ASSERT_EQ(imaging_pipe_ctrl_identify_stage(m_ctrl, kOther, &state), 0);
    ka_cipf_stage *other = ka_cipf_pipe_get_stage_by_uid(m_pipe.get(), kOther);
    BufferPtr buffer(ka_cipf_buffer_create());
    ka_cipf_terminal *input = ka_cipf_stage_get_input_terminal(other, 0);
    ka_cipf_buffer_add_reference(buffer.get(), KA_CIPF_REFERENCE_TERMINAL, input);
    EXPECT_EQ(imaging_pipe_ctrl_add_buffer(m_ctrl, buffer.get()), 0);
    const uint8_t block[32] = {};
    const ka_p2p_param_buffer parameters{block, sizeof(block)};
    ka_cipf_iteration *iteration = ka_cipf_iterator_get_first(m_iterator.get());
    EXPECT_EQ(imaging_pipe_ctrl_configure_stage(m_ctrl, kOther, iteration, &parameters), 0);
    ka_p2p_decode_cache_output cache{};
    EXPECT_EQ(imaging_pipe_ctrl_decode_statistics(m_ctrl, iteration, kOther, &cache), -64);
    LogCapture log;
    EXPECT_EQ(imaging_pipe_ctrl_configure_stage(m_ctrl, 0x12340000, iteration, &parameters), -32);
    EXPECT_TRUE(log.Contains("stage 12340000 is not covered by controller"));
    // A PSYS stage identified but never prepared refuses its frames.
    ASSERT_EQ(imaging_pipe_ctrl_identify_stage(m_ctrl, kPsys, &state), 0);
    EXPECT_EQ(imaging_pipe_ctrl_configure_stage(m_ctrl, kPsys, iteration, &parameters), -2);
}

TEST_F(ControllerRecords, TheWalkOverAnIterationSkipsUncontrolledStagesAndEndsAtUidZero)
{
    uint32_t state = 0;
    ASSERT_EQ(imaging_pipe_ctrl_identify_stage(m_ctrl, kOther, &state), 0);
    const uint8_t block[32] = {};
    const ka_p2p_param_buffer parameters{block, sizeof(block)};
    ka_cipf_iteration *iteration = ka_cipf_iterator_get_first(m_iterator.get());
    // P is not controlled (skipped), the other stage is (nothing to do), then the walk ends.
    EXPECT_EQ(imaging_pipe_ctrl_configure_stages(m_ctrl, iteration, &parameters), 0);
    ASSERT_EQ(imaging_pipe_ctrl_identify_stage(m_ctrl, kPsys, &state), 0);
    // Now P is controlled but not prepared: its refusal ends the walk.
    EXPECT_EQ(imaging_pipe_ctrl_configure_stages(m_ctrl, iteration, &parameters), -2);
    EXPECT_EQ(imaging_pipe_ctrl_configure_stages(m_ctrl, nullptr, &parameters), -32);
}

TEST_F(ControllerRecords, PreparationRefusesWhatItCannotPrepare)
{
    uint32_t state = 0;
    ASSERT_EQ(imaging_pipe_ctrl_identify_stage(m_ctrl, kOther, &state), 0);
    BufferPtr parameters(ka_cipf_buffer_create());
    const uint8_t block[32] = {};
    parameters->payload_tag = 0x12345678;
    parameters->payload = const_cast<uint8_t *>(block);
    parameters->payload_size = sizeof(block);
    parameters->borrowed = 1;
    struct Case
    {
        uint32_t uid;
        const char *message;
    } cases[] = {{kOther, "unknown stage, nothing to do at prepare!"}, {kPsys, "no such stage!"}};
    for (const Case &c : cases)
    {
        LogCapture log;
        EXPECT_EQ(imaging_pipe_ctrl_prepare_stage_v2(m_ctrl, c.uid, parameters.get()), -32) << c.message;
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
    }
    ASSERT_EQ(imaging_pipe_ctrl_identify_stage(m_ctrl, kPsys, &state), 0);
    {
        LogCapture log;
        EXPECT_EQ(imaging_pipe_ctrl_prepare_stage_v2(m_ctrl, kPsys, parameters.get()), -32);
        EXPECT_TRUE(log.Contains("Unrecognized payload given as argument"));
    }
    // A stage that is not a PSYS stage has no kernel bitmaps: the preparation fails and leaves nothing behind.
    parameters->payload_tag = IMAGING_PIPE_CTRL_TAG_PARAMETER_BLOCK;
    {
        LogCapture log;
        EXPECT_EQ(imaging_pipe_ctrl_prepare_stage_v2(m_ctrl, kPsys, parameters.get()), -2);
        EXPECT_TRUE(log.Contains("no kernel bitmap property in terminal 0"));
    }
    imaging_pipe_ctrl_stage *stage = imaging_pipe_ctrl_get_stage(m_ctrl, kPsys);
    EXPECT_EQ(stage->state, 1u);
    EXPECT_EQ(stage->terminals, nullptr);
    EXPECT_EQ(stage->die, nullptr);
    EXPECT_EQ(stage->terminal_count, 0u);
    EXPECT_EQ(imaging_pipe_ctrl_prepare_stage(m_ctrl, kPsys, nullptr), -32);
    const ka_p2p_param_buffer empty{block, 0};
    EXPECT_EQ(imaging_pipe_ctrl_prepare_stage(m_ctrl, kPsys, &empty), -32);
}

// A controlled stage record with hand-made terminal records, for the feedback and encoding rules.
struct StageRecord
{
    explicit StageRecord(uint32_t uid, std::vector<std::pair<uint32_t, uint32_t>> terminals)
    {
        stage.stage_uid = uid;
        stage.state = 2;
        stage.terminal_count = static_cast<uint32_t>(terminals.size());
        stage.terminals = records.data();
        records.resize(terminals.size());
        stage.terminals = records.data();
        for (size_t i = 0; i < terminals.size(); ++i)
        {
            records[i].terminal_uid = uid + terminals[i].first;
            records[i].terminal_type = terminals[i].second;
            records[i].index = static_cast<uint32_t>(i);
            records[i].buffer_limit = 32;
            records[i].ring = ka_cipf_buffer_ring_create(32, 0, 0);
        }
    }
    ~StageRecord()
    {
        for (imaging_pipe_ctrl_terminal &t : records)
        {
            ka_cipf_buffer_ring_destroy(t.ring);
            ka_cipf_buffer_ring_destroy(t.delay_ring);
        }
        delete stage.attributes;
    }
    imaging_pipe_ctrl_stage stage{};
    std::vector<imaging_pipe_ctrl_terminal> records;
};

TEST(ControllerEncoding, WhatIsEncodedFollowsTheReferenceDelayAndLeavesGroup189sReferencesOut)
{
    StageRecord record(0x00BD4730, {{1, 0}, {2, 2}, {5, 2}, {8, 3}, {9, 3}});
    for (imaging_pipe_ctrl_terminal &t : record.records)
        t.in_use = 1;
    struct Case
    {
        const char *name;
        imaging_pipe_ctrl_stage_attributes attributes;
        bool with_attributes;
        bool expected[5];
    } cases[] = {
        {"no attributes", {}, false, {true, true, false, false, true}},
        {"delay 2 enabled: parameter terminals only", {0, 0, {}, 1, 2}, true, {false, true, false, false, true}},
        {"delay 2 not enabled", {0, 0, {}, 0, 2}, true, {true, true, false, false, true}},
        {"delay 1 enabled", {0, 0, {}, 1, 1}, true, {true, true, false, false, true}},
    };
    for (const Case &c : cases)
    {
        delete record.stage.attributes;
        record.stage.attributes = c.with_attributes ? new imaging_pipe_ctrl_stage_attributes(c.attributes) : nullptr;
        for (size_t i = 0; i < record.records.size(); ++i)
            EXPECT_EQ(_need_encode_terminal_buffer(&record.stage, &record.records[i]), c.expected[i])
                << c.name << " terminal " << i;
    }
    record.records[1].in_use = 0;
    EXPECT_FALSE(_need_encode_terminal_buffer(&record.stage, &record.records[1]));
}

TEST(ControllerEncoding, EachProgramControlInitBufferIsWrittenOnItsFirstTwoUsesOnly)
{
    // A ring of three buffers taking turns, one per frame: frames 1 to 6 are due, none after.
    RingPtr ring(ka_cipf_buffer_ring_create(32, 0, 0));
    std::vector<BufferPtr> buffers;
    for (int i = 0; i < 3; ++i)
    {
        buffers.emplace_back(ka_cipf_buffer_create());
        ka_cipf_buffer_ring_push(ring.get(), buffers.back().get());
    }
    std::vector<int> due_frames;
    for (int frame = 1; frame <= 9; ++frame)
    {
        ka_cipf_buffer *buffer = nullptr;
        ASSERT_EQ(ka_cipf_buffer_ring_pop(ring.get(), &buffer), 0);
        bool due = false;
        ASSERT_EQ(_take_pg_init_use(buffer, &due), 0);
        if (due)
            due_frames.push_back(frame);
        ka_cipf_buffer_ring_push(ring.get(), buffer);
    }
    EXPECT_EQ(due_frames, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // A use given back after a failed encoding comes due again.
    BufferPtr failed(ka_cipf_buffer_create());
    bool due = false;
    ASSERT_EQ(_take_pg_init_use(failed.get(), &due), 0);
    ASSERT_EQ(_take_pg_init_use(failed.get(), &due), 0);
    _give_back_pg_init_use(failed.get());
    ASSERT_EQ(_take_pg_init_use(failed.get(), &due), 0);
    EXPECT_TRUE(due);
    ASSERT_EQ(_take_pg_init_use(failed.get(), &due), 0);
    EXPECT_FALSE(due);
}

TEST(ControllerFeedback, Group187RotatesItsCyclicPairsThroughOneFrameOfDelay)
{
    // Outputs at uid offsets 24 to 26 feed inputs 21 to 23.
    StageRecord record(0x00BB4730, {{1, 0}, {21, 2}, {22, 2}, {23, 2}, {24, 3}, {25, 3}, {26, 3}});
    ASSERT_EQ(_configure_cyclic_feedback(&record.stage), 0);
    ASSERT_NE(record.stage.attributes, nullptr);
    EXPECT_EQ(record.stage.attributes->reference_delay_enable, 1u);
    EXPECT_EQ(record.stage.attributes->reference_delay, 1u);
    for (uint32_t i = 4; i < 7; ++i)
    {
        EXPECT_EQ(record.records[i].cyclic, 1u);
        EXPECT_EQ(record.records[i].peer, i - 3);
        EXPECT_EQ(record.records[i].buffer_limit, 1u);
        EXPECT_EQ(record.records[i - 3].buffer_limit, 1u);
        EXPECT_EQ(ka_cipf_buffer_ring_depth(record.records[i].delay_ring), 1u);
    }
    std::vector<BufferPtr> buffers;
    for (uint32_t i = 1; i < 7; ++i)
    {
        buffers.emplace_back(ka_cipf_buffer_create());
        ka_cipf_buffer_set_association(buffers.back().get(), _get_terminal_association(&record.stage, i));
        ka_cipf_buffer_ring_push(record.records[i].ring, buffers.back().get());
        record.records[i].in_use = 1;
    }
    for (int frame = 0; frame < 4; ++frame)
    {
        ASSERT_EQ(_rotate_cyclic_feedback_buffers(&record.stage), 0);
        // Each pair swaps its buffers, and each buffer takes the association of the terminal it now serves.
        for (uint32_t pair = 0; pair < 3; ++pair)
        {
            ka_cipf_buffer *input = nullptr;
            ka_cipf_buffer *output = nullptr;
            ka_cipf_buffer_ring_pop(record.records[1 + pair].ring, &input);
            ka_cipf_buffer_ring_pop(record.records[4 + pair].ring, &output);
            const bool swapped = frame % 2 == 0;
            EXPECT_EQ(input, buffers[(swapped ? 3 : 0) + pair].get()) << frame << "/" << pair;
            EXPECT_EQ(output, buffers[(swapped ? 0 : 3) + pair].get()) << frame << "/" << pair;
            EXPECT_EQ(ka_cipf_buffer_get_association_uid(input), record.records[1 + pair].terminal_uid);
            EXPECT_EQ(ka_cipf_buffer_get_association_uid(output), record.records[4 + pair].terminal_uid);
            ka_cipf_buffer_ring_push(record.records[1 + pair].ring, input);
            ka_cipf_buffer_ring_push(record.records[4 + pair].ring, output);
        }
    }
    // A pair whose terminals are missing cannot be connected.
    StageRecord broken(0x00BB4730, {{1, 0}, {21, 2}, {24, 3}});
    LogCapture log;
    EXPECT_EQ(_configure_cyclic_feedback(&broken.stage), -16);
    EXPECT_TRUE(log.Contains("Feedback connection terminals cannot be found!"));
    StageRecord other(0x00BD4730, {{1, 0}});
    EXPECT_EQ(_configure_cyclic_feedback(&other.stage), 0);
    EXPECT_EQ(other.stage.attributes, nullptr);
}

TEST(ControllerFeedback, Group189sSimilarityStageGetsItsLimitsButNoFrames)
{
    StageRecord record(0x00BD4730, {{1, 0}, {5, 0}, {6, 2}, {7, 1}, {8, 3}});
    ASSERT_EQ(_configure_tnr_sim(nullptr, &record.stage), 0);
    EXPECT_EQ(record.records[2].buffer_limit, 1u);
    EXPECT_EQ(record.records[4].buffer_limit, 1u);
    EXPECT_EQ(ka_cipf_buffer_ring_count(record.records[2].ring), 0u);
    record.stage.attributes = new imaging_pipe_ctrl_stage_attributes{1, 0, {}, 0, 1};
    ASSERT_EQ(_configure_tnr_sim(nullptr, &record.stage), 0);
    EXPECT_EQ(record.records[2].buffer_limit, 2u);
    EXPECT_EQ(record.records[4].frames_allocated, 0);
}

TEST(ControllerFeedback, Group1015ReferencesTakeTheFragmentedLineLength)
{
    // Two fragments of 960: bytes per line (2 * 960 - 128) * 2, and the output's second fragment 64 further right.
    constexpr uint32_t kStage = 0x03F74730;
    PipePtr pipe(ka_cipf_pipe_create());
    ka_cipf_stage *source = MakeTestStage(0x58000000, 0, 1, false);
    ka_cipf_stage *stage = MakeTestStage(kStage, 1, 5);
    ASSERT_EQ(Connect(pipe.get(), source, 0, stage, 0), 0);
    imaging_pipe_ctrl *ctrl = imaging_pipe_ctrl_init(pipe.get());
    StageRecord record(kStage, {{1, 0}, {4, 1}, {5, 1}});
    record.stage.attributes = new imaging_pipe_ctrl_stage_attributes{0, 1, {}, 0, 1};
    auto *die = new zeb_pg_die();
    die->fragment_count = 2;
    die->fragments = new ka_p2p_fragment_desc[2]{{960, 1080, 0, 0}, {960, 1080, 896, 0}};
    record.stage.die = die;
    LogCapture log;
    ASSERT_EQ(_configure_tnr(ctrl, &record.stage), 0);
    ka_cipf_frame_format format{};
    ASSERT_EQ(ka_cipf_terminal_get_format(ka_cipf_stage_get_terminal_by_uid(stage, kStage + 4), &format), 0);
    EXPECT_EQ(format.bytes_per_line, 3584u);
    EXPECT_EQ(format.height, 1088u); // rounded up to whole 32-line blocks
    EXPECT_EQ(format.fourcc, 0x6256304Bu);
    const ka_p2p_fragment_desc *input = zeb_pg_die_get_fragment_descriptors(die, 3);
    const ka_p2p_fragment_desc *output = zeb_pg_die_get_fragment_descriptors(die, 4);
    ASSERT_NE(input, nullptr);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(input[1].x, 896);
    EXPECT_EQ(output[1].x, 960);
    // Without allocation the attributes leave the rings empty, but the terminals take part.
    EXPECT_EQ(record.records[1].in_use, 1);
    EXPECT_EQ(ka_cipf_buffer_ring_count(record.records[1].ring), 0u);
    zeb_pg_die_destroy(die);
    record.stage.die = nullptr;
    imaging_pipe_ctrl_destroy(ctrl);
}

TEST(ControllerFeedback, SwitchingNeedsTheExpectedBufferCounts)
{
    StageRecord record(0x00BD4730, {{1, 0}, {5, 0}, {7, 1}});
    BufferPtr a(ka_cipf_buffer_create());
    BufferPtr b(ka_cipf_buffer_create());
    ka_cipf_buffer_ring_push(record.records[1].ring, a.get());
    ka_cipf_buffer_ring_push(record.records[1].ring, b.get());
    LogCapture log;
    // Two input buffers where the stage's mode expects one.
    EXPECT_EQ(_switch_buffers(record.records[1].ring, record.records[2].ring, nullptr, &record.stage), -16);
    EXPECT_TRUE(log.Contains("wrong amount(2) of buffers in ring, expected:1"));
    // Mode 1 expects two, and a similarity stage of group 189 gets its limits but no frames.
    record.stage.attributes = new imaging_pipe_ctrl_stage_attributes{1, 0, {}, 0, 1};
    EXPECT_EQ(_switch_buffers(record.records[1].ring, record.records[2].ring, nullptr, &record.stage), -ka_err_end);
    EXPECT_TRUE(log.Contains("Failed to get output buffer from ring"));
}

// The input ring must hold exactly the buffers the mode expects and the output ring at most that many; an empty
// output ring gets as far as taking its buffer. Nothing leaves either ring on a refusal.
TEST(ControllerFeedback, SwitchingRingCountsOnAndPastTheirLimits)
{
    struct Case
    {
        uint8_t mode;
        uint32_t inputs, outputs;
        int32_t status;
        const char *message;
    } cases[] = {
        {0, 2, 1, -16, "wrong amount(2) of buffers in ring, expected:1"},
        {0, 0, 1, -16, "wrong amount(0) of buffers in ring, expected:1"},
        {1, 1, 1, -16, "wrong amount(1) of buffers in ring, expected:2"},
        {1, 3, 1, -16, "wrong amount(3) of buffers in ring, expected:2"},
        {0, 1, 2, -16, "Not enough output buffers(2) in ring, expected 1"},
        {1, 2, 3, -16, "Not enough output buffers(3) in ring, expected 2"},
        {0, 1, 0, -ka_err_end, "Failed to get output buffer from ring"},
        {1, 2, 0, -ka_err_end, "Failed to get output buffer from ring"},
    };
    for (const Case &c : cases)
    {
        StageRecord record(0x00BD4730, {{1, 0}, {5, 0}, {7, 1}});
        record.stage.attributes = new imaging_pipe_ctrl_stage_attributes{c.mode, 0, {}, 0, 1};
        std::vector<BufferPtr> buffers;
        for (uint32_t i = 0; i < c.inputs + c.outputs; ++i)
        {
            buffers.emplace_back(ka_cipf_buffer_create());
            ka_cipf_buffer_ring_push(i < c.inputs ? record.records[1].ring : record.records[2].ring,
                                     buffers.back().get());
        }
        LogCapture log;
        EXPECT_EQ(c.status, _switch_buffers(record.records[1].ring, record.records[2].ring, nullptr, &record.stage))
            << c.message;
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
        EXPECT_EQ(c.inputs, ka_cipf_buffer_ring_count(record.records[1].ring)) << c.message;
        EXPECT_EQ(c.outputs, ka_cipf_buffer_ring_count(record.records[2].ring)) << c.message;
    }
}
} // namespace
