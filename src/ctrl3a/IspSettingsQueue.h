// The frame-settings ring between the 3A step, which fills and publishes one entry per frame, and the output pins,
// which look an entry up by frame number, read it and release it.
#pragma once

#include "ctrl3a/IspSettingsEntry.h"
#include "ctrl3a/KernelStatisticsInput.h"

#include <platform/sync.h>
#include <platform/types.h>

struct ka_ulo_ae_results;

// The controller's stream record: the queue reads the frame rate (first word) to decide whether a pin may wait.
struct IspStreamRecord
{
    UINT32 frameRate;
    UINT32 pipeMode;
    UINT32 width;
    UINT32 height;
};

// One exposure's histograms as the statistics conversion leaves them: six tables of 256 counts.
struct IspHistogramHolder
{
    UINT32 binCount;
    UINT32 *tables[6];
    UINT32 totalCount;
};

// A maker-note container as the 3A library serialises it.
struct IspMakerNoteBlob
{
    const void *data;
    UINT32 size;
};

constexpr UINT32 kIspNoEntry = 0xFFFFFFFF;
constexpr UINT32 kIspMinEntries = 10;
constexpr UINT32 kIspMaxEntries = 60;
constexpr DWORD kIspEntryWaitMs = 10;

class CIspSettingsQueue
{
  public:
    CIspSettingsQueue();
    ~CIspSettingsQueue();
    CIspSettingsQueue(const CIspSettingsQueue &) = delete;
    CIspSettingsQueue &operator=(const CIspSettingsQueue &) = delete;

    // pStreamRecord: the owner's stream record, read for its frame rate; null counts as below 60 fps.
    HRESULT Init(void *pOwner, void *pControl, UINT32 count, const IspStreamRecord *pStreamRecord = nullptr);
    void Free();

    // Consumer side. Every returned index holds the entry until ReleaseEntry. *pFellBack (optional) is set when
    // the frame's own entry was not published in time and the latest published entry stands in for it.
    UINT32 GetEntryForFrame(const IspFrameKey *pDescriptor, IspSettingsEntry **ppEntry, bool *pFellBack = nullptr);
    HRESULT ReleaseEntry(UINT32 index, IspSettingsEntry **ppEntry);

    // 3A side, in this order per frame: PrepareEntry, SetRunStatus(0), the setters or Fill3AResults, Publish.
    HRESULT PrepareEntry(const IspStreamRecord *pStreamRecord, const KernelStatisticsInput *pStatistics,
                         const ka_ulo_ae_results *pAeResult, IspHistogramHolder *const *ppHistograms,
                         const char *pName);
    void Publish();
    void Fill3AResults(UINT32 sourceIndex);
    void Reset(UINT32 keepLatest);

    // Setters of the current entry, run by the 3A step under the controller's lock. They and Fill3AResults take the
    // queue's lock as well: a pin's lookup of a flash frame copies into that frame's entry, which may be the one the
    // step fills.
    void SetExposureMode(UINT32 value);
    void SetAeControlState(UINT32 value);
    void SetPrivateControlMode(UINT32 value);
    void SetEvCompensation(UINT32 steps, UINT64 stepFlags, float shift);
    void SetAeResultValue(float value);
    void SetExposureTime(UINT32 microseconds);
    void SetIsoSpeed(UINT32 iso, UINT32 manualIso);
    void SetLensState(UINT32 lensPosition, UINT32 afState);
    void SetFocalLength(UINT32 focalLength);
    void SetAwbResult(UINT32 mode, UINT32 colourTemperature, const float *pGains);
    void SetFlashState(UINT32 value);
    void SetFlashPower(UINT32 value);
    void SetSceneMode(UINT32 value);
    void SetBrightness(UINT32 value);
    void SetZoomFactor(float value);
    void SetFrameRate(UINT32 frameRate, UINT32 runFlag);
    void SetMakerNoteData(const IspMakerNoteBlob *pBlob);
    void SetMetadataBlock(const BYTE *pBlock, UINT32 slot);
    void SetZoomState(const UINT32 *pState);
    void SetRunStatus(UINT32 value);
    void SetFlashStatus(UINT32 value);

    // Setters by frame number for the output pins: E_INVALIDARG when no entry holds the frame.
    HRESULT SetExposureStartTime(const IspFrameKey *pDescriptor, UINT64 value);
    HRESULT SetExposureEndTime(const IspFrameKey *pDescriptor, UINT64 value);
    HRESULT SetTimingWord(const IspFrameKey *pDescriptor, UINT64 value);
    HRESULT SetTimingKind(const IspFrameKey *pDescriptor, UINT32 value);

    bool IsInitialized() const
    {
        return m_initialized != 0;
    }
    UINT32 GetCount() const
    {
        return m_count;
    }
    UINT32 GetCurrentIndex() const
    {
        return m_current;
    }
    UINT32 GetLatestIndex() const
    {
        return m_latest;
    }
    // The frame number of the latest published entry (0 before any is published), read under the queue's lock: a
    // reader on another thread than the 3A step's learns how far the step got.
    UINT32 GetLatestPublishedFrame();
    // The entry at a ring position, for the 3A step and tests; null past the ring.
    IspSettingsEntry *EntryAt(UINT32 index)
    {
        return (m_entries != nullptr && index < m_count) ? &m_entries[index] : nullptr;
    }

  private:
    CRITICAL_SECTION m_lock;
    void *m_pControl = nullptr;
    void *m_pOwner = nullptr;
    UINT32 m_initialized = 0;
    IspSettingsEntry *m_entries = nullptr;
    UINT32 m_current = 0;
    UINT32 m_latest = 0;
    UINT32 m_count = 0;
    const IspStreamRecord *m_pStreamRecord = nullptr;
    // Pins holding or waiting on each entry; such an entry is never re-keyed by a claim.
    UINT32 *m_pinHolds = nullptr;
    // Grows with every Free: a pin that waited unlocked can tell that the ring it waited on is gone.
    UINT32 m_generation = 0;

    void FreeLocked();
    UINT32 ClaimNextEntry(const IspFrameKey *pDescriptor);
    UINT32 FindEntryLocked(UINT32 frameNumber) const;
    bool IsHeldByPin(UINT32 index) const;
    // The 3A results of entry `index` into entry `target` (lock held); nothing when either is past the ring or both
    // are the same.
    void CopyResultsLocked(UINT32 index, UINT32 target);
    IspSettingsEntry *Current()
    {
        return (m_initialized != 0 && m_current < m_count) ? &m_entries[m_current] : nullptr;
    }
    template <typename T> HRESULT SetByFrame(const IspFrameKey *pDescriptor, T IspSettingsEntry::*field, T value);
};
