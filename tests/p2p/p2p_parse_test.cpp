/*
 * Checks how a buffer of parameter records is walked into a handle: h->records finds a record by
 * uuid, and h->params points at payloads by slot. Each test builds a p2p_param_buffer, parses it
 * and compares the resulting pointers with addresses inside that buffer, so the buffer must stay
 * alive and unresized until the checks are done. The cases cover empty, damaged, wrongly sized,
 * repeated and too many records.
 */
#include "p2p/ka_p2p.h"
#include "p2p_param_fixture.h"

#include <gtest/gtest.h>

namespace
{

class P2pParse : public testing::Test
{
  protected:
    p2p_handle_ptr h;
    std::vector<uint8_t> work = std::vector<uint8_t>(KA_P2P_WORK_BUFFER_SIZE);

    ka_err parse(const p2p_param_buffer &b)
    {
        const ka_p2p_param_buffer d = b.desc();
        return ka_p2p_parse(h, &d, work.data());
    }
    uint32_t filled_slots() const
    {
        uint32_t n = 0;
        for (const uint8_t *s : h->params.slots)
            n += s != nullptr;
        return n;
    }
};

TEST_F(P2pParse, NullArgumentsAndEmptyBuffer)
{
    const ka_p2p_param_buffer empty = {nullptr, 0};
    EXPECT_EQ(ka_p2p_parse(nullptr, &empty, work.data()), ka_err_argument);
    EXPECT_EQ(ka_p2p_parse(h, nullptr, work.data()), ka_err_argument);
    // A previous frame's state is cleared even by an empty buffer.
    ASSERT_EQ(parse(p2p_param_buffer({{32398}})), ka_err_none);
    EXPECT_EQ(ka_p2p_parse(h, &empty, work.data()), ka_err_none);
    EXPECT_EQ(h->records.count, 0u);
    EXPECT_EQ(filled_slots(), 0u);
    EXPECT_EQ(h->work_buffer, work.data());
    EXPECT_EQ(ka_p2p_find_param_record(&h->records, 32398), nullptr);
}

TEST_F(P2pParse, RecordsPastTheEndOrSmallerThanTheirHeaderAreCorrupt)
{
    // Record 2 is a 24-byte header plus the 3000-byte payload of 29163, so 3025 ends one byte past
    // the buffer and 23 is one byte short of a header. 0xFFFFFFF0 added to the record's offset
    // would wrap in 32 bits and look small, so the bound must hold without that wrap.
    struct
    {
        const char *name;
        uint32_t size_field; // of the last record
        ka_err status;
    } cases[] = {{"one byte past the end", 24 + 3000 + 1, ka_err_corrupted},
                 {"smaller than its header", 23, ka_err_corrupted},
                 {"huge", 0xFFFFFFF0u, ka_err_corrupted}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        p2p_param_buffer b({{32398}, {11700}, {29163}});
        b.set_size_field(2, c.size_field);
        EXPECT_EQ(parse(b), c.status);
        // The error in record 2 doesn't undo the work before it: records 0 and 1 stay indexed and
        // stored.
        EXPECT_NE(ka_p2p_find_param_record(&h->records, 32398), nullptr);
        EXPECT_NE(ka_p2p_find_param_record(&h->records, 11700), nullptr);
        EXPECT_EQ(h->params.slots[0], b.record(0) + 24);
        EXPECT_EQ(h->params.slots[2], b.record(1) + 24);
        EXPECT_EQ(h->params.slots[14], nullptr);
    }
    // Fewer bytes than a header left at the end.
    p2p_param_buffer b({{32398}});
    b.bytes().resize(b.bytes().size() + 6);
    EXPECT_EQ(parse(b), ka_err_corrupted);
    EXPECT_EQ(h->records.count, 1u);
}

TEST_F(P2pParse, WrongPayloadSizeIsIndexedNotStoredAndTheWalkGoesOn)
{
    // 3001 is one byte over the exact size for 29163. The parser reports the mismatch yet still
    // reaches record 1, so an error can come with a partly filled table.
    p2p_param_buffer b({{29163, 3001}, {11700}});
    EXPECT_EQ(parse(b), ka_err_argument);
    EXPECT_EQ(h->params.slots[14], nullptr);
    EXPECT_NE(ka_p2p_find_param_record(&h->records, 29163), nullptr);
    EXPECT_EQ(h->params.slots[2], b.record(1) + 24);
    uint8_t payload[3000];
    // Called directly, the store reports a wrong size as corrupted, where the parser returned an
    // argument error. It keeps the caller's pointer and makes no copy, so payload has to outlive
    // its use through the table.
    EXPECT_EQ(ka_p2p_store_parameter_record(h, 29163, payload, 2999, &h->params), ka_err_corrupted);
    EXPECT_EQ(ka_p2p_store_parameter_record(h, 29163, payload, 3000, &h->params), ka_err_none);
    EXPECT_EQ(h->params.slots[14], payload);
    EXPECT_EQ(ka_p2p_store_parameter_record(h, 1, payload, 1, &h->params), ka_err_none);
}

TEST_F(P2pParse, SharedSlotsDebugRecordAndRepeatedUuids)
{
    p2p_param_buffer b({{32398}, {47444}, {KA_P2P_DEBUG_INFO_UUID, 8}, {32398}});
    EXPECT_EQ(parse(b), ka_err_none);
    // For a repeated uuid the two lookups differ: the slot holds the last record, 3, while the
    // index returns the first, 0.
    EXPECT_EQ(h->params.slots[0], b.record(3) + 24);
    EXPECT_EQ(ka_p2p_find_param_record(&h->records, 32398)->header, b.record(0));
    EXPECT_EQ(ka_p2p_find_param_record(&h->records, 47444)->header, b.record(1));
    const ka_p2p_record_entry *debug = ka_p2p_find_param_record(&h->records, KA_P2P_DEBUG_INFO_UUID);
    ASSERT_NE(debug, nullptr);
    EXPECT_EQ(debug->payload, b.record(2) + 24);
    // One slot for four records: 47444 and the debug record are indexed but fill no slot of their
    // own.
    EXPECT_EQ(filled_slots(), 1u);
    EXPECT_EQ(ka_p2p_find_param_record(nullptr, 32398), nullptr);
}

TEST_F(P2pParse, CropRecordSlotDependsOnThePlatform)
{
    p2p_param_buffer b({{45913}});
    EXPECT_EQ(parse(b), ka_err_none);
    EXPECT_NE(h->params.slots[136], nullptr);
    EXPECT_EQ(h->params.slots[95], nullptr);
    p2p_handle_ptr other(1);
    const ka_p2p_param_buffer d = b.desc();
    EXPECT_EQ(ka_p2p_parse(other, &d, work.data()), ka_err_none);
    EXPECT_NE(other->params.slots[95], nullptr);
    EXPECT_EQ(other->params.slots[136], nullptr);
}

TEST_F(P2pParse, CompleteBufferIsParsedWithEveryRecordFindable)
{
    const std::vector<p2p_record_spec> list = p2p_complete_record_list();
    ASSERT_EQ(list.size(), 381u);
    p2p_param_buffer b(list);
    EXPECT_EQ(parse(b), ka_err_none);
    EXPECT_EQ(h->records.count, 381u);
    for (size_t i = 0; i < list.size(); ++i)
    {
        const ka_p2p_record_entry *r = ka_p2p_find_param_record(&h->records, list[i].uuid);
        ASSERT_NE(r, nullptr) << list[i].uuid;
        EXPECT_EQ(r->header, b.record(i));
    }
    // Every slot but the other platforms' crop slot is filled.
    EXPECT_EQ(filled_slots(), KA_P2P_N_PARAM_SLOTS - 1);
    EXPECT_EQ(h->params.slots[95], nullptr);
}

TEST_F(P2pParse, IndexFullOnlyBeyondItsCapacity)
{
    p2p_param_buffer full;
    for (uint32_t i = 0; i < KA_P2P_MAX_RECORDS; ++i)
        full.add({70000 + i, 0});
    EXPECT_EQ(parse(full), ka_err_none);
    EXPECT_EQ(h->records.count, KA_P2P_MAX_RECORDS);
    full.add({32398});
    EXPECT_EQ(parse(full), ka_err_nomemory);
    EXPECT_EQ(h->records.count, KA_P2P_MAX_RECORDS);
    // The record over the limit is neither indexed nor stored, though its uuid has a slot.
    EXPECT_EQ(h->params.slots[0], nullptr);
}

} // namespace
