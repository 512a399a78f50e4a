// The main 3A controller prepared for live tuning with a host tuning tool: its tuning and sensor calibration come
// from the live-tuning folder instead of the installed tuning, it dumps the ISP parameters it computes for the tool
// to pick up, and it keeps the live-tuning words the live-tuning transform drives.
#pragma once

#include "ctrl3a/AdvCI3A.h"
#include "graph/gqmz_sensorparams.h"

#include <atomic>

class CpfStore;
class CAdvCITuning;
struct ka_isp_vyr_input_params;

// The dump switch of the live-tuning transform (its property id 17): the number of frames whose RUD dumps are still
// to be written, at most kLiveTuneDumpFrameLimit; 0 is off.
extern std::atomic<UINT32> g_liveTuneDumpSwitch;
constexpr UINT32 kLiveTuneDumpFrameLimit = 100;
// Sets the switch to that many frames (more are cut to the limit).
void SetLiveTuneDumpFrames(UINT32 frames);
// True when the frame may dump: it is the frame counted last, or one more frame is taken from the switch.
bool TakeLiveTuneDumpFrame(UINT32 frameNumber);

// The tuning file name of the live-tuning folder and its NVM image.
constexpr char kLiveTuneFolder[] = "LiveTuning";
constexpr char kLiveTuneTuningName[] = "live-tuning";
constexpr char kLiveTuneNvmName[] = "live-tuning.nvm";
// Pipe indices 0 and 1 are the video pipe, 2 to 9 the still pipe.
constexpr UINT32 kLiveTunePipes = 10;
constexpr UINT32 kLiveTuneDumpBufferSize = 5000000;
constexpr UINT32 kLiveTuneUloMask = 31;

class CAdvCI3ALiveTune final : public CAdvCI3A
{
  public:
    CAdvCI3ALiveTune(void *owner, const CAdvCISensorInfo *sensorInfo, const UINT32 *baseBlock,
                     IClassCallback *const *callbacks);

    // The live-tuning folder "<camera data folder>\LiveTuning\"; false when it does not fit.
    static bool LiveTuneFolder(char (&folder)[MAX_PATH]);
    // The tuning file "live-tuning" of the live-tuning folder, or null.
    static CpfStore *ReadCpfStore();
    // A tuning object with the record key over the file's tables, or null (null arguments, a failed load).
    static CAdvCITuning *CreateTuningFromFile(const UINT32 key[4], CpfStore *file);

    // Swaps in the live-tuning folder's tuning and rebuilds the five 3A-library instances on it; the NVM image
    // goes with it unless there is none or (keepNvm 0 and camera kind 10). A failure keeps the running tuning.
    using CAdvCI3A::ReloadTuning;
    HRESULT ReloadTuning(UINT32 keepNvm);
    // "live-tuning.nvm" of the folder into the NVM buffer, else the driver's image (its failure is returned).
    HRESULT ReadSensorNvm() override;
    HRESULT GetSensorData()
    {
        return ReadSensorNvm();
    }

    // The dump file of a program group's parameters for a frame and pipe; false (nothing written to `out`) when
    // the frame is not selected, the pipe is 10 or more, or the group name could lead out of the folder.
    bool ComposeFileNameForRudDump(const char *group, UINT32 frameNumber, UINT32 pipe, char (&out)[256]);
    // Writes the ISP-control input as a parameter dump while the dump switch is on; true when a file was written.
    bool DumpRUDParams(const char *group, UINT32 frameNumber, UINT32 pipe, const ka_isp_vyr_input_params *params);
    bool DumpLiveTuneIspParams(const char *group, UINT32 frameNumber, UINT32 pipe,
                               const ka_isp_vyr_input_params *params, const void *buffer, UINT32 size);
    bool DumpLiveTuneTnrParams(const char *group, UINT32 frameNumber, UINT32 pipe, UINT32 width, UINT32 height,
                               const void *buffer, UINT32 size, const ka_isp_vyr_input_params *params);

    // The live-tuning words.
    void ApplyLiveTuneMode(UINT32 *value) const
    {
        if (value != nullptr && m_liveTuneMode >= 0)
            *value = static_cast<UINT32>(m_liveTuneMode);
    }
    HRESULT SetLiveTuneMode(INT32 mode)
    {
        m_liveTuneMode = mode;
        return S_OK;
    }
    INT32 GetLiveTuneMode() const
    {
        return m_liveTuneMode;
    }
    LONG volatile *GetPendingDropCounter()
    {
        return &m_pendingDrops;
    }
    void SetPendingDropCounter(UINT32 value)
    {
        InterlockedExchange(&m_pendingDrops, static_cast<LONG>(value));
    }
    UINT32 GetLiveTuneFrameCount() const
    {
        return m_liveTuneFrames;
    }
    void SetLiveTuneFrameCount(UINT32 count)
    {
        m_liveTuneFrames = count;
    }
    void SetLiveTuneOption(UINT32 option)
    {
        m_liveTuneOption = option;
    }
    UINT32 GetLiveTuneOption() const
    {
        return m_liveTuneOption;
    }
    // The controller's variant parameter is the live-tuning option.
    void SetVariantParameter(UINT32 value) override
    {
        SetLiveTuneOption(value);
    }
    UINT32 GetVariantParameter() const override
    {
        return GetLiveTuneOption();
    }
    // The still capture's frames are aligned to whole capture-sequence periods.
    void AlignStillCaptureFrames() override
    {
        PadPendingDrops();
    }
    // The capture sequence whose frames the transform drops in whole periods: its flag (period 5), its mode
    // (3 uses the period word) and the period word.
    void SetCaptureSequence(UINT32 flag, UINT32 mode, UINT32 period)
    {
        m_sequenceFlag = flag;
        m_sequenceMode = mode;
        m_sequencePeriod = period;
    }
    // Raises the pending drops so that the live-tuning frame count plus the frames still to drop fills a whole
    // capture-sequence period.
    void PadPendingDrops();
    // Manual exposure that asks for an ISO: the AE parameters' first word 2 and word at byte 32 1.
    void SetISOForManualExposure(const BYTE *aeParameters, UINT32 iso, BYTE *isoRecord) override;
    UINT32 GetManualIso() const
    {
        return m_manualIsoValue;
    }
    // The still-capture mode reported to the tool: 0 or 2 as they stand, anything else 0.
    void OverwriteStillCaptureMode(UINT32 *mode) const override;
    // False when both halves of the size pair are non-zero.
    static bool IsJVSforLiveTune(UINT64 sizePair);
    // The AE input's live-tuning words cleared (more of them for camera kind 10).
    HRESULT UpdateAeinputforLiveTune(BYTE *aeInput) const;

    // The test-pattern sensor's frame parameters, read from the current graph (the node stays the caller's);
    // E_FAIL when the graph does not give them.
    HRESULT SetTPGFrameParams(std::shared_ptr<GQMZ::IGraphConfig> node) override;
    const ulo_sensor_frame_params &GetSensorFrameParams() const
    {
        return m_sensorFrameParams;
    }
    // The shading adaptor of camera kind 10 reads the test-pattern frame parameters.
    void UpdateSAinputforLiveTune();
    // For camera kind 10 the ISP-control input's sensor frame is the test pattern's.
    void UpdateAicinputforLiveTune(const ka_isp_vyr_sensor_frame **out);
    // The hooks of the 3A run and the ISP update.
    void OnBeforeAeRun() override;
    void OnBeforeSaRun() override;
    void PrepareIspInput(ka_isp_vyr_input_params *input) override;

  private:
    INT32 m_liveTuneMode = -1;
    UINT32 m_liveTuneOption = 0;
    UINT32 m_manualIsoValue = 200;
    // The same ISO as the AE input reads it.
    INT16 m_manualIsoWord = 200;
    LONG volatile m_pendingDrops = 0;
    UINT32 m_liveTuneFrames = 0;
    UINT32 m_sequenceFlag = 0;
    UINT32 m_sequenceMode = 0;
    UINT32 m_sequencePeriod = 0;
    ulo_sensor_frame_params m_sensorFrameParams = {};
    // The same frame as the ISP-control layer reads it.
    ka_isp_vyr_sensor_frame m_ispSensorFrame = {};
};
