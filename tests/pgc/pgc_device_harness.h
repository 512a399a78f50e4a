// Runs one device module as the only program of a test group: lays it out through the walker, encodes a fragment
// either through the walker or straight into a canary-filled block, and tells which bytes the module's sections
// cover.
#pragma once

#include "pgc_fixture.h"
#include "pgc_terminal_reader.h"

#include "pgc/program_control_init_handlers.h"
#include "pgc/program_control_init_walker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace pgc_test
{

inline constexpr uint32_t kDeviceTestGroup = 250;
inline constexpr uint8_t kCanary = 0xA5;

inline ka_qmz_program_control_init_group_row g_device_rows[1];
inline constexpr ka_qmz_program_control_init_group kDeviceGroup = {g_device_rows, 1, false, nullptr};
using device_handlers = ka_qmz_program_control_init_group_handlers<kDeviceGroup>;
inline const ka_qmz_program_control_init_handler kDeviceTable[] = {
    {kDeviceTestGroup, 0, device_handlers::init_sections, device_handlers::encode_fragment, device_handlers::get_size},
    {0, 0, nullptr, nullptr, nullptr},
};

// A group whose program 0 reserves `capacity` sections and `controls` control entries, over the given terminals.
inline group_spec device_group(std::vector<terminal_spec> terminals, uint16_t capacity, uint16_t controls = 0,
                               uint16_t fragments = 1)
{
    group_spec s;
    s.id = kDeviceTestGroup;
    s.programs = {program_spec{capacity, controls}};
    s.terminals = std::move(terminals);
    s.fragments = fragments;
    return s;
}

inline terminal_spec sized_terminal(uint32_t format, uint16_t width, uint16_t height, uint32_t stride = 0)
{
    terminal_spec t = data_terminal(format, 0);
    t.width = width;
    t.height = height;
    t.stride = stride != 0 ? stride : width;
    return t;
}

class DeviceModule : public testing::Test
{
  protected:
    void SetUp() override
    {
        ka_qmz_program_control_init_set_handler_table(kDeviceTable, 2);
    }
    void TearDown() override
    {
        g_device_rows[0] = {};
        ka_qmz_program_control_init_register_handlers();
    }

    static void use(const ka_qmz_program_control_init_module &module, const void *args)
    {
        g_device_rows[0] = {0, {}, &module, args};
    }

    static ka_qmz_program_control_init_process_desc *desc_of(const group_fixture &f)
    {
        return ka_qmz_program_control_init_get_process_desc(f.control_terminal(), 0);
    }

    // Lays the group out; checks the sections tile the stride and add up to the module's own size and count.
    static terminal_view lay_out(const group_fixture &f, const ka_qmz_program_control_init_module &module,
                                 const void *args)
    {
        use(module, args);
        EXPECT_EQ(ka_qmz_program_control_init_setup(f.group(), f.control_terminal()), 0);
        terminal_view view = read_terminal(f.group());
        EXPECT_TRUE(sections_tile_stride(view));
        ka_qmz_program_control_init_walk walk{};
        walk.group = f.group();
        walk.args = args;
        walk.phase = KA_QMZ_PROGRAM_CONTROL_INIT_SIZE;
        // As the walker does while sizing: a module's rows may depend on what it derives from its terminal.
        if (module.prepare != nullptr)
            (void)module.prepare(walk);
        EXPECT_EQ(view.stride, ka_qmz_program_control_init_module_payload_size(module, walk));
        if (!view.processes.empty())
        {
            EXPECT_EQ(view.processes[0].filled, ka_qmz_program_control_init_module_section_count(module, walk));
        }
        return view;
    }

    struct direct_run
    {
        int32_t status;
        uint32_t sections_taken;
        std::vector<uint8_t> block; // stride bytes, then 64 bytes of margin
    };

    // Encodes fragment `fragment` straight into a canary-filled block, as the walker would after clearing it.
    static direct_run encode_direct(const group_fixture &f, const ka_qmz_program_control_init_module &module,
                                    const void *args, uint16_t fragment = 0, const void *user_params = nullptr)
    {
        const terminal_view view = read_terminal(f.group());
        direct_run run{0, 0, std::vector<uint8_t>(view.stride + 64, kCanary)};
        ka_qmz_program_control_init_walk walk{};
        walk.group = f.group();
        walk.terminal = f.control_terminal();
        walk.desc = desc_of(f);
        walk.args = args;
        walk.user_params = user_params;
        walk.fragment_block = run.block.data();
        walk.block_size = view.stride;
        walk.fragment = fragment;
        walk.phase = KA_QMZ_PROGRAM_CONTROL_INIT_ENCODE;
        ka_qmz_program_control_init_cursor cursor{};
        ka_qmz_program_control_init_cursor_init(&cursor, walk.desc);
        const uint32_t before = cursor.sections_left;
        run.status = ka_qmz_program_control_init_module_encode(module, walk, &cursor);
        run.sections_taken = before - cursor.sections_left;
        return run;
    }

    // Bytes outside [0, stride) still hold the canary; inside, the count of canary bytes left.
    static testing::AssertionResult nothing_past(const direct_run &run, uint32_t stride)
    {
        for (uint32_t i = stride; i < run.block.size(); ++i)
            if (run.block[i] != kCanary)
                return testing::AssertionFailure() << "byte " << i << " past the sections was written";
        return testing::AssertionSuccess();
    }
    static bool untouched(const direct_run &run, uint32_t from, uint32_t size)
    {
        for (uint32_t i = from; i < from + size; ++i)
            if (run.block[i] != kCanary)
                return false;
        return true;
    }

    static uint32_t word(const uint8_t *block, uint32_t offset)
    {
        uint32_t w = 0;
        std::memcpy(&w, block + offset, 4);
        return w;
    }
};

} // namespace pgc_test
