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

namespace
{
ka_cipr_buffer *host_buffer(std::vector<uint8_t> &memory)
{
    if (memory.empty())
        return nullptr;
    ka_cipr_memory user{static_cast<uint32_t>(memory.size()), memory.data(), 0, KA_CIPR_MEMORY_CPU_PTR, nullptr};
    return ka_cipr_buffer_create(user.size, KA_CIPR_MEMORY_CPU_PTR, &user);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // [u16 manifest bytes][u16 group bytes][u8 buffer count][u64 token] manifest, group, map (160 bytes).
    if (size < 13)
        return 0;
    uint16_t manifest_size = 0;
    uint16_t group_size = 0;
    std::memcpy(&manifest_size, data, 2);
    std::memcpy(&group_size, data + 2, 2);
    const uint32_t count = data[4] % (KA_CIPR_PSYS_MAX_BUFFERS + 2);
    uint64_t token = 0;
    std::memcpy(&token, data + 5, 8);
    const uint8_t *rest = data + 13;
    size_t left = size - 13;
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
    for (uint32_t i = 0; i < count; ++i)
        table[i] = i + 1 == count && map_buffer != nullptr ? map_buffer : plain_buffer;

    ka_cipr_psys_command_config config{};
    config.buffer_count = KA_CIPR_PSYS_MAX_BUFFERS;
    ka_cipr_psys_command *command = ka_cipr_psys_create_command(&config);
    config.buffer_count = count;
    config.buffers = table;
    config.manifest = manifest_buffer;
    config.process_group = group_buffer;
    ka_cipr_psys_set_command_config(command, &config);
    ka_cipr_psys_destroy_command(command);

    // The completion side files the token; the waiter takes it apart.
    ka_cipr_psys_event_config event_config{};
    ka_cipr_psys_event *event = ka_cipr_psys_create_event(&event_config);
    if (event != nullptr)
    {
        ka_cipr_event_map_add(ka_cipr_get_event_map(), event->config.issue_id, token);
        ka_cipr_psys_context context{};
        int32_t status = ka_cipr_psys_wait_for_event(&context, event);
        // All ones is the map's "nothing filed": the waiter times out on it.
        if (token != KA_CIPR_EVENT_MAP_EMPTY &&
            (status != 0 || event->config.token != (token & 0xFFFFFFFFu) || event->config.error_word != (token >> 32)))
            __builtin_trap();
        ka_cipr_psys_destroy_event(event);
    }
    for (ka_cipr_buffer *buffer : {manifest_buffer, group_buffer, map_buffer, plain_buffer})
        if (buffer != nullptr)
            ka_cipr_buffer_destroy(buffer);
    return 0;
}
