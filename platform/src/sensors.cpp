#include <platform/sensors.h>

#include "sensors_internal.h"

#include <platform/sync.h>

#include <cstdlib>
#include <cwchar>
#include <mutex>
#include <vector>

namespace
{
// A string's header: its text and length; an allocated string owns its text, which follows the header.
struct StringReference
{
    PCWSTR text;
    UINT32 length;
    UINT32 owned;
};
static_assert(sizeof(StringReference) <= sizeof(HSTRING_HEADER));

class OrientationArgs final : public orvex_sensors::RuntimeObject<ISimpleOrientationSensorOrientationChangedEventArgs>
{
  public:
    explicit OrientationArgs(SimpleOrientation orientation)
        : RuntimeObject(IID_ISimpleOrientationSensorOrientationChangedEventArgs), m_orientation(orientation)
    {
    }
    STDMETHODIMP get_Timestamp(DateTime *value) override
    {
        if (value == nullptr)
            return E_POINTER;
        value->UniversalTime = 0;
        return S_OK;
    }
    STDMETHODIMP get_Orientation(SimpleOrientation *value) override
    {
        if (value == nullptr)
            return E_POINTER;
        *value = m_orientation;
        return S_OK;
    }

  private:
    SimpleOrientation m_orientation;
};

// The one orientation sensor of the stand-in device and its subscriptions.
struct OrientationDevice
{
    std::mutex lock;
    bool present = false;
    SimpleOrientation orientation = SimpleOrientation_NotRotated;
    HRESULT activation = S_OK;
    HANDLE gate = nullptr;
    INT64 nextToken = 1;
    orvex_sensors::HandlerList<ISimpleOrientationSensorOrientationChangedHandler> handlers;
};

OrientationDevice &Device()
{
    static OrientationDevice *device = new OrientationDevice;
    return *device;
}

class OrientationSensor final : public orvex_sensors::RuntimeObject<ISimpleOrientationSensor>
{
  public:
    OrientationSensor() : RuntimeObject(IID_ISimpleOrientationSensor)
    {
    }
    STDMETHODIMP GetCurrentOrientation(SimpleOrientation *value) override
    {
        if (value == nullptr)
            return E_POINTER;
        OrientationDevice &device = Device();
        std::lock_guard<std::mutex> guard(device.lock);
        *value = device.orientation;
        return S_OK;
    }
    STDMETHODIMP add_OrientationChanged(ISimpleOrientationSensorOrientationChangedHandler *handler,
                                        EventRegistrationToken *token) override
    {
        if (handler == nullptr || token == nullptr)
            return E_POINTER;
        OrientationDevice &device = Device();
        std::lock_guard<std::mutex> guard(device.lock);
        token->value = device.handlers.Add(handler, device.nextToken++);
        return S_OK;
    }
    STDMETHODIMP remove_OrientationChanged(EventRegistrationToken token) override
    {
        ISimpleOrientationSensorOrientationChangedHandler *removed = nullptr;
        {
            OrientationDevice &device = Device();
            std::lock_guard<std::mutex> guard(device.lock);
            removed = device.handlers.Remove(token.value);
        }
        // An unknown token is not an error, as on Windows.
        if (removed != nullptr)
            removed->Release();
        return S_OK;
    }
};

class OrientationStatics final : public orvex_sensors::Statics<ISimpleOrientationSensorStatics>
{
  public:
    OrientationStatics() : Statics(IID_ISimpleOrientationSensorStatics)
    {
    }
    STDMETHODIMP GetDefault(ISimpleOrientationSensor **result) override
    {
        if (result == nullptr)
            return E_POINTER;
        OrientationDevice &device = Device();
        std::lock_guard<std::mutex> guard(device.lock);
        *result = device.present ? new OrientationSensor : nullptr;
        return S_OK;
    }
};
} // namespace

extern "C" HRESULT WindowsCreateStringReference(PCWSTR sourceString, UINT32 length, HSTRING_HEADER *header,
                                                HSTRING *string)
{
    if (header == nullptr || string == nullptr)
        return E_POINTER;
    if (sourceString == nullptr && length != 0)
        return E_POINTER;
    // The text must end at its length, as Windows requires of a reference.
    if (sourceString != nullptr && sourceString[length] != L'\0')
        return E_INVALIDARG;
    auto *reference = reinterpret_cast<StringReference *>(header);
    reference->text = sourceString != nullptr ? sourceString : L"";
    reference->length = length;
    reference->owned = 0;
    *string = length != 0 ? reinterpret_cast<HSTRING>(header) : nullptr;
    return S_OK;
}

extern "C" HRESULT WindowsCreateString(PCWSTR sourceString, UINT32 length, HSTRING *string)
{
    if (string == nullptr)
        return E_INVALIDARG;
    *string = nullptr;
    if (sourceString == nullptr && length != 0)
        return E_POINTER;
    if (length == 0)
        return S_OK;
    const size_t bytes = sizeof(StringReference) + (size_t{length} + 1) * sizeof(WCHAR);
    auto *block = static_cast<StringReference *>(std::malloc(bytes));
    if (block == nullptr)
        return E_OUTOFMEMORY;
    auto *text = reinterpret_cast<WCHAR *>(block + 1);
    std::wmemcpy(text, sourceString, length);
    text[length] = L'\0';
    block->text = text;
    block->length = length;
    block->owned = 1;
    *string = reinterpret_cast<HSTRING>(block);
    return S_OK;
}

extern "C" HRESULT WindowsDeleteString(HSTRING string)
{
    auto *reference = reinterpret_cast<StringReference *>(string);
    if (reference != nullptr && reference->owned != 0)
        std::free(reference);
    return S_OK;
}

extern "C" PCWSTR WindowsGetStringRawBuffer(HSTRING string, UINT32 *length)
{
    if (string == nullptr)
    {
        if (length != nullptr)
            *length = 0;
        return L"";
    }
    const auto *reference = reinterpret_cast<const StringReference *>(string);
    if (length != nullptr)
        *length = reference->length;
    return reference->text;
}

extern "C" HRESULT RoGetActivationFactory(HSTRING activatableClassId, REFIID iid, void **factory)
{
    if (factory == nullptr)
        return E_POINTER;
    *factory = nullptr;
    UINT32 length = 0;
    PCWSTR name = WindowsGetStringRawBuffer(activatableClassId, &length);
    bool known = false;
    const HRESULT other = orvex_sensors::MotionActivationFactory(name, length, iid, factory, &known);
    if (known)
        return other;
    const size_t expected = std::wcslen(RuntimeClass_Windows_Devices_Sensors_SimpleOrientationSensor);
    if (length != expected ||
        std::wcsncmp(name, RuntimeClass_Windows_Devices_Sensors_SimpleOrientationSensor, expected))
        return REGDB_E_CLASSNOTREG;
    OrientationDevice &device = Device();
    HRESULT status = S_OK;
    HANDLE gate = nullptr;
    {
        std::lock_guard<std::mutex> guard(device.lock);
        status = device.activation;
        gate = device.gate;
    }
    if (gate != nullptr)
        WaitForSingleObject(gate, INFINITE);
    if (FAILED(status))
        return status;
    static OrientationStatics statics;
    return statics.QueryInterface(iid, factory);
}

extern "C" void OrvexSetOrientationSensor(BOOL present, SimpleOrientation orientation)
{
    OrientationDevice &device = Device();
    std::lock_guard<std::mutex> guard(device.lock);
    device.present = present != FALSE;
    device.orientation = orientation;
}

extern "C" UINT32 OrvexRaiseOrientationChanged(SimpleOrientation orientation)
{
    OrientationDevice &device = Device();
    std::vector<ISimpleOrientationSensorOrientationChangedHandler *> handlers;
    {
        std::lock_guard<std::mutex> guard(device.lock);
        device.orientation = orientation;
        handlers = device.handlers.Snapshot();
    }
    // Called without the device's lock: a handler may unsubscribe.
    OrientationSensor *sender = new OrientationSensor;
    OrientationArgs *args = new OrientationArgs(orientation);
    const UINT32 called =
        orvex_sensors::Raise(handlers, static_cast<ISimpleOrientationSensor *>(sender),
                             static_cast<ISimpleOrientationSensorOrientationChangedEventArgs *>(args));
    args->Release();
    sender->Release();
    return called;
}

extern "C" UINT32 OrvexOrientationSubscriptionCount()
{
    OrientationDevice &device = Device();
    std::lock_guard<std::mutex> guard(device.lock);
    return device.handlers.Count();
}

extern "C" void OrvexSetOrientationActivation(HRESULT status, HANDLE gate)
{
    OrientationDevice &device = Device();
    std::lock_guard<std::mutex> guard(device.lock);
    device.activation = status;
    device.gate = gate;
}
