// The face detector's binding of the vision library, its configuration from the device settings and the
// library parameters, and the result ordering and scaling; the library is the recording stand-in.
#include "features/AdvCIFace.h"
#include "features/SensorOrientationService.h"

#include "features_sim.h"
#include "media_samples.h"
#include "sim/rvk/rvk_recorder.h"

#include <gtest/gtest.h>

#include <platform/module.h>
#include <platform/sensors.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The braces zero the fields that are not set here. Width is right minus left, so Box(0, 0, 10,
// 10) has an area of 100.
RvkFaceEntry Box(INT32 left, INT32 top, INT32 right, INT32 bottom)
{
    RvkFaceEntry face = {};
    face.left = left;
    face.top = top;
    face.right = right;
    face.bottom = bottom;
    return face;
}

// Owns one loaded variant of the recorder library and gives access to the counters and canned
// answers inside it. Declare it before the detector that uses it: locals are destroyed in reverse
// order, and the detector's destructor still calls the library's destroy functions, which must not
// be unloaded by then.
class RvkModule
{
  public:
    // If the library does not load, m_module and m_state both stay null. State() dereferences
    // m_state, so it may be used only after a successful load.
    explicit RvkModule(const char *variant)
    {
        const std::string path = std::string(ORVEX_RVK_RECORDER_DIR) + "/rvk_recorder_" + variant + ".so";
        m_module = LoadLibraryA(path.c_str());
        if (m_module != nullptr)
        {
            auto state = reinterpret_cast<RvkRecorderState *(*)()>(GetProcAddress(m_module, "rvk_recorder_state"));
            m_state = state();
            // The state belongs to the library, not to this object. Clearing it makes the counts
            // start at zero even when the library stayed mapped since an earlier test.
            std::memset(m_state, 0, sizeof(*m_state));
            // The library's maximum caps the number of faces asked for, so the cleared state needs
            // a usable value again before a detector is configured. Tests of the cap overwrite it.
            m_state->defaultMaxFaces = 10;
        }
    }
    ~RvkModule()
    {
        if (m_module != nullptr)
            FreeLibrary(m_module);
    }
    HMODULE Get() const
    {
        return m_module;
    }
    RvkRecorderState &State()
    {
        return *m_state;
    }

  private:
    HMODULE m_module = nullptr;
    RvkRecorderState *m_state = nullptr;
};

// One library variant with the expected result: how often the log switch is called, and whether
// the optional entries, sampled through smileReset and skinRun, are bound.
struct BindCase
{
    const char *variant;
    HRESULT result;
    int logDisables;
    bool optionalBound;
};

TEST(FaceBinding, RequiredNamesDecideTheBinding)
{
    const BindCase cases[] = {
        {"full", S_OK, 1, true},
        // Without the smile and blink resets, the log switch and every skin-tone name the library still binds.
        {"required", S_OK, 0, false},
        {"noeyereset", E_FAIL, 0, false},
    };
    for (const BindCase &c : cases)
    {
        RvkModule module(c.variant);
        ASSERT_NE(module.Get(), nullptr) << c.variant;
        HRESULT created = E_FAIL;
        CAdvCIFace face(&created, nullptr, nullptr, nullptr);
        ASSERT_EQ(created, S_OK);
        EXPECT_EQ(face.LoadRvkLibrary(module.Get()), c.result) << c.variant;
        EXPECT_EQ(face.IsBound(), SUCCEEDED(c.result)) << c.variant;
        EXPECT_EQ(module.State().logDisable, c.logDisables) << c.variant;
        EXPECT_EQ(face.Functions().smileReset != nullptr, c.optionalBound) << c.variant;
        EXPECT_EQ(face.Functions().skinRun != nullptr, c.optionalBound) << c.variant;
        // The four detectors are created once each after a successful binding and not at all after
        // a failed one, so a missing required name must be noticed before the first create call.
        const int creates = SUCCEEDED(c.result) ? 1 : 0;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(module.State().creates[i], creates) << c.variant << " detector " << i;
        if (FAILED(c.result))
        {
            // The function table must not stay half filled: after a failed binding even the face
            // detector's create entry is null.
            EXPECT_EQ(face.Functions().faceCreate, nullptr) << c.variant;
        }
    }
}

TEST(FaceBinding, ANullModuleFails)
{
    HRESULT created = E_FAIL;
    CAdvCIFace face(&created, nullptr, nullptr, nullptr);
    // Construction succeeds without a library; the null module is refused here, as a failure code
    // and not as a crash.
    EXPECT_EQ(face.LoadRvkLibrary(nullptr), E_FAIL);
    EXPECT_FALSE(face.IsBound());
    // Unbound, configuration touches no library and keeps the built-in limit.
    EXPECT_EQ(face.ConfigureFaceDetection(10, 1, 0, 0), S_OK);
    EXPECT_EQ(face.GetMaxFaces(), 10u);
}

TEST(FaceBinding, TheCreatesGetTheDefaultConfigWithItsWordAt24Cleared)
{
    RvkModule module("full");
    HRESULT created = E_FAIL;
    CAdvCIFace face(&created, nullptr, nullptr, nullptr);
    ASSERT_EQ(face.LoadRvkLibrary(module.Get()), S_OK);
    EXPECT_EQ(module.State().getDefaultConfig, 1);
    // The recorder's default configuration is filled with 0x5A. Bytes 24 to 31 have to arrive as
    // zero and the others untouched: byte 23 is still 0x5A, byte 24 is 0.
    for (size_t i = 0; i < kRvkConfigBytes; ++i)
        EXPECT_EQ(module.State().lastConfig[i], (i >= 24 && i < 32) ? 0 : 0x5A) << "byte " << i;
}

TEST(FaceBinding, AFailedSkinToneCreateForgetsOnlyThePredictEntry)
{
    RvkModule module("full");
    // Skin tone is optional, so a failed create does not fail the load. Afterwards skinRun is
    // still set while the handle is null; a bound skinRun therefore does not prove that a
    // skin-tone detector exists, whereas the null skinPredict marks the failure.
    module.State().skinCreateStatus = -1;
    HRESULT created = E_FAIL;
    CAdvCIFace face(&created, nullptr, nullptr, nullptr);
    ASSERT_EQ(face.LoadRvkLibrary(module.Get()), S_OK);
    EXPECT_EQ(module.State().skinCreate, 1);
    EXPECT_EQ(face.Functions().skinPredict, nullptr);
    EXPECT_NE(face.Functions().skinRun, nullptr);
    EXPECT_NE(face.Functions().skinInitialize, nullptr);
    EXPECT_EQ(face.SkinToneHandle(), nullptr);
}

TEST(FaceBinding, DestructionDestroysEveryDetectorOnce)
{
    RvkModule module("full");
    {
        // The inner scope ends the detector's life while the module is still loaded, so the
        // destroy counts can be read afterwards.
        HRESULT created = E_FAIL;
        CAdvCIFace face(&created, nullptr, nullptr, nullptr);
        ASSERT_EQ(face.LoadRvkLibrary(module.Get()), S_OK);
        EXPECT_NE(face.SkinToneHandle(), nullptr);
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(module.State().destroys[i], 1) << "detector " << i;
    EXPECT_EQ(module.State().skinDestroy, 1);
}

TEST(FaceBinding, TheTrackerRowsAreAllRequiredButTheLogSwitch)
{
    // The "required" variant is enough for the face detector but not for the tracker, which lacks
    // names there that it cannot do without.
    const std::pair<const char *, HRESULT> cases[] = {{"full", S_OK}, {"required", E_FAIL}};
    for (const auto &c : cases)
    {
        RvkModule module(c.first);
        RvkObjectFunctions functions = {};
        LibraryBindingRow rows[kRvkObjectFunctionCount];
        // The rows describe the fields of the functions object, and binding writes the addresses
        // through them. The object must therefore outlive the rows, and it starts zeroed so that a
        // null run entry shows a failed binding.
        RvkObjectRows(&functions, rows);
        EXPECT_EQ(BindModuleRows(module.Get(), rows, kRvkObjectFunctionCount), c.second) << c.first;
        EXPECT_EQ(functions.run != nullptr, SUCCEEDED(c.second)) << c.first;
    }
    RvkObjectFunctions functions = {};
    LibraryBindingRow rows[kRvkObjectFunctionCount];
    RvkObjectRows(&functions, rows);
    EXPECT_EQ(BindModuleRows(nullptr, rows, kRvkObjectFunctionCount), E_FAIL);
}

TEST(FaceBinding, LibraryStatusesBecomeHresults)
{
    // Several statuses share a result (-3 and -4 are both E_INVALIDARG). The statuses -6, -8 and
    // -9 pass through as their own bits: -6 is 0xFFFFFFFA, which still counts as a failure because
    // the top bit is set. Values outside the table, such as -10 and the positive 1, become
    // E_UNEXPECTED.
    const std::pair<INT32, HRESULT> cases[] = {
        {0, S_OK},
        {-1, E_FAIL},
        {-2, E_NOTIMPL},
        {-3, E_INVALIDARG},
        {-4, E_INVALIDARG},
        {-5, E_UNEXPECTED},
        {-6, static_cast<HRESULT>(0xFFFFFFFAu)},
        {-7, E_OUTOFMEMORY},
        {-8, static_cast<HRESULT>(0xFFFFFFF8u)},
        {-9, static_cast<HRESULT>(0xFFFFFFF7u)},
        {-10, E_UNEXPECTED},
        {1, E_UNEXPECTED},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ConvertRvkError(c.first), c.second) << c.first;
}

TEST(FaceBinding, TheResetChainStopsAtTheFirstFailure)
{
    RvkModule module("full");
    // The second reset fails with -6. The first two resets have run by then, the third must not,
    // no parameters are sent, and the converted status 0xFFFFFFFA is what the caller gets.
    module.State().resetStatus[1] = -6;
    HRESULT created = E_FAIL;
    CAdvCIFace face(&created, nullptr, nullptr, nullptr);
    ASSERT_EQ(face.LoadRvkLibrary(module.Get()), S_OK);
    EXPECT_EQ(face.ConfigureFaceDetection(10, 1, 0, 0), static_cast<HRESULT>(0xFFFFFFFAu));
    EXPECT_EQ(module.State().resets[0], 1);
    EXPECT_EQ(module.State().resets[1], 1);
    EXPECT_EQ(module.State().resets[2], 0);
    EXPECT_EQ(module.State().setParameters, 0);
}

// One device setting with the four values the detector should hold after configuration. A row
// writes a single setting, so the other columns show the defaults: 10 faces, a ratio of 10 and a
// drop rate of 1.
struct SettingCase
{
    const WCHAR *name;
    DWORD value;
    UINT32 maxFaces;
    UINT32 minRatio;
    UINT32 dropRate;
    UINT32 featureFlags;
};

TEST(FaceConfiguration, DeviceSettingsAreClampedToTheirRanges)
{
    // Faces are held to 1 to 10 and the ratio to 1 to 99, with rows on both sides of each limit; a
    // drop rate of 0 becomes 1. The feature flags become 3 as soon as FD_max_face_def is present,
    // even with the value 0, while the other two settings leave them at 0.
    const SettingCase cases[] = {
        {L"FD_max_face_def", 0, 1, 10, 1, 3},
        {L"FD_max_face_def", 1, 1, 10, 1, 3},
        {L"FD_max_face_def", 10, 10, 10, 1, 3},
        {L"FD_max_face_def", 11, 10, 10, 1, 3},
        {L"FD_max_face_def", 50, 10, 10, 1, 3},
        {L"FD_min_ratio", 0, 10, 1, 1, 0},
        {L"FD_min_ratio", 1, 10, 1, 1, 0},
        {L"FD_min_ratio", 99, 10, 99, 1, 0},
        {L"FD_min_ratio", 100, 10, 99, 1, 0},
        {L"FD_min_ratio", 150, 10, 99, 1, 0},
        {L"Full_FD_drop_rate_in_rvk", 0, 10, 10, 1, 0},
        {L"Full_FD_drop_rate_in_rvk", 2, 10, 10, 2, 0},
    };
    for (const SettingCase &c : cases)
    {
        features_test::ScopedSettings settings;
        // The setting is written before the detector exists, so the row holds whether a value is
        // read by the constructor or by the configuration.
        settings.Write(c.name, c.value);
        RvkModule module("full");
        HRESULT created = E_FAIL;
        CAdvCIFace face(&created, nullptr, nullptr, nullptr);
        ASSERT_EQ(face.LoadRvkLibrary(module.Get()), S_OK);
        EXPECT_EQ(face.ConfigureFaceDetection(10, 0, 0, 0), S_OK) << c.name << " " << c.value;
        EXPECT_EQ(face.GetMaxFaces(), c.maxFaces) << c.name << " " << c.value;
        EXPECT_EQ(face.GetMinFaceRatio(), c.minRatio) << c.name << " " << c.value;
        EXPECT_EQ(face.GetDropRate(), c.dropRate) << c.name << " " << c.value;
        EXPECT_EQ(face.GetFeatureFlags(), c.featureFlags) << c.name << " " << c.value;
        RvkFaceParameters sent = {};
        // The recorder keeps the parameters as raw bytes. Copying them into a real structure
        // avoids reading them through a pointer of the wrong type or alignment.
        std::memcpy(&sent, module.State().lastParameters, sizeof(sent));
        EXPECT_EQ(sent.maxFaces, c.maxFaces) << c.name << " " << c.value;
        // The setting is a percentage but the library takes a fraction: 99 is sent as 0.99.
        EXPECT_FLOAT_EQ(sent.minFaceRatio, static_cast<float>(c.minRatio) / 100.0f) << c.name << " " << c.value;
        // Tracking fills the gap between full detections. At a drop rate of 1 there is no gap, so
        // it is switched on only from 2 upwards.
        EXPECT_EQ(sent.trackBetweenDetections, c.dropRate > 1 ? 1 : 0) << c.name << " " << c.value;
    }
}

// The three inputs that limit the number of faces, and the limit that should come out.
struct LimitCase
{
    UINT32 libraryMax;
    UINT32 asked;
    UINT32 videoConference;
    UINT32 maxFaces;
};

TEST(FaceConfiguration, MaximumFacesNeverExceedTenOrTwoInTheConferenceProfile)
{
    // The smallest limit wins among the library's maximum, the number asked for, 10, and 2 in the
    // conference profile. For example {3, 10, 0} gives 3, {20, 10, 1} gives 2 and {1, 10, 1} gives
    // 1, so the profile lowers the limit but does not raise it.
    const LimitCase cases[] = {
        {20, 10, 0, 10}, {20, 11, 0, 10}, {3, 10, 0, 3}, {10, 4, 0, 4}, {20, 10, 1, 2}, {1, 10, 1, 1},
    };
    for (const LimitCase &c : cases)
    {
        features_test::ScopedSettings settings;
        RvkModule module("full");
        module.State().defaultMaxFaces = c.libraryMax;
        HRESULT created = E_FAIL;
        CAdvCIFace face(&created, nullptr, nullptr, nullptr);
        ASSERT_EQ(face.LoadRvkLibrary(module.Get()), S_OK);
        EXPECT_EQ(face.ConfigureFaceDetection(c.asked, 0, c.videoConference, 0), S_OK);
        EXPECT_EQ(face.GetMaxFaces(), c.maxFaces) << c.libraryMax << " " << c.asked << " " << c.videoConference;
        RvkFaceParameters sent = {};
        std::memcpy(&sent, module.State().lastParameters, sizeof(sent));
        EXPECT_EQ(sent.profileWord, c.videoConference != 0 ? 5u : 0u);
        // The conference profile's drop rate of 5 turns tracking between full detections on.
        EXPECT_EQ(sent.trackBetweenDetections, c.videoConference != 0 ? 1 : 0);
        // The bytes the library filled and the system does not own come back unchanged.
        EXPECT_EQ(sent.libraryOwned[0], 0x33);
    }
}

TEST(FaceConfiguration, ParameterFailuresReturnTheirStatus)
{
    // The first number picks the library call that fails: 0 reading the parameters, 1 reading the
    // defaults, 2 sending the result. Their statuses -2, -7 and -3 come back through the
    // conversion tested above.
    const std::pair<int, HRESULT> cases[] = {{0, E_NOTIMPL}, {1, E_OUTOFMEMORY}, {2, E_INVALIDARG}};
    for (const auto &c : cases)
    {
        features_test::ScopedSettings settings;
        RvkModule module("full");
        (c.first == 0   ? module.State().getParametersStatus
         : c.first == 1 ? module.State().defaultParametersStatus
                        : module.State().setParametersStatus) = c.first == 0   ? -2
                                                                : c.first == 1 ? -7
                                                                               : -3;
        HRESULT created = E_FAIL;
        CAdvCIFace face(&created, nullptr, nullptr, nullptr);
        ASSERT_EQ(face.LoadRvkLibrary(module.Get()), S_OK);
        EXPECT_EQ(face.ConfigureFaceDetection(10, 0, 0, 0), c.second) << c.first;
        // The first two failures stop the configuration before anything is sent; only the third
        // case reaches the set call.
        EXPECT_EQ(module.State().setParameters, c.first == 2 ? 1 : 0) << c.first;
    }
}

TEST(FaceControl, MaximumFacesZeroClearsBothFlagWordsWithoutTheLibrary)
{
    features_test::ScopedSettings settings;
    RvkModule module("full");
    HRESULT created = E_FAIL;
    CAdvCIFace face(&created, nullptr, nullptr, nullptr);
    ASSERT_EQ(face.LoadRvkLibrary(module.Get()), S_OK);
    const FaceDetectionControl on = {4, 0, 1};
    // The second argument 1 marks the control as coming from the pin. Its flag 1 is kept as the
    // pin flag but widened to 3 in the feature flags, and the report repeats the widened value.
    EXPECT_EQ(face.ChangeFaceControl(&on, 1), S_OK);
    EXPECT_EQ(face.GetPinFlags(), 1u);
    EXPECT_EQ(face.GetFeatureFlags(), 3u);
    EXPECT_EQ(face.Report().flags, 3u);
    EXPECT_EQ(face.GetEnabled(), 1u);
    EXPECT_EQ(face.GetMaxFaces(), 4u);
    // Remembered so that the switch-off below can be shown to leave the detectors alone: the reset
    // count must not move.
    const int resets = module.State().resets[0];
    // The flag word is still 1 here; the maximum of 0 alone turns detection off.
    const FaceDetectionControl off = {0, 0, 1};
    EXPECT_EQ(face.ChangeFaceControl(&off, 1), S_OK);
    EXPECT_EQ(face.GetPinFlags(), 0u);
    EXPECT_EQ(face.GetFeatureFlags(), 0u);
    EXPECT_EQ(face.GetEnabled(), 0u);
    EXPECT_EQ(module.State().resets[0], resets);
    // The private control sets the feature flags as given and no pin.
    const FaceDetectionControl privateControl = {2, 0, 0x1C};
    EXPECT_EQ(face.ChangeFaceControl(&privateControl, 0), S_OK);
    EXPECT_EQ(face.GetFeatureFlags(), 0x1Cu);
    EXPECT_EQ(face.GetPinFlags(), 0u);
    // A null control is refused before its fields are read.
    EXPECT_EQ(face.ChangeFaceControl(nullptr, 0), E_POINTER);
}

TEST(FaceResults, SortingByAreaKeepsEqualFacesInOrderAndMovesTheirEntries)
{
    HRESULT created = E_FAIL;
    CAdvCIFace face(&created, nullptr, nullptr, nullptr);
    FaceResultSet &results = face.Results();
    // Areas 100, 400, 100, 400: the two of 400 keep their order, then the two of 100.
    const RvkFaceEntry boxes[] = {Box(0, 0, 10, 10), Box(0, 0, 20, 20), Box(5, 5, 15, 15), Box(1, 1, 21, 21)};
    for (int i = 0; i < 4; ++i)
    {
        results.faces[i] = boxes[i];
        // The eye position and the smile score carry the original index, so the checks can tell
        // whether the parallel arrays moved together with the boxes.
        results.eyes[i].left.x = i;
        results.smiles[i].score = static_cast<UINT32>(i);
    }
    results.count = 4;
    face.SortFacesByArea();
    // At each place, the index the face had before sorting: largest area first, and equal areas in
    // their old order.
    const int order[] = {1, 3, 0, 2};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(results.faces[i].left, boxes[order[i]].left) << i;
        EXPECT_EQ(results.faces[i].right, boxes[order[i]].right) << i;
        EXPECT_EQ(results.eyes[i].left.x, order[i]) << i;
        EXPECT_EQ(results.smiles[i].score, static_cast<UINT32>(order[i])) << i;
    }
}

// Boxes from outside may span the whole 32-bit range: their sides wrap instead of overflowing (a sanitizer stops
// the program on an overflow), and the sort stays the plain product's. A box from INT32_MIN to INT32_MAX has sides
// of 2^32 - 1, a product of 1 modulo 2^32; one from INT32_MAX to INT32_MIN is 1 wide: 4 for a height of 4.
TEST(FaceResults, FarEdgesSortWithoutOverflow)
{
    HRESULT created = E_FAIL;
    CAdvCIFace face(&created, nullptr, nullptr, nullptr);
    FaceResultSet &results = face.Results();
    results.faces[0] = Box(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
    results.faces[1] = Box(0, 0, 10, 10);
    results.faces[2] = Box(INT32_MAX, 0, INT32_MIN, 4);
    results.count = 3;
    face.SortFacesByArea();
    // The wrapped areas are 1, 100 and 4, so the order becomes 100, 4, 1 and the box that spans
    // the whole range ends up last.
    EXPECT_EQ(results.faces[0].right, 10);
    EXPECT_EQ(results.faces[1].left, INT32_MAX);
    EXPECT_EQ(results.faces[2].left, INT32_MIN);
}

TEST(FaceResults, ACountAboveTheArraysIsBoundedWhenSortingAndScaling)
{
    HRESULT created = E_FAIL;
    CAdvCIFace face(&created, nullptr, nullptr, nullptr);
    FaceResultSet &results = face.Results();
    for (UINT32 i = 0; i < kRvkMaxResults; ++i)
        results.faces[i] = Box(0, 0, static_cast<INT32>(i + 1), static_cast<INT32>(i + 1));
    // The count is far above the array length. Sorting and scaling must stop at kRvkMaxResults or
    // they would touch memory behind the arrays.
    results.count = 1000;
    face.SortFacesByArea();
    face.ScaleFaceResults(0.5);
    // Sorting puts the largest box first, and half its side is 5 after truncation. The smallest,
    // with a side of 1, comes last and becomes 0.5, which is cut to 0.
    EXPECT_EQ(results.faces[0].right, 5);
    EXPECT_EQ(results.faces[kRvkMaxResults - 1].right, 0);
}

TEST(FaceResults, ScalingTruncatesBoxesAndEyes)
{
    HRESULT created = E_FAIL;
    CAdvCIFace face(&created, nullptr, nullptr, nullptr);
    FaceResultSet &results = face.Results();
    results.faces[0] = Box(11, 7, 51, 31);
    results.eyes[0] = {{21, 15}, {41, 15}, 0};
    results.faces[1] = Box(-3, 0, 3, 3);
    results.count = 2;
    face.ScaleFaceResults(1.5);
    // The odd coordinates all end in a half: 11 * 1.5 is 16.5 and becomes 16, 51 * 1.5 is 76.5 and
    // becomes 76. Rounding to nearest would give other numbers.
    EXPECT_EQ(results.faces[0].left, 16);
    EXPECT_EQ(results.faces[0].top, 10);
    EXPECT_EQ(results.faces[0].right, 76);
    EXPECT_EQ(results.faces[0].bottom, 46);
    EXPECT_EQ(results.eyes[0].left.x, 31);
    EXPECT_EQ(results.eyes[0].right.y, 22);
    // Toward zero, as a cast truncates.
    EXPECT_EQ(results.faces[1].left, -4);
}

TEST(FaceDetector, TheReportHeaderAndVisionFrameAreSetUp)
{
    HRESULT created = E_FAIL;
    CAdvCIFace face(&created, nullptr, nullptr, nullptr);
    const FaceDetectionReport &report = face.Report();
    EXPECT_TRUE(IsEqualGUID(report.id, kFaceDetectionControlSet));
    EXPECT_EQ(report.word16, 0u);
    EXPECT_EQ(report.version, 2u);
    EXPECT_EQ(report.word40, 31u);
    // State 1 is the starting value. The tests that hand in a vision frame set it to 0 before they
    // run the detector.
    EXPECT_EQ(face.GetVisionStreamState(), 1u);
    // An odd size shows that the pitch is the plain width without padding and that the
    // multiplication comes before the division: 641 * 361 * 12 / 8 is 347101 in whole numbers,
    // while 12 / 8 taken first would be 1.
    face.SetVisionFrameSize(641, 361);
    EXPECT_EQ(face.VisionDescriptor().pitch, 641u);
    EXPECT_EQ(face.VisionDescriptor().size, 641u * 361u * 12u / 8u);
    EXPECT_EQ(face.VisionDescriptor().frameFormat, 4u);
    EXPECT_EQ(face.VisionDescriptor().libraryFormat, kRvkFormatNv12);
}

// A media type to build and the descriptor it should leave behind. Rows that are not accepted
// expect zeros in every descriptor column.
struct TypeCase
{
    const char *label;
    const GUID *subtype;
    UINT32 width;
    UINT32 height;
    UINT32 stride; // 0: the type carries none
    bool withSize;
    bool accepted;
    UINT32 libraryFormat;
    UINT32 frameFormat;
    UINT32 defaultStride;
};

TEST(FaceMediaType, ThePinKeepsItsGeometryOrNone)
{
    // YUY2 takes two bytes per pixel, so its stride of 1280 bytes is kept as 640; without a stride
    // the width is used. The widest accepted frame is 0x7FFF (32767), and 0x8000 is refused.
    const TypeCase cases[] = {
        {"NV12", &MFVideoFormat_NV12, 640, 480, 640, true, true, kRvkFormatNv12, 4, 640},
        {"NV12 without stride", &MFVideoFormat_NV12, 640, 480, 0, true, true, kRvkFormatNv12, 4, 640},
        {"YUY2 halves the stride", &MFVideoFormat_YUY2, 640, 480, 1280, true, true, kRvkFormatYuy2, 6, 640},
        {"YUY2 without stride", &MFVideoFormat_YUY2, 320, 240, 0, true, true, kRvkFormatYuy2, 6, 320},
        {"no frame size", &MFVideoFormat_NV12, 640, 480, 640, false, false, 0, 0, 0},
        {"zero height", &MFVideoFormat_NV12, 640, 0, 640, true, false, 0, 0, 0},
        {"widest", &MFVideoFormat_NV12, 0x7FFF, 2, 0x7FFF, true, true, kRvkFormatNv12, 4, 0x7FFF},
        {"one past the widest", &MFVideoFormat_NV12, 0x8000, 2, 0x8000, true, false, 0, 0, 0},
    };
    for (const TypeCase &c : cases)
    {
        features_test::ScopedSettings settings;
        HRESULT created = E_FAIL;
        CAdvCIFace face(&created, nullptr, nullptr, nullptr);
        auto type = features_test::VideoType(*c.subtype, c.width, c.height, c.withSize);
        if (c.stride != 0)
            type->SetUINT32(MF_MT_DEFAULT_STRIDE, c.stride);
        // No library is loaded here. The update still succeeds because configuring an unbound
        // detector returns S_OK without calling a library.
        const HRESULT hr = face.UpdateMediaType(PINNAME_VIDEO_PREVIEW, type.Get(), 0);
        EXPECT_EQ(SUCCEEDED(hr), c.accepted) << c.label;
        const FaceFrameDescriptor &frame = face.PreviewDescriptor();
        EXPECT_EQ(frame.width, c.accepted ? c.width : 0u) << c.label;
        EXPECT_EQ(frame.height, c.accepted ? c.height : 0u) << c.label;
        EXPECT_EQ(frame.libraryFormat, c.libraryFormat) << c.label;
        EXPECT_EQ(frame.frameFormat, c.frameFormat) << c.label;
        EXPECT_EQ(frame.defaultStride, c.defaultStride) << c.label;
        // The preview pin's type must not spill into the record pin's descriptor.
        EXPECT_EQ(face.RecordDescriptor().width, 0u) << c.label;
    }
}

TEST(FaceMediaType, EachCategoryFillsItsOwnDescriptor)
{
    features_test::ScopedSettings settings;
    RvkModule module("full");
    HRESULT created = E_FAIL;
    CAdvCIFace face(&created, nullptr, nullptr, nullptr);
    ASSERT_EQ(face.LoadRvkLibrary(module.Get()), S_OK);
    auto type = features_test::VideoType(MFVideoFormat_NV12, 320, 240);
    EXPECT_EQ(face.UpdateMediaType(PINNAME_VIDEO_PREVIEW, nullptr, 0), E_POINTER);
    // The last argument selects the second preview: the same category fills
    // SecondPreviewDescriptor and leaves PreviewDescriptor empty.
    EXPECT_EQ(face.UpdateMediaType(PINNAME_VIDEO_PREVIEW, type.Get(), 1), S_OK);
    EXPECT_EQ(face.SecondPreviewDescriptor().width, 320u);
    EXPECT_EQ(face.PreviewDescriptor().width, 0u);
    EXPECT_EQ(face.UpdateMediaType(PINNAME_VIDEO_CAPTURE, type.Get(), 0), S_OK);
    EXPECT_EQ(face.RecordDescriptor().width, 320u);
    // Taken after the record pin was configured, so that an unchanged count after the image pin
    // proves that nothing more was sent.
    const int configured = module.State().setParameters;
    // The image pin only takes its geometry; no configuration runs for it.
    EXPECT_EQ(face.UpdateMediaType(PINNAME_IMAGE, type.Get(), 0), S_OK);
    EXPECT_EQ(face.ImageDescriptor().height, 240u);
    EXPECT_EQ(module.State().setParameters, configured);
    // Another category configures with the detectors reset.
    const int resets = module.State().resets[0];
    EXPECT_EQ(face.UpdateMediaType(GUID_NULL, type.Get(), 0), S_OK);
    EXPECT_EQ(module.State().resets[0], resets + 1);
}

// Takes the driver's place and keeps a copy of the last method call. Its reference counting is a
// dummy, since the tests hold it as a local or a fixture member; it has to be declared before the
// detector so that it outlives it.
class RecordingControl : public IKsControl
{
  public:
    STDMETHODIMP QueryInterface(REFIID, void **ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The constant 1 keeps a Release by the detector from ending an object that C++ scope owns.
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return 1;
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        return 1;
    }
    HRESULT STDMETHODCALLTYPE KsProperty(PKSPROPERTY, ULONG, LPVOID, ULONG, ULONG *) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE KsMethod(PKSMETHOD method, ULONG methodLength, LPVOID data, ULONG dataLength,
                                       ULONG *) override
    {
        ++calls;
        lastMethod = *method;
        lastMethodLength = methodLength;
        lastDataLength = dataLength;
        // The copy lets the tests read the report after the call has returned. It is bounded by
        // the size of the structure; the data length is stored separately, so a wrong length still
        // shows.
        std::memcpy(&report, data, std::min<size_t>(dataLength, sizeof(report)));
        // The detector ignores what the driver answers.
        return E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE KsEvent(PKSEVENT, ULONG, LPVOID, ULONG, ULONG *) override
    {
        return E_NOTIMPL;
    }
    int calls = 0;
    KSMETHOD lastMethod = {};
    ULONG lastMethodLength = 0;
    ULONG lastDataLength = 0;
    FaceDetectionReport report = {};
};

TEST(FaceReport, TheDriverGetsTheFacesAsMethodTwo)
{
    // The count is held to 0 to 10 in the report: 11 sends 10 faces and -1 sends none.
    const std::pair<INT32, UINT32> cases[] = {{0, 0}, {2, 2}, {10, 10}, {11, 10}, {-1, 0}};
    for (const auto &c : cases)
    {
        RecordingControl control;
        HRESULT created = E_FAIL;
        CAdvCIFace face(&created, &control, nullptr, nullptr);
        FaceResultSet &results = face.Results();
        for (UINT32 i = 0; i < kRvkMaxResults; ++i)
        {
            // Every slot is filled whatever the count, so the zeros expected past the count show
            // that stale results are not sent. The bottom edge and the smile score differ per
            // face, which reveals a mixed-up order.
            results.faces[i] = Box(11, 7, 51, 31 + static_cast<INT32>(i));
            results.eyes[i] = {{21, 15}, {41, 16}, 0};
            results.smiles[i].score = 70 + i;
            // The 9s stand in the fields that must not reach the report; only 1 and 2 are expected
            // there, as blinkLeft and blinkRight.
            results.blinks[i] = {1, 9, 2, 9};
        }
        results.count = c.first;
        // The control answers E_FAIL, yet the call reports success.
        EXPECT_EQ(face.SendFaceResults(), S_OK) << c.first;
        ASSERT_EQ(control.calls, 1) << c.first;
        EXPECT_TRUE(IsEqualGUID(control.lastMethod.Set, kFaceReportMethodSet));
        EXPECT_EQ(control.lastMethod.Id, 2u);
        EXPECT_EQ(control.lastMethod.Flags, static_cast<ULONG>(KSMETHOD_TYPE_SEND));
        // A KSMETHOD is a 16-byte GUID and two 32-bit words, 24 bytes in all.
        EXPECT_EQ(control.lastMethodLength, 24u);
        EXPECT_EQ(control.lastDataLength, 816u);
        const FaceDetectionReport &report = control.report;
        EXPECT_TRUE(IsEqualGUID(report.id, kFaceDetectionControlSet));
        EXPECT_EQ(report.version, 2u);
        EXPECT_EQ(report.word40, 31u);
        EXPECT_EQ(report.maxFaces, 10u);
        EXPECT_EQ(report.count, c.second) << c.first;
        for (UINT32 i = 0; i < kRvkMaxResults; ++i)
        {
            const FaceReportEntry &entry = report.faces[i];
            const bool present = i < c.second;
            EXPECT_EQ(entry.bottom, present ? 31 + static_cast<INT32>(i) : 0) << c.first << " face " << i;
            EXPECT_EQ(entry.smile, present ? 70 + i : 0u) << c.first << " face " << i;
            EXPECT_EQ(entry.rightEyeY, present ? 16 : 0) << c.first << " face " << i;
            EXPECT_EQ(entry.blinkLeft, present ? 1u : 0u) << c.first << " face " << i;
            EXPECT_EQ(entry.blinkRight, present ? 2u : 0u) << c.first << " face " << i;
        }
    }
}

TEST(FaceResults, VisionFrameScalingUsesTheWidthRatio)
{
    HRESULT created = E_FAIL;
    CAdvCIFace face(&created, nullptr, nullptr, nullptr);
    face.SetVisionFrameSize(320, 180);
    FaceFrameDescriptor pin = {};
    // Only the width is set, as the scale comes from the widths alone: 1280 / 320 is 4, so 10
    // becomes 40 and a bottom of 40 becomes 160. The way back divides by 4 and restores the box.
    pin.width = 1280;
    FaceResultSet &results = face.Results();
    results.faces[0] = Box(10, 20, 30, 40);
    results.count = 1;
    face.ScaleResultsToFrame(pin);
    EXPECT_EQ(results.faces[0].left, 40);
    EXPECT_EQ(results.faces[0].bottom, 160);
    face.ScaleResultsToVisionFrame(pin);
    EXPECT_EQ(results.faces[0].left, 10);
    EXPECT_EQ(results.faces[0].bottom, 40);
}

// A bound detector on a 64 x 48 NV12 preview pin, detection asked for on the preview pin.
class FaceStep : public ::testing::Test
{
  protected:
    // The order matters: with the library bound first, the media type's configuration reaches it,
    // and the control then switches detection on for a pin that already has its geometry.
    void SetUp() override
    {
        ASSERT_EQ(created, S_OK);
        ASSERT_EQ(face.LoadRvkLibrary(module.Get()), S_OK);
        auto type = features_test::VideoType(MFVideoFormat_NV12, 64, 48);
        ASSERT_EQ(face.UpdateMediaType(PINNAME_VIDEO_PREVIEW, type.Get(), 0), S_OK);
        const FaceDetectionControl on = {10, 0, 1};
        ASSERT_EQ(face.ChangeFaceControl(&on, 1), S_OK);
    }
    // Runs one preview frame at the given time (100-ns units).
    HRESULT Run(LONGLONG time, DWORD bytes = 0)
    {
        auto sample = features_test::Frame(64, 48, 100, bytes);
        sample->SetSampleTime(time);
        // No vision frame is passed, so the detector works on the pin's own sample.
        return face.RunFaceDetection(sample.Get(), FaceFrameInfo{1, 0, 0}, nullptr);
    }
    // Sets the library's answer for later examinations. All ten boxes are written whatever the
    // count, each shifted by one pixel, so a test may also give a count above the detector's
    // maximum or below zero.
    void Faces(int count)
    {
        module.State().faceCount = count;
        for (int i = 0; i < 10; ++i)
        {
            const int box[4] = {i, i, 20 + i, 20 + i};
            std::memcpy(module.State().faceBoxes[i], box, sizeof(box));
        }
    }

    // The order of these members is needed. The detector comes last, so it is destroyed first,
    // while the library and the control still exist. The created member must come before it as
    // well: the constructor writes its result there, and a later initializer would set it back to
    // E_FAIL.
    features_test::ScopedSettings settings;
    RvkModule module{"full"};
    RecordingControl control;
    HRESULT created = E_FAIL;
    CAdvCIFace face{&created, &control, nullptr, nullptr};
};

TEST_F(FaceStep, EverySecondFrameIsExaminedAndReported)
{
    Faces(2);
    // The frames are about 33 ms apart. At the default interval of 2, frames 2, 4 and 6 are
    // examined; frames 3 and 5 come too soon after a face to be examined out of turn.
    for (int frame = 1; frame <= 6; ++frame)
        EXPECT_EQ(Run(frame * 333333), S_OK);
    EXPECT_EQ(module.State().faceRuns, 3);
    EXPECT_EQ(control.calls, 3);
    EXPECT_EQ(control.report.count, 2u);
    EXPECT_EQ(face.Results().count, 2);
    // The pitch is the pin's stride, the size the NV12 frame's.
    EXPECT_EQ(module.State().lastPitch, 64u);
    EXPECT_EQ(module.State().lastSize, 64u * 48u * 3u / 2u);
    EXPECT_EQ(module.State().lastTrackOnly, 0);
    // Eyes on every examined frame, smiles and blinks only when asked for.
    EXPECT_EQ(module.State().eyeRuns, 6);
    EXPECT_EQ(module.State().smileRuns, 0);
}

TEST_F(FaceStep, ASkippedFrameIsExaminedSixtyMillisecondsAfterTheLastFace)
{
    // Times are in 100-ns units, so 600000 is 60 ms. One unit less leaves the third frame skipped,
    // and exactly 60 ms has it examined.
    const std::pair<LONGLONG, int> cases[] = {{599999, 1}, {600000, 2}};
    for (const auto &c : cases)
    {
        const FaceDetectionControl on = {10, 0, 1};
        // Applying the control again begins each case anew, so its three calls are frames 1 to 3
        // of the cadence.
        ASSERT_EQ(face.ChangeFaceControl(&on, 1), S_OK);
        module.State().faceRuns = 0;
        Faces(1);
        const LONGLONG seen = 10000000;
        EXPECT_EQ(Run(seen - 1), S_OK); // frame 1: skipped by the interval
        EXPECT_EQ(Run(seen), S_OK);     // frame 2: examined, a face
        EXPECT_EQ(Run(seen + c.first), S_OK);
        EXPECT_EQ(module.State().faceRuns, c.second) << c.first;
    }
}

TEST_F(FaceStep, WithNoFaceSeenASkippedFrameStaysSkipped)
{
    Faces(0);
    EXPECT_EQ(Run(0), S_OK);
    // Ten seconds pass between the frames, far beyond 60 ms. The early examination depends on a
    // face having been seen, so only the second frame is examined.
    EXPECT_EQ(Run(100000000), S_OK);
    EXPECT_EQ(Run(200000000), S_OK);
    EXPECT_EQ(module.State().faceRuns, 1);
}

TEST_F(FaceStep, FifteenEmptyExaminationsSlowTheCadence)
{
    Faces(0);
    int frame = 0;
    // Each round is one skipped and one examined frame. The times differ by a single unit, so the
    // cadence alone decides which frames are examined.
    for (int examined = 1; examined <= 14; ++examined)
    {
        Run(++frame);
        Run(++frame);
    }
    EXPECT_EQ(face.GetNoFaceMode(), 0u);
    EXPECT_EQ(face.GetCurrentInterval(), 2u);
    // The fifteenth empty examination is the one that switches: no-face mode starts and the
    // interval goes from 2 to 10.
    Run(++frame);
    Run(++frame);
    EXPECT_EQ(face.GetFramesWithoutFaces(), 15u);
    EXPECT_EQ(face.GetNoFaceMode(), 1u);
    EXPECT_EQ(face.GetCurrentInterval(), 10u);
    // The first face found returns to the default interval.
    Faces(1);
    // At an interval of 10 the next examination can be several frames away, so the loop runs until
    // the mode ends. The bound of 100 keeps a failing test from looping for ever.
    while (face.GetNoFaceMode() != 0 && frame < 100)
        Run(++frame);
    EXPECT_EQ(face.GetCurrentInterval(), 2u);
}

TEST_F(FaceStep, TheConferenceProfileDetectsFullyFromTheFifthEmptyExamination)
{
    // The third argument selects the conference profile, which brings the drop rate of 5 and the
    // limit of two faces.
    ASSERT_EQ(face.ConfigureFaceDetection(10, 0, 1, 0), S_OK);
    EXPECT_EQ(face.GetDropRate(), 5u);
    Faces(0);
    int frame = 0;
    for (int examined = 1; examined <= 4; ++examined)
    {
        Run(++frame);
        Run(++frame);
    }
    EXPECT_EQ(face.GetDropRate(), 5u);
    // With a drop rate of 5 the latest examination only tracked, as four empty ones do not yet
    // change the rate.
    EXPECT_EQ(module.State().lastTrackOnly, 1);
    // The fifth empty examination lowers the rate to 1, so that every examination is a full
    // detection and a new face is not missed by tracking alone.
    Run(++frame);
    Run(++frame);
    EXPECT_EQ(face.GetDropRate(), 1u);
    // At the latency the saved rate returns and the interval stays.
    for (int examined = 6; examined <= 15; ++examined)
    {
        Run(++frame);
        Run(++frame);
    }
    EXPECT_EQ(face.GetDropRate(), 5u);
    // Outside this profile fifteen empty examinations would have raised the interval to 10.
    EXPECT_EQ(face.GetCurrentInterval(), 2u);
    EXPECT_EQ(face.GetMaxFaces(), 2u);
}

TEST_F(FaceStep, AShortBufferIsSkippedAndAFullOneExamined)
{
    // An NV12 frame of 64 x 48 needs 4608 bytes: a full brightness plane and half as much for
    // colour. A buffer of 4607 bytes must not reach the library, which would read past its end.
    const DWORD full = 64 * 48 * 3 / 2;
    const std::pair<DWORD, int> cases[] = {{full - 1, 0}, {full, 1}};
    for (const auto &c : cases)
    {
        module.State().faceRuns = 0;
        // Two frames per case, because the cadence examines only every second one.
        Run(1, c.first);
        Run(2, c.first);
        EXPECT_EQ(module.State().faceRuns, c.second) << c.first;
    }
}

TEST_F(FaceStep, ALibraryCountAboveTheMaximumIsClamped)
{
    const FaceDetectionControl two = {2, 0, 1};
    ASSERT_EQ(face.ChangeFaceControl(&two, 1), S_OK);
    // The library reports seven faces although it was asked for two at most. Its answer is not
    // relied on: the results and the report both hold two.
    Faces(7);
    Run(1);
    Run(2);
    EXPECT_EQ(module.State().lastMaxFaces, 2);
    EXPECT_EQ(face.Results().count, 2);
    EXPECT_EQ(control.report.count, 2u);
    // A failure count is no face and no error.
    Faces(-3);
    Run(3);
    EXPECT_EQ(Run(4), S_OK);
    EXPECT_EQ(face.Results().count, 0);
}

TEST_F(FaceStep, APinWithoutFrameSizeIsNeverExamined)
{
    auto type = features_test::VideoType(MFVideoFormat_NV12, 64, 48, false);
    // SetUp gave this pin a valid type. The refused one must take that geometry away; with the old
    // size left in place the frames below would be examined.
    EXPECT_TRUE(FAILED(face.UpdateMediaType(PINNAME_VIDEO_PREVIEW, type.Get(), 0)));
    Faces(1);
    for (int frame = 1; frame <= 4; ++frame)
        EXPECT_EQ(Run(frame), S_OK);
    EXPECT_EQ(module.State().faceRuns, 0);
}

TEST_F(FaceStep, TheExternalDetectorReplacesTheLibrary)
{
    // The callback is passed as a plain function pointer, which only a lambda without captures
    // converts to. Its answer therefore has to live in a static variable.
    static INT32 answer = 0;
    const auto callback = [](RvkFaceEntry *faces, RvkEyeEntry *, UINT8 *fresh) -> INT32 {
        for (INT32 i = 0; i < 10; ++i)
            faces[i] = Box(0, 0, 10 + i, 10 + i);
        *fresh = 0;
        return answer;
    };
    face.SetExternalFaceDetector(1, callback);
    // An answer of 11 is cut to 10 faces. A negative answer empties the results and fails the
    // call, unlike a negative count from the library, which passes as no face.
    const std::pair<INT32, HRESULT> cases[] = {{3, S_OK}, {11, S_OK}, {-1, E_FAIL}};
    for (const auto &c : cases)
    {
        answer = c.first;
        Run(1);
        EXPECT_EQ(Run(2), c.second) << c.first;
        EXPECT_EQ(face.Results().count, std::clamp(c.first, 0, 10)) << c.first;
    }
    // Not one library run in all three cases: the callback stands in for the library's detection
    // and does not just add to it.
    EXPECT_EQ(module.State().faceRuns, 0);
    // Disabling keeps the callback for the next enable but the library serves again.
    face.SetExternalFaceDetector(0, nullptr);
    Run(3);
    Run(4);
    EXPECT_GT(module.State().faceRuns, 0);
}
} // namespace

namespace
{
// Faces of another source come in the pin's frame: on a vision frame half the pin's size the smile detector is given
// their eyes at half the coordinates, and the results go back to the pin's frame after. The vision library's own
// faces are found on the vision frame and only scaled up.
TEST_F(FaceStep, AnotherSourcesFacesMeetTheVisionFrameInItsCoordinates)
{
    // Static for the same reason as in the test before: the callback may not capture.
    static INT32 answer = 0;
    const auto callback = [](RvkFaceEntry *faces, RvkEyeEntry *eyes, UINT8 *fresh) -> INT32 {
        faces[0] = Box(20, 10, 40, 30);
        eyes[0].left = {24, 16};
        eyes[0].right = {36, 16};
        *fresh = 1;
        return answer;
    };
    // Flag 16 asks for smiles. It goes in through the private control (second argument 0), which
    // takes the flags as given, whereas the pin control's flag 1 gave no smile runs above.
    const FaceDetectionControl smiles = {10, 0, 1 | 16};
    ASSERT_EQ(face.ChangeFaceControl(&smiles, 0), S_OK);
    // Half the pin's 64 x 48, so the factor between the two frames is 2.
    face.SetVisionFrameSize(32, 24);
    ASSERT_EQ(face.SetVisionStreamState(0), S_OK);
    std::vector<BYTE> vision(32 * 24 * 3 / 2, 100);
    // Packs a point the way the recorder stores the eye position, with y in the upper 32 bits and
    // x in the lower. The casts to UINT32 keep a negative x from spreading its sign bits over y.
    const auto point = [](INT32 x, INT32 y) {
        return static_cast<int64_t>(static_cast<uint64_t>(static_cast<UINT32>(y)) << 32 | static_cast<UINT32>(x));
    };
    // The external eye (24, 16) is halved to (12, 8) for the smile detector. Both rows end at 20
    // to 40: the external box returns to where it was, and the library's 10 to 20 is doubled.
    const struct
    {
        bool external;
        int64_t smileEye;
        INT32 left, right;
    } rows[] = {{true, point(12, 8), 20, 40}, {false, point(0, 0), 20, 40}};
    for (const auto &r : rows)
    {
        answer = 1;
        face.SetExternalFaceDetector(r.external ? 1 : 0, callback);
        // The library finds its face on the vision frame: (10, 5, 20, 15) there.
        module.State().faceCount = 1;
        const int box[4] = {10, 5, 20, 15};
        std::memcpy(module.State().faceBoxes[0], box, sizeof(box));
        module.State().smileRuns = 0;
        // The first frame is skipped by the cadence and the second is examined, hence one smile
        // run.
        for (LONGLONG time : {1, 2})
        {
            auto sample = features_test::Frame(64, 48, 100);
            sample->SetSampleTime(time);
            EXPECT_EQ(face.RunFaceDetection(sample.Get(), FaceFrameInfo{1, 0, 0}, vision.data()), S_OK);
        }
        EXPECT_EQ(module.State().smileRuns, 1) << r.external;
        if (r.external)
        {
            EXPECT_EQ(module.State().lastSmileLeftEye, r.smileEye);
            EXPECT_EQ(face.Results().eyes[0].left.x, 24);
            EXPECT_EQ(face.Results().eyes[0].left.y, 16);
        }
        ASSERT_EQ(face.Results().count, 1) << r.external;
        EXPECT_EQ(face.Results().faces[0].left, r.left) << r.external;
        EXPECT_EQ(face.Results().faces[0].right, r.right) << r.external;
        EXPECT_EQ(face.Results().faces[0].top, 10) << r.external;
        EXPECT_EQ(face.Results().faces[0].bottom, 30) << r.external;
    }
    face.SetExternalFaceDetector(0, nullptr);
}
} // namespace

namespace
{
// With the device's orientation sensor on, the examined pin's descriptor takes the device rotation and the vision
// frame's descriptor keeps its own; with the setting off neither turns.
TEST(FaceOrientation, OnlyThePinDescriptorTurnsWithTheDevice)
{
    ASSERT_EQ(MFStartup(MF_VERSION), S_OK);
    OrvexSetOrientationSensor(TRUE, SimpleOrientation_Rotated90DegreesCounterclockwise);
    // With the setting at 0 no orientation service is made, which is the control case for the
    // rotation.
    for (const DWORD enabled : {1u, 0u})
    {
        features_test::ScopedSettings settings;
        // Must be written before the detector is constructed: the service already exists, or is
        // absent, right after the constructor.
        settings.Write(L"EnableSensorOrient", enabled);
        RvkModule module{"full"};
        RecordingControl control;
        HRESULT created = E_FAIL;
        CAdvCIFace face{&created, &control, nullptr, nullptr};
        ASSERT_EQ(created, S_OK);
        ASSERT_EQ(face.GetOrientationService() != nullptr, enabled != 0);
        if (enabled != 0)
        {
            ASSERT_EQ(face.GetOrientationService()->CreateSensorSynchronously(), S_OK);
            const CSensorOrientation *sensor = face.GetOrientationService()->GetOrientationSensor();
            ASSERT_NE(sensor, nullptr);
            // The sensor's change arrives on a thread of its own.
            std::thread turn([] { OrvexRaiseOrientationChanged(SimpleOrientation_Rotated90DegreesCounterclockwise); });
            // Joining makes sure the change has been raised before the rotation is read.
            turn.join();
            ASSERT_EQ(sensor->GetRotation(), 90u);
        }
        ASSERT_EQ(face.LoadRvkLibrary(module.Get()), S_OK);
        auto type = features_test::VideoType(MFVideoFormat_NV12, 64, 48);
        ASSERT_EQ(face.UpdateMediaType(PINNAME_VIDEO_PREVIEW, type.Get(), 0), S_OK);
        const FaceDetectionControl on = {10, 0, 1};
        ASSERT_EQ(face.ChangeFaceControl(&on, 1), S_OK);
        // The vision frame has a size and is in use, so its descriptor could have been turned by
        // mistake; the last check below shows that it was not.
        face.SetVisionFrameSize(32, 24);
        ASSERT_EQ(face.SetVisionStreamState(0), S_OK);
        std::vector<BYTE> vision(32 * 24 * 3 / 2, 100);
        for (LONGLONG time : {1, 2})
        {
            auto sample = features_test::Frame(64, 48, 100);
            sample->SetSampleTime(time);
            EXPECT_EQ(face.RunFaceDetection(sample.Get(), FaceFrameInfo{1, 0, 0}, vision.data()), S_OK);
        }
        EXPECT_EQ(face.PreviewDescriptor().rotation, enabled != 0 ? 90 : 0) << enabled;
        EXPECT_EQ(face.VisionDescriptor().rotation, 0) << enabled;
    }
    // The simulated sensor is shared by the whole process, so it is put back for the tests that
    // follow.
    OrvexSetOrientationSensor(FALSE, SimpleOrientation_NotRotated);
    MFShutdown();
}

// A second-preview frame takes the direct path's cadence (only eligible frames, every one of them) only with a
// controller; without one the usual cadence examines every second frame, eligible or not.
TEST_F(FaceStep, WithoutAControllerTheSecondPreviewKeepsTheUsualCadence)
{
    auto type = features_test::VideoType(MFVideoFormat_NV12, 64, 48);
    // The last argument 1 gives the second preview its geometry; the frames below name that pin
    // through the last field of FaceFrameInfo.
    ASSERT_EQ(face.UpdateMediaType(PINNAME_VIDEO_PREVIEW, type.Get(), 1), S_OK);
    const FaceDetectionControl on = {10, 0, 1};
    Faces(1);
    for (UINT32 eligible : {0u, 1u})
    {
        ASSERT_EQ(face.ChangeFaceControl(&on, 1), S_OK);
        module.State().faceRuns = 0;
        for (LONGLONG time : {1, 2, 3, 4})
        {
            auto sample = features_test::Frame(64, 48, 100);
            sample->SetSampleTime(time);
            EXPECT_EQ(face.RunFaceDetection(sample.Get(), FaceFrameInfo{1, eligible, 1}, nullptr), S_OK);
        }
        // Four frames give two examinations whether eligible or not. The direct path would give
        // none for the ineligible frames and four for the eligible ones.
        EXPECT_EQ(module.State().faceRuns, 2) << eligible;
    }
}
} // namespace

namespace
{
// The driver's platform word (offset 8 of the platform record) at 1 starts the cadence at every frame and brings it
// back to every frame when faces return after no-face mode; any other value keeps the default interval (2).
TEST_F(FaceStep, ThePlatformWordOneExaminesEveryFrameWhileFacesArePresent)
{
    // Aligned to four bytes because the record holds 32-bit words; only the word at offset 8 is
    // changed between rows.
    alignas(4) BYTE record[92] = {};
    const struct
    {
        UINT32 word;
        UINT32 interval;
    } rows[] = {{0, 2}, {1, 1}, {2, 2}};
    for (const auto &r : rows)
    {
        std::memcpy(record + 8, &r.word, sizeof(r.word));
        // The binding is static and so applies to all detectors. It is made before the fresh one
        // is constructed, because the starting interval is checked right after construction.
        CAdvCIFace::BindPlatformRecord(record);
        HRESULT made = E_FAIL;
        CAdvCIFace fresh(&made, nullptr, nullptr, nullptr);
        ASSERT_EQ(made, S_OK);
        EXPECT_EQ(fresh.GetCurrentInterval(), r.interval) << r.word;

        const FaceDetectionControl on = {10, 0, 1};
        // The fixture's detector was built before any record was bound, yet it has to follow the
        // word as well, so the value cannot be fixed at its construction.
        ASSERT_EQ(face.ChangeFaceControl(&on, 1), S_OK);
        Faces(0);
        int frame = 0;
        // Empty examinations until no-face mode starts. Fifteen are needed, about 30 frames at an
        // interval of 2, well within the bound of 100.
        while (face.GetNoFaceMode() == 0 && frame < 100)
            Run(++frame);
        ASSERT_EQ(face.GetNoFaceMode(), 1u) << r.word;
        Faces(1);
        while (face.GetNoFaceMode() != 0 && frame < 200)
            Run(++frame);
        // Leaving no-face mode must give the interval of this platform: 1 for the word 1, and 2
        // for the words 0 and 2.
        EXPECT_EQ(face.GetCurrentInterval(), r.interval) << r.word;
    }
    // The record is a local array, so the static binding has to be removed before the test returns
    // or later detectors would read a dead object.
    CAdvCIFace::BindPlatformRecord(nullptr);
}
} // namespace
