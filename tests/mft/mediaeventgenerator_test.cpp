/*
 * Drives CMediaEventGenerator through its queue, read, recreate and shutdown calls and checks the
 * result codes and events that come back. The fixture gives each test a fresh generator and checks
 * at the end that no reference to it is left. Single-threaded tests read without waiting, so an
 * empty queue shows up as a result code rather than a hang. The blocking tests park a second
 * thread in a waiting read and then shut the queue down, replace it or write to it from the test
 * thread. Shutdown is final: a recreated queue does not reopen the generator.
 */
#include "mft/mediaeventgenerator.h"

#include <platform/com.h>
#include <platform/mf.h>
#include <platform/sync.h>

#include <gtest/gtest.h>

#include <thread>

namespace
{
DEFINE_GUID(kStreamIdKey, 0xF29C2CCA, 0x7AE6, 0x42D2, 0xB2, 0x84, 0xBF, 0x83, 0x7C, 0xC8, 0x74, 0xE2);

// A generator owned the COM way: the first reference comes from the test, the last Release frees it.
class MediaEventGeneratorTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // A new generator is expected to carry no reference yet, so this AddRef makes the count 1
        // and the Release in TearDown brings it to 0.
        m_generator = new CMediaEventGenerator();
        m_generator->AddRef();
    }
    void TearDown() override
    {
        // Pointers local to a test body are gone by now, so a count other than 0 means that a
        // reference was leaked.
        EXPECT_EQ(m_generator->Release(), 0u);
    }

    // Takes one event off the queue and returns its type. A failed read is recorded but does not
    // stop the test, and MEUnknown comes back. Passing 0 for the flags would make it wait on an
    // empty queue.
    MediaEventType NextEventType(DWORD flags = MF_EVENT_FLAG_NO_WAIT)
    {
        ComPtr<IMFMediaEvent> event;
        EXPECT_EQ(m_generator->GetEvent(flags, event.GetAddressOf()), S_OK);
        MediaEventType type = MEUnknown;
        if (event)
            event->GetType(&type);
        return type;
    }

    CMediaEventGenerator *m_generator = nullptr;
};

TEST_F(MediaEventGeneratorTest, AnswersOnlyItsOwnInterfaces)
{
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(m_generator->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(unknown.GetAddressOf())), S_OK);
    ComPtr<IMFMediaEventGenerator> generator;
    ASSERT_EQ(
        m_generator->QueryInterface(IID_IMFMediaEventGenerator, reinterpret_cast<void **>(generator.GetAddressOf())),
        S_OK);
    EXPECT_EQ(static_cast<void *>(unknown.Get()), static_cast<void *>(generator.Get()));

    // Starts out non-null so that the check below proves the refused query cleared it.
    void *other = reinterpret_cast<void *>(1);
    EXPECT_EQ(m_generator->QueryInterface(IID_IMFMediaEventQueue, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
}

TEST_F(MediaEventGeneratorTest, QueuedEventsComeOutInOrderWithTheirAttributes)
{
    ASSERT_EQ(m_generator->QueueEvent(METransformHaveOutput, GUID_NULL, S_OK, nullptr), S_OK);

    ComPtr<IMFMediaEvent> stateEvent;
    ASSERT_EQ(
        MFCreateMediaEvent(METransformInputStreamStateChanged, GUID_NULL, S_OK, nullptr, stateEvent.GetAddressOf()),
        S_OK);
    // The value 3 set here is read back after the event has been through the queue, which shows
    // that its attributes travel with it.
    ASSERT_EQ(stateEvent->SetUINT32(kStreamIdKey, 3), S_OK);
    ASSERT_EQ(m_generator->QueueMediaEvent(stateEvent.Get()), S_OK);

    EXPECT_EQ(NextEventType(), METransformHaveOutput);
    ComPtr<IMFMediaEvent> event;
    ASSERT_EQ(m_generator->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.GetAddressOf()), S_OK);
    MediaEventType type = MEUnknown;
    event->GetType(&type);
    EXPECT_EQ(type, METransformInputStreamStateChanged);
    UINT32 streamId = 0;
    EXPECT_EQ(event->GetUINT32(kStreamIdKey, &streamId), S_OK);
    EXPECT_EQ(streamId, 3u);

    // Two events went in and two came out, so a third read must find nothing.
    ComPtr<IMFMediaEvent> none;
    EXPECT_EQ(m_generator->GetEvent(MF_EVENT_FLAG_NO_WAIT, none.GetAddressOf()), MF_E_NO_EVENTS_AVAILABLE);
}

TEST_F(MediaEventGeneratorTest, EveryOperationRefusesAfterShutdown)
{
    // An event is still waiting when the queue shuts down, so the reads below must prefer the
    // shutdown code to handing it out.
    ASSERT_EQ(m_generator->QueueEvent(METransformHaveOutput, GUID_NULL, S_OK, nullptr), S_OK);
    ASSERT_EQ(m_generator->ShutdownQueue(), S_OK);
    EXPECT_EQ(m_generator->ShutdownQueue(), MF_E_SHUTDOWN);

    ComPtr<IMFMediaEvent> event;
    EXPECT_EQ(m_generator->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.GetAddressOf()), MF_E_SHUTDOWN);
    // Without the no-wait flag this read would block the test on an open, empty queue; after
    // shutdown it has to return at once.
    EXPECT_EQ(m_generator->GetEvent(0, event.GetAddressOf()), MF_E_SHUTDOWN);
    EXPECT_EQ(m_generator->BeginGetEvent(nullptr, nullptr), MF_E_SHUTDOWN);
    EXPECT_EQ(m_generator->EndGetEvent(nullptr, event.GetAddressOf()), MF_E_SHUTDOWN);
    EXPECT_EQ(m_generator->QueueEvent(METransformHaveOutput, GUID_NULL, S_OK, nullptr), MF_E_SHUTDOWN);
    ComPtr<IMFMediaEvent> created;
    ASSERT_EQ(MFCreateMediaEvent(METransformHaveOutput, GUID_NULL, S_OK, nullptr, created.GetAddressOf()), S_OK);
    EXPECT_EQ(m_generator->QueueMediaEvent(created.Get()), MF_E_SHUTDOWN);
    EXPECT_EQ(event, nullptr);
}

TEST_F(MediaEventGeneratorTest, RecreatingAfterShutdownLeavesItShutDown)
{
    ASSERT_EQ(m_generator->ShutdownQueue(), S_OK);
    // Recreating reports success even here, but the calls below show that the generator stays shut
    // down.
    EXPECT_EQ(m_generator->RecreateQueue(), S_OK);
    EXPECT_EQ(m_generator->QueueEvent(METransformHaveOutput, GUID_NULL, S_OK, nullptr), MF_E_SHUTDOWN);
    EXPECT_EQ(m_generator->ShutdownQueue(), MF_E_SHUTDOWN);
    // The recreated queue is freed with the generator (the sanitizer's leak check sees it otherwise).
}

TEST_F(MediaEventGeneratorTest, RecreatingDropsQueuedEventsAndKeepsWorking)
{
    ASSERT_EQ(m_generator->QueueEvent(METransformHaveOutput, GUID_NULL, S_OK, nullptr), S_OK);
    ASSERT_EQ(m_generator->RecreateQueue(), S_OK);
    ComPtr<IMFMediaEvent> none;
    EXPECT_EQ(m_generator->GetEvent(MF_EVENT_FLAG_NO_WAIT, none.GetAddressOf()), MF_E_NO_EVENTS_AVAILABLE);
    // E_FAIL is the status carried inside the event; queueing it still succeeds.
    ASSERT_EQ(m_generator->QueueEvent(MEError, GUID_NULL, E_FAIL, nullptr), S_OK);
    EXPECT_EQ(NextEventType(), MEError);
}

// A reader on another thread that blocks in GetEvent until the test lets it go.
struct BlockedReader
{
    // Returns once the thread is running, which may be just before it enters GetEvent. Tests must
    // therefore hold for a reader that is already waiting and for one that arrives late.
    explicit BlockedReader(IMFMediaEventGenerator *generator)
    {
        // The event must exist before the thread starts, because the thread signals it first. It
        // is manual-reset and starts unsignalled.
        m_started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_thread = std::thread([this, generator] {
            SetEvent(m_started);
            m_result = generator->GetEvent(0, m_event.GetAddressOf());
        });
        WaitForSingleObject(m_started, INFINITE);
    }
    ~BlockedReader()
    {
        // Destroying a joinable std::thread ends the process, so a test that never called Join is
        // covered here. The join lasts until the read returns.
        if (m_thread.joinable())
            m_thread.join();
        CloseHandle(m_started);
    }
    // The result is read only after the join, so the thread's write to it is complete. Call it
    // once: a thread cannot be joined twice.
    HRESULT Join()
    {
        m_thread.join();
        return m_result;
    }

    HANDLE m_started = nullptr;
    std::thread m_thread;
    HRESULT m_result = E_UNEXPECTED;
    ComPtr<IMFMediaEvent> m_event;
};

TEST_F(MediaEventGeneratorTest, BlockedReaderIsReleasedByShutdown)
{
    BlockedReader reader(m_generator);
    EXPECT_EQ(m_generator->ShutdownQueue(), S_OK);
    // A reader that arrives after the shutdown gets the same code as one that was already waiting.
    EXPECT_EQ(reader.Join(), MF_E_SHUTDOWN);
    EXPECT_EQ(reader.m_event, nullptr);
}

TEST_F(MediaEventGeneratorTest, WriterIsNotHeldUpByABlockedReader)
{
    BlockedReader reader(m_generator);
    // Would deadlock if the reader kept the generator's lock across its wait.
    ASSERT_EQ(m_generator->QueueEvent(METransformHaveOutput, GUID_NULL, S_OK, nullptr), S_OK);
    ASSERT_EQ(reader.Join(), S_OK);
    MediaEventType type = MEUnknown;
    reader.m_event->GetType(&type);
    EXPECT_EQ(type, METransformHaveOutput);
}

TEST_F(MediaEventGeneratorTest, BlockedReaderIsReleasedWhenTheQueueIsReplaced)
{
    BlockedReader reader(m_generator);
    ASSERT_EQ(m_generator->RecreateQueue(), S_OK);
    // Either the old queue shut down under the reader, or the reader arrived late and waits on the new one.
    ASSERT_EQ(m_generator->QueueEvent(METransformHaveOutput, GUID_NULL, S_OK, nullptr), S_OK);
    HRESULT hr = reader.Join();
    EXPECT_TRUE(hr == MF_E_SHUTDOWN || hr == S_OK) << std::hex << hr;
}

TEST(MediaEventGenerator, DestroyingAnOpenGeneratorShutsItsQueueDown)
{
    CMediaEventGenerator *generator = new CMediaEventGenerator();
    generator->AddRef();
    ASSERT_EQ(generator->QueueEvent(METransformHaveOutput, GUID_NULL, S_OK, nullptr), S_OK);
    // No ShutdownQueue comes first and an event is still queued, so the last Release alone has to
    // clean up.
    EXPECT_EQ(generator->Release(), 0u);
}
} // namespace
