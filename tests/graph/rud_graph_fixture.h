// A small generation-5 camera graph built by hand, for the run-kernel and query-object tests:
//
//   sensor (pixel array, 2x1 binner, 1/2 scaler) --port_0--> csi_be (hw, pixel formatter with crops)
//     --> rud_pg_a (pg 10, stream 1): kernels in document order rud_a2, rud_a0, rud_a3, rud_a1
//           rud_a0 crops and sets branch point 1, rud_a1 scales and ends at out_main,
//           rud_a2 restores branch point 1 (rcb, bypassed), rud_a3 ends at the disabled port out_side
//     --out_main--> rud_pg_b (pg 11, stream 1): rud_b0 (DVS statistics), rud_b1 crops --> video0
//
// The source can be the sensor, a test-pattern generator, a buffer source, both sensor and generator, or none.
#pragma once

#include <memory>
#include <string>

#include "graph/gqmz_graphconfig.h"
#include "graph_test_util.h"

namespace graph_test
{
// Chooses which source nodes BuildRudGraph creates; the nodes after the source are built for all
// kinds.
enum class RudSource
{
    Sensor,
    Tpg,
    Buffer,
    SensorAndTpg,
    None,
};

// Owns the graph through root; the other members are plain pointers into that tree and are valid
// only as long as root lives. Moving the struct is fine, since the root node itself stays where it
// is on the heap.
struct RudGraph
{
    std::unique_ptr<GraphConfigNode> root;
    // Stays null unless the graph was built with Sensor or SensorAndTpg.
    GraphConfigNode *sensor = nullptr;
    GraphConfigNode *csiBe = nullptr;
    GraphConfigNode *pgA = nullptr;
    GraphConfigNode *pgB = nullptr;
    GraphConfigNode *kernelA0 = nullptr;
    GraphConfigNode *kernelA1 = nullptr;
    GraphConfigNode *kernelA2 = nullptr;
    GraphConfigNode *kernelA3 = nullptr;
    GraphConfigNode *kernelB0 = nullptr;
    GraphConfigNode *kernelB1 = nullptr;
    GraphConfigNode *video0 = nullptr;
};

// Rewrites an attribute in place (the node's own setValue goes through options lists).
template <typename Value> void SetAttribute(GraphConfigNode *node, ItemUID key, const Value &value)
{
    GQMZ::GraphConfigItem *item = nullptr;
    // A gtest ASSERT returns only from this helper, so the calling test goes on after a failure
    // here. It also needs the function to return void.
    ASSERT_EQ(0, node->GetItem(key, &item)) << ItemUID::KeyToString(key);
    ASSERT_EQ(0, item->setValue(value));
}

// A child filed under the key with sizes and, when given, the four crops.
inline GraphConfigNode *AddSized(GraphConfigNode *parent, ItemUID key, int32_t width, int32_t height,
                                 std::initializer_list<int32_t> crops = {})
{
    GraphConfigNode *node = AddNode(parent, key);
    node->addValue(GQMZ::UID_WIDTH, width);
    node->addValue(GQMZ::UID_HEIGHT, height);
    // Fixes the meaning of the crop list: left, top, right, bottom. A shorter list sets only the
    // leading ones, so {8, 4} gives left and top and leaves the other two absent, not zero. The
    // list must not hold more than four values.
    const ItemUID cropKeys[] = {GQMZ::UID_LEFT, GQMZ::UID_TOP, GQMZ::UID_RIGHT, GQMZ::UID_BOTTOM};
    size_t index = 0;
    for (int32_t crop : crops)
        node->addValue(cropKeys[index++], crop);
    return node;
}

// Direction is 1 for an output and 0 for an input. The peer is stored as text, "owner:port" or the
// bare name of a sink, so it may name a node that is added later. A link needs both ends to name
// each other, and both texts must be kept in step.
inline GraphConfigNode *AddPort(GraphConfigNode *owner, const std::string &name, int32_t direction, int32_t id,
                                const std::string &peer)
{
    GraphConfigNode *port = AddNamedNode(owner, name, "port");
    port->addValue(GQMZ::UID_DIRECTION, direction);
    port->addValue(GQMZ::UID_ID, id);
    port->addValue(GQMZ::UID_PEER, peer);
    return port;
}

inline void SetSize(GraphConfigNode *port, int32_t width, int32_t height, const std::string &format)
{
    port->addValue(GQMZ::UID_WIDTH, width);
    port->addValue(GQMZ::UID_HEIGHT, height);
    port->addValue(GQMZ::UID_FORMAT, format);
}

// The id gives the kernel's place within its group, which need not be the order of the AddKernel
// calls.
inline GraphConfigNode *AddKernel(GraphConfigNode *group, const std::string &name, int32_t id, int32_t uuid)
{
    GraphConfigNode *kernel = AddNamedNode(group, name, "kernel");
    kernel->addValue(GQMZ::UID_ID, id);
    kernel->addValue(GQMZ::UID_PAL_UUID, uuid);
    return kernel;
}

// Whatever the source is called, it gets one output, port_0, sized 1016x1530 like the output of
// the sensor's scaler.
inline GraphConfigNode *AddSource(GraphConfigNode *root, const std::string &name)
{
    GraphConfigNode *source = AddNamedNode(root, name, "source");
    GraphConfigNode *port0 = AddPort(source, "port_0", 1, 0, "csi_be:input");
    SetSize(port0, 1016, 1530, "GRBG_10");
    return source;
}

// Builds the nodes from source to sink. The sizes form one chain, with each stage's cropped output
// equal to the next stage's input, so changing one number means recomputing the stages after it.
inline RudGraph BuildRudGraph(RudSource kind = RudSource::Sensor)
{
    using namespace GQMZ;
    RudGraph g;
    g.root = std::make_unique<GraphConfigNode>();
    GraphConfigNode *root = g.root.get();
    AddNode(root, UID_GRAPH)->addValue(UID_VERSION, std::string("ZEB5-RUD-1"));

    if (kind == RudSource::Sensor || kind == RudSource::SensorAndTpg)
    {
        GraphConfigNode *sensor = g.sensor = AddSource(root, "sensor");
        sensor->addValue(UID_WIDTH, 1016);
        sensor->addValue(UID_HEIGHT, 1530);
        sensor->addValue(UID_CONVERSION_GAIN, std::string("1.5"));
        sensor->addValue(UID_DOL_MODE, std::string("dol2"));
        sensor->addValue(UID_CMC_TAG, std::string("cmc_rud"));
        GraphConfigNode *pixelArray = AddNamedNode(sensor, "pixel_array", "pixel_array");
        // Left 8 and top 4 are taken off both sides: 4096 - 16 = 4080 and 3072 - 8 = 3064, the
        // output size below.
        AddSized(pixelArray, UID_INPUT, 4096, 3072, {8, 4});
        AddSized(pixelArray, UID_OUTPUT, 4080, 3064);
        GraphConfigNode *binner = AddNamedNode(sensor, "binner", "binner");
        binner->addValue(UID_H_FACTOR, 2);
        binner->addValue(UID_V_FACTOR, 1);
        AddSized(binner, UID_INPUT, 4080, 3064, {0, 0});
        // Halved in width only. The output crop of 2 and 1 on both sides then leaves 2036x3062,
        // the input of the scaler.
        AddSized(binner, UID_OUTPUT, 2040, 3064, {2, 1});
        GraphConfigNode *scaler = AddNamedNode(sensor, "scaler", "scaler");
        scaler->addValue(UID_NUM_FACTOR, 1);
        scaler->addValue(UID_DENOM_FACTOR, 2);
        AddSized(scaler, UID_INPUT, 2036, 3062, {1, 0});
        // Cropping 2 and 1 on both sides leaves 1012x1528, which is what the pixel formatter takes
        // in.
        AddSized(scaler, UID_OUTPUT, 1016, 1530, {2, 1});
    }
    if (kind == RudSource::Tpg || kind == RudSource::SensorAndTpg)
        AddSource(root, "tpg");
    if (kind == RudSource::Buffer)
        AddSource(root, "buffer_src0");

    GraphConfigNode *csi = g.csiBe = AddNamedNode(root, "csi_be", "hw");
    csi->addValue(UID_EXEC_CTX_ID, 0);
    // With both a sensor and a generator present the text still names the sensor, so the generator
    // is in the graph but not linked back.
    AddPort(csi, "input", 0, 0, kind == RudSource::Tpg ? "tpg:port_0" : "sensor:port_0");
    SetSize(AddPort(csi, "output", 1, 1, "rud_pg_a:input"), 980, 1524, "GRBG_10");
    GraphConfigNode *formatter = AddNamedNode(csi, "vyr_pixelformatter", "kernel");
    // 1012 - 32 = 980 and 1528 - 4 = 1524, the size of the output port above.
    AddSized(formatter, UID_INPUT, 1012, 1528, {16, 2, 16, 2});

    GraphConfigNode *a = g.pgA = AddNamedNode(root, "rud_pg_a", "program_group");
    a->addValue(UID_PG_ID, 10);
    a->addValue(UID_STREAM_ID, 1);
    a->addValue(UID_EXEC_CTX_ID, 1);
    AddNode(a, UID_TUNING_MODE)->addValue(UID_VALUE, std::string("3"));
    GraphConfigNode *cipf = AddNode(a, UID_CIPF);
    cipf->addValue(UID_RBM, std::string("0x0A0B0C"));
    cipf->addValue(UID_FRAGMENT_COUNT, 2);
    SetSize(AddPort(a, "input", 0, 0, "csi_be:output"), 980, 1524, "GRBG_10");
    SetSize(AddPort(a, "out_main", 1, 1, "rud_pg_b:input"), 480, 380, "YUV420_8_SP");
    // Disabled and without a size; its peer text names no node in this graph.
    AddPort(a, "out_side", 1, 2, "nowhere")->addValue(UID_ENABLED, 0);

    // Document order differs from id order.
    g.kernelA2 = AddKernel(a, "rud_a2", 2, 300);
    g.kernelA2->addValue(UID_RESTORE_POINT, 1);
    g.kernelA2->addValue(UID_RCB, 1);
    g.kernelA2->addValue(UID_ENABLED, 0);
    g.kernelA0 = AddKernel(a, "rud_a0", 0, 100);
    g.kernelA0->addValue(UID_METADATA, std::string("1,2,3,4,5"));
    g.kernelA0->addValue(UID_BRANCH_POINT, 1);
    // 980 - 20 = 960 and 1524 - 4 = 1520. The bit depths differ, 10 in and 12 out, so a mix-up of
    // the two sides shows.
    AddSized(g.kernelA0, UID_INPUT, 980, 1524, {10, 2, 10, 2})->addValue(UID_BPP, 10);
    AddSized(g.kernelA0, UID_OUTPUT, 960, 1520)->addValue(UID_BPP, 12);
    g.kernelA3 = AddKernel(a, "rud_a3", 3, 500);
    // Matches the id of out_side, as the 1 on rud_a1 matches out_main.
    g.kernelA3->addValue(UID_SINK_PORT, 2);
    // Takes the 960x1520 that rud_a0 put out, not the scaled 480x380 of rud_a1, because the branch
    // point is restored in between. Eight lines off top and bottom give 1504.
    AddSized(g.kernelA3, UID_INPUT, 960, 1520, {0, 8, 0, 8});
    AddSized(g.kernelA3, UID_OUTPUT, 960, 1504);
    g.kernelA1 = AddKernel(a, "rud_a1", 1, 200);
    g.kernelA1->addValue(UID_METADATA, std::string("7,-8"));
    g.kernelA1->addValue(UID_SINK_PORT, 1);
    AddSized(g.kernelA1, UID_INPUT, 960, 1520, {0, 0, 0, 0});
    // Scales by 2 across and 4 down. The four crops all differ, so a swapped side cannot go
    // unnoticed.
    AddSized(g.kernelA1, UID_OUTPUT, 480, 380, {1, 2, 3, 4});

    GraphConfigNode *b = g.pgB = AddNamedNode(root, "rud_pg_b", "program_group");
    b->addValue(UID_PG_ID, 11);
    b->addValue(UID_STREAM_ID, 1);
    b->addValue(UID_EXEC_CTX_ID, 1);
    SetSize(AddPort(b, "input", 0, 0, "rud_pg_a:out_main"), 480, 380, "YUV420_8_SP");
    GraphConfigNode *output = AddPort(b, "output", 1, 1, "video0");
    SetSize(output, 440, 360, "YUV420_8_SP");
    // The formats the graph offers the video output.
    GraphConfigNode *formats = AddNode(output, UID_OPTIONS);
    // The list governs the format attribute; its allowed values sit in a single comma-separated
    // text below.
    formats->addValue(UID_ATTRIBUTE, static_cast<int32_t>(UID_FORMAT));
    AddNode(formats, UID_VALUE)
        ->addValue(UID_VALUE, std::string("YUV420_8_SP,YUV420_10_SP,YUV420_12_SP,TileYUV420_8_SP,TileYUV420_10_SP,"
                                          "TileYUV420_12_SP"));
    g.kernelB0 = AddKernel(b, "rud_b0", 0, 37235);
    g.kernelB1 = AddKernel(b, "rud_b1", 1, 400);
    // 480 - 40 = 440 and 380 - 20 = 360, the size of the output port.
    AddSized(g.kernelB1, UID_INPUT, 480, 380, {20, 10, 20, 10});
    AddSized(g.kernelB1, UID_OUTPUT, 440, 360);

    g.video0 = AddNamedNode(root, "video0", "sink");
    g.video0->addValue(UID_STREAM_ID, 1);
    // The sink is linked directly, without a port of its own, which is why the output above names
    // it as plain "video0".
    g.video0->addValue(UID_PEER, std::string("rud_pg_b:output"));

    GraphConfigNode *mbr = AddNode(root, UID_MBR_DATA);
    std::string full;
    std::string longer;
    for (int index = 0; index < 64; ++index)
    {
        // Halves are exact in binary floating point, so parsed values can be compared without a
        // tolerance.
        std::string item = std::to_string(index) + ".5";
        // full stops after 56 values, 0.5 to 55.5, while longer goes on to all 64, ending in 63.5.
        if (index < 56)
            full += (index == 0 ? "" : ",") + item;
        longer += (index == 0 ? "" : ",") + item;
    }
    // One text per stream id: a plain list, a longer one with a trailing comma, one with an empty
    // middle entry and one with an entry that is no number. Id 3 has no entry, so a lookup for it
    // finds nothing.
    struct
    {
        int32_t id;
        std::string value;
    } limits[] = {{1, full}, {2, longer + ","}, {4, "1,,2.5"}, {5, "1,x"}};
    for (const auto &limit : limits)
    {
        GraphConfigNode *entry = AddNode(mbr, UID_STREAM_ID);
        entry->addValue(UID_ID, limit.id);
        entry->addValue(UID_VALUE, limit.value);
    }
    return g;
}
} // namespace graph_test
