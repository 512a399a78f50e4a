#include "ctrl3a/AdvCI3A.h"

CAdvCI3A::CAdvCI3A() : CAdvCI3ABase(nullptr, nullptr, nullptr)
{
}

CAdvCI3A::~CAdvCI3A() = default;

HRESULT CAdvCI3A::CallLocked(CAdvCI3A *pController, const GUID *pCategory, IMFMediaType *pType, UINT32 state, BYTE flag)
{
    if (pController == nullptr)
        return E_POINTER;
    EnterCriticalSection(&pController->m_mainLock);
    const HRESULT hr = pController->OnMediaTypeChange(pCategory, pType, state, flag);
    LeaveCriticalSection(&pController->m_mainLock);
    return hr;
}

HRESULT CAdvCI3A::OnMediaTypeChange(const GUID *pCategory, IMFMediaType *pType, UINT32 state, BYTE flag)
{
    MediaTypeChange change;
    if (pCategory != nullptr)
        change.category = *pCategory;
    if (pType != nullptr)
    {
        UINT64 size = 0;
        if (SUCCEEDED(pType->GetUINT64(MF_MT_FRAME_SIZE, &size)))
        {
            change.width = static_cast<UINT32>(size >> 32);
            change.height = static_cast<UINT32>(size);
        }
        pType->GetGUID(MF_MT_SUBTYPE, &change.subtype);
    }
    change.state = state;
    change.flag = flag;
    m_lastChange = change;
    ++m_mediaTypeChanges;
    ++m_calls;
    return S_OK;
}

CAdvCI3A::MediaTypeChange CAdvCI3A::GetLastMediaTypeChange() const
{
    EnterCriticalSection(&m_mainLock);
    const MediaTypeChange change = m_lastChange;
    LeaveCriticalSection(&m_mainLock);
    return change;
}

void CAdvCI3A::SetPsysDumpControls(const UINT32 words[4])
{
    for (int i = 0; i < 4; ++i)
        m_dumpControls[i] = words[i];
    ++m_calls;
}
