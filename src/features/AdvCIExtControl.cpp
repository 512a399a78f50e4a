#include "features/AdvCIExtControl.h"

#include "ctrl3a/AdvCI3A.h"
#include "features/AdvCIFeatures.h"

#include <cstring>

#include <new>

CAdvCIExtControl *CAdvCIExtControl::Create()
{
    return new (std::nothrow) CAdvCIExtControl();
}

CAdvCIExtControl::CAdvCIExtControl()
{
    InitializeCriticalSection(&m_lock);
}

HRESULT CreateAdvCIExtControl(IAdvCIExtControl **ppControl, IKsControl *pDriver, UINT32 reserved,
                              const BYTE *pModuleInfo, const BYTE *pSensorMode, void *const *ppCallbacks)
{
    (void)reserved;
    if (ppControl == nullptr || pDriver == nullptr)
        return E_POINTER;
    *ppControl = nullptr;
    RegisterAdvCIFeatures();
    CAdvCIExtControl *control = CAdvCIExtControl::Create();
    if (control == nullptr)
        return E_OUTOFMEMORY;
    control->m_p3AControl = new (std::nothrow) CAdvCI3A();
    if (control->m_p3AControl == nullptr)
    {
        control->Release();
        return E_OUTOFMEMORY;
    }
    control->m_p3AControl->SetOwnerUnknown(static_cast<IAdvCIExtControl *>(control));
    control->m_spDriver = pDriver;
    if (pModuleInfo != nullptr)
        std::memcpy(control->m_moduleInfo, pModuleInfo, sizeof(control->m_moduleInfo));
    if (pSensorMode != nullptr)
        std::memcpy(control->m_sensorMode, pSensorMode, sizeof(control->m_sensorMode));
    if (ppCallbacks != nullptr)
        for (int i = 0; i < 8; ++i)
            control->m_callbacks[i] = ppCallbacks[i];
    control->m_p3AControl->SetClassCallbacks(reinterpret_cast<IClassCallback *const *>(ppCallbacks));
    const HRESULT hr = control->m_p3AControl->InitIspSettingsQueue(pDriver);
    if (FAILED(hr))
    {
        control->Release();
        return hr;
    }
    *ppControl = control;
    return S_OK;
}

CAdvCIExtControl::~CAdvCIExtControl()
{
    delete m_p3AControl;
    m_p3AControl = nullptr;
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
    // The 3A controller's control interfaces, each with one reference taken through it (counted here).
    IUnknown *control = nullptr;
    if (m_p3AControl != nullptr && HandsOutControlInterfaces())
    {
        if (riid == IID_IAdvCIAEControl)
            control = static_cast<IAdvCIAEControl *>(m_p3AControl);
        else if (riid == IID_IAdvCIAWBControl)
            control = static_cast<IAdvCIAWBControl *>(m_p3AControl);
        else if (riid == IID_IAdvCIAFControl)
            control = static_cast<IAdvCIAFControl *>(m_p3AControl);
        else if (riid == IID_IAdvCIFlashControl)
            control = static_cast<IAdvCIFlashControl *>(m_p3AControl);
        else if (riid == IID_IAdvCITuningControl)
            control = static_cast<IAdvCITuningControl *>(m_p3AControl);
    }
    if (control != nullptr)
    {
        control->AddRef();
        *ppv = control;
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

HRESULT CAdvCIExtControl::SetD3D11Device(ID3D11Device *pDevice, PFN_CreateMediaBufferCache pfnCreate,
                                         PFN_DestroyMediaBufferCache pfnDestroy)
{
    // The old cache holds surfaces of the old device: it goes before the new one is built.
    SetMediaBufferCache(nullptr, nullptr);
    if (pDevice == nullptr)
        return S_OK;
    if (pfnCreate == nullptr || pfnDestroy == nullptr)
        return E_POINTER;
    CMediaBufferCache *cache = pfnCreate(pDevice);
    if (cache == nullptr)
        return E_OUTOFMEMORY;
    SetMediaBufferCache(cache, pfnDestroy);
    return S_OK;
}

CIspSettingsQueue *CAdvCIExtControl::Get3AParams() const
{
    return m_p3AControl != nullptr ? m_p3AControl->GetIspSettingsQueue() : nullptr;
}
