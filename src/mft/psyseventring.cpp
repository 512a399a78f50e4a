#include "mft/psyseventring.h"

#include <cstring>

#include <platform/ks.h>
#include <platform/sync.h>

#include "cipr/ka_cipr_command_table.h"
#include "cipr/ka_cipr_device.h"
#include "common/Tracing.h"
#include "common/bytefields.h"
#include "hal/HalCommand.h"

namespace
{
constexpr uint32_t kToken = 16;
constexpr uint32_t kCommandReference = 24;
constexpr uint32_t kSemaphore = 48;
constexpr uint32_t kValid = 72;
constexpr uint32_t kRingRequestCode = PSYS_EVENT_RING_REQUEST;
constexpr uint32_t kRingRequestSize = PSYS_EVENT_RING_REQUEST_SIZE;
constexpr GUID kCompletionEventSet = PSYS_COMPLETION_EVENT_SET;

template <class T> T load(const uint8_t *base, size_t offset)
{
    return LoadField<T>(base, offset);
}
} // namespace

uint32_t PsysEventRingWalk(uint8_t *ring, uint64_t entries, uint32_t *next_index)
{
    return PsysEventRingWalk(ring, entries, next_index, ka_cipr_get_event_map());
}

uint32_t PsysEventRingWalk(uint8_t *ring, uint64_t entries, uint32_t *next_index, ka_cipr_event_map *map)
{
    if (ring == nullptr || next_index == nullptr || entries < PSYS_EVENT_RING_ENTRIES || map == nullptr)
        return 0;
    uint32_t taken = 0;
    uint32_t index = *next_index % PSYS_EVENT_RING_ENTRIES;
    // At most one lap: a driver that keeps marking records valid cannot hold the walk forever.
    while (taken < PSYS_EVENT_RING_ENTRIES)
    {
        uint8_t *record = ring + index * PSYS_EVENT_RING_RECORD_SIZE;
        auto *valid = reinterpret_cast<std::atomic<uint32_t> *>(record + kValid);
        if (valid->load(std::memory_order_acquire) == 0)
            break;
        uint64_t reference = load<uint64_t>(record, kCommandReference);
        // A record marked valid before its reference landed gets a short grace; after that it is consumed rather
        // than holding back every completion behind it.
        for (uint32_t retry = 0; reference == 0 && retry < PSYS_EVENT_RING_HALF_WRITTEN_RETRIES; ++retry)
        {
            std::this_thread::yield();
            reference = load<uint64_t>(record, kCommandReference);
        }
        const uint64_t token = load<uint64_t>(record, kToken);
        ka_cipr_queued_command command{};
        if (reference == 0)
            DmftTrace(DMFT_TRACE_ERROR, "PsysEventRingWalk record %u valid without a command reference; consumed",
                      index);
        else if (!ka_cipr_command_table_take(token, load<uint64_t>(record, kSemaphore), &command))
            DmftTrace(DMFT_TRACE_ERROR, "PsysEventRingWalk record %u token 0x%llx names no queued command; consumed",
                      index, static_cast<unsigned long long>(token));
        else if (command.owner != nullptr)
        {
            // A pass-through caller's command: the caller takes its token from its own map. Its wait object is
            // the caller's value, not a handle of this process, so nothing is released for it.
            if (!ka_cipr_event_map_add(command.owner, command.semaphore, token))
                DmftTrace(DMFT_TRACE_ERROR, "PsysEventRingWalk caller token 0x%llx not filed",
                          static_cast<unsigned long long>(token));
        }
        else
        {
            // The token goes in unchanged (its high half is the device's error word) before the semaphore is
            // released: the waiter looks for it once it wakes.
            if (!ka_cipr_event_map_add(map, command.semaphore, token))
                DmftTrace(DMFT_TRACE_ERROR, "PsysEventRingWalk token 0x%llx not filed",
                          static_cast<unsigned long long>(token));
            // The command moves on to the stage whose run waits for this completion.
            zeb6_HalCommandStageDone(reinterpret_cast<void *>(static_cast<uintptr_t>(command.host_command)), index);
            if (command.semaphore != 0)
                ReleaseSemaphore(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(command.semaphore)), 1, nullptr);
        }
        valid->store(0, std::memory_order_release);
        index = (index + 1) % PSYS_EVENT_RING_ENTRIES;
        ++taken;
    }
    *next_index = index;
    return taken;
}

CPsysEventPump::~CPsysEventPump()
{
    Stop();
}

HRESULT RegisterPsysCompletionEvent(IKsControl *device, HANDLE event)
{
    KSEVENT request{};
    request.Set = kCompletionEventSet;
    request.Id = 0;
    request.Flags = KSEVENT_TYPE_ENABLE;
    KSEVENTDATA data{};
    data.NotificationType = KSEVENTF_EVENT_HANDLE;
    data.EventHandle.Event = event;
    ULONG returned = 0;
    return device->KsEvent(&request, sizeof(request), &data, sizeof(data), &returned);
}

HRESULT CPsysEventPump::Start(IKsControl *device, uint64_t fd)
{
    if (device == nullptr || m_thread.joinable())
        return E_INVALIDARG;
    uint8_t answer[kRingRequestSize] = {};
    if (ka_cipr_ioctl(fd, kRingRequestCode, answer) != 0)
        return E_FAIL;
    m_ring = reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(load<uint64_t>(answer, 0)));
    m_entries = load<uint64_t>(answer, 8);
    if (m_ring == nullptr || m_entries < PSYS_EVENT_RING_ENTRIES)
        return E_FAIL;
    m_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (m_event == nullptr)
        return E_OUTOFMEMORY;
    HRESULT hr = RegisterPsysCompletionEvent(device, m_event);
    if (FAILED(hr))
    {
        CloseHandle(m_event);
        m_event = nullptr;
        return hr;
    }
    m_device = device;
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
    return S_OK;
}

void CPsysEventPump::Stop()
{
    if (!m_thread.joinable())
        return;
    m_stop = true;
    SetEvent(m_event);
    m_thread.join();
    KSEVENT event{};
    event.Set = kCompletionEventSet;
    ULONG returned = 0;
    m_device->KsEvent(&event, sizeof(event), nullptr, 0, &returned);
    CloseHandle(m_event);
    m_event = nullptr;
}

void CPsysEventPump::Run()
{
    while (!m_stop)
    {
        // A short wait also picks up records whose event was set before the previous walk ended.
        WaitForSingleObject(m_event, 5);
        m_taken += PsysEventRingWalk(m_ring, m_entries, &m_next_index);
    }
}
