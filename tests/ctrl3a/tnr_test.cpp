// The GPU denoisers' parameters: the TNR7 group's three records and the Pelox TNR group's output, run from the
// published 3A results over the graph's program groups of kinds 6 and 7.
#include "ctrl3a/AdvCI3ATnr.h"
#include "ctrl3a_loop_controller.h"
#include "ctrl3a_test_controller.h"
#include "ispctl/ka_isp_vyr_output.h"

#include <platform/files.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace
{
const std::string kTuningFolder = std::string(ORVEX_BINARY_DIR) + "/sim/data/tuning/";
const std::string kNvm = std::string(ORVEX_BINARY_DIR) + "/sim/data/nvm/SIMMOD01_nvm_v1.bin";

// A graph whose streams each have a TNR7 group (102) and a Pelox group (101), counting the group fetches.
class TnrGraph final : public GQMZ::IGcQueries, public GQMZ::IGcQueryProvider
{
  public:
    TnrGraph()
    {
        const UINT32 tnr7[3] = {48987, 54840, 32696};
        for (UINT32 i = 0; i < 3; ++i)
            tnr7Kernels[i] = Kernel(tnr7[i]);
        peloxKernels[0] = Kernel(11700);
        peloxKernels[0].resolution_history = &history;
        history.output_width = 1920;
        history.output_height = 1080;
        tnr7List = {3, tnr7Kernels, 0};
        peloxList = {1, peloxKernels, 0};
    }
    static ka_isp_vyr_run_kernels Kernel(UINT32 uuid)
    {
        ka_isp_vyr_run_kernels k = {};
        k.stream_id = 60000;
        k.kernel_uuid = uuid;
        k.enable = 1;
        return k;
    }
    int32_t GetStreamIdByPipeType(const std::string &pattern, int32_t &streamId) override
    {
        const auto it = streams.find(pattern);
        if (it == streams.end())
            return -64;
        streamId = it->second;
        return 0;
    }
    int32_t GetOutputFormat(const std::string &, std::string &formatName) override
    {
        formatName.clear();
        return 0;
    }
    const ka_isp_vyr_kernel_list *GetPgKernels(int32_t) override
    {
        return nullptr;
    }
    const ka_isp_vyr_kernel_list *GetProgramGroupById(uint32_t pgId, int32_t streamId) override
    {
        fetches.push_back({pgId, streamId});
        return pgId == 102 ? &tnr7List : pgId == 101 ? &peloxList : nullptr;
    }
    int32_t GetTuningMode(int32_t streamId) override
    {
        return streamId * 10;
    }
    void GetPgId(int32_t, std::vector<uint32_t> &pgIds) override
    {
        pgIds = groups;
    }
    GQMZ::IGcQueries *GetActiveQueriesLocked(bool) override
    {
        return this;
    }

    std::map<std::string, int32_t> streams = {{"video", 1}, {"still", 2}, {"stilltnr", 4}};
    std::vector<uint32_t> groups = {102, 101};
    std::vector<std::pair<uint32_t, int32_t>> fetches;
    ka_isp_vyr_run_kernels tnr7Kernels[3] = {};
    ka_isp_vyr_run_kernels peloxKernels[1] = {};
    ka_isp_vyr_resolution_info history = {};
    ka_isp_vyr_kernel_list tnr7List = {};
    ka_isp_vyr_kernel_list peloxList = {};
};

class LoopController : public ctrl3a_loop::LoopControllerBase
{
  public:
    using LoopControllerBase::LoopControllerBase;
    // The GPU TNR7 switch gives the instances the TNR7 context (the external-TNR setting the Pelox one).
    void SwitchTnr7On()
    {
        SetStillPipelineFlags(0, 0, 1, 0);
    }
    bool DumpISPConfigParams(const char *name, UINT32 frameNumber, UINT32 mode, const void *buffer,
                             UINT32 size) override
    {
        dumps.emplace_back(name != nullptr ? name : "", frameNumber);
        return LoopControllerBase::DumpISPConfigParams(name, frameNumber, mode, buffer, size);
    }
    UINT32 DumpsOf(const std::string &name) const
    {
        return static_cast<UINT32>(
            std::count_if(dumps.begin(), dumps.end(), [&](const auto &d) { return d.first == name; }));
    }
    std::vector<std::pair<std::string, UINT32>> dumps;
};

const BYTE *Bytes(const void *p)
{
    return static_cast<const BYTE *>(p);
}

class TnrTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        IsolateRegistry();
        std::string why;
        ASSERT_TRUE(m_loop.Open(ORVEX_SIM_CAMERA, ctrl3a_loop::ReadFile(kNvm), &why)) << why;
        WriteTestSetting(L"EnableExternalTnr", 10, false);
        m_controller = std::make_unique<LoopController>(&m_loop);
        m_controller->SwitchTnr7On();
        ASSERT_EQ(m_loop.Start(m_controller.get()), S_OK);
        ctrl3a_loop::LoopFrame frame;
        ASSERT_TRUE(m_loop.Step(&frame));
    }
    void TearDown() override
    {
        m_controller.reset();
        m_loop.Close();
        RestoreRegistry();
    }
    UINT32 TuningModeOf(INT32 streamId) const
    {
        return m_controller->IsTuningContainerActive() ? 0u : static_cast<UINT32>(streamId * 10);
    }
    ctrl3a_loop::SimCameraLoop m_loop;
    std::unique_ptr<LoopController> m_controller;
    TnrGraph graph;
};

// A video request runs the video stream's TNR7 group, a still one (mode 2) the still-with-TNR stream's; each list
// is fetched once and each call hands out the three records inside the controller's buffer.
TEST_F(TnrTest, Tnr7VideoAndStillListsAreFetchedOnce)
{
    struct Case
    {
        UINT32 mode;
        int32_t stream;
        size_t fetchesAfter;
    } const cases[] = {{0, 1, 1}, {0, 1, 1}, {1, 1, 1}, {2, 4, 2}, {2, 4, 2}, {4, 4, 2}};
    for (const Case &c : cases)
    {
        CAdvCI3A::Tnr7Params params = {};
        params.reserved = 77;
        ASSERT_TRUE(m_controller->UpdateGPUTnr7Config(&params, nullptr, c.mode, 5, &graph)) << c.mode;
        EXPECT_EQ(graph.fetches.size(), c.fetchesAfter) << c.mode;
        EXPECT_EQ(graph.fetches.back(), std::make_pair(102u, c.stream)) << c.mode;
        EXPECT_EQ(params.reserved, 77u) << "the first field is the caller's";
        ASSERT_NE(Bytes(params.control), nullptr);
        EXPECT_NE(Bytes(params.statistics), nullptr);
        EXPECT_NE(Bytes(params.blend), nullptr);
        // Records follow the list's order: statistics, blending control, blend, each after its 24-byte header.
        EXPECT_EQ(Bytes(params.statistics) - Bytes(params.control), CAdvCI3A::kTnr7ControlBytes + 24);
        EXPECT_EQ(Bytes(params.blend) - Bytes(params.statistics), CAdvCI3A::kTnr7StatisticsBytes + 24);
    }
    EXPECT_EQ(graph.tnr7List.tuning_mode, TuningModeOf(4)) << "the still list keeps its stream's tuning mode";
}

// No kernel lists from the graph, no TNR7 group, or a still list dropped and replaced by a larger one.
TEST_F(TnrTest, Tnr7RefusalsAndALargerLaterList)
{
    CAdvCI3A::Tnr7Params params = {};
    WriteTestSetting(L"EnablePalSettingsInGC", 0, false);
    EXPECT_FALSE(m_controller->UpdateGPUTnr7Config(&params, nullptr, 0, 1, &graph));
    EXPECT_TRUE(graph.fetches.empty()) << "nothing is asked without graph kernel lists";
    WriteTestSetting(L"EnablePalSettingsInGC", 1, false);

    graph.groups = {101};
    EXPECT_FALSE(m_controller->UpdateGPUTnr7Config(&params, nullptr, 0, 1, &graph));
    EXPECT_EQ(Bytes(params.control), nullptr);
    graph.groups = {102, 101};
    EXPECT_TRUE(m_controller->UpdateGPUTnr7Config(&params, nullptr, 0, 1, &graph)) << "the next call tries again";

    // A still list of one record first, then, after the still configuration changed, the three-record list: the
    // buffer grows with it rather than being overrun.
    graph.tnr7List.kernel_count = 1;
    graph.tnr7List.run_kernels = &graph.tnr7Kernels[2];
    CAdvCI3A::Tnr7Params still = {};
    ASSERT_TRUE(m_controller->UpdateGPUTnr7Config(&still, nullptr, 2, 2, &graph));
    EXPECT_EQ(Bytes(still.control), nullptr) << "records the run did not produce stay as they were";
    EXPECT_NE(Bytes(still.blend), nullptr);
    graph.tnr7List.kernel_count = 3;
    graph.tnr7List.run_kernels = graph.tnr7Kernels;
    m_controller->ResetStillTnrKernelList();
    ASSERT_TRUE(m_controller->UpdateGPUTnr7Config(&still, nullptr, 2, 3, &graph));
    EXPECT_NE(Bytes(still.control), nullptr);
    EXPECT_EQ(Bytes(still.blend) - Bytes(still.control),
              CAdvCI3A::kTnr7ControlBytes + CAdvCI3A::kTnr7StatisticsBytes + 48);
}

// The Pelox group runs into the caller's buffer at its history's size; a buffer too small is refused untouched.
TEST_F(TnrTest, PeloxRunsIntoTheCallersBuffer)
{
    const UINT32 needed = ka_isp_vyr_get_output_size(&graph.peloxList);
    ASSERT_GT(needed, 0u);
    struct Case
    {
        UINT32 capacity;
        INT32 mode;
        bool written;
    } const cases[] = {{needed - 1, 0, false}, {needed, 0, true}, {needed + 4096, 2, true}};
    for (const Case &c : cases)
    {
        std::vector<BYTE> buffer(c.capacity, 0xA5);
        UINT32 size = c.capacity;
        EXPECT_EQ(m_controller->UpdatePELOXTnrConfig(buffer.data(), &size, c.mode, 9, &graph), c.written) << c.capacity;
        EXPECT_EQ(size, c.written ? needed : c.capacity);
        if (!c.written)
        {
            EXPECT_EQ(buffer[0], 0xA5);
        }
    }
    EXPECT_EQ(m_controller->DumpsOf("PELOX_TNR"), 2u) << "each run hands its buffer to the parameter dump";
    EXPECT_EQ(graph.fetches.size(), 1u) << "the Pelox list is kept";
    EXPECT_EQ(graph.fetches[0], std::make_pair(101u, 1));
    const ka_isp_vyr_resolution_info *info = graph.peloxKernels[0].resolution_info;
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->input_width, 1920);
    EXPECT_EQ(info->output_height, 1080);
    EXPECT_EQ(info->input_crop.left, 0);

    // The pins' form copies the kernel's record into the engine's configuration.
    PeloxTnrConfig config = {};
    EXPECT_TRUE(UpdatePELOXTnrConfig(m_controller.get(), &config, 10, &graph));
    EXPECT_FALSE(UpdatePELOXTnrConfig(nullptr, &config, 10, &graph));
    Tnr7Config tnr7 = {};
    EXPECT_TRUE(UpdateGPUTnr7Config(m_controller.get(), &tnr7, 0, 10, &graph));
    EXPECT_FALSE(UpdateGPUTnr7Config(nullptr, &tnr7, 0, 10, &graph));
}

// Without a camera configuration record (a controller not initialised) the Pelox request fails at once.
TEST(TnrNoConfigurationTest, PeloxWithoutCameraConfiguration)
{
    IsolateRegistry();
    {
        CountingController controller;
        TnrGraph graph;
        std::vector<BYTE> buffer(1u << 16);
        UINT32 size = static_cast<UINT32>(buffer.size());
        EXPECT_FALSE(controller.UpdatePELOXTnrConfig(buffer.data(), &size, 0, 1, &graph));
        EXPECT_TRUE(graph.fetches.empty());
    }
    RestoreRegistry();
}
} // namespace

// Denoiser dump settings 4 and 5 keep each run's parameter buffer, named by the first kernel's input size and the
// frame; other settings, or a first kernel without a resolution, keep nothing.
TEST_F(TnrTest, Tnr7DumpKeepsTheParameterBuffer)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("orvex_ctrl3a_tnr7_dump_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "c");
    OrvexSetSysRoot(root.c_str());
    const fs::path dump = root / "c" / "ProgramData" / "Orvex" / "Camera" / "dump";
    ka_isp_vyr_resolution_info resolution = {};
    resolution.input_width = 1920, resolution.input_height = 1080;
    graph.tnr7Kernels[0].resolution_info = &resolution;
    struct Case
    {
        DWORD setting;
        bool resolution;
        UINT32 frame;
        bool kept;
    } const cases[] = {
        {0, true, 5, false}, {3, true, 6, false}, {4, true, 7, true}, {5, true, 8, true}, {5, false, 9, false}};
    for (const Case &c : cases)
    {
        WriteTestSetting(L"EnableTnr7Dump", c.setting, false);
        graph.tnr7Kernels[0].resolution_info = c.resolution ? &resolution : nullptr;
        m_controller->ResetStillTnrKernelList();
        CAdvCI3A::Tnr7Params params = {};
        ASSERT_TRUE(m_controller->UpdateGPUTnr7Config(&params, nullptr, 0, c.frame, &graph)) << c.setting;
        const fs::path file = dump / ("Tnr7_PalParam_1920x1080_ID" + std::to_string(c.frame) + ".bin");
        EXPECT_EQ(fs::exists(file), c.kept) << c.setting << " " << c.resolution;
        if (c.kept)
        {
            EXPECT_GT(fs::file_size(file), 0u);
        }
    }
    OrvexSetSysRoot(nullptr);
    fs::remove_all(root);
}
