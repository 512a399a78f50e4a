// The stabilisation control of one output pin: it turns the pin's geometry into the stabilisation library's
// configuration, keeps the last four DVS statistics records from the pipe, converts the one of the requested frame
// into motion vectors, runs the library once per frame and keeps its image transformation record for the pin's
// post-GDC ISP configuration. It owns no thread and no lock: its owner serialises all calls.
#pragma once

#include "ctrl3a/AdvCI3ABase.h"
#include "ctrl3a/AdvCIFeatureTable.h"
#include "dvs/ka_dvs.h"

#include <platform/ks.h>
#include <platform/types.h>

struct ka_isp_vyr_context;

constexpr UINT32 kDvsStatisticsSlots = 4;

// The pin configuration (88 bytes) the controllers build for their pins.
struct DvsPinConfiguration
{
    UINT32 inputWidth, inputHeight;   // full resolution
    UINT32 outputWidth, outputHeight; // full resolution
    UINT32 crop[4];                   // left, top, right, bottom
    UINT32 sensorWindow[4];           // half resolution: left, top, width, height
    UINT32 marginSumX, marginSumY;
    UINT32 apply;
    UINT32 frameRate;
    float readoutRatio;
    BYTE orientation; // 4 or 5 select a gyroscope axis matrix
    BYTE reserved[11];
    INT32 inputWindowOffsetY; // full resolution
    BYTE unused[4];
};
static_assert(sizeof(DvsPinConfiguration) == 88, "the pin configuration is 88 bytes");

class CAdvCIDvs
{
  public:
    // The four slot buffers are allocated here; a failed allocation leaves its slot without one.
    explicit CAdvCIDvs(IKsControl *control = nullptr);
    virtual ~CAdvCIDvs();
    CAdvCIDvs(const CAdvCIDvs &) = delete;
    CAdvCIDvs &operator=(const CAdvCIDvs &) = delete;

    // Starts the library (a second call starts it anew): the library's status as an HRESULT.
    HRESULT Init(const ka_binary_data *tuning, const ka_cmc *cmc);
    void Deinit();

    // Builds the library configuration from the pin configuration and configures the library; 1 when it took
    // it and a morph table exists, else 0.
    UINT32 ConfigurePin(const DvsPinConfiguration &pin);
    // The library configuration a pin configuration gives with this object's words (mode, enabled, crop-required,
    // setting 31). May clear the stabilisation-enabled word when equal sizes leave no room for correction.
    ka_dvs_config_params BuildConfig(const DvsPinConfiguration &pin);
    // The controller's stream block as the pin configuration and ConfigurePin: S_OK when configured or when
    // there is no library to configure, E_FAIL when the library refused the geometry.
    HRESULT Configure(const DvsConfiguration &configuration);

    // One DVS statistics record {pointer, size} of the pipe into the next of the four slots (the oldest is
    // overwritten). A record larger than a slot buffer, or a slot without its buffer, is refused and traced.
    void SetStatistics(const BYTE *record, UINT32 size, UINT32 frameId, UINT64 timestamp);
    void PushStatistics(const BYTE *record, UINT32 size, UINT32 frameNumber, UINT64 timestamp)
    {
        SetStatistics(record, size, frameNumber, timestamp);
    }
    // One frame: the requested frame's statistics into motion vectors (mode 6), the statistics call, the run and
    // its image transformation record. With skip set only the run. A failure leaves the previous record with its
    // updated flag cleared, so that an old correction is never applied as new.
    void Execute(bool skip, ka_isp_vyr_context *ispContext, const ka_dvs_exposure *exposure, const double *timing,
                 const ka_dvs_sample_block *samples, UINT64 frameStart, UINT64 frameEnd);
    // The zoom factor (the library gets its inverse; 1 is no zoom) and the region of interest (full resolution;
    // 1 accepted, 0 refused).
    void SetZoom(float zoom);
    UINT32 SetRoi(const INT32 rect[4]);

    // The controller's operations (AdvCIDvsOps): the run value is the requested frame id; mode 0 runs, any
    // other skips to the library run alone.
    void Run(UINT32 mode, ka_isp_vyr_context *ispContext, const DvsMotionBlock *motion, UINT64 startTime,
             UINT64 endTime);
    void SetZoomRatio(float ratio)
    {
        SetZoom(ratio);
    }
    UINT32 SetCropRect(const UINT32 rect[4]);

    void SetSecondaryMode(UINT32 mode)
    {
        m_secondaryMode = mode;
    }
    UINT32 GetSecondaryMode() const
    {
        return m_secondaryMode;
    }
    void SetFrameRate(UINT32 rate)
    {
        m_frameRate = rate;
    }
    UINT32 GetFrameRate() const
    {
        return m_frameRate;
    }
    // 16 when motion comes from the gyroscope service: the library then runs use case 10, else 6.
    void SetMotionMode(UINT32 mode)
    {
        m_motionSource = mode;
    }
    UINT32 GetMotionMode() const
    {
        return m_motionSource;
    }
    void SetRunValue(UINT32 value)
    {
        m_runValue = value;
        m_requestedFrame = value;
    }
    void SetRequestedFrame(UINT32 frameId)
    {
        m_requestedFrame = frameId;
    }
    void SetStabilisationEnabled(UINT32 enabled)
    {
        m_enabled = enabled;
    }
    UINT32 GetStabilisationEnabled() const
    {
        return m_enabled;
    }
    void SetCropRequired(UINT32 required)
    {
        m_cropRequired = required;
    }
    UINT32 GetModeWord() const
    {
        return m_mode;
    }
    const ka_dvs_state *GetState() const
    {
        return m_state;
    }
    IKsControl *GetControl() const
    {
        return m_control;
    }
    const ka_dvs_morph_table *GetMorphTable() const
    {
        return m_morph;
    }
    const ka_dvs_image_transformation &GetImageTransformation() const
    {
        return m_transformation;
    }
    const ka_dvs_motion_vectors &GetMotionVectors() const
    {
        return m_vectors;
    }
    float GetZoomRatio() const
    {
        return m_zoom;
    }
    const INT32 *GetCropRect() const
    {
        return m_roi;
    }

    struct Slot
    {
        BYTE *record;
        UINT32 size;
        UINT64 timestamp;
        UINT32 frameNumber;
    };
    const Slot &GetSlot(UINT32 index) const
    {
        return m_slots[index % kDvsStatisticsSlots];
    }
    // The slot written last.
    UINT32 GetIndex() const
    {
        return (m_next + kDvsStatisticsSlots - 1) % kDvsStatisticsSlots;
    }

    // What the controller handed over, for its own checks.
    struct RunRecord
    {
        UINT32 mode;
        UINT32 value;
        bool hadMotion;
        DvsMotionBlock motion;
        UINT64 startTime;
        UINT64 endTime;
    };
    const DvsConfiguration &GetConfiguration() const
    {
        return m_configuration;
    }
    // The pin configuration the library was last given.
    const DvsPinConfiguration &GetPinConfiguration() const
    {
        return m_pin;
    }
    const RunRecord &GetLastRun() const
    {
        return m_lastRun;
    }
    UINT32 GetConfigures() const
    {
        return m_configures;
    }
    UINT32 GetRuns() const
    {
        return m_runs;
    }
    UINT32 GetResets() const
    {
        return m_resets;
    }
    // Runs whose image transformation record came out updated, and runs that failed on the way.
    UINT32 GetUpdatedRuns() const
    {
        return m_updatedRuns;
    }
    UINT32 GetFailedRuns() const
    {
        return m_failedRuns;
    }

  private:
    bool CopyRequestedStatistics();
    void FailRun(const char *step, ka_err err);

    IKsControl *m_control = nullptr;
    ka_dvs_state *m_state = nullptr;
    ka_dvs_morph_table *m_morph = nullptr;
    UINT32 m_mode = 6;
    ka_dvs_motion_vectors m_vectors = {};
    // The statistics copy: one allocation {data pointer, capacity} followed by the data.
    struct Copy
    {
        BYTE *data;
        UINT32 capacity;
    };
    Copy *m_copy = nullptr;
    UINT32 m_enabled = 0;
    UINT32 m_cropRequired = 1;
    float m_zoom = 1.0f;
    UINT32 m_inputWidth = 0, m_inputHeight = 0;
    UINT32 m_requestedFrame = 0;
    UINT32 m_motionSource = 0;
    ka_dvs_image_transformation m_transformation = {};
    Slot m_slots[kDvsStatisticsSlots] = {};
    UINT32 m_next = 0;

    INT32 m_roi[4] = {};
    DvsPinConfiguration m_pin = {};
    DvsConfiguration m_configuration = {};
    RunRecord m_lastRun = {};
    UINT32 m_configures = 0, m_runs = 0, m_resets = 0, m_updatedRuns = 0, m_failedRuns = 0;
    UINT32 m_frameRate = 0;
    UINT32 m_runValue = 0;
    UINT32 m_secondaryMode = 0;
};

// The controller's stream block as a pin configuration: sizes, the half-resolution sensor window, margin sums,
// the apply flag, frame rate and read-out ratio.
DvsPinConfiguration DvsPinFromConfiguration(const DvsConfiguration &configuration);
