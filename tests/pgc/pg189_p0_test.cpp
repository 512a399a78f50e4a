#include "pgc_fixture.h"

#include "pgc/program_control_init_pg189_p0.h"

#include <gtest/gtest.h>

#include <vector>

using namespace pgc_test;

namespace
{

const uint32_t kBank[9] = {1, 5, 0, 2, 3, 0, 3, 3, 0};
const uint32_t kListA[2] = {5, 6};
const uint32_t kListB[2] = {15, 16};

class Pg189Program0Layout : public testing::Test
{
  protected:
    explicit Pg189Program0Layout(uint16_t controls = 27) : fixture_(group(controls))
    {
        desc = ka_qmz_program_control_init_get_process_desc(fixture_.control_terminal(), 0);
        ka_qmz_program_control_init_reset_sections(desc, 0);
    }
    static group_spec group(uint16_t controls)
    {
        group_spec s;
        s.programs = {program_spec{37, controls}};
        return s;
    }
    ka_qmz_program_control_init_control_entry control(uint32_t i) const
    {
        return ka_qmz_program_control_init_read_control_entry(
            ka_qmz_program_control_init_process_get_control_entry(desc, i));
    }
    std::vector<uint32_t> entry(uint32_t i) const
    {
        const auto e = control(i);
        return {e.kind, e.device, e.index, e.part, e.value, e.mask, e.terminal_id};
    }
    bool zero_from(uint32_t first, uint32_t end) const
    {
        for (uint32_t i = first; i < end; ++i)
            if (entry(i) != std::vector<uint32_t>(7, 0))
                return false;
        return true;
    }
    int32_t controls(bool t4, bool t6)
    {
        return ka_qmz_program_control_init_pg189_p0_control_entries(desc, kBank, 26, t4, t6, 4, 5, 6, 7, kListA, kListB,
                                                                    2);
    }

    group_fixture fixture_;
    ka_qmz_program_control_init_process_desc *desc = nullptr;
};

TEST_F(Pg189Program0Layout, SectionsAndSizes)
{
    ASSERT_EQ(ka_qmz_program_control_init_pg189_p0_add_sections(desc, kBank, kListA, kListB, 2), 0);
    EXPECT_EQ(ka_qmz_program_control_init_process_get_filled(desc), 33);
    EXPECT_EQ(ka_qmz_program_control_init_process_sections_total(desc), 2848u);
    EXPECT_EQ(ka_qmz_program_control_init_get_process_size(kBank, 2), 2848u);
    uint32_t sections = 0, index = 0;
    ASSERT_EQ(ka_qmz_program_control_init_get_sizes(&sections, &index, kBank, 2), 0);
    EXPECT_EQ(sections, 33u);
    EXPECT_EQ(index, 26u);
    EXPECT_EQ(ka_qmz_program_control_init_get_sizes(nullptr, &index, kBank, 2), -1);

    struct expected
    {
        uint32_t at;
        uint8_t kind, device, index, part;
        uint16_t size;
    };
    const expected rows[] = {
        {0, 5, 0, 0, 0, 316},  {1, 6, 2, 0, 0, 48},  {5, 6, 2, 2, 8, 12},   {6, 4, 1, 0, 1, 88},
        {10, 4, 1, 0, 5, 176}, {11, 16, 0, 5, 0, 4}, {17, 16, 1, 15, 0, 4}, {22, 16, 1, 16, 2, 4},
        {23, 6, 1, 0, 0, 80},  {27, 6, 1, 3, 8, 12}, {28, 6, 3, 0, 4, 192}, {32, 6, 3, 1, 8, 12},
    };
    for (const expected &r : rows)
    {
        const auto e = ka_qmz_program_control_init_read_section(ka_qmz_program_control_init_get_entry(desc, r.at));
        EXPECT_EQ((std::vector<uint32_t>{e.kind, e.device, e.index, e.part, e.size}),
                  (std::vector<uint32_t>{r.kind, r.device, r.index, r.part, r.size}))
            << r.at;
    }
    EXPECT_EQ(ka_qmz_program_control_init_pg189_p0_add_sections(nullptr, kBank, kListA, kListB, 2), 0);
    EXPECT_EQ(ka_qmz_program_control_init_get_fixed_size_316(), 316u);
    EXPECT_EQ(ka_qmz_program_control_init_control_block_part_size(0), 316u);
    EXPECT_EQ(ka_qmz_program_control_init_control_block_part_size(1), 0u);
}

TEST_F(Pg189Program0Layout, ControlEntriesWithBothFrames)
{
    ASSERT_EQ(controls(true, true), 0);
    EXPECT_EQ(entry(0), (std::vector<uint32_t>{6, 1, 0, 0, 0, 7, 4}));
    EXPECT_EQ(entry(1), (std::vector<uint32_t>{6, 1, 0, 1, 1, 7, 4}));
    EXPECT_EQ(entry(2), (std::vector<uint32_t>{6, 1, 1, 0, 0, 7, 5}));
    EXPECT_EQ(entry(3), (std::vector<uint32_t>{16, 0, 5, 3, 0, 7, 4}));
    EXPECT_EQ(entry(10), (std::vector<uint32_t>{16, 0, 6, 6, 1, 7, 4}));
    EXPECT_EQ(entry(11), (std::vector<uint32_t>{6, 2, 0, 1, 0, 7, 6}));
    EXPECT_EQ(entry(13), (std::vector<uint32_t>{6, 2, 2, 1, 0, 7, 7}));
    EXPECT_EQ(entry(21), (std::vector<uint32_t>{16, 1, 16, 6, 1, 7, 6}));
    EXPECT_EQ(entry(22), (std::vector<uint32_t>{5, 0, 0, 1, 0, 7, 4}));
    EXPECT_EQ(entry(23), (std::vector<uint32_t>{5, 0, 0, 0, 0, 7, 6}));
    EXPECT_TRUE(zero_from(24, 26));
}

TEST_F(Pg189Program0Layout, ControlEntriesWithoutFrames)
{
    ASSERT_EQ(controls(false, true), 0);
    EXPECT_EQ(entry(0), (std::vector<uint32_t>{6, 2, 0, 1, 0, 7, 6}));
    EXPECT_EQ(entry(11), (std::vector<uint32_t>{5, 0, 0, 1, 0, 7, 4}));
    EXPECT_TRUE(zero_from(13, 26));

    ASSERT_EQ(controls(false, false), 0);
    EXPECT_EQ(entry(0), (std::vector<uint32_t>{5, 0, 0, 1, 0, 7, 4}));
    EXPECT_EQ(entry(1), (std::vector<uint32_t>{5, 0, 0, 0, 0, 7, 6}));
    EXPECT_TRUE(zero_from(2, 26));
}

class Pg189Program0SmallManifest : public Pg189Program0Layout
{
  protected:
    Pg189Program0SmallManifest() : Pg189Program0Layout(26)
    {
    }
};

TEST_F(Pg189Program0SmallManifest, RefusesAListWithoutRoomForEntry26)
{
    EXPECT_EQ(controls(true, true), 1);
    EXPECT_EQ(ka_qmz_program_control_init_pg189_p0_control_entries(nullptr, kBank, 26, true, true, 4, 5, 6, 7, kListA,
                                                                   kListB, 2),
              1);
}

} // namespace
