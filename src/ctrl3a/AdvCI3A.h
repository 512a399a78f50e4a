// The 3A controller of one camera: its start-up against the camera driver (events, NVM, tuning, feature
// objects, frame-settings queue), its work on the transform's work queue and its shut-down.
#pragma once

#include "ctrl3a/AdvCI3ABase.h"
#include "ctrl3a/AdvCIFeatureTable.h"
#include "ctrl3a/ClassCallback.h"
#include "ctrl3a/IspSettingsQueue.h"
#include "graph/gqmz_gcqueries.h"
#include "ispctl/ka_isp_vyr_stats.h"
#include "ulo/ae/ka_ulo_ae.h"
#include "ulo/af/ka_ulo_af.h"
#include "ulo/awb/ka_ulo_awb.h"
#include "ulo/core/ka_ulo.h"
#include "ulo/dsd/ka_ulo_dsd.h"
#include "ulo/gbce/ka_ulo_gbce.h"
#include "ulo/intrinsics/ka_intrinsics.h"
#include "ulo/pa/ka_ulo_pa.h"
#include "ulo/sa/ka_ulo_sa.h"

#include <platform/ks.h>
#include <platform/mf_media.h>
#include <platform/sync.h>
#include <platform/types.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

class C3AWorkQueueAsyncCallback;
class CTimerAsyncCallback;
class CSensorNvm;
class CHIDSensorService;
class CAdvCICP;
class CAdvCIHDR;
class CAdvCIULL;
class CAdvCI3AIR;
struct TuningRecordSet;
class CSensorSettingsScheduler;
struct TuningDriverTable;

// Driver sets of the start-up.
// {FEB9695C-C7DF-4D40-8019-00FA047288FF}: the driver-private set (capability byte id 14).
DEFINE_GUID(KSPROPSETID_OrvexDriverPrivate, 0xFEB9695C, 0xC7DF, 0x4D40, 0x80, 0x19, 0x00, 0xFA, 0x04, 0x72, 0x88, 0xFF);
// {0C2AF61E-CF2A-481C-A7A3-AA61EAD1DAB2}: the flash set (capability id 0).
DEFINE_GUID(KSPROPSETID_OrvexFlash, 0x0C2AF61E, 0xCF2A, 0x481C, 0xA7, 0xA3, 0xAA, 0x61, 0xEA, 0xD1, 0xDA, 0xB2);
// {EB7F39D8-878C-43B9-8701-B19943B6DA4D}: the sensor word (id 0).
DEFINE_GUID(KSPROPSETID_OrvexSensorWord, 0xEB7F39D8, 0x878C, 0x43B9, 0x87, 0x01, 0xB1, 0x99, 0x43, 0xB6, 0xDA, 0x4D);
// {60D74783-25FC-4EA5-BD65-81C1F492502C}: the privacy set (id 0).
DEFINE_GUID(KSPROPSETID_OrvexPrivacy, 0x60D74783, 0x25FC, 0x4EA5, 0xBD, 0x65, 0x81, 0xC1, 0xF4, 0x92, 0x50, 0x2C);
// {9EBC8696-EE08-47B6-AFFC-AED0F4D64859}: the driver's queues (0 update events, 1 control records, 2 the
// controller's notifications).
DEFINE_GUID(KSMETHODSETID_OrvexQueues, 0x9EBC8696, 0xEE08, 0x47B6, 0xAF, 0xFC, 0xAE, 0xD0, 0xF4, 0xD6, 0x48, 0x59);
// The three driver events: ISP update, control request, frame.
DEFINE_GUID(KSEVENTSETID_OrvexIspUpdate, 0x8C2EB3F8, 0x582D, 0x4829, 0xA2, 0x01, 0x30, 0x8C, 0x83, 0x97, 0x0C, 0xD3);
DEFINE_GUID(KSEVENTSETID_OrvexControl, 0x3FA74BEF, 0x72C9, 0x4607, 0x97, 0x57, 0xD3, 0x5A, 0x65, 0xD3, 0xDF, 0x9E);
DEFINE_GUID(KSEVENTSETID_OrvexFrame, 0x6C7A5D1A, 0x3885, 0x4BD7, 0x92, 0xFA, 0x94, 0xD7, 0xFA, 0x42, 0xF8, 0x88);
// {D5B24B01-FF44-4F5D-92EA-622A44C3566A}: a module whose flash probe failing for another reason than a missing
// interface still has flash capability 3.
DEFINE_GUID(ORVEX_MODULE_FLASH_DEFAULT, 0xD5B24B01, 0xFF44, 0x4F5D, 0x92, 0xEA, 0x62, 0x2A, 0x44, 0xC3, 0x56, 0x6A);
// {63458266-2ED6-49DB-812F-CEE7B2F7FC49}: a module whose focus block starts at 20000.
DEFINE_GUID(ORVEX_MODULE_FOCUS_20000, 0x63458266, 0x2ED6, 0x49DB, 0x81, 0x2F, 0xCE, 0xE7, 0xB2, 0xF7, 0xFC, 0x49);
// {779D75B5-406F-4B9C-B86A-55C2029CC7AD}: the one module that is not a generic camera.
DEFINE_GUID(ORVEX_MODULE_NOT_GENERIC, 0x779D75B5, 0x406F, 0x4B9C, 0xB8, 0x6A, 0x55, 0xC2, 0x02, 0x9C, 0xC7, 0xAD);

constexpr ULONG kSensorPropertyNvm = 6;
constexpr ULONG kSensorPropertyNode = 18;
constexpr ULONG kSensorPropertyBlock = 20;
constexpr ULONG kSensorPropertyDualModule = 24;
constexpr ULONG kDriverPrivateCapability = 14;
constexpr UINT32 kSensorBlockSize = 28;
// The part of the stream configuration record the controller keeps.
constexpr UINT32 kStreamConfigWords = 224 / 4;
constexpr UINT32 kSensorModeRecordSize = 52;
// The driver's NVM image is a few kilobytes; a size announced above this is refused.
constexpr UINT32 kSensorNvmMaxSize = 1u << 20;

// One extended camera control's state: capability mask, flags and value words.
struct ExtendedControlBlock
{
    UINT64 capability;
    UINT64 flags;
    UINT32 value[3];
};

enum : UINT32
{
    EXT_CONTROL_SCENE_MODE = 0,
    EXT_CONTROL_WHITE_BALANCE = 1,
    EXT_CONTROL_EXPOSURE = 2,
    EXT_CONTROL_FOCUS = 3,
    EXT_CONTROL_EV_COMPENSATION = 4,
    EXT_CONTROL_ISO = 5,
    EXT_CONTROL_FLASH = 6,
    EXT_CONTROL_COUNT = 7,
};

// The camera controls' requests as the 3A controller keeps them until its per-frame loop applies them.
struct Ci3AControlRequest
{
    UINT64 flags;
    UINT32 mode;
    UINT32 temperature;
    UINT32 preset;
    UINT32 reserved[3];
};
static_assert(sizeof(Ci3AControlRequest) == 32, "saved control records are 32 bytes");

struct Ci3AControlState
{
    UINT32 sceneOverride = 0;
    Ci3AControlRequest whiteBalance = {1, 0, 6500, 1, {}};
    UINT64 exposureTime = 0;
    UINT32 focusPosition = 0;
    INT32 evValue = 0;
    UINT64 zoomFlags = 0;
    UINT32 zoomFactor = 1;
    UINT32 isoValue = 0;
    BYTE focusPriority[32] = {};
    UINT64 aeLockFlags = 0;
    UINT32 stillCaptureMode = 0;
    UINT32 ispConfigTable = 0;
    UINT32 advancedPhoto = 0;
    UINT32 extendedQueryMode = 0;
    UINT32 exposureFeatureMode = 0;
    UINT32 trackingConflict = 0;
    UINT32 regionCount = 0;
    UINT32 calls = 0;
    bool prepared = false;
};

// Camera controls from the driver's control queue: the record, the request blocks and what the controller keeps.
constexpr UINT32 kControlRecordBytes = 816;
constexpr UINT32 kDriverSettingsSize = 40;

struct WhiteBalanceModeRequest
{
    UINT32 mode;
    UINT32 temperature;
};

// The exposure, focus and white-balance control block: flags (extended-control bits 0x1 auto, 0x2 manual, 0x4
// lock, bit 63 cancel), value, and for white balance the mode (1 temperature) and the preset.
struct CameraControlBlock
{
    UINT64 reserved;
    UINT64 flags;
    UINT32 value;
    UINT32 mode;
    UINT32 preset;
    UINT32 pad;
};
static_assert(sizeof(CameraControlBlock) == 32, "control blocks are 32 bytes");

struct CameraControlFields
{
    BYTE brightness = 0;      // the ISP input's brightness byte
    BYTE adjustments[4] = {}; // brightness, contrast, hue, saturation
    BYTE sharpness = 0;
    UINT32 gammaOverride = 0;
    float gammaExponent = 1.0f;
    UINT32 imageEffect = 0;
    UINT32 exposureMode = 0; // 0 auto, 1 manual, 2 and 3 on their way
    float analogGain = 0.0f;
    UINT32 manualIsoWord = 0;
    UINT32 exposureLock = 0;
    UINT32 focusLock = 0;
    UINT32 focusLockRequested = 0;
    UINT32 whiteBalanceLock = 0;
    UINT32 settleTimer = 0;
    UINT32 focusSettle = 0;
    UINT32 timerActive = 0;
    UINT32 longFocus = 0;
    UINT32 awbSettle = 0;
    INT32 manualLensPosition = 0;
    UINT32 evStep = 0;
    UINT32 evStepMode = 0;
    UINT32 focusPriority = 0;
    UINT32 faceFramingMode = 1;
    UINT32 sharpnessMode[2] = {};
    UINT32 hdrFlags = 0;
    BYTE bracketing[16] = {}; // first word 1: bracket the next still capture
    UINT64 bracketingWords[2] = {};
    UINT64 dvsMotionMode = 0;
    UINT32 motionActive = 0;
    UINT32 singleFlash = 0;
    UINT64 flashFlags = 0;
    BYTE settings[3] = {};
    UINT32 awbPoint[2] = {};
    UINT32 awbUpdate = 0;
    UINT32 wbPointSavedMode = 0;
    UINT32 panTiltSet = 0;
    UINT32 framing = 0;
    UINT32 regionActive = 0;
    INT32 faceRect[4] = {};
    UINT32 aePoint[2] = {};
    UINT32 afRegion[4] = {};
    UINT32 flashFired = 0;
    UINT64 flashTimestamp = 0;
    UINT32 records = 0; // control records applied
    // The last private region request: its eight words, and its rectangle in frame pixels.
    UINT32 lastRegion[8] = {};
    INT32 regionPixels[4] = {};
    UINT32 focusLockOnSettle = 0;
    UINT32 objectTracking = 0;
};

// The capture exposure of the sensor-settings scheduler: its request, step records and saved settings.
// A capture request: six items, each {flags, value, present}.
struct CaptureRequestItem
{
    UINT64 flags;
    UINT64 value;
    UINT32 present;
};
enum : UINT32
{
    CAPTURE_ITEM_FLASH = 0,
    CAPTURE_ITEM_FOCUS = 1,
    CAPTURE_ITEM_EXPOSURE_TIME = 2,
    CAPTURE_ITEM_EV_COMPENSATION = 3,
    CAPTURE_ITEM_ISO = 4,
    CAPTURE_ITEM_CONFIRMATION = 5,
    CAPTURE_ITEM_COUNT = 6,
};
struct CaptureRequest
{
    CaptureRequestItem items[CAPTURE_ITEM_COUNT];
};
// An EV item's value counts quarter stops when its flags are 2, else sixths; the sensor takes at most two stops
// either way.
constexpr UINT64 kEvQuarterSteps = 2;
constexpr float kCaptureEvMaxStops = 2.0f;
inline float CaptureEvStops(const CaptureRequestItem &ev)
{
    return static_cast<float>(static_cast<INT32>(ev.value)) / (ev.flags == kEvQuarterSteps ? 4.0f : 6.0f);
}
// The flag of a focus or exposure-time item that carries a manual value (a lens position, a time in 100 ns).
constexpr UINT64 kCaptureItemManual = 1ull << 33;
// One step of a sequence: the 64-byte sensor-settings record the driver gets, the step's delay in frames and the
// head of the step's AE result; `history`, when set, takes a deep copy of that AE result.
struct SensorSettingsStep
{
    BYTE record[64];
    UINT32 delay;
    ka_ulo_ae_results aeHead;
    ExposureHistoryEntry *history;
};
static_assert(offsetof(SensorSettingsStep, aeHead) == 72, "the AE result head follows at the next 8-byte boundary");
// Offsets in the sensor-settings record.
enum : UINT32
{
    SETTINGS_CONFIRMATION = 0,
    SETTINGS_STEP = 8,
    SETTINGS_EXPOSURE = 12, // the 20-byte driver exposure record, its time in 100 ns at 28
    SETTINGS_EXPOSURE_TIME = 28,
    SETTINGS_LENS = 32,
    SETTINGS_FRAME = 40,
    SETTINGS_FINAL = 44,
    SETTINGS_PREPARED = 48,
    SETTINGS_EXPOSURE_VALID = 52,
    SETTINGS_LENS_VALID = 56,
};
// The seven words SaveExposureSettings keeps and RestoreExposureSettings writes back.
struct SavedExposureSettings
{
    float ev;
    UINT32 manualLens;
    UINT32 iso;
    INT32 derivedExposure;     // microseconds
    UINT32 manualExposureTime; // 100 ns
    UINT32 focusMode;
    UINT32 exposureMode;
};
// The results block a capture exposure fills: the 3A-results block of a frame-settings entry, zero beyond it.
constexpr UINT32 kCaptureResultsSize = 488;
// Camera intrinsics: one record per stream kind 0 to 2, its handle, the stream's crop and scale, and the 48-byte
// metadata block published with the stream's frames.
struct CameraIntrinsicsRecord
{
    float principalPoint[2] = {};
    ka_intrinsics *handle = nullptr;
    // Crop offset, output size, crop scale (x den, x num, y den, y num); the scale starts at 255/255.
    ka_intrinsics_mode geometry = {0, 0, 0, 0, 255, 255, 255, 255};
    ka_intrinsics_config configure = {};
    BYTE metadata[kIspMetadataBlockSize] = {};
    UINT8 configured = 0; // set by a successful configuration; the 3A run refreshes enabled records only
};
constexpr UINT32 kIntrinsicsRecords = 3;
constexpr UINT32 kIntrinsicsFocalOffset = 12; // the two focal lengths in the metadata block

class CAdvCI3A : public CAdvCI3ABase,
                 public IAdvCIAEControl,
                 public IAdvCIAWBControl,
                 public IAdvCIAFControl,
                 public IAdvCIFlashControl,
                 public IAdvCITuningControl
{
  public:
    // owner: the 3A extension object; callbacks: the transform's eight callback objects (null for none).
    CAdvCI3A(void *owner, const CAdvCISensorInfo *sensorInfo, const UINT32 *baseBlock,
             IClassCallback *const *callbacks);
    CAdvCI3A();
    ~CAdvCI3A() override;

    HRESULT Initialize(IKsControl *control) override;
    void FinalRelease() override;
    HRESULT InitDeviceEvent();
    HRESULT EnableDriverEvents(bool enable);
    HRESULT ReadCameraConfiguration();
    virtual HRESULT ReadSensorNvm();
    HRESULT LoadSensorNvm();
    void SendNvmCalibrationTable();
    void ReadPrivacyThresholds();
    void ReadSensorProperty18();
    HRESULT ReadSensorProperty20(BYTE *buffer);
    void SendPrivacyRelease();
    // The 3A-library instances: created once at start-up, rebuilt by mask, released at the end.
    HRESULT InitUlo();
    void DeinitUlo();
    HRESULT InitUloInstances(UINT32 mask);
    void DeinitUloInstances(UINT32 mask);
    void CreateMakerNote();
    void DestroyMakerNote();
    void LoadNvmOnce();
    bool IsRgbIrMode() const;
    // The RGB-IR AE settings, each kept only when present and in range.
    void ReadRgbIrAeSettings();

    // Camera controls: each setter stores the request, reports it back through the getters and, where the
    // request completes later, answers the owner's control-completed callback (pending output 0: done now).
    // The controls' defaults, written once when no start-up has written them yet.
    void PrepareControls();
    HRESULT SetSceneMode(UINT32 mode);
    HRESULT SetExposureTime(UINT64 flags, UINT64 time, UINT32 *pPending = nullptr);
    HRESULT SetFocusControl(UINT64 flags, UINT32 position, UINT32 *pPending = nullptr);
    HRESULT SetEVCompensation(UINT64 flags, INT32 value);
    HRESULT SetZoomMode(UINT64 flags, UINT32 factor);
    HRESULT SetIsoControl(UINT64 flags, UINT32 value);
    HRESULT SetFocusPriority(const BYTE record[32]);
    // The transform's variable-frame-rate control (extended control 28): the flags word is the controller's
    // variable-frame-rate word.
    HRESULT ToggleAeLock(UINT64 flags);
    void SetVariableFrameRate(UINT64 flags);
    HRESULT SetFlashMode(UINT64 flags);
    HRESULT QueryExtendedControl(UINT32 mode);
    HRESULT SetStillCaptureMode(UINT32 mode);
    HRESULT SelectIspConfigTable(UINT32 mode);
    void SetAdvancedPhotoWord(UINT32 value);
    void SetExposureFeatureMode(UINT32 mode);
    void SetTrackingConflict(UINT32 value);
    bool SupportsFocus() const;
    void GetFocusRange(UINT32 *pMinimum, UINT32 *pMaximum) const;
    // The 32-byte record of a control (white balance, exposure, focus) for the 3A locks.
    void GetControlRecord(UINT32 block, Ci3AControlRequest *pRecord) const;
    const Ci3AControlState &GetControlState() const
    {
        return m_controls;
    }
    Ci3AControlState &ControlState()
    {
        return m_controls;
    }
    ExtendedControlBlock &ControlBlock(UINT32 block)
    {
        return m_extendedControls[block < EXT_CONTROL_COUNT ? block : 0];
    }

    bool IsOV5693Module() const;
    bool IsOV7251Module() const;
    bool IsOV8865Module() const;
    bool IsSpecialCameraKind() const override;
    bool IsIrModule72() const
    {
        return m_irModule72 != 0;
    }
    virtual bool IsGenericCameraId() const;
    UINT32 GetAvailableMemoryMB() const;
    void SetExposureLimits();
    UINT32 GetUllCaptureWord() const;
    // Whether low-light capture is configured and not disabled (not whether a capture is armed).
    bool IsUllActive() const;
    UINT32 GetHdrBusy() const;
    // The still question while an HDR capture runs: true with the capture's answer in `take` (0: this frame is a
    // still), false when no capture runs and the caller decides as usual.
    bool GetHdrFrameRequest(UINT32 *take);
    // The still path: an armed automatic low-light merge first clears the 3A hold; then a running HDR capture, else
    // an armed low-light capture, takes each still sample. S_OK with *out the sample to deliver (the merged one, or
    // the input itself when no capture takes it); MF_E_TRANSFORM_NEED_MORE_INPUT while the capture collects its
    // frames (nothing to deliver); a capture's failure otherwise.
    HRESULT AddFrameToMerge(IMFSample *in, IMFSample **out, void *bufferCache);
    // A stream's new media type for the HDR and low-light captures (they size themselves from the image pin's).
    void SetCaptureMediaType(REFGUID category, IMFMediaType *type);
    CAdvCIHDR *GetHdrCapture() const
    {
        return m_hdr;
    }
    CAdvCIULL *GetUllCapture() const
    {
        return m_ull;
    }
    HRESULT GetDriverWordLocked(REFGUID set, ULONG id, UINT32 *out);
    // A SET of the driver property with the value given; under the main lock when `locked`.
    HRESULT SetDriverProperty(REFGUID set, ULONG id, void *value, ULONG size, bool locked);
    HRESULT KsMethodChecked(PKSMETHOD method, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned);
    HRESULT KsPropertyChecked(PKSPROPERTY property, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned);
    // A GET of the driver property into `data`; `returned` is the size the driver reports.
    HRESULT GetDriverProperty(REFGUID set, ULONG id, void *data, ULONG size, ULONG *returned);
    static INT32 MapSignedLevelToByte(INT32 v);

    // Persistent 3A data held by the driver.
    HRESULT MapULOD(ka_binary_data *holder);
    static UINT32 IsUlodContainer(const ka_binary_data *holder);
    HRESULT SaveULOD();
    HRESULT UnMapULOD();

    // Statistics into the 3A library.
    HRESULT DecodeStatistics();
    HRESULT SetUloStatistics();
    void UpdatePrivacyState();
    UINT32 IsPrivacyHistogram(const IspHistogramHolder *holder) const;
    KernelStatisticsInput *GetNewestStatisticsSlot();
    void CopyStatisticsForStill()
    {
        m_stillStatisticsArmed = 1;
    }
    void SetStillStatistics();
    // An array of eight hand-over records replaces the controller's own record (null: back to its own).
    void SetStatisticsArray(KernelStatisticsInput *records)
    {
        m_statsArray = records;
    }

    // AE, AF and flash results.
    void OnAeResult(const ka_ulo_ae_results *result) override;
    void ApplyAeResult(const ka_ulo_ae_results *result);
    // record: the 20-byte driver exposure record.
    HRESULT SendSensorExposure(const BYTE *record);
    // record: the 72-byte record of a sensor running two exposures per frame (id 21).
    HRESULT SendTwoExposureRecord(const BYTE *record);
    // The frame length sent with an exposure: stretched by the MFT's level, or set by the forced frame rate.
    UINT16 ExposureFrameLength(const ka_ulo_ae_sensor_params &sensor) const;
    HRESULT SendLensPosition(INT32 position);
    // Before any lens send of a stream, the focus starts from where the driver says the lens is.
    void SeedLensFromDriver();
    // Moves the lens where a focus result asks for it (action 1, a new position).
    void ApplyAfResult(const ka_ulo_af_result *result);
    // Keeps a white-balance result: its copy, the colour temperature and the lock completion.
    void OnAwbResult(const ka_ulo_awb_output &result);
    void ApplyFlashResult(const ka_ulo_ae_flash *flash);
    // Entry (depth + i mod depth) mod depth of the exposure history: any integer selects one.
    using CAdvCI3ABase::GetExposureHistoryEntry;
    ExposureHistoryEntry *GetExposureHistoryEntry(INT32 i);
    // The capture exposure of a scheduler step: with runAfAe the focus and AE runs fill the AE output, with setLens
    // the lens output takes the request's or AE's lens position, with applyManual the request's exposure time, EV
    // and ISO give the lens output its exposure; results, when given, takes the step's 3A-results block. The
    // controller's settings are restored on every path. E_POINTER without the request or an output, or when a run
    // gives no result.
    HRESULT ApplyCaptureExposure(const CaptureRequest *request, SensorSettingsStep *lensOutput,
                                 SensorSettingsStep *aeOutput, BYTE *results, UINT32 runAfAe, UINT32 setLens,
                                 UINT32 applyManual);
    // Keeps the seven words and applies the request's lens position, exposure time and EV; E_POINTER without either.
    HRESULT SaveExposureSettings(const CaptureRequest *request, SavedExposureSettings *record);
    HRESULT RestoreExposureSettings(const SavedExposureSettings *record);

    // The 3A run.
    virtual void RunUlo(UINT32 force);
    // The sensor simulator's command file: the mode size and this frame's exposure and gain codes.
    void WriteSensorSimulationCommand(const ka_ulo_ae_results *ae);

    // Hooks of the live-tuning controller, which fills them; this controller leaves them empty. A variant's own
    // parameter word; the manual ISO of an exposure-priority request (its request, ISO value and the ISO control
    // block); the requested still condition the still tuning starts from; the frames the still capture is aligned
    // to once its tuning is chosen.
    virtual void SetVariantParameter(UINT32 value)
    {
        (void)value;
    }
    virtual UINT32 GetVariantParameter() const
    {
        return 0;
    }
    virtual void SetISOForManualExposure(const BYTE *aeParameters, UINT32 iso, BYTE *isoRecord)
    {
        (void)aeParameters;
        (void)iso;
        (void)isoRecord;
    }
    virtual void OverwriteStillCaptureMode(UINT32 *mode) const
    {
        (void)mode;
    }
    virtual void AlignStillCaptureFrames()
    {
    }
    // The colour adaptor's run into the ISP input (with the RGB-IR gain and colour grids it carries).
    void RunColourAdaptor();
    // The colour and shading adaptors' step of a 3A run, published as the ISP input.
    void RunColourAndShading(UINT32 frameId);
    // Runs that step once when the controller holds no shading result yet (before a stream's first 3A run). Until
    // the stream's first white-balance and exposure results the step starts from the module's characterisation: the
    // white point of its light nearest the controller's colour temperature, and its black levels at a nominal
    // exposure (so the first frames are neither unbalanced nor unblacked).
    void SeedShadingResult();
    // Under the pipeline lock after the video's shading run: the still road's table over its own frame, made again
    // when the video's was rebuilt or the still's frame moved.
    void RefreshStillShading(bool videoRebuilt);
    // The module's focal length from its characterisation, 1/100 mm; 0 without one.
    static UINT32 ModuleFocalLength(const ka_cmc *cmc);
    // The white point (red and blue over green) of the characterisation's light whose temperature is nearest
    // `cct`, and that light's temperature; false without lights.
    static bool CharacterisationWhitePoint(const ka_cmc *cmc, UINT32 cct, float *redPerGreen, float *bluePerGreen,
                                           UINT32 *lightCct);
    // The AE run of the 3A library with the controller's AE input.
    virtual ka_err RunAutoExposure(ka_ulo_ae_results **result);
    UINT32 IsUloRunHeld(UINT32 lockHeld);
    void PrepareGbceInput();
    static bool IsAwbConverged(float distance);
    UINT32 IsAeConverged();
    UINT32 IsAwbDone() const;
    void EnableUloRuns();
    void DisableUloRuns(const ka_ulo_ae_results *aeResult);
    // The value the driver is told for a scene code of scene detection.
    static UINT32 MapSceneCode(UINT32 code);
    // Fixed ISO and exposure time for the AE input; a value below 1 leaves that one automatic.
    void SetManualIsoAndExposure(INT32 iso, INT32 exposureTime);
    // An exposure region {left, top, right, bottom} from object tracking: AE meters there, focus follows it.
    void SetAeRegion(const INT32 rect[4]);
    // A tracked object's box {left, top, right, bottom} from the object tracker: with an area it becomes the region
    // of interest (SetAeRegion), otherwise nothing changes. preview: the box is in preview pixels.
    void SetObjectRegion(const INT32 box[4], UINT32 preview);
    // The region-of-interest control holds a region: the overlays stay off while it does.
    bool IsRoiControlActive() const;
    // The controller's region setter: {left, top, right, bottom} in pixels of the 3A frame, clipped to it; its
    // centre becomes the AE point and, with focus, the rectangle the AF region. Non-zero when the clipped
    // rectangle has an area.
    virtual UINT32 SetRegionRect(const INT32 rect[4]);
    // The AE control's metering mode (0 whole frame, 1 the region, 2 priority).
    virtual void ApplyAeMeteringMode(UINT32 mode);
    UINT32 GetSensorClassValue() const
    {
        return m_sensorClass;
    }
    void RequestInstanceRebuild(UINT32 mask)
    {
        m_reinitMask |= mask;
    }

    // The per-frame step and the driver's update events.
    void PrepareFrame() override;
    void OnNewFrameReady() override;
    void OnISPUpdate() override;
    virtual void OnStreamStart(const BYTE *configuration, UINT32 size);
    virtual void OnStreamStop();
    // Per-frame step pieces: the frames that take no 3A, the one-shot white balance, the region settle and the
    // still-capture and scheduler hand-offs.
    // An HDR capture in progress: its frames repeat the last results and drop their statistics.
    virtual bool IsHdrCaptureStarted() const;
    // 1 for a frame of the IR channel: the RGB-IR use cases mark it, special mono-IR cameras mark the colour ones.
    UINT32 IsIrFrame() const;
    // The white-balance point request starts the one-shot countdown; it ends on the fifth frame after its start.
    void StartWhiteBalanceCountdown();
    void StepOneShotWhiteBalance();
    // The pending still-capture command (1 to 7) of a frame; the still-capture handlers take it over.
    virtual void RunStillCommand(UINT32 command);
    // The sensor-settings scheduler's frame operation, in scheduled-exposure mode.
    virtual void OnScheduledFrame(UINT32 frameNumber);
    // Whether the focus-before-capture sequencer lets a pending still command run now.
    virtual bool IsTriggerSequencerIdle() const;
    // The region request settles: timer 1 bounds it, the AE-region lock follows it, bit 3 reports it.
    void StepRegionSettle();
    // What runs on a frame: the scheduler, a still command or the 3A run; true when the bookkeeping follows.
    bool RunFrameStep();
    // RGB-IR use cases (use cases 10 to 12 on an RGB-IR sensor): the colour gains follow the IR-lit scene.
    bool IsRgbIrUseCase() const;
    // The first bin at which the cumulative count reaches percent of the table's total; 0 when none does.
    static UINT32 HistogramPercentileBin(const UINT32 *table, UINT32 bins, UINT32 percent);
    // Lifts the parameter adaptor's four channel gains towards the IR target (never lowers them).
    void ApplyRgbIrAeGain(ka_ulo_pa_output *result) const;
    // How many history entries ahead of the current one the exposure of the statistics is: 1 for the sensors
    // whose exposure lands a frame earlier, else 2.
    UINT32 StatisticsExposureOffset() const;
    // The transform's process-wide platform code (0 until the transform sets it).
    static void SetPlatformCode(UINT32 code);
    static UINT32 GetPlatformCode();
    // The sensor-settings scheduler, when one drives the exposures: the exposure of its current step while it
    // runs a sequence (null otherwise), and whether it lets statistics reach the library.
    virtual ExposureHistoryEntry *GetScheduledStatisticsExposure();
    virtual bool IsSchedulerReadyForStatistics();
    // The scheduler's AE result of a step, in scheduled-exposure mode: recorded in the exposure history as the
    // frame's AE result (the statistics hand-over then does not repeat the last entry).
    void RecordScheduledAeResult(const ka_ulo_ae_results *result);
    // The sensor's embedded data of this frame into the embedded-data decoder's output; S_OK when decoded.
    virtual HRESULT DecodeFrameEmbeddedData();
    // The decoded exposure, corrected for the modules that need it, becomes the history entry two ahead and the
    // exposure of the statistics; E_INVALIDARG for a zero total exposure.
    HRESULT TakeEmbeddedExposure(ExposureHistoryEntry **taken);
    // The 52-byte record of the running sensor mode (id 7): timing into the AE input's sensor descriptor, the
    // statistics window. E_FAIL for a record whose line or frame length, pixel clock or binning is 0.
    HRESULT ReadSensorModeData();
    // A timing-only stream update: the same record's timing alone into the sensor descriptor (the window, crop,
    // binning and mode words stay); a failed read or a zero clock or length leaves the previous timing.
    HRESULT ReadSensorTiming();
    // The driver's sensor-mode record, whole; E_FAIL when the answer is short.
    HRESULT QuerySensorModeRecord(BYTE (&record)[kSensorModeRecordSize]);
    void SetSensorTiming(const BYTE *record);
    // The AE input's frame use follows the capture-mode value: a still (1) converges at once, so the pre-flash run
    // decides its flash without smoothing.
    void WriteCaptureModeInputs(UINT32 value) override
    {
        m_aeInput.frame_use = value;
    }
    // One AE run on the controller's AE input under the main lock; its result's multi-frame word is kept.
    void RunCaptureModeAe() override;
    // Clears the tone-mapping results of the stream's object and gives the objects the pending configuration's
    // sizes.
    void SelectLtmForStream(UINT32 kind);
    // The current frame's embedded-data line into the decoder's output; E_FAIL when switched off, without a
    // decoder or descriptor, for a line of another size than expected or a failed decode.
    HRESULT DecodeEmbeddedData();
    void FreeEmbeddedDataDecoder();
    void FreeWorkBuffers();
    UINT32 GetEmbeddedExpectedLineSize() const
    {
        return m_embeddedExpectedLineSize;
    }
    // Stream media types, format codes and the output format code the ISP updates hand the ISP-control layer.
    static constexpr UINT32 kFormatModeKinds = 6;
    // Records the stream's size, format code and value in table `selector` (0 or 1); E_FAIL for a pin category
    // the controller has no stream kind for, E_INVALIDARG for another selector.
    virtual HRESULT SetStreamMediaType(const GUID *category, IMFMediaType *mediaType, UINT32 value, BYTE selector);
    void UpdateFrameFormat();
    void SetStreamFormatMode(UINT32 kind, UINT32 mode);
    using CAdvCI3ABase::SelectOutputFormatCode;
    // The output format code for the ISP updates of `useCase`; the still stream's subtype read failing is returned.
    HRESULT SelectOutputFormatCode(UINT32 useCase) override;
    UINT32 GetOutputFormatCode(UINT32 mode, bool special, bool jpeg) const;
    UINT32 GetModuleOutputFormatCode(UINT32 useCase) const;
    // A preset ISP configuration of pipe kind `pipe` (0 to 3 stream kinds 1 to 4, else 0): the pending camera
    // configuration made current, that kind's ISP updates flagged, its media type recorded, the ISP result applied.
    HRESULT UpdateISP(UINT32 pipe, const GUID *category, IMFMediaType *mediaType, UINT32 value, BYTE selector);
    void UpdateDvsActive();
    void UpdateStillDvsFlag();
    void MarkDvsStreamChanged(UINT32 kind);
    // Clears the sensor-exposure hold; while the private control mode is 1 also the driver's hold (id 14).
    HRESULT ClearSensorProperty14();
    // The tuning file's driver-table lists to the driver: the first as id 17 (each stream start), the second as
    // id 13; 0 without a tuning file or with an empty list.
    HRESULT SendTuningTableList17();
    HRESULT SendTuningTableList13();
    UINT64 GetExternalStatisticsDescriptor() const
    {
        return m_externalStats;
    }
    // The private control mode is the first word of the bracketing request.
    void SetPrivateControlMode(UINT32 mode)
    {
        memcpy(m_cameraControls.bracketing, &mode, sizeof(mode));
    }
    UINT32 GetPrivateControlMode() const
    {
        UINT32 mode = 0;
        memcpy(&mode, m_cameraControls.bracketing, sizeof(mode));
        return mode;
    }
    void SetStillMediaType(IMFMediaType *mediaType)
    {
        m_stillMediaType = mediaType;
    }
    TuningRecordSet *GetTuningRecords() const;
    ka_binary_data *GetTuningBlob() const;
    const StreamFormatEntry &GetStreamFormat(UINT32 selector, UINT32 kind) const
    {
        return m_formatTables[selector & 1][kind < kFormatTableEntries ? kind : 0];
    }
    const StreamFormatEntry &GetCurrentStreamFormat(UINT32 selector) const
    {
        return m_formatCurrent[selector & 1];
    }
    UINT32 GetOutputFormatCodeValue() const
    {
        return m_outputFormatCode;
    }
    UINT32 GetStreamFormatMode(UINT32 kind) const
    {
        return kind < kFormatModeKinds ? m_formatModes[kind] : 0;
    }
    const UINT32 *GetIspUpdateFlags(UINT32 index) const
    {
        return m_freshOutput[index < 5 ? index : 0];
    }
    UINT32 GetIspUpdatePending() const
    {
        return m_ispUpdatePending;
    }
    UINT32 GetTnrResetFlag() const
    {
        return ReadULongAcquire(&m_tnrReset);
    }
    UINT32 GetDvsActive() const
    {
        return m_dvsActive;
    }
    UINT32 GetExposureHold() const
    {
        return m_exposureHold;
    }
    INT32 GetFrameDurationUs() const
    {
        return m_frameDurationUs;
    }
    UINT32 GetDropRate() const
    {
        return m_dropRate;
    }
    const UINT32 *GetStreamConfiguration() const
    {
        return m_streamConfig;
    }
    const ka_ulo_ae_sensor_descriptor &GetSensorDescriptor() const
    {
        return m_sensorDescriptor;
    }
    // The statistics window {x, y, width, height} and its four scale bytes.
    const UINT16 *GetStatisticsWindow() const
    {
        return m_statsWindow;
    }
    const BYTE *GetStatisticsWindowScale() const
    {
        return m_statsWindowScale;
    }
    UINT32 GetAfRestart() const
    {
        return m_afRestart;
    }
    // The frame number of the last ISL configuration update, which the drop rate tests.
    void SetLastIslFrameNumber(UINT32 frame)
    {
        m_lastIslFrame = frame;
    }
    void SetDropRate(UINT32 rate)
    {
        m_dropRate = rate;
    }
    void SetFrameStretch(BYTE level, UINT32 forcedRate)
    {
        m_stretchLevel = level;
        m_forcedFrameRate = forcedRate;
    }
    void SetToneCurveOverride(UINT32 enable, float exponent)
    {
        m_toneCurveOverride = enable;
        m_toneCurveExponent = exponent;
    }

    // Read access for the host, the benchmarks and the tests.
    ka_ulo_handle *GetUloHandle() const
    {
        return m_uloHandle;
    }
    const ka_binary_data &GetUlodHolder() const
    {
        return m_ulodHolder;
    }
    UINT32 GetStreamState() const
    {
        return m_streamState;
    }
    UINT32 GetFrameCounter() const
    {
        return m_frameCounter;
    }
    UINT32 GetCurrentFrameId() const
    {
        return m_currentFrameId;
    }
    UINT32 GetUloFrameId() const
    {
        return m_uloFrameId;
    }
    INT64 GetStepDurationMs() const
    {
        return m_stepDurationMs;
    }
    UINT32 GetAeLocked() const
    {
        return m_aeLocked;
    }
    void RequestAeLock()
    {
        m_aeLockRequested = 1;
        m_aeLockPending = 1;
    }
    UINT32 GetCompletionMask() const
    {
        return m_completionMask;
    }
    UINT32 GetPrivacyOn() const
    {
        return m_privacyOn;
    }
    const ka_ulo_gbce_output *GetGbceResult() const
    {
        return m_gbceResult;
    }
    const ka_ulo_histogram &GetLibraryHistogram(UINT32 exposure) const
    {
        return m_uloHistograms[exposure % 2];
    }
    UINT32 GetLastSentExposure100ns() const
    {
        return m_lastExposure100ns;
    }
    UINT32 GetExposureSends() const
    {
        return m_exposureSends;
    }
    // The phase-detection mode the characterisation gave (2 and up: block 105 is read), and whether the last
    // frame's block 105 was decoded into the AF's phase grid.
    UINT32 GetPdafMode() const
    {
        return m_pdafMode;
    }
    const ka_ulo_af_pdaf_grid *GetDecodedPdafGrid() const
    {
        return m_pdafValid != 0 ? &m_uloPdaf : nullptr;
    }
    const ExposureHistoryEntry *GetStatisticsExposure() const
    {
        return m_statisticsExposure;
    }
    INT32 GetOrientationValue() const
    {
        return m_orientationValue;
    }
    BYTE GetFrameStretchLevel() const
    {
        return m_stretchLevel;
    }
    UINT32 GetForcedFrameRate() const
    {
        return m_forcedFrameRate;
    }
    ka_ulo_ae_input *GetAeInput()
    {
        return &m_aeInput;
    }

    // Work queue and timers.
    virtual HRESULT InitializeMFAsyncCallback(UINT32 queue, UINT32 priority);
    HANDLE GetEvent(UINT32 index) override;
    UINT64 GetDeadline() override
    {
        return m_deadline;
    }
    bool UseDeadline() override;
    void OnTimer1() override;
    CTimerAsyncCallback *GetTimerCallback() const
    {
        return m_timerCallback;
    }
    C3AWorkQueueAsyncCallback *GetWorkQueueCallback() const
    {
        return m_workQueueCallback;
    }

    // What the transform drives at initialisation.
    void SetPsysDumpControls(const UINT32 words[4]);
    void SetDriverNodeFlag(UINT32 flag)
    {
        m_driverNodeFlag = flag;
    }
    void SetDeviceOrientation(UINT32 degrees) override
    {
        m_orientation = degrees;
    }
    UINT32 GetDeviceOrientation() const
    {
        return m_orientation;
    }
    void SetPsysDevice(UINT64 handle)
    {
        m_psysDevice = handle;
    }
    // The RGB-IR sensor kind or its test fixture.
    bool IsDravoMode() const
    {
        return IsRgbIrMode();
    }
    // The still-capture mode the per-frame settings control set (1 while a per-frame record is in force); the
    // frames' still kind is GetStillKind.
    UINT32 GetStillCaptureMode() const
    {
        return m_controls.stillCaptureMode;
    }
    // 2 when the sensor's second raw stream (id 5) carries phase-detection data the controller reads.
    UINT32 GetRawStream5Capability() const
    {
        return 0;
    }
    UINT32 GetIsoMaximum() const
    {
        return 3250;
    }
    UINT32 GetIsoMinimum() const
    {
        return 50;
    }

    // Tells the controller, under its lock, of a media-type change on a stream of the given category.
    static HRESULT CallLocked(CAdvCI3A *pController, const GUID *pCategory, IMFMediaType *pType, UINT32 state,
                              BYTE flag);
    struct MediaTypeChange
    {
        GUID category = GUID_NULL;
        UINT32 width = 0;
        UINT32 height = 0;
        GUID subtype = GUID_NULL;
        UINT32 state = 0;
        BYTE flag = 0;
    };
    UINT32 GetMediaTypeChangeCount() const
    {
        return m_mediaTypeChanges;
    }
    MediaTypeChange GetLastMediaTypeChange() const;

    const UINT32 *GetPsysDumpControls() const
    {
        return m_dumpControls;
    }
    UINT32 GetDriverNodeFlag() const
    {
        return m_driverNodeFlag;
    }
    UINT32 GetOrientation() const
    {
        return m_orientation;
    }
    UINT64 GetPsysDevice() const
    {
        return m_psysDevice;
    }
    UINT32 GetCallCount() const
    {
        return m_calls;
    }

    // Read access for the transform and the tests.
    UINT32 GetCameraKind() const
    {
        return m_cameraKind;
    }
    // Set at stream start for a frame rate above 30.
    UINT32 GetHighFrameRate() const
    {
        return m_highFrameRate;
    }
    void SetHighFrameRate(UINT32 value)
    {
        m_highFrameRate = value;
    }
    // 0 default, 1 direct, 2 smooth; the zoom control sets it.
    UINT32 GetExtendedZoomMode() const
    {
        return m_zoomModeWord;
    }
    // The ratio the last zoom handed to the GPU zoom (1.0 = no zoom).
    float GetExternalZoomRatio() const
    {
        return m_externalZoomRatio;
    }
    UINT32 GetRepeatExposure() const
    {
        return m_repeatExposure;
    }
    UINT8 GetDriverCapability() const
    {
        return m_driverCapability;
    }
    UINT32 GetFocusAvailable() const
    {
        return m_focusAvailable;
    }
    UINT32 GetAfMode() const
    {
        return m_afMode;
    }
    // The lock words of the exposure (0), focus (1) and white-balance (2) controls.
    UINT32 GetControlLockWord(UINT32 which) const
    {
        return which < 3 ? m_lockWords[which] : 0;
    }
    UINT64 GetFlashCapability() const
    {
        return m_flashCapability;
    }
    UINT32 GetFlashCapabilityWord() const
    {
        return m_flashCapabilityWord;
    }
    UINT32 GetSensorWord() const
    {
        return m_sensorWord;
    }
    UINT32 GetSensorNodeWord() const
    {
        return m_sensorNodeWord;
    }
    const BYTE *GetSensorBlock() const
    {
        return m_sensorBlock;
    }
    UINT8 GetDualModuleByte() const
    {
        return m_dualModuleByte;
    }
    CSensorNvm *GetNvm() const
    {
        return m_nvm;
    }
    const ExtendedControlBlock &GetExtendedControl(UINT32 block) const
    {
        return m_extendedControls[block % EXT_CONTROL_COUNT];
    }
    void GetExposureRange(UINT32 *minimum, UINT32 *maximum, INT32 *evMinimum, INT32 *evMaximum) const;
    UINT32 GetRgbIrAeSetting(UINT32 which) const
    {
        return which < 3 ? m_rgbIrAe[which] : 0;
    }
    UINT32 GetHidSensorKind() const
    {
        return m_hidSensorKind;
    }
    UINT32 GetHidSensorInterval() const
    {
        return m_hidSensorInterval;
    }
    UINT32 GetLppMask() const
    {
        return m_lppMask;
    }
    UINT32 GetLinearCapture() const
    {
        return m_linearCapture;
    }
    void GetPrivacyThresholds(UINT32 words[3], float ratios[2]) const;
    bool HasFeatureObjects() const
    {
        return m_hidSensorService != nullptr && m_cp != nullptr && m_hdr != nullptr && m_ull != nullptr;
    }
    const KSEVENTDATA &GetEventData(UINT32 index) const
    {
        return m_eventData[index % 3];
    }
    IKsControl *GetKsControl() const
    {
        return m_ksControl;
    }
    UINT32 GetSettlePending() const
    {
        return m_settlePending;
    }
    void SetSettleRequest(UINT32 regionValid, UINT32 settleRequested)
    {
        m_regionValid = regionValid;
        m_settleRequested = settleRequested;
    }
    UINT32 GetSensorPipelineDepthWord() const
    {
        return m_sensorPipelineDepth;
    }
    bool IsSequencerEnabled() const
    {
        return m_sequencerEnabled != 0;
    }
    // Photo sequence from the video stream: the still-copy setting and the capture words it waits on.
    bool IsPhotoSequenceReady() const;
    // Reads "EnableStillCopyFromVideo" into the process-wide word.
    static void ReadStillCopyFromVideoSetting();
    void SetPhotoCaptureWord(UINT32 index, UINT32 word)
    {
        if (index < 3)
            m_photoCaptureWords[index] = word;
    }
    void SetPhotoSequenceEnable(UINT32 word)
    {
        m_photoSequenceEnable = word;
    }
    UINT32 GetExposureControlValue() const
    {
        return static_cast<UINT32>(m_exposureControl[0]);
    }

    // The transform's eight callbacks, kept in order; FireClassCallback calls entry k as the 3A side does.
    void SetClassCallbacks(IClassCallback *const *ppCallbacks);
    HRESULT FireClassCallback(UINT32 index, void *pArg);

    // The frame-settings queue (60 entries once initialised with the driver's control) and the stream record it
    // reads the frame rate from; the per-frame 3A step publishes each frame's entry.
    HRESULT InitIspSettingsQueue(void *pControl);
    CIspSettingsQueue *GetIspSettingsQueue()
    {
        return &m_ispSettingsQueue;
    }

    // What the stream-state changes and callbacks set and read.
    void SetDvsEnabled(UINT32 value)
    {
        m_dvsEnabled = value & 1;
    }
    UINT32 GetDvsEnabled() const
    {
        return m_dvsEnabled;
    }
    // Refreshes the ready word the use-case managers are answered with: the stabilisation switch as it stands now.
    void SetExposureIndex()
    {
        m_readyWord = m_dvsEnabled;
    }
    UINT32 GetReadyWord() const
    {
        return m_readyWord;
    }
    // Non-zero while the driver raises the extended-control events itself; the transform then refuses them.
    void SetDriverEventControl(UINT32 value)
    {
        m_driverEventControl = value;
    }
    UINT32 GetDriverEventControl() const
    {
        return m_driverEventControl;
    }
    void SetDigitalWindow(UINT32 mode, const float window[3]);
    // The window-request state is the region-update mode (1 zoom changed, 2 window changed).
    UINT32 GetWindowRequestState() const
    {
        return m_regionUpdateMode;
    }
    const float *GetDigitalWindow() const
    {
        return m_window;
    }
    // The rate an application asked for where the driver's table replaced it (0: none), for this controller's AE
    // and the IR companion's: the frame time is held to it. The stream's own rate comes with its configuration.
    void SetStreamFrameRate(UINT32 rate)
    {
        m_fixedFrameRate = rate;
        SetIrFixedFrameRate(rate);
    }
    UINT32 GetFixedFrameRate() const
    {
        return m_fixedFrameRate;
    }
    UINT32 GetCurrentFrameRate() const
    {
        return m_streamRecord.frameRate;
    }
    // The stream's rate as its start sets it.
    void SetCurrentFrameRate(UINT32 rate)
    {
        m_streamRecord.frameRate = rate;
    }
    void SetStreamSize(UINT32 width, UINT32 height)
    {
        m_streamRecord.width = width;
        m_streamRecord.height = height;
    }
    void SetCurrentMediaType(IMFMediaType *pType)
    {
        m_pCurrentMediaType = pType;
    }
    IMFMediaType *GetCurrentMediaType() const
    {
        return m_pCurrentMediaType;
    }
    void SetMayUseGpu(BYTE value)
    {
        m_mayUseGpu = value;
    }
    BYTE GetMayUseGpu() const
    {
        return m_mayUseGpu;
    }
    // Whether this camera may use the GPU at all: the transform clears it when the first device the pipeline hands
    // it fails the GPU qualification.
    void SetGpuAvailable(BYTE value)
    {
        m_gpuAvailable = value;
    }
    BYTE GetGpuAvailable() const
    {
        return m_gpuAvailable;
    }
    // The dual still pipeline grant, its capability, the GPU still-TNR flag and whether any stream is on.
    void SetStillPipelineFlags(BYTE grant, BYTE capable, BYTE gpuStillTnr, BYTE streaming)
    {
        m_stillFlags[0] = grant;
        m_stillFlags[1] = capable;
        m_stillFlags[kGpuStillTnrFlag] = gpuStillTnr;
        m_stillFlags[3] = streaming;
    }
    const BYTE *GetStillPipelineFlags() const
    {
        return m_stillFlags;
    }
    // The GPU still-TNR flag is the controller's still-TNR enable word (its TNR7 switch): the only still-TNR flag
    // the controller is given. The still-TNR trigger and the instances' TNR7 context read it where the stream-state
    // change sets it, so that no second copy can disagree with it.
    BYTE GetGpuStillTnrFlag() const
    {
        return m_stillFlags[kGpuStillTnrFlag];
    }
    // What the use-case manager tells the controller around a stream-state change.
    void ClearStatisticsPending()
    {
        m_pendingStatistics = 0;
        ++m_statisticsClears;
    }
    UINT32 GetStatisticsClears() const
    {
        return m_statisticsClears;
    }
    void SetStreamingMode(UINT32 outputStream0State)
    {
        m_streamingMode = outputStream0State == 2 ? 1 : 0;
    }
    UINT32 GetStreamingMode() const
    {
        return m_streamingMode;
    }
    // The HDR still request (from the HDR update event and the use-case managers); null is refused.
    void SetHdrMode(const UINT32 *on);
    UINT32 GetHdrMode() const
    {
        return m_hdrStillMode;
    }
    void SetFrameRateState(UINT32 state)
    {
        m_frameRateState = state;
        m_frameRateStateChanged = 1;
    }
    UINT32 GetFrameRateState() const
    {
        return m_frameRateState;
    }
    UINT32 GetFrameRateStateChanged() const
    {
        return m_frameRateStateChanged;
    }
    // The imaging-unit variant value and the mode value (2 adds raw-capture pin 5 to a raw start).
    UINT32 GetImagingUnitVariant() const
    {
        return m_imagingUnitVariant;
    }
    void SetImagingUnitVariant(UINT32 value)
    {
        m_imagingUnitVariant = value;
    }
    UINT32 GetModeValue() const
    {
        return m_modeValue;
    }
    void SetModeValue(UINT32 value)
    {
        m_modeValue = value;
    }
    // A stream's new driver settings (the whole 3392-byte block) and its output's category and type: the block
    // becomes the controller's camera configuration and the stream is configured from it. False for a block of
    // another size.
    bool QueueCaptureSettings(const void *pBody, UINT32 size, const GUID *category, IMFMediaType *mediaType,
                              UINT32 streamId, UINT32 state);
    UINT32 GetCaptureSettingsCount() const
    {
        return m_captureSettings;
    }
    float GetZoomValue() const
    {
        return m_zoomValue;
    }
    void SetZoomValue(float value)
    {
        m_zoomValue = value;
    }
    // The still-denoise request byte of the stream configuration a use case is built from (the transform's 3A
    // control copies it): whether the graph has the still TNR7 road. What a still takes is the mode word
    // (GetStillDenoiseModeWord), not this byte.
    UINT32 GetStillDenoiseRequest() const
    {
        return m_stillDenoiseRequest.load(std::memory_order_relaxed);
    }
    void SetStillDenoiseRequest(UINT8 request)
    {
        m_stillDenoiseRequest.store(request, std::memory_order_relaxed);
    }
    // Whether GPU denoise may run on a video stream; the transform clears it when the GPU path leaves a pin.
    BYTE GetDenoisePossible() const
    {
        return m_denoisePossible;
    }
    void SetDenoisePossible(BYTE value)
    {
        m_denoisePossible = value;
    }

    // The IR companion of an RGB-IR camera (null otherwise), made through the feature table, and the words the
    // transform and the companion read.
    CAdvCI3AIR *GetIrCompanion() const
    {
        return m_irCompanion;
    }
    HRESULT CreateIrCompanion();
    void DestroyIrCompanion();
    void StartIrStream(const BYTE *configuration, UINT32 size);
    void StopIrStream();
    void SyncIrAeInput();
    // An exposure region of interest reaches the IR companion's AE as one face.
    void SetIrRoiAsFace(const UINT32 roi[4], UINT8 flag);
    void SetIrFixedFrameRate(UINT32 rate);
    void SetTestFixtureWord(UINT32 word)
    {
        m_testFixtureWord = word;
    }
    UINT32 GetTestFixtureWord() const
    {
        return m_testFixtureWord;
    }
    UINT32 GetFacePriorityMode() const
    {
        return m_facePriorityMode;
    }
    // While either of the two face-report words is set the capture metadata carries no faces; switching face
    // detection off clears both. Read and written under the main lock.
    bool AreFaceReportsSuppressed();
    void SetFaceReportSuppressed(UINT32 word, UINT32 value);

    // 3A control interfaces: the IUnknown operations answer for the owner; the methods take the main lock.
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    // The owner the interfaces answer for (the 3A extension object); null: the controller answers itself.
    void SetOwnerUnknown(IUnknown *owner);
    // The camera kind before the driver reports one (the extension object's tests).
    void SetCameraKind(UINT32 kind)
    {
        m_cameraKind = kind;
    }
    // Faces are placed in the statistics crop of the ISP input: its size and the RGBS grid's block size.
    bool GetFaceStatisticsGrid(UINT32 *ispWidth, UINT32 *ispHeight, UINT32 *blockWidth,
                               UINT32 *blockHeight) const override;
    STDMETHODIMP GetExposureValue(UINT32 kind, UINT32 *pValue) override;
    STDMETHODIMP SetExposureValue(UINT32 kind, INT32 value) override;
    STDMETHODIMP GetExposureRange(UINT32 kind, UINT32 variant, INT32 *pMinimum, INT32 *pMaximum) override;
    STDMETHODIMP GetAeMode(UINT32 *pMode) override;
    STDMETHODIMP SetAeMode(UINT32 mode) override;
    STDMETHODIMP GetExposureCompensation(float *pEv) override;
    STDMETHODIMP SetExposureCompensation(float ev) override;
    STDMETHODIMP GetAeMeteringMode(UINT32 *pMode) override;
    STDMETHODIMP SetAeMeteringMode(UINT32 mode) override;
    STDMETHODIMP GetPowerLineFrequency(UINT32 *pMode) override;
    STDMETHODIMP SetPowerLineFrequency(UINT32 mode) override;
    STDMETHODIMP GetBacklightCompensation(UINT32 *pOn) override;
    STDMETHODIMP SetBacklightCompensation(UINT32 on) override;
    STDMETHODIMP SetAeLock(UINT32 lock) override;
    STDMETHODIMP GetAeLock(UINT32 *pLock) override;
    STDMETHODIMP SetAeRegionArray(const Ci3ARegionArray *pArray) override;
    STDMETHODIMP GetAeRegionArray(Ci3ARegionArray *pArray) override;
    STDMETHODIMP ReservedAe1() override;
    STDMETHODIMP ReservedAe2(void *p1, void *p2, void *p3) override;
    STDMETHODIMP SetAwbMode(UINT32 mode) override;
    STDMETHODIMP GetAwbMode(UINT32 *pMode) override;
    STDMETHODIMP SetAwbParameter(UINT32 value) override;
    STDMETHODIMP GetAwbParameter(UINT32 *pValue) override;
    STDMETHODIMP SetAwbLock(UINT32 lock) override;
    STDMETHODIMP GetAwbLock(UINT32 *pLock) override;
    STDMETHODIMP SetColourTemperature(UINT32 kelvin) override;
    STDMETHODIMP GetColourTemperature(UINT32 *pKelvin) override;
    STDMETHODIMP SetAfMode(UINT32 mode) override;
    STDMETHODIMP GetAfMode(UINT32 *pMode) override;
    STDMETHODIMP ReservedAf1() override;
    STDMETHODIMP ReservedAf2() override;
    STDMETHODIMP SetAfLock(UINT32 lock) override;
    STDMETHODIMP GetAfLock(UINT32 *pLock) override;
    STDMETHODIMP SetAfRegionArray(const Ci3ARegionArray *pArray) override;
    STDMETHODIMP ReservedAf3() override;
    STDMETHODIMP SetFlashControlMode(UINT32 mode) override;
    STDMETHODIMP GetFlashControlMode(UINT32 *pMode) override;
    STDMETHODIMP SetTorchMode(UINT32 on) override;
    STDMETHODIMP GetTorchMode(UINT32 *pOn) override;
    STDMETHODIMP SetTorchPower(UINT32 power) override;
    STDMETHODIMP GetTorchPower(UINT32 *pPower) override;
    // Scene and effect modes; the controller's codes and the kernel-streaming codes (direction 1: from those).
    virtual HRESULT GetSceneModeCode(UINT32 *pMode);
    virtual HRESULT SetSceneModeCode(UINT32 mode);
    // The control preset (0 to 10) the extension object hands through; other values E_INVALIDARG.
    virtual HRESULT GetControlPreset(UINT32 *pPreset);
    virtual HRESULT SetControlPreset(UINT32 preset);
    virtual HRESULT GetEffectMode(UINT32 *pCode);
    virtual HRESULT SetEffectMode(UINT32 code);
    virtual HRESULT ApplySceneMode(UINT32 mode, UINT32 apply);
    virtual HRESULT ConvertSceneMode(UINT64 value, UINT64 *out, UINT32 direction);
    virtual HRESULT ConvertFocusMode(UINT64 value, UINT64 *out, UINT32 direction);
    virtual HRESULT ConvertWhiteBalancePreset(UINT64 value, UINT64 *out, UINT32 direction);
    virtual HRESULT ConvertIsoPreset(UINT64 value, UINT64 *out, UINT32 direction);
    // A mode into the 3A library's inputs (the caller holds the main lock).
    HRESULT ApplyAeMode(UINT32 mode);
    HRESULT ApplyAfMode(UINT32 mode, UINT32 regionFlag);
    HRESULT SetUloAwbMode(UINT32 mode);
    static HRESULT ApplyImageEffectFlags(ka_isp_vyr_input_params *input, UINT32 code);
    // An extended ISO control: u64 flags at 8, i32 value at 16.
    HRESULT SetIsoFromControl(const BYTE *control);
    static HRESULT ValidateRegionArray(const Ci3ARegionArray *array);
    // An 816-byte control record to the driver (echoed changes); the driver's answer.
    HRESULT SendControlRecord(const BYTE *pRecord);
    void StoreExposureBlock(UINT64 flags, UINT64 time);
    void SetManualExposureTime(UINT32 time100ns);
    void StoreWhiteBalanceBlock(UINT64 flags, UINT32 mode, UINT32 value);
    void StoreEvBlock(UINT64 flags, INT32 value);
    void StoreIsoBlock(UINT64 flags, UINT32 value);
    void StoreSceneMode(UINT64 flags);
    const Ci3AInterfaceState &GetInterfaceState() const
    {
        return m_ifState;
    }
    bool IsTransposedModule() const override
    {
        return IsIrModule72();
    }

    // Camera controls from the driver's control queue, the values echoed back and the handlers they reach.
    void OnControlEvent() override;
    HRESULT SendFaceAuthMode(UINT32 mode);
    void SetVideoProcAmp(const BYTE *record);
    void SetWhiteBalanceMode(const WhiteBalanceModeRequest *request);
    void SetExposurePriority(const BYTE *request);
    void SetAePriorityMode(UINT32 mode);
    void SetImageEffect(UINT32 code);
    void SetDvsMotionMode(UINT64 mode);
    // The region-of-interest control: `size` bytes at `data`; the block's own size and its controls must lie
    // inside them. `handled` becomes 1 while the request waits for its region to settle.
    HRESULT HandleExtendedControl(const BYTE *data, UINT32 size, UINT32 maxControls, UINT32 *handled);
    UINT32 ApplyRoiRect(const UINT32 rect[4], INT32 out[4], UINT32 controlId);
    static void ScaleRectToFrame(UINT32 width, UINT32 height, const UINT32 rect[4], INT32 out[4]);
    void ApplyCameraControl(const KSPROPERTY_CAMERACONTROL_S *control);
    void ApplyEvCompensation(const BYTE *block);
    void SetWhiteBalancePoint(const UINT32 point[4]);
    HRESULT ApplyExposureControl(const CameraControlBlock *block);
    HRESULT ApplyFocusControl(const CameraControlBlock *block);
    HRESULT ApplyWhiteBalanceControl(const CameraControlBlock *block);
    virtual HRESULT ReadDriverSettings(BYTE block[kDriverSettingsSize]);
    virtual void ApplySettings(const BYTE *block);
    virtual void ReloadSettings();
    void SetPendingFlashMode(UINT32 fromTorch);
    virtual void GetFlashTimestamp(UINT64 *out);
    const CameraControlFields &GetCameraControls() const
    {
        return m_cameraControls;
    }
    UINT32 GetRegionValid() const
    {
        return m_regionValid;
    }

  private:
    UINT32 m_testFixtureWord = 0;
    std::atomic<UINT8> m_stillDenoiseRequest{0};
    UINT32 m_controlPreset = 0;
    // 1 off, 2 on.
    UINT32 m_facePriorityMode = 1;
    UINT32 m_faceReportSuppressed[2] = {};
    // Camera controls from the driver's control queue.
    CameraControlFields m_cameraControls;
    void NotifyRegion();
    bool NotifyNow() const;
    void GetFrameSize(UINT32 *width, UINT32 *height) const;
    // False ends the drain.
    bool DispatchControlRecord(const BYTE *record);
    HRESULT SendCameraControlEcho(UINT32 id, INT32 value, UINT32 flags);
    void SetImageEffectLocked(UINT32 code);
    void SetTestExposure(UINT32 value);
    void ApplyPrivateRegion(const BYTE *block);
    // The face-detection mode word (1 off, 2 on), which the IR companion follows.
    void SetFaceDetectionMode(bool on);
    // A face-detection control record ({8F496EB9...}): its block to the extension object, the enable word's bit 0
    // to the face-detection mode.
    void ApplyFaceDetectionRecord(const BYTE *record);
    // The HDR and bracketing requests leave the scene to the capture: scene 0 with the flicker mode kept, flash off.
    void PrepareSceneForHdr();
    void SetObjectTracking(const BYTE *block);

  protected:
    virtual HRESULT OnMediaTypeChange(const GUID *pCategory, IMFMediaType *pType, UINT32 state, BYTE flag);
    // Hands the transform an update notification with the given flags.
    virtual void SendUpdateNotification(UINT32 flags);
    void WriteExtendedControls();
    // Stops and releases the work-queue and timer callbacks.
    void ReleaseCallbacks();
    bool SensorIs(const char *const *names, const char *const *modules) const;

    // Driver events and their event-data records: ISP update, control request, frame.
    HANDLE m_events[3] = {};
    KSEVENTDATA m_eventData[3] = {};
    C3AWorkQueueAsyncCallback *m_workQueueCallback = nullptr;
    CTimerAsyncCallback *m_timerCallback = nullptr;
    UINT32 m_queue = 0xFFFFFFFF;
    UINT32 m_priority = 0xFFFFFFFF;
    CAdvCI3AIR *m_irCompanion = nullptr;
    UINT32 m_rgbIrAe[3] = {95, 210, 10};
    UINT32 m_linearCapture = 0;
    UINT32 m_lppMask = 0;
    UINT32 m_dravoControl = 0;
    UINT32 m_hidSensorKind = 0;
    UINT32 m_hidSensorInterval = 0;
    UINT8 m_driverCapability = 0;
    // Read by the pins' and the work queues' threads while a stream changes; set at start-up (and by tests).
    std::atomic<UINT32> m_cameraKind{0};
    UINT32 m_repeatExposure = 0;
    UINT32 m_irModule72 = 0;
    UINT32 m_focusAvailable = 0;
    UINT32 m_afEnable = 0;
    UINT32 m_focusAvailableCopy = 0;
    UINT32 m_afMode = 1;
    UINT32 m_afModeCopy = 1;
    UINT32 m_flashMode = 2;
    UINT32 m_flashState = 1;
    UINT32 m_torchState = 2;
    UINT32 m_torchPower[2] = {32, 32};
    UINT32 m_pendingFlashMode = 2;
    UINT32 m_pendingFlashFlag = 0;
    UINT64 m_flashCapability = 0;
    UINT32 m_flashCapabilityWord = 0;
    UINT32 m_flashCapabilityHigh = 0;
    UINT32 m_privacyWords[3] = {5, 6, 6};
    float m_privacyRatios[2] = {98.0f, 80.0f};
    CHIDSensorService *m_hidSensorService = nullptr;
    CAdvCIHDR *m_hdr = nullptr;
    CAdvCIULL *m_ull = nullptr;
    CAdvCICP *m_cp = nullptr;
    UINT64 m_deadline = 0;
    UINT64 m_averageStepTime = 0;
    UINT64 m_counterFrequency = 0;
    UINT32 m_autoUll = 0;
    UINT32 m_ullMode = 0;
    ExtendedControlBlock m_extendedControls[EXT_CONTROL_COUNT] = {};
    UINT32 m_exposureMinimum = 0;
    UINT32 m_exposureMaximum = 0;
    INT32 m_evMinimum = 0;
    INT32 m_evMaximum = 0;
    UINT32 m_powerLineFrequency = 0;
    BYTE *m_gyroSamples = nullptr;
    BYTE *m_accelerometerSamples = nullptr;
    BYTE *m_deviceMotion = nullptr;
    CSensorNvm *m_nvm = nullptr;
    UINT32 m_nvmFromFile = 0;
    BYTE m_sensorBlock[kSensorBlockSize] = {};
    UINT32 m_sensorWord = 0;
    UINT32 m_sensorNodeWord = 0;
    UINT8 m_dualModuleByte = 0;
    const UINT32 *m_pendingConfigTail = nullptr;
    // Focus-before-capture sequencer and exposure measurement, as the start-up wires them.
    void *m_sequencerOwner = nullptr;
    UINT32 m_sequencerEnabled = 0;
    void *m_measurementOwner = nullptr;
    UINT32 m_measurementCounter = 0;
    float m_measurementScale = 0.0f;
    // Digital window defaults.
    UINT32 m_windowWords[2] = {};
    UINT32 m_windowMode = 0;
    UINT32 m_regionUpdateMode = 0;
    // Region settle (timer 1).
    UINT32 m_settleTimer = 0;
    UINT32 m_regionValid = 0;
    UINT32 m_settleRequested = 0;
    // Set by the region request, cleared by the frame path and read by the settle timer's thread.
    std::atomic<UINT32> m_settlePending{0};
    // Photo sequence from the video stream: a capture runs while any of the three words is set.
    UINT32 m_photoCaptureWords[3] = {};
    UINT32 m_photoSequenceEnable = 0;
    UINT32 m_statisticsClears = 0;
    UINT32 m_streamingMode = 0;
    UINT32 m_hdrStillMode = 0;
    UINT32 m_frameRateState = 0;
    UINT32 m_frameRateStateChanged = 0;
    UINT32 m_imagingUnitVariant = 0;
    UINT32 m_modeValue = 0;
    bool m_released = false;

    // 3A-library instances.
    ka_binary_data m_nvmBinary = {};
    ka_binary_data m_ulodHolder = {};
    UINT32 m_ulodHolderCreated = 0;
    ka_mkn *m_makerNote = nullptr;
    UINT32 m_nvmLoaded = 0;
    UINT32 m_reinitMask = 0;
    UINT32 m_gainIndexKnown = 0;
    UINT32 m_gainIndices[4] = {0, 1, 2, 3};
    UINT32 m_sensorClass = 0;
    UINT32 m_thresholdMode = 0;
    INT16 m_manualIso = 0;
    INT32 m_manualExposureTime = 0;
    UINT32 m_lastScene = 0;

    // Decoded statistics: the ISP-control layer's grids point into the controller's buffers, and the library's
    // views point at the same buffers.
    BYTE *m_gridBuffers[2] = {};
    UINT32 *m_afBuffers[2] = {};
    UINT32 *m_histogramTables[2][6] = {};
    BYTE *m_zeroBlock = nullptr;
    BYTE *m_pdafBlocks[2] = {};
    UINT16 *m_irGrid = nullptr;
    ka_isp_vyr_rgbs_grid m_ispRgbs[2] = {};
    ka_isp_vyr_af_grid m_ispAf = {};
    ka_isp_vyr_histogram_set m_ispHistograms[2] = {};
    IspHistogramHolder m_histogramView[2] = {};
    ka_ulo_rgbs_grid m_uloRgbs[2] = {};
    ka_ulo_rgbs_grid *m_uloRgbsList[2] = {};
    ka_ulo_af_grid m_uloAf = {};
    ka_ulo_af_grid *m_uloAfList[1] = {};
    ka_ulo_histogram m_uloHistograms[2] = {};
    ka_ulo_histogram *m_uloHistogramList[2] = {};
    ka_ulo_statistics_input m_uloStatistics = {};
    UINT32 m_rgbsValid = 0;
    UINT32 m_afValid = 0;
    UINT32 m_histogramsValid = 0;
    KernelStatisticsInput *m_statsArray = nullptr;
    KernelStatisticsInput *m_currentStatistics = nullptr;
    UINT32 m_currentFrameId = 0xFFFFFFFF;
    UINT32 m_uloFrameId = 0;
    UINT32 m_statsExposureCount = 0;
    UINT32 m_statsTimestampMs = 0;
    // The phase-detection mode word: 2 while the camera characterisation describes the sensor's PDAF pixels, so each
    // frame's PDAF statistics (block 3) are decoded for the library; 0 without.
    UINT32 m_pdafMode = 0;
    // The frame's PDAF grid, decoded from block 3 into m_pdafBlocks (shifts, then confidences), and the library's
    // view of it; valid while the frame's decode found the block.
    ka_isp_vyr_pdaf_grid m_ispPdaf = {};
    UINT32 m_ispPdafRoi[4] = {0, 0, 8192, 8192};
    ka_ulo_af_pdaf_grid m_uloPdaf = {};
    UINT32 m_pdafValid = 0;
    UINT32 m_stillStatisticsArmed = 0;
    UINT32 m_aeResultProduced = 0;
    float m_totalGain = 1.0f;
    ExposureHistoryEntry *m_statisticsExposure = nullptr;
    UINT32 m_privacyOn = 0;
    UINT32 m_privacyCount = 0;
    BYTE m_aeConvergedOnce = 0;
    BYTE m_privacyRetry = 0;
    UINT32 m_privacyDetection = 0;

    // Results.
    ka_ulo_ae_input m_aeInput = {};
    ka_ulo_ae_sensor_descriptor m_sensorDescriptor = {};
    INT32 m_aeFeatureSwitches[6] = {0, 0, 0, 0, 1, 1};
    INT32 m_aeLimits[8] = {-1, -1, -1, -1, -1, -1, 0, 3};
    ka_ulo_gbce_input m_gbceInput = {-1, -1, 0, 0.0f, 0};
    const ka_ulo_gbce_output *m_gbceResult = nullptr;
    // The tone-curve override works on this copy: the library's curve stays the library's.
    ka_ulo_gbce_output m_gbceCopy = {};
    float *m_gbceCopyTables[3] = {};
    UINT32 m_gbceCopyCapacity = 0;
    UINT32 m_toneCurveOverride = 0;
    float m_toneCurveExponent = 1.0f;
    void *m_scdResult = nullptr;
    ka_ulo_awb_output m_awbCopy = {1.0f, 1.0f, 1.0f, 1.0f, 6500, 1.0f};
    ka_ulo_sa_output m_saCopy = {};
    UINT32 m_awbCopySwitch = 1;
    UINT32 m_awbMode = 0;
    UINT32 m_colourTemperatureNow = 6500;
    UINT32 m_uloRunEnabled[3] = {1, 1, 1}; // AF, AE, AWB
    UINT32 m_gbceEnabled = 1;
    UINT32 m_dsdEnabled = 0;
    UINT32 m_paSaEnabled = 1;
    UINT32 m_sceneGate = 0;
    UINT32 m_afLocked = 0;
    UINT32 m_afLockPending = 0;
    UINT32 m_afLockRequested = 0;
    UINT32 m_afState = 4;
    UINT32 m_lensPosition = 100;
    UINT32 m_lensShown = 100;
    UINT32 m_aeLockRequested = 0;
    UINT32 m_aeLockPending = 0;
    UINT32 m_aeLocked = 0;
    UINT32 m_awbLockRequested = 0;
    UINT32 m_awbLockPending = 0;
    UINT32 m_awbLocked = 0;
    UINT32 m_regionRequest = 0;
    UINT32 m_regionSettled = 0;
    // The library inputs of the focus, white-balance, scene and adaptor runs, kept from frame to frame.
    ka_ulo_af_input m_afInput = {};
    ka_ulo_awb_input m_awbInput = {0, 0, nullptr, nullptr, -1.0f};
    ka_ulo_dsd_input m_dsdInput = {};
    ka_ulo_pa_input m_paInput = {};
    // Whether a white-balance result of the 3A library has been taken since the controller was made, and the
    // nominal exposure the pre-stream colour step reads the characterisation's black levels at.
    bool m_awbResultTaken = false;
    ka_ulo_ae_exposure_params m_seedExposure = {};
    ka_ulo_sa_input m_saInput = {nullptr, nullptr, -1.0f};
    // The head of the last focus result; the shading input and the stabilisation read it.
    ka_ulo_af_output m_afHead = {};
    UINT64 m_lensSentTimeUs = 0;
    UINT32 m_focusMode = 0; // 7: a lens position fixed by the application
    UINT32 m_holdLensOnStatus4 = 0;
    UINT32 m_lensControlWord = 0;
    UINT32 m_completionCct = 0;
    UINT32 m_completionMask = 0;
    UINT32 m_aeResultExists = 0;
    UINT32 m_multiFrameWord = 0;
    UINT32 m_lastFlicker = 0;
    UINT32 m_flickerChanged = 0;
    UINT32 m_lastAppliedIso = 0;
    UINT32 m_lastAppliedTime = 0;
    UINT32 m_lastExposure100ns = 0;
    // Bit value 2: the application set the exposure by hand (the camera-control exposure request).
    UINT32 m_exposureControlFlags = 0;
    UINT32 m_exposureSends = 0;
    BYTE m_stretchLevel = 0;
    UINT32 m_forcedFrameRate = 0;
    UINT32 m_gainChanged = 0;
    UINT32 m_gainChangedEnable = 0;
    UINT32 m_exposureHold = 0;
    ka_ulo_ae_flash m_flashNow = {};
    UINT32 m_flashBypass = 0;
    UINT32 m_manualIsoLock = 0;
    UINT32 m_captureCommand = 0;
    // A multi-frame still's tuning holds the 3A run on its last results (SelectStillTuning sets and clears it).
    UINT32 m_stillHold = 0;

    // Per-frame step.
    UINT32 m_frameCounter = 0xFFFFFFFF;
    UINT32 m_streamState = 0;
    UINT32 m_dropRate = 0;
    UINT32 m_skip3AOnce = 0;
    UINT32 m_3aRan = 0;
    INT64 m_averageTicks = 0;
    INT64 m_stepDurationMs = 0;
    INT64 m_stepStart = 0;
    INT32 m_orientationValue = 0;
    // Whether the frame being stepped took its statistics slot.
    bool m_slotTaken = false;
    // Per-frame step pieces: one-shot white balance, region settle, still and scheduled frames.
    UINT32 m_wbCountdownLength = 3;
    UINT32 m_wbCountdownPending = 0;
    UINT32 m_wbCountdownFrames = 0;
    UINT32 m_manualCct[2] = {};
    UINT32 m_settleCounter = 0;
    UINT32 m_regionFocusDone = 0;
    UINT32 m_aeRegionLock = 0;
    UINT32 m_capturePending = 0;
    UINT32 m_scheduledExposureMode = 0;
    UINT32 m_stillCommandsRun = 0;
    // Bin of the luminance histogram at the RGB-IR percentile target, from the last statistics.
    UINT32 m_rgbIrPercentile = 0;
    // Frames left of a still capture's countdown (commands 5 and 6 hold the statistics back meanwhile).
    UINT32 m_stillCountdown = 0;
    UINT32 m_tnrTriggerValue = 0;
    // The focus mode a tracked region replaced (it switches focus to mode 4).
    UINT32 m_focusModeBeforeRegion = 0;
    // The capture exposure: the manual lens position handed to focus while the focus mode is 7.
    ka_ulo_af_manual m_captureLens = {};
    // RGB-IR: the IR colour grids of the last PA result, which the next statistics decoding takes the infrared share
    // off with, and the decoded IR grid (the ISP-control layer's holder and the library's view of it).
    const ka_ulo_pa_color_grids *m_paRgbIrGrids = nullptr;
    ka_isp_vyr_ir_grid m_ispIrGrid = {};
    ka_ulo_grid16 m_uloIrGrid = {};

    // Stream start and stop.
    UINT32 m_streamConfig[kStreamConfigWords] = {};
    UINT32 m_afRestart = 0;
    UINT32 m_lastLensSent = 0;
    INT32 m_frameDurationUs = -1;
    std::atomic<UINT32> m_highFrameRate{0};
    UINT32 m_afFrameUse = 0;
    UINT32 m_ispNotification = 0;
    UINT32 m_aePriority = 1;
    UINT32 m_fixedFrameRate = 0;
    UINT32 m_variableFrameRate = 0;
    UINT32 m_rgbIrState = 0;
    UINT32 m_sensorModeWord = 0;
    UINT32 m_sensorModeClass = 0;
    BYTE m_binning[2] = {1, 1};
    UINT32 m_cropSize[2] = {};
    UINT32 m_modeOutputSize[2] = {};
    UINT16 m_statsWindow[4] = {};
    BYTE m_statsWindowScale[4] = {};
    UINT16 m_windowBlock[6] = {};
    UINT64 m_flashTimestamps[3] = {};
    UINT32 m_flashTimestampIndex = 0;
    // Stream formats and the output format code.
    StreamFormatEntry m_formatCurrent[2] = {};
    UINT32 m_formatModes[kFormatModeKinds] = {};
    UINT32 m_nv12Variant = 0;
    UINT32 m_jpegStill = 0;
    IMFMediaType *m_stillMediaType = nullptr;
    UINT32 m_ispUpdatePending = 0;
    UINT32 m_dvsActive = 0;
    UINT32 m_readyWord = 0;
    UINT32 m_driverEventControl = 0;
    UINT32 m_stillDvs = 0;
    // The two work buffers the controller frees at release.
    BYTE *m_workBuffers[2] = {};
    // The statistics descriptor a stream start takes from outside (its address, size and count), kept apart from
    // the controller's own.
    UINT64 m_externalStats = 0;
    UINT32 m_externalStatsSize = 0;
    UINT32 m_externalStatsCount = 0;
    // 3A control interfaces.
    bool HasLongExposureModule() const;
    ka_mkn *FaceMakerNoteContainer() const override
    {
        return m_makerNote;
    }
    Ci3AInterfaceState m_ifState;
    IUnknown *m_ownerUnknown = nullptr;

  private:
    void Construct(IClassCallback *const *callbacks);
    // The frame's statistics slot, consumed once whatever way the frame leaves the step.
    void ConsumeFrameSlot();
    // The capture exposure's pieces: the focus and AE runs, the modes re-applied from the controller's words, the
    // request's items applied.
    struct CaptureSettings;
    void SaveCaptureSettings(CaptureSettings *saved) const;
    void RestoreCaptureSettings(const CaptureSettings &saved);
    bool RunCaptureFocus(INT32 *lens);
    // AE under the main lock; into the step, when given, go the result's head and its first exposure.
    const ka_ulo_ae_results *RunCaptureAe(SensorSettingsStep *step);
    void KeepStepExposure(const ka_ulo_ae_results &ae, SensorSettingsStep *step);
    void ApplyCaptureFocusMode();
    void ApplyCaptureExposureMode();
    void ApplyCaptureLens(const CaptureRequestItem &focus);
    bool ApplyCaptureManualItems(const CaptureRequest &request);
    HRESULT SendPersistentRequest(UINT32 size, UINT64 address, UINT32 release, UINT32 existing, UINT32 *replySize,
                                  UINT64 *replyAddress);
    HRESULT AllocateStatisticsBuffers();
    void FreeStatisticsBuffers();
    void FinishFrame(bool measured);
    void FillFrameEntryFromHistory();
    // The EV compensation as the frame settings carry it: steps, the step size's flags and the EV.
    void GetEvCompensationState(UINT32 *steps, UINT64 *stepFlags, float *shift) const;
    void ApplyToneCurveOverride(const ka_ulo_gbce_output *result);
    // A control record {set, id, flags 2} with the value at its offset and, when given, the control flags word
    // (1 automatic, 2 manual) after the first value word.
    void SendDriverNotification(REFGUID set, ULONG id, UINT32 value, UINT32 valueOffset, UINT32 controlFlags = 0);
    // Stream start with a region set in capture mode 1: the region and its locks go.
    void ClearRegionForStream();
    // The stream start's 3A run: an HDR capture of a capture stream starts from it; any other stream ends the
    // HDR and low-light captures still running.
    void RunFirstUlo(UINT32 kind, UINT32 hdrRequest);
    // Publishes the stream start's settings for the frames before the first 3A step; written is the entry the first
    // run's setters filled.
    void PublishStartSettings(UINT32 written);
    const char *FrameSettingsName();
    HRESULT SendTuningTableList(ULONG id, bool first);

    MediaTypeChange m_lastChange;
    UINT32 m_mediaTypeChanges = 0;
    UINT32 m_dumpControls[4] = {};
    UINT32 m_driverNodeFlag = 0;
    UINT32 m_orientation = 0;
    UINT64 m_psysDevice = 0;
    std::atomic<UINT32> m_calls{0};
    IspStreamRecord m_streamRecord = {30, 0, 0, 0};
    float m_window[3] = {0.0f, 0.0f, 1.0f};
    IMFMediaType *m_pCurrentMediaType = nullptr;
    BYTE m_mayUseGpu = 1;
    BYTE m_gpuAvailable = 1;
    static constexpr UINT32 kGpuStillTnrFlag = 2;
    BYTE m_stillFlags[4] = {};
    // The GPU still-TNR flag as the 3A run last saw it (the run makes the TNR7 context when it comes on).
    BYTE m_tnr7SwitchSeen = 0;
    float m_zoomValue = 1.0f;
    BYTE m_denoisePossible = 0;
    Ci3AControlState m_controls;

  public:
    // Camera intrinsics (AdvCI3AIntrinsics.cpp): the focal lengths of a record for an AF result.
    void UpdateIntrinsicsFocalLength(CameraIntrinsicsRecord *record, const ka_ulo_af_result *afResult);
    CameraIntrinsicsRecord *GetIntrinsicsRecord(UINT32 kind)
    {
        return kind < kIntrinsicsRecords ? &m_intrinsics[kind] : nullptr;
    }

  private:
    CameraIntrinsicsRecord m_intrinsics[kIntrinsicsRecords] = {};
    // Each 3A run: the enabled records take the AF result's focal lengths into the current entry's slots.
    void PublishIntrinsicsForAf(const ka_ulo_af_result *afResult);

    // Stream geometry, bracketing and trigger hooks of the stream start (AdvCI3AStream.cpp).
  public:
    // The geometry blocks of a camera configuration (sensor blocks left 0).
    static void BuildStreamGeometry(const UINT32 *config, CKernelSet::StreamGeometry *geometry);
    // The geometry of the current configuration as the face regions map through it (copied by UpdateISP).
    const CKernelSet::StreamGeometry &GetFaceGeometry() const
    {
        return m_faceGeometry;
    }
    // The exposure bracket of an HDR capture, prepared from the start's 3A run.
    virtual HRESULT PrepareEvBracketing(UINT32 useThree);
    // Ends a focus-before-capture sequence (a new stream, a time-out, a region reset): a waiting capture goes on
    // with command 1, a region focus is dropped; AF runs again when focus is available.
    virtual void FinishTriggerSequence();

  private:
    void HandGeometryToKernelSets(const UINT32 *config);
    CKernelSet::StreamGeometry m_faceGeometry = {};

    // The driver's sensor information and the extension object's setters (AdvCI3ADriverInfo.cpp).
  public:
    // The format word the ISP configuration tables are selected with.
    static constexpr UINT32 kIspConfigFormat = 96;
    UINT32 GetIspConfigFormat() const
    {
        return m_ispConfigFormat;
    }

  protected:
    bool IsToneCurveInputEnabled() const override
    {
        return m_gbceEnabled != 0;
    }

  private:
    // The extension object's setters: null without an owner or before the features register them.
    const AdvCIExtControlOps *ExtControlOps() const;
    // Reads the driver's 52-byte sensor information and applies it; false ends the drain (no extension object).
    bool ApplyDriverSensorInformation();
    // The framing window of the sensor information as the digital window (mode 0, region update 2).
    void TakeFramingWindow(const float window[3]);
    UINT32 m_ispConfigFormat = 0;

    // The sensor-settings scheduler of variable photo sequences (SensorSettingsScheduler.cpp) and what it asks of
    // the still-capture side (AdvCI3APhotoSequence.cpp).
  public:
    friend class CSensorSettingsScheduler;
    CSensorSettingsScheduler *GetSensorSettingsScheduler()
    {
        return m_sensorScheduler.get();
    }
    // The scheduler while it drives the exposures (scheduled-exposure mode on); null otherwise.
    CSensorSettingsScheduler *GetSchedulerInUse()
    {
        return m_scheduledExposureMode != 0 ? m_sensorScheduler.get() : nullptr;
    }
    // The pins' step advance of a running sequence; the new step.
    UINT32 AdvanceSensorSettingsStep();
    // What the scheduler asks of the still-capture side before a sequence's first step: whether a flash capture
    // can be taken (flash present, AE not locked, no HDR or low-light capture, flash not off, torch off), whether
    // a focus-before-capture or pre-flash sequence began (the scheduler then waits), and the capture command's
    // step on each frame it waits.
    virtual bool IsSequenceFlashCapturePossible();
    virtual bool BeginSequenceFocusOrPreFlash();
    virtual void StepSequenceCaptureCommand();

  private:
    UINT32 m_singlePhotoMode = 0;
    UINT32 m_singlePhotoTriggers = 0;
    std::atomic<BYTE> m_photoBusy{0};
    std::unique_ptr<CSensorSettingsScheduler> m_sensorScheduler;
    // ---- Still capture, manual controls, zoom, timers and the focus-before-capture sequencer
    // (AdvCI3AStillCapture.cpp, AdvCI3ATimers.cpp) ----
  public:
    // The still-capture trigger request: property header, stream index and mode (8 trigger, 256 photo sequence).
    struct StillTriggerRequest
    {
        KSPROPERTY header;
        UINT32 stream;
        INT32 mode;
    };
    void TriggerStillCapture(const StillTriggerRequest *request);
    // A single-photo trigger while HDR is enabled arms the HDR capture and its exposure bracket; else a low-light
    // capture that may start is armed.
    void StartMultiFrameCapture();
    void StartStillCapture();
    void SelectStillTuning();
    // The ready states the still tuning and the HDR mode switch read: the HDR object enabled, the low-light object
    // free to start, the multi-frame ISP ready with its memory check passed.
    bool IsHdrReady() const;
    bool IsUllReady() const;
    bool IsPlexaStateReady() const
    {
        return m_plexaReady != 0 && m_memoryCheck != 0;
    }
    void TryStartStillCapture();
    void WaitCaptureExposure();
    void StepFlashCapture();
    bool DecidePreFlash();
    bool IsPreFlashPossible() const;
    bool IsCaptureExposureReady();
    void StepPreFlash();
    void StepPostCapture();
    // The still command of a frame, called by the sensor-settings scheduler in scheduled-exposure mode.
    void StepCaptureCommand();
    void ResetRegions();
    bool ShouldTriggerStillTnr();
    bool IsPhotoSequenceStepping() const
    {
        return m_captureCommand == 6 && m_stillCountdown < 4;
    }
    void EnterPhotoSequence();
    void LeavePhotoSequence();
    // A single-photo trigger's video-control block (32 bytes, the mode word at byte 28): its photo-mode settings
    // are kept for the photo it asks for; a shorter block is refused with E_INVALIDARG and changes nothing.
    HRESULT SetPhotoConfirmation(const void *pData, ULONG length);
    UINT32 GetSinglePhotoMode() const
    {
        return m_singlePhotoMode;
    }
    UINT32 GetSinglePhotoTriggers() const
    {
        return m_singlePhotoTriggers;
    }
    // While the photo-busy byte is set a single-photo trigger is answered without reaching the driver.
    BYTE GetPhotoBusy() const
    {
        return m_photoBusy.load();
    }
    void SetPhotoBusy(BYTE busy)
    {
        m_photoBusy = busy;
    }
    // Both words of a pending capture cleared as one.
    void ClearCapturePending()
    {
        m_capturePending = 0;
        m_captureCommand = 0;
    }
    UINT32 GetCaptureCommand() const
    {
        return m_captureCommand;
    }
    // Set by a manual exposure or white-balance control, cleared by a scene mode.
    UINT32 GetControlsChanged() const
    {
        return m_controlsChanged;
    }
    UINT32 GetCapturePending() const
    {
        return m_capturePending;
    }
    UINT32 GetPreFlashNeeded() const
    {
        return m_preFlashNeeded;
    }
    UINT32 GetExposureWaitCounter() const
    {
        return m_exposureWaitCounter;
    }
    UINT32 GetFlashStepCounter() const
    {
        return m_flashStepCounter;
    }
    // The still condition the still tuning chose (0 none, 1 and 2 multi-frame, 3 still TNR, 4 HDR) is the
    // still-denoise mode word the transform reads: the still request's frame count, the still pin's GPU TNR7 switch
    // and a failed multi-frame capture's retry follow it. It is chosen on the 3A thread and read on the callbacks'
    // and the pipeline's. A tuning tool or a test may set it outside the still tuning.
    UINT32 GetStillDenoiseModeWord() const
    {
        return m_stillCondition.load(std::memory_order_relaxed);
    }
    void SetStillDenoiseModeWord(UINT32 condition)
    {
        m_stillCondition.store(condition, std::memory_order_relaxed);
    }
    // A still TNR burst the still pin has finished: a still TNR tuning (condition 3) returns to the normal one.
    void EndStillTnrBurst()
    {
        UINT32 stillTnr = 3;
        (void)m_stillCondition.compare_exchange_strong(stillTnr, 0, std::memory_order_relaxed);
    }
    // When the last multi-frame ISP still was started (microseconds; taken with the timing switch and setting 115
    // on), 0 before.
    UINT64 GetMultiFrameIspTimeUs() const
    {
        return m_plexaTimeUs;
    }
    // Whether the multi-frame ISP still reached the still pin within a second of its start (written by the pin).
    BYTE GetMultiFrameInTime() const
    {
        return m_multiFrameInTime.load(std::memory_order_relaxed);
    }
    void SetMultiFrameInTime(BYTE inTime)
    {
        m_multiFrameInTime.store(inTime, std::memory_order_relaxed);
    }
    // The frames of a still TNR burst: the trigger count of the last still-TNR trigger test.
    UINT32 GetStillTnrFrameCount() const
    {
        return m_stillTnrFrameCount;
    }
    // A burst length set outside the trigger test (a tuning tool's, a test's).
    void SetStillTnrFrameCount(UINT32 count)
    {
        m_stillTnrFrameCount = count;
    }
    // A conversion of the next still to full-range BT.601 (the JPEG range): the enable flag stays, the one-shot flag
    // is taken by the still pin when it converts.
    void SetFullRangeRequest(BYTE enable, BYTE once)
    {
        m_fullRangeEnable.store(enable, std::memory_order_relaxed);
        m_fullRangeOnce.store(once, std::memory_order_relaxed);
    }
    bool IsFullRangeRequested() const
    {
        return m_fullRangeEnable.load(std::memory_order_relaxed) != 0 &&
               m_fullRangeOnce.load(std::memory_order_relaxed) != 0;
    }
    void ClearFullRangeOnce()
    {
        m_fullRangeOnce.store(0, std::memory_order_relaxed);
    }
    BYTE GetFullRangeOnce() const
    {
        return m_fullRangeOnce.load(std::memory_order_relaxed);
    }
    // The frame-skip flag of a burst capture that skips frames while it collects its own (no capture of this system
    // sets it): the transform's multi-frame bookkeeping reads it.
    BYTE GetFrameSkipFlag() const
    {
        return m_frameSkipFlag.load(std::memory_order_relaxed);
    }
    void SetFrameSkipFlag(BYTE flag)
    {
        m_frameSkipFlag.store(flag, std::memory_order_relaxed);
    }
    // The mode word of the current sensor mode's record (0 before a record was read); a low-light capture may take
    // the still road's frames only in the mode whose word is 0.
    UINT32 GetSensorModeInfo() const
    {
        return m_sensorModeWord;
    }
    UINT32 GetStillCountdown() const
    {
        return m_stillCountdown;
    }
    UINT32 GetScheduledExposureMode() const
    {
        return m_scheduledExposureMode;
    }
    UINT32 GetPhotoSequenceActive() const
    {
        return m_photoSequenceActive;
    }
    // The words the command machine decides on, set by the flash and torch controls, the AE run and the tests.
    void SetFlashState(UINT64 capability, UINT32 flashMode, UINT32 torchState)
    {
        m_flashCapability = capability;
        m_flashMode = flashMode;
        m_torchState = torchState;
    }
    void SetCurrentFlashStatus(UINT32 status, UINT8 power)
    {
        m_flashNow.status = status;
        m_flashNow.power = power;
    }
    void SetStatisticsExposureCount(UINT32 count)
    {
        m_statsExposureCount = count;
    }
    void SetFocusAvailability(UINT32 available)
    {
        m_focusAvailable = available;
        m_focusAvailableCopy = available;
        m_afEnable = available;
        m_sequencer.enabled = available;
    }
    UINT32 GetAfEnable() const
    {
        return m_afEnable;
    }

    // Manual controls: out-of-range values leave the stored control as it was. `pLocked` receives the control's
    // lock word; a locked control is only stored.
    HRESULT SetWhiteBalanceControl(const CameraControlBlock *block, UINT32 *pLocked);

    // Zoom: level 1 (no zoom) to 61 (1/16 of the view); mode 2 moves towards the level a step per frame.
    HRESULT SetZoomLevel(INT32 level);
    UINT32 StepSmoothZoom(INT32 slow);
    void ApplyZoomRatio(float ratio);
    void UpdateZoomRegions(INT32 level);
    struct SmoothZoom
    {
        float target;
        float previous;
        float current;
        UINT32 state;
    };
    const SmoothZoom &GetSmoothZoom() const
    {
        return m_smoothZoom;
    }
    float GetZoomRatio() const
    {
        return m_zoomRatio;
    }
    UINT32 GetZoomChanged() const
    {
        return m_zoomChanged;
    }
    void SetFrameDuration(INT32 fixed);

    // Timers and completion reports.
    void OnTimer0() override;
    void OnTimer2() override;
    // The 32-byte notification: colour temperature at 16, completion mask at 24.
    static constexpr UINT32 kNotificationBytes = 32;
    void SendUpdateNotificationBlock(const BYTE *block);
    // The frame's completions: a settled region (bit 1) ends timer 1, a finished region (bit 3) timer 2; the
    // mask goes out in one notification.
    void ReportCompletions();
    // The focus-before-capture sequencer.
    struct FocusSequencer
    {
        std::atomic<UINT32> active{0};
        UINT32 regionFocus = 0;
        UINT32 captureWaiting = 0;
        UINT32 enabled = 0;
        UINT32 started = 0;
        UINT32 savedAfFrameUse = 0;
        UINT32 longFocusCountdown = 0;
        UINT32 restartCountdown = 0;
        UINT32 assist = 0;
        CAdvCI3A *owner = nullptr;
    };
    struct AssistLight
    {
        CAdvCI3A *owner = nullptr;
        UINT32 lightOn = 0;
        UINT32 retryCount = 0;
    };
    UINT32 StartFocusBeforeCapture(FocusSequencer *sequencer);
    UINT32 StartRegionFocus(FocusSequencer *sequencer);
    UINT32 StartPendingFocus(FocusSequencer *sequencer);
    UINT32 BeginTriggerSequence(FocusSequencer *sequencer);
    UINT32 EndTriggerSequence(FocusSequencer *sequencer);
    void StepTriggerSequencer(FocusSequencer *sequencer);
    bool IsFocusNeeded(const FocusSequencer *sequencer) const;
    // record {owner, enable word, counter word}.
    struct StabilityRecord
    {
        CAdvCI3A *owner;
        UINT32 enable;
        UINT32 counter;
    };
    bool IsExposureStable(StabilityRecord *record);
    HRESULT SetAssistLight(AssistLight *light, UINT32 on);
    void MaybeAssistLight(AssistLight *light);
    FocusSequencer &Sequencer()
    {
        return m_sequencer;
    }
    AssistLight &GetAssistLight()
    {
        return m_assistLight;
    }
    // The AF state the sequencer waits on (2 searching, 3 converged, 4 idle).
    virtual UINT32 CurrentAfState() const
    {
        return m_afState;
    }
    UINT32 GetAfRequest() const
    {
        return m_afRequest;
    }
    // What the sequencer and the timer handlers read and the controls set.
    struct StillWords
    {
        UINT32 assistCapability = 0;
        UINT32 fixedFocus = 0;
        UINT32 focusAssist = 0;
        UINT32 assistRetry = 0;
        UINT32 assistLightUsed = 0;
        UINT32 runRequest = 0;
        UINT32 stabilityWait = 0;
        UINT32 afFlashWord = 2;
    };
    StillWords &Still()
    {
        return m_still;
    }
    CameraControlFields &MutableCameraControls()
    {
        return m_cameraControls;
    }

    // Sensor-driver configuration from the tuning file's camera record (u32 flags, then the words it names).
    void SetCameraRecord(const UINT32 *words, UINT32 count);
    // The camera record read from the loaded tuning file's record set (none without one).
    void LoadCameraRecord();
    const std::vector<UINT32> &GetCameraRecord() const
    {
        return m_cameraRecord;
    }
    HRESULT SendSensorDriverConfig();
    HRESULT ApplyCmcCameraRecord();
    HRESULT SetSensorDrvConfiguration();
    HRESULT SendU32Property(REFGUID set, ULONG id, UINT32 value);
    // The list of a driver table's group as the driver takes it ({u32 count, entries}); E_INVALIDARG for a group
    // whose count runs past the table's entries.
    static HRESULT BuildTuningTableList(const TuningDriverTable *table, bool first, std::vector<BYTE> *list);
    static UINT32 IsoMaskForRange(UINT32 minimum, UINT32 maximum);
    void GetIsoRange(UINT32 *minimum, UINT32 *maximum) const
    {
        *minimum = m_isoRange[0];
        *maximum = m_isoRange[1];
    }
    UINT32 GetFocusRangeMinimum() const
    {
        return m_focusRange[0];
    }
    UINT32 GetFocusRangeMaximum() const
    {
        return m_focusRange[1];
    }
    static float EaseCoordinate(float target, float current, float window, UINT32 enabled);
    // Special sensors: one AE run whose exposure goes to the sensor at once.
    void RunExposureMeasurement();
    // The crop offset of an intrinsics record grows by (dx, dy) scaled by the record's crop scale.
    static void AddIntrinsicsCropOffset(CameraIntrinsicsRecord *record, UINT16 dx, UINT16 dy);

  protected:
    // The sensor-settings scheduler's side of a still capture (AdvCI3APhotoSequence.cpp).
    virtual void SchedulerStartCapture();
    virtual void SchedulerFlashCaptureDone(UINT32 frameNumber);
    virtual void SchedulerResumeAfterFlash(UINT32 frameNumber);
    virtual const ka_ulo_ae_results *SchedulerAeResult();
    virtual void SchedulerStartSequence();
    virtual void SchedulerSetHdr(UINT32 enable);
    UINT32 CurrentStatisticsFrame() const
    {
        return m_currentStatistics != nullptr ? m_currentStatistics->frameNumber : m_currentFrameId;
    }
    UINT32 m_hdrRun = 0; // a bracketed (HDR) still capture runs
    // The still condition the HDR path asks for (0 none, 1 HDR, 2 low light), the memory check of the multi-frame
    // ISP and its readiness.
    UINT32 m_stillConditionRequest = 0;
    UINT32 m_memoryCheck = 0;
    UINT32 m_plexaReady = 0;

  private:
    StillTriggerRequest m_triggerRequest = {};
    UINT32 m_triggerWords[2] = {};
    UINT32 m_exposureWaitCounter = 0;
    UINT32 m_flashStepCounter = 0;
    UINT32 m_flashStepFlags[3] = {};
    UINT32 m_flashRestart = 0;
    UINT32 m_preFlashNeeded = 0;
    UINT32 m_preFlashRun = 0;
    UINT32 m_stillHoldDone = 0;
    std::atomic<UINT32> m_stillCondition{0};
    UINT32 m_useCaseSubKey = 0;
    // The multi-frame ISP timing switch and the time stamp (microseconds) the still tuning takes with it.
    UINT32 m_plexaTiming = 0;
    UINT64 m_plexaTimeUs = 0;
    std::atomic<BYTE> m_multiFrameInTime{0};
    std::atomic<BYTE> m_fullRangeEnable{0};
    std::atomic<BYTE> m_frameSkipFlag{0};
    std::atomic<BYTE> m_fullRangeOnce{0};
    UINT32 m_stillTnrFrameCount = 0;
    UINT32 m_photoSequenceActive = 0;
    UINT32 m_savedAeFlashMode = 2;
    UINT32 m_afRequest = 0;
    UINT32 m_savedAfRequest = 0;
    UINT32 m_manualExposure100ns = 0;
    UINT32 m_focusPending = 0;
    UINT32 m_lockWords[3] = {}; // exposure, focus, white balance
    UINT32 m_controlsChanged = 0;
    SmoothZoom m_smoothZoom = {1.0f, 1.0f, 1.0f, 0};
    UINT32 m_zoomChanged = 0;
    UINT32 m_zoomModeWord = 1;
    UINT32 m_zoomRegion[4] = {};
    // The zoom region as the AE input's metering window (left, top, right, bottom, normalised).
    const int32_t *ZoomWindow() const
    {
        return reinterpret_cast<const int32_t *>(m_zoomRegion);
    }
    FocusSequencer m_sequencer;
    AssistLight m_assistLight;
    StillWords m_still;
    StabilityRecord m_stability{this, 1, 0};
    std::vector<UINT32> m_cameraRecord;
    UINT32 m_isoRange[2] = {100, 3200};
    UINT32 m_focusRange[2] = {0, 1023};
    UINT32 m_cmcSendFailed = 0;
    UINT32 m_cmcRows[5][5] = {};
    // ---- end of still capture ----
    // ---- Stabilisation per stream, exposure bracketing, motion samples and intrinsics configuration
    // (AdvCI3ADvsStream.cpp, AdvCI3AMotion.cpp, AdvCI3AIntrinsics.cpp) ----
  public:
    struct GyroSample
    {
        UINT64 time; // seconds of the high-resolution clock
        float x, y, z;
    };
    struct AccelerometerSample
    {
        UINT64 time;
        float x, y, z;
        UINT64 frameTime;
    };
    struct DeviceMotionRecord
    {
        UINT64 frameTime;
        UINT32 value;
        UINT64 frameTimeAgain;
    };
    static constexpr UINT32 kMaxBrackets = 5;
    struct BracketingRecord
    {
        UINT32 count;
        ka_ulo_ae_sensor_params sensor[kMaxBrackets]; // only the first six words are sent
        ka_ulo_ae_exposure_params params[kMaxBrackets];
        UINT32 iso[kMaxBrackets];
        float ev[kMaxBrackets];
        UINT32 cursor;
    };
    // The motion collectors: E_FAIL without the HID service or the sensor they read.
    HRESULT CollectAccelerometerSamples(UINT64 frameTime);
    HRESULT CollectDeviceMotion(UINT64 frameTime);
    HRESULT CollectGyroSamples(UINT64 startTime, UINT64 endTime);
    // The sensor of the DVS motion mode: 1 for mode 1, 2 for mode 2, 0 for mode 16, 3 (none) otherwise.
    UINT32 GetMotionSensorIndex() const;
    const DvsMotionBlock &GetMotionBlock() const
    {
        return m_motionBlock;
    }
    // With stabilisation active and a motion mode of 1, 2 or 16: waits (at most 30 s) for the mode's sensor; a
    // sensor that does not come turns the motion mode off.
    HRESULT WaitForDvsMotionSensor();
    // Follows a framing region {left, top, right, bottom}: eased towards it, kept while every edge moved less than
    // 20, and a crop window {x, y, width, height} of the frame's aspect derived from it.
    void TrackFramingRegion(const INT32 region[4], UINT32 width, UINT32 height);
    const INT32 *GetFramingRegion() const
    {
        return m_framingRegion;
    }
    const INT32 *GetFramingWindow() const
    {
        return m_framingWindow;
    }
    const GyroSample *GetGyroSamples() const
    {
        return reinterpret_cast<const GyroSample *>(m_gyroSamples);
    }
    const AccelerometerSample *GetAccelerometerSamples() const
    {
        return reinterpret_cast<const AccelerometerSample *>(m_accelerometerSamples);
    }
    const DeviceMotionRecord *GetDeviceMotionRecord() const
    {
        return reinterpret_cast<const DeviceMotionRecord *>(m_deviceMotion);
    }
    // Intrinsics records: a handle on the characterisation, its release, and the per-stream configuration that
    // publishes the stream's 48-byte block.
    HRESULT CreateIntrinsics(CameraIntrinsicsRecord *record, const ka_cmc *cmc);
    // The phase-detection mode a characterisation gives: 2 with its PDAF pixel layout (record 30), else 0.
    static UINT32 PdafModeFor(const ka_cmc *cmc);
    void DestroyIntrinsics(CameraIntrinsicsRecord *record);
    void ConfigureStreamIntrinsics(UINT32 kind, bool useFirstModeBlock);
    // Stabilisation of stream kinds 0 to 4.
    virtual HRESULT SetDvsStreamGeometry(UINT32 kind, const UINT32 inputSize[2], const UINT32 outputSize[2],
                                         UINT32 stabilise, const UINT32 window[4]);
    virtual void RunDvsForStream(UINT32 kind, UINT32 reset, UINT32 value, UINT64 timestamp);
    void UpdateDvsForStream(const CKernelSet *kernelSet, UINT32 kind, UINT32 value, UINT64 timestamp, UINT32 stabilise,
                            const UINT32 window[4]) override;
    // Exposure brackets: E_FAIL once every bracket was applied.
    HRESULT SendBracketExposure();
    void ApplyNextBracket();
    // A bracket the AE could not meter (one exposure for every EV) takes that exposure scaled by each EV.
    static void SpreadUnmeteredBracket(BracketingRecord *record);
    const BracketingRecord &GetBracketing() const
    {
        return m_bracketing;
    }
    const DvsConfiguration &GetDvsConfiguration() const
    {
        return m_dvsConfiguration;
    }
    UINT32 GetDvsResetDone(UINT32 kind) const
    {
        return kind < kDvsStreamKinds ? m_dvsResetDone[kind] : 0;
    }
    UINT32 GetDvsRunPending(UINT32 kind) const
    {
        return kind < kDvsStreamKinds ? m_dvsRunPending[kind] : 0;
    }
    double GetClockFrequency() const
    {
        return m_clockFrequency;
    }

  protected:
    // The resolution record of a kernel set for a stream kind (null without one).
    virtual const ka_isp_vyr_resolution_info *GetDvsResolution(const CKernelSet *kernelSet, UINT32 kind) const;
    DvsMotionBlock m_motionBlock = {};
    UINT64 m_gyroPreviousEnd = 0;
    double m_clockFrequency = 0.0;
    CRITICAL_SECTION m_dvsLock;
    DvsConfiguration m_dvsConfiguration = {};
    UINT32 m_dvsResetDone[kDvsStreamKinds] = {};
    UINT32 m_dvsRunPending[kDvsStreamKinds] = {};
    UINT32 m_dvsScaledInputHeight = 0;
    UINT32 m_dvsCropY = 0;
    float m_readoutFactor = 1.0f;
    UINT32 m_modePixelClockHz = 0; // the sensor mode's pixel clock as the driver gives it
    UINT32 m_digitalWindowPending = 0;
    BracketingRecord m_bracketing = {};
    INT32 m_framingRegion[4] = {};
    INT32 m_framingWindow[4] = {};
    // ---- end of stabilisation, bracketing, motion samples and intrinsics ----

    // ---- Tuning control (AdvCI3ATuningControl.cpp) ----
  public:
    STDMETHODIMP GetTuningValue(const GUID *pId, UINT32 *pValue) override;
    STDMETHODIMP SetTuningValue(const GUID *pId, UINT32 value) override;
    STDMETHODIMP ReloadTuning(BSTR nvmFileName, const CAdvCISensorInfo *pTuningRecord) override;
    STDMETHODIMP GetDumpFileName(const GUID *pKind, BSTR *pName) override;
    STDMETHODIMP GetMakerNote(Ci3ABufferDescriptor *pBuffer) override;
    STDMETHODIMP SetExposureParameters(const UINT32 *pValues) override;
    STDMETHODIMP GetSensorExposure(UINT16 *pExposure) override;
    STDMETHODIMP SetStatisticsWindow(const Ci3AStatisticsWindow *pWindow) override;
    STDMETHODIMP GetRawHeader(Ci3ABufferDescriptor *pBuffer, UINT32 width, UINT32 height) override;
    // The maker-note and raw dump files of a capture, as the switches ask.
    virtual void DumpCaptureFiles(INT64 timeStamp, UINT32 frameNumber);
    // Adds the 40-byte raw-image header (record 256) for the format (0 keeps the stored raw format) and hands
    // out the serialised container; the bytes stay the container's.
    virtual HRESULT BuildRawHeader(Ci3ABufferDescriptor *pOut, UINT32 width, UINT32 height, UINT32 format);
    virtual void ResetMakerNote();
    // Reads an NVM image from a file into the controller's NVM object.
    HRESULT LoadNvmFromFile(const WCHAR *fileName);
    // A new NVM image from a file while the camera runs: the instances built from it (mask 13) are rebuilt, the
    // others keep running.
    HRESULT ReloadNvm(const WCHAR *fileName);
    // The 40-byte raw-image header record for a format, width and height.
    static void FillRawHeaderRecord(BYTE record[40], UINT32 width, UINT32 height, UINT32 format);
    void SetRawFormat(UINT32 format)
    {
        m_rawFormat = format;
    }
    UINT32 GetTuningReloadWord() const
    {
        return m_tuningReload;
    }
    ka_mkn *GetMakerNoteContainer() const
    {
        return m_makerNote;
    }

  private:
    UINT32 m_makerNoteDump = 0;
    UINT32 m_rawDump = 0;
    UINT32 m_spareTuningWord = 0;
    UINT32 m_rawFormat = 0;
    UINT32 m_tuningReload = 0;
    Ci3AStatisticsWindow m_storedStatsWindow = {};
    WCHAR m_rawDumpFileName[MAX_PATH] = {};
    WCHAR m_makerNoteDumpFileName[MAX_PATH] = {};
    // The raw dump's source and destination under the camera data folder.
    void DumpRawCapture(const char *name);
    void DumpMakerNote(const char *name, INT64 timeStamp, UINT32 frameNumber);
    // ---- end of tuning control ----

    // ---- Control paths into the still-capture side: focus starts, exposure measurement, frame duration, zoom
    // and the digital window (AdvCI3AControlHandlers.cpp, AdvCI3AControlRequests.cpp) ----
  public:
    // Special cameras, and sensor kind 7, in use case 4 take a control's exposure at once.
    bool MeasuresExposureAtOnce() const;
    UINT32 GetWindowChanged() const
    {
        return m_windowChanged;
    }
    UINT32 GetLastWindowMode() const
    {
        return m_lastWindowMode;
    }
    UINT32 GetVariableFrameRate() const
    {
        return m_variableFrameRate;
    }
    const StillTriggerRequest &GetTriggerRequest() const
    {
        return m_triggerRequest;
    }

  private:
    UINT32 m_windowChanged = 0;
    UINT32 m_lastWindowMode = 0;
    // ---- end of control paths into the still-capture side ----

    // ---- stream configuration and the digital window's crop of the stabilised streams ----
  public:
    // A stream the MFT configures: configuration is a stream configuration of kStreamConfigWords words (the
    // layout OnStreamStart takes); mediaType and value/flag go to the stream's format entry.
    void ConfigureStream(const UINT32 *configuration, IMFMediaType *mediaType, UINT32 kind, UINT64 time, UINT32 value,
                         BYTE flag, UINT32 stillFlag, UINT32 previewFlag, UINT32 lastFlag);
    // The stream configuration ConfigureStream last kept for a stream kind (0 to 4), or null.
    const UINT32 *GetConfiguredStream(UINT32 kind) const
    {
        return kind < kConfiguredStreamKinds ? m_configuredStreams[kind] : nullptr;
    }
    // window {origin x, origin y, size}, inputSize {width, height}, crop {left, top, right margin, bottom margin}.
    void UpdateDvsCropWindow(const float *window, const UINT32 inputSize[2], const UINT32 crop[4], UINT32 kind);
    const UINT32 *GetDvsCropRect(UINT32 kind) const
    {
        return kind < kDvsStreamKinds ? m_dvsCropRect[kind] : nullptr;
    }
    UINT32 GetDvsCropChanged() const
    {
        return m_dvsCropChanged;
    }

  private:
    static constexpr UINT32 kConfiguredStreamKinds = 5;
    UINT32 m_configuredStreams[kConfiguredStreamKinds][kStreamConfigWords] = {};
    UINT32 m_dvsCropRect[kDvsStreamKinds][4] = {};
    UINT32 m_dvsCropChanged = 0;
    // ---- end of stream configuration and the digital window's crop ----
};
