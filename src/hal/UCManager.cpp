#include "hal/UCManager.h"

#include "common/Tracing.h"

zeb6_UCManager::zeb6_UCManager(IUCManagerHost *pHost) : m_observer(pHost)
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
