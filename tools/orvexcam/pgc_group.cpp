#include "tools/orvexcam/pgc_group.h"

#include "pgc/program_control_init_user_params.h"
#include "psys/psys_bytes.h"
#include "psys/psys_manifest.h"
#include "psys/psys_manifest_builder.h"
#include "psys/psys_program_control_init.h"
#include "psys/psys_terminal.h"
#include "sim/psys/sim_psys_manifests.h"

namespace
{
// 20-byte stream records (all words 0: local-buffer source, no length) under kernel keys 1 to 3.
constexpr uint32_t kStreamRecordSize = 20;
constexpr uint32_t kStreamKeys = 3;
} // namespace

std::unique_ptr<PgcGroup> BuildPgcGroup(uint32_t id, uint16_t width, uint16_t height, uint16_t fragments,
                                        std::string *error)
{
    auto g = std::make_unique<PgcGroup>();
    g->id = id;
    g->fragments = fragments;
    const ka_qmz_manifest_description d = orvex::sim::PsysGroupDescription(id);
    if (d.program_group_id == 0 || fragments == 0 || width < fragments)
    {
        *error = d.program_group_id == 0 ? "the simulated device does not describe group " + std::to_string(id)
                                         : "bad frame or fragment count";
        return nullptr;
    }
    g->manifest = ka_qmz_manifest_build(d);
    const auto *manifest = reinterpret_cast<const ka_qmz_program_group_manifest *>(g->manifest.data());
    if (g->manifest.empty() || !ka_qmz_manifest_is_valid(manifest))
    {
        *error = "the group's manifest is not valid";
        return nullptr;
    }
    const auto programs = static_cast<uint8_t>(d.programs.size());
    const auto terminals = static_cast<uint8_t>(d.terminals.size());
    std::vector<uint32_t> formats(terminals, 0);
    for (uint32_t t = 0; t < terminals; ++t)
        if (d.terminals[t].format_bitmap != 0)
            formats[t] = static_cast<uint32_t>(__builtin_ctzll(d.terminals[t].format_bitmap));
    g->param.assign(ka_qmz_program_group_param_get_size(programs, terminals, fragments), 0);
    auto *block = reinterpret_cast<ka_qmz_program_group_param *>(g->param.data());
    if (ka_qmz_program_group_param_init(block, programs, terminals, fragments, formats.data()) != 0)
    {
        *error = "the parameter block cannot be laid out";
        return nullptr;
    }
    ka_qmz_kernel_bitmap enabled{};
    for (const ka_qmz_manifest_builder_program &p : d.programs)
        for (uint32_t k : p.kernels)
            enabled = ka_qmz_kernel_bitmap_set(enabled, k);
    ka_qmz_program_group_param_set_kernel_bitmap(block, enabled);
    for (uint32_t t = 0; t < terminals; ++t)
    {
        if (d.terminals[t].format_bitmap == 0)
            continue;
        ka_qmz_terminal_param *param = ka_qmz_program_group_param_get_terminal_param(block, t);
        ka_qmz_terminal_param_set_frame_size(param, width, height);
        KA_QMZ_STORE(uint32_t, param, ka_qmz_terminal_param, stride, uint32_t{width} * 2);
        KA_QMZ_STORE(uint8_t, param, ka_qmz_terminal_param, bits_per_pixel, t == 0 ? 10 : 8);
    }
    g->memory.assign(ka_qmz_process_group_compute_size(manifest, block), 0);
    g->group = g->memory.empty() ? nullptr : ka_qmz_process_group_create(g->memory.data(), manifest, block);
    if (g->group == nullptr)
    {
        *error = "the process group cannot be made";
        return nullptr;
    }
    for (uint32_t t = 0; t < ka_qmz_process_group_get_terminal_count(g->group); ++t)
    {
        ka_qmz_terminal *terminal = ka_qmz_process_group_get_terminal_by_manifest_index(g->group, t);
        if (terminal == nullptr || !ka_qmz_terminal_is_data(terminal))
            continue;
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
    g->controlTerminal = ka_qmz_process_group_find_terminal(g->group, KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT);

    const uint32_t sizes[kStreamKeys] = {kStreamRecordSize, kStreamRecordSize, kStreamRecordSize};
    const ka_qmz_program_control_init_user_kernel_desc kernels[kStreamKeys] = {
        {1, 1, &sizes[0]}, {2, 1, &sizes[1]}, {3, 1, &sizes[2]}};
    g->userParams.assign(ka_qmz_program_control_init_user_params_size_of(kernels, kStreamKeys), 0);
    g->userData.assign(ka_qmz_program_control_init_user_params_data_size(kernels, kStreamKeys, fragments), 0);
    if (ka_qmz_program_control_init_user_params_build(g->userParams.data(), static_cast<uint32_t>(g->userParams.size()),
                                                      kernels, kStreamKeys, fragments) != 0 ||
        ka_qmz_program_control_init_user_params_set_data(g->userParams.data(), g->userData.data(),
                                                         static_cast<uint32_t>(g->userData.size())) != 0)
    {
        *error = "the user parameters cannot be laid out";
        return nullptr;
    }
    return g;
}
