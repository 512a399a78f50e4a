// A process group as it comes back from device memory: the first byte picks one of the sample manifests, the
// rest is the group's memory. A group whose size field fits the memory and that ka_qmz_process_group_is_valid
// accepts for the manifest must stand every read of its processes, terminals and program-control-init
// descriptors.
#include <cstring>
#include <vector>

#include "psys_fuzz.h"

namespace
{
constexpr uint32_t kHeaderSize = 120;

std::vector<std::vector<uint8_t>> &Manifests()
{
    static std::vector<std::vector<uint8_t>> manifests = psys_fuzz::SampleManifests();
    return manifests;
}

// Each sample manifest's process group, with every kernel enabled and two fragments, after its choice byte.
std::vector<std::vector<uint8_t>> Seeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    for (size_t i = 0; i < Manifests().size(); ++i)
    {
        auto *manifest = reinterpret_cast<ka_qmz_program_group_manifest *>(Manifests()[i].data());
        const uint8_t programs = ka_qmz_manifest_get_program_count(manifest);
        const uint8_t terminals = ka_qmz_manifest_get_terminal_count(manifest);
        std::vector<uint32_t> formats(terminals, 0);
        std::vector<uint64_t> block(ka_qmz_program_group_param_get_size(programs, terminals, 2) / 8 + 1, 0);
        auto *param = reinterpret_cast<ka_qmz_program_group_param *>(block.data());
        ka_qmz_program_group_param_init(param, programs, terminals, 2, formats.data());
        ka_qmz_program_group_param_set_kernel_bitmap(param, ka_qmz_manifest_get_kernel_bitmap(manifest));
        const uint32_t size = ka_qmz_process_group_compute_size(manifest, param);
        std::vector<uint64_t> memory(size / 8 + 1, 0);
        if (ka_qmz_process_group_create(memory.data(), manifest, param) == nullptr)
            continue;
        std::vector<uint8_t> seed(1 + static_cast<size_t>(size));
        seed[0] = static_cast<uint8_t>(i);
        std::memcpy(seed.data() + 1, memory.data(), size);
        seeds.push_back(seed);
    }
    return seeds;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    psys_fuzz::WriteSeedsIfAsked(Seeds(), "group_");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 + kHeaderSize)
        return 0;
    const auto *manifest =
        reinterpret_cast<const ka_qmz_program_group_manifest *>(Manifests()[data[0] % Manifests().size()].data());
    const size_t length = size - 1;
    // A copy exactly as long as the memory (heap memory, aligned as device memory is): the group may use no byte
    // past the memory it came in.
    std::vector<uint8_t> exact(data + 1, data + size);
    auto *group = reinterpret_cast<ka_qmz_process_group *>(exact.data());
    if (ka_qmz_process_group_get_size(group) > length || !ka_qmz_process_group_is_valid(group, manifest))
        return 0;
    psys_fuzz::WalkProcessGroup(group);
    return 0;
}
