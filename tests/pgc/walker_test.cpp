#include "pgc_fixture.h"
#include "pgc_terminal_reader.h"

#include "pgc/program_control_init_handlers.h"
#include "pgc/program_control_init_user_params.h"
#include "pgc/program_control_init_walker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace pgc_test;

namespace
{

constexpr uint32_t kTestGroup = 250;

// ---- A test-only group: two modules, a module-less program and a format test -------------------------------

struct stream_args
{
    uint8_t terminal_id;
    uint8_t extra_sections;
};

constexpr uint32_t kFlag = 1;

int32_t stream_prepare(ka_qmz_program_control_init_walk &walk)
{
    const auto *args = static_cast<const stream_args *>(walk.args);
    ka_qmz_program_control_init_frame_desc frame{};
    const uint32_t fragment = walk.phase == KA_QMZ_PROGRAM_CONTROL_INIT_ENCODE ? walk.fragment : 0;
    if (ka_qmz_program_control_init_fill_frame_desc(&frame, walk.group, args->terminal_id, fragment) != 0)
        return -1;
    walk.flags = frame.format_bytes[2] != 0 ? kFlag : 0;
    walk.values[0] = frame.plane_count;
    return 0;
}

void extra_sections(const ka_qmz_program_control_init_section_row &row, const ka_qmz_program_control_init_walk &walk,
                    ka_qmz_program_control_init_section_sink &sink)
{
    const auto *args = static_cast<const stream_args *>(walk.args);
    for (uint8_t j = 0; j < args->extra_sections; ++j)
        ka_qmz_program_control_init_emit_section(sink, row.kind, row.device, j, row.part, row.size, row.mask);
}

void plane_entry(const ka_qmz_program_control_init_control_row &row, const ka_qmz_program_control_init_walk &walk,
                 ka_qmz_program_control_init_control_sink &sink)
{
    ka_qmz_program_control_init_control_entry e = row.entry;
    e.value = static_cast<uint16_t>(std::min<uint32_t>(row.entry.value, walk.values[0] - 1));
    e.terminal_id = static_cast<const stream_args *>(walk.args)->terminal_id;
    ka_qmz_program_control_init_emit_control(sink, e);
}

// Each section's bytes: (program index << 4 | section + 1), then the fragment index in the first two.
int32_t write_pattern(ka_qmz_program_control_init_walk &walk, const ka_qmz_program_control_init_cursor &sub)
{
    for (uint32_t n = 0; n < sub.sections_left; ++n)
    {
        uint8_t *at = walk.fragment_block + ka_qmz_program_control_init_sections_size(&sub, n);
        const uint32_t size = ka_qmz_program_control_init_get_section_size(&sub, n);
        std::memset(at, (walk.program_index << 4) | (n + 1), size);
        if (size >= 2)
            std::memcpy(at, &walk.fragment, 2);
    }
    return 0;
}

const ka_qmz_program_control_init_section_row kStreamSections[] = {
    {2, 0, 0, 0, 8, 7, 0, nullptr},         {2, 0, 0, 1, 232, 7, 0, nullptr},
    {2, 0, 0, 2, 140, 7, kFlag, nullptr}, // no step writes it
    {16, 1, 0, 3, 4, 7, 0, extra_sections}, {6, 2, 5, 8, 12, 7, 0, nullptr},
};
const ka_qmz_program_control_init_control_row kStreamControls[] = {
    {{2, 0, 0, 0, 0, 7, 0}, 0, plane_entry},
    {{2, 0, 0, 0, 2, 7, 0}, 0, plane_entry},
    {{KA_QMZ_PROGRAM_CONTROL_INIT_EMPTY_KIND, 0, 0, 0, 0, 0, 0}, 0, nullptr},
};
const ka_qmz_program_control_init_encode_step kStreamSteps[] = {{0, 2, write_pattern}, {3, 2, write_pattern}};
const ka_qmz_program_control_init_module kStream = {kStreamSections,
                                                    5,
                                                    kStreamControls,
                                                    3,
                                                    kStreamSteps,
                                                    2,
                                                    stream_prepare,
                                                    KA_QMZ_PROGRAM_CONTROL_INIT_INFO_LAYOUT,
                                                    1,
                                                    0x200};

const ka_qmz_program_control_init_section_row kSingleSections[] = {{1, 9, 0, 0, 20, 0, 0, nullptr}};
const ka_qmz_program_control_init_encode_step kSingleSteps[] = {{0, 1, write_pattern}};
const ka_qmz_program_control_init_module kSingle = {
    kSingleSections, 1, nullptr, 0, kSingleSteps, 1, nullptr, KA_QMZ_PROGRAM_CONTROL_INIT_INFO_ENCODE, 1, 0x109};

constexpr stream_args kProgram0{0, 2};
constexpr stream_args kProgram1{1, 0};
const ka_qmz_program_control_init_group_row kRows[] = {
    {0, {}, &kStream, &kProgram0},
    {1, {1ull << 3, 1, 0}, &kSingle, nullptr},
    {1, {0x800A00000000001ull, 1, 5}, &kStream, &kProgram1}, // formats 5, 50, 52 and 64
    {2, {}, nullptr, nullptr},
};
constexpr ka_qmz_program_control_init_group kGroup = {kRows, 4, false, nullptr};
constexpr ka_qmz_program_control_init_group kStrictGroup = {kRows, 4, true, nullptr};
using handlers = ka_qmz_program_control_init_group_handlers<kGroup>;
using strict_handlers = ka_qmz_program_control_init_group_handlers<kStrictGroup>;

const ka_qmz_program_control_init_handler kTable[] = {
    {kTestGroup, 0, handlers::init_sections, handlers::encode_fragment, handlers::get_size},
    {kTestGroup + 1, 0, strict_handlers::init_sections, strict_handlers::encode_fragment, strict_handlers::get_size},
    {0, 0, nullptr, nullptr, nullptr},
};

// Stream sizes: 8 + 232 + 4 x extra + 12, plus 140 with the format flag; the single module 20.
constexpr uint32_t kProgram0Size = 8 + 232 + 8 + 12;

// Programs 0 to 3; terminal 0 (format 5) feeds program 0, terminal 1 (format 3 by default) program 1.
group_spec four_programs(uint32_t format1 = 3, uint16_t fragments = 2)
{
    group_spec s;
    s.id = kTestGroup;
    s.programs = {program_spec{8, 3}, program_spec{4, 3}, program_spec{2, 0}, program_spec{1, 0}};
    s.terminals = {data_terminal(5, 0), data_terminal(format1, 1)};
    s.fragments = fragments;
    return s;
}

class Walker : public testing::Test
{
  protected:
    void SetUp() override
    {
        ka_qmz_program_control_init_set_handler_table(kTable, 3);
    }
    void TearDown() override
    {
        ka_qmz_program_control_init_register_handlers();
    }

    static uint32_t stride_of(ka_qmz_terminal *terminal)
    {
        return ka_qmz_bytes::load<uint32_t>(terminal,
                                            offsetof(ka_qmz_program_control_init_terminal, fragment_payload_size));
    }
};

TEST_F(Walker, SetupSizeAndTwoFragments)
{
    group_fixture f(four_programs());
    ka_qmz_process_group *g = f.group();
    ASSERT_EQ(ka_qmz_program_control_init_setup(g, f.control_terminal()), 0);
    const terminal_view view = read_terminal(g);
    EXPECT_EQ(view.stride, kProgram0Size + 20);
    EXPECT_TRUE(sections_tile_stride(view));
    ASSERT_EQ(view.processes.size(), 4u);

    const process_view &p0 = view.processes[0];
    EXPECT_EQ(p0.filled, 5) << "without the format flag";
    EXPECT_EQ(p0.device_id, 0x200) << "set while laying out";
    const ka_qmz_program_control_init_section_entry extra = p0.sections[3]; // the rule's second section
    EXPECT_EQ(extra.kind, 16);
    EXPECT_EQ(extra.device, 1);
    EXPECT_EQ(extra.index, 1);
    EXPECT_EQ(extra.size, 4);
    // Terminal 0 has format 5, two planes: min(0, 1) and min(2, 1).
    EXPECT_EQ(p0.controls[0].terminal_id, 0);
    EXPECT_EQ(p0.controls[1].value, 1);
    EXPECT_EQ(p0.controls[2].kind, KA_QMZ_PROGRAM_CONTROL_INIT_EMPTY_KIND);
    EXPECT_EQ(p0.controls[2].mask, 0);

    const process_view &p1 = view.processes[1];
    EXPECT_EQ(p1.base_offset, kProgram0Size);
    EXPECT_EQ(p1.filled, 1);
    EXPECT_EQ(p1.sections[0].mask, 7) << "mask 0 in a row stands for 7";
    EXPECT_EQ(p1.device_id, 0) << "set after encoding";

    uint32_t size = 0;
    ASSERT_EQ(ka_qmz_program_control_init_payload_size(g, &size), 0);
    ASSERT_EQ(size, 2 * view.stride);
    std::vector<uint8_t> payload(size, 0xEE);
    ASSERT_EQ(ka_qmz_program_control_init_encode_fragments(g, nullptr, payload.data()), 0);
    EXPECT_EQ(read_terminal(g).processes[1].device_id, 0x109);

    for (uint16_t fragment = 0; fragment < 2; ++fragment)
    {
        SCOPED_TRACE(fragment);
        const uint8_t *block = payload.data() + fragment * view.stride;
        for (const process_view &p : {p0, p1})
        {
            uint32_t n = 0;
            for (uint32_t i = 0; i < p.filled; ++i)
            {
                const uint32_t at = section_offset(p, i);
                uint16_t written = 0;
                std::memcpy(&written, block + at, 2);
                EXPECT_EQ(written, fragment) << "program " << int(p.program_index) << " section " << i;
                // A step numbers the sections of its own sub-cursor.
                n = (p.program_index == 0 && i == 2) ? 0 : n;
                EXPECT_EQ(block[at + p.sections[i].size - 1], (p.program_index << 4) | (n + 1))
                    << "program " << int(p.program_index) << " section " << i;
                ++n;
            }
        }
    }
}

TEST_F(Walker, UnwrittenSectionsReachTheFirmwareCleared)
{
    group_spec s = four_programs();
    s.terminals[0].format_flag = 1;
    group_fixture f(s);
    ASSERT_EQ(ka_qmz_program_control_init_setup(f.group(), f.control_terminal()), 0);
    const terminal_view view = read_terminal(f.group());
    EXPECT_EQ(view.stride, kProgram0Size + 140 + 20);
    EXPECT_TRUE(sections_tile_stride(view));
    std::vector<uint8_t> payload(2 * view.stride, 0xEE);
    ASSERT_EQ(ka_qmz_program_control_init_encode_fragments(f.group(), nullptr, payload.data()), 0);
    const uint32_t flagged = section_offset(view.processes[0], 2);
    EXPECT_EQ(view.processes[0].sections[2].size, 140);
    EXPECT_TRUE(
        std::all_of(payload.begin() + flagged, payload.begin() + flagged + 140, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(payload.begin() + view.stride + flagged, payload.begin() + view.stride + flagged + 140,
                            [](uint8_t b) { return b == 0; }));
}

TEST_F(Walker, ASecondSetupDoesNotDependOnTheFirst)
{
    group_spec s = four_programs();
    s.terminals[0].format_flag = 1;
    group_fixture f(s);
    ASSERT_EQ(ka_qmz_program_control_init_setup(f.group(), f.control_terminal()), 0);
    EXPECT_EQ(read_terminal(f.group()).processes[0].filled, 6);
    KA_QMZ_STORE(uint8_t, f.terminal(0), ka_qmz_data_terminal, frame_descriptor.backend_attribute, 0);
    ASSERT_EQ(ka_qmz_program_control_init_setup(f.group(), f.control_terminal()), 0);
    const terminal_view view = read_terminal(f.group());
    EXPECT_EQ(view.processes[0].filled, 5);
    EXPECT_EQ(view.stride, kProgram0Size + 20);
    EXPECT_TRUE(sections_tile_stride(view)) << "the sixth entry is empty again";
}

// The edge cases of the handler skeleton, one group each.
TEST_F(Walker, SkeletonEdgeCases)
{
    struct row
    {
        const char *what;
        group_spec group;
        bool no_processes;
        uint32_t stride;
    };
    group_spec only_without_modules = four_programs();
    only_without_modules.programs[0].enabled = false;
    only_without_modules.programs[1].enabled = false;
    only_without_modules.terminals.clear();
    group_spec one_fragment = four_programs(52, 1);
    group_spec disabled_middle = four_programs();
    disabled_middle.programs[2].enabled = false;
    const row rows[] = {
        {"no processes", four_programs(), true, 0},
        {"programs without a module add nothing", only_without_modules, false, 0},
        {"format 52 picks the stream module for program 1", one_fragment, false, kProgram0Size + 252},
        {"a program the group does not use", disabled_middle, false, kProgram0Size + 20},
    };
    for (const row &r : rows)
    {
        SCOPED_TRACE(r.what);
        group_fixture f(r.group);
        if (r.no_processes)
            KA_QMZ_STORE(uint8_t, f.group(), ka_qmz_process_group, process_count, 0);
        ASSERT_EQ(ka_qmz_program_control_init_setup(f.group(), f.control_terminal()), 0);
        const terminal_view view = read_terminal(f.group());
        EXPECT_EQ(view.stride, r.stride);
        EXPECT_TRUE(sections_tile_stride(view));
        uint32_t size = 99;
        EXPECT_EQ(ka_qmz_program_control_init_payload_size(f.group(), &size), 0);
        EXPECT_EQ(size, r.stride * r.group.fragments);
        std::vector<uint8_t> payload(size + 8, 0xEE);
        EXPECT_EQ(ka_qmz_program_control_init_encode_fragments(f.group(), nullptr, payload.data()), 0);
        EXPECT_TRUE(std::all_of(payload.end() - 8, payload.end(), [](uint8_t b) { return b == 0xEE; }))
            << "nothing past the payload";
    }
}

TEST_F(Walker, LayoutFailures)
{
    struct row
    {
        const char *what;
        group_spec group;
        int32_t status;
    };
    group_spec full = four_programs();
    full.programs[0].capacity = 4; // the module appends 5
    group_spec no_controls = four_programs();
    no_controls.programs[0].control_count = 0;
    group_spec few_controls = four_programs();
    few_controls.programs[0].control_count = 2;
    group_spec no_capacity = four_programs();
    no_capacity.programs[2].capacity = 0;
    group_spec missing_terminal = four_programs();
    missing_terminal.terminals[0].program = 1; // program 0's terminal 0 is there, but not a data terminal of it
    missing_terminal.terminals[0].type = KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN;
    const row rows[] = {
        {"sections past the capacity", full, 1},
        {"control entries without a list", no_controls, 1},
        {"control entries past the list", few_controls, 1},
        {"a process without section capacity", no_capacity, 1},
        {"unsupported format of terminal 1", four_programs(47), -1},
        {"the module's terminal is not a data terminal", missing_terminal, -1},
    };
    for (const row &r : rows)
    {
        SCOPED_TRACE(r.what);
        group_fixture f(r.group);
        ka_qmz_terminal *t = f.control_terminal();
        const std::vector<uint8_t> before(reinterpret_cast<uint8_t *>(t),
                                          reinterpret_cast<uint8_t *>(t) + ka_qmz_terminal_get_size(t));
        EXPECT_EQ(ka_qmz_program_control_init_setup(f.group(), t), r.status);
        if (r.status == 1 && r.group.programs[0].capacity == 4)
        {
            EXPECT_EQ(0, std::memcmp(before.data() + 40 + 64 + 8 * 4, reinterpret_cast<uint8_t *>(t) + 40 + 64 + 8 * 4,
                                     8 * 4))
                << "program 1's entries are untouched";
        }
    }
}

// A layout whose running offset passes 65,535 would wrap the 16-bit base and cursor offsets.
TEST_F(Walker, LayoutPastTheSixteenBitOffsetsFails)
{
    static const ka_qmz_program_control_init_section_row big[] = {{3, 0, 0, 0, 40000, 7, 0, nullptr}};
    static const ka_qmz_program_control_init_module module = {
        big, 1, nullptr, 0, nullptr, 0, nullptr, KA_QMZ_PROGRAM_CONTROL_INIT_INFO_NONE};
    static const ka_qmz_program_control_init_group_row rows[] = {{0, {}, &module, nullptr}, {1, {}, &module, nullptr}};
    static const ka_qmz_program_control_init_group wide = {rows, 2, false, nullptr};
    using wide_handlers = ka_qmz_program_control_init_group_handlers<wide>;
    const ka_qmz_program_control_init_handler table[] = {
        {kTestGroup, 0, wide_handlers::init_sections, wide_handlers::encode_fragment, wide_handlers::get_size},
        {0, 0, nullptr, nullptr, nullptr}};
    ka_qmz_program_control_init_set_handler_table(table, 2);
    group_spec s;
    s.id = kTestGroup;
    s.programs = {program_spec{1, 0}, program_spec{1, 0}};
    group_fixture two(s);
    EXPECT_EQ(ka_qmz_program_control_init_setup(two.group(), two.control_terminal()), 1);
    s.programs.pop_back();
    group_fixture one(s);
    EXPECT_EQ(ka_qmz_program_control_init_setup(one.group(), one.control_terminal()), 0);
    EXPECT_EQ(stride_of(one.control_terminal()), 40000u);
}

TEST_F(Walker, UnsupportedFormatAddsNothingToTheSize)
{
    group_fixture f(four_programs(47));
    uint32_t size = 0;
    EXPECT_EQ(ka_qmz_program_control_init_payload_size(f.group(), &size), 0);
    EXPECT_EQ(size, 2 * kProgram0Size);
    std::vector<uint8_t> payload(size);
    EXPECT_EQ(ka_qmz_program_control_init_encode_fragments(f.group(), nullptr, payload.data()), -1);
}

TEST_F(Walker, GroupsThatRefuseUnlistedPrograms)
{
    group_spec s = four_programs();
    s.id = kTestGroup + 1;
    group_fixture f(s);
    uint32_t size = 0;
    EXPECT_EQ(kTable[1].get_size(f.group(), &size), 1u) << "program 3 has no row";
    EXPECT_EQ(size, kProgram0Size + 20) << "the size is written all the same";
    EXPECT_EQ(ka_qmz_program_control_init_setup(f.group(), f.control_terminal()), 1);
    EXPECT_EQ(ka_qmz_program_control_init_payload_size(f.group(), &size), 1);
    s.programs.pop_back();
    group_fixture listed(s);
    EXPECT_EQ(ka_qmz_program_control_init_setup(listed.group(), listed.control_terminal()), 0);
}

TEST_F(Walker, AStepCanEndTheFragment)
{
    static const ka_qmz_program_control_init_encode_step ending[] = {
        {0, 1, [](ka_qmz_program_control_init_walk &walk, const ka_qmz_program_control_init_cursor &sub) {
             uint32_t size = 0;
             if (ka_qmz_program_control_init_find_entry(walk.user_params, 1, 0, walk.fragment, &size) == nullptr)
                 return KA_QMZ_PROGRAM_CONTROL_INIT_END_FRAGMENT;
             return write_pattern(walk, sub);
         }}};
    static const ka_qmz_program_control_init_module first = {
        kSingleSections, 1, nullptr, 0, ending, 1, nullptr, KA_QMZ_PROGRAM_CONTROL_INIT_INFO_NONE};
    static const ka_qmz_program_control_init_group_row rows[] = {{0, {}, &first, nullptr}, {1, {}, &kSingle, nullptr}};
    static const ka_qmz_program_control_init_group group = {rows, 2, false, nullptr};
    using ending_handlers = ka_qmz_program_control_init_group_handlers<group>;
    const ka_qmz_program_control_init_handler table[] = {
        {kTestGroup, 0, ending_handlers::init_sections, ending_handlers::encode_fragment, ending_handlers::get_size},
        {0, 0, nullptr, nullptr, nullptr}};
    ka_qmz_program_control_init_set_handler_table(table, 2);
    group_spec s;
    s.id = kTestGroup;
    s.programs = {program_spec{1, 0}, program_spec{1, 0}};
    s.fragments = 2;
    group_fixture f(s);
    ASSERT_EQ(ka_qmz_program_control_init_setup(f.group(), f.control_terminal()), 0);

    // Key 1 has a record for fragment 0 only: the record of fragment 1 leaves the data area.
    const uint32_t sizes[1] = {8};
    const ka_qmz_program_control_init_user_kernel_desc kernel[1] = {{1, 1, sizes}};
    std::vector<uint8_t> block(ka_qmz_program_control_init_user_params_size_of(kernel, 1));
    ASSERT_EQ(ka_qmz_program_control_init_user_params_build(block.data(), block.size(), kernel, 1, 2), 0);
    std::vector<uint8_t> data(16);
    ASSERT_EQ(ka_qmz_program_control_init_user_params_set_data(block.data(), data.data(), 16), 0);
    auto *section =
        const_cast<ka_qmz_program_control_init_user_section *>(ka_qmz_program_control_init_user_params_section(
            ka_qmz_program_control_init_user_params_kernel(block.data(), 0), 0));
    ka_qmz_bytes::store<uint32_t>(section, 0, 8);

    std::vector<uint8_t> payload(80, 0xEE);
    ASSERT_EQ(ka_qmz_program_control_init_encode_fragments(f.group(), block.data(), payload.data()), 0);
    EXPECT_EQ(payload[19], 0x01) << "fragment 0, program 0";
    EXPECT_EQ(payload[39], 0x11) << "fragment 0, program 1";
    EXPECT_TRUE(std::all_of(payload.begin() + 40, payload.end(), [](uint8_t b) { return b == 0; }))
        << "fragment 1 ends before either process writes";
}

TEST_F(Walker, EveryGroupHasItsRowAndAnUnknownGroupAnswersOne)
{
    ka_qmz_program_control_init_register_handlers();
    for (uint32_t id : {182u, 183u, 185u, 187u, 188u, 189u, 196u, 10005u})
        EXPECT_NE(ka_qmz_program_control_init_find_handler(id), nullptr) << id;
    // A group the table does not know gets 1 from both entry points and its size is left alone.
    for (uint32_t id : {181u, 190u})
    {
        SCOPED_TRACE(id);
        group_spec s = four_programs();
        s.id = id;
        group_fixture f(s);
        uint32_t size = 7;
        EXPECT_EQ(ka_qmz_program_control_init_setup(f.group(), f.control_terminal()), 1);
        EXPECT_EQ(ka_qmz_program_control_init_payload_size(f.group(), &size), 1);
        EXPECT_EQ(size, 7u);
    }
    EXPECT_EQ(ka_qmz_program_control_init_find_handler(0), nullptr) << "the zero row matches nothing";
}

} // namespace
