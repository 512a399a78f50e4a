// The IR companion 3A controller of an RGB-IR camera: a second, smaller controller beside the main one that owns
// the infrared stream's statistics ring, frame-settings queue, tuning container and exposure coupling. The main
// controller creates it in RGB-IR mode (through the feature table), forwards its start-up, work-queue, AE-input,
// face-priority and stream start and stop calls to it, and destroys it; the transform hands it the orientation,
// the 3A start-up words and the PSYS device handle, and pushes the infrared ISP presets to it.
//
// Each IR frame runs a reduced 3A loop: the IR statistics (from the companion's own ring, or a borrowed ring of
// hand-over records) into the library, AE and AWB, the frame-settings entry, and the IR exposure to the driver.
// By the RGB-IR AE solution the IR exposure also drives the main controller's manual ISO and exposure time; that
// hand-over always happens after the companion's lock is released, so the main controller (which holds its own
// lock while it calls into the companion) and the companion's frame step never wait for each other.
#pragma once

#include "ctrl3a/AdvCI3ABase.h"
#include "ctrl3a/KernelStatisticsInput.h"
#include "ispctl/ka_isp_vyr_stats_decode.h"
#include "ulo/ae/ka_ulo_ae.h"
#include "ulo/dsd/ka_ulo_dsd.h"
#include "ulo/gbce/ka_ulo_gbce.h"
#include "ulo/pa/ka_ulo_pa.h"
#include "ulo/sa/ka_ulo_sa.h"
#include "ulo/stats/ka_ulo_stats.h"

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
constexpr UINT32 kIrHistogramBins = kIrHistogramBytes / sizeof(UINT32);
// The maker-note container's two sections.
constexpr UINT32 kIrMakerNoteSection1 = 84000;
constexpr UINT32 kIrMakerNoteSection2 = 110592;
// InitUloInstances / DeinitUloInstances flags: library handle, ISP contexts, stabilisation, tone mapping, tuning.
constexpr UINT32 kIrUloAll = 1 | 4 | 8 | 16;
constexpr UINT32 kIrUloWithTuning = kIrUloAll | 32;
constexpr UINT32 kIrFaceMakerNoteRecordId = 258;
// The IR ISP-control contexts: the whole pipeline's and one per program-group update (ISL, PREGDC, POSTGDC,
// ISL+PREGDC), in the base's context kinds, so that the base's updates find theirs; no burst or GPU TNR contexts.
constexpr UINT32 kIrIspContexts = 5;
constexpr UINT32 kIrIspContextKinds[kIrIspContexts] = {0, 3, 4, 5, 6};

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
    // Runs the colour and shading step once while the companion holds no shading result (before its stream's first
    // run), from its neutral white balance at a nominal exposure, so that the infrared pipe's set-up sizes the
    // shading kernels as every later frame's result will.
    void SeedShadingResult();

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
        return m_fixedFrameRate.load();
    }
    void SetDeviceOrientation(UINT32 degrees) override;
    // Face results for the IR AE, in the RGB-IR configuration modes 9 to 12 only; the face block goes into the
    // companion's maker note as its own record.
    void SetFaceState(const Ci3AFaceDetectionResult *result, UINT32 width, UINT32 height, UINT8 priority,
                      UINT32 rotation) override;
    // A region of interest (fixed point, 1.0 = 2^31) as one face covering it in the sensor frame.
    void SetRoiAsFace(const UINT32 roi[4], UINT8 flag);
    // The sensor size of the current pipe (the configuration's sensor output size, else the preview format's).
    void GetPipeSensorSize(UINT32 *width, UINT32 *height) const;
    ka_mkn *FaceMakerNoteContainer() const override
    {
        return m_makerNote;
    }
    UINT32 FaceMakerNoteRecordId() const override
    {
        return kIrFaceMakerNoteRecordId;
    }
    const ka_ulo_face_list &GetFaceInput() const
    {
        return m_faceInput;
    }
    const FaceMakerNoteRecord &GetFaceMakerNote() const
    {
        return m_faceMakerNote;
    }
    // The program-group queries of the base ask for the graph's "ir" stream, whatever the pipe type.
    UINT32 GetStreamIdByPipeType(GQMZ::IGcQueries *node, UINT32 pipeType) override;
    // The "ir" stream is in the banked graph settings: every pipe type but the still's (1) asks them.
    bool UsesBankedGraph(UINT32 pipeType) const override
    {
        return pipeType != 1;
    }
    // Reloads the tuning from the live-tuning store and rebuilds the library side on it; a failure keeps the
    // running tuning (E_FAIL). keepPersistent: the main controller's persistent data go with it even on the
    // substitute sensor (kind 10).
    HRESULT ReloadTuning(UINT32 keepPersistent);
    // A capture's configuration (3,392 bytes) from the main controller: its records selected, the library side
    // rebuilt when they changed, and the preview format recorded.
    void ApplyCaptureSettings(const BYTE *config, REFGUID pinCategory, UINT32 pipe, IMFMediaType *mediaType,
                              UINT32 streamIndex, BYTE second, BYTE primary);
    const CAdvCITuning *GetTuningContainer() const
    {
        return m_tuning;
    }
    const BYTE *GetPersistentView(UINT32 *size) const
    {
        *size = m_persistentView.size;
        return m_persistentView.data;
    }
    // Stabilisation per pin, from the post-GDC update: with the pin's reconfiguration word set (an ISP preset of
    // its pipe sets it: pipe slot 0 for pin 0, the IR pipe, slot 1 for the others) the pin's object is configured from
    // the distortion-correction kernel's resolution (input size, and output size) and run once, and the word is
    // cleared. A list without that kernel changes nothing.
    void ConfigureDvsKernel(const ka_isp_vyr_run_kernel_list *kernels, UINT32 pin, UINT32 flag,
                            const UINT32 margins[4]) override;
    // The pin's object configured for the sizes, the sensor mode's crop, the margins, `flag` and the stream's frame
    // rate, motion from no sensor: 1 when it took the configuration, 0 with a zero size, no object or a refusal.
    UINT32 ConfigureDvsForPin(UINT32 pin, const UINT32 inSize[2], const UINT32 outSize[2], UINT32 flag,
                              const UINT32 margins[4]);
    // One library run of the pin's object without statistics; it refreshes the pin's image transformation.
    void RunDvsForPin(UINT32 pin);
    // The pin's image transformation once its object is configured, for the pin's distortion correction.
    const uint8_t *DvsResultForPin(UINT32 pin) const override;
    // The IR stream's dumps are told apart by "_IR" in their names.
    const char *DumpNameTag() const override
    {
        return "_IR";
    }
    // A ring of eight hand-over records the pipeline fills (null: the companion's own statistics ring).
    void SetStatisticsArray(const KernelStatisticsInput *ring)
    {
        m_borrowedRing = ring;
    }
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
        return static_cast<UINT32>(m_faceInput.count);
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
    bool HasUloHandle() const
    {
        return m_uloHandle != nullptr;
    }
    // What the IR loop did: exposures sent to the driver (tried), the last one sent (exposure time in
    // microseconds and ISO), the statistics handed to the library, frames whose 3A ran, and the last AE result's
    // convergence.
    struct IrLoopCounters
    {
        UINT32 exposureSends;
        UINT32 exposureSendFailures;
        UINT32 lastExposureUs;
        INT32 lastIso;
        UINT32 statisticsSet;
        UINT32 framesRun;
        UINT32 converged;
        UINT32 mainUpdates;
        // Tone curves produced, scene detections run, colour and shading runs that gave both results, maker
        // notes serialised into the frame-settings entry.
        UINT32 toneCurves;
        UINT32 sceneRuns;
        UINT32 colourRuns;
        UINT32 makerNotes;
        // Frames whose exposure came from their embedded data.
        UINT32 embeddedExposures;
        // Library-side builds: 3A library handles made, tuning records set on a kept handle, ISP-control context
        // sets made.
        UINT32 libraryHandles;
        UINT32 tuningSets;
        UINT32 ispContextSets;
        // Post-GDC updates that reached the stabilisation step, the pin configurations it made and the
        // stabilisation runs.
        UINT32 postGdcSteps;
        UINT32 dvsConfigurations;
        UINT32 dvsRuns;
    };
    IrLoopCounters GetLoopCounters() const;
    // The AE frame-time limit (0xFFFFFFFF: none) and the AE manual limits as the last AE run was given them.
    UINT32 GetAeFrameTimeLimit() const
    {
        return m_aeFrameTimeLimit;
    }
    const INT32 *GetAeLimits() const
    {
        return m_aeLimits;
    }
    // The frame id of the statistics the last frame step took.
    UINT32 GetStatisticsFrameId() const
    {
        return m_statisticsFrameId;
    }

    // The entry of an eight-entry ring a frame takes: the entry at `frameIndex` mod 8 when it holds that frame,
    // else the one with the largest frame id (the first of equal ones; entry 0 when every id is 0).
    static const KernelStatisticsInput *SelectRingEntry(const KernelStatisticsInput *ring, UINT32 frameIndex);
    // The 20-byte record the driver gets for an IR exposure: the first six 16-bit words of the sensor exposure,
    // four zero bytes, and the exposure time in 100 ns at byte 16.
    static void BuildExposureRecord(const ka_ulo_ae_sensor_params &sensor, UINT32 exposureUs, BYTE record[20]);

  protected:
    // The IR 3A iteration and its steps (all under the companion's lock).
    void RunUlo(bool force);
    // Records the result in the exposure history unless the driver refused it: an unchanged exposure that is not
    // sent again is still the one the sensor exposes the frame with.
    void HandleAeResult(const ka_ulo_ae_results *result);
    enum class ExposureSend
    {
        Sent,
        Unchanged, // the sensor keeps it; nothing was sent
        Refused,   // the driver failed the call: the sensor keeps the exposure it had
    };
    ExposureSend SendSensorExposure(const ka_ulo_ae_results *result);
    HRESULT ConvertStatistics();
    HRESULT SetStatistics();
    HRESULT InitUloInstances(UINT32 flags);
    void DeinitUloInstances(UINT32 flags);
    // Hands the collected manual ISO and exposure time to the main controller; called without the companion's
    // lock held.
    void ApplyMainExposure();
    // The AE limits for the stream's frame rate and the fixed frame rate.
    void UpdateAeFrameTiming();
    // The colour adaptor and the shading adaptor on this run's white balance and exposure, their results and the
    // tone curve handed to the ISP and published.
    void RunColourAndShading(const ka_ulo_gbce_output *toneCurve);
    // AE and AWB of the IR iteration (a forced run takes AE whatever its word), and whether an AWB result becomes
    // the white balance the entry and the ISP get.
    UINT32 m_aeEnabled = 1;
    UINT32 m_awbEnabled = 1;
    UINT32 m_keepAwbResult = 1;
    // The white balance of the IR stream: the last AWB result kept.
    ka_ulo_awb_output m_awbResult = {0.0f, 0.0f, 1.0f, 1.0f, 5000, 0.0f};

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
    // Written by the main controller's configuration calls without the companion's lock.
    std::atomic<UINT32> m_fixedFrameRate{0};
    UINT32 m_tuningTag = kTuningKeyDefault;
    UINT32 m_streamParams[kIrStreamParamsSize / 4] = {};

    // The IR AE input and the face state the face-priority mode governs.
    ka_ulo_ae_input m_irAeInput = {};
    INT16 m_manualIso = 0;
    INT32 m_manualExposureUs = 0;
    UINT32 m_facePriorityMode = 1;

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

    // The library's views of those buffers.
    ka_isp_vyr_af_grid m_ispAf = {};
    ka_isp_vyr_rgbs_grid m_ispRgbs[2] = {};
    ka_isp_vyr_histogram_set m_ispHistogramSets[2] = {};
    IspHistogramHolder m_histogramView[2] = {};
    ka_ulo_af_grid m_uloAf = {};
    ka_ulo_af_grid *m_uloAfList[1] = {};
    ka_ulo_rgbs_grid m_uloRgbs[2] = {};
    ka_ulo_rgbs_grid *m_uloRgbsList[2] = {};
    ka_ulo_histogram m_uloHistograms[2] = {};
    ka_ulo_histogram *m_uloHistogramList[2] = {};
    UINT32 m_histogramsValid = 0;
    ka_ulo_statistics_input m_uloStatistics = {};
    ka_mkn *m_makerNote = nullptr;

    // Statistics of the frame step.
    const KernelStatisticsInput *m_borrowedRing = nullptr;
    const KernelStatisticsInput *m_currentStatistics = nullptr;
    UINT32 m_statisticsFrameId = 0;
    UINT64 m_statisticsTimestampUs = 0;
    UINT32 m_statisticsCounter = 0;
    UINT32 m_aeResultApplied = 0;

    // AE input pieces of the IR stream.
    ka_ulo_ae_sensor_descriptor m_sensorDescriptor = {};
    INT32 m_aeLimits[ka_ulo_ae_manual_limit_count] = {};
    INT32 m_aeFeatureSwitches[6] = {1, 1, 1, 1, 1, 1};
    UINT32 m_aeFrameTimeLimit = 0xFFFFFFFF;
    // Tone curve, scene detection and colour and shading of the IR iteration: their switches and inputs, and the
    // shading result the ISP reads.
    UINT32 m_toneCurveEnabled = 1;
    UINT32 m_sceneDetectionEnabled = 1;
    UINT32 m_colourShadingEnabled = 1;
    bool m_statisticsValid = false;
    ka_ulo_gbce_input m_gbceInput = {-1, -1, 0, 0.0f, 0};
    ka_ulo_dsd_input m_dsdInput = {};
    ka_ulo_pa_input m_paInput = {};
    ka_ulo_sa_input m_saInput = {nullptr, nullptr, -1.0f};
    // The exposure the seeding run takes until the first AE result.
    ka_ulo_ae_exposure_params m_seedExposure = {};
    ka_ulo_sa_output m_shading = {};

    // The main controller's manual ISO and exposure time the last IR exposure asks for: collected under the
    // companion's lock, applied after it is released.
    struct MainExposureUpdate
    {
        bool pending;
        INT32 iso;
        INT32 exposureUs;
    };
    MainExposureUpdate m_mainUpdate = {};
    void SyncSensorParams();

    IrLoopCounters m_counters = {};
    // Counted by the post-GDC step, under the pipeline lock rather than the companion's.
    std::atomic<UINT32> m_postGdcSteps{0};
    std::atomic<UINT32> m_dvsConfigurations{0};
    std::atomic<UINT32> m_dvsRuns{0};
};

// The feature-table entries that make and drive the companion for the 3A side, which does not link the features.
CAdvCI3AIR *CreateAdvCI3AIR(void *owner, CAdvCI3A *main, const CAdvCISensorInfo *sensorInfo, const UINT32 *baseBlock);
void DestroyAdvCI3AIR(CAdvCI3AIR *companion);
