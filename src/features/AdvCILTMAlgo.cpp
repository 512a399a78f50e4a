#include "features/AdvCILTMAlgo.h"

#include "common/Tracing.h"
#include "ctrl3a/AdvCI3ABase.h"
#include "ctrl3a/AdvCIFeatureTable.h"
#include "dvs/ka_dvs.h"
#include "features/AdvCIFeatures.h"
#include "ltm/ka_ltm.h"

#include "common/filehelpers.h"
#include "common/mfhelpers.h"

#include <platform/files.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

std::atomic<UINT32> g_ltmResultDump{0};

namespace
{
constexpr UINT32 kPlatformModeLongWait = 1;
constexpr UINT32 kLongWaitMs = 9000;
constexpr UINT32 kShortWaitMs = 100;

// Buffer ids count up and may wrap: "older" is a negative difference.
bool IsOlder(UINT32 id, UINT32 than)
{
    return static_cast<INT32>(id - than) < 0;
}
} // namespace

CLTMAlgo::CLTMAlgo(UINT32 platformMode) : m_waitMs(platformMode == kPlatformModeLongWait ? kLongWaitMs : kShortWaitMs)
{
    m_resultEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    InitializeCriticalSection(&m_lock);
}

CLTMAlgo::~CLTMAlgo()
{
    Deinit();
    free(m_desc);
    m_desc = nullptr;
    if (m_resultEvent != nullptr)
        CloseHandle(m_resultEvent);
    ResetResults();
    DeleteCriticalSection(&m_lock);
}

HRESULT CLTMAlgo::Init(const ka_binary_data *tuning, ka_mkn *makerNote)
{
    Deinit();
    free(m_desc);
    m_desc = static_cast<ka_ltm_image_desc *>(calloc(1, sizeof(ka_ltm_image_desc)));
    // A slot is read only once a result filled it: its pages stay untouched until then.
    if (!m_ring)
        m_ring.reset(new (std::nothrow) Slot[kResultSlots]);
    if (!m_latest)
        m_latest.reset(new (std::nothrow) Slot());
    if (m_desc == nullptr || !m_ring || !m_latest)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CLTMAlgo::Init: no memory");
        return E_FAIL;
    }
    static_assert(sizeof(ka_ltm_image_desc) == 48);
    m_desc->format = 6;
    m_desc->container_bits = 16;
    m_desc->bits = 15;
    // The fixed words; the stream's size stays as the last resolution set it.
    const uint16_t width = m_input.width, height = m_input.height;
    m_input = {};
    m_input.width = width;
    m_input.height = height;
    m_input.reserved = 0xFFFFFFFFu;
    m_input.strength_pct = 100;
    m_input.image = m_desc;
    m_ltm = ka_ltm_init(tuning, makerNote);
    ResetResults();
    if (m_ltm == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CLTMAlgo::Init: tone-mapping library not started");
        return E_FAIL;
    }
    return S_OK;
}

void CLTMAlgo::Deinit()
{
    if (m_ltm == nullptr)
        return;
    ka_ltm_deinit(m_ltm);
    m_ltm = nullptr;
    free(m_desc);
    m_desc = nullptr;
    m_input.image = nullptr;
    ResetResults();
}

HRESULT CLTMAlgo::SetTuning(const ka_binary_data *tuning)
{
    return ka_ltm_set_tuning(m_ltm, tuning) == ka_err_none ? S_OK : E_FAIL;
}

void CLTMAlgo::SetResolution(UINT32 kind, UINT32 width, UINT32 height)
{
    if (kind == 0)
    {
        m_input.width = static_cast<UINT16>(width);
        m_input.height = static_cast<UINT16>(height);
    }
    else if (kind == 1 && m_desc != nullptr)
    {
        const UINT16 w = static_cast<UINT16>(width >> 1);
        m_desc->width = w;
        m_desc->height = height >> 1;
        m_desc->pad_right = static_cast<UINT16>(static_cast<UINT16>((w + 7) & ~7u) - w);
    }
}

void CLTMAlgo::SetJob(const ltm_job *job)
{
    if (m_desc != nullptr)
        m_desc->job = job != nullptr ? &job->buffer : nullptr;
}

HRESULT CLTMAlgo::DumpResult(UINT32 bufferId, const ka_ltm_result *result)
{
    char folder[MAX_PATH] = {};
    if (!CAdvCI3ABase::ExpandCameraDataFolder(folder))
        return E_FAIL;
    char name[256] = {};
    const int n =
        snprintf(name, sizeof(name), "%s\\dump\\ltmresult_buf_id(%d).bin", folder, static_cast<int>(bufferId));
    if (n <= 0 || static_cast<size_t>(n) >= sizeof(name) || !CreateDirectoryTreeA(name))
        return E_FAIL;
    CAdvCI3ABase::WriteDumpFile(result->cells, kDumpedCurveBytes, name);
    return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES ? S_OK : E_FAIL;
}

HRESULT CLTMAlgo::Run(UINT32 bufferId, UINT32 mode)
{
    if (mode >= 2 || m_ltm == nullptr || !m_ring || !m_latest)
        return E_FAIL;
    ka_ltm_result *result = nullptr;
    ka_ltm_planes *planes = nullptr;
    if (ka_ltm_run(m_ltm, &m_input, &result, &planes) != ka_err_none || result == nullptr || planes == nullptr)
        return E_FAIL;
    HRESULT hr = S_OK;
    static_assert(sizeof(result->cells) == kDumpedCurveBytes, "the dump holds the cell curves");
    if (g_ltmResultDump.load() != 0 && FAILED(DumpResult(bufferId, result)))
        hr = E_FAIL;
    if (mode == 0)
    {
        m_latest->result = *result;
        m_latest->planes = *planes;
        m_latest->bufferId = bufferId;
        m_latestValid = 1;
        return hr;
    }
    if (!PushResult(bufferId, result, planes))
    {
        DmftTrace(DMFT_TRACE_WARNING, "CLTMAlgo::Run: ring full, the result of buffer %u dropped", bufferId);
        return E_FAIL;
    }
    return hr;
}

bool CLTMAlgo::PushResult(UINT32 bufferId, const ka_ltm_result *result, const ka_ltm_planes *planes)
{
    ScopedCriticalSection lock(&m_lock);
    if (!m_ring || m_ringCount.load() >= kResultSlots)
        return false;
    Slot &slot = m_ring[m_ringWrite];
    if (result != nullptr)
        slot.result = *result;
    else
        std::memset(&slot.result, 0, sizeof(slot.result));
    if (planes != nullptr)
        slot.planes = *planes;
    else
        std::memset(&slot.planes, 0, sizeof(slot.planes));
    slot.bufferId = bufferId;
    slot.ready = 1;
    m_ringWrite = (m_ringWrite + 1) % kResultSlots;
    ++m_ringCount;
    SetEvent(m_resultEvent);
    return true;
}

bool CLTMAlgo::PushResult(UINT32 bufferId, const LtmResultRecord &record)
{
    // A partial record is taken as far as it goes, the rest zero.
    auto planes = std::make_unique<ka_ltm_planes>();
    auto result = std::make_unique<ka_ltm_result>();
    if (record.result != nullptr)
        std::memcpy(planes.get(), record.result, std::min<size_t>(record.size, sizeof(ka_ltm_planes)));
    if (record.secondTable != nullptr)
        std::memcpy(result.get(), record.secondTable, sizeof(ka_ltm_result));
    return PushResult(bufferId, result.get(), planes.get());
}

void CLTMAlgo::DropOlderThan(UINT32 bufferId)
{
    while (m_ring && m_ringCount.load() != 0 && m_ring[m_ringRead].ready != 0 &&
           IsOlder(m_ring[m_ringRead].bufferId, bufferId))
    {
        m_ring[m_ringRead].ready = 0;
        m_ringRead = (m_ringRead + 1) % kResultSlots;
        --m_ringCount;
    }
}

bool CLTMAlgo::IsResultReady(UINT32 mode, UINT32 bufferId)
{
    if (mode == 0)
        return true;
    ScopedCriticalSection lock(&m_lock);
    DropOlderThan(bufferId);
    return m_ring && m_ringCount.load() != 0 && m_ring[m_ringRead].ready != 0 &&
           m_ring[m_ringRead].bufferId == bufferId;
}

HRESULT CLTMAlgo::GetResult(LtmResultView *out, UINT32 mode, UINT32 bufferId)
{
    if (out == nullptr)
        return E_POINTER;
    ScopedCriticalSection lock(&m_lock);
    if (mode == 1 && m_ring)
    {
        DropOlderThan(bufferId);
        const Slot &slot = m_ring[m_ringRead];
        if (slot.ready != 0 && slot.bufferId == bufferId)
        {
            *out = {&slot.result, &slot.planes, slot.bufferId};
            return S_OK;
        }
    }
    if (mode == 0 && m_latestValid != 0)
    {
        *out = {&m_latest->result, &m_latest->planes, m_latest->bufferId};
        return S_OK;
    }
    return E_FAIL;
}

HRESULT CLTMAlgo::GetResult(LtmResultRecord *out, BYTE mode, UINT32 bufferId)
{
    if (out == nullptr)
        return E_POINTER;
    LtmResultView view = {};
    const HRESULT hr = GetResult(&view, mode, bufferId);
    if (SUCCEEDED(hr))
        *out = {view.planes, view.result, static_cast<UINT32>(sizeof(ka_ltm_planes))};
    return hr;
}

void CLTMAlgo::ReleaseResult(UINT32 bufferId)
{
    ScopedCriticalSection lock(&m_lock);
    if (!m_ring)
        return;
    Slot &slot = m_ring[m_ringRead];
    if (slot.ready == 0 || slot.bufferId != bufferId)
        return;
    slot.ready = 0;
    m_ringRead = (m_ringRead + 1) % kResultSlots;
    --m_ringCount;
}

void CLTMAlgo::ResetResults()
{
    if (m_ring)
        for (UINT32 i = 0; i < kResultSlots; ++i)
            if (m_ring[i].ready != 0)
            {
                m_ring[i].ready = 0;
                --m_ringCount;
            }
    m_ringRead = m_ringWrite = 0;
    m_latestValid = 0;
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
