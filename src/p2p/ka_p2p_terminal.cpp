// Terminal encode and decode: lays each kernel's sections out in its terminal's descriptor table and fills them
// through the kernel's record operation or, failing that, the module serving the kernel id.
#include "p2p/ka_p2p.h"

#include "p2p/kernels/ka_p2p_grid.h"
#include "p2p/kernels/ka_p2p_kernels.h"
#include "psys/psys_bytes.h"
#include "psys/psys_terminal.h"

#include <cstring>

namespace
{

using ka_qmz_bytes::load;
using ka_qmz_bytes::store;

bool fragment_count_ok(uint32_t count)
{
    return count >= 1 && count <= KA_P2P_MAX_FRAGMENTS;
}

// Ids outside the kernel records count as unknown, so that no record is read past the table.
ka_p2p_kernel_id kernel_id_of(const ka_p2p_handle *handle, uint32_t pg_id, uint32_t kernel_index)
{
    if (!handle->pg_ops.get_kernel_id)
        return KA_P2P_KERNEL_ID_UNKNOWN;
    const ka_p2p_kernel_id id = handle->pg_ops.get_kernel_id(pg_id, kernel_index);
    return id < static_cast<ka_p2p_kernel_id>(KA_P2P_N_KERNELS) ? id : KA_P2P_KERNEL_ID_UNKNOWN;
}

const ka_p2p_kernel_ops &ops_of(const ka_p2p_handle *handle, ka_p2p_kernel_id id)
{
    return handle->kernels[id].ops;
}

bool fits(uint32_t offset, uint32_t size, uint32_t limit)
{
    return static_cast<uint64_t>(offset) + size <= limit;
}

void write_section(ka_qmz_param_section *s, uint32_t offset, uint32_t size)
{
    store<uint32_t>(s, offsetof(ka_qmz_param_section, memory_offset), offset);
    store<uint32_t>(s, offsetof(ka_qmz_param_section, memory_size), size);
}

uint32_t section_end(const void *s)
{
    return load<uint32_t>(s, 0) + load<uint32_t>(s, 4);
}

// Spatial terminals keep their grid dimensions in the two u16 after the buffer reference.
void write_grid(ka_qmz_terminal *terminal, uint32_t width, uint32_t height)
{
    KA_QMZ_STORE(uint16_t, terminal, ka_qmz_spatial_param_terminal, dimension_a, width);
    KA_QMZ_STORE(uint16_t, terminal, ka_qmz_spatial_param_terminal, dimension_b, height);
}

// The frame-grid descriptors are consecutive, one per fragment; all of them must lie in the terminal.
void *frame_grid_of(ka_qmz_terminal *terminal, uint32_t fragment_count)
{
    void *grid = ka_qmz_process_group_get_terminal_entry(terminal, 0);
    return grid && ka_qmz_process_group_get_terminal_entry(terminal, fragment_count - 1) ? grid : nullptr;
}

ka_err fill_frame_grid(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t fragment_count,
                       const ka_p2p_fragment_desc *fragments, void *grid)
{
    if (const auto op = ops_of(handle, id).frame_grid)
        return op(handle, id, fragment_count, fragments, grid);
    return ka_p2p_get_spatial_frame_grid(&handle->params, id, fragments, fragment_count, grid);
}

ka_err lay_out_spatial(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t fragment_count,
                       const ka_p2p_fragment_desc *fragments, ka_qmz_terminal *terminal, uint32_t first,
                       uint8_t *payload, uint32_t payload_size, uint32_t offset, bool input)
{
    const uint32_t count =
        input ? ka_p2p_get_spatial_in_section_count(handle, id) : ka_p2p_get_spatial_out_section_count(handle, id);
    if (count != 0 && !ka_qmz_process_group_get_terminal_info(terminal, first + count - 1))
        return ka_err_not_found;
    for (uint32_t s = 0; s < count; ++s)
    {
        ka_qmz_spatial_section_entry *entry = ka_qmz_process_group_get_terminal_info(terminal, first + s);
        const uint32_t size = input ? ka_p2p_get_spatial_in_section_size(handle, id, s)
                                    : ka_p2p_get_spatial_out_section_size(handle, id, s);
        const uint32_t stride =
            input ? ka_p2p_get_spatial_in_stride(handle, id, s) : ka_p2p_get_spatial_out_stride(handle, id, s);
        if (!fits(offset, size, payload_size))
            return ka_err_argument;
        store<uint32_t>(entry, offsetof(ka_qmz_spatial_section_entry, memory_offset), offset);
        store<uint32_t>(entry, offsetof(ka_qmz_spatial_section_entry, memory_size), size);
        store<uint32_t>(entry, offsetof(ka_qmz_spatial_section_entry, value), stride);
        if (input && size != 0)
        {
            uint8_t *destination = payload + offset;
            const auto op = ops_of(handle, id).spatial_in_encode;
            const ka_err status = op ? op(&handle->params, handle->work_buffer, s, destination, size, stride)
                                     : ka_p2p_spatial_param_in_encode_kernel(&handle->params, id, handle->work_buffer,
                                                                             s, destination, size, stride);
            if (status != ka_err_none)
                return status;
        }
        offset += size;
    }
    write_grid(terminal, ka_p2p_get_grid_width(handle, id), ka_p2p_get_grid_height(handle, id));
    void *grid = frame_grid_of(terminal, fragment_count);
    if (!grid)
        return ka_err_not_found;
    const ka_err status = fill_frame_grid(handle, id, fragment_count, fragments, grid);
    // An output terminal is laid out once its sections are; only the input's grid answer is the encode's.
    return input ? status : ka_err_none;
}

// Section s of fragment f of a cached-out terminal; null past the fragment's table or the terminal.
ka_qmz_param_section *out_section(ka_qmz_terminal *terminal, uint32_t f, uint32_t s, uint32_t per_fragment)
{
    return s < per_fragment ? ka_qmz_sliced_terminal_get_section(terminal, f, s, per_fragment) : nullptr;
}

bool is_dvs_statistics(ka_p2p_kernel_id id)
{
    return (id >= 31 && id <= 33) || (id >= 116 && id <= 118) || (id >= 262 && id <= 264);
}

} // namespace

// ---- Kernel-id dispatchers -----------------------------------------------------------------------------------

ka_err ka_p2p_param_in_encode_kernel(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                     void *destination, uint32_t size)
{
    // 16 for an id without encoder; the module's entry answers 32 for an empty slot and 16 for a refused size.
    const ka_err status = ka_p2p_module_param_in_encode(params, id, section, destination, size);
    if (status != ka_err_none && destination)
        std::memset(destination, 0, size);
    return status;
}

ka_err ka_p2p_param_in_decode_kernel(ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                     const void *source, uint32_t size)
{
    return ka_p2p_module_param_in_decode(params, id, section, source, size);
}

ka_err ka_p2p_program_encode_kernel(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                    const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size,
                                    void *scratch, uint32_t fragment_index, uint32_t fragment_count)
{
    if (ka_p2p_module_has(ka_p2p_find_kernel_module(id), KA_P2P_SECTION_PROGRAM))
        return ka_p2p_module_program_encode(handle, id, section, fragment, destination, size, scratch, fragment_index,
                                            fragment_count);
    // Kernels whose program sections hold no values of their own run on zeros.
    if (destination)
        std::memset(destination, 0, size);
    return ka_err_none;
}

ka_err ka_p2p_program_decode_kernel(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                    ka_p2p_param_table *params)
{
    return ka_p2p_module_program_decode(id, section, source, size, params);
}

ka_err ka_p2p_spatial_param_in_encode_kernel(const ka_p2p_param_table *params, ka_p2p_kernel_id id, void *work_buffer,
                                             uint32_t section, void *destination, uint32_t size, uint32_t row_stride)
{
    if (const ka_p2p_kernel_module *m = ka_p2p_find_kernel_module(id); m && m->spatial_in_encode)
        return m->spatial_in_encode(params, id, work_buffer, section, destination, size, row_stride);
    return ka_err_none;
}

ka_err ka_p2p_spatial_param_out_decode_kernel(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                              const void *source, uint32_t size, uint32_t row_stride,
                                              uint32_t grid_width, uint32_t grid_height, ka_p2p_decode_cache *cache,
                                              void *stats_context)
{
    if (const ka_p2p_kernel_module *m = ka_p2p_find_kernel_module(id); m && m->spatial_out_decode)
        return m->spatial_out_decode(params, id, section, source, size, row_stride, grid_width, grid_height, cache,
                                     stats_context);
    return ka_err_none;
}

ka_err ka_p2p_spatial_param_out_decode_kernel_ex(ka_p2p_kernel_id id, uint32_t section, const void *source,
                                                 uint32_t size, uint32_t row_stride, uint32_t grid_width,
                                                 uint32_t grid_height, uint32_t fragment_count,
                                                 const ka_p2p_fragment_desc *fragments, const void *frame_grid,
                                                 ka_p2p_decode_cache *cache, void *stats_context)
{
    if (const ka_p2p_kernel_module *m = ka_p2p_find_kernel_module(id); m && m->spatial_out_decode_ex)
        return m->spatial_out_decode_ex(id, section, source, size, row_stride, grid_width, grid_height, fragment_count,
                                        fragments, frame_grid, cache, stats_context);
    return ka_err_none;
}

ka_err ka_p2p_get_spatial_frame_grid(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                     const ka_p2p_fragment_desc *fragments, uint32_t fragment_count, void *frame_grid)
{
    if (const ka_p2p_kernel_module *m = ka_p2p_find_kernel_module(id); m && m->frame_grid)
        return m->frame_grid(params, id, fragments, fragment_count, frame_grid);
    return ka_err_none;
}

// ---- Parameter-in and program terminals ----------------------------------------------------------------------

ka_err ka_p2p_param_in_terminal_encode(ka_p2p_handle *handle, uint32_t pg_id, uint32_t kernel_index,
                                       ka_qmz_terminal *terminal, uint32_t first_section, void *payload,
                                       uint32_t payload_size, uint32_t payload_offset)
{
    if (!handle || !terminal || !payload)
        return ka_err_argument;
    const ka_p2p_kernel_id id = kernel_id_of(handle, pg_id, kernel_index);
    if (id < 0)
        return ka_err_argument;
    if (!ka_p2p_kernel_has_params(handle, id))
        return ka_err_corrupted;
    if (first_section != 0)
    {
        const ka_qmz_param_section *previous = ka_qmz_param_terminal_get_section(terminal, first_section - 1);
        if (!previous || payload_offset < section_end(previous))
            return ka_err_corrupted;
    }
    const bool enabled = ka_p2p_kernel_is_enabled(handle, id);
    const uint32_t count = ka_p2p_get_param_in_section_count(handle, id);
    uint32_t offset = payload_offset;
    for (uint32_t s = 0; s < count; ++s)
    {
        ka_qmz_param_section *section = ka_qmz_param_terminal_get_section(terminal, first_section + s);
        if (!section)
            return ka_err_not_found;
        const uint32_t full = ka_p2p_get_param_in_section_size(handle, id, s);
        const uint32_t size = enabled || ka_p2p_param_in_always(handle, id, s) ? full : 0;
        if (!fits(offset, size, payload_size))
            return ka_err_argument;
        write_section(section, offset, size);
        if (size != 0)
        {
            uint8_t *destination = static_cast<uint8_t *>(payload) + offset;
            const auto op = ops_of(handle, id).param_in_encode;
            const ka_err status = op ? op(&handle->params, s, destination, size)
                                     : ka_p2p_param_in_encode_kernel(&handle->params, id, s, destination, size);
            if (enabled && status != ka_err_none)
                return status;
        }
        offset += size;
    }
    return ka_err_none;
}

ka_err ka_p2p_program_terminal_encode(ka_p2p_handle *handle, uint32_t pg_id, uint32_t kernel_index,
                                      uint32_t fragment_count, const ka_p2p_fragment_desc *fragments,
                                      ka_qmz_terminal *terminal, uint32_t first_section, uint32_t section_count,
                                      void *payload, uint32_t payload_size, uint32_t payload_offset)
{
    if (!handle || !terminal || !payload || !fragments || !fragment_count_ok(fragment_count))
        return ka_err_argument;
    const ka_p2p_kernel_id id = kernel_id_of(handle, pg_id, kernel_index);
    if (id < 0)
        return ka_err_argument;
    if (!ka_p2p_kernel_has_params(handle, id))
        return ka_err_corrupted;
    if (first_section != 0)
    {
        const ka_qmz_param_section *previous =
            ka_qmz_spatial_terminal_get_section(terminal, 0, first_section - 1, section_count);
        if (!previous)
            return ka_err_not_found;
        if (section_end(previous) > payload_offset)
            return ka_err_corrupted;
    }
    const uint32_t count = ka_p2p_get_program_section_count(handle, id);
    if (count == 0)
        return ka_err_none;
    if (first_section >= section_count)
        return ka_err_not_found;
    ka_p2p_program_work_area work_area = {};
    void *const scratch = &work_area;
    const uint32_t stride = KA_QMZ_LOAD(uint32_t, terminal, ka_qmz_program_terminal, payload_size);
    const bool enabled = ka_p2p_kernel_is_enabled(handle, id);
    const ka_p2p_kernel_ops &ops = ops_of(handle, id);
    uint32_t offset = payload_offset;
    for (uint32_t s = 0; s < count; ++s)
    {
        ka_qmz_param_section *section =
            ka_qmz_spatial_terminal_get_section(terminal, 0, first_section + s, section_count);
        if (!section)
            return ka_err_not_found;
        const uint32_t size = enabled || ka_p2p_program_always(handle, id, s)
                                  ? ka_p2p_get_program_section_size(handle, fragments, id, s, scratch, 0)
                                  : 0;
        if (!fits(offset, size, payload_size) || !fits(offset, size, stride))
            return ka_err_argument;
        write_section(section, offset, size);
        if (size != 0)
            for (uint32_t f = 0; f < fragment_count; ++f)
            {
                // The stride keeps every fragment's copy below the stride, the payload size bounds the last one.
                const uint64_t at = static_cast<uint64_t>(f) * stride + offset;
                if (at + size > payload_size)
                    return ka_err_argument;
                uint8_t *destination = static_cast<uint8_t *>(payload) + at;
                ka_err status;
                if (ops.program_encode)
                    status =
                        ops.program_encode(&handle->params, id, s, &fragments[f], destination, size, 0, scratch, f);
                else if (ops.program_encode_all)
                    status = ops.program_encode_all(handle, id, s, fragments, destination, size, 0, scratch, f,
                                                    fragment_count);
                else
                    status = ka_p2p_program_encode_kernel(handle, id, s, &fragments[f], destination, size, scratch, f,
                                                          fragment_count);
                if (status != ka_err_none)
                    return status;
            }
        offset += size;
    }
    return ka_err_none;
}

namespace
{

void write_init_entry(ka_qmz_kernel_fragment_descriptor *entry, const ka_p2p_fragment_desc &fragment)
{
    store<uint16_t>(entry, 0, fragment.width);
    store<uint16_t>(entry, 2, fragment.height);
    store<uint32_t>(entry, 4, 0x10001u);
    store<uint32_t>(entry, 8, 0x10001u);
    store<uint16_t>(entry, 16, fragment.width);
    store<uint16_t>(entry, 18, fragment.height);
}

} // namespace

ka_err ka_p2p_program_terminal_init(ka_p2p_handle *handle, uint32_t pg_id, uint32_t fragment_count,
                                    const ka_p2p_fragment_desc *fragments, ka_qmz_terminal *terminal)
{
    if (!handle || !terminal || !fragments || !fragment_count_ok(fragment_count))
        return ka_err_argument;
    const uint32_t entries = handle->pg_ops.get_init_entry_count ? handle->pg_ops.get_init_entry_count(pg_id) : 0;
    for (uint32_t f = 0; f < fragment_count; ++f)
        for (uint32_t e = 0; e < entries; ++e)
        {
            ka_qmz_kernel_fragment_descriptor *entry = ka_qmz_terminal_get_fragment_desc(terminal, f, e, entries);
            if (!entry)
                return ka_err_not_found;
            write_init_entry(entry, fragments[f]);
        }
    return ka_err_none;
}

ka_err ka_p2p_program_terminal_init_ex(ka_p2p_handle *handle, uint32_t pg_id, const ka_p2p_fragment_desc_table *table,
                                       ka_qmz_terminal *terminal)
{
    if (!handle || !terminal || !table || !fragment_count_ok(table->fragment_count))
        return ka_err_argument;
    const ka_p2p_pg_ops &ops = handle->pg_ops;
    const uint32_t entries = ops.get_init_entry_count ? ops.get_init_entry_count(pg_id) : 0;
    const uint32_t kernels = ops.get_kernel_count ? ops.get_kernel_count(pg_id) : 0;
    for (uint32_t e = 0; e < entries; ++e)
    {
        uint32_t row = KA_P2P_MAX_KERNEL_ROWS;
        for (uint32_t k = 0; k < kernels && k < KA_P2P_MAX_KERNEL_ROWS && ops.get_init_entry; ++k)
            if (ops.get_init_entry(pg_id, k) == static_cast<int32_t>(e))
            {
                row = k;
                break;
            }
        if (row == KA_P2P_MAX_KERNEL_ROWS)
            continue;
        for (uint32_t f = 0; f < table->fragment_count; ++f)
        {
            ka_qmz_kernel_fragment_descriptor *entry = ka_qmz_terminal_get_fragment_desc(terminal, f, e, entries);
            if (!entry)
                return ka_err_not_found;
            write_init_entry(entry, table->rows[row][f]);
        }
    }
    return ka_err_none;
}

// ---- Parameter-out terminals ---------------------------------------------------------------------------------

ka_err ka_p2p_param_out_terminal_prepare(ka_p2p_handle *handle, uint32_t pg_id, uint32_t kernel_index,
                                         uint32_t fragment_count, const ka_p2p_fragment_desc *fragments,
                                         ka_qmz_terminal *terminal, uint32_t first_section,
                                         uint32_t sections_per_fragment, uint32_t payload_size, uint32_t payload_offset)
{
    if (!handle || !terminal || !fragment_count_ok(fragment_count))
        return ka_err_argument;
    if (first_section != 0)
    {
        const ka_qmz_param_section *previous =
            ka_qmz_sliced_terminal_get_section(terminal, fragment_count - 1, first_section - 1, sections_per_fragment);
        if (!previous || payload_offset < section_end(previous))
            return ka_err_corrupted;
    }
    const ka_p2p_kernel_id id = kernel_id_of(handle, pg_id, kernel_index);
    if (id < 0)
        return ka_err_argument;
    const uint32_t count = ka_p2p_get_param_out_section_count(handle, id);
    if (count == 0)
        return ka_err_none;
    uint8_t scratch[KA_P2P_SCRATCH_SIZE] = {};
    const bool enabled = ka_p2p_kernel_is_enabled(handle, id);
    uint32_t offset = payload_offset;
    for (uint32_t f = 0; f < fragment_count; ++f)
        for (uint32_t s = 0; s < count; ++s)
        {
            ka_qmz_param_section *section = out_section(terminal, f, first_section + s, sections_per_fragment);
            if (!section)
                return ka_err_not_found;
            const uint32_t size = enabled ? ka_p2p_get_param_out_section_size(handle, fragments, id, s, scratch, f) : 0;
            if (!fits(offset, size, payload_size))
                return ka_err_argument;
            write_section(section, offset, size);
            offset += size;
        }
    return ka_err_none;
}

ka_err ka_p2p_param_out_terminal_decode(ka_p2p_handle *handle, uint32_t pg_id, uint32_t kernel_index,
                                        uint32_t fragment_count, ka_qmz_terminal *terminal, uint32_t first_section,
                                        uint32_t sections_per_fragment, const void *payload, uint32_t payload_size)
{
    if (!handle || !terminal || !payload || !fragment_count_ok(fragment_count))
        return ka_err_argument;
    const ka_p2p_kernel_id id = kernel_id_of(handle, pg_id, kernel_index);
    if (id < 0)
        return ka_err_argument;
    const uint32_t count = ka_p2p_get_param_out_section_count(handle, id);
    if (count == 0)
        return ka_err_none;
    if (const ka_err status = ka_p2p_reset_decode_cache_kernel(id, 0, 0, &handle->cache); status != ka_err_none)
        return status;
    const bool ae = id == 16 || id == 199;
    for (uint32_t f = 0; f < fragment_count; ++f)
        for (uint32_t s = 0; s < count; ++s)
        {
            const ka_qmz_param_section *section = out_section(terminal, f, first_section + s, sections_per_fragment);
            if (!section)
                return ka_err_not_found;
            const uint32_t offset = load<uint32_t>(section, 0);
            const uint32_t size = load<uint32_t>(section, 4);
            if (!fits(offset, size, payload_size))
                return ka_err_argument;
            if (ae && size != 0)
                ka_p2p_3a_stat_ae_param_out_decode(s, static_cast<const uint8_t *>(payload) + offset, size,
                                                   &handle->cache);
        }
    return ka_err_none;
}

// ---- Spatial terminals ---------------------------------------------------------------------------------------

ka_err ka_p2p_spatial_param_in_terminal_encode(ka_p2p_handle *handle, uint32_t pg_id, uint32_t kernel_index,
                                               uint32_t fragment_count, const ka_p2p_fragment_desc *fragments,
                                               ka_qmz_terminal *terminal, uint32_t first_section, void *payload,
                                               uint32_t payload_size, uint32_t payload_offset)
{
    if (!handle || !fragments || !terminal || !payload || !fragment_count_ok(fragment_count))
        return ka_err_argument;
    const ka_p2p_kernel_id id = kernel_id_of(handle, pg_id, kernel_index);
    if (id < 0)
        return ka_err_argument;
    if (!ka_p2p_kernel_is_enabled(handle, id))
        return ka_err_none;
    return lay_out_spatial(handle, id, fragment_count, fragments, terminal, first_section,
                           static_cast<uint8_t *>(payload), payload_size, payload_offset, true);
}

ka_err ka_p2p_spatial_param_out_terminal_prepare(ka_p2p_handle *handle, uint32_t pg_id, uint32_t kernel_index,
                                                 uint32_t fragment_count, const ka_p2p_fragment_desc *fragments,
                                                 ka_qmz_terminal *terminal, uint32_t first_section,
                                                 uint32_t payload_size, uint32_t payload_offset)
{
    if (!handle || !fragments || !terminal || !fragment_count_ok(fragment_count))
        return ka_err_argument;
    const ka_p2p_kernel_id id = kernel_id_of(handle, pg_id, kernel_index);
    if (id < 0)
        return ka_err_argument;
    if (!ka_p2p_kernel_is_enabled(handle, id))
        return ka_err_none;
    return lay_out_spatial(handle, id, fragment_count, fragments, terminal, first_section, nullptr, payload_size,
                           payload_offset, false);
}

ka_err ka_p2p_spatial_param_out_terminal_decode(ka_p2p_handle *handle, uint32_t pg_id, uint32_t kernel_index,
                                                uint32_t fragment_count, const ka_p2p_fragment_desc *fragments,
                                                ka_qmz_terminal *terminal, uint32_t first_section, const void *payload,
                                                uint32_t payload_size, void *stats_context)
{
    if (!handle || !terminal || !payload)
        return ka_err_argument;
    const ka_p2p_kernel_id id = kernel_id_of(handle, pg_id, kernel_index);
    if (id < 0)
        return ka_err_argument;
    const uint32_t width = KA_QMZ_LOAD(uint16_t, terminal, ka_qmz_spatial_param_terminal, dimension_a);
    const uint32_t height = KA_QMZ_LOAD(uint16_t, terminal, ka_qmz_spatial_param_terminal, dimension_b);
    // The grid comes back with the device's answer; a grid the kernel's block cannot hold is refused here.
    if (!ka_p2p_decode_cache_grid_fits(id, width, height))
        return ka_err_argument;
    if (const ka_err status = ka_p2p_reset_decode_cache_kernel(id, width, height, &handle->cache);
        status != ka_err_none)
        return status;
    const uint32_t count = ka_p2p_get_spatial_out_section_count(handle, id);
    const void *frame_grid = ka_qmz_process_group_get_terminal_entry(terminal, 0);
    const ka_p2p_kernel_ops &ops = ops_of(handle, id);
    for (uint32_t s = 0; s < count; ++s)
    {
        const ka_qmz_spatial_section_entry *entry = ka_qmz_process_group_get_terminal_info(terminal, first_section + s);
        if (!entry)
            break;
        const uint32_t offset = load<uint32_t>(entry, 0);
        const uint32_t size = load<uint32_t>(entry, 4);
        const uint32_t stride = load<uint32_t>(entry, 8);
        if (!fits(offset, size, payload_size))
            break;
        if (size == 0)
            continue;
        const uint8_t *source = static_cast<const uint8_t *>(payload) + offset;
        // Decoder statuses are the kernel's own business: statistics of one kernel never fail the frame.
        if (is_dvs_statistics(id))
            (void)ka_p2p_spatial_param_out_decode_kernel_ex(id, s, source, size, stride, width, height, fragment_count,
                                                            fragments, frame_grid, &handle->cache, stats_context);
        else if (ops.spatial_out_decode)
            (void)ops.spatial_out_decode(handle, id, s, source, size, stride, width, height, &handle->cache,
                                         stats_context);
        else
            (void)ka_p2p_spatial_param_out_decode_kernel(&handle->params, id, s, source, size, stride, width, height,
                                                         &handle->cache, stats_context);
    }
    return ka_err_none;
}

// ---- Decodes back to parameters ------------------------------------------------------------------------------

namespace
{

static_assert(offsetof(ka_qmz_spatial_section_entry, memory_offset) == offsetof(ka_qmz_param_section, memory_offset));
static_assert(offsetof(ka_qmz_spatial_section_entry, memory_size) == offsetof(ka_qmz_param_section, memory_size));

// Hands each non-empty section of a kernel to decode(section, source, size, entry) once it lies inside the payload
// and inside the per-fragment stride; every section entry starts with {u32 offset, u32 size}.
template <typename EntryOf, typename Decode>
ka_err decode_sections(uint32_t count, EntryOf entry_of, const void *payload, uint32_t payload_size, uint32_t stride,
                       Decode decode)
{
    for (uint32_t s = 0; s < count; ++s)
    {
        const void *entry = entry_of(s);
        if (!entry)
            return ka_err_not_found;
        const uint32_t offset = load<uint32_t>(entry, offsetof(ka_qmz_param_section, memory_offset));
        const uint32_t size = load<uint32_t>(entry, offsetof(ka_qmz_param_section, memory_size));
        if (!fits(offset, size, payload_size) || !fits(offset, size, stride))
            return ka_err_argument;
        if (size == 0)
            continue;
        if (const ka_err status = decode(s, static_cast<const uint8_t *>(payload) + offset, size, entry);
            status != ka_err_none)
            return status;
    }
    return ka_err_none;
}

// The kernel a decode is for; 32 for a missing argument or a kernel index without a P2P kernel, 8 for a kernel
// without its parameters when the decode needs them.
ka_err decode_kernel_of(const ka_p2p_handle *handle, uint32_t pg_id, uint32_t kernel_index, const void *terminal,
                        const void *payload, bool need_params, ka_p2p_kernel_id *id)
{
    if (!handle || !terminal || !payload)
        return ka_err_argument;
    *id = kernel_id_of(handle, pg_id, kernel_index);
    if (*id < 0)
        return ka_err_argument;
    return need_params && !ka_p2p_kernel_has_params(handle, *id) ? ka_err_corrupted : ka_err_none;
}

} // namespace

ka_err ka_p2p_param_in_terminal_decode(ka_p2p_handle *handle, uint32_t pg_id, uint32_t kernel_index,
                                       ka_qmz_terminal *terminal, uint32_t first_section, const void *payload,
                                       uint32_t payload_size)
{
    ka_p2p_kernel_id id = KA_P2P_KERNEL_ID_UNKNOWN;
    if (const ka_err status = decode_kernel_of(handle, pg_id, kernel_index, terminal, payload, true, &id))
        return status;
    const auto op = ops_of(handle, id).param_in_decode;
    return decode_sections(
        ka_p2p_get_param_in_section_count(handle, id),
        [&](uint32_t s) { return ka_qmz_param_terminal_get_section(terminal, first_section + s); }, payload,
        payload_size, UINT32_MAX,
        [&](uint32_t s, const uint8_t *source, uint32_t size, const void *) {
            return op ? op(&handle->params, s, source, size)
                      : ka_p2p_param_in_decode_kernel(&handle->params, id, s, source, size);
        });
}

ka_err ka_p2p_program_terminal_decode(ka_p2p_handle *handle, uint32_t pg_id, uint32_t kernel_index,
                                      ka_qmz_terminal *terminal, uint32_t first_section, uint32_t section_count,
                                      const void *payload, uint32_t payload_size)
{
    ka_p2p_kernel_id id = KA_P2P_KERNEL_ID_UNKNOWN;
    if (const ka_err status = decode_kernel_of(handle, pg_id, kernel_index, terminal, payload, true, &id))
        return status;
    const auto op = ops_of(handle, id).program_decode;
    // The first fragment's copy: every fragment holds the same parameters at the same offset.
    return decode_sections(
        ka_p2p_get_program_section_count(handle, id),
        [&](uint32_t s) { return ka_qmz_spatial_terminal_get_section(terminal, 0, first_section + s, section_count); },
        payload, payload_size, KA_QMZ_LOAD(uint32_t, terminal, ka_qmz_program_terminal, payload_size),
        [&](uint32_t s, const uint8_t *source, uint32_t size, const void *) {
            return op ? op(id, s, source, size, &handle->params)
                      : ka_p2p_program_decode_kernel(id, s, source, size, &handle->params);
        });
}

ka_err ka_p2p_spatial_param_in_terminal_decode(ka_p2p_handle *handle, uint32_t pg_id, uint32_t kernel_index,
                                               ka_qmz_terminal *terminal, uint32_t first_section, const void *payload,
                                               uint32_t payload_size)
{
    ka_p2p_kernel_id id = KA_P2P_KERNEL_ID_UNKNOWN;
    if (const ka_err status = decode_kernel_of(handle, pg_id, kernel_index, terminal, payload, false, &id))
        return status;
    if (!ka_p2p_kernel_is_enabled(handle, id))
        return ka_err_none;
    const uint32_t width = KA_QMZ_LOAD(uint16_t, terminal, ka_qmz_spatial_param_terminal, dimension_a);
    const uint32_t height = KA_QMZ_LOAD(uint16_t, terminal, ka_qmz_spatial_param_terminal, dimension_b);
    const auto op = ops_of(handle, id).spatial_in_decode;
    return decode_sections(
        ka_p2p_get_spatial_in_section_count(handle, id),
        [&](uint32_t s) { return ka_qmz_process_group_get_terminal_info(terminal, first_section + s); }, payload,
        payload_size, UINT32_MAX,
        [&](uint32_t s, const uint8_t *source, uint32_t size, const void *entry) {
            const uint32_t stride = load<uint32_t>(entry, offsetof(ka_qmz_spatial_section_entry, value));
            return op ? op(s, source, size, width, height, stride, &handle->params)
                      : ka_p2p_spatial_param_in_decode_kernel(id, s, source, size, width, height, stride,
                                                              &handle->params);
        });
}

ka_err ka_p2p_copy_frame_grid(ka_p2p_handle *handle, uint32_t pg_id, uint32_t kernel_index, uint32_t fragment_count,
                              ka_qmz_terminal *terminal, void *frame_grid)
{
    if (!handle || !terminal || !frame_grid || !fragment_count_ok(fragment_count))
        return ka_err_argument;
    const ka_p2p_kernel_id id = kernel_id_of(handle, pg_id, kernel_index);
    if (id < 0)
        return ka_err_argument;
    if (!ka_p2p_kernel_is_enabled(handle, id))
        return ka_err_none;
    const void *grid = frame_grid_of(terminal, fragment_count);
    if (!grid)
        return ka_err_not_found;
    // One 8-byte frame-grid descriptor per fragment.
    std::memcpy(frame_grid, grid, size_t{8} * fragment_count);
    return ka_err_none;
}
