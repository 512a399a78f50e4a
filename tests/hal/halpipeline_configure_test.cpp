// Stage and terminal configuration of the HAL pipeline on stand-in stages whose terminals each test names: the
// multi-frame stage's switches, which video output the still output takes, raw line sizes near the 32-bit limit
// and the trace of a property that cannot be identified.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <platform/trace.h>

#include "cipf/cipf_property.h"
#include "common/RegistrySettings.h"
#include "hal/PlatformInfo.h"
#include "hal_standin.h"

namespace
{
constexpr uint32_t kIn = KA_CIPF_TERMINAL_TYPE_FRAME_IN;
constexpr uint32_t kOut = KA_CIPF_TERMINAL_TYPE_FRAME_OUT;
constexpr uint32_t kPlexaIn = 0x644559;
constexpr uint32_t kPlexaOut = 0x64455A;

struct TerminalSpec
{
    uint32_t uid;
    uint32_t type;
    // An unidentified property of this uid on the terminal, 0 for none.
    uint32_t unidentified = 0;
};

// The terminals each stand-in stage is made with, by stage uid.
std::map<uint32_t, std::vector<TerminalSpec>> &Layout()
{
    static std::map<uint32_t, std::vector<TerminalSpec>> layout;
    return layout;
}

// What the pipeline set: reference values on stages, unsigned values on terminals.
struct Recorded
{
    std::map<std::pair<uint32_t, uint32_t>, uintptr_t> stageReferences;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> terminalValues;
};
Recorded &Seen()
{
    static Recorded seen;
    return seen;
}

int32_t RecordStageProperty(ka_cipf_stage *stage, uint32_t uid, ka_cipf_property *property)
{
    void *reference = nullptr;
    if (ka_cipf_property_get_payload_uid(property) == KA_CIPF_PAYLOAD_REFERENCE &&
        ka_cipf_property_get_value_reference(property, &reference) == 0)
        Seen().stageReferences[{stage->uid, uid}] = reinterpret_cast<uintptr_t>(reference);
    return 0;
}

int32_t RecordTerminalProperty(ka_cipf_terminal *terminal, uint32_t uid, ka_cipf_property *property)
{
    uint32_t value = 0;
    if (ka_cipf_property_get_uint32_value(property, &value) == 0)
        Seen().terminalValues[{terminal->uid, uid}] = value;
    return 0;
}

ka_cipf_stage *MakeStage(uint32_t uid)
{
    ka_cipf_stage *stage = ka_cipf_stage_create();
    stage->uid = uid;
    ka_cipf_stage_set_operations(stage, FakeLoad, FakeExecute, FakeWait, nullptr, nullptr, RecordStageProperty);
    for (const TerminalSpec &spec : Layout()[uid])
    {
        ka_cipf_terminal *terminal = terminal_base_create(stage, spec.uid, spec.type);
        terminal_base_set_property_operations(terminal, RecordTerminalProperty, nullptr);
        if (spec.unidentified != 0)
            terminal_base_add_unidentified_property(terminal, spec.unidentified);
    }
    return stage;
}

ka_cipf_stage *CreateStage(ka_cipf_pipe *, uint32_t uid, ka_cipf_property *)
{
    return MakeStage(uid);
}

ka_cipf_stage *CreatePlexaStage()
{
    return MakeStage(HAL_STAGE_PLEXA);
}

int32_t Populate(ka_cipf_registry *registry)
{
    for (const auto &[uid, terminals] : Layout())
        if (uid != HAL_STAGE_PLEXA)
            if (int32_t status = ka_cipf_registry_publish_stage(registry, uid, CreateStage, nullptr); status != 0)
                return status;
    return 0;
}

class HalConfigureTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        RegistrySettings::ResetTable();
        RegistrySettings::DestroyInstance();
        GetPlatformInfo() = PlatformInfo{};
        Layout().clear();
        Seen() = Recorded{};
        ka_cipf_backend_entries entries{};
        entries.program_group_populate = Populate;
        entries.plexa_stage_create = CreatePlexaStage;
        ka_cipf_set_backend_entries(&entries);
        m_request.psysDevice = 1; // never opened: no stage here talks to a device
        m_request.transformValue = 15;
        m_request.auxiliaryPort = PORT_CLASS_NONE;
        m_request.rawBitsPerSample = 10;
    }
    void TearDown() override
    {
        m_pipeline.reset();
        OrvexTraceSetSink(nullptr, nullptr);
        ka_cipf_set_backend_entries(nullptr);
        GetPlatformInfo() = PlatformInfo{};
        Layout().clear();
        RegistrySettings::ResetTable();
        RegistrySettings::DestroyInstance();
    }

    zeb6_HalPipeline &Pipeline()
    {
        if (!m_pipeline)
            m_pipeline = std::make_unique<zeb6_HalPipeline>(nullptr, new FakeController(), new FakeController());
        return *m_pipeline;
    }
    void In(uint32_t stage, uint32_t terminal)
    {
        HalConnection c{0, 0, 0, stage, terminal, 0, 0};
        zeb6_HalPipeline::ClearOutsideEnd(&c);
        Pipeline().AddConnection(c);
    }
    void Link(uint32_t from, uint32_t fromTerminal, uint32_t to, uint32_t toTerminal)
    {
        Pipeline().AddConnection({from, fromTerminal, 0, to, toTerminal, 0, 1});
    }
    void Out(uint32_t stage, uint32_t terminal)
    {
        HalConnection c{stage, terminal, 0, 0, 0, 0, 1};
        zeb6_HalPipeline::ClearOutsideEnd(&c);
        Pipeline().AddConnection(c);
    }
    // The format a terminal was given, or a zero record when it has none.
    ka_cipf_frame_format FormatOf(uint32_t uid)
    {
        ka_cipf_frame_format format{};
        ka_cipf_terminal_get_format(ka_cipf_pipe_get_terminal_by_uid(Pipeline().Pipe(), uid), &format);
        return format;
    }

    StreamRequest m_request{};
    std::unique_ptr<zeb6_HalPipeline> m_pipeline;
};

// The multi-frame stage reads its white-balance erase and repack-skip switches from whether the references it is
// given are zero: repacking is skipped only behind the line-buffer stage 199.
TEST_F(HalConfigureTest, MultiFrameSwitchesAreTheReferenceValues)
{
    struct Case
    {
        uint32_t next;
        uintptr_t skipRepack;
    };
    for (const Case &c : {Case{0xC74730, 1}, Case{0xBB4730, 0}})
    {
        SCOPED_TRACE(c.next);
        m_pipeline.reset();
        Layout() = {{HAL_STAGE_PLEXA, {{kPlexaIn, kIn}, {kPlexaOut, kOut}}},
                    {c.next, {{c.next + 4, kIn}, {c.next + 5, kOut}}}};
        Seen() = Recorded{};
        int tuning = 0;
        m_request.useCaseFlags = UCFLAG_STILL | UCFLAG_BURST;
        m_request.burst = 1;
        m_request.plexa = &tuning;
        In(HAL_STAGE_PLEXA, kPlexaIn);
        Link(HAL_STAGE_PLEXA, kPlexaOut, c.next, c.next + 4);
        Out(c.next, c.next + 5);
        ASSERT_TRUE(Pipeline().Build(&m_request));
        ASSERT_TRUE(Pipeline().ConfigureStages());
        const auto &references = Seen().stageReferences;
        EXPECT_EQ(references.at({HAL_STAGE_PLEXA, 0x42494253}), reinterpret_cast<uintptr_t>(&tuning));
        EXPECT_NE(references.at({HAL_STAGE_PLEXA, 0x42494252}), 0u);
        EXPECT_EQ(references.at({HAL_STAGE_PLEXA, 0x42494254}), 1u);
        EXPECT_EQ(references.at({HAL_STAGE_PLEXA, 0x42494255}), c.skipRepack);
    }
}

// With a video and a still stream, the still output takes video output 2 only when the still rules found one: the
// line-buffer group's third output counts for video on a high-performance pipe, for stills only from platform
// revision 13.
TEST_F(HalConfigureTest, StillOutputTakesVideoOutputTwoOnlyWhereTheStillRulesFindIt)
{
    struct Case
    {
        uint32_t revision;
        bool bayerThird;
        uint32_t still;
        uint32_t video1;
        uint32_t video2;
    };
    const Case cases[] = {
        {0, false, 0xBD4733, 0, 0xB94739},
        {12, false, 0xBD4733, 0, 0xB94739},
        {13, false, 0xB94739, 0xBD4733, 0},
        {0, true, 0xBD4734, 0xBD4733, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "revision " << c.revision << (c.bayerThird ? " with 0xBD4734" : ""));
        m_pipeline.reset();
        GetPlatformInfo().revision = c.revision;
        std::vector<TerminalSpec> bayer = {{0xBD4731, kIn}, {0xBD4733, kOut}};
        if (c.bayerThird)
            bayer.push_back({0xBD4734, kOut});
        Layout() = {{0xB94730, {{0xB94734, kIn}, {0xB94735, kOut}, {0xB94739, kOut}}}, {0xBD4730, bayer}};
        m_request.useCaseFlags = UCFLAG_VIDEO0 | UCFLAG_STILL;
        m_request.stillOutputDummy = 0;
        zeb6_HalPipeline &p = Pipeline();
        for (const TerminalSpec &t : Layout()[0xB94730])
            p.AddTerminalFormat(t.uid, {1920, 1080, HalFourCC("NV12"), 1920, 8});
        for (const TerminalSpec &t : bayer)
            p.AddTerminalFormat(t.uid, {1920, 1080, HalFourCC("NV12"), 1920, 8});
        In(0xB94730, 0xB94734);
        Link(0xB94730, 0xB94735, 0xBD4730, 0xBD4731);
        Out(0xB94730, 0xB94739);
        Out(0xBD4730, 0xBD4733);
        if (c.bayerThird)
            Out(0xBD4730, 0xBD4734);
        ASSERT_TRUE(p.Build(&m_request));
        ASSERT_TRUE(p.ConfigureTerminalsGC());
        EXPECT_EQ(p.RoleTerminal(zeb6_HalPipeline::ROLE_STILL), c.still);
        EXPECT_EQ(p.RoleTerminal(zeb6_HalPipeline::ROLE_VIDEO1), c.video1);
        EXPECT_EQ(p.RoleTerminal(zeb6_HalPipeline::ROLE_VIDEO2), c.video2);
        EXPECT_EQ(p.DummyFlag(zeb6_HalPipeline::ROLE_STILL), 0u);
        // The output the still took has its dummy flag cleared; the other keeps its first value.
        EXPECT_EQ(p.DummyFlag(zeb6_HalPipeline::ROLE_VIDEO1), c.video1 == 0 ? 0u : 1u);
        EXPECT_EQ(p.DummyFlag(zeb6_HalPipeline::ROLE_VIDEO2), c.video2 == 0 ? 0u : 1u);
    }
}

// The raw input's line: packed raw fills 64-byte words with whole samples, compressed raw takes the stride up to a
// multiple of 512. A depth that leaves no sample in a word, or a line past 32 bits, refuses the pipeline rather than
// wrap to a short line.
TEST_F(HalConfigureTest, RawLineSizesOnTheirLimits)
{
    struct Case
    {
        bool packed;
        uint32_t bits;
        uint32_t stride;
        uint32_t width;
        uint32_t fourcc;
        bool ok;
        uint32_t outFourcc;
        uint32_t bytesPerLine;
    };
    const uint32_t grbg = HalFourCC("GRBG");
    const Case cases[] = {
        {true, 10, 0, 4208, grbg, true, 0x70674141, 5312},
        {true, 12, 0, 4208, grbg, true, 0x70674343, 6464},
        {true, 0, 0, 4208, grbg, true, 0x70674141, 5312},
        {true, 512, 0, 3, grbg, true, 0x70674343, 192},
        {true, 513, 0, 3, grbg, false, 0, 0},
        {true, 10, 0, 3422552013u, grbg, true, 0x70674141, 4294967232u},
        {true, 10, 0, 3422552014u, grbg, false, 0, 0},
        {false, 10, 3841, 1920, HalFourCC("RGGB"), true, HalFourCC("RG1C"), 4096},
        {false, 10, 4096, 1920, HalFourCC("BA10"), true, HalFourCC("GR1C"), 4096},
        {false, 10, 0xFFFFFE00u, 1920, HalFourCC("BGGR"), true, HalFourCC("BG1C"), 0xFFFFFE00u},
        {false, 10, 0xFFFFFE01u, 1920, HalFourCC("BGGR"), false, 0, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.packed ? "packed " : "compressed ") << c.bits << " bits, stride "
                                        << c.stride << ", width " << c.width);
        m_pipeline.reset();
        Layout() = {{0xBB4730, {{0xBB4734, kIn}, {0xBB4735, kOut}}}};
        m_request.useCaseFlags = UCFLAG_STILL;
        m_request.packedRaw = c.packed ? 1 : 0;
        m_request.rawBitsPerSample = c.bits;
        m_request.rawInputStride = c.stride;
        m_request.driverSettings.compression = c.packed ? 0 : 1;
        zeb6_HalPipeline &p = Pipeline();
        p.AddTerminalFormat(0xBB4734, {c.width, 1080, c.fourcc, 0, 10});
        In(0xBB4730, 0xBB4734);
        Out(0xBB4730, 0xBB4735);
        ASSERT_TRUE(p.Build(&m_request));
        p.ProposePipelineCompression();
        ASSERT_EQ(p.m_rawCompression, !c.packed);
        const bool ok = p.ConfigureTerminalsGC();
        EXPECT_EQ(ok, c.ok);
        if (!ok || !c.ok)
            continue;
        const ka_cipf_frame_format format = FormatOf(0xBB4734);
        EXPECT_EQ(format.fourcc, c.outFourcc);
        EXPECT_EQ(format.bytes_per_line, c.bytesPerLine);
        if (c.packed)
        {
            EXPECT_EQ(format.bits_per_pixel, c.bits != 0 ? c.bits : 10);
        }
    }
}

// The second video stream's main output carries its line count taken up to a multiple of 32; a height whose
// rounding passes 32 bits refuses the pipeline.
TEST_F(HalConfigureTest, SecondStreamLineCountOnItsLimit)
{
    struct Case
    {
        uint32_t height;
        bool ok;
        uint32_t lines;
    };
    for (const Case &c : {Case{1080, true, 1088}, Case{0xFFFFFFE0u, true, 0xFFFFFFE0u}, Case{0xFFFFFFE1u, false, 0}})
    {
        SCOPED_TRACE(c.height);
        m_pipeline.reset();
        Seen() = Recorded{};
        Layout() = {{0xBD4730, {{0xBD4731, kIn}, {0xBD4732, kOut}}}};
        m_request.useCaseFlags = UCFLAG_VIDEO1;
        m_request.transformValue = 2;
        zeb6_HalPipeline &p = Pipeline();
        p.AddTerminalFormat(0xBD4732, {1920, c.height, HalFourCC("NV12"), 1920, 8});
        In(0xBD4730, 0xBD4731);
        Out(0xBD4730, 0xBD4732);
        ASSERT_TRUE(p.Build(&m_request));
        const bool ok = p.ConfigureTerminalsGC();
        EXPECT_EQ(ok, c.ok);
        if (!ok || !c.ok)
            continue;
        EXPECT_EQ(Seen().terminalValues.at({0xBD4732, 0x43534354}), 1u);
        EXPECT_EQ(Seen().terminalValues.at({0xBD4732, 0x43535342}), c.lines);
    }
}

// A property that names no terminal fails the identification, and the trace names it by its four characters.
TEST_F(HalConfigureTest, AnUnidentifiablePropertyIsTracedByItsFourCharacters)
{
    Layout() = {{0xBB4730, {{0xBB4734, kIn}, {0xBB4735, kOut, HalFourCC("QZRT")}}}};
    m_request.useCaseFlags = UCFLAG_VIDEO0;
    In(0xBB4730, 0xBB4734);
    Out(0xBB4730, 0xBB4735);
    ASSERT_TRUE(Pipeline().Build(&m_request));
    // Everything here runs on this thread: the sink needs no lock.
    std::vector<std::string> lines;
    const UCHAR level = OrvexTraceGetLevel();
    OrvexTraceSetLevel(TRACE_LEVEL_ERROR);
    OrvexTraceSetSink(
        [](const ORVEX_TRACE_RECORD *record, void *context) {
            static_cast<std::vector<std::string> *>(context)->emplace_back(record->text);
        },
        &lines);
    EXPECT_FALSE(Pipeline().IdentifyProperties());
    OrvexTraceSetSink(nullptr, nullptr);
    OrvexTraceSetLevel(level);
    bool named = false;
    for (const std::string &line : lines)
        named =
            named || (line.find("IdentifyProperties") != std::string::npos && line.find("'QZRT'") != std::string::npos);
    EXPECT_TRUE(named);
}
} // namespace
