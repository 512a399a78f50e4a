#include "features/AdvCILTMAlgo.h"

#include "common/Tracing.h"
#include "ctrl3a/AdvCI3ABase.h"
#include "ctrl3a/AdvCIFeatureTable.h"
#include "dvs/ka_dvs.h"
#include "features/AdvCIFeatures.h"
#include "ltm/ka_ltm.h"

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

CAdvCIDvs::~CAdvCIDvs()
{
    Deinit();
}

HRESULT CAdvCIDvs::Init(const ka_binary_data *tuning, const ka_cmc *cmc)
{
    Deinit();
    const HRESULT hr = KaErrToHResult(ka_dvs_init(&m_state, tuning, cmc));
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCIDvs::Init: 0x%08X", static_cast<unsigned>(hr));
    return hr;
}

void CAdvCIDvs::Deinit()
{
    ka_dvs_deinit(m_state);
    m_state = nullptr;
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

const AdvCIBaseObjectTable kBaseObjects = {CreateDvs, InitDvs,   SetDvsSecondaryMode, DestroyDvs,     CreateLtm,
                                           InitLtm,   DestroyLtm, ResetLtmResults,     SetLtmResolution};
} // namespace

void RegisterAdvCIBaseObjects()
{
    SetAdvCIBaseObjectTable(&kBaseObjects);
}
