#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <platform/sync.h>

#include "cipr/ka_cipr_device.h"
#include "cipr/ka_err.h"
#include "cipr/ka_tfw.h"
#include "log_capture.h"
#include "sim/psys/sim_psys_device.h"
#include "sim/psys/sim_psys_manifests.h"

using orvex::sim::PsysDevice;
using orvex::sim::PsysRequestRecord;

namespace
{
template <class T> T Read(const uint8_t *block, size_t offset)
{
    T value;
    std::memcpy(&value, block + offset, sizeof(T));
    return value;
}

template <class T> void Write(uint8_t *block, size_t offset, T value)
{
    std::memcpy(block + offset, &value, sizeof(T));
}

std::vector<uint32_t> RequestIds(const std::vector<PsysRequestRecord> &records)
{
    std::vector<uint32_t> ids;
    for (const auto &record : records)
        ids.push_back(record.request);
    return ids;
}

class PsysDeviceFile : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(TFW::CreateDefaultAllocator());
        // Swapped in rather than move-assigned: the move assignment of ComPtr takes the address of its
        // source, which the overloaded operator& empties first.
        PsysDevice::Create().Swap(device);
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override
    {
        EXPECT_EQ(ka_cipr_open_device_count(), 0u);
        EXPECT_EQ(ka_cipr_open_fd_count(), 0u);
    }
    IKsControl *Control()
    {
        return device.Get();
    }

    ComPtr<PsysDevice> device;
};
} // namespace

TEST_F(PsysDeviceFile, OpenCapabilitiesBuffersClose)
{
    uint64_t fd = ka_cipr_open(Control());
    ASSERT_NE(fd, 0u);
    EXPECT_EQ(ka_cipr_poll(fd), 0);

    uint8_t caps[60] = {};
    ASSERT_EQ(ka_cipr_ioctl(fd, KA_CIPR_IOC_CAPABILITIES, caps), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(caps + 24)), "zeb6");
    EXPECT_EQ(Read<uint32_t>(caps, 56), orvex::sim::PsysDescribedGroups().size()); // the described program groups

    uint8_t buffer[120] = {};
    Write<uint32_t>(buffer, 32, 8192);
    Write<uint32_t>(buffer, 36, 0x80000004u);
    Write<uint64_t>(buffer, 56, 255);
    ASSERT_EQ(ka_cipr_ioctl(fd, KA_CIPR_IOC_BUFFER_ALLOCATE, buffer), 0);
    uint64_t buffer_fd = Read<uint64_t>(buffer, 48);
    EXPECT_NE(buffer_fd, 0u);
    EXPECT_EQ(buffer[40], 254);
    EXPECT_EQ(Read<uint64_t>(buffer, 8), 0u); // no CPU address before the map

    ASSERT_EQ(ka_cipr_ioctl(fd, KA_CIPR_IOC_BUFFER_MAP, buffer), 0);
    auto *cpu = reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(Read<uint64_t>(buffer, 8)));
    ASSERT_NE(cpu, nullptr);
    std::memset(cpu, 0xA5, 8192);
    ASSERT_EQ(ka_cipr_ioctl(fd, KA_CIPR_IOC_BUFFER_UNMAP, buffer), 0);
    EXPECT_EQ(Read<uint64_t>(buffer, 8), 0u);
    ASSERT_EQ(ka_cipr_ioctl(fd, KA_CIPR_IOC_BUFFER_FREE, buffer), 0);
    EXPECT_EQ(Read<uint64_t>(buffer, 48), 0u);
    EXPECT_EQ(device->BufferCount(), 0u);

    ka_cipr_close(fd);
    auto requests = device->Requests();
    EXPECT_EQ(RequestIds(requests), (std::vector<uint32_t>{12, 1, 2, 4, 5, 3, 13}));
    // Open goes on the device itself with a zeroed argument; everything else on the fd; close names the fd.
    EXPECT_EQ(requests[0].fd, device->DeviceKey());
    EXPECT_EQ(requests[0].argument, std::vector<uint8_t>(48, 0));
    for (size_t i = 1; i < requests.size(); ++i)
        EXPECT_EQ(requests[i].fd, fd) << i;
    EXPECT_EQ(requests[0].code, KA_CIPR_IOC_OPEN);
    EXPECT_EQ(requests[2].code, KA_CIPR_IOC_BUFFER_ALLOCATE);
    EXPECT_EQ(Read<uint32_t>(requests[2].argument.data(), 32), 8192u);
    EXPECT_EQ(Read<uint64_t>(requests[2].argument.data(), 56), 255u);
    EXPECT_EQ(Read<uint64_t>(requests[3].argument.data(), 48), buffer_fd);
    EXPECT_EQ(Read<uint64_t>(requests[6].argument.data(), 0), fd);
    EXPECT_EQ(device->OpenFdCount(), 0u);
}

TEST_F(PsysDeviceFile, WrappedCallerMemoryMapsToTheSamePointer)
{
    uint64_t fd = ka_cipr_open(Control());
    ASSERT_NE(fd, 0u);
    std::vector<uint8_t> memory(4096, 7);
    uint8_t buffer[120] = {};
    Write<uint64_t>(buffer, 8, reinterpret_cast<uintptr_t>(memory.data()));
    Write<uint32_t>(buffer, 32, 4096);
    ASSERT_EQ(ka_cipr_ioctl(fd, KA_CIPR_IOC_BUFFER_ALLOCATE, buffer), 0);
    ASSERT_EQ(ka_cipr_ioctl(fd, KA_CIPR_IOC_BUFFER_MAP, buffer), 0);
    EXPECT_EQ(Read<uint64_t>(buffer, 8), reinterpret_cast<uintptr_t>(memory.data()));
    ASSERT_EQ(ka_cipr_ioctl(fd, KA_CIPR_IOC_BUFFER_FREE, buffer), 0);
    ka_cipr_close(fd);
}

TEST_F(PsysDeviceFile, OpenWithoutDeviceUsesTheOpenedOne)
{
    EXPECT_EQ(ka_cipr_open(nullptr), 0u); // nothing opened yet
    uint64_t first = ka_cipr_open(Control());
    uint64_t second = ka_cipr_open(nullptr);
    uint64_t third = ka_cipr_open(Control());
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_NE(first, second);
    EXPECT_NE(second, third);
    EXPECT_EQ(ka_cipr_open_device_count(), 1u);
    EXPECT_EQ(ka_cipr_open_fd_count(), 3u);
    EXPECT_EQ(device->OpenFdCount(), 3u);
    ka_cipr_close(second);
    ka_cipr_close(first);
    EXPECT_EQ(ka_cipr_open_device_count(), 1u);
    ka_cipr_close(third);
    EXPECT_EQ(device->OpenFdCount(), 0u);
}

TEST_F(PsysDeviceFile, OpenWithoutDeviceRefusesToGuessBetweenTwo)
{
    ComPtr<PsysDevice> other = PsysDevice::Create();
    uint64_t a = ka_cipr_open(Control());
    uint64_t b = ka_cipr_open(other.Get());
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(a, b);
    TraceCapture trace;
    EXPECT_EQ(ka_cipr_open(nullptr), 0u);
    EXPECT_TRUE(trace.Contains("ambiguous"));
    EXPECT_EQ(device->OpenFdCount(), 1u);
    EXPECT_EQ(other->OpenFdCount(), 1u);
    ka_cipr_close(a);
    ka_cipr_close(b);
}

TEST_F(PsysDeviceFile, RequestsOnTheDeviceKeyAndWithoutArgument)
{
    uint64_t fd = ka_cipr_open(Control());
    ASSERT_NE(fd, 0u);
    device->ClearRequests();
    uint8_t block[8];
    std::memset(block, 0x5A, sizeof(block));
    // Reaches the driver like a real fd, with only the fd in the request block.
    ASSERT_EQ(ka_cipr_ioctl(device->DeviceKey(), 0x90002C40, block), 0);
    for (uint8_t byte : block)
        EXPECT_EQ(byte, 0x5A);
    uint8_t ring[16];
    std::memset(ring, 0xFF, sizeof(ring));
    ASSERT_EQ(ka_cipr_ioctl(fd, 0x90002C68, ring), 0);
    EXPECT_EQ(Read<uint64_t>(ring, 0), reinterpret_cast<uintptr_t>(device->Ring())); // the shared ring
    EXPECT_EQ(Read<uint64_t>(ring, 8), 32u);
    auto requests = device->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].request, 16u);
    EXPECT_EQ(requests[0].fd, device->DeviceKey());
    EXPECT_TRUE(requests[0].argument.empty());
    EXPECT_EQ(requests[1].request, 26u);
    ka_cipr_close(fd);
}

TEST_F(PsysDeviceFile, RefusalsAndBadFds)
{
    TraceCapture trace;
    uint8_t caps[60] = {};
    EXPECT_EQ(ka_cipr_ioctl(0x1234, KA_CIPR_IOC_CAPABILITIES, caps), -ka_err_argument); // no maps at all
    EXPECT_EQ(ka_cipr_poll(0x1234), -ka_err_argument);
    EXPECT_TRUE(trace.Contains("[PSYS]  bad fd=1234"));
    uint64_t fd = ka_cipr_open(Control());
    ASSERT_NE(fd, 0u);
    EXPECT_EQ(ka_cipr_ioctl(fd, KA_CIPR_IOC_CAPABILITIES, nullptr), -ka_err_argument);

    // The driver's refusal: -2 and the caller's block untouched.
    std::memset(caps, 0x11, sizeof(caps));
    device->FailNext(1, E_FAIL);
    EXPECT_EQ(ka_cipr_ioctl(fd, KA_CIPR_IOC_CAPABILITIES, caps), -2);
    EXPECT_EQ(caps[24], 0x11);
    EXPECT_TRUE(trace.Contains("[PSYS]  CIPR IOCTL failed!: 80004005"));
    // A command without a process group the device knows is refused; so is a program-control block too short
    // for its process group.
    std::vector<uint8_t> command(4936, 0);
    EXPECT_EQ(ka_cipr_ioctl(fd, KA_CIPR_IOC_COMMAND_QUEUE, command.data()), -2);
    uint8_t pg[64] = {};
    pg[0] = 200;
    EXPECT_EQ(ka_cipr_pg_control_init_ioctl(fd, 1, pg, sizeof(pg)), -2);
    EXPECT_EQ(ka_cipr_pg_control_init_ioctl(0x99, 1, pg, sizeof(pg)), -ka_err_argument);

    // The device key is no fd of the driver: closing it changes nothing.
    ka_cipr_close(device->DeviceKey());
    EXPECT_EQ(ka_cipr_poll(fd), 0);
    ka_cipr_close(fd);
    EXPECT_EQ(ka_cipr_poll(fd), -ka_err_argument);
    ka_cipr_close(fd); // a second close only logs
}

// The status behind a -2 stays readable until the thread's next request reaches the driver, so a caller can tell
// a removed device from a refused request; another thread's requests leave it alone.
TEST_F(PsysDeviceFile, TheDriversAnswerBehindARefusalIsKept)
{
    uint64_t fd = ka_cipr_open(Control());
    ASSERT_NE(fd, 0u);
    uint8_t caps[60] = {};
    const HRESULT removed = HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED);
    device->FailNext(1, removed);
    EXPECT_EQ(ka_cipr_ioctl(fd, KA_CIPR_IOC_CAPABILITIES, caps), -2);
    EXPECT_EQ(ka_cipr_last_driver_result(), removed);
    // Refusals before the driver is reached do not overwrite it.
    EXPECT_EQ(ka_cipr_ioctl(fd, KA_CIPR_IOC_CAPABILITIES, nullptr), -ka_err_argument);
    EXPECT_EQ(ka_cipr_ioctl(0x99, KA_CIPR_IOC_CAPABILITIES, caps), -ka_err_argument);
    EXPECT_EQ(ka_cipr_last_driver_result(), removed);
    HRESULT other = E_FAIL;
    std::thread([&] { other = ka_cipr_last_driver_result(); }).join();
    EXPECT_EQ(other, S_OK);
    EXPECT_EQ(ka_cipr_ioctl(fd, KA_CIPR_IOC_CAPABILITIES, caps), 0);
    EXPECT_EQ(ka_cipr_last_driver_result(), S_OK);
    uint8_t pg[64] = {};
    pg[0] = 200;
    EXPECT_EQ(ka_cipr_pg_control_init_ioctl(fd, 1, pg, sizeof(pg)), -2);
    EXPECT_TRUE(FAILED(ka_cipr_last_driver_result()));
    ka_cipr_close(fd);
}

TEST_F(PsysDeviceFile, UnusableFdsFromTheDriverAreRefused)
{
    uint64_t fd = ka_cipr_open(Control());
    ASSERT_NE(fd, 0u);
    device->AnswerNextOpenWith(fd); // an fd already handed out
    EXPECT_EQ(ka_cipr_open(Control()), 0u);
    EXPECT_EQ(ka_cipr_open_fd_count(), 1u);
    device->AnswerNextOpenWith(device->DeviceKey());
    EXPECT_EQ(ka_cipr_open(Control()), 0u);
    ka_cipr_close(fd);

    // A failed first open keeps nothing: there is no device for a later open without one.
    device->FailNext(12, E_FAIL);
    EXPECT_EQ(ka_cipr_open(Control()), 0u);
    EXPECT_EQ(ka_cipr_open_device_count(), 0u);
    EXPECT_EQ(ka_cipr_open(nullptr), 0u);
}

TEST_F(PsysDeviceFile, DeviceStaysAliveWhileItHasFds)
{
    uint64_t fd = ka_cipr_open(Control());
    ASSERT_NE(fd, 0u);
    device.Reset(); // the owner lets go while the fd is open
    uint8_t caps[60] = {};
    EXPECT_EQ(ka_cipr_ioctl(fd, KA_CIPR_IOC_CAPABILITIES, caps), 0);
    ka_cipr_close(fd);
}

TEST_F(PsysDeviceFile, CloseWhileAnotherThreadSends)
{
    uint64_t fd = ka_cipr_open(Control());
    ASSERT_NE(fd, 0u);
    HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<int32_t> results;
    std::thread sender([&] {
        uint8_t caps[60];
        for (int i = 0; i < 2000; ++i)
        {
            results.push_back(ka_cipr_ioctl(fd, KA_CIPR_IOC_CAPABILITIES, caps));
            if (i == 10)
                SetEvent(started);
        }
    });
    WaitForSingleObject(started, INFINITE);
    ka_cipr_close(fd);
    sender.join();
    CloseHandle(started);
    // Every request went out before the close, reached the device as the fd closed (the device refuses it,
    // -2), or was refused by the OS layer after the close (-32); nothing is sent on a closed fd afterwards.
    size_t first_refusal = 0;
    while (first_refusal < results.size() && results[first_refusal] == 0)
        ++first_refusal;
    EXPECT_GE(first_refusal, 11u);
    size_t first_unknown = first_refusal;
    while (first_unknown < results.size() && results[first_unknown] == -2)
        ++first_unknown;
    EXPECT_LE(first_unknown - first_refusal, 1u);
    for (size_t i = first_unknown; i < results.size(); ++i)
        EXPECT_EQ(results[i], -ka_err_argument) << i;
}

TEST(PsysEventMap, TakesOldestFirstPerKey)
{
    ka_cipr_event_map *map = ka_cipr_event_map_create();
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(ka_cipr_event_map_add(map, 7, 100));
    ASSERT_TRUE(ka_cipr_event_map_add(map, 8, 300));
    ASSERT_TRUE(ka_cipr_event_map_add(map, 7, 200));
    EXPECT_EQ(ka_cipr_event_map_take(map, 7), 100u);
    EXPECT_EQ(ka_cipr_event_map_take(map, 7), 200u);
    EXPECT_EQ(ka_cipr_event_map_take(map, 7), KA_CIPR_EVENT_MAP_EMPTY);
    ka_cipr_event_map_init(map);
    EXPECT_EQ(ka_cipr_event_map_take(map, 8), KA_CIPR_EVENT_MAP_EMPTY);
    ka_cipr_event_map_destroy(map);
    EXPECT_EQ(ka_cipr_get_event_map(), ka_cipr_get_event_map());
}

namespace
{
// The waiting side of a PSYS event: a token filed for the wait object, else a wait on it.
uint64_t WaitForToken(HANDLE semaphore, uint32_t milliseconds)
{
    ka_cipr_event_map *map = ka_cipr_get_event_map();
    for (;;)
    {
        uint64_t token = ka_cipr_event_map_take(map, reinterpret_cast<uintptr_t>(semaphore));
        if (token != KA_CIPR_EVENT_MAP_EMPTY)
            return token;
        if (ka_cipr_psysevent_listener(semaphore, milliseconds) != 0)
            return KA_CIPR_EVENT_MAP_EMPTY;
    }
}

// The completion side: the token is filed before the semaphore is released.
void Complete(HANDLE semaphore, uint64_t token)
{
    ka_cipr_event_map_add(ka_cipr_get_event_map(), reinterpret_cast<uintptr_t>(semaphore), token);
    ReleaseSemaphore(semaphore, 1, nullptr);
}
} // namespace

TEST(PsysEventMap, TimeOutThenLateCompletion)
{
    HANDLE semaphore = CreateSemaphoreW(nullptr, 0, 64, nullptr);
    ASSERT_NE(semaphore, nullptr);
    EXPECT_EQ(ka_cipr_psysevent_listener(semaphore, 0), -2);
    EXPECT_EQ(WaitForToken(semaphore, 0), KA_CIPR_EVENT_MAP_EMPTY); // timed out
    Complete(semaphore, 41);                                        // arrives late
    EXPECT_EQ(WaitForToken(semaphore, 0), 41u);                     // taken by the next wait

    uint64_t received = 0;
    std::thread waiter([&] { received = WaitForToken(semaphore, INFINITE); });
    Complete(semaphore, 42);
    waiter.join();
    EXPECT_EQ(received, 42u);
    CloseHandle(semaphore);
}

namespace
{
// A driver that answers open with a fixed fd, keeps every request block as it arrived and fills the whole
// reply area, so that a test sees exactly which bytes the OS layer sends and takes back.
class RecordingDriver final : public IKsControl
{
  public:
    struct Request
    {
        GUID set;
        ULONG id;
        ULONG flags;
        ULONG method_length;
        ULONG data_length;
        std::vector<uint8_t> block;
    };

    static constexpr uint64_t kFd = 0x7700;
    static constexpr uint8_t kReplyByte = 0xC3;

    STDMETHOD(QueryInterface)(REFIID riid, void **object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (riid != __uuidof(IUnknown) && riid != __uuidof(IKsControl))
            return E_NOINTERFACE;
        *object = static_cast<IKsControl *>(this);
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override
    {
        return InterlockedIncrement(&m_references);
    }
    // Lives on the test's stack; the count only has to balance.
    STDMETHOD_(ULONG, Release)() override
    {
        return InterlockedDecrement(&m_references);
    }
    STDMETHOD(KsProperty)(PKSPROPERTY, ULONG, LPVOID, ULONG, ULONG *) override
    {
        return E_NOTIMPL;
    }
    STDMETHOD(KsEvent)(PKSEVENT, ULONG, LPVOID, ULONG, ULONG *) override
    {
        return E_NOTIMPL;
    }
    STDMETHOD(KsMethod)
    (PKSMETHOD method, ULONG method_length, LPVOID data, ULONG data_length, ULONG *) override
    {
        auto *block = static_cast<uint8_t *>(data);
        requests.push_back(
            {method->Set, method->Id, method->Flags, method_length, data_length, {block, block + data_length}});
        // Only the open on the device itself hands out the fd.
        if (method->Id == 12 && Read<uint64_t>(block, 0) != kFd)
        {
            std::memset(block + KA_CIPR_REQUEST_ARGUMENT_OFFSET, 0, 48);
            Write<uint64_t>(block, KA_CIPR_REQUEST_ARGUMENT_OFFSET, kFd);
        }
        else
            std::memset(block + KA_CIPR_REQUEST_ARGUMENT_OFFSET, kReplyByte, KA_CIPR_REQUEST_ARGUMENT_MAX);
        return S_OK;
    }

    std::vector<Request> requests;

  private:
    volatile ULONG m_references = 1;
};
} // namespace

// Every code travels in one 4,984-byte block on the PSYS method set: fd at 0, reserved bytes zero, exactly the
// code's argument bytes at 48, and exactly those bytes come back.
TEST(PsysTransport, RequestBlockAndArgumentSizePerCode)
{
    ASSERT_TRUE(TFW::CreateDefaultAllocator());
    RecordingDriver driver;
    uint64_t fd = ka_cipr_open(&driver);
    ASSERT_EQ(fd, RecordingDriver::kFd);
    struct Case
    {
        uint32_t code, request, size;
    } cases[] = {
        {0x90002C04, 1, 60},   {0x90002C08, 2, 120},  {0x90002C0C, 3, 120},  {0x90002C10, 4, 120}, {0x90002C14, 5, 120},
        {0x90002C18, 6, 4936}, {0x90002C1C, 7, 4936}, {0x90002C20, 8, 4936}, {0x90002C24, 9, 576}, {0x90002C28, 10, 40},
        {0x90002C30, 12, 48},  {0x90002C34, 13, 48},  {0x90002C38, 14, 24},  {0x90002C40, 16, 0},  {0x90002C44, 17, 0},
        {0x90002C48, 18, 0},   {0x90002C4C, 19, 0},   {0x90002C50, 20, 56},  {0x90002C54, 21, 4},  {0x90002C58, 22, 4},
        {0x90002C5C, 23, 4},   {0x90002C64, 25, 40},  {0x90002C68, 26, 16},  {0x90002C6C, 27, 4},  {0x90002C70, 28, 1},
        {0x90002C74, 29, 36},  {0x90002C78, 30, 0},   {0x90002D00, 64, 0},
    };
    constexpr uint8_t kCallerByte = 0x5A;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.code);
        EXPECT_EQ(ka_cipr_ioctl_request_number(c.code), c.request);
        EXPECT_EQ(ka_cipr_ioctl_argument_size(c.code), c.size);
        std::vector<uint8_t> argument(KA_CIPR_REQUEST_ARGUMENT_MAX + 16, kCallerByte);
        driver.requests.clear();
        ASSERT_EQ(ka_cipr_ioctl(fd, c.code, argument.data()), 0);
        ASSERT_EQ(driver.requests.size(), 1u);
        const RecordingDriver::Request &sent = driver.requests[0];
        EXPECT_EQ(sent.set, KA_CIPR_PSYS_METHOD_SET);
        EXPECT_EQ(sent.id, c.request);
        EXPECT_EQ(sent.flags, 1u);
        EXPECT_EQ(sent.method_length, 24u);
        ASSERT_EQ(sent.data_length, KA_CIPR_REQUEST_BLOCK_SIZE);
        EXPECT_EQ(Read<uint64_t>(sent.block.data(), 0), fd);
        for (size_t i = 8; i < KA_CIPR_REQUEST_BLOCK_SIZE; ++i)
        {
            bool in_argument = i >= KA_CIPR_REQUEST_ARGUMENT_OFFSET && i < KA_CIPR_REQUEST_ARGUMENT_OFFSET + c.size;
            ASSERT_EQ(sent.block[i], in_argument ? kCallerByte : 0) << "block byte " << i;
        }
        for (size_t i = 0; i < argument.size(); ++i)
            ASSERT_EQ(argument[i], i < c.size ? RecordingDriver::kReplyByte : kCallerByte) << "argument byte " << i;
    }
    ka_cipr_close(fd);
    EXPECT_EQ(ka_cipr_open_fd_count(), 0u);
}
