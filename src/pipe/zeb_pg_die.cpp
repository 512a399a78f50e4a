#include "pipe/zeb_pg_die.h"

#include "cipf/cipf_buffer.h"
#include "cipr/ka_cipr_psys.h"
#include "cipr/ka_log.h"
#include "pipe/zeb_isys_die.h"
#include "psys/psys_bytes.h"
#include "psys/psys_kernel_bitmap.h"
#include "psys/psys_manifest.h"
#include "psys/psys_process_group.h"
#include "psys/psys_program_control_init.h"
#include "psys/psys_terminal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{

constexpr const char *TAG = "PG_WRAPPER[XOS]";
constexpr uint32_t PI = 0, PO = 1, PG = 2, SPI = 3, SPO = 4;

bool initialised(const zeb_pg_die *die)
{
    return die && (die->fragments || die->kernel_fragments);
}

const ka_p2p_fragment_desc *kernel_fragments(const zeb_pg_die *die, uint32_t kernel)
{
    if (die->kernel_fragments && kernel < KA_P2P_MAX_KERNEL_ROWS)
        return die->kernel_fragments->rows[kernel];
    return die->fragments;
}

zeb_pg_die_kernel_order_entry *find_entry(zeb_pg_die_kernel_order_entry *list, uint32_t kernel)
{
    for (uint32_t i = 0; list && i < ZEB_PG_DIE_KERNEL_ORDER_SIZE && list[i].kernel_id < 128; ++i)
        if (list[i].kernel_id == kernel)
            return &list[i];
    return nullptr;
}

uint32_t runs_of(const zeb_pg_die_kernel_order_entry *list, uint32_t kernel)
{
    if (!list)
        return 1;
    uint32_t n = 0;
    for (uint32_t i = 0; i < ZEB_PG_DIE_KERNEL_ORDER_SIZE && list[i].kernel_id < 128; ++i)
        n += list[i].kernel_id == kernel;
    return n;
}

void release_terminals(zeb_pg_die *die)
{
    for (zeb_pg_die_terminal &t : die->terminals)
    {
        delete[] t.kernel_order;
        delete[] t.fragments;
        std::free(t.user_param);
        t = {};
    }
}

void release_requirements(zeb_pg_die *die)
{
    zeb_psys_die_free_manifest(die->manifest);
    std::free(die->param_block);
    die->manifest = nullptr;
    die->param_block = nullptr;
}

// Adds kernel k's sections of one kind to a cached or program terminal, once per run the terminal lists.
void add_kernel(zeb_pg_die *die, zeb_pg_die_terminal &t, uint32_t k, uint32_t kind)
{
    const uint32_t n = runs_of(t.kernel_order, k);
    const uint32_t F = die->fragment_count;
    for (uint32_t i = 0; i < n; ++i)
    {
        t.section_count += die->section_counts[k][kind];
        t.payload_size += kind == PI ? die->payload_sizes[k][PI] : die->payload_sizes[k][kind] * F;
    }
    t.kernel_bitmap = ka_qmz_kernel_bitmap_set(t.kernel_bitmap, k);
}

// A manifest entry that lists more sections than the library fills wins, and its area is zeroed before encoding.
void reconcile(zeb_pg_die *die, zeb_pg_die_kernel_order_entry *entry, uint32_t k, uint32_t kind, const char *what)
{
    if (entry->section_count == die->section_counts[k][kind])
        return;
    ka_qmz_log(ka_psys_log_error, TAG,
               "ERROR: P2P %s section count differs from manifest (kernel_id:%u P2P:%u vs PG:%u)", what, k,
               die->section_counts[k][kind], entry->section_count);
    die->section_counts[k][kind] = entry->section_count;
    die->payload_sizes[k][kind] = std::max(die->payload_sizes[k][kind], entry->payload_size);
    entry->clear = 1;
}

} // namespace

int32_t ka_qmz_kernel_bitmap_first_index(ka_qmz_kernel_bitmap bitmap)
{
    for (uint32_t i = 0; i < 128; ++i)
        if (ka_qmz_kernel_bitmap_is_set(bitmap, i))
            return static_cast<int32_t>(i);
    return -1;
}

int32_t zeb_pg_die_build_kernel_order(const ka_qmz_terminal_manifest *terminal, zeb_pg_die_kernel_order_entry *list)
{
    if (!terminal || !list)
        return -32;
    std::memset(list, 0xFF, sizeof(zeb_pg_die_kernel_order_entry) * ZEB_PG_DIE_KERNEL_ORDER_SIZE);
    const bool program = ka_qmz_terminal_manifest_is_program(terminal);
    const uint32_t count = program ? ka_qmz_program_terminal_manifest_get_section_count(terminal)
                                   : ka_qmz_param_terminal_manifest_get_section_count(terminal);
    if (count == 0)
    {
        ka_qmz_log(ka_psys_log_error, TAG, "%s: no static sections in manifest", "_build_kernel_order");
        return -16;
    }
    uint32_t used = 0;
    for (uint32_t s = 0; s < count; ++s)
    {
        const ka_qmz_manifest_section *section = program ? ka_qmz_program_terminal_manifest_get_section(terminal, s)
                                                         : ka_qmz_param_terminal_manifest_get_section(terminal, s);
        if (!section)
            return -16;
        const uint8_t kernel = ka_qmz_manifest_section_get_kernel_id(section);
        const uint16_t size = ka_qmz_manifest_section_get_memory_size(section);
        if (used > 0 && list[used - 1].kernel_id == kernel)
        {
            ++list[used - 1].section_count;
            list[used - 1].payload_size += size;
            continue;
        }
        // The last entry stays free as the end of the list.
        if (used + 1 >= ZEB_PG_DIE_KERNEL_ORDER_SIZE)
        {
            ka_qmz_log(ka_psys_log_error, TAG, "%s: more than %u kernel runs in terminal manifest",
                       "_build_kernel_order", ZEB_PG_DIE_KERNEL_ORDER_SIZE - 1);
            return -16;
        }
        list[used++] = {kernel, 1, size, 0};
    }
    return 0;
}

uint32_t zeb4_psys_pg_get_requirements(ka_p2p_handle *handle, zeb_pg_die *die)
{
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", "zeb4_psys_pg_get_requirements");
    if (!handle || !die)
        return 0;
    uint32_t manifest_size = 0;
    die->manifest = zeb_psys_die_get_manifest_via_cipr(die->device, die->pg_id, &manifest_size);
    if (!die->manifest)
        return 0;
    auto fail = [die]() -> uint32_t {
        release_requirements(die);
        return 0;
    };
    const ka_qmz_program_group_manifest *m = die->manifest;
    const uint32_t terminals = ka_qmz_manifest_get_terminal_count(m);
    if (!die->fragments && die->input_frames && die->fragment_count)
    {
        die->fragments = new (std::nothrow) ka_p2p_fragment_desc[die->fragment_count];
        if (!die->fragments)
            return fail();
        std::copy_n(die->input_frames, die->fragment_count, die->fragments);
    }
    for (uint32_t i = 0; i < terminals; ++i)
    {
        const ka_qmz_terminal_manifest *tm = ka_qmz_manifest_get_terminal_manifest(m, i);
        zeb_pg_die_terminal &t = die->terminals[i];
        t.type = ka_qmz_terminal_manifest_get_type(tm);
        switch (t.type)
        {
        case KA_QMZ_TERMINAL_TYPE_DATA_IN:
        case KA_QMZ_TERMINAL_TYPE_DATA_OUT:
            t.kernel_bitmap = ka_qmz_data_terminal_manifest_get_kernel_bitmap(tm);
            break;
        case KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN:
        case KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT:
        case KA_QMZ_TERMINAL_TYPE_PROGRAM:
            t.kernel_order = new (std::nothrow) zeb_pg_die_kernel_order_entry[ZEB_PG_DIE_KERNEL_ORDER_SIZE];
            if (!t.kernel_order || zeb_pg_die_build_kernel_order(tm, t.kernel_order) != 0)
                return fail();
            break;
        case KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN:
        case KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_OUT:
            t.kernel_bitmap =
                ka_qmz_kernel_bitmap_create_single(ka_qmz_spatial_param_terminal_manifest_get_kernel_id(tm));
            break;
        case KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT:
            die->pg_init_terminal = static_cast<uint8_t>(i);
            break;
        default:
            break;
        }
    }
    die->terminal_count = terminals;

    auto first_of = [die](uint32_t type) -> zeb_pg_die_terminal * {
        for (uint32_t i = 0; i < die->terminal_count; ++i)
            if (die->terminals[i].type == type)
                return &die->terminals[i];
        return nullptr;
    };
    ka_qmz_kernel_bitmap walk = ka_qmz_kernel_bitmap_intersection(ka_p2p_get_pg_kernel_bitmap(handle, die->pg_id),
                                                                  ka_qmz_manifest_get_kernel_bitmap(m));
    // The spatial terminals served so far, which a missing one's message counts.
    uint32_t spatial_in_served = 0, spatial_out_served = 0;
    for (int32_t k = ka_qmz_kernel_bitmap_first_index(walk); k >= 0;
         walk = ka_qmz_kernel_bitmap_unset(walk, k), k = ka_qmz_kernel_bitmap_first_index(walk))
    {
        uint32_t *counts = die->section_counts[k];
        uint32_t *sizes = die->payload_sizes[k];
        std::fill_n(counts, KA_P2P_N_SECTION_KINDS, 0u);
        std::fill_n(sizes, KA_P2P_N_SECTION_KINDS, 0u);
        if (ka_p2p_get_kernel_section_counts(handle, die->pg_id, k, counts) != ka_err_none)
        {
            ka_qmz_log(ka_psys_log_error, TAG, "%s: failed to get terminal requirements for PG %u kernel %d",
                       "zeb4_psys_pg_get_requirements", die->pg_id, k);
            return fail();
        }
        if (ka_p2p_get_kernel_payload_desc(handle, die->pg_id, k, 1, kernel_fragments(die, k), sizes) != ka_err_none)
        {
            ka_qmz_log(ka_psys_log_error, TAG, "ka_p2p_get_kernel_payload_desc failed (kernel %d) for PG %u", k,
                       die->pg_id);
            return fail();
        }
        if (counts[PI])
        {
            zeb_pg_die_terminal *t = first_of(KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN);
            if (!t)
            {
                ka_qmz_log(ka_psys_log_error, TAG, "No PARAM_CACHED_IN according to manifest!");
                return fail();
            }
            if (zeb_pg_die_kernel_order_entry *e = find_entry(t->kernel_order, k))
            {
                reconcile(die, e, k, PI, "cached in");
                add_kernel(die, *t, k, PI);
            }
            else
                ka_qmz_log(ka_psys_log_detail, TAG, "Kernel %d not found from manifest, skipping!", k);
        }
        for (auto [kind, type] :
             {std::pair{PO, KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT}, std::pair{PG, KA_QMZ_TERMINAL_TYPE_PROGRAM}})
        {
            if (!counts[kind])
                continue;
            zeb_pg_die_terminal *found = nullptr;
            zeb_pg_die_kernel_order_entry *entry = nullptr;
            for (uint32_t i = 0; i < die->terminal_count && !found; ++i)
            {
                zeb_pg_die_terminal &t = die->terminals[i];
                if (t.type != static_cast<uint32_t>(type))
                    continue;
                entry = find_entry(t.kernel_order, k);
                if (!t.kernel_order || entry)
                    found = &t;
                else if (kind == PO)
                    ka_qmz_log(ka_psys_log_detail, TAG, "Kernel %d not found from manifest, skipping!", k);
            }
            if (!found)
            {
                if (kind == PO)
                {
                    ka_qmz_log(ka_psys_log_error, TAG, "Cached out containing kernel id %d not found!", k);
                    return fail();
                }
                ka_qmz_log(ka_psys_log_detail, TAG, "No PROGRAM-terminal with kernel id %d!", k);
                continue;
            }
            if (kind == PG && entry)
                reconcile(die, entry, k, PG, "program");
            add_kernel(die, *found, k, kind);
        }
        for (auto [kind, type] : {std::pair{SPI, KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN},
                                  std::pair{SPO, KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_OUT}})
        {
            if (!counts[kind])
                continue;
            const ka_qmz_kernel_bitmap single = ka_qmz_kernel_bitmap_create_single(k);
            zeb_pg_die_terminal *found = nullptr;
            for (uint32_t i = 0; i < die->terminal_count && !found; ++i)
                if (die->terminals[i].type == static_cast<uint32_t>(type) &&
                    ka_qmz_kernel_bitmap_is_equal(die->terminals[i].kernel_bitmap, single))
                    found = &die->terminals[i];
            uint32_t &served = kind == SPI ? spatial_in_served : spatial_out_served;
            if (!found)
            {
                ka_qmz_log(ka_psys_log_detail, TAG,
                           kind == SPI ? "No SPATIAL IN-term %d according to manifest!"
                                       : "No SPATIAL OUT-term %d according to manifest!",
                           static_cast<int>(served));
                continue;
            }
            ++served;
            found->section_count += counts[kind];
            found->payload_size += sizes[kind];
        }
    }

    const uint8_t programs = ka_qmz_manifest_get_program_count(m);
    const uint64_t block_size = ka_qmz_program_group_param_get_size(programs, static_cast<uint8_t>(terminals), 1);
    die->param_block = static_cast<ka_qmz_program_group_param *>(std::calloc(1, block_size ? block_size : 1));
    if (!die->param_block)
    {
        ka_qmz_log(ka_psys_log_error, TAG, "%s: no memory for program group params (size:%u)!",
                   "zeb4_psys_pg_get_requirements", static_cast<uint32_t>(block_size));
        return fail();
    }
    const ka_qmz_kernel_bitmap final_bitmap = ka_qmz_kernel_bitmap_intersection(
        ka_qmz_kernel_bitmap_intersection(ka_qmz_manifest_get_kernel_bitmap(m), die->input_kernel_bitmap),
        ka_qmz_kernel_bitmap_complement(ka_p2p_get_disabled_kernel_bitmap(handle, die->pg_id)));
    const uint32_t formats[ZEB_PG_DIE_MAX_TERMINALS] = {};
    if (ka_qmz_program_group_param_init(die->param_block, programs, static_cast<uint8_t>(terminals), 1, formats) != 0 ||
        ka_qmz_program_group_param_set_kernel_bitmap(die->param_block, final_bitmap) != 0)
    {
        ka_qmz_log(ka_psys_log_error, TAG, "%s: failed to init program group params!", "_init_pg_param");
        return fail();
    }
    const uint32_t size = ka_qmz_process_group_compute_size(m, die->param_block);
    if (size == 0)
    {
        ka_qmz_log(ka_psys_log_error, TAG, "%s: size of process group zero!", "zeb4_psys_pg_get_requirements");
        return fail();
    }
    return size;
}

zeb_pg_die *_zeb_pg_die_init(IKsControl *device, const ka_p2p_param_buffer *parameters, uint32_t stage_uid,
                             uint8_t fragment_count, const ka_p2p_fragment_desc *fragments,
                             const ka_qmz_kernel_bitmap *kernel_bitmap, const ka_qmz_routing_bitmap *routing_bitmap,
                             ka_qmz_process_group *process_group)
{
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", "_zeb_pg_die_init");
    uint32_t platform = 0;
    if (zeb4_get_p2p_platform(device, &platform) != 0)
        return nullptr;
    auto *die = new (std::nothrow) zeb_pg_die();
    if (!die)
        return nullptr;
    die->device = device;
    die->pg_id = stage_uid >> 16;
    if (die->pg_id == 199)
        die->pg_id = 198;
    die->is_psys = die->pg_id != 0;
    if (kernel_bitmap)
        die->input_kernel_bitmap = *kernel_bitmap;
    die->handle = ka_p2p_init(platform);
    if (!die->handle)
    {
        ka_qmz_log(ka_psys_log_error, TAG, "%s: P2P init failed!", "_zeb_pg_die_init");
        zeb_pg_die_destroy(die);
        return nullptr;
    }
    die->work_buffer_size = ka_p2p_get_work_buffer_size(die->handle);
    die->work_buffer = std::calloc(1, die->work_buffer_size);
    if (!die->work_buffer)
    {
        zeb_pg_die_destroy(die);
        return nullptr;
    }
    if (const ka_err status = ka_p2p_parse(die->handle, parameters, die->work_buffer); status != ka_err_none)
    {
        ka_qmz_log(ka_psys_log_error, TAG, "%s: P2P parse failed(%d)!", "_zeb_pg_die_init", static_cast<int>(status));
        zeb_pg_die_destroy(die);
        return nullptr;
    }
    die->fragment_count = fragment_count ? fragment_count : 1;
    die->pg_init_terminal = ZEB_PG_DIE_NO_PG_INIT;
    if (fragments)
    {
        die->fragments = new (std::nothrow) ka_p2p_fragment_desc[die->fragment_count];
        if (!die->fragments)
        {
            zeb_pg_die_destroy(die);
            return nullptr;
        }
        std::copy_n(fragments, die->fragment_count, die->fragments);
    }
    else if (zeb_psys_die_get_fragment_descriptors(die->handle, die->pg_id, static_cast<uint8_t>(die->fragment_count),
                                                   process_group, routing_bitmap, &die->input_frames,
                                                   &die->input_frame_count, &die->output_frames,
                                                   &die->output_frame_count, &die->kernel_fragments) != 0)
    {
        // The controller cuts the frame itself; requirements follow on first use.
        return die;
    }
    die->process_group_size = die->is_psys ? zeb4_psys_pg_get_requirements(die->handle, die)
                                           : zeb4_isys_pg_get_requirements(die, die->handle, die->fragment_count);
    if (die->process_group_size == 0)
    {
        zeb_pg_die_destroy(die);
        return nullptr;
    }
    std::memset(die->reserved, 0, sizeof die->reserved);
    return die;
}

zeb_pg_die *zeb_pg_die_init(IKsControl *device, const ka_p2p_param_buffer *parameters, uint32_t stage_uid,
                            uint8_t fragment_count, const ka_p2p_fragment_desc *fragments)
{
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", "zeb_pg_die_init");
    const ka_qmz_kernel_bitmap all = ka_qmz_kernel_bitmap_complement(ka_qmz_kernel_bitmap_clear());
    return _zeb_pg_die_init(device, parameters, stage_uid, fragment_count, fragments, &all, nullptr);
}

void zeb_pg_die_destroy(zeb_pg_die *die)
{
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", "zeb_pg_die_destroy");
    if (!die)
        return;
    release_terminals(die);
    release_requirements(die);
    ka_p2p_deinit(die->handle);
    std::free(die->work_buffer);
    delete die->kernel_fragments;
    delete[] die->fragments;
    delete[] die->input_frames;
    delete[] die->output_frames;
    delete die;
}

int32_t zeb_pg_die_set_parameters(zeb_pg_die *die, const ka_p2p_param_buffer *parameters)
{
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", "zeb_pg_die_set_parameters");
    if (!initialised(die) || !parameters)
        return -32;
    void *work = die->feedback_cache.data ? die->feedback_cache.data : die->work_buffer;
    if (const ka_err status = ka_p2p_parse(die->handle, parameters, work); status != ka_err_none)
    {
        ka_qmz_log(ka_psys_log_error, TAG, "P2P parse failed, ret: %d", static_cast<int>(status));
        return -16;
    }
    return 0;
}

int32_t zeb_pg_die_get_feedback_cache(zeb_pg_die *die, zeb_pg_die_buffer **cache)
{
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", "zeb_pg_die_get_feedback_cache");
    if (!initialised(die) || !cache)
        return -32;
    static_assert(offsetof(zeb_pg_die, work_buffer_size) == offsetof(zeb_pg_die, work_buffer) + sizeof(void *));
    *cache = reinterpret_cast<zeb_pg_die_buffer *>(&die->work_buffer);
    return 0;
}

int32_t zeb_pg_die_set_feedback_cache(zeb_pg_die *die, const zeb_pg_die_buffer *cache)
{
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", "zeb_pg_die_set_feedback_cache");
    if (!initialised(die) || !cache || !cache->data || cache->size == 0)
        return -32;
    // Every caller tests for a negative status: a size mismatch must not pass as success.
    if (cache->size != die->work_buffer_size)
    {
        ka_qmz_log(ka_psys_log_error, TAG, "Size mismatch in feedback cache buffer");
        return -32;
    }
    die->feedback_cache = *cache;
    return 0;
}

int32_t zeb4_psys_pg_create(zeb_pg_die *die, void *buffer, uint32_t size)
{
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", "zeb4_psys_pg_create");
    if (!die || !buffer)
        return -32;
    const uint32_t needed = ka_qmz_process_group_compute_size(die->manifest, die->param_block);
    if (needed == 0)
    {
        ka_qmz_log(ka_psys_log_error, TAG, "%s: sizeof process group zero!", "zeb4_psys_pg_create");
        return -2;
    }
    if (needed > size)
    {
        ka_qmz_log(ka_psys_log_error, TAG, "%s: PGd (size %u) does not fit in buffer (size:%u)!", "zeb4_psys_pg_create",
                   needed, size);
        return -32;
    }
    if (!ka_qmz_process_group_create(buffer, die->manifest, die->param_block))
    {
        ka_qmz_log(ka_psys_log_error, TAG, "%s: failed to create process group", "zeb4_psys_pg_create");
        return -2;
    }
    return 0;
}

int32_t zeb_pg_die_create_process_group(zeb_pg_die *die, const zeb_pg_die_buffer *buffer)
{
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", "zeb_pg_die_create_process_group");
    if (!die || !buffer || !buffer->data || buffer->size == 0)
        return -32;
    return die->is_psys ? zeb4_psys_pg_create(die, buffer->data, buffer->size)
                        : zeb4_isys_pg_create(buffer->data, buffer->size, die->fragment_count, die);
}

ka_qmz_terminal *zeb4_psys_pg_get_terminal_descriptor(zeb_pg_die *die, ka_qmz_process_group *group, uint32_t index)
{
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", "zeb4_psys_pg_get_terminal_descriptor");
    if (!initialised(die) || !group || !die->param_block || index >= die->terminal_count)
        return nullptr;
    // Counting the enabled terminals before this one would trust the die's bitmaps to match the group's; the
    // group records each terminal's manifest index, which names it exactly.
    return ka_qmz_process_group_get_terminal_by_manifest_index(group, index);
}

namespace
{

ka_qmz_terminal *terminal_of(zeb_pg_die *die, const zeb_pg_die_buffer *group, uint32_t index)
{
    if (die->is_psys)
        return zeb4_psys_pg_get_terminal_descriptor(die, static_cast<ka_qmz_process_group *>(group->data), index);
    return zeb4_isys_pg_get_terminal_descriptor(static_cast<ka_qmz_process_group_light *>(group->data), index);
}

int32_t check_terminal_call(zeb_pg_die *die, const zeb_pg_die_buffer *group, uint8_t index,
                            const zeb_pg_die_buffer *payload, const char *fn)
{
    if (!initialised(die) || !group || !group->data || !group->size || !payload || !payload->data || !payload->size)
    {
        ka_qmz_log(ka_psys_log_error, TAG, "%s: basic argument check failed!", fn);
        return -32;
    }
    const char *error = die->terminal_count == 0                             ? "%s: no terminals!"
                        : index >= die->terminal_count                       ? "%s: terminal index out of bounds!"
                        : group->size < die->process_group_size              ? "%s: process group size mismatch!"
                        : payload->size < die->terminals[index].payload_size ? "%s: payload size mismatch!"
                                                                             : nullptr;
    if (error)
    {
        ka_qmz_log(ka_psys_log_error, TAG, error, fn);
        return -32;
    }
    return 0;
}

// The argument checks of an encode or decode, then the process-group terminal of the die terminal.
int32_t checked_terminal(zeb_pg_die *die, const zeb_pg_die_buffer *group, uint8_t index,
                         const zeb_pg_die_buffer *payload, const char *fn, ka_qmz_terminal **terminal)
{
    if (const int32_t status = check_terminal_call(die, group, index, payload, fn); status != 0)
        return status;
    *terminal = terminal_of(die, group, index);
    if (!*terminal)
    {
        ka_qmz_log(ka_psys_log_error, TAG, "%s: failed to get terminal descriptor!", fn);
        return -16;
    }
    return 0;
}

// The kernel's size for the terminal: the library's when it asks for more than the die recorded.
int32_t section_size_check(zeb_pg_die *die, uint32_t index, uint32_t type, uint32_t k, uint32_t offset,
                           uint32_t payload_size, uint32_t *size)
{
    uint32_t sizes[KA_P2P_N_SECTION_KINDS] = {};
    if (ka_p2p_get_kernel_payload_desc(die->handle, die->pg_id, k, 1, kernel_fragments(die, k), sizes) != ka_err_none)
    {
        ka_qmz_log(ka_psys_log_error, TAG, "Failed to get payload description during sanity check (kernel %u)", k);
        return -16;
    }
    uint32_t kind;
    switch (type)
    {
    case KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN:
        kind = PI;
        break;
    case KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT:
        kind = PO;
        break;
    case KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN:
        kind = SPI;
        break;
    case KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_OUT:
        kind = SPO;
        break;
    case KA_QMZ_TERMINAL_TYPE_PROGRAM:
        kind = PG;
        break;
    case KA_QMZ_TERMINAL_TYPE_DATA_IN:
    case KA_QMZ_TERMINAL_TYPE_DATA_OUT:
    case KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT:
        *size = 0;
        return 0;
    default:
        ka_qmz_log(ka_psys_log_error, TAG, "%s: terminal type %u payload check not implemented",
                   "_payload_section_size_sanity_test", type);
        return -32;
    }
    static const char *const names[KA_P2P_N_SECTION_KINDS] = {"param-in", "param-out", "program", "spatial-in",
                                                              "spatial-out"};
    *size = die->payload_sizes[k][kind];
    if (sizes[kind] > *size)
    {
        ka_qmz_log(ka_qmz_log_warning, TAG,
                   "%s: %s section size mismatch in PG[%u] kernel[%u] p2p size %u pg_die size %u",
                   "_payload_section_size_sanity_test", names[kind], die->pg_id, k, sizes[kind], *size);
        *size = sizes[kind];
    }
    if (static_cast<uint64_t>(offset) + *size > payload_size)
    {
        ka_qmz_log(ka_psys_log_error, TAG,
                   "%s: PG[%u]: terminal %u payload buffer size too small Encoding of kernel %u will exceed payload "
                   "size by %u bytes",
                   "_payload_section_size_sanity_test", die->pg_id, index, k,
                   static_cast<uint32_t>(static_cast<uint64_t>(offset) + *size - payload_size));
        return -4;
    }
    return 0;
}

} // namespace

int32_t zeb_pg_die_encode_terminal_payload(zeb_pg_die *die, const zeb_pg_die_buffer *process_group, uint8_t index,
                                           const zeb_pg_die_buffer *payload, uint32_t buffer_address)
{
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", "zeb_pg_die_encode_terminal_payload");
    static constexpr const char *FN = "zeb_pg_die_encode_terminal_payload";
    ka_qmz_terminal *T = nullptr;
    if (const int32_t status = checked_terminal(die, process_group, index, payload, FN, &T); status != 0)
        return status;
    zeb_pg_die_terminal &t = die->terminals[index];
    ka_p2p_handle *P = die->handle;
    const uint32_t G = die->pg_id, F = die->fragment_count;
    if (t.type == KA_QMZ_TERMINAL_TYPE_PROGRAM)
    {
        const ka_err status = die->kernel_fragments ? ka_p2p_program_terminal_init_ex(P, G, die->kernel_fragments, T)
                                                    : ka_p2p_program_terminal_init(P, G, F, die->fragments, T);
        if (status != ka_err_none)
        {
            ka_qmz_log(ka_psys_log_error, TAG, "%s: failed to init program terminal %u", FN, index);
            return -2;
        }
    }
    auto *bytes = static_cast<uint8_t *>(payload->data);
    uint32_t offset = 0, section = 0, position = 0;
    ka_qmz_kernel_bitmap bits = t.kernel_bitmap;
    for (;;)
    {
        int32_t k;
        const zeb_pg_die_kernel_order_entry *entry = nullptr;
        if (t.kernel_order)
        {
            if (position >= ZEB_PG_DIE_KERNEL_ORDER_SIZE || t.kernel_order[position].kernel_id >= 128)
                break;
            entry = &t.kernel_order[position++];
            k = entry->kernel_id;
            // Kernels the manifest lists but the library did not place in this terminal are not encoded here.
            if (!ka_qmz_kernel_bitmap_is_set(t.kernel_bitmap, k))
                continue;
        }
        else
        {
            k = ka_qmz_kernel_bitmap_first_index(bits);
            if (k < 0)
                break;
            bits = ka_qmz_kernel_bitmap_unset(bits, k);
        }
        uint32_t size = 0;
        if (const int32_t status = section_size_check(die, index, t.type, k, offset, payload->size, &size); status != 0)
        {
            ka_qmz_log(ka_psys_log_error, TAG, "Failed sanity check of terminal payload sizes");
            return status;
        }
        if (entry && entry->clear)
        {
            ka_qmz_log(ka_psys_log_detail, TAG, "Initializing kernel %d payload in terminal %u (offset:%u, size:%u)", k,
                       index, offset, entry->payload_size);
            std::memset(bytes + offset, 0, std::min(entry->payload_size, payload->size - offset));
        }
        const ka_p2p_fragment_desc *D = kernel_fragments(die, k);
        const uint32_t *counts = die->section_counts[k];
        ka_err status = ka_err_none;
        switch (t.type)
        {
        case KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN:
            status = ka_p2p_param_in_terminal_encode(P, G, k, T, section, bytes, payload->size, offset);
            section += counts[PI];
            break;
        case KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT:
            status =
                ka_p2p_param_out_terminal_prepare(P, G, k, F, D, T, section, t.section_count, payload->size, offset);
            section += counts[PO];
            break;
        case KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN:
            status = ka_p2p_spatial_param_in_terminal_encode(P, G, k, F, D, T, section, bytes, payload->size, offset);
            section += counts[SPI];
            break;
        case KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_OUT:
            status = ka_p2p_spatial_param_out_terminal_prepare(P, G, k, F, D, T, section, payload->size, offset);
            section += counts[SPO];
            break;
        case KA_QMZ_TERMINAL_TYPE_PROGRAM:
            KA_QMZ_STORE(uint32_t, T, ka_qmz_program_terminal, payload_size, t.payload_size / F);
            status = ka_p2p_program_terminal_encode(P, G, k, F, D, T, section, t.section_count, bytes, payload->size,
                                                    offset);
            section += counts[PG];
            break;
        default:
            break;
        }
        if (status != ka_err_none)
        {
            ka_qmz_log(ka_psys_log_error, TAG, "%s: failed to encode terminal %u, kernel %d (status %d)", FN, index, k,
                       static_cast<int>(status));
            return -2;
        }
        offset += size;
    }
    switch (t.type)
    {
    case KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN:
    case KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT:
    case KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN:
    case KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_OUT:
    case KA_QMZ_TERMINAL_TYPE_PROGRAM:
        ka_qmz_terminal_set_buffer(T, buffer_address);
        return 0;
    case KA_QMZ_TERMINAL_TYPE_DATA_IN:
    case KA_QMZ_TERMINAL_TYPE_DATA_OUT:
    case KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT:
        return 0;
    default:
        ka_qmz_log(ka_psys_log_error, TAG, "%s: terminal type %u encode not implemented", FN, t.type);
        return -32;
    }
}

int32_t zeb_pg_die_decode_terminal_payload_cached(zeb_pg_die *die, const zeb_pg_die_buffer *process_group,
                                                  uint8_t index, const zeb_pg_die_buffer *payload)
{
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", "zeb_pg_die_decode_terminal_payload_cached");
    static constexpr const char *FN = "zeb_pg_die_decode_terminal_payload_cached";
    ka_qmz_terminal *T = nullptr;
    if (const int32_t status = checked_terminal(die, process_group, index, payload, FN, &T); status != 0)
        return status;
    zeb_pg_die_terminal &t = die->terminals[index];
    ka_qmz_kernel_bitmap bits = t.kernel_bitmap;
    uint32_t section = 0, position = 0;
    while (!ka_qmz_kernel_bitmap_is_empty(bits))
    {
        const int32_t k = t.kernel_order
                              ? (position < ZEB_PG_DIE_KERNEL_ORDER_SIZE ? t.kernel_order[position++].kernel_id : 255)
                              : ka_qmz_kernel_bitmap_first_index(bits);
        if (k >= 128)
        {
            ka_qmz_log(ka_psys_log_error, TAG, "Kernel bitmap for terminal %u covers more kernels than in manifest",
                       index);
            return -16;
        }
        // As in the encode: a kernel the manifest lists but the library did not place here has nothing to decode.
        if (!ka_qmz_kernel_bitmap_is_set(bits, static_cast<uint32_t>(k)))
            continue;
        ka_err status;
        if (t.type == KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT)
        {
            status = ka_p2p_param_out_terminal_decode(die->handle, die->pg_id, k, die->fragment_count, T, section,
                                                      t.section_count, payload->data, payload->size);
            section += die->section_counts[k][PO];
        }
        else if (t.type == KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_OUT)
        {
            void *context = die->feedback_cache.data ? die->feedback_cache.data : die->work_buffer;
            status = ka_p2p_spatial_param_out_terminal_decode(die->handle, die->pg_id, k, die->fragment_count,
                                                              kernel_fragments(die, k), T, section, payload->data,
                                                              payload->size, context);
            section += die->section_counts[k][SPO];
        }
        else
        {
            ka_qmz_log(ka_psys_log_error, TAG, "%s: terminal type %u decode not implemented", FN, t.type);
            return -32;
        }
        if (status != ka_err_none)
        {
            ka_qmz_log(ka_psys_log_error, TAG, "%s: failed to decode terminal %u", FN, index);
            return -2;
        }
        bits = ka_qmz_kernel_bitmap_unset(bits, k);
    }
    return 0;
}

uint32_t zeb_pg_die_get_number_of_terminals(const zeb_pg_die *die)
{
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", "zeb_pg_die_get_number_of_terminals");
    return initialised(die) ? die->terminal_count : 0;
}

uint32_t zeb_pg_die_sizeof_process_group(const zeb_pg_die *die)
{
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", "zeb_pg_die_sizeof_process_group");
    return die ? die->process_group_size : 0;
}

uint32_t zeb_pg_die_sizeof_terminal_payload(const zeb_pg_die *die, uint8_t index)
{
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", "zeb_pg_die_sizeof_terminal_payload");
    if (!initialised(die) || index >= die->terminal_count ||
        die->terminals[index].type == KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT)
        return 0;
    return die->terminals[index].payload_size;
}

uint8_t zeb_pg_die_get_pg_init_terminal_index(const zeb_pg_die *die)
{
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", "zeb_pg_die_get_pg_init_terminal_index");
    return die ? die->pg_init_terminal : ZEB_PG_DIE_NO_PG_INIT;
}

int32_t zeb4_psys_pg_init(zeb_pg_die *die, ka_qmz_process_group *group, uint32_t index, ka_qmz_terminal *terminal,
                          uint64_t payload_address, ka_cipf_buffer *parameter_buffer)
{
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", "zeb4_psys_pg_init");
    if (!initialised(die) || !group || !terminal || index >= die->terminal_count)
        return -32;
    if (ka_qmz_program_control_init_setup(group, terminal) != 0)
        return -16;
    uint32_t size = 0;
    if (const ka_err status = ka_p2p_get_user_param_size(die->handle, die->pg_id, die->fragment_count, &size);
        status != ka_err_none)
        return -static_cast<int32_t>(status);
    zeb_pg_die_terminal &t = die->terminals[index];
    if (size != 0 && !t.user_param)
    {
        ka_qmz_log(ka_psys_log_detail, TAG, "User param size from p2p: %u", size);
        t.user_param = std::calloc(1, size);
        if (!t.user_param)
            return -4;
        t.user_param_size = size;
    }
    if (t.user_param)
    {
        if (die->kernel_fragments)
        {
            if (ka_p2p_fill_user_param_ex(die->handle, die->pg_id, die->fragment_count, die->kernel_fragments,
                                          t.user_param) != ka_err_none)
            {
                ka_qmz_log(ka_psys_log_error, TAG, "Error in fragment config");
                return -16;
            }
        }
        else if (ka_p2p_fill_user_param(die->handle, die->pg_id, die->fragment_count, die->fragments, t.user_param) !=
                 ka_err_none)
        {
            ka_qmz_log(ka_psys_log_error, TAG, "Error getting kernel user parameters");
            return -16;
        }
    }
    if (payload_address == ~uint64_t{0})
    {
        // The payload lives in driver memory: the secure firmware fills it.
        const uint32_t group_size = ka_qmz_process_group_get_size(group);
        void *os_buffer = nullptr;
        if (!parameter_buffer ||
            ka_cipf_buffer_query_reference(parameter_buffer, KA_CIPF_REFERENCE_PLATFORM, &os_buffer) != 0 || !os_buffer)
        {
            ka_qmz_log(ka_psys_log_error, TAG, "Unregistered buffer!");
            os_buffer = nullptr;
        }
        const int32_t status = ka_cipr_pg_control_init(static_cast<ka_cipr_buffer *>(os_buffer), group, group_size,
                                                       t.user_param, t.user_param_size);
        if (status != 0)
        {
            ka_qmz_log(ka_psys_log_error, TAG, "Error filling PG payload in trustlet");
            return status;
        }
        return 0;
    }
    if (ka_qmz_program_control_init_encode_fragments(
            group, t.user_param, reinterpret_cast<void *>(static_cast<uintptr_t>(payload_address))) != 0)
    {
        ka_qmz_log(ka_psys_log_error, TAG, "Error filling PG payload");
        return -16;
    }
    return 0;
}

int32_t zeb_pg_die_encode_pg_control(zeb_pg_die *die, uint8_t index, const zeb_pg_die_buffer *process_group,
                                     const zeb_pg_die_buffer *payload, ka_cipf_buffer *parameter_buffer)
{
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", "zeb_pg_die_encode_pg_control");
    static constexpr const char *FN = "zeb_pg_die_encode_pg_control";
    if (!initialised(die) || !process_group || !process_group->data || !payload)
        return -32;
    if (index >= die->terminal_count || die->terminals[index].type != KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT)
        return 0;
    auto *group = static_cast<ka_qmz_process_group *>(process_group->data);
    ka_qmz_terminal *terminal = zeb4_psys_pg_get_terminal_descriptor(die, group, index);
    if (!terminal)
    {
        ka_qmz_log(ka_psys_log_error, TAG, "%s: failed to get terminal descriptor!", FN);
        return -16;
    }
    const int32_t status =
        zeb4_psys_pg_init(die, group, index, terminal,
                          static_cast<uint64_t>(reinterpret_cast<uintptr_t>(payload->data)), parameter_buffer);
    if (status != 0)
        ka_qmz_log(ka_psys_log_error, TAG, "%s: zeb4_psys_pg_init failed", FN);
    return status;
}

int32_t zeb_pg_die_decode_terminal_payload(zeb_pg_die *die, const zeb_pg_die_buffer *process_group, uint8_t index,
                                           const zeb_pg_die_buffer *payload, ka_p2p_decode_cache_output *cache)
{
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", "zeb_pg_die_decode_terminal_payload");
    if (const int32_t status = zeb_pg_die_decode_terminal_payload_cached(die, process_group, index, payload);
        status != 0)
        return status;
    return zeb_pg_die_serialize_decode_cache(die, cache);
}

int32_t zeb_pg_die_serialize_decode_cache(zeb_pg_die *die, ka_p2p_decode_cache_output *cache)
{
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", "zeb_pg_die_serialize_decode_cache");
    if (!initialised(die) || !cache)
        return -32;
    return ka_p2p_get_decode_cache(die->handle, cache, nullptr) == ka_err_none ? 0 : -16;
}

int32_t zeb_pg_die_get_terminal_payload_size(zeb_pg_die *die, ka_qmz_process_group *group, uint8_t index,
                                             uint32_t *size)
{
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", "zeb_pg_die_get_terminal_payload_size");
    static constexpr const char *FN = "zeb_pg_die_get_terminal_payload_size";
    if (!initialised(die) || !size)
        return -32;
    if (die->terminal_count == 0)
    {
        die->process_group_size = die->is_psys ? zeb4_psys_pg_get_requirements(die->handle, die)
                                               : zeb4_isys_pg_get_requirements(die, die->handle, die->fragment_count);
        if (die->process_group_size == 0)
        {
            ka_qmz_log(ka_psys_log_error, TAG, "Could not get requirements!");
            return -2;
        }
        if (die->terminal_count == 0)
        {
            ka_qmz_log(ka_psys_log_error, TAG, "%s: no terminals!", FN);
            return -2;
        }
    }
    if (index >= die->terminal_count)
    {
        ka_qmz_log(ka_psys_log_error, TAG, "%s: terminal index out of bounds!", FN);
        return -64;
    }
    if (die->terminals[index].type == KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT)
    {
        if (!group)
            return -32;
        if (const int32_t status = ka_qmz_program_control_init_payload_size(group, size); status != 0)
            return status;
        ka_qmz_log(ka_psys_log_detail, TAG, "%s: Pg init payload size from fw : %u", FN, *size);
        return 0;
    }
    *size = die->terminals[index].payload_size;
    return 0;
}

int32_t zeb_pg_die_get_terminal_by_uid(const zeb_pg_die *die, uint32_t kernel_id, uint32_t *index)
{
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", "zeb_pg_die_get_terminal_by_uid");
    if (!die || !index)
        return -32;
    *index = 0;
    if (die->terminal_count == 0)
    {
        ka_qmz_log(ka_psys_log_error, TAG, "%s: no terminals!", "zeb_pg_die_get_terminal_by_uid");
        return -32;
    }
    const ka_qmz_kernel_bitmap single = ka_qmz_kernel_bitmap_create_single(kernel_id);
    for (uint32_t i = 0; i < die->terminal_count; ++i)
        if (ka_qmz_kernel_bitmap_is_equal(die->terminals[i].kernel_bitmap, single))
        {
            *index = i;
            return 0;
        }
    return -32;
}

namespace
{

bool index_ok(const zeb_pg_die *die, uint8_t index, const char *fn)
{
    if (!die || die->terminal_count == 0)
    {
        ka_qmz_log(ka_psys_log_error, TAG, "%s: no terminals!", fn);
        return false;
    }
    if (index >= die->terminal_count)
    {
        ka_qmz_log(ka_psys_log_error, TAG, "%s: terminal index out of bounds!", fn);
        return false;
    }
    return true;
}

} // namespace

bool zeb_pg_die_is_input_terminal(const zeb_pg_die *die, uint8_t index)
{
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", "zeb_pg_die_is_input_terminal");
    if (!index_ok(die, index, "zeb_pg_die_is_input_terminal"))
        return false;
    switch (die->terminals[index].type)
    {
    case KA_QMZ_TERMINAL_TYPE_DATA_IN:
    case KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN:
    case KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN:
    case KA_QMZ_TERMINAL_TYPE_STATE_IN:
    case KA_QMZ_TERMINAL_TYPE_PROGRAM:
        return true;
    default:
        return false;
    }
}

bool zeb_pg_die_is_pg_init_terminal(const zeb_pg_die *die, uint8_t index)
{
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", "zeb_pg_die_is_pg_init_terminal");
    return index_ok(die, index, "zeb_pg_die_is_pg_init_terminal") &&
           die->terminals[index].type == KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT;
}

int32_t zeb_pg_die_get_fragmentation(const zeb_pg_die *die, uint8_t *count, const ka_p2p_fragment_desc **fragments)
{
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", "zeb_pg_die_get_fragmentation");
    if (!die)
        return -32;
    if (!die->fragments)
    {
        ka_qmz_log(ka_psys_log_error, TAG, "%s: fragmentation not set!", "zeb_pg_die_get_fragmentation");
        return -2;
    }
    if (count)
        *count = static_cast<uint8_t>(die->fragment_count);
    if (fragments)
        *fragments = die->fragments;
    return 0;
}

const ka_p2p_fragment_desc *zeb_pg_die_get_fragment_descriptors(const zeb_pg_die *die, uint32_t index)
{
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", "zeb_pg_die_get_fragment_descriptors");
    return die && index < ZEB_PG_DIE_MAX_TERMINALS ? die->terminals[index].fragments : nullptr;
}

int32_t zeb_pg_die_set_fragment_descriptors(zeb_pg_die *die, uint32_t index, ka_p2p_fragment_desc *fragments)
{
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", "zeb_pg_die_set_fragment_descriptors");
    if (!die)
        return -32;
    if (index < ZEB_PG_DIE_MAX_TERMINALS)
    {
        if (die->terminals[index].fragments)
        {
            ka_qmz_log(ka_psys_log_trace, TAG, "Fragment descriptors already set, resetting!");
            delete[] die->terminals[index].fragments;
        }
        die->terminals[index].fragments = fragments;
        return 0;
    }
    if (index != 0xFFFFFFFFu)
        return -32;
    if (die->fragments)
        return -512;
    die->fragments = fragments;
    return 0;
}

int32_t zeb_psys_die_get_kernel_bitmap(const zeb_pg_die *die, ka_qmz_kernel_bitmap *bitmap)
{
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", "zeb_psys_die_get_kernel_bitmap");
    if (!die || !bitmap)
        return -32;
    *bitmap = die->param_block ? ka_qmz_program_group_param_get_kernel_bitmap(die->param_block)
                               : ka_qmz_kernel_bitmap_clear();
    return 0;
}

int32_t zeb_pg_die_get_kernel_bitmap(zeb_pg_die *die, ka_qmz_kernel_bitmap *bitmap)
{
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", "zeb_pg_die_get_kernel_bitmap");
    if (!die || !bitmap)
        return -32;
    // A die whose controller cut the frame itself has no program-group parameters until its requirements run.
    if (!die->param_block)
    {
        die->process_group_size = die->is_psys ? zeb4_psys_pg_get_requirements(die->handle, die)
                                               : zeb4_isys_pg_get_requirements(die, die->handle, die->fragment_count);
        if (die->process_group_size == 0)
        {
            ka_qmz_log(ka_psys_log_error, TAG, "Could not get requirements!");
            return -2;
        }
    }
    return zeb_psys_die_get_kernel_bitmap(die, bitmap);
}

int32_t zeb_psys_die_set_kernel_bitmap(zeb_pg_die *die, ka_qmz_kernel_bitmap bitmap)
{
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", "zeb_psys_die_set_kernel_bitmap");
    static constexpr const char *FN = "zeb_psys_die_set_kernel_bitmap";
    if (!die)
        return -32;
    if (!die->is_psys)
    {
        ka_qmz_log(ka_psys_log_error, TAG, "Setting kernel bitmap not supported for ISYS!");
        return -32;
    }
    // Before the requirements are known the bitmap only waits for them; once they are, the process group
    // follows it whether or not the frame is cut yet.
    if (!die->param_block || !die->manifest)
    {
        if (die->fragments)
            return -2;
        die->input_kernel_bitmap = bitmap;
        return 0;
    }
    const ka_qmz_kernel_bitmap final_bitmap = ka_qmz_kernel_bitmap_intersection(
        ka_qmz_kernel_bitmap_intersection(ka_qmz_manifest_get_kernel_bitmap(die->manifest), bitmap),
        ka_qmz_kernel_bitmap_complement(ka_p2p_get_disabled_kernel_bitmap(die->handle, die->pg_id)));
    const uint8_t programs = ka_qmz_manifest_get_program_count(die->manifest);
    const uint8_t terminals = ka_qmz_manifest_get_terminal_count(die->manifest);
    const uint32_t formats[ZEB_PG_DIE_MAX_TERMINALS] = {};
    if (const int32_t status = ka_qmz_program_group_param_init(die->param_block, programs, terminals, 1, formats);
        status != 0)
    {
        ka_qmz_log(ka_psys_log_error, TAG, "%s: failed to init program group params!", FN);
        return status;
    }
    ka_qmz_program_group_param_set_kernel_bitmap(die->param_block, final_bitmap);
    const uint32_t size = ka_qmz_process_group_compute_size(die->manifest, die->param_block);
    if (size == 0)
    {
        ka_qmz_log(ka_psys_log_error, TAG, "%s: size of process group zero!", FN);
        return -2;
    }
    die->process_group_size = size;
    die->input_kernel_bitmap = final_bitmap;
    return 0;
}

int32_t zeb_pg_die_set_kernel_bitmap(zeb_pg_die *die, uint64_t bitmap)
{
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", "zeb_pg_die_set_kernel_bitmap");
    if (die && !die->is_psys)
    {
        ka_qmz_log(ka_psys_log_error, TAG, "Setting kernel bitmap not supported for ISYS!");
        return -32;
    }
    return zeb_psys_die_set_kernel_bitmap(die, ka_qmz_kernel_bitmap_from_uint64(bitmap));
}

int32_t zeb_pg_die_dump_info(const zeb_pg_die *die, const zeb_pg_die_buffer *process_group)
{
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", "zeb_pg_die_dump_info");
    if (!die)
        return -32;
    static const char *const names[13] = {"KA_QMZ_TERMINAL_TYPE_DATA_IN",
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
    if (die->fragments)
    {
        ka_qmz_log(ka_psys_log_error, TAG, "PG Die Info ##START##");
        ka_qmz_log(ka_psys_log_error, TAG, "Program group size %u terminal count %u", die->process_group_size,
                   die->terminal_count);
        for (uint32_t i = 0; i < die->terminal_count; ++i)
            ka_qmz_log(ka_psys_log_error, TAG, "Terminal[%u] type: %s payload size %u", i,
                       die->terminals[i].type < 13 ? names[die->terminals[i].type] : "UNKNOWN",
                       die->terminals[i].payload_size);
        for (uint32_t k = 0; k < 128; ++k)
        {
            const uint32_t *c = die->section_counts[k], *s = die->payload_sizes[k];
            ka_qmz_log(ka_psys_log_error, TAG, "Kernel[%u] sections pi:%u, po:%u, pg:%u, spi:%u, spo: %u", k, c[0],
                       c[1], c[2], c[3], c[4]);
            ka_qmz_log(ka_psys_log_error, TAG, "Kernel[%u] payload sizes pi:%u, po:%u, pg:%u, spi:%u, spo: %u", k, s[0],
                       s[1], s[2], s[3], s[4]);
        }
        ka_qmz_log(ka_psys_log_error, TAG, "PG Die Info ##END##");
    }
    if (!process_group)
        return 0;
    if (!process_group->data || process_group->size == 0)
    {
        ka_qmz_log(ka_psys_log_error, TAG, "NULL process group binary provided!");
        return -32;
    }
    ka_qmz_log(ka_psys_log_error, TAG, "PG Binary Info ##START##");
    const int32_t status =
        die->is_psys ? 0
                     : zeb4_isys_pg_print(static_cast<const ka_qmz_process_group_light *>(process_group->data),
                                          process_group->size);
    ka_qmz_log(ka_psys_log_error, TAG, "PG Binary Info ##START##");
    return status;
}

const ka_p2p_fragment_desc *_zeb_pg_die_get_terminal_fragment_desc(const zeb_pg_die *die, uint32_t index,
                                                                   ka_qmz_kernel_bitmap kernels)
{
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", "_zeb_pg_die_get_terminal_fragment_desc");
    if (!die || index >= ZEB_PG_DIE_MAX_TERMINALS)
        return nullptr;
    if (!die->kernel_fragments)
        return die->terminals[index].fragments;
    const int32_t k = ka_qmz_kernel_bitmap_first_index(kernels);
    if (k < 0 || !ka_qmz_kernel_bitmap_is_equal(kernels, ka_qmz_kernel_bitmap_create_single(static_cast<uint32_t>(k))))
    {
        ka_qmz_log(ka_qmz_log_error, TAG, "PG %u: Terminal %u KEB contains more than one bit! Not implemented!",
                   die->pg_id, index);
        return nullptr;
    }
    if (static_cast<uint32_t>(k) >= KA_P2P_MAX_KERNEL_ROWS)
        return nullptr;
    const ka_p2p_fragment_desc *d = die->kernel_fragments->rows[k];
    ka_qmz_log(ka_qmz_log_progress, TAG,
               "PG %u: Terminal %u: selected fragment descriptor (<%d,%d> %dx%d) with kernel id %d", die->pg_id, index,
               d[0].x, d[0].y, d[0].width, d[0].height, k);
    return d;
}

int32_t zeb_pg_die_dump_hexfile(const zeb_pg_die *die, const zeb_pg_die_buffer *process_group,
                                const zeb_pg_die_buffer *payload, const char *prefix)
{
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", "zeb_pg_die_dump_hexfile");
    if (!die)
        return -32;
    if (die->is_psys)
        return 0;
    return zeb4_isys_pg_dump_hexfile(die, process_group, payload, prefix);
}

uint32_t zeb_pg_die_merge_kernel_order(const zeb_pg_die_kernel_order_entry *const *lists, uint32_t count,
                                       std::string &text)
{
    text.clear();
    if (!lists || count == 0)
        return 0;
    auto at = [&](uint32_t list, uint32_t cursor) -> uint32_t {
        return cursor < ZEB_PG_DIE_KERNEL_ORDER_SIZE ? lists[list][cursor].kernel_id : 0xFFu;
    };
    std::vector<uint32_t> cursor(count, 0);
    uint32_t merged = 0;
    for (;;)
    {
        // The last list that still holds a kernel is the fallback; the merge ends only when every list is
        // exhausted, so no list's remaining kernels are dropped when a later list runs out first.
        uint32_t last = count;
        for (uint32_t i = count; i-- > 0;)
            if (at(i, cursor[i]) < 128)
            {
                last = i;
                break;
            }
        if (last == count)
            break;
        uint32_t chosen = last;
        for (uint32_t i = 0; i < last; ++i)
        {
            const uint32_t kernel = at(i, cursor[i]);
            if (kernel >= 128)
                continue;
            // A kernel still waiting further down a later list must come after that list's current kernel.
            bool blocked = false;
            for (uint32_t j = i + 1; j < count && !blocked; ++j)
            {
                const uint32_t current = at(j, cursor[j]);
                if (current >= 128 || current == kernel)
                    continue;
                for (uint32_t c = cursor[j] + 1; c < ZEB_PG_DIE_KERNEL_ORDER_SIZE && at(j, c) < 128; ++c)
                    if (at(j, c) == kernel)
                    {
                        blocked = true;
                        break;
                    }
            }
            if (!blocked)
            {
                chosen = i;
                break;
            }
        }
        const uint32_t kernel = at(chosen, cursor[chosen]);
        char item[8];
        std::snprintf(item, sizeof item, " %i", static_cast<int>(kernel));
        if (text.size() + std::strlen(item) <= ZEB_PG_DIE_SCRIPT_TEXT_SIZE)
            text += item;
        ++merged;
        for (uint32_t i = 0; i < count; ++i)
            if (at(i, cursor[i]) == kernel)
                ++cursor[i];
    }
    return merged;
}

void zeb_pg_die_create_pg_file(const zeb_pg_die *die)
{
    static constexpr const char *FN = "zeb_pg_die_create_pg_file";
    ka_qmz_log(ka_qmz_log_entry, TAG, "E:%s", FN);
    if (!die)
        return;
    std::vector<const zeb_pg_die_kernel_order_entry *> lists;
    for (uint32_t i = 0; i < die->terminal_count && i < ZEB_PG_DIE_MAX_TERMINALS; ++i)
        if (die->terminals[i].type > KA_QMZ_TERMINAL_TYPE_DATA_OUT && die->terminals[i].kernel_order)
            lists.push_back(die->terminals[i].kernel_order);
    if (lists.empty())
    {
        ka_qmz_log(ka_qmz_log_error, TAG, "ERROR: %s: no usable terminals", FN);
        return;
    }
    std::string sequence;
    const uint32_t count = zeb_pg_die_merge_kernel_order(lists.data(), static_cast<uint32_t>(lists.size()), sequence);
    const auto line = [](const char *text) { ka_qmz_log(ka_qmz_log_error, TAG, "%s", text); };
    line("FUNC InitProgramGroup");
    ka_qmz_log(ka_qmz_log_error, TAG, "    set PG_ID %i", static_cast<int>(die->pg_id));
    ka_qmz_log(ka_qmz_log_error, TAG, "    set KERNEL_COUNT %i", static_cast<int>(count));
    line("");
    line("    set ACC_COUNT 0");
    line("    set PLATFORM KA_P2P_PLATFORM_ZEB6");
    line("");
    line("    struct KernelIdTable \\");
    line("        int[KERNEL_COUNT] kernels X");
    line("");
    ka_qmz_log(ka_qmz_log_error, TAG, "    setmem KernelIdTable.kernels int%s", sequence.c_str());
    line("");
    line("ENDFUNC");
}
