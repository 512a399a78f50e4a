// The simulated graph's run lists carry the video pipe: each program group's stage is answered with the records
// of the uuids its run list names and no others, and the pipeline on the simulated device sets up 187 and 189,
// runs its commands and ends every frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "graph/gqmz_graphconfig.h"
#include "graph/gqmz_graphfiles.h"
#include "graph/gqmz_utils.h"
#include "hal/GraphConfigManager.h"
#include "hal_device_road.h"

namespace
{
using namespace GQMZ;
using hal_device::DeviceRoad;

struct GraphDeleter
{
    void operator()(IGraphConfig *graph) const
    {
        delete graph;
    }
};

// The pal uuids of every program group's run list in the graph the simulated files build for the streams.
std::map<uint32_t, std::vector<uint32_t>> RunLists(const char *streams)
{
    const std::string folder = std::string(ORVEX_SOURCE_DIR) + "/sim/data/graph/";
    GraphFiles files;
    std::map<uint32_t, std::vector<uint32_t>> lists;
    if (files.Load(folder + "graph_descriptor.xml", folder + "graph_settings_SIMS4K_QHWX9001_DEFAULT.xml",
                   GraphConfigManager::CustomKeys()) != 0)
        return lists;
    GraphStreamConfig config;
    std::string error;
    IGraphConfig *entry = nullptr;
    IGraphConfig *created = nullptr;
    if (GraphStreamConfig::Parse(streams, config, error) != 0 || files.SelectSettings(config, &entry) != 0 ||
        files.CreateGraph(entry, &created) != 0)
        return lists;
    std::unique_ptr<IGraphConfig, GraphDeleter> graph(created);
    for (auto &[key, item] : GraphConfigNode::FromInterface(graph.get())->items)
    {
        if (item->type != GQMZ_ITEM_NODE)
            continue;
        std::string type;
        auto *node = static_cast<GraphConfigNode *>(item.get());
        int32_t pg = 0;
        if (node->getValue(UID_TYPE, type) != 0 || type != "program_group" || node->getValue(UID_PG_ID, pg) != 0)
            continue;
        NodeIterator kernels(node);
        for (IGraphConfig *kernel = kernels.IterateByType(UID_KERNEL); kernel != nullptr;
             kernel = kernels.IterateByType(UID_KERNEL))
        {
            int32_t uuid = 0;
            if (kernel->getValue(UID_PAL_UUID, uuid) == 0)
                lists[static_cast<uint32_t>(pg)].push_back(static_cast<uint32_t>(uuid));
        }
    }
    return lists;
}

// The records of the block whose uuid is listed, in the block's order: [uuid][size with header][payload].
std::vector<uint8_t> KeepRecords(const std::vector<uint8_t> &block, const std::vector<uint32_t> &uuids,
                                 std::set<uint32_t> *kept)
{
    std::vector<uint8_t> out;
    for (size_t at = 0; at + KA_P2P_RECORD_HEADER_SIZE <= block.size();)
    {
        uint32_t uuid = 0, size = 0;
        std::memcpy(&uuid, block.data() + at, 4);
        std::memcpy(&size, block.data() + at + 4, 4);
        if (size < KA_P2P_RECORD_HEADER_SIZE || size > block.size() - at)
            break;
        if (std::find(uuids.begin(), uuids.end(), uuid) != uuids.end())
        {
            out.insert(out.end(), block.begin() + static_cast<ptrdiff_t>(at),
                       block.begin() + static_cast<ptrdiff_t>(at + size));
            kept->insert(uuid);
        }
        at += size;
    }
    return out;
}

TEST(HalPipelineRunList, EveryGroupOfBothRoadsListsTheRecordsItsEncodersRead)
{
    const std::map<uint32_t, std::vector<uint32_t>> lists = RunLists("video0=1920x1080 still0=4096x3072 fps=30");
    // Sizes of the run lists: every record the library's kernels of the group read (187 leaves out only the DVS
    // statistics levels, whose record its DVS kernels read as well).
    const std::map<uint32_t, size_t> expected = {{187, 62}, {189, 10}, {198, 39}, {196, 8}};
    for (const auto &[pg, count] : expected)
    {
        ASSERT_EQ(lists.count(pg), 1u) << "group " << pg;
        EXPECT_EQ(lists.at(pg).size(), count) << "group " << pg;
        const std::set<uint32_t> unique(lists.at(pg).begin(), lists.at(pg).end());
        EXPECT_EQ(unique.size(), lists.at(pg).size()) << "group " << pg << " names a record twice";
    }
    // The DVS statistics levels share the DVS record: it stays in 187's list.
    const std::vector<uint32_t> &video = lists.at(187);
    EXPECT_NE(std::find(video.begin(), video.end(), 37235u), video.end());
}

TEST(HalPipelineRunList, TheVideoPipeRunsOnTheRecordsOfItsRunListsAlone)
{
    const std::map<uint32_t, std::vector<uint32_t>> lists = RunLists("video0=1920x1080 fps=30");
    ASSERT_EQ(lists.count(187), 1u);
    ASSERT_EQ(lists.count(189), 1u);
    const std::vector<uint8_t> complete = hal_device::ParameterBlock(1920, 1080);
    std::map<uint32_t, std::vector<uint8_t>> blocks;
    for (uint32_t pg : {187u, 189u})
    {
        std::set<uint32_t> kept;
        blocks[pg] = KeepRecords(complete, lists.at(pg), &kept);
        // The records the library reads are all there; the graph's own kernels of the simulated layout (white
        // balance, scaler) name records only the parameter layer computes.
        EXPECT_GT(kept.size(), lists.at(pg).size() / 2) << "group " << pg;
    }

    DeviceRoad road(blocks, true);
    ASSERT_TRUE(road.Open()) << road.Error();
    zeb6_HalPipeline &p = road.Pipeline();
    for (uint32_t n = 0; n < 10; ++n)
    {
        const HalFrameInput input = road.Input(n);
        while (!p.StartRunning(&input))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(road.Owner().WaitDone(10, std::chrono::seconds(20)));
    ASSERT_TRUE(p.WaitIdle());
    EXPECT_EQ(road.Owner().Count(HAL_REQUEST_FRAME_DONE), 10u);
    EXPECT_EQ(p.BusyBitmap(), 0u);
    orvex::sim::PsysDevice *device = road.Device();
    EXPECT_TRUE(road.Close());
    EXPECT_EQ(device->BufferCount(), 0u);
}
} // namespace
