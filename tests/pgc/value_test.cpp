#include "pgc_device_harness.h"

#include "pgc/program_control_init_ctrl_device.h"
#include "pgc/program_control_init_in1p.h"
#include "pgc/program_control_init_out3p.h"
#include "pgc/program_control_init_value.h"

using namespace pgc_test;

namespace
{

class Value : public DeviceModule
{
};

TEST_F(Value, OneOnlyForFormat5)
{
    const struct
    {
        uint32_t format, word;
    } rows[] = {{5, 1}, {50, 0}, {52, 0}, {64, 0}, {3, 0}, {47, 0}};
    for (const auto &r : rows)
    {
        SCOPED_TRACE(r.format);
        group_fixture f(device_group({sized_terminal(r.format, 640, 480)}, 1));
        const ka_qmz_program_control_init_value_args args{0, 2};
        const terminal_view view = lay_out(f, ka_qmz_program_control_init_value_module, &args);
        ASSERT_EQ(view.stride, 4u);
        EXPECT_EQ(view.processes[0].sections[0].kind, 15);
        EXPECT_EQ(view.processes[0].sections[0].device, 2);
        const direct_run run = encode_direct(f, ka_qmz_program_control_init_value_module, &args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.sections_taken, 1u);
        EXPECT_EQ(word(run.block.data(), 0), r.word);
        EXPECT_TRUE(nothing_past(run, 4));
    }
    EXPECT_EQ(ka_qmz_program_control_init_value_section_size(0), 4u);
    EXPECT_EQ(ka_qmz_program_control_init_value_section_size(1), 0u);
    EXPECT_EQ(ka_qmz_program_control_init_value_payload_size(), 4u);
}

TEST_F(Value, ModulesRefuseToRunWithoutArguments)
{
    for (const ka_qmz_program_control_init_module *module :
         {&ka_qmz_program_control_init_value_module, &ka_qmz_program_control_init_in1p_module,
          &ka_qmz_program_control_init_out3p_module, &ka_qmz_program_control_init_ctrl_device_module})
    {
        group_fixture f(device_group({sized_terminal(5, 640, 480)}, 30, 15));
        use(*module, nullptr);
        EXPECT_EQ(ka_qmz_program_control_init_setup(f.group(), f.control_terminal()), 1);
    }
}

} // namespace
