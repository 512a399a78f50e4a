// The GPU denoisers' program groups of the simulated camera's graph files: the settings entries of the Pelox and
// TNR7 flows hold them, and the 3A controller and the pins' forms run their parameters from the selected graph.
#include "ctrl3a/AdvCI3ATnr.h"
#include "hal/GraphConfigManager.h"
#include "hal/PlatformInfo.h"
#include "ispctl/ka_isp_vyr_output.h"
#include "tests/ctrl3a/ctrl3a_loop_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
class DenoiserController : public ctrl3a_loop::LoopControllerBase
{
  public:
    using LoopControllerBase::LoopControllerBase;
    void SwitchTnr7On()
    {
        SetStillPipelineFlags(0, 0, 1, 0);
    }
};

TEST(GpuDenoiserGraph, FlowEntriesCarryTheirGroupsAndTheControllerRunsThem)
{
    IsolateRegistry();
    {
        ctrl3a_loop::SimCameraLoop loop;
        std::string why;
        const std::string nvm = std::string(ORVEX_BINARY_DIR) + "/sim/data/nvm/SIMMOD01_nvm_v1.bin";
        ASSERT_TRUE(loop.Open(ORVEX_SIM_CAMERA, ctrl3a_loop::ReadFile(nvm), &why)) << why;
        // Both denoisers' contexts: the video-enhancement setting and the TNR7 switch.
        WriteTestSetting(L"EnableExternalTnr", 10, false);
        DenoiserController controller(&loop);
        controller.SwitchTnr7On();
        ASSERT_EQ(loop.Start(&controller), S_OK);
        ctrl3a_loop::LoopFrame frame;
        ASSERT_TRUE(loop.Step(&frame));

        GraphConfigManager::AddCustomKeys();
        const std::string folder = std::string(ORVEX_SOURCE_DIR) + "/sim/data/graph/";
        ParsedGraphFiles *files = GraphConfigManager::ParseGraphFiles(
            (folder + "graph_descriptor.xml").c_str(), (folder + "graph_settings_SIMS4K_QHWX9001_DEFAULT.xml").c_str());
        ASSERT_NE(files, nullptr);
        const StreamDescriptor video{1920, 1080, 0x4E563132, STREAM_KIND_VIDEO, 0}; // NV12
        const StreamDescriptor still{4096, 3072, 0x4E563132, STREAM_KIND_STILL, 0};
        struct Case
        {
            uint32_t revision;
            bool tnr7Wanted;
            int32_t key;
            bool pelox, tnr7;
        } const cases[] = {
            {13, false, 1110, true, false}, {14, true, 1120, false, true}, {0, false, 1100, false, false}};
        for (const Case &c : cases)
        {
            SCOPED_TRACE(c.key);
            GetPlatformInfo() = PlatformInfo{};
            GetPlatformInfo().revision = c.revision;
            auto manager = std::make_unique<GraphConfigManager>(0, 0, files);
            ASSERT_EQ(manager->SelectSettings({&video, &still}, 0, 30, false, false, c.tnr7Wanted, false, false), 0);
            ASSERT_EQ(manager->GetSettingsKey(), c.key);
            manager->CommitPendingSettings(true);
            manager->CommitPendingSettings(false);
            // A new video setup: the denoisers fetch their lists from this graph.
            controller.UpdateISP(4, nullptr, nullptr, 0, 0);

            std::vector<BYTE> buffer(1u << 20);
            UINT32 size = static_cast<UINT32>(buffer.size());
            EXPECT_EQ(controller.UpdatePELOXTnrConfig(buffer.data(), &size, 0, 2, manager.get()), c.pelox);
            if (c.pelox)
            {
                const ka_isp_vyr_run_kernel_list &list = controller.GetPeloxList();
                ASSERT_EQ(list.count, 1u);
                EXPECT_EQ(list.run_kernels[0].kernel_uuid, 43225u);
                // The video road's stream: the record id of its tuning.
                EXPECT_EQ(list.run_kernels[0].stream_id, 60001);
                EXPECT_EQ(size, ka_isp_vyr_get_output_size(reinterpret_cast<const ka_isp_vyr_kernel_list *>(&list)));
                // The kernel's resolution comes from the video road's output it takes.
                ASSERT_NE(list.run_kernels[0].resolution_info, nullptr);
                EXPECT_EQ(list.run_kernels[0].resolution_info->output_width, 1920);
                EXPECT_EQ(list.run_kernels[0].resolution_info->output_height, 1080);
            }
            CAdvCI3A::Tnr7Params params = {};
            EXPECT_EQ(controller.UpdateGPUTnr7Config(&params, nullptr, 0, 2, manager.get()), c.tnr7);
            EXPECT_EQ(params.statistics != nullptr && params.blend != nullptr && params.control != nullptr, c.tnr7);
            // The pins' forms over the same graph.
            PeloxTnrConfig pelox = {};
            EXPECT_EQ(UpdatePELOXTnrConfig(&controller, &pelox, 3, manager.get()), c.pelox);
            Tnr7Config tnr7 = {};
            EXPECT_EQ(UpdateGPUTnr7Config(&controller, &tnr7, 0, 3, manager.get()), c.tnr7);
            manager.reset();
        }
        GetPlatformInfo() = PlatformInfo{};
        GraphConfigManager::ReleaseGraphFiles(files);
        delete files;
        loop.Close();
    }
    RestoreRegistry();
}
} // namespace
