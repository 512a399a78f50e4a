#include "ulo/core/ka_ulo_core.h"
#include "ulo_test_files.h"

#include "sim/ulob/sim_ulob_writer.h"

#include <platform/registry.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace
{
std::vector<uint8_t> Serialized(ka_mkn *mkn, uint32_t mode = 0)
{
    const ka_binary_data b = ka_mkn_serialize(mkn, mode);
    const uint8_t *p = static_cast<const uint8_t *>(b.data);
    return std::vector<uint8_t>(p, p + b.size);
}

// Payload of (format, id) through the binary lookup.
std::vector<uint8_t> Lookup(std::vector<uint8_t> binary, uint8_t format, uint16_t id, const char *key = nullptr)
{
    ka_binary_data view = View(binary);
    ka_mkn_record_header query{0, format, 0, id};
    if (ka_mkn_get_record(&view, key, &query, nullptr) != 0)
        return {};
    std::vector<uint8_t> payload(query.size);
    if (payload.empty())
        return payload;
    EXPECT_EQ(ka_mkn_get_record(&view, key, &query, payload.data()), 0);
    return payload;
}

std::vector<ka_mkn_record_header> Listing(std::vector<uint8_t> binary)
{
    ka_binary_data view = View(binary);
    int32_t count = 0;
    if (ka_mkn_list_records(&view, &count, nullptr) != 0)
        return {};
    std::vector<ka_mkn_record_header> headers(count);
    EXPECT_EQ(ka_mkn_list_records(&view, &count, headers.data()), 0);
    return headers;
}
} // namespace

TEST(RecordContainer, EmptyContainerSerialisesToItsHeader)
{
    MknPtr mkn(ka_mkn_create(1, 256, 128));
    ASSERT_NE(mkn, nullptr);
    const std::vector<uint8_t> bytes = Serialized(mkn.get());
    ASSERT_EQ(bytes.size(), 24u);
    EXPECT_EQ(memcmp(bytes.data(), "MKNT", 4), 0);
    EXPECT_EQ(GetLe32(&bytes[4]), 24u);
    EXPECT_EQ(GetLe32(&bytes[8]), 0x13091302u);
    EXPECT_EQ(GetLe32(&bytes[12]), 0x14012702u);
    EXPECT_EQ(GetLe32(&bytes[16]), 1u);
    EXPECT_EQ(GetLe32(&bytes[20]), 0u);
    EXPECT_EQ(Serialized(mkn.get(), ka_mkn_mode_both_sections), bytes);
    EXPECT_EQ(ka_mkn_serialize(nullptr, 0).data, nullptr);
}

TEST(RecordContainer, AddReplaceAndRemove)
{
    MknPtr mkn(ka_mkn_create(0, 256, 0));
    const uint16_t a[2] = {1, 2}, b[2] = {3, 4}, c[3] = {5, 6, 7};
    const uint32_t w[1] = {0xDEADBEEF};
    ASSERT_EQ(ka_mkn_add_record(mkn.get(), ka_mkn_format_u16, 7, a, 2, nullptr), 0);
    ASSERT_EQ(ka_mkn_add_record(mkn.get(), ka_mkn_format_u32, 7, w, 1, nullptr), 0); // same id, other format
    ASSERT_EQ(ka_mkn_add_record(mkn.get(), ka_mkn_format_u16, 9, a, 2, nullptr), 0);
    // Same size: overwritten in place.
    ASSERT_EQ(ka_mkn_add_record(mkn.get(), ka_mkn_format_u16, 7, b, 2, nullptr), 0);
    std::vector<ka_mkn_record_header> list = Listing(Serialized(mkn.get()));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].record_id, 7);
    EXPECT_EQ(list[0].size, 12u);
    EXPECT_EQ(Lookup(Serialized(mkn.get()), ka_mkn_format_u16, 7), (std::vector<uint8_t>{3, 0, 4, 0}));
    // Another size: the old record goes and the new one is appended.
    ASSERT_EQ(ka_mkn_add_record(mkn.get(), ka_mkn_format_u16, 7, c, 3, nullptr), 0);
    list = Listing(Serialized(mkn.get()));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].data_format, ka_mkn_format_u32);
    EXPECT_EQ(list[2].record_id, 7);
    EXPECT_EQ(list[2].size, 14u);
    EXPECT_EQ(mkn->section1_end, 12u + 14u + 12u);

    EXPECT_EQ(ka_mkn_remove_record(mkn.get(), ka_mkn_format_u32, 7), 0);
    EXPECT_EQ(ka_mkn_remove_record(mkn.get(), ka_mkn_format_u32, 7), 32);
    EXPECT_EQ(Lookup(Serialized(mkn.get()), ka_mkn_format_u16, 7), (std::vector<uint8_t>{5, 0, 6, 0, 7, 0}));
    EXPECT_EQ(Listing(Serialized(mkn.get())).size(), 2u);

    EXPECT_EQ(ka_mkn_add_record(mkn.get(), ka_mkn_format_u16, 1, nullptr, 1, nullptr), 32);
    EXPECT_EQ(ka_mkn_add_record(nullptr, ka_mkn_format_u16, 1, a, 1, nullptr), 32);
    ka_mkn_enable(mkn.get(), 0);
    EXPECT_EQ(ka_mkn_add_record(mkn.get(), ka_mkn_format_u16, 3, a, 2, nullptr), 0);
    EXPECT_EQ(Listing(Serialized(mkn.get())).size(), 2u);
    ka_mkn_enable(mkn.get(), 1);
    ka_mkn_reset(mkn.get());
    EXPECT_EQ(Serialized(mkn.get()).size(), 24u);
}

TEST(RecordContainer, FullSectionKeepsWhatItHeld)
{
    MknPtr mkn(ka_mkn_create(0, 40, 0));
    const uint8_t bytes[32] = {1};
    ASSERT_EQ(ka_mkn_add_record(mkn.get(), ka_mkn_format_bytes, 1, bytes, 16, nullptr), 0); // 24 bytes
    EXPECT_EQ(ka_mkn_add_record(mkn.get(), ka_mkn_format_bytes, 2, bytes, 9, nullptr), 4);  // 17 > 16 left
    EXPECT_EQ(ka_mkn_add_record(mkn.get(), ka_mkn_format_bytes, 2, bytes, 8, nullptr), 0);  // exactly fits
    // A bigger same-id record that does not fit leaves the old one in place.
    EXPECT_EQ(ka_mkn_add_record(mkn.get(), ka_mkn_format_bytes, 1, bytes, 20, nullptr), 4);
    std::vector<ka_mkn_record_header> list = Listing(Serialized(mkn.get()));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].record_id, 1);
    EXPECT_EQ(list[0].size, 24u);
    // Once there is room the bigger record replaces the old one at the end.
    EXPECT_EQ(ka_mkn_remove_record(mkn.get(), ka_mkn_format_bytes, 1), 0);
    EXPECT_EQ(ka_mkn_add_record(mkn.get(), ka_mkn_format_bytes, 2, bytes, 32, nullptr), 0); // 40 bytes: all of it
    EXPECT_EQ(Listing(Serialized(mkn.get())).size(), 1u);
    // Counts whose size does not fit 32 bits are refused, not wrapped.
    EXPECT_EQ(ka_mkn_add_record(mkn.get(), 7, 3, bytes, 0x20000000, nullptr), 4);
}

TEST(RecordContainer, SecondSectionFollowsAFillerRecord)
{
    MknPtr mkn(ka_mkn_create(1, 64, 64));
    const uint32_t v[2] = {0x11111111, 0x22222222};
    ASSERT_EQ(ka_mkn_add_record(mkn.get(), ka_mkn_format_u32, 5, v, 2, nullptr), 0);                       // 16
    ASSERT_EQ(ka_mkn_add_record(mkn.get(), ka_mkn_format_u32, 5 | ka_mkn_section2_bit, v, 1, nullptr), 0); // 12
    const std::vector<uint8_t> first = Serialized(mkn.get(), 0);
    EXPECT_EQ(first.size(), 24u + 16);
    const std::vector<uint8_t> both = Serialized(mkn.get(), ka_mkn_mode_both_sections);
    ASSERT_EQ(both.size(), 24u + 64 + 12);
    std::vector<ka_mkn_record_header> list = Listing(both);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].size, 48u); // the filler over the unused tail of section 1
    EXPECT_EQ(list[1].data_format, 0);
    EXPECT_EQ(list[1].record_id, 0);
    EXPECT_EQ(list[2].record_id, 5);
    EXPECT_EQ(list[2].size, 12u);
    std::vector<uint8_t> copy = both;
    ka_binary_data view = View(copy);
    EXPECT_TRUE(ka_mkn_check_binary(&view, ka_mkn_magic));

    // A section-1 add that would leave a tail of 1 to 7 bytes is refused: no filler header could cover it.
    const uint8_t bytes[64] = {};
    EXPECT_EQ(ka_mkn_add_record(mkn.get(), ka_mkn_format_bytes, 6, bytes, 36, nullptr), 4); // tail 4
    EXPECT_EQ(ka_mkn_add_record(mkn.get(), ka_mkn_format_bytes, 6, bytes, 33, nullptr), 4); // tail 7
    EXPECT_EQ(ka_mkn_add_record(mkn.get(), ka_mkn_format_bytes, 6, bytes, 32, nullptr), 0); // tail 8
    list = Listing(Serialized(mkn.get(), ka_mkn_mode_both_sections));
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[2].size, 8u);
    EXPECT_EQ(list[3].record_id, 5);
    EXPECT_EQ(ka_mkn_add_record(mkn.get(), ka_mkn_format_bytes, 7, bytes, 0, nullptr), 0); // tail 0
    EXPECT_EQ(Listing(Serialized(mkn.get(), ka_mkn_mode_both_sections)).size(), 4u);

    // Without a second section any tail is fine, and a first section too small for a filler cannot have one.
    MknPtr single(ka_mkn_create(0, 20, 0));
    EXPECT_EQ(ka_mkn_add_record(single.get(), ka_mkn_format_bytes, 1, bytes, 8, nullptr), 0);
    EXPECT_EQ(ka_mkn_create(0, 4, 16), nullptr);
}

TEST(RecordContainer, LookupAndSizeQuery)
{
    MknPtr mkn(ka_mkn_create(0, 256, 0));
    const int32_t values[3] = {-1, 2, -3};
    ka_mkn_add_record(mkn.get(), ka_mkn_format_i32, 40, values, 3, nullptr);
    ka_mkn_add_record(mkn.get(), ka_mkn_format_text, 41, "SIMMOD01", 8, nullptr);
    std::vector<uint8_t> binary = Serialized(mkn.get());
    ka_binary_data view = View(binary);
    ka_mkn_record_header query{0, ka_mkn_format_i32, 0, 40};
    ASSERT_EQ(ka_mkn_get_record(&view, nullptr, &query, nullptr), 0);
    EXPECT_EQ(query.size, 12u);
    int32_t out[3] = {};
    query.size = 8;
    ASSERT_EQ(ka_mkn_get_record(&view, nullptr, &query, out), 0);
    EXPECT_EQ(out[0], -1);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(out[2], 0);
    query.size = 13; // more than the payload of every matching record
    EXPECT_EQ(ka_mkn_get_record(&view, nullptr, &query, out), 32);
    query = {4, ka_mkn_format_i32, 0, 40};
    EXPECT_EQ(ka_mkn_get_record(&view, nullptr, &query, nullptr), 32); // nowhere to copy to
    query = {0, ka_mkn_format_u32, 0, 40};
    EXPECT_EQ(ka_mkn_get_record(&view, nullptr, &query, nullptr), 32); // the format is part of the identity
    EXPECT_EQ(Lookup(binary, ka_mkn_format_text, 41), (std::vector<uint8_t>{'S', 'I', 'M', 'M', 'O', 'D', '0', '1'}));
}

TEST(RecordContainer, ScrambledRecordsReadBackWithTheKey)
{
    const uint8_t plain[12] = {'p', 'e', 'r', 's', 'i', 's', 't', 'e', 'n', 't', '3', 'A'};
    uint8_t bytes[12];
    memcpy(bytes, plain, sizeof(bytes));
    const uint32_t seed = ka_mkn_key_seed(ka_mkn_record_key);
    EXPECT_NE(seed, 0u);
    ASSERT_EQ(ka_mkn_scramble(seed, bytes, sizeof(bytes)), 0);
    EXPECT_NE(memcmp(bytes, plain, sizeof(bytes)), 0);
    ASSERT_EQ(ka_mkn_scramble(seed, bytes, sizeof(bytes)), 0);
    EXPECT_EQ(memcmp(bytes, plain, sizeof(bytes)), 0);
    EXPECT_EQ(ka_mkn_scramble(seed, nullptr, 4), 32);
    EXPECT_EQ(ka_mkn_scramble(seed, bytes, 0), 32);
    EXPECT_EQ(ka_mkn_key_id(nullptr), 0);
    EXPECT_EQ(ka_mkn_key_seed(nullptr), 0u);
    EXPECT_NE(ka_mkn_key_id(ka_mkn_record_key), 0);
    EXPECT_NE(ka_mkn_key_id("Qv7#mE2tLw9!Rk4Y"), ka_mkn_key_id(ka_mkn_record_key));

    MknPtr mkn(ka_mkn_create(1, 128, 0));
    ASSERT_EQ(ka_mkn_add_record(mkn.get(), ka_mkn_format_bytes, 118, plain, 12, ka_mkn_record_key), 0);
    std::vector<uint8_t> binary = Serialized(mkn.get());
    EXPECT_EQ(binary[24 + 5], ka_mkn_key_id(ka_mkn_record_key));
    EXPECT_NE(memcmp(&binary[32], plain, 12), 0);
    EXPECT_EQ(Lookup(binary, ka_mkn_format_bytes, 118, ka_mkn_record_key), std::vector<uint8_t>(plain, plain + 12));
    EXPECT_NE(Lookup(binary, ka_mkn_format_bytes, 118), std::vector<uint8_t>(plain, plain + 12));
}

TEST(RecordContainer, ValidityTest)
{
    sim::MkntWriter writer(0);
    const uint8_t payload[5] = {1, 2, 3, 4, 5}; // odd length: the last word is zero-padded
    writer.AddRecord(2, 17, payload);
    const std::vector<uint8_t> good = writer.Finish();
    const uint32_t body_words = GetLe32(&good[20]);
    auto with_checksum = [&](uint32_t checksum) {
        std::vector<uint8_t> b = good;
        PutLe32(b, 20, checksum);
        return b;
    };
    // Form 2: the word sum of the whole binary with the checksum field counted as zero.
    std::vector<uint8_t> zeroed = with_checksum(0);
    const uint32_t whole = ka_mkn_word_sum(zeroed.data(), zeroed.size());
    const uint32_t bytes = ka_mkn_byte_sum(good.data() + 24, good.size() - 24);
    struct Case
    {
        const char *what;
        std::vector<uint8_t> binary;
        uint32_t buffer_size; // 0: the binary's size
        uint32_t magic;
        bool valid;
    };
    std::vector<uint8_t> bad_magic = good;
    bad_magic[2] = 0x1F;
    std::vector<uint8_t> high_magic = good;
    high_magic[3] = 0x7F;
    std::vector<uint8_t> zero_total = good;
    PutLe32(zero_total, 4, 0);
    std::vector<uint8_t> padded = good;
    padded.resize(good.size() + 6, 0xCC); // bytes behind the total size are ignored
    // A total below the header's 24 bytes has an empty body, which a checksum of 0 matches.
    std::vector<uint8_t> total_23 = with_checksum(0);
    PutLe32(total_23, 4, 23);
    std::vector<uint8_t> header_only(good.begin(), good.begin() + 24);
    PutLe32(header_only, 4, 24);
    PutLe32(header_only, 20, 0);
    const Case cases[] = {
        {"form 1", good, 0, ka_mkn_magic, true},
        {"form 2", with_checksum(whole), 0, ka_mkn_magic, true},
        {"form 3", with_checksum(bytes), 0, ka_mkn_magic, true},
        {"wrong checksum", with_checksum(body_words + 1), 0, ka_mkn_magic, false},
        {"other magic asked", good, 0, ka_ulob_magic, false},
        {"any magic", good, 0, 0, true},
        {"magic byte below 0x20", bad_magic, 0, 0, false},
        {"magic byte above 0x7E", high_magic, 0, 0, false},
        {"total size 0", zero_total, 0, 0, false},
        {"total size above the buffer", good, static_cast<uint32_t>(good.size() - 1), 0, false},
        {"under 24 bytes", good, 23, 0, false},
        {"bytes behind the total", padded, 0, ka_mkn_magic, true},
        {"total size 23", total_23, 0, 0, true},
        {"total size 24, no record", header_only, 0, ka_mkn_magic, true},
    };
    for (const Case &c : cases)
    {
        std::vector<uint8_t> b = c.binary;
        ka_binary_data view{b.data(), c.buffer_size != 0 ? c.buffer_size : static_cast<uint32_t>(b.size())};
        EXPECT_EQ(ka_mkn_check_binary(&view, c.magic), c.valid) << c.what;
    }
    EXPECT_FALSE(ka_mkn_check_binary(nullptr, 0));
    EXPECT_EQ(ka_mkn_word_sum("\x01\x00\x00\x00\x02", 5), 3u);
    EXPECT_EQ(ka_mkn_byte_sum("\xFF\x01", 2), 256u);
}

// The readers take any total from 1 to the buffer's size; one below the 24-byte header holds no record, even when
// records lie behind it in the buffer.
TEST(RecordContainer, ATotalBelowTheHeaderHoldsNoRecord)
{
    sim::MkntWriter writer(0);
    const uint8_t payload[4] = {9, 9, 9, 9};
    writer.AddRecord(2, 17, payload);
    const std::vector<uint8_t> good = writer.Finish();
    struct Case
    {
        uint32_t total;
        bool valid;
        ka_err lookup;
        ka_err listing;
        int32_t count;
    };
    const uint32_t size = static_cast<uint32_t>(good.size());
    const Case cases[] = {
        {0, false, 8, 8, -1},  {1, true, 32, 0, 0},   {23, true, 32, 0, 0},
        {24, true, 32, 0, -1}, {size, true, 0, 0, 1}, {size + 1, false, 8, 8, -1},
    };
    for (const Case &c : cases)
    {
        std::vector<uint8_t> b = good;
        PutLe32(b, 4, c.total);
        PutLe32(b, 20, 0);
        if (c.total == size)
            PutLe32(b, 20, ka_mkn_word_sum(b.data() + 24, size - 24));
        ka_binary_data view = View(b);
        EXPECT_EQ(ka_mkn_check_binary(&view, ka_mkn_magic), c.valid) << c.total;
        ka_mkn_record_header query{0, 2, 0, 17};
        EXPECT_EQ(ka_mkn_get_record(&view, nullptr, &query, nullptr), c.lookup) << c.total;
        int32_t count = -1;
        EXPECT_EQ(ka_mkn_list_records(&view, &count, nullptr), c.listing) << c.total;
        EXPECT_EQ(count, c.count) << c.total;
    }
}

TEST(RecordContainer, MalformedRecordSizesAreRefused)
{
    // A binary with one good record and a second one of the given size.
    auto binary = [](uint32_t second_size) {
        sim::MkntWriter writer(0);
        const uint8_t payload[4] = {9, 9, 9, 9};
        writer.AddRecord(2, 1, payload);
        writer.AddRecord(2, 2, payload);
        std::vector<uint8_t> b = writer.Finish();
        PutLe32(b, 24 + 12, second_size);
        return b;
    };
    struct Case
    {
        uint32_t size;
        ka_err lookup; // of the second record
        ka_err listing;
        uint32_t opened; // records an opened container keeps
    };
    const Case cases[] = {
        {12, 0, 0, 2}, {0, 32, 8, 1}, {1, 8, 8, 1}, {7, 8, 8, 1}, {13, 32, 8, 1}, {0xFFFFFFF0, 32, 8, 1},
    };
    for (const Case &c : cases)
    {
        std::vector<uint8_t> b = binary(c.size);
        ka_binary_data view = View(b);
        ka_mkn_record_header query{0, 2, 0, 2};
        EXPECT_EQ(ka_mkn_get_record(&view, nullptr, &query, nullptr), c.lookup) << c.size;
        int32_t count = 0;
        EXPECT_EQ(ka_mkn_list_records(&view, &count, nullptr), c.listing) << c.size;
        MknPtr opened(ka_mkn_open(&view));
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(opened->section1_count, c.opened) << c.size;
        EXPECT_EQ(opened->section1_end, 12u * c.opened) << c.size;
        // The byte-order conversion never walks into a record it cannot size.
        std::vector<uint8_t> swapped = b;
        ka_binary_data swap_view = View(swapped);
        const ka_err swap = ka_mkn_swap_byte_order(&swap_view);
        EXPECT_EQ(swap, (c.size >= 1 && c.size <= 7) ? 8 : 0) << c.size;
    }
}

TEST(RecordContainer, ByteOrderSwapTwiceIsIdentity)
{
    std::vector<uint8_t> original = ReadGenerated("SIMMOD01_ulod.bin");
    ASSERT_GT(original.size(), 24u);
    std::vector<uint8_t> b = original;
    ka_binary_data view = View(b);
    ASSERT_EQ(ka_mkn_swap_byte_order(&view), 0);
    EXPECT_EQ(memcmp(b.data(), "TNKM", 4), 0);
    EXPECT_NE(b, original);
    // The first record's size and its u32 elements are big-endian now.
    EXPECT_EQ(b[24 + 3], original[24]);
    ASSERT_EQ(ka_mkn_swap_byte_order(&view), 0);
    EXPECT_EQ(b, original);

    std::vector<uint8_t> other = original;
    memcpy(other.data(), "XKNT", 4);
    ka_binary_data other_view = View(other);
    EXPECT_EQ(ka_mkn_swap_byte_order(&other_view), 8);
    std::vector<uint8_t> lying = original;
    PutLe32(lying, 4, static_cast<uint32_t>(original.size() + 1));
    ka_binary_data lying_view = View(lying);
    EXPECT_EQ(ka_mkn_swap_byte_order(&lying_view), 8);
    EXPECT_EQ(lying[0], 'M'); // refused before anything changed
}

TEST(RecordContainer, OpenedBinarySerialisesBackWithTheOpenedBit)
{
    std::vector<uint8_t> original = ReadGenerated("SIMMOD01_ulod.bin");
    ka_binary_data view = View(original);
    ASSERT_TRUE(ka_mkn_check_binary(&view, ka_mkn_magic));
    MknPtr opened(ka_mkn_open(&view));
    ASSERT_NE(opened, nullptr);
    std::vector<uint8_t> again = Serialized(opened.get());
    std::vector<uint8_t> expected = original;
    PutLe32(expected, 16, GetLe32(&original[16]) | ka_mkn_config_opened);
    EXPECT_EQ(again, expected);
    EXPECT_EQ(ka_mkn_open(nullptr), nullptr);
    ka_binary_data tiny{original.data(), 23};
    EXPECT_EQ(ka_mkn_open(&tiny), nullptr);

    // Merging moves every record, section-2 ones with their section bit, scrambled ones as stored.
    MknPtr source(ka_mkn_create(1, 64, 64));
    const uint16_t v[2] = {7, 8};
    ka_mkn_add_record(source.get(), ka_mkn_format_u16, 3, v, 2, ka_mkn_record_key);
    ka_mkn_add_record(source.get(), ka_mkn_format_u16, 4 | ka_mkn_section2_bit, v, 2, nullptr);
    ASSERT_EQ(ka_mkn_merge(opened.get(), source.get()), 4); // the opened container is full
    MknPtr destination(ka_mkn_create(0, 256, 64));
    ASSERT_EQ(ka_mkn_merge(destination.get(), source.get()), 0);
    EXPECT_EQ(destination->section1_count, 1u);
    EXPECT_EQ(destination->section2_count, 1u);
    std::vector<uint8_t> merged = Serialized(destination.get());
    EXPECT_EQ(merged[24 + 5], 0); // the key id is gone, the payload stays scrambled
    EXPECT_NE(Lookup(merged, ka_mkn_format_u16, 3), (std::vector<uint8_t>{7, 0, 8, 0}));
    EXPECT_EQ(ka_mkn_merge(destination.get(), nullptr), 32);
    MknPtr empty(ka_mkn_create(0, 0, 0));
    EXPECT_EQ(ka_mkn_merge(destination.get(), empty.get()), 0);
}

TEST(RecordContainer, ConcurrentWritersAndReaders)
{
    MknPtr mkn(ka_mkn_create(1, 4096, 0));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (uint32_t i = 0; i < 200; ++i)
            {
                const uint32_t value = i;
                ka_mkn_add_record(mkn.get(), ka_mkn_format_u32, static_cast<uint32_t>(t * 10 + i % 10), &value, 1,
                                  nullptr);
                ka_mkn_serialize(mkn.get(), 0);
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(mkn->section1_count, 40u);
    EXPECT_EQ(Listing(Serialized(mkn.get())).size(), 40u);
}

TEST(RecordContainer, ElementSizes)
{
    struct Case
    {
        uint32_t format;
        uint32_t size;
    };
    const Case cases[] = {{3, 2}, {4, 2}, {18, 2}, {19, 2}, {5, 4}, {6, 4}, {14, 4}, {16, 4}, {17, 4},
                          {7, 8}, {8, 8}, {15, 8}, {0, 1},  {2, 1}, {9, 1}, {20, 1}, {255, 1}};
    for (const Case &c : cases)
        EXPECT_EQ(ka_mkn_element_size(c.format), c.size) << c.format;
}

TEST(RecordContainer, RecordKeyComesFromTheSettingWhenOneIsSet)
{
    OrvexRegSetAutoLoad(false);
    OrvexRegReset();
    char key[17];
    EXPECT_FALSE(ka_mkn_read_record_key(key));
    EXPECT_STREQ(key, ka_mkn_record_key);
    const char *text = "Windows Registry Editor Version 5.00\r\n\r\n"
                       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvex\\Camera]\r\n"
                       "\"RecordKey\"=\"integrator-key-16\"\r\n";
    ASSERT_EQ(OrvexRegLoadText(text), ERROR_SUCCESS);
    EXPECT_FALSE(ka_mkn_read_record_key(key)); // 17 characters: not a key
    EXPECT_STREQ(key, ka_mkn_record_key);
    ASSERT_EQ(OrvexRegLoadText("Windows Registry Editor Version 5.00\r\n\r\n"
                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvex\\Camera]\r\n"
                               "\"RecordKey\"=\"integrator-key16\"\r\n"),
              ERROR_SUCCESS);
    EXPECT_TRUE(ka_mkn_read_record_key(key));
    EXPECT_STREQ(key, "integrator-key16");
    OrvexRegReset();
}
