#include "ispctl/ka_pal.h"

#include "cipr/ka_err.h"
#include "cipr/ka_log.h"
#include "ispctl/ka_pal_lca.h"
#include "ispctl/ka_pal_objects.h"
#include "ispctl/ka_pal_validate.h"
#include "pal/ka_pal_context.h"
#include "pal/ka_pal_dispatch.h"
#include "pal/ka_pal_record.h"

static_assert(offsetof(ka_pal_dpc_1_3_input, bypass) == offsetof(ka_pal_dpc_2_0_input, bypass));

#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>

struct ka_pal_handle
{
    ka_pal_context *context = nullptr;
    PalInputProvider *provider = nullptr;
    ka_pal_record_index *record_index = nullptr;
    PalObjectRegistry *registry = nullptr;
    ka_pal_operations operations{};
    uint8_t *internal_buffer = nullptr;
    uint32_t internal_size = 0;
    bool context_ready = false; // the inputs hold their defaults
    alignas(ka_pal_record_index) uint8_t record_index_storage[sizeof(ka_pal_record_index)];
};

namespace
{

constexpr uint32_t reuse_table_entries = 20;

// Uuids the run treats itself.
enum : uint32_t
{
    uuid_vyr_lsc = 53711,
    uuid_lsc_1_1 = 16882,
    uuid_gdc3 = 14376,
    uuid_gdc3_1 = 15925,
    uuid_gdc3_1_1 = 35089,
    uuid_gdc4_2 = 55837,
    uuid_gdc5 = 41165,
    uuid_vyr_dpc = 23342,
    uuid_dpc_1_1 = 51918,
    uuid_dpc_1_3 = 23488,
    uuid_dpc_2_0 = 5679,
    uuid_vyr_disparity = 55093,
    uuid_vyr_applycorrection = 45482,
    uuid_dol_1_0 = 11842,
    uuid_bnlm_3_2 = 48964,
    uuid_tnr5_3 = 35640,
    uuid_tnr5_3_1 = 43630,
};

// Kernels whose compute depends on what others did in the same run, in the order they are computed after it.
constexpr std::array<uint32_t, 13> deferred_uuids = {10326, 42416, 28552, 60649, 55620, 41108, 2748,
                                                     48964, 40137, 58858, 58817, 42944, 16559};

// Inputs the run reads or updates itself.
enum : uint32_t
{
    input_call_info = 28030,
    input_reuse_table = 7495,
    input_dpc = 6323,
    input_disparity = 56116,
    input_dol = 10437,
    input_exposure = 13749,
    input_gdc5_mode = 44420,
    input_dpc_1_3 = 37707,
    input_dpc_2_0 = 10368,
};

// Direct inputs the run looks into.
enum : uint32_t
{
    direct_lsc = 0,
    direct_gdc = 3,
    direct_gdc5_view = 7,
    direct_gdc5_update = 11,
};

uint8_t *input_of(ka_pal_context *context, uint32_t id)
{
    const int32_t slot = ka_pal_input_slot(id);
    return slot < 0 ? nullptr : static_cast<uint8_t *>(context->input_ptr[slot]);
}

uint32_t read_u32(const uint8_t *p, uint32_t offset)
{
    uint32_t value = 0;
    std::memcpy(&value, p + offset, sizeof(value));
    return value;
}

void write_u32(uint8_t *p, uint32_t offset, uint32_t value)
{
    std::memcpy(p + offset, &value, sizeof(value));
}

const uint8_t *direct_input(const ka_pal_context *context, uint32_t index)
{
    return reinterpret_cast<const uint8_t *>(context->run_info[index]);
}

// Byte `offset` of a direct input is set; false for a missing input.
bool direct_flag(const ka_pal_context *context, uint32_t index, uint32_t offset)
{
    const uint8_t *p = direct_input(context, index);
    return p != nullptr && p[offset] != 0;
}

int32_t real_compute_all(ka_pal_context *context, uint32_t *failed_uuid)
{
    // One record at a time, so that the failing kernel is known.
    for (const ka_pal_record_row &record : ka_pal_record_rows)
    {
        const ka_pal_compute_step step{ka_pal_kernel_rows[record.kernel].name, ka_pal_get_kernel_call(record.kernel),
                                       static_cast<uint16_t>(&record - ka_pal_record_rows.data())};
        const int32_t result = ka_pal_compute_steps(context, &step, 1);
        if (result != 0)
        {
            *failed_uuid = record.uuid;
            return result;
        }
    }
    return 0;
}

constexpr ka_pal_operations kernel_operations = {
    &ka_pal_get_record_size,    &ka_pal_get_full_buffer_size, &ka_pal_layout_record,
    &ka_pal_layout_all_records, &ka_pal_compute_run_kernel,   &real_compute_all,
    &ka_pal_compute_lca_1_0,
};

// Bytes the records of a run take, without wrapping; the complete buffer without a list.
uint64_t layout_size(const ka_pal_operations &operations, const ka_isp_vyr_kernel_list *list)
{
    if (list == nullptr)
    {
        return operations.get_full_buffer_size();
    }
    uint64_t size = operations.get_record_size(ka_pal_call_info_uuid);
    for (uint32_t i = 0; list->run_kernels != nullptr && i < list->kernel_count; ++i)
    {
        size += operations.get_record_size(static_cast<int32_t>(list->run_kernels[i].kernel_uuid));
    }
    return size;
}

void trace_failure(uint32_t uuid, int32_t code)
{
    ka_log_write(0, "REZIR: ERROR: kernel %u failed in the parameter-layer run: %d", uuid, code);
}

void release(ka_pal_handle *handle)
{
    if (handle->context != nullptr)
    {
        handle->context->buffer = nullptr;
        handle->context->buffer_size = 0;
    }
    std::free(handle->internal_buffer);
    delete handle->registry;
    if (handle->record_index != nullptr)
    {
        ka_pal_record_index_destroy(handle->record_index);
    }
    delete handle->provider;
    std::free(handle->context);
    delete handle;
}

// The context with every input at its default, set at the object's first use: an object made for a road the
// session never runs keeps its context (some 460 KB) as untouched demand-zero pages.
ka_pal_context &ready_context(ka_pal_handle &handle)
{
    if (!handle.context_ready)
    {
        ka_pal_set_all_input_defaults(handle.context);
        ka_pal_init_input_table(handle.context);
        handle.context_ready = true;
    }
    return *handle.context;
}

// The state of one run over a list.
struct list_run
{
    ka_pal_handle &handle;
    ka_pal_context &context;
    const ka_pal_operations &ops;
    ka_pal_kernel_error *errors;
    uint32_t *error_count;
    uint32_t capacity;
    bool reuse = false;
    uint32_t delta = 0;
    bool dpc_ran = false;
    bool disparity_ran = false;
    bool tnr5_3_ran = false;
    int64_t applycorrection = -1;
    std::array<int64_t, deferred_uuids.size()> deferred{};
    const ka_isp_vyr_run_kernels *dol = nullptr;

    void fail(uint32_t uuid, int32_t code)
    {
        trace_failure(uuid, code);
        if (*error_count < capacity)
        {
            errors[*error_count] = ka_pal_kernel_error{uuid, code};
            ++*error_count;
        }
    }

    void compute(const ka_isp_vyr_run_kernels &rk)
    {
        const int32_t result = ops.compute_run_kernel(&context, &rk);
        if (result != 0)
        {
            fail(rk.kernel_uuid, result);
        }
    }

    bool retained(const ka_pal_reuse_table &table, const ka_pal_record_header &earlier) const
    {
        for (uint32_t e = 0; e < reuse_table_entries && table.uuid[e] != 0; ++e)
        {
            if (table.uuid[e] == earlier.uuid)
            {
                return delta + earlier.time_since_update < table.max_age[e];
            }
        }
        return false;
    }

    // A shading or distortion record stays as it is while reuse is on and its source's change byte is clear.
    void compute_unless_source_unchanged(const ka_isp_vyr_run_kernels &rk, uint32_t source, uint32_t flag)
    {
        if (!handle_direct_inputs || direct_input(&context, source) == nullptr || !reuse ||
            direct_flag(&context, source, flag))
        {
            compute(rk);
        }
    }

    void dispatch(ka_isp_vyr_run_kernels &rk, size_t index, uint8_t *header, uint32_t size)
    {
        const uint32_t uuid = rk.kernel_uuid;
        const bool has_direct = handle_direct_inputs;
        switch (uuid)
        {
        case uuid_vyr_lsc:
        case uuid_lsc_1_1:
            compute_unless_source_unchanged(rk, direct_lsc, 140);
            return;
        case uuid_gdc3:
        case uuid_gdc3_1:
        case uuid_gdc3_1_1:
        case uuid_gdc4_2:
            compute_unless_source_unchanged(rk, direct_gdc, 48);
            return;
        case uuid_gdc5: {
            const uint8_t *update = direct_input(&context, direct_gdc5_update);
            const uint8_t *mode = input_of(&context, input_gdc5_mode);
            const bool unchanged =
                (update == nullptr || read_u32(update, 0) == 0) && (mode == nullptr || read_u32(mode, 16) != 2) &&
                !direct_flag(&context, direct_gdc, 48) && !direct_flag(&context, direct_gdc5_view, 644);
            if (!has_direct || !reuse || !unchanged)
            {
                compute(rk);
            }
            return;
        }
        case uuid_vyr_dpc:
        case uuid_dpc_1_1:
            dpc_ran |= rk.enable != 0;
            compute(rk);
            return;
        case uuid_dpc_1_3:
        case uuid_dpc_2_0:
            if (rk.enable == 0 || !has_direct)
            {
                compute(rk);
                return;
            }
            dpc_ran = true;
            compute(rk);
            if (uint8_t *own = input_of(&context, uuid == uuid_dpc_1_3 ? input_dpc_1_3 : input_dpc_2_0),
                *dpc = input_of(&context, input_dpc);
                own != nullptr && dpc != nullptr)
            {
                // The kernel's bypass word becomes the correction kernel's defect-pixel word.
                write_u32(dpc, 0, read_u32(own, offsetof(ka_pal_dpc_2_0_input, bypass)));
            }
            return;
        case uuid_vyr_disparity:
            disparity_ran |= rk.enable != 0;
            compute(rk);
            return;
        case ka_pal_lca_1_0_uuid: {
            const ka_binary_data record{header, size};
            ka_pal_buffer_set(handle.record_index, &record);
            bool ran = false;
            const uint32_t result = handle.registry->runKernel(ka_pal_lca_1_0_uuid, !reuse, &ran);
            if (ran && result != 0)
            {
                fail(uuid, static_cast<int32_t>(result));
            }
            return;
        }
        case uuid_vyr_applycorrection:
            applycorrection = static_cast<int64_t>(index);
            return;
        case uuid_tnr5_3:
        case uuid_tnr5_3_1:
            // Both kernels advance the one frame counter, so a list with both moves it twice a frame.
            if (tnr5_3_ran)
            {
                ka_log_write(2, "REZIR: WARNING: tnr5_3 and tnr5_3_1 in one list advance the frame counter twice.");
            }
            tnr5_3_ran = true;
            compute(rk);
            return;
        default:
            break;
        }
        for (size_t d = 0; d < deferred_uuids.size(); ++d)
        {
            if (deferred_uuids[d] == uuid)
            {
                deferred[d] = static_cast<int64_t>(index);
                return;
            }
        }
        if (uuid == uuid_dol_1_0)
        {
            dol = &rk;
        }
        compute(rk);
    }

    bool handle_direct_inputs = false;
};

} // namespace

const ka_pal_operations &ka_pal_kernel_operations()
{
    return kernel_operations;
}

ka_pal_handle *ka_pal_create()
{
    return ka_pal_create_with(kernel_operations);
}

ka_pal_handle *ka_pal_create_with(const ka_pal_operations &operations)
{
    ka_pal_handle *handle = new (std::nothrow) ka_pal_handle;
    if (handle == nullptr)
    {
        return nullptr;
    }
    handle->operations = operations;
    try
    {
        ka_isp_vyr_run_kernels lca{};
        lca.kernel_uuid = ka_pal_lca_1_0_uuid;
        const ka_isp_vyr_kernel_list lca_list{1, &lca, 0};
        handle->provider = new PalInputProvider(&lca_list);
        handle->record_index = ka_pal_record_index_build(handle->record_index_storage, &lca_list);
        handle->registry = new PalObjectRegistry;
        handle->internal_size = operations.get_full_buffer_size();
        // calloc: a block this large is fresh demand-zero pages, so the buffer costs memory only where a run
        // writes records; a memset would make all of it resident.
        handle->internal_buffer = static_cast<uint8_t *>(std::calloc(handle->internal_size, 1));
        if (handle->internal_buffer == nullptr)
        {
            throw std::bad_alloc();
        }
        static_assert(std::is_trivially_default_constructible_v<ka_pal_context> &&
                      std::is_trivially_destructible_v<ka_pal_context>);
        handle->context = static_cast<ka_pal_context *>(std::calloc(1, sizeof(ka_pal_context)));
        if (handle->context == nullptr)
        {
            throw std::bad_alloc();
        }
        if (handle->record_index == nullptr)
        {
            release(handle);
            return nullptr;
        }
        handle->registry->addObject(
            std::make_unique<Lca_1_0>(*handle->provider, *handle->record_index, operations.compute_lca));
    }
    catch (const std::bad_alloc &)
    {
        release(handle);
        return nullptr;
    }
    handle->context->buffer = handle->internal_buffer;
    handle->context->buffer_size = handle->internal_size;
    return handle;
}

uint32_t ka_pal_destroy(ka_pal_handle *handle)
{
    if (handle != nullptr)
    {
        release(handle);
    }
    return ka_err_none;
}

uint32_t ka_pal_get_output_size(const ka_isp_vyr_kernel_list *list)
{
    return static_cast<uint32_t>(layout_size(kernel_operations, list));
}

ka_pal_context *ka_pal_get_context(ka_pal_handle *handle)
{
    return handle == nullptr ? nullptr : &ready_context(*handle);
}

namespace
{

uint32_t run_list(ka_pal_handle &handle, ka_isp_vyr_kernel_list &list, bool has_direct, uint8_t *start, uint8_t *end,
                  ka_pal_kernel_error *errors, uint32_t *error_count, uint8_t **cursor_out)
{
    ka_pal_context &context = *handle.context;
    const ka_pal_operations &ops = handle.operations;
    list_run run{handle, context, ops, errors, error_count, list.kernel_count == 0 ? 1 : list.kernel_count};
    run.handle_direct_inputs = has_direct;
    run.deferred.fill(-1);

    const uint8_t *call_info = input_of(&context, input_call_info);
    const uint32_t now = call_info == nullptr ? 0 : read_u32(call_info, 0);
    ka_pal_record_header first{};
    if (end - start >= static_cast<ptrdiff_t>(ka_pal_record_header_size + sizeof(uint32_t)))
    {
        std::memcpy(&first, start, sizeof(first));
    }
    if (first.uuid == static_cast<uint32_t>(ka_pal_call_info_uuid) &&
        static_cast<uint32_t>(first.size) == ops.get_record_size(ka_pal_call_info_uuid))
    {
        run.reuse = true;
        const int32_t delta = static_cast<int32_t>(now - read_u32(start, ka_pal_record_header_size));
        run.delta = delta < 0 ? 0 : static_cast<uint32_t>(delta);
    }

    // Each record is checked as it is reached: what was laid out before a record that does not fit stays.
    if (static_cast<uint64_t>(end - start) < ops.get_record_size(ka_pal_call_info_uuid))
    {
        return ka_err_corrupted;
    }
    uint8_t *cursor = start;
    ops.layout_record(&context, &cursor, ka_pal_call_info_uuid);
    // The call-info payload is the counter a later run on this buffer measures ages against.
    const uint32_t call_info_payload = static_cast<uint32_t>(cursor - start) - ka_pal_record_header_size;
    if (call_info == nullptr)
    {
        std::memset(start + ka_pal_record_header_size, 0, call_info_payload);
    }
    else
    {
        std::memcpy(start + ka_pal_record_header_size, call_info, call_info_payload);
    }
    *error_count = 0;

    const ka_pal_reuse_table *reuse_table =
        reinterpret_cast<const ka_pal_reuse_table *>(input_of(&context, input_reuse_table));
    ka_pal_reuse_table table{};
    std::memcpy(&table, reuse_table, sizeof(table));
    for (uint32_t i = 0; i < list.kernel_count; ++i)
    {
        ka_isp_vyr_run_kernels &rk = list.run_kernels[i];
        const uint32_t size = ops.get_record_size(static_cast<int32_t>(rk.kernel_uuid));
        if (size == 0)
        {
            continue;
        }
        if (static_cast<uint64_t>(end - cursor) < size)
        {
            return ka_err_corrupted;
        }
        ka_pal_record_header earlier{};
        std::memcpy(&earlier, cursor, sizeof(earlier));
        if (earlier.uuid != rk.kernel_uuid || static_cast<uint32_t>(earlier.size) != size)
        {
            run.reuse = false;
        }
        bool keep = run.reuse && run.retained(table, earlier);
        if (keep && rk.kernel_uuid == uuid_bnlm_3_2)
        {
            const uint8_t *exposure = input_of(&context, input_exposure);
            keep = exposure != nullptr && read_u32(exposure, 204) != 0;
        }
        uint8_t *header = cursor;
        ops.layout_record(&context, &cursor, static_cast<int32_t>(rk.kernel_uuid));
        header[offsetof(ka_pal_record_header, enable)] = static_cast<uint8_t>(rk.enable);
        if (rk.enable == KA_ISP_VYR_KERNEL_DISABLED)
        {
            rk.enable = KA_ISP_VYR_KERNEL_BYPASS;
        }
        uint32_t age = 0;
        if (keep)
        {
            age = earlier.time_since_update + run.delta;
            header[offsetof(ka_pal_record_header, updated)] = 0;
        }
        else
        {
            run.dispatch(rk, i, header, size);
        }
        std::memcpy(header + offsetof(ka_pal_record_header, time_since_update), &age, sizeof(age));
        const ka_isp_vyr_resolution_info *info = rk.resolution_info;
        if (info != nullptr || rk.resolution_history != nullptr)
        {
            const uint16_t width =
                static_cast<uint16_t>(info != nullptr ? info->input_width : rk.resolution_history->output_width);
            const uint16_t height =
                static_cast<uint16_t>(info != nullptr ? info->input_height : rk.resolution_history->output_height);
            std::memcpy(header + offsetof(ka_pal_record_header, width), &width, sizeof(width));
            std::memcpy(header + offsetof(ka_pal_record_header, height), &height, sizeof(height));
        }
    }

    if (run.applycorrection >= 0)
    {
        if (uint8_t *dpc = input_of(&context, input_dpc); dpc != nullptr && !run.dpc_ran)
        {
            write_u32(dpc, 0, read_u32(dpc, 0) | 1);
        }
        if (uint8_t *disparity = input_of(&context, input_disparity); disparity != nullptr && !run.disparity_ran)
        {
            write_u32(disparity, 0, read_u32(disparity, 0) | 1);
        }
        run.compute(list.run_kernels[run.applycorrection]);
    }
    if (uint8_t *dol = input_of(&context, input_dol); dol != nullptr)
    {
        write_u32(dol, 0, read_u32(dol, 0) & (run.dol == nullptr ? 0 : static_cast<uint32_t>(run.dol->enable)));
    }
    for (int64_t index : run.deferred)
    {
        if (index >= 0)
        {
            run.compute(list.run_kernels[index]);
        }
    }
    *cursor_out = cursor;
    return ka_err_none;
}

} // namespace

uint32_t ka_pal_run(ka_pal_handle *handle, const ka_binary_data *input_blob, ka_binary_data *buffer,
                    ka_isp_vyr_kernel_list *list, void *const *direct_inputs, ka_pal_kernel_error *errors,
                    uint32_t *error_count)
{
    if (handle == nullptr || buffer == nullptr || errors == nullptr || error_count == nullptr)
    {
        return ka_err_argument;
    }
    if (list != nullptr && list->kernel_count != 0 && list->run_kernels == nullptr)
    {
        return ka_err_argument;
    }
    ka_pal_context &context = ready_context(*handle);
    const ka_pal_operations &ops = handle->operations;
    try
    {
        handle->registry->setRunKernels(list);
        handle->provider->setInputBlob(input_blob);
        handle->provider->setDirectInputs(direct_inputs);
    }
    catch (const std::bad_alloc &)
    {
        return ka_err_nomemory;
    }
    if (direct_inputs != nullptr)
    {
        for (uint32_t k = 0; k < ka_pal_direct_input_count; ++k)
        {
            context.run_info[k] = reinterpret_cast<uintptr_t>(direct_inputs[k]);
        }
    }
    uint8_t *start = handle->internal_buffer;
    int64_t capacity = handle->internal_size;
    if (buffer->data != nullptr)
    {
        start = static_cast<uint8_t *>(buffer->data);
        capacity = static_cast<int32_t>(buffer->size);
    }
    if (capacity < 0)
    {
        capacity = 0;
    }
    uint8_t *const end = start + capacity;

    ka_pal_init_input_table(&context);
    uint32_t status = ka_err_none;
    if (input_blob != nullptr)
    {
        status = ka_pal_set_input_records(&context, input_blob->data, input_blob->size);
    }
    ka_pal_validate_run_inputs(&context);

    uint8_t *cursor = start;
    if (list == nullptr)
    {
        // Without a list every record is laid out: a buffer short of the whole layout is refused first.
        if (layout_size(ops, nullptr) > static_cast<uint64_t>(capacity))
        {
            return ka_err_corrupted;
        }
        ops.layout_all_records(&context, &cursor);
        // The complete computation logs its own failure; the error list is kept for the listed kernels.
        uint32_t failed = 0;
        static_cast<void>(ops.compute_all(&context, &failed));
    }
    else
    {
        const uint32_t walked =
            run_list(*handle, *list, direct_inputs != nullptr, start, end, errors, error_count, &cursor);
        if (walked != ka_err_none)
        {
            return walked;
        }
    }
    buffer->data = start;
    buffer->size = static_cast<uint32_t>(cursor - start);
    return status;
}
