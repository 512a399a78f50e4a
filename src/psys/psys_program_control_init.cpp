#include "psys/psys_program_control_init.h"

#include "psys/psys_bytes.h"
#include "psys/psys_manifest.h"
#include "psys/psys_process_group.h"
#include "psys/psys_terminal.h"

#include <atomic>

using namespace ka_qmz_bytes;

namespace
{

using T = ka_qmz_program_control_init_terminal;
using D = ka_qmz_program_control_init_process_desc;
using E = ka_qmz_program_control_init_entry;

struct handler_table
{
    std::atomic<const ka_qmz_program_control_init_handler *> entries{nullptr};
    std::atomic<uint32_t> count{0};
};

handler_table &handlers()
{
    static handler_table table;
    return table;
}

// Descriptor index's list of count 8-byte entries at the relative offset held in offset_field; null when it is
// empty or leaves the terminal.
template <typename R> R *desc_list(ka_qmz_terminal *terminal, D *desc, size_t offset_field, uint32_t count)
{
    if (terminal == nullptr || desc == nullptr || count == 0)
        return nullptr;
    const uint64_t start = static_cast<uint64_t>(bytes(desc) - bytes(terminal)) + load<uint16_t>(desc, offset_field);
    if (start + 8ull * count > ka_qmz_terminal_get_size(terminal))
        return nullptr;
    return at<R>(terminal, start);
}

const ka_qmz_program_control_init_handler *handler_of(const ka_qmz_process_group *group)
{
    return group == nullptr ? nullptr : ka_qmz_program_control_init_find_handler(ka_qmz_process_group_get_id(group));
}

} // namespace

void ka_qmz_program_control_init_set_handler_table(const ka_qmz_program_control_init_handler *table, uint32_t count)
{
    handler_table &h = handlers();
    h.count.store(0);
    h.entries.store(table);
    h.count.store(table == nullptr ? 0 : count);
}

const ka_qmz_program_control_init_handler *ka_qmz_program_control_init_find_handler(uint32_t process_group_id)
{
    if (process_group_id == 0)
        return nullptr;
    const handler_table &h = handlers();
    const uint32_t count = h.count.load();
    const ka_qmz_program_control_init_handler *table = h.entries.load();
    for (uint32_t i = 0; table != nullptr && i < count && table[i].process_group_id != 0; ++i)
    {
        if (table[i].process_group_id != process_group_id)
            continue;
        const ka_qmz_program_control_init_handler *entry = &table[i];
        if (entry->init_sections == nullptr || entry->encode_fragment == nullptr || entry->get_size == nullptr)
            return nullptr;
        return entry;
    }
    return nullptr;
}

int32_t ka_qmz_program_control_init_setup(ka_qmz_process_group *group, ka_qmz_terminal *terminal)
{
    const ka_qmz_program_control_init_handler *handler = handler_of(group);
    if (handler == nullptr || terminal == nullptr)
        return 1;
    uint32_t total = 0;
    uint32_t status = handler->init_sections(group, terminal, &total);
    if (status != 0)
        return static_cast<int32_t>(status);
    uint32_t first = 0, second = 0;
    status = handler->get_size(group, &first);
    if (status != 0)
        return static_cast<int32_t>(status);
    status = handler->get_size(group, &second);
    if (status != 0)
        return static_cast<int32_t>(status);
    KA_QMZ_STORE(uint32_t, terminal, T, fragment_payload_size, second);

    uint64_t sum = 0;
    for (uint32_t k = 0; k < ka_qmz_process_group_get_process_count(group); ++k)
    {
        const int32_t index = ka_qmz_process_get_program_index(ka_qmz_process_group_get_process(group, k));
        D *desc = index < 0 ? nullptr : ka_qmz_program_control_init_get_process_desc(terminal, index);
        const uint32_t count = ka_qmz_program_control_init_process_get_entry_count(desc);
        const E *entries = desc_list<E>(terminal, desc, offsetof(D, entry_offset), count);
        if (entries == nullptr)
            return 1;
        for (uint32_t i = 0; i < count; ++i)
            sum += load<uint16_t>(entries, i * sizeof(E) + offsetof(E, size));
    }
    return sum == first ? 0 : 1;
}

int32_t ka_qmz_program_control_init_payload_size(ka_qmz_process_group *group, uint32_t *size)
{
    const ka_qmz_program_control_init_handler *handler = handler_of(group);
    if (handler == nullptr || size == nullptr)
        return 1;
    uint32_t fragment = 0;
    const uint32_t status = handler->get_size(group, &fragment);
    if (status != 0)
        return static_cast<int32_t>(status);
    *size = ka_qmz_process_group_get_fragment_count(group) * fragment;
    return 0;
}

int32_t ka_qmz_program_control_init_encode_fragments(ka_qmz_process_group *group, const void *user_params,
                                                     void *payload)
{
    if (group == nullptr || payload == nullptr)
        return 1;
    ka_qmz_terminal *terminal = ka_qmz_process_group_find_terminal(group, KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT);
    const ka_qmz_program_control_init_handler *handler = handler_of(group);
    const uint16_t fragments = ka_qmz_process_group_get_fragment_count(group);
    if (terminal == nullptr || handler == nullptr || fragments == 0)
        return 1;
    const uint32_t stride = KA_QMZ_LOAD(uint32_t, terminal, T, fragment_payload_size);
    int32_t result = 0;
    for (uint16_t f = 0; f < fragments; ++f)
    {
        const uint32_t status = handler->encode_fragment(group, user_params, bytes(payload) + uint64_t{f} * stride, f);
        if (status != 0 && result == 0)
            result = static_cast<int32_t>(status);
    }
    return result;
}

ka_qmz_program_control_init_process_desc *ka_qmz_program_control_init_get_process_desc(ka_qmz_terminal *terminal,
                                                                                       uint32_t index)
{
    if (terminal == nullptr || index >= KA_QMZ_LOAD(uint16_t, terminal, T, process_desc_count))
        return nullptr;
    const uint64_t start = KA_QMZ_LOAD(uint16_t, terminal, T, process_desc_offset) + 16ull * index;
    const uint64_t size = ka_qmz_terminal_get_size(terminal);
    if (start < sizeof(T) || start + sizeof(D) > size)
        return nullptr;
    D *desc = at<D>(terminal, start);
    // The entry and section lists the descriptor names must lie in the terminal too: the entry and section
    // getters index them from the descriptor alone.
    const uint64_t entries_end =
        start + KA_QMZ_LOAD(uint16_t, desc, D, entry_offset) + 8ull * KA_QMZ_LOAD(uint16_t, desc, D, entry_count);
    const uint64_t sections_end =
        start + KA_QMZ_LOAD(uint16_t, desc, D, section_offset) + 8ull * KA_QMZ_LOAD(uint16_t, desc, D, section_count);
    if (entries_end > size || sections_end > size)
        return nullptr;
    return desc;
}

ka_qmz_program_control_init_entry *ka_qmz_program_control_init_get_entry(ka_qmz_program_control_init_process_desc *desc,
                                                                         uint32_t index)
{
    if (desc == nullptr || index >= KA_QMZ_LOAD(uint16_t, desc, D, entry_count))
        return nullptr;
    return at<E>(desc, KA_QMZ_LOAD(uint16_t, desc, D, entry_offset) + 8u * index);
}

ka_qmz_program_control_init_section *ka_qmz_program_control_init_process_get_section(
    ka_qmz_program_control_init_process_desc *desc, uint32_t index)
{
    if (desc == nullptr || index >= KA_QMZ_LOAD(uint16_t, desc, D, section_count))
        return nullptr;
    return at<ka_qmz_program_control_init_section>(desc, KA_QMZ_LOAD(uint16_t, desc, D, section_offset) + 8u * index);
}

uint16_t ka_qmz_program_control_init_process_get_section_count(const ka_qmz_program_control_init_process_desc *desc)
{
    return desc == nullptr ? 0 : KA_QMZ_LOAD(uint16_t, desc, D, section_count);
}

uint16_t ka_qmz_program_control_init_process_get_entry_count(const ka_qmz_program_control_init_process_desc *desc)
{
    return desc == nullptr ? 0 : KA_QMZ_LOAD(uint16_t, desc, D, entry_count);
}

uint16_t ka_qmz_program_control_init_process_get_payload_offset(const ka_qmz_program_control_init_process_desc *desc)
{
    return desc == nullptr ? 0 : KA_QMZ_LOAD(uint16_t, desc, D, payload_offset);
}

uint16_t ka_qmz_program_control_init_process_get_capacity(const ka_qmz_program_control_init_process_desc *desc)
{
    return ka_qmz_program_control_init_process_get_entry_count(desc);
}

uint16_t ka_qmz_program_control_init_process_get_base_offset(const ka_qmz_program_control_init_process_desc *desc)
{
    return ka_qmz_program_control_init_process_get_payload_offset(desc);
}

uint16_t ka_qmz_program_control_init_process_get_control_count(const ka_qmz_program_control_init_process_desc *desc)
{
    return ka_qmz_program_control_init_process_get_section_count(desc);
}

ka_qmz_program_control_init_section *ka_qmz_program_control_init_process_get_control_entry(
    ka_qmz_program_control_init_process_desc *desc, uint32_t index)
{
    return ka_qmz_program_control_init_process_get_section(desc, index);
}

void ka_qmz_program_control_init_process_set_info(ka_qmz_program_control_init_process_desc *desc, uint16_t info,
                                                  uint8_t info_byte)
{
    if (desc == nullptr)
        return;
    KA_QMZ_STORE(uint16_t, desc, D, info, info);
    KA_QMZ_STORE(uint8_t, desc, D, info_byte, info_byte);
}

uint16_t ka_qmz_program_control_init_process_get_info(const ka_qmz_program_control_init_process_desc *desc)
{
    return desc == nullptr ? 0 : KA_QMZ_LOAD(uint16_t, desc, D, info);
}

uint8_t ka_qmz_program_control_init_process_get_info_byte(const ka_qmz_program_control_init_process_desc *desc)
{
    return desc == nullptr ? 0 : KA_QMZ_LOAD(uint8_t, desc, D, info_byte);
}

uint32_t ka_qmz_program_control_init_compute_size(const ka_qmz_terminal_manifest *terminal_manifest,
                                                  const ka_qmz_program_group_manifest *manifest,
                                                  ka_qmz_kernel_bitmap enabled)
{
    if (terminal_manifest == nullptr || manifest == nullptr)
        return 0;
    const uint32_t p = ka_qmz_program_control_init_terminal_manifest_get_program_count(terminal_manifest);
    uint64_t lists = 0;
    for (uint32_t i = 0; i < p; ++i)
    {
        const ka_qmz_program_manifest *program = ka_qmz_manifest_get_program_manifest(manifest, i);
        const ka_qmz_program_control_init_manifest_entry *entry =
            ka_qmz_program_control_init_terminal_manifest_get_entry(terminal_manifest, i);
        if (program == nullptr || entry == nullptr)
            return 0;
        if (!ka_qmz_program_is_enabled(program, enabled))
            continue;
        const auto counts = load<ka_qmz_program_control_init_manifest_entry>(entry, 0);
        lists += counts.entry_count + counts.section_count;
    }
    const uint64_t size = sizeof(T) + 16ull * p + 8ull * lists;
    return size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
}

int32_t ka_qmz_program_control_init_fill(ka_qmz_terminal *terminal, const ka_qmz_terminal_manifest *terminal_manifest,
                                         const ka_qmz_program_group_manifest *manifest, ka_qmz_kernel_bitmap enabled)
{
    if (terminal == nullptr || terminal_manifest == nullptr)
        return -1;
    const uint32_t p = ka_qmz_program_control_init_terminal_manifest_get_program_count(terminal_manifest);
    if (sizeof(T) + 16ull * p > ka_qmz_terminal_get_size(terminal))
        return -1;
    uint32_t total_entries = 0;
    for (uint32_t i = 0; i < p; ++i)
    {
        const ka_qmz_program_manifest *program = ka_qmz_manifest_get_program_manifest(manifest, i);
        const ka_qmz_program_control_init_manifest_entry *entry =
            ka_qmz_program_control_init_terminal_manifest_get_entry(terminal_manifest, i);
        if (program == nullptr || entry == nullptr)
            return -1;
        if (ka_qmz_program_is_enabled(program, enabled))
            total_entries += load<uint16_t>(entry, offsetof(ka_qmz_program_control_init_manifest_entry, entry_count));
    }
    KA_QMZ_STORE(uint16_t, terminal, T, process_desc_offset, sizeof(T));
    KA_QMZ_STORE(uint16_t, terminal, T, process_desc_count, p);
    const uint32_t descriptors = 16 * p;
    uint32_t a_before = 0, b_before = 0;
    for (uint32_t i = 0; i < p; ++i)
    {
        const auto counts = load<ka_qmz_program_control_init_manifest_entry>(
            ka_qmz_program_control_init_terminal_manifest_get_entry(terminal_manifest, i), 0);
        const uint32_t place = sizeof(T) + 16 * i;
        D desc = load<D>(terminal, place);
        if (ka_qmz_program_is_enabled(ka_qmz_manifest_get_program_manifest(manifest, i), enabled))
        {
            desc.entry_count = counts.entry_count;
            desc.section_count = counts.section_count;
            desc.entry_offset = static_cast<uint16_t>(8 * a_before + descriptors - 16 * i);
            desc.section_offset = static_cast<uint16_t>(8 * total_entries + descriptors + 8 * b_before - 16 * i);
            a_before += counts.entry_count;
            b_before += counts.section_count;
        }
        else
        {
            desc.entry_count = desc.entry_offset = desc.section_count = desc.section_offset = 0;
        }
        store<D>(terminal, place, desc);
    }
    return 0;
}
