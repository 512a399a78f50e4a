#include "features/HIDSensorService.h"

#include "common/Tracing.h"
#include "common/mfhelpers.h"

#include <new>

CHIDSensorService::CHIDSensorService()
{
    InitializeCriticalSection(&m_lock);
    for (UINT32 k = 0; k < kSensorKinds; ++k)
    {
        Kind &kind = m_kinds[k];
        kind.service = this;
        kind.index = k;
        kind.done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        kind.callback =
            new (std::nothrow) MediaFoundationSamples::DetachableAsyncCallback<Kind>(&kind, &Kind::OnInvoke);
    }
}

CHIDSensorService::~CHIDSensorService()
{
    for (Kind &kind : m_kinds)
    {
        // First: a creation running now is waited for, one still queued finds nobody.
        if (kind.callback != nullptr)
        {
            kind.callback->Detach();
            kind.callback->Release();
        }
        if (kind.result != nullptr)
            kind.result->Release();
        if (kind.queue != 0xFFFFFFFF)
            MFUnlockWorkQueue(kind.queue);
        delete kind.sensor;
        if (kind.done != nullptr)
            CloseHandle(kind.done);
    }
    DeleteCriticalSection(&m_lock);
}

HRESULT CHIDSensorService::SetWorkQueue(DWORD workQueue)
{
    HRESULT hr = S_OK;
    ScopedCriticalSection lock(&m_lock);
    for (Kind &kind : m_kinds)
    {
        if (kind.callback == nullptr)
        {
            hr = E_OUTOFMEMORY;
            continue;
        }
        DWORD queue = 0;
        hr = MFAllocateSerialWorkQueue(workQueue, &queue);
        if (FAILED(hr))
            continue;
        if (kind.queue != 0xFFFFFFFF)
            MFUnlockWorkQueue(kind.queue);
        kind.queue = queue;
        kind.callback->SetQueue(queue);
        if (kind.result != nullptr)
            kind.result->Release();
        kind.result = nullptr;
        IMFAsyncCallback *callback = nullptr;
        hr = kind.callback->QueryInterface(IID_IMFAsyncCallback, reinterpret_cast<void **>(&callback));
        if (SUCCEEDED(hr))
        {
            hr = MFCreateAsyncResult(nullptr, callback, nullptr, &kind.result);
            callback->Release();
        }
    }
    return hr;
}

void CHIDSensorService::CreateHIDSensor(UINT32 kind)
{
    ScopedCriticalSection lock(&m_lock);
    if (kind >= kSensorKinds)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CHIDSensorService::CreateHIDSensor: no sensor kind %u", kind);
        return;
    }
    Kind &k = m_kinds[kind];
    if (k.result == nullptr || k.queue == 0xFFFFFFFF)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CHIDSensorService::CreateHIDSensor: kind %u has no work queue", kind);
        return;
    }
    // A second creation while the first is pending would make a second sensor over the first.
    if (k.requested != 0 && k.created == 0)
    {
        DmftTrace(DMFT_TRACE_WARNING, "CHIDSensorService::CreateHIDSensor: kind %u is being created", kind);
        return;
    }
    k.requested = 1;
    k.created = 0;
    ResetEvent(k.done);
    const HRESULT hr = MFPutWorkItemEx(k.queue, k.result);
    if (FAILED(hr))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CHIDSensorService::CreateHIDSensor: kind %u not queued 0x%08x", kind,
                  static_cast<unsigned>(hr));
        k.created = 1;
        k.enabled = 0;
        SetEvent(k.done);
    }
}

CSensor *CHIDSensorService::NewSensor(UINT32 kind)
{
    switch (kind)
    {
    case kGyro:
        return new (std::nothrow) CCustomGyroSensor;
    case kAccelerometer:
        return new (std::nothrow) CCustomAccelerometer;
    case kDeviceMotion:
        return new (std::nothrow) CCustomDeviceMotionSensor;
    default:
        return nullptr;
    }
}

HRESULT CHIDSensorService::OnCreateSensor(UINT32 kind, IMFAsyncResult *result)
{
    if (kind >= kSensorKinds)
        return E_FAIL;
    Kind &k = m_kinds[kind];
    EnterCriticalSection(&m_lock);
    const bool own = result != nullptr && result == k.result;
    const bool enabled = k.enabled != 0;
    LeaveCriticalSection(&m_lock);
    if (!own)
        return E_FAIL;
    HRESULT hr = S_OK;
    if (enabled)
    {
        // Device lookups may take long: no lock is held meanwhile.
        CSensor *sensor = NewSensor(kind);
        hr = sensor != nullptr ? sensor->Initialize() : E_OUTOFMEMORY;
        if (sensor != nullptr)
            sensor->SetReportInterval(m_reportInterval);
        if (SUCCEEDED(hr) && !sensor->IsReady())
            hr = E_FAIL;
        if (SUCCEEDED(hr))
            hr = sensor->ReadCurrent();
        EnterCriticalSection(&m_lock);
        if (SUCCEEDED(hr))
            k.sensor = sensor;
        LeaveCriticalSection(&m_lock);
        if (FAILED(hr))
        {
            delete sensor;
            DmftTrace(DMFT_TRACE_ERROR, "CHIDSensorService::OnCreateSensor: kind %u 0x%08x", kind,
                      static_cast<unsigned>(hr));
            DestroyHIDSensor(kind);
            EnterCriticalSection(&m_lock);
            k.enabled = 0;
            LeaveCriticalSection(&m_lock);
        }
    }
    EnterCriticalSection(&m_lock);
    k.created = 1;
    SetEvent(k.done);
    LeaveCriticalSection(&m_lock);
    return hr;
}

void CHIDSensorService::DestroyHIDSensor(UINT32 kind)
{
    if (kind >= kSensorKinds)
        return;
    ScopedCriticalSection lock(&m_lock);
    CSensor *sensor = m_kinds[kind].sensor;
    m_kinds[kind].sensor = nullptr;
    if (sensor != nullptr)
    {
        sensor->StopReporting();
        delete sensor;
    }
}

HRESULT CHIDSensorService::WaitForSensor(UINT32 kind, DWORD timeoutMs)
{
    if (kind >= kSensorKinds || !IsRequested(kind))
        return S_OK;
    return WaitForSingleObject(m_kinds[kind].done, timeoutMs) == WAIT_OBJECT_0 ? S_OK : E_FAIL;
}

void CHIDSensorService::DestroyAll()
{
    for (UINT32 k = 0; k < kSensorKinds; ++k)
    {
        if (IsRequested(k) && WaitForSingleObject(m_kinds[k].done, kCreationWaitMs) != WAIT_OBJECT_0)
            DmftTrace(DMFT_TRACE_ERROR, "CHIDSensorService::DestroyAll: kind %u still being created", k);
        DestroyHIDSensor(k);
    }
}

bool CHIDSensorService::IsCreated(UINT32 kind) const
{
    ScopedCriticalSection lock(&m_lock);
    return kind < kSensorKinds && m_kinds[kind].created != 0;
}

bool CHIDSensorService::IsEnabled(UINT32 kind) const
{
    ScopedCriticalSection lock(&m_lock);
    return kind < kSensorKinds && m_kinds[kind].enabled != 0;
}

bool CHIDSensorService::IsRequested(UINT32 kind) const
{
    ScopedCriticalSection lock(&m_lock);
    return kind < kSensorKinds && m_kinds[kind].requested != 0;
}

CSensor *CHIDSensorService::GetSensor(UINT32 kind) const
{
    ScopedCriticalSection lock(&m_lock);
    return kind < kSensorKinds ? m_kinds[kind].sensor : nullptr;
}

bool CHIDSensorService::HasSensor(UINT32 kind) const
{
    ScopedCriticalSection lock(&m_lock);
    return kind < kSensorKinds && m_kinds[kind].created != 0 && m_kinds[kind].enabled != 0 &&
           m_kinds[kind].sensor != nullptr;
}
