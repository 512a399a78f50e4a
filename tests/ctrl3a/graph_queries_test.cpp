// The graph's answers per pipe type as the ISP updates ask them, over a graph of named streams and program groups.
#include "ctrl3a_loop_controller.h"
#include "ctrl3a_test_controller.h"
#include "graph/gqmz_rundesc.h"
#include "ispctl/ka_isp_vyr_output.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
class FakeGraph final : public GQMZ::IGcQueries, public GQMZ::IGcQueryProvider
{
  public:
    int32_t GetStreamIdByPipeType(const std::string &pattern, int32_t &streamId) override
    {
        asked.push_back(pattern);
        const auto it = streams.find(pattern);
        if (it == streams.end())
            return -64;
        streamId = it->second;
        return it->second < 1 ? 2 : 0;
    }
    int32_t GetOutputFormat(const std::string &pattern, std::string &formatName) override
    {
        formatName = pattern == "still" ? "NV12" : "";
        return 0;
    }
    const ka_isp_vyr_kernel_list *GetPgKernels(int32_t streamId) override
    {
        lastStream = streamId;
        return &list;
    }
    const ka_isp_vyr_kernel_list *GetProgramGroupById(uint32_t pgId, int32_t streamId) override
    {
        lastGroup = pgId;
        lastStream = streamId;
        return pgId != 0 ? &list : nullptr;
    }
    int32_t GetTuningMode(int32_t streamId) override
    {
        return streamId * 10;
    }
    void GetPgId(int32_t, std::vector<uint32_t> &pgIds) override
    {
        pgIds = groups;
    }
    GQMZ::IGcQueries *GetActiveQueriesLocked(bool banked) override
    {
        lastBanked = banked;
        return present ? this : nullptr;
    }

    std::map<std::string, int32_t> streams = {{"video", 1}, {"still", 2}, {"burst", 3}, {"stilltnr", 4}};
    std::vector<uint32_t> groups = {50, 137, 116, 101};
    std::vector<std::string> asked;
    ka_isp_vyr_kernel_list list = {};
    int32_t lastStream = -1;
    uint32_t lastGroup = 0;
    bool lastBanked = false;
    bool present = true;
};

class GraphQueriesTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        IsolateRegistry();
    }
    void TearDown() override
    {
        RestoreRegistry();
    }
    void SetDualStill(DWORD value)
    {
        RegistrySettings::CreateMachineKey(kTestSettingsPath);
        RegistrySettings::WriteMachineDword(kTestSettingsPath, L"EnableDualStillPipeline", value);
        RegistrySettings::DestroyInstance();
        RegistrySettings::ResetTable();
        RegistrySettings::Instance()->LoadAll();
    }
    // The queries are the controller base's: asked through the base, as the ISP updates ask them.
    CAdvCI3ABase &Queries()
    {
        if (!controller)
            controller = std::make_unique<CountingController>();
        return *controller;
    }
    FakeGraph graph;
    std::unique_ptr<CountingController> controller;
};

// A controller that answers its own stream ids: the base's other queries follow it.
class OwnStreamController : public CountingController
{
  public:
    UINT32 GetStreamIdByPipeType(GQMZ::IGcQueries *, UINT32 pipeType) override
    {
        return 7 + pipeType;
    }
};

TEST_F(GraphQueriesTest, StreamIdsByPipeType)
{
    struct Case
    {
        UINT32 pipeType, id;
        const char *name;
    } const cases[] = {{0, 1, "video"},    {1, 2, "still"},      {2, 3, "burst"},
                       {3, 4, "stilltnr"}, {4, 0, "stillnotnr"}, {9, 0, nullptr}};
    for (const Case &c : cases)
    {
        graph.asked.clear();
        EXPECT_EQ(Queries().GetStreamIdByPipeType(&graph, c.pipeType), c.id) << c.pipeType;
        if (c.name != nullptr)
            EXPECT_EQ(graph.asked, std::vector<std::string>{c.name}) << c.pipeType;
        else
            EXPECT_TRUE(graph.asked.empty());
    }
    EXPECT_EQ(Queries().GetStreamIdByPipeType(nullptr, 0), 0u);
}

TEST_F(GraphQueriesTest, StillsTakeTheBurstStreamWithoutTheDualStillPipeline)
{
    SetDualStill(0);
    EXPECT_EQ(Queries().GetStreamIdByPipeType(&graph, 1), 3u);
    graph.streams["burst"] = 0; // a burst stream without a valid id does not count
    EXPECT_EQ(Queries().GetStreamIdByPipeType(&graph, 1), 2u);
    graph.streams.erase("burst");
    EXPECT_EQ(Queries().GetStreamIdByPipeType(&graph, 1), 2u);
}

TEST_F(GraphQueriesTest, ProgramGroupsByKindOrId)
{
    std::vector<uint32_t> ids;
    struct Case
    {
        UINT32 kind, number;
    } const cases[] = {{0, 137}, {3, 137}, {1, 116}, {7, 101}, {2, 0}, {6, 0}, {5, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(Queries().getPgId(&graph, c.kind, 1, ids), c.number) << c.kind;
    EXPECT_EQ(ids.size(), 4u);

    EXPECT_NE(Queries().GetProgramGroupForSinglePGById(&graph, 0, 7, 0), nullptr);
    EXPECT_EQ(graph.lastGroup, 101u);
    EXPECT_EQ(graph.lastStream, 1);
    EXPECT_TRUE(graph.lastBanked) << "the video pipe asks the banked settings";
    EXPECT_NE(Queries().GetProgramGroupForSinglePGById(&graph, 3, 6, 0x664730), nullptr);
    EXPECT_EQ(graph.lastGroup, 0x66u);
    EXPECT_EQ(graph.lastStream, 4);
    EXPECT_FALSE(graph.lastBanked);
    EXPECT_EQ(Queries().GetProgramGroupForSinglePGById(&graph, 1, 6, 0), nullptr) << "no group of kind 6";

    EXPECT_EQ(Queries().GetTuningMode(&graph, 2), 30u);
    EXPECT_NE(Queries().GetGraphKernelList(&graph, 3), nullptr);
    EXPECT_EQ(graph.lastStream, 4);
    EXPECT_EQ(Queries().GetOutputFormatName(&graph, 0), "NV12");
    graph.present = false;
    EXPECT_EQ(Queries().GetGraphKernelList(&graph, 0), nullptr);
    EXPECT_EQ(Queries().GetTuningMode(&graph, 2), 0u);
    EXPECT_EQ(Queries().GetOutputFormatName(&graph, 0), "");
    EXPECT_EQ(Queries().GetProgramGroupForSinglePGById(&graph, 0, 7, 0), nullptr);
}

TEST_F(GraphQueriesTest, AControllersOwnStreamIdsServeTheOtherQueries)
{
    OwnStreamController own;
    CAdvCI3ABase &base = own;
    struct
    {
        UINT32 pipeType;
        UINT32 tuningMode; // the graph's mode is ten times the stream id
    } const cases[] = {{0, 70}, {1, 80}, {4, 110}};
    for (const auto &c : cases)
    {
        EXPECT_EQ(base.GetTuningMode(&graph, c.pipeType), c.tuningMode) << c.pipeType;
        EXPECT_NE(base.GetGraphKernelList(&graph, c.pipeType), nullptr);
        EXPECT_EQ(graph.lastStream, static_cast<int32_t>(c.tuningMode / 10)) << c.pipeType;
    }
}

// A still update on the dual still pipeline runs with the still kind's stream id and gives the entries back with
// the ids they came with.
TEST_F(GraphQueriesTest, StillKindStreamIdOnTheStillRoads)
{
    CountingController controller;
    ka_isp_vyr_run_kernels kernels[3] = {};
    for (auto &k : kernels)
    {
        k.stream_id = 60000;
        k.enable = 1;
    }
    kernels[2].enable = 2;
    ka_isp_vyr_run_kernel_list list = {3, kernels, 0, nullptr};
    ka_isp_vyr_input_params input = {};
    input.run_kernels = &list;
    struct Case
    {
        UINT32 stillKind, index;
        INT32 id;
    } const cases[] = {{3, 1, 4}, {1, 2, 3}, {0, 4, 2}, {4, 1, 0}, {7, 1, 0}, {3, 0, 60000}, {3, 3, 60000}};
    for (const Case &c : cases)
    {
        for (auto &k : kernels)
            k.stream_id = 60000;
        controller.SetStillKind(c.stillKind);
        controller.UpdateStreamId(&graph, c.index, &input);
        EXPECT_EQ(kernels[0].stream_id, c.id) << c.stillKind << "/" << c.index;
        EXPECT_EQ(kernels[1].stream_id, c.id) << c.stillKind << "/" << c.index;
        EXPECT_EQ(kernels[2].stream_id, 60000) << "a disabled kernel keeps its stream";
    }
}
} // namespace

namespace
{
const std::string kTuningFolder = std::string(ORVEX_BINARY_DIR) + "/sim/data/tuning/";
const std::string kNvm = std::string(ORVEX_BINARY_DIR) + "/sim/data/nvm/SIMMOD01_nvm_v1.bin";

class LoopController : public ctrl3a_loop::LoopControllerBase
{
  public:
    using CAdvCI3ABase::m_lastTuningModes;
    using LoopControllerBase::LoopControllerBase;
    // Whether each format choice came under the pipeline lock, as another thread finds it.
    std::vector<bool> formatUnderLock;
    using CAdvCI3A::SelectOutputFormatCode;
    HRESULT SelectOutputFormatCode(UINT32 useCase) override
    {
        BOOL free = FALSE;
        std::thread probe([&] {
            free = TryEnterCriticalSection(&m_pipelineLock);
            if (free)
                LeaveCriticalSection(&m_pipelineLock);
        });
        probe.join();
        formatUnderLock.push_back(free == FALSE);
        return CAdvCI3A::SelectOutputFormatCode(useCase);
    }
};

// A controller on the simulated camera that has run its first frame, so the updates have published results.
class GraphLoopTest : public GraphQueriesTest
{
  protected:
    void SetUp() override
    {
        GraphQueriesTest::SetUp();
        std::string why;
        ASSERT_TRUE(loop.Open(ORVEX_SIM_CAMERA, ctrl3a_loop::ReadFile(kNvm), &why)) << why;
        controller = std::make_unique<LoopController>(&loop);
        ASSERT_EQ(loop.Start(controller.get()), S_OK);
        ctrl3a_loop::LoopFrame frame;
        ASSERT_TRUE(loop.Step(&frame));
    }
    void TearDown() override
    {
        controller.reset();
        loop.Close();
        GraphQueriesTest::TearDown();
    }
    ctrl3a_loop::SimCameraLoop loop;
    std::unique_ptr<LoopController> controller;
};

// The input-system and pre-GDC groups together run the graph's kernels of the mode's stream with its tuning mode.
TEST_F(GraphLoopTest, IslPregdcRunsTheGraphKernelsOfTheStream)
{
    ka_isp_vyr_run_kernels kernels[2] = {};
    kernels[0].kernel_uuid = 11700;
    kernels[0].enable = 1;
    kernels[1].kernel_uuid = 32398;
    kernels[1].enable = 1;
    graph.list.kernel_count = 2;
    graph.list.run_kernels = kernels;
    const UINT32 needed = ka_isp_vyr_get_output_size(&graph.list);
    ASSERT_GT(needed, 0u);
    std::vector<BYTE> buffer(1u << 20, 0xA5);
    UINT32 size = static_cast<UINT32>(buffer.size());
    EXPECT_TRUE(controller->UpdateISPConfigIslPregdc(buffer.data(), &size, 2, 3, &graph));
    EXPECT_EQ(size, needed);
    EXPECT_EQ(graph.lastStream, 2) << "the still stream";
    // The stream's tuning mode, or 0 while the tuning container selects the records.
    EXPECT_EQ(graph.list.tuning_mode, controller->IsTuningContainerActive() ? 0u : 20u);
    // Under the container the group's context is reconfigured for the still stream's tuning mode.
    ASSERT_TRUE(controller->IsTuningContainerActive());
    EXPECT_EQ(controller->m_lastTuningModes[6], 20u);
    graph.present = false;
    size = static_cast<UINT32>(buffer.size());
    EXPECT_FALSE(controller->UpdateISPConfigIslPregdc(buffer.data(), &size, 0, 4, &graph));
    EXPECT_EQ(size, buffer.size());
}
} // namespace

namespace
{
// The sensor-mode blocks of a mode's stream-information record from the configuration's sub-record.
TEST_F(GraphQueriesTest, SensorModeBlocksFromTheSubRecord)
{
    CountingController controller;
    std::vector<UINT32> sub(64, 0);
    sub[6] = 4096; // q0
    sub[7] = 3072; // q1
    for (UINT32 i = 0; i < 4; ++i)
        sub[32 + i] = 100 + i; // p0..p3
    for (UINT32 i = 0; i < 12; ++i)
        sub[38 + i] = 10 + i; // a0..a11
    for (UINT32 i = 0; i < 4; ++i)
        sub[54 + i] = 1000 + i; // d0..d3
    sub[55] = 0xFFFFFFFF;       // d1: the sum wraps
    struct Case
    {
        UINT32 word, mode, value;
    } const cases[] = {
        {24, 2, 4096},
        {25, 2, 3072},
        {26, 2, 100},
        {27, 2, 102},
        {28, 2, 101},
        {29, 2, 103},
        {30, 2, 10},
        {31, 2, 11},
        {36, 2, 10},
        {42, 2, 12},
        {43, 2, 13},
        {48, 2, 1000 + 14 + 15},
        {49, 2, 16 + 17 - 1},
        {50, 2, 14},
        {51, 2, 16},
        {52, 2, 15},
        {53, 2, 17},
        {60, 2, 1002 + 18 + 19},
        {61, 2, 1003 + 21 + 20},
        {64, 2, 19},
        {65, 2, 21},
        {120, 2, 4096},
        {127, 2, 11},
        {138, 2, 10},
        {139, 2, 11},
        {138, 1, 12},
        {139, 1, 13},
        {138, 0, 12},
        {144, 2, 1002 + 18 + 19},
        {150, 2, 1002},
        {151, 2, 1003},
        {156, 2, 4096},
        {158, 2, 100},
        {163, 2, 0},
        {164, 2, 0},
    };
    for (const Case &c : cases)
    {
        controller.DeriveSensorModeInfo(static_cast<INT32>(c.mode), sub.data());
        EXPECT_EQ(controller.GetStreamInfoRecord(c.mode)[c.word], c.value) << "mode " << c.mode << " word " << c.word;
    }
    // A mode outside the records changes nothing.
    controller.DeriveSensorModeInfo(7, sub.data());
    controller.DeriveSensorModeInfo(-1, sub.data());
    EXPECT_EQ(controller.GetStreamInfoRecord(3)[24], 0u);
}
} // namespace

namespace
{
// The whole-pipeline update runs a copy of the graph's program group after the frame's results; its first run
// learns the ISP's input size from the crop kernel.
TEST_F(GraphLoopTest, PipelineUpdateRunsACopyOfTheProgramGroup)
{
    ka_isp_vyr_resolution_info history = {4096, 3072, {}, 1920, 1080, {}};
    ka_isp_vyr_run_kernels kernels[2] = {};
    kernels[0].kernel_uuid = 33260;
    kernels[0].enable = 1;
    kernels[0].resolution_history = &history;
    kernels[1].kernel_uuid = 10794;
    kernels[1].enable = 1;
    graph.list.kernel_count = 2;
    graph.list.run_kernels = kernels;
    const UINT32 needed = ka_isp_vyr_get_output_size(&graph.list);
    ASSERT_GT(needed, 0u);
    std::vector<BYTE> buffer(1u << 20);
    UINT32 size = static_cast<UINT32>(buffer.size());
    UINT32 tuning = 77;
    ka_isp_vyr_run_kernel_list *list = nullptr;
    EXPECT_TRUE(controller->UpdateISPConfigPipeline(buffer.data(), &size, 0, 0x964730, &tuning, &list, &graph));
    EXPECT_EQ(size, needed);
    EXPECT_EQ(graph.lastGroup, 0x96u);
    ASSERT_NE(list, nullptr);
    EXPECT_NE(static_cast<void *>(list), static_cast<void *>(&graph.list)) << "the controller's copy";
    EXPECT_EQ(list->run_kernels, kernels);
    EXPECT_EQ(kernels[1].enable, 2) << "no stabilisation statistics while stabilisation is off";
    EXPECT_EQ(controller->GetIspInputWidth(), 1920);
    EXPECT_EQ(controller->GetIspInputHeight(), 1080);
    // With the tuning container the video stream's tuning mode comes back; else the caller's word is left.
    EXPECT_EQ(tuning, controller->IsTuningContainerActive() ? 10u : 77u);

    // Another group's update hands back a list of its own: the first group's copy keeps that group's kernels.
    graph.list.kernel_count = 1;
    size = static_cast<UINT32>(buffer.size());
    ka_isp_vyr_run_kernel_list *other = nullptr;
    EXPECT_TRUE(controller->UpdateISPConfigPipeline(buffer.data(), &size, 0, 0xBB4730, nullptr, &other, &graph));
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, list);
    EXPECT_EQ(other->count, 1u);
    EXPECT_EQ(list->count, 2u);
    // The same group again reuses its copy.
    size = static_cast<UINT32>(buffer.size());
    ka_isp_vyr_run_kernel_list *again = nullptr;
    EXPECT_TRUE(controller->UpdateISPConfigPipeline(buffer.data(), &size, 0, 0x964730, nullptr, &again, &graph));
    EXPECT_EQ(again, list);

    // Without the graph's group nothing is written.
    graph.present = false;
    size = static_cast<UINT32>(buffer.size());
    controller->SetResultsReadyEvent();
    EXPECT_FALSE(controller->UpdateISPConfigPipeline(buffer.data(), &size, 0, 0x12345678, nullptr, nullptr, &graph));
    EXPECT_EQ(size, buffer.size());
}
} // namespace

namespace
{
// The GPU denoisers fetch their program group's list once per road; the TNR7 buffer grows with a larger list and
// the video-enhancement output must fit the caller's buffer. This controller has no GPU denoiser contexts, so the
// runs themselves fail.
TEST_F(GraphLoopTest, GpuDenoiserListsAndBuffers)
{
    ka_isp_vyr_resolution_info history = {4096, 3072, {}, 1280, 720, {}};
    ka_isp_vyr_run_kernels kernels[3] = {};
    for (auto &k : kernels)
    {
        k.kernel_uuid = 11700;
        k.enable = 1;
    }
    kernels[0].resolution_history = &history;
    graph.groups = {102, 101};
    graph.list.kernel_count = 2;
    graph.list.run_kernels = kernels;
    const UINT32 two = ka_isp_vyr_get_output_size(&graph.list);
    CAdvCI3A::Tnr7Params params = {};
    EXPECT_FALSE(controller->UpdateGPUTnr7Config(&params, nullptr, 0, 1, &graph));
    EXPECT_FALSE(controller->UpdateGPUTnr7Config(&params, nullptr, 1, 2, &graph));
    EXPECT_EQ(controller->GetTnrListFetches(), 1u) << "the video list is fetched once";
    EXPECT_EQ(controller->GetTnr7BufferSize(), two);
    EXPECT_EQ(params.statistics, nullptr);

    graph.list.kernel_count = 3;
    const UINT32 three = ka_isp_vyr_get_output_size(&graph.list);
    ASSERT_GT(three, two);
    EXPECT_FALSE(controller->UpdateGPUTnr7Config(&params, nullptr, 2, 3, &graph));
    EXPECT_EQ(graph.lastStream, 4) << "a still runs as the still with TNR";
    EXPECT_EQ(controller->GetTnrListFetches(), 2u);
    EXPECT_EQ(controller->GetTnr7BufferSize(), three) << "the buffer follows the larger list";
    controller->ResetStillTnrKernelList();
    EXPECT_FALSE(controller->UpdateGPUTnr7Config(&params, nullptr, 2, 4, &graph));
    EXPECT_EQ(controller->GetTnrListFetches(), 3u);

    std::vector<BYTE> buffer(1u << 20, 0xA5);
    UINT32 small = three - 1;
    EXPECT_FALSE(controller->UpdatePELOXTnrConfig(buffer.data(), &small, 0, 5, &graph));
    EXPECT_EQ(small, three - 1);
    ASSERT_NE(kernels[0].resolution_info, nullptr);
    EXPECT_EQ(kernels[0].resolution_info->input_width, 1280);
    EXPECT_EQ(kernels[0].resolution_info->output_height, 720);
    UINT32 size = static_cast<UINT32>(buffer.size());
    EXPECT_FALSE(controller->UpdatePELOXTnrConfig(buffer.data(), &size, 0, 6, &graph));
    EXPECT_EQ(size, buffer.size());
    EXPECT_EQ(controller->GetTnrListFetches(), 4u) << "the video-enhancement list is fetched once";

    graph.groups = {50};
    controller->ResetStillTnrKernelList();
    EXPECT_FALSE(controller->UpdateGPUTnr7Config(&params, nullptr, 3, 7, &graph));
    EXPECT_EQ(controller->GetTnrListFetches(), 4u) << "no group of the kind: nothing cached";
}

// The TNR7 run takes the format code the program groups' updates share and reads the 3A side's results through the
// published input: both under the pipeline lock the 3A step rewrites them under.
TEST_F(GraphLoopTest, TheTnr7RunTakesItsFormatUnderThePipelineLock)
{
    ka_isp_vyr_resolution_info history = {4096, 3072, {}, 1280, 720, {}};
    ka_isp_vyr_run_kernels kernels[2] = {};
    for (auto &k : kernels)
    {
        k.kernel_uuid = 11700;
        k.enable = 1;
    }
    kernels[0].resolution_history = &history;
    graph.groups = {102, 101};
    graph.list.kernel_count = 2;
    graph.list.run_kernels = kernels;
    CAdvCI3A::Tnr7Params params = {};
    for (UINT32 mode : {0u, 2u})
    {
        controller->formatUnderLock.clear();
        controller->UpdateGPUTnr7Config(&params, nullptr, mode, 1, &graph);
        ASSERT_EQ(controller->formatUnderLock.size(), 1u) << mode;
        EXPECT_TRUE(controller->formatUnderLock[0]) << mode;
    }
}
} // namespace

namespace
{
// A graph whose lists live on their own in the heap, as large as the graph's three-field list and no larger: a
// reader that took them for the four-field run-kernel list reads past them.
class HeapListGraph final : public GQMZ::IGcQueries, public GQMZ::IGcQueryProvider
{
  public:
    HeapListGraph() : list(std::make_unique<ka_isp_vyr_kernel_list>())
    {
        *list = {2, entries, 6};
    }
    int32_t GetStreamIdByPipeType(const std::string &, int32_t &streamId) override
    {
        streamId = 1;
        return 0;
    }
    int32_t GetOutputFormat(const std::string &, std::string &) override
    {
        return 0;
    }
    const ka_isp_vyr_kernel_list *GetPgKernels(int32_t) override
    {
        return list.get();
    }
    const ka_isp_vyr_kernel_list *GetProgramGroupById(uint32_t, int32_t) override
    {
        return list.get();
    }
    int32_t GetTuningMode(int32_t) override
    {
        return 0;
    }
    void GetPgId(int32_t, std::vector<uint32_t> &pgIds) override
    {
        pgIds = {137};
    }
    GQMZ::IGcQueries *GetActiveQueriesLocked(bool) override
    {
        return this;
    }
    ka_isp_vyr_run_kernels entries[2] = {};
    std::unique_ptr<ka_isp_vyr_kernel_list> list;
};

// The stream and program-group queries hand out run-kernel lists of the controller's own: the graph's count,
// entries and tuning mode, no items; what the ISP update writes into a list's tuning bank stays out of the graph's
// list. A list handed out stays as it was while the ring's seven further lists are handed out; the eighth reuses
// its place.
TEST_F(GraphQueriesTest, GraphListsAreHandedOutAsRunKernelListsOfTheirOwn)
{
    HeapListGraph heap;
    const struct
    {
        bool group; // the program-group query, else the stream's list
        UINT32 pipeType;
    } rows[] = {{false, 0}, {false, 1}, {false, 4}, {true, 0}, {true, 3}, {true, 4}};
    for (const auto &row : rows)
    {
        SCOPED_TRACE(testing::Message() << (row.group ? "group" : "stream") << " pipe type " << row.pipeType);
        ka_isp_vyr_run_kernel_list *list = row.group
                                               ? Queries().GetProgramGroupForSinglePGById(&heap, row.pipeType, 0, 0)
                                               : Queries().GetGraphKernelList(&heap, row.pipeType);
        ASSERT_NE(list, nullptr);
        EXPECT_NE(static_cast<const void *>(list), static_cast<const void *>(heap.list.get()));
        EXPECT_EQ(list->count, 2u);
        EXPECT_EQ(list->run_kernels, heap.entries);
        EXPECT_EQ(list->tuning_bank, 6u);
        EXPECT_EQ(list->items, nullptr);
        // A copy as the pipeline update takes one reads the list whole.
        const ka_isp_vyr_run_kernel_list copy = *list;
        EXPECT_EQ(copy.count, 2u);
        list->tuning_bank = 0;
        EXPECT_EQ(heap.list->tuning_mode, 6u) << "the graph's list keeps its tuning mode";
        EXPECT_EQ(heap.list->kernel_count, 2u);
    }
    const ka_isp_vyr_run_kernel_list *kept = Queries().GetGraphKernelList(&heap, 0);
    ASSERT_NE(kept, nullptr);
    heap.list->kernel_count = 1;
    for (UINT32 further = 1; further <= 7; ++further)
    {
        const ka_isp_vyr_run_kernel_list *other = further % 2 != 0
                                                      ? Queries().GetGraphKernelList(&heap, 4)
                                                      : Queries().GetProgramGroupForSinglePGById(&heap, 0, 0, 0);
        EXPECT_NE(other, kept) << further;
        EXPECT_EQ(kept->count, 2u) << "after " << further << " further lists";
    }
    EXPECT_EQ(Queries().GetGraphKernelList(&heap, 4), kept) << "the eighth further list takes its place";
    EXPECT_EQ(kept->count, 1u);
    // A graph without a list for the stream gives none.
    heap.list.reset();
    EXPECT_EQ(Queries().GetGraphKernelList(&heap, 0), nullptr);
    EXPECT_EQ(Queries().GetProgramGroupForSinglePGById(&heap, 0, 0, 0), nullptr);
}
} // namespace
