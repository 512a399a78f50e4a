#include "pgc_fixture.h"
#include "pgc_terminal_reader.h"

#include "pgc/program_control_init_handlers.h"
#include "pgc/program_control_init_pg10005.h"
#include "pgc/program_control_init_recdev.h"
#include "pgc/program_control_init_user_params.h"
#include "sim/psys/sim_psys_manifests.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace pgc_test;

namespace
{

group_spec pg10005_spec(uint32_t extra_programs = 0)
{
    group_spec group;
    group.id = 10005;
    group.programs = {program_spec{53, 23}};
    for (uint32_t p = 0; p < extra_programs; ++p)
        group.programs.push_back(program_spec{4, 0});
    for (uint32_t t = 0; t < 2; ++t)
    {
        terminal_spec term = data_terminal(t == 0 ? orvex::sim::kPsysFormatRaw10Grbg : orvex::sim::kPsysFormatYuv420);
        term.width = 1920;
        term.height = 1080;
        term.stride = 4096;
        term.bits = t == 0 ? 10 : 8;
        group.terminals.push_back(term);
    }
    return group;
}

// The key-42 marker record, section 1, as the parameter side writes it.
struct marker_block
{
    explicit marker_block(uint32_t size = 8, uint32_t second = KA_QMZ_PROGRAM_CONTROL_INIT_PG10005_MARKER1)
    {
        sizes[0] = 4;
        sizes[1] = size;
        const ka_qmz_program_control_init_user_kernel_desc kernels[1] = {{42, 2, sizes}};
        block.assign(ka_qmz_program_control_init_user_params_size_of(kernels, 1), 0);
        EXPECT_EQ(ka_qmz_program_control_init_user_params_build(block.data(), block.size(), kernels, 1, 1), 0);
        data.assign(ka_qmz_program_control_init_user_params_data_size(kernels, 1, 1) + 8, 0);
        EXPECT_EQ(ka_qmz_program_control_init_user_params_set_data(block.data(), data.data(), data.size()), 0);
        uint32_t found = 0;
        auto *record = static_cast<uint8_t *>(
            const_cast<void *>(ka_qmz_program_control_init_find_entry(block.data(), 42, 1, 0, &found)));
        if (record != nullptr && found >= 8)
        {
            const uint32_t words[2] = {KA_QMZ_PROGRAM_CONTROL_INIT_PG10005_MARKER0, second};
            std::memcpy(record, words, 8);
        }
    }
    uint32_t sizes[2];
    std::vector<uint8_t> block, data;
};

uint32_t word_at(const std::vector<uint8_t> &b, uint32_t offset)
{
    uint32_t w = 0;
    std::memcpy(&w, b.data() + offset, 4);
    return w;
}

class Pg10005 : public testing::Test
{
  protected:
    void SetUp() override
    {
        ka_qmz_program_control_init_register_handlers();
    }
    static uint32_t setup(const group_fixture &f)
    {
        return ka_qmz_program_control_init_setup(f.group(), f.control_terminal());
    }
    static int32_t encode(const group_fixture &f, const void *user, std::vector<uint8_t> &out)
    {
        return static_cast<int32_t>(
            ka_qmz_program_control_init_pg10005_encode_fragment(f.group(), user, out.data(), 0));
    }
};

TEST_F(Pg10005, StrideLayoutAndEncode)
{
    group_fixture f(pg10005_spec());
    ASSERT_EQ(setup(f), 0u);
    const terminal_view view = read_terminal(f.group());
    EXPECT_EQ(view.stride, 3848u);
    EXPECT_TRUE(sections_tile_stride(view));
    const process_view &p0 = view.processes.front();
    EXPECT_EQ(p0.filled, 53);
    EXPECT_EQ(p0.device_id, 768);
    EXPECT_EQ(p0.attribute, 4);
    ASSERT_EQ(p0.controls.size(), 23u);
    for (uint32_t j = 0; j < 3; ++j)
    {
        const auto &c = p0.controls[20 + j];
        EXPECT_EQ((std::vector<uint32_t>{c.kind, c.device, c.index, c.part, c.value, c.mask, c.terminal_id}),
                  (std::vector<uint32_t>{6, 2, j, 1, j, 7, 1}))
            << j;
    }

    for (const bool with_marker : {false, true})
    {
        SCOPED_TRACE(with_marker);
        marker_block marker;
        std::vector<uint8_t> out(view.stride + 64, 0xA5);
        ASSERT_EQ(encode(f, with_marker ? marker.block.data() : nullptr, out), 0);
        for (uint32_t i = view.stride; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xA5) << "byte " << i << " past the stride";
        // Plane addresses: the request block's ports 32 to 34; a = 0 in the first format record.
        EXPECT_EQ(word_at(out, section_offset(p0, 2) + 24), 0x3350200u);
        EXPECT_EQ(word_at(out, section_offset(p0, 6) + 24), 0x3350220u);
        EXPECT_EQ(word_at(out, section_offset(p0, 1)) >> 16, 0u);
        EXPECT_EQ(word_at(out, section_offset(p0, 2) + 12), 1u) << "b = 1";
    }
}

TEST_F(Pg10005, ConfigurationFromTheFrame)
{
    ka_qmz_program_control_init_frame_desc frame{};
    frame.fragment_width = 1000;
    frame.fragment_height = 500;
    uint32_t config[14];
    ka_qmz_program_control_init_pg10005_make_config(config, frame);
    EXPECT_EQ(config[10], 1024u);
    EXPECT_EQ(config[11], 512u);
    EXPECT_EQ(ka_qmz_program_control_init_validate_config(config, sizeof(config)), 0);
    frame.fragment_width = 1024;
    frame.fragment_height = 32;
    ka_qmz_program_control_init_pg10005_make_config(config, frame);
    EXPECT_EQ(config[10], 1024u);
    EXPECT_EQ(config[11], 32u);
}

TEST_F(Pg10005, MarkerRecordIsChecked)
{
    group_fixture f(pg10005_spec());
    ASSERT_EQ(setup(f), 0u);
    const terminal_view view = read_terminal(f.group());
    const marker_block twelve(12), wrong(8, 0);
    for (const marker_block *m : {&twelve, &wrong})
    {
        std::vector<uint8_t> out(view.stride, 0xA5);
        EXPECT_EQ(encode(f, m->block.data(), out), 1);
        for (uint8_t b : out)
            ASSERT_EQ(b, 0xA5) << "nothing written";
    }
}

TEST_F(Pg10005, SecondProgramFailsSizeAndSetup)
{
    group_fixture f(pg10005_spec(1));
    uint32_t size = 0;
    EXPECT_EQ(ka_qmz_program_control_init_pg10005_get_size(f.group(), &size), 1u);
    EXPECT_EQ(size, 3848u);
    EXPECT_EQ(setup(f), 1u);
    EXPECT_EQ(ka_qmz_program_control_init_payload_size(f.group(), &size), 1u);
}

TEST_F(Pg10005, ThreePlaneSectionsAlone)
{
    group_fixture f(pg10005_spec());
    ka_qmz_program_control_init_process_desc *desc =
        ka_qmz_program_control_init_get_process_desc(f.control_terminal(), 0);
    ka_qmz_program_control_init_reset_sections(desc, 0);
    EXPECT_EQ(ka_qmz_program_control_init_pg10005_p0_add_sections(desc), 996u);
    EXPECT_EQ(ka_qmz_program_control_init_process_get_filled(desc), 22);
    EXPECT_EQ(ka_qmz_program_control_init_pg10005_p0_bank_section_size(2, 3, 1), 96u);
}

} // namespace
