#include "features/AdvCIExtControl.h"

#include <new>

CAdvCIExtControl *CAdvCIExtControl::Create()
{
    return new (std::nothrow) CAdvCIExtControl();
}

CAdvCIExtControl::CAdvCIExtControl()
{
    InitializeCriticalSection(&m_lock);
}

CAdvCIExtControl::~CAdvCIExtControl()
{
    SetMediaBufferCache(nullptr, nullptr);
    DeleteCriticalSection(&m_lock);
}

STDMETHODIMP CAdvCIExtControl::QueryInterface(REFIID riid, void **ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IAdvCIExtControl)
    {
        *ppv = static_cast<IAdvCIExtControl *>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CAdvCIExtControl::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_refCount));
}

STDMETHODIMP_(ULONG) CAdvCIExtControl::Release()
{
    const LONG count = InterlockedDecrement(&m_refCount);
    if (count == 0)
        delete this;
    return static_cast<ULONG>(count);
}

CMediaBufferCache *CAdvCIExtControl::GetMediaBufferCache()
{
    EnterCriticalSection(&m_lock);
    CMediaBufferCache *cache = m_pBufferCache;
    LeaveCriticalSection(&m_lock);
    return cache;
}

void CAdvCIExtControl::SetMediaBufferCache(CMediaBufferCache *pCache, PFN_DestroyMediaBufferCache pfnDestroy)
{
    EnterCriticalSection(&m_lock);
    CMediaBufferCache *old = m_pBufferCache;
    PFN_DestroyMediaBufferCache oldDestroy = m_pfnDestroyBufferCache;
    m_pBufferCache = pCache;
    m_pfnDestroyBufferCache = pfnDestroy;
    LeaveCriticalSection(&m_lock);
    if (old != nullptr && oldDestroy != nullptr)
        oldDestroy(old);
}
