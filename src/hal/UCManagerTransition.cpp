// Stream-state transitions: the plan of pauses, stops and starts, and its execution between the PSYS requests.
#include "hal/UCManager.h"

#include "common/Tracing.h"
#include "ctrl3a/AdvCI3A.h"
#include "features/AdvCIExtControl.h"
#include "features/AdvCITnr7us.h"
#include "hal/GraphConfigManager.h"

#include <cstring>

namespace
{
constexpr UINT32 kStillSlots[] = {UC_TYPE_STILL, UC_TYPE_BURST, UC_TYPE_TNR7_STILL, UC_TYPE_HDR};

bool Starts(UINT32 action)
{
    return action == PLAN_START || action == PLAN_RESTART;
}
bool Stops(UINT32 action)
{
    return action == PLAN_STOP || action == PLAN_RESTART;
}

// Whether two records differ in what a still use case is built for (the pixel format is not compared).
bool StillShapeDiffers(const FrameFormatInfo &a, const FrameFormatInfo &b)
{
    return a.width != b.width || a.height != b.height || a.stride != b.stride || a.bitsPerPixel != b.bitsPerPixel ||
           a.frameRate != b.frameRate;
}

// The still use cases a still start creates, from the request's options.
void PlanNewStills(TransitionPlan *plan, const StreamRequest *request, bool dualStill)
{
    UINT32 *e = plan->entry;
    if (request->stillTnr7Path != 0 && dualStill)
    {
        e[PLAN_SLOT0 + UC_TYPE_STILL] = e[PLAN_SLOT0 + UC_TYPE_TNR7_STILL] = PLAN_START;
        if (request->burst != 0)
            e[PLAN_SLOT0 + UC_TYPE_BURST] = PLAN_START;
    }
    else if (request->burst != 0)
    {
        e[PLAN_SLOT0 + UC_TYPE_BURST] = PLAN_START;
        if (dualStill)
            e[PLAN_SLOT0 + UC_TYPE_STILL] = PLAN_START;
    }
    else if (request->stillWithoutTnr != 0 && dualStill)
        e[PLAN_SLOT0 + UC_TYPE_STILL] = e[PLAN_SLOT0 + UC_TYPE_HDR] = PLAN_START;
    else
        e[PLAN_SLOT0 + UC_TYPE_STILL] = PLAN_START;
}

// Whether two driver settings blocks take their raw frames from different sensor modes.
bool SensorModeDiffers(const DriverStreamSettings &a, const DriverStreamSettings &b)
{
    return a.sensorOutput.width != b.sensorOutput.width || a.sensorOutput.height != b.sensorOutput.height ||
           a.pixelArrayCropLeft != b.pixelArrayCropLeft || a.pixelArrayCropTop != b.pixelArrayCropTop ||
           a.binningHorizontal != b.binningHorizontal || a.binningVertical != b.binningVertical ||
           a.scalingNumerator != b.scalingNumerator || a.scalingDenominator != b.scalingDenominator;
}

} // namespace

bool zeb6_UCManager::SendPsys(UINT32 id, UINT32 argument)
{
    if (m_pHost == nullptr)
        return false;
    // Requests without argument data are handed a zeroed buffer.
    BYTE buffer[24] = {};
    std::memcpy(buffer, &argument, sizeof(argument));
    const bool sent = m_pHost->PsysIoctl(buffer, PsysRequestCode(id));
    if (!sent)
        DmftTrace(DMFT_TRACE_WARNING, "zeb6_UCManager: PSYS request %u failed", id);
    return sent;
}

bool zeb6_UCManager::HasStillUseCase() const
{
    for (UINT32 k : kStillSlots)
        if (m_useCases[k] != nullptr)
            return true;
    return false;
}

void zeb6_UCManager::StoreStart(UINT32 i, const FrameFormatInfo *pFormat)
{
    m_streamStates[i] = 2;
    if (pFormat != nullptr)
        m_streamFormats[i] = *pFormat;
}

void zeb6_UCManager::StoreStop(UINT32 i)
{
    m_streamStates[i] = 0;
    m_streamFormats[i] = {};
}

void zeb6_UCManager::SetStillEntries(TransitionPlan *plan, UINT32 action)
{
    for (UINT32 k : kStillSlots)
        plan->entry[PLAN_SLOT0 + k] = action;
}

bool zeb6_UCManager::PlanStreamTransition(UINT32 i, UINT32 s, const FrameFormatInfo *pFormat, StreamRequest *request,
                                          TransitionPlan *plan)
{
    if (plan == nullptr || request == nullptr || i >= kOutputPins)
        return false;
    UINT32 *e = plan->entry;
    const bool run0 = StateOf(0) == 2;
    const bool run1 = StateOf(1) == 2;
    const bool run2 = StateOf(2) == 2;
    const UINT32 dualStill =
        m_pHost != nullptr ? m_pHost->GetDeviceSetting(DEVICE_SETTING_ENABLE_DUAL_STILL_PIPELINE, 1) : 1;
    auto stopStills = [&]() {
        if (StateOf(2) <= 1 && HasStillUseCase())
        {
            SetStillEntries(plan, PLAN_STOP);
            FormatOf(2) = {};
        }
    };
    if (i == 0 && s == 2)
    {
        e[PLAN_RECONFIGURE] = 1;
        e[PLAN_OUTPUT0] = PLAN_START;
        if (!run1)
        {
            e[PLAN_RAW_SIDE] = PLAN_START;
            e[PLAN_SLOT0] = PLAN_START;
        }
        else
        {
            e[PLAN_SLOT0] = PLAN_RESTART;
            request->useCaseFlags |= UCFLAG_VIDEO1;
        }
        request->useCaseFlags |= UCFLAG_VIDEO0;
        StoreStart(0, pFormat);
    }
    else if (i == 1 && s == 2)
    {
        e[PLAN_RECONFIGURE] = 1;
        e[PLAN_OUTPUT0 + 1] = PLAN_START;
        if (!run0)
        {
            e[PLAN_RAW_SIDE] = PLAN_START;
            e[PLAN_SLOT0] = PLAN_START;
        }
        else
        {
            e[PLAN_SLOT0] = PLAN_RESTART;
            e[PLAN_OUTPUT0] = PLAN_RESTART;
            request->useCaseFlags |= UCFLAG_VIDEO0;
        }
        request->useCaseFlags |= UCFLAG_VIDEO1;
        StoreStart(1, pFormat);
    }
    else if ((i == 0 || i == 1) && s == 0)
    {
        const bool otherVideo = i == 0 ? run1 : run0;
        if (otherVideo || run2)
        {
            e[PLAN_OUTPUT0 + i] = PLAN_STOP;
            if (otherVideo)
            {
                e[PLAN_RECONFIGURE] = 1;
                e[PLAN_SLOT0] = PLAN_RESTART;
                request->useCaseFlags |= i == 0 ? UCFLAG_VIDEO1 : UCFLAG_VIDEO0;
                if (i == 1)
                    e[PLAN_OUTPUT0] = PLAN_RESTART;
            }
            else if (i == 0)
                e[PLAN_SLOT0] = PLAN_STOP;
        }
        else
        {
            e[PLAN_RAW_SIDE] = PLAN_STOP;
            e[PLAN_OUTPUT0 + i] = PLAN_STOP;
            e[PLAN_SLOT0] = PLAN_STOP;
            stopStills();
        }
        if (i == 1)
            request->stabilisation = 0;
        StoreStop(i);
    }
    else if (i == 2 && (s == 0 || s == 1))
    {
        if (!run0 && !run1)
        {
            e[PLAN_RAW_SIDE] = PLAN_STOP;
            e[PLAN_OUTPUT0 + 2] = PLAN_STOP;
            SetStillEntries(plan, PLAN_STOP);
            FormatOf(2) = {};
            StateOf(2) = 0;
        }
        else
        {
            // With a video stream running the still use cases are paused, to be attached again on the next start.
            e[PLAN_OUTPUT0 + 2] = PLAN_STOP;
            SetStillEntries(plan, PLAN_PAUSE);
            StateOf(2) = s;
        }
    }
    else if (i == 2 && s == 2)
    {
        if (HasStillUseCase())
        {
            const bool tnr7 = m_useCases[UC_TYPE_TNR7_STILL] == nullptr && request->stillTnr7Path != 0;
            const UINT32 action =
                (pFormat != nullptr && StillShapeDiffers(FormatOf(2), *pFormat)) || tnr7 ? PLAN_RESTART : PLAN_START;
            e[PLAN_RECONFIGURE] = action == PLAN_RESTART ? 1 : 0;
            e[PLAN_OUTPUT0 + 2] = action;
            for (UINT32 k : kStillSlots)
                e[PLAN_SLOT0 + k] = m_useCases[k] != nullptr ? action : PLAN_NONE;
            if (tnr7)
                e[PLAN_SLOT0 + UC_TYPE_TNR7_STILL] = PLAN_START;
        }
        else
        {
            e[PLAN_RECONFIGURE] = 1;
            e[PLAN_OUTPUT0 + 2] = PLAN_START;
            PlanNewStills(plan, request, dualStill != 0);
        }
        e[PLAN_RAW_SIDE] = !run0 && !run1 ? PLAN_START : PLAN_NONE;
        StoreStart(2, pFormat);
    }
    else if (i == 3 && s == 2)
    {
        e[PLAN_RECONFIGURE] = 1;
        const UINT32 pin = m_pHost != nullptr ? m_pHost->GetDeviceSetting(DEVICE_SETTING_ISYS_PIN_FOR_RAW, 0) : 0;
        if (pin < kRawPins)
            e[PLAN_RAW_PIN0 + pin] = PLAN_START;
        CAdvCI3A *controller = m_pHost != nullptr ? m_pHost->Get3AController() : nullptr;
        if (controller != nullptr && controller->GetModeValue() == 2)
        {
            e[PLAN_RAW_PIN0 + 5] = PLAN_START;
            DmftTrace(DMFT_TRACE_INFO, "zeb6_UCManager::PlanStreamTransition raw start with pin 5");
        }
        e[PLAN_OUTPUT0 + 3] = PLAN_START;
        e[PLAN_SLOT0 + UC_TYPE_RAW] = PLAN_START;
        request->driverSettings.useCaseId = 4;
        StoreStart(3, pFormat);
    }
    else if (i == 3 && s == 0)
    {
        const UINT32 pin = m_pHost != nullptr ? m_pHost->GetDeviceSetting(DEVICE_SETTING_ISYS_PIN_FOR_RAW, 0) : 0;
        if (pin < kRawPins)
            e[PLAN_RAW_PIN0 + pin] = PLAN_STOP;
        e[PLAN_OUTPUT0 + 3] = PLAN_STOP;
        e[PLAN_SLOT0 + UC_TYPE_RAW] = PLAN_STOP;
        StoreStop(3);
    }
    return true;
}

bool zeb6se_UCManager::PlanStreamTransition(UINT32 i, UINT32 s, const FrameFormatInfo *pFormat, StreamRequest *request,
                                            TransitionPlan *plan)
{
    if (i != 2)
        return zeb6_UCManager::PlanStreamTransition(i, s, pFormat, request, plan);
    if (plan == nullptr || request == nullptr)
        return false;
    UINT32 *e = plan->entry;
    const bool anyVideo = StateOf(0) == 2 || StateOf(1) == 2;
    switch (s)
    {
    case 1:
        SetStillEntries(plan, PLAN_PAUSE);
        StateOf(2) = 1;
        break;
    case 0:
        e[PLAN_OUTPUT0 + 2] = PLAN_STOP;
        SetStillEntries(plan, PLAN_STOP);
        e[PLAN_RAW_SIDE] = anyVideo ? PLAN_NONE : PLAN_STOP;
        StoreStop(2);
        break;
    case 2: {
        e[PLAN_RECONFIGURE] = 1;
        e[PLAN_OUTPUT0 + 2] = PLAN_START;
        const UINT32 dualStill =
            Host() != nullptr ? Host()->GetDeviceSetting(DEVICE_SETTING_ENABLE_DUAL_STILL_PIPELINE, 1) : 1;
        PlanNewStills(plan, request, dualStill != 0);
        e[PLAN_RAW_SIDE] = anyVideo ? PLAN_NONE : PLAN_START;
        if (StateOf(2) == 1 && HasStillUseCase())
        {
            for (UINT32 k : kStillSlots)
                AttachUseCase(k, m_useCases[k]);
            e[PLAN_RECONFIGURE] = e[PLAN_OUTPUT0 + 2] = 0;
            SetStillEntries(plan, PLAN_NONE);
        }
        StoreStart(2, pFormat);
        break;
    }
    default:
        DmftTrace(DMFT_TRACE_WARNING, "zeb6se_UCManager::PlanStreamTransition still state %u", s);
        break;
    }
    return true;
}

bool zeb6_UCManager::SelectVideoGraphOnStillMode(UINT32 i, StreamRequest *request)
{
    auto *manager = dynamic_cast<GraphConfigManager *>(request->provider);
    if (manager == nullptr || m_stillSensorMode.empty())
        return false;
    manager->RequireSensorMode(m_stillSensorMode);
    const bool selected = SelectGraph(i, request->provider, request);
    manager->RequireSensorMode(std::string());
    return selected;
}

bool zeb6_UCManager::MoveVideoToStillSensorMode(StreamRequest *request, TransitionPlan *plan)
{
    const FrameFormatInfo &still = FormatOf(2);
    const UINT32 video = StateOf(0) == 2 ? 0 : 1;
    // The still's own choice comes last again, so that the tuning mode, the driver's settings and the block are
    // the still's as on any still start.
    if (!SelectVideoGraphOnStillMode(video, request) || !SelectGraph(2, request->provider, request))
    {
        DmftTrace(DMFT_TRACE_ERROR,
                  "zeb6_UCManager::SetStreamState still stream %ux%u: no video settings on its sensor mode %s",
                  still.width, still.height, m_stillSensorMode.c_str());
        return false;
    }
    DmftTrace(DMFT_TRACE_INFO, "zeb6_UCManager::SetStreamState still stream %ux%u: the video moves to sensor mode %s",
              still.width, still.height, m_stillSensorMode.c_str());
    plan->entry[PLAN_RAW_SIDE] = PLAN_RESTART;
    plan->entry[PLAN_SLOT0 + UC_TYPE_VIDEO] = PLAN_RESTART;
    // The video use case is built again with the flags it was built with; the still use cases keep the request's
    // own.
    IHalUseCase *running = m_useCases[UC_TYPE_VIDEO];
    m_restartedVideoFlags = running != nullptr
                                ? running->GetFlags()
                                : (StateOf(0) == 2 ? UCFLAG_VIDEO0 : 0u) | (StateOf(1) == 2 ? UCFLAG_VIDEO1 : 0u);
    return true;
}

bool zeb6_UCManager::AdjustIsysPlan(StreamRequest *, TransitionPlan *plan)
{
    UINT32 *e = plan->entry;
    if (m_mipiPinEnabled != 0 && e[PLAN_RAW_SIDE] != 0)
        e[PLAN_RAW_PIN0] = e[PLAN_RAW_SIDE];
    if (m_body.rawInputSelector != 0)
    {
        e[PLAN_RAW_PIN0 + 1] = e[PLAN_RAW_SIDE];
        e[PLAN_RAW_PIN0 + 3] = PLAN_STOP;
    }
    else
    {
        e[PLAN_RAW_PIN0 + 1] = PLAN_STOP;
        e[PLAN_RAW_PIN0 + 3] = e[PLAN_RAW_SIDE];
    }
    if (m_inputPins[5] != nullptr && e[PLAN_RAW_SIDE] != 0)
        e[PLAN_RAW_PIN0 + 5] = e[PLAN_RAW_SIDE];
    if (e[PLAN_RAW_SIDE] == PLAN_RESTART)
    {
        SendPsys(18, 0);
        SetStillEntries(plan, PLAN_STOP);
    }
    return SendPsys(23, 0);
}

bool zeb6_UCManager::SendIsysStartMask(StreamRequest *, TransitionPlan *plan)
{
    static constexpr UINT32 kPinBits[kRawPins] = {0x04, 0x02, 0, 0x08, 0, 0x40, 0};
    UINT32 mask = 0;
    for (UINT32 i = 0; i < kRawPins; ++i)
        if (m_inputPins[i] != nullptr && Starts(plan->entry[PLAN_RAW_PIN0 + i]))
            mask |= kPinBits[i];
    DmftTrace(DMFT_TRACE_INFO, "zeb6_UCManager::SendIsysStartMask 0x%x", mask);
    return SendPsys(23, mask);
}

bool zeb6_UCManager::PauseUseCases(TransitionPlan *plan)
{
    for (UINT32 k = 0; k < kUseCaseSlots; ++k)
    {
        IHalUseCase *useCase = m_useCases[k];
        if (plan->entry[PLAN_SLOT0 + k] == PLAN_PAUSE && useCase != nullptr && DetachUseCase(k, useCase))
            useCase->UCSetUCState(UC_STATE_PAUSED);
    }
    return true;
}

bool zeb6_UCManager::ApplyStops(TransitionPlan *plan)
{
    CAdvCIExtControl *ext = m_pHost != nullptr ? m_pHost->GetExtControl() : nullptr;
    for (UINT32 k = 0; k < kUseCaseSlots; ++k)
    {
        if (!Stops(plan->entry[PLAN_SLOT0 + k]))
            continue;
        if (ext != nullptr)
            ext->SetVisionStreamState(1);
        IHalUseCase *useCase = m_useCases[k];
        if (useCase != nullptr && DetachUseCase(k, useCase) && useCase->UCSetUCState(UC_STATE_STOPPED))
        {
            delete useCase;
            m_useCases[k] = nullptr;
        }
    }
    for (UINT32 j = 0; j < kOutputPins; ++j)
        if (Stops(plan->entry[PLAN_OUTPUT0 + j]) && m_outputPins[j] != nullptr && m_pHost != nullptr)
            m_pHost->StopOutputPin(j, m_outputPins[j]);
    for (UINT32 i = 0; i < kRawPins; ++i)
        if (Stops(plan->entry[PLAN_RAW_PIN0 + i]) && m_inputPins[i] != nullptr)
            m_inputPins[i]->Stop();
    return true;
}

bool zeb6_UCManager::ApplyStarts(StreamRequest *request, TransitionPlan *plan)
{
    for (UINT32 i = 0; i < kRawPins; ++i)
        if (Starts(plan->entry[PLAN_RAW_PIN0 + i]) && m_inputPins[i] != nullptr)
            m_inputPins[i]->Start();
    if (plan->entry[PLAN_RAW_SIDE] == PLAN_RESTART)
        SendPsys(19, 0);
    for (UINT32 j = 0; j < kOutputPins; ++j)
        if (Starts(plan->entry[PLAN_OUTPUT0 + j]) && m_outputPins[j] != nullptr && m_pHost != nullptr)
            m_pHost->StartOutputPin(j, m_outputPins[j]);
    CAdvCIExtControl *ext = m_pHost != nullptr ? m_pHost->GetExtControl() : nullptr;
    for (UINT32 k = 0; k < kUseCaseSlots; ++k)
    {
        if (!Starts(plan->entry[PLAN_SLOT0 + k]))
            continue;
        if (ext != nullptr)
            ext->SetVisionStreamState(0);
        if (m_useCases[k] != nullptr)
            AttachUseCase(k, m_useCases[k]);
        else if (!CreateUseCase(k, request))
        {
            DmftTrace(DMFT_TRACE_ERROR, "zeb6_UCManager::ApplyStarts use case %u not created", k);
            return false;
        }
    }
    SendPsys(16, 0);
    return true;
}

bool zeb6_UCManager::OnStreamsStarted(UINT32 i, TransitionPlan *plan)
{
    if (m_pHost == nullptr)
        return true;
    if (i == 2)
    {
        const UINT32 mode = MapStreamModeOfAction(plan->entry[PLAN_RAW_SIDE]);
        DmftTrace(DMFT_TRACE_INFO, "zeb6_UCManager::OnStreamsStarted still stream mode %u", mode);
        m_pHost->OnTnr7StillSwitchControl(2, mode != 3);
    }
    if (m_pHost->PipeUpdateEnabled())
        m_pHost->UpdateStreamingPipe(static_cast<INT32>(i));
    return true;
}

bool zeb6se_UCManager::OnStreamsStarted(UINT32 i, TransitionPlan *plan)
{
    if (Host() == nullptr)
        return true;
    const UINT32 mode = MapStreamModeOfAction(plan->entry[PLAN_RAW_SIDE]);
    DmftTrace(DMFT_TRACE_INFO, "zeb6se_UCManager::OnStreamsStarted mode %u", mode);
    for (UINT32 j = 0; j < kOutputPins; ++j)
        if (Starts(plan->entry[PLAN_OUTPUT0 + j]) && GetOutputPin(j) != nullptr)
            Host()->SetupGfxPelox();
    Host()->UpdateStreamingPipe(static_cast<INT32>(i));
    Host()->OnTnr7StillSwitchControl(i, mode != 3);
    return true;
}

bool zeb6_UCManager::SetStreamState(UINT32 i, UINT32 s, const FrameFormatInfo *pFormat, StreamRequest *request,
                                    const GUID *pSubtype, IMFMediaType *pType)
{
    if (i >= kOutputPins || s > 2 || request == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_UCManager::SetStreamState stream %u state %u refused", i, s);
        return false;
    }
    if (m_streamStates[i] == s)
        return true;

    // The planner stores the new states; they are taken back when the change cannot be made, so that the
    // transform's retry finds the old state and runs the change again.
    UINT32 states[kOutputPins];
    FrameFormatInfo formats[kOutputPins];
    std::memcpy(states, m_streamStates, sizeof(states));
    std::memcpy(formats, m_streamFormats, sizeof(formats));
    const DriverStreamSettings body = m_body;
    auto undo = [&]() {
        std::memcpy(m_streamStates, states, sizeof(states));
        std::memcpy(m_streamFormats, formats, sizeof(formats));
        m_body = body;
    };
    TransitionPlan plan{};
    bool stillMovesVideo = false;
    const uint32_t flagsBefore = request->useCaseFlags;
    PlanStreamTransition(i, s, pFormat, request, &plan);
    if (request->provider == nullptr && m_pHost != nullptr)
        request->provider = m_pHost->WaitForConfigProvider(kConfigProviderWaitMs);
    if (request->provider == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_UCManager::SetStreamState no graph-configuration provider");
        undo();
        return false;
    }
    CAdvCI3A *controller = m_pHost != nullptr ? m_pHost->Get3AController() : nullptr;
    if (plan.entry[PLAN_RECONFIGURE] != 0)
    {
        if (GetUseCaseId() == 3)
        {
            DmftTrace(DMFT_TRACE_INFO, "zeb6_UCManager::SetStreamState still stream alone, no burst");
            request->burst = 0;
            plan.entry[PLAN_SLOT0 + UC_TYPE_BURST] = 0;
        }
        bool selected = false;
        // A video started beside a running still stream runs on the still's sensor mode where settings serve it
        // there, so that the still's raw frames stay of the mode its graph takes; else on the video's own.
        if ((i == 0 || i == 1) && s == 2 && StateOf(2) == 2)
            selected = SelectVideoGraphOnStillMode(i, request);
        if (!selected)
            selected = SelectGraph(i, request->provider, request);
        if (selected && i == 2 && s == 2)
        {
            auto *manager = dynamic_cast<GraphConfigManager *>(request->provider);
            m_stillSensorMode = manager != nullptr ? manager->SelectedSensorMode() : std::string();
            if ((StateOf(0) == 2 || StateOf(1) == 2) && m_body.frameRate != 0 &&
                SensorModeDiffers(m_body, request->driverSettings))
            {
                stillMovesVideo = MoveVideoToStillSensorMode(request, &plan);
                if (!stillMovesVideo)
                {
                    undo();
                    request->useCaseFlags = flagsBefore;
                    return false;
                }
            }
        }
        if (!selected && s == 2)
        {
            // Nothing is started on a graph that was not found: the use cases stay on the graph they run.
            undo();
            request->useCaseFlags = flagsBefore;
            return false;
        }
        if (!selected)
        {
            // A stop must still stop: it runs on the graph and the driver settings in place.
            DmftTrace(DMFT_TRACE_WARNING, "zeb6_UCManager::SetStreamState stream %u stops on the graph in place", i);
            request->driverSettings = m_body;
        }
        else if (i == 0 || i == 1 || i == 4)
        {
            const DriverStreamSettings &now = request->driverSettings;
            if (m_body.frameRate != 0 &&
                (m_body.frameRate != now.frameRate ||
                 std::memcmp(reinterpret_cast<const BYTE *>(&m_body) + kDriverStreamSettingsCompareOffset,
                             reinterpret_cast<const BYTE *>(&now) + kDriverStreamSettingsCompareOffset,
                             kDriverStreamSettingsCompareSize) != 0))
                plan.entry[PLAN_RAW_SIDE] = PLAN_RESTART;
        }
        if (selected)
            m_body = request->driverSettings;
        if (selected && i == 2)
        {
            DmftTrace(DMFT_TRACE_INFO, "zeb6_UCManager::SetStreamState still stream reconfigured");
            if (controller != nullptr)
                controller->ClearStatisticsPending();
            if (CAdvCITnr7us *tnr7 = m_pHost != nullptr ? m_pHost->GetTnr7us() : nullptr)
            {
                tnr7->Closetnr7usbySluvo(1);
                tnr7->createTnr7usSessionbySlvo(m_pHost);
            }
        }
    }
    else
    {
        // The use cases this change builds take the settings in force.
        request->driverSettings = m_body;
    }
    const UINT32 id = GetUseCaseId();
    m_body.useCaseId = id;
    if (id == 0)
        m_body.frameRate = 0;
    DmftTrace(DMFT_TRACE_INFO, "zeb6_UCManager::SetStreamState stream %u state %u use case %u", i, s, id);
    for (UINT32 k = 0; k < kPlanEntries; ++k)
        if (plan.entry[k] != 0)
            DmftTrace(DMFT_TRACE_VERBOSE, "zeb6_UCManager::SetStreamState plan %u = %u", k, plan.entry[k]);
    for (UINT32 j = 0; j < kOutputPins; ++j)
    {
        const FrameFormatInfo &f = m_streamFormats[j];
        DmftTrace(DMFT_TRACE_VERBOSE,
                  "zeb6_UCManager::SetStreamState stream %u state %u %ux%u %.4s stride %u bpp %u %u fps", j,
                  m_streamStates[j], f.width, f.height, f.formatTag, f.stride, f.bitsPerPixel, f.frameRate);
    }

    const UINT32 category0 =
        m_pHost != nullptr && m_outputPins[0] != nullptr ? m_pHost->ResolveStreamCategory(m_outputPins[0]) : 0;
    const UINT32 category1 =
        m_pHost != nullptr && m_outputPins[1] != nullptr ? m_pHost->ResolveStreamCategory(m_outputPins[1]) : 0;
    SendPsys(21, PSYS_STREAMING_OFF);
    TransitionPlan asked = plan;
    AdjustIsysPlan(request, &plan);
    if (stillMovesVideo)
    {
        // The raw restart stops the still use cases; those this start asks for are built again on the new raw
        // side.
        for (UINT32 k : kStillSlots)
            if (Starts(asked.entry[PLAN_SLOT0 + k]))
                plan.entry[PLAN_SLOT0 + k] = m_useCases[k] != nullptr ? PLAN_RESTART : PLAN_START;
    }
    PauseUseCases(&plan);
    ApplyStops(&plan);
    if (m_pHost != nullptr)
    {
        m_pHost->NotifyUseCaseToEffects(id, category0, category1);
        m_pHost->OnUseCaseChanged(id);
        m_pHost->ApplyStreamSettings(&m_body, pSubtype, i, pType, s, plan.entry[PLAN_RECONFIGURE]);
        m_pHost->ReadPresetIspConfig(request, pSubtype, pType, s, i);
        if (request->useCaseFlags == 0 && m_pHost->IsSequenceMode())
        {
            request->useCaseFlags = UCFLAG_SEQUENCE_MODE;
            plan.entry[PLAN_SLOT0 + UC_TYPE_BURST] = 0;
        }
    }
    SendIsysStartMask(request, &plan);
    ConfigureInputPins(i, request);
    IHalUseCase *kept[kUseCaseSlots];
    std::memcpy(kept, m_useCases, sizeof(kept));
    const bool started = ApplyStarts(request, &plan);
    m_restartedVideoFlags = 0;
    if (!started)
    {
        // What this change started is stopped again and the stored states go back, so that the stream can be
        // started with another configuration and a retry runs the whole change.
        TransitionPlan back{};
        for (UINT32 k = PLAN_RAW_PIN0; k < PLAN_SLOT0; ++k)
            back.entry[k] = Starts(plan.entry[k]) ? PLAN_STOP : PLAN_NONE;
        // A use case that was there before the change only went back to its pins; only new ones go.
        for (UINT32 k = 0; k < kUseCaseSlots; ++k)
            back.entry[PLAN_SLOT0 + k] =
                Starts(plan.entry[PLAN_SLOT0 + k]) && kept[k] == nullptr ? PLAN_STOP : PLAN_NONE;
        ApplyStops(&back);
        undo();
        request->useCaseFlags = flagsBefore;
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_UCManager::SetStreamState stream %u state %u: no use case, change undone", i,
                  s);
    }
    // The bracket is closed whatever the starts did, so the driver does not stay in the transition.
    SendPsys(21, PSYS_START_OF_STREAM);
    if (!started)
        return false;
    OnStreamsStarted(i, &plan);
    if (controller != nullptr && m_pHost != nullptr)
    {
        controller->SetStreamingMode(m_pHost->GetOutputStreamState(0));
        controller->SetUseCaseMode(id, m_pHost->IsSequenceMode() ? 1 : 0, 1);
    }
    if (i == 2)
    {
        SendPsys(27, s == 2 ? 0 : 1);
        const UINT32 hdr = s == 2 ? 1 : 0;
        if (controller != nullptr)
            controller->SetHdrMode(&hdr);
    }
    else if (i == 1 && controller != nullptr)
    {
        if (s == 0)
            controller->SetFrameRateState(0);
        else if (s == 2)
            controller->SetFrameRateState(1);
    }
    return true;
}
