// The rud utils on a small generation-5 graph: run-kernel arrays per stream and per program group, resolution
// infos and histories from the source through binning, scaling and crops, and the sensor queries.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graph/gqmz_rudutils.h"
#include "rud_graph_fixture.h"

using namespace GQMZ;
using graph_test::BuildRudGraph;
using graph_test::CaptureLog;
using graph_test::RudGraph;
using graph_test::RudSource;

namespace
{
using Res = ka_isp_vyr_resolution_info;

Res MakeRes(int32_t iw, int32_t ih, ka_isp_vyr_crop in, int32_t ow, int32_t oh, ka_isp_vyr_crop out = {})
{
    return Res{iw, ih, in, ow, oh, out};
}

std::string Text(const Res *res)
{
    return VyrRudUtils::resInfoToString(res);
}

// The sensor history: pixel-array crop 8/4, binner output crop 2/1 at 2x1 binning, scaler input crop 1/0, scaler
// output crop 2/1 at ratio 1/2 and formatter crops 16/2 in source pixels; heights take the vertical factor.
const Res kSensorHistory = MakeRes(4096, 3072, {86, 11, 86, 11}, 980, 1524);
// After rud_a0's crop of 10/2 at 4100/1024 and 2049/1024 source pixels per pixel.
const Res kAfterA0 = MakeRes(4096, 3072, {126, 15, 126, 15}, 960, 1520);
const Res kAfterA1 = MakeRes(4096, 3072, {126, 15, 126, 15}, 480, 380);

class RudUtilsTest : public testing::Test
{
  protected:
    int32_t Init(RudGraph &graph, std::string *log = nullptr)
    {
        int32_t status = 0;
        std::string lines = CaptureLog([&] { status = rud.init(graph.root.get()); });
        if (log != nullptr)
            *log = lines;
        return status;
    }
    ka_isp_vyr_kernel_list Stream(int32_t id)
    {
        ka_isp_vyr_kernel_list list{};
        CaptureLog([&] { rud.getRunKernelsForStream(id, list); });
        return list;
    }

    VyrRudUtils rud;
};

TEST_F(RudUtilsTest, StreamArrayHoldsEveryKernelInIdOrderWithInfosAndHistories)
{
    RudGraph g = BuildRudGraph();
    std::string log;
    ASSERT_EQ(0, Init(g, &log)) << log;
    EXPECT_EQ(5, rud.getIspVersion());
    // The fifth metadata item has no place: it is logged, not written.
    EXPECT_NE(std::string::npos, log.find("has 5 metadata items, using the first 4")) << log;

    ka_isp_vyr_kernel_list list = Stream(1);
    ASSERT_EQ(6u, list.kernel_count);
    ASSERT_NE(nullptr, list.run_kernels);
    EXPECT_EQ(0u, list.tuning_mode);

    const Res a0Info = MakeRes(980, 1524, {10, 2, 10, 2}, 960, 1520);
    const Res a1Info = MakeRes(960, 1520, {0, 0, 0, 0}, 480, 380, {1, 2, 3, 4});
    const Res a2Info = MakeRes(960, 1520, {}, 960, 1520);
    const Res a3Info = MakeRes(960, 1520, {0, 8, 0, 8}, 960, 1504);
    const Res b1Info = MakeRes(480, 380, {20, 10, 20, 10}, 440, 360);
    struct
    {
        uint32_t uuid;
        int32_t enable;
        std::vector<int32_t> metadata;
        ka_isp_vyr_bpp_info bpp;
        const Res *info;
        Res history;
    } expected[] = {
        {100, KA_ISP_VYR_KERNEL_ENABLED, {1, 2, 3, 4}, {10, 12}, &a0Info, kSensorHistory},
        {200, KA_ISP_VYR_KERNEL_ENABLED, {7, -8, 0, 0}, {0, 0}, &a1Info, kAfterA0},
        // Restores branch point 1 (after rud_a0); bypassed, and stays so though the disabled port is behind it.
        {300, KA_ISP_VYR_KERNEL_BYPASS, {0, 0, 0, 0}, {0, 0}, &a2Info, kAfterA0},
        // Writes the disabled port: disabled back to the restore point of rud_a2.
        {500, KA_ISP_VYR_KERNEL_DISABLED, {0, 0, 0, 0}, {0, 0}, &a3Info, kAfterA0},
        // The second group starts from what rud_a1 left at out_main; the DVS statistics kernel is switched off
        // because the graph does not stabilise.
        {37235, KA_ISP_VYR_KERNEL_DISABLED, {0, 0, 0, 0}, {0, 0}, nullptr, kAfterA1},
        {400, KA_ISP_VYR_KERNEL_ENABLED, {0, 0, 0, 0}, {0, 0}, &b1Info, kAfterA1},
    };
    for (uint32_t slot = 0; slot < std::size(expected); ++slot)
    {
        const auto &e = expected[slot];
        const ka_isp_vyr_run_kernels &k = list.run_kernels[slot];
        SCOPED_TRACE("slot " + std::to_string(slot) + " uuid " + std::to_string(e.uuid));
        EXPECT_EQ(1, k.stream_id);
        EXPECT_EQ(e.uuid, k.kernel_uuid);
        EXPECT_EQ(e.enable, k.enable);
        EXPECT_EQ(e.metadata, std::vector<int32_t>(k.metadata, k.metadata + 4));
        EXPECT_EQ(e.bpp.in, k.bpp_info.in);
        EXPECT_EQ(e.bpp.out, k.bpp_info.out);
        EXPECT_EQ(Text(e.info), Text(k.resolution_info));
        ASSERT_NE(nullptr, k.resolution_history);
        EXPECT_EQ(Text(&e.history), Text(k.resolution_history));
        EXPECT_EQ(0u, k.resolution_info_count);
        EXPECT_EQ(nullptr, k.system_api.data);
    }

    // The hw node gives stream 0 one spare descriptor.
    ka_isp_vyr_kernel_list spare = Stream(0);
    ASSERT_EQ(1u, spare.kernel_count);
    EXPECT_EQ(0u, spare.run_kernels[0].kernel_uuid);
    EXPECT_EQ(KA_ISP_VYR_KERNEL_BYPASS, spare.run_kernels[0].enable);
    EXPECT_EQ(nullptr, spare.run_kernels[0].resolution_info);
    EXPECT_EQ(nullptr, spare.run_kernels[0].resolution_history);

    ka_isp_vyr_resolution_info input{};
    rud.getInputHistory(input);
    EXPECT_EQ(Text(&kSensorHistory), Text(&input));

    std::string missing = CaptureLog([&] {
        ka_isp_vyr_kernel_list none{};
        EXPECT_NE(0, rud.getRunKernelsForStream(7, none));
        EXPECT_EQ(0u, none.kernel_count);
        EXPECT_NE(0, rud.getRunKernelsForStream(-1, none));
        EXPECT_EQ(0u, none.kernel_count);
    });
    EXPECT_NE(std::string::npos, missing.find("No kernels found with stream id 7")) << missing;
    EXPECT_NE(std::string::npos, missing.find("Invalid stream id -1")) << missing;
}

TEST_F(RudUtilsTest, GroupArraysCopyTheStreamEntriesByUuidOncePerGraph)
{
    RudGraph g = BuildRudGraph();
    ASSERT_EQ(0, Init(g));
    ka_isp_vyr_kernel_list stream = Stream(1);
    for (auto [group, first, count] : {std::tuple{g.pgA, 0u, 4u}, std::tuple{g.pgB, 4u, 2u}})
    {
        ka_isp_vyr_kernel_list list{};
        ASSERT_EQ(0, rud.getRunKernelsForPg(group, list));
        ASSERT_EQ(count, list.kernel_count);
        for (uint32_t id = 0; id < count; ++id)
        {
            const ka_isp_vyr_run_kernels &copy = list.run_kernels[id];
            const ka_isp_vyr_run_kernels &entry = stream.run_kernels[first + id];
            EXPECT_EQ(entry.kernel_uuid, copy.kernel_uuid);
            EXPECT_EQ(entry.enable, copy.enable);
            EXPECT_EQ(entry.resolution_info, copy.resolution_info);
            EXPECT_EQ(entry.resolution_history, copy.resolution_history);
        }
        // A second request hands out the same array, unchanged while readers hold it.
        ka_isp_vyr_kernel_list again{};
        ASSERT_EQ(0, rud.getRunKernelsForPg(group, again));
        EXPECT_EQ(list.run_kernels, again.run_kernels);
    }
    // Metadata written for a stream reaches the group copies too.
    EXPECT_TRUE(rud.setKernelMetadata(1, 200, 42, 43));
    ka_isp_vyr_kernel_list a{};
    rud.getRunKernelsForPg(g.pgA, a);
    EXPECT_EQ(42, a.run_kernels[1].metadata[0]);
    EXPECT_EQ(43, stream.run_kernels[1].metadata[1]);
    EXPECT_FALSE(rud.setKernelMetadata(1, 999, 1, 1));

    ka_isp_vyr_kernel_list none{};
    std::string log = CaptureLog([&] {
        EXPECT_NE(0, rud.getRunKernelsForPg(nullptr, none));
        EXPECT_NE(0, rud.getRunKernelsForPg(g.video0, none));
    });
    EXPECT_EQ(0u, none.kernel_count);
    EXPECT_NE(std::string::npos, log.find("Invalid parameter provided (nullptr)")) << log;
    EXPECT_NE(std::string::npos, log.find("Could not find the PG video0 in the PG memory pool map")) << log;
}

TEST_F(RudUtilsTest, SourcesOtherThanTheSensorStartTheHistory)
{
    struct
    {
        RudSource kind;
        Res history;
    } cases[] = {
        // The test-pattern generator's frame is the formatter's input with its crops.
        {RudSource::Tpg, MakeRes(1012, 1528, {16, 2, 16, 2}, 980, 1524)},
        {RudSource::Buffer, MakeRes(1016, 1530, {}, 1016, 1530)},
    };
    for (const auto &c : cases)
    {
        RudGraph g = BuildRudGraph(c.kind);
        VyrRudUtils utils;
        std::string log;
        int32_t status = 0;
        log = CaptureLog([&] { status = utils.init(g.root.get()); });
        ASSERT_EQ(0, status) << log;
        ka_isp_vyr_kernel_list list{};
        utils.getRunKernelsForStream(1, list);
        ASSERT_EQ(6u, list.kernel_count);
        EXPECT_EQ(Text(&c.history), Text(list.run_kernels[0].resolution_history));
    }

    RudGraph g = BuildRudGraph();
    Res history{};
    std::string log = CaptureLog([&] { EXPECT_NE(0, VyrRudUtils::getSourceResolutionHistory(history, g.csiBe)); });
    EXPECT_NE(std::string::npos, log.find("No support for source of name: csi_be")) << log;
    EXPECT_NE(std::string::npos, log.find("Failed to get resolution history for source: csi_be")) << log;
}

TEST_F(RudUtilsTest, SensorScalerWithoutAnInputEndsTheReadingWithTheRatioRead)
{
    struct
    {
        bool ratio;
        int32_t status;
    } cases[] = {
        {true, 0},
        // The ratio defaulted to 1/1, but its failed read is what the cut-short reading answers.
        {false, -2},
    };
    for (const auto &c : cases)
    {
        RudGraph g = BuildRudGraph();
        auto *scaler = GraphConfigNode::FromInterface(g.sensor->getDescendant(UID_SCALER));
        scaler->items.erase(UID_INPUT);
        if (!c.ratio)
            scaler->items.erase(UID_NUM_FACTOR);
        Res history{};
        std::string log;
        log = CaptureLog([&] { EXPECT_EQ(c.status, VyrRudUtils::getSourceResolutionHistory(history, g.sensor)); });
        EXPECT_NE(std::string::npos, log.find("Failed to get scaler:input")) << log;
        EXPECT_EQ(!c.ratio, log.find("Failed to get sensor mode information") != std::string::npos) << log;
    }
}

TEST_F(RudUtilsTest, SensorScalerWithoutARatioFallsBackToOneToOne)
{
    RudGraph g = BuildRudGraph();
    auto *scaler = GraphConfigNode::FromInterface(g.sensor->getDescendant(UID_SCALER));
    graph_test::SetAttribute(scaler, UID_NUM_FACTOR, 0);
    graph_test::SetAttribute(scaler, UID_DENOM_FACTOR, 0);
    Res history{};
    std::string log;
    log = CaptureLog([&] { EXPECT_EQ(0, VyrRudUtils::getSourceResolutionHistory(history, g.sensor)); });
    EXPECT_NE(std::string::npos, log.find("Scaling Denominator is 0! Wrong setting! Set to 1")) << log;
    EXPECT_NE(std::string::npos, log.find("Scaling Numerator is 0! Wrong setting! Set to 1")) << log;
    // Scaler output crop 2/1 and formatter crops 16/2 now count at 1/1 times the binning (2 across, 1 down).
    EXPECT_EQ(50, history.input_crop.left);
    EXPECT_EQ(50, history.input_crop.right);
    EXPECT_EQ(8, history.input_crop.top);
    EXPECT_EQ(8, history.input_crop.bottom);

    ka_isp_vyr_crop sums{};
    VyrRudUtils::addScaledCrops(sums, {16, 16, 16, 16}, 2 * 2, 2 * 1, 1);
    EXPECT_EQ(64, sums.left);
    EXPECT_EQ(32, sums.top);
}

TEST_F(RudUtilsTest, BadKernelIdsAreRefused)
{
    struct
    {
        int32_t ids[4];
        const char *message;
    } cases[] = {
        // The id sum alone would pass this one (0 + 0 + 2 + 4 = 6); id 4 has no slot in a group of four.
        {{0, 0, 2, 4}, "Kernel id 4 of 'rud_a3' in PG rud_pg_a is outside 0 to 3"},
        {{0, 1, 2, -1}, "Kernel id -1 of 'rud_a3' in PG rud_pg_a is outside 0 to 3"},
        {{0, 1, 1, 3}, "Error: Bad kernel id(s). Kernel ids need to run from 0 to n. Check the GDF."},
        // Adds up and stays inside the group, but leaves slots 1 and 3 unfilled.
        {{0, 2, 2, 2}, "Kernel ids of PG rud_pg_a repeat"},
    };
    for (const auto &c : cases)
    {
        RudGraph g = BuildRudGraph();
        GraphConfigNode *kernels[] = {g.kernelA0, g.kernelA1, g.kernelA2, g.kernelA3};
        for (int i = 0; i < 4; ++i)
            graph_test::SetAttribute(kernels[i], UID_ID, c.ids[i]);
        VyrRudUtils utils;
        int32_t status = 0;
        std::string log = CaptureLog([&] { status = utils.init(g.root.get()); });
        // Whatever the walk found wrong, the stream's list could not be made.
        EXPECT_EQ(-16, status) << log;
        EXPECT_NE(std::string::npos, log.find(c.message)) << log;
        EXPECT_NE(std::string::npos, log.find("Creating kernel list for exec ctx id 1 failed")) << log;
        EXPECT_NE(std::string::npos, log.find("Generating kernel lists failed")) << log;
    }

    // A sink port id the group does not have.
    RudGraph g = BuildRudGraph();
    graph_test::SetAttribute(g.kernelA3, UID_SINK_PORT, 9);
    std::string log = CaptureLog([&] { EXPECT_NE(0, rud.init(g.root.get())); });
    EXPECT_NE(std::string::npos, log.find("Kernel sink port id 9 invalid")) << log;

    // A source so wide that its pixels per output pixel leave 32 bits.
    RudGraph wide = BuildRudGraph();
    graph_test::SetAttribute(GraphConfigNode::FromInterface(wide.sensor->getDescendantByString("pixel_array:input")),
                             UID_WIDTH, 2147483647);
    log = CaptureLog([&] { EXPECT_EQ(-16, rud.init(wide.root.get())); });
    EXPECT_NE(std::string::npos, log.find("cannot be scaled")) << log;

    // Metadata that is no number.
    RudGraph bad = BuildRudGraph();
    graph_test::SetAttribute(bad.kernelA1, UID_METADATA, std::string("7,x"));
    log = CaptureLog([&] { EXPECT_NE(0, rud.init(bad.root.get())); });
    EXPECT_NE(std::string::npos, log.find("Failed to fetch kernel values 'rud_a1'")) << log;
}

TEST_F(RudUtilsTest, AStreamIsMadeByItsFirstKernel)
{
    // A program group of its own stream without kernels: the stream has no array, so its chain cannot be filled.
    RudGraph g = BuildRudGraph();
    GraphConfigNode *empty = graph_test::AddNamedNode(g.root.get(), "rud_pg_c", "program_group");
    empty->addValue(UID_PG_ID, 12);
    empty->addValue(UID_STREAM_ID, 2);
    graph_test::AddPort(empty, "input", 0, 0, "rud_pg_a:out_main");
    graph_test::AddPort(empty, "output", 1, 1, "video1");
    GraphConfigNode *sink = graph_test::AddNamedNode(g.root.get(), "video1", "sink");
    sink->addValue(UID_STREAM_ID, 2);
    sink->addValue(UID_PEER, std::string("rud_pg_c:output"));
    std::string log;
    EXPECT_EQ(-32, Init(g, &log));
    EXPECT_NE(std::string::npos, log.find("Could not find the exec ctx 2 in the run kernels map")) << log;
    ka_isp_vyr_kernel_list list{};
    log = CaptureLog([&] { rud.getRunKernelsForStream(2, list); });
    EXPECT_EQ(0u, list.kernel_count);
    EXPECT_EQ(nullptr, list.run_kernels);
    EXPECT_NE(std::string::npos, log.find("No kernels found with stream id 2")) << log;
}

TEST_F(RudUtilsTest, RestorePointWithoutBranchPointKeepsTheCurrentResolution)
{
    RudGraph g = BuildRudGraph();
    graph_test::SetAttribute(g.kernelA2, UID_RESTORE_POINT, 7);
    std::string log;
    ASSERT_EQ(0, Init(g, &log));
    EXPECT_NE(std::string::npos,
              log.find("Found restore_point attribute, but no branch points. Ignoring attribute and continuing."))
        << log;
    ka_isp_vyr_kernel_list list = Stream(1);
    EXPECT_EQ(Text(&kAfterA1), Text(list.run_kernels[2].resolution_history));
}

TEST_F(RudUtilsTest, LaterGenerationsAndKlinksGoToTheGraphAnalysis)
{
    RudGraph six = BuildRudGraph();
    graph_test::SetAttribute(GraphConfigNode::FromInterface(six.root->getDescendant(UID_GRAPH)), UID_VERSION,
                             std::string("ZEB6-RUD-1"));
    RudGraph klink = BuildRudGraph();
    graph_test::AddNode(klink.pgB, UID_KLINK);
    for (RudGraph *g : {&six, &klink})
    {
        std::string log;
        // The hand-made graph has no connections, so the analysis finds no source for the kernels' sub-graph.
        EXPECT_EQ(-16, Init(*g, &log));
        EXPECT_EQ(6, rud.getIspVersion());
        EXPECT_NE(std::string::npos, log.find("RUD structures population failed")) << log;
        EXPECT_EQ(0u, Stream(1).kernel_count);
    }

    std::string log = CaptureLog([&] { EXPECT_EQ(-32, rud.init(nullptr)); });
    EXPECT_NE(std::string::npos, log.find("GC Handle NULL")) << log;

    // A new graph replaces the lists of the previous one.
    RudGraph five = BuildRudGraph();
    ASSERT_EQ(0, Init(five));
    EXPECT_EQ(6u, Stream(1).kernel_count);
    EXPECT_FALSE(rud.updateIspVersion());
}

TEST_F(RudUtilsTest, MbrLimitsConversionGainAndCmcTag)
{
    RudGraph g = BuildRudGraph();
    VyrRudUtils::MbrLimits limits;
    std::string log = CaptureLog([&] {
        EXPECT_EQ(-16, rud.getMbrLimits(1, &limits));
        float gain = 0;
        std::string mode;
        EXPECT_EQ(-16, rud.getConversionGain(gain, mode));
    });
    EXPECT_NE(std::string::npos, log.find("Error: VyrRudUtils not initialized.")) << log;
    ASSERT_EQ(0, Init(g));

    struct
    {
        int32_t stream;
        int32_t status;
        float cell00;
        float cell67;
        const char *message;
    } cases[] = {
        {1, 0, 0.5f, 55.5f, nullptr},
        // 64 items and a trailing comma: the first 56 fill the table.
        {2, 0, 0.5f, 55.5f, "MBR data size (64) does not match expected size (56)"},
        // An empty item between commas counts and leaves its cell at 0.
        {4, 0, 1.0f, 0.0f, "MBR data size (3) does not match expected size (56)"},
        {5, -32, 0.0f, 0.0f, "is no decimal number"},
        {9, -8, 0.0f, 0.0f, "MBR limits data not found for stream-id 9"},
    };
    for (const auto &c : cases)
    {
        std::string lines = CaptureLog([&] { EXPECT_EQ(c.status, rud.getMbrLimits(c.stream, &limits)) << c.stream; });
        EXPECT_FLOAT_EQ(c.cell00, limits[0][0]) << c.stream;
        EXPECT_FLOAT_EQ(c.cell67, limits[6][7]) << c.stream;
        if (c.message != nullptr)
        {
            EXPECT_NE(std::string::npos, lines.find(c.message)) << c.stream << "\n" << lines;
        }
    }
    EXPECT_FLOAT_EQ(2.5f, (rud.getMbrLimits(4, &limits), limits[0][2]));

    float gain = 0;
    std::string mode;
    EXPECT_EQ(0, rud.getConversionGain(gain, mode));
    EXPECT_FLOAT_EQ(1.5f, gain);
    EXPECT_EQ("dol2", mode);
    std::string tag;
    EXPECT_EQ(0, rud.getCmcTag(tag));
    EXPECT_EQ("cmc_rud", tag);

    // Without a DOL mode the gain stays 1.
    graph_test::SetAttribute(g.sensor, UID_DOL_MODE, std::string(""));
    EXPECT_EQ(0, rud.getConversionGain(gain, mode));
    EXPECT_FLOAT_EQ(1.0f, gain);
    EXPECT_EQ("", mode);
}

TEST_F(RudUtilsTest, StreamIdsAndProgramGroupStreamInfo)
{
    RudGraph g = BuildRudGraph();
    ASSERT_EQ(0, Init(g));
    std::vector<int32_t> ids;
    rud.getStreamIds(ids, true);
    EXPECT_EQ(std::vector<int32_t>{1}, ids);
    ids.clear();
    rud.getStreamIds(ids, false);
    EXPECT_EQ(std::vector<int32_t>{1}, ids);

    VyrRudUtils::PgStreamInfo info;
    std::string log = CaptureLog([&] { EXPECT_EQ(0, rud.getPgStreamInfo(info)); });
    ASSERT_EQ(1u, info.size());
    EXPECT_EQ((std::vector<std::pair<std::string, int32_t>>{{"0x0A0B0C", 10}, {"0", 11}}), info[1]);
    EXPECT_NE(std::string::npos, log.find("PG rud_pg_b does not have RBM defined default 0")) << log;

    log = CaptureLog([&] { rud.dumpKernelsForExecCtx(1); });
    EXPECT_NE(std::string::npos, log.find("FOUND index for exec ctx id 1 dumping 6 kernels:")) << log;
    EXPECT_NE(std::string::npos, log.find("kernel_uuid: 500 [DISABLED (2)]")) << log;
}
} // namespace
