#include "sim/psys/sim_psys_device.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "psys/psys_process_group.h"
#include "psys/psys_terminal.h"
#include "sim/memory/sim_device_pages.h"
#include "sim/psys/sim_frame_exchange.h"
#include "sim/psys/sim_psys_faults.h"
#include "sim/psys/sim_psys_isp.h"
#include "sim/psys/sim_psys_manifests.h"
#include "sim/sensormodel/sim_cpu.h"
#include "sim/sensormodel/sim_parallel.h"

namespace orvex::sim
{
namespace
{
// The fragments a command's data-in terminal describes (1 for none).
uint32_t FragmentsOf(ka_qmz_terminal *input)
{
    const uint32_t count = input != nullptr ? ka_qmz_data_terminal_get_fragment_count(input) : 0;
    return count != 0 ? count : 1;
}

using ::sim::ThreadCpuNanoseconds;

// Offsets of the buffer block (the argument of allocate, free, map and unmap).
constexpr size_t kKernelAddress = 0;
constexpr size_t kUserAddress = 8;
constexpr size_t kDeviceAddress = 16;
constexpr size_t kSize = 32;
constexpr size_t kFlags = 36;
constexpr size_t kDeviceIdOffset = 40;
constexpr size_t kBufferFd = 48;
constexpr size_t kBufferId = 64;

// Capability block.
constexpr size_t kModelOffset = 24;
constexpr size_t kModelSize = 32;
constexpr size_t kManifestCount = 56;

// Command.
constexpr size_t kCommandWord = 0;
constexpr size_t kCommandHeader = 4;
constexpr size_t kCommandIssueId = 8;
constexpr size_t kCommandBufferCount = 24;
constexpr size_t kCommandBuffers = 32;
constexpr size_t kCommandPgKernel = 4536;
constexpr size_t kCommandPgSize = 4544;
constexpr size_t kCommandTerminalBuffers = 4680;
constexpr uint32_t kCommandSize = 4936;
// The host's last command word comes back in the completion record, so the host reaches its own command.
constexpr size_t kCommandTailWord = 4928;
constexpr uint32_t kPsysRingHostCommand = 32;
constexpr uint32_t kBufferBlockSize = 120;
constexpr uint32_t kMaxBuffers = 32;
constexpr uint32_t kCommandStart = 32;
constexpr uint32_t kCommandStop = 33;

// Manifest request.
constexpr size_t kManifestSize = 24;
constexpr size_t kManifestIndex = 28;
constexpr size_t kManifestAddress = 32;

constexpr uint64_t kKernelBase = 0xFFFFA00000000000ull;
constexpr uint32_t kPageSize = 4096;

// A picture at least this large is copied out in kPsysCopyParts parts at once.
constexpr size_t kPsysSplitCopyBytes = size_t{1} << 20;
constexpr uint32_t kPsysCopyParts = 4;

// Fds and buffer fds are unique in the process, as kernel handles are, so that two devices never answer
// the same number.
std::atomic<uint64_t> g_next_fd{0x1000};

template <class T> T read(const uint8_t *block, size_t offset)
{
    T value;
    std::memcpy(&value, block + offset, sizeof(T));
    return value;
}

template <class T> void write(uint8_t *block, size_t offset, T value)
{
    std::memcpy(block + offset, &value, sizeof(T));
}

// A ring record's valid word, which the host reads and clears from its own thread.
std::atomic<uint32_t> &ValidWord(uint8_t *record)
{
    return *reinterpret_cast<std::atomic<uint32_t> *>(record + kPsysRingValid);
}
} // namespace

uint32_t PsysArgumentSize(uint32_t request)
{
    switch (request)
    {
    case 1:
        return 60;
    case 2:
    case 3:
    case 4:
    case 5:
        return 120;
    case 6:
    case 7:
    case 8:
        return 4936;
    case 9:
        return 576;
    case 10:
    case 11:
        return 40;
    case 12:
    case 13:
        return 48;
    case 14:
        return 24;
    case 15:
        return 8;
    case 20:
        return 56;
    case 21:
    case 22:
    case 23:
        return 4;
    case 24:
        return 12;
    case 25:
        return 40;
    case 26:
        return 16;
    case 27:
        return 4;
    case 28:
        return 1;
    case 29:
        return 36;
    default:
        return 0;
    }
}

PsysDevice::PsysDevice() : m_manifests(PsysBuildManifests())
{
    m_ring = static_cast<uint8_t *>(std::calloc(kPsysRingEntries, kPsysRingRecordSize));
    m_worker = std::thread([this] { Worker(); });
    m_worker_clocked = pthread_getcpuclockid(m_worker.native_handle(), &m_worker_clock) == 0;
}

uint64_t PsysDevice::WorkerCpuNanoseconds() const
{
    timespec ts{};
    if (!m_worker_clocked || clock_gettime(m_worker_clock, &ts) != 0)
        return 0;
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

ComPtr<PsysDevice> PsysDevice::Create()
{
    ComPtr<PsysDevice> device;
    device.Attach(new (std::nothrow) PsysDevice());
    return device;
}

PsysDevice::~PsysDevice()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_worker.join();
    std::free(m_ring);
    if (m_request_bytes != nullptr)
        ::sim::FreeDevicePages(m_request_bytes, kPsysRequestLogBytes);
    for (auto &[fd, buffer] : m_buffers)
        if (buffer.owned)
            ::sim::FreeDevicePages(buffer.memory, buffer.size);
}

STDMETHODIMP PsysDevice::QueryInterface(REFIID riid, void **object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IKsControl))
    {
        *object = static_cast<IKsControl *>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) PsysDevice::AddRef()
{
    return InterlockedIncrement(&m_references);
}

STDMETHODIMP_(ULONG) PsysDevice::Release()
{
    ULONG count = InterlockedDecrement(&m_references);
    if (count == 0)
        delete this;
    return count;
}

STDMETHODIMP PsysDevice::KsProperty(PKSPROPERTY, ULONG, LPVOID, ULONG, ULONG *bytesReturned)
{
    if (bytesReturned != nullptr)
        *bytesReturned = 0;
    return HRESULT_FROM_WIN32(ERROR_SET_NOT_FOUND);
}

STDMETHODIMP PsysDevice::KsEvent(PKSEVENT event, ULONG eventLength, LPVOID eventData, ULONG dataLength,
                                 ULONG *bytesReturned)
{
    if (bytesReturned != nullptr)
        *bytesReturned = 0;
    if (event == nullptr || eventLength < sizeof(KSEVENT))
        return E_INVALIDARG;
    if (event->Set != kPsysCompletionEventSet || event->Id != 0)
        return HRESULT_FROM_WIN32(ERROR_SET_NOT_FOUND);
    std::lock_guard<std::mutex> guard(m_lock);
    if ((event->Flags & KSEVENT_TYPE_ENABLE) == 0)
    {
        // Any other call disables the registration.
        m_event = nullptr;
        return S_OK;
    }
    if (eventData == nullptr || dataLength < sizeof(KSEVENTDATA))
        return E_INVALIDARG;
    const auto *data = static_cast<const KSEVENTDATA *>(eventData);
    if (data->NotificationType != KSEVENTF_EVENT_HANDLE || data->EventHandle.Event == nullptr)
        return E_INVALIDARG;
    m_event = data->EventHandle.Event;
    return S_OK;
}

uint64_t PsysDevice::DeviceKey() const
{
    return reinterpret_cast<uintptr_t>(static_cast<const IKsControl *>(this));
}

STDMETHODIMP PsysDevice::KsMethod(PKSMETHOD method, ULONG methodLength, LPVOID methodData, ULONG dataLength,
                                  ULONG *bytesReturned)
{
    if (bytesReturned != nullptr)
        *bytesReturned = 0;
    if (HRESULT removed = S_OK; SimPsysRemoved(&removed))
        return removed;
    if (method == nullptr || methodLength < sizeof(KSMETHOD))
        return E_INVALIDARG;
    if (method->Set == kPsysControlInitMethodSet && (method->Flags & KSMETHOD_TYPE_SEND) != 0)
        return ControlInit(method->Id, methodData, dataLength);
    if (method->Set != kPsysMethodSet)
        return HRESULT_FROM_WIN32(ERROR_SET_NOT_FOUND);
    if ((method->Flags & KSMETHOD_TYPE_SEND) == 0)
        return E_INVALIDARG;
    if (methodData == nullptr || dataLength != kPsysBlockSize)
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);

    auto *block = static_cast<uint8_t *>(methodData);
    uint8_t *argument = block + kPsysArgumentOffset;
    uint32_t request = method->Id;
    uint32_t size = PsysArgumentSize(request);

    std::lock_guard<std::mutex> guard(m_lock);
    const uint64_t fd = read<uint64_t>(block, 0);
    std::memcpy(m_request_argument.data(), argument, size);
    HRESULT hr = S_OK;
    auto failure = m_failures.find(request);
    if (failure != m_failures.end())
    {
        hr = failure->second;
        m_failures.erase(failure);
    }
    else
        hr = Serve(request, fd, argument);
    if (SUCCEEDED(hr) && bytesReturned != nullptr)
        *bytesReturned = kPsysBlockSize;
    Log(request, PsysRequestCode(request), fd, m_request_argument.data(), size, argument, SUCCEEDED(hr) ? size : 0, hr);
    return hr;
}

bool PsysDevice::KnownFd(uint64_t fd) const
{
    return fd == DeviceKey() || std::find(m_fds.begin(), m_fds.end(), fd) != m_fds.end();
}

HRESULT PsysDevice::Serve(uint32_t request, uint64_t fd, uint8_t *argument)
{
    if (!KnownFd(fd))
        return HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE);
    switch (request)
    {
    case kPsysOpen: {
        uint64_t opened = m_next_open_fd != 0 ? m_next_open_fd : g_next_fd.fetch_add(1);
        m_next_open_fd = 0;
        std::memset(argument, 0, PsysArgumentSize(request));
        write<uint64_t>(argument, 0, opened);
        m_fds.push_back(opened);
        return S_OK;
    }
    case kPsysClose: {
        uint64_t closed = read<uint64_t>(argument, 0);
        auto it = std::find(m_fds.begin(), m_fds.end(), closed);
        if (it == m_fds.end())
            return HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE);
        m_fds.erase(it);
        return S_OK;
    }
    case kPsysCapabilities:
        return Capabilities(argument);
    case kPsysBufferAllocate:
        return Allocate(argument);
    case kPsysBufferFree:
        return Free(argument);
    case kPsysBufferMap:
        return Map(argument);
    case kPsysBufferUnmap:
        return Unmap(argument);
    case kPsysManifest:
        return Manifest(argument);
    case kPsysCommandQueue:
        return Queue(argument);
    case kPsysCommandCancel:
        return Cancel(argument);
    case kPsysCommandDestroy:
        return Forget(argument);
    case kPsysCompletionRing:
        std::memset(argument, 0, PsysArgumentSize(request));
        if (m_ring == nullptr)
            return S_OK;
        write<uint64_t>(argument, 0, reinterpret_cast<uintptr_t>(m_ring));
        write<uint64_t>(argument, 8, kPsysRingEntries);
        return S_OK;
    case 14:
    case 16:
    case 17:
    case 18:
    case 19:
    case 21:
    case 22:
    case 23:
    case 25:
    case 27:
    case 28:
    case 29:
        return S_OK;
    default:
        return E_NOTIMPL;
    }
}

HRESULT PsysDevice::Capabilities(uint8_t *argument)
{
    std::memset(argument, 0, PsysArgumentSize(kPsysCapabilities));
    // Driver fields: interface version and the device's page size.
    write<uint32_t>(argument, 0, 1);
    write<uint32_t>(argument, 4, kPageSize);
    std::memcpy(argument + kModelOffset, kPsysDeviceModel, std::min(sizeof(kPsysDeviceModel), kModelSize));
    write<uint32_t>(argument, kManifestCount, static_cast<uint32_t>(m_manifests.size()));
    return S_OK;
}

PsysDevice::Buffer *PsysDevice::FindBuffer(const uint8_t *argument)
{
    auto it = m_buffers.find(read<uint64_t>(argument, kBufferFd));
    if (it == m_buffers.end())
        return nullptr;
    uint32_t size = read<uint32_t>(argument, kSize);
    // A size other than the one allocated names memory the device never handed out.
    if (size != it->second.size)
        return nullptr;
    return &it->second;
}

HRESULT PsysDevice::Allocate(uint8_t *argument)
{
    uint32_t size = read<uint32_t>(argument, kSize);
    if (size == 0 || size > kPsysMaxBufferSize)
        return E_INVALIDARG;
    // A buffer fd in the request names a buffer already allocated; the device never reuses one.
    if (read<uint64_t>(argument, kBufferFd) != 0)
        return E_INVALIDARG;
    uint64_t user = read<uint64_t>(argument, kUserAddress);
    Buffer buffer{};
    buffer.size = size;
    buffer.flags = read<uint32_t>(argument, kFlags);
    if (user != 0)
        buffer.memory = reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(user));
    else
    {
        buffer.memory = ::sim::DevicePages(size);
        if (buffer.memory == nullptr)
            return E_OUTOFMEMORY;
        buffer.owned = true;
    }
    buffer.buffer_id = m_next_buffer_id++;
    buffer.kernel_address = kKernelBase + (buffer.buffer_id << 32);
    buffer.device_address = m_next_device_address;
    m_next_device_address += (static_cast<uint64_t>(size) + kPageSize - 1) / kPageSize * kPageSize;
    uint64_t buffer_fd = g_next_fd.fetch_add(1);
    m_buffers.emplace(buffer_fd, buffer);

    write<uint64_t>(argument, kKernelAddress, buffer.kernel_address);
    // Memory of our own gets a CPU address only once it is mapped.
    write<uint64_t>(argument, kUserAddress, buffer.owned ? 0 : user);
    write<uint64_t>(argument, kDeviceAddress, buffer.device_address);
    write<uint8_t>(argument, kDeviceIdOffset, kPsysDeviceId);
    write<uint64_t>(argument, kBufferFd, buffer_fd);
    write<uint64_t>(argument, kBufferId, buffer.buffer_id);
    return S_OK;
}

HRESULT PsysDevice::Free(uint8_t *argument)
{
    Buffer *buffer = FindBuffer(argument);
    if (buffer == nullptr)
        return HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE);
    if (buffer->owned)
        ::sim::FreeDevicePages(buffer->memory, buffer->size);
    m_raw_of.erase(buffer->memory);
    m_buffers.erase(read<uint64_t>(argument, kBufferFd));
    uint32_t size = read<uint32_t>(argument, kSize);
    uint32_t flags = read<uint32_t>(argument, kFlags);
    std::memset(argument, 0, PsysArgumentSize(kPsysBufferFree));
    write<uint32_t>(argument, kSize, size);
    write<uint32_t>(argument, kFlags, flags);
    return S_OK;
}

HRESULT PsysDevice::Map(uint8_t *argument)
{
    Buffer *buffer = FindBuffer(argument);
    if (buffer == nullptr)
        return HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE);
    buffer->mapped = true;
    write<uint64_t>(argument, kKernelAddress, buffer->kernel_address);
    write<uint64_t>(argument, kUserAddress, reinterpret_cast<uintptr_t>(buffer->memory));
    write<uint64_t>(argument, kDeviceAddress, buffer->device_address);
    write<uint64_t>(argument, kBufferId, buffer->buffer_id);
    return S_OK;
}

HRESULT PsysDevice::Unmap(uint8_t *argument)
{
    Buffer *buffer = FindBuffer(argument);
    if (buffer == nullptr || !buffer->mapped)
        return HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE);
    buffer->mapped = false;
    write<uint64_t>(argument, kKernelAddress, buffer->kernel_address);
    write<uint64_t>(argument, kUserAddress, 0);
    write<uint64_t>(argument, kDeviceAddress, buffer->device_address);
    return S_OK;
}

std::vector<PsysRequestRecord> PsysDevice::Requests() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<PsysRequestRecord> records;
    records.reserve(m_request_count);
    for (size_t i = 0; i < m_request_count; ++i)
    {
        const LoggedRequest &r = m_requests[(m_request_first + i) % kPsysRequestLogLimit];
        const uint8_t *bytes = m_request_bytes + r.at;
        records.push_back({r.request, r.code, r.fd, std::vector<uint8_t>(bytes, bytes + r.argumentSize),
                           std::vector<uint8_t>(bytes + r.argumentSize, bytes + r.argumentSize + r.replySize),
                           r.result});
    }
    return records;
}

void PsysDevice::Log(uint32_t request, uint32_t code, uint64_t fd, const uint8_t *argument, uint32_t argumentSize,
                     const uint8_t *reply, uint32_t replySize, HRESULT result)
{
    const size_t size = size_t{argumentSize} + replySize;
    if (m_request_bytes == nullptr)
        m_request_bytes = ::sim::DevicePages(kPsysRequestLogBytes);
    if (m_request_bytes == nullptr || size > kPsysRequestLogBytes)
        return;
    // The bytes go at the head, or at the beginning when they do not fit before the end. Records of this lap lie
    // before the head, those of the lap before it from the head on. The stretch the new bytes pass over holds, in
    // order, the oldest records of the lap before (and, when the bytes wrap, the start of this lap): those are
    // dropped first, oldest first. A record without bytes is placed by its lap, not only by its offset.
    const size_t head = m_request_head;
    const bool wraps = head + size > kPsysRequestLogBytes;
    const size_t at = wraps ? 0 : head;
    while (m_request_count > 0)
    {
        const LoggedRequest &oldest = m_requests[m_request_first];
        const bool previousLap = oldest.lap != m_request_lap;
        const bool passedOver = wraps ? (previousLap || oldest.at < size) : (previousLap && oldest.at < head + size);
        if (!passedOver && m_request_count < kPsysRequestLogLimit)
            break;
        m_request_first = (m_request_first + 1) % kPsysRequestLogLimit;
        --m_request_count;
    }
    if (wraps)
        ++m_request_lap;
    std::memcpy(m_request_bytes + at, argument, argumentSize);
    if (replySize != 0)
        std::memcpy(m_request_bytes + at + argumentSize, reply, replySize);
    m_requests[(m_request_first + m_request_count) % kPsysRequestLogLimit] = {
        request, code, fd, at, m_request_lap, argumentSize, replySize, result};
    ++m_request_count;
    m_request_head = at + size;
}

void PsysDevice::ClearRequests()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_request_first = m_request_count = 0;
    m_request_head = 0;
    m_request_lap = 0;
}

size_t PsysDevice::OpenFdCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_fds.size();
}

size_t PsysDevice::BufferCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_buffers.size();
}

void PsysDevice::FailNext(uint32_t request, HRESULT result)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_failures[request] = result;
}

void PsysDevice::AnswerNextOpenWith(uint64_t fd)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_next_open_fd = fd;
}

HRESULT PsysDevice::Manifest(uint8_t *argument)
{
    uint32_t index = read<uint32_t>(argument, kManifestIndex);
    if (index >= m_manifests.size() || m_manifests[index].empty())
        return E_INVALIDARG;
    const std::vector<uint8_t> &manifest = m_manifests[index];
    // The size word is the driver's answer only: whatever the caller left in it, it is overwritten, and a given
    // buffer receives the whole manifest (the caller asked its size first).
    write<uint32_t>(argument, kManifestSize, static_cast<uint32_t>(manifest.size()));
    uint64_t address = read<uint64_t>(argument, kManifestAddress);
    if (address != 0)
        std::memcpy(reinterpret_cast<void *>(static_cast<uintptr_t>(address)), manifest.data(), manifest.size());
    return S_OK;
}

PsysDevice::Buffer *PsysDevice::FindByKernelAddress(uint64_t address, uint32_t size)
{
    for (auto &[fd, buffer] : m_buffers)
        if (buffer.kernel_address == address && size <= buffer.size)
            return &buffer;
    return nullptr;
}

HRESULT PsysDevice::Queue(uint8_t *argument)
{
    uint32_t word = read<uint32_t>(argument, kCommandWord);
    uint32_t count = read<uint32_t>(argument, kCommandBufferCount);
    if (word > kCommandStop || count > kMaxBuffers)
        return E_INVALIDARG;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t *descriptor = argument + kCommandBuffers + i * kBufferBlockSize;
        uint64_t buffer_fd = read<uint64_t>(descriptor, kBufferFd);
        // An empty descriptor is a terminal without buffer; any other must name a buffer the device handed out.
        if (buffer_fd != 0 && FindBuffer(descriptor) == nullptr)
            return HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE);
    }
    uint32_t group_size = read<uint32_t>(argument, kCommandPgSize);
    Buffer *group = FindByKernelAddress(read<uint64_t>(argument, kCommandPgKernel), group_size);
    if (group == nullptr || group_size < sizeof(ka_qmz_process_group))
        return E_INVALIDARG;
    auto *pg = reinterpret_cast<ka_qmz_process_group *>(group->memory);
    if (read<uint32_t>(argument, kCommandHeader) != ((ka_qmz_process_group_get_id(pg) << 16) | 0x4730u))
        return E_INVALIDARG;
    if (word == kCommandStart)
        ka_qmz_process_group_set_token(pg, m_next_token++);
    m_queue.push_back({m_next_command++, std::vector<uint8_t>(argument, argument + kCommandSize)});
    CountInFlight(m_queue.back().command, +1);
    m_wake.notify_all();
    return S_OK;
}

void PsysDevice::CountInFlight(const std::vector<uint8_t> &command, int delta)
{
    if (read<uint32_t>(command.data(), kCommandWord) >= kCommandStart)
        return;
    const uint32_t group = read<uint32_t>(command.data(), kCommandHeader) >> 16;
    uint32_t &count = m_in_flight[group];
    if (delta > 0)
        m_most_in_flight[group] = std::max(m_most_in_flight[group], ++count);
    else if (count > 0)
        --count;
}

uint32_t PsysDevice::MostFrameCommandsInFlight(uint32_t program_group_id) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_most_in_flight.find(program_group_id);
    return it != m_most_in_flight.end() ? it->second : 0;
}

namespace
{
bool same_command(const std::vector<uint8_t> &queued, const uint8_t *argument)
{
    return read<uint32_t>(queued.data(), kCommandWord) == read<uint32_t>(argument, kCommandWord) &&
           read<uint64_t>(queued.data(), kCommandIssueId) == read<uint64_t>(argument, kCommandIssueId) &&
           read<uint64_t>(queued.data(), kCommandPgKernel) == read<uint64_t>(argument, kCommandPgKernel);
}
} // namespace

HRESULT PsysDevice::Cancel(uint8_t *argument)
{
    // A cancelled command completes at once, ahead of the queue, with the cancel word and without running, whether
    // it waited in the queue or the device kept it without completing it. One that already completed is left be.
    const auto matches = [&](const Queued &queued) { return same_command(queued.command, argument); };
    if (m_current != nullptr && matches(*m_current))
    {
        m_cancelled[m_current->number] = true;
        return S_OK;
    }
    Queued cancelled;
    auto held = std::find_if(m_held.begin(), m_held.end(), matches);
    if (held != m_held.end())
    {
        cancelled = std::move(*held);
        m_held.erase(held);
    }
    else
    {
        auto it = std::find_if(m_queue.begin(), m_queue.end(), matches);
        if (it == m_queue.end())
            return S_OK;
        cancelled = std::move(*it);
        m_queue.erase(it);
    }
    m_late.erase(cancelled.number);
    m_dropped.erase(cancelled.number);
    m_cancelled[cancelled.number] = true;
    m_queue.push_front(std::move(cancelled));
    m_wake.notify_all();
    return S_OK;
}

HRESULT PsysDevice::Forget(uint8_t *argument)
{
    const auto matches = [&](const Queued &queued) { return same_command(queued.command, argument); };
    auto it = std::find_if(m_queue.begin(), m_queue.end(), matches);
    if (it != m_queue.end())
    {
        CountInFlight(it->command, -1);
        m_queue.erase(it);
    }
    auto held = std::find_if(m_held.begin(), m_held.end(), matches);
    if (held != m_held.end())
    {
        CountInFlight(held->command, -1);
        m_held.erase(held);
    }
    m_wake.notify_all();
    return S_OK;
}

void PsysDevice::Worker()
{
    // The worker's CPU time is read from its own clock (WorkerCpuNanoseconds): the parts of a frame's split it runs
    // itself while it waits for the split are in that time already.
    ::sim::CameraCpuScope counted{::sim::CameraCpuScope::CountedByItsClock{}};
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;)
    {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_stopping)
            return;
        Queued next = std::move(m_queue.front());
        m_queue.pop_front();
        m_running = true;
        m_current = &next;
        if (m_cancelled.erase(next.number) != 0)
        {
            m_error_words[next.number] = kPsysCancelledWord;
            ++m_cancelled_completions;
            Complete(lock, next.command, next.number);
            m_current = nullptr;
            m_running = false;
            m_wake.notify_all();
            continue;
        }
        const SimPsysFault fault = SimPsysCommandFault(
            read<uint32_t>(next.command.data(), kCommandWord) < kCommandStart, GroupOf(next.command));
        if (fault.never)
            m_dropped[next.number] = true;
        else if (fault.errorWord != 0)
            m_error_words[next.number] = fault.errorWord;
        uint32_t delay = m_delay_ms + fault.lateMs;
        auto late = m_late.find(next.number);
        if (late != m_late.end())
            delay += late->second;
        if (delay != 0)
        {
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            lock.lock();
            if (m_stopping)
            {
                m_current = nullptr;
                return;
            }
        }
        // What a failed command makes of its raw frame is not a picture: the driver hears the frame failed.
        m_failing = fault.never || fault.errorWord != 0;
        const uint64_t cpu_before = ThreadCpuNanoseconds();
        const uint32_t group = Run(next.command, next.number);
        m_run_cpu_ns += ThreadCpuNanoseconds() - cpu_before;
        m_failing = false;
        if (read<uint32_t>(next.command.data(), kCommandWord) == kCommandStop)
        {
            m_measured = {};
            m_cell_lists = {};
        }
        // Cancelled while it ran: it completes, as cancelled.
        if (m_cancelled.erase(next.number) != 0)
        {
            m_dropped.erase(next.number);
            m_error_words[next.number] = kPsysCancelledWord;
            ++m_cancelled_completions;
        }
        if (m_dropped.count(next.number) == 0)
        {
            const bool failed = m_error_words.count(next.number) != 0;
            Complete(lock, next.command, next.number);
            if (group != 0 && !failed && !m_stopping)
            {
                ++m_frame_commands[group];
                CountTnrPairs(group);
            }
        }
        else
            m_held.push_back(std::move(next));
        m_current = nullptr;
        m_running = false;
        m_wake.notify_all();
    }
}

ka_qmz_process_group *PsysDevice::ProcessGroupOf(const std::vector<uint8_t> &command)
{
    if (read<uint32_t>(command.data(), kCommandWord) >= kCommandStart)
        return nullptr;
    uint32_t group_size = read<uint32_t>(command.data(), kCommandPgSize);
    Buffer *group_buffer = FindByKernelAddress(read<uint64_t>(command.data(), kCommandPgKernel), group_size);
    if (group_buffer == nullptr)
        return nullptr;
    auto *group = reinterpret_cast<ka_qmz_process_group *>(group_buffer->memory);
    return ka_qmz_process_group_get_size(group) <= group_buffer->size ? group : nullptr;
}

uint32_t PsysDevice::GroupOf(const std::vector<uint8_t> &command)
{
    ka_qmz_process_group *group = ProcessGroupOf(command);
    return group != nullptr ? ka_qmz_process_group_get_id(group) : 0;
}

uint32_t PsysDevice::Run(const std::vector<uint8_t> &command, uint64_t number)
{
    ka_qmz_process_group *group = ProcessGroupOf(command);
    if (group == nullptr)
        return 0;
    uint32_t count = read<uint32_t>(command.data(), kCommandBufferCount);
    const Buffer *input = nullptr;
    ka_qmz_terminal *input_terminal = nullptr;
    // Terminals are found by manifest index: the host's terminal-to-buffer table is indexed by the terminal's
    // place in the manifest, and a group's process group leaves out the terminals that take no part, so a
    // terminal's place in the process group is not its index.
    std::vector<PsysTerminalBuffer> &terminals = m_run_terminals;
    terminals.clear();
    std::vector<std::pair<ka_qmz_terminal *, Buffer *>> &bound = m_run_bound; // in the group's order
    bound.clear();
    std::vector<uint32_t> &bindings = m_bindings[ka_qmz_process_group_get_id(group)];
    bindings.clear();
    for (uint32_t t = 0; t < ka_qmz_process_group_get_terminal_count(group); ++t)
    {
        ka_qmz_terminal *terminal = ka_qmz_process_group_get_terminal(group, t);
        if (terminal == nullptr)
            continue;
        const uint16_t manifest_index = ka_qmz_terminal_get_manifest_index(terminal);
        if (manifest_index >= kMaxBuffers)
            continue;
        uint32_t index = read<uint32_t>(command.data(), kCommandTerminalBuffers + 4 * manifest_index);
        if (index >= count)
            continue;
        const uint8_t *descriptor = command.data() + kCommandBuffers + index * kBufferBlockSize;
        auto it = m_buffers.find(read<uint64_t>(descriptor, kBufferFd));
        if (it == m_buffers.end())
            continue;
        Buffer &buffer = it->second;
        if (manifest_index >= terminals.size())
            terminals.resize(manifest_index + 1u);
        terminals[manifest_index] = {terminal, buffer.memory, buffer.size};
        if (manifest_index >= bindings.size())
            bindings.resize(manifest_index + 1u);
        bindings[manifest_index] = buffer.size;
        bound.emplace_back(terminal, &buffer);
        if (ka_qmz_terminal_get_type(terminal) == KA_QMZ_TERMINAL_TYPE_DATA_IN && input == nullptr)
        {
            input = &buffer;
            input_terminal = terminal;
        }
    }
    const uint32_t group_id = ka_qmz_process_group_get_id(group);
    if (!m_image_work)
        return group_id;
    // The outputs once every terminal is known: the ISP reads its stages' parameters from the parameter terminals,
    // wherever they sit in the group.
    const auto data_out = [&](ka_qmz_terminal *terminal, Buffer &buffer) {
        if (group_id == kPsysIrGroup && ka_qmz_terminal_get_manifest_index(terminal) == kPsysIrTerminal &&
            RunInfrared(input, input_terminal, buffer, terminal, number, terminals))
            return;
        if (RunIsp(input, input_terminal, buffer, terminal, number, group_id, terminals) ||
            RunScaler(input, input_terminal, buffer, terminal, number, group, terminals))
            return;
        m_raw_of.erase(buffer.memory);
        if (input != nullptr && input->size == buffer.size)
            std::memcpy(buffer.memory, input->memory, buffer.size);
        else
            for (uint32_t i = 0; i < buffer.size; ++i)
                buffer.memory[i] = static_cast<uint8_t>(i * 7 + number);
    };
    const auto param_out = [](ka_qmz_terminal *terminal) {
        const uint32_t type = ka_qmz_terminal_get_type(terminal);
        return type == KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT || type == KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_OUT ||
               type == KA_QMZ_TERMINAL_TYPE_PARAM_SLICED_OUT;
    };
    // A command whose statistics units run, with every terminal on a buffer of its own: the units (which read the
    // input and write only their own outputs, cleared first) measure the frame beside the imaging stages, on a row
    // thread, and the raw frame counts as measured once both are done, as when one ran after the other. A buffer
    // bound to two terminals keeps the terminals' order.
    std::vector<const Buffer *> &buffers = m_run_buffers;
    buffers.clear();
    for (const auto &b : bound)
        buffers.push_back(b.second);
    std::sort(buffers.begin(), buffers.end());
    bool measured = false;
    uint64_t fingerprint = 0;
    if (input != nullptr && PsysStatisticsEnabled(group_id, terminals) &&
        std::adjacent_find(buffers.begin(), buffers.end()) == buffers.end())
    {
        for (auto [terminal, at] : bound)
            if (param_out(terminal))
                std::memset(at->memory, 0, at->size);
        ::sim::RowThreads::Get().Run(2, [&](uint32_t part) {
            if (part == 1)
            {
                measured = MeasureStatistics(group, input, input_terminal, terminals, &fingerprint);
                return;
            }
            for (auto [terminal, at] : bound)
                if (ka_qmz_terminal_get_type(terminal) == KA_QMZ_TERMINAL_TYPE_DATA_OUT)
                    data_out(terminal, *at);
        });
    }
    else
    {
        for (auto [terminal, at] : bound)
        {
            if (ka_qmz_terminal_get_type(terminal) == KA_QMZ_TERMINAL_TYPE_DATA_OUT)
                data_out(terminal, *at);
            else if (param_out(terminal))
                std::memset(at->memory, 0, at->size);
        }
        measured = MeasureStatistics(group, input, input_terminal, terminals, &fingerprint);
    }
    // The driver counts the sensor's delay from the latest raw frame measured.
    if (measured)
    {
        ::sim::FrameExchange::Instance().NoteMeasured(fingerprint);
        NoteInfraredStatistics(fingerprint);
    }
    // The infrared road's last group ran on a raw frame's infrared image: the road is done with that frame.
    if (input != nullptr && !::sim::LaterGroupFollows(group_id))
        if (const auto origin = m_raw_of.find(input->memory);
            origin != m_raw_of.end() && origin->second.decode.infrared)
            ::sim::FrameExchange::Instance().EndInfrared(origin->second.fingerprint);
    return ka_qmz_process_group_get_id(group);
}

void PsysDevice::NoteInfraredStatistics(uint64_t measured)
{
    // The infrared road measures an image the RGB-IR unit wrote.
    const bool infrared =
        std::any_of(m_ir_of.begin(), m_ir_of.end(), [&](const auto &e) { return e.first == measured; });
    if (!infrared || !m_statistics.ae)
        return;
    double sum = 0, count = 0;
    for (uint32_t b = 0; b < m_statistics.values.histograms[0].size(); ++b)
    {
        sum += static_cast<double>(m_statistics.values.histograms[0][b]) * b;
        count += m_statistics.values.histograms[0][b];
    }
    ++m_ir_images.statistics;
    m_ir_images.last_statistics_mean = count > 0 ? static_cast<float>(sum / count) : 0.0f;
}

bool PsysDevice::MeasureStatistics(ka_qmz_process_group *group, const Buffer *input, ka_qmz_terminal *input_terminal,
                                   const std::vector<PsysTerminalBuffer> &terminals, uint64_t *measured)
{
    const uint32_t id = ka_qmz_process_group_get_id(group);
    const ka_qmz_frame_descriptor *in =
        input_terminal != nullptr ? ka_qmz_data_terminal_get_frame_descriptor(input_terminal) : nullptr;
    // Only a command that runs a unit reads the frame.
    if (input == nullptr || in == nullptr || !PsysStatisticsEnabled(id, terminals))
        return false;
    ::sim::IspRawFrame raw{};
    uint32_t red_site = 0;
    if (!PsysRawInput(*in, input->memory, input->size, &raw, &red_site))
        return false;
    // The statistics units sit behind the input feeder: they measure its crop window of the frame.
    PsysBayerWindow window;
    if (!PsysReadIspCrop(id, terminals, raw.width, raw.height, &window, FragmentsOf(input_terminal)))
        return false;
    const uint64_t fingerprint = ::sim::RawFingerprint(raw.pixels, raw.width, raw.height, raw.stride);
    raw = PsysWindowOf(raw, window);
    PsysRawFrameOf(raw.pixels, raw.width, raw.height, static_cast<uint32_t>(raw.stride), red_site, &m_measured);
    const ::sim::RawFrame &frame = m_measured;
    if (!frame.Whole())
        return false;
    // The colour, focus and exposure units sit behind the lens-shading correction, as the grid the transform is given
    // says (its 2 x 2 grids count as shading-corrected): with the host's grid they measure the corrected frame. Without
    // one (none written, or the correction off) they see the frame as it came.
    ::sim::IspParams shading{};
    PsysStatisticsShading behind{};
    if (PsysReadIspParams(id, terminals, red_site, raw.width, raw.height, m_isp_stages & kPsysStageShading, &shading)
            .shading &&
        shading.shading.width >= 2)
        behind = {&shading.shading, red_site};
    // The units shade the rows they measure as they go: no shaded copy of the frame is kept.
    const bool written = PsysWriteStatistics(id, frame, input_terminal, terminals, &m_statistics,
                                             behind.shading != nullptr ? &behind : nullptr, &m_cell_lists, fingerprint);
    if (written)
        *measured = fingerprint;
    // The input's samples are the command's: the frame does not keep them past it.
    m_measured.borrowed = nullptr;
    return written;
}

std::vector<uint32_t> PsysDevice::LastBindings(uint32_t program_group_id) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_bindings.find(program_group_id);
    return it != m_bindings.end() ? it->second : std::vector<uint32_t>{};
}

void PsysDevice::CountTnrPairs(uint32_t group)
{
    constexpr uint32_t kBayerGroup = 189, kReferenceIn = 4, kSimilarityIn = 5, kReferenceOut = 6, kSimilarityOut = 7;
    if (group != kBayerGroup)
        return;
    const std::vector<uint32_t> &bound = m_bindings[group];
    if (bound.size() <= kSimilarityOut || bound[kReferenceIn] == 0 || bound[kReferenceOut] == 0 ||
        bound[kSimilarityIn] == 0 || bound[kSimilarityOut] == 0)
        return;
    ++m_tnr_pairs.commands;
    m_tnr_pairs.reference = std::min(bound[kReferenceIn], bound[kReferenceOut]);
    m_tnr_pairs.similarity = std::min(bound[kSimilarityIn], bound[kSimilarityOut]);
}

PsysDevice::PsysTnrPairs PsysDevice::TnrPairs() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_tnr_pairs;
}

PsysDevice::PsysPictures PsysDevice::Pictures() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_pictures;
}

PsysDevice::PsysScalerPrograms PsysDevice::ScalerPrograms() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_scaler_programs;
}

uint64_t PsysDevice::CancelledCommands() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_cancelled_completions;
}

uint64_t PsysDevice::FrameCommands(uint32_t program_group_id) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_frame_commands.find(program_group_id);
    return it != m_frame_commands.end() ? it->second : 0;
}

PsysStatistics PsysDevice::LastStatistics() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_statistics;
}

void PsysDevice::SetIspStagesRead(uint32_t stages)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_isp_stages = stages & kPsysStagesAll;
}

uint32_t PsysDevice::IspStagesRead() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_isp_stages;
}

::sim::IspParams PsysDevice::LastIspParams(PsysIspSources *sources) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (sources != nullptr)
        *sources = m_isp_sources;
    return m_isp_params;
}

PsysDevice::PsysIrImages PsysDevice::IrImages() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_ir_images;
}

template <typename Job, typename Decode>
bool PsysDevice::DecideUnit(const Buffer *input, ka_qmz_terminal *input_terminal, Buffer &output,
                            ka_qmz_terminal *output_terminal, uint64_t number, Decode decode, Job *job, bool *run)
{
    *run = false;
    const ka_qmz_frame_descriptor *in =
        input_terminal != nullptr ? ka_qmz_data_terminal_get_frame_descriptor(input_terminal) : nullptr;
    const ka_qmz_frame_descriptor *out = ka_qmz_data_terminal_get_frame_descriptor(output_terminal);
    if (input == nullptr || in == nullptr || out == nullptr)
        return false;
    uint32_t error = 0;
    switch (decode(*in, input->memory, input->size, *out, output.memory, output.size, job, &error))
    {
    case PsysIspDecision::NotIsp:
        return false;
    case PsysIspDecision::Refuse:
        m_error_words[number] = error;
        m_raw_of.erase(output.memory);
        return true;
    case PsysIspDecision::Run:
        break;
    }
    *run = true;
    return true;
}

bool PsysDevice::RunInfrared(const Buffer *input, ka_qmz_terminal *input_terminal, Buffer &output,
                             ka_qmz_terminal *output_terminal, uint64_t number,
                             const std::vector<PsysTerminalBuffer> &terminals)
{
    PsysIrJob job{};
    bool run = false;
    if (!DecideUnit(input, input_terminal, output, output_terminal, number, PsysDecodeInfrared, &job, &run))
        return false;
    if (!run)
        return true;
    const uint64_t raw = ::sim::RawFingerprint(job.in.pixels, job.in.width, job.in.height, job.in.stride);
    job.sites = ::sim::FrameExchange::Instance().Infrared(raw);
    // The unit reads the input feeder's window, as the colour road does.
    PsysBayerWindow window;
    if (!PsysReadIspCrop(kPsysIrGroup, terminals, job.in.width, job.in.height, &window, FragmentsOf(input_terminal)))
    {
        m_error_words[number] = kPsysErrorParameters;
        m_raw_of.erase(output.memory);
        return true;
    }
    job.frame_quads_x = job.in.width / 2;
    job.frame_quads_y = job.in.height / 2;
    job.in = PsysWindowOf(job.in, window);
    job.quad_left = window.left / 2;
    job.quad_top = window.top / 2;
    const float mean = PsysRunInfrared(job);
    // What the infrared road makes of the image is the raw frame's: its pictures are told by that frame, on the
    // infrared road. The road reads the image from a buffer of its own, so the image is known by its samples.
    const uint64_t image = ::sim::RawFingerprint(job.out, job.out_width, job.out_height, job.out_stride);
    m_raw_of.erase(output.memory);
    m_ir_of.erase(std::remove_if(m_ir_of.begin(), m_ir_of.end(), [&](const auto &e) { return e.first == image; }),
                  m_ir_of.end());
    m_ir_of.emplace_back(image, raw);
    while (m_ir_of.size() > ::sim::FrameExchange::kKept)
        m_ir_of.pop_front();
    ::sim::FrameExchange::Instance().ExpectInfrared(raw);

    // The worker holds the device's lock while it runs a command.
    ++m_ir_images.count;
    m_ir_images.last_mean = mean;
    m_ir_images.last_width = job.out_width;
    m_ir_images.last_height = job.out_height;
    return true;
}

bool PsysDevice::RunIsp(const Buffer *input, ka_qmz_terminal *input_terminal, Buffer &output,
                        ka_qmz_terminal *output_terminal, uint64_t number, uint32_t group_id,
                        const std::vector<PsysTerminalBuffer> &terminals)
{
    PsysIspJob job{};
    bool run = false;
    if (!DecideUnit(input, input_terminal, output, output_terminal, number, PsysDecodeIsp, &job, &run))
        return false;
    if (!run)
        return true;
    // The road's input feeder passes the ISP only its crop window of the frame; the frame as it came stays the
    // raw frame the pictures are made of.
    const ::sim::IspRawFrame frame = job.in;
    PsysBayerWindow window;
    if (!PsysReadIspCrop(group_id, terminals, frame.width, frame.height, &window, FragmentsOf(input_terminal)))
    {
        m_error_words[number] = kPsysErrorParameters;
        m_raw_of.erase(output.memory);
        return true;
    }
    if (::sim::RoadOfGroup(group_id) == ::sim::FrameRoad::Still && window.width == frame.width &&
        window.height == frame.height)
        PsysCentredWindow(frame.width, frame.height, job.out.width, job.out.height, &window);
    job.in = PsysWindowOf(frame, window);
    // Each frame starts from the model's defaults; the stages the command's parameter sections configure take
    // theirs.
    if (m_isp_for[0] != job.in.width || m_isp_for[1] != job.in.height)
    {
        m_isp_defaults = ::sim::DefaultIspParams(job.in.width, job.in.height);
        m_isp_for[0] = job.in.width;
        m_isp_for[1] = job.in.height;
    }
    m_isp_params = m_isp_defaults;
    m_isp_params.demosaic.red_site = job.red_site;
    // The still road's Bayer group delivers its pictures coded for JPEG, as a module's still road does.
    m_isp_params.coding = ::sim::RoadOfGroup(group_id) == ::sim::FrameRoad::Still ? ::sim::IspCoding::Still601Full
                                                                                  : ::sim::IspCoding::Video709;
    m_isp_sources =
        PsysReadIspParams(group_id, terminals, job.red_site, window.width, window.height, m_isp_stages, &m_isp_params);
    if (const uint32_t error = PsysRunIsp(job, m_isp_params); error != 0)
    {
        m_error_words[number] = error;
        m_raw_of.erase(output.memory);
        return true;
    }
    // What the command's parameters held for the frame, read as the hardware reads them whatever stages run.
    RawOrigin origin{::sim::RawFingerprint(frame.pixels, frame.width, frame.height, frame.stride), {}};
    // An infrared image the device wrote of a raw frame: the pictures made of it are that raw frame's.
    const auto image =
        std::find_if(m_ir_of.begin(), m_ir_of.end(), [&](const auto &e) { return e.first == origin.fingerprint; });
    if (image != m_ir_of.end())
    {
        origin.fingerprint = image->second;
        origin.decode.infrared = true;
    }
    origin.decode.group = group_id;
    ::sim::IspWhiteBalance white{};
    if (PsysDecodeWhiteBalance(group_id, terminals, &white))
    {
        origin.decode.whiteBalance = true;
        origin.decode.gains[0] = white.gain[0];
        origin.decode.gains[1] = white.gain[1];
        origin.decode.gains[2] = white.gain[2];
    }
    ToneOfFrame(m_isp_sources.curve, m_isp_params.curve, &origin.decode);
    origin.decode.settings = ::sim::IspParamsDigest(m_isp_params);
    PostOutput(origin, output, job.out);
    return true;
}

void PsysDevice::ToneOfFrame(bool host_curve, const ::sim::IspToneCurve &curve, ::sim::FrameDecode *decode)
{
    const std::vector<float> &p = curve.points;
    decode->curve = host_curve && p.size() >= 2;
    if (!decode->curve)
        return;
    decode->curveMonotone = std::is_sorted(p.begin(), p.end());
    const float at = ::sim::kMidGrey * static_cast<float>(p.size() - 1);
    const size_t k = std::min(static_cast<size_t>(at), p.size() - 2);
    decode->curveMidGrey = p[k] + (p[k + 1] - p[k]) * (at - static_cast<float>(k));
}

bool PsysDevice::RunScaler(const Buffer *input, ka_qmz_terminal *input_terminal, Buffer &output,
                           ka_qmz_terminal *output_terminal, uint64_t number, ka_qmz_process_group *group,
                           const std::vector<PsysTerminalBuffer> &terminals)
{
    PsysScaleJob job{};
    bool run = false;
    if (!DecideUnit(input, input_terminal, output, output_terminal, number, PsysDecodeScale, &job, &run))
        return false;
    if (!run)
        return true;
    const uint32_t group_id = ka_qmz_process_group_get_id(group);
    const int32_t scaler = PsysScalerKernelOf(group_id, ka_qmz_terminal_get_manifest_index(output_terminal));
    const uint32_t count = ka_qmz_process_group_get_fragment_count(group);
    // Each fragment's program section, with the first input column its start columns count from; a section laid
    // out empty, or left all zero because the parameters held no record of the scaler, is no program, and a command
    // whose every section is none is resized from the sizes as without one.
    // Past the most fragments the scaler takes one more is enough for the reading to refuse the command.
    std::vector<PsysScalerFragmentIn> fragments;
    bool programmed = false;
    for (uint32_t f = 0; scaler >= 0 && f < std::min(count, kPsysScalerMaxFragments + 1); ++f)
    {
        PsysScalerFragmentIn in;
        in.program = PsysProgramSection(group_id, static_cast<uint32_t>(scaler), terminals, f, 0, &in.size);
        programmed = programmed || (in.program != nullptr &&
                                    std::any_of(in.program, in.program + in.size, [](uint8_t b) { return b != 0; }));
        if (count > 1)
        {
            // A fragment the command does not place gets a base past the frame, which its reading refuses.
            const ka_qmz_fragment_descriptor *from = ka_qmz_data_terminal_get_fragment(input_terminal, f);
            in.base = from != nullptr ? from->x : UINT32_MAX;
        }
        fragments.push_back(in);
    }
    if (programmed)
    {
        const bool read = count == 1 ? PsysReadScalerProgram(fragments[0].program, fragments[0].size, job.width,
                                                             job.height, job.out.width, job.out.height, &job.program)
                                     : PsysReadScalerFragments(fragments, job.width, job.height, job.out.width,
                                                               job.out.height, &job.fragments);
        if (!read)
        {
            m_error_words[number] = kPsysErrorParameters;
            m_raw_of.erase(output.memory);
            ++m_scaler_programs.refused;
            return true;
        }
        job.programmed = true;
        ++m_scaler_programs.followed;
        m_scaler_programs.last = count == 1 ? job.program : job.fragments.front().program;
        m_scaler_programs.fragments = std::max<uint32_t>(count, 1);
    }
    PsysRunScale(job);
    // An input the device made of a raw frame: each output shows the driver that frame at its own size.
    auto raw = m_raw_of.find(input->memory);
    if (raw != m_raw_of.end())
    {
        const RawOrigin origin = raw->second;
        if (!RepostCopy(origin, output, job))
            PostOutput(origin, output, job.out);
    }
    else
        m_raw_of.erase(output.memory);
    return true;
}

bool PsysDevice::RepostCopy(const RawOrigin &origin, const Buffer &output, const PsysScaleJob &job)
{
    // The picture posted of the input is the output's only when the command read the very planes it was copied from.
    const ::sim::IspNv12Frame &in = origin.planes;
    if (m_failing || origin.picture == 0 || !PsysScaleIsCopy(job) || in.y != job.y || in.uv != job.uv ||
        in.y_stride != job.y_stride || in.uv_stride != job.uv_stride || in.width != job.width ||
        in.height != job.height ||
        !::sim::FrameExchange::Instance().Repost(origin.fingerprint, job.out.width, job.out.height, origin.picture,
                                                 origin.decode))
        return false;
    RawOrigin written = origin;
    written.planes = job.out;
    m_raw_of[output.memory] = written;
    ++m_pictures.reposted;
    return true;
}

void PsysDevice::PostOutput(const RawOrigin &origin, const Buffer &output, const ::sim::IspNv12Frame &frame)
{
    RawOrigin written = origin;
    written.picture = 0;
    written.planes = frame;
    const uint64_t fingerprint = origin.fingerprint;
    if (m_failing)
    {
        m_raw_of[output.memory] = written;
        ::sim::FrameExchange::Instance().Fail(fingerprint);
        return;
    }
    written.picture = ++m_last_picture;
    m_raw_of[output.memory] = written;
    ++m_pictures.copied;
    const uint32_t w = frame.width, h = frame.height, rows = h + h / 2;
    // The planes packed row after row, each byte written once (no clearing first), into storage a picture the
    // driver took before gave back; a large frame in a few parts at once, as one thread's copy falls well short of
    // what the memory moves.
    std::vector<uint8_t> picture = ::sim::FrameExchange::Instance().TakeSized(static_cast<size_t>(w) * rows);
    const uint32_t parts = static_cast<size_t>(w) * rows >= kPsysSplitCopyBytes ? kPsysCopyParts : 1;
    const auto copy = [&](uint32_t part) {
        for (uint32_t r = rows * part / parts; r < rows * (part + 1) / parts; ++r)
        {
            const uint8_t *from = r < h ? frame.y + static_cast<size_t>(r) * frame.y_stride
                                        : frame.uv + static_cast<size_t>(r - h) * frame.uv_stride;
            std::memcpy(picture.data() + static_cast<size_t>(r) * w, from, w);
        }
    };
    if (parts > 1)
        ::sim::RowThreads::Get().Run(parts, copy);
    else
        copy(0);
    ::sim::FrameExchange::Instance().Post(fingerprint, w, h, std::move(picture), origin.decode, written.picture);
}

void PsysDevice::Complete(std::unique_lock<std::mutex> &lock, const std::vector<uint8_t> &command, uint64_t number)
{
    // A record the host has not consumed is never overwritten: the device waits for it.
    for (;;)
    {
        uint8_t *record = m_ring + m_ring_index * kPsysRingRecordSize;
        if (ValidWord(record).load(std::memory_order_acquire) == 0)
            break;
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        lock.lock();
        if (m_stopping)
            return;
    }
    uint8_t *record = m_ring + m_ring_index * kPsysRingRecordSize;
    // Everything but the valid word, which stays the host's 0 until the record is complete.
    std::memset(record, 0, kPsysRingValid);
    std::memset(record + kPsysRingValid + sizeof(uint32_t), 0, kPsysRingRecordSize - kPsysRingValid - sizeof(uint32_t));
    uint32_t error = 0;
    auto it = m_error_words.find(number);
    if (it != m_error_words.end())
    {
        error = it->second;
        m_error_words.erase(it);
    }
    uint64_t token = (static_cast<uint64_t>(error) << 32) | read<uint32_t>(command.data(), kCommandWord);
    write<uint64_t>(record, kPsysRingToken, token);
    write<uint64_t>(record, kPsysRingCommandReference, number + 1);
    if (command.size() >= kCommandTailWord + sizeof(uint64_t))
        write<uint64_t>(record, kPsysRingHostCommand, read<uint64_t>(command.data(), kCommandTailWord));
    write<uint64_t>(record, kPsysRingSemaphore, read<uint64_t>(command.data(), kCommandIssueId));
    write<uint64_t>(record, kPsysRingCompletionObject,
                    reinterpret_cast<uintptr_t>(static_cast<PsysCompletionObject *>(&m_completion_object)));
    CountInFlight(command, -1);
    // The log's copy is taken before the record is published: from then on its valid word is the host's, which
    // clears it as it takes the record.
    uint8_t logged[kPsysRingRecordSize];
    std::memcpy(logged, record, kPsysRingRecordSize);
    const uint32_t valid = 1;
    std::memcpy(logged + kPsysRingValid, &valid, sizeof(valid));
    ValidWord(record).store(valid, std::memory_order_release);
    Log(kPsysCompletion, 0, 0, logged, kPsysRingRecordSize, nullptr, 0, S_OK);
    m_ring_index = (m_ring_index + 1) % kPsysRingEntries;
    if (m_event != nullptr)
        SetEvent(m_event);
}

HRESULT PsysDevice::ControlInit(uint32_t method, LPVOID data, ULONG size)
{
    // The block: u64 group size P, u32 parameter size Q, the group, the parameters, the payload's device address
    // and the parameters' data offset; P + Q + 24 bytes in all. The method id names the group's program group.
    if (data == nullptr || size < 24)
        return E_INVALIDARG;
    auto *block = static_cast<uint8_t *>(data);
    const uint64_t group_size = read<uint64_t>(block, 0);
    const uint64_t parameter_size = read<uint32_t>(block, 8);
    if (group_size < 88 || group_size > size || parameter_size > size - group_size ||
        group_size + parameter_size + 24 != size)
        return E_INVALIDARG;
    if (read<uint32_t>(block, 12 + 84) != method)
        return E_INVALIDARG;
    uint32_t status;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        status = m_control_init_status;
        m_control_init_requests.push_back(method);
    }
    // The answer: the status at 0 and, on success, the process group as it was given, from offset 4.
    if (status == 0)
        std::memmove(block + 4, block + 12, group_size);
    write<uint32_t>(block, 0, status);
    return S_OK;
}

void PsysDevice::SetControlInitStatus(uint32_t status)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_control_init_status = status;
}

std::vector<uint32_t> PsysDevice::ControlInitRequests() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_control_init_requests;
}

void PsysDevice::SetCompletionDelay(uint32_t milliseconds)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_delay_ms = milliseconds;
}

void PsysDevice::DelayCompletion(uint64_t command, uint32_t milliseconds)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_late[command] = milliseconds;
}

void PsysDevice::SetErrorWord(uint64_t command, uint32_t error_word)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_error_words[command] = error_word;
}

void PsysDevice::DropCompletion(uint64_t command)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_dropped[command] = true;
}

bool PsysDevice::WaitIdle(uint32_t milliseconds)
{
    std::unique_lock<std::mutex> lock(m_lock);
    return m_wake.wait_for(lock, std::chrono::milliseconds(milliseconds),
                           [this] { return m_queue.empty() && !m_running; });
}

size_t PsysDevice::QueuedCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_queue.size();
}

uint8_t *PsysDevice::Ring()
{
    return m_ring;
}

size_t PsysDevice::ManifestCount() const
{
    return m_manifests.size();
}

void PsysDevice::ReplaceManifest(size_t index, std::vector<uint8_t> bytes)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (index < m_manifests.size())
        m_manifests[index] = std::move(bytes);
}

bool PsysDevice::SetWidestFragment(uint32_t width)
{
    constexpr uint32_t kGroup = 189;
    if (width == 0)
        width = kPsysMaxFragmentWidth;
    if (width < 64 || width > kPsysMaxFragmentWidth)
        return false;
    const std::vector<uint32_t> &groups = PsysDescribedGroups();
    const size_t index = static_cast<size_t>(std::find(groups.begin(), groups.end(), kGroup) - groups.begin());
    ReplaceManifest(index, PsysBuildManifest(kGroup, static_cast<uint16_t>(width)));
    return true;
}
} // namespace orvex::sim
