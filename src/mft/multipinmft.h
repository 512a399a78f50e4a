// The Device MFT object: one per opened camera, driven by the camera pipeline through IMFDeviceTransform and its
// companion interfaces. All faces share one reference count and one QueryInterface.
#pragma once

#include "ctrl3a/ClassCallback.h"
#include "features/AdvCIExtControl.h"
#include "features/AdvCILTM.h"
#include "hal/UCManager.h"
#include "mft/cameracontrols.h"
#include "mft/dllmain.h"
#include "mft/dmfteventhandler.h"
#include "mft/dmftsettingsreport.h"
#include "mft/isysbuffers.h"
#include "mft/mediaeventgenerator.h"
#include "mft/mftcallbacks.h"
#include "pins/imageoutpin.h"
#include "pins/isyspin.h"
#include "pins/pinowner.h"

#include <platform/ks.h>
#include <platform/mf.h>
#include <platform/sync.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class CAdvCI3A;
class CAdvCI3ABase;
struct ka_cipr_event_map;
class CIspSettingsQueue;
class CInPin;
class COutPin;
class CGfxPelox;
class CScaledSampleExchange;
class GraphConfigManager;

class CMultipinMft;
struct GraphConfigData;

// The newest input timestamp any transform of the process has seen (100 ns).
extern std::atomic<UINT64> g_latestInputTime;

// The face the pins see. The pins' references to it do not count on the transform (that would keep the transform
// alive through its own pins), but they are counted here: a pin whose work items were still in flight at shutdown
// is released by its last work item, and the transform's destructor waits for it, so no pin reaches a freed owner.
class CMultipinMftPinOwnerFace : public IPinOwner
{
  public:
    explicit CMultipinMftPinOwnerFace(CMultipinMft *pOwner) : m_pOwner(pOwner)
    {
    }
    CMultipinMftPinOwnerFace(const CMultipinMftPinOwnerFace &) = delete;
    CMultipinMftPinOwnerFace &operator=(const CMultipinMftPinOwnerFace &) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return static_cast<ULONG>(m_pinReferences.fetch_add(1) + 1);
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The last access of a pin going away: the destructor may free the face once the count is 0.
        return static_cast<ULONG>(m_pinReferences.fetch_sub(1) - 1);
    }
    LONG PinReferences() const
    {
        return m_pinReferences.load();
    }
    BOOL STDMETHODCALLTYPE Is4K60Allowed() override;
    BOOL STDMETHODCALLTYPE Is1080pHighFpsAllowed() override;
    BOOL STDMETHODCALLTYPE IsLegacyCameraProfile() override;
    BOOL STDMETHODCALLTYPE IsHevcStreamOffered() override;
    HRESULT STDMETHODCALLTYPE QueueStreamStateEvent(MediaEventType type, REFGUID extendedType,
                                                    UINT32 streamId) override;
    HRESULT STDMETHODCALLTYPE GetSiblingOutputStates(UINT32 inputStreamId, UINT32 skipOutputStreamId, BOOL *anyPaused,
                                                     BOOL *anyRunning, BOOL *anyActive) override;
    BOOL STDMETHODCALLTYPE IsPipelineInputChangeForced() override;
    UINT32 STDMETHODCALLTYPE GetPlatformRunMode() override;
    CRITICAL_SECTION *STDMETHODCALLTYPE GetSofLock() override;
    BOOL STDMETHODCALLTYPE IsSofAlignEnabled() override;
    HRESULT STDMETHODCALLTYPE PushDeferredOutputWork(COutPin *pPin) override;
    HRESULT STDMETHODCALLTYPE ChangeMediaTypeEx(UINT32 outputStreamId, IMFMediaType *pType,
                                                DeviceStreamState state) override;
    ID3D11Device *STDMETHODCALLTYPE GetD3D11Device() override;
    IKsControl *STDMETHODCALLTYPE GetDriverControl() override;
    void STDMETHODCALLTYPE SetDriverStreamValue(UINT32 value) override;
    void STDMETHODCALLTYPE SetDriverVideoFlag(UINT32 value) override;
    UINT32 STDMETHODCALLTYPE GetSettingCopy(UINT32 id, UINT32 fallback) override;
    BOOL STDMETHODCALLTYPE IsPhotoConfirmationDue(UINT32 frameNumber) override;
    HRESULT STDMETHODCALLTYPE ConfirmPhoto(UINT32 frameNumber, IMFAttributes *pType, IMFSample *pSample) override;
    UINT64 STDMETHODCALLTYPE GetLatestInputTime() override;
    CGfxPelox *STDMETHODCALLTYPE GetGfxPelox() override;
    IDXGIAdapter *STDMETHODCALLTYPE GetGfxAdapter() override;
    // The pins' GPU denoise steps read their parameter records through the transform's graph-configuration
    // manager (null until the graph files were parsed; the pins do not wait for it).
    GraphConfigManager *STDMETHODCALLTYPE GetGraphConfigManagerForPins() override;
    bool STDMETHODCALLTYPE GetUseCaseData(DriverStreamSettings *pData) override;
    BOOL STDMETHODCALLTYPE IsPinGpuTnr7Enabled(UINT32 streamId, UINT32 width, UINT32 height) override;
    UINT32 STDMETHODCALLTYPE GetSecurePinMask() override;
    BOOL STDMETHODCALLTYPE IsStillOnTnrPath() override;
    void STDMETHODCALLTYPE OnGraphicsDeviceLost(HRESULT status) override;

  private:
    std::atomic<LONG> m_pinReferences{0};
    CMultipinMft *m_pOwner;
};

// The IMFTransform face. The pipeline streams through the primary face only; here most operations are refused
// and the queries are answered as there. Its IUnknown is the transform's.
class CMultipinMftTransformFace : public IMFTransform
{
  public:
    explicit CMultipinMftTransformFace(CMultipinMft *pOwner) : m_pOwner(pOwner)
    {
    }
    CMultipinMftTransformFace(const CMultipinMftTransformFace &) = delete;
    CMultipinMftTransformFace &operator=(const CMultipinMftTransformFace &) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP GetStreamLimits(DWORD *pdwInputMinimum, DWORD *pdwInputMaximum, DWORD *pdwOutputMinimum,
                                 DWORD *pdwOutputMaximum) override;
    STDMETHODIMP GetStreamCount(DWORD *pcInputStreams, DWORD *pcOutputStreams) override;
    STDMETHODIMP GetStreamIDs(DWORD dwInputIDArraySize, DWORD *pdwInputIDs, DWORD dwOutputIDArraySize,
                              DWORD *pdwOutputIDs) override;
    STDMETHODIMP GetInputStreamInfo(DWORD dwInputStreamID, MFT_INPUT_STREAM_INFO *pStreamInfo) override;
    STDMETHODIMP GetOutputStreamInfo(DWORD dwOutputStreamID, MFT_OUTPUT_STREAM_INFO *pStreamInfo) override;
    STDMETHODIMP GetAttributes(IMFAttributes **pAttributes) override;
    STDMETHODIMP GetInputStreamAttributes(DWORD dwInputStreamID, IMFAttributes **pAttributes) override;
    STDMETHODIMP GetOutputStreamAttributes(DWORD dwOutputStreamID, IMFAttributes **pAttributes) override;
    STDMETHODIMP DeleteInputStream(DWORD dwStreamID) override;
    STDMETHODIMP AddInputStreams(DWORD cStreams, DWORD *adwStreamIDs) override;
    STDMETHODIMP GetInputAvailableType(DWORD dwInputStreamID, DWORD dwTypeIndex, IMFMediaType **ppType) override;
    STDMETHODIMP GetOutputAvailableType(DWORD dwOutputStreamID, DWORD dwTypeIndex, IMFMediaType **ppType) override;
    STDMETHODIMP SetInputType(DWORD dwInputStreamID, IMFMediaType *pType, DWORD dwFlags) override;
    STDMETHODIMP SetOutputType(DWORD dwOutputStreamID, IMFMediaType *pType, DWORD dwFlags) override;
    STDMETHODIMP GetInputCurrentType(DWORD dwInputStreamID, IMFMediaType **ppType) override;
    STDMETHODIMP GetOutputCurrentType(DWORD dwOutputStreamID, IMFMediaType **ppType) override;
    STDMETHODIMP GetInputStatus(DWORD dwInputStreamID, DWORD *pdwFlags) override;
    STDMETHODIMP GetOutputStatus(DWORD *pdwFlags) override;
    STDMETHODIMP SetOutputBounds(LONGLONG hnsLowerBound, LONGLONG hnsUpperBound) override;
    STDMETHODIMP ProcessEvent(DWORD dwInputStreamID, IMFMediaEvent *pEvent) override;
    STDMETHODIMP ProcessMessage(MFT_MESSAGE_TYPE eMessage, ULONG_PTR ulParam) override;
    STDMETHODIMP ProcessInput(DWORD dwInputStreamID, IMFSample *pSample, DWORD dwFlags) override;
    STDMETHODIMP ProcessOutput(DWORD dwFlags, DWORD cOutputBufferCount, MFT_OUTPUT_DATA_BUFFER *pOutputSamples,
                               DWORD *pdwStatus) override;

  private:
    CMultipinMft *m_pOwner;
};

// The settings report face, answered for tools that show an integrator what the device settings did.
class CMultipinMftSettingsReportFace : public IDMFTSettingsReport
{
  public:
    explicit CMultipinMftSettingsReportFace(CMultipinMft *pOwner) : m_pOwner(pOwner)
    {
    }
    CMultipinMftSettingsReportFace(const CMultipinMftSettingsReportFace &) = delete;
    CMultipinMftSettingsReportFace &operator=(const CMultipinMftSettingsReportFace &) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP LoadSettings() override;
    STDMETHODIMP GetSettingCount(DWORD *pCount) override;
    STDMETHODIMP GetSetting(DWORD position, DMFT_SETTING_REPORT *pReport) override;

  private:
    CMultipinMft *m_pOwner;
};

// Settings the transform keeps its own copy of; the constructor's values stand until initialisation reads them.
struct DmftSettingCopies
{
    UINT32 enableIsysMipiPin = 0;          // 3
    UINT32 enableRudHistoryParam = 1;      // 4
    UINT32 traceLevel = 4;                 // 8
    UINT32 enable4K60FpsVideo = 1;         // 9
    UINT32 enable1080PHighFpsVideoDT = 0;  // 10
    UINT32 enableDmaPacking = 0;           // 16
    UINT32 dmaPackingBits = 16;            // 17
    UINT32 enablePipelineWorkQueue = 1;    // 18
    UINT32 enablePPG = 1;                  // 19
    UINT32 enableOTF = 0;                  // 20
    UINT32 enableOTFForRawSoc = 0;         // 21
    UINT32 enableDualDest = 0;             // 22
    UINT32 enableAsyncExecutePipe = 0;     // 23, as 0 or 1
    UINT32 enableCileTest = 0;             // 25
    UINT32 bypassISysEnable = 0;           // 26
    UINT32 vpLessEnable = 0;               // 27, read at initialisation
    UINT32 enableGC = 0;                   // 28
    UINT32 enablePostgdcV4 = 0;            // 31, as 0 or 1, read at initialisation
    UINT32 enableSdvPipeline = 0;          // 35
    UINT32 enableSharedEvent = 0;          // 37, read at initialisation
    UINT32 enableWarmStartOpt = 0;         // 38
    UINT32 enableSyncProcessing[2] = {};   // 39, as 0 or 1
    UINT32 enableOptimizationHint = 0;     // 40, as 0 or 1
    UINT32 enableHPPipe = 1;               // 44
    UINT32 enablePreviewFpsThreshold = 1;  // 54
    UINT32 disableOTFFor4KVideo = 0;       // 55
    UINT32 enableLinearCaptureSurface = 1; // 58
    UINT32 enableRotation = 1;             // 124
    UINT32 isysPinForRaw = 0;              // 130
    UINT32 isysPinForRaw2nd = 2;           // 131
    UINT32 isysPinForRawPdaf = 5;          // 132
};

// Per-stream sample-time ring from which the measured frame rate is computed.
struct DmftFrameTimes
{
    UINT64 times[10] = {};
    UINT32 position = 0;
    UINT32 count = 0;
    UINT32 measuredRate = 0;
};

struct DmftFrameSize
{
    UINT32 width = 0;
    UINT32 height = 0;
};

// What the dual-stream decision looks at, and what it decides: roles 0 none, 1 producer, 2 consumer.
struct DualStreamInput
{
    UINT32 formatId;
    UINT32 frameRate;
    bool highFrameRate;
    UINT32 previewWidth, previewHeight, recordWidth, recordHeight;
    bool previewRuns, recordRuns;
    bool gpuTnr7Switch;
};
struct DualStreamRoles
{
    bool applies;
    UINT32 gpuPathFlag;
    UINT32 previewRole, recordRole;
    UINT32 scaledWidth, scaledHeight; // of the producer
};

// A list of frame numbers with its own lock.
class CStillFrameList
{
  public:
    CStillFrameList()
    {
        InitializeCriticalSection(&m_cs);
    }
    ~CStillFrameList()
    {
        DeleteCriticalSection(&m_cs);
    }
    CStillFrameList(const CStillFrameList &) = delete;
    CStillFrameList &operator=(const CStillFrameList &) = delete;

    CRITICAL_SECTION *Lock()
    {
        return &m_cs;
    }
    std::list<UINT32> &Frames()
    {
        return m_frames;
    }

  private:
    CRITICAL_SECTION m_cs;
    std::list<UINT32> m_frames;
};

// The face the still pin sees: the photo state the property paths keep.
class CMultipinMftStillOwnerFace : public IStillPinOwner
{
  public:
    explicit CMultipinMftStillOwnerFace(CMultipinMft *pOwner) : m_pOwner(pOwner)
    {
    }
    CMultipinMftStillOwnerFace(const CMultipinMftStillOwnerFace &) = delete;
    CMultipinMftStillOwnerFace &operator=(const CMultipinMftStillOwnerFace &) = delete;

    bool IsPhotoSequence() override;
    bool IsVariableSequence() override;
    bool IsPhotoPending() override;
    bool TakePhotoPending() override;
    void ClearPhotoPending() override;
    bool TakeStillDecision(UINT32 frameNumber, bool *pTaken) override;
    bool IsOutPinRunning(UINT32 streamId) override;
    void AddSequenceStillFrame(UINT32 frameNumber) override;
    UINT32 TakeConfirmedFrame() override;
    INT32 AddSequenceFrameCount(INT32 delta) override;
    void ClearSequenceFrameCount() override;
    void ClearSequenceCounters() override;
    bool IsConfirmationHeld() override;
    void SignalPhotoScanned() override;
    bool StillPsysIoctl(void *pArgument, UINT32 code) override;
    UINT32 GetPhotoThumbnailSetting() override;
    UINT32 GetStillRateLimiter() override;
    bool UseSoftwareJpeg() override;

  private:
    CMultipinMft *m_pOwner;
};

// Where request 15 places the driver data block: mapped address, the descriptor's two handles and the size.
struct DriverBlockBufferInfo
{
    UINT64 address;
    UINT64 handle0;
    UINT64 handle16;
    UINT32 size;
    UINT32 index;
};

// What a stream-state change decides of the still pipeline before the use-case manager runs it.
struct StillPipelineFlags
{
    BYTE dualStillGrant;
    BYTE dualStillCapable;
    BYTE gpuStillTnr;
};

class CMultipinMft : public IMFDeviceTransform2,
                     public IMFShutdown,
                     public CMediaEventGenerator,
                     public IMFRealTimeClientEx,
                     public IKsControl,
                     public CDMFTModuleLifeTimeManager,
                     public IMFCapturePhotoConfirmation,
                     public IMFGetService,
                     public IAdvCIExtension,
                     public IMFSampleAllocatorControl,
                     public IIsysBufferOwner,
                     public IUCManagerHost
{
    friend class CMultipinMftPinOwnerFace;
    friend class CMultipinMftStillOwnerFace;

  public:
    CMultipinMft();
    ~CMultipinMft() override;
    CMultipinMft(const CMultipinMft &) = delete;
    CMultipinMft &operator=(const CMultipinMft &) = delete;

    // IUnknown, shared by every face
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IMFDeviceTransform
    STDMETHODIMP InitializeTransform(IMFAttributes *pAttributes) override;
    STDMETHODIMP GetInputAvailableType(DWORD dwInputStreamID, DWORD dwTypeIndex, IMFMediaType **ppMediaType) override;
    STDMETHODIMP GetInputCurrentType(DWORD dwInputStreamID, IMFMediaType **ppMediaType) override;
    STDMETHODIMP GetInputStreamAttributes(DWORD dwInputStreamID, IMFAttributes **ppAttributes) override;
    STDMETHODIMP GetOutputAvailableType(DWORD dwOutputStreamID, DWORD dwTypeIndex, IMFMediaType **ppMediaType) override;
    STDMETHODIMP GetOutputCurrentType(DWORD dwOutputStreamID, IMFMediaType **ppMediaType) override;
    STDMETHODIMP GetOutputStreamAttributes(DWORD dwOutputStreamID, IMFAttributes **ppAttributes) override;
    STDMETHODIMP GetStreamCount(DWORD *pcInputStreams, DWORD *pcOutputStreams) override;
    STDMETHODIMP GetStreamIDs(DWORD dwInputIDArraySize, DWORD *pdwInputStreamIds, DWORD dwOutputIDArraySize,
                              DWORD *pdwOutputStreamIds) override;
    STDMETHODIMP ProcessEvent(DWORD dwInputStreamID, IMFMediaEvent *pEvent) override;
    STDMETHODIMP ProcessInput(DWORD dwInputStreamID, IMFSample *pSample, DWORD dwFlags) override;
    STDMETHODIMP ProcessMessage(MFT_MESSAGE_TYPE eMessage, ULONG_PTR ulParam) override;
    STDMETHODIMP ProcessOutput(DWORD dwFlags, DWORD cOutputBufferCount, MFT_OUTPUT_DATA_BUFFER *pOutputSample,
                               DWORD *pdwStatus) override;
    STDMETHODIMP SetInputStreamState(DWORD dwStreamID, IMFMediaType *pMediaType, DeviceStreamState value,
                                     DWORD dwFlags) override;
    STDMETHODIMP GetInputStreamState(DWORD dwStreamID, DeviceStreamState *value) override;
    STDMETHODIMP SetOutputStreamState(DWORD dwStreamID, IMFMediaType *pMediaType, DeviceStreamState value,
                                      DWORD dwFlags) override;
    STDMETHODIMP GetOutputStreamState(DWORD dwStreamID, DeviceStreamState *value) override;
    STDMETHODIMP GetInputStreamPreferredState(DWORD dwStreamID, DeviceStreamState *value,
                                              IMFMediaType **ppMediaType) override;
    STDMETHODIMP FlushInputStream(DWORD dwStreamIndex, DWORD dwFlags) override;
    STDMETHODIMP FlushOutputStream(DWORD dwStreamIndex, DWORD dwFlags) override;

    // IMFDeviceTransform2: the transform's own hooks after the IMFDeviceTransform slots
    STDMETHODIMP GetAttributes(IMFAttributes **ppAttributes) override;
    STDMETHODIMP HandleLiveTuneProperty(PKSPROPERTY pProperty, ULONG ulPropertyLength, LPVOID pPropertyData,
                                        ULONG ulDataLength, ULONG *pBytesReturned) override;
    STDMETHODIMP GetInputStreamAttributesEx(DWORD dwInputStreamID, IMFAttributes **ppAttributes) override;
    STDMETHODIMP GetOutputStreamAttributesEx(DWORD dwOutputStreamID, IMFAttributes **ppAttributes) override;
    STDMETHODIMP ShouldDropFrame(UINT32 *pDrop) override;
    STDMETHODIMP_(void) OnStreamConfigured() override;
    STDMETHODIMP_(void) ApplyTestPatternParams() override;

    // IMFShutdown
    STDMETHODIMP Shutdown() override;
    STDMETHODIMP GetShutdownStatus(MFSHUTDOWN_STATUS *pStatus) override;

    // IMFRealTimeClientEx
    STDMETHODIMP RegisterThreadsEx(DWORD *pdwTaskIndex, LPCWSTR wszClassName, LONG lBasePriority) override;
    STDMETHODIMP UnregisterThreads() override;
    STDMETHODIMP SetWorkQueueEx(DWORD dwMultithreadedWorkQueueId, LONG lWorkItemBasePriority) override;

    // IKsControl
    STDMETHODIMP KsProperty(PKSPROPERTY pProperty, ULONG ulPropertyLength, LPVOID pPropertyData, ULONG ulDataLength,
                            ULONG *pBytesReturned) override;
    STDMETHODIMP KsMethod(PKSMETHOD pMethod, ULONG ulMethodLength, LPVOID pMethodData, ULONG ulDataLength,
                          ULONG *pBytesReturned) override;
    STDMETHODIMP KsEvent(PKSEVENT pEvent, ULONG ulEventLength, LPVOID pEventData, ULONG ulDataLength,
                         ULONG *pBytesReturned) override;

    // IMFCapturePhotoConfirmation
    STDMETHODIMP SetPhotoConfirmationCallback(IMFAsyncCallback *pNotificationCallback) override;
    STDMETHODIMP SetPixelFormat(GUID subtype) override;
    STDMETHODIMP GetPixelFormat(GUID *subtype) override;

    // IMFGetService
    STDMETHODIMP GetService(REFGUID guidService, REFIID riid, LPVOID *ppvObject) override;

    // IAdvCIExtension
    STDMETHODIMP GetExtensionControl(void **ppv) override;

    // IMFSampleAllocatorControl
    STDMETHODIMP SetDefaultAllocator(DWORD dwOutputStreamID, IUnknown *pAllocator) override;
    STDMETHODIMP GetAllocatorUsage(DWORD dwOutputStreamID, DWORD *pdwInputStreamID,
                                   MFSampleAllocatorUsage *peUsage) override;

    // Still-request lists of the capture and still pins.
    void AddSequenceStillFrame(UINT32 frameNumber);
    UINT32 TakeSequenceStillFrame(UINT32 frameNumber);
    void AddConfirmedFrame(UINT32 frameNumber);
    UINT32 TakeConfirmedFrame();

    // Holds an output pin's work back until the next start of frame; the caller holds the SOF lock.
    HRESULT PushDeferredOutputWork(COutPin *pPin);
    CRITICAL_SECTION *GetSofLock()
    {
        return &m_csSof;
    }

    static UINT32 GetEncoderSelection();
    static void SetEncoderSelection(UINT32 selection);

    // The process-wide copy of "EnableGC": 1 until a transform has read its settings.
    static UINT32 GetGraphParseSwitch();
    static void SetGraphParseSwitch(UINT32 value);

    // Callbacks of the 3A side, in the order they are handed over.
    HRESULT OnStillCaptureRequest(void *pArg);
    HRESULT OnPhotoTrigger(void *pArg);
    HRESULT OnControlCompleted(void *pArg);
    HRESULT OnGpuOwnerQuery(void *pArg);
    HRESULT OnZoomFactorChanged(void *pArg);
    HRESULT OnDigitalWindowValue(void *pArg);
    HRESULT OnDigitalWindowApply(void *pArg);
    HRESULT OnFlipModeChanged(void *pArg);

    // Work items on the transform's work queue.
    HRESULT OnGraphParseAsyncCb(IMFAsyncResult *pResult);
    HRESULT OnApuParallelAsyncCb(IMFAsyncResult *pResult);
    // Posts the GPU-denoise APU work item on the transform's work queue.
    HRESULT CreateWorkItemForApuParallel();
    // Takes the driver's completion ring and waits for its shared event on the work queue.
    HRESULT PreparePsysEvent();
    // Cancels the completion wait and closes its event.
    void ReleasePsysEvent();
    HRESULT OnDeleteGcmAsyncCb(IMFAsyncResult *pResult);
    HRESULT OnPsysEventAsyncCb(IMFAsyncResult *pResult);

    // Read-only views used by the property, stream and pin paths and by tests.
    ULONG GetRefCount() const
    {
        return m_nRefCount;
    }
    UINT32 GetStateWord() const
    {
        return m_dwState.load();
    }
    const DmftSettingCopies &GetSettingCopies() const
    {
        return m_settings;
    }
    UINT32 GetInputStreamCount() const
    {
        return m_dwInputStreamCount;
    }
    UINT32 GetOutputStreamCount() const
    {
        return m_dwOutputStreamCount;
    }
    DWORD GetWorkQueueId() const
    {
        return m_dwWorkQueueId;
    }
    IMFAsyncResult *GetGraphParseResult() const
    {
        return m_spGraphParseResult.Get();
    }
    HANDLE GetGraphParseDoneEvent() const
    {
        return m_hGraphParseDone;
    }
    IClassCallback *GetClassCallback(UINT32 index);
    const GUID &GetPhotoConfirmationFormat() const
    {
        return m_photoConfirmationFormat;
    }
    CAdvCILTM *GetLtm()
    {
        return &m_ltm;
    }
    CDMFTEventHandler *GetEventHandler()
    {
        return &m_eventHandler;
    }

    IMFTransform *TransformFace()
    {
        return &m_transformFace;
    }

    // Stream-id mapping between the pipeline's ids and the output pins' own (they differ in test-fixture mode).
    UINT32 MapOutputStreamId(UINT32 pipelineId) const;
    UINT32 MapInternalStreamId(UINT32 internalId) const;
    CInPin *FindInPin(UINT32 streamId) const;
    COutPin *FindOutPin(UINT32 streamId) const;
    // The pin with a reference added, or null once the transform is shut down.
    CInPin *AcquireInPin(UINT32 streamId);
    COutPin *AcquireOutPin(UINT32 streamId);
    // Waits (bounded) until the pins the lists let go of while their work items ran are gone.
    void WaitForReleasedPins(const char *where);
    bool IsOutPinRunning(UINT32 streamId) const;
    bool IsIsysMipiPinEnabled() const
    {
        return m_settings.enableIsysMipiPin != 0;
    }

    // Pin connection.
    HRESULT BridgeInputPinOutputPin(CInPin *pInPin, COutPin *pOutPin);
    HRESULT LinkPins(CInPin *pInPin, COutPin *pOutPin);
    void CollectFrameSizes(COutPin *pOutPin);
    HRESULT ChangeMediaTypeEx(UINT32 outputStreamId, IMFMediaType *pType, DeviceStreamState state);
    HRESULT GetSiblingOutputStates(UINT32 inputStreamId, UINT32 skipOutputStreamId, BOOL *anyPaused, BOOL *anyRunning,
                                   BOOL *anyActive);
    UINT32 GetPreviewFrameSizeCount() const
    {
        return m_previewFrameSizeCount;
    }
    const DmftFrameSize &GetPreviewFrameSize(UINT32 index) const
    {
        return m_previewFrameSizes[index < 15 ? index : 14];
    }

    // Initialisation.
    HRESULT InitPSysHal(IKsControl *pControl);
    HRESULT CreateAdvCi(IKsControl *pControl, IClassCallback *const callbacks[8]);
    HRESULT CreatePsysUseCase(IKsControl *pControl);
    HRESULT AcquireResourceForUseCase();
    HRESULT AppendInputPin(CInPin *pPin);
    HRESULT AppendOutputPin(COutPin *pPin);
    // A PSYS request on the transform's device: 0 or the OS layer's negative code.
    bool PsysIoctl(void *pArgument, UINT32 code) override;
    // The OS layer's status of one PSYS request (0 success): for the callers that act on the kind of failure.
    INT32 PsysIoctlStatus(UINT32 code, void *pArgument);
    // The same by request id, traced on failure: true when the driver took it.
    bool SendPsysRequest(UINT32 id, void *pPayload);
    // A request the driver answered "device not connected" or "device removed": the pipeline hears it once, by
    // MEError with that status.
    void ReportDeviceRemoval(HRESULT driverResult);
    // The pins' GPU work failed because the graphics device it runs on is gone: the pipeline hears it once per
    // device, by MEError with the failing call's status. A status whose device still works is only traced.
    void ReportGraphicsDeviceLoss(HRESULT status);
    // Whether the GPU engine's device or the current one was removed; its reason then.
    HRESULT GraphicsDeviceRemovedReason();
    // MEError with the status, to the pipeline.
    void QueueErrorEvent(HRESULT status);
    IUCManager *GetUseCaseManager() const
    {
        return m_pUcManager;
    }
    UINT64 GetPsysDeviceHandle() const
    {
        return m_psysDeviceHandle;
    }
    UINT32 GetFrameRateTableValid() const
    {
        return m_frameRateTableValid;
    }
    UINT32 GetFrameRateEntryCount() const;
    UINT32 GetApuRuns() const
    {
        return m_apuRuns.load();
    }
    UINT64 GetPsysEventsTaken() const
    {
        return m_psysEventsTaken.load();
    }
    bool IsPsysEventArmed() const
    {
        return m_hPsysEvent != nullptr;
    }
    CAdvCI3A *Get3AController() const
    {
        return m_pCi3AObj;
    }
    static UINT32 GetPsysInstanceCount();

    // Camera properties and photos.
    // Refuses a camera feature that conflicts with a running one and switches off those that must yield.
    HRESULT ResolveFeatureConflicts(UINT32 feature);
    bool IsEffectPropertySupported(const KSPROPERTY *pProperty);
    CCameraControls *GetCameraControls()
    {
        return &m_cameraControls;
    }
    COutPin *GetStillPin() const;
    CImageOutPin *GetImagePin() const;
    void SetRotation(INT32 degrees);
    HRESULT DeliverPhotoConfirmation(IMFAttributes *pSource, IMFSample *pSample);
    // The photo modes the extended photo controls choose: fixed-rate sequence, variable sequence.
    void SetPhotoSequenceModes(UINT32 sequence, UINT32 variable)
    {
        m_photoSequenceMode = sequence;
        m_variableSequenceMode = variable;
    }
    UINT32 GetPhotoSequenceFlag() const
    {
        return m_photoSequenceFlag;
    }
    UINT32 GetPhotoPending() const
    {
        return m_photoPending.load();
    }
    UINT32 GetPhotoConfirmationPending() const
    {
        return m_photoConfirmationPending;
    }
    INT32 GetSequenceFrameCounter() const
    {
        return m_sequenceFrameCounter.load();
    }

    // The one owner message of the use cases and HAL pipelines: every request they make of the transform, by
    // its type (the fields each type carries are the HAL's). False for a null context or record or a type of 25
    // or more.
    static bool OnPipelineRequest(CMultipinMft *context, CallbackParams *request);
    // The frame kind of a request's use-case flags: 1 the second video stream, 0 a video frame, 3 burst, 4 TNR7
    // and 5 HDR stills, 2 any other still.
    static UINT32 FrameKindOfFlags(UINT32 flags);
    // Who answers a parameter request of these use-case flags, and as which frame kind: the infrared pipe's
    // (flag 0x400) the controller's IR companion as kind 0 (null without one), every other the controller by
    // `FrameKindOfFlags`.
    static CAdvCI3ABase *IspRequestController(CAdvCI3A *controller, UINT32 flags, UINT32 *kind);
    bool HandleIspConfigRequest(CallbackParams *request);
    // The statistics notice: the pipe controller's decode to the controller (or its infrared companion); a
    // notice without a decode, or one the controller refuses, is counted skipped.
    bool HandleStatisticsNotice(const CallbackParams *request);
    // Waits for the tone-mapping result of `frame` on the object of the answering controller.
    bool WaitForLtmResult(UINT32 kind, UINT32 frame, CAdvCI3ABase *controller);
    bool HandleSisBuffers(UINT32 frame, const void *const data[2], const UINT32 sizes[2]);
    bool OnMultiFrameInput(UINT32 frame);
    // False when the driver's block could not be placed in a shared buffer.
    bool ProvideDriverBlockBuffer(DriverBlockBufferInfo *out, UINT32 value);
    bool DecideStillFrame(UINT64 frame, UINT64 time);
    void ReadPresetIspConfig(BYTE *pResult, const GUID *pIdentifier, void *pData, UINT32 kind, UINT32 state);
    // The use-case manager's call at a stream state change: the output's media type becomes the controller's ISP
    // setup under the output pin's stream category (the manager hands the type's subtype, which names no stream).
    void ReadPresetIspConfig(StreamRequest *pRequest, const GUID *pSubtype, IMFMediaType *pType, UINT32 state,
                             UINT32 index) override;
    struct PresetIspRequest
    {
        UINT64 owner;
        void *data;
        GUID identifier;
        UINT32 kind;
    };
    void PresetIspConfig(const PresetIspRequest *pRequest, UINT32 mode, BYTE *pOutFlag);
    UINT32 GetLtmFlagWord() const
    {
        return m_ltmFlags;
    }
    // The tone-mapping job's frame gate: open while the controller does not gate frames; otherwise open on the
    // fifth frame counted, which starts the count again.
    bool PassFrameGate();
    UINT32 GetFrameGatingCount() const
    {
        return m_frameGatingCount.load();
    }
    ULONG GetPendingMultiFrameCount() const
    {
        return ReadULongAcquire(&m_pendingMultiFrameCount);
    }
    ULONG GetFrameSkipCount() const
    {
        return ReadULongAcquire(&m_frameSkipCount);
    }
    size_t GetPendingFrameIdCount();
    UINT32 GetDriverBlockLoaded() const
    {
        return m_driverBlockLoaded;
    }
    void SetRequest24OutputStreamId(UINT32 streamId)
    {
        m_request24OutputStreamId = streamId;
    }
    void SetUseCaseKindWord(UINT32 kind)
    {
        m_useCaseKind = kind;
    }
    // Local tone mapping as the 3A library's tuning leaves setting 41 (EnableLTM).
    void SetLtmEnabled(UINT32 enabled)
    {
        m_ltmEnabled = enabled;
    }

    // Graph files.
    HRESULT BuildGraphFilePaths(const BYTE *pModuleInfo);
    void ParseGraphFiles(const BYTE *pModuleInfo);
    // Waits (bounded) for a posted parse; the manager, or null when the parse failed or did not run.
    // The use cases' wait for the graph parse; the other readers of the manager wait as long.
    static constexpr UINT32 kGraphManagerDefaultWaitMs = 10000;
    // Waits at most timeoutMs for a posted graph parse; null (traced) when it did not end or built no manager.
    GraphConfigManager *GetGraphConfigManager(UINT32 timeoutMs = kGraphManagerDefaultWaitMs);
    // Hands the selected graph's sensor frame parameters to the 3A controller after a stream configuration.
    void ApplySensorFrameParams();
    const char *GetGraphDescriptorPath() const
    {
        return m_szGraphDescriptorPath;
    }
    const char *GetGraphSettingsPath() const
    {
        return m_szGraphSettingsPath;
    }

    // Messages and the streaming state.
    void SetStreamingState(UINT32 state);
    static UINT32 MapStreamMode(UINT32 mode);
    bool Is3AReady() override;
    // The effects object's working pin for a use case, with the preview and record pins' types (null: the last).
    void SetEffectsWorkingPin(UINT32 useCase, IMFMediaType *pPreviewType, IMFMediaType *pRecordType);
    // The transform's three suspend bits of the effects object: bit 0 the driver restricts the stream, bit 1 the
    // current device fails the GPU qualification, bit 2 an application's frame callback is registered.
    void SetEffectsControlBits(UINT32 restricted);
    void SetEffectsOrientation(const UINT32 orientation[2]);
    void SetDriverStreamValue(UINT32 value);
    void ReleaseDeviceObjects();
    HRESULT SetupGpuEnhancer();

    // The GPU path of the preview and record streams (multipinmft_gpu.cpp).
    ID3D11Device *CreateD3D11Device();
    // The DXGI adapter, made once; false when the system has none.
    bool EnsureDxgiAdapter();
    // The output state change's device step: the adapter exists, and a stream set running without the driver's
    // restriction runs on a qualified device (a new one of the transform's own, origin 2, when the current one is
    // missing or fails the qualification).
    void PrepareStreamDevice(UINT32 state, UINT32 restricted);
    // Whether the current Direct3D device passes the GPU qualification (no device does not).
    bool IsCurrentDeviceQualified();
    HRESULT CreateGfxPelox();
    void DestroyGfxPelox();
    // The engine part of SetupGpuEnhancer: a configured engine on the current device, or nothing left behind.
    HRESULT SetupGfxEngine();
    // Deletes the engine while a feature that needs it is on (external TNR 10/11, GPU zoom or scaling): when a device
    // change takes its device away, and when its owner shuts down (which also clears the process's owner).
    void ReleaseGfxEngine(bool ownerShutdown = false);
    // Deletes the engine and closes its event, whatever features are on.
    void DropGfxEngine();
    // The use-case manager runs the update after its starts, while the pipe-update switch is on; the switch is on
    // while this transform's GPU engine is set up, the one thing the update's pin set-up works on.
    bool PipeUpdateEnabled() override;
    void UpdateStreamingPipe(INT32 streamId) override;
    void SetupGfxPelox() override;
    void SwitchGpuPath(COutPin *pPreview, COutPin *pRecord, COutPin *pChosen);
    void ConfigurePinGpuPath(COutPin *pPin, UINT32 on);
    void ResetPinPair(COutPin *pA, COutPin *pB);
    CGfxPelox *GetGfxPelox() const
    {
        return m_pGfxPelox;
    }
    UINT32 GetGpuPathFlag() const
    {
        return m_gpuPathFlag;
    }
    static DualStreamRoles ChooseDualStreamRoles(const DualStreamInput &in);
    // The transform that owns the process's GPU engine, or null.
    static CMultipinMft *GetGfxPeloxOwner();

    // Stream state changes.
    // The stream request of a state change, as the transform fills it before the use-case manager completes it.
    void FillStreamRequest(StreamRequest *pRequest);
    // The still-pipeline flags of a state change: the dual still pipeline grant (taken here), the dual-still
    // capability and the GPU still-TNR flag.
    StillPipelineFlags DecideStillPipeline();
    // The driver's frame-rate override for a requested stream: replaces the requested rate with the table's and
    // answers the rate from before, 0 when nothing was replaced.
    UINT32 ApplyFrameRateOverride(UINT32 internalId, FrameFormatInfo *pRequested) const;
    // What the manager's transition asks of the transform.
    HRESULT SendStreamSettings(UINT32 id, DriverStreamSettings *pBlock) override;
    IStreamConfigProvider *WaitForConfigProvider(UINT32 milliseconds) override;
    CAdvCI3A *Get3AController() override;
    CAdvCIExtControl *GetExtControl() override;
    CAdvCITnr7us *GetTnr7us() override;
    // The use-case manager's name for ApplyStreamConfig.
    bool ApplyStreamSettings(const DriverStreamSettings *pBlock, const GUID *pSubtype, UINT32 streamId,
                             IMFMediaType *pType, UINT32 state, UINT32 reconfigure) override;
    // The stream configuration the use-case manager applies: kept (its use-case kind twice), handed to the 3A
    // controller, the stream's tone mapping picked on a reconfiguration, then the two configuration hooks. False
    // only for a null configuration.
    bool ApplyStreamConfig(const DriverStreamSettings *pConfig, UINT32 streamId, IMFMediaType *pType, UINT32 state,
                           UINT32 reconfigure);
    UINT32 GetOutputStreamState(UINT32 streamId) override;
    // The photo-sequence mode the photo-mode control set: the manager's still streams then start in sequence mode.
    bool IsSequenceMode() override
    {
        return m_photoSequenceMode != 0;
    }
    bool SetRawPinMediaType(IMFTSubject *pPin, UINT32 width, UINT32 height, UINT32 *pStride) override;
    bool Apply3AControl(StreamRequest *pRequest) override;
    // The GPU TNR7 still session of the still TNR7 path, opened once and given to the output pins; closed with the
    // device objects and at shutdown.
    void OpenStillTnrSession(const StreamRequest *pRequest);
    void CloseStillTnrSession();
    UINT32 IsStillTnrSessionOpen() const
    {
        return m_stillDenoiseOpen;
    }
    void NotifyUseCaseToEffects(UINT32 useCase, UINT32 category0, UINT32 category1) override;
    // A new use case runs: for use case 2 the effects and face work is flushed.
    void OnUseCaseChanged(UINT32 useCase) override;
    UINT32 GetDeviceSetting(UINT32 id, UINT32 defaultValue) override;
    bool StartOutputPin(UINT32 index, COutPin *pPin) override;
    void StopOutputPin(UINT32 index, COutPin *pPin) override;
    // The owner callback of the use cases and HAL pipelines; the low byte of the answer is the success flag.
    static UINT64 OnHalCallback(void *pContext, CallbackParams *pParams);
    // Frames the pipelines finished and the requests they made, for the host's accounting.
    UINT32 GetHalFramesDone() const
    {
        return m_halFramesDone;
    }
    // Frames whose pipeline ended them without their work (a device or stage error); their raw buffer came back.
    UINT32 GetHalFramesDropped() const
    {
        return m_halFramesDropped;
    }
    UINT32 GetLastHalFrameSequence() const
    {
        return m_lastHalFrameSequence;
    }
    UINT32 GetHalParameterRequests() const
    {
        return m_halParameterRequests;
    }
    // Parameter requests the controller answered with ISP parameters.
    UINT32 GetIspUpdates() const
    {
        return m_ispUpdates;
    }
    // Statistics notices, and those whose statistics were missing or refused.
    UINT32 GetHalStatistics() const
    {
        return m_halStatistics;
    }
    UINT32 GetHalStatisticsSkipped() const
    {
        return m_halStatisticsSkipped;
    }
    void FlushEffectsOnRun(UINT32 state);
    HRESULT QueueStreamStateEvent(MediaEventType type, REFGUID extendedType, UINT32 streamId);
    bool IsHighFrameRateMode() const;
    // The process-wide PSYS event map the completion walk files the transform's tokens in (made on first use,
    // gone at process exit).
    static ka_cipr_event_map *GetPsysEventMap();
    // A running stream's frame rate counts twice: the special camera kind at a high frame rate, and the test
    // fixture's photo preview (internal id 4) or its use cases 9 to 11.
    bool DoublesStreamFrameRate(UINT32 internalId) const;
    UINT32 SyncDriverRestrictionFlag();
    void ClearStillFrameQueue();
    void ApplyDriverDvsControl();
    void ApplyDriverFraming();
    void ApplyDriverEffectsControl();
    // GPU TNR7 for a stream: allowed marks the pin's external-TNR flag; enabled is the capture pin's question.
    bool IsGpuTnr7Allowed(UINT32 streamId, UINT32 a, UINT32 b);
    bool IsPinGpuTnr7Enabled(UINT32 streamId, UINT32 a, UINT32 b);
    // The still TNR path's switch (category 2): on hands GPU TNR7 to the still pin, off hands it back to a video pin.
    void OnTnr7StillSwitchControl(UINT32 category, bool on) override;
    // PSYS request 28 brackets (index 0: closing, 1: opening) the driver took.
    UINT32 GetPsysBracketsSent(UINT32 value) const
    {
        return m_psysBracketsSent[value != 0 ? 1 : 0];
    }
    UINT32 GetStreamConfigsApplied() const
    {
        return m_streamConfigsApplied;
    }
    UINT32 GetPendingUseCaseKind() const
    {
        return m_pendingUseCaseKind[0];
    }
    const float *GetDigitalWindow() const
    {
        return m_digitalWindow;
    }
    UINT32 GetFlipMode() const
    {
        return m_flipMode;
    }
    ULONG GetStillFramesRequested() const
    {
        return ReadULongAcquire(&m_stillFramesRequested);
    }
    ULONG GetPhotoTriggerCount() const
    {
        return ReadULongAcquire(&m_photoTriggerCount);
    }
    CScaledSampleExchange *GetScaledExchange() const
    {
        return m_pExchangeList;
    }

    // Shut-down.
    HRESULT CreateWorkItemForDeleteGcm();
    HRESULT DestroyPsysUseCase();
    bool IsShutDown() const
    {
        return m_dwShutdownStatus != 0;
    }

    // Raw frame buffers.
    void ReturnIsysBuffer(UINT32 rawIndex, UINT64 key, UINT64 value) override;
    INT32 AddIsysBufferRef(UINT64 key) override
    {
        return m_isysRefMap.AddRef(key);
    }
    INT32 ReleaseIsysBufferRef(UINT64 key) override
    {
        return m_isysRefMap.Release(key);
    }
    void RunSofAlignedItems() override;
    UINT32 GetStillCaptureMode() override;
    bool OnIsysBufferDone(IsysFrameRecord *pRecord);
    IsysBufferRefMap &GetIsysRefMap()
    {
        return m_isysRefMap;
    }
    CISysBufferManager &GetIsysBufferManager(UINT32 index)
    {
        return m_isysBufferManagers[index < 7 ? index : 0];
    }
    UINT32 GetIsysBuffersReturned() const
    {
        return m_isysBuffersReturned;
    }

    // Frame input and output.
    void UpdateFrameTime(UINT32 streamIndex, UINT64 sampleTime);
    UINT32 GetMeasuredFrameRate(UINT32 streamIndex) const
    {
        return streamIndex < 5 ? m_frameTimes[streamIndex].measuredRate : 0;
    }
    // Completes a pending device switch once a sample's texture lives on the pending device.
    void AdoptPendingD3DDevice(IMFSample *pSample);
    // The device switch the device-manager message leaves: the current device and the one still to be adopted
    // (references taken; origin 1 means the GPU engine keeps the current one).
    void SetD3D11Devices(IUnknown *pCurrent, IUnknown *pPending, UINT32 origin);
    IUnknown *GetCurrentD3D11Device() const
    {
        return m_pD3D11Device;
    }
    IUnknown *GetPendingD3D11Device() const
    {
        return m_pPendingD3D11Device;
    }
    // 0 none or the pipeline's, 1 the GPU engine's, 2 made by the output state change.
    UINT32 GetDeviceOrigin() const
    {
        return m_deviceOrigin;
    }

    // The pipeline's DXGI device manager as the message handler stored it; 0 before one arrives.
    UINT64 GetDxgiDeviceManager();
    void SetDxgiDeviceManager(IUnknown *pManager)
    {
        m_spDxgiDeviceManager = pManager;
    }
    // The photo-thumbnail reduction last set through the extended camera control.
    void GetPhotoThumbnailSetting(UINT32 *pValue) const;
    void SetPhotoThumbnailSetting(UINT32 value)
    {
        m_photoThumbnailSetting = value;
    }
    UINT32 GetRawInputPinCount() const
    {
        return m_rawInputPinCount;
    }
    size_t GetInPinCount() const
    {
        return m_inPins.size();
    }
    CInPin *GetInPinAt(size_t position) const
    {
        return position < m_inPins.size() ? m_inPins[position] : nullptr;
    }
    IPinOwner *PinOwner()
    {
        return &m_pinOwnerFace;
    }

    // Device configuration: the driver's records, then the settings copies (once, at initialisation).
    HRESULT GetModuleInfo();
    void GetRegistryConfig();
    void SetDefaultFdConfig();
    bool IsPairedSensorModule() const;
    const char *GetSensorName() const
    {
        return reinterpret_cast<const char *>(m_moduleInfo + 16);
    }
    const char *GetModuleHardwareId() const
    {
        return reinterpret_cast<const char *>(m_moduleInfo + 32);
    }
    const char *GetConfigurationName() const
    {
        return reinterpret_cast<const char *>(m_moduleInfo + 96);
    }
    UINT32 GetSensorModeWord(size_t offset) const
    {
        UINT32 value = 0;
        if (offset + sizeof(value) <= sizeof(m_sensorMode))
            std::memcpy(&value, m_sensorMode + offset, sizeof(value));
        return value;
    }
    const BYTE *GetModuleInfoRecord() const
    {
        return m_moduleInfo;
    }
    UINT32 GetDriverNodeFlag() const
    {
        return m_driverNodeFlag;
    }
    UINT32 GetCapturePurpose() const
    {
        return m_capturePurpose;
    }
    UINT32 GetDriverFeatureFlag() const
    {
        return m_driverFeatureFlag;
    }
    UINT32 GetStillRateLimiter() const
    {
        return m_stillRateLimiter;
    }
    INT32 GetRotation() const
    {
        return m_rotation;
    }

  protected:
    // Table-order members whose values other operations read after construction.
    UINT64 m_externalFrameCallback[2] = {};
    BYTE m_moduleInfo[1212] = {};
    char m_szGraphSettingsPath[MAX_PATH] = {};
    char m_szGraphDescriptorPath[MAX_PATH] = {};
    BYTE m_sensorMode[64] = {};
    UINT32 m_gpuEngineReady = 0;
    ULONG m_nRefCount = 0;
    std::atomic<UINT32> m_dwState{3};
    std::vector<COutPin *> m_outPins;
    std::vector<CInPin *> m_inPins;
    std::vector<COutPin *> m_deferredOutputWork;
    CRITICAL_SECTION m_csSof;
    UINT32 m_streamFrameRate = 0;
    DWORD m_dwWorkQueueId = MFASYNC_CALLBACK_QUEUE_MULTITHREADED;
    LONG m_lWorkQueuePriority = 0;
    // The 3A side and tone mapping have a work queue: the pipeline's, or the transform's own one given at the first
    // stream start when the pipeline handed none (without it nothing takes the statistics or the control events).
    bool m_featureQueueGiven = false;
    // Under the main lock: hands the queue to the 3A extension object and the tone-mapping object.
    HRESULT GiveFeaturesWorkQueue(DWORD queue, LONG priority);
    UINT64 m_ispDeadlineKey = 0;
    UINT64 m_psysDeadlineKey = 0;
    CRITICAL_SECTION m_csMain;
    // Guards the pin lists against Shutdown for the pipeline's threads that do not take the main lock.
    CRITICAL_SECTION m_csPins;
    ComPtr<IUnknown> m_spDxgiDeviceManager;
    IUnknown *m_pDeviceManager = nullptr;
    ComPtr<IMFTransform> m_spSourceTransform;
    UINT32 m_dwShutdownStatus = 0;
    ComPtr<IKsControl> m_ikscontrol;
    ComPtr<IMFAttributes> m_spAttributes;
    std::multimap<int, int> m_inputToOutputStreams;
    std::multimap<int, int> m_outputToInputStreams;
    UINT32 m_useCaseStreamKind = 0;
    INT32 m_rotation = 0;
    ComPtr<IMFAsyncCallback> m_spPhotoConfirmationCallback;
    GUID m_photoConfirmationFormat = GUID_NULL;
    UINT32 m_photoConfirmationPending = 0;
    UINT32 m_photoThumbnailSetting = 0;
    UINT32 m_confirmationMode = 1;
    CStillFrameList m_sequenceStillFrames;
    CStillFrameList m_confirmedFrames;
    CAdvCI3A *m_pCi3AObj = nullptr;
    CIspSettingsQueue *m_pIspSettingsQueue = nullptr;
    ComPtr<IAdvCIExtControl> m_pAdvCiControl;
    CAdvCILTM m_ltm;
    HANDLE m_hGpuEngineEvent = nullptr;
    // References of their own unless the device came from the GPU engine (origin 1), which keeps it.
    IUnknown *m_pD3D11Device = nullptr;
    IUnknown *m_pPendingD3D11Device = nullptr;
    ComPtr<IUnknown> m_spDxgiAdapter;
    ComPtr<IUnknown> m_spDxgiFactory;
    UINT32 m_deviceOrigin = 0;
    CGfxPelox *m_pGfxPelox = nullptr;
    UINT32 m_gpuPathFlag = 0;
    UINT32 m_stillDenoiseOpen = 0;
    CDMFTEventHandler m_eventHandler;
    std::deque<UINT32> m_pendingFrameIds;
    std::mutex m_pendingFrameIdsMutex;
    // The still decisions a running multi-frame capture answered, by frame, for the still pin (the latest few).
    std::deque<std::pair<UINT32, bool>> m_stillDecisions;
    std::mutex m_stillDecisionsMutex;
    DmftFrameTimes m_frameTimes[5];
    DmftFrameSize m_previewFrameSizes[15];
    UINT32 m_previewFrameSizeCount = 0;
    UINT32 m_dwInputStreamCount = 0;
    UINT32 m_dwOutputStreamCount = 0;
    UINT32 m_isoMaximum = 3200;
    UINT32 m_isoMinimum = 100;
    // The still counters: the feeding thread, the pipeline's requests and the 3A side's callbacks share them, so they
    // are changed only by interlocked operations and read by acquire reads.
    ULONG m_photoTriggerCount = 0;
    ULONG m_triggerSubCount = 0;
    ULONG m_stillFramesRequested = 0;
    ULONG m_pendingMultiFrameCount = 0;
    ULONG m_frameSkipCount = 0;
    UINT32 m_sourceAttributeFlag = 0;
    UINT32 m_sensorMatchFlags = 0;
    UINT32 m_stillStreamPresent = 0;
    UINT32 m_rawStreamPresent = 0;
    UINT32 m_testFixtureMode = 0;
    UINT32 m_resourcesAcquired = 0;
    DmftSettingCopies m_settings;
    UINT32 m_psysRequest22[2] = {1, 1};
    UINT32 m_externalFrameCallbackRegistered = 0;
    UINT32 m_3aStartupWords[4] = {};
    UINT32 m_ltmFlags = 0;
    UINT32 m_request24OutputStreamId = 5;
    MyClassCallback<CMultipinMft> m_cbStillCaptureRequest;
    MyClassCallback<CMultipinMft> m_cbPhotoTrigger;
    MyClassCallback<CMultipinMft> m_cbControlCompleted;
    MyClassCallback<CMultipinMft> m_cbGpuOwnerQuery;
    MyClassCallback<CMultipinMft> m_cbZoomFactorChanged;
    MyClassCallback<CMultipinMft> m_cbDigitalWindowValue;
    MyClassCallback<CMultipinMft> m_cbDigitalWindowApply;
    MyClassCallback<CMultipinMft> m_cbFlipModeChanged;
    UINT64 m_psysDeviceHandle = 0;
    IKsControl *m_pPsysControl = nullptr;
    std::atomic<bool> m_removalReported{false};
    // Set once the loss of the current graphics device was reported; a new current device clears it.
    std::atomic<bool> m_gfxLossReported{false};
    // A PSYS device the pass-through opened for one caller: the driver's fd and the caller's own completion map.
    // A request holds its device from the look-up to its end; the last holder closes the fd and drops the map, so
    // a close beside a running request frees nothing that request still uses.
    struct PassThroughDevice
    {
        UINT64 fd = 0;
        ka_cipr_event_map *map = nullptr;
    };
    // The devices by the handle each caller was given at its open: a request names only one of these, never a
    // handle the transform uses itself, and the handle is drawn at random, so that no caller reaches another's
    // device by counting from its own (the driver numbers its fds in order).
    std::mutex m_passThroughLock;
    std::map<UINT64, std::shared_ptr<PassThroughDevice>> m_passThroughDevices;
    GraphConfigManager *m_pGraphConfigManager = nullptr;
    UINT32 m_streamToEncoderMode = 15;
    UINT32 m_previewEncoderMode = 15;
    UINT32 m_encoderBufferSize = 2160;
    ComPtr<IMFAsyncResult> m_spGraphParseResult;
    MediaFoundationSamples::AsyncCallback<CMultipinMft> m_graphParseCallback;
    HANDLE m_hGraphParseDone = nullptr;
    MediaFoundationSamples::AsyncCallback<CMultipinMft> m_apuCallback;
    ComPtr<IMFAsyncResult> m_spApuResult;
    MediaFoundationSamples::AsyncCallback<CMultipinMft> m_deleteGcmCallback;
    ComPtr<IMFAsyncResult> m_spDeleteGcmResult;
    HANDLE m_hDeleteGcmDone = nullptr;
    UINT32 m_useCaseKind = 7;
    float m_zoomFactor = 0.0f;
    UINT32 m_zoomLevel = 1;
    float m_digitalWindow[3] = {0.0f, 0.0f, 1.0f};
    UINT32 m_flipModeValid = 0;
    UINT32 m_flipMode = 3;
    UINT32 m_frameRateTableValid = 0;
    BYTE m_frameRateTable[224] = {};
    UINT64 m_psysRingAddress = 0;
    UINT32 m_psysRingCount = 0;
    UINT32 m_psysRingNextIndex = 1;
    HANDLE m_hPsysEvent = nullptr;
    ComPtr<IMFAsyncResult> m_spPsysEventResult;
    UINT64 m_psysWaitingItemKey = 0;
    std::atomic<UINT64> m_psysEventsTaken{0};
    // The re-armed wait can fire on another worker while the previous walk still sets its deadline: walks take
    // turns, so the deadline key and the long-running mark belong to one walk at a time.
    std::mutex m_psysEventWalkLock;
    std::atomic<UINT32> m_apuRuns{0};
    // The completion wait may fire while the transform goes away: its callback lives on the heap and is detached.
    ComPtr<MediaFoundationSamples::DetachableAsyncCallback<CMultipinMft>> m_spPsysCompletionCallback;
    UINT32 m_driverNodeFlag = 0;
    UINT32 m_capturePurpose = 0;
    UINT32 m_driverFeatureFlag = 0;
    UINT32 m_stillRateLimiter = 0;
    UINT32 m_nonLegacyProfile = 0;
    UINT32 m_rawInputPinCount = 0;
    UINT32 m_otherInputPinCount = 0;
    UINT32 m_driverStreamValue = 0;
    UINT32 m_driverVideoFlag = 0;
    UINT32 m_graphParsePosted = 0;
    std::atomic<UINT32> m_isysBuffersReturned{0};
    IUCManager *m_pUcManager = nullptr;
    std::atomic<UINT32> m_halFramesDone{0};
    std::atomic<UINT32> m_halFramesDropped{0};
    // The driver heard PSYS request 16 (begin) and no 17 (end) since.
    std::atomic<bool> m_psysSessionBegun{false};
    std::atomic<UINT32> m_lastHalFrameSequence{0};
    std::atomic<UINT32> m_halParameterRequests{0};
    std::atomic<UINT32> m_halStatistics{0};
    std::atomic<UINT32> m_halStatisticsSkipped{0};
    std::atomic<UINT32> m_ispUpdates{0};
    GraphConfigData *m_pGraphData = nullptr;
    IsysBufferRefMap m_isysRefMap;
    CISysBufferManager m_isysBufferManagers[7];
    CMultipinMftPinOwnerFace m_pinOwnerFace{this};
    CMultipinMftStillOwnerFace m_stillOwnerFace{this};
    UINT32 m_photoSequenceFlag = 0;
    UINT32 m_photoSequenceMode = 0;
    UINT32 m_variableSequenceMode = 0;
    std::atomic<UINT32> m_photoPending{0};
    std::atomic<INT32> m_sequenceFrameCounter{0};
    // Frames counted while the controller gates frames (see PassFrameGate).
    std::atomic<UINT32> m_frameGatingCount{0};
    UINT32 m_sequenceCounters[2] = {};
    BYTE m_sequenceStatistics[80] = {};
    BYTE m_saved3AControls[3][32] = {};
    BYTE m_driverBlockDescriptor[120] = {};
    UINT32 m_driverBlockLoaded = 0;
    UINT32 m_ltmEnabled = 0;
    friend class CCameraControls;
    CCameraControls m_cameraControls{this};
    HRESULT HandleVideoControlMode(PKSPROPERTY pProperty, ULONG ulPropertyLength, LPVOID pPropertyData,
                                   ULONG ulDataLength, ULONG *pBytesReturned, bool *pHandled);
    HRESULT HandleRoll(PKSPROPERTY pProperty, LPVOID pPropertyData, ULONG ulDataLength, ULONG *pBytesReturned);
    HRESULT HandlePsysPassThrough(PKSPROPERTY pProperty, LPVOID pPropertyData, ULONG ulDataLength,
                                  ULONG *pBytesReturned);
    // The PSYS device the pass-through opened for the caller given this handle, held for the caller's request;
    // null for any other handle (the transform's own devices among them).
    std::shared_ptr<PassThroughDevice> FindPassThroughDevice(UINT64 handle);
    // Opens a device for a caller and files it under a handle of its own, which *handle receives.
    HRESULT OpenPassThroughDevice(UINT64 *handle);
    // Drops a caller's map and the commands still filed under it.
    void DestroyPassThroughMap(ka_cipr_event_map *map);
    void ClosePassThroughDevices();
    HRESULT DispatchKsProperty(PKSPROPERTY pProperty, ULONG ulPropertyLength, LPVOID pPropertyData, ULONG ulDataLength,
                               ULONG *pBytesReturned);
    // A property call to the driver whose bytes-returned is held to the buffer passed: a caller reads as many bytes
    // as it is told were returned, never more than its own buffer holds.
    HRESULT DriverKsProperty(PKSPROPERTY pProperty, ULONG ulPropertyLength, LPVOID pPropertyData, ULONG ulDataLength,
                             ULONG *pBytesReturned);

    // Releases every pin (after unregistering them from the use-case manager) and the device source; byUseCount
    // (shut-down) leaves the source and releases an output pin only when no work item holds it.
    void ReleasePins(bool byUseCount = false);
    // Gives back this transform's share of the process-wide PSYS resources.
    void LeavePSysHal();
    HRESULT OnSetD3DManager(ULONG_PTR ulParam);
    void StopPinThroughUseCase(COutPin *pPin);
    HRESULT ReadEffectsBlock(BYTE block[52]);
    bool SendPsysBracket(BYTE value);
    bool IsSensorPaired() const;
    COutPin *FindStillPin() const;
    HRESULT SetOutputStreamStateLocked(DWORD dwStreamID, IMFMediaType *pMediaType, UINT32 state,
                                       GUID *pInternalSubtype);
    HRESULT ApplyPinState(COutPin *pPin, IMFMediaType *pMediaType, UINT32 state);
    COutPin *ChooseWorkingPin(COutPin **ppPreview, COutPin **ppVideo);
    COutPin *ChooseGpuFeaturePin(COutPin *pWorking, COutPin *pPreview, COutPin *pVideo);
    void DeleteExchangeList();
    void DeleteGraphObjects();

    UINT32 m_effectsWorkingPin = 0;
    UINT32 m_effectsOrientation[2] = {};
    CScaledSampleExchange *m_pExchangeList = nullptr;
    UINT32 m_driverEffectsWord = 0;
    UINT32 m_psysBracketsSent[2] = {};
    // Bit per output stream the use-case manager holds not stopped, after the last successful change.
    UINT32 m_streamStateWord = 0;
    UINT32 m_pendingUseCaseKind[2] = {};
    DriverStreamSettings m_pendingStreamConfig = {};
    // Guards the configuration copy against the pins' reads while a state change writes it.
    std::mutex m_useCaseDataLock;
    bool m_useCaseDataValid = false;
    UINT32 m_streamConfigsApplied = 0;
    DWORD m_outputWorkQueueId = MFASYNC_CALLBACK_QUEUE_MULTITHREADED;
    UINT32 m_digitalWindowApplied = 0;
    void PublishIdentity();
    // The use-case manager the camera needs: hybrid RGB-IR, reduced unit or plain; null when out of memory.
    zeb6_UCManager *CreateUseCaseManager();
    // The 3A extension object drops the buffer cache of the old device and builds one for the current device.
    void HandDeviceToExtension();
    // In test-fixture mode the IR companion gets the orientation and start-up words, or the PSYS device handle.
    void ShareWithIrCompanion(bool psysDevice);
    bool ParseGraphFilesLocked(const BYTE *pModuleInfo);
    HRESULT CreateInputPins(const DWORD *ids, DWORD count);
    HRESULT CreateOutputPins();

    // A GET of the driver's property into a zeroed buffer; `node` makes it a node property.
    HRESULT ReadDriverRecord(REFGUID set, ULONG id, void *data, ULONG size, const KSP_NODE *node = nullptr);

  private:
    CMultipinMftTransformFace m_transformFace;
    CMultipinMftSettingsReportFace m_settingsReportFace;
};
