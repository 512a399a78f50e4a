// The Device MFT's side of the PSYS completion hand-over: the walk over the completion ring the driver shares
// with it, and a pump that runs the walk on its own thread whenever the driver sets the shared event (for
// hosts that drive pipes without the transform's waiting work item).
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include <platform/types.h>

struct ka_cipr_event_map;

struct IKsControl;

constexpr uint32_t PSYS_EVENT_RING_ENTRIES = 32;
constexpr uint32_t PSYS_EVENT_RING_RECORD_SIZE = 80;
// The HAL command the completed PSYS command was queued for (the command's last word, echoed by the driver).
constexpr uint32_t PSYS_EVENT_RING_HAL_COMMAND = 32;
// PSYS request 26: the driver answers the shared ring's address and entry count (two 64-bit words).
constexpr uint32_t PSYS_EVENT_RING_REQUEST = 0x90002C68;
constexpr uint32_t PSYS_EVENT_RING_REQUEST_SIZE = 16;
// The driver's completion event set: {FB73F650-4E93-40AF-A6A8-1F118F807425}.
constexpr GUID PSYS_COMPLETION_EVENT_SET = {
    0xFB73F650, 0x4E93, 0x40AF, {0xA6, 0xA8, 0x1F, 0x11, 0x8F, 0x80, 0x74, 0x25}};

// How often the walk re-reads a valid record whose command reference is still 0 before consuming it.
constexpr uint32_t PSYS_EVENT_RING_HALF_WRITTEN_RETRIES = 64;

// From *next_index, while the record's valid word is set: looks the record's token up among the commands the host
// queued; for a known one files {semaphore, token} in the process-wide PSYS event map, hands the command its stage
// completion and releases its semaphore by one, all taken from the host's own table. Unknown tokens and records
// left without a reference are consumed and traced. Clears the valid word and advances the index modulo 32.
// Returns the number of records consumed; 0 for a ring of fewer than 32 entries.
uint32_t PsysEventRingWalk(uint8_t *ring, uint64_t entries, uint32_t *next_index);
// The same, filing the host's tokens in `map`.
uint32_t PsysEventRingWalk(uint8_t *ring, uint64_t entries, uint32_t *next_index, ka_cipr_event_map *map);

// Asks the driver to set `event` whenever it files a completion in the ring.
HRESULT RegisterPsysCompletionEvent(IKsControl *device, HANDLE event);

// Asks the driver for the ring (request 26 on the fd), registers a shared event with it and walks the ring on a
// thread of its own each time the event is set.
class CPsysEventPump
{
  public:
    CPsysEventPump() = default;
    ~CPsysEventPump();
    CPsysEventPump(const CPsysEventPump &) = delete;
    CPsysEventPump &operator=(const CPsysEventPump &) = delete;

    HRESULT Start(IKsControl *device, uint64_t fd);
    void Stop();
    uint64_t Taken() const
    {
        return m_taken.load();
    }

  private:
    void Run();

    uint8_t *m_ring = nullptr;
    uint64_t m_entries = 0;
    uint32_t m_next_index = 1;
    HANDLE m_event = nullptr;
    IKsControl *m_device = nullptr;
    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_taken{0};
    std::thread m_thread;
};
