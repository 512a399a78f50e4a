// The simulated camera's PSYS device: the control interface the driver exposes for the processing system.
// Every request arrives as a method of the PSYS method set with a 4,984-byte block (fd at 0, the request's
// argument at 48, the reply in the same place). It hands out fds and device buffers, checks every fd and
// size it is given against what it handed out, and keeps a log of every request for the tests.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include <platform/com.h>
#include <platform/ks.h>
#include <platform/sync.h>

namespace orvex::sim
{
// {3C16FB56-E90B-4C4E-842A-983607E2D375}
constexpr GUID kPsysMethodSet = {0x3C16FB56, 0xE90B, 0x4C4E, {0x84, 0x2A, 0x98, 0x36, 0x07, 0xE2, 0xD3, 0x75}};

constexpr uint32_t kPsysBlockSize = 4984;
constexpr uint32_t kPsysArgumentOffset = 48;
constexpr uint8_t kPsysDeviceId = 254;
constexpr char kPsysDeviceModel[] = "zeb6";
// The largest buffer the device allocates or wraps.
constexpr uint32_t kPsysMaxBufferSize = 256u << 20;

enum PsysRequest : uint32_t
{
    kPsysCapabilities = 1,
    kPsysBufferAllocate = 2,
    kPsysBufferFree = 3,
    kPsysBufferMap = 4,
    kPsysBufferUnmap = 5,
    kPsysCommandQueue = 6,
    kPsysCommandCancel = 7,
    kPsysCommandDestroy = 8,
    kPsysManifest = 10,
    kPsysOpen = 12,
    kPsysClose = 13,
};

// The I/O control code of a request number, as the OS layer derives the number from it.
constexpr uint32_t PsysRequestCode(uint32_t request)
{
    return 0x90000000u | ((request + 0xB00u) << 2);
}
// Argument bytes the device reads and answers for a request; 0 for requests without argument.
uint32_t PsysArgumentSize(uint32_t request);

struct PsysRequestRecord
{
    uint32_t request;
    uint32_t code;
    uint64_t fd;
    std::vector<uint8_t> argument; // as it arrived
    std::vector<uint8_t> reply;    // as it went back (empty when refused)
    HRESULT result;
};

class PsysDevice final : public IKsControl
{
  public:
    static ComPtr<PsysDevice> Create();

    // IUnknown
    STDMETHOD(QueryInterface)(REFIID riid, void **object) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;

    // IKsControl: properties and events are not served by the PSYS device.
    STDMETHOD(KsProperty)
    (PKSPROPERTY property, ULONG propertyLength, LPVOID propertyData, ULONG dataLength, ULONG *bytesReturned) override;
    STDMETHOD(KsMethod)
    (PKSMETHOD method, ULONG methodLength, LPVOID methodData, ULONG dataLength, ULONG *bytesReturned) override;
    STDMETHOD(KsEvent)
    (PKSEVENT event, ULONG eventLength, LPVOID eventData, ULONG dataLength, ULONG *bytesReturned) override;

    // The fd the OS layer uses for the device before it has one of its own: the interface address.
    uint64_t DeviceKey() const;

    std::vector<PsysRequestRecord> Requests() const;
    void ClearRequests();
    size_t OpenFdCount() const;
    size_t BufferCount() const;

    // Test knobs: the next request of that number fails with the given result; the next open answers the given fd.
    void FailNext(uint32_t request, HRESULT result);
    void AnswerNextOpenWith(uint64_t fd);

  private:
    struct Buffer
    {
        uint32_t size;
        uint32_t flags;
        uint64_t buffer_id;
        uint64_t kernel_address;
        uint64_t device_address;
        uint8_t *memory; // the caller's memory or ours
        bool owned;
        bool mapped;
    };

    PsysDevice() = default;
    ~PsysDevice();
    PsysDevice(const PsysDevice &) = delete;
    PsysDevice &operator=(const PsysDevice &) = delete;

    // Under the lock.
    HRESULT Serve(uint32_t request, uint64_t fd, uint8_t *argument);
    HRESULT Capabilities(uint8_t *argument);
    HRESULT Allocate(uint8_t *argument);
    HRESULT Free(uint8_t *argument);
    HRESULT Map(uint8_t *argument);
    HRESULT Unmap(uint8_t *argument);
    Buffer *FindBuffer(const uint8_t *argument);
    bool KnownFd(uint64_t fd) const;

    volatile ULONG m_references = 1;
    mutable std::mutex m_lock;
    std::vector<uint64_t> m_fds;
    std::map<uint64_t, Buffer> m_buffers; // by buffer fd
    std::vector<PsysRequestRecord> m_requests;
    uint64_t m_next_buffer_id = 1;
    uint64_t m_next_device_address = 0x10000000;
    std::map<uint32_t, HRESULT> m_failures;
    uint64_t m_next_open_fd = 0;
};
} // namespace orvex::sim
