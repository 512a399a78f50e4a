// The sensor configuration read from the source of a hand-built graph: a sensor with its pixel array, binner and
// scaler, or the test-pattern generator.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "../graph/rud_graph_fixture.h"
#include "hal/GraphConfigManager.h"

using namespace GQMZ;
using graph_test::BuildRudGraph;
using graph_test::CaptureLog;
using graph_test::RudGraph;
using graph_test::RudSource;
using graph_test::SetAttribute;

namespace
{
constexpr uint32_t kNv12 = 0x4E563132;

// The sensor texts the pipeline registers; all but the one named are added.
void CompleteSensor(GraphConfigNode *sensor, const char *omit = "")
{
    // These four values are set in every test that calls this helper; only the five names in the
    // loop below can be left out.
    sensor->addValue(UID_ID, 0);
    sensor->addValue(UID_FPS, 30);
    sensor->addValue(UID_METADATA, std::string("0"));
    sensor->addValue(UID_MODE_ID, std::string("mode0"));
    // The names are compared by content, so an omit text that is not in this list leaves all five
    // in place.
    for (const char *text : {"csi_port", "sensor_name", "bayer_order", "interlaced", "hflip"})
        if (std::strcmp(text, omit) != 0)
            sensor->addValue(ItemUID::StringToKey(text), std::string("1"));
    // Where the mode's output lies in the pixel array.
    IGraphConfig *output = sensor->getDescendant({UID_PIXEL_ARRAY, UID_OUTPUT});
    // A fatal assertion needs a function returning void and leaves only this helper, so the
    // calling test runs on after it.
    ASSERT_NE(output, nullptr);
    // SensorConfigTest.SensorSourceGeometry expects this 8 and 4 back as the crop offsets.
    GraphConfigNode::FromInterface(output)->addValue(UID_LEFT, 8);
    GraphConfigNode::FromInterface(output)->addValue(UID_TOP, 4);
}

class SensorConfigTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // Runs before each test body, so the keys are registered before any StringToKey lookup in
        // CompleteSensor or Fill.
        GraphConfigManager::AddCustomKeys();
    }
    // Sets the query object up on the graph and fills a record that starts as a marker pattern.
    int32_t Fill(RudGraph &graph)
    {
        int32_t status = 0;
        // Bytes that the call does not write keep 0x5A, which is what Untouched looks for.
        std::memset(&config, 0x5A, sizeof(config));
        // The back end's input carries its size in a real graph.
        GraphConfigNode *input = nullptr;
        // An input that already has a width keeps its size; otherwise it gets 1016x1530, the size
        // both expected records begin with.
        if (graph.csiBe->getDescendant(UID_INPUT, &input) == 0 && input->getDescendant(UID_WIDTH) == nullptr)
        {
            input->addValue(UID_WIDTH, 1016);
            input->addValue(UID_HEIGHT, 1530);
        }
        CaptureLog([&] {
            // release() leaves graph.root empty, so a test must finish its changes to the graph
            // before Fill and needs a new graph for each call. If this assertion fails it returns
            // from the lambda only: status stays 0, but the test is still marked as failed.
            ASSERT_EQ(0, gc.Setup(&context, graph.root.release(), {{&video, ItemUID::StringToKey("video0")}}));
            status = GraphConfigManager::FillSensorConfig(&gc, &config);
        });
        return status;
    }
    // Compares the whole record, so one changed byte is enough to make this false.
    bool Untouched() const
    {
        SensorConfig marker;
        std::memset(&marker, 0x5A, sizeof(marker));
        return std::memcmp(&marker, &config, sizeof(config)) == 0;
    }

    GcUtil gc;
    int context = 0;
    StreamDescriptor video{440, 360, kNv12, STREAM_KIND_VIDEO, 0};
    SensorConfig config{};
};

TEST_F(SensorConfigTest, SensorSourceGeometry)
{
    RudGraph graph = BuildRudGraph(RudSource::Sensor);
    CompleteSensor(graph.sensor);
    ASSERT_EQ(Fill(graph), 0);
    // The crop comes from CompleteSensor. Nothing here sets a factor, so binning 2x1 and scaling
    // 1/2 are what the built graph already holds.
    const SensorConfig expected{1016, 1530, 8, 4, 2, 1, 1, 2};
    EXPECT_EQ(std::memcmp(&config, &expected, sizeof(config)), 0)
        << config.width << "x" << config.height << " crop " << config.cropLeft << "," << config.cropTop << " binning "
        << config.binningHorizontal << "x" << config.binningVertical << " scaling " << config.scalingNumerator << "/"
        << config.scalingDenominator;
}

TEST_F(SensorConfigTest, FactorRules)
{
    const struct
    {
        // Binning and scaling are judged apart. In the first row 2x0 falls back to 1x1 while the
        // scaling stays 1/2; in the last row 3/0 falls back to 1/1 while the binning stays 2x2.
        int32_t h, v, num, denom;
        uint32_t binH, binV, scaleNum, scaleDenom;
    } cases[] = {
        {2, 0, 1, 2, 1, 1, 1, 2}, // a zero binning factor makes both 1
        {0, 3, 1, 2, 1, 1, 1, 2},
        {2, 2, 0, 4, 2, 2, 0, 4}, // a zero numerator stays
        {2, 2, 3, 0, 2, 2, 1, 1}, // a zero denominator makes both 1
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(std::to_string(c.h) + "," + std::to_string(c.v) + "," + std::to_string(c.num) + "," +
                     std::to_string(c.denom));
        RudGraph graph = BuildRudGraph(RudSource::Sensor);
        CompleteSensor(graph.sensor);
        GraphConfigNode *binner = nullptr;
        GraphConfigNode *scaler = nullptr;
        graph.sensor->getDescendant(UID_BINNER, &binner);
        graph.sensor->getDescendant(UID_SCALER, &scaler);
        // Both pointers start as null, so a failed lookup stops here instead of reaching
        // SetAttribute.
        ASSERT_TRUE(binner && scaler);
        SetAttribute(binner, UID_H_FACTOR, c.h);
        SetAttribute(binner, UID_V_FACTOR, c.v);
        SetAttribute(scaler, UID_NUM_FACTOR, c.num);
        SetAttribute(scaler, UID_DENOM_FACTOR, c.denom);
        ASSERT_EQ(Fill(graph), 0);
        EXPECT_EQ(config.binningHorizontal, c.binH);
        EXPECT_EQ(config.binningVertical, c.binV);
        EXPECT_EQ(config.scalingNumerator, c.scaleNum);
        EXPECT_EQ(config.scalingDenominator, c.scaleDenom);
    }
}

TEST_F(SensorConfigTest, AnIncompleteSensorLeavesTheRecord)
{
    for (const char *omit : {"bayer_order", "csi_port", "interlaced"})
    {
        SCOPED_TRACE(omit);
        RudGraph graph = BuildRudGraph(RudSource::Sensor);
        CompleteSensor(graph.sensor, omit);
        EXPECT_EQ(Fill(graph), 2);
        // The failure must come before the first write: a record filled halfway would no longer
        // match the marker.
        EXPECT_TRUE(Untouched());
        // gc belongs to the fixture and outlives the iteration, so it is cleared before the next
        // graph is set up on it.
        gc.Reset();
    }
    // Optional texts may be missing.
    RudGraph graph = BuildRudGraph(RudSource::Sensor);
    CompleteSensor(graph.sensor, "hflip");
    EXPECT_EQ(Fill(graph), 0);
}

TEST_F(SensorConfigTest, TestPatternSource)
{
    RudGraph graph = BuildRudGraph(RudSource::Tpg);
    GraphConfigNode *tpg = nullptr;
    graph.root->getDescendant(UID_TPG, &tpg);
    ASSERT_NE(tpg, nullptr);
    tpg->addValue(UID_ID, 1);
    ASSERT_EQ(Fill(graph), 0);
    ASSERT_EQ(gc.GetSourceKind(), GcUtil::GC_SOURCE_TPG);
    // Only the size is filled for this source. The six zeros must really be written, since Fill
    // left 0x5A in those bytes.
    const SensorConfig expected{1016, 1530, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(&config, &expected, sizeof(config)), 0);
}

TEST_F(SensorConfigTest, NoSourceFailsWithoutReading)
{
    // A query object that never went through Setup, which is why this test marks the record itself
    // instead of calling Fill.
    GcUtil empty;
    std::memset(&config, 0x5A, sizeof(config));
    EXPECT_EQ(GraphConfigManager::FillSensorConfig(&empty, &config), 2);
    EXPECT_TRUE(Untouched());
}
} // namespace
