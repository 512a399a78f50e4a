#include <chrono>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "sim/psys/sim_frame_exchange.h"
#include "sim/psys/sim_psys_device.h"
#include "sim/psys/sim_psys_manifests.h"
#include "sim/psys/sim_psys_statistics.h"
#include <platform/mf.h>

using namespace orvex::sim;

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

// Speaks to the device as the OS layer does: the request block, fd first, the argument at 48.
class PsysDeviceTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Swapped in rather than move-assigned: the move assignment of ComPtr takes the address of its
        // source, which the overloaded operator& empties first.
        PsysDevice::Create().Swap(device);
        ASSERT_NE(device, nullptr);
    }

    HRESULT Send(uint32_t request, uint64_t fd, uint8_t *argument, uint32_t size, GUID set = kPsysMethodSet,
                 uint32_t length = kPsysBlockSize)
    {
        std::vector<uint8_t> block(kPsysBlockSize > length ? kPsysBlockSize : length, 0);
        std::memcpy(block.data(), &fd, sizeof(fd));
        if (size != 0)
            std::memcpy(block.data() + kPsysArgumentOffset, argument, size);
        KSMETHOD method{};
        method.Set = set;
        method.Id = request;
        method.Flags = KSMETHOD_TYPE_SEND;
        ULONG returned = 0;
        HRESULT hr = device->KsMethod(&method, sizeof(method), block.data(), length, &returned);
        if (SUCCEEDED(hr) && size != 0)
            std::memcpy(argument, block.data() + kPsysArgumentOffset, size);
        return hr;
    }

    uint64_t Open()
    {
        uint8_t argument[48] = {};
        EXPECT_EQ(Send(kPsysOpen, device->DeviceKey(), argument, sizeof(argument)), S_OK);
        return Read<uint64_t>(argument, 0);
    }

    uint64_t Allocate(uint64_t fd, uint32_t size, uint8_t *block, void *user = nullptr)
    {
        std::memset(block, 0, 120);
        Write<uint64_t>(block, 8, reinterpret_cast<uintptr_t>(user));
        Write<uint32_t>(block, 32, size);
        Write<uint64_t>(block, 56, 255);
        EXPECT_EQ(Send(kPsysBufferAllocate, fd, block, 120), S_OK);
        return Read<uint64_t>(block, 48);
    }

    ComPtr<PsysDevice> device;
};
} // namespace

TEST(PsysRequestTable, CodesAndArgumentSizes)
{
    EXPECT_EQ(PsysRequestCode(1), 0x90002C04u);
    EXPECT_EQ(PsysRequestCode(12), 0x90002C30u);
    EXPECT_EQ(PsysRequestCode(29), 0x90002C74u);
    struct
    {
        uint32_t request, size;
    } sizes[] = {{1, 60}, {2, 120}, {5, 120}, {6, 4936}, {10, 40}, {12, 48}, {13, 48}, {14, 24},
                 {16, 0}, {19, 0},  {21, 4},  {25, 40},  {26, 16}, {28, 1},  {29, 36}, {30, 0}};
    for (auto s : sizes)
        EXPECT_EQ(PsysArgumentSize(s.request), s.size) << s.request;
}

TEST_F(PsysDeviceTest, OpenCapabilitiesClose)
{
    uint64_t fd = Open();
    EXPECT_NE(fd, 0u);
    uint64_t second = Open();
    EXPECT_NE(second, fd);
    EXPECT_EQ(device->OpenFdCount(), 2u);

    uint8_t caps[60];
    std::memset(caps, 0xEE, sizeof(caps));
    ASSERT_EQ(Send(kPsysCapabilities, fd, caps, sizeof(caps)), S_OK);
    EXPECT_EQ(std::memcmp(caps + 24, "zeb6\0", 5), 0);
    for (int i = 29; i < 56; ++i)
        EXPECT_EQ(caps[i], 0) << i; // model text padded with zeros
    EXPECT_EQ(Read<uint32_t>(caps, 56), PsysDescribedGroups().size());

    uint8_t close[48] = {};
    Write<uint64_t>(close, 0, second);
    ASSERT_EQ(Send(kPsysClose, fd, close, sizeof(close)), S_OK);
    EXPECT_FALSE(SUCCEEDED(Send(kPsysClose, fd, close, sizeof(close)))); // not open any more
    EXPECT_FALSE(SUCCEEDED(Send(kPsysCapabilities, second, caps, sizeof(caps))));
    EXPECT_EQ(device->OpenFdCount(), 1u);
}

// The manifest request: the device writes the size word whatever it held, and a given buffer gets the manifest.
TEST_F(PsysDeviceTest, ManifestRequestWritesTheSizeAndTheManifest)
{
    uint64_t fd = Open();
    const std::vector<uint8_t> expected = PsysBuildManifests()[1];
    ASSERT_FALSE(expected.empty());
    const uint32_t size = static_cast<uint32_t>(expected.size());
    for (uint32_t left : {0u, 1u, size - 1, size, 0xFFFFFFFFu})
    {
        SCOPED_TRACE(left);
        uint8_t request[40] = {};
        Write<uint32_t>(request, 24, left);
        Write<uint32_t>(request, 28, 1);
        ASSERT_EQ(Send(kPsysManifest, fd, request, sizeof(request)), S_OK);
        EXPECT_EQ(Read<uint32_t>(request, 24), size) << "size only";
        std::vector<uint8_t> bytes(size, 0xA5);
        Write<uint32_t>(request, 24, left);
        Write<uint64_t>(request, 32, reinterpret_cast<uintptr_t>(bytes.data()));
        ASSERT_EQ(Send(kPsysManifest, fd, request, sizeof(request)), S_OK);
        EXPECT_EQ(Read<uint32_t>(request, 24), size);
        EXPECT_EQ(bytes, expected);
    }
}

TEST_F(PsysDeviceTest, BufferLifeCycle)
{
    uint64_t fd = Open();
    uint8_t block[120];
    uint64_t buffer_fd = Allocate(fd, 10000, block);
    ASSERT_NE(buffer_fd, 0u);
    EXPECT_EQ(block[40], kPsysDeviceId);
    EXPECT_NE(Read<uint64_t>(block, 0), 0u);  // kernel address
    EXPECT_NE(Read<uint64_t>(block, 16), 0u); // device address
    EXPECT_NE(Read<uint64_t>(block, 64), 0u); // buffer id
    EXPECT_EQ(Read<uint64_t>(block, 8), 0u);  // no CPU address before the map

    uint8_t other[120];
    uint64_t other_fd = Allocate(fd, 4096, other);
    EXPECT_NE(other_fd, buffer_fd);
    EXPECT_NE(Read<uint64_t>(other, 16), Read<uint64_t>(block, 16)); // device ranges do not overlap

    ASSERT_EQ(Send(kPsysBufferMap, fd, block, 120), S_OK);
    auto *cpu = reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(Read<uint64_t>(block, 8)));
    ASSERT_NE(cpu, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(cpu) % 4096, 0u);
    std::memset(cpu, 0x3C, 10000);
    ASSERT_EQ(Send(kPsysBufferUnmap, fd, block, 120), S_OK);
    EXPECT_EQ(Read<uint64_t>(block, 8), 0u);
    EXPECT_FALSE(SUCCEEDED(Send(kPsysBufferUnmap, fd, block, 120))); // not mapped
    ASSERT_EQ(Send(kPsysBufferFree, fd, block, 120), S_OK);
    EXPECT_EQ(Read<uint64_t>(block, 48), 0u);
    EXPECT_EQ(block[40], 0);
    EXPECT_FALSE(SUCCEEDED(Send(kPsysBufferFree, fd, block, 120))); // freed already
    EXPECT_EQ(device->BufferCount(), 1u);
    Write<uint64_t>(other, 48, other_fd);
    ASSERT_EQ(Send(kPsysBufferFree, fd, other, 120), S_OK);
    EXPECT_EQ(device->BufferCount(), 0u);
}

TEST_F(PsysDeviceTest, WrapsCallerMemory)
{
    uint64_t fd = Open();
    std::vector<uint8_t> memory(512, 1);
    uint8_t block[120];
    ASSERT_NE(Allocate(fd, 512, block, memory.data()), 0u);
    EXPECT_EQ(Read<uint64_t>(block, 8), reinterpret_cast<uintptr_t>(memory.data()));
    ASSERT_EQ(Send(kPsysBufferMap, fd, block, 120), S_OK);
    EXPECT_EQ(Read<uint64_t>(block, 8), reinterpret_cast<uintptr_t>(memory.data()));
    ASSERT_EQ(Send(kPsysBufferFree, fd, block, 120), S_OK);
}

TEST_F(PsysDeviceTest, Refusals)
{
    uint64_t fd = Open();
    uint8_t block[120];
    uint8_t caps[60] = {};
    struct Case
    {
        const char *name;
        HRESULT hr;
    };
    std::vector<Case> cases;
    cases.push_back({"fd never handed out", Send(kPsysCapabilities, 0x7777, caps, sizeof(caps))});
    cases.push_back({"wrong method set", Send(kPsysCapabilities, fd, caps, sizeof(caps), GUID{1, 2, 3, {4}})});
    cases.push_back({"short block", Send(kPsysCapabilities, fd, caps, sizeof(caps), kPsysMethodSet, 100)});
    cases.push_back({"unknown request", Send(99, fd, caps, 0)});
    cases.push_back({"request without user", Send(9, fd, caps, 0)});
    std::vector<uint8_t> command(4936, 0);
    cases.push_back({"command without process group", Send(kPsysCommandQueue, fd, command.data(), 4936)});
    uint8_t manifest[40] = {};
    Write<uint32_t>(manifest, 28, static_cast<uint32_t>(PsysDescribedGroups().size()));
    cases.push_back({"manifest index out of range", Send(kPsysManifest, fd, manifest, sizeof(manifest))});
    std::memset(block, 0, sizeof(block));
    cases.push_back({"size 0", Send(kPsysBufferAllocate, fd, block, 120)});
    Write<uint32_t>(block, 32, kPsysMaxBufferSize + 1);
    cases.push_back({"size too large", Send(kPsysBufferAllocate, fd, block, 120)});
    uint64_t buffer_fd = Allocate(fd, 4096, block);
    uint8_t copy[120];
    std::memcpy(copy, block, sizeof(copy));
    Write<uint32_t>(copy, 32, 8192);
    cases.push_back({"map with a size not handed out", Send(kPsysBufferMap, fd, copy, 120)});
    std::memcpy(copy, block, sizeof(copy));
    Write<uint64_t>(copy, 48, buffer_fd + 1000);
    cases.push_back({"buffer fd not handed out", Send(kPsysBufferMap, fd, copy, 120)});
    cases.push_back({"allocate over an existing buffer fd", Send(kPsysBufferAllocate, fd, block, 120)});
    for (const Case &c : cases)
        EXPECT_LT(c.hr, 0) << c.name;
    device->FailNext(kPsysCapabilities, E_ACCESSDENIED);
    EXPECT_EQ(Send(kPsysCapabilities, fd, caps, sizeof(caps)), E_ACCESSDENIED);
    EXPECT_EQ(Send(kPsysCapabilities, fd, caps, sizeof(caps)), S_OK);
    EXPECT_EQ(device->BufferCount(), 1u); // nothing refused left anything behind
}

TEST_F(PsysDeviceTest, TransformRequestsSucceedAndAreLogged)
{
    uint64_t fd = Open();
    device->ClearRequests();
    uint32_t requests[] = {14, 16, 17, 18, 19, 21, 22, 23, 25, 26, 27, 28, 29};
    for (uint32_t request : requests)
    {
        std::vector<uint8_t> argument(PsysArgumentSize(request), static_cast<uint8_t>(request));
        EXPECT_EQ(Send(request, fd, argument.data(), static_cast<uint32_t>(argument.size())), S_OK) << request;
    }
    auto log = device->Requests();
    ASSERT_EQ(log.size(), std::size(requests));
    for (size_t i = 0; i < log.size(); ++i)
    {
        EXPECT_EQ(log[i].request, requests[i]);
        EXPECT_EQ(log[i].code, PsysRequestCode(requests[i]));
        EXPECT_EQ(log[i].fd, fd);
        EXPECT_EQ(log[i].argument, std::vector<uint8_t>(PsysArgumentSize(requests[i]), requests[i]));
        EXPECT_EQ(log[i].result, S_OK);
    }
    // The shared completion ring.
    EXPECT_EQ(Read<uint64_t>(log[9].reply.data(), 0), reinterpret_cast<uintptr_t>(device->Ring()));
    EXPECT_EQ(Read<uint64_t>(log[9].reply.data(), 8), 32u);
}

// The widest fragment group 189 takes: 64 to 4096 columns, 0 for the widest; another width changes nothing.
TEST_F(PsysDeviceTest, TheWidestFragmentOfTheVideoRoadsSecondGroupIsSixtyFourTo4096Columns)
{
    struct Case
    {
        uint32_t width;
        bool taken;
    } cases[] = {{63, false}, {64, true}, {1280, true}, {4096, true}, {4097, false}, {0, true}};
    for (const Case &c : cases)
        EXPECT_EQ(device->SetWidestFragment(c.width), c.taken) << c.width;
}

TEST_F(PsysDeviceTest, PropertiesAndEventsAreNotServed)
{
    KSPROPERTY property{};
    ULONG returned = 1;
    EXPECT_LT(device->KsProperty(&property, sizeof(property), nullptr, 0, &returned), 0);
    EXPECT_EQ(returned, 0u);
    EXPECT_LT(device->KsEvent(&property, sizeof(property), nullptr, 0, &returned), 0);
    ComPtr<IKsControl> control;
    EXPECT_EQ(device->QueryInterface(__uuidof(IKsControl), reinterpret_cast<void **>(control.GetAddressOf())), S_OK);
    EXPECT_EQ(control.Get(), static_cast<IKsControl *>(device.Get()));
}

// Empties the exchange of what earlier tests of the process left: kKept frames of its own posted and taken.
static void EmptyExchange(sim::FrameExchange &exchange, uint64_t base)
{
    const auto now = std::chrono::steady_clock::now();
    std::vector<uint8_t> taken;
    for (size_t i = 0; i < sim::FrameExchange::kKept; ++i)
        exchange.Post(base + i, 2, 2, {0});
    for (size_t i = 0; i < sim::FrameExchange::kKept; ++i)
        ASSERT_TRUE(exchange.Take(base + i, 2, 2, now, &taken));
}

// The device posts one NV12 frame per raw frame and size: a later stage's frame of the same raw frame at the same
// size (189's main output after 187's) replaces the earlier one; another size is a frame of its own; the exchange
// keeps the latest kKept.
TEST(FrameExchange, ALaterStageReplacesTheFrameOfItsRawFrameAndSize)
{
    sim::FrameExchange &exchange = sim::FrameExchange::Instance();
    const auto now = std::chrono::steady_clock::now();
    std::vector<uint8_t> taken;
    const uint64_t kBase = 0xF00D000000000000ull;
    EmptyExchange(exchange, kBase + 100);
    ASSERT_EQ(0u, exchange.Size());

    exchange.Post(kBase + 1, 4, 2, std::vector<uint8_t>(12, 1));
    exchange.Post(kBase + 1, 2, 2, std::vector<uint8_t>(6, 3));
    exchange.Post(kBase + 1, 4, 2, std::vector<uint8_t>(12, 2));
    EXPECT_EQ(2u, exchange.Size());
    ASSERT_TRUE(exchange.Take(kBase + 1, 4, 2, now, &taken));
    EXPECT_EQ(std::vector<uint8_t>(12, 2), taken);
    EXPECT_FALSE(exchange.Take(kBase + 1, 4, 2, now, &taken)) << "taken once";
    ASSERT_TRUE(exchange.Take(kBase + 1, 2, 2, now, &taken));
    EXPECT_EQ(std::vector<uint8_t>(6, 3), taken);

    // kKept frames are kept; one more drops the oldest.
    for (size_t i = 0; i <= sim::FrameExchange::kKept; ++i)
        exchange.Post(kBase + 200 + i, 2, 2, {static_cast<uint8_t>(i)});
    EXPECT_EQ(sim::FrameExchange::kKept, exchange.Size());
    EXPECT_FALSE(exchange.Take(kBase + 200, 2, 2, now, &taken));
    for (size_t i = 1; i <= sim::FrameExchange::kKept; ++i)
        EXPECT_TRUE(exchange.Take(kBase + 200 + i, 2, 2, now, &taken)) << i;
}

// A later stage that wrote a picture again unchanged names it by its tag: a picture still waiting stands for the
// later stage with its decode (one picture, no second); one taken already is answered by a notice that only the
// taker of that picture (holding its tag) takes, its bytes left as they are. Another tag, size or road, a failure, a
// raw frame handed out anew or no tag at all leave the device to post its own picture.
TEST(FrameExchange, ALaterStageNamesThePictureItWroteAgainByItsTag)
{
    sim::FrameExchange &exchange = sim::FrameExchange::Instance();
    const auto now = std::chrono::steady_clock::now();
    const uint64_t kBase = 0xF00E000000000000ull;
    EmptyExchange(exchange, kBase + 100);
    const std::vector<uint8_t> picture(12, 5);
    sim::FrameDecode first, later;
    first.group = 187;
    first.settings = 1;
    later.group = 187;
    later.settings = 2;
    std::vector<uint8_t> taken;
    sim::FrameDecode decode;
    uint64_t tag = 0;
    bool stands = true;

    // Waiting: the later stage's decode, one picture.
    exchange.Post(kBase + 1, 4, 2, picture, first, 41);
    EXPECT_FALSE(exchange.Repost(kBase + 1, 4, 2, 42, later)) << "another tag";
    EXPECT_FALSE(exchange.Repost(kBase + 1, 2, 2, 41, later)) << "another size";
    EXPECT_FALSE(exchange.Repost(kBase + 2, 4, 2, 41, later)) << "another raw frame";
    sim::FrameDecode still = later;
    still.group = 196;
    EXPECT_FALSE(exchange.Repost(kBase + 1, 4, 2, 41, still)) << "another road";
    EXPECT_TRUE(exchange.Repost(kBase + 1, 4, 2, 41, later));
    EXPECT_EQ(1u, exchange.Size());
    ASSERT_TRUE(exchange.Take(kBase + 1, 4, 2, now, &taken, nullptr, &decode, sim::FrameRoad::Video, &tag, &stands));
    EXPECT_FALSE(stands);
    EXPECT_EQ(picture, taken);
    EXPECT_EQ(41u, tag);
    EXPECT_EQ(2u, decode.settings);
    EXPECT_EQ(0u, exchange.Size());

    // Taken: a notice for its taker only.
    exchange.Post(kBase + 3, 4, 2, picture, first, 43);
    tag = 0;
    ASSERT_TRUE(exchange.Take(kBase + 3, 4, 2, now, &taken, nullptr, &decode, sim::FrameRoad::Video, &tag));
    EXPECT_EQ(43u, tag);
    EXPECT_TRUE(exchange.Repost(kBase + 3, 4, 2, 43, later));
    std::vector<uint8_t> other;
    uint64_t none = 0, another = 44;
    EXPECT_FALSE(exchange.Take(kBase + 3, 4, 2, now, &other, nullptr, nullptr, sim::FrameRoad::Video, &none, &stands))
        << "holding no picture";
    EXPECT_FALSE(
        exchange.Take(kBase + 3, 4, 2, now, &other, nullptr, nullptr, sim::FrameRoad::Video, &another, &stands))
        << "holding another picture";
    EXPECT_FALSE(exchange.Take(kBase + 3, 4, 2, now, &other, nullptr, nullptr, sim::FrameRoad::Video, &tag))
        << "taking no notice";
    decode = {};
    ASSERT_TRUE(exchange.Take(kBase + 3, 4, 2, now, &taken, nullptr, &decode, sim::FrameRoad::Video, &tag, &stands));
    EXPECT_TRUE(stands);
    EXPECT_EQ(picture, taken) << "left as it is";
    EXPECT_EQ(2u, decode.settings);
    EXPECT_FALSE(exchange.Repost(kBase + 3, 4, 2, 43, later)) << "named once";

    // No tag, a failure, the samples handed out anew.
    exchange.Post(kBase + 5, 4, 2, picture, first);
    EXPECT_FALSE(exchange.Repost(kBase + 5, 4, 2, 0, later));
    exchange.Post(kBase + 6, 4, 2, picture, first, 46);
    exchange.Fail(kBase + 6);
    EXPECT_FALSE(exchange.Repost(kBase + 6, 4, 2, 46, later));
    exchange.Post(kBase + 7, 4, 2, picture, first, 47);
    tag = 0;
    ASSERT_TRUE(exchange.Take(kBase + 7, 4, 2, now, &taken, nullptr, nullptr, sim::FrameRoad::Video, &tag));
    exchange.Forget(kBase + 7);
    EXPECT_FALSE(exchange.Repost(kBase + 7, 4, 2, 47, later));
    exchange.Clear();
}

// The infrared road of a raw frame is pending from the video road's writing of its infrared image until the road's
// last group ran on it; the road runs its frames in order, so ending one ends those written before it. A failure of
// the frame, its samples handed out anew or the session's end end it too; the latest kKept are kept.
TEST(FrameExchange, TheInfraredRoadOfARawFrameIsPendingUntilItEnds)
{
    sim::FrameExchange &exchange = sim::FrameExchange::Instance();
    const uint64_t kBase = 0x1DEA000000000000ull;
    EXPECT_FALSE(exchange.InfraredPending(kBase)) << "never written";
    for (uint64_t i = 0; i < 4; ++i)
        exchange.ExpectInfrared(kBase + i);
    exchange.EndInfrared(kBase + 1);
    EXPECT_FALSE(exchange.InfraredPending(kBase)) << "written before the frame that ended";
    EXPECT_FALSE(exchange.InfraredPending(kBase + 1));
    EXPECT_TRUE(exchange.InfraredPending(kBase + 2));
    EXPECT_TRUE(exchange.InfraredPending(kBase + 3));
    exchange.EndInfrared(kBase + 9);
    EXPECT_TRUE(exchange.InfraredPending(kBase + 2)) << "a frame never written ends nothing";
    exchange.Fail(kBase + 2);
    EXPECT_FALSE(exchange.InfraredPending(kBase + 2));
    EXPECT_TRUE(exchange.InfraredPending(kBase + 3));
    exchange.Forget(kBase + 3);
    EXPECT_FALSE(exchange.InfraredPending(kBase + 3));
    exchange.ExpectInfrared(kBase + 4);
    exchange.Clear();
    EXPECT_FALSE(exchange.InfraredPending(kBase + 4));

    // kKept frames pending are kept; one more drops the oldest.
    for (size_t i = 0; i < sim::FrameExchange::kKept; ++i)
        exchange.ExpectInfrared(kBase + 100 + i);
    EXPECT_TRUE(exchange.InfraredPending(kBase + 100));
    exchange.ExpectInfrared(kBase + 100 + sim::FrameExchange::kKept);
    EXPECT_FALSE(exchange.InfraredPending(kBase + 100));
    EXPECT_TRUE(exchange.InfraredPending(kBase + 101));
    exchange.Clear();
}

// What the driver notes of a raw frame's phase pixels is the device's to read by the frame's fingerprint: a later
// note of the same samples replaces the earlier one, and the latest kKept are kept.
TEST(FrameExchange, ThePhaseNotedForARawFrameIsReadBackByItsFingerprint)
{
    sim::FrameExchange &exchange = sim::FrameExchange::Instance();
    const uint64_t kBase = 0xFA5E000000000000ull;
    std::vector<float> read;
    EXPECT_FALSE(exchange.Phase(kBase, &read)) << "never noted";
    exchange.NotePhase(kBase, {1.0f, 2.0f});
    exchange.NotePhase(kBase, {-3.0f});
    ASSERT_TRUE(exchange.Phase(kBase, &read));
    EXPECT_EQ(read, std::vector<float>{-3.0f});
    for (size_t i = 1; i <= sim::FrameExchange::kKept; ++i)
        exchange.NotePhase(kBase + i, {static_cast<float>(i)});
    EXPECT_FALSE(exchange.Phase(kBase, &read)) << "one past the kept ones";
    ASSERT_TRUE(exchange.Phase(kBase + 1, &read)) << "the oldest of the kept ones";
    EXPECT_EQ(read, std::vector<float>{1.0f});
}

// What the driver notes of a raw frame's infrared sites is the device's to read by the frame's fingerprint: a later
// note of the same samples replaces the earlier one, the latest kInfraredKept are kept, and the session's end lets
// them go.
TEST(FrameExchange, TheInfraredSitesNotedForARawFrameAreReadBackByItsFingerprint)
{
    sim::FrameExchange &exchange = sim::FrameExchange::Instance();
    const uint64_t kBase = 0x1F5E000000000000ull;
    const auto sites = [](uint16_t value) {
        sim::InfraredSites s;
        s.width = 1;
        s.height = 1;
        s.samples = {value};
        return s;
    };
    EXPECT_EQ(nullptr, exchange.Infrared(kBase)) << "never noted";
    exchange.NoteInfrared(kBase, sites(100));
    exchange.NoteInfrared(kBase, sites(200));
    ASSERT_NE(nullptr, exchange.Infrared(kBase));
    EXPECT_EQ(200, exchange.Infrared(kBase)->samples[0]);
    for (size_t i = 1; i < sim::FrameExchange::kInfraredKept; ++i)
        exchange.NoteInfrared(kBase + i, sites(static_cast<uint16_t>(i)));
    ASSERT_NE(nullptr, exchange.Infrared(kBase)) << "the oldest of the kept ones";
    exchange.NoteInfrared(kBase + sim::FrameExchange::kInfraredKept, sites(7));
    EXPECT_EQ(nullptr, exchange.Infrared(kBase)) << "one past the kept ones";
    ASSERT_NE(nullptr, exchange.Infrared(kBase + 1));
    EXPECT_EQ(1, exchange.Infrared(kBase + 1)->samples[0]);
    exchange.Clear();
    EXPECT_EQ(nullptr, exchange.Infrared(kBase + 1)) << "the session ended";
}

// The device's word that it measured a raw frame is the driver's to read by the frame's fingerprint until the
// driver hands out the same samples anew; the latest kKept are kept.
TEST(FrameExchange, AMeasuredRawFrameIsKnownUntilItsSamplesAreHandedOutAnew)
{
    sim::FrameExchange &exchange = sim::FrameExchange::Instance();
    const uint64_t kBase = 0x3EA5000000000000ull;
    EXPECT_FALSE(exchange.Measured(kBase)) << "never measured";
    exchange.NoteMeasured(kBase);
    exchange.NoteMeasured(kBase);
    EXPECT_TRUE(exchange.Measured(kBase));
    exchange.Forget(kBase);
    EXPECT_FALSE(exchange.Measured(kBase)) << "handed out anew";
    // A second note of one frame takes no second place: kKept frames after it, the first is still kept.
    exchange.NoteMeasured(kBase);
    exchange.NoteMeasured(kBase);
    for (size_t i = 1; i < sim::FrameExchange::kKept; ++i)
        exchange.NoteMeasured(kBase + i);
    EXPECT_TRUE(exchange.Measured(kBase)) << "the oldest of the kept ones";
    exchange.NoteMeasured(kBase + sim::FrameExchange::kKept);
    EXPECT_FALSE(exchange.Measured(kBase)) << "one past the kept ones";
    EXPECT_TRUE(exchange.Measured(kBase + 1));
}

// The phase unit sees what the driver noted of the frame it measures: every cell as far from focus as noted (a
// frame of its own noise seed); a frame the driver did not note, or a note of the wrong cell count, shows the fixed
// scene with the seed untouched.
TEST(FrameExchange, ThePhaseUnitSeesTheCellsNotedForItsFrame)
{
    sim::RawFrame frame;
    frame.width = 64;
    frame.height = 32;
    frame.pixels.resize(64 * 32);
    for (size_t i = 0; i < frame.pixels.size(); ++i)
        frame.pixels[i] = static_cast<uint16_t>(64 + (i * 7919) % 900);
    uint64_t fingerprint = sim::RawFingerprint(frame.pixels.data(), frame.width, frame.height, 2u * frame.width);
    const std::vector<sim::PdafCell> fixed = orvex::sim::PsysPdafScene();
    const auto defocusOf = [](const std::vector<sim::PdafCell> &cells) {
        std::vector<double> d;
        for (const sim::PdafCell &c : cells)
            d.push_back(c.defocus);
        return d;
    };
    const struct
    {
        size_t cells; // noted, 0 for none
        bool seen;
    } cases[] = {{0, false}, {sim::kPdafCells, true}, {sim::kPdafCells - 1, false}, {sim::kPdafCells + 1, false}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.cells);
        // Each case's frame is a frame of its own.
        for (uint16_t &sample : frame.pixels)
            sample = static_cast<uint16_t>(sample + 1);
        const uint64_t own = sim::RawFingerprint(frame.pixels.data(), frame.width, frame.height, 2u * frame.width);
        ASSERT_NE(own, fingerprint);
        fingerprint = own;
        if (c.cells != 0)
            sim::FrameExchange::Instance().NotePhase(own, std::vector<float>(c.cells, -285.0f));
        uint32_t seed = 187;
        const std::vector<sim::PdafCell> cells = orvex::sim::PsysPdafCellsOf(frame, &seed);
        ASSERT_EQ(cells.size(), sim::kPdafCells);
        if (c.seen)
        {
            EXPECT_EQ(defocusOf(cells), std::vector<double>(sim::kPdafCells, -285.0));
            EXPECT_NE(seed, 187u);
        }
        else
        {
            EXPECT_EQ(defocusOf(cells), defocusOf(fixed));
            EXPECT_EQ(seed, 187u);
        }
    }
}

// The still road (198, 196) and the video road (187, 189) may both make a picture of one raw frame at one size (a
// 1920x1080 still beside a 1920x1080 record): each stream takes its own road's picture, in whichever order they
// came, and a later stage replaces only the picture of its own road.
TEST(FrameExchange, TheStillAndVideoRoadsPicturesOfARawFrameAtOneSizeAreTakenApart)
{
    sim::FrameExchange &exchange = sim::FrameExchange::Instance();
    const auto now = std::chrono::steady_clock::now();
    std::vector<uint8_t> taken;
    const uint64_t kBase = 0x5711000000000000ull;
    EmptyExchange(exchange, kBase + 100);
    ASSERT_EQ(0u, exchange.Size());

    struct Road
    {
        uint32_t group;
        sim::FrameRoad road;
    } const roads[] = {{187, sim::FrameRoad::Video}, {189, sim::FrameRoad::Video}, {198, sim::FrameRoad::Still},
                       {196, sim::FrameRoad::Still}, {188, sim::FrameRoad::Video}, {0, sim::FrameRoad::Video},
                       {197, sim::FrameRoad::Video}, {195, sim::FrameRoad::Video}, {199, sim::FrameRoad::Video}};
    for (const Road &r : roads)
        EXPECT_EQ(r.road, sim::RoadOfGroup(r.group)) << r.group;

    for (const bool stillFirst : {true, false})
    {
        SCOPED_TRACE(stillFirst ? "the still posted first" : "the record posted first");
        const uint64_t raw = kBase + (stillFirst ? 1 : 2);
        sim::FrameDecode still, video;
        still.group = 196;
        video.group = 189;
        exchange.Post(raw, 4, 2, std::vector<uint8_t>(12, stillFirst ? 7 : 1), stillFirst ? still : video);
        exchange.Post(raw, 4, 2, std::vector<uint8_t>(12, stillFirst ? 1 : 7), stillFirst ? video : still);
        EXPECT_EQ(2u, exchange.Size());
        sim::FrameDecode decode;
        ASSERT_TRUE(exchange.Take(raw, 4, 2, now, &taken, nullptr, &decode, sim::FrameRoad::Video));
        EXPECT_EQ(std::vector<uint8_t>(12, 1), taken);
        EXPECT_EQ(189u, decode.group);
        EXPECT_FALSE(exchange.Take(raw, 4, 2, now, &taken, nullptr, nullptr, sim::FrameRoad::Video)) << "taken once";
        ASSERT_TRUE(exchange.Take(raw, 4, 2, now, &taken, nullptr, &decode, sim::FrameRoad::Still));
        EXPECT_EQ(std::vector<uint8_t>(12, 7), taken);
        EXPECT_EQ(196u, decode.group);
        EXPECT_EQ(0u, exchange.Size());
    }

    // 198's picture is replaced by 196's of the same size, the record's stays.
    sim::FrameDecode first, second, video;
    first.group = 198;
    second.group = 196;
    video.group = 189;
    exchange.Post(kBase + 3, 4, 2, std::vector<uint8_t>(12, 1), first);
    exchange.Post(kBase + 3, 4, 2, std::vector<uint8_t>(12, 3), video);
    exchange.Post(kBase + 3, 4, 2, std::vector<uint8_t>(12, 2), second);
    EXPECT_EQ(2u, exchange.Size());
    ASSERT_TRUE(exchange.Take(kBase + 3, 4, 2, now, &taken, nullptr, nullptr, sim::FrameRoad::Still));
    EXPECT_EQ(std::vector<uint8_t>(12, 2), taken);
    EXPECT_FALSE(exchange.Take(kBase + 3, 4, 2, now, &taken, nullptr, nullptr, sim::FrameRoad::Still));
    ASSERT_TRUE(exchange.Take(kBase + 3, 4, 2, now, &taken, nullptr, nullptr, sim::FrameRoad::Video));
    EXPECT_EQ(std::vector<uint8_t>(12, 3), taken);

    // A failure answers both roads.
    exchange.Post(kBase + 4, 4, 2, std::vector<uint8_t>(12, 1), second);
    exchange.Fail(kBase + 4);
    bool failed = false;
    EXPECT_FALSE(exchange.Take(kBase + 4, 4, 2, now, &taken, &failed, nullptr, sim::FrameRoad::Still));
    EXPECT_TRUE(failed);
    failed = false;
    EXPECT_FALSE(exchange.Take(kBase + 4, 4, 2, now, &taken, &failed, nullptr, sim::FrameRoad::Video));
    EXPECT_TRUE(failed);
}

// A raw frame the device failed has no frame at any size: what was posted of it before goes, every stream's take
// hears the failure (not a time-out), and a raw frame not failed is not touched.
// Once the session ends nothing is taken any more: the pictures and failures go, whatever their count.
TEST(FrameExchange, ClearLeavesNoPictureNorFailure)
{
    sim::FrameExchange &exchange = sim::FrameExchange::Instance();
    const auto now = std::chrono::steady_clock::now();
    const uint64_t kBase = 0xC1EA000000000000ull;
    for (size_t i = 0; i < sim::FrameExchange::kKept; ++i)
        exchange.Post(kBase + i, 4, 2, std::vector<uint8_t>(12, 1));
    exchange.Fail(kBase + 1000);
    ASSERT_EQ(exchange.Size(), sim::FrameExchange::kKept);
    exchange.Clear();
    EXPECT_EQ(exchange.Size(), 0u);
    std::vector<uint8_t> taken;
    bool failed = true;
    EXPECT_FALSE(exchange.Take(kBase, 4, 2, now, &taken, &failed));
    EXPECT_FALSE(failed);
    EXPECT_FALSE(exchange.Take(kBase + 1000, 4, 2, now, &taken, &failed));
    EXPECT_FALSE(failed);
    // It takes pictures again after it.
    exchange.Post(kBase, 4, 2, std::vector<uint8_t>(12, 3));
    ASSERT_TRUE(exchange.Take(kBase, 4, 2, now, &taken, &failed));
    EXPECT_EQ(taken, std::vector<uint8_t>(12, 3));
}

// The input line-buffer groups' pictures wait for the group after them; the last groups' stand at once.
// A picture's storage given back serves the next picture that fits in it, the smallest that does; at most kSpares
// are kept (one more given back drops the smallest), and Clear drops them all.
TEST(FrameExchange, StorageGivenBackServesTheNextPictureThatFits)
{
    ::sim::FrameExchange &exchange = ::sim::FrameExchange::Instance();
    exchange.Clear();
    const auto give = [&](size_t capacity) {
        std::vector<uint8_t> storage;
        storage.reserve(capacity);
        storage.resize(capacity / 2, 7);
        exchange.GiveBack(std::move(storage));
    };
    for (size_t k = 0; k <= ::sim::FrameExchange::kSpares; ++k)
        give(100 * (k + 1));
    give(0);
    std::vector<size_t> kept;
    for (size_t k = 1; k <= ::sim::FrameExchange::kSpares; ++k)
        kept.push_back(100 * (k + 1));
    // The smallest that fits, then the next, the largest for what only it holds, and a new one once none is left.
    struct
    {
        size_t bytes, capacity;
    } takes[] = {{150, kept[0]}, {150, kept[1]}, {kept.back(), kept.back()}, {1, kept[2]}, {1, 1}};
    static_assert(::sim::FrameExchange::kSpares == 4, "the table takes four kept spares");
    for (const auto &t : takes)
    {
        const std::vector<uint8_t> storage = exchange.TakeStorage(t.bytes);
        EXPECT_TRUE(storage.empty()) << t.bytes;
        EXPECT_EQ(storage.capacity(), t.capacity) << t.bytes;
    }
    give(1000);
    exchange.Clear();
    EXPECT_EQ(exchange.TakeStorage(10).capacity(), 10u);
}

// Spares past kSpareBytes in all are dropped, the smallest first, but the last one stays however large it is.
TEST(FrameExchange, SparesKeepToTheirBytes)
{
    ::sim::FrameExchange &exchange = ::sim::FrameExchange::Instance();
    constexpr size_t kHalf = ::sim::FrameExchange::kSpareBytes / 2;
    const auto give = [&](size_t capacity) {
        std::vector<uint8_t> storage;
        storage.reserve(capacity);
        exchange.GiveBack(std::move(storage));
    };
    const struct
    {
        const char *name;
        std::vector<size_t> given, kept; // kept: the capacities taken back, largest first
    } cases[] = {
        {"on the limit", {kHalf, kHalf}, {kHalf, kHalf}},
        {"a byte past it drops the smallest", {kHalf, kHalf, 1}, {kHalf, kHalf}},
        {"a byte past it with a smaller one first", {1, kHalf, kHalf}, {kHalf, kHalf}},
        {"one alone past it stays", {::sim::FrameExchange::kSpareBytes + 1}, {::sim::FrameExchange::kSpareBytes + 1}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        exchange.Clear();
        for (size_t capacity : c.given)
            give(capacity);
        for (size_t capacity : c.kept)
            EXPECT_EQ(exchange.TakeStorage(1).capacity(), capacity);
        EXPECT_EQ(exchange.TakeStorage(1).capacity(), 1u) << "no more kept";
    }
    exchange.Clear();
}

// A picture that goes without being taken, replaced by a later group's picture of its raw frame or aged out past
// kKept, leaves its storage for the pictures after it rather than taking it with it.
TEST(FrameExchange, APictureReplacedOrAgedOutLeavesItsStorageForTheNext)
{
    ::sim::FrameExchange &exchange = ::sim::FrameExchange::Instance();
    constexpr uint64_t kBase = 0x5A4E000000000000ull;
    const auto picture = [](size_t capacity) {
        std::vector<uint8_t> storage;
        storage.reserve(capacity);
        storage.assign(12, 5);
        return storage;
    };
    ::sim::FrameDecode lineBuffer, bayer;
    lineBuffer.group = 187;
    bayer.group = 189;
    const struct
    {
        const char *name;
        bool ageOut;
    } cases[] = {{"replaced by the later group's", false}, {"aged out", true}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        exchange.Clear();
        exchange.Post(kBase, 4, 2, picture(4096), lineBuffer);
        if (c.ageOut)
            for (uint64_t k = 1; k <= ::sim::FrameExchange::kKept; ++k)
                exchange.Post(kBase + k, 4, 2, std::vector<uint8_t>(12, 6), bayer);
        else
            exchange.Post(kBase, 4, 2, std::vector<uint8_t>(12, 6), bayer);
        ASSERT_EQ(exchange.Size(), c.ageOut ? ::sim::FrameExchange::kKept : 1u);
        EXPECT_EQ(exchange.TakeStorage(12).capacity(), 4096u);
    }
    // One short of aging out keeps the first picture, and its storage with it.
    exchange.Clear();
    exchange.Post(kBase, 4, 2, picture(4096), lineBuffer);
    for (uint64_t k = 1; k < ::sim::FrameExchange::kKept; ++k)
        exchange.Post(kBase + k, 4, 2, std::vector<uint8_t>(12, 6), bayer);
    EXPECT_EQ(exchange.TakeStorage(12).capacity(), 12u);
    std::vector<uint8_t> taken;
    EXPECT_TRUE(exchange.Take(kBase, 4, 2, std::chrono::steady_clock::now(), &taken, nullptr, nullptr));
    EXPECT_EQ(taken.capacity(), 4096u);
    exchange.Clear();
}

// Storage taken at its length for a writer of every byte: a spare's bytes stay as they were up to its last length
// (nothing is cleared first), growth past it is cleared; the smallest spare that holds the length serves.
TEST(FrameExchange, StorageTakenAtItsLengthKeepsTheSparesBytes)
{
    ::sim::FrameExchange &exchange = ::sim::FrameExchange::Instance();
    exchange.Clear();
    const auto give = [&](size_t capacity, size_t length, uint8_t value) {
        std::vector<uint8_t> storage;
        storage.reserve(capacity);
        storage.assign(length, value);
        exchange.GiveBack(std::move(storage));
    };
    give(100, 100, 1);
    give(300, 200, 3);
    const struct
    {
        size_t bytes, capacity;
        std::vector<uint8_t> kept; // the first bytes, then every byte past them cleared
    } takes[] = {{100, 100, std::vector<uint8_t>(100, 1)},
                 {250, 300,
                  [] {
                      std::vector<uint8_t> v(200, 3);
                      v.resize(250, 0);
                      return v;
                  }()},
                 {10, 10, std::vector<uint8_t>(10, 0)}};
    for (const auto &t : takes)
    {
        const std::vector<uint8_t> storage = exchange.TakeSized(t.bytes);
        EXPECT_EQ(storage.size(), t.bytes);
        EXPECT_EQ(storage.capacity(), t.capacity) << t.bytes;
        EXPECT_EQ(storage, t.kept) << t.bytes;
    }
}

// A media buffer over a picture is the picture's own storage, its length the one asked for up to the picture's
// size; its last release gives the storage back for the next picture.
TEST(FrameExchange, ABufferOverAPictureHoldsItsStorageUntilItsLastRelease)
{
    ::sim::FrameExchange &exchange = ::sim::FrameExchange::Instance();
    exchange.Clear();
    const struct
    {
        DWORD length;
        HRESULT hr;
    } cases[] = {{12, S_OK}, {11, S_OK}, {13, E_INVALIDARG}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.length);
        std::vector<uint8_t> picture;
        picture.reserve(64);
        picture.assign(12, 9);
        const uint8_t *storage = picture.data();
        ComPtr<IMFMediaBuffer> buffer;
        ASSERT_EQ(exchange.CreateBufferOver(std::move(picture), c.length, buffer.GetAddressOf()), c.hr);
        if (FAILED(c.hr))
        {
            EXPECT_EQ(buffer, nullptr);
            // A refused picture still comes back.
            EXPECT_EQ(exchange.TakeStorage(12).data(), storage);
            continue;
        }
        BYTE *data = nullptr;
        DWORD max = 0, current = 0;
        ASSERT_EQ(buffer->Lock(&data, &max, &current), S_OK);
        EXPECT_EQ(data, storage) << "no copy";
        EXPECT_EQ(max, c.length);
        EXPECT_EQ(current, c.length);
        EXPECT_EQ(data[0], 9);
        buffer->Unlock();
        EXPECT_EQ(exchange.TakeStorage(12).capacity(), 12u) << "the buffer still holds it";
        buffer.Reset();
        const std::vector<uint8_t> back = exchange.TakeStorage(12);
        EXPECT_EQ(back.data(), storage);
        EXPECT_EQ(back.capacity(), 64u);
    }
    // A buffer let go after its session ended leaves no spare behind.
    {
        std::vector<uint8_t> picture;
        picture.reserve(64);
        picture.assign(12, 9);
        ComPtr<IMFMediaBuffer> buffer;
        ASSERT_EQ(exchange.CreateBufferOver(std::move(picture), 12, buffer.GetAddressOf()), S_OK);
        exchange.Clear();
        buffer.Reset();
        EXPECT_EQ(exchange.TakeStorage(12).capacity(), 12u);
    }
    ComPtr<IMFMediaBuffer> none;
    EXPECT_EQ(exchange.CreateBufferOver({}, 0, none.GetAddressOf()), E_INVALIDARG);
    EXPECT_EQ(exchange.CreateBufferOver(std::vector<uint8_t>(4), 4, nullptr), E_POINTER);
}

TEST(FrameExchange, OnlyTheFirstGroupOfARoadHasALaterGroup)
{
    for (const auto &[group, follows] : std::vector<std::pair<uint32_t, bool>>{
             {187, true}, {198, true}, {189, false}, {196, false}, {188, false}, {0, false}})
        EXPECT_EQ(sim::LaterGroupFollows(group), follows) << group;
}

TEST(FrameExchange, AFailedRawFrameAnswersEveryTakeWithTheFailure)
{
    sim::FrameExchange &exchange = sim::FrameExchange::Instance();
    const auto now = std::chrono::steady_clock::now();
    std::vector<uint8_t> taken;
    const uint64_t kBase = 0xFA11000000000000ull;
    EmptyExchange(exchange, kBase + 100);

    exchange.Post(kBase + 1, 4, 2, std::vector<uint8_t>(12, 1));
    exchange.Post(kBase + 2, 4, 2, std::vector<uint8_t>(12, 2));
    exchange.Fail(kBase + 1);
    EXPECT_EQ(2u, exchange.Size());
    bool failed = false;
    EXPECT_FALSE(exchange.Take(kBase + 1, 4, 2, now, &taken, &failed));
    EXPECT_TRUE(failed);
    failed = false;
    EXPECT_FALSE(exchange.Take(kBase + 1, 2, 2, now, &taken, &failed)) << "another stream's size";
    EXPECT_TRUE(failed);
    ASSERT_TRUE(exchange.Take(kBase + 2, 4, 2, now, &taken, &failed));
    EXPECT_FALSE(failed);
    EXPECT_EQ(std::vector<uint8_t>(12, 2), taken);
    // A time-out is not a failure.
    EXPECT_FALSE(exchange.Take(kBase + 3, 4, 2, now, &taken, &failed));
    EXPECT_FALSE(failed);
    // The failure ages out with the frames posted after it.
    for (size_t i = 0; i < sim::FrameExchange::kKept; ++i)
        exchange.Post(kBase + 200 + i, 2, 2, {0});
    EXPECT_FALSE(exchange.Take(kBase + 1, 4, 2, now, &taken, &failed));
    EXPECT_FALSE(failed);
    // The same samples handed out anew (the next stream of a repeating scene): neither the failure nor a frame made
    // of them before stands; what the device makes of them now does.
    exchange.Fail(kBase + 4);
    exchange.Post(kBase + 5, 4, 2, std::vector<uint8_t>(12, 5));
    exchange.Forget(kBase + 4);
    exchange.Forget(kBase + 5);
    EXPECT_FALSE(exchange.Take(kBase + 4, 4, 2, now, &taken, &failed));
    EXPECT_FALSE(failed);
    EXPECT_FALSE(exchange.Take(kBase + 5, 4, 2, now, &taken, &failed));
    exchange.Post(kBase + 4, 4, 2, std::vector<uint8_t>(12, 4));
    ASSERT_TRUE(exchange.Take(kBase + 4, 4, 2, now, &taken, &failed));
    EXPECT_FALSE(failed);
    EXPECT_EQ(std::vector<uint8_t>(12, 4), taken);
}

// The request log keeps the latest records within both of its bounds: kPsysRequestLogLimit records, and
// kPsysRequestLogBytes of arguments and replies (a long run's log then holds the same memory whatever its latest
// requests are). On each bound nothing is dropped; one request past it drops the oldest.
TEST_F(PsysDeviceTest, TheRequestLogKeepsTheLatestWithinItsBounds)
{
    const uint64_t unknown = 0x7777;
    // Refused requests log their argument and no reply: a buffer free of 120 bytes, a queued command of 4936.
    struct
    {
        uint32_t request, argument;
        size_t kept;
    } cases[] = {{kPsysBufferFree, 120, kPsysRequestLogLimit}, {kPsysCommandQueue, 4936, kPsysRequestLogBytes / 4936}};
    for (const auto &c : cases)
    {
        ASSERT_EQ(PsysArgumentSize(c.request), c.argument);
        ASSERT_LE(c.kept, kPsysRequestLogLimit);
        for (size_t extra : {size_t{0}, size_t{1}})
        {
            device->ClearRequests();
            std::vector<uint8_t> argument(c.argument, 0);
            for (size_t i = 0; i < c.kept + extra; ++i)
            {
                Write<uint32_t>(argument.data(), 0, static_cast<uint32_t>(i));
                ASSERT_NE(Send(c.request, unknown, argument.data(), c.argument), S_OK);
            }
            const std::vector<PsysRequestRecord> log = device->Requests();
            ASSERT_EQ(log.size(), c.kept) << c.request << " +" << extra;
            EXPECT_EQ(Read<uint32_t>(log.front().argument.data(), 0), extra) << c.request;
            EXPECT_EQ(Read<uint32_t>(log.back().argument.data(), 0), c.kept + extra - 1) << c.request;
            EXPECT_TRUE(log.back().reply.empty());
        }
    }
}

// Records of two sizes, past the byte bound several times over: the log wraps around its storage, and what it keeps
// is an unbroken run of the latest requests, each with its own bytes, within the bound and short of it by less than
// two large records (the stretch a wrap leaves unused at the end, and the rest of the last record dropped). The first
// round ends in small records that the second round of large ones leaves at the end, older than the records at the
// beginning the third round takes first.
TEST_F(PsysDeviceTest, TheRequestLogWrapsAroundKeepingTheLatestIntact)
{
    const uint64_t unknown = 0x7777;
    device->ClearRequests();
    const uint32_t largeRound = static_cast<uint32_t>(kPsysRequestLogBytes / 4936);
    const uint32_t smallRound = static_cast<uint32_t>((kPsysRequestLogBytes - largeRound * 4936) / 120);
    ASSERT_GT(smallRound, 0u);
    // Serial i is small in the first round's tail and every third one after the third round.
    const uint32_t mixedFrom = 2 * largeRound + smallRound + 1;
    auto small = [&](uint32_t i) {
        return (i >= largeRound && i < largeRound + smallRound) || (i >= mixedFrom && i % 3 == 0);
    };
    const uint32_t sent = mixedFrom + 3 * largeRound;
    std::vector<uint8_t> argument(4936, 0);
    for (uint32_t i = 0; i < sent; ++i)
    {
        const uint32_t size = small(i) ? 120 : 4936;
        Write<uint32_t>(argument.data(), 0, i);
        Write<uint32_t>(argument.data(), size - 4, ~i);
        ASSERT_NE(Send(small(i) ? kPsysBufferFree : kPsysCommandQueue, unknown, argument.data(), size), S_OK);
        // Each round's first record wraps: the log holds an unbroken run of the latest every time.
        if (i == largeRound + smallRound || i == 2 * largeRound + smallRound)
        {
            const std::vector<PsysRequestRecord> log = device->Requests();
            ASSERT_FALSE(log.empty());
            for (size_t k = 0; k < log.size(); ++k)
            {
                const uint32_t serial = i + 1 - static_cast<uint32_t>(log.size()) + static_cast<uint32_t>(k);
                ASSERT_EQ(Read<uint32_t>(log[k].argument.data(), 0), serial) << i << " " << k;
            }
        }
    }
    const std::vector<PsysRequestRecord> log = device->Requests();
    ASSERT_FALSE(log.empty());
    size_t bytes = 0;
    for (size_t k = 0; k < log.size(); ++k)
    {
        const uint32_t serial = sent - static_cast<uint32_t>(log.size()) + static_cast<uint32_t>(k);
        const std::vector<uint8_t> &argument = log[k].argument;
        ASSERT_EQ(argument.size(), small(serial) ? 120u : 4936u) << k;
        EXPECT_EQ(Read<uint32_t>(argument.data(), 0), serial) << k;
        EXPECT_EQ(Read<uint32_t>(argument.data(), argument.size() - 4), ~serial) << k;
        EXPECT_TRUE(log[k].reply.empty());
        bytes += argument.size();
    }
    EXPECT_LE(bytes, kPsysRequestLogBytes);
    EXPECT_GT(bytes + 2 * 4936, kPsysRequestLogBytes);
    EXPECT_LE(log.size(), kPsysRequestLogLimit);
}
