#include "sim/psys/sim_psys_device.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace orvex::sim
{
namespace
{
// Offsets of the buffer block (the argument of allocate, free, map and unmap).
constexpr size_t kKernelAddress = 0;
constexpr size_t kUserAddress = 8;
constexpr size_t kDeviceAddress = 16;
constexpr size_t kSize = 32;
constexpr size_t kFlags = 36;
constexpr size_t kDeviceIdOffset = 40;
constexpr size_t kBufferFd = 48;
constexpr size_t kDeviceWord56 = 56;
constexpr size_t kBufferId = 64;

// Capability block.
constexpr size_t kModelOffset = 24;
constexpr size_t kModelSize = 32;
constexpr size_t kManifestCount = 56;

constexpr uint64_t kKernelBase = 0xFFFFA00000000000ull;
constexpr uint32_t kPageSize = 4096;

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

ComPtr<PsysDevice> PsysDevice::Create()
{
    ComPtr<PsysDevice> device;
    device.Attach(new (std::nothrow) PsysDevice());
    return device;
}

PsysDevice::~PsysDevice()
{
    for (auto &[fd, buffer] : m_buffers)
        if (buffer.owned)
            std::free(buffer.memory);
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

STDMETHODIMP PsysDevice::KsEvent(PKSEVENT, ULONG, LPVOID, ULONG, ULONG *bytesReturned)
{
    if (bytesReturned != nullptr)
        *bytesReturned = 0;
    return HRESULT_FROM_WIN32(ERROR_SET_NOT_FOUND);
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
    if (method == nullptr || methodLength < sizeof(KSMETHOD))
        return E_INVALIDARG;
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
    PsysRequestRecord record{request,
                             PsysRequestCode(request),
                             read<uint64_t>(block, 0),
                             std::vector<uint8_t>(argument, argument + size),
                             {},
                             S_OK};
    HRESULT hr = S_OK;
    auto failure = m_failures.find(request);
    if (failure != m_failures.end())
    {
        hr = failure->second;
        m_failures.erase(failure);
    }
    else
        hr = Serve(request, record.fd, argument);
    record.result = hr;
    if (SUCCEEDED(hr))
    {
        record.reply.assign(argument, argument + size);
        if (bytesReturned != nullptr)
            *bytesReturned = kPsysBlockSize;
    }
    m_requests.push_back(std::move(record));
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
        // This device carries no program-group manifests yet, so every index is out of range.
        return E_INVALIDARG;
    case 26:
        // No shared completion ring yet: an empty answer.
        std::memset(argument, 0, PsysArgumentSize(request));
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
    write<uint32_t>(argument, kManifestCount, 0);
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
        uint32_t rounded = (size + kPageSize - 1) / kPageSize * kPageSize;
        buffer.memory = static_cast<uint8_t *>(std::aligned_alloc(kPageSize, rounded));
        if (buffer.memory == nullptr)
            return E_OUTOFMEMORY;
        std::memset(buffer.memory, 0, rounded);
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
        std::free(buffer->memory);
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
    return m_requests;
}

void PsysDevice::ClearRequests()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_requests.clear();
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
} // namespace orvex::sim
