// The stream media types the controller records, their format codes, the output format code the ISP updates
// take, a preset ISP configuration of a pipe, and the sensor-hold clear.
#include "cipr/ka_cipr_dumpfile.h"
#include "ctrl3a_test_controller.h"
#include "ispctl/ka_isp_vyr_run.h"
#include "ks_control_stub.h"

#include <platform/files.h>
#include <platform/mf_guids.h>
#include <platform/mf_media.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// SetStreamMediaType files this category under kind 6 and the next one under kind 9. Both kinds
// lie above 2, so their entries are recorded without becoming the current entry of their table.
const GUID kRawCategory = {0x2172F3C4, 0x205A, 0x4A61, {0x9C, 0x5B, 0x2A, 0xFF, 0x7C, 0x84, 0x2E, 0xFA}};
const GUID kNineCategory = {0x60E13842, 0x8ECC, 0x4B71, {0xB6, 0x8C, 0xA3, 0xC7, 0xF2, 0x72, 0x46, 0xA2}};
// Maps to no stream kind. SetStreamMediaType and UpdateISP both answer it with E_FAIL, though
// UpdateISP has made the pipe's configuration current by then.
const GUID kUnknownCategory = {0x12345678, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};

// Records every property set; answers each with S_OK.
class RecordingDriver final : public KsControlStub
{
  public:
    // The data must be readable for length bytes. The returned-size argument is left unnamed and
    // unwritten, so a caller that looks at it finds its own initial value.
    HRESULT STDMETHODCALLTYPE KsProperty(PKSPROPERTY property, ULONG, LPVOID data, ULONG length, ULONG *) override
    {
        ids.push_back(property->Id);
        lengths.push_back(length);
        const BYTE *bytes = static_cast<const BYTE *>(data);
        // Starts again at true for each call, so the flag describes the last property set alone; a
        // call with length 0 leaves it true.
        allZero = true;
        for (ULONG i = 0; i < length; ++i)
            allZero = allZero && bytes[i] == 0;
        return S_OK;
    }
    std::vector<ULONG> ids;
    std::vector<ULONG> lengths;
    // False until the first call, so a test that expects a zeroed payload also fails when nothing
    // was sent.
    bool allZero = false;
};

// Takes the simulated sensor's record and changes its two identity strings, which is how a test
// picks the sensor-specific branches of the controller. Both strings must be shorter than their
// fields.
CAdvCISensorInfo Sensor(const char *name, const char *module)
{
    CAdvCISensorInfo info = SimSensorRecord();
    // Clearing comes first because the copies below bring no terminator: the zeros left behind
    // them end the strings, and no tail of the record's own longer name can survive.
    memset(info.sensorName, 0, sizeof(info.sensorName));
    memset(info.moduleString, 0, sizeof(info.moduleString));
    memcpy(info.sensorName, name, strlen(name));
    memcpy(info.moduleString, module, strlen(module));
    return info;
}

// Opens protected state to the tests through small setters and getters. The constructor passes
// null for everything but the sensor record, so a test that wants to see property sets installs a
// driver with SetDriver.
class FormatController : public CAdvCI3A
{
  public:
    using CAdvCI3ABase::KernelDumpIndex;
    explicit FormatController(const CAdvCISensorInfo &info = SimSensorRecord())
        : CAdvCI3A(nullptr, &info, nullptr, nullptr)
    {
    }
    void SetSensorClass(UINT32 sensorClass)
    {
        m_sensorClass = sensorClass;
    }
    void SetCameraKind(UINT32 kind)
    {
        m_cameraKind = kind;
    }
    // The tests hand in a stub from their own stack and set null again at the end, so that the
    // controller is destroyed without a driver to call.
    void SetDriver(IKsControl *control)
    {
        m_ksControl = control;
    }
    void SetHold(UINT32 hold)
    {
        m_exposureHold = hold;
    }
    // The index is a word position in the current camera configuration and is not range-checked
    // here. Word 0 carries the use case that UpdateISP took from the pending configuration.
    UINT32 CurrentWord(UINT32 index) const
    {
        return m_currentConfig[index];
    }
    UINT32 DvsGeometryChanged(UINT32 kind) const
    {
        return m_dvsGeometryChanged[kind];
    }
    // Brings all flags to 0 before an update, so that a 1 read afterwards through
    // DvsGeometryChanged was set by that update and not earlier.
    void ClearDvsGeometry()
    {
        for (UINT32 &changed : m_dvsGeometryChanged)
            changed = 0;
    }
};

// Returns a type with one reference that the caller must Release, or null when creation fails,
// which is why callers check it before use. A transfer of 0 leaves the transfer attribute out
// altogether instead of storing a zero.
IMFMediaType *MakeType(const GUID &subtype, UINT32 width, UINT32 height, UINT32 transfer = 0)
{
    IMFMediaType *type = nullptr;
    if (FAILED(MFCreateMediaType(&type)))
        return nullptr;
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetGUID(MF_MT_SUBTYPE, subtype);
    // Media Foundation packs the frame size with the width in the upper 32 bits and the height in
    // the lower ones. The cast must precede the shift, because shifting a 32-bit value by 32 is
    // undefined.
    type->SetUINT64(MF_MT_FRAME_SIZE, (static_cast<UINT64>(width) << 32) | height);
    if (transfer != 0)
        type->SetUINT32(MF_MT_TRANSFER_FUNCTION, transfer);
    return type;
}

class FormatsTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // Runs before the test body builds a controller. Derived fixtures keep the nesting: they
        // call this SetUp first and the matching TearDown last, so settings they write stay inside
        // the isolated registry.
        IsolateRegistry();
    }
    void TearDown() override
    {
        RestoreRegistry();
    }
};

TEST_F(FormatsTest, OutputFormatCodeBySensorClass)
{
    struct Case
    {
        UINT32 sensorClass, mode;
        bool special, jpeg;
        UINT32 code;
    };
    // Class 1 shows how the arguments act: 32 in mode 0, 34 in mode 1, and 32 again in mode 1 with
    // JPEG. Class 0 keeps its 2 with JPEG. The special flag matters for class 13, which goes from
    // 0 to 226, while class 4 gives 224 with or without it.
    const Case cases[] = {
        {0, 1, false, false, 2},   {1, 0, false, false, 32},   {1, 1, false, false, 34},  {2, 1, false, false, 50},
        {3, 1, false, false, 128}, {4, 1, false, false, 224},  {5, 0, false, false, 240}, {6, 1, false, false, 66},
        {7, 1, false, false, 82},  {8, 0, false, false, 96},   {9, 1, false, false, 102}, {10, 1, false, false, 83},
        {11, 1, false, false, 99}, {12, 1, false, false, 103}, {13, 1, false, false, 0},  {13, 1, true, false, 226},
        {4, 1, true, false, 224},  {1, 1, false, true, 32},    {0, 1, false, true, 2},
    };
    FormatController controller;
    for (const Case &c : cases)
    {
        // One controller serves the whole table, so a code has to follow from the class just set
        // and the three arguments; anything carried over from the previous case would show up as a
        // wrong value.
        controller.SetSensorClass(c.sensorClass);
        EXPECT_EQ(controller.GetOutputFormatCode(c.mode, c.special, c.jpeg), c.code)
            << "class " << c.sensorClass << " mode " << c.mode << " special " << c.special << " jpeg " << c.jpeg;
    }
}

TEST_F(FormatsTest, MediaTypesFillTheTableOfTheirKind)
{
    struct Case
    {
        const GUID *category;
        GUID subtype;
        UINT32 transfer;
        BYTE selector;
        UINT32 kind, code, output;
    };
    // The selector picks one of two tables and the category picks the kind inside it. NV12 records
    // code 2, YUY2 5 and P010 15. The output code stays 0 for the first two subtypes; for P010 it
    // follows the transfer function: 13 and 14 give 80, 15 gives 64 and 16 gives 96.
    const Case cases[] = {
        {&PINNAME_VIDEO_PREVIEW, MFVideoFormat_NV12, 0, 0, 0, 2, 0},
        {&PINNAME_VIDEO_CAPTURE, MFVideoFormat_YUY2, 0, 1, 1, 5, 0},
        {&PINNAME_IMAGE, MFVideoFormat_NV12, 0, 0, 2, 2, 0},
        {&kRawCategory, MFVideoFormat_P010, 13, 0, 6, 15, 80},
        {&kNineCategory, MFVideoFormat_P010, 15, 1, 9, 15, 64},
        {&PINNAME_VIDEO_PREVIEW, MFVideoFormat_P010, 16, 0, 0, 15, 96},
        {&PINNAME_VIDEO_PREVIEW, MFVideoFormat_P010, 14, 0, 0, 15, 80},
    };
    for (const Case &c : cases)
    {
        // A new controller per case keeps the current entry and the output code at their initial
        // 0. With a shared one, the zeros expected for kinds 6 and 9 could be hidden by an earlier
        // preview case.
        FormatController controller;
        IMFMediaType *type = MakeType(c.subtype, 1920, 1080, c.transfer);
        ASSERT_NE(type, nullptr);
        // The 7 is an arbitrary marker: it must come back unchanged as the entry's value, next to
        // the size and code derived from the type.
        EXPECT_EQ(controller.SetStreamMediaType(c.category, type, 7, c.selector), S_OK) << c.kind;
        const CAdvCI3A::StreamFormatEntry &entry = controller.GetStreamFormat(c.selector, c.kind);
        EXPECT_EQ(entry.width, 1920u);
        EXPECT_EQ(entry.height, 1080u);
        EXPECT_EQ(entry.value, 7u);
        EXPECT_EQ(entry.formatCode, c.code) << c.kind;
        EXPECT_EQ(controller.GetOutputFormatCodeValue(), c.output) << c.kind;
        // Only the three video and still kinds become the table's current entry.
        EXPECT_EQ(controller.GetCurrentStreamFormat(c.selector).formatCode, c.kind <= 2 ? c.code : 0u) << c.kind;
        type->Release();
    }
}

TEST_F(FormatsTest, RefusedMediaTypesChangeNoTable)
{
    FormatController controller;
    IMFMediaType *type = MakeType(MFVideoFormat_NV12, 640, 480);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(controller.SetStreamMediaType(&kUnknownCategory, type, 1, 0), E_FAIL);
    // Selectors 0 and 1 are the two tables, so 2 is the first one out of range. It gets
    // E_INVALIDARG, while an unknown or null category gets E_FAIL.
    EXPECT_EQ(controller.SetStreamMediaType(&PINNAME_VIDEO_PREVIEW, type, 1, 2), E_INVALIDARG);
    EXPECT_EQ(controller.SetStreamMediaType(nullptr, type, 1, 0), E_FAIL);
    // A width of 0 marks an entry that was never filled, as an accepted call would have left 640.
    // This has to run before the type without a subtype is tried, since that one may leave its
    // size behind.
    for (UINT32 kind = 0; kind < CAdvCI3A::kFormatTableEntries; ++kind)
        EXPECT_EQ(controller.GetStreamFormat(0, kind).width, 0u);
    // A type without a subtype keeps the size it read but reports the failure.
    IMFMediaType *bare = nullptr;
    ASSERT_EQ(MFCreateMediaType(&bare), S_OK);
    bare->SetUINT64(MF_MT_FRAME_SIZE, (static_cast<UINT64>(320) << 32) | 240);
    // Category and selector are both valid here, so the failure can only come from the type
    // itself.
    EXPECT_EQ(controller.SetStreamMediaType(&PINNAME_VIDEO_PREVIEW, bare, 1, 0), E_FAIL);
    bare->Release();
    type->Release();
}

TEST_F(FormatsTest, SpecialCameraKindsTakeTheirOutputCode)
{
    // Camera kind 6 makes 8-bit types set an output code too, where an ordinary camera leaves 0.
    // The expected values alternate, 226, 224, 226, 224, so a call that failed to write the code
    // would be caught by the check after it.
    FormatController controller;
    controller.SetCameraKind(6);
    controller.SetSensorClass(13);
    IMFMediaType *nv12 = MakeType(MFVideoFormat_NV12, 640, 480);
    IMFMediaType *yuy2 = MakeType(MFVideoFormat_YUY2, 640, 480);
    ASSERT_NE(nv12, nullptr);
    ASSERT_NE(yuy2, nullptr);
    controller.SetStreamMediaType(&PINNAME_VIDEO_PREVIEW, yuy2, 0, 0);
    EXPECT_EQ(controller.GetOutputFormatCodeValue(), 226u);
    controller.SetStreamMediaType(&PINNAME_IMAGE, yuy2, 0, 0);
    EXPECT_EQ(controller.GetOutputFormatCodeValue(), 224u);
    controller.SetStreamMediaType(&PINNAME_IMAGE, nv12, 0, 0);
    EXPECT_EQ(controller.GetOutputFormatCodeValue(), 226u);
    // Away from class 13 the special camera gets 224 even for NV12, not the 50 that class 2 gives
    // in GetOutputFormatCode's ordinary table.
    controller.SetSensorClass(2);
    controller.SetStreamMediaType(&PINNAME_VIDEO_PREVIEW, nv12, 0, 0);
    EXPECT_EQ(controller.GetOutputFormatCodeValue(), 224u);
    nv12->Release();
    yuy2->Release();
}

TEST_F(FormatsTest, FormatModesSwitchTheNv12Variant)
{
    FormatController controller;
    IMFMediaType *nv12 = MakeType(MFVideoFormat_NV12, 1280, 720);
    ASSERT_NE(nv12, nullptr);
    // Mode 2 turns NV12 from code 2 into code 10. It is set before the media type arrives, so the
    // entry is recorded with 10 at once; kind 1 has no mode yet and records the plain 2.
    controller.SetStreamFormatMode(0, 2);
    controller.SetStreamMediaType(&PINNAME_VIDEO_PREVIEW, nv12, 0, 0);
    controller.SetStreamMediaType(&PINNAME_VIDEO_CAPTURE, nv12, 0, 1);
    EXPECT_EQ(controller.GetStreamFormat(0, 0).formatCode, 10u);
    EXPECT_EQ(controller.GetStreamFormat(1, 1).formatCode, 2u);
    // Kinds above 2 keep no format mode.
    controller.SetStreamFormatMode(4, 2);
    EXPECT_EQ(controller.GetStreamFormatMode(4), 0u);

    // The modes now change after the types were recorded. UpdateFrameFormat is what carries them
    // into the existing entries, in both tables: kind 0 goes from 10 back to 2 and kind 1 from 2
    // to 10.
    controller.SetStreamFormatMode(0, 1);
    controller.SetStreamFormatMode(1, 2);
    controller.UpdateFrameFormat();
    EXPECT_EQ(controller.GetStreamFormat(0, 0).formatCode, 2u);
    EXPECT_EQ(controller.GetStreamFormat(1, 1).formatCode, 10u);
    // Mode 0 means no request, which differs from mode 1: the entry keeps the 10 it has, where
    // mode 1 would have returned it to 2.
    controller.SetStreamFormatMode(1, 0);
    controller.UpdateFrameFormat();
    EXPECT_EQ(controller.GetStreamFormat(1, 1).formatCode, 10u);
    nv12->Release();
}

TEST_F(FormatsTest, StillSubtypeSelectsTheOutputFormatCode)
{
    struct Case
    {
        const char *sensor, *module;
        UINT32 sensorClass;
        GUID still;
        UINT32 useCase, code;
    };
    // Within class 1, NV12 gives 34 while YUY2 and JPEG give 32. Use case 7 loses the extra 2 even
    // with NV12: class 6 falls from 66 to 64. Sensor and module count as a pair: OV5693 with
    // QHWX0170 and OV13858 with QHWX0431 give 50, but OV5693 with QHWX0431 gets the ordinary 34.
    const Case cases[] = {
        {"SIMS4K", "QHWX9001", 1, MFVideoFormat_NV12, 0, 34},  {"SIMS4K", "QHWX9001", 1, MFVideoFormat_YUY2, 1, 32},
        {"SIMS4K", "QHWX9001", 1, MFImageFormat_JPEG, 3, 32},  {"SIMS4K", "QHWX9001", 0, MFImageFormat_JPEG, 3, 0},
        {"SIMS4K", "QHWX9001", 6, MFVideoFormat_NV12, 2, 66},  {"SIMS4K", "QHWX9001", 6, MFVideoFormat_NV12, 7, 64},
        {"OV5693", "QHWX0170", 1, MFVideoFormat_NV12, 0, 50},  {"OV5693", "QHWX0170", 1, MFImageFormat_JPEG, 4, 32},
        {"OV13858", "QHWX0431", 1, MFVideoFormat_NV12, 5, 50}, {"OV5693", "QHWX0431", 1, MFVideoFormat_NV12, 5, 34},
    };
    for (const Case &c : cases)
    {
        FormatController controller(Sensor(c.sensor, c.module));
        controller.SetSensorClass(c.sensorClass);
        IMFMediaType *still = MakeType(c.still, 4096, 3072);
        ASSERT_NE(still, nullptr);
        controller.SetStillMediaType(still);
        EXPECT_EQ(controller.SelectOutputFormatCode(c.useCase), S_OK);
        EXPECT_EQ(controller.GetOutputFormatCodeValue(), c.code)
            << c.sensor << "/" << c.module << " class " << c.sensorClass << " use case " << c.useCase;
        // Null goes in before the test gives up its reference, so the controller is not left with
        // the still type after the Release.
        controller.SetStillMediaType(nullptr);
        still->Release();
    }
}

TEST_F(FormatsTest, PresetIspConfigurationFlagsItsStreamKind)
{
    FormatController controller;
    // The configuration is handed over as raw bytes, four to a word. On a little-endian machine a
    // 2 in the first byte is word 0 equal to 2, which CurrentWord(0) reads back once UpdateISP has
    // made the configuration current.
    BYTE pending[CAMERA_CONFIG_WORDS * 4] = {};
    pending[0] = 2; // use case 2
    controller.SetPendingCameraConfig(pending);
    IMFMediaType *nv12 = MakeType(MFVideoFormat_NV12, 1920, 1080);
    ASSERT_NE(nv12, nullptr);

    controller.ClearDvsGeometry();
    EXPECT_EQ(controller.UpdateISP(0, &PINNAME_VIDEO_CAPTURE, nv12, 3, 0), S_OK);
    EXPECT_EQ(controller.CurrentWord(0), 2u);
    EXPECT_EQ(controller.GetIspUpdateFlags(1)[3], 1u);
    EXPECT_EQ(controller.GetIspUpdatePending(), 1u);
    // Pipe 0 is below the video pipes, so no TNR reset is asked for. The 0 seen here is what gives
    // the later check for 1 after pipe 9 its meaning, and the same holds for geometry flag 0.
    EXPECT_EQ(controller.GetTnrResetFlag(), 0u);
    EXPECT_EQ(controller.DvsGeometryChanged(1), 1u);
    EXPECT_EQ(controller.DvsGeometryChanged(3), 1u);
    EXPECT_EQ(controller.DvsGeometryChanged(0), 0u);
    EXPECT_EQ(controller.GetStreamFormat(0, 1).width, 1920u);

    // Pipe 4 and anything above is the video stream: its TNR starts again.
    controller.SetDvsEnabled(1);
    // Stabilisation was enabled just before, and this update is what makes it active; the enable
    // has to come first for GetDvsActive to report 1.
    EXPECT_EQ(controller.UpdateISP(9, &PINNAME_VIDEO_PREVIEW, nv12, 3, 0), S_OK);
    EXPECT_EQ(controller.GetIspUpdateFlags(0)[0], 1u);
    EXPECT_EQ(controller.GetTnrResetFlag(), 1u);
    EXPECT_EQ(controller.DvsGeometryChanged(0), 1u);
    EXPECT_EQ(controller.GetDvsActive(), 1u);
    // A category without a stream kind is reported; the configuration was still made current.
    EXPECT_EQ(controller.UpdateISP(1, &kUnknownCategory, nv12, 3, 0), E_FAIL);
    // The flag for pipe 1 is set although the category has no stream kind, so its place in the
    // flag table cannot depend on the category.
    EXPECT_EQ(controller.GetIspUpdateFlags(2)[0], 1u);
    nv12->Release();
}

TEST_F(FormatsTest, SensorHoldClearTellsTheDriverOnlyInPrivateMode)
{
    RecordingDriver driver;
    FormatController controller;
    controller.SetDriver(&driver);
    controller.SetHold(1);
    EXPECT_EQ(controller.ClearSensorProperty14(), S_OK);
    EXPECT_EQ(controller.GetExposureHold(), 0u);
    EXPECT_TRUE(driver.ids.empty());

    // The first clear took the hold away, so it is set again; otherwise the next check for 0 would
    // pass without the second call doing anything.
    controller.SetHold(1);
    controller.SetPrivateControlMode(1);
    EXPECT_EQ(controller.ClearSensorProperty14(), S_OK);
    EXPECT_EQ(controller.GetExposureHold(), 0u);
    // Fatal on purpose: the lines below index the first element, which does not exist if the
    // driver was not told. The expected message is property 14 with 84 zero bytes.
    ASSERT_EQ(driver.ids.size(), 1u);
    EXPECT_EQ(driver.ids[0], 14u);
    EXPECT_EQ(driver.lengths[0], 84u);
    EXPECT_TRUE(driver.allZero);
    controller.SetDriver(nullptr);
}

// The private control mode is the first word of the bracketing request: only 1 tells the driver.
TEST_F(FormatsTest, SensorHoldClearFollowsTheBracketingRequest)
{
    // The whole 32-bit word is compared. 0x101 has 1 in its lowest byte and still sends nothing,
    // which would go wrong if the request were read as a byte or as a flag bit.
    const struct
    {
        UINT32 bracketing;
        size_t sends;
    } cases[] = {{0, 0}, {1, 1}, {2, 0}, {0x101, 0}};
    for (const auto &c : cases)
    {
        RecordingDriver driver;
        FormatController controller;
        controller.SetDriver(&driver);
        // Copies the four bytes over the start of the request, whatever the field's element type,
        // and GetPrivateControlMode must return them as one word.
        memcpy(controller.MutableCameraControls().bracketing, &c.bracketing, sizeof(c.bracketing));
        controller.SetHold(1);
        EXPECT_EQ(controller.ClearSensorProperty14(), S_OK);
        EXPECT_EQ(controller.GetExposureHold(), 0u);
        EXPECT_EQ(driver.ids.size(), c.sends) << c.bracketing;
        EXPECT_EQ(controller.GetPrivateControlMode(), c.bracketing);
        controller.SetDriver(nullptr);
    }
}

// Null is the regular answer of both getters when no tuning file was loaded, so callers have to
// test for it.
TEST_F(FormatsTest, TuningAccessorsAreNullWithoutATuningFile)
{
    FormatController controller;
    EXPECT_EQ(controller.GetTuningRecords(), nullptr);
    EXPECT_EQ(controller.GetTuningBlob(), nullptr);
}
} // namespace

namespace
{
// The kernel-list helpers of the ISP updates: the dump text, the stabilisation kernel, the still stream ids and
// output formats.
class KernelListTest : public FormatsTest
{
  protected:
    void SetUp() override
    {
        FormatsTest::SetUp();
        // mkdtemp writes the chosen name over the six X characters, so the pattern must be a
        // writable array and not a string literal.
        char pattern[] = "/tmp/orvex_kernels_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        // The file goes first because rmdir removes empty folders alone. Tests that write no list
        // make this removal fail, which is harmless and ignored.
        std::remove((folder + "/list.txt").c_str());
        rmdir(folder.c_str());
        FormatsTest::TearDown();
    }
    std::string folder;
};

// The suffix of a group's kernel-list dump by configuration (0 video, 1 still, 2 burst still, 3 still with TNR,
// 4 HDR still): the input-system groups, alone or with pre-GDC, name all five.
TEST(KernelDumpNames, SuffixByGroupAndConfiguration)
{
    enum : UINT32
    {
        ISL = 0,
        PREGDC = 1,
        POSTGDC = 2,
        ISL_PREGDC = 3
    };
    // A 0 after the first column is a fallback to the video suffix. Pre-GDC has no name of its own
    // for configuration 3, and post-GDC has none for 3 and 4, so those dumps share the video name.
    struct Case
    {
        UINT32 group;
        UINT32 expected[5];
    } const cases[] = {
        {ISL, {0, 1, 2, 3, 4}},
        {ISL_PREGDC, {0, 1, 2, 3, 4}},
        {PREGDC, {0, 1, 2, 0, 4}},
        {POSTGDC, {0, 1, 2, 0, 0}},
    };
    for (const Case &c : cases)
        for (UINT32 index = 0; index < 5; ++index)
            EXPECT_EQ(FormatController::KernelDumpIndex(c.group, index), c.expected[index])
                << "group " << c.group << " configuration " << index;
}

TEST_F(KernelListTest, DumpNamesEachKernelWithItsResolutions)
{
    // Used for both kernels, once as current resolution and once as history, so the two blocks of
    // the dump differ in the res_info and res_his labels and not in their numbers.
    ka_isp_vyr_resolution_info info = {1920, 1080, {0, 0, 1920, 1080}, 960, 540, {1, 2, 3, 4}};
    ka_isp_vyr_run_kernels kernels[2] = {};
    kernels[0].kernel_uuid = 41165;
    kernels[0].enable = 1;
    kernels[0].resolution_info = &info;
    kernels[0].metadata[0] = 0x10;
    kernels[1].kernel_uuid = 12345;
    kernels[1].enable = 2;
    kernels[1].resolution_history = &info;
    ka_isp_vyr_run_kernel_list list = {2, kernels, 7, nullptr};
    const std::string path = folder + "/list.txt";
    CAdvCI3A::DumpKernelList(&list, path.c_str());
    CAdvCI3A::DumpKernelList(&list, path.c_str());
    FILE *file = fopen(path.c_str(), "r");
    ASSERT_NE(file, nullptr);
    std::string text;
    char chunk[512];
    size_t n = 0;
    while ((n = fread(chunk, 1, sizeof(chunk), file)) > 0)
        text.append(chunk, n);
    fclose(file);
    // The uuid is printed in hex, 41165 as 0xa0cd and 12345 as 0x3039, and enable as its raw
    // value, so a switched-off kernel reads "enabled 2". A null resolution pointer prints no
    // lines.
    const char *expected = "\nPAL programgroup (Kernels: 2, mode 7)\n\n"
                           "------------- (uuid 0xa0cd = ka_pal_uuid_isp_gdc5, enabled 1) --------------\n"
                           "res_info Input 1920x1080 crop (0, 0, 1920, 1080)\n"
                           "res_info Output 960x540 crop (1, 2, 3, 4)\n"
                           "Metadata 0x10, 0x0, 0x0, 0x0\n"
                           "------------- (uuid 0x3039 = Unknown uuid -> please add to getKernelName()!, enabled 2) "
                           "--------------\n"
                           "res_his Input 1920x1080 crop (0, 0, 1920, 1080)\n"
                           "res_his Output 960x540 crop (1, 2, 3, 4)\n"
                           "Metadata 0x0, 0x0, 0x0, 0x0\n";
    EXPECT_EQ(text, std::string(expected) + expected) << "each dump appends";
    // A path that cannot be opened is skipped.
    CAdvCI3A::DumpKernelList(&list, (folder + "/missing/list.txt").c_str());
}

// The kernel-list dump of a stream with "EnablePalKernelDump": the writer's own file in the dump folder, grown to a
// bound, never a file a local user points the name at.
class KernelListDumpTest : public FormatsTest
{
  protected:
    class Controller : public FormatController
    {
      public:
        using CAdvCI3ABase::DumpGroupKernels;
    };
    // The order matters: the registry is isolated before the dump setting is written, and the
    // system root points into the temporary folder before a controller can resolve a dump path.
    // The list refers to the fixture's own kernel array and stays valid for the whole test.
    void SetUp() override
    {
        FormatsTest::SetUp();
        char pattern[] = "/tmp/orvex_kernel_dump_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        std::filesystem::create_directories(root / "c" / "Users" / "attacker");
        OrvexSetSysRoot(root.c_str());
        WriteTestSetting(L"EnablePalKernelDump", 1, false);
        kernels[0].kernel_uuid = 41165;
        kernels[0].enable = 1;
        list = {1, kernels, 0, nullptr};
    }
    // The system root is reset before the tree is deleted, so paths no longer resolve into a
    // folder that is gone.
    void TearDown() override
    {
        OrvexSetSysRoot(nullptr);
        std::filesystem::remove_all(root);
        FormatsTest::TearDown();
    }
    // Host path of C:\ProgramData\Orvex\Camera\dump under the test's root, where the drive letter
    // becomes the folder "c".
    std::filesystem::path Dump() const
    {
        return root / "c" / "ProgramData" / "Orvex" / "Camera" / "dump";
    }
    // A file that cannot be opened reads as an empty string, so a check for non-empty text also
    // proves that the file exists.
    static std::string Read(const std::filesystem::path &path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::filesystem::path root;
    ka_isp_vyr_run_kernels kernels[1] = {};
    ka_isp_vyr_run_kernel_list list = {};
};

TEST_F(KernelListDumpTest, ALinkPlantedAtTheDumpNameGrowsNothingOutside)
{
    Controller controller;
    // Group "isl" with configuration 0 yields the name kernels_isl_video.txt; this first call also
    // creates the dump folder.
    controller.DumpGroupKernels("isl", 0, &list);
    const std::filesystem::path file = Dump() / "kernels_isl_video.txt";
    const std::string once = Read(file);
    ASSERT_FALSE(once.empty()) << "the dump is written where it is named";
    EXPECT_TRUE(ka_cipr_folder_is_guarded("C:\\ProgramData\\Orvex\\Camera\\dump")) << "the service's rights";
    // A local user replaces the dump by a link to a file of its choosing.
    const std::filesystem::path target = root / "c" / "Users" / "attacker" / "grown.txt";
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the link is made.
    std::ofstream(target) << "twenty-one bytes here";
    // The name must be free, as create_symlink fails on an existing one.
    std::filesystem::remove(file);
    std::filesystem::create_symlink(target, file);
    for (int frame = 0; frame < 8; ++frame)
        controller.DumpGroupKernels("isl", 0, &list);
    // Unchanged text shows that the writer did not follow the link, and the next check, which
    // looks at the link itself, that it did not replace it either.
    EXPECT_EQ(Read(target), "twenty-one bytes here");
    EXPECT_TRUE(std::filesystem::is_symlink(file));
}

TEST_F(KernelListDumpTest, TheDumpGrowsToItsBoundAndNoFurther)
{
    Controller controller;
    controller.DumpGroupKernels("isl", 0, &list);
    const std::filesystem::path file = Dump() / "kernels_isl_video.txt";
    // The list does not change, so each dump adds this many bytes and the size of the first one
    // predicts where the next ends.
    const uintmax_t entry = std::filesystem::file_size(file);
    ASSERT_GT(entry, 0u);
    // Filled so that one more list lands on the bound itself: it is added; one more byte and it is not.
    for (const uintmax_t start : {uintmax_t(CAdvCI3ABase::kKernelListDumpLimit - entry),
                                  uintmax_t(CAdvCI3ABase::kKernelListDumpLimit - entry + 1)})
    {
        // Either extends the file or cuts it. A start of limit minus entry ends exactly on the
        // limit and is written in full; one byte more would end at limit plus one, and the size
        // must then stay at start, with no partial entry.
        std::filesystem::resize_file(file, start);
        controller.DumpGroupKernels("isl", 0, &list);
        const bool added = start + entry <= CAdvCI3ABase::kKernelListDumpLimit;
        EXPECT_EQ(std::filesystem::file_size(file), added ? start + entry : start) << start;
    }
    controller.DumpGroupKernels("isl", 0, &list);
    EXPECT_LE(std::filesystem::file_size(file), CAdvCI3ABase::kKernelListDumpLimit);
}

TEST_F(KernelListTest, KernelNamesByUuid)
{
    EXPECT_STREQ(CAdvCI3A::GetKernelName(1689), "ka_pal_uuid_isp_wb_sis");
    EXPECT_STREQ(CAdvCI3A::GetKernelName(32398), "ka_pal_uuid_isp_vyr_wb");
    EXPECT_STREQ(CAdvCI3A::GetKernelName(64791), "ka_pal_uuid_isp_vyr_norm_lin");
    // An unknown uuid yields a printable text and not null, so the dump can print the result
    // without a check.
    EXPECT_STREQ(CAdvCI3A::GetKernelName(0), "Unknown uuid -> please add to getKernelName()!");
}

TEST_F(KernelListTest, StabilisationKernelStreamIdsAndOutputFormats)
{
    FormatController controller;
    ka_isp_vyr_run_kernels kernels[4] = {};
    const UINT32 uuids[4] = {37235, 16233, 10794, 11700};
    for (int i = 0; i < 4; ++i)
    {
        kernels[i].kernel_uuid = uuids[i];
        kernels[i].enable = 1;
        kernels[i].stream_id = 60000;
    }
    // In enable, 1 is on and 2 is off. The 60000 given to all four kernels is a marker that shows
    // whether SetStreamId wrote to them.
    kernels[3].enable = 2;
    ka_isp_vyr_run_kernel_list list = {4, kernels, 0, nullptr};
    controller.UpdateDVSKernel(&list);
    EXPECT_EQ(kernels[0].enable, 2) << "off while stabilisation is off";
    EXPECT_EQ(kernels[2].enable, 1) << "only the first statistics kernel";
    controller.SetDvsEnabled(1);
    controller.UpdateDVSKernel(&list);
    EXPECT_EQ(kernels[0].enable, 1);

    ka_isp_vyr_input_params input = {};
    input.run_kernels = &list;
    for (UINT32 index : {0u, 3u})
    {
        controller.SetStreamId(index, &input, 7);
        EXPECT_EQ(kernels[0].stream_id, 60000) << index;
    }
    // Index 2 writes the stream id to enabled kernels. The first one receives it because
    // stabilisation was switched on above; still at 2, it would have kept 60000 as the last one
    // does.
    controller.SetStreamId(2, &input, 7);
    EXPECT_EQ(kernels[0].stream_id, 7);
    EXPECT_EQ(kernels[3].stream_id, 60000) << "a disabled kernel keeps its stream";

    controller.UpdateKernelOutputFormats(0, &input, nullptr);
    EXPECT_EQ(kernels[1].metadata[1], 0);
    // Index 3 writes 2 into the second metadata word of kernel 16233, where index 0 left it at 0;
    // kernel 37235 is not touched.
    controller.UpdateKernelOutputFormats(3, &input, nullptr);
    EXPECT_EQ(kernels[1].metadata[1], 2);
    EXPECT_EQ(kernels[0].metadata[1], 0);
}

TEST_F(KernelListTest, ContextReconfiguredOncePerTuningMode)
{
    FormatController controller;
    // The second argument is the tuning mode and the third the kind. 1 means the mode differs from
    // the one remembered for that kind, so repeating 3 for kind 4 gives 0 and changing it to 4
    // gives 1 again.
    EXPECT_EQ(controller.ReconfigureIspContext(nullptr, 3, 4), 1u);
    EXPECT_EQ(controller.ReconfigureIspContext(nullptr, 3, 4), 0u);
    EXPECT_EQ(controller.ReconfigureIspContext(nullptr, 3, 5), 1u) << "each kind keeps its own mode";
    EXPECT_EQ(controller.ReconfigureIspContext(nullptr, 4, 4), 1u);
    // Kind 8 gets 0 although no mode was ever set for it, unlike the first calls for kinds 4 and
    // 5.
    EXPECT_EQ(controller.ReconfigureIspContext(nullptr, 4, 8), 0u);
}
} // namespace
