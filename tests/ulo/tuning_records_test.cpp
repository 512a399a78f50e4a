/*
 * Builds tuning records byte by byte, parses them into a records set and compares the resulting
 * fields with the numbers written, or with the defaults that a fresh set holds. AeRecord and
 * AwbRecord fill a ByteWriter, MakeRecord adds the id and version, and ParseOne or
 * ka_ulo_tuning_record_parse turns one record into a set. Marker values differ from the defaults,
 * so a field shows whether the record or the default supplied it. The later tests start from the
 * 3A source text instead: they load it, generate a whole binary from it, parse that and compare
 * both ends. The allocation test arms a fault around a single parse and has to disarm it before
 * any assertion runs.
 */
#include "ae_loop_util.h"
#include "tuning_test_util.h"
#include "ulo_alloc_fault.h"

#include "sim/cmc/sim_cmc_tuning3a.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include <unistd.h>

namespace
{
using sim::ByteWriter;

// Returning by value lets a chain built on a temporary ByteWriter be passed straight in: the
// vector outlives the temporary, which dies at the end of the full expression.
std::vector<uint8_t> Bytes(const ByteWriter &w)
{
    return w.Bytes();
}

TEST(TuningRecords, FreshSetHoldsEveryDefault)
{
    RecordsPtr set(ka_ulo_tuning_records_create());
    ASSERT_NE(set, nullptr);
    const ka_ulo_ae_tuning &ae = set->ae;
    EXPECT_EQ(ae.ae_params.ae_present, 1u);
    EXPECT_EQ(ae.ae_params.convergence_tolerance, 32);
    EXPECT_EQ(ae.ae_params.convergence_time, 256);
    EXPECT_EQ(ae.ae_params.mode_count, 1);
    EXPECT_EQ(ae.ae_params.limits[0], 15000u);
    EXPECT_EQ(ae.exposure_program.sets.size(), 1u);
    EXPECT_EQ(ae.exposure_program.sets[0].words[3], 66666u);
    EXPECT_EQ(ae.exposure_program.sets[0].values[3], 16.0f);
    EXPECT_EQ(ae.mode_limits[0][0], 100000u);
    // The size is asserted, not just expected, because the next lines index grid 1 and would read
    // past the end of a shorter table.
    ASSERT_EQ(ae.weight_grids.size(), 2u);
    EXPECT_EQ(ae.weight_grids[1].weights.size(), 32u * 24u);
    EXPECT_EQ(ae.weight_grids[1].weights[0], 0);
    // Weights lie row by row, 32 to a row, so 12 * 32 + 16 = 400 is row 12, column 16, the middle
    // of a 32 by 24 grid.
    EXPECT_EQ(ae.weight_grids[0].weights[12 * 32 + 16], 15);
    EXPECT_EQ((*ae.target_clamp)[0], 5242);
    EXPECT_EQ((*ae.iris_speeds)[1], 1000);
    EXPECT_EQ(ae.alt_target->values_32[2], 1056000u);
    EXPECT_EQ(set->sa_mode, 65535);
    ASSERT_EQ(set->sa_table.size(), 1u);
    EXPECT_EQ(set->sa_table[0][1], 100);
    EXPECT_FALSE(set->awb.has_tables);
    // These blocks start out empty and exist only once a record brings them.
    // ShortRecordsKeepTheirDefaults relies on this when it takes an empty block as proof that a
    // record was refused.
    EXPECT_FALSE(set->brightness_curve || set->ccm || set->light_params || set->af);
    EXPECT_EQ(set->gbce.words[11], 1024);
    EXPECT_EQ(set->gbce.words[20], 128);
    EXPECT_EQ(set->gbce_v2.flags, 20);
    EXPECT_EQ(set->gbce_v2.params_d[8], 655360000u);
    EXPECT_FLOAT_EQ(set->gbce_v2.table_4[127], 0.4f);
    EXPECT_EQ(set->scd.values[0], 8u);
    EXPECT_EQ(set->scd.slot_flags[0], 16);
    EXPECT_FLOAT_EQ(set->scd.regions[2][0].value_1, 0.92f);
    const uint16_t *c = ka_ulo_gbce_builtin_curve();
    const uint16_t start[8] = {0, 2, 4, 5, 6, 7, 9, 10};
    // sizeof(start) is 16 bytes, so this compares the first eight 16-bit entries only; the last
    // entry and the loop below cover the rest of the curve.
    EXPECT_EQ(std::memcmp(c, start, sizeof(start)), 0);
    EXPECT_EQ(c[1023], 255);
    const uint16_t *g = ka_ulo_gbce_builtin_gain_curve();
    EXPECT_EQ(g[7], 20);
    EXPECT_EQ(g[1023], 255);
    // The curve may repeat a value but must not fall. ASSERT stops at the first bad step instead
    // of printing up to 1023 failures.
    for (int i = 1; i < 1024; ++i)
        ASSERT_GE(c[i], c[i - 1]);
    const float *t = ka_ulo_gbce_v2_builtin_table();
    EXPECT_FLOAT_EQ(t[2], 0.6592f);
    EXPECT_FLOAT_EQ(t[511], 1.0f);
    for (int i = 0; i < 512; ++i)
        ASSERT_TRUE(t[i] >= 0.62f && t[i] <= 1.24f);
}

// The second tone curve's built-in table is 0.1 + 0.3 k / 127, each value the nearest single-precision number
// to the exact one (summing in single precision lands one step off for about a third of the entries).
TEST(TuningRecords, TheToneTableDefaultsAreRoundedOnce)
{
    RecordsPtr set(ka_ulo_tuning_records_create());
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->gbce_v2.table_4.size(), 128u);
    // Worked entries: k = 6 gives 0.1 + 1.8 / 127 = 0.114173..., and k = 127 gives 0.1 + 0.3 =
    // 0.4.
    const struct
    {
        int k;
        float value;
    } cases[] = {{0, 0.1f}, {6, 0.114173226f}, {7, 0.116535433f}, {17, 0.140157476f}, {24, 0.156692907f}, {127, 0.4f}};
    // EXPECT_EQ is deliberate here: EXPECT_FLOAT_EQ accepts a difference of up to four steps and
    // would let an entry that is one step off pass.
    for (const auto &c : cases)
        EXPECT_EQ(set->gbce_v2.table_4[c.k], c.value) << c.k;
    // The sum is done in double and the cast rounds it once to single precision, which is the rule
    // the whole table has to follow.
    for (int k = 0; k < 128; ++k)
        ASSERT_EQ(set->gbce_v2.table_4[k], static_cast<float>(0.1 + 0.3 * k / 127.0)) << k;
}

TEST(TuningRecords, DispatchTakesOnlyItsIds)
{
    for (uint16_t id : {256, 265, 269, 271, 274, 319})
    {
        // Starting from 0 matters: if the status were left untouched, the comparison with -1 would
        // fail instead of passing by luck.
        ka_err r = 0;
        ParseOne(MakeRecord(id, 100, std::vector<uint8_t>(40)), &r);
        EXPECT_EQ(r, -1) << id;
    }
    RecordsPtr set(ka_ulo_tuning_records_create());
    EXPECT_EQ(ka_ulo_tuning_records_parse(nullptr, set.get()), ka_err_corrupted);
    // With both arguments null the answer is ka_err_argument, while a null view with a valid set
    // gives ka_err_corrupted, so the missing set takes precedence.
    EXPECT_EQ(ka_ulo_tuning_records_parse(nullptr, nullptr), ka_err_argument);
    std::vector<uint8_t> junk(64, 'x');
    ka_binary_data view{junk.data(), static_cast<uint32_t>(junk.size())};
    EXPECT_EQ(ka_ulo_tuning_records_parse(&view, set.get()), ka_err_corrupted);
}

// Record 261 at version v: every group carries values marked by the version that brings it.
std::vector<uint8_t> AeRecord(uint8_t v, uint8_t n = 1, uint16_t r_count = 0xFFFF)
{
    // The fixed part written first is 64 bytes: 8 + 24 + 4 + 10 + 2 + 8 + 8. With the 8 bytes that
    // MakeRecord puts in front it makes the 72 bytes of a version-100 record. The groups after it
    // are appended in version order, so a record of version v holds the groups of the versions
    // before it too; a group added out of order would shift all that follow.
    ByteWriter w;
    w.U32(1).U32(7);
    for (int i = 0; i < 6; ++i)
        w.U32(1000 + i);
    w.U32(2000);
    for (int i = 0; i < 5; ++i)
        w.U16(static_cast<uint16_t>(100 + i));
    w.U16(40); // tolerance
    for (int i = 0; i < 4; ++i)
        w.U16(0);
    // The third byte, n, is the mode count. It sits inside the first 72 bytes, so even a
    // version-100 record carries it, although the parser does not take it from there.
    w.U16(300).U16(0).U8(1).U8(2).U8(n).U8(1);
    if (v >= 101)
    {
        for (int k = 0; k < n; ++k)
        {
            // One exposure set takes 48 bytes: six words, the first being its id, then six gains.
            // The id 70 + k tells the sets apart, so set 1 must read back as 71.
            w.U32(70 + k).U32(10).U32(20000).U32(30).U32(40).U32(50);
            // The gains are not in index order in the record: 3 and 4 come first but belong at
            // values[2] and values[3], then 1 and 2 at values[0] and values[1]. A parser that
            // copied them straight through would give values[0] = 3 instead of 1.
            for (uint32_t q : {3u, 4u, 1u, 2u, 5u, 6u}) // values 8, 9, 6, 7, 10, 11 in units of 1/65536
                w.U32(q * 65536);
        }
        // The signed word is the EV bias in units of 1/65536 EV, so 65536 stands for 1 EV.
        w.U8(1).U8(2).U16(1).I32(65536);
        for (int k = 0; k < n; ++k)
            w.U32(11).U32(12).U32(13);
    }
    const auto u16 = [&](int count, uint16_t base) {
        for (int i = 0; i < count; ++i)
            w.U16(static_cast<uint16_t>(base + i));
    };
    if (v >= 102)
        u16(2, 1020);
    if (v >= 103)
        u16(1, 1030);
    if (v >= 104)
        u16(4, 1040);
    if (v >= 105)
        u16(1, 1050);
    // The comma keeps both writes under the one unbraced if. Split into two statements, the second
    // would run for each version and shift the bytes of older records.
    if (v >= 106)
        w.U32(1060), u16(1, 1061);
    if (v >= 107)
        u16(3, 2);
    if (v >= 108)
        u16(2, 1080);
    if (v >= 109)
        u16(1, 50); // below the fifth target: raised to it
    if (v >= 110)
        u16(3, 1100);
    if (v >= 111)
        u16(5, 1110);
    if (v >= 112)
        w.U32(1120).U32(1121);
    if (v >= 113)
        u16(2, 1130);
    // One grid, for index 5, of 2 by 2 weights 1 to 4. A fresh set has two grids, so storing it
    // makes the table grow to six.
    if (v >= 114)
        w.U16(1).U16(5).U16(2).U16(2).U8(1).U8(2).U8(3).U8(4);
    if (v >= 115)
        u16(2, 1150);
    if (v >= 117)
    {
        for (float f : {0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.1f})
            w.F32(f);
        w.U32(1);
        for (int k = 0; k < n; ++k)
        {
            // The id 170 marks sets that came from version 117, as 180 does for version 118. The
            // allocation test uses these ids to tell which group a set came from.
            w.U32(170).U32(1).U32(2).U32(3).U32(4).U32(5);
            for (float f : {3.5f, 4.5f, 1.5f, 2.5f, 5.5f, 6.5f})
                w.F32(f);
        }
    }
    if (v >= 118)
    {
        // Version 118 brings the mode count again, then a limit triple for each mode and a
        // complete set for each mode. These replace the limits and sets of the earlier groups.
        w.U16(n);
        for (int k = 0; k < n; ++k)
            w.U32(181).U32(182).U32(183);
        for (int k = 0; k < n; ++k)
        {
            // A full set of 80 bytes: the id, five zero words, ten values and 16 more bytes. The
            // values are plain floats here, not units of 1/65536.
            w.U32(180).Zeros(20);
            for (int i = 0; i < 10; ++i)
                w.F32(9.0f);
            w.Zeros(16);
        }
    }
    if (v >= 119)
    {
        // 0xFFFF means as many flicker entries as modes. Another number gives a table that
        // disagrees with the mode count, which is how the refusal test is built.
        const uint16_t rr = r_count == 0xFFFF ? n : r_count;
        w.U16(rr);
        for (int k = 0; k < rr; ++k)
            w.U32(1190).U16(1).U16(0);
    }
    if (v >= 120)
        u16(2, 1200);
    if (v >= 121)
        u16(2, 1210);
    if (v >= 122)
        u16(3, 1220), w.U32(1).U32(2).U32(3);
    if (v >= 123)
        w.U8(7).U8(8);
    if (v >= 124)
        w.U8(9);
    return MakeRecord(261, v, Bytes(w));
}

// Each row: the version that brings a group and the test that its value was (or was not) taken.
struct AeGroupRow
{
    // First record version at which the group must be found; for each lower version the same test
    // must give false.
    uint8_t version;
    // Has to hold for later versions too, so it may only look at values that no later group
    // overwrites, and has to check an optional block for presence before reading it.
    std::function<bool(const ka_ulo_ae_tuning &)> taken;
};

TEST(AeTuning, EachVersionTakesItsGroupsAndNoLater)
{
    // The row for 101 looks at the EV bias and the mode table, not at the exposure sets, because
    // versions 117 and 118 replace those. Version 109 has no row; its value is bound to the fifth
    // target and is checked in the next tests.
    const AeGroupRow rows[] = {
        {100, [](const ka_ulo_ae_tuning &a) { return a.ae_params.convergence_tolerance == 40; }},
        {101, [](const ka_ulo_ae_tuning &a) { return a.ae_params.ev_bias == 65536 && a.mode_table[0].frame_use == 1; }},
        {102, [](const ka_ulo_ae_tuning &a) { return a.ae_params.v102[1] == 1021; }},
        {103, [](const ka_ulo_ae_tuning &a) { return a.ae_params.v103 == 1030; }},
        {104, [](const ka_ulo_ae_tuning &a) { return a.ae_params.v104[3] == 1043; }},
        {105, [](const ka_ulo_ae_tuning &a) { return a.ae_params.v105 == 1050; }},
        {106, [](const ka_ulo_ae_tuning &a) { return a.ae_params.region_hold_time == 1060; }},
        {107, [](const ka_ulo_ae_tuning &a) { return a.ae_params.default_flicker_mode == 2; }},
        {108, [](const ka_ulo_ae_tuning &a) { return a.ae_params.v108[0] == 1080; }},
        {110, [](const ka_ulo_ae_tuning &a) { return a.ae_params.v110[2] == 1102; }},
        {111, [](const ka_ulo_ae_tuning &a) { return a.ae_params.v111[4] == 1114; }},
        {112, [](const ka_ulo_ae_tuning &a) { return a.ae_params.v112[1] == 1121; }},
        {113, [](const ka_ulo_ae_tuning &a) { return a.ae_params.v113[0] == 1130; }},
        {114, [](const ka_ulo_ae_tuning &a) { return a.weight_grids.size() == 6 && a.weight_grids[5].width == 2; }},
        {115, [](const ka_ulo_ae_tuning &a) { return a.ae_params.v115[1] == 1151; }},
        {117, [](const ka_ulo_ae_tuning &a) { return a.exposure_program.head[0] == 0.5f; }},
        {118, [](const ka_ulo_ae_tuning &a) { return a.mode_limits[0][0] == 181; }},
        {119, [](const ka_ulo_ae_tuning &a) { return a.flicker_table && a.flicker_table->size() == 1; }},
        {120, [](const ka_ulo_ae_tuning &a) { return a.target_clamp && (*a.target_clamp)[0] == 1200; }},
        {121, [](const ka_ulo_ae_tuning &a) { return a.iris_speeds && (*a.iris_speeds)[1] == 1211; }},
        {122, [](const ka_ulo_ae_tuning &a) { return a.alt_target && a.alt_target->values_32[2] == 3; }},
        {123, [](const ka_ulo_ae_tuning &a) { return a.dual_exposure && (*a.dual_exposure)[1] == 8; }},
        {124, [](const ka_ulo_ae_tuning &a) { return a.dual_exposure && (*a.dual_exposure)[2] == 9; }},
    };
    for (uint8_t v = 100; v <= 124; ++v)
    {
        // A new set for each version, so that nothing taken from one record can make a row pass
        // for the next.
        RecordsPtr set = ParseOne(AeRecord(v));
        // Equality checks both directions: a group missing from its version and a group taken too
        // early both fail. For v = 105, the row for 105 must be true and the row for 106 false.
        for (const AeGroupRow &row : rows)
            EXPECT_EQ(row.taken(set->ae), v >= row.version)
                << "record version " << int(v) << ", group " << int(row.version);
    }
}

TEST(AeTuning, VersionRulesOfTheParser)
{
    // 100: only the first 72 bytes; N and M stay.
    RecordsPtr v100 = ParseOne(AeRecord(100, 3));
    // The record says three modes but brings no sets for them, so the count stays at 1 and keeps
    // matching the default set and limits.
    EXPECT_EQ(v100->ae.ae_params.mode_count, 1);
    EXPECT_EQ(v100->ae.ae_params.feature_flags, 7u);
    EXPECT_TRUE(v100->ae.target_clamp.has_value());
    // 101: set values are the file's numbers / 65536 in their order; below 115 the triples' second words are
    // computed from the sets.
    RecordsPtr v101 = ParseOne(AeRecord(101, 2));
    ASSERT_EQ(v101->ae.exposure_program.sets.size(), 2u);
    const ka_ulo_ae_param_set &s = v101->ae.exposure_program.sets[1];
    EXPECT_EQ(s.words[0], 71u);
    EXPECT_FLOAT_EQ(s.values[0], 1.0f);
    EXPECT_FLOAT_EQ(s.values[1], 2.0f);
    EXPECT_FLOAT_EQ(s.values[2], 3.0f);
    EXPECT_FLOAT_EQ(s.values[5], 6.0f);
    EXPECT_FLOAT_EQ(s.values[9], 1.0f);
    // The record's own triple says 12 here. The parser puts the second knee times the second gain
    // in its place: 20000 * 2.0 = 40000.
    EXPECT_EQ(v101->ae.mode_limits[1][1], 40000u);
    // 109: raised to the fifth target.
    EXPECT_EQ(ParseOne(AeRecord(109))->ae.ae_params.v109, 104);
    // 118 drops the optional blocks of later versions.
    RecordsPtr v118 = ParseOne(AeRecord(118));
    EXPECT_FALSE(v118->ae.target_clamp || v118->ae.iris_speeds || v118->ae.alt_target || v118->ae.flicker_table);
    // The value 9 comes from the full sets of version 118; the 1.5 that the version-117 group gave
    // to values[0] has been overwritten.
    EXPECT_FLOAT_EQ(v118->ae.exposure_program.sets[0].values[0], 9.0f);
    // A record too short for a group keeps what came before.
    std::vector<uint8_t> shortened = AeRecord(101, 2);
    // The full record is 200 bytes, so this removes the last 8 and leaves the version-101 group
    // incomplete.
    shortened.resize(192); // needs 76 + 60 * 2 + 4
    // The record states its own size at its start. 200 and 192 both fit the low byte, so changing
    // this one byte makes the stated size agree with the shortened data.
    shortened[0] = 192;
    RecordsPtr cut = ParseOne(shortened);
    // The tolerance comes from the first 72 bytes, which were complete. The mode count stays at 1
    // because the two modes' sets never went in.
    EXPECT_EQ(cut->ae.ae_params.convergence_tolerance, 40);
    EXPECT_EQ(cut->ae.ae_params.mode_count, 1);
}

// Every field of the AE parameter block behind its first 72 bytes.
std::vector<uint32_t> VersionedFields(const ka_ulo_ae_params &p)
{
    // The order matters to the caller: v109 is at index 6, and the floor test overwrites that
    // element with its own expectation. A field put in front of it needs that index changed as
    // well. Each value is widened to 32 bits so that whole blocks compare with a single vector
    // equality.
    std::vector<uint32_t> v = {static_cast<uint32_t>(p.ev_bias), p.v103, p.v105, p.region_hold_time, p.v106,
                               p.default_flicker_mode,           p.v109};
    v.insert(v.end(), std::begin(p.v102), std::end(p.v102));
    v.insert(v.end(), std::begin(p.v104), std::end(p.v104));
    v.insert(v.end(), std::begin(p.converged_tolerances), std::end(p.converged_tolerances));
    v.insert(v.end(), std::begin(p.v108), std::end(p.v108));
    v.insert(v.end(), std::begin(p.v110), std::end(p.v110));
    v.insert(v.end(), std::begin(p.v111), std::end(p.v111));
    v.insert(v.end(), std::begin(p.v112), std::end(p.v112));
    v.insert(v.end(), std::begin(p.v113), std::end(p.v113));
    v.insert(v.end(), std::begin(p.v115), std::end(p.v115));
    return v;
}

// A version-100 record changes its first 72 bytes and nothing else, except that the version-109 value is never
// left below the fifth brightness target, whatever the record's version.
TEST(AeTuning, Version100RecordKeepsEveryLaterFieldAndTheVersion109FloorHolds)
{
    RecordsPtr fresh(ka_ulo_tuning_records_create());
    // The cases below are built around this default of 16384; with another default their expected
    // values would no longer hold.
    ASSERT_EQ(fresh->ae.ae_params.v109, 16384);
    // The expected value is the larger of the default 16384 and the fifth target. The three cases
    // around 16384 pin the turning point: 16383 and 16384 leave it alone, 16385 lifts it.
    const struct
    {
        uint16_t fifth_target;
        uint16_t v109;
    } cases[] = {{104, 16384}, {16383, 16384}, {16384, 16384}, {16385, 16385}, {20000, 20000}};
    for (const auto &c : cases)
    {
        std::vector<uint8_t> record = AeRecord(100, 3);
        ASSERT_EQ(record.size(), 72u);
        // The targets start at byte 44 (8 + 8 + 24 + 4), so the fifth is at 44 + 4 * 2 = 52, low
        // byte first. 20000 is 0x4E20 and is written as 0x20, 0x4E.
        record[52] = static_cast<uint8_t>(c.fifth_target);
        record[53] = static_cast<uint8_t>(c.fifth_target >> 8);
        RecordsPtr set = ParseOne(record);
        const ka_ulo_ae_tuning &a = set->ae;
        EXPECT_EQ(a.ae_params.targets[4], c.fifth_target);
        EXPECT_EQ(a.ae_params.v109, c.v109) << c.fifth_target;
        // The expectation is a fresh set with only the floor value exchanged, so a change to one
        // of the other listed fields shows up as a mismatch.
        std::vector<uint32_t> expected = VersionedFields(fresh->ae.ae_params);
        expected[6] = c.v109;
        EXPECT_EQ(VersionedFields(a.ae_params), expected) << c.fifth_target;
        EXPECT_EQ(a.ae_params.mode_count, 1);
        EXPECT_EQ(a.ae_params.mode_table_count, 1);
        EXPECT_EQ(a.exposure_program.sets.size(), 1u);
        // Both tables hold exactly one set, as the size check above shows for the parsed one, so
        // comparing the bytes of one set covers the whole program.
        EXPECT_EQ(std::memcmp(a.exposure_program.sets.data(), fresh->ae.exposure_program.sets.data(),
                              sizeof(ka_ulo_ae_param_set)),
                  0);
        EXPECT_EQ(a.mode_limits, fresh->ae.mode_limits);
        EXPECT_EQ(a.weight_grids.size(), 2u);
        EXPECT_TRUE(a.target_clamp && a.iris_speeds && a.alt_target && a.dual_exposure);
    }
}

// An allocation that fails anywhere in the parse is reported, and leaves every block whole: a count always agrees
// with the block it counts, and a group's head never goes in without its sets.
TEST(AeTuning, AnAllocationFailureLeavesEveryBlockWhole)
{
    // Version 124 with two modes runs through all the groups AeRecord can write, so the fault can
    // strike in each block that allocates.
    const std::vector<uint8_t> record = AeRecord(124, 2);
    RecordsPtr full = ParseOne(record);
    ASSERT_EQ(full->ae.exposure_program.sets.size(), 2u);
    ASSERT_EQ(full->ae.exposure_program.sets[0].words[0], 180u);
    unsigned failures = 0;
    // Each round fails a later allocation than the one before. The loop ends in the first round
    // where the parse finishes before the fault is reached; the bound of 1000 only keeps it
    // finite.
    for (unsigned at = 1; at < 1000; ++at)
    {
        RecordsPtr set(ka_ulo_tuning_records_create());
        ASSERT_NE(set, nullptr);
        // The set is created before the fault is armed, so the count covers allocations of the
        // parse alone.
        ulo_alloc::Arm(at);
        const ka_err r = ka_ulo_tuning_record_parse(record.data(), set.get());
        // Disarming comes straight after the parse, since the assertions, SCOPED_TRACE and the
        // vectors below allocate memory themselves and could otherwise hit the fault.
        ulo_alloc::Disarm();
        const ka_ulo_ae_tuning &a = set->ae;
        // No fault fired, so this round is an ordinary parse. It must give the full result, which
        // shows that the earlier failures were due to the fault and not to the record.
        if (!ulo_alloc::Fired())
        {
            EXPECT_EQ(r, ka_err_none);
            EXPECT_EQ(a.exposure_program.sets.size(), 2u);
            EXPECT_EQ(a.exposure_program.sets[1].words[0], 180u);
            EXPECT_EQ(a.mode_limits, full->ae.mode_limits);
            EXPECT_EQ(a.weight_grids.size(), 6u);
            break;
        }
        ++failures;
        SCOPED_TRACE(at);
        EXPECT_EQ(r, ka_err_nomemory);
        EXPECT_EQ(a.mode_limits.size(), a.ae_params.mode_count);
        EXPECT_EQ(a.mode_table.size(), a.ae_params.mode_table_count);
        // With two modes and one set for each the program holds 2 * 1 sets. Code that walks it by
        // mode and set count would run past the end if a failure left these numbers out of step.
        EXPECT_EQ(a.exposure_program.sets.size(), a.mode_limits.size() * a.exposure_program.set_count);
        // The version-117 head came with its sets (which version 118 may have replaced since).
        if (a.exposure_program.head[0] == 0.5f)
        {
            // Ids 70 or 71 here would mean that the new head was stored while the sets of version
            // 101 were still in place.
            for (const ka_ulo_ae_param_set &s : a.exposure_program.sets)
            {
                EXPECT_TRUE(s.words[0] == 170 || s.words[0] == 180) << s.words[0];
            }
        }
        // The grid table grows only with its grid.
        if (a.weight_grids.size() == 6)
        {
            // The extra parentheses keep the preprocessor from splitting the braced list at its
            // commas.
            EXPECT_EQ(a.weight_grids[5].weights, (std::vector<uint8_t>{1, 2, 3, 4}));
        }
        else
        {
            EXPECT_EQ(a.weight_grids.size(), 2u);
        }
        // The floor on the version-109 value has to hold even when the parse stops halfway.
        EXPECT_GE(a.ae_params.v109, a.ae_params.targets[4]);
    }
    // Guards against a fault that never fires: the first round would then succeed, the loop would
    // end and nothing would have been tested.
    EXPECT_GT(failures, 3u);
}

TEST(AeTuning, FlickerTableForAnotherModeCountIsRefused)
{
    // Two modes but three flicker entries. The groups before the table stay applied, so the modes
    // are still read as two.
    RecordsPtr set = ParseOne(AeRecord(124, 2, 3));
    EXPECT_EQ(set->ae.mode_limits.size(), 2u);
    EXPECT_EQ(set->ae.ae_params.mode_count, 2);
    EXPECT_FALSE(set->ae.flicker_table.has_value());
    // The record carries 1200 for this field. Finding the default 5242 shows that parsing ended at
    // the refused table and did not go on to the version-120 group.
    EXPECT_EQ((*set->ae.target_clamp)[0], 5242); // later blocks stay as they were
}

std::vector<uint8_t> AwbRecord(uint8_t version, uint16_t groups, uint16_t items, uint32_t extra = 0)
{
    // With the 8 bytes in front, the first value is at byte 8, the thirty numbers fill bytes 10 to
    // 69 and four counts follow from byte 70. The number of groups is the second of these, at byte
    // 72, where the header check below reads it back.
    ByteWriter w;
    w.U16(3);
    for (int i = 0; i < 30; ++i)
        w.U16(static_cast<uint16_t>(i));
    w.U16(1).U16(groups).U16(1).U16(1);
    w.U32(500).U16(2000).U16(8000);
    for (uint16_t g = 0; g < groups; ++g)
    {
        // A group is a 32-bit key, an item count and then 13 numbers for each item. The keys 0,
        // 100, 200 and so on show which group was stored where.
        w.U32(100u * g).U16(items);
        for (uint16_t i = 0; i < items; ++i)
            for (int k = 0; k < 13; ++k)
                w.U16(static_cast<uint16_t>(k == 0 ? 6000 - 1000 * i : 500 + k));
    }
    w.U16(11).U16(12);
    for (int i = 0; i < 9; ++i)
        w.U16(static_cast<uint16_t>(20 + i));
    w.Zeros(46).U16(5).U16(6).U16(7).U16(1);
    for (int i = 0; i < 9; ++i)
        w.U16(30);
    w.U16(8).U16(9).U16(10).U16(11);
    w.Zeros(extra);
    return MakeRecord(260, version, w.Bytes());
}

TEST(AwbTuning, TablesAndVersionedBlocks)
{
    RecordsPtr all = ParseOne(AwbRecord(106, 2, 3));
    const ka_ulo_awb_tuning &a = all->awb;
    ASSERT_TRUE(a.has_tables);
    ASSERT_EQ(a.light_groups.size(), 2u);
    EXPECT_EQ(a.light_groups[1].key, 100u);
    // Items are stored flat, 13 numbers each, so index 13 is the first number of the second item:
    // 6000 - 1000 * 1 = 5000.
    EXPECT_EQ(a.light_groups[1].items[13], 5000);
    // The record contains no 1024, so the corrections are filled in during the parse rather than
    // read.
    for (uint16_t c : a.light_groups[0].corrections)
        EXPECT_EQ(c, 1024);
    EXPECT_EQ(a.light_sources[0][8], 28);
    EXPECT_TRUE(a.gamut_block && a.estimation_rate && a.extra_value && a.extra_table && a.extra_pair_1 &&
                a.extra_pair_2);
    EXPECT_EQ(*a.estimation_rate, 5);
    EXPECT_EQ(a.extra_table->entries.size(), 1u);
    EXPECT_EQ((*a.extra_pair_2)[1], 11);
    EXPECT_EQ(ka_ulo_awb_version(a), 3);

    // The record still has the bytes of the later blocks behind its tables; only the version
    // differs. The blocks must stay empty because the version does not cover them, not because
    // data is lacking.
    RecordsPtr old = ParseOne(AwbRecord(100, 1, 2));
    EXPECT_TRUE(old->awb.has_tables);
    EXPECT_FALSE(old->awb.gamut_block || old->awb.estimation_rate || old->awb.extra_pair_2);

    // Eleven groups, or counts running past the record: only the header remains.
    RecordsPtr eleven = ParseOne(AwbRecord(106, 11, 1));
    EXPECT_FALSE(eleven->awb.has_tables);
    EXPECT_TRUE(eleven->awb.light_groups.empty());
    // The header keeps the refused count of 11 even though there are no groups, so a reader has to
    // check has_tables before trusting that number.
    EXPECT_EQ(ka_ulo_awb_header_u16(eleven->awb, 72), 11);
    std::vector<uint8_t> r = AwbRecord(106, 2, 3);
    r[8 + 70 - 8 + 4] = 200; // item count of the first group far past the record
    RecordsPtr overflow = ParseOne(r);
    EXPECT_FALSE(overflow->awb.has_tables);
    EXPECT_TRUE(overflow->awb.light_groups.empty());
}

// A short record keeps the slot's defaults.
struct ShortCase
{
    const char *name;
    std::vector<uint8_t> record;
    // True if the set still looks as it did when it was created, in the fields that this record
    // would have changed.
    std::function<bool(const ka_ulo_tuning_records &)> defaults_kept;
};

TEST(TuningRecords, ShortRecordsKeepTheirDefaults)
{
    // Each row announces more than it holds. In the first, the count asks for 50 pairs, or 200
    // bytes, and only one pair of 4 bytes follows; in the second, 40 points are announced and one
    // is present. Reading what happens to fit would leave a half-filled table, so the expected
    // result is the untouched default.
    const ShortCase cases[] = {
        {"262 table past the record", MakeRecord(262, 103, Bytes(ByteWriter().Zeros(8).U16(3).U16(50).U16(1).U16(2))),
         [](const ka_ulo_tuning_records &t) { return t.sa_table.size() == 1 && t.sa_table[0][1] == 100; }},
        {"263 points past the record", MakeRecord(263, 100, Bytes(ByteWriter().U16(1).U16(40).U16(0).U16(100))),
         [](const ka_ulo_tuning_records &t) { return !t.brightness_curve; }},
        {"264 entries past the record", MakeRecord(264, 102, Bytes(ByteWriter().U16(0).U16(3).U16(2).U16(0).Zeros(40))),
         [](const ka_ulo_tuning_records &t) { return !t.ccm; }},
        {"266 entries past the record", MakeRecord(266, 104, Bytes(ByteWriter().Zeros(16).U16(4).U16(3).Zeros(60))),
         [](const ka_ulo_tuning_records &t) { return !t.light_params; }},
        {"272 without its 32 bytes", MakeRecord(272, 100, Bytes(ByteWriter().U32(1).U32(5).U32(6)), 24),
         [](const ka_ulo_tuning_records &t) { return t.stats_sa[0] == 0 && t.stats_sa[1] == 0; }},
        {"268 fixed part cut", MakeRecord(268, 104, Bytes(ByteWriter().U16(0x40).Zeros(130)), 144),
         [](const ka_ulo_tuning_records &t) { return t.gbce_v2.flags == 20 && t.gbce_v2.curve_length == 512; }},
        {"268 v106 group cut",
         [] {
             ByteWriter w;
             w.U16(0x40).Zeros(62).U16(1).U16(1).Zeros(174 - 70);
             w.F32(1).F32(1).F32(1).F32(1).Zeros(66);
             return MakeRecord(268, 106, Bytes(w));
         }(),
         [](const ka_ulo_tuning_records &t) { return t.gbce_v2.flags == 20; }},
        {"258 group of its version cut",
         MakeRecord(258, 103, Bytes(ByteWriter().Zeros(22).U16(1).U16(1).U16(1).Zeros(6).U16(9).Zeros(4))),
         [](const ka_ulo_tuning_records &t) { return t.gbce.words[11] == 1024; }},
        {"259 under 40 bytes", MakeRecord(259, 106, Bytes(ByteWriter().U16(2).Zeros(20))),
         [](const ka_ulo_tuning_records &t) { return !t.af; }},
    };
    for (const ShortCase &c : cases)
    {
        RecordsPtr set = ParseOne(c.record);
        EXPECT_TRUE(c.defaults_kept(*set)) << c.name;
    }
}

TEST(ColourTuning, RecordsParsedByTheirRules)
{
    // 262 field by field, 8 when too short for its version's next field.
    ka_err status = 0;
    RecordsPtr sa = ParseOne(
        MakeRecord(262, 103, Bytes(ByteWriter().U32(5).U32(6).U16(7).U16(2).U16(1).U16(2).U16(3).U16(4))), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(sa->sa_mode, 7);
    ASSERT_EQ(sa->sa_table.size(), 2u);
    EXPECT_EQ(sa->sa_table[1][1], 4);
    ParseOne(MakeRecord(262, 101, Bytes(ByteWriter().U32(5).U32(6)), 16), &status);
    EXPECT_EQ(status, ka_err_corrupted);

    // 263 factors are hundredths; a later 263 is ignored, a 267 replaces it.
    RecordsPtr set(ka_ulo_tuning_records_create());
    // The point is 500 with a factor of 150 hundredths, read back as 1.5.
    const auto r263 = MakeRecord(263, 100, Bytes(ByteWriter().U16(1).U16(1).U16(500).U16(150)));
    ASSERT_EQ(ka_ulo_tuning_record_parse(r263.data(), set.get()), 0);
    EXPECT_FLOAT_EQ(set->brightness_curve->points[0][1], 1.5f);
    const auto second = MakeRecord(263, 100, Bytes(ByteWriter().U16(1).U16(1).U16(9).U16(9)));
    ka_ulo_tuning_record_parse(second.data(), set.get());
    // Still 500 from the first record; the second one would have put 9 here.
    EXPECT_FLOAT_EQ(set->brightness_curve->points[0][0], 500.0f);
    sim::UlobWriter writer;
    ByteWriter payload;
    // The count of 2 is followed by an 8-byte slot for a pointer and then the points as floats.
    // These factors are already real numbers, not hundredths.
    payload.U32(1).U32(2).U64Placeholder().F32(10).F32(1.25f).F32(20).F32(1.5f);
    // The slot at payload byte 8 refers to payload byte 16, where the points begin: 4 + 4 + 8 =
    // 16.
    const sim::UlobRelocation pairs[] = {{8, 16}};
    writer.AddRelocatableRecord(267, 100, payload.Bytes(), pairs);
    std::vector<uint8_t> bin = writer.Finish();
    // The first 24 bytes of the binary come before the record, and the single-record parser needs
    // a pointer to the record itself.
    std::vector<uint8_t> r267(bin.begin() + 24, bin.end());
    ASSERT_EQ(ka_ulo_tuning_record_parse(r267.data(), set.get()), 0);
    ASSERT_EQ(set->brightness_curve->point_count, 2u);
    EXPECT_FLOAT_EQ(set->brightness_curve->points[1][1], 1.5f);
    r267[24] ^= 1; // payload no longer matches its checksum: dropped
    // A fresh set is needed here, since the set above already has a curve and could not show that
    // the damaged record was dropped.
    RecordsPtr damaged = ParseOne(r267);
    EXPECT_FALSE(damaged->brightness_curve);

    // 264 entry index with version-dependent header size.
    ByteWriter ccm;
    ccm.U16(0).U16(2).U16(1).U16(0).U32(99);
    for (int e = 0; e < 2; ++e)
    {
        // One entry is 96 bytes: 20 zero bytes, one word and 18 numbers of 4 bytes. The numbers
        // are 100 * e + i, so matrix[8] of entry 1 is 108.
        ccm.Zeros(20).U32(3000 + e);
        for (int i = 0; i < 18; ++i)
            ccm.U32(static_cast<uint32_t>(100 * e + i));
    }
    RecordsPtr m = ParseOne(MakeRecord(264, 102, ccm.Bytes()));
    ASSERT_TRUE(m->ccm);
    ASSERT_EQ(m->ccm->ccm_entries.size(), 2u);
    EXPECT_EQ(m->ccm->ccm_entries[1].matrix[8], 108u);
    // The entries start at 8 + 12 = 20. The second one starts 96 bytes later, its numbers 24 bytes
    // into it, and the nine matrix values take 36, which gives 176.
    EXPECT_EQ(m->ccm->ccm_entries[1].sectors_offset, 20u + 96 + 24 + 36);

    // 266 version 100 defaults in the fixed part.
    RecordsPtr lp = ParseOne(MakeRecord(266, 100, Bytes(ByteWriter().Zeros(16).U16(1).U16(0).Zeros(24))));
    ASSERT_TRUE(lp->light_params);
    float f[13];
    // The fixed part is raw bytes, so the 13 floats from byte 28 on are copied out rather than
    // read through a cast pointer. The record has only zeros there, so the expected numbers come
    // from the parser.
    std::memcpy(f, lp->light_params->fixed + 28, sizeof(f));
    const float expected[13] = {0.12f, 0.3f, 0.5f, 2.5f, 256, 256, 256, 256, 256, 256, 256, 0, 256};
    for (int i = 0; i < 13; ++i)
        EXPECT_FLOAT_EQ(f[i], expected[i]) << i;

    // 272 with the enable 0 gives six zero words; 273 copies its value.
    RecordsPtr off = ParseOne(MakeRecord(272, 100, Bytes(ByteWriter().U32(0).U32(5).U32(6).U32(7).U32(8).U32(9))));
    for (uint32_t w : off->stats_sa)
        EXPECT_EQ(w, 0u);
    EXPECT_EQ(ParseOne(MakeRecord(273, 100, Bytes(ByteWriter().U16(77))))->cmc_override, 77);
}

TEST(FocusTuning, AfBlocksGbceAndScd)
{
    RecordsPtr v103 = ParseOne(MakeRecord(259, 103, Bytes(ByteWriter().U16(10).Zeros(40))));
    ASSERT_TRUE(v103->af);
    // The record holds no 43, so the parser supplies it for version 103. The neighbours 102 and
    // 104 below give 0, so a test for "103 or later" would be wrong.
    EXPECT_EQ(v103->af->af_block_c, 43u);
    for (uint8_t v : {102, 104})
        EXPECT_EQ(ParseOne(MakeRecord(259, v, Bytes(ByteWriter().U16(10).Zeros(60))))->af->af_block_c, 0u) << int(v);
    RecordsPtr v106 = ParseOne(
        MakeRecord(259, 106, Bytes(ByteWriter().U16(10).Zeros(24).Zeros(9).U8(1).U8(2).U8(3).U16(4).Zeros(60))));
    ASSERT_TRUE(v106->af->af_block_d && v106->af->af_block_f);
    EXPECT_EQ(v106->af->af_block_d->d, 4);

    // GBCE v1: 104 keeps the built-in second curve, 105 reads the last row's.
    const auto gbce = [](uint8_t v) {
        ByteWriter w;
        // Two rows of two-point curves. In each row the first number is followed by two values for
        // the first curve and two for the second, the latter starting with 30 + row.
        w.Zeros(22).U16(2).U16(2).U16(2);
        for (int row = 0; row < 2; ++row)
            w.U16(0).U16(10).U16(20).U16(static_cast<uint16_t>(30 + row)).U16(40);
        w.Zeros(26);
        return MakeRecord(258, v, w.Bytes());
    };
    RecordsPtr g104 = ParseOne(gbce(104));
    // At version 104 the row's 40 is ignored and the built-in entry stays.
    EXPECT_EQ(g104->gbce.gbce_gain_curve[1], ka_ulo_gbce_builtin_gain_curve()[1]);
    EXPECT_EQ(g104->gbce.gbce_curves.size(), 2u);
    RecordsPtr g105 = ParseOne(gbce(105));
    // The value is 30 + 1 from the second row; 30 would mean that the first row had been used.
    EXPECT_EQ(g105->gbce.gbce_gain_curve[0], 31);

    // SCD: weights normalised per slot; bad slot numbers refused.
    const auto scd = [](std::initializer_list<std::pair<uint8_t, std::array<float, 4>>> entries, uint8_t n) {
        // n is passed separately from the entries, so a record can announce more entries than it
        // contains.
        ByteWriter w;
        w.U8(1).U8(2).U8(n);
        for (const auto &[k, weights] : entries)
        {
            w.U8(k).U32(500).U8(3);
            for (float wt : weights)
                w.F32(0.5f).F32(0.6f).F32(wt);
        }
        return MakeRecord(270, 100, w.Bytes());
    };
    // Slot 1 has the weights 1, 1, 2, 0 with a sum of 4, so its third region gets 2 / 4 = 0.5 and
    // its fourth 0. Slot numbers count from 1 and are stored at index number - 1.
    RecordsPtr s = ParseOne(scd({{1, {1, 1, 2, 0}}, {2, {0, 0, 0, 0}}}, 2));
    EXPECT_FLOAT_EQ(s->scd.regions[2][0].weight, 0.5f);
    EXPECT_FLOAT_EQ(s->scd.regions[3][0].weight, 0.0f);
    // This is slot 2, whose weights are all zero. There is no sum to divide by, and the region has
    // a quarter instead.
    EXPECT_FLOAT_EQ(s->scd.regions[1][1].weight, 0.25f);
    EXPECT_EQ(s->scd.slot_values[1], 500u);
    // The count claims 200 entries and three follow. Slots 0 and 11 are outside 1 to 10 and are
    // skipped without ending the parse, so slot 10 after them still lands at index 9.
    RecordsPtr bad = ParseOne(scd({{0, {1, 1, 1, 1}}, {11, {1, 1, 1, 1}}, {10, {1, 0, 0, 0}}}, 200));
    EXPECT_EQ(bad->scd.slot_values[9], 500u);
    EXPECT_FLOAT_EQ(bad->scd.regions[0][9].weight, 1.0f);
    // Slot 0 must not spill into the first index, which keeps its 0.
    EXPECT_EQ(bad->scd.slot_values[0], 0u);
}

// The module's 3A source with one "name=value" of its lines given another value, read back.
bool LoadWithValue(const char *name, const char *value, sim::Tuning3aSource *src, std::string *error)
{
    std::ifstream in(Tuning3aSourceFile());
    std::stringstream text;
    text << in.rdbuf();
    const std::string module = text.str();
    // The leading space makes the name match as a whole: " targets=" is not found inside "
    // mean_targets=". Only the first match in the text is replaced.
    const std::string key = std::string(" ") + name + "=";
    const size_t at = module.find(key);
    // A missing name is recorded as a failure before returning false. Otherwise the cases that
    // expect a refusal would pass without having tested anything.
    EXPECT_NE(at, std::string::npos) << name;
    if (at == std::string::npos)
        return false;
    // The search starts at at + 1 to step over the key's own leading space, which would otherwise
    // be taken for the end of the value.
    const size_t end = module.find_first_of(" \n", at + 1);
    // The process id in the name keeps test processes running side by side from overwriting each
    // other's file.
    const std::string path = testing::TempDir() + "/" + name + "_" + std::to_string(::getpid()) + ".txt";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the loader opens the file. The value goes in as it stands and may therefore carry further
    // "name=value" settings after a space.
    std::ofstream(path) << module.substr(0, at) << key << value << module.substr(end);
    const bool ok = sim::LoadTuning3aSource(path, src, error);
    std::remove(path.c_str());
    return ok;
}

// The module's mean targets are four whole numbers from 0 to 32768 (the full range); anything else is refused.
TEST(TuningRecords, TheSourcesMeanTargetsAreFourLevelsUpToTheFullRange)
{
    const struct
    {
        const char *value;
        bool ok;
        std::array<uint16_t, 4> levels;
    } cases[] = {
        {"0,0,0,0", true, {0, 0, 0, 0}},       {"2752,5505,4129,32768", true, {2752, 5505, 4129, 32768}},
        {"2752,5505,4129,32769", false, {}},   {"-1,5505,4129,21299", false, {}},
        {"2752.5,5505,4129,21299", false, {}}, {"2752,5505,4129", false, {}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.value);
        sim::Tuning3aSource src;
        std::string error;
        const bool ok = LoadWithValue("mean_targets", c.value, &src, &error);
        EXPECT_EQ(c.ok, ok) << error;
        // Levels are compared only when loading succeeded and was meant to; the refused rows have
        // no expected levels.
        if (ok && c.ok)
        {
            EXPECT_EQ(c.levels, src.ae_mean_targets);
        }
    }
}

// The five brightness targets fill 16-bit fields of the exposure record: whole numbers from 0 to 65535, five of
// them; a value past the field is refused, not cut to its low bits.
TEST(TuningRecords, TheSourcesBrightnessTargetsAreFiveSixteenBitValues)
{
    // 65536 is tested in the first and in the last place: cut to 16 bits it would turn into 0, a
    // value that is itself allowed.
    const struct
    {
        const char *value;
        bool ok;
        std::array<uint16_t, 5> targets;
    } cases[] = {
        {"0,0,0,0,0", true, {0, 0, 0, 0, 0}},   {"100,10,24576,5242,65535", true, {100, 10, 24576, 5242, 65535}},
        {"100,10,24576,5242,65536", false, {}}, {"65536,10,24576,5242,16384", false, {}},
        {"-1,10,24576,5242,16384", false, {}},  {"100,10.5,24576,5242,16384", false, {}},
        {"100,10,24576,5242", false, {}},       {"100,10,24576,5242,16384,1", false, {}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.value);
        sim::Tuning3aSource src;
        std::string error;
        const bool ok = LoadWithValue("targets", c.value, &src, &error);
        EXPECT_EQ(c.ok, ok) << error;
        if (!ok)
        {
            // The message has to name the setting, so that a refusal for some unrelated reason
            // does not count as a pass.
            EXPECT_NE(error.find("targets"), std::string::npos) << error;
        }
        if (ok && c.ok)
        {
            std::array<uint16_t, 5> read{};
            std::copy(std::begin(src.ae_targets), std::end(src.ae_targets), read.begin());
            EXPECT_EQ(c.targets, read);
        }
    }
}

// Every number the source gives a record field of fixed width is checked against that field before it is
// written: the first knee of each exposure set fills 32 bits, the gains are written in 1/65536 into 32 bits and
// the second knee times the second gain is a 32-bit mode limit; the EV bias is 1/65536 EV in 32 bits.
TEST(TuningRecords, TheSourcesExposureFieldsAreCheckedAgainstTheirWidths)
{
    // The limits in numbers: a gain of 65535.5 becomes 4294934528 and fits 32 bits, while 65536
    // becomes 2^32 and does not. A gain of 1.0000001 times the knee 4294967295 is about
    // 4294967724, past the top. A bias of 32768 becomes 2^31, one more than a signed 32-bit word
    // holds. A nan compares false with both bounds, so a plain range test could miss it.
    const struct
    {
        const char *name;
        const char *value;
        bool ok;
    } cases[] = {
        {"knees", "4294967295,25000,66666,33333,66666", true},
        {"knees", "4294967296,25000,66666,33333,66666", false},
        {"knees", "-1,25000,66666,33333,66666", false},
        {"knees", "10000.5,25000,66666,33333,66666", false},
        {"gains", "2,4,1,16,1,65535.5", true},
        {"gains", "2,4,1,16,1,65536", false},
        {"gains", "-0.5,4,1,16,1,4", false},
        // The second knee at the top of 32 bits (named after the gains, so it is the one read): a second gain of
        // 1 keeps the mode limit within 32 bits, the least gain above it does not.
        {"gains", "2,1,1,16,1,4 knees=10000,4294967295,66666,33333,66666", true},
        {"gains", "2,1.0000001,1,16,1,4 knees=10000,4294967295,66666,33333,66666", false},
        {"ev_bias", "-32767.9", true},
        {"ev_bias", "32768", false},
        {"ev_bias", "nan", false},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        sim::Tuning3aSource src;
        std::string error;
        EXPECT_EQ(LoadWithValue(c.name, c.value, &src, &error), c.ok) << error;
    }
}

// The built-in mean targets written over the module's exposure record land on its four mean targets and on
// nothing around them.
TEST(TuningRecords, TheBuiltInMeanTargetsReplaceTheModulesOnly)
{
    std::vector<uint8_t> bin = GeneratedTuningBinary();
    ASSERT_FALSE(bin.empty());
    ka_binary_data view{bin.data(), static_cast<uint32_t>(bin.size())};
    RecordsPtr module(ka_ulo_tuning_records_create());
    ASSERT_EQ(ka_ulo_tuning_records_parse(&view, module.get()), 0);
    const RecordsPtr fresh(ka_ulo_tuning_records_create());
    sim::UloLoop loop(BuiltInTargetLoopOptions());
    ASSERT_TRUE(loop.Ok()) << loop.Error();
    const ka_ulo_ae_params &module_ae = module->ae.ae_params, &patched = loop.Handle()->tuning->records->ae.ae_params;
    // Both sides come from defaults here, the loop's set through its options and the fresh one
    // directly.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(patched.v104[i], fresh->ae.ae_params.v104[i]) << i;
    // Shows that the module's own target differs from the built-in one. If they were equal, the
    // loop above would pass even with nothing replaced.
    EXPECT_NE(module_ae.v104[2], fresh->ae.ae_params.v104[2]);
    // v102 and v103 come just before the mean targets in the record and v105 just after, so a
    // write at the wrong offset or of the wrong length would change one of them.
    EXPECT_EQ(patched.v103, module_ae.v103);
    EXPECT_EQ(patched.v102[0], module_ae.v102[0]);
    EXPECT_EQ(patched.v102[1], module_ae.v102[1]);
    EXPECT_EQ(patched.v105, module_ae.v105);
    EXPECT_EQ(patched.region_hold_time, module_ae.region_hold_time);
    EXPECT_EQ(patched.ev_bias, module_ae.ev_bias);
}

TEST(TuningRecords, GeneratedBinaryHoldsTheSourceValues)
{
    // The text is loaded on its own here and the binary is generated and parsed separately, so a
    // mistake in writing or in reading shows up as a difference between the two.
    sim::Tuning3aSource src;
    std::string error;
    ASSERT_TRUE(sim::LoadTuning3aSource(Tuning3aSourceFile(), &src, &error)) << error;
    std::vector<uint8_t> bin = GeneratedTuningBinary();
    ASSERT_FALSE(bin.empty());
    ka_binary_data view{bin.data(), static_cast<uint32_t>(bin.size())};
    RecordsPtr set(ka_ulo_tuning_records_create());
    ASSERT_EQ(ka_ulo_tuning_records_parse(&view, set.get()), 0);

    const ka_ulo_ae_tuning &ae = set->ae;
    EXPECT_EQ(ae.ae_params.header.data_format, src.ae_version);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ae.ae_params.targets[i], src.ae_targets[i]);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ae.ae_params.v104[i], src.ae_mean_targets[i]);
    EXPECT_EQ(ae.ae_params.convergence_tolerance, src.ae_tolerance);
    EXPECT_EQ(ae.ae_params.convergence_time, src.ae_convergence_time);
    EXPECT_EQ(ae.ae_params.default_flicker_mode, src.ae_flicker_mode);
    ASSERT_EQ(ae.mode_limits.size(), src.ae_sets.size());
    ASSERT_EQ(ae.exposure_program.sets.size(), src.ae_sets.size());
    for (size_t k = 0; k < src.ae_sets.size(); ++k)
    {
        EXPECT_EQ(ae.exposure_program.sets[k].words[0], src.ae_sets[k].id);
        // The id takes words[0], so a knee is stored one place further on: knees[1] is in
        // words[2].
        EXPECT_EQ(ae.exposure_program.sets[k].words[2], src.ae_sets[k].knees[1]);
        // The gains must come back in the order of the source, although the record stores them in
        // another order.
        for (int i = 0; i < 6; ++i)
            EXPECT_FLOAT_EQ(ae.exposure_program.sets[k].values[i], static_cast<float>(src.ae_sets[k].gains[i]));
    }
    ASSERT_EQ(ae.mode_table.size(), src.ae_modes.size());
    EXPECT_EQ(ae.mode_table[1].set_index, src.ae_modes[1][2]);
    ASSERT_TRUE(ae.flicker_table);
    EXPECT_EQ((*ae.flicker_table)[0].value, src.ae_flicker[0]);
    ASSERT_GT(ae.weight_grids.size(), src.grid_index);
    EXPECT_EQ(ae.weight_grids[src.grid_index].width, src.grid_width);

    const ka_ulo_awb_tuning &awb = set->awb;
    ASSERT_TRUE(awb.has_tables);
    EXPECT_EQ(ka_ulo_awb_version(awb), src.awb_version);
    EXPECT_EQ(ka_ulo_awb_header_u16(awb, ka_ulo_awb_point_count_offset), src.awb_points);
    ASSERT_EQ(awb.light_groups.size(), src.awb_groups.size());
    for (size_t g = 0; g < src.awb_groups.size(); ++g)
    {
        const std::vector<sim::AwbItem> items = sim::AwbGroupItems(src, src.awb_groups[g]);
        EXPECT_EQ(awb.light_groups[g].key, src.awb_groups[g].key);
        ASSERT_EQ(awb.light_groups[g].item_count, items.size());
        // Only the first item of each group is compared number by number; the count above covers
        // the others.
        EXPECT_TRUE(std::equal(items[0].begin(), items[0].end(), awb.light_groups[g].items.begin()));
    }
    ASSERT_EQ(awb.brightness_table.size(), src.awb_brightness.size());
    EXPECT_EQ(awb.brightness_table[2].low_cct, src.awb_brightness[2][1]);

    EXPECT_EQ(set->sa_mode, src.sa_mode);
    ASSERT_EQ(set->sa_table.size() * 2, src.sa_pairs.size());
    // The source lists pairs as one flat row, so pair 2, second number, is element 2 * 2 + 1 = 5.
    // The curve points below follow the same pattern.
    EXPECT_EQ(set->sa_table[2][1], src.sa_pairs[5]);
    ASSERT_TRUE(set->brightness_curve);
    EXPECT_FLOAT_EQ(set->brightness_curve->points[2][1], static_cast<float>(src.curve_points[5]));
    ASSERT_TRUE(set->ccm && set->light_params);
    EXPECT_EQ(set->light_params->entry_count, set->ccm->ccm_entries.size());
    // The enable sits at index 1, between the first value and the rest, which is why
    // stats_values[4] is found at index 5.
    EXPECT_EQ(set->stats_sa[1], src.stats_enable);
    EXPECT_EQ(set->stats_sa[0], src.stats_values[0]);
    EXPECT_EQ(set->stats_sa[5], src.stats_values[4]);
    EXPECT_EQ(set->cmc_override, src.cmc_override);
    EXPECT_EQ(set->record_257.size(), 16u);
    ASSERT_TRUE(set->af);
    EXPECT_EQ(set->af->flags, src.af_flags);
    EXPECT_TRUE(set->af->af_block_f.has_value());
    const std::vector<uint16_t> curve = sim::SimToneCurve(0.647);
    ASSERT_EQ(set->gbce.gbce_curves.size(), 1u);
    EXPECT_TRUE(std::equal(curve.begin(), curve.end(), set->gbce.gbce_curves[0].begin()));
    EXPECT_EQ(set->gbce.words[20], 128);
    EXPECT_EQ(set->gbce_v2.flags, 20);
    // A fresh set has a curve length of 512, so 64 proves that the record was really taken; the
    // flags just above equal their default and could not show it.
    EXPECT_EQ(set->gbce_v2.curve_length, 64);
    EXPECT_EQ(set->gbce_v2.params_c[1], 1500);
    EXPECT_EQ(set->gbce_v2.params_a[20], 0u);
    EXPECT_EQ(set->gbce_v2.params_a[14], 0x140000u);
    EXPECT_FLOAT_EQ(set->gbce_v2.params_e[10], 0.8f);
    EXPECT_FLOAT_EQ(set->gbce_v2.params_g[6], 0.3f);
    EXPECT_FLOAT_EQ(set->scd.regions[3][0].value_2, 0.9f);
    EXPECT_EQ(set->scd.mode_a, 1);
}
} // namespace

// A group's items stay on the chromaticity range however few or alike the lights: one light, or two lights of
// one colour, have no curve to take a normal from.
TEST(TuningRecords, AGroupOfOneLightOrOfLightsOfOneColourHasItemsInRange)
{
    // The third case puts two lights of one colour beside a different one, so the group has a
    // direction as a whole while two neighbours have no distance between them.
    const std::vector<std::vector<sim::AwbLightSource>> cases = {
        {{"blackbody", 5000}},
        {{"blackbody", 5000}, {"blackbody", 5000}},
        {{"f2", 4200}, {"f2", 4200}, {"daylight", 6500}},
    };
    sim::AwbGroupSource group;
    group.inner = 0.02, group.middle = 0.04, group.outer = 0.08;
    for (const auto &lights : cases)
    {
        sim::Tuning3aSource src;
        src.awb_lights = lights;
        const std::vector<sim::AwbItem> items = sim::AwbGroupItems(src, group);
        ASSERT_EQ(items.size(), lights.size());
        // Field 0 is left out, and the fields after it must all be above zero.
        for (const sim::AwbItem &item : items)
            for (size_t k = 1; k < item.size(); ++k)
                EXPECT_GT(item[k], 0) << lights.size() << " lights, field " << k;
    }
}
