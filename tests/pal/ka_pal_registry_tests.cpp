/*
 * Holds the static tables of records and kernels, the typed allocators and the float conversions
 * to known values. The record table maps a uuid to its slot, size and offset, and each of its rows
 * names a row of the kernel table, which in turn lists the uuids of that kernel's instances. The
 * allocators rely on this link: they accept only uuids from their own kernel's list and write the
 * size that the table gives.
 */
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_record.h"
#include "pal/ka_pal_registry.h"
#include "pal_accessor_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{

constexpr uint8_t kPattern = 0xC3;

} // namespace

TEST(PalRegistry, RecordCatalogueInLayoutOrder)
{
    struct Case
    {
        // An offset of 0 in this table means that the offset is not compared, except for slot 0,
        // where 0 is the true value.
        uint32_t slot;
        uint32_t uuid;
        const char *kernel;
        uint32_t size;
        uint32_t offset;
    };
    const Case cases[] = {
        {0, 13026, "acm_1_1", 2232, 0},          {79, 28030, "call_info", 32, 1190656},
        {129, 42751, "gammastar_1", 3190600, 0}, {252, 25352, "lca_1_0", 5656, 9498952},
        {380, 42418, "xnr_dss", 1976, 10298744}, {154, 36665, "io_buffer", 448, 0},
        {214, 35866, "io_buffer", 448, 0},       {138, 59334, "gdc7", 1872, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.uuid);
        EXPECT_EQ(ka_pal_record_slot(c.uuid), static_cast<int32_t>(c.slot));
        const ka_pal_record_row &row = ka_pal_record_rows[c.slot];
        EXPECT_EQ(row.uuid, c.uuid);
        EXPECT_EQ(row.size, c.size);
        EXPECT_STREQ(ka_pal_kernel_rows[row.kernel].name, c.kernel);
        if (c.offset != 0 || c.slot == 0)
        {
            EXPECT_EQ(row.offset, c.offset);
        }
    }
    for (uint32_t uuid : {0u, 65535u, 65536u, 0xFFFFFFFFu})
    {
        // A full 32-bit value is looked up, so 65536 and 0xFFFFFFFF are unknown and are not cut
        // down to 16 bits.
        EXPECT_EQ(ka_pal_record_slot(uuid), -1) << uuid;
    }
    // The end of the last record must equal the size of the complete buffer: 10298744 + 1976 =
    // 10300720.
    EXPECT_EQ(ka_pal_record_rows[380].offset + ka_pal_record_rows[380].size, ka_pal_complete_buffer_size);
}

TEST(PalRegistry, KernelTableWithKindsArgumentsAndSystemApi)
{
    uint32_t classes = 0, system_api = 0, smallest = 0;
    for (const ka_pal_kernel_row &k : ka_pal_kernel_rows)
    {
        classes += k.kind == ka_pal_kind_class;
        system_api += k.system_api_size != 0;
        // This sum counts instances, not kernels: a kernel with 32-byte records adds as many as it
        // has uuids.
        smallest += k.record_size == 32 ? k.instance_count : 0;
        // pac_length also tells the kinds apart: it is negative for a kernel that is not of the
        // class kind. Zero is a valid length, as decompand_1_0 shows below.
        EXPECT_EQ(k.kind == ka_pal_kind_class, k.pac_length >= 0) << k.name;
    }
    EXPECT_EQ(classes, 88u);
    EXPECT_EQ(system_api, 10u);
    EXPECT_EQ(smallest, 26u);

    const ka_pal_kernel_row &acm = ka_pal_kernel_rows[ka_pal_kernel_index("acm_1_1")];
    ASSERT_EQ(acm.arg_count, 6);
    EXPECT_EQ(acm.args[0].kind, ka_pal_arg_input);
    EXPECT_EQ(acm.args[0].id, 51448u);
    EXPECT_EQ(acm.args[0].slot, 1);
    EXPECT_EQ(acm.args[5].kind, ka_pal_arg_run_info);
    EXPECT_EQ(acm.args[5].slot, 15);
    EXPECT_EQ(acm.pac_length, 2);

    const ka_pal_kernel_row &io = ka_pal_kernel_rows[ka_pal_kernel_index("io_buffer")];
    EXPECT_EQ(io.instance_count, 61);
    // 61 instances from slot 154 on reach slot 154 + 61 - 1 = 214, which agrees with the io_buffer
    // entries for slots 154 and 214 in the catalogue test.
    EXPECT_EQ(io.first_slot, 154);
    EXPECT_EQ(io.system_api_size, 144u);
    EXPECT_EQ(io.system_api_uuid, 47777);
    ASSERT_EQ(io.arg_count, 1);
    EXPECT_EQ(io.args[0].kind, ka_pal_arg_system_api);

    const ka_pal_kernel_row &bnlm = ka_pal_kernel_rows[ka_pal_kernel_index("bnlm_3_3")];
    EXPECT_EQ(bnlm.system_api_size, 5u);
    EXPECT_EQ(bnlm.system_api_uuid, 5901);
    EXPECT_EQ(ka_pal_kernel_rows[ka_pal_kernel_index("decompand_1_0")].pac_length, 0);
    EXPECT_EQ(ka_pal_kernel_rows[ka_pal_kernel_index("b2i_bnr_1_0")].pac_length, 4);
    // A kernel may take no arguments at all, so code that walks args has to go by arg_count.
    EXPECT_EQ(ka_pal_kernel_rows[ka_pal_kernel_index("vyr_af_awb_fr_statistics")].arg_count, 0);
    EXPECT_EQ(ka_pal_kernel_index("no_such_kernel"), -1);
}

// Every allocator, for every instance of its kernel: exactly the 9 header bytes of the layout (uuid, size,
// updated = 1), the payload pointer 24 bytes in, the cursor advanced by the record size, and the size as result.
TEST(PalAccessors, EveryAllocatorLaysOutTheRecordOfEachOfItsInstances)
{
    // The room fits the largest record, and the bytes after it leave space for the guard that each
    // pass checks.
    std::vector<uint8_t> buffer(3190600 + 64);
    for (size_t k = 0; k < ka_pal_kernel_count; ++k)
    {
        const ka_pal_kernel_row &kernel = ka_pal_kernel_rows[k];
        SCOPED_TRACE(kernel.name);
        for (uint32_t i = 0; i < kernel.instance_count; ++i)
        {
            const uint32_t size = kernel.record_size;
            // Just the record and 8 guard bytes are filled again, since nothing beyond them is
            // compared.
            std::memset(buffer.data(), kPattern, size + 8);
            uint8_t *cursor = buffer.data();
            void *payload = nullptr;
            // k indexes both tables, so kAllocators has to stay in the order of
            // ka_pal_kernel_rows.
            ASSERT_EQ(kAllocators[k](kernel.uuids[i], &payload, &cursor), static_cast<int64_t>(size));
            EXPECT_EQ(cursor, buffer.data() + size);
            EXPECT_EQ(payload, buffer.data() + 24);

            std::vector<uint8_t> expected(size + 8, kPattern);
            std::memcpy(&expected[0], &kernel.uuids[i], 4);
            std::memcpy(&expected[4], &size, 4);
            expected[8] = 1;
            ASSERT_EQ(std::memcmp(buffer.data(), expected.data(), expected.size()), 0);
        }
    }
}

TEST(PalAccessors, TwoIoBufferInstancesGiveTwoRecordsBackToBack)
{
    std::vector<uint8_t> buffer(2 * 448, kPattern);
    uint8_t *cursor = buffer.data();
    void *first = nullptr, *second = nullptr;
    EXPECT_EQ(ka_pal_alloc_io_buffer_output(36665, &first, &cursor), 448);
    EXPECT_EQ(ka_pal_alloc_io_buffer_output(35866, &second, &cursor), 448);
    EXPECT_EQ(cursor, buffer.data() + 896);
    EXPECT_EQ(second, buffer.data() + 448 + 24);
    // The headers are copied out of the byte buffer before their fields are read, so no struct is
    // accessed in place at an arbitrary address.
    ka_pal_record_header a, b;
    std::memcpy(&a, buffer.data(), sizeof(a));
    std::memcpy(&b, buffer.data() + 448, sizeof(b));
    EXPECT_EQ(a.uuid, 36665u);
    EXPECT_EQ(b.uuid, 35866u);
    EXPECT_EQ(a.size, 448);
    EXPECT_EQ(b.size, 448);
    EXPECT_EQ(b.updated, 1);
    // The enable field comes after the nine bytes an allocator writes, so it still holds the
    // pattern. Whoever uses the record has to set it.
    EXPECT_EQ(b.enable, kPattern);
}

// A uuid of another kernel (or none at all) would make a record with the wrong size for its uuid: refused.
TEST(PalAccessors, AUuidThatIsNotAnInstanceOfTheKernelIsRefused)
{
    struct Case
    {
        OutputAllocator allocator;
        uint32_t uuid;
    };
    const Case cases[] = {
        {ka_pal_alloc_io_buffer_output, 7093}, // an io_buffer_1_1 instance
        {ka_pal_alloc_acm_1_1_output, 26055},  // aestatistics_2_0
        {ka_pal_alloc_acm_1_1_output, 0},       {ka_pal_alloc_gdc7_output, 65536},
        {ka_pal_alloc_call_info_output, 12967}, // debug_info, the same record size
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.uuid);
        std::vector<uint8_t> buffer(64, kPattern);
        uint8_t *cursor = buffer.data();
        // Any non-null address serves as a marker here: it proves that a refusal leaves the
        // caller's pointer alone and does not set it to null.
        void *payload = &buffer;
        // A refusal returns 0, which cannot be mistaken for a record size since each record has at
        // least its header.
        EXPECT_EQ(c.allocator(c.uuid, &payload, &cursor), 0);
        EXPECT_EQ(cursor, buffer.data());
        EXPECT_EQ(payload, &buffer);
        EXPECT_EQ(buffer, std::vector<uint8_t>(64, kPattern));
    }
}

TEST(PalConvert, NanAndInfinitiesLandOnTheFieldsEnds)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float v;
        int32_t rounded;
        int32_t truncated;
    };
    // Rounding takes halves away from zero, so 2.5 gives 3 and -0.5 gives -1, while truncation
    // drops the fraction: -99.7 gives -99. The range is applied as well, and a NaN, whatever its
    // sign, becomes the lower end.
    const Case cases[] = {
        {nan, -100, -100},     {-nan, -100, -100},  {inf, 4095, 4095},    {-inf, -100, -100},
        {2.5f, 3, 2},          {-2.5f, -3, -2},     {0.49f, 0, 0},        {-0.5f, -1, 0},
        {4094.6f, 4095, 4094}, {1e30f, 4095, 4095}, {-1e30f, -100, -100}, {-99.7f, -100, -99},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(ka_pal_round_to<int32_t>(c.v, -100, 4095), c.rounded);
        EXPECT_EQ(ka_pal_trunc_to<int32_t>(c.v, -100, 4095), c.truncated);
    }
    // The int32 ends are not floats: a value rounding above the top still gives the top.
    EXPECT_EQ(ka_pal_round_to<int32_t>(2147483520.0f, INT32_MIN, INT32_MAX), 2147483520);
    // As a float INT32_MAX becomes 2147483648, which no int32 can hold, so the limit has to be
    // applied without converting that value back. 2147483520, used above, is the largest float
    // below it.
    EXPECT_EQ(ka_pal_round_to<int32_t>(3e9f, INT32_MIN, INT32_MAX), INT32_MAX);
    EXPECT_EQ(ka_pal_round_to<int32_t>(std::nan(""), 7, 9), 7);
    EXPECT_EQ(ka_pal_round_to<uint16_t>(-inf, uint16_t{0}, uint16_t{65535}), 0);
    // 65535.4 is above the top of the field but rounds back to it.
    EXPECT_EQ(ka_pal_round_to<uint16_t>(65535.4f, uint16_t{0}, uint16_t{65535}), 65535);
}
