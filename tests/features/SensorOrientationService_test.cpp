// The orientation sensor service on the platform's scripted sensor: creation on its serial queue, the rotation the
// sensor's changes set, and the stop and second-request cases that must leave nothing behind.
#include "features/SensorOrientationService.h"

#include <gtest/gtest.h>

#include <platform/sync.h>

#include <thread>

namespace
{
// A work item that keeps its queue busy until the event is set, so whatever is queued behind it
// cannot start. It lives on the test's stack: AddRef and Release answer fixed counts and delete
// nothing, so the object must outlive its run on the queue.
class Blocker : public IMFAsyncCallback
{
  public:
    Blocker() : event(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
    }
    ~Blocker()
    {
        CloseHandle(event);
    }
    STDMETHODIMP QueryInterface(REFIID, void **) override
    {
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return 2;
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        return 1;
    }
    STDMETHODIMP GetParameters(DWORD *, DWORD *) override
    {
        // Media Foundation takes E_NOTIMPL here as a request for the default callback behaviour.
        return E_NOTIMPL;
    }
    STDMETHODIMP Invoke(IMFAsyncResult *) override
    {
        // The event is manual-reset, so setting it before this wait begins lets the item through
        // as well.
        WaitForSingleObject(event, INFINITE);
        return S_OK;
    }
    HANDLE event;
};

class OrientationService : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_EQ(MFStartup(MF_VERSION), S_OK);
        // The scripted sensor and its activation result are shared by the whole process, so they
        // are put to known values before the test body runs: no sensor, activation succeeds at
        // once.
        OrvexSetOrientationSensor(FALSE, SimpleOrientation_NotRotated);
        OrvexSetOrientationActivation(S_OK, nullptr);
        // Starts unsignalled. A test that hands it to the scripted activation holds the creation
        // there until it sets the event.
        gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    void TearDown() override
    {
        // The activation must let go of the gate before the handle is closed below.
        OrvexSetOrientationActivation(S_OK, nullptr);
        OrvexSetOrientationSensor(FALSE, SimpleOrientation_NotRotated);
        CloseHandle(gate);
        MFShutdown();
    }
    // Sets the queue before asking for the sensor, because a request made without a queue is
    // dropped. A failed ASSERT in here returns from this helper and not from the calling test.
    void Create(CSensorOrientationService &service)
    {
        ASSERT_EQ(service.SetWorkQueue(MFASYNC_CALLBACK_QUEUE_MULTITHREADED), S_OK);
        service.CreateOrientationSensor();
    }
    HANDLE gate = nullptr;
};

// A missing sensor is not a failure: a wrapper is still published, with no subscription and
// rotation 0. A failed activation, by contrast, leaves no wrapper at all.
TEST_F(OrientationService, ADeviceWithoutASensorKeepsRotationZero)
{
    CSensorOrientationService service;
    Create(service);
    ASSERT_EQ(service.WaitForCreation(), S_OK);
    CSensorOrientation *wrapper = service.GetOrientationSensor();
    ASSERT_NE(wrapper, nullptr);
    EXPECT_FALSE(wrapper->HasSensor());
    EXPECT_FALSE(wrapper->IsSubscribed());
    EXPECT_EQ(wrapper->GetRotation(), 0u);
    EXPECT_EQ(OrvexOrientationSubscriptionCount(), 0u);
    service.Stop();
    EXPECT_EQ(service.GetOrientationSensor(), nullptr);
}

struct TurnCase
{
    SimpleOrientation orientation;
    UINT32 rotation;
};

TEST_F(OrientationService, TheSensorsChangesSetTheRotation)
{
    OrvexSetOrientationSensor(TRUE, SimpleOrientation_NotRotated);
    CSensorOrientationService service;
    Create(service);
    ASSERT_EQ(service.WaitForCreation(), S_OK);
    CSensorOrientation *wrapper = service.GetOrientationSensor();
    ASSERT_NE(wrapper, nullptr);
    EXPECT_TRUE(wrapper->IsSubscribed());
    EXPECT_EQ(OrvexOrientationSubscriptionCount(), 1u);
    // The order of the rows matters. Face up follows 90 and face down follows 270, and both expect
    // the rotation before them to stay, which a row starting from 0 could not show. The last value
    // lies outside the enumeration and expects 0.
    const TurnCase turns[] = {
        {SimpleOrientation_Rotated90DegreesCounterclockwise, 90},
        {SimpleOrientation_Faceup, 90},
        {SimpleOrientation_Rotated180DegreesCounterclockwise, 180},
        {SimpleOrientation_Rotated270DegreesCounterclockwise, 270},
        {SimpleOrientation_Facedown, 270},
        {SimpleOrientation_NotRotated, 0},
        {static_cast<SimpleOrientation>(9), 0},
    };
    for (const TurnCase &turn : turns)
    {
        // The change arrives on a thread of its own, as the sensor's would.
        std::thread sensorThread([&] { EXPECT_EQ(OrvexRaiseOrientationChanged(turn.orientation), 1u); });
        // The join makes sure the change has been delivered before the rotation is read; it also
        // keeps the loop's row alive for the lambda, which holds it by reference.
        sensorThread.join();
        EXPECT_EQ(wrapper->GetRotation(), turn.rotation) << turn.orientation;
    }
    service.Stop();
    EXPECT_EQ(OrvexOrientationSubscriptionCount(), 0u);
    // The raise answers how many subscribers it reached: 1 for the turns above, 0 after Stop.
    EXPECT_EQ(OrvexRaiseOrientationChanged(SimpleOrientation_Rotated90DegreesCounterclockwise), 0u);
}

TEST_F(OrientationService, RequestsWithoutAQueueAreDroppedAndStopReturnsAtOnce)
{
    CSensorOrientationService service;
    service.CreateOrientationSensor();
    EXPECT_FALSE(service.IsCreationPending());
    // With an endless wait set, Stop would hang here if it waited for a creation that was never
    // queued.
    service.SetCreationWait(INFINITE);
    service.Stop();
    EXPECT_EQ(service.GetOrientationSensor(), nullptr);
    // A result the service did not make itself is refused with E_FAIL, even though it is a valid
    // object.
    IMFAsyncResult *other = nullptr;
    ASSERT_EQ(MFCreateAsyncResult(nullptr, nullptr, nullptr, &other), S_OK);
    EXPECT_EQ(service.OnCreateOrientationSensor(other), E_FAIL);
    other->Release();
}

TEST_F(OrientationService, AFailedActivationLeavesNoWrapper)
{
    OrvexSetOrientationActivation(E_ACCESSDENIED, nullptr);
    CSensorOrientationService service;
    Create(service);
    // S_OK says that the creation has ended, not that it succeeded. The activation's own error
    // shows in the synchronous call below.
    ASSERT_EQ(service.WaitForCreation(), S_OK);
    EXPECT_EQ(service.GetOrientationSensor(), nullptr);
    EXPECT_EQ(service.CreateSensorSynchronously(), E_ACCESSDENIED);
    // The same service can create its sensor once activation works again; the earlier failure does
    // not stick.
    OrvexSetOrientationActivation(S_OK, nullptr);
    EXPECT_EQ(service.CreateSensorSynchronously(), S_OK);
    EXPECT_NE(service.GetOrientationSensor(), nullptr);
}

TEST_F(OrientationService, StopWaitsForARunningCreation)
{
    OrvexSetOrientationSensor(TRUE, SimpleOrientation_NotRotated);
    // The closed gate holds the activation, which makes the pending check below certain instead of
    // a race with the queue's thread.
    OrvexSetOrientationActivation(S_OK, gate);
    CSensorOrientationService service;
    Create(service);
    EXPECT_TRUE(service.IsCreationPending());
    // Stop blocks this thread, so the gate has to be opened from another one. The 30 ms give Stop
    // time to begin its wait first.
    std::thread opener([&] {
        Sleep(30);
        SetEvent(gate);
    });
    service.Stop();
    // The creation ended before Stop went on; what it made after the stop began was never published.
    EXPECT_FALSE(service.IsCreationPending());
    EXPECT_EQ(service.GetOrientationSensor(), nullptr);
    EXPECT_EQ(OrvexOrientationSubscriptionCount(), 0u);
    opener.join();
}

TEST_F(OrientationService, ACreationEndingAfterStopDeletesItsOwnWrapper)
{
    OrvexSetOrientationSensor(TRUE, SimpleOrientation_NotRotated);
    OrvexSetOrientationActivation(S_OK, gate);
    CSensorOrientationService service;
    // The 20 ms bound both waits: WaitForCreation fails with E_FAIL while the gate is closed, and
    // Stop then goes on with the creation still running.
    service.SetCreationWait(20);
    Create(service);
    EXPECT_EQ(service.WaitForCreation(), E_FAIL);
    service.Stop(); // gives up after 20 ms
    EXPECT_EQ(service.GetOrientationSensor(), nullptr);
    SetEvent(gate);
    // The service's queue can still be drained after Stop. Draining it lets the late creation
    // finish, so the checks below do not race with it.
    ASSERT_EQ(OrvexWorkQueueDrain(service.GetWorkQueue()), S_OK);
    EXPECT_FALSE(service.IsCreationPending());
    EXPECT_EQ(service.GetOrientationSensor(), nullptr);
    EXPECT_EQ(OrvexOrientationSubscriptionCount(), 0u);
}

TEST_F(OrientationService, AQueuedCreationReachesNobodyOnceTheServiceIsGone)
{
    OrvexSetOrientationSensor(TRUE, SimpleOrientation_NotRotated);
    DWORD parent = 0;
    ASSERT_EQ(MFAllocateSerialWorkQueue(MFASYNC_CALLBACK_QUEUE_MULTITHREADED, &parent), S_OK);
    Blocker blocker;
    // Must be queued before the service's request. The service's queue runs on top of this one, so
    // its creation stays behind the blocker.
    ASSERT_EQ(MFPutWorkItem(parent, &blocker, nullptr), S_OK);
    {
        // The inner scope destroys the service while its creation is still waiting; Stop gives up
        // after 10 ms.
        CSensorOrientationService service;
        ASSERT_EQ(service.SetWorkQueue(parent), S_OK);
        service.CreateOrientationSensor();
        service.SetCreationWait(10);
        service.Stop();
    }
    SetEvent(blocker.event);
    // Runs the orphaned creation to its end, and also sees the blocker finished before it leaves
    // the stack.
    ASSERT_EQ(OrvexWorkQueueDrain(parent), S_OK);
    EXPECT_EQ(OrvexOrientationSubscriptionCount(), 0u);
    MFUnlockWorkQueue(parent);
}

TEST_F(OrientationService, ASecondRequestReplacesTheFirstWrapperAndQueue)
{
    OrvexSetOrientationSensor(TRUE, SimpleOrientation_NotRotated);
    CSensorOrientationService service;
    Create(service);
    ASSERT_EQ(service.WaitForCreation(), S_OK);
    CSensorOrientation *first = service.GetOrientationSensor();
    ASSERT_NE(first, nullptr);
    service.CreateOrientationSensor();
    ASSERT_EQ(service.WaitForCreation(), S_OK);
    // Comparing with the first pointer would prove nothing, since the allocator may reuse the
    // freed address. The subscription count shows the replacement instead.
    EXPECT_NE(service.GetOrientationSensor(), nullptr);
    // One subscription: the first wrapper's went with it.
    EXPECT_EQ(OrvexOrientationSubscriptionCount(), 1u);
    const DWORD firstQueue = service.GetWorkQueue();
    ASSERT_EQ(service.SetWorkQueue(MFASYNC_CALLBACK_QUEUE_MULTITHREADED), S_OK);
    EXPECT_NE(service.GetWorkQueue(), firstQueue);
    // The earlier queue was given up.
    EXPECT_EQ(OrvexWorkQueueDrain(firstQueue), E_INVALIDARG);
    service.CreateOrientationSensor();
    ASSERT_EQ(service.WaitForCreation(), S_OK);
    EXPECT_EQ(OrvexOrientationSubscriptionCount(), 1u);
    service.Stop();
    EXPECT_EQ(OrvexOrientationSubscriptionCount(), 0u);
}
} // namespace
