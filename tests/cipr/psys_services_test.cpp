// The PSYS device services over the simulated PSYS device: contexts and manifests, device buffers, the fill of a
// PSYS command byte by byte, and completion events.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include <algorithm>

#include <platform/sync.h>

#include "cipr/ka_cipr_device.h"
#include "cipr/ka_cipr_psys.h"
#include "cipr/ka_err.h"
#include "cipr/ka_tfw.h"
#include "psys/psys_manifest.h"
#include "psys/psys_process_group.h"
#include "psys/psys_records.h"
#include "psys/psys_terminal.h"
#include "sim/psys/sim_psys_device.h"
#include "sim/psys/sim_psys_manifests.h"

using orvex::sim::PsysDevice;

namespace
{
// The record offsets the services read agree with the shared records.
static_assert(offsetof(ka_qmz_program_group_manifest, id) == 16);
static_assert(offsetof(ka_qmz_program_group_manifest, terminal_count) == 33);
static_assert(offsetof(ka_qmz_process_group, id) == 84);
static_assert(offsetof(ka_qmz_process_group, fragment_count) == 100);
static_assert(offsetof(ka_qmz_process_group, fragment_start) == 102);
static_assert(offsetof(ka_qmz_process_group, terminal_table_offset) == 108);
static_assert(offsetof(ka_qmz_process_group, terminal_count) == 111);
static_assert(offsetof(ka_qmz_process_group, protocol_version) == 113);
static_assert(offsetof(ka_qmz_terminal, size) == 10);
// The width sits in a record nested in another, so the check adds both offsets; a change to either
// record stops the build.
static_assert(offsetof(ka_qmz_data_terminal, frame_descriptor) + offsetof(ka_qmz_frame_descriptor, width) == 76);

// Copies the bytes out instead of casting the pointer, so the offset need not be aligned for T.
// The caller must keep offset + sizeof(T) inside the block.
template <class T> T Read(const uint8_t *block, size_t offset)
{
    T value;
    std::memcpy(&value, block + offset, sizeof(T));
    return value;
}

// A host buffer over memory the test owns.
struct HostBuffer
{
    // The vector gets its full size first, because the address of its bytes is handed to the
    // buffer. The tests later look for that same address in the command.
    explicit HostBuffer(uint32_t size, uint8_t fill = 0) : memory(size, fill)
    {
        ka_cipr_memory user{size, memory.data(), 0, KA_CIPR_MEMORY_CPU_PTR, nullptr};
        buffer = ka_cipr_buffer_create(size, KA_CIPR_MEMORY_CPU_PTR, &user);
    }
    // The destructor body runs before the members go, so the buffer is destroyed while the memory
    // it names still exists.
    ~HostBuffer()
    {
        ka_cipr_buffer_destroy(buffer);
    }
    // Must not be resized while the buffer lives, as a reallocation would move the bytes away from
    // the address given to it.
    std::vector<uint8_t> memory;
    ka_cipr_buffer *buffer = nullptr;
};

// Gives each test a fresh simulated device with a context on it. Tests that need a process group
// call MakeGroup themselves; the others leave both host buffers null.
class PsysServices : public testing::Test
{
  protected:
    // The order matters: the context is created on the device, so the device has to be there
    // first.
    void SetUp() override
    {
        ASSERT_TRUE(TFW::CreateDefaultAllocator());
        PsysDevice::Create().Swap(device);
        context = ka_cipr_psys_create_context(device.Get());
        ASSERT_NE(context, nullptr);
    }
    // Objects local to a test are already gone here, so the descriptor count shows what the test
    // or the context left open. The device reference is a member and outlives the context.
    void TearDown() override
    {
        ka_cipr_psys_destroy_context(context);
        EXPECT_EQ(ka_cipr_open_fd_count(), 0u);
    }
    // The manifest of group 189 and a process group made from it, both in host buffers.
    void MakeGroup(uint8_t protocol_version)
    {
        // The built bytes are kept beside the host buffer's copy, because the fill test compares
        // their size with the one written in the command.
        manifest_bytes = ka_qmz_manifest_build(orvex::sim::PsysGroupDescription(189));
        ASSERT_FALSE(manifest_bytes.empty());
        manifest = std::make_unique<HostBuffer>(static_cast<uint32_t>(manifest_bytes.size()));
        std::memcpy(manifest->memory.data(), manifest_bytes.data(), manifest_bytes.size());
        auto *m = reinterpret_cast<ka_qmz_program_group_manifest *>(manifest->memory.data());
        const uint8_t programs = ka_qmz_manifest_get_program_count(m);
        const uint8_t terminals = ka_qmz_manifest_get_terminal_count(m);
        params.assign(ka_qmz_program_group_param_get_size(programs, terminals, 1), 0);
        // One entry for each terminal of the manifest, zero unless set. The two writes below need
        // a manifest with at least two terminals.
        std::vector<uint32_t> types(terminals, 0);
        types[0] = 20;
        types[1] = 5;
        auto *block = reinterpret_cast<ka_qmz_program_group_param *>(params.data());
        ASSERT_EQ(ka_qmz_program_group_param_init(block, programs, terminals, 1, types.data()), 0);
        // The kernel bitmap and the protocol version go in before the size is computed and the
        // group is made, since both of those calls take this block as input.
        ka_qmz_program_group_param_set_kernel_bitmap(block, ka_qmz_manifest_get_kernel_bitmap(m));
        ka_qmz_program_group_param_set_protocol_version(block, protocol_version);
        uint32_t size = ka_qmz_process_group_compute_size(m, block);
        ASSERT_NE(size, 0u);
        // Sized to exactly what the manifest and the parameters ask for; a size of 0 was ruled out
        // above.
        group = std::make_unique<HostBuffer>(size);
        auto *pg = ka_qmz_process_group_create(group->memory.data(), m, block);
        // The group is laid out in place. Its address is the start of the host memory, so
        // group->buffer names the group itself.
        ASSERT_EQ(static_cast<void *>(pg), group->memory.data());
        ka_qmz_frame_descriptor *frame =
            ka_qmz_data_terminal_get_frame_descriptor(ka_qmz_process_group_get_terminal(pg, 0));
        ASSERT_NE(frame, nullptr);
        // These values come back in the golden bytes from offset 3872 on. The stride is two bytes
        // for each of the 640 pixels, 1280.
        frame->width = 640;
        frame->height = 480;
        frame->stride = 1280;
        frame->backend_attribute = 1;
    }

    ComPtr<PsysDevice> device;
    ka_cipr_psys_context *context = nullptr;
    std::vector<uint8_t> manifest_bytes;
    std::vector<uint8_t> params;
    // Held by pointer because the sizes are not known until MakeGroup has run; null before that.
    std::unique_ptr<HostBuffer> manifest;
    std::unique_ptr<HostBuffer> group;
};

struct CommandDeleter
{
    void operator()(ka_cipr_psys_command *command) const
    {
        ka_cipr_psys_destroy_command(command);
    }
};
using CommandPtr = std::unique_ptr<ka_cipr_psys_command, CommandDeleter>;

// The capacity is fixed here and limits the buffer count of later configurations. The result is
// empty when creation is refused, so callers check it before use.
CommandPtr MakeCommand(uint32_t capacity)
{
    ka_cipr_psys_command_config config{};
    config.buffer_count = capacity;
    return CommandPtr(ka_cipr_psys_create_command(&config));
}

TEST_F(PsysServices, CapabilitiesAndManifests)
{
    uint8_t caps[KA_CIPR_PSYS_CAPABILITIES_SIZE] = {};
    ASSERT_EQ(ka_cipr_psys_get_capabilities(context, caps), 0);
    // The name is read up to its terminating zero, starting at byte 24 of the block.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(caps + 24)), "zeb6");
    EXPECT_EQ(Read<uint32_t>(caps, 56), orvex::sim::PsysDescribedGroups().size());
    EXPECT_EQ(ka_cipr_psys_get_capabilities(nullptr, caps), -ka_err_argument);
    uint32_t size = 0;
    // Without a destination the call just answers the size, which is what lets a caller allocate
    // before asking again.
    ASSERT_EQ(ka_cipr_psys_get_manifest(context, 0, &size, nullptr), 0);
    const uint32_t needed = size;
    // The size word is the driver's to write: what *size holds on entry does not reach it, and the buffer sized by
    // the first question receives the manifest whatever the caller left there.
    std::vector<uint8_t> bytes(size, 0xA5);
    // Zero, one byte short and exact: all three entry values must give the same result.
    for (uint32_t entry : {0u, needed - 1, needed})
    {
        SCOPED_TRACE(entry);
        // Wiped on every pass, or the manifest left by the previous pass would satisfy the
        // validity check.
        std::fill(bytes.begin(), bytes.end(), 0xA5);
        size = entry;
        ASSERT_EQ(ka_cipr_psys_get_manifest(context, 0, &size, bytes.data()), 0);
        EXPECT_EQ(size, needed);
        EXPECT_TRUE(ka_qmz_manifest_is_valid(reinterpret_cast<ka_qmz_program_group_manifest *>(bytes.data())));
    }
    auto *manifest = reinterpret_cast<ka_qmz_program_group_manifest *>(bytes.data());
    EXPECT_TRUE(ka_qmz_manifest_is_valid(manifest));
    EXPECT_EQ(ka_qmz_manifest_get_id(manifest), 187);
    EXPECT_EQ(ka_cipr_psys_get_manifest(context, 9, &size, nullptr), -ka_err_unsupported);
    // A null context gives "unsupported" here, while the capabilities call above answers the same
    // mistake with the argument error.
    EXPECT_EQ(ka_cipr_psys_get_manifest(nullptr, 0, &size, nullptr), -ka_err_unsupported);
}

// Follows a buffer from host creation through migration to release, counting on the device side.
// Destroying the host object has to bring the device's count back to 0.
TEST_F(PsysServices, DeviceBuffersAllocateMapAndRelease)
{
    ka_cipr_buffer *buffer = ka_cipr_buffer_create(8192, KA_CIPR_MEMORY_ALLOCATE_CPU_PTR, nullptr);
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(ka_cipr_memory_device_migrate_buffer(ka_cipr_psys_get_memory_device(context), buffer), 0);
    EXPECT_EQ(buffer->device_id, KA_CIPR_PSYS_DEVICE_ID);
    ka_cipr_memory memory{};
    ASSERT_EQ(ka_cipr_buffer_get_memory(buffer, &memory), 0);
    ASSERT_NE(memory.cpu_ptr, nullptr);
    // Writing the whole 8192 bytes shows that the mapping covers the full size after migration.
    std::memset(memory.cpu_ptr, 0xAB, 8192);
    EXPECT_EQ(device->BufferCount(), 1u);
    ka_cipr_buffer_destroy(buffer);
    EXPECT_EQ(device->BufferCount(), 0u);

    // Memory a caller names by a handle reaches the device as that whole value.
    std::vector<uint8_t> plane(4096);
    const uint64_t handle = reinterpret_cast<uintptr_t>(plane.data());
    // The CPU pointer is null and the memory is named by the handle alone, here the address of the
    // plane.
    ka_cipr_memory user{4096, nullptr, handle, KA_CIPR_MEMORY_HANDLE, nullptr};
    buffer = ka_cipr_buffer_create(4096, KA_CIPR_MEMORY_HW_ONLY | KA_CIPR_MEMORY_HANDLE, &user);
    ASSERT_NE(buffer, nullptr);
    // Drops the requests of the first half, so that requests[0] below is the allocation for this
    // buffer.
    device->ClearRequests();
    ASSERT_EQ(ka_cipr_memory_device_migrate_buffer(ka_cipr_psys_get_memory_device(context), buffer), 0);
    auto requests = device->Requests();
    ASSERT_GE(requests.size(), 1u);
    EXPECT_EQ(requests[0].request, orvex::sim::kPsysBufferAllocate);
    // Read as 64 bits, so a handle cut to its low half on the way would not match.
    EXPECT_EQ(Read<uint64_t>(requests[0].argument.data(), 8), handle);
    ka_cipr_buffer_destroy(buffer);
    EXPECT_EQ(device->BufferCount(), 0u);
}

// Fills one command from known inputs and checks fixed byte offsets, then reconfigures the same
// command to see how the mode word follows the buffer table.
TEST_F(PsysServices, CommandFillGoldenBytes)
{
    MakeGroup(1);
    // The sizes differ so that swapped buffer entries would show.
    HostBuffer a(1000), b(2000);
    HostBuffer map(KA_CIPR_PSYS_TERMINAL_MAP_SIZE);
    const uint32_t map_word = 0xABCD;
    std::memcpy(map.memory.data(), &map_word, 4);
    // Buffer 0 serves terminal 1, buffer 1 terminal 0, the map terminal 40 (beyond the manifest's terminals).
    const uint32_t indices[3] = {1, 0, 40};
    std::memcpy(map.memory.data() + 32, indices, sizeof(indices));
    ka_cipr_buffer *table[3] = {a.buffer, b.buffer, map.buffer};

    CommandPtr command = MakeCommand(3);
    ASSERT_NE(command, nullptr);
    ka_cipr_psys_command_config config{};
    config.command_word = 7;
    // Wider than 32 bits on purpose: a truncated copy at offset 8 or 4824 would lose the leading
    // 0x11.
    config.issue_id = 0x1122334455ull;
    config.context_word = 3;
    config.buffer_count = 3;
    config.buffers = table;
    config.manifest = manifest->buffer;
    config.process_group = group->buffer;
    config.tail_word = 0x99;
    ASSERT_EQ(ka_cipr_psys_set_command_config(command.get(), &config), 0);
    const uint8_t *c = command->bytes;
    EXPECT_EQ(Read<uint32_t>(c, 0), 7u);
    // The group's id fills the upper half: 189 is 0xBD, so the whole word is 0x00BD4730.
    EXPECT_EQ(Read<uint32_t>(c, 4), (189u << 16) | 0x4730u);
    EXPECT_EQ(Read<uint64_t>(c, 8), 0x1122334455ull);
    EXPECT_EQ(Read<uint64_t>(c, 4824), 0x1122334455ull);
    EXPECT_EQ(Read<uint32_t>(c, 16), 3u);
    EXPECT_EQ(Read<uint32_t>(c, 20), map_word);
    EXPECT_EQ(Read<uint32_t>(c, 24), 3u);
    // Buffer entries start at 32 and are 120 bytes apart, with the address at +8 and the size at
    // +32. The size of buffer 1 is therefore at 32 + 120 + 32 = 184.
    EXPECT_EQ(Read<uint32_t>(c, 32 + 32), 1000u);
    EXPECT_EQ(Read<uint64_t>(c, 32 + 8), reinterpret_cast<uintptr_t>(a.memory.data()));
    EXPECT_EQ(Read<uint32_t>(c, 32 + 120 + 32), 2000u);
    EXPECT_EQ(Read<uint64_t>(c, 4520), reinterpret_cast<uintptr_t>(manifest->memory.data()));
    EXPECT_EQ(Read<uint32_t>(c, 4548), manifest_bytes.size());
    EXPECT_EQ(Read<uint32_t>(c, 4544), group->memory.size());
    // This is the address of the buffer object, not of its memory, unlike the manifest's entry at
    // 4520.
    EXPECT_EQ(Read<uint64_t>(c, 4832), reinterpret_cast<uintptr_t>(group->buffer));
    EXPECT_EQ(Read<uint16_t>(c, 4896), 1u);
    EXPECT_EQ(Read<uint32_t>(c, 4900), 3u); // protocol 1, buffers given
    EXPECT_EQ(Read<uint64_t>(c, 4928), 0x99u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(Read<uint32_t>(c, 4552 + 4 * i), indices[i]);
    // Terminal 1's buffer is buffer 0, terminal 0's buffer 1; the rest have none.
    EXPECT_EQ(Read<uint32_t>(c, 4680), 1u);
    EXPECT_EQ(Read<uint32_t>(c, 4684), 0u);
    // The table runs the other way from the one at 4552, from terminal to buffer, and the test
    // reads 32 entries. Terminal 40 lies past them, so the map buffer appears in none.
    for (uint32_t t = 2; t < 32; ++t)
        EXPECT_EQ(Read<uint32_t>(c, 4680 + 4 * t), 0xFFFFFFFFu) << t;
    // Buffer 0 stands for group terminal 0 (the data input): its frame descriptor.
    EXPECT_EQ(Read<uint32_t>(c, 3872), 640u);
    EXPECT_EQ(Read<uint32_t>(c, 3872 + 4), 480u);
    EXPECT_EQ(Read<uint32_t>(c, 3872 + 8), 20u);
    EXPECT_EQ(Read<uint32_t>(c, 3872 + 12), 1280u);
    EXPECT_EQ(Read<uint32_t>(c, 3872 + 16), 1u);

    // The buffer-index modes of a protocol-1 group.
    struct Mode
    {
        uint32_t count;
        ka_cipr_buffer *first;
        uint32_t mode;
    };
    // No buffers give mode 1, a table whose first entry is null gives 2, and one whose first entry
    // is set gives 3. The second entry stays null in every case, so the first makes the
    // difference.
    const Mode modes[] = {{0, nullptr, 1}, {2, nullptr, 2}, {2, a.buffer, 3}};
    for (const Mode &m : modes)
    {
        ka_cipr_buffer *listed[2] = {m.first, nullptr};
        config.buffer_count = m.count;
        config.buffers = listed;
        ASSERT_EQ(ka_cipr_psys_set_command_config(command.get(), &config), 0);
        EXPECT_EQ(Read<uint32_t>(command->bytes, 4900), m.mode) << m.count;
    }
}

TEST_F(PsysServices, CapacitiesBeyondTheTablesAreRefused)
{
    // The terminal indices start at 4552 and the next table at 4680, which leaves (4680 - 4552) /
    // 4 = 32 entries; a capacity of 33 has no room.
    EXPECT_EQ(MakeCommand(33), nullptr);
    CommandPtr command = MakeCommand(2);
    ASSERT_NE(command, nullptr);
    ka_cipr_buffer *table[3] = {};
    ka_cipr_psys_command_config config{};
    config.buffer_count = 3;
    config.buffers = table;
    EXPECT_EQ(ka_cipr_psys_set_command_config(command.get(), &config), -ka_err_argument);
    // The count now fits the capacity of 2, so what is refused is the missing table behind a
    // non-zero count.
    config.buffer_count = 1;
    config.buffers = nullptr;
    EXPECT_EQ(ka_cipr_psys_set_command_config(command.get(), &config), -ka_err_argument);
    EXPECT_EQ(ka_cipr_psys_set_command_config(nullptr, &config), -ka_err_argument);
}

TEST_F(PsysServices, OnlyAQueuedCommandIsDestroyedOnTheDevice)
{
    // Creating the context in SetUp may have sent requests of its own; they must not count against
    // the command.
    device->ClearRequests();
    ka_cipr_psys_command_config config{};
    config.issue_id = 5;
    CommandPtr never = MakeCommand(0);
    ASSERT_EQ(ka_cipr_psys_set_command_config(never.get(), &config), 0);
    // Destroyed now rather than at the end of the scope, so that the check below covers the
    // destruction too.
    never.reset();
    EXPECT_TRUE(device->Requests().empty());
}

TEST_F(PsysServices, TokensFiledBeforeTheWaitsAreTakenInOrder)
{
    ka_cipr_psys_event_config config{};
    // With a zero time-out the waits below return at once, even when nothing is left to take.
    config.timeout = 0;
    ka_cipr_psys_event *event = ka_cipr_psys_create_event(&config);
    ASSERT_NE(event, nullptr);
    // Overwrites the local configuration with the event's own state. The issue id is the
    // semaphore's handle value, and completions are filed under it.
    ka_cipr_psys_get_event_config(event, &config);
    EXPECT_EQ(config.issue_id, reinterpret_cast<uintptr_t>(event->semaphore));
    ka_cipr_event_map *map = ka_cipr_get_event_map();
    ASSERT_TRUE(ka_cipr_event_map_add(map, config.issue_id, ka_cipr_psys_make_token(3, 0)));
    ASSERT_TRUE(ka_cipr_event_map_add(map, config.issue_id, ka_cipr_psys_make_token(4, 0x51)));
    // One count for each of the two tokens filed, so both waits can succeed and a third finds
    // nothing.
    ReleaseSemaphore(event->semaphore, 2, nullptr);
    // A filed completion is seen by its command word, whatever its error word, until a wait takes it; another
    // event's or another word's is not.
    ka_cipr_psys_event *other = ka_cipr_psys_create_event(&config);
    ASSERT_NE(other, nullptr);
    for (uint32_t word : {3u, 4u})
    {
        EXPECT_TRUE(ka_cipr_psys_event_has_completion(event, word)) << word;
        EXPECT_FALSE(ka_cipr_psys_event_has_completion(other, word)) << word;
    }
    // 0x51 is the error word of the second token; it must not be mistaken for a command word.
    for (uint32_t word : {0u, 2u, 5u, 0x51u})
        EXPECT_FALSE(ka_cipr_psys_event_has_completion(event, word)) << word;
    EXPECT_FALSE(ka_cipr_psys_event_has_completion(nullptr, 3));
    ka_cipr_psys_destroy_event(other);
    struct Expect
    {
        uint64_t token;
        uint32_t error;
    };
    // The tokens come out in the order they were filed. Each wait takes one, after which its word
    // is no longer reported as complete, and the configuration shows command word and error word
    // separately.
    for (const Expect &e : {Expect{3, 0}, Expect{4, 0x51}})
    {
        EXPECT_TRUE(ka_cipr_psys_event_has_completion(event, static_cast<uint32_t>(e.token)));
        ASSERT_EQ(ka_cipr_psys_wait_for_event(context, event), 0);
        EXPECT_FALSE(ka_cipr_psys_event_has_completion(event, static_cast<uint32_t>(e.token)));
        ka_cipr_psys_get_event_config(event, &config);
        EXPECT_EQ(config.token, e.token);
        EXPECT_EQ(config.error_word, e.error);
    }
    // Nothing more: the time-out answers and the token stays.
    EXPECT_EQ(ka_cipr_psys_wait_for_event(context, event), -2);
    ka_cipr_psys_get_event_config(event, &config);
    EXPECT_EQ(config.token, 4u);
    EXPECT_EQ(ka_cipr_psys_wait_for_event(nullptr, event), -ka_err_argument);
    ka_cipr_psys_destroy_event(event);
}

// Runs the initialisation once with a good parameter block, once with its leading pointer cleared,
// and once without a payload.
TEST_F(PsysServices, ProgramControlInitGoesThroughTheTrustlet)
{
    MakeGroup(1);
    ka_cipr_buffer *payload = ka_cipr_buffer_create(256, KA_CIPR_MEMORY_ALLOCATE_CPU_PTR, nullptr);
    ASSERT_EQ(ka_cipr_memory_device_migrate_buffer(ka_cipr_psys_get_memory_device(context), payload), 0);
    // A copy to compare with afterwards: the successful call must leave the caller's group bytes
    // unchanged.
    std::vector<uint8_t> before = group->memory;
    // The parameter block starts with a pointer into itself.
    std::vector<uint8_t> parameters(64, 0);
    // Points 16 bytes into the 64-byte block, so it lies within the range passed to the call.
    uint64_t inside = reinterpret_cast<uintptr_t>(parameters.data() + 16);
    std::memcpy(parameters.data(), &inside, 8);
    EXPECT_EQ(ka_cipr_pg_control_init(payload, group->memory.data(), group->memory.size(), parameters.data(),
                                      static_cast<uint32_t>(parameters.size())),
              0);
    EXPECT_EQ(group->memory, before);
    // A null leading pointer no longer refers to the block, and the call answers "not found"
    // instead of starting.
    std::memset(parameters.data(), 0, 8);
    EXPECT_EQ(ka_cipr_pg_control_init(payload, group->memory.data(), group->memory.size(), parameters.data(),
                                      static_cast<uint32_t>(parameters.size())),
              -ka_err_not_found);
    EXPECT_EQ(ka_cipr_pg_control_init(nullptr, group->memory.data(), 1, parameters.data(), 8), -ka_err_argument);
    ka_cipr_buffer_destroy(payload);
}
} // namespace
