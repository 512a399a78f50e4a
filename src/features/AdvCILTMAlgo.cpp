#include "features/AdvCILTMAlgo.h"

#include "common/Tracing.h"
#include "ctrl3a/AdvCI3ABase.h"
#include "ctrl3a/AdvCIFeatureTable.h"
#include "dvs/ka_dvs.h"
#include "features/AdvCIFeatures.h"
#include "ltm/ka_ltm.h"

#include <cmath>
#include <new>

CLTMAlgo::~CLTMAlgo()
{
    Deinit();
}

HRESULT CLTMAlgo::Init(const ka_binary_data *threshold, ka_mkn *makerNote)
{
    Deinit();
    m_state = ka_ltm_init(threshold, makerNote);
    if (m_state == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CLTMAlgo::Init: tone-mapping library not started");
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void CLTMAlgo::Deinit()
{
    ka_ltm_deinit(m_state);
    m_state = nullptr;
}

void CLTMAlgo::SetResolution(UINT32 kind, UINT32 width, UINT32 height)
{
    if (kind > 1)
        return;
    m_resolution[kind][0] = width;
    m_resolution[kind][1] = height;
}

void CLTMAlgo::ResetResults()
{
    std::lock_guard<std::mutex> lock(m_resultLock);
    m_resultsPending = 0;
    for (Slot &slot : m_slots)
        slot.ready = false;
    m_readIndex = m_writeIndex = 0;
}

void CLTMAlgo::SetDefaultResult(const LtmResultRecord &result)
{
    std::lock_guard<std::mutex> lock(m_resultLock);
    m_defaultResult = result;
}

bool CLTMAlgo::PushResult(UINT32 frame, const LtmResultRecord &result)
{
    std::lock_guard<std::mutex> lock(m_resultLock);
    Slot &slot = m_slots[m_writeIndex];
    if (slot.ready)
        return false;
    slot = {result, frame, true};
    m_writeIndex = (m_writeIndex + 1) % kResultSlots;
    ++m_resultsPending;
    return true;
}

HRESULT CLTMAlgo::GetResult(LtmResultRecord *result, BYTE mode, UINT32 frame) const
{
    if (result == nullptr)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(m_resultLock);
    if (mode == 0)
    {
        if (m_defaultResult.result == nullptr)
            return E_FAIL;
        *result = m_defaultResult;
        return S_OK;
    }
    const Slot &slot = m_slots[m_readIndex];
    if (!slot.ready || slot.frame != frame)
        return E_FAIL;
    *result = slot.result;
    return S_OK;
}

void CLTMAlgo::ReleaseResult(UINT32 frame)
{
    std::lock_guard<std::mutex> lock(m_resultLock);
    Slot &slot = m_slots[m_readIndex];
    if (!slot.ready || slot.frame != frame)
        return;
    slot.ready = false;
    m_readIndex = (m_readIndex + 1) % kResultSlots;
    if (m_resultsPending != 0)
        --m_resultsPending;
}

namespace
{
CAdvCIDvs *CreateDvs(IKsControl *control)
{
    return new (std::nothrow) CAdvCIDvs(control);
}
HRESULT InitDvs(CAdvCIDvs *dvs, const ka_binary_data *tuning, const ka_cmc *cmc)
{
    return dvs->Init(tuning, cmc);
}
void SetDvsSecondaryMode(CAdvCIDvs *dvs, UINT32 mode)
{
    dvs->SetSecondaryMode(mode);
}
void DestroyDvs(CAdvCIDvs *dvs)
{
    dvs->Deinit();
    delete dvs;
}
CLTMAlgo *CreateLtm()
{
    return new (std::nothrow) CLTMAlgo();
}
HRESULT InitLtm(CLTMAlgo *ltm, const ka_binary_data *threshold, ka_mkn *makerNote)
{
    return ltm->Init(threshold, makerNote);
}
void DestroyLtm(CLTMAlgo *ltm)
{
    ltm->Deinit();
    delete ltm;
}

void ResetLtmResults(CLTMAlgo *ltm)
{
    ltm->ResetResults();
}
void SetLtmResolution(CLTMAlgo *ltm, UINT32 kind, UINT32 width, UINT32 height)
{
    ltm->SetResolution(kind, width, height);
}

HRESULT GetLtmResult(CLTMAlgo *ltm, LtmResultRecord *result, BYTE mode, UINT32 frame)
{
    return ltm->GetResult(result, mode, frame);
}
void ReleaseLtmResult(CLTMAlgo *ltm, UINT32 frame)
{
    ltm->ReleaseResult(frame);
}

const AdvCIBaseObjectTable kBaseObjects = {CreateDvs,        InitDvs,      SetDvsSecondaryMode, DestroyDvs,
                                           CreateLtm,        InitLtm,      DestroyLtm,          ResetLtmResults,
                                           SetLtmResolution, GetLtmResult, ReleaseLtmResult};
} // namespace

void RegisterAdvCIBaseObjects()
{
    SetAdvCIBaseObjectTable(&kBaseObjects);
}
