// The video-conferencing effects object: runs the effects library ("yoqa.dll") in place on the frames of one output
// pin (eye-contact correction, background blur and replacement, face framing, beautification, privacy mode, the
// library's own face detection). Its library context is made on a serial work queue of its own whenever the
// processed stream changes; the per-frame run waits at most 2 ms for it. The extension object owns the object
// and the library module.
#pragma once

#include "common/asynccallback.h"
#include "common/librarybinding.h"
#include "features/RvkLibrary.h"

#include <platform/d3d11.h>
#include <platform/ks.h>
#include <platform/mf.h>
#include <platform/power.h>

#include <condition_variable>
#include <mutex>
#include <vector>

struct FaceDetectionControl;

// An exclusive lock that can also be tried for a bounded time (a mutex, a condition variable and a locked word).
class CYoqaTimedLock
{
  public:
    void Lock();
    // True when taken within the time.
    bool TryLockFor(DWORD milliseconds);
    void Unlock();

  private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_locked = false;
};

// Feature word bits (the bit positions of setting 91).
constexpr UINT32 kYoqaEyeContact = 0x01;
constexpr UINT32 kYoqaConcealment = 0x02;
constexpr UINT32 kYoqaReplacement = 0x04;
constexpr UINT32 kYoqaBit3 = 0x08;
constexpr UINT32 kYoqaBeautify = 0x10;
constexpr UINT32 kYoqaFraming = 0x20;
constexpr UINT32 kYoqaPrivacy = 0x40;
constexpr UINT32 kYoqaFaceDetection = 0x80;

// Working pins.
constexpr UINT32 kYoqaPinPreview = 0;
constexpr UINT32 kYoqaPinRecord = 1;
constexpr UINT32 kYoqaPinNone = 5;
// The use case of preview and record running together, as the transform tells it (SetYOQAWorkingPin's kind).
constexpr UINT32 kYoqaUseCasePreviewAndRecord = 5;

// Memory kinds of the context.
constexpr UINT32 kYoqaSystemMemory = 1;
constexpr UINT32 kYoqaD3D11Memory = 5;
// The control bit the controller's privacy state sets.
constexpr UINT32 kYoqaControlPrivacy = 8;
// The suspend bits the device transform writes (bits 0 to 2).
constexpr UINT32 kYoqaControlTransformMask = 7;

constexpr UINT32 kYoqaMaxFaces = 10;
// Free physical memory (MiB) below which no context is made.
constexpr ULONGLONG kYoqaMinFreeMiB = 500;

// Passed by address with every frame.
#pragma pack(push, 1)
struct YoqaFrameParams
{
    UINT32 visionWidth;
    UINT32 visionHeight;
    UINT32 visionPitch;
    UINT32 word12;
    UINT64 visionPixels;
    UINT32 rotation; // device rotation in degrees
    UINT32 word28;
    UINT8 videoConference;
    UINT8 pad33[2];
    UINT8 syncProcessing;
    UINT32 maxFaces;
};
#pragma pack(pop)
static_assert(sizeof(YoqaFrameParams) == 40);
static_assert(offsetof(YoqaFrameParams, rotation) == 24);
static_assert(offsetof(YoqaFrameParams, videoConference) == 32);
static_assert(offsetof(YoqaFrameParams, syncProcessing) == 35);

// A face of the library's raw results, in pixels of the processing size.
struct YoqaRawFaceRecord
{
    INT32 left;
    INT32 top;
    INT32 right;
    INT32 bottom;
    UINT32 faceWords[4];
    INT32 leftEyeX;
    INT32 leftEyeY;
    INT32 rightEyeX;
    INT32 rightEyeY;
    UINT32 eyeWord;
};
static_assert(sizeof(YoqaRawFaceRecord) == 52);

// A face as the library's overlay query gives it: {x, y, width, height} first, the rest the library's.
struct YoqaFaceRecord
{
    INT32 x;
    INT32 y;
    INT32 width;
    INT32 height;
    BYTE libraryOwned[324];
};
static_assert(sizeof(YoqaFaceRecord) == 340);
// The byte of a face record that holds its score.
constexpr size_t kYoqaFaceScoreAt = 336;

// The library's entry points (C calling convention).
using YoqaContext = void *;
using YoqaCreateContextFn = YoqaContext (*)(UINT32 width, UINT32 height, ID3D11Device *device, UINT32 memoryKind);
using YoqaContextFn = INT32 (*)(YoqaContext context);
using YoqaToggleFn = INT32 (*)(YoqaContext context, UINT32 value);
using YoqaTextFn = INT32 (*)(YoqaContext context, const char *text);
using YoqaProcessFrameV2Fn = INT32 (*)(YoqaContext *context, IMFSample *input, IMFSample *output,
                                       const YoqaFrameParams *parameters);
using YoqaRawFacesFn = INT32 (*)(YoqaContext context, YoqaRawFaceRecord *faces, UINT32 *fresh);
using YoqaGetParameterFn = INT32 (*)(YoqaContext context, const char *name, INT32 *value);
using YoqaFaceNumberFn = INT32 (*)(YoqaContext context);
using YoqaFaceResultFn = INT32 (*)(YoqaContext context, YoqaFaceRecord *faces, INT32 count);
using YoqaVoidFn = void (*)();

struct YoqaFunctions
{
    YoqaCreateContextFn createContext;
    YoqaContextFn destroyContext;
    YoqaToggleFn toggleEcc;
    YoqaToggleFn toggleRefinerynet;
    YoqaToggleFn toggleBackgroundConcealment;
    YoqaToggleFn toggleBackgroundReplacement;
    YoqaToggleFn togglePrivacyMode;
    YoqaToggleFn toggleFaceBeautify;
    YoqaToggleFn toggleFaceCentering;
    YoqaToggleFn toggleFaceDetection;
    YoqaToggleFn setFcCropPreset;
    YoqaToggleFn setFbSkinSmooth;
    YoqaToggleFn setFbCirclesRemoval;
    YoqaToggleFn setFbEyeBagsRemoval;
    YoqaToggleFn setFbEyeWrinklesRemoval;
    YoqaTextFn setBackgroundUrl;
    YoqaToggleFn setVerbose;
    YoqaProcessFrameV2Fn processFrameV2;
    YoqaVoidFn processFrame;
    YoqaContextFn fdResetController;
    YoqaRawFacesFn getRawFaceResults;
    YoqaGetParameterFn getParameter;
    YoqaFaceNumberFn getFaceNumber;
    YoqaFaceResultFn getFaceResult;
    YoqaVoidFn setManualWeight;
    YoqaVoidFn setWbfTurbo;
    YoqaVoidFn setPowerSavingMode;
    YoqaVoidFn setNgNet;
    YoqaVoidFn getWeights;
};

constexpr size_t kYoqaFunctionCount = 29;
// The rows that bind the library; none is required (a missing name leaves its feature doing nothing).
void YoqaRows(YoqaFunctions *functions, LibraryBindingRow (&rows)[kYoqaFunctionCount]);

// The camera information block the extension object copies from the 3A controller.
constexpr size_t kYoqaCameraInfoBytes = 1212;

class CAdvCIYoqa
{
  public:
    CAdvCIYoqa(HRESULT *result, IKsControl *control);
    virtual ~CAdvCIYoqa();
    CAdvCIYoqa(const CAdvCIYoqa &) = delete;
    CAdvCIYoqa &operator=(const CAdvCIYoqa &) = delete;

    // Settings 91 to 94 (run once by the constructor).
    void LoadRegistryConfig();
    // E_POINTER for a null module; S_OK whatever names are missing (each traced).
    HRESULT LoadYoqaLibrary(HMODULE module);
    // A serial queue over the parent for the context work item; an earlier queue and result are released.
    HRESULT SetWorkQueue(DWORD parentQueue);
    HRESULT SetDeviceHandle(ID3D11Device *device);
    HRESULT SetYOQAWorkingPin(UINT32 streamKind, IMFMediaType *previewType, IMFMediaType *recordType);
    HRESULT UpdateMediaType(REFGUID category, IMFMediaType *type);
    // The context work item, on the serial queue.
    HRESULT OnYoqaAsyncRunCb(IMFAsyncResult *result);
    // 0 processed or not due, 1 passed through unprocessed.
    UINT32 ProcessFrame(IMFSample *sample, UINT32 pin, const BYTE *vision);
    // Bits 0 to 3 of the pause word by mask: any set bit passes frames through unprocessed (bit 3: privacy).
    void SetControlBits(UINT32 value, UINT32 mask);
    UINT32 GetControlBits() const
    {
        return __atomic_load_n(&m_suspend, __ATOMIC_RELAXED);
    }
    HRESULT SetVisionStreamState(UINT32 state);
    HRESULT SetVisionFrameSize(const UINT32 *width, UINT32 height);
    HRESULT ChangeFaceControl(const FaceDetectionControl *control);
    HRESULT UpdateFaceDetection();
    HRESULT ResetFDController();
    HRESULT ResetFaceDetection(UINT32 resetController, UINT32 useCase);
    HRESULT SetVideoConferenceUC();
    HRESULT UpdateEyegazeCorrection(UINT32 on);
    HRESULT UpdateBackgroundSegmentation(UINT32 mode);
    HRESULT UpdateFaceCentering(UINT32 on, UINT32 preset);
    HRESULT UpdateFaceBeautify(UINT32 on, UINT32 level);
    HRESULT SetFeatureBit3(UINT32 value);
    HRESULT SetFeatureBit6(UINT32 value);
    // The library's face results in the face detector's arrays (at most ten): the count, or -1.
    INT32 GetYoqaFDResult(RvkFaceEntry *faces, RvkEyeEntry *eyes, UINT32 *fresh);
    HRESULT YoqaFDResult2Driver(INT32 count, RvkFaceEntry *faces, RvkEyeEntry *eyes);
    INT32 GetFdImplType();
    UINT32 CalcRotationDegree();
    // For the face overlay: while the library runs its own face detection, the boxes of its face list written
    // into at most capacity face entries (the count is the caller's). Returns the number written.
    INT32 RefreshFaceRects(RvkFaceEntry *faces, UINT32 capacity);
    // The library detects faces itself (detection asked for, a working pin).
    bool IsFaceDetectionRunning() const
    {
        return m_faceDetection != 0 && m_workingPin != kYoqaPinNone;
    }
    // The library's faces are the answer only when it processes frames at all: detection asked for, a feature on
    // (with none on the library sees no frame and would answer no faces for ever) and its library loaded.
    bool IsFaceSource() const
    {
        return IsFaceDetectionRunning() && m_featureWord != 0 && m_functions.createContext != nullptr;
    }

    // Plain state read and written by the neighbours.
    UINT32 GetFeatureWord() const
    {
        return m_featureWord;
    }
    UINT32 GetFaceDetectionWord() const
    {
        return m_faceDetection;
    }
    bool HasContext() const
    {
        return m_context != nullptr;
    }
    UINT32 GetStreamKind() const
    {
        return m_streamKind;
    }
    UINT32 GetWorkingPin() const
    {
        return m_workingPin;
    }
    UINT32 GetEyeContact() const
    {
        return m_eyeContact;
    }
    UINT32 GetConcealment() const
    {
        return m_concealment;
    }
    UINT32 GetReplacement() const
    {
        return m_replacement;
    }
    UINT32 GetBeautify() const
    {
        return m_beautify;
    }
    UINT32 GetBeautifyLevel() const
    {
        return m_beautifyLevel;
    }
    UINT32 GetFraming() const
    {
        return m_framing;
    }
    UINT32 GetCropPreset() const
    {
        return m_cropPreset;
    }
    UINT32 GetPrivacy() const
    {
        return m_privacy;
    }
    UINT32 GetBit3() const
    {
        return m_bit3;
    }
    UINT32 GetPowerSave() const
    {
        return m_powerSave;
    }
    UINT32 GetTurbo() const
    {
        return m_turbo;
    }
    UINT32 GetVerbosity() const
    {
        return m_verbosity;
    }
    UINT32 GetProcessingWidth() const
    {
        return m_width;
    }
    UINT32 GetProcessingHeight() const
    {
        return m_height;
    }
    UINT32 GetMemoryKind() const
    {
        return m_memoryKind;
    }
    UINT32 GetFrameFormat() const
    {
        return m_frameFormat;
    }
    UINT32 GetPreviewWidth() const
    {
        return m_previewWidth;
    }
    const char *GetBackgroundPath() const
    {
        return m_backgroundPath;
    }
    const YoqaFrameParams &FrameParams() const
    {
        return m_params;
    }
    const YoqaFunctions &Functions() const
    {
        return m_functions;
    }
    void AddForcedFaceDetectionFlags(UINT32 flags)
    {
        m_forcedFaceDetection |= flags;
    }
    void SetDeviceRotation(UINT32 degrees)
    {
        m_params.rotation = degrees;
    }
    BYTE *CameraInfo()
    {
        return m_cameraInfo;
    }
    DWORD GetWorkQueue() const
    {
        return m_queue;
    }
    CYoqaTimedLock &ContextLock()
    {
        return m_contextLock;
    }
    CYoqaTimedLock &FaceResultLock()
    {
        return m_faceResultLock;
    }

  private:
    void InitStatus();
    void ReadPowerStatus();
    void ApplyBeautifyStrength();
    void RememberPreviewSize(IMFMediaType *type);

    UINT32 m_width = 0;
    UINT32 m_height = 0;
    UINT32 m_memoryKind = kYoqaSystemMemory;
    UINT32 m_workingPin = kYoqaPinNone;
    UINT32 m_streamKind = 0;
    IMFMediaType *m_lastPreviewType = nullptr;
    IMFMediaType *m_lastRecordType = nullptr;
    UINT32 m_featureWord = 0;
    UINT32 m_suspend = 0; // written by the neighbours without a lock (atomic access)
    UINT32 m_concealment = 0;
    UINT32 m_replacement = 0;
    UINT32 m_eyeContact = 0;
    UINT32 m_beautify = 0;
    UINT32 m_beautifyLevel = 2;
    UINT32 m_framing = 0;
    UINT32 m_cropPreset = 0;
    UINT32 m_privacy = 0;
    UINT32 m_bit3 = 0;
    UINT32 m_powerSave = 1;
    UINT32 m_turbo = 0;
    UINT32 m_faceDetection = 0;
    UINT32 m_fdDisabled = 0;
    UINT32 m_forcedFaceDetection = 0;
    YoqaRawFaceRecord *m_faceResults = nullptr;
    UINT32 m_verbosity = 2;
    char m_backgroundPath[260] = {};
    std::vector<YoqaFaceRecord> m_faceList;
    IKsControl *m_control;
    CYoqaTimedLock m_contextLock;
    CYoqaTimedLock m_faceResultLock;
    CYoqaTimedLock m_frameInputLock;
    YoqaFunctions m_functions = {};
    HMODULE m_module = nullptr;
    ID3D11Device *m_device = nullptr;
    YoqaContext m_context = nullptr;
    UINT32 m_frameFormat = 0;
    SYSTEM_POWER_STATUS m_powerStatus = {};
    UINT32 m_acStatusChanged = 1;
    // Held by the posted results, not by this object alone: a work item still queued when this object goes
    // reaches nobody, one running is waited for.
    MediaFoundationSamples::DetachableAsyncCallback<CAdvCIYoqa> *m_callback = nullptr;
    DWORD m_queue = 0xFFFFFFFF;
    IMFAsyncResult *m_asyncResult = nullptr;
    UINT32 m_previewWidth = 0;
    UINT32 m_previewHeight = 0;
    UINT32 m_visionStreamState = 1;
    YoqaFrameParams m_params = {};
    BYTE m_cameraInfo[kYoqaCameraInfoBytes] = {};
    UINT32 m_displaySettingsAvailable = 0;
    UINT32 m_frameCounter = 0;
};
