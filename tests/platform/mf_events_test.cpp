// Media events and event queues.
#include "mf_test_callback.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

// An event is an attribute store as well as a carrier of type, status and value, so the test also
// sets an attribute on it.
TEST(MediaEvent, CarriesTypeStatusValueAndAttributes)
{
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_UI4;
    value.ulVal = 42;
    ComPtr<IMFMediaEvent> event;
    ASSERT_EQ(S_OK, MFCreateMediaEvent(METransformInputStreamStateChanged, GUID_NULL, E_FAIL, &value, &event));
    MediaEventType type = 0;
    event->GetType(&type);
    EXPECT_EQ(605u, type);
    HRESULT status = S_OK;
    event->GetStatus(&status);
    EXPECT_EQ(E_FAIL, status);
    PROPVARIANT out;
    PropVariantInit(&out);
    ASSERT_EQ(S_OK, event->GetValue(&out));
    EXPECT_EQ(VT_UI4, out.vt);
    EXPECT_EQ(42u, out.ulVal);
    ASSERT_EQ(S_OK, event->SetUINT32(MF_EVENT_MFT_INPUT_STREAM_ID, 3));
    // The default is 0, so a 3 can only come from the attribute set above.
    EXPECT_EQ(3u, MFGetAttributeUINT32(event.Get(), MF_EVENT_MFT_INPUT_STREAM_ID, 0));

    ComPtr<IMFMediaEvent> empty;
    ASSERT_EQ(S_OK, MFCreateMediaEvent(METransformHaveOutput, GUID_NULL, S_OK, nullptr, &empty));
    // The variant is used again without a clear, which leaks nothing because a VT_UI4 owns no
    // memory. An event created with a null value yields VT_EMPTY and overwrites the old 42.
    empty->GetValue(&out);
    EXPECT_EQ(VT_EMPTY, out.vt);
}

class EventQueueTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_EQ(S_OK, MFCreateEventQueue(&queue));
    }
    // Each test gets a fresh queue; shutdown is final, so a shared one would refuse the calls of
    // later tests.
    ComPtr<IMFMediaEventQueue> queue;
};

TEST_F(EventQueueTest, FifoAndNoWait)
{
    ComPtr<IMFMediaEvent> event;
    // With the no-wait flag an empty queue answers at once; with flags of 0 this call would block
    // the test forever.
    EXPECT_EQ(MF_E_NO_EVENTS_AVAILABLE, queue->GetEvent(MF_EVENT_FLAG_NO_WAIT, &event));
    queue->QueueEventParamVar(METransformHaveOutput, GUID_NULL, S_OK, nullptr);
    queue->QueueEventParamVar(METransformInputStreamStateChanged, GUID_NULL, S_OK, nullptr);
    MediaEventType type = 0;
    ASSERT_EQ(S_OK, queue->GetEvent(MF_EVENT_FLAG_NO_WAIT, &event));
    event->GetType(&type);
    EXPECT_EQ(static_cast<MediaEventType>(METransformHaveOutput), type);
    // Flags of 0 allow waiting, but the second event is already queued, so the call returns
    // straight away.
    ASSERT_EQ(S_OK, queue->GetEvent(0, &event));
    event->GetType(&type);
    EXPECT_EQ(static_cast<MediaEventType>(METransformInputStreamStateChanged), type);
}

TEST_F(EventQueueTest, BlockedReaderIsReleasedByAnEvent)
{
    // Only the reader writes this, and the test looks at it after the join, so it needs no lock.
    HRESULT hr = E_FAIL;
    std::thread reader([&] {
        ComPtr<IMFMediaEvent> event;
        hr = queue->GetEvent(0, &event);
    });
    // The event may be queued before or after the reader starts to wait. Both orders must end in
    // S_OK, because a queued event stays until it is taken.
    queue->QueueEventParamVar(METransformHaveOutput, GUID_NULL, S_OK, nullptr);
    reader.join();
    EXPECT_EQ(S_OK, hr);
}

TEST_F(EventQueueTest, ShutdownReleasesBlockedReaderAndRefusesCalls)
{
    // Starts as S_OK so that MF_E_SHUTDOWN can only come from the reader's GetEvent.
    HRESULT hr = S_OK;
    std::mutex lock;
    std::condition_variable started;
    bool running = false;
    std::thread reader([&] {
        {
            // The guard's scope ends before GetEvent. If the reader blocked with the mutex held,
            // the test thread could not wake from its wait and would never reach the shutdown.
            std::lock_guard<std::mutex> guard(lock);
            running = true;
            started.notify_all();
        }
        ComPtr<IMFMediaEvent> event;
        hr = queue->GetEvent(0, &event);
    });
    {
        std::unique_lock<std::mutex> guard(lock);
        // The predicate covers a notification sent before this wait began, as well as spurious
        // wakeups.
        started.wait(guard, [&] { return running; });
    }
    // Whether the reader is already waiting or about to, it sees the shutdown.
    EXPECT_EQ(S_OK, queue->Shutdown());
    reader.join();
    EXPECT_EQ(MF_E_SHUTDOWN, hr);
    ComPtr<IMFMediaEvent> event;
    EXPECT_EQ(MF_E_SHUTDOWN, queue->GetEvent(MF_EVENT_FLAG_NO_WAIT, &event));
    EXPECT_EQ(MF_E_SHUTDOWN, queue->QueueEventParamVar(METransformHaveOutput, GUID_NULL, S_OK, nullptr));
    TestCallback callback;
    EXPECT_EQ(MF_E_SHUTDOWN, queue->BeginGetEvent(&callback, nullptr));
}

// Runs two asynchronous requests through one callback: the first is completed by an event, the
// second by the shutdown. Each invocation collects its outcome with EndGetEvent.
TEST_F(EventQueueTest, BeginEndGetEvent)
{
    TestCallback callback;
    ComPtr<IMFMediaEvent> received;
    HRESULT endResult = E_FAIL;
    callback.onInvoke = [&](IMFAsyncResult *result) { endResult = queue->EndGetEvent(result, &received); };
    ASSERT_EQ(S_OK, queue->BeginGetEvent(&callback, nullptr));
    // Only one request may be outstanding. While it is, a second begin is refused, and so is a
    // synchronous read, which would compete with it for the next event.
    EXPECT_EQ(MF_E_MULTIPLE_BEGIN, queue->BeginGetEvent(&callback, nullptr));
    ComPtr<IMFMediaEvent> event;
    EXPECT_EQ(MF_E_MULTIPLE_BEGIN, queue->GetEvent(MF_EVENT_FLAG_NO_WAIT, &event));
    queue->QueueEventParamUnk(METransformHaveOutput, GUID_NULL, S_OK, nullptr);
    callback.WaitFor(1);
    EXPECT_EQ(S_OK, endResult);
    ASSERT_TRUE(received);
    MediaEventType type = 0;
    received->GetType(&type);
    EXPECT_EQ(static_cast<MediaEventType>(METransformHaveOutput), type);

    // An outstanding request at shutdown is completed with MF_E_SHUTDOWN.
    ASSERT_EQ(S_OK, queue->BeginGetEvent(&callback, nullptr));
    queue->Shutdown();
    // The count runs on from the first request, so the second completion is number 2.
    callback.WaitFor(2);
    EXPECT_EQ(MF_E_SHUTDOWN, endResult);
    // The callback may have run while the work item still holds its reference. Draining the queue
    // lets that go first; otherwise the count could be above 1, and the callback is a local that
    // must not be referenced after the test.
    ASSERT_EQ(S_OK, OrvexWorkQueueDrain(MFASYNC_CALLBACK_QUEUE_MULTITHREADED));
    EXPECT_EQ(1u, callback.Refs());
}

// Applications and logs compare these codes with their published values.
TEST(MediaFoundationCodes, HaveTheirPublishedValues)
{
    const struct
    {
        const char *name;
        HRESULT code;
        // Held unsigned because HRESULT is signed: 0xC00D36B0 has its top bit set and would be
        // negative as an HRESULT. The comparison casts the code for the same reason.
        uint32_t published;
    } cases[] = {
        {"MF_E_PLATFORM_NOT_INITIALIZED", MF_E_PLATFORM_NOT_INITIALIZED, 0xC00D36B0u},
        {"MF_E_BUFFERTOOSMALL", MF_E_BUFFERTOOSMALL, 0xC00D36B1u},
        {"MF_E_INVALIDREQUEST", MF_E_INVALIDREQUEST, 0xC00D36B2u},
        {"MF_E_INVALIDMEDIATYPE", MF_E_INVALIDMEDIATYPE, 0xC00D36B4u},
        {"MF_E_INVALIDTYPE", MF_E_INVALIDTYPE, 0xC00D36BDu},
        {"MF_E_NO_SAMPLE_TIMESTAMP", MF_E_NO_SAMPLE_TIMESTAMP, 0xC00D36C8u},
        {"MF_E_NO_SAMPLE_DURATION", MF_E_NO_SAMPLE_DURATION, 0xC00D36C9u},
        {"MF_E_NOT_FOUND", MF_E_NOT_FOUND, 0xC00D36D5u},
        {"MF_E_MULTIPLE_BEGIN", MF_E_MULTIPLE_BEGIN, 0xC00D36D9u},
        {"MF_E_BAD_STARTUP_VERSION", MF_E_BAD_STARTUP_VERSION, 0xC00D36E3u},
        {"MF_E_ATTRIBUTENOTFOUND", MF_E_ATTRIBUTENOTFOUND, 0xC00D36E6u},
        {"MF_E_NO_EVENTS_AVAILABLE", MF_E_NO_EVENTS_AVAILABLE, 0xC00D3E80u},
        {"MF_E_SHUTDOWN", MF_E_SHUTDOWN, 0xC00D3E85u},
    };
    for (const auto &c : cases)
        EXPECT_EQ(static_cast<uint32_t>(c.code), c.published) << c.name;
}

} // namespace
