// The fill of a PSYS command from a manifest, a process group and a terminal map whose bytes come from the
// device's memory, and the hand-over of a completion token to the waiter: never a read outside those buffers.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <platform/sync.h>

#include "cipr/ka_cipr_device.h"
#include "cipr/ka_cipr_psys.h"
#include "cipr/ka_tfw.h"
#include "psys_fuzz.h"
#include "sim/psys/sim_psys_manifests.h"

namespace
{
// The buffer is described by the vector's own storage, so callers keep the vector alive and
// unresized until the buffer is destroyed.
ka_cipr_buffer *host_buffer(std::vector<uint8_t> &memory)
{
    // An empty piece of the input becomes a null buffer, so the command fill also meets a config
    // without a manifest, group or map.
    if (memory.empty())
        return nullptr;
    ka_cipr_memory user{static_cast<uint32_t>(memory.size()), memory.data(), 0, KA_CIPR_MEMORY_CPU_PTR, nullptr};
    return ka_cipr_buffer_create(user.size, KA_CIPR_MEMORY_CPU_PTR, &user);
}
// Copies the value's bytes in host order without padding, which is how the target's memcpy calls
// read them back.
void append(std::vector<uint8_t> &out, const void *data, size_t size)
{
    const auto *bytes = static_cast<const uint8_t *>(data);
    out.insert(out.end(), bytes, bytes + size);
}

// The simulated device's group 189 and its process group, with all buffers, and with a terminal map.
std::vector<std::vector<uint8_t>> Seeds()
{
    std::vector<uint8_t> manifest = ka_qmz_manifest_build(orvex::sim::PsysGroupDescription(189));
    auto *m = reinterpret_cast<ka_qmz_program_group_manifest *>(manifest.data());
    const uint8_t terminals = ka_qmz_manifest_get_terminal_count(m);
    // Sized for one program, all terminals and one fragment; the init call below has to be given
    // the same three counts.
    std::vector<uint8_t> params(ka_qmz_program_group_param_get_size(1, terminals, 1));
    std::vector<uint32_t> types(terminals, 0);
    auto *block = reinterpret_cast<ka_qmz_program_group_param *>(params.data());
    ka_qmz_program_group_param_init(block, 1, terminals, 1, types.data());
    ka_qmz_program_group_param_set_kernel_bitmap(block, ka_qmz_manifest_get_kernel_bitmap(m));
    ka_qmz_program_group_param_set_protocol_version(block, 1);
    // The size is computed from the parameter block, so the kernel bitmap and protocol version are
    // set before this.
    std::vector<uint8_t> group(ka_qmz_process_group_compute_size(m, block));
    ka_qmz_process_group_create(group.data(), m, block);
    std::vector<std::vector<uint8_t>> seeds;
    for (int with_map = 0; with_map < 2; ++with_map)
    {
        std::vector<uint8_t> seed;
        const uint16_t sizes[2] = {static_cast<uint16_t>(manifest.size()), static_cast<uint16_t>(group.size())};
        append(seed, sizes, sizeof(sizes));
        // With a count of 3 the target fills table entries 0 and 1 with the plain buffer and entry
        // 2 with the map. The seed without a map names as many buffers as there are terminals.
        seed.push_back(with_map != 0 ? 3 : terminals);
        // The first token splits into a low word of 0x20 and an error word of 0x42; the second, 5,
        // has an error word of zero.
        const uint64_t token = with_map != 0 ? 0x0000004200000020ull : 5;
        append(seed, &token, sizeof(token));
        append(seed, manifest.data(), manifest.size());
        append(seed, group.data(), group.size());
        if (with_map != 0)
        {
            std::vector<uint8_t> map(KA_CIPR_PSYS_TERMINAL_MAP_SIZE, 0);
            const uint32_t indices[3] = {1, 0, 40};
            std::memcpy(map.data() + 32, indices, sizeof(indices));
            append(seed, map.data(), map.size());
        }
        seeds.push_back(seed);
    }
    return seeds;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    psys_fuzz::WriteSeedsIfAsked(Seeds(), "group189_");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // [u16 manifest bytes][u16 group bytes][u8 buffer count][u64 token] manifest, group, map (160 bytes).
    if (size < 13)
        return 0;
    uint16_t manifest_size = 0;
    uint16_t group_size = 0;
    std::memcpy(&manifest_size, data, 2);
    std::memcpy(&group_size, data + 2, 2);
    // The remainder runs from 0 to one more than the maximum, so a count just over the limit is
    // tried too.
    const uint32_t count = data[4] % (KA_CIPR_PSYS_MAX_BUFFERS + 2);
    uint64_t token = 0;
    std::memcpy(&token, data + 5, 8);
    const uint8_t *rest = data + 13;
    size_t left = size - 13;
    // Cuts the next piece off the input, clamped to what is left. If the header claims 500
    // manifest bytes and 100 remain, the manifest gets 100 and the group and map come out empty.
    // The calls must follow the input's layout, since each one moves the shared position.
    auto take = [&](size_t wanted) {
        size_t n = std::min(wanted, left);
        std::vector<uint8_t> bytes(rest, rest + n);
        rest += n;
        left -= n;
        return bytes;
    };
    std::vector<uint8_t> manifest = take(manifest_size);
    std::vector<uint8_t> group = take(group_size);
    std::vector<uint8_t> map = take(KA_CIPR_PSYS_TERMINAL_MAP_SIZE);
    std::vector<uint8_t> plain(64, 0);
    ka_cipr_buffer *manifest_buffer = host_buffer(manifest);
    ka_cipr_buffer *group_buffer = host_buffer(group);
    ka_cipr_buffer *map_buffer = host_buffer(map);
    ka_cipr_buffer *plain_buffer = host_buffer(plain);
    ka_cipr_buffer *table[KA_CIPR_PSYS_MAX_BUFFERS + 2] = {};
    // The largest count is one below the table's length, so the index stays inside; entries past
    // the count remain null.
    for (uint32_t i = 0; i < count; ++i)
        table[i] = i + 1 == count && map_buffer != nullptr ? map_buffer : plain_buffer;

    ka_cipr_psys_command_config config{};
    config.buffer_count = KA_CIPR_PSYS_MAX_BUFFERS;
    ka_cipr_psys_command *command = ka_cipr_psys_create_command(&config);
    config.buffer_count = count;
    config.buffers = table;
    config.manifest = manifest_buffer;
    config.process_group = group_buffer;
    // The status is ignored because refusing a malformed config is a valid outcome; this call is
    // here for its memory accesses.
    ka_cipr_psys_set_command_config(command, &config);
    ka_cipr_psys_destroy_command(command);

    // The completion side files the token; the waiter takes it apart.
    ka_cipr_psys_event_config event_config{};
    ka_cipr_psys_event *event = ka_cipr_psys_create_event(&event_config);
    if (event != nullptr)
    {
        // The token is filed under the event's issue id before the wait on the same thread, as
        // nothing else here would file it later. The wait must then give back the low 32 bits as
        // the token and the high 32 as the error word.
        ka_cipr_event_map_add(ka_cipr_get_event_map(), event->config.issue_id, token);
        ka_cipr_psys_context context{};
        int32_t status = ka_cipr_psys_wait_for_event(&context, event);
        // All ones is the map's "nothing filed": the waiter times out on it.
        if (token != KA_CIPR_EVENT_MAP_EMPTY &&
            (status != 0 || event->config.token != (token & 0xFFFFFFFFu) || event->config.error_word != (token >> 32)))
            __builtin_trap();
        ka_cipr_psys_destroy_event(event);
    }
    // Released after the command whose config named them. The plain buffer may fill many table
    // entries but is listed once here, so it is destroyed once.
    for (ka_cipr_buffer *buffer : {manifest_buffer, group_buffer, map_buffer, plain_buffer})
        if (buffer != nullptr)
            ka_cipr_buffer_destroy(buffer);
    return 0;
}
