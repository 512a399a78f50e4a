#include "pal_list.h"

#include "pal/ka_pal_dispatch.h"
#include "pal/ka_pal_record.h"

#include <cstring>

void PalListPrepare(PalListRun &run, int32_t width, int32_t height)
{
    run.context.reset(new ka_pal_context);
    std::memset(run.context.get(), 0, sizeof(ka_pal_context));
    ka_pal_set_all_input_defaults(run.context.get());
    run.resolution = {width, height, {0, 0, 0, 0}, width, height, {0, 0, 0, 0}};
    run.statistics_image = {width, height, {0, 0, 0, 0}, width / 4, height / 4, {0, 0, 0, 0}};
    run.cfa = {};
    std::memset(run.cfa.cfa.pattern, 1, sizeof(run.cfa.cfa.pattern));
    run.context->run_info[6] = reinterpret_cast<uintptr_t>(&run.cfa);
    run.drc = std::make_unique<ka_drc_data_record>();
    std::memset(run.drc.get(), 0, sizeof(ka_drc_data_record));
    for (uint16_t j = 0; j < 32; ++j)
    {
        run.drc->tone.knots[j] = static_cast<uint16_t>(j * 1024);
        run.drc->tone.offsets[j] = static_cast<uint16_t>(j * 1024);
        run.drc->tone.slopes[j] = 1024;
    }
    run.drc->tone.knot_max = 32767;
    run.drc->tone.exponent = 10;
    run.context->run_info[2] = reinterpret_cast<uintptr_t>(run.drc.get());
    run.list.assign(ka_pal_record_count, ka_isp_vyr_run_kernels{});
    uint64_t size = ka_pal_get_record_size(28030);
    for (uint32_t slot = 0; slot < ka_pal_record_count; ++slot)
    {
        ka_isp_vyr_run_kernels &entry = run.list[slot];
        entry.kernel_uuid = ka_pal_record_rows[slot].uuid;
        entry.enable = KA_ISP_VYR_KERNEL_ENABLED;
        entry.resolution_info = &run.resolution;
        entry.resolution_history = &run.resolution;
        // The statistics-image scalers take a power-of-two downscale of the frame, as a graph gives them.
        if (entry.kernel_uuid == 1732 || entry.kernel_uuid == 44134 || entry.kernel_uuid == 7487)
        {
            entry.resolution_info = &run.statistics_image;
        }
        size += ka_pal_get_record_size(static_cast<int32_t>(entry.kernel_uuid));
    }
    run.buffer.assign(size, 0);
    run.status.assign(run.list.size(), 0);
}

bool PalListRunOnce(PalListRun &run)
{
    ka_pal_context *context = run.context.get();
    ka_pal_init_input_table(context);
    uint8_t *cursor = run.buffer.data();
    const uint8_t *end = run.buffer.data() + run.buffer.size();
    run.laid_out = 0;
    const int32_t call_info = ka_pal_record_slot(28030);
    if (ka_pal_layout_record_checked(context, &cursor, end, 28030) != 0)
    {
        return false;
    }
    ka_pal_get_kernel_call(ka_pal_record_rows[call_info].kernel)(nullptr, context, nullptr,
                                                                 context->output_ptr[call_info]);
    for (size_t i = 0; i < run.list.size(); ++i)
    {
        ka_isp_vyr_run_kernels &entry = run.list[i];
        const int32_t uuid = static_cast<int32_t>(entry.kernel_uuid);
        if (ka_pal_get_record_size(uuid) == 0)
        {
            continue;
        }
        ka_pal_record_header *header = reinterpret_cast<ka_pal_record_header *>(cursor);
        if (ka_pal_layout_record_checked(context, &cursor, end, uuid) != 0)
        {
            return false;
        }
        header->enable = static_cast<uint8_t>(entry.enable);
        if (entry.resolution_info != nullptr)
        {
            header->width = static_cast<uint16_t>(entry.resolution_info->input_width);
            header->height = static_cast<uint16_t>(entry.resolution_info->input_height);
        }
        else if (entry.resolution_history != nullptr)
        {
            header->width = static_cast<uint16_t>(entry.resolution_history->output_width);
            header->height = static_cast<uint16_t>(entry.resolution_history->output_height);
        }
        header->time_since_update = 0;
        run.status[i] = ka_pal_compute_run_kernel(context, &entry);
        ++run.laid_out;
    }
    return true;
}
