/*
 * Checks the simple orientation sensor from activation to event delivery. Statics turns the class
 * name into a factory, the tests get the default sensor from it, and Handler records the changes
 * raised by the scripted sensor. The scripted sensor and the activation result are process-wide
 * and no fixture resets them, so a test that changes one sets it back at its end or before its
 * next step.
 */
#include <platform/sensors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cwchar>
#include <thread>

namespace
{
// Reports the activation result through status instead of asserting it, because one test expects
// failure and a null factory.
ComPtr<ISimpleOrientationSensorStatics> Statics(HRESULT *status = nullptr)
{
    HSTRING_HEADER header;
    HSTRING name = nullptr;
    const PCWSTR text = RuntimeClass_Windows_Devices_Sensors_SimpleOrientationSensor;
    EXPECT_EQ(WindowsCreateStringReference(text, static_cast<UINT32>(std::wcslen(text)), &header, &name), S_OK);
    ComPtr<ISimpleOrientationSensorStatics> statics;
    const HRESULT hr = RoGetActivationFactory(name, IID_ISimpleOrientationSensorStatics,
                                              reinterpret_cast<void **>(statics.GetAddressOf()));
    if (status != nullptr)
        *status = hr;
    return statics;
}

// Lives on the test's stack, so Release only counts and a final count of one means that the sensor
// let go. The fields are atomic because Invoke can run on a thread other than the test's.
class Handler : public ISimpleOrientationSensorOrientationChangedHandler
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
    STDMETHODIMP_(ULONG) Release() override
    {
        return --refs;
    }
    STDMETHODIMP Invoke(ISimpleOrientationSensor *sender,
                        ISimpleOrientationSensorOrientationChangedEventArgs *args) override
    {
        EXPECT_NE(sender, nullptr);
        SimpleOrientation value = SimpleOrientation_NotRotated;
        EXPECT_EQ(args->get_Orientation(&value), S_OK);
        last = value;
        ++calls;
        return S_OK;
    }
    std::atomic<ULONG> refs{1};
    std::atomic<int> calls{0};
    // Kept as an int so that -1, which is no orientation, can stand for no call yet.
    std::atomic<int> last{-1};
};

TEST(OrientationSensor, NoSensorByDefault)
{
    HRESULT hr = E_FAIL;
    auto statics = Statics(&hr);
    ASSERT_EQ(hr, S_OK);
    // The non-null start value shows that GetDefault itself writes the null.
    ISimpleOrientationSensor *sensor = reinterpret_cast<ISimpleOrientationSensor *>(1);
    ASSERT_EQ(statics->GetDefault(&sensor), S_OK);
    EXPECT_EQ(sensor, nullptr);
}

TEST(OrientationSensor, AScriptedSensorDeliversChangesFromTheTestsThread)
{
    OrvexSetOrientationSensor(TRUE, SimpleOrientation_Rotated90DegreesCounterclockwise);
    auto statics = Statics();
    ComPtr<ISimpleOrientationSensor> sensor;
    ASSERT_EQ(statics->GetDefault(sensor.GetAddressOf()), S_OK);
    ASSERT_NE(sensor, nullptr);
    SimpleOrientation now = SimpleOrientation_NotRotated;
    ASSERT_EQ(sensor->GetCurrentOrientation(&now), S_OK);
    EXPECT_EQ(now, SimpleOrientation_Rotated90DegreesCounterclockwise);
    Handler handler;
    EventRegistrationToken token = {};
    ASSERT_EQ(sensor->add_OrientationChanged(&handler, &token), S_OK);
    EXPECT_EQ(OrvexOrientationSubscriptionCount(), 1u);
    std::thread thread(
        [] { EXPECT_EQ(OrvexRaiseOrientationChanged(SimpleOrientation_Rotated180DegreesCounterclockwise), 1u); });
    // After the join the raise has returned, so the count and the last value are final when read.
    thread.join();
    EXPECT_EQ(handler.calls.load(), 1);
    EXPECT_EQ(handler.last.load(), SimpleOrientation_Rotated180DegreesCounterclockwise);
    ASSERT_EQ(sensor->remove_OrientationChanged(token), S_OK);
    EXPECT_EQ(OrvexOrientationSubscriptionCount(), 0u);
    EXPECT_EQ(handler.refs.load(), 1u);
    // The sensor is still installed, but with its handler removed the raise reaches nobody and the
    // call count stays at one.
    EXPECT_EQ(OrvexRaiseOrientationChanged(SimpleOrientation_Faceup), 0u);
    EXPECT_EQ(handler.calls.load(), 1);
    OrvexSetOrientationSensor(FALSE, SimpleOrientation_NotRotated);
}

TEST(OrientationSensor, ActivationFailuresAndOtherClasses)
{
    OrvexSetOrientationActivation(E_ACCESSDENIED, nullptr);
    HRESULT hr = S_OK;
    auto statics = Statics(&hr);
    EXPECT_EQ(hr, E_ACCESSDENIED);
    EXPECT_EQ(statics, nullptr);
    // Restored before the next activation, so that its error comes from the unknown name and not
    // from the forced result.
    OrvexSetOrientationActivation(S_OK, nullptr);
    HSTRING_HEADER header;
    HSTRING name = nullptr;
    ASSERT_EQ(WindowsCreateStringReference(L"Windows.Devices.Sensors.Gyro", 28, &header, &name), S_OK);
    void *factory = nullptr;
    EXPECT_EQ(RoGetActivationFactory(name, IID_ISimpleOrientationSensorStatics, &factory), REGDB_E_CLASSNOTREG);
    // A length that does not end the text is refused.
    EXPECT_EQ(WindowsCreateStringReference(L"Windows", 3, &header, &name), E_INVALIDARG);
    // Starting at 9 shows that a null string sets the length to zero and does not leave it
    // untouched.
    UINT32 length = 9;
    EXPECT_STREQ(WindowsGetStringRawBuffer(nullptr, &length), L"");
    EXPECT_EQ(length, 0u);
}
} // namespace
