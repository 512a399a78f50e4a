/*
 * Checks how GraphUloUtil turns a sensor's stages into one record of crop offsets, cropped size
 * and scaling fractions. SetUp builds a tree with a sensor and its pixel array, tests add a binner
 * or scaler, and Run fills the record, which Text prints for comparison. Node pointers belong to
 * the tree under root, so they hold only until a test erases the node or one above it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "graph/gqmz_sensorparams.h"
#include "graph_test_util.h"

using namespace GQMZ;
using namespace graph_test;

namespace
{
// Filled by position as width, height, left, top, so {4208, 3120, 8, 8} is a frame of 4208x3120 at
// offset 8,8.
struct Output
{
    int32_t width, height, left, top;
};

void AddOutput(GraphConfigNode *stage, const Output &o)
{
    GraphConfigNode *output = AddNode(stage, UID_OUTPUT);
    output->addValue(UID_WIDTH, o.width);
    output->addValue(UID_HEIGHT, o.height);
    output->addValue(UID_LEFT, o.left);
    output->addValue(UID_TOP, o.top);
}

// settings -> sensor -> pixel_array/binner/scaler, each with an output.
class SensorFrame : public testing::Test
{
  protected:
    void SetUp() override
    {
        root = std::make_shared<GraphConfigNode>();
        sensor = AddNode(root.get(), UID_SENSOR);
        AddOutput(AddNode(sensor, UID_PIXEL_ARRAY), {4208, 3120, 8, 8});
    }

    // The node is returned so that a test can later erase or replace single items of it.
    GraphConfigNode *AddBinner(int32_t h, int32_t v, const Output &o)
    {
        GraphConfigNode *binner = AddNode(sensor, UID_BINNER);
        binner->addValue(UID_H_FACTOR, h);
        binner->addValue(UID_V_FACTOR, v);
        AddOutput(binner, o);
        return binner;
    }

    GraphConfigNode *AddScaler(int32_t n, int32_t d, const Output &o)
    {
        GraphConfigNode *scaler = AddNode(sensor, UID_SCALER);
        scaler->addValue(UID_NUM_FACTOR, n);
        scaler->addValue(UID_DENOM_FACTOR, d);
        AddOutput(scaler, o);
        return scaler;
    }

    int32_t Run(ulo_sensor_frame_params &params)
    {
        std::shared_ptr<IGraphConfig> graph = root;
        int32_t status = GraphUloUtil::getSensorFrameParams(&params, graph);
        // One count is root and one the local graph pointer, so 2 proves that the call kept no
        // reference to the tree.
        EXPECT_EQ(2, root.use_count());
        return status;
    }

    // Prints "left,top widthxheight horizontal/vertical scale", each scale as
    // numerator/denominator, so one string compares all eight fields.
    static std::string Text(const ulo_sensor_frame_params &p)
    {
        return std::to_string(p.horizontal_crop_offset) + "," + std::to_string(p.vertical_crop_offset) + " " +
               std::to_string(p.cropped_image_width) + "x" + std::to_string(p.cropped_image_height) + " " +
               std::to_string(p.horizontal_scaling_numerator) + "/" + std::to_string(p.horizontal_scaling_denominator) +
               " " + std::to_string(p.vertical_scaling_numerator) + "/" +
               std::to_string(p.vertical_scaling_denominator);
    }

    std::shared_ptr<GraphConfigNode> root;
    GraphConfigNode *sensor = nullptr;
};
} // namespace

TEST_F(SensorFrame, PixelArrayOnly)
{
    ulo_sensor_frame_params params{};
    std::string log = CaptureLog([&] { ASSERT_EQ(0, Run(params)); });
    // Missing stages count as factor 1 and cost only a warning, so the crop is the pixel array's
    // own output.
    EXPECT_EQ("8,8 4208x3120 1/1 1/1", Text(params));
    EXPECT_NE(std::string::npos, log.find("Warning, no binner found, make sure sensor has no binner"));
    EXPECT_NE(std::string::npos, log.find("Warning, no scaler found, make sure sensor has no scaler"));
}

TEST_F(SensorFrame, BinnerAndScaler)
{
    AddBinner(2, 2, {2104, 1560, 4, 2});
    AddScaler(1, 2, {1000, 750, 0, 0});
    ulo_sensor_frame_params params{};
    ASSERT_EQ(0, Run(params));
    // Sizes and offsets are carried back to unbinned pixels. Offsets: 8 + 4 * 2 = 16 and 8 + 2 * 2
    // = 12. Width: 1000 * 2 for the scaler * 2 for the binner = 4000, and height 750 * 4 = 3000.
    // Scale: 1/2 * 1/2 = 1/4.
    EXPECT_EQ("16,12 4000x3000 1/4 1/4", Text(params));
}

TEST_F(SensorFrame, ZeroFactorsAreRepaired)
{
    AddBinner(0, 2, {4208, 1560, 0, 0});
    AddScaler(0, 0, {4208, 1560, 0, 0});
    ulo_sensor_frame_params params{};
    std::string log = CaptureLog([&] { ASSERT_EQ(0, Run(params)); });
    // Only the zero factors become 1. The vertical binning of 2 stays, so the height is 1560 * 2 =
    // 3120 and the vertical scale 1/2.
    EXPECT_EQ("8,8 4208x3120 1/1 1/2", Text(params));
    EXPECT_NE(std::string::npos, log.find("GQMZ_ULO_UTILS[XOS] Horizontal binning is 0! Wrong setting! Set to 1"));
    EXPECT_NE(std::string::npos, log.find("Scaling Denominator is 0! Wrong setting! Set to 1"));
    EXPECT_NE(std::string::npos, log.find("Scaling Numerator is 0! Wrong setting! Set to 1"));
}

TEST_F(SensorFrame, FailuresLeaveTheRecordAlone)
{
    // Eight different values, so the byte comparison below notices a write to any field when the
    // call fails.
    const ulo_sensor_frame_params before{1, 2, 3, 4, 5, 6, 7, 8};
    auto expectFailure = [&](int32_t status, const char *what) {
        ulo_sensor_frame_params params = before;
        EXPECT_EQ(status, Run(params)) << what;
        EXPECT_EQ(0, std::memcmp(&params, &before, sizeof(params))) << what;
    };

    GraphConfigNode *binner = AddBinner(2, 2, {2104, 1560, 4, 2});
    binner->items.erase(UID_OUTPUT);
    expectFailure(-16, "binner without output");
    // Each removed item is put back before the next is taken away, so that every failure has one
    // cause.
    AddOutput(binner, {2104, 1560, 4, 2});
    binner->items.erase(UID_V_FACTOR);
    expectFailure(-2, "binner without vertical factor");
    binner->addValue(UID_V_FACTOR, 2);

    GraphConfigNode *scaler = AddScaler(1, 2, {1000, 750, 0, 0});
    scaler->items.erase(UID_OUTPUT);
    expectFailure(-16, "scaler without output");
    AddOutput(scaler, {70000, 750, 0, 0});
    // A size the record cannot hold is refused instead of wrapped.
    expectFailure(-32, "cropped width beyond 16 bits");
    // The oversized scaler has to go first, or its failure would hide the one from the negative
    // binning factor.
    sensor->items.erase(UID_SCALER);
    binner->items.erase(UID_H_FACTOR);
    binner->addValue(UID_H_FACTOR, -2);
    expectFailure(-32, "negative binning");

    // Removal goes from the inside out, because this line still works through the sensor pointer
    // that erasing UID_SENSOR from the root ends.
    sensor->items.erase(UID_PIXEL_ARRAY);
    expectFailure(-2, "no pixel array");
    root->items.erase(UID_SENSOR);
    expectFailure(-2, "no sensor");
    // A null record has its own status, apart from the -32 of a null graph.
    EXPECT_EQ(-8, GraphUloUtil::getSensorFrameParams(nullptr, root));
    ulo_sensor_frame_params params{};
    EXPECT_EQ(-32, GraphUloUtil::getSensorFrameParams(&params, nullptr));
}

TEST_F(SensorFrame, PortFrameParameters)
{
    ulo_sensor_frame_params params{9, 9, 9, 9, 9, 9, 9, 9};
    ASSERT_EQ(0, GraphUloUtil::getPortFrameParams(&params, root, "sensor:pixel_array:output"));
    // The port's left and top of 8 are not taken over: the offsets are 0 and the scales 1/1. The
    // 9s set before show that each field is written.
    EXPECT_EQ("0,0 4208x3120 1/1 1/1", Text(params));
    EXPECT_EQ(1, root.use_count());
    EXPECT_EQ(-16, GraphUloUtil::getPortFrameParams(&params, root, "sensor:binner:output"));
    // A node that exists but has no size of its own fails with the same status as a path that does
    // not exist.
    EXPECT_EQ(-16, GraphUloUtil::getPortFrameParams(&params, root, "sensor"));
}
