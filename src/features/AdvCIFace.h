// The face detector: finds faces (with eyes, smiles, blinks and skin tone) in the output pins' frames through the
// vision library and hands them to the 3A controller, the transform and the driver. This object holds the
// library binding, the result arrays, the cadence and the library parameters; the extension object owns it.
#pragma once

#include "features/FeatureFrameLock.h"
#include "features/RvkLibrary.h"

#include <platform/ks.h>
#include <platform/mf.h>
#include <platform/sync.h>

class CAdvCI3A;
class CAdvCIYoqa;
class CSensorOrientationService;

// Face flags of the feature word.
constexpr UINT32 kFaceFlag3A = 1;
constexpr UINT32 kFaceFlagReport = 2;
constexpr UINT32 kFaceFlagDraw = 4;
constexpr UINT32 kFaceFlagBlink = 8;
constexpr UINT32 kFaceFlagSmile = 16;

// The result set handed to the 3A controller as one block.
struct FaceResultSet
{
    INT32 count;
    RvkFaceEntry *faces;
    RvkEyeEntry *eyes;
    RvkSmileEntry *smiles;
    RvkBlinkEntry *blinks;
    RvkSkinToneEntry *skinTones;
    UINT32 skinToneValid;
};

// The report sent to the driver as the data of its face method.
#pragma pack(push, 1)
struct FaceReportEntry
{
    INT32 left;
    INT32 top;
    INT32 right;
    INT32 bottom;
    UINT32 smile;
    INT32 leftEyeX;
    INT32 leftEyeY;
    UINT32 blinkLeft;
    INT32 rightEyeX;
    INT32 rightEyeY;
    UINT32 blinkRight;
};
struct FaceDetectionReport
{
    GUID id;
    UINT32 word16;
    UINT32 version;
    BYTE reserved24[12];
    UINT32 maxFaces;
    UINT32 word40;
    UINT32 flags;
    UINT32 count;
    FaceReportEntry faces[kRvkMaxResults];
    BYTE reserved492[324];
};
#pragma pack(pop)
static_assert(sizeof(FaceReportEntry) == 44);
static_assert(sizeof(FaceDetectionReport) == 816);
static_assert(offsetof(FaceDetectionReport, faces) == 52);

// The driver's face-report method set: id 2 carries the report.
// {9EBC8696-EE08-47B6-AFFC-AED0F4D64859}
constexpr GUID kFaceReportMethodSet = {0x9EBC8696, 0xEE08, 0x47B6, {0xAF, 0xFC, 0xAE, 0xD0, 0xF4, 0xD6, 0x48, 0x59}};
constexpr ULONG kFaceReportMethodId = 2;

// The private face-detection control set (also the report's GUID).
// {8F496EB9-4610-4A28-B5DB-161DA1D2C370}
constexpr GUID kFaceDetectionControlSet = {
    0x8F496EB9, 0x4610, 0x4A28, {0xB5, 0xDB, 0x16, 0x1D, 0xA1, 0xD2, 0xC3, 0x70}};

// Which pin a frame comes from (the detection step's argument).
struct FaceFrameInfo
{
    UINT32 preview;
    UINT32 eligible; // a direct-path frame to examine
    UINT32 secondPreview;
};

// The transform's own face source: fills faces and eyes, sets fresh, returns the count (negative on failure).
using ExternalFaceDetector = INT32 (*)(RvkFaceEntry *faces, RvkEyeEntry *eyes, UINT8 *fresh);

struct FaceDetectionControl
{
    UINT32 maxFaces; // 0 switches detection off
    UINT32 unused;
    UINT32 flags;
};

class CAdvCIFace
{
  public:
    CAdvCIFace(HRESULT *result, IKsControl *control, CAdvCI3A *controller, CAdvCIYoqa *effects);
    virtual ~CAdvCIFace();
    CAdvCIFace(const CAdvCIFace &) = delete;
    CAdvCIFace &operator=(const CAdvCIFace &) = delete;

    // The process-wide platform record the transform fills from the driver (null: none); its word at offset 8 set to
    // 1 asks for every frame to be examined while faces are present.
    static void BindPlatformRecord(const BYTE *record);

    // Binds the face functions from the module the extension object loaded (E_FAIL for a null module or a missing
    // required name) and creates the detectors. The module stays the extension object's.
    HRESULT LoadRvkLibrary(HMODULE module);
    HRESULT ConfigureFaceDetection(UINT32 maxFaces, UINT32 resetDetectors, UINT32 videoConference, UINT32 tell3A);
    // The display's rotation in degrees with the sensor's mount (taken from the controller by ChangeFaceControl)
    // added; a non-zero flag turns the display's quarter classes counterclockwise. 0 without display settings.
    UINT32 GetDisplayRotation(UINT32 flag) const;
    INT32 GetSensorMount() const
    {
        return m_sensorMount;
    }
    // The reset chain of the detectors, stopping at the first failure.
    HRESULT ResetDetectors();
    HRESULT ChangeFaceControl(const FaceDetectionControl *control, UINT32 mode);
    // The flag part of ChangeFaceControl alone.
    void SetFaceFlags(const FaceDetectionControl &control, UINT32 mode);
    HRESULT ChangeFaceControlValue(UINT32 value);
    HRESULT Synchronize();
    void SetExternalFaceDetector(UINT32 enable, ExternalFaceDetector callback);
    HRESULT SetVisionStreamState(UINT32 state);
    // The transform's work queue, for the orientation service (only when device setting 98 built one): the
    // sensor is created on a serial queue over it.
    HRESULT SetWorkQueue(DWORD queue);
    CSensorOrientationService *GetOrientationService() const
    {
        return m_orientation;
    }
    // The video-conference profile: at most two faces, the 3A told.
    HRESULT SetVideoConferenceUC();
    void SetVisionFrameSize(UINT32 width, UINT32 height);
    // The buffer cache GPU frames are read through (plain lock); taken under the object's lock, so a frame being
    // examined finishes with the cache it started with.
    void SetBufferCache(const FeatureBufferCache &cache);
    CMediaBufferCache *GetBufferCache() const
    {
        return m_bufferCache.cache;
    }

    // One frame of a pin: examined at the cadence, the faces handed to the 3A controller and the driver. vision:
    // the vision stream's pixels of the same moment, or null.
    HRESULT RunFaceDetection(IMFSample *sample, const FaceFrameInfo &info, const BYTE *vision);
    // Keeps the pin's frame geometry. A type without a usable frame size leaves the pin's descriptor empty, so no
    // frame of that pin is examined, and returns the read's failure.
    HRESULT UpdateMediaType(REFGUID category, IMFMediaType *type, UINT32 secondPreview);
    // Fills the driver report from the current results and sends it; the driver's answer is not the caller's.
    HRESULT SendFaceResults();
    void ScaleResultsToFrame(const FaceFrameDescriptor &frame);
    void ScaleResultsToVisionFrame(const FaceFrameDescriptor &frame);
    const FaceFrameDescriptor &PreviewDescriptor() const
    {
        return m_preview;
    }
    const FaceFrameDescriptor &RecordDescriptor() const
    {
        return m_record;
    }
    const FaceFrameDescriptor &ImageDescriptor() const
    {
        return m_image;
    }
    const FaceFrameDescriptor &SecondPreviewDescriptor() const
    {
        return m_preview2;
    }

    // Descending order of box area; equal areas keep their order, a face's other entries move with it.
    void SortFacesByArea();
    void ScaleFaceResults(double factor);

    bool IsBound() const
    {
        return m_module != nullptr;
    }
    const RvkFaceFunctions &Functions() const
    {
        return m_functions;
    }
    RvkHandle FaceHandle() const
    {
        return m_face;
    }
    RvkHandle SkinToneHandle() const
    {
        return m_skin;
    }
    FaceResultSet &Results()
    {
        return m_results;
    }
    const FaceDetectionReport &Report() const
    {
        return m_report;
    }
    // The faces of the last examined frame, read under the detector's lock: at most max entries, the count copied.
    INT32 CopyFaces(RvkFaceEntry *faces, INT32 max);
    UINT32 GetReportFlags() const
    {
        return m_report.flags;
    }
    UINT32 GetEnabled() const
    {
        return m_enabled;
    }
    UINT32 GetFdDisabled() const
    {
        return m_fdDisabled;
    }
    // Whether an application takes the frames through its own callback, and the value it registered with it.
    void SetForcedDisable(UINT32 flag, UINT64 value)
    {
        m_forcedDisable = flag;
        m_forcedDisableValue = value;
    }
    UINT32 GetForcedDisable() const
    {
        return m_forcedDisable;
    }
    UINT64 GetForcedDisableValue() const
    {
        return m_forcedDisableValue;
    }
    UINT32 GetDisableStc() const
    {
        return m_disableStc;
    }
    UINT32 GetFeatureFlags() const
    {
        return m_featureFlags;
    }
    UINT32 GetPinFlags() const
    {
        return m_pinFlags;
    }
    void AddExtraFlags(UINT32 flags)
    {
        m_extraFlags |= flags;
    }
    UINT32 GetExtraFlags() const
    {
        return m_extraFlags;
    }
    UINT32 GetMaxFaces() const
    {
        return m_maxFaces;
    }
    UINT32 GetConfiguredMaxFaces() const
    {
        return m_configuredMaxFaces;
    }
    UINT32 GetCurrentInterval() const
    {
        return m_currentInterval;
    }
    UINT32 GetDefaultInterval() const
    {
        return m_defaultInterval;
    }
    UINT32 GetNoFaceInterval() const
    {
        return m_noFaceInterval;
    }
    UINT32 GetMinFaceRatio() const
    {
        return m_minFaceRatio;
    }
    UINT32 GetDropRate() const
    {
        return m_dropRate;
    }
    UINT32 GetFaceLostLatency() const
    {
        return m_faceLostLatency;
    }
    UINT32 GetVideoConference() const
    {
        return m_videoConference;
    }
    UINT32 GetVisionStreamState() const
    {
        return m_visionStreamState;
    }
    const FaceFrameDescriptor &VisionDescriptor() const
    {
        return m_vision;
    }

    UINT32 GetFrameCounter() const
    {
        return m_frameCounter;
    }
    UINT32 GetNoFaceMode() const
    {
        return m_noFaceMode;
    }
    UINT32 GetFramesWithoutFaces() const
    {
        return m_framesWithoutFaces;
    }

  private:
    void DestroyDetectors();
    void UpdatePresence(INT32 count, UINT64 sampleTime);
    void RunPerFaceDetectors(const FaceFrameDescriptor &image, bool secondary, bool visionLibrary, bool fresh);
    bool IsEffectsFaceSource() const;
    // The faces drawn into the pin's frame when the feature flags ask for it and no region of interest steers the
    // 3A.
    void DrawOverlay(IMFSample *sample, FaceFrameDescriptor &pin);

    CRITICAL_SECTION m_lock;
    FeatureBufferCache m_bufferCache;
    CAdvCI3A *m_controller;
    CAdvCIYoqa *m_effects;
    IKsControl *m_control;
    CSensorOrientationService *m_orientation = nullptr;
    UINT32 m_externalEnable = 0;
    ExternalFaceDetector m_externalCallback = nullptr;
    FaceResultSet m_results = {};
    UINT32 m_featureFlags = 0;
    UINT32 m_pinFlags = 0;
    UINT32 m_extraFlags = 0;
    FaceDetectionReport m_report = {};
    UINT32 m_maxFaces = kRvkMaxResults;
    UINT32 m_frameCounter = 0;
    UINT32 m_currentInterval = 2;
    UINT32 m_defaultInterval = 2;
    UINT32 m_noFaceInterval = 10;
    UINT32 m_secondaryInterval = 2;
    UINT32 m_minFaceRatio = 10;
    UINT32 m_configuredMaxFaces = 0;
    UINT32 m_dropRate = 1;
    UINT32 m_fullDetectionCounter = 0;
    UINT32 m_savedDropRate = 0;
    UINT64 m_lastFaceTime = 0;
    UINT32 m_videoConference = 0;
    UINT32 m_syncProcessing = 0;
    UINT32 m_noFaceMode = 0;
    UINT32 m_faceLostLatency = 15;
    UINT32 m_framesWithFaces = 0;
    UINT32 m_framesWithoutFaces = 0;
    UINT32 m_controlValue = 0;
    FaceFrameDescriptor m_preview = {};
    FaceFrameDescriptor m_record = {};
    FaceFrameDescriptor m_image = {};
    FaceFrameDescriptor m_preview2 = {};
    FaceFrameDescriptor m_vision = {};
    UINT32 m_visionStreamState = 1;
    HMODULE m_module = nullptr;
    RvkHandle m_face = nullptr;
    RvkHandle m_eye = nullptr;
    RvkHandle m_smile = nullptr;
    RvkHandle m_blink = nullptr;
    RvkFaceFunctions m_functions = {};
    RvkHandle m_skin = nullptr;
    UINT32 m_enabled = 0;
    UINT32 m_fdDisabled = 0;
    UINT32 m_forcedDisable = 0;
    UINT64 m_forcedDisableValue = 0;
    UINT32 m_disableStc = 0;
    INT32 m_sensorMount = 0;
};
