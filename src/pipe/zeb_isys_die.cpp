#include "pipe/zeb_isys_die.h"

#include "cipr/ka_log.h"
#include "pipe/pg_dump.h"
#include "psys/psys_bytes.h"
#include "psys/psys_kernel_bitmap.h"
#include "psys/psys_terminal.h"

#include <cstdint>
#include <vector>

namespace
{

constexpr const char *TAG = "PG_DIE_ISYS[XOS]";
constexpr uint32_t PROGRAM_KERNEL_FRAGMENTS = 8;

const char *const type_names[13] = {"KA_QMZ_TERMINAL_TYPE_DATA_IN",
                                    "KA_QMZ_TERMINAL_TYPE_DATA_OUT",
                                    "KA_QMZ_TERMINAL_TYPE_PARAM_STREAM",
                                    "KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN",
                                    "KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT",
                                    "KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN",
                                    "KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_OUT",
                                    "KA_QMZ_TERMINAL_TYPE_PARAM_SLICED_IN",
                                    "KA_QMZ_TERMINAL_TYPE_PARAM_SLICED_OUT",
                                    "KA_QMZ_TERMINAL_TYPE_STATE_IN",
                                    "KA_QMZ_TERMINAL_TYPE_STATE_OUT",
                                    "KA_QMZ_TERMINAL_TYPE_PROGRAM",
                                    "KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT"};

const char *type_name(uint32_t type)
{
    return type < 13 ? type_names[type] : "UNKNOWN";
}

} // namespace

uint32_t zeb4_isys_pg_get_requirements(zeb_pg_die *die, ka_p2p_handle *handle, uint16_t fragment_count)
{
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", "zeb4_isys_pg_get_requirements");
    static constexpr const char *FN = "zeb4_isys_pg_get_requirements";
    if (!handle)
    {
        ka_qmz_log(ka_psys_log_error, TAG, "%s: NULL p2p handle!", FN);
        return 0;
    }
    if (!die)
    {
        ka_qmz_log(ka_psys_log_error, TAG, "%s: NULL pg_die handle!", FN);
        return 0;
    }
    for (zeb_pg_die_terminal &t : die->terminals)
        t = {.type = t.type,
             .descriptor_size = 0,
             .payload_size = 0,
             .user_param_size = t.user_param_size,
             .user_param = t.user_param,
             .kernel_bitmap = {},
             .section_count = 0,
             .kernel_order = t.kernel_order,
             .fragments = t.fragments};
    die->terminals[0].type = KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN;
    die->terminals[1].type = KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT;
    die->terminals[2].type = KA_QMZ_TERMINAL_TYPE_PROGRAM;
    uint32_t count = 3;
    const uint32_t F = fragment_count ? fragment_count : 1;
    for (uint32_t k = 0; k < ZEB_ISYS_KERNEL_COUNT; ++k)
    {
        uint32_t *counts = die->section_counts[k];
        uint32_t *sizes = die->payload_sizes[k];
        for (uint32_t i = 0; i < KA_P2P_N_SECTION_KINDS; ++i)
            counts[i] = sizes[i] = 0;
        if (ka_p2p_get_kernel_section_counts(handle, 0, k, counts) != ka_err_none)
        {
            ka_qmz_log(ka_psys_log_error, TAG, "%s: failed to get terminal requirements for isa kernel %u", FN, k);
            return 0;
        }
        const uint32_t kinds[3] = {0, 1, 2}; // param-in, param-out, program into records 0, 1, 2
        for (uint32_t r = 0; r < 3; ++r)
        {
            die->terminals[r].section_count += counts[kinds[r]];
            if (counts[kinds[r]])
                die->terminals[r].kernel_bitmap = ka_qmz_kernel_bitmap_set(die->terminals[r].kernel_bitmap, k);
        }
        if (ka_p2p_get_kernel_payload_desc(handle, 0, k, F, die->fragments, sizes) != ka_err_none)
        {
            ka_qmz_log(ka_psys_log_error, TAG, "%s: failed to get payload descriptor for isa kernel %u", FN, k);
            return 0;
        }
        for (uint32_t r = 0; r < 3; ++r)
            die->terminals[r].payload_size += sizes[kinds[r]];
        for (auto [kind, type] : {std::pair{3u, KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN},
                                  std::pair{4u, KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_OUT}})
        {
            if (!counts[kind])
                continue;
            // The record array is the die's: spatial terminals beyond it are refused, not written past it.
            if (count >= ZEB_PG_DIE_MAX_TERMINALS)
            {
                ka_qmz_log(ka_psys_log_error, TAG, "%s: more spatial terminals than %u terminal records", FN,
                           ZEB_PG_DIE_MAX_TERMINALS);
                return 0;
            }
            zeb_pg_die_terminal &t = die->terminals[count++];
            t.type = type;
            t.descriptor_size = ka_qmz_spatial_param_terminal_compute_size(counts[kind], F);
            t.kernel_bitmap = ka_qmz_kernel_bitmap_create_single(k);
            t.payload_size = sizes[kind];
            t.section_count = counts[kind];
        }
    }
    die->terminals[0].descriptor_size = ka_qmz_param_terminal_compute_size(die->terminals[0].section_count);
    die->terminals[1].descriptor_size = ka_qmz_param_out_terminal_compute_size(die->terminals[1].section_count, F);
    die->terminals[2].descriptor_size =
        ka_qmz_program_terminal_compute_size(F, die->terminals[2].section_count, PROGRAM_KERNEL_FRAGMENTS, 0);
    die->terminal_count = count;
    uint64_t size = static_cast<uint16_t>(ka_qmz_process_group_light_compute_size(static_cast<uint16_t>(count)));
    for (uint32_t i = 0; i < count; ++i)
        size += die->terminals[i].descriptor_size;
    return size > UINT32_MAX ? 0 : static_cast<uint32_t>(size);
}

int32_t zeb4_isys_pg_create(void *buffer, uint32_t size, uint16_t fragment_count, const zeb_pg_die *die)
{
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", "zeb4_isys_pg_create");
    static constexpr const char *FN = "zeb4_isys_pg_create";
    if (!buffer || !die || die->terminal_count == 0)
        return -32;
    const uint16_t count = static_cast<uint16_t>(die->terminal_count);
    const uint32_t header = ka_qmz_process_group_light_compute_size(count);
    if (size < header)
    {
        ka_qmz_log(ka_psys_log_error, TAG, "%s: invalid pg size given!", FN);
        return -32;
    }
    auto *group = static_cast<ka_qmz_process_group_light *>(buffer);
    if (ka_qmz_process_group_light_init(group, size, count) != 0)
    {
        ka_qmz_log(ka_psys_log_error, TAG, "%s: failed to create isa process group!", FN);
        return -2;
    }
    uint64_t offset = header;
    for (uint32_t i = 0; i < count; ++i)
    {
        const zeb_pg_die_terminal &t = die->terminals[i];
        uint16_t *slot = ka_qmz_process_group_light_get_terminal_offset(group, i);
        if (!slot)
            return -32;
        if (offset + t.descriptor_size > size || offset > 0xFFFF || t.descriptor_size > 0xFFFF)
        {
            ka_qmz_log(ka_psys_log_error, TAG, "%s: invalid pg size given!", FN);
            return -32;
        }
        auto *place = reinterpret_cast<ka_qmz_terminal *>(static_cast<uint8_t *>(buffer) + offset);
        const uint16_t o = static_cast<uint16_t>(offset), s = static_cast<uint16_t>(t.descriptor_size);
        int32_t status;
        switch (t.type)
        {
        case KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN:
        case KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT:
            status = ka_qmz_param_terminal_init(place, o, s, t.type == KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN);
            break;
        case KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN:
        case KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_OUT:
            status = ka_qmz_spatial_param_terminal_init(
                place, o, s, t.type == KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN, fragment_count,
                static_cast<uint32_t>(ka_qmz_kernel_bitmap_single_index(t.kernel_bitmap)));
            break;
        case KA_QMZ_TERMINAL_TYPE_PROGRAM:
            status = ka_qmz_program_terminal_init(place, o, s, fragment_count, PROGRAM_KERNEL_FRAGMENTS, 0);
            break;
        default:
            ka_qmz_log(ka_psys_log_error, TAG, "%s: terminal type %u not implemented", FN, t.type);
            return -32;
        }
        if (status != 0)
        {
            ka_qmz_log(ka_psys_log_error, TAG, "%s: failed to create terminal %u", FN, i);
            return -2;
        }
        ka_qmz_bytes::store<uint16_t>(slot, 0, o);
        offset += t.descriptor_size;
    }
    return 0;
}

ka_qmz_terminal *zeb4_isys_pg_get_terminal_descriptor(ka_qmz_process_group_light *group, uint32_t index)
{
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", "zeb4_isys_pg_get_terminal_descriptor");
    uint16_t *slot = group ? ka_qmz_process_group_light_get_terminal_offset(group, index) : nullptr;
    if (!slot)
    {
        ka_qmz_log(ka_psys_log_error, TAG, "%s: failed to get terminal offset", "zeb4_isys_pg_get_terminal_descriptor");
        return nullptr;
    }
    const uint16_t offset = ka_qmz_bytes::load<uint16_t>(slot, 0);
    const uint32_t size = KA_QMZ_LOAD(uint32_t, group, ka_qmz_process_group_light, size);
    if (offset < sizeof(ka_qmz_process_group_light) || static_cast<uint32_t>(offset) + sizeof(ka_qmz_terminal) > size)
        return nullptr;
    return reinterpret_cast<ka_qmz_terminal *>(reinterpret_cast<uint8_t *>(group) + offset);
}

int32_t zeb4_isys_pg_print(const ka_qmz_process_group_light *group, uint32_t size)
{
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", "zeb4_isys_pg_print");
    if (!group || size < sizeof(ka_qmz_process_group_light))
        return -32;
    const uint32_t pg_size = KA_QMZ_LOAD(uint32_t, group, ka_qmz_process_group_light, size);
    const uint16_t table = KA_QMZ_LOAD(uint16_t, group, ka_qmz_process_group_light, terminal_table_offset);
    const uint16_t count = KA_QMZ_LOAD(uint16_t, group, ka_qmz_process_group_light, terminal_count);
    ka_qmz_log(ka_psys_log_error, TAG, "PGBin: pg size %u", pg_size);
    ka_qmz_log(ka_psys_log_error, TAG, "PGBin: pg terminal offsets array offset %u", table);
    ka_qmz_log(ka_psys_log_error, TAG, "PGBin: pg terminal count %u", count);
    if (size < ka_qmz_process_group_light_compute_size(count) || static_cast<uint64_t>(table) + 2u * count > size)
        return -32;
    const auto *bytes = reinterpret_cast<const uint8_t *>(group);
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint16_t offset = ka_qmz_bytes::load<uint16_t>(bytes, table + 2u * i);
        ka_qmz_log(ka_psys_log_error, TAG, "PGBin: pg terminal %u desc offset %u", i, offset);
        if (static_cast<uint64_t>(offset) + sizeof(ka_qmz_terminal) > size)
        {
            ka_qmz_log(ka_psys_log_error, TAG, "PGBin: terminal %u desc offset over bounds", i);
            return -32;
        }
        const auto *t = bytes + offset;
        const uint32_t type = ka_qmz_bytes::load<uint32_t>(t, offsetof(ka_qmz_terminal, type));
        const uint16_t tsize = ka_qmz_bytes::load<uint16_t>(t, offsetof(ka_qmz_terminal, size));
        ka_qmz_log(ka_psys_log_error, TAG, "PGBin: ###############################################");
        ka_qmz_log(ka_psys_log_error, TAG, "PGBin: pg term %u: type %s", i, type_name(type));
        ka_qmz_log(ka_psys_log_error, TAG, "PGBin: pg term %u: parent_offset %d", i,
                   ka_qmz_bytes::load<int16_t>(t, offsetof(ka_qmz_terminal, parent_offset)));
        ka_qmz_log(ka_psys_log_error, TAG, "PGBin: pg term %u: size %u", i, tsize);
        ka_qmz_log(ka_psys_log_error, TAG, "PGBin: pg term %u: tm_index %u", i,
                   ka_qmz_bytes::load<uint16_t>(t, offsetof(ka_qmz_terminal, manifest_index)));
        ka_qmz_log(ka_psys_log_error, TAG, "PGBin: pg term %u: ID %u", i,
                   ka_qmz_bytes::load<uint8_t>(t, offsetof(ka_qmz_terminal, id)));
        if (static_cast<uint64_t>(offset) + tsize > size)
        {
            ka_qmz_log(ka_psys_log_error, TAG, "PGBin: pg terminal desc size out of bounds!");
            return -32;
        }
        if (type != KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN)
        {
            ka_qmz_log(ka_psys_log_error, TAG, "%s: %s specific details not implemented!, skipping..",
                       "zeb4_isys_pg_print", type_name(type));
            continue;
        }
        ka_qmz_log(ka_psys_log_error, TAG, "PGBin: pg term %u payload: host_buffer %p", i,
                   reinterpret_cast<void *>(static_cast<uintptr_t>(ka_qmz_bytes::load<uint64_t>(t, 16))));
        ka_qmz_log(ka_psys_log_error, TAG, "PGBin: pg term %u payload: buffer %p", i,
                   reinterpret_cast<void *>(static_cast<uintptr_t>(ka_qmz_bytes::load<uint32_t>(t, 24))));
        const uint32_t sections = tsize >= 40 ? (tsize - 40u) / 8u : 0;
        ka_qmz_log(ka_psys_log_error, TAG, "PGBin: pg term %u nof_sections (based on size): %u", i, sections);
        auto *mutable_t = const_cast<ka_qmz_terminal *>(reinterpret_cast<const ka_qmz_terminal *>(t));
        for (uint32_t s = 0; s < sections; ++s)
        {
            const ka_qmz_param_section *section = ka_qmz_param_terminal_get_section(mutable_t, s);
            if (!section)
            {
                ka_qmz_log(ka_psys_log_error, TAG, "PGBin: NULL section!");
                return -32;
            }
            ka_qmz_log(ka_psys_log_error, TAG, "PGBin: pg term %u payload section %u: mem_offset %u", i, s,
                       ka_qmz_bytes::load<uint32_t>(section, 0));
            ka_qmz_log(ka_psys_log_error, TAG, "PGBin: pg term %u payload section %u: mem_size %u", i, s,
                       ka_qmz_bytes::load<uint32_t>(section, 4));
        }
    }
    return 0;
}

int32_t zeb4_isys_pg_dump_hexfile(const zeb_pg_die *die, const zeb_pg_die_buffer *group,
                                  const zeb_pg_die_buffer *payload, const char *prefix)
{
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", "zeb4_isys_pg_dump_hexfile");
    if (!die || !group || !group->data || !payload || !prefix)
        return -32;
    ka_qmz_log(ka_psys_log_detail, TAG, "dumping PG in hex pg %p (%u) payload %p (%u)\n", group->data, group->size,
               payload->data, payload->size);
    auto *light = static_cast<ka_qmz_process_group_light *>(group->data);
    std::vector<ka_pgd_buffer_entry> table(die->terminal_count);
    uint64_t host = 0;
    for (uint32_t i = 0; i < die->terminal_count; ++i)
    {
        const zeb_pg_die_terminal &t = die->terminals[i];
        uint32_t size = t.payload_size;
        if (size % 4 != 0)
        {
            ka_qmz_log(ka_psys_log_error, TAG, "Terminal %u payload size not multiple of 4. Rounding\n", i);
            size = (size + 7u) & ~7u;
        }
        table[i].size = size;
        static const char *const lines[] = {"KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN \n",
                                            "KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT\n",
                                            "KA_QMZ_TERMINAL_TYPE_SPATIAL_IN\n", "KA_QMZ_TERMINAL_TYPE_SPATIAL_OUT\n"};
        const ka_qmz_terminal *terminal = zeb4_isys_pg_get_terminal_descriptor(light, i);
        const bool known = t.type == KA_QMZ_TERMINAL_TYPE_PROGRAM || (t.type >= KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN &&
                                                                      t.type <= KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_OUT);
        if (known && terminal)
        {
            ka_qmz_log(ka_psys_log_error, TAG, "%s",
                       t.type == KA_QMZ_TERMINAL_TYPE_PROGRAM ? "KA_QMZ_TERMINAL_TYPE_PROGRAM \n" : lines[t.type - 3]);
            const uint32_t address = ka_qmz_bytes::load<uint32_t>(terminal, 24);
            ka_qmz_log(ka_psys_log_error, TAG, "offset %x \n", address);
            table[i].device_address = address;
            // The terminals' payloads lie at their offsets in one payload buffer; one outside it is not dumped.
            if (static_cast<uint64_t>(address) + size <= payload->size)
                host = reinterpret_cast<uintptr_t>(payload->data) + address;
            else
                table[i].size = 0;
        }
        else
            ka_qmz_log(ka_psys_log_error, TAG, " Unknown Terminal type \n");
        table[i].host_address = host;
    }
    const ka_pgd_process_group_desc desc{reinterpret_cast<uintptr_t>(group->data), 0xDEADBEEF, table.data(),
                                         static_cast<uint16_t>(table.size())};
    ka_pgd_dump_process_group_light(prefix, &desc, die->pg_id);
    return 0;
}
