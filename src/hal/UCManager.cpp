#include "hal/UCManager.h"

#include "common/Tracing.h"

zeb6_UCManager::zeb6_UCManager(IUCManagerHost *pHost) : m_observer(pHost), m_pHost(pHost)
{
}

zeb6_UCManager::~zeb6_UCManager()
{
    UnregisterPins();
}

void zeb6_UCManager::RegisterInputPin(UINT32 index, IMFTSubject *pPin)
{
    if (index >= kRawPins || pPin == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_UCManager::RegisterInputPin index %u refused", index);
        return;
    }
    if (m_inputPins[index] != nullptr)
        m_inputPins[index]->Detach(&m_observer);
    m_inputPins[index] = pPin;
    pPin->Attach(&m_observer);
}

void zeb6_UCManager::RegisterOutputPin(UINT32 index, COutPin *pPin)
{
    if (index >= kOutputPins)
    {
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_UCManager::RegisterOutputPin index %u refused", index);
        return;
    }
    m_outputPins[index] = pPin;
}

void zeb6_UCManager::UnregisterPins()
{
    for (IMFTSubject *&pin : m_inputPins)
    {
        if (pin != nullptr)
            pin->Detach(&m_observer);
        pin = nullptr;
    }
    for (COutPin *&pin : m_outputPins)
        pin = nullptr;
    m_observer.ReleaseHeld();
}

bool zeb6_UCManager::RawObserver::OnNewInput(IsysFrameRecord *pRecord)
{
    if (pRecord == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(m_lock);
    m_held.push_back(*pRecord);
    pRecord->accepted = 1;
    ++taken;
    return true;
}

bool zeb6_UCManager::RawObserver::TriggerPipeline()
{
    ReleaseHeld();
    return true;
}

void zeb6_UCManager::RawObserver::ReleaseHeld()
{
    std::vector<IsysFrameRecord> held;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        held.swap(m_held);
    }
    for (IsysFrameRecord &record : held)
    {
        if (m_pHost != nullptr)
            m_pHost->OnIsysBufferDone(&record);
        ++released;
    }
}

bool zeb6_UCManager::SetStreamState(UINT32 streamId, UINT32 state, const FrameFormatInfo *pRequested,
                                    StreamUseCaseConfig *pConfig, const GUID *, IMFMediaType *)
{
    if (streamId >= kOutputPins || state > 2 || pConfig == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_UCManager::SetStreamState stream %u state %u refused", streamId, state);
        return false;
    }
    if (m_streamStates[streamId] == state)
        return true;

    UINT32 streamMask = 0;
    for (UINT32 i = 0; i < kOutputPins; ++i)
    {
        const UINT32 s = i == streamId ? state : m_streamStates[i];
        if (s != 0)
            streamMask |= 1u << i;
    }
    pConfig->streamState = streamMask;
    pConfig->body.useCaseId = pConfig->useCaseKind;
    if (pRequested != nullptr && state == 2)
        pConfig->body.frameRate = pRequested->frameRate;

    UINT32 value = PSYS_STREAMING_OFF;
    if (m_pHost != nullptr && m_pHost->PsysIoctl(PsysRequestCode(21), &value) != 0)
        DmftTrace(DMFT_TRACE_WARNING, "zeb6_UCManager::SetStreamState request 21 failed");
    m_body = pConfig->body;
    if (m_pHost != nullptr)
    {
        m_pHost->FlushEffectsOnRun(state);
        m_pHost->ApplyStreamConfig(pConfig, streamId, state, 1);
    }
    m_streamStates[streamId] = state;
    if (pRequested != nullptr)
        m_streamFormats[streamId] = *pRequested;
    value = PSYS_START_OF_STREAM;
    if (m_pHost != nullptr && m_pHost->PsysIoctl(PsysRequestCode(21), &value) != 0)
        DmftTrace(DMFT_TRACE_WARNING, "zeb6_UCManager::SetStreamState request 21 failed");
    if (streamId == 2 && m_pHost != nullptr)
    {
        UINT32 still = state <= 1 ? 1 : 0;
        m_pHost->PsysIoctl(PsysRequestCode(27), &still);
    }
    DmftTrace(DMFT_TRACE_INFO, "zeb6_UCManager::SetStreamState stream %u state %u streams 0x%x", streamId, state,
              streamMask);
    return true;
}

void zeb6_UCManager::SetInputStreamConfig(UINT32 index, const FrameFormatInfo *pInfo)
{
    if (index == 0 && pInfo != nullptr)
        m_inputFormat = *pInfo;
}

HRESULT zeb6_UCManager::SetModeFlagAll(UINT32 count)
{
    m_stillFrames = count;
    return S_OK;
}
