// The part the program-control fuzz targets share: a process group built from a simulated description over the
// fuzzer's frame geometry, spatial terminal records and user records, set up and encoded into a payload fenced by
// canary bytes. Whatever the input, a clear status and never a write outside the payload.
#pragma once

#include "pgc/program_control_init_handlers.h"
#include "pgc/program_control_init_user_params.h"
#include "psys/psys_bytes.h"
#include "psys/psys_manifest_builder.h"
#include "psys/psys_process_group.h"
#include "psys/psys_terminal.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

// Reads the fuzzer's bytes; past the end they read as zero.
struct pgc_fuzz_reader
{
    const uint8_t *at;
    size_t left;
    uint8_t u8()
    {
        if (left == 0)
            return 0;
        --left;
        return *at++;
    }
    uint16_t u16()
    {
        return static_cast<uint16_t>(u8() | u8() << 8);
    }
};

// Builds the group of description d with the given terminal formats (frame size, stride and 10 bits per pixel on
// the sized terminals), reads 24 bytes per spatial terminal and one record size per key, then the user records'
// data area, and sets up and encodes; aborts on a write past the payload.
inline void pgc_fuzz_encode(const ka_qmz_manifest_description &d, const std::vector<uint32_t> &formats,
                            std::span<const uint32_t> sized, std::span<const uint32_t> keys, uint16_t fragments,
                            uint16_t width, uint16_t height, uint8_t packing, pgc_fuzz_reader &in)
{
    constexpr uint8_t kCanary = 0xA5;
    constexpr size_t kMargin = 64;
    const std::vector<uint8_t> manifest_bytes = ka_qmz_manifest_build(d);
    const auto *manifest = reinterpret_cast<const ka_qmz_program_group_manifest *>(manifest_bytes.data());
    const auto programs = static_cast<uint8_t>(d.programs.size());
    const auto terminals = static_cast<uint8_t>(d.terminals.size());
    std::vector<uint8_t> param(ka_qmz_program_group_param_get_size(programs, terminals, fragments), 0);
    auto *block = reinterpret_cast<ka_qmz_program_group_param *>(param.data());
    if (ka_qmz_program_group_param_init(block, programs, terminals, fragments, formats.data()) != 0)
        return;
    ka_qmz_kernel_bitmap enabled{};
    for (uint32_t p = 0; p < programs; ++p)
        enabled = ka_qmz_kernel_bitmap_set(enabled, p);
    ka_qmz_program_group_param_set_kernel_bitmap(block, enabled);
    for (uint32_t t : sized)
    {
        ka_qmz_terminal_param *tp = ka_qmz_program_group_param_get_terminal_param(block, t);
        ka_qmz_terminal_param_set_frame_size(tp, width, height);
        KA_QMZ_STORE(uint32_t, tp, ka_qmz_terminal_param, stride, uint32_t{width} * 2);
        KA_QMZ_STORE(uint8_t, tp, ka_qmz_terminal_param, bits_per_pixel, 10);
    }
    std::vector<uint8_t> memory(ka_qmz_process_group_compute_size(manifest, block), 0);
    ka_qmz_process_group *group =
        memory.empty() ? nullptr : ka_qmz_process_group_create(memory.data(), manifest, block);
    if (group == nullptr)
        return;
    for (uint32_t t = 0; t < terminals; ++t)
    {
        ka_qmz_terminal *terminal = ka_qmz_process_group_get_terminal_by_manifest_index(group, t);
        if (terminal == nullptr)
            continue;
        if (ka_qmz_terminal_is_data(terminal))
        {
            KA_QMZ_STORE(uint8_t, terminal, ka_qmz_data_terminal, frame_descriptor.backend_attribute, packing);
            for (uint32_t f = 0; f < fragments; ++f)
            {
                ka_qmz_fragment_descriptor *record = ka_qmz_data_terminal_get_fragment(terminal, f);
                if (record == nullptr)
                    continue;
                ka_qmz_fragment_descriptor r = ka_qmz_bytes::load<ka_qmz_fragment_descriptor>(record, 0);
                r.width = static_cast<uint16_t>(width / fragments);
                r.height = height;
                r.x = static_cast<uint16_t>(f * width / fragments);
                r.y = 0;
                ka_qmz_bytes::store(record, 0, r);
            }
        }
        else if (ka_qmz_terminal_get_type(terminal) == KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN)
        {
            uint8_t bytes[24];
            for (uint8_t &b : bytes)
                b = in.u8();
            std::memcpy(ka_qmz_process_group_get_terminal_entry(terminal, 0), bytes, 8);
            std::memcpy(ka_qmz_process_group_get_terminal_info(terminal, 0), bytes + 8, 16);
        }
    }

    std::vector<uint32_t> sizes(keys.size());
    std::vector<ka_qmz_program_control_init_user_kernel_desc> kernels(keys.size());
    for (size_t k = 0; k < keys.size(); ++k)
    {
        sizes[k] = in.u8() % 65;
        kernels[k] = {keys[k], 1, &sizes[k]};
    }
    const auto count = static_cast<uint32_t>(keys.size());
    std::vector<uint8_t> user(ka_qmz_program_control_init_user_params_size_of(kernels.data(), count), 0);
    std::vector<uint8_t> area(ka_qmz_program_control_init_user_params_data_size(kernels.data(), count, fragments), 0);
    if (!area.empty() && in.left != 0)
        std::memcpy(area.data(), in.at, std::min(in.left, area.size()));
    if (ka_qmz_program_control_init_user_params_build(user.data(), static_cast<uint32_t>(user.size()), kernels.data(),
                                                      count, fragments) != 0 ||
        ka_qmz_program_control_init_user_params_set_data(user.data(), area.data(),
                                                         static_cast<uint32_t>(area.size())) != 0)
        return;

    ka_qmz_program_control_init_register_handlers();
    ka_qmz_terminal *control = ka_qmz_process_group_find_terminal(group, KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT);
    if (ka_qmz_program_control_init_setup(group, control) != 0)
        return;
    uint32_t payload = 0;
    if (ka_qmz_program_control_init_payload_size(group, &payload) != 0)
        return;
    std::vector<uint8_t> out(payload + kMargin, kCanary);
    (void)ka_qmz_program_control_init_encode_fragments(group, user.data(), out.data());
    for (size_t i = payload; i < out.size(); ++i)
        if (out[i] != kCanary)
            std::abort();
}
