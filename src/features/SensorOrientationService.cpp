#include "features/SensorOrientationService.h"

#include "common/Tracing.h"

#include <mutex>
#include <new>

namespace
{
constexpr WCHAR kOrientationClass[] = L"Windows.Devices.Sensors.SimpleOrientationSensor";
constexpr UINT32 kOrientationClassLength = 47;
static_assert(sizeof(kOrientationClass) / sizeof(WCHAR) == kOrientationClassLength + 1);
} // namespace

CSensorOrientation::CSensorOrientation()
{
    InitializeCriticalSection(&m_lock);
}

CSensorOrientation::~CSensorOrientation()
{
    // Not under the sensor lock: a change in flight holds the handler and then takes that lock.
    if (m_handler != nullptr)
    {
        m_handler->DetachAndRelease();
        m_handler = nullptr;
    }
    DeleteCriticalSection(&m_lock);
    m_sensor.Reset();
    m_factory.Reset();
}

HRESULT CSensorOrientation::Initialize()
{
    HSTRING_HEADER header;
    HSTRING name = nullptr;
    HRESULT hr = WindowsCreateStringReference(kOrientationClass, kOrientationClassLength, &header, &name);
    if (FAILED(hr))
        return hr;
    ComPtr<ISimpleOrientationSensorStatics> factory;
    hr = RoGetActivationFactory(name, IID_ISimpleOrientationSensorStatics,
                                reinterpret_cast<void **>(factory.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    m_factory = factory;
    m_sensor.Reset();
    hr = m_factory->GetDefault(m_sensor.GetAddressOf());
    if (FAILED(hr))
        return hr;
    if (m_sensor != nullptr)
        m_subscribed = 1;
    return hr;
}

HRESULT CSensorOrientation::Start()
{
    EnterCriticalSection(&m_lock);
    HRESULT hr = E_POINTER;
    if (m_sensor != nullptr)
    {
        if (m_handler == nullptr)
            m_handler = new (std::nothrow) COrientationChangedHandler(this, &CSensorOrientation::OnOrientationChanged);
        if (m_handler == nullptr)
            hr = E_OUTOFMEMORY;
        else
        {
            // The sensor takes its own reference; ours stays with the wrapper until it is deleted.
            hr = m_sensor->add_OrientationChanged(m_handler, &m_token);
        }
    }
    LeaveCriticalSection(&m_lock);
    return hr;
}

HRESULT CSensorOrientation::Stop()
{
    EnterCriticalSection(&m_lock);
    HRESULT hr = S_OK;
    if (m_sensor != nullptr)
    {
        hr = m_sensor->remove_OrientationChanged(m_token);
        if (SUCCEEDED(hr))
        {
            m_token = {};
            m_subscribed = 0;
        }
    }
    LeaveCriticalSection(&m_lock);
    return hr;
}

HRESULT CSensorOrientation::OnOrientationChanged(ISimpleOrientationSensor *,
                                                 ISimpleOrientationSensorOrientationChangedEventArgs *args)
{
    EnterCriticalSection(&m_lock);
    HRESULT hr = E_POINTER;
    if (m_sensor != nullptr && args != nullptr)
    {
        SimpleOrientation orientation = SimpleOrientation_NotRotated;
        hr = args->get_Orientation(&orientation);
        if (SUCCEEDED(hr))
        {
            // Face up and face down keep the last rotation.
            switch (orientation)
            {
            case SimpleOrientation_NotRotated:
                __atomic_store_n(&m_rotation, 0u, __ATOMIC_RELEASE);
                break;
            case SimpleOrientation_Rotated90DegreesCounterclockwise:
                __atomic_store_n(&m_rotation, 90u, __ATOMIC_RELEASE);
                break;
            case SimpleOrientation_Rotated180DegreesCounterclockwise:
                __atomic_store_n(&m_rotation, 180u, __ATOMIC_RELEASE);
                break;
            case SimpleOrientation_Rotated270DegreesCounterclockwise:
                __atomic_store_n(&m_rotation, 270u, __ATOMIC_RELEASE);
                break;
            default:
                break;
            }
        }
    }
    LeaveCriticalSection(&m_lock);
    return hr;
}

CSensorOrientationService::CSensorOrientationService()
{
    m_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_callback = new (std::nothrow) MediaFoundationSamples::DetachableAsyncCallback<CSensorOrientationService>(
        this, &CSensorOrientationService::OnCreateOrientationSensor);
    InitializeCriticalSection(&m_lock);
}

CSensorOrientationService::~CSensorOrientationService()
{
    // First: a creation running now is waited for, one still queued will find nobody.
    if (m_callback != nullptr)
    {
        m_callback->Detach();
        m_callback->Release();
        m_callback = nullptr;
    }
    if (m_event != nullptr)
        CloseHandle(m_event);
    m_event = nullptr;
    if (m_queue != 0xFFFFFFFF)
        MFUnlockWorkQueue(m_queue);
    m_queue = 0xFFFFFFFF;
    if (m_result != nullptr)
        m_result->Release();
    m_result = nullptr;
    DeleteWrapper(m_wrapper);
    m_wrapper = nullptr;
    DeleteCriticalSection(&m_lock);
}

void CSensorOrientationService::DeleteWrapper(CSensorOrientation *wrapper)
{
    if (wrapper == nullptr)
        return;
    if (wrapper->IsSubscribed())
        wrapper->Stop();
    delete wrapper;
}

HRESULT CSensorOrientationService::SetWorkQueue(DWORD workQueue)
{
    if (m_callback == nullptr)
        return E_OUTOFMEMORY;
    DWORD queue = 0;
    HRESULT hr = MFAllocateSerialWorkQueue(workQueue, &queue);
    if (FAILED(hr))
        return hr;
    EnterCriticalSection(&m_lock);
    // A second queue replaces the first: its queue and result are given up, and a creation still queued there
    // carries the old result and is turned away, so it no longer counts as pending.
    if (m_queue != 0xFFFFFFFF)
        MFUnlockWorkQueue(m_queue);
    if (m_result != nullptr)
        m_result->Release();
    m_result = nullptr;
    m_pendingCount = 0;
    m_pending = 0;
    SetEvent(m_event);
    m_queue = queue;
    m_callback->SetQueue(queue);
    IMFAsyncCallback *callback = nullptr;
    hr = m_callback->QueryInterface(IID_IMFAsyncCallback, reinterpret_cast<void **>(&callback));
    if (SUCCEEDED(hr))
    {
        hr = MFCreateAsyncResult(nullptr, callback, nullptr, &m_result);
        callback->Release();
    }
    LeaveCriticalSection(&m_lock);
    return hr;
}

void CSensorOrientationService::CreateOrientationSensor()
{
    EnterCriticalSection(&m_lock);
    if (m_result != nullptr && m_queue != 0xFFFFFFFF)
    {
        m_stopped = false;
        ++m_pendingCount;
        m_pending = 1;
        ResetEvent(m_event);
        if (FAILED(MFPutWorkItemEx(m_queue, m_result)))
        {
            if (--m_pendingCount == 0)
            {
                m_pending = 0;
                SetEvent(m_event);
            }
        }
    }
    else
        DmftTrace(DMFT_TRACE_ERROR, "CSensorOrientationService::CreateOrientationSensor: no work queue, dropped");
    LeaveCriticalSection(&m_lock);
}

HRESULT CSensorOrientationService::CreateAndPublish()
{
    CSensorOrientation *wrapper = new (std::nothrow) CSensorOrientation;
    if (wrapper == nullptr)
        return E_OUTOFMEMORY;
    // Activation may take long: no lock is held meanwhile.
    const HRESULT hr = wrapper->Initialize();
    if (FAILED(hr))
    {
        DeleteWrapper(wrapper);
        return hr;
    }
    EnterCriticalSection(&m_lock);
    if (m_stopped)
    {
        // Stop has gone on without this creation: the wrapper is never published.
        LeaveCriticalSection(&m_lock);
        DeleteWrapper(wrapper);
        return hr;
    }
    // A second creation replaces the first wrapper and its subscription.
    CSensorOrientation *earlier = m_wrapper;
    if (wrapper->HasSensor())
        wrapper->Start();
    __atomic_store_n(&m_wrapper, wrapper, __ATOMIC_RELEASE);
    DeleteWrapper(earlier);
    LeaveCriticalSection(&m_lock);
    return hr;
}

HRESULT CSensorOrientationService::OnCreateOrientationSensor(IMFAsyncResult *result)
{
    EnterCriticalSection(&m_lock);
    const bool own = result != nullptr && result == m_result;
    LeaveCriticalSection(&m_lock);
    if (!own)
        return E_FAIL;
    const HRESULT hr = CreateAndPublish();
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_ERROR, "CSensorOrientationService::OnCreateOrientationSensor: 0x%08x",
                  static_cast<unsigned>(hr));
    EnterCriticalSection(&m_lock);
    if (m_pendingCount > 0)
        --m_pendingCount;
    if (m_pendingCount == 0)
    {
        m_pending = 0;
        SetEvent(m_event);
    }
    LeaveCriticalSection(&m_lock);
    return hr;
}

HRESULT CSensorOrientationService::CreateSensorSynchronously()
{
    return CreateAndPublish();
}

HRESULT CSensorOrientationService::WaitForCreation()
{
    EnterCriticalSection(&m_lock);
    const bool pending = m_pending != 0;
    LeaveCriticalSection(&m_lock);
    if (pending && WaitForSingleObject(m_event, m_creationWaitMs) != WAIT_OBJECT_0)
        return E_FAIL;
    return S_OK;
}

void CSensorOrientationService::Stop()
{
    EnterCriticalSection(&m_lock);
    m_stopped = true;
    const bool pending = m_pending != 0;
    LeaveCriticalSection(&m_lock);
    // The creation publishes under the service lock, so the wait is made without it.
    if (pending && WaitForSingleObject(m_event, m_creationWaitMs) != WAIT_OBJECT_0)
        DmftTrace(DMFT_TRACE_ERROR, "CSensorOrientationService::Stop: the creation did not end in %u ms",
                  static_cast<unsigned>(m_creationWaitMs));
    EnterCriticalSection(&m_lock);
    CSensorOrientation *wrapper = m_wrapper;
    __atomic_store_n(&m_wrapper, static_cast<CSensorOrientation *>(nullptr), __ATOMIC_RELEASE);
    DeleteWrapper(wrapper);
    LeaveCriticalSection(&m_lock);
}
