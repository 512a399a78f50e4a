// The extension object's feature objects: the face detector built for gate-B kinds with the vision library of the
// module's folder (the recording library), its teardown, and the members that route frames, media types and
// controls to it.
#include "cipr/ka_cipr_file.h"
#include "ctrl3a/AdvCI3A.h"
#include "ctrl3a/AdvCIFeatureTable.h"
#include "features/AdvCIExtControl.h"
#include "features/AdvCIFace.h"
#include "features/AdvCIObject.h"
#include "features/AdvCITnr7us.h"
#include "features/AdvCIYoqa.h"
#include "features/FeatureFrameLock.h"
#include "features_sim.h"
#include "helper/yoqa_test.h"
#include "library_folder.h"
#include "media_samples.h"
#include "sim/rvk/rvk_recorder.h"
#include "sim/ulob/sim_ulob_writer.h"

#include <gtest/gtest.h>

#include <platform/display.h>
#include <platform/memstatus.h>
#include <platform/mf_async.h>
#include <platform/module.h>

#include <cstring>
#include <string>

using namespace features_test;

namespace
{
// The library the extension object loads, reached through the same module.
RvkRecorderState *Recorder(HMODULE *module)
{
    const std::string path = std::string(ka_cipr_module_folder()) + "rvk64.so";
    *module = LoadLibraryA(path.c_str());
    auto state = *module != nullptr
                     ? reinterpret_cast<RvkRecorderState *(*)()>(GetProcAddress(*module, "rvk_recorder_state"))
                     : nullptr;
    return state != nullptr ? state() : nullptr;
}

class ExtensionFaces : public ::testing::Test
{
  protected:
    void Create(INT32 kind)
    {
        const std::vector<BYTE> record = Descriptor(kind);
        ASSERT_GE(CreateAdvCIExtControl(&control, driver.Get(), nullptr, record.data(), nullptr, nullptr), 0);
        ext = static_cast<CAdvCIExtControl *>(control);
    }
    // The recording library's state, cleared, with ten faces allowed by default, and the object of that kind on it.
    RvkRecorderState *CreateOnRecorder(INT32 kind)
    {
        RvkRecorderState *state = Recorder(&module);
        if (state == nullptr)
            return nullptr;
        std::memset(state, 0, sizeof(*state));
        state->defaultMaxFaces = 10;
        Create(kind);
        return state;
    }
    void TearDown() override
    {
        if (control != nullptr)
            control->Release();
        if (module != nullptr)
            FreeLibrary(module);
    }

    ScopedSettings settings;
    SimDriver driver;
    IAdvCIExtControl *control = nullptr;
    CAdvCIExtControl *ext = nullptr;
    HMODULE module = nullptr;
};
} // namespace

TEST_F(ExtensionFaces, GateBKindsBuildTheFaceDetectorWithTheLibrary)
{
    const struct
    {
        INT32 kind;
        bool face;
        HRESULT run;
    } cases[] = {{0, true, S_OK},  {6, true, S_OK},       {10, true, S_OK},      {1, false, S_OK},
                 {2, false, S_OK}, {3, false, E_NOTIMPL}, {11, false, E_NOTIMPL}};
    for (const auto &c : cases)
    {
        Create(c.kind);
        ASSERT_NE(nullptr, ext);
        EXPECT_EQ(c.face, ext->GetFaceControl() != nullptr) << c.kind;
        if (c.face)
        {
            EXPECT_TRUE(ext->GetFaceControl()->IsBound()) << c.kind;
        }
        EXPECT_EQ(c.face ? 0u : 1u, ext->IsFaceDetectionDisabled()) << c.kind;
        auto sample = Frame(64, 48, 100, 0);
        EXPECT_EQ(c.run, ext->RunFaceDetection(sample.Get(), FaceFrameInfo{1, 0, 0})) << c.kind;
        std::vector<AdvCIFaceResult> faces;
        EXPECT_EQ(c.face, ext->GetFaceResults(&faces, 0, 0)) << c.kind;
        control->Release();
        control = nullptr;
        ext = nullptr;
    }
}

// The face control takes the sensor's mount from the controller's camera information; the display's rotation adds
// it to the display's quarter class, which the flag turns counterclockwise. Without display settings it is 0.
TEST_F(ExtensionFaces, TheDisplayRotationAddsTheControllersSensorMount)
{
    RvkRecorderState *state = CreateOnRecorder(0);
    ASSERT_NE(nullptr, state);
    CAdvCIFace *face = ext->GetFaceControl();
    ASSERT_NE(nullptr, face);
    CAdvCI3A *controller = ext->Get3AControl();
    ASSERT_NE(nullptr, controller);
    const struct
    {
        bool display;
        DWORD orientation, width, height;
        UINT8 mount;
        UINT32 flag, degrees;
    } rows[] = {
        {true, 0, 1080, 1920, 0, 0, 270}, {true, 0, 1080, 1920, 0, 1, 90},  {true, 0, 1080, 1080, 0, 0, 270},
        {true, 0, 1081, 1080, 0, 0, 0},   {true, 1, 1920, 1080, 2, 0, 270}, {true, 2, 1080, 1920, 6, 1, 180},
        {true, 7, 1920, 1080, 4, 0, 180}, {true, 0, 1920, 1080, 3, 0, 0},   {false, 0, 1080, 1920, 4, 0, 0},
    };
    for (const auto &r : rows)
    {
        const_cast<CAdvCISensorInfo &>(controller->GetSensorInfo()).orientationVariant = r.mount;
        const FaceDetectionControl on = {10, 0, kFaceFlag3A};
        BYTE block[sizeof(on)];
        std::memcpy(block, &on, sizeof(block));
        ASSERT_EQ(S_OK, ext->UpdateFaceControl(block, 1));
        EXPECT_EQ(static_cast<INT32>(r.mount), face->GetSensorMount());
        DEVMODEW mode = {};
        mode.dmSize = sizeof(mode);
        mode.dmDisplayOrientation = r.orientation;
        mode.dmPelsWidth = r.width;
        mode.dmPelsHeight = r.height;
        OrvexSetDisplayMode(r.display ? &mode : nullptr);
        EXPECT_EQ(r.degrees, face->GetDisplayRotation(r.flag))
            << r.orientation << " " << r.width << "x" << r.height << " mount " << int(r.mount) << " flag " << r.flag;
    }
    OrvexSetDisplayMode(nullptr);
    const_cast<CAdvCISensorInfo &>(controller->GetSensorInfo()).orientationVariant = 0;
}

TEST_F(ExtensionFaces, TeardownDestroysTheDetectorsAndFreesTheLibrary)
{
    RvkRecorderState *state = Recorder(&module);
    ASSERT_NE(nullptr, state);
    std::memset(state, 0, sizeof(*state));
    Create(0);
    EXPECT_EQ(1, state->creates[0]);
    EXPECT_EQ(0, state->destroys[0]);
    control->Release();
    control = nullptr;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(1, state->destroys[i]) << i;
}

TEST_F(ExtensionFaces, FramesMediaTypesAndControlsReachTheDetector)
{
    RvkRecorderState *state = CreateOnRecorder(0);
    ASSERT_NE(nullptr, state);
    CAdvCIFace *face = ext->GetFaceControl();
    ASSERT_NE(nullptr, face);

    // The preview type sizes the detector's preview descriptor.
    auto type = VideoType(MFVideoFormat_NV12, 64, 48);
    ext->UpdateMediaType(PINNAME_VIDEO_PREVIEW, type.Get(), type.Get(), 0, 0);
    EXPECT_EQ(64u, face->PreviewDescriptor().width);
    EXPECT_EQ(48u, face->PreviewDescriptor().height);

    // The face control: a null block, then detection on with the 3A and report flags.
    EXPECT_EQ(E_POINTER, ext->UpdateFaceControl(nullptr, 1));
    const FaceDetectionControl on = {10, 0, kFaceFlag3A | kFaceFlagReport};
    BYTE block[sizeof(on)];
    std::memcpy(block, &on, sizeof(block));
    EXPECT_EQ(S_OK, ext->UpdateFaceControl(block, 1));
    EXPECT_EQ(1u, face->GetEnabled());
    EXPECT_EQ(S_OK, ext->SetFaceControlValue(7));

    // The effects object asks for face detection on the preview too; without its library it is still not the face
    // source (else no face would ever be found).
    ASSERT_NE(nullptr, ext->GetYoqaControl());
    ext->GetYoqaControl()->SetYOQAWorkingPin(1, type.Get(), nullptr);
    EXPECT_EQ(nullptr, ext->GetYoqaControl()->Functions().createContext);
    EXPECT_TRUE(ext->GetYoqaControl()->IsFaceDetectionRunning());

    // Two faces found on every examined (second) frame; the transform reads them as 24-byte entries.
    state->faceCount = 2;
    const int boxes[2][4] = {{4, 6, 30, 40}, {40, 2, 50, 12}};
    std::memcpy(state->faceBoxes, boxes, sizeof(boxes));
    for (LONGLONG t = 0; t < 4; ++t)
    {
        auto sample = Frame(64, 48, 100, 0);
        sample->SetSampleTime(t * 333333);
        EXPECT_EQ(S_OK, ext->RunFaceDetection(sample.Get(), FaceFrameInfo{1, 0, 0}));
    }
    EXPECT_EQ(2, state->faceRuns);
    std::vector<AdvCIFaceResult> faces;
    ASSERT_TRUE(ext->GetFaceResults(&faces, 0, 0));
    ASSERT_EQ(2u, faces.size());
    EXPECT_EQ((std::vector<UINT32>{4, 30, 6, 40}),
              (std::vector<UINT32>{faces[0].left, faces[0].right, faces[0].top, faces[0].bottom}));
    EXPECT_EQ(40u, faces[1].left);
    // The driver's request (mode 1) enabled both pins: bit 1 is the record pin's.
    EXPECT_TRUE(ext->IsFaceDetectionActive());
    EXPECT_TRUE(ext->IsFaceDetectionEnabled());
    const FaceDetectionControl tuning = {10, 0, kFaceFlag3A};
    std::memcpy(block, &tuning, sizeof(block));
    EXPECT_EQ(S_OK, ext->UpdateFaceControl(block, 0));
    EXPECT_FALSE(ext->IsFaceDetectionEnabled());

    // The vision stream state goes to the detector.
    ext->SetVisionStreamState(0);
    EXPECT_EQ(0u, face->GetVisionStreamState());
    ext->SetVisionStreamState(1);
    EXPECT_EQ(1u, face->GetVisionStreamState());
    ext->SetVisionFrameSize(320, 180);
    EXPECT_EQ(320u, face->VisionDescriptor().width);

    // Maximum faces 0 switches detection off: no more runs.
    const FaceDetectionControl off = {0, 0, 0};
    std::memcpy(block, &off, sizeof(block));
    EXPECT_EQ(S_OK, ext->UpdateFaceControl(block, 1));
    for (LONGLONG t = 4; t < 8; ++t)
    {
        auto sample = Frame(64, 48, 100, 0);
        EXPECT_EQ(S_OK, ext->RunFaceDetection(sample.Get(), FaceFrameInfo{1, 0, 0}));
    }
    EXPECT_EQ(2, state->faceRuns);
}

// On the platforms 13 and 14 a media type switches face detection on from the controller's face-control tuning
// (record 269: video enable, still enable, face count): the preview and record types for video, the photo type for
// stills; other platforms, a disabled path or the photo-sequence slot change nothing.
// The payload's aspect flag: the record pin sets it, the still pin clears it, and a preview follows the aspect of
// the record stream, else of the still stream, once both have sizes; a preview without a size has every aspect.
TEST_F(ExtensionFaces, ThePreviewTakesTheAspectOfTheRecordOrTheStillStream)
{
    struct Case
    {
        const char *what;
        UINT32 recordW, recordH, stillW, stillH, previewW, previewH;
        bool previewSized;
        UINT32 aspect;
    };
    const Case cases[] = {
        {"record aspect", 1920, 1080, 1600, 1200, 1280, 720, true, 1},
        {"still aspect", 1920, 1080, 1600, 1200, 640, 480, true, 0},
        {"neither keeps the still pin's 0", 1920, 1080, 1600, 1200, 500, 500, true, 0},
        {"no still size", 1920, 1080, 0, 0, 640, 480, true, 0},
        {"a preview without a size", 1920, 1080, 1600, 1200, 0, 0, false, 1},
    };
    Create(0);
    ASSERT_NE(ext, nullptr);
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        auto record = VideoType(MFVideoFormat_NV12, c.recordW, c.recordH);
        auto still = VideoType(MFVideoFormat_NV12, c.stillW, c.stillH, c.stillW != 0);
        auto preview = VideoType(MFVideoFormat_NV12, c.previewW, c.previewH, c.previewSized);
        ASSERT_EQ(S_OK, ext->UpdateMediaType(PINNAME_VIDEO_CAPTURE, record.Get(), record.Get(), 0, 0));
        ASSERT_EQ(S_OK, ext->UpdateMediaType(PINNAME_IMAGE, still.Get(), still.Get(), 0, 0));
        ASSERT_EQ(S_OK, ext->UpdateMediaType(PINNAME_VIDEO_PREVIEW, preview.Get(), preview.Get(), 0, 0));
        BYTE payload[4 + kSimExtMediaPayloadSize] = {};
        ASSERT_EQ(S_OK, driver.Knob(ORVEX_SIMEXT_MEDIA_PAYLOAD, KSPROPERTY_TYPE_GET, payload, sizeof(payload)));
        UINT32 aspect = 0;
        std::memcpy(&aspect, payload + 4, sizeof(aspect));
        EXPECT_EQ(aspect, c.aspect);
    }
}

TEST_F(ExtensionFaces, MediaTypesOnPlatforms13And14SwitchFaceDetectionOnFromTheTuning)
{
    struct PlatformReset
    {
        ~PlatformReset()
        {
            CAdvCI3A::SetPlatformCode(0);
        }
    } reset;
    RvkRecorderState *state = Recorder(&module);
    ASSERT_NE(nullptr, state);
    std::memset(state, 0, sizeof(*state));
    state->defaultMaxFaces = 10;
    const struct
    {
        UINT32 platform;
        const GUID *category;
        UINT16 video, still, count;
        bool applied;
    } cases[] = {
        {13, &PINNAME_VIDEO_PREVIEW, 1, 0, 4, true},  {14, &PINNAME_VIDEO_CAPTURE, 1, 0, 7, true},
        {13, &PINNAME_IMAGE, 1, 0, 4, false},         {13, &PINNAME_IMAGE, 0, 1, 5, true},
        {14, &PINNAME_VIDEO_PREVIEW, 0, 1, 5, false}, {12, &PINNAME_VIDEO_PREVIEW, 1, 1, 4, false},
        {15, &PINNAME_VIDEO_PREVIEW, 1, 1, 4, false}, {0, &PINNAME_IMAGE, 1, 1, 4, false},
    };
    for (const auto &c : cases)
    {
        Create(0);
        ASSERT_NE(nullptr, ext);
        CAdvCI3A *controller = ext->Get3AControl();
        ASSERT_NE(nullptr, controller);
        CAdvCIFace *face = ext->GetFaceControl();
        ASSERT_NE(nullptr, face);
        sim::ByteWriter payload;
        payload.U16(c.video).U16(c.still).U16(c.count);
        sim::UlobWriter writer;
        writer.AddRecord(269, 1, payload.Bytes());
        std::vector<uint8_t> ulob = writer.Finish();
        const ka_binary_data blob{ulob.data(), static_cast<uint32_t>(ulob.size())};
        ASSERT_EQ(S_OK, controller->ReadFaceControlTuning(&blob));
        const UINT32 enabledBefore = face->GetEnabled();
        CAdvCI3A::SetPlatformCode(c.platform);
        auto type = VideoType(MFVideoFormat_NV12, 64, 48);
        ext->UpdateMediaType(*c.category, type.Get(), type.Get(), 0, 0);
        CAdvCI3A::SetPlatformCode(0);
        if (c.applied)
        {
            EXPECT_EQ(1u, face->GetEnabled()) << c.platform << " " << c.count;
            EXPECT_EQ(c.count, face->GetMaxFaces()) << c.platform << " " << c.count;
            // A detector without flags of its own takes the 3A hand-over and the driver report.
            EXPECT_EQ(kFaceFlag3A | kFaceFlagReport, face->GetFeatureFlags()) << c.platform;
        }
        else
        {
            EXPECT_EQ(enabledBefore, face->GetEnabled()) << c.platform << " " << c.count;
        }
        control->Release();
        control = nullptr;
        ext = nullptr;
    }

    // The detector's own flags are kept; the tuning's count replaces its maximum.
    Create(0);
    ASSERT_NE(nullptr, ext);
    const FaceDetectionControl draw = {3, 0, kFaceFlag3A | kFaceFlagDraw};
    BYTE block[sizeof(draw)];
    std::memcpy(block, &draw, sizeof(block));
    ASSERT_EQ(S_OK, ext->UpdateFaceControl(block, 0));
    sim::ByteWriter payload;
    payload.U16(1).U16(1).U16(6);
    sim::UlobWriter writer;
    writer.AddRecord(269, 1, payload.Bytes());
    std::vector<uint8_t> ulob = writer.Finish();
    const ka_binary_data blob{ulob.data(), static_cast<uint32_t>(ulob.size())};
    ASSERT_EQ(S_OK, ext->Get3AControl()->ReadFaceControlTuning(&blob));
    CAdvCI3A::SetPlatformCode(14);
    EXPECT_EQ(S_OK, ext->ApplyStreamFaceControl(1));
    EXPECT_EQ(S_FALSE, ext->ApplyStreamFaceControl(4));
    CAdvCI3A::SetPlatformCode(0);
    EXPECT_EQ(kFaceFlag3A | kFaceFlagDraw, ext->GetFaceControl()->GetFeatureFlags());
    EXPECT_EQ(6u, ext->GetFaceControl()->GetMaxFaces());
}

TEST_F(ExtensionFaces, ATrackedObjectPausesFaceDetection)
{
    RvkRecorderState *state = CreateOnRecorder(0);
    ASSERT_NE(nullptr, state);
    ASSERT_NE(nullptr, ext->GetObjectControl());
    EXPECT_TRUE(ext->GetObjectControl()->IsBound());
    auto type = VideoType(MFVideoFormat_NV12, 64, 48);
    ext->UpdateMediaType(PINNAME_VIDEO_PREVIEW, type.Get(), type.Get(), 0, 0);
    const FaceDetectionControl on = {10, 0, kFaceFlag3A};
    BYTE block[sizeof(on)];
    std::memcpy(block, &on, sizeof(block));
    ASSERT_EQ(S_OK, ext->UpdateFaceControl(block, 0));
    auto run = [&](int frames) {
        for (int i = 0; i < frames; ++i)
        {
            auto sample = Frame(64, 48, 100, 0);
            EXPECT_EQ(S_OK, ext->RunFaceDetection(sample.Get(), FaceFrameInfo{1, 0, 0}));
        }
    };
    run(2);
    EXPECT_EQ(1, state->faceRuns);
    // Tracking one object (state 1) in a region: face detection rests while it lasts.
    ObjectTrackingControl tracking = {};
    tracking.objectCount = 1;
    tracking.state = 1;
    tracking.region = {4, 4, 20, 20};
    BYTE request[sizeof(tracking)];
    std::memcpy(request, &tracking, sizeof(request));
    EXPECT_EQ(E_POINTER, ext->SetObjectControl(nullptr));
    EXPECT_EQ(S_OK, ext->SetObjectControl(request));
    EXPECT_TRUE(ext->IsObjectTrackingOn());
    run(4);
    EXPECT_EQ(1, state->faceRuns);
    tracking.objectCount = 0;
    tracking.state = 0;
    std::memcpy(request, &tracking, sizeof(request));
    EXPECT_EQ(S_OK, ext->SetObjectControl(request));
    EXPECT_FALSE(ext->IsObjectTrackingOn());
    run(2);
    EXPECT_EQ(2, state->faceRuns);
}

TEST_F(ExtensionFaces, EffectsControlsNeedTheirRecord)
{
    // Every kind with a controller has the effects object and the TNR session; only gate-B kinds the face detector
    // and tracker; kinds without a controller (3 to 5, 11 and above) none of them.
    const struct
    {
        INT32 kind;
        bool effects;
        HRESULT frame;
    } cases[] = {{1, true, S_OK},       {2, true, S_OK},       {6, true, E_NOTIMPL},
                 {3, false, E_NOTIMPL}, {5, false, E_NOTIMPL}, {11, false, E_NOTIMPL}};
    for (const auto &c : cases)
    {
        Create(c.kind);
        EXPECT_EQ(c.effects, ext->GetYoqaControl() != nullptr) << c.kind;
        EXPECT_EQ(c.effects, ext->GetTnr7us() != nullptr) << c.kind;
        EXPECT_EQ(c.kind == 6, ext->GetObjectControl() != nullptr) << c.kind;
        BYTE controls[52] = {};
        EXPECT_EQ(E_INVALIDARG, ext->SetYoqaControls(0, nullptr)) << c.kind;
        EXPECT_EQ(c.effects ? S_OK : E_INVALIDARG, ext->SetYoqaControls(0, controls)) << c.kind;
        EXPECT_EQ(c.effects ? S_OK : E_INVALIDARG, ext->SetYoqaControls(0x37, controls)) << c.kind;
        EXPECT_EQ(c.frame, ext->ProcessYoqaFrame(nullptr, 0, 0)) << c.kind;
        EXPECT_EQ(S_OK, ext->SetVideoConferenceUC()) << c.kind;
        control->Release();
        control = nullptr;
        ext = nullptr;
    }
}

namespace
{
CMediaBufferCache *const kFakeCache = reinterpret_cast<CMediaBufferCache *>(0x6000);
CMediaBufferCache *BuildCache(ID3D11Device *)
{
    return kFakeCache;
}
CMediaBufferCache *BuildNoCache(ID3D11Device *)
{
    return nullptr;
}
void DropCache(CMediaBufferCache *)
{
}
void *NoOpen(CMediaBufferCache *, IMFMediaBuffer *)
{
    return nullptr;
}
const FeatureBufferLockOps kLockOps = {NoOpen, nullptr, nullptr, nullptr};
} // namespace

// The application's device: the face detector and the tracker read GPU frames through its cache, the TNR session
// and the effects object render on it; a device that gets no cache, and no device, leave no old cache with them.
TEST_F(ExtensionFaces, TheDeviceAndItsCacheReachTheFeatureObjects)
{
    Create(0);
    CAdvCIFace *face = ext->GetFaceControl();
    CAdvCIObject *object = ext->GetObjectControl();
    CAdvCITnr7us *tnr = ext->GetTnr7us();
    ASSERT_NE(nullptr, face);
    ASSERT_NE(nullptr, object);
    ASSERT_NE(nullptr, tnr);
    auto *device = reinterpret_cast<ID3D11Device *>(0x7000);
    const struct
    {
        ID3D11Device *device;
        PFN_CreateMediaBufferCache create;
        HRESULT result;
        CMediaBufferCache *cache;
        ID3D11Device *tnrDevice;
    } steps[] = {
        {device, BuildCache, S_OK, kFakeCache, device},
        {device, BuildNoCache, E_OUTOFMEMORY, nullptr, device},
        {device, BuildCache, S_OK, kFakeCache, device},
        {nullptr, BuildCache, S_OK, nullptr, nullptr},
    };
    for (const auto &s : steps)
    {
        EXPECT_EQ(s.result, ext->SetD3D11Device(s.device, s.create, DropCache, &kLockOps));
        EXPECT_EQ(s.cache, ext->GetMediaBufferCache());
        EXPECT_EQ(s.cache, face->GetBufferCache());
        EXPECT_EQ(s.cache, object->GetBufferCache());
        EXPECT_EQ(s.tnrDevice, tnr->GetDeviceHandle());
    }
}

// The controller's privacy state reaches the effects object as its control bit 3 through the registered table;
// the other control bits stay as the transform set them.
TEST_F(ExtensionFaces, PrivacyPausesTheEffects)
{
    RegisterAdvCIExtControlOps();
    const AdvCIExtControlOps *ops = GetAdvCIExtControlOps();
    ASSERT_NE(nullptr, ops);
    ASSERT_NE(nullptr, ops->setPrivacyState);
    Create(0);
    CAdvCIYoqa *effects = ext->GetYoqaControl();
    ASSERT_NE(nullptr, effects);
    effects->SetControlBits(5, 7);
    const struct
    {
        UINT32 on;
        UINT32 bits;
    } steps[] = {{1, 13}, {1, 13}, {0, 5}, {2, 13}, {0, 5}};
    for (const auto &s : steps)
    {
        ops->setPrivacyState(static_cast<IAdvCIExtControl *>(ext), s.on);
        EXPECT_EQ(s.bits, effects->GetControlBits()) << s.on;
    }
    // An owner that is not the extension object is left alone.
    ops->setPrivacyState(nullptr, 1);
    EXPECT_EQ(5u, effects->GetControlBits());
}

// While either face-report word of the controller is set the metadata gets no faces, though the detector keeps
// finding them.
TEST_F(ExtensionFaces, SuppressedFaceReportsGiveNoEntries)
{
    RvkRecorderState *state = CreateOnRecorder(0);
    ASSERT_NE(nullptr, state);
    auto type = VideoType(MFVideoFormat_NV12, 64, 48);
    ext->UpdateMediaType(PINNAME_VIDEO_PREVIEW, type.Get(), type.Get(), 0, 0);
    const FaceDetectionControl on = {10, 0, kFaceFlag3A | kFaceFlagReport};
    BYTE block[sizeof(on)];
    std::memcpy(block, &on, sizeof(block));
    ASSERT_EQ(S_OK, ext->UpdateFaceControl(block, 1));
    state->faceCount = 1;
    const int box[4] = {4, 6, 30, 40};
    std::memcpy(state->faceBoxes, box, sizeof(box));
    for (LONGLONG t = 0; t < 4; ++t)
    {
        auto sample = Frame(64, 48, 100, 0);
        sample->SetSampleTime(t * 333333);
        ASSERT_EQ(S_OK, ext->RunFaceDetection(sample.Get(), FaceFrameInfo{1, 0, 0}));
    }
    CAdvCI3A *controller = ext->Get3AControl();
    ASSERT_NE(nullptr, controller);
    const struct
    {
        UINT32 first, second;
        size_t entries;
    } cases[] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {7, 7, 0}};
    for (const auto &c : cases)
    {
        controller->SetFaceReportSuppressed(0, c.first);
        controller->SetFaceReportSuppressed(1, c.second);
        controller->SetFaceReportSuppressed(2, 1); // no third word
        std::vector<AdvCIFaceResult> faces;
        EXPECT_TRUE(ext->GetFaceResults(&faces, 0, 0)) << c.first << c.second;
        EXPECT_EQ(c.entries, faces.size()) << c.first << c.second;
    }
    EXPECT_TRUE(controller->AreFaceReportsSuppressed());
}

TEST_F(ExtensionFaces, TheFlashRequestReachesTheController)
{
    Create(0);
    EXPECT_EQ(E_NOTIMPL, ext->SetFlashControl(nullptr));
    BYTE request[16] = {};
    request[8] = 1;
    EXPECT_EQ(S_OK, ext->SetFlashControl(request));
}

// With the effects library running its own face detection, the capture metadata takes the library's faces: each
// 340-byte record's box and its score byte. Runs from a copy of this program beside the effects test library and
// the recording vision library.
TEST(EffectsPresent, TheMetadataTakesTheEffectsFaces)
{
    if (!features_test::BesideLibraries())
        GTEST_SKIP() << "runs only beside the stand-in libraries";
    ASSERT_EQ(MFStartup(MF_VERSION), S_OK);
    OrvexSetAvailablePhysicalMemory(TRUE, 4ull << 30);
    {
        ScopedSettings settings;
        SimDriver driver;
        const std::vector<BYTE> record = Descriptor(0);
        IAdvCIExtControl *control = nullptr;
        ASSERT_GE(CreateAdvCIExtControl(&control, driver.Get(), nullptr, record.data(), nullptr, nullptr), 0);
        auto *ext = static_cast<CAdvCIExtControl *>(control);
        CAdvCIYoqa *effects = ext->GetYoqaControl();
        ASSERT_NE(nullptr, effects);
        ASSERT_NE(nullptr, effects->Functions().getFaceResult);
        HMODULE module = GetModuleHandleA((std::string(ka_cipr_module_folder()) + "yoqa.so").c_str());
        ASSERT_NE(nullptr, module);
        YoqaTestState *state = reinterpret_cast<YoqaTestState *(*)()>(GetProcAddress(module, "yoqa_test_state"))();
        ASSERT_EQ(S_OK, effects->SetWorkQueue(MFASYNC_CALLBACK_QUEUE_MULTITHREADED));
        ASSERT_EQ(S_OK, effects->SetYOQAWorkingPin(1, nullptr, nullptr));
        auto preview = VideoType(MFVideoFormat_NV12, 1280, 720);
        ASSERT_EQ(S_OK, effects->UpdateMediaType(PINNAME_VIDEO_PREVIEW, preview.Get()));
        ASSERT_EQ(S_OK, OrvexWorkQueueDrain(effects->GetWorkQueue()));
        ASSERT_TRUE(effects->HasContext());
        const FaceDetectionControl on = {2, 0, 1};
        BYTE block[sizeof(on)];
        std::memcpy(block, &on, sizeof(block));
        ASSERT_EQ(S_OK, ext->UpdateFaceControl(block, 1));
        ASSERT_TRUE(effects->IsFaceDetectionRunning());

        state->faceNumber = 2;
        const int32_t boxes[2][4] = {{10, 20, 30, 40}, {100, 50, 20, 10}};
        std::memcpy(state->faceRecords, boxes, sizeof(boxes));
        std::vector<AdvCIFaceResult> faces;
        // Detection asked for while DisableNewFD keeps the library's detection bit off: no feature is on, the
        // library sees no frame, so its (stale) faces are not the answer and the detector's (none here) are.
        ASSERT_EQ(0u, effects->GetFeatureWord());
        EXPECT_FALSE(effects->IsFaceSource());
        ASSERT_TRUE(ext->GetFaceResults(&faces, 0, 0));
        EXPECT_EQ(0u, faces.size());

        // With DisableNewFD off the detection request sets the library's detection bit: it processes frames and
        // its faces are the answer.
        settings.Write(L"DisableNewFD", 0);
        ASSERT_EQ(S_OK, ext->UpdateFaceControl(block, 1));
        ASSERT_NE(0u, effects->GetFeatureWord());
        ASSERT_TRUE(effects->IsFaceSource());
        state->faceScores[0] = 77;
        state->faceScores[1] = 200;
        faces.clear();
        ASSERT_TRUE(ext->GetFaceResults(&faces, 0, 0));
        ASSERT_EQ(2u, faces.size());
        const UINT32 want[2][5] = {{10, 40, 20, 60, 77}, {100, 120, 50, 60, 200}};
        for (size_t i = 0; i < 2; ++i)
        {
            const UINT32 got[5] = {faces[i].left, faces[i].right, faces[i].top, faces[i].bottom, faces[i].score};
            EXPECT_EQ(0, std::memcmp(want[i], got, sizeof(got))) << i;
        }
        // With preview and record running together (use case 5) the effects work on the record pin and the
        // metadata takes the detector's faces (none found here), as without a working pin (use case 4); the use
        // cases of one video pin keep the library's.
        const struct
        {
            UINT32 useCase;
            size_t entries;
        } useCases[] = {{4, 0}, {5, 0}, {6, 2}, {2, 2}, {8, 2}};
        for (const auto &u : useCases)
        {
            ASSERT_EQ(S_OK, effects->SetYOQAWorkingPin(u.useCase, nullptr, nullptr));
            faces.clear();
            EXPECT_TRUE(ext->GetFaceResults(&faces, 0, 0)) << u.useCase;
            EXPECT_EQ(u.entries, faces.size()) << u.useCase;
        }
        EXPECT_EQ(0u, control->Release());
    }
    OrvexSetAvailablePhysicalMemory(FALSE, 0);
    MFShutdown();
}

TEST(AdvCIExtControlEffects, WithTheEffectsLibrary)
{
    if (features_test::BesideLibraries())
        GTEST_SKIP() << "runs the copy beside the libraries";
    features_test::RunBesideLibraries(
        {{ORVEX_YOQA_TEST, "yoqa.so"}, {std::string(ORVEX_RVK_RECORDER_DIR) + "/rvk_recorder_full.so", "rvk64.so"}},
        "EffectsPresent.*");
}
