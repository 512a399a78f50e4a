/*
 * Exercises the two asynchronous callbacks of the controller: one waits on the controller's events
 * through a work queue, the other runs its timers. Tests signal an event, commit statistics or arm
 * a timer, and the handlers then run on other threads and raise counters in the controller.
 * Expected effects are therefore polled with WaitFor, while the absence of an effect is checked
 * after a short sleep. InitDeviceEvent has to come before InitializeMFAsyncCallback, which arms
 * waits on those events, and FinalRelease ends both callbacks.
 */
#include "ctrl3a_alloc_fault.h"
#include "ctrl3a_test_controller.h"

#include <platform/mf_async.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
// Gives each test a started Media Foundation, a work queue of its own and a controller whose
// events exist but whose callbacks do not. Tests call InitializeMFAsyncCallback themselves, so
// they can commit frames, drop an event or set masks before anything is armed.
class CallbackTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_EQ(MFStartup(MF_VERSION), S_OK);
        ASSERT_EQ(MFAllocateWorkQueue(&queue), S_OK);
        // This mask is global to the process, and one test sets it to 1; it is cleared before and
        // after each test so that the setting cannot leak into the next one.
        Ctrl3AGlobals().deadlineDrivenMask = 0;
        ASSERT_EQ(controller.InitDeviceEvent(), S_OK);
    }
    void TearDown() override
    {
        // The callbacks are stopped while their queue and the platform still exist. Tests that
        // have already released the controller rely on a repeated release being harmless.
        controller.FinalRelease();
        MFUnlockWorkQueue(queue);
        MFShutdown();
        Ctrl3AGlobals().deadlineDrivenMask = 0;
    }
    // A one-record AE buffer: committing it signals the frame event.
    void Commit(UINT32 frame)
    {
        BYTE record[16] = {};
        // The record starts with its tag, followed by its total size of 16 bytes, header included,
        // so it fills the buffer exactly.
        const UINT32 tag = STATS_TAG_AE, size = sizeof(record);
        memcpy(record, &tag, 4);
        memcpy(record + 4, &size, 4);
        ASSERT_TRUE(controller.ReceiveKernelStatistics(record, sizeof(record), frame, frame * 10ull, 0, 1));
    }
    DWORD queue = 0;
    CountingController controller;
};

TEST(PluginAsyncCallback, InterfacesAndParameters)
{
    // Both objects start with one reference, held by the test. The successful QueryInterface
    // raises it to 2, so the Release after it returns 1.
    auto *work = new C3AWorkQueueAsyncCallback(0x12345, 7);
    auto *timer = new CTimerAsyncCallback();
    void *out = nullptr;
    EXPECT_EQ(work->QueryInterface(IID_IMFAsyncCallback, nullptr), E_POINTER);
    ASSERT_EQ(work->QueryInterface(IID_IUnknown, &out), S_OK);
    EXPECT_EQ(out, static_cast<IMFAsyncCallback *>(work));
    EXPECT_EQ(work->Release(), 1u);
    // Any non-null value will do: it shows that a failed QueryInterface clears the output pointer.
    out = &out;
    EXPECT_EQ(work->QueryInterface(IID_IMFAsyncResult, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);

    DWORD flags = 9, id = 9;
    EXPECT_EQ(work->GetParameters(nullptr, &id), E_POINTER);
    EXPECT_EQ(timer->GetParameters(&flags, nullptr), E_POINTER);
    ASSERT_EQ(work->GetParameters(&flags, &id), S_OK);
    // The work-queue callback reports the queue id given to its constructor and no flags, while
    // the timer callback names the platform's timer queue and asks for fast processing.
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(id, 0x12345u);
    ASSERT_EQ(timer->GetParameters(&flags, &id), S_OK);
    EXPECT_EQ(flags, static_cast<DWORD>(MFASYNC_FAST_IO_PROCESSING_CALLBACK));
    EXPECT_EQ(id, static_cast<DWORD>(MFASYNC_CALLBACK_QUEUE_TIMER));
    EXPECT_EQ(work->Start(nullptr), E_POINTER);
    EXPECT_EQ(timer->Start(nullptr), E_POINTER);
    EXPECT_EQ(work->Invoke(nullptr), E_POINTER);
    EXPECT_EQ(timer->Invoke(nullptr), E_POINTER);
    // Reaching 0 here also shows that the failed Start and Invoke calls kept no reference.
    EXPECT_EQ(work->Release(), 0u);
    EXPECT_EQ(timer->Release(), 0u);
}

TEST_F(CallbackTest, EventsAndMissingEvents)
{
    EXPECT_NE(controller.GetEvent(0), nullptr);
    EXPECT_NE(controller.GetEvent(1), nullptr);
    EXPECT_NE(controller.GetEvent(2), nullptr);
    EXPECT_EQ(controller.GetEvent(3), nullptr);
    // Dropped before the callbacks are made, so there is nothing to wait on for control.
    // Initialization still succeeds, and the other two items are armed as usual.
    controller.DropEvent(1);
    ASSERT_EQ(controller.InitializeMFAsyncCallback(queue, 0), S_OK);
    C3AWorkQueueAsyncCallback *work = controller.GetWorkQueueCallback();
    ASSERT_NE(work, nullptr);
    EXPECT_NE(work->GetKey(C3AWorkQueueAsyncCallback::kIspUpdate), 0u);
    EXPECT_NE(work->GetKey(C3AWorkQueueAsyncCallback::kFrame), 0u);
    EXPECT_EQ(work->GetKey(C3AWorkQueueAsyncCallback::kControl), 0u) << "no event, no item";
    SetEvent(controller.GetEvent(0));
    ASSERT_TRUE(WaitFor([&] { return controller.updates == 1; }));
    // A wait item fires once, so the handler has to queue it again; a non-zero key means that an
    // item is queued.
    ASSERT_TRUE(WaitFor([&] { return work->GetKey(C3AWorkQueueAsyncCallback::kIspUpdate) != 0; }))
        << "re-armed after it ran";
}

TEST_F(CallbackTest, FramesRunOncePerCountedStatistics)
{
    // Three frames committed before the item is armed run as three steps of one call.
    Commit(1);
    // Several signals before the wait is armed leave the event merely signalled, so the count of
    // pending statistics, not the event, has to produce three steps.
    Commit(2);
    Commit(3);
    ASSERT_EQ(controller.InitializeMFAsyncCallback(queue, 0), S_OK);
    ASSERT_TRUE(WaitFor([&] { return controller.frames == 3; }));
    EXPECT_EQ(controller.prepared, 3u);
    EXPECT_EQ(controller.GetPendingStatistics(), 0u);

    // A frame event without statistics runs nothing and re-arms.
    C3AWorkQueueAsyncCallback *work = controller.GetWorkQueueCallback();
    SetEvent(controller.GetEvent(2));
    ASSERT_TRUE(WaitFor([&] {
        // A non-zero key alone could still be the arming from before the event, so the event must
        // also be found consumed.
        return work->GetKey(C3AWorkQueueAsyncCallback::kFrame) != 0 &&
               WaitForSingleObject(controller.GetEvent(2), 0) == WAIT_TIMEOUT;
    }));
    EXPECT_EQ(controller.frames, 3u);
    // Shows that the idle wake-up left the item working and the count in order: one commit gives
    // exactly one more step.
    Commit(4);
    ASSERT_TRUE(WaitFor([&] { return controller.frames == 4; }));

    // On an externally supplied descriptor every frame event runs one step.
    controller.SetExternalStatisticsDescriptor(1);
    // No statistics were committed here: with an external descriptor the step does not depend on
    // the pending count.
    SetEvent(controller.GetEvent(2));
    ASSERT_TRUE(WaitFor([&] { return controller.frames == 5; }));

    SetEvent(controller.GetEvent(1));
    ASSERT_TRUE(WaitFor([&] { return controller.controls == 1; }));
}

TEST_F(CallbackTest, StoppedCallbacksRunNothing)
{
    ASSERT_EQ(controller.InitializeMFAsyncCallback(queue, 0), S_OK);
    controller.FinalRelease();
    // The second release finds the callbacks and events already gone and must do nothing.
    controller.FinalRelease();
    EXPECT_EQ(controller.GetWorkQueueCallback(), nullptr);
    EXPECT_EQ(controller.GetTimerCallback(), nullptr);
    EXPECT_EQ(controller.GetEvent(2), nullptr);
    // Statistics are still accepted after the release, but no event or callback is left to turn
    // them into a frame step.
    Commit(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(controller.frames, 0u);
}

// Each allocation of a successful InitializeMFAsyncCallback failing in turn, on a controller of its own: the
// controller is left with neither callback and nothing open. A callback that cannot be made answers E_POINTER; an
// allocation of a callback's start answers what the start answers. The work-queue callback already started when
// the timer callback cannot be made is stopped: a frame that arrives afterwards runs nothing.
TEST_F(CallbackTest, EveryFailedAllocationReleasesBothCallbacks)
{
    unsigned workAt = 0, timerAt = 0;
    bool completed = false;
    // Run 0 fails nothing and finds where the two callbacks are made.
    for (unsigned k = 0; k <= ctrl3a_alloc::kRecorded && !completed; ++k)
    {
        SCOPED_TRACE(testing::Message() << "allocation " << k);
        // Taken before the controller exists, so its events count as leaks too if they stay open
        // after the inner scope.
        const size_t handles = OrvexOpenHandleCount();
        {
            CountingController failing;
            ASSERT_EQ(failing.InitDeviceEvent(), S_OK);
            // Armed only around the initialization, so that allocations made by the constructor or
            // InitDeviceEvent are not counted.
            ctrl3a_alloc::Arm(k);
            const HRESULT hr = failing.InitializeMFAsyncCallback(queue, 0);
            const unsigned made = ctrl3a_alloc::Disarm();
            if (k == 0)
            {
                ASSERT_EQ(S_OK, hr);
                for (unsigned i = 1; i <= made; ++i)
                {
                    const size_t size = ctrl3a_alloc::SizeOf(i);
                    // The two callbacks are recognized by allocation size alone, which works only
                    // while no other allocation has the same size; the assertions catch a clash.
                    if (size == sizeof(C3AWorkQueueAsyncCallback))
                    {
                        ASSERT_EQ(workAt, 0u) << "one allocation of the work-queue callback's size";
                        workAt = i;
                    }
                    if (size == sizeof(CTimerAsyncCallback))
                    {
                        ASSERT_EQ(timerAt, 0u) << "one allocation of the timer callback's size";
                        timerAt = i;
                    }
                }
                ASSERT_EQ(workAt, 1u) << "the work-queue callback comes first";
                ASSERT_GT(timerAt, workAt);
            }
            else if (!ctrl3a_alloc::Fired())
            {
                // Nothing failed although k was armed, so k lies one past the last allocation and
                // each earlier one has had its turn.
                completed = true;
                EXPECT_EQ(S_OK, hr);
                EXPECT_EQ(k, made + 1);
                EXPECT_NE(failing.GetWorkQueueCallback(), nullptr);
                EXPECT_NE(failing.GetTimerCallback(), nullptr);
            }
            else
            {
                if (k == workAt || k == timerAt)
                    EXPECT_EQ(E_POINTER, hr);
                else
                    EXPECT_EQ(E_OUTOFMEMORY, hr);
                EXPECT_EQ(failing.GetWorkQueueCallback(), nullptr);
                EXPECT_EQ(failing.GetTimerCallback(), nullptr);
                if (k == timerAt)
                {
                    // In this run the work-queue callback had already started waiting, so a
                    // committed frame would reach it if it had not been stopped.
                    BYTE record[16] = {};
                    const UINT32 tag = STATS_TAG_AE, size = sizeof(record);
                    memcpy(record, &tag, 4);
                    memcpy(record + 4, &size, 4);
                    ASSERT_TRUE(failing.ReceiveKernelStatistics(record, sizeof(record), 1, 10, 0, 1));
                    std::this_thread::sleep_for(std::chrono::milliseconds(30));
                    EXPECT_EQ(failing.frames, 0u) << "the started work-queue callback was stopped";
                }
            }
            failing.FinalRelease();
        }
        // The work queue closes its copies of the events of cancelled waits on its own thread; its first wait also
        // opens what it keeps for the process.
        if (k > 0)
        {
            EXPECT_TRUE(WaitFor([&] { return OrvexOpenHandleCount() <= handles; })) << "nothing left open";
        }
        EXPECT_FALSE(ctrl3a_alloc::LeaksFound()) << "both callbacks are released";
    }
    // Fails if the loop ran into the recording limit before it had covered all the allocations.
    EXPECT_TRUE(completed);
}

TEST_F(CallbackTest, StoppingWaitsForARunningTimerHandler)
{
    ASSERT_EQ(controller.InitializeMFAsyncCallback(queue, 0), S_OK);
    controller.slowTimer2 = true;
    ASSERT_EQ(controller.GetTimerCallback()->ArmTimer2(1), S_OK);
    // Stop has to be called while the handler is running; without this wait it could simply cancel
    // a timer that had not fired.
    ASSERT_TRUE(WaitFor([&] { return controller.timer2Started.load(); }));
    controller.GetTimerCallback()->Stop();
    EXPECT_EQ(controller.timers[2], 1u) << "the handler finished before the stop returned";
}

TEST_F(CallbackTest, FirstQueueAndPriorityStay)
{
    ASSERT_EQ(controller.InitializeMFAsyncCallback(queue, 3), S_OK);
    C3AWorkQueueAsyncCallback *work = controller.GetWorkQueueCallback();
    // The second call succeeds but changes nothing: the existing callback keeps its first queue,
    // so the other queue id is never used.
    ASSERT_EQ(controller.InitializeMFAsyncCallback(queue + 1, 9), S_OK);
    EXPECT_EQ(controller.GetWorkQueueCallback(), work) << "created once";
    DWORD flags = 0, id = 0;
    ASSERT_EQ(work->GetParameters(&flags, &id), S_OK);
    EXPECT_EQ(id, queue);
}

TEST_F(CallbackTest, TimersFireOnceAndCancel)
{
    ASSERT_EQ(controller.InitializeMFAsyncCallback(queue, 0), S_OK);
    CTimerAsyncCallback *timer = controller.GetTimerCallback();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->CancelTimer0(), S_OK) << "nothing armed";

    // Arming again replaces the first arming: only one expiry, and it can be cancelled.
    ASSERT_EQ(timer->ArmTimer0(20), S_OK);
    const MFWORKITEM_KEY first = timer->GetKey(0);
    ASSERT_EQ(timer->ArmTimer0(60), S_OK);
    EXPECT_NE(timer->GetKey(0), first);
    ASSERT_TRUE(WaitFor([&] { return controller.timers[0] == 1; }));
    // Long enough for a surplus expiry to show up: both delays, 20 and 60 ms, have passed by the
    // end of the sleep.
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_EQ(controller.timers[0], 1u);
    // An expired timer clears its key, so a non-zero key stands for a pending arming.
    EXPECT_EQ(timer->GetKey(0), 0u);

    ASSERT_EQ(timer->ArmTimer2(30), S_OK);
    ASSERT_EQ(timer->ArmTimer2(30), S_OK);
    // One cancel has to be enough for two armings, because the second arming has already replaced
    // the first.
    EXPECT_EQ(timer->CancelTimer2(), S_OK);
    EXPECT_EQ(timer->GetKey(2), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_EQ(controller.timers[2], 0u) << "neither arming fires after the cancel";

    // Timer 1: a region settle without a valid region sends the notification, with one it becomes pending.
    ASSERT_EQ(timer->ArmTimer1(1), S_OK);
    ASSERT_TRUE(WaitFor([&] { return controller.timers[1] == 1; }));
    EXPECT_EQ(controller.notifications, 2u);
    controller.SetSettleRequest(1, 1);
    ASSERT_EQ(timer->ArmTimer1(1), S_OK);
    ASSERT_TRUE(WaitFor([&] { return controller.GetSettlePending() == 1; }));
    // With a valid region the expiry only marks the settle as pending, so the handler counter
    // stays where the first expiry left it.
    EXPECT_EQ(controller.timers[1], 1u);
}

// Deadlines are listed for the whole process, so an entry counts only if both queue and value
// match. The first call, without a buffer, returns how many entries to make room for. Values are
// in units of 100 ns.
bool HasDeadline(DWORD queue, LONGLONG value)
{
    std::vector<OrvexRtwqDeadline> deadlines(OrvexRtwqGetDeadlines(nullptr, 0));
    OrvexRtwqGetDeadlines(deadlines.data(), static_cast<DWORD>(deadlines.size()));
    for (const OrvexRtwqDeadline &d : deadlines)
        if (d.workQueueId == queue && d.deadlineInHNS == value)
            return true;
    return false;
}

TEST_F(CallbackTest, DeadlinesOfTheFrameStep)
{
    // With all these mask bits set UseDeadline holds in the default capture mode, so the frame
    // step asks for a deadline.
    controller.SetLppMask(255);
    controller.SetDeadline(333);
    const DWORD before = OrvexRtwqGetDeadlines(nullptr, 0);
    ASSERT_EQ(controller.InitializeMFAsyncCallback(queue, 0), S_OK);
    Commit(1);
    ASSERT_TRUE(WaitFor([&] { return controller.frames == 1; }));
    C3AWorkQueueAsyncCallback *work = controller.GetWorkQueueCallback();
    ASSERT_TRUE(WaitFor([&] { return work->IsDeadlineSet(); }));
    EXPECT_TRUE(HasDeadline(queue, 333)) << "the measured step time";
    EXPECT_FALSE(work->IsLongRunning()) << "long-running only for the frame steps";
    EXPECT_FALSE(OrvexRtwqIsLongRunning(queue));

    // Deadline-driven: every event renews the deadline to 94.2 ms after the latest input sample.
    Ctrl3AGlobals().deadlineDrivenMask = 1;
    // The globals are set before the event because the handler reads them on the queue's thread.
    // The sample time is half a second in units of 100 ns.
    Ctrl3AGlobals().latestInputSampleTime = 5000000;
    // Event 0 is the ISP update and not a frame, which shows that the renewal is not tied to the
    // frame step.
    SetEvent(controller.GetEvent(0));
    ASSERT_TRUE(WaitFor([&] { return Ctrl3AGlobals().deadline3A == 5000000 + k3ADeadlineOffset; }));
    ASSERT_TRUE(WaitFor([&] { return HasDeadline(queue, 5000000 + k3ADeadlineOffset); }));
    EXPECT_FALSE(HasDeadline(queue, 333)) << "the held request is replaced";
    EXPECT_FALSE(OrvexRtwqIsLongRunning(queue));
    controller.FinalRelease();
    // Compared with the count taken before the callbacks existed, so a deadline left over from
    // either phase would show.
    EXPECT_EQ(OrvexRtwqGetDeadlines(nullptr, 0), before) << "stopping cancels the deadline it holds";
}

TEST(CAdvCI3A, UseDeadlineFollowsTheLppMask)
{
    struct Case
    {
        UINT32 mask, mode, value;
        bool expected;
    };
    // Mask bit 4 covers mode 0 and bit 8 covers mode 1. In mode 2 the value matters: bit 1 covers
    // only value 0, so mask 1 passes with 0 and fails with 1, while mask 3 passes both because bit
    // 2 covers value 1 as well.
    const Case cases[] = {
        {4, 0, 0, true},   {4, 1, 0, false},  {4, 2, 0, false}, {4, 2, 1, false}, {255, 0, 0, true}, {255, 1, 0, true},
        {255, 2, 1, true}, {255, 7, 0, true}, {0, 0, 0, false}, {0, 2, 1, false}, {3, 2, 0, true},   {3, 2, 1, true},
        {8, 1, 0, true},   {1, 2, 0, true},   {1, 2, 1, false}, {2, 2, 0, true},
    };
    CountingController controller;
    for (const Case &c : cases)
    {
        // Mask and request are both set for each case, so sharing one controller carries nothing
        // over. No events or callbacks are needed, since the answer depends on these settings.
        controller.SetLppMask(c.mask);
        controller.SetCaptureModeRequest(c.mode, c.value);
        EXPECT_EQ(controller.UseDeadline(), c.expected) << c.mask << " " << c.mode << " " << c.value;
    }
}
} // namespace
