// The transform's wait on the driver's completion ring: armed when the PSYS device opens with the shared event
// on, each completion filed and the wait re-armed.
#include "cipr/ka_cipr_command_table.h"
#include "cipr/ka_cipr_device.h"
#include "mft/dmftglobals.h"
#include "mft/multipinmft.h"
#include "mft/psyseventring.h"

#include <platform/ks.h>
#include <platform/sync.h>
#include <platform/trace.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

class EventMft : public CMultipinMft
{
  public:
    using CMultipinMft::CreatePsysUseCase;
    using CMultipinMft::m_ikscontrol;
    using CMultipinMft::m_psysRequest22;
    using CMultipinMft::m_settings;
};

// A PSYS driver that opens one fd, shares a ring of 32 records and keeps the event the host registers.
class RingDriver final : public IKsControl
{
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IKsControl)
        {
            *ppv = static_cast<IKsControl *>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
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
    STDMETHODIMP KsProperty(PKSPROPERTY, ULONG, LPVOID, ULONG, ULONG *) override
    {
        return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    }
    STDMETHODIMP KsMethod(PKSMETHOD method, ULONG, LPVOID data, ULONG length, ULONG *returned) override
    {
        if (method->Set != KA_CIPR_PSYS_METHOD_SET || length < KA_CIPR_REQUEST_BLOCK_SIZE)
            return E_INVALIDARG;
        BYTE *argument = static_cast<BYTE *>(data) + KA_CIPR_REQUEST_ARGUMENT_OFFSET;
        const UINT64 fd = 0x51, address = reinterpret_cast<UINT64>(ring.data()), count = shareRing ? 32 : 0;
        switch (method->Id)
        {
        case 12:
            if (refuseOpen)
                return HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);
            std::memcpy(argument, &fd, 8);
            break;
        case 13:
        case 22:
            break;
        case 26:
            std::memcpy(argument, &address, 8);
            std::memcpy(argument + 8, &count, 8);
            break;
        default:
            return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
        }
        *returned = length;
        return S_OK;
    }
    STDMETHODIMP KsEvent(PKSEVENT event, ULONG, LPVOID data, ULONG, ULONG *) override
    {
        if (event->Set == PSYS_COMPLETION_EVENT_SET && event->Flags == KSEVENT_TYPE_ENABLE)
            registered = static_cast<KSEVENTDATA *>(data)->EventHandle.Event;
        return S_OK;
    }
    // Files a completed command in ring record `index` and signals the host; the host's queue side is played by
    // filing the command in its table first.
    void Complete(uint32_t index, UINT64 token, HANDLE semaphore)
    {
        BYTE *record = ring.data() + index * PSYS_EVENT_RING_RECORD_SIZE;
        const UINT64 reference = 0x77, handle = reinterpret_cast<UINT64>(semaphore);
        const ka_cipr_queued_command queued{handle, 0};
        ka_cipr_command_table_add(static_cast<UINT32>(token), &queued);
        const UINT32 valid = 1;
        std::memcpy(record + 16, &token, 8);
        std::memcpy(record + 24, &reference, 8);
        std::memcpy(record + 48, &handle, 8);
        std::memcpy(record + 72, &valid, 4);
        SetEvent(registered);
    }
    std::vector<BYTE> ring = std::vector<BYTE>(PSYS_EVENT_RING_ENTRIES * PSYS_EVENT_RING_RECORD_SIZE, 0);
    bool shareRing = true;
    bool refuseOpen = false;
    HANDLE registered = nullptr;
    ULONG refs = 1;
};

bool WaitFor(const EventMft *mft, UINT64 taken)
{
    for (int i = 0; i < 300 && mft->GetPsysEventsTaken() < taken; ++i)
        Sleep(10);
    return mft->GetPsysEventsTaken() == taken;
}

TEST(PsysEventWait, CompletionsAreTakenAndTheWaitReArmed)
{
    RingDriver driver;
    EventMft *mft = new EventMft();
    mft->AddRef();
    mft->m_settings.enableSharedEvent = 1;
    mft->m_ikscontrol = &driver;
    ASSERT_EQ(S_OK, mft->CreatePsysUseCase(&driver));
    ASSERT_TRUE(mft->IsPsysEventArmed());
    ASSERT_NE(nullptr, driver.registered);

    HANDLE semaphore = CreateSemaphoreW(nullptr, 0, 8, nullptr);
    driver.Complete(1, 0xA1, semaphore);
    EXPECT_TRUE(WaitFor(mft, 1));
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(semaphore, 1000)) << "released once";
    EXPECT_EQ(0xA1u, ka_cipr_event_map_take(ka_cipr_get_event_map(), reinterpret_cast<UINT64>(semaphore)));
    driver.Complete(2, 0xA2, semaphore);
    EXPECT_TRUE(WaitFor(mft, 2)) << "the wait was armed again";
    mft->m_ikscontrol.Reset();
    mft->Release();
    CloseHandle(semaphore);
}

// Without the shared event, or when the driver shares no ring, nothing waits and the device still opens.
TEST(PsysEventWait, NothingArmedWithoutTheSettingOrARing)
{
    for (bool setting : {false, true})
    {
        RingDriver driver;
        driver.shareRing = !setting;
        EventMft *mft = new EventMft();
        mft->AddRef();
        mft->m_settings.enableSharedEvent = setting ? 1 : 0;
        mft->m_ikscontrol = &driver;
        EXPECT_EQ(S_OK, mft->CreatePsysUseCase(&driver));
        EXPECT_FALSE(mft->IsPsysEventArmed());
        EXPECT_EQ(nullptr, driver.registered);
        mft->m_ikscontrol.Reset();
        mft->Release();
    }
}

// A PSYS device that does not open leaves the transform without one, not uninitialised: nothing is armed, the
// request-22 values stay 1 and the next call opens the device.
TEST(PsysEventWait, ADeviceThatDoesNotOpenLeavesTheTransformWithoutOne)
{
    RingDriver driver;
    driver.refuseOpen = true;
    EventMft *mft = new EventMft();
    mft->AddRef();
    mft->m_settings.enableSharedEvent = 1;
    mft->m_ikscontrol = &driver;
    EXPECT_EQ(S_OK, mft->CreatePsysUseCase(&driver));
    EXPECT_EQ(0u, mft->GetPsysDeviceHandle());
    EXPECT_FALSE(mft->IsPsysEventArmed());
    EXPECT_EQ(nullptr, driver.registered);
    EXPECT_EQ(1u, mft->m_psysRequest22[0]);
    EXPECT_EQ(1u, mft->m_psysRequest22[1]);
    driver.refuseOpen = false;
    EXPECT_EQ(S_OK, mft->CreatePsysUseCase(&driver));
    EXPECT_NE(0u, mft->GetPsysDeviceHandle());
    EXPECT_TRUE(mft->IsPsysEventArmed());
    mft->m_ikscontrol.Reset();
    mft->Release();
}

} // namespace

namespace
{
// A transform in deadline-driven mode whose PSYS device opened on `driver`, the newest input at `latestInput`; null
// when the device did not open.
EventMft *OpenDeadlineDriven(RingDriver &driver, UINT64 latestInput)
{
    DmftGlobals().enableDeadlineDriven = 0x8;
    g_latestInputTime = latestInput;
    EventMft *mft = new EventMft();
    mft->AddRef();
    mft->m_settings.enableSharedEvent = 1;
    mft->m_ikscontrol = &driver;
    if (FAILED(mft->CreatePsysUseCase(&driver)))
    {
        mft->m_ikscontrol.Reset();
        mft->Release();
        return nullptr;
    }
    return mft;
}

void CloseDeadlineDriven(EventMft *mft)
{
    mft->m_ikscontrol.Reset();
    mft->Release();
    DmftGlobals().enableDeadlineDriven = 0;
}

// The work queues' deadlines, oldest first.
std::vector<OrvexRtwqDeadline> Deadlines()
{
    std::vector<OrvexRtwqDeadline> deadlines(OrvexRtwqGetDeadlines(nullptr, 0) + 4);
    deadlines.resize(OrvexRtwqGetDeadlines(deadlines.data(), static_cast<DWORD>(deadlines.size())));
    return deadlines;
}

// Holds the walking thread for a while each time the walk traces the deadline it set, so the walk is caught between
// setting the new deadline and cancelling the old one, still marked long-running.
void HoldTheWalkAtItsDeadline(const ORVEX_TRACE_RECORD *record, void *)
{
    if (std::strstr(record->text, "OnPsysEventAsyncCb deadline") != nullptr)
        Sleep(150);
}

struct WalkHeldAtItsDeadline
{
    WalkHeldAtItsDeadline() : level(OrvexTraceGetLevel())
    {
        OrvexTraceSetLevel(TRACE_LEVEL_VERBOSE);
        OrvexTraceSetSink(&HoldTheWalkAtItsDeadline, nullptr);
    }
    ~WalkHeldAtItsDeadline()
    {
        OrvexTraceSetSink(nullptr, nullptr);
        OrvexTraceSetLevel(level);
    }
    const UCHAR level;
};
} // namespace

// Deadline-driven mode: each completion walk leaves one deadline 92.2 ms after the newest input, replacing the last.
TEST(PsysEventWait, DeadlineDrivenModeKeepsOneDeadline)
{
    RingDriver driver;
    EventMft *mft = OpenDeadlineDriven(driver, 1000000);
    ASSERT_NE(nullptr, mft);
    const size_t before = Deadlines().size();
    HANDLE semaphore = CreateSemaphoreW(nullptr, 0, 8, nullptr);
    driver.Complete(1, 0xB1, semaphore);
    ASSERT_TRUE(WaitFor(mft, 1));
    driver.Complete(2, 0xB2, semaphore);
    ASSERT_TRUE(WaitFor(mft, 2));
    // The count grows during the walk; the deadline and the end of the long-running mark follow it.
    for (int i = 0; i < 300 && (OrvexRtwqIsLongRunning(mft->GetWorkQueueId()) || Deadlines().size() != before + 1); ++i)
        Sleep(10);
    const std::vector<OrvexRtwqDeadline> deadlines = Deadlines();
    EXPECT_EQ(before + 1, deadlines.size()) << "the second deadline replaced the first";
    EXPECT_EQ(1000000 + 922000, deadlines.empty() ? 0 : deadlines.back().deadlineInHNS);
    EXPECT_FALSE(OrvexRtwqIsLongRunning(mft->GetWorkQueueId()));
    CloseDeadlineDriven(mft);
    EXPECT_EQ(before, Deadlines().size()) << "the transform cancels its deadline";
    CloseHandle(semaphore);
}

// Once the count says a completion was taken, its walk is over: a waiter that looks at once finds one deadline, the
// newest, and the queue out of long-running mode, however slowly the walk ran.
TEST(PsysEventWait, ACountedCompletionHasItsWalkDone)
{
    const WalkHeldAtItsDeadline held;
    RingDriver driver;
    EventMft *mft = OpenDeadlineDriven(driver, 2000000);
    ASSERT_NE(nullptr, mft);
    const size_t before = Deadlines().size();
    HANDLE semaphore = CreateSemaphoreW(nullptr, 0, 8, nullptr);
    for (UINT64 taken = 1; taken <= 2; ++taken)
    {
        driver.Complete(static_cast<uint32_t>(taken), 0xC0 + taken, semaphore);
        EXPECT_TRUE(WaitFor(mft, taken));
        const std::vector<OrvexRtwqDeadline> deadlines = Deadlines();
        EXPECT_EQ(before + 1, deadlines.size()) << "completion " << taken;
        EXPECT_EQ(2000000 + 922000, deadlines.empty() ? 0 : deadlines.back().deadlineInHNS);
        EXPECT_FALSE(OrvexRtwqIsLongRunning(mft->GetWorkQueueId())) << "completion " << taken;
    }
    CloseDeadlineDriven(mft);
    EXPECT_EQ(before, Deadlines().size());
    CloseHandle(semaphore);
}

// The transform may go while a completion it was told of is still being walked or re-armed: the wait's callback
// outlives it and does nothing once detached.
TEST(PsysEventWait, ReleaseWhileACompletionIsInFlight)
{
    for (int round = 0; round < 40; ++round)
    {
        RingDriver driver;
        EventMft *mft = new EventMft();
        mft->AddRef();
        mft->m_settings.enableSharedEvent = 1;
        mft->m_ikscontrol = &driver;
        ASSERT_EQ(S_OK, mft->CreatePsysUseCase(&driver));
        HANDLE semaphore = CreateSemaphoreW(nullptr, 0, 8, nullptr);
        driver.Complete(1, 0xB0 + round, semaphore);
        if (round % 2 == 1)
            Sleep(round % 4); // sometimes the walk has begun, sometimes not
        mft->m_ikscontrol.Reset();
        mft->Release();
        Sleep(2);
        ka_cipr_event_map_take(ka_cipr_get_event_map(), reinterpret_cast<UINT64>(semaphore));
        CloseHandle(semaphore);
    }
}

namespace
{
DEFINE_GUID(kDriverPrivateSet, 0x8d696b3e, 0xbd2a, 0x4604, 0xaa, 0x4e, 0x20, 0x71, 0x27, 0xaa, 0x55, 0x1a);

// A driver whose answers claim more bytes than the caller's buffer holds.
class OverReportingDriver final : public IKsControl
{
  public:
    STDMETHODIMP QueryInterface(REFIID, void **ppv) override
    {
        *ppv = nullptr;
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
    STDMETHODIMP KsProperty(PKSPROPERTY, ULONG, LPVOID, ULONG length, ULONG *returned) override
    {
        *returned = length + extra;
        return S_OK;
    }
    STDMETHODIMP KsMethod(PKSMETHOD, ULONG, LPVOID, ULONG, ULONG *) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP KsEvent(PKSEVENT, ULONG, LPVOID, ULONG, ULONG *) override
    {
        return E_NOTIMPL;
    }
    ULONG extra = 0;
};
} // namespace

// What the transform passes on from the driver never tells the caller of more bytes than its buffer holds.
TEST(DriverPassThrough, BytesReturnedNeverExceedTheCallersBuffer)
{
    OverReportingDriver driver;
    EventMft *mft = new EventMft();
    mft->AddRef();
    mft->m_ikscontrol = &driver;
    for (ULONG extra : {0u, 1u, 216u})
    {
        driver.extra = extra;
        KSPROPERTY property{};
        property.Set = kDriverPrivateSet;
        property.Id = 3;
        property.Flags = KSPROPERTY_TYPE_GET;
        BYTE data[40] = {};
        ULONG returned = 0;
        EXPECT_EQ(S_OK, mft->KsProperty(&property, sizeof(property), data, sizeof(data), &returned));
        EXPECT_EQ(40u, returned) << extra;
    }
    mft->m_ikscontrol.Reset();
    mft->Release();
}

// The transform files its completions in the one PSYS event map of the process, the OS layer's; a walk given no
// map takes nothing.
TEST(PsysEventMap, TheTransformsMapIsTheProcessOne)
{
    ka_cipr_event_map *map = CMultipinMft::GetPsysEventMap();
    ASSERT_NE(nullptr, map);
    EXPECT_EQ(map, CMultipinMft::GetPsysEventMap());
    EXPECT_EQ(ka_cipr_get_event_map(), map);
    std::vector<uint8_t> ring(PSYS_EVENT_RING_ENTRIES * PSYS_EVENT_RING_RECORD_SIZE, 0);
    uint32_t next = 0;
    EXPECT_EQ(0u, PsysEventRingWalk(ring.data(), PSYS_EVENT_RING_ENTRIES, &next, nullptr));
}
