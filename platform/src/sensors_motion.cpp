// The stand-in's motion sensors: custom-sensor devices found through a device watcher, and the gyrometer. Devices
// are installed by the test hooks; handlers are called on the thread that raises the reading or adds the device,
// never under the stand-in's lock (a handler may unsubscribe).
#include "sensors_internal.h"

#include <cmath>
#include <cwchar>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using orvex_sensors::HandlerList;
using orvex_sensors::Inspectable;
using orvex_sensors::Raise;
using orvex_sensors::RuntimeObject;
using orvex_sensors::Statics;

namespace
{
std::wstring Text(HSTRING string)
{
    UINT32 length = 0;
    PCWSTR text = WindowsGetStringRawBuffer(string, &length);
    return std::wstring(text, length);
}

HRESULT NewString(const std::wstring &text, HSTRING *out)
{
    if (out == nullptr)
        return E_POINTER;
    return WindowsCreateString(text.c_str(), static_cast<UINT32>(text.size()), out);
}

std::wstring Selector(REFGUID type)
{
    WCHAR guid[40] = {};
    StringFromGUID2(type, guid, 40);
    return std::wstring(L"System.Devices.InterfaceClassGuid:=\"") + guid + L"\"";
}

// ---- boxed numbers and the property map ----
class PropertyValue final : public RuntimeObject<IPropertyValue>
{
  public:
    PropertyValue(PropertyType type, double value) : RuntimeObject(IID_IPropertyValue), m_type(type), m_value(value)
    {
    }
    STDMETHODIMP get_Type(PropertyType *value) override
    {
        if (value == nullptr)
            return E_POINTER;
        *value = m_type;
        return S_OK;
    }
    STDMETHODIMP get_IsNumericScalar(BOOLEAN *value) override
    {
        if (value == nullptr)
            return E_POINTER;
        *value = m_type != PropertyType_Empty;
        return S_OK;
    }
    STDMETHODIMP GetUInt8(BYTE *value) override
    {
        return Convert(value);
    }
    STDMETHODIMP GetInt16(INT16 *value) override
    {
        return Convert(value);
    }
    STDMETHODIMP GetUInt16(UINT16 *value) override
    {
        return Convert(value);
    }
    STDMETHODIMP GetInt32(INT32 *value) override
    {
        return Convert(value);
    }
    STDMETHODIMP GetUInt32(UINT32 *value) override
    {
        return Convert(value);
    }
    STDMETHODIMP GetInt64(INT64 *value) override
    {
        return Convert(value);
    }
    STDMETHODIMP GetUInt64(UINT64 *value) override
    {
        return Convert(value);
    }
    STDMETHODIMP GetSingle(FLOAT *value) override
    {
        return Convert(value);
    }
    STDMETHODIMP GetDouble(DOUBLE *value) override
    {
        return Convert(value);
    }

  private:
    template <class T> HRESULT Convert(T *out) const
    {
        if (out == nullptr)
            return E_POINTER;
        if (m_type == PropertyType_Empty || !std::isfinite(m_value))
            return TYPE_E_TYPEMISMATCH;
        if constexpr (std::numeric_limits<T>::is_integer)
        {
            if (m_value != std::trunc(m_value))
                return TYPE_E_TYPEMISMATCH;
            if (m_value < static_cast<double>(std::numeric_limits<T>::lowest()) ||
                m_value > static_cast<double>(std::numeric_limits<T>::max()))
                return E_BOUNDS;
        }
        else if (std::fabs(m_value) > static_cast<double>(std::numeric_limits<T>::max()))
            return E_BOUNDS;
        *out = static_cast<T>(m_value);
        return S_OK;
    }
    PropertyType m_type;
    double m_value;
};

struct Property
{
    std::wstring key;
    PropertyType type;
    double value;
};

class PropertyMap final : public RuntimeObject<IMapView_HSTRING_IInspectable>
{
  public:
    explicit PropertyMap(std::vector<Property> properties)
        : RuntimeObject(IID_IMapView_HSTRING_IInspectable), m_properties(std::move(properties))
    {
    }
    STDMETHODIMP Lookup(HSTRING key, IInspectable **value) override
    {
        if (value == nullptr)
            return E_POINTER;
        *value = nullptr;
        const Property *p = Find(key);
        if (p == nullptr)
            return E_BOUNDS;
        *value = new (std::nothrow) PropertyValue(p->type, p->value);
        return *value != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    STDMETHODIMP get_Size(UINT32 *size) override
    {
        if (size == nullptr)
            return E_POINTER;
        *size = static_cast<UINT32>(m_properties.size());
        return S_OK;
    }
    STDMETHODIMP HasKey(HSTRING key, BOOLEAN *found) override
    {
        if (found == nullptr)
            return E_POINTER;
        *found = Find(key) != nullptr;
        return S_OK;
    }

  private:
    const Property *Find(HSTRING key) const
    {
        const std::wstring text = Text(key);
        for (const Property &p : m_properties)
            if (p.key == text)
                return &p;
        return nullptr;
    }
    std::vector<Property> m_properties;
};

class CustomReading final : public RuntimeObject<ICustomSensorReading>
{
  public:
    CustomReading(std::vector<Property> properties, INT64 time)
        : RuntimeObject(IID_ICustomSensorReading), m_properties(std::move(properties)), m_time(time)
    {
    }
    STDMETHODIMP get_Timestamp(DateTime *value) override
    {
        if (value == nullptr)
            return E_POINTER;
        value->UniversalTime = m_time;
        return S_OK;
    }
    STDMETHODIMP get_Properties(IMapView_HSTRING_IInspectable **value) override
    {
        if (value == nullptr)
            return E_POINTER;
        *value = new (std::nothrow) PropertyMap(m_properties);
        return *value != nullptr ? S_OK : E_OUTOFMEMORY;
    }

  private:
    std::vector<Property> m_properties;
    INT64 m_time;
};

// The event arguments of both sensor kinds: they carry one reading.
template <class Args, class Reading> class ReadingArgs final : public RuntimeObject<Args>
{
  public:
    ReadingArgs(REFIID iid, Reading *reading) : RuntimeObject<Args>(iid), m_reading(reading)
    {
    }
    STDMETHODIMP get_Reading(Reading **value) override
    {
        if (value == nullptr)
            return E_POINTER;
        *value = m_reading.Get();
        if (*value != nullptr)
            (*value)->AddRef();
        return S_OK;
    }

  private:
    ComPtr<Reading> m_reading;
};

// ---- the devices ----
// What the custom sensors and the gyrometer share: the device's intervals, its current reading and subscriptions.
template <class Reading, class Handler> struct SensorDevice
{
    UINT32 minimum = 0;
    UINT32 interval = 0;
    ComPtr<Reading> current;
    HandlerList<Handler> handlers;
};

struct CustomDevice : SensorDevice<ICustomSensorReading, ICustomSensorReadingChangedHandler>
{
    GUID type;
    std::wstring id;
};

class Watcher;

struct GyroDevice : SensorDevice<IGyrometerReading, IGyrometerReadingChangedHandler>
{
    bool present = false;
};

struct MotionDevices
{
    std::mutex lock;
    std::vector<std::shared_ptr<CustomDevice>> devices;
    std::vector<Watcher *> started; // each holds a reference while started
    bool stalled = false;
    INT64 nextToken = 1;
    std::shared_ptr<GyroDevice> gyroDevice = std::make_shared<GyroDevice>();
    GyroDevice &gyro = *gyroDevice;
};

MotionDevices &Devices()
{
    static MotionDevices *devices = new MotionDevices;
    return *devices;
}

std::shared_ptr<CustomDevice> FindDevice(const std::wstring &id)
{
    for (const auto &device : Devices().devices)
        if (device->id == id)
            return device;
    return nullptr;
}

// The operations a sensor object has over its device, the same for the custom sensors and the gyrometer.
template <class I, class Device, class Reading, class Handler> class SensorObject : public RuntimeObject<I>
{
  public:
    SensorObject(REFIID iid, std::shared_ptr<Device> device) : RuntimeObject<I>(iid), m_device(std::move(device))
    {
    }
    STDMETHODIMP GetCurrentReading(Reading **value) override
    {
        if (value == nullptr)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(Devices().lock);
        *value = m_device->current.Get();
        if (*value != nullptr)
            (*value)->AddRef();
        return S_OK;
    }
    STDMETHODIMP get_MinimumReportInterval(UINT32 *value) override
    {
        if (value == nullptr)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(Devices().lock);
        *value = m_device->minimum;
        return S_OK;
    }
    STDMETHODIMP put_ReportInterval(UINT32 value) override
    {
        std::lock_guard<std::mutex> guard(Devices().lock);
        m_device->interval = value;
        return S_OK;
    }
    STDMETHODIMP get_ReportInterval(UINT32 *value) override
    {
        if (value == nullptr)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(Devices().lock);
        *value = m_device->interval;
        return S_OK;
    }
    STDMETHODIMP add_ReadingChanged(Handler *handler, EventRegistrationToken *token) override
    {
        if (handler == nullptr || token == nullptr)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(Devices().lock);
        token->value = m_device->handlers.Add(handler, Devices().nextToken++);
        return S_OK;
    }
    STDMETHODIMP remove_ReadingChanged(EventRegistrationToken token) override
    {
        Handler *removed = nullptr;
        {
            std::lock_guard<std::mutex> guard(Devices().lock);
            removed = m_device->handlers.Remove(token.value);
        }
        if (removed != nullptr)
            removed->Release();
        return S_OK;
    }

  protected:
    std::shared_ptr<Device> m_device;
};

class CustomSensor final
    : public SensorObject<ICustomSensor, CustomDevice, ICustomSensorReading, ICustomSensorReadingChangedHandler>
{
  public:
    explicit CustomSensor(std::shared_ptr<CustomDevice> device) : SensorObject(IID_ICustomSensor, std::move(device))
    {
    }
    STDMETHODIMP get_DeviceId(HSTRING *value) override
    {
        return NewString(m_device->id, value);
    }
};

class LookupOperation final : public RuntimeObject<IAsyncOperation_CustomSensor>
{
  public:
    LookupOperation(ICustomSensor *result, bool completes)
        : RuntimeObject(IID_IInspectable), m_result(result), m_completed(completes)
    {
    }
    STDMETHODIMP put_Completed(IAsyncOperationCompletedHandler_CustomSensor *handler) override
    {
        if (handler == nullptr)
            return E_POINTER;
        if (m_handler != nullptr)
            return E_ILLEGAL_METHOD_CALL;
        m_handler = handler;
        if (m_completed)
            handler->Invoke(this, AsyncStatus_Completed);
        return S_OK;
    }
    STDMETHODIMP get_Completed(IAsyncOperationCompletedHandler_CustomSensor **handler) override
    {
        if (handler == nullptr)
            return E_POINTER;
        *handler = m_handler.Get();
        if (*handler != nullptr)
            (*handler)->AddRef();
        return S_OK;
    }
    STDMETHODIMP GetResults(ICustomSensor **results) override
    {
        if (results == nullptr)
            return E_POINTER;
        *results = nullptr;
        if (!m_completed)
            return E_ILLEGAL_METHOD_CALL;
        *results = m_result.Get();
        if (*results != nullptr)
            (*results)->AddRef();
        return S_OK;
    }

  private:
    ComPtr<ICustomSensor> m_result;
    ComPtr<IAsyncOperationCompletedHandler_CustomSensor> m_handler;
    bool m_completed;
};

class DeviceInfo final : public RuntimeObject<IDeviceInformation>
{
  public:
    explicit DeviceInfo(std::wstring id) : RuntimeObject(IID_IDeviceInformation), m_id(std::move(id))
    {
    }
    STDMETHODIMP get_Id(HSTRING *value) override
    {
        return NewString(m_id, value);
    }
    STDMETHODIMP get_Name(HSTRING *value) override
    {
        return NewString(m_id, value);
    }

  private:
    std::wstring m_id;
};

class Watcher final : public RuntimeObject<IDeviceWatcher>
{
  public:
    explicit Watcher(std::wstring filter) : RuntimeObject(IID_IDeviceWatcher), m_filter(std::move(filter))
    {
    }
    STDMETHODIMP add_Added(IDeviceWatcherAddedHandler *handler, EventRegistrationToken *token) override
    {
        if (handler == nullptr || token == nullptr)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(Devices().lock);
        token->value = m_added.Add(handler, Devices().nextToken++);
        return S_OK;
    }
    STDMETHODIMP remove_Added(EventRegistrationToken token) override
    {
        IDeviceWatcherAddedHandler *removed = nullptr;
        {
            std::lock_guard<std::mutex> guard(Devices().lock);
            removed = m_added.Remove(token.value);
        }
        if (removed != nullptr)
            removed->Release();
        return S_OK;
    }
    STDMETHODIMP get_Status(DeviceWatcherStatus *status) override
    {
        if (status == nullptr)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(Devices().lock);
        *status = m_status;
        return S_OK;
    }
    STDMETHODIMP Start() override
    {
        std::vector<std::wstring> ids;
        {
            MotionDevices &d = Devices();
            std::lock_guard<std::mutex> guard(d.lock);
            if (m_status == DeviceWatcherStatus_Started || m_status == DeviceWatcherStatus_EnumerationCompleted)
                return E_ILLEGAL_METHOD_CALL;
            m_status = DeviceWatcherStatus_Started;
            AddRef();
            d.started.push_back(this);
            for (const auto &device : d.devices)
                if (Selector(device->type) == m_filter)
                    ids.push_back(device->id);
        }
        for (const std::wstring &id : ids)
            ReportAdded(id);
        std::lock_guard<std::mutex> guard(Devices().lock);
        if (m_status == DeviceWatcherStatus_Started)
            m_status = DeviceWatcherStatus_EnumerationCompleted;
        return S_OK;
    }
    STDMETHODIMP Stop() override
    {
        bool wasStarted = false;
        {
            MotionDevices &d = Devices();
            std::lock_guard<std::mutex> guard(d.lock);
            if (m_status != DeviceWatcherStatus_Started && m_status != DeviceWatcherStatus_EnumerationCompleted)
                return E_ILLEGAL_METHOD_CALL;
            m_status = DeviceWatcherStatus_Stopped;
            for (auto it = d.started.begin(); it != d.started.end(); ++it)
                if (*it == this)
                {
                    d.started.erase(it);
                    wasStarted = true;
                    break;
                }
        }
        if (wasStarted)
            Release();
        return S_OK;
    }
    bool Matches(REFGUID type) const
    {
        return Selector(type) == m_filter;
    }
    void ReportAdded(const std::wstring &id)
    {
        std::vector<IDeviceWatcherAddedHandler *> handlers;
        {
            std::lock_guard<std::mutex> guard(Devices().lock);
            handlers = m_added.Snapshot();
        }
        DeviceInfo *info = new (std::nothrow) DeviceInfo(id);
        if (info == nullptr)
        {
            for (auto *h : handlers)
                h->Release();
            return;
        }
        Raise(handlers, static_cast<IDeviceWatcher *>(this), static_cast<IDeviceInformation *>(info));
        info->Release();
    }

  private:
    ~Watcher() override
    {
        m_added.Clear();
    }
    std::wstring m_filter;
    DeviceWatcherStatus m_status = DeviceWatcherStatus_Created;
    HandlerList<IDeviceWatcherAddedHandler> m_added;
};

// ---- the class factories ----
class CustomSensorStatics final : public Statics<ICustomSensorStatics>
{
  public:
    CustomSensorStatics() : Statics(IID_ICustomSensorStatics)
    {
    }
    STDMETHODIMP GetDeviceSelector(GUID interfaceId, HSTRING *result) override
    {
        return NewString(Selector(interfaceId), result);
    }
    STDMETHODIMP FromIdAsync(HSTRING sensorId, IAsyncOperation_CustomSensor **result) override
    {
        if (result == nullptr)
            return E_POINTER;
        *result = nullptr;
        bool completes = true;
        ComPtr<ICustomSensor> sensor;
        {
            std::lock_guard<std::mutex> guard(Devices().lock);
            completes = !Devices().stalled;
            std::shared_ptr<CustomDevice> device = FindDevice(Text(sensorId));
            if (device != nullptr)
                sensor.Attach(new (std::nothrow) CustomSensor(device));
        }
        *result = new (std::nothrow) LookupOperation(sensor.Get(), completes);
        return *result != nullptr ? S_OK : E_OUTOFMEMORY;
    }
};

class DeviceInformationStatics final : public Statics<IDeviceInformationStatics>
{
  public:
    DeviceInformationStatics() : Statics(IID_IDeviceInformationStatics)
    {
    }
    STDMETHODIMP CreateWatcherAqsFilter(HSTRING aqsFilter, IDeviceWatcher **watcher) override
    {
        if (watcher == nullptr)
            return E_POINTER;
        *watcher = new (std::nothrow) Watcher(Text(aqsFilter));
        return *watcher != nullptr ? S_OK : E_OUTOFMEMORY;
    }
};

class GyroReading final : public RuntimeObject<IGyrometerReading>
{
  public:
    GyroReading(double x, double y, double z, INT64 time)
        : RuntimeObject(IID_IGyrometerReading), m_x(x), m_y(y), m_z(z), m_time(time)
    {
    }
    STDMETHODIMP get_Timestamp(DateTime *value) override
    {
        if (value == nullptr)
            return E_POINTER;
        value->UniversalTime = m_time;
        return S_OK;
    }
    STDMETHODIMP get_AngularVelocityX(DOUBLE *value) override
    {
        return Get(m_x, value);
    }
    STDMETHODIMP get_AngularVelocityY(DOUBLE *value) override
    {
        return Get(m_y, value);
    }
    STDMETHODIMP get_AngularVelocityZ(DOUBLE *value) override
    {
        return Get(m_z, value);
    }

  private:
    static HRESULT Get(double v, DOUBLE *out)
    {
        if (out == nullptr)
            return E_POINTER;
        *out = v;
        return S_OK;
    }
    double m_x, m_y, m_z;
    INT64 m_time;
};

class Gyrometer final : public SensorObject<IGyrometer, GyroDevice, IGyrometerReading, IGyrometerReadingChangedHandler>
{
  public:
    Gyrometer() : SensorObject(IID_IGyrometer, Devices().gyroDevice)
    {
    }
};

class GyrometerStatics final : public Statics<IGyrometerStatics>
{
  public:
    GyrometerStatics() : Statics(IID_IGyrometerStatics)
    {
    }
    STDMETHODIMP GetDefault(IGyrometer **result) override
    {
        if (result == nullptr)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(Devices().lock);
        *result = Devices().gyro.present ? new (std::nothrow) Gyrometer : nullptr;
        return S_OK;
    }
};

bool SameName(PCWSTR name, UINT32 length, PCWSTR wanted)
{
    const size_t n = std::wcslen(wanted);
    return length == n && std::wcsncmp(name, wanted, n) == 0;
}
} // namespace

HRESULT orvex_sensors::MotionActivationFactory(PCWSTR name, UINT32 length, REFIID iid, void **factory, bool *known)
{
    static CustomSensorStatics custom;
    static DeviceInformationStatics information;
    static GyrometerStatics gyrometer;
    IUnknown *statics = nullptr;
    if (SameName(name, length, RuntimeClass_Windows_Devices_Sensors_Custom_CustomSensor))
        statics = &custom;
    else if (SameName(name, length, RuntimeClass_Windows_Devices_Enumeration_DeviceInformation))
        statics = &information;
    else if (SameName(name, length, RuntimeClass_Windows_Devices_Sensors_Gyrometer))
        statics = &gyrometer;
    *known = statics != nullptr;
    return statics != nullptr ? statics->QueryInterface(iid, factory) : REGDB_E_CLASSNOTREG;
}

extern "C" BOOL OrvexAddCustomSensorDevice(REFGUID typeId, PCWSTR deviceId, UINT32 minimumReportIntervalMs)
{
    if (deviceId == nullptr)
        return FALSE;
    std::vector<Watcher *> watchers;
    {
        MotionDevices &d = Devices();
        std::lock_guard<std::mutex> guard(d.lock);
        if (FindDevice(deviceId) != nullptr)
            return FALSE;
        auto device = std::make_shared<CustomDevice>();
        device->type = typeId;
        device->id = deviceId;
        device->minimum = minimumReportIntervalMs;
        d.devices.push_back(device);
        for (Watcher *w : d.started)
            if (w->Matches(typeId))
            {
                w->AddRef();
                watchers.push_back(w);
            }
    }
    for (Watcher *w : watchers)
    {
        w->ReportAdded(deviceId);
        w->Release();
    }
    return TRUE;
}

extern "C" void OrvexRemoveCustomSensorDevices()
{
    std::lock_guard<std::mutex> guard(Devices().lock);
    Devices().devices.clear();
}

extern "C" void OrvexSetCustomSensorLookupStalled(BOOL stalled)
{
    std::lock_guard<std::mutex> guard(Devices().lock);
    Devices().stalled = stalled != FALSE;
}

extern "C" UINT32 OrvexRaiseCustomSensorReading(PCWSTR deviceId, const OrvexSensorProperty *properties, UINT32 count,
                                                INT64 timestamp)
{
    if (deviceId == nullptr || (properties == nullptr && count != 0))
        return 0;
    std::vector<Property> copied;
    for (UINT32 i = 0; i < count; ++i)
        copied.push_back(
            {properties[i].key != nullptr ? properties[i].key : L"", properties[i].type, properties[i].value});
    ComPtr<ICustomSensorReading> reading;
    reading.Attach(new (std::nothrow) CustomReading(std::move(copied), timestamp));
    if (reading == nullptr)
        return 0;
    std::vector<ICustomSensorReadingChangedHandler *> handlers;
    std::shared_ptr<CustomDevice> device;
    {
        std::lock_guard<std::mutex> guard(Devices().lock);
        device = FindDevice(deviceId);
        if (device == nullptr)
            return 0;
        device->current = reading;
        handlers = device->handlers.Snapshot();
    }
    ComPtr<ICustomSensor> sender;
    sender.Attach(new (std::nothrow) CustomSensor(device));
    using Args = ReadingArgs<ICustomSensorReadingChangedEventArgs, ICustomSensorReading>;
    ComPtr<ICustomSensorReadingChangedEventArgs> args;
    args.Attach(new (std::nothrow) Args(IID_ICustomSensorReadingChangedEventArgs, reading.Get()));
    if (sender == nullptr || args == nullptr)
    {
        for (auto *h : handlers)
            h->Release();
        return 0;
    }
    return Raise(handlers, sender.Get(), args.Get());
}

extern "C" UINT32 OrvexCustomSensorReportInterval(PCWSTR deviceId)
{
    std::lock_guard<std::mutex> guard(Devices().lock);
    std::shared_ptr<CustomDevice> device = FindDevice(deviceId != nullptr ? deviceId : L"");
    return device != nullptr ? device->interval : 0;
}

extern "C" UINT32 OrvexCustomSensorSubscriptionCount(PCWSTR deviceId)
{
    std::lock_guard<std::mutex> guard(Devices().lock);
    std::shared_ptr<CustomDevice> device = FindDevice(deviceId != nullptr ? deviceId : L"");
    return device != nullptr ? device->handlers.Count() : 0;
}

extern "C" void OrvexSetGyrometer(BOOL present, UINT32 minimumReportIntervalMs)
{
    std::lock_guard<std::mutex> guard(Devices().lock);
    GyroDevice &g = Devices().gyro;
    g.present = present != FALSE;
    g.minimum = minimumReportIntervalMs;
    g.interval = 0;
    g.current.Reset();
}

extern "C" UINT32 OrvexRaiseGyrometerReading(double x, double y, double z, INT64 timestamp)
{
    ComPtr<IGyrometerReading> reading;
    reading.Attach(new (std::nothrow) GyroReading(x, y, z, timestamp));
    if (reading == nullptr)
        return 0;
    std::vector<IGyrometerReadingChangedHandler *> handlers;
    {
        std::lock_guard<std::mutex> guard(Devices().lock);
        if (!Devices().gyro.present)
            return 0;
        Devices().gyro.current = reading;
        handlers = Devices().gyro.handlers.Snapshot();
    }
    ComPtr<IGyrometer> sender;
    sender.Attach(new (std::nothrow) Gyrometer);
    using Args = ReadingArgs<IGyrometerReadingChangedEventArgs, IGyrometerReading>;
    ComPtr<IGyrometerReadingChangedEventArgs> args;
    args.Attach(new (std::nothrow) Args(IID_IGyrometerReadingChangedEventArgs, reading.Get()));
    if (sender == nullptr || args == nullptr)
    {
        for (auto *h : handlers)
            h->Release();
        return 0;
    }
    return Raise(handlers, sender.Get(), args.Get());
}

extern "C" UINT32 OrvexGyrometerReportInterval()
{
    std::lock_guard<std::mutex> guard(Devices().lock);
    return Devices().gyro.interval;
}
