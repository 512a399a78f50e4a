// Kernel-streaming event registration and signalling.
#include "mft/dmfteventhandler.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{

// Records the duplicates the handler takes so that a test can see they were all closed.
class RecordingHandler final : public CDMFTEventHandler
{
  public:
    HRESULT DuplicateEventHandle(HANDLE hSource, HANDLE *phDuplicate) override
    {
        HRESULT hr = CDMFTEventHandler::DuplicateEventHandle(hSource, phDuplicate);
        if (SUCCEEDED(hr))
            duplicates->push_back(*phDuplicate);
        return hr;
    }
    std::vector<HANDLE> *duplicates = nullptr;
};

class EventHandlerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        handler->duplicates = &duplicates;
        appEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        ASSERT_NE(nullptr, appEvent);
        data.NotificationType = KSEVENTF_EVENT_HANDLE;
        data.EventHandle.Event = appEvent;
    }
    void TearDown() override
    {
        handler.reset();
        CloseHandle(appEvent);
        // Handle values are not reused, so a duplicate still open would close here.
        for (HANDLE duplicate : duplicates)
            EXPECT_FALSE(CloseHandle(duplicate));
    }

    static KSEVENT Descriptor(ULONG id, ULONG flags)
    {
        KSEVENT event{};
        event.Set = KSEVENTSETID_ExtendedCameraControl;
        event.Id = id;
        event.Flags = flags;
        return event;
    }
    HRESULT Register(ULONG id, ULONG flags, KSEVENTDATA *pData = nullptr)
    {
        KSEVENT event = Descriptor(id, flags);
        ULONG returned = 0;
        return handler->KsEvent(&event, sizeof(event), pData ? pData : &data, sizeof(KSEVENTDATA), &returned);
    }
    bool Signalled()
    {
        return WaitForSingleObject(appEvent, 0) == WAIT_OBJECT_0;
    }

    std::vector<HANDLE> duplicates;
    HANDLE appEvent = nullptr;
    KSEVENTDATA data{};
    std::unique_ptr<RecordingHandler> handler = std::make_unique<RecordingHandler>();
};

TEST_F(EventHandlerTest, DescriptorAndDataChecks)
{
    KSEVENT event = Descriptor(11, KSEVENT_TYPE_ONESHOT);
    ULONG returned = 0;
    EXPECT_EQ(static_cast<HRESULT>(0x800700EA), handler->KsEvent(&event, 20, &data, sizeof(data), &returned));
    EXPECT_EQ(24u, returned);
    EXPECT_EQ(E_INVALIDARG, handler->KsEvent(&event, 20, &data, sizeof(data), nullptr));
    EXPECT_EQ(E_INVALIDARG, handler->KsEvent(&event, sizeof(event), nullptr, 0, &returned));
    EXPECT_EQ(E_INVALIDARG, handler->KsEvent(&event, sizeof(event), &data, 8, &returned));
    EXPECT_EQ(E_NOTIMPL, Register(11, KSEVENT_TYPE_ENABLEBUFFERED));
    KSEVENTDATA noHandle{};
    EXPECT_EQ(E_INVALIDARG, Register(11, KSEVENT_TYPE_ONESHOT, &noHandle));
    noHandle.EventHandle.Event = reinterpret_cast<HANDLE>(0x7ff0);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE), Register(11, KSEVENT_TYPE_ONESHOT, &noHandle));
    EXPECT_EQ(0u, handler->GetOneShotCount());
}

TEST_F(EventHandlerTest, OneShotSignalsOnceAndCanBeRegisteredAgain)
{
    ASSERT_EQ(S_OK, Register(12, KSEVENT_TYPE_ONESHOT));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_STATE), Register(12, KSEVENT_TYPE_ONESHOT));
    EXPECT_EQ(S_OK, handler->SignalOneShotEvent(13)); // nothing registered for 13
    EXPECT_FALSE(Signalled());
    EXPECT_EQ(S_OK, handler->SignalOneShotEvent(12));
    EXPECT_TRUE(Signalled());
    EXPECT_EQ(0u, handler->GetOneShotCount());
    EXPECT_EQ(S_OK, handler->SignalOneShotEvent(12));
    EXPECT_FALSE(Signalled());
    EXPECT_EQ(S_OK, Register(12, KSEVENT_TYPE_ONESHOT));
    // One-shot events are not unregistered through the event data.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_FOUND), handler->KsEvent(nullptr, 0, &data, sizeof(data), nullptr));
    EXPECT_EQ(1u, handler->GetOneShotCount());
}

TEST_F(EventHandlerTest, EnabledEventsStayUntilUnregistered)
{
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_FOUND), handler->SignalEvents(0));
    ASSERT_EQ(S_OK, Register(0, KSEVENT_TYPE_ENABLE));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_STATE), Register(0, KSEVENT_TYPE_ENABLE));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_FOUND), handler->SignalEvents(6));
    EXPECT_EQ(S_OK, handler->SignalEvents(0));
    EXPECT_TRUE(Signalled());
    EXPECT_EQ(S_OK, handler->SignalEvents(0));
    EXPECT_TRUE(Signalled());

    KSEVENTDATA other = data;
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_FOUND), handler->KsEvent(nullptr, 0, &other, sizeof(other), nullptr));
    EXPECT_EQ(E_INVALIDARG, handler->KsEvent(nullptr, 0, nullptr, 0, nullptr));
    EXPECT_EQ(S_OK, handler->KsEvent(nullptr, 0, &data, sizeof(data), nullptr));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_FOUND), handler->SignalEvents(0));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_FOUND), handler->KsEvent(nullptr, 0, &data, sizeof(data), nullptr));
}

TEST_F(EventHandlerTest, HandlesAreOwnDuplicates)
{
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    KSEVENTDATA own{};
    own.NotificationType = KSEVENTF_EVENT_HANDLE;
    own.EventHandle.Event = event;
    ASSERT_EQ(S_OK, Register(22, KSEVENT_TYPE_ENABLE, &own));
    ASSERT_EQ(S_OK, Register(22, KSEVENT_TYPE_ONESHOT, &own));
    // The application may close its handle; the handler's duplicates keep the event alive.
    HANDLE waiter = nullptr;
    ASSERT_TRUE(
        DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &waiter, 0, FALSE, DUPLICATE_SAME_ACCESS));
    CloseHandle(event);
    EXPECT_EQ(S_OK, handler->SignalEvents(22));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(waiter, 0));
    EXPECT_EQ(S_OK, handler->SignalOneShotEvent(22));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(waiter, 0));
    CloseHandle(waiter);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_FOUND), handler->KsEvent(nullptr, 0, &data, sizeof(data), nullptr));
    EXPECT_EQ(S_OK, handler->KsEvent(nullptr, 0, &own, sizeof(own), nullptr));
    HANDLE out = nullptr;
    EXPECT_EQ(E_INVALIDARG, handler->DuplicateEventHandle(nullptr, &out));
    EXPECT_EQ(E_INVALIDARG, handler->DuplicateEventHandle(appEvent, nullptr));
}

TEST_F(EventHandlerTest, CloseAllEventsClosesEverything)
{
    KSEVENTDATA second = data;
    ASSERT_EQ(S_OK, Register(1, KSEVENT_TYPE_ENABLE));
    ASSERT_EQ(S_OK, Register(1, KSEVENT_TYPE_ENABLE, &second));
    ASSERT_EQ(S_OK, Register(11, KSEVENT_TYPE_ONESHOT));
    ASSERT_EQ(S_OK, Register(13, KSEVENT_TYPE_ONESHOT));
    EXPECT_EQ(S_OK, handler->CloseAllEvents());
    EXPECT_EQ(0u, handler->GetOneShotCount());
    EXPECT_EQ(0u, handler->GetEnabledCount());
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_FOUND), handler->SignalEvents(1));
    EXPECT_FALSE(Signalled());
    // Registrations left at destruction are closed too (TearDown checks the duplicates).
    ASSERT_EQ(S_OK, Register(11, KSEVENT_TYPE_ONESHOT));
    ASSERT_EQ(S_OK, Register(16, KSEVENT_TYPE_ENABLE));
}

TEST_F(EventHandlerTest, RegistrationAndSignallingOnDifferentThreads)
{
    constexpr int kRounds = 200;
    std::thread signaller([&] {
        for (int i = 0; i < kRounds; i++)
        {
            handler->SignalOneShotEvent(11);
            handler->SignalEvents(2);
        }
    });
    for (int i = 0; i < kRounds; i++)
    {
        KSEVENTDATA local = data;
        Register(11, KSEVENT_TYPE_ONESHOT);
        if (Register(2, KSEVENT_TYPE_ENABLE, &local) == S_OK)
            handler->KsEvent(nullptr, 0, &local, sizeof(local), nullptr);
    }
    signaller.join();
    EXPECT_EQ(0u, handler->GetEnabledCount());
    EXPECT_LE(handler->GetOneShotCount(), 1u);
}

} // namespace
