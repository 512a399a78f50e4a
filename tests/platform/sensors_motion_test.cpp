// The stand-in's motion sensors: strings, custom-sensor devices found through a device watcher, their readings and
// property maps, and the gyrometer.
#include <platform/sensors.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

namespace
{
// The two ids differ only in the last digit of their first field (0x243 and 0x244), so a filter
// that skipped that field would report both devices.
const GUID kGyroType = {0x00000243, 0x766D, 0x4333, {0x82, 0x62, 0x27, 0xE8, 0x2D, 0xD1, 0x58, 0xB1}};
const GUID kOtherType = {0x00000244, 0x766D, 0x4333, {0x82, 0x62, 0x27, 0xE8, 0x2D, 0xD1, 0x58, 0xB1}};

// Turns a class name into its activation factory. The string reference borrows name and header, so
// it needs no delete and must not be used after this call returns. A failed activation is not
// flagged here: it shows as a null pointer, and in status when the caller passes one.
template <class I> ComPtr<I> Factory(PCWSTR name, REFIID iid, HRESULT *status = nullptr)
{
    HSTRING_HEADER header;
    HSTRING text = nullptr;
    EXPECT_EQ(WindowsCreateStringReference(name, static_cast<UINT32>(std::wcslen(name)), &header, &text), S_OK);
    ComPtr<I> factory;
    const HRESULT hr = RoGetActivationFactory(text, iid, reinterpret_cast<void **>(factory.GetAddressOf()));
    if (status != nullptr)
        *status = hr;
    return factory;
}

// Takes the length from the buffer call instead of searching for a terminator. The string is only
// read, so whoever owned it still has to delete it.
std::wstring Text(HSTRING s)
{
    UINT32 n = 0;
    PCWSTR t = WindowsGetStringRawBuffer(s, &n);
    return std::wstring(t, n);
}

// A handler of any one-call runtime event that counts its calls and keeps what it was given.
template <class I, class Sender, class Args> class Recorder : public I
{
  public:
    STDMETHODIMP QueryInterface(REFIID, void **) override
    {
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return ++refs;
    }
    // Counts but never deletes, because recorders are local variables of the tests. The count
    // starts at one for the test itself, so a return to one after removal shows that the event
    // source gave up its reference.
    STDMETHODIMP_(ULONG) Release() override
    {
        return --refs;
    }
    STDMETHODIMP Invoke(Sender sender, Args args) override
    {
        // Both are kept as plain pointers without AddRef, so after Invoke returns they are fit
        // only for comparison with null. A test that needs the contents must read them in onCall,
        // while the event is still being delivered.
        lastSender = sender;
        lastArgs = args;
        if (onCall)
            onCall(args);
        // An ASSERT that fails inside onCall leaves only that function, so the call is still
        // counted.
        ++calls;
        return S_OK;
    }
    ULONG refs = 1;
    int calls = 0;
    Sender lastSender{};
    Args lastArgs{};
    // A plain function pointer accepts only lambdas without captures, which is why the tests below
    // collect their results in static variables.
    void (*onCall)(Args) = nullptr;
};

// Devices, the stall switch and the gyrometer are process-wide state behind free functions.
// Clearing them both before and after each test keeps one test's devices out of the next, whatever
// order they run in.
class MotionSensors : public testing::Test
{
  protected:
    void SetUp() override
    {
        OrvexRemoveCustomSensorDevices();
        OrvexSetCustomSensorLookupStalled(FALSE);
        OrvexSetGyrometer(FALSE, 0);
        custom = Factory<ICustomSensorStatics>(RuntimeClass_Windows_Devices_Sensors_Custom_CustomSensor,
                                               IID_ICustomSensorStatics);
        devices = Factory<IDeviceInformationStatics>(RuntimeClass_Windows_Devices_Enumeration_DeviceInformation,
                                                     IID_IDeviceInformationStatics);
        // A fatal failure in SetUp makes the framework skip the test body, so tests and helpers
        // can use custom and devices without checking them again.
        ASSERT_NE(custom, nullptr);
        ASSERT_NE(devices, nullptr);
    }
    void TearDown() override
    {
        OrvexRemoveCustomSensorDevices();
        OrvexSetCustomSensorLookupStalled(FALSE);
        OrvexSetGyrometer(FALSE, 0);
    }
    // Builds the selector string for a type and creates a watcher from it. The watcher is returned
    // unstarted so that the caller can add a handler first; otherwise the devices reported during
    // Start would be missed.
    ComPtr<IDeviceWatcher> Watcher(REFGUID type)
    {
        HSTRING selector = nullptr;
        EXPECT_EQ(custom->GetDeviceSelector(type, &selector), S_OK);
        ComPtr<IDeviceWatcher> watcher;
        EXPECT_EQ(devices->CreateWatcherAqsFilter(selector, watcher.GetAddressOf()), S_OK);
        WindowsDeleteString(selector);
        return watcher;
    }
    // Asks for the result straight after starting the operation, so it fits only while lookups are
    // not stalled. An unknown id still gives S_OK, with a null sensor, so callers must test the
    // pointer.
    ComPtr<ICustomSensor> Lookup(PCWSTR id)
    {
        HSTRING_HEADER header;
        HSTRING text = nullptr;
        WindowsCreateStringReference(id, static_cast<UINT32>(std::wcslen(id)), &header, &text);
        ComPtr<IAsyncOperation_CustomSensor> op;
        EXPECT_EQ(custom->FromIdAsync(text, op.GetAddressOf()), S_OK);
        ComPtr<ICustomSensor> sensor;
        EXPECT_EQ(op->GetResults(sensor.GetAddressOf()), S_OK);
        return sensor;
    }
    ComPtr<ICustomSensorStatics> custom;
    ComPtr<IDeviceInformationStatics> devices;
};

using AddedRecorder = Recorder<IDeviceWatcherAddedHandler, IDeviceWatcher *, IDeviceInformation *>;
using ReadingRecorder =
    Recorder<ICustomSensorReadingChangedHandler, ICustomSensor *, ICustomSensorReadingChangedEventArgs *>;
using GyroRecorder = Recorder<IGyrometerReadingChangedHandler, IGyrometer *, IGyrometerReadingChangedEventArgs *>;

TEST(RuntimeStrings, AllocatedStringsCopyTheirTextAndReferencesAreNotFreed)
{
    std::wstring source = L"HID\\DEVICE";
    HSTRING s = nullptr;
    ASSERT_EQ(WindowsCreateString(source.c_str(), static_cast<UINT32>(source.size()), &s), S_OK);
    // Changing the source afterwards tells a copy from a shared buffer, which would now read
    // XID\DEVICE.
    source[0] = L'X';
    EXPECT_EQ(Text(s), L"HID\\DEVICE");
    EXPECT_EQ(WindowsDeleteString(s), S_OK);
    // The non-null start value shows that the call really writes a null handle, which is how an
    // empty string is represented. Null text is accepted only with length zero; with length 3 it
    // is E_POINTER.
    HSTRING empty = reinterpret_cast<HSTRING>(1);
    EXPECT_EQ(WindowsCreateString(nullptr, 0, &empty), S_OK);
    EXPECT_EQ(empty, nullptr);
    EXPECT_EQ(WindowsCreateString(nullptr, 3, &empty), E_POINTER);
    EXPECT_EQ(WindowsDeleteString(nullptr), S_OK);
    HSTRING_HEADER header;
    HSTRING reference = nullptr;
    ASSERT_EQ(WindowsCreateStringReference(L"abc", 3, &header, &reference), S_OK);
    // Deleting a reference succeeds but releases nothing, since its storage is the local header
    // and the literal; the text must still be readable on the next line.
    EXPECT_EQ(WindowsDeleteString(reference), S_OK);
    EXPECT_EQ(Text(reference), L"abc");
}

TEST(RuntimeClasses, MotionClassesActivateAndOthersAreNotRegistered)
{
    HRESULT hr = E_FAIL;
    EXPECT_NE(Factory<IGyrometerStatics>(RuntimeClass_Windows_Devices_Sensors_Gyrometer, IID_IGyrometerStatics, &hr),
              nullptr);
    EXPECT_EQ(hr, S_OK);
    // Here the class exists but lacks the requested interface, which must give a different error
    // from an unknown class name.
    Factory<IGyrometerStatics>(RuntimeClass_Windows_Devices_Sensors_Gyrometer, IID_ICustomSensorStatics, &hr);
    EXPECT_EQ(hr, E_NOINTERFACE);
    Factory<IGyrometerStatics>(L"Windows.Devices.Sensors.Accelerometer", IID_IGyrometerStatics, &hr);
    EXPECT_EQ(hr, REGDB_E_CLASSNOTREG);
    // A known class name with one character added checks that names are compared whole and not by
    // prefix.
    Factory<IGyrometerStatics>(L"Windows.Devices.Sensors.Gyrometer2", IID_IGyrometerStatics, &hr);
    EXPECT_EQ(hr, REGDB_E_CLASSNOTREG);
}

TEST_F(MotionSensors, NoDeviceByDefaultAndTheWatcherReportsOnlyItsType)
{
    ComPtr<IDeviceWatcher> watcher = Watcher(kGyroType);
    AddedRecorder added;
    EventRegistrationToken token = {};
    ASSERT_EQ(watcher->add_Added(&added, &token), S_OK);
    ASSERT_EQ(watcher->Start(), S_OK);
    EXPECT_EQ(added.calls, 0) << "a Linux host has no custom sensor";
    DeviceWatcherStatus status = DeviceWatcherStatus_Created;
    // With no devices present the enumeration ends inside Start, so the status can be read at once
    // without waiting.
    EXPECT_EQ(watcher->get_Status(&status), S_OK);
    EXPECT_EQ(status, DeviceWatcherStatus_EnumerationCompleted);
    EXPECT_EQ(watcher->Start(), E_ILLEGAL_METHOD_CALL);

    EXPECT_TRUE(OrvexAddCustomSensorDevice(kOtherType, L"HID\\OTHER", 0));
    EXPECT_EQ(added.calls, 0);
    EXPECT_TRUE(OrvexAddCustomSensorDevice(kGyroType, L"HID\\GYRO", 4));
    EXPECT_FALSE(OrvexAddCustomSensorDevice(kGyroType, L"HID\\GYRO", 4)) << "an id present already";
    ASSERT_EQ(added.calls, 1) << "a running watcher reports a device that arrives";
    HSTRING id = nullptr;
    ASSERT_EQ(added.lastArgs == nullptr, false);
    EXPECT_EQ(watcher->Stop(), S_OK);
    EXPECT_EQ(watcher->Stop(), E_ILLEGAL_METHOD_CALL);
    EXPECT_TRUE(OrvexAddCustomSensorDevice(kGyroType, L"HID\\GYRO2", 0));
    EXPECT_EQ(added.calls, 1) << "a stopped watcher reports nothing";
    (void)id;

    // A new watcher reports the devices present when it starts.
    ComPtr<IDeviceWatcher> second = Watcher(kGyroType);
    AddedRecorder seen;
    ASSERT_EQ(second->add_Added(&seen, &token), S_OK);
    ASSERT_EQ(second->Start(), S_OK);
    // HID\GYRO and HID\GYRO2 are counted, the second although it arrived after the first watcher
    // had stopped. HID\OTHER is still present but has the other type.
    EXPECT_EQ(seen.calls, 2);
    EXPECT_EQ(second->remove_Added(token), S_OK);
    EXPECT_EQ(seen.refs, 1u);
    EXPECT_EQ(second->Stop(), S_OK);
}

TEST_F(MotionSensors, LookupByIdFindsTheDeviceOrNothing)
{
    // The 4 is the minimum report interval, read back through the sensor below.
    ASSERT_TRUE(OrvexAddCustomSensorDevice(kGyroType, L"HID\\GYRO", 4));
    ComPtr<ICustomSensor> sensor = Lookup(L"HID\\GYRO");
    ASSERT_NE(sensor, nullptr);
    HSTRING id = nullptr;
    ASSERT_EQ(sensor->get_DeviceId(&id), S_OK);
    EXPECT_EQ(Text(id), L"HID\\GYRO");
    WindowsDeleteString(id);
    UINT32 minimum = 0;
    EXPECT_EQ(sensor->get_MinimumReportInterval(&minimum), S_OK);
    EXPECT_EQ(minimum, 4u);
    EXPECT_EQ(Lookup(L"HID\\NONE"), nullptr);

    // A device that does not answer: the lookup never completes and has no result.
    OrvexSetCustomSensorLookupStalled(TRUE);
    HSTRING_HEADER header;
    HSTRING text = nullptr;
    WindowsCreateStringReference(L"HID\\GYRO", 8, &header, &text);
    ComPtr<IAsyncOperation_CustomSensor> op;
    // Starting the lookup succeeds even when stalled. Only GetResults tells the cases apart:
    // E_ILLEGAL_METHOD_CALL for an unfinished lookup, S_OK with null for a finished one that found
    // nothing.
    ASSERT_EQ(custom->FromIdAsync(text, op.GetAddressOf()), S_OK);
    ComPtr<ICustomSensor> none;
    EXPECT_EQ(op->GetResults(none.GetAddressOf()), E_ILLEGAL_METHOD_CALL);
}

TEST_F(MotionSensors, ReadingsReachTheSubscribersWithTheirProperties)
{
    ASSERT_TRUE(OrvexAddCustomSensorDevice(kGyroType, L"HID\\GYRO", 0));
    ComPtr<ICustomSensor> sensor = Lookup(L"HID\\GYRO");
    ASSERT_NE(sensor, nullptr);
    ComPtr<ICustomSensorReading> current;
    ASSERT_EQ(sensor->GetCurrentReading(current.GetAddressOf()), S_OK);
    EXPECT_EQ(current, nullptr) << "nothing reported yet";

    ReadingRecorder handler;
    EventRegistrationToken token = {};
    ASSERT_EQ(sensor->add_ReadingChanged(&handler, &token), S_OK);
    EXPECT_EQ(OrvexCustomSensorSubscriptionCount(L"HID\\GYRO"), 1u);
    // A double holds 4294967295 exactly, so the upper limit of a 32-bit unsigned value can be
    // tested without rounding.
    const OrvexSensorProperty properties[] = {{L"k40", PropertyType_Single, 1.5},
                                              {L"k185", PropertyType_UInt32, 4294967295.0},
                                              {L"k161", PropertyType_UInt8, 7}};
    // Static so that the captureless lambda can reach it. It holds its own reference to the
    // property map, which keeps the map usable after the callback has returned.
    static ComPtr<IMapView_HSTRING_IInspectable> map;
    handler.onCall = [](ICustomSensorReadingChangedEventArgs *args) {
        ComPtr<ICustomSensorReading> reading;
        ASSERT_EQ(args->get_Reading(reading.GetAddressOf()), S_OK);
        ASSERT_EQ(reading->get_Properties(map.ReleaseAndGetAddressOf()), S_OK);
    };
    // The result is the number of handlers reached: one here, none for an id without a device. The
    // last argument becomes the reading's timestamp.
    EXPECT_EQ(OrvexRaiseCustomSensorReading(L"HID\\GYRO", properties, 3, 77), 1u);
    EXPECT_EQ(OrvexRaiseCustomSensorReading(L"HID\\NONE", properties, 3, 77), 0u);
    ASSERT_EQ(handler.calls, 1);
    ASSERT_NE(map, nullptr);
    UINT32 size = 0;
    EXPECT_EQ(map->get_Size(&size), S_OK);
    EXPECT_EQ(size, 3u);

    // Checks for each key that HasKey and Lookup agree, then asks the boxed value for its property
    // interface. It reads the static map, so after another raise the same key gives the newer
    // value.
    auto lookup = [](PCWSTR key, ComPtr<IPropertyValue> *value) {
        HSTRING_HEADER header;
        HSTRING text = nullptr;
        WindowsCreateStringReference(key, static_cast<UINT32>(std::wcslen(key)), &header, &text);
        BOOLEAN found = 0;
        EXPECT_EQ(map->HasKey(text, &found), S_OK);
        ComPtr<IInspectable> boxed;
        const HRESULT hr = map->Lookup(text, boxed.GetAddressOf());
        EXPECT_EQ(found != 0, SUCCEEDED(hr));
        if (SUCCEEDED(hr))
        {
            EXPECT_EQ(boxed->QueryInterface(IID_IPropertyValue, reinterpret_cast<void **>(value->GetAddressOf())),
                      S_OK);
        }
        return hr;
    };
    ComPtr<IPropertyValue> x, high, motion;
    ASSERT_EQ(lookup(L"k40", &x), S_OK);
    ASSERT_EQ(lookup(L"k185", &high), S_OK);
    ASSERT_EQ(lookup(L"k161", &motion), S_OK);
    ComPtr<IPropertyValue> missing;
    EXPECT_EQ(lookup(L"k41", &missing), E_BOUNDS);
    FLOAT f = 0;
    UINT32 u = 0;
    BYTE b = 0;
    INT16 i16 = 0;
    EXPECT_EQ(x->GetSingle(&f), S_OK);
    EXPECT_EQ(f, 1.5f);
    // Two kinds of refusal are told apart: a value that is no integer is a type mismatch, while an
    // integer too large for the requested type, such as 4294967295 for an INT16 ending at 32767,
    // is E_BOUNDS.
    EXPECT_EQ(x->GetUInt32(&u), TYPE_E_TYPEMISMATCH) << "1.5 is no integer";
    EXPECT_EQ(high->GetUInt32(&u), S_OK);
    EXPECT_EQ(u, 0xFFFFFFFFu) << "the largest u32 on the limit";
    EXPECT_EQ(high->GetInt16(&i16), E_BOUNDS);
    EXPECT_EQ(motion->GetUInt8(&b), S_OK);
    EXPECT_EQ(b, 7);
    // Raising again replaces the map through onCall. The value 256 fits its own UInt32 type but
    // not a byte, which ends at 255, so the getter has to check the value itself.
    const OrvexSensorProperty past[] = {{L"k161", PropertyType_UInt32, 256}};
    EXPECT_EQ(OrvexRaiseCustomSensorReading(L"HID\\GYRO", past, 1, 78), 1u);
    ASSERT_EQ(lookup(L"k161", &motion), S_OK);
    EXPECT_EQ(motion->GetUInt8(&b), E_BOUNDS) << "one past the largest byte";

    // The sensor keeps the latest reading, so the timestamp is 78 from the second raise and not
    // 77.
    ASSERT_EQ(sensor->GetCurrentReading(current.GetAddressOf()), S_OK);
    ASSERT_NE(current, nullptr);
    DateTime time = {};
    EXPECT_EQ(current->get_Timestamp(&time), S_OK);
    EXPECT_EQ(time.UniversalTime, 78);

    EXPECT_EQ(sensor->put_ReportInterval(9), S_OK);
    EXPECT_EQ(OrvexCustomSensorReportInterval(L"HID\\GYRO"), 9u);
    EXPECT_EQ(sensor->remove_ReadingChanged(token), S_OK);
    // The repeated removal must not release the handler again; the count of one checked below
    // would then be zero.
    EXPECT_EQ(sensor->remove_ReadingChanged(token), S_OK) << "an unknown token is no error";
    EXPECT_EQ(OrvexCustomSensorSubscriptionCount(L"HID\\GYRO"), 0u);
    EXPECT_EQ(handler.refs, 1u);
    EXPECT_EQ(OrvexRaiseCustomSensorReading(L"HID\\GYRO", properties, 3, 79), 0u);
    // A static would otherwise hold the map beyond the end of this test.
    map.Reset();
}

TEST_F(MotionSensors, GyrometerIsAbsentByDefaultAndReportsOnceInstalled)
{
    auto statics = Factory<IGyrometerStatics>(RuntimeClass_Windows_Devices_Sensors_Gyrometer, IID_IGyrometerStatics);
    ASSERT_NE(statics, nullptr);
    ComPtr<IGyrometer> gyro;
    // A missing gyrometer is not an error: the call succeeds and leaves the pointer null.
    ASSERT_EQ(statics->GetDefault(gyro.GetAddressOf()), S_OK);
    EXPECT_EQ(gyro, nullptr);
    EXPECT_EQ(OrvexRaiseGyrometerReading(1, 2, 3, 4), 0u);

    // The factory obtained earlier is used again, so GetDefault has to look at the current state
    // on each call.
    OrvexSetGyrometer(TRUE, 8);
    ASSERT_EQ(statics->GetDefault(gyro.GetAddressOf()), S_OK);
    ASSERT_NE(gyro, nullptr);
    UINT32 minimum = 0;
    EXPECT_EQ(gyro->get_MinimumReportInterval(&minimum), S_OK);
    EXPECT_EQ(minimum, 8u);
    GyroRecorder handler;
    // Slots 0 to 2 take the axes and slot 3 the timestamp. The raised values are exact in binary,
    // so they can be compared with plain equality.
    static double seen[4];
    handler.onCall = [](IGyrometerReadingChangedEventArgs *args) {
        ComPtr<IGyrometerReading> r;
        ASSERT_EQ(args->get_Reading(r.GetAddressOf()), S_OK);
        DateTime t = {};
        r->get_AngularVelocityX(&seen[0]);
        r->get_AngularVelocityY(&seen[1]);
        r->get_AngularVelocityZ(&seen[2]);
        r->get_Timestamp(&t);
        seen[3] = static_cast<double>(t.UniversalTime);
    };
    EventRegistrationToken token = {};
    ASSERT_EQ(gyro->add_ReadingChanged(&handler, &token), S_OK);
    EXPECT_EQ(OrvexRaiseGyrometerReading(0.5, -1.5, 2.5, 1234), 1u);
    EXPECT_EQ(seen[0], 0.5);
    EXPECT_EQ(seen[1], -1.5);
    EXPECT_EQ(seen[2], 2.5);
    EXPECT_EQ(seen[3], 1234.0);
    ComPtr<IGyrometerReading> current;
    ASSERT_EQ(gyro->GetCurrentReading(current.GetAddressOf()), S_OK);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(gyro->put_ReportInterval(8), S_OK);
    EXPECT_EQ(OrvexGyrometerReportInterval(), 8u);
    EXPECT_EQ(gyro->remove_ReadingChanged(token), S_OK);
    EXPECT_EQ(handler.refs, 1u);
}
} // namespace
