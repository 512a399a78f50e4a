// The streaming groups on their simulated descriptions: frames of chosen formats on the data terminals, filled
// spatial terminals, the user records every program reads, and the three handler roles through the group layer.
#pragma once

#include "pgc_fixture.h"
#include "pgc_terminal_reader.h"
#include "pgc_user_records.h"

#include "pgc/program_control_init_handlers.h"
#include "psys/psys_records.h"
#include "sim/psys/sim_psys_stream_groups.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace pgc_test
{

struct stream_setup
{
    uint32_t group = 185;
    std::vector<uint32_t> programs; // enabled program indexes (with the last, which carries the frames); empty: all
    std::map<uint32_t, uint32_t> formats; // terminal id -> format; data terminals default to 5
    std::map<uint32_t, uint8_t> flags;    // terminal id -> format flag (the packing bit)
    int32_t no_controls_for = -1;         // a program whose descriptor gets no control-entry list
    uint16_t width = 1920, height = 1080;
};

// The records every program of the group reads; one key's record cut to 6 bytes or left out.
inline std::vector<user_record_spec> stream_records(uint32_t group = 185, uint32_t mode = 0,
                                                    uint32_t short_key = UINT32_MAX, uint32_t missing_key = UINT32_MAX)
{
    std::vector<user_record_spec> out;
    for (const orvex::sim::PsysUserRecord &r : orvex::sim::PsysStreamGroupRecords(group, mode))
        out.push_back({r.key, r.fields, r.size});
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i].key == missing_key)
            out.erase(out.begin() + static_cast<long>(i--));
        else if (out[i].key == short_key)
            out[i].size = 6;
    return out;
}

// The group's records with the first field (the fragment width) of one key's record set to 0.
inline std::vector<user_record_spec> stream_records_zero_width(uint32_t group, uint32_t key)
{
    std::vector<user_record_spec> out = stream_records(group);
    for (user_record_spec &r : out)
        if (r.key == key && !r.fields.empty())
            r.fields[0] = 0;
    return out;
}

class StreamGroups : public testing::Test
{
  protected:
    void SetUp() override
    {
        ka_qmz_program_control_init_register_handlers();
    }

    static group_spec spec_of(const stream_setup &s)
    {
        group_spec g;
        g.description = orvex::sim::PsysStreamGroupDescription(s.group);
        EXPECT_EQ(g.description->program_group_id, s.group);
        if (s.no_controls_for >= 0)
            g.description->programs[static_cast<size_t>(s.no_controls_for)].control_init_sections = 0;
        g.programs.assign(g.description->programs.size(), program_spec{0, 0, s.programs.empty()});
        for (uint32_t p : s.programs)
            g.programs[p].enabled = true;
        // The last program's kernel carries the group's frames.
        g.programs.back().enabled = true;
        g.terminals.resize(g.description->terminals.size());
        for (size_t t = 0; t < g.terminals.size(); ++t)
        {
            terminal_spec &term = g.terminals[t];
            const auto f = s.formats.find(static_cast<uint32_t>(t));
            term.format = f != s.formats.end() ? f->second : 5;
            term.width = s.width;
            term.height = s.height;
            term.stride = 2u * s.width;
            term.bits = 8;
            const auto flag = s.flags.find(static_cast<uint32_t>(t));
            term.format_flag = flag != s.flags.end() ? flag->second : 0;
        }
        return g;
    }

    // Every spatial terminal of the group: one fragment and two section records.
    static void fill_spatial(const group_fixture &f, uint32_t terminals)
    {
        for (uint32_t t = 0; t < terminals; ++t)
        {
            ka_qmz_terminal *spatial = f.terminal(t);
            if (spatial == nullptr || ka_qmz_terminal_get_type(spatial) != KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN)
                continue;
            const uint16_t halves[4] = {16, 2, 0, 8};
            std::memcpy(ka_qmz_process_group_get_terminal_entry(spatial, 0), halves, sizeof halves);
            ka_qmz_bytes::store(ka_qmz_process_group_get_terminal_info(spatial, 0), 0,
                                ka_qmz_spatial_section_entry{100, 0, 640, 0});
            ka_qmz_bytes::store(ka_qmz_process_group_get_terminal_info(spatial, 1), 0,
                                ka_qmz_spatial_section_entry{5000, 0, 320, 0});
        }
    }

    static int32_t setup(const group_fixture &f)
    {
        return static_cast<int32_t>(ka_qmz_program_control_init_setup(f.group(), f.control_terminal()));
    }
    static uint32_t size_of(const group_fixture &f, uint32_t group)
    {
        uint32_t size = 0;
        EXPECT_EQ(ka_qmz_program_control_init_find_handler(group)->get_size(f.group(), &size), 0u);
        return size;
    }
    // Encodes fragment 0 into a block that ends in a canary, which must stay untouched.
    static int32_t encode(const group_fixture &f, const user_records &user, std::vector<uint8_t> *out = nullptr)
    {
        uint32_t payload = 0;
        EXPECT_EQ(ka_qmz_program_control_init_payload_size(f.group(), &payload), 0);
        std::vector<uint8_t> block(payload + 64, 0xA5);
        const int32_t status =
            static_cast<int32_t>(ka_qmz_program_control_init_encode_fragments(f.group(), user.get(), block.data()));
        for (size_t i = payload; i < block.size(); ++i)
            if (block[i] != 0xA5)
            {
                ADD_FAILURE() << "byte " << i << " past the payload was written";
                break;
            }
        if (out != nullptr)
            *out = block;
        return status;
    }
    static uint32_t sum_of_sections(const process_view &p)
    {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < p.filled; ++i)
            sum += p.sections[i].size;
        return sum;
    }
};

} // namespace pgc_test
