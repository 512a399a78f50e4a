// Reads a process group's program-control-init terminal back as the firmware would, and checks that the sections
// of all processes tile each fragment block: in process order, each process's sections in entry order, with no
// gap, no overlap and nothing past the stride.
#pragma once

#include "pgc/program_control_init_sections.h"
#include "psys/psys_bytes.h"
#include "psys/psys_process_group.h"
#include "psys/psys_program_control_init.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <vector>

namespace pgc_test
{

struct process_view
{
    uint8_t program_index = 0;
    uint16_t capacity = 0;
    uint8_t filled = 0;
    uint16_t base_offset = 0;
    uint16_t device_id = 0;
    uint8_t attribute = 0;
    std::vector<ka_qmz_program_control_init_section_entry> sections; // every entry within the capacity
    std::vector<ka_qmz_program_control_init_control_entry> controls;
};

struct terminal_view
{
    uint32_t stride = 0;
    std::vector<process_view> processes; // in the group's process order
};

inline terminal_view read_terminal(ka_qmz_process_group *group)
{
    terminal_view view;
    ka_qmz_terminal *t = ka_qmz_process_group_find_terminal(group, KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT);
    if (t == nullptr)
        return view;
    view.stride =
        ka_qmz_bytes::load<uint32_t>(t, offsetof(ka_qmz_program_control_init_terminal, fragment_payload_size));
    for (uint32_t k = 0; k < ka_qmz_process_group_get_process_count(group); ++k)
    {
        process_view p;
        p.program_index =
            static_cast<uint8_t>(ka_qmz_process_get_program_index(ka_qmz_process_group_get_process(group, k)));
        ka_qmz_program_control_init_process_desc *desc =
            ka_qmz_program_control_init_get_process_desc(t, p.program_index);
        p.capacity = ka_qmz_program_control_init_process_get_capacity(desc);
        p.filled = ka_qmz_program_control_init_process_get_filled(desc);
        p.base_offset = ka_qmz_program_control_init_process_get_base_offset(desc);
        p.device_id = ka_qmz_program_control_init_process_get_info(desc);
        p.attribute = ka_qmz_program_control_init_process_get_info_byte(desc);
        for (uint32_t i = 0; i < p.capacity; ++i)
            p.sections.push_back(
                ka_qmz_program_control_init_read_section(ka_qmz_program_control_init_get_entry(desc, i)));
        for (uint32_t i = 0; i < ka_qmz_program_control_init_process_get_control_count(desc); ++i)
            p.controls.push_back(ka_qmz_program_control_init_read_control_entry(
                ka_qmz_program_control_init_process_get_control_entry(desc, i)));
        view.processes.push_back(p);
    }
    return view;
}

// Offset of section n of process p in a fragment block.
inline uint32_t section_offset(const process_view &p, uint32_t n)
{
    uint32_t offset = p.base_offset;
    for (uint32_t i = 0; i < n && i < p.sections.size(); ++i)
        offset += p.sections[i].size;
    return offset;
}

inline testing::AssertionResult sections_tile_stride(const terminal_view &view)
{
    std::ostringstream fault;
    uint32_t next = 0;
    for (size_t k = 0; k < view.processes.size(); ++k)
    {
        const process_view &p = view.processes[k];
        if (p.base_offset != next)
            fault << "process " << k << " (program " << int(p.program_index) << ") starts at " << p.base_offset
                  << ", the sections before end at " << next << "; ";
        next = p.base_offset;
        for (uint32_t i = 0; i < p.sections.size(); ++i)
        {
            const ka_qmz_program_control_init_section_entry &s = p.sections[i];
            if (i >= p.filled && (s.size != 0 || s.mask != KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK))
                fault << "process " << k << " unused entry " << i << " has size " << s.size << " mask " << int(s.mask)
                      << "; ";
            if (s.terminal_id != 0)
                fault << "process " << k << " entry " << i << " has terminal id " << int(s.terminal_id) << "; ";
            next += s.size;
        }
    }
    if (next != view.stride)
        fault << "sections end at " << next << ", the stride is " << view.stride << "; ";
    if (fault.str().empty())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << fault.str();
}

} // namespace pgc_test
