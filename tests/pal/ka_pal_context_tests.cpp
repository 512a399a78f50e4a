#include "pal_context_fixture.h"

#include "pal_accessor_tables.h"

#include <vector>

namespace
{

// A payload of exactly n bytes, 8-aligned as in an input record.
std::vector<uint64_t> Payload(uint32_t n)
{
    return std::vector<uint64_t>((n + 7) / 8 + 1, 0);
}

// Appends one input record {id, size including the header, payload} padded to 8 bytes; returns its payload offset.
size_t AppendRecord(std::vector<uint8_t> &blob, uint32_t id, uint32_t payload_size, uint8_t fill)
{
    const size_t at = blob.size();
    const uint32_t record_size = payload_size + 8;
    blob.resize(at + (record_size + 7) / 8 * 8, 0);
    std::memcpy(&blob[at], &id, 4);
    std::memcpy(&blob[at + 4], &record_size, 4);
    std::memset(&blob[at + 8], fill, payload_size);
    return at + 8;
}

} // namespace

TEST(PalInputCatalogue, CountsAndSizesOfTheCatalogue)
{
    uint32_t padded = 0, eight = 0, largest_id = 0, largest = 0;
    for (const ka_pal_input_row &row : ka_pal_input_rows)
    {
        padded += row.required_size == row.structure_size + 4;
        eight += row.required_size == 8;
        if (row.required_size > largest)
        {
            largest = row.required_size;
            largest_id = row.id;
        }
    }
    EXPECT_EQ(padded, 108u);
    EXPECT_EQ(eight, 59u);
    EXPECT_EQ(largest_id, 12936u);
    EXPECT_EQ(largest, 262160u);
    EXPECT_EQ(ka_pal_get_input_size(12936), 262156u);
    EXPECT_EQ(ka_pal_get_input_size(0), 0u);
}

TEST_F(PalContextTest, InitInputTablePointsEverySlotAtItsEmbeddedStructure)
{
    for (uint32_t slot = 0; slot < ka_pal_input_count; ++slot)
    {
        EXPECT_EQ(context_->input_ptr[slot], Embedded(slot)) << "slot " << slot;
    }
}

TEST_F(PalContextTest, EmbeddedStructuresFollowEachOtherWithoutGaps)
{
    const int32_t acm = ka_pal_input_slot(51448);
    ASSERT_EQ(acm, 1);
    EXPECT_EQ(ka_pal_input_offsets[acm + 1] - ka_pal_input_offsets[acm], 972u);
    EXPECT_EQ(reinterpret_cast<uint8_t *>(&context_->acm), reinterpret_cast<uint8_t *>(Embedded(acm)));
    EXPECT_EQ(ka_pal_input_offsets[0], 0u);
    EXPECT_EQ(offsetof(ka_pal_context, input_ptr), 471976u);
    EXPECT_EQ(offsetof(ka_pal_context, input_ptr), ka_pal_input_offsets[192] + ka_pal_input_rows[192].structure_size);
}

// Every id: accepted at exactly its required size, refused at its structure size (where that differs) and at
// the required size + 8, and the typed setter of its structure gives the same answers with the same effect.
TEST_F(PalContextTest, EveryIdIsAcceptedAtExactlyItsRequiredSize)
{
    for (const ka_pal_input_row &row : ka_pal_input_rows)
    {
        SCOPED_TRACE(testing::Message() << "input " << row.id << " (" << row.name << ")");
        std::vector<uint64_t> payload = Payload(row.required_size + 8);
        const int32_t id = static_cast<int32_t>(row.id);
        const int32_t required = static_cast<int32_t>(row.required_size);

        std::vector<int32_t> refused = {required + 8, required - 8, 0, -1};
        if (row.structure_size != row.required_size)
        {
            refused.push_back(static_cast<int32_t>(row.structure_size));
        }
        for (int32_t size : refused)
        {
            EXPECT_EQ(ka_pal_set_input(context_.get(), id, size, payload.data()), 2u) << "size " << size;
            EXPECT_EQ(context_->input_ptr[row.slot], Embedded(row.slot));
            void *typed = Embedded(row.slot);
            EXPECT_EQ(kTypedSetters[row.slot](&typed, size, payload.data()), 2u) << "size " << size;
            EXPECT_EQ(typed, Embedded(row.slot));
        }

        EXPECT_EQ(ka_pal_set_input(context_.get(), id, required, payload.data()), 0u);
        EXPECT_EQ(context_->input_ptr[row.slot], payload.data());
        void *typed = nullptr;
        EXPECT_EQ(kTypedSetters[row.slot](&typed, required, payload.data()), 0u);
        EXPECT_EQ(typed, payload.data());
    }
    // No other slot moved while one was being set: each was set once, to its own payload.
    ka_pal_init_input_table(context_.get());
    for (uint32_t slot = 0; slot < ka_pal_input_count; ++slot)
    {
        EXPECT_EQ(context_->input_ptr[slot], Embedded(slot));
    }
}

TEST_F(PalContextTest, IdsOutsideTheCatalogueAreUnknown)
{
    uint64_t payload[2] = {};
    // 13026 is a kernel uuid but no input id; 28030 and 12967 are both.
    for (int32_t id : {0, 13026, -1, 65536, 1808, 65463})
    {
        EXPECT_EQ(ka_pal_set_input(context_.get(), id, 8, payload), 4u) << id;
    }
    EXPECT_EQ(ka_pal_set_input(context_.get(), 28030, 8, payload), 0u);
    EXPECT_EQ(ka_pal_set_input(context_.get(), 12967, 8, payload), 0u);
}

TEST_F(PalContextTest, TheLaterRecordOfAnIdWinsAndNothingCarriesOverToTheNextRun)
{
    std::vector<uint8_t> blob;
    const size_t first = AppendRecord(blob, 25130, 16, 1);
    AppendRecord(blob, 45132, 16, 2);
    const size_t second = AppendRecord(blob, 25130, 16, 3);
    ASSERT_EQ(ka_pal_set_input_records(context_.get(), blob.data(), static_cast<uint32_t>(blob.size())), 0u);
    const int32_t wb = ka_pal_input_slot(25130);
    EXPECT_NE(context_->input_ptr[wb], &blob[first]);
    EXPECT_EQ(context_->input_ptr[wb], &blob[second]);
    EXPECT_EQ(context_->input_ptr[ka_pal_input_slot(45132)], &blob[second - 24]);

    // The next run supplies only the luma coefficients: white balance reads its embedded defaults again.
    std::vector<uint8_t> next;
    const size_t luma = AppendRecord(next, 45132, 16, 4);
    ka_pal_init_input_table(context_.get());
    ASSERT_EQ(ka_pal_set_input_records(context_.get(), next.data(), static_cast<uint32_t>(next.size())), 0u);
    EXPECT_EQ(context_->input_ptr[wb], Embedded(wb));
    EXPECT_EQ(static_cast<ka_pal_wb_gains_input *>(context_->input_ptr[wb])->gr, 1.0f);
    EXPECT_EQ(context_->input_ptr[ka_pal_input_slot(45132)], &next[luma]);
}

TEST_F(PalContextTest, RecordsOfTheWrongSizeOrIdAreSkippedAndTheWalkGoesOn)
{
    std::vector<uint8_t> blob;
    AppendRecord(blob, 51448, 972, 1); // the bare structure size: refused
    AppendRecord(blob, 13026, 8, 2);   // not an input id
    const size_t acm = AppendRecord(blob, 51448, 976, 3);
    ASSERT_EQ(ka_pal_set_input_records(context_.get(), blob.data(), static_cast<uint32_t>(blob.size())), 0u);
    EXPECT_EQ(context_->input_ptr[1], &blob[acm]);
}

TEST_F(PalContextTest, MalformedBlobsStopTheWalkWithEightAndKeepWhatCameBefore)
{
    struct Case
    {
        const char *what;
        uint32_t size_field; // of the second record
        uint32_t trailing;   // bytes of the second record actually present
    };
    const Case cases[] = {
        {"record shorter than its header", 4, 8},  {"record of size zero", 0, 8},
        {"record reaching past the blob", 64, 40}, {"header cut short", 16, 4},
        {"size near 4 GiB", 0xFFFFFFF8u, 16},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        ka_pal_init_input_table(context_.get());
        std::vector<uint8_t> blob;
        const size_t wb = AppendRecord(blob, 25130, 16, 1);
        const size_t at = blob.size();
        blob.resize(at + c.trailing, 0);
        const uint32_t id = 45132;
        std::memcpy(&blob[at], &id, std::min<uint32_t>(4, c.trailing));
        if (c.trailing >= 8)
        {
            std::memcpy(&blob[at + 4], &c.size_field, 4);
        }
        EXPECT_EQ(ka_pal_set_input_records(context_.get(), blob.data(), static_cast<uint32_t>(blob.size())), 8u);
        EXPECT_EQ(context_->input_ptr[ka_pal_input_slot(25130)], &blob[wb]);
        EXPECT_EQ(context_->input_ptr[ka_pal_input_slot(45132)], Embedded(ka_pal_input_slot(45132)));
    }
}

TEST_F(PalContextTest, ARecordWhoseSizeIsNotAMultipleOfEightEndsTheBlobCleanly)
{
    // The last record of a blob need not be padded: 8 + 4 bytes of a 4-byte input are refused (size 4) but the
    // walk ends at the blob's end.
    std::vector<uint8_t> blob(12, 0);
    const uint32_t id = 20593, size = 12;
    std::memcpy(&blob[0], &id, 4);
    std::memcpy(&blob[4], &size, 4);
    EXPECT_EQ(ka_pal_set_input_records(context_.get(), blob.data(), 12), 0u);
    EXPECT_EQ(context_->input_ptr[2], Embedded(2));
    EXPECT_EQ(ka_pal_set_input_records(context_.get(), nullptr, 0), 0u);
    EXPECT_EQ(ka_pal_set_input_records(context_.get(), blob.data(), 0), 0u);
}
