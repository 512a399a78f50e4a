#include "pgc_device_harness.h"

#include "pgc/program_control_init_stream.h"

using namespace pgc_test;

namespace
{

class StreamDevice : public DeviceModule
{
  protected:
    // Terminal 0 unused by the module; terminals 1 to 3 are the instances' terminals.
    static std::vector<terminal_spec> terminals(uint32_t format, uint8_t flag, uint8_t bits = 8)
    {
        std::vector<terminal_spec> t;
        for (int i = 0; i < 4; ++i)
        {
            terminal_spec s = sized_terminal(format, 1920, 1080, 4096);
            s.format_flag = flag;
            s.bits = bits;
            t.push_back(s);
        }
        return t;
    }
    static ka_qmz_program_control_init_stream_args args_of(uint32_t instance)
    {
        return {static_cast<uint8_t>(instance + 1), instance, static_cast<uint16_t>(5 + 6 * instance), true};
    }
};

struct layout_case
{
    uint32_t instance;
    uint8_t flag;
    uint32_t size;
    uint8_t sections;
    uint16_t controls;
};

TEST_F(StreamDevice, InstanceLayoutsSizesAndEntries)
{
    const layout_case cases[] = {
        {0, 0, 916, 11, 13},  {0, 1, 940, 17, 13}, {1, 0, 1064, 13, 12},
        {1, 1, 1088, 19, 12}, {2, 0, 1064, 13, 4}, {2, 1, 1064, 13, 4},
    };
    for (const layout_case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "instance " << c.instance << " flag " << int(c.flag));
        const auto args = args_of(c.instance);
        group_fixture f(device_group(terminals(5, c.flag), c.sections, c.controls));
        const terminal_view view = lay_out(f, ka_qmz_program_control_init_stream_module, &args);
        EXPECT_EQ(view.stride, c.size);
        EXPECT_EQ(ka_qmz_program_control_init_stream_payload_size(
                      c.instance, c.flag, 2, 6, ka_qmz_program_control_init_stream_block_a(c.instance),
                      ka_qmz_program_control_init_stream_block_b(c.instance)),
                  c.size);
        ASSERT_EQ(view.processes.size(), 1u);
        const process_view &p = view.processes[0];
        EXPECT_EQ(p.filled, c.sections);
        // Bank sections: index is the first entry, compact parts 0-3, then the part-8 record.
        const uint32_t bank = c.instance == 0 ? 6 : 8;
        for (uint32_t b = 0; b < 4; ++b)
        {
            EXPECT_EQ(p.sections[bank + b].kind, 6);
            EXPECT_EQ(p.sections[bank + b].index, args.first_entry);
            EXPECT_EQ(p.sections[bank + b].part, b);
        }
        EXPECT_EQ(p.sections[bank + 4].part, 8);
        EXPECT_EQ(p.sections[bank + 4].index, 3 + c.instance);
        EXPECT_EQ(p.sections[bank + 4].size, 12);
        if (c.sections > bank + 5)
        {
            EXPECT_EQ(p.sections[bank + 5].kind, 16);
            EXPECT_EQ(p.sections[bank + 5].index, 18 + 3 * c.instance);
            EXPECT_EQ(p.sections[bank + 8].index, 19 + 3 * c.instance);
        }
        EXPECT_EQ(p.controls[3].value, 4 + c.instance);
        if (c.instance != 2)
        {
            const ka_qmz_program_control_init_control_entry &last = p.controls[c.controls - 1];
            EXPECT_EQ(last.kind, c.flag != 0 ? 16 : KA_QMZ_PROGRAM_CONTROL_INIT_EMPTY_KIND);
            EXPECT_EQ(last.mask, c.flag != 0 ? 7 : 0);
            EXPECT_EQ(last.terminal_id, c.flag != 0 ? c.instance + 1 : 0);
        }
    }
}

TEST_F(StreamDevice, TooSmallCapacityFailsSetUp)
{
    const auto args = args_of(0);
    group_fixture sections(device_group(terminals(5, 0), 10, 13));
    use(ka_qmz_program_control_init_stream_module, &args);
    EXPECT_EQ(ka_qmz_program_control_init_setup(sections.group(), sections.control_terminal()), 1);
    group_fixture controls(device_group(terminals(5, 0), 11, 12));
    EXPECT_EQ(ka_qmz_program_control_init_setup(controls.group(), controls.control_terminal()), 1);
}

TEST_F(StreamDevice, PlaneCountValues)
{
    struct plane_case
    {
        uint32_t format;
        uint16_t v1, v2, v4;
    };
    // Formats 14, 5 and 3 carry one, two and three planes.
    const plane_case cases[] = {{14, 0, 0, 0}, {5, 1, 1, 1}, {3, 1, 2, 2}};
    for (const plane_case &c : cases)
    {
        SCOPED_TRACE(c.format);
        group_fixture f(device_group(terminals(c.format, 0), 11, 13));
        const auto args = args_of(0);
        const terminal_view view = lay_out(f, ka_qmz_program_control_init_stream_module, &args);
        EXPECT_EQ(view.processes[0].controls[1].value, c.v1);
        EXPECT_EQ(view.processes[0].controls[2].value, c.v2);
        EXPECT_EQ(view.processes[0].controls[4].value, c.v4);
    }
}

TEST_F(StreamDevice, TrailingEntriesFollowPlanesAndFormat)
{
    ka_qmz_program_control_init_control_entry e[8];
    const uint32_t *ids = ka_qmz_program_control_init_stream_ids(0);
    EXPECT_EQ(ka_qmz_program_control_init_stream_frame_entries(e, 1, 3, ids, 14, 1), 8u);
    EXPECT_EQ(e[4].value, 0) << "format 14 counts one plane";
    EXPECT_EQ(e[4].index, 19);
    EXPECT_EQ(e[7].part, 6);
    ka_qmz_program_control_init_stream_frame_entries(e, 1, 3, ids, 3, 1);
    EXPECT_EQ(e[4].value, 1);
    EXPECT_EQ(ka_qmz_program_control_init_stream_bank_section_size(2, 6, 5), 768u);
    EXPECT_EQ(ka_qmz_program_control_init_stream_bank_section_size(2, 6, 8), 12u);
    EXPECT_EQ(ka_qmz_program_control_init_stream_bank_section_size(2, 6, 9), 0u);
}

} // namespace
