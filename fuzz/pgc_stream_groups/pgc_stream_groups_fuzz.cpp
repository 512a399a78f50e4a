// The streaming groups 185 and 187 set up and encoded over any frame geometry, any formats of the terminals that
// choose a program's device, any spatial terminal records and any user records of the keys their devices read: a
// clear status, never a write outside the payload.
//
// Input: u8 group and fragment count, three u8 formats (of the group's three choosing terminals), u8 packing flag,
// u16 frame width, u16 frame height, 24 bytes per spatial terminal (its first fragment record and first section
// record), one u8 record size per key, then the user records' data area.
#include "pgc/program_control_init_handlers.h"
#include "pgc/program_control_init_user_params.h"
#include "psys/psys_bytes.h"
#include "psys/psys_manifest_builder.h"
#include "psys/psys_process_group.h"
#include "psys/psys_terminal.h"
#include "sim/psys/sim_psys_stream_groups.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

// The record keys of both groups' devices.
constexpr uint32_t kKeys[] = {0,  3,  4,  6,  8,  9,  11, 12, 13, 14, 16, 30, 31, 34, 35, 36, 38, 39,
                              40, 41, 44, 46, 48, 49, 51, 52, 53, 54, 56, 70, 71, 78, 79, 81, 99};
constexpr uint32_t kFormats[] = {3, 43, 44, 47, 5, 50, 52, 64, 4, 68};
// The terminals whose format chooses a program's device: 6, 7, 8 in 185; 7, 8, 11 in 187.
constexpr uint32_t kChoosing185[3] = {6, 7, 8};
constexpr uint32_t kChoosing187[3] = {7, 8, 11};
constexpr uint8_t kCanary = 0xA5;
constexpr size_t kMargin = 64;

struct reader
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    reader in{data, size};
    const uint8_t head = in.u8();
    const uint32_t id = (head & 1) != 0 ? 187 : 185;
    const auto fragments = static_cast<uint16_t>(1 + ((head >> 1) & 3));
    uint32_t chosen[3];
    for (uint32_t &f : chosen)
        f = kFormats[in.u8() % std::size(kFormats)];
    const uint8_t packing = in.u8() & 1;
    const uint16_t width = std::max<uint16_t>(in.u16() % 4097, fragments);
    const uint16_t height = std::max<uint16_t>(in.u16() % 3073, 1);

    const ka_qmz_manifest_description d = orvex::sim::PsysStreamGroupDescription(id);
    const std::vector<uint8_t> manifest_bytes = ka_qmz_manifest_build(d);
    const auto *manifest = reinterpret_cast<const ka_qmz_program_group_manifest *>(manifest_bytes.data());
    const auto programs = static_cast<uint8_t>(d.programs.size());
    const auto terminals = static_cast<uint8_t>(d.terminals.size());
    std::vector<uint32_t> formats(terminals, 5);
    for (uint32_t i = 0; i < 3; ++i)
        formats[(id == 185 ? kChoosing185 : kChoosing187)[i]] = chosen[i];
    std::vector<uint8_t> param(ka_qmz_program_group_param_get_size(programs, terminals, fragments), 0);
    auto *block = reinterpret_cast<ka_qmz_program_group_param *>(param.data());
    if (ka_qmz_program_group_param_init(block, programs, terminals, fragments, formats.data()) != 0)
        return 0;
    ka_qmz_kernel_bitmap enabled{};
    for (uint32_t p = 0; p < programs; ++p)
        enabled = ka_qmz_kernel_bitmap_set(enabled, p);
    ka_qmz_program_group_param_set_kernel_bitmap(block, enabled);
    for (uint32_t t = 0; t < terminals; ++t)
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
        return 0;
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

    uint32_t sizes[std::size(kKeys)];
    ka_qmz_program_control_init_user_kernel_desc kernels[std::size(kKeys)];
    for (size_t k = 0; k < std::size(kKeys); ++k)
    {
        sizes[k] = in.u8() % 65;
        kernels[k] = {kKeys[k], 1, &sizes[k]};
    }
    const auto count = static_cast<uint32_t>(std::size(kKeys));
    std::vector<uint8_t> user(ka_qmz_program_control_init_user_params_size_of(kernels, count), 0);
    std::vector<uint8_t> area(ka_qmz_program_control_init_user_params_data_size(kernels, count, fragments), 0);
    if (!area.empty() && in.left != 0)
        std::memcpy(area.data(), in.at, std::min(in.left, area.size()));
    if (ka_qmz_program_control_init_user_params_build(user.data(), static_cast<uint32_t>(user.size()), kernels, count,
                                                      fragments) != 0 ||
        ka_qmz_program_control_init_user_params_set_data(user.data(), area.data(),
                                                         static_cast<uint32_t>(area.size())) != 0)
        return 0;

    ka_qmz_program_control_init_register_handlers();
    ka_qmz_terminal *control = ka_qmz_process_group_find_terminal(group, KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT);
    if (ka_qmz_program_control_init_setup(group, control) != 0)
        return 0;
    uint32_t payload = 0;
    if (ka_qmz_program_control_init_payload_size(group, &payload) != 0)
        return 0;
    std::vector<uint8_t> out(payload + kMargin, kCanary);
    (void)ka_qmz_program_control_init_encode_fragments(group, user.data(), out.data());
    for (size_t i = payload; i < out.size(); ++i)
        if (out[i] != kCanary)
            std::abort();
    return 0;
}
