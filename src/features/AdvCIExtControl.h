// Control interface of the 3A extension object, handed to the transform's clients through IAdvCIExtension.
#pragma once

#include <platform/com.h>
#include <platform/d3d11.h>
#include <platform/ks.h>
#include <platform/sync.h>

#include <vector>

// Slots 3 to 17 after the IUnknown ones: scene mode and control presets through the 3A controller, the driver's
// boolean control, mode word and device switch, four reserved slots and the deleting destructor.
struct IAdvCIExtControl : public IUnknown
{
    STDMETHOD(GetSceneMode)(UINT32 *pMode) = 0;
    STDMETHOD(SetSceneMode)(UINT32 mode) = 0;
    STDMETHOD(SetControlPreset)(UINT32 preset) = 0;
    STDMETHOD(GetControlPreset)(UINT32 *pPreset) = 0;
    STDMETHOD(SetBoolControl)(UINT32 id, BOOL value) = 0;
    STDMETHOD(GetBoolControl)(UINT32 id, BOOL *pValue) = 0;
    STDMETHOD(SetMode)(UINT32 mode) = 0;
    STDMETHOD(GetMode)(UINT32 *pMode) = 0;
    STDMETHOD(Reserved11)() = 0;
    STDMETHOD(Reserved12)() = 0;
    STDMETHOD(Reserved13)() = 0;
    STDMETHOD(Reserved14)() = 0;
    STDMETHOD(SetDeviceSwitch)(UINT32 value) = 0;
    STDMETHOD(GetDeviceSwitch)(BOOL *pValue) = 0;
    virtual ~IAdvCIExtControl() = default;
};
ORVEX_DECLARE_IID(IAdvCIExtControl, 0x826230C0, 0xDB5C, 0x43D3, 0xAE, 0x9A, 0x7E, 0x76, 0x7B, 0x06, 0xE6, 0xCB);

// The transform's own interface: hands out the 3A extension object's control interface.
struct IAdvCIExtension : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetExtensionControl(void **ppv) = 0;
};
ORVEX_DECLARE_IID(IAdvCIExtension, 0xE3AA60BE, 0x6C7C, 0x4CBF, 0x8C, 0x76, 0xAB, 0xE3, 0x44, 0x32, 0xF8, 0x17);

class CAdvCI3A;
class CAdvCIFace;
class CAdvCIObject;
class CAdvCIYoqa;
class CAdvCITnr7us;
class CAdvCIHDR;
class CAdvCIULL;
struct FaceFrameInfo;
struct CAdvCISensorInfo;
struct Ci3ABufferDescriptor;
class CIspSettingsQueue;
class CMediaBufferCache;
struct FeatureBufferLockOps;
struct IMFMediaType;
struct IMFSample;

// The 3A control function table the transform hands to its clients: the extension object as context, then twenty
// entry points, each taking the context first (E_POINTER for a null one) and returning the control's result.
struct Ci3AControlFunctionTable
{
    void *context;
    HRESULT (*GetExposureCompensation)(void *context, float *pEv);
    HRESULT (*SetExposureCompensation)(void *context, float ev);
    HRESULT (*GetAfMode)(void *context, UINT32 *pMode);
    HRESULT (*SetAfMode)(void *context, UINT32 mode);
    HRESULT (*GetSceneMode)(void *context, UINT32 *pMode);
    HRESULT (*SetSceneMode)(void *context, UINT32 mode);
    HRESULT (*GetFlashMode)(void *context, UINT32 *pMode);
    HRESULT (*SetFlashMode)(void *context, UINT32 mode);
    HRESULT (*GetAeMeteringMode)(void *context, UINT32 *pMode);
    HRESULT (*SetAeMeteringMode)(void *context, UINT32 mode);
    HRESULT (*GetPowerLineFrequency)(void *context, UINT32 *pMode);
    HRESULT (*SetPowerLineFrequency)(void *context, UINT32 mode);
    HRESULT (*GetBacklightCompensation)(void *context, UINT32 *pOn);
    HRESULT (*SetBacklightCompensation)(void *context, UINT32 on);
    HRESULT (*GetAeLock)(void *context, UINT32 *pLock);
    HRESULT (*SetAeLock)(void *context, UINT32 lock);
    HRESULT (*GetAfLock)(void *context, UINT32 *pLock);
    HRESULT (*SetAfLock)(void *context, UINT32 lock);
    HRESULT (*GetAwbLock)(void *context, UINT32 *pLock);
    HRESULT (*SetAwbLock)(void *context, UINT32 lock);
};
static_assert(sizeof(Ci3AControlFunctionTable) == 168, "the control function table is 168 bytes");

// Destroys a buffer cache made by the pins' side; the extension object owns the cache but does not know its type.
typedef void (*PFN_DestroyMediaBufferCache)(CMediaBufferCache *pCache);
// Builds a buffer cache for a Direct3D 11 device; null when out of memory.
typedef CMediaBufferCache *(*PFN_CreateMediaBufferCache)(ID3D11Device *pDevice);

// Camera-kind gates of the object's members (kinds are used only as numbers; 0 to 11 occur):
// A 0, 1, 2, 6 to 10; B 0, 6 to 10; C 0, 1, 2, 7 to 10 (10 only while setting 50 is off); D every kind but 2.
bool AdvCIPassesGateA(INT32 kind);
bool AdvCIPassesGateB(INT32 kind);
bool AdvCIPassesGateC(INT32 kind);
bool AdvCIPassesGateD(INT32 kind);
// The gates a kind passes as letters ("ABCD", "D", ...) into `out` (5 characters).
void AdvCIGateLetters(INT32 kind, char (&out)[5]);

// Which 3A controller the extension object builds for a camera kind and the settings 89 and 47.
enum class AdvCIControllerChoice
{
    None,
    ExternalIsp,
    Instrumented,
    LiveTuning,
    Main,
};
AdvCIControllerChoice ChooseAdvCIController(INT32 kind, DWORD instrumentFlags, DWORD liveTuning);
const char *AdvCIControllerChoiceName(AdvCIControllerChoice choice);

// The media-type payload sent with every media-type change: an aspect flag, then five stream entries.
constexpr UINT32 kAdvCIMediaTypePayloadSize = 124;

// One face as the transform reads it for the capture metadata: box in pixels of the pin's frame and a score.
struct AdvCIFaceResult
{
    UINT32 reserved;
    UINT32 left;
    UINT32 right;
    UINT32 top;
    UINT32 bottom;
    UINT32 score;
};
static_assert(sizeof(AdvCIFaceResult) == 24, "a face result entry is 24 bytes");

// The 3A extension object: the transform's clients reach it through IAdvCIExtControl; the transform and its pins
// take the 3A controller and the per-device buffer cache from it. It can be aggregated: its IUnknown goes to the
// controlling unknown, the inner one answers for the object itself.
class CAdvCIExtControl final : public IAdvCIExtControl
{
  public:
    // An object without a controller (camera kind 0), reference count 1, held by the creator. Null when out of
    // memory.
    static CAdvCIExtControl *Create();

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP GetSceneMode(UINT32 *pMode) override;
    STDMETHODIMP SetSceneMode(UINT32 mode) override;
    STDMETHODIMP SetControlPreset(UINT32 preset) override;
    STDMETHODIMP GetControlPreset(UINT32 *pPreset) override;
    STDMETHODIMP SetBoolControl(UINT32 id, BOOL value) override;
    STDMETHODIMP GetBoolControl(UINT32 id, BOOL *pValue) override;
    STDMETHODIMP SetMode(UINT32 mode) override;
    STDMETHODIMP GetMode(UINT32 *pMode) override;
    STDMETHODIMP Reserved11() override;
    STDMETHODIMP Reserved12() override;
    STDMETHODIMP Reserved13() override;
    STDMETHODIMP Reserved14() override;
    STDMETHODIMP SetDeviceSwitch(UINT32 value) override;
    STDMETHODIMP GetDeviceSwitch(BOOL *pValue) override;

    // The inner unknown of an aggregated object.
    IUnknown *GetInnerUnknown()
    {
        return &m_inner;
    }

    // The 3A controller; null for camera kinds without one (3, 4, 5, 11 and above).
    CAdvCI3A *Get3AControl() const
    {
        return m_p3AControl;
    }
    // Which controller the object built.
    AdvCIControllerChoice GetControllerChoice() const
    {
        return m_choice;
    }
    // The camera kind from the device descriptor, widened from its signed byte.
    INT32 GetCameraKind() const
    {
        return m_cameraKind;
    }

    // The buffer cache of the current Direct3D 11 device; null before a device arrives.
    CMediaBufferCache *GetMediaBufferCache();
    // Takes the cache made for a new device (null to drop it); the previous one is destroyed.
    void SetMediaBufferCache(CMediaBufferCache *pCache, PFN_DestroyMediaBufferCache pfnDestroy);
    // The application's Direct3D 11 device: the current cache goes and one for the device is built (none for a
    // null device); the TNR session and the effects object render on the device, the face detector and the
    // object tracker read GPU frames through the cache. E_OUTOFMEMORY when the new cache could not be built; the
    // object then has no cache.
    // lockOps: how the face detector and the object tracker lock a GPU frame through the cache (null: they lock
    // frames in memory only).
    HRESULT SetD3D11Device(ID3D11Device *pDevice, PFN_CreateMediaBufferCache pfnCreate,
                           PFN_DestroyMediaBufferCache pfnDestroy, const FeatureBufferLockOps *lockOps = nullptr);

    // The source attribute flag of the filter object the transform was given.
    void SetSourceAttributeFlag(UINT32 flag)
    {
        m_sourceAttributeFlag = flag;
    }
    UINT32 GetSourceAttributeFlag() const
    {
        return m_sourceAttributeFlag;
    }
    const BYTE *GetModuleInfo() const
    {
        return m_moduleInfo;
    }
    // The 3A controller's frame-settings queue, or null without a controller or for camera kind 2.
    CIspSettingsQueue *Get3AParams() const;
    // The still pin's road to the same queue.
    CIspSettingsQueue *GetFrameSettingsQueue() const
    {
        return Get3AParams();
    }
    // The IR companion's frame-settings queue (the IR stream's), or null without a companion or for camera kind 2.
    CIspSettingsQueue *GetIr3AParams() const;
    // The pins' tuning and maker-note path: the controller's raw-capture header for a frame of the size and
    // format. Outside gate A S_OK with nothing done; E_FAIL without a controller.
    HRESULT Forward3AControl(Ci3ABufferDescriptor *pOut, UINT32 width, UINT32 height, UINT32 format);
    // Whether the controller runs an RGB-IR camera (its IR frames take no 3A).
    bool Is3AIrMode() const;
    // Whether the camera is the RGB-IR test fixture, whose preview frames skip the effects and face detection
    // (camera kind 9; "DRAVOIN" with setting 49 on; kind 10 with setting 48 on).
    bool IsDravoPhotoMode() const;

    // Streaming state for the face detector: 0 before a use case starts, 1 before it stops.
    void SetVisionStreamState(UINT32 state);
    UINT32 GetVisionStreamState() const
    {
        return m_visionStreamState;
    }
    UINT32 GetVisionStreamChanges() const
    {
        return m_visionStreamChanges;
    }
    // The vision stream's frame size, for the face detector.
    void SetVisionFrameSize(UINT32 width, UINT32 height);

    // Feature objects (AdvCIExtControlFeatures.cpp). The face detector; null when none was built.
    CAdvCIFace *GetFaceControl() const
    {
        return m_pFace;
    }
    // Takes a face detector built outside (the use-case tests' stand-in camera); the earlier one is deleted.
    void TakeFaceControl(CAdvCIFace *face);
    CAdvCIObject *GetObjectControl() const
    {
        return m_pObject;
    }
    CAdvCIYoqa *GetYoqaControl() const
    {
        return m_pYoqa;
    }
    // The GPU TNR session of the still path; null for camera kinds without a controller.
    CAdvCITnr7us *GetTnr7us() const
    {
        return m_pTnr7;
    }
    // Switches the face detector and the effects object to the video-conference use case when both exist; S_OK.
    HRESULT SetVideoConferenceUC();
    // The effects on a preview frame (gate C, else E_NOTIMPL): the effects object's answer, S_OK without one.
    HRESULT ProcessYoqaFrame(IMFSample *sample, UINT32 pin, INT64 time);
    // Whether the object tracker follows an object (its state is 1); face detection pauses then.
    bool IsObjectTrackingOn() const;
    // The controller's HDR and low-light captures; null without them or for camera kind 2.
    CAdvCIHDR *GetHdrControl() const;
    CAdvCIULL *GetUllControl() const;
    // The face detector's FD_disabled word; 1 without a face detector.
    UINT32 IsFaceDetectionDisabled() const;
    // Whether the face detector has a report to send (its report flags are set).
    bool IsFaceDetectionActive() const;
    // Whether a pin enabled face detection for the record stream (bit 1 of the per-pin flags).
    bool IsFaceDetectionEnabled() const;
    // One output frame: the face detector runs at its cadence (gate A, else E_NOTIMPL); S_OK when nothing ran.
    // vision: the vision stream's pixels of the same moment, or null.
    HRESULT RunFaceDetection(IMFSample *sample, const FaceFrameInfo &info);
    HRESULT RunFaceDetectionEx(IMFSample *sample, const FaceFrameInfo &info, const BYTE *vision);
    // The faces of the last examined frame, for the capture metadata: false without a face detector.
    bool GetFaceResults(std::vector<AdvCIFaceResult> *faces, UINT32 first, UINT32 second);
    // The transform's flash request (byte 8 bit 0: the flash fires): refused with E_FAIL while an HDR capture runs
    // or the low-light capture is active; E_NOTIMPL for a null request.
    HRESULT SetFlashControl(const BYTE *request);

    // Fills the 3A control function table with this object as context.
    void Fill3AControlTable(Ci3AControlFunctionTable *pTable);
    // Whether QueryInterface hands out the controller's control interfaces (gate A and a controller).
    bool HandsOutControlInterfaces() const;

    // The capture timestamp of a photo sequence: the first one stored while the sequence steps, else the
    // controller's own; 0 outside gate A.
    HRESULT GetCaptureTimestamp(UINT64 *pTimestamp);
    HRESULT SetCaptureTimestamp(const UINT64 *pTimestamp);
    // A new photo trigger or sequence: the next sequence stores its own first capture time.
    void Dispose();
    // The still road's multi-frame captures (HDR, then low light) on one still: S_OK without a controller (the
    // still goes on as it is); MF_E_TRANSFORM_NEED_MORE_INPUT when a capture took the frame; *ppMerged the
    // capture's photo when one is complete.
    HRESULT ProcessMultiFrameStill(IMFSample *pSample, IMFSample **ppMerged);
    // The photo quality mode (0 to 2) the application set through the object's mode word; E_POINTER for null.
    HRESULT GetQualityMode(UINT32 *pMode);
    // The controller's word the still pin hands to the EXIF item builder: its capture-mode value (0 without a
    // controller).
    UINT32 Get3AExifWord() const;
    // A new use case runs: pending work of the effects and face objects goes. Neither keeps work between frames
    // here (the effects context is made on its own serial queue and waited for by the frame run; face detection
    // runs on the frame's own call), so nothing is left to drop; the count is kept for the transform's tests.
    void FlushEffects();
    UINT32 GetEffectsFlushes() const
    {
        return m_effectsFlushes;
    }
    // The two orientation words of the stream the effects work on.
    void SetFaceOrientation(const UINT32 orientation[2]);
    void GetFaceOrientation(UINT32 orientation[2]);
    // The transform's work queue: to the controller's callbacks (not for kinds 1 and 2), then the work-queue word
    // to the driver. Gate A, else S_OK; E_POINTER without a controller.
    HRESULT SetWorkQueue(UINT32 queue, UINT32 priority);
    void SetWorkQueueWord(UINT32 word)
    {
        m_workQueueWord = word;
    }
    // Whether the controller read a non-zero driver capability word.
    bool IsDriverCapabilitySet() const;

    // What the controller hands over from the driver's control requests (AdvCIExtControlFeatures.cpp): the face
    // and tracking setters answer E_NOTIMPL outside gate A, E_FAIL when the object they need is missing, and
    // E_POINTER for a null block. block: the 12-byte face-control record {maximum faces, unused, flags}.
    HRESULT UpdateFaceControl(const BYTE *block, UINT32 flag);
    HRESULT SetFaceControlValue(UINT32 value);
    // A media type of payload slot `slot` on the platforms 13 and 14 switches face detection on from the
    // controller's face-control tuning (video enable for slots 0 and 1, still enable for slot 2, its face count)
    // while the tuning records carry no face-control entry of their own. The face-control result, or S_FALSE
    // when nothing was applied.
    HRESULT ApplyStreamFaceControl(UINT32 slot);
    HRESULT SetObjectControl(const BYTE *block);
    // The video-conferencing controls of the driver's sensor information (the value of device setting 91 and the
    // 52-byte record): E_INVALIDARG, nothing applied, without a video-conferencing object.
    HRESULT SetYoqaControls(UINT32 setting, const BYTE *controls);
    // ORs the mask into the face detector's and the effects object's feature masks when both exist.
    void MergeFaceFlags(UINT32 mask);
    // The controller's privacy state (non-zero: on) as the effects object's control bit 3.
    void SetPrivacyState(UINT32 on);
    // The driver's own change of its mode word, kept under the object's lock without sending anything; S_OK.
    HRESULT SetModeFromDriver(UINT32 mode);
    UINT32 GetModeFromDriver();

    // An output stream's new media type (and the type the application asked for): the HDR and low-light
    // captures size themselves from it, and the driver learns the stream's size and subtype in the media-type
    // payload. Slots: preview 0 (4 for the RGB-IR test fixture's photo, photo flag 2), record 1, image 2. E_FAIL
    // for any other category, nothing changed; else the driver's answer to the payload.
    HRESULT UpdateMediaType(REFGUID category, IMFMediaType *type, IMFMediaType *requested, UINT32 photoFlag,
                            UINT32 effectsFlag);
    const BYTE *GetMediaTypePayload() const
    {
        return m_mediaTypePayload;
    }

  private:
    // Construction steps after the controller: the feature objects and their libraries; E_FAIL only when a
    // library path cannot be formed (construction ends then).
    HRESULT BuildFeatureObjects(IKsControl *pDriver);
    // The last step: the GPU TNR session, whose own result becomes the construction's.
    HRESULT BuildTnrSession();
    HRESULT LoadFeatureLibrary(const WCHAR *fileName, HMODULE *module);
    void DestroyFaceObjects();
    // The device (null to drop it) to the feature objects that render on it.
    void HandDeviceToFeatures(ID3D11Device *pDevice);
    // The cache (null to drop it) to the feature objects that read GPU frames through it.
    void HandCacheToFeatures(CMediaBufferCache *pCache, const FeatureBufferLockOps *lockOps);
    void DestroyFeatureObjects();
    friend HRESULT CreateAdvCIExtControl(IAdvCIExtControl **, IKsControl *, IUnknown *, const BYTE *, const BYTE *,
                                         void *const *);
    // The non-delegating unknown: the object's own identity and count.
    class CUnknown final : public IUnknown
    {
      public:
        explicit CUnknown(CAdvCIExtControl *owner) : m_owner(owner)
        {
        }
        STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
        STDMETHODIMP_(ULONG) AddRef() override;
        STDMETHODIMP_(ULONG) Release() override;

      private:
        CAdvCIExtControl *m_owner;
    };
    CAdvCIExtControl(IUnknown *outer, INT32 cameraKind);
    ~CAdvCIExtControl() override;
    // Builds the controller the camera kind and the settings ask for; E_OUTOFMEMORY or Initialize's failure.
    HRESULT Construct(IKsControl *pDriver, const CAdvCISensorInfo *info, const BYTE *tuningBlock,
                      void *const *callbacks);
    HRESULT SendModePassThrough(UINT32 mode);

    CRITICAL_SECTION m_lock;
    IKsControl *m_pDriver = nullptr;
    bool m_driverReferenced = false;
    CAdvCI3A *m_p3AControl = nullptr;
    LONG m_refCount = 0;
    UINT32 m_mode = 0;
    INT32 m_cameraKind = 0;
    AdvCIControllerChoice m_choice = AdvCIControllerChoice::None;
    IUnknown *m_pControllingUnknown = nullptr;
    BYTE m_mediaTypePayload[kAdvCIMediaTypePayloadSize] = {};
    CUnknown m_inner{this};
    UINT32 m_workQueueWord = 0;
    UINT64 m_captureTimestamp = 0;
    UINT32 m_effectsFlushes = 0;
    UINT32 m_faceOrientation[2] = {};
    CMediaBufferCache *m_pBufferCache = nullptr;
    PFN_DestroyMediaBufferCache m_pfnDestroyBufferCache = nullptr;
    // The pins' lock table for reading GPU frames through the cache.
    const FeatureBufferLockOps *m_pBufferLockOps = nullptr;
    UINT32 m_sourceAttributeFlag = 0;
    BYTE m_moduleInfo[1212] = {};
    BYTE m_sensorMode[64] = {};
    void *m_callbacks[8] = {};
    UINT32 m_visionStreamState = 1;
    UINT32 m_visionStreamChanges = 0;
    CAdvCIFace *m_pFace = nullptr;
    CAdvCIObject *m_pObject = nullptr;
    HMODULE m_hRvkLibrary = nullptr;
    CAdvCITnr7us *m_pTnr7 = nullptr;
    CAdvCIYoqa *m_pYoqa = nullptr;
    HMODULE m_hYoqaLibrary = nullptr;
};

// The controller's sensor record from the driver's 1,212-byte module record: the identity as it lies, the graph
// naming kind as the PDAF type, the two graph directories as the tuning folders and their source word.
void ReadAdvCISensorRecord(const BYTE *record, CAdvCISensorInfo *info);

// Creates the extension object and the 3A controller its camera kind asks for, on the driver, from the device
// descriptor (the 1,212-byte sensor record; null: kind 0), the 64-byte tuning block and the transform's eight
// callback objects. E_POINTER for a null out-pointer or control, E_OUTOFMEMORY, or the controller's failure to
// start. On success the result is 1 when the library search folder became the module's own folder, else 0.
HRESULT CreateAdvCIExtControl(IAdvCIExtControl **ppControl, IKsControl *pDriver, IUnknown *pOuter,
                              const BYTE *pModuleInfo, const BYTE *pTuningBlock, void *const *ppCallbacks);

// The transform's property that hands out the 3A control function table (property id 0, GET only).
DEFINE_GUID(KSPROPSETID_Orvex3AControlTable, 0x5A1C07E2, 0x93B4, 0x4E6D, 0xA1, 0xF8, 0x6C, 0x3D, 0x2B, 0x9E, 0x40,
            0x71);
// Answers that property for the extension object (null: every entry answers E_POINTER): SET E_INVALIDARG; a
// non-zero id S_OK with nothing filled; a buffer under 168 bytes reports the size with 0x800700EA.
// Registers the operations the 3A controller reaches its owner through (AdvCIExtControlOps).
void RegisterAdvCIExtControlOps();

HRESULT Answer3AControlTableProperty(IAdvCIExtControl *pControl, const KSPROPERTY *pProperty, void *pData,
                                     ULONG dataLength, ULONG *pBytesReturned);
