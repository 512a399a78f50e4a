#include "features/CustomSensor.h"

#include "common/Tracing.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

namespace
{
constexpr WCHAR kCustomSensorClass[] = RuntimeClass_Windows_Devices_Sensors_Custom_CustomSensor;
constexpr WCHAR kDeviceInformationClass[] = RuntimeClass_Windows_Devices_Enumeration_DeviceInformation;
constexpr WCHAR kGyrometerClass[] = RuntimeClass_Windows_Devices_Sensors_Gyrometer;
constexpr WCHAR kPropertySet[] = L"{c458f8a7-4ae8-4777-9607-2e9bdd65110a}";

constexpr DWORD kLookupWaitMs = 400;
constexpr DWORD kReadyWaitMs = 500;

// Keys of the readings: the time stamp halves, the device-motion byte.
constexpr UINT32 kKeyTimestampLow = 186;
constexpr UINT32 kKeyTimestampHigh = 185;
constexpr UINT32 kKeyDeviceMotion = 161;

const GUID kGyroTypeId = {0x00000243, 0x766D, 0x4333, {0x82, 0x62, 0x27, 0xE8, 0x2D, 0xD1, 0x58, 0xB1}};
const GUID kAccelerometerTypeId = {0x00000244, 0x766D, 0x4333, {0x82, 0x62, 0x27, 0xE8, 0x2D, 0xD1, 0x58, 0xB1}};
const GUID kDeviceMotionTypeId = {0x00000204, 0x766D, 0x4333, {0x82, 0x62, 0x27, 0xE8, 0x2D, 0xD1, 0x58, 0xB1}};
constexpr UINT32 kGyroAxisKeys[3] = {40, 41, 42};
constexpr UINT32 kAccelerometerAxisKeys[3] = {10, 11, 12};

template <size_t N> HRESULT ActivationFactory(const WCHAR (&name)[N], REFIID iid, void **factory)
{
    HSTRING_HEADER header;
    HSTRING text = nullptr;
    const HRESULT hr = WindowsCreateStringReference(name, static_cast<UINT32>(N - 1), &header, &text);
    if (FAILED(hr))
        return hr;
    return RoGetActivationFactory(text, iid, factory);
}

// Whether the map holds the key and, when it does, its value through the getter.
template <class T>
HRESULT QueryKey(IMapView_HSTRING_IInspectable *map, UINT32 number,
                 HRESULT (STDMETHODCALLTYPE IPropertyValue::*get)(T *), bool *present, T *value)
{
    const std::wstring key = CCustomSensor::PropertyKey(number);
    HSTRING_HEADER header;
    HSTRING text = nullptr;
    HRESULT hr = WindowsCreateStringReference(key.c_str(), static_cast<UINT32>(key.size()), &header, &text);
    if (FAILED(hr))
        return hr;
    BOOLEAN found = 0;
    hr = map->HasKey(text, &found);
    *present = SUCCEEDED(hr) && found != 0;
    if (FAILED(hr) || found == 0)
        return hr;
    ComPtr<IInspectable> boxed;
    hr = map->Lookup(text, boxed.GetAddressOf());
    if (FAILED(hr))
        return hr;
    ComPtr<IPropertyValue> boxedValue;
    hr = boxed->QueryInterface(IID_IPropertyValue, reinterpret_cast<void **>(boxedValue.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    return (boxedValue.Get()->*get)(value);
}
} // namespace

template <UINT32 N> UINT32 CSensorHistory<N>::CopyOut(void *buffer, UINT32 bytes) const
{
    if (buffer == nullptr)
        return 0;
    const UINT32 copied = std::min<UINT32>(bytes, sizeof(entries));
    std::memcpy(buffer, entries, copied);
    return copied;
}

// ---- custom sensors ----
std::wstring CCustomSensor::PropertyKey(UINT32 number)
{
    return std::wstring(kPropertySet) + L" " + std::to_wstring(number);
}

CCustomSensor::CCustomSensor(REFGUID typeId) : m_typeId(typeId)
{
    InitializeCriticalSection(&m_lock);
}

CCustomSensor::~CCustomSensor()
{
    StopReporting();
    if (m_watcher != nullptr)
    {
        m_watcher->remove_Added(m_addedToken);
        m_watcher->Stop();
    }
    // Not under the sensor lock: an event in flight holds its handler and then takes that lock.
    if (m_addedHandler != nullptr)
        m_addedHandler->DetachAndRelease();
    if (m_readingHandler != nullptr)
        m_readingHandler->DetachAndRelease();
    if (m_lookupHandler != nullptr)
        m_lookupHandler->DetachAndRelease();
    if (m_ready != nullptr)
        CloseHandle(m_ready);
    if (m_lookupDone != nullptr)
        CloseHandle(m_lookupDone);
    m_watcher.Reset();
    m_sensor.Reset();
    m_deviceStatics.Reset();
    m_statics.Reset();
    DeleteCriticalSection(&m_lock);
}

HRESULT CCustomSensor::Initialize()
{
    if (m_statics != nullptr)
        return S_OK;
    ComPtr<ICustomSensorStatics> statics;
    HRESULT hr = ActivationFactory(kCustomSensorClass, IID_ICustomSensorStatics,
                                   reinterpret_cast<void **>(statics.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    HSTRING selector = nullptr;
    hr = statics->GetDeviceSelector(m_typeId, &selector);
    if (FAILED(hr))
        return hr;
    ComPtr<IDeviceInformationStatics> deviceStatics;
    hr = ActivationFactory(kDeviceInformationClass, IID_IDeviceInformationStatics,
                           reinterpret_cast<void **>(deviceStatics.GetAddressOf()));
    ComPtr<IDeviceWatcher> watcher;
    if (SUCCEEDED(hr))
        hr = deviceStatics->CreateWatcherAqsFilter(selector, watcher.GetAddressOf());
    WindowsDeleteString(selector);
    if (FAILED(hr))
        return hr;
    if (m_ready == nullptr)
        m_ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (m_lookupDone == nullptr)
        m_lookupDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (m_addedHandler == nullptr)
        m_addedHandler = new (std::nothrow) DeviceAddedHandler(this, &CCustomSensor::OnDeviceAdded);
    if (m_ready == nullptr || m_lookupDone == nullptr || m_addedHandler == nullptr)
        return E_OUTOFMEMORY;
    hr = watcher->add_Added(m_addedHandler, &m_addedToken);
    if (FAILED(hr))
        return hr;
    m_statics = statics;
    m_deviceStatics = deviceStatics;
    m_watcher = watcher;
    // The watcher reports the devices present on this thread or on its own; the handler takes the lock itself.
    return m_watcher->Start();
}

HRESULT CCustomSensor::OnLookupCompleted(IAsyncOperation_CustomSensor *, AsyncStatus)
{
    SetEvent(m_lookupDone);
    return S_OK;
}

HRESULT CCustomSensor::OnDeviceAdded(IDeviceWatcher *, IDeviceInformation *information)
{
    if (information == nullptr || m_statics == nullptr)
        return E_POINTER;
    HSTRING id = nullptr;
    HRESULT hr = information->get_Id(&id);
    if (FAILED(hr))
        return hr;
    UINT32 length = 0;
    m_deviceId.assign(WindowsGetStringRawBuffer(id, &length), length);
    ComPtr<IAsyncOperation_CustomSensor> lookup;
    ResetEvent(m_lookupDone);
    hr = m_statics->FromIdAsync(id, lookup.GetAddressOf());
    WindowsDeleteString(id);
    if (FAILED(hr))
        return hr;
    if (m_lookupHandler == nullptr)
        m_lookupHandler = new (std::nothrow) LookupHandler(this, &CCustomSensor::OnLookupCompleted);
    if (m_lookupHandler == nullptr)
        return E_OUTOFMEMORY;
    hr = lookup->put_Completed(m_lookupHandler);
    if (FAILED(hr))
        return hr;
    if (WaitForSingleObject(m_lookupDone, kLookupWaitMs) != WAIT_OBJECT_0)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CCustomSensor::OnDeviceAdded: the sensor lookup did not end in %u ms",
                  static_cast<unsigned>(kLookupWaitMs));
        return E_FAIL;
    }
    ComPtr<ICustomSensor> sensor;
    hr = lookup->GetResults(sensor.GetAddressOf());
    if (FAILED(hr) || sensor == nullptr)
        return E_FAIL;
    EnterCriticalSection(&m_lock);
    if (m_sensor == nullptr)
    {
        m_sensor = sensor;
        SetEvent(m_ready);
    }
    LeaveCriticalSection(&m_lock);
    return S_OK;
}

bool CCustomSensor::IsReady()
{
    if (m_ready == nullptr || WaitForSingleObject(m_ready, kReadyWaitMs) != WAIT_OBJECT_0)
        return false;
    if (m_watcher != nullptr)
    {
        DeviceWatcherStatus status = DeviceWatcherStatus_Stopped;
        if (SUCCEEDED(m_watcher->get_Status(&status)) &&
            (status == DeviceWatcherStatus_Started || status == DeviceWatcherStatus_EnumerationCompleted))
            m_watcher->Stop();
    }
    return true;
}

void CCustomSensor::SetReportInterval(UINT32 milliseconds)
{
    if (milliseconds != 0)
        m_reportInterval = milliseconds;
}

HRESULT CCustomSensor::StartReporting()
{
    if (IsSubscribed())
        return S_OK;
    if (m_readingHandler == nullptr)
        m_readingHandler = new (std::nothrow) ReadingHandler(this, &CCustomSensor::OnReadingChanged);
    if (m_readingHandler == nullptr)
        return E_OUTOFMEMORY;
    EnterCriticalSection(&m_lock);
    HRESULT hr = E_POINTER;
    if (m_sensor != nullptr)
    {
        hr = m_sensor->get_MinimumReportInterval(&m_minimumInterval);
        if (SUCCEEDED(hr))
            hr = m_sensor->add_ReadingChanged(m_readingHandler, &m_readingToken);
        if (SUCCEEDED(hr))
            hr = m_sensor->put_ReportInterval(std::max(m_reportInterval, m_minimumInterval));
    }
    else
        DmftTrace(DMFT_TRACE_ERROR, "CCustomSensor::StartReporting: no sensor");
    LeaveCriticalSection(&m_lock);
    return hr;
}

HRESULT CCustomSensor::StopReporting()
{
    EnterCriticalSection(&m_lock);
    HRESULT hr = S_OK;
    if (m_sensor != nullptr && IsSubscribed())
    {
        hr = m_sensor->remove_ReadingChanged(m_readingToken);
        m_sensor->put_ReportInterval(0);
        m_readingToken = {};
    }
    LeaveCriticalSection(&m_lock);
    return hr;
}

HRESULT CCustomSensor::OnReadingChanged(ICustomSensor *, ICustomSensorReadingChangedEventArgs *args)
{
    EnterCriticalSection(&m_lock);
    HRESULT hr = E_POINTER;
    if (m_sensor != nullptr && args != nullptr)
    {
        ComPtr<ICustomSensorReading> reading;
        hr = args->get_Reading(reading.GetAddressOf());
        if (SUCCEEDED(hr) && reading != nullptr)
            hr = OnReading(reading.Get());
    }
    LeaveCriticalSection(&m_lock);
    return hr;
}

HRESULT CCustomSensor::ReadCurrent()
{
    EnterCriticalSection(&m_lock);
    HRESULT hr = E_POINTER;
    if (m_sensor != nullptr)
    {
        ComPtr<ICustomSensorReading> reading;
        hr = m_sensor->GetCurrentReading(reading.GetAddressOf());
        if (SUCCEEDED(hr) && reading != nullptr)
            hr = OnReading(reading.Get());
        else
        {
            DmftTrace(DMFT_TRACE_INFO, "CCustomSensor::ReadCurrent: no reading yet (0x%08x)",
                      static_cast<unsigned>(hr));
            hr = S_OK;
        }
    }
    LeaveCriticalSection(&m_lock);
    return hr;
}

HRESULT CCustomSensor::OnReading(ICustomSensorReading *)
{
    return S_OK;
}

template <UINT32 N>
CCustomMotionSensor<N>::CCustomMotionSensor(REFGUID typeId, const UINT32 axisKeys[3]) : CCustomSensor(typeId)
{
    std::copy(axisKeys, axisKeys + 3, m_axisKeys);
}

template <UINT32 N> HRESULT CCustomMotionSensor<N>::OnReading(ICustomSensorReading *reading)
{
    if (reading == nullptr)
        return E_POINTER;
    EnterCriticalSection(&m_lock);
    ComPtr<IMapView_HSTRING_IInspectable> map;
    HRESULT hr = reading->get_Properties(map.GetAddressOf());
    if (SUCCEEDED(hr) && map == nullptr)
        hr = E_POINTER;
    SensorReadingEntry entry = m_latest;
    double *axes[3] = {&entry.x, &entry.y, &entry.z};
    bool anyAxis = false;
    for (UINT32 i = 0; i < 3 && SUCCEEDED(hr); ++i)
    {
        bool present = false;
        FLOAT value = 0.0f;
        hr = QueryKey(map.Get(), m_axisKeys[i], &IPropertyValue::GetSingle, &present, &value);
        if (SUCCEEDED(hr) && present)
        {
            *axes[i] = value;
            anyAxis = true;
        }
    }
    bool halves[2] = {false, false};
    UINT32 time[2] = {0, 0};
    if (SUCCEEDED(hr))
        hr = QueryKey(map.Get(), kKeyTimestampLow, &IPropertyValue::GetUInt32, &halves[0], &time[0]);
    if (SUCCEEDED(hr))
        hr = QueryKey(map.Get(), kKeyTimestampHigh, &IPropertyValue::GetUInt32, &halves[1], &time[1]);
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_ERROR, "CCustomSensor::OnReading: property query 0x%08x", static_cast<unsigned>(hr));
    else if (!anyAxis || !halves[0] || !halves[1])
    {
        // A reading without its time or without any value cannot be placed on the frame clock: no entry.
        DmftTrace(DMFT_TRACE_WARNING, "CCustomSensor::OnReading: reading without %s dropped",
                  anyAxis ? "a time stamp half" : "values");
    }
    else
    {
        entry.timestamp = (static_cast<UINT64>(time[1]) << 32) | time[0];
        m_latest = entry;
        m_history.Append(m_latest);
    }
    LeaveCriticalSection(&m_lock);
    return hr;
}

template <UINT32 N> UINT32 CCustomMotionSensor<N>::GetReadings(void *buffer, UINT32 bytes)
{
    EnterCriticalSection(&m_lock);
    const UINT32 copied = m_history.CopyOut(buffer, bytes);
    LeaveCriticalSection(&m_lock);
    return copied;
}

CCustomGyroSensor::CCustomGyroSensor() : CCustomMotionSensor<100>(kGyroTypeId, kGyroAxisKeys)
{
}

CCustomAccelerometer::CCustomAccelerometer() : CCustomMotionSensor<3>(kAccelerometerTypeId, kAccelerometerAxisKeys)
{
}

CCustomDeviceMotionSensor::CCustomDeviceMotionSensor() : CCustomSensor(kDeviceMotionTypeId)
{
}

HRESULT CCustomDeviceMotionSensor::OnReading(ICustomSensorReading *reading)
{
    if (reading == nullptr)
        return E_POINTER;
    EnterCriticalSection(&m_lock);
    ComPtr<IMapView_HSTRING_IInspectable> map;
    HRESULT hr = reading->get_Properties(map.GetAddressOf());
    bool present = false;
    BYTE value = 0;
    if (SUCCEEDED(hr) && map != nullptr)
        hr = QueryKey(map.Get(), kKeyDeviceMotion, &IPropertyValue::GetUInt8, &present, &value);
    if (SUCCEEDED(hr) && present)
        m_value = value;
    else if (FAILED(hr))
        DmftTrace(DMFT_TRACE_ERROR, "CCustomDeviceMotionSensor::OnReading: 0x%08x", static_cast<unsigned>(hr));
    LeaveCriticalSection(&m_lock);
    return hr;
}

UINT32 CCustomDeviceMotionSensor::GetReadings(void *buffer, UINT32 bytes)
{
    if (buffer == nullptr || bytes == 0)
        return 0;
    EnterCriticalSection(&m_lock);
    *static_cast<BYTE *>(buffer) = m_value;
    LeaveCriticalSection(&m_lock);
    return 1;
}

template class CCustomMotionSensor<100>;
template class CCustomMotionSensor<3>;

// ---- the standard gyrometer ----
CGyroMeterSensor::CGyroMeterSensor()
{
    InitializeCriticalSection(&m_lock);
}

CGyroMeterSensor::~CGyroMeterSensor()
{
    StopReporting();
    if (m_readingHandler != nullptr)
        m_readingHandler->DetachAndRelease();
    m_gyrometer.Reset();
    m_statics.Reset();
    DeleteCriticalSection(&m_lock);
}

HRESULT CGyroMeterSensor::Initialize()
{
    if (m_statics != nullptr)
        return S_OK;
    ComPtr<IGyrometerStatics> statics;
    HRESULT hr =
        ActivationFactory(kGyrometerClass, IID_IGyrometerStatics, reinterpret_cast<void **>(statics.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    ComPtr<IGyrometer> gyrometer;
    hr = statics->GetDefault(gyrometer.GetAddressOf());
    if (FAILED(hr))
        return hr;
    EnterCriticalSection(&m_lock);
    m_statics = statics;
    m_gyrometer = gyrometer;
    LeaveCriticalSection(&m_lock);
    return S_OK;
}

bool CGyroMeterSensor::IsReady()
{
    EnterCriticalSection(&m_lock);
    const bool ready = m_gyrometer != nullptr;
    LeaveCriticalSection(&m_lock);
    return ready;
}

void CGyroMeterSensor::SetReportInterval(UINT32 milliseconds)
{
    if (milliseconds != 0)
        m_reportInterval = milliseconds;
}

HRESULT CGyroMeterSensor::StartReporting()
{
    if (m_readingToken.value != 0)
        return S_OK;
    if (m_readingHandler == nullptr)
        m_readingHandler = new (std::nothrow) ReadingHandler(this, &CGyroMeterSensor::OnReadingChanged);
    if (m_readingHandler == nullptr)
        return E_OUTOFMEMORY;
    EnterCriticalSection(&m_lock);
    HRESULT hr = E_POINTER;
    if (m_gyrometer != nullptr)
    {
        hr = m_gyrometer->get_MinimumReportInterval(&m_minimumInterval);
        if (SUCCEEDED(hr))
            hr = m_gyrometer->add_ReadingChanged(m_readingHandler, &m_readingToken);
        // The gyrometer reports as fast as it can; the wanted interval is kept only.
        if (SUCCEEDED(hr))
            hr = m_gyrometer->put_ReportInterval(m_minimumInterval);
    }
    else
        DmftTrace(DMFT_TRACE_ERROR, "CGyroMeterSensor::StartReporting: no gyrometer");
    LeaveCriticalSection(&m_lock);
    return hr;
}

HRESULT CGyroMeterSensor::StopReporting()
{
    EnterCriticalSection(&m_lock);
    HRESULT hr = S_OK;
    if (m_gyrometer != nullptr && m_readingToken.value != 0)
    {
        hr = m_gyrometer->remove_ReadingChanged(m_readingToken);
        m_gyrometer->put_ReportInterval(0);
        m_readingToken = {};
    }
    LeaveCriticalSection(&m_lock);
    return hr;
}

HRESULT CGyroMeterSensor::StoreLatest(IGyrometerReading *reading)
{
    DateTime time = {};
    SensorReadingEntry entry = {};
    HRESULT hr = reading->get_AngularVelocityX(&entry.x);
    if (SUCCEEDED(hr))
        hr = reading->get_AngularVelocityY(&entry.y);
    if (SUCCEEDED(hr))
        hr = reading->get_AngularVelocityZ(&entry.z);
    if (SUCCEEDED(hr))
        hr = reading->get_Timestamp(&time);
    if (FAILED(hr))
        return hr;
    entry.timestamp = static_cast<UINT64>(time.UniversalTime);
    m_latest = entry;
    return S_OK;
}

HRESULT CGyroMeterSensor::ReadCurrent()
{
    EnterCriticalSection(&m_lock);
    HRESULT hr = E_POINTER;
    if (m_gyrometer != nullptr)
    {
        ComPtr<IGyrometerReading> reading;
        hr = m_gyrometer->GetCurrentReading(reading.GetAddressOf());
        if (SUCCEEDED(hr) && reading != nullptr)
            hr = StoreLatest(reading.Get());
        else
            hr = S_OK;
    }
    LeaveCriticalSection(&m_lock);
    return hr;
}

HRESULT CGyroMeterSensor::OnReadingChanged(IGyrometer *, IGyrometerReadingChangedEventArgs *args)
{
    EnterCriticalSection(&m_lock);
    HRESULT hr = E_POINTER;
    if (m_gyrometer != nullptr && args != nullptr)
    {
        ComPtr<IGyrometerReading> reading;
        hr = args->get_Reading(reading.GetAddressOf());
        if (SUCCEEDED(hr) && reading != nullptr)
            hr = StoreLatest(reading.Get());
        if (SUCCEEDED(hr))
            m_history.Append(m_latest);
    }
    LeaveCriticalSection(&m_lock);
    return hr;
}

UINT32 CGyroMeterSensor::GetReadings(void *buffer, UINT32 bytes)
{
    EnterCriticalSection(&m_lock);
    const UINT32 copied = m_history.CopyOut(buffer, bytes);
    LeaveCriticalSection(&m_lock);
    return copied;
}
