// The use-case manager the transform owns: it keeps the registered raw-capture and output pins and the use cases
// that observe the raw pins, and carries out each output-stream state change as a planned transition.
#pragma once

#include "common/FrameFormatInfo.h"
#include "hal/IsysFrame.h"
#include "hal/PSysUseCase.h"
#include "hal/StreamDescriptor.h"
#include "hal/StreamRequest.h"

#include <platform/mf.h>
#include <platform/types.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class COutPin;
class GraphConfigManager;
class IStreamConfigProvider;
class CAdvCI3A;
class CAdvCIExtControl;
class CAdvCITnr7us;

// The I/O-control code of a PSYS request id.
constexpr UINT32 PsysRequestCode(UINT32 id)
{
    return 0x90002C04u + 4u * (id - 1u);
}
static_assert(PsysRequestCode(1) == 0x90002C04u && PsysRequestCode(29) == 0x90002C74u);

// Values of PSYS request 21.
enum : UINT32
{
    PSYS_STREAMING_OFF = 0,
    PSYS_START_OF_STREAM = 1,
    PSYS_END_OF_STREAM = 2,
};

// What the manager needs of the transform that owns it.
struct IUCManagerHost
{
    // A PSYS request on the transform's device; true when the device carried it out.
    virtual bool PsysIoctl(void *pArgument, UINT32 code) = 0;
    // The 3A side is told of the stream request a use case is about to be built from: it publishes the results
    // it holds, so the pipeline's set-up requests find them, and takes the request's still options. False when it
    // takes no control (the manager builds the use case all the same).
    virtual bool Apply3AControl(StreamRequest *)
    {
        return false;
    }
    // A device setting of the transform, or its default.
    virtual UINT32 GetDeviceSetting(UINT32, UINT32 defaultValue)
    {
        return defaultValue;
    }
    // ---- what a stream-state transition asks of the transform ----

    // KS method 3 or 4 of the driver's stream-settings set with the block as data.
    virtual HRESULT SendStreamSettings(UINT32, DriverStreamSettings *)
    {
        return E_NOTIMPL;
    }
    // The graph-configuration manager, waiting for it while it is being built; null on time-out.
    virtual IStreamConfigProvider *WaitForConfigProvider(UINT32)
    {
        return nullptr;
    }
    virtual CAdvCI3A *Get3AController()
    {
        return nullptr;
    }
    virtual CAdvCIExtControl *GetExtControl()
    {
        return nullptr;
    }
    virtual CAdvCITnr7us *GetTnr7us()
    {
        return nullptr;
    }
    // The 3A controller's ready word (its stabilisation-enabled flag), refreshed from its DVS switch.
    virtual bool Is3AReady()
    {
        return false;
    }
    // Whether the transform asks for an auxiliary (face-analysis) stream beside a single video stream.
    virtual bool WantsAuxiliaryStream()
    {
        return false;
    }
    // The record index the auxiliary stream was made from, or 5 after a selection without it.
    virtual void SetAuxiliaryStreamState(UINT32)
    {
    }
    virtual void SetAuxiliaryStreamSize(UINT32, UINT32)
    {
    }
    virtual void SetTuningMode(UINT32)
    {
    }
    virtual void NotifyUseCaseToEffects(UINT32, UINT32, UINT32)
    {
    }
    virtual void OnUseCaseChanged(UINT32)
    {
    }
    // The new driver settings, passed on to the 3A controller.
    virtual bool ApplyStreamSettings(const DriverStreamSettings *, const GUID *, UINT32, IMFMediaType *, UINT32, UINT32)
    {
        return true;
    }
    virtual void ReadPresetIspConfig(StreamRequest *, const GUID *, IMFMediaType *, UINT32, UINT32)
    {
    }
    // The transform's sequence mode (a camera property).
    virtual bool IsSequenceMode()
    {
        return false;
    }
    virtual UINT32 GetOutputStreamState(UINT32)
    {
        return 0;
    }
    virtual void OnTnr7StillSwitchControl(UINT32, bool)
    {
    }
    // The transform's pipe-update switch and the update it runs after a change: the GPU path and the dual-stream
    // roles of the preview and record pins, from the pin states the change left.
    virtual bool PipeUpdateEnabled()
    {
        return false;
    }
    virtual void UpdateStreamingPipe(INT32)
    {
    }
    // The transform's GPU video-enhancement set-up, run for each output stream that starts (reduced variant).
    virtual void SetupGfxPelox()
    {
    }
    // An output pin's start and stop path and its stream category.
    virtual bool StartOutputPin(UINT32, COutPin *)
    {
        return true;
    }
    virtual void StopOutputPin(UINT32, COutPin *)
    {
    }
    virtual UINT32 ResolveStreamCategory(COutPin *)
    {
        return 0;
    }
    // Makes the raw pin's media type the one for this sensor output size; answers the format's stride.
    virtual bool SetRawPinMediaType(IMFTSubject *, UINT32, UINT32, UINT32 *)
    {
        return false;
    }

  protected:
    ~IUCManagerHost() = default;
};

// Tuning modes of a stream list.
enum : UINT32
{
    TUNING_MODE_VIDEO = 0,
    TUNING_MODE_STILL = 1,
    TUNING_MODE_VIDEO_INFRARED = 2,
    TUNING_MODE_BURST = 3,
    TUNING_MODE_STILL_TNR7 = 4,
    TUNING_MODE_STILL_NO_TNR = 5,
    TUNING_MODE_RAW = 6,
    TUNING_MODE_NONE = 7,
};

// A stream-state transition's plan: entry 0 reconfigure, 1 the raw-capture side, 2 to 8 raw pins 0 to 6, 9 to 13
// output streams 0 to 4, 14 to 20 use-case slots 0 to 6; each an action below.
constexpr UINT32 kPlanEntries = 21;
constexpr UINT32 PLAN_RECONFIGURE = 0;
constexpr UINT32 PLAN_RAW_SIDE = 1;
constexpr UINT32 PLAN_RAW_PIN0 = 2;
constexpr UINT32 PLAN_OUTPUT0 = 9;
constexpr UINT32 PLAN_SLOT0 = 14;
enum : UINT32
{
    PLAN_NONE = 0,
    PLAN_STOP = 1,
    PLAN_PAUSE = 2,
    PLAN_START = 3,
    PLAN_RESTART = 4,
};
struct TransitionPlan
{
    UINT32 entry[kPlanEntries];
};

// The stream mode of the raw-capture side's action: 3 for a stop, 2 for a pause, 1 for a restart, else 0.
constexpr UINT32 MapStreamModeOfAction(UINT32 action)
{
    return action == 1 ? 3 : action == 2 ? 2 : action == 4 ? 1 : 0;
}

class IUCManager
{
  public:
    // The operations in the order of their slots; the pin release for a failed initialisation comes last.
    virtual ~IUCManager() = default;
    // A stream-state change with a stream request as the transform fills it: plans, selects the graph, sends the
    // driver settings and stops, pauses, starts and creates pins and use cases. False when it could not be made;
    // the stored states, formats and settings are then those from before the change.
    virtual bool SetStreamState(UINT32 streamId, UINT32 state, const FrameFormatInfo *pFormat, StreamRequest *request,
                                const GUID *pSubtype, IMFMediaType *pType) = 0;
    // Detaches and destroys every use case that lets its pipeline go.
    virtual void ReleaseUseCases() = 0;
    virtual void RegisterInputPin(UINT32 index, IMFTSubject *pPin) = 0;
    virtual void RegisterOutputPin(UINT32 index, COutPin *pPin) = 0;
    virtual void SetInputStreamConfig(UINT32 index, const FrameFormatInfo *pInfo) = 0;
    virtual void SetOutputStreamConfig(UINT32 index, const FrameFormatInfo *pInfo) = 0;
    // The number of still frames to capture, handed to every use case.
    virtual HRESULT SetModeFlagAll(UINT32 count) = 0;
    virtual bool PlanStreamTransition(UINT32 streamId, UINT32 state, const FrameFormatInfo *pFormat,
                                      StreamRequest *request, TransitionPlan *plan) = 0;
    // Whether the graph of this tuning mode is the banked one.
    virtual bool UsesSelectedGraph(UINT32 tuningMode) = 0;
    virtual bool ApplyInfraredSettings(UINT32 tuningMode, StreamRequest *request, UINT32 streamId, GcUtil *query,
                                       UINT32 kind) = 0;
    virtual bool CreateUseCase(UINT32 slot, StreamRequest *request) = 0;
    virtual bool DetachUseCase(UINT32 slot, IHalUseCase *useCase) = 0;
    virtual UINT32 GetRateField(UINT32 index, const UINT32 (&record)[7]) = 0;
    // The descriptors of the streams the graph must serve; answers the frame rate and the tuning mode.
    virtual UINT32 BuildStreamList(UINT32 streamId, StreamRequest *request, std::vector<StreamDescriptor> *list,
                                   UINT32 *tuningMode) = 0;
    // The stream kind of the tuning mode's pipe, and its stream id in the graph.
    virtual UINT32 GetPipeStreamId(GcUtil *query, UINT32 tuningMode, int32_t *streamId) = 0;
    virtual bool ApplyStarts(StreamRequest *request, TransitionPlan *plan) = 0;
    virtual bool ApplyStops(TransitionPlan *plan) = 0;
    virtual bool PauseUseCases(TransitionPlan *plan) = 0;
    virtual bool OnStreamsStarted(UINT32 streamId, TransitionPlan *plan) = 0;
    virtual bool FillOutputSettings(UINT32 tuningMode, StreamRequest *request, UINT32 streamId) = 0;
    // Detaches the use cases and forgets every registered pin (a failed initialisation releases them).
    virtual void UnregisterPins() = 0;
};

class zeb6_UCManager : public IUCManager
{
  public:
    static constexpr UINT32 kRawPins = 7;
    static constexpr UINT32 kOutputPins = 5;
    static constexpr UINT32 kUseCaseSlots = UC_TYPE_COUNT;

    explicit zeb6_UCManager(IUCManagerHost *pHost);
    ~zeb6_UCManager() override;
    zeb6_UCManager(const zeb6_UCManager &) = delete;
    zeb6_UCManager &operator=(const zeb6_UCManager &) = delete;

    void RegisterInputPin(UINT32 index, IMFTSubject *pPin) override;
    void RegisterOutputPin(UINT32 index, COutPin *pPin) override;
    void UnregisterPins() override;
    void SetInputStreamConfig(UINT32 index, const FrameFormatInfo *pInfo) override;
    HRESULT SetModeFlagAll(UINT32 count) override;
    void ReleaseUseCases() override;
    void SetOutputStreamConfig(UINT32 index, const FrameFormatInfo *pInfo) override;
    bool UsesSelectedGraph(UINT32 tuningMode) override;
    bool CreateUseCase(UINT32 slot, StreamRequest *request) override;
    bool DetachUseCase(UINT32 slot, IHalUseCase *useCase) override;
    UINT32 GetRateField(UINT32 index, const UINT32 (&record)[7]) override;
    UINT32 GetPipeStreamId(GcUtil *query, UINT32 tuningMode, int32_t *streamId) override;
    bool SetStreamState(UINT32 streamId, UINT32 state, const FrameFormatInfo *pFormat, StreamRequest *request,
                        const GUID *pSubtype, IMFMediaType *pType) override;
    bool PlanStreamTransition(UINT32 streamId, UINT32 state, const FrameFormatInfo *pFormat, StreamRequest *request,
                              TransitionPlan *plan) override;
    bool ApplyInfraredSettings(UINT32 tuningMode, StreamRequest *request, UINT32 streamId, GcUtil *query,
                               UINT32 kind) override;
    UINT32 BuildStreamList(UINT32 streamId, StreamRequest *request, std::vector<StreamDescriptor> *list,
                           UINT32 *tuningMode) override;
    bool ApplyStarts(StreamRequest *request, TransitionPlan *plan) override;
    bool ApplyStops(TransitionPlan *plan) override;
    bool PauseUseCases(TransitionPlan *plan) override;
    bool OnStreamsStarted(UINT32 streamId, TransitionPlan *plan) override;
    bool FillOutputSettings(UINT32 tuningMode, StreamRequest *request, UINT32 streamId) override;

    // Builds the stream list, lets the provider select settings (once more without the auxiliary stream when
    // that fails) and fills and sends the driver settings. False when no settings serve the streams; the block
    // then keeps what it held.
    bool SelectGraph(UINT32 streamId, IStreamConfigProvider *provider, StreamRequest *request);
    void AddAuxiliaryStream(UINT32 record, StreamRequest *request, std::vector<StreamDescriptor> *list);
    // Selects the video's graph on the sensor mode of the running still stream (none: any); false when no
    // settings serve it there.
    bool SelectVideoGraphOnStillMode(UINT32 streamId, StreamRequest *request);
    // The still stream starts beside a running video whose raw frames are of another sensor mode than the
    // still's graph takes: the video's graph is chosen again on the still's mode, and the raw side and the
    // video's use case restart on it. False when no settings serve the video on that mode.
    bool MoveVideoToStillSensorMode(StreamRequest *request, TransitionPlan *plan);
    void ReadSensorGeometry(UINT32 tuningMode, StreamRequest *request);
    void ReadInputKernelGeometry(UINT32 tuningMode, StreamRequest *request);
    void MapOutputPorts(UINT32 tuningMode, std::vector<StreamDescriptor> list, StreamRequest *request);
    UINT32 ClassifySinkPort(GcUtil *query, const std::string &pipeName, StreamRequest *request);
    bool ConfigureInputPins(UINT32 streamId, StreamRequest *request);
    bool AdjustIsysPlan(StreamRequest *request, TransitionPlan *plan);
    bool SendIsysStartMask(StreamRequest *request, TransitionPlan *plan);
    // The copy of the last driver settings block.
    const DriverStreamSettings &DriverSettingsCopy() const
    {
        return m_body;
    }
    const FrameFormatInfo &StreamFormat(UINT32 streamId) const
    {
        return m_streamFormats[streamId < kOutputPins ? streamId : 0];
    }

    // The use-case id of the current stream states (0 to 12).
    UINT32 GetUseCaseId() const;
    // The use-case id of a 10-bit stream key; 0 for keys no use case serves.
    static UINT32 UseCaseIdOfKey(UINT32 key);
    // Puts the use case in its slot (releasing any one there) and attaches it to the raw pins that feed it.
    bool AttachUseCase(UINT32 slot, IHalUseCase *useCase);
    IHalUseCase *GetUseCase(UINT32 slot) const
    {
        return slot < kUseCaseSlots ? m_useCases[slot] : nullptr;
    }
    UINT32 IsysMipiPinEnabled() const
    {
        return m_mipiPinEnabled;
    }
    // Stream states straight in, for the transitions and their tests.
    void StoreStreamState(UINT32 streamId, UINT32 state)
    {
        if (streamId < kOutputPins)
            m_streamStates[streamId] = state;
    }

    UINT32 GetStreamState(UINT32 streamId) const
    {
        return streamId < kOutputPins ? m_streamStates[streamId] : 0;
    }
    UINT32 GetStillFrameCount() const
    {
        return m_stillFrames;
    }

    IMFTSubject *GetInputPin(UINT32 index) const
    {
        return index < kRawPins ? m_inputPins[index] : nullptr;
    }
    COutPin *GetOutputPin(UINT32 index) const
    {
        return index < kOutputPins ? m_outputPins[index] : nullptr;
    }

  protected:
    // A PSYS request with its argument (a zeroed buffer for the requests without one); true when it was taken.
    bool SendPsys(UINT32 id, UINT32 argument);
    bool HasStillUseCase() const;
    // The state a planner stores for a start or a stop of an output stream.
    void StoreStart(UINT32 streamId, const FrameFormatInfo *pFormat);
    void StoreStop(UINT32 streamId);
    UINT32 &StateOf(UINT32 streamId)
    {
        return m_streamStates[streamId];
    }
    FrameFormatInfo &FormatOf(UINT32 streamId)
    {
        return m_streamFormats[streamId];
    }
    void SetStillEntries(TransitionPlan *plan, UINT32 action);
    // The active query object and the stream id of the tuning mode's pipe.
    GcUtil *QueryOfMode(StreamRequest *request, UINT32 tuningMode, int32_t *streamId, UINT32 *kind = nullptr);
    // Whether the transition changes the driver settings' frame rate or sensor geometry.
    DriverStreamSettings &Body()
    {
        return m_body;
    }

    // Whether raw pin i feeds the use case of this slot.
    bool PinFeedsSlot(UINT32 pin, UINT32 slot);
    IUCManagerHost *Host() const
    {
        return m_pHost;
    }
    void StoreUseCase(UINT32 slot, IHalUseCase *useCase)
    {
        m_useCases[slot] = useCase;
    }

    IHalUseCase *m_useCases[kUseCaseSlots] = {};
    UINT32 m_mipiPinEnabled = 0;
    // While a still start builds the video use case again on the still's sensor mode: the flags it was built with.
    UINT32 m_restartedVideoFlags = 0;

  private:
    IMFTSubject *m_inputPins[kRawPins] = {};
    COutPin *m_outputPins[kOutputPins] = {};
    IUCManagerHost *m_pHost;
    UINT32 m_streamStates[kOutputPins] = {};
    FrameFormatInfo m_streamFormats[kOutputPins] = {};
    FrameFormatInfo m_inputFormats[kRawPins] = {};
    UINT32 m_stillFrames = 0;
    DriverStreamSettings m_body = {};
    // The sensor mode of the running still stream's graph; empty while none runs.
    std::string m_stillSensorMode;
};

// The manager of hybrid RGB-IR sensors: the RGB-IR use case takes its frames from the video use case.
class zeb6_HybridIRUCManager : public zeb6_UCManager
{
  public:
    using zeb6_UCManager::zeb6_UCManager;
    bool UsesSelectedGraph(UINT32 tuningMode) override;
    bool CreateUseCase(UINT32 slot, StreamRequest *request) override;
    bool DetachUseCase(UINT32 slot, IHalUseCase *useCase) override;
    UINT32 GetPipeStreamId(GcUtil *query, UINT32 tuningMode, int32_t *streamId) override;
    bool PlanStreamTransition(UINT32 streamId, UINT32 state, const FrameFormatInfo *pFormat, StreamRequest *request,
                              TransitionPlan *plan) override;
    UINT32 BuildStreamList(UINT32 streamId, StreamRequest *request, std::vector<StreamDescriptor> *list,
                           UINT32 *tuningMode) override;
    bool ApplyStops(TransitionPlan *plan) override;
    bool ApplyInfraredSettings(UINT32 tuningMode, StreamRequest *request, UINT32 streamId, GcUtil *query,
                               UINT32 kind) override;
    // The infrared stream's kernel geometry (video with infrared only): false for any other tuning mode.
    bool ReadInfraredKernelGeometry(UINT32 tuningMode, StreamRequest *request);
};

// The manager of imaging-unit variant 5: its TNR7 still use case lives on once created.
class zeb6se_UCManager : public zeb6_UCManager
{
  public:
    using zeb6_UCManager::zeb6_UCManager;
    bool CreateUseCase(UINT32 slot, StreamRequest *request) override;
    UINT32 GetPipeStreamId(GcUtil *query, UINT32 tuningMode, int32_t *streamId) override;
    bool PlanStreamTransition(UINT32 streamId, UINT32 state, const FrameFormatInfo *pFormat, StreamRequest *request,
                              TransitionPlan *plan) override;
    UINT32 BuildStreamList(UINT32 streamId, StreamRequest *request, std::vector<StreamDescriptor> *list,
                           UINT32 *tuningMode) override;
    bool OnStreamsStarted(UINT32 streamId, TransitionPlan *plan) override;
    bool FillOutputSettings(UINT32 tuningMode, StreamRequest *request, UINT32 streamId) override;
};

// Device settings the manager reads.
constexpr UINT32 DEVICE_SETTING_ENABLE_ISYS_MIPI_PIN = 3;
constexpr UINT32 DEVICE_SETTING_ISYS_PIN_FOR_RAW = 130;
constexpr UINT32 DEVICE_SETTING_ENABLE_DUAL_STILL_PIPELINE = 107;
constexpr UINT32 DEVICE_SETTING_STILL_TNR_TRIGGER_MODE = 111;
// How long a transition waits for the graph-configuration manager.
constexpr UINT32 kConfigProviderWaitMs = 10000;
