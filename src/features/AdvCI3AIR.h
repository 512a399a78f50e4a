// The IR companion 3A controller of an RGB-IR camera: a second, smaller controller beside the main one that owns
// the infrared stream's statistics ring, frame-settings queue, tuning container and exposure coupling. The main
// controller creates it in RGB-IR mode (through the feature table), forwards its start-up, work-queue, AE-input,
// face-priority and stream start and stop calls to it, and destroys it; the transform hands it the orientation,
// the 3A start-up words and the PSYS device handle, and pushes the infrared ISP presets to it.
//
// This build carries the companion's set-up, its stream lifecycle and its ISP-update bookkeeping; its per-frame
// 3A loop (statistics conversion, AE/AWB/tone/colour runs, exposure hand-over) is not here yet, so a frame event
// only advances the IR frame index.
#pragma once

#include "ctrl3a/AdvCI3ABase.h"
#include "ulo/ae/ka_ulo_ae.h"

#include <atomic>

#include <platform/mf.h>
#include <platform/types.h>

class CAdvCI3A;
class C3AWorkQueueAsyncCallback;

// {FEB9695C-C7DF-4D40-8019-00FA047288FF} id 12: the driver's platform answer; its word at byte 28 picks the IR
// tuning tag.
constexpr ULONG kIrPlatformAnswerId = 12;
constexpr ULONG kIrPlatformAnswerSize = 640;
constexpr UINT32 kIrTuningKey = MakeTuningKey('I', 'R', 'V', 'I');
constexpr UINT32 kIrSettingsQueueEntries = 60;
constexpr UINT32 kIrStreamParamsSize = 224;
constexpr UINT32 kIrGridLimit = 150;
constexpr UINT32 kIrRgbsGridBytes = kIrGridLimit * kIrGridLimit * 5;
constexpr UINT32 kIrAfPlaneBytes = 90000;
constexpr UINT32 kIrHistogramTables = 6;
constexpr UINT32 kIrHistogramBytes = 1024;

class CAdvCI3AIR : public CAdvCI3ABase
{
  public:
    enum : UINT32
    {
        kStateRunning = 0,
        kStateError = 1,
        kStateStopped = 2,
    };
    // One ISP pipe slot's update requests: three update words and the stabilisation-reconfiguration word.
    struct PipeSlot
    {
        UINT32 updateRequests[3];
        UINT32 dvsReconfigure;
    };
    // The size and format code of one of the two IR format slots.
    struct FormatSlot
    {
        UINT32 width;
        UINT32 height;
        UINT32 code;
        UINT32 streamIndex;
    };

    // owner: the extension object; main: the controller that owns the companion; sensorInfo and baseBlock: the
    // main controller's copies, which go to the base as they do for the main controller.
    CAdvCI3AIR(void *owner, CAdvCI3A *main, const CAdvCISensorInfo *sensorInfo, const UINT32 *baseBlock);
    ~CAdvCI3AIR() override;

    using CAdvCI3ABase::Initialize;
    // Binds the driver and builds the companion: E_POINTER for a null driver, persistent data or sensor record;
    // the Win32 error when the frame event cannot be made; E_OUTOFMEMORY without a tuning container; E_FAIL when
    // a statistics buffer cannot be allocated.
    virtual HRESULT Initialize(IKsControl *control, const void *persistentData, const CAdvCISensorInfo *sensorInfo);
    void FinalRelease() override;
    // The frame event for 2; the companion has no ISP-update or control event.
    HANDLE GetEvent(UINT32 index) override;
    void OnNewFrameReady() override;
    // The first queue and priority given stay; a callback that cannot be started is released again.
    HRESULT InitializeMFAsyncCallback(UINT32 queue, UINT32 priority);

    // Stream start: the IR stream's configuration from the main controller's stream-configuration record
    // (its first 224 bytes are the 3A parameter block; the first word is the frame rate).
    HRESULT Configure(const BYTE *params, UINT32 size);
    // Stream stop; clears the main controller's manual ISO and exposure time.
    void Stop();

    // 1 off, 2 on; 1 also clears the face count and the face-priority bytes.
    void SetFacePriorityMode(UINT32 mode);
    // Copies the AE mode and the positive manual ISO and exposure time of the main controller's AE input.
    void SyncAeInput(const ka_ulo_ae_input *source);
    // The preview stream's size and format into the primary or secondary format slot; E_FAIL for any other pin
    // category, a null type or a type without subtype.
    HRESULT SetStreamFormat(REFGUID pinCategory, IMFMediaType *mediaType, UINT32 streamIndex, BYTE second);
    // A preset ISP configuration from the transform: pipe type 0 marks pipe slot 1, any other pipe slot 0 (a
    // non-video update).
    void UpdateISP(UINT32 pipeType, REFGUID pinCategory, IMFMediaType *mediaType, UINT32 streamIndex, BYTE second);
    void SetStreamKind(UINT32 index, UINT32 kind);
    void UpdateFrameFormat();

    // Words the main controller and the transform hand over.
    void SetLinearCapture(UINT32 flag)
    {
        m_linearCapture = flag != 0 ? 1 : 0;
    }
    void SetRgbIrAeSolution(UINT32 value)
    {
        StoreRgbIrAeSolution(value);
    }
    // The main controller's stream frame rate; 0 means none.
    void SetFixedFrameRate(UINT32 rate)
    {
        m_fixedFrameRate = rate;
    }
    UINT32 GetFixedFrameRate() const
    {
        return m_fixedFrameRate;
    }
    void SetDeviceOrientation(UINT32 degrees) override;
    void SetPsysDumpControls(const UINT32 words[4]);
    void SetPsysDevice(UINT64 handle)
    {
        m_psysDevice = handle;
    }

    // Read access for the main controller, the transform and the tests.
    CAdvCI3A *GetMainController() const
    {
        return m_main;
    }
    UINT32 GetState() const
    {
        return m_stateWord;
    }
    UINT32 GetIrFrameIndex() const
    {
        return m_irFrameIndex;
    }
    UINT32 GetWorkQueue() const
    {
        return m_workQueue;
    }
    UINT32 GetWorkQueuePriority() const
    {
        return m_workQueuePriority;
    }
    bool HasWorkQueueCallback() const
    {
        return m_workQueueCallback != nullptr;
    }
    UINT32 GetLinearCapture() const
    {
        return m_linearCapture;
    }
    UINT32 GetRgbIrAeSolution() const
    {
        return m_rgbIrAeSolution;
    }
    UINT32 GetFacePriorityMode() const
    {
        return m_facePriorityMode;
    }
    UINT32 GetFaceCount() const
    {
        return m_faceCount;
    }
    const ka_ulo_ae_input &GetIrAeInput() const
    {
        return m_irAeInput;
    }
    const UINT32 *GetPsysDumpControls() const
    {
        return m_dumpControls;
    }
    UINT64 GetPsysDevice() const
    {
        return m_psysDevice;
    }
    const PipeSlot &GetPipeSlot(UINT32 slot) const
    {
        return m_pipeSlots[slot != 0 ? 1 : 0];
    }
    UINT32 GetNonVideoUpdate() const
    {
        return m_nonVideoUpdate;
    }
    const FormatSlot &GetFormatSlot(UINT32 slot) const
    {
        return m_formatSlots[slot != 0 ? 1 : 0];
    }
    UINT32 GetFormatWord() const
    {
        return m_formatWord;
    }
    const UINT32 *GetStreamParams() const
    {
        return m_streamParams;
    }
    UINT32 GetTuningTag() const
    {
        return m_tuningTag;
    }
    bool HasStatisticsBuffers() const
    {
        return m_rgbsGrids[0] != nullptr;
    }

  private:
    HRESULT InitAlgorithms();
    void ReleaseAlgorithms();
    UINT32 ReadTuningTag(IKsControl *control);

    HANDLE m_frameEvent = nullptr;
    struct
    {
        UINT32 count;
        HANDLE event;
        UINT64 words[2];
    } m_waitDescriptor = {};
    C3AWorkQueueAsyncCallback *m_workQueueCallback = nullptr;
    UINT32 m_workQueue = 0xFFFFFFFF;
    UINT32 m_workQueuePriority = 0xFFFFFFFF;
    CAdvCI3A *m_main = nullptr;
    struct
    {
        const BYTE *data;
        UINT32 size;
    } m_persistentView = {};

    // Advanced by the frame path, read by the controller's thread.
    std::atomic<UINT32> m_irFrameIndex{0xFFFFFFFF};
    UINT32 m_irStreamKind = 0;
    UINT32 m_linearCapture = 1;
    UINT32 m_fixedFrameRate = 0;
    UINT32 m_tuningTag = kTuningKeyDefault;
    UINT32 m_streamParams[kIrStreamParamsSize / 4] = {};

    // The IR AE input and the face state the face-priority mode governs.
    ka_ulo_ae_input m_irAeInput = {};
    INT16 m_manualIso = 0;
    INT32 m_manualExposureUs = 0;
    UINT32 m_facePriorityMode = 1;
    UINT32 m_faceCount = 0;
    BYTE m_facePriority[2] = {};

    FormatSlot m_formatSlots[2] = {};
    FormatSlot m_currentFormats[2] = {};
    UINT32 m_formatWord = 0;
    PipeSlot m_pipeSlots[2] = {};
    UINT32 m_nonVideoUpdate = 0;

    UINT32 m_dumpControls[4] = {};
    UINT32 m_orientation = 0;
    UINT64 m_psysDevice = 0;

    // Statistics buffers, allocated once by the initialisation.
    BYTE *m_rgbsGrids[2] = {};
    BYTE *m_afPlanes[2] = {};
    UINT32 *m_histograms[2][kIrHistogramTables] = {};
    UINT32 m_algorithmsReady = 0;
};

// The feature-table entries that make and drive the companion for the 3A side, which does not link the features.
CAdvCI3AIR *CreateAdvCI3AIR(void *owner, CAdvCI3A *main, const CAdvCISensorInfo *sensorInfo, const UINT32 *baseBlock);
void DestroyAdvCI3AIR(CAdvCI3AIR *companion);
