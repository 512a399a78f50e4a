/*
 * Checks the life of a buffer: which flags and memory creation accepts, when memory appears, how
 * regions follow their parent, and how a device takes a buffer over. A new buffer may hold only a
 * request for memory, which ka_cipr_buffer_get_memory fulfils on first access. Buffers with device
 * flags stay without memory until ka_cipr_memory_device_migrate_buffer hands them to a device's
 * operations. The fake device supplies such operations and finds its counters through the buffer's
 * device_context.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "cipr/ka_tfw.h"

#include "cipr/ka_cipr_buffer.h"
#include "cipr/ka_cipr_memory.h"
#include "cipr/ka_err.h"

namespace
{
struct BufferDeleter
{
    void operator()(ka_cipr_buffer *buffer) const
    {
        ka_cipr_buffer_destroy(buffer);
    }
};
using BufferPtr = std::unique_ptr<ka_cipr_buffer, BufferDeleter>;

uint8_t g_user_bytes[256];
} // namespace

// The size check goes by the described size, not by the array behind it: 200 bytes from a memory
// described as 128 are refused although g_user_bytes has 256, while 100 of 128 are accepted.
TEST(CiprBuffer, CreationRules)
{
    for (int i = 0; i < 256; ++i)
        g_user_bytes[i] = static_cast<uint8_t>(i);
    const ka_cipr_memory pointer{128, g_user_bytes, 0, KA_CIPR_MEMORY_CPU_PTR, nullptr};
    const ka_cipr_memory handle{128, nullptr, 0x77, KA_CIPR_MEMORY_HANDLE, nullptr};
    // Merely a non-null address. No buffer lives there, so the "inherited" row relies on being
    // refused because a parent is present.
    const ka_cipr_buffer *some_parent = reinterpret_cast<ka_cipr_buffer *>(&g_user_bytes[0]);
    struct Case
    {
        const char *name;
        uint32_t size;
        uint32_t flags;
        // Tells a null memory argument from an empty description, since {} would still give a
        // non-null pointer.
        bool has_memory;
        ka_cipr_memory memory;
        bool created;
        // Looked at only for created buffers. Creation adds to the caller's bits: with a user
        // pointer 0 becomes 0x4001, with a user handle 0x102 becomes 0x4102.
        uint32_t resulting_flags;
    } cases[] = {
        {"plain", 64, 0, false, {}, true, 0},
        {"size 0", 0, 0, false, {}, false, 0},
        {"allocate on demand", 64, KA_CIPR_MEMORY_ALLOCATE_CPU_PTR, false, {}, true, KA_CIPR_MEMORY_ALLOCATE_CPU_PTR},
        {"device flags", 64, 0x80000004, false, {}, true, 0x80000004},
        {"accessor before allocation", 64, KA_CIPR_MEMORY_CPU_PTR, false, {}, false, 0},
        {"cpu and hw only", 64, KA_CIPR_MEMORY_CPU_ONLY | KA_CIPR_MEMORY_HW_ONLY, false, {}, false, 0},
        {"user pointer", 128, 0, true, pointer, true, 0x4001},
        {"user pointer, truncated", 100, 0, true, pointer, true, 0x4001},
        {"user memory too small", 200, 0, true, pointer, false, 0},
        {"user pointer missing", 128, 0, true, {128, nullptr, 0, KA_CIPR_MEMORY_CPU_PTR, nullptr}, false, 0},
        {"pointer and handle", 128, 0, true,
         ka_cipr_memory{128, g_user_bytes, 0x77, KA_CIPR_MEMORY_CPU_PTR | KA_CIPR_MEMORY_HANDLE, nullptr}, false, 0},
        {"pointer with allocate", 128, KA_CIPR_MEMORY_ALLOCATE_CPU_PTR, true, pointer, false, 0},
        {"pointer with copy", 128, KA_CIPR_MEMORY_ALLOCATE_CPU_PTR | KA_CIPR_MEMORY_COPY_FROM_USER, true, pointer, true,
         0x400D},
        {"user handle", 128, 0x102, true, handle, true, 0x4102},
        {"handle missing", 128, 0, true, {128, nullptr, 0, KA_CIPR_MEMORY_HANDLE, nullptr}, false, 0},
        {"handle with copy", 128, KA_CIPR_MEMORY_ALLOCATE_CPU_PTR | KA_CIPR_MEMORY_COPY_FROM_USER, true, handle, false,
         0},
        {"handle with allocate", 128, KA_CIPR_MEMORY_ALLOCATE_CPU_PTR, true, handle, false, 0},
        {"neither pointer nor handle", 128, 0, true, {128, g_user_bytes, 0, 0, nullptr}, false, 0},
        {"inherited", 128, 0, true,
         ka_cipr_memory{128, g_user_bytes, 0, KA_CIPR_MEMORY_CPU_PTR, const_cast<ka_cipr_buffer *>(some_parent)}, false,
         0},
    };
    for (const Case &c : cases)
    {
        BufferPtr buffer(ka_cipr_buffer_create(c.size, c.flags, c.has_memory ? &c.memory : nullptr));
        EXPECT_EQ(buffer != nullptr, c.created) << c.name;
        if (buffer == nullptr)
            continue;
        EXPECT_EQ(buffer->flags, c.resulting_flags) << c.name;
        EXPECT_EQ(buffer->size, c.size) << c.name;
        // A buffer that stands alone is its own parent. A region's field leads to another buffer
        // or, once orphaned, is null.
        EXPECT_EQ(buffer->parent, buffer.get()) << c.name;
        EXPECT_FALSE(ka_cipr_buffer_is_region(buffer.get())) << c.name;
    }
}

// The flags have to match what is really there: CPU_PTR needs a pointer and a pointer needs
// CPU_PTR, HANDLE needs a nonzero handle, and an accessor is refused before memory is allocated or
// user provided. Once memory is allocated, the request flags ALLOCATE_CPU_PTR and COPY_FROM_USER
// must be gone.
TEST(CiprBuffer, FlagRuleTable)
{
    int memory = 0;
    struct Case
    {
        uint32_t flags;
        bool pointer;
        uint64_t handle;
        int32_t result;
    } cases[] = {
        {0, false, 0, 0},
        {KA_CIPR_MEMORY_CPU_PTR, false, 0, -2},  // flag without pointer
        {KA_CIPR_MEMORY_ALLOCATED, true, 0, -2}, // pointer without flag
        {KA_CIPR_MEMORY_ALLOCATED | KA_CIPR_MEMORY_CPU_PTR, true, 0, 0},
        {KA_CIPR_MEMORY_USER_PROVIDED | KA_CIPR_MEMORY_HANDLE, false, 5, 0},
        {KA_CIPR_MEMORY_USER_PROVIDED | KA_CIPR_MEMORY_HANDLE, false, 0, -2}, // flag without handle
        {KA_CIPR_MEMORY_HANDLE, false, 5, -2},                                // accessor before allocation
        {KA_CIPR_MEMORY_CPU_ONLY | KA_CIPR_MEMORY_HW_ONLY, false, 0, -2},
        {KA_CIPR_MEMORY_ALLOCATED | KA_CIPR_MEMORY_CPU_PTR | KA_CIPR_MEMORY_ALLOCATE_CPU_PTR, true, 0, -2},
        {KA_CIPR_MEMORY_ALLOCATED | KA_CIPR_MEMORY_CPU_PTR | KA_CIPR_MEMORY_COPY_FROM_USER, true, 0, -2},
        {KA_CIPR_MEMORY_ALLOCATED, false, 0, -2}, // memory without accessor
        {KA_CIPR_MEMORY_ALLOCATED | KA_CIPR_MEMORY_HW_ONLY, false, 0, 0},
        {0x80000004, false, 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(_validate_buffer_bitfield("test", c.flags, c.pointer ? &memory : nullptr, c.handle), c.result)
            << std::hex << c.flags;
}

TEST(CiprBuffer, FirstAccessAllocates)
{
    BufferPtr buffer(ka_cipr_buffer_create(64, KA_CIPR_MEMORY_ALLOCATE_CPU_PTR, nullptr));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->cpu_ptr, nullptr);
    ka_cipr_memory memory{};
    ASSERT_EQ(ka_cipr_buffer_get_memory(buffer.get(), &memory), 0);
    EXPECT_NE(memory.cpu_ptr, nullptr);
    // The request flag has been replaced, not added to: ALLOCATE_CPU_PTR beside ALLOCATED would
    // break the rules in FlagRuleTable.
    EXPECT_EQ(memory.flags, KA_CIPR_MEMORY_CPU_PTR | KA_CIPR_MEMORY_ALLOCATED);
    EXPECT_EQ(memory.size, 64u);
    EXPECT_EQ(memory.parent, buffer.get());
    std::memset(memory.cpu_ptr, 1, 64);
    // A second access reports the same memory; a second allocation is refused.
    ka_cipr_memory again{};
    ASSERT_EQ(ka_cipr_buffer_get_memory(buffer.get(), &again), 0);
    EXPECT_EQ(again.cpu_ptr, memory.cpu_ptr);
    EXPECT_EQ(ka_cipr_buffer_allocate(buffer.get()), -ka_err_argument);
}

TEST(CiprBuffer, CopyFromUserOnFirstAccess)
{
    uint8_t user[32];
    for (int i = 0; i < 32; ++i)
        user[i] = static_cast<uint8_t>(i * 3);
    ka_cipr_memory given{32, user, 0, KA_CIPR_MEMORY_CPU_PTR, nullptr};
    BufferPtr buffer(
        ka_cipr_buffer_create(32, KA_CIPR_MEMORY_ALLOCATE_CPU_PTR | KA_CIPR_MEMORY_COPY_FROM_USER, &given));
    ASSERT_NE(buffer, nullptr);
    ka_cipr_memory memory{};
    ASSERT_EQ(ka_cipr_buffer_get_memory(buffer.get(), &memory), 0);
    // Another address with the same contents: the buffer has its own memory, so writes to it do
    // not reach the user's array.
    EXPECT_NE(memory.cpu_ptr, user);
    EXPECT_EQ(std::memcmp(memory.cpu_ptr, user, 32), 0);
    EXPECT_EQ(memory.flags, KA_CIPR_MEMORY_USER_PROVIDED | KA_CIPR_MEMORY_ALLOCATED | KA_CIPR_MEMORY_CPU_PTR);
}

TEST(CiprBuffer, UserMemoryIsNotFreedOrReallocated)
{
    // Declared before the buffer and so destroyed after it. If the buffer freed this memory, the
    // vector would free it a second time.
    std::vector<uint8_t> user(16, 9);
    ka_cipr_memory given{16, user.data(), 0, KA_CIPR_MEMORY_CPU_PTR, nullptr};
    BufferPtr buffer(ka_cipr_buffer_create(16, 0, &given));
    ASSERT_NE(buffer, nullptr);
    ka_cipr_memory memory{};
    ASSERT_EQ(ka_cipr_buffer_get_memory(buffer.get(), &memory), 0);
    EXPECT_EQ(memory.cpu_ptr, user.data());
    EXPECT_EQ(ka_cipr_buffer_allocate(buffer.get()), -ka_err_argument); // already has memory
}

// Without a device, neither an explicit allocation nor a first access produces memory.
// MigrationToAMemoryDevice uses the same flags and gets memory once a device takes over.
TEST(CiprBuffer, DeviceFlagsNeedMigrationFirst)
{
    BufferPtr buffer(ka_cipr_buffer_create(64, 0x80000004, nullptr));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(ka_cipr_buffer_allocate(buffer.get()), -ka_err_argument);
    ka_cipr_memory memory{};
    EXPECT_NE(ka_cipr_buffer_get_memory(buffer.get(), &memory), 0);
    EXPECT_EQ(buffer->cpu_ptr, nullptr);
}

TEST(CiprBuffer, Regions)
{
    BufferPtr parent(ka_cipr_buffer_create(128, KA_CIPR_MEMORY_ALLOCATE_CPU_PTR, nullptr));
    ASSERT_NE(parent, nullptr);
    // 28 + 100 is 128, exactly the parent's end; with offset 29 the region would end at 129, one
    // byte too far.
    BufferPtr region(ka_cipr_buffer_create_region(parent.get(), 28, 100));
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(ka_cipr_buffer_create_region(parent.get(), 29, 100), nullptr);
    EXPECT_EQ(ka_cipr_buffer_create_region(parent.get(), 0, 0), nullptr);
    EXPECT_EQ(ka_cipr_buffer_create_region(nullptr, 0, 8), nullptr);
    // In 32 bits the sum is 0x10, which a plain comparison with 128 would let through.
    EXPECT_EQ(ka_cipr_buffer_create_region(parent.get(), 0xFFFFFFF0u, 0x20), nullptr); // offset + size wraps
    EXPECT_EQ(ka_cipr_buffer_create_region(region.get(), 0, 8), nullptr);              // nested
    EXPECT_TRUE(ka_cipr_buffer_is_region(region.get()));
    EXPECT_EQ(ka_cipr_buffer_get_parent(region.get()), parent.get());
    EXPECT_EQ(ka_cipr_buffer_get_parent(parent.get()), nullptr);

    ka_cipr_memory whole{};
    ka_cipr_memory part{};
    // The region is asked first on purpose of order: the parent has not been accessed yet, so this
    // call has to bring about the parent's allocation.
    ASSERT_EQ(ka_cipr_buffer_get_memory(region.get(), &part), 0);
    ASSERT_EQ(ka_cipr_buffer_get_memory(parent.get(), &whole), 0);
    EXPECT_EQ(static_cast<uint8_t *>(part.cpu_ptr), static_cast<uint8_t *>(whole.cpu_ptr) + 28);
    EXPECT_EQ(part.size, 100u);
    EXPECT_EQ(part.parent, region.get());

    BufferPtr other(ka_cipr_buffer_create_region(parent.get(), 0, 8));
    ASSERT_NE(other, nullptr);
    other.reset();
    // A destroyed region leaves the parent's list; otherwise the parent would still refer to freed
    // memory when it goes itself.
    EXPECT_EQ(ka_list_count(parent->regions), 1u);

    // The parent goes first: the region is orphaned, then destroyed on its own.
    parent.reset();
    EXPECT_EQ(region->parent, nullptr);
    EXPECT_TRUE(ka_cipr_buffer_is_region(region.get()));
    // A region owns no memory, so without its parent it has none to report, and the pointer still
    // held in part is stale.
    EXPECT_NE(ka_cipr_buffer_get_memory(region.get(), &part), 0);
}

namespace
{
struct FakeDevice
{
    int allocations = 0;
    int migrations = 0;
    int destroyed = 0;
    std::vector<uint8_t> memory = std::vector<uint8_t>(256);
};

// The counters are reached through device_context, so the migration has to set that field before
// it calls a device operation.
int32_t FakeAllocate(ka_cipr_buffer *buffer)
{
    auto *device = static_cast<FakeDevice *>(buffer->device_context);
    ++device->allocations;
    buffer->handle = 0x1234;
    buffer->device_id = 254;
    // Clears the request in the same step that sets ALLOCATED, because the flag rules refuse the
    // two together.
    buffer->flags =
        (buffer->flags & ~KA_CIPR_MEMORY_ALLOCATE_CPU_PTR) | KA_CIPR_MEMORY_ALLOCATED | KA_CIPR_MEMORY_HANDLE;
    return 0;
}

int32_t FakeMigrate(ka_cipr_buffer *buffer)
{
    auto *device = static_cast<FakeDevice *>(buffer->device_context);
    ++device->migrations;
    // Allocates only if that has not happened yet, so migrating a buffer without memory counts one
    // allocation and one migration.
    if ((buffer->flags & KA_CIPR_MEMORY_ALLOCATED) == 0)
    {
        int32_t status = FakeAllocate(buffer);
        if (status != 0)
            return status;
    }
    buffer->cpu_ptr = device->memory.data();
    buffer->flags |= KA_CIPR_MEMORY_CPU_PTR;
    return 0;
}

void FakeDestroy(ka_cipr_buffer *buffer)
{
    ++static_cast<FakeDevice *>(buffer->device_context)->destroyed;
}
} // namespace

TEST(CiprBuffer, MigrationToAMemoryDevice)
{
    // Has to outlive the buffers, because destroying a migrated one calls FakeDestroy, which
    // changes a counter here.
    FakeDevice fake;
    ka_cipr_memory_device device{FakeAllocate, FakeMigrate, _cipr_memory_common_get_memory, FakeDestroy, &fake};
    {
        BufferPtr buffer(ka_cipr_buffer_create(128, 0x80000004, nullptr));
        ASSERT_NE(buffer, nullptr);
        // Made before the migration to show that a region follows its parent: afterwards its
        // pointer lies 64 bytes into the device memory, while the handle is the parent's, without
        // an offset.
        BufferPtr region(ka_cipr_buffer_create_region(buffer.get(), 64, 64));
        ASSERT_NE(region, nullptr);
        EXPECT_EQ(ka_cipr_memory_device_migrate_buffer(&device, region.get()), -ka_err_argument);
        EXPECT_EQ(ka_cipr_memory_device_migrate_buffer(nullptr, buffer.get()), -ka_err_argument);

        ASSERT_EQ(ka_cipr_memory_device_migrate_buffer(&device, buffer.get()), 0);
        EXPECT_EQ(fake.allocations, 1);
        EXPECT_EQ(fake.migrations, 1);
        EXPECT_EQ(ka_cipr_buffer_get_device_id(buffer.get()), 254);
        EXPECT_EQ(buffer->device_context, &fake);
        ka_cipr_memory part{};
        ASSERT_EQ(ka_cipr_buffer_get_memory(region.get(), &part), 0);
        EXPECT_EQ(part.cpu_ptr, fake.memory.data() + 64);
        EXPECT_EQ(part.handle, 0x1234u);
        region.reset();
    }
    // The inner scope has destroyed the buffer by now. The count is 1, so the end of the region
    // did not reach the device.
    EXPECT_EQ(fake.destroyed, 1);

    // A device without a migrate operation cannot take a buffer.
    ka_cipr_memory_device partial{nullptr, nullptr, nullptr, nullptr, &fake};
    BufferPtr plain(ka_cipr_buffer_create(16, 0, nullptr));
    EXPECT_EQ(ka_cipr_memory_device_migrate_buffer(&partial, plain.get()), -ka_err_argument);
}

TEST(CiprBuffer, NullArguments)
{
    ka_cipr_buffer_destroy(nullptr);
    ka_cipr_memory memory{};
    EXPECT_EQ(ka_cipr_buffer_get_memory(nullptr, &memory), -ka_err_argument);
    EXPECT_EQ(ka_cipr_buffer_allocate(nullptr), -ka_err_argument);
    EXPECT_EQ(ka_cipr_buffer_get_device_id(nullptr), 0);
    EXPECT_FALSE(ka_cipr_buffer_is_region(nullptr));
}
