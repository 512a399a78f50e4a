/*
 * Checks two spatial device modules, one with a full and a short form and one with a single form,
 * from section layout to encoded payload. A test builds a group with one spatial terminal, has a
 * module lay out its sections, encodes with user records and reads the result word by word through
 * the section view. The layout has to come first, since it fixes where the encoder's bytes go. The
 * bank set, stream words, port ids and device ids are also computed directly, without a payload.
 * Records that can't be used must leave the payload unchanged.
 */
#include "pgc_user_records.h"
#include "stream_family.h"

#include "pgc/program_control_init_banks.h"
#include "pgc/program_control_init_devices.h"
#include "pgc/program_control_init_sp1.h"
#include "pgc/program_control_init_spt.h"

#include <cstring>

using namespace pgc_test;

namespace
{

// Fields 0 and 1 the fragment size, 3 and 5 the line split, 7 the piece count, 8 the columns, 11 the lines.
std::vector<uint32_t> spatial_fields(uint32_t r8 = 10, uint32_t r11 = 6)
{
    // r8 and r11 are open to the caller because the counts derived from them are stored less one
    // or more, which makes 0 and other small values the edge cases. The record is 12 words, 48
    // bytes.
    return {64, 96, 0, 2, 0, 3, 0, 4, r8, 0, 0, r11};
}

class SpatialDevices : public StreamDevice
{
  protected:
    // The fragment position (3, 5), the offset 100 and the stride 640 replace what the group
    // builder left, before a module sees the group. BankSetFollowsTheRecordAndTerminal enters the
    // same numbers by hand in a terminal descriptor.
    static group_fixture spatial_group(uint16_t capacity, uint16_t controls)
    {
        group_fixture f(device_group({spatial_terminal(0, {64, 32})}, capacity, controls));
        ka_qmz_terminal *spatial = f.terminal(0);
        const uint16_t fragment[4] = {3, 5, 0, 7};
        std::memcpy(ka_qmz_process_group_get_terminal_entry(spatial, 0), fragment, sizeof fragment);
        ka_qmz_bytes::store(ka_qmz_process_group_get_terminal_info(spatial, 0), 0,
                            ka_qmz_spatial_section_entry{100, 0, 640, 0});
        return f;
    }
};

TEST_F(SpatialDevices, FormsLayOutTheirSectionsAndControlEntries)
{
    struct row
    {
        uint8_t instance, full;
        uint32_t sections, bytes;
    };
    // The full form is laid out for instances 0 and 2, the short one for 1 and 2. Both get room
    // for 12 sections, so the short form also shows that the filled count is 6 and not the
    // capacity.
    for (const row r : {row{0, 1, 12, 288}, row{1, 0, 6, 124}, row{2, 1, 12, 288}, row{2, 0, 6, 124}})
    {
        SCOPED_TRACE(testing::Message() << "instance " << int{r.instance} << " full " << int{r.full});
        group_fixture f = spatial_group(12, 1);
        const ka_qmz_program_control_init_spt_args args{0, r.instance, r.full};
        const auto &module =
            r.full != 0 ? ka_qmz_program_control_init_spt_full_module : ka_qmz_program_control_init_spt_short_module;
        const terminal_view view = lay_out(f, module, &args);
        const process_view &p = view.processes[0];
        EXPECT_EQ(p.filled, r.sections);
        EXPECT_EQ(view.stride, r.bytes);
        // The size function works without a group. It has to agree with the stride that the layout
        // reached, or a payload sized by it wouldn't match its sections.
        EXPECT_EQ(ka_qmz_program_control_init_spt_payload_size(r.instance, r.full), r.bytes);
        EXPECT_EQ(p.sections[0].kind, 14);
        EXPECT_EQ(p.sections[0].part, r.instance);
        EXPECT_EQ(p.sections[1].part, 3);
        EXPECT_EQ(p.sections[2].kind, 1);
        EXPECT_EQ(p.sections[2].device, 9);
        // The port is checked on the second to last section, because the last one is the
        // descriptor that belongs to it. That is section 10 in the full form and section 4 in the
        // short one.
        const uint32_t last = r.sections - 2;
        EXPECT_EQ(p.sections[last].kind, 7);
        EXPECT_EQ(p.sections[last].device, 5);
        EXPECT_EQ(p.sections[last].index, 7 + r.instance);
        if (r.full != 0)
        {
            // The twelve sizes add up to 288, the stride checked above, so a changed size needs a
            // change in the row as well.
            EXPECT_EQ(sizes_of(p), (std::vector<uint16_t>{8, 8, 12, 8, 16, 32, 32, 4, 48, 32, 56, 32}));
            EXPECT_EQ(p.sections[4].index, 9 + r.instance);
            EXPECT_EQ(p.controls[0].kind, 6);
            EXPECT_EQ(p.controls[0].index, 9 + r.instance);
            EXPECT_EQ(p.controls[0].part, 1);
            EXPECT_EQ(p.controls[0].mask, 7);
        }
        else
        {
            EXPECT_EQ(p.controls[0].kind, 0) << "the short form writes no control entry";
        }
    }
    // A null descriptor is refused with 1, and so is instance 3 below, one above the highest
    // instance in use.
    EXPECT_EQ(ka_qmz_program_control_init_spt_add_sections(nullptr, 0, 1), 1);
    group_fixture f = spatial_group(12, 1);
    EXPECT_EQ(ka_qmz_program_control_init_spt_add_sections(desc_of(f), 3, 1), 1);
}

TEST_F(SpatialDevices, FullFormWritesItsRecordsBankAndChannels)
{
    group_fixture f = spatial_group(12, 1);
    const ka_qmz_program_control_init_spt_args args{0, 2, 1};
    const terminal_view view = lay_out(f, ka_qmz_program_control_init_spt_full_module, &args);
    const process_view &p = view.processes[0];
    // Instance 2 finds its fields under key 36; the refusal test runs instance 0, which reads key
    // 34. The key-16 record is a single word.
    const user_records user({{16, {1}, 4}, {36, spatial_fields()}});
    const direct_run run = encode_direct(f, ka_qmz_program_control_init_spt_full_module, &args, 0, user.get());
    ASSERT_EQ(run.status, 0);
    ASSERT_TRUE(confined(run, view));
    // The kind-14 record names channel B's port; the key-16 flag is set.
    EXPECT_EQ(at(run, p, 0, 0), 0x3213290u);
    EXPECT_EQ(at(run, p, 0, 4), 0u);
    EXPECT_EQ(at(run, p, 1, 0), 1u);
    EXPECT_EQ(at(run, p, 1, 4), 0x3225000u);
    // The control device: flags (1, 0), the record's fragment size, the fixed register address.
    EXPECT_EQ(at(run, p, 2, 0), 1u);
    EXPECT_EQ(at(run, p, 2, 4), 64u | 96u << 16);
    EXPECT_EQ(at(run, p, 3, 4), KA_QMZ_PROGRAM_CONTROL_INIT_SPT_CTRL_ADDRESS);

    // This second run goes through the whole group instead of one module's encoder. It also writes
    // the device id and attribute into the terminal, which is why the terminal is read again
    // afterwards.
    std::vector<uint8_t> payload(view.stride, kCanary);
    ASSERT_EQ(ka_qmz_program_control_init_encode_fragments(f.group(), user.get(), payload.data()), 0);
    const process_view after = read_terminal(f.group()).processes[0];
    EXPECT_EQ(after.device_id, 0x789);
    EXPECT_EQ(after.attribute, 1);
}

TEST_F(SpatialDevices, BankSetFollowsTheRecordAndTerminal)
{
    ka_qmz_program_control_init_terminal_desc terminal{};
    terminal.fragment[0] = 3;
    terminal.fragment[1] = 5;
    terminal.fragment[3] = 7;
    terminal.records[0][0] = 100;
    terminal.records[0][2] = 640;
    // With 30 columns, 16 x 30 = 480 exceeds the geometry's 352, so the cap decides the width. The
    // default of 10 columns would give 160 and leave the cap untested.
    const std::vector<uint32_t> words = spatial_fields(30, 6);
    const ka_qmz_program_control_init_spt_geometry g{352, 0x3229200, 384, 16, 1, 0x3213270};
    ka_qmz_program_control_init_dma_set set{};
    ASSERT_EQ(ka_qmz_program_control_init_spt_bank_set(g, words.data(), terminal, &set), 0);
    EXPECT_EQ(set.transfer[6], 0x3213270u);
    EXPECT_EQ(set.span_b[4], 5u);
    EXPECT_EQ(set.region_a[0], 0x3229200u);
    EXPECT_EQ(set.region_a[2], 351u) << "min(16 x 30, 352) - 1";
    // 3 columns of 16, 5 lines of 640 and the record's offset of 100 add 48 + 3200 + 100 = 3348 to
    // the base.
    EXPECT_EQ(set.region_b[0], KA_QMZ_PROGRAM_CONTROL_INIT_FRAME_BASE + 16 * 3 + 5 * 640 + 100);
    EXPECT_EQ(set.region_b[3], 6u);
    EXPECT_EQ(set.unit[0], 351u);
    // Counts that would wrap are refused.
    for (const std::vector<uint32_t> &bad : {spatial_fields(0, 6), spatial_fields(30, 0)})
        EXPECT_EQ(ka_qmz_program_control_init_spt_bank_set(g, bad.data(), terminal, &set), -1);
}

TEST_F(SpatialDevices, RefusalsWriteNothing)
{
    group_fixture f = spatial_group(12, 1);
    const ka_qmz_program_control_init_spt_args args{0, 0, 1};
    const terminal_view view = lay_out(f, ka_qmz_program_control_init_spt_full_module, &args);
    struct row
    {
        const char *name;
        std::vector<user_record_spec> records;
        int32_t status;
    };
    // A missing or short record gives 1, a field value that can't be encoded gives -1. The short
    // record has 40 of its 48 bytes, and the cut loses field 11, the lines, which starts at byte
    // 44.
    const row rows[] = {
        {"no key-16 record", {{36, spatial_fields()}}, 1},
        {"short key-34 record", {{16, {0}, 4}, {34, spatial_fields(), 40}}, 1},
        {"no columns", {{16, {0}, 4}, {34, spatial_fields(0)}}, -1},
    };
    for (const row &r : rows)
    {
        SCOPED_TRACE(r.name);
        const user_records user(r.records);
        const direct_run run = encode_direct(f, ka_qmz_program_control_init_spt_full_module, &args, 0, user.get());
        EXPECT_EQ(run.status, r.status);
        EXPECT_TRUE(untouched(run, 0, view.stride));
    }
}

TEST_F(SpatialDevices, StreamWordsSplitTheLines)
{
    // j 1: m 4; flag clear: k 1, g 2; H 96: d = ((96 >> 1 >> 1) - 2 - 10 - 1) x 4 = 44.
    uint8_t out[96];
    std::memset(out, kCanary, sizeof out);
    ASSERT_EQ(ka_qmz_program_control_init_spt_stream_words(1, 4, 3, 0, 2, 10, 8, 64 | 96u << 16, 0x119000, 0, out, 1),
              0);
    // First-range port: the group slots follow the device address, one word each.
    const uint32_t s0 = 4 * (2 + 2) + 12, s1 = 12, s2 = 12 + 44;
    // The values are s0 = 4 x 4 + 12 = 28, s1 = 12 and s2 = 56. Groups lie 16 bytes apart, so
    // their size words are at 4, 20 and 36, with the size in the upper half and 1 in the lower.
    EXPECT_EQ(word(out, 4), s0 << 16 | 1);
    EXPECT_EQ(word(out, 20), s1 << 16 | 1);
    EXPECT_EQ(word(out, 36), s2 << 16 | 1);
    const uint32_t abc[3] = {1, 2, 3};
    // {1, 2, 3} packs to 0x32101.
    EXPECT_EQ(ka_qmz_program_control_init_pack_port_id(abc), ((((2u | 3u << 4) << 4) | 1u) << 8) | 1u);
}

TEST_F(SpatialDevices, SingleDeviceHasItsOwnControlFlagsAndAddress)
{
    group_fixture f = spatial_group(10, 1);
    const ka_qmz_program_control_init_sp1_args args{0};
    const terminal_view view = lay_out(f, ka_qmz_program_control_init_sp1_module, &args);
    const process_view &p = view.processes[0];
    EXPECT_EQ(view.stride, 272u);
    EXPECT_EQ(ka_qmz_program_control_init_sp1_payload_size(), 272u);
    // These are the full form's sections without its first two of 8 bytes each, hence 288 - 16 =
    // 272.
    EXPECT_EQ(sizes_of(p), (std::vector<uint16_t>{12, 8, 16, 32, 32, 4, 48, 32, 56, 32}));
    EXPECT_EQ(p.sections[0].device, 6);
    EXPECT_EQ(p.sections[2].index, 8);
    EXPECT_EQ(p.controls[0].index, 8);
    EXPECT_EQ(p.controls[0].terminal_id, 0);

    const user_records user({{8, spatial_fields(200, 6)}});
    const direct_run run = encode_direct(f, ka_qmz_program_control_init_sp1_module, &args, 0, user.get());
    ASSERT_EQ(run.status, 0);
    ASSERT_TRUE(confined(run, view));
    // The two flags are bits 0 and 1, so (1, 1) gives 3 where the full form's (1, 0) gives 1.
    EXPECT_EQ(at(run, p, 0, 0), 3u) << "flags (1, 1)";
    EXPECT_EQ(at(run, p, 1, 4), 0x32130A0u);
    // 38 is shifted to bit 26 and 30 to bit 20: 0x98000000 + 0x01E00000. With 10 in place of 38
    // the upper part becomes 0x28000000.
    EXPECT_EQ(ka_qmz_program_control_init_make_device_id(0, 38, 30, 0), 0x99E00000u);
    EXPECT_EQ(ka_qmz_program_control_init_make_device_id(0, 10, 30, 0), 0x29E00000u);

    std::vector<uint8_t> payload(view.stride, kCanary);
    ASSERT_EQ(ka_qmz_program_control_init_encode_fragments(f.group(), user.get(), payload.data()), 0);
    EXPECT_EQ(read_terminal(f.group()).processes[0].device_id, 0x78A);

    // Fewer than three lines would wrap the piece counts: refused before any byte.
    const user_records few({{8, spatial_fields(200, 2)}});
    const direct_run refused = encode_direct(f, ka_qmz_program_control_init_sp1_module, &args, 0, few.get());
    EXPECT_EQ(refused.status, -1);
    EXPECT_TRUE(untouched(refused, 0, view.stride));
}

} // namespace
