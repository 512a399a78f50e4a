#include "stream_family.h"

#include "pgc/program_control_init_fmtstream.h"
#include "pgc_user_records.h"

using namespace pgc_test;

namespace
{

ka_qmz_program_control_init_fmtstream_args program15(uint32_t block1_count = 1)
{
    ka_qmz_program_control_init_fmtstream_args a{7, 0, {{4, 5, block1_count, 11}, {4, 4, 1, 0}}, 3, 21, {}};
    a.layout.slot_count = 3;
    a.layout.planes[0] = {53, 0, 11, 336, 112, 2, 0, 336};
    for (uint32_t p = 1; p < 5; ++p)
        a.layout.planes[p].buffer_id = 53;
    return a;
}

user_records size_record(uint32_t width, uint32_t height)
{
    return user_records({{3, {width, height}, 8}});
}

class FmtStream : public StreamDevice
{
  protected:
    // Whether a word of the section holds the value.
    static bool holds(const direct_run &run, const process_view &p, uint32_t section, uint32_t value)
    {
        for (uint32_t at = 0; at + 4 <= p.sections[section].size; at += 4)
            if (StreamDevice::at(run, p, section, at) == value)
                return true;
        return false;
    }
};

TEST_F(FmtStream, SectionsSizesAndDeviceInfo)
{
    group_fixture f(device_group({}, 12));
    const auto args = program15();
    const terminal_view view = lay_out(f, ka_qmz_program_control_init_fmtstream_module, &args);
    const process_view &p = view.processes[0];
    EXPECT_EQ(sizes_of(p), (std::vector<uint16_t>{228, 8, 56, 32, 24, 4, 192, 48, 32, 4}));
    EXPECT_EQ(view.stride, 628u);
    EXPECT_EQ(ka_qmz_program_control_init_fmtstream_payload_size(args.channels), 628u);
    EXPECT_EQ(ka_qmz_program_control_init_fmtstream_section_count(args.channels), 10u);
    EXPECT_EQ(p.sections[0].kind, 8);
    EXPECT_EQ(p.sections[0].device, 7);
    EXPECT_EQ(p.sections[4].kind, 9);
    EXPECT_EQ(p.sections[9].kind, 15);
    EXPECT_EQ(ka_qmz_program_control_init_fmtstream_add_sections(nullptr, 7, 0, args.channels), -1);

    const user_records user = size_record(1920, 1080);
    const direct_run run = encode_direct(f, ka_qmz_program_control_init_fmtstream_module, &args, 0, user.get());
    ASSERT_TRUE(confined(run, view));
    const process_view after = read_terminal(f.group()).processes[0];
    EXPECT_EQ(after.device_id, 0x78B);
    EXPECT_EQ(after.attribute, 2);
}

TEST_F(FmtStream, A1080pFragment)
{
    group_fixture f(device_group({}, 12));
    const auto args = program15();
    const terminal_view view = lay_out(f, ka_qmz_program_control_init_fmtstream_module, &args);
    const process_view &p = view.processes[0];
    const user_records user = size_record(1920, 1080);
    const direct_run run = encode_direct(f, ka_qmz_program_control_init_fmtstream_module, &args, 0, user.get());
    ASSERT_TRUE(confined(run, view));
    EXPECT_TRUE(holds(run, p, 0, 180)) << "size word";
    EXPECT_TRUE(holds(run, p, 0, 2880)) << "length";
    EXPECT_TRUE(holds(run, p, 0, 1080)) << "height";
    EXPECT_TRUE(holds(run, p, 2, 0x00B40001u)) << "first channel's size word";
    EXPECT_TRUE(holds(run, p, 7, 0x00B40001u)) << "second channel's size word";
    EXPECT_TRUE(holds(run, p, 2, 0x800u) || holds(run, p, 3, 0x800u)) << "word 3 of port 11";
    EXPECT_TRUE(holds(run, p, 7, 1u) || holds(run, p, 8, 1u)) << "word 3 of channel 0";
    EXPECT_EQ(at(run, p, 9), 0u) << "flag word";
}

TEST_F(FmtStream, NarrowFragmentsAndMissingRecordsWriteNothing)
{
    group_fixture f(device_group({}, 12));
    const auto args = program15();
    const terminal_view view = lay_out(f, ka_qmz_program_control_init_fmtstream_module, &args);
    for (const auto &[name, width, status] :
         std::vector<std::tuple<const char *, uint32_t, int32_t>>{{"narrow", 31, 1}, {"no width", 0, 1}})
    {
        SCOPED_TRACE(name);
        const user_records user = size_record(width, 1080);
        const direct_run run = encode_direct(f, ka_qmz_program_control_init_fmtstream_module, &args, 0, user.get());
        EXPECT_EQ(run.status, status);
        EXPECT_TRUE(untouched(run, 0, view.stride));
    }
    const direct_run none = encode_direct(f, ka_qmz_program_control_init_fmtstream_module, &args, 0, nullptr);
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(untouched(none, 0, view.stride));
}

// A block of two channels takes both channels' sections; only the first is written, so the second's bytes are
// what the walker cleared the block to.
TEST_F(FmtStream, ASecondChannelIsTakenButNotWritten)
{
    group_fixture f(device_group({}, 14));
    const auto args = program15(2);
    const terminal_view view = lay_out(f, ka_qmz_program_control_init_fmtstream_module, &args);
    const process_view &p = view.processes[0];
    ASSERT_EQ(p.filled, 12);
    EXPECT_EQ(view.stride, 628u + p.sections[4].size + p.sections[5].size);
    const user_records user = size_record(1920, 1080);
    const direct_run run = encode_direct(f, ka_qmz_program_control_init_fmtstream_module, &args, 0, user.get());
    ASSERT_TRUE(confined(run, view));
    EXPECT_TRUE(untouched(run, section_offset(p, 4), p.sections[4].size + p.sections[5].size));

    // Through the group's encode the block is cleared first: no old bytes reach the firmware.
    uint32_t size = 0;
    ASSERT_EQ(ka_qmz_program_control_init_payload_size(f.group(), &size), 0);
    std::vector<uint8_t> block(size, 0xEE);
    ASSERT_EQ(ka_qmz_program_control_init_encode_fragments(f.group(), user.get(), block.data()), 0);
    for (uint32_t i = section_offset(p, 4); i < section_offset(p, 6); ++i)
        ASSERT_EQ(block[i], 0) << "byte " << i;
}

} // namespace
