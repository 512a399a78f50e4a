/*
 * Builds record binaries in memory, parses them with ka_cmc_parser_init and checks both the fields
 * that come back and which damaged records are dropped. Most tests describe payloads with
 * ByteWriter, let Binary or ParseRecords frame them into one buffer, and pass that buffer through
 * Parse, which returns an owning pointer. The Relocation test calls the relocation functions
 * directly. Three tests read the generated SIMMOD01 binary instead, so that file must exist under
 * ORVEX_BINARY_DIR, and two of them compare it with its text source. Offsets here assume a 24-byte
 * file header and an 8-byte record header: u32 size, u8 version, a zero byte, u16 id.
 */
#include "ulo/core/ka_ulo_bytes.h"
#include "ulo/tuning/ka_cmc.h"
#include "ulo_test_files.h"

#include "sim/cmc/sim_cmc.h"
#include "sim/statsgen/sim_pdaf.h"
#include "sim/ulob/sim_ulob_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

namespace
{
// Releases a parser result through ka_cmc_parser_deinit. unique_ptr does not call its deleter on a
// null pointer, so a refused binary can be held in a CmcPtr like any other result.
struct CmcDeleter
{
    void operator()(ka_cmc *cmc) const
    {
        ka_cmc_parser_deinit(cmc);
    }
};
using CmcPtr = std::unique_ptr<ka_cmc, CmcDeleter>;

// Record 34 payload: stage count, the stage table and one fixed-point table per stage, with the pairs that
// turn its three kinds of offsets into addresses.
void AddGainStages(sim::UlobWriter &writer, uint32_t stages, bool checked = true)
{
    // The payload is a 16-byte head, then 40 bytes per stage, then 8 bytes per fixed-point table.
    // Offsets in the pairs count from the payload, not from the record, so {8, 16} fills the
    // pointer at payload offset 8 with the address of the stage table at 16.
    sim::ByteWriter p;
    p.U32(stages).U32(0).U32(16).U32(0); // count at record offset 8, stage pointer (offset 16) at record 16
    std::vector<sim::UlobRelocation> pairs = {{8, 16}};
    // With two stages the fixed-point tables begin at 16 + 80 = 96. This must agree with what the
    // two loops below write, or the pairs would point into the wrong table.
    const uint32_t fixed_at = 16 + 40 * stages;
    for (uint32_t i = 0; i < stages; ++i)
    {
        // Stage kinds alternate 0, 1, 0, 1. The pointer to the stage's own table sits 32 bytes
        // into its 40, so for i = 1 the pair is {88, 104} when there are two stages.
        p.U32(i % 2).U32(ka_cmc_gain_table_fixed_point).U32(0).U32(0);
        p.U32(0).U32(0).U32(0).U32(0).U32(fixed_at + 8 * i).U32(0);
        pairs.push_back({16 + 40 * i + 32, fixed_at + 8 * i});
    }
    // The last value is the number of fraction bits, 4 + i. It differs per stage so that a test
    // can tell which table a stage's pointer really reached.
    for (uint32_t i = 0; i < stages; ++i)
        p.U16(16).U16(255).U16(1).U16(4 + static_cast<uint16_t>(i));
    writer.AddRelocatableRecord(34, 100, p.Bytes(), pairs, checked);
}

// Payload of record 1: 16 zero bytes, the terminated name, a u16 pair count and then that many
// terminated key and value strings. The count of 2 has to match the pairs written after it, Module
// and CPU.
sim::ByteWriter General()
{
    sim::ByteWriter g;
    g.Zeros(16)
        .Text("SIMMOD01")
        .U8(0)
        .U16(2)
        .Text("Module")
        .U8(0)
        .Text("SIMMOD01")
        .U8(0)
        .Text("CPU")
        .U8(0)
        .Text("zeb6")
        .U8(0);
    return g;
}

// Runs fill on a fresh writer and returns the finished file. The order in which fill adds records
// matters to the tests that check which of two records wins.
std::vector<uint8_t> Binary(const std::function<void(sim::UlobWriter &)> &fill)
{
    sim::UlobWriter writer;
    fill(writer);
    return writer.Finish();
}

// Parses the caller's own buffer rather than a copy, so the caller keeps the bytes while it reads
// the result. A size of 0 stands for the whole vector.
CmcPtr Parse(std::vector<uint8_t> &bytes, uint32_t size = 0)
{
    // The view is static, so its address stays valid after the return, but the next call
    // overwrites its contents. Two results alive at once therefore share one view object.
    static ka_binary_data view;
    view = {bytes.data(), size != 0 ? size : static_cast<uint32_t>(bytes.size())};
    return CmcPtr(ka_cmc_parser_init(&view, nullptr));
}
} // namespace

TEST(Characterisation, BinaryChecks)
{
    std::vector<uint8_t> b =
        Binary([](sim::UlobWriter &w) { w.AddRecord(7, 100, sim::ByteWriter().U16(100).Zeros(6).Bytes()); });
    EXPECT_NE(Parse(b), nullptr);
    std::vector<uint8_t> longer = b;
    longer.push_back(0);
    EXPECT_EQ(Parse(longer), nullptr); // the total size is one byte less than the buffer
    std::vector<uint8_t> whole = b;
    // The checksum lives in the four bytes at offset 20. Here it is taken over the whole file with
    // that field set to zero first, and the parser accepts this form as well as the sum over the
    // bytes from offset 24 that GainStages uses.
    PutLe32(whole, 20, 0);
    PutLe32(whole, 20, ka_cmc_word_sum(whole.data(), whole.size()));
    EXPECT_NE(Parse(whole), nullptr);
    std::vector<uint8_t> bad = b;
    // Byte 30 is 24 + 6, the low byte of the first record's id. The checksum is left as it was, so
    // the flipped bit alone has to make the parser refuse the file.
    bad[30] ^= 1;
    EXPECT_EQ(Parse(bad), nullptr);
    EXPECT_EQ(ka_cmc_parser_init(nullptr, nullptr), nullptr);
    EXPECT_EQ(ka_cmc_word_sum("\x01\x00\x00\x00\x05", 5), 1u); // a partial word does not count
}

TEST(Characterisation, GeneralAndColourFilter)
{
    std::vector<uint8_t> b = Binary([](sim::UlobWriter &w) {
        w.AddRecord(1, 101, General().Bytes());
        sim::ByteWriter f;
        // The four values are width, height, one parameter and the colour order. This version has
        // a single parameter, 7, and the checks below expect it in both param_b and param_c.
        f.U16(4096).U16(3072).U16(7).U16(1); // version 100: 16 bytes
        w.AddRecord(2, 100, f.Bytes());
    });
    CmcPtr cmc = Parse(b);
    ASSERT_NE(cmc, nullptr);
    EXPECT_STREQ(cmc->name, "SIMMOD01");
    ASSERT_EQ(cmc->num_key_values, 2);
    EXPECT_STREQ(cmc->key_values[1].key, "CPU");
    EXPECT_STREQ(cmc->key_values[1].value, "zeb6");
    ASSERT_NE(cmc->color_filter, nullptr);
    EXPECT_EQ(cmc->color_filter->sensor_width, 4096);
    EXPECT_EQ(cmc->color_filter->color_order, 1);
    EXPECT_EQ(cmc->color_filter->param_b, 7);
    EXPECT_EQ(cmc->color_filter->param_c, 7);
    for (uint8_t v : cmc->color_filter->pattern)
        EXPECT_EQ(v, 0);

    // A pair that runs past the record leaves the record's fields empty.
    std::vector<uint8_t> cut = Binary([](sim::UlobWriter &w) {
        // The count claims three pairs, but the bytes end inside the first pair's value. The name
        // in front of it is well formed, and yet it must not survive on its own.
        sim::ByteWriter g;
        g.Zeros(16).Text("SIMMOD01").U8(0).U16(3).Text("Module").U8(0).Text("XXXXXX"); // no terminator before the end
        // The header is written by hand so that the size covers exactly these bytes. The payload
        // is 16 + 9 + 2 + 7 + 6 = 40 bytes, which makes a record of 48.
        w.AddRaw(sim::ByteWriter().U32(8 + static_cast<uint32_t>(g.Size())).U8(101).U8(0).U16(1).Bytes());
        w.AddRaw(g.Bytes());
    });
    CmcPtr broken = Parse(cut);
    // Only the one record is lost: the file still parses, and its name and general fields are
    // null.
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->name, nullptr);
    EXPECT_EQ(broken->general, nullptr);
}

TEST(Characterisation, GainStages)
{
    // Record 34 with six stages keeps four.
    std::vector<uint8_t> six = Binary([](sim::UlobWriter &w) { AddGainStages(w, 6); });
    CmcPtr cmc = Parse(six);
    ASSERT_NE(cmc, nullptr);
    ASSERT_NE(cmc->gain_stages, nullptr);
    EXPECT_EQ(cmc->gain_stages->num_stages, 4u);
    // Stage 3 carries 4 + 3 = 7 fraction bits and stage 1 has kind 1 % 2 = 1, so these two values
    // show that the kept stages are the first ones, in file order, with their own tables.
    EXPECT_EQ(cmc->gain_stages->stages[3].fixed_point->frac_bits, 7);
    EXPECT_EQ(cmc->gain_stages->stages[1].stage_kind, 1u);

    // A damaged relocated record is refused.
    std::vector<uint8_t> damaged = Binary([](sim::UlobWriter &w) { AddGainStages(w, 2); });
    // 24 bytes of file header, 8 of record header and 20 into the payload give the second word of
    // stage 0, its table kind.
    damaged[24 + 8 + 20] ^= 1;
    // Renews the file checksum over everything behind the header. Without this the whole file
    // would be refused, and the record's own checksum, which still has its old value, would not be
    // put to the test.
    PutLe32(damaged, 20, ka_cmc_word_sum(damaged.data() + 24, damaged.size() - 24));
    CmcPtr refused = Parse(damaged);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->gain_stages, nullptr);

    // Without 19, 20 and 34 there are no stages; from 19 and 20 the analog stage comes first.
    std::vector<uint8_t> none = Binary([](sim::UlobWriter &w) { w.AddRecord(7, 100, std::vector<uint8_t>(8, 0)); });
    EXPECT_EQ(Parse(none)->gain_stages, nullptr);
    std::vector<uint8_t> legacy = Binary([](sim::UlobWriter &w) {
        // Gains are 16.16 fixed point, so 4 * 65536 reads back as 4.0, while the code beside each
        // gain is a plain integer.
        sim::ByteWriter a;
        a.U16(ka_cmc_gain_table_pairs).U16(0).U16(0).U16(2); // kind, -, segments 0, pairs 2
        a.U32(65536).U32(0).U32(4 * 65536).U32(48);          // 1.0 -> 0, 4.0 -> 48
        w.AddRecord(19, 100, a.Bytes());
        sim::ByteWriter d;
        d.U16(256).U16(1023).U8(1).U8(0).U16(0);
        w.AddRecord(20, 100, d.Bytes());
    });
    // Record 19 becomes stage 0 and record 20 becomes stage 1, in the same structure that record
    // 34 fills, so code using the stages need not know which records they came from.
    CmcPtr built = Parse(legacy);
    ASSERT_NE(built->gain_stages, nullptr);
    ASSERT_EQ(built->gain_stages->num_stages, 2u);
    const ka_cmc_gain_stage &analog = built->gain_stages->stages[0];
    EXPECT_EQ(analog.stage_kind, 0u);
    EXPECT_EQ(analog.table_kind, 2u);
    ASSERT_EQ(analog.num_pairs, 2u);
    EXPECT_FLOAT_EQ(analog.pairs[1].gain, 4.0f);
    EXPECT_EQ(analog.pairs[1].code, 48u);
    const ka_cmc_gain_stage &digital = built->gain_stages->stages[1];
    EXPECT_EQ(digital.table_kind, 3u);
    EXPECT_EQ(digital.fixed_point->lowest_code, 256);
    EXPECT_EQ(digital.fixed_point->frac_bits, 8); // version 100 records get 8 fraction bits
}

TEST(Characterisation, Relocation)
{
    // A payload of 16 bytes, one relocation pair and a trailer of checksum and pair count. The
    // field and target offsets count from the payload. The result is the returned error, and
    // written says whether the field ends up holding the target's address.
    struct Case
    {
        const char *what;
        uint32_t field, target, count;
        bool checked_bad;
        ka_err result;
        bool written;
    };
    // Target 24 lies beyond the 16 payload bytes: the call still returns 0 but leaves the field
    // alone. Field 12 would need bytes 12 to 19 for an 8-byte address. Five pairs take 40 bytes,
    // which together with the 8-byte trailer is more than the 40-byte record.
    const Case cases[] = {
        {"good", 0, 8, 1, false, 0, true},
        {"bad checksum", 0, 8, 1, true, 8, false},
        {"target outside", 0, 24, 1, false, 0, false},
        {"field without room for the address", 12, 0, 1, false, 32, false},
        {"pair table before the record", 0, 8, 5, false, 32, false},
    };
    for (const Case &c : cases)
    {
        sim::ByteWriter payload;
        payload.U32(0).U32(0).U32(0xAAAA).U32(0xBBBB);
        sim::ByteWriter record;
        // Header, payload, one pair and trailer: 40 bytes. The size stays the same when a case
        // claims more pairs, which is how the pair table comes to start before the record.
        const uint32_t size = 8 + 16 + 8 + 8;
        record.U32(size).U8(100).U8(0).U16(9).Bytes(payload.Bytes());
        record.U32(c.field).U32(c.target);
        // The record's checksum covers the payload alone, not the pairs or the header. It is
        // computed before relocation changes the payload.
        record.U32(c.checked_bad ? 12345 : sim::RecordWordSum(payload.Bytes())).U32(c.count);
        std::vector<uint8_t> bytes = record.Bytes();
        const ka_err r = ka_cmc_record_relocate(bytes.data());
        EXPECT_EQ(r, c.result) << c.what;
        uint64_t address = 0;
        // The field is copied out with memcpy because offset 8 + 12 is not aligned for a 64-bit
        // read. The remainder keeps the offset inside the payload, and 20 + 8 still lies within
        // the 40 bytes.
        memcpy(&address, bytes.data() + 8 + c.field % 16, 8);
        EXPECT_EQ(address == reinterpret_cast<uintptr_t>(bytes.data() + 8 + c.target), c.written) << c.what;
    }
    EXPECT_EQ(ka_cmc_record_relocate(nullptr), 32);

    // Relocation works in place: once it has run, the record at offset 24 can be read directly as
    // a ka_cmc_gain_stages, header included, and its pointer leads back into the same buffer. The
    // stage table is at 24 + 8 + 16.
    std::vector<uint8_t> binary = Binary([](sim::UlobWriter &w) { AddGainStages(w, 1); });
    ka_binary_data view = View(binary);
    ASSERT_EQ(ka_ulo_binary_relocate(&view), 0);
    const auto *stages = reinterpret_cast<const ka_cmc_gain_stages *>(binary.data() + 24);
    EXPECT_EQ(reinterpret_cast<const uint8_t *>(stages->stages), binary.data() + 24 + 8 + 16);
    std::vector<uint8_t> other = binary;
    // With its first four bytes replaced, the buffer is no longer accepted as a binary and the
    // call returns 8.
    memcpy(other.data(), "XXXX", 4);
    ka_binary_data other_view = View(other);
    EXPECT_EQ(ka_ulo_binary_relocate(&other_view), 8);
}

TEST(Characterisation, SideDataAndRawRecords)
{
    std::vector<uint8_t> b = Binary([](sim::UlobWriter &w) {
        // The payload is 24 bytes: 8 for the value and the count, then 16 for two 64-bit values.
        // The claimed count of 20 is cut down to the 2 that fit, where other records would be
        // refused. Each value has its low word first, so words 2 and 1 give 0x100000002.
        sim::ByteWriter s;
        s.U32(7).U32(20); // claims 20 values, holds 2
        s.U32(1).U32(0).U32(2).U32(1);
        w.AddRecord(722, 100, s.Bytes());
        w.AddRecord(23, 100, std::vector<uint8_t>(16, 1));
        // The header and payload make 12 bytes, which reach the 16 noted here through padding.
        // Tests that need an exact size build the record with ExactRecord instead.
        w.AddRecord(21, 100, std::vector<uint8_t>(4, 1)); // 16 bytes: kept
        w.AddRecord(5, 100, {});                          // 8 bytes: refused
    });
    CmcPtr cmc = Parse(b);
    ASSERT_NE(cmc, nullptr);
    ASSERT_NE(cmc->side_data, nullptr);
    EXPECT_EQ(cmc->side_data->value, 7u);
    EXPECT_EQ(cmc->side_data->count, 2u);
    EXPECT_EQ(cmc->side_data->values[1], 0x100000002ull);
    EXPECT_NE(cmc->integration_limits, nullptr);
    EXPECT_NE(cmc->embedded_data_fields, nullptr);
    EXPECT_EQ(cmc->record_5, nullptr);
}

TEST(Characterisation, GeneratedModuleReadsAsItsSource)
{
    // A file that cannot be opened leaves the vector empty, so the emptiness check below reports
    // it before the parser sees anything.
    std::ifstream in(std::string(ORVEX_BINARY_DIR) + "/sim/data/cmc/SIMMOD01_cmc.ulob", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    ka_binary_data view = View(bytes);
    ASSERT_TRUE(ka_mkn_check_binary(&view, ka_ulob_magic));
    CmcPtr cmc(ka_cmc_parser_init(&view, nullptr));
    ASSERT_NE(cmc, nullptr);
    EXPECT_STREQ(cmc->name, "SIMMOD01");
    ASSERT_EQ(cmc->num_key_values, 4);
    EXPECT_STREQ(cmc->key_values[0].key, "Module");
    EXPECT_STREQ(cmc->key_values[1].value, "zeb6");
    EXPECT_EQ(cmc->color_filter->sensor_width, 4096);
    EXPECT_EQ(cmc->color_filter->sensor_height, 3072);
    EXPECT_EQ(cmc->color_filter->color_order, 0);
    // One set of channels: the filter's pattern is uniform.
    for (uint8_t v : cmc->color_filter->pattern)
        EXPECT_EQ(v, 0);
    EXPECT_EQ(cmc->sensitivity[8], 100);
    ASSERT_NE(cmc->optomechanics_positions, nullptr);
    EXPECT_EQ(cmc->optomechanics_positions[10], 700);
    EXPECT_EQ(cmc->optomechanics_params[1], 250);
    ASSERT_NE(cmc->exposure_ratios, nullptr);
    EXPECT_FLOAT_EQ(cmc->exposure_ratios->highest_ratio, 16.0f);
    ASSERT_NE(cmc->side_data, nullptr);
    EXPECT_EQ(cmc->side_data->count, 4u);
    EXPECT_EQ(cmc->side_data->values[3], 1023u);

    // The relocated record 34 wins over the stages records 19 and 20 would give, and says the same.
    ASSERT_NE(cmc->gain_stages, nullptr);
    ASSERT_EQ(cmc->gain_stages->num_stages, 2u);
    const ka_cmc_gain_stage &analog = cmc->gain_stages->stages[0];
    ASSERT_EQ(analog.table_kind, ka_cmc_gain_table_segments);
    ASSERT_EQ(analog.num_segments, 1u);
    EXPECT_FLOAT_EQ(analog.segments[0].highest_gain, 16.0f);
    EXPECT_EQ(analog.segments[0].c1, 256);
    const ka_cmc_gain_stage &digital = cmc->gain_stages->stages[1];
    ASSERT_EQ(digital.table_kind, ka_cmc_gain_table_fixed_point);
    EXPECT_EQ(digital.fixed_point->frac_bits, 8);
    EXPECT_EQ(digital.fixed_point->lowest_code, 256);

    // The geometric distortion (22) and the lateral colour (29): a 17 x 13 grid over the pixel array about its
    // centre, every shift 0 (the simulated lens has no lateral colour).
    ASSERT_NE(cmc->record_22, nullptr);
    EXPECT_EQ(cmc->record_22->width, 17);
    EXPECT_EQ(cmc->record_22->height, 13);
    ASSERT_NE(cmc->record_29, nullptr);
    // Joins two little-endian bytes of the record's head. Positions count from the start of the
    // record, so 8 is the first payload value.
    const auto word = [&](int at) {
        return static_cast<uint32_t>(cmc->record_29->head[at] | (cmc->record_29->head[at + 1] << 8));
    };
    // The centre is half of the 4096 x 3072 array, and the grid size follows it.
    EXPECT_EQ(word(8), 2048u);
    EXPECT_EQ(word(10), 1536u);
    EXPECT_EQ(word(12), 17u);
    EXPECT_EQ(word(14), 13u);
    // Two 16-bit halves of 256 each: the 16 intervals between 17 columns span 16 * 256 = 4096
    // pixels, and the 12 between 13 rows span 3072.
    EXPECT_EQ(cmc->record_29->value, 256u | (256u << 16));
    for (int i = 0; i < 17 * 13; ++i)
        EXPECT_EQ(cmc->record_29->plane_4[i], 0u) << i;
}

TEST(Characterisation, BlackLevelsRecord31OverRecord3)
{
    // One record 3 entry: key 7, product 2.0 in 16.16 and four levels in 8.8, so 64 * 256 means a
    // level of 64.
    auto legacy = [](sim::UlobWriter &w, uint16_t level) {
        sim::ByteWriter b;
        b.U32(1).U32(7).U32(2 * 65536).U16(level).U16(level).U16(level).U16(level);
        w.AddRecord(3, 100, b.Bytes());
    };
    // One record 31 entry of 72 bytes: key, product and 16 float levels. The pair {8, 16} turns
    // the placeholder at payload offset 8 into the address of the entry that starts at 16.
    auto relocated = [](sim::UlobWriter &w, float level) {
        sim::ByteWriter b;
        b.U32(1).U32(0).U64Placeholder().U32(9).F32(1.0f);
        for (int i = 0; i < 16; ++i)
            b.F32(level);
        const sim::UlobRelocation pair{8, 16};
        w.AddRelocatableRecord(31, 100, b.Bytes(), {&pair, 1});
    };
    // Follows the entry pointer at record offset 16, then skips the 8 bytes of key and product.
    // Position 5 is thus read at 8 + 20 = 28. Both reads use memcpy because black_level is a plain
    // byte pointer.
    auto first_level = [](const ka_cmc &cmc, int position) {
        const uint8_t *entries = nullptr;
        memcpy(&entries, cmc.black_level + 16, 8);
        float v;
        memcpy(&v, entries + 8 + 4 * position, 4);
        return v;
    };
    std::vector<uint8_t> converted = Binary([&](sim::UlobWriter &w) { legacy(w, 64 * 256); });
    CmcPtr a = Parse(converted);
    ASSERT_NE(a->black_level, nullptr);
    // A converted record 3 takes the form of record 31: a 24-byte head and one 72-byte entry, 96
    // bytes in all. Its four levels do not fill all 16 positions; position 5 receives one and
    // position 2 stays 0.
    EXPECT_EQ(GetLe32(a->black_level), 72u + 24);
    EXPECT_FLOAT_EQ(first_level(*a, 5), 64.0f);
    EXPECT_FLOAT_EQ(first_level(*a, 2), 0.0f);
    std::vector<uint8_t> replaced = Binary([&](sim::UlobWriter &w) {
        legacy(w, 64 * 256);
        relocated(w, 60.0f);
    });
    // Record 31 wins whether it comes after record 3, as here, or before it, as in the next case.
    // The temporary result lives until the end of the whole expression, so the level is read
    // before the deleter runs.
    EXPECT_FLOAT_EQ(first_level(*Parse(replaced), 0), 60.0f);
    std::vector<uint8_t> ignored = Binary([&](sim::UlobWriter &w) {
        relocated(w, 60.0f);
        legacy(w, 64 * 256);
    });
    EXPECT_FLOAT_EQ(first_level(*Parse(ignored), 0), 60.0f);
    // Without its relocation pair the entry pointer is the file's own word: the record is refused, and the
    // converted record 3 serves.
    std::vector<uint8_t> unrelocated = Binary([&](sim::UlobWriter &w) {
        legacy(w, 64 * 256);
        sim::ByteWriter b;
        // The two words after the count and its zero read as the address 0x00007FFFDEAD0000. It is
        // not null, so a mere null test would let it through and first_level would follow it.
        b.U32(1).U32(0).U32(0xDEAD0000).U32(0x7FFF).U32(9).F32(1.0f);
        for (int i = 0; i < 16; ++i)
            b.F32(60.0f);
        w.AddRecord(31, 100, b.Bytes());
    });
    CmcPtr u = Parse(unrelocated);
    ASSERT_NE(u->black_level, nullptr);
    EXPECT_FLOAT_EQ(first_level(*u, 5), 64.0f);
    // A count whose entries would pass 32 bits is refused, not wrapped.
    std::vector<uint8_t> huge =
        Binary([](sim::UlobWriter &w) { w.AddRecord(3, 100, sim::ByteWriter().U32(0x10000001).U32(0).Bytes()); });
    // An entry of record 3 takes 4 + 4 + 8 = 16 bytes, so 0x10000001 entries need 0x100000010
    // bytes. In 32 bits that would wrap to 16 and look like a small, plausible size.
    EXPECT_EQ(Parse(huge)->black_level, nullptr);
}

namespace
{
// Record 28 (or 33) of n lights on a 3 x 2 grid with four Bayer channels; every gain of light i is base + i.
void AddLensShading(sim::UlobWriter &w, uint16_t id, uint16_t lights, uint16_t base, uint16_t frac_bits = 10)
{
    sim::ByteWriter b;
    // Maps the 16 pattern positions to the grids that follow, with -1 for a position without one.
    // Positions 0, 1, 4 and 5 use grids 0 to 3, which is why the tests look at grids[5] and find
    // grids[2] null.
    const int8_t map[16] = {0, 1, -1, -1, 2, 3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    b.Bytes({reinterpret_cast<const uint8_t *>(map), 16}).U16(lights).U16(0).U16(3).U16(2);
    for (uint16_t i = 0; i < lights; ++i)
    {
        // A light takes 4 + 16 + 2 + 48 = 70 bytes, so light 1 starts at payload offset 94 and its
        // floats are not aligned. The id has i in its low half and 2 in its high half; record 33
        // uses that high half as the light index.
        b.U32(0x00020000u + i).F32(0.5f).F32(0.6f).F32(0.31f).F32(0.33f).U16(frac_bits);
        for (int g = 0; g < 4 * 6; ++g)
            b.U16(static_cast<uint16_t>(base + i));
    }
    w.AddRecord(id, 100, b.Bytes());
}

// Legacy record 10 of one light on a 3 x 2 grid, gains all equal to value.
void AddLegacyShading(sim::UlobWriter &w, uint16_t value)
{
    sim::ByteWriter b;
    // A 16-byte head with the light count and grid size, then per light 8 bytes of id and
    // chromaticity and the gains. There is no position map and no fraction field here, so both
    // have to come from the parser.
    b.U16(0).U16(1).U16(3).U16(2).Zeros(8);
    b.U16(4).U16(0).U16(20480).U16(21626);
    for (int g = 0; g < 4 * 6; ++g)
        b.U16(value);
    w.AddRecord(10, 100, b.Bytes());
}
} // namespace

TEST(Characterisation, LensShadingRecords)
{
    // Two records 28: the second replaces the first; a record 10 after them changes nothing.
    std::vector<uint8_t> two = Binary([](sim::UlobWriter &w) {
        AddLensShading(w, 28, 1, 1000);
        AddLensShading(w, 28, 2, 2000);
        AddLegacyShading(w, 3000);
    });
    CmcPtr cmc = Parse(two);
    ASSERT_NE(cmc->lens_shading, nullptr);
    ASSERT_EQ(cmc->lens_shading->num_lights, 2);
    EXPECT_EQ(cmc->lens_shading->width, 3);
    const ka_cmc_shading_light &second = cmc->lens_shading->lights[1];
    EXPECT_EQ(second.fraction, 6); // 16 - 10
    EXPECT_EQ(second.light_id, 0x00020001u);
    EXPECT_FLOAT_EQ(second.cie_xy[1], 0.33f);
    ASSERT_NE(second.grids[5], nullptr);
    // Light 1 has gains of 2000 + 1, and index 5 is the last knot of the 3 x 2 grid, so this
    // checks the far end of the last light.
    EXPECT_EQ(second.grids[5][5], 2001);
    EXPECT_EQ(second.grids[2], nullptr);

    // Alone, record 10 gives the lens shading in the same form: Bayer positions, fraction value 12.
    std::vector<uint8_t> legacy = Binary([](sim::UlobWriter &w) { AddLegacyShading(w, 3000); });
    CmcPtr old = Parse(legacy);
    ASSERT_NE(old->lens_shading, nullptr);
    EXPECT_EQ(old->lens_shading->lights[0].fraction, 12);
    EXPECT_EQ(old->lens_shading->lights[0].light_id, 4u);
    EXPECT_FLOAT_EQ(old->lens_shading->lights[0].cie_xy[0], 20480 / 65536.0f);
    EXPECT_EQ(old->lens_shading->lights[0].grids[4][0], 3000);

    // Record 33 carries the light index, counted from 1 (the u16 behind the light id's low half).
    std::vector<uint8_t> grids = Binary([](sim::UlobWriter &w) { AddLensShading(w, 33, 2, 500); });
    CmcPtr g = Parse(grids);
    ASSERT_NE(g->shading_grids, nullptr);
    // The index stored in light 0 is 2, counted from 0, and it is reported as 3.
    EXPECT_EQ(g->shading_grids->lights[0].index, 3);

    // One byte short of its last light, or with counts whose product passes 32 bits, it is refused.
    std::vector<uint8_t> shortened = Binary([](sim::UlobWriter &w) {
        sim::ByteWriter b;
        const int8_t map[16] = {0};
        // The grid alone, 0xFFFF * 0xFFFF = 0xFFFE0001 knots, still fits in 32 bits, but at two
        // bytes a gain it no longer does. The size check therefore has to use wider arithmetic
        // before it compares with the 24 payload bytes present.
        b.Bytes({reinterpret_cast<const uint8_t *>(map), 16}).U16(0xFFFF).U16(0).U16(0xFFFF).U16(0xFFFF);
        w.AddRecord(28, 100, b.Bytes());
    });
    EXPECT_EQ(Parse(shortened)->lens_shading, nullptr);
}

TEST(Characterisation, Record22ListsAreCheckedAgainstTheRecord)
{
    // Version 102: one entry on a 1 x 1 grid, one 1040-byte block and the closing block, a list of one entry
    // with two values.
    auto record = [](uint32_t entries, uint32_t blocks, uint32_t list_values) {
        // The three arguments change only the stated counts; the bytes present stay those of the
        // sound record. An entry is 2 + 4 + 4 = 10 bytes, and the four table values sit 512 bytes
        // into the closing block.
        sim::ByteWriter b;
        b.Zeros(4).U16(1).U16(1).U32(5).U16(static_cast<uint16_t>(entries));
        b.U16(7).U32(1).U32(2); // the entry: id and two 1 x 1 planes
        b.U32(9).U32(blocks).Zeros(1040);
        sim::ByteWriter closing;
        closing.Zeros(512).U32(11).U32(12).U32(13).U32(14).Zeros(1040 - 528);
        b.Bytes(closing.Bytes());
        // After the first word and the entry count, the list entry has four words, the last of
        // them its value count, and then the values. The first value is therefore 16 bytes into
        // the list, where the check below reads 21.
        b.U32(3).U32(1).U32(0).U32(0).U32(0).U32(list_values).U32(21).U32(22).Zeros(24);
        return b.Bytes();
    };
    struct Case
    {
        const char *what;
        uint32_t entries, blocks, list_values;
        bool kept;
    };
    // The counts are chosen to exceed the record in different ways. 40000 entries need 400000
    // bytes, 0x00FFFFFF blocks of 1040 bytes pass 32 bits, and 0x40000000 values of 4 bytes are
    // exactly 2^32, which would wrap to 0.
    const Case cases[] = {{"sound", 1, 1, 2, true},
                          {"more entries than the record holds", 40000, 1, 2, false},
                          {"more blocks than the record holds", 1, 0x00FFFFFF, 2, false},
                          {"a list entry with too many values", 1, 1, 0x40000000, false}};
    for (const Case &c : cases)
    {
        std::vector<uint8_t> b =
            Binary([&](sim::UlobWriter &w) { w.AddRecord(22, 102, record(c.entries, c.blocks, c.list_values)); });
        CmcPtr cmc = Parse(b);
        ASSERT_NE(cmc, nullptr);
        EXPECT_EQ(cmc->record_22 != nullptr, c.kept) << c.what;
        if (cmc->record_22 != nullptr)
        {
            EXPECT_EQ(cmc->record_22->num_entries, 1);
            EXPECT_EQ(cmc->record_22->table_values[3], 14u);
            EXPECT_EQ(cmc->record_22->num_list_entries, 1u);
            EXPECT_EQ(GetLe32(cmc->record_22->list + 16), 21u);
        }
    }
}

namespace
{
// A record whose size is exactly its payload's, so that one byte less is a short record.
std::vector<uint8_t> ExactRecord(uint16_t id, uint8_t version, std::vector<uint8_t> payload, size_t cut = 0)
{
    // The cut comes off the end before the size field is written, so the header tells the truth
    // about the shorter record. The parser's least-size rule is then what refuses it, not a
    // mismatch of sizes. The cut must not exceed the payload.
    payload.resize(payload.size() - cut);
    sim::ByteWriter r;
    r.U32(static_cast<uint32_t>(8 + payload.size())).U8(version).U8(0).U16(id).Bytes(payload);
    return r.Bytes();
}

CmcPtr ParseRecords(const std::vector<std::vector<uint8_t>> &records, std::vector<uint8_t> &storage)
{
    // An id-0 record, which no rule takes, brings the binary to whole words.
    size_t total = 0;
    for (const auto &r : records)
        total += r.size();
    // For records of 58 bytes in total the filler has 6 payload bytes, and 58 + 8 + 6 = 72. When
    // the total is already a multiple of 8 the filler is a bare 8-byte header.
    const std::vector<uint8_t> filler = ExactRecord(0, 100, std::vector<uint8_t>((8 - total % 8) % 8));
    storage = Binary([&](sim::UlobWriter &w) {
        for (const auto &r : records)
            w.AddRaw(r);
        w.AddRaw(filler);
    });
    return Parse(storage);
}

// One row of the least-size test. The predicate must be true for the full payload and false when
// the last byte is missing, so it has to test its pointers before it reads through them; on a
// refused record they are null.
struct RecordCase
{
    const char *name;
    uint16_t id;
    uint8_t version;
    std::vector<uint8_t> payload; // exactly the least the record's rule accepts
    std::function<bool(const ka_cmc &)> parsed;
};

std::vector<RecordCase> RecordCases()
{
    std::vector<RecordCase> cases;
    {
        sim::ByteWriter p; // one light, one table-d entry, then the region list's count in the padding
        // The 24 zero bytes are 16 for the tables between the chromaticity and table d, and 8 for
        // the one entry of table d. That places table d at 8 + 4 + 8 + 16 = 36, as the predicate
        // expects. The last 4 bytes hold a region count of 0.
        p.U16(1).U16(1).U16(20480).U16(21299).U16(1024).U16(700).Zeros(24).Zeros(4);
        cases.push_back({"light sources", 15, 100, p.Bytes(), [](const ka_cmc &c) {
                             return c.light_sources != nullptr && ka_ulo_get_u16(c.light_chromaticity + 6) == 700 &&
                                    c.light_table_d == c.light_sources + 36 && c.light_source_list != nullptr &&
                                    c.light_source_list->num_entries == 0;
                         }});
    }
    {
        sim::ByteWriter p;
        p.Zeros(6).U16(1).U16(0).U16(2).Zeros(12).U32(0x00010002).U32(0x00030004);
        cases.push_back({"flashes", 24, 100, p.Bytes(), [](const ka_cmc &c) {
                             return c.flashes != nullptr && c.flashes->num_flashes == 1 &&
                                    c.flashes->flashes[0].points[1] == 0x00030004u;
                         }});
    }
    {
        sim::ByteWriter p;
        p.U16(1).U16(1).U32(77).Zeros(24).U8(9).Zeros(35).U8(5).Zeros(35);
        cases.push_back({"record 25", 25, 101, p.Bytes(), [](const ka_cmc &c) {
                             return c.record_25 != nullptr && ka_ulo_get_u32(c.record_25_values) == 77 &&
                                    c.record_25_entries[0].block[0] == 9 && c.record_25_entries[0].blocks[0] == 5;
                         }});
    }
    {
        sim::ByteWriter p;
        p.Zeros(16).U16(1).U16(2).U16(2).U16(2).U32(4).F32(0.5f).F32(0.25f).Zeros(8);
        // Two planes of 2 x 2 make eight gains, 1000 to 1007. Checking the eighth shows that the
        // planes follow one another without a gap and that the 16 bytes of floats after them are
        // not taken as gains.
        for (uint16_t v = 0; v < 8; ++v)
            p.U16(1000 + v);
        p.F32(1.0f).Zeros(12).Zeros(4);
        cases.push_back({"light grids", 27, 101, p.Bytes(), [](const ka_cmc &c) {
                             return c.light_grids != nullptr && c.light_grids->num_planes == 2 &&
                                    ka_ulo_get_u32(c.light_grids->lights[0].descriptor) == 4 &&
                                    c.light_grids->lights[0].planes[7] == 1007 && c.light_grids->tail != nullptr;
                         }});
    }
    {
        sim::ByteWriter p;
        p.Zeros(4).U16(2).U16(1).U32(33);
        // Four planes of 2 x 1 values, numbered 0 to 7, so the second value of the last plane is
        // 7. The four bytes behind them belong to the least size too: losing one of them is enough
        // for the record to be refused.
        for (uint32_t v = 0; v < 8; ++v)
            p.U32(v);
        p.Zeros(4);
        cases.push_back({"record 29", 29, 100, p.Bytes(), [](const ka_cmc &c) {
                             return c.record_29 != nullptr && c.record_29->value == 33 && c.record_29->plane_4[1] == 7;
                         }});
    }
    {
        sim::ByteWriter p;
        // The tables go to the two results in turn: 10, 11 to b, 20, 21 to a, 30 to b and 40 to a.
        // Their element widths differ between the results. The 32-bit value at payload offset 1 is
        // not aligned, so the parser has to assemble it from bytes.
        p.U8(1).U32(0xA0B0C0D0).U8(1).U32(10).U32(11).U16(20).U16(21).U16(30).U32(40);
        cases.push_back({"record 35", 35, 100, p.Bytes(), [](const ka_cmc &c) {
                             if (c.record_35_a == nullptr || c.record_35_b == nullptr)
                                 return false;
                             return c.record_35_a->value_b == 0xA0B0C0D0u &&
                                    static_cast<const uint16_t *>(c.record_35_a->tables[0])[1] == 21 &&
                                    static_cast<const uint32_t *>(c.record_35_a->tables[2])[0] == 40 &&
                                    static_cast<const uint32_t *>(c.record_35_b->tables[0])[1] == 11 &&
                                    static_cast<const uint16_t *>(c.record_35_b->tables[2])[0] == 30;
                         }});
    }
    {
        sim::ByteWriter p;
        // Two single-byte counts of 2 size the 16-bit and the 32-bit values behind them. The
        // 16-bit value at offset 1 is again unaligned.
        p.U8(1).U16(0x1234).U8(2).U8(3).U8(2).U16(5).U16(6).U32(7).U32(8);
        cases.push_back({"record 36", 36, 100, p.Bytes(), [](const ka_cmc &c) {
                             return c.record_36 != nullptr && c.record_36->value_b == 0x1234 &&
                                    c.record_36->values_16[1] == 6 && c.record_36->values_32[1] == 8;
                         }});
    }
    {
        sim::ByteWriter p;
        p.U8(4).U8(2).U32(1).U32(2).U32(3).U32(4);
        cases.push_back({"record 38", 38, 100, p.Bytes(), [](const ka_cmc &c) {
                             return c.record_38 != nullptr && c.record_38->table_a[1] == 2 &&
                                    c.record_38->table_b[1] == 4;
                         }});
    }
    return cases;
}
} // namespace

TEST(Characterisation, RecordsAtTheirLeastSizeAndOneByteShort)
{
    // A new case has to give the smallest payload its rule accepts. With a spare byte at the end,
    // the shortened record would still parse and the false expectation would fail.
    for (const RecordCase &k : RecordCases())
    {
        SCOPED_TRACE(k.name);
        std::vector<uint8_t> storage;
        CmcPtr cmc = ParseRecords({ExactRecord(k.id, k.version, k.payload)}, storage);
        ASSERT_NE(cmc, nullptr);
        EXPECT_TRUE(k.parsed(*cmc));
        CmcPtr short_one = ParseRecords({ExactRecord(k.id, k.version, k.payload, 1)}, storage);
        ASSERT_NE(short_one, nullptr);
        EXPECT_FALSE(k.parsed(*short_one));
        // A later record of the same id wins.
        CmcPtr twice =
            ParseRecords({ExactRecord(k.id, k.version, k.payload), ExactRecord(k.id, k.version, k.payload)}, storage);
        // Records are joined without padding between them. The first copy of record 36, for
        // example, is 26 bytes long, so the second starts at file offset 50, off a word boundary.
        EXPECT_TRUE(k.parsed(*twice));
    }
}

TEST(Characterisation, LightSourceRegionListIsDroppedWhenAnEntryRunsPast)
{
    // One light and no entry in table d, so 16 zero bytes are enough before the region count. The
    // region holds two x values and then two y values, whatever number of points it claims.
    auto record = [](uint16_t points_claimed) {
        sim::ByteWriter p;
        p.U16(1).U16(0).U16(20480).U16(21299).U16(1024).U16(700).Zeros(16);
        p.U16(1).Zeros(8).U16(3).U16(points_claimed).U16(10).U16(11).U16(20).U16(21);
        return ExactRecord(15, 100, p.Bytes());
    };
    std::vector<uint8_t> storage;
    CmcPtr good = ParseRecords({record(2)}, storage);
    ASSERT_NE(good->light_source_list, nullptr);
    ASSERT_EQ(good->light_source_list->num_entries, 1);
    const ka_cmc_light_source_region &region = good->light_source_list->entries[0];
    EXPECT_EQ(region.value, 3);
    EXPECT_EQ(region.x[1], 11);
    EXPECT_EQ(region.y[1], 21);
    // Three points would need 12 bytes of coordinates where the record holds 8. The next bytes in
    // the file belong to the filler record, so the limit has to be the record's end and not the
    // file's. The list is dropped as a whole, and the chromaticity in the same record stays.
    CmcPtr bad = ParseRecords({record(3)}, storage);
    EXPECT_EQ(bad->light_source_list, nullptr);
    EXPECT_NE(bad->light_chromaticity, nullptr);
}

TEST(Characterisation, Record30TakesTheSectionsItHolds)
{
    // Version 101: one entry, a 2 x 1 grid of u32, then a 1 x 1 table; version 100 has a u16 grid.
    sim::ByteWriter v101;
    // The head is 22 payload bytes: the entry count at record offset 16, the grid size at 22 and
    // 24, and the table size at 26 and 28. One 6-byte entry follows, then two grid values and one
    // table value.
    v101.Zeros(8).U16(1).Zeros(4).U16(2).U16(1).U16(1).U16(1).U16(0xAAAA).Zeros(4).U32(500).U32(600).U32(9);
    std::vector<uint8_t> storage;
    CmcPtr full = ParseRecords({ExactRecord(30, 101, v101.Bytes())}, storage);
    ASSERT_NE(full->record_30, nullptr);
    ASSERT_NE(full->record_30->grid, nullptr);
    EXPECT_EQ(full->record_30->grid[1], 600u);
    ASSERT_NE(full->record_30->table, nullptr);
    EXPECT_EQ(full->record_30->table[0], 9u);
    // Cutting 5 bytes removes the 4-byte table and the last byte of the grid. The grid is then
    // dropped whole, while the entries before it are kept.
    CmcPtr no_grid = ParseRecords({ExactRecord(30, 101, v101.Bytes(), 5)}, storage);
    ASSERT_NE(no_grid->record_30, nullptr);
    ASSERT_NE(no_grid->record_30->entries, nullptr);
    EXPECT_EQ(no_grid->record_30->grid, nullptr);

    sim::ByteWriter v100;
    v100.Zeros(8).U16(1).Zeros(4).U16(2).U16(1).U16(1).U16(1).U16(0xAAAA).Zeros(4).U16(500).U16(600).Zeros(4);
    // The narrow 16-bit grid of version 100 is handed out as 32-bit values, so readers see one
    // type for both versions.
    CmcPtr widened = ParseRecords({ExactRecord(30, 100, v100.Bytes())}, storage);
    ASSERT_NE(widened->record_30->grid, nullptr);
    EXPECT_EQ(widened->record_30->grid[1], 600u);

    sim::ByteWriter none;
    // With no entries, 24 payload bytes are accepted and 23 are not, so the least record is 32
    // bytes, although the fields of the head end at 30.
    none.Zeros(8).U16(0).Zeros(14);
    CmcPtr head_only = ParseRecords({ExactRecord(30, 101, none.Bytes())}, storage);
    ASSERT_NE(head_only->record_30, nullptr);
    EXPECT_EQ(head_only->record_30->entries, nullptr);
    CmcPtr refused = ParseRecords({ExactRecord(30, 101, none.Bytes(), 1)}, storage);
    EXPECT_EQ(refused->record_30, nullptr);
}

// Every colour, shading and black-level record of the generated binary against its source and the spectral
// model, within the rounding of the record's fixed point.
// The module's phase-detection sensor and focus calibration: record 30 reads back as the sensor the statistics
// generator describes, and the optics record carries the calibration of the source at the bytes its readers use.
TEST(Characterisation, GeneratedPhaseDetectionAndOpticsReadAsTheirSource)
{
    sim::CmcSource src;
    std::string error;
    ASSERT_TRUE(sim::LoadCmcSource(std::string(ORVEX_SOURCE_DIR) + "/sim/data/cmc/SIMMOD01_cmc.txt", &src, &error))
        << error;
    std::ifstream in(std::string(ORVEX_BINARY_DIR) + "/sim/data/cmc/SIMMOD01_cmc.ulob", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ka_binary_data view = View(bytes);
    CmcPtr cmc(ka_cmc_parser_init(&view, nullptr));
    ASSERT_NE(cmc, nullptr);

    ASSERT_NE(src.pdaf_gain, 0u);
    // The sensor is rebuilt from the gain in the text source, so the binary is compared with what
    // the generator itself would describe. A gain of 0 is ruled out first.
    const sim::PdafSensor sensor(src.pdaf_gain);
    ASSERT_NE(cmc->record_30, nullptr);
    const ka_cmc_record_30 &r = *cmc->record_30;
    EXPECT_EQ(std::memcmp(r.head + 8, sensor.record.head + 8, 22), 0);
    EXPECT_EQ(ka_ulo_get_u16(r.head + 8), 3); // phase-detection type
    const uint16_t count = ka_ulo_get_u16(r.head + 16);
    // An entry is 6 bytes. Checking the count before the memcmp makes sure that the comparison
    // covers exactly the entries the record claims.
    ASSERT_EQ(count * 6u, sensor.pd_pixels.size());
    ASSERT_NE(r.entries, nullptr);
    EXPECT_EQ(std::memcmp(r.entries, sensor.pd_pixels.data(), sensor.pd_pixels.size()), 0);
    ASSERT_NE(r.grid, nullptr);
    ASSERT_EQ(ka_ulo_get_u16(r.head + 22) * ka_ulo_get_u16(r.head + 24), sensor.gains.size());
    EXPECT_EQ(r.grid[0], src.pdaf_gain);

    // The offsets below count from the start of the record, header included, so o + 14 is 6 bytes
    // into the payload.
    const uint8_t *o = cmc->optomechanics;
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o[9], src.calibration_orientation);
    EXPECT_EQ(ka_ulo_get_u16(o + 14), src.focal_length);
    EXPECT_EQ(ka_ulo_get_u16(o + 16), src.pixel_height);
    EXPECT_EQ(ka_ulo_get_u16(o + 22), src.pixel_rows);
    EXPECT_EQ(ka_ulo_get_u16(o + 24), src.orientation_offsets[0]);
    EXPECT_EQ(ka_ulo_get_u16(o + 26), src.orientation_offsets[1]);
    EXPECT_EQ(ka_ulo_get_u16(o + 42), src.displacement[0]);
    EXPECT_EQ(ka_ulo_get_u16(o + 44), src.displacement[1]);
    // The displacement codes are signed. Without the cast a negative code would read as a value
    // above 32767 and differ from the source.
    EXPECT_EQ(static_cast<int16_t>(ka_ulo_get_u16(o + 52)), src.displacement_code[0]);
    EXPECT_EQ(static_cast<int16_t>(ka_ulo_get_u16(o + 54)), src.displacement_code[1]);
    // The source has to use different values for the two axes. If they were equal, a swap of the
    // two fields would pass the checks above unnoticed.
    EXPECT_NE(src.displacement[0], src.displacement[1]);
    EXPECT_NE(src.displacement_code[0], src.displacement_code[1]);
    EXPECT_EQ(ka_ulo_get_u16(o + 70), src.positions.size());
}

TEST(Characterisation, GeneratedColourRecordsReadAsTheirSource)
{
    sim::CmcSource src;
    std::string error;
    ASSERT_TRUE(sim::LoadCmcSource(std::string(ORVEX_SOURCE_DIR) + "/sim/data/cmc/SIMMOD01_cmc.txt", &src, &error))
        << error;
    std::ifstream in(std::string(ORVEX_BINARY_DIR) + "/sim/data/cmc/SIMMOD01_cmc.ulob", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ka_binary_data view = View(bytes);
    CmcPtr cmc(ka_cmc_parser_init(&view, nullptr));
    ASSERT_NE(cmc, nullptr);
    const size_t n = src.lights.size();
    ASSERT_EQ(n, 4u);

    // 15: light sources.
    ASSERT_NE(cmc->light_sources, nullptr);
    EXPECT_EQ(ka_ulo_get_u16(cmc->light_sources + 8), n);
    ASSERT_NE(cmc->light_source_list, nullptr);
    EXPECT_EQ(cmc->light_source_list->num_entries, 0);
    // 18: colour matrices; 27, 28, 33: shading.
    ASSERT_NE(cmc->color_matrices, nullptr);
    EXPECT_EQ(ka_ulo_get_u16(cmc->color_matrices + 8), n);
    ASSERT_NE(cmc->light_grids, nullptr);
    ASSERT_NE(cmc->lens_shading, nullptr);
    ASSERT_NE(cmc->shading_grids, nullptr);
    ASSERT_EQ(cmc->lens_shading->num_lights, n);
    ASSERT_EQ(cmc->shading_grids->num_lights, n);
    ASSERT_EQ(cmc->light_grids->num_lights, n);
    EXPECT_EQ(cmc->lens_shading->width, src.shading_width);
    EXPECT_EQ(cmc->lens_shading->height, src.shading_height);
    // One unit in a stored gain is 1 / scale, which is also the tolerance used for the grids
    // below.
    const double scale = 1 << src.shading_frac_bits;
    for (size_t i = 0; i < n; ++i)
    {
        const sim::CmcLight &light = src.lights[i];
        SCOPED_TRACE(light.name);
        const sim::CmcLightColour colour = sim::LightColour(light.kind, light.kelvin);
        const uint8_t *chroma = cmc->light_chromaticity + 8 * i;
        // The white point has 16 fraction bits and the channel ratios have 10. One step of the
        // ratios is 1 / 1024, just under 0.001, hence their wider tolerance.
        EXPECT_NEAR(ka_ulo_get_u16(chroma) / 65536.0, colour.cie_x, 1e-4);
        EXPECT_NEAR(ka_ulo_get_u16(chroma + 2) / 65536.0, colour.cie_y, 1e-4);
        EXPECT_NEAR(ka_ulo_get_u16(chroma + 4) / 1024.0, colour.r_g, 1e-3);
        EXPECT_NEAR(ka_ulo_get_u16(chroma + 6) / 1024.0, colour.b_g, 1e-3);
        EXPECT_EQ(ka_ulo_get_u32(cmc->light_table_b + 8 * i + 4), light.id);

        // A matrix entry is 84 bytes: 12 before the matrices, then two of nine 32-bit values, at
        // 12 and at 48.
        const uint8_t *entry = cmc->color_matrix_entries + 84 * i;
        EXPECT_EQ(ka_ulo_get_u32(entry), light.id);
        for (int k = 0; k < 9; ++k)
        {
            // Matrix coefficients can be negative, so the word is taken as signed before it is
            // scaled down from 16.16.
            EXPECT_NEAR(static_cast<int32_t>(ka_ulo_get_u32(entry + 12 + 4 * k)) / 65536.0, colour.to_xyz[k], 1e-4);
            EXPECT_NEAR(static_cast<int32_t>(ka_ulo_get_u32(entry + 48 + 4 * k)) / 65536.0, colour.to_srgb[k], 1e-4);
        }

        for (const ka_cmc_lens_shading *form : {cmc->lens_shading, cmc->shading_grids})
        {
            const ka_cmc_shading_light &l = form->lights[i];
            // Only the low half of the id word names the light, since in record 33 the high half
            // carries the light index.
            EXPECT_EQ(l.light_id & 0xFFFF, light.id);
            EXPECT_NEAR(l.cie_xy[0], colour.cie_x, 1e-6);
            EXPECT_NEAR(l.chromaticity[1], colour.b_g, 1e-6);
            EXPECT_EQ(l.fraction, 16 - src.shading_frac_bits);
            // Pattern position 1 is red, 4 blue (GRBG); the corner knots carry the lens' gain at the corners of the
            // calibration field, the whole array: the light's corner gain at the array's very corner. The module
            // type's grids (the second form) are 1 throughout: the module's calibration carries the whole falloff.
            const bool type_grids = form == cmc->shading_grids;
            const int last_col = src.shading_width - 1, last_row = src.shading_height - 1;
            const double red_corner = sim::ShadingGain(src, light, 1, 0, 0);
            const double blue_corner = sim::ShadingGain(src, light, 2, last_col, last_row);
            // Checks the model against the source first, so that a later difference in the grid
            // points to the record and not to the expected value.
            EXPECT_NEAR(red_corner, light.corner_gain[1], 1e-9);
            ASSERT_NE(l.grids[1], nullptr);
            EXPECT_NEAR(l.grids[1][0] / scale, type_grids ? 1.0 : red_corner, 1.0 / scale);
            EXPECT_NEAR(l.grids[4][src.shading_width * src.shading_height - 1] / scale, type_grids ? 1.0 : blue_corner,
                        1.0 / scale);
            EXPECT_NEAR(l.grids[5][(src.shading_height / 2) * src.shading_width + src.shading_width / 2] / scale,
                        type_grids ? 1.0
                                   : sim::ShadingGain(src, light, 3, src.shading_width / 2, src.shading_height / 2),
                        1.0 / scale);
        }
        // An nvm_light of 0 means that the source sets none, and the light then takes its place in
        // the list, counted from 1.
        EXPECT_EQ(cmc->shading_grids->lights[i].index, light.nvm_light != 0 ? light.nvm_light : i + 1);
        const ka_cmc_light_grid &grid = cmc->light_grids->lights[i];
        EXPECT_EQ(ka_ulo_get_u32(grid.descriptor), light.id);
        // This plane holds a ratio, not a gain: channel 1 over the mean of channels 0 and 3 at the
        // same corner, with 10 fraction bits.
        EXPECT_NEAR(grid.planes[0] / 1024.0,
                    sim::ShadingGain(src, light, 1, 0, 0) /
                        ((sim::ShadingGain(src, light, 0, 0, 0) + sim::ShadingGain(src, light, 3, 0, 0)) / 2),
                    1e-3);
    }

    // 16: flash white point and its outline box.
    ASSERT_NE(cmc->flash, nullptr);
    const sim::CmcLightColour flash = sim::LightColour(src.flash_kind, src.flash_kelvin);
    EXPECT_NEAR(ka_ulo_get_u16(cmc->flash + 8) / 1024.0, flash.r_g, 1e-3);
    EXPECT_NEAR(ka_ulo_get_u16(cmc->flash + 10) / 1024.0, flash.b_g, 1e-3);
    ASSERT_EQ(ka_ulo_get_u16(cmc->flash + 12), 4);
    EXPECT_NEAR(ka_ulo_get_u16(cmc->flash_outline + 8) / 1024.0, flash.r_g + src.flash_spread, 1e-3);
    // 17: NVM conventions.
    ASSERT_NE(cmc->nvm_info, nullptr);
    EXPECT_EQ(ka_ulo_get_u16(cmc->nvm_info + 10), src.nvm_channel_order);
    EXPECT_EQ(ka_ulo_get_u16(cmc->nvm_info_tail), src.nvm_fitting);
    // 31: relocated black levels, each pattern position at its channel's level.
    ASSERT_NE(cmc->black_level, nullptr);
    ASSERT_EQ(ka_ulo_get_u32(cmc->black_level + 8), src.black_levels.size());
    const float *levels = nullptr;
    memcpy(&levels, cmc->black_level + 16, sizeof(levels));
    for (size_t e = 0; e < src.black_levels.size(); ++e)
    {
        // An entry is 18 four-byte slots: the key, the product and 16 levels. The key is an
        // integer in a float slot, so it is read through its bytes; read as a float it would give
        // a different number.
        const float *entry = levels + 18 * e;
        EXPECT_EQ(ka_ulo_get_u32(reinterpret_cast<const uint8_t *>(entry)), src.black_levels[e].key);
        EXPECT_FLOAT_EQ(entry[1], src.black_levels[e].product);
        // The source lists levels by channel and the record by pattern position, so src.pattern
        // translates a position into its channel.
        for (int position = 0; position < 16; ++position)
            EXPECT_FLOAT_EQ(entry[2 + position], src.black_levels[e].levels[src.pattern[position]]);
    }
}
