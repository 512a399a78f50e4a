// A program-group manifest as the PSYS device hands it over: any bytes, checked by ka_qmz_manifest_fits and
// ka_qmz_manifest_is_valid. A manifest they accept must stand every walk over it: each program, terminal and
// section read, a process group sized and made from it with every kernel enabled and checked, and its
// program-control-init terminal sized, filled and set up.
#include <cstring>
#include <vector>

#include "psys_fuzz.h"

namespace
{
// Every group id the seeds carry, so that the walkers reach the encoders.
const ka_qmz_program_control_init_handler kHandlers[] = {
    psys_fuzz::QuietHandler(187),
    psys_fuzz::QuietHandler(198),
};

constexpr uint16_t kFragments = 2;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    psys_fuzz::WriteSeedsIfAsked(psys_fuzz::SampleManifests(), "manifest_");
    ka_qmz_program_control_init_set_handler_table(kHandlers, 2);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A copy exactly as long as the input (heap memory, aligned as device memory is), so that a read past the
    // manifest's end is caught.
    std::vector<uint8_t> exact(data, data + size);
    auto *manifest = reinterpret_cast<ka_qmz_program_group_manifest *>(exact.data());
    if (size == 0 || !ka_qmz_manifest_fits(manifest, size) || !ka_qmz_manifest_is_valid(manifest))
        return 0;
    psys_fuzz::WalkManifest(manifest);

    const uint8_t programs = ka_qmz_manifest_get_program_count(manifest);
    const uint8_t terminals = ka_qmz_manifest_get_terminal_count(manifest);
    std::vector<uint32_t> formats(terminals, 0);
    const uint64_t blockSize = ka_qmz_program_group_param_get_size(programs, terminals, kFragments);
    if (blockSize == 0 || blockSize > (1u << 20))
        return 0;
    std::vector<uint64_t> block((blockSize + 7) / 8 + 1, 0);
    auto *param = reinterpret_cast<ka_qmz_program_group_param *>(block.data());
    if (ka_qmz_program_group_param_init(param, programs, terminals, kFragments, formats.data()) != 0)
        return 0;
    const ka_qmz_kernel_bitmap enabled = ka_qmz_manifest_get_kernel_bitmap(manifest);
    ka_qmz_program_group_param_set_kernel_bitmap(param, enabled);
    const uint32_t groupSize = ka_qmz_process_group_compute_size(manifest, param);
    if (groupSize == 0 || groupSize > (1u << 24))
        return 0;
    std::vector<uint64_t> memory((groupSize + 7) / 8, 0);
    ka_qmz_process_group *group = ka_qmz_process_group_create(memory.data(), manifest, param);
    if (group == nullptr)
        return 0;
    // A fresh group need not pass yet (its program terminals' fragment descriptors are filled later), but the
    // check must stand it.
    psys_fuzz::Read(ka_qmz_process_group_is_valid(group, manifest));
    psys_fuzz::WalkProcessGroup(group);
    ka_qmz_program_control_init_setup(
        group, ka_qmz_process_group_find_terminal(group, KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT));
    uint32_t payload = 0;
    ka_qmz_program_control_init_payload_size(group, &payload);
    ka_qmz_process_group_destroy(group);
    return 0;
}
