/*
 * Builds tuning binaries with the simulator's writer and reads them back through the library's
 * walk, lookup and trailer functions, so both sides have to agree on the layout. A binary is a
 * 24-byte header followed by records, each with an 8-byte header and a payload padded to 8 bytes.
 * The failure cases start from a valid binary and patch single fields, which keeps the rest
 * intact. Offsets in the tests are sums of these sizes, so a change of the layout has to be
 * carried through to them.
 */
#include "ulo/core/ka_ulo_core.h"
#include "ulo_test_files.h"

#include "sim/ulob/sim_ulob_writer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
struct Seen
{
    std::vector<ka_ulob_record> records;
};

// Copies each record, so that the list does not depend on the walk's own variable. Returning
// ka_err_none lets the walk go on.
ka_err Collect(void *context, const ka_ulob_record *record)
{
    static_cast<Seen *>(context)->records.push_back(*record);
    return ka_err_none;
}

std::vector<uint8_t> Payload(size_t n, uint8_t first)
{
    std::vector<uint8_t> p(n);
    for (size_t i = 0; i < n; ++i)
        p[i] = static_cast<uint8_t>(first + i);
    return p;
}
} // namespace

TEST(TuningBinary, WriterAndWalkAgree)
{
    sim::UlobWriter writer(7, 8, 9);
    writer.AddRecord(1, 100, Payload(5, 1));    // padded to 8
    writer.AddRecord(257, 103, Payload(16, 2)); // no padding
    writer.AddRecord(722, 100, {});
    std::vector<uint8_t> binary = writer.Finish();
    ka_binary_data view = View(binary);
    ASSERT_TRUE(ka_mkn_check_binary(&view, ka_ulob_magic));
    EXPECT_FALSE(ka_mkn_check_binary(&view, ka_mkn_magic));
    EXPECT_EQ(GetLe32(&binary[8]), 7u);
    Seen seen;
    ASSERT_EQ(ka_ulob_walk(&view, Collect, &seen), 0);
    ASSERT_EQ(seen.records.size(), 3u);
    // 8 header bytes and 5 payload bytes make 13, padded to 16.
    EXPECT_EQ(seen.records[0].size, 16u);
    EXPECT_EQ(seen.records[0].version, 100);
    EXPECT_EQ(seen.records[1].id, 257);
    EXPECT_EQ(seen.records[1].size, 24u);
    // The second record follows the 24-byte header and the first record: 24 + 16 = 40. The third
    // starts at 40 + 24 = 64.
    EXPECT_EQ(seen.records[1].offset, 40u);
    EXPECT_EQ(seen.records[2].size, 8u);
    for (const ka_ulob_record &r : seen.records)
        EXPECT_EQ(r.size % 8, 0u);

    // The record lookup of the container serves tuning binaries too, the version in the format byte.
    ka_mkn_record_header query{0, 103, 0, 257};
    ASSERT_EQ(ka_mkn_get_record(&view, nullptr, &query, nullptr), 0);
    // The container lookup reports the payload alone, 24 - 8 = 16, whereas the walk reports the
    // size with the record header.
    EXPECT_EQ(query.size, 16u);

    ka_ulob_record found{};
    ASSERT_EQ(ka_ulob_find_record(&view, 722, &found), 0);
    EXPECT_EQ(found.offset, 64u);
    EXPECT_EQ(ka_ulob_find_record(&view, 300, &found), 16);

    // Bytes behind the total size are not walked.
    std::vector<uint8_t> longer = binary;
    longer.resize(binary.size() + 16, 0xAB);
    ka_binary_data longer_view = View(longer);
    Seen again;
    EXPECT_EQ(ka_ulob_walk(&longer_view, Collect, &again), 0);
    EXPECT_EQ(again.records.size(), 3u);

    sim::UlobWriter empty;
    std::vector<uint8_t> header_only = empty.Finish();
    ka_binary_data header_view = View(header_only);
    EXPECT_TRUE(ka_mkn_check_binary(&header_view, ka_ulob_magic));
    Seen none;
    EXPECT_EQ(ka_ulob_walk(&header_view, Collect, &none), 0);
    EXPECT_TRUE(none.records.empty());
}

TEST(TuningBinary, WalkStopsAtRecordsItCannotStepOver)
{
    struct Case
    {
        uint32_t second_size;
        ka_err result;
        size_t visited;
    };
    // The second record's size field is replaced: 0 would loop forever, 1 to 7 would step backwards into
    // its own header, a size past the total would read behind the binary.
    const Case cases[] = {{16, 0, 3}, {0, 8, 1}, {4, 8, 1}, {7, 8, 1}, {40, 8, 1}, {0xFFFFFFF8, 8, 1}};
    for (const Case &c : cases)
    {
        sim::UlobWriter writer;
        writer.AddRecord(256, 100, Payload(8, 0));
        writer.AddRecord(257, 100, Payload(8, 0));
        writer.AddRecord(258, 100, Payload(8, 0));
        std::vector<uint8_t> binary = writer.Finish();
        PutLe32(binary, 24 + 16, c.second_size);
        ka_binary_data view = View(binary);
        Seen seen;
        EXPECT_EQ(ka_ulob_walk(&view, Collect, &seen), c.result) << c.second_size;
        EXPECT_EQ(seen.records.size(), c.visited) << c.second_size;
    }
    std::vector<uint8_t> lying = sim::UlobWriter().Finish();
    // The total size at offset 4 claims 200 bytes, but the view holds just the header.
    PutLe32(lying, 4, 200);
    ka_binary_data lying_view = View(lying);
    Seen seen;
    EXPECT_EQ(ka_ulob_walk(&lying_view, Collect, &seen), 8);
    EXPECT_EQ(ka_ulob_walk(nullptr, Collect, &seen), 32);
}

TEST(TuningBinary, RelocationTrailer)
{
    const std::vector<uint8_t> payload = Payload(20, 10);
    // Each pair gives the offset of a field in the payload and the offset it refers to.
    const sim::UlobRelocation pairs[2] = {{0, 8}, {8, 16}};
    sim::UlobWriter writer;
    writer.AddRelocatableRecord(267, 101, payload, pairs);
    // The last argument turns the checksum off, which the trailer shows as 0.
    writer.AddRelocatableRecord(268, 101, payload, pairs, false);
    writer.AddRelocatableRecord(269, 101, payload, {});
    std::vector<uint8_t> binary = writer.Finish();
    ka_binary_data view = View(binary);
    ASSERT_TRUE(ka_mkn_check_binary(&view, ka_ulob_magic));

    ka_ulob_record record{};
    ka_ulob_trailer trailer{};
    ASSERT_EQ(ka_ulob_find_record(&view, 267, &record), 0);
    // Record header, 20 payload bytes padded to 24, two pairs of 8 bytes and 8 closing bytes, the
    // last four of which hold the pair count.
    EXPECT_EQ(record.size, 8u + 24 + 16 + 8);
    ASSERT_EQ(ka_ulob_read_trailer(&record, &trailer), 0);
    EXPECT_EQ(trailer.pair_count, 2u);
    EXPECT_EQ(trailer.payload_size, 24u);
    EXPECT_NE(trailer.checksum, 0u);
    EXPECT_EQ(ka_ulob_trailer_pair(&trailer, 1).field_offset, 8u);
    EXPECT_EQ(ka_ulob_trailer_pair(&trailer, 1).target_offset, 16u);
    ASSERT_EQ(ka_ulob_find_record(&view, 268, &record), 0);
    ASSERT_EQ(ka_ulob_read_trailer(&record, &trailer), 0);
    EXPECT_EQ(trailer.checksum, 0u);
    ASSERT_EQ(ka_ulob_find_record(&view, 269, &record), 0);
    ASSERT_EQ(ka_ulob_read_trailer(&record, &trailer), 0);
    EXPECT_EQ(trailer.pair_count, 0u);

    // A changed payload byte marks the checked record damaged.
    std::vector<uint8_t> damaged = binary;
    // Skips the file header and the record header, then flips one bit of the fourth payload byte.
    damaged[24 + 8 + 3] ^= 0x40;
    ka_binary_data damaged_view = View(damaged);
    ASSERT_EQ(ka_ulob_find_record(&damaged_view, 267, &record), 0);
    EXPECT_EQ(ka_ulob_read_trailer(&record, &trailer), 8);

    // A pair count whose table would start in front of the payload is refused.
    std::vector<uint8_t> counted = binary;
    ASSERT_EQ(ka_ulob_find_record(&view, 267, &record), 0);
    // Six pairs and the closing bytes take 6 * 8 + 8 = 56 bytes, the whole record, so the table
    // would start on the record header. Five would still start exactly at the payload.
    PutLe32(counted, record.offset + record.size - 4, 6);
    ka_binary_data counted_view = View(counted);
    ASSERT_EQ(ka_ulob_find_record(&counted_view, 267, &record), 0);
    EXPECT_EQ(ka_ulob_read_trailer(&record, &trailer), 32);
    // In 32 bits this count times 8 plus 8 wraps to 0, so a check done in that width would let it
    // through.
    PutLe32(counted, record.offset + record.size - 4, 0xFFFFFFFF);
    EXPECT_EQ(ka_ulob_read_trailer(&record, &trailer), 32);
}
