// What the host's PSYS demonstrations hand the pipe controller: a parameter block with a record for every kernel
// of the simulated groups, and stand-in payload encoders for the kernels the library has none for yet.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "p2p/kernels/ka_p2p_kernels.h"
#include "pipe/zeb_pg_die.h"
#include "tests/p2p/p2p_param_fixture.h"

// Every record of the library at this frame size, but those left out; the stream crops over the whole frame, the
// downscalers at 1:1, the output writer's stride pair valid and
// group 187's three motion-statistics levels enabled, each on a grid of 16 x 8 cells.
inline std::vector<uint8_t> PsysDemoParameterBlock(uint32_t width, uint32_t height,
                                                   std::initializer_list<uint32_t> left_out = {})
{
    std::vector<p2p_record_spec> records;
    for (p2p_record_spec record : p2p_complete_record_list())
    {
        if (std::find(left_out.begin(), left_out.end(), record.uuid) != left_out.end())
            continue;
        record.width = static_cast<uint16_t>(width);
        record.height = static_cast<uint16_t>(height);
        records.push_back(record);
    }
    p2p_param_buffer block(records);
    p2p_set_front_records(block, width, height);
    block.set_u32(54484, 0, 4);
    block.set_u32(54484, 4, 4);
    for (uint32_t level = 0; level < 3; ++level)
    {
        block.set_u32(37235, 12 + 36 * level, 16);
        block.set_u32(37235, 16 + 36 * level, 8);
        block.set_u32(37235, 36 + 36 * level, 1);
    }
    const ka_p2p_param_buffer described = block.desc();
    const auto *bytes = static_cast<const uint8_t *>(described.data);
    return std::vector<uint8_t>(bytes, bytes + described.size);
}

// Kernels whose payload encoders are not in the library yet write their section index instead, so that a frame
// still carries every section its program group expects.
inline ka_err PsysDemoMarkSection(const ka_p2p_param_table *, uint32_t section, void *destination, uint32_t size)
{
    std::memset(destination, 0xA0 + static_cast<int>(section), size);
    return ka_err_none;
}

inline void GiveStandInEncoders(zeb_pg_die *die)
{
    if (die == nullptr || die->handle == nullptr)
        return;
    for (uint32_t id = 0; id < KA_P2P_N_KERNELS; ++id)
    {
        const ka_p2p_kernel_module *module = ka_p2p_find_kernel_module(static_cast<ka_p2p_kernel_id>(id));
        ka_p2p_kernel_desc &kernel = die->handle->kernels[id];
        if (kernel.ops.param_in_encode == nullptr && !ka_p2p_module_has(module, KA_P2P_SECTION_PARAM_IN))
            kernel.ops.param_in_encode = PsysDemoMarkSection;
    }
}
