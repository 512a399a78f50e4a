#include "pgc_device_harness.h"

#include "pgc/program_control_init_in1p.h"
#include "pgc/program_control_init_in3p.h"

#include <algorithm>

using namespace pgc_test;

namespace
{

class InputDevices : public DeviceModule
{
  protected:
    static std::vector<uint16_t> sizes_of(const process_view &p)
    {
        std::vector<uint16_t> sizes;
        for (uint32_t i = 0; i < p.filled; ++i)
            sizes.push_back(p.sections[i].size);
        return sizes;
    }
    // Every section of the process got at least one byte: the module wrote all it took.
    static testing::AssertionResult every_section_written(const direct_run &run, const process_view &p,
                                                          std::vector<uint32_t> blank = {})
    {
        for (uint32_t i = 0; i < p.filled; ++i)
            if (std::find(blank.begin(), blank.end(), i) == blank.end() &&
                untouched(run, section_offset(p, i), p.sections[i].size))
                return testing::AssertionFailure() << "section " << i << " was not written";
        return testing::AssertionSuccess();
    }
};

TEST_F(InputDevices, SinglePlaneFormat47)
{
    group_fixture f(device_group({sized_terminal(47, 1024, 144, 1536)}, 11, 1));
    const ka_qmz_program_control_init_in1p_args args{0, 1};
    const terminal_view view = lay_out(f, ka_qmz_program_control_init_in1p_module, &args);
    ASSERT_EQ(view.stride, 472u);
    EXPECT_EQ(ka_qmz_program_control_init_in1p_payload_size(), 472u);
    const process_view &p = view.processes[0];
    EXPECT_EQ(sizes_of(p), (std::vector<uint16_t>{24, 4, 192, 16, 32, 32, 4, 56, 32, 48, 32}));
    EXPECT_EQ(p.sections[3].kind, 6);
    EXPECT_EQ(p.sections[3].device, 1);
    EXPECT_EQ(p.sections[3].index, 17);
    EXPECT_EQ(p.sections[7].device, 5);
    EXPECT_EQ(p.sections[7].index, 3);
    EXPECT_EQ(p.sections[9].device, 4);
    EXPECT_EQ(p.sections[9].index, 2);
    EXPECT_EQ(p.device_id, 0x783);
    EXPECT_EQ(p.attribute, 1);
    const ka_qmz_program_control_init_control_entry &c = p.controls[0];
    EXPECT_EQ(c.kind, 6);
    EXPECT_EQ(c.device, 1);
    EXPECT_EQ(c.index, 17);
    EXPECT_EQ(c.part, 1);
    EXPECT_EQ(c.value, 0);
    EXPECT_EQ(c.mask, 7);
    EXPECT_EQ(c.terminal_id, 0);

    const direct_run run = encode_direct(f, ka_qmz_program_control_init_in1p_module, &args);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.sections_taken, 11u);
    EXPECT_TRUE(nothing_past(run, 472));
    EXPECT_TRUE(every_section_written(run, p));
    const uint8_t *b = run.block.data();
    EXPECT_EQ(word(b, 12), 0x3213030u) << "the format sub-device names channel 3 of kind 5";
    for (uint32_t r = 0; r < 4; ++r)
    {
        const uint32_t at = 28 + 24 * r;
        EXPECT_EQ(word(b, at + 4), 0x3200000u + 64 * r);
        EXPECT_EQ(word(b, at + 12), r < 2 ? 256u : 384u);
        EXPECT_EQ(word(b, at + 16), r < 2 ? 128u : 384u);
        EXPECT_EQ(word(b, at + 20), 27648u);
    }
}

TEST_F(InputDevices, ThreePlaneFormat3)
{
    group_fixture f(device_group({sized_terminal(3, 2048, 64, 2048)}, 19, 3));
    const ka_qmz_program_control_init_in3p_args args{0, {1, 2, 3}};
    const terminal_view view = lay_out(f, ka_qmz_program_control_init_in3p_module, &args);
    ASSERT_EQ(view.stride, 976u);
    EXPECT_EQ(ka_qmz_program_control_init_in3p_payload_size(), 976u);
    const process_view &p = view.processes[0];
    EXPECT_EQ(sizes_of(p),
              (std::vector<uint16_t>{24, 4, 192, 48, 96, 96, 12, 56, 32, 56, 32, 56, 32, 48, 32, 48, 32, 48, 32}));
    for (uint16_t k = 0; k < 3; ++k)
    {
        EXPECT_EQ(p.controls[k].index, 17 + k);
        EXPECT_EQ(p.controls[k].value, k);
        EXPECT_EQ(p.controls[k].part, 1);
        EXPECT_EQ(p.sections[7 + 2 * k].index, 3 + k);
        EXPECT_EQ(p.sections[13 + 2 * k].index, 2 + k);
    }
    EXPECT_EQ(p.device_id, 0x783);

    const direct_run run = encode_direct(f, ka_qmz_program_control_init_in3p_module, &args);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.sections_taken, 19u);
    EXPECT_TRUE(nothing_past(run, 976));
    // Only the first slot-size channel writes the size: the preambles of the other two carry no group.
    EXPECT_TRUE(every_section_written(run, p, {15, 17}));
    EXPECT_TRUE(untouched(run, section_offset(p, 15), 48));
    const uint8_t *b = run.block.data();
    EXPECT_EQ(word(b, 28 + 4), 0x3200000u);
    EXPECT_EQ(word(b, 52 + 4), 0x3200000u + 64 * 144);
    EXPECT_EQ(word(b, 76 + 4), 0x3209000u);
    EXPECT_EQ(word(b, 100 + 4), 0x320B400u);
}

// A fragment narrower than 32 spans no unit of the buffer; the slot-size channels would divide by it.
TEST_F(InputDevices, RefusedBeforeAnythingIsWritten)
{
    struct row
    {
        const char *what;
        const ka_qmz_program_control_init_module *module;
        const void *args;
        uint32_t format;
        uint16_t width;
        uint16_t capacity;
        uint16_t controls;
        int32_t status;
    };
    static const ka_qmz_program_control_init_in1p_args in1p{0, 1};
    static const ka_qmz_program_control_init_in1p_args in1p_absent{3, 1};
    static const ka_qmz_program_control_init_in3p_args in3p{0, {1, 2, 3}};
    static const ka_qmz_program_control_init_in3p_args in3p_absent{3, {1, 2, 3}};
    const row rows[] = {
        {"single plane, 31 wide", &ka_qmz_program_control_init_in1p_module, &in1p, 47, 31, 11, 1, -1},
        {"three planes, 16 wide", &ka_qmz_program_control_init_in3p_module, &in3p, 3, 16, 19, 3, -1},
        {"single plane, no such terminal", &ka_qmz_program_control_init_in1p_module, &in1p_absent, 47, 1024, 11, 1, 1},
        {"three planes, no such terminal", &ka_qmz_program_control_init_in3p_module, &in3p_absent, 3, 1024, 19, 3, 1},
    };
    for (const row &r : rows)
    {
        SCOPED_TRACE(r.what);
        group_fixture f(device_group({sized_terminal(r.format, r.width, 64)}, r.capacity, r.controls));
        use(*r.module, r.args);
        ASSERT_EQ(ka_qmz_program_control_init_setup(f.group(), f.control_terminal()), 0);
        const direct_run run = encode_direct(f, *r.module, r.args);
        EXPECT_EQ(run.status, r.status);
        EXPECT_TRUE(untouched(run, 0, static_cast<uint32_t>(run.block.size())));
        uint32_t size = 0;
        ASSERT_EQ(ka_qmz_program_control_init_payload_size(f.group(), &size), 0);
        std::vector<uint8_t> payload(size, kCanary);
        EXPECT_EQ(ka_qmz_program_control_init_encode_fragments(f.group(), nullptr, payload.data()), r.status);
    }
}

TEST_F(InputDevices, BankSectionSizes)
{
    const uint32_t one[9] = {16, 32, 32, 4, 64, 128, 128, 64, 12};
    for (uint32_t part = 0; part < 9; ++part)
    {
        EXPECT_EQ(ka_qmz_program_control_init_in1p_section_size(1, 1, part), one[part]);
        EXPECT_EQ(ka_qmz_program_control_init_in3p_section_size(1, 3, part), part == 8 ? 12 : 3 * one[part]);
    }
    EXPECT_EQ(ka_qmz_program_control_init_in1p_section_size(1, 1, 9), 0u);
    EXPECT_EQ(ka_qmz_program_control_init_in1p_add_sections(nullptr), 1);
}

} // namespace
