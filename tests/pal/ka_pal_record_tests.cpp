/*
 * Checks how output records are laid out in a caller's buffer: each layout writes a nine-byte
 * header at the cursor, stores the payload pointer in the context's slot for that uuid and moves
 * the cursor on by the record size. The buffers start filled with a pattern and are compared whole
 * with an expected copy, so a stray write fails as surely as a missing one. The context's
 * output_ptr array is the state that layouts share, indexed by the slot of the uuid and not by the
 * order of the calls.
 */
#include "pal_context_fixture.h"

#include "pal/ka_pal_record.h"
#include "pal_accessor_tables.h"

#include <vector>

namespace
{

constexpr uint8_t kFill = 0x6B;

// The 9 header bytes a layout writes.
void ExpectHeader(std::vector<uint8_t> &expected, size_t at, uint32_t uuid, uint32_t size)
{
    // Uuid and size are copied as raw 32-bit values, in the machine's own byte order; the ninth
    // byte is the updated flag.
    std::memcpy(&expected[at], &uuid, 4);
    std::memcpy(&expected[at + 4], &size, 4);
    expected[at + 8] = 1;
}

class PalRecordTest : public PalContextTest
{
  protected:
    void SetUp() override
    {
        PalContextTest::SetUp();
        // Cleared pointers let a test tell a slot that a layout filled from one it left alone.
        std::memset(context_->output_ptr, 0, sizeof(context_->output_ptr));
    }
};

} // namespace

TEST(PalRecordSize, SizesOfTheCatalogue)
{
    struct Case
    {
        int32_t uuid;
        uint32_t size;
    };
    // Size 0 is the answer for a uuid that is not in the catalogue, including negative values and
    // 65536, which is one past 16 bits and must not wrap round to 0.
    const Case cases[] = {{0, 0},      {-1, 0},          {65535, 0},    {65536, 0},    {28030, 32},
                          {12967, 32}, {42751, 3190600}, {13026, 2232}, {21644, 1872}, {INT32_MIN, 0}};
    for (const Case &c : cases)
    {
        EXPECT_EQ(ka_pal_get_record_size(c.uuid), c.size) << c.uuid;
    }
    const ka_pal_kernel_row &io = ka_pal_kernel_rows[ka_pal_kernel_index("io_buffer")];
    for (uint32_t i = 0; i < io.instance_count; ++i)
    {
        EXPECT_EQ(ka_pal_get_record_size(static_cast<int32_t>(io.uuids[i])), 448u) << io.uuids[i];
    }
    EXPECT_EQ(ka_pal_get_full_buffer_size(), 10300720u);
}

// A pattern-filled buffer shows both a byte written too many and a header byte forgotten.
TEST_F(PalRecordTest, LayingOutTheCompleteBufferWritesNineHeaderBytesPerRecordAndNothingElse)
{
    std::vector<uint8_t> buffer(ka_pal_complete_buffer_size, kFill);
    std::vector<uint8_t> expected(buffer);
    uint8_t *const b = buffer.data();
    uint8_t *cursor = b;
    ka_pal_layout_all_records(context_.get(), &cursor);

    // The last record starts at 10298744 and takes 1976 bytes, which ends exactly at 10300720.
    EXPECT_EQ(cursor, b + 10300720);
    EXPECT_EQ(context_->output_ptr[0], b + 24);
    EXPECT_EQ(context_->output_ptr[79], b + 1190680);
    EXPECT_EQ(context_->output_ptr[252], b + 9498976);
    EXPECT_EQ(context_->output_ptr[380], b + 10298768);
    size_t at = 0;
    for (uint32_t slot = 0; slot < ka_pal_record_count; ++slot)
    {
        ASSERT_EQ(context_->output_ptr[slot], b + at + 24) << slot;
        ExpectHeader(expected, at, ka_pal_record_rows[slot].uuid, ka_pal_record_rows[slot].size);
        // Records follow each other without gaps, so the running sum of sizes is the offset of the
        // next one.
        at += ka_pal_record_rows[slot].size;
    }
    EXPECT_TRUE(buffer == expected);
}

TEST_F(PalRecordTest, OneLayoutChangesNineBytesOnePointerAndTheCursor)
{
    std::vector<uint8_t> buffer(4096, kFill);
    std::vector<uint8_t> expected(buffer);
    void *pointers[ka_pal_record_count];
    // A snapshot of all the pointers; only entry 0 is changed in it later, so the comparison
    // catches a write to any other slot.
    std::memcpy(pointers, context_->output_ptr, sizeof(pointers));

    // Starting 16 bytes in shows that the header and payload pointer follow the cursor and not the
    // start of the buffer: the payload is at 16 + 24 = 40 and the cursor ends at 2248.
    uint8_t *cursor = buffer.data() + 16;
    ka_pal_layout_record(context_.get(), &cursor, 13026);
    EXPECT_EQ(cursor, buffer.data() + 16 + 2232);
    ExpectHeader(expected, 16, 13026, 2232);
    EXPECT_TRUE(buffer == expected);
    pointers[0] = buffer.data() + 16 + 24;
    EXPECT_EQ(std::memcmp(pointers, context_->output_ptr, sizeof(pointers)), 0);

    // A uuid outside the catalogue: buffer, pointers and cursor untouched.
    for (int32_t uuid : {0, -1, 65536, 13027})
    {
        uint8_t *before = cursor;
        ka_pal_layout_record(context_.get(), &cursor, uuid);
        EXPECT_EQ(cursor, before);
    }
    EXPECT_TRUE(buffer == expected);
    EXPECT_EQ(std::memcmp(pointers, context_->output_ptr, sizeof(pointers)), 0);
}

TEST_F(PalRecordTest, AUuidListedTwiceGivesTwoRecordsAndThePointerOfTheSecond)
{
    std::vector<uint8_t> buffer(32 + 2 * 448, kFill);
    uint8_t *cursor = buffer.data();
    ka_pal_layout_record(context_.get(), &cursor, 28030);
    ka_pal_layout_record(context_.get(), &cursor, 14288);
    ka_pal_layout_record(context_.get(), &cursor, 14288);
    EXPECT_EQ(cursor, buffer.data() + buffer.size());
    EXPECT_EQ(context_->output_ptr[79], buffer.data() + 24);
    // The second layout overwrites the pointer of the first, so the context now leads to 32 + 448
    // + 24 = 504. The first record keeps its room in the buffer but has no pointer.
    EXPECT_EQ(context_->output_ptr[ka_pal_record_slot(14288)], buffer.data() + 32 + 448 + 24);
}

// The checked forms refuse, before writing anything, records that would not fit the caller's buffer.
TEST_F(PalRecordTest, CheckedLayoutsRefuseAShortBuffer)
{
    std::vector<uint8_t> buffer(2232, kFill);
    uint8_t *cursor = buffer.data();
    // The third argument is the end of the buffer, one past the last usable byte. With 2231 bytes
    // a record of 2232 is refused with 8.
    EXPECT_EQ(ka_pal_layout_record_checked(context_.get(), &cursor, buffer.data() + 2231, 13026), 8u);
    EXPECT_EQ(cursor, buffer.data());
    EXPECT_EQ(context_->output_ptr[0], nullptr);
    EXPECT_EQ(buffer, std::vector<uint8_t>(2232, kFill));
    EXPECT_EQ(ka_pal_layout_all_records_checked(context_.get(), &cursor, buffer.data() + buffer.size()), 8u);
    EXPECT_EQ(buffer, std::vector<uint8_t>(2232, kFill));
    // An unknown uuid needs no room, so it succeeds even when the cursor is already at the end.
    EXPECT_EQ(ka_pal_layout_record_checked(context_.get(), &cursor, buffer.data(), 0), 0u);
    EXPECT_EQ(cursor, buffer.data());

    // An exact fit is accepted. It leaves no room, so the 32-byte record below is refused.
    EXPECT_EQ(ka_pal_layout_record_checked(context_.get(), &cursor, buffer.data() + buffer.size(), 13026), 0u);
    EXPECT_EQ(cursor, buffer.data() + 2232);
    EXPECT_EQ(context_->output_ptr[0], buffer.data() + 24);
    EXPECT_EQ(ka_pal_layout_record_checked(context_.get(), &cursor, buffer.data() + buffer.size(), 28030), 8u);
}

// For every instance of every kernel, the typed allocator and the layout write the same record.
TEST_F(PalRecordTest, AllocatorsWriteWhatTheLayoutWrites)
{
    // 3190600 is the size of the largest record. The 8 bytes after it are a guard that shows
    // writes past a record's end.
    std::vector<uint8_t> by_layout(3190600 + 8), by_allocator(3190600 + 8);
    for (uint32_t slot = 0; slot < ka_pal_record_count; ++slot)
    {
        const ka_pal_record_row &row = ka_pal_record_rows[slot];
        SCOPED_TRACE(row.uuid);
        std::memset(by_layout.data(), kFill, row.size + 8);
        std::memset(by_allocator.data(), kFill, row.size + 8);
        uint8_t *a = by_layout.data();
        uint8_t *c = by_allocator.data();
        ka_pal_layout_record(context_.get(), &a, static_cast<int32_t>(row.uuid));
        void *payload = nullptr;
        // row.kernel selects the allocator, because kAllocators is in the order of the kernel
        // table and not of the slots.
        ASSERT_EQ(kAllocators[row.kernel](row.uuid, &payload, &c), static_cast<int64_t>(row.size));
        EXPECT_EQ(a - by_layout.data(), c - by_allocator.data());
        // The two records are in different buffers, so the payload positions are compared as
        // distances from each start.
        EXPECT_EQ(static_cast<uint8_t *>(payload) - by_allocator.data(),
                  static_cast<uint8_t *>(context_->output_ptr[slot]) - by_layout.data());
        ASSERT_EQ(std::memcmp(by_layout.data(), by_allocator.data(), row.size + 8), 0);
    }
}
