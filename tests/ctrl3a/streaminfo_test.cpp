// Per-mode stream information from the camera configuration, its hand-over to the kernel sets, the tone-mapping
// sizes per stream and the embedded-data decode of the current frame.
#include "ctrl3a_test_controller.h"
#include "embedded_field_table.h"
#include "features/AdvCILTMAlgo.h"
#include "sim/ulob/sim_ulob_writer.h"
#include "ulo/sensor/ka_ulo_sensor.h"
#include "ulo/tuning/ka_cmc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// Checks how a controller turns its configuration words into per-mode stream records, kernel set
// sizes, tone-mapping sizes and embedded-data results. The derived controller opens up protected
// state, so a test can plant the inputs, call one controller method and read back what it stored.
// Two configurations exist side by side, current and pending, and several tests fill them
// differently or fill just one to show which was read. Kernel sets must be initialised before they
// are fetched, and settings are written before the controller they apply to is constructed.
class StreamInfoController : public CountingController
{
  public:
    UINT32 *Sub(bool current)
    {
        // Gives a writable pointer into the controller's own configuration, not a copy, so
        // whatever a test stores here is what the next derive or update call reads.
        return (current ? m_currentConfig : m_pendingConfig) + CFG_SUB_RECORD;
    }
    void SetFormatCode(UINT32 table, UINT32 entry, UINT32 code)
    {
        m_formatTables[table][entry].formatCode = code;
    }
    void GiveLtmObjects()
    {
        for (CLTMAlgo *&ltm : m_ltm)
        {
            // The slots are overwritten without looking at what they held, so call this once per
            // controller, before SelectLtmForStream.
            ltm = new CLTMAlgo();
            ltm->Init(nullptr, nullptr);
        }
    }
    CLTMAlgo *Ltm(UINT32 index) const
    {
        return m_ltm[index];
    }
    void SetEmbedded(UINT32 on, ka_embedded_data_decoder *decoder, void *descriptor)
    {
        m_embeddedDataSwitch = on;
        m_embeddedDecoder = decoder;
        // Both pointers are stored as given; the descriptor stays the caller's, which can change
        // its line size between decodes and have the controller see the new value.
        m_sharedBufferEntry = descriptor;
    }
    void SetLineOffset(UINT64 offset)
    {
        m_embeddedLineOffset = offset;
    }
    ka_embedded_data_decoder *Decoder() const
    {
        return m_embeddedDecoder;
    }
    const void *Descriptor() const
    {
        return m_sharedBufferEntry;
    }
    void GiveWorkBuffers()
    {
        // Memory from malloc has to be released with free, so these allocations must stay matched
        // to how the controller releases its work buffers.
        m_workBuffers[0] = static_cast<BYTE *>(malloc(64));
        m_workBuffers[1] = static_cast<BYTE *>(malloc(64));
    }
    bool HasWorkBuffers() const
    {
        return m_workBuffers[0] != nullptr || m_workBuffers[1] != nullptr;
    }
};

class StreamInfoTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // Pairs with the restore in TearDown; tests here write settings such as EnablePostgdcV4,
        // which must not carry over into other tests.
        IsolateRegistry();
    }
    void TearDown() override
    {
        RestoreRegistry();
    }
    // Video 1920x1080, still 4000x3000, margins 4 and 4; video block ISYS 1936x1096, still block 4016x3016.
    static void FillSub(UINT32 *sub, UINT32 bias)
    {
        using C = CAdvCI3A;
        // The bias shifts just the two widths, for example 1920 to 1921, which is enough to tell
        // which of two filled configurations a result came from.
        sub[C::SUB_STILL_SIZE] = 4000 + bias;
        sub[C::SUB_STILL_SIZE + 1] = 3000;
        sub[C::SUB_VIDEO_SIZE] = 1920 + bias;
        sub[C::SUB_VIDEO_SIZE + 1] = 1080;
        sub[C::SUB_MARGINS] = 4;
        sub[C::SUB_MARGINS + 1] = 4;
        // Both blocks share one layout: ISYS size, four offsets, window size, then four format
        // codes. Values differ between video and still, so a record built from the wrong block
        // shows up at once.
        const UINT32 video[12] = {1936, 1096, 1, 2, 3, 4, 640, 480, 1, 2, 4, 0};
        const UINT32 still[12] = {4016, 3016, 5, 6, 7, 8, 800, 600, 3, 9, 0, 0};
        memcpy(sub + C::SUB_VIDEO_BLOCK, video, sizeof(video));
        memcpy(sub + C::SUB_STILL_BLOCK, still, sizeof(still));
        sub[C::SUB_DEFAULT_FORMAT] = 77;
        sub[6] = 4100; // the sensor-mode blocks' first size
        // Five width and height pairs. The tone-mapping test expects the last one, 96x54, as the
        // video input, and not the first, 160x90.
        const UINT32 ltm[10] = {160, 90, 320, 180, 400, 300, 200, 150, 96, 54};
        memcpy(sub + C::SUB_LTM_VIDEO_INPUT, ltm, sizeof(ltm));
    }
};

TEST_F(StreamInfoTest, RecordsFollowTheModeTheSourceAndThePostGdcSetting)
{
    using C = CAdvCI3A;
    // Each row checks one word of one record. Heights lose both margins: 1080 - 4 - 4 = 1072 for
    // video and 3000 - 4 - 4 = 2992 for still. With the V4 setting on, the video output height
    // becomes 1040, while mode 3 keeps 2992.
    struct Case
    {
        INT32 mode;
        bool current;
        DWORD v4;
        UINT32 word;
        UINT32 value;
    } cases[] = {
        {0, true, 0, C::SI_MAIN_SIZE, 1920},   {0, true, 0, C::SI_MAIN_SIZE + 1, 1072},
        {0, false, 0, C::SI_MAIN_SIZE, 1921},  {3, true, 0, C::SI_MAIN_SIZE, 4000},
        {3, true, 0, C::SI_MAIN_SIZE_COPY + 1, 2992},
        {1, true, 0, C::SI_ISYS_SIZE, 1936},   {2, true, 0, C::SI_ISYS_SIZE + 1, 3016},
        {1, true, 0, C::SI_OFFSETS + 3, 4},    {5, true, 0, C::SI_WINDOW, 800},
        // Codes 1 and 2 take table entries 0 and 1, code 4 the alternative format, 3 entry 2, others the default.
        {0, true, 0, C::SI_FORMATS, 21},       {0, true, 0, C::SI_FORMATS + 1, 22},
        {0, true, 0, C::SI_FORMATS + 2, 2},    {0, false, 0, C::SI_FORMATS, 31},
        {2, true, 0, C::SI_FORMATS, 23},       {2, true, 0, C::SI_FORMATS + 1, 77},
        {0, true, 0, C::SI_OUTPUT_SIZE + 1, 1072}, {0, true, 0, C::SI_POSTGDC_BLOCK + 3, 0},
        {0, true, 1, C::SI_OUTPUT_SIZE + 1, 1040}, {0, true, 1, C::SI_POSTGDC_BLOCK + 3, 30},
        {0, true, 1, C::SI_POSTGDC_BLOCK + 7, 1040}, {0, true, 1, C::SI_FINAL_SIZE + 1, 1040},
        {3, true, 1, C::SI_OUTPUT_SIZE + 1, 2992}, {3, true, 1, C::SI_FINAL_SIZE + 1, 2992},
        {1, true, 0, C::SI_FINAL_WINDOW + 1, 480},
        // The sensor-mode blocks come from the same source.
        {4, true, 0, 24, 4100},
    };
    for (const Case &c : cases)
    {
        // Written for every row, zero included, because the value from the previous row would
        // otherwise still be in force.
        WriteTestSetting(L"EnablePostgdcV4", c.v4, false);
        StreamInfoController controller;
        FillSub(controller.Sub(true), 0);
        FillSub(controller.Sub(false), 1);
        for (UINT32 e = 0; e < 3; ++e)
        {
            // Table 0 serves the current configuration and table 1 the pending one. Format code 1
            // therefore gives 21 from the first and 31 from the second.
            controller.SetFormatCode(0, e, 21 + e);
            controller.SetFormatCode(1, e, 31 + e);
        }
        controller.DeriveStreamInfo(c.mode, c.current ? 1 : 0, 0);
        EXPECT_EQ(controller.GetStreamInfoRecord(static_cast<UINT32>(c.mode))[c.word], c.value)
            << "mode " << c.mode << " current " << c.current << " v4 " << c.v4 << " word " << c.word;
    }
}

TEST_F(StreamInfoTest, MarginsLargerThanTheSizeLeaveNoLines)
{
    StreamInfoController controller;
    FillSub(controller.Sub(true), 0);
    // 1080 - 5000 is negative and would wrap to a huge count in unsigned arithmetic; the record
    // must hold zero instead.
    controller.Sub(true)[CAdvCI3A::SUB_MARGINS] = 5000;
    controller.DeriveStreamInfo(0, 1, 0);
    EXPECT_EQ(controller.GetStreamInfoRecord(0)[CAdvCI3A::SI_MAIN_SIZE + 1], 0u);
    controller.DeriveStreamInfo(9, 1, 0); // no such mode: nothing
}

TEST_F(StreamInfoTest, KernelSetsGetTheirGroupsRecords)
{
    StreamInfoController controller;
    controller.InitializeKernelSets(0);
    UINT32 *sub = controller.Sub(true);
    FillSub(sub, 0);
    sub[7] = 2000;
    // Runs after FillSub so that these values win. None of them equals 4100 or 2000, so the size
    // checks below can be met only through words 6 and 7.
    for (UINT32 i = 32; i < 58; ++i)
        sub[i] = i;
    CKernelSet *set = controller.GetKernelSet(0);
    ASSERT_NE(set, nullptr);
    ASSERT_GT(set->GetKernelCount(), 0);

    const int32_t preset = set->GetResolutionRecord(0).input_width;
    // Without this the later comparisons prove nothing, since an update that wrote 4100 would look
    // the same as no update.
    ASSERT_NE(preset, 4100);
    controller.UpdateKernelSetStreamInfo(0, 3); // no group: the set is untouched
    EXPECT_EQ(set->GetResolutionRecord(0).input_width, preset);
    controller.UpdateKernelSetStreamInfo(0, 1);
    EXPECT_EQ(set->GetResolutionRecord(0).input_width, 4100);
    EXPECT_EQ(set->GetResolutionRecord(0).input_height, 2000);
    // Group 1 reaches record 0 and leaves record 6 alone; group 2 then fills record 6. Set 1 must
    // keep its preset throughout, as only mode 0 was updated.
    EXPECT_EQ(set->GetResolutionRecord(6).input_width, preset);
    controller.UpdateKernelSetStreamInfo(0, 2);
    EXPECT_EQ(set->GetResolutionRecord(6).input_width, 4100);
    EXPECT_EQ(controller.GetKernelSet(1)->GetResolutionRecord(0).input_width, preset);
    // A negative mode has no kernel set, so the call must simply return.
    controller.UpdateKernelSetStreamInfo(-1, 1);
}

// On the kernel sets' own road the pre- and post-GDC updates refresh the mode's kernel set first (whether or not
// they then write); on the graph's road the graph's lists carry their own geometry and the kernel set is left.
TEST_F(StreamInfoTest, PreAndPostGdcUpdatesRefreshTheKernelSetFirst)
{
    const struct
    {
        const char *road;
        DWORD graph;
        bool refreshed;
    } cases[] = {{"kernel sets", 0, true}, {"graph", 1, false}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.road);
        WriteTestSetting(L"EnableGC", c.graph, false);
        StreamInfoController controller;
        controller.InitializeKernelSets(0);
        FillSub(controller.Sub(true), 0);
        CKernelSet *set = controller.GetKernelSet(2);
        ASSERT_NE(set, nullptr);
        BYTE output[64] = {};
        UINT32 size = sizeof(output);
        ka_isp_vyr_run_kernel_list list = {};
        // The list is empty, so the update reports failure on both roads; the kernel set's widths
        // are what tell the roads apart.
        EXPECT_FALSE(controller.UpdateISPConfigPregdc(output, &size, 2, 1, 0, &list, nullptr));
        EXPECT_EQ(set->GetResolutionRecord(0).input_width == 4100, c.refreshed);
        // Holds on both roads: the pre-GDC update must not touch the post-GDC group's record.
        EXPECT_NE(set->GetResolutionRecord(6).input_width, 4100);
        EXPECT_FALSE(controller.UpdateISPConfigPostgdc(output, &size, 2, 1, 0, &list, nullptr));
        EXPECT_EQ(set->GetResolutionRecord(6).input_width == 4100, c.refreshed);
    }
}

TEST_F(StreamInfoTest, ToneMappingSizesFollowTheStreamKind)
{
    struct Size
    {
        UINT32 w, h;
    };
    struct Case
    {
        UINT32 kind;
        bool videoReset, stillReset;
        Size videoIn, videoOut, stillIn, stillOut;
    } cases[] = {
        {0, true, false, {96, 54}, {320, 180}, {0, 0}, {400, 300}},
        {1, true, false, {96, 54}, {320, 180}, {0, 0}, {400, 300}},
        {2, false, true, {0, 0}, {0, 0}, {200, 150}, {0, 0}},
        {3, false, true, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
    };
    for (const Case &c : cases)
    {
        StreamInfoController controller;
        // Only the pending configuration is filled, so the expected sizes can come from nowhere
        // else.
        FillSub(controller.Sub(false), 0);
        controller.GiveLtmObjects();
        for (UINT32 i = 0; i < 2; ++i)
            ASSERT_TRUE(controller.Ltm(i)->PushResult(1, nullptr, nullptr));
        controller.SelectLtmForStream(c.kind);
        EXPECT_EQ(controller.Ltm(0)->GetRingCount(), c.videoReset ? 0u : 1u) << c.kind;
        EXPECT_EQ(controller.Ltm(1)->GetRingCount(), c.stillReset ? 0u : 1u) << c.kind;
        // The input size goes to the run record, the output size (halved) to the image descriptor.
        const Size expected[4] = {c.videoIn, c.videoOut, c.stillIn, c.stillOut};
        for (UINT32 i = 0; i < 4; ++i)
        {
            // Index i walks video input, video output, still input, still output: i / 2 picks the
            // object and i % 2 the size. For i = 3 in kind 0, an expected 400x300 is compared with
            // a 200x150 descriptor.
            const CLTMAlgo *ltm = controller.Ltm(i / 2);
            const UINT32 w = i % 2 == 0 ? ltm->GetInput().width : ltm->GetDescriptor()->width;
            const UINT32 h = i % 2 == 0 ? ltm->GetInput().height : ltm->GetDescriptor()->height;
            EXPECT_EQ(w, i % 2 == 0 ? expected[i].w : expected[i].w / 2) << "kind " << c.kind << " size " << i;
            EXPECT_EQ(h, i % 2 == 0 ? expected[i].h : expected[i].h / 2) << "kind " << c.kind << " size " << i;
        }
    }
}

TEST_F(StreamInfoTest, EmbeddedDataDecodesTheExpectedLineOnly)
{
    CoarseEmbeddedLine frame;
    ka_embedded_data_decoder *decoder = frame.NewDecoder();
    ASSERT_NE(decoder, nullptr);
    EmbeddedDataDescriptor &descriptor = frame.descriptor;

    StreamInfoController controller;
    // Row order matters, because one controller serves them all and remembers the first accepted
    // line size. The 96 row is refused, and the following 64 row succeeds, which shows that the
    // refusal did not replace the remembered size.
    struct Case
    {
        UINT32 on;
        bool decoder;
        UINT32 lineSize;
        HRESULT hr;
    } cases[] = {
        {0, true, 64, E_FAIL},  // switched off
        {1, false, 64, E_FAIL}, // no decoder
        {1, true, 64, S_OK},    // the first frame sets the expected size
        {1, true, 96, E_FAIL},  // another size
        {1, true, 64, S_OK},
    };
    controller.SetLineOffset(CoarseEmbeddedLine::kLineOffset);
    for (const Case &c : cases)
    {
        descriptor.lineSize = c.lineSize;
        controller.SetEmbedded(c.on, c.decoder ? decoder : nullptr, &descriptor);
        EXPECT_EQ(controller.DecodeEmbeddedData(), c.hr) << c.on << " " << c.lineSize;
        if (c.hr == S_OK)
        {
            EXPECT_EQ(decoder->sensor->coarse_integration_time, 0x1234);
        }
    }
    EXPECT_EQ(controller.GetEmbeddedExpectedLineSize(), 64u);

    // A line too short for the field table fails, with nothing decoded.
    StreamInfoController shortLine;
    descriptor.lineSize = 1;
    shortLine.SetEmbedded(1, decoder, &descriptor);
    EXPECT_EQ(shortLine.DecodeEmbeddedData(), E_FAIL);
    // Detaches the shared decoder and descriptor, leaving the first controller as the one holder
    // when it frees the decoder below.
    shortLine.SetEmbedded(0, nullptr, nullptr);

    controller.FreeEmbeddedDataDecoder();
    EXPECT_EQ(controller.Decoder(), nullptr);
    EXPECT_EQ(controller.Descriptor(), nullptr);
}

TEST_F(StreamInfoTest, WorkBuffersAreFreedOnce)
{
    StreamInfoController controller;
    controller.GiveWorkBuffers();
    controller.FreeWorkBuffers();
    EXPECT_FALSE(controller.HasWorkBuffers());
    // Both pointers are null by now, so a repeated call must find nothing left to free.
    controller.FreeWorkBuffers();
}
} // namespace
