// The output pin of the still (photo) stream: picks the processed still frames that become photos (single photos,
// fixed-rate sequences with history frames, variable sequences), encodes them as JPEG with an EXIF block and a
// thumbnail on two serial work queues of its own, and holds finished photos back while the sequence rules say so.
#pragma once

#include "pins/outpin.h"

#include <atomic>
#include <vector>

class CMJpegEncoder;
struct JpegParams;
struct JpegSourceFrame;
class CSensorSettingsScheduler;
class CWICJpegEncoder;
class JpegExif;
struct IspSettingsEntry;

// End of a photo sequence on the last photo delivered (UINT32 1).
DEFINE_GUID(DMFT_PHOTO_SEQUENCE_END, 0x137e6b95, 0x4cad, 0x4cb9, 0x9b, 0x7f, 0x65, 0xce, 0xf2, 0x06, 0x8a, 0x41);

// What the still pin needs of the transform beyond the services of every pin.
class IStillPinOwner
{
  public:
    // The transform's photo flags: sequence (a photo sequence or a single-photo trigger is on) and variable.
    virtual bool IsPhotoSequence() = 0;
    virtual bool IsVariableSequence() = 0;
    // The single-photo request: set by the trigger; taken when a frame is chosen, cleared after a delivery.
    virtual bool IsPhotoPending() = 0;
    virtual bool TakePhotoPending() = 0;
    virtual void ClearPhotoPending() = 0;
    // What the transform's still decision answered for this frame while a multi-frame capture picks its frames
    // (each answer is given once); false when it decided nothing for the frame.
    virtual bool TakeStillDecision(UINT32 frameNumber, bool *pTaken) = 0;
    virtual bool IsOutPinRunning(UINT32 streamId) = 0;
    virtual void AddSequenceStillFrame(UINT32 frameNumber) = 0;
    virtual UINT32 TakeConfirmedFrame() = 0;
    // The transform's sequence frame counter (the still decision counts frames into it).
    virtual INT32 AddSequenceFrameCount(INT32 delta) = 0;
    virtual void ClearSequenceFrameCount() = 0;
    virtual void ClearSequenceCounters() = 0;
    // A photo-confirmation callback is set and the confirmation mode is 1.
    virtual bool IsConfirmationHeld() = 0;
    // Signals the applications' photo-sample-scanned events.
    virtual void SignalPhotoScanned() = 0;
    // A PSYS request on the transform's device; true when the device carried it out.
    virtual bool StillPsysIoctl(void *pArgument, UINT32 code) = 0;
    virtual UINT32 GetPhotoThumbnailSetting() = 0;
    // The fixed-rate limiter switch (1 after initialisation).
    virtual UINT32 GetStillRateLimiter() = 0;
    virtual bool UseSoftwareJpeg() = 0;

  protected:
    ~IStillPinOwner() = default;
};

class CImageOutPin : public COutPin
{
  public:
    static constexpr UINT32 kMetaSlots = 8;
    static constexpr UINT32 kMetaDescriptorSize = 120;
    static constexpr UINT32 kMaxHistoryFrames = 4;

    CImageOutPin(UINT32 streamId, IPinOwner *pOwner, IStillPinOwner *pStillOwner, IKsControl *pControl,
                 CAdvCIExtControl *pExtension);
    ~CImageOutPin() override;

    HRESULT Init(UINT32 parentQueue) override;
    HRESULT AddSample(IMFSample *pSample, CInPin *pInputPin) override;
    HRESULT ProcessOutput(DWORD flags, MFT_OUTPUT_DATA_BUFFER *pOutputBuffer, DWORD *pStatus) override;
    HRESULT ChoosePostProcessing() override;
    HRESULT StopPostProcessing() override;
    HRESULT QueueOutputWork() override;
    void SetFrameFormat(const FrameFormatInfo *pInfo) override;

    // Photo modes, driven by the transform's property paths.
    void SetPhotoMode(UINT32 mode, UINT32 subMode, UINT32 historyFrames);
    void GetPhotoMode(UINT32 *pMode, UINT32 *pSubMode, UINT32 *pHistoryFrames) const;
    static UINT32 GetMaxHistoryFrames()
    {
        return kMaxHistoryFrames;
    }
    void SetPhotoFrameRate(INT32 fps);
    UINT32 GetPhotoFrameRate() const
    {
        return m_photoFrameRate;
    }
    UINT32 GetPhotoInterval() const
    {
        return m_photoInterval;
    }
    void SetPhotoTriggerTime(BOOL set, UINT64 time);
    void GetPhotoTriggerTime(BOOL *pSet, UINT64 *pTime) const;
    void SetPhotoSequenceMode(UINT32 count);
    void StartPhotoSequence();
    void StopPhotoSequence();
    bool CheckPhotoTriggerTime(UINT64 frameTime);
    void GetFrameIntervalStats(UINT32 rate[2]) const;
    void GetFormatSize(UINT32 *pWidth, UINT32 *pHeight) const;

    // PSYS metadata buffers the use cases fill.
    HRESULT AllocateMetaBuffers(UINT32 size);
    void ReleaseMetaBuffers();
    BYTE *NextMetaSlot();
    bool CopyMetaRecord(UINT64 buffer, UINT32 frameId);
    bool AreMetaBuffersAllocated() const
    {
        return m_metaAllocated != 0;
    }
    size_t GetMetaRecordCount() const
    {
        return m_metaRecords.size();
    }

    // Encoding.
    HRESULT InitCodec(UINT32 width, UINT32 height);
    void CloseCodec();
    HRESULT EncodeMain(IMFSample *pSample);
    // A synchronous encode on any hardware encoder (open at the block's size): the block's parameters, the still
    // from its texture (linear capture off) or from locked memory, then the encoded JPEG into *ppData and *pLength,
    // valid until the caller's encoder->UnlockBs(). E_POINTER for a null argument, E_FAIL for an encoder status
    // failure. The second form codes a prepared memory frame. The photo road does not use them.
    HRESULT JpegEncode(CMJpegEncoder *pEncoder, const JpegParams *pParams, IMFSample *pSample, BYTE **ppData,
                       UINT32 *pLength, void *pContext);
    HRESULT JpegEncode(CMJpegEncoder *pEncoder, const JpegParams *pParams, const JpegSourceFrame *pFrame, BYTE **ppData,
                       UINT32 *pLength, void *pContext);
    // The still on a texture that is exactly a render target: the sample itself when it is one, else a copy on a
    // texture of the pin's pools; E_POINTER when the still is no texture.
    HRESULT BindFlagCheckandbufferCopy(IMFSample *pSample, IMFSample **ppCopy);
    // Main images encoded straight from their texture.
    UINT32 GetDirectEncodes() const
    {
        return m_directEncodes;
    }
    HRESULT EncodeThumbnail(IMFSample *pSample);
    // The thumbnail of a full NV12 still (rows pitch bytes apart): reduced by 2 x factor each way, padded to the
    // thumbnail size and coded by pEncoder, which is open at that size. The photo benchmark codes its thumbnail so.
    static HRESULT EncodeThumbnailFrame(CWICJpegEncoder *pEncoder, const BYTE *pData, UINT32 width, UINT32 height,
                                        UINT32 pitch, UINT32 factor, UINT32 thumbWidth, UINT32 thumbHeight);
    HRESULT BuildJpegSample(IMFSample *pStillSample, IMFSample **ppJpegSample, const IspSettingsEntry *pEntry);
    HRESULT AttachPhotoThumbnail(IMFSample *pTarget, IMFSample *pStillSample);
    HRESULT BuildPhotoThumbnail(IMFMediaBuffer *pBuffer, IMFMediaBuffer **ppThumbBuffer, IMFMediaType **ppThumbType);
    HRESULT AddJpegMediaTypes();
    // In place, limited-range BT.709 to full-range BT.601, rows of `width` bytes.
    static void ConvertToFullRange(BYTE *pData, UINT32 length, UINT32 width);
    // The thumbnail's shift (1 to 4) and size for a still size: about 160 pixels wide.
    static void ChooseThumbnailSize(UINT32 width, UINT32 height, UINT32 *pShift, UINT32 *pThumbWidth,
                                    UINT32 *pThumbHeight);
    // The photo-thumbnail size and scaler factor for the application's setting: E_INVALIDARG for an unknown one.
    static HRESULT PhotoThumbnailSize(UINT32 setting, UINT32 width, UINT32 height, UINT32 *pWidth, UINT32 *pHeight,
                                      UINT32 *pFactor);
    static UINT32 QualityForMode(UINT32 mode);

    HRESULT OnImageAsyncCb(IMFAsyncResult *pResult);
    HRESULT OnThumbnailAsyncCb(IMFAsyncResult *pResult);

    // The frame-selection rule: whether a processed still frame is skipped rather than made a photo.
    struct FrameSelection
    {
        bool selecting; // the extension object and the 3A controller exist
        bool sequence;  // photo-sequence mode
        bool variable;  // variable-sequence mode
        bool photoPending;
        bool haveRecord;  // the frame carries its metadata record
        UINT64 timestamp; // the record's frame time
        UINT64 triggerTime;
        UINT32 historyAllowance;
    };
    static bool IsSkipped(const FrameSelection &selection);
    bool IsSkippedFrame(const FrameMetadataRecord *pRecord);
    // Whether a frame of time `frameTime` is the one the flash lit (a flash time of 0: no flash fired).
    static bool IsFlashFrame(UINT64 flashTime, UINT64 frameTime)
    {
        return flashTime != 0 && flashTime == frameTime;
    }
    // The flash word (1 when the flash lit the frame) and its power (100 or 0).
    static void MarkFlash(IspSettingsEntry *pEntry, bool isFlash);
    UINT16 GetQuality() const
    {
        return m_quality;
    }
    // Whether a multi-frame ISP still that started at startUs (microseconds) came by nowUs: at most one second.
    static bool IsMultiFrameInTime(UINT64 nowUs, UINT64 startUs);

    // The still post-processing: the crop step, and the GPU TNR7 step once the TNR burst has held its frames
    // (steps 1, 3, 4 and 6 do not run on stills). *ppSample is replaced by each step's output; on a failure it is
    // released and null.
    HRESULT DoPostProcessing(IMFSample **ppSample);
    // The same with the TNR burst keeping `held` frames back.
    HRESULT RunStillPostProcessing(IMFSample **ppSample, UINT32 held);
    // The inverted-order still TNR burst of the 3A controller's burst length: true when *ppSample is the burst's
    // photo (its first frame, denoised after the others); false when the frame was kept back or dropped (then
    // *ppSample is null).
    bool IsOutputStillTnr7usFrame(IMFSample **ppSample);
    // The same for a burst of `frames` frames of which the first `held` are kept back.
    bool RunStillTnrBurst(IMFSample **ppSample, UINT32 frames, UINT32 held);
    UINT32 GetTnrBurstCount() const
    {
        return m_tnrBurstCount;
    }
    size_t GetHeldBurstCount() const
    {
        return m_heldBurst.size();
    }
    IMFSample *GetHeldPhoto() const
    {
        return m_pHeldStill;
    }
    UINT32 GetThumbnailFactor() const
    {
        return m_thumbFactor;
    }
    UINT32 GetThumbnailWidth() const
    {
        return m_thumbWidth;
    }
    UINT32 GetThumbnailHeight() const
    {
        return m_thumbHeight;
    }
    bool IsMainCodecOpen() const
    {
        return m_mainOpen != 0;
    }
    UINT32 GetPhotosBuilt() const
    {
        return m_photosBuilt;
    }
    INT32 GetSequenceFramesTaken() const
    {
        return m_sequenceFramesTaken;
    }
    UINT32 GetDeliveredCount() const
    {
        return m_deliveredCount;
    }

  private:
    class CCallback;
    HRESULT ProcessStill(IMFSample *pSample, const FrameMetadataRecord *pRecord, bool haveRecord, bool isFlash);
    // The 3A controller's capture mode (its pipeline kind): 13 and 14 want the frame's settings entry in a sequence,
    // enhance the still on the GPU and encode from a render target.
    UINT32 StillCaptureMode() const;
    // The 3A controller's word for the EXIF item builder.
    UINT32 ExifWord() const;
    // Buffer 0 of the still in place, limited range to full range.
    HRESULT ConvertStillToFullRange(IMFSample *pSample);
    // An HDR capture that is on but idle, or a low-light capture that may start, takes the still road's frames
    // through its own road: the queued stills wait for nothing.
    bool IsMultiFrameCaptureWaiting();
    HRESULT PostThumbnailJob(IMFSample *pSample);
    HRESULT PostImageWork();
    bool IsFixedSequence();
    void HoldPhoto(IMFSample *pSample);
    void DropOldestQueued(UINT32 queueIndex);
    // A frame of a per-frame sequence without the preview: whether it is a photo of the sequence.
    bool TakeVariableSequenceFrame(const FrameMetadataRecord *pRecord);
    // The 3A controller's sensor-settings scheduler while it drives the exposures; null otherwise.
    CSensorSettingsScheduler *SchedulerInUse() const;
    // The frames the still TNR burst keeps back: the smaller of setting 113 and the burst length.
    UINT32 StillTnrHeldFrames(UINT32 frames);
    UINT32 StillTnrFrames() const;
    void ReleaseHeldBurst();

    IStillPinOwner *m_pStillOwner;
    CCallback *m_pImageCallback = nullptr;
    CCallback *m_pThumbnailCallback = nullptr;
    DWORD m_imageQueue = 0xFFFFFFFF;
    DWORD m_thumbnailQueue = 0xFFFFFFFF;
    ComPtr<IMFAsyncResult> m_spImageResult;
    ComPtr<IMFAsyncResult> m_spThumbnailResult;
    HANDLE m_hThumbnailDone = nullptr;
    bool m_thumbnailPosted = false;

    UINT32 m_photoMode = 0;
    UINT32 m_photoSubMode = 0;
    UINT32 m_historyFrames = 0;
    // Counted on the still work item, read by ProcessOutput on the caller's thread.
    std::atomic<INT32> m_sequenceFramesTaken{0};
    UINT32 m_photoFrameRate = 10;
    UINT32 m_photoInterval = 1000000;
    UINT64 m_nextFrameTime = 0;
    UINT64 m_triggerTime = 0;
    BYTE m_triggerSet = 0;
    std::atomic<UINT32> m_historyAllowance{0}; // set by the sequence controls, read by the still work item
    UINT64 m_firstTime = 0;
    UINT64 m_lastTime = 0;
    UINT32 m_intervalCount = 0;
    struct MetaRecord
    {
        UINT64 buffer;
        UINT32 frameId;
    };
    std::vector<MetaRecord> m_metaRecords;
    UINT64 m_currentMetaBuffer = 0;
    UINT32 m_tnrBurstCount = 0;
    std::vector<IMFSample *> m_heldBurst;
    UINT32 m_variableCount = 0;
    std::atomic<UINT32> m_deliveredCount{0};
    UINT32 m_linearCapture = 1;

    BYTE m_metaDescriptors[kMetaSlots][kMetaDescriptorSize] = {};
    UINT32 m_metaIndex = 0;
    UINT32 m_metaAllocated = 0;

    CMJpegEncoder *m_pHwEncoder = nullptr;
    CWICJpegEncoder *m_pThumbEncoder = nullptr;
    CWICJpegEncoder *m_pMainWicEncoder = nullptr;
    bool m_software = false;
    UINT16 m_mainWidth = 0;
    UINT16 m_mainHeight = 0;
    UINT16 m_quality = 98;
    UINT32 m_mainOpen = 0;
    UINT32 m_thumbOpen = 0;
    UINT32 m_thumbFactor = 8;
    UINT32 m_thumbWidth = 0;
    UINT32 m_thumbHeight = 0;
    UINT32 m_photoThumbnailMode = 0;
    std::vector<BYTE> m_photoThumbScratch;
    UINT32 m_jpegTypesAdded = 0;
    UINT32 m_directEncodes = 0;
    std::atomic<UINT32> m_photosBuilt{0};
    JpegExif *m_pExif = nullptr;
};
